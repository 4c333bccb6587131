#include "platform/ui/Presentation.h"

#include <cmath>
#include <variant>

#include "platform/foundation/RunLoop.h"

namespace plat {

namespace {

double curveAt(AnimationCurve c, double p) {
    switch (c) {
        case AnimationCurve::Linear: return p;
        case AnimationCurve::EaseIn: return p * p;
        case AnimationCurve::EaseOut: return 1 - (1 - p) * (1 - p);
        case AnimationCurve::EaseInOut: return p * p * (3 - 2 * p);
    }
    return p;
}

}  // namespace

double presentationAlpha(const View& v) {
    for (const auto& r : v.runningAnimations()) {
        if (r.key != "alpha" || r.keyframe) continue;
        const double* from = std::get_if<double>(&r.from);
        const double* to = std::get_if<double>(&r.to);
        if (!from || !to) continue;
        double t = RunLoop::main().now() - r.beginTime - r.delay;
        if (t < 0) return *from;
        if (!(r.duration > 0)) return *to;
        double reps = r.repeatCount > 0 ? r.repeatCount : 1;
        double legs = reps * (r.autoreverse ? 2 : 1);
        double k = t / r.duration;
        if (k >= legs) return v.alpha();  // done; the record is about to go
        double leg = std::floor(k);
        double p = k - leg;
        if (r.autoreverse) {
            // Odd legs run back.
            if (static_cast<long long>(leg) % 2 == 1) p = 1 - p;
        }
        return *from + (*to - *from) * curveAt(r.curve, p);
    }
    return v.alpha();
}

bool isShownNow(const View& v) {
    for (auto cur = v.weak_from_this().lock(); cur; cur = cur->superview()) {
        if (cur->isHidden() || presentationAlpha(*cur) < 0.01) return false;
    }
    // A view not owned by a shared_ptr is judged on its own.
    if (!v.weak_from_this().lock()) return !v.isHidden() && presentationAlpha(v) >= 0.01;
    return true;
}

}  // namespace plat
