/*
 * Shows a month calendar on which a guide marks busy days, and saves those days as one list.
 * LoadData fetches the booked days; Successful sorts them into dateArray (busy, "yyyyMMdd") and
 * dataArray (orders, "yyyy-MM-dd") and draws the grid. Changing month redraws it from the same two
 * lists, so marks survive paging. A tap changes dateArray and the button alone; nothing reaches
 * the server until SubmitLoadData sends the list. monthCells works out the 42 cells for both
 * drawing and tapping, which keeps a button's tag and its day in step.
 */
#include "guide/YTGuideTripViewController.h"

#include <algorithm>
#include <cstdio>

#include "net/SignedInState.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "screenkit/ViewHelpers.h"

using namespace plat;

namespace {

std::string twoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// Gives 20240305 for 5 March 2024. This is the form held in dateArray and sent on saving, so a
// change here must be matched in Successful, which strips the dashes from the server's days.
std::string busyKey(int year, int month, int day) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d", year, month);
    return buf + twoDigits(day);
}

// Gives 2024-03-05, dashes included, because dataArray keeps order days just as the server sent
// them.
std::string orderKey(int year, int month, int day) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d", year, month);
    return std::string(buf) + "-" + twoDigits(day);
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

// Depends on its arguments alone, so two calls with the same month and lists give the same cells.
// The grid is six rows of seven, filled out with days of the months on either side.
std::vector<YTGuideTripViewController::DayCell> YTGuideTripViewController::monthCells(
    Date shown, Date today, const std::vector<std::string>& busy, const std::vector<std::string>& orders) {
    const DateComponents m = dateComponents(shown);
    const DateComponents t = dateComponents(today);
    const int lead = leadingCells(DateHelpers::firstWeekDayInMonth(shown));
    const int days = daysInMonth(m.year, m.month);
    // The year moves with the month at both ends: for January 2024 the previous month is December
    // 2023, and for December 2024 the next is January 2025.
    const int prevYear = m.month == 1 ? m.year - 1 : m.year, prevMonth = m.month == 1 ? 12 : m.month - 1;
    const int nextYear = m.month == 12 ? m.year + 1 : m.year, nextMonth = m.month == 12 ? 1 : m.month + 1;
    const int prevDays = daysInMonth(prevYear, prevMonth);
    std::vector<DayCell> cells;
    for (int n = 1; n <= 42; ++n) {
        DayCell c;
        if (n <= lead) {
            // With 3 leading cells and a previous month of 31 days, cells 1 to 3 become 29, 30 and
            // 31. Cell 4 is then day 1 of the shown month, and if that has 30 days, cell 34 is day
            // 1 of the next.
            c.year = prevYear, c.month = prevMonth, c.day = prevDays + n - lead, c.relation = -1;
        } else if (n - lead <= days) {
            c.year = m.year, c.month = m.month, c.day = n - lead, c.relation = 0;
        } else {
            c.year = nextYear, c.month = nextMonth, c.day = n - lead - days, c.relation = 1;
        }
        // Today itself is not past: with today at 5 March, the 4th is past and the 5th can still
        // be marked.
        c.past = c.year < t.year || (c.year == t.year && c.month < t.month) ||
                 (c.year == t.year && c.month == t.month && c.day < t.day);
        // The key uses the cell's own year and month, so a neighbouring month's day can be marked
        // here and shows as busy when its own month is opened.
        c.key = busyKey(c.year, c.month, c.day);
        c.busy = contains(busy, c.key);
        c.order = contains(orders, orderKey(c.year, c.month, c.day));
        // A past busy day shows red but stays as it is, and is saved again.
        c.enabled = !c.order && !c.past;
        cells.push_back(c);
    }
    return cells;
}

void YTGuideTripViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    navView = addNav("我的日程", kLeftBack, kRightText);
    view()->addSubview(navView);
    nav_rightBtn->setTitle("保存");
    nav_rightBtn->setImage(imageNamed(""));
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));

    // Successful adds to dateArray without emptying it, so the list is cleared before the first
    // load. The answer's handler uses views and dates that are set further down, so it must not
    // run before this method has finished.
    dateArray.clear();
    LoadData();

    const double W = view()->W(), barBottom = navView->endY();
    scrollView = std::make_shared<ScrollView>(Rect{0, barBottom, W, view()->H() - barBottom});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = true;
    view()->addSubview(scrollView);
    calendarView = std::make_shared<View>(Rect{0, 0, W, scrollView->H()});
    calendarView->setBackgroundColor(Color::clear());
    calendarView->setClipsToBounds(false);
    scrollView->addSubview(calendarView);

    topViewOne = std::make_shared<View>(Rect{10, 5, calendarView->W() - 20, 70});
    calendarView->addSubview(topViewOne);
    auto header = std::make_shared<ImageView>(topViewOne->bounds());
    header->setImage(imageNamed("pay2_time_bj1")->withCapInsets({40, 40, 0, 40}));
    topViewOne->addSubview(header);
    monthLabel = std::make_shared<Label>(Rect{header->center().x - 50, 35, 100, 30});
    monthLabel->textAlignment = TextAlignment::Center;
    monthLabel->font = Font::boldSystem(17);
    monthLabel->setBackgroundColor(Color::clear());
    monthLabel->textColor = Color::white();
    topViewOne->addSubview(monthLabel);
    auto prev = std::make_shared<Button>(Rect{20, 40, 40, 22});
    prev->setImage(imageNamed("pay2_time_btn1"));
    prev->imageView()->setContentMode(ContentMode::ScaleAspectFit);
    prev->addTarget(this, &YTGuideTripViewController::lastMonth, TouchUpInside);
    topViewOne->addSubview(prev);
    auto next = std::make_shared<Button>(Rect{topViewOne->W() - 60, 40, 40, 22});
    next->setImage(imageNamed("pay2_time_btn2"));
    next->imageView()->setContentMode(ContentMode::ScaleAspectFit);
    next->addTarget(this, &YTGuideTripViewController::nextMonth, TouchUpInside);
    topViewOne->addSubview(next);

    topViewTwo = std::make_shared<View>(Rect{10, topViewOne->endY(), calendarView->W() - 20, 40});
    topViewTwo->setBackgroundColor(Color::rgb(246, 246, 246));
    calendarView->addSubview(topViewTwo);
    auto line = std::make_shared<Label>(Rect{0, topViewTwo->H() - 1, topViewTwo->W(), 1});
    line->setBackgroundColor(Color::rgb(184, 226, 252));
    topViewTwo->addSubview(line);
    const double colW = topViewTwo->W() / 7;
    for (size_t i = 0; i < weekArray.size(); ++i) {
        auto l = std::make_shared<Label>(Rect{double(i) * colW, 10, colW, 20});
        l->textAlignment = TextAlignment::Center;
        l->font = Font::system(14);
        l->setBackgroundColor(Color::clear());
        l->setText(weekArray[i]);
        // The first and last of the seven columns are red.
        l->textColor = (i == 0 || i == 6) ? Color::red() : Color::black();
        topViewTwo->addSubview(l);
    }

    const Date now = currentDate();
    // recordMonth serves as "today" for the past-day test. showMonth leaves it alone, so paging to
    // another month does not change which days count as past.
    currentShowDate = currentMonth = recordMonth = now;
    monthLabel->setText(formatDate(currentShowDate, "yyyy-MM"));
}

void YTGuideTripViewController::LoadData() {
    // Marks the load as the latest request: 0 for loading, 1 for saving. LoginSuccessful reads it
    // to decide whether to load again.
    indexStatc = 0;
    net::RQHttpKit::AsyncRequestApi(
        UrlphoneUUID("/personal/disbookdate"), "POST",
        paramDic(Value::object({{"serve_uid", net::SignedInState::userField("uid")}})), self(),
        handler(&YTGuideTripViewController::Successful), handler(&YTGuideTripViewController::Failure), view());
}

