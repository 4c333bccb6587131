/*
 * Checks the date arithmetic behind the booking calendars, then the two calendar screens. The
 * arithmetic is called as plain functions; the screens are opened on the navigation stack over
 * scripted busy days and read cell by cell. A month page has 42 cells tagged 601 to 642, so a
 * day's tag is 601 plus the leading cells plus the day less one. The guide's calendar gathers
 * single days until they are saved, while the line's answers one tap with a whole run of days.
 * Both answer under the name dateCilck, so an Observed has to exist before the tap that sends it.
 */
#include <gtest/gtest.h>

#include "booking/BookingFixture.h"
#include "booking/YTChoiceDateViewController.h"
#include "booking/YTTravelDateViewController.h"

using namespace plat;
using bookingtest::BookingTest;

namespace {

using Cell = YTTravelDateViewController::Cell;

TEST(CalendarGrid, MonthsAsTables) {
    // firstWeekDay runs from Monday as 1 to Sunday as 7, while a page starts with Sunday. So
    // leading is firstWeekDay modulo 7: Saturday, 6, gives six cells and Sunday, 7, gives none.
    struct Case {
        int year, month;
        int firstWeekDay, leading;
        // The last number of a cell is its offset: -1 for the month before, 0 for the month
        // itself, 1 for the month after.
        Cell first, firstOfMonth, last;
    } cases[] = {
        // Monday start: one leading Sunday of the previous month.
        {2025, 9, 1, 1, {2025, 8, 31, -1}, {2025, 9, 1, 0}, {2025, 10, 11, 1}},
        // Sunday start: no leading cells.
        {2026, 3, 7, 0, {2026, 3, 1, 0}, {2026, 3, 1, 0}, {2026, 4, 11, 1}},
        // Leap February.
        {2028, 2, 2, 2, {2028, 1, 30, -1}, {2028, 2, 1, 0}, {2028, 3, 11, 1}},
        // December into January.
        {2026, 12, 2, 2, {2026, 11, 29, -1}, {2026, 12, 1, 0}, {2027, 1, 9, 1}},
        // Saturday start: six leading cells.
        {2026, 8, 6, 6, {2026, 7, 26, -1}, {2026, 8, 1, 0}, {2026, 9, 5, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
        EXPECT_EQ(YTTravelDateViewController::firstWeekDayOf(c.year, c.month), c.firstWeekDay);
        const auto cells = YTTravelDateViewController::monthCells(c.year, c.month);
        // Six weeks of seven days, whatever the month, so the trailing part varies: February 2028
        // has 2 leading cells and 29 days, which leaves 11 for March. A wrong size has to stop the
        // test here, as the indexes below go up to 41.
        ASSERT_EQ(cells.size(), 42u);
        auto same = [](const Cell& a, const Cell& b) {
            return a.year == b.year && a.month == b.month && a.day == b.day && a.offset == b.offset;
        };
        EXPECT_TRUE(same(cells[0], c.first));
        EXPECT_TRUE(same(cells[c.leading], c.firstOfMonth));
        EXPECT_TRUE(same(cells[41], c.last));
        // Days run on without a gap.
        int inMonth = 0;
        // Adds 1 for each cell with offset 0, so a month of the wrong length shows, such as 28
        // days for a leap February.
        for (const auto& cell : cells) inMonth += cell.offset == 0;
        EXPECT_EQ(inMonth, daysInMonth(c.year, c.month));
    }
}

TEST(CalendarGrid, LineLengthAndFollowingDaysByTheCalendar) {
    // The length is the number at the start of the day text. What follows it is dropped, and a
    // text without leading digits or a record without the field gives 0.
    struct Length {
        Value line;
        int days;
    } lengths[] = {{Value::object({{"day", "3天"}}), 3}, {Value::object({{"day", "12天半"}}), 12},
                   {Value::object({{"day", "天"}}), 0},   {Value::object({{"day", "abc"}}), 0},
                   {Value::object(), 0}};
    for (const auto& l : lengths) EXPECT_EQ(YTChoiceDateViewController::lineDays(l.line), l.days) << l.line.toJson();

    // The count includes the start day, so three days from May 30th end on June 1st.
    EXPECT_EQ(YTChoiceDateViewController::followingDays(2026, 5, 30, 3),
              Value::array({"20260530", "20260531", "20260601"}));
    EXPECT_EQ(YTChoiceDateViewController::followingDays(2026, 12, 31, 2), Value::array({"20261231", "20270101"}));
    EXPECT_EQ(YTChoiceDateViewController::followingDays(2028, 2, 28, 2), Value::array({"20280228", "20280229"}));
    // A length of 0 still gives the start day, so the result is not empty even for a line whose
    // length cannot be read.
    EXPECT_EQ(YTChoiceDateViewController::followingDays(2026, 5, 30, 0), Value::array({"20260530"}));
    // Across the spring and autumn clock changes no day is doubled or skipped.
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        ASSERT_TRUE(setDeviceTimeZone(zone));
        // New York's clocks go forward on March 8th, Berlin's on the 29th in the next check. Each
        // zone runs through the other's dates as well.
        EXPECT_EQ(YTChoiceDateViewController::followingDays(2026, 3, 7, 3),
                  Value::array({"20260307", "20260308", "20260309"}));
        EXPECT_EQ(YTChoiceDateViewController::followingDays(2026, 3, 28, 3),
                  Value::array({"20260328", "20260329", "20260330"}));
        // Berlin goes back on October 25th, a day of 25 hours: 24 hours after its midnight it is
        // 23:00 on the same day, so counting in hours would give the 25th twice. New York does the
        // same on November 1st, below.
        EXPECT_EQ(YTChoiceDateViewController::followingDays(2026, 10, 24, 3),
                  Value::array({"20261024", "20261025", "20261026"}));
        EXPECT_EQ(YTChoiceDateViewController::followingDays(2026, 10, 31, 3),
                  Value::array({"20261031", "20261101", "20261102"}));
    }
    // The zone set in the loop must not stay in force for tests that run later in the same
    // process.
    setDeviceTimeZone("");
}

// Opens the guide's calendar over scripted busy days. A test scripts the server first and calls
// open() afterwards, because the busy days are asked for while the screen opens.
class TravelCalendar : public BookingTest {
protected:
    Value busy(std::initializer_list<const char*> days) {
        Value list = Value::array();
        // Dates go in as written, so a test can send an odd form such as "2026-5-21". The type is
        // "1" here and "0" in the booking walks, where the day is refused as well.
        for (const char* d : days) list.push(Value::object({{"user_date", d}, {"type", "1"}}));
        return ok(list);
    }
    std::shared_ptr<YTTravelDateViewController> open(Value chosen = Value::array()) {
        auto c = std::make_shared<YTTravelDateViewController>();
        c->guideDic = bookingtest::guideRecord();
        // Days of an earlier visit have to be in place before the push, as loading checks them
        // against the busy days.
        c->dateArray = chosen;
        push(c);
        idle();
        settle();
        return c;
    }
    // May 2026 starts on a Friday: five leading cells, so day d is tag 605 + d.
    static int64_t mayTag(int day) { return 605 + day; }
};

TEST_F(TravelCalendar, BusyAndPastDaysCannotBeChosen) {
    // One busy day in the month shown, one in its trailing cells, one not written in two digits
    // and one already past.
    server->scriptJson("/personal/disbookdate", busy({"2026-05-20", "2026-06-02", "2026-5-21", "2026-04-29"}));
    auto c = open();
    ASSERT_EQ(server->requestsTo("/personal/disbookdate").size(), 1u);
    const auto r = server->requestsTo("/personal/disbookdate")[0];
    EXPECT_EQ(argsOf(r), Value::object({{"serve_uid", "7"}}));
    EXPECT_FALSE(r.queryParam("agent").empty());
    EXPECT_EQ(c->monthLabel->text(), "2026-05");
    EXPECT_EQ(textOf(c->cellButton(mayTag(13))->viewWithTag(YTTravelDateViewController::kDayLabelTag)), "13");
    shot("calendar_loaded");

    // Tag 605 is April 30th, the last of the five leading cells. The 31st is tag 636, so 2 and 3
    // more reach June 2nd and 3rd. The pinned day itself can still be chosen.
    struct Case {
        int64_t tag;
        bool enabled;
        const char* why;
    } cases[] = {
        {mayTag(13), true, "today"},
        {mayTag(12), false, "yesterday"},
        {mayTag(20), false, "busy"},
        {mayTag(21), true, "busy day written without two digits never matches"},
        {605, false, "a leading day of April"},
        {mayTag(31), true, "the last day"},
        {mayTag(31) + 2, false, "June 2nd, busy, as a trailing cell"},
        {mayTag(31) + 3, true, "June 3rd as a trailing cell"},
    };
    for (const auto& k : cases) {
        auto b = c->cellButton(k.tag);
        ASSERT_TRUE(b) << k.why;
        EXPECT_EQ(b->isEnabled(), k.enabled) << k.why;
    }
    // A tap on a grey day changes nothing.
    tapOn(c->cellButton(mayTag(20)));
    EXPECT_EQ(c->dateArray.count(), 0u);
}

TEST_F(TravelCalendar, ChoosingInOrderUnchoosingAndSaving) {
    server->scriptJson("/personal/disbookdate", busy({}));
    // June 1st comes from an earlier visit and has to stay at the head of the list through the
    // taps below.
    auto c = open(Value::array({"20260601"}));
    apptest::Observed answers("dateCilck");
    tapOn(c->cellButton(mayTag(15)));
    tapOn(c->cellButton(mayTag(14)));
    tapOn(c->cellButton(mayTag(16)));
    EXPECT_TRUE(c->cellButton(mayTag(14))->isSelected());
    // A second tap on a chosen day takes it out again.
    tapOn(c->cellButton(mayTag(14)));
    EXPECT_FALSE(c->cellButton(mayTag(14))->isSelected());
    // The list keeps the order of choosing, not that of the calendar: June 1st stays ahead of the
    // May days, and the 14th, tapped twice, is gone.
    EXPECT_EQ(c->dateArray, Value::array({"20260601", "20260515", "20260516"}));
    // The earlier visit's day shows as chosen in its month.
    tapOn(c->calendarView->viewWithTag(2));
    // Inside the calendar, tag 2 is the button to the next month and tag 1 the one to the month
    // before.
    EXPECT_EQ(c->monthLabel->text(), "2026-06");
    EXPECT_TRUE(c->cellButton(602)->isSelected());  // June starts on a Monday: one leading cell
    EXPECT_FALSE(c->cellButton(601)->isSelected());
    shot("calendar_chosen");
    // Saving answers once with the whole list and closes the calendar, which leaves the plain root
    // in front.
    tapOn(c->nav_rightBtn);
    ASSERT_EQ(answers.infos.size(), 1u);
    EXPECT_EQ(answers.infos[0], Value::object({{"date", Value::array({"20260601", "20260515", "20260516"})}}));
    EXPECT_EQ(topClass(), "YTBaseViewController");
}

// A day chosen on an earlier visit that another booking took since is no
// longer chosen when the calendar opens again: it shows grey and unchosen, and
// saving hands back only the days still free.
TEST_F(TravelCalendar, AChosenDayThatIsBusyNowIsChosenNoMore) {
    server->scriptJson("/personal/disbookdate", busy({"2026-05-20"}));
    auto c = open(Value::array({"20260520", "20260522"}));
    apptest::Observed answers("dateCilck");
    EXPECT_FALSE(c->cellButton(mayTag(20))->isSelected());
    EXPECT_FALSE(c->cellButton(mayTag(20))->isEnabled());
    EXPECT_TRUE(c->cellButton(mayTag(22))->isSelected());
    // Loading takes the busy day out of dateArray itself, before anything is saved.
    EXPECT_EQ(c->dateArray, Value::array({"20260522"}));
    tapOn(c->nav_rightBtn);
    ASSERT_EQ(answers.infos.size(), 1u);
    EXPECT_EQ(answers.infos[0], Value::object({{"date", Value::array({"20260522"})}}));
}

TEST_F(TravelCalendar, TheLastCellChoosesItsDayAndTurnsTheMonth) {
    server->scriptJson("/personal/disbookdate", busy({}));
    auto c = open();
    // The 42nd cell comes after 5 leading cells and the 31 days of May. The tap adds the day and
    // turns the page to its month, where the same day has the tag 601 + 1 + 6 - 1 = 607.
    tapOn(c->cellButton(642));  // June 6th
    EXPECT_EQ(c->monthLabel->text(), "2026-06");
    EXPECT_EQ(c->dateArray, Value::array({"20260606"}));
    EXPECT_TRUE(c->cellButton(601 + 6)->isSelected());
    // A leading cell of the next page un-chooses a day of the month before.
    tapOn(c->calendarView->viewWithTag(2));
    // The tap before went on to July; these two go back through June to May.
    tapOn(c->calendarView->viewWithTag(1));
    tapOn(c->calendarView->viewWithTag(1));
    EXPECT_EQ(c->monthLabel->text(), "2026-05");
}

TEST_F(TravelCalendar, AFailedLoadLeavesNoDayToChoose) {
    server->scriptJson("/personal/disbookdate", fail("9999", "服务器忙"));
    auto c = open();
    EXPECT_TRUE(toastShows("服务器忙"));
    // With no answer about busy days the screen builds no grid at all.
    EXPECT_FALSE(c->contentView);
    shot("calendar_failed");
    // Turning the page does build a grid, though the busy days are still unknown. All 42 cells
    // then have to be grey, or a day that is already taken could be chosen.
    tapOn(c->calendarView->viewWithTag(2));
    ASSERT_TRUE(c->contentView);
    for (int64_t tag = 601; tag <= 642; ++tag) EXPECT_FALSE(c->cellButton(tag)->isEnabled());
}

TEST_F(TravelCalendar, PagingBackShowsOnlyPastDays) {
    server->scriptJson("/personal/disbookdate", busy({}));
    auto c = open();
    tapOn(c->calendarView->viewWithTag(1));
    EXPECT_EQ(c->monthLabel->text(), "2026-04");
    for (int64_t tag = 601; tag <= 642; ++tag) {
        // tag - 601 is the index of the cell. April 2026 has 3 leading cells and 30 days, so its
        // page ends with May 9th; that is before the pinned 13th, and future comes out false for
        // each cell.
        const auto cell = YTTravelDateViewController::monthCells(2026, 4)[tag - 601];
        const bool future = cell.month == 5 && cell.day >= 13;
        EXPECT_EQ(c->cellButton(tag)->isEnabled(), future) << tag;
    }
}

// Keeps the busy answers and the May tags of the guide's calendar but opens the calendar of a
// featured line.
class LineCalendar : public TravelCalendar {
protected:
    std::shared_ptr<YTChoiceDateViewController> openLine(const char* days, Value chosen = Value::array()) {
        auto c = std::make_shared<YTChoiceDateViewController>();
        // day is the text that lineDays() reads. userID goes out as serve_uid, and the line's own
        // id is not part of that request.
        c->guideDic = Value::object({{"id", "2001"}, {"userID", "1001"}, {"day", days}});
        c->dateArray = chosen;
        push(c);
        idle();
        settle();
        return c;
    }
};

TEST_F(LineCalendar, OneTapChoosesTheLineDaysUnlessTheyMeetABusyDay) {
    server->scriptJson("/personal/disbookdate", busy({"2026-05-21"}));
    // This earlier choice is dropped by the first refused tap, which is why the count below is 0
    // and not 3.
    auto c = openLine("3天", Value::array({"20260525", "20260526", "20260527"}));
    EXPECT_EQ(argsOf(server->requestsTo("/personal/disbookdate")[0]), Value::object({{"serve_uid", "1001"}}));
    // A tap on a free day answers at once here, so no save button may show in the window.
    EXPECT_FALSE(c->nav_rightBtn && c->nav_rightBtn->window());
    apptest::Observed answers("dateCilck");
    // Each tap stands for three days: the 19th reaches the 21st and the 20th runs over it, so both
    // meet the busy day, while the 18th ends on the 20th. The accepted tap comes last because it
    // closes the calendar.
    struct Case {
        int day;
        bool refused;
    } cases[] = {{19, true}, {20, true}, {18, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.day);
        if (!k.refused) shot("line_calendar");
        tapOn(c->cellButton(mayTag(k.day)));
        if (k.refused) {
            EXPECT_TRUE(toastShows("你选择的时间跟小9有冲突,请重新选择"));
            EXPECT_EQ(c->dateArray.count(), 0u);
            EXPECT_TRUE(answers.infos.empty());
            EXPECT_EQ(topClass(), "YTChoiceDateViewController");
            // Gives the toast time to go, so that the next round finds its own and not this one.
            advance(2);
        }
    }
    // One answer in all, so neither refused tap sent anything.
    ASSERT_EQ(answers.infos.size(), 1u);
    EXPECT_EQ(answers.infos[0]["date"], Value::array({"20260518", "20260519", "20260520"}));
    EXPECT_EQ(topClass(), "YTBaseViewController");
}

TEST_F(LineCalendar, AnEarlierChoiceShowsByItsPictureAloneOnRowsFiftyApart) {
    server->scriptJson("/personal/disbookdate", busy({"2026-05-21"}));
    auto c = openLine("3天", Value::array({"20260525", "20260526", "20260527"}));
    // This calendar marks an earlier choice with the background image of the normal state; the
    // guide's calendar selects the button instead.
    auto pictured = [&](int day) { return c->cellButton(mayTag(day))->backgroundImageForState(StateNormal) != nullptr; };
    for (int day : {25, 26, 27}) {
        SCOPED_TRACE(day);
        EXPECT_TRUE(pictured(day));
        EXPECT_FALSE(c->cellButton(mayTag(day))->isSelected());
        EXPECT_EQ(c->cellButton(mayTag(day))->viewWithTag(YTTravelDateViewController::kDayLabelTag)->frame().width(),
                  c->cellButton(mayTag(day))->frame().width());
    }
    EXPECT_FALSE(pictured(24));
    EXPECT_FALSE(pictured(28));
    // 601 and 608 are the same weekday in the first two rows, so the distance between their tops
    // is the height of one row step.
    const Rect first = c->cellButton(601)->frame(), below = c->cellButton(608)->frame();
    EXPECT_DOUBLE_EQ(below.minY() - first.minY(), 50);
    // Neighbouring columns stand 1 apart. The tolerance allows for rounding in the cells'
    // positions.
    EXPECT_NEAR(c->cellButton(602)->frame().minX() - first.maxX(), 1, 1e-9);
    // Six rows need five steps of 50 and the height of one cell, with nothing added below the last
    // row.
    EXPECT_DOUBLE_EQ(c->contentView->frame().height(), 5 * 50 + first.height());
    shot("line_calendar_earlier_choice");
    // A refused tap clears every picture, the tapped day's too.
    tapOn(c->cellButton(mayTag(19)));
    EXPECT_TRUE(toastShows("你选择的时间跟小9有冲突,请重新选择"));
    // The 19th plus two days reaches the busy 21st, so nothing is left chosen, the earlier 25th to
    // 27th included.
    for (int day : {19, 25, 26, 27}) EXPECT_FALSE(pictured(day)) << day;
}

TEST_F(LineCalendar, ATrailingDayAnswersWithoutPagingAndAOneDayLineGivesOneDay) {
    server->scriptJson("/personal/disbookdate", busy({}));
    // One Observed listens to both calendars below, so the second answer stands at index 1.
    apptest::Observed answers("dateCilck");
    auto c = openLine("1天");
    // On the guide's calendar this cell turns the page to June; here the tap answers with June 6th
    // at once.
    tapOn(c->cellButton(642));
    ASSERT_EQ(answers.infos.size(), 1u);
    EXPECT_EQ(answers.infos[0]["date"], Value::array({"20260606"}));
    auto d = openLine("");
    tapOn(d->cellButton(mayTag(30)));
    ASSERT_EQ(answers.infos.size(), 2u);
    EXPECT_EQ(answers.infos[1]["date"], Value::array({"20260530"}));
}

}  // namespace
