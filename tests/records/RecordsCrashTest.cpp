// SPDX-License-Identifier: GPL-3.0-or-later
// A writer killed at any moment leaves a sound table file that holds every change it finished.
#include "RecordsTestSupport.h"

#include <QRandomGenerator>
#include <QSet>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace tw {
namespace {

// A records_writer process whose output lines are read from a pipe.
class WriterProcess {
public:
    WriterProcess(const QString &file, int round) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        m_output = ends[0];
        std::vector<std::string> args{TW_RECORDS_WRITER, file.toStdString(), std::to_string(round)};
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
    }
    WriterProcess(const WriterProcess &) = delete;
    WriterProcess &operator=(const WriterProcess &) = delete;
    ~WriterProcess() {
        killAndWait();
        if (m_output >= 0)
            ::close(m_output);
    }

    bool started() const { return m_pid > 0; }

    // Reads output until at least count lines came or timeoutMs passed.
    void readLines(qsizetype count, int timeoutMs) {
        for (int waited = 0; lines().size() < count && waited < timeoutMs; waited += 10) {
            pollfd ready{m_output, POLLIN, 0};
            if (::poll(&ready, 1, 10) == 1 && !readSome())
                break;
        }
    }

    // Kills the writer; gives the signal that ended it (0 when it had exited by itself).
    int killAndWait() {
        if (m_pid <= 0)
            return 0;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        while (readSome()) {
        }
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

    // Complete lines only: a line cut by the kill was never promised.
    QStringList lines() const {
        QStringList all = QString::fromLatin1(m_text).split(QLatin1Char('\n'));
        all.removeLast();
        return all;
    }

private:
    bool readSome() {
        char buffer[4096];
        pollfd ready{m_output, POLLIN, 0};
        if (::poll(&ready, 1, 0) != 1)
            return false;
        const ssize_t got = ::read(m_output, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        m_text.append(buffer, got);
        return true;
    }

    pid_t m_pid = -1;
    int m_output = -1;
    QByteArray m_text;
};

QString integrityOf(const QString &path) {
    sqlite3 *db = nullptr;
    QString result = QStringLiteral("cannot open");
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW)
            result =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)));
        sqlite3_finalize(check);
    }
    sqlite3_close_v2(db);
    return result;
}

TEST(RecordsCrash, aWriterKilledAtAnyMomentLosesNoFinishedChange) {
    QTemporaryDir dir;
    TableRow counter = test::contact(QStringLiteral("counter"));
    counter[6] = QStringLiteral("0");
    const QString path = test::writeContacts(dir, {counter});

    QSet<QString> kept;    // rows whose add was reported and whose delete was not
    long countAtLeast = 0; // the counter's last reported value
    for (int round = 1; round <= 12; ++round) {
        WriterProcess writer(path, round);
        ASSERT_TRUE(writer.started());
        // Let it get going, then kill it wherever it happens to be.
        writer.readLines(3, 10000);
        ::usleep(QRandomGenerator::global()->bounded(2000, 40000));
        ASSERT_EQ(writer.killAndWait(), SIGKILL) << "the writer stopped by itself";
        const QStringList lines = writer.lines();
        ASSERT_GE(lines.size(), 3);

        int lastAdded = 0;
        int lastDeleted = 0;
        for (const QString &line : lines) {
            const int number = line.mid(2).toInt();
            const QString name = QStringLiteral("%1-%2").arg(round).arg(number);
            if (line.startsWith("a ")) {
                kept.insert(name);
                lastAdded = number;
            } else if (line.startsWith("d ")) {
                kept.remove(name);
                lastDeleted = number;
            } else {
                countAtLeast = line.mid(2).toLong();
            }
        }

        ASSERT_EQ(integrityOf(path), "ok") << "round " << round;
        auto cursor = test::openContacts(path);
        QStringList names = test::firstNames(*cursor);
        ASSERT_FALSE(names.isEmpty());
        ASSERT_EQ(names.takeFirst(), "counter");
        cursor->moveFirst();
        const long count = cursor->fieldValue(DataTables::PhoneNumber).toLong();
        // The one change under way when the kill came may or may not have been committed.
        EXPECT_TRUE(count == countAtLeast || count == countAtLeast + 1) << count;
        countAtLeast = count;
        const QString maybeAdded = QStringLiteral("%1-%2").arg(round).arg(lastAdded + 1);
        const QString maybeDeleted = QStringLiteral("%1-%2").arg(round).arg(lastAdded - 1);
        const bool deleteUnderWay = lastAdded % 3 == 0 && lastDeleted != lastAdded - 1;
        QSet<QString> found(names.cbegin(), names.cend());
        EXPECT_EQ(found.size(), names.size()) << "a row appears twice";
        for (const QString &name : std::as_const(kept))
            EXPECT_TRUE(found.contains(name) || (deleteUnderWay && name == maybeDeleted))
                << "lost " << name.toStdString();
        for (const QString &name : std::as_const(found))
            EXPECT_TRUE(kept.contains(name) || name == maybeAdded)
                << "unexpected " << name.toStdString();
        kept = found;
        // The rows stay in the order they were added.
        QStringList ordered = names;
        std::stable_sort(ordered.begin(), ordered.end(), [](const QString &a, const QString &b) {
            const auto key = [](const QString &n) {
                return std::pair(n.section('-', 0, 0).toInt(), n.section('-', 1).toInt());
            };
            return key(a) < key(b);
        });
        EXPECT_EQ(names, ordered);
    }
}

} // namespace
} // namespace tw