void YTGuideTripViewController::Successful(const Value& answer) {
    std::vector<std::string> orders;
    for (const auto& entry : answer["respBody"].items()) {
        const std::string day = entry["user_date"].stringValue();
        if (day.empty()) continue;
        // Type "0" is a day with an order; any other type is taken as busy. Entries without a date
        // were skipped above.
        if (entry["type"].stringValue() == "0") {
            orders.push_back(day);
        } else {
            std::string key;
            // Turns "2024-03-05" into "20240305", the form busyKey builds; with the dashes left
            // in, the day would not match its cell.
            for (char ch : day)
                if (ch != '-') key += ch;
            // A repeated load, or a day already marked by a tap, must not enter the list twice,
            // since the list is sent as it stands.
            if (!contains(dateArray, key)) dateArray.push_back(key);
        }
    }
    // Orders are replaced as a whole, unlike the busy days, which are merged into what is already
    // there.
    dataArray = std::move(orders);
    initContentonth();
}

void YTGuideTripViewController::Failure(const Value& failure) {
    // When this returns true the message is skipped; a successful sign-in then repeats the load
    // through LoginSuccessful.
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTGuideTripViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // After a save attempt indexStatc is 1, so signing in does not fetch the days again.
    if (indexStatc == 0) LoadData();
}

void YTGuideTripViewController::PreservationClick(ViewPtr) { SubmitLoadData(); }

void YTGuideTripViewController::SubmitLoadData() {
    indexStatc = 1;
    std::string dates;
    // Sends the full list rather than the changes, past busy days included: two entries become
    // "20240305,20240306". With no busy days the string is empty.
    for (size_t i = 0; i < dateArray.size(); ++i) dates += (i ? "," : "") + dateArray[i];
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/personal/setbookdate"), "POST",
                                    paramDic(Value::object({{"dates", dates}})), self(),
                                    handler(&YTGuideTripViewController::SubmitSuccessful),
                                    handler(&YTGuideTripViewController::SubmitFailure), view());
}

void YTGuideTripViewController::SubmitSuccessful(const Value&) {
    alertString("设置成功");
    leaveAfter(1.0);
}

// A lapsed session on the save is shown like any failure; "保存" can be pressed again.
void YTGuideTripViewController::SubmitFailure(const Value& failure) {
    alertShowWithMsg(failure["msg"].stringValue());
}

// Takes tags 601 to 642, cell number plus 600. Gives null until the first grid has been drawn.
ButtonPtr YTGuideTripViewController::dayButton(int64_t tag) const {
    return contentView ? contentView->viewWithTagAs<Button>(tag) : nullptr;
}

