// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/e2e/AgentClient.h"
#include "tests/e2e/DesktopSession.h"
#include "tests/e2e/ProgramUnderTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace tw::e2e {

// Each test: a fresh desktop session (folders, bus, sound) on the test program's X display, and
// the program started on it by the test. Whatever happens, the program and the session's
// processes are ended; on failure the program's output and transcript are printed.
class ProgramTest : public testing::Test {
public:
    // The display main() started; set before the tests run.
    static void setDisplay(const QString &display) { s_display = display; }

protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program on the session as it stands and waits for its service.
    void startProgram(const QString &program = programPath());
    // Settings of a user who finished the wizard earlier with the two characters shipped in
    // dataFolder, then startProgram(program), then waits until the main agent stands shown with
    // nothing queued.
    void startReturningUser(const QString &program = programPath(),
                            const QString &dataFolder = installedDataFolder());

    // The main agent's state once it is visible with an empty queue.
    QVariantMap waitForMainAgentAtRest(int timeoutMs = 30000);
    // Waits until the transcript holds line; returns the transcript (empty on time-out).
    QStringList waitForLine(const QString &line, int timeoutMs = 30000);

    // The character file shipped with the program (in dataFolder).
    static QString shippedCharacter(const QString &name,
                                    const QString &dataFolder = installedDataFolder());

    std::unique_ptr<DesktopSession> session;
    std::unique_ptr<ProgramUnderTest> program;
    std::unique_ptr<AgentClient> agent;

private:
    static inline QString s_display;
};

} // namespace tw::e2e
