// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-program measurements of the real tumblewick on a private Xvfb desktop, each beside the
// same measurement of a bare Qt translucent window (bare_window) made in the same run:
//   - start to the main agent painted: from starting the process until the screen (as the X
//     server holds it) shows the character drawn where it stands;
//   - peak resident memory after the start with both characters shown;
//   - CPU of both characters at rest over 10 s;
//   - Speak to the first sound on the sound server's null sink, when PulseAudio can run.
// The program starts as a returning user (no wizard, no greeting). `program_bench --start-only
// --runs N` measures only the first, N times each. `--chars A.acs B.acs` starts it with those two
// characters, `--large` with two large ones made for the run (LargeCharacter.h), and
// `--program PATH` measures another build of the program (an older one, for a comparison).
#include "bench/program/ProgramBenchSupport.h"
#include "bench/program/ScreenWatch.h"
#include "tests/e2e/AgentClient.h"
#include "tests/e2e/DesktopSession.h"
#include "tests/e2e/ProgramUnderTest.h"
#include "tests/e2e/ScreenProbe.h"
#include "tests/e2e/SoundRecorder.h"
#include "tests/e2e/Waiting.h"
#include "tests/e2e/XServer.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <vector>

using namespace tw::e2e;
using namespace tw::bench;

namespace {

// Starts measured of each (--runs N), and whether to stop after them (--start-only).
int Runs = 3;
bool StartOnly = false;
QString Program;
BenchCharacters Characters;
constexpr int SpeechRuns = 7;
constexpr int RestSeconds = 10;
// The main agent stands at the top left after a normal start.
const QRect StartArea(0, 0, 320, 320);
constexpr int PaintedPixels = 400;
const QString Service = QStringLiteral("org.farrowby.Tumblewick");

struct Series {
    std::vector<double> values;
    double median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    QString text(const char *unit) const {
        if (values.empty())
            return QStringLiteral("n/a");
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return QStringLiteral("%1 %2 (min %3, max %4, %5 runs)")
            .arg(v[v.size() / 2], 0, 'f', 1)
            .arg(QString::fromLatin1(unit))
            .arg(v.front(), 0, 'f', 1)
            .arg(v.back(), 0, 'f', 1)
            .arg(v.size());
    }
};

double msSince(qint64 startNs) {
    return static_cast<double>(monotonicNs() - startNs) / 1e6;
}

// Waits until area shows something drawn; milliseconds from startNs to the X server's report of
// the drawing, or nothing. The watch was made before the start, so no drawing is missed.
std::optional<double> timeToPaint(ScreenWatch &watch, qint64 startNs, const QRect &area,
                                  const std::function<bool()> &alive) {
    const std::optional<qint64> drawn = watch.waitForDrawn(area, PaintedPixels, alive, 60000);
    if (!drawn && !watch.error().isEmpty())
        std::fprintf(stderr, "the screen cannot be watched: %s\n", qPrintable(watch.error()));
    return drawn ? std::optional(static_cast<double>(*drawn - startNs) / 1e6) : std::nullopt;
}

void waitForBlank(const QRect &area) {
    waitUntil([&] { return ScreenProbe::drawnPixels(ScreenProbe::grab(area)) == 0; }, 10000);
}

// The threads whose reading grew the most between two readings, as "name 1.2 unit, ...", the
// growth per second times scale.
QString busiestThreads(const std::map<QString, double> &before,
                       const std::map<QString, double> &after, double wallSeconds,
                       double scale = 100, const char *unit = "%", int decimals = 2) {
    std::vector<std::pair<double, QString>> used;
    for (const auto &[name, value] : after) {
        const auto it = before.find(name);
        const double delta = value - (it == before.end() ? 0 : it->second);
        if (delta > 0)
            used.emplace_back(delta / wallSeconds * scale, name);
    }
    std::sort(used.begin(), used.end(), std::greater<>());
    QStringList out;
    for (std::size_t i = 0; i < used.size() && i < 3; ++i)
        out.append(QStringLiteral("%1 %2 %3")
                       .arg(used[i].second)
                       .arg(used[i].first, 0, 'f', decimals)
                       .arg(QLatin1String(unit)));
    return out.isEmpty() ? QStringLiteral("none") : out.join(QStringLiteral(", "));
}

// Waits until the character has just entered an early frame of an idle animation (one named
// Idle...), so a request finds it in the middle of one; false when that does not happen soon.
bool caughtIdling(AgentClient &agent, const QString &id) {
    QString lastAnimation;
    int lastFrame = -1;
    const qint64 until = monotonicNs() + 60'000'000'000LL;
    while (monotonicNs() < until) {
        const QVariantMap s = agent.state(id);
        const QString animation = s.value(QStringLiteral("animation")).toString();
        const int frame = s.value(QStringLiteral("frame")).toInt();
        const bool changed = animation != lastAnimation || frame != lastFrame;
        lastAnimation = animation;
        lastFrame = frame;
        if (changed && animation.startsWith(QStringLiteral("Idle"), Qt::CaseInsensitive) &&
            frame >= 1 && frame <= 3)
            return true;
        pause(15);
    }
    return false;
}

struct Resting {
    double cpu = 0;  // percent of a core
    QString busiest; // threads by CPU
    QString wakiest; // threads by wake-ups a second
};

// What the process used over the rest period.
Resting restingCpu(pid_t pid) {
    const std::map<QString, double> threads0 = threadCpuSeconds(pid);
    const std::map<QString, double> runs0 = threadRuns(pid);
    const qint64 start = monotonicNs();
    pause(RestSeconds * 1000);
    const double wall = static_cast<double>(monotonicNs() - start) / 1e9;
    const std::map<QString, double> threads1 = threadCpuSeconds(pid);
    const std::map<QString, double> runs1 = threadRuns(pid);
    return {cpuSecondsBetween(threads0, threads1) / wall * 100,
            busiestThreads(threads0, threads1, wall),
            busiestThreads(runs0, runs1, wall, 1, "/s", 1)};
}

// The heading and the start-time lines of the report.
void printStart(const char *heading, const Series &programPaint, const Series &barePaint,
                const Series &programService) {
    std::printf("%s, Xvfb %dx%d, median of %d runs\n", heading, XServer::ScreenSize.width(),
                XServer::ScreenSize.height(), Runs);
    std::printf("  start -> main agent painted   tumblewick      %s\n",
                qPrintable(programPaint.text("ms")));
    std::printf("                                bare Qt window  %s\n",
                qPrintable(barePaint.text("ms")));
    if (!programPaint.values.empty() && !barePaint.values.empty())
        std::printf("                                ratio           %.2f\n",
                    programPaint.median() / barePaint.median());
    std::printf("  start -> service on the bus   tumblewick      %s\n",
                qPrintable(programService.text("ms")));
}

std::unique_ptr<ChildProcess> startBareWindow(DesktopSession &session, const QRect &rect) {
    ChildProcess::Options options;
    options.program = QStringLiteral(TUMBLEWICK_BARE_WINDOW);
    options.arguments = {QString::number(rect.x()), QString::number(rect.y()),
                         QString::number(rect.width()), QString::number(rect.height())};
    options.environment = session.environment();
    options.outputFile = session.logDir() + QStringLiteral("/bare_window.log");
    return std::make_unique<ChildProcess>(std::move(options));
}

int run(const QString &display) {
    Series programPaint, programService, barePaint, speechToSound;
    QRect agentRect(0, 0, 128, 128);
    QString report;

    // The program and the bare window take turns, so a change in the machine's load between
    // runs falls on both alike.
    for (int i = 0; i < Runs; ++i) {
        {
            DesktopSession session(display, {.sound = false});
            returningUser(session, true, Characters);
            waitForBlank(StartArea);
            // The bus tells when the service appears; asking it on every look would hold up the
            // looks at the screen.
            std::optional<double> service;
            qint64 start = 0;
            QDBusServiceWatcher watcher(Service, session.bus(),
                                        QDBusServiceWatcher::WatchForRegistration);
            QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, [&] {
                if (!service)
                    service = msSince(start);
            });
            ScreenWatch watch;
            start = monotonicNs();
            ProgramUnderTest program(session, QStringLiteral("tumblewick"), {},
                                     Program.isEmpty() ? programPath() : Program);
            const std::optional<double> painted =
                timeToPaint(watch, start, StartArea, [&] { return program.running(); });
            if (!painted) {
                std::fprintf(stderr, "tumblewick never painted (%s):\n%s\n",
                             qPrintable(program.endDescription()), qPrintable(program.log()));
                return 1;
            }
            programPaint.values.push_back(*painted);
            program.waitForService();
            if (!service)
                service = msSince(start);
            programService.values.push_back(*service);
            AgentClient agent(session.bus(), Service);
            const QVariantMap s = agent.state(QStringLiteral("AgentA"));
            agentRect = QRect(s.value(QStringLiteral("left")).toInt(),
                              s.value(QStringLiteral("top")).toInt(),
                              s.value(QStringLiteral("width")).toInt(),
                              s.value(QStringLiteral("height")).toInt());
        }
        DesktopSession session(display, {.sound = false});
        waitForBlank(StartArea);
        ScreenWatch watch;
        const qint64 start = monotonicNs();
        auto bare = startBareWindow(session, agentRect);
        const std::optional<double> painted =
            timeToPaint(watch, start, StartArea, [&] { return bare->running(); });
        if (painted)
            barePaint.values.push_back(*painted);
    }

