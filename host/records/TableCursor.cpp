// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/records/TableCursor.h"

#include "src/platform/Failure.h"

#include <algorithm>
#include <sqlite3.h>

namespace tw {

namespace {

// Rows read per query: large enough that a first pass is a few hundred queries over a big
// table, small enough that a jump to one row stays cheap.
constexpr int BlockRows = 256;

const QString Read = QStringLiteral("read");
const QString WriteTo = QStringLiteral("write to");

} // namespace

TableCursor::TableCursor(const QString &path, const QString &table, TableFile::Access access)
    : m_file(path, access), m_table(table), m_fields(m_file.tableFields(table)) {
    SqlStatement rowids(m_file, QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid")
                                    .arg(TableFile::quoteIdentifier(table)));
    while (rowids.step(Read))
        m_rowids.push_back(rowids.int64(0));
    if (m_rowids.empty())
        placeAfterLast();
    else
        placeOn(0);
}

TableCursor::~TableCursor() = default;

void TableCursor::raiseNoCurrentRow() const {
    m_file.raise(FailureNumber::NoCurrentRecord,
                 QStringLiteral("No row of the table \"%2\" in %1 is current.")
                     .arg(QStringLiteral("%1"), m_table));
}

void TableCursor::raiseNothingPending() const {
    m_file.raise(FailureNumber::UpdateWithoutEdit,
                 QStringLiteral("No row of the table \"%2\" in %1 is being added or changed.")
                     .arg(QStringLiteral("%1"), m_table));
}

int TableCursor::fieldIndex(const QString &fieldName) const {
    const int index = static_cast<int>(m_fields.indexOf(fieldName));
    if (index < 0)
        m_file.raise(FailureNumber::FieldNotFound,
                     QStringLiteral("The table \"%2\" in %1 has no field \"%3\".")
                         .arg(QStringLiteral("%1"), m_table, fieldName));
    return index;
}

void TableCursor::placeOn(int index) {
    m_place = Place::OnRow;
    m_index = index;
}

void TableCursor::placeAfterLast() {
    m_place = Place::AfterLast;
    m_index = static_cast<int>(m_rowids.size());
}

void TableCursor::leavePendingRow() {
    if (m_pending)
        m_pending->shown = false;
}

int TableCursor::recordCount() const {
    return static_cast<int>(m_rowids.size());
}

bool TableCursor::eof() const {
    return m_place == Place::AfterLast || m_rowids.empty();
}

void TableCursor::moveFirst() {
    if (m_rowids.empty())
        raiseNoCurrentRow();
    placeOn(0);
    m_checkVersion = true;
    leavePendingRow();
}

void TableCursor::moveLast() {
    if (m_rowids.empty())
        raiseNoCurrentRow();
    placeOn(recordCount() - 1);
    m_checkVersion = true;
    leavePendingRow();
}

void TableCursor::moveNext() {
    int next = 0;
    switch (m_place) {
    case Place::BeforeFirst:
        next = 0;
        break;
    case Place::OnRow:
        next = m_index + 1;
        break;
    case Place::AfterDeleted:
        next = m_index;
        break;
    case Place::AfterLast:
        raiseNoCurrentRow();
    }
    if (next < recordCount())
        placeOn(next);
    else
        placeAfterLast();
    leavePendingRow();
}

void TableCursor::move(int rows) {
    if (m_place != Place::OnRow)
        raiseNoCurrentRow();
    const qint64 target = qint64(m_index) + rows;
    if (target < 0) {
        m_place = Place::BeforeFirst;
        m_index = -1;
    } else if (target >= recordCount()) {
        placeAfterLast();
    } else {
        placeOn(static_cast<int>(target));
    }
    m_checkVersion = true;
    leavePendingRow();
}

QString TableCursor::fieldValue(const QString &fieldName) const {
    const int index = fieldIndex(fieldName);
    if (showsPendingRow())
        return m_pending->values[static_cast<std::size_t>(index)];
    const Block &block = currentBlock();
    return blockText(block, currentBlockRow(block), index);
}

SqlStatement &TableCursor::statement(std::unique_ptr<SqlStatement> &slot,
                                     const QString &sql) const {
    if (!slot)
        slot = std::make_unique<SqlStatement>(m_file, sql);
    else
        slot->reset();
    return *slot;
}

void TableCursor::checkDataVersion() const {
    SqlStatement &query = statement(m_versionQuery, QStringLiteral("PRAGMA data_version"));
    const std::int64_t version = query.step(Read) ? query.int64(0) : -1;
    // Done at once: a statement left running would hold a read transaction on the file.
    query.reset();
    if (version != m_dataVersion || version < 0)
        m_blocks.clear();
    m_dataVersion = version;
}

void TableCursor::dropBlocksFrom(int index) const {
    const std::size_t first = static_cast<std::size_t>(std::max(index, 0) / BlockRows);
    if (m_blocks.size() > first)
        m_blocks.resize(first);
}

const TableCursor::Block &TableCursor::currentBlock() const {
    if (m_place != Place::OnRow)
        raiseNoCurrentRow();
    const std::size_t block = static_cast<std::size_t>(m_index / BlockRows);
    if (m_checkVersion || block != m_lastBlock) {
        checkDataVersion();
        m_checkVersion = false;
        m_lastBlock = block;
    }
    if (m_blocks.size() <= block)
        m_blocks.resize(block + 1);
    if (!m_blocks[block])
        loadBlock(block);
    return *m_blocks[block];
}

int TableCursor::currentBlockRow(const Block &block) const {
    const int blockRow = m_index % BlockRows;
    if (!block.present[static_cast<std::size_t>(blockRow)])
        m_file.raise(FailureNumber::NoCurrentRecord,
                     QStringLiteral("The current row of the table \"%2\" in %1 was deleted by "
                                    "another program.")
                         .arg(QStringLiteral("%1"), m_table));
    return blockRow;
}

QString TableCursor::blockText(const Block &block, int blockRow, int field) const {
    const Block::Cell cell =
        block.cells[static_cast<std::size_t>(blockRow * m_fields.size() + field)];
    if (cell.size < 0)
        return {};
    // Never null, even when empty: an empty text is a value.
    return QString::fromUtf8(block.bytes.data() + cell.offset, cell.size);
}

void TableCursor::loadBlock(std::size_t block) const {
    QStringList columns;
    for (const QString &field : m_fields)
        columns.append(TableFile::quoteIdentifier(field));
    SqlStatement &query =
        statement(m_blockQuery,
                  QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid >= ?1 "
                                 "ORDER BY rowid LIMIT ?2")
                      .arg(columns.join(QLatin1Char(',')), TableFile::quoteIdentifier(m_table)));
    const std::size_t first = block * BlockRows;
    const std::size_t end = std::min(m_rowids.size(), first + BlockRows);
    query.bindInt64(1, m_rowids[first]);
    query.bindInt64(2, BlockRows);

