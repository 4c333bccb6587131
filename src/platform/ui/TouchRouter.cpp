#include "platform/ui/TouchRouter.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SectionIndex.h"
#include "platform/ui/SwipeBack.h"
#include "platform/ui/TapCount.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextGeometry.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace plat {

namespace {

template <class G>
std::shared_ptr<G> findRecognizer(const ViewPtr& hit, const std::function<bool(G&)>& matches) {
    auto control = std::dynamic_pointer_cast<Control>(hit);
    // A control, or a text view taking the keyboard, keeps its touch from the
    // recognisers of the views around it (a tap-outside handler must not end
    // the editing the tap just began).
    auto textView = std::dynamic_pointer_cast<TextView>(hit);
    bool controlTakes = (control && control->isEnabled()) || (textView && textView->editable);
    for (auto v = hit; v; v = v->superview()) {
        if (controlTakes && v != hit) break;
        for (auto& g : v->gestureRecognizers()) {
            auto r = std::dynamic_pointer_cast<G>(g);
            if (!r || !r->enabled || !matches(*r)) continue;
            if (r->shouldBegin && !r->shouldBegin(*r)) continue;
            return r;
        }
    }
    return nullptr;
}

// The touch ends in the hit view, unless the recognizer about to fire cancels it there.
void finishTouch(View& hit, Point local, const GestureRecognizer* rec) {
    if (rec && rec->cancelsTouchesInView)
        hit.touchesCancelled(local);
    else
        hit.touchesEnded(local);
}

// A tap pressed at pressedAt ends on hit at p (window points): counted with
// the taps before it, the recogniser of as many taps fires (one of one tap
// takes each of quick taps nothing else counts), or the touch ends in the view.
void recogniseTap(const Window& window, const ViewPtr& hit, Point p, double pressedAt) {
    Point local = hit->convertPointFrom(p, &window);
    const int count = TapCount::count(window, p, pressedAt);
    auto rec = findRecognizer<TapGestureRecognizer>(
        hit, [count](TapGestureRecognizer& r) { return r.numberOfTapsRequired == count; });
    if (!rec && count > 1)
        rec = findRecognizer<TapGestureRecognizer>(hit, [](TapGestureRecognizer& r) { return r.numberOfTapsRequired == 1; });
    finishTouch(*hit, local, rec.get());
    if (!rec) return;
    if (count > 1 && rec->numberOfTapsRequired == count) TapCount::restart(window);
    auto waiting = std::dynamic_pointer_cast<WaitingTapGestureRecognizer>(rec);
    auto more = waiting ? waiting->requiredToFail() : nullptr;
    if (more && more->enabled && more->view() && more->numberOfTapsRequired > count) {
        TapCount::fireUnlessFollowed(window, rec, p);
        return;
    }
    rec->fire(GestureRecognizer::State::Ended, p);
}

// Whether a drag along the axis moves sv: content larger than its frame, or
// room to bounce. One that cannot move leaves the drag to the one around it.
bool scrollsAlong(const ScrollView& sv, bool horizontal) {
    if (!sv.scrollEnabled || sv.isHidden() || !sv.isUserInteractionEnabled()) return false;
    Point lo = sv.minContentOffset(), hi = sv.maxContentOffset();
    if (horizontal) return hi.x > lo.x || (sv.bounces && sv.alwaysBounceHorizontal);
    return hi.y > lo.y || (sv.bounces && sv.alwaysBounceVertical);
}

// What a drag, the wheel or keys on v move: v itself when it scrolls, or the
// page of a web view (which answers the touches on its page itself).
std::shared_ptr<ScrollView> scrollerOf(const ViewPtr& v) {
    if (auto sv = std::dynamic_pointer_cast<ScrollView>(v)) return sv;
    if (auto web = std::dynamic_pointer_cast<WebView>(v); web && web->hasEnginePage()) return web->scrollView();
    return nullptr;
}

// The spinning wheels of a date or title picker.
bool isWheel(const ViewPtr& v) {
    return std::dynamic_pointer_cast<DatePicker>(v) || std::dynamic_pointer_cast<PickerView>(v);
}

// Content that really moves along the axis (the wheel and keys do not bounce).
bool hasRoomAlong(const ScrollView& sv, bool horizontal) {
    if (!sv.scrollEnabled || sv.isHidden()) return false;
    Point lo = sv.minContentOffset(), hi = sv.maxContentOffset();
    return horizontal ? hi.x > lo.x : hi.y > lo.y;
}

// The scroll views under the finger at p (window points) that move after a
// flick: those around the hit view, a web view's page, and those inside the
// hit view that its own hit test passed over.
void collectMoving(const ViewPtr& v, Point p, const Window& window, std::vector<std::shared_ptr<ScrollView>>& out) {
    if (v->isHidden() || !v->isUserInteractionEnabled()) return;
    if (!v->pointInside(v->convertPointFrom(p, &window))) return;
    if (auto sv = std::dynamic_pointer_cast<ScrollView>(v); sv && sv->isDecelerating()) out.push_back(sv);
    for (auto& s : v->subviews()) collectMoving(s, p, window, out);
}

// A finger landing on content still moving after a flick stops it where it
// is, and does nothing else: every moving scroll view it lands on, wherever
// it sits, once stopped, nearest first (empty when none moves).
std::vector<std::shared_ptr<ScrollView>> catchMoving(const ViewPtr& hit, Point p, const Window& window) {
    std::vector<std::shared_ptr<ScrollView>> moving;
    for (auto& s : hit->subviews()) collectMoving(s, p, window, moving);
    std::reverse(moving.begin(), moving.end());
    for (auto v = hit; v; v = v->superview()) {
        auto sv = std::dynamic_pointer_cast<ScrollView>(v);
        if (sv && sv->isDecelerating()) moving.push_back(sv);
    }
    std::vector<std::shared_ptr<ScrollView>> stopped;
    for (auto& sv : moving)
        if (sv->stopMoving()) stopped.push_back(sv);
    return stopped;
}

// The driver's instant touches on moving content: it stops and comes to rest.
std::shared_ptr<ScrollView> stopMovingScrollView(const ViewPtr& hit, Point p, const Window& window) {
    auto stopped = catchMoving(hit, p, window);
    for (auto& sv : stopped) sv->comeToRest();
    return stopped.empty() ? nullptr : stopped.front();
}

// The control a press on hit reaches that keeps it until the finger lifts
// (Control::ownsWholeTouch): a view inside a control passes its touch up to it.
bool ownedWhole(const ViewPtr& hit) {
    for (auto v = hit; v; v = v->superview())
        if (auto c = std::dynamic_pointer_cast<Control>(v)) return c->ownsWholeTouch();
    return false;
}

// A scroll view around the hit that a drag could move: until the touch is
// known to be no drag, the views in it must not see it go down (a screen
// closing its overlays on a touch would close the pager being swiped).
bool holdsTouchDown(const ViewPtr& hit) {
    for (auto v = hit; v; v = v->superview()) {
        auto sv = std::dynamic_pointer_cast<ScrollView>(v);
        if (sv && sv->delaysContentTouches && (scrollsAlong(*sv, true) || scrollsAlong(*sv, false))) return true;
    }
    return false;
}

// The scroll view a drag inside it belongs to whichever way it goes, though
// it may not move that way: the nearest around the hit. A web page takes its
// own drags (it selects its text with them).
std::shared_ptr<ScrollView> scrollViewAround(const ViewPtr& hit) {
    for (auto v = hit; v; v = v->superview()) {
        if (auto web = std::dynamic_pointer_cast<WebView>(v); web && web->hasEnginePage()) return nullptr;
        auto sv = std::dynamic_pointer_cast<ScrollView>(v);
        if (sv && sv->scrollEnabled && sv->canCancelContentTouches && sv->isUserInteractionEnabled()) return sv;
    }
    return nullptr;
}

// What keeps a drag no scroll view moves for itself: a picker's wheel an up or
// down one, a list's index, the field or text view being edited one along its
// text (alongText).
bool takesOwnDrag(const ViewPtr& hit, bool horizontal, bool alongText) {
    if (!hit) return false;
    if (alongText) return true;
    for (auto v = hit; v; v = v->superview())
        if ((!horizontal && isWheel(v)) || isSectionIndex(*v)) return true;
    return false;
}

// A control or text view from hit up to the scroll view around it: what a
// tap would fire or focus.
bool controlIn(const ViewPtr& hit, const ScrollView& around) {
    for (auto v = hit; v && v.get() != &around; v = v->superview())
        if (std::dynamic_pointer_cast<Control>(v) || std::dynamic_pointer_cast<TextView>(v)) return true;
    return std::dynamic_pointer_cast<TextView>(hit) != nullptr;
}

// Whether a drag from `local` on hit selects its text: along the text of the
// field or text view being edited, except an up or down drag on a text view
// whose text is taller than it, which scrolls it.
bool dragSelects(const View& hit, Point local, bool horizontal) {
    if (auto* tv = dynamic_cast<const TextView*>(&hit); tv && !horizontal && hasRoomAlong(*tv, false)) return false;
    return selectsAlongText(hit, local, horizontal);
}

// Content the finger caught moving is left to come to rest.
void rest(const std::vector<std::weak_ptr<ScrollView>>& caught) {
    for (auto& s : caught)
        if (auto sv = s.lock()) sv->comeToRest();
}

// Whether screens in vc's tree are coming in or going.
bool moving(const ViewControllerPtr& vc) {
    if (!vc) return false;
    if (vc->isMovingOnScreen()) return true;
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc)) {
        if (nav->isTransitioning() && nav->isVisible()) return true;
        for (auto& c : nav->viewControllers())
            if (moving(c)) return true;
    }
    for (auto& c : vc->childViewControllers())
        if (moving(c)) return true;
    return false;
}

}  // namespace

