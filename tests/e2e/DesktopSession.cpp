// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/DesktopSession.h"

#include <QDBusError>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <atomic>

namespace tw::e2e {

namespace {

// Builds a throwaway desktop under one temporary root: private folders, a D-Bus session bus and,
// if asked for, a PulseAudio server. The constructor's order matters: configuration, sockets and
// logs need the folders, and the sound daemon needs the address that startBus() stores. A bus that
// fails to start throws HarnessError, while failed sound only leaves its reason in m_noSound.
// Programs run in the session find all this through environment(), and writeSettings() and
// settingsText() share one registry file with them.
constexpr int BusTimeoutMs = 10000;
constexpr int SoundTimeoutMs = 5000;
const QString SettingsFile = QStringLiteral("HKEY_CURRENT_USER.reg");
const QString SettingsKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Farrowby\\Tumblewick");

QString makeFolder(const QString &path) {
    if (!QDir().mkpath(path))
        throw HarnessError(QStringLiteral("The folder \"%1\" cannot be made.").arg(path));
    // Runtime and configuration folders are private to their user.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it on commit, so a reader never sees half a
    // file, and a failure leaves the former contents in place. A short write counts as a failure
    // too.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw HarnessError(QStringLiteral("The file \"%1\" cannot be written.").arg(path));
}

// A registry editor string: backslashes and quotes escaped.
QString regString(const QString &text) {
    QString out = text;
    // Backslashes must be doubled before quotes are escaped; the other way round, the backslash
    // added for a quote would itself be doubled. For example, C:\a"b becomes "C:\\a\"b" with its
    // outer quotes.
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'"', QStringLiteral("\\\""));
    return u'"' + out + u'"';
}

} // namespace

// The path is compiled in: the macro must be a string literal supplied by the build, because
// QStringLiteral accepts nothing else.
QString programPath() {
    return QStringLiteral(TUMBLEWICK_E2E_PROGRAM);
}
QString installedDataFolder() {
    return QStringLiteral(TUMBLEWICK_E2E_DATA_DIR);
}

DesktopSession::DesktopSession(QString display, Options options) : m_display(std::move(display)) {
    if (!m_root.isValid())
        throw HarnessError(QStringLiteral("No temporary folder for the test's desktop."));
    // programFolder() is not made here, so a test that puts files there has to create it first.
    for (const QString &folder :
         {home(), runtimeDir(), registryDir(), logDir(), root() + QStringLiteral("/config"),
          root() + QStringLiteral("/data"), root() + QStringLiteral("/cache")})
        makeFolder(folder);
    startBus();
    if (options.sound)
        startSound();
    else
        m_noSound = QStringLiteral("not asked for");
}

DesktopSession::~DesktopSession() {
    if (m_connection.isConnected()) {
        const QString name = m_connection.name();
        // Qt closes a named connection only when no QDBusConnection object refers to it any more,
        // so the member is replaced before the disconnect. The name is copied first because the
        // replaced member no longer has it.
        m_connection = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name);
    }
    // Daemons end in the reverse of their starting order, so the bus outlives the sound daemon
    // that was given its address.
    m_soundDaemon.reset();
    m_busDaemon.reset();
}

QString DesktopSession::home() const {
    return root() + QStringLiteral("/home");
}
QString DesktopSession::runtimeDir() const {
    return root() + QStringLiteral("/run");
}
QString DesktopSession::programFolder() const {
    return root() + QStringLiteral("/tumblewick");
}
QString DesktopSession::registryDir() const {
    return root() + QStringLiteral("/registry");
}
QString DesktopSession::logDir() const {
    return root() + QStringLiteral("/log");
}

