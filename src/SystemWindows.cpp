// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/SystemWindows.h"

#include "src/windows/frmAnimate.h"
#include "src/windows/frmApps.h"
#include "src/windows/frmContacts.h"

#include <QtGlobal>

namespace tw {

namespace {

void notYet(const char *window) {
    qInfo("tumblewick: the %s window is not part of this version yet", window);
}

} // namespace

SystemWindows::SystemWindows() = default;
SystemWindows::~SystemWindows() {
    delete m_animate.data();
}

// ---- the settings window and the about window ---------------------------------------------

void SystemWindows::showOptions() {
    notYet("settings");
}

void SystemWindows::showAbout() {
    notYet("about");
}

// ---- the data windows ---------------------------------------------------------------------

void SystemWindows::showApplications() {
    if (!m_applications)
        m_applications = std::make_unique<frmApps>(*m_context);
    m_applications->open();
}

void SystemWindows::showContacts() {
    if (!m_contacts)
        m_contacts = std::make_unique<frmContacts>(*m_context);
    m_contacts->open();
}

void SystemWindows::showAnimate() {
    if (!m_animate)
        m_animate = new frmAnimate(*m_context);
    m_animate->open();
}

} // namespace tw
