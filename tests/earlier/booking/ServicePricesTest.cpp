// The services page's prices (per day and traveller, per trip, beyond the
// table) and what it hands back; the booking page's total and order checks.

#include <gtest/gtest.h>

#include "account/YTWebCouponViewController.h"

#include "earlier/booking/BookingRules.h"
#include "earlier/booking/EarlierBookingFixture.h"
#include "earlier/booking/YTCalendarViewController.h"
#include "earlier/booking/YTSelectPaymentViewController.h"
#include "earlier/booking/YTServiceViewController.h"
#include "rules/Money.h"

using namespace plat;
using earliertest::EarlierBookingTest;

namespace {

// Checks the price texts of the services page, the choices it hands back, and the total, coupon
// and order request the booking page makes of them. The tests play the neighbouring pages: a
// notification posted under the calendar's, services page's or coupon chooser's name is that
// page's answer, and a pop then returns to the page under test. A daily service costs its table
// entry times the days, a transfer its price times the trips; the booking page adds up the dated
// services in cents and takes a coupon off. Each list of rows built here ends with the contact
// row.
Value rows(std::initializer_list<const char*> kinds) {
    Value out = Value::array();
    for (const char* k : kinds) out.push(Value::object({{"tigong", k}, {"img", ""}, {"beizhu", k}}));
    out.push(Value::object({{"tigong", "lianxi"}, {"img", "f17"}, {"beizhu", "填写我的联系方式"}}));
    return out;
}

class EarlierServicePrices : public EarlierBookingTest {
protected:
    void SetUp() override {
        EarlierBookingTest::SetUp();
        // An empty list lets the calendar load without busy days, so any date a test answers with
        // is free.
        server->scriptJson("/personal/disbookdate", ok(Value::array()));
    }
    // An empty total means no earlier choice; otherwise it holds one under "tubu", "daiche" or
    // "jieji", and the page opens on that.
    std::shared_ptr<YTServiceViewController> openPage(const Value& kinds, int index, const Value& total = Value::object(),
                                                      const Value& guide = earliertest::guide()) {
        open("YTServiceViewController", Value::object({{"fuwuArray", kinds},
                                                       {"serviceIndex", index},
                                                       {"guideDic", guide},
                                                       {"cityDic", earliertest::city()},
                                                       {"totalDic", total}}));
        return top<YTServiceViewController>();
    }
    // Plays the calendar: its answer for the page shown.
    void answerCalendar(std::initializer_list<const char*> days) {
        // A failed ASSERT leaves only this helper, not the test that called it; the failure is
        // recorded and the test runs on.
        ASSERT_TRUE(tapId("dateBox"));
        ASSERT_TRUE(top<YTCalendarViewController>());
        Value list = Value::array();
        for (auto d : days) list.push(d);
        NotificationCenter::defaultCenter().post("CalendarViewController", Value::object({{"date", list}}));
        nav->popViewControllerAnimated(false);
        settle();
    }
    void tapTimes(const char* id, int n) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(tapId(id));
    }
    std::string price(const std::shared_ptr<YTServiceViewController>& p) { return textOf(p->nomeyLab3); }
    // The booking page with a coupon row put in its list before the contact row.
    std::shared_ptr<YTSelectPaymentViewController> openWithCouponRow() {
        open("YTSelectPaymentViewController",
             Value::object({{"guideDic", earliertest::guide()}, {"cityDic", earliertest::city()}}));
        auto page = top<YTSelectPaymentViewController>();
        if (!page) return page;
        Value rows = Value::array();
        for (const auto& r : page->fuWuAry.items()) {
            // The coupon row goes in just before "lianxi", so the contact row stays last.
            if (r["tigong"].stringValue() == "lianxi")
                rows.push(Value::object({{"img", "f17"}, {"beizhu", "选择优惠券"}, {"tigong", "youhuiquan"}}));
            rows.push(r);
        }
        page->fuWuAry = rows;
        // The table draws the replaced list only after a reload, and the tests find the row by its
        // text on the screen.
        page->tableView->reloadData();
        settle();
        return page;
    }
};

