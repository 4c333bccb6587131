/*
 * Builds the log-in, registration and forgotten-password forms in code and ties their parts to
 * screens by number: each builder gives its views fixed tags, ensureRegisterNib() registers the
 * builders with NibParts, and a lookup such as bindCountryAndPhone() finds the views again by the
 * same tags. The helpers after that work on views handed to them: they size the scroll view around
 * the keyboard, move along the navigation stack and lay out password rows. Password checks and the
 * masking of answers for the log keep no state. SmsCountdown does keep state: it needs create()
 * before start(), its callback is expected to call tick(), and stop() ends it.
 */
#include "screenkit/AccountForms.h"

#include <algorithm>
#include <cctype>

#include "net/SignedInState.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "screenkit/NibParts.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace account {

namespace {

// The three forms are laid out for this fixed width, not for the screen's. Margins are taken from
// it: a field at x 15 with width kW - 30 is 290 wide and ends 15 short of the right edge.
constexpr double kW = 320;
constexpr double kBar = YTBaseViewController::kBarHeight;
const Color kLine = Color::rgb(216, 216, 216);
const Color kBlue = Color::rgb(27, 158, 249);

ViewPtr line(double y) { return hairline({0, y, kW, 1}); }

std::shared_ptr<TextField> field(Rect frame, int64_t tag) {
    auto f = std::make_shared<TextField>(frame);
    f->setTag(tag);
    f->font = Font::system(15);
    return f;
}

std::shared_ptr<Button> button(Rect frame, int64_t tag, const std::string& title, Color color) {
    auto b = std::make_shared<Button>(frame);
    b->setTag(tag);
    b->setTitle(title);
    b->setTitleColor(color);
    b->titleLabel()->font = Font::system(14);
    return b;
}

std::shared_ptr<Label> label(Rect frame, int64_t tag) {
    auto l = std::make_shared<Label>(frame);
    l->setTag(tag);
    l->font = Font::system(15);
    return l;
}

// Country row (text under a transparent button), then the phone row with the
// dialling code at its left. Tags in the order: button, text, code, phone.
void countryAndPhone(View& form, double y, int64_t first) {
    // 101 is two 50-point rows and the 1-point line between them. The closing line at y + 101
    // falls just below, so whatever follows starts at y + 102.
    auto white = std::make_shared<View>(Rect{0, y, kW, 101});
    white->setBackgroundColor(Color::white());
    form.addSubview(white);
    form.addSubview(line(y));
    // bindCountryAndPhone() reads these same offsets from `first`, so a changed tag has to change
    // there too. The row button carries `first` itself although it is added last.
    form.addSubview(field({15, y, kW - 30, 50}, first + 1));
    form.addSubview(line(y + 50));
    form.addSubview(label({15, y + 51, 60, 50}, first + 2));
    form.addSubview(field({80, y + 51, kW - 95, 50}, first + 3));
    form.addSubview(line(y + 101));
    // Over the row's text, so the row takes the tap.
    auto row = std::make_shared<Button>(Rect{0, y, kW, 50});
    row->setTag(first);
    form.addSubview(row);
}

// From the top: the country and phone rows, then the code field with the
// get-code button (tags first + 4, first + 5).
void phoneAndCode(View& form, int64_t first) {
    countryAndPhone(form, 0, first);
    // 102 and 152 are absolute and hold only because the country row above is placed at y 0. The
    // button has the lower tag of the two: with first = 3600 it is 3604 and the field 3605, so a
    // form's own tags go on from 3606.
    form.addSubview(field({15, 102, kW - 145, 50}, first + 5));
    form.addSubview(button({kW - 125, 110, 115, 34}, first + 4, "获取短信验证码", kBlue));
    form.addSubview(line(152));
}

ViewPtr buildLogonForm() {
    auto form = std::make_shared<View>(Rect{0, 0, kW, 420});
    form->setTag(kLogonFormTag);
    auto logo = std::make_shared<ImageView>(Rect{0, 20, kW, 90});
    logo->setTag(3500);
    form->addSubview(logo);
    // Uses up tags 3501 to 3504 and ends with a line at 231, which is why the password field below
    // starts at y 232 with tag 3505.
    countryAndPhone(*form, 130, 3501);
    auto pwd = field({15, 232, kW - 30, 50}, 3505);
    form->addSubview(pwd);
    form->addSubview(line(282));
    // White on no background: the button shows nothing until it gets a title and a picture, as
    // styleMainButton() gives.
    form->addSubview(button({15, 300, kW - 30, 44}, 3506, "", Color::white()));
    form->addSubview(button({15, 356, 100, 30}, 3507, "快速注册", kBlue));
    form->addSubview(button({kW - 115, 356, 100, 30}, 3508, "忘记密码?", kBlue));
    return form;
}

ViewPtr buildRegisterForm() {
    auto form = std::make_shared<View>(Rect{0, 0, kW, 400});
    form->setTag(kRegisterFormTag);
    phoneAndCode(*form, 3600);
    form->addSubview(field({15, 153, kW - 30, 50}, 3606));
    form->addSubview(line(203));
    form->addSubview(button({10, 215, 30, 30}, 3607, "", kBlue));
    form->addSubview(button({45, 215, 90, 30}, 3608, "《免责声明》", kBlue));
    form->addSubview(button({140, 215, 90, 30}, 3609, "《用户协议》", kBlue));
    form->addSubview(button({10, 265, kW - 20, 50}, 3610, "", Color::white()));
    form->addSubview(button({kW - 160, 330, 150, 30}, 3611, "已有账号，去登录", kBlue));
    return form;
}

ViewPtr buildForgetForm() {
    auto form = std::make_shared<View>(Rect{0, 0, kW, 153});
    form->setTag(kForgetFormTag);
    phoneAndCode(*form, 3700);
    return form;
}

}  // namespace