void DesktopSession::startBus() {
    // A bus of its own with no activatable services, so nothing of the machine's (such as the
    // accessibility bus) starts behind the test's back.
    const QString config = root() + QStringLiteral("/bus.conf");
    writeFile(config,
              QStringLiteral(
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration "
                  "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig>\n"
                  "  <type>session</type>\n"
                  "  <listen>unix:path=%1/bus</listen>\n"
                  "  <auth>EXTERNAL</auth>\n"
                  "  <policy context=\"default\">\n"
                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "    <allow eavesdrop=\"true\"/>\n"
                  "    <allow own=\"*\"/>\n"
                  "  </policy>\n"
                  "</busconfig>\n")
                  .arg(runtimeDir())
                  .toUtf8());
    ChildProcess::Options options;
    options.program = QStringLiteral("dbus-daemon");
    // With --nofork the daemon stays the direct child, so ChildProcess watches and stops the right
    // process. The 3 in --print-address must match Pipe::Fd3 below.
    options.arguments = {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                         QStringLiteral("--print-address=3")};
    options.environment = {QStringLiteral("PATH=") + environmentValue("PATH"),
                           QStringLiteral("HOME=") + home()};
    options.outputFile = logDir() + QStringLiteral("/dbus-daemon.log");
    options.pipe = ChildProcess::Options::Pipe::Fd3;
    m_busDaemon = std::make_unique<ChildProcess>(std::move(options));
    // This is also the wait for readiness, as the daemon prints its address once it has set up its
    // socket. No line comes back on a timeout or when the daemon exits early; the log tail in the
    // error then helps to tell why.
    const std::optional<QString> address = m_busDaemon->readLine(BusTimeoutMs);
    if (!address || address->isEmpty())
        throw HarnessError(
            QStringLiteral("The private session bus did not start (%1): %2")
                .arg(m_busDaemon->endDescription(), logTail(QStringLiteral("dbus-daemon.log"))));
    m_busAddress = *address;
    // Qt keeps connections by name for the whole process and would hand back an existing one for a
    // repeated name. The counter gives each session its own: tw-e2e-1, then tw-e2e-2.
    static std::atomic<int> connections{0};
    m_connection =
        QDBusConnection::connectToBus(m_busAddress, QStringLiteral("tw-e2e-%1").arg(++connections));
    if (!m_connection.isConnected())
        throw HarnessError(QStringLiteral("The test cannot reach its private bus at %1: %2")
                               .arg(m_busAddress, m_connection.lastError().message()));
}

void DesktopSession::startSound() {
    const QString socket = runtimeDir() + QStringLiteral("/pulse/native");
    try {
        ChildProcess::Options options;
        options.program = QStringLiteral("pulseaudio");
        // -n skips the default startup script, so only the two modules given with -L are loaded: a
        // sink that discards what is played and the Unix socket that clients use. Idle exit is off
        // because the daemon must last through silent stretches of a test.
        options.arguments = {QStringLiteral("--daemonize=no"),
                             QStringLiteral("--exit-idle-time=-1"),
                             QStringLiteral("--use-pid-file=false"),
                             QStringLiteral("-n"),
                             QStringLiteral("--log-target=stderr"),
                             QStringLiteral("-L"),
                             QStringLiteral("module-null-sink sink_name=null"),
                             QStringLiteral("-L"),
                             QStringLiteral("module-native-protocol-unix")};
        options.environment = {
            QStringLiteral("PATH=") + environmentValue("PATH"), QStringLiteral("HOME=") + home(),
            QStringLiteral("XDG_RUNTIME_DIR=") + runtimeDir(),
            QStringLiteral("XDG_CONFIG_HOME=") + root() + QStringLiteral("/config"),
            QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + m_busAddress};
        options.outputFile = logDir() + QStringLiteral("/pulseaudio.log");
        m_soundDaemon = std::make_unique<ChildProcess>(std::move(options));
    } catch (const HarnessError &e) {
        // A daemon that cannot be launched does not fail the session; the test goes on without
        // sound.
        m_noSound = QString::fromStdString(e.what());
        return;
    }
    QElapsedTimer timer;
    timer.start();
    // The socket's appearance is the sign of readiness, polled every 10 ms for up to 5 s. Checking
    // running() as well ends the wait early when the daemon has died.
    while (!QFileInfo::exists(socket)) {
        if (!m_soundDaemon->running() || timer.elapsed() > SoundTimeoutMs) {
            // The description must be taken before the reset below destroys the process object.
            // After a timeout it reads "running", which sets a slow start apart from a crash.
            m_noSound = QStringLiteral("PulseAudio did not start (%1): %2")
                            .arg(m_soundDaemon->endDescription(),
                                 logTail(QStringLiteral("pulseaudio.log"), 5));
            m_soundDaemon.reset();
            return;
        }
        QThread::msleep(10);
    }
    // Set only once the socket exists, so a non-empty value is what environment() takes to mean
    // that sound works.
    m_soundServer = QStringLiteral("unix:") + socket;
}

