#include "platform/ui/SwipeBack.h"

#include <algorithm>

#include "platform/ui/Alert.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace plat {

namespace {

// A person has one finger on one window: one swipe at a time.
std::shared_ptr<SwipeBack>& current() {
    static auto* s = new std::shared_ptr<SwipeBack>;
    return *s;
}

// Whether v shows: neither it nor a view around it up to `top` is hidden or
// clear (a sheet faded out is on its way off).
bool shows(const View* v, const View* top) {
    for (; v; v = v->superview().get()) {
        if (v->isHidden() || v->alpha() <= 0.01) return false;
        if (v == top) return true;
    }
    return false;
}

// A picker wheel the screen put up in front of itself (a date or choice sheet).
bool showsWheel(const ViewPtr& v, const View* top) {
    if ((std::dynamic_pointer_cast<DatePicker>(v) || std::dynamic_pointer_cast<PickerView>(v)) && shows(v.get(), top))
        return true;
    for (auto& s : v->subviews())
        if (showsWheel(s, top)) return true;
    return false;
}

}  // namespace

bool SwipeBack::somethingInFront(const Window& window, ViewController& top) {
    if (window.topAlert() || top.presentedViewController()) return true;
    return top.isViewLoaded() && showsWheel(top.view(), top.view().get());
}

std::shared_ptr<SwipeBack> SwipeBack::begin(Window& window, uint64_t touchId, const ViewPtr& hit, Point start,
                                            double startTime) {
    // Only the stack in front, and only for a touch on its own screens.
    auto nav = std::dynamic_pointer_cast<NavigationController>(window.topPresentedViewController());
    if (!nav || !hit || !nav->interactivePopEnabled || !nav->isViewLoaded() || !hit->isDescendantOf(nav->view().get()))
        return nullptr;
    if (nav->viewControllers().size() < 2) return nullptr;
    auto top = nav->viewControllers().back();
    // A sheet, picker or alert in front is what the finger is on, not the screen.
    if (somethingInFront(window, *top)) return nullptr;
    if (!top->enablePanBack(*nav)) return nullptr;
    nav->finishPendingTransition();
    if (nav->viewControllers().size() < 2 || nav->viewControllers().back() != top) return nullptr;
    std::shared_ptr<SwipeBack> s(new SwipeBack);
    s->window_ = window.weak_from_this();
    s->touchId_ = touchId;
    s->nav_ = nav;
    s->top_ = top;
    s->start_ = start;
    s->track_.start(startTime, start);
    current() = s;
    top->startPanBack(*nav);
    // As the screen starts to go, the one below is put in place and told it
    // appears (it brings itself up to date while the finger is still down).
    s->follow(0);
    if (nav->isVisible() && nav->viewControllers().size() >= 2 && nav->viewControllers().back() == top) {
        s->told_ = true;
        auto below = nav->viewControllers()[nav->viewControllers().size() - 2];
        top->beginAppearanceTransition(false, true);
        below->beginAppearanceTransition(true, true);
    }
    return s;
}

std::shared_ptr<SwipeBack> SwipeBack::of(const Window& window, uint64_t touchId) {
    auto s = current();
    if (!s || s->touchId_ != touchId || s->window_.lock().get() != &window) return nullptr;
    return s;
}

void SwipeBack::move(Point p, double now) {
    track_.add(now, p);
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

ViewPtr SwipeBack::end(Point p, double now) {
    auto keep = current();
    if (keep.get() == this) current().reset();
    if (!(p == track_.last())) move(p, now);
    auto nav = nav_.lock();
    if (!nav) return nullptr;
    // The speed of the last moment only: a finger that rested has none.
    const double moved = p.x - start_.x, v = track_.speedAt(now, p).x;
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
    const bool belowLeaves = below && (stack.empty() || stack.back() != below);
    if (belowShown_ && belowLeaves && below->isViewLoaded() && nav->isViewLoaded() &&
        below->view()->superview() == nav->view())
        below->view()->removeFromSuperview();
    if (told_) {
        // Let go short: the screen below disappears again and the top one,
        // told it would go, appears again (as far as the stack left them so).
        const bool belowBack = belowLeaves && below->isVisible();
        const bool topBack = !stack.empty() && stack.back() == top && !top->isVisible();
        if (belowBack) below->beginAppearanceTransition(false, true);
        if (topBack) top->beginAppearanceTransition(true, true);
        if (belowBack) below->endAppearanceTransition();
        if (topBack) top->endAppearanceTransition();
    }
    top->resetPanBack(*nav);
}

}  // namespace plat
