// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/SpeechOutput.h"
#include "src/platform/Failure.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <functional>

using namespace tw;

namespace {

// These tests run as on a machine with no sound server, whatever this one has: playback must
// then keep its timing silently. Set before anything asks Qt for audio devices.
const bool noSoundServer = [] {
    qputenv("PULSE_SERVER", "unix:/nonexistent/tumblewick-test-pulse");
    return true;
}();

SpeechRequest request(const std::string &text, const std::string &soundFile = {}) {
    return {SpeechMarkup::parse({text, soundFile}), {}};
}

class SpeechOutputTest : public ::testing::Test {
protected:
    SpeechOutputTest() {
        m_out.setClock([this] { return m_now; });
        QObject::connect(&m_out, &SpeechOutput::started, [this](int id) { m_started[id]++; });
        QObject::connect(&m_out, &SpeechOutput::word,
                         [this](int id, int w) { m_words[id].push_back(w); });
        QObject::connect(&m_out, &SpeechOutput::mouth,
                         [this](int id, int m) { m_mouths[id].push_back(m); });
        QObject::connect(&m_out, &SpeechOutput::bookmark,
                         [this](int id, int m) { m_bookmarks[id].push_back(m); });
        QObject::connect(&m_out, &SpeechOutput::finished, [this](int id) { m_finished[id]++; });
        QObject::connect(&m_out, &SpeechOutput::failed,
                         [this](int id, int number, const QString &description) {
                             m_failures[id] = {number, description};
                         });
    }

    // Lets the speech thread work until cond holds; the limit only keeps a broken build
    // from hanging.
    static bool waitFor(const std::function<bool()> &cond) {
        for (int i = 0; i < 20000 && !cond(); ++i) {
            QCoreApplication::processEvents();
            QThread::usleep(500);
        }
        return cond();
    }

    // The clock moves to t and everything due by then is emitted.
    void runTo(qint64 t) {
        m_now = t;
        m_out.poll();
    }

    // Speaks and waits until all of the sound is made; gives the id.
    int speakFully(const SpeechRequest &r) {
        const int id = m_out.speak(r);
        EXPECT_TRUE(waitFor([&] { return m_out.duration(id) >= 0 || m_failures.count(id); }));
        return id;
    }

    static std::vector<int> range(std::size_t n) {
        std::vector<int> v(n);
        for (std::size_t i = 0; i < n; ++i)
            v[i] = int(i);
        return v;
    }

