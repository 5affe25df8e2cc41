// SPDX-License-Identifier: GPL-3.0-or-later
// The "Address Book" command over a large address book: how long building the helper agent's
// command list takes (one entry per contact, through the real character service), and how
// long the program stops answering meanwhile and afterwards, while the service catches up
// (its events, the voice grammar for the recognizer). Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise; the speech module is the build's own.
#include "host/agent/view/AgentService.h"
#include "host/records/SqliteRecordStore.h"
#include "host/records/TableFileWriter.h"
#include "src/platform/App.h"
#include "src/platform/DataTables.h"
#include "src/startup/SetUpAgentBCmds.h"
#include "src/state/SharedState.h"
#include "src/state/SystemContext.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/view/TinyCharacter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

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
    static QApplication app(argc, argv);
    return app;
}

class NoWindows : public WindowOpener {
public:
    void showOptions() override {}
    void showApplications() override {}
    void showContacts() override {}
    void showAnimate() override {}
    void showAbout() override {}
};

// Runs the event loop for ms milliseconds; gives the longest time the loop did not come round
// to a 1 ms timer, which is how long a click or a repaint would have waited.
qint64 longestStall(int ms) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(1);
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return std::max(longest, clock.elapsed() - last);
}

// A program folder whose address book has rows contacts, both characters loaded and shown on
// the real character service.
class World {
public:
    explicit World(int rows) {
        App::setPath(m_folder.path());
        setRecordStore(&m_records);

        QStringList fields;
        for (const QLatin1StringView field : DataTables::ContactsFields)
            fields << field;
        QList<TableRow> contacts;
        for (int i = 0; i < rows; ++i) {
            const QString n = QString::number(i);
            contacts.append({"First" + n, "Last" + n, n + " High Street", "Town", "ST", "12345",
                             "555-" + n, "person" + n + "@example.org"});
        }
        const QString path = m_folder.filePath(DataTables::ContactsFile);
        writeTableFile(path, DataTables::ContactsTable, fields, contacts);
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
    qint64 stall = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        BuildHelperCommands(world.context());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        stall = std::max(stall, longestStall(1500));
        if (helper.commands().count() != rows + 2)
            state.SkipWithError("the command list is not complete");
        state.PauseTiming();
        helper.commands().removeAll();
        helper.hide();
        longestStall(500);
        state.ResumeTiming();
    }
    state.counters["longest stall ms"] = double(stall);
}
BENCHMARK(BM_BuildHelperCommands)
    ->Arg(1'000)
    ->Arg(10'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
} // namespace tw
