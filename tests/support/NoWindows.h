// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A window opener that opens nothing, for tests and benchmarks of code that may ask for a window
// but whose windows are not what is being measured.

#include "src/state/WindowOpener.h"

namespace tw {

class NoWindows : public WindowOpener {
public:
    void showOptions() override {}
    void showApplications() override {}
    void showContacts() override {}
    void showAnimate() override {}
    void showAbout() override {}
};

} // namespace tw
