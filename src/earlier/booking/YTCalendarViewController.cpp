/*
 * Lets a traveller mark days for one of three services on a month grid and posts the choice as a
 * notification. Opening copies the service's earlier days into dateArray, which is the selection
 * from then on: taps edit it, the grid highlights from it, and the summary and the saved answer
 * are sorted copies of it. The days already booked arrive from the server after the view is built,
 * and that answer draws the grid. Changing the month redraws it from the same state without
 * another request. Leaving by the back button asks first and posts nothing.
 */
#include "earlier/booking/YTCalendarViewController.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "booking/YTTravelDateViewController.h"
#include "earlier/booking/PageParts.h"
#include "earlier/booking/PaymentPanel.h"
#include "earlier/booking/ServiceBookingParts.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::parts;
using earlier::PaymentPanel;
using namespace earlier::servicebooking;

namespace {

const Color kBlue = Color::rgb(0, 156, 255);

}  // namespace

// Needs tigongAray, serviceIndex, the three day lists and guideDic filled beforehand. The labels
// and header views are created before LoadData because its answer draws the grid beneath them.
void YTCalendarViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W(), H = root->H();
    auto bar = addNav("预定日期", kLeftBack, kRightText);
    nav_rightBtn->setTitle("保存");
    nav_rightBtn->setTitleColor(kBlue);
    root->addSubview(bar);
    const double pw = (W - 30) / 2;
    // Builds one summary box and stores its value label through the reference, which is how
    // startLab and endLab get set. The box is returned so the next one can be placed beside it: at
    // a width of 375 each is 172.5 wide, and the second runs from 192.5 to 365.
    auto panel = [&](double x, Color color, const char* caption, LabelPtr& value) {
        auto p = std::make_shared<View>(Rect{x, bar->endY() + 10, pw, 70});
        p->setBackgroundColor(color);
        p->setCornerRadius(20);
        p->addSubview(plainLabel({0, 10, pw, 20}, caption, 14, Color::white(), TextAlignment::Center));
        value = plainLabel({0, 35, pw, 26}, "", 20, Color::white(), TextAlignment::Center);
        value->font = Font::boldSystem(20);
        p->addSubview(value);
        root->addSubview(p);
        return p;
    };
    auto left = panel(10, Color::rgb(243, 168, 64), "开始时间", startLab);
    panel(left->endX() + 10, Color::rgb(165, 165, 165), "结束时间", endLab);

    // The picture name of the chosen service tells the kinds apart. A negative index counts as the
    // first entry.
    const std::string kind = tigongAray[size_t(std::max(serviceIndex, 0))]["img"].stringValue();
    const Value* source = nullptr;
    // This kind empties the lists of the other two services, whereas those two keep each other's
    // list so the grid can block days taken by the other.
    if (kind == "pay2_iocn3") {
        tubuArray = Value::array();
        daicheArray = Value::array();
        tubuIndex = 2;
        source = &jiejiArray;
    } else if (kind == "pay2_iocn2") {
        tubuIndex = 1;
        source = &daicheArray;
    } else if (kind == "pay2_iocn1") {
        tubuIndex = 0;
        source = &tubuArray;
    }
    // Days are kept as yyyyMMdd strings. An unrecognised kind has no source and adds nothing.
    if (source)
        for (const auto& d : source->items()) dateArray.push_back(d.stringValue());
    showSummary();

    scrollView = std::make_shared<ScrollView>(Rect{0, left->endY() + 10, W, H - left->endY() - 10});
    scrollView->bounces = false;
    // The height is fixed rather than taken from the number of rows. At a width of 375 six rows
    // end the calendar at about 464, so 530 leaves room below.
    scrollView->setContentSize({W, 530});
    root->addSubview(scrollView);
    auto band = std::make_shared<ImageView>(Rect{0, 0, W, 40});
    if (auto image = picture("me_userbj1")) band->setImage(image->withCapInsets({0, 40, 0, 40}));
    scrollView->addSubview(band);
    calendarView = std::make_shared<View>(Rect{10, 40, W - 20, 400});
    calendarView->setBackgroundColor(Color::white());
    scrollView->addSubview(calendarView);
    // The month header rises 30 points above the calendar and ends on the weekday heads.
    topViewOne = std::make_shared<View>(Rect{0, -30, calendarView->W(), 70});
    auto top = std::make_shared<ImageView>(topViewOne->bounds());
    top->setImage(picture("pay2_time_bj1"));
    top->setBackgroundColor(Color::rgb(243, 168, 64));
    topViewOne->addSubview(top);
    calendarView->addSubview(topViewOne);
    monthLabel = plainLabel({(topViewOne->W() - 100) / 2, 25, 100, 20}, "", 17, Color::white(), TextAlignment::Center);
    monthLabel->font = Font::boldSystem(17);
    topViewOne->addSubview(monthLabel);
    auto prev = std::make_shared<Button>(Rect{20, 24, 40, 22});
    prev->setImage(picture("pay2_time_btn1"));
    prev->accessibilityIdentifier = "lastMonth";
    prev->addTarget(this, &YTCalendarViewController::lastMonth, TouchUpInside);
    topViewOne->addSubview(prev);
    auto next = std::make_shared<Button>(Rect{topViewOne->W() - 60, 24, 40, 22});
    next->setImage(picture("pay2_time_btn2"));
    next->accessibilityIdentifier = "nextMonth";
    next->addTarget(this, &YTCalendarViewController::nextMonth, TouchUpInside);
    topViewOne->addSubview(next);
    // Kept in topViewTwo as well, because the grid is hung from its lower edge on each redraw.
    auto week = topViewTwo = std::make_shared<View>(Rect{0, topViewOne->endY(), calendarView->W(), 40});
    week->setBackgroundColor(Color::rgb(215, 215, 215));
    const char* heads[] = {"日", "一", "二", "三", "四", "五", "六"};
    for (int i = 0; i < 7; ++i)
        week->addSubview(plainLabel({i * week->W() / 7, 0, week->W() / 7, 40}, heads[i], 14,
                                    i == 0 || i == 6 ? Color::red() : Color::white(), TextAlignment::Center));
    calendarView->addSubview(week);

    // Today is read once, when the page opens. The shown month starts from it and moves with the
    // buttons, while the today fields remain the measure for past days.
    const DateComponents today = dateComponents(currentDate());
    todayYear = shownYear = today.year;
    todayMonth = shownMonth = today.month;
    todayDay = today.day;
    monthLabel->setText(format("%04d-%02d", shownYear, shownMonth));
    LoadData();
}

