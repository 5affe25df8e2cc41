// SPDX-License-Identifier: GPL-3.0-or-later
// Sound decoding as the speech module links it: FFmpeg comes from tumblewick-ffmpeg.so, beside
// the code that asks for it, and only once a sound needs it.
#include "host/agent/acs/AcsBytes.h"
#include "host/agent/acs/AcsSound.h"
#include "tests/acs/AcsSamples.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace tw;

namespace {

bool ffmpegMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libavcodec") != std::string::npos)
            return true;
    return false;
}

TEST(AcsFfmpegModule, FfmpegIsLoadedOnlyWhenASoundNeedsIt) {
    ASSERT_FALSE(ffmpegMapped());
    std::vector<std::uint8_t> pcm(16000);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = std::uint8_t(i * 37 % 251);
    const AcsSound plain = AcsSound::decode(
        AcsSamples::codedWave(0x0001, 1, 8000, 16000, 2, 16, {}, pcm), "a PCM sound");
    EXPECT_EQ(plain.frameCount(), 8000);
    EXPECT_FALSE(ffmpegMapped()) << "libsndfile decodes PCM";

    // Any bytes are a valid stream for this speech codec, which only FFmpeg decodes.
    std::vector<std::uint8_t> coded(20 * 50);
    for (std::size_t i = 0; i < coded.size(); ++i)
        coded[i] = std::uint8_t(i * 91 % 256);
    const AcsSound sipro = AcsSound::decode(
        AcsSamples::codedWave(0x0130, 1, 8000, 1000, 20, 0, {}, coded), "a Sipro sound");
    EXPECT_EQ(sipro.sampleRate, 8000);
    EXPECT_EQ(sipro.channels, 1);
    EXPECT_NEAR(double(sipro.frameCount()), 8000.0, 160.0);
    EXPECT_TRUE(ffmpegMapped());

    // A stream FFmpeg refuses comes back as the sound's own error, across the module's edge.
    EXPECT_THROW(AcsSound::decode(AcsSamples::codedWave(0x0130, 1, 8000, 1000, 20, 0, {}, {}),
                                  "an empty Sipro sound"),
                 AcsFormatError);
}

} // namespace
