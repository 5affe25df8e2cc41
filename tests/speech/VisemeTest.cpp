// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/Viseme.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

TEST(Viseme, PhonemesGiveMouthShapes) {
    struct Case {
        const char *phoneme;
        SpeechMouth mouth;
    };
    // An empty name and the pause marks close the mouth just as m, b and p do. Consonants such as
    // t, k and l open it slightly. The last entry is a UTF-8 sequence cut off in the middle, which
    // must also give a plain shape and not upset the lookup.
    const Case cases[] = {
        {"", SpeechMouth::Closed},  {"_:", SpeechMouth::Closed}, {"_", SpeechMouth::Closed},
        {"m", SpeechMouth::Closed}, {"b", SpeechMouth::Closed},  {"p", SpeechMouth::Closed},
        {"A:", SpeechMouth::Wide4}, {"aI", SpeechMouth::Wide4},  {"a#", SpeechMouth::Wide4},
        {"E", SpeechMouth::Wide3},  {"V", SpeechMouth::Wide3},   {"eI", SpeechMouth::Wide2},
        {"@", SpeechMouth::Wide2},  {"3:", SpeechMouth::Wide2},  {"i:", SpeechMouth::Wide1},
        {"I", SpeechMouth::Wide1},  {"oU", SpeechMouth::Medium}, {"O:", SpeechMouth::Medium},
        {"0", SpeechMouth::Medium}, {"u:", SpeechMouth::Narrow}, {"U@", SpeechMouth::Narrow},
        {"w", SpeechMouth::Narrow}, {"tS", SpeechMouth::Narrow}, {"dZ", SpeechMouth::Narrow},
        {"S", SpeechMouth::Narrow}, {"t", SpeechMouth::Wide1},   {"d", SpeechMouth::Wide1},
        {"s", SpeechMouth::Wide1},  {"k", SpeechMouth::Wide1},   {"l", SpeechMouth::Wide1},
        {"f", SpeechMouth::Wide1},  {"Q@", SpeechMouth::Wide1},  {"\xE2\x80", SpeechMouth::Wide1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Viseme::mouthOf(c.phoneme), c.mouth) << c.phoneme;
}

TEST(Viseme, LouderSoundOpensTheMouthWider) {
    EXPECT_EQ(Viseme::mouthOfLoudness(0), SpeechMouth::Closed);
    EXPECT_EQ(Viseme::mouthOfLoudness(100), SpeechMouth::Closed);
    EXPECT_EQ(Viseme::mouthOfLoudness(20000), SpeechMouth::Wide4);
    // Sorted by how far the mouth opens: Medium stands between Wide1 and Wide2.
    const SpeechMouth order[] = {SpeechMouth::Closed, SpeechMouth::Wide1, SpeechMouth::Medium,
                                 SpeechMouth::Wide2,  SpeechMouth::Wide3, SpeechMouth::Wide4};
    int step = 0;
    // Steps of 5% walk through the whole 16-bit range in 214 values, close enough together to meet
    // each change of shape.
    for (double rms = 1; rms < 32768; rms *= 1.05) {
        const SpeechMouth m = Viseme::mouthOfLoudness(rms);
        // step never goes back. If a louder sound closed the mouth again, the search would run on
        // to the last entry and the comparison below would fail.
        while (step < 5 && order[step] != m)
            ++step;
        EXPECT_EQ(order[step], m) << rms; // only ever moves forward through the order
    }
    // Reaching the last entry shows that the widest shape does occur within the range.
    EXPECT_EQ(step, 5);
}

} // namespace
