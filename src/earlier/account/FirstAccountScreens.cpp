/*
 * Builds the log-in, registration and password-recovery pages in code, registers them under one
 * nib name, and drives the screens that use them. A screen loads a page by its tag, finds its
 * controls by theirs, checks the input on a tap, posts a request and moves on in the success
 * handler. Country choice travels through shared storage: the screens push the area-code picker
 * and read the stored country again when they reappear. Registration keeps three pages in one
 * scroll view and opens them step by step, while recovery pushes a screen for each step.
 * Registration and the recovery code screen share CodePage for the code entry and its countdown.
 * Timers hold their screens weakly and are stopped once a screen has left its navigation stack.
 */
#include "earlier/account/FirstAccountScreens.h"

#include <limits>

#include "account/YTAreaCodeViewController.h"
#include "account/YTServiceTermsViewController.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Font.h"
#include "platform/ui/Window.h"
#include "screenkit/AccountForms.h"
#include "screenkit/NibParts.h"

using namespace plat;

namespace earlier {

namespace {

// The page builders lay out in a space of 320 by 568 points; a row of width kW - 60 is 260 wide
// with a margin of 30 on either side.
constexpr double kW = 320;
constexpr double kH = 568;
// Posted by the recovery code screen after a successful resend and observed by the recovery phone
// screen, which then starts its own count again. Both sides must use the same string.
const char* kRecoveryNotification = "ForgotPwdVerViewController";
const Color kFieldBack = Color::white(1, 0.15);
const Color kSoftWhite = Color::white(1, 0.75);

// ---- the pages ----

std::shared_ptr<View> page(int32_t tag) {
    auto p = std::make_shared<View>(Rect{0, 0, kW, kH});
    p->setTag(tag);
    return p;
}

// Makes two sibling views: a rounded backing box and, on top, a text field inset by 12 on the left
// and right, so a 260-wide frame at x 30 gives a field from 42 to 278. Only the field carries the
// tag, so a lookup finds the input and not the box.
std::shared_ptr<TextField> field(View& page, Rect frame, int64_t tag, const std::string& placeholder) {
    auto box = std::make_shared<View>(frame);
    box->setBackgroundColor(kFieldBack);
    box->setCornerRadius(4);
    page.addSubview(box);
    auto f = std::make_shared<TextField>(Rect{frame.x() + 12, frame.y(), frame.width() - 24, frame.height()});
    f->setTag(tag);
    f->font = Font::system(15);
    f->textColor = Color::white();
    f->placeholder = placeholder;
    AttributedString hint;
    hint.text = placeholder;
    // The run must cover the whole hint, and its length counts UTF-16 units, not the bytes of the
    // std::string: "手机号" is 3 units long but 9 bytes in UTF-8.
    hint.runs.push_back({0, utf16Length(placeholder), Font::system(15), kSoftWhite});
    f->attributedPlaceholder = hint;
    page.addSubview(f);
    return f;
}

// Adds the button to the page and also returns it, so a builder can go on to set a background or
// another title colour.
std::shared_ptr<Button> button(View& page, Rect frame, int64_t tag, const std::string& title, double size = 15) {
    auto b = std::make_shared<Button>(frame);
    b->setTag(tag);
    b->setTitle(title);
    b->setTitleColor(Color::white());
    b->titleLabel()->font = Font::system(size);
    page.addSubview(b);
    return b;
}

std::shared_ptr<Label> label(View& page, Rect frame, int64_t tag, const std::string& text, double size = 14) {
    auto l = std::make_shared<Label>(frame);
    l->setTag(tag);
    l->setText(text);
    l->font = Font::system(size);
    l->textColor = kSoftWhite;
    page.addSubview(l);
    return l;
}

// The eye beside a secret field: "显示" while hidden, "隐藏" while shown.
void eye(View& page, Rect frame, int64_t tag) {
    auto b = button(page, frame, tag, "显示", 13);
    // toggleSecret switches between the two titles by flipping the selected state. The button
    // starts unselected, which matches a field whose text is hidden.
    b->setTitle("隐藏", StateSelected);
    b->setTitleColor(kSoftWhite);
}

// Serves both registration and the first recovery screen. The decorations have tags as well, 1004
// to 1007, because recovery looks them up to blank them. The panel is added first so that it lies
// behind the logo and the texts.
ViewPtr phonePage() {
    auto p = page(kPhonePageTag);
    auto panel = std::make_shared<View>(Rect{20, 90, kW - 40, 160});
    panel->setTag(1007);
    panel->setBackgroundColor(Color::white(1, 0.06));
    panel->setCornerRadius(6);
    p->addSubview(panel);
    auto logo = std::make_shared<ImageView>(Rect{kW / 2 - 30, 100, 60, 60});
    logo->setTag(1004);
    logo->setImage(imageNamed("login_main_logo"));
    logo->setContentMode(ContentMode::ScaleAspectFit);
    p->addSubview(logo);
    auto title = label(*p, {20, 165, kW - 40, 22}, 1005, "用手机号注册", 16);
    title->textAlignment = TextAlignment::Center;
    title->textColor = Color::white();
    auto sub = label(*p, {20, 188, kW - 40, 20}, 1006, "验证码将以短信发送到你的手机", 12);
    sub->textAlignment = TextAlignment::Center;
    auto region = button(*p, {30, 270, kW - 60, 44}, 1000, "选择你所在的国家或地区");
    region->setBackgroundColor(kFieldBack);
    region->setCornerRadius(4);
    field(*p, {30, 326, kW - 60, 44}, 1001, "手机号");
    auto get = button(*p, {30, 392, kW - 60, 44}, 1002, "获取验证码", 16);
    get->setBackgroundImage(imageNamed("login_btn"));
    button(*p, {30, 446, kW - 60, 30}, 1003, "注册即表示同意《用户协议》", 12)->setTitleColor(kSoftWhite);
    return p;
}

// Gets its live parts from CodePage::bind, which looks up 1500 to 1503. The note above the phone
// number keeps tag 0, since no code here looks it up.
ViewPtr codePage() {
    auto p = page(kCodePageTag);
    auto note = label(*p, {30, 110, kW - 60, 20}, 0, "验证码已发送到", 13);
    note->textAlignment = TextAlignment::Center;
    auto phone = label(*p, {30, 134, kW - 60, 30}, 1500, "", 20);
    phone->textAlignment = TextAlignment::Center;
    phone->textColor = Color::white();
    field(*p, {30, 190, kW - 60, 44}, 1501, "短信验证码");
    auto next = button(*p, {30, 256, kW - 60, 44}, 1502, "下一步", 16);
    next->setBackgroundImage(imageNamed("login_btn"));
    auto count = label(*p, {30, 310, kW - 60, 24}, 1503, "接受短信验证码60秒", 13);
    count->textAlignment = TextAlignment::Center;
    return p;
}

// Tags don't follow the order on the page: 2003 is the button at the bottom, while 2004 and 2005
// are the confirmation field and its eye above it. Each eye spans x 240 to 288, over the right end
// of its field's box, which ends at 290, and is added after the field so that it lies on top.
ViewPtr accountPage() {
    auto p = page(kAccountPageTag);
    field(*p, {30, 110, kW - 60, 44}, 2000, "昵称");
    field(*p, {30, 166, kW - 60, 44}, 2001, "密码");
    eye(*p, {kW - 80, 166, 48, 44}, 2002);
    field(*p, {30, 222, kW - 60, 44}, 2004, "确认密码");
    eye(*p, {kW - 80, 222, 48, 44}, 2005);
    auto done = button(*p, {30, 290, kW - 60, 44}, 2003, "完成", 16);
    done->setBackgroundImage(imageNamed("login_btn"));
    return p;
}

// The region button is a plain button dressed like an entry, with the same back colour and corner
// radius as field() gives its box. Its title here is a placeholder until viewWillAppear sets
// regionTitle().
ViewPtr logonPage() {
    auto p = page(kLogonPageTag);
    auto logo = std::make_shared<ImageView>(Rect{kW / 2 - 40, 96, 80, 80});
    logo->setImage(imageNamed("login_main_logo"));
    logo->setContentMode(ContentMode::ScaleAspectFit);
    p->addSubview(logo);
    auto region = button(*p, {30, 200, kW - 60, 44}, 2500, "选择你所在的国家或地区");
    region->setBackgroundColor(kFieldBack);
    region->setCornerRadius(4);
    field(*p, {30, 256, kW - 60, 44}, 2501, "手机号");
    field(*p, {30, 312, kW - 60, 44}, 2502, "密码");
    eye(*p, {kW - 80, 312, 48, 44}, 2503);
    auto go = button(*p, {30, 380, kW - 60, 44}, 2504, "登录", 16);
    go->setBackgroundImage(imageNamed("login_btn"));
    button(*p, {kW - 130, 432, 100, 30}, 2505, "忘记密码?", 13)->setTitleColor(kSoftWhite);
    return p;
}

// As on the account page, the tag of the finishing button, 3002, sits between those of the first
// field's eye and the second field.
ViewPtr newPasswordPage() {
    auto p = page(kNewPasswordPageTag);
    field(*p, {30, 110, kW - 60, 44}, 3000, "新密码");
    eye(*p, {kW - 80, 110, 48, 44}, 3001);
    field(*p, {30, 166, kW - 60, 44}, 3003, "确认密码");
    eye(*p, {kW - 80, 166, 48, 44}, 3004);
    auto done = button(*p, {30, 234, kW - 60, 44}, 3002, "完成", 16);
    done->setBackgroundImage(imageNamed("login_btn"));
    return p;
}

template <class T>
std::shared_ptr<T> at(View& root, int64_t tag) {
    // Callers dereference the result at once, so the tag and the type asked for must match what
    // the page builder put there. Change a tag in a builder and its lookups together.
    return account::viewAt<T>(root, tag);
}

// The numbers flag picks the keyboard and nothing more; it doesn't filter what is typed. Password
// fields use it too. Limits on length come from the delegate's
// textFieldShouldChangeCharactersInRange.
void setUpEntry(TextField& f, const std::shared_ptr<TextFieldDelegate>& delegate, bool numbers) {
    f.clearButtonMode = TextFieldViewMode::WhileEditing;
    if (numbers) f.keyboardType = KeyboardType::NumbersAndPunctuation;
    f.setDelegate(delegate);
}

// The picture behind a screen, filling the view.
void addBackground(View& root, const std::string& name) {
    // Takes the root's bounds as they are at the time of the call, and lies behind whatever is
    // added later, so screens call it before adding their other views.
    auto bg = std::make_shared<ImageView>(root.bounds());
    bg->setImage(imageNamed(name));
    bg->setContentMode(ContentMode::ScaleAspectFill);
    bg->setClipsToBounds(true);
    root.addSubview(bg);
}

// The nib page sized to the view, its background clear.
ViewPtr addPage(View& parent, int32_t tag, Rect frame) {
    // Registers the builders before the page is asked for, so a screen needn't care whether
    // another has been opened first. The frame is set again after loading because the builders use
    // their own fixed 320 by 568 size.
    ensureFirstAccountPages();
    auto p = YTBaseViewController::loadXIB("RegisterXIB", tag);
    if (!p) p = std::make_shared<View>(frame);
    p->setFrame(frame);
    p->setBackgroundColor(Color::clear());
    parent.addSubview(p);
    return p;
}

// The screens' see-through bar: back, the title in white.
ViewPtr clearBar(YTBaseViewController& screen, const std::string& title) {
    // The bar is put on the screen's view here, before the page is added. Callers therefore bring
    // it to the front afterwards, as log-in and recovery do, or move it onto a page, as
    // registration does; otherwise a full-size page would lie over the back button.
    auto bar = screen.addNav(title, YTBaseViewController::kLeftBack, YTBaseViewController::kNone);
    bar->setBackgroundColor(Color::clear());
    screen.nav_leftBtn->setImage(imageNamed("icon_fhano"));
    screen.nav_fengexiaLab->setAlpha(0);
    screen.titleLab->textColor = Color::white();
    screen.view()->addSubview(bar);
    return bar;
}

// A missing field reads as empty, so the checks before a request treat it like one left blank.
std::string fieldText(const std::shared_ptr<TextField>& f) { return f ? f->text() : std::string(); }

std::shared_ptr<Timer> weakTimer(const std::shared_ptr<ViewController>& screen, double interval,
                                 std::function<void(ViewController&)> tick) {
    // The closure keeps only a weak pointer, so a running timer doesn't keep its screen alive.
    // During a tick the locked pointer holds the screen; once the screen is gone, the next tick
    // invalidates the timer. Needs a screen already owned by a shared_ptr, which is why screens
    // call it from viewDidLoad and not from a constructor.
    std::weak_ptr<ViewController> weak = screen;
    return RunLoop::main().scheduleTimer(interval, true, [weak, tick](Timer& t) {
        if (auto s = weak.lock()) tick(*s);
        else t.invalidate();
    });
}

// Can be called repeatedly: after the first call the pointer is empty, so the stop in
// viewDidDisappear and the one in the destructor don't get in each other's way. A stopped timer
// can't be woken, unlike one parked at kFarFuture.
void stop(std::shared_ptr<Timer>& t) {
    if (t) t->invalidate();
    t.reset();
}

// A fire date that parks a repeating timer without invalidating it; setting the fire date to now
// wakes it. A quarter of the largest double stays finite when an interval is added.
constexpr double kFarFuture = std::numeric_limits<double>::max() / 4;

}  // namespace

void ensureFirstAccountPages() {
    // Every page is checked on its own, so repeated calls add nothing twice and a page already
    // registered under the same tag is kept. A new page needs both its builder and a line here.
    if (!NibParts::has("RegisterXIB", kPhonePageTag)) NibParts::add("RegisterXIB", kPhonePageTag, phonePage);
    if (!NibParts::has("RegisterXIB", kCodePageTag)) NibParts::add("RegisterXIB", kCodePageTag, codePage);
    if (!NibParts::has("RegisterXIB", kAccountPageTag)) NibParts::add("RegisterXIB", kAccountPageTag, accountPage);
    if (!NibParts::has("RegisterXIB", kLogonPageTag)) NibParts::add("RegisterXIB", kLogonPageTag, logonPage);
    if (!NibParts::has("RegisterXIB", kNewPasswordPageTag))
        NibParts::add("RegisterXIB", kNewPasswordPageTag, newPasswordPage);
}

std::string regionTitle() {
    // With a stored code of "86" and a name of "中国" the title is "+86  中国". A stored value that
    // isn't an object counts as no choice made, the same test the screens apply before sending a
    // request.
    const Value country = account::storedCountry();
    if (!country.isObject()) return "选择你所在的国家或地区";
    return "+" + country["code"].stringValue() + "  " + country["chinese"].stringValue();
}

bool cappedEditAllowed(Range range, const std::string& replacement, size_t cap) {
    // Deleting always works, so a long paste can be taken back.
    if (replacement.empty()) return true;
    // The test looks at where the edit begins, not at how long the text becomes. With a cap of 20,
    // typing at position 19 is allowed and at position 20 refused, while a paste that starts at
    // position 5 goes in whole.
    return range.location < cap;
}

// The button's selected state is the record of whether the text is shown. First tap: selected is
// false, so secure entry goes off and the button becomes selected; the next tap reverses both.
// This holds only if the screen starts with secure entry on and the button unselected.
void toggleSecret(TextField& field, Button& toggle) {
    const bool shown = toggle.isSelected();
    field.secureTextEntry = shown;
    toggle.setSelected(!shown);
}

// ---- log-in ----

YTLogonViewController::~YTLogonViewController() { stop(animationTimer); }

void YTLogonViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W(), H = root->H();
    // The order of the calls sets the layers: picture, moving map, then the form, with the bar
    // brought to the front last.
    addBackground(*root, "login_bj");
    scrollView = std::make_shared<ScrollView>(Rect{0, 0, W, H});
    scrollView->bounces = false;
    scrollView->setBackgroundColor(Color::clear());
    scrollView->showsHorizontalScrollIndicator = false;
    // Dragging is off, so the map moves only through animationTimerDidFired. It is three view
    // widths wide, which leaves two widths of travel.
    scrollView->scrollEnabled = false;
    auto map = std::make_shared<ImageView>(Rect{0, 0, W * 3, H});
    map->setImage(imageNamed("login_worldmap"));
    map->setContentMode(ContentMode::ScaleToFill);
    scrollView->addSubview(map);
    scrollView->setContentSize({W * 3, H});
    root->addSubview(scrollView);

