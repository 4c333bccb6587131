#pragma once
// The coupon rules: a plain page of the server, no bridge.

#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"

class YTCouponUseRuleViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTCouponUseRuleViewController)
    static constexpr const char* kRulesPath = "/ticket/jsp/rule";

    void viewDidLoad() override;
    plat::WebViewPtr webView;
};
