// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Everything a handler of the system reaches besides its own window and the installed stores
// (settings: Registry.h; tables: RecordStore.h; the program's folder: App.h): the agent control
// Agent1, the desktop, the shared run-time state, the windows other folders own, and the two
// seams tests control, the clock and the random draw. The composition root builds one and
// hands it to the start-up run; command and event code take it the same way.

#include "src/platform/AgentControl.h"
#include "src/platform/DesktopServices.h"
#include "src/state/SharedState.h"
#include "src/state/WindowOpener.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace tw {

// The IDs under which the platform knows the two characters.
namespace CharacterId {
inline constexpr QLatin1StringView Main{"AgentA"};
inline constexpr QLatin1StringView Helper{"AgentB"};
} // namespace CharacterId

// A clock that gives the local date and time.
using Clock = std::function<QDateTime()>;
// A draw uniform in [0, 1).
using RandomDraw = std::function<double()>;

// A draw that seeds a generator from the clock on every call, as the greeting's tip draw does.
RandomDraw clockSeededDraw(Clock clock);

struct SystemContext {
    AgentControl &agent;
    DesktopServices &desktop;
    SharedState &state;
    WindowOpener &windows;
    Clock now = [] { return QDateTime::currentDateTime(); };
    RandomDraw random = clockSeededDraw([] { return QDateTime::currentDateTime(); });
};

} // namespace tw
