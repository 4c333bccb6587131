/*
 * Records shares and ends them one at a time, oldest open one first. share() appends to shares_
 * and completions_ together, so one index serves both, and may then raise an action sheet. A
 * button on that sheet reaches choose() as a title, which is matched back to a platform;
 * completeShare() and failShare() end a share without a title. These paths meet in finish(), which
 * marks the share, records the platform it ended on and posts its completion to the main run loop.
 * Ended shares stay in the list with their outcome.
 */
#include "platform/services/ShareClient.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Pasteboard.h"

namespace plat {

std::string sharePlatformName(SharePlatform p) {
    switch (p) {
        case SharePlatform::Sheet: return "sheet";
        case SharePlatform::SinaWeibo: return "sinaweibo";
        case SharePlatform::Sms: return "sms";
        case SharePlatform::WechatSession: return "wechatsession";
        case SharePlatform::WechatTimeline: return "wechattimeline";
    }
    return "unknown";
}

namespace {

// Returns a reference into own or to all, not a copy, so it lasts no longer than the share or
// params it came from. The first entry for a platform wins.
const ShareContent& contentIn(const std::vector<std::pair<SharePlatform, ShareContent>>& own, SharePlatform p,
                              const ShareContent& all) {
    for (const auto& [platform, content] : own)
        if (platform == p) return content;
    return all;
}

}  // namespace

ShareParams& ShareParams::setContent(SharePlatform p, ShareContent c) {
    // Replacing an existing entry keeps one per platform, so setting Sms twice leaves the second
    // content. Returning *this lets calls be chained.
    for (auto& [platform, content] : own)
        if (platform == p) {
            content = std::move(c);
            return *this;
        }
    own.emplace_back(p, std::move(c));
    return *this;
}

const ShareContent& ShareParams::contentFor(SharePlatform p) const { return contentIn(own, p, all); }

// A Share is itself a ShareContent, so *this serves as the fallback for platforms without an entry
// in own.
const ShareContent& ShareClient::Share::contentFor(SharePlatform p) const { return contentIn(own, p, *this); }

namespace {

constexpr const char* kCopyLink = "复制链接";
constexpr const char* kCancel = "取消";

// Passes the button's title on instead of its index, so choose() doesn't depend on the order in
// which the sheet lays out its buttons. The cancel button takes the same way.
class SheetDelegate : public ActionSheetDelegate {
public:
    void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override {
        ShareClient::shared().choose(sheet.buttonTitleAtIndex(index));
    }
};

}  // namespace

std::string ShareClient::targetTitle(SharePlatform p) {
    switch (p) {
        case SharePlatform::SinaWeibo: return "新浪微博";
        case SharePlatform::Sms: return "短信";
        case SharePlatform::WechatSession: return "微信好友";
        case SharePlatform::WechatTimeline: return "微信朋友圈";
        // Sheet has no title of its own and shares the copy-link title; sheetTargets() and
        // choose() therefore skip Sheet when they go through the platforms.
        case SharePlatform::Sheet: break;
    }
    return kCopyLink;
}

std::vector<std::string> ShareClient::sheetTargets() const {
    std::vector<std::string> out;
    // Keeps registration order and puts the copy link last: {Sheet, WechatSession, Sms} gives
    // "微信好友", "短信", "复制链接".
    for (auto p : platforms_)
        if (p != SharePlatform::Sheet) out.push_back(targetTitle(p));
    out.push_back(kCopyLink);
    return out;
}

void ShareClient::showSheet() {
    // A sheet already up is left as it is; the new share is still recorded and waits its turn.
    if (sheet_ && sheet_->isShown()) return;
    if (!sheetDelegate_) sheetDelegate_ = std::make_shared<SheetDelegate>();
    sheet_ = std::make_shared<ActionSheet>("分享到", sheetDelegate_, std::string(kCancel), std::nullopt, sheetTargets());
    sheet_->showInView(nullptr);
}

bool ShareClient::choose(const std::string& target) {
    auto keepSheet = sheet_;  // may be the sheet whose button is calling
    // The list's size stands for "no open share" until the loop finds one.
    size_t open = shares_.size();
    for (size_t i = 0; i < shares_.size(); ++i)
        if (!shares_[i].completed) {
            open = i;
            break;
        }
    if (open == shares_.size()) return false;
    // Tested before the target list, because the cancel title is not among sheetTargets().
    if (target == kCancel) {
        if (sheet_ && sheet_->isShown()) sheet_->dismissWithClickedButtonIndex(sheet_->cancelButtonIndex, false);
        sheet_.reset();
        return finish(ShareState::Cancel, Value());
    }
    auto targets = sheetTargets();
    // An unknown title returns before anything is touched: the sheet stays up and the share stays
    // open.
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) return false;
    // "复制链接" is the sheet's own: it takes the content for every platform.
    SharePlatform chosen = SharePlatform::Sheet;
    for (auto p : platforms_)
        if (p != SharePlatform::Sheet && targetTitle(p) == target) chosen = p;
    if (sheet_ && sheet_->isShown()) sheet_->dismissWithClickedButtonIndex(sheet_->cancelButtonIndex, false);
    sheet_.reset();
    const auto& content = shares_[open].contentFor(chosen);
    Pasteboard::general().setString(content.url.empty() ? content.text : content.url);
    // Passing chosen makes finish() report Sheet for the copy link; without it a Sheet share would
    // be put down to the first registered platform.
    return finish(ShareState::Success, Value(), chosen);
}

