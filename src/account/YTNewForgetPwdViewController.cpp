#include "account/YTNewForgetPwdViewController.h"

#include <algorithm>

#include "account/YTAreaCodeViewController.h"
#include "account/YTNewForgetPwdz_ResetViewController.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"

using namespace plat;

YTNewForgetPwdViewController::~YTNewForgetPwdViewController() { countdown.stop(); }

void YTNewForgetPwdViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->bounds().width();
    const double H = root->bounds().height();
    root->addSubview(addNav("忘记密码", kLeftBack, kNone));

    scrollView = std::make_shared<ScrollView>(Rect{0, kBarHeight, W, H - kBarHeight});
    scrollView->bounces = false;
    scrollView->scrollEnabled = false;
    root->addSubview(scrollView);

    account::ensureRegisterNib();
    auto form = loadXIB("RegisterXIB", account::kForgetFormTag);
    if (!form) form = std::make_shared<View>(Rect{0, 0, W, 153});
    form->setFrame({0, 15, W, form->H()});
    form->setBackgroundColor(Color::white());
    scrollView->addSubview(form);

    auto buttonAt = [&](int64_t tag) {
        auto b = std::dynamic_pointer_cast<Button>(form->viewWithTag(tag));
        return b ? b : std::make_shared<Button>();
    };
    auto fieldAt = [&](int64_t tag) {
        auto f = std::dynamic_pointer_cast<TextField>(form->viewWithTag(tag));
        return f ? f : std::make_shared<TextField>();
    };
    buttonAt(3700)->addTarget(this, &YTNewForgetPwdViewController::regionCilck, TouchUpInside);
    regionTxt = fieldAt(3701);
    regionTxt->setUserInteractionEnabled(false);
    regionTxt->setRightView(std::make_shared<ImageView>(imageNamed("icon_more")));
    regionTxt->rightViewMode = TextFieldViewMode::Always;
    regionLab = std::dynamic_pointer_cast<Label>(form->viewWithTag(3702));
    if (!regionLab) regionLab = std::make_shared<Label>();
    auto me = sharedAs<TextFieldDelegate>(this);
    phoneTxt = fieldAt(3703);
    account::setUpField(*phoneTxt, KeyboardType::NumberPad, "请输入电话号码");
    phoneTxt->setDelegate(me);
    VerificationBtn = buttonAt(3704);
    VerificationBtn->addTarget(this, &YTNewForgetPwdViewController::verificationdCilck, TouchUpInside);
    VerificationTxt = fieldAt(3705);
    account::setUpField(*VerificationTxt, KeyboardType::NumberPad, "请输入验证码");
    VerificationTxt->setDelegate(me);

    auto confirm = std::make_shared<Button>(Rect{10, form->frame().maxY() + 40, W - 20, 50});
    confirm->setTitle("确定");
    confirm->setBackgroundImage(imageNamed("bg_ksts")->withCapInsets({10, 10, 10, 10}));
    confirm->addTarget(this, &YTNewForgetPwdViewController::completeCilck, TouchUpInside);
    scrollView->addSubview(confirm);

    auto tapper = std::make_shared<TapGestureRecognizer>();
    tapper->addTarget(this, &YTNewForgetPwdViewController::tap);
    tapper->cancelsTouchesInView = false;
    root->addGestureRecognizer(tapper);

    countdown.CountdownTime = 60;
    countdown.restColor = Color::rgb(27, 158, 252);
    auto weak = weak_from_this();
    countdown.create([weak] {
        if (auto s = std::static_pointer_cast<YTNewForgetPwdViewController>(weak.lock())) s->timeReduce();
    });
}

void YTNewForgetPwdViewController::viewWillAppear(bool animated) {
    YTBaseViewController::viewWillAppear(animated);
    account::showCountryRow(*regionTxt, *regionLab, false);
}

void YTNewForgetPwdViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    // The country picker covers the screen and the countdown goes on; off the
    // stack the timer stops.
    auto nav = navigationController();
    if (!nav || std::find(nav->viewControllers().begin(), nav->viewControllers().end(), shared_from_this()) ==
                    nav->viewControllers().end())
        countdown.stop();
}

bool YTNewForgetPwdViewController::textFieldShouldReturn(TextField&) {
    view()->endEditing(true);
    return true;
}

void YTNewForgetPwdViewController::tap() { view()->endEditing(true); }

void YTNewForgetPwdViewController::regionCilck(ViewPtr) {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<YTAreaCodeViewController>(), true);
}

void YTNewForgetPwdViewController::verificationdCilck(ViewPtr) {
    view()->endEditing(true);
    if (!account::storedCountry().isObject()) return alertShowWithMsg("选择你所在的国家或地区");
    if (phoneTxt->text().empty()) return alertShowWithMsg("请输入手机号");
    const Value args = Value::object({
        {"phoneType", account::storedCountry()["code"].stringValue()},
        {"phone", phoneTxt->text()},
    });
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/retrieve/getCode"), "POST", paramDic(args), self(),
                                    handler(&YTNewForgetPwdViewController::Successful),
                                    handler(&YTNewForgetPwdViewController::Failure), view());
}

void YTNewForgetPwdViewController::Successful(const Value&) {
    countdown.start();
    VerificationBtn->setUserInteractionEnabled(false);
}

void YTNewForgetPwdViewController::Failure(const Value& failure) { alertShowWithMsg(failure["msg"].stringValue()); }

void YTNewForgetPwdViewController::timeReduce() { countdown.tick(*VerificationBtn); }

void YTNewForgetPwdViewController::completeCilck(ViewPtr) {
    view()->endEditing(true);
    if (!account::storedCountry().isObject()) return alertShowWithMsg("选择你所在的国家或地区");
    if (phoneTxt->text().empty()) return alertShowWithMsg("请输入手机号");
    if (VerificationTxt->text().empty()) return alertShowWithMsg("请输入验证码");
    const Value args = Value::object({
        {"code", VerificationTxt->text()},
        {"phoneType", account::storedCountry()["code"].stringValue()},
        {"phone", phoneTxt->text()},
    });
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/retrieve/15/validCode"), "POST", paramDic(args), self(),
                                    handler(&YTNewForgetPwdViewController::VerificationSuccessful),
                                    handler(&YTNewForgetPwdViewController::VerificationFailure), view());
}

void YTNewForgetPwdViewController::VerificationSuccessful(const Value&) {
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<YTNewForgetPwdz_ResetViewController>(), true);
}

void YTNewForgetPwdViewController::VerificationFailure(const Value& failure) {
    VerificationTxt->setText("");
    alertShowWithMsg(failure["msg"].stringValue());
}
