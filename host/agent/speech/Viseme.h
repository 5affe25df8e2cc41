// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which mouth overlay shows while a phoneme sounds. Phonemes come as the synthesizer's
// mnemonics ("h", "@", "oU", "_:"); the table groups them by how open and how rounded the lips
// are, and falls back on the first letter for phonemes of other languages.

#include "host/agent/speech/SpeechTimeline.h"

#include <string_view>

namespace tw {

class Viseme {
public:
    static SpeechMouth mouthOf(std::string_view phoneme);

    // Mouth for a stretch of recorded sound, from its loudness (root mean square of 16-bit
    // samples): silence closes the mouth, louder sound opens it wider.
    static SpeechMouth mouthOfLoudness(double rms);
};

} // namespace tw
