// Hostile prices on the guide booking form: entries past the price ceiling,
// below nothing or no decimal at all are not offered: a tap on one says the
// service cannot be booked and chooses nothing, so it is never sent; a sum
// past the order ceiling is no total, and no booking goes on with it.

#include <gtest/gtest.h>

#include "booking/BookingFixture.h"
#include "booking/YTTravelConfirmResViewController.h"
#include "booking/YTTravelDateViewController.h"
#include "booking/YTTravelReserveViewController.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "rules/Money.h"

using namespace plat;
using bookingtest::BookingTest;
using bookingtest::service;

namespace {

class UnusablePrice : public bookingtest::GuideFormTest {
protected:
    void offer(const Value& services) {
        server->scriptJson("/city/guide/lijiyuding",
                           ok(Value::object({{"guide", bookingtest::guideRecord()}, {"services", services}})));
        server->scriptJson("/personal/disbookdate", ok(Value::array()));
    }
    // Plays the calendar: every day it offers, from today on.
    void answerEveryDay(const std::shared_ptr<YTTravelReserveViewController>& f) {
        tapText("出行时间");
        ASSERT_TRUE(top<YTTravelDateViewController>());
        Value days = Value::array();
        for (int d = 0; d < rules::kMaxBookedDays; ++d)
            days.push(formatDate(addDays(makeDate(2026, 5, 13, 12), d), "yyyyMMdd"));
        NotificationCenter::defaultCenter().post(YTTravelDateViewController::kAnswerNotification,
                                                 Value::object({{"date", days}}));
        nav->popToViewController(f, false);
        settle();
    }
};

TEST_F(UnusablePrice, HostileEntriesAreNotOfferedAndAddNothing) {
    Value number = service("84", "51", "数字价格", {});
    number.set("PRICE", R"({"price":[1e300]})");
    offer(Value::array({service("81", "51", "报告里的价格", {"5764607523034234.89"}),
                        service("82", "51", "超过上限", {"1000000.01"}),
                        service("83", "41", "负的接机", {"-50.00"}),
                        number,
                        service("85", "51", "上限价格", {"1000000.00"})}));
    auto f = open();
    struct Row {
        int index;
        const char* shown;
    } rows[] = {{0, ""}, {1, ""}, {2, ""}, {3, ""}, {4, "￥1000000.00"}};
    for (const auto& r : rows) EXPECT_EQ(priceLabel(f, r.index), r.shown) << r.index;
    for (int i = 0; i < 4; ++i) {
        toggle(f, i);
        EXPECT_TRUE(toastShows("服务不可预订")) << i;
    }
    toggle(f, 4);
    ASSERT_EQ(f->serviceArray.count(), 1u) << "a row without a usable price is never chosen";
    EXPECT_EQ(f->serviceArray[size_t(0)]["ID"], "85");
    EXPECT_EQ(textOf(f->sumLab), "合计:￥1000000.00") << "only the price within the ceiling counts";
    EXPECT_FALSE(f->sumUnusable);
}

// Sixteen services at the ceiling on every day the calendar offers come past
// the order ceiling: the total shows dashes and the form goes no further;
// fifteen come to the ceiling itself, which is booked.
TEST_F(UnusablePrice, ASumPastTheOrderCeilingIsNoTotalAndGoesNoFurther) {
    Value services = Value::array();
    for (int i = 0; i < 16; ++i)
        services.push(service(std::to_string(90 + i), "51", "陪游" + std::to_string(i), {"1000000.00"}));
    offer(services);
    auto f = open();
    for (int i = 0; i < 16; ++i) toggle(f, i);
    answerEveryDay(f);
    EXPECT_EQ(textOf(f->dateLab), "366天");
    EXPECT_TRUE(f->sumUnusable);
    EXPECT_EQ(textOf(f->sumLab), kUnreadableAmount);
    tapText("确认订单");
    EXPECT_TRUE(toastShows("服务不可预订"));
    EXPECT_EQ(nav->topViewController(), f);

    toggle(f, 15);
    EXPECT_FALSE(f->sumUnusable);
    EXPECT_EQ(textOf(f->sumLab), "合计:￥" + formatCents(rules::kMaxOrderCents));
    tapText("确认订单");
    auto confirm = top<YTTravelConfirmResViewController>();
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(confirm->sumUnusable);
    EXPECT_EQ(confirm->sumMoney_cents, rules::kMaxOrderCents);
}

}  // namespace
