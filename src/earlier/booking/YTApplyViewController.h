/*
 * Declares the web page screen for one guide, which the opener configures through a single uid
 * before showing it.
 */
#pragma once

#include <string>

#include "net/RQHttpKit.h"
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

/* Set guideUidStr before the view loads; changing it later does not reload the page, because
   viewDidLoad reads it once. The class is its own web view delegate, and handing itself over as
   one requires that a shared_ptr owns it. */
class YTApplyViewController : public YTBaseViewController, public plat::WebViewDelegate {
public:
    PLAT_CLASS_NAME(YTApplyViewController)
    std::string guideUidStr;
    plat::WebViewPtr webView;
    void viewDidLoad() override;
    void backClick(plat::ViewPtr sender) override;
    /* Static, so the address can be had without building a screen. */
    static std::string pageAddress(const std::string& uid);
};
