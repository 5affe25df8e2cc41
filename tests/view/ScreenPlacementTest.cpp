// SPDX-License-Identifier: GPL-3.0-or-later
// Where a character stands on the screens there are now: a table of stored places and screen
// layouts (each screen's free area, without panels).
#include "host/agent/view/ScreenPlacement.h"

#include <gtest/gtest.h>

#include <ostream>

// Runs ScreenPlacement::place() over a table of frames and free areas, compares the top left
// corner it returns, then asks reachable() about the frame at that corner. PrintTo lets GoogleTest
// show a wrong corner as coordinates; it stands outside the namespaces because it is looked up
// beside QPoint.
void PrintTo(const QPoint &p, std::ostream *os) {
    *os << '(' << p.x() << ", " << p.y() << ')';
}

using namespace tw;

namespace {

struct Case {
    const char *what;
    QRect frame;
    QList<QRect> areas;
    QPoint expected;
};

const QRect wide(0, 0, 1920, 1080);

TEST(ScreenPlacement, PlacesOffScreenCharactersOnTheNearestScreen) {
    // Frames are x, y, width, height. A frame past the right edge is pulled back until it just
    // fits: 1920 - 128 = 1792. In the gap case the wide screen wins, as moving left by 208 is
    // shorter than moving up by 308 (900 to 720 - 128 = 592). An oversized frame gets the area's
    // top left corner.
    const Case cases[] = {
        {"on the screen: stays", {100, 100, 128, 128}, {wide}, {100, 100}},
        {"the right monitor was unplugged", {2500, 100, 128, 128}, {wide}, {1792, 100}},
        {"the left monitor was unplugged", {-1500, 200, 128, 128}, {wide}, {0, 200}},
        {"the resolution shrank", {1800, 1000, 128, 128}, {{0, 0, 1024, 768}}, {896, 640}},
        {"a sliver too thin to grab", {1900, 100, 128, 128}, {wide}, {1792, 100}},
        {"enough left to grab: stays", {1880, -90, 128, 128}, {wide}, {1880, -90}},
        {"nearest of two screens",
         {3300, 500, 128, 128},
         {wide, {1920, 0, 1280, 1024}},
         {3072, 500}},
        {"in the gap below a shorter screen",
         {2000, 900, 128, 128},
         {wide, {1920, 0, 1280, 720}},
         {1792, 900}},
        {"above a top panel", {100, -200, 128, 128}, {{0, 30, 1920, 1050}}, {100, 30}},
        {"larger than the screen", {5000, 5000, 2000, 1500}, {wide}, {0, 0}},
        {"shrunk to nothing", {5000, 5000, 0, 0}, {wide}, {1919, 1079}},
        {"small character wholly on the edge: stays", {1910, 1070, 10, 10}, {wide}, {1910, 1070}},
        {"no screens: stays", {5000, 5000, 128, 128}, {}, {5000, 5000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScreenPlacement::place(c.frame, c.areas), c.expected);
        // A place given out is one a user reaches the character at.
        if (!c.areas.isEmpty()) {
            EXPECT_TRUE(ScreenPlacement::reachable(
                QRect(ScreenPlacement::place(c.frame, c.areas), c.frame.size()), c.areas));
        }
    }
}

} // namespace
