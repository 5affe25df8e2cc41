// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/records/SqliteRecordStore.h"

#include "host/records/SqliteBoundCursor.h"
#include "host/records/TableCursor.h"

namespace tw {

std::unique_ptr<BoundCursor> SqliteRecordStore::createBoundCursor(const QString &recordSource) {
    return std::make_unique<SqliteBoundCursor>(recordSource);
}

std::unique_ptr<Recordset> SqliteRecordStore::openRecordset(const QString &databasePath,
                                                            const QString &tableName) {
    return std::make_unique<TableCursor>(databasePath, tableName, TableFile::Access::ReadOnly);
}

} // namespace tw
