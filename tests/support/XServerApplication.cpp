// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/XServerApplication.h"

namespace tw::test {

namespace {
int argc = 1;
char programName[64];
char *args[] = {programName, nullptr};
} // namespace

XServerApplication::XServerApplication(const char *screen, const char *name) : m_server(screen) {
    if (display().isEmpty())
        return;
    qputenv("DISPLAY", display());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qstrncpy(programName, name, sizeof programName);
    m_app = std::make_unique<QApplication>(argc, args);
}

XServerApplication::~XServerApplication() = default;

testing::AssertionResult XServerApplication::ready() const {
    if (!m_server.started())
        return testing::AssertionFailure() << "Xvfb did not start";
    if (!m_app)
        return testing::AssertionFailure() << "Xvfb gave no display";
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return testing::AssertionFailure()
               << "the application runs on " << QGuiApplication::platformName().toStdString();
    return testing::AssertionSuccess();
}

} // namespace tw::test