// Each form is looked up by its own tag before it is added, so repeated calls add nothing, and a
// form that is already there does not keep the others out.
void ensureRegisterNib() {
    if (!NibParts::has("RegisterXIB", kLogonFormTag)) NibParts::add("RegisterXIB", kLogonFormTag, buildLogonForm);
    if (!NibParts::has("RegisterXIB", kRegisterFormTag))
        NibParts::add("RegisterXIB", kRegisterFormTag, buildRegisterForm);
    if (!NibParts::has("RegisterXIB", kForgetFormTag)) NibParts::add("RegisterXIB", kForgetFormTag, buildForgetForm);
}

Value storedCountry() {
    const Value& v = UserDefaults::standard().objectForKey(net::kDefaultsAreaCode);
    // Anything stored that is not an object counts as no country, so callers need only test
    // isObject().
    return v.isObject() ? v : Value();
}

void showCountryRow(TextField& regionTxt, Label& regionLab, bool wideGapPrompt) {
    const Value country = storedCountry();
    if (country.isObject()) {
        regionTxt.setText("国   家    " + country["chinese"].stringValue());
        regionLab.setText("+" + country["code"].stringValue());
        return;
    }
    regionTxt.setText(std::string(wideGapPrompt ? "国   家" : "国  家") + "    选择你所在的国家或地区");
    // Emptied as well, or the code of a country shown earlier would stay beside the prompt.
    regionLab.setText("");
}

// viewAt() returns a fresh view for a missing tag, so the rows can be dereferenced here without a
// null check.
CountryPhoneRows bindCountryAndPhone(View& form, int64_t first) {
    CountryPhoneRows rows{viewAt<Button>(form, first), viewAt<TextField>(form, first + 1),
                          viewAt<Label>(form, first + 2), viewAt<TextField>(form, first + 3)};
    rows.regionTxt->setUserInteractionEnabled(false);
    rows.regionTxt->setRightView(std::make_shared<ImageView>(imageNamed("icon_more")));
    rows.regionTxt->rightViewMode = TextFieldViewMode::Always;
    setUpField(*rows.phoneTxt, KeyboardType::NumberPad, "请输入电话号码");
    return rows;
}

std::shared_ptr<ScrollView> addFormScrollView(View& root) {
    const double W = root.bounds().width();
    const double H = root.bounds().height();
    auto scroll = std::make_shared<ScrollView>(Rect{0, kBar, W, H - kBar});
    scroll->bounces = false;
    scroll->scrollEnabled = false;
    root.addSubview(scroll);
    return scroll;
}

