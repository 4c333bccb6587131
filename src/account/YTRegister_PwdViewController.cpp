/*
 * Takes a new password in two fields, checks the pair on the device and posts it with the
 * invitation code. completeCilck runs the check and goes on to PwdLoadData only if it passes; the
 * answer then either leads back to the root page or leaves this one open with the server's
 * message.
 */
#include "account/YTRegister_PwdViewController.h"

#include "screenkit/AccountForms.h"

using namespace plat;

void YTRegister_PwdViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->bounds().width();
    root->addSubview(addNav("注册", kLeftBack, kNone));

    auto pair = account::addPasswordPair(*root, 79, 90, sharedAs<TextFieldDelegate>(this),
                                         "登录密码", "请输入登录密码(6-18位)",
                                         "确认密码", "请确认账号登录密码(6-18位)");
    passwrodTxt = pair.first;
    pwdTxt = pair.second;

    auto done = std::make_shared<Button>(Rect{10, 222, W - 20, 50});
    account::styleMainButton(*done, "完成注册");
    done->addTarget(this, &YTRegister_PwdViewController::completeCilck, TouchUpInside);
    root->addSubview(done);

    account::addTapHandler(*root, this, &YTRegister_PwdViewController::tap);
}

void YTRegister_PwdViewController::tap() { view()->endEditing(true); }

bool YTRegister_PwdViewController::textFieldShouldChangeCharactersInRange(TextField&, Range range, const std::string&) {
    // Looks only at where an edit starts: typing the eighteenth character, at location 17, passes,
    // and the nineteenth, at 18, is refused.
    return range.location < 18;
}

bool YTRegister_PwdViewController::textFieldShouldReturn(TextField&) {
    view()->endEditing(true);
    return true;
}

void YTRegister_PwdViewController::completeCilck(ViewPtr) {
    // An empty string means the pair is acceptable; otherwise it is the text to show.
    const std::string problem = account::newPasswordProblem(passwrodTxt->text(), pwdTxt->text());
    if (!problem.empty()) return alertShowWithMsg(problem);
    PwdLoadData();
}

void YTRegister_PwdViewController::PwdLoadData() {
    Value args = Value::object({{"pwd", pwdTxt->text()}});
    args.set("invite_code", invite_codeStr);
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/regist/registpwd"), "POST", paramDic(args), self(),
                                    handler(&YTRegister_PwdViewController::PwdSuccessful),
                                    handler(&YTRegister_PwdViewController::PwdFailure), view());
}

void YTRegister_PwdViewController::PwdSuccessful(const Value&) {
    alertShowWithMsg("注册成功");
    // Leaves the message up for a moment before the pop, which clears everything above the root
    // page from the stack.
    leaveAfter(1.0, [](NavigationController& nav) { nav.popToRootViewControllerAnimated(true); });
}

void YTRegister_PwdViewController::PwdFailure(const Value& failure) { alertShowWithMsg(failure["msg"].stringValue()); }