    // Ten ticks a second at 5 points each move the map about 50 points a second.
    animationTimer = weakTimer(shared_from_this(), 0.1, [](ViewController& s) {
        static_cast<YTLogonViewController&>(s).animationTimerDidFired();
    });
    // Brings the first tick forward to now instead of one interval later.
    animationTimer->setFireDate(RunLoop::main().now());

    auto bar = clearBar(*this, "登录");
    auto form = addPage(*root, kLogonPageTag, root->bounds());
    root->bringSubviewToFront(bar);

    // shared_from_this yields the ViewController side of the object. The delegate interface is a
    // different base, so getting to it takes a dynamic cast.
    auto me = std::dynamic_pointer_cast<TextFieldDelegate>(shared_from_this());
    regionBtn = at<Button>(*form, 2500);
    regionBtn->addTarget(this, &YTLogonViewController::regionCilck, TouchUpInside);
    phoneTxt = at<TextField>(*form, 2501);
    setUpEntry(*phoneTxt, me, true);
    const Value& lastPhone = UserDefaults::standard().objectForKey("user_id");
    // The stored value may be a string or something else such as a number; description() covers
    // the second case. With nothing stored the field stays blank.
    if (!lastPhone.isNull()) phoneTxt->setText(lastPhone.isString() ? lastPhone.stringValue() : lastPhone.description());
    pwdTxt = at<TextField>(*form, 2502);
    setUpEntry(*pwdTxt, me, true);
    // Secure entry on and the eye unselected are set as a pair, because toggleSecret derives the
    // one from the other.
    pwdTxt->secureTextEntry = true;
    auto eyeBtn = at<Button>(*form, 2503);
    eyeBtn->setSelected(false);
    eyeBtn->addTarget(this, &YTLogonViewController::HideCilck, TouchUpInside);
    at<Button>(*form, 2504)->addTarget(this, &YTLogonViewController::LogonCilck, TouchUpInside);
    at<Button>(*form, 2505)->addTarget(this, &YTLogonViewController::ForgotPwdCilck, TouchUpInside);
}

