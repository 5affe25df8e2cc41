// SPDX-License-Identifier: GPL-3.0-or-later
// The single-instance check against other processes, one of them killed outright.
#include "host/desktop/InstanceLock.h"
#include "host/desktop/LinuxDesktop.h"

#include "tests/support/QtPrinters.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Tries the single-instance lock with real processes, since one process alone cannot show what is
// left after a kill. A Holder starts the helper program on a lock path and reads its one-line
// answer from a pipe; waiting for that answer fixes which side asked for the lock first. One test
// kills the holder and takes over, another ends its own desktop while a program it started runs
// on, and the last checks the default path under changed environment variables. The helper gets
// this process's environment through environ, which POSIX leaves to the program to declare.
extern char **environ;

namespace tw {
namespace {

// A desktop_instance_holder process with its standard output on a pipe.
class Holder {
public:
    explicit Holder(const QString &lockPath) {
        int ends[2];
        // Both ends close on exec, so the helper keeps only the copy that adddup2 makes as its
        // standard output.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        m_output = ends[0];
        std::string program = TW_INSTANCE_HOLDER;
        std::string argument = QFile::encodeName(lockPath).toStdString();
        char *argv[] = {program.data(), argument.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        // After a failed spawn the stored pid is unspecified, so it is set back to -1 and kill()
        // then does nothing.
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        // The parent must also give up its write end. Otherwise the pipe would keep a writer after
        // the helper's death, and answer() would wait for its time limit instead of seeing the end
        // of the output.
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
    }
    // A copy would kill the same process and close the same descriptor a second time.
    Holder(const Holder &) = delete;
    Holder &operator=(const Holder &) = delete;
    ~Holder() {
        kill();
        if (m_output >= 0)
            ::close(m_output);
    }

    // Its answer: "first" or "other"; empty when none came in time.
    std::string answer() {
        std::string text;
        // A read may bring only part of the line, so pieces are gathered up to the line break. The
        // ten seconds apply to each wait, not to the whole answer.
        while (text.find('\n') == std::string::npos) {
            pollfd wanted{m_output, POLLIN, 0};
            if (::poll(&wanted, 1, 10000) != 1)
                return {};
            char buffer[64];
            const ssize_t got = ::read(m_output, buffer, sizeof buffer);
            if (got <= 0)
                return {};
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text.substr(0, text.find('\n'));
    }

    void kill() {
        // Zero or a negative pid would make ::kill signal a process group or more, so neither may
        // get past here.
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        // Reaping the process means it has fully ended when this returns, so a caller can check
        // the lock at once. A wait broken by a signal is repeated.
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
};

class SingleInstance : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    // Must be declared before m_lockPath, whose initializer uses it.
    QTemporaryDir m_folder;
    // In a folder that does not exist yet: the first check makes it.
    const QString m_lockPath = m_folder.filePath(QStringLiteral("run/tumblewick.lock"));
};

TEST_F(SingleInstance, AKilledInstanceLeavesNoFalseRunningInstance) {
    Holder first(m_lockPath);
    ASSERT_EQ(first.answer(), "first");

    LinuxDesktop desktop({QString(), m_lockPath});
    // Asked twice because a refused check must not change the next answer.
    EXPECT_TRUE(desktop.otherInstanceRunning());
    EXPECT_TRUE(desktop.otherInstanceRunning());

    first.kill(); // SIGKILL: nothing of its own runs
    EXPECT_FALSE(desktop.otherInstanceRunning());
    EXPECT_FALSE(desktop.otherInstanceRunning()); // its own lock is no other instance

    Holder second(m_lockPath);
    EXPECT_EQ(second.answer(), "other");
    // In Qt's permission flags 0x0070 stands for the group and 0x0007 for others, so the mask
    // covers everyone but the owner.
    EXPECT_EQ(QFileInfo(m_lockPath).permissions() & 0x0077, 0) << "readable by others";
}

TEST_F(SingleInstance, ProgramsItStartedDoNotKeepTheLock) {
    const QString pidFile = m_folder.filePath(QStringLiteral("sleeper.pid"));
    {
        LinuxDesktop desktop({QString(), m_lockPath});
        ASSERT_FALSE(desktop.otherInstanceRunning());
        // The shell receives the pid file as $0 and writes its own pid there; exec then puts sleep
        // in the same process, so that pid stays valid for the sleeper.
        desktop.startProcess(
            QStringLiteral("/bin/sh -c 'echo $$ > \"$0\"; exec sleep 30' '%1'").arg(pidFile),
            WindowStyle::NormalFocus);
        // Waits up to 500 times 10 ms, or five seconds. A missing file also has size 0.
        for (int i = 0; i < 500 && QFileInfo(pidFile).size() == 0; ++i)
            ::usleep(10'000);
    } // the system ended; the program it started runs on
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const pid_t sleeper = pid.readAll().trimmed().toInt();
    ASSERT_GT(sleeper, 0);
    // Signal 0 delivers nothing and only tells whether the process exists.
    EXPECT_EQ(::kill(sleeper, 0), 0) << "the started program is not running";

    // If the sleeper still held the lock, this would answer "other".
    Holder next(m_lockPath);
    EXPECT_EQ(next.answer(), "first");
    ::kill(sleeper, SIGKILL);
}

TEST(InstanceLockPath, IsInTheRuntimeFolderElseInTheConfigFolder) {
    QTemporaryDir runtime;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(runtime.filePath("config")));
    EXPECT_EQ(InstanceLock::defaultPath(), runtime.filePath(QStringLiteral("tumblewick.lock")));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceLock::defaultPath(),
              runtime.filePath(QStringLiteral("config/tumblewick/instance.lock")));
    // A runtime folder that is named but does not exist counts as if none were set.
    qputenv("XDG_RUNTIME_DIR", runtime.filePath(QStringLiteral("missing")).toLocal8Bit());
    EXPECT_EQ(InstanceLock::defaultPath(),
              runtime.filePath(QStringLiteral("config/tumblewick/instance.lock")));
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("XDG_CONFIG_HOME", savedConfig);
    // qgetenv returns an empty value for an unset variable, and putting that back would leave the
    // variable set but empty, so it is removed again.
    if (savedRuntime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    if (savedConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace tw
