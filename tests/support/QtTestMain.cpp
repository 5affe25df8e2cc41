// SPDX-License-Identifier: GPL-3.0-or-later
// Test main for tests that need Qt widgets: one QApplication for the whole run, offscreen
// unless the environment asks for a real display.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