    if (StartOnly) {
        printStart("Tumblewick start", programPaint, barePaint, programService);
        return 0;
    }

    // Both characters shown with nothing to do and idle animations off: what the program
    // costs while it only waits.
    Resting still;
    {
        DesktopSession session(display, {});
        returningUser(session, false, Characters);
        waitForBlank(StartArea);
        ProgramUnderTest program(session, QStringLiteral("tumblewick"), {},
                                 Program.isEmpty() ? programPath() : Program);
        AgentClient agent(session.bus(), Service);
        startAndSettle(program, agent);
        still = restingCpu(program.pid());
    }

    // Memory, CPU while idling and speech on one more start, with sound when it can be had.
    DesktopSession session(display, {});
    returningUser(session, true, Characters);
    waitForBlank(StartArea);
    ProgramUnderTest program(session, QStringLiteral("tumblewick"), {},
                             Program.isEmpty() ? programPath() : Program);
    AgentClient agent(session.bus(), Service);
    startAndSettle(program, agent);
    const long peakKb = statusKb(program.pid(), "VmHWM");
    const long rssKb = statusKb(program.pid(), "VmRSS");

    // The bare window rests alongside, away from the characters.
    std::unique_ptr<ChildProcess> bare;
    {
        ScreenWatch watch;
        bare = startBareWindow(session, QRect(QPoint(900, 700), agentRect.size()));
        timeToPaint(watch, monotonicNs(), QRect(QPoint(900, 700), agentRect.size()),
                    [&] { return bare->running(); });
    }
    pause(1000);
    const long barePeakKb = statusKb(bare->pid(), "VmHWM");
    const qsizetype linesBefore = agent.transcript().size();
    const std::map<QString, double> bareCpu0 = threadCpuSeconds(bare->pid());
    const qint64 restStart = monotonicNs();
    const Resting idling = restingCpu(program.pid());
    const double restWall = static_cast<double>(monotonicNs() - restStart) / 1e9;
    const double bareCpu =
        cpuSecondsBetween(bareCpu0, threadCpuSeconds(bare->pid())) / restWall * 100;
    const qsizetype restLines = agent.transcript().size() - linesBefore;
    bare.reset();

