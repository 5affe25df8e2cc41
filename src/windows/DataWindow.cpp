// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/windows/DataWindow.h"

#include "src/platform/FailureHandling.h"

#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace tw {

DataWindow::DataWindow(SystemContext &context, BoundCursor &cursor, QWidget *parent)
    : QWidget(parent, dataWindowFlags()), m_context(context), m_cursor(cursor) {}

DataWindow::~DataWindow() = default;

void DataWindow::attach(const Controls &controls, std::span<QLineEdit *const> fields) {
    m_controls = controls;
    m_editFields = fields;
    // Entries of one line each: the list lays out thousands without measuring each.
    controls.list->setUniformItemSizes(true);
    connectListSelection(controls.list, this, [this](int row) { run([&] { selectEntry(row); }); });
    connect(controls.update, &QPushButton::clicked, this, [this] { run([&] { editCurrent(); }); });
    connect(controls.add, &QPushButton::clicked, this, [this] { run([&] { addNew(); }); });
    connect(controls.ok, &QPushButton::clicked, this, [this] { run([&] { ok(); }); });
    connect(controls.cancel, &QPushButton::clicked, this, [this] { run([&] { cancel(); }); });
    connect(controls.remove, &QPushButton::clicked, this,
            [this] { run([&] { deleteCurrent(); }); });
    connect(controls.close, &QPushButton::clicked, this, &QWidget::hide);
}

void DataWindow::open() {
    run([&] { activation(); });
    showAndRaise(*this);
}

bool DataWindow::event(QEvent *event) {
    if (event->type() == QEvent::WindowActivate)
        run([&] { activation(); });
    return QWidget::event(event);
}

void DataWindow::selectEntry(int row) {
    m_cursor.moveFirst();
    m_cursor.move(row);
}

void DataWindow::editCurrent() {
    if (m_cursor.eof())
        return;
    setEditing(true);
    m_editFields.front()->setFocus();
    if (startEditing(&BoundCursor::edit))
        lockFields(false);
}

bool DataWindow::startEditing(void (BoundCursor::*step)()) {
    setEditing(true);
    if (const auto failure = guarded([&] { (m_cursor.*step)(); })) {
        setEditing(false);
        reportStoreFailure(m_context.desktop, *failure);
        return false;
    }
    return true;
}

bool DataWindow::deleteAfterAsking(const QString &question) {
    if (m_context.desktop.messageBox(question, MessageButtons::YesNo, MessageIcon::None,
                                     QStringLiteral("Delete Confermation")) != MessageAnswer::Yes)
        return false;
    ignoreFailure([&] { m_cursor.deleteRow(); });
    ignoreFailure([&] { m_cursor.moveNext(); });
    ignoreFailure([&] {
        if (m_cursor.eof())
            m_cursor.moveLast();
    });
    ignoreFailure([&] { fillList(); });
    return true;
}

void DataWindow::setEditing(bool editing) {
    m_editing = editing;
    m_controls.list->setEnabled(!editing);
    m_controls.add->setEnabled(!editing);
    m_controls.update->setVisible(!editing);
    m_controls.remove->setVisible(!editing);
    m_controls.ok->setVisible(editing);
    m_controls.cancel->setVisible(editing);
    editingChanged(editing);
}

void DataWindow::lockFields(bool locked) {
    for (QLineEdit *field : m_editFields)
        field->setReadOnly(locked);
}

} // namespace tw