QStringList DesktopSession::environment() const {
    QStringList env{
        QStringLiteral("PATH=") + environmentValue("PATH"),
        QStringLiteral("HOME=") + home(),
        QStringLiteral("USER=") + environmentValue("USER"),
        QStringLiteral("LANG=C.UTF-8"),
        QStringLiteral("DISPLAY=") + m_display,
        QStringLiteral("QT_QPA_PLATFORM=xcb"),
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + m_busAddress,
        QStringLiteral("XDG_RUNTIME_DIR=") + runtimeDir(),
        QStringLiteral("XDG_CONFIG_HOME=") + root() + QStringLiteral("/config"),
        QStringLiteral("XDG_DATA_HOME=") + root() + QStringLiteral("/data"),
        QStringLiteral("XDG_CACHE_HOME=") + root() + QStringLiteral("/cache"),
        QStringLiteral("TUMBLEWICK_HOME=") + programFolder(),
        QStringLiteral("TUMBLEWICK_REGISTRY_DIR=") + registryDir(),
    };
    if (!m_soundServer.isEmpty()) {
        env.append(QStringLiteral("PULSE_SERVER=") + m_soundServer);
    } else {
        // No sound server, and none may be started on the program's behalf.
        const QString clientConfig = root() + QStringLiteral("/pulse-client.conf");
        // environment() may be called many times in a session; the file is written on the first
        // call only.
        if (!QFileInfo::exists(clientConfig))
            writeFile(clientConfig, "autospawn = no\n");
        env.append(QStringLiteral("PULSE_CLIENTCONFIG=") + clientConfig);
        // Naming a server explicitly keeps the client library from looking for a default one.
        env.append(QStringLiteral("PULSE_SERVER=unix:") + runtimeDir() +
                   QStringLiteral("/no-sound-server"));
    }
    // Sanitizer settings reach the program when the harness runs under them.
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "QT_LOGGING_RULES"})
        if (const QString value = environmentValue(name); !value.isEmpty())
            env.append(QString::fromLatin1(name) + u'=' + value);
    // Entries are appended, not replaced: a name already in the list would appear twice.
    env.append(m_extraEnvironment);
    return env;
}

// Replaces the whole settings file, so values from an earlier call that are not given again are
// gone. Each value is written as a string, such as "NewUser"="0"; an empty list leaves just the
// key's header.
void DesktopSession::writeSettings(const QList<QPair<QString, QString>> &values) const {
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\n\n[") + SettingsKey +
                   QStringLiteral("]\n");
    for (const auto &[name, value] : values)
        text += regString(name) + u'=' + regString(value) + u'\n';
    writeFile(registryDir() + u'/' + SettingsFile, text.toUtf8());
}

// Returns an empty string when the file cannot be opened, for instance before anything has written
// settings.
QString DesktopSession::settingsText() const {
    QFile file(registryDir() + u'/' + SettingsFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString DesktopSession::logTail(const QString &fileName, int lines) const {
    QFile file(logDir() + u'/' + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no %1)").arg(fileName);
    const QStringList all = QString::fromUtf8(file.readAll()).split(u'\n');
    // A final line end yields an empty last piece that counts as a line: eight ended lines split
    // into nine pieces, and asking for 5 gives lines five to eight plus the empty one. The max
    // keeps the start at 0 when the log is shorter than asked for.
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(u'\n');
}

} // namespace tw::e2e
