// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The first name lookup: an application entry whose Application Name is the command's name.

#include "src/state/SystemContext.h"

namespace tw {

// Walks the applications cursor from its first row and starts the Path of the first entry whose
// Application Name equals the name exactly, in a normal window with the focus. A failure during
// the walk or the start makes the main agent explain that the program cannot be found. Returns
// whether the command ended here (a start or the explanation); the cursor stays where the walk
// stopped.
bool LaunchApplication(SystemContext &context, const QString &name, const CharacterRef &main);

} // namespace tw