bool TouchRouter::screensMoving() const {
    // The root and what is presented over it (a dismissed screen's view stays
    // in the window until it has gone).
    for (auto& v : window_.subviews()) {
        auto vc = v->viewController();
        if (!vc) continue;
        for (auto c = vc; c; c = c->presentedViewController())
            if (moving(c)) return true;
    }
    return moving(window_.rootViewController());
}

void TouchRouter::holdWhileGoing(double seconds) {
    if (!(seconds > 0)) return;
    goingUntil_ = std::max(goingUntil_, RunLoop::main().now() + seconds);
}

bool TouchRouter::somethingGoing() const { return RunLoop::main().now() < goingUntil_; }

void TouchRouter::waitForScreens() {
    auto& loop = RunLoop::main();
    auto held = [this] { return screensMoving() || somethingGoing(); };
    if (!held()) return;
    if (loop.clock().isManual()) {
        // In steps, so the clock stops about where the screens do.
        const double step = 0.01, most = 2;
        for (double waited = 0; held() && waited < most; waited += step) loop.advance(step);
        return;
    }
    loop.runUntil([held] { return !held(); }, 2);
}

// ---- the driver's instant touches ----

ViewPtr TouchRouter::touchDown(Point p) {
    if (!window_.shownAlerts().empty()) return nullptr;
    waitForScreens();
    window_.layoutIfNeeded();
    auto hit = window_.hitTest(p);
    if (hit) hit->touchesBegan(hit->convertPointFrom(p, &window_));
    return hit;
}

