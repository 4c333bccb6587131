/*
 * Drives the order detail screen against a scripted server and a manual clock, and checks what it
 * shows, sends, posts and navigates to for both roles. A test builds a record, scripts an answer,
 * opens the screen, lets the load finish, then taps or advances time and reads views back by
 * identifier or text. OrderDetail supplies these steps; the price and cancel/refund fixtures
 * derive from it and add their own openings. An answer has to be scripted before the action that
 * requests it. Loops over roles or cases share one fixture, so state that is counted must be reset
 * between turns.
 */
#include <gtest/gtest.h>

#include "OrdersFixture.h"
#include "booking/YTChoicePaymentViewController.h"
#include "orders/YTOrderDetails15ViewController.h"
#include "orders/YTBackOrderDetailsViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/Pasteboard.h"
#include "rules/Money.h"
#include "rules/OrderPrice.h"

using namespace plat;

namespace {

// Builds one order as the server sends it. Numbers travel as strings, and content is JSON written
// into a string, so a test that changes a service has to parse it, edit it and write it back. The
// defaults describe two travellers with an empty weixin and remark, which the placeholder checks
// depend on. Status decides the state text and the button bar; seconds is the time left to pay.
Value orderRecord(const std::string& status, const std::string& seconds = "900") {
    Value content = Value::object(
        {{"city", Value::object({{"country", "法国"}, {"area_name", "巴黎"}})},
         {"guide", Value::object({{"uid", "7"}, {"realName", "小王"}, {"hx_id", "hx7"}, {"icon", ""}})},
         {"serviceList", Value::array()}});
    // createDate is in milliseconds: 1778637600999 loses its 999 and leaves 1778637600, which is
    // 02:00:00 UTC on 2026-05-13. The expected 10:00:00 in ShowsTheRecordsOfTheAnswer therefore
    // holds for a device zone of UTC+8.
    return Value::object({{"id", "20260513001"},
                          {"status", status},
                          {"seconds", seconds},
                          {"tp_run_num", "2"},
                          {"createDate", "1778637600999"},
                          {"start_date", "20260601"},
                          {"cny_money", "1200.50"},
                          {"realName", "小王"},
                          {"icon", ""},
                          {"present_content", "在巴黎生活了十年。"},
                          {"phone", "13800000000"},
                          {"weixin", ""},
                          {"remark", ""},
                          {"is_confirm_payment", "0"},
                          {"uid", "7"},
                          {"hx_id", "hx7"},
                          {"content", content.toJson()}});
}

// Wraps an order in the load's answer. Without extras the insurance list is present but empty,
// while the coupon and payer lists are missing altogether, so that variant covers both ways for a
// record to be absent. The price tests pass false and set lsTicket themselves, to keep control of
// the coupon amount.
Value detailBody(const Value& order, bool withExtras) {
    Value body = Value::object({{"ls", order}, {"lsInsurance", Value::array()}});
    if (withExtras) {
        Value insured = Value::array();
        insured.push(Value::object({{"INSURANCE_NAME", "张三"}}));
        insured.push(Value::object({{"INSURANCE_NAME", "李四"}}));
        body.set("lsInsurance", insured);
        Value coupons = Value::array();
        coupons.push(Value::object({{"name", "新人券"}, {"qtype", "101"}, {"qmoney", "50"}}));
        body.set("lsTicket", coupons);
        Value payers = Value::array();
        payers.push(Value::object({{"uid", "1"}, {"nickName", "游客甲"}, {"hx_id", "hx1"}}));
        body.set("lsPay", payers);
    }
    return body;
}

// Base fixture for the detail screen. The fixtures derived from it inherit the helpers but not its
// tests, because TEST_F registers a test under the one fixture it names.
class OrderDetail : public orderstest::OrdersTest {
protected:
    static constexpr const char* kTravellerPath = "/personal/queryOrderdetail";
    static constexpr const char* kGuidePath = "/Guide15/queryServerOrderDetail";

