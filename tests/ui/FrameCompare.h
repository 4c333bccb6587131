/*
 * Compares a FrameRenderer's incrementally updated pixels with a fresh render of the same window.
 * updatesToWhole advances the kept frame first, so the damage a test reads afterwards belongs to
 * that update. On a mismatch it reports the count, the first and last differing pixel and the
 * damage, which shows whether the error lies outside the redrawn area.
 */
#pragma once
// The kept frame of a FrameRenderer against a fresh whole render of the same
// window, pixel for pixel.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

namespace frametest {

inline std::string describe(const std::vector<plat::PixelRect>& rects) {
    std::ostringstream out;
    for (const auto& r : rects) out << " [" << r.x << "," << r.y << " " << r.width << "x" << r.height << "]";
    return rects.empty() ? " none" : out.str();
}

// Updates the frame, then renders the window whole and compares.
inline ::testing::AssertionResult updatesToWhole(plat::FrameRenderer& frame, plat::Window& window, double scale) {
    if (!frame.update(window, scale)) return ::testing::AssertionFailure() << "the frame could not be drawn";
    auto whole = plat::renderWindow(window, scale);
    if (!whole) return ::testing::AssertionFailure() << "no whole render";
    // The loop below indexes both buffers with one width and height, so they must agree first.
    if (whole->pixelWidth() != frame.pixelWidth() || whole->pixelHeight() != frame.pixelHeight())
        return ::testing::AssertionFailure() << "sizes differ";
    const uint8_t* kept = frame.rgba();
    const uint8_t* fresh = whole->rgba().data();
    const int w = frame.pixelWidth(), h = frame.pixelHeight();
    long differing = 0;
    int fx = -1, fy = -1, lx = 0, ly = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are packed at four bytes a pixel: in a 640 wide frame, pixel (3, 2) starts at
            // (2 * 640 + 3) * 4 = 5132.
            const size_t i = (size_t(y) * w + x) * 4;
            if (std::memcmp(kept + i, fresh + i, 4) == 0) continue;
            if (differing < 4)
                std::fprintf(stderr, "(%d,%d) kept %d %d %d %d whole %d %d %d %d\n", x, y, kept[i], kept[i + 1], kept[i + 2],
                             kept[i + 3], fresh[i], fresh[i + 1], fresh[i + 2], fresh[i + 3]);
            // The old count is tested, so only the first difference sets fx and fy.
            if (differing++ == 0) fx = x, fy = y;
            lx = x, ly = y;
        }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ from a whole render, first at (" << fx
                                         << ", " << fy << "), last at (" << lx << ", " << ly
                                         << "); damage:" << describe(frame.damage());
}

// The damaged pixels' count.
inline long damagedArea(const plat::FrameRenderer& frame) {
    long area = 0;
    // Rectangles are summed one by one, so an overlap would count twice.
    for (const auto& r : frame.damage()) area += long(r.width) * r.height;
    return area;
}

}  // namespace frametest
