#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/MenuController.h"

namespace plat {

namespace {

// Whether a drag along the axis turns sv's pages.
bool pagesAlong(const ScrollView& sv, bool horizontal) {
    if (!sv.pagingEnabled || !sv.scrollEnabled || sv.isHidden() || !sv.isUserInteractionEnabled()) return false;
    const Point lo = sv.minContentOffset(), hi = sv.maxContentOffset();
    return horizontal ? hi.x > lo.x : hi.y > lo.y;
}

// A zoomed-in view (a picture in a viewer) stops at its edge and passes what
// the finger moves past it to the nearest pager around it, as a phone's
// nested scroll views do: the page turns from a zoomed picture.
std::shared_ptr<ScrollView> pagerToPassTo(ScrollView& sv) {
    auto d = sv.delegate();
    if (!(sv.zoomScale() > sv.minimumZoomScale + 1e-9) || !d || !d->viewForZoomingInScrollView(sv)) return nullptr;
    for (auto v = sv.superview(); v; v = v->superview())
        if (auto outer = std::dynamic_pointer_cast<ScrollView>(v); outer && (pagesAlong(*outer, true) || pagesAlong(*outer, false)))
            return outer;
    return nullptr;
}

// One finger drags one view at a time: the drag that went on into a pager.
struct Passed {
    const ScrollView* from = nullptr;
    std::weak_ptr<ScrollView> to;
    Point toStart;  // the pager's offset when it took the drag
};
Passed& passed() {
    static auto* p = new Passed;
    return *p;
}

}  // namespace

ScrollView::ScrollView() { setClipsToBounds(true); }

ScrollView::ScrollView(Rect frame) : View(frame) { setClipsToBounds(true); }

Point ScrollView::minContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maxContentOffset() const {
    Point lo = minContentOffset();
    Size b = bounds().size;
    return {std::max(lo.x, contentSize_.width + contentInset_.right - b.width),
            std::max(lo.y, contentSize_.height + contentInset_.bottom - b.height)};
}

void ScrollView::setContentInset(EdgeInsets e) {
    contentInset_ = e;
    // A settle under way comes to rest inside the new insets.
    if (settling_) settleTo_ = clampOffset(settleTo_);
}

Point ScrollView::clampOffset(Point p) const {
    Point lo = minContentOffset(), hi = maxContentOffset();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

void ScrollView::applyOffset(Point p) {
    Rect b = bounds();
    if (b.origin == p) return;
    b.origin = p;
    setBounds(b);
    contentOffsetChanged();
    auto keep = shared_from_this();
    MenuController::sharedMenuController().contentScrolled(*this);
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point p, bool animated) {
    // An offset set by code ends a settle still running; left going, the
    // settle would carry the content on to its old resting place.
    if (settling_) {
        settling_ = false;
        ++settleRun_;
        decelerating_ = false;
    }
    if (p == contentOffset()) return;
    applyOffset(p);
    if (!animated) return;
    std::weak_ptr<View> weak = weak_from_this();
    RunLoop::main().after(kScrollAnimationDuration, [weak] {
        auto v = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!v) return;
        if (auto d = v->delegate()) d->scrollViewDidEndScrollingAnimation(*v);
    });
}

void ScrollView::scrollRectToVisible(Rect r, bool animated) {
    Point off = contentOffset();
    Size b = bounds().size;
    if (r.maxX() > off.x + b.width) off.x = r.maxX() - b.width;
    if (r.minX() < off.x) off.x = r.minX();
    if (r.maxY() > off.y + b.height) off.y = r.maxY() - b.height;
    if (r.minY() < off.y) off.y = r.minY();
    setContentOffset(clampOffset(off), animated);
}

bool ScrollView::dragTo(Point target) {
    if (!scrollEnabled) return false;
    auto keep = shared_from_this();
    if (stopMoving()) decelerating_ = false;
    Point start = contentOffset();
    dragging_ = true;
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
    if (!bounces) target = clampOffset(target);
    applyOffset(target);

    Point rest = clampOffset(target);
    if (pagingEnabled) {
        Size page = bounds().size;
        if (page.width > 0) rest.x = std::round(target.x / page.width) * page.width;
        if (page.height > 0) rest.y = std::round(target.y / page.height) * page.height;
        rest = clampOffset(rest);
    }
    // A swipe in a pager always settles; elsewhere a moving finger carries on a little.
    bool willDecelerate = pagingEnabled || !(target == start) || !(rest == target);
    dragging_ = false;
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, willDecelerate);
    // The delegate may have moved the content as the finger left (rows put in
    // above, a scroll to a row): the list settles from there, not from the
    // offset it had before.
    // (The deceleration the delegate was told of still comes.)
    if (!(contentOffset() == target)) rest = clampOffset(contentOffset());
    if (willDecelerate) {
        decelerating_ = true;
        if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
        applyOffset(rest);
        decelerating_ = false;
        if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
    } else {
        applyOffset(rest);
    }
    return true;
}

