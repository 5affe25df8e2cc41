// SPDX-License-Identifier: GPL-3.0-or-later
// The composition root: builds the host services, hands them to the system and runs it.
#include <QApplication>
#include <QGuiApplication>
#include <cstdio>

namespace {

// Qt aborts when it cannot reach a display; say so plainly instead.
bool haveDisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "xcb" && platform != "wayland")
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char **argv) {
    if (!haveDisplay()) {
        std::fprintf(stderr, "tumblewick: no display to show the characters on (DISPLAY is not "
                             "set); start it from a desktop session.\n");
        return 2;
    }
    // Characters need absolute window positions, which Wayland does not give clients.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tumblewick"));
    QApplication::setOrganizationName(QStringLiteral("Farrowby"));
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}
