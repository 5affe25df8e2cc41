// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/PrivateXServer.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tw::test {

PrivateXServer::PrivateXServer(const char *screen) {
    int ends[2];
    if (::pipe(ends) != 0)
        return;
    // Xvfb writes the display it chose to this pipe once it accepts clients.
    const std::string fd = std::to_string(ends[1]);
    const char *argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
                          screen, "-nolisten",  "tcp",      nullptr};
    if (posix_spawnp(&m_pid, argv[0], nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
        m_pid = -1;
    ::close(ends[1]);
    std::string display;
    while (m_pid > 0 && display.find('\n') == std::string::npos) {
        pollfd wanted{ends[0], POLLIN, 0};
        char buffer[16];
        if (::poll(&wanted, 1, 10000) != 1)
            break;
        const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        display.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    if (display.find('\n') != std::string::npos)
        m_display = ":" + QByteArray::fromStdString(display).trimmed();
}

PrivateXServer::~PrivateXServer() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace tw::test