// What the driver's finger lands on once the screens have settled; the
// menu learns of the touch as a finger's would tell it.
ViewPtr TouchRouter::settledHit(Point p) {
    waitForScreens();
    window_.layoutIfNeeded();
    auto hit = window_.hitTest(p);
    MenuController::sharedMenuController().touchBegan(hit.get());
    return hit;
}

ViewPtr TouchRouter::tap(Point p, int taps) {
    if (!window_.shownAlerts().empty()) return nullptr;
    auto keep = window_.weak_from_this().lock();
    auto hit = settledHit(p);
    if (!hit) return nullptr;
    Point local = hit->convertPointFrom(p, &window_);
    if (auto sv = stopMovingScrollView(hit, p, window_)) return sv;
    if (taps == 1) {
        hit->touchesBegan(local);
        recogniseTap(window_, hit, p, RunLoop::main().now());
        return hit;
    }
    auto rec = findRecognizer<TapGestureRecognizer>(
        hit, [taps](TapGestureRecognizer& t) { return t.numberOfTapsRequired == taps; });
    hit->touchesBegan(local);
    finishTouch(*hit, local, rec.get());
    if (rec) rec->fire(GestureRecognizer::State::Ended, p);
    return hit;
}

ViewPtr TouchRouter::longPress(Point p) {
    if (!window_.shownAlerts().empty()) return nullptr;
    auto keep = window_.weak_from_this().lock();
    auto hit = settledHit(p);
    if (!hit) return nullptr;
    if (auto sv = stopMovingScrollView(hit, p, window_)) return sv;
    Point local = hit->convertPointFrom(p, &window_);
    auto rec = findRecognizer<LongPressGestureRecognizer>(hit, [](LongPressGestureRecognizer&) { return true; });
    hit->touchesBegan(local);
    finishTouch(*hit, local, rec.get());
    if (rec) {
        rec->fire(GestureRecognizer::State::Began, p);
        rec->fire(GestureRecognizer::State::Ended, p);
    }
    return hit;
}