TEST_F(EarlierServicePrices, PerDayByTravellersBeyondTheTableUseItsSixthEntry) {
    struct Case {
        int index;  // 0 walking, 1 car
        int travellers;
        std::vector<const char*> days;
        const char* price;
    };
    // The price is the entry for the number of travellers times the days, and no days count as
    // one. Seven walkers on two days take the sixth entry, 650.00 x 2 = 1300.00; three walkers
    // with no day yet show 500.00.
    const Case cases[] = {
        {0, 1, {}, "￥400.00"},
        {0, 3, {}, "￥500.00"},
        {0, 5, {"20260520"}, "￥600.00"},
        {0, 6, {"20260520"}, "￥650.00"},
        {0, 7, {"20260520", "20260521"}, "￥1300.00"},
        {0, 8, {"20260520", "20260521", "20260522"}, "￥1950.00"},
        {1, 1, {"20260520"}, "￥800.00"},
        {1, 8, {"20260520", "20260521"}, "￥2400.00"},
    };
    for (const auto& c : cases) {
        auto p = openPage(rows({"tp_run", "tp_car"}), c.index);
        ASSERT_TRUE(p);
        if (!c.days.empty()) {
            // The calendar's answer is played here by hand because the days are in a vector, which
            // answerCalendar's initializer list cannot take.
            ASSERT_TRUE(tapId("dateBox"));
            Value list = Value::array();
            for (auto d : c.days) list.push(d);
            NotificationCenter::defaultCenter().post("CalendarViewController", Value::object({{"date", list}}));
            nav->popViewControllerAnimated(false);
            settle();
        }
        // A new page starts at one traveller, so eight travellers take seven taps.
        tapTimes("plus", c.travellers - 1);
        EXPECT_EQ(price(p), c.price) << c.travellers << " travellers, " << c.days.size() << " days";
        // The next case needs a page of its own that starts again at one traveller and without
        // dates.
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(EarlierServicePrices, APageOpensOnTheCitysOwnPriceTextUntilItIsReckoned) {
    Value city = earliertest::city();
    // The price table is stored in the city as JSON text, hence toJson(). Its entries have no
    // decimals, which makes the city's own text distinguishable from a calculated price.
    city.set("area_money", Value::object({{"tprun", Value::array({"400", "450", "500", "550", "600", "650"})},
                                          {"tpcar", Value::array({"800", "880", "960", "1040", "1120", "1200"})}})
                               .toJson());
    struct Case {
        int index;  // 0 walking, 1 car
        const char* opening;
        const char* afterPlus;
    };
    const Case cases[] = {{0, "￥400", "￥450.00"}, {1, "￥800", "￥880.00"}};
    for (const auto& c : cases) {
        open("YTServiceViewController", Value::object({{"fuwuArray", rows({"tp_run", "tp_car"})},
                                                       {"serviceIndex", c.index},
                                                       {"guideDic", earliertest::guide()},
                                                       {"cityDic", city},
                                                       {"totalDic", Value::object()}}));
        auto p = top<YTServiceViewController>();
        ASSERT_TRUE(p);
        EXPECT_EQ(price(p), c.opening);
        if (c.index == 0) shot("service_page_opening");
        // The first change of the count replaces the raw text by a calculated price: the second
        // entry, 450, comes out as "￥450.00".
        ASSERT_TRUE(tapId("plus"));
        EXPECT_EQ(price(p), c.afterPlus);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
    // An earlier choice opens on its own amount.
    auto p = openPage(rows({"tp_run"}), 0,
                      Value::object({{"tubu", Value::object({{"renshu", "2"},
                                                             {"date", Value::array({"20260520"})},
                                                             {"nomey", "450.00"}})}}));
    EXPECT_EQ(price(p), "￥450.00");
    EXPECT_EQ(textOf(p->dateLab), "共1天");
}

TEST_F(EarlierServicePrices, NineTravellersAreRefusedAndOneIsTheFloor) {
    auto p = openPage(rows({"tp_run"}), 0);
    // One plus seven is eight, the highest count the page accepts; the tap after it must leave the
    // number alone and only show the message.
    tapTimes("plus", 7);
    EXPECT_EQ(p->renshuNumber, 8);
    ASSERT_TRUE(tapId("plus"));
    EXPECT_TRUE(toastShows("超过8人请联系客服"));
    EXPECT_EQ(p->renshuNumber, 8);
    // Nine taps from eight would end at minus one, so this also shows that the taps beyond the
    // floor are ignored.
    tapTimes("minus", 9);
    EXPECT_EQ(p->renshuNumber, 1);
    EXPECT_EQ(price(p), "￥400.00");
}

TEST_F(EarlierServicePrices, TransferTripsFollowTheDatesAndTheKind) {
    auto p = openPage(rows({"tp_run", "pp_run_car"}), 1);
    EXPECT_EQ(p->currentKind(), "pay2_iocn3");
    EXPECT_EQ(price(p), "￥200.00");  // the per-trip text of the kind in force
    // Switching to the car transfer prices the same single trip anew, from 200.00 to 300.50.
    tapOn(p->carBtn);
    EXPECT_EQ(price(p), "￥300.50");
    // Trips can be added before any date is chosen: 2 x 300.50 = 601.00.
    ASSERT_TRUE(tapId("plus"));
    EXPECT_EQ(price(p), "￥601.00");
    // Four dates need at least four trips, so the count rises from two to four by itself: 4 x
    // 300.50 = 1202.00.
    answerCalendar({"20260520", "20260521", "20260522", "20260523"});
    EXPECT_EQ(p->renshuNumber2, 4);
    EXPECT_EQ(price(p), "￥1202.00");
    // Fewer dates do not lower the count; they only lower the floor to which minus can go, now
    // three.
    answerCalendar({"20260520", "20260521", "20260522"});
    EXPECT_EQ(p->renshuNumber2, 4);
    ASSERT_TRUE(tapId("minus"));
    EXPECT_EQ(p->renshuNumber2, 3);
    // Three dates hold the count at three, so this tap changes nothing and the price stays at 3 x
    // 300.50 = 901.50.
    ASSERT_TRUE(tapId("minus"));
    EXPECT_EQ(p->renshuNumber2, 3);
    EXPECT_EQ(price(p), "￥901.50");
    // Going left closes the kind picker and shows the walking page's own state.
    ASSERT_TRUE(tapId("left"));
    // A height of zero is how the closed picker is recognised.
    EXPECT_EQ(p->pickView->H(), 0);
    EXPECT_EQ(textOf(p->renLab), "选择人数");
}

// Trips go on without a limit of their own, an earlier choice of any size
// included; a count or a per-trip price that takes the amount past the
// ceiling prices no trip: "--", never a wrapped amount or ￥0.00, and the
// choice is not handed back.
TEST_F(EarlierServicePrices, TripsGoOnWithoutLimitAndAnAmountPastTheCeilingIsNone) {
    // Builds an earlier transfer choice with the trips as text, as the page receives them, so a
    // number too big for an int can be passed in as well.
    auto earlier = [](const char* trips) {
        return Value::object({{"jieji", Value::object({{"renshu", trips},
                                                       {"date", Value::array({"20260521"})},
                                                       {"nomey", "200.00"},
                                                       {"iswalk", "徒步接机"}})}});
    };
    auto p = openPage(rows({"pp_run_car"}), 0, earlier("731"));
    for (int trips : {732, 733, 734}) {
        ASSERT_TRUE(tapId("plus"));
        EXPECT_EQ(p->renshuNumber2, trips);
        // At 20000 cents a trip, 732 trips make 14640000 cents, or 146400.00. The cast makes the
        // multiplication 64 bits wide.
        EXPECT_EQ(price(p), "￥" + formatCents(int64_t(20000) * trips));
    }
    nav->popToRootViewControllerAnimated(false);
    settle();

    // 2^32 + 1 would read as one trip through a narrowing cast: it is the
    // most an int counts, and its amount is past the ceiling.
    auto q = openPage(rows({"pp_run_car"}), 0, earlier("4294967297"));
    EXPECT_EQ(q->renshuNumber2, YTServiceViewController::kMostTrips);
    // One step below the maximum the amount is still past the ceiling. The first plus below
    // returns to the maximum and the second has to stay there.
    ASSERT_TRUE(tapId("minus"));
    EXPECT_EQ(price(q), kUnreadableAmount);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(tapId("plus"));
        EXPECT_EQ(q->renshuNumber2, YTServiceViewController::kMostTrips) << "no count wraps";
        EXPECT_EQ(price(q), kUnreadableAmount);
    }
    shot("earlier_transfer_past_ceiling");
    Value handedBack;
    NotificationCenter::defaultCenter().addObserver(root, YTServiceViewController::kAnswer,
                                                    [&](const Notification& n) { handedBack = n.userInfo; });
    tapText("确定");
    EXPECT_TRUE(toastShows("服务不可预订"));
    EXPECT_TRUE(handedBack.isNull()) << "no choice goes back without its amount";
    EXPECT_EQ(nav->topViewController(), q);
    // The handler writes to handedBack by reference, so it must be gone before that variable is.
    NotificationCenter::defaultCenter().removeObserver(root.get(), YTServiceViewController::kAnswer);
    nav->popToRootViewControllerAnimated(false);
    settle();

    Value city = earliertest::city();
    // Two trips come to 1152921504606846978 cents, which still fits in 64 bits. A check for
    // integer overflow alone would let the amount through, so the limit has to lie lower.
    city.set("pp_run", "5764607523034234.89");
    open("YTServiceViewController", Value::object({{"fuwuArray", rows({"pp_run_car"})},
                                                   {"serviceIndex", 0},
                                                   {"guideDic", earliertest::guide()},
                                                   {"cityDic", city},
                                                   {"totalDic", Value::object()}}));
    auto r = top<YTServiceViewController>();
    ASSERT_TRUE(r);
    ASSERT_TRUE(tapId("plus"));
    EXPECT_EQ(r->renshuNumber2, 2);
    EXPECT_EQ(price(r), kUnreadableAmount);
}

TEST_F(EarlierServicePrices, AKindTheGuideDoesNotOfferIsRefused) {
    Value g = earliertest::guide();
    // The third flag is the walking transfer and the fourth the car transfer. With the third off,
    // the page opens on the car kind although walking is the usual start.
    g.set("service", earliertest::services(true, true, false, true));
    auto p = openPage(rows({"pp_run_car"}), 0, Value::object(), g);
    EXPECT_FALSE(p->iswalk);
    tapOn(p->walkBtn);
    EXPECT_TRUE(toastShows("该小9未提供徒步接送机服务"));
    // The refused tap must leave the kind as it was, or the page would price a service the guide
    // does not offer.
    EXPECT_FALSE(p->iswalk);
    // Only one page: neither arrow can be tapped.
    EXPECT_FALSE(driver().find(ViewQuery::id("left")));
    EXPECT_FALSE(driver().find(ViewQuery::id("right")));
}

TEST_F(EarlierServicePrices, ConfirmNeedsADateAndHandsBackEveryPageWithAList) {
    auto p = openPage(rows({"tp_run", "tp_car"}), 0);
    Value answer;
    NotificationCenter::defaultCenter().addObserver(root, "ServiceViewController",
                                                    [&](const Notification& n) { answer = n.userInfo; });
    // No page has a list of dates yet, so nothing is handed back.
    tapText("确定");
    EXPECT_TRUE(toastShows("请选择你要的向导服务时间"));
    EXPECT_TRUE(answer.isNull());
    // What confirming asks for is a list, not a day in it: after this empty answer the walking
    // page is handed back with its one-day price of 400.00.
    answerCalendar({});  // an empty answer still makes the list
    ASSERT_TRUE(tapId("right"));
    answerCalendar({"20260521", "20260522"});
    tapText("确定");
    // Walking keeps an empty date list with 400.00, and the car service has two days at 800.00,
    // which makes 1600.00.
    EXPECT_EQ(answer, Value::object({{"tubu", Value::object({{"renshu", "1"}, {"date", Value::array()}, {"nomey", "400.00"}})},
                                     {"daiche", Value::object({{"renshu", "1"},
                                                               {"date", Value::array({"20260521", "20260522"})},
                                                               {"nomey", "1600.00"}})}}));
    NotificationCenter::defaultCenter().removeObserver(root.get());
}

TEST_F(EarlierServicePrices, BookingPageTotalsInCentsAndNeedsAChosenService) {
    open("YTSelectPaymentViewController",
         Value::object({{"guideDic", earliertest::guide()}, {"cityDic", earliertest::city()}}));
    auto page = top<YTSelectPaymentViewController>();
    ASSERT_TRUE(page);
    EXPECT_EQ(textOf(page->nomeyLab), "");  // blank until the services page answers
    // An empty total is different from zero: nothing has been chosen yet, whereas the undated
    // walking choice below gives a real total of 0.
    EXPECT_FALSE(page->totalmoney);
    tapText("去付款");
    EXPECT_TRUE(toastShows("请选择至少一种向导服务"));
    // A walking choice with no day counts as a choice; it adds nothing to the total.
    tapText("我需要徒步向导服务");
    NotificationCenter::defaultCenter().post(
        "ServiceViewController",
        Value::object({{"tubu", Value::object({{"renshu", "2"}, {"date", Value::array()}, {"nomey", "450.00"}})}}));
    nav->popToViewController(page, false);
    settle();
    // Gives the first message time to go; the check below that it is not shown would otherwise
    // meet the old one.
    advance(2);
    tapText("去付款");
    EXPECT_TRUE(toastShows("请填写联系方式"));
    EXPECT_FALSE(toastShows("请选择至少一种向导服务"));
    // The walking choice carries 450.00 but no day, and only dated services are added up.
    EXPECT_EQ(textOf(page->nomeyLab), "￥0.00");
    EXPECT_EQ(page->totalmoney, 0);
    tapText("我需要带车向导服务");
    NotificationCenter::defaultCenter().post(
        "ServiceViewController",
        Value::object({{"daiche", Value::object({{"renshu", "1"}, {"date", Value::array({"20260520"})}, {"nomey", "1200.00"}})},
                       {"jieji", Value::object({{"renshu", "1"}, {"date", Value::array({"20260521"})}, {"nomey", "300.50"},
                                                {"iswalk", "带车接机"}})}}));
    nav->popToViewController(page, false);
    settle();
    // 1200.00 for the car and 300.50 for the transfer; the undated walking choice still adds
    // nothing.
    EXPECT_EQ(textOf(page->nomeyLab), "￥1500.50");
    EXPECT_EQ(page->totalmoney, 150050) << "in cents";
    tapText("去付款");
    EXPECT_TRUE(toastShows("请填写联系方式"));
    EXPECT_TRUE(server->requestsTo("/order/add").empty());
    // The request can be built and inspected although the page refuses to send it without contact
    // details.
    const Value args = page->orderRequest();
    EXPECT_EQ(args["tp_run_date"].stringValue(), "");
    // The second answer had no "tubu", yet the two walkers of the first are still here: an answer
    // replaces only the kinds it contains.
    EXPECT_EQ(args["tp_run_num"].stringValue(), "2");
    EXPECT_EQ(args["serve_pp_type"].stringValue(), "pp_car");
    EXPECT_EQ(args["serve_pp_date"].stringValue(), "20260521");
}

// The booking page builds no coupon row itself; one put in its list asks the
// coupon chooser for the dated services and takes the chosen coupon off the total.
TEST_F(EarlierServicePrices, ACouponRowChoosesForTheDatedServicesAndLowersTheTotal) {
    auto page = openWithCouponRow();
    ASSERT_TRUE(page);
    // Counts the rows after the helper has put in its own one, so a total of one means that the
    // page added none.
    int couponRows = 0;
    for (const auto& r : page->fuWuAry.items()) couponRows += r["tigong"].stringValue() == "youhuiquan";
    EXPECT_EQ(couponRows, 1) << "the page builds none itself";

    tapText("选择优惠券");
    EXPECT_TRUE(toastShows("请至少选择一种服务"));
    EXPECT_EQ(top<YTSelectPaymentViewController>(), page);
    // The message has to fade before the page is used further.
    advance(3);

    tapText("我需要带车向导服务");
    NotificationCenter::defaultCenter().post(
        "ServiceViewController",
        Value::object({{"tubu", Value::object({{"renshu", "2"}, {"date", Value::array()}, {"nomey", "0.00"}})},
                       {"daiche", Value::object({{"renshu", "1"}, {"date", Value::array({"20260520"})}, {"nomey", "1200.00"}})},
                       {"jieji", Value::object({{"renshu", "1"}, {"date", Value::array({"20260521"})}, {"nomey", "300.50"},
                                                {"iswalk", "徒步接机"}})}}));
    nav->popToViewController(page, false);
    settle();
    EXPECT_EQ(textOf(page->nomeyLab), "￥1500.50");
    const Value coupon = Value::object({{"CouponID", "Q9"}, {"money", "100.25"}});
    // The first round chooses with no coupon held, the second opens the chooser again with "Q9"
    // held. The row's text changes once a coupon is taken, so each round looks for a different
    // text.
    for (const std::string held : {"", "Q9"}) {
        SCOPED_TRACE("held " + held);
        tapText(held.empty() ? "选择优惠券" : "已抵用￥100.25");
        auto chooser = std::dynamic_pointer_cast<YTWebCouponViewController>(nav->topViewController());
        ASSERT_TRUE(chooser);
        // A flag is "1" only for a service with dates, so walking is "0" here, and "徒步接机" sets
        // pp_run and not pp_car. The money is the sum before any coupon, 1500.50 in the second
        // round too, so a held coupon does not shrink the amount the next one is chosen for.
        EXPECT_EQ(Value::parse(chooser->JsionStr), Value::object({{"area_id", "33"},
                                                                  {"money", "1500.50"},
                                                                  {"payUid", "1"},
                                                                  {"tp_run", "0"},
                                                                  {"tp_car", "1"},
                                                                  {"pp_run", "1"},
                                                                  {"pp_car", "0"}}));
        EXPECT_EQ(chooser->CouponID, held);
        NotificationCenter::defaultCenter().post("WebCouponViewController", coupon);
        nav->popToViewController(page, false);
        settle();
        EXPECT_EQ(page->CouponDic, coupon);
        // 1500.50 less 100.25. The second round takes the same coupon again and must not deduct it
        // twice.
        EXPECT_EQ(textOf(page->nomeyLab), "￥1400.25");
        EXPECT_TRUE(driver().find(ViewQuery::text("已抵用￥100.25")));
    }
    shot("earlier_booking_coupon");
    // Only the first answer after a tap is heard.
    NotificationCenter::defaultCenter().post("WebCouponViewController", Value::object({{"CouponID", "Q2"}, {"money", "1"}}));
    // The late "Q2" is not taken, as the row was not tapped again before it came.
    EXPECT_EQ(page->CouponDic, coupon);
    EXPECT_EQ(page->orderRequest()["saverTicketId"].stringValue(), "Q9");

    // A new services answer drops the coupon.
    tapText("共1天 共1人");
    NotificationCenter::defaultCenter().post(
        "ServiceViewController",
        Value::object({{"daiche", Value::object({{"renshu", "1"}, {"date", Value::array({"20260520"})}, {"nomey", "1200.00"}})}}));
    nav->popToViewController(page, false);
    settle();
    // The car answer repeats 1200.00 and the earlier transfer of 300.50 stays, so the total is
    // back at its value before the coupon.
    EXPECT_EQ(textOf(page->nomeyLab), "￥1500.50");
    EXPECT_TRUE(driver().find(ViewQuery::text("选择优惠券")));
    EXPECT_EQ(page->orderRequest()["saverTicketId"].stringValue(), "");
}

// A services answer whose amount cannot be read, or whose sum passes the
// order ceiling, leaves no total: the amount shows empty, no coupon is looked
// for against it and no order goes, never one at ￥0.00. A coupon whose amount
// cannot be read is no coupon.
TEST_F(EarlierServicePrices, AnAmountThatCannotBeReadIsNoTotalAndNoOrderGoes) {
    auto page = openWithCouponRow();
    ASSERT_TRUE(page);
    // The ceiling itself as text. In the last pair it is joined by 0.01, so each amount can be
    // read and only the sum is one cent too high.
    const std::string past = formatCents(rules::kMaxOrderCents);
    for (const auto& [walk, car] : std::vector<std::pair<std::string, std::string>>{
             {"abc", "1200.00"}, {"-5.00", "1200.00"}, {"", "1200.00"}, {past, "0.01"}}) {
        SCOPED_TRACE(walk + " + " + car);
        // After the first round the walking row shows its days and travellers in place of the
        // invitation, so the text to tap depends on whether a choice is held.
        tapText(page->tubuDic.isObject() ? "共1天 共2人" : "我需要徒步向导服务");
        NotificationCenter::defaultCenter().post(
            "ServiceViewController",
            Value::object({{"tubu", Value::object({{"renshu", "2"}, {"date", Value::array({"20260520"})}, {"nomey", walk}})},
                           {"daiche", Value::object({{"renshu", "1"}, {"date", Value::array({"20260521"})}, {"nomey", car}})}}));
        nav->popToViewController(page, false);
        settle();
        // No total at all rather than zero; with zero the page could go on to order at ￥0.00.
        EXPECT_FALSE(page->totalmoney);
        EXPECT_EQ(textOf(page->nomeyLab), "");
        tapText("选择优惠券");
        EXPECT_TRUE(toastShows("服务不可预订"));
        EXPECT_EQ(top<YTSelectPaymentViewController>(), page) << "no coupon is looked for";
        // The next tap expects the same message, and one left over from the coupon row would
        // satisfy that check without a new refusal.
        advance(3);
        tapText("去付款");
        EXPECT_TRUE(toastShows("服务不可预订"));
        advance(3);
    }
    EXPECT_TRUE(server->requestsTo("/order/add").empty());

    // Priced again, a coupon whose amount cannot be read takes nothing off.
    tapText("共1天 共2人");
    NotificationCenter::defaultCenter().post(
        "ServiceViewController",
        Value::object({{"tubu", Value::object({{"renshu", "2"}, {"date", Value::array({"20260520"})}, {"nomey", "400.00"}})},
                       {"daiche", Value::object({{"renshu", "1"}, {"date", Value::array({"20260521"})}, {"nomey", "1200.00"}})}}));
    nav->popToViewController(page, false);
    settle();
    // Readable amounts bring the total back, 400.00 + 1200.00, and with it the coupon chooser
    // opens again.
    EXPECT_EQ(textOf(page->nomeyLab), "￥1600.00");
    tapText("选择优惠券");
    ASSERT_TRUE(std::dynamic_pointer_cast<YTWebCouponViewController>(nav->topViewController()));
    NotificationCenter::defaultCenter().post("WebCouponViewController", Value::object({{"CouponID", "Q9"}, {"money", "abc"}}));
    nav->popToViewController(page, false);
    settle();
    // Accepts both a missing coupon and an empty object, since either one means that none is held.
    EXPECT_FALSE(page->CouponDic.isObject() && page->CouponDic.count() > 0);
    EXPECT_EQ(textOf(page->nomeyLab), "￥1600.00");
    EXPECT_EQ(page->orderRequest()["saverTicketId"].stringValue(), "");
}

TEST_F(EarlierServicePrices, WithoutATransferTheOrderHasNoTransferKind) {
    open("YTSelectPaymentViewController",
         Value::object({{"guideDic", earliertest::guide()}, {"cityDic", earliertest::city()}}));
    auto page = top<YTSelectPaymentViewController>();
    // The key must be absent altogether, not present with an empty text.
    EXPECT_FALSE(page->orderRequest().has("serve_pp_type"));
    // A guide offering only the car transfer gets its row and the contact row.
    Value g = earliertest::guide();
    g.set("service", earliertest::services(false, false, false, true));
    // The rows are worked out from the guide alone, without opening a page.
    const Value r = YTSelectPaymentViewController::rowsFor(g);
    ASSERT_EQ(r.count(), 2u);
    EXPECT_EQ(r[size_t(0)]["tigong"].stringValue(), "pp_run_car");
    EXPECT_EQ(r[size_t(1)]["tigong"].stringValue(), "lianxi");
}

TEST(EarlierServicePriceRule, CentsOfTheTable) {
    const Value table = Value::array({"400.00", "450.10", "500", "550.00", "600.00", "650.33"});
    struct Case {
        int travellers, days;
        std::optional<int64_t> cents;
    };
    // Two travellers for three days cost 45010 x 3 = 135030 cents. Nine travellers use the sixth
    // entry, 65033 x 2 = 130066. Zero days are priced as one, while zero travellers have no price.
    const Case cases[] = {{1, 1, 40000}, {2, 3, 135030}, {6, 1, 65033}, {9, 2, 130066},
                          {1, 0, 40000}, {0, 1, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(earlier::servicePriceCents(table, c.travellers, c.days), c.cents);
    // A table too short for two travellers gives no price; the one entry it has is not used in its
    // place.
    EXPECT_EQ(earlier::servicePriceCents(Value::array({"400.00"}), 2, 1), std::nullopt);
    // A table that is not an array gives no price either.
    EXPECT_EQ(earlier::servicePriceCents(Value("x"), 1, 1), std::nullopt);
}

}  // namespace

// The date box: its text as wide as it reads, centred in the box, light grey
// whatever it says, the arrow 10 points after it; the arrows of the strip fit
// their pictures; the transfer kinds' texts stand centred 7 points left of
// their buttons' middles with the tick 10 points after them.
TEST_F(EarlierServicePrices, TheDateTextIsCentredWithItsArrowAfterIt) {
    auto p = openPage(rows({"tp_run", "pp_run_car"}), 0);
    ASSERT_TRUE(p);
    auto box = p->dateLab->superview();
    ASSERT_TRUE(box);
    // Finds the arrow as the first picture in the box that is not the date label. It is looked up
    // anew for each check, so the check holds even if the page replaces the view.
    auto arrowAfter = [&]() -> ViewPtr {
        for (const auto& v : box->subviews())
            if (v != p->dateLab && std::dynamic_pointer_cast<ImageView>(v)) return v;
        return nullptr;
    };
    auto check = [&](const std::string& text) {
        SCOPED_TRACE(text);
        EXPECT_EQ(textOf(p->dateLab), text);
        const Rect f = p->dateLab->frame();
        EXPECT_NEAR(f.midX(), box->W() / 2, 0.5);
        EXPECT_NEAR(f.midY(), box->H() / 2, 0.5);
        // The available width of 1e4 is far more than the text needs, so sizeThatFits gives its
        // natural width. The label may be at most half a point narrower or one point wider than
        // that.
        EXPECT_GE(f.width(), p->dateLab->sizeThatFits({1e4, 100}).width - 0.5) << "cut short";
        EXPECT_LE(f.width(), p->dateLab->sizeThatFits({1e4, 100}).width + 1);
        EXPECT_EQ(p->dateLab->textColor, Color::lightGray());
        auto arrow = arrowAfter();
        ASSERT_TRUE(arrow);
        // Only the horizontal place follows the text; the arrow's height in the box and its size
        // are fixed.
        EXPECT_EQ(arrow->frame(), (Rect{f.maxX() + 10, 20, 5, 10}));
    };
    check("选择行程时间");
    answerCalendar({"20260520", "20260521"});
    // The tab and the spaces belong to the expected text, so they count towards the width that is
    // centred and push the arrow further right.
    check("共2天\t        ");
    shot("service_page_dates");
    // An empty answer has to bring back the invitation, not a text for zero days.
    answerCalendar({});
    check("选择行程时间");
    EXPECT_EQ(p->leftBtn->imageView()->contentMode(), ContentMode::ScaleAspectFit);
    EXPECT_EQ(p->rightBtn->imageView()->contentMode(), ContentMode::ScaleAspectFit);

    ASSERT_TRUE(tapId("right"));
    // The transfer page has its own dates, and none have been chosen for it.
    check("选择行程时间");
    for (const auto& [button, label, tick] : {std::tuple{p->walkBtn, p->walkLab, p->walkImgView},
                                              std::tuple{p->carBtn, p->carLab, p->carImgView}}) {
        SCOPED_TRACE(label->text());
        EXPECT_NEAR(label->frame().midX(), button->W() / 2 - 7, 0.5);
        EXPECT_NEAR(label->frame().width(), label->sizeThatFits({1e4, 20}).width, 1);
        // The tick is 11 high and starts 7 above the label's middle, so its own middle lies 1.5
        // points above that of the text.
        EXPECT_EQ(tick->frame(), (Rect{label->frame().maxX() + 10, label->frame().midY() - 7, 15, 11}));
    }
    shot("service_page_transfer");
}
