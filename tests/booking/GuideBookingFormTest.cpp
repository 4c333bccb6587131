/*
 * Drives a guide's booking form against a scripted server: what it loads, how it prices the
 * services, which submissions it refuses and what it hands to the confirmation screen. SetUp
 * scripts the standard offer, and a test that needs another one scripts the same path again before
 * open(), since the form asks for the offer while it is opening. Days are picked on the calendar
 * screen, which returns to the form; insurance and flight numbers feed the same booking. Prices,
 * totals and chosen services are then read from the form's own labels and fields.
 */
#include <gtest/gtest.h>

#include "booking/BookingFixture.h"
#include "booking/YTChoice_InsuranceViewController.h"
#include "booking/YTTravelConfirmResViewController.h"
#include "booking/YTTravelDateViewController.h"
#include "booking/YTTravelReserveViewController.h"
#include "platform/foundation/NotificationCenter.h"

using namespace plat;
using bookingtest::BookingTest;
using bookingtest::service;

namespace {

// Entry n - 1 of a table is the price for n travellers. The tables hold two, two and three
// entries, so a third traveller is too many for the first two services and still fits the dinner.
// Tests address the services by position, as rows 0, 1 and 2, so their order here matters.
Value offerServices() {
    return Value::array({service("71", "51", "徒步陪游", {"100.00", "180.00"}),
                         service("72", "41", "带车接机", {"50.00", "50.00"}),
                         service("73", "1", "本地晚餐", {"33.33", "66.66", "99.99"},
                                 "http://127.0.0.1:9/a.jpg,http://127.0.0.1:9/b.jpg,http://127.0.0.1:9/c.jpg,http://127.0.0.1:9/d.jpg")});
}

class GuideForm : public bookingtest::GuideFormTest {
protected:
    // The call names BookingTest, so a SetUp given to GuideFormTest would not run here.
    void SetUp() override {
        BookingTest::SetUp();
        server->scriptJson("/city/guide/lijiyuding",
                           ok(Value::object({{"guide", bookingtest::guideRecord()}, {"services", offerServices()}})));
        server->scriptJson("/personal/disbookdate", ok(Value::array()));
    }
    // Days through the calendar, as a person picks them (May 2026: day d is tag 605 + d).
    void pickDays(const std::shared_ptr<YTTravelReserveViewController>& f, std::initializer_list<int> days) {
        tapText("出行时间");
        idle();
        settle();
        auto cal = top<YTTravelDateViewController>();
        // A failed ASSERT leaves this helper but not the test that called it, which would carry on
        // without the days.
        ASSERT_TRUE(cal);
        // Days add to those picked on an earlier visit: 14, 15 and 16, then 20, leave four days
        // chosen.
        for (int d : days) tapOn(cal->cellButton(605 + d));
        tapOn(cal->nav_rightBtn);
        ASSERT_EQ(nav->topViewController(), f);
    }
};

TEST_F(GuideForm, LoadsTheOfferAndShowsAnEmptyBooking) {
    auto f = open();
    auto requests = server->requestsTo("/city/guide/lijiyuding");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].queryParam("guide_id"), "7");
    EXPECT_EQ(requests[0].formField("plainText"), "");
    EXPECT_EQ(textOf(f->sumLab), "合计:￥0.00");
    EXPECT_EQ(f->phoneTxt->text(), "13800000000");
    EXPECT_EQ(textOf(f->dateLab), "请选择出行时间");
    // With no day chosen the rows show one day's price for one traveller, the first entry of their
    // tables. The total stays at zero until a service is ticked.
    EXPECT_EQ(priceLabel(f, 0), "￥100.00");
    EXPECT_EQ(priceLabel(f, 2), "￥33.33");
    // The selected state marks a button that can still act: at one traveller the count can go up
    // but not down.
    EXPECT_FALSE(f->lessBtn->isSelected());
    EXPECT_TRUE(f->addBtn->isSelected());
    shot("guide_form_loaded");
}

TEST_F(GuideForm, AGuidesMissingAreaLeavesThePlaceBlankNeverNull) {
    struct Row {
        Value country, city;
        std::string shown;
    };
    const std::vector<Row> rows = {{Value(), Value(), "地点："},
                                   {Value("日本"), Value(), "地点：日本"},
                                   {Value(), Value("巴黎"), "地点：巴黎"},
                                   {Value("法国"), Value("巴黎"), "地点：法国 巴黎"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.shown);
        Value guide = bookingtest::guideRecord();
        guide.set("area_country", r.country);
        guide.set("area_city", r.city);
        server->scriptJson("/city/guide/lijiyuding", ok(Value::object({{"guide", guide}, {"services", offerServices()}})));
        auto f = open();
        std::vector<std::string> places;
        // A std::function, because the lambda has to call itself by name to go down the view tree.
        std::function<void(const ViewPtr&)> walk = [&](const ViewPtr& v) {
            if (auto label = std::dynamic_pointer_cast<Label>(v); label && label->text().rfind("地点：", 0) == 0)
                places.push_back(label->text());
            for (const auto& sub : v->subviews()) walk(sub);
        };
        walk(f->view());
        // Comparing the whole list also fails the test when a second label with this prefix turns
        // up.
        EXPECT_EQ(places, std::vector<std::string>{r.shown});
        nav->popViewControllerAnimated(false);
        idle();
    }
}