// ---- a finger over time ----

ViewPtr TouchRouter::begin(Point p) {
    if (touch_.active) end(touch_.last);
    touch_ = Touch{};
    // A screen coming in or going, or an alert or sheet going, takes no
    // touch, whatever it does next.
    if (screensMoving() || somethingGoing()) return nullptr;
    touch_.active = true;
    touch_.id = ++touchIds_;
    touch_.start = touch_.last = p;
    touch_.startTime = RunLoop::main().now();
    touch_.track.start(touch_.startTime, p);
    TapCount::pressed(window_, touch_.startTime);
    if (!window_.shownAlerts().empty()) {
        touch_.alert = true;
        return nullptr;
    }
    window_.layoutIfNeeded();
    auto hit = window_.hitTest(p);
    // The edit menu goes when the finger acts anywhere but on it.
    MenuController::sharedMenuController().touchBegan(hit.get());
    if (!hit) return nullptr;
    auto keep = window_.weak_from_this().lock();
    touch_.hit = hit;
    if (auto stopped = catchMoving(hit, p, window_); !stopped.empty()) {
        // It reaches none of the views in it, whatever it does next.
        touch_.caught = true;
        touch_.held = true;
        touch_.stopped.assign(stopped.begin(), stopped.end());
        return hit;
    }
    auto press = findRecognizer<LongPressGestureRecognizer>(hit, [](LongPressGestureRecognizer&) { return true; });
    std::weak_ptr<View> weak = window_.weak_from_this();
    const uint64_t id = touch_.id;
    // No drag will take it from the control: it sees the press at once.
    touch_.owned = ownedWhole(hit);
    if (!touch_.owned && holdsTouchDown(hit)) {
        touch_.held = true;
        RunLoop::main().after(kTouchDelay, [weak, id] {
            if (auto w = std::static_pointer_cast<Window>(weak.lock())) w->touches_->heldTouchDue(id);
        });
    } else {
        hit->touchesBegan(hit->convertPointFrom(p, &window_));
    }
    if (press) {
        touch_.longPress = press;
        RunLoop::main().after(press->minimumPressDuration, [weak, id] {
            if (auto w = std::static_pointer_cast<Window>(weak.lock())) w->touches_->longPressDue(id);
        });
    }
    return hit;
}

void TouchRouter::heldTouchDue(uint64_t id) {
    if (!touch_.active || touch_.id != id || touch_.moved || !touch_.scroll.expired()) return;
    auto keep = window_.weak_from_this().lock();
    releaseHeldTouch();
}