void YTLogonViewController::viewWillAppear(bool animated) {
    YTBaseViewController::viewWillAppear(animated);
    // Runs on each appearance, so a country picked on the pushed area-code screen shows as soon as
    // that screen is popped.
    regionBtn->setTitle(regionTitle());
}

void YTLogonViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    // The pan ends with the screen: a screen off its stack keeps no timer going.
    if (account::offNavigationStack(*this) && !presentingViewController()) stop(animationTimer);
}

// ISFalg true moves the offset right, false moves it left. With W = 320 the content is 960 wide:
// the pan turns left at 640 and right again at 320. After the first turn it swings between 320 and
// 640, which is 64 ticks or about 6.4 seconds each way, and never returns to 0.
void YTLogonViewController::animationTimerDidFired() {
    Point o = scrollView->contentOffset();
    const double W = scrollView->W();
    const double contentW = scrollView->contentSize().width;
    if (ISFalg) {
        o.x += 5;
        scrollView->setContentOffset(o, true);
        if (o.x >= contentW - W) ISFalg = false;
    } else {
        o.x -= 5;
        scrollView->setContentOffset(o, true);
        if (o.x <= W) ISFalg = true;
    }
}

void YTLogonViewController::regionCilck(ViewPtr) {
    // Nothing is handed to the picker and nothing comes back directly; the choice is read from
    // account::storedCountry() afterwards.
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<YTAreaCodeViewController>(), true);
}

void YTLogonViewController::HideCilck(ViewPtr sender) {
    if (auto b = std::dynamic_pointer_cast<Button>(sender)) toggleSecret(*pwdTxt, *b);
}

void YTLogonViewController::ForgotPwdCilck(ViewPtr) {
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<YTForgotPasswordViewController>(), true);
}

void YTLogonViewController::LogonCilck(ViewPtr) {
    // Closes the keyboard first, then checks country, phone and password in the order of the form,
    // so one alert at a time names the first missing entry. No request is sent until all three are
    // present.
    view()->endEditing(true);
    if (!account::storedCountry().isObject()) return alertShowWithMsg("选择你所在的国家或地区");
    if (fieldText(phoneTxt).empty()) return alertShowWithMsg("请输入手机号");
    if (fieldText(pwdTxt).empty()) return alertShowWithMsg("请输入密码");
    LoadData();
}

