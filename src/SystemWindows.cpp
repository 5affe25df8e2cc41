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
    notYet("settings");
}

void SystemWindows::showAbout() {
    notYet("about");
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
