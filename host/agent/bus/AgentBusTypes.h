// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Names and structured values of the session-bus interface, shared by the service and its
// clients. Structures travel as D-Bus structs; registerAgentBusTypes() must run before either
// side marshals one.

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace tw {

namespace AgentBusName {
inline constexpr char Service[] = "org.farrowby.Tumblewick";
inline constexpr char AgentPath[] = "/org/farrowby/Tumblewick/Agent";
inline constexpr char AgentInterface[] = "org.farrowby.Tumblewick.Agent";
// Offered only in test mode; absent otherwise, so its methods cannot be reached at all.
inline constexpr char TestingPath[] = "/org/farrowby/Tumblewick/Testing";
inline constexpr char TestingInterface[] = "org.farrowby.Tumblewick.Testing";
// The character `tumblewick --command NAME` chooses the command on.
inline constexpr char MainCharacter[] = "AgentA";
} // namespace AgentBusName

// D-Bus error names the service answers with; the message says what was wrong.
namespace AgentBusError {
inline constexpr char UnknownCharacter[] = "org.farrowby.Tumblewick.Error.UnknownCharacter";
inline constexpr char UnknownCommand[] = "org.farrowby.Tumblewick.Error.UnknownCommand";
inline constexpr char CommandDisabled[] = "org.farrowby.Tumblewick.Error.CommandDisabled";
inline constexpr char UnknownAnimation[] = "org.farrowby.Tumblewick.Error.UnknownAnimation";
inline constexpr char UnknownRequest[] = "org.farrowby.Tumblewick.Error.UnknownRequest";
inline constexpr char NotHeld[] = "org.farrowby.Tumblewick.Error.NotHeld";
inline constexpr char InvalidArgument[] = "org.farrowby.Tumblewick.Error.InvalidArgument";
inline constexpr char AccessDenied[] = "org.farrowby.Tumblewick.Error.AccessDenied";
inline constexpr char NoSuchWindow[] = "org.farrowby.Tumblewick.Error.NoSuchWindow";
inline constexpr char NoSuchControl[] = "org.farrowby.Tumblewick.Error.NoSuchControl";
// The character service refused the request; the message is its failure description.
inline constexpr char Failed[] = "org.farrowby.Tumblewick.Error.Failed";
} // namespace AgentBusError

// One entry of a character's command list: a(sssbb).
struct BusCommandEntry {
    QString name;
    QString caption;
    QString voice;
    bool enabled = true;
    bool visible = true;

    friend bool operator==(const BusCommandEntry &, const BusCommandEntry &) = default;
};

// An open top-level window, as the test interface reports it: a(ssssas). text is a message
// box's message, an input box's label, or else the window's visible label texts, one a line.
// buttons are the visible buttons' texts without their access-key marks.
struct BusWindow {
    QString objectName;
    QString className;
    QString title;
    QString text;
    QStringList buttons;
};

QDBusArgument &operator<<(QDBusArgument &argument, const BusCommandEntry &entry);
const QDBusArgument &operator>>(const QDBusArgument &argument, BusCommandEntry &entry);
QDBusArgument &operator<<(QDBusArgument &argument, const BusWindow &window);
const QDBusArgument &operator>>(const QDBusArgument &argument, BusWindow &window);

// Registers the structures with Qt's D-Bus type system; safe to call more than once.
void registerAgentBusTypes();

} // namespace tw

Q_DECLARE_METATYPE(tw::BusCommandEntry)
Q_DECLARE_METATYPE(tw::BusWindow)
