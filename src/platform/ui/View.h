#pragma once
// The view tree: frames, bounds and transforms as on the phone, layer-ish
// appearance, hit testing, gesture recognisers and the touch entry points the
// automation driver uses. Views are shared; a view owns its subviews and the
// superview is a plain back pointer, so subviews can be added in constructors
// (superview() then reads null until the parent is owned by a shared_ptr).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ui/Animation.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace plat {

class View;
class Window;
class ViewController;
class GestureRecognizer;
using ViewPtr = std::shared_ptr<View>;
using WeakViewPtr = std::weak_ptr<View>;
using GestureRecognizerPtr = std::shared_ptr<GestureRecognizer>;

// Screens and views name their own class for statistics, the driver and dumps.
#define PLAT_CLASS_NAME(Name) \
    std::string className() const override { return #Name; }

enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// A stroked (or filled) path in the view's layer, e.g. a dashed separator.
struct ShapeLayer {
    Rect frame;
    std::vector<Point> path;  // a polyline in the layer's coordinates
    bool closed = false;
    std::optional<Color> strokeColor;
    std::optional<Color> fillColor;  // none: no fill
    double lineWidth = 1;
    std::vector<double> dashPattern;  // on, off, on, ... ; empty: solid
    std::string lineJoin = "miter";   // "miter", "round", "bevel"
    std::string lineCap = "butt";
};

namespace detail {
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

// Returns by value: a handler taking `const std::shared_ptr<X>&` binds to the
// temporary for the length of the call instead of to a dead local.
template <class S, class Base>
std::remove_cvref_t<S> castSender(const std::shared_ptr<Base>& s) {
    using D = std::remove_cvref_t<S>;
    if constexpr (IsSharedPtr<D>::value) {
        return std::dynamic_pointer_cast<typename D::element_type>(s);
    } else if constexpr (std::is_pointer_v<D>) {
        return dynamic_cast<D>(s.get());
    } else {
        static_assert(IsSharedPtr<D>::value || std::is_pointer_v<D>, "a sender is a shared_ptr or a pointer");
    }
}

template <class W>
bool isEmptyWeak(const std::weak_ptr<W>& w) {
    std::weak_ptr<W> empty;
    return !w.owner_before(empty) && !empty.owner_before(w);
}
}  // namespace detail

// A shared pointer to obj seen as interface I (a delegate), sharing obj's
// ownership; null when obj is not owned by a shared_ptr.
template <class I, class T>
std::shared_ptr<I> sharedAs(T* obj) {
    if (!obj) return {};
    auto owner = obj->weak_from_this().lock();
    if (!owner) return {};
    return std::shared_ptr<I>(owner, static_cast<I*>(obj));
}

// Binds a member function as a handler: the target is held weakly when it is
// shared (a dead target is skipped), else by plain pointer as the platform does.
// The member takes nothing or the sender (shared_ptr or pointer to any kind).
// The member may belong to a base of the target's class (a screen wiring its
// base class's backClick).
template <class Base, class T, class C, class R, class... A>
    requires std::is_base_of_v<C, T>
std::function<void(const std::shared_ptr<Base>&)> bindTarget(T* target, R (C::*method)(A...)) {
    static_assert(sizeof...(A) <= 1, "a handler takes the sender or nothing");
    C* receiver = target;
    auto call = [receiver, method](const std::shared_ptr<Base>& sender) {
        if constexpr (sizeof...(A) == 0) {
            (void)sender;
            (receiver->*method)();
        } else {
            (receiver->*method)(detail::castSender<A...>(sender));
        }
    };
    if constexpr (requires { target->weak_from_this(); }) {
        auto weak = target->weak_from_this();
        if (!detail::isEmptyWeak(weak)) {
            return [weak, call](const std::shared_ptr<Base>& sender) {
                if (auto alive = weak.lock()) call(sender);
            };
        }
    }
    return call;
}

// ---------------------------------------------------------------------------
// Gesture recognisers

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    using Action = std::function<void(const GestureRecognizerPtr& sender)>;

    virtual ~GestureRecognizer() = default;
    virtual std::string className() const { return "GestureRecognizer"; }

    explicit GestureRecognizer(Action action = {}) {
        if (action) actions_.push_back(std::move(action));
    }
    void addTarget(Action action) {
        if (action) actions_.push_back(std::move(action));
    }
    template <class T, class C, class R, class... A>
    void addTarget(T* target, R (C::*method)(A...)) {
        actions_.push_back(bindTarget<GestureRecognizer>(target, method));
    }
    void removeAllTargets() { actions_.clear(); }
    size_t targetCount() const { return actions_.size(); }

    bool enabled = true;
    bool cancelsTouchesInView = true;
    // Asked before the recogniser fires; empty means yes.
    std::function<bool(GestureRecognizer&)> shouldBegin;

    ViewPtr view() const;
    State state() const { return state_; }
    // Where the touch was, in the coordinates of v (the window's when v is null).
    Point locationInView(const View* v) const;
    Point locationInView(const ViewPtr& v) const { return locationInView(v.get()); }

    // Driver entry: sets the state and location and calls every action.
    void fire(State state, Point windowPoint);

private:
    friend class View;
    std::vector<Action> actions_;
    View* view_ = nullptr;  // cleared by the view's destructor
    State state_ = State::Possible;
    Point windowPoint_;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "TapGestureRecognizer"; }
    int numberOfTapsRequired = 1;
    int numberOfTouchesRequired = 1;
};

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "LongPressGestureRecognizer"; }
    double minimumPressDuration = 0.5;
};

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    enum Direction { Right = 1, Left = 2, Up = 4, Down = 8 };
    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "SwipeGestureRecognizer"; }
    int direction = Right;
};

