// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/records/TableFile.h"

#include "src/platform/Failure.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace tw {

namespace {

// How long a write waits for another connection that holds the file before it fails.
constexpr int BusyTimeoutMs = 5000;

constexpr QByteArrayView SqliteMagic{"SQLite format 3\0", 16};
// Access files carry their engine's name from byte 4 on.
constexpr QByteArrayView JetMagic{"Standard Jet DB"};
constexpr QByteArrayView AceMagic{"Standard ACE DB"};

QString quoted(const QString &path) {
    return QLatin1Char('"') + path + QLatin1Char('"');
}

[[noreturn]] void fail(std::int32_t number, const QString &text, const QString &path) {
    throw Failure(number, text.arg(quoted(path)).toStdString());
}

// Proves the file exists and starts like an SQLite database before SQLite sees it: SQLite itself
// would take an empty file for a new database and call anything else merely "not a database".
void checkSignature(const QString &path) {
    if (path.isEmpty())
        throw Failure(FailureNumber::DatabaseNotFound, "No table file was named.");
    const QFileInfo info(path);
    if (!info.exists())
        fail(FailureNumber::DatabaseNotFound, QStringLiteral("The table file %1 does not exist."),
             path);
    if (info.isDir())
        fail(FailureNumber::NotATableFile, QStringLiteral("%1 is a folder, not a table file."),
             path);
    // A pipe or a device would hold the open below, or SQLite's, for ever.
    if (!info.isFile())
        fail(FailureNumber::NotATableFile,
             QStringLiteral("%1 is not a regular file (a pipe, socket or device), so it cannot "
                            "hold tables."),
             path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(FailureNumber::StoreFailure,
             QStringLiteral("The table file %1 cannot be opened: %2.")
                 .arg(QStringLiteral("%1"), file.errorString()),
             path);
    const QByteArray head = file.read(100);
    if (head.isEmpty())
        fail(FailureNumber::NotATableFile,
             QStringLiteral("The table file %1 is empty: it holds no tables."), path);
    if (head.startsWith(SqliteMagic))
        return;
    const QByteArrayView engine = QByteArrayView(head).sliced(qMin<qsizetype>(4, head.size()));
    if (engine.startsWith(JetMagic) || engine.startsWith(AceMagic))
        fail(FailureNumber::NotATableFile,
             QStringLiteral("%1 is a Microsoft Access database file. Tumblewick keeps its tables "
                            "in SQLite database files: move the rows into one with a database "
                            "tool, or remove this file so that Tumblewick puts its own in its "
                            "place at the next start."),
             path);
    fail(FailureNumber::NotATableFile,
         QStringLiteral("%1 is not a table file: it is not an SQLite database."), path);
}

} // namespace

TableFile::TableFile(const QString &path, Access access) : m_path(path) {
    checkSignature(path);
    const int flags = access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    // Without SQLITE_OPEN_CREATE a missing file is never made; without SQLITE_OPEN_URI the path
    // is only ever a path.
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    if (opened != SQLITE_OK) {
        const QString reason = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory");
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        fail(FailureNumber::StoreFailure,
             QStringLiteral("The table file %1 cannot be opened: %2.")
                 .arg(QStringLiteral("%1"), reason),
             path);
    }
    try {
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, BusyTimeoutMs);
        // "First Nmae" must be an unknown field, never the text 'First Nmae'.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        // Users bring their own files: their triggers and views may not call functions with
        // side effects.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);

        // Reading the schema proves the file is a readable database before any cursor uses it.
        SqlStatement(*this, QStringLiteral("SELECT count(*) FROM sqlite_schema"))
            .step(QStringLiteral("read"));
        if (access == Access::ReadWrite && !sqlite3_db_readonly(m_db, "main")) {
            SqlStatement(*this, QStringLiteral("PRAGMA journal_mode=WAL"))
                .step(QStringLiteral("prepare"));
            SqlStatement(*this, QStringLiteral("PRAGMA synchronous=NORMAL"))
                .step(QStringLiteral("prepare"));
        }
    } catch (...) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw;
    }
}

TableFile::~TableFile() {
    sqlite3_close_v2(m_db);
}

QStringList TableFile::tableFields(const QString &table) const {
    // The schema's names are compared exactly, capitals included, as the system compares them.
    SqlStatement find(*this, QStringLiteral("SELECT name FROM sqlite_schema "
                                            "WHERE type = 'table' AND name = ?1"));
    find.bindText(1, table);
    if (table.isEmpty() || !find.step(QStringLiteral("read")))
        raise(FailureNumber::TableNotFound, QStringLiteral("The table file %1 has no table \"%2\".")
                                                .arg(QStringLiteral("%1"), table));
    SqlStatement columns(*this, QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
    columns.bindText(1, table);
    QStringList fields;
    while (columns.step(QStringLiteral("read")))
        fields.append(columns.text(0));
    return fields;
}

QString TableFile::quoteIdentifier(const QString &name) {
    QString doubled = name;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

void TableFile::raise(std::int32_t number, const QString &text) const {
    fail(number, text, m_path);
}

void TableFile::raiseStoreError(const QString &doing) const {
    const int code = sqlite3_extended_errcode(m_db);
    QString reason = QString::fromUtf8(sqlite3_errmsg(m_db));
    if ((code & 0xff) == SQLITE_READONLY)
        reason = QStringLiteral("the file is read-only");
    else if ((code & 0xff) == SQLITE_BUSY)
        reason = QStringLiteral("another program holds the file");
    raise(FailureNumber::StoreFailure, QStringLiteral("Could not %2 the table file %1: %3.")
                                           .arg(QStringLiteral("%1"), doing, reason));
}

SqlStatement::SqlStatement(const TableFile &file, const QString &sql) : m_file(file) {
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(file.handle(), text.constData(), static_cast<int>(text.size()),
                           &m_statement, nullptr) != SQLITE_OK)
        file.raiseStoreError(QStringLiteral("read"));
}

SqlStatement::~SqlStatement() {
    sqlite3_finalize(m_statement);
}

void SqlStatement::bindText(int index, const QString &text) {
    if (text.isEmpty()) {
        sqlite3_bind_null(m_statement, index);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text64(m_statement, index, utf8.constData(),
                        static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void SqlStatement::bindInt64(int index, std::int64_t value) {
    sqlite3_bind_int64(m_statement, index, value);
}

bool SqlStatement::step(const QString &doing) {
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    // The statement's error must be read before reset() clears it.
    try {
        m_file.raiseStoreError(doing);
    } catch (...) {
        sqlite3_reset(m_statement);
        throw;
    }
}

void SqlStatement::reset() {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

std::int64_t SqlStatement::int64(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

std::string_view SqlStatement::bytes(int column) const {
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    if (!data)
        return {};
    return {data, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column))};
}

QString SqlStatement::text(int column) const {
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    if (!data)
        return {};
    // An empty stored text stays empty but not null: it is a value, unlike NULL.
    const int size = sqlite3_column_bytes(m_statement, column);
    QString text = QString::fromUtf8(data, size);
    if (text.isNull())
        text = QLatin1String("");
    return text;
}

} // namespace tw
