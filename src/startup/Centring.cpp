// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/startup/Centring.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tw {

void centreOnScreen(QWidget &window) {
    QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window.adjustSize();
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

} // namespace tw