// Shows the earliest and the latest selected day; gaps between them are not visible here. A copy
// is sorted, so dateArray keeps the order of tapping. Plain string sorting is date order because
// the keys have a fixed width with the year first: 20300131 comes before 20300202.
void YTCalendarViewController::showSummary() {
    if (dateArray.empty()) {
        startLab->setText("");
        endLab->setText("");
        return;
    }
    auto sorted = dateArray;
    std::sort(sorted.begin(), sorted.end());
    startLab->setText(dayKeyAs(sorted.front(), "yyyy-MM-dd"));
    endLab->setText(dayKeyAs(sorted.back(), "yyyy-MM-dd"));
}

// Asks for the booked days of this guide. The request names no month, so one answer serves
// whichever month is shown.
void YTCalendarViewController::LoadData() {
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/personal/disbookdate"), "POST",
                                    paramDic(Value::object({{"serve_uid", guideDic["uid"].stringValue()}})), self(),
                                    handler(&YTCalendarViewController::Successful),
                                    handler(&YTCalendarViewController::Failure), view());
}

// An answer without an array counts as no booked days and still draws the grid. If a month button
// has already drawn one, this redraw adds the booked days to it.
void YTCalendarViewController::Successful(const Value& answer) {
    std::vector<std::string> busy;
    if (answer["respBody"].isArray())
        for (const auto& r : answer["respBody"].items()) busy.push_back(r["user_date"].stringValue());
    dataArray = busy;
    initContentonth();
}

