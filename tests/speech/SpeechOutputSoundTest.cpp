// SPDX-License-Identifier: GPL-3.0-or-later
// Speech through a real sound server: a private PulseAudio daemon with a null sink, whose
// monitor is recorded to tell what was heard. Skips when PulseAudio is not installed. Its own
// program, because Qt settles on a sound server once per process.
#include "host/agent/acs/AcsFile.h"
#include "host/agent/speech/SoundEffectPlayer.h"
#include "host/agent/speech/SpeechOutput.h"
#include "tests/acs/AcsSamples.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

using namespace tw;

namespace {

// Silence on the null sink is exact zeros; speech goes far above this.
constexpr int NoiseFloor = 256;
const std::string LongText = "This sentence is long enough to be stopped halfway through, "
                             "while the sound server is still playing it.";

SpeechRequest request(const std::string &text) {
    return {SpeechMarkup::parse(text), {}};
}

// One clock for the recording and the speech signals, in milliseconds.
qint64 now() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// Called on every turn of waitFor, so the recording is taken in as it arrives.
std::function<void()> whileWaiting;

// Lets events run until cond holds or limitMs have passed.
bool waitFor(const std::function<bool()> &cond, int limitMs = 10000) {
    const qint64 end = now() + limitMs;
    while (!cond() && now() < end) {
        QCoreApplication::processEvents();
        if (whileWaiting)
            whileWaiting();
        QThread::msleep(1);
    }
    return cond();
}

class SoundServer {
public:
    SoundServer() {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
            m_missing = "PulseAudio (pulseaudio, parec) is not installed";
            return;
        }
        const QString run = m_dir.path() + QStringLiteral("/run");
        QDir().mkpath(run);
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        m_env.insert(QStringLiteral("HOME"), m_dir.path());
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/config"));
        m_daemon.setProcessEnvironment(m_env);
        m_daemon.setProgram(QStringLiteral("pulseaudio"));
        m_daemon.setArguments(
            {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("--use-pid-file=false"), QStringLiteral("-n"), QStringLiteral("-L"),
             QStringLiteral("module-null-sink sink_name=null"), QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-unix")});
        m_daemon.setStandardOutputFile(QProcess::nullDevice());
        m_daemon.setStandardErrorFile(QProcess::nullDevice());
        m_daemon.start();
        const QString socket = run + QStringLiteral("/pulse/native");
        if (!m_daemon.waitForStarted() || !waitFor([&] {
                return QFileInfo::exists(socket) || m_daemon.state() == QProcess::NotRunning;
            }) ||
            !QFileInfo::exists(socket)) {
            m_missing = "PulseAudio did not start";
            return;
        }
        m_env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
        // The program's own audio goes there too; set before Qt first looks for devices.
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        m_recorder.setProcessEnvironment(m_env);
        // The daemon's socket can be there a moment before it takes connections (longer on a
        // busy machine), so a recorder that gives up at once is started again.
        const auto recording = [this] {
            if (m_recorder.state() == QProcess::NotRunning) {
                m_recorder.start(QStringLiteral("parec"),
                                 {QStringLiteral("--device=null.monitor"), QStringLiteral("--raw"),
                                  QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
                                  QStringLiteral("--channels=1"),
                                  QStringLiteral("--latency-msec=10")});
                m_recorder.waitForStarted();
            }
            return m_recorder.waitForReadyRead(10);
        };
        if (!waitFor(recording, 20000))
            m_missing = "parec does not record";
        whileWaiting = [this] { poll(); };
    }

    ~SoundServer() {
        whileWaiting = nullptr;
        for (QProcess *p : {&m_recorder, &m_daemon}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000))
                    p->kill();
                p->waitForFinished(3000);
            }
        }
    }

    const char *missing() const { return m_missing; }

    // Takes in the recording that arrived.
    void poll() {
        QByteArray data = m_odd + m_recorder.readAll();
        const qsizetype whole = data.size() / 2 * 2;
        m_odd = data.mid(whole);
        for (qsizetype i = 0; i < whole; i += 2) {
            std::int16_t sample;
            std::memcpy(&sample, data.constData() + i, 2);
            if (std::abs(static_cast<int>(sample)) > NoiseFloor) {
                m_lastSound = now();
                return;
            }
        }
    }

    // When sound last arrived (now() reading), -1 before any.
    qint64 lastSound() const { return m_lastSound; }

    // Waits until sound arrives.
    bool waitForSound(int limitMs = 5000) {
        const qint64 from = now();
        return waitFor([&] { return m_lastSound >= from; }, limitMs);
    }

    // Whether sound played later than at, allowing for the recorder's own delay; waits long
    // enough for late sound to arrive.
    bool soundAfter(qint64 at) {
        waitFor([] { return false; }, 500);
        return m_lastSound > at + RecorderDelayMs;
    }

    static constexpr qint64 RecorderDelayMs = 60;

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    QProcess m_daemon;
    QProcess m_recorder;
    QByteArray m_odd;
    const char *m_missing = nullptr;
    qint64 m_lastSound = -1;
};

