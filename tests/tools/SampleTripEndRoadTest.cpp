// The story's last step on the sample server, through the screens: a
// traveller books the guide and pays; the sample server is started again on
// the same folder on a day past the trip; the order list says the trip is
// gone and offers its rating; the rating sent from the rating screen is the
// guide's: the guide's list has the trip done and the guide's comments page
// shows it. A refund applied for on the order detail is settled once the
// world's day is past the day it was applied for: both sides see it refunded.

#include <gtest/gtest.h>

#include <memory>

#include "SampleData.h"
#include "SampleServer.h"
#include "app/AppDelegate.h"
#include "booking/BookingFixture.h"
#include "booking/YTChoicePaymentViewController.h"
#include "booking/YTPaySuccessViewController.h"
#include "booking/YTTravelConfirmResViewController.h"
#include "booking/YTTravelDateViewController.h"
#include "booking/YTTravelReserveViewController.h"
#include "discover/YTTravelCommentViewController.h"
#include "discover/YTTravelGuideDetailViewController.h"
#include "orders/YTGuideOrder15ViewController.h"
#include "orders/YTOrderDetails15ViewController.h"
#include "orders/YTOrder15ViewController.h"
#include "orders/YTOrderEvaluationViewController.h"
#include "platform/foundation/Crypto.h"
#include "platform/services/WeChatClient.h"
#include "screenkit/WebBridge.h"
#include "support/OrderListPages.h"
#include "support/SamplePagesSignIn.h"
#include "support/TempDir.h"

using namespace plat;
using bookingtest::BookingTest;

namespace {

class SampleTripEndRoad : public BookingTest {
protected:
    void SetUp() override {
        BookingTest::SetUp();
        startSample(0);
        app = std::make_shared<AppDelegate>();
        Application::shared().setDelegate(app);
        WeChatClient::shared().registerApp(Bundle::main().string("wechatAppId"), "demo 2.0");
        Bundle::main().set("wechatPartnerId", "1234567890");
        signInAs(sample::kTravellerUid, sample::kTravellerPhone);
    }
    void TearDown() override {
        BookingTest::TearDown();
        sample.reset();
    }
    // The sample server on the kept folder, its day that many days past the
    // clock's; started again on the port it had, as a program's restart.
    void startSample(int dayShift) {
        const int port = sample ? sample->port() : 0;
        if (sample) sample->stop();
        sample.reset();
        sample::SampleServer::Settings settings;
        settings.dayShift = dayShift;
        sample = std::make_unique<sample::SampleServer>(port, sample::SampleServer::PortPolicy::ElseAny,
                                                        folder.path() + "/sample-server", std::move(settings));
        Bundle::main().set("baseUrl", sample->hostPort());
        Bundle::main().set("wechatApiBaseUrl", "http://" + sample->hostPort());
    }
    void signInAs(const std::string& uid, const std::string& phone) {
        nav->popToRootViewControllerAnimated(false);
        settle();
        testsupport::storeSampleUser(uid, phone);
        ASSERT_TRUE(std::make_shared<YTBaseViewController>()->LoginLoadData());
        settleAll();
    }
    void settleAll() {
        for (int i = 0; i < 3; ++i) {
            idle();
            settle();
        }
    }
    // A list page's tab as its tab link loads it.
    std::string tab(const std::shared_ptr<OrderListPage>& list, const char* path, int index) {
        return testsupport::loadOrderTab(list, path, index, net::SignedInState::userField("uid"), [this] { settleAll(); });
    }
    static std::string argumentOf(const std::string& page, const std::string& command, const std::string& key,
                                  const std::string& order) {
        return testsupport::commandArgument(page, command, key, order);
    }
    // The traveller's own order list, its tab loaded.
    std::shared_ptr<YTOrder15ViewController> openOrders() {
        nav->popToRootViewControllerAnimated(false);
        settle();
        auto mine = std::make_shared<YTOrder15ViewController>();
        push(mine);
        settleAll();
        return mine;
    }
    // The guide's own order list.
    std::shared_ptr<YTGuideOrder15ViewController> openServed() {
        nav->popToRootViewControllerAnimated(false);
        settle();
        auto served = std::make_shared<YTGuideOrder15ViewController>();
        push(served);
        settleAll();
        return served;
    }
    // The order's detail, opened from its row on the list's page.
    template <class List>
    void openDetail(const std::shared_ptr<List>& list, const std::string& page, const std::string& id) {
        const std::string arg = argumentOf(page, "orderDetail", "id", id);
        ASSERT_FALSE(arg.empty()) << page;
        EXPECT_FALSE(list->webView->navigate("objc://orderDetail?/?" + arg));
        settleAll();
        ASSERT_TRUE(top<YTOrderDetails15ViewController>()) << topClass();
    }

