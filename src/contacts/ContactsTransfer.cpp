// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/contacts/ContactsTransfer.h"

#include "src/contacts/ContactsCsv.h"
#include "src/contacts/VCard.h"
#include "src/platform/App.h"
#include "src/platform/DataTables.h"
#include "src/platform/Failure.h"
#include "src/platform/RecordStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace tw {

namespace {

// Larger than any address book a person keeps; reading stops there instead of filling memory.
constexpr qint64 LargestFile = 64 * 1024 * 1024;

QString contactsPath() {
    return App::filePath(DataTables::ContactsFile);
}

QString contacts(qsizetype count) {
    return count == 1 ? QStringLiteral("1 contact") : QStringLiteral("%1 contacts").arg(count);
}

QString shownPath(const QString &filePath) {
    return QDir::toNativeSeparators(filePath);
}

// Copies the whole table in its own order. The column order of ContactsFields must match
// ContactRow::Field. A Failure from the store passes through, and both callers turn it into a
// failed result.
QList<ContactRow> storedContacts() {
    QList<ContactRow> rows;
    const std::unique_ptr<Recordset> table =
        recordStore().openRecordset(contactsPath(), DataTables::ContactsTable);
    // An empty table has no first record to move to.
    if (table->recordCount() == 0)
        return rows;
    for (table->moveFirst(); !table->eof(); table->moveNext()) {
        ContactRow row;
        for (int f = 0; f < ContactRow::Count; ++f)
            row.fields[f] = table->fieldValue(DataTables::ContactsFields[f]);
        rows.append(row);
    }
    return rows;
}

// A field without value reads back as empty text, and compares so.
QString key(const ContactRow &row) {
    // The separator keeps neighbouring fields apart: without it, "An" and "nLee" would give the
    // same key as "Ann" and "Lee". Keys compare exactly, so a difference in case makes another
    // contact.
    return QStringList(row.fields.begin(), row.fields.end()).join(QChar(u'\x1f'));
}

} // namespace

// Reads and parses the whole file before opening the store, then hands over the new rows in one
// call, so a fault in any line of the file stops the import before a row is added. The result
// holds 0 on success and 1 on failure, with a message to show.
TransferResult importContacts(const QString &filePath) {
    const QString shown = shownPath(filePath);
    const auto failed = [&](const QString &why) {
        return TransferResult{1, QStringLiteral("Could not import contacts from %1: %2. Nothing "
                                                "was imported.")
                                     .arg(shown, why)};
    };

    QFile file(filePath);
    if (QFileInfo(filePath).isDir())
        return failed(QStringLiteral("it is a folder"));
    if (!file.open(QIODevice::ReadOnly))
        return failed(file.errorString().toLower());
    if (file.size() > LargestFile)
        return failed(QStringLiteral("the file is larger than %1 MB").arg(LargestFile >> 20));
    // Asks for one byte more than the limit: if it arrives, the file is too large even though
    // size() reported less, as it can for a pipe or a file still growing.
    const QByteArray data = file.read(LargestFile + 1);
    if (data.size() > LargestFile)
        return failed(QStringLiteral("the file is larger than %1 MB").arg(LargestFile >> 20));
    file.close();

    QList<ContactRow> read;
    try {
        const QString suffix = QFileInfo(filePath).suffix().toLower();
        // The content is asked first, so a vCard is recognized under another suffix; the suffix
        // decides when the content does not, and everything else is read as CSV.
        if (looksLikeVCard(data) || suffix == u"vcf" || suffix == u"vcard")
            read = readVCards(data);
        else
            read = readContactsCsv(data);
    } catch (const ContactsFileError &error) {
        return failed(QStringLiteral("line %1: %2").arg(error.line()).arg(error.reason()));
    }

    try {
        QSet<QString> known;
        for (const ContactRow &row : storedContacts())
            known.insert(key(row));
        QList<QStringList> rows;
        qsizetype empty = 0;
        qsizetype duplicates = 0;
        for (const ContactRow &contact : std::as_const(read)) {
            if (contact.isEmpty()) {
                ++empty;
                continue;
            }
            const QString k = key(contact);
            if (known.contains(k)) {
                ++duplicates;
                continue;
            }
            // Adding each accepted key also catches repeats within the file: a new contact listed
            // twice is imported once and counted once as a duplicate.
            known.insert(k);
            rows.append(QStringList(contact.fields.begin(), contact.fields.end()));
        }
        // A file whose contacts are all known is no failure; it reports 0 contacts imported and
        // how many were left out.
        if (rows.isEmpty() && duplicates == 0)
            return failed(QStringLiteral("the file holds no contacts"));
        recordStore().appendRows(contactsPath(), DataTables::ContactsTable,
                                 DataTables::fieldNames(DataTables::ContactsFields), rows);

        QString message = QStringLiteral("Imported %1 from %2").arg(contacts(rows.size()), shown);
        QStringList left;
        if (duplicates > 0)
            left.append(QStringLiteral("%1 already in the address book").arg(contacts(duplicates)));
        if (empty > 0)
            left.append(QStringLiteral("%1 without any text").arg(empty));
        if (!left.isEmpty())
            message += QStringLiteral(" (left out: %1)").arg(left.join(QStringLiteral(", ")));
        return {0, message};
    } catch (const Failure &failure) {
        return failed(QString::fromStdString(failure.description()));
    }
}

// Reads the store before the target is opened, so a store that fails leaves an existing file as it
// was.
TransferResult exportContacts(const QString &filePath) {
    const QString shown = shownPath(filePath);
    const auto failed = [&](const QString &why) {
        return TransferResult{
            1, QStringLiteral("Could not export the contacts to %1: %2.").arg(shown, why)};
    };
    QList<ContactRow> rows;
    try {
        rows = storedContacts();
    } catch (const Failure &failure) {
        return failed(QString::fromStdString(failure.description()));
    }
    // A folder named so would be replaced by QSaveFile's rename; refuse it plainly.
    if (QFileInfo(filePath).isDir())
        return failed(QStringLiteral("it is a folder"));
    QSaveFile file(filePath);
    const QByteArray text = writeVCards(rows);
    // The order matters: QSaveFile writes to a temporary file, and only commit() puts it in the
    // target's place. A failed open or a short write skips the commit, so the old file stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return failed(file.errorString().toLower());
    return {0, QStringLiteral("Exported %1 to %2").arg(contacts(rows.size()), shown)};
}

} // namespace tw
