/*
 * Lets the user pick a coupon on a server page and hands the choice to the opener. viewDidLoad
 * builds the address from JsionStr and loads it once, so the opener must have set that text by
 * then. When the page reports that it has loaded, the earlier choice is passed to it by script; a
 * new choice arrives through sendDataFromClient.
 */
#include "account/YTWebCouponViewController.h"

#include "account/YTCouponUseRuleViewController.h"
#include "platform/foundation/Text.h"

using namespace plat;

YTWebCouponViewController::YTWebCouponViewController() {
    // The page shows and hides the overlay itself; no placeholder here.
    pageOptions.rejoin = false;
    pageOptions.toastHidesOverlay = false;
    pageOptions.placeholderOnDecision = false;
    pageOptions.overlayOnLoad = false;
    pageOptions.loadsHideOverlay = false;
    pageOptions.failurePlaceholder = PageScreenOptions::FailurePlaceholder::Never;
}

std::string YTWebCouponViewController::pagePath() const {
    return "/ticket/jsp/enable?plainText=" + percentEncode(JsionStr);
}

void YTWebCouponViewController::viewDidLoad() {
    YTPageScreenViewController::viewDidLoad();
    view()->addSubview(addNav("选择优惠券", kLeftBack, kRightModify));
    // The rules button, widened to the left so its title fits.
    Rect f = nav_rightBtn->frame();
    // The right edge stays put: x 300 with width 40 becomes x 280 with width 60, both ending at
    // 340.
    nav_rightBtn->setFrame({f.minX() - 20, f.minY(), f.width() + 20, f.height()});
    nav_rightBtn->setTitle("使用规则");
    nav_rightBtn->setTitleColor(Color::rgb(31, 132, 223));
    loadPage(pagePath());
}

void YTWebCouponViewController::modifyClick(ViewPtr) {
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<YTCouponUseRuleViewController>(), true);
}

void YTWebCouponViewController::loadCompleted(const std::string&) {
    if (!CouponID.empty())
        runScriptCall("WAP.chooseQuan", CouponID);
}

void YTWebCouponViewController::sendDataFromClient(const std::string& argument) {
    answerOpener(kChosenNotification, argument, true);
}
