// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/Application.h"

#include "src/platform/FailureHandling.h"

#include <exception>

namespace tw {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (m_desktop) {
            reportEscapedAndEnd(*m_desktop, std::current_exception());
        } else {
            try {
                throw;
            } catch (const std::exception &escaped) {
                qCritical("tumblewick: a handler failed before the desktop was ready: %s",
                          escaped.what());
            } catch (...) {
                qCritical("tumblewick: a handler failed before the desktop was ready");
            }
        }
    }
    return false;
}

} // namespace tw
