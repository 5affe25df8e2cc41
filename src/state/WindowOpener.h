// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shows the system's long-lived windows that other folders build (the settings window, the data
// windows, the about window). Code that must bring one up goes through this, so it needs neither
// the window's class nor its folder; the composition root hands in the implementation.

namespace tw {

class WindowOpener {
public:
    virtual ~WindowOpener() = default;

    // The settings window frmOptions, modeless.
    virtual void showOptions() = 0;
    // The applications window frmApps, modeless.
    virtual void showApplications() = 0;
    // The address book window frmContacts, modeless.
    virtual void showContacts() = 0;
    // The animate window frmAnimate, modeless.
    virtual void showAnimate() = 0;
    // The about window frmAbout, modeless.
    virtual void showAbout() = 0;
};

} // namespace tw
