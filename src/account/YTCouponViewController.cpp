/*
 * Shows the user's coupons as a server page and offers a button that leads to the redemption
 * screen. viewDidLoad requests the page for the signed-in uid; later appearances reload what the
 * web view already holds. The web view callbacks write a trace line to stderr, and finish and
 * failure are then passed on to the base class.
 */
#include "account/YTCouponViewController.h"

#include <cstdio>

#include "account/YTCouponExchangeViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/Text.h"

using namespace plat;

YTCouponViewController::YTCouponViewController() {
    pageOptions.overlayCommands = false;
    pageOptions.overlayOnLoad = false;
    pageOptions.loadsHideOverlay = false;
    pageOptions.failurePlaceholder = PageScreenOptions::FailurePlaceholder::UntilFirstFinish;
}

std::string YTCouponViewController::pagePath() {
    return "/ticket/jsp/all?uid=" + percentEncode(net::SignedInState::userField("uid"));
}

void YTCouponViewController::viewDidLoad() {
    YTPageScreenViewController::viewDidLoad();
    webView->setBackgroundColor(Color::rgb(210, 210, 210));
    view()->addSubview(addNav("我的优惠券", kLeftBack, kRightText));
    nav_rightBtn->setTitle("兑换");
    nav_rightBtn->setTitleColor(Color::rgb(31, 132, 223));
    loadPage(pagePath());
}

void YTCouponViewController::viewWillAppear(bool animated) {
    YTPageScreenViewController::viewWillAppear(animated);
    // Back after a swipe let go short the page is still where it was read.
    if (webView && !appearsWithoutHavingLeft()) webView->reload();
}

void YTCouponViewController::viewDidDisappear(bool animated) {
    YTPageScreenViewController::viewDidDisappear(animated);
    std::fprintf(stderr, "进入消失\n");
}

// The right-hand button of the bar. Without a navigation controller the tap does nothing.
void YTCouponViewController::PreservationClick(ViewPtr) {
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<YTCouponExchangeViewController>(), true);
}

bool YTCouponViewController::webViewShouldStartLoadWithRequest(WebView&, const std::string&, WebViewNavigationType) {
    // The placeholder left by an earlier failure goes as soon as a new navigation is asked for,
    // not when it finishes.
    removeKongBaiImageView();
    return true;
}

// Unlike the finish and failure callbacks, this one does not call the base class.
void YTCouponViewController::webViewDidStartLoad(WebView&) { std::fprintf(stderr, "进入开始\n"); }

void YTCouponViewController::webViewDidFinishLoad(WebView& web) {
    std::fprintf(stderr, "进入完成\n");
    YTPageScreenViewController::webViewDidFinishLoad(web);
}

void YTCouponViewController::webViewDidFailLoadWithError(WebView& web, const std::string& error) {
    std::fprintf(stderr, "进入失败\n");
    YTPageScreenViewController::webViewDidFailLoadWithError(web, error);
}
