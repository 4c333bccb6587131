#pragma once
// Stand-in for the social-sharing client and its share sheet: registered
// with an application key and its platforms in order; when registering it
// asks the caller to connect each platform's library and for each
// platform's configuration (keys and secrets, kept for tests, never logged).
// A share carries one content for every platform and, where a platform has
// one, that platform's own; it is recorded and waits until the other side
// completes it, and the target chosen receives its platform's content.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

namespace plat {

enum class SharePlatform : int { Sheet = 0, SinaWeibo = 1, Sms = 19, WechatSession = 22, WechatTimeline = 23 };
// What a share ended with.
enum class ShareState : int { Begin = 0, Success = 1, Fail = 2, Cancel = 3 };

std::string sharePlatformName(SharePlatform p);  // "sheet", "sinaweibo", "sms", "wechatsession", "wechattimeline"

// What a platform is given to share.
struct ShareContent {
    std::string text, imageUrl, url, title;
    bool operator==(const ShareContent&) const = default;
};

// The content for every platform, and the platforms that have their own.
struct ShareParams {
    ShareContent all;
    std::vector<std::pair<SharePlatform, ShareContent>> own;
    ShareParams& setContent(SharePlatform p, ShareContent c);
    // The platform's own content, else the one for every platform.
    const ShareContent& contentFor(SharePlatform p) const;
};

class ShareClient {
public:
    using ImportHandler = std::function<void(SharePlatform)>;
    using ConfigurationHandler = std::function<Value(SharePlatform)>;
    using Completion = std::function<void(ShareState state, SharePlatform platform, const Value& error)>;

    static ShareClient& shared();

    // Calls onImport, then onConfiguration, for each platform in order.
    void registerApp(const std::string& appKey, const std::vector<SharePlatform>& platforms,
                     ImportHandler onImport = {}, ConfigurationHandler onConfiguration = {});
    bool isRegistered() const { return registered_; }
    const std::string& appKey() const { return appKey_; }
    const std::vector<SharePlatform>& platforms() const { return platforms_; }
    // Platforms whose library the caller connected, in order.
    const std::vector<SharePlatform>& importedPlatforms() const { return imported_; }
    // What onConfiguration gave for the platform (null when nothing).
    Value configuration(SharePlatform p) const;

    // The content for every platform is the share's own fields.
    struct Share : ShareContent {
        SharePlatform platform = SharePlatform::Sheet;
        std::vector<std::pair<SharePlatform, ShareContent>> own;
        bool completed = false;
        ShareState state = ShareState::Begin;
        // The platform that the share ended on, and on success what it received.
        std::optional<SharePlatform> target;
        std::optional<ShareContent> received;
        const ShareContent& contentFor(SharePlatform p) const;
    };
    // Recorded; the completion runs when the other side completes the share.
    void share(SharePlatform platform, const ShareParams& params, Completion completion = {});
    // One content for every platform.
    void share(SharePlatform platform, const std::string& text, const std::string& imageUrl, const std::string& url,
               const std::string& title = {}, Completion completion = {});
    const std::vector<Share>& shares() const { return shares_; }

    // The share sheet a person sees (the program's runs; tests play the other
    // side instead): a sheet on the key window listing the registered
    // platforms and "复制链接", with "取消". Choosing a target delivers that
    // platform's content, puts its link (else its text) on the pasteboard and
    // ends the share as a success.
    void setShowsSheet(bool shows) { showsSheet_ = shows; }
    bool showsSheet() const { return showsSheet_; }
    // A person choosing on the open share's sheet by the target's title
    // ("取消" cancels); with no sheet shown, ends the oldest open share the
    // same way. False when no share is open or there is no such target.
    bool choose(const std::string& target);
    static std::string targetTitle(SharePlatform p);  // "新浪微博", "微信好友", ...

    // The other side: ends the oldest open share, on the main run loop.
    // With the sheet, the share ends on the first registered platform.
    // False when no share is open.
    bool completeShare(bool ok);
    bool failShare(const std::string& reason);

    void resetForTests();

private:
    ShareClient() = default;
    bool finish(ShareState state, const Value& error, std::optional<SharePlatform> chosen = {});
    void showSheet();
    std::vector<std::string> sheetTargets() const;
    bool showsSheet_ = false;
    std::shared_ptr<class ActionSheet> sheet_;
    std::shared_ptr<class ActionSheetDelegate> sheetDelegate_;
    bool registered_ = false;
    std::string appKey_;
    std::vector<SharePlatform> platforms_, imported_;
    std::vector<std::pair<SharePlatform, Value>> configs_;
    std::vector<Share> shares_;
    std::vector<Completion> completions_;  // by share index
};

}  // namespace plat
