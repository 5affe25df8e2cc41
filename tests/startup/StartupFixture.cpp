// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/startup/StartupFixture.h"

#include "src/platform/App.h"
#include "src/platform/DataTables.h"
#include "src/platform/Registry.h"
#include "src/startup/OtherImportaintStuff.h"

#include <QFile>

namespace tw::test {

// Installs the in-memory registry and record store for the whole process, points the program at a
// temporary folder, and fills the tables a start reads: no applications, no contacts and 36 tips.
// The folder must be set before the tables, because their file names are built with App::filePath.
// The other methods arrange stored characters, settings and rows, and loadBothCharacters goes on
// to a state with both agents loaded and the menu built.
StartupFixture::StartupFixture() {
    setRegistryApi(&registry);
    setRecordStore(&records);
    App::setPath(folder.path());
    setApplications({});
    setContacts({});
    setTips(36);
}

// This body runs before the members are destroyed, so the installed pointers are withdrawn while
// the objects behind them still exist.
StartupFixture::~StartupFixture() {
    App::setPath(QString());
    setRecordStore(nullptr);
    setRegistryApi(nullptr);
}

QString StartupFixture::addCharacter(const QString &fileName, FakeCharacterFile file) {
    const QString path = App::filePath(fileName);
    QFile disk(path);
    EXPECT_TRUE(disk.open(QIODevice::WriteOnly)) << path;
    // The start-up run reports a character path that is missing on disk, so the file has to exist
    // there as well as be known to the fake agent.
    disk.write("ACS");
    agent.addCharacterFile(path, std::move(file));
    return path;
}

void StartupFixture::storeTwoCharacters() {
    wickPath = addCharacter("Wick.acs", {"Wick", "a candle", StandardAnimations, 100, 120});
    tumblePath = addCharacter("Tumble.acs", {"Tumble", "a tumbleweed", StandardAnimations, 90, 80});
    setSetting(Setting::Pth1Agent, wickPath);
    setSetting(Setting::Pth2Agent, tumblePath);
}

void StartupFixture::loadBothCharacters() {
    if (wickPath.isEmpty())
        storeTwoCharacters();
    // The menu has an entry for an application row, so the cursors are bound before it is built.
    bindCursors();
    agent.load("AgentA", wickPath);
    agent.load("AgentB", tumblePath);
    BuildMainCommands(context);
    // Lines from the loading are dropped, so a test sees only what it causes itself.
    transcript.clear();
}

void StartupFixture::setSetting(std::string_view name, const QString &text) {
    writeSetting(name, text);
}

std::optional<QString> StartupFixture::setting(std::string_view name) const {
    return readSetting(name);
}

void StartupFixture::setApplications(const QList<QStringList> &rows) {
    records.setTable(App::filePath(DataTables::ApplicationsFile), DataTables::ApplicationsTable,
                     {{DataTables::ApplicationName, DataTables::Path, DataTables::Voice}, rows});
}

void StartupFixture::setContacts(const QList<QStringList> &rows) {
    QStringList fields;
    for (const auto field : DataTables::ContactsFields)
        fields << field;
    records.setTable(App::filePath(DataTables::ContactsFile), DataTables::ContactsTable,
                     {fields, rows});
}

void StartupFixture::setTips(int rows) {
    FakeTable tips{{DataTables::Tip}, {}};
    for (int i = 1; i <= rows; ++i)
        tips.rows.append({QStringLiteral("Tip %1").arg(i)});
    records.setTable(App::filePath(DataTables::TipsFile), DataTables::TipsTable, tips);
}

void StartupFixture::bindCursors() {
    state.contactsCursor().setDatabaseName(App::filePath(DataTables::ContactsFile));
    state.contactsCursor().refresh();
    state.applicationsCursor().setDatabaseName(App::filePath(DataTables::ApplicationsFile));
    state.applicationsCursor().refresh();
}

QList<CommandEntry> StartupFixture::entries(const QString &characterId) const {
    // An identifier that is not loaded gives an empty list, the same as a character without
    // commands.
    FakeCharacter *character = agent.character(characterId);
    return character ? character->commands().entries() : QList<CommandEntry>();
}

} // namespace tw::test
