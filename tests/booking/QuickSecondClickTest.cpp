// A person's double click on a button that opens or closes a booking screen,
// on the sample server: each press held 80 ms, the second 120 ms after the
// first lifts. The screen coming in or going takes no touch, so the second
// click presses nothing on it; the button acts once.

#include <gtest/gtest.h>

#include "SampleData.h"
#include "SampleServer.h"
#include "booking/SampleRoadFixture.h"

using namespace plat;
using bookingtest::SampleRoadTest;

namespace {

class QuickSecondClick : public SampleRoadTest {
protected:
    void SetUp() override {
        SampleRoadTest::SetUp();
        useSample(sample.hostPort());
        startApp();
        signInAs(sample::kTravellerUid, sample::kTravellerPhone);
    }
    void doubleClick(const ViewPtr& v) {
        ASSERT_TRUE(v);
        const Point at = v->convertPoint(v->bounds().center(), nullptr);
        for (int i = 0; i < 2; ++i) {
            window->touchBegin(at);
            advance(0.08);
            window->touchEnd(at);
            advance(0.12);
        }
        settleAll();
    }
    bool stackHolds(const std::string& className) {
        for (const auto& vc : nav->viewControllers())
            if (vc->className() == className) return true;
        return false;
    }
    sample::SampleServer sample;
};

// 确认订单 opens the confirmation; the second click does not press its
// 提交订单, so no order is placed before the person has seen it.
TEST_F(QuickSecondClick, OnConfirmOrderOpensTheConfirmationAndSubmitsNothing) {
    ASSERT_NO_FATAL_FAILURE(chooseGuideDays({20}));
    auto form = top<YTTravelReserveViewController>();
    driver().type("yun_wx", form->weixinTxt);
    form->tap();
    auto confirmButton = reveal(ViewQuery::text("确认订单"));
    ASSERT_TRUE(confirmButton);
    const Point at = confirmButton->convertPoint(confirmButton->bounds().center(), nullptr);
    ASSERT_NO_FATAL_FAILURE(doubleClick(confirmButton));
    ASSERT_TRUE(top<YTTravelConfirmResViewController>()) << topClass();
    auto submit = driver().find(ViewQuery::text("提交订单"));
    ASSERT_TRUE(submit);
    EXPECT_TRUE(submit->convertRect(submit->bounds(), nullptr).contains(at)) << "under the second click";
    EXPECT_FALSE(stackHolds("YTChoicePaymentViewController"));
    // Its own click places the order.
    ASSERT_NO_FATAL_FAILURE(submitOrder());
    EXPECT_FALSE(orderInPayment().empty());
}

// The calendar's back arrow goes back to the form once, which keeps its ticks.
TEST_F(QuickSecondClick, OnABackArrowGoesBackOneScreen) {
    ASSERT_NO_FATAL_FAILURE(openGuideForm());
    auto form = top<YTTravelReserveViewController>();
    tapOn(form->serviceListView->viewWithTag(BookingFormScreen::kHeaderTag + 0));
    const std::string ticked = textOf(form->sumLab);
    ASSERT_NE(ticked, "合计:￥0.00");
    tapText("出行时间");
    settleAll();
    auto calendar = top<YTTravelDateViewController>();
    ASSERT_TRUE(calendar) << topClass();
    ASSERT_NO_FATAL_FAILURE(doubleClick(calendar->nav_leftBtn));
    EXPECT_EQ(nav->topViewController(), form) << topClass();
    EXPECT_EQ(textOf(form->sumLab), ticked);
}

}  // namespace
