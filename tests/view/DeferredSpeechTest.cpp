// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/DeferredSpeech.h"

#include "src/platform/Failure.h"

#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace tw;

namespace {

// Parts that write down what reaches them.
class FakeParts : public SpeechParts, SpeechSynthesis, SoundEffectSink, VoiceSource {
public:
    explicit FakeParts(std::vector<std::string> &log) : m_log(log) {}

    SpeechSynthesis &speech() override { return *this; }
    SoundEffectSink &sounds() override { return *this; }
    VoiceSource &voice() override { return *this; }
    void setSpeechAudio(bool enabled, int volume) override {
        m_log.push_back("speech audio " + std::to_string(enabled) + " " + std::to_string(volume));
    }
    void setSoundEffects(bool enabled, int volume) override {
        m_log.push_back("effects " + std::to_string(enabled) + " " + std::to_string(volume));
    }

    void setListener(SpeechListener *listener) override {
        m_log.push_back(listener ? "speech listener" : "no speech listener");
    }
    void checkSoundFile(const std::string &path) override { m_log.push_back("check " + path); }
    int start(SpeechRequest request) override {
        m_log.push_back("say " + request.script.balloonText);
        return 41;
    }
    void stop(int utterance) override { m_log.push_back("stop " + std::to_string(utterance)); }

    void playSound(const std::string &id, int sound) override {
        m_log.push_back(id + " sound " + std::to_string(sound));
    }
    void stopSounds(const std::string &id) override { m_log.push_back(id + " quiet"); }

    void setListener(Listener *listener) override {
        m_log.push_back(listener ? "voice listener" : "no voice listener");
    }
    void setGrammar(VoiceCommandGrammar) override { m_log.push_back("grammar"); }
    void setKeyTimeoutMs(int ms) override { m_log.push_back("timeout " + std::to_string(ms)); }
    void keyPressed() override { m_log.push_back("key down"); }
    void keyReleased() override { m_log.push_back("key up"); }
    bool isListening() const override { return false; }
    bool isKeyDown() const override { return false; }
    QString unavailableReason() const override { return QStringLiteral("fake reason"); }
    bool isRecognizerReady() const override { return true; }
    QString hearFile(const QString &path) override {
        m_log.push_back("hear " + path.toStdString());
        return {};
    }

private:
    std::vector<std::string> &m_log;
};

class SpeechLog : public SpeechListener {
public:
    void speechWord(int u, int word) override { lines.push_back(line(u, "word", word)); }
    void speechMouth(int u, int mouth) override { lines.push_back(line(u, "mouth", mouth)); }
    void speechFinished(int u) override { lines.push_back(std::to_string(u) + " finished"); }
    void speechFailed(int u, std::int32_t, const std::string &) override {
        lines.push_back(std::to_string(u) + " failed");
    }
    std::vector<std::string> lines;

private:
    static std::string line(int u, const char *what, int n) {
        return std::to_string(u) + " " + what + " " + std::to_string(n);
    }
};

class VoiceLog : public VoiceSource::Listener {
public:
    void listeningStarted() override { lines.push_back("listening"); }
    void hearingStarted() override { lines.push_back("hearing"); }
    void heard(const QString &, bool, const QString &, const QString &) override {
        lines.push_back("heard");
    }
    void listeningEnded() override { lines.push_back("ended"); }
    std::vector<std::string> lines;
};

SpeechRequest request(const std::string &text, int words) {
    SpeechRequest r;
    r.script.balloonText = text;
    r.script.balloonWords.resize(std::size_t(words));
    return r;
}

class DeferredSpeechTest : public ::testing::Test {
protected:
    // A loader that counts its calls and notes the thread it ran on; makes FakeParts.
    DeferredSpeech::Loader fakeLoader() {
        return [this] {
            ++loads;
            loaderThread = QThread::currentThread();
            return DeferredSpeech::Loaded{[this](const SpeechPartsConfig &) {
                                              makerThread = QThread::currentThread();
                                              return std::make_unique<FakeParts>(log);
                                          },
                                          {}};
        };
    }
    static DeferredSpeech::Loader failingLoader() {
        return [] { return DeferredSpeech::Loaded{{}, QStringLiteral("no module here")}; };
    }