void YTLogonViewController::LoadData() {
    // phoneType carries the dialling code, the same one regionTitle shows after the plus sign, but
    // here without the plus. The answer arrives later in Successful or Failure.
    const Value args = Value::object({{"phoneType", account::storedCountry()["code"].stringValue()},
                                      {"phone", fieldText(phoneTxt)},
                                      {"pwd", fieldText(pwdTxt)},
                                      {"type", "plain"}});
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/login"), "POST", paramDic(args), self(),
                                    handler(&YTLogonViewController::Successful),
                                    handler(&YTLogonViewController::Failure), view());
}

// The first of two stages: the web service has accepted the log-in, but the person counts as
// signed in only when the messaging log-in succeeds too. The progress display therefore stays up
// until messagingFinished takes it down.
void YTLogonViewController::Successful(const Value& answer) {
    hud = ProgressIndicator::showOn(view(), true);
    hud->labelText = "加载中...";
    // The answer carries the messaging password: it is never written out.
    const Value& body = answer["respBody"];
    // Storing comes before the messaging log-in, which reads its user name and password back out
    // of SignedInState.
    net::SignedInState::storeUser(body["user"]);
    net::SignedInState::storeServices(body["services"]);
    // The id may arrive as a string or as another kind of value, so it is turned into text either
    // way.
    net::SignedInState::storeLastPhone(body["user"]["user_id"].isString() ? body["user"]["user_id"].stringValue()
                                                                          : body["user"]["user_id"].description());
    // Held strongly, unlike in the timers: the screen must still exist when the messaging answer
    // arrives, even if it has been closed meanwhile, because messagingFinished uses its members.
    auto me = std::static_pointer_cast<YTLogonViewController>(shared_from_this());
    ChatClient::shared().login(net::SignedInState::userField("hx_id"), net::SignedInState::password().value_or(""),
                               [me](const Value& info, const std::optional<ChatError>& error) {
                                   me->messagingFinished(info, error);
                               });
}

std::string YTLogonViewController::messagingFailureText(const std::optional<ChatError>& error) {
    // Reached when the log-in returned neither an error nor any info, which messagingFinished also
    // counts as a failure.
    if (!error) return "登录失败";
    switch (error->code) {
        case chaterror::NotFound:
        case chaterror::AuthenticationFailure:
            // For an unknown account or a wrong password the error's own description is shown; the
            // other cases use fixed texts.
            return error->description;
        case chaterror::ServerNotReachable:
            return "连接服务器失败！";
        case chaterror::ServerTimeout:
            return "连接服务器超时！";
        case chaterror::NetworkNotConnected:
            return "网络连接失败，请检查网络连接！";
        default:
            return "登录失败";
    }
}

