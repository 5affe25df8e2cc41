// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The bound cursor on SQLite: a TableCursor opened by refresh(), plus the bound fields and the
// current-row signal of BoundCursor. While an add or edit is in progress, moves leave the bound
// fields alone, so a command that walks the shared cursor does not overwrite what the user is
// typing.

#include "host/records/TableCursor.h"
#include "src/platform/BoundCursor.h"

#include <memory>

namespace tw {

class SqliteBoundCursor final : public BoundCursor {
    Q_OBJECT

public:
    explicit SqliteBoundCursor(const QString &recordSource, QObject *parent = nullptr);
    ~SqliteBoundCursor() override;

    QString recordSource() const override { return m_recordSource; }
    QString databaseName() const override { return m_databaseName; }
    void setDatabaseName(const QString &path) override { m_databaseName = path; }
    void refresh() override;
    bool isOpen() const override { return m_cursor != nullptr; }

    int recordCount() const override;
    bool eof() const override;
    void moveFirst() override;
    void moveLast() override;
    void moveNext() override;
    void move(int rows) override;
    QString fieldValue(const QString &fieldName) const override;
    QStringList fieldNames() const override;

    EditMode editMode() const override;
    void addNew() override;
    void edit() override;
    void setFieldValue(const QString &fieldName, const QString &text) override;
    void update() override;
    void cancelUpdate() override;
    void deleteRow() override;

private:
    // The open cursor; raises when refresh() has not opened one.
    TableCursor &open() const;
    // After every change of the current row: the bound fields follow unless they hold a pending
    // row the user is still typing, then the signal.
    void rowChanged();

    QString m_recordSource;
    QString m_databaseName;
    std::unique_ptr<TableCursor> m_cursor;
};

} // namespace tw
