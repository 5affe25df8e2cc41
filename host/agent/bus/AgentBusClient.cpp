// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/bus/AgentBusClient.h"

#include "host/agent/bus/AgentBusTypes.h"

#include <QDBusError>
#include <QDBusMessage>

namespace tw {

namespace {

constexpr int CallTimeoutMs = 10000;

bool fail(QString *error, const QString &why) {
    if (error)
        *error = why;
    return false;
}

} // namespace

bool sendCommandToRunningProgram(const QString &name, QString *error) {
    return sendCommandToRunningProgram(QDBusConnection::sessionBus(), name, error);
}

bool sendCommandToRunningProgram(const QDBusConnection &connection, const QString &name,
                                 QString *error) {
    if (name.isEmpty())
        return fail(error, QStringLiteral("--command needs the name of a command."));
    if (!connection.isConnected())
        return fail(error, QStringLiteral("There is no session bus to reach Tumblewick on (%1).")
                               .arg(connection.lastError().message()));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(AgentBusName::Service), QString::fromLatin1(AgentBusName::AgentPath),
        QString::fromLatin1(AgentBusName::AgentInterface), QStringLiteral("SendCommand"));
    call << QString::fromLatin1(AgentBusName::MainCharacter) << name;
    // Never start a program through bus activation: only a running one is asked.
    call.setAutoStartService(false);
    const QDBusMessage reply = connection.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return fail(error, QStringLiteral("Tumblewick is not running."));
    return fail(error, reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
}

} // namespace tw
