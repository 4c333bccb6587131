#include "account/YTNewLogonViewController.h"

#include "account/AccountForms.h"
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

using namespace plat;

YTNewLogonViewController::~YTNewLogonViewController() { NotificationCenter::defaultCenter().removeObserver(this); }

void YTNewLogonViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->bounds().width();
    const double H = root->bounds().height();
    root->addSubview(addNav("登录", kLeftBack, kNone));

    scrollView = std::make_shared<ScrollView>(Rect{0, kBarHeight, W, H - kBarHeight});
    scrollView->bounces = false;
    scrollView->setBackgroundColor(Color::clear());
    scrollView->showsHorizontalScrollIndicator = false;
    scrollView->scrollEnabled = false;
    root->addSubview(scrollView);

    account::ensureRegisterNib();
    auto form = loadXIB("RegisterXIB", account::kLogonFormTag);
    if (!form) form = std::make_shared<View>();
    form->setFrame({0, 0, W, scrollView->H()});
    form->setBackgroundColor(Color::clear());
    scrollView->addSubview(form);

    if (auto logo = std::dynamic_pointer_cast<ImageView>(form->viewWithTag(3500))) {
        logo->setImage(imageNamed("login_main_logo"));
        logo->setContentMode(ContentMode::Center);
    }
    if (auto row = std::dynamic_pointer_cast<Button>(form->viewWithTag(3501)))
        row->addTarget(this, &YTNewLogonViewController::regionCilck, TouchUpInside);
    regionTxt = std::dynamic_pointer_cast<TextField>(form->viewWithTag(3502));
    regionLab = std::dynamic_pointer_cast<Label>(form->viewWithTag(3503));
    phoneTxt = std::dynamic_pointer_cast<TextField>(form->viewWithTag(3504));
    pwdTxt = std::dynamic_pointer_cast<TextField>(form->viewWithTag(3505));
    if (!regionTxt) regionTxt = std::make_shared<TextField>();
    if (!regionLab) regionLab = std::make_shared<Label>();
    if (!phoneTxt) phoneTxt = std::make_shared<TextField>();
    if (!pwdTxt) pwdTxt = std::make_shared<TextField>();

    regionTxt->setUserInteractionEnabled(false);
    regionTxt->setRightView(std::make_shared<ImageView>(imageNamed("icon_more")));
    regionTxt->rightViewMode = TextFieldViewMode::Always;

    auto me = sharedAs<TextFieldDelegate>(this);
    account::setUpField(*phoneTxt, KeyboardType::NumberPad, "请输入电话号码");
    phoneTxt->setDelegate(me);
    const std::string lastPhone = UserDefaults::standard().stringForKey(net::kDefaultsLastPhone);
    if (!lastPhone.empty()) phoneTxt->setText(lastPhone);
    account::setUpField(*pwdTxt, KeyboardType::NumbersAndPunctuation, "请输入登录密码", true);
    pwdTxt->setDelegate(me);

    if (auto logon = std::dynamic_pointer_cast<Button>(form->viewWithTag(3506))) {
        logon->setTitle("登录");
        logon->setBackgroundImage(imageNamed("bg_ksts")->withCapInsets({10, 10, 10, 10}));
        logon->addTarget(this, &YTNewLogonViewController::LogonCilck, TouchUpInside);
    }
    if (auto reg = std::dynamic_pointer_cast<Button>(form->viewWithTag(3507)))
        reg->addTarget(this, &YTNewLogonViewController::registerCilck, TouchUpInside);
    if (auto forgot = std::dynamic_pointer_cast<Button>(form->viewWithTag(3508)))
        forgot->addTarget(this, &YTNewLogonViewController::ForgotPwdCilck, TouchUpInside);

    scrollView->setContentSize({W, form->frame().maxY()});

    auto tapper = std::make_shared<TapGestureRecognizer>();
    tapper->addTarget(this, &YTNewLogonViewController::tap);
    tapper->cancelsTouchesInView = false;
    root->addGestureRecognizer(tapper);

    auto weak = weak_from_this();
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(shared_from_this(), kKeyboardWillChangeFrameNotification, [weak](const Notification& n) {
        if (auto s = std::static_pointer_cast<YTNewLogonViewController>(weak.lock())) s->keyboardWillChangeFrame(n.userInfo);
    });
    center.addObserver(shared_from_this(), kKeyboardWillHideNotification, [weak](const Notification& n) {
        if (auto s = std::static_pointer_cast<YTNewLogonViewController>(weak.lock())) s->hideKeyboard(n.userInfo);
    });
}

void YTNewLogonViewController::viewWillAppear(bool animated) {
    YTBaseViewController::viewWillAppear(animated);
    account::showCountryRow(*regionTxt, *regionLab, true);
}

void YTNewLogonViewController::keyboardWillChangeFrame(const Value& userInfo) {
    const double W = view()->bounds().width();
    const double H = view()->bounds().height();
    const double keyboard = userInfo["frameEnd"]["height"].doubleValue();
    scrollView->setFrame({0, kBarHeight, W, H - kBarHeight - keyboard});
    scrollView->setContentOffset({0, 140}, true);
}

void YTNewLogonViewController::hideKeyboard(const Value&) {
    const double W = view()->bounds().width();
    const double H = view()->bounds().height();
    scrollView->setFrame({0, kBarHeight, W, H - kBarHeight});
    scrollView->setContentOffset({0, 0}, true);
}

bool YTNewLogonViewController::textFieldShouldReturn(TextField&) {
    view()->endEditing(true);
    return true;
}

void YTNewLogonViewController::tap() { view()->endEditing(true); }

void YTNewLogonViewController::LogonCilck(ViewPtr) {
    view()->endEditing(true);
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
    net::SignedInState::storeUser(body["user"]);
    net::SignedInState::storeServices(body["services"]);
    net::SignedInState::storeLastPhone(body["user"]["user_id"].stringValue());

    auto me = std::static_pointer_cast<YTNewLogonViewController>(shared_from_this());
    ChatClient::shared().login(net::SignedInState::userField("hx_id"), net::SignedInState::password().value_or(""),
                               [me](const Value& info, const std::optional<ChatError>& error) {
                                   me->chatLoginFinished(info, error);
                               });
}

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
    if (error || info.isNull()) {
        net::SignedInState::signOut();
        alertShowWithMsg(chatLoginFailureText(error));
        return;
    }
    auto& chat = ChatClient::shared();
    chat.setIsAutoLoginEnabled(true);
    if (!chat.isAutoLoginEnabled()) {
        net::SignedInState::signOut();
        alertShowWithMsg("登录聊天失败,请重试！");
        return;
    }
    close();
}

void YTNewLogonViewController::Failure(const Value& failure) {
    pwdTxt->setText("");
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTNewLogonViewController::backClick(ViewPtr) { close(); }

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
