/*
 * Tracks whether the keyboard is up and tells observers when that changes. The "will"
 * notifications go out at once, after visible_ is updated; the "did" ones wait on the run loop for
 * kAnimationDuration and are skipped if visibility is then the opposite. Both carry the same
 * userInfo, built before the first post.
 */
#include "platform/ui/Keyboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"

namespace plat {

namespace {

Value rectValue(const Rect& r) {
    return Value::object({{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}});
}

Value info(const Rect& begin, const Rect& end) {
    return Value::object({{"frameBegin", rectValue(begin)},
                          {"frameEnd", rectValue(end)},
                          {"animationDuration", Keyboard::kAnimationDuration},
                          {"animationCurve", Keyboard::kAnimationCurve}});
}

}  // namespace

namespace {
double keyboardHeight = Keyboard::kHeight;
}

double Keyboard::height() { return keyboardHeight; }

// A negative or NaN height fails the comparison and is stored as 0.
void Keyboard::setHeight(double h) { keyboardHeight = h > 0 ? h : 0; }

Keyboard& Keyboard::shared() {
    static Keyboard* k = new Keyboard;  // never destroyed: see Application::shutdown
    return *k;
}

Rect Keyboard::shownFrame() const {
    Size s = Screen::size();
    return {0, s.height - height(), s.width, height()};
}

Rect Keyboard::hiddenFrame() const {
    Size s = Screen::size();
    return {0, s.height, s.width, height()};
}

Rect Keyboard::frame() const { return visible_ ? shownFrame() : hiddenFrame(); }

void Keyboard::inputBecameFirstResponder() {
    // Read before visible_ changes, because frame() depends on it. On a screen 480 high with the
    // default height, begin has y 480 and end y 264; with the keyboard already up, both have 264.
    Rect begin = frame(), end = shownFrame();
    visible_ = true;
    auto& nc = NotificationCenter::defaultCenter();
    Value ui = info(begin, end);
    nc.post(kKeyboardWillChangeFrameNotification, ui);
    nc.post(kKeyboardWillShowNotification, ui);
    RunLoop::main().after(kAnimationDuration, [ui] {
        if (!Keyboard::shared().isVisible()) return;
        auto& c = NotificationCenter::defaultCenter();
        c.post(kKeyboardDidChangeFrameNotification, ui);
        c.post(kKeyboardDidShowNotification, ui);
    });
}

void Keyboard::inputResignedFirstResponder() {
    // During a switch the old input's resignation leaves visible_ true, so the next input starts
    // from the shown frame and no hide is posted. Resigning while already hidden posts nothing
    // either.
    if (switching_ > 0 || !visible_) return;
    Rect begin = frame(), end = hiddenFrame();
    visible_ = false;
    auto& nc = NotificationCenter::defaultCenter();
    Value ui = info(begin, end);
    nc.post(kKeyboardWillChangeFrameNotification, ui);
    nc.post(kKeyboardWillHideNotification, ui);
    RunLoop::main().after(kAnimationDuration, [ui] {
        if (Keyboard::shared().isVisible()) return;
        auto& c = NotificationCenter::defaultCenter();
        c.post(kKeyboardDidChangeFrameNotification, ui);
        c.post(kKeyboardDidHideNotification, ui);
    });
}

}  // namespace plat
