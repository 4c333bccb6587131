/*
 * Checks that the user owns a phone number before a new password may be set. verificationdCilck
 * asks the server to send a code, and completeCilck sends the typed code back with the same
 * country code and phone. Only an accepted code opens the reset screen. Both requests depend on
 * the stored country and on the fields that viewDidLoad binds.
 */
#include "account/YTNewForgetPwdViewController.h"

#include <cstdio>

#include "account/YTNewForgetPwdz_ResetViewController.h"

using namespace plat;

void YTNewForgetPwdViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->bounds().width();
    root->addSubview(addNav("忘记密码", kLeftBack, kNone));

    scrollView = account::addFormScrollView(*root);

    account::ensureRegisterNib();
    auto form = loadXIB("RegisterXIB", account::kForgetFormTag);
    // If the form cannot be loaded, a blank view of 153 points takes its place, so the layout
    // below still has a height to work from.
    if (!form) form = std::make_shared<View>(Rect{0, 0, W, 153});
    form->setFrame({0, 15, W, form->H()});
    form->setBackgroundColor(Color::white());
    scrollView->addSubview(form);

    bindPhoneAndCode(*form, 3700);
    auto me = sharedAs<TextFieldDelegate>(this);
    phoneTxt->setDelegate(me);
    account::setUpField(*VerificationTxt, KeyboardType::NumberPad, "请输入验证码");
    VerificationTxt->setDelegate(me);

    auto confirm = std::make_shared<Button>(Rect{10, form->frame().maxY() + 40, W - 20, 50});
    account::styleMainButton(*confirm, "确定");
    confirm->addTarget(this, &YTNewForgetPwdViewController::completeCilck, TouchUpInside);
    scrollView->addSubview(confirm);

    account::addTapHandler(*root, this, &YTNewForgetPwdViewController::tap);

    // Must run before a code is requested, because Successful starts this countdown.
    createCountdown(this, Color::rgb(27, 158, 252));
}

void YTNewForgetPwdViewController::verificationdCilck(ViewPtr) {
    view()->endEditing(true);
    // The country is checked first since its "code" entry is read for the request; each failed
    // check shows one message and sends nothing.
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
    // Blocks further taps once a code is on its way, so the countdown is not started again by a
    // second request.
    VerificationBtn->setUserInteractionEnabled(false);
}

void YTNewForgetPwdViewController::Failure(const Value& failure) { alertShowWithMsg(failure["msg"].stringValue()); }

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

void YTNewForgetPwdViewController::VerificationSuccessful(const Value& answer) {
    // The code-sent answer is not logged: the sample server's carries the code.
    std::fprintf(stderr, "%s\n", account::loggableAnswer(answer).toJson().c_str());
    // Nothing is handed to the next screen; its own request carries just the new password.
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<YTNewForgetPwdz_ResetViewController>(), true);
}

void YTNewForgetPwdViewController::VerificationFailure(const Value& failure) {
    // The rejected code is cleared for retyping, while the phone number stays.
    VerificationTxt->setText("");
    alertShowWithMsg(failure["msg"].stringValue());
}
