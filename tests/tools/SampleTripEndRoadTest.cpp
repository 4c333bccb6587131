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
#include "support/SampleOrderNumbers.h"
#include "booking/SampleRoadFixture.h"
#include "discover/YTTravelCommentViewController.h"
#include "orders/YTGuideOrder15ViewController.h"
#include "orders/YTOrderDetails15ViewController.h"
#include "orders/YTOrder15ViewController.h"
#include "orders/YTOrderEvaluationViewController.h"
#include "platform/foundation/Crypto.h"
#include "screenkit/WebBridge.h"

using namespace plat;
using bookingtest::KeptSampleRoadTest;

namespace {

class SampleTripEndRoad : public KeptSampleRoadTest {
protected:
    void SetUp() override {
        KeptSampleRoadTest::SetUp();
        startSample();
        startApp();
        signInAs(sample::kTravellerUid, sample::kTravellerPhone);
    }
    // One's own order list, the traveller's or the guide's, alone on the stack.
    template <class List>
    std::shared_ptr<List> openList() {
        nav->popToRootViewControllerAnimated(false);
        settle();
        auto list = std::make_shared<List>();
        push(list);
        settleAll();
        return list;
    }
    std::shared_ptr<YTOrder15ViewController> openOrders() { return openList<YTOrder15ViewController>(); }
    std::shared_ptr<YTGuideOrder15ViewController> openServed() { return openList<YTGuideOrder15ViewController>(); }
    // The order's detail, opened from its row on the list's page.
    template <class List>
    void openDetail(const std::shared_ptr<List>& list, const std::string& page, const std::string& id) {
        const std::string arg = argumentOf(page, "orderDetail", "id", id);
        ASSERT_FALSE(arg.empty()) << page;
        EXPECT_FALSE(list->webView->navigate("objc://orderDetail?/?" + arg));
        settleAll();
        ASSERT_TRUE(top<YTOrderDetails15ViewController>()) << topClass();
    }
};

TEST_F(SampleTripEndRoad, BookPayMoveTheWorldPastTheTripRateAndTheGuideSeesTheRating) {
    // Booked for 20 and 21 May (the clock is on 13 May) and paid.
    ASSERT_NO_FATAL_FAILURE(bookGuideOn({20, 21}));
    const std::string id = orderInPayment();
    ASSERT_FALSE(id.empty()) << topClass();
    ASSERT_NO_FATAL_FAILURE(payWithWeChat());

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

// The sample's paid order (770002: three days from twenty days after the
// clock's 13 May): the traveller applies for its refund on its detail; it is
// under way ("退款中") for both sides that day, the guide offered no
// itinerary to write; from the next day of the sample world on it is
// refunded, listed with the ended ones, for the traveller and the guide.
TEST_F(SampleTripEndRoad, ApplyForARefundMoveTheWorldsDayAndBothSidesSeeItRefunded) {
    auto mine = openOrders();
    const std::string id = testsupport::sampleOrderNumberIn(folder.path() + "/sample-server", "770002");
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
