/*
 * Shows a month calendar in which days for a guide are tapped on and off, and sends the chosen
 * days back by notification. viewDidLoad builds the frame and asks for the busy days; the grid is
 * first drawn when Successful has them. currentShowDate fixes the month on show, and both drawing
 * and tapping derive their cells from it through monthCells, so a button's tag is enough to find
 * its day. Chosen days live in dateArray as yyyyMMdd text, apart from the buttons, and so survive
 * paging between months.
 */
#include <algorithm>
#include "booking/YTTravelDateViewController.h"

#include "screenkit/BookingParts.h"
#include "net/RQHttpKit.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/media/Image.h"
#include "platform/ui/ImageView.h"

using namespace plat;

YTTravelDateViewController::~YTTravelDateViewController() = default;

// Counts from 1 for Monday to 7 for Sunday. Noon is used so that a clock change around midnight
// can't move the date to another day.
int YTTravelDateViewController::firstWeekDayOf(int year, int month) {
    return mondayFirstWeekday(makeDate(year, month, 1, 12)) + 1;
}

// Fills the whole grid, Sunday first, with the tail of the month before and the start of the month
// after. If the month starts on a Wednesday, leading is 3; after a 30-day month the first cells
// are 28, 29 and 30, and day 1 sits at index 3. The last field tells the month: -1 before, 0
// shown, 1 after.
std::vector<YTTravelDateViewController::Cell> YTTravelDateViewController::monthCells(int year, int month) {
    std::vector<Cell> cells;
    const int first = firstWeekDayOf(year, month);
    const int leading = first % 7;  // a Sunday start has none
    int py = year, pm = month - 1;
    if (pm == 0) pm = 12, --py;
    int ny = year, nm = month + 1;
    if (nm == 13) nm = 1, ++ny;
    const int prevDays = daysInMonth(py, pm);
    const int days = daysInMonth(year, month);
    for (int i = 0; i < kCellCount; ++i) {
        if (i < leading)
            cells.push_back({py, pm, prevDays - leading + 1 + i, -1});
        else if (i - leading < days)
            cells.push_back({year, month, i - leading + 1, 0});
        else
            cells.push_back({ny, nm, i - leading - days + 1, 1});
    }
    return cells;
}

void YTTravelDateViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    root->addSubview(addNav("出行时间", kLeftBack, hasSaveButton() ? int64_t(kRightText) : int64_t(kNone)));
    if (hasSaveButton() && nav_rightBtn) {
        nav_rightBtn->setTitle("保存");
        nav_rightBtn->setImage(nullptr);
        nav_rightBtn->setTitleColor(booking::mainBlue());
    }
    // The opener may leave dateArray unset; the later pushes need an array.
    if (!dateArray.isArray()) dateArray = Value::array();

    const double width = root->bounds().width();
    // Seven cells and six one-point gaps fill the width: 356 points give cells of 50, and the last
    // column runs from 306 to 356.
    const double cell = (width - 6) / 7;
    const double height = 50 + 30 + gridHeight(cell) + 30;
    double top = kBarHeight;
    // Centres the calendar in the space below the bar; on a screen of 480 points or less it starts
    // right at the bar.
    if (root->bounds().height() > 480) top = kBarHeight + (root->bounds().height() - kBarHeight - height) / 2;
    calendarView = std::make_shared<View>(Rect{0, top, width, height});
    calendarView->setBackgroundColor(Color::white());
    root->addSubview(calendarView);

    auto header = std::make_shared<ImageView>(Rect{0, 0, width, 50});
    header->setImage(Image::named("pay2_time_bj1"));
    header->setBackgroundColor(booking::mainBlue());
    header->setUserInteractionEnabled(true);
    calendarView->addSubview(header);
    monthLabel = booking::makeLabel({60, 0, width - 120, 50}, "", 17, Color::white(), TextAlignment::Center);
    monthLabel->font = Font::boldSystem(17);
    header->addSubview(monthLabel);
    auto prev = std::make_shared<Button>(Rect{0, 0, 60, 50});
    prev->setImage(Image::named("pay2_time_btn1"));
    prev->setTag(1);
    prev->addTarget(this, &YTTravelDateViewController::lastMonth, TouchUpInside);
    header->addSubview(prev);
    auto next = std::make_shared<Button>(Rect{width - 60, 0, 60, 50});
    next->setImage(Image::named("pay2_time_btn2"));
    next->setTag(2);
    next->addTarget(this, &YTTravelDateViewController::nextMonth, TouchUpInside);
    header->addSubview(next);

    for (int i = 0; i < 7; ++i) {
        const bool weekend = i == 0 || i == 6;
        calendarView->addSubview(booking::makeLabel({i * (width / 7), 50, width / 7, 30}, weekArray[i], 14,
                                                    weekend ? Color::red() : Color::black(), TextAlignment::Center));
    }
    // Below the 50-point month header and the 30-point weekday row. Both fields must be set before
    // initContentonth runs, as it places the grid by them.
    gridTop_ = 80;
    gridWidth_ = width;
    auto footer = std::make_shared<ImageView>(Rect{0, height - 30, width, 30});
    footer->setImage(Image::named("pay2_time_bj2"));
    footer->setBackgroundColor(Color::white(0.96));
    calendarView->addSubview(footer);

    // recordMonth stays at the day the screen was loaded and serves as "today" in isUnavailable,
    // while paging moves only currentShowDate.
    recordMonth = currentDate();
    showMonth(recordMonth);
    LoadData();
}

