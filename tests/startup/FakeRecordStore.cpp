// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/startup/FakeRecordStore.h"

#include "src/platform/Failure.h"

#include <algorithm>

namespace tw::test {

namespace {

[[noreturn]] void noCurrentRecord() {
    throw Failure(FailureNumber::NoCurrentRecord, "No current record.");
}

// Rows and a position: -1 before the first row, rows.size() after the last.
class Rows {
public:
    void reset(const FakeTable *table) {
        m_table = table;
        m_position = 0;
    }
    int count() const { return m_table ? static_cast<int>(m_table->rows.size()) : 0; }
    bool eof() const { return m_position >= count(); }
    bool current() const { return m_position >= 0 && m_position < count(); }
    void moveFirst() {
        if (count() == 0)
            noCurrentRecord();
        m_position = 0;
    }
    void moveLast() {
        if (count() == 0)
            noCurrentRecord();
        m_position = count() - 1;
    }
    void moveNext() {
        if (eof())
            noCurrentRecord();
        ++m_position;
    }
    void move(int rows) {
        if (!current())
            noCurrentRecord();
        m_position = std::clamp(m_position + rows, -1, count());
    }
    QString value(const QString &field) const {
        const qsizetype column = m_table ? m_table->fields.indexOf(field) : -1;
        if (column < 0)
            throw Failure(FailureNumber::FieldNotFound, "Item not found in this collection.");
        if (!current())
            noCurrentRecord();
        return m_table->rows[m_position].value(column);
    }
    QStringList fields() const { return m_table ? m_table->fields : QStringList(); }

private:
    const FakeTable *m_table = nullptr;
    int m_position = 0;
};

class FakeRecordset : public Recordset {
public:
    explicit FakeRecordset(FakeTable snapshot) : m_snapshot(std::move(snapshot)) {
        m_rows.reset(&m_snapshot);
    }
    int recordCount() const override { return m_rows.count(); }
    bool eof() const override { return m_rows.eof(); }
    void moveFirst() override { m_rows.moveFirst(); }
    void moveLast() override { m_rows.moveLast(); }
    void moveNext() override { m_rows.moveNext(); }
    void move(int rows) override { m_rows.move(rows); }
    QString fieldValue(const QString &fieldName) const override { return m_rows.value(fieldName); }
    QStringList fieldNames() const override { return m_rows.fields(); }

private:
    FakeTable m_snapshot;
    Rows m_rows;
};

class FakeBoundCursor : public BoundCursor {
public:
    FakeBoundCursor(const FakeRecordStore &store, QString recordSource)
        : m_store(store), m_recordSource(std::move(recordSource)) {}

    QString recordSource() const override { return m_recordSource; }
    QString databaseName() const override { return m_databaseName; }
    void setDatabaseName(const QString &path) override { m_databaseName = path; }
    void refresh() override {
        m_open = false;
        m_rows.reset(&m_store.open(m_databaseName, m_recordSource));
        m_open = true;
        showCurrentRow();
        emit currentRowChanged();
    }
    bool isOpen() const override { return m_open; }

    int recordCount() const override { return checked().count(); }
    bool eof() const override { return checked().eof(); }
    void moveFirst() override {
        moved([this] { m_rows.moveFirst(); });
    }
    void moveLast() override {
        moved([this] { m_rows.moveLast(); });
    }
    void moveNext() override {
        moved([this] { m_rows.moveNext(); });
    }
    void move(int rows) override {
        moved([&] { m_rows.move(rows); });
    }
    QString fieldValue(const QString &fieldName) const override {
        return checked().value(fieldName);
    }
    QStringList fieldNames() const override { return checked().fields(); }

    EditMode editMode() const override { return EditMode::None; }
    void addNew() override { unsupported(); }
    void edit() override { unsupported(); }
    void setFieldValue(const QString &, const QString &) override { unsupported(); }
    void update() override { unsupported(); }
    void cancelUpdate() override { unsupported(); }
    void deleteRow() override { unsupported(); }

private:
    const Rows &checked() const {
        if (!m_open)
            throw Failure(FailureNumber::StoreFailure, "The cursor is not open.");
        return m_rows;
    }
    template <typename Move> void moved(Move &&move) {
        checked();
        move();
        showCurrentRow();
        emit currentRowChanged();
    }
    [[noreturn]] static void unsupported() {
        throw Failure(FailureNumber::General, "The test store does not edit tables.");
    }

    const FakeRecordStore &m_store;
    QString m_recordSource;
    QString m_databaseName;
    bool m_open = false;
    Rows m_rows;
};

} // namespace

void FakeRecordStore::setTable(const QString &file, const QString &table, FakeTable contents) {
    m_files[file][table] = std::move(contents);
}

const FakeTable *FakeRecordStore::table(const QString &file, const QString &table) const {
    const auto f = m_files.find(file);
    if (f == m_files.end())
        return nullptr;
    const auto t = f->second.find(table);
    return t == f->second.end() ? nullptr : &t->second;
}

const FakeTable &FakeRecordStore::open(const QString &file, const QString &table) const {
    if (!m_files.contains(file))
        throw Failure(FailureNumber::DatabaseNotFound,
                      "Could not find file '" + file.toStdString() + "'.");
    const FakeTable *found = this->table(file, table);
    if (!found)
        throw Failure(FailureNumber::TableNotFound, "The table '" + table.toStdString() +
                                                        "' does not exist in '" +
                                                        file.toStdString() + "'.");
    return *found;
}

std::unique_ptr<BoundCursor> FakeRecordStore::createBoundCursor(const QString &recordSource) {
    return std::make_unique<FakeBoundCursor>(*this, recordSource);
}

std::unique_ptr<Recordset> FakeRecordStore::openRecordset(const QString &databasePath,
                                                          const QString &tableName) {
    return std::make_unique<FakeRecordset>(open(databasePath, tableName));
}

void FakeRecordStore::appendRows(const QString &databasePath, const QString &tableName,
                                 const QStringList &fields, const QList<QStringList> &rows) {
    open(databasePath, tableName); // raises as the store does for a missing file or table
    FakeTable &table = m_files[databasePath][tableName];
    QList<QStringList> added;
    for (const QStringList &row : rows) {
        QStringList stored(table.fields.size());
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const qsizetype column = table.fields.indexOf(fields[i]);
            if (column < 0)
                throw Failure(FailureNumber::FieldNotFound, "Item not found in this collection.");
            stored[column] = row.value(i);
        }
        added.append(stored);
    }
    table.rows.append(added);
}

} // namespace tw::test