// The touch is no drag of a scroll view after all: the hit view sees it go
// down where it went down.
void TouchRouter::releaseHeldTouch() {
    if (!touch_.held) return;
    touch_.held = false;
    if (touch_.caught) return;
    if (auto hit = touch_.hit.lock()) hit->touchesBegan(hit->convertPointFrom(touch_.start, &window_));
}


void TouchRouter::cancelHitTouch() {
    auto hit = touch_.hit.lock();
    touch_.hit.reset();
    // Unless a drag of it follows.
    if (touch_.caught) rest(touch_.stopped);
    // A touch-down still held back never reached the view: nothing to cancel.
    if (touch_.held) {
        touch_.held = false;
        return;
    }
    if (hit) hit->touchesCancelled(hit->convertPointFrom(touch_.last, &window_));
}

void TouchRouter::longPressDue(uint64_t id) {
    if (!touch_.active || touch_.id != id || touch_.moved || touch_.alert || !touch_.scroll.expired()) return;
    auto press = touch_.longPress.lock();
    if (!press || !press->enabled) return;
    auto keep = window_.weak_from_this().lock();
    releaseHeldTouch();
    // The view's own touch-down may have ended this touch's press.
    if (!touch_.active || touch_.id != id || !press->enabled) return;
    touch_.longPressed = true;
    if (press->cancelsTouchesInView) cancelHitTouch();
    press->fire(GestureRecognizer::State::Began, touch_.last);
}

void TouchRouter::move(Point p) {
    if (!touch_.active) return;
    auto keep = window_.weak_from_this().lock();
    double now = RunLoop::main().now();
    touch_.last = p;
    touch_.track.add(now, p);
    if (touch_.alert) return;
    if (auto swipe = SwipeBack::of(window_, touch_.id)) {
        swipe->move(p, now);
        return;
    }
    if (auto sv = touch_.scroll.lock()) {
        bool x = scrollsAlong(*sv, true), y = scrollsAlong(*sv, false);
        Point off = touch_.scrollStart;
        if (x) off.x -= p.x - touch_.dragOrigin.x;
        if (y) off.y -= p.y - touch_.dragOrigin.y;
        sv->dragMoved(off);
        return;
    }
    if (touch_.longPressed) {
        if (auto press = touch_.longPress.lock()) press->fire(GestureRecognizer::State::Changed, p);
        if (auto hit = touch_.hit.lock()) hit->touchesMoved(hit->convertPointFrom(p, &window_));
        return;
    }
    auto hit = touch_.hit.lock();
    const double dx = p.x - touch_.start.x, dy = p.y - touch_.start.y;
    if (!touch_.moved && std::hypot(dx, dy) > kSlop) {
        touch_.moved = true;
        const bool horizontal = std::fabs(dx) > std::fabs(dy);
        // Along the text of the field being edited, the drag selects there.
        const bool alongText = hit && dragSelects(*hit, hit->convertPointFrom(touch_.start, &window_), horizontal);
        // A control that keeps its press follows the finger whichever way it
        // goes, in and out of itself, until it lifts: nothing below takes it.
        for (auto v = alongText || touch_.owned ? nullptr : hit; v; v = v->superview()) {
            // A picker's wheel turns with an up or down drag itself.
            if (!horizontal && isWheel(v)) break;
            if (isSectionIndex(*v)) break;
            auto sv = scrollerOf(v);
            if (!sv || !scrollsAlong(*sv, horizontal)) continue;
            cancelHitTouch();
            touch_.scroll = sv;
            lastDragged_ = sv;
            touch_.scrollStart = sv->contentOffset();
            touch_.dragOrigin = touch_.start;  // the content stays under the finger
            sv->beginDragging();
            sv->dragMoved({touch_.scrollStart.x - (scrollsAlong(*sv, true) ? dx : 0),
                           touch_.scrollStart.y - (scrollsAlong(*sv, false) ? dy : 0)});
            return;
        }
        // A drag to the right that no scroll view takes is the swipe back.
        if (horizontal && dx > 0 && !alongText && !touch_.owned) {
            if (auto swipe = SwipeBack::begin(window_, touch_.id, hit, touch_.start, touch_.startTime)) {
                cancelHitTouch();
                swipe->move(p, now);
                return;
            }
        }
        // Inside a scroll view that cannot move this way the drag is no tap
        // of anything in it: a control or text view lets go at once, any
        // other view keeps following the finger until it lifts.
        if (!touch_.owned && !takesOwnDrag(hit, horizontal, alongText))
            if (auto around = scrollViewAround(hit)) {
                if (controlIn(hit, *around)) {
                    cancelHitTouch();
                    return;
                }
                touch_.noTap = true;
            }
        // It stays with the hit view, which now sees it go down and move (a
        // list row then knows it is no tap).
        releaseHeldTouch();
        hit = touch_.hit.lock();
    }
    if (hit && !touch_.held && !touch_.caught) hit->touchesMoved(hit->convertPointFrom(p, &window_));
}

