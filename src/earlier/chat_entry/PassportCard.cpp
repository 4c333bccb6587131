/*
 * Builds the identity card and the tappable input row as plain views, and fills a card from an
 * account record. The two load functions register a builder under a nib name and tag, then ask the
 * nib loader for a view, and fall back to calling the builder directly when the loader returns
 * null. Subviews are found again by their integer tags, so the numbers set in the builders must
 * match those used in fillPassportCard and in the screens that call these functions.
 */
#include "earlier/chat_entry/PassportCard.h"

#include <memory>
#include <string>

#include "earlier/chat_entry/IdentityParts.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Value.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "screenkit/NibParts.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::identity;

namespace earlier {

namespace {

// The builders' frames are worked out from these two sizes, but several x and y offsets are plain
// numbers that fit 300 by 190, so a change here needs the offsets looked at too.
constexpr double kCardW = 300, kCardH = 190;

// The tag is how fillPassportCard finds the label later; the line starts out empty and dark gray.
LabelPtr cardLine(View& card, Rect frame, int64_t tag, double size) {
    auto l = std::make_shared<Label>(frame);
    l->setTag(tag);
    l->font = Font::system(size);
    l->textColor = Color::darkGray();
    card.addSubview(l);
    return l;
}

// Subviews are added from back to front: the background picture first, then the white panel, then
// what lies on them. The panel ends at y 40 + 130 = 170, exactly where the 20-high strip at the
// bottom begins.
ViewPtr buildCard() {
    auto card = std::make_shared<View>(Rect{0, 0, kCardW, kCardH});
    card->setTag(kPassportCardTag);
    auto back = std::make_shared<ImageView>(card->bounds());
    back->setTag(1000);
    back->setContentMode(ContentMode::ScaleToFill);
    card->addSubview(back);
    auto plain = std::make_shared<View>(Rect{10, 40, kCardW - 20, kCardH - 60});
    plain->setTag(1001);
    card->addSubview(plain);
    auto caption = std::make_shared<Label>(Rect{14, 10, kCardW - 28, 22});
    caption->setText("护照 PASSPORT");
    caption->font = Font::boldSystem(14);
    caption->textColor = Color::white();
    card->addSubview(caption);
    auto portrait = std::make_shared<ImageView>(Rect{20, 50, 80, 100});
    portrait->setTag(1002);
    card->addSubview(portrait);
    double y = 52;
    const char* captions[] = {"姓名", "手机", "状态", "日期"};
    // The four lines sit at y 52, 76, 100 and 124 and carry tags 1004 to 1007, in the order name,
    // phone, state, date. Reordering the captions means reordering the tags' use in
    // fillPassportCard as well.
    for (int i = 0; i < 4; ++i, y += 24) {
        auto c = std::make_shared<Label>(Rect{112, y, 36, 20});
        c->setText(captions[i]);
        c->font = Font::system(12);
        c->textColor = Color::gray();
        card->addSubview(c);
        // The value ends at x 150 + 88 = 238, which is where the stamp starts (300 - 62), so long
        // text is kept off the stamp.
        cardLine(*card, {150, y, 88, 20}, 1004 + i, 13);
    }
    auto stamp = std::make_shared<ImageView>(Rect{kCardW - 62, 104, 50, 50});
    stamp->setTag(1003);
    stamp->setContentMode(ContentMode::ScaleAspectFit);
    card->addSubview(stamp);
    auto deco = std::make_shared<ImageView>(Rect{0, kCardH - 20, kCardW, 20});
    deco->setTag(1008);
    deco->setContentMode(ContentMode::ScaleToFill);
    card->addSubview(deco);
    return card;
}

// Tags 2000 to 2003 are the button, icon, title and arrow, which the caller fills after loading.
ViewPtr buildRow() {
    auto row = std::make_shared<View>(Rect{0, 0, 320, 50});
    row->setTag(kInputRowTag);
    auto icon = std::make_shared<ImageView>(Rect{15, 13, 24, 24});
    icon->setTag(2001);
    icon->setContentMode(ContentMode::ScaleAspectFit);
    row->addSubview(icon);
    auto title = std::make_shared<Label>(Rect{50, 15, 200, 20});
    title->setTag(2002);
    title->font = Font::system(15);
    title->textColor = Color::darkGray();
    row->addSubview(title);
    auto arrow = std::make_shared<ImageView>(Rect{290, 19, 7, 12});
    arrow->setTag(2003);
    row->addSubview(arrow);
    auto line = std::make_shared<View>(Rect{15, 49, 290, 1});
    line->setBackgroundColor(Color::rgb(220, 220, 220));
    row->addSubview(line);
    // Added last and as large as the row, so it lies over the icon, title and arrow and takes the
    // taps meant for them.
    auto button = std::make_shared<Button>(row->bounds());
    button->setTag(2000);
    row->addSubview(button);
    return row;
}

}  // namespace

// The comparison is made on the 64-bit value, so the narrowing to int touches just 3 and 1. A
// record holding 2 gives 0, and callers need to test for two values alone.
int passportState(const Value& user) {
    const int64_t s = user["pasp_stat"].intValue();
    return s == 3 || s == 1 ? int(s) : 0;
}

ViewPtr loadPassportCard() {
    // The check keeps a layout that is already registered under this name and tag from being
    // registered over.
    if (!NibParts::has("MyXIB", kPassportCardTag)) NibParts::add("MyXIB", kPassportCardTag, buildCard);
    auto card = YTBaseViewController::loadXIB("MyXIB", kPassportCardTag);
    return card ? card : buildCard();
}

ViewPtr loadInputRow() {
    if (!NibParts::has("CustomerService", kInputRowTag)) NibParts::add("CustomerService", kInputRowTag, buildRow);
    auto row = YTBaseViewController::loadXIB("CustomerService", kInputRowTag);
    return row ? row : buildRow();
}

// The state is passed in rather than read from the record, so the caller must hand over one that
// belongs to the same user. Everything written here overwrites what the card showed, apart from
// the portrait and, when not verified, the text colours, which stay as they were.
void fillPassportCard(View& card, const Value& user, int state, bool phoneFallback) {
    at<ImageView>(card, 1000)->setImage(imageNamed("me_pass_1"));
    at<View>(card, 1001)->setBackgroundColor(Color::white());
    auto stamp = at<ImageView>(card, 1003);
    // Minus pi / 18 is a tilt of 10 degrees.
    stamp->setTransform(AffineTransform::rotation(-M_PI / 18));
    at<ImageView>(card, 1008)->setImage(imageNamed("bepay_part2"));
    auto name = at<Label>(card, 1004), phone = at<Label>(card, 1005), stateLine = at<Label>(card, 1006),
         date = at<Label>(card, 1007);
    const std::string phoneText = text(user["user_id"]);
    name->setText(text(user["realName"]));
    phone->setText(phoneText);
    // Verified and under review share this branch and leave early; phoneFallback has no effect on
    // them, so an empty phone line stays empty.
    if (state == 3 || state == 1) {
        stamp->setImage(imageNamed(state == 3 ? "wo_yanzheng" : "wo_yanzhengzhong"));
        stateLine->setText(state == 3 ? "已验证" : "审核中");
        if (state == 3) {
            // Milliseconds on the record; the date shows whole seconds in the device's zone.
            const int64_t ms = user["pasp_time"].intValue();
            date->setText(formatDate(Date(double(ms / 1000)), "yyyy-MM-dd"));
        } else {
            date->setText("审核中");
        }
        for (auto& l : {name, phone, stateLine, date}) l->textColor = Color::gray();
        return;
    }
    stamp->setImage(imageNamed("wo_weiyanzheng"));
    // The placeholder text replaces the phone only if the caller asked for it and the record's
    // user_id gave no text.
    if (phoneFallback && phoneText.empty()) phone->setText("未验证");
    stateLine->setText("未验证");
    date->setText("未验证");
}

}  // namespace earlier
