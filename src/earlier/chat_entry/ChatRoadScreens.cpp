/*
 * Takes the traveller from the notice page through identity validation to the consultation
 * composer and on into a chat. Each page runs ChatRoadPage::viewDidLoad first, then stacks its
 * views down scrollView, placing them from the bottom edge of earlier ones, and sets the content
 * size at the end. guideDic and cityDic are handed from page to page before the push. The
 * validation page branches on the account's pasp_stat and on isPayment. The composer collects
 * days, companions and a question, which consultationMessage joins into the first chat message.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "account/YTDescriptionViewController.h"
#include "account/YTServiceTermsViewController.h"
#include "chat/ChatViewController.h"
#include "discover/GuidePageSupport.h"
#include "earlier/chat_entry/ChatEntryScreens.h"
#include "net/SignedInState.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"
#include "screenkit/AccountForms.h"

using namespace plat;

namespace earlier {

namespace {

const Color kBlue = Color::rgb(0, 156, 255);
const Color kBoxGrey = Color::rgb(239, 239, 239);

// Strings pass unchanged, null becomes empty and any other kind becomes its description, so
// callers need not care how a field was typed.
std::string text(const Value& v) { return v.isString() ? v.stringValue() : (v.isNull() ? "" : v.description()); }

LabelPtr whiteLabel(View& parent, Rect frame, const std::string& t, double size) {
    auto l = std::make_shared<Label>(frame);
    l->setText(t);
    l->textColor = Color::white();
    l->textAlignment = TextAlignment::Center;
    l->font = Font::system(size);
    parent.addSubview(l);
    return l;
}

// The guide's round avatar over the bar's bottom edge, and the name below.
double addGuideHead(ScrollView& scroll, const Value& guide, double W) {
    // (W - 80) / 2 centres the picture: at W = 320 it starts at x = 120. The corner radius of 40
    // is half the side, which with clipping turns the square into a circle.
    auto avatar = std::make_shared<ImageView>(Rect{(W - 80) / 2, YTBaseViewController::kBarHeight - 10, 80, 80});
    avatar->setContentMode(ContentMode::ScaleAspectFill);
    avatar->setBorderWidth(1.5);
    avatar->setBorderColor(Color::white());
    avatar->setCornerRadius(40);
    avatar->setClipsToBounds(true);
    avatar->setBackgroundColor(Color::white(1, 0.15));  // an empty slot until the picture comes
    const std::string icon = text(guide["icon"]);
    if (!icon.empty()) setImageWithURL(avatar, icon);
    scroll.addSubview(avatar);
    auto name = whiteLabel(scroll, {0, avatar->endY() + 10, W, 20}, text(guide["realName"]), 17);
    // Callers hang their next view on this bottom edge, which is kBarHeight - 10 + 80 + 10 + 20 =
    // kBarHeight + 100.
    return name->endY();
}

// A speech box with its text inset 20 left and right, 10 top and bottom.
ViewPtr speechBox(View& parent, Rect frame, const std::string& picture, const std::string& t) {
    auto box = std::make_shared<ImageView>(frame);
    box->setImage(imageNamed(picture));
    box->setContentMode(ContentMode::ScaleToFill);
    parent.addSubview(box);
    // The label's frame is in the box's own coordinates: a box of 280 by 60 leaves 240 by 40 for
    // the text.
    auto l = std::make_shared<Label>(Rect{20, 10, frame.width() - 40, frame.height() - 20});
    l->setText(t);
    l->font = Font::system(12);
    l->numberOfLines = 0;
    box->addSubview(l);
    return box;
}

void push(ViewController& from, const ViewControllerPtr& vc) {
    // Without a navigation controller the call does nothing.
    if (auto nav = from.navigationController()) nav->pushViewController(vc, true);
}

// A screen another area builds, when that area has made it known.
ViewControllerPtr neighbour(const std::string& cls, const Value& inputs) {
    std::string error;
    // The page is looked up by name at run time, so this code needs no header for it. The result
    // can be null, which is why callers test it before they push.
    auto vc = ScreenDirectory::make(cls, inputs, error);
    if (!vc) std::fprintf(stderr, "chat road: %s is not available (%s)\n", cls.c_str(), error.c_str());
    return vc;
}

}  // namespace

// ---- the common frame ----

void ChatRoadPage::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W(), H = root->H();
    bar = addNav("", kLeftBack, kNone);
    bar->setBackgroundColor(Color::clear());
    nav_leftBtn->setImage(imageNamed("icon_fhano"));
    nav_fengexiaLab->setAlpha(0);
    // The order matters: a later subview lies on top, so bg_wmap is drawn over login_bj.
    for (const char* picture : {"login_bj", "bg_wmap"}) {
        auto bg = std::make_shared<ImageView>(Rect{0, 0, W, H});
        bg->setImage(imageNamed(picture));
        bg->setContentMode(ContentMode::ScaleAspectFill);
        bg->setClipsToBounds(true);
        root->addSubview(bg);
    }
    scrollView = std::make_shared<ScrollView>(Rect{0, 0, W, H});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    scrollView->setBackgroundColor(Color::clear());
    root->addSubview(scrollView);
    // Added last to stay above the full-screen scroll view, which would otherwise cover the back
    // button.
    root->addSubview(bar);
}

// ---- notice ----

std::string YTChatBeforeViewController::noticeText() {
    return "如果双方出现问题,我们只会按照当前云途星球APP聊天凭证为有效证据。\n\n"
           "为了保障双方的利益,请不要通过微信等第三方软件联系小9。预定被接受后,双方的联系方式会在对话框里显示";
}

// The notice has no fixed height, so everything below it is placed only after its text has been
// measured and its box resized.
void YTChatBeforeViewController::viewDidLoad() {
    ChatRoadPage::viewDidLoad();
    const double W = view()->W();
    auto girl = std::make_shared<ImageView>(Rect{(W - 80) / 2, kBarHeight + 20, 80, 80});
    girl->setImage(imageNamed("callcenter_girls_glasses"));
    girl->setBackgroundColor(Color::rgb(252, 100, 103));
    girl->setBorderWidth(1.5);
    girl->setBorderColor(Color::white());
    girl->setCornerRadius(40);
    girl->setClipsToBounds(true);
    scrollView->addSubview(girl);

    auto box = std::make_shared<ImageView>(Rect{20, girl->endY() + 10, W - 40, 60});
    // Only the body stretches: the pointer and rounded top keep their size, so
    // the text's top inset stays clear of them however long the text is.
    box->setImage(imageNamed("chat_box1")->withCapInsets({22, 14, 14, 14}));
    box->setContentMode(ContentMode::ScaleToFill);
    scrollView->addSubview(box);
    auto notice = std::make_shared<Label>(Rect{20, 10, box->W() - 40, 20});
    notice->font = Font::system(12);
    notice->numberOfLines = 0;
    notice->setAttributedText(AttributedSpaceStr(3, noticeText()));
    // The width is fixed and 10000 is a height the text will not reach, so the result is the
    // wrapped height. A fit of 90 puts the label's end at 100 and makes the box 110 high, with 10
    // free above and below.
    const Size fit = notice->sizeThatFits({notice->W(), 10000});
    notice->setFrame({20, 10, notice->W(), fit.height});
    box->addSubview(notice);
    box->setFrame({box->X(), box->Y(), box->W(), notice->endY() + 10});

    auto tip = std::make_shared<View>(Rect{20, box->endY() + 20, W - 40, 60});
    tip->setBackgroundColor(Color::rgb(255, 246, 99));
    tip->setCornerRadius(15);
    tip->setClipsToBounds(true);
    scrollView->addSubview(tip);
    auto tipText = std::make_shared<Label>(Rect{20, 10, tip->W() - 40, 40});
    tipText->setText("为了节约你的时间,请在进入聊天前查看他(她)的行程,确保TA在预订的时间内有空");
    tipText->font = Font::system(12);
    tipText->numberOfLines = 0;
    tip->addSubview(tipText);

    const double y = tip->endY() + 40;
    auto trip = std::make_shared<Button>(Rect{40, y, 80, 80});
    trip->setImage(imageNamed("bepay_btn3"));
    trip->accessibilityIdentifier = "查看TA的行程";
    trip->addTarget(this, &YTChatBeforeViewController::XingCilck, TouchUpInside);
    scrollView->addSubview(trip);
    // W - 120 mirrors the left button's margin of 40: at W = 320 the two buttons span 40 to 120
    // and 200 to 280.
    auto chat = std::make_shared<Button>(Rect{W - 120, y, 80, 80});
    chat->setImage(imageNamed("bepay_btn2"));
    chat->accessibilityIdentifier = "直接进入聊天";
    chat->addTarget(this, &YTChatBeforeViewController::TianCilck, TouchUpInside);
    scrollView->addSubview(chat);
    // The captions are 40 wider than the buttons and start 20 further left, so each is centred
    // under its button: 20 + 60 and 40 + 40 both give 80.
    whiteLabel(*scrollView, {20, trip->endY() + 10, 120, 20}, "查看TA的行程", 14);
    auto last = whiteLabel(*scrollView, {W - 140, chat->endY() + 10, 120, 20}, "直接进入聊天", 14);
    scrollView->setContentSize({W, last->endY() + 20});
}

void YTChatBeforeViewController::XingCilck(ViewPtr) {
    // Only the guide goes to the calendar.
    if (auto vc = neighbour("YTScheduleViewController", Value::object({{"guideDic", guideDic}}))) push(*this, vc);
}

// This way in leads to the composer, so isPayment stays false. The records are set before the push
// because the page's viewDidLoad reads guideDic for the head.
void YTChatBeforeViewController::TianCilck(ViewPtr) {
    auto page = std::make_shared<YTChatValidationViewController>();
    page->isPayment = false;
    page->guideDic = guideDic;
    page->cityDic = cityDic;
    push(*this, page);
}

// ---- validation ----

void YTChatValidationViewController::viewDidLoad() {
    ChatRoadPage::viewDidLoad();
    const double W = view()->W();
    const double nameBottom = addGuideHead(*scrollView, guideDic, W);
    auto box = speechBox(*scrollView, {20, nameBottom + 10, W - 40, 60}, "chat_box3",
                         "云途星球是一个实名制的真实社区,为了保障双方的权益,我需要您的真实身份。");

    // The card keeps the size it was loaded with; only its position is worked out here.
    card = loadPassportCard();
    const Size size = card->bounds().size;
    card->setFrame({(W - size.width) / 2, box->endY() + 10, size.width, size.height});
    card->setBackgroundColor(Color::clear());
    card->setClipsToBounds(true);
    scrollView->addSubview(card);
    const Value user = net::SignedInState::user();
    auto portrait = account::viewAt<ImageView>(*card, 1002);
    portrait->setContentMode(ContentMode::ScaleAspectFill);
    portrait->setClipsToBounds(true);
    // me_pass_img1 stands in for the portrait: set directly when the account has no icon,
    // otherwise handed to the loader along with the address.
    const std::string icon = text(user["icon"]);
    if (icon.empty()) portrait->setImage(imageNamed("me_pass_img1"));
    else setImageWithURL(portrait, icon, imageNamed("me_pass_img1"));
    fillPassportCard(*card, user, passportState(user), false);

    auto agree = std::make_shared<Button>(Rect{20, card->endY() + 10, 280, 50});
    agree->setTitle("同意,下一步");
    agree->setTitleColor(Color::white());
    agree->setBackgroundColor(kBlue);
    agree->setBorderWidth(1.5);
    agree->setBorderColor(Color::white());
    agree->setCornerRadius(15);
    agree->setClipsToBounds(true);
    agree->addTarget(this, &YTChatValidationViewController::TongYiCilck, TouchUpInside);
    scrollView->addSubview(agree);

    auto note = std::make_shared<Label>(Rect{20, agree->endY() + 20, 160, 20});
    note->setText("点击后即刻表示您同意");
    note->textAlignment = TextAlignment::Right;
    note->font = Font::system(10);
    note->textColor = Color::white();
    scrollView->addSubview(note);
    // The link starts where the note's frame ends, and the note is right-aligned, so the two read
    // as one sentence.
    auto link = std::make_shared<Button>(Rect{note->endX(), note->Y(), 60, 20});
    link->accessibilityIdentifier = "免责申明";
    link->addTarget(this, &YTChatValidationViewController::ShenMingCilck, TouchUpInside);
    auto linkText = whiteLabel(*link, link->bounds(), "免责申明", 13);
    // The caption and the underline lie on top of the button; with interaction off, a tap on them
    // reaches the button itself.
    linkText->setUserInteractionEnabled(false);
    auto underline = std::make_shared<View>(Rect{0, 17, 60, 1});
    underline->setBackgroundColor(Color::white());
    underline->setUserInteractionEnabled(false);
    link->addSubview(underline);
    scrollView->addSubview(link);
    scrollView->setContentSize({W, note->endY() + 40});
}

void YTChatValidationViewController::TongYiCilck(ViewPtr) {
    // The account is read again on each tap, not kept from viewDidLoad, so a state that has
    // changed since the page was built counts.
    const Value user = net::SignedInState::user();
    const int64_t s = user["pasp_stat"].intValue();
    // 0 and 2 both stop here with an alert that can lead to identity verification; they differ
    // only in the message shown.
    if (s == 0 || s == 2) {
        auto me = std::dynamic_pointer_cast<AlertViewDelegate>(shared_from_this());
        auto alert = std::make_shared<AlertView>(
            "提示", s == 0 ? "你还没有护照哟，赶快申请吧" : "你的护照未通过验证 请从新填写", me, "取消",
            std::vector<std::string>{"确定"});
        alert->show();
        return;
    }
    // Only 1 and 3 go on. With any other value the tap has no effect.
    if (s != 1 && s != 3) return;
    // Decides where an admitted traveller goes: to the payment page, made by name with both
    // records as inputs, or to the composer below.
    if (isPayment) {
        if (auto vc = neighbour("YTSelectPaymentViewController",
                                Value::object({{"guideDic", guideDic}, {"cityDic", cityDic}})))
            push(*this, vc);
        return;
    }
    auto composer = std::make_shared<YTChatConsultationViewController>();
    composer->guideDic = guideDic;
    composer->cityDic = cityDic;
    push(*this, composer);
}

void YTChatValidationViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // The alert is recognised by its wording, and anything else goes to the base class. Both
    // messages in TongYiCilck contain 护照; if they are reworded without it, or the title changes,
    // their answers no longer open the verification page.
    if (alert.title != "提示" || alert.message.find("护照") == std::string::npos)
        return YTBaseViewController::alertViewClickedButtonAtIndex(alert, index);
    // Any other index leaves the traveller on this page.
    if (index == 1) push(*this, std::make_shared<YTAuthenticationIdentityViewController>());
}

// The terms page supplies the text and a plain description page shows it; both fields are filled
// before the push.
void YTChatValidationViewController::ShenMingCilck(ViewPtr) {
    auto page = std::make_shared<YTDescriptionViewController>();
    page->titlStr = "免责声明";
    page->contentStr = YTServiceTermsViewController::disclaimerText();
    push(*this, page);
}

// ---- consultation ----

std::string consultationMessage(const std::vector<std::string>& dates, int companions, const std::string& areaName,
                                const std::string& question) {
    std::string plan = "我计划";
    for (const auto& group : YTBaseViewController::GroupingDate(dates)) {
        // front() below needs at least one element, so an empty group is passed over.
        if (group.empty()) continue;
        std::string month;
        // The first day gives the heading for its whole group, so the days in a group must share a
        // month. If it does not parse, the heading stays empty and the days still follow.
        if (auto d = parseDate(group.front(), "yyyyMMdd")) month = formatDate(*d, "yyyy年MM月");
        plan += " " + month;
        // Characters 6 and 7 of "yyyyMMdd" are the day. A group of 20240105 and 20240106 adds "
        // 2024年01月、05、06". The length test matters because substr throws when its start lies past
        // the end of the string.
        for (const auto& day : group) plan += "、" + (day.size() >= 8 ? day.substr(6, 2) : std::string());
    }
    // With 0 companions the clause about them is left out: 2 gives "和2名小伙伴到" before the area name,
    // 0 just "到".
    if (companions > 0)
        return plan + "和" + std::to_string(companions) + "名小伙伴到" + areaName + "去玩。\n" + question;
    return plan + "到" + areaName + "去玩。\n" + question;
}

// Covers a screen that goes away without viewDidDisappear having stopped it; if it has, the second
// call returns at once.
YTChatConsultationViewController::~YTChatConsultationViewController() { stopObserving(); }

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
    dateLab->textColor = Color::gray();
    dateLab->setText("选择行程时间");
    // The label covers part of the date button, so it must let taps through; the arrow beside it
    // does the same.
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
    renshuNumber = 1;
    // Needs renshuLab to exist and renshuNumber to be set, so it comes after both.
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
    // The delegate calls are what make the box grow with the text and the return key close the
    // keyboard.
    consultTxt->setDelegate(std::dynamic_pointer_cast<TextViewDelegate>(shared_from_this()));
    consultTxt->accessibilityIdentifier = "question";
    consultView->addSubview(consultTxt);

    // The y of 0 is provisional: placeSendButton moves the button under the question box.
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
    // Lets a tap close the keyboard and still reach the button under the finger.
    recognizer->cancelsTouchesInView = false;
    // The handler holds the screen weakly. The screen owns its view, the view its recogniser and
    // the recogniser this handler, so a strong pointer would close a circle and the destructor
    // would never run.
    recognizer->addTarget([weak](const GestureRecognizerPtr&) {
        if (auto me = weak.lock()) me->tap();
    });
    root->addGestureRecognizer(recognizer);
    tapRecognizer = recognizer;
    auto& nc = NotificationCenter::defaultCenter();
    nc.addObserver(self(), kKeyboardWillChangeFrameNotification, [weak](const Notification& n) {
        if (auto me = weak.lock()) me->keyboardWillChangeFrame(n.userInfo);
    });
    nc.addObserver(self(), kKeyboardWillHideNotification, [weak](const Notification&) {
        if (auto me = weak.lock()) me->hideKeyboard();
    });
    // Set once there is something to undo. While it is false, stopObserving returns at once, so a
    // screen that never loaded its view has nothing taken down.
    observing_ = true;
}

// The page also disappears when the calendar or the chat is pushed over it. It must keep listening
// then, because the calendar's answer is meant for a page that is still covered, so observers are
// dropped only once it has left the stack.
void YTChatConsultationViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    // Off the stack for good: nothing of it listens any more.
    if (account::offNavigationStack(*this)) stopObserving();
}

void YTChatConsultationViewController::stopObserving() {
    if (!observing_) return;
    // Cleared first, so that a later call from the destructor finds nothing left to do.
    observing_ = false;
    auto& nc = NotificationCenter::defaultCenter();
    // Observers are removed by the raw this pointer because the destructor also comes through
    // here, when shared_from_this can no longer be used.
    nc.removeObserver(this, kKeyboardWillChangeFrameNotification);
    nc.removeObserver(this, kKeyboardWillHideNotification);
    nc.removeObserver(this, kCalendarAnswer);
    // A page without a loaded view has no recogniser to detach, and view() is not asked for during
    // teardown.
    if (tapRecognizer && isViewLoaded()) view()->removeGestureRecognizer(tapRecognizer);
    tapRecognizer.reset();
}

void YTChatConsultationViewController::showCount() {
    renshuLab->setAttributedText(ColorAttributedString(std::to_string(renshuNumber), "名"));
}

void YTChatConsultationViewController::placeSendButton() {
    // Only y changes. Call this after every change to the question box's height: a box ending at
    // 500 puts the button at 520 to 570 and makes the content 590 high.
    fasongBtn->setFrame({fasongBtn->X(), consultView->endY() + 20, fasongBtn->W(), fasongBtn->H()});
    scrollView->setContentSize({view()->W(), fasongBtn->endY() + 20});
}

void YTChatConsultationViewController::dateCilck(ViewPtr) {
    auto& nc = NotificationCenter::defaultCenter();
    // A calendar closed without an answer leaves the previous observer in place. Removing it first
    // keeps just one, so a single answer does not run CalendarNotif twice.
    nc.removeObserver(this, kCalendarAnswer);
    std::weak_ptr<YTChatConsultationViewController> weak =
        std::static_pointer_cast<YTChatConsultationViewController>(shared_from_this());
    nc.addObserver(self(), kCalendarAnswer, [weak](const Notification& n) {
        if (auto me = weak.lock()) me->CalendarNotif(n.userInfo);
    });
    // The observer is in place before the calendar appears, so no answer can come too early. If
    // the page cannot be made, the observer stays until the next tap or stopObserving.
    if (auto vc = neighbour("YTCalendarViewController", Value::object({{"guideDic", guideDic}}))) push(*this, vc);
}

void YTChatConsultationViewController::CalendarNotif(const Value& userInfo) {
    std::vector<std::string> dates;
    // Only "yyyyMMdd" days count; anything else in the answer is left out.
    for (const auto& d : userInfo["date"].items()) {
        const std::string s = text(d);
        // The length is tested as well as the date because consultationMessage cuts the day out by
        // position.
        if (s.size() == 8 && parseDate(s, "yyyyMMdd")) dates.push_back(s);
    }
    // A new answer replaces the earlier days instead of adding to them. Holding a value at all is
    // what tells FaSongCilck that the calendar has answered.
    dateArray = dates;
    dateLab->setText(format("共%d天", int(dates.size())));
    // One answer ends the exchange; dateCilck registers again for the next one.
    NotificationCenter::defaultCenter().removeObserver(this, kCalendarAnswer);
}

void YTChatConsultationViewController::JianCilck(ViewPtr) {
    // The count stops at 0, which stands for travelling alone and drops the companions from the
    // message.
    if (renshuNumber == 0) return;
    --renshuNumber;
    showCount();
}

void YTChatConsultationViewController::JiaCilck(ViewPtr) {
    ++renshuNumber;
    showCount();
}

void YTChatConsultationViewController::FaSongCilck(ViewPtr) {
    // The only check before sending: the question may be empty and the companions may be 0.
    if (!dateArray) return alertString("请选择出行时间");
    const std::string message =
        consultationMessage(*dateArray, renshuNumber, text(cityDic["area_name"]), consultTxt->text());
    const std::string chatter = text(guideDic["hx_id"]);
    // The partner record holds just these seven fields, all as strings; a null field goes in as an
    // empty one.
    Value partner = Value::object();
    for (const char* key : {"uid", "realName", "area_city", "hx_id", "back_order", "accType", "icon"})
        partner.set(key, text(guideDic[key]));
    // Stored under the same hx_id that the chat is opened with, and before the chat page is
    // created.
    discover::setConversationPartner(chatter, partner);
    auto chat = ChatViewController::initWithChatter(chatter, false);
    // The message travels with the page, so it is set before the push.
    chat->textMessage = message;
    push(*this, chat);
}

void YTChatConsultationViewController::keyboardWillChangeFrame(const Value& userInfo) {
    // The scroll view starts at the top of the screen, so positions in it compare directly with
    // the keyboard's top. A question box ending at 500 over a keyboard at 400 scrolls by 100; one
    // ending at 350 would give -50, which max turns into 0.
    const double keyboardTop = userInfo["frameEnd"]["y"].doubleValue();
    scrollView->setContentOffset({0, std::max(0.0, consultView->endY() - keyboardTop)}, true);
    placeSendButton();
}

// Undoes the shift made in keyboardWillChangeFrame once the keyboard goes.
void YTChatConsultationViewController::hideKeyboard() { scrollView->setContentOffset({0, 0}, true); }

// Ending the edit closes the keyboard, whose hide notification then runs hideKeyboard.
void YTChatConsultationViewController::tap() { view()->endEditing(true); }

// Typing and moving the cursor share one path, so the box is resized by the same rule in both
// cases.
void YTChatConsultationViewController::textViewDidChange(TextView& tv) { textViewDidChangeSelection(tv); }

// An empty text is measured as "A", which keeps the height of one line.
void YTChatConsultationViewController::textViewDidChangeSelection(TextView& tv) {
    // The text's wrapped height, so every line of the question stays in sight.
    const Size fit = labelAutoCalculateRectWith(tv.text().empty() ? std::string("A") : tv.text(), tv.font,
                                                {tv.W() - 10, 10000});
    // Takes the largest of the starting height, the view's own content height and the measured
    // height plus 16. A measured 34 with content of 48 gives 50, and the surrounding box becomes
    // 10 + 50 + 10 = 70 high.
    const double h = std::max({30.0, tv.contentSize().height, fit.height + 16});
    // The order matters: the text view grows first, the box takes its height from the text view's
    // end, and the send button then moves below the box.
    tv.setFrame({tv.X(), tv.Y(), tv.W(), h});
    consultView->setFrame({consultView->X(), consultView->Y(), consultView->W(), tv.endY() + 10});
    placeSendButton();
}

bool YTChatConsultationViewController::textViewShouldChangeTextInRange(TextView& tv, Range, const std::string& r) {
    // The return key closes the keyboard instead of adding a line. Pasted text that merely
    // contains a line break is not equal to "\n" and goes in as it is.
    if (r == "\n") {
        tv.resignFirstResponder();
        return false;
    }
    return true;
}

}  // namespace earlier
