// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The data windows: the address book (frmContacts), the applications (frmApps) and the animate
// window (frmAnimate).
//
// Data flow: the address book and applications windows edit their tables only through the shared
// bound cursors in SharedState (datPrimaryRS, datprimaryrs). Their text fields are bound to the
// cursor's fields, so moving the cursor shows a row and update() stores what the fields hold.
// Each window lists its table in cursor order, and entry i of a list stands for row i, so rows
// with equal names are still told apart by position. Every stored change to the applications
// rebuilds the main agent's command menu, and with it the voice commands. The animate window keeps
// no data: it sends requests to the characters and reads a text file for the helper agent.

#include "src/state/SystemContext.h"
#include "src/windows/DataWindow.h"
#include "src/windows/DataWindowSupport.h"

#include <array>
#include <memory>

class QLineEdit;

namespace Ui {
class frmContacts;
}

namespace tw {

// The address book window, captioned "Address Book": one contact at a time through the shared
// cursor datPrimaryRS, browsed through the list, added, changed and deleted here only. Its Close
// button hides it; while a contact is being edited, OK and Cancel are the only ways on.
class frmContacts : public DataWindow {
    Q_OBJECT

public:
    explicit frmContacts(SystemContext &context, QWidget *parent = nullptr);
    ~frmContacts() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void activation() override;
    void addNew() override;
    void ok() override;
    void cancel() override;
    void deleteCurrent() override;

    void editingChanged(bool editing) override;
    void fillList() override;

    std::unique_ptr<Ui::frmContacts> m_ui;
    std::array<QLineEdit *, 8> m_fields;
    std::array<BoundField, 8> m_bindings;
};

} // namespace tw
