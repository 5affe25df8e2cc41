// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/WindowShape.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTransform>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

namespace {

xcb_connection_t *connection() {
    if (!WindowShape::onX11())
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The atoms of names. Each question to the server is a round trip and every character and
// balloon window asks for the same few at start-up, so each name is asked once, and the names
// not known yet are asked together. The widgets' thread is the only caller.
template <std::size_t N>
std::array<xcb_atom_t, N> atoms(xcb_connection_t *c, const std::array<const char *, N> &names) {
    static std::map<std::string, xcb_atom_t, std::less<>> known;
    std::vector<std::pair<const char *, xcb_intern_atom_cookie_t>> asked;
    for (const char *name : names)
        if (!known.contains(std::string_view(name)))
            asked.emplace_back(name, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name));
    for (const auto &[name, cookie] : asked) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
        if (reply && reply->atom != XCB_ATOM_NONE)
            known.emplace(name, reply->atom);
        std::free(reply);
    }
    std::array<xcb_atom_t, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        const auto it = known.find(std::string_view(names[i]));
        out[i] = it == known.end() ? xcb_atom_t(XCB_ATOM_NONE) : it->second;
    }
    return out;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name) {
    return atoms(c, std::array{name})[0];
}

// The shape a window was last given, so switching between the two ways undoes the other one.
const char *const ShapeKind = "tw_shapeKind";
enum Kind { None = 0, Input = 1, Bounding = 2, NativeBounding = 3 };

std::vector<xcb_rectangle_t> rectanglesOf(const QRegion &region) {
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(std::size_t(region.rectCount()));
    for (const QRect &r : region)
        rects.push_back({std::int16_t(r.x()), std::int16_t(r.y()), std::uint16_t(r.width()),
                         std::uint16_t(r.height())});
    return rects;
}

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
        const auto id = static_cast<xcb_window_t>(window->winId());
        if (before == Bounding)
            window->clearMask();
        else if (before == NativeBounding)
            xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_NONE);
        const std::vector<xcb_rectangle_t> rects = rectanglesOf(opaque);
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
    if (c && devicePixelRatio != 1.0) {
        // Qt takes a mask in logical pixels and rounds it back to the screen's, which misses
        // the drawn pixels by one here and there whenever they do not fall on whole logical
        // pixels: the X server gets the device pixels themselves. No rectangles is an empty
        // shape, so a frame with nothing on it shows nothing.
        if (before == Bounding)
            window->clearMask();
        const std::vector<xcb_rectangle_t> rects = rectanglesOf(opaque);
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                             static_cast<xcb_window_t>(window->winId()), 0, 0,
                             std::uint32_t(rects.size()), rects.data());
        xcb_flush(c);
        window->setProperty(ShapeKind, int(NativeBounding));
        return;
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
    const auto [state, skipTaskbar, skipPager] = atoms(
        c, std::array{"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    const xcb_atom_t states[] = {skipTaskbar, skipPager};
    xcb_change_property(c, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(window->winId()), state,
                        XCB_ATOM_ATOM, 32, 2, states);
    xcb_flush(c);
}

} // namespace tw
