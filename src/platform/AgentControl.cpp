// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/platform/AgentControl.h"

#include "src/platform/Failure.h"

namespace tw {

CharacterRef AgentControl::item(const QString &characterId) const {
    auto character = findCharacter(characterId);
    if (!character)
        throw Failure(FailureNumber::CharacterNotLoaded,
                      "The character \"" + characterId.toStdString() + "\" is not loaded.");
    return CharacterRef(character, characterId);
}

} // namespace tw
