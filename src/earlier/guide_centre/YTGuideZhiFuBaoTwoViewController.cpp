/*
 * Builds the form where an Alipay account is typed twice and sends it to the server once both
 * entries agree. A tap on the button runs ConfirmCilck, which checks the fields and calls
 * LoadDatas; the answer comes back to Successful or Failure. Success copies the account into the
 * signed-in user's record and goes back in the navigation stack, while a new sign-in runs
 * LoadDatas again. The scroll offset follows the keyboard: a field that starts editing moves the
 * form up, and the hide notification moves it back.
 */
#include "earlier/guide_centre/YTGuideZhiFuBaoTwoViewController.h"

#include <memory>
#include <string>

#include "earlier/guide_centre/PayoutParts.h"
#include "net/SignedInState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::payout;

namespace earlier {

namespace {

const Color kHeadingGrey = Color::rgb(66, 66, 66);

}  // namespace

YTGuideZhiFuBaoTwoViewController::~YTGuideZhiFuBaoTwoViewController() {
    // The class has two bases, so the cast names the ViewController part explicitly. viewDidLoad
    // registered the observer under self(), and the removal has to name that same object.
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

void YTGuideZhiFuBaoTwoViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W();
    auto bar = addNav("我的支付宝", kLeftBack, kNone);
    scrollView = std::make_shared<ScrollView>(Rect{0, bar->endY(), W, root->H() - bar->endY()});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);
    // Added after the scroll view, so the bar lies on top of it.
    root->addSubview(bar);
    auto h1 = heading(10, W, "规则说明");
    scrollView->addSubview(h1);
    auto rules = rulesBox(h1->endY() + 10, W);
    scrollView->addSubview(rules);
    auto h2 = heading(rules->endY() + 10, W, "支付宝信息");
    scrollView->addSubview(h2);
    // Builds one bordered row but returns the text field inside it. The field's own frame is
    // relative to its box, so the rows below are placed by the superview's endY().
    auto field = [&](double y, const std::string& placeholder) {
        auto b = box(y, W, 50);
        b->setBorderWidth(1);
        b->setBorderColor(Color::rgb(210, 210, 210));
        b->setBackgroundColor(Color::white());
        auto f = std::make_shared<TextField>(Rect{5, 0, b->W() - 10, 50});
        f->font = Font::system(14);
        f->textColor = kHeadingGrey;
        f->placeholder = placeholder;
        f->clearButtonMode = TextFieldViewMode::WhileEditing;
        f->returnKeyType = ReturnKeyType::Done;
        f->setDelegate(sharedAs<TextFieldDelegate>(this));
        b->addSubview(f);
        scrollView->addSubview(b);
        return f;
    };
    zhifubaotxt = field(h2->endY() + 10, "支付宝账号");
    zfbtxt = field(zhifubaotxt->superview()->endY() + 20, "确认支付宝账号");
    confirmBtn = wideButton(zfbtxt->superview()->endY() + 20, W, "确认");
    confirmBtn->addTarget(this, &YTGuideZhiFuBaoTwoViewController::ConfirmCilck, TouchUpInside);
    scrollView->addSubview(confirmBtn);
    scrollView->setContentSize({W, confirmBtn->endY() + 20});
    // The notification centre keeps the block, so it captures a weak pointer. A strong one would
    // keep this screen alive, and the destructor that removes the observer would not run.
    std::weak_ptr<YTGuideZhiFuBaoTwoViewController> weak =
        std::static_pointer_cast<YTGuideZhiFuBaoTwoViewController>(shared_from_this());
    NotificationCenter::defaultCenter().addObserver(self(), kKeyboardWillHideNotification, [weak](const Notification&) {
        if (auto me = weak.lock()) me->hideKeyboard();
    });
}

void YTGuideZhiFuBaoTwoViewController::touchesBegan(Point p) {
    ViewController::touchesBegan(p);
    view()->endEditing(true);
}

bool YTGuideZhiFuBaoTwoViewController::textFieldShouldBeginEditing(TextField& tf) {
    // Short screens need a larger shift: the second field scrolls to 140 there and to 60 on taller
    // ones. The first field scrolls on short screens only, to 70.
    const bool small = Screen::size().height <= 480;
    if (&tf == zhifubaotxt.get() && small) scrollView->setContentOffset({0, 70}, true);
    if (&tf == zfbtxt.get()) scrollView->setContentOffset({0, small ? 140.0 : 60.0}, true);
    return true;
}

bool YTGuideZhiFuBaoTwoViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

void YTGuideZhiFuBaoTwoViewController::hideKeyboard() { scrollView->setContentOffset({0, 0}, true); }

void YTGuideZhiFuBaoTwoViewController::ConfirmCilck(ViewPtr) {
    view()->endEditing(true);
    // Only the first field is tested for being empty: an empty second one then fails the
    // comparison below.
    if (zhifubaotxt->text().empty()) return alertShowWithMsg("请输入你的支付宝账号！");
    if (zhifubaotxt->text() != zfbtxt->text()) return alertShowWithMsg("两次输入的支付宝账号不一致！");
    LoadDatas();
}

// Reads the field when it is called, so a repeat after a sign-in sends what the field holds at
// that moment.
void YTGuideZhiFuBaoTwoViewController::LoadDatas() {
    net::RQHttpKit::AsyncRequestApi("/personal/upAliAcc", "POST",
                                    paramDic(Value::object({{"aliacc", zhifubaotxt->text()}})), self(),
                                    handler(&YTGuideZhiFuBaoTwoViewController::Successful),
                                    handler(&YTGuideZhiFuBaoTwoViewController::Failure), view());
}

void YTGuideZhiFuBaoTwoViewController::Successful(const Value& answer) {
    const Value body = answer["respBody"];
    // Only texts the server gave replace what is stored; the record stays whole.
    auto take = [&](const char* key, const std::string& fallback) {
        const Value v = body[key];
        if (v.isString()) return net::SignedInState::patchUser(key, v.stringValue());
        if (v.isNumber()) return net::SignedInState::patchUser(key, v.stringValue());
        // Reached when the answer holds neither a text nor a number for the key. The account then
        // falls back to what was typed, while the other two keys pass an empty fallback and keep
        // their stored values.
        if (!fallback.empty()) net::SignedInState::patchUser(key, fallback);
    };
    take("aliacc_Num", "");
    take("aliacc", zhifubaotxt->text());
    take("aliacc_Time", "");
    alertShowWithMsg("支付宝账号设置成功");
    leaveAfter(1.0, [](NavigationController& nav) {
        const auto& stack = nav.viewControllers();
        // Index 1 is the screen just above the root. In a stack of four, two screens are popped;
        // with fewer than two nothing happens.
        if (stack.size() >= 2) nav.popToViewController(stack[1], true);
    });
}

void YTGuideZhiFuBaoTwoViewController::Failure(const Value& answer) {
    // When the helper has dealt with a lapsed sign-in, no error message is shown on top of it.
    if (loginAgainIfLapsed(answer)) return;
    alertShowWithMsg(answer["msg"].stringValue());
}

void YTGuideZhiFuBaoTwoViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    LoadDatas();
}

}  // namespace earlier
