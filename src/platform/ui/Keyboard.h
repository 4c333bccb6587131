#pragma once
// The on-screen keyboard as screens observe it: notifications on the default
// centre when a text input becomes or stops being first responder. The
// userInfo holds "frameBegin" and "frameEnd" ({x, y, width, height}),
// "animationDuration" and "animationCurve".

#include "platform/ui/Geometry.h"

namespace plat {

inline constexpr const char* kKeyboardWillShowNotification = "KeyboardWillShow";
inline constexpr const char* kKeyboardDidShowNotification = "KeyboardDidShow";
inline constexpr const char* kKeyboardWillHideNotification = "KeyboardWillHide";
inline constexpr const char* kKeyboardDidHideNotification = "KeyboardDidHide";
inline constexpr const char* kKeyboardWillChangeFrameNotification = "KeyboardWillChangeFrame";
inline constexpr const char* kKeyboardDidChangeFrameNotification = "KeyboardDidChangeFrame";

class Keyboard {
public:
    static Keyboard& shared();

    static constexpr double kHeight = 216;
    // How much of the screen the keyboard covers when shown: the phone's
    // kHeight, or 0 where a desktop keyboard types and nothing is drawn.
    static double height();
    static void setHeight(double h);
    static constexpr double kAnimationDuration = 0.25;
    static constexpr int kAnimationCurve = 7;

    bool isVisible() const { return visible_; }
    // At the bottom of the screen when shown; just below it when hidden.
    Rect frame() const;

    // Called by text inputs. A switch from one input to another keeps the
    // keyboard up and posts will-show and will-change-frame again.
    void inputBecameFirstResponder();
    void inputResignedFirstResponder();
    // Between these, a resigning input is being replaced by another.
    void beginSwitch() { ++switching_; }
    void endSwitch() { --switching_; }

    void reset() {
        visible_ = false;
        switching_ = 0;
    }

private:
    Rect shownFrame() const;
    Rect hiddenFrame() const;
    bool visible_ = false;
    int switching_ = 0;
};

}  // namespace plat
