// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/state/SharedState.h"

namespace tw {

SharedState::SharedState(DesktopServices &desktop) : m_common(desktop) {
    // The settings window's chooser as designed; later users change these and leave them so.
    m_common.setDialogTitle(QStringLiteral("Select a File"));
    m_common.setFilter(QStringLiteral("All Files (*.*)|*.*"));
}

} // namespace tw
