// A featured line is charged what its form showed, on both generations'
// forms: booked through the screens on the sample server, with services and
// a coupon or without, the order keeps the total the form showed, the coupon
// is spent, and both generations' order details show that amount. What the
// first form cannot book (a service the line does not offer, a coupon the
// traveller cannot use) is refused in words and nothing is kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/Waits.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "account/YTWebCouponViewController.h"
#include "booking/SampleInsuranceRoad.h"
#include "booking/YTChoiceDateViewController.h"
#include "booking/YTChoiceReserve15ViewController.h"
#include "earlier/booking/BookingRegistry.h"
#include "earlier/booking/YTChoiceReserveViewController.h"
#include "earlier/orders/OrderRegistry.h"
#include "orders/YTChoiceOrderDetailsViewController.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/ui/WebView.h"
#include "rules/Prices.h"
#include "support/SampleKeptWorld.h"
#include "support/SampleWorldCalls.h"

using plat::Value;

namespace {

// The amount of a total as a form shows it ("合计：￥1550.00" reads "1550.00").
std::string amountShown(const std::string& shown) {
    const std::string yuan = "￥";
    const size_t at = shown.find(yuan);
    return at == std::string::npos ? std::string() : shown.substr(at + yuan.size());
}

// The qids of the traveller's coupons a kept world holds.
std::vector<std::string> travellersCoupons(const Value& kept) {
    std::vector<std::string> qids;
    for (const auto& a : kept["accounts"].items())
        if (a["user"]["uid"] == sample::kTravellerUid)
            for (const auto& c : a["coupons"].items()) qids.push_back(c["qid"].stringValue());
    return qids;
}

// The traveller's coupon of that qid a kept world holds; null when none.
Value travellersCoupon(const Value& kept, const std::string& qid) {
    for (const auto& a : kept["accounts"].items())
        if (a["user"]["uid"] == sample::kTravellerUid)
            for (const auto& c : a["coupons"].items())
                if (c["qid"] == qid) return c;
    return Value();
}

size_t travellersOrders(const Value& kept) {
    size_t n = 0;
    for (const auto& [id, o] : kept["orders"].members()) n += o["buyer"] == sample::kTravellerUid;
    return n;
}

class SampleLineChargeRoad : public bookingtest::SampleInsuranceRoad {
protected:
    // Line 2001 on the first form, as an opener pushes it.
    void SetUp() override {
        SampleInsuranceRoad::SetUp();
        earlier::registerBookingScreens();
        earlier::registerOrderScreens();
    }
    std::shared_ptr<YTChoiceReserveViewController> openFirstForm() {
        auto opened = driver().open("YTChoiceReserveViewController",
                                    Value::object({{"dataDic", Value::object({{"id", "2001"}, {"areaCity", "101"},
                                                                              {"userID", "1001"}, {"day", "1天"}})}}));
        EXPECT_TRUE(opened.ok) << opened.error;
        settleAll();
        return top<YTChoiceReserveViewController>();
    }
    // The first form in front filled in: persons, the services of those
    // titles, that day of May 2026, one insured person each.
    void fillFirstForm(int persons, const std::vector<std::string>& services, int day) {
        auto form = top<YTChoiceReserveViewController>();
        ASSERT_TRUE(form && form->built) << topClass();
        for (int i = 1; i < persons; ++i) tapOn(reveal(plat::ViewQuery::id("more")));
        for (const auto& title : services) {
            int64_t index = -1;
            for (size_t i = 0; i < form->serviceAry.count(); ++i)
                if (form->serviceAry[i]["name"] == title) index = int64_t(i);
            ASSERT_GE(index, 0) << title;
            tapOn(form->servicesView->viewWithTag(300 + index));
        }
        tapOn(reveal(plat::ViewQuery::id("dateRow")));
        settleAll();
        auto calendar = top<YTChoiceDateViewController>();
        ASSERT_TRUE(calendar) << topClass();
        auto cell = calendar->cellButton(605 + day);
        ASSERT_TRUE(cell && cell->isEnabled()) << "May " << day << " is free";
        tapOn(cell);
        settleAll();
        ASSERT_EQ(top<YTChoiceReserveViewController>(), form) << topClass() << " " << testing::PrintToString(toasts());
        tapOn(reveal(plat::ViewQuery::id("insuranceRow")));
        settleAll();
        std::vector<std::pair<std::string, std::string>> insured;
        for (int i = 0; i < persons; ++i) insured.push_back({"旅客" + std::to_string(i + 1), "P" + std::to_string(9000 + i)});
        ASSERT_NO_FATAL_FAILURE(fillInsurance(insured, "first_line_charge_insurance"));
    }
    // The coupon of that name tapped on the chooser page the coupon row
    // (of that identifier, else titled "选择优惠券") opens; the opener in front again.
    void chooseCoupon(const std::string& name) {
        const auto opener = nav->topViewController();
        if (auto row = reveal(plat::ViewQuery::id("couponRow")))
            tapOn(row);
        else
            tapText("选择优惠券");
        settleAll();
        auto chooser = top<YTWebCouponViewController>();
        ASSERT_TRUE(chooser) << topClass();
        waitForPage(chooser->webView);
        auto tap = driver().tapWebText(name);
        ASSERT_TRUE(tap.ok) << tap.error;
        ASSERT_TRUE(plat::RunLoop::main().runUntil([&] { return nav->topViewController() == opener; }, testsupport::kPageWait)) << topClass();
        settleAll();
    }
    // The current detail of that order: its total, and no other sum beside it.
    void expectCurrentDetailShows(const std::string& id, const std::string& amount) {
        openLineDetail(id);
        auto total = reveal(plat::ViewQuery::id("priceTotal"));
        ASSERT_TRUE(total);
        EXPECT_EQ(textOf(total), "￥" + amount);
        EXPECT_FALSE(driver().find(plat::ViewQuery::id("priceComputed"))) << "the rows and the coupon add up to it";
    }
    // The first generation's page of that order: its amount.
    void expectFirstPageShows(const std::string& id, const std::string& amount) {
        const std::string text = firstOrderPageText(id);
        EXPECT_NE(text.find("订单金额：￥" + amount), std::string::npos) << text;
    }
    // The first form in front sent ("立即支付"): the total it showed, and the order kept for it.
    std::pair<std::string, Value> placeFirstFormOrder() {
        const std::string shown = amountShown(textOf(top<YTChoiceReserveViewController>()->moneyLab));
        EXPECT_FALSE(shown.empty()) << textOf(top<YTChoiceReserveViewController>()->moneyLab);
        tapText("立即支付");
        settleAll();
        const std::string id = orderInPayment();
        EXPECT_FALSE(id.empty()) << topClass() << " " << testing::PrintToString(toasts());
        return {shown, id.empty() ? Value() : kept()["orders"][id]};
    }
};

// The case among them: 午餐 and 酒店接送 for one, shown ￥1550.00 and charged ￥1550.00.
TEST_F(SampleLineChargeRoad, TheFirstFormsTotalIsTheAmountKeptWithAndWithoutServicesAndACoupon) {
    const struct Case {
        const char* name;
        int persons;
        std::vector<std::string> services;
        const char* coupon;  // its name on the chooser, and its qid
        const char* qid;
        int day;
    } cases[] = {
        {"the line and its tickets alone", 1, {}, "", "", 21},
        {"lunch and the hotel transfer", 1, {"午餐", "酒店接送"}, "", "", 24},
        {"lunch for two with 50 off", 2, {"午餐"}, "新人立减50元", "7001", 27},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> couponsBefore = travellersCoupons(kept());
        auto form = openFirstForm();
        ASSERT_TRUE(form);
        ASSERT_NO_FATAL_FAILURE(fillFirstForm(c.persons, c.services, c.day));
        if (*c.coupon) ASSERT_NO_FATAL_FAILURE(chooseCoupon(c.coupon));
        shot(std::string("first_line_charge_form_") + std::to_string(c.day));
        const auto [shown, order] = placeFirstFormOrder();
        ASSERT_TRUE(order.isObject());
        EXPECT_EQ(order["record"]["cny_money"], shown);
        std::vector<std::string> couponsAfter = couponsBefore;
        if (*c.qid) {
            std::erase(couponsAfter, std::string(c.qid));
            ASSERT_EQ(order["coupons"].count(), 1u);
            EXPECT_EQ(order["coupons"][size_t(0)]["qid"], c.qid) << "the order keeps the coupon it was booked with";
        } else {
            EXPECT_EQ(order["coupons"].count(), 0u);
        }
        EXPECT_EQ(travellersCoupons(kept()), couponsAfter) << "the coupon is spent, and only it";
        if (c.services.size() == 2) EXPECT_EQ(shown, "1550.00");
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// With services and a coupon, paid: both generations' details show what it was charged.
TEST_F(SampleLineChargeRoad, APaidFirstFormOrdersAmountIsShownInBothGenerationsDetails) {
    ASSERT_TRUE(openFirstForm());
    ASSERT_NO_FATAL_FAILURE(fillFirstForm(2, {"午餐", "酒店接送"}, 28));
    ASSERT_NO_FATAL_FAILURE(chooseCoupon("新人立减50元"));
    const auto [shown, order] = placeFirstFormOrder();
    ASSERT_TRUE(order.isObject());
    const std::string id = order["record"]["id"].stringValue();
    ASSERT_NO_FATAL_FAILURE(payWithWeChat());
    EXPECT_EQ(kept()["orders"][id]["record"]["cny_money"], shown);
    ASSERT_NO_FATAL_FAILURE(expectCurrentDetailShows(id, shown));
    shot("first_line_charge_current_detail");
    ASSERT_NO_FATAL_FAILURE(expectFirstPageShows(id, shown));
    shot("first_line_charge_first_page");
}

// "特价陪游券" sets a price on the current screens and is an amount off on
// this form: paid, the current detail shows it taken off and the amount paid
// as the total, with no other sum beside it.
TEST_F(SampleLineChargeRoad, ACouponTheFirstFormTookOffIsShownTakenOffInTheCurrentDetail) {
    ASSERT_TRUE(openFirstForm());
    ASSERT_NO_FATAL_FAILURE(fillFirstForm(2, {"午餐", "酒店接送"}, 30));
    ASSERT_NO_FATAL_FAILURE(chooseCoupon("特价陪游券"));
    const auto [shown, order] = placeFirstFormOrder();
    ASSERT_TRUE(order.isObject());
    const std::string id = order["record"]["id"].stringValue();
    ASSERT_NO_FATAL_FAILURE(payWithWeChat());
    EXPECT_EQ(kept()["orders"][id]["record"]["cny_money"], shown);
    ASSERT_NO_FATAL_FAILURE(expectCurrentDetailShows(id, shown));
    EXPECT_TRUE(shows("-￥99.00")) << "the coupon's amount taken off";
    shot("first_line_charge_taken_off_current_detail");
}

// Two forms open on one coupon: the second to pay is refused it, says so
// and keeps nothing, and the coupon stays the traveller's. A coupon this form
// reads otherwise than the current forms ("特价陪游券" sets a price there, and
// is an amount off here) is charged as this form shows it.
TEST_F(SampleLineChargeRoad, TheFirstFormsCouponSpentMeanwhileIsRefusedAndOneReadItsOwnWayIsChargedAsShown) {
    auto first = openFirstForm();
    ASSERT_TRUE(first);
    ASSERT_NO_FATAL_FAILURE(fillFirstForm(1, {"午餐"}, 29));
    ASSERT_NO_FATAL_FAILURE(chooseCoupon("新人立减50元"));
    // The same coupon on a second form, booked first.
    ASSERT_TRUE(openFirstForm());
    ASSERT_NO_FATAL_FAILURE(fillFirstForm(1, {}, 26));
    ASSERT_NO_FATAL_FAILURE(chooseCoupon("新人立减50元"));
    tapText("立即支付");
    settleAll();
    ASSERT_FALSE(orderInPayment().empty()) << topClass();
    const size_t ordersBefore = travellersOrders(kept());
    const std::vector<std::string> couponsBefore = travellersCoupons(kept());

    nav->popToViewController(first, false);
    settle();
    tapText("立即支付");
    idle();
    EXPECT_TRUE(toastShows("优惠券不可用")) << testing::PrintToString(toasts());
    EXPECT_EQ(top<YTChoiceReserveViewController>(), first) << topClass();
    EXPECT_EQ(travellersOrders(kept()), ordersBefore);
    EXPECT_EQ(travellersCoupons(kept()), couponsBefore);

    ASSERT_NO_FATAL_FAILURE(chooseCoupon("特价陪游券"));
    const auto [shown, order] = placeFirstFormOrder();
    ASSERT_TRUE(order.isObject());
    EXPECT_EQ(order["record"]["cny_money"], shown);
    ASSERT_EQ(order["coupons"].count(), 1u);
    EXPECT_EQ(order["coupons"][size_t(0)]["name"], "特价陪游券");
    EXPECT_EQ(travellersCoupons(kept()).size() + 1, couponsBefore.size()) << "that coupon is spent";
}

// The current line form agrees the same way: a service and a coupon chosen,
// the confirmation's total is the amount kept, and its detail shows it.
TEST_F(SampleLineChargeRoad, TheCurrentFormsTotalWithAServiceAndACouponIsTheAmountKept) {
    ASSERT_NO_FATAL_FAILURE(chooseLineDay(27));
    auto form = top<YTChoiceReserve15ViewController>();
    int64_t dinner = -1;
    for (size_t i = 0; i < form->serviceAry.count(); ++i)
        if (form->serviceAry[i]["SERVICE_TITLE"] == "本地美食晚餐") dinner = int64_t(i);
    ASSERT_GE(dinner, 0);
    tapOn(form->serviceListView->viewWithTag(BookingFormScreen::kHeaderTag + dinner));
    ASSERT_NO_FATAL_FAILURE(confirmLine());
    ASSERT_NO_FATAL_FAILURE(chooseCoupon("新人立减50元"));
    auto confirmation = top<YTChoiceConfirmResViewController>();
    ASSERT_TRUE(confirmation) << topClass();
    const std::string shown = amountShown(textOf(confirmation->sumLab));
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shows("本地美食晚餐")) << "the service is among the rows";
    ASSERT_NO_FATAL_FAILURE(submitOrder());
    const std::string id = orderInPayment();
    ASSERT_FALSE(id.empty()) << topClass();
    const Value order = kept()["orders"][id];
    EXPECT_EQ(order["record"]["cny_money"], shown);
    EXPECT_EQ(order["coupons"][size_t(0)]["qid"], "7001");
    for (const auto& qid : travellersCoupons(kept())) EXPECT_NE(qid, "7001") << "spent";
    ASSERT_NO_FATAL_FAILURE(expectCurrentDetailShows(id, shown));
}

// "/seline/add" called as the first form calls it: priced as the form
// prices its own detail's tables, and refused in words for a service the
// line does not offer or a coupon the traveller cannot use, keeping nothing.
class SampleFirstLineOrder : public testsupport::SampleWorldCalls {
protected:
    void SetUp() override {
        SampleWorldCalls::SetUp();
        traveller = (logIn(sample::kTravellerPhone), lastCookie);
    }
    Value kept() { return testsupport::keptWorld(folder.path() + "/world"); }
    static std::string day(int ahead) { return plat::formatDate(plat::addDays(plat::currentDate(), ahead), "yyyyMMdd"); }
    // Insured persons of the traveller's for that many.
    Value insured(int persons) {
        Value ls = Value::array();
        for (int i = 0; i < persons; ++i)
            ls.push(Value::object({{"INSURANCE_NAME", "旅客" + std::to_string(i)}, {"INSURANCE_CARD", "P1"}}));
        Value ids = Value::array();
        const Value saved = post("/orderInsurance/save", Value::object({{"ls", ls}}), traveller);
        EXPECT_EQ(saved["errCode"], "0000") << saved.toJson();
        for (const auto& p : saved["respBody"]["ls"].items()) ids.push(p["id"]);
        return ids;
    }
    Value order(int persons, const Value& services, const std::string& coupon, int ahead) {
        Value args = Value::object({{"game_num", std::to_string(persons)},
                                    {"game_id", "2001"},
                                    {"start_date", day(ahead)},
                                    {"insurance_ids", insured(persons)},
                                    {"service_ids", services}});
        if (!coupon.empty()) args.set("saverTicketId", coupon);
        return args;
    }
    // The form's total from its detail answer: the line and each chosen
    // service's entry for the persons, the coupon by the form's rule.
    int64_t formTotal(int persons, const std::vector<std::string>& ids, const Value& coupon) {
        const Value detail = post("/enjoy/getGameDetail?gameID=2001", Value::object({{"gameID", "2001"}}), traveller)["respBody"];
        auto entry = [&](const Value& priceText) {
            return *rules::priceCents(priceText, persons);
        };
        int64_t sum = entry(detail["detail"][size_t(0)]["price"]);
        for (const auto& s : detail["servics"].items()) {
            const bool chosen = std::find(ids.begin(), ids.end(), s["id"].stringValue()) != ids.end();
            if (s["required"] == "0" || chosen) sum += entry(s["price"]);
        }
        return rules::applyFirstLineCoupon(sum, coupon).total;
    }
    // The traveller's coupons as the next start takes them, these among them.
    void giveCoupons(const Value& more) {
        server->stop();
        ASSERT_TRUE(testsupport::keepAsEarlierRun(folder.path() + "/world",
                                                  testsupport::withCoupons(kept(), sample::kTravellerUid, more)));
        start();
        traveller = (logIn(sample::kTravellerPhone), lastCookie);
    }
    std::string traveller;
};

TEST_F(SampleFirstLineOrder, ChargedAsTheFormTotalsItAndTheCouponSpent) {
    const Value lineCoupon = Value::object({{"qid", "7301"}, {"name", "线路定额券"}, {"qtype", "201"}, {"qline", "1"},
                                            {"qmoney", "999.00"}, {"endDate", "2030-12-31"}});
    ASSERT_NO_FATAL_FAILURE(giveCoupons(Value::array({lineCoupon})));
    Value held;
    const Value world = kept();
    for (const auto& a : world["accounts"].items())
        if (a["user"]["uid"] == sample::kTravellerUid) held = a["coupons"];
    auto couponOf = [&](const std::string& qid) {
        for (const auto& c : held.items())
            if (c["qid"] == qid) return c;
        return Value();
    };
    const struct {
        const char* name;
        int persons;
        std::vector<std::string> services;
        const char* coupon;
    } cases[] = {
        {"the line alone, no list", 1, {}, ""},
        {"lunch and the transfer", 1, {"200102", "200103"}, ""},
        {"the included tickets named too", 2, {"200101", "200102"}, ""},
        {"lunch for three, 50 off", 3, {"200102"}, "7001"},
        {"a line's set price", 2, {"200103"}, "7301"},
        {"a set price that is no line's, taken off", 1, {"200102"}, "7002"},
    };
    int ahead = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value ids = Value::array();
        for (const auto& s : c.services) ids.push(s);
        const int64_t expected = formTotal(c.persons, c.services, couponOf(c.coupon));
        const Value made = post("/seline/add", order(c.persons, ids, c.coupon, ahead += 3), traveller);
        ASSERT_EQ(made["errCode"], "0000") << made.toJson();
        const std::string id = made["respBody"]["order"]["id"].stringValue();
        EXPECT_EQ(made["respBody"]["order"]["cny_money"], plat::formatCents(expected));
        const Value o = kept()["orders"][id];
        EXPECT_EQ(o["record"]["cny_money"], plat::formatCents(expected));
        const Value content = Value::parse(o["record"]["content"].stringValue()).value_or(Value());
        EXPECT_EQ(content["serviceList"].count(), 1 + c.services.size() - (c.services.size() && c.services[0] == "200101"))
            << "the included tickets once, then each chosen service";
        if (*c.coupon) {
            const auto left = travellersCoupons(kept());
            EXPECT_EQ(std::find(left.begin(), left.end(), c.coupon), left.end()) << "spent";
        }
        EXPECT_EQ(o["coupons"].count(), *c.coupon ? 1u : 0u);
    }
}

// Both sides' order details are answered each coupon as the form used it,
// so the current screens' reading of it comes to the amount charged; the
// coupon goes back on cancelling just as the traveller held it.
TEST_F(SampleFirstLineOrder, TheDetailsAnswerTheCouponAsTheFormUsedItAndItGoesBackAsHeld) {
    const Value lineCoupon = Value::object({{"qid", "7301"}, {"name", "线路定额券"}, {"qtype", "201"}, {"qline", "1"},
                                            {"qmoney", "999.00"}, {"endDate", "2030-12-31"}});
    ASSERT_NO_FATAL_FAILURE(giveCoupons(Value::array({lineCoupon})));
    const std::string guide = (logIn(sample::kGuidePhone), lastCookie);
    const struct {
        const char* name;
        const char* coupon;
        const char* answeredKind;
    } cases[] = {
        {"an amount off", "7001", "101"},
        {"a line's set price", "7301", "201"},
        {"a set price that is no line's, taken off", "7002", "101"},
    };
    int ahead = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value held = travellersCoupon(kept(), c.coupon);
        ASSERT_TRUE(held.isObject());
        const Value made = post("/seline/add", order(1, Value::array({"200102"}), c.coupon, ahead += 3), traveller);
        ASSERT_EQ(made["errCode"], "0000") << made.toJson();
        const std::string id = made["respBody"]["order"]["id"].stringValue();
        const int64_t charged = plat::parseCents(made["respBody"]["order"]["cny_money"].stringValue()).value_or(-1);
        const int64_t sum = formTotal(1, {"200102"}, Value());
        for (const auto& [path, session] : {std::pair{"/personal/queryOrderdetail", traveller},
                                            {"/Guide15/queryServerOrderDetail", guide}}) {
            SCOPED_TRACE(path);
            const Value detail = post(path, Value::object({{"order_id", id}}), session);
            ASSERT_EQ(detail["errCode"], "0000") << detail.toJson();
            const Value lsTicket = detail["respBody"]["lsTicket"];
            ASSERT_EQ(lsTicket.count(), 1u);
            const Value answered = lsTicket[size_t(0)];
            EXPECT_EQ(answered["qtype"], c.answeredKind);
            EXPECT_EQ(answered["name"], held["name"]);
            EXPECT_EQ(answered["qmoney"], held["qmoney"]);
            EXPECT_EQ(rules::applyCoupon(sum, answered).total, charged) << "the current screens' reading";
        }
        EXPECT_EQ(post("/personal/cancelOrder", Value::object({{"order_id", id}}), traveller)["errCode"], "0000");
        const Value after = kept();
        EXPECT_EQ(travellersCoupon(after, c.coupon), held) << "given back as held";
        const auto qids = travellersCoupons(after);
        EXPECT_EQ(std::count(qids.begin(), qids.end(), std::string(c.coupon)), 1) << "once";
    }
}

