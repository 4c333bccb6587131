#include "account/YTNewForgetPwdz_ResetViewController.h"

#include "account/AccountForms.h"
#include "account/YTNewLogonViewController.h"
#include "platform/media/ImageCodec.h"

using namespace plat;

namespace {
ViewPtr hairline(Rect frame) {
    auto l = std::make_shared<View>(frame);
    l->setBackgroundColor(Color::rgb(216, 216, 216));
    return l;
}
}  // namespace

void YTNewForgetPwdz_ResetViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->bounds().width();
    root->addSubview(addNav("设置新密码", kLeftBack, kNone));

    auto panel = std::make_shared<View>(Rect{0, kBarHeight + 15, W, 103});
    panel->setBackgroundColor(Color::white());
    panel->addSubview(hairline({0, 0, W, 1}));
    panel->addSubview(hairline({10, 51, W - 10, 1}));
    panel->addSubview(hairline({0, 102, W, 1}));
    root->addSubview(panel);

    auto me = sharedAs<TextFieldDelegate>(this);
    auto row = [&](double y, const std::string& caption, const std::string& placeholder) {
        auto label = std::make_shared<Label>(Rect{10, y, 65, 50});
        label->font = Font::system(15);
        label->setText(caption);
        panel->addSubview(label);
        auto field = std::make_shared<TextField>(Rect{80, y, W - 95, 50});
        account::setUpField(*field, KeyboardType::NumbersAndPunctuation, placeholder, true);
        field->font = Font::system(15);
        field->setDelegate(me);
        panel->addSubview(field);
        return field;
    };
    passwrodTxt = row(1, "新密码", "请输入新密码(6-18位)");
    pwdTxt = row(52, "确认密码", "请确认账号登录密码(6-18位)");

    auto confirm = std::make_shared<Button>(Rect{10, panel->frame().maxY() + 40, W - 20, 50});
    confirm->setTitle("确认");
    confirm->setBackgroundImage(imageNamed("bg_ksts")->withCapInsets({10, 10, 10, 10}));
    confirm->addTarget(this, &YTNewForgetPwdz_ResetViewController::completeCilck, TouchUpInside);
    root->addSubview(confirm);

    auto tapper = std::make_shared<TapGestureRecognizer>();
    tapper->addTarget(this, &YTNewForgetPwdz_ResetViewController::tap);
    tapper->cancelsTouchesInView = false;
    root->addGestureRecognizer(tapper);
}

void YTNewForgetPwdz_ResetViewController::tap() { view()->endEditing(true); }

bool YTNewForgetPwdz_ResetViewController::textFieldShouldChangeCharactersInRange(TextField&, Range range,
                                                                                 const std::string&) {
    return range.location < 18;
}

bool YTNewForgetPwdz_ResetViewController::textFieldShouldReturn(TextField&) {
    view()->endEditing(true);
    return true;
}

void YTNewForgetPwdz_ResetViewController::completeCilck(ViewPtr) {
    if (passwrodTxt->text() != pwdTxt->text()) return alertShowWithMsg("两次输入的密码不一致");
    if (!account::passwordFollowsRule(pwdTxt->text())) return alertShowWithMsg("请填写6-18位英文数字下划线组成的密码");
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/retrieve/retrievepwd"), "POST",
                                    paramDic(Value::object({{"pwd", pwdTxt->text()}})), self(),
                                    handler(&YTNewForgetPwdz_ResetViewController::Successful),
                                    handler(&YTNewForgetPwdz_ResetViewController::Failure), view());
}

void YTNewForgetPwdz_ResetViewController::Successful(const Value&) {
    auto nav = navigationController();
    if (!nav) return;
    for (auto& vc : nav->viewControllers())
        if (std::dynamic_pointer_cast<YTNewLogonViewController>(vc)) {
            nav->popToViewController(vc, true);
            return;
        }
}

void YTNewForgetPwdz_ResetViewController::Failure(const Value& failure) {
    alertShowWithMsg(failure["msg"].stringValue());
}
