#pragma once
// What a person sees in the middle of an animation. Animations set their end
// values at once (Animation.h), so the shown values are worked out from the
// running records at the run loop's current time, the way a presentation
// layer would report them. The renderer draws these; touches, layout and
// every other reader keep the model values.

#include <optional>

#include "platform/ui/View.h"

namespace plat {

// A view's placement and look as drawn now.
struct PresentedLayer {
    Rect bounds;
    Point center;
    AffineTransform transform;
    double alpha = 1;
    std::optional<Color> backgroundColor;
};

// The model values with each running record of "frame", "center", "bounds",
// "transform", "alpha" or "backgroundColor" applied at its point along its
// curve: the start value during its delay, key-frame values between their
// key times, back again on auto-reversed legs; once a record's time is up,
// its last value when it fills forwards, else the model value.
PresentedLayer presentedLayer(const View& v);

// The shown values one by one; a view with no running record costs a look
// at an empty list.
inline Rect shownBounds(const View& v) {
    return v.runningAnimations().empty() ? v.bounds() : presentedLayer(v).bounds;
}
inline Point shownCenter(const View& v) {
    return v.runningAnimations().empty() ? v.center() : presentedLayer(v).center;
}
inline AffineTransform shownTransform(const View& v) {
    return v.runningAnimations().empty() ? v.transform() : presentedLayer(v).transform;
}
inline double shownAlpha(const View& v) {
    return v.runningAnimations().empty() ? v.alpha() : presentedLayer(v).alpha;
}
inline std::optional<Color> shownBackgroundColor(const View& v) {
    return v.runningAnimations().empty() ? v.backgroundColor() : presentedLayer(v).backgroundColor;
}

// The alpha shown now (shownAlpha).
double presentationAlpha(const View& v);
// Shown now: in a tree whose every level is not hidden and shows alpha >= 0.01.
bool isShownNow(const View& v);

}  // namespace plat
