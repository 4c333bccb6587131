/*
 * Drives the guide and line confirmation screens against a scripted server and checks their
 * labels, their totals and the exact arguments they send. A test builds a booking value, hands it
 * to `open`, taps rows by their text, then reads labels and the server's request log. Coupons
 * arrive through the web chooser: tapping the coupon row opens it, and a bridge call made in its
 * page carries the answer back to the confirmation. `SetUp` scripts the answers for a normal run,
 * and a test scripts the same path again to replace one. The looping tests that open screens pop
 * them before the next round, since the navigation stack and the request log are shared within a
 * test.
 */
#include <gtest/gtest.h>

#include "account/YTWebCouponViewController.h"
#include "booking/BookingFixture.h"
#include "booking/YTChoiceConfirmResViewController.h"
#include "booking/YTChoicePaymentViewController.h"
#include "booking/YTChoiceReserve15ViewController.h"
#include "booking/YTTravelConfirmResViewController.h"

using namespace plat;
using bookingtest::BookingTest;
using bookingtest::service;

namespace {

// A guide booking for two people over three dates. The second price of each service is the one for
// a party of 2: service 71 counts per day, 180.00 x 3 = 540.00, and service 72 counts once, 50.00,
// which gives the 590.00 that tests below spell out. Changing the dates, the party or the prices
// here shifts those expectations.
Value guideBooking() {
    Value b = bookingtest::guideRecord();
    b.set("renshu", "2");
    b.set("date", Value::array({"20260514", "20260515", "20260516"}));
    b.set("serviceList", Value::array({service("71", "51", "徒步陪游", {"100.00", "180.00"}),
                                       service("72", "41", "带车接机", {"50.00", "50.00"})}));
    // One id is a number and the other is text on purpose: the order must send them back in the
    // types they came in, as `[11, "12"]`.
    b.set("insurance", Value::object({{"ls", Value::array({Value::object({{"id", 11}, {"INSURANCE_NAME", "甲"}}),
                                                           Value::object({{"id", "12"}, {"INSURANCE_NAME", "乙"}})})},
                                      {"json", "{}"}}));
    b.set("phone", "13800000000");
    b.set("weixin", "");
    b.set("beizhu", "带老人");
    // The flight belongs to the service with the same id, and the order sends the two joined as
    // "72,CA933". An entry with an empty name is left out of the order.
    b.set("hangBan", Value::array({Value::object({{"id", "72"}, {"serviceType", "41"}, {"name", "CA933"}})}));
    // The total label is not read from this field: with other service entries the screen shows
    // 592.00 while this still says 590.00.
    b.set("sumMoney", "590.00");
    return b;
}

// A line booking for two people. Its date is a single text, not a list, and nothing is multiplied
// by the days: package 1800.00 plus service 150.00 gives 1950.00, although `day` reads three days.
Value lineBooking() {
    Value b = Value::object({{"id", "2001"},
                             {"userID", "1001"},
                             {"areaCity", "330"},
                             {"name", "巴黎三日游"},
                             {"coverIMG", ""},
                             {"conntry", "法国"},
                             {"city", "巴黎"},
                             {"day", "3天"},
                             {"price", bookingtest::priceText({"1000.00", "1800.00"})},
                             {"renshu", "2"},
                             {"date", "20260518"},
                             {"serviceList", Value::array({service("73", "1", "本地晚餐", {"100.00", "150.00"})})},
                             {"phone", "13800000000"},
                             {"weixin", "wx"},
                             {"beizhu", ""},
                             {"hangBan", Value::array()},
                             {"sumMoney", "1950.00"}});
    return b;
}

// Fixture for both confirmation screens: a usable-coupon count of 2, a chooser page and an
// accepted order for each screen are ready before a test starts.
class Confirmation : public BookingTest {
protected:
    void SetUp() override {
        BookingTest::SetUp();
        // The count may come as a number, as here, or as text: another test answers "0" and
        // expects the same kind of label.
        server->scriptJson("/ticket/enable/count", ok(Value::object({{"count", 2}})));
        html("/ticket/jsp/enable");
        // The two screens post their orders to different paths, and the ids differ so that a test
        // can tell from the payment screen whose answer reached it.
        server->scriptJson("/order15/add", ok(Value::object({{"order", Value::object({{"id", "880001"}, {"cny_money", "540.00"}})}})));
        server->scriptJson("/choice/addOrder",
                           ok(Value::object({{"orderInfo", Value::object({{"id", "990001"}, {"cny_money", "1900.00"}})}})));
    }
    // Opens a confirmation screen of the given class on a booking and returns once it has loaded,
    // so the coupon count request is already in the server's log. It returns a value, so gtest's
    // `ASSERT_` macros, which need a void function, cannot be used inside.
    template <class T>
    std::shared_ptr<T> open(const Value& booking) {
        auto c = std::make_shared<T>();
        // Must come before the push: the screen takes its days from the booking as it loads, and
        // later changes to `dataDic` do not reach them.
        c->dataDic = booking;
        push(c);
        idle();
        settle();
        return c;
    }
    void chooseCoupon(const Value& coupon) { answerChooser(coupon.toJson()); }
    // The chooser opened from the coupon row, then its page answering.
    void answerChooser(const std::string& argument) {
        // The row is found by its text, so the confirmation must be on top when this runs. A
        // failed `ASSERT_` below ends only this helper; the calling test runs on and fails at its
        // own later checks.
        tapText("选择优惠券");
        idle();
        ASSERT_TRUE(top<YTWebCouponViewController>());
        ASSERT_TRUE(driver().navigateWeb(bridge("sendDataFromClient", argument)));
        settle();
    }
    std::string totalText(const std::shared_ptr<BookingConfirmScreen>& c) { return textOf(c->sumLab); }
    // Views of the screen reading exactly the text, scrolled into sight or not.
    size_t reading(const ViewPtr& root, const std::string& text) {
        // Counts the root itself as well as its descendants, and only whole-text matches: "￥50.5"
        // does not count a label reading "￥50.50". That is what lets a test tell an amount shown
        // as sent from a reformatted one.
        size_t n = textOf(root) == text ? 1 : 0;
        for (const auto& v : root->subviews()) n += reading(v, text);
        return n;
    }
};

// `qtype` decides how `qmoney` is used: "201" makes it the new total, while "101" and "7" take it
// off the sum. The name shown in the coupon row is built from the id, so "q1" reads "券q1".
Value coupon(const char* id, const char* type, const char* money) {
    return Value::object({{"qid", id}, {"name", std::string("券") + id}, {"qtype", type}, {"qmoney", money}});
}

// Follows one guide booking from loading through two coupon choices to the payment screen,
// checking the arguments of each request on the way.
TEST_F(Confirmation, GuideBookingWithACouponCreatesTheOrder) {
    auto c = open<YTTravelConfirmResViewController>(guideBooking());
    const auto count = server->requestsTo("/ticket/enable/count");
    ASSERT_EQ(count.size(), 1u);
    // This request and the chooser page below write the same facts differently: the area is "33"
    // here and "330" there, and the money has two decimals here and six there. Both forms are
    // compared exactly.
    EXPECT_EQ(argsOf(count[0]),
              Value::object({{"area_id", "33"}, {"payUid", "1"}, {"money", "590.00"}, {"sel_line", "0"}}));
    for (const char* text : {"小王", "2人", "3天", "￥540.00", "￥50.00", "被投保人2", "乙", "CA933", "暂未填写", "带老人", "2张可用"})
        EXPECT_TRUE(shows(text)) << text;
    EXPECT_EQ(totalText(c), "合计:￥590.00");
    shot("guide_confirm");

    chooseCoupon(coupon("q1", "101", "50.00"));
    EXPECT_EQ(topClass(), "YTTravelConfirmResViewController");
    const auto page = server->requestsTo("/ticket/jsp/enable");
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(Value::parse(page[0].queryParam("plainText")).value_or(Value()),
              Value::object({{"payUid", "1"}, {"area_id", "330"}, {"sel_line", "0"}, {"money", "590.000000"}}));
    EXPECT_TRUE(shows("-￥50.00"));
    // A type "101" coupon is taken off: 590.00 - 50.00 = 540.00. The badge with the usable count
    // is then hidden.
    EXPECT_EQ(totalText(c), "合计:￥540.00");
    EXPECT_EQ(c->badgeLab->alpha(), 0);
    // A second coupon replaces the first; the chooser is told the current one.
    tapText("选择优惠券");
    idle();
    EXPECT_EQ(top<YTWebCouponViewController>()->CouponID, "q1");
    ASSERT_TRUE(driver().navigateWeb(bridge("sendDataFromClient", coupon("q2", "201", "99.00").toJson())));
    settle();
    EXPECT_EQ(textOf(c->couponLab), "券q2");
    // Type "201" sets the total to 99.00. The deduction is worked out from the full sum, 590.00 -
    // 99.00 = 491.00; starting from the 540.00 left by the first coupon would give 441.00.
    EXPECT_EQ(totalText(c), "合计:￥99.00");
    EXPECT_TRUE(shows("-￥491.00"));
    shot("guide_confirm_coupon");

    tapText("提交订单");
    idle();
    settle();
    const auto orders = server->requestsTo("/order15/add");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].queryParam("agent"), "");
    // The whole argument object is compared, so an extra or missing key fails too. The empty
    // `weixin` is still sent, and only the second coupon's id goes along.
    EXPECT_EQ(argsOf(orders[0]), Value::object({{"area_id", "33"},
                                                {"serve_uid", "7"},
                                                {"game_num", "2"},
                                                {"phone", "13800000000"},
                                                {"weixin", ""},
                                                {"remark", "带老人"},
                                                {"saverTicketId", "q2"},
                                                {"service_ids", Value::array({"71", "72"})},
                                                {"insurance_ids", Value::array({11, "12"})},
                                                {"fligt", Value::array({"72,CA933"})},
                                                {"dates", Value::array({"20260514", "20260515", "20260516"})}}));
    auto pay = top<YTChoicePaymentViewController>();
    ASSERT_TRUE(pay);
    EXPECT_TRUE(pay->isChoice);
    // The id is the one in the scripted order answer, which shows that the payment screen was
    // handed the server's order and not the booking.
    EXPECT_EQ(pay->guideDic["id"], "880001");
}