TEST_F(GuideForm, AFailedOrEmptyOfferBuildsNothing) {
    server->scriptJson("/city/guide/lijiyuding", fail("0201", "向导不存在"));
    auto f = open();
    EXPECT_TRUE(toastShows("向导不存在"));
    EXPECT_FALSE(f->scrollView);
    // Only the bar stays; its back button is the way out.
    EXPECT_FALSE(f->view()->viewWithTag(YTBaseViewController::kLoadFailedTag));
    shot("guide_form_failed");
    ASSERT_TRUE(driver().tap(ViewQuery::id(YTBaseViewController::kBackButtonId)).ok);
    settle();
    EXPECT_NE(nav->topViewController(), f);
    // A successful answer with an empty guide and no services counts as no offer, just like a
    // refusal.
    server->scriptJson("/city/guide/lijiyuding", ok(Value::object({{"guide", Value::object()}})));
    auto g = open();
    EXPECT_FALSE(g->scrollView);
}

TEST_F(GuideForm, PricesByTravellersAndDaysAndTheGrowthDrop) {
    auto f = open();
    tapOn(f->addBtn);
    pickDays(f, {14, 15, 16});
    EXPECT_EQ(textOf(f->dateLab), "3天");
    // Two travellers pay the second entry, 180.00, for each of three days: 540.00. The pick-up is
    // charged once whatever the days, so it stays at 50.00 and the total is 590.00.
    EXPECT_EQ(priceLabel(f, 0), "￥540.00");
    EXPECT_EQ(priceLabel(f, 1), "￥50.00");
    toggle(f, 0);
    toggle(f, 1);
    EXPECT_EQ(textOf(f->sumLab), "合计:￥590.00");
    // The pick-up's flight row opens; the number is kept as it is typed.
    auto flight = std::dynamic_pointer_cast<TextField>(f->serviceListView->viewWithTag(BookingFormScreen::kFlightTag + 1));
    ASSERT_TRUE(flight);
    tapOn(flight);
    driver().type("CA933", flight);
    EXPECT_EQ(f->flightName("72"), "CA933");
    f->tap();
    shot("guide_form_chosen");

    // Three travellers: both tables are too short, both are dropped.
    tapOn(f->addBtn);
    EXPECT_EQ(f->renshu_index, 3);
    EXPECT_EQ(f->serviceArray.count(), 0u);
    EXPECT_EQ(priceLabel(f, 0), "");
    EXPECT_EQ(priceLabel(f, 1), "");
    // Dropping the pick-up also forgets the flight number typed for it and closes its flight row.
    EXPECT_EQ(f->flightName("72"), "");
    EXPECT_FALSE(f->serviceListView->viewWithTag(BookingFormScreen::kFlightTag + 1));
    EXPECT_EQ(textOf(f->sumLab), "合计:￥0.00");
    toggle(f, 0);
    EXPECT_TRUE(toastShows("人数超过服务限制"));
    EXPECT_EQ(f->serviceArray.count(), 0u);
    // Lowering again chooses nothing back; the dinner is priced per day.
    tapOn(f->lessBtn);
    toggle(f, 2);
    // Two travellers pay the dinner's second entry: 66.66 for three days is 199.98, and for the
    // four days picked below 266.64.
    EXPECT_EQ(priceLabel(f, 2), "￥199.98");
    EXPECT_EQ(textOf(f->sumLab), "合计:￥199.98");
    // New days change per-day prices and drop nothing.
    pickDays(f, {20});
    EXPECT_EQ(f->dateArray, Value::array({"20260514", "20260515", "20260516", "20260520"}));
    EXPECT_EQ(textOf(f->sumLab), "合计:￥266.64");
}

TEST_F(GuideForm, APickUpShowsItsEntryAsTheServerWroteItAndOtherServicesTheirDays) {
    server->scriptJson("/city/guide/lijiyuding",
                       ok(Value::object({{"guide", bookingtest::guideRecord()},
                                         {"services", Value::array({service("71", "51", "徒步陪游", {"100.5"}),
                                                                    service("72", "41", "带车接机", {"50.5"}),
                                                                    service("74", "42", "徒步送机", {"60"})})}})));
    auto f = open();
    pickDays(f, {14, 15});
    // Two days at 100.5 give 201.00, a computed amount with two decimals. The pick-up keeps the
    // server's text, and the third service is not multiplied by days yet is written with two
    // decimals. The total is 201.00 + 50.50 = 251.50.
    EXPECT_EQ(priceLabel(f, 0), "￥201.00");
    EXPECT_EQ(priceLabel(f, 1), "￥50.5");
    EXPECT_EQ(priceLabel(f, 2), "￥60.00");
    toggle(f, 0);
    toggle(f, 1);
    EXPECT_EQ(textOf(f->sumLab), "合计:￥251.50");
}

