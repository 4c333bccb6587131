/*
 * Shows a guide's server page above a native bottom bar for favourites, chat and booking. The page
 * and the guide's offer load independently: loadOffer fills dataDic through offerSuccessful, and
 * chat, booking, sharing and one page command need it. When it is missing they start a load and
 * stop, but booking also sets bookingWaits_, so the form opens once the offer arrives. Favourites
 * switch the button at once and settle with the server's answer, using favouritesUnderWay_ to keep
 * an offer answer from overwriting a fresh tap.
 */
#include "discover/YTTravelGuideDetailViewController.h"

#include "booking/YTTravelReserveViewController.h"
#include "discover/TYTravelInformationViewController.h"
#include "discover/YTTravelCommentViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

using namespace plat;

// The same address is loaded in the web view and sent when sharing, so the two stay in step.
std::string YTTravelGuideDetailViewController::pageAddress(const std::string& guideId) {
    return "http://" + Bundle::main().string("baseUrl") + "/city/jsp/guide/detail?guide_id=" + percentEncode(guideId);
}

void YTTravelGuideDetailViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();

    auto bar = addNav("", kLeftBack, kRightText);
    root->addSubview(bar);
    nav_rightBtn->setTitle("分享");
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));

    // The last 50 points are left for the bottom bar. With a height of 667 and a top bar ending at
    // 64, the web view is 553 high.
    webView = discover::makePageWebView(Rect{0, bar->endY(), w, h - bar->endY() - 50}, sharedAs<WebViewDelegate>(this));
    root->addSubview(webView);
    root->bringSubviewToFront(bar);
    webView->loadRequest(pageAddress(guideId()));

    discover::addBottomBar(*this, w, h);

    // The offer's answer writes to the title and the favourite button, so the request goes out
    // after the bars are built.
    loadOffer();
    showLoadingOverlay();
}

void YTTravelGuideDetailViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    removeKongBaiImageView();
}

// ---- offer ----

void YTTravelGuideDetailViewController::loadOffer() {
    // One load runs at a time. Both answer handlers clear the flag first, since a path that left
    // it set would block every later load.
    if (offerLoading_) return;
    offerLoading_ = true;
    net::RQHttpKit::AsyncRequestApi("/city/guide/lijiyuding?guide_id=" + percentEncode(guideId()), "POST", Value(),
                                    self(), handler(&YTTravelGuideDetailViewController::offerSuccessful),
                                    handler(&YTTravelGuideDetailViewController::offerFailure), view());
}

void YTTravelGuideDetailViewController::offerSuccessful(const Value& answer) {
    offerLoading_ = false;
    const Value& body = answer["respBody"];
    // An answer without an object leaves dataDic as it was and drops a waiting booking, so a later
    // load does not open the form unasked.
    if (!body.isObject()) {
        bookingWaits_ = false;
        return;
    }
    dataDic = body;
    titleLab->setText(guide()["realName"].stringValue());
    if (net::SignedInState::isSignedIn()) {
        const std::string list = net::SignedInState::user()["user_collect"].stringValue();
        // While a tap is still being answered, the stored list does not hold it yet, and setting
        // the button from that list would undo what the user sees.
        if (!favouriteUnderWay())
            favouriteButton->setSelected(discover::favouriteListHas(list, guide()["uid"].stringValue()));
    }
    if (bookingWaits_) {
        // The flag is cleared before the form is pushed, so one tap opens one form even if the
        // offer is loaded again.
        bookingWaits_ = false;
        pushBooking();
    }
}

// The waiting booking is dropped with the failure. Otherwise a load started later by chat or
// sharing would open the form.
void YTTravelGuideDetailViewController::offerFailure(const Value& failure) {
    offerLoading_ = false;
    bookingWaits_ = false;
    alertString(failure["msg"].stringValue());
}

// ---- page ----

bool YTTravelGuideDetailViewController::webViewShouldStartLoadWithRequest(WebView& web, const std::string& url,
                                                                          WebViewNavigationType) {
    removeKongBaiImageView();
    return WebBridge::routePageNavigation(web, url, [this](const WebBridge::BridgeCall& call) { runCommand(call); });
}

void YTTravelGuideDetailViewController::runCommand(const WebBridge::BridgeCall& call) {
    if (WebBridge::runLoadingOrSessionCommand(*this, webView.get(), call)) return;
    const std::string& c = call.command;
    if (c == "showToast") {
        alertString(call.argument);
    } else if (c == "loadCompleted") {
        webView->stringByEvaluatingJavaScriptFromString("WAP.showXLInfo();");
    } else if (c == "goToPhotoView") {
        discover::presentPhotoArgument(*this, call.argument);
    } else if (c == "goToComments") {
        auto comments = std::make_shared<YTTravelCommentViewController>();
        comments->uidStr = guideId();
        if (auto nav = navigationController()) nav->pushViewController(comments, true);
    } else if (c == "goToXiao9Detail") {
        // This command is not remembered: it starts the load and ends, and the page has to send it
        // again once the offer is there.
        if (!hasOffer()) {
            loadOffer();
            return;
        }
        auto info = std::make_shared<TYTravelInformationViewController>();
        info->guideId = guide()["uid"].stringValue();
        if (auto nav = navigationController()) nav->pushViewController(info, true);
    }
}

