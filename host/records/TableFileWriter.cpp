// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/records/TableFileWriter.h"

#include "host/records/TableFile.h"
#include "src/platform/Failure.h"

#include <QFile>
#include <sqlite3.h>

namespace tw {

namespace {

[[noreturn]] void fail(const QString &path, const QString &reason) {
    throw Failure(FailureNumber::StoreFailure,
                  QStringLiteral("Could not write the table file \"%1\": %2.")
                      .arg(path, reason)
                      .toStdString());
}

// A plain connection for writing a new file; TableFile only opens files that already exist.
class NewDatabase {
public:
    explicit NewDatabase(const QString &path) : m_path(path) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            failHere();
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    }
    NewDatabase(const NewDatabase &) = delete;
    NewDatabase &operator=(const NewDatabase &) = delete;
    ~NewDatabase() { sqlite3_close_v2(m_db); }

    void exec(const QString &sql) {
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            failHere();
    }

    void insert(const QString &sql, const QList<TableRow> &rows) {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, text.constData(), static_cast<int>(text.size()), &statement,
                               nullptr) != SQLITE_OK)
            failHere();
        for (const TableRow &row : rows) {
            for (int i = 0; i < row.size(); ++i) {
                if (row[i].isEmpty()) {
                    sqlite3_bind_null(statement, i + 1);
                    continue;
                }
                const QByteArray utf8 = row[i].toUtf8();
                sqlite3_bind_text64(statement, i + 1, utf8.constData(),
                                    static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT,
                                    SQLITE_UTF8);
            }
            if (sqlite3_step(statement) != SQLITE_DONE) {
                const QString reason = QString::fromUtf8(sqlite3_errmsg(m_db));
                sqlite3_finalize(statement);
                fail(m_path, reason);
            }
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
    }

private:
    [[noreturn]] void failHere() {
        fail(m_path, QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory"));
    }

    QString m_path;
    sqlite3 *m_db = nullptr;
};

} // namespace

void writeTableFile(const QString &path, const QString &table, const QStringList &fields,
                    const QList<TableRow> &rows) {
    for (const TableRow &row : rows)
        if (row.size() != fields.size())
            fail(path, QStringLiteral("a row has %1 texts for %2 fields")
                           .arg(row.size())
                           .arg(fields.size()));
    const QString temp = path + QStringLiteral(".writing");
    QFile::remove(temp);
    try {
        NewDatabase db(temp);
        QStringList columns;
        QStringList parameters;
        for (int i = 0; i < fields.size(); ++i) {
            columns.append(TableFile::quoteIdentifier(fields[i]) + QStringLiteral(" TEXT"));
            parameters.append(QStringLiteral("?%1").arg(i + 1));
        }
        db.exec(QStringLiteral("BEGIN"));
        db.exec(QStringLiteral("CREATE TABLE %1 (%2)")
                    .arg(TableFile::quoteIdentifier(table), columns.join(QLatin1Char(','))));
        db.insert(QStringLiteral("INSERT INTO %1 VALUES (%2)")
                      .arg(TableFile::quoteIdentifier(table), parameters.join(QLatin1Char(','))),
                  rows);
        db.exec(QStringLiteral("COMMIT"));
        // The program opens its tables in WAL mode. A file that is already in it opens without
        // the journal change and its flushes to disk, which a fresh copy would otherwise make
        // at its first start.
        db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    QFile::remove(path);
    if (!QFile::rename(temp, path))
        fail(path, QStringLiteral("cannot rename \"%1\" into place").arg(temp));
}

} // namespace tw
