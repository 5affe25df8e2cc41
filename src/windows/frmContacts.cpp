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
    : DataWindow(context, context.state.contactsCursor(), parent), m_ui(new Ui::frmContacts) {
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

    attach({m_ui->List1, m_ui->cmdUpdate, m_ui->cmdAdd, m_ui->cmdOK, m_ui->cmdCancel,
            m_ui->cmdDelete, m_ui->cmdClose},
           m_fields);
    setEditing(false);
    lockFields(true);
    setFixedSize(sizeHint());
}

frmContacts::~frmContacts() = default;

void frmContacts::closeEvent(QCloseEvent *event) {
    // There is no close box; a close request from the window manager counts as Close, which is
    // not available while a contact is being edited.
    if (isEditing())
        event->ignore();
    else
        event->accept();
}

void frmContacts::activation() {
    ignoreFailure([&] { fillList(); });
    // Locking while a contact is being edited would leave OK and Cancel over fields that can no
    // longer be typed in.
    if (!isEditing())
        lockFields(true);
}

void frmContacts::addNew() {
    m_ui->txtFields_0->setFocus();
    if (startEditing(&BoundCursor::addNew))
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
    deleteAfterAsking(QStringLiteral("Are you sure you want to delete the current contact?"));
}

void frmContacts::editingChanged(bool editing) {
    m_ui->cmdClose->setEnabled(!editing);
}

void frmContacts::fillList() {
    fillListFromCursor(*m_ui->List1, m_cursor, m_bindings, [this] {
        return m_cursor.fieldValue(DataTables::FirstName) + u' ' +
               m_cursor.fieldValue(DataTables::LastName);
    });
}

} // namespace tw