// Checks the edges of the coupon arithmetic against a sum of 590.00. A deduction of 600.00 is
// capped at the sum, so the row says 590.00 and the total stops at 0.00; one cent off gives
// 589.99.
TEST_F(Confirmation, CouponKindsNeverMakeTheTotalNegative) {
    struct Case {
        Value coupon;
        const char* deduction;
        const char* total;
    } cases[] = {
        {coupon("a", "101", "600.00"), "-￥590.00", "合计:￥0.00"},
        // The price the coupon sets, above the sum: the row says what it adds.
        {coupon("b", "201", "999.00"), "+￥409.00", "合计:￥999.00"},
        {coupon("c", "7", "0.01"), "-￥0.01", "合计:￥589.99"},
    };
    for (const auto& k : cases) {
        auto c = open<YTTravelConfirmResViewController>(guideBooking());
        chooseCoupon(k.coupon);
        EXPECT_TRUE(shows(k.deduction)) << k.deduction;
        EXPECT_EQ(totalText(c), k.total);
        shot("confirm_coupon_" + k.coupon["qid"].stringValue());
        // The screen is left before the next round, so that the texts looked up then belong to the
        // new screen.
        nav->popViewControllerAnimated(false);
        settle();
    }
}

// Amounts sent with one decimal tell copied text from computed text: "180.5" x 3 days becomes
// "541.50", while "50.5" stays as it is. The totals are always computed: 541.50 + 50.5 = 592.00,
// and less the 20.5 coupon, 571.50.
TEST_F(Confirmation, EntriesAndACouponShowAsTheServerWroteThem) {
    Value guide = guideBooking();
    guide.set("serviceList", Value::array({service("71", "51", "徒步陪游", {"100.00", "180.5"}),
                                           service("72", "41", "带车接机", {"50.00", "50.5"})}));
    auto c = open<YTTravelConfirmResViewController>(guide);
    // The per-day service is computed (3 days); the pick-up's entry is as sent, in its header and its row.
    EXPECT_EQ(reading(c->view(), "￥541.50"), 2u);
    EXPECT_EQ(reading(c->view(), "￥50.5"), 2u);
    EXPECT_EQ(totalText(c), "合计:￥592.00");
    chooseCoupon(coupon("q1", "101", "20.5"));
    EXPECT_TRUE(shows("-￥20.5"));
    EXPECT_EQ(totalText(c), "合计:￥571.50");
    shot("guide_confirm_as_sent");
    nav->popViewControllerAnimated(false);
    settle();

    Value line = lineBooking();
    line.set("price", bookingtest::priceText({"1000.00", "1800.5"}));
    line.set("serviceList", Value::array({service("73", "1", "本地晚餐", {"100.00", "150.5"})}));
    auto l = open<YTChoiceConfirmResViewController>(line);
    // The package price is not multiplied, so it too keeps the server's text, in the tagged label
    // and once more on the screen. The total is 1800.5 + 150.5 = 1951.00.
    EXPECT_EQ(textOf(l->view()->viewWithTag(YTChoiceConfirmResViewController::kEscortPriceTag)), "￥1800.5");
    EXPECT_EQ(reading(l->view(), "￥1800.5"), 2u);
    EXPECT_EQ(reading(l->view(), "￥150.5"), 2u);
    EXPECT_EQ(totalText(l), "合计:￥1951.00");
}

