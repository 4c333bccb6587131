/*
 * Free functions that the discover pages call for sharing, favourites, chat, pictures and the
 * bottom bar. They keep no state of their own: lists and texts go in and come out as values, while
 * partner records go to the chat client and shares to the share client. Opening a chat first
 * writes the partner's record on the conversation and then pushes the screen. Photo requests from
 * a page are parsed, checked and clamped before the viewer is presented.
 */
#include "discover/GuidePageSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "chat/ChatViewController.h"
#include "discover/YTPhotoScrollViewController.h"
#include "net/WebSession.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/services/ChatClient.h"
#include "platform/services/ShareClient.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "screenkit/WebBridge.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace discover {

std::string sharedPictureAddress(const std::string& address) {
    // Lengths are in UTF-16 units. "a/b.jpg" has 7, so it splits into "a/b" and ".jpg" and becomes
    // "a/b_300x300.jpg".
    const size_t n = utf16Length(address);
    if (n < 4) return address;
    const std::string extension = utf16SubstringFrom(address, n - 4);
    return utf16Substring(address, 0, n - 4) + "_300x300" + extension;
}

std::string shareText(const std::string& content) {
    // 48 units are cut to 47, while exactly 47 pass whole, so the result is at most 50 long with
    // the dots.
    if (utf16Length(content) > 47) return utf16Substring(content, 0, 47) + "...";
    return content + "...";
}

// Adding does not look for duplicates: "1,2" plus "2" becomes "1,2,2". Removing "2" from that
// takes both and leaves "1".
std::string favouriteListAfter(const std::string& list, const std::string& id, bool add) {
    if (add) return list.empty() ? id : list + "," + id;
    std::vector<std::string> kept;
    for (auto& entry : componentsSeparatedBy(list, ","))
        if (entry != id) kept.push_back(entry);
    if (list.empty()) return "";
    return join(kept, ",");
}

// Compares whole entries, so a list holding "12" does not have "1". An empty id is not found in
// any list.
bool favouriteListHas(const std::string& list, const std::string& id) {
    if (list.empty() || id.empty()) return false;
    for (auto& entry : componentsSeparatedBy(list, ","))
        if (entry == id) return true;
    return false;
}

std::string chatTimeText() {
    // Fractions are dropped before scaling: 5.9 seconds become "5000", not "5900".
    const long long seconds = static_cast<long long>(std::floor(currentDate()));
    return std::to_string(seconds * 1000);
}

// Does nothing when the client returns no conversation. The extension starts from an empty object,
// so it is passed on with just these two keys.
void setConversationPartner(const std::string& chatter, const Value& user) {
    auto conversation = ChatClient::shared().conversationForChatter(chatter, false);
    if (!conversation) return;
    Value ext = Value::object();
    ext.set("user", user);
    ext.set("time", chatTimeText());
    conversation->setExt(ext);
}

// Pages name the same facts differently in their data, so the keys come from fields, while hx_id
// is the chatter itself. Without a navigation controller the record is still written but no screen
// is pushed.
void openChatWithPartner(ViewController& from, const std::string& chatter, const Value& data,
                         const PartnerFields& fields) {
    Value user = Value::object();
    user.set("uid", data[fields.uid].stringValue());
    user.set("realName", data[fields.realName].stringValue());
    user.set("area_city", data[fields.areaCity].stringValue());
    user.set("hx_id", chatter);
    user.set("back_order", data[fields.backOrder].stringValue());
    user.set("accType", data[fields.accType].stringValue());
    user.set("icon", data[fields.icon].stringValue());
    // Written before the chat screen is created, so the conversation already carries its partner
    // by then.
    setConversationPartner(chatter, user);
    auto chat = ChatViewController::initWithChatter(chatter, false);
    if (auto nav = from.navigationController()) nav->pushViewController(chat, true);
}

WebViewPtr makePageWebView(const Rect& frame, const std::shared_ptr<WebViewDelegate>& delegate) {
    auto webView = std::make_shared<WebView>(frame);
    webView->setDelegate(delegate);
    webView->scalesPageToFit = true;
    webView->scrollView()->bounces = false;
    webView->scrollView()->showsVerticalScrollIndicator = false;
    return webView;
}

