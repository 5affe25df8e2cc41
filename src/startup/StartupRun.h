// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Start-up: everything between launching the system and the main agent standing on the desktop
// having greeted the user.
//
// The composition root builds the host services, installs the settings and record stores, sets
// the program's folder, makes a SystemContext and calls StartupRun::run() once. The run shows
// the splash window (frmLoad) whenever it stops for the user, fills the live settings from the
// settings store, binds the two table files to the shared cursors, and then takes one of four
// ways:
//   - a new user (or a fresh installation without a settings key): the new user wizard
//     (frmNewUser), whose Finish stores the answers and calls run() again;
//   - another copy already running: a notice, then the system ends;
//   - character files that are the same, missing or unloadable: the character error dialog
//     (frmChrErr), which stores new paths and ends the system;
//   - a normal start: both characters loaded, the main agent's command menu built
//     (BuildMainCommands), sizes recorded, the main agent shown, then the start-up helpers and
//     the greeting (OtherImportaintStuff.h).
// Any other failure in the run is shown in a message box and ends the system.
//
// The helper agent's address-book commands (SetUpAgentBCmds.h) live here too; the command
// dispatcher calls them.

#include "src/state/SystemContext.h"

#include <QObject>
#include <memory>

namespace tw {

class frmChrErr;
class frmLoad;
class frmNewUser;
class Failure;

class StartupRun : public QObject {
    Q_OBJECT

public:
    // Which way the run took.
    enum class Outcome {
        Wizard,         // the new user wizard is open
        SecondInstance, // refused; the system was ended
        CharacterError, // the character error dialog is open
        Started,        // the main agent is on the desktop
        Failed,         // a failure was reported and the system was ended
    };
    Q_ENUM(Outcome)

    explicit StartupRun(SystemContext &context, QObject *parent = nullptr);
    ~StartupRun() override;

    // Performs the start-up run. Returns once the characters' requests are queued, or once the
    // wizard or the character error dialog is shown.
    Outcome run();

    // The windows, made on first use; null before. A start that runs straight through never
    // makes the splash.
    frmLoad *splash() const { return m_frmLoad.get(); }
    frmNewUser *wizard() const { return m_frmNewUser.get(); }
    frmChrErr *characterErrorDialog() const { return m_frmChrErr.get(); }

private:
    Outcome perform();
    void showSplash();
    void readSettings();
    void bindTables();
    bool isNewUser() const;
    Outcome refuseSecondInstance();
    Outcome showWizard();
    Outcome showCharacterError();
    // The failure message of a character that cannot be used, then the character error dialog.
    Outcome characterFailure(const Failure &failure);
    void loadCharacters();
    void placeCharacters();

    SystemContext &m_context;
    QString m_mainPath;
    QString m_helperPath;
    std::unique_ptr<frmLoad> m_frmLoad;
    std::unique_ptr<frmNewUser> m_frmNewUser;
    std::unique_ptr<frmChrErr> m_frmChrErr;
};

} // namespace tw
