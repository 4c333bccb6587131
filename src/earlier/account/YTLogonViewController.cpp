/*
 * Signs a person in with phone and password, in two stages. The server log-in comes first; its
 * answer is stored, and the messaging log-in then reads its name and password from that stored
 * state. Only when both succeed does the screen close, and a failure of the second stage signs the
 * stored user out again. Meanwhile a timer pans a wide world map behind the form. The country
 * comes from stored state, which the area-code screen pushed from here is there to change.
 */
#include "earlier/account/YTLogonViewController.h"

#include <memory>
#include <optional>
#include <string>

#include "account/YTAreaCodeViewController.h"
#include "earlier/account/EntryParts.h"
#include "earlier/account/RegisterPages.h"
#include "earlier/account/YTForgotPasswordViewController.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/media/ImageCodec.h"
#include "platform/services/ChatClient.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "screenkit/AccountForms.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::entry;

namespace earlier {

// Covers a screen that is destroyed while its pan is still going.
YTLogonViewController::~YTLogonViewController() { stop(animationTimer); }

void YTLogonViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W(), H = root->H();
    addBackground(*root, "login_bj");
    scrollView = std::make_shared<ScrollView>(Rect{0, 0, W, H});
    scrollView->bounces = false;
    scrollView->setBackgroundColor(Color::clear());
    scrollView->showsHorizontalScrollIndicator = false;
    // Drags are off, so the offset is moved by animationTimerDidFired alone.
    scrollView->scrollEnabled = false;
    // Three views wide, which gives the pan an offset range from 0 to 2 * W.
    auto map = std::make_shared<ImageView>(Rect{0, 0, W * 3, H});
    map->setImage(imageNamed("login_worldmap"));
    map->setContentMode(ContentMode::ScaleToFill);
    scrollView->addSubview(map);
    scrollView->setContentSize({W * 3, H});
    root->addSubview(scrollView);

    animationTimer = weakTimer(shared_from_this(), 0.1, [](ViewController& s) {
        static_cast<YTLogonViewController&>(s).animationTimerDidFired();
    });
    // Makes the first step due at once instead of after the first interval.
    animationTimer->setFireDate(RunLoop::main().now());

    auto bar = clearBar(*this, "登录");
    auto form = addPage(*root, kLogonPageTag, root->bounds());
    // The form fills the whole view and was added after the bar, so without this it would lie over
    // the bar and could take its taps.
    root->bringSubviewToFront(bar);

    auto me = std::dynamic_pointer_cast<TextFieldDelegate>(shared_from_this());
    regionBtn = at<Button>(*form, 2500);
    regionBtn->addTarget(this, &YTLogonViewController::regionCilck, TouchUpInside);
    phoneTxt = at<TextField>(*form, 2501);
    // The text fields report to this object through me, which is how textFieldShouldReturn gets
    // called.
    setUpEntry(*phoneTxt, me, true);
    const Value& lastPhone = UserDefaults::standard().objectForKey("user_id");
    // The stored value may be a string or another type such as a number. Text is taken as it is,
    // anything else through its description, and a null leaves the field empty.
    if (!lastPhone.isNull()) phoneTxt->setText(lastPhone.isString() ? lastPhone.stringValue() : lastPhone.description());
    pwdTxt = at<TextField>(*form, 2502);
    setUpEntry(*pwdTxt, me, true);
    pwdTxt->secureTextEntry = true;
    auto eyeBtn = at<Button>(*form, 2503);
    // The eye button starts unselected to go with the hidden password; toggleSecret is handed both
    // so that they change together.
    eyeBtn->setSelected(false);
    eyeBtn->addTarget(this, &YTLogonViewController::HideCilck, TouchUpInside);
    at<Button>(*form, 2504)->addTarget(this, &YTLogonViewController::LogonCilck, TouchUpInside);
    at<Button>(*form, 2505)->addTarget(this, &YTLogonViewController::ForgotPwdCilck, TouchUpInside);
}

void YTLogonViewController::viewWillAppear(bool animated) {
    YTBaseViewController::viewWillAppear(animated);
    // Set on every appearance and not just at load, so a country picked on the pushed screen shows
    // on return.
    regionBtn->setTitle(regionTitle());
}

void YTLogonViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    // The pan ends with the screen: a screen off its stack keeps no timer going.
    if (account::offNavigationStack(*this) && !presentingViewController()) stop(animationTimer);
}

