// SPDX-License-Identifier: GPL-3.0-or-later
// The "Address Book" command over a large address book: how long building the helper agent's
// command list takes (one entry per contact, through the real character service), and how
// long the program stops answering meanwhile and afterwards, while the service catches up
// (its events, the voice grammar for the recognizer). Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise; the speech module is the build's own.
#include "host/agent/engine/EngineCommands.h"
#include "host/agent/speech/VoiceCommandGrammar.h"
#include "host/agent/view/AgentService.h"
#include "host/records/SqliteRecordStore.h"
#include "host/records/TableFileWriter.h"
#include "src/platform/App.h"
#include "src/platform/DataTables.h"
#include "src/startup/SetUpAgentBCmds.h"
#include "src/state/SharedState.h"
#include "src/state/SystemContext.h"
#include "tests/support/NoWindows.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/view/TinyCharacter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <optional>

namespace tw {
namespace {

QApplication &application() {
    static int argc = 1;
    static char name[] = "startup_bench";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QTemporaryDir registry; // the service's options stay here
    qputenv("TUMBLEWICK_REGISTRY_DIR", registry.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("TUMBLEWICK_SPEECH_MODULE"))
        qputenv("TUMBLEWICK_SPEECH_MODULE", TUMBLEWICK_SPEECH_MODULE_PATH);
    // Never destroyed: at exit it would go after the platform objects it depends on.
    static QApplication *const app = new QApplication(argc, argv);
    return *app;
}

// The main thread's own CPU time: unlike the wall clock it does not count the time other
// processes on a busy machine (or the service's worker threads) take from it.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Stall {
    double wallMs = 0; // the longest time the loop did not come round to a 1 ms timer
    double cpuMs = 0;  // the most CPU time the main thread spent between two rounds
};

// Runs the event loop for ms milliseconds, watching how long a click or a repaint would have
// waited.
Stall longestStall(int ms) {
    QElapsedTimer clock;
    clock.start();
    double lastWall = 0;
    double lastCpu = threadCpuMs();
    Stall longest;
    const auto round = [&] {
        const double wall = double(clock.nsecsElapsed()) / 1e6;
        const double cpu = threadCpuMs();
        longest.wallMs = std::max(longest.wallMs, wall - lastWall);
        longest.cpuMs = std::max(longest.cpuMs, cpu - lastCpu);
        lastWall = wall;
        lastCpu = cpu;
    };
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, round);
    tick.start(1);
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    round();
    return longest;
}

// A program folder whose address book has rows contacts, both characters loaded and shown on
// the real character service.
class World {
public:
    explicit World(int rows) {
        App::setPath(m_folder.path());
        setRecordStore(&m_records);

        QList<TableRow> contacts;
        for (int i = 0; i < rows; ++i) {
            const QString n = QString::number(i);
            contacts.append({"First" + n, "Last" + n, n + " High Street", "Town", "ST", "12345",
                             "555-" + n, "person" + n + "@example.org"});
        }
        const QString path = m_folder.filePath(DataTables::ContactsFile);
        writeTableFile(path, DataTables::ContactsTable,
                       DataTables::fieldNames(DataTables::ContactsFields), contacts);
        m_state.contactsCursor().setDatabaseName(path);
        m_state.contactsCursor().refresh();

        const QString character = test::writeTinyCharacter(m_folder.path());
        m_agent.load(QStringLiteral("AgentA"), character);
        m_agent.load(QStringLiteral("AgentB"), character);
        m_agent.item(QStringLiteral("AgentA")).show();
        // Settled: the speech module is loaded and listening for a grammar.
        longestStall(2000);
    }
    ~World() {
        setRecordStore(nullptr);
        App::setPath(QString());
    }

    SystemContext &context() { return m_context; }
    AgentService &agent() { return m_agent; }

private:
    QApplication &m_application = application(); // before the service, which needs it
    QTemporaryDir m_folder;
    SqliteRecordStore m_records;
    AgentService m_agent;
    ScriptedDesktop m_desktop;
    SharedState m_state{m_desktop};
    NoWindows m_windows;
    SystemContext m_context{m_agent, m_desktop, m_state, m_windows};
};

// The command list built, then the service given time to catch up; the helper hidden again
// (which empties its list) between rounds.
void BM_BuildHelperCommands(benchmark::State &state) {
    const int rows = static_cast<int>(state.range(0));
    World world(rows);
    const CharacterRef helper = world.agent().item(QStringLiteral("AgentB"));
    Stall stall;
    double buildCpuMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuMs();
        BuildHelperCommands(world.context());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        buildCpuMs = std::max(buildCpuMs, threadCpuMs() - cpu);
        // Afterwards: the service's events and the voice grammar for the recognizer.
        const Stall after = longestStall(1500);
        stall.wallMs = std::max(stall.wallMs, after.wallMs);
        stall.cpuMs = std::max(stall.cpuMs, after.cpuMs);
        if (helper.commands().count() != rows + 2)
            state.SkipWithError("the command list is not complete");
        state.PauseTiming();
        helper.commands().removeAll();
        helper.hide();
        longestStall(500);
        state.ResumeTiming();
    }
    state.counters["build cpu ms"] = buildCpuMs;
    state.counters["stall after ms"] = stall.wallMs;
    state.counters["stall after cpu ms"] = stall.cpuMs;
}
BENCHMARK(BM_BuildHelperCommands)
    ->Arg(1'000)
    ->Arg(10'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The program ending soon after the build, while the speech module may still be loading the
// new grammar into the recognizer: how long the service takes to go.
void BM_EndSoonAfterTheBuild(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<World> world(std::in_place, static_cast<int>(state.range(0)));
        BuildHelperCommands(world->context());
        longestStall(200); // the grammar goes to the recognizer after 50 ms
        state.ResumeTiming();
        world.reset();
    }
}
BENCHMARK(BM_EndSoonAfterTheBuild)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The two parts of the work on their own, without the service around them: the command list
// taking 10,000 entries, and the recognizer's grammar made from it (which the voice commands do
// once the list has stopped changing).
void BM_CommandListOf10000(benchmark::State &state) {
    for (auto _ : state) {
        EngineCommands commands;
        for (int i = 0; i < 10'000; ++i) {
            const std::string n = std::to_string(i);
            commands.add("First" + n + " Last" + n, "First" + n + " Last" + n,
                         "(First" + n + "[Last" + n + "])", true, true);
        }
        benchmark::DoNotOptimize(commands.count());
    }
}
BENCHMARK(BM_CommandListOf10000)->Unit(benchmark::kMillisecond);

void BM_VoiceGrammarOf10000(benchmark::State &state) {
    EngineCommands commands;
    for (int i = 0; i < 10'000; ++i) {
        const std::string n = std::to_string(i);
        commands.add("First" + n + " Last" + n, "First" + n + " Last" + n,
                     "(First" + n + "[Last" + n + "])", true, true);
    }
    for (auto _ : state) {
        VoiceCommandGrammar grammar;
        for (const EngineCommands::Entry &entry : commands.entries())
            grammar.addCommand("AgentB", entry.name, entry.grammar);
        benchmark::DoNotOptimize(grammar.words().size());
    }
}
BENCHMARK(BM_VoiceGrammarOf10000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tw
