/*
 * Grants a frame when a change is pending and an interval has passed, and tells how long to wait.
 */
#include "platform/ui/FrameScheduler.h"

#include <algorithm>

namespace plat {

bool FrameScheduler::beginFrame(double now) {
    // The slight slack admits a call that comes a hair early.
    if (!dirty_ || now - lastFrame_ < interval_ * 0.999) return false;
    dirty_ = false;
    lastFrame_ = now;
    ++frames_;
    return true;
}

double FrameScheduler::secondsUntilFrame(double now) const {
    if (!dirty_) return interval_;
    return std::max(0.0, lastFrame_ + interval_ - now);
}

}  // namespace plat
