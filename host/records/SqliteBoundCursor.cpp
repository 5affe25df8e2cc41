// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/records/SqliteBoundCursor.h"

#include "src/platform/Failure.h"

namespace tw {

SqliteBoundCursor::SqliteBoundCursor(const QString &recordSource, QObject *parent)
    : BoundCursor(parent), m_recordSource(recordSource) {}

SqliteBoundCursor::~SqliteBoundCursor() = default;

TableCursor &SqliteBoundCursor::open() const {
    if (!m_cursor) {
        const QString file = m_databaseName.isEmpty()
                                 ? QStringLiteral("no table file")
                                 : QStringLiteral("\"%1\"").arg(m_databaseName);
        throw Failure(FailureNumber::StoreFailure,
                      QStringLiteral("The table \"%1\" of %2 is not open.")
                          .arg(m_recordSource, file)
                          .toStdString());
    }
    return *m_cursor;
}

void SqliteBoundCursor::rowChanged() {
    if (m_cursor->editMode() == EditMode::None || m_cursor->showsPendingRow())
        showCurrentRow();
    emit currentRowChanged();
}

void SqliteBoundCursor::refresh() {
    // The old file closes first, so reopening the same file starts from a clean connection.
    m_cursor.reset();
    auto cursor =
        std::make_unique<TableCursor>(m_databaseName, m_recordSource, TableFile::Access::ReadWrite);
    for (const QString &field : boundFields())
        cursor->fieldIndex(field);
    m_cursor = std::move(cursor);
    rowChanged();
}

int SqliteBoundCursor::recordCount() const {
    return open().recordCount();
}

bool SqliteBoundCursor::eof() const {
    return open().eof();
}

void SqliteBoundCursor::moveFirst() {
    open().moveFirst();
    rowChanged();
}

void SqliteBoundCursor::moveLast() {
    open().moveLast();
    rowChanged();
}

void SqliteBoundCursor::moveNext() {
    open().moveNext();
    rowChanged();
}

void SqliteBoundCursor::move(int rows) {
    open().move(rows);
    rowChanged();
}

QString SqliteBoundCursor::fieldValue(const QString &fieldName) const {
    return open().fieldValue(fieldName);
}

QStringList SqliteBoundCursor::fieldNames() const {
    return open().fieldNames();
}

BoundCursor::EditMode SqliteBoundCursor::editMode() const {
    return m_cursor ? m_cursor->editMode() : EditMode::None;
}

void SqliteBoundCursor::addNew() {
    open().addNew();
    rowChanged();
}

void SqliteBoundCursor::edit() {
    open().edit();
    rowChanged();
}

void SqliteBoundCursor::setFieldValue(const QString &fieldName, const QString &text) {
    open().setFieldValue(fieldName, text);
}

void SqliteBoundCursor::update() {
    open().update(boundTexts());
    rowChanged();
}

void SqliteBoundCursor::cancelUpdate() {
    open().cancelUpdate();
    rowChanged();
}

void SqliteBoundCursor::deleteRow() {
    open().deleteRow();
    rowChanged();
}

} // namespace tw
