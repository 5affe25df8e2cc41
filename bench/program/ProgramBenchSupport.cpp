// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/program/ProgramBenchSupport.h"

#include "bench/program/LargeCharacter.h"
#include "tests/e2e/Waiting.h"
#include "tests/e2e/XServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace tw::bench {

using namespace e2e;

namespace {

// Copies a folder's files and subfolders into another (existing files are kept).
void copyTree(const QString &from, const QString &to) {
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo &entry :
         source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + u'/' + entry.fileName();
        if (entry.isDir())
            copyTree(entry.filePath(), target);
        else if (!QFileInfo::exists(target))
            QFile::copy(entry.filePath(), target);
    }
}

} // namespace

// A field of /proc/PID/status in kB ("VmHWM").
long statusKb(pid_t pid, const char *field) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Time each thread of the process spent on a CPU, in seconds, by "name (id)". The scheduler
// counts nanoseconds: clock ticks are too coarse for a process that mostly sleeps.
namespace {
// A field of each thread's schedstat (0: time on a CPU in ns, 2: times put on one), scaled.
std::map<QString, double> schedstatField(pid_t pid, qsizetype field, double scale) {
    std::map<QString, double> out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid) + QStringLiteral("/comm"));
        QFile sched(tasks.filePath(tid) + QStringLiteral("/schedstat"));
        if (!comm.open(QIODevice::ReadOnly) || !sched.open(QIODevice::ReadOnly))
            continue;
        const double value = sched.readAll().trimmed().split(' ').value(field).toDouble();
        out[QString::fromUtf8(comm.readAll().trimmed()) + QStringLiteral(" (") + tid + u')'] =
            value * scale;
    }
    return out;
}
} // namespace

std::map<QString, double> threadCpuSeconds(pid_t pid) {
    return schedstatField(pid, 0, 1e-9);
}

std::map<QString, double> threadRuns(pid_t pid) {
    return schedstatField(pid, 2, 1);
}

double cpuSecondsBetween(const std::map<QString, double> &before,
                         const std::map<QString, double> &after) {
    double total = 0;
    for (const auto &[name, seconds] : after) {
        const auto it = before.find(name);
        total += std::max(0.0, seconds - (it == before.end() ? 0.0 : it->second));
    }
    return total;
}

// A user who has run the program before: its folder already holds the tables and characters
// (the first start's copying is not part of the measurement). idling false: the user's
// "Disable Idle Animation" is checked, so the characters stand still.
namespace {
QString shippedCharacter(const char *name) {
    return installedDataFolder() + QStringLiteral("/Chars/") + QLatin1String(name) +
           QStringLiteral(".acs");
}
} // namespace

BenchCharacters charactersFromArguments(int argc, char **argv, const QString &folder) {
    BenchCharacters chosen{shippedCharacter("Wick"), shippedCharacter("Tumble")};
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == u"--chars" && i + 2 < argc) {
            chosen = {QFileInfo(QString::fromLocal8Bit(argv[i + 1])).absoluteFilePath(),
                      QFileInfo(QString::fromLocal8Bit(argv[i + 2])).absoluteFilePath()};
            for (const QString &path : {chosen.main, chosen.helper})
                if (!QFileInfo(path).isFile())
                    throw HarnessError(QStringLiteral("No character file \"%1\".").arg(path));
            i += 2;
        } else if (argument == u"--large") {
            chosen = {folder + QStringLiteral("/LargeWick.acs"),
                      folder + QStringLiteral("/LargeTumble.acs")};
            writeLargeCharacter(shippedCharacter("Wick"), chosen.main);
            writeLargeCharacter(shippedCharacter("Tumble"), chosen.helper);
        }
    }
    return chosen;
}

QStringList otherArguments(int argc, char **argv) {
    QStringList out;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == u"--chars")
            i += 2;
        else if (argument != u"--large")
            out.append(argument);
    }
    return out;
}

void returningUser(DesktopSession &session, bool idling, const BenchCharacters &characters) {
    copyTree(installedDataFolder(), session.programFolder());
    session.writeSettings(
        {{QStringLiteral("NewUser"), QStringLiteral("0")},
         {QStringLiteral("BoxUsrName"), QStringLiteral("Ann")},
         {QStringLiteral("Pth1Agent"),
          characters.main.isEmpty() ? shippedCharacter("Wick") : characters.main},
         {QStringLiteral("Pth2Agent"),
          characters.helper.isEmpty() ? shippedCharacter("Tumble") : characters.helper},
         {QStringLiteral("ChkBalloon"), idling ? QStringLiteral("0") : QStringLiteral("1")}});
}

bool atRest(AgentClient &agent, const QString &id) {
    const QVariantMap s = agent.state(id);
    return s.value(QStringLiteral("visible")).toBool() &&
           s.value(QStringLiteral("queue")).toStringList().isEmpty();
}

// Starts the program, shows both characters and waits until neither has anything to do.
void startAndSettle(ProgramUnderTest &program, AgentClient &agent) {
    program.waitForService();
    waitUntil([&] { return atRest(agent, QStringLiteral("AgentA")); }, 30000);
    agent.show(QStringLiteral("AgentB"));
    waitUntil(
        [&] {
            return atRest(agent, QStringLiteral("AgentA")) &&
                   atRest(agent, QStringLiteral("AgentB"));
        },
        30000);
    pause(1000);
}

int runOnXServer(int argc, char **argv, const std::function<int(const QString &display)> &measure) {
    std::unique_ptr<XServer> x;
    try {
        x = std::make_unique<XServer>();
    } catch (const HarnessError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    qputenv("DISPLAY", x->display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 1;
    {
        QGuiApplication app(argc, argv);
        try {
            result = measure(x->display());
        } catch (const HarnessError &e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
    }
    x.reset();
    return result;
}

} // namespace tw::bench