    testsupport::TempDir folder;
    std::unique_ptr<sample::SampleServer> sample;
};

TEST_F(SampleTripEndRoad, BookPayMoveTheWorldPastTheTripRateAndTheGuideSeesTheRating) {
    // Booked for 20 and 21 May (the clock is on 13 May) and paid.
    auto profile = std::make_shared<YTTravelGuideDetailViewController>();
    profile->guideDic = Value::object({{"id", "1001"}});
    push(profile);
    settleAll();
    tapOn(profile->bookingButton);
    settleAll();
    auto form = top<YTTravelReserveViewController>();
    ASSERT_TRUE(form);
    tapOn(form->serviceListView->viewWithTag(BookingFormScreen::kHeaderTag + 0));
    tapText("出行时间");
    settleAll();
    auto calendar = top<YTTravelDateViewController>();
    ASSERT_TRUE(calendar);
    for (int d : {20, 21}) tapOn(calendar->cellButton(605 + d));
    tapText("保存");
    driver().type("yun_wx", form->weixinTxt);
    form->tap();
    tapText("确认订单");
    settleAll();
    ASSERT_TRUE(top<YTTravelConfirmResViewController>());
    tapText("提交订单");
    settleAll();
    auto pay = top<YTChoicePaymentViewController>();
    ASSERT_TRUE(pay) << topClass();
    const std::string id = pay->guideDic["id"].stringValue();
    ASSERT_FALSE(id.empty());
    tapText("微信支付");
    settleAll();
    ASSERT_TRUE(WeChatClient::shared().answerPay(0));
    settleAll();
    advance(10);
    settleAll();
    ASSERT_TRUE(top<YTPaySuccessViewController>()) << topClass();

    // Paid and to come: under way, no rating offered.
    auto mine = openOrders();
    std::string underWay = tab(mine, "/personal/queryOrderList", 1);
    EXPECT_NE(underWay.find("订单 " + id), std::string::npos) << underWay;
    EXPECT_NE(underWay.find("2026-05-20将开始的旅行"), std::string::npos) << underWay;
    EXPECT_TRUE(argumentOf(underWay, "goToComment", "orderid", id).empty());
    shot("trip_end_before");

    // The sample server started again on the same folder, its day 22 May.
    const auto shift = sample::SampleServer::dayShiftTo("2026-05-22");
    ASSERT_EQ(shift, 9);
    startSample(*shift);
    mine = openOrders();
    EXPECT_EQ(tab(mine, "/personal/queryOrderList", 1).find("订单 " + id), std::string::npos);
    const std::string ended = tab(mine, "/personal/queryOrderList", 2);
    EXPECT_NE(ended.find("订单 " + id), std::string::npos) << ended;
    EXPECT_NE(ended.find("2026-05-20去过的旅程"), std::string::npos) << ended;
    const std::string toRate = argumentOf(ended, "goToComment", "orderid", id);
    ASSERT_FALSE(toRate.empty()) << ended;
    shot("trip_end_after");

    // "去评价" opens the rating screen; the rating is sent and kept.
    EXPECT_FALSE(mine->webView->navigate("objc://goToComment?/?" + toRate));
    settleAll();
    auto rating = top<YTOrderEvaluationViewController>();
    ASSERT_TRUE(rating) << topClass();
    ASSERT_TRUE(driver().paste("接机准时，路线安排得很贴心。", rating->commTxtView));
    auto sent = driver().tap(ViewQuery::text("发表"));
    ASSERT_TRUE(sent.ok) << sent.error;
    idle();
    settle();
    EXPECT_TRUE(toastShows("评论成功"));
    shot("trip_end_rated");
    mine = openOrders();
    const std::string rated = tab(mine, "/personal/queryOrderList", 2);
    EXPECT_NE(rated.find("订单 " + id), std::string::npos) << rated;
    EXPECT_TRUE(argumentOf(rated, "goToComment", "orderid", id).empty()) << rated;

    // The guide: the trip is over in his list, and his comments page has the rating.
    signInAs("1001", sample::kGuidePhone);
    auto served = openServed();
    const std::string guideEnded = tab(served, "/Guide15/queryServerOrder", 2);
    EXPECT_NE(guideEnded.find("订单 " + id), std::string::npos) << guideEnded;
    EXPECT_NE(guideEnded.find("2026-05-20去过的旅程"), std::string::npos) << guideEnded;
    nav->popToRootViewControllerAnimated(false);
    settle();
    auto comments = std::make_shared<YTTravelCommentViewController>();
    comments->uidStr = "1001";
    push(comments);
    settleAll();
    bool shown = false;
    for (const auto& c : comments->dateArray.items()) shown = shown || c["com_content"] == "接机准时，路线安排得很贴心。";
    EXPECT_TRUE(shown) << comments->dateArray.toJson();
    EXPECT_TRUE(driver().find(ViewQuery::text("接机准时，路线安排得很贴心。")));
    shot("trip_end_rating_on_guide_page");
}

// The sample's paid order "770002" (three days from twenty days after the
// clock's 13 May): the traveller applies for its refund on its detail; it is
// under way ("退款中") for both sides that day, the guide offered no
// itinerary to write; from the next day of the sample world on it is
// refunded, listed with the ended ones, for the traveller and the guide.
TEST_F(SampleTripEndRoad, ApplyForARefundMoveTheWorldsDayAndBothSidesSeeItRefunded) {
    const std::string id = "770002";
    auto mine = openOrders();
    const std::string underWay = tab(mine, "/personal/queryOrderList", 1);
    openDetail(mine, underWay, id);
    tapText("申请退款");
    settleAll();
    tapText("继续退款");
    idle();
    settle();
    EXPECT_TRUE(toastShows("退款成功"));
    settleAll();
    mine = openOrders();
    const std::string applied = tab(mine, "/personal/queryOrderList", 1);
    EXPECT_FALSE(argumentOf(applied, "tuiKuanXinXi", "orderid", id).empty()) << applied;
    shot("refund_applied_traveller");

    signInAs("1001", sample::kGuidePhone);
    auto served = openServed();
    const std::string guideUnderWay = tab(served, "/Guide15/queryServerOrder", 1);
    EXPECT_FALSE(argumentOf(guideUnderWay, "tuiKuanXinXi", "orderid", id).empty()) << guideUnderWay;
    EXPECT_TRUE(argumentOf(guideUnderWay, "zhiDingXingCheng", "id", id).empty()) << guideUnderWay;
    shot("refund_applied_guide");

    // The next day of the sample world: refunded, for the guide first.
    startSample(1);
    served = openServed();
    EXPECT_EQ(tab(served, "/Guide15/queryServerOrder", 1).find("订单 " + id), std::string::npos);
    const std::string guideEnded = tab(served, "/Guide15/queryServerOrder", 2);
    EXPECT_NE(guideEnded.find("2026-06-02的旅行已退款"), std::string::npos) << guideEnded;
    shot("refund_settled_guide_list");
    openDetail(served, guideEnded, id);
    EXPECT_TRUE(shows("已退款"));
    shot("refund_settled_guide_detail");

    signInAs(sample::kTravellerUid, sample::kTravellerPhone);
    mine = openOrders();
    EXPECT_EQ(tab(mine, "/personal/queryOrderList", 1).find("订单 " + id), std::string::npos);
    const std::string ended = tab(mine, "/personal/queryOrderList", 2);
    EXPECT_NE(ended.find("2026-06-02的旅行已退款"), std::string::npos) << ended;
    EXPECT_FALSE(argumentOf(ended, "tuiKuanXinXi", "orderid", id).empty()) << ended;
    shot("refund_settled_traveller_list");
    openDetail(mine, ended, id);
    EXPECT_TRUE(shows("已退款"));
    shot("refund_settled_traveller_detail");
}

}  // namespace