TEST_F(SampleFirstLineOrder, AServiceNotOfferedOrACouponThatCannotBeUsedIsRefusedAndNothingKept) {
    const Value unreadable = Value::object({{"qid", "7302"}, {"name", "坏券"}, {"qtype", "101"}, {"qmoney", "abc"},
                                            {"endDate", "2030-12-31"}});
    ASSERT_NO_FATAL_FAILURE(giveCoupons(Value::array({unreadable})));
    const struct {
        const char* name;
        int persons;
        Value services;
        const char* coupon;
        const char* errCode;
        const char* msg;
    } cases[] = {
        {"another line's service", 1, Value::array({"200202"}), "", "0001", "所选服务不是这条线路的"},
        {"a service no line has", 1, Value::array({"nope"}), "", "0001", "所选服务不是这条线路的"},
        {"one service twice", 1, Value::array({"200102", "200102"}), "", "0001", "服务不能重复选择"},
        {"a service id that is no text", 1, Value::array({200102}), "", "0001", "参数错误"},
        {"a list that is no list", 1, Value("200102"), "", "0001", "参数错误"},
        {"the transfer for three, priced for two", 3, Value::array({"200103"}), "", "0203", "服务不可预订"},
        {"a coupon not the traveller's", 1, Value::array(), "9999", "0204", "优惠券不可用"},
        {"a coupon of no readable amount", 1, Value::array(), "7302", "0204", "优惠券不可用"},
    };
    const Value before = kept();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value refused = post("/seline/add", order(c.persons, c.services, c.coupon, 30), traveller);
        EXPECT_EQ(refused["errCode"], c.errCode) << refused.toJson();
        EXPECT_EQ(refused["msg"], c.msg);
        const Value now = kept();
        EXPECT_EQ(travellersOrders(now), travellersOrders(before));
        EXPECT_EQ(travellersCoupons(now), travellersCoupons(before));
    }
    // The same day and coupon, nothing wrong with them, still book.
    const Value made = post("/seline/add", order(1, Value::array({"200102"}), "7001", 30), traveller);
    EXPECT_EQ(made["errCode"], "0000") << made.toJson();
}

}  // namespace

