#pragma once
// The city page: a server page of one destination city. The page opens a
// pager of recommended spots, the weather panel (a plain GET, not the
// request kit) or a guide's profile; the bar shares the city.

#include <string>
#include <vector>

#include "discover/GuidePageSupport.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"

class YTTravelDetailedViewController : public YTBaseViewController,
                                       public plat::WebViewDelegate,
                                       public plat::TableViewDataSource,
                                       public plat::TableViewDelegate,
                                       public discover::ShareOutcome {
public:
    PLAT_CLASS_NAME(YTTravelDetailedViewController)

    // The city shown.
    plat::Value cityDic;

    plat::WebViewPtr webView;
    plat::Value groomsArray = plat::Value::array();
    plat::ViewPtr tuijianView;
    std::shared_ptr<plat::ScrollView> mScrollView;
    plat::LabelPtr yeshulabel;
    plat::ViewPtr weatherView;
    plat::Value weatherDic;
    plat::Value weatherArray;
    plat::TableViewPtr tabView;
    plat::ImageViewPtr shuaxinImgView;

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    bool webViewShouldStartLoadWithRequest(plat::WebView& webView, const std::string& url,
                                           plat::WebViewNavigationType type) override;
    void webViewDidFinishLoad(plat::WebView& webView) override;
    void webViewDidFailLoadWithError(plat::WebView& webView, const std::string& error) override;

    void PreservationClick(plat::ViewPtr sender) override;
    void shareFinished(bool ok) override;

    // The recommendation pager, open at spot n.
    void tuijianViewindex(int n);
    // The weather of the address: a plain GET, the panel on a good answer.
    void request(const std::string& address);
    void ShuaXinCilck(plat::ViewPtr sender);
    void WeatherZhanShi();
    // A touch on the screen itself closes the open overlays, once the last
    // one laid has faded in.
    void touchesBegan(plat::Point p) override;
    // Escape closes them too.
    bool closeOwnOverlay() override;

    void scrollViewDidEndDecelerating(plat::ScrollView& sv) override;
    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForFooterInSection(plat::TableView& tv, int section) override;
    plat::ViewPtr viewForFooterInSection(plat::TableView& tv, int section) override;

    static std::string pageAddress(const plat::Value& city);
    static std::string weatherAddress(const plat::Value& city);
    // Frame names of a condition code's animation.
    static std::vector<std::string> selectAnimdrawable(const std::string& code);
    // Registers the two cards of "HomeXIB" this page uses (idempotent).
    static void registerCards();

private:
    void runCommand(const WebBridge::BridgeCall& call);
    void weatherAnswered(const std::string& body);
    void setPageLabel(int index);
    // Fades out and removes every overlay laid over the page.
    void closeOverlays();
    void weatherFailed();

    // Every pager and weather panel laid and not yet closed.
    std::vector<plat::ViewPtr> overlays_;
    // When the last one laid has faded in (run loop time).
    double overlaysShownAt_ = 0;
    // The pager's call held while a pager is open, the weather's while it is
    // being read or its panel is open.
    WebBridge::OpenGate opening_;
};
