// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The run-time state the parts of the system share through well-known places rather than
// through parameters. It lives as long as the settings window, that is, for the whole run:
// - LiveSettings: the settings window's text boxes and check boxes, the settings the running
//   system reads. The start-up run fills them from the store, the settings window binds its
//   widgets to them, SaveSettings writes them back.
// - HiddenCells: the settings window's hidden text cells (pending character paths, the sizes
//   recorded at start, a few flags).
// - Common: the one file chooser that the settings window, the character error dialog and the
//   wave-file command share, settings and all.
// - The main and helper character references that BuildMainCommands sets and the start-up
//   helpers use; everything else fetches characters by ID.
// All of it is touched on the Qt main thread only.

#include "src/platform/CharacterRef.h"
#include "src/platform/DesktopServices.h"
#include "src/state/HiddenCells.h"
#include "src/state/LiveSettings.h"

namespace tw {

class SharedState {
public:
    explicit SharedState(DesktopServices &desktop);
    SharedState(const SharedState &) = delete;
    SharedState &operator=(const SharedState &) = delete;

    LiveSettings &liveSettings() { return m_liveSettings; }
    const LiveSettings &liveSettings() const { return m_liveSettings; }
    HiddenCells &hiddenCells() { return m_hiddenCells; }
    const HiddenCells &hiddenCells() const { return m_hiddenCells; }
    FileChooser &Common() { return m_common; }

    // Empty until BuildMainCommands sets them; emptied by ReloadCharacters while it reloads.
    const CharacterRef &mainCharacter() const { return m_mainCharacter; }
    void setMainCharacter(const CharacterRef &character) { m_mainCharacter = character; }
    const CharacterRef &helperCharacter() const { return m_helperCharacter; }
    void setHelperCharacter(const CharacterRef &character) { m_helperCharacter = character; }

private:
    LiveSettings m_liveSettings;
    HiddenCells m_hiddenCells;
    FileChooser m_common;
    CharacterRef m_mainCharacter;
    CharacterRef m_helperCharacter;
};

} // namespace tw
