/*
 * Loads the page at urlStr into a web view that fills the screen and reads the page's own
 * navigations as commands. urlStr has to be set before the view loads, since viewDidLoad requests
 * it at once. Each navigation is split at "://": "objc" and "objctwo" are consumed here, and other
 * addresses load as usual. An "objctwo" address must pass outsideAddress before the system is
 * asked to open it.
 */
#include "shell/YTWebAdvertisementViewController.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "screenkit/WebBridge.h"

using namespace plat;

namespace {

constexpr std::string_view kSeparator = "://";

std::vector<std::string> splitAtSeparator(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(kSeparator, start);
        if (at == std::string::npos) break;
        parts.push_back(s.substr(start, at - start));
        start = at + kSeparator.size();
    }
    parts.push_back(s.substr(start));
    return parts;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

}  // namespace

void YTWebAdvertisementViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    webView = std::make_shared<WebView>(Rect{0, 0, root->bounds().width(), root->bounds().height()});
    webView->setDelegate(sharedAs<WebViewDelegate>(this));
    webView->scalesPageToFit = true;
    webView->scrollView()->bounces = false;
    webView->scrollView()->showsVerticalScrollIndicator = false;
    root->addSubview(webView);
    webView->loadRequest(urlStr);
}

void YTWebAdvertisementViewController::viewWillAppear(bool animated) {
    YTBaseViewController::viewWillAppear(animated);
    Application::shared().statusBarHidden = true;
}

void YTWebAdvertisementViewController::viewWillDisappear(bool animated) {
    YTBaseViewController::viewWillDisappear(animated);
    // The flag belongs to the shared application, not to this screen, so leaving it set would hide
    // the status bar on the next screen too.
    Application::shared().statusBarHidden = false;
}

std::optional<std::string> YTWebAdvertisementViewController::outsideAddress(const std::string& bridgeUrl) {
    size_t at = bridgeUrl.find(kSeparator);
    if (at == std::string::npos) return std::nullopt;
    std::string rest = bridgeUrl.substr(at + kSeparator.size());
    // Only a whole web address leaves the application: the part after the
    // first separator is taken as it stands, so an address is never cut at
    // its own "://", and other schemes (tel, app schemes, scripts) are refused.
    size_t inner = rest.find(kSeparator);
    if (inner == std::string::npos) return std::nullopt;
    const std::string scheme = lower(rest.substr(0, inner));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    if (rest.size() == inner + kSeparator.size()) return std::nullopt;  // no host
    return rest;
}

bool YTWebAdvertisementViewController::performEscape() {
    dismissViewControllerAnimated(true);
    return true;
}

bool YTWebAdvertisementViewController::webViewShouldStartLoadWithRequest(WebView&, const std::string& url,
                                                                         WebViewNavigationType) {
    const auto parts = splitAtSeparator(url);
    if (parts.size() < 2) return true;
    // A double click's second call comes while the page goes: it acts on nothing.
    const bool call = parts[0] == "objc" || parts[0] == "objctwo";
    if (call && !WebBridge::screenIsSettled(*this)) return false;
    if (parts[0] == "objc") {
        if (parts[1] == "out") dismissViewControllerAnimated(true);
        // An unknown "objc" word is cancelled as well, so it neither closes the advert nor loads
        // as a page.
        return false;
    }
    if (parts[0] == "objctwo") {
        if (auto address = outsideAddress(url)) Application::shared().openURL(*address);
        // A refused address still closes the advert; only the opening is skipped.
        dismissViewControllerAnimated(true);
        return false;
    }
    return true;
}