// Covers a booking with its optional parts absent or empty: no insurance key, no dates and a
// flight without a name. The order then carries empty lists for insurance and flights, and no
// coupon key at all.
TEST_F(Confirmation, NoCouponNoInsuranceAndEmptyDays) {
    Value b = guideBooking();
    b.remove("insurance");
    b.set("date", Value::array());
    b.set("hangBan", Value::array({Value::object({{"id", "72"}, {"serviceType", "41"}, {"name", ""}})}));
    server->scriptJson("/ticket/enable/count", ok(Value::object({{"count", "0"}})));
    auto c = open<YTTravelConfirmResViewController>(b);
    for (const char* text : {"0天", "暂未填写保单信息", "0张可用", "下单后也可以进行添加或修改(选填)"})
        EXPECT_TRUE(shows(text)) << text;
    EXPECT_FALSE(shows("优惠抵扣券"));
    // With no dates the per-day service is still counted once: 180.00 + 50.00 = 230.00, even
    // though the trip row says 0 days.
    EXPECT_EQ(totalText(c), "合计:￥230.00");
    // Left without a choice: nothing changes and no registration stays.
    tapText("选择优惠券");
    nav->popViewControllerAnimated(false);
    settle();
    // Posting by hand imitates an answer that comes after the chooser was left. A registration
    // still in place would put this coupon into `CouponDic`.
    NotificationCenter::defaultCenter().post("WebCouponViewController", coupon("x", "101", "1.00"));
    EXPECT_EQ(c->CouponDic.count(), 0u);
    tapText("提交订单");
    idle();
    const Value args = argsOf(server->requestsTo("/order15/add").at(0));
    EXPECT_FALSE(args.has("saverTicketId"));
    EXPECT_EQ(args["insurance_ids"], Value::array());
    EXPECT_EQ(args["fligt"], Value::array());
}

