// SPDX-License-Identifier: GPL-3.0-or-later
// The data windows over 10,000 contacts and 10,000 applications: opening each window with its
// list filled, the main agent's command menu rebuilt on the real character service as after an
// application is stored, and the voice grammar built and handed to the recognizer for that
// many entries. Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "host/agent/speech/SpeechRecognizer.h"
#include "host/agent/view/AgentService.h"
#include "host/records/SqliteRecordStore.h"
#include "host/records/TableFileWriter.h"
#include "src/platform/App.h"
#include "src/platform/DataTables.h"
#include "src/startup/OtherImportaintStuff.h"
#include "src/state/SharedState.h"
#include "src/windows/frmApps.h"
#include "src/windows/frmContacts.h"
#include "tests/support/NoWindows.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/view/TinyCharacter.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace tw {
namespace {

constexpr int Rows = 10000;

QApplication &application() {
    static int argc = 1;
    static char name[] = "windows_bench";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// Two words from short lists, so that every application has a name and a voice command of
// dictionary words of its own.
QString wordPair(int i) {
    static const QStringList first{
        "red",    "green", "blue",  "black", "white", "brown",  "pink",  "gold",  "silver", "grey",
        "orange", "north", "south", "east",  "west",  "big",    "small", "quick", "slow",   "happy",
        "sunny",  "windy", "cold",  "warm",  "dark",  "light",  "young", "old",   "soft",   "loud",
        "early",  "late",  "first", "last",  "upper", "lower",  "inner", "outer", "left",   "right",
        "new",    "fresh", "sweet", "sour",  "sharp", "round",  "flat",  "tall",  "short",  "wild",
        "calm",   "brave", "proud", "kind",  "wise",  "bold",   "clean", "clear", "deep",   "dry",
        "fast",   "fine",  "free",  "full",  "good",  "great",  "hard",  "high",  "hot",    "long",
        "low",    "main",  "near",  "nice",  "open",  "plain",  "poor",  "quiet", "rich",   "safe",
        "simple", "solid", "spare", "steep", "still", "strong", "thick", "thin",  "tight",  "true",
        "vast",   "weak",  "wet",   "whole", "wide",  "blind",  "busy",  "cheap", "crisp",  "fair"};
    static const QStringList second{
        "apple",  "river",  "stone",  "cloud",   "horse",  "table",  "chair",  "garden", "window",
        "bridge", "candle", "forest", "island",  "letter", "market", "needle", "orange", "pencil",
        "rabbit", "silver", "tiger",  "violin",  "wagon",  "yellow", "anchor", "basket", "button",
        "castle", "dragon", "engine", "feather", "guitar", "hammer", "jacket", "kettle", "ladder",
        "mirror", "nickel", "pepper", "pillow",  "rocket", "saddle", "tunnel", "valley", "wallet",
        "barrel", "bottle", "bucket", "carpet",  "cookie", "copper", "cotton", "desert", "dinner",
        "doctor", "farmer", "finger", "flower",  "folder", "garage", "hunter", "jungle", "lemon",
        "magnet", "meadow", "monkey", "museum",  "napkin", "office", "orchid", "oyster", "parrot",
        "planet", "pocket", "potato", "puzzle",  "ribbon", "salmon", "school", "shadow", "singer",
        "spider", "spring", "summer", "sunset",  "temple", "ticket", "toilet", "turkey", "velvet",
        "winter", "wizard", "wonder", "zipper",  "coffee", "cheese", "church", "circle", "cattle",
        "camera"};
    return first.at(i % first.size()) + u' ' + second.at((i / first.size()) % second.size());
}

QStringList names(std::span<const QLatin1StringView> fields) {
    QStringList list;
    for (const QLatin1StringView field : fields)
        list << field;
    return list;
}

// A program folder with 10,000 rows in each table bound to the shared cursors, and both
// characters loaded into the real character service.
class World {
public:
    World() {
        App::setPath(m_folder.path());
        setRecordStore(&m_records);
        QList<TableRow> applications;
        QList<TableRow> contacts;
        for (int i = 0; i < Rows; ++i) {
            const QString n = QString::number(i);
            const QString name = wordPair(i);
            applications.append({name, "/usr/bin/program-" + n, '(' + name + ')'});
            contacts.append({"First" + n, "Last" + n, n + " High Street", "Town", "ST", "12345",
                             "555-" + n, "person" + n + "@example.org"});
        }
        bind(m_state.applicationsCursor(), DataTables::ApplicationsFile,
             DataTables::ApplicationsTable, DataTables::ApplicationsFields, applications);
        bind(m_state.contactsCursor(), DataTables::ContactsFile, DataTables::ContactsTable,
             DataTables::ContactsFields, contacts);
        const QString character = test::writeTinyCharacter(m_folder.path(), "Bench.acs", {});
        m_agent.load("AgentA", character);
        m_agent.load("AgentB", character);
    }
    ~World() {
        setRecordStore(nullptr);
        App::setPath(QString());
    }

    SystemContext &context() { return m_context; }

private:
    void bind(BoundCursor &cursor, QLatin1StringView file, QLatin1StringView table,
              std::span<const QLatin1StringView> fields, const QList<TableRow> &rows) {
        const QString path = m_folder.filePath(file);
        writeTableFile(path, table, names(fields), rows);
        cursor.setDatabaseName(path);
        cursor.refresh();
    }

    // The application and the registry folder come before the character service is made.
    QApplication &m_application = application();
    QTemporaryDir m_folder;
    bool m_registry = qputenv("TUMBLEWICK_REGISTRY_DIR", m_folder.path().toUtf8());
    SqliteRecordStore m_records;
    ScriptedDesktop m_desktop;
    SharedState m_state{m_desktop};
    NoWindows m_windows;
    AgentService m_agent;
    SystemContext m_context{m_agent, m_desktop, m_state, m_windows};
};

World &world() {
    static World w;
    return w;
}

// The window exists (hidden); each opening fills its list afresh from the 10,000 rows.
template <typename Window> void openWindow(benchmark::State &state) {
    Window window(world().context());
    for (auto _ : state) {
        window.hide();
        window.open();
    }
    state.counters["rows"] = Rows;
}

void BM_OpenContactsWindow(benchmark::State &state) {
    openWindow<frmContacts>(state);
}
BENCHMARK(BM_OpenContactsWindow)->Unit(benchmark::kMillisecond);

void BM_OpenApplicationsWindow(benchmark::State &state) {
    openWindow<frmApps>(state);
}
BENCHMARK(BM_OpenApplicationsWindow)->Unit(benchmark::kMillisecond);

// What the applications window does after a stored change: empty the main agent's command list
// and build it again, 25 fixed entries, 10,000 application entries and the last two.
void BM_MenuRebuild(benchmark::State &state) {
    SystemContext &context = world().context();
    for (auto _ : state) {
        context.agent.item("AgentA").commands().removeAll();
        BuildMainCommands(context);
    }
    state.counters["entries"] = double(context.agent.item("AgentA").commands().count());
}
BENCHMARK(BM_MenuRebuild)->Unit(benchmark::kMillisecond);

// The voice grammar of 10,000 application commands, rebuilt as the service rebuilds it after the
// menu changed: the entries' grammars (parsed when they were added) gathered into one grammar and
// handed to the recognizer, whose dictionary gets every word.
void BM_VoiceGrammarRebuild(benchmark::State &state) {
    SpeechRecognizer recognizer;
    if (!recognizer.isReady()) {
        state.SkipWithError(recognizer.error().c_str());
        return;
    }
    std::vector<std::pair<std::string, VoiceGrammar>> commands;
    for (int i = 0; i < Rows; ++i) {
        const std::string name = wordPair(i).toStdString();
        commands.emplace_back(name, VoiceGrammar::parse('(' + name + ')'));
    }
    for (auto _ : state) {
        VoiceCommandGrammar grammar;
        for (const auto &[name, voice] : commands)
            grammar.addCommand("AgentA", name, voice);
        grammar.addCharacterName("AgentA", "Bench");
        benchmark::DoNotOptimize(recognizer.setGrammar(grammar));
    }
    state.counters["commands"] = Rows;
}
BENCHMARK(BM_VoiceGrammarRebuild)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tw
