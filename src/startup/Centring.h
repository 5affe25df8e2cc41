// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace tw {

// Places a top-level window in the middle of the screen it is on (the primary screen before it
// was first shown).
void centreOnScreen(QWidget &window);

} // namespace tw
