/*
 * Collects what is needed to register a phone: country, number, SMS code, an optional invitation
 * code and consent to the terms. verificationdCilck requests the code through registerLoadData;
 * nextStepCilck checks the form and has VerificationLoadData submit it. Only an accepted code
 * opens the password screen, which receives the invitation code. Side buttons open the disclaimer,
 * the agreement and the log-in screen.
 */
#include "account/YTNewRegisterViewController.h"

#include "account/YTDescriptionViewController.h"
#include "account/YTRegister_PwdViewController.h"
#include "account/YTServiceTermsViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageCodec.h"

using namespace plat;

// Second place where the keyboard observer is removed, for a screen that is destroyed without
// viewDidDisappear having done it.
YTNewRegisterViewController::~YTNewRegisterViewController() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void YTNewRegisterViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->bounds().width();
    root->addSubview(addNav("注册", kLeftBack, kNone));

    scrollView = account::addFormScrollView(*root);
    scrollView->setBackgroundColor(Color::clear());
    scrollView->showsHorizontalScrollIndicator = false;

    account::ensureRegisterNib();
    auto form = loadXIB("RegisterXIB", account::kRegisterFormTag);
    if (!form) form = std::make_shared<View>();
    form->setFrame({0, 15, W, scrollView->H()});
    form->setBackgroundColor(Color::clear());
    scrollView->addSubview(form);

    // Short lookups by tag; they capture the local form by reference and so must not outlive
    // viewDidLoad.
    auto buttonAt = [&](int64_t tag) { return account::viewAt<Button>(*form, tag); };
    auto fieldAt = [&](int64_t tag) { return account::viewAt<TextField>(*form, tag); };

    bindPhoneAndCode(*form, 3600);
    auto me = sharedAs<TextFieldDelegate>(this);
    // Handing the field its own keyboardType keeps the keyboard it already has and changes only
    // the other settings.
    account::setUpField(*VerificationTxt, VerificationTxt->keyboardType, "请输入验证码");
    invitationTxt = fieldAt(3606);
    account::setUpField(*invitationTxt, invitationTxt->keyboardType, "请输入邀请码(选填)");
    for (auto& f : {phoneTxt, VerificationTxt, invitationTxt}) f->setDelegate(me);

    selectedBtn = buttonAt(3607);
    selectedBtn->setImage(imageNamed("register_main_mzsm_none"), StateNormal);
    selectedBtn->setImage(imageNamed("register_main_mzsm_checked"), StateSelected);
    selectedBtn->contentHorizontalAlignment = ContentHorizontalAlignment::Right;
    // Consent starts switched off, so the user has to tick it before nextStepCilck goes on.
    selectedBtn->setSelected(false);
    selectedBtn->addTarget(this, &YTNewRegisterViewController::selectedCilck, TouchUpInside);
    buttonAt(3608)->addTarget(this, &YTNewRegisterViewController::disclaimerCilck, TouchUpInside);
    buttonAt(3609)->addTarget(this, &YTNewRegisterViewController::agreementCilck, TouchUpInside);
    auto next = buttonAt(3610);
    account::styleMainButton(*next, "下一步");
    next->addTarget(this, &YTNewRegisterViewController::nextStepCilck, TouchUpInside);
    buttonAt(3611)->addTarget(this, &YTNewRegisterViewController::logonCilck, TouchUpInside);

    // The form begins 15 points down and is as tall as the scroll view, so a scroll view of 600
    // points gets 615 points of content and can scroll by 15.
    scrollView->setContentSize({W, form->frame().maxY()});

    // Has to exist before registerSuccessful starts it.
    createCountdown(this, Color::rgb(27, 158, 249));

    account::addTapHandler(*root, this, &YTNewRegisterViewController::tap);
    account::observeKeyboard(this);
}

void YTNewRegisterViewController::viewDidDisappear(bool animated) {
    YTPhoneCodeViewController::viewDidDisappear(animated);
    // Being covered by a pushed page also triggers this method, but the screen is then still on
    // the stack and keeps listening, since the user may come back to it. Only leaving the stack
    // ends the keyboard notifications.
    if (account::offNavigationStack(*this)) NotificationCenter::defaultCenter().removeObserver(this);
}

