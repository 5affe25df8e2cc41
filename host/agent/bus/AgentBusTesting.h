// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The test-mode object of the session-bus interface (/org/farrowby/Tumblewick/Testing,
// org.farrowby.Tumblewick.Testing): it stands in for the person at the screen. It double-clicks
// and drags characters (the pointer must be on a visible character, as it would have to be for
// a person), hides one from its menu, lists the open windows and dialogs, types into their text
// fields, clicks their buttons and takes screenshots, and speaks to the characters from a
// recording. It also reaches every control of those windows as a user would: clicking buttons,
// check boxes and tabs (with Shift, Ctrl or Alt held), choosing list and combo box entries,
// reading a control back, and closing a window with its close box. The characters' icons in the
// notification area are reached directly (a test display has no panel to click on): listed,
// clicked, and their menus read and chosen from. AgentBus publishes it only in test mode.

#include "host/agent/bus/AgentBusTypes.h"
#include "host/agent/bus/BusService.h"
#include "host/agent/engine/AgentEngine.h"

#include <QVariantMap>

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
    // Clicks the control (object name, or a button's text without access-key marks) with the
    // left button: a press and a release at its centre carrying the keys held ("", "Shift",
    // "Ctrl", "Alt", joined with "+"). After the reply, as AnswerDialog.
    Q_SCRIPTABLE void Click(const QString &window, const QString &control, const QString &keys);
    // Chooses an entry of a list, combo box or tab control, by its text or as "#N" (counted
    // from 0), the way a user picks it: a click on the list entry or the tab, or a pick from
    // the combo box's drop-down. After the reply.
    Q_SCRIPTABLE void Choose(const QString &window, const QString &control, const QString &entry);
    // What the user sees of a control: class, objectName, text, checkState (0 unchecked,
    // 1 checked, 2 the third state), enabled, visible, readOnly, focused, toolTip, entries,
    // current, maxLength; each key only where the control has it.
    Q_SCRIPTABLE QVariantMap ReadControl(const QString &window, const QString &control);
    // The window manager's close request, as the window's close box gives it. After the reply.
    Q_SCRIPTABLE void CloseWindow(const QString &window);
    // "objectName (Class)" of every named control of the window.
    Q_SCRIPTABLE QStringList Controls(const QString &window);
    // Saves the whole screen as a PNG file; path must be absolute and end in ".png".
    Q_SCRIPTABLE void Screenshot(const QString &path);

    // The characters' icons in the notification area: character ID -> {toolTip, characterVisible
    // (the character is shown), iconSet (the icon has a picture)}.
    Q_SCRIPTABLE QVariantMap TrayIcons();
    // The icon's context menu as it would open now: name is the command's name or the menu's
    // own entry ("menuTitle", "menuHide", "menuShow", "menuAdvanced"; "-" for a separator),
    // caption the text shown, enabled whether it can be chosen.
    Q_SCRIPTABLE QList<tw::BusCommandEntry> TrayMenu(const QString &characterId);
    // Chooses an entry of that menu by its text without access-key marks or its name. After
    // the reply, as Choose.
    Q_SCRIPTABLE void TrayChoose(const QString &characterId, const QString &entry);
    // A left click on the icon. After the reply.
    Q_SCRIPTABLE void TrayClick(const QString &characterId);

private:
    void onCharacter(const QString &characterId, int x, int y) const;

    AgentEngine &m_engine;
};

} // namespace tw
