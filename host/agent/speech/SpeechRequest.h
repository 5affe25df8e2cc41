// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One thing to say: the statement read by SpeechMarkup (its sound file, when it has one, is
// the speech) and the voice of the character saying it.

#include "host/agent/speech/SpeechMarkup.h"

#include <cstdint>

namespace tw {

// A character's voice as its file describes it; -1 and 0 leave the choice to the synthesizer.
struct SpeechVoice {
    std::uint16_t languageId = 0x0409; // Windows language id (primary language in the low bits)
    int gender = 0;                    // 0 neutral, 1 female, 2 male
    int age = 0;                       // years; 0 unknown
    int speed = -1;                    // words per minute
    int pitch = -1;                    // baseline pitch in hertz

    bool operator==(const SpeechVoice &) const = default;
};

struct SpeechRequest {
    SpeechScript script;
    SpeechVoice voice;
};

} // namespace tw
