/*
 * Logs the user in twice: first to the app's server, then to the chat service with the account
 * data the server returned. LogonCilck checks the input, LoadData sends it, and Successful stores
 * the answer before starting the chat log-in. chatLoginFinished either closes the screen or signs
 * the user out again, so a failed chat log-in leaves no half-finished session. The loading overlay
 * spans the chat step.
 */
#include "account/YTNewLogonViewController.h"

#include "account/YTAreaCodeViewController.h"
#include "account/YTNewForgetPwdViewController.h"
#include "account/YTNewRegisterViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageCodec.h"
#include "platform/services/PushClient.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "screenkit/AccountForms.h"


using namespace plat;

// Ends the keyboard notifications that observeKeyboard set up in viewDidLoad.
YTNewLogonViewController::~YTNewLogonViewController() { NotificationCenter::defaultCenter().removeObserver(this); }

void YTNewLogonViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->bounds().width();
    root->addSubview(addNav("登录", kLeftBack, kNone));

    scrollView = account::addFormScrollView(*root);
    scrollView->setBackgroundColor(Color::clear());
    scrollView->showsHorizontalScrollIndicator = false;

    account::ensureRegisterNib();
    auto form = loadXIB("RegisterXIB", account::kLogonFormTag);
    // An empty view replaces a form that cannot be loaded. The logo and the buttons are looked up
    // with a null check and skipped when absent.
    if (!form) form = std::make_shared<View>();
    form->setFrame({0, 0, W, scrollView->H()});
    form->setBackgroundColor(Color::clear());
    scrollView->addSubview(form);

    // The tags from 3500 to 3508 tie this code to the views in RegisterXIB; renumbering one side
    // means changing the other.
    if (auto logo = std::dynamic_pointer_cast<ImageView>(form->viewWithTag(3500))) {
        logo->setImage(imageNamed("login_main_logo"));
        logo->setContentMode(ContentMode::Center);
    }
    auto rows = account::bindCountryAndPhone(*form, 3501);
    rows.row->addTarget(this, &YTNewLogonViewController::regionCilck, TouchUpInside);
    regionTxt = rows.regionTxt;
    regionLab = rows.regionLab;
    phoneTxt = rows.phoneTxt;
    pwdTxt = account::viewAt<TextField>(*form, 3505);

    auto me = sharedAs<TextFieldDelegate>(this);
    phoneTxt->setDelegate(me);
    // Filled from what Successful stored at the last log-in; on a first start it is empty and the
    // field keeps its placeholder.
    const std::string lastPhone = UserDefaults::standard().stringForKey(net::kDefaultsLastPhone);
    if (!lastPhone.empty()) phoneTxt->setText(lastPhone);
    account::setUpField(*pwdTxt, KeyboardType::NumbersAndPunctuation, "请输入登录密码", true);
    pwdTxt->setDelegate(me);

    if (auto logon = std::dynamic_pointer_cast<Button>(form->viewWithTag(3506))) {
        account::styleMainButton(*logon, "登录");
        logon->addTarget(this, &YTNewLogonViewController::LogonCilck, TouchUpInside);
    }
    if (auto reg = std::dynamic_pointer_cast<Button>(form->viewWithTag(3507)))
        reg->addTarget(this, &YTNewLogonViewController::registerCilck, TouchUpInside);
    if (auto forgot = std::dynamic_pointer_cast<Button>(form->viewWithTag(3508)))
        forgot->addTarget(this, &YTNewLogonViewController::ForgotPwdCilck, TouchUpInside);

    // The form starts at 0 and is as tall as the scroll view, so the content fits exactly and has
    // room to scroll only once the scroll view is made shorter.
    scrollView->setContentSize({W, form->frame().maxY()});

    account::addTapHandler(*root, this, &YTNewLogonViewController::tap);
    account::observeKeyboard(this);
}

void YTNewLogonViewController::viewWillAppear(bool animated) {
    YTBaseViewController::viewWillAppear(animated);
    // Done on each appearance rather than in viewDidLoad, so that a country stored while another
    // screen was on top is shown on return.
    account::showCountryRow(*regionTxt, *regionLab, true);
}

void YTNewLogonViewController::keyboardWillChangeFrame(const Value& userInfo) {
    // The keyboard height is read from the end frame of the notification. The form is always
    // lifted here, unlike on the registration screen, which asks for it only on short views.
    account::fitAboveKeyboard(*scrollView, *view(), userInfo["frameEnd"]["height"].doubleValue(), true);
}

void YTNewLogonViewController::hideKeyboard(const Value&) { account::restoreBelowBar(*scrollView, *view()); }