    auto rows = std::make_unique<Block>();
    rows->present.reserve(end - first);
    rows->cells.reserve((end - first) * static_cast<std::size_t>(m_fields.size()));
    const auto addRow = [&](bool present) {
        rows->present.push_back(present);
        for (int c = 0; c < m_fields.size(); ++c) {
            const std::string_view text = present ? query.bytes(c + 1) : std::string_view();
            const bool hasValue = present && text.data() != nullptr;
            rows->cells.push_back({static_cast<std::int32_t>(rows->bytes.size()),
                                   hasValue ? static_cast<std::int32_t>(text.size()) : -1});
            if (hasValue)
                rows->bytes.append(text);
        }
    };
    std::size_t at = first;
    int results = 0;
    // Match the stored rows to the cursor's rowids: a rowid with no stored row was deleted by
    // another program, a stored row with no rowid was added by one and is not in this cursor.
    // A failed read leaves no block behind.
    while (at < end && query.step(Read)) {
        ++results;
        const std::int64_t rowid = query.int64(0);
        for (; at < end && m_rowids[at] < rowid; ++at)
            addRow(false);
        if (at < end && m_rowids[at] == rowid) {
            addRow(true);
            ++at;
        }
    }
    // Fewer rows than asked for: the table ended, so the rowids left have no stored row.
    if (results < BlockRows)
        for (; at < end; ++at)
            addRow(false);
    query.reset();
    m_blocks[block] = std::move(rows);
}

TableCursor::EditMode TableCursor::editMode() const {
    return m_pending ? m_pending->mode : EditMode::None;
}

void TableCursor::addNew() {
    m_pending = Pending{EditMode::AddNew, 0, Row(static_cast<std::size_t>(m_fields.size())), true};
}

void TableCursor::edit() {
    // The stored row, also while a new row is shown: that is the row edit() opens.
    const Block &block = currentBlock();
    const int blockRow = currentBlockRow(block);
    Row values;
    for (int c = 0; c < m_fields.size(); ++c)
        values.push_back(blockText(block, blockRow, c));
    m_pending = Pending{EditMode::Edit, m_rowids[static_cast<std::size_t>(m_index)],
                        std::move(values), true};
}