void YTLogonViewController::messagingFinished(const Value& info, const std::optional<ChatError>& error) {
    // The progress display goes first, so that it is gone on each of the ways out below.
    if (hud) {
        hud->hide(false);
        hud->removeFromSuperview();
        hud.reset();
    }
    if (error || info.isNull()) {
        // Takes back what Successful stored before messaging had answered; otherwise a
        // half-finished log-in would leave a user on record. The auto-login check below does the
        // same.
        net::SignedInState::signOut();
        alertShowWithMsg(messagingFailureText(error));
        return;
    }
    auto& chat = ChatClient::shared();
    chat.setIsAutoLoginEnabled(true);
    // The setting is read back after being written. If it didn't take, the log-in is treated as
    // failed and the person is asked to try again.
    if (!chat.isAutoLoginEnabled()) {
        net::SignedInState::signOut();
        alertShowWithMsg("登录失败，请重新登录！");
        return;
    }
    // Signed in: the presentation it belongs to closes; opened on the one
    // stack instead, it goes back to where the person came from.
    if (presentingViewController() || (navigationController() && navigationController()->presentingViewController()))
        dismissViewControllerAnimated(true);
    else if (auto nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void YTLogonViewController::Failure(const Value& failure) {
    // Clears only the password; the phone number stays for the next attempt.
    pwdTxt->setText("");
    alertShowWithMsg(format("%@", failure["msg"]));
}

bool YTLogonViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

// ---- the code page ----

void CodePage::bind(View& page, const std::shared_ptr<TextFieldDelegate>& delegate) {
    // Connects the tagged controls of a loaded code page to this object. Must run before the
    // countdown or the button handlers are used, since those dereference the pointers set here.
    // The tap target for the button is left to the owning screen.
    phoneLab = at<Label>(page, 1500);
    Verificationtxt = at<TextField>(page, 1501);
    setUpEntry(*Verificationtxt, delegate, true);
    // field() gave the entry both a plain and an attributed placeholder, so both have to be
    // cleared for the hint to go.
    Verificationtxt->placeholder.clear();
    Verificationtxt->attributedPlaceholder.reset();
    VerificationBtn = at<Button>(page, 1502);
    VerificationBtn->setTitle("下一步", StateNormal);
    // One button has two roles, told apart by its selected state: unselected it submits the code,
    // selected it asks for a new one. The screens' VerificationCilck branches on that state.
    VerificationBtn->setTitle("重新获取验证码", StateSelected);
    VerificationBtn->setBackgroundImage(imageNamed("login_btn"));
    CountdownLab = at<Label>(page, 1503);
    CountdownLab->setText("接受短信验证码60秒");
    // The closure keeps a bare this, so the CodePage must stay at its address for as long as the
    // field can send events. As a member of the screen that owns the page, it does.
    Verificationtxt->addTarget([this](const ViewPtr&) { VerificationChang(); }, EditingChanged);
}

// An empty field offers a resend, and the first character typed turns the button back into the
// submit button.
void CodePage::VerificationChang() { VerificationBtn->setSelected(Verificationtxt->text().empty()); }

// One tick a second. Starting at 60, the first tick shows 59 and the sixtieth shows 0; the
// sixty-first takes the path below, which sets the button by whether the field is empty, parks the
// timer and puts the count back to 60. So 60 also means that no count is running, and
// registerCilck relies on that.
void CodePage::timeReduce() {
    if (CountdownTime > 0) {
        --CountdownTime;
        CountdownLab->setText(format("接受短信验证码%d秒", CountdownTime));
        return;
    }
    VerificationChang();
    pause();
    CountdownTime = 60;
}

void CodePage::restart() {
    // Leaves CountdownTime alone: a parked timer starts over because timeReduce has already put
    // the count back to 60, while a running one merely ticks sooner.
    if (timer) timer->setFireDate(RunLoop::main().now());
}

void CodePage::pause() {
    // Parks the timer instead of invalidating it, so that restart can wake the same one.
    if (timer) timer->setFireDate(kFarFuture);
}

// ---- registration ----

YTRegisterViewController::~YTRegisterViewController() { stop(code.timer); }

void YTRegisterViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    // The idle value; with anything lower registerCilck would refuse to send the first code.
    code.CountdownTime = 60;
    auto root = view();
    const double W = root->W(), H = root->H();
    addBackground(*root, "login_bj");
    scrollView = std::make_shared<ScrollView>(Rect{0, 0, W, Screen::bounds().height()});
    scrollView->showsHorizontalScrollIndicator = false;
    scrollView->setBackgroundColor(Color::clear());
    scrollView->setDelegate(std::dynamic_pointer_cast<ScrollViewDelegate>(shared_from_this()));
    scrollView->bounces = false;
    scrollView->pagingEnabled = true;
    auto map = std::make_shared<ImageView>(Rect{0, 0, W * 3, scrollView->H()});
    map->setImage(imageNamed("login_worldmap"));
    scrollView->addSubview(map);
    // One page wide to begin with. All three pages are built below, side by side at 0, W and 2W,
    // but the later ones can't be scrolled to until a finished step widens the content.
    scrollView->setContentSize(scrollView->bounds().size);
    root->addSubview(scrollView);

    auto me = std::dynamic_pointer_cast<TextFieldDelegate>(shared_from_this());
    auto first = addPage(*scrollView, kPhonePageTag, {0, 0, W, H});
    auto bar = clearBar(*this, "注册");
    // clearBar put the bar on the screen's view; moved onto the first page, it scrolls away with
    // that page. The other two pages get their own header instead.
    bar->removeFromSuperview();
    first->addSubview(bar);
    regionBtn = at<Button>(*first, 1000);
    regionBtn->addTarget(this, &YTRegisterViewController::regionCilck, TouchUpInside);
    phoneTxt = at<TextField>(*first, 1001);
    setUpEntry(*phoneTxt, me, true);
    at<Button>(*first, 1002)->addTarget(this, &YTRegisterViewController::registerCilck, TouchUpInside);
    at<Button>(*first, 1003)->addTarget(this, &YTRegisterViewController::ServiceTermsCilck, TouchUpInside);

    // The back button made here goes to backLeftCilck, which returns to the previous step, rather
    // than leaving the screen as the first page's bar does.
    auto header = [&](View& pageView) {
        auto h = std::make_shared<View>(Rect{0, 0, W, 64});
        h->setBackgroundColor(Color::clear());
        auto t = std::make_shared<Label>(Rect{60, 20, W - 120, 40});
        t->textColor = Color::white();
        t->textAlignment = TextAlignment::Center;
        t->font = Font::boldSystem(18);
        t->setText("注册");
        h->addSubview(t);
        auto back = std::make_shared<Button>(Rect{0, 20, 44, 44});
        back->titleLabel()->font = Font::system(14);
        back->setTitleColor(Color::lightGray());
        // The bare button of the design is invisible; a person needs to see it.
        back->setImage(imageNamed("icon_fhano"));
        back->accessibilityIdentifier = "pageBack";
        back->addTarget(this, &YTRegisterViewController::backLeftCilck, TouchUpInside);
        h->addSubview(back);
        pageView.addSubview(h);
    };
    auto second = addPage(*scrollView, kCodePageTag, {first->frame().maxX(), 0, W, H});
    header(*second);
    code.bind(*second, me);
    code.VerificationBtn->addTarget(this, &YTRegisterViewController::VerificationCilck, TouchUpInside);
    code.timer = weakTimer(shared_from_this(), 1, [](ViewController& s) {
        static_cast<YTRegisterViewController&>(s).code.timeReduce();
    });
    // No code has been sent yet, so the timer is parked until registerSuccessful calls restart.
    code.pause();

    auto third = addPage(*scrollView, kAccountPageTag, {second->frame().maxX(), 0, W, H});
    header(*third);
    nicknameTxt = at<TextField>(*third, 2000);
    setUpEntry(*nicknameTxt, me, false);
    pwdTxt = at<TextField>(*third, 2001);
    setUpEntry(*pwdTxt, me, true);
    pwdTxt->secureTextEntry = true;
    at<Button>(*third, 2002)->addTarget(this, &YTRegisterViewController::HideCilck, TouchUpInside);
    passwordTxt = at<TextField>(*third, 2004);
    setUpEntry(*passwordTxt, me, true);
    passwordTxt->secureTextEntry = true;
    at<Button>(*third, 2005)->addTarget(this, &YTRegisterViewController::HideTwoCilck, TouchUpInside);
    at<Button>(*third, 2003)->addTarget(this, &YTRegisterViewController::PwdCilck, TouchUpInside);

    pageControl = std::make_shared<PageControl>(Rect{10, H - 60, W - 20, 40});
    pageControl->setNumberOfPages(3);
    pageControl->setCurrentPage(0);
    pageControl->setDotSpacing(20);
    pageControl->setDotDiameter(10);
    pageControl->setUserInteractionEnabled(false);
    pageControl->setPageImage(imageNamed("d_h1"));
    // Added to the root and not to the scroll view, so the dots stay in place while the pages
    // move. Touches are off; the dots only show progress.
    root->addSubview(pageControl);
    refreshDots();
}

void YTRegisterViewController::viewWillAppear(bool animated) {
    YTBaseViewController::viewWillAppear(animated);
    regionBtn->setTitle(regionTitle());
}

void YTRegisterViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    // Opening the area-code or terms screen keeps this one on the stack, and the countdown goes on
    // behind it.
    if (account::offNavigationStack(*this)) stop(code.timer);
}

void YTRegisterViewController::refreshDots() {
    const int current = pageControl->currentPage();
    static const char* currentImages[] = {"dd1", "dd2", "dd3"};
    // The clamp keeps the index inside the three images, whatever the page control reports.
    pageControl->setCurrentPageImage(imageNamed(currentImages[std::clamp(current, 0, 2)]));
    // Layout comes before the dots are read, so that the images set by hand below go on after
    // whatever the layout does to them. A finished step gets the "d_b" image unless it is the
    // current page, which keeps its numbered one.
    pageControl->layoutIfNeeded();
    const auto& dots = pageControl->dotViews();
    for (size_t i = 0; i < dots.size() && i < doneSteps.size(); ++i)
        if (doneSteps[i] && static_cast<int>(i) != current)
            if (auto iv = std::dynamic_pointer_cast<ImageView>(dots[i])) iv->setImage(imageNamed("d_b"));
}

// The content width is the sole record of how many steps are open. Adding 0.5 before the cast
// rounds to the nearest page, so 959.9 / 320 still gives 3, and the lower bound of 1 avoids
// dividing by zero before the view has a width.
int YTRegisterViewController::pagesOpen() const {
    return static_cast<int>(scrollView->contentSize().width / std::max(1.0, scrollView->W()) + 0.5);
}

void YTRegisterViewController::setPagesOpen(int pages) {
    // Never fewer than one page, so going back from the first step leaves it where it is.
    pages = std::clamp(pages, 1, 3);
    scrollView->setContentSize({scrollView->W() * pages, scrollView->H()});
    // A page outside the scrollable width shows the last one inside it.
    if (scrollView->contentOffset().x > scrollView->W() * (pages - 1)) showPage(pages - 1);
}

