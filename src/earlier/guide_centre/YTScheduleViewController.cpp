/*
 * Shows a month calendar for one guide, based on dates fetched from the server. viewDidLoad builds
 * the fixed parts (month header, weekday row, footer) and calls LoadData; Successful fills
 * dataArray, sets loaded and has initContentonth draw the day grid between the weekday row and the
 * footer. The arrows move currentShowDate and redraw from the dates already held, or ask the
 * server again while nothing has loaded. guideDic has to be set before the view loads, since the
 * request takes the guide's uid from it.
 */
#include "earlier/guide_centre/YTScheduleViewController.h"

#include <algorithm>
#include <memory>

#include "guide/YTGuideTripViewController.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Value.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "screenkit/ViewHelpers.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier {

void YTScheduleViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W(), H = root->H();
    for (const char* name : {"login_bj", "bg_wmap"}) {
        auto bg = std::make_shared<ImageView>(Rect{0, 0, W, H});
        bg->setImage(imageNamed(name));
        root->addSubview(bg);
    }
    root->setBackgroundColor(Color::rgb(120, 190, 240));
    auto bar = addNav("我的日程", kLeftBack, kNone);
    bar->setBackgroundColor(Color::clear());
    nav_leftBtn->setImage(imageNamed("icon_fhano"));
    if (nav_fengexiaLab) nav_fengexiaLab->setHidden(true);
    root->addSubview(bar);

    const double inner = W - 20;
    // A provisional frame: initContentonth sets the real height once the grid exists.
    calendarView = std::make_shared<View>(Rect{0, bar->endY() - 20, W, 400});
    calendarView->setClipsToBounds(false);
    root->addSubview(calendarView);
    topViewOne = std::make_shared<ImageView>(Rect{10, 0, inner, 70});
    std::static_pointer_cast<ImageView>(topViewOne)->setImage(imageNamed("pay2_time_bj1"));
    topViewOne->setUserInteractionEnabled(true);
    calendarView->addSubview(topViewOne);
    monthLabel = std::make_shared<Label>(Rect{(inner - 100) / 2, 35, 100, 22});
    monthLabel->font = Font::boldSystem(17);
    monthLabel->textColor = Color::white();
    monthLabel->textAlignment = TextAlignment::Center;
    topViewOne->addSubview(monthLabel);
    lastBtn = std::make_shared<Button>(Rect{20, 40, 12, 22});
    lastBtn->setImage(imageNamed("pay2_time_btn1"));
    lastBtn->addTarget(this, &YTScheduleViewController::lastMonth, TouchUpInside);
    topViewOne->addSubview(lastBtn);
    nextBtn = std::make_shared<Button>(Rect{inner - 32, 40, 12, 22});
    nextBtn->setBackgroundImage(imageNamed("pay2_time_btn2"));
    nextBtn->addTarget(this, &YTScheduleViewController::nextMonth, TouchUpInside);
    topViewOne->addSubview(nextBtn);
    topViewTwo = std::make_shared<View>(Rect{10, 70, inner, 40});
    topViewTwo->setBackgroundColor(Color::white(215 / 255.0));
    for (int i = 0; i < 7; ++i) {
        // The product with inner is a double, so columns keep their fractions: with inner 300,
        // column 1 starts at about 42.86.
        auto l = std::make_shared<Label>(Rect{i * inner / 7, 10, inner / 7, 20});
        l->font = Font::system(14);
        l->textAlignment = TextAlignment::Center;
        // Columns 0 and 6 are Sunday and Saturday in weekArray.
        l->textColor = (i == 0 || i == 6) ? Color::rgb(230, 40, 40) : Color::white();
        l->setText(weekArray[static_cast<size_t>(i)]);
        topViewTwo->addSubview(l);
    }
    calendarView->addSubview(topViewTwo);
    footerView = std::make_shared<ImageView>(Rect{10, topViewTwo->endY(), inner, 30});
    std::static_pointer_cast<ImageView>(footerView)->setImage(imageNamed("pay2_time_bj2"));
    calendarView->addSubview(footerView);

    // The bar's title stays readable in front of the month header.
    root->bringSubviewToFront(bar);
    // Taller screens centre the calendar once its grid is drawn; until then
    // (or after a failed load) it sits under the bar, clear of the placeholder.
    if (Screen::size().height > 480) {
        Rect cal = calendarView->frame();
        cal.origin.y = bar->endY();
        calendarView->setFrame(cal);
    }

    // recordMonth stays at the date the screen opened with, and monthCells gets it for whichever
    // month is drawn. The arrows move only the other two.
    recordMonth = currentDate();
    currentShowDate = currentMonth = recordMonth;
    monthLabel->setText(formatDate(currentShowDate, "yyyy-MM"));
    LoadData();
}

