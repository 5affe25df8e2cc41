// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which part of a see-through window takes the mouse, and how the window stays out of the task
// bar. With a compositing manager the window's transparent pixels really are transparent, so
// only its input shape (the X Shape extension's input kind) is cut to the opaque pixels and the
// edges stay smooth. Without one, transparent pixels would show black: the bounding shape
// (QWidget::setMask) cuts the window itself, which also clips input. Off X11 (the offscreen
// platform of the tests) the mask is set as without a compositor.

#include <QRegion>

class QWidget;

namespace tw {

class WindowShape {
public:
    // Whether a compositing manager runs on the X display (false off X11). Asked of the X
    // server at most every few seconds, so a compositor started later is noticed.
    static bool compositing();
    // Asks the X server again at the next compositing() (a compositor may just have started).
    static void recheckCompositing();
    // Whether the application runs on the X11 (xcb) platform.
    static bool onX11();

    // Sets the part of the top-level window that takes the mouse (and, without a compositor,
    // that is drawn). opaque is in device pixels; devicePixelRatio maps it to the widget's.
    // On X11 the shape is given in device pixels as they are, so it fits the frame's pixels
    // exactly at any ratio.
    static void apply(QWidget *window, const QRegion &opaque, qreal devicePixelRatio = 1.0);

    // Keeps a tool window out of task bars and pagers (on X11; call before the first show).
    static void skipTaskbar(QWidget *window);
};

} // namespace tw
