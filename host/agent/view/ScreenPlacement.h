// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where a character may stand on the screens there are now. A place stored in another session
// can lie off every screen (a monitor was unplugged, the resolution shrank); such a character
// goes to the nearest screen's free area (without panels), and one that a user can still grab
// stays exactly where it is.

#include <QList>
#include <QPoint>
#include <QRect>

namespace tw {

class ScreenPlacement {
public:
    // How much of a character, in both directions, must lie on one screen's free area for a
    // user to grab it there (all of it when it is smaller).
    static constexpr int Grip = 32;

    // The top-left corner for a character of frame's size: frame's own when it is reachable
    // on one of areas (each a screen's free area), else the nearest place wholly inside the
    // nearest area. With no areas at all the frame stays put.
    static QPoint place(const QRect &frame, const QList<QRect> &areas);
    static bool reachable(const QRect &frame, const QList<QRect> &areas);
};

} // namespace tw
