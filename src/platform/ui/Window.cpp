#include "platform/ui/Window.h"

#include <algorithm>

#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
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
    bool controlTakes = control && control->isEnabled();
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

}  // namespace

ViewPtr Window::tap(Point p, int taps) {
    if (!alerts_.empty()) return nullptr;
    layoutIfNeeded();
    auto hit = hitTest(p);
    if (!hit) return nullptr;
    auto keep = weak_from_this().lock();
    Point local = hit->convertPointFrom(p, this);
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
    if (!hit) return nullptr;
    auto keep = weak_from_this().lock();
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

}  // namespace plat
