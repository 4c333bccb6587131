/*
 * Builds the frame shared by the small pages: a bar with a save button, a header picture over a
 * band, and a white panel below. Subclasses supply the title and picture, and add their own views
 * to panel after calling this viewDidLoad.
 */
#include "earlier/chat_entry/AuthentPage.h"

#include <memory>

#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier {

namespace {

const Color kBlue = Color::rgb(0, 156, 255);

}  // namespace

void AuthentPage::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W(), H = root->H();
    auto bar = addNav(pageTitle(), kLeftBack, kRightText);
    root->addSubview(bar);
    nav_rightBtn->setImage(nullptr);
    nav_rightBtn->setTitle("保存信息");
    nav_rightBtn->setTitleColor(kBlue);
    const double headerY = kBarHeight + 20;
    // The band covers the lower 40 points of the 120-point header, so both end at headerY + 120,
    // where the panel starts. It is added first to lie behind the header.
    auto band = std::make_shared<ImageView>(Rect{0, headerY + 80, W, 40});
    band->setImage(imageNamed("me_userbj1"));
    band->setContentMode(ContentMode::ScaleToFill);
    root->addSubview(band);
    auto header = std::make_shared<ImageView>(Rect{0, headerY, W, 120});
    header->setImage(imageNamed(headerPicture()));
    header->setContentMode(ContentMode::Center);
    root->addSubview(header);
    panel = std::make_shared<View>(Rect{0, band->endY(), W, H - band->endY()});
    panel->setBackgroundColor(Color::white());
    root->addSubview(panel);
}

}  // namespace earlier
