// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The record store on SQLite. The system's table files ("Contacts.mdb", "Applications.mdb",
// "tips.mdb") are SQLite databases under the names the system has always used, in the program's
// folder (ProgramFolder), seeded from the installed data folder on first start.
//
// Data flow: a window asks for a bound cursor, names its file, binds its text fields and
// refreshes it; from then on SqliteBoundCursor keeps one TableCursor on one TableFile (one SQLite
// connection) and every Update or Delete is one transaction, committed in WAL mode before the
// call returns. The tip of the day opens its file read-only through openRecordset() and closes
// it when the cursor goes.

#include "src/platform/RecordStore.h"

namespace tw {

class SqliteRecordStore final : public RecordStore {
public:
    std::unique_ptr<BoundCursor> createBoundCursor(const QString &recordSource) override;
    std::unique_ptr<Recordset> openRecordset(const QString &databasePath,
                                             const QString &tableName) override;
    void appendRows(const QString &databasePath, const QString &tableName,
                    const QStringList &fields, const QList<QStringList> &rows) override;
};

} // namespace tw
