// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every object the service publishes on the session bus shares: each method call from
// the bus runs through answer(), which first checks that the caller runs as this user, then
// turns a refusal (BusError) or a failure of the character service into a D-Bus error reply
// with a clear message, so no argument from the bus can bring the program down.

#include "src/platform/Failure.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QString>

#include <exception>
#include <type_traits>

namespace tw {

// A call from the bus that cannot be carried out; name is one of AgentBusError.
struct BusError {
    const char *name;
    QString message;
};

class BusService : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit BusService(QDBusConnection connection, QObject *parent = nullptr);

    const QDBusConnection &connection() const { return m_connection; }

protected:
    // Runs a method's body for the caller on the bus; on refusal the caller gets an error reply
    // and the (ignored) return value is a default one.
    template <typename Body> auto answer(Body &&body) -> std::invoke_result_t<Body> {
        try {
            checkCaller();
            return body();
        } catch (const BusError &e) {
            refuse(e.name, e.message);
        } catch (const Failure &e) {
            refuse(failureError(e.number()), QString::fromStdString(e.description()));
        } catch (const std::exception &e) {
            refuse("org.freedesktop.DBus.Error.Failed", QString::fromUtf8(e.what()));
        }
        return std::invoke_result_t<Body>();
    }

    // The caller's unique name on the bus, or empty for a call from inside the program.
    QString caller() const;

private:
    void checkCaller();
    void refuse(const char *name, const QString &message);
    static const char *failureError(std::int32_t number);

    QDBusConnection m_connection;
    QHash<QString, bool> m_sameUser; // unique name -> runs as this user
};

} // namespace tw