void YTRegisterViewController::showPage(int p) {
    // Not animated, because the offset is read back on the next line to find the page. That
    // division takes the scroll view to be as wide as the screen: 640 / 320 selects page 2,
    // counted from 0.
    scrollView->setContentOffset({scrollView->W() * p, scrollView->contentOffset().y}, false);
    pageControl->setCurrentPage(static_cast<int>(scrollView->contentOffset().x / Screen::bounds().width()));
    refreshDots();
}

void YTRegisterViewController::regionCilck(ViewPtr) {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<YTAreaCodeViewController>(), true);
}

void YTRegisterViewController::ServiceTermsCilck(ViewPtr) {
    auto terms = std::make_shared<YTServiceTermsViewController>();
    terms->isRegister = true;
    if (auto nav = navigationController()) nav->pushViewController(terms, true);
}

void YTRegisterViewController::registerCilck(ViewPtr) {
    view()->endEditing(true);
    // Below 60 a count is still running. This matters when the person goes back to the first page
    // after a code was sent, since the timer keeps counting there.
    if (code.CountdownTime < 60) return alertShowWithMsg("一分钟内不能重发验证码");
    if (!account::storedCountry().isObject()) return alertShowWithMsg("选择你所在的国家或地区");
    if (fieldText(phoneTxt).empty()) return alertShowWithMsg("请输入手机号");
    registerLoadData();
}

void YTRegisterViewController::registerLoadData() {
    const Value args = Value::object(
        {{"phoneType", account::storedCountry()["code"].stringValue()}, {"phone", fieldText(phoneTxt)}});
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/regist/getCode"), "POST", paramDic(args), self(),
                                    handler(&YTRegisterViewController::registerSuccessful),
                                    handler(&YTRegisterViewController::registerFailure), view());
}

// Answers both the first request from the phone page and a resend from the code page, as both go
// through registerLoadData.
void YTRegisterViewController::registerSuccessful(const Value&) {
    // A code sent again brings the next tick forward; the count goes on.
    code.restart();
    if (code.VerificationBtn->isSelected()) return;
    code.phoneLab->setText("+" + account::storedCountry()["code"].stringValue() + fieldText(phoneTxt));
    phoneTxt->resignFirstResponder();
    showPage(1);
    // Opens the second page to swiping and no more; the third stays out of reach until the code is
    // accepted.
    scrollView->setContentSize({scrollView->W() * 2, scrollView->H()});
    // showPage has already drawn the dots, but before this flag was set, so they are drawn again
    // to mark the first step as done.
    doneSteps[0] = true;
    refreshDots();
}

void YTRegisterViewController::registerFailure(const Value& failure) { alertShowWithMsg(format("%@", failure["msg"])); }

void YTRegisterViewController::VerificationCilck(ViewPtr) {
    if (code.VerificationBtn->isSelected()) {
        registerLoadData();
    } else {
        // An empty field can get here although VerificationChang offers a resend for one: after a
        // resend the flip below turns the button back to its submit role with nothing typed yet.
        // This return skips the flip, so the role stays.
        if (fieldText(code.Verificationtxt).empty()) return alertShowWithMsg("请输入验证码");
        VerificationLoadData();
    }
    // The role changes as soon as the request goes out, without waiting for the answer. After a
    // submit the button offers a resend until the field is edited; after a resend it is ready to
    // submit.
    code.VerificationBtn->setSelected(!code.VerificationBtn->isSelected());
    view()->endEditing(true);
}

void YTRegisterViewController::VerificationLoadData() {
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/regist/validCode"), "POST",
                                    paramDic(Value::object({{"code", fieldText(code.Verificationtxt)}})), self(),
                                    handler(&YTRegisterViewController::VerificationSuccessful),
                                    handler(&YTRegisterViewController::VerificationFailure), view());
}

void YTRegisterViewController::VerificationSuccessful(const Value&) {
    showPage(2);
    // With all three widths open, the person can also swipe back to the code page.
    scrollView->setContentSize({scrollView->W() * 3, scrollView->H()});
    doneSteps[1] = true;
    refreshDots();
}

void YTRegisterViewController::VerificationFailure(const Value& failure) {
    // The rejected code is removed so that a new one can be typed from the start.
    code.Verificationtxt->setText("");
    alertShowWithMsg(format("%@", failure["msg"]));
}

void YTRegisterViewController::PwdCilck(ViewPtr) {
    view()->endEditing(true);
    // Checks run from top to bottom of the page. The confirmation needs no empty check of its own:
    // once the password isn't empty, an empty confirmation fails the comparison.
    if (fieldText(nicknameTxt).empty()) return alertShowWithMsg("昵称不能为空！");
    if (fieldText(pwdTxt).empty()) return alertShowWithMsg("请设置密码");
    if (fieldText(pwdTxt) != fieldText(passwordTxt)) return alertShowWithMsg("两次输入的密码不一致");
    PwdLoadData();
}

void YTRegisterViewController::PwdLoadData() {
    net::RQHttpKit::AsyncRequestApi(
        UrlphoneUUID("/regist/registpwd"), "POST",
        paramDic(Value::object({{"realName", fieldText(nicknameTxt)}, {"pwd", fieldText(pwdTxt)}})), self(),
        handler(&YTRegisterViewController::PwdSuccessful), handler(&YTRegisterViewController::PwdFailure), view());
}

void YTRegisterViewController::PwdSuccessful(const Value&) {
    net::SignedInState::storeLastPhone(fieldText(phoneTxt));
    // Kept in a local because the pop below takes this screen off the stack, while the pointer is
    // still needed for the push.
    auto nav = navigationController();
    if (!nav) return;
    nav->popToRootViewControllerAnimated(true);
    // Pushing right after the pop to the root leaves the log-in screen second on the stack, the
    // position YTForgotPwdResetViewController returns to.
    nav->pushViewController(std::make_shared<YTLogonViewController>(), true);
}

void YTRegisterViewController::PwdFailure(const Value& failure) { alertShowWithMsg(format("%@", failure["msg"])); }

void YTRegisterViewController::HideCilck(ViewPtr sender) {
    if (auto b = std::dynamic_pointer_cast<Button>(sender)) toggleSecret(*pwdTxt, *b);
}

void YTRegisterViewController::HideTwoCilck(ViewPtr sender) {
    if (auto b = std::dynamic_pointer_cast<Button>(sender)) toggleSecret(*passwordTxt, *b);
}

// Going back closes the step just left: on page 2 of 2 the count becomes 1, the offset 320 lies
// beyond 0, and setPagesOpen shows the first page.
void YTRegisterViewController::backLeftCilck(ViewPtr) { setPagesOpen(pagesOpen() - 1); }

bool YTRegisterViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

