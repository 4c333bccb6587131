/*
 * Collects a travel request of two dates, adult and child counts, a destination and a remark, and
 * posts it to the server. The date sheet and the destination screen write their answers into
 * statrStr, endStr and area_id, where an empty string means not chosen yet. addCilck checks those
 * before LoadDatas builds the request. A successful reply shows an alert, and dismissing that
 * alert leaves the screen; a failed one keeps the screen and its input for another try.
 */
#include "earlier/booking/YTDemandViewController.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "earlier/booking/PageParts.h"
#include "earlier/booking/ScreenObservers.h"
#include "earlier/booking/YTDestinationViewController.h"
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
#include "platform/ui/Window.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::parts;
using namespace earlier::observers;

// A plain pointer is passed because shared_from_this() can no longer be used in a destructor. The
// class has two bases, so the cast names the one the observers are removed by. No notification
// name is given, unlike in DestinationNotif, so the call is not limited to one of them.
YTDemandViewController::~YTDemandViewController() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

// A date's text as wide as it reads, centred in its button, the arrow 5 points after it.
void YTDemandViewController::fitDateLabel(const LabelPtr& label, const std::string& text) {
    label->setText(text);
    // The label must already sit in its button, since the position is worked out from the button's
    // width. Without a parent just the text changes.
    auto button = label->superview();
    if (!button) return;
    const Size fit = label->sizeThatFits({button->W(), 20});
    // Rounded up so a fraction of a point does not cut the text. In a button 172.5 wide, text
    // measuring 69.3 gets 70, starts at 51.25 and ends at 121.25, which puts the arrow at 126.25.
    // The cap leaves 10 points on each side, enough for the gap of 5 and the arrow's 4.
    const double w = std::min(std::ceil(fit.width), button->W() - 20);
    label->setFrame({(button->W() - w) / 2, 15, w, 20});
    // No member holds the arrow, so it is found by the identifier that viewDidLoad gives it.
    for (const auto& v : button->subviews())
        if (v->accessibilityIdentifier == "dateArrow") v->setFrame({label->endX() + 5, 21, 4, 8});
}

// Capping the day at 28 yields a date that exists in every month: 29 February 2028 gives 28
// February 2029. The price is that late days come out a little short of a year, as 31 May gives 28
// May.
Date YTDemandViewController::latestDate() {
    const DateComponents t = dateComponents(currentDate());
    return makeDate(t.year + 1, t.month, std::min(t.day, 28));
}

void YTDemandViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    registerHomeParts();
    auto root = view();
    const double W = root->W(), H = root->H();
    auto bar = addNav("快速提交", kLeftBack, kRightHotline);
    titleLab->textColor = Color::rgb(0, 128, 222);
    bar->setBackgroundColor(Color::clear());
    nav_fengexiaLab->setAlpha(0);
    // The plain back arrow stays where the bundle has no picture of its own.
    if (auto back = picture("btn_kefuBack")) nav_leftBtn->setImage(back);
    root->addSubview(bar);
    auto header = std::make_shared<View>(Rect{0, bar->endY() + 10, W, 120});
    auto headerImage = std::make_shared<ImageView>(Rect{(W - 120) / 2, 0, 120, 120});
    headerImage->setImage(picture("me_top4"));
    header->addSubview(headerImage);
    // Covers the lowest 40 points of the header. With a bar ending at 64, the header runs from 74
    // to 194, the stripe from 154 to 194, and the scroll view starts at 194.
    auto stripe = std::make_shared<ImageView>(Rect{0, header->endY() - 40, W, 40});
    stripe->setImage(picture("me_userbj1"));
    root->addSubview(stripe);
    scrollView = std::make_shared<ScrollView>(Rect{0, stripe->endY(), W, H - stripe->endY()});
    scrollView->setBackgroundColor(Color::white());
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);
    // Added after the stripe, so the picture is drawn over the band they share.
    root->addSubview(header);

    scrollView->addSubview(plainLabel({0, 10, W, 20}, "日期", 14, Color::black(), TextAlignment::Center));
    // Three margins of 10 and two buttons fill the width: at 375 each button is 172.5 and the
    // second starts at 192.5.
    const double bw = W / 2 - 15;
    for (int i = 0; i < 2; ++i) {
        auto b = std::make_shared<Button>(Rect{i == 0 ? 10.0 : 10 + bw + 10, 40, bw, 50});
        // DateCiclk tells the two buttons apart by this tag: 4000 is the start, 4001 the end.
        b->setTag(4000 + i);
        // The insets keep the 20-point edges unstretched, so the box's corners hold their shape at
        // this width.
        if (auto box = picture("ke_box1")) b->setBackgroundImage(box->withCapInsets({20, 20, 20, 20}));
        b->addTarget(this, &YTDemandViewController::DateCiclk, TouchUpInside);
        auto l = plainLabel({0, 0, 0, 0}, "", 12, Color::rgb(100, 100, 100), TextAlignment::Center);
        l->setUserInteractionEnabled(false);
        b->addSubview(l);
        auto arrow = std::make_shared<ImageView>(Rect{0, 21, 4, 8});
        arrow->setImage(picture("ke_box_arrow"));
        arrow->setContentMode(ContentMode::ScaleAspectFit);
        arrow->accessibilityIdentifier = "dateArrow";
        b->addSubview(arrow);
        (i == 0 ? startLab : endLab) = l;
        // Comes after the label and arrow have been added to the button, because fitDateLabel
        // looks both up through it.
        fitDateLabel(l, i == 0 ? "行程开始时间" : "行程结束时间");
        scrollView->addSubview(b);
    }
    // Fills the 10-point gap between the buttons, at half their height: 40 + 50 / 2 = 65.
    auto dash = std::make_shared<View>(Rect{10 + bw, 65, 10, 1});
    dash->setBackgroundColor(Color::white(150 / 255.0));
    scrollView->addSubview(dash);

    auto form = loadXIB("CustomerService", 40000);
    // The date buttons end at 90, so this leaves a gap of 20 below them.
    form->setFrame({0, 110, W, form->H()});
    scrollView->addSubview(form);
    scrollView->setContentSize({W, form->endY()});
    for (int tag : {4004, 4005})
        if (auto row = form->viewWithTagAs<ImageView>(tag))
            if (auto box = picture("ke_box1")) row->setImage(box->withCapInsets({20, 20, 20, 20}));
    adultNumberLab = form->viewWithTagAs<Label>(4006);
    childrenNumberLab = form->viewWithTagAs<Label>(4007);
    // These two texts are written out by hand and must agree with the counts set at the end of the
    // form setup, 1 and 0.
    adultNumberLab->setAttributedText(ColorAttributedString("1", "个成人"));
    childrenNumberLab->setAttributedText(ColorAttributedString("0", "个儿童"));
    const char* ids[] = {"adultLess", "adultMore", "childLess", "childMore"};
    // Even tags take one off and odd tags add one; the identifier is picked by distance from 4008.
    // Tag 4010 is therefore ids[2], "childLess", with the minus icon. AddReductionCilck relies on
    // the same numbering.
    for (int tag = 4008; tag <= 4011; ++tag)
        if (auto b = form->viewWithTagAs<Button>(tag)) {
            iconButton(b, tag % 2 == 0 ? "ke_btn_jian" : "ke_btn_jia", tag % 2 == 0 ? "－" : "＋",
                       Color::rgb(31, 132, 223));
            b->accessibilityIdentifier = ids[tag - 4008];
            b->setBackgroundColor(Color::clear());
            b->addTarget(this, &YTDemandViewController::AddReductionCilck, TouchUpInside);
        }
    if (auto b = form->viewWithTagAs<Button>(4012)) {
        b->setBackgroundColor(Color::clear());
        b->setBorderColor(Color::lightGray());
        b->setBorderWidth(1.5);
        b->setCornerRadius(15);
        b->addTarget(this, &YTDemandViewController::DestinationCilck, TouchUpInside);
    }
    destinationLab = form->viewWithTagAs<Label>(4013);
    destinationLab->setText("选择旅行目的地");
    destinationLab->setUserInteractionEnabled(false);
    txtbgView = form->viewWithTag(4014);
    // The frame may be absent, and then there is no hint either, which is why
    // textViewDidChangeSelection tests PlaceholderLab.
    if (auto frame = txtbgView) {
        frame->setBorderColor(Color::lightGray());
        frame->setBorderWidth(1.5);
        frame->setCornerRadius(15);
        PlaceholderLab = plainLabel({12, 10, W - 30, 40},
                              "你可以注明一些出行的需求，比如明确出行的目的安排行程，是否接机，是否需要包车等等", 14,
                              Color::gray());
        // Zero lifts the line limit, so the measurement below covers the wrapped text instead of a
        // single line.
        PlaceholderLab->numberOfLines = 0;
        // Tall enough for every line of the hint.
        const double need = std::ceil(PlaceholderLab->sizeThatFits({W - 30, 1000}).height);
        PlaceholderLab->setFrame({12, 10, W - 30, std::max(40.0, need)});
        PlaceholderLab->setUserInteractionEnabled(false);
        frame->addSubview(PlaceholderLab);
    }
    // Unlike the frame, this view has to be in the layout: it is used here unchecked, and
    // LoadDatas reads the remark from it.
    txtView = form->viewWithTagAs<TextView>(4015);
    txtView->setBackgroundColor(Color::clear());
    txtView->textColor = Color::gray();
    txtView->setDelegate(sharedAs<TextViewDelegate>(this));
    if (auto b = form->viewWithTagAs<Button>(4016)) {
        b->setTitleColor(Color::white());
        b->setBackgroundColor(Color::rgb(31, 132, 223));
        b->setCornerRadius(15);
        b->addTarget(this, &YTDemandViewController::addCilck, TouchUpInside);
    }
    adultNumber = 1;
    childrenNumber = 0;

    auto& center = NotificationCenter::defaultCenter();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Limits an offset to what can be scrolled. Content of 600 in a view 473 high allows at most
    // 127, so a request for 340 becomes 127. The inner max keeps the upper bound from going
    // negative, which std::clamp does not permit.
    auto clampY = [](ScrollView& sv, double y) {
        return std::clamp(y, 0.0, std::max(0.0, sv.contentSize().height - sv.H()));
    };
    // Scrolls towards the remark without shrinking the scroll view. The closure holds the screen
    // weakly and does nothing once it is gone.
    center.addObserver(shared_from_this(), kKeyboardWillChangeFrameNotification, [weak, clampY](const Notification&) {
        auto me = std::static_pointer_cast<YTDemandViewController>(weak.lock());
        if (me) me->scrollView->setContentOffset({0, clampY(*me->scrollView, 340)}, true);
    });
    center.addObserver(shared_from_this(), kKeyboardWillHideNotification, [weak, clampY](const Notification&) {
        auto me = std::static_pointer_cast<YTDemandViewController>(weak.lock());
        if (!me) return;
        auto& sv = *me->scrollView;
        // Once the keyboard hides, the form rests at its bottom end, or at 0 when it is short
        // enough to fit.
        sv.setContentOffset({0, clampY(sv, sv.contentSize().height - sv.H())}, true);
    });
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget([weak](const GestureRecognizerPtr&) {
        if (auto me = weak.lock()) me->view()->endEditing(true);
    });
    // Buttons still receive the touch that closes the keyboard.
    tap->cancelsTouchesInView = false;
    root->addGestureRecognizer(tap);
}

