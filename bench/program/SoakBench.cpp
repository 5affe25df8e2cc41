// SPDX-License-Identifier: GPL-3.0-or-later
// A long session of the real tumblewick on a private Xvfb desktop, to show whether memory grows
// with use: each round the main character speaks a new sentence, the helper plays the next of
// its animations and a voice command is heard (when flite and sox can record one); every tenth
// round a joke is asked for by voice. The resident memory is reported at each tenth of the
// rounds, beside the peak of a bare Qt translucent window.
//   soak_bench [--rounds N] [--chars A.acs B.acs | --large] [--program PATH]
// --program measures another build of the program (an older one, for a before-and-after).
#include "bench/program/ProgramBenchSupport.h"
#include "tests/e2e/AgentClient.h"
#include "tests/e2e/DesktopSession.h"
#include "tests/e2e/ProgramUnderTest.h"
#include "tests/e2e/Waiting.h"
#include "tests/support/FliteRecording.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tw::e2e;
using namespace tw::bench;

namespace {

const QString Service = QStringLiteral("org.farrowby.Tumblewick");
const QString Main = QStringLiteral("AgentA");
const QString Helper = QStringLiteral("AgentB");

int Rounds = 100;
QString Program;
BenchCharacters Characters;

// A recording of text as the recognizer hears it (16 kHz mono), or "" without flite and sox.
QString recording(const QString &folder, const QString &text) {
    return tw::test::fliteRecording(text, folder + u'/' + QString(text).replace(u' ', u'-') +
                                              QStringLiteral(".wav"));
}

bool bothAtRest(AgentClient &agent) {
    return atRest(agent, Main) && atRest(agent, Helper);
}

// Waits until the request is over; a request that loops is stopped after a while.
void finish(AgentClient &agent, const QString &characterId, qulonglong request) {
    if (!waitUntil([&] { return agent.finishedStatus(request).has_value(); }, 8000)) {
        agent.call(AgentClient::Object::Agent, QStringLiteral("Stop"), {characterId});
        waitUntil([&] { return agent.finishedStatus(request).has_value(); }, 8000);
    }
}

// The program's answer to the last recording it refused.
QString Refusal;

// Hears the recording; false when the program refuses it (its recognizer not loaded yet).
bool hear(AgentClient &agent, const QString &wav) {
    const QDBusMessage reply =
        agent.call(AgentClient::Object::Testing, QStringLiteral("Hear"), {wav});
    if (reply.type() != QDBusMessage::ReplyMessage)
        Refusal = reply.errorMessage();
    return reply.type() == QDBusMessage::ReplyMessage;
}

// The session settles: both characters have nothing queued, a joke's helper has left again.
void settle(AgentClient &agent) {
    pause(300);
    waitUntil(
        [&] {
            return bothAtRest(agent) ||
                   !agent.state(Helper).value(QStringLiteral("visible")).toBool();
        },
        30000);
}

struct Reading {
    int round = 0;
    long rssKb = 0;
    long peakKb = 0;
};

int run(const QString &display) {
    QTemporaryDir work;
    DesktopSession session(display, {});
    returningUser(session, true, Characters);
    const QStringList voice = {recording(work.path(), QStringLiteral("thank you")),
                               recording(work.path(), QStringLiteral("animate agent"))};
    const QString joke = recording(work.path(), QStringLiteral("tell a joke"));
    const bool voiced = !voice.contains(QString()) && !joke.isEmpty();

    ProgramUnderTest program(session, QStringLiteral("tumblewick"), {},
                             Program.isEmpty() ? programPath() : Program);
    AgentClient agent(session.bus(), Service);
    startAndSettle(program, agent);
    if (voiced && !waitUntil([&] { return hear(agent, voice[0]); }, 60000)) {
        std::fprintf(stderr, "the program never took a recording (%s):\n%s\n", qPrintable(Refusal),
                     qPrintable(program.log()));
        return 1;
    }
    settle(agent);
    const QStringList animations = [&] {
        const QDBusMessage reply =
            agent.call(AgentClient::Object::Agent, QStringLiteral("AnimationNames"), {Helper});
        QStringList names = reply.arguments().value(0).toStringList();
        // The helper stays on the screen, so it never plays its way off it.
        names.removeIf([](const QString &n) {
            return n.compare(QStringLiteral("Hide"), Qt::CaseInsensitive) == 0;
        });
        return names;
    }();

    std::vector<Reading> readings;
    const auto read = [&](int round) {
        readings.push_back(
            {round, statusKb(program.pid(), "VmRSS"), statusKb(program.pid(), "VmHWM")});
        const Reading &r = readings.back();
        std::printf("  round %4d   resident %6.1f MB   peak %6.1f MB\n", r.round, r.rssKb / 1024.0,
                    r.peakKb / 1024.0);
        std::fflush(stdout);
    };
    std::printf("Tumblewick soak, %d rounds%s\n", Rounds,
                voiced ? "" : " (no voice commands: flite and sox are needed to record them)");
    read(0);
    for (int round = 1; round <= Rounds; ++round) {
        if (!program.running()) {
            std::fprintf(stderr, "tumblewick ended in round %d (%s):\n%s\n", round,
                         qPrintable(program.endDescription()), qPrintable(program.log()));
            return 1;
        }
        if (!atRest(agent, Helper))
            agent.show(Helper);
        finish(agent, Main,
               agent.speak(Main, QStringLiteral("Round %1: the ferry left at %2 past %3.")
                                     .arg(round)
                                     .arg(round * 7 % 60)
                                     .arg(round % 12 + 1)));
        if (!animations.isEmpty()) {
            const QDBusMessage played =
                agent.call(AgentClient::Object::Agent, QStringLiteral("Play"),
                           {Helper, animations[(round - 1) % animations.size()]});
            if (played.type() == QDBusMessage::ReplyMessage)
                finish(agent, Helper, played.arguments().value(0).toULongLong());
        }
        if (voiced) {
            hear(agent, round % 10 == 0 ? joke : voice[round % voice.size()]);
            settle(agent);
        }
        if (round % std::max(1, Rounds / 10) == 0 || round == Rounds)
            read(round);
    }

    // The yardstick: a bare translucent window of the main character's size.
    ChildProcess::Options options;
    options.program = QStringLiteral(TUMBLEWICK_BARE_WINDOW);
    options.arguments = {QStringLiteral("900"), QStringLiteral("700"), QStringLiteral("128"),
                         QStringLiteral("128")};
    options.environment = session.environment();
    options.outputFile = session.logDir() + QStringLiteral("/bare_window.log");
    ChildProcess bare(std::move(options));
    pause(2000);
    const long barePeakKb = statusKb(bare.pid(), "VmHWM");

    const Reading &first = readings[std::min<std::size_t>(1, readings.size() - 1)];
    const Reading &last = readings.back();
    std::printf("  peak RSS                   tumblewick %.1f MB, bare Qt window %.1f MB, "
                "ratio %.2f\n",
                last.peakKb / 1024.0, barePeakKb / 1024.0,
                barePeakKb > 0 ? double(last.peakKb) / double(barePeakKb) : 0.0);
    std::printf("  resident, first tenth -> end  %.1f MB -> %.1f MB (%+.1f MB over %d rounds)\n",
                first.rssKb / 1024.0, last.rssKb / 1024.0, (last.rssKb - first.rssKb) / 1024.0,
                last.round - first.round);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const QStringList rest = otherArguments(argc, argv);
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == u"--rounds" && i + 1 < rest.size())
            Rounds = std::max(1, rest[++i].toInt());
        else if (rest[i] == u"--program" && i + 1 < rest.size())
            Program = QFileInfo(rest[++i]).absoluteFilePath();
    }
    QTemporaryDir made;
    return runOnXServer(argc, argv, [&](const QString &display) {
        Characters = charactersFromArguments(argc, argv, made.path());
        return run(display);
    });
}