    qint64 m_now = 0;
    SpeechOutput m_out;
    std::map<int, int> m_started;
    std::map<int, int> m_finished;
    std::map<int, std::vector<int>> m_words;
    std::map<int, std::vector<int>> m_mouths;
    std::map<int, std::vector<int>> m_bookmarks;
    std::map<int, std::pair<int, QString>> m_failures;
};

TEST_F(SpeechOutputTest, NoSoundServerMeansNoAudioDevice) {
    EXPECT_TRUE(noSoundServer);
    EXPECT_FALSE(SpeechOutput::hasAudioDevice());
}

// With audio on but no device, the utterance keeps the timing of its synthesized sound:
// words come as the clock passes them and it finishes exactly at its length.
TEST_F(SpeechOutputTest, SilentPlaybackFollowsTheSynthesizedLength) {
    ASSERT_TRUE(m_out.audioEnabled());
    const SpeechRequest r =
        request("Hello there. How are you today, my friend? I hope \\mrk=9\\all is well.");
    const int id = speakFully(r);
    const qint64 length = m_out.duration(id);
    ASSERT_GT(length, 2000);
    EXPECT_EQ(m_started[id], 1);
    EXPECT_EQ(m_words[id], std::vector<int>{0}); // only the first word is due at time zero

    runTo(length / 2);
    const std::size_t halfway = m_words[id].size();
    EXPECT_GT(halfway, 2u);
    EXPECT_LT(halfway, r.script.balloonWords.size() - 2);

    runTo(length - 1);
    EXPECT_EQ(m_finished[id], 0);
    EXPECT_TRUE(m_out.isActive(id));

    runTo(length);
    EXPECT_EQ(m_finished[id], 1);
    EXPECT_FALSE(m_out.isActive(id));
    EXPECT_EQ(m_words[id], range(r.script.balloonWords.size()));
    EXPECT_EQ(m_bookmarks[id], std::vector<int>{9});
    ASSERT_GT(m_mouths[id].size(), 10u);
    EXPECT_EQ(m_mouths[id].back(), int(SpeechMouth::Closed));
    EXPECT_EQ(m_out.duration(id), -1);

    runTo(length * 3);
    EXPECT_EQ(m_finished[id], 1);
}

// Sound is made only a few seconds ahead of what has been heard, so a book read aloud holds
// no more memory than a sentence, and every word still comes, in order, to the end.
TEST_F(SpeechOutputTest, ALongTextIsMadeOnlyAlittleAheadOfWhatIsHeard) {
    std::string text;
    for (int i = 0; text.size() < 6000; ++i)
        text += "This is sentence " + std::to_string(i) + " of a text read out loud. ";
    const SpeechRequest r = request(text);
    const int id = m_out.speak(r);
    ASSERT_TRUE(waitFor([&] { return m_out.producedMs(id) > 0; }));
    QThread::msleep(300); // time enough to make all of it, were nothing holding it back
    QCoreApplication::processEvents();
    const qint64 ahead = m_out.producedMs(id);
    EXPECT_LT(ahead, 90000) << "made far ahead of the clock at 0";
    EXPECT_EQ(m_out.duration(id), -1) << "the whole text was made at once";

    for (int step = 0; step < 2000 && m_finished[id] == 0 && m_failures.empty(); ++step) {
        waitFor([&] { return m_out.producedMs(id) > m_now || m_out.duration(id) >= 0; });
        runTo(m_now + 2000);
        EXPECT_LT(m_out.producedMs(id) - m_now, 90000);
    }
    EXPECT_EQ(m_finished[id], 1);
    EXPECT_GT(m_now, 3 * ahead) << "the text is long";
    EXPECT_EQ(m_words[id], range(r.script.balloonWords.size()));
}

TEST_F(SpeechOutputTest, SpeechOffKeepsTheTiming) {
    m_out.setAudioEnabled(false);
    const int id = speakFully(request("Speech is off, but the balloon still moves."));
    const qint64 length = m_out.duration(id);
    runTo(length - 1);
    EXPECT_EQ(m_finished[id], 0);
    runTo(length);
    EXPECT_EQ(m_finished[id], 1);
    EXPECT_EQ(m_words[id], range(8));
}

TEST_F(SpeechOutputTest, NothingToSayFinishesAtOnce) {
    const int id = m_out.speak(request(""));
    EXPECT_TRUE(waitFor([&] { return m_finished[id] == 1; }));
    EXPECT_EQ(m_started[id], 1);
    EXPECT_TRUE(m_words[id].empty());
}

TEST_F(SpeechOutputTest, StopEndsAtOnceWithoutFurtherSignals) {
    const int id = speakFully(request("A statement that will be cut short."));
    runTo(300);
    const auto wordsBefore = m_words[id];
    m_out.stop(id);
    EXPECT_FALSE(m_out.isActive(id));
    m_out.stop(id); // a second stop, and unknown ids, are ignored
    m_out.stop(12345);

    // Stopped before synthesis even began.
    const int early = m_out.speak(request("Never heard."));
    m_out.stop(early);

    const int after = speakFully(request("Still works."));
    runTo(m_now + m_out.duration(after));
    EXPECT_EQ(m_finished[after], 1);
    EXPECT_EQ(m_words[id], wordsBefore);
    EXPECT_EQ(m_finished[id], 0);
    EXPECT_EQ(m_started.count(early), 0u);
    EXPECT_EQ(m_finished.count(early), 0u);
    EXPECT_EQ(m_failures.count(early), 0u);
}

TEST_F(SpeechOutputTest, StopFromInsideASignal) {
    int id = 0;
    QObject::connect(&m_out, &SpeechOutput::word, [&](int which, int w) {
        if (which == id && w == 1)
            m_out.stop(id);
    });
    id = speakFully(request("one two three four five"));
    runTo(100000);
    EXPECT_EQ(m_words[id], (std::vector<int>{0, 1}));
    EXPECT_EQ(m_finished[id], 0);
    EXPECT_FALSE(m_out.isActive(id));
}

TEST_F(SpeechOutputTest, TwoUtterancesAtOnce) {
    const SpeechRequest shortOne = request("Short.");
    const SpeechRequest longOne = request("This one is a good deal longer than the other.");
    const int a = speakFully(longOne);
    const int b = speakFully(shortOne);
    ASSERT_LT(m_out.duration(b), m_out.duration(a));
    runTo(m_out.duration(b));
    EXPECT_EQ(m_finished[b], 1);
    EXPECT_EQ(m_finished[a], 0);
    runTo(m_out.duration(a));
    EXPECT_EQ(m_finished[a], 1);
    EXPECT_EQ(m_words[a], range(longOne.script.balloonWords.size()));
    EXPECT_EQ(m_words[b], range(1));
}

TEST_F(SpeechOutputTest, SoundFileAsSpeech) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("tone.wav").toStdString();
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<short> tone(4800);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = short(12000 * std::sin(2 * M_PI * 300 * double(i) / 8000));
    sf_writef_short(f, tone.data(), sf_count_t(tone.size()));
    sf_close(f);

    const int id = speakFully(request("Now Playing: tone", path));
    EXPECT_EQ(m_out.duration(id), 600);
    runTo(599);
    EXPECT_EQ(m_finished[id], 0);
    runTo(600);
    EXPECT_EQ(m_finished[id], 1);
    EXPECT_EQ(m_words[id], range(3));
    EXPECT_GE(m_mouths[id].size(), 2u);
}

TEST_F(SpeechOutputTest, FailureIsReportedInsteadOfFinishing) {
    const int id = m_out.speak(request("Now Playing: nothing", "/nonexistent/sound.wav"));
    ASSERT_TRUE(waitFor([&] { return m_failures.count(id) > 0; }));
    EXPECT_EQ(m_failures[id].first, FailureNumber::FileNotFound);
    EXPECT_TRUE(m_failures[id].second.contains("/nonexistent/sound.wav"));
    EXPECT_EQ(m_started.count(id), 0u);
    EXPECT_FALSE(m_out.isActive(id));
    runTo(100000);
    EXPECT_EQ(m_finished.count(id), 0u);
}

TEST_F(SpeechOutputTest, VolumeStaysInRange) {
    m_out.setVolume(150);
    EXPECT_EQ(m_out.volume(), 100);
    m_out.setVolume(-3);
    EXPECT_EQ(m_out.volume(), 0);
    m_out.setVolume(40);
    EXPECT_EQ(m_out.volume(), 40);
}

TEST(SpeechOutput, DestroyedWhileSynthesizing) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "A long text that takes a while to synthesize. ";
    auto out = std::make_unique<SpeechOutput>();
    const int id = out->speak(request(text));
    EXPECT_GT(id, 0);
    out.reset(); // cancels synthesis and ends the speech thread without waiting for the text
    EXPECT_FALSE(out);
}

} // namespace