// An answer of the chooser that holds no coupon leaves the screen holding
// none: nothing deducted, the row's own text again, no coupon in the order.
TEST_F(Confirmation, AnAnswerWithoutACouponDropsTheOneChosenBefore) {
    // `open` is a function so that each round gets a fresh screen, and it returns the common base
    // because the two screens are different classes. `fullTotal` is the total without a coupon.
    struct Screen {
        const char* name;
        std::function<std::shared_ptr<BookingConfirmScreen>()> open;
        const char* orderPath;
        const char* fullTotal;
    };
    const Screen screens[] = {
        {"guide", [this] { return open<YTTravelConfirmResViewController>(guideBooking()); }, "/order15/add",
         "合计:￥590.00"},
        {"line", [this] { return open<YTChoiceConfirmResViewController>(lineBooking()); }, "/choice/addOrder",
         "合计:￥1950.00"},
    };
    // An object without a coupon's id, one with an id but no amount, and a
    // text that is no JSON object at all (no user information).
    const char* answers[] = {"{}", R"({"qid":"q9","name":"坏券"})", "不使用优惠券"};
    for (const auto& screen : screens) {
        for (const char* answer : answers) {
            SCOPED_TRACE(std::string(screen.name) + ": " + answer);
            auto c = screen.open();
            // A valid coupon goes in first, and the two asserts after it prove that it took
            // effect. Without them the later checks would also pass on a screen that ignored the
            // chooser altogether.
            chooseCoupon(coupon("q1", "101", "50.00"));
            ASSERT_EQ(textOf(c->couponLab), "券q1");
            ASSERT_NE(totalText(c), screen.fullTotal);

            answerChooser(answer);
            EXPECT_EQ(topClass(), c->className());
            EXPECT_EQ(c->CouponDic.count(), 0u);
            EXPECT_EQ(textOf(c->couponLab), "请选择优惠券");
            EXPECT_FALSE(shows("优惠抵扣券"));
            EXPECT_FALSE(shows("-￥50.00"));
            EXPECT_EQ(totalText(c), screen.fullTotal);
            shot(std::string("confirm_coupon_dropped_") + screen.name);
            // The chooser opened again is told of no coupon.
            tapText("选择优惠券");
            idle();
            ASSERT_TRUE(top<YTWebCouponViewController>());
            EXPECT_EQ(top<YTWebCouponViewController>()->CouponID, "");
            nav->popViewControllerAnimated(false);
            settle();

            // The log keeps the orders of earlier rounds, so the check is for one more than
            // before, and the arguments are read from the last entry.
            const size_t before = server->requestsTo(screen.orderPath).size();
            tapText("提交订单");
            idle();
            settle();
            const auto orders = server->requestsTo(screen.orderPath);
            ASSERT_EQ(orders.size(), before + 1);
            EXPECT_FALSE(argsOf(orders.back()).has("saverTicketId")) << argsOf(orders.back()).toJson();
            // Submitting may have put a payment screen on top, so the round goes back to the root
            // instead of popping a single screen.
            nav->popToRootViewControllerAnimated(false);
            settle();
        }
    }
}