void YTNewRegisterViewController::keyboardWillChangeFrame(const Value& userInfo) {
    // Only a short screen needs the form lifted.
    account::fitAboveKeyboard(*scrollView, *view(), userInfo["frameEnd"]["height"].doubleValue(),
                              view()->bounds().height() < 568);
}

void YTNewRegisterViewController::hideKeyboard(const Value&) { account::restoreBelowBar(*scrollView, *view()); }

void YTNewRegisterViewController::verificationdCilck(ViewPtr) {
    view()->endEditing(true);
    // Checked before registerLoadData, which reads the "code" entry of the stored country.
    if (!account::storedCountry().isObject()) return alertShowWithMsg("选择你所在的国家或地区");
    if (phoneTxt->text().empty()) return alertShowWithMsg("请输入手机号");
    registerLoadData();
}

void YTNewRegisterViewController::registerLoadData() {
    Value args = Value::object({{"phoneType", account::storedCountry()["code"].stringValue()}});
    args.set("phone", phoneTxt->text());
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/regist/getCode"), "POST", paramDic(args), self(),
                                    handler(&YTNewRegisterViewController::registerSuccessful),
                                    handler(&YTNewRegisterViewController::registerFailure), view());
}

void YTNewRegisterViewController::registerSuccessful(const Value&) {
    countdown.start();
    // Set only after the server accepted the request; after a failure the button stays usable for
    // another try at once.
    VerificationBtn->setUserInteractionEnabled(false);
}

void YTNewRegisterViewController::registerFailure(const Value& failure) {
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTNewRegisterViewController::selectedCilck(ViewPtr) { selectedBtn->setSelected(!selectedBtn->isSelected()); }

void YTNewRegisterViewController::nextStepCilck(ViewPtr) {
    view()->endEditing(true);
    if (!account::storedCountry().isObject()) return alertShowWithMsg("选择你所在的国家或地区");
    if (phoneTxt->text().empty()) return alertShowWithMsg("请输入手机号");
    if (VerificationTxt->text().empty()) return alertShowWithMsg("请输入验证码");
    // Consent is tested last, so a user with several gaps is first led through the input fields,
    // one message per tap.
    if (!selectedBtn->isSelected()) return alertShowWithMsg("请同意免责声明和用户协议");
    VerificationLoadData();
}

void YTNewRegisterViewController::VerificationLoadData() {
    Value args = Value::object({
        {"code", VerificationTxt->text()},
        {"phoneType", account::storedCountry()["code"].stringValue()},
    });
    args.set("phone", phoneTxt->text());
    // Sent even when the field is empty, as the invitation code is optional and is not checked on
    // this screen.
    args.set("invite_code", invitationTxt->text());
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/regist/15/validCode"), "POST", paramDic(args), self(),
                                    handler(&YTNewRegisterViewController::VerificationSuccessful),
                                    handler(&YTNewRegisterViewController::VerificationFailure), view());
}

void YTNewRegisterViewController::VerificationSuccessful(const Value&) {
    auto pwd = std::make_shared<YTRegister_PwdViewController>();
    // Set before the push, so the password screen has the code by the time it loads. The phone and
    // the SMS code are not passed on.
    pwd->invite_codeStr = invitationTxt->text();
    if (auto nav = navigationController()) nav->pushViewController(pwd, true);
}

void YTNewRegisterViewController::VerificationFailure(const Value& failure) {
    // Clears just the rejected code; phone, invitation code and consent remain as entered.
    VerificationTxt->setText("");
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTNewRegisterViewController::disclaimerCilck(ViewPtr) {
    auto page = std::make_shared<YTDescriptionViewController>();
    page->titlStr = "免责声明";
    // The agreement's own first section, so the two pages never disagree.
    page->contentStr = YTServiceTermsViewController::disclaimerText();
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void YTNewRegisterViewController::agreementCilck(ViewPtr) {
    auto page = std::make_shared<YTServiceTermsViewController>();
    // Marks the page as opened from registration, and has to be set before it is pushed.
    page->isRegister = true;
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void YTNewRegisterViewController::logonCilck(ViewPtr) {
    // When popToLogon reports true the move is already done; otherwise the stack's root screen is
    // the fallback.
    if (account::popToLogon(*this)) return;
    if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}
