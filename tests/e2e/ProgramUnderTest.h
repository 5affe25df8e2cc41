// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/e2e/ChildProcess.h"
#include "tests/e2e/DesktopSession.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace tw::e2e {

// build/bin/tumblewick (or another copy of the program, such as an installed one) running on a
// DesktopSession in test mode (--test-mode and TUMBLEWICK_TEST_MODE=1). Its output goes to a log
// file of the session; it is ended when this object goes, whatever state it is in.
class ProgramUnderTest {
public:
    // Starts the program; logName names its log file in the session's log folder.
    ProgramUnderTest(DesktopSession &session, const QString &logName = QStringLiteral("tumblewick"),
                     const QStringList &arguments = {}, const QString &program = programPath());
    ~ProgramUnderTest();

    // Waits until the program owns org.farrowby.Tumblewick; raises HarnessError with the
    // program's output when it ends first or the time runs out.
    void waitForService(int timeoutMs = 30000);
    // The program's unique name on the bus (its objects are reachable there even when it does
    // not own the service name); raises HarnessError when it has none after timeoutMs.
    QString uniqueName(int timeoutMs = 30000);

    bool running() { return m_process->running(); }
    bool waitForExit(int timeoutMs) { return m_process->waitForExit(timeoutMs); }
    QString endDescription() const { return m_process->endDescription(); }
    pid_t pid() const { return m_process->pid(); }
    void stop() { m_process->stop(); }

    // The last lines the program wrote.
    QString log(int lines = 60) const;

private:
    DesktopSession &m_session;
    QString m_logName;
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace tw::e2e
