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
    uint64_t waitId = 0;             // which single tap waits
    double pressedAt = -1;           // the finger's last press on the window
};

LastTap& lastTap() {
    static auto* t = new LastTap;
    return *t;
}

}  // namespace

int TapCount::count(const Window& window, Point p, double pressedAt) {
    auto& last = lastTap();
    const double now = RunLoop::main().now();
    // From the last lift to this press: the time a hand holds each press does not count.
    const bool follows = last.count > 0 && last.window.lock().get() == &window && pressedAt >= last.time &&
                         pressedAt - last.time < kInterval && std::hypot(p.x - last.at.x, p.y - last.at.y) <= kDistance;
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

void TapCount::pressed(const Window& window, double at) {
    auto& last = lastTap();
    if (last.window.lock().get() == &window) last.pressedAt = at;
}

namespace {

// The single tap fires when its time for a second is up, unless a finger
// pressed in that time is still down: held, it may yet lift as the second tap
// (which then stops this one), so the single waits for it.
void fireWhenNoneFollows(std::weak_ptr<const View> window, std::weak_ptr<TapGestureRecognizer> waiting, Point p,
                         uint64_t id, double liftedAt) {
    auto& last = lastTap();
    auto w = std::static_pointer_cast<const Window>(window.lock());
    if (w && last.waitId == id && w->isTouching() && last.pressedAt >= liftedAt &&
        last.pressedAt - liftedAt < TapCount::kInterval) {
        last.waiting = RunLoop::main().after(0.05, [window, waiting, p, id, liftedAt] {
            fireWhenNoneFollows(window, waiting, p, id, liftedAt);
        });
        return;
    }
    auto r = waiting.lock();
    if (r && r->enabled && r->view()) r->fire(GestureRecognizer::State::Ended, p);
}

}  // namespace

void TapCount::fireUnlessFollowed(const Window& window, const std::shared_ptr<TapGestureRecognizer>& rec, Point p) {
    auto& last = lastTap();
    if (last.window.lock().get() != &window) return;
    std::weak_ptr<TapGestureRecognizer> waiting = rec;
    const uint64_t id = ++last.waitId;
    const double liftedAt = last.time;
    std::weak_ptr<const View> win = last.window;
    last.waiting = RunLoop::main().after(kInterval, [win, waiting, p, id, liftedAt] {
        fireWhenNoneFollows(win, waiting, p, id, liftedAt);
    });
}

}  // namespace plat