ViewPtr TouchRouter::end(Point p) {
    if (!touch_.active) return nullptr;
    auto keep = window_.weak_from_this().lock();
    if (!(p == touch_.last)) move(p);
    // Lifted without a drag: a tap, whose touch-down the views see first.
    if (touch_.active && touch_.scroll.expired()) releaseHeldTouch();
    if (!touch_.active) return nullptr;
    Touch t = touch_;
    touch_.active = false;
    touch_.lifting = true;
    struct Lifted {
        Touch& touch;
        ~Lifted() { touch.lifting = false; }
    } lifted{touch_};
    touch_.hit.reset();
    touch_.scroll.reset();
    if (t.alert) {
        auto a = window_.topAlert();
        if (!a) return nullptr;
        const Size size = window_.bounds().size;
        int at = alertButtonAt(*a, size, p);
        // Pressed where it began, as a button takes a touch.
        if (at >= 0 && at == alertButtonAt(*a, size, t.start)) a->pressButtonAtIndex(at);
        // A tap on its field puts the caret there.
        else if (std::hypot(p.x - t.start.x, p.y - t.start.y) <= kSlop) textgeom::tapAlertField(*a, size, p, t.startTime);
        return nullptr;
    }
    if (auto swipe = SwipeBack::of(window_, t.id)) return swipe->end(p, RunLoop::main().now());
    if (auto sv = t.scroll.lock()) {
        // The finger's speed as it lifts: content held still before it
        // lifted is no flick, however fast it was dragged before.
        const Point speed = t.track.speedAt(RunLoop::main().now(), p);
        Point v;
        if (scrollsAlong(*sv, true)) v.x = -speed.x;
        if (scrollsAlong(*sv, false)) v.y = -speed.y;
        sv->endDragging(v);
        return sv;
    }
    if (t.caught) {
        rest(t.stopped);
        return t.stopped.empty() ? nullptr : t.stopped.front().lock();
    }
    auto hit = t.hit.lock();
    if (t.longPressed) {
        // The hit view's touch was cancelled when the press began, unless the recogniser leaves it.
        if (hit) hit->touchesEnded(hit->convertPointFrom(p, &window_));
        auto press = t.longPress.lock();
        if (press) press->fire(GestureRecognizer::State::Ended, p);
        return hit ? hit : (press ? press->view() : nullptr);
    }
    if (!hit) return nullptr;
    Point local = hit->convertPointFrom(p, &window_);
    if (t.noTap) {
        hit->touchesCancelled(local);
        return hit;
    }
    if (t.moved) {
        const double dx = p.x - t.start.x, dy = p.y - t.start.y;
        int direction = std::fabs(dx) > std::fabs(dy) ? (dx > 0 ? SwipeGestureRecognizer::Right : SwipeGestureRecognizer::Left)
                                                       : (dy > 0 ? SwipeGestureRecognizer::Down : SwipeGestureRecognizer::Up);
        std::shared_ptr<SwipeGestureRecognizer> swipe;
        if (std::hypot(dx, dy) >= kSwipeDistance)
            swipe = findRecognizer<SwipeGestureRecognizer>(
                hit, [direction](SwipeGestureRecognizer& s) { return (s.direction & direction) != 0; });
        finishTouch(*hit, local, swipe.get());
        if (swipe) swipe->fire(GestureRecognizer::State::Ended, t.start);
        return hit;
    }
    recogniseTap(window_, hit, p, t.startTime);
    return hit;
}

