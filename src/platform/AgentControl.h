// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The agent platform as the system sees it: one control (Agent1 on the settings window) that
// loads characters from character files under an ID, hands out references to them and reports
// what the user does with them as signals.
//
// Data flow: the system loads "AgentA" and "AgentB", fetches them by ID with item() whenever it
// needs them, and queues requests on them (AgentCharacter). The service carries the queues out
// later and raises the events below on the Qt main thread, one at a time; each signal is one of
// the platform's events, named after it.
//
// Implementations keep each loaded character's object alive until it is unloaded and return the
// same object for every lookup of its ID, so that references taken earlier stay valid exactly as
// long as the character is loaded.

#include "src/platform/AgentCharacter.h"
#include "src/platform/CharacterRef.h"

#include <QObject>
#include <QString>
#include <memory>

namespace tw {

class AgentControl : public QObject {
    Q_OBJECT

public:
    // Why a character became visible or hidden, numbered as the platform numbers it.
    enum class VisibilityCause {
        NeverShown = 0,
        UserHid = 1,
        UserShowed = 2,
        ProgramHid = 3,
        ProgramShowed = 4,
        OtherProgramHid = 5,
        OtherProgramShowed = 6,
        UserHidFromMenu = 7,
    };
    Q_ENUM(VisibilityCause)

    using QObject::QObject;

    // Characters.Load: loads the character file under the ID. Raises a Failure when the file
    // cannot be loaded or the ID is already in use.
    virtual void load(const QString &characterId, const QString &path) = 0;
    // Characters.Item: the character loaded under the ID (exact comparison). Raises
    // FailureNumber::CharacterNotLoaded when there is none.
    CharacterRef item(const QString &characterId) const;
    // Characters.Unload: the character is gone and every reference to it fails from now on.
    // Unloading an ID that is not loaded does nothing.
    virtual void unload(const QString &characterId) = 0;

    // PropertySheet.Visible: the platform's own options window.
    virtual bool isPropertySheetVisible() const = 0;
    virtual void setPropertySheetVisible(bool visible) = 0;

signals:
    // The user chose or spoke a command entry; name is the entry's Name.
    void command(const QString &characterId, const QString &name);
    // button: 1 left, 2 right, 4 middle (+0x2000 on the task-bar icon); shift: 1 Shift, 2 Ctrl,
    // 4 Alt, added together; x, y: the pointer in screen pixels.
    void dblClick(const QString &characterId, int button, int shift, int x, int y);
    void dragComplete(const QString &characterId, int button, int shift, int x, int y);
    void show(const QString &characterId, tw::AgentControl::VisibilityCause cause);
    void hide(const QString &characterId, tw::AgentControl::VisibilityCause cause);
    void idleStart(const QString &characterId);
    void idleComplete(const QString &characterId);
    // The platform is going away; no character can be relied on after this.
    void shutdown();
    // The user applied a change in the property sheet.
    void agentPropertyChange();

protected:
    // The character loaded under the ID, or null when there is none.
    virtual std::shared_ptr<AgentCharacter> findCharacter(const QString &characterId) const = 0;
};

} // namespace tw
