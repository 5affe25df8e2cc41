// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the system asks of the desktop beyond its own windows: modal message and input boxes, the
// open-file chooser, the clipboard's text, starting programs and documents, keystrokes to the
// active window, the desktop's run prompt, the single-instance check, the machine's shut-down
// and ending the system. Operations that can fail raise tw::Failure.
//
// The host's implementation talks to the real desktop; tests answer through a scripted one.

#include <QList>
#include <QString>
#include <optional>

namespace tw {

// Shown by every message and input box for which no title is given.
inline const QString SystemTitle = QStringLiteral("Tumblewick");

enum class MessageButtons { OK, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class MessageIcon { None, Critical, Question, Exclamation, Information };
enum class MessageAnswer { OK, Cancel, Abort, Retry, Ignore, Yes, No };

// How a started program's first window appears.
enum class WindowStyle {
    Hidden,
    NormalFocus,
    MinimizedFocus,
    MaximizedFocus,
    NormalNoFocus,
    MinimizedNoFocus,
};

struct MessageBoxRequest {
    QString text;
    MessageButtons buttons = MessageButtons::OK;
    MessageIcon icon = MessageIcon::None;
    QString title; // never empty here: the system's title stands in for a missing one

    bool operator==(const MessageBoxRequest &) const = default;
};

struct InputBoxRequest {
    QString prompt;
    QString title; // never empty here
    QString defaultText;

    bool operator==(const InputBoxRequest &) const = default;
};

struct FileChooserRequest {
    QString dialogTitle; // empty: the desktop's usual title
    QString startFolder; // empty: the desktop's choice
    QString filter;      // "Description|pattern[;pattern]|Description|pattern..."; empty: all
    QString fileName;    // the name the dialog starts with

    bool operator==(const FileChooserRequest &) const = default;
};

// The answers a set of buttons can give, in button order.
QList<MessageAnswer> messageAnswers(MessageButtons buttons);

class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // Modal; returns the button the user pressed (closing the box counts as Cancel where there is
    // one, else as the only button).
    MessageAnswer messageBox(const QString &text, MessageButtons buttons = MessageButtons::OK,
                             MessageIcon icon = MessageIcon::None, const QString &title = {});
    // Modal; the typed text, or nothing when the user cancelled.
    std::optional<QString> inputBox(const QString &prompt, const QString &title = {},
                                    const QString &defaultText = {});

    // Modal open-file dialog: the chosen file's full path, or nothing when the user cancelled.
    // The system uses it through FileChooser.
    virtual std::optional<QString> chooseFileToOpen(const FileChooserRequest &request) = 0;

    // Plain text only: empty when the clipboard holds no text.
    virtual QString clipboardText() = 0;
    virtual void setClipboardText(const QString &text) = 0;

    // Starts a program from a command line (program path, then arguments) and leaves it running.
    // Raises when it cannot be started.
    virtual void startProcess(const QString &commandLine, WindowStyle style) = 0;
    // Keystrokes to the active window, in the notation where "+", "^" and "%" hold Shift, Ctrl and
    // Alt for the next key and braces name keys: "y", "{ESCAPE}", "%{F4}".
    virtual void sendKeys(const QString &keys) = 0;
    // The desktop's prompt that starts whatever the user types; returns when it is closed.
    virtual void openRunDialog(const QString &title, const QString &prompt) = 0;
    // Whether another instance of the system already runs for this user.
    virtual bool otherInstanceRunning() = 0;
    // Asks for an ordinary shut-down of the machine (not forced, no reboot). Raises when refused.
    virtual void requestShutdown() = 0;
    // Opens a document with the program the desktop associates with it.
    virtual void openDocument(const QString &path) = 0;
    // Whether the desktop has a program for documents of this file's kind. True when it cannot
    // tell: opening is then worth a try.
    virtual bool canOpenDocument(const QString &path) = 0;
    // Starts the desktop's system-information tool, maximized. Raises when there is none.
    virtual void startSystemInformation() = 0;
    // Ends the system at once: no window's close handling runs and no further event is handled.
    // The host's implementation does not return; a scripted one records the call and returns, so
    // callers return straight after calling it.
    virtual void endSystem() = 0;

protected:
    virtual MessageAnswer showMessageBox(const MessageBoxRequest &request) = 0;
    virtual std::optional<QString> showInputBox(const InputBoxRequest &request) = 0;
};

// An open-file chooser that keeps its settings between uses, like the settings window's shared
// chooser `Common`: whoever uses it next finds the start folder, filter and last file as the
// previous user left them.
class FileChooser {
public:
    explicit FileChooser(DesktopServices &desktop) : m_desktop(desktop) {}

    QString dialogTitle() const { return m_dialogTitle; }
    void setDialogTitle(const QString &title) { m_dialogTitle = title; }
    QString startFolder() const { return m_startFolder; }
    void setStartFolder(const QString &folder) { m_startFolder = folder; }
    // "Sound Files (*.wav)|*.WAV": a description, a bar, its patterns; more pairs may follow.
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter) { m_filter = filter; }
    // The chosen file's full path.
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    // The chosen file's name without its folder.
    QString fileTitle() const { return m_fileTitle; }
    void setFileTitle(const QString &fileTitle) { m_fileTitle = fileTitle; }

    // Shows the dialog. True when a file was chosen: fileName and fileTitle then name it. False
    // when the user cancelled: both keep what they held. Raises when the dialog cannot be shown.
    bool showOpen();

private:
    DesktopServices &m_desktop;
    QString m_dialogTitle;
    QString m_startFolder;
    QString m_filter;
    QString m_fileName;
    QString m_fileTitle;
};

} // namespace tw
