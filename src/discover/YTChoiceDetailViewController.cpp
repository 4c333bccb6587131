/*
 * Shows a featured line's web page between a navigation bar and a bottom bar, and acts on both the
 * native buttons and the commands the page sends. Page commands for booking and chat run the same
 * methods as the buttons, so the sign-in and own-line checks hold for both. The favourite button
 * follows the server: one query sets its first state, then each toggle flips it only after a
 * successful answer. dataDic feeds the address, the requests, the chat, the booking form and the
 * share sheet, so it must be set before the view loads.
 */
#include "discover/YTChoiceDetailViewController.h"

#include "booking/YTChoiceReserve15ViewController.h"
#include "chat/ChatViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Text.h"
#include "platform/services/ChatClient.h"
#include "platform/ui/Color.h"
#include "rules/ChatRecords.h"

using namespace plat;

YTChoiceDetailViewController::~YTChoiceDetailViewController() {
    // The web view is shared and may outlive this controller, so it must stop calling back here;
    // it is null if the view never loaded.
    if (webView) webView->setDelegate(nullptr);
}

// Also serves as the link that is shared, so a change here alters what recipients open. Both ids
// are percent-encoded because they stand in a query string.
std::string YTChoiceDetailViewController::pageAddress(const Value& line) {
    return "http://" + Bundle::main().string("baseUrl") + "/choice/homePage?gameID=" +
           percentEncode(line["id"].stringValue()) + "&accID=" + percentEncode(line["userID"].stringValue());
}

void YTChoiceDetailViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    auto bar = addNav("活动详情", kLeftBack, kRightText);
    root->addSubview(bar);
    nav_rightBtn->setTitle("分享");
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));

    // Fifty points stay free at the foot for the bottom bar: with a height of 568 and a bar ending
    // at 64, the page gets 454.
    webView = discover::makePageWebView(Rect{0, bar->endY(), w, h - bar->endY() - 50}, sharedAs<WebViewDelegate>(this));
    webView->setBackgroundColor(Color::clear());
    root->addSubview(webView);
    webView->loadRequest(pageAddress(dataDic));

    discover::addBottomBar(*this, w, h);
    showLoadingOverlay();
}

void YTChoiceDetailViewController::viewWillAppear(bool animated) {
    YTBaseViewController::viewWillAppear(animated);
    // Someone who signs in elsewhere and comes back gets the query then; the flag keeps later
    // appearances from repeating it.
    if (net::SignedInState::isSignedIn() && !favouriteAsked_) askFavouriteState();
}

void YTChoiceDetailViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    removeKongBaiImageView();
}

// Compares the ids as text. Callers check the sign-in first, so the user field belongs to a
// signed-in account.
bool YTChoiceDetailViewController::ownLine() const {
    return net::SignedInState::userField("uid") == dataDic["userID"].stringValue();
}

// ---- favourite ----

void YTChoiceDetailViewController::askFavouriteState() {
    // Raised before the answer arrives, so leaving and returning meanwhile sends no second query.
    favouriteAsked_ = true;
    Value args = Value::object();
    args.set("userID", net::SignedInState::userField("uid"));
    net::RQHttpKit::AsyncRequestApi("/enjoy/getCollection", "POST", paramDic(args), self(),
                                    handler(&YTChoiceDetailViewController::stateSuccessful),
                                    handler(&YTChoiceDetailViewController::stateFailure), nullptr);
}

// Looks for this line's id among the user's favourites and can only switch the button on; a line
// not found leaves it as it was. Skipping the answer during a toggle matters because
// collectSuccessful flips the current state: if this selected the button while an add was running,
// the flip would switch it off again.
void YTChoiceDetailViewController::stateSuccessful(const Value& answer) {
    if (favouriteUnderWay_) return;  // the toggle's own answer decides
    const int64_t id = dataDic["id"].intValue();
    for (const auto& line : answer["respBody"].items()) {
        if (line["id"].intValue() == id) {
            favouriteButton->setSelected(true);
            return;
        }
    }
}

void YTChoiceDetailViewController::stateFailure(const Value& failure) {
    // A lapsed session is dealt with by the login helper, so the message appears only for other
    // failures.
    if (!loginAgainIfLapsed(failure)) alertString(failure["msg"].stringValue());
}

void YTChoiceDetailViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // Asks again whatever favouriteAsked_ says, since the favourites belong to the account that
    // has just signed in.
    askFavouriteState();
}

void YTChoiceDetailViewController::collectCilck(ViewPtr) {
    if (!net::SignedInState::isSignedIn()) {
        alertShowLoginMsg();
        return;
    }
    // One toggle at a time: the button ends in the state the server took.
    if (favouriteUnderWay_) return;
    favouriteUnderWay_ = true;
    Value args = Value::object();
    args.set("gameID", dataDic["id"].stringValue());
    args.set("userID", net::SignedInState::userField("uid"));
    // Sends the state before the tap: an unselected button sends "0" and becomes selected once the
    // server accepts.
    args.set("status", favouriteButton->isSelected() ? "1" : "0");
    net::RQHttpKit::AsyncRequestApi("/choice/collectGame", "POST", paramDic(args), self(),
                                    handler(&YTChoiceDetailViewController::collectSuccessful),
                                    handler(&YTChoiceDetailViewController::collectFailure), nullptr);
}