// Moves the map 5 points a tick and turns at the ends. With a view 320 wide the content is 960, so
// it runs right from 0 to 640, back to 320, and from then on between 320 and 640. The stretch
// below 320 is seen only on the first run.
void YTLogonViewController::animationTimerDidFired() {
    Point o = scrollView->contentOffset();
    const double W = scrollView->W();
    const double contentW = scrollView->contentSize().width;
    if (ISFalg) {
        o.x += 5;
        scrollView->setContentOffset(o, true);
        // The test uses the offset just asked for, not one read back, so the turn takes effect on
        // the next tick.
        if (o.x >= contentW - W) ISFalg = false;
    } else {
        o.x -= 5;
        scrollView->setContentOffset(o, true);
        if (o.x <= W) ISFalg = true;
    }
}

void YTLogonViewController::regionCilck(ViewPtr) {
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
    // Closes the keyboard before any alert or request, so neither appears behind it.
    view()->endEditing(true);
    // This check has to pass before LoadData, which reads the "code" entry of the stored country.
    // Each failed check shows its own message and sends nothing.
    if (!account::storedCountry().isObject()) return alertShowWithMsg("选择你所在的国家或地区");
    if (fieldText(phoneTxt).empty()) return alertShowWithMsg("请输入手机号");
    if (fieldText(pwdTxt).empty()) return alertShowWithMsg("请输入密码");
    LoadData();
}

void YTLogonViewController::LoadData() {
    const Value args = Value::object({{"phoneType", account::storedCountry()["code"].stringValue()},
                                      {"phone", fieldText(phoneTxt)},
                                      {"pwd", fieldText(pwdTxt)},
                                      {"type", "plain"}});
    // The view is handed over with the request, and the answer comes back through one of the two
    // handlers.
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/login"), "POST", paramDic(args), self(),
                                    handler(&YTLogonViewController::Successful),
                                    handler(&YTLogonViewController::Failure), view());
}

void YTLogonViewController::Successful(const Value& answer) {
    // Stays up across the messaging log-in; messagingFinished takes it down.
    hud = ProgressIndicator::showOn(view(), true);
    hud->labelText = "加载中...";
    // The answer carries the messaging password: it is never written out.
    const Value& body = answer["respBody"];
    // The user must be stored before the messaging log-in below, because the hx_id and password
    // are read back from SignedInState and not from the answer.
    net::SignedInState::storeUser(body["user"]);
    net::SignedInState::storeServices(body["services"]);
    net::SignedInState::storeLastPhone(body["user"]["user_id"].isString() ? body["user"]["user_id"].stringValue()
                                                                          : body["user"]["user_id"].description());
    // The callback holds a strong reference, so the screen lives until the messaging log-in
    // reports, even if it has left the display by then.
    auto me = std::static_pointer_cast<YTLogonViewController>(shared_from_this());
    // A missing stored password is sent as an empty string, which leaves it to the messaging
    // service to refuse it.
    ChatClient::shared().login(net::SignedInState::userField("hx_id"), net::SignedInState::password().value_or(""),
                               [me](const Value& info, const std::optional<ChatError>& error) {
                                   me->messagingFinished(info, error);
                               });
}

std::string YTLogonViewController::messagingFailureText(const std::optional<ChatError>& error) {
    // Reached when the log-in gave neither an error nor any info; messagingFinished treats that as
    // a failure too.
    if (!error) return "登录失败";
    switch (error->code) {
        // These two codes show the service's own description, while the connection codes below get
        // fixed texts.
        case chaterror::NotFound:
        case chaterror::AuthenticationFailure:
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

// Ends the second stage. Every path that fails undoes what Successful stored, so nobody stays half
// signed in with a server account but no messaging.
void YTLogonViewController::messagingFinished(const Value& info, const std::optional<ChatError>& error) {
    // The indicator goes first, before any alert or dismissal, and the reset lets a later log-in
    // put up a new one.
    if (hud) {
        hud->hide(false);
        hud->removeFromSuperview();
        hud.reset();
    }
    if (error || info.isNull()) {
        net::SignedInState::signOut();
        alertShowWithMsg(messagingFailureText(error));
        return;
    }
    auto& chat = ChatClient::shared();
    chat.setIsAutoLoginEnabled(true);
    // The setting is read back after being set, and one that did not hold counts as a failed
    // log-in although the service had accepted it.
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
    // Only the password is cleared; the phone number stays for the next try.
    pwdTxt->setText("");
    alertShowWithMsg(format("%@", failure["msg"]));
}

bool YTLogonViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

}  // namespace earlier
