#include "platform/ui/Window.h"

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

namespace plat {

namespace {

Size& screenSize() {
    static Size s{320, 568};
    return s;
}

double& screenScale() {
    static double s = 2;
    return s;
}

std::shared_ptr<Window>& keySlot() {
    // Never destroyed: see Application::shutdown, which lets the window go.
    static auto* w = new std::shared_ptr<Window>;
    return *w;
}

}  // namespace

Size Screen::size() { return screenSize(); }
void Screen::setSize(Size s) { screenSize() = s; }
double Screen::scale() { return screenScale(); }
void Screen::setScale(double s) { screenScale() = s > 0 ? s : 1; }

Window::Window() : View(Screen::bounds()) {}

Window::Window(Rect frame) : View(frame) {}

Window::~Window() = default;

std::shared_ptr<Window> Window::keyWindow() { return keySlot(); }

void Window::resetKeyWindow() { keySlot().reset(); }

void Window::makeKeyWindow() {
    if (auto me = std::static_pointer_cast<Window>(weak_from_this().lock())) keySlot() = me;
}

bool Window::isKeyWindow() const { return keySlot().get() == this; }

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
    if (visible_) return;
    visible_ = true;
    if (root_) {
        root_->beginAppearanceTransition(true, false);
        root_->endAppearanceTransition();
    }
}

void Window::installRootView() {
    auto v = root_->view();
    v->setFrame(bounds());
    insertSubview(v, 0);
}

void Window::setRootViewController(const ViewControllerPtr& vc) {
    if (vc == root_) return;
    auto old = root_;
    if (old && visible_) old->beginAppearanceTransition(false, false);
    if (old && old->isViewLoaded() && old->view()->superview().get() == this) old->view()->removeFromSuperview();
    root_ = vc;
    if (root_) {
        installRootView();
        if (visible_) root_->beginAppearanceTransition(true, false);
    }
    if (old && visible_) old->endAppearanceTransition();
    if (root_ && visible_) root_->endAppearanceTransition();
}

ViewControllerPtr Window::topPresentedViewController() const {
    auto vc = root_;
    while (vc) {
        auto p = vc->presentedViewController();
        if (!p || std::dynamic_pointer_cast<AlertBase>(p)) break;
        vc = p;
    }
    return vc;
}

ViewControllerPtr Window::topViewController() const {
    auto vc = topPresentedViewController();
    while (auto nav = std::dynamic_pointer_cast<NavigationController>(vc)) {
        auto top = nav->topViewController();
        if (!top) break;
        vc = top;
    }
    return vc;
}

void Window::showAlert(const std::shared_ptr<AlertBase>& a) {
    if (!a || std::find(alerts_.begin(), alerts_.end(), a) != alerts_.end()) return;
    // An alert takes the keyboard away, as on the phone.
    endEditing(true);
    a->shown_ = true;
    alerts_.push_back(a);
}

void Window::removeAlert(const AlertBase* a) {
    auto it = std::find_if(alerts_.begin(), alerts_.end(), [a](const auto& p) { return p.get() == a; });
    if (it == alerts_.end()) return;
    (*it)->shown_ = false;
    alerts_.erase(it);
}

// ---- touches ----

ViewPtr Window::touchDown(Point p) {
    if (!alerts_.empty()) return nullptr;
    layoutIfNeeded();
    auto hit = hitTest(p);
    if (hit) hit->touchesBegan(hit->convertPointFrom(p, this));
    return hit;
}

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

// A finger landing on content still moving after a flick stops it where it
// is, and does nothing else: the moving scroll view around hit, once stopped
// (null when none moves).
std::shared_ptr<ScrollView> catchMoving(const ViewPtr& hit) {
    for (auto v = hit; v; v = v->superview()) {
        auto sv = std::dynamic_pointer_cast<ScrollView>(v);
        if (sv && sv->stopMoving()) return sv;
    }
    return nullptr;
}

