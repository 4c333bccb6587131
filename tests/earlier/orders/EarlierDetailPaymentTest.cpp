// Paying from the two order details through the payment panel they share
// with the booking page: Alipay and WeChat Pay to the order-placed page on
// the manual clock, a failed result query with its way out, lapsed sessions
// repeating exactly the request that lapsed, and paying refused once the
// order's time is up.

#include <gtest/gtest.h>

#include "chat/ChatViewController.h"
#include "earlier/orders/DetailScreen.h"
#include "earlier/orders/EarlierOrdersFixture.h"
#include "earlier/orders/YTOrderDetailsTwoViewController.h"
#include "earlier/orders/YTOrderDetailsViewController.h"
#include "earlier/orders/YTOrderSuccessViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/WeChatClient.h"
#include "rules/ChatRecords.h"

using namespace plat;
using namespace earlier::orders;

namespace {

// Tells paying() which detail to open. Its else branch takes whatever is not First, so a third
// value needs a branch of its own there.
enum class Host { First, Second };

// One row for each detail. The tests loop over the rows inside a single test body, so SetUp runs
// once for both, and each pass must put back the state that its counts depend on.
struct HostCase {
    Host host;
    const char* name;
    const char* amount;  // the panel's amount text
    // View tags of the two pay buttons, looked up inside the panel by panelButton().
    int64_t alipay, wechat;
};

// The pay tags agree on both screens, but the amount is written differently and the slots after
// them differ: help is 603 on the first detail and 602 on the second, where the first has a blank.
const HostCase kHosts[] = {
    {Host::First, "first", "800.00元", 600, 601},
    {Host::Second, "second", "￥800.00", 600, 601},
};

class EarlierDetailPayment : public earliertest::EarlierOrdersTest {
protected:
    // The base goes first because it provides the server scripted below. The payment clients are
    // shared by the whole process, so orders recorded by an earlier test would spoil the counts if
    // they were not reset here.
    void SetUp() override {
        EarlierOrdersTest::SetUp();
        // The server's WeChat answer holds no partner id. The one in the pay request is expected
        // to come from this bundle entry.
        Bundle::main().set("wechatPartnerId", "1234567890");
        AlipayClient::shared().resetForTests();
        WeChatClient::shared().resetForTests();
        server->scriptJson("/order/list", ok(Value::array({order("70")})));
        server->scriptJson("/pay/prepayali", ok(Value::object({{"payStr", "out_trade_no=\"70\""}})));
        server->scriptJson("/pay/prepaywx", ok(Value::object({{"prepay_id", "wx70"}, {"nonceStr", "n"},
                                                              {"timeStamp", "1700000000"}, {"paySign", "S"}})));
    }

