// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An in-memory record store for tests of the system: table files are names in a map, each
// holding tables of text rows. Bound cursors browse (the edits of the address book and
// applications windows are not needed here and raise); the direct open reads a snapshot.

#include "src/platform/RecordStore.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>

namespace tw::test {

struct FakeTable {
    QStringList fields;
    QList<QStringList> rows;
};

class FakeRecordStore : public RecordStore {
public:
    // Makes the file exist with the table (replacing one of the same name).
    void setTable(const QString &file, const QString &table, FakeTable contents);
    // The file is gone (cursors already open on it must not be used afterwards).
    void removeFile(const QString &file) { m_files.erase(file); }
    // The table as stored now, if the file and table exist.
    const FakeTable *table(const QString &file, const QString &table) const;

    std::unique_ptr<BoundCursor> createBoundCursor(const QString &recordSource) override;
    std::unique_ptr<Recordset> openRecordset(const QString &databasePath,
                                             const QString &tableName) override;
    // All rows or, when a field is missing, none.
    void appendRows(const QString &databasePath, const QString &tableName,
                    const QStringList &fields, const QList<QStringList> &rows) override;

    // The table or raises as the store does for a missing file or table.
    const FakeTable &open(const QString &file, const QString &table) const;

private:
    std::map<QString, std::map<QString, FakeTable>> m_files;
};

} // namespace tw::test
