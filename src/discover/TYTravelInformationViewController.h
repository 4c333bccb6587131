/*
 * Declares a web page screen that is its own WebViewDelegate, so page loads, failures and bridge
 * commands come back to the controller itself.
 */
#pragma once
// The guide's introduction ("TA的资料"): a server page under a clear bar.

#include <string>

#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"

class TYTravelInformationViewController : public YTBaseViewController, public plat::WebViewDelegate {
public:
    // The caller fills in guideId before the view loads; a later change does not reload the page.
    PLAT_CLASS_NAME(TYTravelInformationViewController)

    std::string guideId;
    plat::WebViewPtr webView;

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    bool webViewShouldStartLoadWithRequest(plat::WebView& webView, const std::string& url,
                                           plat::WebViewNavigationType type) override;
    void webViewDidFinishLoad(plat::WebView& webView) override;
    void webViewDidFailLoadWithError(plat::WebView& webView, const std::string& error) override;

    static std::string pageAddress(const std::string& guideId);
};
