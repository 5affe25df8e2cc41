// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <functional>

namespace tw::e2e {

// Runs the test's event loop (bus replies and signals, screen updates) until done() holds or
// timeoutMs have passed; true when done() held. done() is tried at least once.
bool waitUntil(const std::function<bool()> &done, int timeoutMs);

// Runs the event loop for ms milliseconds.
void pause(int ms);

// The monotonic clock in nanoseconds, for measuring across processes' events.
qint64 monotonicNs();

} // namespace tw::e2e
