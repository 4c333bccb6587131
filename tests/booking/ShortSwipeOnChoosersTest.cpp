// A swipe back on a chooser let go short loses nothing: the form below was
// told it would appear as the swipe began, and still takes the chooser's
// answer when it comes, up to what the server receives at submit.

#include <gtest/gtest.h>

#include "account/YTWebCouponViewController.h"
#include "booking/BookingFixture.h"
#include "booking/YTChoicePaymentViewController.h"
#include "booking/YTChoice_InsuranceViewController.h"
#include "booking/YTTravelConfirmResViewController.h"
#include "booking/YTTravelDateViewController.h"
#include "booking/YTTravelReserveViewController.h"
#include "discover/YTTravelGuideDetailViewController.h"
#include "support/ShortSwipe.h"

using namespace plat;
using bookingtest::BookingTest;
using bookingtest::service;

namespace {

// Drives the guide booking from profile to submitted order and checks that a back swipe let go
// short on a chooser leaves both chooser and form working. SetUp scripts the server once and
// letGoShort performs the swipe, while the tests push a profile, open the form from it and walk
// the choosers in screen order. The calendar answers through taps, the two web choosers through a
// call over the page bridge. Each answer is checked on the screen that asked for it and, in the
// first test, again in the request the server receives. The second test covers the opposite end:
// once the chooser is really left, its answer must no longer reach the form.
class ShortSwipeOnChoosers : public BookingTest {
protected:
    void SetUp() override {
        BookingTest::SetUp();
        // Each service carries two prices. The first test works with the second one of service 71,
        // 180.00, so a form stuck on the first price would give another total.
        const Value services = Value::array({service("71", "51", "徒步陪游", {"100.00", "180.00"}),
                                             service("72", "41", "带车接机", {"50.00", "50.00"})});
        server->scriptJson("/city/guide/lijiyuding",
                           ok(Value::object({{"guide", bookingtest::guideRecord()}, {"services", services}})));
        html("/city/jsp/guide/detail");
        html("/ticket/jsp/enable");
        html("/pages/wap/page/app/insure-detail.jsp");
        server->scriptJson("/personal/disbookdate", ok(Value::array()));
        server->scriptJson("/ticket/enable/count", ok(Value::object({{"count", "1"}})));
        // The submit needs an order in the answer, as the first test ends on the payment screen
        // that follows it.
        server->scriptJson("/order15/add",
                           ok(Value::object({{"order", Value::object({{"id", "880001"}, {"cny_money", "540.00"}})}})));
    }

