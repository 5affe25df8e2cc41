// SPDX-License-Identifier: GPL-3.0-or-later
// Importing into and exporting from a real address book table file: rows already there stay as
// they were, a broken file or a failed store imports nothing, and what is exported imports
// unchanged into another address book.
#include "src/contacts/ContactsTransfer.h"
#include "host/records/SqliteRecordStore.h"
#include "host/records/TableFileWriter.h"
#include "src/platform/App.h"
#include "src/platform/DataTables.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tw {
namespace {

// Runs importContacts and exportContacts on an address book table file in a temporary folder. The
// fixture points App at that folder, registers its own record store and writes two starting rows,
// so each test begins with the same book. A test then writes an input file, calls the transfer and
// reads the table back through the store to compare. Writing and reading both take their field
// names from here, so that rows can be compared by position.
QStringList contactFields() {
    return DataTables::fieldNames(DataTables::ContactsFields);
}

class ContactsTransferTest : public testing::Test {
protected:
    // The path has to be set before writeBook, which asks App where the table file belongs. A
    // failed ASSERT here makes GoogleTest skip the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        App::setPath(m_folder.path());
        setRecordStore(&m_records);
        writeBook(m_existing);
    }
    // Runs before the members are destroyed, so the registered pointer is cleared while m_records
    // still exists and the next test starts without a leftover path.
    void TearDown() override {
        setRecordStore(nullptr);
        App::setPath(QString());
    }

    // Replaces the table and does not add to it: the export test writes 3 rows over the 2 from
    // SetUp and expects exactly 3 to be exported.
    void writeBook(const QList<TableRow> &rows) {
        writeTableFile(App::filePath(DataTables::ContactsFile), DataTables::ContactsTable,
                       contactFields(), rows);
    }

    // The table as stored, a field without value read as empty text.
    QList<QStringList> book() {
        QList<QStringList> rows;
        const auto table = m_records.openRecordset(App::filePath(DataTables::ContactsFile),
                                                   DataTables::ContactsTable);
        // An empty table has no first row to move to, so it is answered before the loop.
        if (table->recordCount() == 0)
            return rows;
        for (table->moveFirst(); !table->eof(); table->moveNext()) {
            QStringList row;
            // Reads the fields by name in the order writeBook used, so the result matches the
            // TableRow lists whatever order the table keeps its columns in.
            for (const QString &field : contactFields())
                row << table->fieldValue(field);
            rows << row;
        }
        return rows;
    }

    // Uses EXPECT because ASSERT returns without a value and so compiles only in void functions.
    // The QFile closes as it goes out of scope, so the bytes are on disk before the caller uses
    // the path.
    QString writeFile(const QString &name, const QByteArray &bytes) {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Declared before m_records and so destroyed after it: the store is gone by the time the
    // folder and its files are removed.
    QTemporaryDir m_folder;
    SqliteRecordStore m_records;
    // Values longer than the window lets a person type stay whole.
    const QList<TableRow> m_existing{
        {"Ann", "Lee", "1 Main St", "Springfield", "California", "62701-1234", "555-0100",
         "ann@example.org"},
        {"Bob", "", "", "", "", "", "", ""},
    };
};

TEST_F(ContactsTransferTest, ImportAppendsNewContactsAfterTheRowsThatWereThere) {
    const QString file = writeFile(
        "in.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann\r\n"
                  "ADR:;;1 Main St;Springfield;California;62701-1234\r\nTEL:555-0100\r\n"
                  "EMAIL:ann@example.org\r\nEND:VCARD\r\n"
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ng;Zoë\r\nTEL:555-0199\r\nEND:VCARD\r\n"
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nEND:VCARD\r\n"
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ng;Zoë\r\nTEL:555-0199\r\nEND:VCARD\r\n");

    // Four cards go in. Ann matches a row of the book in every field, the first Zoë is new, the
    // third card is empty, and the second Zoë counts as already there although she came from this
    // same file. That gives 1 imported, 2 known and 1 without text.
    const TransferResult result = importContacts(file);

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.message,
              QStringLiteral("Imported 1 contact from %1 (left out: 2 contacts already in the "
                             "address book, 1 without any text)")
                  .arg(QDir::toNativeSeparators(file)));
    QList<QStringList> expected(m_existing.begin(), m_existing.end());
    expected << QStringList{"Zoë", "Ng", "", "", "", "", "555-0199", ""};
    EXPECT_EQ(book(), expected);

    // The same file again adds nothing.
    EXPECT_EQ(importContacts(file).exitCode, 0);
    // This time both Zoë cards are known as well, and an import that finds nothing new still ends
    // with exit code 0.
    EXPECT_EQ(book(), expected);
}

TEST_F(ContactsTransferTest, ACsvFileImportsToo) {
    const QString file = writeFile("in.csv", "\xEF\xBB\xBF"
                                             "First Name,Last Name,E-mail Address\n"
                                             "Kim,Park,kim@example.kr\nLi,Wei,\n");
    const TransferResult result = importContacts(file);
    EXPECT_EQ(result.exitCode, 0) << result.message;
    EXPECT_TRUE(result.message.startsWith("Imported 2 contacts from ")) << result.message;
    // Two starting rows and two imported ones. It is fatal because the next line reads index 3,
    // the last imported row, whose empty e-mail must come back as empty text.
    ASSERT_EQ(book().size(), 4);
    EXPECT_EQ(book()[3], (QStringList{"Li", "Wei", "", "", "", "", "", ""}));
}

struct Failing {
    const char *name;
    QByteArray file; // empty: no file at all
    const char *said;
};

// The base fixture is already a testing::Test, so only the parameter half is added; TestWithParam
// would bring in a second one.
class ImportFailure : public ContactsTransferTest, public testing::WithParamInterface<Failing> {};

TEST_P(ImportFailure, SaysWhyAndImportsNothing) {
    // Empty bytes mean that no file is written at all, so a file without content cannot be a case
    // here; NoContacts uses blank lines for that.
    const QString path = GetParam().file.isEmpty() ? m_folder.filePath("missing.vcf")
                                                   : writeFile("broken.vcf", GetParam().file);
    const TransferResult result = importContacts(path);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.message.contains(GetParam().said)) << result.message;
    EXPECT_TRUE(result.message.endsWith("Nothing was imported.")) << result.message;
    EXPECT_EQ(book(), (QList<QStringList>(m_existing.begin(), m_existing.end())));
}

