// SPDX-License-Identifier: GPL-3.0-or-later
// The shut-down request against a fake logind (python3-dbusmock) on a private bus that stands
// in for the system bus. The machine's own system bus is never used: the test checks that the
// system bus connection reaches its private bus before it asks for anything.
#include "host/desktop/LinuxDesktop.h"

#include "src/platform/Failure.h"
#include "tests/support/QtPrinters.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace tw {
namespace {

const QString Logind = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");

class Shutdown : public testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const QString &candidate :
             {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable("python3")}) {
            if (!candidate.isEmpty() &&
                QProcess::execute(candidate,
                                  {QStringLiteral("-c"), QStringLiteral("import dbusmock")}) == 0) {
                s_python = candidate;
                break;
            }
        }
        if (s_python.isEmpty())
            return;

        s_bus = new QProcess;
        s_bus->start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        if (!s_bus->waitForStarted() || !s_bus->waitForReadyRead(10000))
            return;
        const QByteArray address = s_bus->readLine().trimmed();
        if (address.isEmpty())
            return;
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);

        // The system bus connection must be the private bus, not the machine's.
        const QString privateName = QStringLiteral("tw-shutdown-test");
        QDBusConnection direct =
            QDBusConnection::connectToBus(QString::fromUtf8(address), privateName);
        const auto busId = [](const QDBusConnection &bus) {
            const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
            return reply.arguments().value(0).toString();
        };
        const QString privateId = busId(direct);
        s_onPrivateBus = !privateId.isEmpty() && busId(QDBusConnection::systemBus()) == privateId;
        QDBusConnection::disconnectFromBus(privateName);
    }

    static void TearDownTestSuite() {
        if (s_bus) {
            s_bus->kill();
            s_bus->waitForFinished();
            delete s_bus;
            s_bus = nullptr;
        }
    }

    void SetUp() override {
        if (s_python.isEmpty())
            GTEST_SKIP() << "python3-dbusmock is not installed";
        ASSERT_TRUE(s_bus && s_bus->state() == QProcess::Running) << "no private bus";
        ASSERT_TRUE(s_onPrivateBus) << "the system bus connection is not the private bus";
        ASSERT_TRUE(m_folder.isValid());
    }

    void TearDown() override { stopLogind(); }

    // A fake logind on the private bus, logging the calls it gets.
    void startLogind() {
        m_logind = std::make_unique<QProcess>();
        m_logind->start(s_python, {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                   QStringLiteral("--template"), QStringLiteral("logind"),
                                   QStringLiteral("-l"), logPath()});
        ASSERT_TRUE(m_logind->waitForStarted());
        ASSERT_TRUE(waitForLogind(true)) << m_logind->readAllStandardError().toStdString();
    }

    void stopLogind() {
        if (!m_logind)
            return;
        m_logind->terminate();
        m_logind->waitForFinished();
        m_logind.reset();
        waitForLogind(false);
    }

    static bool waitForLogind(bool present) {
        const QDeadlineTimer deadline(10000);
        while (QDBusConnection::systemBus().interface()->isServiceRegistered(Logind).value() !=
               present) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(20);
        }
        return true;
    }

    // Replaces the fake's PowerOff with one running the given Python code.
    static void replacePowerOff(const QString &code) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            Logind, LogindPath, QStringLiteral("org.freedesktop.DBus.Mock"),
            QStringLiteral("AddMethod"));
        call << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PowerOff")
             << QStringLiteral("b") << QString() << code;
        const QDBusMessage reply = QDBusConnection::systemBus().call(call);
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage();
    }

    QString logPath() const { return m_folder.filePath(QStringLiteral("logind.log")); }

    // The calls the fake logged, without their times: "PowerOff True".
    QStringList loggedCalls() const {
        QFile log(logPath());
        QStringList calls;
        if (!log.open(QIODevice::ReadOnly))
            return calls;
        for (const QByteArray &line : log.readAll().split('\n')) {
            if (!line.isEmpty())
                calls << QString::fromUtf8(line.mid(line.indexOf(' ') + 1));
        }
        return calls;
    }

    static std::string failureOf(LinuxDesktop &desktop) {
        try {
            desktop.requestShutdown();
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.number(), FailureNumber::General);
            return failure.description();
        }
        return "no failure";
    }

    static inline QString s_python;
    static inline QProcess *s_bus = nullptr;
    static inline bool s_onPrivateBus = false;
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_logind;
};

TEST_F(Shutdown, AsksLogindToPowerOffInteractively) {
    startLogind();
    LinuxDesktop desktop;
    desktop.requestShutdown();
    EXPECT_EQ(loggedCalls(), QStringList({QStringLiteral("PowerOff True")}));
}

TEST_F(Shutdown, RaisesWhenLogindRefuses) {
    startLogind();
    replacePowerOff(QStringLiteral(
        "raise dbus.exceptions.DBusException('Interactive authentication required.', "
        "name='org.freedesktop.DBus.Error.InteractiveAuthorizationRequired')"));
    LinuxDesktop desktop;
    const std::string description = failureOf(desktop);
    EXPECT_NE(description.find("Interactive authentication required."), std::string::npos)
        << description;
    EXPECT_NE(description.find("InteractiveAuthorizationRequired"), std::string::npos)
        << description;
}

TEST_F(Shutdown, RaisesWhenThereIsNoLogind) {
    LinuxDesktop desktop;
    const std::string description = failureOf(desktop);
    EXPECT_NE(description.find("ServiceUnknown"), std::string::npos) << description;
}

TEST_F(Shutdown, TimersRunWhileLogindDecides) {
    startLogind();
    replacePowerOff(QStringLiteral("import time; time.sleep(0.5)"));
    bool timerRan = false;
    QTimer::singleShot(20, [&timerRan] { timerRan = true; });
    LinuxDesktop desktop;
    desktop.requestShutdown();
    EXPECT_TRUE(timerRan);
}

} // namespace
} // namespace tw
