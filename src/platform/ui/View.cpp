/*
 * Keeps the view tree and its geometry: a view owns its subviews through shared pointers and
 * points back at its superview with a raw one, and attach and detachFromSuperview keep both sides
 * in step. Position is stored as a centre, bounds and a transform, from which the frame is worked
 * out; the geometry setters store the value first, then hand old and new to recordChange. Points
 * pass between views by climbing to the root and descending again, while unhandled touches climb
 * until a view controller takes them. Layout requests become one posted pass over the window's
 * tree, and the window keeps the first responder.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace plat {

// A text view's content follows its width (TextField.cpp).
void fitTextViewContent(TextView& tv);

namespace {

// Undoes the translation, then multiplies by the inverse matrix. With a = d = 2, b = c = 0 and tx
// = 10, the point (30, 8) becomes (20, 8), det is 4, and the result is (10, 4). A transform that
// flattens the plane has no inverse and gives (0, 0).
Point invertApply(const AffineTransform& t, Point p) {
    double det = t.a * t.d - t.b * t.c;
    if (det == 0) return {0, 0};
    double x = p.x - t.tx, y = p.y - t.ty;
    return {(t.d * x - t.c * y) / det, (-t.b * x + t.a * y) / det};
}

// Needs at least one point, since pts[0] is read before n is looked at.
Rect boundingBox(const Point* pts, size_t n) {
    double x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (size_t i = 1; i < n; ++i) {
        x0 = std::min(x0, pts[i].x);
        x1 = std::max(x1, pts[i].x);
        y0 = std::min(y0, pts[i].y);
        y1 = std::max(y1, pts[i].y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

// ---------------------------------------------------------------------------
// GestureRecognizer

ViewPtr GestureRecognizer::view() const { return view_ ? view_->weak_from_this().lock() : nullptr; }

// The null source means the space around the root view, which is the space windowPoint_ is kept
// in.
Point GestureRecognizer::locationInView(const View* v) const {
    if (!v) return windowPoint_;
    return v->convertPointFrom(windowPoint_, nullptr);
}

// The state and point are stored before the actions run, so an action can read them from the
// recogniser it is given. A disabled recogniser keeps its previous state.
void GestureRecognizer::fire(State state, Point windowPoint) {
    if (!enabled) return;
    state_ = state;
    windowPoint_ = windowPoint;
    auto me = shared_from_this();
    auto actions = actions_;  // an action may add or remove targets
    for (auto& a : actions)
        if (a) a(me);
}

// ---------------------------------------------------------------------------
// View

View::View() = default;

// During base construction the dynamic_cast in setFrame finds no TextView, so a text view's
// content is not fitted from here.
View::View(Rect frame) { View::setFrame(frame); }

View::~View() {
    // Children outlive us only if someone else holds them; they must not point here.
    for (auto& v : subviews_) v->superview_ = nullptr;
    // A recogniser held elsewhere would otherwise follow a dangling pointer in view().
    for (auto& g : gestures_) g->view_ = nullptr;
}

// With a transform, the corners are taken relative to the centre, transformed, boxed and moved
// back. A 100 by 40 view centred at (50, 20) and turned a quarter has the frame (30, -30, 40,
// 100).
Rect View::frame() const {
    const Size s = bounds_.size;
    if (transform_.isIdentity()) return {center_.x - s.width / 2, center_.y - s.height / 2, s.width, s.height};
    Point corners[4] = {{-s.width / 2, -s.height / 2},
                        {s.width / 2, -s.height / 2},
                        {-s.width / 2, s.height / 2},
                        {s.width / 2, s.height / 2}};
    for (auto& c : corners) c = transform_.apply(c);
    return boundingBox(corners, 4).offsetBy(center_.x, center_.y);
}

void View::setFrame(Rect r) {
    Rect old = frame();
    Size oldSize = bounds_.size;
    center_ = {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
    // With a transform the frame is only a box; the untransformed size stays.
    if (transform_.isIdentity()) bounds_.size = r.size;
    // The new frame is read back because under a transform it can differ from r. Moving a view
    // without resizing it stops here and asks for no layout.
    recordChange("frame", old, frame());
    if (bounds_.size != oldSize) {
        setNeedsLayout();
        boundsSizeChanged(oldSize);
        if (auto* tv = dynamic_cast<TextView*>(this)) fitTextViewContent(*tv);
    }
}

// The centre stays put, so a new size grows the view both ways: 100 wide centred at 50, then made
// 200 wide, spans -50 to 150. A new origin alone shifts the content and asks for no layout.
void View::setBounds(Rect r) {
    Rect old = bounds_;
    bounds_ = r;
    recordChange("bounds", old, r);
    if (old.size != r.size) {
        setNeedsLayout();
        boundsSizeChanged(old.size);
        if (auto* tv = dynamic_cast<TextView*>(this)) fitTextViewContent(*tv);
    }
}

void View::setCenter(Point c) {
    Point old = center_;
    center_ = c;
    recordChange("center", old, c);
}

void View::setTransform(const AffineTransform& t) {
    AffineTransform old = transform_;
    transform_ = t;
    recordChange("transform", old, t);
}

void View::setBackgroundColor(std::optional<Color> c) {
    auto old = backgroundColor_;
    backgroundColor_ = c;
    recordChange("backgroundColor", old ? AnimValue(*old) : AnimValue(), c ? AnimValue(*c) : AnimValue());
}

void View::setAlpha(double a) {
    // Clamped before it is stored, so the recorded change carries the value in force: 1.5 is
    // recorded as 1.
    a = std::clamp(a, 0.0, 1.0);
    double old = alpha_;
    alpha_ = a;
    recordChange("alpha", old, a);
}

std::optional<Color> View::tintColor() const {
    for (auto v = this; v; v = v->superview_)
        if (v->tintColor_) return v->tintColor_;
    return std::nullopt;
}

// Depth first, this view before its subviews and those from back to front; with duplicate tags the
// first one met wins.
ViewPtr View::viewWithTag(int64_t tag) {
    if (tag_ == tag) return shared_from_this();
    for (auto& v : subviews_)
        if (auto found = v->viewWithTag(tag)) return found;
    return nullptr;
}

// ---- hierarchy ----

bool View::isDescendantOf(const View* v) const {
    if (!v) return false;
    for (auto p = this; p; p = p->superview_)
        if (p == v) return true;
    return false;
}

void View::detachFromSuperview() {
    View* sup = superview_;
    if (!sup) return;
    auto& list = sup->subviews_;
    auto it = std::find_if(list.begin(), list.end(), [this](const ViewPtr& v) { return v.get() == this; });
    // A superview that does not list this view is simply forgotten, without the removal hook.
    if (it == list.end()) {
        superview_ = nullptr;
        return;
    }
    // The list may hold the last reference, so this one keeps the view alive past the erase. The
    // erase searches again by value because the hook could have changed the list and made `it`
    // invalid.
    ViewPtr me = *it;
    sup->willRemoveSubview(me);
    list.erase(std::remove(list.begin(), list.end(), me), list.end());
    superview_ = nullptr;
}

void View::attach(const ViewPtr& v, size_t index) {
    // Adding an ancestor, or the view itself, would close a loop that the walks up and down the
    // tree never leave.
    if (!v || v.get() == this || isDescendantOf(v.get())) return;
    auto oldWindow = v->window();
    // While this view's constructor runs no shared pointer owns it yet; lock() then gives null
    // where shared_from_this() would throw.
    v->willMoveToSuperview(weak_from_this().lock());
    auto keep = v;  // survives detaching from an old superview
    if (View* old = v->superview_) {
        if (old == this) {
            auto& list = subviews_;
            list.erase(std::remove(list.begin(), list.end(), v), list.end());
        } else {
            v->detachFromSuperview();
        }
    }
    // Clamped after the removal above, which may have shortened the list: moving the first of
    // three subviews to index 3 leaves two, so it goes in at 2, the end.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<long>(index), v);
    v->superview_ = this;
    v->didMoveToSuperview();
    didAddSubview(v);
    if (v->window() != oldWindow) v->notifyMovedToWindow();
    v->setNeedsLayout();
}

void View::notifyMovedToWindow() {
    // Leaving the window stops what the view was animating, as on the phone.
    if (!animations_.empty() && !window()) removeAllAnimations();
    didMoveToWindow();
    // Iterates a copy because a hook may add or remove subviews. A parent is told before its
    // children.
    auto subs = subviews_;
    for (auto& s : subs) s->notifyMovedToWindow();
}

void View::addSubview(const ViewPtr& v) { attach(v, subviews_.size()); }

void View::insertSubview(const ViewPtr& v, size_t index) { attach(v, index); }

void View::insertBeside(const ViewPtr& v, const ViewPtr& sibling, size_t after) {
    if (v == sibling) return;
    // Position is found after v leaves the list, so moving within it works.
    if (v && v->superview_ == this) {
        // For A, B, C, putting A above B finds B at 0 once A is out, and index 1 gives B, A, C.
        // The index found beforehand, 2, would have given B, C, A. An unknown sibling puts v at
        // the end.
        auto& list = subviews_;
        list.erase(std::remove(list.begin(), list.end(), v), list.end());
        v->superview_ = nullptr;
    }
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    attach(v, it == subviews_.end() ? subviews_.size() : size_t(it - subviews_.begin()) + after);
}

void View::insertSubviewBelow(const ViewPtr& v, const ViewPtr& sibling) { insertBeside(v, sibling, 0); }

void View::insertSubviewAbove(const ViewPtr& v, const ViewPtr& sibling) { insertBeside(v, sibling, 1); }

// The last subview is the front one, the first that hitTest tries. Reordering calls no hierarchy
// hooks and asks for no layout.
void View::bringSubviewToFront(const ViewPtr& v) {
    auto it = std::find(subviews_.begin(), subviews_.end(), v);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.push_back(v);
}

void View::sendSubviewToBack(const ViewPtr& v) {
    auto it = std::find(subviews_.begin(), subviews_.end(), v);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), v);
}

void View::exchangeSubviews(size_t a, size_t b) {
    if (a < subviews_.size() && b < subviews_.size()) std::swap(subviews_[a], subviews_[b]);
}

void View::removeFromSuperview() {
    if (!superview_) return;
    ViewPtr me;
    for (auto& v : superview_->subviews_)
        if (v.get() == this) me = v;  // keeps this view alive through the hooks
    // The window is found through the superviews, so it is taken, and the first responder inside
    // this subtree resigns, while the view is still attached. The window hooks run after
    // detaching, when window() is null, which is what makes notifyMovedToWindow stop the
    // animations.
    auto win = window();
    if (win) {
        if (auto fr = win->firstResponder(); fr && fr->isDescendantOf(this)) fr->resignFirstResponder();
    }
    willMoveToSuperview(nullptr);
    detachFromSuperview();
    didMoveToSuperview();
    if (win) notifyMovedToWindow();
}

std::shared_ptr<Window> View::window() const {
    const View* top = this;
    for (auto p = superview_; p; p = p->superview_) top = p;
    // Only the root of the chain counts; a tree whose root is no Window has no window.
    auto w = dynamic_cast<const Window*>(top);
    if (!w) return nullptr;
    return std::static_pointer_cast<Window>(const_cast<View*>(top)->weak_from_this().lock());
}

std::shared_ptr<ViewController> View::owningViewController() const {
    for (auto v = this; v; v = v->superview_)
        if (auto vc = v->controller_.lock()) return vc;
    return nullptr;
}

// ---- coordinates ----

Point View::pointToSuperview(Point p) const {
    // The centre of the bounds lands on center_, and the bounds origin scrolls the content. With
    // origin (0, 100), size 100 by 100 and centre (50, 50), the point (10, 120) is (-40, -30) from
    // the middle and maps to (10, 20).
    Point rel{p.x - (bounds_.origin.x + bounds_.size.width / 2), p.y - (bounds_.origin.y + bounds_.size.height / 2)};
    Point t = transform_.isIdentity() ? rel : transform_.apply(rel);
    return {center_.x + t.x, center_.y + t.y};
}

Point View::pointFromSuperview(Point p) const {
    Point rel{p.x - center_.x, p.y - center_.y};
    // The reverse of pointToSuperview. Under a transform without an inverse, every point lands on
    // the middle of the bounds.
    Point t = transform_.isIdentity() ? rel : invertApply(transform_, rel);
    return {t.x + bounds_.origin.x + bounds_.size.width / 2, t.y + bounds_.origin.y + bounds_.size.height / 2};
}

Point View::convertPoint(Point p, const View* to) const {
    if (to == this) return p;
    // Goes through the root rather than a common ancestor; a null target leaves the point in the
    // space around the root.
    for (auto v = this; v; v = v->superview_) p = v->pointToSuperview(p);
    if (!to) return p;
    return to->convertPointFrom(p, nullptr);
}

Point View::convertPointFrom(Point p, const View* from) const {
    if (from == this) return p;
    if (from) p = from->convertPoint(p, nullptr);
    // Collected from this view upwards but applied from the root down, since each step expects a
    // point in its superview's coordinates.
    std::vector<const View*> chain;
    for (auto v = this; v; v = v->superview_) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->pointFromSuperview(p);
    return p;
}

Rect View::convertRect(Rect r, const View* to) const {
    // All four corners are converted because a transform may tilt the rectangle; the result is
    // their upright box and can be larger than the tilted shape.
    Point pts[4] = {convertPoint({r.minX(), r.minY()}, to), convertPoint({r.maxX(), r.minY()}, to),
                    convertPoint({r.minX(), r.maxY()}, to), convertPoint({r.maxX(), r.maxY()}, to)};
    return boundingBox(pts, 4);
}

Rect View::convertRectFrom(Rect r, const View* from) const {
    Point pts[4] = {convertPointFrom({r.minX(), r.minY()}, from), convertPointFrom({r.maxX(), r.minY()}, from),
                    convertPointFrom({r.minX(), r.maxY()}, from), convertPointFrom({r.maxX(), r.maxY()}, from)};
    return boundingBox(pts, 4);
}

// ---- touches ----

ViewPtr View::hitTest(Point p) {
    // A refusal here drops the whole subtree, so the touch can reach a sibling behind it.
    if (hidden_ || alpha_ < 0.01 || !userInteractionEnabled_) return nullptr;
    if (!pointInside(p)) return nullptr;
    // A screen on its way out (dismissed, popped, covered by a push) takes no
    // more touches: they reach what shows when it is gone.
    if (auto vc = controller_.lock(); vc && vc->appearance() == ViewController::Appearance::Disappearing)
        return nullptr;
    auto subs = subviews_;
    // From the front backwards, so the topmost subview wins; this view answers only when no
    // subview does.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (auto hit = (*it)->hitTest((*it)->pointFromSuperview(p))) return hit;
    }
    return shared_from_this();
}

void View::touchesBegan(Point p) {
    // The nearest controller ends the climb and receives the point in its own view's coordinates,
    // as each step up converts it. The other three touch methods follow the same path.
    if (auto vc = controller_.lock()) return vc->touchesBegan(p);
    if (superview_) superview_->touchesBegan(pointToSuperview(p));
}

void View::touchesMoved(Point p) {
    if (auto vc = controller_.lock()) return vc->touchesMoved(p);
    if (superview_) superview_->touchesMoved(pointToSuperview(p));
}

void View::touchesEnded(Point p) {
    if (auto vc = controller_.lock()) return vc->touchesEnded(p);
    if (superview_) superview_->touchesEnded(pointToSuperview(p));
}

void View::touchesCancelled(Point p) {
    if (auto vc = controller_.lock()) return vc->touchesCancelled(p);
    if (superview_) superview_->touchesCancelled(pointToSuperview(p));
}

void View::addGestureRecognizer(const GestureRecognizerPtr& g) {
    if (!g) return;
    // A recogniser serves one view at a time, so it leaves the old one first; adding it twice to
    // the same view keeps a single entry.
    if (auto old = g->view(); old && old.get() != this) old->removeGestureRecognizer(g);
    if (std::find(gestures_.begin(), gestures_.end(), g) == gestures_.end()) gestures_.push_back(g);
    g->view_ = this;
}

void View::removeGestureRecognizer(const GestureRecognizerPtr& g) {
    auto it = std::find(gestures_.begin(), gestures_.end(), g);
    if (it == gestures_.end()) return;
    (*it)->view_ = nullptr;
    gestures_.erase(it);
}

// ---- sizing and layout ----

void View::sizeToFit() {
    // The current size is the one offered, and the frame's origin is kept, so the centre moves
    // instead.
    Size s = sizeThatFits(bounds_.size);
    Rect f = frame();
    setFrame({f.origin, s});
}

void View::setNeedsLayout() {
    needsLayout_ = true;
    auto win = window();
    // Outside a window only the flag is kept; attach calls this again once the view is in place,
    // and the pass is posted then.
    if (!win || win->layoutPosted_) return;
    // One layout pass of the window at the next turn of the run loop, as on the phone.
    win->layoutPosted_ = true;
    std::weak_ptr<View> weak = win;
    RunLoop::main().post([weak] {
        if (auto w = weak.lock()) {
            // Cleared before the pass, so a request made during layout posts another one.
            w->layoutPosted_ = false;
            w->layoutIfNeeded();
        }
    });
}

void View::layoutIfNeeded() {
    auto keep = weak_from_this().lock();
    if (needsLayout_) {
        // Cleared before the hooks and layoutSubviews, so a request made inside them is not lost.
        needsLayout_ = false;
        auto vc = controller_.lock();
        if (vc) vc->viewWillLayoutSubviews();
        layoutSubviews();
        if (vc) vc->viewDidLayoutSubviews();
    }
    // Subviews are visited even when this view needed nothing, since one deeper down may. They
    // come after their parent, so the sizes it just gave them are laid out in the same pass.
    auto subs = subviews_;
    for (auto& s : subs) s->layoutIfNeeded();
}

// ---- first responder ----

bool View::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    auto win = window();
    if (!win) return false;
    auto current = win->firstResponder();
    if (current.get() == this) return true;
    // The current responder may refuse to give way, and then nothing changes.
    if (current && !current->resignFirstResponder()) return false;
    win->setFirstResponder(shared_from_this());
    return true;
}

bool View::resignFirstResponder() {
    if (auto win = window(); win && win->firstResponder().get() == this) win->setFirstResponder(nullptr);
    // True also when this view was not the first responder.
    return true;
}

bool View::isFirstResponder() const {
    auto win = window();
    return win && win->firstResponder().get() == this;
}

bool View::endEditing(bool force) {
    auto win = window();
    if (!win) return false;
    auto fr = win->firstResponder();
    if (!fr || !fr->isDescendantOf(this)) return true;
    bool resigned = fr->resignFirstResponder();
    // Forcing clears the window's responder directly, over the view's refusal.
    if (!resigned && force) {
        win->setFirstResponder(nullptr);
        resigned = true;
    }
    return resigned;
}

// ---- walking ----

void View::walk(const std::function<bool(const ViewPtr&)>& visit) {
    std::vector<ViewPtr> stack{shared_from_this()};
    while (!stack.empty()) {
        auto v = stack.back();
        stack.pop_back();
        if (!visit(v)) return;
        // Pushed in reverse so the first subview is popped first, giving parent-first order. The
        // subviews are read after the visit, so changes the visitor makes to them count. A false
        // from the visitor ends the whole walk, not just this branch.
        for (auto it = v->subviews_.rbegin(); it != v->subviews_.rend(); ++it) stack.push_back(*it);
    }
}

bool View::isVisibleInTree() const {
    // One hidden or nearly clear ancestor is enough to hide the view. Being in a window is not
    // checked, so a detached view can count as visible.
    for (auto v = this; v; v = v->superview_)
        if (v->hidden_ || v->alpha_ < 0.01) return false;
    return true;
}

}  // namespace plat
