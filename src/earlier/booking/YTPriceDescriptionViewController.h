/*
 * Declares the price explanation page for one city. Its creator fills the city record and the
 * source word before the view loads, and viewDidLoad builds the views from them. The price texts
 * come from a static function, so they can be had without building the page.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/DataInfo.h"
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

class YTPriceDescriptionViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTPriceDescriptionViewController)
    plat::Value CityPriceDic;
    // Tells which kind of record CityPriceDic is, and so which of its fields names the flag. It is
    // compared with the word "城市", and any other text counts as the other kind.
    std::string InterfaceStr;
    std::shared_ptr<plat::ScrollView> scrollView;
    // Holds the long explanation at the foot of the page; its measured height decides how far the
    // page scrolls.
    plat::LabelPtr detailedLab;
    // The application's answer cache, kept for the price text's lookup.
    std::shared_ptr<net::AnswerCacheStore> myAppDelegate;
    void viewDidLoad() override;
    // The four price texts; a placeholder where the city does not say.
    static std::vector<std::string> priceTexts(const plat::Value& city);
};
