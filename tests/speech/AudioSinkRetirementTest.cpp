// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/speech/AudioSinkRetirement.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

using namespace tw;
using namespace std::chrono_literals;

namespace {

// No sound server is needed: the sinks are stopped before they ever play.
const bool noSoundServer = [] {
    // Runs while the program's globals are set up, ahead of the tests, so the variable is in place
    // before the first sink is made.
    qputenv("PULSE_SERVER", "unix:/nonexistent/tumblewick-test-pulse");
    return true;
}();

// Long enough for half of it to be a clear gap between two sinks, and short enough to wait out in
// a test.
constexpr auto Grace = 1000ms;

std::unique_ptr<QAudioSink> makeSink() {
    QAudioFormat format;
    format.setSampleRate(22050);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return std::make_unique<QAudioSink>(format);
}

// Runs events until cond holds; the limit only keeps a broken build from hanging.
bool waitFor(const std::function<bool()> &cond, int limitMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!cond() && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    // Asks once more after the loop, so a condition that comes true right at the limit still
    // counts.
    return cond();
}

void runEventsFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    // The limit in waitFor also holds here, so ms has to stay below its 10000.
    waitFor([&] { return timer.elapsed() >= ms; });
}

TEST(AudioSinkRetirement, ARetiredSinkIsStoppedAndLivesOutItsGraceTime) {
    AudioSinkRetirement retirement(Grace);
    auto sink = makeSink();
    // Ownership moves into the retirement, so the test watches through a QPointer, which turns
    // null when the sink is destroyed.
    QPointer<QAudioSink> watched = sink.get();
    QElapsedTimer since;
    // Started before retire, so the time measured cannot come out shorter than the sink's real
    // wait.
    since.start();
    retirement.retire(std::move(sink));
    // A null sink is accepted and not counted: waiting() stays at 1 below.
    retirement.retire(nullptr);

    QCoreApplication::processEvents();
    ASSERT_TRUE(watched);
    EXPECT_EQ(watched->state(), QAudio::StoppedState);
    EXPECT_EQ(retirement.waiting(), 1u);

    ASSERT_TRUE(waitFor([&] { return watched.isNull(); }));
    EXPECT_GE(since.elapsed(), Grace.count());
    EXPECT_EQ(retirement.waiting(), 0u);
}

TEST(AudioSinkRetirement, EachSinkKeepsItsOwnTime) {
    AudioSinkRetirement retirement(Grace);
    auto first = makeSink();
    auto second = makeSink();
    QPointer<QAudioSink> early = first.get();
    QPointer<QAudioSink> late = second.get();
    retirement.retire(std::move(first));
    runEventsFor(int(Grace.count() / 2));
    // The first sink is due at about 1000 ms and this one at about 1500, so late must still be
    // alive when early goes.
    retirement.retire(std::move(second));

    ASSERT_TRUE(waitFor([&] { return early.isNull(); }));
    EXPECT_TRUE(late) << "went with the one retired before it";
    ASSERT_TRUE(waitFor([&] { return late.isNull(); }));
}

TEST(AudioSinkRetirement, SinksStillWaitingGoWithTheRetirement) {
    QPointer<QAudioSink> watched;
    QElapsedTimer took;
    {
        AudioSinkRetirement retirement(Grace);
        auto sink = makeSink();
        watched = sink.get();
        retirement.retire(std::move(sink));
        // Started last in the block, so it measures little more than the retirement's destructor.
        took.start();
    }
    EXPECT_TRUE(watched.isNull());
    // A short last wait for a drain answer, not the whole grace time.
    EXPECT_LT(took.elapsed(), Grace.count());
}

TEST(AudioSinkRetirement, TheSharedOneBelongsToTheApplication) {
    AudioSinkRetirement &shared = AudioSinkRetirement::shared();
    // With the application as parent, the shared object is destroyed along with it.
    EXPECT_EQ(shared.parent(), QCoreApplication::instance());
    EXPECT_EQ(&shared, &AudioSinkRetirement::shared());
    auto sink = makeSink();
    QPointer<QAudioSink> watched = sink.get();
    retireAudioSink(std::move(sink));
    EXPECT_TRUE(watched);
    EXPECT_EQ(shared.waiting(), 1u);
}

} // namespace