// The frame is worked out anew from root on each call, so changing keyboard heights do not add up.
// With height 0 it equals the frame restoreBelowBar() sets, and the offset is left alone.
void fitAboveKeyboard(ScrollView& scroll, const View& root, double keyboardHeight, bool lift) {
    const double W = root.bounds().width();
    const double H = root.bounds().height();
    scroll.setFrame({0, kBar, W, H - kBar - keyboardHeight});
    // Nothing covers the form (a desktop keyboard): it stays under the pointer.
    if (lift && keyboardHeight > 0) scroll.setContentOffset({0, 140}, true);
}

void restoreBelowBar(ScrollView& scroll, const View& root) {
    const double W = root.bounds().width();
    const double H = root.bounds().height();
    scroll.setFrame({0, kBar, W, H - kBar});
    // The offset outlives a frame change, so the 140 points of a lift have to be taken back
    // explicitly.
    scroll.setContentOffset({0, 0}, true);
}

// Without a navigation controller the answer is true. The screen is compared by identity through
// shared_from_this(), so it must already be owned by a shared_ptr.
bool offNavigationStack(ViewController& screen) {
    auto nav = screen.navigationController();
    if (!nav) return true;
    const auto& stack = nav->viewControllers();
    return std::find(stack.begin(), stack.end(), screen.shared_from_this()) == stack.end();
}

void loginAgainOrAlert(YTBaseViewController& screen, const Value& failure) {
    if (screen.loginAgainIfLapsed(failure)) return;
    screen.alertString(plat::format("%@", failure["msg"]));
}

bool popToLogon(ViewController& from) {
    auto nav = from.navigationController();
    if (!nav) return false;
    // The log-in screen is recognised by its class name as text, so renaming that class means
    // changing this string. The loop returns right after the pop, which may alter the list being
    // walked.
    for (auto& vc : nav->viewControllers())
        if (vc->className() == "YTNewLogonViewController") {
            nav->popToViewController(vc, true);
            return true;
        }
    return false;
}

void styleMainButton(Button& button, const std::string& title) {
    button.setTitle(title);
    // The caps keep the outer 10 points of the picture unstretched; only its middle grows with the
    // button.
    button.setBackgroundImage(imageNamed("bg_ksts")->withCapInsets({10, 10, 10, 10}));
}

ViewPtr hairline(Rect frame) {
    auto l = std::make_shared<View>(frame);
    l->setBackgroundColor(kLine);
    return l;
}

// Three 1-point lines and two 50-point rows make 103: lines at 0, 51 and 102, rows at 1 and 52.
// `fieldInset` is taken off the full width while the fields start at x 80, so with W 320 an inset
// of 95 gives a field 225 wide that ends at 305.
PasswordPair addPasswordPair(View& root, double y, double fieldInset,
                             const std::shared_ptr<TextFieldDelegate>& delegate, const std::string& firstCaption,
                             const std::string& firstPlaceholder, const std::string& secondCaption,
                             const std::string& secondPlaceholder) {
    const double W = root.bounds().width();
    auto panel = std::make_shared<View>(Rect{0, y, W, 103});
    panel->setBackgroundColor(Color::white());
    panel->addSubview(hairline({0, 0, W, 1}));
    panel->addSubview(hairline({10, 51, W - 10, 1}));
    panel->addSubview(hairline({0, 102, W, 1}));
    root.addSubview(panel);
    auto row = [&](double rowY, const std::string& caption, const std::string& placeholder) {
        auto label = std::make_shared<Label>(Rect{10, rowY, 65, 50});
        label->font = Font::system(15);
        label->setText(caption);
        panel->addSubview(label);
        auto field = std::make_shared<TextField>(Rect{80, rowY, W - fieldInset, 50});
        setUpField(*field, KeyboardType::NumbersAndPunctuation, placeholder, true);
        field->font = Font::system(15);
        // Both fields report to the same delegate, which can tell them apart by comparing with the
        // returned `first` and `second`.
        field->setDelegate(delegate);
        panel->addSubview(field);
        return field;
    };
    PasswordPair pair{panel, nullptr, nullptr};
    pair.first = row(1, firstCaption, firstPlaceholder);
    pair.second = row(52, secondCaption, secondPlaceholder);
    return pair;
}

