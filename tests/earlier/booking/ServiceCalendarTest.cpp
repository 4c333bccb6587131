// The service-date calendar: month starts, past, busy and crossed days, the
// summary, saving, and a failed load drawn on a month button without busy days.

#include <gtest/gtest.h>

#include "earlier/booking/EarlierBookingFixture.h"
#include "earlier/booking/YTCalendarViewController.h"

using namespace plat;
using earliertest::EarlierBookingTest;

namespace {

Value kinds(std::initializer_list<const char*> imgs) {
    Value out = Value::array();
    for (auto i : imgs) out.push(Value::object({{"img", i}}));
    return out;
}

Value list(std::initializer_list<const char*> days) {
    Value out = Value::array();
    for (auto d : days) out.push(d);
    return out;
}

class EarlierServiceCalendar : public EarlierBookingTest {
protected:
    std::shared_ptr<YTCalendarViewController> openCalendar(int index, const Value& walk = Value::array(),
                                                          const Value& car = Value::array(),
                                                          const Value& transfer = Value::array()) {
        open("YTCalendarViewController", Value::object({{"guideDic", earliertest::guide()},
                                                        {"tubuArray", walk},
                                                        {"daicheArray", car},
                                                        {"jiejiArray", transfer},
                                                        {"tigongAray", kinds({"pay2_iocn1", "pay2_iocn2", "pay2_iocn3"})},
                                                        {"serviceIndex", index}}));
        auto c = top<YTCalendarViewController>();
        settle();
        return c;
    }
    void busy(std::initializer_list<const char*> days) {
        Value rows = Value::array();
        for (auto d : days) rows.push(Value::object({{"user_date", d}, {"type", "1"}}));
        server->scriptJson("/personal/disbookdate", ok(rows));
    }
    static std::string day(const ButtonPtr& b) {
        auto l = b ? std::dynamic_pointer_cast<Label>(b->viewWithTag(1)) : nullptr;
        return l ? l->text() : "";
    }
};

TEST_F(EarlierServiceCalendar, MonthStartsFillSixRowsOfSevenDays) {
    busy({});
    auto c = openCalendar(0);
    struct Case {
        int clicks;  // months after May 2026
        int firstCellDay, dayOneCell, lastCellDay;
    };
    // May 2026 starts on a Friday, Aug 2026 on a Saturday (31 days), Nov 2026 on a Sunday.
    const Case cases[] = {{0, 26, 6, 6}, {3, 26, 7, 5}, {6, 1, 1, 12}};
    int at = 0;
    for (const auto& k : cases) {
        for (; at < k.clicks; ++at) ASSERT_TRUE(tapId("nextMonth"));
        ASSERT_TRUE(c->cell(42)) << k.clicks;
        EXPECT_FALSE(c->cell(43));
        EXPECT_EQ(day(c->cell(1)), std::to_string(k.firstCellDay)) << k.clicks;
        EXPECT_EQ(day(c->cell(k.dayOneCell)), "1") << k.clicks;
        EXPECT_EQ(day(c->cell(42)), std::to_string(k.lastCellDay)) << k.clicks;
    }
    EXPECT_EQ(textOf(c->monthLabel), "2026-11");
}

TEST_F(EarlierServiceCalendar, PastBusyAndCrossedDaysCannotBeTaken) {
    busy({"2026-05-20", "2026-06-02"});
    auto c = openCalendar(0, list({"20260522"}), list({"20260521"}));
    // May 2026: day d is cell d + 5.
    EXPECT_FALSE(c->cell(12 + 5)->isEnabled());  // yesterday
    EXPECT_TRUE(c->cell(13 + 5)->isEnabled());   // today
    EXPECT_FALSE(c->cell(20 + 5)->isEnabled());  // busy
    EXPECT_FALSE(c->cell(21 + 5)->isEnabled());  // taken by the car service
    EXPECT_TRUE(c->cell(22 + 5)->isSelected());  // already a walking day
    // The busy 2nd of June shows disabled as a trailing cell of May too.
    EXPECT_EQ(day(c->cell(38)), "2");
    EXPECT_FALSE(c->cell(38)->isEnabled());
    EXPECT_EQ(textOf(c->startLab), "2026-05-22");
    tapOn(c->cell(21 + 5));  // disabled: nothing happens
    EXPECT_EQ(c->dateArray, (std::vector<std::string>{"20260522"}));

    // Editing the car days: the walking day is crossed, the car day picked.
    nav->popToRootViewControllerAnimated(false);
    auto car = openCalendar(1, list({"20260522"}), list({"20260521"}));
    EXPECT_FALSE(car->cell(22 + 5)->isEnabled());
    EXPECT_TRUE(car->cell(21 + 5)->isSelected());
    // Transfers: neither list has an effect.
    nav->popToRootViewControllerAnimated(false);
    auto transfer = openCalendar(2, list({"20260522"}), list({"20260521"}));
    EXPECT_TRUE(transfer->cell(22 + 5)->isEnabled());
    EXPECT_TRUE(transfer->cell(21 + 5)->isEnabled());
}

// The month header: 70 high, rising 30 points above the calendar's white
// card, its picture behind the month and the two month buttons; the weekday
// heads right under it and the grid under them; the band "me_userbj1" behind.
TEST_F(EarlierServiceCalendar, TheMonthHeaderRisesAboveTheCalendar) {
    busy({});
    auto c = openCalendar(0);
    ASSERT_TRUE(c && c->topViewOne && c->topViewTwo && c->contentView);
    const double cw = c->calendarView->W();
    EXPECT_EQ(c->topViewOne->frame(), (Rect{0, -30, cw, 70}));
    EXPECT_EQ(c->topViewTwo->frame(), (Rect{0, 40, cw, 40}));
    EXPECT_EQ(c->contentView->frame().y(), 80);
    EXPECT_EQ(c->monthLabel->superview(), c->topViewOne);
    EXPECT_EQ(c->monthLabel->frame().width(), 100);
    EXPECT_NEAR(c->monthLabel->frame().midX(), cw / 2, 0.5);
    auto prev = driver().find(ViewQuery::id("lastMonth"));
    auto next = driver().find(ViewQuery::id("nextMonth"));
    ASSERT_TRUE(prev && next);
    EXPECT_EQ(prev->frame().x(), 20);
    EXPECT_EQ(next->frame().maxX(), cw - 20);
    EXPECT_EQ(prev->frame().size, (Size{40, 22}));
    ImageViewPtr band;
    for (const auto& v : c->scrollView->subviews())
        if (auto iv = std::dynamic_pointer_cast<ImageView>(v); iv && iv->image() && iv->image()->name() == "me_userbj1")
            band = iv;
    ASSERT_TRUE(band);
    EXPECT_EQ(band->frame().height(), 40);
    // The buttons still take a finger where the header rises above the card.
    tapOn(next);
    EXPECT_EQ(textOf(c->monthLabel), "2026-06");
    tapOn(prev);
    EXPECT_EQ(textOf(c->monthLabel), "2026-05");
}

TEST_F(EarlierServiceCalendar, PickingUnpickingAndSavingSorted) {
    busy({});
    auto c = openCalendar(0);
    Value answer;
    NotificationCenter::defaultCenter().addObserver(root, "CalendarViewController",
                                                    [&](const Notification& n) { answer = n.userInfo; });
    tapOn(c->cell(25 + 5));
    tapOn(c->cell(18 + 5));
    tapOn(c->cell(20 + 5));
    tapOn(c->cell(20 + 5));  // un-picked again
    EXPECT_EQ(textOf(c->startLab), "2026-05-18");
    EXPECT_EQ(textOf(c->endLab), "2026-05-25");
    // Cell 42 is the next month's 6th: it is picked and the calendar turns.
    tapOn(c->cell(42));
    EXPECT_EQ(textOf(c->monthLabel), "2026-06");
    EXPECT_TRUE(c->cell(6 + 1)->isSelected());  // June 2026 starts on a Monday
    shot("calendar_june");
    tapOn(c->nav_rightBtn);
    EXPECT_EQ(answer, Value::object({{"date", list({"20260518", "20260525", "20260606"})}}));
    NotificationCenter::defaultCenter().removeObserver(root.get());
}

TEST_F(EarlierServiceCalendar, BackAsksAndLeavesWithoutAnAnswer) {
    busy({});
    auto c = openCalendar(0);
    bool answered = false;
    NotificationCenter::defaultCenter().addObserver(root, "CalendarViewController",
                                                    [&](const Notification&) { answered = true; });
    tapOn(c->nav_leftBtn);
    pressAlert("取消");
    EXPECT_EQ(top<YTCalendarViewController>(), c);
    tapOn(c->nav_leftBtn);
    pressAlert("确定");
    EXPECT_NE(top<YTCalendarViewController>(), c);
    EXPECT_FALSE(answered);
    NotificationCenter::defaultCenter().removeObserver(root.get());
}

// Every failure is handled alike, a lapsed session too: its message, no log-in
// and no second request; the grid waits for a month button, which draws it
// with only the past (and the other service's days) disabled.
TEST_F(EarlierServiceCalendar, AFailedLoadDrawsTheGridOnAMonthButtonWithoutBusyDays) {
    struct Case {
        const char* code;
        const char* msg;
    };
    for (const Case k : {Case{"0301", "网络不给力"}, Case{"0107", "登录已失效"}}) {
        SCOPED_TRACE(k.code);
        server->clear();
        server->scriptJson("/login", ok(Value::object({{"user", signedInUser()}, {"services", Value::object()}})));
        server->scriptSequence("/personal/disbookdate",
                               {{200, {}, fail(k.code, k.msg).toJson()},
                                {200, {}, ok(Value::array({Value::object({{"user_date", "2026-05-20"}})})).toJson()}});
        auto c = openCalendar(0, list({"20260522"}), list({"20260521"}));
        EXPECT_TRUE(toastShows(k.msg));
        for (int i = 0; i < 3; ++i) settle();
        EXPECT_FALSE(c->cell(1));
        EXPECT_FALSE(driver().find(ViewQuery::text("重新加载")));
        ASSERT_TRUE(tapId("nextMonth"));
        ASSERT_TRUE(tapId("lastMonth"));
        ASSERT_TRUE(c->cell(42));
        EXPECT_EQ(textOf(c->monthLabel), "2026-05");
        EXPECT_FALSE(c->cell(12 + 5)->isEnabled());  // yesterday
        EXPECT_TRUE(c->cell(13 + 5)->isEnabled());   // today
        EXPECT_TRUE(c->cell(20 + 5)->isEnabled());   // busy, but no one said so
        EXPECT_FALSE(c->cell(21 + 5)->isEnabled());  // taken by the car service
        EXPECT_TRUE(c->cell(22 + 5)->isSelected());
        tapOn(c->cell(20 + 5));
        EXPECT_TRUE(c->cell(20 + 5)->isSelected());
        if (std::string(k.code) == "0107") shot("calendar_failed");
        EXPECT_EQ(server->requestsTo("/login").size(), 0u);
        EXPECT_EQ(server->requestsTo("/personal/disbookdate").size(), 1u);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

}  // namespace
