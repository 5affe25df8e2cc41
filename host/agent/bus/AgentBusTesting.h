// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The test-mode object of the session-bus interface (/org/farrowby/Tumblewick/Testing,
// org.farrowby.Tumblewick.Testing): it stands in for the person at the screen. It double-clicks
// and drags characters (the pointer must be on a visible character, as it would have to be for
// a person), hides one from its menu, lists the open windows and dialogs, types into their text
// fields, clicks their buttons and takes screenshots, and speaks to the characters from a
// recording. AgentBus publishes it only in test mode.

#include "host/agent/bus/AgentBusTypes.h"
#include "host/agent/bus/BusService.h"
#include "host/agent/engine/AgentEngine.h"

namespace tw {

class AgentBusTesting : public BusService {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.farrowby.Tumblewick.Testing")
public:
    AgentBusTesting(AgentEngine &engine, QDBusConnection connection, QObject *parent = nullptr);

public Q_SLOTS:
    // Left button, no keys; x, y on the screen.
    Q_SCRIPTABLE void DblClick(const QString &characterId, int x, int y);
    // Presses the left button at (fromX, fromY), moves the character with the pointer and
    // lets go at (toX, toY).
    Q_SCRIPTABLE void Drag(const QString &characterId, int fromX, int fromY, int toX, int toY);
    // The Hide entry of the character's pop-up menu.
    Q_SCRIPTABLE void HideFromMenu(const QString &characterId);
    // Speaks a command: the recording (absolute path of a WAV file, best 16 kHz mono) is heard
    // as if said while the listening key is held, then the key is let go. A recognized command
    // arrives as the Command event, as one chosen from the menu would.
    Q_SCRIPTABLE void Hear(const QString &path);

    // Visible top-level windows that are dialogs (message boxes, input boxes, file choosers
    // and the program's dialogs).
    Q_SCRIPTABLE QList<tw::BusWindow> Dialogs();
    // Every visible top-level window.
    Q_SCRIPTABLE QList<tw::BusWindow> Windows();
    // Clicks the button (by its text without access-key marks, or its object name) of the
    // visible window with that object name or title, as the user would. The click happens
    // after the reply, so a dialog the click opens does not hold the caller up.
    Q_SCRIPTABLE void AnswerDialog(const QString &window, const QString &button);
    // Types text into the window's field of that object name (empty: its only text field).
    Q_SCRIPTABLE void SetDialogText(const QString &window, const QString &field,
                                    const QString &text);
    // Saves the whole screen as a PNG file; path must be absolute and end in ".png".
    Q_SCRIPTABLE void Screenshot(const QString &path);

private:
    void onCharacter(const QString &characterId, int x, int y) const;

    AgentEngine &m_engine;
};

} // namespace tw