// Opens a newly loaded sheet on every press and notes which date it is for. The sheet is added to
// the root view, so it covers the whole screen, not just the scrolling part.
void YTDemandViewController::DateCiclk(const ViewPtr& sender) {
    startEndDate = sender->tag() == 4000;
    auto root = view();
    bgPickerView = loadXIB("CustomerService", 45000);
    bgPickerView->setFrame(root->bounds());
    const double H = root->H(), W = root->W();
    datePicker = bgPickerView->viewWithTagAs<DatePicker>(4500);
    // The picker takes the bottom 216 points and the two buttons the 44 above it, hence H - 260
    // for them.
    datePicker->setFrame({0, H - 216, W, 216});
    datePicker->setBackgroundColor(Color::white());
    datePicker->setDatePickerMode(DatePickerMode::Date);
    // Both dates get the same range starting now, so an end before the start can be picked here;
    // CanDeterPickerCilck turns it down.
    datePicker->setMinimumDate(currentDate());
    datePicker->setMaximumDate(latestDate());
    for (int tag : {4501, 4502})
        if (auto b = bgPickerView->viewWithTagAs<Button>(tag)) {
            b->setFrame({tag == 4501 ? 0.0 : W / 2, H - 260, W / 2, 44});
            b->addTarget(this, &YTDemandViewController::CanDeterPickerCilck, TouchUpInside);
        }
    root->addSubview(bgPickerView);
}

