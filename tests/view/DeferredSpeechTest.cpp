// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/DeferredSpeech.h"

#include "host/agent/speech/SpeechModule.h"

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
    // The log belongs to the fixture, so its lines can still be read after the module and these
    // parts are gone.
    explicit FakeParts(std::vector<std::string> &log) : m_log(log) {}

    // One object plays all three parts, so calls to different parts land in a single log and their
    // order can be checked.
    SpeechSynthesis &speech() override { return *this; }
    SoundEffectSink &sounds() override { return *this; }
    VoiceSource &voice() override { return *this; }
    void setSpeechAudio(bool enabled, int volume) override {
        // std::to_string() turns the bool into 0 or 1, so setSpeechAudio(false, 40) is logged as
        // "speech audio 0 40".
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
        // A fixed id. When a caller of start() gets 41 back, the answer came from these parts.
        return 41;
    }
    void stop(int utterance) override { m_log.push_back("stop " + std::to_string(utterance)); }

    void playSound(const std::string &id, int sound) override {
        m_log.push_back(id + " sound " + std::to_string(sound));
    }
    void stopSounds(const std::string &id) override { m_log.push_back(id + " quiet"); }

    // The voice part's listener; the overload above, with another parameter type, is the speech
    // part's. Each logs a null pointer as a line of its own.
    void setListener(Listener *listener) override {
        m_log.push_back(listener ? "voice listener" : "no voice listener");
    }
    void setGrammar(VoiceCommandGrammar) override { m_log.push_back("grammar"); }
    void setKeyTimeoutMs(int ms) override { m_log.push_back("timeout " + std::to_string(ms)); }
    void keyPressed() override { m_log.push_back("key down"); }
    void keyReleased() override { m_log.push_back("key up"); }
    bool isListening() const override { return false; }
    bool isKeyDown() const override { return false; }
    // Differs from the texts of the failing loaders, so a test can tell who answered.
    QString unavailableReason() const override { return QStringLiteral("fake reason"); }
    bool isRecognizerReady() const override { return true; }
    QString hearFile(const QString &path) override {
        m_log.push_back("hear " + path.toStdString());
        return {};
    }

private:
    std::vector<std::string> &m_log;
};

// Keeps the reports in the order they came, as in "41 word 0" or "41 finished". For a failure the
// code and text are dropped.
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

// Keeps just the kind and order of the voice events, not what was heard.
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

// The words are left default-made, as the tests depend on their number alone: without a module,
// two words lead to the reports word 0 and word 1.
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
        // Both lambdas hold the fixture's this, so the fixture has to outlive any load under way.
        // The outer one may run on a worker thread; the inner one makes the parts and notes its
        // own thread.
        return [this] {
            ++loads;
            loaderThread = QThread::currentThread();
            return DeferredSpeech::Loaded{[this](const SoundFileSource &) {
                                              makerThread = QThread::currentThread();
                                              return std::make_unique<FakeParts>(log);
                                          },
                                          {}};
        };
    }
    // An empty maker together with a reason is how a loader says that there is no module.
    static DeferredSpeech::Loader failingLoader() {
        return [] { return DeferredSpeech::Loaded{{}, QStringLiteral("no module here")}; };
    }

    std::vector<std::string> log;
    // Atomic, like loaderThread, because the loader writes them from a worker thread. makerThread
    // can be a plain pointer as the parts are made on the main thread.
    std::atomic<int> loads = 0;
    std::atomic<QThread *> loaderThread = nullptr;
    QThread *makerThread = nullptr;
};

