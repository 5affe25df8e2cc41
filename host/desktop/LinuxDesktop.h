// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop services on a Linux desktop, with Qt 6 Widgets:
// - message and input boxes are modal QMessageBox/QInputDialog with exactly the requested
//   texts (plain text; a lone carriage return breaks the line as on the original desktop);
// - the open-file chooser is Qt's own QFileDialog, whose filter text is converted by
//   FileFilter so that patterns ignore letter case;
// - the clipboard is QClipboard, read as plain text only (copied files or pictures read empty);
// - programs start detached from a command line split as a shell splits words (CommandLine),
//   never through a shell; documents and web addresses open with the desktop's opener
//   (xdg-open, given the one path or address as its only argument);
// - keystrokes go to the focused window through XTest on Qt's X11 connection (KeyNotation,
//   XTestKeyboard);
// - the run prompt is the RunPrompt window; the single-instance check is InstanceLock;
// - shut-down is asked of logind on the system bus (PowerOff, interactive, not forced);
// - ending the system is an immediate _Exit.
// Window styles cannot be imposed on another program's windows under X11 or Wayland: the
// window manager places them and gives them the focus, so every style starts the program the
// same way, detached.

#include "src/platform/DesktopServices.h"

#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

namespace tw {

class InstanceLock;
class XTestKeyboard;

class LinuxDesktop final : public DesktopServices {
public:
    struct Options {
        // The program that opens documents and web addresses, given each as its one argument.
        // Empty: xdg-open from PATH, else Qt's own opener.
        QString documentOpener;
        // The single-instance lock file. Empty: InstanceLock::defaultPath().
        QString instanceLockPath;
    };

    LinuxDesktop();
    explicit LinuxDesktop(Options options);
    ~LinuxDesktop() override;

    // The system-information tools tried by startSystemInformation, in order of preference.
    static const QStringList &systemInformationTools();

    std::optional<QString> chooseFileToOpen(const FileChooserRequest &request) override;
    QString clipboardText() override;
    void setClipboardText(const QString &text) override;
    void startProcess(const QString &commandLine, WindowStyle style) override;
    void sendKeys(const QString &keys) override;
    void openRunDialog(const QString &title, const QString &prompt) override;
    bool otherInstanceRunning() override;
    void requestShutdown() override;
    void openDocument(const QString &path) override;
    bool canOpenDocument(const QString &path) override;
    void startSystemInformation() override;
    [[noreturn]] void endSystem() override;

    // Whether text is an address rather than a path: a scheme of two or more characters
    // ("https://…", "mailto:…"; one letter would be a drive, "C:\…") and no blanks.
    static bool isAddress(const QString &text);

    // A modal message box over parent (none: centred on the screen); the run prompt shows its
    // errors through it.
    static MessageAnswer execMessageBox(const MessageBoxRequest &request, QWidget *parent);

protected:
    MessageAnswer showMessageBox(const MessageBoxRequest &request) override;
    std::optional<QString> showInputBox(const InputBoxRequest &request) override;

private:
    Options m_options;
    std::unique_ptr<InstanceLock> m_instanceLock;
    std::unique_ptr<XTestKeyboard> m_keyboard;
};

} // namespace tw
