/*
 * Builds a contact form in code around a loaded layout, fills it from the signed-in user and the
 * stored contact, then checks it and hands the result back. The confirm button runs FaSongCilck,
 * which stores the record, posts it under kAnswer and pops the screen. The editing delegates and
 * the keyboard observers work together through textIndex: it is set as an input is about to start
 * editing and read when the keyboard comes up, to decide how far to scroll. The view members are
 * filled in by viewDidLoad, so nothing that touches them may run earlier.
 */
#include "earlier/booking/YTContactInformationViewController.h"

#include <algorithm>
#include <memory>
#include <string>

#include "earlier/booking/PageParts.h"
#include "earlier/booking/PaymentPanel.h"
#include "earlier/booking/ServiceBookingParts.h"
#include "earlier/booking/StoredContact.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::parts;
using earlier::PaymentPanel;
using namespace earlier::servicebooking;

namespace {

const Color kBlue = Color::rgb(0, 156, 255);

}  // namespace

// The pattern is anchored at both ends, so an empty string fails, and so does a leading or
// trailing space. The part after the last dot needs two or more letters: a domain ending in
// .museum passes, one ending in .c does not. Being static, the pattern is built once, on the first
// call.
bool YTContactInformationViewController::emailAccepted(const std::string& email) {
    // Top-level domains of any length (".travel", ".museum") are real ones.
    static const Regex pattern("^[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}$");
    return pattern.matches(email);
}

void YTContactInformationViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    registerHomeParts();
    auto root = view();
    const double W = root->W(), H = root->H();
    auto bar = addNav("我的联系方式", kLeftBack, kNone);
    root->addSubview(bar);
    // The 64 taken off the height is repeated in keyboardWillShowFrame and hideKeyboard. Change
    // all three together, or the form changes height once the keyboard has come and gone.
    scrollView = std::make_shared<ScrollView>(Rect{0, bar->endY(), W, H - 64});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);
    auto form = loadXIB("HomeXIB", 73000);
    form->setBackgroundColor(Color::clear());
    // The width follows the screen while the height stays that of the layout; what comes below is
    // placed from form->endY().
    form->setFrame({0, 0, W, form->H()});
    scrollView->addSubview(form);
    for (int tag : {7300, 7302}) {
        if (auto v = form->viewWithTag(tag)) {
            v->setBackgroundColor(Color::clear());
            v->setBorderColor(Color::lightGray());
            v->setBorderWidth(1.5);
            v->setCornerRadius(15);
            v->setClipsToBounds(true);
        }
    }
    for (int tag = 7303; tag <= 7306; ++tag)
        if (auto v = form->viewWithTag(tag)) v->setBackgroundColor(Color::rgb(239, 239, 239));
    const Color blue = Color::rgb(31, 132, 223);
    const Value user = net::SignedInState::user();
    // Tags are the link to the layout. The frames above are skipped when absent, but these labels
    // and the four fields are used without a null check, so the layout must contain 7301, 7307,
    // 7308 to 7310 and 7320.
    nameLab = form->viewWithTagAs<Label>(7301);
    nameLab->textColor = blue;
    nameLab->setText(user["realName"].stringValue());
    phoneLab = form->viewWithTagAs<Label>(7307);
    phoneLab->textColor = blue;
    // The account's user_id is shown here and later sent as phone1; the number typed into phoneTxt
    // goes out separately as phone2.
    phoneLab->setText(user["user_id"].stringValue());
    passportTxt = form->viewWithTagAs<TextField>(7320);
    phoneTxt = form->viewWithTagAs<TextField>(7308);
    weixinTxt = form->viewWithTagAs<TextField>(7309);
    emailTxt = form->viewWithTagAs<TextField>(7310);
    for (auto [tf, kb] : {std::pair{passportTxt, KeyboardType::NumbersAndPunctuation},
                          std::pair{phoneTxt, KeyboardType::NumbersAndPunctuation},
                          std::pair{weixinTxt, KeyboardType::WebSearch}, std::pair{emailTxt, KeyboardType::EmailAddress}}) {
        tf->keyboardType = kb;
        tf->returnKeyType = ReturnKeyType::Done;
        tf->clearButtonMode = TextFieldViewMode::WhileEditing;
        tf->textColor = blue;
        // Being the delegate is what gets textIndex set when editing starts and lets the Done key
        // close the keyboard.
        tf->setDelegate(sharedAs<TextFieldDelegate>(this));
    }
    passportTxt->placeholder = "请输入你的护照号码";
    emailTxt->placeholder = "不建议使用QQ邮箱";

    // From here down each view takes its y from the end of the one above, so a taller layout
    // pushes the rest down without other changes.
    auto sep = line({10, form->endY() + 10, W - 20, 1}, Color::lightGray());
    scrollView->addSubview(sep);
    auto heading = plainLabel({0, sep->endY() + 20, W, 20}, "其他备注", 14, Color::gray(), TextAlignment::Center);
    scrollView->addSubview(heading);
    auto box = std::make_shared<View>(Rect{20, heading->endY() + 10, W - 40, 100});
    box->setBackgroundColor(Color::rgb(239, 239, 239));
    box->setBorderColor(Color::lightGray());
    box->setBorderWidth(1.5);
    box->setCornerRadius(15);
    box->setClipsToBounds(true);
    scrollView->addSubview(box);
    // Coordinates are relative to the box: 10 above, 80 of text and 10 below fill its height of
    // 100.
    consultTxt = std::make_shared<TextView>(Rect{20, 10, box->W() - 40, 80});
    consultTxt->setBackgroundColor(Color::clear());
    consultTxt->returnKeyType = ReturnKeyType::Done;
    consultTxt->setDelegate(sharedAs<TextViewDelegate>(this));
    box->addSubview(consultTxt);
    PlaceholderLab = plainLabel({22, 10, box->W() - 40, 60},
                                "您可以在这里标注你的特殊要求。比如是否需要接机、包车等,以及需要对方知晓的其他细节", 13,
                                Color::lightGray());
    PlaceholderLab->numberOfLines = 0;
    // The hint lies over the text view, so it must let touches through, or tapping on it would not
    // start editing.
    PlaceholderLab->setUserInteractionEnabled(false);
    box->addSubview(PlaceholderLab);
    fasongBtn = roundButton({20, box->endY() + 20, W - 40, 50}, "确定", kBlue);
    fasongBtn->setBorderWidth(1);
    fasongBtn->addTarget(this, &YTContactInformationViewController::FaSongCilck, TouchUpInside);
    scrollView->addSubview(fasongBtn);
    // Leaves 20 points under the button when scrolled to the end.
    scrollView->setContentSize({W, fasongBtn->endY() + 20});

    auto& center = NotificationCenter::defaultCenter();
    // The closures hold the screen weakly, so they do not keep it alive, and me() gives null once
    // it is gone. Inside them, form is this controller, not the loaded layout above.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto me = [weak] { return std::static_pointer_cast<YTContactInformationViewController>(weak.lock()); };
    center.addObserver(shared_from_this(), kKeyboardWillShowNotification, [me](const Notification& n) {
        if (auto form = me()) form->keyboardWillShowFrame(n.userInfo);
    });
    center.addObserver(shared_from_this(), kKeyboardWillHideNotification, [me](const Notification& n) {
        if (auto form = me()) form->hideKeyboard(n.userInfo);
    });
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget([me](const GestureRecognizerPtr&) {
        if (auto form = me()) form->tap();
    });
    // Lets the touch go on to the view under it, so a press on the confirm button still counts
    // while the same tap closes the keyboard.
    tap->cancelsTouchesInView = false;
    root->addGestureRecognizer(tap);

    // Runs after the fields exist. Anything other than an object leaves them as they are; the
    // remark is saved with the record but not filled in again here.
    const Value kept = earlier::storedContact();
    if (kept.isObject()) {
        phoneTxt->setText(kept["phone2"].stringValue());
        weixinTxt->setText(kept["weixin"].stringValue());
        emailTxt->setText(kept["emailtxt"].stringValue());
        passportTxt->setText(kept["passportNo"].stringValue());
    }
}

