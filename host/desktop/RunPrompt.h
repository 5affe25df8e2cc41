// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The run prompt: a small window with the caller's title and prompt, a line for what to run,
// and OK, Cancel and "Browse...". OK starts what was typed as a desktop's run prompt does and
// closes the window; when that fails, a message box says why and the prompt stays open.

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class RunPrompt;
}

namespace tw {

class DesktopServices;
class LinuxDesktop;

class RunPrompt : public QDialog {
    Q_OBJECT

public:
    // Used when the caller gives an empty title or prompt.
    static const QString DefaultTitle;
    static const QString DefaultPrompt;

    RunPrompt(LinuxDesktop &desktop, const QString &title, const QString &prompt,
              QWidget *parent = nullptr);
    ~RunPrompt() override;

    // Starts the typed text: a web address ("https://…", "www.…") or an existing file or
    // folder (one word, quoted or not; relative to the home folder; "~" is the home folder)
    // opens with the document opener, an existing program file starts, anything else starts
    // as a command line. Raises tw::Failure when it cannot.
    static void start(DesktopServices &desktop, const QString &typed);

private:
    void run();
    void browse();
    void showFailure(const QString &description);

    LinuxDesktop &m_desktop;
    std::unique_ptr<Ui::RunPrompt> m_ui;
};

} // namespace tw