// Tag 4502 takes over the chosen date; the other button just closes the sheet. startEndDate, set
// when the sheet opened, decides which date is written.
void YTDemandViewController::CanDeterPickerCilck(const ViewPtr& sender) {
    if (sender->tag() == 4502) {
        const Date d = datePicker->date();
        const std::string shown = formatDate(d, "yyyy-MM-dd");
        // The date counts seconds, and this turns it into whole milliseconds as plain digits:
        // 1700000000.5 becomes "1700000000500". That text is compared through std::stoll and sent
        // to the server as it is.
        const std::string value = format("%.0lf", std::floor(d * 1000));
        if (startEndDate) {
            fitDateLabel(startLab, shown);
            statrStr = value;
        } else {
            // Returns before the removal below, so the sheet stays up behind the message. The
            // check also keeps std::stoll from being given an empty string, on which it throws.
            if (statrStr.empty()) return alertShowWithMsg("请先选择开始时间！");
            endStr = value;
            // Equal times are accepted. A rejected end resets both the label and endStr, so the
            // screen does not show a date that addCilck would treat as missing.
            if (std::stoll(endStr) < std::stoll(statrStr)) {
                alertShowWithMsg("结束时间不能小于开始时间！");
                fitDateLabel(endLab, "行程结束时间");
                endStr = "";
            } else {
                fitDateLabel(endLab, shown);
            }
        }
    }
    if (bgPickerView) {
        // A quick second click meant for the sheet presses nothing under it.
        sheetGoes(*bgPickerView);
        bgPickerView->removeFromSuperview();
    }
    bgPickerView.reset();
}

// Adults stop at 1 and children at 0, with no upper limit for either. An unknown tag returns
// before the labels are rewritten.
void YTDemandViewController::AddReductionCilck(const ViewPtr& sender) {
    switch (sender->tag()) {
        case 4008:
            if (adultNumber > 1) --adultNumber;
            break;
        case 4009: ++adultNumber; break;
        case 4010:
            if (childrenNumber > 0) --childrenNumber;
            break;
        case 4011: ++childrenNumber; break;
        default: return;
    }
    adultNumberLab->setAttributedText(ColorAttributedString(std::to_string(adultNumber), "个成人"));
    childrenNumberLab->setAttributedText(ColorAttributedString(std::to_string(childrenNumber), "个儿童"));
}

