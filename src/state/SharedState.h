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
// - The two bound cursors: the address book window's datPrimaryRS and the applications
//   window's datprimaryrs, each one cursor whose current record every part shares. They are
//   made from the installed record store on first use, before their windows exist, because the
//   start-up run binds them and the command menus walk them.
// - The settings window's display labels Label9 and Label10 (the characters' platform names,
//   the file paths as tooltips) and the system's help file.
// All of it is touched on the Qt main thread only.

#include "src/platform/BoundCursor.h"
#include "src/platform/CharacterRef.h"
#include "src/platform/DesktopServices.h"
#include "src/state/HiddenCells.h"
#include "src/state/LiveSettings.h"

#include <memory>

namespace tw {

// A label the settings window shows: its text and tooltip.
struct DisplayLabel {
    QString text;
    QString toolTip;

    bool operator==(const DisplayLabel &) const = default;
};

class SharedState {
public:
    explicit SharedState(DesktopServices &desktop);
    ~SharedState();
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

    // datPrimaryRS over the "Contacts" table and datprimaryrs over "Applications". Made on first
    // use from the installed record store (raises when none is installed); closed until their
    // DatabaseName is set and they are refreshed.
    BoundCursor &contactsCursor();
    BoundCursor &applicationsCursor();

    // Label9 names the main character, Label10 the helper character.
    DisplayLabel &label9() { return m_label9; }
    const DisplayLabel &label9() const { return m_label9; }
    DisplayLabel &label10() { return m_label10; }
    const DisplayLabel &label10() const { return m_label10; }

    // The help file the Help command opens; empty until the start-up run sets it.
    const QString &helpFile() const { return m_helpFile; }
    void setHelpFile(const QString &path) { m_helpFile = path; }

private:
    LiveSettings m_liveSettings;
    HiddenCells m_hiddenCells;
    FileChooser m_common;
    CharacterRef m_mainCharacter;
    CharacterRef m_helperCharacter;
    std::unique_ptr<BoundCursor> m_contactsCursor;
    std::unique_ptr<BoundCursor> m_applicationsCursor;
    DisplayLabel m_label9;
    DisplayLabel m_label10;
    QString m_helpFile;
};

} // namespace tw
