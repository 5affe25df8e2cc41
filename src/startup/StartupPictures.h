// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The start-up windows' pictures, drawn rather than shipped so they scale with the screen.

#include <QPixmap>
#include <QSize>

namespace tw {

// The splash window's picture: the two characters, a round tumbleweed and a candle, under the
// program's name.
QPixmap splashPicture(const QSize &size, qreal devicePixelRatio = 1.0);

// The splash picture's size in the splash window (frmLoad.ui gives it the same).
inline constexpr QSize SplashPictureSize(320, 200);

// The character error dialog's small picture: the tumbleweed looking puzzled.
QPixmap puzzledPicture(const QSize &size, qreal devicePixelRatio = 1.0);

} // namespace tw
