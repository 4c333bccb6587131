/*
 * Shows one guide's introduction as a web page that fills the whole screen, with a see-through
 * navigation bar on top. The address is built from guideId once, when the view loads, so guideId
 * must be set before then. A loading overlay covers the first load until the page finishes or
 * fails; a failure puts up a blank-page view, which the next navigation or leaving the screen
 * removes.
 */
#include "discover/TYTravelInformationViewController.h"

#include "discover/GuidePageSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"

using namespace plat;

std::string TYTravelInformationViewController::pageAddress(const std::string& id) {
    return "http://" + Bundle::main().string("baseUrl") + "/city/jsp/guide/tadeziliao?guide_id=" + percentEncode(id);
}

void TYTravelInformationViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    auto bar = addNav("TA的资料", kLeftBack, kNone);
    bar->setBackgroundColor(Color::clear());
    if (nav_fengexiaLab) nav_fengexiaLab->setBackgroundColor(Color::clear());
    nav_leftBtn->setImage(imageNamed("icon_fhano"));
    root->addSubview(bar);

    webView = discover::makePageWebView(Rect{0, 0, root->bounds().width(), root->bounds().height()},
                                        sharedAs<WebViewDelegate>(this));
    root->addSubview(webView);
    // The web view was added after the bar and covers the full bounds, so without this the back
    // button would lie beneath the page.
    root->bringSubviewToFront(bar);
    webView->loadRequest(pageAddress(guideId));
    showLoadingOverlay();
}

void TYTravelInformationViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    removeKongBaiImageView();
}

bool TYTravelInformationViewController::webViewShouldStartLoadWithRequest(WebView& wv, const std::string& url,
                                                                          WebViewNavigationType) {
    removeKongBaiImageView();
    auto run = [this, &wv](const WebBridge::BridgeCall& call) {
        // Shared commands are tried first and end the call when handled; of the rest only
        // showToast has an effect here.
        if (WebBridge::runLoadingOrSessionCommand(*this, &wv, call)) return;
        if (call.command == "showToast") alertString(call.argument);
    };
    return WebBridge::routePageNavigation(wv, url, run, false);
}

void TYTravelInformationViewController::webViewDidFinishLoad(WebView&) { hideLoadingOverlay(); }

void TYTravelInformationViewController::webViewDidFailLoadWithError(WebView&, const std::string&) {
    hideLoadingOverlay();
    addKongBaiImageView();
}
