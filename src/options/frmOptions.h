// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings window: the user's name and start-up message, the address-book output, the two
// character files, the idle and position options and what happens at start, on three tabs.
//
// Its text boxes and check boxes are views of the live settings in SharedState, which the rest
// of the system reads while it runs: a change here acts at once, OK stores the live settings
// (and reloads the characters when only their files changed), Cancel puts the stored values
// back. The name labels show SharedState's Label9 and Label10, and the chosen character files
// wait in the hidden cells AA and AB until OK. Because all of that state lives in SharedState,
// the window itself is made on its first show and from then on only shown and hidden; its close
// box hides it and stores the characters' positions.

#include "src/state/SystemContext.h"

#include <QWidget>
#include <memory>

class QCheckBox;
class QLabel;

namespace Ui {
class frmOptions;
}

namespace tw {

class frmOptions : public QWidget {
    Q_OBJECT

public:
    explicit frmOptions(SystemContext &context, QWidget *parent = nullptr);
    ~frmOptions() override;

    // Shows the window (centred the first time) and makes it the active window; becoming active
    // runs the activation handling.
    void showWindow();

    // The texts a Shift-press on a check box speaks.
    static QString explanation(LiveCheckBox checkBox);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void bindLiveSettings();
    void showNameLabels();

    void activated();
    void select(QLabel *label, DisplayLabel &shown, Cell cell);
    void checkBoxPressed(QCheckBox *box, Qt::KeyboardModifiers modifiers);
    void ok();
    void cancel();

    std::unique_ptr<Ui::frmOptions> m_ui;
    SystemContext &m_context;
    bool m_placed = false;
    // Whether this spell of being the active window has had its activation handling; a spell
    // ends when another window takes over, but not when the file chooser does.
    bool m_activationHandled = false;
    bool m_choosing = false;
};

} // namespace tw
