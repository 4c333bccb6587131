/*
 * Shows a guide's introduction, a page served by the app's own server, in a web view under the
 * navigation bar. The address is built from guideUidStr when the view loads, so the uid must be
 * set before that. Going back also empties the web cache, so the next visit fetches the page
 * again.
 */
#include "earlier/booking/YTApplyViewController.h"

#include <string>

#include "discover/GuidePageSupport.h"
#include "net/DataInfo.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

std::string YTApplyViewController::pageAddress(const std::string& uid) {
    // Encoding keeps characters such as & or # in the uid from ending the query value early.
    return net::RQHttpKit::serverAddress("/wap/guide/getcontent?uid=" + percentEncode(uid));
}

void YTApplyViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    auto bar = addNav("我的简介", kLeftBack, kNone);
    root->addSubview(bar);
    webView = discover::makePageWebView({0, bar->endY(), root->W(), root->H() - bar->endY()},
                                        sharedAs<WebViewDelegate>(this));
    root->addSubview(webView);
    // The bar was added before the web view, so it is raised again to stay on top.
    root->bringSubviewToFront(bar);
    webView->loadRequest(pageAddress(guideUidStr));
}

void YTApplyViewController::backClick(ViewPtr sender) {
    YTBaseViewController::backClick(sender);
    // This cache is reached through a static call rather than through webView, so what other pages
    // stored there goes too.
    WebView::sharedURLCache().removeAllCachedResponses();
}
