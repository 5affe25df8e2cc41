// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/ScreenPlacement.h"

#include <algorithm>
#include <limits>

namespace tw {

namespace {

// Squared distance from a point to a rectangle (0 inside).
qint64 distanceSquared(QPoint p, const QRect &r) {
    const qint64 dx = p.x() < r.left()    ? r.left() - p.x()
                      : p.x() > r.right() ? p.x() - r.right()
                                          : 0;
    const qint64 dy = p.y() < r.top()      ? r.top() - p.y()
                      : p.y() > r.bottom() ? p.y() - r.bottom()
                                           : 0;
    return dx * dx + dy * dy;
}

// The nearest start for a span of length within [low, low + room): flush with the near edge
// when it does not fit.
int clampSpan(int start, int length, int low, int room) {
    if (length >= room)
        return low;
    return std::clamp(start, low, low + room - length);
}

} // namespace

bool ScreenPlacement::reachable(const QRect &frame, const QList<QRect> &areas) {
    // A character shrunk to nothing still has a place a user finds it at.
    const QRect body(frame.topLeft(), frame.size().expandedTo(QSize(1, 1)));
    const int needX = std::min(body.width(), Grip);
    const int needY = std::min(body.height(), Grip);
    return std::any_of(areas.begin(), areas.end(), [&](const QRect &area) {
        const QRect shared = body.intersected(area);
        return shared.width() >= std::min(needX, area.width()) &&
               shared.height() >= std::min(needY, area.height()) && !shared.isEmpty();
    });
}

QPoint ScreenPlacement::place(const QRect &frame, const QList<QRect> &areas) {
    if (areas.isEmpty() || reachable(frame, areas))
        return frame.topLeft();
    const QRect body(frame.topLeft(), frame.size().expandedTo(QSize(1, 1)));
    const QPoint centre = body.center();
    const QRect *nearest = nullptr;
    qint64 best = std::numeric_limits<qint64>::max();
    for (const QRect &area : areas) {
        if (area.isEmpty())
            continue;
        if (const qint64 d = distanceSquared(centre, area); d < best) {
            best = d;
            nearest = &area;
        }
    }
    if (!nearest)
        return frame.topLeft();
    return {clampSpan(body.left(), body.width(), nearest->left(), nearest->width()),
            clampSpan(body.top(), body.height(), nearest->top(), nearest->height())};
}

} // namespace tw