void YTDemandViewController::DestinationCilck() {
    // Observing starts before the destination screen is pushed, so its answer finds a listener.
    observe(this, YTDestinationViewController::kAnswer, &YTDemandViewController::DestinationNotif);
    auto picker = std::make_shared<YTDestinationViewController>();
    picker->dateArray = dateArray;
    if (auto nav = navigationController()) nav->pushViewController(picker, true);
}

// The name is for display, the id is what gets sent. Naming kAnswer in the removal ends this one
// subscription and leaves the keyboard observers in place.
void YTDemandViewController::DestinationNotif(const Notification& n) {
    destinationLab->setText(n.userInfo["area_name"].stringValue());
    area_id = n.userInfo["area_id"].stringValue();
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this),
                                                       YTDestinationViewController::kAnswer);
}

// The empty checks must stay ahead of the comparison, because std::stoll throws on an empty
// string. Each check returns with its own message, so the first gap from the top is the one
// reported.
void YTDemandViewController::addCilck() {
    view()->endEditing(true);
    if (statrStr.empty()) return alertShowWithMsg("请选择行程开始时间");
    if (endStr.empty()) return alertShowWithMsg("请选择行程结束时间");
    // A start moved after the accepted end is caught here as well.
    if (std::stoll(endStr) < std::stoll(statrStr)) return alertShowWithMsg("结束时间不能小于开始时间！");
    if (area_id.empty()) return alertShowWithMsg("请选择想要去的城市");
    LoadDatas();
}

// The counts are turned into text, so every field set here goes out as a string; the two times are
// milliseconds. The reply comes back through Successful or Failure.
void YTDemandViewController::LoadDatas() {
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/preorder/add"), "POST",
                                    paramDic(Value::object({{"area_id", area_id},
                                                            {"starTime", statrStr},
                                                            {"endTime", endStr},
                                                            {"perNo", std::to_string(adultNumber)},
                                                            {"childNo", std::to_string(childrenNumber)},
                                                            {"remark", txtView->text()}})),
                                    self(), handler(&YTDemandViewController::Successful),
                                    handler(&YTDemandViewController::Failure), view());
}

// The reply's content is not used. The tag is what lets alertViewClickedButtonAtIndex recognise
// this alert, so it is set before the alert is shown.
void YTDemandViewController::Successful(const Value&) {
    auto alert = std::make_shared<AlertView>("提示", "你的需求已提交成功！", sharedAs<AlertViewDelegate>(this),
                                             std::string("确定"), std::vector<std::string>{});
    alert->setTag(kDoneAlert);
    alert->show();
}

void YTDemandViewController::Failure(const Value& failure) {
    // Compared as text, so the leading zero counts. This code starts LoginLoadData and asks the
    // user to try again; the request itself is not sent a second time from here. Other codes show
    // the server's own message.
    if (failure["errCode"].stringValue() == "0107") {
        LoginLoadData();
        return alertShowWithMsg("操作失败，请重试!");
    }
    alertShowWithMsg(format("%@", failure["msg"]));
}

void YTDemandViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // Other alerts belong to the base class and must be passed on, or their buttons would do
    // nothing on this screen.
    if (alert.tag() != kDoneAlert) return YTBaseViewController::alertViewClickedButtonAtIndex(alert, index);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Runs as the caret moves, which typing and deleting also cause, so the hint goes with the first
// character and returns when the text is empty.
void YTDemandViewController::textViewDidChangeSelection(TextView& tv) {
    if (PlaceholderLab)
        PlaceholderLab->setText(tv.text().empty()
                                    ? "你可以注明一些出行的需求，比如明确出行的目的安排行程，是否接机，是否需要包车等等"
                                    : "");
}

// The return key arrives as a lone newline and ends editing; returning false keeps it out of the
// remark.
bool YTDemandViewController::textViewShouldChangeTextInRange(TextView& tv, Range, const std::string& t) {
    if (t == "\n") {
        tv.resignFirstResponder();
        return false;
    }
    return true;
}
