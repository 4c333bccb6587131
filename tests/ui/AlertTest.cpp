/*
 * Checks how alerts, action sheets and alert controllers appear on the window, take touches,
 * report the pressed button and go away. Two fixtures share a screen that records its clicks: one
 * makes it the window's root, the other puts it at the bottom of a navigation stack. Tests show an
 * alert, press a button through the window or the alert itself, then compare the recorded clicks
 * with what the window still shows. Time moves only when a test calls advance or turn, so checks
 * made before such a call prove that something happened at once.
 */
#include "platform/ui/Alert.h"
#include "platform/ui/AnimationClock.h"
#include "platform/ui/Control.h"
#include "platform/ui/Renderer.h"
#include "ui/UiFixture.h"

using namespace plat;
using uitest::UiFixture;

namespace {

// Acts as delegate for both alerts and action sheets and keeps their clicks in one list, in order
// of arrival, so the tag is what tells two senders apart.
struct AlertScreen : ViewController, AlertViewDelegate, ActionSheetDelegate {
    std::vector<std::pair<int64_t, int>> clicks;  // tag, index
    // Starts at a count no test reaches, so that reading 0 later proves the callback ran and saw
    // an empty window.
    size_t alertsShownDuringClick = 99;
    void alertViewClickedButtonAtIndex(AlertView& a, int index) override {
        clicks.push_back({a.tag(), index});
        alertsShownDuringClick = Window::keyWindow()->shownAlerts().size();
    }
    void actionSheetClickedButtonAtIndex(ActionSheet& s, int index) override { clicks.push_back({s.tag(), index}); }
};

class Alerts : public UiFixture {
protected:
    // The base SetUp has to come first, because the inherited window is used right after it.
    void SetUp() override {
        UiFixture::SetUp();
        screen = std::make_shared<AlertScreen>();
        window->setRootViewController(screen);
    }
    std::shared_ptr<AlertScreen> screen;
};

TEST_F(Alerts, PressingAButtonByTitleTellsTheDelegateItsIndex) {
    // The cancel title takes index 0 and the other titles follow from 1, so pressing "确定" is
    // recorded as the pair 2000 and 1.
    auto alert = std::make_shared<AlertView>("提示", "有未保存数据，确定退出吗？",
                                             sharedAs<AlertViewDelegate>(screen.get()), "取消",
                                             std::vector<std::string>{"确定"});
    alert->setTag(2000);
    alert->show();
    ASSERT_EQ(window->shownAlerts().size(), 1u);
    EXPECT_EQ(window->topAlert()->alertMessage(), "有未保存数据，确定退出吗？");
    EXPECT_EQ(alert->cancelButtonIndex, 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);

    // A title that matches no button returns false and leaves the alert up, which is why the next
    // press can still succeed.
    EXPECT_FALSE(window->topAlert()->pressButton("好的"));  // no such button
    EXPECT_TRUE(window->topAlert()->pressButton("确定"));
    EXPECT_EQ(screen->clicks, (std::vector<std::pair<int64_t, int>>{{2000, 1}}));
    // Taken off the window before the delegate hears of it.
    EXPECT_EQ(screen->alertsShownDuringClick, 0u);
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(Alerts, AnAlertOnScreenBlocksTouchesBelowIt) {
    auto b = std::make_shared<Button>(Rect{0, 0, 100, 100});
    int taps = 0;
    b->addTarget([&](const ViewPtr&) { ++taps; }, TouchUpInside);
    screen->view()->addSubview(b);
    auto alert = std::make_shared<AlertView>("", "网络错误", nullptr, "OK");
    alert->show();
    // tap returns the view that took the touch, so nullptr means the button below was never
    // reached.
    EXPECT_EQ(window->tap({50, 50}), nullptr);
    EXPECT_EQ(taps, 0);
    EXPECT_TRUE(alert->pressButtonAtIndex(0));  // no delegate: just goes away
    EXPECT_EQ(window->tap({50, 50}), b);
    EXPECT_EQ(taps, 1);
}

// As on a phone, a pressed alert fades out, drawn fainter frame by frame,
// and takes the touches meanwhile: a click that begins before it has gone
// presses nothing behind it; once gone, the screen takes the next.
TEST_F(Alerts, APressedAlertFadesOutAndTakesTheTouchesMeanwhile) {
    screen->view()->setBackgroundColor(Color::white());
    auto b = std::make_shared<Button>(Rect{0, 0, 100, 100});
    int taps = 0;
    b->addTarget([&](const ViewPtr&) { ++taps; }, TouchUpInside);
    screen->view()->addSubview(b);
    // Renders at scale 1, so point 50, 50 is pixel 50, 50, the same spot that click touches. The
    // first channel is enough to follow the dimming over a white background; -1 marks a failed
    // render, a value no channel can have.
    auto grey = [&] {
        auto img = renderWindow(*window, 1);
        return img ? int(img->pixel(50, 50)[0]) : -1;
    };
    // Sends the touch in its two halves instead of calling tap: the test above shows that tap
    // reaches the button right after the press, and here the touch has to meet the alert while it
    // fades.
    auto click = [&] {
        window->touchBegin({50, 50});
        window->touchEnd({50, 50});
    };
    ASSERT_EQ(grey(), 255);
    auto alert = std::make_shared<AlertView>("", "网络错误", nullptr, "OK");
    alert->show();
    const int dimmed = grey();
    ASSERT_LT(dimmed, 200);
    ASSERT_TRUE(alert->pressButtonAtIndex(0));
    EXPECT_EQ(grey(), dimmed) << "it begins to go where it was";
    EXPECT_TRUE(animationsInFlight()) << "the window draws while it fades";
    // The two advances add up to 0.26. After 0.12 the pixel must lie strictly between the dimmed
    // value and 255, and by 0.26 the fade must be over and the animation gone.
    advance(0.12);
    const int half = grey();
    EXPECT_GT(half, dimmed);
    EXPECT_LT(half, 255);
    click();
    EXPECT_EQ(taps, 0) << "a click while it goes presses nothing";
    advance(0.14);
    EXPECT_EQ(grey(), 255);
    EXPECT_FALSE(animationsInFlight());
    click();
    EXPECT_EQ(taps, 1);
}

TEST_F(Alerts, InputStylesGiveTextFields) {
    auto alert = std::make_shared<AlertView>("", "", nullptr, "取消", std::vector<std::string>{"登录"});
    // The login style gives two fields, a plain one at index 0 and a secure one at index 1; an
    // index past the end gives null. Changing the style replaces the fields, so the plain style
    // leaves one, not three.
    alert->setAlertViewStyle(AlertViewStyle::LoginAndPasswordInput);
    ASSERT_NE(alert->textFieldAtIndex(1), nullptr);
    EXPECT_TRUE(alert->textFieldAtIndex(1)->secureTextEntry);
    EXPECT_FALSE(alert->textFieldAtIndex(0)->secureTextEntry);
    EXPECT_EQ(alert->textFieldAtIndex(2), nullptr);
    alert->setAlertViewStyle(AlertViewStyle::PlainTextInput);
    EXPECT_EQ(alert->alertTextFields().size(), 1u);
}

TEST_F(Alerts, ActionSheetOrdersDestructiveOthersThenCancel) {
    // The cancel button of a sheet comes last, here at 2, whereas an AlertView has it at 0. A
    // delegate serving both can't take 0 for cancel.
    auto sheet = std::make_shared<ActionSheet>("请选择国内／国外热线方式", sharedAs<ActionSheetDelegate>(screen.get()),
                                               "取消", "国内：400", std::vector<std::string>{"国外：+86"});
    EXPECT_EQ(sheet->buttonTitles(), (std::vector<std::string>{"国内：400", "国外：+86", "取消"}));
    EXPECT_EQ(sheet->destructiveButtonIndex, 0);
    EXPECT_EQ(sheet->cancelButtonIndex, 2);
    sheet->showInView(screen->view());
    EXPECT_EQ(window->topAlert()->alertKind(), AlertBase::Kind::ActionSheet);
    EXPECT_TRUE(window->topAlert()->pressButton("取消"));
    // No tag was set on the sheet, so the click is recorded with tag 0.
    EXPECT_EQ(screen->clicks, (std::vector<std::pair<int64_t, int>>{{0, 2}}));
    EXPECT_TRUE(window->shownAlerts().empty());
}

TEST_F(Alerts, AlertControllerIsPresentedAndItsHandlerRunsAfterItGoes) {
    auto ac = AlertController::create("提示", "确认提交吗？");
    std::string pressed;
    // Starts true so that false at the end can only come from the handler having run and found
    // nothing presented.
    bool presentedDuringHandler = true;
    ac->addAction({"取消", AlertActionStyle::Cancel, nullptr});
    ac->addAction({"确定", AlertActionStyle::Default, [&](const AlertAction& a) {
                       pressed = a.title;
                       presentedDuringHandler = screen->presentedViewController() != nullptr;
                   }});
    ac->addTextField([](TextField& f) { f.placeholder = "备注"; });
    int shown = 0;
    screen->presentViewController(ac, true, [&] { ++shown; });
    ASSERT_EQ(window->shownAlerts().size(), 1u);
    EXPECT_EQ(screen->presentedViewController(), ac);
    // An alert is not a screen: the screen underneath stays on top and visible.
    EXPECT_EQ(window->topViewController(), screen);
    EXPECT_TRUE(screen->isVisible());
    // The presentation's completion block is counted only after this turn, so don't expect it
    // right after presentViewController.
    turn();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(window->topAlert()->cancelIndex(), 0);
    EXPECT_EQ(window->topAlert()->alertTextFields().at(0)->placeholder, "备注");

    EXPECT_TRUE(window->topAlert()->pressButton("确定"));
    EXPECT_EQ(pressed, "确定");
    EXPECT_FALSE(presentedDuringHandler);
    EXPECT_TRUE(window->shownAlerts().empty());
    // The screen can present again at once.
    auto again = AlertController::create("", "again");
    again->addAction({"OK", AlertActionStyle::Default, nullptr});
    // No turn or advance comes between the press and this call: the presenting slot has to be free
    // as soon as the handler has run.
    screen->presentViewController(again, false);
    EXPECT_EQ(window->shownAlerts().size(), 1u);
}

// An alert belongs to the screen that opened it: when that screen leaves its
// stack, by any of the ways a stack lets screens go, the alert goes with it
// and none of its buttons is pressed; alerts of screens that stay, stay.
class AlertsOfLeavingScreens : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        below = std::make_shared<AlertScreen>();
        nav = NavigationController::create(below);
        window->setRootViewController(nav);
        window->layoutAll();
    }
    // Pushes without animation and still advances, so that the new screen has settled before a
    // test opens an alert on it or pops it.
    std::shared_ptr<AlertScreen> pushed() {
        auto s = std::make_shared<AlertScreen>();
        nav->pushViewController(s, false);
        advance(1);
        return s;
    }
    // Ties the alert to the screen by presenting it from there. Only "确定" raises the counter,
    // which is held by reference and so must outlive the alert.
    std::shared_ptr<AlertController> confirmFrom(ViewController& screen, int& handled) {
        auto ac = AlertController::create("提示", "是否确认取消订单");
        ac->addAction({"取消", AlertActionStyle::Cancel, nullptr});
        ac->addAction({"确定", AlertActionStyle::Default, [&handled](const AlertAction&) { ++handled; }});
        screen.presentViewController(ac, false);
        turn();
        return ac;
    }
    // This alert is never presented by a screen; its delegate is its only link to one. Together
    // with confirmFrom it covers both ways an alert can belong to a screen.
    std::shared_ptr<AlertView> alertViewOf(const std::shared_ptr<AlertScreen>& screen) {
        auto a = std::make_shared<AlertView>("修改订单价格", "", sharedAs<AlertViewDelegate>(screen.get()), "取消",
                                             std::vector<std::string>{"确定"});
        a->setAlertViewStyle(AlertViewStyle::PlainTextInput);
        a->show();
        return a;
    }
    std::shared_ptr<AlertScreen> below;
    NavigationControllerPtr nav;
};

