// The booking page's payment panel: WeChat Pay with one observer per payment,
// the server's "0000" as the word that the order is paid, a failed result
// query with a way out, lapsed sessions, and the back alerts.

#include <gtest/gtest.h>

#include "earlier/booking/EarlierBookingFixture.h"
#include "earlier/booking/YTBeforeBookingViewController.h"
#include "earlier/booking/YTSelectPaymentViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Alert.h"

using namespace plat;
using earliertest::EarlierBookingTest;

namespace {

// Takes the booking page from a created order through a WeChat or Alipay attempt to the result
// query, against a server that answers from scripts. SetUp scripts the order, both prepay calls
// and the log-in; a test that expects a result query scripts that answer itself. ordered() leads
// the page to the panel by playing the services and contact pages, then a posted "weixinzhifu" or
// an answered Alipay payment stands for the wallet's report. Time is moved with advance(), and the
// requests the server recorded show what the page really sent.
class EarlierPaymentPanel : public EarlierBookingTest {
protected:
    void SetUp() override {
        EarlierBookingTest::SetUp();
        // The scripted WeChat prepay answer carries no partner id, so one is put in the bundle.
        Bundle::main().set("wechatPartnerId", "1234567890");
        // These two values come back later: "300.50" as the panel's amount and the whole record as
        // the guideDic of the page shown after payment.
        server->scriptJson("/order/add", ok(Value::object({{"order", Value::object({{"id", "990002"}, {"cny_money", "300.50"}})}})));
        server->scriptJson("/pay/prepaywx", ok(Value::object({{"prepay_id", "wx990002"}, {"nonceStr", "n"},
                                                              {"timeStamp", "1700000000"}, {"paySign", "S"}})));
        server->scriptJson("/pay/prepayali", ok(Value::object({{"payStr", "out_trade_no=\"990002\""}})));
        server->scriptJson("/login", ok(Value::object({{"user", signedInUser()}, {"services", Value::object()}})));
    }
    // A booking page whose order has been created, the notice closed.
    std::shared_ptr<YTSelectPaymentViewController> ordered() {
        open("YTSelectPaymentViewController",
             Value::object({{"guideDic", earliertest::guide()}, {"cityDic", earliertest::city()}}));
        auto page = top<YTSelectPaymentViewController>();
        tapText("我需要单独接/送机向导服务");
        // The answer is posted while the services page is still open, and the pop follows it.
        // "带车接机" is the choice that turns into "pp_car" in the order request.
        NotificationCenter::defaultCenter().post(
            "ServiceViewController",
            Value::object({{"jieji", Value::object({{"renshu", "1"}, {"date", Value::array({"20260521"})},
                                                    {"nomey", "300.50"}, {"iswalk", "带车接机"}})}}));
        nav->popToViewController(page, false);
        tapText("填写我的联系方式");
        // The contact answer has to be in before "去付款", because the page refuses to order without
        // it.
        NotificationCenter::defaultCenter().post(
            "ContactInformationViewController",
            Value::object({{"passportNo", "E1"}, {"name", "李雷"}, {"phone1", "138"}, {"phone2", "137"},
                           {"weixin", "w"}, {"emailtxt", "a@b.cn"}, {"consult", ""}}));
        nav->popToViewController(page, false);
        settle();
        tapText("去付款");
        settle();
        // The notice is tapped only if it is on top, so the helper works whether or not the page
        // shows it.
        if (top<YTBeforeBookingViewController>()) tapText("同意,下一步");
        return page;
    }
    void weixinPaid() { NotificationCenter::defaultCenter().post("weixinzhifu"); }
    // Gives the running total for the whole test, not the number since the last call, so a check
    // after a retry expects 2 and not 1.
    size_t queries() {
        idle();
        return server->requestsTo("/order/getPayResult").size();
    }
};

TEST_F(EarlierPaymentPanel, WeChatOneObserverPerPaymentAndOneConfirmation) {
    server->scriptJson("/order/getPayResult", ok(Value::object()));
    auto page = ordered();
    // 2 is the state of a created order that is not paid yet; a cancelled Alipay payment and a
    // declined back alert leave it unchanged.
    ASSERT_EQ(page->paymentstats, 2);
    EXPECT_EQ(argsOf(server->requestsTo("/order/add")[0])["serve_pp_type"].stringValue(), "pp_car");
    tapText("微信支付");
    tapText("微信支付");
    idle();
    // Each tap sends its own pay request, but a second observer would handle the same report twice
    // and start two waits.
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("weixinzhifu"), 1u);
    EXPECT_EQ(UserDefaults::standard().objectForKey("weixinSDK").stringValue(), "NO");
    ASSERT_EQ(WeChatClient::shared().payRequests().size(), 2u);
    EXPECT_EQ(WeChatClient::shared().payRequests()[1]["prepayId"].stringValue(), "wx990002");
    EXPECT_EQ(page->weixinorderDic["prepay_id"].stringValue(), "wx990002");
    weixinPaid();
    weixinPaid();
    // The first report takes the observer away, so the second one finds nobody and cannot start
    // another countdown.
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("weixinzhifu"), 0u);
    ASSERT_TRUE(page->paymentSuccView);
    shot("panel_countdown");
    // No query before the ten seconds are through, exactly one from then on.
    for (int second = 1; second <= 9; ++second) {
        advance(1);
        EXPECT_EQ(queries(), 0u) << second;
    }
    // Nine whole seconds have passed; 0.9 brings the wait to 9.9 with no query, and the last 0.1
    // reaches ten and sends it.
    advance(0.9);
    EXPECT_EQ(queries(), 0u);
    advance(0.1);
    EXPECT_EQ(queries(), 1u);
    // Twice the waiting time more shows that the query is not repeated by the timer.
    advance(20);
    EXPECT_EQ(queries(), 1u);
}

