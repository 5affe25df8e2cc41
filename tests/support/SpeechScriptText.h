// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "host/agent/speech/SpeechMarkup.h"

#include <string>

namespace tw::test {

// A speech script's parts in a compact form a test can compare in one line: 'text' for text,
// tag=value for the rest ("pau=100 'Hello'").
inline std::string speechScriptText(const SpeechScript &script) {
    std::string out;
    for (const SpeechPart &p : script.parts) {
        if (!out.empty())
            out += ' ';
        switch (p.kind) {
        case SpeechPart::Kind::Text:
            out += "'" + p.text + "'";
            break;
        case SpeechPart::Kind::Pause:
            out += "pau=" + std::to_string(p.value);
            break;
        case SpeechPart::Kind::Style:
            out += p.style == SpeechStyle::Whisper    ? "chr=Whisper"
                   : p.style == SpeechStyle::Monotone ? "chr=Monotone"
                                                      : "chr=Normal";
            break;
        case SpeechPart::Kind::Volume:
            out += "vol=" + std::to_string(p.value);
            break;
        case SpeechPart::Kind::Speed:
            out += "spd=" + std::to_string(p.value);
            break;
        case SpeechPart::Kind::Pitch:
            out += "pit=" + std::to_string(p.value);
            break;
        case SpeechPart::Kind::Emphasis:
            out += "emp";
            break;
        case SpeechPart::Kind::Reset:
            out += "rst";
            break;
        case SpeechPart::Kind::Bookmark:
            out += "mrk=" + std::to_string(p.value);
            break;
        }
    }
    return out;
}

} // namespace tw::test