TEST_F(DeferredSpeechTest, WhatCameBeforeTheModuleReachesItWhenItIsMadeOnTheMainThread) {
    DeferredSpeech module(fakeLoader(), {});
    SpeechLog speechListener;
    VoiceLog voiceListener;
    // From here to stopSounds() the calls come before there is a module. Settings have to be kept
    // and sounds queued until it arrives.
    module.speech().setListener(&speechListener);
    module.voice().setListener(&voiceListener);
    module.voice().setGrammar({});
    module.voice().setKeyTimeoutMs(700);
    module.setSpeechAudio(false, 40);
    module.setSoundEffects(true, 40);
    module.sounds().playSound("A", 1);
    module.sounds().playSound("B", 2);
    module.sounds().playSound("A", 3);
    // Takes B's waiting sound out of the queue, so sound 2 is missing from the log below, and so
    // is a "B quiet" line.
    module.sounds().stopSounds("B");
    EXPECT_TRUE(log.empty()) << "nothing reaches the module before it is there";

    // Once the characters are drawn the module loads on a worker thread and is made here.
    module.beginLoading();
    // qWaitFor() runs the event loop, which the main thread needs in order to take over the loaded
    // module and make its parts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return module.isReady(); }, 5000));
    EXPECT_EQ(loads, 1);
    EXPECT_NE(loaderThread.load(), QThread::currentThread());
    EXPECT_EQ(makerThread, QThread::currentThread());
    // The replay has an order of its own: speech settings, effects, voice settings, then the
    // waiting sounds. The timeout comes before the grammar although it was set after it, so the
    // kept calls are not simply repeated as they came.
    EXPECT_EQ(log, (std::vector<std::string>{"speech listener", "speech audio 0 40", "effects 1 40",
                                             "voice listener", "timeout 700", "grammar",
                                             "A sound 1", "A sound 3"}));

    // From now on every call goes straight through.
    log.clear();
    // The id is the module's own, passed on unchanged, so stop(41) below reaches the right
    // utterance.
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
        // Nobody called beginLoading(): start() itself loads the module and has it made before it
        // returns, with no event loop turning in between.
        EXPECT_EQ(module.speech().start(request("Now", 1)), 41);
        EXPECT_TRUE(module.isReady());
        EXPECT_EQ(makerThread, QThread::currentThread());
    }
    {
        DeferredSpeech module(fakeLoader(), {});
        module.beginLoading();
        // The second call must not start a second load; the count at the end of the test would be
        // 3.
        module.beginLoading();
        // The caller needs the answer at once, so this has to wait for the worker's load and
        // finish making the module on this thread.
        module.speech().checkSoundFile("/some/file.wav");
        EXPECT_TRUE(module.isReady());
        // The load's own notice comes later and changes nothing.
        QCoreApplication::processEvents();
        // Were the module made or its settings replayed a second time, later lines could follow
        // this one.
        EXPECT_EQ(log.back(), "check /some/file.wav");
    }
    // One load for each of the two blocks.
    EXPECT_EQ(loads, 2);
}

TEST_F(DeferredSpeechTest, WithoutTheModuleSpeechKeepsItsTimingSilentlyAndVoiceInputSaysWhy) {
    DeferredSpeech module(failingLoader(), {});
    SpeechLog speechListener;
    VoiceLog voiceListener;
    module.speech().setListener(&speechListener);
    module.voice().setListener(&voiceListener);

    // The first call tries the load, which fails. It still returns an id, and the reports for that
    // id come later, from the event loop.
    const int first = module.speech().start(request("One two", 2));
    const int second = module.speech().start(request("Three", 1));
    EXPECT_EQ(module.error(), QStringLiteral("no module here"));
    // The caller learns the id only when start() returns, so a report from inside it would carry
    // an id nobody knows yet.
    EXPECT_TRUE(speechListener.lines.empty()) << "nothing is told from inside start()";
    // Stopped before its turn, the second text must send no report, not even an end. That is why
    // exactly three lines are expected, all with the first id.
    module.speech().stop(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return speechListener.lines.size() == 3; }, 5000));
    const std::string f = std::to_string(first);
    EXPECT_EQ(speechListener.lines,
              (std::vector<std::string>{f + " word 0", f + " word 1", f + " finished"}));

    // Silence covers playing, not checking: a file that does not exist is still reported to the
    // caller.
    EXPECT_THROW(module.speech().checkSoundFile("/no/such/sound.wav"), Failure);
    module.sounds().playSound("A", 1); // not heard, and nothing fails

    EXPECT_EQ(module.voice().unavailableReason(), QStringLiteral("no module here"));
    EXPECT_FALSE(module.voice().isRecognizerReady());
    EXPECT_EQ(module.voice().hearFile(QStringLiteral("/tmp/x.wav")),
              QStringLiteral("Speech input not available."));
    // The key still opens and closes a listening period without a recognizer. The timeout is set
    // to 0 and the end is waited for, as it need not come within keyReleased().
    module.voice().setKeyTimeoutMs(0);
    module.voice().keyPressed();
    EXPECT_TRUE(module.voice().isListening());
    module.voice().keyReleased();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !module.voice().isListening(); }, 2000));
    // Neither "hearing" nor "heard" may appear, as nothing can recognize speech here.
    EXPECT_EQ(voiceListener.lines, (std::vector<std::string>{"listening", "ended"}));
}

