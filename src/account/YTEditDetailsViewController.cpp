/*
 * Edits one field of the personal data, chosen by indexAry, and hands the text back by one of
 * three routes. A table indexed by that value gives the title, length limit and record key, and
 * viewDidLoad creates either a text view or a text field. On save, a field with a key goes to the
 * server and reaches the account record after the server accepts it; the introduction travels in a
 * notification, and the payment account and occupation go to returnTextBlock. When a lapsed login
 * has been renewed, the current text is sent again.
 */
#include "account/YTEditDetailsViewController.h"

#include "net/Envelope.h"
#include "net/SignedInState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"

using namespace plat;

namespace {

const Color kLineGrey = Color::rgb(216, 216, 216);

// Entries follow the order of the Field enum in the header, so a row inserted or moved here gives
// other fields the wrong title, limit and key unless the enum changes with it.
struct FieldInfo {
    const char* label;
    size_t maxLength;  // 0: no limit
    const char* key;   // "" : not sent
};

// By index; the phone (8) has its own editor row so the phone row never edits the introduction.
const FieldInfo kFields[] = {
    {"昵称", 10, "nickName"},    {"真实姓名", 10, "realName"}, {"身份证号码", 30, "card_num"},
    {"个人简介", 80, ""},        {"年龄", 2, "age"},           {"支付宝账号", 0, ""},
    {"身份/职业", 50, ""},       {"家庭住址", 100, "address"}, {"手机号码", 11, "user_id"},
};

// With nine entries, indexes 0 to 8 find a row. An index such as -1 or 9 gives null, which the
// three lookups below turn into an empty title, no limit and an empty key.
const FieldInfo* info(int64_t index) {
    if (index < 0 || index >= int64_t(std::size(kFields))) return nullptr;
    return &kFields[index];
}

ViewPtr hairline(double y, double w) {
    auto v = std::make_shared<View>(Rect{0, y, w, 1});
    v->setBackgroundColor(kLineGrey);
    return v;
}

}  // namespace

std::string YTEditDetailsViewController::label(int64_t index) {
    auto f = info(index);
    return f ? f->label : "";
}

size_t YTEditDetailsViewController::maxLength(int64_t index) {
    auto f = info(index);
    return f ? f->maxLength : 0;
}

std::string YTEditDetailsViewController::recordKey(int64_t index) {
    auto f = info(index);
    return f ? f->key : "";
}

void YTEditDetailsViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    auto bar = addNav(label(indexAry), kLeftBack, kRightText);
    root->addSubview(bar);
    nav_rightBtn->setTitle("保存");
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));
    nav_rightBtn->setImage(nullptr);
    titleLab->setText(label(indexAry));

    const double W = root->W();
    const double top = bar->endY() + 15;
    // The introduction is the multi-line case and returns early, so one of detailsTextView and
    // detailsTextField stays null. currentText() tells the two layouts apart by that.
    if (indexAry == kIntroduction) {
        auto box = std::make_shared<View>(Rect{0, top, W, 180});
        box->setBackgroundColor(Color::white());
        box->addSubview(hairline(0, W));
        box->addSubview(hairline(179, W));
        detailsTextView = std::make_shared<TextView>(Rect{10, 1, W - 20, 178});
        detailsTextView->font = Font::system(14);
        detailsTextView->returnKeyType = ReturnKeyType::Done;
        detailsTextView->setText(neiRongTxt);
        detailsTextView->setDelegate(sharedAs<TextViewDelegate>(this));
        placeholderLab = std::make_shared<Label>(Rect{5, 10, detailsTextView->W(), 20});
        placeholderLab->font = Font::system(14);
        placeholderLab->textColor = Color::white(200 / 255.0);
        // Text passed in leaves the hint blank from the start; later textViewDidChangeSelection
        // switches it on and off with the content.
        if (neiRongTxt.empty()) placeholderLab->setText("请输入你的个人简介(80字以内)");
        detailsTextView->addSubview(placeholderLab);
        box->addSubview(detailsTextView);
        root->addSubview(box);
        return;
    }
    auto box = std::make_shared<View>(Rect{0, top, W, 50});
    box->setBackgroundColor(Color::white());
    box->addSubview(hairline(0, W));
    box->addSubview(hairline(49, W));
    detailsTextField = std::make_shared<TextField>(Rect{10, 0, W - 20, 50});
    detailsTextField->textAlignment = TextAlignment::Center;
    detailsTextField->font = Font::system(14);
    detailsTextField->placeholder = "请填写你的" + label(indexAry);
    detailsTextField->setText(neiRongTxt);
    detailsTextField->returnKeyType = ReturnKeyType::Done;
    detailsTextField->clearButtonMode = TextFieldViewMode::WhileEditing;
    if (indexAry == kAge) detailsTextField->keyboardType = KeyboardType::NumberPad;
    if (indexAry == kPhone) detailsTextField->keyboardType = KeyboardType::PhonePad;
    // An ID number already filled in opens masked. The first edit turns masking off in
    // textFieldChanged, so the user can read what is being typed.
    if (indexAry == kCardNum) {
        detailsTextField->keyboardType = KeyboardType::NumbersAndPunctuation;
        detailsTextField->secureTextEntry = true;
    }
    detailsTextField->setDelegate(sharedAs<TextFieldDelegate>(this));
    detailsTextField->addTarget(this, &YTEditDetailsViewController::textFieldChanged, EditingChanged);
    box->addSubview(detailsTextField);
    root->addSubview(box);
}