bool ScrollView::beginDragging() {
    if (!scrollEnabled) return false;
    auto keep = shared_from_this();
    // A finger on moving content stops it where it is.
    settling_ = false;
    ++settleRun_;
    decelerating_ = false;
    dragging_ = true;
    if (passed().from == this) passed() = Passed{};
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
    return true;
}

Point ScrollView::rubberBand(Point p) const {
    Point lo = minContentOffset(), hi = maxContentOffset();
    auto axis = [](double v, double a, double b) {
        if (v < a) return a - (a - v) / 2;
        if (v > b) return b + (v - b) / 2;
        return v;
    };
    return {axis(p.x, lo.x, hi.x), axis(p.y, lo.y, hi.y)};
}

void ScrollView::dragMoved(Point finger) {
    if (!dragging_) return;
    auto& pass = passed();
    auto outer = pass.from == this ? pass.to.lock() : nullptr;
    const bool going = outer != nullptr;
    if (!outer) outer = pagerToPassTo(*this);
    if (outer) {
        const Point lo = minContentOffset(), hi = maxContentOffset();
        Point own = finger, over;
        if (pagesAlong(*outer, true)) {
            own.x = std::clamp(finger.x, lo.x, hi.x);
            over.x = finger.x - own.x;
        }
        if (pagesAlong(*outer, false)) {
            own.y = std::clamp(finger.y, lo.y, hi.y);
            over.y = finger.y - own.y;
        }
        if (going || (!(over == Point{}) && !outer->isDragging() && outer->beginDragging())) {
            if (!going) pass = Passed{this, outer, outer->contentOffset()};
            auto keep = shared_from_this();
            applyOffset(bounces ? rubberBand(own) : clampOffset(own));
            outer->dragMoved({pass.toStart.x + over.x, pass.toStart.y + over.y});
            return;
        }
    }
    applyOffset(bounces ? rubberBand(finger) : clampOffset(finger));
}

void ScrollView::endDragging(Point velocity) {
    if (!dragging_) return;
    auto keep = shared_from_this();
    // The pager the drag went on into settles too: on the page the finger
    // brought nearest, or the next one after a flick it was moved towards.
    if (passed().from == this) {
        const Passed pass = std::exchange(passed(), Passed{});
        if (auto outer = pass.to.lock()) {
            Point v = velocity;
            if (outer->contentOffset().x == pass.toStart.x) v.x = 0;
            if (outer->contentOffset().y == pass.toStart.y) v.y = 0;
            outer->endDragging(v);
        }
        velocity = {};
    }
    Point here = contentOffset();
    Point rest = here;
    if (pagingEnabled) {
        Size page = bounds().size;
        auto snap = [](double at, double v, double size) {
            if (size <= 0) return at;
            double nearest = std::round(at / size);
            // A flick turns the page the finger moved towards.
            if (v > kFlickSpeed) nearest = std::floor(at / size) + 1;
            if (v < -kFlickSpeed) nearest = std::ceil(at / size) - 1;
            return nearest * size;
        };
        rest = {snap(here.x, velocity.x, page.width), snap(here.y, velocity.y, page.height)};
    } else {
        // A flick carries on about a third of a second's travel; a slow
        // finger puts the content down where it lets go.
        auto carry = [](double v) { return std::fabs(v) < kFlickSpeed ? 0 : v * 0.3; };
        rest = {here.x + carry(velocity.x), here.y + carry(velocity.y)};
    }
    dragging_ = false;
    bool willDecelerate = pagingEnabled || !(clampOffset(rest) == here);
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, willDecelerate);
    // The end-of-drag calls may have changed the insets (pull to refresh).
    rest = clampOffset(rest);
    if (!willDecelerate && rest == contentOffset()) return;
    decelerating_ = true;
    if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
    settleFrom_ = contentOffset();
    settleTo_ = rest;
    settleStart_ = RunLoop::main().now();
    settling_ = true;
    settleStep(++settleRun_);
}