    // Returns with the load still unanswered: callers have to call idle() before reading views.
    // The order id and the role are set before the push so that they are in place however early
    // the screen starts its request.
    std::shared_ptr<YTOrderDetails15ViewController> open(bool guide = false) {
        auto s = std::make_shared<YTOrderDetails15ViewController>();
        s->orderID = "20260513001";
        s->isGuide = guide;
        push(s);
        return s;
    }
    // The guide flag has to match the one given to open(), since the two roles load from different
    // paths.
    void scriptOrder(const Value& order, bool extras = true, bool guide = false) {
        server->scriptJson(guide ? kGuidePath : kTravellerPath, ok(detailBody(order, extras)));
    }
    // Reads the bar as title and tag pairs in subview order, so a comparison fixes the wording,
    // the order and the tag of each button at once. A missing bar gives an empty list, the same as
    // a bar without buttons; tests that care about the difference look up orderBar directly.
    std::vector<std::pair<std::string, int64_t>> barButtons() {
        std::vector<std::pair<std::string, int64_t>> out;
        auto bar = byId("orderBar");
        if (!bar) return out;
        for (auto& v : bar->subviews())
            if (auto b = std::dynamic_pointer_cast<Button>(v)) out.push_back({b->currentTitle(), b->tag()});
        return out;
    }
};

// Both roles run in one test, so the server is cleared at the start of a turn and the stack is
// popped at its end. Without that, the second turn would find the first role's request in paths().
TEST_F(OrderDetail, EachRoleLoadsFromItsPathWithTheOrderId) {
    for (bool guide : {false, true}) {
        SCOPED_TRACE(guide ? "guide" : "traveller");
        server->clear();
        scriptOrder(orderRecord("1"), true, guide);
        open(guide);
        idle();
        // Comparing the whole list proves that exactly one request went out and that it took this
        // role's path. It is an ASSERT because front() below needs a request to exist.
        ASSERT_EQ(paths(), (std::vector<std::string>{guide ? kGuidePath : kTravellerPath}));
        auto r = server->requests().front();
        EXPECT_EQ(argsOf(r)["order_id"].stringValue(), "20260513001");
        EXPECT_EQ(r.queryParam("agent"), "");
        EXPECT_EQ(textOf(byId("orderState")), "已付款");
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// Follows one full answer to the places where its parts appear: text on the sheet, the editable
// fields, the dictionaries kept for contacting the other party, and the bar of an unpaid order.
TEST_F(OrderDetail, ShowsTheRecordsOfTheAnswer) {
    scriptOrder(orderRecord("0"));
    auto s = open();
    idle();
    shot("order_detail_loaded");
    EXPECT_EQ(textOf(byId("orderNumber")), "20260513001");
    EXPECT_EQ(textOf(byId("orderState")), "待支付");
    EXPECT_EQ(textOf(byId("travellerCount")), "2人");
    // Milliseconds cut to seconds, shown in the device's zone.
    EXPECT_TRUE(byText("2026-05-13 10:00:00"));
    EXPECT_TRUE(byText("2026-06-01"));
    EXPECT_TRUE(byText("被投保人1"));
    EXPECT_TRUE(byText("被投保人2"));
    EXPECT_TRUE(byText("李四"));
    // The insurance block grows with its rows: 131 for the two insured people here, against 51
    // when just the placeholder shows in WithoutExtrasShowsPlaceholders.
    EXPECT_DOUBLE_EQ(s->InsuranceView->frame().height(), 131);
    EXPECT_EQ(textOf(byId("couponName")), "新人券");
    EXPECT_EQ(s->phoneTxt->text(), "13800000000");
    EXPECT_EQ(s->weiXiTxt->placeholder, "暂未填写");
    EXPECT_EQ(s->beiZhuTxt->placeholder, "暂未填写旅行备注");
    // The traveller comes from the first lsPay record and the guide from the content string, so
    // these two lines cover separate sources.
    EXPECT_EQ(s->TouristDic["nickName"].stringValue(), "游客甲");
    EXPECT_EQ(s->guideDic()["hx_id"].stringValue(), "hx7");
    EXPECT_EQ(barButtons(), (std::vector<std::pair<std::string, int64_t>>{
                                {"联系小九", 1111}, {"取消订单", 1101}, {"去支付", 1102}}));

    // The pasteboard is filled at once, while the toast is looked for 0.4 seconds later; the same
    // wait precedes the other toast checks.
    tapOn(byText("复制"));
    EXPECT_EQ(Pasteboard::general().string().value_or(""), "20260513001");
    advance(0.4);
    EXPECT_TRUE(toastShows("复制成功"));
}

// Paying passes on a small dictionary rather than the whole record. The count of 2 makes the test
// fail if further order fields start to leak into the payment screen; the refund information
// screen, by contrast, receives the full order.
TEST_F(OrderDetail, PayHandsTheOrderToThePaymentScreen) {
    scriptOrder(orderRecord("0"));
    open();
    idle();
    tapOn(byText("去支付"));
    auto pay = std::dynamic_pointer_cast<YTChoicePaymentViewController>(nav->topViewController());
    ASSERT_TRUE(pay);
    EXPECT_FALSE(pay->isChoice);
    EXPECT_EQ(pay->guideDic["id"].stringValue(), "20260513001");
    EXPECT_EQ(pay->guideDic["cny_money"].stringValue(), "1200.50");
    EXPECT_EQ(pay->guideDic.count(), 2u);
}

// Status 4 with no insured people, coupon or payers. The screen has to stand without these lists,
// and the bar offers refund information in place of cancel and pay.
TEST_F(OrderDetail, WithoutExtrasShowsPlaceholders) {
    scriptOrder(orderRecord("4"), false);
    auto s = open();
    idle();
    EXPECT_TRUE(byText("暂未填写保单信息"));
    EXPECT_DOUBLE_EQ(s->InsuranceView->frame().height(), 51);
    EXPECT_EQ(textOf(byId("couponName")), "未选择");
    EXPECT_EQ(textOf(byId("orderState")), "已退款");
    EXPECT_EQ(barButtons(), (std::vector<std::pair<std::string, int64_t>>{{"联系小九", 1111}, {"退款信息", 1231}}));
}

// A status outside the known ones gives an empty state text, no bar and no countdown, even though
// the record still carries 900 seconds. The broken fields must not stop the rest of the sheet from
// building.
TEST_F(OrderDetail, UnknownStatusOrBadRecordsBuildNoBar) {
    Value odd = orderRecord("9");
    // Content that does not parse leaves the service list empty, and a traveller count of the
    // wrong type shows as two dashes rather than as zero.
    odd.set("content", "not json");
    odd.set("tp_run_num", Value::array());
    scriptOrder(odd, false);
    auto s = open();
    idle();
    EXPECT_EQ(textOf(byId("orderState")), "");
    EXPECT_FALSE(byId("orderBar"));
    EXPECT_FALSE(s->countdownRunning());
    EXPECT_EQ(s->serviceAry().count(), 0u);
    EXPECT_EQ(textOf(byId("travellerCount")), "--");
}

// The server's own message is shown and the sheet is never built, but the screen stays open with
// its title. The single entry in paths() shows that an ordinary failure is not retried, unlike the
// lapsed session code 0107.
TEST_F(OrderDetail, AFailedLoadShowsItsMessageAndNoSheet) {
    server->scriptJson(kTravellerPath, fail("0001", "订单不存在"));
    open();
    idle();
    advance(0.4);
    shot("order_detail_failed");
    EXPECT_TRUE(toastShows("订单不存在"));
    EXPECT_FALSE(byId("orderSheet"));
    EXPECT_FALSE(byId("orderBar"));
    EXPECT_TRUE(byText("订单详情"));
    EXPECT_EQ(paths().size(), 1u);
}

TEST_F(OrderDetail, AnAnswerWithoutAnOrderShowsAnErrorAndNothingRuns) {
    // Three successful answers that hold no usable order: no ls at all, an ls that is a string,
    // and a body that is not an object. They must end like an error, not like an order with empty
    // fields.
    for (Value body : {Value::object(), Value::object({{"ls", "x"}}), Value("")}) {
        server->scriptJson(kTravellerPath, ok(body));
        auto s = open();
        idle();
        advance(0.4);
        EXPECT_TRUE(toastShows("请求错误"));
        EXPECT_FALSE(byId("orderSheet"));
        EXPECT_FALSE(s->countdownRunning());
        // Five seconds without a pop or a post tell this case apart from an expiry: a missing
        // seconds value must not be taken for an order whose time is over.
        advance(5);
        EXPECT_EQ(nav->topViewController(), s);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
    EXPECT_TRUE(posted.empty());
}

TEST_F(OrderDetail, ALapsedSessionLogsInAgainAndRepeatsTheLoad) {
    server->scriptJson("/login", ok(Value::object({{"user", user()}, {"services", Value::object()}})));
    // The sequence answers the first load with the lapse and the second with the order. The detail
    // has to remember which request failed, because after the login it repeats that very request
    // with the same order id.
    server->scriptSequence(kTravellerPath, {{200, {}, fail("0107", "登录已失效").toJson()},
                                            {200, {}, ok(detailBody(orderRecord("2"), true)).toJson()}});
    open();
    idle();
    // The second idle() lets the repeated load finish, since it can be sent only once the login
    // has been answered.
    idle();
    EXPECT_EQ(paths(), (std::vector<std::string>{kTravellerPath, "/login", kTravellerPath}));
    auto reqs = server->requestsTo(kTravellerPath);
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(argsOf(reqs[1])["order_id"].stringValue(), "20260513001");
    EXPECT_EQ(textOf(byId("orderState")), "待评论");
}

// Here the path gives the lapsed answer every time. One login and one repeat are allowed; without
// that limit, load and login would go on triggering each other.
TEST_F(OrderDetail, ARepeatThatLapsesAgainIsNotRepeatedTwice) {
    server->scriptJson("/login", ok(Value::object({{"user", user()}, {"services", Value::object()}})));
    server->scriptJson(kTravellerPath, fail("0107", "登录已失效"));
    open();
    idle();
    idle();
    EXPECT_EQ(paths(), (std::vector<std::string>{kTravellerPath, "/login", kTravellerPath}));
    EXPECT_FALSE(byId("orderSheet"));
}

// ---- the countdown on the manual clock ----

TEST_F(OrderDetail, AnUnpaidOrderExpiresWhenItsSecondsRunOut) {
    for (bool guide : {false, true}) {
        SCOPED_TRACE(guide ? "guide" : "traveller");
        // The fixture lives through both turns, so what the first role posted has to go before the
        // second role's posts are counted.
        posted.clear();
        scriptOrder(orderRecord("0", "3"), true, guide);
        auto s = open(guide);
        idle();
        ASSERT_TRUE(s->countdownRunning());
        // The answer came within the last half second: the ticks fall in
        // (n - 0.5, n] seconds from here.
        advance(2.4);
        // Two ticks have fallen by now, the first within (0.5, 1] and the second within (1.5, 2],
        // so 3 - 2 = 1. The third falls within (2.5, 3] and is reached by the next 0.6 seconds.
        EXPECT_EQ(s->seconds, 1);
        EXPECT_TRUE(posted.empty());
        advance(0.6);
        EXPECT_FALSE(s->countdownRunning());
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0]["Status"].stringValue(), "0");
        advance(0.4);
        EXPECT_TRUE(toastShows("订单已过期"));
        // Expiry posts at once but leaves the detail on screen long enough for its toast to be
        // read: it is still on top after 0.4 seconds and gone after a further second.
        EXPECT_EQ(nav->topViewController(), s);
        advance(1);
        settle();
        EXPECT_EQ(nav->viewControllers().size(), 1u);
        // More time after the pop must not add a second post, as it would if the timer went on
        // below zero.
        advance(5);
        EXPECT_EQ(posted.size(), 1u);
    }
}

// An answer that already says the time to pay is over: the detail goes as it
// comes, offering nothing to pay, cancel or reprice meanwhile, and its words
// show on the screen the person is taken back to.
TEST_F(OrderDetail, AnAnswerWithNoTimeLeftClosesTheDetailAsItArrives) {
    for (bool guide : {false, true}) {
        // Zero, a negative count and an empty string all mean that no time is left. None of them
        // may start a countdown, which would otherwise have nothing to count down to.
        for (const char* seconds : {"0", "-5", ""}) {
            SCOPED_TRACE(std::string(guide ? "guide " : "traveller ") + seconds);
            posted.clear();
            scriptOrder(orderRecord("0", seconds), true, guide);
            auto s = open(guide);
            idle();
            // Unlike an expiry by tick, the screen is already gone when the load settles, with no
            // second of delay. The single post still tells other screens that the order changed.
            EXPECT_NE(nav->topViewController(), s);
            EXPECT_EQ(nav->viewControllers().size(), 1u);
            EXPECT_FALSE(s->countdownRunning());
            EXPECT_FALSE(byId("orderBar"));
            EXPECT_FALSE(byText("取消订单"));
            EXPECT_FALSE(byText("修改价格"));
            EXPECT_TRUE(window->shownAlerts().empty());
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0]["Status"].stringValue(), "0");
            settle();
            advance(0.4);
            EXPECT_TRUE(toastShows("订单已过期"));
            advance(5);
            settle();
            EXPECT_EQ(posted.size(), 1u);
            EXPECT_EQ(nav->topViewController(), root);
            EXPECT_EQ(server->requests().size(), 1u);
            // The request count above expects exactly one load for this turn, so the log is
            // emptied before the next case opens.
            server->clear();
            advance(3);
        }
    }
}