TEST_F(AlertsOfLeavingScreens, EachWayOutTakesTheScreensAlertsUnanswered) {
    enum class Way { Pop, PopAnimated, PopToRoot, SetStack, SwipeBack };
    // The same stack serves every round, so each way out has to end with below alone on it for the
    // next push to start from the same state.
    for (Way way : {Way::Pop, Way::PopAnimated, Way::PopToRoot, Way::SetStack, Way::SwipeBack}) {
        SCOPED_TRACE(int(way));
        auto leaving = pushed();
        int handled = 0;
        auto ac = confirmFrom(*leaving, handled);
        auto av = alertViewOf(leaving);
        ASSERT_EQ(window->shownAlerts().size(), 2u);
        switch (way) {
            case Way::Pop: nav->popViewControllerAnimated(false); break;
            case Way::PopAnimated: nav->popViewControllerAnimated(true); break;
            case Way::PopToRoot: nav->popToRootViewControllerAnimated(true); break;
            case Way::SetStack: nav->setViewControllers({below}, false); break;
            case Way::SwipeBack: ASSERT_TRUE(nav->performSwipeBack(true)); break;
        }
        // Gone at once, before any sliding is over.
        EXPECT_TRUE(window->shownAlerts().empty());
        EXPECT_FALSE(ac->isShown());
        EXPECT_FALSE(av->isVisible());
        // Lets any slide finish before the counters are read, so that a handler or delegate called
        // late would be caught as well.
        advance(1);
        EXPECT_EQ(handled, 0);
        EXPECT_TRUE(leaving->clicks.empty());
        EXPECT_FALSE(nav->presentedViewController());
        // The screen left in front presents again at once.
        int again = 0;
        confirmFrom(*below, again);
        ASSERT_EQ(window->shownAlerts().size(), 1u);
        // Pressing the button proves that the new alert works and also clears the window for the
        // next round, while the counter it refers to is still in scope.
        window->topAlert()->pressButton("确定");
        EXPECT_EQ(again, 1);
    }
}