    // The detail of unpaid order "70" with its panel slid in.
    std::shared_ptr<EarlierDetailScreen> paying(Host host, const Value& extra = Value::object()) {
        // Opens the detail for the host, waits for it to come to rest, then taps the pay button to
        // bring the panel in. The extra fields go into the order, as "seconds" does for the order
        // that runs out of time. A null return means the screen did not open, so callers assert on
        // the result before using it.
        std::shared_ptr<EarlierDetailScreen> d;
        if (host == Host::First) {
            d = open<YTOrderDetailsViewController>(
                "YTOrderDetailsViewController",
                Value::object({{"guideDic", order("70", extra)}, {"stasindxe", 1}, {"indexPath", 0}}));
        } else {
            d = open<YTOrderDetailsTwoViewController>("YTOrderDetailsTwoViewController",
                                                      Value::object({{"guideDic", order("70", extra)}}));
        }
        // A fatal assertion is only allowed in a function returning void, hence EXPECT and the
        // early return.
        EXPECT_TRUE(d);
        if (!d) return d;
        idle();
        settle();
        tapOn(byText("立即支付"));
        // Measured in the window, since the panel sits in a scrolling container and its own frame
        // would not tell where it shows.
        EXPECT_GT(d->paymentScrollView->convertRect(d->paymentScrollView->bounds(), window).minY(), 0);
        return d;
    }
    // Searches under the panel only, and gives null when the panel has no such tag.
    ViewPtr panelButton(const std::shared_ptr<EarlierDetailScreen>& d, int64_t tag) {
        return d->paymentScrollView->viewWithTag(tag);
    }
    // Pending work runs first, so a request just set off is counted too, and a count of zero means
    // none was waiting to go out. The count starts from the last server->clear().
    size_t queries() {
        idle();
        return server->requestsTo("/order/getPayResult").size();
    }
    // The confirmation overlay from its first count to the query and the page.
    void confirmsAndPlaces(const std::shared_ptr<EarlierDetailScreen>& d, const std::string& shotName) {
        // Must be called before the clock moves after the payment's success, or the first count is
        // no longer 10. A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_TRUE(d->paymentSuccView);
        EXPECT_EQ(textOf(d->shijianLab2), "支付结果确认中\n10");
        shot(shotName);
        // Ten counts of a second each: after 9 the overlay reads 1 and nothing has been asked, and
        // the tenth sends the query.
        advance(9);
        EXPECT_EQ(textOf(d->shijianLab2), "支付结果确认中\n1");
        EXPECT_EQ(queries(), 0u);
        advance(1);
        EXPECT_EQ(queries(), 1u);
        EXPECT_EQ(argsOf(server->requestsTo("/order/getPayResult")[0]), Value::object({{"order_id", "70"}}));
        settle();
        EXPECT_FALSE(d->paymentSuccView);
        auto placed = std::dynamic_pointer_cast<YTOrderSuccessViewController>(nav->topViewController());
        ASSERT_TRUE(placed);
        // The placed page gets the order itself, with the bare "800.00" and not the panel's
        // decorated amount.
        EXPECT_EQ(placed->guideDic["id"].stringValue(), "70");
        EXPECT_EQ(placed->guideDic["cny_money"].stringValue(), "800.00");
        // Twice the countdown again without a second query shows that the timer ended with the
        // first.
        advance(20);
        EXPECT_EQ(queries(), 1u);
    }
};

TEST_F(EarlierDetailPayment, AlipayNineThousandFromEachDetailReachesTheOrderPlacedPage) {
    for (const auto& c : kHosts) {
        SCOPED_TRACE(c.name);
        // Drops the requests of the previous row so that the counts start from zero. The answers
        // scripted in SetUp have to survive this, as the preparation is not scripted again here.
        server->clear();
        nav->popToRootViewControllerAnimated(false);
        settle();
        // The answer is a success that does not mention payment, and the order-placed page is
        // still expected: the query succeeding is enough.
        server->scriptJson("/order/getPayResult", ok(Value::object({{"note", "nothing about paying"}})));
        auto d = paying(c.host);
        ASSERT_TRUE(d);
        EXPECT_EQ(textOf(d->nomeyLab3), c.amount);
        shot(std::string("earlier_detail_") + c.name + "_panel");
        tapOn(panelButton(d, c.alipay));
        idle();
        ASSERT_EQ(server->requestsTo("/pay/prepayali").size(), 1u);
        EXPECT_EQ(argsOf(server->requestsTo("/pay/prepayali")[0]), Value::object({{"orderid", "70"}}));
        ASSERT_FALSE(AlipayClient::shared().orders().empty());
        // The server's payStr reaches Alipay unchanged, quotes included. The scheme is what Alipay
        // uses to return to the app.
        EXPECT_EQ(AlipayClient::shared().orders().back().orderString, "out_trade_no=\"70\"");
        EXPECT_EQ(AlipayClient::shared().orders().back().scheme, "yuntuxingqiu");
        // 9000 is Alipay's code for a completed payment.
        ASSERT_TRUE(AlipayClient::shared().answerPayment("9000"));
        idle();
        confirmsAndPlaces(d, std::string("earlier_detail_") + c.name + "_confirming");
        // Back on the paid order's panel, paying again is refused with a word.
        nav->popViewControllerAnimated(false);
        settle();
        tapOn(panelButton(d, c.alipay));
        idle();
        EXPECT_TRUE(toastShows("订单已支付"));
        // Still the one preparation from before: the refusal comes before any request is sent.
        EXPECT_EQ(server->requestsTo("/pay/prepayali").size(), 1u);
    }
}

TEST_F(EarlierDetailPayment, WeChatSuccessFromEachDetailStartsOneConfirmation) {
    for (const auto& c : kHosts) {
        SCOPED_TRACE(c.name);
        server->clear();
        // This test counts all pay requests, so those of the first row must go. The Alipay test
        // looks only at the last order and can do without a reset.
        WeChatClient::shared().resetForTests();
        nav->popToRootViewControllerAnimated(false);
        settle();
        server->scriptJson("/order/getPayResult", ok(Value::object()));
        auto d = paying(c.host);
        ASSERT_TRUE(d);
        tapOn(panelButton(d, c.wechat));
        // The second tap prepares and sends a second pay request, yet must not add a second
        // observer, or one notification would start two confirmations.
        tapOn(panelButton(d, c.wechat));
        idle();
        EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("weixinzhifu"), 1u);
        ASSERT_EQ(WeChatClient::shared().payRequests().size(), 2u);
        const Value& req = WeChatClient::shared().payRequests()[1];
        EXPECT_EQ(req["prepayId"].stringValue(), "wx70");
        EXPECT_EQ(req["partnerId"].stringValue(), "1234567890");
        EXPECT_EQ(req["package"].stringValue(), "Sign=WXPay");
        // The server sends the time stamp as text, and the request carries it as a number.
        EXPECT_EQ(req["timeStamp"].intValue(), 1700000000);
        NotificationCenter::defaultCenter().post("weixinzhifu");
        // The first post removes the observer, so this one finds nobody listening and the
        // countdown is not started twice.
        NotificationCenter::defaultCenter().post("weixinzhifu");
        EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("weixinzhifu"), 0u);
        confirmsAndPlaces(d, std::string("earlier_detail_") + c.name + "_wechat_confirming");
    }
}

