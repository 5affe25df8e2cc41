// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The start-up windows' pictures, drawn rather than shipped so they scale with the screen.

#include <QPixmap>
#include <QSize>

#include <future>

namespace tw {

// The splash window's picture: the two characters, a round tumbleweed and a candle, under the
// program's name. A picture prepared for this size and ratio is taken instead of drawing anew.
QPixmap splashPicture(const QSize &size, qreal devicePixelRatio = 1.0);

// The drawing of the splash picture as a job for another thread, so that the splash, made a
// little later on the main thread, finds the picture ready (waiting for it if need be) instead
// of spending milliseconds of the start on it. The picture is the same pixel for pixel; a
// splash of another size or ratio, or one made when the job was dropped unrun, draws its own.
// The job paints text: run it on a thread that ends before the application object does.
std::packaged_task<void()> prepareSplashPicture(const QSize &size, qreal devicePixelRatio);

// The splash picture's size in the splash window (frmLoad.ui gives it the same).
inline constexpr QSize SplashPictureSize(320, 200);

// The character error dialog's small picture: the tumbleweed looking puzzled.
QPixmap puzzledPicture(const QSize &size, qreal devicePixelRatio = 1.0);

} // namespace tw