// ---------------------------------------------------------------------------
// View

class View : public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(Rect frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    template <class T = View, class... A>
    static std::shared_ptr<T> make(A&&... args) {
        return std::make_shared<T>(std::forward<A>(args)...);
    }

    virtual std::string className() const { return "View"; }
    ViewPtr self() { return shared_from_this(); }

    // Geometry. frame is the box of the transformed bounds around center.
    Rect frame() const;
    virtual void setFrame(Rect r);
    Rect bounds() const { return bounds_; }
    virtual void setBounds(Rect r);
    Point center() const { return center_; }
    void setCenter(Point c);
    AffineTransform transform() const { return transform_; }
    void setTransform(const AffineTransform& t);

    // The frame's parts as floats, as every view answers them in the app.
    double X() const { return frame().x(); }
    double Y() const { return frame().y(); }
    double W() const { return frame().width(); }
    double H() const { return frame().height(); }
    double endX() const { return X() + W(); }
    double endY() const { return Y() + H(); }

    // Appearance.
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> c);
    double alpha() const { return alpha_; }
    void setAlpha(double a);
    bool isHidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool c) { clipsToBounds_ = c; }
    ContentMode contentMode() const { return contentMode_; }
    virtual void setContentMode(ContentMode m) { contentMode_ = m; }
    std::optional<Color> tintColor() const;
    void setTintColor(std::optional<Color> c) { tintColor_ = c; }

    // Layer-ish properties.
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r) { cornerRadius_ = r; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w) { borderWidth_ = w; }
    Color borderColor() const { return borderColor_; }
    void setBorderColor(Color c) { borderColor_ = c; }
    bool masksToBounds() const { return clipsToBounds_; }
    void setMasksToBounds(bool m) { clipsToBounds_ = m; }
    std::optional<Color> shadowColor;
    Size shadowOffset{0, -3};
    double shadowOpacity = 0;
    double shadowRadius = 3;
    const std::vector<ShapeLayer>& shapeLayers() const { return shapeLayers_; }
    void addShapeLayer(ShapeLayer s) { shapeLayers_.push_back(std::move(s)); }
    void removeAllShapeLayers() { shapeLayers_.clear(); }

    // Identity.
    int64_t tag() const { return tag_; }
    void setTag(int64_t t) { tag_ = t; }
    // Depth-first, this view first.
    ViewPtr viewWithTag(int64_t tag);
    // The view with the tag as a T; null when there is none or it is another kind.
    template <class T>
    std::shared_ptr<T> viewWithTagAs(int64_t tag) const {
        return std::dynamic_pointer_cast<T>(const_cast<View*>(this)->viewWithTag(tag));
    }
    std::string accessibilityIdentifier;
    std::string accessibilityLabel;

    // Hierarchy.
    ViewPtr superview() const { return superview_ ? superview_->weak_from_this().lock() : nullptr; }
    const std::vector<ViewPtr>& subviews() const { return subviews_; }
    void addSubview(const ViewPtr& v);
    void insertSubview(const ViewPtr& v, size_t index);
    void insertSubviewBelow(const ViewPtr& v, const ViewPtr& sibling);
    void insertSubviewAbove(const ViewPtr& v, const ViewPtr& sibling);
    void bringSubviewToFront(const ViewPtr& v);
    void sendSubviewToBack(const ViewPtr& v);
    void exchangeSubviews(size_t a, size_t b);
    void removeFromSuperview();
    bool isDescendantOf(const View* v) const;
    // The window this view is in, if any.
    std::shared_ptr<Window> window() const;
    // The controller whose root view this is (not inherited by subviews).
    std::shared_ptr<ViewController> viewController() const { return controller_.lock(); }
    // The nearest controller owning this view or an ancestor.
    std::shared_ptr<ViewController> owningViewController() const;

    // Hooks called around hierarchy changes.
    virtual void willMoveToSuperview(const ViewPtr& newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(const ViewPtr& v) {}
    virtual void willRemoveSubview(const ViewPtr& v) {}

    // Coordinates. A null view means the window (the root's space).
    Point convertPoint(Point p, const View* to) const;
    Point convertPoint(Point p, const ViewPtr& to) const { return convertPoint(p, to.get()); }
    Point convertPointFrom(Point p, const View* from) const;
    Point convertPointFrom(Point p, const ViewPtr& from) const { return convertPointFrom(p, from.get()); }
    Rect convertRect(Rect r, const View* to) const;
    Rect convertRect(Rect r, const ViewPtr& to) const { return convertRect(r, to.get()); }
    Rect convertRectFrom(Rect r, const View* from) const;
    Rect convertRectFrom(Rect r, const ViewPtr& from) const { return convertRectFrom(r, from.get()); }
    // One step up or down the tree.
    Point pointToSuperview(Point p) const;
    Point pointFromSuperview(Point p) const;

    // Touches.
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool e) { userInteractionEnabled_ = e; }
    bool multipleTouchEnabled = false;
    bool exclusiveTouch = false;
    // The deepest visible, touchable view under p (own coordinates).
    virtual ViewPtr hitTest(Point p);
    virtual bool pointInside(Point p) const { return bounds_.contains(p); }
    // Touch delivery (own coordinates). The default passes the touch up: to the
    // controller of a root view, else to the superview, as the responder chain does.
    virtual void touchesBegan(Point p);
    virtual void touchesMoved(Point p);
    virtual void touchesEnded(Point p);
    virtual void touchesCancelled(Point p);
    // The wheel over p (own coordinates), asked before any scroll view around
    // this view: a view that answers the wheel itself (a cropper scaling its
    // picture) does so and returns true.
    virtual bool takeWheel(Point p, double dx, double dy) { return false; }

    // Gesture recognisers attached here.
    void addGestureRecognizer(const GestureRecognizerPtr& g);
    void removeGestureRecognizer(const GestureRecognizerPtr& g);
    const std::vector<GestureRecognizerPtr>& gestureRecognizers() const { return gestures_; }

    // Sizing and layout.
    virtual Size sizeThatFits(Size size) const { return bounds_.size; }
    void sizeToFit();
    virtual Size intrinsicContentSize() const { return {-1, -1}; }
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    void layoutIfNeeded();
    bool needsLayout() const { return needsLayout_; }
    bool autoresizesSubviews = true;
    // Autoresizing flags (kept for nib builders; not applied).
    unsigned autoresizingMask = 0;
    void setNeedsDisplay() { ++displayRequests_; }
    int displayRequests() const { return displayRequests_; }

    // Editing: resigns a first responder inside this view.
    bool endEditing(bool force);
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;

    // Animations (Animation.cpp). The end values are set at once; the completion
    // runs on the run loop after delay + duration x repeats.
    using Completion = std::function<void(bool finished)>;
    static void animate(double duration, double delay, const AnimationOptions& options,
                        const std::function<void()>& animations, Completion completion = {});
    static void animate(double duration, const std::function<void()>& animations, Completion completion = {});
    static void performWithoutAnimation(const std::function<void()>& changes);
    // Records of animations still running on this view.
    const std::vector<AnimationRecord>& runningAnimations() const { return animations_; }
    std::vector<AnimationRecord> animationsForKey(const std::string& key) const;
    void addAnimation(const KeyframeAnimation& anim, const std::string& key);
    void removeAnimation(const std::string& key);
    // Cancels every running animation; their completions run with finished = false.
    void removeAllAnimations();

    // Walks the tree depth-first, this view first; stop by returning false.
    void walk(const std::function<bool(const ViewPtr&)>& visit);
    // Descendants (not this view) of type T.
    template <class T>
    std::vector<std::shared_ptr<T>> descendantsOfType() {
        std::vector<std::shared_ptr<T>> out;
        auto me = shared_from_this();
        walk([&](const ViewPtr& v) {
            if (v != me)
                if (auto t = std::dynamic_pointer_cast<T>(v)) out.push_back(t);
            return true;
        });
        return out;
    }
    // Visible to a person: this view and every ancestor shown with alpha >= 0.01.
    bool isVisibleInTree() const;

