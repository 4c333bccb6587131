/*
 * Builds the top part of a screen: a strip image, the header lying over it and centred words
 * inside the header, all added straight to the screen's view. One test, whether the header picture
 * is a placeholder, settles both the header's look and the place of the words. The caller gets
 * back the strip's lower edge, so its own content can start there.
 */
#include "earlier/guide_centre/GuideMenuParts.h"

#include <memory>
#include <string>

#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier::guidemenu {

// The header of the menu and the policy page: greeting band over a strip.
double addHeader(YTBaseViewController& screen, const std::string& text, int lines, double bandLeft) {
    auto root = screen.view();
    const double W = root->W();
    auto strip = std::make_shared<ImageView>(Rect{0, 64 + 10 + 80, W, 40});
    strip->setImage(imageNamed("me_userbj1"));
    strip->setBackgroundColor(Color::white());
    root->addSubview(strip);
    auto header = std::make_shared<ImageView>(Rect{20, 64 + 10, W - 40, 120});
    header->setImage(imageNamed("x9_t1")->withCapInsets({25, 20, 70, 102}));
    // The band leaves the picture's right part free; without the picture the words take the width.
    const bool pictured = !isPlaceholderImage(imageNamed("x9_t1"));
    if (!pictured) {
        header->setBackgroundColor(Color::rgb(28, 158, 252));
        header->setCornerRadius(10);
    }
    root->addSubview(header);
    // On a 320 wide view the header is 280 wide. With bandLeft 20 the picture leaves 280 - 102 -
    // 20 = 158 for the words; without it they start at 10 and get 260.
    const double left = pictured ? bandLeft : 10.0;
    const double band = pictured ? header->W() - 102 - bandLeft : header->W() - 20;
    auto label = std::make_shared<Label>(Rect{left, 10, band, 60});
    label->accessibilityIdentifier = "headerBand";
    label->font = Font::system(14);
    label->textColor = Color::white();
    label->textAlignment = TextAlignment::Center;
    label->numberOfLines = lines;
    label->setText(text);
    header->addSubview(label);
    return strip->endY();
}

}  // namespace earlier::guidemenu