// Every failure alike, a lapsed session too: no log-in again, no second
// request. The grid waits for a month button, which draws it without busy days.
void YTCalendarViewController::Failure(const Value& failure) { alertShowWithMsg(format("%@", failure["msg"])); }

// Cells are counted from 1, so n from 1 to 42 matches the tags 601 to 642. Null before the first
// grid exists or when the month has fewer cells.
ButtonPtr YTCalendarViewController::cell(int n) const {
    return contentView ? contentView->viewWithTagAs<Button>(600 + n) : nullptr;
}

// Throws the old grid away and builds the shown month anew. Nothing is lost by that, since the
// selection lives in dateArray and not in the buttons.
void YTCalendarViewController::initContentonth() {
    if (contentView) contentView->removeFromSuperview();
    const double gw = calendarView->W();
    contentView = std::make_shared<View>(Rect{0, topViewTwo->endY(), gw, 0});
    contentView->setBackgroundColor(Color::rgb(246, 246, 246));
    calendarView->addSubview(contentView);
    firstWeekDay = YTTravelDateViewController::firstWeekDayOf(shownYear, shownMonth);
    allDayEveryMonth = daysInMonth(shownYear, shownMonth);
    const auto cells = YTTravelDateViewController::monthCells(shownYear, shownMonth);
    // Seven cells share the width with six gaps of one point: 355 points give cells of about
    // 49.86.
    const double s = (gw - 6) / 7;
    auto has = [](const Value& list, const std::string& key) {
        for (const auto& d : list.items())
            if (d.stringValue() == key) return true;
        return false;
    };
    // At most 42 cells, which is six weeks of seven days.
    for (size_t i = 0; i < cells.size() && i < 42; ++i) {
        const auto& c = cells[i];
        const int r = int(i) / 7, col = int(i) % 7;
        auto b = std::make_shared<Button>(Rect{col * (s + 1), r * (s + 1), s, s});
        // BtnCilck finds the day again from this tag, so the offset here and the one there must
        // change together.
        b->setTag(601 + int64_t(i));
        b->setBackgroundColor(Color::white());
        // The day number fills the cell, so it is never cut.
        auto number = plainLabel({0, 0, s, s}, std::to_string(c.day), 15, Color::black(), TextAlignment::Center);
        number->setUserInteractionEnabled(false);
        number->setTag(1);
        b->addSubview(number);
        b->addTarget(this, &YTCalendarViewController::BtnCilck, TouchUpInside);
        // Two spellings of the same day are needed: the selection lists use 20300105, the server's
        // booked days 2030-01-05. Both take the cell's own year and month, not those of the
        // header.
        const std::string key = format("%04d%02d%02d", c.year, c.month, c.day);
        const std::string busyKey = format("%04d-%02d-%02d", c.year, c.month, c.day);
        // Compares year, then month, then day, so today itself can still be chosen.
        const bool past = c.year < todayYear || (c.year == todayYear && c.month < todayMonth) ||
                          (c.year == todayYear && c.month == todayMonth && c.day < todayDay);
        // dataArray is unset until the server has answered; until then no day counts as booked.
        const bool busy =
            dataArray && std::find(dataArray->begin(), dataArray->end(), busyKey) != dataArray->end();
        // A day held by service 0 is closed to service 1 and the other way round. Service 2 has no
        // such check.
        const bool cross = (tubuIndex == 0 && has(daicheArray, key)) || (tubuIndex == 1 && has(tubuArray, key));
        if (past || busy || cross) {
            b->setEnabled(false);
            number->textColor = Color::lightGray();
        }
        // Tested apart from the blocking above, so an earlier choice that has since passed or been
        // booked keeps its highlight but cannot be tapped.
        const bool picked = std::find(dateArray.begin(), dateArray.end(), key) != dateArray.end() ||
                            (tubuIndex == 0 && has(tubuArray, key)) || (tubuIndex == 1 && has(daicheArray, key));
        if (picked) {
            b->setBackgroundImage(picture("pay2_time_box2"));
            b->setBackgroundColor(Color::rgb(243, 168, 64));
            b->setSelected(true);
        }
        contentView->addSubview(b);
        // The grid grows with the cells added, so its height ends up fitting the number of rows.
        contentView->setFrame({0, topViewTwo->endY(), gw, b->endY()});
    }
    auto bottom = std::make_shared<ImageView>(Rect{0, contentView->endY(), gw, 30});
    bottom->setImage(picture("pay2_time_bj2"));
    contentView->addSubview(line({0, contentView->H(), 0, 0}));
    calendarView->addSubview(bottom);
    calendarView->setFrame({calendarView->X(), calendarView->Y(), gw, bottom->endY() + 10});
}

