/*
 * Drives the page control, picker view, date picker and activity indicator through a test window
 * and checks what they show, select and report. Input arrives as taps, raw touches or Driver
 * gestures in window coordinates, and results are read from the controls, their labels, a
 * recording delegate or a counter of ValueChanged events. The wheel tests share one geometry: a
 * picker at y 300, 216 high, has its middle at 408 and rows 32 apart, so distances translate
 * directly into rows. Changes made by code must stay silent, while those made by a person are
 * reported. Layout has to run before label positions are read, and time moves on when a test
 * advances it.
 */
#include <cmath>

#include "platform/automation/Driver.h"
#include "platform/foundation/Dates.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/PickerView.h"
#include "ui/UiFixture.h"

using namespace plat;
using uitest::UiFixture;

namespace {

// Tests tap in window coordinates, and converting to a null view yields those.
Point centreInWindow(const ViewPtr& v) {
    Rect b = v->bounds();
    return v->convertPoint(Point{b.midX(), b.midY()}, nullptr);
}

class Pickers : public UiFixture {};

// ---- page control ----

TEST_F(Pickers, PageDotsWithPicturesFollowTheCurrentPage) {
    auto pc = std::make_shared<PageControl>(Rect(10, 518, 300, 10));
    window->addSubview(pc);
    auto other = Image::solid(10, 10, 200, 200, 200);
    auto current = Image::solid(10, 10, 30, 130, 220);
    pc->setPageImage(other);
    pc->setCurrentPageImage(current);
    pc->setDotDiameter(10);
    pc->setDotSpacing(12);
    pc->setNumberOfPages(4);

    // An assertion that stops the test, because the lines below index into the list.
    ASSERT_EQ(pc->dotViews().size(), 4u);
    // 4 dots of 10 with 3 gaps of 12 = 76, centred in 300.
    EXPECT_EQ(pc->dotViews()[0]->frame(), Rect(112, 0, 10, 10));
    // Dots start 22 apart (10 wide plus a gap of 12), so the fourth is at 112 + 3 * 22 = 178.
    EXPECT_EQ(pc->dotViews()[3]->frame(), Rect(178, 0, 10, 10));
    // The cast is unchecked: it relies on the dots being image views, which holds here because
    // both pictures are set.
    auto imageOf = [&](int i) { return std::static_pointer_cast<ImageView>(pc->dotViews()[size_t(i)])->image(); };
    EXPECT_EQ(imageOf(0), current);
    EXPECT_EQ(imageOf(1), other);

    pc->setCurrentPage(3);
    EXPECT_EQ(imageOf(3), current);
    EXPECT_EQ(imageOf(0), other);
    // A page past the end is held to the last one, index 3 of four pages.
    pc->setCurrentPage(9);
    EXPECT_EQ(pc->currentPage(), 3);
    // Page 3 no longer exists among two pages, so the current page drops to 1.
    pc->setNumberOfPages(2);
    EXPECT_EQ(pc->currentPage(), 1);
    EXPECT_EQ(pc->dotViews().size(), 2u);
}

TEST_F(Pickers, PageDotsDrawnInTintsAndHiddenForOnePage) {
    auto pc = std::make_shared<PageControl>(Rect(0, 0, 320, 20));
    window->addSubview(pc);
    pc->setCurrentPageIndicatorTintColor(Color::rgb(31, 132, 223));
    pc->setPageIndicatorTintColor(Color::rgb(220, 220, 220));
    pc->setNumberOfPages(5);
    ASSERT_EQ(pc->dotViews().size(), 5u);
    EXPECT_EQ(pc->dotViews()[0]->backgroundColor(), Color::rgb(31, 132, 223));
    EXPECT_EQ(pc->dotViews()[1]->backgroundColor(), Color::rgb(220, 220, 220));
    // No diameter was set in this test, so this is the corner radius of a default dot.
    EXPECT_EQ(pc->dotViews()[0]->cornerRadius(), 3.5);

    pc->setHidesForSinglePage(true);
    pc->setNumberOfPages(1);
    EXPECT_TRUE(pc->dotViews().empty());
    // Clearing the flag alone must bring the dot back, without setting the number of pages again.
    pc->setHidesForSinglePage(false);
    EXPECT_EQ(pc->dotViews().size(), 1u);
}

TEST_F(Pickers, TapBesideTheCurrentDotTurnsThePageAndSendsValueChanged) {
    auto pc = std::make_shared<PageControl>(Rect(0, 100, 320, 30));
    window->addSubview(pc);
    pc->setNumberOfPages(3);
    std::vector<int> changes;
    // The handler reads the page from the sender, so the new page must already be in place when
    // the event goes out.
    pc->addTarget([&](const ViewPtr& sender) { changes.push_back(std::static_pointer_cast<PageControl>(sender)->currentPage()); },
                  ValueChanged);
    // Three dots sit around x 160, so 300 lies to their right. A tap there moves one page on, not
    // to the page nearest the finger.
    window->tap({300, 115});
    window->tap({300, 115});
    window->tap({300, 115});  // already on the last page: nothing to send
    EXPECT_EQ(changes, (std::vector<int>{1, 2}));
    window->tap({20, 115});
    EXPECT_EQ(changes, (std::vector<int>{1, 2, 1}));
    pc->setCurrentPage(0);  // code's change: no event
    EXPECT_EQ(changes.size(), 3u);

    pc->setUserInteractionEnabled(false);  // "not touchable", as the welcome pages make it
    window->tap({300, 115});
    EXPECT_EQ(pc->currentPage(), 0);
}

// ---- picker view ----

struct Wheels : PickerViewDataSource, PickerViewDelegate {
    // Column 0 has five rows and column 1 has three. The lookups use at(), so a request for a row
    // or column out of range throws instead of reading stray memory.
    std::vector<std::vector<std::string>> columns{{"北京", "上海", "广州", "深圳", "成都"}, {"一", "二", "三"}};
    std::vector<std::pair<int, int>> picks;  // row, component
    int numberOfComponentsInPickerView(PickerView&) override { return int(columns.size()); }
    int numberOfRowsInComponent(PickerView&, int c) override { return int(columns.at(size_t(c)).size()); }
    std::string titleForRow(PickerView&, int row, int c) override { return columns.at(size_t(c)).at(size_t(row)); }
    void didSelectRow(PickerView&, int row, int c) override { picks.push_back({row, c}); }
};

TEST_F(Pickers, PickSelectsAndTellsTheDelegateButSelectRowDoesNot) {
    auto wheels = std::make_shared<Wheels>();
    auto pv = std::make_shared<PickerView>(Rect(0, 300, 320, 216));
    pv->setDataSource(wheels);
    pv->setDelegate(wheels);
    window->addSubview(pv);

    EXPECT_EQ(pv->numberOfComponents(), 2);
    EXPECT_EQ(pv->selectedRowInComponent(0), 0);
    // The row comes first here, whereas pick() below takes the component first.
    pv->selectRow(2, 0);
    EXPECT_EQ(pv->titleOfSelectedRow(0), "广州");
    EXPECT_TRUE(wheels->picks.empty());
    // Column 1 has rows 0 to 2, so 99 is held to 2.
    pv->selectRow(99, 1);
    EXPECT_EQ(pv->selectedRowInComponent(1), 2);

    // Component 0, row 4. The delegate records it as row, then component: {4, 0}.
    EXPECT_TRUE(pv->pick(0, 4));
    EXPECT_EQ(wheels->picks, (std::vector<std::pair<int, int>>{{4, 0}}));
    EXPECT_EQ(pv->titleOfSelectedRow(0), "成都");
    // Row 5 is one past the end and component 2 does not exist. Both are refused, and the delegate
    // hears nothing.
    EXPECT_FALSE(pv->pick(0, 5));
    EXPECT_FALSE(pv->pick(2, 0));
    EXPECT_EQ(wheels->picks.size(), 1u);

    // Fewer rows after a reload: the selection stays within them.
    wheels->columns[0] = {"香港"};
    // The picker learns of changed data through a reload. Row 4 was selected and one row is left,
    // so the selection falls back to 0.
    pv->reloadAllComponents();
    EXPECT_EQ(pv->selectedRowInComponent(0), 0);
    wheels->columns[1].clear();
    pv->reloadComponent(1);
    // An empty column has no row to select, which is reported as -1 with an empty title.
    EXPECT_EQ(pv->selectedRowInComponent(1), -1);
    EXPECT_EQ(pv->titleOfSelectedRow(1), "");
}

TEST_F(Pickers, TappingATitleOnTheWheelPicksIt) {
    auto wheels = std::make_shared<Wheels>();
    auto pv = std::make_shared<PickerView>(Rect(0, 300, 320, 216));
    pv->setDataSource(wheels);
    pv->setDelegate(wheels);
    window->addSubview(pv);
    pv->selectRow(1, 0);
    // The labels need their places before one of them can be found and tapped.
    pv->layoutIfNeeded();

    std::shared_ptr<Label> target;
    pv->walk([&](const ViewPtr& v) {
        if (auto l = std::dynamic_pointer_cast<Label>(v); l && l->text() == "深圳") target = l;
        return !target;
    });
    ASSERT_TRUE(target);
    window->tap(centreInWindow(target));
    EXPECT_EQ(wheels->picks, (std::vector<std::pair<int, int>>{{3, 0}}));
    EXPECT_EQ(pv->selectedRowInComponent(0), 3);
}

// What the wheel shows in its middle row at this moment (the title whose
// row's middle lies within half a row of the wheel's middle).
std::string middleTitle(const PickerViewPtr& pv, double x) {
    // Labels and wheel are compared in window coordinates, since each label's own bounds start
    // from its own origin.
    const Rect b = pv->convertRect(pv->bounds(), nullptr);
    std::string found;
    pv->walk([&](const ViewPtr& v) {
        auto l = std::dynamic_pointer_cast<Label>(v);
        if (!l) return true;
        Rect r = l->convertRect(l->bounds(), nullptr);
        // Rows are 32 apart, so the neighbours' middles are 32 away and fail the test for less
        // than 16. The right edge is excluded, so a point on a shared border counts for one column
        // only. With no match the result stays empty.
        if (r.minX() <= x && x < r.maxX() && std::fabs(r.midY() - b.midY()) < 16) found = l->text();
        return true;
    });
    return found;
}

TEST_F(Pickers, AWheelFollowsTheFingerAndSettlesWhereItIsLeftWithoutTapping) {
    auto wheels = std::make_shared<Wheels>();
    auto pv = std::make_shared<PickerView>(Rect(0, 300, 320, 216));
    pv->setDataSource(wheels);
    pv->setDelegate(wheels);
    window->addSubview(pv);
    pv->selectRow(3, 0);  // 深圳, in the middle at y 408
    window->layoutAll();

    // Down by two rows: the rows go down with the finger while it is held.
    const double x = 80, middle = 408;
    window->touchBegin({x, middle + 40});
    // Eight moves of 8 points make 64, two rows of 32, which takes the wheel from row 3 back to
    // row 1. The finger starts 40 below the middle, so where it is held and what is chosen differ.
    for (int i = 1; i <= 8; ++i) window->touchMove({x, middle + 40 + 8.0 * i});
    EXPECT_EQ(middleTitle(pv, x), "上海") << "the wheel follows the finger";
    EXPECT_TRUE(wheels->picks.empty()) << "nothing is chosen while the finger is down";
    window->touchEnd({x, middle + 104});
    // Lifted below the middle: a tap there would have gone two rows on (成都
    // is past the end: the last row); the drag left 上海 in the middle.
    EXPECT_EQ(wheels->picks, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(pv->selectedRowInComponent(0), 1);
    EXPECT_EQ(middleTitle(pv, x), "上海");

    // Up past the end: the last row stops in the middle.
    Driver driver;
    // 300 points are more than nine rows, but from row 1 only three are left, so the wheel stops
    // at row 4.
    ASSERT_TRUE(driver.drag({x, middle}, {x, middle - 300}).ok);
    EXPECT_EQ(pv->selectedRowInComponent(0), 4);
    // Half a row is not enough to move it: it settles back.
    ASSERT_TRUE(driver.drag({x, middle}, {x, middle + 12}).ok);
    EXPECT_EQ(pv->selectedRowInComponent(0), 4);
    // The two picks are the drag to row 1 and the one to row 4. Settling back on the same row
    // reports nothing.
    EXPECT_EQ(wheels->picks.size(), 2u);
    // The other column did not turn.
    EXPECT_EQ(pv->selectedRowInComponent(1), 0);
}

// A finger slid along a row, held as a hand holds it, is no tap on that row:
// the wheel picks only by a tap or an up or down spin.
TEST_F(Pickers, ASlideAlongARowPicksNothing) {
    auto wheels = std::make_shared<Wheels>();
    auto pv = std::make_shared<PickerView>(Rect(0, 300, 320, 216));
    pv->setDataSource(wheels);
    pv->setDelegate(wheels);
    window->addSubview(pv);
    pv->selectRow(1, 0);  // 上海 in the middle (y 408), 广州 below it, 北京 above
    window->layoutAll();
    // Rows lie at y 376, 408 and 440. Each slide but the last keeps going one way, and none moves
    // up or down by half a row (16), so none may turn the wheel.
    struct Case {
        const char* what;
        Point from, to;
    } cases[] = {
        {"leftward along 广州", {140, 440}, {20, 440}},
        {"rightward along 北京", {20, 376}, {150, 376}},
        {"across into the other column", {140, 440}, {260, 444}},
        {"aslant, less than half a row down", {140, 440}, {60, 450}},
        {"out and back to where it began", {80, 440}, {80, 440}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The pause keeps this touch apart from the one of the case before.
        advance(1);
        window->touchBegin(c.from);
        // Only the last case starts and ends at the same x. Its moves go 60 to the right, to x
        // 140, and the finger is then lifted back at 80, so comparing only the start and end
        // points would take it for a tap.
        const Point far{c.from.x + (c.from.x == c.to.x ? 60 : 0), c.from.y};
        for (int i = 1; i <= 10; ++i) {
            advance(0.02);
            const double f = i / 10.0;
            const Point via = c.from.x == c.to.x ? far : c.to;
            window->touchMove({c.from.x + (via.x - c.from.x) * f, c.from.y + (via.y - c.from.y) * f});
        }
        advance(0.02);
        window->touchEnd(c.to);
        advance(1);
        // The list is not cleared between cases, so a pick in an earlier case would show here too.
        EXPECT_TRUE(wheels->picks.empty());
        EXPECT_EQ(pv->selectedRowInComponent(0), 1);
        // Each column is 160 wide, and the third case ends at x 260 in the second one, which must
        // not turn either.
        EXPECT_EQ(pv->selectedRowInComponent(1), 0);
        EXPECT_EQ(middleTitle(pv, 80), "上海") << "the wheel settles where it was";
    }
    // A tap held a moment still picks the row, and an up or down spin turns it.
    window->touchBegin({80, 441});
    advance(0.08);
    // A slip of 3 across and 2 down within 0.08 seconds still counts as a tap, here on the row
    // below the middle.
    window->touchMove({83, 443});
    window->touchEnd({83, 443});
    EXPECT_EQ(wheels->picks, (std::vector<std::pair<int, int>>{{2, 0}}));
    Driver driver;
    // 64 points down is two rows back, from row 2 to row 0.
    ASSERT_TRUE(driver.drag({80, 408}, {80, 472}, 0.3).ok);
    EXPECT_EQ(pv->titleOfSelectedRow(0), "北京");
}

TEST_F(Pickers, TheMouseWheelTurnsTheColumnUnderThePointerARowANotch) {
    auto wheels = std::make_shared<Wheels>();
    auto pv = std::make_shared<PickerView>(Rect(0, 300, 320, 216));
    pv->setDataSource(wheels);
    pv->setDelegate(wheels);
    window->addSubview(pv);
    window->layoutAll();
    Driver driver;
    ASSERT_TRUE(driver.wheel({80, 408}, 0, 40).ok);
    ASSERT_TRUE(driver.wheel({80, 408}, 0, 40).ok);
    // x 240 is in the second column. y 350 is away from the middle row, which does not matter: one
    // notch still turns one row.
    ASSERT_TRUE(driver.wheel({240, 350}, 0, 40).ok);
    EXPECT_EQ(pv->titleOfSelectedRow(0), "广州");
    EXPECT_EQ(pv->titleOfSelectedRow(1), "二");
    ASSERT_TRUE(driver.wheel({80, 408}, 0, -40).ok);
    EXPECT_EQ(pv->titleOfSelectedRow(0), "上海");
    // Each notch is reported as a pick of its own, in the order the columns were turned.
    EXPECT_EQ(wheels->picks, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {1, 1}, {1, 0}}));
    // At its first row the wheel turns no further.
    ASSERT_TRUE(driver.wheel({80, 408}, 0, -40).ok);
    // The notch before went from row 1 to row 0 and succeeded. With no row left the gesture
    // changes nothing, and the driver reports that as not ok.
    EXPECT_FALSE(driver.wheel({80, 408}, 0, -40).ok);
    EXPECT_EQ(pv->selectedRowInComponent(0), 0);
}

// ---- date picker ----

class DatePickers : public UiFixture {
protected:
    // The base comes first because it provides the clock and window used here. Fixing zone and
    // clock makes the current date 2015-06-15 10:30 in these tests, whatever the machine's own
    // time is.
    void SetUp() override {
        UiFixture::SetUp();
        setDeviceTimeZone("Asia/Shanghai");
        clock->setWall(makeDate(2015, 6, 15, 10, 30));
        picker = std::make_shared<DatePicker>(Rect(0, 300, 320, 216));
        window->addSubview(picker);
        picker->addTarget([this](const ViewPtr&) { ++changes; }, ValueChanged);
    }
    void TearDown() override {
        setDeviceTimeZone("");
        UiFixture::TearDown();
    }
    std::shared_ptr<DatePicker> picker;
    // Counts ValueChanged events. It is never reset within a test, so the tests compare it with
    // running totals.
    int changes = 0;
};

TEST_F(DatePickers, DatesStayWithinMinimumAndMaximum) {
    // The birthday sheet: 1900-01-01 up to now.
    const Date min = makeDate(1900, 1, 1), now = currentDate();
    picker->setDatePickerMode(DatePickerMode::Date);
    picker->setMinimumDate(min);
    picker->setMaximumDate(now);
    EXPECT_EQ(picker->date(), now);

    struct Case {
        Date asked, expected;
        bool byPerson;
    };
    // Each case starts from the date the one before left. The three picks by a person all move the
    // date: from 1900 to 1985, then to now, then back to the minimum, so three events are
    // expected.
    const Case cases[] = {
        {makeDate(1990, 3, 12), makeDate(1990, 3, 12), false},
        {makeDate(2016, 1, 1), now, false},
        {makeDate(1850, 1, 1), min, false},
        {makeDate(1985, 7, 1), makeDate(1985, 7, 1), true},
        {now + 86400, now, true},
        {min - 1, min, true},
    };
    int expectedChanges = 0;
    for (const auto& c : cases) {
        Date before = picker->date();
        if (c.byPerson) {
            picker->pickDate(c.asked);
            // A pick that ends on the date already shown sends no event, so the limited result is
            // compared and not the date asked for.
            if (c.expected != before) ++expectedChanges;
        } else {
            picker->setDate(c.asked);
        }
        EXPECT_EQ(picker->date(), c.expected) << formatDate(c.asked, "yyyy-MM-dd");
        EXPECT_EQ(changes, expectedChanges);
    }

    // A later minimum drags the date with it.
    picker->setDate(makeDate(1950, 1, 1));
    picker->setMinimumDate(makeDate(1960, 5, 5));
    EXPECT_EQ(picker->date(), makeDate(1960, 5, 5));
    // Crossed limits: the minimum wins.
    picker->setMaximumDate(makeDate(1955, 1, 1));
    EXPECT_EQ(picker->date(), makeDate(1960, 5, 5));
}

TEST_F(DatePickers, SpinningOneWheelKeepsTheDayInTheMonth) {
    picker->setDatePickerMode(DatePickerMode::Date);
    picker->setDate(makeDate(2016, 1, 31));
    // February 2016 has 29 days, so day 31 becomes 29. Going to 2015 then cuts it to 28.
    EXPECT_TRUE(picker->pickField(DatePicker::Field::Month, 2));
    EXPECT_EQ(picker->date(), makeDate(2016, 2, 29));
    EXPECT_EQ(picker->wheelTexts(), (std::vector<std::string>{"2016年", "2月", "29日"}));
    EXPECT_TRUE(picker->pickField(DatePicker::Field::Year, 2015));
    EXPECT_EQ(picker->date(), makeDate(2015, 2, 28));
    // Only the two spins count; setDate() sent nothing.
    EXPECT_EQ(changes, 2);

    picker->setDatePickerMode(DatePickerMode::Time);
    picker->setMinuteInterval(15);
    picker->setDate(makeDate(2015, 2, 28, 9, 0));
    // 40 is not a multiple of 15 and goes down to 30, although 45 is nearer.
    picker->pickField(DatePicker::Field::Minute, 40);
    EXPECT_EQ(picker->date(), makeDate(2015, 2, 28, 9, 30));
    EXPECT_EQ(picker->wheelTexts(), (std::vector<std::string>{"09", "30"}));
}

TEST_F(DatePickers, EachWheelShowsItsNeighboursAndATapOnOneSpinsToIt) {
    // The birthday sheet at the foot of the screen (y 300, 216 high).
    picker->setDatePickerMode(DatePickerMode::Date);
    picker->setMinimumDate(makeDate(1900, 1, 1));
    picker->setMaximumDate(currentDate());  // 2015-06-15 10:30
    picker->setDate(makeDate(2015, 1, 1, 10, 30));
    picker->layoutIfNeeded();
    // Gives the text shown at a point. The hit view is the wheel, and its direct label whose
    // middle is within half a row (16) of y is taken. Hitting no view gives an empty text.
    auto shown = [&](double x, double y) {
        auto hit = window->hitTest({x, y});
        std::string text;
        for (auto& v : hit ? hit->subviews() : std::vector<ViewPtr>{})
            if (auto l = std::dynamic_pointer_cast<Label>(v);
                l && std::abs(l->convertRect(l->bounds(), window).midY() - y) < 16)
                text = l->text();
        return text;
    };
    // Half of the height of 216 below the top at 300.
    const double middle = 300 + 108;
    EXPECT_EQ(shown(53, middle), "2015年");
    EXPECT_EQ(shown(53, middle - 32), "2014年");
    EXPECT_EQ(shown(160, middle - 32), "12月");  // the month wheel goes round
    EXPECT_EQ(shown(160, middle + 32), "2月");
    // The day wheel goes round as well: above the 1st of January comes the 31st.
    EXPECT_EQ(shown(267, middle - 32), "31日");

    struct Case {
        double x, y;
        Date expected;
        int changes;
    };
    // The taps build on each other. The third asks for 2016, which the maximum turns back into the
    // date already chosen, so no event is due. The fourth is three rows up (96 / 32), from 2015 to
    // 2012.
    const Case taps[] = {
        {267, middle + 64, makeDate(2015, 1, 3, 10, 30), 1},   // two days on
        {160, middle - 32, makeDate(2015, 12, 3, 10, 30), 1},  // past the maximum: back to it
        {53, middle + 32, makeDate(2015, 6, 15, 10, 30), 0},   // already there
        {53, middle - 96, makeDate(2012, 6, 15, 10, 30), 1},
        {53, middle, makeDate(2012, 6, 15, 10, 30), 0},         // the chosen row itself
    };
    int expectedChanges = 0;
    for (const auto& t : taps) {
        window->tap({t.x, t.y});
        expectedChanges += t.changes;
        // The second case lists the date before limiting, 2015-12-03, and the minimum with the
        // current date turns it into 2015-06-15. Formatting compares days and leaves the time out.
        EXPECT_EQ(formatDate(picker->date(), "yyyy-MM-dd"),
                  formatDate(std::min(t.expected, currentDate()), "yyyy-MM-dd"))
            << t.x << "," << t.y;
        EXPECT_EQ(changes, expectedChanges) << t.x << "," << t.y;
    }
}

TEST_F(DatePickers, ADragTurnsAWheelByTheRowsItMovesAndNeverTaps) {
    picker->setDatePickerMode(DatePickerMode::Date);
    picker->setMinimumDate(makeDate(1900, 1, 1));
    picker->setMaximumDate(currentDate());  // 2015-06-15 10:30
    picker->setDate(makeDate(2010, 5, 10, 10, 30));
    window->layoutAll();
    Driver driver;
    const double middle = 300 + 108;
    struct Case {
        double x, from, by;
        const char* expected;
        int changes;
    };
    // Each drag starts from the date the last one left. The final one is ten rows (320 / 32), from
    // 2008 to 2018, which the maximum brings back to 2015-06-15.
    const Case drags[] = {
        {53, middle, 64, "2008-05-10", 1},        // the years down two rows: earlier years come up
        {160, middle + 60, -96, "2008-08-10", 1}, // the months up three, lifted above the middle
        {267, middle, 20, "2008-08-09", 1},       // past half a row: one day back
        {267, middle, 12, "2008-08-09", 0},       // less: it settles back
        {53, middle, -320, "2015-06-15", 1},      // past the maximum: back to it
    };
    int expected = 0;
    for (const auto& d : drags) {
        // The gesture itself must succeed even where the wheel settles back and no event is due.
        ASSERT_TRUE(driver.drag({d.x, d.from}, {d.x, d.from + d.by}).ok);
        expected += d.changes;
        EXPECT_EQ(formatDate(picker->date(), "yyyy-MM-dd"), d.expected) << d.x << " by " << d.by;
        EXPECT_EQ(changes, expected) << d.x << " by " << d.by;
    }
}

// The birthday wheel: a finger slid along "2012年" (three rows above the
// chosen year) leaves the year as it was; a tap there still spins to it.
TEST_F(DatePickers, ASlideAlongARowPicksNothing) {
    picker->setDatePickerMode(DatePickerMode::Date);
    picker->setMinimumDate(makeDate(1900, 1, 1));
    picker->setMaximumDate(currentDate());  // 2015-06-15 10:30
    picker->setDate(makeDate(2015, 1, 1, 10, 30));
    window->layoutAll();
    const double middle = 300 + 108;
    // The wheels are about 107 wide, and each slide stays inside one of them. The steepest drifts
    // 6 points, far less than half a row.
    struct Case {
        const char* what;
        Point from, to;
    } cases[] = {
        {"leftward along 2012年", {90, middle - 96}, {10, middle - 96}},
        {"rightward along the month below", {120, middle + 32}, {200, middle + 32}},
        {"aslant across the day wheel", {300, middle + 64}, {220, middle + 70}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        advance(1);
        window->touchBegin(c.from);
        for (int i = 1; i <= 10; ++i) {
            advance(0.02);
            const double f = i / 10.0;
            window->touchMove({c.from.x + (c.to.x - c.from.x) * f, c.from.y + (c.to.y - c.from.y) * f});
        }
        advance(0.02);
        window->touchEnd(c.to);
        advance(1);
        EXPECT_EQ(formatDate(picker->date(), "yyyy-MM-dd"), "2015-01-01");
        // The counter runs on through the cases, so one stray event fails this and the cases after
        // it.
        EXPECT_EQ(changes, 0);
    }
    window->touchBegin({53, middle - 96});
    advance(0.08);
    // The finger slips by 2 and 1 points, which is still a tap. The row is three above 2015, so
    // the year becomes 2012.
    window->touchEnd({55, middle - 95});
    EXPECT_EQ(formatDate(picker->date(), "yyyy-MM-dd"), "2012-01-01");
    EXPECT_EQ(changes, 1);
}

// ---- activity indicator ----

TEST_F(Pickers, SpinnerShowsOnlyWhileAnimatingUnlessToldToStay) {
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
    window->addSubview(spinner);
    // No frame was given, so the size comes from the style.
    EXPECT_EQ(spinner->frame().size, (Size{37, 37}));
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_FALSE(spinner->isAnimating());

    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_TRUE(spinner->isAnimating());
    // Exactly one animation is kept under this key; a second would mean that turns pile up.
    EXPECT_EQ(spinner->animationsForKey("spin").size(), 1u);
    advance(60);
    EXPECT_EQ(spinner->animationsForKey("spin").size(), 1u);  // it turns until stopped

    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_TRUE(spinner->animationsForKey("spin").empty());

    // The spinner is stopped and hidden at this point, so the change must show it at once, without
    // another start.
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
    spinner->startAnimating();
    spinner->stopAnimating();
    EXPECT_FALSE(spinner->isHidden());
}

}  // namespace
