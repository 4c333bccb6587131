/*
 * Fills the space below the navigation bar with a web view that scales its page to fit and does
 * not bounce, then loads the server address built from kRulesPath when the view loads.
 */
#include "account/YTCouponUseRuleViewController.h"

#include "platform/ui/ScrollView.h"
#include "screenkit/WebBridge.h"

using namespace plat;

void YTCouponUseRuleViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const Rect b = root->bounds();
    webView = std::make_shared<WebView>(Rect{0, kBarHeight, b.width(), b.height() - kBarHeight});
    webView->setBackgroundColor(Color::rgb(210, 210, 210));
    webView->scalesPageToFit = true;
    webView->scrollView()->bounces = false;
    webView->scrollView()->showsVerticalScrollIndicator = false;
    root->addSubview(webView);
    root->addSubview(addNav("使用规则", kLeftBack, kNone));
    webView->loadRequest(WebBridge::serverPageAddress(kRulesPath));
}
