/*
 * Takes a new password twice and sends it to the server. completeCilck lets newPasswordProblem
 * judge both fields and makes the request only when that returns an empty text; success leads back
 * to the log-in screen, failure shows the server's message and leaves the fields as typed.
 */
#include "account/YTNewForgetPwdz_ResetViewController.h"

#include "screenkit/AccountForms.h"

using namespace plat;

void YTNewForgetPwdz_ResetViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->bounds().width();
    root->addSubview(addNav("设置新密码", kLeftBack, kNone));

    auto pair = account::addPasswordPair(*root, kBarHeight + 15, 95, sharedAs<TextFieldDelegate>(this),
                                         "新密码", "请输入新密码(6-18位)",
                                         "确认密码", "请确认账号登录密码(6-18位)");
    passwrodTxt = pair.first;
    pwdTxt = pair.second;

    // Measured from the panel's bottom edge, so the button follows if the panel's position or
    // height changes.
    auto confirm = std::make_shared<Button>(Rect{10, pair.panel->frame().maxY() + 40, W - 20, 50});
    account::styleMainButton(*confirm, "确认");
    confirm->addTarget(this, &YTNewForgetPwdz_ResetViewController::completeCilck, TouchUpInside);
    root->addSubview(confirm);

    account::addTapHandler(*root, this, &YTNewForgetPwdz_ResetViewController::tap);
}

void YTNewForgetPwdz_ResetViewController::tap() { view()->endEditing(true); }

bool YTNewForgetPwdz_ResetViewController::textFieldShouldChangeCharactersInRange(TextField&, Range range,
                                                                                 const std::string&) {
    // The test is on where the edit starts, counted from 0. With 18 characters present, typing at
    // the end has location 18 and is refused, while deleting the last one has location 17 and is
    // allowed.
    return range.location < 18;
}

bool YTNewForgetPwdz_ResetViewController::textFieldShouldReturn(TextField&) {
    view()->endEditing(true);
    return true;
}

void YTNewForgetPwdz_ResetViewController::completeCilck(ViewPtr) {
    const std::string problem = account::newPasswordProblem(passwrodTxt->text(), pwdTxt->text());
    // A non-empty result is itself the message to show, and it stops the request.
    if (!problem.empty()) return alertShowWithMsg(problem);
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/retrieve/retrievepwd"), "POST",
                                    paramDic(Value::object({{"pwd", pwdTxt->text()}})), self(),
                                    handler(&YTNewForgetPwdz_ResetViewController::Successful),
                                    handler(&YTNewForgetPwdz_ResetViewController::Failure), view());
}

void YTNewForgetPwdz_ResetViewController::Successful(const Value&) {
    account::popToLogon(*this);
}

void YTNewForgetPwdz_ResetViewController::Failure(const Value& failure) {
    alertShowWithMsg(failure["msg"].stringValue());
}