    std::vector<std::string> log;
    std::atomic<int> loads = 0;
    std::atomic<QThread *> loaderThread = nullptr;
    QThread *makerThread = nullptr;
};

TEST_F(DeferredSpeechTest, WhatCameBeforeTheModuleReachesItWhenItIsMadeOnTheMainThread) {
    DeferredSpeech module(fakeLoader(), {});
    SpeechLog speechListener;
    VoiceLog voiceListener;
    module.speech().setListener(&speechListener);
    module.voice().setListener(&voiceListener);
    module.voice().setGrammar({});
    module.voice().setKeyTimeoutMs(700);
    module.setSpeechAudio(false, 40);
    module.setSoundEffects(true, 40);
    module.sounds().playSound("A", 1);
    module.sounds().playSound("B", 2);
    module.sounds().playSound("A", 3);
    module.sounds().stopSounds("B");
    EXPECT_TRUE(log.empty()) << "nothing reaches the module before it is there";

    // Once the characters are drawn the module loads on a worker thread and is made here.
    module.beginLoading();
    ASSERT_TRUE(QTest::qWaitFor([&] { return module.isReady(); }, 5000));
    EXPECT_EQ(loads, 1);
    EXPECT_NE(loaderThread.load(), QThread::currentThread());
    EXPECT_EQ(makerThread, QThread::currentThread());
    EXPECT_EQ(log, (std::vector<std::string>{"speech listener", "speech audio 0 40", "effects 1 40",
                                             "voice listener", "timeout 700", "grammar",
                                             "A sound 1", "A sound 3"}));

    // From now on every call goes straight through.
    log.clear();
    EXPECT_EQ(module.speech().start(request("Hello", 1)), 41);
    module.speech().stop(41);
    module.sounds().playSound("A", 4);
    module.voice().keyPressed();
    EXPECT_EQ(module.voice().unavailableReason(), QStringLiteral("fake reason"));
    EXPECT_EQ(log, (std::vector<std::string>{"say Hello", "stop 41", "A sound 4", "key down"}));
    EXPECT_TRUE(module.error().isEmpty());
}

TEST_F(DeferredSpeechTest, ASpeakLoadsTheModuleAtOnceOrWaitsForTheLoadUnderWay) {
    {
        DeferredSpeech module(fakeLoader(), {});
        EXPECT_EQ(module.speech().start(request("Now", 1)), 41);
        EXPECT_TRUE(module.isReady());
        EXPECT_EQ(makerThread, QThread::currentThread());
    }
    {
        DeferredSpeech module(fakeLoader(), {});
        module.beginLoading();
        module.beginLoading();
        module.speech().checkSoundFile("/some/file.wav");
        EXPECT_TRUE(module.isReady());
        // The load's own notice comes later and changes nothing.
        QCoreApplication::processEvents();
        EXPECT_EQ(log.back(), "check /some/file.wav");
    }
    EXPECT_EQ(loads, 2);
}

TEST_F(DeferredSpeechTest, WithoutTheModuleSpeechKeepsItsTimingSilentlyAndVoiceInputSaysWhy) {
    DeferredSpeech module(failingLoader(), {});
    SpeechLog speechListener;
    VoiceLog voiceListener;
    module.speech().setListener(&speechListener);
    module.voice().setListener(&voiceListener);

    const int first = module.speech().start(request("One two", 2));
    const int second = module.speech().start(request("Three", 1));
    EXPECT_EQ(module.error(), QStringLiteral("no module here"));
    EXPECT_TRUE(speechListener.lines.empty()) << "nothing is told from inside start()";
    module.speech().stop(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return speechListener.lines.size() == 3; }, 5000));
    const std::string f = std::to_string(first);
    EXPECT_EQ(speechListener.lines,
              (std::vector<std::string>{f + " word 0", f + " word 1", f + " finished"}));

    EXPECT_THROW(module.speech().checkSoundFile("/no/such/sound.wav"), Failure);
    module.sounds().playSound("A", 1); // not heard, and nothing fails

    EXPECT_EQ(module.voice().unavailableReason(), QStringLiteral("no module here"));
    EXPECT_FALSE(module.voice().isRecognizerReady());
    EXPECT_EQ(module.voice().hearFile(QStringLiteral("/tmp/x.wav")),
              QStringLiteral("Speech input not available."));
    module.voice().setKeyTimeoutMs(0);
    module.voice().keyPressed();
    EXPECT_TRUE(module.voice().isListening());
    module.voice().keyReleased();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !module.voice().isListening(); }, 2000));
    EXPECT_EQ(voiceListener.lines, (std::vector<std::string>{"listening", "ended"}));
}

TEST_F(DeferredSpeechTest, PartsThatFailToStartCountAsNoModule) {
    DeferredSpeech module(
        [] {
            return DeferredSpeech::Loaded{
                [](const SpeechPartsConfig &) -> std::unique_ptr<SpeechParts> {
                    throw std::runtime_error("no audio at all");
                },
                {}};
        },
        {});
    SpeechLog listener;
    module.speech().setListener(&listener);
    module.speech().start(request("Hi", 1));
    EXPECT_FALSE(module.isReady());
    EXPECT_EQ(module.error(), QStringLiteral("no audio at all"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.lines.size() == 2; }, 5000))
        << "the Speak still ends";
    module.beginLoading(); // nothing is tried again
    EXPECT_EQ(module.voice().unavailableReason(), QStringLiteral("no audio at all"));
}

TEST(SpeechModuleLoaderTest, AFileThatIsNotTheModuleIsRefusedWithItsName) {
    struct Case {
        const char *path;
        const char *says;
    };
    const Case cases[] = {
        {"/no/such/tumblewick-speech.so",
         "cannot load the speech module: /no/such/tumblewick-speech.so"},
        // A real library, but not ours.
        {"libm.so.6", "libm.so.6 is not Tumblewick's speech module"},
    };
    for (const Case &c : cases) {
        qputenv("TUMBLEWICK_SPEECH_MODULE", c.path);
        const DeferredSpeech::Loaded loaded = DeferredSpeech::moduleLoader()();
        EXPECT_FALSE(loaded.make) << c.path;
        EXPECT_TRUE(loaded.error.startsWith(QString::fromUtf8(c.says)))
            << loaded.error.toStdString();
    }
    qunsetenv("TUMBLEWICK_SPEECH_MODULE");
}

} // namespace
