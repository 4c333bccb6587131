/*
 * Builds three secure entry rows in a scroll view, checks them on submission and posts the old and
 * new password. Keyboard notifications shrink and restore the scroll view, using the row edge
 * noted when a field begins editing. Success signs the user out and brings up the log-in screen
 * over the root screen; failure keeps this screen and shows a message.
 */
#include "account/YTChangePasswordViewController.h"

#include "net/SignedInState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/ChatClient.h"
#include "platform/ui/Keyboard.h"
#include "screenkit/AccountForms.h"

using namespace plat;

YTChangePasswordViewController::~YTChangePasswordViewController() {
    // Covers a screen destroyed without viewDidDisappear having removed its observers.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void YTChangePasswordViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->bounds().width();
    const double H = root->bounds().height();
    navView = addNav("修改密码", kLeftBack, kRightText);
    nav_rightBtn->setTitle("修改");
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));
    root->addSubview(navView);

    scrollView = std::make_shared<ScrollView>(Rect{0, kBarHeight, W, H - kBarHeight});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);

    auto me = sharedAs<TextFieldDelegate>(this);
    // y of each row; the last two read as one group.
    const double rows[3] = {15, 85, 135};
    const char* captions[3] = {"原密码", "新密码", "确认密码"};
    const char* placeholders[3] = {"请输入原密码", "请输入新密码", "请确认密码"};
    std::shared_ptr<TextField> fields[3];
    for (int i = 0; i < 3; ++i) {
        auto row = std::make_shared<View>(Rect{0, rows[i], W, 50});
        row->setBackgroundColor(Color::white());
        // The third row's top line, inset by 15, is the divider inside the group, so the second
        // row draws no bottom line of its own.
        row->addSubview(account::hairline({i == 2 ? 15.0 : 0.0, 0, i == 2 ? W - 15 : W, 1}));
        if (i != 1) row->addSubview(account::hairline({0, 49, W, 1}));
        auto field = std::make_shared<TextField>(Rect{15, 0, W - 30, 50});
        field->setTag(300 + i);
        field->font = Font::system(16);
        account::setUpField(*field, KeyboardType::NamePhonePad, placeholders[i], true);
        auto caption = std::make_shared<Label>(Rect{0, 0, 70, 20});
        caption->font = Font::system(16);
        caption->setText(captions[i]);
        field->setLeftView(caption);
        field->leftViewMode = TextFieldViewMode::Always;
        field->setDelegate(me);
        row->addSubview(field);
        scrollView->addSubview(row);
        fields[i] = field;
    }
    oldPasswordTxt = fields[0];
    passwordTxt = fields[1];
    pwdTxt = fields[2];

    account::addTapHandler(*root, this, &YTChangePasswordViewController::tap);

    // The handlers capture a weak pointer, so they don't keep the screen alive, and a notification
    // arriving after its end does nothing.
    auto weak = weak_from_this();
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(shared_from_this(), kKeyboardWillShowNotification, [weak](const Notification& n) {
        if (auto s = std::static_pointer_cast<YTChangePasswordViewController>(weak.lock())) s->keyboardWasShown(n.userInfo);
    });
    center.addObserver(shared_from_this(), kKeyboardWillHideNotification, [weak](const Notification& n) {
        if (auto s = std::static_pointer_cast<YTChangePasswordViewController>(weak.lock()))
            s->keyboardWillBeHidden(n.userInfo);
    });
}

void YTChangePasswordViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    // Other disappearances must keep the observers, because only viewDidLoad adds them and it
    // doesn't run again on return.
    if (account::offNavigationStack(*this)) NotificationCenter::defaultCenter().removeObserver(this);
}

void YTChangePasswordViewController::textFieldDidBeginEditing(TextField& tf) {
    // The row's bottom edge in scroll content coordinates: 65, 135 or 185. keyboardWasShown
    // compares it with the height left visible.
    if (auto row = tf.superview()) scrollHT = row->frame().maxY();
}

void YTChangePasswordViewController::keyboardWasShown(const Value& userInfo) {
    const double W = view()->bounds().width();
    const double height = view()->bounds().height() - kBarHeight - userInfo["frameEnd"]["height"].doubleValue();
    scrollView->setFrame({0, kBarHeight, W, height});
    // Scrolls just far enough to bring the row's bottom to the visible edge. With a view 480 high,
    // a 64-point bar and a keyboard of 253, 163 points remain, so the third row (185) scrolls by
    // 22 and the second (135) stays put.
    if (scrollHT > height) scrollView->setContentOffset({0, scrollHT - height}, true);
}

void YTChangePasswordViewController::keyboardWillBeHidden(const Value&) {
    const double W = view()->bounds().width();
    scrollView->setFrame({0, kBarHeight, W, view()->bounds().height() - kBarHeight});
}

bool YTChangePasswordViewController::textFieldShouldChangeCharactersInRange(TextField&, Range range,
                                                                            const std::string&) {
    // Judged by where the edit starts: 0 to 19 pass, 20 and above are refused, so typing at the
    // end stops once the field holds 20.
    return range.location < 20;
}

bool YTChangePasswordViewController::textFieldShouldReturn(TextField&) {
    view()->endEditing(true);
    return true;
}

void YTChangePasswordViewController::tap() { view()->endEditing(true); }

void YTChangePasswordViewController::PreservationClick(ViewPtr) {
    view()->endEditing(true);
    // The checks run in order and the first problem ends the method with its message, before any
    // request is made. An empty string from newPasswordProblem means the new pair is accepted.
    if (oldPasswordTxt->text().empty()) return alertShowWithMsg("请输入你的原密码");
    const std::string problem = account::newPasswordProblem(passwordTxt->text(), pwdTxt->text());
    if (!problem.empty()) return alertShowWithMsg(problem);
    for (auto& f : {oldPasswordTxt, passwordTxt, pwdTxt}) f->resignFirstResponder();
    // The confirmation is only compared on the device; the request carries the old and the new
    // password.
    const Value args = Value::object({{"oldpwd", oldPasswordTxt->text()}, {"newpwd", passwordTxt->text()}});
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/retrieve/newpwd"), "POST", paramDic(args), self(),
                                    handler(&YTChangePasswordViewController::Successful),
                                    handler(&YTChangePasswordViewController::Failure), view());
}

void YTChangePasswordViewController::Successful(const Value&) {
    // Fetched before the pop because it is needed again afterwards to find the root screen.
    auto nav = navigationController();
    if (nav) nav->popToRootViewControllerAnimated(false);
    NotificationCenter::defaultCenter().post("SetUpViewController");
    net::SignedInState::signOut();
    ChatClient::shared().logoff(true);
    // Popped, this screen is in no window any more: the log-in screen comes
    // over the root screen.
    YTBaseViewController* presenter = this;
    if (nav && !nav->viewControllers().empty())
        if (auto root = dynamic_cast<YTBaseViewController*>(nav->viewControllers().front().get())) presenter = root;
    presenter->needLogin();
}

void YTChangePasswordViewController::Failure(const Value& failure) {
    // This code gets its own path: LoginLoadData is called and a fixed text asks for another try.
    // The password request isn't repeated here, so the user has to submit again. Other codes show
    // the message that came with the failure.
    if (failure["errCode"].stringValue() == "0107") {
        LoginLoadData();
        alertShowWithMsg("修改密码失败，请在试一次");
        return;
    }
    alertShowWithMsg(failure["msg"].stringValue());
}
