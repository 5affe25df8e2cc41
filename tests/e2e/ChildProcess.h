// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <sys/types.h>

namespace tw::e2e {

// Something the harness could not set up or observe; the message says what and why.
class HarnessError : public std::runtime_error {
public:
    explicit HarnessError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// A process the harness starts and always ends: it gets exactly the environment given (nothing
// of the test's own leaks into it), dies with the harness (a crashed or killed test leaves no
// X server or bus behind), and is stopped when this object goes.
class ChildProcess {
public:
    struct Options {
        QString program; // a name looked up in PATH, or a path
        QStringList arguments;
        QStringList environment; // "NAME=value" entries: the child's whole environment
        QString workingDirectory;
        QString outputFile; // standard output and error are appended here; empty: discarded
        // A pipe the harness reads from (readLine, readAvailable): the child's file descriptor 3
        // (for Xvfb's -displayfd and dbus-daemon's --print-address), or its standard output.
        enum class Pipe { None, Fd3, StandardOutput };
        Pipe pipe = Pipe::None;
    };

    explicit ChildProcess(Options options);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return m_pid; }
    const QString &name() const { return m_name; }

    // False once the process has ended (it is reaped here).
    bool running();
    // Waits up to timeoutMs for the process to end; true when it has.
    bool waitForExit(int timeoutMs);
    // The exit code of a process that ended normally; nothing while it runs or after a signal.
    std::optional<int> exitCode() const { return m_exitCode; }
    // "exited with 3", "killed by signal 9", or "running".
    QString endDescription() const;

    // One line from the pipe (without its line end), or nothing after timeoutMs or when the
    // child closes the pipe.
    std::optional<QString> readLine(int timeoutMs);
    // What the pipe holds now, waiting at most timeoutMs for something to arrive.
    QByteArray readAvailable(int timeoutMs = 0);

    // SIGTERM, then SIGKILL when it has not ended after graceMs. Safe to call more than once.
    void stop(int graceMs = 2000);

private:
    void reap(int status);

    QString m_name;
    pid_t m_pid = -1;
    bool fill(int timeoutMs);

    int m_pipeFd = -1;
    QByteArray m_buffer;
    bool m_ended = false;
    std::optional<int> m_exitCode;
    int m_signal = 0;
};

// The harness's own environment entry, or empty.
QString environmentValue(const char *name);

} // namespace tw::e2e
