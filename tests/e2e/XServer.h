// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/e2e/ChildProcess.h"

#include <QSize>
#include <QString>
#include <memory>

namespace tw::e2e {

// A private X display: Xvfb on a free display number of its own choosing (-displayfd), with a
// black root window so that anything drawn shows against it, local connections only.
class XServer {
public:
    static constexpr QSize ScreenSize{1280, 1024};

    // Starts the server and waits until it takes connections; raises HarnessError when it
    // cannot be started.
    explicit XServer(const QString &logFile = {});
    ~XServer();

    // ":N", for DISPLAY.
    const QString &display() const { return m_display; }
    ChildProcess &process() { return *m_process; }

private:
    std::unique_ptr<ChildProcess> m_process;
    QString m_display;
};

} // namespace tw::e2e
