// SPDX-License-Identifier: GPL-3.0-or-later
// The end-to-end tests' main: one Xvfb for the test program, started before the test program's
// own QGuiApplication connects to it, and stopped only after that connection is gone.
#include "tests/e2e/ProgramTest.h"
#include "tests/e2e/XServer.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as CTest's discovery does) needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    std::unique_ptr<tw::e2e::XServer> x;
    try {
        x = std::make_unique<tw::e2e::XServer>();
    } catch (const tw::e2e::HarnessError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    qputenv("DISPLAY", x->display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    tw::e2e::ProgramTest::setDisplay(x->display());

    int result = 0;
    {
        QGuiApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    x.reset();
    return result;
}
