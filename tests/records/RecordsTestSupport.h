// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fixtures for the record store tests: small table files in a temporary folder, and a few
// readers that show a cursor's state in one value.

#include "host/records/SqliteRecordStore.h"
#include "host/records/TableFileWriter.h"
#include "src/platform/DataTables.h"
#include "src/platform/Failure.h"

#include <QStringList>
#include <QTemporaryDir>
#include <optional>

namespace tw::test {

inline QStringList fieldsOf(std::span<const QLatin1StringView> fields) {
    QStringList names;
    for (const QLatin1StringView f : fields)
        names.append(f);
    return names;
}

// A contact row with only its names set.
inline TableRow contact(const QString &first, const QString &last = {}) {
    TableRow row(static_cast<qsizetype>(DataTables::ContactsFields.size()));
    row[0] = first;
    row[1] = last;
    return row;
}

inline QString writeContacts(const QTemporaryDir &dir, const QList<TableRow> &rows) {
    const QString path = dir.filePath(DataTables::ContactsFile);
    writeTableFile(path, DataTables::ContactsTable, fieldsOf(DataTables::ContactsFields), rows);
    return path;
}

inline std::unique_ptr<BoundCursor> openContacts(const QString &path) {
    auto cursor = SqliteRecordStore().createBoundCursor(DataTables::ContactsTable);
    cursor->setDatabaseName(path);
    cursor->refresh();
    return cursor;
}

// The failure a step raises, or nothing.
template <typename Step> std::optional<Failure> failureOf(Step &&step) {
    try {
        step();
    } catch (const Failure &failure) {
        return failure;
    }
    return std::nullopt;
}

// The first names of all rows, by a full pass (which leaves the cursor after the last row).
inline QStringList firstNames(Recordset &cursor) {
    QStringList names;
    if (cursor.recordCount() == 0)
        return names;
    for (cursor.moveFirst(); !cursor.eof(); cursor.moveNext())
        names.append(cursor.fieldValue(DataTables::FirstName));
    return names;
}

// The current row's first name, or "-" when no row is current.
inline QString currentName(const Recordset &cursor) {
    try {
        return cursor.fieldValue(DataTables::FirstName);
    } catch (const Failure &failure) {
        return failure.number() == FailureNumber::NoCurrentRecord ? QStringLiteral("-")
                                                                  : QStringLiteral("?");
    }
}

} // namespace tw::test
