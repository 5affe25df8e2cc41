// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "src/platform/CharacterRef.h"

#include <QString>

namespace tw {

// Plays the animation and ignores any failure, so a character that lacks it (or is not loaded)
// simply does nothing and the caller goes on.
void PlayQuietly(const CharacterRef &character, const QString &animationName);

} // namespace tw
