// SPDX-License-Identifier: GPL-3.0-or-later
// How long a command takes when its name walks 10,000 application entries and 10,000 contacts,
// and how long the note search takes in a 1 MB note file.
#include "host/records/SqliteRecordStore.h"
#include "host/records/TableFileWriter.h"
#include "src/commands/CommandDispatcher.h"
#include "src/commands/NoteReader.h"
#include "src/platform/App.h"
#include "src/platform/DataTables.h"
#include "src/state/SharedState.h"
#include "tests/support/FakeAgentControl.h"
#include "tests/support/NoWindows.h"
#include "tests/support/ScriptedDesktop.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace tw {
namespace {

// A program folder with large tables, both characters loaded, and a dispatcher.
class World {
public:
    // Sets the program folder and the record store, both process-wide, before bind creates the
    // tables and refreshes the cursors. With rows at 0 both tables are still written, only empty,
    // which is what the note search uses.
    explicit World(int rows) {
        App::setPath(m_folder.path());
        setRecordStore(&m_records);

        QList<TableRow> applications;
        QList<TableRow> contacts;
        for (int i = 0; i < rows; ++i) {
            const QString n = QString::number(i);
            // The values stand in the order of the field names passed to bind. Row 7 becomes
            // "Program 7", "/usr/bin/program-7" and "(Program 7)".
            applications.append({"Program " + n, "/usr/bin/program-" + n, "(Program " + n + ")"});
            contacts.append({"First" + n, "Last" + n, n + " High Street", "Town", "ST", "12345",
                             "555-" + n, "person" + n + "@example.org"});
        }
        bind(m_state.applicationsCursor(), DataTables::ApplicationsFile,
             DataTables::ApplicationsTable, DataTables::ApplicationsFields, applications);
        bind(m_state.contactsCursor(), DataTables::ContactsFile, DataTables::ContactsTable,
             DataTables::ContactsFields, contacts);

        const QStringList animations{"Read", "ReadContinued", "ReadReturn", "GlanceLeft",
                                     "GlanceRight"};
        // Both character files are registered with the fake before load asks for them by name.
        m_agent.addCharacterFile("main.acs", {"Wick", "", animations});
        m_agent.addCharacterFile("helper.acs", {"Tumble", "", animations});
        m_agent.load("AgentA", "main.acs");
        m_agent.load("AgentB", "helper.acs");
    }
    // The destructor body runs before the members are destroyed, so the global pointer is cleared
    // while m_records still exists and never points to a dead store.
    ~World() {
        setRecordStore(nullptr);
        App::setPath(QString());
    }

    QString filePath(const QString &name) const { return m_folder.filePath(name); }
    CommandDispatcher &dispatcher() { return m_dispatcher; }
    FakeAgentControl &agent() { return m_agent; }
    Transcript &transcript() { return m_agent.transcript(); }

private:
    // The table file has to be on disk before the cursor is pointed at it and refreshed, so the
    // order of these steps matters.
    void bind(BoundCursor &cursor, QLatin1StringView file, QLatin1StringView table,
              std::span<const QLatin1StringView> fields, const QList<TableRow> &rows) {
        const QString path = m_folder.filePath(file);
        writeTableFile(path, table, DataTables::fieldNames(fields), rows);
        cursor.setDatabaseName(path);
        cursor.refresh();
    }

    // Members are built from top to bottom and destroyed in reverse. The context refers to the
    // agent, desktop, state and windows, and the dispatcher to the context, so each must come
    // after what it uses. The folder comes first, so it is removed last, after the objects that
    // work with files in it.
    QTemporaryDir m_folder;
    SqliteRecordStore m_records;
    FakeAgentControl m_agent;
    ScriptedDesktop m_desktop;
    SharedState m_state{m_desktop};
    NoWindows m_windows;
    SystemContext m_context{m_agent, m_desktop, m_state, m_windows};
    CommandDispatcher m_dispatcher{m_context};
};

constexpr int Rows = 10'000;

// No table row, no application, no contact: both tables are walked to their end.
void BM_DispatchNameFoundNowhere(benchmark::State &state) {
    // Built before the loop, so writing and opening 20,000 rows is not timed.
    World world(Rows);
    for (auto _ : state)
        world.dispatcher().DispatchCommand(QStringLiteral("Nobody at all"));
    // A fixed figure for the reader, 2 * 10,000 = 20,000 rows per dispatch; nothing counts the
    // rows as they are walked.
    state.counters["rows walked"] = 2 * Rows;
}
BENCHMARK(BM_DispatchNameFoundNowhere)->Unit(benchmark::kMillisecond);

// Both tables walked, the last contact read out.
void BM_DispatchLastContact(benchmark::State &state) {
    World world(Rows);
    // Contacts are numbered from 0, so the last one is "First9999 Last9999".
    const QString name = QStringLiteral("First%1 Last%1").arg(Rows - 1);
    for (auto _ : state) {
        world.dispatcher().DispatchCommand(name);
        // Emptied after each dispatch, since the transcript would otherwise grow with the number
        // of iterations. The clearing is inside the timed loop.
        world.transcript().clear();
    }
}
BENCHMARK(BM_DispatchLastContact)->Unit(benchmark::kMillisecond);

// A 1 MB note file whose wanted note is its last: every line is tried as a title first.
void BM_NoteSearchOneMegabyte(benchmark::State &state) {
    World world(0);
    QByteArray notes;
    int count = 0;
    // Stops at the first note that reaches 1 MiB, so the filler overshoots by less than one note.
    // The wanted note is then added behind it.
    while (notes.size() < 1024 * 1024) {
        // A note is a title line, a text line and a line holding the single byte B6, each ended by
        // CR LF. The raw byte is why this is a QByteArray and not a QString.
        notes += "Note number " + QByteArray::number(count++) +
                 "\r\nA line of the note, long enough to be a real sentence.\r\n\xB6\r\n";
    }
    notes += "The wanted note\r\nFound it.\r\n\xB6\r\n";
    QFile file(world.filePath(NoteFileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(notes) != notes.size()) {
        state.SkipWithError("cannot write the note file");
        return;
    }
    // QFile buffers its writes; closing puts the whole text on disk before the search opens the
    // file.
    file.close();

    const CharacterRef main = world.agent().item(QStringLiteral("AgentA"));
    const CharacterRef helper = world.agent().item(QStringLiteral("AgentB"));
    NoteFile noteFile;
    for (auto _ : state) {
        const bool read =
            ReadOutNote(noteFile, QStringLiteral("NOTEthe wanted note"), main, helper, nullptr);
        benchmark::DoNotOptimize(read);
        world.transcript().clear();
    }
    // Counts the whole file for each search, so the reported rate is bytes of notes searched per
    // second.
    state.SetBytesProcessed(state.iterations() * notes.size());
}
BENCHMARK(BM_NoteSearchOneMegabyte)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tw
