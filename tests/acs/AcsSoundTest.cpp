// SPDX-License-Identifier: GPL-3.0-or-later
#include "AcsSamples.h"
#include "host/agent/acs/AcsBytes.h"
#include "host/agent/acs/AcsFile.h"
#include "host/agent/acs/AcsWriter.h"

#include <gtest/gtest.h>
#include <sndfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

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

// A LIST chunk whose INFO entry claims nearly 4 GB, found by fuzzing: libsndfile looped on it
// without end. The sound itself is fine and is heard.
TEST(AcsSound, ChunksDecodingDoesNotNeedAreLeftOut) {
    const std::vector<std::int16_t> samples{0, 1000, -1000, 2000, -2000, 3000, -3000, 4000};
    const std::vector<std::uint8_t> plain = AcsSamples::pcmWave(samples, 8000, 1);
    const std::uint8_t list[] = {'L',  'I',  'S',  'T',  26,   0,    0,    0,    'I',
                                 'N',  'F',  'O',  0xff, 0xff, 0xff, 0xff, 0xf7, 0xff,
                                 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 'I'};
    // After the format chunk (12 bytes of RIFF header, 8 + 16 of format).
    std::vector<std::uint8_t> wave(plain.begin(), plain.begin() + 36);
    wave.insert(wave.end(), std::begin(list), std::end(list));
    wave.insert(wave.end(), plain.begin() + 36, plain.end());
    const auto riffSize = static_cast<std::uint32_t>(wave.size() - 8);
    for (int i = 0; i < 4; ++i)
        wave[std::size_t(4 + i)] = static_cast<std::uint8_t>(riffSize >> (8 * i));

    const AcsSound sound = AcsSound::decode(wave);
    EXPECT_EQ(sound.sampleRate, 8000);
    EXPECT_EQ(sound.samples, samples);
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
        {"L&H CELP", [](Bytes &b) { b[20] = 0x70, b[21] = 0; },
         "sound 4 uses the Lernout & Hauspie CELP codec, which no installed library decodes"},
        {"PCM bytes called MP3", [](Bytes &b) { b[20] = 0x55, b[21] = 0; },
         "sound 4 (MP3) cannot be decoded"},
        {"an unknown codec", [](Bytes &b) { b[20] = 0x34, b[21] = 0x12; },
         "sound 4 uses the format 0x1234 codec, which no installed library decodes"},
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

namespace {

double rms(const std::vector<std::int16_t> &samples) {
    double sum = 0;
    for (std::int16_t s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

Bytes withTag(Bytes wave, std::uint16_t tag) {
    wave.at(20) = std::uint8_t(tag), wave.at(21) = std::uint8_t(tag >> 8);
    return wave;
}

// Deterministic bytes standing for a coded stream.
Bytes noise(std::size_t n) {
    Bytes out(n);
    std::uint32_t x = 12345;
    for (auto &b : out) {
        x = x * 1103515245u + 12345u;
        b = std::uint8_t(x >> 16);
    }
    return out;
}

} // namespace

// Each codec real characters carry, made by the ffmpeg encoders where Debian's ffmpeg has one,
// else byte by byte (any bytes are a valid stream for these speech codecs), and decoded at its
// own rate and channel count into a character that plays it.
TEST(AcsSound, DecodesTheCodecsCharactersCarry) {
    const std::vector<std::int16_t> tone16k = tone(16000, 1); // one second at 16 kHz
    const double level = rms(tone16k);
    struct Case {
        const char *name;
        std::function<Bytes(std::string *)> make;
        std::uint16_t tag;
        int rate;
        std::int64_t frames; // expected sample frames (within `slack`)
        std::int64_t slack;  // codec delay and padding
        bool toneLevel;      // made from the tone, so about as loud
    };
    const auto encode = [&](const char *codec, int rate) {
        return [=](std::string *error) {
            return AcsSamples::ffmpegWave(tone16k, 16000, codec, rate, error);
        };
    };
    const std::vector<Case> cases{
        {"MP3", encode("-c:a libmp3lame -b:a 32k", 22050), 0x0055, 22050, 22050, 2400, true},
        {"GSM 6.10", encode("-c:a libgsm_ms", 8000), 0x0031, 8000, 8000, 320, true},
        {"MSN Audio",
         [&](std::string *error) {
             return withTag(AcsSamples::ffmpegWave(tone16k, 16000, "-c:a libgsm_ms", 8000, error),
                            0x0032);
         },
         0x0032, 8000, 8000, 320, true},
        {"Microsoft ADPCM", encode("-c:a adpcm_ms", 11025), 0x0002, 11025, 11025, 2048, true},
        {"IMA ADPCM", encode("-c:a adpcm_ima_wav", 11025), 0x0011, 11025, 11025, 2048, true},
        {"mu-law", encode("-c:a pcm_mulaw", 8000), 0x0007, 8000, 8000, 0, true},
        {"G.723.1", encode("-c:a g723_1 -b:a 6300", 8000), 0x0042, 8000, 8000, 240, true},
        {"TrueSpeech",
         [](std::string *) {
             Bytes extra(32, 0);
             extra[0] = 1, extra[2] = 240; // revision 1, 240 samples a block
             return AcsSamples::codedWave(0x0022, 1, 8000, 1067, 32, 1, extra, noise(32 * 50));
         },
         0x0022, 8000, 240 * 50, 0, false},
        {"Sipro ACELP.net",
         [](std::string *) {
             return AcsSamples::codedWave(0x0130, 1, 8000, 1000, 20, 0, {}, noise(20 * 50));
         },
         0x0130, 8000, 8000, 160, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const Bytes wave = c.make(&error);
        ASSERT_FALSE(wave.empty()) << error;
        AcsCharacter character = AcsSamples::character();
        character.sounds.push_back(wave);
        character.animations[1].frames[0].sound = 1;
        const auto file = AcsFile::fromBytes(AcsWriter::write(character), "codecs.acs");
        const std::optional<AcsSoundFormat> format = file->playableSoundFormat(1);
        ASSERT_TRUE(format);
        EXPECT_EQ(format->formatTag, c.tag);
        const AcsSound &sound = file->sound(1);
        EXPECT_EQ(file->problems(), std::vector<AcsProblem>{});
        EXPECT_EQ(sound.sampleRate, c.rate);
        EXPECT_EQ(sound.channels, 1);
        EXPECT_NEAR(double(sound.frameCount()), double(c.frames), double(c.slack));
        // The length the program reads from the header, without decoding, is the sound's.
        EXPECT_NEAR(double(format->frameCount()) * c.rate / format->sampleRate,
                    double(sound.frameCount()), double(c.slack) + c.rate / 50.0);
        if (c.toneLevel)
            EXPECT_NEAR(rms(sound.samples), level, level * 0.3);
        else
            EXPECT_GT(rms(sound.samples), 10.0); // something is heard
    }
}

// The list of codecs the program can tell apart without loading the libraries is the list
// libsndfile and the installed FFmpeg decode.
TEST(AcsSound, KnowsWhichCodecsTheLibrariesDecode) {
    const AVCodecTag *const tables[] = {avformat_get_riff_audio_tags(), nullptr};
    for (std::uint32_t tag = 0; tag < 0x10000; ++tag) {
        if (tag == 0xFFFE || tag == 0x0070)
            continue;
        const AVCodecID id = av_codec_get_id(tables, tag);
        const bool ffmpeg = id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr;
        ASSERT_EQ(AcsSoundFormat::decodable(std::uint16_t(tag)),
                  ffmpeg || AcsSoundFormat::sndfileDecodes(std::uint16_t(tag)))
            << "format tag " << tag;
    }
    // FFmpeg's table gives 0x0070 to MPEG Layer 2; character files mean L&H CELP by it.
    EXPECT_FALSE(AcsSoundFormat::decodable(0x0070));
    EXPECT_TRUE(AcsSoundFormat::decodable(0xFFFE));
}
