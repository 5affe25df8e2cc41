// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The about window: the product's name and version, its maker and web site, and what
// Tumblewick is built on. OK hides it, so the next show finds it as it was; its close box ends
// it (closed()), and its owner makes a new one for the next show. "System Info..." starts the
// desktop's system-information tool when one is installed.

#include "src/platform/DesktopServices.h"

#include <QWidget>
#include <memory>

namespace Ui {
class frmAbout;
}

namespace tw {

// The program's own version, major and minor.
inline constexpr int VersionMajor = 3;
inline constexpr int VersionMinor = 3;

class frmAbout : public QWidget {
    Q_OBJECT

public:
    // Loads the texts.
    explicit frmAbout(DesktopServices &desktop, QWidget *parent = nullptr);
    ~frmAbout() override;

    void showCentred();

    // Label1's text: name and version, maker, web site, on three lines parted by LF CR.
    static QString productText(const QString &webSite);
    static QString acknowledgementText();

signals:
    // The close box was used: the window is done with and its owner destroys it.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<Ui::frmAbout> m_ui;
    DesktopServices &m_desktop;
};

} // namespace tw
