// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/ProgramTest.h"

#include "tests/e2e/Waiting.h"

namespace tw::e2e {

// Gives each test its own desktop session, starts the program in it and polls its state and
// transcript until an expected condition holds. The session must exist before startProgram, which
// makes the process first and then the client that talks to it. The wait helpers need that client.
// Teardown releases the three in reverse order, after printing diagnostics for a failed test.
void ProgramTest::SetUp() {
    ASSERT_FALSE(s_display.isEmpty()) << "no X display";
    session = std::make_unique<DesktopSession>(s_display, DesktopSession::Options{});
    if (session->soundServer().isEmpty())
        std::printf("[ note     ] without sound: %s\n",
                    qPrintable(session->soundUnavailableReason()));
}

void ProgramTest::TearDown() {
    // program is still null when the test failed before starting it, and agent is null when
    // waitForService threw.
    if (HasFailure() && program) {
        QString transcript;
        if (agent && program->running()) {
            try {
                transcript = agent->transcript().join(u'\n');
            } catch (const HarnessError &e) {
                transcript = QString::fromStdString(e.what());
            }
        }
        std::printf("---- tumblewick (%s), last output:\n%s\n---- transcript:\n%s\n",
                    qPrintable(program->endDescription()), qPrintable(program->log()),
                    qPrintable(transcript));
    }
    agent.reset();
    program.reset();
    session.reset();
}

void ProgramTest::startProgram(const QString &programFile) {
    program = std::make_unique<ProgramUnderTest>(*session, QStringLiteral("tumblewick"),
                                                 QStringList(), programFile);
    program->waitForService();
    agent =
        std::make_unique<AgentClient>(session->bus(), QStringLiteral("org.farrowby.Tumblewick"));
}

void ProgramTest::startReturningUser(const QString &programFile, const QString &dataFolder) {
    // Written before the start, so the program finds a known user and both character paths at
    // once.
    session->writeSettings(
        {{QStringLiteral("NewUser"), QStringLiteral("0")},
         {QStringLiteral("BoxUsrName"), QStringLiteral("Ann")},
         {QStringLiteral("Pth1Agent"), shippedCharacter(QStringLiteral("Wick"), dataFolder)},
         {QStringLiteral("Pth2Agent"), shippedCharacter(QStringLiteral("Tumble"), dataFolder)}});
    startProgram(programFile);
    waitForMainAgentAtRest();
}

// At rest means visible with an empty queue, both taken from one state reply. Throws on timeout;
// otherwise returns the reply that met the condition.
QVariantMap ProgramTest::waitForMainAgentAtRest(int timeoutMs) {
    QVariantMap state;
    const bool atRest = waitUntil(
        [&] {
            state = agent->state(QStringLiteral("AgentA"));
            return state.value(QStringLiteral("visible")).toBool() &&
                   state.value(QStringLiteral("queue")).toStringList().isEmpty();
        },
        timeoutMs);
    if (!atRest)
        throw HarnessError(QStringLiteral("The main agent did not come to rest on the desktop "
                                          "within %1 s; its queue: %2")
                               .arg(timeoutMs / 1000)
                               .arg(state.value(QStringLiteral("queue"))
                                        .toStringList()
                                        .join(QStringLiteral(" | "))));
    return state;
}

// Matches a whole line anywhere in the transcript, so one logged before the call counts too. A
// timeout gives an empty list, not an exception; callers must check it.
QStringList ProgramTest::waitForLine(const QString &line, int timeoutMs) {
    QStringList lines;
    if (waitUntil(
            [&] {
                lines = agent->transcript();
                return lines.contains(line);
            },
            timeoutMs))
        return lines;
    return {};
}

// Wick in /usr/share/tumblewick gives /usr/share/tumblewick/Chars/Wick.acs; whether the file
// exists is not checked.
QString ProgramTest::shippedCharacter(const QString &name, const QString &dataFolder) {
    return dataFolder + QStringLiteral("/Chars/") + name + QStringLiteral(".acs");
}

} // namespace tw::e2e
