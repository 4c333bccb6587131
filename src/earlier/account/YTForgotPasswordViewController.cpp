/*
 * Runs the first page of password recovery, where the user picks a region, enters a phone number
 * and asks for a code. A tap passes the checks in ForgotPwdCilck, LoadData sends the request, and
 * Successful starts a one-second timer and opens the page for the code. CountdownTime links these
 * steps: 60 means that a code may be requested, and other values block it. While the code page is
 * on top, a notification from the centre can start the count again.
 */
#include "earlier/account/YTForgotPasswordViewController.h"

#include <limits>
#include <memory>
#include <string>

#include "account/YTAreaCodeViewController.h"
#include "earlier/account/EntryParts.h"
#include "earlier/account/RegisterPages.h"
#include "earlier/account/YTForgotPwdVerViewController.h"
#include "net/RQHttpKit.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "screenkit/AccountForms.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::entry;

namespace earlier {

namespace {

// Adding and removing the observer both use this name, and a poster has to use the same one to
// reach ForgotPwdVerNotif.
const char* kRecoveryNotification = "ForgotPwdVerViewController";

// A fire date that is never reached in practice. A timer set to it rests but still exists, so an
// earlier date can wake it.
constexpr double kFarFuture = std::numeric_limits<double>::max() / 4;

}  // namespace

// Repeats the clean-up of viewDidDisappear for a page that is destroyed without passing through
// it. The class has two bases, and the cast names the ViewController one as the observer's
// identity.
YTForgotPasswordViewController::~YTForgotPasswordViewController() {
    stop(timer);
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

void YTForgotPasswordViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    ViewPtr form;
    recoveryLook(*this, kPhonePageTag, form);
    // The delegate is a sibling base of the view controller, so the pointer needs a dynamic cast.
    // shared_from_this also requires that a shared_ptr already owns the page.
    auto me = std::dynamic_pointer_cast<TextFieldDelegate>(shared_from_this());
    regionBtn = at<Button>(*form, 1000);
    regionBtn->addTarget(this, &YTForgotPasswordViewController::regionCilck, TouchUpInside);
    phoneTxt = at<TextField>(*form, 1001);
    setUpEntry(*phoneTxt, me, true);
    const Value& lastPhone = UserDefaults::standard().objectForKey("user_id");
    // The stored value may be something other than a string, such as a number, and is then shown
    // by its description. With nothing stored, the field is left as it is.
    if (!lastPhone.isNull()) phoneTxt->setText(lastPhone.isString() ? lastPhone.stringValue() : lastPhone.description());
    at<Button>(*form, 1002)->addTarget(this, &YTForgotPasswordViewController::ForgotPwdCilck, TouchUpInside);
    at<ImageView>(*form, 1004)->setImage(nullptr);
    at<Label>(*form, 1005)->setText("");
    at<Label>(*form, 1006)->setText("");
    at<View>(*form, 1007)->setBackgroundColor(Color::clear());
    // The registration page's agreement link means nothing here.
    at<Button>(*form, 1003)->setHidden(true);
}

void YTForgotPasswordViewController::viewWillAppear(bool animated) {
    YTBaseViewController::viewWillAppear(animated);
    // A swipe back let go short leaves the minute between two codes running.
    if (!appearsWithoutHavingLeft()) CountdownTime = 60;
    // Set on each appearance, so the button is brought up to date after a return from the region
    // page.
    regionBtn->setTitle(regionTitle());
}

void YTForgotPasswordViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    // A page pushed on top also makes this one disappear. The timer and the observer must survive
    // that, as they are needed while the code page is open, so they end only once this page has
    // left the stack.
    if (account::offNavigationStack(*this)) {
        stop(timer);
        NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
    }
}

void YTForgotPasswordViewController::regionCilck(ViewPtr) {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<YTAreaCodeViewController>(), true);
}

// The first check that fails shows its message and ends the tap, so nothing is sent. The country
// must be an object because LoadData and Successful read its "code".
void YTForgotPasswordViewController::ForgotPwdCilck(ViewPtr) {
    view()->endEditing(true);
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
    // Without this, a second successful request would add a second observer, and one notification
    // would run ForgotPwdVerNotif twice.
    center.removeObserver(static_cast<const ViewController*>(this), kRecoveryNotification);
    // The centre holds on to the block, so a strong pointer in it would keep the page alive after
    // it has left the stack.
    std::weak_ptr<ViewController> weak = shared_from_this();
    center.addObserver(shared_from_this(), kRecoveryNotification, [weak](const Notification&) {
        if (auto s = weak.lock()) static_cast<YTForgotPasswordViewController&>(*s).ForgotPwdVerNotif();
    });
    auto next = std::make_shared<YTForgotPwdVerViewController>();
    // Code and number are handed over before the push, so the next page has them when its view
    // loads.
    next->codeStr = account::storedCountry()["code"].stringValue();
    next->phoneStr = fieldText(phoneTxt);
    if (auto nav = navigationController()) nav->pushViewController(next, true);
}

void YTForgotPasswordViewController::Failure(const Value& failure) { alertShowWithMsg(format("%@", failure["msg"])); }

// Starting from 60, sixty ticks bring the count to 0, which still blocks a request. The next tick
// rests the timer and puts 60 back, which allows one again.
void YTForgotPasswordViewController::timeReduce() {
    if (CountdownTime <= 0) {
        // Rested and not stopped, so that ForgotPwdVerNotif can wake the same timer.
        if (timer) timer->setFireDate(kFarFuture);
        CountdownTime = 60;
    } else {
        --CountdownTime;
    }
}

// Starts the count again from 60 and makes the timer due at once, even if it was resting. The
// observer is then dropped, so further notifications do nothing until Successful adds it again.
void YTForgotPasswordViewController::ForgotPwdVerNotif() {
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
    // The limit of 11 applies to the phone field alone, which is recognised by its address.
    if (&tf == phoneTxt.get()) return cappedEditAllowed(range, replacement, 11);
    return true;
}

}  // namespace earlier
