// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "src/platform/DesktopServices.h"
#include "src/state/SystemContext.h"
#include "src/windows/DataWindow.h"
#include "src/windows/DataWindowSupport.h"

#include <array>
#include <memory>

class QLineEdit;

namespace Ui {
class frmApps;
}

namespace tw {

// The applications window, captioned "Applications": the programs the main agent starts on a
// spoken command, one at a time through the shared cursor datprimaryrs, added, changed and
// deleted here only. Every stored change rebuilds the main agent's command menu, so the voice
// commands always match the table. Close hides it in either state and keeps an entry being
// edited for the next opening.
class frmApps : public DataWindow {
    Q_OBJECT

public:
    explicit frmApps(SystemContext &context, QWidget *parent = nullptr);
    ~frmApps() override;

    // The command line that starts the program at path: the path itself, quoted where a blank or
    // a quoting character would otherwise split or change it.
    static QString commandLineFor(const QString &path);

private:
    void activation() override;
    void selectEntry(int row) override;
    void addNew() override;
    void ok() override;
    void cancel() override;
    void deleteCurrent() override;
    void browse();

    void editingChanged(bool editing) override;
    void fillList() override;
    // Empties the main agent's command list and builds it again from the fixed entries and the
    // table.
    void rebuildMainMenu();

    std::unique_ptr<Ui::frmApps> m_ui;
    std::array<QLineEdit *, 3> m_fields;
    std::array<BoundField, 3> m_bindings;
    // CommonDialog1: keeps the last chosen program between uses.
    FileChooser m_chooser;
};

} // namespace tw
