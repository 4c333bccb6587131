#pragma once
// The coupon list: the server's page of the user's coupons, reloaded on every
// appearance so that a coupon redeemed meanwhile shows up. Its page makes no
// bridge calls; every navigation is allowed.

#include "screenkit/WebBridge.h"

class YTCouponViewController : public YTPageScreenViewController {
public:
    PLAT_CLASS_NAME(YTCouponViewController)
    YTCouponViewController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // "兑换": the redemption screen.
    void PreservationClick(plat::ViewPtr sender) override;

    bool webViewShouldStartLoadWithRequest(plat::WebView& webView, const std::string& url,
                                           plat::WebViewNavigationType type) override;
    void webViewDidStartLoad(plat::WebView& webView) override;
    void webViewDidFinishLoad(plat::WebView& webView) override;
    void webViewDidFailLoadWithError(plat::WebView& webView, const std::string& error) override;

    // "/ticket/jsp/all?uid=<uid>", the uid percent-encoded.
    static std::string pagePath();
};
