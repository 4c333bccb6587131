#pragma once
// The desktop's stand-in for a pinch, as picture viewers on the desktop zoom:
// the wheel with Ctrl held over a view zooms the nearest scroll view under the
// pointer that zooms (one with a view for zooming and room between its
// smallest and largest scale), about the pointer: what was under it stays
// there. A notch (kNotch points of wheel) scales by kStep; away from the
// person (dy < 0) zooms in.

#include "platform/ui/Geometry.h"

namespace plat {

class Window;

struct WheelPinch {
    // False when nothing under p zooms or it is at its limit already (or an
    // alert is up).
    static bool apply(Window& window, Point p, double dy);

    static constexpr double kNotch = 40;
    static constexpr double kStep = 1.25;
};

}  // namespace plat
