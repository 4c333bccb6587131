/*
 * Registers an account in three steps laid side by side in one paging scroll view: phone number,
 * received code, then nickname and password. The content width acts as the lock, since it covers
 * only the pages reached so far; a step's success handler widens it and going back narrows it.
 * Dots below follow the offset and mark finished steps. The server calls run in the order getCode,
 * validCode, registpwd, and the last one leads to the log-in screen.
 */
#include "earlier/account/YTRegisterViewController.h"

#include <memory>
#include <string>

#include "account/YTAreaCodeViewController.h"
#include "account/YTServiceTermsViewController.h"
#include "earlier/account/EntryParts.h"
#include "earlier/account/RegisterPages.h"
#include "earlier/account/YTLogonViewController.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "screenkit/AccountForms.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::entry;

namespace earlier {

// Covers a page that is destroyed with its countdown timer still running.
YTRegisterViewController::~YTRegisterViewController() { stop(code.timer); }

void YTRegisterViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    // registerCilck lets a request through only at 60 or more, so the first tap depends on this
    // start value.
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
    // Three pages wide and inside the scroll view, so the map moves along with the steps.
    auto map = std::make_shared<ImageView>(Rect{0, 0, W * 3, scrollView->H()});
    map->setImage(imageNamed("login_worldmap"));
    scrollView->addSubview(map);
    // Only the first page can be reached at the start, although all three are built below.
    scrollView->setContentSize(scrollView->bounds().size);
    root->addSubview(scrollView);

    auto me = std::dynamic_pointer_cast<TextFieldDelegate>(shared_from_this());
    auto first = addPage(*scrollView, kPhonePageTag, {0, 0, W, H});
    auto bar = clearBar(*this, "注册");
    // clearBar puts the bar on this controller's view; moving it into the first page makes it
    // scroll away with that page. The other two pages get their own header, whose back button goes
    // one step back.
    bar->removeFromSuperview();
    first->addSubview(bar);
    regionBtn = at<Button>(*first, 1000);
    regionBtn->addTarget(this, &YTRegisterViewController::regionCilck, TouchUpInside);
    phoneTxt = at<TextField>(*first, 1001);
    setUpEntry(*phoneTxt, me, true);
    at<Button>(*first, 1002)->addTarget(this, &YTRegisterViewController::registerCilck, TouchUpInside);
    at<Button>(*first, 1003)->addTarget(this, &YTRegisterViewController::ServiceTermsCilck, TouchUpInside);

    // Captures by reference, which holds because the lambda is called only inside this method.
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
        back->accessibilityIdentifier = "pageBack";
        // Tied to backLeftCilck, so this button moves between steps and does not leave the screen.
        back->addTarget(this, &YTRegisterViewController::backLeftCilck, TouchUpInside);
        h->addSubview(back);
        pageView.addSubview(h);
    };
    // Each page starts at the right edge of the one before, so with a width of 375 the pages lie
    // at 0, 375 and 750. showPage relies on this spacing.
    auto second = addPage(*scrollView, kCodePageTag, {first->frame().maxX(), 0, W, H});
    header(*second);
    code.bind(*second, me);
    code.VerificationBtn->addTarget(this, &YTRegisterViewController::VerificationCilck, TouchUpInside);
    code.timer = weakTimer(shared_from_this(), 1, [](ViewController& s) {
        static_cast<YTRegisterViewController&>(s).code.timeReduce();
    });
    // No code has been asked for yet, so the timer is paused as soon as it is made;
    // registerSuccessful restarts it.
    code.pause();

    auto third = addPage(*scrollView, kAccountPageTag, {second->frame().maxX(), 0, W, H});
    header(*third);
    nicknameTxt = at<TextField>(*third, 2000);
    setUpEntry(*nicknameTxt, me, false);
    pwdTxt = at<TextField>(*third, 2001);
    setUpEntry(*pwdTxt, me, true);
    pwdTxt->secureTextEntry = true;
    at<Button>(*third, 2002)->addTarget(this, &YTRegisterViewController::HideCilck, TouchUpInside);
    // The repeated password. PwdCilck compares it with pwdTxt, and it has its own button to show
    // or hide it.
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
    // The dots only display the position. A tap on them must not change the page, as it could name
    // a step that is not open yet.
    pageControl->setUserInteractionEnabled(false);
    pageControl->setPageImage(imageNamed("d_h1"));
    // Added to the root and not to the scroll view, so the dots stay in place while the pages
    // move.
    root->addSubview(pageControl);
    refreshDots();
}

void YTRegisterViewController::viewWillAppear(bool animated) {
    YTBaseViewController::viewWillAppear(animated);
    // Runs again on return from the area-code screen, so the button shows the country stored by
    // then.
    regionBtn->setTitle(regionTitle());
}

void YTRegisterViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    // Opening the terms or area-code screen keeps this page on the stack, so the countdown goes on
    // behind them.
    if (account::offNavigationStack(*this)) stop(code.timer);
}

