// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The start-up module: the procedures the start-up run calls once the characters are loaded,
// and a few that later handlers call again. Each takes the system's context; none guards its
// own failures (apart from the animation plays, which go through PlayQuietly), so a failure
// passes to the caller.
//
// BuildMainCommands sets the main and helper character references in the shared state; the
// other procedures that touch a character use those references.

#include "src/state/SystemContext.h"

#include <QString>

class QWidget;

namespace tw {

// Fills the main agent's command list: the fixed entries, one voice-only entry per row of the
// applications table, the closing separator and Quit. Expects an empty list. Application entries
// the platform rejects (FailureNumber::CommandRejected) are left out and reported together with
// their descriptions, and the applications window is shown; the rest of the list is built all
// the same. Other failures among the applications end their walk silently.
void BuildMainCommands(SystemContext &context);

// The introduction: greeting with the part of the day, the time and date, and the tip of the
// day when chosen. On a first run (hidden cell NewUsr holds "1") a welcome takes its place.
void GreetUser(SystemContext &context);

// The desktop's run prompt; an empty title or prompt gives the default text.
void ShowRunDialog(SystemContext &context, QWidget *owner, const QString &title,
                   const QString &prompt);
// Writes the pending character paths and the live settings back to the settings store.
void SaveSettings(SystemContext &context);
// "Start Agent Small" and "Display Options Window".
void ApplyStartOptions(SystemContext &context);
// Moves both characters to their saved places when "Save Position" is on, then applies the
// idle animation choice.
void RestorePositions(SystemContext &context);
// Tells the user when another program shares either character.
void AnnounceOtherClients(SystemContext &context);
// Unloads both characters and loads them again from the paths in the hidden cells AA and AB.
void ReloadCharacters(SystemContext &context);
// The shared chooser Common starts in the folder of the shipped characters.
void SetCharacterFolder(SystemContext &context);
// The help file is Help.chm in the program's folder.
void SetHelpFile(SystemContext &context);

// The folder of the shipped characters: the agent control's registered help folder followed
// by "Chars" (the bare "Chars" when nothing is registered).
QString characterFolder();

// "&Disable Idle Animation" (ChkBalloon) checked turns idle animation off for both characters,
// unchecked turns it on; a character that is not loaded is left alone.
void applyIdleAnimationChoice(SystemContext &context);

// The product web site: the WebSite setting, or the default address when it is missing or empty.
QString productWebSite();

} // namespace tw
