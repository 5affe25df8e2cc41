// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/SystemWindows.h"

#include "src/windows/frmAnimate.h"
#include "src/windows/frmApps.h"
#include "src/windows/frmContacts.h"

namespace tw {

SystemWindows::SystemWindows() = default;
SystemWindows::~SystemWindows() {
    delete m_animate.data();
}

// ---- the settings window and the about window ---------------------------------------------

void SystemWindows::showOptions() {
    if (!m_options)
        m_options = std::make_unique<frmOptions>(*m_context);
    m_options->showWindow();
}

void SystemWindows::showAbout() {
    // OK hides it; its close box destroys it, so the next show loads it afresh.
    if (!m_about) {
        m_about = std::make_unique<frmAbout>(m_context->desktop);
        QObject::connect(m_about.get(), &frmAbout::closed, m_about.get(),
                         [this] { m_about.release()->deleteLater(); });
    }
    m_about->showCentred();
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
