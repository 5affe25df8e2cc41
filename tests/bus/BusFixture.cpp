// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/bus/BusFixture.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QProcess>
#include <QTest>

namespace tw::test {

// Runs a private dbus-daemon for the suite, publishes an AgentBus on one connection to it in every
// test and drives that service from a second connection. SetUpTestSuite has to store the daemon's
// address before SetUp can connect, and SetUp subscribes signalLog before a test makes its first
// call. Calls to the service funnel through callPath, which keeps the event loop turning until the
// reply is in, so signals that arrive meanwhile are logged as text lines here.
void SignalLog::record(const QDBusMessage &message) {
    QStringList words{message.member()};
    // The signal's name comes first, then its arguments in order. An argument with no string form
    // adds an empty word, which shows as two spaces in a row.
    for (const QVariant &v : message.arguments())
        words.append(v.toString());
    lines.append(words.join(u' '));
}

void BusTest::SetUpTestSuite() {
    s_daemon = new QProcess;
    s_daemon->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
    // The daemon prints its address once it is up, so the first output doubles as the ready sign.
    // Returning early leaves s_address unset in a first suite, and SetUp then fails each test with
    // a clear message.
    if (!s_daemon->waitForStarted() || !s_daemon->waitForReadyRead(10000))
        return;
    // The printed line ends in a newline, which must not become part of the address.
    s_address = QString::fromUtf8(s_daemon->readLine().trimmed());
    // Nothing in the test program may reach the machine's own session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", s_address.toUtf8());
}

void BusTest::TearDownTestSuite() {
    if (s_daemon) {
        s_daemon->kill();
        s_daemon->waitForFinished();
        delete s_daemon;
        s_daemon = nullptr;
    }
}

void BusTest::SetUp() {
    // A fatal failure in SetUp skips the test body but still runs TearDown, so TearDown has to
    // cope with a null bus and unconnected handles.
    ASSERT_FALSE(s_address.isEmpty()) << "no private session bus";
    agentA = h.load("AgentA", makeCharacter("Wick"));
    agentB = h.load("AgentB", makeCharacter("Tumble"));
    EngineCommands &commands = agentA->commands();
    // The three commands differ on purpose: one has both texts and both flags, one an empty second
    // text, one an empty third text.
    commands.add("TellJoke", "Tell a &Joke", "(Tell [a] Joke|Joke)", true, true);
    commands.add("Secret", "", "Secret", true, false);
    commands.add("Later", "&Later", "", false, true);

    server = connect();
    client = connect();
    ASSERT_TRUE(server.isConnected() && client.isConnected());
    bus = std::make_unique<AgentBus>(*h.engine, server, mode());
    ASSERT_TRUE(bus->start()) << bus->errorString();
    // The empty service name accepts the signal from any sender, and a slot taking the whole
    // QDBusMessage fits every signature.
    for (const char *name : {"Command", "DblClick", "DragComplete", "Shown", "Hidden", "IdleStart",
                             "IdleComplete", "RequestFinished"})
        client.connect(QString(), QString::fromLatin1(AgentBusName::AgentPath),
                       QString::fromLatin1(AgentBusName::AgentInterface), QString::fromLatin1(name),
                       &signalLog, SLOT(record(QDBusMessage)));
    // The subscriptions travel to the bus daemon on the client's connection and the signals on
    // the server's, in no fixed order: a call on the client's connection returns only once the
    // daemon has taken in everything sent before it, so no early signal is missed.
    ASSERT_TRUE(client.interface()
                    ->isServiceRegistered(QString::fromLatin1(AgentBusName::Service))
                    .isValid());
}

void BusTest::TearDown() {
    // The service goes first, while the connection it was published on is still open.
    bus.reset();
    disconnect(client);
    disconnect(server);
}

// Qt hands back the existing connection when a name is reused, so the running number keeps each
// one separate: tw-bus-test-1, then tw-bus-test-2, across all tests of the process.
QDBusConnection BusTest::connect() {
    return QDBusConnection::connectToBus(s_address,
                                         QStringLiteral("tw-bus-test-%1").arg(++s_connections));
}

void BusTest::disconnect(QDBusConnection &connection) {
    // The name must be read before the handle is replaced. Assigning an empty connection drops
    // this copy, and disconnectFromBus then drops the one Qt keeps under that name.
    const QString name = connection.name();
    connection = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

QDBusMessage BusTest::call(const QString &method, const QVariantList &args) {
    return callFrom(client, method, args);
}

QDBusMessage BusTest::callFrom(const QDBusConnection &from, const QString &method,
                               const QVariantList &args) {
    return callPath(from, QString::fromLatin1(AgentBusName::AgentPath),
                    QString::fromLatin1(AgentBusName::AgentInterface), method, args);
}

QDBusMessage BusTest::callTesting(const QString &method, const QVariantList &args) {
    return callPath(client, QString::fromLatin1(AgentBusName::TestingPath),
                    QString::fromLatin1(AgentBusName::TestingInterface), method, args);
}

QDBusMessage BusTest::callPath(const QDBusConnection &from, const QString &path,
                               const QString &interface, const QString &method,
                               const QVariantList &args) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(AgentBusName::Service), path, interface, method);
    message.setArguments(args);
    QDBusPendingCall pending = from.asyncCall(message, 5000);
    waitFor([&] { return pending.isFinished(); });
    return pending.reply();
}

// The condition is tested before any waiting, so one that already holds returns at once.
bool BusTest::waitFor(const std::function<bool()> &done) {
    return QTest::qWaitFor(done, 5000);
}

std::string outcome(const QDBusMessage &reply) {
    if (reply.type() == QDBusMessage::ReplyMessage)
        return "ok";
    return (reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString();
}

} // namespace tw::test