// Rebuilds the grid and what hangs below it from currentShowDate and the two lists. The old views
// are removed first, otherwise each redraw would stack another set on top. Because taps are kept
// in dateArray, discarding the buttons loses no marks.
void YTGuideTripViewController::initContentonth() {
    if (contentView) contentView->removeFromSuperview();
    contentView = std::make_shared<View>(Rect{topViewTwo->X(), topViewTwo->endY(), topViewTwo->W(), 400});
    contentView->setBackgroundColor(Color::rgb(246, 246, 246));
    calendarView->addSubview(contentView);

    firstWeekDay = DateHelpers::firstWeekDayInMonth(currentShowDate);
    allDayEveryMonth = DateHelpers::numDaysInMonth(currentShowDate);
    const auto cells = monthCells(currentShowDate, recordMonth, dateArray, dataArray);
    // Seven cells and six gaps of 1 point fill the width: a grid 300 wide gives cells of 42, set
    // 43 apart.
    const double s = (contentView->W() - 6) / 7;
    for (int n = 1; n <= 42; ++n) {
        const DayCell& c = cells[size_t(n - 1)];
        const int r = (n - 1) / 7, col = (n - 1) % 7;
        auto b = std::make_shared<Button>(Rect{col * (s + 1), r * (s + 1), s, s});
        b->setTag(600 + n);
        b->setBackgroundColor(Color::white());
        b->setTitle(std::to_string(c.day));
        b->setTitleColor(Color::black());
        b->titleLabel()->font = Font::system(15);
        b->addTarget(this, &YTGuideTripViewController::BtnCilck, TouchUpInside);
        if (c.past) b->setTitleColor(Color::rgb(200, 200, 200));
        if (c.busy) {
            b->setSelected(true);
            b->setBackgroundImage(imageNamed("hongquanquan"));
            // The selected state shows the same red ring.
            b->setTitleColor(c.past ? Color::rgb(200, 200, 200) : Color::black(), StateSelected);
        }
        // Set after the busy ring, so a day found in both lists gets the blue ring.
        if (c.order) b->setBackgroundImage(imageNamed("lanquanquan"));
        b->setEnabled(c.enabled);
        contentView->addSubview(b);
        // Trims the grid's starting height of 400 to its rows. The last next-month cell is number
        // 42, so the grid ends at the sixth row: with cells of 42 that is 5 * 43 + 42 = 257. The
        // views below are placed from this height and so must come after the loop.
        if (c.relation == 1) {
            Rect f = contentView->frame();
            contentView->setFrame({f.x(), f.y(), f.width(), b->endY()});
        }
    }

    if (bottomImgView) bottomImgView->removeFromSuperview();
    if (leftBtn) leftBtn->removeFromSuperview();
    if (rightBtn) rightBtn->removeFromSuperview();
    auto bottom = std::make_shared<ImageView>(Rect{contentView->X(), contentView->endY(), contentView->W(), 30});
    bottom->setImage(imageNamed("pay2_time_bj2"));
    bottomImgView = bottom;
    calendarView->addSubview(bottomImgView);
    leftBtn = std::make_shared<Button>(Rect{contentView->X(), bottomImgView->endY() + 10, 150, 20});
    leftBtn->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    leftBtn->setTitle(" 有订单日程安排");
    leftBtn->titleLabel()->font = Font::system(13);
    leftBtn->setTitleColor(Color::black());
    leftBtn->setImage(imageNamed("blue_circle"));
    calendarView->addSubview(leftBtn);
    rightBtn = std::make_shared<Button>(Rect{calendarView->W() - 110, bottomImgView->endY() + 10, 100, 20});
    rightBtn->contentHorizontalAlignment = ContentHorizontalAlignment::Right;
    rightBtn->setTitle(" 忙碌，不接单");
    rightBtn->titleLabel()->font = Font::system(13);
    rightBtn->setTitleColor(Color::black());
    rightBtn->setImage(imageNamed("red_circle"));
    calendarView->addSubview(rightBtn);

    Rect cf = calendarView->frame();
    calendarView->setFrame({cf.x(), cf.y(), cf.width(), rightBtn->endY() + 10});
    scrollView->setContentSize({scrollView->W(), 500});
    // On views taller than 480 the calendar is centred in the scroll area; on shorter ones it
    // keeps its place and can be scrolled.
    if (view()->H() > 480) calendarView->setCenter({scrollView->W() / 2, scrollView->H() / 2});
}

void YTGuideTripViewController::BtnCilck(ViewPtr sender) {
    auto b = std::dynamic_pointer_cast<Button>(sender);
    if (!b) return;
    const int64_t n = b->tag() - 600;
    if (n < 1 || n > 42) return;
    // Recomputed from the same inputs as the drawing, so cell n is the day printed on the button.
    // This holds because showMonth redraws the grid whenever it changes the date.
    const auto cells = monthCells(currentShowDate, recordMonth, dateArray, dataArray);
    const DayCell& c = cells[size_t(n - 1)];
    if (b->isSelected()) {
        // Removes every entry equal to the key, so a day does not stay busy through a duplicate.
        dateArray.erase(std::remove(dateArray.begin(), dateArray.end(), c.key), dateArray.end());
        b->setBackgroundImage(imageNamed(""));
        b->setSelected(false);
    } else {
        if (c.past || c.order) return;
        dateArray.push_back(c.key);
        b->setBackgroundImage(imageNamed("hongquanquan"));
        b->setTitleColor(Color::black(), StateSelected);
        b->setSelected(true);
    }
    // Comes after the toggle, so the day's new state is already in dateArray when the next month
    // is drawn from it.
    if (b->tag() == kLastCellTag) nextMonth();
}

// The date must be set before initContentonth, which reads it to build the grid. No request is
// made: the loaded lists cover whichever month is shown.
void YTGuideTripViewController::showMonth(Date d) {
    currentShowDate = currentMonth = d;
    monthLabel->setText(formatDate(currentShowDate, "yyyy-MM"));
    initContentonth();
}

void YTGuideTripViewController::lastMonth(ViewPtr) { showMonth(DateHelpers::offsetMonth(currentShowDate, -1)); }

void YTGuideTripViewController::nextMonth(ViewPtr) { showMonth(DateHelpers::offsetMonth(currentShowDate, 1)); }
