#include "platform/ui/SwipeBack.h"

#include <algorithm>

#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace plat {

namespace {

// A person has one finger on one window: one swipe at a time.
std::shared_ptr<SwipeBack>& current() {
    static auto* s = new std::shared_ptr<SwipeBack>;
    return *s;
}

}  // namespace

std::shared_ptr<SwipeBack> SwipeBack::begin(Window& window, uint64_t touchId, const ViewPtr& hit, Point start,
                                            double startTime) {
    // Only the stack in front, and only for a touch on its own screens.
    auto nav = std::dynamic_pointer_cast<NavigationController>(window.topPresentedViewController());
    if (!nav || !hit || !nav->interactivePopEnabled || !nav->isViewLoaded() || !hit->isDescendantOf(nav->view().get()))
        return nullptr;
    if (nav->viewControllers().size() < 2) return nullptr;
    auto top = nav->viewControllers().back();
    if (!top->enablePanBack(*nav)) return nullptr;
    nav->finishPendingTransition();
    if (nav->viewControllers().size() < 2 || nav->viewControllers().back() != top) return nullptr;
    std::shared_ptr<SwipeBack> s(new SwipeBack);
    s->window_ = window.weak_from_this();
    s->touchId_ = touchId;
    s->nav_ = nav;
    s->top_ = top;
    s->start_ = start;
    s->samples_.push_back({startTime, start});
    current() = s;
    top->startPanBack(*nav);
    return s;
}

std::shared_ptr<SwipeBack> SwipeBack::of(const Window& window, uint64_t touchId) {
    auto s = current();
    if (!s || s->touchId_ != touchId || s->window_.lock().get() != &window) return nullptr;
    return s;
}

void SwipeBack::move(Point p, double now) {
    samples_.push_back({now, p});
    while (samples_.size() > 2 && now - samples_.front().first > 0.1) samples_.erase(samples_.begin());
    follow(p.x - start_.x);
}

void SwipeBack::follow(double translation) {
    auto nav = nav_.lock();
    auto top = top_.lock();
    if (!nav || !top || !nav->isViewLoaded() || !top->isViewLoaded()) return;
    const auto& stack = nav->viewControllers();
    // The stack moved on under the finger (a screen left by itself): nothing follows it.
    if (stack.size() < 2 || stack.back() != top) return;
    auto container = nav->view();
    auto tv = top->view();
    if (tv->superview() != container) return;
    auto below = stack[stack.size() - 2];
    auto bv = below->view();
    if (bv->superview() != container) {
        bv->setFrame(container->bounds());
        container->insertSubviewBelow(bv, tv);
        below_ = below;
        belowShown_ = true;
    }
    Rect f = tv->frame();
    f.origin.x = std::clamp(translation, 0.0, container->bounds().width());
    tv->setFrame(f);
}

double SwipeBack::speed() const {
    if (samples_.size() < 2) return 0;
    const auto& [t0, p0] = samples_.front();
    const auto& [t1, p1] = samples_.back();
    return t1 - t0 > 1e-3 ? (p1.x - p0.x) / (t1 - t0) : 0;
}

ViewPtr SwipeBack::end(Point p, double now) {
    auto keep = current();
    if (keep.get() == this) current().reset();
    if (!(p == samples_.back().second)) move(p, now);
    auto nav = nav_.lock();
    if (!nav) return nullptr;
    const double moved = p.x - start_.x, v = speed();
    const double width = nav->isViewLoaded() ? nav->view()->bounds().width() : 0;
    // Past half the width it goes unless flung back; short of it only a flick takes it.
    finish((v >= kFlickSpeed && moved >= kFlickDistance) || (moved > width / 2 && v > -kFlickSpeed));
    return nav->isViewLoaded() ? nav->view() : nullptr;
}

void SwipeBack::finish(bool complete) {
    auto nav = nav_.lock();
    auto top = top_.lock();
    auto below = below_.lock();
    if (!nav || !top) return;
    if (top->isViewLoaded()) {
        Rect f = top->view()->frame();
        f.origin.x = 0;
        top->view()->setFrame(f);
    }
    const auto& stack = nav->viewControllers();
    if (complete && stack.size() >= 2 && stack.back() == top) {
        // The finger already moved the screen away: the pop completes at once.
        nav->popViewControllerAnimated(false);
        top->finishPanBack(*nav);
        return;
    }
    // The screen shown under the finger goes again, unless it is the top by now.
    if (belowShown_ && below && below->isViewLoaded() && (stack.empty() || stack.back() != below) &&
        nav->isViewLoaded() && below->view()->superview() == nav->view())
        below->view()->removeFromSuperview();
    top->resetPanBack(*nav);
}

}  // namespace plat
