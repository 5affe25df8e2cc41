// SPDX-License-Identifier: GPL-3.0-or-later
// Files the store cannot use, misspelt names, and the direct open of the tips table.
#include "RecordsTestSupport.h"

#include "host/records/TableFile.h"

#include <QFile>
#include <QObject>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tw {
namespace {

using test::contact;
using test::failureOf;
using test::fieldsOf;
using test::openContacts;
using test::writeContacts;

void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The first bytes of an Access database: a page header, then the engine's name.
QByteArray accessHeader(const char *engine) {
    QByteArray bytes("\x00\x01\x00\x00", 4);
    bytes.append(engine);
    bytes.append('\0');
    bytes.append(QByteArray(2048, '\x11'));
    return bytes;
}

TEST(RecordFailure, filesTheStoreCannotUseAreNamedWithTheReason) {
    QTemporaryDir dir;
    writeBytes(dir.filePath("jet.mdb"), accessHeader("Standard Jet DB"));
    writeBytes(dir.filePath("ace.mdb"), accessHeader("Standard ACE DB"));
    writeBytes(dir.filePath("empty.mdb"), {});
    writeBytes(dir.filePath("text.mdb"), "First Name\tLast Name\nAnn\tLee\n");
    QDir(dir.path()).mkdir("folder.mdb");
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.mdb")).constData(), 0600), 0);
    writeTableFile(dir.filePath("other.mdb"), "People", {"First Name"}, {});
    writeContacts(dir, {});

    const struct {
        const char *file;
        const char *table;
        std::int32_t number;
        const char *says;
    } cases[] = {
        {"missing.mdb", "Contacts", FailureNumber::DatabaseNotFound, "does not exist"},
        {"jet.mdb", "Contacts", FailureNumber::NotATableFile, "Microsoft Access database"},
        {"ace.mdb", "Contacts", FailureNumber::NotATableFile, "Microsoft Access database"},
        {"empty.mdb", "Contacts", FailureNumber::NotATableFile, "is empty"},
        {"text.mdb", "Contacts", FailureNumber::NotATableFile, "not an SQLite database"},
        {"folder.mdb", "Contacts", FailureNumber::NotATableFile, "is a folder"},
        // Opening a pipe would wait for a writer for ever.
        {"pipe.mdb", "Contacts", FailureNumber::NotATableFile, "not a regular file"},
        {"other.mdb", "Contacts", FailureNumber::TableNotFound, "has no table \"Contacts\""},
        // Table names are compared exactly, capitals included.
        {"Contacts.mdb", "contacts", FailureNumber::TableNotFound, "has no table \"contacts\""},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(c.file);
        const auto boundFailure = failureOf([&] {
            auto cursor = SqliteRecordStore().createBoundCursor(c.table);
            cursor->setDatabaseName(path);
            cursor->refresh();
        });
        const auto directFailure =
            failureOf([&] { SqliteRecordStore().openRecordset(path, c.table); });
        for (const auto &failure : {boundFailure, directFailure}) {
            ASSERT_TRUE(failure) << c.file;
            EXPECT_EQ(failure->number(), c.number) << c.file;
            const QString description = QString::fromStdString(failure->description());
            EXPECT_TRUE(description.contains(QLatin1Char('"') + path + QLatin1Char('"')))
                << description.toStdString();
            EXPECT_TRUE(description.contains(QString::fromUtf8(c.says)))
                << description.toStdString();
        }
    }
}

TEST(RecordFailure, aFailedRefreshLeavesTheCursorClosedAndEveryOperationFails) {
    QTemporaryDir dir;
    auto cursor = openContacts(writeContacts(dir, {contact("A")}));
    ASSERT_TRUE(cursor->isOpen());
    cursor->setDatabaseName(dir.filePath("gone.mdb"));
    EXPECT_TRUE(failureOf([&] { cursor->refresh(); }));
    EXPECT_FALSE(cursor->isOpen());
    for (const auto &operation : std::initializer_list<std::function<void()>>{
             [&] { cursor->moveFirst(); }, [&] { (void)cursor->eof(); },
             [&] { (void)cursor->recordCount(); }, [&] { cursor->addNew(); },
             [&] { (void)cursor->fieldValue(DataTables::FirstName); }}) {
        const auto failure = failureOf(operation);
        ASSERT_TRUE(failure);
        EXPECT_TRUE(QString::fromStdString(failure->description()).contains("gone.mdb"));
    }
}

TEST(RecordFailure, misspeltFieldsFailWhereverTheyAreNamed) {
    QTemporaryDir dir;
    const QString path = writeContacts(dir, {contact("A")});
    auto cursor = openContacts(path);
    for (const QString name : {"first name", "FirstName", "First Name ", "Email Address", ""}) {
        const auto failure = failureOf([&] { (void)cursor->fieldValue(name); });
        ASSERT_TRUE(failure) << name.toStdString();
        EXPECT_EQ(failure->number(), FailureNumber::FieldNotFound);
        EXPECT_TRUE(QString::fromStdString(failure->description()).contains(path));
    }

    // A bound field the table lacks is found out when the cursor opens.
    QObject misspelt;
    cursor->bindField("Zip code", &misspelt);
    const auto failure = failureOf([&] { cursor->refresh(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number(), FailureNumber::FieldNotFound);
    EXPECT_TRUE(QString::fromStdString(failure->description()).contains("\"Zip code\""));
}

TEST(RecordFailure, aDoubleQuotedWordInSqlIsAnIdentifierNeverAString) {
    QTemporaryDir dir;
    const QString path = writeContacts(dir, {contact("A")});
    TableFile file(path, TableFile::Access::ReadOnly);
    const auto failure = failureOf(
        [&] { SqlStatement(file, "SELECT \"First Nmae\" FROM \"Contacts\"").step("read"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number(), FailureNumber::StoreFailure);
    EXPECT_TRUE(QString::fromStdString(failure->description()).contains("First Nmae"));
}

TEST(RecordFailure, namesWithSpacesSlashesAndQuotesWork) {
    QTemporaryDir dir;
    const QString path = dir.filePath("odd.mdb");
    const QStringList fields{"State/Province", "Say \"Hi\"", "E-mail Address"};
    writeTableFile(path, "Tip Of \"The\" Day", fields, {{"ON", "hello", "a@b"}});
    auto cursor = SqliteRecordStore().createBoundCursor("Tip Of \"The\" Day");
    cursor->setDatabaseName(path);
    cursor->refresh();
    EXPECT_EQ(cursor->fieldNames(), fields);
    cursor->edit();
    cursor->setFieldValue("Say \"Hi\"", "changed");
    cursor->update();
    cursor->addNew();
    cursor->setFieldValue("State/Province", "QC");
    cursor->update();
    cursor->refresh();
    EXPECT_EQ(cursor->fieldValue("Say \"Hi\""), "changed");
    cursor->moveNext();
    EXPECT_EQ(cursor->fieldValue("State/Province"), "QC");
}

TEST(RecordFailure, aReadOnlyFileBrowsesButRefusesToStoreAndKeepsTheTypedRow) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    QTemporaryDir dir;
    const QString path = writeContacts(dir, {contact("A")});
    QFile::setPermissions(path, QFile::ReadOwner);
    auto cursor = openContacts(path);
    EXPECT_EQ(test::firstNames(*cursor), QStringList{"A"});
    cursor->addNew();
    cursor->setFieldValue(DataTables::FirstName, "B");
    const auto failure = failureOf([&] { cursor->update(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number(), FailureNumber::StoreFailure);
    EXPECT_TRUE(QString::fromStdString(failure->description()).contains("read-only"));
    EXPECT_EQ(cursor->editMode(), BoundCursor::EditMode::AddNew);
}

// Row n + 1 for each draw n: rows 2 to 36 of a 36-row table; past the end there is no row.
TEST(TipsTable, theDirectOpenStartsOnTheFirstRowAndMovesByPosition) {
    QTemporaryDir dir;
    const QString path = dir.filePath(DataTables::TipsFile);
    QList<TableRow> rows;
    for (int i = 1; i <= 36; ++i)
        rows.append({QStringLiteral("tip %1").arg(i)});
    writeTableFile(path, DataTables::TipsTable, fieldsOf(DataTables::TipsFields), rows);
    for (int n = 1; n <= 35; ++n) {
        auto tips = SqliteRecordStore().openRecordset(path, DataTables::TipsTable);
        tips->move(n);
        EXPECT_EQ(tips->fieldValue(DataTables::Tip), QStringLiteral("tip %1").arg(n + 1));
    }
    rows.removeLast();
    writeTableFile(path, DataTables::TipsTable, fieldsOf(DataTables::TipsFields), rows);
    auto tips = SqliteRecordStore().openRecordset(path, DataTables::TipsTable);
    tips->move(35);
    EXPECT_TRUE(tips->eof());
    EXPECT_EQ(failureOf([&] { (void)tips->fieldValue(DataTables::Tip); })->number(),
              FailureNumber::NoCurrentRecord);
}

} // namespace
} // namespace tw
