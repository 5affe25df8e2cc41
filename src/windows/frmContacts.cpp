// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/windows/frmContacts.h"

#include "src/platform/DataTables.h"
#include "src/platform/FailureHandling.h"
#include "src/windows/DataWindowSupport.h"
#include "ui_frmContacts.h"

#include <QCloseEvent>

namespace tw {

namespace {

constexpr int StateProvinceLength = 2;
constexpr int ZipCodeLength = 5;

} // namespace

frmContacts::frmContacts(SystemContext &context, QWidget *parent)
    : QWidget(parent, dataWindowFlags()), m_ui(new Ui::frmContacts), m_context(context),
      m_cursor(context.state.contactsCursor()) {
    m_ui->setupUi(this);
    m_ui->txtFields_4->setTypingLimit(StateProvinceLength);
    m_ui->txtFields_5->setTypingLimit(ZipCodeLength);

    m_fields = {m_ui->txtFields_0, m_ui->txtFields_1, m_ui->txtFields_2, m_ui->txtFields_3,
                m_ui->txtFields_4, m_ui->txtFields_5, m_ui->txtFields_6, m_ui->txtFields_7};
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        // The limited fields take a stored value whole, however long.
        const QByteArray property =
            qobject_cast<LimitedLineEdit *>(m_fields[i]) ? "shownText" : "text";
        m_bindings[i] = {DataTables::ContactsFields[i], m_fields[i], property};
    }
    bindFields(m_cursor, m_bindings);

    // Entries of one line each: the list lays out thousands without measuring each.
    m_ui->List1->setUniformItemSizes(true);
    setEditing(false);
    lockFields(true);
    setFixedSize(sizeHint());

    connectListSelection(m_ui->List1, this, [this](int row) { run([&] { selectEntry(row); }); });
    connect(m_ui->cmdUpdate, &QPushButton::clicked, this, [this] { run([&] { editCurrent(); }); });
    connect(m_ui->cmdAdd, &QPushButton::clicked, this, [this] { run([&] { addNew(); }); });
    connect(m_ui->cmdOK, &QPushButton::clicked, this, [this] { run([&] { ok(); }); });
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, [this] { run([&] { cancel(); }); });
    connect(m_ui->cmdDelete, &QPushButton::clicked, this,
            [this] { run([&] { deleteCurrent(); }); });
    connect(m_ui->cmdClose, &QPushButton::clicked, this, &QWidget::hide);
}

frmContacts::~frmContacts() = default;

template <typename Handler> void frmContacts::run(Handler &&handler) {
    runUnguarded(m_context.desktop, std::forward<Handler>(handler));
}

void frmContacts::open() {
    run([&] { activation(); });
    showAndRaise(*this);
}

bool frmContacts::event(QEvent *event) {
    if (event->type() == QEvent::WindowActivate)
        run([&] { activation(); });
    return QWidget::event(event);
}

void frmContacts::closeEvent(QCloseEvent *event) {
    // There is no close box; a close request from the window manager counts as Close, which is
    // not available while a contact is being edited.
    if (m_editing)
        event->ignore();
    else
        event->accept();
}

void frmContacts::activation() {
    ignoreFailure([&] { fillList(); });
    // Locking while a contact is being edited would leave OK and Cancel over fields that can no
    // longer be typed in.
    if (!m_editing)
        lockFields(true);
}

void frmContacts::selectEntry(int row) {
    m_cursor.moveFirst();
    m_cursor.move(row);
}

void frmContacts::editCurrent() {
    if (m_cursor.eof())
        return;
    setEditing(true);
    m_ui->txtFields_0->setFocus();
    if (const auto failure = guarded([&] { m_cursor.edit(); })) {
        setEditing(false);
        reportStoreFailure(m_context.desktop, *failure);
        return;
    }
    lockFields(false);
}

void frmContacts::addNew() {
    m_ui->txtFields_0->setFocus();
    setEditing(true);
    if (const auto failure = guarded([&] { m_cursor.addNew(); })) {
        setEditing(false);
        reportStoreFailure(m_context.desktop, *failure);
        return;
    }
    lockFields(false);
}

void frmContacts::ok() {
    // A failed store keeps the contact being edited, so nothing typed is lost: the user can try
    // again or cancel.
    if (const auto failure = guarded([&] { m_cursor.update(); })) {
        reportStoreFailure(m_context.desktop, *failure);
        return;
    }
    setEditing(false);
    ignoreFailure([&] { fillList(); });
    lockFields(true);
}

void frmContacts::cancel() {
    setEditing(false);
    ignoreFailure([&] { m_cursor.cancelUpdate(); });
    lockFields(true);
    ignoreFailure([&] { fillList(); });
}

void frmContacts::deleteCurrent() {
    if (m_context.desktop.messageBox(
            QStringLiteral("Are you sure you want to delete the current contact?"),
            MessageButtons::YesNo, MessageIcon::None,
            QStringLiteral("Delete Confermation")) != MessageAnswer::Yes)
        return;
    ignoreFailure([&] { m_cursor.deleteRow(); });
    ignoreFailure([&] { m_cursor.moveNext(); });
    ignoreFailure([&] {
        if (m_cursor.eof())
            m_cursor.moveLast();
    });
    ignoreFailure([&] { fillList(); });
}

void frmContacts::setEditing(bool editing) {
    m_editing = editing;
    m_ui->List1->setEnabled(!editing);
    m_ui->cmdAdd->setEnabled(!editing);
    m_ui->cmdUpdate->setVisible(!editing);
    m_ui->cmdDelete->setVisible(!editing);
    m_ui->cmdOK->setVisible(editing);
    m_ui->cmdCancel->setVisible(editing);
    m_ui->cmdClose->setEnabled(!editing);
}

void frmContacts::lockFields(bool locked) {
    for (QLineEdit *field : m_fields)
        field->setReadOnly(locked);
}

void frmContacts::fillList() {
    fillListFromCursor(*m_ui->List1, m_cursor, m_bindings, [this] {
        return m_cursor.fieldValue(DataTables::FirstName) + u' ' +
               m_cursor.fieldValue(DataTables::LastName);
    });
}

} // namespace tw
