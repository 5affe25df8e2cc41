// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/PrivateXServer.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

namespace tw::test {

// A private Xvfb and a QApplication on it through the xcb platform, for test suites that need a
// real X server. Make one in SetUpTestSuite, drop it in TearDownTestSuite and check ready() in
// SetUp: a server that gave no display leaves the application unmade.
class XServerApplication {
public:
    // screen as Xvfb takes it ("800x600x24"); name is the application's program name.
    XServerApplication(const char *screen, const char *name);
    ~XServerApplication();
    XServerApplication(const XServerApplication &) = delete;
    XServerApplication &operator=(const XServerApplication &) = delete;

    // ":N", or empty when the server gave no display.
    const QByteArray &display() const { return m_server.display(); }
    // Fails, saying why, unless the server runs and the application is on it.
    testing::AssertionResult ready() const;

private:
    PrivateXServer m_server;
    std::unique_ptr<QApplication> m_app;
};

} // namespace tw::test
