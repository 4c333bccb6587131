/*
 * Builds the five account pages in code and registers them as parts of one nib. Each page function
 * starts from a blank tagged view, adds controls through the small helpers above it, and returns
 * the finished tree. The control tags are the contract with the screens: they are all that
 * identifies a control once the page is returned, so changing one means changing whoever looks it
 * up. ensureFirstAccountPages passes the page functions themselves to NibParts, each under the tag
 * its page also carries.
 */
#include "earlier/account/RegisterPages.h"

#include <memory>
#include <string>

#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/View.h"
#include "screenkit/NibParts.h"

using namespace plat;

namespace earlier {

namespace {

// Frames are worked out from this width: a control at x 30 with width kW - 60 spans 30 to 290,
// leaving equal margins of 30.
constexpr double kW = 320;

constexpr double kH = 568;

// White at 15 percent opacity, so the background shows through the boxes.
const Color kFieldBack = Color::white(1, 0.15);

const Color kSoftWhite = Color::white(1, 0.75);

std::shared_ptr<View> page(int32_t tag) {
    auto p = std::make_shared<View>(Rect{0, 0, kW, kH});
    p->setTag(tag);
    return p;
}

// Adds two siblings to the page: a rounded box at the full frame, then the text field inset by 12
// on both sides. For x 30 and width 260 the text runs from 42 to 278. The tag goes on the text
// field, not the box, and moving one later does not move the other.
std::shared_ptr<TextField> field(View& page, Rect frame, int64_t tag, const std::string& placeholder) {
    auto box = std::make_shared<View>(frame);
    box->setBackgroundColor(kFieldBack);
    box->setCornerRadius(4);
    page.addSubview(box);
    auto f = std::make_shared<TextField>(Rect{frame.x() + 12, frame.y(), frame.width() - 24, frame.height()});
    f->setTag(tag);
    f->font = Font::system(15);
    f->textColor = Color::white();
    f->placeholder = placeholder;
    AttributedString hint;
    hint.text = placeholder;
    // The run must cover the whole hint, counted in UTF-16 units rather than bytes: "手机号" is 3
    // units but 9 bytes in UTF-8.
    hint.runs.push_back({0, utf16Length(placeholder), Font::system(15), kSoftWhite});
    f->attributedPlaceholder = hint;
    page.addSubview(f);
    return f;
}

std::shared_ptr<Button> button(View& page, Rect frame, int64_t tag, const std::string& title, double size = 15) {
    auto b = std::make_shared<Button>(frame);
    b->setTag(tag);
    b->setTitle(title);
    b->setTitleColor(Color::white());
    b->titleLabel()->font = Font::system(size);
    page.addSubview(b);
    return b;
}

// Labels start soft white; callers that need full white set the colour again afterwards.
std::shared_ptr<Label> label(View& page, Rect frame, int64_t tag, const std::string& text, double size = 14) {
    auto l = std::make_shared<Label>(frame);
    l->setTag(tag);
    l->setText(text);
    l->font = Font::system(size);
    l->textColor = kSoftWhite;
    page.addSubview(l);
    return l;
}

// The eye beside a secret field: "显示" while hidden, "隐藏" while shown.
void eye(View& page, Rect frame, int64_t tag) {
    // Selecting the button is enough to swap its title. Nothing here changes the field's own
    // hiding, which is left to the toggle's handler.
    auto b = button(page, frame, tag, "显示", 13);
    b->setTitle("隐藏", StateSelected);
    b->setTitleColor(kSoftWhite);
}

ViewPtr phonePage() {
    auto p = page(kPhonePageTag);
    // Added first so that it lies behind the logo and the two labels. Those are siblings placed in
    // page coordinates, not children, so moving the panel leaves them where they are.
    auto panel = std::make_shared<View>(Rect{20, 90, kW - 40, 160});
    panel->setTag(1007);
    panel->setBackgroundColor(Color::white(1, 0.06));
    panel->setCornerRadius(6);
    p->addSubview(panel);
    auto logo = std::make_shared<ImageView>(Rect{kW / 2 - 30, 100, 60, 60});
    logo->setTag(1004);
    logo->setImage(imageNamed("login_main_logo"));
    logo->setContentMode(ContentMode::ScaleAspectFit);
    p->addSubview(logo);
    auto title = label(*p, {20, 165, kW - 40, 22}, 1005, "用手机号注册", 16);
    title->textAlignment = TextAlignment::Center;
    title->textColor = Color::white();
    auto sub = label(*p, {20, 188, kW - 40, 20}, 1006, "验证码将以短信发送到你的手机", 12);
    sub->textAlignment = TextAlignment::Center;
    auto region = button(*p, {30, 270, kW - 60, 44}, 1000, "选择你所在的国家或地区");
    region->setBackgroundColor(kFieldBack);
    region->setCornerRadius(4);
    field(*p, {30, 326, kW - 60, 44}, 1001, "手机号");
    auto get = button(*p, {30, 392, kW - 60, 44}, 1002, "获取验证码", 16);
    get->setBackgroundImage(imageNamed("login_btn"));
    button(*p, {30, 446, kW - 60, 30}, 1003, "注册即表示同意《用户协议》", 12)->setTitleColor(kSoftWhite);
    return p;
}

ViewPtr codePage() {
    auto p = page(kCodePageTag);
    // Tag 0 keeps this fixed text outside the page's 1500 to 1503 range.
    auto note = label(*p, {30, 110, kW - 60, 20}, 0, "验证码已发送到", 13);
    note->textAlignment = TextAlignment::Center;
    // Left empty here, to be filled with the number once it is known.
    auto phone = label(*p, {30, 134, kW - 60, 30}, 1500, "", 20);
    phone->textAlignment = TextAlignment::Center;
    phone->textColor = Color::white();
    field(*p, {30, 190, kW - 60, 44}, 1501, "短信验证码");
    auto next = button(*p, {30, 256, kW - 60, 44}, 1502, "下一步", 16);
    next->setBackgroundImage(imageNamed("login_btn"));
    // The 60 in this text matches the starting value of CodePage::CountdownTime; change both
    // together.
    auto count = label(*p, {30, 310, kW - 60, 24}, 1503, "接受短信验证码60秒", 13);
    count->textAlignment = TextAlignment::Center;
    return p;
}

ViewPtr accountPage() {
    auto p = page(kAccountPageTag);
    field(*p, {30, 110, kW - 60, 44}, 2000, "昵称");
    field(*p, {30, 166, kW - 60, 44}, 2001, "密码");
    // Must be added after its field: it spans x 240 to 288 and overlaps the text area, which ends
    // at 278, so the later view lies on top.
    eye(*p, {kW - 80, 166, 48, 44}, 2002);
    field(*p, {30, 222, kW - 60, 44}, 2004, "确认密码");
    eye(*p, {kW - 80, 222, 48, 44}, 2005);
    // Tags do not follow the order on screen: this button is 2003, while the confirmation field
    // above it is 2004.
    auto done = button(*p, {30, 290, kW - 60, 44}, 2003, "完成", 16);
    done->setBackgroundImage(imageNamed("login_btn"));
    return p;
}

ViewPtr logonPage() {
    auto p = page(kLogonPageTag);
    auto logo = std::make_shared<ImageView>(Rect{kW / 2 - 40, 96, 80, 80});
    logo->setImage(imageNamed("login_main_logo"));
    logo->setContentMode(ContentMode::ScaleAspectFit);
    p->addSubview(logo);
    auto region = button(*p, {30, 200, kW - 60, 44}, 2500, "选择你所在的国家或地区");
    region->setBackgroundColor(kFieldBack);
    region->setCornerRadius(4);
    field(*p, {30, 256, kW - 60, 44}, 2501, "手机号");
    field(*p, {30, 312, kW - 60, 44}, 2502, "密码");
    eye(*p, {kW - 80, 312, 48, 44}, 2503);
    auto go = button(*p, {30, 380, kW - 60, 44}, 2504, "登录", 16);
    go->setBackgroundImage(imageNamed("login_btn"));
    // Starts at x 190 and ends at 290, flush with the right edge of the fields.
    button(*p, {kW - 130, 432, 100, 30}, 2505, "忘记密码?", 13)->setTitleColor(kSoftWhite);
    return p;
}

ViewPtr newPasswordPage() {
    auto p = page(kNewPasswordPageTag);
    field(*p, {30, 110, kW - 60, 44}, 3000, "新密码");
    eye(*p, {kW - 80, 110, 48, 44}, 3001);
    field(*p, {30, 166, kW - 60, 44}, 3003, "确认密码");
    eye(*p, {kW - 80, 166, 48, 44}, 3004);
    auto done = button(*p, {30, 234, kW - 60, 44}, 3002, "完成", 16);
    done->setBackgroundImage(imageNamed("login_btn"));
    return p;
}

}  // namespace

void ensureFirstAccountPages() {
    // Each tag is checked separately, so repeated calls add nothing twice and a partly registered
    // set is completed.
    if (!NibParts::has("RegisterXIB", kPhonePageTag)) NibParts::add("RegisterXIB", kPhonePageTag, phonePage);
    if (!NibParts::has("RegisterXIB", kCodePageTag)) NibParts::add("RegisterXIB", kCodePageTag, codePage);
    if (!NibParts::has("RegisterXIB", kAccountPageTag)) NibParts::add("RegisterXIB", kAccountPageTag, accountPage);
    if (!NibParts::has("RegisterXIB", kLogonPageTag)) NibParts::add("RegisterXIB", kLogonPageTag, logonPage);
    if (!NibParts::has("RegisterXIB", kNewPasswordPageTag))
        NibParts::add("RegisterXIB", kNewPasswordPageTag, newPasswordPage);
}

}  // namespace earlier