TEST_F(EarlierPaymentPanel, AnyAnswerOfTheQueryCountsAsPaidAndAFailureLeavesAWayOut) {
    // The first query fails, the second gets a success code with a body that says nothing about
    // the payment. The code alone must be enough to leave the panel.
    server->scriptSequence("/order/getPayResult", {{200, {}, fail("0301", "查询失败").toJson()},
                                                   {200, {}, ok(Value::object({{"note", "nothing about paying"}})).toJson()}});
    auto page = ordered();
    tapText("支付宝付款");
    idle();
    ASSERT_TRUE(AlipayClient::shared().answerPayment("9000"));
    settle();
    // Alipay's "9000" leads into the same ten-second wait as the WeChat report.
    advance(10);
    EXPECT_EQ(queries(), 1u);
    settle();
    EXPECT_TRUE(toastShows("查询失败"));
    ASSERT_TRUE(page->paymentSuccView);
    EXPECT_EQ(textOf(page->shijianLab), "支付结果确认失败");
    shot("panel_query_failed");
    tapText("重新查询");
    // No time is advanced between the tap and this count: a retry asks at once instead of waiting
    // ten seconds again.
    EXPECT_EQ(queries(), 2u);
    settle();
    EXPECT_FALSE(page->paymentSuccView);
    auto placed = nav->topViewController();
    ASSERT_NE(placed, page);
    if (auto standIn = std::dynamic_pointer_cast<earliertest::PlacedStandIn>(placed))
        EXPECT_EQ(standIn->guideDic, Value::object({{"id", "990002"}, {"cny_money", "300.50"}}));
}

TEST_F(EarlierPaymentPanel, LeavingAfterAFailedQuery) {
    // A single failing answer is scripted, so the way out cannot depend on a later query that
    // succeeds.
    server->scriptJson("/order/getPayResult", fail("0301", "查询失败"));
    auto page = ordered();
    tapText("支付宝付款");
    idle();
    ASSERT_TRUE(AlipayClient::shared().answerPayment("9000"));
    settle();
    advance(10);
    settle();
    tapText("稍后查看");
    settle();
    EXPECT_NE(nav->topViewController(), page);
}

TEST_F(EarlierPaymentPanel, AlipayOtherResultsLeaveThePanelAndBackAsksWithTheRightAlert) {
    auto page = ordered();
    tapText("支付宝付款");
    idle();
    // Unlike "9000", this result starts no wait: the success view stays away and the order remains
    // payable.
    ASSERT_TRUE(AlipayClient::shared().answerPayment("6001"));
    settle();
    EXPECT_FALSE(page->paymentSuccView);
    EXPECT_EQ(page->paymentstats, 2);
    EXPECT_EQ(textOf(page->nomeyLab3), "￥300.50");
    shot("panel_booking");
    // With an order created, back warns about the unpaid order; before one exists it asks with a
    // different message, as the next test shows.
    tapOn(page->nav_leftBtn);
    ASSERT_TRUE(window->topAlert());
    EXPECT_EQ(std::dynamic_pointer_cast<AlertView>(window->topAlert())->message, "若取消支付，可在1小时之内在我的订单中完成支付");
    pressAlert("取消");
    EXPECT_EQ(page->paymentstats, 2);
    tapOn(page->nav_leftBtn);
    pressAlert("确定");
    EXPECT_NE(nav->topViewController(), page);
}