protected:
    friend class ViewController;
    friend class Window;
    void setController(std::weak_ptr<ViewController> vc) { controller_ = std::move(vc); }
    void recordChange(const char* key, AnimValue from, AnimValue to);
    virtual void boundsSizeChanged(Size oldSize) {}

private:
    void attach(const ViewPtr& v, size_t index);
    // Inserts v next to sibling: before it (after = 0) or after it (after = 1).
    void insertBeside(const ViewPtr& v, const ViewPtr& sibling, size_t after);
    void detachFromSuperview();
    void notifyMovedToWindow();

    Rect bounds_;
    Point center_;
    AffineTransform transform_;
    std::optional<Color> backgroundColor_;
    std::optional<Color> tintColor_;
    double alpha_ = 1;
    bool hidden_ = false;
    bool opaque_ = false;
    bool clipsToBounds_ = false;
    bool userInteractionEnabled_ = true;
    bool needsLayout_ = false;
    bool layoutPosted_ = false;  // on a window: a layout pass is queued
    int displayRequests_ = 0;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    std::vector<ShapeLayer> shapeLayers_;
    int64_t tag_ = 0;
    View* superview_ = nullptr;  // cleared by the superview's destructor
    std::vector<ViewPtr> subviews_;
    std::weak_ptr<ViewController> controller_;
    std::vector<GestureRecognizerPtr> gestures_;
    std::vector<AnimationRecord> animations_;
    std::vector<uint64_t> animationGroups_;  // parallel to animations_
    friend class AnimationRegistry;
};

}  // namespace plat
