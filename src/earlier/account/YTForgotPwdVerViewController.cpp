/*
 * Runs the code step of password recovery: it shows the phone number, has the typed code checked
 * by the server and moves on to the page for a new password. One button drives both requests, and
 * its selected flag chooses between checking the typed code and asking for a new one. Each request
 * names a success and a failure handler, and these restart the countdown, push the next page or
 * show the server's message. The countdown timer is made in viewDidLoad and stopped when the page
 * leaves its navigation stack or is destroyed.
 */
#include "earlier/account/YTForgotPwdVerViewController.h"

#include <cstdio>
#include <memory>

#include "earlier/account/EntryParts.h"
#include "earlier/account/RegisterPages.h"
#include "earlier/account/YTForgotPwdResetViewController.h"
#include "net/RQHttpKit.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "screenkit/AccountForms.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::entry;

namespace earlier {

namespace {

// Observers find the post by this exact text, so a change here has to be matched wherever it is
// observed.
const char* kRecoveryNotification = "ForgotPwdVerViewController";

}  // namespace

YTForgotPwdVerViewController::~YTForgotPwdVerViewController() { stop(code.timer); }

void YTForgotPwdVerViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    ViewPtr form;
    recoveryLook(*this, kCodePageTag, form);
    // bind() comes before the lines below because they use the label and button that code holds.
    code.bind(*form, std::dynamic_pointer_cast<TextFieldDelegate>(shared_from_this()));
    // Built once, so codeStr and phoneStr must be set before the view loads. With "65" and "123"
    // the label reads "+65123".
    code.phoneLab->setText("+" + codeStr + phoneStr);
    code.VerificationBtn->addTarget(this, &YTForgotPwdVerViewController::VerificationCilck, TouchUpInside);
    code.CountdownTime = 60;
    // The cast in the callback holds because the timer is made with this same object. No pause()
    // follows, unlike on the register page.
    code.timer = weakTimer(shared_from_this(), 1, [](ViewController& s) {
        static_cast<YTForgotPwdVerViewController&>(s).code.timeReduce();
    });
}

void YTForgotPwdVerViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    // A page pushed on top leaves this one on the stack, and the countdown then goes on.
    if (account::offNavigationStack(*this)) stop(code.timer);
}

void YTForgotPwdVerViewController::VerificationCilck(ViewPtr) {
    if (code.VerificationBtn->isSelected()) {
        WangLoadData();
    } else {
        // An empty field returns before the flag below is flipped, so the button keeps its role
        // for the next tap.
        if (fieldText(code.Verificationtxt).empty()) return alertShowWithMsg("请输入验证码");
        LoadData();
    }
    code.VerificationBtn->setSelected(!code.VerificationBtn->isSelected());
    view()->endEditing(true);
}

void YTForgotPwdVerViewController::LoadData() {
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/retrieve/validCode"), "POST",
                                    paramDic(Value::object({{"code", fieldText(code.Verificationtxt)}})), self(),
                                    handler(&YTForgotPwdVerViewController::Successful),
                                    handler(&YTForgotPwdVerViewController::Failure), view());
}

void YTForgotPwdVerViewController::Successful(const Value& answer) {
    // The check's answer carries no secret (the code request's does: it is not written).
    std::fprintf(stderr, "%s\n", answer.description().c_str());
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<YTForgotPwdResetViewController>(), true);
}

void YTForgotPwdVerViewController::Failure(const Value& failure) {
    // A refused code is wiped so that the next one is typed from scratch; WangFailure leaves the
    // field as it is.
    code.Verificationtxt->setText("");
    alertShowWithMsg(format("%@", failure["msg"]));
}

void YTForgotPwdVerViewController::WangLoadData() {
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/retrieve/getCode"), "POST",
                                    paramDic(Value::object({{"phoneType", codeStr}, {"phone", phoneStr}})), self(),
                                    handler(&YTForgotPwdVerViewController::WangSuccessful),
                                    handler(&YTForgotPwdVerViewController::WangFailure), view());
}

void YTForgotPwdVerViewController::WangSuccessful(const Value&) {
    // The countdown starts over only once the server has accepted the request; a failed one leaves
    // it untouched.
    code.restart();
    NotificationCenter::defaultCenter().post(kRecoveryNotification);
}

void YTForgotPwdVerViewController::WangFailure(const Value& failure) { alertShowWithMsg(format("%@", failure["msg"])); }

bool YTForgotPwdVerViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

}  // namespace earlier