void TouchRouter::cancel() {
    if (!touch_.active) return;
    auto keep = window_.weak_from_this().lock();
    Touch t = touch_;
    touch_ = Touch{};
    touch_.id = t.id;
    // The next press counts no taps before it.
    TapCount::restart(window_);
    if (t.alert) return;
    const double now = RunLoop::main().now();
    // A swipe back goes back in place, as one let go where it began.
    if (auto swipe = SwipeBack::of(window_, t.id)) {
        swipe->end(t.start, now);
        return;
    }
    if (auto sv = t.scroll.lock()) {
        sv->endDragging({});
        return;
    }
    rest(t.stopped);
    if (t.longPressed)
        if (auto press = t.longPress.lock()) press->fire(GestureRecognizer::State::Cancelled, t.last);
    auto hit = t.hit.lock();
    if (hit && !t.held && !t.caught) hit->touchesCancelled(hit->convertPointFrom(t.last, &window_));
}

// ---- the wheel and the keys ----

bool TouchRouter::wheel(Point p, double dx, double dy) {
    if (!window_.shownAlerts().empty() || (dx == 0 && dy == 0)) return false;
    window_.layoutIfNeeded();
    auto hit = window_.hitTest(p);
    const bool horizontal = dy == 0;
    auto keep = window_.weak_from_this().lock();
    for (auto v = hit; v; v = v->superview()) {
        if (v->takeWheel(v->convertPointFrom(p, &window_), dx, dy)) return true;
        // A picker's wheel turns a row a notch.
        if (!horizontal && isWheel(v)) {
            const int step = dy > 0 ? 1 : -1;
            if (auto picker = std::dynamic_pointer_cast<DatePicker>(v))
                return picker->turnWheelAt(picker->convertPointFrom(p, &window_), step);
            auto picker = std::static_pointer_cast<PickerView>(v);
            return picker->turnWheelAt(picker->convertPointFrom(p, &window_), step);
        }
        auto sv = scrollerOf(v);
        if (!sv || !hasRoomAlong(*sv, horizontal)) continue;
        Point off = sv->contentOffset();
        Point lo = sv->minContentOffset(), hi = sv->maxContentOffset();
        double step = horizontal ? dx : dy;
        // A pager turns one page a notch.
        if (sv->pagingEnabled) step = (step > 0 ? 1 : -1) * (horizontal ? sv->bounds().width() : sv->bounds().height());
        Point to = off;
        if (horizontal) to.x = std::clamp(off.x + step, lo.x, hi.x);
        else to.y = std::clamp(off.y + step, lo.y, hi.y);
        // At its end already: the view around it takes the wheel.
        if (to == off) continue;
        sv->dragTo(to);
        return true;
    }
    return false;
}

std::shared_ptr<ScrollView> TouchRouter::scrollViewForKeys(Point p) {
    window_.layoutIfNeeded();
    if (window_.bounds().contains(p))
        for (auto v = window_.hitTest(p); v; v = v->superview())
            if (auto sv = scrollerOf(v); sv && hasRoomAlong(*sv, false)) return sv;
    std::shared_ptr<ScrollView> best;
    double bestArea = 0;
    window_.walk([&](const ViewPtr& v) {
        auto sv = std::dynamic_pointer_cast<ScrollView>(v);
        if (sv && hasRoomAlong(*sv, false) && sv->isVisibleInTree()) {
            Rect r = sv->convertRect(sv->bounds(), nullptr);
            Rect seen = r.intersection(window_.bounds());
            double area = seen.isEmpty() ? 0 : seen.width() * seen.height();
            if (area > bestArea) {
                bestArea = area;
                best = sv;
            }
        }
        return true;
    });
    return best;
}

}  // namespace plat
