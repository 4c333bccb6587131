/*
 * Runs the SMS code button of registration and recovery through its countdown on a simulated
 * clock. Each test walks both flows: it opens the screen from log-in, asks for a code against a
 * scripted answer, then advances time and reads the button's title, colour and enabled state. The
 * answer has to be scripted before the code is asked for, and each round ends by dismissing the
 * log-in stack so that the next flow starts from the browsing screen again.
 */
#include <gtest/gtest.h>

#include "AccountFixture.h"
#include "account/YTAreaCodeViewController.h"
#include "account/YTNewForgetPwdViewController.h"
#include "account/YTNewLogonViewController.h"
#include "account/YTNewRegisterViewController.h"

using namespace plat;
using accounttest::AccountFixture;

namespace {

// Registration and recovery ask for an SMS code the same way; only their
// tags, paths and resting colour differ.
struct Flow {
    std::string name;
    // View tags: link sits on the log-in screen and opens the flow, phone is the number field
    // there, and getCode is the button under test.
    int64_t link, phone, getCode;
    std::string path;
    Color rest;
};

const std::vector<Flow>& flows() {
    static const std::vector<Flow> all = {
        {"registration", 3507, 3603, 3604, "/regist/getCode", Color::rgb(27, 158, 249)},
        {"recovery", 3508, 3703, 3704, "/retrieve/getCode", Color::rgb(27, 158, 252)},
    };
    return all;
}

class SmsCountdown : public AccountFixture {
protected:
    // Opens the flow's first step from the log-in screen and asks for a code.
    ViewControllerPtr askForCode(const Flow& f) {
        browsing->needLogin();
        settle();
        tap(ViewQuery::tagged(f.link));
        settle();
        // The flow's screen is pushed inside the presented log-in stack, so it is the top
        // controller there. It is taken before the code is asked for.
        auto logon = std::dynamic_pointer_cast<NavigationController>(mainStack->presentedViewController());
        auto screen = logon->topViewController();
        typeInto(ViewQuery::tagged(f.phone), "0812345678");
        tap(ViewQuery::tagged(f.getCode));
        idle();
        return screen;
    }
    ButtonPtr getCodeButton(const Flow& f) {
        return std::dynamic_pointer_cast<Button>(driver.find(ViewQuery::tagged(f.getCode)));
    }
    void closeLogon() {
        mainStack->presentedViewController()->dismissViewControllerAnimated(false);
        settle();
    }
};

TEST_F(SmsCountdown, CountsFiftyNineToZeroThenComesBackTickByTick) {
    storeCountry(japan());
    for (const auto& f : flows()) {
        SCOPED_TRACE(f.name);
        server->clear();
        answer(f.path, "0000");
        askForCode(f);
        auto button = getCodeButton(f);
        ASSERT_TRUE(button);
        ASSERT_EQ(server->requestsTo(f.path).size(), 1u);
        // The first tick comes at once.
        EXPECT_EQ(button->currentTitle(), "重新获取(59秒)");
        EXPECT_EQ(button->currentTitleColor(), Color::rgb(100, 100, 100));
        EXPECT_FALSE(button->isUserInteractionEnabled());
        // Taps meanwhile ask for nothing.
        driver.tap(button);
        idle();
        EXPECT_EQ(server->requestsTo(f.path).size(), 1u);
        // Title 59 is already showing, so 59 further ticks lead from 58 down to 0. The button
        // stays disabled at 0 and needs one more second, the sixtieth, to come back.
        for (int left = 58; left >= 0; --left) {
            advance(1);
            ASSERT_EQ(button->currentTitle(), "重新获取(" + std::to_string(left) + "秒)");
            ASSERT_FALSE(button->isUserInteractionEnabled());
        }
        advance(1);
        EXPECT_EQ(button->currentTitle(), "获取短信验证码");
        EXPECT_EQ(button->currentTitleColor(), f.rest);
        EXPECT_TRUE(button->isUserInteractionEnabled());
        // At rest again: nothing moves until the next code.
        advance(5);
        EXPECT_EQ(button->currentTitle(), "获取短信验证码");
        tap(ViewQuery::tagged(f.getCode));
        idle();
        EXPECT_EQ(server->requestsTo(f.path).size(), 2u);
        EXPECT_EQ(button->currentTitle(), "重新获取(59秒)");
        closeLogon();
    }
}

TEST_F(SmsCountdown, GoesOnUnderTheCountryPickerAndStopsWhenPopped) {
    storeCountry(japan());
    for (const auto& f : flows()) {
        SCOPED_TRACE(f.name);
        answer(f.path, "0000");
        auto screen = askForCode(f);
        auto button = getCodeButton(f);
        ASSERT_TRUE(button);
        auto nav = screen->navigationController();
        // Counted while the countdown runs, as the mark to compare with after the pop.
        const size_t timersRunning = RunLoop::main().timerCount();

        nav->pushViewController(std::make_shared<YTAreaCodeViewController>(), false);
        settle();
        tap(ViewQuery::text("阿根廷  Argentina"));
        settle();
        // From 59 to 56 is three ticks: two come from this advance, the third passed while the
        // picker was opened and closed.
        advance(2);
        ASSERT_EQ(nav->topViewController(), screen);
        EXPECT_EQ(button->currentTitle(), "重新获取(56秒)");
        EXPECT_NE(driver.find(ViewQuery::text("国   家    阿根廷")), nullptr);

        // The local reference is dropped so that only the app can keep the screen alive. The
        // button is still held here, so its title can be read after the screen has gone.
        std::weak_ptr<ViewController> gone = screen;
        screen.reset();
        nav->popViewControllerAnimated(false);
        settle();
        EXPECT_LT(RunLoop::main().timerCount(), timersRunning) << "the countdown's timer left the run loop";
        advance(3);
        EXPECT_EQ(button->currentTitle(), "重新获取(56秒)") << "no tick after the screen left";
        EXPECT_TRUE(gone.expired());
        closeLogon();
    }
}

}  // namespace
