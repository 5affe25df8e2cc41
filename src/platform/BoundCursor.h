// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The system's bound data control (datPrimaryRS on the address book window, datprimaryrs on the
// applications window): one cursor over a fixed table (RecordSource) of a table file
// (DatabaseName), shared by the window that edits the table and every command that reads it.
//
// Data flow: the window binds its text fields to the cursor's fields (bindField). Whenever the
// current row changes, the cursor writes that row's values into the bound fields and emits
// currentRowChanged(); while no row is current they show empty text. addNew() starts a new,
// empty row and edit() opens the current row; update() then stores the bound fields' texts
// (and whatever setFieldValue() gave the fields that are not bound) as one transaction.
//
// An add or edit in progress survives moves: the walks of the command handlers move the cursor
// and read stored rows, but the bound fields keep what the user is typing, and update() still
// stores it into the new or opened row. Moves made meanwhile stand; without them the row current
// before addNew() or edit() is current again after update() or cancelUpdate().
//
// Every operation raises tw::Failure on failure, its description naming the table file.

#include "src/platform/Recordset.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace tw {

class BoundCursor : public QObject, public Recordset {
    Q_OBJECT

public:
    enum class EditMode {
        None,   // browsing
        Edit,   // edit() opened a stored row
        AddNew, // addNew() started a row that is not stored yet
    };
    Q_ENUM(EditMode)

    explicit BoundCursor(QObject *parent = nullptr);
    ~BoundCursor() override;

    // RecordSource: the table the cursor is made for; fixed.
    virtual QString recordSource() const = 0;
    // DatabaseName: the table file's path; takes effect at the next refresh().
    virtual QString databaseName() const = 0;
    virtual void setDatabaseName(const QString &path) = 0;
    // Refresh: (re)opens DatabaseName, shared and writable, over all rows of the table; the first
    // row is current (none on an empty table). Drops an add or edit in progress. Raises
    // FailureNumber::DatabaseNotFound, NotATableFile, TableNotFound, FieldNotFound (a bound field
    // the table lacks) or StoreFailure; the cursor is then closed.
    virtual void refresh() = 0;
    // Whether the last refresh() succeeded. Every other operation raises on a closed cursor.
    virtual bool isOpen() const = 0;

    virtual EditMode editMode() const = 0;
    // AddNew: starts a new row, not yet stored, whose fields are all without value; the bound
    // fields become empty. Drops an add or edit in progress.
    virtual void addNew() = 0;
    // Edit: opens the current row for change. Raises FailureNumber::NoCurrentRecord when no row
    // is current. Drops an add or edit in progress.
    virtual void edit() = 0;
    // Sets a field of the row being added or changed. Raises FailureNumber::UpdateWithoutEdit
    // when no add or edit is in progress.
    virtual void setFieldValue(const QString &fieldName, const QString &text) = 0;
    // Update: stores the new or changed row in one transaction; a new row joins the end of the
    // order. An empty text is stored as a field without value. Raises
    // FailureNumber::UpdateWithoutEdit when no add or edit is in progress; a failed store keeps
    // the add or edit in progress so nothing typed is lost.
    virtual void update() = 0;
    // CancelUpdate: drops the row being added or changed. Raises FailureNumber::UpdateWithoutEdit
    // when none is in progress.
    virtual void cancelUpdate() = 0;
    // Delete: removes the current row in one transaction; afterwards no row is current until the
    // next move, and moveNext() goes to the row that followed it. Raises
    // FailureNumber::NoCurrentRecord when no row is current. Drops an add or edit in progress.
    virtual void deleteRow() = 0;

    // DataField: binds a control's property (a text field's "text") to a field of the table. The
    // control shows that field of the current row from now on; during an add or edit its text is
    // what update() stores. A control is bound to one field; binding it again moves it. The
    // binding ends when the control is destroyed.
    void bindField(const QString &dataField, QObject *control, const QByteArray &property = "text");
    void unbindField(QObject *control);
    // The fields that live controls are bound to, in binding order.
    QStringList boundFields() const;

signals:
    // The current row changed: a move, refresh(), addNew(), update(), cancelUpdate() or
    // deleteRow(). The bound fields have been updated when it is emitted, except during an add or
    // edit in progress, when they keep what the user typed.
    void currentRowChanged();

protected:
    // Writes the current row's values into the bound controls; empty text where no row is
    // current. Implementations call it before emitting currentRowChanged().
    void showCurrentRow();
    // The bound controls' texts by field, for update().
    QHash<QString, QString> boundTexts() const;

private:
    struct Binding {
        QString dataField;
        QPointer<QObject> control;
        QByteArray property;
    };
    QList<Binding> m_bindings;
};

} // namespace tw