    // The chooser in front stays after a swipe back let go short.
    void letGoShort(const std::string& name) {
        // A fatal assertion leaves only this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE; otherwise the test would go on from the wrong screen.
        ASSERT_TRUE(testsupport::swipeBackLetGoShort(*window, *nav, [&] { shot(name); })) << topClass();
    }
};

TEST_F(ShortSwipeOnChoosers, TheAnswerAfterASwipeLetGoShortReachesTheFormAndTheOrder) {
    struct Case {
        const char* what;
        int onCalendar, onInsurance, onCoupon;  // swipes let go short on each chooser
    };
    // The first three cases swipe on one chooser each, so a failure points at that chooser. The
    // last swipes twice on all three, which shows that a repeated swipe neither drops the form's
    // listening nor doubles the answer.
    for (const Case& c : {Case{"出行时间", 1, 0, 0}, Case{"保单信息", 0, 1, 0}, Case{"选择优惠券", 0, 0, 1},
                          Case{"each chooser, twice", 2, 2, 2}}) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so each starts from the root screen again.
        nav->popToRootViewControllerAnimated(false);
        settle();
        // Requests of the case before must go, or the count of one order at the end would fail
        // from the second case on. SetUp's scripted answers are not set again and still serve the
        // later cases.
        server->clear();
        auto profile = std::make_shared<YTTravelGuideDetailViewController>();
        profile->guideDic = Value::object({{"id", "7"}});
        push(profile);
        idle();
        tapOn(profile->bookingButton);
        idle();
        settle();
        auto form = top<YTTravelReserveViewController>();
        ASSERT_TRUE(form) << topClass();
        // One tap here brings the second price into play, and the next line chooses service 71,
        // the first in the list.
        tapOn(form->addBtn);
        tapOn(form->serviceListView->viewWithTag(BookingFormScreen::kHeaderTag + 0));

        tapText("出行时间");
        idle();
        settle();
        auto calendar = top<YTTravelDateViewController>();
        ASSERT_TRUE(calendar) << topClass();
        // The swipes come before any day is tapped, so the answer is given wholly after them.
        for (int i = 0; i < c.onCalendar; ++i) ASSERT_NO_FATAL_FAILURE(letGoShort("short_swipe_calendar"));
        // May 2026: day d is tag 605 + d.
        for (int day : {14, 15, 16}) tapOn(calendar->cellButton(605 + day));
        tapText("保存");
        // Compares the object, not just its class: the answer must return to the very form that
        // opened the chooser.
        ASSERT_EQ(nav->topViewController(), form) << topClass();
        EXPECT_EQ(textOf(form->dateLab), "3天");

        tapText("保单信息");
        idle();
        settle();
        ASSERT_TRUE(top<YTChoice_InsuranceViewController>()) << topClass();
        for (int i = 0; i < c.onInsurance; ++i) ASSERT_NO_FATAL_FAILURE(letGoShort("short_swipe_insurance"));
        // Plays the web page's answer. Both ids must turn up in the order's insurance_ids, in this
        // sequence.
        ASSERT_TRUE(driver().navigateWeb(bridge(
            "sendDataFromClient", R"({"ls":[{"id":"501","INSURANCE_NAME":"张三"},{"id":"502","INSURANCE_NAME":"李四"}]})")));
        settle();
        ASSERT_EQ(nav->topViewController(), form) << topClass();
        EXPECT_EQ(textOf(form->insuranceLab), "修改保单信息");
        EXPECT_TRUE(shows("李四"));
        shot("short_swipe_form");

        tapText("确认订单");
        idle();
        settle();
        auto confirm = top<YTTravelConfirmResViewController>();
        ASSERT_TRUE(confirm) << topClass();
        tapText("选择优惠券");
        idle();
        settle();
        ASSERT_TRUE(top<YTWebCouponViewController>()) << topClass();
        for (int i = 0; i < c.onCoupon; ++i) ASSERT_NO_FATAL_FAILURE(letGoShort("short_swipe_coupon"));
        // The coupon uses the same bridge call as the insurance page; the chooser in front decides
        // how the fields are read.
        ASSERT_TRUE(driver().navigateWeb(
            bridge("sendDataFromClient", R"({"qid":"q1","name":"满300减50","qtype":"101","qmoney":"50.00"})")));
        settle();
        ASSERT_EQ(nav->topViewController(), confirm) << topClass();
        EXPECT_EQ(textOf(confirm->couponLab), "满300减50");
        // Three days at 180.00 make 540.00, and the coupon's 50.00 brings that to 490.00. An
        // answer applied twice would show a lower sum.
        EXPECT_EQ(textOf(confirm->sumLab), "合计:￥490.00");
        shot("short_swipe_confirm");

        tapText("提交订单");
        idle();
        settle();
        const auto orders = server->requestsTo("/order15/add");
        // Exactly one order: swipes and repeated listening must not lead to a second submit.
        ASSERT_EQ(orders.size(), 1u);
        const Value order = argsOf(orders[0]);
        EXPECT_EQ(order["dates"], Value::array({"20260514", "20260515", "20260516"}));
        EXPECT_EQ(order["insurance_ids"], Value::array({"501", "502"}));
        EXPECT_EQ(order["saverTicketId"], "q1");
        EXPECT_TRUE(top<YTChoicePaymentViewController>()) << topClass();
    }
}

// Back from a chooser without an answer, the form no longer listens: a later
// answer of another chooser of the same kind changes nothing on it.
TEST_F(ShortSwipeOnChoosers, BackWithoutAnAnswerTheFormListensNoMore) {
    auto profile = std::make_shared<YTTravelGuideDetailViewController>();
    profile->guideDic = Value::object({{"id", "7"}});
    push(profile);
    idle();
    tapOn(profile->bookingButton);
    idle();
    settle();
    auto form = top<YTTravelReserveViewController>();
    ASSERT_TRUE(form) << topClass();
    tapText("出行时间");
    idle();
    settle();
    ASSERT_TRUE(top<YTTravelDateViewController>()) << topClass();
    // The short swipe comes first, so that the real way back is tried on a form that has already
    // been through a cancelled one.
    ASSERT_NO_FATAL_FAILURE(letGoShort("short_swipe_calendar_back"));
    ASSERT_TRUE(driver().tap(ViewQuery::id(YTBaseViewController::kBackButtonId)).ok);
    settle();
    ASSERT_EQ(nav->topViewController(), form) << topClass();
    // The calendar is gone, so the notification is posted by hand in its place. The label keeping
    // its prompt shows that the form took nothing from it.
    NotificationCenter::defaultCenter().post(YTTravelDateViewController::kAnswerNotification,
                                             Value::object({{"date", Value::array({"20260514"})}}));
    EXPECT_EQ(textOf(form->dateLab), "请选择出行时间");
}

}  // namespace