// The days are the booking's as the screen loaded: what the trip row counts,
// the prices multiply and the order sends, whatever the booking holds later.
TEST_F(Confirmation, TheDaysAreKeptFromTheBookingAsTheScreenLoads) {
    auto c = open<YTTravelConfirmResViewController>(guideBooking());
    const Value days = Value::array({"20260514", "20260515", "20260516"});
    EXPECT_EQ(c->dateAry, days);
    EXPECT_TRUE(shows("3天"));
    // The booking now holds one other day, yet the order must still send the three days kept in
    // `dateAry` when the screen loaded.
    c->dataDic.set("date", Value::array({"20260601"}));
    tapText("提交订单");
    idle();
    EXPECT_EQ(argsOf(server->requestsTo("/order15/add").at(0))["dates"], days);
    nav->popViewControllerAnimated(false);
    settle();

    Value b = guideBooking();
    b.set("date", "20260514");  // not a list: no days
    auto d = open<YTTravelConfirmResViewController>(b);
    EXPECT_EQ(d->dateAry, Value::array());
    EXPECT_TRUE(shows("0天"));
}

// Goes through three failures in turn: the coupon count fails, the order is refused, and the order
// is accepted without an order in the answer. The user keeps a way back after the first and stays
// on the confirmation after the other two.
TEST_F(Confirmation, FailuresLeaveTheScreenUsable) {
    server->scriptJson("/ticket/enable/count", fail("9999", "系统繁忙"));
    auto c = open<YTTravelConfirmResViewController>(guideBooking());
    EXPECT_TRUE(toastShows("系统繁忙"));
    // When the count request fails the content is not built at all, and no load-failed view takes
    // its place; the server's message shows as a toast.
    EXPECT_FALSE(c->scrollView);
    EXPECT_FALSE(c->view()->viewWithTag(YTBaseViewController::kLoadFailedTag));
    shot("guide_confirm_failed");
    // Only the bar: its back button is the way out.
    ASSERT_TRUE(driver().tap(ViewQuery::id(YTBaseViewController::kBackButtonId)).ok);
    settle();
    EXPECT_NE(nav->topViewController(), c);
    server->scriptJson("/ticket/enable/count", ok(Value::object({{"count", 1}})));
    server->scriptJson("/order15/add", fail("0203", "服务不可预订"));
    auto d = open<YTTravelConfirmResViewController>(guideBooking());
    tapText("提交订单");
    idle();
    EXPECT_TRUE(toastShows("服务不可预订"));
    EXPECT_EQ(nav->topViewController(), d);
    // An answer without an order opens no payment.
    server->scriptJson("/order15/add", ok(Value::object()));
    advance(2);
    tapText("提交订单");
    idle();
    EXPECT_EQ(nav->topViewController(), d);
}

