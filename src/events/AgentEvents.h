// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The system's answers to what the character service reports besides commands (those go to the
// command dispatcher):
//   DblClick             stops both characters and puts both into their rest pose
//   DragComplete         stores where both characters stand
//   Show, Hide           keep the helper agent on the desktop only while it has commands
//   IdleStart/Complete   with "Hide when Idle" on, shrink both characters to nothing and give
//                        them back their sizes recorded at start
//   Shutdown             stores the positions (when the characters are there) and ends the
//                        system
//   AgentPropertyChange  the main agent confirms a change made in the property sheet
//
// Every handler looks the characters up by ID when its event comes and keeps nothing between
// events. "Hide when Idle" is read from the live check box at each event, so a change in the
// settings window acts before OK. connectTo() wires the handlers to the service's signals; the
// handlers are public so tests can raise an event directly.

#include "src/platform/AgentControl.h"
#include "src/state/SystemContext.h"

#include <QObject>

namespace tw {

class AgentEvents : public QObject {
    Q_OBJECT

public:
    explicit AgentEvents(SystemContext &context, QObject *parent = nullptr);

    // Each signal of the control but Command reaches its handler. A failure that escapes a
    // handler is reported in a message box and ends the system.
    void connectTo(AgentControl &agent);

    void DblClick(const QString &characterId, int button, int shift, int x, int y);
    void DragComplete(const QString &characterId, int button, int shift, int x, int y);
    void Show(const QString &characterId, AgentControl::VisibilityCause cause);
    void Hide(const QString &characterId, AgentControl::VisibilityCause cause);
    void IdleStart(const QString &characterId);
    void IdleComplete(const QString &characterId);
    void Shutdown();
    void AgentPropertyChange();

private:
    SystemContext &m_context;
};

// Writes AgentATop, AgentALeft, AgentBTop and AgentBLeft, in that order, from where the two
// characters stand now. A character that is not loaded raises before anything of it is written.
void StorePositions(SystemContext &context);

} // namespace tw
