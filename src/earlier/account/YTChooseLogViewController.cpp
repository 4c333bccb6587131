/*
 * Shows the entry screen, which offers first-time use or log-in over a full-size picture.
 * viewDidLoad lays it out from back to front, and the two buttons at the foot push the
 * registration or the log-in screen onto the current navigation stack. Going back posts a
 * notification and dismisses the screen instead of popping it.
 */
#include "earlier/account/YTChooseLogViewController.h"

#include <memory>
#include <string>

#include "earlier/account/YTLogonViewController.h"
#include "earlier/account/YTRegisterViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier {

void YTChooseLogViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    root->setBackgroundColor(Color::lightGray());
    auto back = std::make_shared<ImageView>(root->bounds());
    back->setImage(imageNamed("index_bj"));
    back->setContentMode(ContentMode::ScaleAspectFill);
    back->setClipsToBounds(true);
    root->addSubview(back);

    // The bar is made clear, given its own icons and stripped of its nav_fengexiaLab so that the
    // picture shows through. It is added after the picture, which would otherwise cover it.
    auto bar = addNav("", kLeftBack, kRightHotline);
    bar->setBackgroundColor(Color::clear());
    if (nav_rightBtn) nav_rightBtn->setImage(imageNamed("login_btn_phone"));
    if (nav_leftBtn) nav_leftBtn->setImage(imageNamed("icon_fhano"));
    if (nav_fengexiaLab) nav_fengexiaLab->setAlpha(0);
    root->addSubview(bar);

    auto strip = std::make_shared<View>(Rect{0, h - 60, w, 60});
    strip->setBackgroundColor(Color::clear());
    root->addSubview(strip);
    // Makes one half of the strip, a picture with a button of the same size over it, and returns
    // the button so that the caller can attach the action. On a 320-point screen the halves start
    // at 0 and 160 and are 160 wide.
    auto half = [&](double x, const char* picture, const std::string& title, const char* id) {
        auto img = std::make_shared<ImageView>(Rect{x, 0, w / 2, 60});
        img->setImage(imageNamed(picture));
        strip->addSubview(img);
        auto b = std::make_shared<Button>(Rect{x, 0, w / 2, 60});
        b->setTitle(title);
        b->setTitleColor(Color::white());
        b->titleLabel()->font = Font::system(17);
        b->accessibilityIdentifier = id;
        strip->addSubview(b);
        return b;
    };
    half(0, "logimg_btn1", "第一次用", "firstUse")
        ->addTarget(this, &YTChooseLogViewController::RegistreCilck, TouchUpInside);
    half(w / 2, "logimg_btn2", "登录", "logon")->addTarget(this, &YTChooseLogViewController::LogonCilck, TouchUpInside);
}

// Without a navigation controller there is no stack to push onto, so the tap does nothing;
// LogonCilck keeps the same rule.
void YTChooseLogViewController::RegistreCilck(ViewPtr) {
    if (navigationController()) navigationController()->pushViewController(std::make_shared<YTRegisterViewController>(), true);
}

void YTChooseLogViewController::LogonCilck(ViewPtr) {
    if (navigationController()) navigationController()->pushViewController(std::make_shared<YTLogonViewController>(), true);
}

// The notification goes out before the dismissal begins. Its name has no YT in front, unlike the
// class, so observers must use exactly this string.
void YTChooseLogViewController::backClick(ViewPtr) {
    NotificationCenter::defaultCenter().post("ChooseLogViewController");
    dismissViewControllerAnimated(true, [] {});
}

}  // namespace earlier
