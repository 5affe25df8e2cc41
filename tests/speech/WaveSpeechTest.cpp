// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/WaveSpeech.h"
#include "host/agent/speech/SpeechSynthesizer.h"
#include "src/platform/Failure.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace tw;

namespace {

class WaveSpeechTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tw-wave-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Silence, a 440 Hz tone, silence; each part `partMs` long. Frames are written with the
    // same value on every channel.
    std::string writeTone(const std::string &name, int rate, int channels, int format, int partMs,
                          double amplitude = 0.5) {
        const std::string path = (m_dir / name).string();
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
        const int part = rate * partMs / 1000;
        std::vector<double> frames(static_cast<std::size_t>(3 * part * channels), 0.0);
        for (int i = part; i < 2 * part; ++i)
            for (int c = 0; c < channels; ++c)
                frames[static_cast<std::size_t>(i * channels + c)] =
                    amplitude * std::sin(2 * M_PI * 440 * i / rate);
        sf_writef_double(f, frames.data(), 3 * part);
        sf_close(f);
        return path;
    }

    static SpeechTimeline play(const std::string &text, const std::string &file) {
        return SpeechSynthesizer::synthesize({SpeechMarkup::parse({text, file}), {}});
    }

    std::filesystem::path m_dir;
};

TEST_F(WaveSpeechTest, SoundFileIsTheSpeechWithWordsPacedOverIt) {
    const std::string file = writeTone("tone.wav", 16000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 400);
    const SpeechTimeline t = play("Now Playing: \\pau=5000\\tone", file);
    EXPECT_EQ(t.sampleRate, 16000);
    EXPECT_EQ(t.channels, 1);
    EXPECT_EQ(t.durationMs, 1200); // tags other than bookmarks do not change a sound file
    EXPECT_EQ(t.samples.size(), 3u * 6400);
    EXPECT_EQ(t.values(SpeechEvent::Kind::Word), (std::vector<int>{0, 1, 2}));
    std::vector<std::int64_t> times;
    for (const SpeechEvent &e : t.events)
        if (e.kind == SpeechEvent::Kind::Word)
            times.push_back(e.timeMs);
    EXPECT_EQ(times[0], 0);
    EXPECT_LT(times[2], t.durationMs);
    EXPECT_GT(times[2] - times[1], times[1] - times[0]); // "Playing:" is longer than "Now"
}

TEST_F(WaveSpeechTest, MouthFollowsTheLoudness) {
    const std::string file = writeTone("tone.wav", 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 400);
    const SpeechTimeline t = play("tone", file);
    bool openInTone = false;
    for (const SpeechEvent &e : t.events) {
        if (e.kind != SpeechEvent::Kind::Mouth)
            continue;
        if (e.timeMs < 380 || e.timeMs > 820) {
            EXPECT_EQ(e.value, int(SpeechMouth::Closed)) << e.timeMs;
        }
        if (e.timeMs >= 400 && e.timeMs < 800)
            openInTone = openInTone || e.value == int(SpeechMouth::Wide4);
    }
    EXPECT_TRUE(openInTone);
    EXPECT_EQ(t.values(SpeechEvent::Kind::Mouth).back(), int(SpeechMouth::Closed));
}

TEST_F(WaveSpeechTest, ChannelsAndSampleFormats) {
    struct Case {
        int channels;
        int format;
        int expectChannels;
    };
    const Case cases[] = {
        {2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},    {4, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
        {1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1},     {1, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1},
        {1, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1},
    };
    for (const Case &c : cases) {
        const std::string file = writeTone("f.wav", 8000, c.channels, c.format, 100, 0.5);
        const SpeechTimeline t = play("x", file);
        EXPECT_EQ(t.channels, c.expectChannels) << c.format;
        EXPECT_NEAR(double(t.durationMs), 300.0, 20.0) << c.format;
        const auto peak = *std::max_element(t.samples.begin(), t.samples.end());
        EXPECT_NEAR(peak, 16384, 1200) << c.format; // the file's own level
    }
}

TEST_F(WaveSpeechTest, BookmarksArePacedWithTheWords) {
    const std::string file = writeTone("tone.wav", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 300);
    const SpeechTimeline t = play("one two \\mrk=4\\three", file);
    ASSERT_EQ(t.values(SpeechEvent::Kind::Bookmark), std::vector<int>{4});
    std::int64_t mark = -1;
    std::int64_t three = -1;
    for (const SpeechEvent &e : t.events) {
        if (e.kind == SpeechEvent::Kind::Bookmark)
            mark = e.timeMs;
        if (e.kind == SpeechEvent::Kind::Word && e.value == 2)
            three = e.timeMs;
    }
    EXPECT_EQ(mark, three);
    EXPECT_GT(mark, 0);
}

TEST_F(WaveSpeechTest, RepeatKeepsTheSoundFile) {
    const std::string file = writeTone("tone.wav", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 200);
    const SpeechScript script = SpeechMarkup::parse({"\\lst\\", ""}, {"Now Playing: tone", file});
    const SpeechTimeline t = SpeechSynthesizer::synthesize({script, {}});
    EXPECT_EQ(t.durationMs, 600);
    EXPECT_EQ(t.values(SpeechEvent::Kind::Word).size(), 3u);
}

TEST_F(WaveSpeechTest, CancelStopsReading) {
    const std::string file = writeTone("long.wav", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2000);
    int chunks = 0;
    EXPECT_FALSE(WaveSpeech::stream(SpeechMarkup::parse({"long", file}),
                                    [&](SpeechChunk &&) { return ++chunks < 2; }));
    EXPECT_EQ(chunks, 2);
}

TEST_F(WaveSpeechTest, UnusableFilesFail) {
    const std::string text = (m_dir / "notes.txt").string();
    std::ofstream(text) << "this is not a sound";
    const std::string empty = (m_dir / "empty.wav").string();
    std::ofstream(empty).flush();
    struct Case {
        std::string path;
        std::int32_t number;
    };
    const Case cases[] = {
        {(m_dir / "missing.wav").string(), FailureNumber::FileNotFound},
        {text, FailureNumber::General},
        {empty, FailureNumber::General},
        {m_dir.string(), FailureNumber::General},
    };
    for (const Case &c : cases) {
        try {
            play("x", c.path);
            ADD_FAILURE() << c.path << " played";
        } catch (const Failure &f) {
            EXPECT_EQ(f.number(), c.number) << c.path;
            EXPECT_NE(f.description().find(c.path), std::string::npos) << f.description();
        }
    }
}

} // namespace
