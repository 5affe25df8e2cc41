// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Command handling: what happens when the user chooses or speaks a command of either character.
//
// Data flow: the platform's command event carries an entry's Name to DispatchCommand. The
// dispatcher fetches both characters by ID, closes a note file an earlier command left open and
// tests the name against its table of 26 names, in order, case and all; the first equal name
// runs its action. Some actions end the command; the rest, and names no row knows, go on to the
// name lookups: an application entry of that name is started (ApplicationLaunch.h), else a
// contact of that name is read out (ContactReadOut.h), else a note of that name is read out
// (NoteReader.h). The routines the table calls live beside it: DesktopCommands.h (clipboard,
// shut-down, wave file) and ThankYouAndJoke.h.
//
// Failures are skipped step by step: a character that is not loaded, an animation it lacks, a
// window or program that cannot be started leave out that one step and the next one runs. The
// application lookup and the wave-file command answer their failures themselves. The
// characters' requests are only queued; nothing here waits for them.

#include "src/commands/NoteFile.h"
#include "src/state/SystemContext.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace tw {

class frmPrompt;

class CommandDispatcher {
public:
    explicit CommandDispatcher(SystemContext &context);
    ~CommandDispatcher();
    CommandDispatcher(const CommandDispatcher &) = delete;
    CommandDispatcher &operator=(const CommandDispatcher &) = delete;

    // The handler of the agent control's command event: name is the chosen or spoken entry's
    // Name. Returns when the command's requests are queued (after a modal box or dialog the
    // command opened has been answered).
    void DispatchCommand(const QString &name);

    // The names the table answers, in its order; any other name goes straight to the lookups.
    static QStringList tableNames();

    // The prompt window, once ShowPrompt has made it; null before.
    frmPrompt *promptWindow() const { return m_prompt.get(); }
    // Shows the prompt window (modeless), making it on first use.
    void showPrompt();
    // Whether a note search left the note file open.
    bool isNoteFileOpen() const { return m_noteFile.isOpen(); }

private:
    // The name lookups, in their order.
    void runLookups(const QString &name, const CharacterRef &main, const CharacterRef &helper);

    SystemContext &m_context;
    NoteFile m_noteFile;
    std::unique_ptr<frmPrompt> m_prompt;
};

} // namespace tw
