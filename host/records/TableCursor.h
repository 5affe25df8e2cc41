// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The cursor itself: position, reading and, for writable files, adding, changing and deleting
// rows of one table. The bound cursor adds its controls and signal on top; the direct open uses
// it as it is, read-only.
//
// The natural order is rowid order: SQLite gives a new row a rowid above every other, so it is
// the order in which rows were added. Opening reads the rowids only (a few bytes a row); field
// values are read a block of rows at a time, when the cursor first reaches the block, and kept,
// so that the commands' name lookups, which walk the whole table for every command, read the
// file only once. The cursor's own writes keep the kept blocks right; a commit by any other
// connection to the file (another cursor, another program) is noticed through SQLite's data
// version whenever a walk starts or reaches another block, and drops them all. A row that
// another program deleted meanwhile reads as no current row; one that it added is not in the
// cursor until the next open.

#include "host/records/TableFile.h"
#include "src/platform/BoundCursor.h"
#include "src/platform/Recordset.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw {

class TableCursor final : public Recordset {
public:
    using EditMode = BoundCursor::EditMode;

    // Opens the file and the table; the first row is current. Raises as TableFile does, and
    // FailureNumber::TableNotFound.
    TableCursor(const QString &path, const QString &table, TableFile::Access access);
    ~TableCursor() override;

    const QString &path() const { return m_file.path(); }
    const QString &table() const { return m_table; }

    int recordCount() const override;
    bool eof() const override;
    void moveFirst() override;
    void moveLast() override;
    void moveNext() override;
    void move(int rows) override;
    QString fieldValue(const QString &fieldName) const override;
    QStringList fieldNames() const override { return m_fields; }

    // Raises FailureNumber::FieldNotFound naming the field, the table and the file.
    int fieldIndex(const QString &fieldName) const;

    EditMode editMode() const;
    // Whether fieldValue() reads the row being added or changed: from addNew() or edit() until
    // the next move.
    bool showsPendingRow() const { return m_pending && m_pending->shown; }
    void addNew();
    void edit();
    void setFieldValue(const QString &fieldName, const QString &text);
    // Stores the pending row with texts over its fields (field name to text).
    void update(const QHash<QString, QString> &texts);
    void cancelUpdate();
    void deleteRow();

private:
    enum class Place {
        BeforeFirst,
        OnRow,        // m_index is the current row
        AfterDeleted, // the row at m_index followed the one deleted; none is current
        AfterLast,
    };
    using Row = std::vector<QString>;
    struct Pending {
        EditMode mode;
        std::int64_t rowid = 0; // the row being changed
        Row values;
        bool shown = true;
    };
    // Rows as stored, kept as UTF-8 in one buffer: a pass makes a QString only for the fields it
    // reads.
    struct Block {
        struct Cell {
            std::int32_t offset;
            std::int32_t size; // -1: no value
        };
        std::vector<bool> present; // false: deleted by another program
        std::vector<Cell> cells;   // row by row, field by field
        std::string bytes;
    };

    [[noreturn]] void raiseNoCurrentRow() const;
    [[noreturn]] void raiseNothingPending() const;
    void placeOn(int index);
    void placeAfterLast();
    void leavePendingRow();
    // The current row's block, loaded, after dropping every block if another connection has
    // written to the file since they were read.
    const Block &currentBlock() const;
    // The current row's place in its block; raises when another program deleted it.
    int currentBlockRow(const Block &block) const;
    QString blockText(const Block &block, int blockRow, int field) const;
    void loadBlock(std::size_t block) const;
    // Drops the blocks from the one holding the row at index on: their rows moved.
    void dropBlocksFrom(int index) const;
    // Drops the kept blocks when another connection has committed to the file since the last
    // look.
    void checkDataVersion() const;
    SqlStatement &statement(std::unique_ptr<SqlStatement> &slot, const QString &sql) const;

    TableFile m_file;
    QString m_table;
    QStringList m_fields;
    std::vector<std::int64_t> m_rowids;
    Place m_place = Place::AfterLast;
    int m_index = 0;
    std::optional<Pending> m_pending;

    mutable std::vector<std::unique_ptr<Block>> m_blocks; // block b: rows from b * BlockRows
    // Set when a walk starts (moveFirst, moveLast, move): the next read looks at the data version,
    // as does a read in another block than the last one.
    mutable bool m_checkVersion = true;
    mutable std::size_t m_lastBlock = 0;
    mutable std::int64_t m_dataVersion = -1;
    mutable std::unique_ptr<SqlStatement> m_versionQuery;
    mutable std::unique_ptr<SqlStatement> m_blockQuery;
    std::unique_ptr<SqlStatement> m_insert;
    std::unique_ptr<SqlStatement> m_change;
    std::unique_ptr<SqlStatement> m_delete;
};

} // namespace tw
