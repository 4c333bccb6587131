#include "account/YTNewRegisterViewController.h"

#include "account/YTDescriptionViewController.h"
#include "account/YTRegister_PwdViewController.h"
#include "account/YTServiceTermsViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageCodec.h"

using namespace plat;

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

    auto buttonAt = [&](int64_t tag) { return account::viewAt<Button>(*form, tag); };
    auto fieldAt = [&](int64_t tag) { return account::viewAt<TextField>(*form, tag); };

    bindPhoneAndCode(*form, 3600);
    auto me = sharedAs<TextFieldDelegate>(this);
    account::setUpField(*VerificationTxt, VerificationTxt->keyboardType, "请输入验证码");
    invitationTxt = fieldAt(3606);
    account::setUpField(*invitationTxt, invitationTxt->keyboardType, "请输入邀请码(选填)");
    for (auto& f : {phoneTxt, VerificationTxt, invitationTxt}) f->setDelegate(me);

    selectedBtn = buttonAt(3607);
    selectedBtn->setImage(imageNamed("register_main_mzsm_none"), StateNormal);
    selectedBtn->setImage(imageNamed("register_main_mzsm_checked"), StateSelected);
    selectedBtn->contentHorizontalAlignment = ContentHorizontalAlignment::Right;
    selectedBtn->setSelected(false);
    selectedBtn->addTarget(this, &YTNewRegisterViewController::selectedCilck, TouchUpInside);
    buttonAt(3608)->addTarget(this, &YTNewRegisterViewController::disclaimerCilck, TouchUpInside);
    buttonAt(3609)->addTarget(this, &YTNewRegisterViewController::agreementCilck, TouchUpInside);
    auto next = buttonAt(3610);
    account::styleMainButton(*next, "下一步");
    next->addTarget(this, &YTNewRegisterViewController::nextStepCilck, TouchUpInside);
    buttonAt(3611)->addTarget(this, &YTNewRegisterViewController::logonCilck, TouchUpInside);

    scrollView->setContentSize({W, form->frame().maxY()});

    createCountdown(this, Color::rgb(27, 158, 249));

    account::addTapHandler(*root, this, &YTNewRegisterViewController::tap);
    account::observeKeyboard(this);
}

void YTNewRegisterViewController::viewDidDisappear(bool animated) {
    YTPhoneCodeViewController::viewDidDisappear(animated);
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
    if (!selectedBtn->isSelected()) return alertShowWithMsg("请同意免责声明和用户协议");
    VerificationLoadData();
}

void YTNewRegisterViewController::VerificationLoadData() {
    Value args = Value::object({
        {"code", VerificationTxt->text()},
        {"phoneType", account::storedCountry()["code"].stringValue()},
    });
    args.set("phone", phoneTxt->text());
    args.set("invite_code", invitationTxt->text());
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/regist/15/validCode"), "POST", paramDic(args), self(),
                                    handler(&YTNewRegisterViewController::VerificationSuccessful),
                                    handler(&YTNewRegisterViewController::VerificationFailure), view());
}

void YTNewRegisterViewController::VerificationSuccessful(const Value&) {
    auto pwd = std::make_shared<YTRegister_PwdViewController>();
    pwd->invite_codeStr = invitationTxt->text();
    if (auto nav = navigationController()) nav->pushViewController(pwd, true);
}

void YTNewRegisterViewController::VerificationFailure(const Value& failure) {
    VerificationTxt->setText("");
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTNewRegisterViewController::disclaimerCilck(ViewPtr) {
    auto page = std::make_shared<YTDescriptionViewController>();
    page->titlStr = "免责声明";
    page->contentStr = disclaimerText();
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void YTNewRegisterViewController::agreementCilck(ViewPtr) {
    auto page = std::make_shared<YTServiceTermsViewController>();
    page->isRegister = true;
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void YTNewRegisterViewController::logonCilck(ViewPtr) {
    if (account::popToLogon(*this)) return;
    if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

std::string YTNewRegisterViewController::disclaimerText() {
    static const char* const paragraphs[] = {
        "「云途星球」是为出境旅行者提供当地居民服务的旅行服务平台。",
        "「云途星球」是连接自由行旅客与当地向导的中介网络平台，在行程结束前代为收取并保管旅客支付的向导费用；"
        "向导独立提供服务，平台与向导及用户之间不存在雇佣或代理关系。",
        "对于出境旅行固有的风险（包括但不限于交通事故、战争、自然灾害、罢工、抢劫、疾病、绑架等）所造成的损害，"
        "「云途星球」不承担责任；平台在旅客出发前为旅客购买保险。",
        "旅客与当地向导（小9）应相互尊重；向导只提供翻译、讲解和陪同服务，如发现违法行为请立即向当地警方报案，"
        "平台将协助警方处理。",
        "「云途星球」对用户上传的个人资料不作担保；当地向导（小9）应在行程开始前核实用户身份，由此产生的风险由向导自行承担。",
        "用户须在行程结束后再作评价，因为评价将把费用转入向导账户；请客观公正地评价。",
        "「云途星球」具有信息发布平台的性质，用户对其上传的向导信息负责。",
        "平台转载的作品不代表平台赞同其观点。",
        "因向导无法预见或无法控制的原因（包括系统维护、网络及系统故障、黑客攻击、停电、动乱、火灾、洪水、风暴、爆炸、"
        "战争、政府行为等）造成服务中断或延误的，「云途星球」不承担责任，但将尽力减少由此造成的损失。",
    };
    std::string text;
    for (const char* p : paragraphs) {
        text += text.empty() ? "\n\t" : "\n\n\t";
        text += p;
    }
    return text;
}
