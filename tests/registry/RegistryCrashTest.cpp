// SPDX-License-Identifier: GPL-3.0-or-later
// Writers in other processes: killed in the middle of their writes, and racing each other.
#include "host/registry/RegistryStore.h"

#include "RegistryTestSupport.h"
#include "src/platform/Registry.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Starts registry writers as separate processes and checks the file they leave behind. One test
// kills a writer 50 times, at spread-out moments and just after a temporary file appears, then
// parses the file's bytes and compares them with the numbers the writer had reported through its
// pipe. The other lets two writers run at once on one folder and looks for lost values. Each round
// has a fixed order: wait for output, kill, reap, and only then read the numbers and the file,
// because reaping is what collects the last output.
extern char **environ;

namespace tw {
namespace {

using test::filesStartingWith;
using test::readBytes;
using test::settingsKeyPath;

// A registry_writer process with its standard output on a pipe.
class Writer {
public:
    // When the pipe or the spawn fails, m_pid stays or becomes -1 and started() gives false, so
    // callers must check it before using the process.
    explicit Writer(const std::vector<std::string> &arguments) {
        int pipeEnds[2];
        // O_CLOEXEC keeps both pipe ends out of spawned programs. The child gets the write end
        // only as its standard output, since the copy made by dup2 does not carry the flag.
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            return;
        m_output = pipeEnds[0];
        std::vector<std::string> all{TW_REGISTRY_WRITER};
        all.insert(all.end(), arguments.begin(), arguments.end());
        // The pointers lead into the strings of all, so they are taken only after the last insert,
        // which could have moved the strings. posix_spawn needs the closing null pointer to find
        // the end.
        std::vector<char *> argv;
        for (std::string &a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        // The parent must also close its copy of the write end. While it stayed open, the read end
        // would never report end of file after the writer died.
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
    }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;
    // Kills and reaps a writer that is still running, for example when an ASSERT leaves the test
    // early. The tests declare the QTemporaryDir before their writers, so the process is gone
    // before the folder is removed.
    ~Writer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
        if (m_output >= 0)
            ::close(m_output);
    }

    bool started() const { return m_pid > 0; }

    // Waits up to timeoutMs for output; false when none came.
    bool waitForOutput(int timeoutMs) {
        // poll() also reports a pipe whose writer has ended without printing. The text is
        // therefore checked after reading, and such a writer gives false.
        pollfd wanted{m_output, POLLIN, 0};
        if (::poll(&wanted, 1, timeoutMs) != 1)
            return false;
        readAvailable();
        return !m_text.empty();
    }

    // Needs a started writer that wait() has not reaped yet. The signal alone does not collect the
    // process or its output; wait() must follow.
    void kill() { ::kill(m_pid, SIGKILL); }

    // Waits for the end; gives the exit status, or -signal when killed.
    int wait() {
        // A signal handled in this process can interrupt waitpid(), so EINTR means try again.
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        // The process id is given up once reaped, because the system may reuse it and the
        // destructor would then kill a stranger. Reading after the end picks up what was printed
        // just before it.
        m_pid = -1;
        readAvailable();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    // The numbers printed on complete lines.
    std::vector<long> numbers() const {
        // A kill can cut the last line short, so text after the last newline is ignored:
        // "12\n13\n1" gives 12 and 13.
        std::vector<long> out;
        std::size_t start = 0;
        for (std::size_t end; (end = m_text.find('\n', start)) != std::string::npos;
             start = end + 1)
            out.push_back(std::stol(m_text.substr(start, end - start)));
        return out;
    }

private:
    void readAvailable() {
        char buffer[4096];
        pollfd ready{m_output, POLLIN, 0};
        // A timeout of 0 makes this stop as soon as nothing is waiting, so it does not block on a
        // live writer. At end of file poll() keeps answering 1, and only the read of 0 bytes ends
        // the loop.
        while (::poll(&ready, 1, 0) == 1) {
            const ssize_t got = ::read(m_output, buffer, sizeof buffer);
            if (got <= 0)
                break;
            m_text.append(buffer, static_cast<std::size_t>(got));
        }
    }

    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_text;
};

// Tells when a file whose name starts with a prefix is created in a folder.
class TempFileWatch {
public:
    TempFileWatch(const QString &folder, const QString &prefix)
        : m_fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), m_prefix(prefix.toStdString()) {
        // inotify can only watch a folder that exists, so it is created first.
        QDir().mkpath(folder);
        ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE);
    }
    TempFileWatch(const TempFileWatch &) = delete;
    TempFileWatch &operator=(const TempFileWatch &) = delete;
    ~TempFileWatch() { ::close(m_fd); }

