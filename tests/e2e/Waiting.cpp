// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/Waiting.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>

namespace tw::e2e {

namespace {
constexpr int PollMs = 10;
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, PollMs);
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(PollMs);
    }
}

void pause(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, PollMs);
        QThread::msleep(1);
    }
}

qint64 monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace tw::e2e
