// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The system's long-lived windows, made on first use and then shown and hidden. The command
// dispatcher, the start-up helpers and the menu builder reach them through WindowOpener; only
// the composition root knows this class.

#include "src/options/frmAbout.h"
#include "src/options/frmOptions.h"
#include "src/state/SystemContext.h"
#include "src/state/WindowOpener.h"

#include <QPointer>
#include <memory>

namespace tw {

class frmAnimate;
class frmApps;
class frmContacts;

class SystemWindows final : public WindowOpener {
public:
    SystemWindows();
    ~SystemWindows() override;
    SystemWindows(const SystemWindows &) = delete;
    SystemWindows &operator=(const SystemWindows &) = delete;

    // The windows need the context, and the context needs this opener: it is handed in once
    // the context exists, before anything is shown.
    void setContext(SystemContext &context) { m_context = &context; }

    // The settings window and the about window.
    void showOptions() override;
    void showAbout() override;

    // The data windows.
    void showApplications() override;
    void showContacts() override;
    void showAnimate() override;

private:
    SystemContext *m_context = nullptr;

    // Made on first show and kept for the run: all its state lives in SharedState, so it need
    // not exist before the user asks for it.
    std::unique_ptr<frmOptions> m_options;
    // Its close box destroys it; the next show makes a new one.
    std::unique_ptr<frmAbout> m_about;

    // The data windows live until the end once made; the animate window's close box destroys it.
    std::unique_ptr<frmContacts> m_contacts;
    std::unique_ptr<frmApps> m_applications;
    QPointer<frmAnimate> m_animate;
};

} // namespace tw