void YTChoiceDetailViewController::collectSuccessful(const Value&) {
    // Both outcomes must lower the flag, or every later tap would be ignored.
    favouriteUnderWay_ = false;
    favouriteButton->setSelected(!favouriteButton->isSelected());
}

void YTChoiceDetailViewController::collectFailure(const Value& failure) {
    favouriteUnderWay_ = false;
    // This code starts a new login and asks the user to try again; the toggle itself is not resent
    // and the button keeps its state.
    if (failure["errCode"].stringValue() == "0107") {
        LoginLoadData();
        alertString("收藏失败，请重试!");
    } else {
        alertString(failure["msg"].stringValue());
    }
}

// ---- chat and booking ----

void YTChoiceDetailViewController::chatCilck(ViewPtr) {
    if (!net::SignedInState::isSignedIn()) {
        alertShowLoginMsg();
        return;
    }
    if (ownLine()) {
        alertString("不能与自己聊天");
        return;
    }
    // A line without a chat id ends here silently, as there is nobody to open a chat with.
    const std::string chatter = dataDic["hxID"].stringValue();
    if (chatter.empty()) return;
    discover::openChatWithPartner(*this, chatter, dataDic,
                                  {"userID", "userName", "areaCity", "backOrder", "accType", "userIcon"});
}

// Opens a chat with the first service account in the list. It needs a sign-in but no own-line
// check, because the partner is not the line's guide.
void YTChoiceDetailViewController::serviceChat() {
    if (!net::SignedInState::isSignedIn()) {
        alertShowLoginMsg();
        return;
    }
    const auto accounts = chatrecords::ServiceChatAccountList();
    if (accounts.empty() || accounts[0].empty()) return;
    const std::string account = accounts[0];
    auto conversation = ChatClient::shared().conversationForChatter(account, false);
    // With no conversation object to take the name from, the account itself names the chat
    // partner.
    auto chat = ChatViewController::initWithChatter(conversation ? conversation->chatter() : account, false);
    if (auto nav = navigationController()) nav->pushViewController(chat, true);
}

void YTChoiceDetailViewController::reserveCilck(ViewPtr) {
    if (!net::SignedInState::isSignedIn()) {
        alertShowLoginMsg();
        return;
    }
    if (ownLine()) {
        alertString("不能预订自己");
        return;
    }
    auto form = std::make_shared<YTChoiceReserve15ViewController>();
    // Handed over before the push, so the form already has the line when its view loads.
    form->dataDic = dataDic;
    if (auto nav = navigationController()) nav->pushViewController(form, true);
}

// ---- page ----

bool YTChoiceDetailViewController::webViewShouldStartLoadWithRequest(WebView& web, const std::string& url,
                                                                     WebViewNavigationType) {
    removeKongBaiImageView();
    return WebBridge::routePageNavigation(web, url, [this](const WebBridge::BridgeCall& call) { runCommand(call); });
}

// Shared loading and session commands go first and end the call when handled. The button methods
// ignore their sender, so nullptr will do. Unknown commands, and goToChat with any argument but
// the two listed, do nothing.
void YTChoiceDetailViewController::runCommand(const WebBridge::BridgeCall& call) {
    if (WebBridge::runLoadingOrSessionCommand(*this, webView.get(), call)) return;
    const std::string& c = call.command;
    if (c == "showToast") {
        alertString(call.argument);
        // A toast also lifts the overlay, so the page can report a problem without leaving the
        // screen covered.
        hideLoadingOverlay();
    } else if (c == "goToPhotoView") {
        discover::presentPhotoArgument(*this, call.argument);
    } else if (c == "goToNext") {
        reserveCilck(nullptr);
    } else if (c == "goToChat") {
        if (call.argument == "kefu") serviceChat();
        else if (call.argument == "xiaojiu") chatCilck(nullptr);
    }
}

void YTChoiceDetailViewController::webViewDidFinishLoad(WebView&) { hideLoadingOverlay(); }

void YTChoiceDetailViewController::webViewDidFailLoadWithError(WebView&, const std::string&) {
    hideLoadingOverlay();
    addKongBaiImageView();
}

// ---- share ----

void YTChoiceDetailViewController::PreservationClick(ViewPtr) {
    // The sheet gets the description, cover picture, page address and name; its result comes back
    // through shareFinished.
    discover::shareOnSheet(discover::pageShareParams(discover::shareText(dataDic["content"].stringValue()),
                                                     dataDic["coverIMG"].stringValue(), pageAddress(dataDic),
                                                     dataDic["name"].stringValue()),
                           sharedAs<discover::ShareOutcome>(this));
}

void YTChoiceDetailViewController::shareFinished(bool ok) { alertString(ok ? "分享成功" : "分享失败"); }
