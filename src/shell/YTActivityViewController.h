#pragma once
// A web page opened from a push message or a banner, under the base bar:
// statStr "YES" gives a normal bar titled "重要提示" with the page below it;
// anything else a transparent bar over a full-screen page.

#include <string>

#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"

class YTActivityViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTActivityViewController)

    void viewDidLoad() override;

    std::string urlStr;
    std::string statStr;
    plat::WebViewPtr webView;
};
