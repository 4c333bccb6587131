#pragma once
// A finger's recent path and its speed as it lifts, as a phone measures it:
// from where the finger was a moment (kMoment) before it lifted to where it
// lifts. A finger that rested through that moment lifts with no speed,
// however fast it moved before the rest (a swipe let go after a pause is no
// flick, nor is a drag of a list).

#include <vector>

#include "platform/ui/Geometry.h"

namespace plat {

class FingerTrack {
public:
    static constexpr double kMoment = 0.1;

    // The finger went down at p.
    void start(double t, Point p) {
        samples_.clear();
        samples_.push_back({t, p});
    }
    // It is at p at t (time never goes back).
    void add(double t, Point p);
    // Points a second, lifting at p at `now`.
    Point speedAt(double now, Point p) const;
    bool empty() const { return samples_.empty(); }
    Point last() const { return samples_.empty() ? Point{} : samples_.back().p; }

private:
    struct Sample {
        double t;
        Point p;
    };
    // Every sample of the last moment, and the last one before it.
    std::vector<Sample> samples_;
};

}  // namespace plat
