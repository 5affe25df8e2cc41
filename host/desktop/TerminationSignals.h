// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Turns the signals that ask a desktop program to end (SIGTERM from a session manager or `kill`,
// SIGHUP when the terminal goes, SIGINT from Ctrl+C) into a Qt signal on the main thread, so the
// program can end the way it ends when the character service shuts down (positions stored)
// instead of dying where it stands. The signal handler only writes a byte to a socket; the work
// happens in the event loop. One instance per process; the default handling returns when it is
// destroyed.

#include <QObject>
#include <QSocketNotifier>
#include <array>
#include <memory>

namespace tw {

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // Whether the handlers are in place (the socket pair could be made).
    bool isActive() const { return m_notifier != nullptr; }

signals:
    // signalNumber: SIGTERM, SIGHUP or SIGINT.
    void terminationRequested(int signalNumber);

private:
    void readPending();

    std::array<int, 2> m_sockets{-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace tw