TEST_F(EarlierDetailPayment, AFailedQueryLeavesAWayOutOnEachDetail) {
    for (const auto& c : kHosts) {
        SCOPED_TRACE(c.name);
        server->clear();
        nav->popToRootViewControllerAnimated(false);
        settle();
        // The countdown's query takes the first failure and the retry takes the second. The
        // success behind them must stay unused, since leaving the screen sends no query.
        server->scriptSequence("/order/getPayResult",
                               {failure("0301", "查询失败"), failure("0301", "查询失败"), answer(Value::object())});
        auto d = paying(c.host);
        ASSERT_TRUE(d);
        tapOn(panelButton(d, c.alipay));
        idle();
        ASSERT_TRUE(AlipayClient::shared().answerPayment("9000"));
        idle();
        advance(10);
        EXPECT_EQ(queries(), 1u);
        settle();
        EXPECT_TRUE(toastShows("查询失败"));
        ASSERT_TRUE(d->paymentSuccView);
        EXPECT_EQ(textOf(d->shijianLab2), "支付结果确认失败");
        shot(std::string("earlier_detail_") + c.name + "_query_failed");
        // The retry asks at once: the clock is not advanced between the tap and the second query.
        tapOn(byText("重新查询"));
        EXPECT_EQ(queries(), 2u);
        settle();
        ASSERT_TRUE(byText("稍后查看"));
        tapOn(byText("稍后查看"));
        settle();
        EXPECT_EQ(top(), "YTBaseViewController");
        EXPECT_EQ(queries(), 2u);
    }
}

