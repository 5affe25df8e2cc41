// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/platform/PlayQuietly.h"

#include "src/platform/FailureHandling.h"

namespace tw {

void PlayQuietly(const CharacterRef &character, const QString &animationName) {
    ignoreFailure([&] { character.play(animationName); });
}

} // namespace tw