// The shortest countdown that still opens the sheet: the bar is offered first, and the one tick,
// within (0.5, 1] seconds, takes the count from 1 to 0 and expires the order.
TEST_F(OrderDetail, OneSecondLeftExpiresAtTheFirstTick) {
    scriptOrder(orderRecord("0", "1"));
    auto s = open();
    idle();
    EXPECT_TRUE(byText("取消订单"));
    advance(0.4);
    EXPECT_TRUE(posted.empty());
    advance(0.6);
    EXPECT_EQ(posted.size(), 1u);
    advance(1);
    settle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// An alert the detail opened in its last second goes with it: nothing is
// left over the order list, and no answer of it reaches the server.
TEST_F(OrderDetail, AnAlertOpenWhenTheTimeRunsOutGoesWithTheDetail) {
    for (bool guide : {false, true}) {
        SCOPED_TRACE(guide ? "guide" : "traveller");
        server->clear();
        scriptOrder(orderRecord("0", "2"), true, guide);
        auto s = open(guide);
        idle();
        // The roles open different alerts: the guide's asks for a new price, the traveller's asks
        // to confirm the cancellation. Both must be gone once the detail has been popped.
        tapOn(byText(guide ? "修改价格" : "取消订单"));
        ASSERT_TRUE(window->topAlert());
        advance(2);
        EXPECT_EQ(posted.size(), 1u);
        EXPECT_TRUE(window->topAlert()) << "the alert stays while its detail does";
        advance(1);
        settle();
        EXPECT_EQ(nav->topViewController(), root);
        EXPECT_TRUE(window->shownAlerts().empty());
        // Still just the load: dismissing the alert on expiry must not count as pressing its
        // confirm button.
        EXPECT_EQ(server->requests().size(), 1u);
        // The list can show an alert of its own again.
        auto again = AlertController::create("提示", "再试");
        again->addAction({"好", AlertActionStyle::Cancel, nullptr});
        root->presentViewController(again, false);
        settle();
        // The cast brings both sides to the same base pointer type, so the check compares
        // identity: the alert on top is this very object.
        EXPECT_EQ(window->topAlert().get(), static_cast<AlertBase*>(again.get()));
        again->pressButton("好");
        settle();
        posted.clear();
        advance(3);
    }
}

// choiceReserveView builds the sheet again from the record, whose seconds still say 4. The count
// must stay at 2 instead of returning to 4, and a second timer must not start, which would take
// two off each second.
TEST_F(OrderDetail, ARebuildKeepsOneCountdownAndExpiresOnce) {
    scriptOrder(orderRecord("0", "4"));
    auto s = open();
    idle();
    advance(2);
    s->choiceReserveView();
    // The rebuilt sheet keeps the time that has run; the same timer goes on.
    EXPECT_EQ(s->seconds, 2);
    EXPECT_EQ(barButtons().size(), 3u);
    advance(1);
    EXPECT_EQ(s->seconds, 1);  // one count, not two
    advance(1);
    EXPECT_EQ(posted.size(), 1u);
    advance(1);
    settle();
    advance(5);
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// The expiry is still posted when another screen covers the detail, but the pop is skipped.
// Popping regardless would remove the covering screen, or pull the person back from it.
TEST_F(OrderDetail, ExpiryPopsTheDetailOnlyWhenItIsOnTop) {
    scriptOrder(orderRecord("0", "3"));
    auto s = open();
    idle();
    auto above = std::make_shared<YTBaseViewController>();
    push(above);  // half a second passes
    advance(3);
    EXPECT_EQ(posted.size(), 1u);
    advance(1);
    settle();
    // The screen above stays; nothing else was popped.
    EXPECT_EQ(nav->topViewController(), above);
    // Root, the expired detail and the screen above it.
    EXPECT_EQ(nav->viewControllers().size(), 3u);
}

// Popping the detail has to end its timer. Otherwise the expiry would be posted, and its toast
// shown, over a screen that has nothing to do with this order.
TEST_F(OrderDetail, LeavingTheScreenStopsItsCountdown) {
    scriptOrder(orderRecord("0", "5"));
    std::weak_ptr<YTOrderDetails15ViewController> weak;
    {
        auto s = open();
        idle();
        weak = s;
        ASSERT_TRUE(s->countdownRunning());
        nav->popViewControllerAnimated(false);
        settle();
        EXPECT_FALSE(s->countdownRunning());
    }
    // Ten seconds is twice the five the order had, and the inner scope has released the test's own
    // reference by now.
    advance(10);
    settle();
    EXPECT_TRUE(posted.empty());
    EXPECT_FALSE(toastShows("订单已过期"));
    EXPECT_EQ(nav->topViewController(), root);
}

}  // namespace

namespace {

// An unpaid order with two services and a chosen held amount, cny. With 2 travellers the second
// entry of a price table applies: the walk costs 100.00 for each of 3 days, 300.00, and the
// pick-up 50.00 once. Less the 30.00 coupon that openPriced adds, the computed sum is 320.00, the
// figure most of the tests below compare against.
Value pricedOrder(const std::string& cny) {
    Value services = Value::array();
    // PRICE is again JSON in a string, nested inside the content string, so a price is encoded
    // twice before it reaches the screen. Entry p1 is for one traveller and p2 for two.
    auto svc = [](const char* id, const char* title, const char* type, const char* p1, const char* p2) {
        Value prices = Value::array();
        prices.push(p1);
        prices.push(p2);
        return Value::object({{"ID", id}, {"SERVICE_TITLE", title}, {"SERVICE_TYPE", type},
                              {"PRICE", Value::object({{"price", prices}}).toJson()}});
    };
    services.push(svc("1", "步行陪游", "1", "80.00", "100.00"));
    services.push(svc("2", "接机", "41", "40.00", "50.00"));
    Value order = orderRecord("0", "900");
    Value content = Value::parse(order["content"].stringValue()).value_or(Value::object());
    content.set("serviceList", services);
    order.set("content", content.toJson());
    order.set("days", "3");
    order.set("cny_money", cny);
    return order;
}

// One coupon that takes a fixed amount off. The text is passed through unchanged because the
// screen shows it as sent, whether 30.00 or 30.5.
Value moneyOff(const char* money) {
    Value coupons = Value::array();
    coupons.push(Value::object({{"name", "立减券"}, {"qtype", "101"}, {"qmoney", money}}));
    return coupons;
}

// Adds priced orders to the detail fixture. What these tests keep apart is the held amount, which
// the server states in cny_money, and the sum computed from the rows.
class OrderPriceView : public OrderDetail {
protected:
    std::shared_ptr<YTOrderDetails15ViewController> openPriced(const std::string& cny, bool guide) {
        Value body = detailBody(pricedOrder(cny), false);
        body.set("lsTicket", moneyOff("30.00"));
        server->scriptJson(guide ? kGuidePath : kTravellerPath, ok(body));
        auto s = open(guide);
        idle();
        return s;
    }
    // Gives null both when no alert shows and when the top one is of another kind, so callers
    // assert it before using its text field.
    std::shared_ptr<AlertView> alert() { return std::dynamic_pointer_cast<AlertView>(window->topAlert()); }
};

// The held amount equals the computed 300.00 + 50.00 - 30.00, so just one total shows and
// priceComputed is absent.
TEST_F(OrderPriceView, RowsPerServiceCouponAndTotal) {
    auto s = openPriced("320.00", false);
    EXPECT_EQ(textOf(byId("priceRow0")), "￥300.00");
    EXPECT_EQ(textOf(byId("priceRow1")), "￥50.00");
    EXPECT_EQ(textOf(byId("priceRow2")), "-￥30.00");
    EXPECT_TRUE(byText("优惠抵扣券"));
    EXPECT_EQ(textOf(byId("priceTotal")), "￥320.00");
    EXPECT_FALSE(byId("priceComputed"));
    EXPECT_EQ(s->sumMoneyCents, 32000);
    // The price block is the last thing in the scroll view: the content ends 40 points below it,
    // wherever the blocks above have pushed it.
    EXPECT_DOUBLE_EQ(s->scrollView->contentSize().height, s->jiageView->frame().maxY() + 40);
}

// The held amount stays the total because it is what the order costs; the computed 320.00 is set
// beside it and does not replace it.
TEST_F(OrderPriceView, AHeldAmountOtherThanTheSumShowsTheSumStruckOut) {
    openPriced("300.00", false);
    shot("order_detail_price_differs");
    EXPECT_EQ(textOf(byId("priceTotal")), "￥300.00");
    EXPECT_EQ(textOf(byId("priceComputed")), "￥320.00");
}

// Amounts with one decimal show whether text is passed through or formatted. The sum still comes
// out at 300.00 + 50.50 - 30.50 = 320.00, so display and arithmetic are checked separately.
TEST_F(OrderPriceView, EntriesACouponAndTheHeldAmountShowAsTheServerWroteThem) {
    Value order = pricedOrder("300.5");
    Value content = Value::parse(order["content"].stringValue()).value_or(Value::object());
    Value services = content["serviceList"];
    Value pickUp = services[size_t(1)];
    pickUp.set("PRICE", Value::object({{"price", Value::array({"40.00", "50.5"})}}).toJson());
    // The service is read out as a value, changed and written back; the same has to happen for the
    // list and the content string, or the order would keep the old price.
    services.at(1) = pickUp;
    content.set("serviceList", services);
    order.set("content", content.toJson());
    Value body = detailBody(order, false);
    body.set("lsTicket", moneyOff("30.5"));
    server->scriptJson(kTravellerPath, ok(body));
    auto s = open(false);
    idle();
    shot("order_detail_price_as_sent");
    // A per-day row is computed; the pick-up's entry, the coupon and the held amount are as sent.
    EXPECT_EQ(textOf(byId("priceRow0")), "￥300.00");
    EXPECT_EQ(textOf(byId("priceRow1")), "￥50.5");
    EXPECT_EQ(textOf(byId("priceRow2")), "-￥30.5");
    EXPECT_EQ(textOf(byId("priceTotal")), "￥300.5");
    EXPECT_EQ(textOf(byId("priceComputed")), "￥320.00");
    EXPECT_EQ(s->sumMoneyCents, 32000);
}

// A negative amount, words a float parser would accept, an exponent and a number too long for the
// cents type. None may be shown as the total or read as zero; the rows are sound, so their sum
// still shows.
TEST_F(OrderPriceView, AHeldAmountThatIsNoPlainAmountShowsDashesBesideTheSum) {
    for (const char* held : {"-590.00", "NaN", "inf", "1e+308", "99999999999999999999999"}) {
        SCOPED_TRACE(held);
        openPriced(held, false);
        if (std::string(held) == "NaN") shot("order_detail_price_unreadable");
        EXPECT_EQ(textOf(byId("priceTotal")), "--");
        EXPECT_EQ(textOf(byId("priceComputed")), "￥320.00");
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// A hostile record: days or travellers that would wrap, an entry past the
// price ceiling, rows adding up past the order ceiling. No row shows a
// wrapped amount or ￥0.00 in place of one: past a ceiling or outside its
// table a row is unpriced, and then, as with a sum past the order ceiling,
// no computed sum is set beside the held amount.
TEST_F(OrderPriceView, HostileRecordsShowNoPriceNeverAWrappedOne) {
    struct Case {
        const char* what;
        std::string days, travellers, walk, pickUp;
        std::string row0, row1;
        const char* computed;  // nullptr when none shows
    };
    // The value is 4294967298. Cut to 32 bits it becomes 2, which would quietly pick the second
    // price entry for a party of four billion.
    const std::string wraps = std::to_string((int64_t(1) << 32) + 2);  // 2 through a narrowing cast
    // The largest day count whose product with the top price stays within the order ceiling. In
    // the last case the walk's row therefore lands exactly on the ceiling and is still shown,
    // while the other row takes the sum past it.
    const std::string ceilingDays = std::to_string(rules::kMaxOrderCents / rules::kMaxPriceCents);
    const std::vector<Case> cases = {
        {"days past int64's half", "9223372036854775807", "2", "100.00", "50.00", "暂无", "￥50.00", nullptr},
        {"travellers that wrap to 2", "3", wraps, "100.00", "50.00", "暂无", "暂无", nullptr},
        {"a pick-up past the price ceiling", "3", "2", "100.00", "5764607523034234.89", "￥300.00", "暂无", nullptr},
        {"rows past the order ceiling", ceilingDays, "2", "1000000.00", "50.00",
         "￥" + plat::formatCents(rules::kMaxOrderCents), "￥50.00", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Value order = pricedOrder("320.00");
        Value content = Value::parse(order["content"].stringValue()).value_or(Value::object());
        Value services = content["serviceList"];
        // The first entry becomes 0.01 in both services, so a row that picked the wrong entry
        // would show up as a tiny amount. The second entry holds the price under test.
        for (size_t i = 0; i < services.count(); ++i) {
            Value s = services[i];
            s.set("PRICE", Value::object({{"price", Value::array({"0.01", i == 0 ? c.walk : c.pickUp})}}).toJson());
            services.at(i) = s;
        }
        content.set("serviceList", services);
        order.set("content", content.toJson());
        order.set("days", c.days);
        order.set("tp_run_num", c.travellers);
        Value body = detailBody(order, false);
        body.set("lsTicket", moneyOff("30.00"));
        server->scriptJson(kTravellerPath, ok(body));
        open(false);
        idle();
        EXPECT_EQ(textOf(byId("priceRow0")), c.row0);
        // The pick-up depends on the traveller count but not on the days, so it stays priced when
        // the days are absurd and turns unpriced when the travellers are.
        EXPECT_EQ(textOf(byId("priceRow1")), c.row1);
        EXPECT_EQ(textOf(byId("priceTotal")), "￥320.00");
        if (c.computed)
            EXPECT_EQ(textOf(byId("priceComputed")), c.computed);
        else
            EXPECT_FALSE(byId("priceComputed"));
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// A first-screens order of transfers alone has trips and no traveller
// count: both roles read its trips, and its transfers priced once for the
// party make the total.
TEST_F(OrderPriceView, AnOrderOfTransfersAloneCountsItsTripsAndPricesEachTransfer) {
    Value order = orderRecord("1");
    // An empty tp_run_num makes the screen turn to pp_num, and the title changes with it, so 3
    // reads as trips and not as people.
    order.set("tp_run_num", "");
    order.set("pp_num", "3");
    order.set("days", "2");
    order.set("cny_money", "1200.50");
    Value content = Value::parse(order["content"].stringValue()).value_or(Value::object());
    Value services = Value::array();
    // Each transfer has a single price entry, taken once: neither the 3 trips nor the 2 days
    // multiply it. 900.00 + 300.50 = 1200.50 matches the held amount, so no computed sum is set
    // beside it.
    services.push(Value::object({{"ID", "1"}, {"SERVICE_TITLE", "带车接机"}, {"SERVICE_TYPE", "43"},
                                 {"PRICE", Value::object({{"price", Value::array({"900.00"})}}).toJson()}}));
    services.push(Value::object({{"ID", "2"}, {"SERVICE_TITLE", "徒步送机"}, {"SERVICE_TYPE", "42"},
                                 {"PRICE", Value::object({{"price", Value::array({"300.5"})}}).toJson()}}));
    content.set("serviceList", services);
    order.set("content", content.toJson());
    for (bool guide : {false, true}) {
        SCOPED_TRACE(guide ? "guide" : "traveller");
        scriptOrder(order, false, guide);
        auto s = open(guide);
        idle();
        shot(guide ? "order_detail_transfers_guide" : "order_detail_transfers_traveller");
        EXPECT_EQ(textOf(byId("travellerTitle")), "接送次数");
        EXPECT_EQ(textOf(byId("travellerCount")), "3次");
        // The title must end before the count begins, so the two labels do not overlap on their
        // line.
        EXPECT_LE(byId("travellerTitle")->frame().maxX(), byId("travellerCount")->frame().minX());
        EXPECT_EQ(textOf(byId("servicePrice0")), "￥900.00");
        EXPECT_EQ(textOf(byId("servicePrice1")), "￥300.5");
        EXPECT_EQ(textOf(byId("priceRow0")), "￥900.00");
        EXPECT_EQ(textOf(byId("priceRow1")), "￥300.5");
        EXPECT_EQ(textOf(byId("priceTotal")), "￥1200.50");
        EXPECT_FALSE(byId("priceComputed"));
        EXPECT_EQ(s->sumMoneyCents, 120050);
        // Neither the unpriced text nor a count of zero people may appear, which is what reading
        // the empty traveller count as 0 would lead to.
        EXPECT_FALSE(byText(rules::kUnpricedText));
        EXPECT_FALSE(byText("0人"));
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// Follows a price change from the guide's alert to the request, and from its answer to the rebuilt
// sheet. The detail updates its own record and posts once; it does not load the order again.
TEST_F(OrderPriceView, TheGuideChangesThePriceOfAnUnpaidOrder) {
    auto s = openPriced("320.00", true);
    server->clear();
    server->scriptJson("/order15/setPrice", ok(Value::object({{"setPrice", 1}})));
    tapOn(byText("修改价格"));
    auto a = alert();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->title, "修改订单价格");
    EXPECT_EQ(a->message, "￥320.00");
    auto field = a->textFieldAtIndex(0);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholder, "请输入你要修改的价格");
    field->becomeFirstResponder();
    // typeText returns how many characters were accepted, so the limit of six shows in the return
    // value as well as in the text.
    EXPECT_EQ(field->typeText("2800009"), 6u);  // the seventh digit is refused
    EXPECT_EQ(field->text(), "280000");
    field->setText("");
    // The letter is dropped and typing goes on, leaving 280. The amount is then sent with two
    // decimals, as 280.00, the same form the record keeps.
    field->typeText("28a0");
    EXPECT_EQ(field->text(), "280");
    a->pressButtonAtIndex(1);
    idle();
    auto reqs = server->requestsTo("/order15/setPrice");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(argsOf(reqs[0])["orderid"].stringValue(), "20260513001");
    EXPECT_EQ(argsOf(reqs[0])["price"].stringValue(), "280.00");
    advance(0.4);
    EXPECT_TRUE(toastShows("修改成功"));
    // The held amount changes and the rows do not, so the old sum of 320.00 now appears beside the
    // new total.
    EXPECT_EQ(s->dataDic["cny_money"].stringValue(), "280.00");
    EXPECT_EQ(textOf(byId("priceTotal")), "￥280.00");
    EXPECT_EQ(textOf(byId("priceComputed")), "￥320.00");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["Status"].stringValue(), "0");
    // One sheet, one countdown.
    size_t sheets = 0;
    // The sheet is rebuilt after the change. Counting by identifier catches an old sheet left
    // beneath the new one, which a lookup by identifier alone would not show.
    for (auto& v : s->view()->subviews()) sheets += v->accessibilityIdentifier == "orderSheet";
    EXPECT_EQ(sheets, 1u);
    // The count goes on by one a second from the loaded value.
    EXPECT_EQ(s->seconds, 900);
    EXPECT_TRUE(s->countdownRunning());
    advance(1);
    EXPECT_EQ(s->seconds, 899);
    shot("order_detail_price_changed");
}

// The record still says 900 seconds when the price changes after 600. A rebuild that read it again
// would give the traveller ten extra minutes, so the count has to continue from 300.
TEST_F(OrderPriceView, APriceChangeKeepsTheTimeThatHasRunOut) {
    auto s = openPriced("320.00", true);
    const auto depth = nav->viewControllers().size();
    advance(600);
    EXPECT_EQ(s->seconds, 300);
    server->scriptJson("/order15/setPrice", ok(Value::object({{"setPrice", 1}})));
    tapOn(byText("修改价格"));
    ASSERT_TRUE(alert());
    alert()->textFieldAtIndex(0)->setText("280");
    alert()->pressButtonAtIndex(1);
    idle();
    EXPECT_EQ(s->dataDic["cny_money"].stringValue(), "280.00");
    // The rebuilt sheet goes on counting from where the clock was, not from the load.
    EXPECT_EQ(s->seconds, 300);
    // 299 of the 300 seconds pass with the detail still open; the next one expires it. This shows
    // that the timer kept its pace through the rebuild.
    advance(299);
    EXPECT_EQ(nav->topViewController(), s);
    EXPECT_TRUE(s->countdownRunning());
    advance(1);
    advance(0.4);
    EXPECT_TRUE(toastShows("订单已过期"));
    advance(1);
    settle();
    EXPECT_EQ(nav->viewControllers().size(), depth - 1);
}

TEST_F(OrderPriceView, ARefusedChangeLeavesTheAmount) {
    auto s = openPriced("320.00", true);
    // The answer itself succeeds, and the refusal is in setPrice being 0. The screen has to look
    // at that value, and must neither change its record nor post.
    server->scriptJson("/order15/setPrice", ok(Value::object({{"setPrice", "0"}})));
    tapOn(byText("修改价格"));
    ASSERT_TRUE(alert());
    alert()->textFieldAtIndex(0)->setText("99");
    alert()->pressButtonAtIndex(1);
    idle();
    advance(0.4);
    EXPECT_TRUE(toastShows("修改价格失败"));
    EXPECT_EQ(s->dataDic["cny_money"].stringValue(), "320.00");
    EXPECT_EQ(textOf(byId("priceTotal")), "￥320.00");
    EXPECT_TRUE(posted.empty());
}

// The detail has more than one kind of request that a lapse can interrupt. After the login it must
// resend the price change with the amount entered, 250.00, and not fall back to loading the order.
TEST_F(OrderPriceView, ALapsedSessionRepeatsThePriceChangeNotTheLoad) {
    openPriced("320.00", true);
    server->clear();
    server->scriptJson("/login", ok(Value::object({{"user", user()}, {"services", Value::object()}})));
    // setPrice comes as the string 1 here and as the number 1 in the tests above; both count as
    // success.
    server->scriptSequence("/order15/setPrice", {{200, {}, fail("0107", "登录已失效").toJson()},
                                                 {200, {}, ok(Value::object({{"setPrice", "1"}})).toJson()}});
    tapOn(byText("修改价格"));
    ASSERT_TRUE(alert());
    alert()->textFieldAtIndex(0)->setText("250");
    alert()->pressButtonAtIndex(1);
    idle();
    idle();
    EXPECT_EQ(paths(), (std::vector<std::string>{"/order15/setPrice", "/login", "/order15/setPrice"}));
    EXPECT_EQ(argsOf(server->requestsTo("/order15/setPrice")[1])["price"].stringValue(), "250.00");
    EXPECT_EQ(textOf(byId("priceTotal")), "￥250.00");
}

}  // namespace

namespace {

// A refund quote as the server sends it, with the keys spelled the way the screen reads them. The
// rules become the lines of the policy, and type selects the one that applies, counted from zero:
// type 1 marks the second rule.
Value quote(const char* type, std::initializer_list<const char*> rules) {
    Value datas = Value::array();
    for (const char* r : rules) datas.push(r);
    return Value::object({{"cny_money", "1200.50"},
                          {"moeny", "600.25"},
                          {"back_name", "中等"},
                          {"datas", datas},
                          {"type", type},
                          {"content", "{}"}});
}

// Adds a loaded order with an empty request log, and a scripted login for the tests in which the
// session lapses.
class OrderCancelRefund : public OrderDetail {
protected:
    // The log is cleared once the load has finished, so paths() in these tests starts with the
    // first request a tap causes. Answers are scripted after this call.
    std::shared_ptr<YTOrderDetails15ViewController> openStatus(const char* status) {
        scriptOrder(orderRecord(status, "900"));
        auto s = open();
        idle();
        server->clear();
        return s;
    }
    void loginScripted() {
        server->scriptJson("/login", ok(Value::object({{"user", user()}, {"services", Value::object()}})));
    }
};

// Declining must send nothing and leave the order as it was; confirming sends one request, posts
// once and takes the person back after the toast.
TEST_F(OrderCancelRefund, CancellingAnUnpaidOrderTellsTheListsAndLeaves) {
    auto s = openStatus("0");
    server->scriptJson("/personal/cancelOrder", ok(Value("")));
    tapOn(byText("取消订单"));
    auto alert = window->topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertMessage(), "是否确认取消订单");
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"取消", "确定"}));
    alert->pressButton("取消");
    settle();
    EXPECT_TRUE(server->requests().empty());
    tapOn(byText("取消订单"));
    window->topAlert()->pressButton("确定");
    idle();
    ASSERT_EQ(paths(), (std::vector<std::string>{"/personal/cancelOrder"}));
    EXPECT_EQ(argsOf(server->requests()[0])["order_id"].stringValue(), "20260513001");
    advance(0.4);
    EXPECT_TRUE(toastShows("订单取消成功"));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["Status"].stringValue(), "0");
    // The timer stops as soon as the cancellation succeeds, before the pop, so the order cannot
    // also expire while its toast shows.
    EXPECT_FALSE(s->countdownRunning());
    advance(0.7);
    settle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // Well past the 900 seconds the order had, so a timer still running would have posted by now.
    advance(2000);
    EXPECT_EQ(posted.size(), 1u);  // no expiry after the cancellation
}

// The confirmation is not asked for again after the login: the same request goes out with the same
// order id, and the lists are told once, after the success.
TEST_F(OrderCancelRefund, ALapsedCancellationIsSentAgainAfterTheReLogin) {
    openStatus("0");
    loginScripted();
    server->scriptSequence("/personal/cancelOrder",
                           {{200, {}, fail("0107", "登录已失效").toJson()}, {200, {}, ok(Value("")).toJson()}});
    tapOn(byText("取消订单"));
    window->topAlert()->pressButton("确定");
    idle();
    idle();
    EXPECT_EQ(paths(), (std::vector<std::string>{"/personal/cancelOrder", "/login", "/personal/cancelOrder"}));
    EXPECT_EQ(argsOf(server->requestsTo("/personal/cancelOrder")[1])["order_id"].stringValue(), "20260513001");
    EXPECT_EQ(posted.size(), 1u);
}

// A refund takes two requests: the quote when the button is tapped, and the application when the
// person goes on from the quote. The view shows the amount paid, the amount due back and the
// policy before anything is applied.
TEST_F(OrderCancelRefund, TheQuoteIsShownAndTheRefundApplied) {
    openStatus("1");
    server->scriptJson("/personal/queryBackMoeny", ok(quote("1", {"出行前7天取消，全额退款", "出行前3天取消，退款50%", "出行前1天取消，不退款"})));
    server->scriptJson("/personal/backMoenyDo", ok(Value("")));
    tapOn(byText("申请退款"));
    advance(0.7);
    shot("order_refund_quote");
    ASSERT_TRUE(byId("refundView"));
    EXPECT_EQ(textOf(byId("refundOrderMoney")), "￥1200.50");
    EXPECT_EQ(textOf(byId("refundDue")), "￥600.25");
    EXPECT_EQ(textOf(byId("refundPolicy")), "中等");
    auto second = std::dynamic_pointer_cast<Label>(byId("refundRule1"));
    auto first = std::dynamic_pointer_cast<Label>(byId("refundRule0"));
    ASSERT_TRUE(first && second);
    // The quote has type 1, so the rule at index 1, with half the money back, carries the
    // highlight colour and the first rule does not.
    EXPECT_EQ(second->textColor, Color::rgb(250, 90, 93));
    EXPECT_NE(first->textColor, Color::rgb(250, 90, 93));
    tapOn(byText("继续退款"));
    idle();
    EXPECT_EQ(paths(), (std::vector<std::string>{"/personal/queryBackMoeny", "/personal/backMoenyDo"}));
    EXPECT_FALSE(byId("refundView"));
    advance(0.4);
    EXPECT_TRUE(toastShows("退款成功"));
    ASSERT_EQ(posted.size(), 1u);
    // The posted status is the one the order had before the refund, 1; the tests on unpaid orders
    // see 0 in the same way.
    EXPECT_EQ(posted[0]["Status"].stringValue(), "1");
    advance(0.9);
    settle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// With type 3 the person is told that the policy gives no refund, and the application is not sent,
// though the button can still be tapped.
TEST_F(OrderCancelRefund, APolicyWithoutRefundSendsNothingAndTheQuoteIsKept) {
    openStatus("1");
    server->scriptJson("/personal/queryBackMoeny", ok(quote("3", {"a", "b", "c", "出行当天不退款"})));
    tapOn(byText("申请退款"));
    advance(0.7);
    tapOn(byText("继续退款"));
    advance(0.4);
    EXPECT_TRUE(toastShows("根据退订政策不能退款"));
    EXPECT_EQ(paths(), (std::vector<std::string>{"/personal/queryBackMoeny"}));
    // Abandoned, then asked again: the same quote, no request.
    advance(2);
    // The quote is fetched once for the screen and kept, so paths() still holds one request after
    // the second tap.
    tapOn(byText("申请退款"));
    advance(0.7);
    ASSERT_TRUE(byId("refundView"));
    tapOn(byText("放弃退款"));
    advance(0.7);
    EXPECT_FALSE(byId("refundView"));
    EXPECT_EQ(paths(), (std::vector<std::string>{"/personal/queryBackMoeny"}));
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

// A refusal must not set off the delayed pop that follows a success. Three seconds later the
// detail is still there with its refund button, so the person can try again.
TEST_F(OrderCancelRefund, AFailedRefundKeepsTheDetailAndItsBar) {
    openStatus("1");
    // This quote has no rules at all, so the view also has to build with an empty list.
    server->scriptJson("/personal/queryBackMoeny", ok(quote("0", {})));
    server->scriptJson("/personal/backMoenyDo", fail("0002", "退款失败"));
    tapOn(byText("申请退款"));
    advance(0.7);
    tapOn(byText("继续退款"));
    idle();
    advance(0.4);
    EXPECT_TRUE(toastShows("退款失败"));
    advance(3);
    settle();
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_TRUE(byText("申请退款"));
    EXPECT_TRUE(posted.empty());
}

// With the load, the price change and the cancellation, this is the fourth request that has to be
// repeated as itself after a login. The view opens from the second answer.
TEST_F(OrderCancelRefund, ALapsedQuoteRepeatsTheQuoteNotTheLoad) {
    openStatus("1");
    loginScripted();
    server->scriptSequence("/personal/queryBackMoeny",
                           {{200, {}, fail("0107", "登录已失效").toJson()}, {200, {}, ok(quote("0", {"x"})).toJson()}});
    tapOn(byText("申请退款"));
    idle();
    idle();
    EXPECT_EQ(paths(), (std::vector<std::string>{"/personal/queryBackMoeny", "/login", "/personal/queryBackMoeny"}));
    advance(0.7);
    EXPECT_TRUE(byId("refundView"));
}

// The pop after a refund is delayed, and another screen can arrive in between. It must then be
// skipped, as it is after an expiry.
TEST_F(OrderCancelRefund, ThePopAfterARefundLeavesAScreenAboveAlone) {
    openStatus("1");
    server->scriptJson("/personal/queryBackMoeny", ok(quote("0", {"x"})));
    server->scriptJson("/personal/backMoenyDo", ok(Value("")));
    tapOn(byText("申请退款"));
    advance(0.7);
    tapOn(byText("继续退款"));
    idle();
    auto above = std::make_shared<YTBaseViewController>();
    nav->pushViewController(above, false);
    advance(2);
    settle();
    EXPECT_EQ(nav->topViewController(), above);
    EXPECT_EQ(nav->viewControllers().size(), 3u);
}

}  // namespace

namespace {

// Both roles reach the same refund screen, which gets the complete order, content included, and
// not the two fields the payment screen receives.
TEST_F(OrderDetail, RefundInformationButtonsOpenTheScreenWithTheWholeOrder) {
    for (bool guide : {false, true}) {
        SCOPED_TRACE(guide);
        scriptOrder(orderRecord("4"), false, guide);
        server->scriptJson("/personal/queryBackMoeny", fail("0001", "x"));
        open(guide);
        idle();
        settle();
        auto bar = byId("orderBar");
        ASSERT_TRUE(bar);
        // The button is looked up inside the bar, by title, so another view showing the same words
        // cannot be tapped in its place.
        ViewPtr button;
        for (auto& v : bar->subviews())
            if (auto b = std::dynamic_pointer_cast<Button>(v); b && b->currentTitle() == "退款信息") button = b;
        tapOn(button);
        advance(1);
        auto info = std::dynamic_pointer_cast<YTBackOrderDetailsViewController>(nav->topViewController());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->guideDic["id"].stringValue(), "20260513001");
        EXPECT_EQ(info->guideDic["status"].stringValue(), "4");
        EXPECT_TRUE(info->guideDic.has("content")) << "the whole order";
        EXPECT_FALSE(info->isChoice);
        nav->popToRootViewControllerAnimated(false);
        settle();
        advance(3);
    }
}

}  // namespace

namespace {

// The guide's bar has tags of its own for a refunded order, and with an itinerary on the record it
// also offers the trip. Building the sheet a second time must replace the bar, not add another.
TEST_F(OrderDetail, AGuidesRefundedOrderEndsInItsOwnBarAndThePlaceReadsGreyThenBlack) {
    Value order = orderRecord("4");
    order.set("itinerary_id", "9");
    order.set("travel_status", "3");
    scriptOrder(order, true, true);
    auto s = open(true);
    idle();
    shot("order_detail_guide_refunded");
    EXPECT_EQ(textOf(byId("orderState")), "已退款");
    EXPECT_EQ(barButtons(), (std::vector<std::pair<std::string, int64_t>>{
                                {"联系游客", 2111}, {"退款信息", 2201}, {"查看行程", 2112}}));
    // One bar after a second build of the sheet.
    s->choiceReserveView();
    size_t bars = 0;
    for (const auto& v : s->view()->subviews()) bars += v->accessibilityIdentifier == "orderBar";
    EXPECT_EQ(bars, 1u);
    std::shared_ptr<Label> place;
    // Walks the view tree for the label by its full text, because it has no identifier to look up.
    // A std::function is used since the lambda has to call itself by name.
    std::function<void(const ViewPtr&)> walk = [&](const ViewPtr& v) {
        if (auto l = std::dynamic_pointer_cast<Label>(v); l && l->attributedText() && textOf(l) == "地点：法国 巴黎")
            place = l;
        for (const auto& sub : v->subviews()) walk(sub);
    };
    walk(s->scrollView);
    ASSERT_TRUE(place);
    // The label part 地点： takes up three characters, at 0 to 2, so index 3 is the first character
    // of the place. Checking 0 and 3 therefore tests both sides of the colour change, with
    // positions counted in characters and not in UTF-8 bytes.
    EXPECT_EQ(place->attributedText()->colorAt(0), Color::rgb(130, 130, 130));
    EXPECT_EQ(place->attributedText()->colorAt(3), Color::black());
    tapOn(byText("退款信息"));
    EXPECT_EQ(nav->topViewController()->className(), "YTBackOrderDetailsViewController");
}

}  // namespace