TEST_F(GuideForm, TravellersStayBetweenOneAndFifteen) {
    auto f = open();
    tapOn(f->lessBtn);
    EXPECT_EQ(textOf(f->renshuLab), "1");
    // The handler is called directly: twenty steps up from 1 would reach 21 if the count did not
    // stop at 15.
    for (int i = 0; i < 20; ++i) f->addCilck();
    EXPECT_EQ(textOf(f->renshuLab), "15");
    EXPECT_FALSE(f->addBtn->isSelected());
    EXPECT_TRUE(f->lessBtn->isSelected());
}

TEST_F(GuideForm, SubmitChecksInOrderAndHandsTheBookingOn) {
    server->scriptJson("/ticket/enable/count", ok(Value::object({{"count", "2"}})));
    auto f = open();
    // The steps build on one another: each change satisfies the check that refused the step
    // before, so the toasts also fix the order of the checks.
    struct Step {
        std::function<void()> change;
        const char* toast;
    } steps[] = {
        {[] {}, "请选择出行时间"},
        {[&] { pickDays(f, {14}); }, "请选择你需要的服务"},
        {[&] {
             toggle(f, 1);
             toggle(f, 2);
             // The form is taken off the notification centre and handed the insurance by a direct
             // call, so no insurance screen is needed. Two insured against one traveller is
             // refused; the next step adds a traveller, which evens the counts and lets the phone
             // check be reached.
             NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(f.get()));
             Notification n;
             n.name = "InsuranceViewController";
             n.userInfo = Value::object({{"ls", Value::array({Value::object({{"id", 1}, {"INSURANCE_NAME", "甲"}}),
                                                              Value::object({{"id", 2}, {"INSURANCE_NAME", "乙"}})})},
                                         {"json", "{}"}});
             f->insuranceNotif(n);
         },
         "保险信息必须以人数一样多"},
        {[&] {
             tapOn(f->addBtn);
             tapOn(f->phoneTxt);
             f->phoneTxt->setText("");
         },
         "请填写联系电话"},
    };
    for (auto& s : steps) {
        s.change();
        // Two seconds pass so that the toast looked for next is not confused with the previous
        // one.
        advance(2);
        tapText("确认订单");
        EXPECT_TRUE(toastShows(s.toast)) << s.toast;
        EXPECT_EQ(nav->topViewController(), f);
    }
    shot("guide_form_insured");
    driver().type("13900000000", f->phoneTxt);
    driver().type("wx1", f->weixinTxt);
    f->tap();
    tapText("确认订单");
    auto confirm = top<YTTravelConfirmResViewController>();
    ASSERT_TRUE(confirm);
    const Value& s = confirm->dataDic;
    EXPECT_EQ(s["uid"], "7");
    EXPECT_EQ(s["areaCity"], "330");
    EXPECT_EQ(s["renshu"], "2");
    EXPECT_EQ(s["date"], Value::array({"20260514"}));
    EXPECT_EQ(s["serviceList"].count(), 2u);
    EXPECT_EQ(s["serviceList"][0]["ID"], "72");
    EXPECT_EQ(s["insurance"]["ls"].count(), 2u);
    EXPECT_EQ(s["phone"], "13900000000");
    EXPECT_EQ(s["weixin"], "wx1");
    EXPECT_EQ(s["beizhu"], "");
    // The pick-up has an entry here even with no flight typed; the dinner has none.
    EXPECT_EQ(s["hangBan"], Value::array({Value::object({{"id", "72"}, {"serviceType", "41"}, {"name", ""}})}));
    // Two travellers for one day: 50.00 for the pick-up and 66.66 for the dinner. The insurance
    // adds nothing.
    EXPECT_EQ(s["sumMoney"], "116.66");
    // Back on the form, everything is as it was.
    nav->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(f->serviceArray.count(), 2u);
}

TEST_F(GuideForm, CalendarsAndInsuranceLeftByBackLeaveNoObserverBehind) {
    auto f = open();
    html("/pages/wap/page/app/insure-detail.jsp");
    tapText("出行时间");
    idle();
    nav->popViewControllerAnimated(false);
    settle();
    tapText("保单信息");
    nav->popViewControllerAnimated(false);
    settle();
    // A later answer meant for someone else does not reach the form.
    NotificationCenter::defaultCenter().post("dateCilck", Value::object({{"date", Value::array({"20260601"})}}));
    NotificationCenter::defaultCenter().post("InsuranceViewController", Value::object({{"ls", Value::array()}}));
    // Both screens were left without an answer, so the form must ignore these posts although their
    // names are the ones it listens for while such a screen is open.
    EXPECT_EQ(f->dateArray.count(), 0u);
    EXPECT_TRUE(f->insuranceDic.isNull());
}

}  // namespace
