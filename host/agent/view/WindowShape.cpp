// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/WindowShape.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTransform>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstring>
#include <string>
#include <vector>

namespace tw {

namespace {

xcb_connection_t *connection() {
    if (!WindowShape::onX11())
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name) {
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// The shape a window was last given, so switching between the two ways undoes the other one.
const char *const ShapeKind = "tw_shapeKind";
enum Kind { None = 0, Input = 1, Bounding = 2 };

} // namespace

bool WindowShape::onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

namespace {
bool s_known = false;
} // namespace

void WindowShape::recheckCompositing() {
    s_known = false;
}

bool WindowShape::compositing() {
    static bool answer = false;
    static QDeadlineTimer fresh;
    if (s_known && !fresh.hasExpired())
        return answer;
    answer = false;
    if (xcb_connection_t *c = connection()) {
        // A compositing manager owns the selection _NET_WM_CM_S<screen>.
        const int screens = xcb_setup_roots_length(xcb_get_setup(c));
        for (int screen = 0; screen < screens && !answer; ++screen) {
            const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
            const xcb_atom_t selection = atom(c, name.c_str());
            if (selection == XCB_ATOM_NONE)
                continue;
            xcb_get_selection_owner_reply_t *owner =
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
            answer = owner && owner->owner != XCB_NONE;
            std::free(owner);
        }
    }
    s_known = true;
    fresh.setRemainingTime(3000);
    return answer;
}

void WindowShape::apply(QWidget *window, const QRegion &opaque, qreal devicePixelRatio) {
    const int before = window->property(ShapeKind).toInt();
    xcb_connection_t *c = connection();
    if (c && compositing()) {
        if (before == Bounding)
            window->clearMask();
        const auto id = static_cast<xcb_window_t>(window->winId());
        std::vector<xcb_rectangle_t> rects;
        rects.reserve(std::size_t(opaque.rectCount()));
        for (const QRect &r : opaque)
            rects.push_back({std::int16_t(r.x()), std::int16_t(r.y()), std::uint16_t(r.width()),
                             std::uint16_t(r.height())});
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                             id, 0, 0, std::uint32_t(rects.size()), rects.data());
        xcb_flush(c);
        window->setProperty(ShapeKind, int(Input));
        return;
    }
    if (c && before == Input) {
        // Back to the whole window taking input; the bounding shape below does the cutting.
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                       static_cast<xcb_window_t>(window->winId()), 0, 0, XCB_NONE);
        xcb_flush(c);
    }
    const QRegion logical =
        devicePixelRatio == 1.0
            ? opaque
            : QTransform::fromScale(1.0 / devicePixelRatio, 1.0 / devicePixelRatio).map(opaque);
    // An empty mask would mean "no mask" and show the whole window; a frame with nothing on it
    // is cut to nothing instead (a one-pixel region outside the window).
    window->setMask(logical.isEmpty() ? QRegion(-1, -1, 1, 1) : logical);
    window->setProperty(ShapeKind, int(Bounding));
}

void WindowShape::skipTaskbar(QWidget *window) {
    xcb_connection_t *c = connection();
    if (!c)
        return;
    // Qt keeps the states already on an unmapped window when it adds its own at show().
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t states[] = {atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(c, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(window->winId()), state,
                        XCB_ATOM_ATOM, 32, 2, states);
    xcb_flush(c);
}

} // namespace tw