// The request names the guide but no month, so one answer serves the months the user turns to
// later.
void YTScheduleViewController::LoadData() {
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/personal/disbookdate"), "POST",
                                    paramDic(Value::object({{"serve_uid", guideDic["uid"].stringValue()}})), self(),
                                    handler(&YTScheduleViewController::Successful),
                                    handler(&YTScheduleViewController::Failure), view());
}

void YTScheduleViewController::Successful(const Value& answer) {
    // Emptied first, so a repeated load does not list a date twice. Entries whose user_date is not
    // a text are passed over.
    dataArray.clear();
    const Value body = answer["respBody"];
    for (size_t i = 0; i < body.count(); ++i) {
        const Value date = body[i]["user_date"];
        if (date.isString()) dataArray.push_back(date.stringValue());
    }
    // Set for an empty list too: an answer without dates is still an answer, unlike a failed
    // request.
    loaded = true;
    removeKongBaiImageView();
    initContentonth();
}

void YTScheduleViewController::Failure(const Value& answer) {
    alertShowWithMsg(answer["msg"].stringValue());
    // Without the guide's days no grid is shown: a grid of free days would
    // tell the traveller the guide is free when that is not known.
    if (!loaded) addKongBaiImageView();
}

void YTScheduleViewController::initContentonth() {
    // Each draw builds a new contentView, so the previous one has to go or old grids would pile up
    // in calendarView.
    if (contentView) contentView->removeFromSuperview();
    const double inner = topViewTwo->W();
    contentView = std::make_shared<View>(Rect{topViewTwo->X(), topViewTwo->endY(), inner, 300});
    contentView->setBackgroundColor(Color::white(246 / 255.0));
    firstWeekDay = DateHelpers::firstWeekDayInMonth(currentShowDate);
    allDayEveryMonth = DateHelpers::numDaysInMonth(currentShowDate);
    const auto cells = YTGuideTripViewController::monthCells(currentShowDate, recordMonth, {}, dataArray);
    // Seven cells with six gaps of 1 fill the width: with inner 300, s is 42 and the last column
    // runs from 258 to 300.
    const double s = (inner - 6) / 7;
    for (size_t i = 0; i < cells.size(); ++i) {
        const auto& c = cells[i];
        // Index 9, for example, falls in row 1, column 2.
        const int row = static_cast<int>(i) / 7, col = static_cast<int>(i) % 7;
        auto b = std::make_shared<Button>(Rect{col * (s + 1), row * 50.0, s, s});
        // The tag is the cell's index counted from 601, and dayButton() finds the button by it.
        b->setTag(kFirstCellTag + static_cast<int64_t>(i));
        b->setTitle(std::to_string(c.day));
        const bool grey = c.past || c.order;
        b->setTitleColor(grey ? Color::rgb(200, 200, 200) : Color::black(), StateNormal);
        // The cells are disabled just below, so this is the colour that shows; the grid displays
        // days and takes no taps.
        b->setTitleColor(grey ? Color::rgb(200, 200, 200) : Color::black(), StateDisabled);
        b->setEnabled(false);
        contentView->addSubview(b);
    }
    Rect f = contentView->frame();
    // Leaves room for six rows: five steps of 50 and one cell more, which is 292 when s is 42.
    f.size.height = 5 * 50 + s;
    contentView->setFrame(f);
    calendarView->addSubview(contentView);
    Rect foot = footerView->frame();
    // The order matters from here on: the footer is placed by the grid's end, and the calendar's
    // height is then taken from the footer. With s 42 the grid ends at 402 and the calendar is 432
    // high.
    foot.origin.y = contentView->endY();
    footerView->setFrame(foot);
    Rect cal = calendarView->frame();
    cal.size.height = footerView->endY();
    if (Screen::size().height > 480) cal.origin.y = (view()->H() - cal.height()) / 2;
    calendarView->setFrame(cal);
}

void YTScheduleViewController::lastMonth(ViewPtr) {
    currentShowDate = currentMonth = DateHelpers::offsetMonth(currentShowDate, -1);
    monthLabel->setText(formatDate(currentShowDate, "yyyy-MM"));
    // The dates held are not tied to a month, so a redraw is enough. Before the first successful
    // load, a tap on the arrow serves as a retry.
    if (loaded) initContentonth();
    else LoadData();
}

void YTScheduleViewController::nextMonth(ViewPtr) {
    currentShowDate = currentMonth = DateHelpers::offsetMonth(currentShowDate, 1);
    monthLabel->setText(formatDate(currentShowDate, "yyyy-MM"));
    if (loaded) initContentonth();
    else LoadData();
}

ButtonPtr YTScheduleViewController::dayButton(int64_t tag) const {
    // Null until a first grid has been drawn.
    return contentView ? contentView->viewWithTagAs<Button>(tag) : nullptr;
}

}  // namespace earlier
