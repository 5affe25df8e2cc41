// SPDX-License-Identifier: GPL-3.0-or-later
// A tumblewick-ffmpeg.so left from another version is refused by name, and the sound that
// needed it fails with a message that says why, instead of calling into a module whose
// interface may differ.
#include "host/agent/acs/AcsBytes.h"
#include "host/agent/acs/AcsSound.h"
#include "tests/acs/AcsSamples.h"

#include <gtest/gtest.h>

#include <string>

using namespace tw;

TEST(AcsFfmpegModule, AModuleOfAnotherVersionIsRefused) {
    std::vector<std::uint8_t> coded(20 * 50, 0x5a);
    try {
        AcsSound::decode(AcsSamples::codedWave(0x0130, 1, 8000, 1000, 20, 0, {}, coded),
                         "a Sipro sound");
        FAIL() << "a module of another version was used";
    } catch (const AcsFormatError &failure) {
        const std::string message = failure.what();
        EXPECT_NE(message.find("a Sipro sound"), std::string::npos) << message;
        EXPECT_NE(message.find("another version of Tumblewick"), std::string::npos) << message;
    }
    // A sound libsndfile decodes does not need the module at all.
    const std::vector<std::uint8_t> pcm(1600, 0x10);
    EXPECT_EQ(AcsSound::decode(AcsSamples::codedWave(0x0001, 1, 8000, 16000, 2, 16, {}, pcm),
                               "a PCM sound")
                  .frameCount(),
              800);
}
