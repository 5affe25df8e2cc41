// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "src/state/SystemContext.h"

#include <QWidget>
#include <memory>

class QLineEdit;

namespace Ui {
class frmChrErr;
}

namespace tw {

// The character error dialog: shown when the start-up run cannot use the stored character
// files. The user names two files (typed or chosen with the shared chooser Common); OK stores
// them and asks for a restart, Quit leaves the stored paths alone. It never loads a character;
// every way out ends the system.
class frmChrErr : public QWidget {
    Q_OBJECT

public:
    explicit frmChrErr(SystemContext &context, QWidget *parent = nullptr);
    ~frmChrErr() override;

    void showCentred();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Puts the file chosen with Common into box; a failed or cancelled choice changes nothing.
    void browse(QLineEdit *box);
    void ok();

    std::unique_ptr<Ui::frmChrErr> m_ui;
    SystemContext &m_context;
};

} // namespace tw