void YTContactInformationViewController::tap() { view()->endEditing(true); }

// Shrinks the scroll view to the space above the keyboard, then scrolls to suit textIndex. With a
// view 667 high and a keyboard of 216, the height becomes 667 - 64 - 216 = 387; content of 700
// then gives a bottom offset of 313. Index 1 scrolls to 230 and index 2 to 313. With content of
// 500 the bottom is 113, so 230 is cut to 113. Index 0, the passport field, leaves the form where
// it is.
void YTContactInformationViewController::keyboardWillShowFrame(const Value& info) {
    if (textIndex == 0) return;
    const double keyboard = info["frameEnd"]["height"].doubleValue();
    scrollView->setFrame({scrollView->X(), scrollView->Y(), scrollView->W(), view()->H() - 64 - keyboard});
    // Content shorter than the view would give a negative limit, and std::clamp requires its upper
    // bound not to be below the lower one.
    const double bottom = std::max(0.0, scrollView->contentSize().height - scrollView->H());
    const double y = textIndex == 1 ? 230 : bottom;
    scrollView->setContentOffset({0, std::clamp(y, 0.0, bottom)}, true);
}

// Restores the full height and returns to the top, also when the passport field was being edited
// and nothing had moved.
void YTContactInformationViewController::hideKeyboard(const Value&) {
    scrollView->setFrame({scrollView->X(), scrollView->Y(), scrollView->W(), view()->H() - 64});
    scrollView->setContentOffset({0, 0}, true);
}

// Checks run from top to bottom and stop at the first failure, so one message is shown per press.
// The first three fields need only be non-empty, so a single space passes; the remark may be left
// blank.
void YTContactInformationViewController::FaSongCilck() {
    view()->endEditing(true);
    if (passportTxt->text().empty()) return alertShowWithMsg("请填写你的护照号码");
    if (phoneTxt->text().empty()) return alertShowWithMsg("请填写备用电话");
    if (weixinTxt->text().empty()) return alertShowWithMsg("请填写你的微信号");
    if (!emailAccepted(emailTxt->text())) return alertShowWithMsg("请填写正确的邮箱号");
    // viewDidLoad reads passportNo, phone2, weixin and emailtxt back under these same keys, so
    // rename them in both places.
    const Value record = Value::object({{"passportNo", passportTxt->text()},
                                        {"name", nameLab->text()},
                                        {"phone1", phoneLab->text()},
                                        {"phone2", phoneTxt->text()},
                                        {"weixin", weixinTxt->text()},
                                        {"emailtxt", emailTxt->text()},
                                        {"consult", consultTxt->text()}});
    // Stored before it is posted, so an observer that reads the stored contact already finds this
    // one.
    earlier::storeContact(record);
    NotificationCenter::defaultCenter().post(kAnswer, record);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// The field is recognised by its address. The index has to be set before editing begins, because
// keyboardWillShowFrame reads it when the keyboard appears.
bool YTContactInformationViewController::textFieldShouldBeginEditing(TextField& tf) {
    textIndex = &tf == passportTxt.get() ? 0 : 1;
    return true;
}

bool YTContactInformationViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

// Index 2 makes the keyboard handler scroll to the bottom, where the remark box is.
bool YTContactInformationViewController::textViewShouldBeginEditing(TextView&) {
    textIndex = 2;
    return true;
}

// The caret moves as text is typed or deleted, so this hook is enough to hide the hint at the
// first character and bring it back when the box is empty.
void YTContactInformationViewController::textViewDidChangeSelection(TextView& tv) {
    PlaceholderLab->setText(tv.text().empty()
                                ? "你可以注明一些出行的需求，比如明确出行的目的安排行程，是否接机，是否需要包车等等"
                                : "");
}

// A lone newline is taken as the Done key: editing ends and false keeps the newline out of the
// text. Pasted text with a newline among other characters is not equal to it and goes in
// unchanged.
bool YTContactInformationViewController::textViewShouldChangeTextInRange(TextView& tv, Range, const std::string& text) {
    if (text == "\n") {
        tv.resignFirstResponder();
        return false;
    }
    return true;
}