TEST_F(AlertsOfLeavingScreens, AnAlertOfAScreenThatStaysStays) {
    int handled = 0;
    // Opened while below is still in front; the two pushes that follow cover it, and popping the
    // upper one must not touch it.
    confirmFrom(*below, handled);
    auto other = pushed();
    auto leaving = pushed();
    nav->popViewControllerAnimated(false);
    advance(1);
    // The alert of the screen below is still there, and answers.
    ASSERT_EQ(window->shownAlerts().size(), 1u);
    window->topAlert()->pressButton("确定");
    EXPECT_EQ(handled, 1);
    // A screen covered by another is still on its stack: its alert stays too.
    alertViewOf(other);
    pushed();
    EXPECT_EQ(window->shownAlerts().size(), 1u);
    // An alert answered by no screen belongs to none and stays.
    auto plain = std::make_shared<AlertView>("", "网络错误", nullptr, "OK");
    plain->show();
    // Two alerts are up at this point. Popping to the root removes the screen called other along
    // with its alert, so the one left must be the alert without a delegate.
    nav->popToRootViewControllerAnimated(false);
    advance(1);
    ASSERT_EQ(window->shownAlerts().size(), 1u);
    EXPECT_EQ(window->topAlert()->alertMessage(), "网络错误");
}

TEST_F(AlertsOfLeavingScreens, AStackThatIsDismissedTakesTheAlertsOfItsScreens) {
    auto inner = std::make_shared<AlertScreen>();
    auto modal = NavigationController::create(inner);
    below->presentViewController(modal, false);
    advance(1);
    // The alert's delegate is a screen inside the presented stack, not the stack itself, so
    // dismissing the stack has to reach the alerts of the screens it holds.
    auto av = alertViewOf(inner);
    ASSERT_EQ(window->shownAlerts().size(), 1u);
    below->dismissViewControllerAnimated(true);
    // Checked before time advances: the alert goes at once even though the dismissal is animated.
    EXPECT_TRUE(window->shownAlerts().empty());
    advance(1);
    EXPECT_TRUE(inner->clicks.empty());
    EXPECT_FALSE(below->presentedViewController());
}

}  // namespace