// Draws the dots from two sources: the current page and doneSteps. It must be called after either
// of them changes.
void YTRegisterViewController::refreshDots() {
    const int current = pageControl->currentPage();
    static const char* currentImages[] = {"dd1", "dd2", "dd3"};
    // Each step has its own picture for the current dot; the clamp keeps the index inside the
    // three names.
    pageControl->setCurrentPageImage(imageNamed(currentImages[std::clamp(current, 0, 2)]));
    // Layout is settled before the dot views are read, and the pictures for finished steps go on
    // last. The current dot is left out, so it keeps its own picture even when its step is done.
    pageControl->layoutIfNeeded();
    const auto& dots = pageControl->dotViews();
    for (size_t i = 0; i < dots.size() && i < doneSteps.size(); ++i)
        if (doneSteps[i] && static_cast<int>(i) != current)
            if (auto iv = std::dynamic_pointer_cast<ImageView>(dots[i])) iv->setImage(imageNamed("d_b"));
}

int YTRegisterViewController::pagesOpen() const {
    // Adding 0.5 before the cut rounds to the nearest page: 750 / 375 gives 2.5 and so 2. The
    // lower bound of 1 avoids a division by zero while the view has no width.
    return static_cast<int>(scrollView->contentSize().width / std::max(1.0, scrollView->W()) + 0.5);
}

// Sets how many pages can be scrolled to, kept between 1 and 3. With a width of 375, going from 2
// pages to 1 leaves the offset at 375, past the new limit of 0, so page 0 is shown.
void YTRegisterViewController::setPagesOpen(int pages) {
    pages = std::clamp(pages, 1, 3);
    scrollView->setContentSize({scrollView->W() * pages, scrollView->H()});
    // A page outside the scrollable width shows the last one inside it.
    if (scrollView->contentOffset().x > scrollView->W() * (pages - 1)) showPage(pages - 1);
}

// Jumps without animation, so the offset read back on the next line is already the final one. The
// dot index divides by the screen width, which fits as long as the scroll view is as wide as the
// screen.
void YTRegisterViewController::showPage(int p) {
    scrollView->setContentOffset({scrollView->W() * p, scrollView->contentOffset().y}, false);
    pageControl->setCurrentPage(static_cast<int>(scrollView->contentOffset().x / Screen::bounds().width()));
    refreshDots();
}

void YTRegisterViewController::regionCilck(ViewPtr) {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<YTAreaCodeViewController>(), true);
}

void YTRegisterViewController::ServiceTermsCilck(ViewPtr) {
    auto terms = std::make_shared<YTServiceTermsViewController>();
    // Set before the push, so the terms screen has it by the time its view loads.
    terms->isRegister = true;
    if (auto nav = navigationController()) nav->pushViewController(terms, true);
}

void YTRegisterViewController::registerCilck(ViewPtr) {
    view()->endEditing(true);
    // A count of 59, for example, stops here with a message, while 60 goes on. The check comes
    // first, so it applies whatever the fields hold.
    if (code.CountdownTime < 60) return alertShowWithMsg("一分钟内不能重发验证码");
    if (!account::storedCountry().isObject()) return alertShowWithMsg("选择你所在的国家或地区");
    if (fieldText(phoneTxt).empty()) return alertShowWithMsg("请输入手机号");
    registerLoadData();
}

// Shared by the first request and the one for a new code; both take the phone number from the
// first page as it stands at that moment.
void YTRegisterViewController::registerLoadData() {
    const Value args = Value::object(
        {{"phoneType", account::storedCountry()["code"].stringValue()}, {"phone", fieldText(phoneTxt)}});
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/regist/getCode"), "POST", paramDic(args), self(),
                                    handler(&YTRegisterViewController::registerSuccessful),
                                    handler(&YTRegisterViewController::registerFailure), view());
}

void YTRegisterViewController::registerSuccessful(const Value&) {
    // A code sent again brings the next tick forward; the count goes on.
    code.restart();
    if (code.VerificationBtn->isSelected()) return;
    code.phoneLab->setText("+" + account::storedCountry()["code"].stringValue() + fieldText(phoneTxt));
    phoneTxt->resignFirstResponder();
    // The move to the code page comes before the widening, which then lets a drag go between pages
    // 0 and 1.
    showPage(1);
    scrollView->setContentSize({scrollView->W() * 2, scrollView->H()});
    // The flag changes after showPage has drawn the dots, so they need another refresh to show
    // step one as done.
    doneSteps[0] = true;
    refreshDots();
}

void YTRegisterViewController::registerFailure(const Value& failure) { alertShowWithMsg(format("%@", failure["msg"])); }

// The button has two roles: selected, it asks for a new code; otherwise it has the typed one
// checked. The flag flips as soon as either request is handed over, without waiting for the
// answer.
void YTRegisterViewController::VerificationCilck(ViewPtr) {
    if (code.VerificationBtn->isSelected()) {
        registerLoadData();
    } else {
        // Returns before the flip below, so an empty field does not change the role of the button.
        if (fieldText(code.Verificationtxt).empty()) return alertShowWithMsg("请输入验证码");
        VerificationLoadData();
    }
    code.VerificationBtn->setSelected(!code.VerificationBtn->isSelected());
    view()->endEditing(true);
}

