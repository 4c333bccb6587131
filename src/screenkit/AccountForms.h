#pragma once
// What the log-in, registration and password screens share: the "RegisterXIB"
// forms, the country row, the password rule and the SMS-code countdown.

#include <memory>
#include <string>
#include <type_traits>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "screenkit/YTBaseViewController.h"

namespace account {

// Top-level views of "RegisterXIB".
inline constexpr int64_t kLogonFormTag = 35000;
inline constexpr int64_t kRegisterFormTag = 36000;
inline constexpr int64_t kForgetFormTag = 37000;

// Adds the three forms to "RegisterXIB" once.
void ensureRegisterNib();

// The chosen country ("AreaCode"), or null.
plat::Value storedCountry();

// "国   家    <chinese>" and "+<code>"; without a country the prompt, whose
// gap after "国" is three blanks on the log-in screen and two elsewhere.
void showCountryRow(plat::TextField& regionTxt, plat::Label& regionLab, bool wideGapPrompt);

// An answer as it may be written to the log: the value of every key that
// could carry a secret (a code, password, token, session, secret, cookie),
// at any depth, is replaced by "***".
plat::Value loggableAnswer(const plat::Value& answer);

// 6 to 18 Latin letters, digits, underscores or full stops, nothing else.
bool passwordFollowsRule(const std::string& text);

// Common set-up of the forms' entry fields.
void setUpField(plat::TextField& field, plat::KeyboardType keyboard, const std::string& placeholder,
                bool secure = false);

// The view with the tag as T; a fresh, unattached T when there is none, so a
// damaged form never leaves a screen with null members.
template <class T>
std::shared_ptr<T> viewAt(plat::View& root, int64_t tag) {
    auto v = std::dynamic_pointer_cast<T>(root.viewWithTag(tag));
    return v ? v : std::make_shared<T>();
}

// A form's country row and phone field; tags from `first`: row button, text,
// dialling code, phone. The text takes no touches (the row button does).
struct CountryPhoneRows {
    plat::ButtonPtr row;
    std::shared_ptr<plat::TextField> regionTxt;
    plat::LabelPtr regionLab;
    std::shared_ptr<plat::TextField> phoneTxt;
};
CountryPhoneRows bindCountryAndPhone(plat::View& form, int64_t first);

// The fixed (no bounce, no scrolling) scroll view under the bar, added to root.
std::shared_ptr<plat::ScrollView> addFormScrollView(plat::View& root);

// Scroll view under the bar, shortened by the keyboard; `lift` scrolls the
// form up so its lower fields stay in sight.
void fitAboveKeyboard(plat::ScrollView& scroll, const plat::View& root, double keyboardHeight, bool lift);
void restoreBelowBar(plat::ScrollView& scroll, const plat::View& root);

// Calls screen->keyboardWillChangeFrame / hideKeyboard while the screen lives;
// they take the notification or only its user info.
template <class Screen>
void observeKeyboard(Screen* screen) {
    auto weak = screen->weak_from_this();
    auto deliver = [weak](auto member) {
        return [weak, member](const plat::Notification& n) {
            auto s = std::static_pointer_cast<Screen>(weak.lock());
            if (!s) return;
            if constexpr (std::is_invocable_v<decltype(member), Screen&, const plat::Notification&>)
                ((*s).*member)(n);
            else
                ((*s).*member)(n.userInfo);
        };
    };
    auto& center = plat::NotificationCenter::defaultCenter();
    center.addObserver(screen->shared_from_this(), plat::kKeyboardWillChangeFrameNotification,
                       deliver(&Screen::keyboardWillChangeFrame));
    center.addObserver(screen->shared_from_this(), plat::kKeyboardWillHideNotification,
                       deliver(&Screen::hideKeyboard));
}

// A tap anywhere calls screen->*onTap without taking the touch from controls.
template <class Screen, class Owner>
void addTapHandler(plat::View& root, Screen* screen, void (Owner::*onTap)()) {
    auto tapper = std::make_shared<plat::TapGestureRecognizer>();
    tapper->addTarget(screen, onTap);
    tapper->cancelsTouchesInView = false;
    root.addGestureRecognizer(tapper);
}

// True once the screen is no longer on its navigation stack (a screen merely
// covered by another is still on it).
bool offNavigationStack(plat::ViewController& screen);

// A lapsed session logs in again (the screen repeats its request once signed
// in, and only once); any other failure shows its "msg".
void loginAgainOrAlert(YTBaseViewController& screen, const plat::Value& failure);

// Pops to the log-in screen on the stack; false when there is none.
bool popToLogon(plat::ViewController& from);

// The blue main button of the forms.
void styleMainButton(plat::Button& button, const std::string& title);

// A 1-point grey separator.
plat::ViewPtr hairline(plat::Rect frame);

// White panel at y of two captioned password rows; the fields stop
// `fieldInset` short of the right edge.
struct PasswordPair {
    plat::ViewPtr panel;
    std::shared_ptr<plat::TextField> first, second;
};
PasswordPair addPasswordPair(plat::View& root, double y, double fieldInset,
                             const std::shared_ptr<plat::TextFieldDelegate>& delegate,
                             const std::string& firstCaption, const std::string& firstPlaceholder,
                             const std::string& secondCaption, const std::string& secondPlaceholder);

// Why a new password and its repetition cannot be sent, or "" when they can.
std::string newPasswordProblem(const std::string& password, const std::string& repeated);

// The get-code button's countdown: a repeating one-second timer, paused at
// rest. tick() does one step; start() makes the first tick come at once.
struct SmsCountdown {
    int CountdownTime = 60;
    std::shared_ptr<plat::Timer> timer;
    plat::Color restColor;

    void create(std::function<void()> onTick);
    // create() calling screen->timeReduce() while the screen lives.
    template <class Screen>
    void createFor(Screen* screen) {
        auto weak = screen->weak_from_this();
        create([weak] {
            if (auto s = std::static_pointer_cast<Screen>(weak.lock())) s->timeReduce();
        });
    }
    void start();
    void pause();
    // One step on the button; at 0 the button comes back and the count resets.
    void tick(plat::Button& button);
    // For good: the run loop lets the timer go.
    void stop();
    bool running() const;
};

}  // namespace account
