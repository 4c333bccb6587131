// What the window module does with the program's frame: it is drawn at the
// window's own pixels a point, and only its changed rectangles go to the
// display unless the window has none of it yet.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/ui/WindowPresent.h"

static bool operator==(const GuideRect& a, const GuideRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
static void PrintTo(const GuideRect& r, std::ostream* os) {
    *os << "{" << r.x << "," << r.y << " " << r.width << "x" << r.height << "}";
}

namespace {

std::vector<GuideRect> rectsOf(const guidewindow::PresentPlan& p) { return {p.rects, p.rects + p.count}; }

TEST(WindowPresent, TheFrameIsDrawnAtTheWindowsPixelsAPoint) {
    struct Row {
        int points, pixels;
        double scale;
    };
    const Row rows[] = {
        {320, 320, 1},   // an ordinary display
        {320, 640, 2},   // HiDPI
        {320, 480, 1.5}, // a fractional desktop scale
        {320, 960, 3},
        {0, 320, 1},     // nothing to go by
        {320, 0, 1},
    };
    for (const Row& r : rows) EXPECT_DOUBLE_EQ(guidewindow::drawScale(r.points, r.pixels), r.scale) << r.points << " " << r.pixels;
}

TEST(WindowPresent, OnlyTheChangedRectanglesGoUp) {
    const GuideRect band{0, 160, 320, 150};
    const GuideRect caret{100, 500, 2, 20};
    const GuideRect damage[] = {band, caret, {300, 560, 40, 20}, {-5, -5, 3, 3}, {10, 10, 0, 5}};
    struct Row {
        const char* what;
        int frameW, frameH, windowW, windowH, count;
        bool whole;
        bool stretched;
        std::vector<GuideRect> sent;
    };
    const Row rows[] = {
        {"the damage, clipped to the frame", 320, 568, 320, 568, 5, false, false,
         {band, caret, {300, 560, 20, 8}}},
        {"nothing changed", 320, 568, 320, 568, 0, false, false, {}},
        {"a new window surface", 320, 568, 320, 568, 1, true, false, {{0, 0, 320, 568}}},
        {"a frame not the window's size", 640, 1136, 320, 568, 1, false, true, {{0, 0, 320, 568}}},
        {"no window", 320, 568, 0, 0, 1, false, false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto plan = guidewindow::planPresent(r.frameW, r.frameH, r.windowW, r.windowH, damage, r.count, r.whole);
        EXPECT_EQ(plan.stretched, r.stretched);
        EXPECT_EQ(rectsOf(plan), r.sent);
    }
}

}  // namespace
