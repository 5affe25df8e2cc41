// SPDX-License-Identifier: GPL-3.0-or-later
// The character service on Qt: how long from creating the service to the first paint of a
// shown character, what two resting characters cost in CPU time, and what composing one frame
// costs when it is not yet cached. Runs on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise (for example xcb under Xvfb).
#include "host/agent/view/AgentService.h"
#include "host/agent/view/AgentView.h"
#include "host/agent/view/CharacterWindow.h"
#include "host/agent/view/FrameCache.h"
#include "tests/view/TinyCharacter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

using namespace tw;

namespace {

QApplication &application() {
    static int argc = 1;
    static char name[] = "view_bench";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// A 128 x 128 character, the usual frame size, written once.
const QString &characterPath() {
    static QTemporaryDir dir;
    static const QString path =
        test::writeTinyCharacter(dir.path(), QStringLiteral("Bench.acs"), {128, 128, true, true});
    qputenv("TUMBLEWICK_REGISTRY_DIR", dir.path().toUtf8()); // the service's options stay here
    return path;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Service made (espeak-ng and the audio output included), character loaded and shown, first
// frame painted.
void BM_StartToFirstPaint(benchmark::State &state) {
    application();
    const QString path = characterPath();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        AgentService service;
        service.load(QStringLiteral("AgentA"), path);
        service.item(QStringLiteral("AgentA")).show();
        const bool painted = QTest::qWaitFor(
            [&] {
                const CharacterWindow *w = service.view().characterWindow("AgentA");
                return w && w->paints() > 0 && !w->shownImage().isNull();
            },
            10000);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!painted)
            state.SkipWithError("the character was never painted");
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Two shown characters left alone for a few seconds (idling as usual); CPU time of the whole
// process as a share of one core.
void BM_TwoRestingCharacters(benchmark::State &state) {
    application();
    const QString path = characterPath();
    AgentService service;
    service.load(QStringLiteral("AgentA"), path);
    service.load(QStringLiteral("AgentB"), path);
    service.item(QStringLiteral("AgentA")).show();
    service.item(QStringLiteral("AgentB")).moveTo(300, 0);
    service.item(QStringLiteral("AgentB")).show();
    QTest::qWait(1000); // shown, and the first frames composited
    const int seconds = int(state.range(0));
    double cpu = 0;
    int paints = 0;
    for (auto _ : state) {
        const int paintsBefore = service.view().characterWindow("AgentA")->paints() +
                                 service.view().characterWindow("AgentB")->paints();
        const double before = cpuSeconds();
        // A plain event loop: QTest::qWait would wake every few milliseconds itself.
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        cpu = cpuSeconds() - before;
        paints = service.view().characterWindow("AgentA")->paints() +
                 service.view().characterWindow("AgentB")->paints() - paintsBefore;
        state.SetIterationTime(seconds);
    }
    state.counters["cpu_percent"] = 100.0 * cpu / seconds;
    state.counters["paints"] = paints;
}
BENCHMARK(BM_TwoRestingCharacters)
    ->Arg(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One frame composed by the reader, scaled to the window and its input region taken: what a
// frame costs the first time it is shown (later showings come from the cache).
void BM_ComposeFrame(benchmark::State &state) {
    application();
    const std::shared_ptr<const AcsFile> file = AcsFile::open(characterPath().toStdString());
    const int size = int(state.range(0));
    std::int64_t frames = 0;
    for (auto _ : state) {
        FrameCache cache(file);
        cache.setTarget(QSize(size, size), 1.0);
        benchmark::DoNotOptimize(cache.frame(2, 0, 3).image.constBits());
        ++frames;
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_ComposeFrame)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);

} // namespace