namespace {

// A featured line's days kept in any other form than the editor's ("3天")
// hold no day of a booking: both generations' line paths refuse, keep
// nothing and take no day, rather than booking it for none or one.
TEST_F(SampleFirstLineOrder, ALineWhoseDaysCannotBeReadIsBookedOnNeitherPath) {
    for (const Value& bad : {Value("0天"), Value("61天"), Value("3"), Value("三天"), Value(" 3天"), Value("3天 "),
                             Value("-3天"), Value("1e1天"), Value(3), Value(), Value("天")}) {
        SCOPED_TRACE(bad.toJson());
        server->stop();
        Value world = kept();
        Value lines = world["lines"];
        for (auto& l : lines.mutableItems())
            if (l["id"].stringValue() == "2001") l.set("day", bad);
        world.set("lines", lines);
        ASSERT_TRUE(testsupport::keepAsEarlierRun(folder.path() + "/world", world));
        start();
        traveller = (logIn(sample::kTravellerPhone), lastCookie);
        const Value before = kept();
        const Value first = post("/seline/add", order(1, Value::array(), "", 30), traveller);
        EXPECT_EQ(first["msg"], "线路天数无法读取") << first.toJson();
        const Value current = post("/choice/addOrder",
                                   Value::object({{"areaLine_id", "2001"}, {"game_num", "1"}, {"start_date", day(31)},
                                                  {"insurance_ids", insured(1)}, {"phone", sample::kTravellerPhone}}),
                                   traveller);
        EXPECT_EQ(current["msg"], "线路天数无法读取") << current.toJson();
        EXPECT_EQ(travellersOrders(kept()), travellersOrders(before));
    }
}

}  // namespace