void YTTravelGuideDetailViewController::webViewDidFinishLoad(WebView&) { hideLoadingOverlay(); }

void YTTravelGuideDetailViewController::webViewDidFailLoadWithError(WebView&, const std::string&) {
    hideLoadingOverlay();
    addKongBaiImageView();
}

// ---- bottom bar ----

void YTTravelGuideDetailViewController::collectCilck(ViewPtr) {
    if (!net::SignedInState::isSignedIn()) {
        alertShowLoginMsg();
        return;
    }
    // Every tap sends its own request, also while an earlier one is on its way.
    ++favouritesUnderWay_;
    // The state before the tap decides the request: a selected button sends "-1" and turns off, an
    // unselected one sends "1" and turns on. The button changes before the answer, and
    // collectFailure turns it back.
    const bool selected = favouriteButton->isSelected();
    Value args = Value::object();
    args.set("add", selected ? "-1" : "1");
    args.set("guide_id", guideId());
    favouriteButton->setSelected(!selected);
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/collect/add"), "POST", paramDic(args), self(),
                                    handler(&YTTravelGuideDetailViewController::collectSuccessful),
                                    handler(&YTTravelGuideDetailViewController::collectFailure), view());
}

void YTTravelGuideDetailViewController::collectSuccessful(const Value&) {
    if (favouritesUnderWay_ > 0) --favouritesUnderWay_;
    // The user may have signed out while the request was on its way, and then there is no stored
    // list to update.
    if (!net::SignedInState::isSignedIn()) return;
    const std::string list = net::SignedInState::user()["user_collect"].stringValue();
    // The list follows the button as it stands now, not as it stood when the request was sent.
    // With two taps under way, the first answer already writes the state after the second.
    net::SignedInState::patchUser("user_collect",
                                  discover::favouriteListAfter(list, guideId(), favouriteButton->isSelected()));
}

void YTTravelGuideDetailViewController::collectFailure(const Value& failure) {
    if (favouritesUnderWay_ > 0) --favouritesUnderWay_;
    // Each failure undoes one switch. Two quick taps from off go on and off again, and if both
    // fail the button goes on, then off, back where it began.
    favouriteButton->setSelected(!favouriteButton->isSelected());
    // This code runs LoginLoadData and asks the user to try again; the favourite request itself is
    // not repeated here.
    if (failure["errCode"].stringValue() == "0107") {
        LoginLoadData();
        alertString("收藏失败，请重试!");
    } else {
        alertString(failure["msg"].stringValue());
    }
}

void YTTravelGuideDetailViewController::chatCilck(ViewPtr) {
    if (!net::SignedInState::isSignedIn()) {
        alertShowLoginMsg();
        return;
    }
    if (!hasOffer()) {
        loadOffer();
        return;
    }
    const Value& g = guide();
    // The guide's own account is stopped here, which needs the offer, so this test comes after the
    // hasOffer check.
    if (net::SignedInState::userField("uid") == g["uid"].stringValue()) {
        alertString("不能与自己聊天");
        return;
    }
    const std::string chatter = g["hx_id"].stringValue();
    if (chatter.empty()) return;
    discover::openChatWithPartner(*this, chatter, g, {"uid", "realName", "area_id", "back_order", "accType", "icon"});
}

void YTTravelGuideDetailViewController::reserveCilck(ViewPtr) {
    if (!net::SignedInState::isSignedIn()) {
        alertShowLoginMsg();
        return;
    }
    if (hasOffer()) {
        pushBooking();
        return;
    }
    // The form needs the offer: wait for it, asking again after a failed load.
    bookingWaits_ = true;
    // If a load is already on its way this call returns at once, and that load's answer finds
    // bookingWaits_ set.
    loadOffer();
}

// The form receives the whole offer, so callers come here only once dataDic is filled.
void YTTravelGuideDetailViewController::pushBooking() {
    auto form = std::make_shared<YTTravelReserveViewController>();
    form->dataDic = dataDic;
    if (auto nav = navigationController()) nav->pushViewController(form, true);
}

// ---- share ----

void YTTravelGuideDetailViewController::PreservationClick(ViewPtr) {
    // The shared text, picture and title come from the offer. Without it the tap only starts a
    // load, and the user has to tap again.
    if (!hasOffer()) {
        loadOffer();
        return;
    }
    const Value& g = guide();
    discover::shareOnSheet(discover::pageShareParams(discover::shareText(g["present_content"].stringValue()),
                                                     discover::sharedPictureAddress(g["present_photo"].stringValue()),
                                                     pageAddress(guideId()), g["present_title"].stringValue()),
                           sharedAs<discover::ShareOutcome>(this));
}

void YTTravelGuideDetailViewController::shareFinished(bool ok) { alertString(ok ? "分享成功" : "分享失败"); }