void YTRegisterViewController::VerificationLoadData() {
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/regist/validCode"), "POST",
                                    paramDic(Value::object({{"code", fieldText(code.Verificationtxt)}})), self(),
                                    handler(&YTRegisterViewController::VerificationSuccessful),
                                    handler(&YTRegisterViewController::VerificationFailure), view());
}

// Opens the last page in the same order as registerSuccessful: show it, widen to three pages, mark
// the step, redraw.
void YTRegisterViewController::VerificationSuccessful(const Value&) {
    showPage(2);
    scrollView->setContentSize({scrollView->W() * 3, scrollView->H()});
    doneSteps[1] = true;
    refreshDots();
}

void YTRegisterViewController::VerificationFailure(const Value& failure) {
    // Only the code is cleared; the page and the open width stay, so another code can be entered
    // here.
    code.Verificationtxt->setText("");
    alertShowWithMsg(format("%@", failure["msg"]));
}

void YTRegisterViewController::PwdCilck(ViewPtr) {
    view()->endEditing(true);
    if (fieldText(nicknameTxt).empty()) return alertShowWithMsg("昵称不能为空！");
    if (fieldText(pwdTxt).empty()) return alertShowWithMsg("请设置密码");
    // The repeated field has no length limit of its own, but it must equal the limited one, so a
    // longer text is stopped here.
    if (fieldText(pwdTxt) != fieldText(passwordTxt)) return alertShowWithMsg("两次输入的密码不一致");
    PwdLoadData();
}

void YTRegisterViewController::PwdLoadData() {
    // The phone number is not sent again; this call carries only the name and the password.
    net::RQHttpKit::AsyncRequestApi(
        UrlphoneUUID("/regist/registpwd"), "POST",
        paramDic(Value::object({{"realName", fieldText(nicknameTxt)}, {"pwd", fieldText(pwdTxt)}})), self(),
        handler(&YTRegisterViewController::PwdSuccessful), handler(&YTRegisterViewController::PwdFailure), view());
}

void YTRegisterViewController::PwdSuccessful(const Value&) {
    net::SignedInState::storeLastPhone(fieldText(phoneTxt));
    // Kept in a local because the pop takes this page off the stack, after which
    // navigationController() may no longer find it. Popping first leaves the log-in screen
    // directly above the root, so back does not return to registration.
    auto nav = navigationController();
    if (!nav) return;
    nav->popToRootViewControllerAnimated(true);
    nav->pushViewController(std::make_shared<YTLogonViewController>(), true);
}

void YTRegisterViewController::PwdFailure(const Value& failure) { alertShowWithMsg(format("%@", failure["msg"])); }

void YTRegisterViewController::HideCilck(ViewPtr sender) {
    if (auto b = std::dynamic_pointer_cast<Button>(sender)) toggleSecret(*pwdTxt, *b);
}

void YTRegisterViewController::HideTwoCilck(ViewPtr sender) {
    if (auto b = std::dynamic_pointer_cast<Button>(sender)) toggleSecret(*passwordTxt, *b);
}

// Closing the last open page is what moves the view: with 3 open and page 2 showing, the width
// drops to 2 pages and setPagesOpen shows page 1.
void YTRegisterViewController::backLeftCilck(ViewPtr) { setPagesOpen(pagesOpen() - 1); }

bool YTRegisterViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

// Fields are told apart by address. The password is held to 20 and the nickname to 10; the phone,
// code and repeated password fields take any edit.
bool YTRegisterViewController::textFieldShouldChangeCharactersInRange(TextField& tf, Range range,
                                                                      const std::string& replacement) {
    if (&tf == pwdTxt.get()) return cappedEditAllowed(range, replacement, 20);
    if (&tf == nicknameTxt.get()) return cappedEditAllowed(range, replacement, 10);
    return true;
}

// First of three offsets noted during a swipe: start, release and rest.
// scrollViewDidEndDecelerating compares them to find the direction.
void YTRegisterViewController::scrollViewWillBeginDragging(ScrollView& sv) {
    startContentOffsetX = static_cast<int>(sv.contentOffset().x);
}

void YTRegisterViewController::scrollViewDidEndDragging(ScrollView& sv, bool) {
    willEndContentOffsetX = static_cast<int>(sv.contentOffset().x);
}

// Counts a swipe as going back only if it moved left both before and after release. Offsets 375,
// 200, 0 close a page; 375, 300, 375 spring back to the same page and close nothing.
void YTRegisterViewController::scrollViewDidEndDecelerating(ScrollView& sv) {
    pageControl->setCurrentPage(static_cast<int>(sv.contentOffset().x / Screen::bounds().width()));
    refreshDots();
    endContentOffsetX = static_cast<int>(sv.contentOffset().x);
    // Swiped back: the page left behind is reached again only by its step.
    if (endContentOffsetX < willEndContentOffsetX && willEndContentOffsetX < startContentOffsetX)
        setPagesOpen(pagesOpen() - 1);
}

}  // namespace earlier