// Sets the month and its title but draws no cells, so the paging methods call initContentonth
// afterwards.
void YTTravelDateViewController::showMonth(Date month) {
    currentShowDate = currentMonth = month;
    const DateComponents shown = dateComponents(month);
    firstWeekDay = firstWeekDayOf(shown.year, shown.month);
    allDayEveryMonth = daysInMonth(shown.year, shown.month);
    if (monthLabel) monthLabel->setText(format("%04d-%02d", shown.year, shown.month));
}

void YTTravelDateViewController::LoadData() {
    Value args = Value::object({{"serve_uid", busyAccount()}});
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/personal/disbookdate"), "POST", paramDic(args), self(),
                                    handler(&YTTravelDateViewController::Successful),
                                    handler(&YTTravelDateViewController::Failure), view());
}

void YTTravelDateViewController::Successful(const Value& answer) {
    std::vector<std::string> busy;
    for (const auto& entry : answer["respBody"].items()) {
        const std::string day = entry["user_date"].stringValue();
        if (!day.empty()) busy.push_back(day);
    }
    // Setting dataArray, even to an empty list, marks the busy days as known; until then
    // isUnavailable refuses every cell.
    dataArray = std::move(busy);
    // A day chosen on an earlier visit that is busy now (another booking took
    // it since) is chosen no more: a grey cell could never be tapped off again.
    Value kept = Value::array();
    for (const auto& d : dateArray.items()) {
        const std::string key = d.stringValue();
        // The busy days have dashes and the chosen ones don't, so "20300105" is rebuilt as
        // "2030-01-05" before the search. A key of another length can't be matched and is kept.
        const bool nowBusy = key.size() == 8 &&
                             std::find(dataArray->begin(), dataArray->end(),
                                       key.substr(0, 4) + "-" + key.substr(4, 2) + "-" + key.substr(6, 2)) != dataArray->end();
        if (!nowBusy) kept.push(d);
    }
    dateArray = kept;
    initContentonth();
}

// dataArray is left alone, so if the busy days never arrived no day can be chosen, even after
// paging.
void YTTravelDateViewController::Failure(const Value& answer) { alertShowWithMsg(answer["msg"].stringValue()); }

bool YTTravelDateViewController::isChosen(const std::string& key) const {
    for (const auto& d : dateArray.items())
        if (d.stringValue() == key) return true;
    return false;
}

bool YTTravelDateViewController::isUnavailable(const Cell& c) const {
    // Before the busy days are known nothing can be chosen.
    if (!dataArray) return true;
    const DateComponents today = dateComponents(recordMonth);
    // Keys of the form yyyyMMdd sort as text in calendar order, so a plain comparison finds the
    // past days. Today itself stays open.
    if (rules::dayKey(c.year, c.month, c.day) < rules::dayKey(today.year, today.month, today.day)) return true;
    const std::string busy = rules::busyKey(c.year, c.month, c.day);
    for (const auto& d : *dataArray)
        if (d == busy) return true;
    return false;
}

// Changes only the look of the cell; dateArray is the caller's concern. A cell that is no longer
// chosen turns black if it can be tapped and pale grey if not. Both button states get the same
// picture, so the circle doesn't depend on which one is drawn.
void YTTravelDateViewController::markChosen(const ButtonPtr& cell, bool chosen) {
    cell->setSelected(chosen);
    if (auto number = std::dynamic_pointer_cast<Label>(cell->viewWithTag(kDayLabelTag)))
        number->textColor = chosen ? Color::white() : cell->isEnabled() ? Color::black() : Color::white(0.8);
    cell->setBackgroundImage(chosen ? Image::named("lanquanquan") : nullptr, StateNormal);
    cell->setBackgroundImage(chosen ? Image::named("lanquanquan") : nullptr, StateSelected);
}

