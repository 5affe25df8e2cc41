// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class frmLoad;
}

namespace tw {

// The splash window: a picture and "Loading..." in the middle of the screen while the start-up
// run works, without caption or task-bar entry. A click on its frame closes it; closing it
// does not end the system.
class frmLoad : public QWidget {
    Q_OBJECT

public:
    explicit frmLoad(QWidget *parent = nullptr);
    ~frmLoad() override;

    // Shows the window centred on the screen.
    void showCentred();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::frmLoad> m_ui;
};

} // namespace tw
