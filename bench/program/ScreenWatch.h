// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Tells when something lands on the screen, from the X server's damage reports: a start is timed
// to the report of the drawing that made its pixels visible, not to the next look at the screen,
// and nothing looks at the screen while nothing changes on it.

#include <QRect>
#include <QString>

#include <functional>
#include <optional>

struct xcb_connection_t;

namespace tw::e2e {

class ScreenWatch {
public:
    // Watches the whole screen of $DISPLAY from now on; error() says why when it cannot.
    ScreenWatch();
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch &) = delete;
    ScreenWatch &operator=(const ScreenWatch &) = delete;

    QString error() const { return m_error; }

    // Waits until area shows at least pixels drawn pixels (ScreenProbe's measure) while alive()
    // holds; gives monotonicNs() of the damage report after which they were there. Qt's events
    // are handled meanwhile.
    std::optional<qint64> waitForDrawn(const QRect &area, int pixels,
                                       const std::function<bool()> &alive, int timeoutMs);

private:
    xcb_connection_t *m_connection = nullptr;
    unsigned m_damage = 0;
    int m_firstEvent = 0;
    QString m_error;
};

} // namespace tw::e2e
