#pragma once
// What a person sees in the middle of an animation. Animations set their end
// values at once (Animation.h), so the shown value is worked out from the
// running records at the run loop's current time, the way a presentation
// layer would report it.

#include "platform/ui/View.h"

namespace plat {

// The alpha shown now: the running "alpha" record interpolated along its
// curve (its start value during its delay), else the model alpha.
double presentationAlpha(const View& v);
// Shown now: in a tree whose every level is not hidden and shows alpha >= 0.01.
bool isShownNow(const View& v);

}  // namespace plat