std::string newPasswordProblem(const std::string& password, const std::string& repeated) {
    if (password != repeated) return "两次输入的密码不一致";
    // The two are equal by now, so testing one tests both. Two empty entries pass the comparison
    // and are refused here.
    if (!passwordFollowsRule(repeated)) return "请填写6-18位英文数字下划线组成的密码";
    return "";
}

Value loggableAnswer(const Value& answer) {
    // Looked for anywhere in the lowercased key, so "accessToken" and "areaCode" are both masked.
    // A word added here must be in lower case, or it can never match.
    static const char* const kSecretWords[] = {"code", "pw", "pass", "token", "session", "secret", "cookie", "key"};
    auto secret = [](std::string key) {
        // std::tolower is undefined for negative values, which bytes of non-ASCII keys can be
        // where char is signed; hence the cast.
        for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // errCode says how the call went, nothing more.
        if (key == "errcode") return false;
        for (const char* w : kSecretWords)
            if (key.find(w) != std::string::npos) return true;
        return false;
    };
    if (answer.isArray()) {
        Value out = Value::array();
        for (const auto& item : answer.items()) out.push(loggableAnswer(item));
        return out;
    }
    if (!answer.isObject()) return answer;
    Value out = Value::object();
    // The key is tested before going deeper, so an object or array under a secret key is replaced
    // whole. {"errCode": 0, "data": {"token": "x"}} becomes {"errCode": 0, "data": {"token":
    // "***"}}.
    for (const auto& key : answer.keys()) out.set(key, secret(key) ? Value("***") : loggableAnswer(answer[key]));
    return out;
}

// Inside the brackets the dot is a plain full stop: "abc.12" passes with six characters, "abc12"
// is too short.
bool passwordFollowsRule(const std::string& text) { return matchesWhole("[A-Za-z0-9_.]{6,18}", text); }

// Writes secureTextEntry each time, so a later call without `secure` makes a password field
// readable.
void setUpField(TextField& f, KeyboardType keyboard, const std::string& placeholder, bool secure) {
    f.keyboardType = keyboard;
    f.returnKeyType = ReturnKeyType::Done;
    f.clearButtonMode = TextFieldViewMode::WhileEditing;
    f.placeholder = placeholder;
    f.secureTextEntry = secure;
}

void SmsCountdown::create(std::function<void()> onTick) {
    // Scheduled to fire in a second, then paused at once, so no tick comes before start().
    timer = RunLoop::main().scheduleTimer(1.0, true, [onTick = std::move(onTick)](Timer&) { onTick(); });
    pause();
}

// Leaves CountdownTime alone: after a pause() midway the count goes on from where it stood.
void SmsCountdown::start() {
    if (timer) timer->setFireDate(RunLoop::main().now());
}

void SmsCountdown::pause() {
    // Moved out of reach rather than invalidated, because an invalidated timer cannot be started
    // again.
    if (timer) timer->setFireDate(kDistantFuture);
}

// From 60 the first tick shows 59, the sixtieth shows 0 and the sixty-first restores the button, a
// minute after a start whose first tick came at once. Nothing here disables the button; that is
// left to the caller.
void SmsCountdown::tick(Button& button) {
    if (CountdownTime >= 1) {
        --CountdownTime;
        button.setTitle("重新获取(" + std::to_string(CountdownTime) + "秒)");
        button.setTitleColor(Color::rgb(100, 100, 100));
        return;
    }
    pause();
    button.setUserInteractionEnabled(true);
    button.setTitle("获取短信验证码");
    button.setTitleColor(restColor);
    CountdownTime = 60;
}

// After this start() and pause() do nothing and running() is false, until create() makes a new
// timer.
void SmsCountdown::stop() {
    if (timer) timer->invalidate();
    timer.reset();
}

// A paused timer is still valid, so only its fire date tells it from a running one.
bool SmsCountdown::running() const { return timer && timer->isValid() && timer->fireDate() < kDistantFuture; }

}  // namespace account
