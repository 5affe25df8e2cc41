// SPDX-License-Identifier: GPL-3.0-or-later
#include "AcsSamples.h"
#include "host/agent/acs/AcsBytes.h"
#include "host/agent/acs/AcsFile.h"
#include "host/agent/acs/AcsWriter.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace tw;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<std::int16_t> tone(int frames, int channels) {
    std::vector<std::int16_t> out;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back(
                static_cast<std::int16_t>(std::lround(12000 * std::sin(i * (0.05 + 0.02 * c)))));
    return out;
}

// A WAVE file in `format` made by libsndfile's encoder, as its bytes.
Bytes encoded(int format, const std::vector<std::int16_t> &samples, int rate, int channels) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("acs-sound-" + std::to_string(::getpid()) + ".wav");
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | format;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (!f)
        return {};
    sf_writef_short(f, samples.data(), sf_count_t(samples.size()) / channels);
    sf_close(f);
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

double rmsError(const std::vector<std::int16_t> &a, const std::vector<std::int16_t> &b) {
    double sum = 0;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        sum += double(a[i] - b[i]) * double(a[i] - b[i]);
    return std::sqrt(sum / double(n));
}

std::string errorOf(const Bytes &wave) {
    try {
        AcsSound::decode(wave, "sound 4");
        return "";
    } catch (const AcsFormatError &e) {
        return e.what();
    }
}

} // namespace

TEST(AcsSound, DecodesPcmExactly) {
    for (int channels : {1, 2}) {
        const std::vector<std::int16_t> samples = tone(500, channels);
        const AcsSound sound = AcsSound::decode(AcsSamples::pcmWave(samples, 11025, channels));
        EXPECT_EQ(sound.sampleRate, 11025);
        EXPECT_EQ(sound.channels, channels);
        EXPECT_EQ(sound.samples, samples);
        EXPECT_EQ(sound.durationMs(), 500 * 1000 / 11025);
    }
}

TEST(AcsSound, DecodesBothAdpcmCodecsThroughTheCharacter) {
    struct Case {
        const char *name;
        int format;
        std::uint16_t tag;
    };
    for (const Case &c : {Case{"Microsoft ADPCM", SF_FORMAT_MS_ADPCM, 2},
                          Case{"IMA ADPCM", SF_FORMAT_IMA_ADPCM, 17}}) {
        SCOPED_TRACE(c.name);
        const std::vector<std::int16_t> samples = tone(4000, 1);
        AcsCharacter character = AcsSamples::character();
        character.sounds.push_back(encoded(c.format, samples, 8000, 1));
        const auto file = AcsFile::fromBytes(AcsWriter::write(character), "sound.acs");
        const AcsSoundFormat format = file->soundFormat(1);
        EXPECT_EQ(format.formatTag, c.tag);
        EXPECT_EQ(format.codecName(), c.name);
        EXPECT_EQ(format.sampleRate, 8000u);
        const AcsSound &sound = file->sound(1);
        EXPECT_EQ(&file->sound(1), &sound); // kept after the first decode
        EXPECT_EQ(sound.sampleRate, 8000);
        EXPECT_EQ(sound.channels, 1);
        EXPECT_GE(sound.frameCount(), 4000);
        EXPECT_LT(sound.frameCount(), 4000 + 1024);         // at most one block of padding
        EXPECT_LT(rmsError(sound.samples, samples), 600.0); // 5% of the tone's level
        EXPECT_NO_THROW(file->verify());
    }
}

TEST(AcsSound, ReportsUnusableSounds) {
    const Bytes pcm = AcsSamples::pcmWave(tone(50, 1), 8000);
    struct Case {
        const char *name;
        std::function<void(Bytes &)> change;
        const char *message;
    };
    const std::vector<Case> cases{
        {"MP3 inside WAVE", [](Bytes &b) { b[20] = 0x55, b[21] = 0; },
         "sound 4 uses the MP3 codec, which cannot be decoded"},
        {"not RIFF", [](Bytes &b) { b[0] = 'X'; }, "sound 4 is not a RIFF WAVE file"},
        {"not WAVE", [](Bytes &b) { b[8] = 'A'; }, "sound 4 is a RIFF file but not WAVE"},
        {"no format chunk", [](Bytes &b) { b[12] = 'x'; }, "has no format chunk"},
        {"no data chunk", [](Bytes &b) { b.resize(36); }, "has no data chunk"},
        {"format chunk cut", [](Bytes &b) { b.resize(30); }, "has a format chunk of 16 bytes"},
        {"no channels", [](Bytes &b) { b[22] = 0; }, "unusable format (0 channels"},
        {"twelve bytes", [](Bytes &b) { b.resize(12); }, "has no format chunk"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes wave = pcm;
        c.change(wave);
        const std::string error = errorOf(wave);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // A data chunk claiming more than the file holds plays what is there.
    Bytes longer = pcm;
    longer[40] = 0xFF, longer[41] = 0xFF;
    EXPECT_EQ(AcsSound::decode(longer).frameCount(), 50);
}
