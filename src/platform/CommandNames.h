// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Names of the characters' command entries, declared once: the menu builders add entries
// under them, the dispatcher's table answers them, and tests choose them. A Name is what the
// platform's command event carries, compared exactly, case and all, so nothing else spells
// one; use the constants below and a misspelling fails to compile.

#include <QLatin1StringView>
#include <array>

namespace tw::CommandNames {

// The main agent's menu, in its order.
inline constexpr QLatin1StringView About{"About"};
inline constexpr QLatin1StringView Help{"Help"};
inline constexpr QLatin1StringView Settings{"Settings"};
inline constexpr QLatin1StringView Contacts{"Contacts"};
inline constexpr QLatin1StringView AppsWindow{"AppsWindow"};
inline constexpr QLatin1StringView Yes{"Yes"};
inline constexpr QLatin1StringView No{"No"};
inline constexpr QLatin1StringView Cancel{"Cancel"};
inline constexpr QLatin1StringView Close{"Close"};
inline constexpr QLatin1StringView RunCmd{"RunCmd"};
inline constexpr QLatin1StringView Clip{"Clip"};
inline constexpr QLatin1StringView ShutDown{"ShutDown"};
inline constexpr QLatin1StringView AddressBook{"Address Book"};
inline constexpr QLatin1StringView PlayWave{"PlayWave"};
inline constexpr QLatin1StringView TellJoke{"TellJoke"};
inline constexpr QLatin1StringView Advanced{"Advanced"};
inline constexpr QLatin1StringView Repeat{"Repeat"};
inline constexpr QLatin1StringView ThanksA{"ThanksA"};
inline constexpr QLatin1StringView Stop{"Stop"};
inline constexpr QLatin1StringView InfoA{"InfoA"};
inline constexpr QLatin1StringView Animate{"Animate"};
inline constexpr QLatin1StringView Quit{"Quit"};

// The helper agent's address-book menu.
inline constexpr QLatin1StringView ChangeBook{"ChangeBook"};

// Commands no menu entry carries: they arrive by name only, from `tumblewick --command` or a
// program on the session bus.
inline constexpr QLatin1StringView ShowPrompt{"ShowPrompt"};
inline constexpr QLatin1StringView RemindersW{"RemindersW"};
inline constexpr QLatin1StringView AgentAShow{"AgentAShow"};
inline constexpr std::array<QLatin1StringView, 3> NameOnly{ShowPrompt, RemindersW, AgentAShow};

// The menus' blank lines. The platform refuses two entries of one Name, so each has its own.
inline constexpr QLatin1StringView Space{"space"};
inline constexpr QLatin1StringView Space1{"space1"};
inline constexpr QLatin1StringView Space2{"space2"};
inline constexpr QLatin1StringView Space3{"space3"};
inline constexpr QLatin1StringView SpaceBeforeQuit{"space5y34543956"};
inline constexpr QLatin1StringView Space111{"Space111"};

} // namespace tw::CommandNames
