#include "account/YTRegister_PwdViewController.h"

#include "account/AccountForms.h"
#include "platform/media/ImageCodec.h"

using namespace plat;

namespace {
const Color kLine = Color::rgb(216, 216, 216);

ViewPtr hairline(Rect frame) {
    auto l = std::make_shared<View>(frame);
    l->setBackgroundColor(kLine);
    return l;
}
}  // namespace

void YTRegister_PwdViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->bounds().width();
    root->addSubview(addNav("注册", kLeftBack, kNone));

    auto panel = std::make_shared<View>(Rect{0, 79, W, 103});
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
        auto field = std::make_shared<TextField>(Rect{80, y, W - 90, 50});
        account::setUpField(*field, KeyboardType::NumbersAndPunctuation, placeholder, true);
        field->font = Font::system(15);
        field->setDelegate(me);
        panel->addSubview(field);
        return field;
    };
    passwrodTxt = row(1, "登录密码", "请输入登录密码(6-18位)");
    pwdTxt = row(52, "确认密码", "请确认账号登录密码(6-18位)");

    auto done = std::make_shared<Button>(Rect{10, 222, W - 20, 50});
    done->setTitle("完成注册");
    done->setBackgroundImage(imageNamed("bg_ksts")->withCapInsets({10, 10, 10, 10}));
    done->addTarget(this, &YTRegister_PwdViewController::completeCilck, TouchUpInside);
    root->addSubview(done);

    auto tapper = std::make_shared<TapGestureRecognizer>();
    tapper->addTarget(this, &YTRegister_PwdViewController::tap);
    tapper->cancelsTouchesInView = false;
    root->addGestureRecognizer(tapper);
}

void YTRegister_PwdViewController::tap() { view()->endEditing(true); }

bool YTRegister_PwdViewController::textFieldShouldChangeCharactersInRange(TextField&, Range range, const std::string&) {
    return range.location < 18;
}

bool YTRegister_PwdViewController::textFieldShouldReturn(TextField&) {
    view()->endEditing(true);
    return true;
}

void YTRegister_PwdViewController::completeCilck(ViewPtr) {
    if (passwrodTxt->text() != pwdTxt->text()) return alertShowWithMsg("两次输入的密码不一致");
    if (!account::passwordFollowsRule(pwdTxt->text())) return alertShowWithMsg("请填写6-18位英文数字下划线组成的密码");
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
    auto weak = weak_from_this();
    RunLoop::main().after(1.0, [weak] {
        auto me = weak.lock();
        if (!me) return;
        if (auto nav = me->navigationController()) nav->popToRootViewControllerAnimated(true);
    });
}

void YTRegister_PwdViewController::PwdFailure(const Value& failure) { alertShowWithMsg(failure["msg"].stringValue()); }
