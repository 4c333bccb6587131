/*
 * Runs the recovery page on which a new password is entered twice. The button leads to
 * ResetPwdCilck, which compares the two entries, and only a matching pair reaches LoadData and the
 * server. Successful then leaves the recovery pages by popping the navigation stack, while Failure
 * shows the server's message and keeps the page open for another try.
 */
#include "earlier/account/YTForgotPwdResetViewController.h"

#include <memory>
#include <string>

#include "earlier/account/EntryParts.h"
#include "earlier/account/RegisterPages.h"
#include "net/RQHttpKit.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::entry;

namespace earlier {

void YTForgotPwdResetViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    ViewPtr form;
    recoveryLook(*this, kNewPasswordPageTag, form);
    // Both fields report to this page as their delegate, so the return key and the length limit
    // below work for either one.
    auto me = std::dynamic_pointer_cast<TextFieldDelegate>(shared_from_this());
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

// Each field has its own button, so one entry can be shown while the other stays hidden. A sender
// that is not a button is ignored.
void YTForgotPwdResetViewController::HideCilck(ViewPtr sender) {
    if (auto b = std::dynamic_pointer_cast<Button>(sender)) toggleSecret(*pwdTxt, *b);
}

void YTForgotPwdResetViewController::HideTwoCilck(ViewPtr sender) {
    if (auto b = std::dynamic_pointer_cast<Button>(sender)) toggleSecret(*passwordTxt, *b);
}

// Emptiness is tested first, because two empty fields would pass the comparison. The second field
// needs no such test: once the first is filled, an empty second one counts as a mismatch.
void YTForgotPwdResetViewController::ResetPwdCilck(ViewPtr) {
    view()->endEditing(true);
    if (fieldText(pwdTxt).empty()) return alertShowWithMsg("请输入新的密码");
    if (fieldText(pwdTxt) != fieldText(passwordTxt)) return alertShowWithMsg("两次输入的密码不一致！");
    LoadData();
}

// Only the first entry is put into the arguments, as ResetPwdCilck has already found the second to
// be equal.
void YTForgotPwdResetViewController::LoadData() {
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/retrieve/retrievepwd"), "POST",
                                    paramDic(Value::object({{"pwd", fieldText(pwdTxt)}})), self(),
                                    handler(&YTForgotPwdResetViewController::Successful),
                                    handler(&YTForgotPwdResetViewController::Failure), view());
}

// Without a navigation controller there is nothing to pop. With five screens on the stack, the pop
// goes to index 1 and takes off the three above it; a stack of one falls back to the root.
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

// The field is not looked at, so the limit of 20 holds for both entries.
bool YTForgotPwdResetViewController::textFieldShouldChangeCharactersInRange(TextField&, Range range,
                                                                            const std::string& replacement) {
    return cappedEditAllowed(range, replacement, 20);
}

}  // namespace earlier
