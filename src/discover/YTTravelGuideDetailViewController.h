#pragma once
// The traveller's page of one guide: the server profile page between the bar
// and a bottom bar (chat, favourite, book), with the guide's offer loaded
// beside it. The offer gives the title, the favourite state, the chat partner,
// the share content and what the booking form gets.

#include <string>

#include "discover/GuidePageSupport.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"

class YTTravelGuideDetailViewController : public YTBaseViewController,
                                          public plat::WebViewDelegate,
                                          public discover::ShareOutcome {
public:
    PLAT_CLASS_NAME(YTTravelGuideDetailViewController)

    // Given by the opener; only "id" (the guide's account id) is read.
    plat::Value guideDic;
    plat::WebViewPtr webView;
    // The offer (GuideOfferRecord) once it has arrived; null before.
    plat::Value dataDic;

    plat::ButtonPtr chatButton, favouriteButton, bookingButton;

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    bool webViewShouldStartLoadWithRequest(plat::WebView& webView, const std::string& url,
                                           plat::WebViewNavigationType type) override;
    void webViewDidFinishLoad(plat::WebView& webView) override;
    void webViewDidFailLoadWithError(plat::WebView& webView, const std::string& error) override;

    void PreservationClick(plat::ViewPtr sender) override;
    void chatCilck(plat::ViewPtr sender);
    void collectCilck(plat::ViewPtr sender);
    void reserveCilck(plat::ViewPtr sender);

    // The server page of a guide.
    static std::string pageAddress(const std::string& guideId);

    bool offerLoading() const { return offerLoading_; }
    bool favouriteUnderWay() const { return favouritesUnderWay_ > 0; }

    void shareFinished(bool ok) override;

private:
    std::string guideId() const { return guideDic["id"].stringValue(); }
    const plat::Value& guide() const { return dataDic["guide"]; }
    bool hasOffer() const { return dataDic.isObject(); }
    // Asks the offer unless it is on its way.
    void loadOffer();
    void offerSuccessful(const plat::Value& answer);
    void offerFailure(const plat::Value& failure);
    void collectSuccessful(const plat::Value& answer);
    void collectFailure(const plat::Value& failure);
    void pushBooking();
    void runCommand(const WebBridge::BridgeCall& call);

    bool offerLoading_ = false;
    bool bookingWaits_ = false;
    // Favourite requests sent and not yet answered.
    int favouritesUnderWay_ = 0;
};