// Hostile answers through the line confirmation: a package or service entry
// that is no amount, below nothing, past the price ceiling, missing for the
// party, or a party no table prices, shows "--" in its row and as the total,
// never ￥0.00; no coupon is looked for against it and no order goes. An
// entry at the ceiling is booked. A usable-coupon count is taken whole.
TEST_F(Confirmation, HostileLinePricesShowNoAmountAndNoOrderGoes) {
    // One entry for each way a price can be unusable, plus one at the ceiling that must still go
    // through. The party is 2 unless a case says otherwise, so the second list entry is the one
    // that counts and a list of one entry has no price for it.
    struct Case {
        const char* what;
        Value package;      // the package price list
        Value service;      // the service's entries
        Value renshu;
        const char* row0;   // the package row as shown
        const char* total;  // nullptr: the booking goes with that total
    };
    // Takes `Value` entries, not strings, so that a price can also be sent as a JSON number, as
    // the 1e300 case does.
    auto list = [](std::initializer_list<Value> entries) {
        Value l = Value::array();
        for (const auto& e : entries) l.push(e);
        return l;
    };
    const Value fine = list({"100.00", "150.00"});
    const std::vector<Case> cases = {
        {"the reported package price", list({"1000.00", "5764607523034234.89"}), fine, "2", "--", "--"},
        {"a package one cent past the ceiling", list({"1000.00", "1000000.01"}), fine, "2", "--", "--"},
        {"a package below nothing", list({"1000.00", "-5.00"}), fine, "2", "--", "--"},
        {"a package that is no amount", list({"1000.00", "abc"}), fine, "2", "--", "--"},
        {"a package as a huge number", list({"1000.00", Value(1e300)}), fine, "2", "--", "--"},
        {"a package list too short", list({"1000.00"}), fine, "2", "--", "--"},
        {"a service past the ceiling", list({"1000.00", "1800.00"}), list({"100.00", "1000000.01"}), "2", "￥1800.00", "--"},
        {"a service list too short", list({"1000.00", "1800.00"}), list({"100.00"}), "2", "￥1800.00", "--"},
        {"a party of 2^32 + 2", list({"1000.00", "1800.00"}), fine, "4294967298", "--", "--"},
        {"no party", list({"1000.00", "1800.00"}), fine, "0", "--", "--"},
        {"the package at the ceiling", list({"1000.00", "1000000.00"}), fine, "2", "￥1000000.00", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with an empty request log, which the exact counts of orders below rely
        // on.
        server->clear();
        Value booking = lineBooking();
        booking.set("price", Value::object({{"price", c.package}}).toJson());
        // The service is taken out, given its new price text and put back level by level, so the
        // changed entry is sure to be in the booking that is opened.
        Value services = booking["serviceList"];
        Value s = services[size_t(0)];
        s.set("PRICE", Value::object({{"price", c.service}}).toJson());
        services.at(0) = s;
        booking.set("serviceList", services);
        booking.set("renshu", c.renshu);
        auto confirm = open<YTChoiceConfirmResViewController>(booking);
        EXPECT_TRUE(shows("套餐价格"));
        EXPECT_EQ(reading(confirm->jiageView, "￥0.00"), 0u) << "no amount shows as nothing";
        // The amount beside the package row's title.
        std::string row0;
        // The row has no tag of its own, so the amount is found as the other label at the same
        // height as the title. If the two stop sharing a `Y`, `row0` stays empty and the check
        // below fails.
        for (const auto& title : confirm->jiageView->subviews())
            if (textOf(title) == "套餐价格")
                for (const auto& amount : confirm->jiageView->subviews())
                    if (amount != title && amount->Y() == title->Y()) row0 = textOf(amount);
        EXPECT_EQ(row0, c.row0);
        // One bad entry gives two "--" in the price area. A party that cannot be priced spoils the
        // package and the service alike, which makes one more, so those two cases expect three.
        if (c.total) EXPECT_EQ(reading(confirm->jiageView, "--"), std::string(c.row0) == "--" ? 2u + (c.renshu != "2") : 2u);
        if (&c == &cases.front()) shot("line_confirm_unusable");
        if (c.total) {
            EXPECT_EQ(textOf(confirm->sumLab), c.total);
            EXPECT_TRUE(confirm->sumUnusable);
            // Besides the label, the screen must give no total in cents, so code asking for the
            // sum cannot get a wrong number.
            EXPECT_FALSE(confirm->totalCents());
            tapText("选择优惠券");
            // The text equals the refusal scripted in the failure test, but here the screen shows
            // it by itself: no order request is sent.
            EXPECT_TRUE(toastShows("服务不可预订"));
            EXPECT_EQ(nav->topViewController(), confirm) << "no coupon is looked for";
            tapText("提交订单");
            EXPECT_TRUE(toastShows("服务不可预订"));
            idle();
            EXPECT_TRUE(server->requestsTo("/choice/addOrder").empty());
        } else {
            // 1000000.00 + 150.00: the ceiling holds for a single entry, and the total may exceed
            // it.
            EXPECT_EQ(textOf(confirm->sumLab), "合计:￥1000150.00");
            tapText("提交订单");
            idle();
            settle();
            EXPECT_EQ(server->requestsTo("/choice/addOrder").size(), 1u);
        }
        nav->popToRootViewControllerAnimated(false);
        settle();
    }

    // 2^40 usable coupons are not 0 through a cast.
    server->scriptJson("/ticket/enable/count", ok(Value::object({{"count", int64_t(1) << 40}})));
    auto counted = open<YTChoiceConfirmResViewController>(lineBooking());
    EXPECT_EQ(textOf(counted->badgeLab), "1099511627776张可用");
}

// The line counterpart of the guide test. `sel_line` is "1" here, the order names the line and one
// start date in place of a list of dates, and it goes to its own path. The type "201" coupon sets
// the total to 1900.00.
TEST_F(Confirmation, FeaturedLineBookingPricesTheLineAndCreatesItsOrder) {
    auto c = open<YTChoiceConfirmResViewController>(lineBooking());
    EXPECT_EQ(argsOf(server->requestsTo("/ticket/enable/count").at(0)),
              Value::object({{"area_id", "330"}, {"payUid", "1"}, {"money", "1950.00"}, {"sel_line", "1"}}));
    for (const char* text : {"巴黎三日游", "2026-05-18", "套餐价格", "￥1800.00", "￥150.00", "暂未填写保单信息"})
        EXPECT_TRUE(shows(text)) << text;
    EXPECT_EQ(textOf(c->view()->viewWithTag(YTChoiceConfirmResViewController::kEscortPriceTag)), "￥1800.00");
    EXPECT_EQ(totalText(c), "合计:￥1950.00");
    shot("line_confirm");
    chooseCoupon(coupon("q3", "201", "1900.00"));
    EXPECT_EQ(totalText(c), "合计:￥1900.00");
    const Value query =
        Value::parse(server->requestsTo("/ticket/jsp/enable").at(0).queryParam("plainText")).value_or(Value());
    EXPECT_EQ(query["sel_line"], "1");
    // The chooser is asked about the sum before any coupon, 1950.00, and not about the 1900.00
    // shown after the choice.
    EXPECT_EQ(query["money"], "1950.000000");
    tapText("提交订单");
    idle();
    settle();
    EXPECT_EQ(argsOf(server->requestsTo("/choice/addOrder").at(0)),
              Value::object({{"area_id", "330"},
                             {"areaLine_id", "2001"},
                             {"serve_uid", "1001"},
                             {"start_date", "20260518"},
                             {"game_num", "2"},
                             {"phone", "13800000000"},
                             {"weixin", "wx"},
                             {"remark", ""},
                             {"saverTicketId", "q3"},
                             {"service_ids", Value::array({"73"})},
                             {"insurance_ids", Value::array()},
                             {"fligt", Value::array()}}));
    auto pay = top<YTChoicePaymentViewController>();
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->guideDic["id"], "990001");
}

}  // namespace

