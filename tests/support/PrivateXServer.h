// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <sys/types.h>

namespace tw::test {

// Xvfb on a free display it picks itself, for tests that need a real X server. It ends with
// this object.
class PrivateXServer {
public:
    explicit PrivateXServer(const char *screen);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    bool started() const { return m_pid > 0; }
    // ":N", or empty when the server gave no display.
    const QByteArray &display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QByteArray m_display;
};

} // namespace tw::test