TEST_F(EarlierDetailPayment, LapsedSessionsRepeatExactlyTheRequestThatLapsed) {
    for (const auto& c : kHosts) {
        SCOPED_TRACE(c.name);
        server->clear();
        WeChatClient::shared().resetForTests();
        nav->popToRootViewControllerAnimated(false);
        settle();
        server->scriptSequence("/pay/prepayali", {failure("0107", "登录已失效"), answer(Value::object({{"payStr", "p"}}))});
        server->scriptSequence("/pay/prepaywx",
                               {failure("0107", "登录已失效"), answer(Value::object({{"prepay_id", "wx2"}, {"paySign", "S"}}))});
        server->scriptSequence("/order/getPayResult", {failure("0107", "登录已失效"), answer(Value::object())});
        // Set to YES beforehand, so the NO checked further down can only have been written during
        // the WeChat payment.
        UserDefaults::standard().setObject("weixinSDK", "YES");
        auto d = paying(c.host);
        ASSERT_TRUE(d);
        // Taken once the detail is open, so that only a list reload caused by logging in again
        // could change it.
        const size_t listsBefore = server->requestsTo("/order/list").size();
        // Alipay lapses: the preparation goes again, nothing else.
        tapOn(panelButton(d, c.alipay));
        // Several rounds, because the lapsed request, the login and the repeat each wait for the
        // one before.
        for (int i = 0; i < 3; ++i) settle();
        EXPECT_EQ(server->requestsTo("/pay/prepayali").size(), 2u);
        EXPECT_EQ(server->requestsTo("/login").size(), 1u);
        EXPECT_EQ(server->requestsTo("/order/list").size(), listsBefore);
        // 6001 is Alipay's code for a payment the user cancelled, so no confirmation may start.
        ASSERT_TRUE(AlipayClient::shared().answerPayment("6001"));
        settle();
        EXPECT_FALSE(d->paymentSuccView);
        // WeChat Pay lapses after that Alipay attempt: WeChat Pay goes again.
        tapOn(panelButton(d, c.wechat));
        for (int i = 0; i < 3; ++i) settle();
        EXPECT_EQ(server->requestsTo("/pay/prepaywx").size(), 2u);
        EXPECT_EQ(server->requestsTo("/pay/prepayali").size(), 2u);
        // The login counts add up over the pass: one for each lapse, so 2 here and 3 after the
        // query.
        EXPECT_EQ(server->requestsTo("/login").size(), 2u);
        // Two preparations but one pay request: the lapsed answer never gets as far as WeChat.
        ASSERT_EQ(WeChatClient::shared().payRequests().size(), 1u);
        if (c.host == Host::First) EXPECT_EQ(UserDefaults::standard().objectForKey("weixinSDK").stringValue(), "NO");
        NotificationCenter::defaultCenter().post("weixinzhifu");
        idle();
        advance(10);
        for (int i = 0; i < 3; ++i) settle();
        // The result query lapses: the query goes again and the page opens.
        EXPECT_EQ(server->requestsTo("/order/getPayResult").size(), 2u);
        EXPECT_EQ(server->requestsTo("/login").size(), 3u);
        // The last lapse repeats the query alone and prepares no new payment.
        EXPECT_EQ(server->requestsTo("/pay/prepaywx").size(), 2u);
        EXPECT_FALSE(d->paymentSuccView);
        EXPECT_EQ(top(), "YTOrderSuccessViewController");
    }
}

TEST_F(EarlierDetailPayment, PayingIsRefusedOnceTheOrdersTimeIsUpWithThePanelShowing) {
    auto d = std::static_pointer_cast<YTOrderDetailsTwoViewController>(
        paying(Host::Second, Value::object({{"seconds", "5"}})));
    ASSERT_TRUE(d);
    // The panel was opened with five seconds left, so the time runs out while it is showing and
    // the buttons themselves must refuse.
    advance(5);
    EXPECT_TRUE(d->timeUp());
    tapOn(panelButton(d, 600));
    tapOn(panelButton(d, 601));
    idle();
    EXPECT_TRUE(toastShows("订单已超过支付时间"));
    EXPECT_TRUE(server->requestsTo("/pay/prepayali").empty());
    EXPECT_TRUE(server->requestsTo("/pay/prepaywx").empty());
    // A refused WeChat payment leaves no observer behind, so a later notification could not start
    // a confirmation for it.
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("weixinzhifu"), 0u);
}

