// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/SystemWindows.h"

#include <QtGlobal>

namespace tw {

namespace {

void notYet(const char *window) {
    qInfo("tumblewick: the %s window is not part of this version yet", window);
}

} // namespace

SystemWindows::SystemWindows() = default;
SystemWindows::~SystemWindows() = default;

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
    notYet("applications");
}

void SystemWindows::showContacts() {
    notYet("address book");
}

void SystemWindows::showAnimate() {
    notYet("animate");
}

} // namespace tw
