/*
 * Collects travel days, a number of companions and a question, turns them into one message and
 * opens the chat with it. The days come from a calendar screen through a notification, the count
 * from two buttons, and the question from a text view that grows with its text and pushes the send
 * button down. Keyboard notifications scroll the question into view and back. The observers and
 * tap recogniser are set up once when the view loads and taken down by stopObserving, either when
 * the screen leaves the navigation stack or when it is destroyed.
 */
#include "earlier/chat_entry/YTChatConsultationViewController.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chat/ChatViewController.h"
#include "discover/GuidePageSupport.h"
#include "earlier/chat_entry/ChatRoadPage.h"
#include "earlier/chat_entry/ChatRoadParts.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "screenkit/AccountForms.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::roadparts;

namespace earlier {

namespace {

const Color kBlue = Color::rgb(0, 156, 255);

const Color kBoxGrey = Color::rgb(239, 239, 239);

}  // namespace

// Joins the parts into one sentence with the question on the next line. If 20300503 and 20300504
// come back as one group, 2 companions, area 北京 and question Q give "我计划
// 2030年05月、03、04和2名小伙伴到北京去玩。" followed by Q.
std::string consultationMessage(const std::vector<std::string>& dates, int companions, const std::string& areaName,
                                const std::string& question) {
    std::string plan = "我计划";
    for (const auto& group : YTBaseViewController::GroupingDate(dates)) {
        if (group.empty()) continue;
        std::string month;
        // The month is taken from the first day of the group and stands for the whole group. If
        // that day does not parse, the month is left blank and the days still follow.
        if (auto d = parseDate(group.front(), "yyyyMMdd")) month = formatDate(*d, "yyyy年MM月");
        plan += " " + month;
        // Characters 7 and 8 are the day of the month. The length test keeps substr from throwing
        // on a short entry, which would add just the separator.
        for (const auto& day : group) plan += "、" + (day.size() >= 8 ? day.substr(6, 2) : std::string());
    }
    // With no companions the phrase about them is dropped rather than saying zero.
    if (companions > 0)
        return plan + "和" + std::to_string(companions) + "名小伙伴到" + areaName + "去玩。\n" + question;
    return plan + "到" + areaName + "去玩。\n" + question;
}

// Covers a screen destroyed without having gone through viewDidDisappear off the stack; if it has,
// the call returns at once.
YTChatConsultationViewController::~YTChatConsultationViewController() { stopObserving(); }

// Builds the form from top to bottom, each part placed from the bottom edge of the one before,
// then connects the recogniser and the observers.
void YTChatConsultationViewController::viewDidLoad() {
    ChatRoadPage::viewDidLoad();
    auto root = view();
    const double W = root->W();
    const double nameBottom = addGuideHead(*scrollView, guideDic, W);
    auto box = speechBox(*scrollView, {20, nameBottom + 10, W - 40, 60}, "chat_box3",
                         format("你好,我是%@。在聊天前我想知道", text(guideDic["realName"])));
    auto q1 = whiteLabel(*scrollView, {0, box->endY() + 20, W, 20}, "您的出行计划是？", 14);

    auto dateBtn = std::make_shared<Button>(Rect{20, q1->endY() + 10, W - 40, 50});
    dateBtn->setBackgroundColor(kBoxGrey);
    dateBtn->setCornerRadius(15);
    dateBtn->setClipsToBounds(true);
    dateBtn->accessibilityIdentifier = "date";
    dateBtn->addTarget(this, &YTChatConsultationViewController::dateCilck, TouchUpInside);
    scrollView->addSubview(dateBtn);
    dateLab = std::make_shared<Label>(Rect{20, 15, 160, 20});
    dateLab->textAlignment = TextAlignment::Right;
    dateLab->textColor = Color::lightGray();
    dateLab->setText("选择行程时间");
    // The label and arrow lie on top of the button, so they are made to ignore touches and let
    // them through to it.
    dateLab->setUserInteractionEnabled(false);
    dateBtn->addSubview(dateLab);
    auto arrow = std::make_shared<ImageView>(Rect{dateLab->endX() + 10, 20, 5, 10});
    arrow->setImage(imageNamed("ke_box_arrow"));
    arrow->setUserInteractionEnabled(false);
    dateBtn->addSubview(arrow);

    auto q2 = whiteLabel(*scrollView, {0, dateBtn->endY() + 20, W, 20}, "有多少伙伴同形", 14);
    auto minus = std::make_shared<Button>(Rect{40, q2->endY() + 15, 50, 40});
    minus->setImage(imageNamed("bepay_btn5"));
    minus->accessibilityIdentifier = "minus";
    minus->addTarget(this, &YTChatConsultationViewController::JianCilck, TouchUpInside);
    scrollView->addSubview(minus);
    auto countBox = std::make_shared<View>(Rect{minus->endX() + 10, q2->endY() + 10, 120, 50});
    countBox->setBackgroundColor(kBoxGrey);
    countBox->setCornerRadius(15);
    countBox->setClipsToBounds(true);
    scrollView->addSubview(countBox);
    renshuLab = std::make_shared<Label>(countBox->bounds());
    renshuLab->textAlignment = TextAlignment::Center;
    renshuLab->font = Font::system(15);
    countBox->addSubview(renshuLab);
    auto plus = std::make_shared<Button>(Rect{countBox->endX() + 10, q2->endY() + 15, 50, 40});
    plus->setImage(imageNamed("bepay_btn4"));
    plus->accessibilityIdentifier = "plus";
    plus->addTarget(this, &YTChatConsultationViewController::JiaCilck, TouchUpInside);
    scrollView->addSubview(plus);
    // Set before showCount, which writes the number into the label created just above.
    renshuNumber = 1;
    showCount();

    auto q3 = whiteLabel(*scrollView, {0, countBox->endY() + 20, W, 20}, "还有要咨询我的其他问题吗", 14);
    consultView = std::make_shared<View>(Rect{20, q3->endY() + 10, W - 40, 50});
    consultView->setBackgroundColor(kBoxGrey);
    consultView->setCornerRadius(15);
    consultView->setClipsToBounds(true);
    scrollView->addSubview(consultView);
    consultTxt = std::make_shared<TextView>(Rect{20, 10, consultView->W() - 40, 30});
    consultTxt->setBackgroundColor(Color::clear());
    consultTxt->font = Font::system(14);
    consultTxt->setDelegate(std::dynamic_pointer_cast<TextViewDelegate>(shared_from_this()));
    consultTxt->accessibilityIdentifier = "question";
    consultView->addSubview(consultTxt);

    // The y of 0 is provisional; placeSendButton puts the button under the question box once both
    // exist.
    fasongBtn = std::make_shared<Button>(Rect{20, 0, W - 40, 50});
    fasongBtn->setBackgroundColor(kBlue);
    fasongBtn->setTitle("发送信息");
    fasongBtn->setTitleColor(Color::white());
    fasongBtn->setBorderWidth(1);
    fasongBtn->setBorderColor(Color::white());
    fasongBtn->setCornerRadius(15);
    fasongBtn->setClipsToBounds(true);
    fasongBtn->addTarget(this, &YTChatConsultationViewController::FaSongCilck, TouchUpInside);
    scrollView->addSubview(fasongBtn);
    placeSendButton();

    // Observers and the recogniser are set up here, once; they go with the screen.
    std::weak_ptr<YTChatConsultationViewController> weak =
        std::static_pointer_cast<YTChatConsultationViewController>(shared_from_this());
    auto recognizer = std::make_shared<TapGestureRecognizer>();
    // Lets a tap that closes the keyboard also reach the button or field under the finger.
    recognizer->cancelsTouchesInView = false;
    recognizer->addTarget([weak](const GestureRecognizerPtr&) {
        if (auto me = weak.lock()) me->tap();
    });
    root->addGestureRecognizer(recognizer);
    // Kept so that stopObserving can remove this same recogniser from the view.
    tapRecognizer = recognizer;
    auto& nc = NotificationCenter::defaultCenter();
    // The closures hold the screen weakly, otherwise the notification centre would keep it alive
    // and the destructor's clean-up would not come.
    nc.addObserver(self(), kKeyboardWillChangeFrameNotification, [weak](const Notification& n) {
        if (auto me = weak.lock()) me->keyboardWillChangeFrame(n.userInfo);
    });
    nc.addObserver(self(), kKeyboardWillHideNotification, [weak](const Notification&) {
        if (auto me = weak.lock()) me->hideKeyboard();
    });
    // Until this is set stopObserving does nothing, so a screen whose view was not loaded has
    // nothing to undo.
    observing_ = true;
}

void YTChatConsultationViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    // Off the stack for good: nothing of it listens any more.
    if (account::offNavigationStack(*this)) stopObserving();
}

