// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A private session bus for the test program, the real engine (virtual clock, scripted speech)
// with two hand-built characters, the service published on its own connection, and a client
// on another connection, so every call crosses the bus as another program's would. Calls are
// made asynchronously while the event loop runs, because the service lives on this thread.

#include "host/agent/bus/AgentBus.h"
#include "tests/engine/EngineHarness.h"
#include "tests/support/QtPrinters.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantList>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace tw::test {

// Signals of the service as "Command AgentA TellJoke".
class SignalLog : public QObject {
    Q_OBJECT
public:
    QStringList lines;
public Q_SLOTS:
    void record(const QDBusMessage &message);
};

class BusTest : public testing::Test {
public:
    // Runs the event loop until done() holds or 5 s have passed.
    static bool waitFor(const std::function<bool()> &done);
    template <typename T> static bool waitForFuture(const std::future<T> &future) {
        return waitFor(
            [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    }

protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    virtual AgentBus::Mode mode() const { return AgentBus::Mode::Normal; }

    // A new connection to the private bus, as another program would have; disconnect() closes
    // it (every copy must be gone for the bus to see the program leave).
    QDBusConnection connect();
    void disconnect(QDBusConnection &connection);

    // A method of the Agent object called by the client (or by another connection).
    QDBusMessage call(const QString &method, const QVariantList &args = {});
    QDBusMessage callFrom(const QDBusConnection &from, const QString &method,
                          const QVariantList &args = {});
    // A method of the Testing object.
    QDBusMessage callTesting(const QString &method, const QVariantList &args = {});
    QDBusMessage callPath(const QDBusConnection &from, const QString &path,
                          const QString &interface, const QString &method,
                          const QVariantList &args);

    static QString address() { return s_address; }

    EngineHarness h;
    std::shared_ptr<EngineCharacter> agentA;
    std::shared_ptr<EngineCharacter> agentB;
    QDBusConnection server{QString()};
    QDBusConnection client{QString()};
    std::unique_ptr<AgentBus> bus;
    SignalLog signalLog;

private:
    static inline QString s_address;
    static inline QProcess *s_daemon = nullptr;
    static inline int s_connections = 0;
};

// The reply's error as "name: message", or "ok".
std::string outcome(const QDBusMessage &reply);

} // namespace tw::test