ShareParams pageShareParams(const std::string& text, const std::string& picture, const std::string& link,
                            const std::string& title) {
    ShareParams params;
    params.all = {text, picture, link, title};
    params.setContent(SharePlatform::SinaWeibo, {link + " " + text, picture, link, title});
    return params;
}

// Gives every platform the same content, with no separate entry for Sina Weibo as pageShareParams
// has.
void shareOnSheet(const std::string& text, const std::string& picture, const std::string& link,
                  const std::string& title, std::weak_ptr<ShareOutcome> outcome) {
    ShareParams params;
    params.all = {text, picture, link, title};
    shareOnSheet(params, std::move(outcome));
}

void shareOnSheet(const ShareParams& params, std::weak_ptr<ShareOutcome> outcome) {
    ShareClient::shared().share(SharePlatform::Sheet, params,
                                [outcome](ShareState state, SharePlatform, const Value&) {
                                    auto o = outcome.lock();
                                    if (!o) return;
                                    // Only success and failure are reported; for other states the
                                    // receiver hears nothing.
                                    if (state == ShareState::Success) o->shareFinished(true);
                                    else if (state == ShareState::Fail) o->shareFinished(false);
                                });
}

void presentPhotos(ViewController& from, const Value& photos, int64_t index) {
    // The empty check also protects the clamp below, whose upper bound would be -1, under its
    // lower bound, which std::clamp does not allow.
    if (!photos.isArray() || photos.count() == 0) return;
    auto viewer = std::make_shared<YTPhotoScrollViewController>();
    viewer->imgArray = photos;
    // With 3 pictures, index 7 becomes 2 and -1 becomes 0.
    viewer->imgIndex = std::clamp<int64_t>(index, 0, int64_t(photos.count()) - 1);
    viewer->modalPresentationStyle = ModalPresentationStyle::OverCurrentContext;
    from.presentViewController(viewer, true);
}

// Text that does not parse is ignored, and a "photo" value that is not an array is stopped in
// presentPhotos.
void presentPhotoArgument(ViewController& from, const std::string& argument) {
    const auto parsed = Value::parse(argument);
    if (!parsed) return;
    presentPhotos(from, (*parsed)["photo"], (*parsed)["index"].intValue());
}

BottomBar makeBottomBar(double width, double screenHeight) {
    BottomBar b;
    b.bar = std::make_shared<View>(Rect{0, screenHeight - 50, width, 50});
    b.bar->setBackgroundColor(Color::white());
    auto line = std::make_shared<View>(Rect{0, 0, width, 1});
    line->setBackgroundColor(Color::rgb(216, 216, 216));
    b.bar->addSubview(line);

    // The left two thirds are split into five equal slots, with chat in the second and favourite
    // in the fourth. At width 375 a slot is 50: chat spans 50 to 100, favourite 150 to 200, and
    // booking fills 250 to 375.
    const double o = (2 * width / 3) / 5;
    // The buttons start at 1 and are 49 high, which leaves the grey line along the bar's top
    // uncovered.
    b.chat = std::make_shared<Button>(Rect{o, 1, o, 49});
    b.chat->setTag(500);
    b.chat->setImage(imageNamed("choice_chat"));
    b.bar->addSubview(b.chat);

    b.favourite = std::make_shared<Button>(Rect{3 * o, 1, o, 49});
    b.favourite->setTag(501);
    b.favourite->setImage(imageNamed("icon_sctb"));
    // The second picture belongs to the selected state, so a screen shows a favourite by selecting
    // the button, without swapping images.
    b.favourite->setImage(imageNamed("icon_sctbc"), StateSelected);
    b.bar->addSubview(b.favourite);

    b.booking = std::make_shared<Button>(Rect{2 * width / 3, 1, width / 3, 49});
    b.booking->setTitle("立即预订");
    b.booking->setTitleColor(Color::white());
    b.booking->titleLabel()->font = Font::system(15);
    b.booking->setBackgroundColor(Color::rgb(0, 156, 255));
    b.bar->addSubview(b.booking);
    return b;
}

}  // namespace discover