// May be called more than once: the flag lets the work through a single time.
void YTChatConsultationViewController::stopObserving() {
    if (!observing_) return;
    observing_ = false;
    auto& nc = NotificationCenter::defaultCenter();
    nc.removeObserver(this, kKeyboardWillChangeFrameNotification);
    nc.removeObserver(this, kKeyboardWillHideNotification);
    nc.removeObserver(this, kCalendarAnswer);
    // The loaded test matters because asking for view() on a screen without one could build it
    // during destruction.
    if (tapRecognizer && isViewLoaded()) view()->removeGestureRecognizer(tapRecognizer);
    tapRecognizer.reset();
}

void YTChatConsultationViewController::showCount() {
    renshuLab->setAttributedText(ColorAttributedString(std::to_string(renshuNumber), "名"));
}

// To be called after any change to the question box's height. With the box ending at y 600 the
// button takes 620 to 670 and the scrollable height becomes 690.
void YTChatConsultationViewController::placeSendButton() {
    fasongBtn->setFrame({fasongBtn->X(), consultView->endY() + 20, fasongBtn->W(), fasongBtn->H()});
    scrollView->setContentSize({view()->W(), fasongBtn->endY() + 20});
}

void YTChatConsultationViewController::dateCilck(ViewPtr) {
    auto& nc = NotificationCenter::defaultCenter();
    // Removes the registration a previous tap may have left when the calendar was closed without
    // an answer, so that one answer is not handled twice.
    nc.removeObserver(this, kCalendarAnswer);
    std::weak_ptr<YTChatConsultationViewController> weak =
        std::static_pointer_cast<YTChatConsultationViewController>(shared_from_this());
    // Registered ahead of the push, so the listener is in place before the calendar can answer.
    nc.addObserver(self(), kCalendarAnswer, [weak](const Notification& n) {
        if (auto me = weak.lock()) me->CalendarNotif(n.userInfo);
    });
    if (auto vc = neighbour("YTCalendarViewController", Value::object({{"guideDic", guideDic}}))) push(*this, vc);
}

