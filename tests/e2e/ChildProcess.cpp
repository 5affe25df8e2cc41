// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/ChildProcess.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tw::e2e {

namespace {

constexpr int ReportFd = 3;

QString resolve(const QString &program) {
    if (program.contains(u'/'))
        return QFileInfo(program).absoluteFilePath();
    return QStandardPaths::findExecutable(program);
}

std::vector<std::string> bytes(const QStringList &list) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(list.size()));
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

std::vector<char *> pointers(std::vector<std::string> &strings) {
    std::vector<char *> out;
    out.reserve(strings.size() + 1);
    for (std::string &s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Only async-signal-safe calls from here on: the harness has threads (Qt's, the bus's).
[[noreturn]] void runChild(pid_t parent, int outputFd, int pipeFd, bool pipeIsOutput,
                           const char *directory, const char *path, char *const argv[],
                           char *const envp[]) {
    // Ends with the harness, whichever way the harness ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    setpgid(0, 0);
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    signal(SIGPIPE, SIG_DFL);

    const int null = open("/dev/null", O_RDWR);
    const int log = outputFd >= 0 ? outputFd : null;
    dup2(null, STDIN_FILENO);
    dup2(pipeFd >= 0 && pipeIsOutput ? pipeFd : log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    int keep = STDERR_FILENO;
    if (pipeFd >= 0 && !pipeIsOutput) {
        dup2(pipeFd, ReportFd);
        keep = ReportFd;
    }
    close_range(static_cast<unsigned>(keep) + 1, ~0U, 0);
    if (directory && *directory && chdir(directory) != 0)
        _exit(127);
    execve(path, argv, envp);
    _exit(127);
}

} // namespace

QString environmentValue(const char *name) {
    return qEnvironmentVariable(name);
}

ChildProcess::ChildProcess(Options options) : m_name(QFileInfo(options.program).fileName()) {
    const QString path = resolve(options.program);
    if (path.isEmpty() || !QFileInfo(path).isExecutable())
        throw HarnessError(QStringLiteral("The program \"%1\" cannot be found or run; "
                                          "scripts/setup.sh installs what the tests need.")
                               .arg(options.program));

    std::vector<std::string> argStrings = bytes(QStringList{path} + options.arguments);
    std::vector<std::string> envStrings = bytes(options.environment);
    std::vector<char *> argv = pointers(argStrings);
    std::vector<char *> envp = pointers(envStrings);
    const std::string pathBytes = path.toStdString();
    const std::string directory = options.workingDirectory.toStdString();

    int outputFd = -1;
    if (!options.outputFile.isEmpty()) {
        outputFd = open(options.outputFile.toLocal8Bit().constData(),
                        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (outputFd < 0)
            throw HarnessError(
                QStringLiteral("The log file \"%1\" cannot be written: %2")
                    .arg(options.outputFile, QString::fromLocal8Bit(strerror(errno))));
    }
    int report[2] = {-1, -1};
    if (options.pipe != Options::Pipe::None && pipe2(report, O_CLOEXEC) != 0) {
        if (outputFd >= 0)
            close(outputFd);
        throw HarnessError(QStringLiteral("No pipe for %1: %2")
                               .arg(m_name, QString::fromLocal8Bit(strerror(errno))));
    }

    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0)
        runChild(parent, outputFd, report[1], options.pipe == Options::Pipe::StandardOutput,
                 directory.c_str(), pathBytes.c_str(), argv.data(), envp.data());
    const int forkError = errno;
    if (outputFd >= 0)
        close(outputFd);
    if (report[1] >= 0)
        close(report[1]);
    m_pipeFd = report[0];
    if (m_pid < 0) {
        if (m_pipeFd >= 0)
            close(m_pipeFd);
        m_pipeFd = -1;
        throw HarnessError(QStringLiteral("%1 cannot be started: %2")
                               .arg(m_name, QString::fromLocal8Bit(strerror(forkError))));
    }
}

ChildProcess::~ChildProcess() {
    stop();
    if (m_pipeFd >= 0)
        close(m_pipeFd);
}

void ChildProcess::reap(int status) {
    m_ended = true;
    if (WIFEXITED(status))
        m_exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        m_signal = WTERMSIG(status);
}

bool ChildProcess::running() {
    if (m_ended || m_pid <= 0)
        return false;
    int status = 0;
    const pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid)
        reap(status);
    else if (r < 0 && errno == ECHILD)
        m_ended = true;
    return !m_ended;
}

bool ChildProcess::waitForExit(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (running()) {
        if (timer.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

QString ChildProcess::endDescription() const {
    if (!m_ended)
        return QStringLiteral("running");
    if (m_exitCode)
        return QStringLiteral("exited with %1").arg(*m_exitCode);
    return QStringLiteral("killed by signal %1").arg(m_signal);
}

bool ChildProcess::fill(int timeoutMs) {
    if (m_pipeFd < 0)
        return false;
    pollfd p{m_pipeFd, POLLIN, 0};
    int ready = poll(&p, 1, timeoutMs);
    while (ready < 0 && errno == EINTR)
        ready = poll(&p, 1, 0);
    if (ready <= 0)
        return false;
    char chunk[65536];
    const ssize_t n = read(m_pipeFd, chunk, sizeof chunk);
    if (n <= 0)
        return false;
    m_buffer.append(chunk, n);
    return true;
}

std::optional<QString> ChildProcess::readLine(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (const qsizetype end = m_buffer.indexOf('\n'); end >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            return QString::fromUtf8(line).trimmed();
        }
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0 || !fill(static_cast<int>(left)))
            return std::nullopt;
    }
}

QByteArray ChildProcess::readAvailable(int timeoutMs) {
    if (m_buffer.isEmpty())
        fill(timeoutMs);
    // Bounded, so a child that writes without pause cannot hold the reader here.
    for (int i = 0; i < 64 && fill(0); ++i) {
    }
    return std::exchange(m_buffer, QByteArray());
}

void ChildProcess::stop(int graceMs) {
    if (!running())
        return;
    // The whole group: whatever the child started goes with it.
    kill(-m_pid, SIGTERM);
    kill(m_pid, SIGTERM);
    if (waitForExit(graceMs))
        return;
    kill(-m_pid, SIGKILL);
    kill(m_pid, SIGKILL);
    waitForExit(5000);
}

} // namespace tw::e2e
