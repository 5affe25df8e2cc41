// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/desktop/TerminationSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw {

namespace {

constexpr int Handled[] = {SIGTERM, SIGHUP, SIGINT};

// Written by the handler, which may only make async-signal-safe calls.
volatile std::sig_atomic_t writeEnd = -1;

extern "C" void onTerminationSignal(int number) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (writeEnd >= 0) [[maybe_unused]]
        const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_sockets.data()) != 0)
        return;
    writeEnd = m_sockets[0];
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : Handled)
        ::sigaction(number, &action, nullptr);
    m_notifier = std::make_unique<QSocketNotifier>(m_sockets[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPending);
}

TerminationSignals::~TerminationSignals() {
    if (m_notifier) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        for (const int number : Handled)
            ::sigaction(number, &action, nullptr);
        writeEnd = -1;
        m_notifier.reset();
    }
    for (const int fd : m_sockets)
        if (fd >= 0)
            ::close(fd);
}

void TerminationSignals::readPending() {
    unsigned char byte = 0;
    while (::read(m_sockets[1], &byte, 1) == 1)
        emit terminationRequested(byte);
}

} // namespace tw
