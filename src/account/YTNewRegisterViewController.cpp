#include "account/YTNewRegisterViewController.h"

#include <algorithm>

#include "account/YTAreaCodeViewController.h"
#include "account/YTDescriptionViewController.h"
#include "account/YTNewLogonViewController.h"
#include "account/YTRegister_PwdViewController.h"
#include "account/YTServiceTermsViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"


using namespace plat;

YTNewRegisterViewController::~YTNewRegisterViewController() {
    countdown.stop();
    NotificationCenter::defaultCenter().removeObserver(this);
}

void YTNewRegisterViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->bounds().width();
    const double H = root->bounds().height();
    root->addSubview(addNav("注册", kLeftBack, kNone));

    scrollView = std::make_shared<ScrollView>(Rect{0, kBarHeight, W, H - kBarHeight});
    scrollView->bounces = false;
    scrollView->setBackgroundColor(Color::clear());
    scrollView->showsHorizontalScrollIndicator = false;
    scrollView->scrollEnabled = false;
    root->addSubview(scrollView);

    account::ensureRegisterNib();
    auto form = loadXIB("RegisterXIB", account::kRegisterFormTag);
    if (!form) form = std::make_shared<View>();
    form->setFrame({0, 15, W, scrollView->H()});
    form->setBackgroundColor(Color::clear());
    scrollView->addSubview(form);

    auto buttonAt = [&](int64_t tag) {
        auto b = std::dynamic_pointer_cast<Button>(form->viewWithTag(tag));
        return b ? b : std::make_shared<Button>();
    };
    auto fieldAt = [&](int64_t tag) {
        auto f = std::dynamic_pointer_cast<TextField>(form->viewWithTag(tag));
        return f ? f : std::make_shared<TextField>();
    };

    buttonAt(3600)->addTarget(this, &YTNewRegisterViewController::regionCilck, TouchUpInside);
    regionTxt = fieldAt(3601);
    regionTxt->setUserInteractionEnabled(false);
    regionTxt->setRightView(std::make_shared<ImageView>(imageNamed("icon_more")));
    regionTxt->rightViewMode = TextFieldViewMode::Always;
    regionLab = std::dynamic_pointer_cast<Label>(form->viewWithTag(3602));
    if (!regionLab) regionLab = std::make_shared<Label>();

    auto me = sharedAs<TextFieldDelegate>(this);
    phoneTxt = fieldAt(3603);
    account::setUpField(*phoneTxt, KeyboardType::NumberPad, "请输入电话号码");
    VerificationBtn = buttonAt(3604);
    VerificationBtn->addTarget(this, &YTNewRegisterViewController::verificationdCilck, TouchUpInside);
    VerificationTxt = fieldAt(3605);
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
    next->setTitle("下一步");
    next->setBackgroundImage(imageNamed("bg_ksts")->withCapInsets({10, 10, 10, 10}));
    next->addTarget(this, &YTNewRegisterViewController::nextStepCilck, TouchUpInside);
    buttonAt(3611)->addTarget(this, &YTNewRegisterViewController::logonCilck, TouchUpInside);

    scrollView->setContentSize({W, form->frame().maxY()});

    countdown.CountdownTime = 60;
    countdown.restColor = Color::rgb(27, 158, 249);
    auto weak = weak_from_this();
    countdown.create([weak] {
        if (auto s = std::static_pointer_cast<YTNewRegisterViewController>(weak.lock())) s->timeReduce();
    });

    auto tapper = std::make_shared<TapGestureRecognizer>();
    tapper->addTarget(this, &YTNewRegisterViewController::tap);
    tapper->cancelsTouchesInView = false;
    root->addGestureRecognizer(tapper);

    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(shared_from_this(), kKeyboardWillChangeFrameNotification, [weak](const Notification& n) {
        if (auto s = std::static_pointer_cast<YTNewRegisterViewController>(weak.lock()))
            s->keyboardWillChangeFrame(n.userInfo);
    });
    center.addObserver(shared_from_this(), kKeyboardWillHideNotification, [weak](const Notification& n) {
        if (auto s = std::static_pointer_cast<YTNewRegisterViewController>(weak.lock())) s->hideKeyboard(n.userInfo);
    });
}

void YTNewRegisterViewController::viewWillAppear(bool animated) {
    YTBaseViewController::viewWillAppear(animated);
    account::showCountryRow(*regionTxt, *regionLab, false);
}

void YTNewRegisterViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    // Covered by the country picker the countdown goes on; taken off the
    // stack it stops, so no timer outlives the screen.
    auto nav = navigationController();
    const auto me = shared_from_this();
    if (!nav || std::find(nav->viewControllers().begin(), nav->viewControllers().end(), me) ==
                    nav->viewControllers().end()) {
        countdown.stop();
        NotificationCenter::defaultCenter().removeObserver(this);
    }
}

void YTNewRegisterViewController::keyboardWillChangeFrame(const Value& userInfo) {
    const double W = view()->bounds().width();
    const double H = view()->bounds().height();
    scrollView->setFrame({0, kBarHeight, W, H - kBarHeight - userInfo["frameEnd"]["height"].doubleValue()});
    if (H < 568) scrollView->setContentOffset({0, 140}, true);
}

void YTNewRegisterViewController::hideKeyboard(const Value&) {
    const double W = view()->bounds().width();
    const double H = view()->bounds().height();
    scrollView->setFrame({0, kBarHeight, W, H - kBarHeight});
    scrollView->setContentOffset({0, 0}, true);
}

bool YTNewRegisterViewController::textFieldShouldReturn(TextField&) {
    view()->endEditing(true);
    return true;
}

void YTNewRegisterViewController::tap() { view()->endEditing(true); }

void YTNewRegisterViewController::regionCilck(ViewPtr) {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<YTAreaCodeViewController>(), true);
}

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

void YTNewRegisterViewController::timeReduce() { countdown.tick(*VerificationBtn); }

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
    auto nav = navigationController();
    if (!nav) return;
    for (auto& vc : nav->viewControllers())
        if (std::dynamic_pointer_cast<YTNewLogonViewController>(vc)) {
            nav->popToViewController(vc, true);
            return;
        }
    nav->popToRootViewControllerAnimated(true);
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