void ScrollView::settleStep(uint64_t run) {
    if (!settling_ || run != settleRun_) return;
    double t = (RunLoop::main().now() - settleStart_) / kScrollAnimationDuration;
    if (t >= 1) return finishDecelerating();
    double e = 1 - (1 - t) * (1 - t) * (1 - t);  // eases out
    applyOffset({settleFrom_.x + (settleTo_.x - settleFrom_.x) * e, settleFrom_.y + (settleTo_.y - settleFrom_.y) * e});
    std::weak_ptr<View> weak = weak_from_this();
    RunLoop::main().after(1.0 / 60, [weak, run] {
        if (auto v = std::static_pointer_cast<ScrollView>(weak.lock())) v->settleStep(run);
    });
}

void ScrollView::finishDecelerating() {
    if (!settling_) return;
    auto keep = shared_from_this();
    settling_ = false;
    ++settleRun_;
    applyOffset(settleTo_);
    decelerating_ = false;
    if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
}

bool ScrollView::stopMoving() {
    if (!settling_) return false;
    settling_ = false;
    ++settleRun_;
    return true;
}

void ScrollView::comeToRest() {
    if (!decelerating_ || settling_ || dragging_) return;
    auto keep = shared_from_this();
    const Point here = contentOffset();
    Point rest = clampOffset(here);
    if (pagingEnabled) {
        const Size page = bounds().size;
        if (page.width > 0) rest.x = std::round(rest.x / page.width) * page.width;
        if (page.height > 0) rest.y = std::round(rest.y / page.height) * page.height;
        rest = clampOffset(rest);
    }
    if (rest == here) {
        decelerating_ = false;
        if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
        return;
    }
    settleFrom_ = here;
    settleTo_ = rest;
    settleStart_ = RunLoop::main().now();
    settling_ = true;
    settleStep(++settleRun_);
}

void ScrollView::setZoomScale(double s, bool animated) {
    s = std::clamp(s, std::min(minimumZoomScale, maximumZoomScale), std::max(minimumZoomScale, maximumZoomScale));
    auto d = delegate();
    auto zv = d ? d->viewForZoomingInScrollView(*this) : nullptr;
    const double from = zoomScale_;
    zoomScale_ = s;
    if (zv) {
        // The content at the middle of the bounds stays there, as far as
        // the new content size lets it.
        const Size b = bounds().size;
        const Point o = contentOffset();
        const double f = from > 0 ? s / from : 1;
        const Point mid{(o.x + b.width / 2) * f, (o.y + b.height / 2) * f};
        zv->setTransform(AffineTransform::scale(s, s));
        Rect fr = zv->frame();
        zv->setFrame({{0, 0}, fr.size});
        contentSize_ = fr.size;
        const Point next = clampOffset({mid.x - b.width / 2, mid.y - b.height / 2});
        if (!(next == o)) setContentOffset(next);
    }
    if (d) d->scrollViewDidZoom(*this);
}

bool ScrollView::pinchTo(double scale) {
    auto d = delegate();
    auto zv = d ? d->viewForZoomingInScrollView(*this) : nullptr;
    if (!zv) return false;
    auto keep = shared_from_this();
    setZoomScale(scale);
    if (auto d2 = delegate()) d2->scrollViewDidEndZooming(*this, zv, zoomScale_);
    return true;
}

int ScrollView::currentPage() const {
    double w = bounds().size.width;
    if (w <= 0) return 0;
    return static_cast<int>(std::floor(contentOffset().x / w + 0.5));
}

}  // namespace plat