// One server for the whole program: Qt keeps to the server it first connected to.
class SpeechOutputSoundTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { m_server = std::make_unique<SoundServer>(); }
    static void TearDownTestSuite() { m_server.reset(); }

    void SetUp() override {
        if (m_server->missing())
            GTEST_SKIP() << m_server->missing();
        ASSERT_TRUE(SpeechOutput::hasAudioDevice());
        m_out = std::make_unique<SpeechOutput>();
        QObject::connect(m_out.get(), &SpeechOutput::started,
                         [this](int id) { m_startedAt[id] = now(); });
        QObject::connect(m_out.get(), &SpeechOutput::finished,
                         [this](int id) { m_finishedAt[id] = now(); });
        // The warm channel opens once the engine has started; the first Speak may come any
        // time, so it is not waited for here.
    }

    void TearDown() override { m_out.reset(); }

    bool finished(int id) const { return m_finishedAt.count(id) > 0; }
    bool waitUntilFinished(int id) {
        return waitFor([&] { return finished(id); }, 20000);
    }
    // Milliseconds from started to finished.
    qint64 heardFor(int id) { return m_finishedAt[id] - m_startedAt[id]; }
    // Waits for the whole length to be known.
    qint64 durationOf(int id) {
        waitFor([&] { return m_out->duration(id) >= 0 || finished(id); });
        return m_out->duration(id);
    }

    // Speaks text and checks it is heard from its start for its whole length, and nothing
    // plays after its end.
    void expectHeardWhole(const std::string &text) {
        const int id = m_out->speak(request(text));
        const qint64 length = durationOf(id);
        ASSERT_GT(length, 0);
        EXPECT_TRUE(m_server->waitForSound());
        ASSERT_TRUE(waitUntilFinished(id));
        EXPECT_GE(heardFor(id), length - 50);
        EXPECT_FALSE(m_server->soundAfter(m_finishedAt[id]));
    }

    static inline std::unique_ptr<SoundServer> m_server;
    std::unique_ptr<SpeechOutput> m_out;
    std::map<int, qint64> m_startedAt;
    std::map<int, qint64> m_finishedAt;
};

// One utterance after another goes through the same output; each is heard, and each takes its
// own length, counted from its own start rather than from the first one's.
TEST_F(SpeechOutputSoundTest, UtterancesOneAfterAnotherAreHeardForTheirLength) {
    for (const std::string &text : {LongText, std::string("Hi."), std::string("Short one.")}) {
        SCOPED_TRACE(text);
        expectHeardWhole(text);
    }
}

// After a quiet spell, short and long utterances are heard, each for its whole length, and
// nothing of one is left over to play before the next.
TEST_F(SpeechOutputSoundTest, UtterancesAfterAQuietSpellAreHeard) {
    for (const std::string &text : {std::string("Hi."), LongText, std::string("Okay.")}) {
        SCOPED_TRACE(text);
        waitFor([] { return false; }, 1500);
        expectHeardWhole(text);
    }
}

TEST_F(SpeechOutputSoundTest, StopSilencesAtOnceAndTheNextStillPlays) {
    const int id = m_out->speak(request(LongText));
    ASSERT_TRUE(m_server->waitForSound());
    m_out->stop(id);
    EXPECT_FALSE(m_server->soundAfter(now()));

    const int next = m_out->speak(request("Still here."));
    const qint64 length = durationOf(next);
    EXPECT_TRUE(m_server->waitForSound());
    ASSERT_TRUE(waitUntilFinished(next));
    EXPECT_GE(heardFor(next), length - 50);
    EXPECT_EQ(m_finishedAt.count(id), 0u);
}

// A second utterance while the first plays keeps its timing silently; the first plays on.
TEST_F(SpeechOutputSoundTest, SecondUtteranceWhileTheFirstPlays) {
    const int first = m_out->speak(request(LongText));
    ASSERT_TRUE(m_server->waitForSound());
    const int second = m_out->speak(request("Meanwhile."));
    const qint64 length = durationOf(second);
    ASSERT_TRUE(waitUntilFinished(second));
    EXPECT_GE(heardFor(second), length - 50);
    EXPECT_FALSE(finished(first));
    EXPECT_GE(m_server->lastSound(), m_finishedAt[second] - 100);
    ASSERT_TRUE(waitUntilFinished(first));
    EXPECT_GE(heardFor(first), durationOf(first) - 50);
}

// Turning audio off mid-utterance silences it and keeps its timing; turned on again, the next
// utterance is heard.
TEST_F(SpeechOutputSoundTest, AudioOffAndOnAgain) {
    const int id = m_out->speak(request(LongText));
    ASSERT_TRUE(m_server->waitForSound());
    m_out->setAudioEnabled(false);
    EXPECT_FALSE(m_server->soundAfter(now()));
    EXPECT_FALSE(finished(id));
    ASSERT_TRUE(waitUntilFinished(id));

    m_out->setAudioEnabled(true);
    const int next = m_out->speak(request("Back again."));
    EXPECT_TRUE(m_server->waitForSound());
    EXPECT_TRUE(waitUntilFinished(next));
}

// Frame sounds in a codec libsndfile does not know are decoded by FFmpeg and heard through the
// same sound server; one no library decodes stays silent.
TEST_F(SpeechOutputSoundTest, FrameSoundsInOtherCodecsAreHeard) {
    const std::shared_ptr<const AcsFile> file =
        AcsFile::fromBytes(AcsSamples::toleratedCharacterBytes(), "real.acs");
    SoundEffectPlayer player;
    player.setFileOf([&](const std::string &) { return file; });
    ASSERT_FALSE(m_server->soundAfter(now()));

    player.playSound("A", 2); // Lernout & Hauspie CELP
    player.waitForDecoding();
    EXPECT_FALSE(m_server->soundAfter(now()));

    player.playSound("A", 1); // MP3, a second long
    EXPECT_TRUE(m_server->waitForSound());
    EXPECT_TRUE(waitFor([&] { return player.playing() == 0; }, 5000));
}

} // namespace
