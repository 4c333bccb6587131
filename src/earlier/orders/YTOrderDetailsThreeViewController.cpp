/*
 * Shows one order as a web page from the server, with a native payment bar below it while the
 * order's state is "0". Links followed in the page pass through webViewShouldStartLoadWithRequest,
 * where WebBridge::route turns some of them into commands: one hands the session value to the
 * page, the other loads the travel line with LoadDatas and opens it natively. The gate opening_ is
 * held during that load and let go in both reply methods. A load stopped by a lapsed log-in is
 * repeated from LoginSuccessful.
 */
#include "earlier/orders/YTOrderDetailsThreeViewController.h"

#include <memory>
#include <string>

#include "booking/YTChoicePaymentViewController.h"
#include "discover/YTChoiceDetailViewController.h"
#include "earlier/orders/OrderViews.h"
#include "net/SignedInState.h"
#include "net/WebSession.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "screenkit/WebBridge.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier::orders {

// The id is percent-encoded so that a character such as & or # in it cannot end the query value
// early.
std::string YTOrderDetailsThreeViewController::pageAddress(const Value& order) {
    return WebBridge::serverPageAddress("/seline/detail?orderid=" + percentEncode(order["id"].stringValue()));
}

void YTOrderDetailsThreeViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    root->addSubview(addNav("订单详情", kLeftBack, kNone));
    // Read once while the screen is built, so stactStr must be set before the view loads; a later
    // change neither adds nor removes the bar.
    const bool payBar = stactStr == "0";
    // Ends 60 points higher when the bar is there, so the bar does not cover the foot of the page.
    webView = std::make_shared<WebView>(Rect{0, kBarHeight, w, h - kBarHeight - (payBar ? 60 : 0)});
    // Set before loadRequest, so that the first request already passes through the delegate.
    webView->setDelegate(sharedAs<WebViewDelegate>(this));
    webView->scalesPageToFit = true;
    webView->scrollView()->bounces = false;
    webView->scrollView()->showsVerticalScrollIndicator = false;
    webView->setBackgroundColor(Color::clear());
    root->addSubview(webView);
    webView->loadRequest(pageAddress(dataDic));
    if (!payBar) return;
    auto bar = std::make_shared<View>(Rect{0, h - 60, w, 60});
    bar->setBackgroundColor(Color::white());
    bar->accessibilityIdentifier = "payBar";
    root->addSubview(bar);
    auto line = std::make_shared<View>(Rect{0, 0, w, 1});
    line->setBackgroundColor(Color::rgb(216, 216, 216));
    bar->addSubview(line);
    auto total = makeLabel(bar, {0, 0, w * 0.7 - 20, 60}, Font::system(14), Color::rgb(50, 50, 50), "",
                           TextAlignment::Right);
    const std::string amount = "￥" + dataDic["cny_money"].stringValue();
    AttributedString a("合计：" + amount);
    a.addFont(0, 3, Font::system(14));
    a.addColor(0, 3, Color::rgb(50, 50, 50));
    // Ranges count UTF-16 units. The caption takes 3, so the amount starts at 3; for a price of
    // 1200 it is 5 units long with the currency sign. The byte length of the string would be 7 and
    // run past the end.
    a.addFont(3, utf16Length(amount), Font::system(20));
    a.addColor(3, utf16Length(amount), Color::rgb(250, 90, 93));
    total->setAttributedText(a);
    makeButton(bar, {w * 0.7, 1, w * 0.3, 59}, "立即支付", Color::rgb(0, 156, 255))
        ->addTarget(this, &YTOrderDetailsThreeViewController::reservationsCilck, TouchUpInside);
}

void YTOrderDetailsThreeViewController::reservationsCilck(ViewPtr) {
    auto pay = std::make_shared<YTChoicePaymentViewController>();
    pay->guideDic = dataDic;
    pay->isChoice = false;
    push(*this, pay);
}

bool YTOrderDetailsThreeViewController::webViewShouldStartLoadWithRequest(WebView& wv, const std::string& url,
                                                                          WebViewNavigationType) {
    // Commands are obeyed only from pages of the configured server.
    return WebBridge::route(
        wv, url, false,
        [this](const std::string& command, const std::string&) {
            if (command == "goToNext") {
                // Held before the request starts; lineAnswered and lineFailed each release it, and
                // a new way out of the request would have to do so too.
                opening_.hold("goToNext");
                LoadDatas();
            } else if (command == "getSession") {
                // The answer goes back as a script call, since a navigation request has no return
                // value the page could read.
                webView->stringByEvaluatingJavaScriptFromString(WebBridge::scriptCall("setSession", net::UserIDTime()));
            }
        },
        &opening_);
}

// Asks for the line that belongs to the order. An order without game_id is still sent, only
// without the gameID argument.
void YTOrderDetailsThreeViewController::LoadDatas() {
    Value args = Value::object();
    if (dataDic.has("game_id")) args.set("gameID", dataDic["game_id"].stringValue());
    net::RQHttpKit::AsyncRequestApi("/enjoy/getGameByID", "POST", paramDic(args), self(),
                                    handler(&YTOrderDetailsThreeViewController::lineAnswered),
                                    handler(&YTOrderDetailsThreeViewController::lineFailed), view());
}

void YTOrderDetailsThreeViewController::lineAnswered(const Value& answer) {
    opening_.release("goToNext");
    auto page = std::make_shared<YTChoiceDetailViewController>();
    // Filled before the push, so the page has its record when its view loads.
    page->dataDic = answer["respBody"];
    push(*this, page);
}

void YTOrderDetailsThreeViewController::lineFailed(const Value& failure) {
    // A log-in asked for again covers the page; the line is read once it is done.
    opening_.release("goToNext");
    if (loginAgainIfLapsed(failure)) {
        lapsed_ = true;
        return;
    }
    alertShowWithMsg(failure["msg"].description());
}

void YTOrderDetailsThreeViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (!lapsed_) return;
    lapsed_ = false;
    // lineFailed let go of the gate when the log-in lapsed, so the repeated request has to take it
    // again.
    opening_.hold("goToNext");
    LoadDatas();
}

}  // namespace earlier::orders
