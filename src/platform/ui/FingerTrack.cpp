#include "platform/ui/FingerTrack.h"

namespace plat {

void FingerTrack::add(double t, Point p) {
    if (!samples_.empty() && t < samples_.back().t) t = samples_.back().t;
    samples_.push_back({t, p});
    // What lies wholly before the last moment is no longer needed, but for
    // the one sample that says where the finger was as that moment began.
    size_t drop = 0;
    while (drop + 1 < samples_.size() && samples_[drop + 1].t <= t - kMoment) ++drop;
    if (drop > 0) samples_.erase(samples_.begin(), samples_.begin() + long(drop));
}

Point FingerTrack::speedAt(double now, Point p) const {
    if (samples_.empty()) return {};
    if (now < samples_.back().t) now = samples_.back().t;
    // The path ends where the finger lifts, and from one of its points to the
    // next the finger moved evenly: lifted where it last moved, it stood.
    auto at = [&](size_t i) { return i < samples_.size() ? samples_[i] : Sample{now, p}; };
    const size_t n = samples_.size() + 1;
    const double from = now - kMoment;
    Sample ref = at(0);
    if (ref.t < from) {
        for (size_t i = 0; i + 1 < n; ++i) {
            const Sample a = at(i), b = at(i + 1);
            if (b.t < from) continue;
            const double f = b.t - a.t > 1e-9 ? (from - a.t) / (b.t - a.t) : 1;
            ref = {from, {a.p.x + (b.p.x - a.p.x) * f, a.p.y + (b.p.y - a.p.y) * f}};
            break;
        }
    }
    const double dt = now - ref.t;
    if (dt <= 1e-3) return {};
    return {(p.x - ref.p.x) / dt, (p.y - ref.p.y) / dt};
}

}  // namespace plat
