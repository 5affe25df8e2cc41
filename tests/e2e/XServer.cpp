// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/XServer.h"

namespace tw::e2e {

namespace {
constexpr int StartTimeoutMs = 20000;
}

XServer::XServer(const QString &logFile) {
    const QString screen =
        QStringLiteral("%1x%2x24").arg(ScreenSize.width()).arg(ScreenSize.height());
    ChildProcess::Options options;
    options.program = QStringLiteral("Xvfb");
    options.arguments = {QStringLiteral("-displayfd"),
                         QStringLiteral("3"),
                         QStringLiteral("-screen"),
                         QStringLiteral("0"),
                         screen,
                         QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"),
                         QStringLiteral("-br"),
                         QStringLiteral("-noreset")};
    options.environment = {QStringLiteral("PATH=") + environmentValue("PATH")};
    options.outputFile = logFile;
    options.pipe = ChildProcess::Options::Pipe::Fd3;
    m_process = std::make_unique<ChildProcess>(std::move(options));
    // Xvfb writes the display number once it listens.
    const std::optional<QString> number = m_process->readLine(StartTimeoutMs);
    bool ok = false;
    if (number)
        number->toInt(&ok);
    if (!ok) {
        m_process->stop();
        throw HarnessError(QStringLiteral("Xvfb did not start within %1 s (%2).")
                               .arg(StartTimeoutMs / 1000)
                               .arg(m_process->endDescription()));
    }
    m_display = u':' + *number;
}

XServer::~XServer() = default;

} // namespace tw::e2e
