// The first featured-line booking form: its price table by persons with the
// included and chosen services, coupons, the order checks and the order.

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "account/YTWebCouponViewController.h"
#include "booking/YTChoicePaymentViewController.h"
#include "earlier/booking/EarlierBookingFixture.h"
#include "earlier/booking/YTChoiceReserveViewController.h"

using namespace plat;
using earliertest::EarlierBookingTest;

namespace {

// Builds the price field as the server sends it: a string that itself holds JSON, not a nested
// object. Entry n-1 is the total for n persons, so {"1000.00", "1800.00"} means 1800.00 for two
// people together, not for each.
std::string prices(std::initializer_list<const char*> entries) {
    Value list = Value::array();
    for (auto e : entries) list.push(e);
    return Value::object({{"price", list}}).toJson();
}

// The answer to the detail request, with the starting persons, the largest party and the
// three-person price open to change. Of the services, 31 is marked "0" and comes included, while
// 32 and 33 are marked "1" and are chosen by a tap. Service 33 has a price for one person only,
// which the test of a missing price relies on; the tests that add persons otherwise leave it
// unchosen.
Value detail(int basic = 1, int max = 4, const char* threePersons = "2500.00") {
    return Value::object(
        {{"detail", Value::array({Value::object({{"id", "2001"}, {"name", "巴黎城市漫步"}, {"conntry", "法国"}, {"city", "巴黎"},
                                                 {"day", "2天"}, {"picture", ""}, {"basicPersen", basic},
                                                 {"mixPersonNum", max},
                                                 {"price", prices({"1000.00", "1800.00", threePersons, "3000.00"})}})})},
         {"servics", Value::array({Value::object({{"id", "31"}, {"name", "门票"}, {"required", "0"},
                                                  {"price", prices({"100.00", "200.00", "300.00", "400.00"})}}),
                                   Value::object({{"id", "32"}, {"name", "午餐"}, {"required", "1"},
                                                  {"price", prices({"80.50", "161.00", "241.50", "322.00"})}}),
                                   Value::object({{"id", "33"}, {"name", "接送"}, {"required", "1"},
                                                  {"price", prices({"150.00"})}})})},
         {"ticketNum", 2}});
}

// Scripts one good line and one good order for each test. A test that needs another line scripts
// the detail address again before it opens the form, because the form asks for its detail on
// opening.
class EarlierLineForm : public EarlierBookingTest {
protected:
    // The base set-up runs first because the scripting below already uses the server. The order id
    // 660001 given here is the one the payment page must hold at the end of the order test.
    void SetUp() override {
        EarlierBookingTest::SetUp();
        server->scriptJson("/enjoy/getGameDetail", ok(detail()));
        server->scriptJson("/seline/add", ok(Value::object({{"order", Value::object({{"id", "660001"}, {"cny_money", "2400.00"}})}})));
    }
    // "数据异常" shows and the form closes; the next case starts from the root.
    void expectBadDataCloses(const std::shared_ptr<YTChoiceReserveViewController>& f) {
        // The toast is looked for before time moves on, and the form is expected to be gone only
        // after that second. The caller's pointer keeps the form alive, so the comparison below
        // cannot be fooled by a new form at the same address.
        EXPECT_TRUE(toastShows("数据异常"));
        advance(1);
        settle();
        EXPECT_NE(top<YTChoiceReserveViewController>(), f) << "the form closes";
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
    std::shared_ptr<YTChoiceReserveViewController> openForm() {
        open("YTChoiceReserveViewController",
             Value::object({{"dataDic", Value::object({{"id", "2001"}, {"areaCity", "33"}, {"userID", "7"}, {"day", "2天"}})}}));
        auto f = top<YTChoiceReserveViewController>();
        settle();
        return f;
    }
    std::string total(const std::shared_ptr<YTChoiceReserveViewController>& f) { return textOf(f->moneyLab); }
    // Finds a service's button by its place in the answer's "servics" list, counted from 0: tag
    // 300 is the included ticket, 301 the lunch and 302 the transfer.
    ButtonPtr service(const std::shared_ptr<YTChoiceReserveViewController>& f, int i) {
        return f->servicesView->viewWithTagAs<Button>(300 + i);
    }
    void answer(const char* name, const Value& info) {
        NotificationCenter::defaultCenter().post(name, info);
        nav->popToViewController(top<YTChoiceReserveViewController>() ? top<YTChoiceReserveViewController>() : nav->viewControllers()[1], false);
        settle();
    }
};

// The total is the line's entry for the persons plus the same entry of each selected service. One
// person pays 1000.00 + 100.00 = 1100.00, and four pay 3000.00 + 400.00 = 3400.00.
TEST_F(EarlierLineForm, TotalsByPersonsWithIncludedAndChosenServices) {
    auto f = openForm();
    ASSERT_TRUE(f && f->built);
    // The request carries user "1", although the form was opened with userID "7" in its line data.
    // Only the line's id is taken over, as gameID.
    EXPECT_EQ(argsOf(server->requestsTo("/enjoy/getGameDetail")[0]), Value::object({{"userID", "1"}, {"gameID", "2001"}}));
    EXPECT_TRUE(service(f, 0)->isSelected());  // included: chosen and untouchable
    EXPECT_FALSE(service(f, 0)->isUserInteractionEnabled());
    EXPECT_EQ(total(f), "合计：￥1100.00");
    shot("line_form");
    struct Step {
        const char* id;
        const char* total;
    };
    // Goes one tap past each end. The fourth "more" leaves four persons at 3400.00, and the fourth
    // "less" leaves one person at 1100.00.
    const Step steps[] = {{"more", "合计：￥2000.00"}, {"more", "合计：￥2800.00"}, {"more", "合计：￥3400.00"},
                          {"more", "合计：￥3400.00"}, {"less", "合计：￥2800.00"}, {"less", "合计：￥2000.00"},
                          {"less", "合计：￥1100.00"}, {"less", "合计：￥1100.00"}};
    for (const auto& s : steps) {
        ASSERT_TRUE(tapId(s.id));
        EXPECT_EQ(total(f), s.total) << s.id;
    }
    // Lunch adds 80.50 for one person. After "more" its second entry counts, so the total is
    // 1800.00 + 200.00 + 161.00 = 2161.00: a chosen service is priced again with each change of
    // persons.
    tapOn(service(f, 1));
    EXPECT_EQ(total(f), "合计：￥1180.50");
    ASSERT_TRUE(tapId("more"));
    EXPECT_EQ(total(f), "合计：￥2161.00");
    tapOn(service(f, 1));
    EXPECT_EQ(total(f), "合计：￥2000.00");
    // Taking lunch off leaves the included ticket in the array, so the order will still name it.
    EXPECT_EQ(f->serviceArray.count(), 1u);
}

// The form's blocks: white, full width, 10 points apart from y 5, each with
// its grey line across its top; the stepper's two red buttons beside the count.
TEST_F(EarlierLineForm, BlocksStackTenApartAndTheStepperIsTwoRedButtons) {
    auto f = openForm();
    ASSERT_TRUE(f && f->built);
    const double W = f->view()->W();
    // The scroll view starts 64 from the top and ends 60 above the bottom: 64 + (H - 124) = H -
    // 60.
    EXPECT_EQ(f->scrollView->frame(), (Rect{0, 64, W, f->view()->H() - 124}));
    const auto& blocks = f->scrollView->subviews();
    double y = 5;
    for (const auto& b : blocks) {
        // Blocks that are hidden or have no height are passed over without moving y, so they must
        // not leave a gap between their neighbours.
        if (b->isHidden() || b->frame().height() <= 0) continue;
        SCOPED_TRACE(b->frame().y());
        EXPECT_EQ(b->frame().x(), 0);
        EXPECT_EQ(b->frame().width(), W);
        EXPECT_EQ(b->frame().y(), y);
        EXPECT_EQ(b->backgroundColor(), Color::white());
        bool line = false;
        for (const auto& v : b->subviews())
            line = line || (v->frame() == Rect{0, 0, W, 1} && v->backgroundColor() == Color::rgb(216, 216, 216));
        EXPECT_TRUE(line) << "its top line";
        // The next visible block must start 10 below this one. A block of height 50 at y 5 ends at
        // 55, which puts the next at 65.
        y = b->frame().maxY() + 10;
    }
    // The price block closes the stack, and the content ends with the same gap of 10 below it.
    EXPECT_EQ(f->scrollView->contentSize().height, f->jiageView->frame().maxY() + 10);
    for (const char* id : {"less", "more"}) {
        auto b = std::dynamic_pointer_cast<Button>(driver().find(ViewQuery::id(id)));
        ASSERT_TRUE(b) << id;
        EXPECT_EQ(b->backgroundColor(), Color::red());
        EXPECT_EQ(b->frame().size, (Size{40, 30}));
        // The buttons carry no title, so tests reach them by the ids "less" and "more" and not by
        // text.
        EXPECT_EQ(b->currentTitle(), "") << id;
    }
    // The box around the count is 200 wide from W - 210, which leaves 10 free at the right edge.
    EXPECT_EQ(f->renshuLab->superview()->frame(), (Rect{W - 210, 0, 200, 50}));
}

// The form starts at the line's own number of persons and shows a price for each of them, got by
// dividing the table's total. Services stay out of that division: for two persons 1800.00 / 2 =
// 900.00 is shown, while the total is 1800.00 + 200.00 = 2000.00.
TEST_F(EarlierLineForm, StartingPersonsGiveThePricePerPerson) {
    struct Case {
        int persons;
        const char* threePersons;
        const char* perPerson;
        const char* total;
    };
    // The last two cases fix the rounding to the nearest cent. 2000.00 / 3 = 666.666... gives
    // 666.67, and 1000.01 / 3 = 333.3366... gives 333.34; cutting off would give 666.66 and
    // 333.33.
    const Case cases[] = {
        {2, "2500.00", "￥900.00", "合计：￥2000.00"},  // the 2-person total halved
        {3, "2000.00", "￥666.67", "合计：￥2300.00"},  // a third of it, rounded to the cent
        {3, "1000.01", "￥333.34", "合计：￥1300.01"},
    };
    for (const auto& c : cases) {
        server->scriptJson("/enjoy/getGameDetail", ok(detail(c.persons, 4, c.threePersons)));
        auto f = openForm();
        ASSERT_TRUE(f && f->built);
        EXPECT_EQ(f->renshu_index, c.persons);
        EXPECT_TRUE(driver().find(ViewQuery::text(c.perPerson))) << c.perPerson;
        EXPECT_EQ(total(f), c.total);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// A price past the ceiling, for the persons at the start, reached by adding
// persons, or of a chosen service, is bad data as a short table is: the
// form says so and closes, never totalling a wrapped amount.
TEST_F(EarlierLineForm, APricePastTheCeilingIsBadDataNeverAWrappedTotal) {
    // Only the lunch price is replaced. The change is put back level by level, lunch into the
    // services and the services into the detail, so the line itself stays good and the form opens
    // normally.
    Value pricedService = detail();
    Value services = pricedService["servics"];
    Value lunch = services[size_t(1)];
    lunch.set("price", prices({"5764607523034234.89"}));
    services.at(1) = lunch;
    pricedService.set("servics", services);
    struct Case {
        const char* what;
        Value answer;
        std::function<void(const std::shared_ptr<YTChoiceReserveViewController>&)> steps;
    };
    // Each case meets the bad price by another way: on opening with three persons, at the second
    // "more" when the count reaches three, and on choosing lunch. In the second case the good
    // totals for one and two persons come first, so a bad entry further on does not spoil a
    // smaller party.
    const std::vector<Case> cases = {
        {"at the start", detail(3, 4, "5764607523034234.89"), [](const auto&) {}},
        {"by adding persons", detail(1, 4, "1000000.01"),
         [&](const auto& f) {
             EXPECT_EQ(total(f), "合计：￥1100.00");
             ASSERT_TRUE(tapId("more"));
             EXPECT_EQ(total(f), "合计：￥2000.00");
             ASSERT_TRUE(tapId("more"));
         }},
        {"a chosen service", pricedService, [&](const auto& f) { tapOn(service(f, 1)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->scriptJson("/enjoy/getGameDetail", ok(c.answer));
        auto f = openForm();
        // Only the form itself is required here, not that it was built, because the first case has
        // its bad price from the start.
        ASSERT_TRUE(f);
        // A failed ASSERT inside a step leaves only that lambda, so the closing check below still
        // runs and reports for the case.
        c.steps(f);
        expectBadDataCloses(f);
    }
}

// The line's counts are taken whole from the answer, never narrowed first:
// 2^40 usable coupons are not 0, the largest party is the detail's
// "mixPersonNum" (twenty here, not fifteen), and 2^32 + 1 is not 1.
TEST_F(EarlierLineForm, TheLinesCountsAreTakenWholeNeverNarrowed) {
    // A line without services, so its totals are the table alone. Entry n is 90000 + 10000 * n
    // cents: 1000.00 for one person, 1200.00 for three and 2900.00 for twenty. The counts come in
    // as values, so a case can send them as numbers or as strings.
    auto line = [](const Value& basic, const Value& most, const Value& coupons, int entries) {
        Value list = Value::array();
        for (int n = 1; n <= entries; ++n) list.push(formatCents(int64_t(90000 + 10000 * n)));
        return Value::object(
            {{"detail", Value::array({Value::object({{"id", "2001"}, {"name", "巴黎城市漫步"}, {"conntry", "法国"},
                                                     {"city", "巴黎"}, {"day", "2天"}, {"picture", ""},
                                                     {"basicPersen", basic}, {"mixPersonNum", most},
                                                     {"price", Value::object({{"price", list}}).toJson()}})})},
             {"servics", Value::array()},
             {"ticketNum", coupons}});
    };
    // 2^40 has only zeros in its low 32 bits, so a count cut to an int would show no coupons at
    // all.
    server->scriptJson("/enjoy/getGameDetail", ok(line(1, 20, int64_t(1) << 40, 20)));
    auto f = openForm();
    ASSERT_TRUE(f);
    EXPECT_EQ(textOf(f->keyongLab), "1099511627776张");
    // 25 taps from one person would reach 26, so the count must stop at the line's largest party
    // of 20.
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(tapId("more"));
    EXPECT_EQ(textOf(f->renshuLab), "20");
    EXPECT_EQ(total(f), "合计：￥2900.00");
    nav->popToRootViewControllerAnimated(false);
    settle();

    // Counts past what an int holds, in a line priced for three: the stepper
    // goes past the table, which is the line's bad data, never a wrapped count.
    server->scriptJson("/enjoy/getGameDetail", ok(line("1", "4294967297", "-3", 3)));
    f = openForm();
    ASSERT_TRUE(f);
    // A largest party too big for an int is held at the int's maximum. Cut to 32 bits, 4294967297
    // would be 1 and the stepper could not move.
    EXPECT_EQ(f->mixPersonNum, std::numeric_limits<int>::max());
    // A negative number of coupons is shown as none.
    EXPECT_EQ(textOf(f->keyongLab), "0张");
    // Two taps reach three persons, the last entry of the table. The next tap asks for a fourth,
    // which the largest party allows but the table does not have.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(tapId("more"));
    EXPECT_EQ(total(f), "合计：￥1200.00");
    ASSERT_TRUE(tapId("more"));
    expectBadDataCloses(f);

    // A starting party of 2^32 + 2 is not two: the table has no entry for it.
    server->scriptJson("/enjoy/getGameDetail", ok(line("4294967298", "4", 0, 4)));
    f = openForm();
    ASSERT_TRUE(f);
    EXPECT_NE(textOf(f->renshuLab), "2");
    EXPECT_TRUE(toastShows("数据异常"));
}

// A chosen service must have a price for every number of persons reached. The transfer costs
// 150.00 for one, so the total is 1100.00 + 150.00 = 1250.00, but it has no entry for two, and the
// form closes instead of leaving the service out of the sum.
TEST_F(EarlierLineForm, ServiceWithoutAPriceForThePersonsClosesTheForm) {
    auto f = openForm();
    tapOn(service(f, 2));
    EXPECT_EQ(total(f), "合计：￥1250.00");
    ASSERT_TRUE(tapId("more"));
    EXPECT_TRUE(toastShows("数据异常"));
    advance(1);
    settle();
    EXPECT_NE(top<YTChoiceReserveViewController>(), f);
}

// A coupon either sets the price or takes an amount off it. It sets the price only with type 201
// and "qline" 1; q3 has type 201 with "qline" 0 and is taken off, 1100.00 - 99.00 = 1001.00. A
// coupon larger than the price, as q4 is, stops at 0.00.
TEST_F(EarlierLineForm, CouponsSetOrTakeOffTheAmountNeverBelowNothingAndGoWithAChange) {
    auto f = openForm();
    struct Case {
        Value coupon;
        const char* total;
        bool held = true;  // an amount that cannot be read is no coupon: nothing off, nothing sent
    };
    const Case cases[] = {
        {Value::object({{"qid", "q1"}, {"name", "直减券"}, {"qmoney", "100.00"}, {"qtype", "101"}, {"qline", "1"}}), "合计：￥1000.00"},
        {Value::object({{"qid", "q2"}, {"name", "定额券"}, {"qmoney", "99.00"}, {"qtype", "201"}, {"qline", "1"}}), "合计：￥99.00"},
        {Value::object({{"qid", "q3"}, {"name", "另一种"}, {"qmoney", "99.00"}, {"qtype", "201"}, {"qline", "0"}}), "合计：￥1001.00"},
        {Value::object({{"qid", "q4"}, {"name", "大额券"}, {"qmoney", "5000.00"}, {"qtype", "101"}, {"qline", "1"}}), "合计：￥0.00"},
        // A fixed price is the price, even above the list price.
        {Value::object({{"qid", "q5"}, {"name", "高定额"}, {"qmoney", "1500.00"}, {"qtype", "201"}, {"qline", "1"}}), "合计：￥1500.00"},
        {Value::object({{"qid", "q6"}, {"name", "负定额"}, {"qmoney", "-5.00"}, {"qtype", "201"}, {"qline", "1"}}), "合计：￥1100.00", false},
        {Value::object({{"qid", "q7"}, {"name", "坏定额"}, {"qmoney", "abc"}, {"qtype", "201"}, {"qline", "1"}}), "合计：￥1100.00", false},
    };
    for (const auto& c : cases) {
        tapOn(f->couponBtn);
        ASSERT_EQ(nav->topViewController()->className(), "YTWebCouponViewController");
        // The coupon page is given the price before any coupon. It stays 1100.000000 on every
        // pass, although an earlier coupon may still be held by then.
        EXPECT_EQ(Value::parse(std::dynamic_pointer_cast<YTWebCouponViewController>(nav->topViewController())->JsionStr),
                  Value::object({{"payUid", "1"}, {"area_id", "33"}, {"sel_line", "1"}, {"money", "1100.000000"}}));
        // The test answers in place of the coupon page: it posts the notification the form listens
        // for, then goes back to the form itself.
        NotificationCenter::defaultCenter().post("WebCouponViewController", c.coupon);
        nav->popToViewController(f, false);
        settle();
        EXPECT_EQ(total(f), c.total) << c.coupon["qid"].stringValue();
        EXPECT_EQ(textOf(f->couPonLab), c.held ? c.coupon["name"].stringValue() : "");
        // After q6, which cannot be used, nothing may be left of q5, which was held before it. The
        // dictionary is empty and the total is back at 1100.00.
        EXPECT_EQ(f->CouponDic.isObject() && f->CouponDic.count() > 0, c.held);
    }
    ASSERT_TRUE(tapId("less"));  // at the bound: the coupon still goes
    EXPECT_EQ(total(f), "合计：￥1100.00");
    EXPECT_EQ(textOf(f->couPonLab), "");
    EXPECT_EQ(f->keyongLab->alpha(), 1);
}

// Three checks stand before the order, in this order: a start day, any insured persons, and as
// many insured as persons. Each tap on pay shows the first one that fails.
TEST_F(EarlierLineForm, OrderChecksThenSendsTheStartDayInsuredAndServices) {
    auto f = openForm();
    tapText("立即支付");
    EXPECT_TRUE(toastShows("请选择出行时间"));
    ASSERT_TRUE(tapId("dateRow"));
    // Two days are answered and the first is the start. The label shows it with dashes, while the
    // order sends it as it came, 20260601.
    NotificationCenter::defaultCenter().post("dateCilck", Value::object({{"date", Value::array({"20260601", "20260602"})}}));
    nav->popToViewController(f, false);
    settle();
    EXPECT_EQ(textOf(f->dateLab), "2026-06-01开始");
    advance(2);
    tapText("立即支付");
    EXPECT_TRUE(toastShows("请填写保险信息"));
    // Two persons with one insured must be refused; with one person the single insured below would
    // have been enough.
    ASSERT_TRUE(tapId("more"));
    ASSERT_TRUE(tapId("insuranceRow"));
    NotificationCenter::defaultCenter().post(
        "InsuranceViewController",
        Value::object({{"json", "{}"}, {"ls", Value::array({Value::object({{"id", "i1"}, {"INSURANCE_NAME", "李雷"}})})}}));
    nav->popToViewController(f, false);
    settle();
    advance(2);
    tapText("立即支付");
    EXPECT_TRUE(toastShows("保险信息必须与人数一样多"));
    ASSERT_TRUE(tapId("insuranceRow"));
    NotificationCenter::defaultCenter().post(
        "InsuranceViewController",
        Value::object({{"json", "{}"}, {"ls", Value::array({Value::object({{"id", "i1"}, {"INSURANCE_NAME", "李雷"}}),
                                                            Value::object({{"id", "i2"}, {"INSURANCE_NAME", "韩梅梅"}})})}}));
    nav->popToViewController(f, false);
    settle();
    EXPECT_TRUE(f->InsuranceView->viewWithTag(901));
    EXPECT_FALSE(f->InsuranceView->viewWithTag(902));
    shot("line_form_filled");
    tapText("立即支付");
    idle();
    const auto sent = server->requestsTo("/seline/add");
    // One request in the whole test: the three refused taps on pay sent nothing.
    ASSERT_EQ(sent.size(), 1u);
    // The insured go as their ids in the order they were answered. Service 31 is sent without ever
    // being tapped, because an included service counts as chosen.
    EXPECT_EQ(argsOf(sent[0]), Value::object({{"game_num", "2"}, {"game_id", "2001"}, {"start_date", "20260601"},
                                              {"insurance_ids", Value::array({"i1", "i2"})},
                                              {"service_ids", Value::array({"31"})}}));
    settle();
    auto pay = top<YTChoicePaymentViewController>();
    ASSERT_TRUE(pay);
    EXPECT_TRUE(pay->isChoice);
    // The payment page gets the order from the server's answer, so its id is the order's 660001
    // and not the line's 2001.
    EXPECT_EQ(pay->guideDic["id"].stringValue(), "660001");
}

}  // namespace