// Toggles one day. The cell list is computed again for the shown month and matches the drawn grid,
// because both month buttons redraw right after changing the month. The button's look and
// dateArray are changed together so that the next redraw shows the same state.
void YTCalendarViewController::BtnCilck(const ViewPtr& sender) {
    auto b = std::dynamic_pointer_cast<Button>(sender);
    if (!b) return;
    const int n = int(b->tag() - 600);
    const auto cells = YTTravelDateViewController::monthCells(shownYear, shownMonth);
    // Guards the index below against a tag that belongs to no cell of this month.
    if (n < 1 || n > int(cells.size())) return;
    const auto& c = cells[size_t(n - 1)];
    const std::string key = format("%04d%02d%02d", c.year, c.month, c.day);
    auto at = std::find(dateArray.begin(), dateArray.end(), key);
    if (b->isSelected()) {
        if (at != dateArray.end()) dateArray.erase(at);
        b->setBackgroundImage(nullptr);
        b->setBackgroundColor(Color::white());
        b->setSelected(false);
    } else {
        if (at == dateArray.end()) dateArray.push_back(key);
        b->setBackgroundImage(picture("pay2_time_box2"));
        b->setBackgroundColor(Color::rgb(243, 168, 64));
        b->setSelected(true);
    }
    // The last cell of a full six-row grid also turns to the next month. This comes after the
    // toggle because the redraw takes its highlights from dateArray.
    if (n == 42) nextMonth();
    showSummary();
}

// Going back from January shows December of the year before. There is no lower limit: earlier
// months can be viewed, but their days are disabled as past.
void YTCalendarViewController::lastMonth() {
    if (--shownMonth < 1) {
        shownMonth = 12;
        --shownYear;
    }
    monthLabel->setText(format("%04d-%02d", shownYear, shownMonth));
    initContentonth();
}

// The mirror of lastMonth: after December comes January of the next year. After a failed request
// either button is what first draws the grid.
void YTCalendarViewController::nextMonth() {
    if (++shownMonth > 12) {
        shownMonth = 1;
        ++shownYear;
    }
    monthLabel->setText(format("%04d-%02d", shownYear, shownMonth));
    initContentonth();
}

// Posts the days in date order under the key "date" and then leaves. An empty selection is posted
// as well, as an empty list, so a listener must be ready for one.
void YTCalendarViewController::PreservationClick(ViewPtr) {
    auto sorted = dateArray;
    std::sort(sorted.begin(), sorted.end());
    NotificationCenter::defaultCenter().post(kAnswer, Value::object({{"date", valueList(sorted)}}));
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Does not leave yet; the pop happens in the alert's callback. The tag 5200 lets that callback
// recognise this question.
void YTCalendarViewController::backClick(ViewPtr) {
    auto alert = std::make_shared<AlertView>("提示", "你未选择行程时间，确定要退出吗？", sharedAs<AlertViewDelegate>(this),
                                             std::string("取消"), std::vector<std::string>{"确定"});
    alert->setTag(5200);
    alert->show();
}

// Alerts with another tag belong to the base class. Index 1 is the confirming button, and any
// other answer keeps the page open with its selection.
void YTCalendarViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    if (alert.tag() != 5200) return YTBaseViewController::alertViewClickedButtonAtIndex(alert, index);
    if (index == 1)
        if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
