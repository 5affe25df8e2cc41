// SPDX-License-Identifier: GPL-3.0-or-later
// Keystrokes where there is no X11 display (these tests run on the offscreen platform).
#include "host/desktop/LinuxDesktop.h"

#include "src/platform/Failure.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(KeystrokesWithoutX11, RaiseAFailureNamingThePlatform) {
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    LinuxDesktop desktop;
    try {
        desktop.sendKeys(QStringLiteral("%{F4}"));
        ADD_FAILURE() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.number(), FailureNumber::General);
        const std::string description = failure.description();
        EXPECT_NE(description.find("no X11 display"), std::string::npos) << description;
        EXPECT_NE(description.find(QGuiApplication::platformName().toStdString()),
                  std::string::npos)
            << description;
    }
}

} // namespace
} // namespace tw
