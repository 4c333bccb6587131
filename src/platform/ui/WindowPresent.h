#pragma once
// How the window module puts the program's frame on the window: the scale the
// frame is drawn at for the window's pixels, and which parts of it go to the
// display. Header only: the module uses it without linking the program.

#include <algorithm>

#include "platform/ui/WindowModule.h"

namespace guidewindow {

// Pixels per point the frame is drawn at: the window's own (1 on an ordinary
// display, 2 on a HiDPI one), so the frame goes up pixel for pixel and thin
// strokes of text stay whole.
inline double drawScale(int windowPoints, int windowPixels) {
    if (windowPoints <= 0 || windowPixels <= 0) return 1;
    return double(windowPixels) / double(windowPoints);
}

// What one frame sends to the window.
struct PresentPlan {
    // The frame is not the window's size (a scale no whole pixel count
    // fits): it is stretched with filtering over the whole window.
    bool stretched = false;
    int count = 0;  // rectangles copied and sent, in window pixels
    GuideRect rects[kGuideMaxDamageRects] = {};
};

// The frame's changed rectangles (damage) go up alone; all of it when the
// window has nothing of it yet (whole: a new or exposed window surface).
inline PresentPlan planPresent(int frameWidth, int frameHeight, int windowWidth, int windowHeight,
                               const GuideRect* damage, int damageCount, bool whole) {
    PresentPlan plan;
    if (frameWidth <= 0 || frameHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return plan;
    if (frameWidth != windowWidth || frameHeight != windowHeight) {
        plan.stretched = true;
        plan.rects[plan.count++] = {0, 0, windowWidth, windowHeight};
        return plan;
    }
    if (whole) {
        plan.rects[plan.count++] = {0, 0, windowWidth, windowHeight};
        return plan;
    }
    for (int i = 0; i < damageCount && i < kGuideMaxDamageRects; ++i) {
        const GuideRect& d = damage[i];
        const int x0 = std::max(d.x, 0), y0 = std::max(d.y, 0);
        const int x1 = std::min(d.x + d.width, frameWidth), y1 = std::min(d.y + d.height, frameHeight);
        if (x1 <= x0 || y1 <= y0) continue;
        plan.rects[plan.count++] = {x0, y0, x1 - x0, y1 - y0};
    }
    return plan;
}

}  // namespace guidewindow