// Throws the old grid away and builds a new one, so cell buttons must not be held across a call.
// It needs calendarView and the grid measures from viewDidLoad.
void YTTravelDateViewController::initContentonth() {
    if (contentView) contentView->removeFromSuperview();
    const double cell = (gridWidth_ - 6) / 7;
    contentView = std::make_shared<View>(Rect{0, gridTop_, gridWidth_, gridHeight(cell)});
    contentView->setBackgroundColor(Color::white());
    calendarView->addSubview(contentView);
    const DateComponents shown = dateComponents(currentShowDate);
    const auto cells = monthCells(shown.year, shown.month);
    for (int i = 0; i < kCellCount; ++i) {
        const Cell& c = cells[i];
        // Index 9 lands in column 2 of row 1, counted from 0.
        auto b = std::make_shared<Button>(Rect{(i % 7) * (cell + 1), (i / 7) * rowStep(cell), cell, cell});
        b->setTag(kFirstCellTag + i);
        // The day number is a label of the cell's full size, so it is never cut.
        auto number = booking::makeLabel(Rect{0, 0, cell, cell}, std::to_string(c.day), 15, Color::black(),
                                         TextAlignment::Center);
        // The label covers the whole button and would otherwise catch the taps meant for it.
        number->setUserInteractionEnabled(false);
        number->setTag(kDayLabelTag);
        b->addSubview(number);
        b->addTarget(this, &YTTravelDateViewController::BtnCilck, TouchUpInside);
        if (isUnavailable(c)) {
            number->textColor = Color::white(0.8);
            b->setEnabled(false);
        }
        // The test goes by full date, so a chosen day is also marked where it appears as a filler
        // cell of a neighbouring month.
        if (isChosen(rules::dayKey(c.year, c.month, c.day))) markChosen(b, true);
        contentView->addSubview(b);
    }
}

ButtonPtr YTTravelDateViewController::cellButton(int64_t tag) const {
    if (!contentView) return nullptr;
    return std::dynamic_pointer_cast<Button>(contentView->viewWithTag(tag));
}

// Turns a tag back into its day by working out the same cells as initContentonth. A tag outside
// the grid gives an empty cell, which BtnCilck recognises by its day of 0.
YTTravelDateViewController::Cell YTTravelDateViewController::cellAt(int64_t tag) const {
    const DateComponents shown = dateComponents(currentShowDate);
    const auto cells = monthCells(shown.year, shown.month);
    const int64_t i = tag - kFirstCellTag;
    if (i < 0 || i >= kCellCount) return {};
    return cells[i];
}

// Toggles the day: a new one is appended, so dateArray keeps the order of tapping, not of the
// calendar; a chosen one is filtered out. Availability is tested here too, not just through the
// disabled state of the button.
void YTTravelDateViewController::BtnCilck(const ViewPtr& sender) {
    auto b = std::dynamic_pointer_cast<Button>(sender);
    if (!b) return;
    const Cell c = cellAt(b->tag());
    if (c.day == 0 || isUnavailable(c)) return;
    const std::string key = rules::dayKey(c.year, c.month, c.day);
    if (!isChosen(key)) {
        dateArray.push(key);
        markChosen(b, true);
    } else {
        Value kept = Value::array();
        for (const auto& d : dateArray.items())
            if (d.stringValue() != key) kept.push(d);
        dateArray = kept;
        markChosen(b, false);
    }
    // Tapping the very last cell also turns to the next month, whether the day was added or
    // removed. This has to come last, because nextMonth replaces the grid that b belongs to.
    if (b->tag() == kFirstCellTag + kCellCount - 1) nextMonth();
}

// Paging back has no limit; past months can be viewed, but isUnavailable disables their days.
void YTTravelDateViewController::lastMonth() {
    showMonth(addMonths(currentShowDate, -1));
    initContentonth();
}

void YTTravelDateViewController::nextMonth() {
    showMonth(addMonths(currentShowDate, 1));
    initContentonth();
}

// The answer is posted before the pop and goes out even when there is no navigation controller to
// pop from.
void YTTravelDateViewController::postAnswer(const Value& dates) {
    NotificationCenter::defaultCenter().post(kAnswerNotification, Value::object({{"date", dates}}));
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// An empty selection is sent as well, so the receiver must cope with an array without days.
void YTTravelDateViewController::PreservationClick(ViewPtr) { postAnswer(dateArray); }