    // Forgets earlier creations, then waits up to timeoutMs for the next one.
    bool waitForCreation(int timeoutMs) const {
        // Events are read in place through a cast, so the buffer needs their alignment. The
        // descriptor is non-blocking, which lets the emptying loop end with an error once no old
        // event is left.
        alignas(inotify_event) char buffer[4096];
        while (::read(m_fd, buffer, sizeof buffer) > 0) {
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Polling in 10 ms slices brings the loop back to the deadline even when events for other
        // names keep arriving.
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{m_fd, POLLIN, 0};
            if (::poll(&ready, 1, 10) != 1)
                continue;
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0 && std::string_view(event->name).starts_with(m_prefix))
                    return true;
                // Events vary in size: a fixed header, then len bytes of name with padding.
                // Stepping by the header alone would land inside the name.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

private:
    int m_fd;
    std::string m_prefix;
};

// A missing value gives a visible marker instead of a null access. The marker is not a number, so
// toLong() turns it into 0, which matches no reported counter.
QString textOf(const RegValue *value) {
    return value ? CutAtNul(RegFile::fromUtf16Le(value->data)) : QStringLiteral("<missing>");
}

TEST(RegistryCrash, writerKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/registry");
    RegistryStore store(folder);
    const QStringList keyPath = *RegKey::splitPath(settingsKeyPath());

    // Enough other values that a write takes a while, each of them easy to tear.
    ASSERT_EQ(
        store.update(HKEY_CURRENT_USER,
                     [&](RegKey &root) {
                         RegKey &key = root.ensurePath(keyPath);
                         for (int i = 0; i < 400; ++i)
                             key.setValue(
                                 QStringLiteral("Ballast%1").arg(i), REG_SZ,
                                 test::storedText(
                                     QStringLiteral("\"quoted\" C:\\path\\%1 Grüße 😀").arg(i)));
                         key.setValue("Blob", REG_BINARY, QByteArray(3000, '\x5a'));
                         key.setValue("Counter", REG_SZ, test::storedText("0"));
                         return ERROR_SUCCESS;
                     }),
        ERROR_SUCCESS);
    // Copies the key without Counter, the one value the writers are meant to change, so that the
    // rest can be compared as a whole. A missing key gives an empty copy, which differs from the
    // 401 values expected.
    const auto ballastOf = [&](const RegKey &root) {
        RegKey copy;
        const RegKey *key = root.find(keyPath);
        if (key)
            for (const RegValue &v : key->values())
                if (v.name != QStringLiteral("Counter"))
                    copy.setValue(v.name, v.type, v.data);
        return copy;
    };
    const RegKey ballast = ballastOf(store.readRoot(HKEY_CURRENT_USER));
    ASSERT_EQ(ballast.values().size(), 401u);

    const QString file = store.filePath(HKEY_CURRENT_USER);
    const QString tempPrefix = QFileInfo(file).fileName() + QStringLiteral(".tmp-");
    long counter = 0;
    int roundsWithLeftover = 0;
    const TempFileWatch watch(folder, tempPrefix);
    for (int round = 0; round < 50; ++round) {
        // Starts one above the counter now in the file, so a number from this round cannot be
        // mistaken for one stored earlier.
        Writer writer({folder.toStdString(), "count", std::to_string(counter + 1)});
        ASSERT_TRUE(writer.started());
        // The first output shows that the writer is past its start-up, so the kill falls among its
        // writes.
        ASSERT_TRUE(writer.waitForOutput(20000)) << "round " << round;
        // The delays are computed, not random, so each run tries the same ones. Round 6 sleeps
        // 47514 % 40000 = 7514 µs; round 9 sleeps 333 % 300 = 33 µs after the temporary file
        // appears.
        if (round % 2 == 0) {
            // Anywhere in the writer's next write or two (one takes about 5-20 ms).
            ::usleep(static_cast<useconds_t>((round * 7919) % 40000));
        } else {
            // Within the narrow stretch where the new file is being written and synced.
            watch.waitForCreation(5000);
            ::usleep(static_cast<useconds_t>((round * 37) % 300));
        }
        writer.kill();
        // Any other status would mean that the writer had ended by itself before the kill.
        EXPECT_EQ(writer.wait(), -SIGKILL);
        const std::vector<long> stored = writer.numbers();
        ASSERT_FALSE(stored.empty());
        const long last = stored.back();

        const QByteArray bytes = readBytes(file);
        // Parsing the bytes directly makes a torn file fail here, with the parser's message and
        // line number.
        RegParseResult parsed = RegFile::parse(bytes);
        ASSERT_TRUE(parsed.top) << "round " << round << ": " << parsed.error.toStdString()
                                << " at line " << parsed.errorLine;
        // A parsed file has the root keys as children of top, while readRoot() gives the root
        // itself. Taking the child out lets the same keyPath and ballastOf() serve both.
        const RegKey root = [&] {
            RegKey top = std::move(*parsed.top);
            RegKey *user = top.child(u"HKEY_CURRENT_USER");
            return user ? std::move(*user) : RegKey();
        }();
        const RegKey *key = root.find(keyPath);
        ASSERT_NE(key, nullptr);
        // With 7 as the last number reported, 7 and 8 pass: the kill may fall after the file was
        // replaced but before 8 was printed. A 6 would be a reported write that got lost.
        const long inFile = textOf(key->value(u"Counter")).toLong();
        // The last number reported is stored; the one being written may have landed too.
        EXPECT_TRUE(inFile == last || inFile == last + 1)
            << "round " << round << ": file " << inFile << ", last stored " << last;
        EXPECT_TRUE(ballastOf(root) == ballast) << "round " << round;

        const qsizetype leftovers = filesStartingWith(folder, tempPrefix).size();
        // Each round can add at most the file its kill interrupted. A second one would show that
        // the writes do not clear older leftovers.
        EXPECT_LE(leftovers, 1) << "round " << round;
        roundsWithLeftover += leftovers > 0 ? 1 : 0;
        // Continues from the file, not from the last report: if 7 was reported but 8 is stored,
        // the next writer starts at 9.
        counter = inFile;
    }
    std::cout << "[          ] kills that interrupted a write: " << roundsWithLeftover
              << " of 50; last counter " << counter << "\n";
    // Without a single interrupted write, the checks above would pass without having tested
    // anything.
    EXPECT_GT(roundsWithLeftover, 0) << "no kill landed while a new file was being written";

    // The next write clears what the last kill left behind.
    setRegistryApi(&store);
    writeSetting(Setting::BoxUsrName, "after");
    // The settings module must let go of the store before the store is destroyed at the end of the
    // test.
    setRegistryApi(nullptr);
    EXPECT_EQ(filesStartingWith(folder, tempPrefix), QStringList());
    EXPECT_EQ(filesStartingWith(folder, QStringLiteral("HKEY_CURRENT_USER.reg.unreadable")),
              QStringList());
}

TEST(RegistryCrash, concurrentWritersBothKeepTheirValues) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/registry");
    constexpr int count = 60;
    // The folder is not made beforehand, so the two writers also meet while the first file is
    // being created. Both are started before either is waited for, which lets their writes
    // overlap.
    Writer first({folder.toStdString(), "values", "First", std::to_string(count)});
    Writer second({folder.toStdString(), "values", "Second", std::to_string(count)});
    ASSERT_TRUE(first.started() && second.started());
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(second.wait(), 0);

    const RegKey root = RegistryStore(folder).readRoot(HKEY_CURRENT_USER);
    const RegKey *key = root.find(*RegKey::splitPath(settingsKeyPath()));
    ASSERT_NE(key, nullptr);
    // The value names differ by prefix, so 2 × 60 = 120 values must remain. A writer that saved
    // over the other's change from an older copy would lower the count.
    EXPECT_EQ(key->values().size(), 2u * count);
    for (const char *prefix : {"First", "Second"}) {
        for (int i = 0; i < count; ++i) {
            const QString name = prefix + QString::number(i);
            EXPECT_EQ(textOf(key->value(name)), name + " text");
        }
    }
}

} // namespace
} // namespace tw
