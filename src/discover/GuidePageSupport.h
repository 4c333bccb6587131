#pragma once
// Small parts the city, guide and featured-line pages share: the share text
// and picture, the favourite list,
// the chat partner record, and the bottom bar with chat, favourite and booking.

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/services/ShareClient.h"
#include "platform/ui/Control.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "screenkit/WebBridge.h"

namespace discover {

// The server keeps a 300x300 variant beside each picture: "_300x300" goes in
// front of the extension at the end of the address (its last four characters),
// and nowhere else. Addresses shorter than that stay as they are.
std::string sharedPictureAddress(const std::string& address);

// The first 47 characters of longer texts, always followed by "...".
std::string shareText(const std::string& content);

// The favourite list ("user_collect", ids joined by commas) after adding or
// removing one id; removing takes every equal entry and keeps the others' order.
std::string favouriteListAfter(const std::string& list, const std::string& id, bool add);
bool favouriteListHas(const std::string& list, const std::string& id);

// Whole seconds since 1970, times 1000, as decimal text (on the run loop's clock).
std::string chatTimeText();

// Sets {"user": user, "time": now} on the one-to-one conversation with the account.
void setConversationPartner(const std::string& chatter, const plat::Value& user);

// Where a page's data keeps the chat partner's fields.
struct PartnerFields {
    const char* uid;
    const char* realName;
    const char* areaCity;
    const char* backOrder;
    const char* accType;
    const char* icon;
};

// Sets the partner's record (read from data through fields) on the
// conversation with the chatter and pushes the chat screen.
void openChatWithPartner(plat::ViewController& from, const std::string& chatter, const plat::Value& data,
                         const PartnerFields& fields);

// The pages' web view: scaled to fit, no bounce, no vertical scroll indicator.
plat::WebViewPtr makePageWebView(const plat::Rect& frame, const std::shared_ptr<plat::WebViewDelegate>& delegate);

// Shares through the sharing client's sheet; toasts the outcome on the screen.
class ShareOutcome {
public:
    virtual ~ShareOutcome() = default;
    virtual void shareFinished(bool ok) = 0;
};
void shareOnSheet(const plat::ShareParams& params, std::weak_ptr<ShareOutcome> outcome);
void shareOnSheet(const std::string& text, const std::string& picture, const std::string& link,
                  const std::string& title, std::weak_ptr<ShareOutcome> outcome);
// The city and guide pages' share: one content for every platform, and Sina
// Weibo's own, whose text is the link, a blank and the text.
plat::ShareParams pageShareParams(const std::string& text, const std::string& picture, const std::string& link,
                                  const std::string& title);

// Presents the picture viewer over the screen (over-current-context) on the
// pictures of a goToPhotoView argument ({"photo": [...], "index": n}); an
// index out of range shows the nearest picture, no pictures show nothing.
void presentPhotos(plat::ViewController& from, const plat::Value& photos, int64_t index);
void presentPhotoArgument(plat::ViewController& from, const std::string& argument);

// The white 50-point bottom bar: chat (tag 500), favourite (tag 501) and booking.
struct BottomBar {
    plat::ViewPtr bar;
    plat::ButtonPtr chat, favourite, booking;
};
BottomBar makeBottomBar(double width, double screenHeight);

// Adds the bottom bar to the screen's view, keeps its buttons in the screen's
// chatButton, favouriteButton and bookingButton, and wires them to chatCilck,
// collectCilck and reserveCilck.
template <class Screen>
void addBottomBar(Screen& screen, double width, double screenHeight) {
    auto bottom = makeBottomBar(width, screenHeight);
    screen.chatButton = bottom.chat;
    screen.favouriteButton = bottom.favourite;
    screen.bookingButton = bottom.booking;
    screen.chatButton->addTarget(&screen, &Screen::chatCilck, plat::TouchUpInside);
    screen.favouriteButton->addTarget(&screen, &Screen::collectCilck, plat::TouchUpInside);
    screen.bookingButton->addTarget(&screen, &Screen::reserveCilck, plat::TouchUpInside);
    screen.view()->addSubview(bottom.bar);
}

}  // namespace discover
