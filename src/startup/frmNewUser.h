// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "src/platform/DesktopServices.h"
#include "src/state/SystemContext.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLineEdit;

namespace Ui {
class frmNewUser;
}

namespace tw {

// The new user wizard: a welcome page, then the user's first name and start-up message, then
// the two character files, then Finish. Each "Next" lays the following page over the current
// one; there is no way back. Finish stores the answers, marks the user as no longer new and
// runs the start-up again; closing the window ends the system with nothing stored.
class frmNewUser : public QWidget {
    Q_OBJECT

public:
    // startRun performs the start-up run; Finish calls it once the answers are stored.
    frmNewUser(SystemContext &context, std::function<void()> startRun, QWidget *parent = nullptr);
    ~frmNewUser() override;

    void showCentred();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showPage(QWidget *page);
    // Puts the chosen character file into box; a cancelled choice leaves the box as it was.
    void browse(const QString &filter, QLineEdit *box);
    void finish();

    std::unique_ptr<Ui::frmNewUser> m_ui;
    SystemContext &m_context;
    std::function<void()> m_startRun;
    FileChooser m_CommonDialog1;
};

} // namespace tw