ShareClient& ShareClient::shared() {
    static ShareClient* client = new ShareClient;  // never destroyed: see Application::shutdown
    return *client;
}

void ShareClient::registerApp(const std::string& appKey, const std::vector<SharePlatform>& platforms,
                              ImportHandler onImport, ConfigurationHandler onConfiguration) {
    // Replaces any earlier registration but leaves recorded shares alone. The members are set
    // before the handlers run, so a handler asking platforms() already sees the new list.
    registered_ = true;
    appKey_ = appKey;
    platforms_ = platforms;
    imported_.clear();
    configs_.clear();
    for (auto p : platforms) {
        if (onImport) {
            onImport(p);
            imported_.push_back(p);
        }
        if (onConfiguration) configs_.emplace_back(p, onConfiguration(p));
    }
}

Value ShareClient::configuration(SharePlatform p) const {
    for (const auto& [platform, config] : configs_)
        if (platform == p) return config;
    return Value();
}

void ShareClient::share(SharePlatform platform, const std::string& text, const std::string& imageUrl,
                        const std::string& url, const std::string& title, Completion completion) {
    ShareParams params;
    params.all = {text, imageUrl, url, title};
    share(platform, params, std::move(completion));
}

void ShareClient::share(SharePlatform platform, const ShareParams& params, Completion completion) {
    Share s;
    // Assigns just the base part of the Share, the four content fields for every platform.
    static_cast<ShareContent&>(s) = params.all;
    s.platform = platform;
    s.own = params.own;
    shares_.push_back(std::move(s));
    // An empty completion is stored too; skipping it would shift the indexes that tie completions_
    // to shares_.
    completions_.push_back(std::move(completion));
    // Comes after the share is recorded, since choose() needs an open share to act on.
    if (showsSheet_ && platform == SharePlatform::Sheet) showSheet();
}

bool ShareClient::finish(ShareState state, const Value& error, std::optional<SharePlatform> chosen) {
    // Holds the sheet until this call returns, although sheet_ is reset below.
    auto keepSheet = sheet_;
    // Ended by the other side: the sheet goes.
    if (sheet_ && sheet_->isShown()) sheet_->dismissWithClickedButtonIndex(sheet_->cancelButtonIndex, false);
    sheet_.reset();
    for (size_t i = 0; i < shares_.size(); ++i) {
        if (shares_[i].completed) continue;
        auto& share = shares_[i];
        share.completed = true;
        share.state = state;
        SharePlatform platform = share.platform;
        // An explicit choice wins, then the share's own platform; a Sheet share takes the first
        // registered one. With {WechatSession, Sms}, completeShare(true) on a Sheet share reports
        // WechatSession.
        if (chosen) platform = *chosen;
        else if (platform == SharePlatform::Sheet && !platforms_.empty()) platform = platforms_.front();
        share.target = platform;
        if (state == ShareState::Success) share.received = share.contentFor(platform);
        // Moved out and nulled so it can run just once and what it captured is let go.
        auto completion = std::move(completions_[i]);
        completions_[i] = nullptr;
        if (completion)
            RunLoop::main().post([completion = std::move(completion), state, platform, error] {
                completion(state, platform, error);
            });
        return true;
    }
    return false;
}

bool ShareClient::completeShare(bool ok) { return finish(ok ? ShareState::Success : ShareState::Cancel, Value()); }

bool ShareClient::failShare(const std::string& reason) {
    // The reason travels as {"description": reason}; successes and cancellations carry a null
    // Value instead.
    return finish(ShareState::Fail, Value::object({{"description", reason}}));
}

void ShareClient::resetForTests() {
    registered_ = false;
    appKey_.clear();
    platforms_.clear();
    imported_.clear();
    configs_.clear();
    // Open shares are dropped without their completions running.
    shares_.clear();
    completions_.clear();
    sheet_.reset();
    showsSheet_ = false;
}

}  // namespace plat
