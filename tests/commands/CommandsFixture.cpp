// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/commands/CommandsFixture.h"

#include "host/records/TableFileWriter.h"
#include "src/commands/NoteReader.h"
#include "src/platform/App.h"
#include "src/platform/DataTables.h"
#include "src/platform/RecordStore.h"

#include <QFile>

namespace tw::test {

namespace {

void writeTable(BoundCursor &cursor, const QString &path, QLatin1StringView table,
                std::span<const QLatin1StringView> fields, QList<QStringList> rows) {
    for (QStringList &row : rows)
        while (row.size() < static_cast<qsizetype>(fields.size()))
            row << QString();
    writeTableFile(path, table, DataTables::fieldNames(fields), rows);
    cursor.setDatabaseName(path);
    cursor.refresh();
}

} // namespace

const QStringList CommandAnimations{
    "RestPose",    "Restpose",      "Explain",      "ExplainReturn", "Think",       "Confused",
    "Read",        "ReadContinued", "ReadReturn",   "Write",         "WriteReturn", "GlanceLeft",
    "GlanceRight", "Pleased",       "GetAttention", "Suggest",       "Alert",       "DoMagic1",
    "DoMagic2",    "Announce",      "Sad"};

CommandsFixture::CommandsFixture() {
    EXPECT_TRUE(folder.isValid());
    App::setPath(folder.path());
    setRecordStore(&records);
    setApplications({});
    setContacts({});

    agent.addCharacterFile(
        QStringLiteral("wick.acs"),
        {QStringLiteral("Wick"), QStringLiteral("A candle that talks."), CommandAnimations});
    agent.addCharacterFile(
        QStringLiteral("tumble.acs"),
        {QStringLiteral("Tumble"), QStringLiteral("A tumbleweed."), CommandAnimations});
    agent.load(QStringLiteral("AgentA"), QStringLiteral("wick.acs"));
    agent.load(QStringLiteral("AgentB"), QStringLiteral("tumble.acs"));
    mainAgent().show();
    transcript.clear();
}

CommandsFixture::~CommandsFixture() {
    setRecordStore(nullptr);
    App::setPath(QString());
}

void CommandsFixture::setApplications(const QList<QStringList> &rows) {
    writeTable(state.applicationsCursor(), folder.filePath(DataTables::ApplicationsFile),
               DataTables::ApplicationsTable, DataTables::ApplicationsFields, rows);
}

void CommandsFixture::setContacts(const QList<QStringList> &rows) {
    writeTable(state.contactsCursor(), folder.filePath(DataTables::ContactsFile),
               DataTables::ContactsTable, DataTables::ContactsFields, rows);
}

void CommandsFixture::writeNotes(const QByteArray &bytes) {
    QFile file(folder.filePath(NoteFileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList CommandsFixture::dispatch(const QString &name) {
    transcript.clear();
    dispatcher.DispatchCommand(name);
    return transcript.take();
}

} // namespace tw::test