TEST_F(EarlierDetailPayment, TheFirstDetailsBlankSlotHelpAndBackAfterAlipay) {
    auto d = std::static_pointer_cast<YTOrderDetailsViewController>(paying(Host::First));
    ASSERT_TRUE(d);
    // The state the back button goes by: 2 while the panel shows, 1 once it has slid out, 4 after
    // an Alipay attempt.
    EXPECT_EQ(d->paymentstats, 2);
    // The third slot is blank and does nothing.
    auto blank = panelButton(d, 602);
    ASSERT_TRUE(blank);
    tapOn(blank);
    idle();
    EXPECT_EQ(top(), "YTOrderDetailsViewController");
    EXPECT_TRUE(server->requestsTo("/pay/prepayali").empty());
    // Help opens the order-and-payment service chat.
    tapOn(panelButton(d, 603));
    auto chat = std::dynamic_pointer_cast<ChatViewController>(nav->topViewController());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->chatter(), chatrecords::ServiceChatAccountList().at(1));
    nav->popViewControllerAnimated(false);
    settle();
    // Back with the panel showing slides it out; after an Alipay attempt the
    // state names that request, so back leaves at once.
    tapOn(byId("back"));
    EXPECT_EQ(d->paymentstats, 1);
    EXPECT_EQ(d->totalscrollView->contentOffset().y, 0);
    tapOn(byText("立即支付"));
    tapOn(panelButton(d, 600));
    idle();
    EXPECT_EQ(d->paymentstats, 4);
    tapOn(byId("back"));
    EXPECT_EQ(top(), "YTBaseViewController");
}

TEST_F(EarlierDetailPayment, TheSecondDetailOpenedToPayShowsThePanelAndItsHelpOpensTheServiceChat) {
    auto d = open<YTOrderDetailsTwoViewController>("YTOrderDetailsTwoViewController",
                                                   Value::object({{"guideDic", order("70")}, {"isBack", true}}));
    ASSERT_TRUE(d);
    // The panel lies two container heights down: with a container 600 high the offset would be
    // 1200.
    EXPECT_EQ(d->totalscrollView->contentOffset().y, 2 * d->totalscrollView->bounds().height());
    EXPECT_EQ(textOf(d->nomeyLab3), "￥800.00");
    // Taller than its container on a small screen: the panel scrolls to its titles.
    EXPECT_GT(d->paymentScrollView->contentSize().height, d->paymentScrollView->bounds().height());
    EXPECT_FALSE(panelButton(d, 603));
    tapOn(panelButton(d, 602));
    auto chat = std::dynamic_pointer_cast<ChatViewController>(nav->topViewController());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->chatter(), chatrecords::ServiceChatAccountList().at(1));
    nav->popViewControllerAnimated(false);
    settle();
    // Opened on the panel, back leaves the screen at once.
    EXPECT_EQ(d->backIndxe, 2);
    tapOn(byId("back"));
    EXPECT_EQ(top(), "YTBaseViewController");
}

TEST_F(EarlierDetailPayment, TheWeChatObserverGoesWithTheDetail) {
    {
        // The inner block ends the test's own hold on the detail. With the pointer still alive the
        // screen could not be destroyed, and its observer would rightly remain.
        auto d = paying(Host::Second);
        ASSERT_TRUE(d);
        tapOn(panelButton(d, 601));
        idle();
        EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("weixinzhifu"), 1u);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
    advance(5);
    settle();
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("weixinzhifu"), 0u);
    NotificationCenter::defaultCenter().post("weixinzhifu");
    // Longer than the ten-second countdown, so a confirmation started by the post would have sent
    // its query by now.
    advance(15);
    idle();
    EXPECT_TRUE(server->requestsTo("/order/getPayResult").empty());
}

TEST_F(EarlierDetailPayment, PassportReviewNoticeOnADetail) {
    auto d = paying(Host::Second);
    ASSERT_TRUE(d);
    // Called directly, as the test has no button that leads to the notice. A touch in the corner
    // then dismisses it, and each step gets a second for its animation.
    d->AuditPassport();
    advance(1);
    EXPECT_TRUE(byText("审核中"));
    shot("earlier_detail_passport_review");
    d->touchesBegan({5, 5});
    advance(1);
    EXPECT_FALSE(byText("审核中"));
}

}  // namespace