namespace {

// The label reading exactly the text, anywhere under the view.
LabelPtr labelReading(const ViewPtr& v, const std::string& text) {
    if (auto l = std::dynamic_pointer_cast<Label>(v); l && Driver::visibleText(*l).value_or("") == text) return l;
    for (const auto& s : v->subviews())
        if (auto l = labelReading(s, text)) return l;
    return nullptr;
}

// Opens the booking form and then the confirmation on top of it, and holds the same two escort
// labels on both to the same font sizes.
TEST_F(Confirmation, TheEscortRowReadsAt14And13PointsOnTheFormAndTheConfirmation) {
    server->scriptJson("/personal/disbookdate", ok(Value::array()));
    // The form loads its line from this answer, so it gets the same booking that the confirmation
    // is opened with.
    server->scriptJson("/choice/reserveOrder",
                       ok(Value::object({{"gameInfo", Value::array({lineBooking()})}, {"serviceList", Value::array()}})));
    auto form = std::make_shared<YTChoiceReserve15ViewController>();
    form->dataDic = Value::object({{"id", "2001"}, {"userID", "1001"}});
    push(form);
    idle();
    settle();
    shot("line_form_escort");
    auto confirm = open<YTChoiceConfirmResViewController>(lineBooking());
    shot("line_confirm_escort");
    // The two first labels differ in one character: the form has an ASCII comma and the
    // confirmation a full-width one. The search is exact, so each needs its own text.
    struct Case {
        const char* screen;
        ViewPtr root;
        const char* first;
    } cases[] = {{"form", form->view(), "陪游服务(包含此服务,必选项)"},
                 {"confirmation", confirm->view(), "陪游服务(包含此服务，必选项)"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.screen);
        auto first = labelReading(k.root, k.first);
        ASSERT_TRUE(first && first->attributedText());
        EXPECT_EQ(first->font.size, 14);
        // A run with its own font would override the label's, so 14 points holds for the whole
        // text only while none of the four runs sets one.
        for (const auto& run : first->attributedText()->runs) EXPECT_FALSE(run.font) << run.location;
        EXPECT_EQ(first->attributedText()->runs.size(), 4u);
        auto second = labelReading(k.root, "具体是徒步/带车陪游服务根据线路安排而定");
        ASSERT_TRUE(second);
        EXPECT_EQ(second->font.size, 13);
    }
}

}  // namespace
