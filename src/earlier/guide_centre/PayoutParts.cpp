/*
 * Builds the common pieces of the Alipay pages: headings, rounded panels, the rules panel and the
 * wide button. Each function returns a finished view that the caller adds to its page, placing the
 * next one from its endY(). The rules panel is composed from the plain panel and the rules text.
 */
#include "earlier/guide_centre/PayoutParts.h"

#include <memory>
#include <string>

#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier {

namespace {

// Lives in the enclosing namespace earlier, where the functions of earlier::payout still find it
// by ordinary name lookup.
const Color kHeadingGrey = Color::rgb(66, 66, 66);

}  // namespace

}  // namespace earlier

namespace earlier::payout {

const char* rulesText() {
    return "请正确绑定您的支付宝帐号，每年仅可更换支付宝帐号2次。确认绑定后，基于本平台的交易款项将直接汇入您所绑定的支付宝帐号。"
           "由于用户个人原因造成款项无法正常到账，将由用户自行承担后果。";
}

LabelPtr heading(double y, double W, const std::string& text) {
    auto l = std::make_shared<Label>(Rect{0, y, W, 20});
    l->font = Font::boldSystem(15);
    l->textColor = kHeadingGrey;
    l->textAlignment = TextAlignment::Center;
    l->setText(text);
    return l;
}

ViewPtr box(double y, double W, double h) {
    auto b = std::make_shared<View>(Rect{10, y, W - 20, h});
    b->setCornerRadius(10);
    b->setClipsToBounds(true);
    return b;
}

// The starting height of 100 is replaced once the text is measured, so read endY() from the
// result. A text height of 68 ends at 78 and gives a panel of 88.
ViewPtr rulesBox(double y, double W) {
    auto b = box(y, W, 100);
    b->setBackgroundColor(Color::rgb(229, 229, 229));
    auto text = std::make_shared<Label>(Rect{10, 10, b->W() - 20, 20});
    text->font = Font::system(14);
    text->textColor = Color::rgb(150, 150, 150);
    text->numberOfLines = 0;
    text->setText(rulesText());
    const Size s = YTBaseViewController::labelAutoCalculateRectWith(text->text(), text->font, {b->W() - 20, 2000});
    text->setFrame({10, 10, b->W() - 20, s.height});
    b->addSubview(text);
    Rect f = b->frame();
    f.size.height = text->endY() + 10;
    b->setFrame(f);
    return b;
}

ButtonPtr wideButton(double y, double W, const std::string& title) {
    auto b = std::make_shared<Button>(Rect{10, y, W - 20, 50});
    b->setBackgroundImage(imageNamed("btn_xyb")->withCapInsets({35, 35, 0, 0}));
    b->setBackgroundColor(Color::rgb(28, 158, 252));
    b->setCornerRadius(8);
    b->setTitle(title);
    b->setTitleColor(Color::white());
    return b;
}

}  // namespace earlier::payout
