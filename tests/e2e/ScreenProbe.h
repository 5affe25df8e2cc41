// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

namespace tw::e2e {

// What the test program itself sees on the X display (it is a client of the same Xvfb), so a
// screenshot shows what a person would see, not what the program believes it drew.
class ScreenProbe {
public:
    // The root window's pixels in area (the whole screen when area is empty).
    static QImage grab(const QRect &area = {});

    // How many pixels of image differ from the Xvfb's black root by more than a little in any
    // channel; the black stands for nothing drawn (also where a translucent window lets the root
    // through, as there is no compositor).
    static int drawnPixels(const QImage &image);

    // Saves image under the test output folder when one is set (GTEST's TEST_UNDECLARED_OUTPUTS_DIR
    // or TUMBLEWICK_E2E_SHOTS), for looking at after a failure; returns the path or empty.
    static QString keep(const QImage &image, const QString &name);
};

} // namespace tw::e2e