bool YTNewLogonViewController::textFieldShouldReturn(TextField&) {
    view()->endEditing(true);
    return true;
}

void YTNewLogonViewController::tap() { view()->endEditing(true); }

void YTNewLogonViewController::LogonCilck(ViewPtr) {
    view()->endEditing(true);
    // The first failed check decides the message, and the password is tested last; LoadData can
    // therefore rely on a stored country and two non-empty fields.
    if (!account::storedCountry().isObject()) return alertShowWithMsg("选择你所在的国家或地区");
    if (phoneTxt->text().empty()) return alertShowWithMsg("请输入手机号");
    if (pwdTxt->text().empty()) return alertShowWithMsg("请输入密码");
    LoadData();
}

void YTNewLogonViewController::LoadData() {
    const Value args = Value::object({
        {"phoneType", account::storedCountry()["code"].stringValue()},
        {"phone", phoneTxt->text()},
        {"pwd", pwdTxt->text()},
        {"type", "plain"},
        {"jiguangCode", PushClient::shared().registrationID()},
    });
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/login"), "POST", paramDic(args), self(),
                                    handler(&YTNewLogonViewController::Successful),
                                    handler(&YTNewLogonViewController::Failure), view());
}

void YTNewLogonViewController::Successful(const Value& answer) {
    showLoadingOverlay();
    // The answer carries the password: it is not written to the console.
    const Value& body = answer["respBody"];
    // Storing comes before the chat log-in because hx_id and the password are read back from the
    // signed-in state below.
    net::SignedInState::storeUser(body["user"]);
    net::SignedInState::storeServices(body["services"]);
    net::SignedInState::storeLastPhone(body["user"]["user_id"].stringValue());

    // The callback holds the screen strongly, so it still exists when the chat service answers,
    // even if it has been dismissed meanwhile.
    auto me = std::static_pointer_cast<YTNewLogonViewController>(shared_from_this());
    ChatClient::shared().login(net::SignedInState::userField("hx_id"), net::SignedInState::password().value_or(""),
                               [me](const Value& info, const std::optional<ChatError>& error) {
                                   me->chatLoginFinished(info, error);
                               });
}

// Unknown accounts and failed authentication show the chat service's own description; connection
// errors get fixed texts, and other codes fall to the general one. ServerTimeout, for instance,
// gives "连接聊天服务器超时！", and a missing error gives "聊天登录失败".
std::string YTNewLogonViewController::chatLoginFailureText(const std::optional<ChatError>& error) {
    if (!error) return "聊天登录失败";
    switch (error->code) {
        case chaterror::NotFound:
        case chaterror::AuthenticationFailure:
            return error->description;
        case chaterror::ServerNotReachable:
            return "连接聊天服务器失败！";
        case chaterror::ServerTimeout:
            return "连接聊天服务器超时！";
        case chaterror::NetworkNotConnected:
            return "聊天网络连接失败，请检查网络连接！";
        default:
            return "聊天登录失败";
    }
}

void YTNewLogonViewController::chatLoginFinished(const Value& info, const std::optional<ChatError>& error) {
    hideLoadingOverlay();
    // A null info counts as failure even without an error. Signing out undoes what Successful
    // stored, so the app does not stay signed in without chat.
    if (error || info.isNull()) {
        net::SignedInState::signOut();
        alertShowWithMsg(chatLoginFailureText(error));
        return;
    }
    auto& chat = ChatClient::shared();
    chat.setIsAutoLoginEnabled(true);
    // The setting is read back after it is written; if it did not take, the log-in is treated as
    // failed as well.
    if (!chat.isAutoLoginEnabled()) {
        net::SignedInState::signOut();
        alertShowWithMsg("登录聊天失败,请重试！");
        return;
    }
    close();
}

void YTNewLogonViewController::Failure(const Value& failure) {
    // Only the password is cleared; the phone number stays for the next try.
    pwdTxt->setText("");
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTNewLogonViewController::backClick(ViewPtr) { close(); }

// Shared by the back button and a completed log-in, so logonScreenClosed is told in both cases,
// before the dismissal begins.
void YTNewLogonViewController::close() {
    logonScreenClosed();
    dismissViewControllerAnimated(true);
}

void YTNewLogonViewController::regionCilck(ViewPtr) {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<YTAreaCodeViewController>(), true);
}

void YTNewLogonViewController::registerCilck(ViewPtr) {
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<YTNewRegisterViewController>(), true);
}

void YTNewLogonViewController::ForgotPwdCilck(ViewPtr) {
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<YTNewForgetPwdViewController>(), true);
}
