// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A character's pop-up menu, one for both places it opens: on the character itself and on the
// character's icon in the notification area. A visible character's menu holds the command
// list's caption as a title, the visible entries, then the platform's own Hide and Advanced
// Character Options...; a hidden character has only its icon, whose menu offers Show and the
// options. Every entry acts through the engine as the character's own menu does, so a choice
// from either menu is the same Command event; only the cause a Hide gives differs (the
// character's menu, or the icon).

#include <QMenu>

#include <functional>
#include <string>

namespace tw {

class AgentEngine;

class CharacterMenu {
public:
    enum class Place { Character, Icon };

    // Empties menu and fills it as the character stands now.
    static void fill(QMenu *menu, AgentEngine &engine, const std::string &characterId, Place place,
                     const std::function<void()> &openOptions);
};

} // namespace tw
