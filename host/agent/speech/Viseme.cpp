// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/Viseme.h"

#include <cmath>
#include <utility>

namespace tw {

namespace {

using M = SpeechMouth;

// Longer prefixes first, so "tS" wins over a lone "t". Anything not listed is a consonant said
// with the lips apart and the teeth showing.
constexpr std::pair<std::string_view, SpeechMouth> Table[] = {
    {"tS", M::Narrow}, {"dZ", M::Narrow},                   // church, judge: lips pushed forward
    {"_", M::Closed},                                       // pauses
    {"p", M::Closed},  {"b", M::Closed},  {"m", M::Closed}, // lips together
    {"S", M::Narrow},  {"Z", M::Narrow},  {"w", M::Narrow},
    {"W", M::Narrow},  {"r", M::Narrow}, // rounded consonants
    {"u", M::Narrow},  {"U", M::Narrow},  {"y", M::Narrow},
    {"Y", M::Narrow},  {"8", M::Narrow},                    // close rounded vowels
    {"o", M::Medium},  {"O", M::Medium},  {"0", M::Medium}, // open rounded vowels
    {"a", M::Wide4},   {"A", M::Wide4},   {"&", M::Wide4},  // open vowels
    {"E", M::Wide3},   {"V", M::Wide3},                     // open-mid vowels
    {"e", M::Wide2},   {"@", M::Wide2},   {"3", M::Wide2},  // mid vowels
    {"i", M::Wide1},   {"I", M::Wide1},                     // close spread vowels
};

} // namespace

SpeechMouth Viseme::mouthOf(std::string_view phoneme) {
    if (phoneme.empty())
        return M::Closed;
    for (const auto &[prefix, mouth] : Table)
        if (phoneme.substr(0, prefix.size()) == prefix)
            return mouth;
    return M::Wide1;
}

SpeechMouth Viseme::mouthOfLoudness(double rms) {
    const double db = rms > 0 ? 20.0 * std::log10(rms / 32768.0) : -200.0;
    if (db < -40)
        return M::Closed;
    if (db < -30)
        return M::Wide1;
    if (db < -24)
        return M::Medium;
    if (db < -18)
        return M::Wide2;
    if (db < -12)
        return M::Wide3;
    return M::Wide4;
}

} // namespace tw
