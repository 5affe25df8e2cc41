// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/records/SqliteRecordStore.h"

#include "host/records/SqliteBoundCursor.h"
#include "host/records/TableCursor.h"
#include "host/records/TableFile.h"
#include "src/platform/Failure.h"

namespace tw {

std::unique_ptr<BoundCursor> SqliteRecordStore::createBoundCursor(const QString &recordSource) {
    return std::make_unique<SqliteBoundCursor>(recordSource);
}

std::unique_ptr<Recordset> SqliteRecordStore::openRecordset(const QString &databasePath,
                                                            const QString &tableName) {
    return std::make_unique<TableCursor>(databasePath, tableName, TableFile::Access::ReadOnly);
}

void SqliteRecordStore::appendRows(const QString &databasePath, const QString &tableName,
                                   const QStringList &fields, const QList<QStringList> &rows) {
    const QString writeTo = QStringLiteral("write to");
    TableFile file(databasePath, TableFile::Access::ReadWrite);
    const QStringList tableFields = file.tableFields(tableName);
    QStringList columns;
    QStringList parameters;
    for (const QString &field : fields) {
        if (!tableFields.contains(field))
            file.raise(FailureNumber::FieldNotFound,
                       QStringLiteral("The table \"%2\" in %1 has no field \"%3\".")
                           .arg(QStringLiteral("%1"), tableName, field));
        columns.append(TableFile::quoteIdentifier(field));
        parameters.append(QStringLiteral("?%1").arg(parameters.size() + 1));
    }
    for (const QStringList &row : rows)
        if (row.size() != fields.size())
            file.raise(FailureNumber::StoreFailure,
                       QStringLiteral("A row for the table \"%2\" in %1 has %3 texts for %4 "
                                      "fields.")
                           .arg(QStringLiteral("%1"), tableName)
                           .arg(row.size())
                           .arg(fields.size()));

    // IMMEDIATE takes the write lock at once (waiting while the running program writes), so
    // the rows go in after everything committed before and nothing commits between them.
    SqlStatement(file, QStringLiteral("BEGIN IMMEDIATE")).step(writeTo);
    try {
        SqlStatement insert(file, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(TableFile::quoteIdentifier(tableName),
                                           columns.join(QLatin1Char(',')),
                                           parameters.join(QLatin1Char(','))));
        for (const QStringList &row : rows) {
            for (int i = 0; i < row.size(); ++i)
                insert.bindText(i + 1, row[i]);
            insert.step(writeTo);
            insert.reset();
        }
        SqlStatement(file, QStringLiteral("COMMIT")).step(writeTo);
    } catch (...) {
        // A failed COMMIT may have rolled back already; the statement then just fails.
        try {
            SqlStatement(file, QStringLiteral("ROLLBACK")).step(writeTo);
        } catch (const Failure &) {
        }
        throw;
    }
}

} // namespace tw
