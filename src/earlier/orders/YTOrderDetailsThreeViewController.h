/*
 * Declares the web-based order page, which acts as the delegate of its own web view. The caller
 * supplies the order and its state before the view loads; the private part keeps track of one
 * native request made on behalf of the page.
 */
#pragma once

#include <string>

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

namespace earlier::orders {

class YTOrderDetailsThreeViewController : public YTBaseViewController, public plat::WebViewDelegate {
public:
    PLAT_CLASS_NAME(YTOrderDetailsThreeViewController)
    plat::Value dataDic = plat::Value::object();
    // Only the exact text "0" brings up the payment bar; an empty or other value shows the page
    // alone.
    std::string stactStr;
    plat::WebViewPtr webView;

    void viewDidLoad() override;
    void reservationsCilck(plat::ViewPtr sender);
    // Also run again after a log-in; callers hold opening_ first.
    void LoadDatas();
    void LoginSuccessful(const plat::Value& answer) override;
    bool webViewShouldStartLoadWithRequest(plat::WebView& webView, const std::string& url,
                                           plat::WebViewNavigationType type) override;
    // Needs only the order's id and touches no screen state, hence static.
    static std::string pageAddress(const plat::Value& order);

private:
    void lineAnswered(const plat::Value& answer);
    void lineFailed(const plat::Value& failure);
    // Remembers that the line request met a lapsed log-in, so an unrelated log-in does not open a
    // line.
    bool lapsed_ = false;
    // Held while the line the page asked for is being read.
    WebBridge::OpenGate opening_;
};

}  // namespace earlier::orders
