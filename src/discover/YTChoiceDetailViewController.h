/*
 * Declares a screen that takes three kinds of callback: web view events, the share result and the
 * base class's login and navigation hooks. The caller supplies dataDic, and the bottom bar's
 * buttons lead to the chat, favourite and booking methods. Two private flags guard the favourite
 * requests, one against repeated queries and one against overlapping toggles.
 */
#pragma once
// The featured-line page: the line's server page between the bar and the
// bottom bar (chat with its guide, favourite, book), with sharing.

#include <string>

#include "discover/GuidePageSupport.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"

class YTChoiceDetailViewController : public YTBaseViewController,
                                     public plat::WebViewDelegate,
                                     public discover::ShareOutcome {
public:
    PLAT_CLASS_NAME(YTChoiceDetailViewController)
    ~YTChoiceDetailViewController() override;

    // The featured line shown.
    plat::Value dataDic;
    // Kept as a member so that the destructor can detach the delegate and bridge commands can
    // reach the page.
    plat::WebViewPtr webView;
    plat::ButtonPtr chatButton, favouriteButton, bookingButton;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    bool webViewShouldStartLoadWithRequest(plat::WebView& webView, const std::string& url,
                                           plat::WebViewNavigationType type) override;
    void webViewDidFinishLoad(plat::WebView& webView) override;
    void webViewDidFailLoadWithError(plat::WebView& webView, const std::string& error) override;

    void PreservationClick(plat::ViewPtr sender) override;
    void shareFinished(bool ok) override;
    void LoginSuccessful(const plat::Value& answer) override;

    void chatCilck(plat::ViewPtr sender);
    void collectCilck(plat::ViewPtr sender);
    void reserveCilck(plat::ViewPtr sender);
    // Reached only by the page's goToChat command with the service argument.
    void serviceChat();

    static std::string pageAddress(const plat::Value& line);

    bool favouriteAsked() const { return favouriteAsked_; }
    bool favouriteUnderWay() const { return favouriteUnderWay_; }

private:
    void askFavouriteState();
    void stateSuccessful(const plat::Value& answer);
    void stateFailure(const plat::Value& failure);
    void collectSuccessful(const plat::Value& answer);
    void collectFailure(const plat::Value& failure);
    void runCommand(const WebBridge::BridgeCall& call);
    bool ownLine() const;

    // Set once the favourite state has been requested, not once it is known; a failed query leaves
    // it set.
    bool favouriteAsked_ = false;
    // True from sending a toggle until its success or failure; meanwhile further taps and late
    // state answers are ignored.
    bool favouriteUnderWay_ = false;
};
