// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The end-to-end harness: the real tumblewick program on a private desktop, driven through its
// session-bus interface the way another program (or a person, through the test-mode object)
// would.
//
//   XServer         Xvfb, one per test program; the test program is an X client of it too,
//                   so it can look at the screen itself
//   DesktopSession  per test: fresh folders (home, runtime, configuration, the program's
//                   folder, the registry), a private session bus, a PulseAudio daemon with a
//                   null sink when one can run, and the environment the program gets
//   ProgramUnderTest  build/bin/tumblewick started in test mode in that environment; waits for
//                   its bus name and always ends it
//   AgentClient     the calls and signals of the Agent and Testing objects
//   ScreenProbe     screenshots of the X display and what they show
//
// Every process is a ChildProcess: it dies with the test program, so a failing, crashing or
// timed-out test leaves nothing running.

#include "tests/e2e/ChildProcess.h"

#include <QDBusConnection>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tw::e2e {

// The program and its installed data as the build made them.
QString programPath();
QString installedDataFolder();

class DesktopSession {
public:
    struct Options {
        // Start a PulseAudio daemon with a null sink; when it cannot run the session goes on
        // without sound (see soundServer()).
        bool sound = true;
    };

    // display is the X display (":N") the program is to use.
    DesktopSession(QString display, Options options);
    ~DesktopSession();
    DesktopSession(const DesktopSession &) = delete;
    DesktopSession &operator=(const DesktopSession &) = delete;

    const QString &display() const { return m_display; }
    QString root() const { return m_root.path(); }
    QString home() const;
    QString runtimeDir() const;
    // $TUMBLEWICK_HOME: the program's folder, which the program seeds itself.
    QString programFolder() const;
    // $TUMBLEWICK_REGISTRY_DIR.
    QString registryDir() const;
    // Where the processes' output goes.
    QString logDir() const;

    const QString &busAddress() const { return m_busAddress; }
    // The test's own connection to the private bus.
    QDBusConnection &bus() { return m_connection; }

    // "unix:<runtime>/pulse/native" when the sound server runs; empty otherwise, with the
    // reason in soundUnavailableReason().
    const QString &soundServer() const { return m_soundServer; }
    const QString &soundUnavailableReason() const { return m_noSound; }

    // The whole environment a process of this desktop gets.
    QStringList environment() const;
    // "NAME=value" for every process started from now on (a screen scale factor, say).
    void addEnvironment(const QString &entry) { m_extraEnvironment.append(entry); }

    // Writes the user's settings (the settings key's values as plain strings) as a registry
    // file, as if an earlier run had stored them.
    void writeSettings(const QList<QPair<QString, QString>> &values) const;
    // The settings file's text ("" before anything was stored).
    QString settingsText() const;

    // The last lines of a log file in logDir().
    QString logTail(const QString &fileName, int lines = 60) const;

private:
    void startBus();
    void startSound();

    QString m_display;
    QTemporaryDir m_root;
    std::unique_ptr<ChildProcess> m_busDaemon;
    QString m_busAddress;
    QDBusConnection m_connection{QString()};
    std::unique_ptr<ChildProcess> m_soundDaemon;
    QString m_soundServer;
    QString m_noSound;
    QStringList m_extraEnvironment;
};

} // namespace tw::e2e
