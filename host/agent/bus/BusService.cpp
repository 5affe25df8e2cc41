// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/bus/BusService.h"

#include "host/agent/bus/AgentBusTypes.h"

#include <QDBusConnectionInterface>

#include <unistd.h>

namespace tw {

namespace {
// Callers come and go (each `tumblewick --command` is a new one): forget them past this many.
constexpr qsizetype CallerCacheLimit = 256;
} // namespace

BusService::BusService(QDBusConnection connection, QObject *parent)
    : QObject(parent), m_connection(std::move(connection)) {}

QString BusService::caller() const {
    return calledFromDBus() ? message().service() : QString();
}

void BusService::checkCaller() {
    const QString name = caller();
    if (name.isEmpty())
        return;
    auto it = m_sameUser.constFind(name);
    if (it == m_sameUser.constEnd()) {
        // A session bus admits only its user, but a bus opened to others must not hand them the
        // characters (and, in test mode, the dialogs).
        bool same = false;
        if (QDBusConnectionInterface *bus = m_connection.interface()) {
            const QDBusReply<uint> uid = bus->serviceUid(name);
            same = uid.isValid() && uid.value() == ::getuid();
        }
        if (m_sameUser.size() >= CallerCacheLimit)
            m_sameUser.clear();
        it = m_sameUser.insert(name, same);
    }
    if (!*it)
        throw BusError{AgentBusError::AccessDenied,
                       QStringLiteral("Only programs of the same user may use the characters.")};
}

void BusService::refuse(const char *name, const QString &message) {
    if (calledFromDBus())
        sendErrorReply(QString::fromLatin1(name), message);
    else
        throw Failure(FailureNumber::General, message.toStdString());
}

const char *BusService::failureError(std::int32_t number) {
    switch (number) {
    case FailureNumber::CharacterNotLoaded:
        return AgentBusError::UnknownCharacter;
    case FailureNumber::AnimationNotFound:
        return AgentBusError::UnknownAnimation;
    default:
        return AgentBusError::Failed;
    }
}

} // namespace tw
