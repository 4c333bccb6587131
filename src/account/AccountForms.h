#pragma once
// What the log-in, registration and password screens share: the "RegisterXIB"
// forms, the country row, the password rule and the SMS-code countdown.

#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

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

// 6 to 18 Latin letters, digits, underscores or full stops, nothing else.
bool passwordFollowsRule(const std::string& text);

// Common set-up of the forms' entry fields.
void setUpField(plat::TextField& field, plat::KeyboardType keyboard, const std::string& placeholder,
                bool secure = false);

// The get-code button's countdown: a repeating one-second timer, paused at
// rest. tick() does one step; start() makes the first tick come at once.
struct SmsCountdown {
    int CountdownTime = 60;
    std::shared_ptr<plat::Timer> timer;
    plat::Color restColor;

    void create(std::function<void()> onTick);
    void start();
    void pause();
    // One step on the button; at 0 the button comes back and the count resets.
    void tick(plat::Button& button);
    // For good: the run loop lets the timer go.
    void stop();
    bool running() const;
};

}  // namespace account