// The driver's instant touches on moving content: it stops and comes to rest.
std::shared_ptr<ScrollView> stopMovingScrollView(const ViewPtr& hit) {
    auto sv = catchMoving(hit);
    if (sv) sv->comeToRest();
    return sv;
}

}  // namespace

ViewPtr Window::tap(Point p, int taps) {
    if (!alerts_.empty()) return nullptr;
    layoutIfNeeded();
    auto hit = hitTest(p);
    MenuController::sharedMenuController().touchBegan(hit.get());
    if (!hit) return nullptr;
    auto keep = weak_from_this().lock();
    Point local = hit->convertPointFrom(p, this);
    if (auto sv = stopMovingScrollView(hit)) return sv;
    if (taps == 1) {
        hit->touchesBegan(local);
        recogniseTap(*this, hit, p, RunLoop::main().now());
        return hit;
    }
    auto rec = findRecognizer<TapGestureRecognizer>(
        hit, [taps](TapGestureRecognizer& t) { return t.numberOfTapsRequired == taps; });
    hit->touchesBegan(local);
    finishTouch(*hit, local, rec.get());
    if (rec) rec->fire(GestureRecognizer::State::Ended, p);
    return hit;
}

ViewPtr Window::longPress(Point p) {
    if (!alerts_.empty()) return nullptr;
    layoutIfNeeded();
    auto hit = hitTest(p);
    MenuController::sharedMenuController().touchBegan(hit.get());
    if (!hit) return nullptr;
    auto keep = weak_from_this().lock();
    if (auto sv = stopMovingScrollView(hit)) return sv;
    Point local = hit->convertPointFrom(p, this);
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

namespace {

constexpr double kSlop = 8;            // points a finger may wander and still tap
constexpr double kSwipeDistance = 30;  // points a swipe must travel
constexpr double kTouchDelay = 0.15;   // a still finger in a scroll view is no drag after this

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

}  // namespace

std::shared_ptr<ScrollView> Window::draggedScrollView() const { return lastDragged_.lock(); }

namespace {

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
// text (alongText, as selectsAlongText found it).
bool takesOwnDrag(const ViewPtr& hit, bool horizontal, bool alongText) {
    if (!hit) return false;
    if (alongText) return true;
    for (auto v = hit; v; v = v->superview())
        if ((!horizontal && isWheel(v)) || isSectionIndex(*v)) return true;
    return false;
}

}  // namespace

ViewPtr Window::touchBegin(Point p) {
    if (touch_.active) touchEnd(touch_.last);
    touch_ = Touch{};
    touch_.active = true;
    touch_.id = ++touchIds_;
    touch_.start = touch_.last = p;
    touch_.startTime = RunLoop::main().now();
    touch_.samples.push_back({touch_.startTime, p});
    TapCount::pressed(*this, touch_.startTime);
    if (!alerts_.empty()) {
        touch_.alert = true;
        return nullptr;
    }
    layoutIfNeeded();
    auto hit = hitTest(p);
    // The edit menu goes when the finger acts anywhere but on it.
    MenuController::sharedMenuController().touchBegan(hit.get());
    if (!hit) return nullptr;
    auto keep = weak_from_this().lock();
    touch_.hit = hit;
    if (auto sv = catchMoving(hit)) {
        // It reaches none of the views in it, whatever it does next.
        touch_.caught = true;
        touch_.held = true;
        touch_.stopped = sv;
        return hit;
    }
    auto press = findRecognizer<LongPressGestureRecognizer>(hit, [](LongPressGestureRecognizer&) { return true; });
    if (holdsTouchDown(hit)) {
        touch_.held = true;
        std::weak_ptr<View> weak = weak_from_this();
        uint64_t id = touch_.id;
        RunLoop::main().after(kTouchDelay, [weak, id] {
            if (auto w = std::static_pointer_cast<Window>(weak.lock())) w->heldTouchDue(id);
        });
    } else {
        hit->touchesBegan(hit->convertPointFrom(p, this));
    }
    if (press) {
        touch_.longPress = press;
        std::weak_ptr<View> weak = weak_from_this();
        uint64_t id = touch_.id;
        RunLoop::main().after(press->minimumPressDuration, [weak, id] {
            if (auto w = std::static_pointer_cast<Window>(weak.lock())) w->longPressDue(id);
        });
    }
    return hit;
}

void Window::heldTouchDue(uint64_t id) {
    if (!touch_.active || touch_.id != id || touch_.moved || !touch_.scroll.expired()) return;
    auto keep = weak_from_this().lock();
    releaseHeldTouch();
}

// The touch is no drag of a scroll view after all: the hit view sees it go
// down where it went down.
void Window::releaseHeldTouch() {
    if (!touch_.held) return;
    touch_.held = false;
    if (touch_.caught) return;
    if (auto hit = touch_.hit.lock()) hit->touchesBegan(hit->convertPointFrom(touch_.start, this));
}

void Window::cancelHitTouch() {
    auto hit = touch_.hit.lock();
    touch_.hit.reset();
    // Content the finger caught moving is left to come to rest, unless a drag of it follows.
    if (touch_.caught)
        if (auto sv = touch_.stopped.lock()) sv->comeToRest();
    // A touch-down still held back never reached the view: nothing to cancel.
    if (touch_.held) {
        touch_.held = false;
        return;
    }
    if (hit) hit->touchesCancelled(hit->convertPointFrom(touch_.last, this));
}

// The touch went past the slop and no scroll view around the hit can move
// along it: it stays with the hit view, which now sees it go down and move
// (a list row then knows it is no tap).
void Window::dragUnclaimed() { releaseHeldTouch(); }

void Window::longPressDue(uint64_t id) {
    if (!touch_.active || touch_.id != id || touch_.moved || touch_.alert || !touch_.scroll.expired()) return;
    auto press = touch_.longPress.lock();
    if (!press || !press->enabled) return;
    auto keep = weak_from_this().lock();
    releaseHeldTouch();
    // The view's own touch-down may have ended this touch's press.
    if (!touch_.active || touch_.id != id || !press->enabled) return;
    touch_.longPressed = true;
    if (press->cancelsTouchesInView) cancelHitTouch();
    press->fire(GestureRecognizer::State::Began, touch_.last);
}

void Window::touchMove(Point p) {
    if (!touch_.active) return;
    auto keep = weak_from_this().lock();
    double now = RunLoop::main().now();
    touch_.last = p;
    touch_.samples.push_back({now, p});
    while (touch_.samples.size() > 2 && now - touch_.samples.front().first > 0.1)
        touch_.samples.erase(touch_.samples.begin());
    if (touch_.alert) return;
    if (auto swipe = SwipeBack::of(*this, touch_.id)) {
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
        if (auto hit = touch_.hit.lock()) hit->touchesMoved(hit->convertPointFrom(p, this));
        return;
    }
    auto hit = touch_.hit.lock();
    const double dx = p.x - touch_.start.x, dy = p.y - touch_.start.y;
    if (!touch_.moved && std::hypot(dx, dy) > kSlop) {
        touch_.moved = true;
        const bool horizontal = std::fabs(dx) > std::fabs(dy);
        // Along the text of the field being edited, the drag selects there.
        const bool alongText = hit && selectsAlongText(*hit, hit->convertPointFrom(touch_.start, this), horizontal);
        for (auto v = alongText ? nullptr : hit; v; v = v->superview()) {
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
        if (horizontal && dx > 0 && !alongText) {
            if (auto swipe = SwipeBack::begin(*this, touch_.id, hit, touch_.start, touch_.startTime)) {
                cancelHitTouch();
                swipe->move(p, now);
                return;
            }
        }
        // Inside a scroll view that cannot move this way the drag is still
        // its own: nothing in it takes the touch.
        if (!takesOwnDrag(hit, horizontal, alongText) && scrollViewAround(hit)) {
            cancelHitTouch();
            return;
        }
        dragUnclaimed();
        hit = touch_.hit.lock();
    }
    if (hit && !touch_.held && !touch_.caught) hit->touchesMoved(hit->convertPointFrom(p, this));
}

ViewPtr Window::touchEnd(Point p) {
    if (!touch_.active) return nullptr;
    auto keep = weak_from_this().lock();
    if (!(p == touch_.last)) touchMove(p);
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
        auto a = topAlert();
        if (!a) return nullptr;
        const Size size = bounds().size;
        int at = alertButtonAt(*a, size, p);
        // Pressed where it began, as a button takes a touch.
        if (at >= 0 && at == alertButtonAt(*a, size, t.start)) a->pressButtonAtIndex(at);
        // A tap on its field puts the caret there.
        else if (std::hypot(p.x - t.start.x, p.y - t.start.y) <= kSlop) textgeom::tapAlertField(*a, size, p, t.startTime);
        return nullptr;
    }
    if (auto swipe = SwipeBack::of(*this, t.id)) return swipe->end(p, RunLoop::main().now());
    if (auto sv = t.scroll.lock()) {
        Point v;
        if (t.samples.size() >= 2) {
            auto& [t0, p0] = t.samples.front();
            auto& [t1, p1] = t.samples.back();
            if (t1 - t0 > 1e-3) {
                if (scrollsAlong(*sv, true)) v.x = -(p1.x - p0.x) / (t1 - t0);
                if (scrollsAlong(*sv, false)) v.y = -(p1.y - p0.y) / (t1 - t0);
            }
        }
        sv->endDragging(v);
        return sv;
    }
    if (t.caught) {
        auto sv = t.stopped.lock();
        if (sv) sv->comeToRest();
        return sv;
    }
    auto hit = t.hit.lock();
    if (t.longPressed) {
        // The hit view's touch was cancelled when the press began, unless the recogniser leaves it.
        if (hit) hit->touchesEnded(hit->convertPointFrom(p, this));
        auto press = t.longPress.lock();
        if (press) press->fire(GestureRecognizer::State::Ended, p);
        return hit ? hit : (press ? press->view() : nullptr);
    }
    if (!hit) return nullptr;
    Point local = hit->convertPointFrom(p, this);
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
    recogniseTap(*this, hit, p, t.startTime);
    return hit;
}

bool Window::wheel(Point p, double dx, double dy) {
    if (!alerts_.empty() || (dx == 0 && dy == 0)) return false;
    layoutIfNeeded();
    auto hit = hitTest(p);
    const bool horizontal = dy == 0;
    auto keep = weak_from_this().lock();
    for (auto v = hit; v; v = v->superview()) {
        if (v->takeWheel(v->convertPointFrom(p, this), dx, dy)) return true;
        // A picker's wheel turns a row a notch.
        if (!horizontal && isWheel(v)) {
            const int step = dy > 0 ? 1 : -1;
            if (auto picker = std::dynamic_pointer_cast<DatePicker>(v))
                return picker->turnWheelAt(picker->convertPointFrom(p, this), step);
            auto picker = std::static_pointer_cast<PickerView>(v);
            return picker->turnWheelAt(picker->convertPointFrom(p, this), step);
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

std::shared_ptr<ScrollView> Window::scrollViewForKeys(Point p) {
    layoutIfNeeded();
    if (bounds().contains(p))
        for (auto v = hitTest(p); v; v = v->superview())
            if (auto sv = scrollerOf(v); sv && hasRoomAlong(*sv, false)) return sv;
    std::shared_ptr<ScrollView> best;
    double bestArea = 0;
    walk([&](const ViewPtr& v) {
        auto sv = std::dynamic_pointer_cast<ScrollView>(v);
        if (sv && hasRoomAlong(*sv, false) && sv->isVisibleInTree()) {
            Rect r = sv->convertRect(sv->bounds(), nullptr);
            Rect seen = r.intersection(bounds());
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
