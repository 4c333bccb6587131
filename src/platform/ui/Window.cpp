/*
 * Keeps the screen's size and scale, the key window and, for each window, its root screen, alerts
 * and touches. Touch and wheel calls go straight to the TouchRouter made with the window. The
 * root's appearance calls depend on visible_: makeKeyAndVisible sends them for a root set earlier,
 * setRootViewController for one set later. A removed alert moves from alerts_ to going_, and
 * touches are held for kGoingSeconds while it fades.
 */
#include "platform/ui/Window.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/AnimationClock.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TouchRouter.h"
#include "platform/ui/ViewController.h"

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
// Zero, a negative scale or NaN falls back to 1, so a division by scale() has no zero to meet.
void Screen::setScale(double s) { screenScale() = s > 0 ? s : 1; }

Window::Window() : View(Screen::bounds()), touches_(std::make_unique<TouchRouter>(*this)) {}

Window::Window(Rect frame) : View(frame), touches_(std::make_unique<TouchRouter>(*this)) {}

Window::~Window() = default;

std::shared_ptr<Window> Window::keyWindow() { return keySlot(); }

void Window::resetKeyWindow() { keySlot().reset(); }

void Window::makeKeyWindow() {
    // The slot needs a shared pointer, so a window that no shared_ptr owns (still in its
    // constructor, say) leaves the key window as it was.
    if (auto me = std::static_pointer_cast<Window>(weak_from_this().lock())) keySlot() = me;
}

bool Window::isKeyWindow() const { return keySlot().get() == this; }

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
    // A later call only makes the window key and unhides it; the root's appearance pair is not
    // sent twice.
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
    // The order matters: the old screen begins to go while its view is still in place, root_
    // changes before installRootView reads it, and both ends come after the views are swapped. A
    // null vc just takes the old root off.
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
        // An alert does not count as a screen here, so the walk stops at the one beneath it.
        if (!p || std::dynamic_pointer_cast<AlertBase>(p)) break;
        vc = p;
    }
    return vc;
}

ViewControllerPtr Window::topViewController() const {
    auto vc = topPresentedViewController();
    // Follows a stack nested in a stack; one with nothing on it is itself the answer.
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
    auto& loop = RunLoop::main();
    // It fades out; a quick second click meant for it lands on nothing.
    going_.push_back({*it, loop.now()});
    // Erased only after going_ holds its own shared pointer, since alerts_ may be the alert's last
    // owner and the fade still needs it.
    alerts_.erase(it);
    holdTouchesWhileGoing(kGoingSeconds);
    keepDrawingUntil(loop.now() + kGoingSeconds);
    // Gone once faded: the frame after it shows the screen alone.
    std::weak_ptr<View> weak = weak_from_this();
    // The timer holds the window weakly: it neither keeps the window alive for the fade nor
    // touches one that has gone.
    loop.after(kGoingSeconds, [weak] {
        if (auto w = std::static_pointer_cast<Window>(weak.lock())) w->going_ = w->goingAlerts();
    });
}

// Filters by the clock, so it does not depend on the timer having trimmed going_: an alert removed
// at 10.0 is listed at 10.2 but not at 10.25. One shown again while fading is left out.
std::vector<std::pair<std::shared_ptr<AlertBase>, double>> Window::goingAlerts() const {
    const double now = RunLoop::main().now();
    std::vector<std::pair<std::shared_ptr<AlertBase>, double>> out;
    for (const auto& g : going_)
        if (now - g.second < kGoingSeconds && !g.first->isShown()) out.push_back(g);
    return out;
}

void Window::holdTouchesWhileGoing(double seconds) { touches_->holdWhileGoing(seconds); }

void sheetGoes(const View& sheet, double seconds) {
    if (auto w = sheet.window()) w->holdTouchesWhileGoing(seconds);
}

// ---- touches: the phone's rules are the router's ----

ViewPtr Window::tap(Point p, int taps) { return touches_->tap(p, taps); }
ViewPtr Window::longPress(Point p) { return touches_->longPress(p); }
ViewPtr Window::touchDown(Point p) { return touches_->touchDown(p); }
ViewPtr Window::touchBegin(Point p) { return touches_->begin(p); }
void Window::touchMove(Point p) { touches_->move(p); }
ViewPtr Window::touchEnd(Point p) { return touches_->end(p); }
void Window::cancelTouch() { touches_->cancel(); }
bool Window::isTouching() const { return touches_->isTouching(); }
bool Window::touchIsDrag() const { return touches_->isDrag(); }
std::optional<std::pair<Point, Point>> Window::alertTouch() const { return touches_->alertTouch(); }
bool Window::screensMoving() const { return touches_->screensMoving(); }
void Window::waitForScreens() { touches_->waitForScreens(); }
std::shared_ptr<ScrollView> Window::draggedScrollView() const { return touches_->draggedScrollView(); }
bool Window::wheel(Point p, double dx, double dy) { return touches_->wheel(p, dx, dy); }
std::shared_ptr<ScrollView> Window::scrollViewForKeys(Point p) { return touches_->scrollViewForKeys(p); }

}  // namespace plat