void TableCursor::setFieldValue(const QString &fieldName, const QString &text) {
    const int index = fieldIndex(fieldName);
    if (!m_pending)
        raiseNothingPending();
    m_pending->values[static_cast<std::size_t>(index)] = text;
}

void TableCursor::update(const QHash<QString, QString> &texts) {
    if (!m_pending)
        raiseNothingPending();
    Row values = m_pending->values;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        values[static_cast<std::size_t>(fieldIndex(it.key()))] = it.value();

    const QString table = TableFile::quoteIdentifier(m_table);
    QStringList columns;
    QStringList parameters;
    QStringList assignments;
    for (int c = 0; c < m_fields.size(); ++c) {
        const QString column = TableFile::quoteIdentifier(m_fields[c]);
        columns.append(column);
        parameters.append(QStringLiteral("?%1").arg(c + 1));
        assignments.append(QStringLiteral("%1 = ?%2").arg(column).arg(c + 1));
    }
    // One statement is one transaction: the row is stored whole or not at all.
    if (m_pending->mode == EditMode::AddNew) {
        SqlStatement &insert = statement(m_insert, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                       .arg(table, columns.join(QLatin1Char(',')),
                                                            parameters.join(QLatin1Char(','))));
        for (int c = 0; c < m_fields.size(); ++c)
            insert.bindText(c + 1, values[static_cast<std::size_t>(c)]);
        insert.step(WriteTo);
        const std::int64_t rowid = sqlite3_last_insert_rowid(m_file.handle());
        // Normally the largest rowid; kept sorted even if another program's deletes let SQLite
        // give a lower one.
        const auto at = std::lower_bound(m_rowids.begin(), m_rowids.end(), rowid);
        const int position = static_cast<int>(at - m_rowids.begin());
        if (at == m_rowids.end() || *at != rowid) {
            m_rowids.insert(at, rowid);
            // A row appended right after a deleted last row is the one that follows it.
            if (position < m_index || (position == m_index && m_place != Place::AfterDeleted))
                ++m_index;
            dropBlocksFrom(position);
        }
    } else {
        SqlStatement &change =
            statement(m_change, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                                    .arg(table, assignments.join(QLatin1Char(',')))
                                    .arg(m_fields.size() + 1));
        for (int c = 0; c < m_fields.size(); ++c)
            change.bindText(c + 1, values[static_cast<std::size_t>(c)]);
        change.bindInt64(static_cast<int>(m_fields.size()) + 1, m_pending->rowid);
        change.step(WriteTo);
        if (sqlite3_changes(m_file.handle()) == 0)
            m_file.raise(FailureNumber::NoCurrentRecord,
                         QStringLiteral("The row being changed in the table \"%2\" in %1 was "
                                        "deleted by another program.")
                             .arg(QStringLiteral("%1"), m_table));
        // A kept block keeps the row as now stored; its old bytes stay unused until the block is
        // dropped.
        const auto at = std::lower_bound(m_rowids.begin(), m_rowids.end(), m_pending->rowid);
        const std::size_t position = static_cast<std::size_t>(at - m_rowids.begin());
        const std::size_t block = position / BlockRows;
        if (at != m_rowids.end() && *at == m_pending->rowid && block < m_blocks.size() &&
            m_blocks[block]) {
            Block &rows = *m_blocks[block];
            const std::size_t blockRow = position % BlockRows;
            for (int c = 0; c < m_fields.size(); ++c) {
                const QString &value = values[static_cast<std::size_t>(c)];
                Block::Cell &cell =
                    rows.cells[blockRow * static_cast<std::size_t>(m_fields.size()) +
                               static_cast<std::size_t>(c)];
                const QByteArray utf8 = value.toUtf8();
                cell = {static_cast<std::int32_t>(rows.bytes.size()),
                        value.isEmpty() ? -1 : static_cast<std::int32_t>(utf8.size())};
                rows.bytes.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
            }
        }
    }
    m_pending.reset();
}

void TableCursor::cancelUpdate() {
    if (!m_pending)
        raiseNothingPending();
    m_pending.reset();
}

void TableCursor::deleteRow() {
    if (m_place != Place::OnRow)
        raiseNoCurrentRow();
    m_pending.reset();
    SqlStatement &remove = statement(
        m_delete,
        QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(TableFile::quoteIdentifier(m_table)));
    remove.bindInt64(1, m_rowids[static_cast<std::size_t>(m_index)]);
    remove.step(WriteTo);
    // A row another program deleted first is gone all the same.
    m_rowids.erase(m_rowids.begin() + m_index);
    m_place = Place::AfterDeleted;
    dropBlocksFrom(m_index);
}

} // namespace tw
