// The guide's schedule: the 42 cells of a month, past, busy and order days,
// month turns, today fixed when the screen loads, and the save with its re-login.

#include <gtest/gtest.h>

#include <cstdlib>

#include "account/ScreenStackFixture.h"
#include "guide/YTGuideTripViewController.h"
#include "platform/foundation/Dates.h"

using namespace plat;
using Trip = YTGuideTripViewController;

namespace {

std::string ymd(const Trip::DayCell& c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
    return buf;
}

TEST(ScheduleCells, MonthsAlwaysShowFortyTwoDaysFromSunday) {
    struct Case {
        int year, month;
        const char *first, *firstOfMonth, *last;
        int firstOfMonthCell;
    };
    const Case cases[] = {
        {2024, 9, "2024-09-01", "2024-09-01", "2024-10-12", 1},   // begins on a Sunday: no lead
        {2015, 2, "2015-02-01", "2015-02-01", "2015-03-14", 1},   // 28 days from Sunday: 14 of March
        {2024, 6, "2024-05-26", "2024-06-01", "2024-07-06", 7},   // begins on a Saturday: six of May
        {2024, 2, "2024-01-28", "2024-02-01", "2024-03-09", 5},   // leap February
        {2023, 2, "2023-01-29", "2023-02-01", "2023-03-11", 4},   // plain February
        {2100, 2, "2100-01-31", "2100-02-01", "2100-03-13", 2},   // a century without a leap day
        {2000, 2, "2000-01-30", "2000-02-01", "2000-03-11", 3},   // a leap century
        {2024, 12, "2024-12-01", "2024-12-01", "2025-01-11", 1},  // the year turns in the grid
        {2025, 1, "2024-12-29", "2025-01-01", "2025-02-08", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
        auto cells = Trip::monthCells(makeDate(c.year, c.month, 15), makeDate(1990, 1, 1), {}, {});
        ASSERT_EQ(cells.size(), 42u);
        EXPECT_EQ(ymd(cells[0]), c.first);
        EXPECT_EQ(ymd(cells[size_t(c.firstOfMonthCell - 1)]), c.firstOfMonth);
        EXPECT_EQ(cells[size_t(c.firstOfMonthCell - 1)].relation, 0);
        EXPECT_EQ(ymd(cells[41]), c.last);
        EXPECT_EQ(cells[41].relation, 1);
        EXPECT_EQ(cells[41].key, std::string(c.last).substr(0, 4) + std::string(c.last).substr(5, 2) +
                                     std::string(c.last).substr(8, 2));
    }
    // February 29 exists only in leap years.
    auto leap = Trip::monthCells(makeDate(2024, 2, 1), makeDate(1990, 1, 1), {}, {});
    EXPECT_EQ(ymd(leap[4 + 28]), "2024-02-29");
    EXPECT_EQ(ymd(leap[4 + 29]), "2024-03-01");
}

TEST(ScheduleCells, PastBusyAndOrderDays) {
    // Today is 2024-03-05; March 2024 begins on a Friday (five cells of February).
    const Date today = makeDate(2024, 3, 5, 18, 0);
    const std::vector<std::string> busy{"20240301", "20240310", "20240312", "20240228"};
    const std::vector<std::string> orders{"2024-03-12", "2024-03-20", "2024-03-02"};
    auto cells = Trip::monthCells(makeDate(2024, 3, 1), today, busy, orders);
    struct Case {
        const char* day;
        bool past, busy, order, enabled;
    };
    const Case cases[] = {
        {"2024-03-04", true, false, false, false},  // yesterday
        {"2024-03-05", false, false, false, true},  // today
        {"2024-03-06", false, false, false, true},
        {"2024-03-01", true, true, false, false},   // a past busy day shows red and stays as it is
        {"2024-02-28", true, true, false, false},   // also as a cell of the month before
        {"2024-02-27", true, false, false, false},
        {"2024-03-10", false, true, false, true},
        {"2024-03-12", false, true, true, false},   // busy and an order day: the order wins
        {"2024-03-20", false, false, true, false},
        {"2024-03-02", true, false, true, false},
        {"2024-04-01", false, false, false, true},  // a live cell of the month after
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        auto it = std::find_if(cells.begin(), cells.end(), [&](const Trip::DayCell& d) { return ymd(d) == c.day; });
        ASSERT_NE(it, cells.end());
        EXPECT_EQ(it->past, c.past);
        EXPECT_EQ(it->busy, c.busy);
        EXPECT_EQ(it->order, c.order);
        EXPECT_EQ(it->enabled, c.enabled);
    }
}

class ScheduleCalendar : public accounttest::ScreenStackTest {
protected:
    void SetUp() override {
        ScreenStackTest::SetUp();
        setDeviceTimeZone("Asia/Shanghai");
        signIn("42");
    }
    void TearDown() override {
        ScreenStackTest::TearDown();
        setDeviceTimeZone("");
    }
    static Value day(const char* date, const char* type) {
        return Value::object({{"user_date", date}, {"type", type}});
    }
    std::shared_ptr<Trip> open(Date now, Value days) {
        clock->setWall(now);
        server->scriptJson("/personal/disbookdate", ok(std::move(days)));
        auto t = push(std::make_shared<Trip>());
        idle();
        settle();
        return t;
    }
    // The cell of a day of the month on show.
    ButtonPtr cellOf(const std::shared_ptr<Trip>& t, int day) {
        const int lead = Trip::leadingCells(t->firstWeekDay);
        return t->dayButton(600 + lead + day);
    }
    bool red(const ButtonPtr& b) { return b->isSelected() && b->backgroundImageForState(StateNormal) &&
                                          b->backgroundImageForState(StateNormal)->name().find("hongquanquan") !=
                                              std::string::npos; }
    // A picture of the screen for a person to look at, when OFFERING_SHOTS names a folder.
    void shot(const std::string& name) {
        if (const char* dir = std::getenv("OFFERING_SHOTS")) driver.screenshot(std::string(dir) + "/" + name + ".png");
    }
    std::string savedDates() {
        auto sent = server->requestsTo("/personal/setbookdate");
        return sent.empty() ? "(none)" : plainText(sent.back())["dates"].stringValue();
    }
};

TEST_F(ScheduleCalendar, LoadsTheDaysMarksAndClearsAndSavesEveryMonthsBusyDays) {
    auto t = open(makeDate(2024, 3, 5, 10, 0),
                  Value::array({day("2024-03-10", "1"), day("2024-03-12", "0"), day("2024-04-02", "2"),
                                day("2024-03-01", "1"), day("2024-03-12", "1")}));
    auto req = server->requestsTo("/personal/disbookdate");
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(plainText(req[0])["serve_uid"].stringValue(), "42");
    EXPECT_FALSE(req[0].queryParam("agent").empty());
    EXPECT_EQ(t->monthLabel->text(), "2024-03");
    EXPECT_EQ(t->dataArray, std::vector<std::string>{"2024-03-12"});
    EXPECT_TRUE(red(cellOf(t, 10)));
    EXPECT_FALSE(cellOf(t, 12)->isEnabled()) << "an order day cannot be touched";
    EXPECT_FALSE(cellOf(t, 4)->isEnabled()) << "yesterday is past";
    EXPECT_TRUE(cellOf(t, 5)->isEnabled()) << "today is not past";

    // Mark the 20th, clear the 10th; the past busy 1st cannot be tapped.
    ASSERT_TRUE(driver.tap(cellOf(t, 20)).ok);
    EXPECT_TRUE(red(cellOf(t, 20)));
    ASSERT_TRUE(driver.tap(cellOf(t, 10)).ok);
    EXPECT_FALSE(cellOf(t, 10)->isSelected());
    EXPECT_TRUE(red(cellOf(t, 1)));
    EXPECT_FALSE(cellOf(t, 1)->isEnabled());
    driver.tap(cellOf(t, 1));
    EXPECT_TRUE(red(cellOf(t, 1)));
    shot("schedule_past_red");
    // A tap on yesterday does nothing.
    driver.tap(cellOf(t, 4));
    EXPECT_FALSE(cellOf(t, 4)->isSelected());

    // April keeps its own busy day; the marks of March survive the turn.
    t->nextMonth();
    EXPECT_EQ(t->monthLabel->text(), "2024-04");
    EXPECT_TRUE(red(cellOf(t, 2)));
    t->lastMonth();
    EXPECT_TRUE(red(cellOf(t, 20)));

    ASSERT_TRUE(driver.tap(t->nav_rightBtn).ok);
    idle();
    EXPECT_EQ(savedDates(), "20240402,20240301,20240312,20240320")
        << "a past red day and a day that is busy and an order day are sent too";
    EXPECT_EQ(toasts(), std::vector<std::string>{"设置成功"});
    EXPECT_EQ(top(), t);
    advance(1.0);
    settle();
    EXPECT_NE(top(), t) << "the screen leaves a second after the save";
}

TEST_F(ScheduleCalendar, TheLastCellMarksItsDayAndTurnsToTheNextMonth) {
    auto t = open(makeDate(2024, 3, 5, 10, 0), Value::array());
    auto last = t->dayButton(Trip::kLastCellTag);
    EXPECT_EQ(last->currentTitle(), "6");  // March 2024: five of February, 31 of March, six of April
    ASSERT_TRUE(driver.tap(last).ok);
    EXPECT_EQ(t->monthLabel->text(), "2024-04");
    EXPECT_EQ(t->dateArray, std::vector<std::string>{"20240406"});
    EXPECT_TRUE(red(cellOf(t, 6)));
    // A cell of the month before marks that month's day and the month stays.
    auto before = t->dayButton(601);
    EXPECT_EQ(before->currentTitle(), "31");
    ASSERT_TRUE(driver.tap(before).ok);
    EXPECT_EQ(t->monthLabel->text(), "2024-04");
    EXPECT_EQ(t->dateArray.back(), "20240331");
    ASSERT_TRUE(driver.tap(t->nav_rightBtn).ok);
    idle();
    EXPECT_EQ(savedDates(), "20240406,20240331");
}

TEST_F(ScheduleCalendar, MonthTurnsClampTheDay) {
    struct Case {
        Date now;
        int steps;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {makeDate(2024, 1, 31, 9, 0), 1, {"2024-02", "2024-03", "2024-04", "2024-05"}},
        {makeDate(2023, 1, 31, 9, 0), 1, {"2023-02", "2023-03"}},
        {makeDate(2024, 3, 31, 9, 0), -1, {"2024-02", "2024-01", "2023-12", "2023-11"}},
        {makeDate(2024, 12, 31, 9, 0), 1, {"2025-01", "2025-02", "2025-03"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.labels.front());
        auto t = open(c.now, Value::array());
        for (const auto& label : c.labels) {
            if (c.steps > 0) t->nextMonth();
            else t->lastMonth();
            EXPECT_EQ(t->monthLabel->text(), label);
        }
        nav->popViewControllerAnimated(false);
        settle();
    }
}

TEST_F(ScheduleCalendar, TodayIsTheMomentTheScreenLoaded) {
    auto t = open(makeDate(2024, 3, 5, 23, 59), Value::array());
    EXPECT_TRUE(cellOf(t, 5)->isEnabled());
    advance(120);  // past midnight
    t->nextMonth();
    t->lastMonth();
    EXPECT_TRUE(cellOf(t, 5)->isEnabled()) << "the day the screen loaded on stays today";
    EXPECT_FALSE(cellOf(t, 4)->isEnabled());
    ASSERT_TRUE(driver.tap(cellOf(t, 5)).ok);
    EXPECT_TRUE(red(cellOf(t, 5)));
}

// A lapsed load logs in again and loads once more; a lapsed save is shown like
// any failed save.
TEST_F(ScheduleCalendar, ALapsedSessionRepeatsTheLoadButNotTheSave) {
    server->scriptJson("/login", loginAnswer());
    clock->setWall(makeDate(2024, 3, 5, 10, 0));
    server->scriptSequence("/personal/disbookdate",
                           {{200, {}, failure("0107", "登录已失效")},
                            {200, {}, ok(Value::array({day("2024-03-10", "1")})).toJson()}});
    auto t = push(std::make_shared<Trip>());
    idle();
    settle();
    EXPECT_EQ(server->requestsTo("/personal/disbookdate").size(), 2u);
    EXPECT_TRUE(red(cellOf(t, 10)));

    server->scriptSequence("/personal/setbookdate",
                           {{200, {}, failure("0107", "登录已失效")}, {200, {}, ok(Value("")).toJson()}});
    ASSERT_TRUE(driver.tap(t->nav_rightBtn).ok);
    idle();
    advance(0.1);
    idle();
    auto saves = server->requestsTo("/personal/setbookdate");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(plainText(saves[0])["dates"].stringValue(), "20240310");
    EXPECT_EQ(server->requestsTo("/login").size(), 1u) << "only the load's re-login";
    EXPECT_EQ(toasts(), std::vector<std::string>{"登录已失效"});
    advance(2);
    EXPECT_EQ(top(), t);
    EXPECT_TRUE(red(cellOf(t, 10)));
    // "保存" again sends the marks once more.
    ASSERT_TRUE(driver.tap(t->nav_rightBtn).ok);
    idle();
    EXPECT_EQ(server->requestsTo("/personal/setbookdate").size(), 2u);
    EXPECT_EQ(toasts().back(), "设置成功");
}

TEST_F(ScheduleCalendar, AFailedSaveKeepsTheMarksAndAnEmptySetIsSentAsEmptyText) {
    auto t = open(makeDate(2024, 3, 5, 10, 0), Value::array({day("2024-03-10", "1")}));
    server->scriptJson("/personal/setbookdate", Value::parse(failure("0002", "保存失败")).value());
    ASSERT_TRUE(driver.tap(cellOf(t, 10)).ok);
    ASSERT_TRUE(driver.tap(t->nav_rightBtn).ok);
    idle();
    EXPECT_EQ(savedDates(), "");
    EXPECT_EQ(toasts(), std::vector<std::string>{"保存失败"});
    advance(2);
    EXPECT_EQ(top(), t);
}

TEST_F(ScheduleCalendar, AFailedLoadLeavesNoGridUntilAMonthTurn) {
    clock->setWall(makeDate(2024, 3, 5, 10, 0));
    server->scriptJson("/personal/disbookdate", Value::parse(failure("0002", "网络不好")).value());
    auto t = push(std::make_shared<Trip>());
    idle();
    EXPECT_EQ(toasts(), std::vector<std::string>{"网络不好"});
    EXPECT_FALSE(t->contentView);
    t->nextMonth();
    ASSERT_TRUE(t->contentView);
    EXPECT_EQ(t->monthLabel->text(), "2024-04");
}

}  // namespace
