// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The record store: the table files in the program's folder (DataTables.h) and the two ways the
// system reaches their tables. A window makes one bound cursor for its table and the commands
// share it; the tip of the day opens its table directly for one read. The composition root
// installs one store with setRecordStore().

#include "src/platform/BoundCursor.h"
#include "src/platform/Recordset.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace tw {

class RecordStore {
public:
    virtual ~RecordStore() = default;

    // A closed bound cursor over the table recordSource: set its DatabaseName, bind its fields,
    // then refresh() it. The window that edits the table owns it.
    virtual std::unique_ptr<BoundCursor> createBoundCursor(const QString &recordSource) = 0;

    // The direct open (OpenDatabase, then OpenRecordset): a read-only cursor on the table's
    // first row (after the last when the table is empty). The file closes when the cursor is
    // destroyed. Raises FailureNumber::DatabaseNotFound, NotATableFile, TableNotFound or
    // StoreFailure, naming the file.
    virtual std::unique_ptr<Recordset> openRecordset(const QString &databasePath,
                                                     const QString &tableName) = 0;

    // Appends rows to the table in one transaction, so that either every row is stored or, on a
    // failure, none is. Each row holds one text per field named in fields, in that order; an
    // empty text is stored as a field without value. Cursors already open on the file see the
    // rows after their next refresh. Raises FailureNumber::DatabaseNotFound, NotATableFile,
    // TableNotFound, FieldNotFound or StoreFailure, naming the file.
    virtual void appendRows(const QString &databasePath, const QString &tableName,
                            const QStringList &fields, const QList<QStringList> &rows) = 0;
};

// Installs the store the system uses (not owned; it must outlive every use); nullptr uninstalls.
void setRecordStore(RecordStore *store);
// The installed store. Raises FailureNumber::StoreFailure when none is installed.
RecordStore &recordStore();

} // namespace tw
