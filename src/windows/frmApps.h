// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "src/platform/DesktopServices.h"
#include "src/state/SystemContext.h"
#include "src/windows/DataWindowSupport.h"

#include <QWidget>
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
class frmApps : public QWidget {
    Q_OBJECT

public:
    explicit frmApps(SystemContext &context, QWidget *parent = nullptr);
    ~frmApps() override;

    // Shows the window modeless and brings it to the front; its activation runs at once.
    void open();
    bool isEditing() const { return m_editing; }

    // The command line that starts the program at path: the path itself, quoted where a blank or
    // a quoting character would otherwise split or change it.
    static QString commandLineFor(const QString &path);

protected:
    bool event(QEvent *event) override;

private:
    void activation();
    void selectEntry(int row);
    void editCurrent();
    void addNew();
    void ok();
    void cancel();
    void deleteCurrent();
    void browse();

    void setEditing(bool editing);
    void lockFields(bool locked);
    void fillList();
    // Empties the main agent's command list and builds it again from the fixed entries and the
    // table.
    void rebuildMainMenu();
    template <typename Handler> void run(Handler &&handler);

    std::unique_ptr<Ui::frmApps> m_ui;
    SystemContext &m_context;
    BoundCursor &m_cursor;
    std::array<QLineEdit *, 3> m_fields;
    std::array<BoundField, 3> m_bindings;
    // CommonDialog1: keeps the last chosen program between uses.
    FileChooser m_chooser;
    bool m_editing = false;
};

} // namespace tw