    QString sound;
    if (!session.soundServer().isEmpty()) {
        SoundRecorder recorder(session);
        waitUntil(
            [&] {
                recorder.poll();
                return recorder.recordedBytes() > 0;
            },
            10000);
        // Speaks to a standing character (it has just spoken) and to one caught early in an
        // idle animation, which it must leave first, by turns.
        Series leavingIdle;
        for (int i = 0; i < 2 * SpeechRuns; ++i) {
            const bool fromIdle = i % 2 == 1;
            if (fromIdle && !caughtIdling(agent, QStringLiteral("AgentA")))
                continue;
            if (!fromIdle)
                pause(300);
            recorder.poll();
            recorder.reset();
            const qint64 start = monotonicNs();
            const qulonglong request = agent.speak(
                QStringLiteral("AgentA"), QStringLiteral("Measuring the speech, %1.").arg(i + 1));
            waitUntil(
                [&] {
                    recorder.poll(1);
                    return recorder.heard();
                },
                10000);
            if (recorder.heard())
                (fromIdle ? leavingIdle : speechToSound)
                    .values.push_back(static_cast<double>(*recorder.firstSoundNs() - start) / 1e6);
            waitUntil([&] { return agent.finishedStatus(request).has_value(); }, 30000);
        }
        sound = speechToSound.text("ms") + QStringLiteral(" standing; ") + leavingIdle.text("ms") +
                QStringLiteral(" leaving an idle animation (the recorder's own latency, up to "
                               "10 ms, included)");
    } else {
        sound = QStringLiteral("not measured: ") + session.soundUnavailableReason();
    }

    printStart("Tumblewick whole-program measurements", programPaint, barePaint, programService);
    std::printf("  peak RSS, both characters     tumblewick      %.1f MB (resident now %.1f MB)\n",
                peakKb / 1024.0, rssKb / 1024.0);
    std::printf("                                bare Qt window  %.1f MB\n", barePeakKb / 1024.0);
    std::printf("  CPU at rest over %d s          tumblewick      %.3f %% of a core "
                "(both characters shown, standing still)\n",
                RestSeconds, still.cpu);
    std::printf("                                busiest threads %s\n", qPrintable(still.busiest));
    std::printf("                                wake-ups        %s\n", qPrintable(still.wakiest));
    std::printf("  CPU while idling over %d s     tumblewick      %.3f %% of a core "
                "(both characters playing their idle animations)\n",
                RestSeconds, idling.cpu);
    std::printf("                                busiest threads %s\n", qPrintable(idling.busiest));
    std::printf("                                wake-ups        %s\n", qPrintable(idling.wakiest));
    std::printf("                                bare Qt window  %.3f %% of a core\n", bareCpu);
    std::printf("  Speak -> first audio          tumblewick      %s\n", qPrintable(sound));
    std::printf("  main agent %dx%d; transcript lines while idling: %lld\n", agentRect.width(),
                agentRect.height(), static_cast<long long>(restLines));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const QStringList rest = otherArguments(argc, argv);
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == u"--start-only")
            StartOnly = true;
        else if (rest[i] == u"--runs" && i + 1 < rest.size())
            Runs = std::max(1, rest[++i].toInt());
        else if (rest[i] == u"--program" && i + 1 < rest.size())
            Program = QFileInfo(rest[++i]).absoluteFilePath();
    }
    QTemporaryDir made;
    return tw::bench::runOnXServer(argc, argv, [&](const QString &display) {
        Characters = charactersFromArguments(argc, argv, made.path());
        return run(display);
    });
}
