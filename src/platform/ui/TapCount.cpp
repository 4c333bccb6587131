#include "platform/ui/TapCount.h"

#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"

namespace plat {

namespace {

// One finger, one key window: the last tap, wherever it was.
struct LastTap {
    std::weak_ptr<const View> window;
    double time = 0;
    Point at;
    int count = 0;
    std::shared_ptr<Timer> waiting;  // a single tap waiting for a second
};

LastTap& lastTap() {
    static auto* t = new LastTap;
    return *t;
}

}  // namespace

int TapCount::count(const Window& window, Point p) {
    auto& last = lastTap();
    const double now = RunLoop::main().now();
    const bool follows = last.count > 0 && last.window.lock().get() == &window && now >= last.time &&
                         now - last.time < kInterval && std::hypot(p.x - last.at.x, p.y - last.at.y) <= kDistance;
    // A tap that follows is no longer the single tap waiting for it.
    if (follows && last.waiting) last.waiting->invalidate();
    last.waiting.reset();
    last.window = window.weak_from_this();
    last.count = follows ? last.count + 1 : 1;
    last.time = now;
    last.at = p;
    return last.count;
}

void TapCount::restart(const Window& window) {
    auto& last = lastTap();
    if (last.window.lock().get() == &window) last.count = 0;
}

void TapCount::fireUnlessFollowed(const Window& window, const std::shared_ptr<TapGestureRecognizer>& rec, Point p) {
    auto& last = lastTap();
    if (last.window.lock().get() != &window) return;
    std::weak_ptr<TapGestureRecognizer> waiting = rec;
    last.waiting = RunLoop::main().after(kInterval, [waiting, p] {
        auto r = waiting.lock();
        if (r && r->enabled && r->view()) r->fire(GestureRecognizer::State::Ended, p);
    });
}

}  // namespace plat
