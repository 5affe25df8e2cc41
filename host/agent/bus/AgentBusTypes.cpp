// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/bus/AgentBusTypes.h"

#include <QDBusMetaType>

namespace tw {

// Writes the bus structures into D-Bus messages, reads them back and registers them with Qt. D-Bus
// structs carry no field names, so each pair of operators must name the same fields in the same
// order, which also fixes the struct's signature; a field added or moved on one side alone breaks
// reading.
QDBusArgument &operator<<(QDBusArgument &argument, const BusCommandEntry &entry) {
    argument.beginStructure();
    argument << entry.name << entry.caption << entry.voice << entry.enabled << entry.visible;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, BusCommandEntry &entry) {
    argument.beginStructure();
    argument >> entry.name >> entry.caption >> entry.voice >> entry.enabled >> entry.visible;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const BusWindow &window) {
    argument.beginStructure();
    argument << window.objectName << window.className << window.title << window.text
             << window.buttons;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, BusWindow &window) {
    argument.beginStructure();
    argument >> window.objectName >> window.className >> window.title >> window.text >>
        window.buttons;
    argument.endStructure();
    return argument;
}

void registerAgentBusTypes() {
    qDBusRegisterMetaType<BusCommandEntry>();
    // The lists are types of their own to Qt, and methods such as Windows() reply with them.
    qDBusRegisterMetaType<QList<BusCommandEntry>>();
    qDBusRegisterMetaType<BusWindow>();
    qDBusRegisterMetaType<QList<BusWindow>>();
}

} // namespace tw
