// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One open table file: an SQLite database reached through the sqlite3 C API. Opening proves the
// file is there and is an SQLite database (a Microsoft Access file is recognised and named as
// such), then sets the connection up the way every cursor relies on: double-quoted strings are
// identifiers only, so a misspelt field is an error; writable files run in WAL mode with
// synchronous=NORMAL, so a crash of the program loses no committed change; a busy file is waited
// for a few seconds instead of failing at once.
//
// Every failure is a tw::Failure whose description names the file. SQL text never holds a value:
// values are bound parameters and identifiers are quoted with quoteIdentifier().

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tw {

class TableFile {
public:
    enum class Access { ReadOnly, ReadWrite };

    // Raises FailureNumber::DatabaseNotFound, NotATableFile or StoreFailure.
    TableFile(const QString &path, Access access);
    TableFile(const TableFile &) = delete;
    TableFile &operator=(const TableFile &) = delete;
    ~TableFile();

    const QString &path() const { return m_path; }
    sqlite3 *handle() const { return m_db; }

    // The table's fields in the table's order. Raises FailureNumber::TableNotFound when the file
    // holds no table of exactly that name.
    QStringList tableFields(const QString &table) const;

    // "name" with any double quote doubled: safe for any name in SQL text.
    static QString quoteIdentifier(const QString &name);

    // A failure whose description is text with %1 replaced by the quoted file path.
    [[noreturn]] void raise(std::int32_t number, const QString &text) const;
    // A failure describing the connection's last SQLite error, after what was being done
    // ("read", "write to").
    [[noreturn]] void raiseStoreError(const QString &doing) const;

private:
    QString m_path;
    sqlite3 *m_db = nullptr;
};

// One prepared statement of a TableFile; steps raise the file's failure.
class SqlStatement {
public:
    SqlStatement(const TableFile &file, const QString &sql);
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;
    ~SqlStatement();

    // A null or empty text binds SQL NULL: a field without a value. Indexes count from 1.
    void bindText(int index, const QString &text);
    void bindInt64(int index, std::int64_t value);
    // True when a row is ready; false when the statement is done. Raises on an error, with
    // doing naming what was being done ("read", "write to").
    bool step(const QString &doing);
    // Ready to run again with new bindings.
    void reset();

    std::int64_t int64(int column) const;
    // NULL gives a null QString.
    QString text(int column) const;
    // The column as UTF-8, valid until the next step; NULL gives a view whose data() is null.
    std::string_view bytes(int column) const;

private:
    const TableFile &m_file;
    sqlite3_stmt *m_statement = nullptr;
};

} // namespace tw
