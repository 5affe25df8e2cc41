// SPDX-License-Identifier: GPL-3.0-or-later
// The character window on a real X server (its own Xvfb): which shape the window gets with and
// without a compositing manager, what shows through its transparent pixels, and that it keeps
// out of the task bar.
#include "host/agent/view/AgentView.h"
#include "host/agent/view/CharacterWindow.h"
#include "host/agent/view/WindowShape.h"
#include "tests/support/XServerApplication.h"
#include "tests/view/ServiceFixture.h"

#include <QScreen>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstring>

using namespace tw;
using namespace tw::test;

namespace {

xcb_connection_t *connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atom(xcb_connection_t *c, const char *name) {
    auto *reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

QRegion shapeOf(QWidget *w, xcb_shape_kind_t kind) {
    xcb_connection_t *c = connection();
    auto *reply = xcb_shape_get_rectangles_reply(
        c, xcb_shape_get_rectangles(c, xcb_window_t(w->winId()), kind), nullptr);
    QRegion region;
    if (!reply)
        return region;
    const xcb_rectangle_t *rects = xcb_shape_get_rectangles_rectangles(reply);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
        region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    std::free(reply);
    return region;
}

class ViewX11Test : public ServiceFixture {
protected:
    static void SetUpTestSuite() {
        // No sound server: the view's audio output must not find the machine's own.
        qputenv("PULSE_SERVER", "unix:/nonexistent/tumblewick-test-pulse");
        s_x = new XServerApplication("640x480x24", "view_x11_test");
    }

    static void TearDownTestSuite() {
        delete s_x;
        s_x = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_x->ready());
        ASSERT_TRUE(WindowShape::onX11());
        WindowShape::recheckCompositing();
    }

    void TearDown() override { WindowShape::recheckCompositing(); }

    CharacterWindow *window(const char *id) { return service().view().characterWindow(id); }

    static inline XServerApplication *s_x = nullptr;
};

TEST_F(ViewX11Test, WithoutACompositorTheWindowIsCutToItsOpaquePixels) {
    ASSERT_FALSE(WindowShape::compositing());
    QWidget backdrop(nullptr, Qt::FramelessWindowHint);
    backdrop.setAutoFillBackground(true);
    backdrop.setPalette(QPalette(Qt::white));
    backdrop.setGeometry(80, 80, 80, 60);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));

    load(QStringLiteral("AgentA"));
    service().item(QStringLiteral("AgentA")).moveTo(100, 100);
    service().item(QStringLiteral("AgentA")).show();
    ASSERT_TRUE(waitFor([&] {
        return window("AgentA") && window("AgentA")->isVisible() &&
               window("AgentA")->pos() == QPoint(100, 100) &&
               !shapeOf(window("AgentA"), XCB_SHAPE_SK_BOUNDING).isEmpty();
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window("AgentA")));
    QTest::qWait(100);

    // The body is inset by 4 pixels in the 32 x 24 frame.
    EXPECT_EQ(shapeOf(window("AgentA"), XCB_SHAPE_SK_BOUNDING), QRegion(4, 4, 24, 16));
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_EQ(QColor(screen.pixel(101, 101)), QColor(Qt::white));   // through the border
    EXPECT_EQ(QColor(screen.pixel(110, 110)), QColor(220, 30, 30)); // the body

    xcb_connection_t *c = connection();
    auto *reply =
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, xcb_window_t(window("AgentA")->winId()),
                                                atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 32),
                               nullptr);
    ASSERT_NE(reply, nullptr);
    const auto *states = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    const xcb_atom_t skip = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    EXPECT_NE(std::find(states, states + count, skip), states + count);
    std::free(reply);
}

// On a dense screen the frame's pixels need not fall on whole logical pixels: the shape is
// handed to the X server in device pixels, as they are, whatever the ratio.
TEST_F(ViewX11Test, OnADenseScreenTheShapeIsTheFramesDevicePixels) {
    ASSERT_FALSE(WindowShape::compositing());
    QWidget w(nullptr, Qt::FramelessWindowHint);
    w.setGeometry(20, 20, 40, 30);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(shapeOf(&w, XCB_SHAPE_SK_BOUNDING), QRegion(0, 0, 40, 30)) << "not cut yet";

    const QRegion odd = QRegion(3, 5, 7, 9) + QRegion(11, 1, 1, 1);
    for (const qreal ratio : {1.5, 2.0}) {
        WindowShape::apply(&w, odd, ratio);
        EXPECT_EQ(shapeOf(&w, XCB_SHAPE_SK_BOUNDING), odd) << ratio;
    }
    WindowShape::apply(&w, QRegion(), 1.5);
    EXPECT_TRUE(shapeOf(&w, XCB_SHAPE_SK_BOUNDING).isEmpty()) << "a frame with nothing on it";
    // Back at the ratio of 1 Qt's own mask does the cutting again.
    WindowShape::apply(&w, odd, 1.0);
    EXPECT_EQ(shapeOf(&w, XCB_SHAPE_SK_BOUNDING), odd);
    EXPECT_EQ(w.mask(), odd);
}

TEST_F(ViewX11Test, WithACompositorOnlyTheInputShapeIsCut) {
    // A stand-in compositing manager: it only owns the selection compositors own.
    xcb_connection_t *compositor = xcb_connect(s_x->display().constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(compositor), 0);
    const xcb_screen_t *root = xcb_setup_roots_iterator(xcb_get_setup(compositor)).data;
    const xcb_window_t owner = xcb_generate_id(compositor);
    xcb_create_window(compositor, XCB_COPY_FROM_PARENT, owner, root->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(compositor, owner, atom(compositor, "_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    xcb_flush(compositor);
    ASSERT_TRUE(waitFor([] {
        WindowShape::recheckCompositing();
        return WindowShape::compositing();
    }));

    load(QStringLiteral("AgentB"));
    service().item(QStringLiteral("AgentB")).show();
    ASSERT_TRUE(waitFor([&] {
        return window("AgentB") && window("AgentB")->isVisible() &&
               shapeOf(window("AgentB"), XCB_SHAPE_SK_INPUT) != QRegion(0, 0, 32, 24);
    }));
    EXPECT_EQ(shapeOf(window("AgentB"), XCB_SHAPE_SK_INPUT), QRegion(4, 4, 24, 16));
    EXPECT_EQ(shapeOf(window("AgentB"), XCB_SHAPE_SK_BOUNDING), QRegion(0, 0, 32, 24));
    EXPECT_TRUE(window("AgentB")->mask().isEmpty());
    xcb_disconnect(compositor);
}

} // namespace
