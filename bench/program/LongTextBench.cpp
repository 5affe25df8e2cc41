// SPDX-License-Identifier: GPL-3.0-or-later
// A character asked to say a very long text (what "Read Clipboard" does with a whole book on the
// clipboard) must stay answering: the real tumblewick on a private Xvfb desktop speaks 1 MB of
// prose, then 1 MB without a single space, and for each the bench reports
//   - how long the Speak call itself takes;
//   - the slowest and the median answer to a bus call made every 50 ms while it speaks (one with
//     a small answer, Characters, so the figure is the program's and not the bus's), and one
//     State, whose answer carries the text three times (queued request, balloon, words shown);
//   - resident memory above the program's rest, at its highest while speaking;
//   - how long Stop takes to answer and to end the request;
//   - how long the program's main thread ran on a processor during the Speak call and, at most,
//     between two probes: on a loaded machine a slow answer can be the machine's, and this says
//     whether the program itself was busy.
// Goals: every bus call and Stop within 100 ms, memory under 50 MB above rest.
#include "bench/program/ProgramBenchSupport.h"
#include "tests/e2e/Waiting.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace tw::e2e;
using namespace tw::bench;

namespace {

constexpr int TextBytes = 1 << 20;
constexpr int SpeakingMs = 10000;
constexpr int CallEveryMs = 50;
const QString Service = QStringLiteral("org.farrowby.Tumblewick");
const QString Main = QStringLiteral("AgentA");

QString prose() {
    const QStringList sentences{
        QStringLiteral("The lighthouse keeper climbed the stairs again, counting every step."),
        QStringLiteral("Rain had followed the ferry across the bay since early morning."),
        QStringLiteral("Nobody in the village remembered who had planted the orchard."),
        QStringLiteral("She folded the letter twice and slipped it under the clock."),
        QStringLiteral("By noon the market smelled of oranges, tar and fresh bread."),
    };
    QString text;
    text.reserve(TextBytes + 100);
    for (int i = 0; text.size() < TextBytes; ++i)
        text += sentences[i % sentences.size()] + (i % 7 == 6 ? QStringLiteral("\n") : u" "_qs);
    text.truncate(TextBytes);
    return text;
}

QString withoutSpaces() {
    QString text(TextBytes, u'x');
    for (int i = 0; i < TextBytes; ++i)
        text[i] = QChar(u'a' + i % 26);
    return text;
}

// Milliseconds the process's main thread has run on a processor so far.
double mainThreadRunMs(pid_t pid) {
    const std::string path =
        "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat";
    std::ifstream in(path);
    std::int64_t ns = 0;
    in >> ns;
    return static_cast<double>(ns) / 1e6;
}

double elapsedMs(const QElapsedTimer &timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct Figures {
    double speakMs = 0;
    double slowestCallMs = 0;
    double medianCallMs = 0;
    double stateMs = 0;
    double peakAboveRestMb = 0;
    double stopCallMs = 0;
    double stopEndedMs = -1;
    double afterStopAboveRestMb = 0;
    double speakRunMs = 0;
    double busiestRunMs = 0;
    QString status;
};

Figures measure(const QString &display, const QString &text) {
    DesktopSession session(display, {});
    returningUser(session, false);
    ProgramUnderTest program(session);
    AgentClient agent(session.bus(), Service);
    startAndSettle(program, agent);
    const long restKb = statusKb(program.pid(), "VmRSS");

    Figures f;
    QElapsedTimer timer;
    timer.start();
    double ranMs = mainThreadRunMs(program.pid());
    const qulonglong request = agent.speak(Main, text);
    f.speakMs = elapsedMs(timer);
    f.speakRunMs = mainThreadRunMs(program.pid()) - ranMs;
    ranMs += f.speakRunMs;

    std::vector<double> calls;
    long peakKb = restKb;
    QElapsedTimer speaking;
    speaking.start();
    while (speaking.elapsed() < SpeakingMs && program.running()) {
        timer.restart();
        // A call the program does not answer in time comes back as an error after the bus's
        // time-out, which is then the figure.
        agent.call(AgentClient::Object::Agent, QStringLiteral("Characters"));
        calls.push_back(elapsedMs(timer));
        peakKb = std::max(peakKb, statusKb(program.pid(), "VmRSS"));
        const double nowRanMs = mainThreadRunMs(program.pid());
        f.busiestRunMs = std::max(f.busiestRunMs, nowRanMs - ranMs);
        ranMs = nowRanMs;
        pause(CallEveryMs);
    }
    std::sort(calls.begin(), calls.end());
    if (!calls.empty()) {
        f.slowestCallMs = calls.back();
        f.medianCallMs = calls[calls.size() / 2];
    }
    f.peakAboveRestMb = static_cast<double>(peakKb - restKb) / 1024.0;
    timer.restart();
    agent.call(AgentClient::Object::Agent, QStringLiteral("State"), {Main});
    f.stateMs = elapsedMs(timer);

    timer.restart();
    agent.call(AgentClient::Object::Agent, QStringLiteral("Stop"), {Main});
    f.stopCallMs = elapsedMs(timer);
    if (waitUntil([&] { return agent.finishedStatus(request).has_value(); }, 60000))
        f.stopEndedMs = elapsedMs(timer);
    f.status = agent.finishedStatus(request).value_or(QStringLiteral("still running"));
    pause(2000);
    f.afterStopAboveRestMb =
        static_cast<double>(statusKb(program.pid(), "VmRSS") - restKb) / 1024.0;
    if (!program.running())
        f.status = QStringLiteral("program ended: ") + program.endDescription();
    return f;
}

void print(const char *kind, const Figures &f) {
    std::printf("  %s\n", kind);
    std::printf("    Speak call                  %8.1f ms\n", f.speakMs);
    std::printf("    bus calls while speaking    %8.1f ms slowest, %.1f ms median\n",
                f.slowestCallMs, f.medianCallMs);
    std::printf("    State while speaking        %8.1f ms\n", f.stateMs);
    std::printf("    memory above rest           %8.1f MB at most while speaking, %.1f MB 2 s "
                "after Stop\n",
                f.peakAboveRestMb, f.afterStopAboveRestMb);
    std::printf("    Stop                        %8.1f ms to answer, %.1f ms until the request "
                "ended (%s)\n",
                f.stopCallMs, f.stopEndedMs, qPrintable(f.status));
    std::printf("    main thread on a processor  %8.1f ms in the Speak call, %.1f ms at most "
                "between two probes\n",
                f.speakRunMs, f.busiestRunMs);
}

int run(const QString &display) {
    std::printf("Tumblewick speaking 1 MB of text, Xvfb, speech on a private sound server\n");
    print("prose", measure(display, prose()));
    print("no spaces", measure(display, withoutSpaces()));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    return runOnXServer(argc, argv, run);
}