TEST_F(EarlierPaymentPanel, BeforeTheOrderBackAsksWhetherToLeaveUnpaid) {
    open("YTSelectPaymentViewController",
         Value::object({{"guideDic", earliertest::guide()}, {"cityDic", earliertest::city()}}));
    auto page = top<YTSelectPaymentViewController>();
    tapOn(page->nav_leftBtn);
    ASSERT_TRUE(window->topAlert());
    EXPECT_EQ(std::dynamic_pointer_cast<AlertView>(window->topAlert())->message, "你未付款，确定退出吗？");
    pressAlert("取消");
    EXPECT_EQ(nav->topViewController(), page);
    // The swipe back is refused too, since it would leave the page without the question.
    EXPECT_FALSE(page->enablePanBack(*nav));
}

TEST_F(EarlierPaymentPanel, LapsedSessionsRepeatTheRequestThatLapsed) {
    server->scriptSequence("/pay/prepaywx", {{200, {}, fail("0107", "登录已失效").toJson()},
                                             {200, {}, ok(Value::object({{"prepay_id", "wx2"}, {"paySign", "S"}})).toJson()}});
    server->scriptSequence("/order/getPayResult",
                           {{200, {}, fail("0107", "登录已失效").toJson()}, {200, {}, ok(Value::object()).toJson()}});
    auto page = ordered();
    tapText("支付宝付款");  // an earlier Alipay attempt on the same screen
    idle();
    tapText("微信支付");
    // One round is not enough: the lapsed answer, the log-in, the repeated prepay call and its
    // answer follow one another.
    for (int i = 0; i < 4; ++i) settle();
    EXPECT_EQ(server->requestsTo("/pay/prepaywx").size(), 2u);
    // Still one: after the log-in the page has to repeat the WeChat call that lapsed, not the
    // Alipay call made earlier.
    EXPECT_EQ(server->requestsTo("/pay/prepayali").size(), 1u);
    ASSERT_EQ(WeChatClient::shared().payRequests().size(), 1u);
    weixinPaid();
    advance(10);
    for (int i = 0; i < 4; ++i) settle();
    EXPECT_EQ(server->requestsTo("/order/getPayResult").size(), 2u);
    // One log-in for the lapsed prepay call and one for the lapsed result query.
    EXPECT_EQ(server->requestsTo("/login").size(), 2u);
    EXPECT_FALSE(page->paymentSuccView);
}

TEST_F(EarlierPaymentPanel, AWeChatReportAfterTheScreenIsGoneReachesNothing) {
    {
        // The pointer lives only in this inner block, so after the pop the test itself does not
        // keep the page alive.
        auto page = ordered();
        tapText("微信支付");
        idle();
        EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("weixinzhifu"), 1u);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
    advance(5);
    settle();
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("weixinzhifu"), 0u);
    weixinPaid();
    // Longer than the ten-second wait, so a handler that had outlived the page would have sent its
    // query by now.
    advance(15);
    idle();
    EXPECT_TRUE(server->requestsTo("/order/getPayResult").empty());
}

TEST_F(EarlierPaymentPanel, PassportReviewNoticeOfTheSignedInAccount) {
    open("YTSelectPaymentViewController",
         Value::object({{"guideDic", earliertest::guide()}, {"cityDic", earliertest::city()}}));
    auto page = top<YTSelectPaymentViewController>();
    page->AuditPassport();
    advance(1);
    EXPECT_TRUE(driver().find(ViewQuery::text("审核中")));
    EXPECT_TRUE(driver().find(ViewQuery::text("138****0000")));
    EXPECT_TRUE(driver().find(ViewQuery::text("十分钟验证【验证后短信通知】")));
    // Behind the card only "pub_bj11", filling the screen.
    ASSERT_TRUE(page->passportView);
    auto backdrop = std::dynamic_pointer_cast<ImageView>(page->passportView->subviews().front());
    ASSERT_TRUE(backdrop && backdrop->image());
    EXPECT_EQ(backdrop->image()->name(), "pub_bj11");
    EXPECT_EQ(backdrop->frame(), page->view()->bounds());
    // Passes with no background colour at all or with a fully transparent one.
    EXPECT_FALSE(backdrop->backgroundColor().has_value() && backdrop->backgroundColor()->a > 0);
    shot("panel_passport_review");
    // A touch near the corner, away from the card's texts, closes the review notice.
    page->touchesBegan({5, 5});
    advance(1);
    EXPECT_FALSE(driver().find(ViewQuery::text("审核中")));
}

}  // namespace
