/*
 * Turns a Ctrl+wheel movement into a zoom. The walk goes from the view hit at p up through its
 * superviews, passing over those that cannot zoom, and ends at the first view that takes the wheel
 * or has room to zoom. Layout runs first so that the hit test sees current frames.
 */
#include "platform/ui/WheelPinch.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

namespace plat {

bool WheelPinch::apply(Window& window, Point p, double dy) {
    if (window.topAlert() || dy == 0 || !std::isfinite(dy)) return false;
    window.layoutAll();
    auto keep = window.shared_from_this();
    for (auto v = window.hitTest(p); v; v = v->superview()) {
        // A view that scales its picture with the wheel (a cropper) takes the pinch the same way.
        if (v->takeWheel(v->convertPointFrom(p, &window), 0, dy)) return true;
        auto sv = std::dynamic_pointer_cast<ScrollView>(v);
        if (!sv || sv->isHidden() || !(sv->maximumZoomScale > sv->minimumZoomScale)) continue;
        auto d = sv->delegate();
        if (!d || !d->viewForZoomingInScrollView(*sv)) continue;
        const double from = sv->zoomScale();
        // dy = -40 gives 1.25^1, so a scale of 1 becomes 1.25; dy = 40 gives 0.8.
        const double to =
            std::clamp(from * std::pow(kStep, -dy / kNotch), sv->minimumZoomScale, sv->maximumZoomScale);
        if (std::fabs(to - from) < 1e-9) return false;
        // The content under the pointer before the pinch stays under it.
        const Point about = sv->convertPointFrom(p, &window);
        const Point offset = sv->contentOffset();
        if (!sv->pinchTo(to)) return false;
        const double f = sv->zoomScale() / from;
        const Point lo = sv->minContentOffset(), hi = sv->maxContentOffset();
        // about - offset is the pointer's distance from the visible corner, which must not change:
        // pointer at 150, offset 100 and f = 1.25 give 187.5 - 50 = 137.5.
        const Point next{std::clamp(about.x * f - (about.x - offset.x), lo.x, hi.x),
                         std::clamp(about.y * f - (about.y - offset.y), lo.y, hi.y)};
        if (!(next == sv->contentOffset())) sv->setContentOffset(next);
        return true;
    }
    return false;
}

}  // namespace plat
