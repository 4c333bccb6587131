/*
 * Follows a payment from the rows of the payment screen through WeChat or Alipay to the result
 * query and the success page. Tapping a row asks the server to prepare the order and hands the
 * answer to the client; a success reported back starts a ten-second countdown, and its end sends
 * one query. A record with this order's id opens the success page, and other answers leave a
 * choice between asking again and going home. Tests move the clock with advance() and let requests
 * finish with idle(). The two clients are shared objects that remember their hand-offs, so some
 * tests reset them midway.
 */
#include <gtest/gtest.h>

#include "booking/BookingFixture.h"
#include "booking/YTChoicePaymentViewController.h"
#include "booking/YTPaySuccessViewController.h"
#include "orders/YTChoiceOrderDetailsViewController.h"
#include "orders/YTOrderDetails15ViewController.h"
#include "platform/automation/JsonProtocol.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/ServiceCommands.h"
#include "platform/services/ServiceSheet.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Alert.h"

using namespace plat;
using bookingtest::BookingTest;

namespace {

// The body of a result answer. The type and id are Values, not text, so that a test can send a
// number, a boolean or null where the server usually writes text. The default id is the order that
// open() pays for.
Value payResult(const char* status, Value type = "1", Value id = "880001") {
    return Value::object({{"PAY_RESULT", Value::object({{"id", id},
                                                        {"area_name", "巴黎"},
                                                        {"days", 3},
                                                        {"realName", "小王"},
                                                        {"createDate", "1778637600999"},
                                                        {"cny_money", "590.00"},
                                                        {"order_type", type},
                                                        {"status", status}})}});
}

// The fixture scripts an answer for both ways of paying and for the result query; tests replace
// the one they are about.
class Payment : public BookingTest {
protected:
    void SetUp() override {
        BookingTest::SetUp();
        server->scriptJson("/pay/prepaywx", ok(Value::object({{"prepay_id", "wx880001"},
                                                              {"nonceStr", "n1"},
                                                              {"timeStamp", "1700000000"},
                                                              {"paySign", "SIGN"}})));
        server->scriptJson("/pay/prepayali", ok(Value::object({{"payStr", "out_trade_no=\"880001\"&sign=\"s\""}})));
        server->scriptJson("/order15/getPayResult", ok(payResult("1")));
        Bundle::main().set("wechatPartnerId", "1234567890");
    }
    // Adds two screens: a plain one in the confirmation's place and the payment screen. With the
    // root that makes three, which the stack sizes below count on. A test that opens several
    // payments goes back to the root in between or counts the screens left behind. With isChoice
    // true, leaving has to be confirmed first.
    std::shared_ptr<YTChoicePaymentViewController> open(bool isChoice = true, const char* money = "590.00") {
        push(std::make_shared<YTBaseViewController>());  // the confirmation below
        auto p = std::make_shared<YTChoicePaymentViewController>();
        p->guideDic = Value::object({{"id", "880001"}, {"cny_money", money}});
        p->isChoice = isChoice;
        push(p);
        return p;
    }
    // Posts what the application posts once WeChat reports a success, without going through the
    // WeChat client.
    void weixinPaid() { NotificationCenter::defaultCenter().post("weixinzhifu"); }
    // Lets pending requests finish before counting, so a query sent a moment ago is included. The
    // count runs from the last server->clear().
    size_t queries() {
        idle();
        return server->requestsTo("/order15/getPayResult").size();
    }
};

TEST_F(Payment, WeChatRepeatedTapsStartOneConfirmationAndOneQuery) {
    auto p = open();
    EXPECT_EQ(textOf(p->view()->viewWithTag(70)), "￥590.00");
    shot("payment_rows");
    tapText("微信支付");
    idle();
    tapText("微信支付");
    idle();
    auto& wx = WeChatClient::shared();
    // Until a success is reported the rows stay usable, so two taps make two preparations and two
    // hand-offs. The single confirmation is enforced later, when the reports arrive.
    ASSERT_EQ(wx.payRequests().size(), 2u);
    // The server wrote the time stamp as text; the client is handed a number.
    EXPECT_EQ(wx.payRequests()[1], Value::object({{"partnerId", "1234567890"},
                                                  {"prepayId", "wx880001"},
                                                  {"package", "Sign=WXPay"},
                                                  {"nonceStr", "n1"},
                                                  {"timeStamp", 1700000000},
                                                  {"sign", "SIGN"}}));
    const auto prepare = server->requestsTo("/pay/prepaywx");
    ASSERT_EQ(prepare.size(), 2u);
    EXPECT_EQ(argsOf(prepare[0]), Value::object({{"orderid", "880001"}}));
    EXPECT_FALSE(prepare[0].queryParam("agent").empty());

    weixinPaid();
    // The second report arrives while the countdown runs and must neither restart it nor add
    // another.
    weixinPaid();
    ASSERT_TRUE(p->paymentSuccView);
    EXPECT_EQ(textOf(p->shijianLab2), "支付结果确认中\n10");
    shot("payment_confirming");
    // Rows and the bar are covered meanwhile.
    EXPECT_FALSE(driver().tap(p->nav_leftBtn).ok);
    // Calls the row's handler directly, past the view covering it: the screen itself has to refuse
    // a new payment during the countdown.
    p->didSelectRowAtIndexPath(*p->tableView, {0, 0});
    idle();
    EXPECT_EQ(server->requestsTo("/pay/prepaywx").size(), 2u);
    // After nine seconds the label reads 1 and nothing has been asked; the tenth second sends the
    // query.
    advance(9);
    EXPECT_EQ(textOf(p->shijianLab2), "支付结果确认中\n1");
    EXPECT_EQ(queries(), 0u);
    advance(1);
    EXPECT_EQ(queries(), 1u);
    EXPECT_EQ(argsOf(server->requestsTo("/order15/getPayResult")[0]), Value::object({{"order_id", "880001"}}));
    idle();
    settle();
    advance(30);
    idle();
    EXPECT_EQ(queries(), 1u);
    auto success = top<YTPaySuccessViewController>();
    ASSERT_TRUE(success);
    EXPECT_EQ(success->guideDic, payResult("1")["PAY_RESULT"]);
    // No second page however often WeChat reports.
    weixinPaid();
    advance(30);
    idle();
    // The root, the confirmation, the payment and one success page.
    EXPECT_EQ(nav->viewControllers().size(), 4u);
}

TEST_F(Payment, ACancelledWeChatPaymentLeavesTheRowsUsable) {
    auto p = open();
    tapText("微信支付");
    idle();
    // WeChat reports a cancellation: the application posts nothing.
    ASSERT_EQ(p->stage, YTChoicePaymentViewController::Stage::InWeChat);
    // The other row works although the screen still counts the traveller as being in WeChat, and
    // the stage moves on with it.
    tapText("支付宝支付");
    idle();
    ASSERT_EQ(AlipayClient::shared().orders().size(), 1u);
    EXPECT_EQ(AlipayClient::shared().orders()[0].scheme, "yuntuxingqiu");
    // A late WeChat report is not for the payment under way.
    weixinPaid();
    EXPECT_FALSE(p->paymentSuccView);
    EXPECT_TRUE(AlipayClient::shared().answerPayment("6001"));
    idle();
    EXPECT_FALSE(p->paymentSuccView);
    // An answer other than "9000" puts the screen back to choosing, with no countdown and no
    // query.
    EXPECT_EQ(p->stage, YTChoicePaymentViewController::Stage::Choosing);
}

// Alipay answers the payment the person just completed: the one answer goes
// to the latest hand-off, whichever road it takes back; the older hand-off
// ends unanswered. Only "9000" confirms.
TEST_F(Payment, AlipaysAnswerGoesToTheLatestHandOffAndOnly9000Confirms) {
    // An answer that comes back through the application's scheme needs an application delegate to
    // receive it.
    app = std::make_shared<AppDelegate>();
    Application::shared().setDelegate(app);
    auto& ali = AlipayClient::shared();
    for (const bool throughApp : {false, true}) {
        SCOPED_TRACE(throughApp ? "through the application's scheme" : "to the payment's callback");
        server->clear();
        // The client is shared by both passes and keeps its orders; without the reset the second
        // pass would find those of the first as well.
        ali.resetForTests();
        auto p = open(false, "0.5");
        EXPECT_EQ(textOf(p->view()->viewWithTag(70)), "￥0.5");
        tapText("支付宝支付");
        idle();
        tapText("支付宝支付");
        idle();
        ASSERT_EQ(ali.orders().size(), 2u);
        EXPECT_EQ(ali.orders()[0].orderString, "out_trade_no=\"880001\"&sign=\"s\"");
        EXPECT_TRUE(throughApp ? ali.answerPaymentThroughApp("6001") : ali.answerPayment("6001"));
        idle();
        EXPECT_FALSE(p->paymentSuccView);
        // One answer closes both hand-offs, so the older one cannot be answered later and confirm
        // a payment a second time.
        EXPECT_TRUE(ali.orders()[0].answered && ali.orders()[1].answered) << "the older hand-off ended too";
        EXPECT_FALSE(ali.answerPayment("9000")) << "nothing waits any more";
        // Paid on the next try: one answer confirms it.
        tapText("支付宝支付");
        idle();
        tapText("支付宝支付");
        idle();
        EXPECT_TRUE(throughApp ? ali.answerPaymentThroughApp("9000") : ali.answerPayment("9000"));
        idle();
        ASSERT_TRUE(p->paymentSuccView);
        advance(10);
        idle();
        settle();
        EXPECT_EQ(queries(), 1u);
        EXPECT_EQ(topClass(), "YTPaySuccessViewController");
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
    // A hand-off left unanswered on one screen, then paid on another: the
    // answer is the new screen's.
    ali.resetForTests();
    server->clear();
    auto first = open();
    tapText("支付宝支付");
    idle();
    nav->popToRootViewControllerAnimated(false);
    settle();
    auto second = open();
    tapText("支付宝支付");
    idle();
    ASSERT_EQ(ali.orders().size(), 2u);
    EXPECT_TRUE(ali.answerPaymentThroughApp("9000"));
    idle();
    // The pointer keeps the first screen alive after it was popped, so this shows that the older
    // hand-off was not given the answer, not merely that its screen was gone.
    EXPECT_FALSE(first->paymentSuccView);
    ASSERT_TRUE(second->paymentSuccView);
    advance(10);
    EXPECT_EQ(queries(), 1u);
}

// WeChat's answer is a success only with the code 0 written as a number. An
// answer with no code, an empty one or one that is no number takes the
// failure path: no countdown and no result query. Both roads back: the
// application's address and the driver's service event.
TEST_F(Payment, OnlyAWeChatAnswerWithTheCodeZeroStartsTheConfirmation) {
    app = std::make_shared<AppDelegate>();
    Application::shared().setDelegate(app);
    auto& wx = WeChatClient::shared();
    // The answer addresses below use the application id as their scheme, so the client has to know
    // the id before they are delivered.
    ASSERT_TRUE(wx.registerApp(Bundle::main().string("wechatAppId"), "guideapp"));
    JsonProtocol protocol;
    registerServiceCommands(protocol);
    auto p = open();
    const std::string answer = wx.appId() + "://pay/";
    // The code is missing, empty, not a number, or a number other than zero. "0abc", "%200" and
    // "%00" are the telling ones: a reader that stops at the first odd character, skips spaces or
    // takes unreadable text for zero would call them a success.
    const std::vector<std::string> noSuccess = {
        answer, answer + "?returnKey=", answer + "?returnKey=&ret=", answer + "?ret=abc", answer + "?ret=%00",
        answer + "?ret=0abc", answer + "?ret=%200", answer + "?ret=-2", answer + "?ret=-1", answer + "?ret=1",
    };
    // Each attempt has to begin in WeChat, or the answer would be ignored for that reason and the
    // check would prove nothing. It also shows that the answer before left the row usable.
    auto tapWeChat = [&] {
        tapText("微信支付");
        idle();
        ASSERT_EQ(p->stage, YTChoicePaymentViewController::Stage::InWeChat);
    };
    for (const auto& url : noSuccess) {
        SCOPED_TRACE(url);
        tapWeChat();
        EXPECT_TRUE(Application::shared().deliverOpenURL(url, "com.tencent.xin"));
        idle();
        EXPECT_FALSE(p->paymentSuccView);
        // One second longer than the countdown, so a confirmation started by mistake would have
        // sent its query by now.
        advance(11);
        EXPECT_EQ(queries(), 0u);
    }
    // The same rule on the driver's road: no code, a null, a text and a negative number.
    for (const char* line : {R"({"cmd":"service","name":"wechat","event":"pay"})",
                             R"({"cmd":"service","name":"wechat","event":"pay","errCode":null})",
                             R"({"cmd":"service","name":"wechat","event":"pay","errCode":"abc"})",
                             R"({"cmd":"service","name":"wechat","event":"pay","errCode":-2})"}) {
        SCOPED_TRACE(line);
        tapWeChat();
        // A reply that cannot be parsed becomes a null Value, so the checks below fail with a
        // message instead of reading an empty optional.
        const Value a = Value::parse(protocol.handleLine(line)).value_or(Value());
        EXPECT_TRUE(a["ok"].boolValue()) << a.toJson();
        // The event counts as handled though it is no success: the application received it and
        // took the failure path.
        EXPECT_TRUE(a["handled"].boolValue()) << a.toJson();
        idle();
        EXPECT_FALSE(p->paymentSuccView);
        advance(11);
        EXPECT_EQ(queries(), 0u);
    }
    // The code 0: the countdown and its one query.
    tapWeChat();
    // Sent on the same screen after all the refusals, so they have not used up the payment.
    EXPECT_TRUE(Application::shared().deliverOpenURL(answer + "?returnKey=&ret=0", "com.tencent.xin"));
    ASSERT_TRUE(p->paymentSuccView);
    advance(10);
    EXPECT_EQ(queries(), 1u);
}

// Where a person plays WeChat and Alipay (the window), each row opens the
// application's page; "取消", "支付失败" and Escape leave the rows to choose
// again and ask the server nothing; "确认支付" runs the countdown and the one
// result query.
TEST_F(Payment, APersonAnswersOnEachPaymentApplicationsPage) {
    // This order text also carries total_fee, the amount that the Alipay page is expected to show.
    server->scriptJson("/pay/prepayali",
                       ok(Value::object({{"payStr", "out_trade_no=\"880001\"&total_fee=\"590.00\"&sign=\"s\""}})));
    WeChatClient::shared().registerApp(Bundle::main().string("wechatAppId"), "guideapp");
    app = std::make_shared<AppDelegate>();
    Application::shared().setDelegate(app);
    // With the sheets on, a hand-off puts up a page for a person to answer; the other tests answer
    // through the client or a notification.
    WeChatClient::shared().setShowsSheet(true);
    AlipayClient::shared().setShowsSheet(true);
    const struct {
        const char* row;
        const char* prepare;
        const char* page;
        const char* shows;  // what the page names of the order
    } clients[] = {{"微信支付", "/pay/prepaywx", "微信支付", "wx880001"},
                   {"支付宝支付", "/pay/prepayali", "支付宝", "￥590.00"}};
    for (const auto& c : clients) {
        SCOPED_TRACE(c.row);
        server->clear();
        auto p = open();
        // Null when nothing is presented or when what is presented is no service page.
        auto sheetShown = [&] { return std::dynamic_pointer_cast<ServiceSheet>(window->topPresentedViewController()); };
        for (const std::string answer : {"取消", "支付失败", "Escape"}) {
            SCOPED_TRACE(answer);
            tapText(c.row);
            idle();
            settle();
            auto sheet = sheetShown();
            ASSERT_TRUE(sheet) << "the application's page shows";
            EXPECT_EQ(sheet->sheetTitle(), c.page);
            EXPECT_TRUE(driver().find(ViewQuery::text(c.shows)));
            if (answer == "Escape") ASSERT_TRUE(driver().key("Escape").ok);
            else tapText(answer);
            idle();
            settle();
            EXPECT_FALSE(sheetShown());
            EXPECT_FALSE(p->paymentSuccView);
            // Three times the countdown, to show that a refusal has not started one out of sight.
            advance(30);
            EXPECT_EQ(queries(), 0u);
            EXPECT_EQ(nav->topViewController(), p);
        }
        tapText(c.row);
        idle();
        settle();
        // Adding 5 skips "/pay/", so "/pay/prepaywx" gives the picture name
        // "payment_sheet_prepaywx".
        shot(std::string("payment_sheet_") + (c.prepare + 5));
        tapText("确认支付");
        idle();
        EXPECT_FALSE(sheetShown());
        ASSERT_TRUE(p->paymentSuccView);
        EXPECT_EQ(textOf(p->shijianLab2), "支付结果确认中\n10");
        advance(9);
        EXPECT_EQ(queries(), 0u);
        advance(1);
        EXPECT_EQ(queries(), 1u);
        settle();
        EXPECT_EQ(topClass(), "YTPaySuccessViewController");
        // Each try prepared the same order; the one query asked for it.
        const auto prepared = server->requestsTo(c.prepare);
        // Three refused tries and the one that was paid.
        ASSERT_EQ(prepared.size(), 4u);
        for (const auto& r : prepared) EXPECT_EQ(argsOf(r), Value::object({{"orderid", "880001"}}));
        EXPECT_EQ(argsOf(server->requestsTo("/order15/getPayResult").at(0)), Value::object({{"order_id", "880001"}}));
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(Payment, OnlyThisOrdersResultOpensTheSuccessPageAndAFailureLeavesAWayOut) {
    // The first six answers are successes without this order's record: another id, true, 880001.5,
    // or no record object at all. The fraction would pass for this order if it were cut off. A
    // null toast means that no message is checked.
    struct Case {
        testsupport::Scripted answer;
        const char* toast;
    } cases[] = {
        {{200, {}, ok(payResult("1", "1", "880002")).toJson()}, nullptr},
        {{200, {}, ok(payResult("1", "1", true)).toJson()}, nullptr},
        {{200, {}, ok(payResult("1", "1", 880001.5)).toJson()}, nullptr},
        {{200, {}, ok(Value::object({{"PAY_RESULT", true}})).toJson()}, nullptr},
        {{200, {}, ok(Value::object({{"PAY_RESULT", "880001"}})).toJson()}, nullptr},
        {{200, {}, ok(Value::object()).toJson()}, nullptr},
        {{200, {}, fail("0000", "成功").toJson()}, nullptr},
        {{200, {}, fail("0301", "订单不存在").toJson()}, "订单不存在"},
        {{200, {}, "not json"}, "请求错误"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.body);
        server->script("/order15/getPayResult", c.answer);
        // Forgets the requests recorded so far but not the scripted answers, so queries() counts
        // this case alone and the answer set on the line before still applies.
        server->clear();
        auto p = open();
        tapText("微信支付");
        idle();
        weixinPaid();
        advance(10);
        idle();
        settle();
        if (c.toast) EXPECT_TRUE(toastShows(c.toast));
        EXPECT_EQ(nav->topViewController(), p);
        ASSERT_TRUE(p->paymentSuccView);
        // The cover stays up in this stage and offers the two ways on, asking again or going home.
        EXPECT_EQ(p->stage, YTChoicePaymentViewController::Stage::QueryFailed);
        if (!c.toast) shot("payment_unconfirmed");
        // Asking again is the traveller's choice, never automatic.
        advance(30);
        idle();
        EXPECT_EQ(queries(), 1u);
        // The better answer is scripted before the tap, since the tap sends the second query at
        // once.
        server->scriptJson("/order15/getPayResult", ok(payResult("1")));
        tapText("重新查询");
        idle();
        settle();
        EXPECT_EQ(queries(), 2u);
        EXPECT_EQ(topClass(), "YTPaySuccessViewController");
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
    // Or back to the root screen.
    server->script("/order15/getPayResult", {200, {}, ok(payResult("1", "1", "770001")).toJson()});
    open();
    tapText("微信支付");
    idle();
    weixinPaid();
    advance(10);
    idle();
    tapText("返回首页");
    // Goes past the confirmation as well, leaving just the root.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// The record of this order is the paid mark, whatever else it holds: a
// server that writes no "status" (or any) still confirms the payment.
TEST_F(Payment, TheResultRecordOfThisOrderOpensTheSuccessPageWhateverItsOtherFields) {
    Value withoutStatus = payResult("1");
    Value record = withoutStatus["PAY_RESULT"];
    record.remove("status");
    withoutStatus.set("PAY_RESULT", record);
    // A status of "0", no status at all, and the id written as the number 880001 instead of text.
    // Each still names this order, which is what decides.
    for (const Value& answer : {payResult("0"), withoutStatus, payResult("1", "1", 880001)}) {
        SCOPED_TRACE(answer.toJson());
        server->scriptJson("/order15/getPayResult", ok(answer));
        open();
        tapText("微信支付");
        idle();
        weixinPaid();
        advance(10);
        idle();
        settle();
        ASSERT_EQ(topClass(), "YTPaySuccessViewController");
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(Payment, BackAsksFirstAfterBookingAndSwipeIsRefused) {
    auto p = open(true);
    driver().drag({2, 150}, {300, 150}, 0.3);  // a swipe from the left edge
    settle();
    EXPECT_EQ(nav->topViewController(), p);
    // The swipe is simply refused: unlike the back button it does not even raise the question.
    EXPECT_TRUE(driver().screen()["alert"].isNull()) << driver().screen()["alert"].toJson();
    tapOn(p->nav_leftBtn);
    const Value alert = driver().screen()["alert"];
    ASSERT_FALSE(alert.isNull());
    EXPECT_NE(alert.toJson().find("若取消支付，可在1小时之内在我的订单中完成支付"), std::string::npos);
    shot("payment_back_alert");
    ASSERT_TRUE(driver().pressAlertButton("取消"));
    settle();
    EXPECT_EQ(nav->topViewController(), p);
    tapOn(p->nav_leftBtn);
    ASSERT_TRUE(driver().pressAlertButton("确定"));
    settle();
    // Agreeing to leave skips the confirmation and ends at the root, not one screen back.
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    auto q = open(false);
    tapOn(q->nav_leftBtn);
    // Without isChoice the button asks nothing and goes back one screen: three on the stack become
    // two.
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    auto r = open(false);
    ASSERT_TRUE(driver().drag({2, 300}, {300, 300}, 0.3).ok);
    settle();
    EXPECT_NE(nav->topViewController(), r);
    // The second open() made the two screens four, and the swipe, allowed here, takes one away.
    EXPECT_EQ(nav->viewControllers().size(), 3u) << "one screen back";
}

TEST_F(Payment, PreparationFailuresShowTheirMessage) {
    server->scriptJson("/pay/prepaywx", fail("0302", "订单已支付"));
    // A success without the order text is treated as a failed request, so nothing reaches Alipay.
    server->scriptJson("/pay/prepayali", ok(Value::object()));
    auto p = open();
    tapText("微信支付");
    idle();
    EXPECT_TRUE(toastShows("订单已支付"));
    advance(2);
    tapText("支付宝支付");
    idle();
    EXPECT_TRUE(toastShows("请求错误"));
    EXPECT_TRUE(AlipayClient::shared().orders().empty());
    // No hand-off to WeChat took place, so a report of success finds the screen still choosing and
    // is ignored.
    weixinPaid();
    EXPECT_FALSE(p->paymentSuccView);
}

// The success page is given its record directly, so the payment answers of the other fixture are
// not needed.
class SuccessPage : public BookingTest {};

TEST_F(Payment, AGarbledAmountIsNeverShownAsMoney) {
    struct Row {
        Value money;
        const char* band;  // under "费用合计"
        const char* paid;  // the success page's "支付金额:" row
    };
    // The band adds two decimals to a whole amount, "150" becoming "￥150.00", but leaves a written
    // fraction alone, as in "￥300.5". The success page repeats the amount as it came. Negative,
    // non-finite, enormous and missing amounts show as dashes, and the two screens use different
    // ones.
    const Row rows[] = {{"590.00", "￥590.00", "590.00"}, {"150", "￥150.00", "150"},
                        {"-590.00", "--", "—"},         {"NaN", "--", "—"},
                        {"inf", "--", "—"},             {"1e+308", "--", "—"},
                        {"99999999999999999999999", "--", "—"}, {Value(12.5), "￥12.5", "12.5"},
                        {"300.5", "￥300.5", "300.5"},
                        {Value(), "--", "—"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.money.toJson());
        auto p = std::make_shared<YTChoicePaymentViewController>();
        p->guideDic = Value::object({{"id", "880001"}, {"cny_money", r.money}});
        push(p);
        EXPECT_EQ(textOf(p->view()->viewWithTag(70)), r.band);
        if (r.money == Value("NaN")) shot("payment_unreadable_amount");
        Value record = payResult("1")["PAY_RESULT"];
        record.set("cny_money", r.money);
        auto page = std::make_shared<YTPaySuccessViewController>();
        page->guideDic = record;
        push(page);
        auto caption = driver().find(ViewQuery::text("支付金额:"));
        ASSERT_TRUE(caption);
        std::string shown;
        // The amount has no tag of its own, so it is found by place: a sibling to the right of the
        // caption whose top lies within one point of the caption's.
        for (const auto& v : caption->superview()->subviews())
            if (v != caption && std::abs(v->frame().y() - caption->frame().y()) < 1 && v->frame().x() > caption->frame().x())
                shown = textOf(v);
        EXPECT_EQ(shown, r.paid);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(SuccessPage, RowsAndTheOrderDetailByKind) {
    // Kind 3 opens the one detail screen whether it comes as text or as a number; "1" and a
    // missing kind open the other.
    struct Case {
        Value type;
        const char* detail;
    } cases[] = {{"3", "YTChoiceOrderDetailsViewController"},
                 {3, "YTChoiceOrderDetailsViewController"},
                 {"1", "YTOrderDetails15ViewController"},
                 {Value(), "YTOrderDetails15ViewController"}};
    for (const auto& c : cases) {
        auto page = std::make_shared<YTPaySuccessViewController>();
        page->guideDic = payResult("1", c.type)["PAY_RESULT"];
        push(page);
        // The back button may be missing altogether or exist without being on screen; both leave
        // no way back through the bar.
        EXPECT_FALSE(page->nav_leftBtn && page->nav_leftBtn->window());
        driver().drag({2, 300}, {300, 300}, 0.3);
        settle();
        EXPECT_EQ(nav->topViewController(), page) << "no way back but its own";
        // The last text comes from the record's createDate, 1778637600999 milliseconds: the 999 is
        // dropped, and the rest is 02:00 UTC, shown as 10:00 at eight hours ahead.
        for (const char* text : {"880001", "巴黎", "3天", "小王", "已付款", "590.00", "2026-05-13 10:00:00"})
            EXPECT_TRUE(driver().find(ViewQuery::text(text))) << text;
        shot("pay_success");
        tapText("查看订单详情");
        EXPECT_EQ(topClass(), c.detail);
        // Null when the other detail screen is on top, so these two checks apply to the "1" and
        // null kinds.
        if (auto d = top<YTOrderDetails15ViewController>()) {
            EXPECT_EQ(d->orderID, "880001");
            EXPECT_FALSE(d->isGuide);
        }
        nav->popViewControllerAnimated(false);
        settle();
        tapText("完成");
        EXPECT_EQ(nav->viewControllers().size(), 1u);
    }
    // Text and number are both read as milliseconds, and a part of a second is dropped: 1000999
    // and 1000000 are the same second.
    EXPECT_EQ(YTPaySuccessViewController::tradeTime(Value("1000999")), YTPaySuccessViewController::tradeTime(Value(1000000)));
}

}  // namespace

namespace {

TEST_F(Payment, ALapsedSessionLogsInAgainAndRepeatsTheSameRequest) {
    net::SignedInState::storeUser(Value::object(
        {{"uid", "1"}, {"user_id", "13800000000"}, {"phoneType", "86"}, {"user_pw", "e10adc3949ba59abbe56e057f20f883e"}}));
    server->scriptJson("/login", ok(Value::object({{"user", Value::object({{"uid", "1"}, {"user_id", "13800000000"}, {"phoneType", "86"}, {"user_pw", "e10adc3949ba59abbe56e057f20f883e"}})},
                                                   {"services", Value::object()}})));
    const std::string lapsed = fail("0107", "登录已失效").toJson();
    // Both steps of the payment meet the lapse once, so renewal is tested for the preparation and
    // for the result query.
    server->scriptSequence("/pay/prepaywx", {{200, {}, lapsed}, {200, {}, ok(Value::object({{"prepay_id", "wx1"}, {"paySign", "S"}})).toJson()}});
    server->scriptSequence("/order15/getPayResult", {{200, {}, lapsed}, {200, {}, ok(payResult("1")).toJson()}});
    auto p = open();
    tapText("微信支付");
    idle();
    // The log-in and the repeated request follow on from the refused one, so the queue is run a
    // second time.
    idle();
    std::vector<std::string> paths;
    for (const auto& r : server->requests()) paths.push_back(r.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/pay/prepaywx", "/login", "/pay/prepaywx"}));
    // Two preparation requests went out, but just the one that succeeded led to a hand-off.
    ASSERT_EQ(WeChatClient::shared().payRequests().size(), 1u);
    weixinPaid();
    advance(10);
    idle();
    idle();
    settle();
    // The refused query and its repeat. The number of preparations stays at two, so renewing the
    // log-in here did not begin the payment again.
    EXPECT_EQ(server->requestsTo("/order15/getPayResult").size(), 2u);
    EXPECT_EQ(server->requestsTo("/pay/prepaywx").size(), 2u);
    EXPECT_EQ(topClass(), "YTPaySuccessViewController");
}

}  // namespace
