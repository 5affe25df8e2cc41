// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/ProgramUnderTest.h"

#include "tests/e2e/DesktopSession.h"
#include "tests/e2e/Waiting.h"

#include <QDBusConnectionInterface>

namespace tw::e2e {

namespace {
const QString ServiceName = QStringLiteral("org.farrowby.Tumblewick");
}

ProgramUnderTest::ProgramUnderTest(DesktopSession &session, const QString &logName,
                                   const QStringList &arguments, const QString &program)
    : m_session(session), m_logName(logName + QStringLiteral(".log")) {
    ChildProcess::Options options;
    options.program = program;
    options.arguments = QStringList{QStringLiteral("--test-mode")} + arguments;
    options.environment =
        session.environment() + QStringList{QStringLiteral("TUMBLEWICK_TEST_MODE=1")};
    options.workingDirectory = session.home();
    options.outputFile = session.logDir() + u'/' + m_logName;
    m_process = std::make_unique<ChildProcess>(std::move(options));
}

ProgramUnderTest::~ProgramUnderTest() = default;

void ProgramUnderTest::waitForService(int timeoutMs) {
    QDBusConnectionInterface *bus = m_session.bus().interface();
    const bool owned = waitUntil(
        [&] { return !m_process->running() || bus->isServiceRegistered(ServiceName).value(); },
        timeoutMs);
    if (!m_process->running())
        throw HarnessError(QStringLiteral("tumblewick %1 before it owned %2. Its output:\n%3")
                               .arg(m_process->endDescription(), ServiceName, log()));
    if (!owned)
        throw HarnessError(QStringLiteral("tumblewick did not own %1 within %2 s. Its output:\n%3")
                               .arg(ServiceName)
                               .arg(timeoutMs / 1000)
                               .arg(log()));
}

QString ProgramUnderTest::uniqueName(int timeoutMs) {
    QDBusConnectionInterface *bus = m_session.bus().interface();
    QString found;
    const auto look = [&] {
        if (!m_process->running())
            return true;
        for (const QString &name : bus->registeredServiceNames().value())
            if (name.startsWith(u':') &&
                bus->servicePid(name).value() == static_cast<uint>(m_process->pid()))
                found = name;
        return !found.isEmpty();
    };
    waitUntil(look, timeoutMs);
    if (found.isEmpty())
        throw HarnessError(QStringLiteral("tumblewick (%1) has no connection to the bus. Its "
                                          "output:\n%2")
                               .arg(m_process->endDescription(), log()));
    return found;
}

QString ProgramUnderTest::log(int lines) const {
    return m_session.logTail(m_logName, lines);
}

} // namespace tw::e2e