// The load itself succeeds here; it is the maker that throws. The exception must not leave
// start(), and its text becomes the module's error.
TEST_F(DeferredSpeechTest, PartsThatFailToStartCountAsNoModule) {
    DeferredSpeech module(
        [] {
            return DeferredSpeech::Loaded{
                [](const SoundFileSource &) -> std::unique_ptr<SpeechParts> {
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
    // Two lines for a text of one word: the word and the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.lines.size() == 2; }, 5000))
        << "the Speak still ends";
    module.beginLoading(); // nothing is tried again
    EXPECT_EQ(module.voice().unavailableReason(), QStringLiteral("no audio at all"));
}

// The loader takes the module by its interface id and build; any other file is refused with
// its name and the reason, without running the file's code where that can be avoided.
class SpeechModuleLoaderTest : public ::testing::Test {
protected:
    // The variable belongs to the whole process, so it is removed lest a later test pick up this
    // test's module.
    ~SpeechModuleLoaderTest() override { qunsetenv("TUMBLEWICK_SPEECH_MODULE"); }

    // The path is set before moduleLoader() is called and stays set while the returned loader
    // runs, up to the end of the test.
    static DeferredSpeech::Loader loaderFor(const char *path) {
        qputenv("TUMBLEWICK_SPEECH_MODULE", path);
        return DeferredSpeech::moduleLoader();
    }
};

TEST_F(SpeechModuleLoaderTest, AFileThatIsNotThisVersionsModuleIsRefusedWithItsNameAndWhy) {
    // The TW_ macros are string literals with the paths of the test modules, which the messages
    // have to repeat.
    const QString other = QStringLiteral(TW_OTHER_VERSION_MODULE);
    const QString entryPoints = QStringLiteral(TW_ENTRY_POINT_MODULE);
    const QString otherBuild = QStringLiteral(TW_OTHER_BUILD_MODULE);
    // The expected text is just the beginning of the message. What follows depends on the system
    // or on the compiler that built the program, so it is compared with startsWith().
    const struct {
        const char *path;
        QString says;
    } cases[] = {
        {"/no/such/tumblewick-speech.so",
         QStringLiteral("cannot load the speech module: /no/such/tumblewick-speech.so")},
        // The earlier kind of module, with entry points by name: no Qt plugin at all.
        {TW_ENTRY_POINT_MODULE, entryPoints + QStringLiteral(" is not Tumblewick's speech module")},
        {TW_OTHER_VERSION_MODULE,
         other + QStringLiteral(" belongs to another version of Tumblewick "
                                "(org.tumblewick.SpeechModule/2, not " TW_SPEECH_MODULE_IID ")")},
        // Its parts would cross with another compiler's idea of std::string: never made.
        {TW_OTHER_BUILD_MODULE,
         otherBuild + QStringLiteral(" belongs to another build of Tumblewick (built with "
                                     "compiler elsewhere; the program with ")},
    };
    for (const auto &c : cases) {
        // The loader is called directly on this thread, without a DeferredSpeech, to see its bare
        // result: no maker, and a reason.
        const DeferredSpeech::Loaded loaded = loaderFor(c.path)();
        EXPECT_FALSE(loaded.make) << c.path;
        EXPECT_TRUE(loaded.error.startsWith(c.says)) << loaded.error.toStdString();
    }
}

TEST_F(SpeechModuleLoaderTest, ARefusedModuleLeavesSpeechSilentAndSaysWhyToVoiceInput) {
    DeferredSpeech module(loaderFor(TW_OTHER_VERSION_MODULE), {});
    SpeechLog listener;
    module.speech().setListener(&listener);
    // start() loads in place, so the refusal is already known when it returns and error() can be
    // read at once.
    const int said = module.speech().start(request("Still here", 2));
    EXPECT_FALSE(module.isReady());
    EXPECT_TRUE(module.error().contains(QStringLiteral("another version of Tumblewick")))
        << module.error().toStdString();
    // Two words and the end: a refused module is handled like a missing one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.lines.size() == 3; }, 5000));
    EXPECT_EQ(listener.lines.back(), std::to_string(said) + " finished");
    // Voice input passes on the same text as error(), so the user is told which file was refused
    // and why.
    EXPECT_EQ(module.voice().unavailableReason(), module.error());
}

TEST_F(SpeechModuleLoaderTest, ThisVersionsModuleIsTakenAndAskedForItsParts) {
    DeferredSpeech module(loaderFor(TW_TEST_MODULE), {});
    module.beginLoading();
    // Waits for either outcome, so that an unexpected success fails at the comparison below and
    // not by running out of time.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !module.error().isEmpty() || module.isReady(); }, 5000));
    // This module makes no parts, which is told as such: loading and the checks passed.
    EXPECT_EQ(module.error(), QStringLiteral("the speech module made nothing"));
}

} // namespace
