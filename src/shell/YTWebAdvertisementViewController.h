#pragma once
// The start-up advert: a server page over the whole screen (status bar hidden)
// that closes itself with "objc://out" or hands an address to the system with
// "objctwo://<address>".

#include <optional>
#include <string>

#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"

class YTWebAdvertisementViewController : public YTBaseViewController, public plat::WebViewDelegate {
public:
    PLAT_CLASS_NAME(YTWebAdvertisementViewController)

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool webViewShouldStartLoadWithRequest(plat::WebView& webView, const std::string& url,
                                           plat::WebViewNavigationType type) override;

    // What an "objctwo" call hands to the system: everything after the first
    // "://", when that is a whole http or https address; nothing otherwise.
    static std::optional<std::string> outsideAddress(const std::string& bridgeUrl);

    // Escape closes the advert as the page's own "out" does.
    bool performEscape() override;

    std::string urlStr;
    plat::WebViewPtr webView;
};