INSTANTIATE_TEST_SUITE_P(ContactsTransfer, ImportFailure,
                         testing::Values(
                             // The good first card is not imported either.
                             Failing{"BrokenSecondCard",
                                     "BEGIN:VCARD\nN:Ng;Zoë\nEND:VCARD\nBEGIN:VCARD\nN:Day;Carl\n",
                                     "line 4: the card "
                                     "that begins here"},
                             Failing{"NoFile", {}, "missing.vcf"},
                             Failing{"NoContacts", "\r\n\r\n", "the file holds no contacts"}),
                         [](const auto &p) { return std::string(p.param.name); });

// The input is a good vCard, so the missing table file is the only thing that can fail. The import
// has to name that file and must not create it.
TEST_F(ContactsTransferTest, AStoreThatCannotBeWrittenImportsNothing) {
    const QString book = App::filePath(DataTables::ContactsFile);
    ASSERT_TRUE(QFile::remove(book));
    const QString file = writeFile("in.vcf", "BEGIN:VCARD\nN:Ng;Zoë\nEND:VCARD\n");
    const TransferResult result = importContacts(file);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.message.contains("Contacts.mdb")) << result.message;
    EXPECT_FALSE(QFile::exists(book));
}

TEST_F(ContactsTransferTest, WhatIsExportedImportsUnchangedIntoAnotherAddressBook) {
    const QList<TableRow> rows{
        {"Zoë", "O'Brien; Jr.", "Flat 2, Rear \\ Back", "Dún Laoghaire", "Co. Dublin", "A96 X2Y3 Z",
         "+353 1 234", "zoe@example.ie"},
        {"東京", "", "", "", "", "", "", ""},
        {"", "", "", "", "", "", "555-0100", ""},
    };
    writeBook(rows);
    const QString file = m_folder.filePath("out.vcf");
    const TransferResult exported = exportContacts(file);
    EXPECT_EQ(exported, (TransferResult{0, "Exported 3 contacts to " + file}));

    // The book must be emptied first. With the same contacts still in it, the import would leave
    // them all out as known and the comparison below would pass without anything having been
    // imported.
    writeBook({});
    const TransferResult imported = importContacts(file);
    EXPECT_EQ(imported.exitCode, 0) << imported.message;
    EXPECT_EQ(book(), (QList<QStringList>(rows.begin(), rows.end())));
}

TEST_F(ContactsTransferTest, AnExportThatCannotBeWrittenSaysSo) {
    const TransferResult result = exportContacts(m_folder.filePath("no/such/folder/out.vcf"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.message.startsWith("Could not export the contacts to ")) << result.message;
    // A folder cannot be opened as a file for writing, which is a second way to fail beside the
    // missing parent folder above.
    EXPECT_EQ(exportContacts(m_folder.path()).exitCode, 1);
}

} // namespace
} // namespace tw