bool YTRegisterViewController::textFieldShouldChangeCharactersInRange(TextField& tf, Range range,
                                                                      const std::string& replacement) {
    // 20 for the password and 10 for the nickname, by the start-of-edit rule of cappedEditAllowed.
    // Edits in the other fields pass unchecked.
    if (&tf == pwdTxt.get()) return cappedEditAllowed(range, replacement, 20);
    if (&tf == nicknameTxt.get()) return cappedEditAllowed(range, replacement, 10);
    return true;
}

void YTRegisterViewController::scrollViewWillBeginDragging(ScrollView& sv) {
    // Together with the offset at the lifting of the finger and the one at rest, this tells
    // scrollViewDidEndDecelerating which way the swipe went.
    startContentOffsetX = static_cast<int>(sv.contentOffset().x);
}

void YTRegisterViewController::scrollViewDidEndDragging(ScrollView& sv, bool) {
    willEndContentOffsetX = static_cast<int>(sv.contentOffset().x);
}

void YTRegisterViewController::scrollViewDidEndDecelerating(ScrollView& sv) {
    pageControl->setCurrentPage(static_cast<int>(sv.contentOffset().x / Screen::bounds().width()));
    refreshDots();
    // Both steps must go left. From page 2, an offset of 320 at the start, 200 at release and 0 at
    // rest closes that page; 320, 300 and back to 320 is a swipe given up and changes nothing.
    endContentOffsetX = static_cast<int>(sv.contentOffset().x);
    // Swiped back: the page left behind is reached again only by its step.
    if (endContentOffsetX < willEndContentOffsetX && willEndContentOffsetX < startContentOffsetX)
        setPagesOpen(pagesOpen() - 1);
}

// ---- password recovery ----

namespace {
// The common look of the recovery screens: two pictures, then the page, with the bar on top. The
// loaded page comes back through pageOut so that the caller can look up its controls.
void recoveryLook(YTBaseViewController& screen, int32_t pageTag, ViewPtr& pageOut) {
    auto root = screen.view();
    addBackground(*root, "login_bj");
    addBackground(*root, "bg_wmap");
    auto bar = clearBar(screen, "忘记密码");
    pageOut = addPage(*root, pageTag, root->bounds());
    root->bringSubviewToFront(bar);
}
}  // namespace

YTForgotPasswordViewController::~YTForgotPasswordViewController() {
    stop(timer);
    // The observer was registered through the ViewController pointer. With several base classes a
    // bare this may be a different address, so the cast is needed to name the same observer.
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

void YTForgotPasswordViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    ViewPtr form;
    recoveryLook(*this, kPhonePageTag, form);
    auto me = std::dynamic_pointer_cast<TextFieldDelegate>(shared_from_this());
    regionBtn = at<Button>(*form, 1000);
    regionBtn->addTarget(this, &YTForgotPasswordViewController::regionCilck, TouchUpInside);
    phoneTxt = at<TextField>(*form, 1001);
    setUpEntry(*phoneTxt, me, true);
    const Value& lastPhone = UserDefaults::standard().objectForKey("user_id");
    if (!lastPhone.isNull()) phoneTxt->setText(lastPhone.isString() ? lastPhone.stringValue() : lastPhone.description());
    at<Button>(*form, 1002)->addTarget(this, &YTForgotPasswordViewController::ForgotPwdCilck, TouchUpInside);
    // The page is shared with registration, so its logo, title, subtitle and panel are blanked
    // here. This touches only this screen's instance, not the registered builder.
    at<ImageView>(*form, 1004)->setImage(nullptr);
    at<Label>(*form, 1005)->setText("");
    at<Label>(*form, 1006)->setText("");
    at<View>(*form, 1007)->setBackgroundColor(Color::clear());
    // The registration page's agreement link means nothing here.
    at<Button>(*form, 1003)->setHidden(true);
}

void YTForgotPasswordViewController::viewWillAppear(bool animated) {
    YTBaseViewController::viewWillAppear(animated);
    // Each appearance puts the count back to the idle value; a timer that is still running counts
    // on from there.
    CountdownTime = 60;
    regionBtn->setTitle(regionTitle());
}

void YTForgotPasswordViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    // While the code screen is on top this one is still on the stack, so its timer and observer
    // stay alive to receive the resend notification.
    if (account::offNavigationStack(*this)) {
        stop(timer);
        NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
    }
}

void YTForgotPasswordViewController::regionCilck(ViewPtr) {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<YTAreaCodeViewController>(), true);
}

void YTForgotPasswordViewController::ForgotPwdCilck(ViewPtr) {
    view()->endEditing(true);
    // As in CodePage, 60 stands for no count running, and any other value refuses a new request.
    if (CountdownTime != 60) return alertShowWithMsg("一分钟内不能重复发送短信");
    if (!account::storedCountry().isObject()) return alertShowWithMsg("选择你所在的国家或地区");
    if (fieldText(phoneTxt).empty()) return alertShowWithMsg("请输入手机号");
    LoadData();
}

void YTForgotPasswordViewController::LoadData() {
    const Value args = Value::object(
        {{"phoneType", account::storedCountry()["code"].stringValue()}, {"phone", fieldText(phoneTxt)}});
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/retrieve/getCode"), "POST", paramDic(args), self(),
                                    handler(&YTForgotPasswordViewController::Successful),
                                    handler(&YTForgotPasswordViewController::Failure), view());
}

void YTForgotPasswordViewController::Successful(const Value&) {
    // One guard timer at a time: a new one replaces the last.
    stop(timer);
    timer = weakTimer(shared_from_this(), 1, [](ViewController& s) {
        static_cast<YTForgotPasswordViewController&>(s).timeReduce();
    });
    auto& center = NotificationCenter::defaultCenter();
    // Removed before it is added, so sending several codes from this screen still leaves one
    // observer.
    center.removeObserver(static_cast<const ViewController*>(this), kRecoveryNotification);
    std::weak_ptr<ViewController> weak = shared_from_this();
    center.addObserver(shared_from_this(), kRecoveryNotification, [weak](const Notification&) {
        if (auto s = weak.lock()) static_cast<YTForgotPasswordViewController&>(*s).ForgotPwdVerNotif();
    });
    auto next = std::make_shared<YTForgotPwdVerViewController>();
    // Both values must be set before the push, because the next screen reads them in viewDidLoad.
    // They are copies, so a resend goes to the same number even if this form is edited later.
    next->codeStr = account::storedCountry()["code"].stringValue();
    next->phoneStr = fieldText(phoneTxt);
    if (auto nav = navigationController()) nav->pushViewController(next, true);
}

void YTForgotPasswordViewController::Failure(const Value& failure) { alertShowWithMsg(format("%@", failure["msg"])); }

// Has no label to update; the count only guards ForgotPwdCilck. At 0 the timer is parked and the
// count goes back to 60, which allows a new request.
void YTForgotPasswordViewController::timeReduce() {
    if (CountdownTime <= 0) {
        if (timer) timer->setFireDate(kFarFuture);
        CountdownTime = 60;
    } else {
        --CountdownTime;
    }
}