// Replaces the earlier choice as a whole. An answer of "20300503" and "2030-05-04" keeps the first
// and drops the second for its length, so the label counts 1 day.
void YTChatConsultationViewController::CalendarNotif(const Value& userInfo) {
    std::vector<std::string> dates;
    // Only "yyyyMMdd" days count; anything else in the answer is left out.
    for (const auto& d : userInfo["date"].items()) {
        const std::string s = text(d);
        // The length is checked as well as the parse because consultationMessage cuts the day out
        // by position.
        if (s.size() == 8 && parseDate(s, "yyyyMMdd")) dates.push_back(s);
    }
    dateArray = dates;
    dateLab->setText(format("共%d天", int(dates.size())));
    // One answer per visit; the next tap on the date button registers again.
    NotificationCenter::defaultCenter().removeObserver(this, kCalendarAnswer);
}

void YTChatConsultationViewController::JianCilck(ViewPtr) {
    // The count stops at 0, which means travelling alone and leaves companions out of the message.
    if (renshuNumber == 0) return;
    --renshuNumber;
    showCount();
}

void YTChatConsultationViewController::JiaCilck(ViewPtr) {
    ++renshuNumber;
    showCount();
}

// Needs the calendar to have answered; the question may be empty. The text is handed to the chat
// screen and is not sent from here.
void YTChatConsultationViewController::FaSongCilck(ViewPtr) {
    if (!dateArray) return alertString("请选择出行时间");
    const std::string message =
        consultationMessage(*dateArray, renshuNumber, text(cityDic["area_name"]), consultTxt->text());
    const std::string chatter = text(guideDic["hx_id"]);
    // Copies just the listed keys, each as text, so the chat side gets strings even where the
    // guide's record holds numbers.
    Value partner = Value::object();
    for (const char* key : {"uid", "realName", "area_city", "hx_id", "back_order", "accType", "icon"})
        partner.set(key, text(guideDic[key]));
    // Stored under the same id the chat is opened with, and before that screen is created, so the
    // partner's details are already there for it.
    discover::setConversationPartner(chatter, partner);
    auto chat = ChatViewController::initWithChatter(chatter, false);
    chat->textMessage = message;
    push(*this, chat);
}

void YTChatConsultationViewController::keyboardWillChangeFrame(const Value& userInfo) {
    const double keyboardTop = userInfo["frameEnd"]["y"].doubleValue();
    // Scrolls by as much as the question box reaches below the keyboard's top: a bottom of 700
    // against a top at 450 gives 250, while a bottom of 400 gives a negative number and is held at
    // 0.
    scrollView->setContentOffset({0, std::max(0.0, consultView->endY() - keyboardTop)}, true);
    placeSendButton();
}

void YTChatConsultationViewController::hideKeyboard() { scrollView->setContentOffset({0, 0}, true); }

void YTChatConsultationViewController::tap() { view()->endEditing(true); }

// Typing and moving the cursor share one path, so the box is measured again in both cases.
void YTChatConsultationViewController::textViewDidChange(TextView& tv) { textViewDidChangeSelection(tv); }

void YTChatConsultationViewController::textViewDidChangeSelection(TextView& tv) {
    // The text's wrapped height, so every line of the question stays in sight.
    const Size fit = labelAutoCalculateRectWith(tv.text().empty() ? std::string("A") : tv.text(), tv.font,
                                                {tv.W() - 10, 10000});
    // The largest of three heights wins: with a content height of 50 and a measured 40 it is
    // max(30, 50, 56) = 56. The box around it, with the text view at y 10, then becomes 10 + 56 +
    // 10 = 76 high.
    const double h = std::max({30.0, tv.contentSize().height, fit.height + 16});
    tv.setFrame({tv.X(), tv.Y(), tv.W(), h});
    consultView->setFrame({consultView->X(), consultView->Y(), consultView->W(), tv.endY() + 10});
    placeSendButton();
}

bool YTChatConsultationViewController::textViewShouldChangeTextInRange(TextView& tv, Range, const std::string& r) {
    // Return closes the keyboard instead of adding a line. The test is for a lone line break, so
    // pasted text that contains breaks among other characters is let in.
    if (r == "\n") {
        tv.resignFirstResponder();
        return false;
    }
    return true;
}

}  // namespace earlier
