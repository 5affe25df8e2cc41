// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/program/ScreenWatch.h"

#include "tests/e2e/ScreenProbe.h"
#include "tests/e2e/Waiting.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstdlib>
#include <memory>
#include <poll.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace tw::e2e {

namespace {
// Longest sleep in one poll(), in milliseconds; it bounds how late a quiet display lets the loop
// get back to Qt's events, alive() and the deadline.
constexpr int PollMs = 2;
}

ScreenWatch::ScreenWatch() {
    int screenNumber = 0;
    // xcb_connect returns a connection object even when it fails, so the destructor can disconnect
    // on every path.
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        m_error = QStringLiteral("cannot connect to the X display");
        return;
    }
    const xcb_query_extension_reply_t *damage =
        xcb_get_extension_data(m_connection, &xcb_damage_id);
    if (!damage || !damage->present) {
        m_error = QStringLiteral("the X server has no DAMAGE extension");
        return;
    }
    // The server assigns extension event codes at run time, so the base has to be kept for
    // recognizing damage events later.
    m_firstEvent = damage->first_event;
    // The extension answers nothing before its version was asked for.
    std::free(xcb_damage_query_version_reply(
        m_connection,
        xcb_damage_query_version(m_connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    m_damage = xcb_generate_id(m_connection);
    // At this level the server reports only when the damage goes from empty to non-empty, which is
    // why waitForDrawn has to subtract it after each report.
    xcb_damage_create(m_connection, m_damage, it.data->root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    xcb_flush(m_connection);
}

ScreenWatch::~ScreenWatch() {
    // Still zero when the constructor returned early, with nothing created to destroy.
    if (m_damage)
        xcb_damage_destroy(m_connection, m_damage);
    xcb_disconnect(m_connection);
}

std::optional<qint64> ScreenWatch::waitForDrawn(const QRect &area, int pixels,
                                                const std::function<bool()> &alive, int timeoutMs) {
    if (!m_error.isEmpty())
        return std::nullopt;
    const QDeadlineTimer deadline(timeoutMs);
    pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents();
        if (!alive())
            return std::nullopt;
        poll(&fd, 1, PollMs);
        std::optional<qint64> reported;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            // The mask drops the top bit, which marks events sent by another client. Several
            // reports in one batch leave the time of the last one read.
            if ((event->response_type & 0x7f) == m_firstEvent + XCB_DAMAGE_NOTIFY)
                reported = monotonicNs();
            std::free(event);
        }
        if (!reported)
            continue;
        // Reported once until the damage is taken away: the next drawing is reported again.
        xcb_damage_subtract(m_connection, m_damage, XCB_NONE, XCB_NONE);
        xcb_flush(m_connection);
        // The grab follows the subtraction: in the opposite order, a drawing landing between the
        // two would be cleared unseen. The time was taken before the grab, so the cost of grabbing
        // is not counted in it.
        if (ScreenProbe::drawnPixels(ScreenProbe::grab(area)) >= pixels)
            return reported;
        if (xcb_connection_has_error(m_connection))
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tw::e2e