void YTForgotPasswordViewController::ForgotPwdVerNotif() {
    // A resend on the code screen starts a fresh minute here as well, waking the timer if it was
    // parked. The observer then removes itself; Successful registers it again with the next code
    // sent from this screen.
    CountdownTime = 60;
    if (timer) timer->setFireDate(RunLoop::main().now());
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this),
                                                       kRecoveryNotification);
}

bool YTForgotPasswordViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

bool YTForgotPasswordViewController::textFieldShouldChangeCharactersInRange(TextField& tf, Range range,
                                                                            const std::string& replacement) {
    // The phone number is capped at 11 by the same start-of-edit rule; the country code isn't part
    // of this field.
    if (&tf == phoneTxt.get()) return cappedEditAllowed(range, replacement, 11);
    return true;
}

YTForgotPwdVerViewController::~YTForgotPwdVerViewController() { stop(code.timer); }

void YTForgotPwdVerViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    ViewPtr form;
    recoveryLook(*this, kCodePageTag, form);
    code.bind(*form, std::dynamic_pointer_cast<TextFieldDelegate>(shared_from_this()));
    code.phoneLab->setText("+" + codeStr + phoneStr);
    code.VerificationBtn->addTarget(this, &YTForgotPwdVerViewController::VerificationCilck, TouchUpInside);
    code.CountdownTime = 60;
    // Not parked as in registration: the previous screen opens this one only after a code was
    // sent, so the count runs from the start.
    code.timer = weakTimer(shared_from_this(), 1, [](ViewController& s) {
        static_cast<YTForgotPwdVerViewController&>(s).code.timeReduce();
    });
}

void YTForgotPwdVerViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    if (account::offNavigationStack(*this)) stop(code.timer);
}

void YTForgotPwdVerViewController::VerificationCilck(ViewPtr) {
    // Works like the registration handler: selected asks for a new code, unselected submits the
    // typed one, and the role flips once either request is out.
    if (code.VerificationBtn->isSelected()) {
        WangLoadData();
    } else {
        if (fieldText(code.Verificationtxt).empty()) return alertShowWithMsg("请输入验证码");
        LoadData();
    }
    code.VerificationBtn->setSelected(!code.VerificationBtn->isSelected());
    view()->endEditing(true);
}

void YTForgotPwdVerViewController::LoadData() {
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/retrieve/validCode"), "POST",
                                    paramDic(Value::object({{"code", fieldText(code.Verificationtxt)}})), self(),
                                    handler(&YTForgotPwdVerViewController::Successful),
                                    handler(&YTForgotPwdVerViewController::Failure), view());
}

void YTForgotPwdVerViewController::Successful(const Value&) {
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<YTForgotPwdResetViewController>(), true);
}

void YTForgotPwdVerViewController::Failure(const Value& failure) {
    code.Verificationtxt->setText("");
    alertShowWithMsg(format("%@", failure["msg"]));
}

// Asks the same address as the first recovery screen, but with the phone and code handed over in
// phoneStr and codeStr, not with the currently stored country.
void YTForgotPwdVerViewController::WangLoadData() {
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/retrieve/getCode"), "POST",
                                    paramDic(Value::object({{"phoneType", codeStr}, {"phone", phoneStr}})), self(),
                                    handler(&YTForgotPwdVerViewController::WangSuccessful),
                                    handler(&YTForgotPwdVerViewController::WangFailure), view());
}

void YTForgotPwdVerViewController::WangSuccessful(const Value&) {
    code.restart();
    // Posted only after a successful resend, so a failed one leaves the count on the phone screen
    // untouched.
    NotificationCenter::defaultCenter().post(kRecoveryNotification);
}

void YTForgotPwdVerViewController::WangFailure(const Value& failure) { alertShowWithMsg(format("%@", failure["msg"])); }

bool YTForgotPwdVerViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

void YTForgotPwdResetViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    ViewPtr form;
    recoveryLook(*this, kNewPasswordPageTag, form);
    auto me = std::dynamic_pointer_cast<TextFieldDelegate>(shared_from_this());
    // The lookups must follow recoveryLook, which fills form. Both fields start hidden to agree
    // with their unselected eyes.
    pwdTxt = at<TextField>(*form, 3000);
    setUpEntry(*pwdTxt, me, true);
    pwdTxt->secureTextEntry = true;
    passwordTxt = at<TextField>(*form, 3003);
    setUpEntry(*passwordTxt, me, true);
    passwordTxt->secureTextEntry = true;
    passwordTxt->placeholder = "确认密码";
    at<Button>(*form, 3001)->addTarget(this, &YTForgotPwdResetViewController::HideCilck, TouchUpInside);
    at<Button>(*form, 3004)->addTarget(this, &YTForgotPwdResetViewController::HideTwoCilck, TouchUpInside);
    at<Button>(*form, 3002)->addTarget(this, &YTForgotPwdResetViewController::ResetPwdCilck, TouchUpInside);
}

void YTForgotPwdResetViewController::HideCilck(ViewPtr sender) {
    if (auto b = std::dynamic_pointer_cast<Button>(sender)) toggleSecret(*pwdTxt, *b);
}

void YTForgotPwdResetViewController::HideTwoCilck(ViewPtr sender) {
    if (auto b = std::dynamic_pointer_cast<Button>(sender)) toggleSecret(*passwordTxt, *b);
}

void YTForgotPwdResetViewController::ResetPwdCilck(ViewPtr) {
    view()->endEditing(true);
    if (fieldText(pwdTxt).empty()) return alertShowWithMsg("请输入新的密码");
    // With a password present, this comparison also catches an empty confirmation.
    if (fieldText(pwdTxt) != fieldText(passwordTxt)) return alertShowWithMsg("两次输入的密码不一致！");
    LoadData();
}

void YTForgotPwdResetViewController::LoadData() {
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/retrieve/retrievepwd"), "POST",
                                    paramDic(Value::object({{"pwd", fieldText(pwdTxt)}})), self(),
                                    handler(&YTForgotPwdResetViewController::Successful),
                                    handler(&YTForgotPwdResetViewController::Failure), view());
}

void YTForgotPwdResetViewController::Successful(const Value&) {
    auto nav = navigationController();
    if (!nav) return;
    const auto& stack = nav->viewControllers();
    // Back to the log-in screen: the stack's second screen.
    if (stack.size() >= 2) nav->popToViewController(stack[1], true);
    else nav->popToRootViewControllerAnimated(true);
}

void YTForgotPwdResetViewController::Failure(const Value& failure) { alertShowWithMsg(format("%@", failure["msg"])); }

bool YTForgotPwdResetViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

// The field isn't named because both entries share the cap of 20, the same number registration
// uses for its password.
bool YTForgotPwdResetViewController::textFieldShouldChangeCharactersInRange(TextField&, Range range,
                                                                            const std::string& replacement) {
    return cappedEditAllowed(range, replacement, 20);
}

}  // namespace earlier