void YTEditDetailsViewController::touchesBegan(Point p) {
    ViewController::touchesBegan(p);
    view()->endEditing(true);
}

// Gives an empty string before viewDidLoad has created a control.
std::string YTEditDetailsViewController::currentText() const {
    if (detailsTextView) return detailsTextView->text();
    if (detailsTextField) return detailsTextField->text();
    return {};
}

// ---- limits ----

bool YTEditDetailsViewController::textFieldShouldChangeCharactersInRange(TextField&, Range range,
                                                                         const std::string&) {
    // Looks at where the edit starts, not at the length of the result. With a limit of 10, an edit
    // at location 9 passes and one at 10 is refused; a long paste at location 5 passes too, and
    // textFieldChanged then cuts the result.
    size_t limit = maxLength(indexAry);
    return limit == 0 || range.location < limit;
}

void YTEditDetailsViewController::textFieldChanged(ViewPtr) {
    if (!detailsTextField) return;
    if (indexAry == kCardNum) detailsTextField->secureTextEntry = false;
    size_t limit = maxLength(indexAry);
    // Runs after the edit and enforces the limit on the whole text: 14 units pasted into an empty
    // nickname become the first 10. The test for a zero limit matters, because the payment account
    // has none and would otherwise be cut to nothing.
    if (limit && detailsTextField->textLength() > limit)
        detailsTextField->setText(truncateUtf16(detailsTextField->text(), limit));
}

bool YTEditDetailsViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

bool YTEditDetailsViewController::textViewShouldChangeTextInRange(TextView& tv, Range, const std::string& replacement) {
    // The Done key of a text view arrives as a newline, so a lone newline closes the keyboard and
    // is kept out of the text. Pasted text that merely contains a newline does not match and goes
    // in.
    if (replacement == "\n") {
        tv.resignFirstResponder();
        return false;
    }
    return true;
}

void YTEditDetailsViewController::textViewDidChange(TextView& tv) {
    // The limit can be fixed to the introduction's 80 because no other field creates a text view.
    size_t limit = maxLength(kIntroduction);
    if (tv.textLength() > limit) tv.setText(truncateUtf16(tv.text(), limit));
}

void YTEditDetailsViewController::textViewDidChangeSelection(TextView& tv) {
    if (placeholderLab) placeholderLab->setText(tv.text().empty() ? "请输入你的个人简介(80字以内)" : "");
}

// ---- saving ----

void YTEditDetailsViewController::PreservationClick(ViewPtr) {
    const std::string text = currentText();
    auto pop = [this] {
        if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    };
    switch (indexAry) {
        case kIntroduction:
            // Returning with the alert skips pop(), so the screen stays open for another try.
            if (text.empty()) return alertShowWithMsg("你未输入任何内容");
            NotificationCenter::defaultCenter().post(kChangedNotification, Value::object({{"jianjie", text}}), {},
                                                     self());
            pop();
            return;
        case kAlipay:
            if (!matchesWhole("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}", text) &&
                !matchesWhole("1\\d{10}", text))
                return alertShowWithMsg("请输入正确的支付宝账号");
            if (returnTextBlock) returnTextBlock(text);
            pop();
            return;
        case kOccupation:
            if (text.empty()) return alertShowWithMsg("你未输入任何内容");
            if (returnTextBlock) returnTextBlock(text);
            pop();
            return;
        // Nothing is popped here: Successful closes the screen once the server has accepted the
        // value, so a refused value stays in the editor.
        default:
            if (text.empty()) return alertShowWithMsg("你未输入任何内容");
            send(text);
            return;
    }
}

void YTEditDetailsViewController::send(const std::string& text) {
    const std::string key = recordKey(indexAry);
    // An empty key means the field is handed back locally. This also stops LoginSuccessful, which
    // calls send() for any index, from posting such a field.
    if (key.empty()) return;
    // Kept because the control can still be edited while the request runs; Successful must store
    // the value that was sent, not the one now on screen.
    sentText_ = text;
    Value args = Value::object();
    args.set(key, text);
    net::RQHttpKit::AsyncRequestApi("/personal/userDataUpdate", "POST", paramDic(args), self(),
                                    handler(&YTEditDetailsViewController::Successful),
                                    handler(&YTEditDetailsViewController::Failure), view());
}

void YTEditDetailsViewController::Successful(const Value&) {
    // The record is patched before the notification is posted, so an observer that rereads the
    // record finds the new value.
    net::SignedInState::patchUser(recordKey(indexAry), sentText_);
    NotificationCenter::defaultCenter().post(kChangedNotification, {}, {}, self());
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void YTEditDetailsViewController::Failure(const Value& failure) {
    // A lapsed login ends here without an alert; LoginSuccessful picks the save up again.
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTEditDetailsViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    const std::string text = currentText();
    if (!text.empty()) send(text);
}
