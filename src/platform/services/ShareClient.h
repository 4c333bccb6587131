#pragma once
// Stand-in for the social-sharing client and its share sheet: registered
// with an application key and its platforms in order; when registering it
// asks the caller to connect each platform's library and for each
// platform's configuration (keys and secrets, kept for tests, never logged).
// A share is recorded and waits until the other side completes it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace plat {

enum class SharePlatform : int { Sheet = 0, SinaWeibo = 1, WechatSession = 22, WechatTimeline = 23 };
// What a share ended with.
enum class ShareState : int { Begin = 0, Success = 1, Fail = 2, Cancel = 3 };

std::string sharePlatformName(SharePlatform p);  // "sheet", "sinaweibo", "wechatsession", "wechattimeline"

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

    struct Share {
        SharePlatform platform = SharePlatform::Sheet;
        std::string text, imageUrl, url, title;
        bool completed = false;
        ShareState state = ShareState::Begin;
    };
    // Recorded; the completion runs when the other side completes the share.
    void share(SharePlatform platform, const std::string& text, const std::string& imageUrl, const std::string& url,
               const std::string& title = {}, Completion completion = {});
    const std::vector<Share>& shares() const { return shares_; }

    // The other side: ends the oldest open share, on the main run loop.
    // With the sheet, success is reported for the first registered platform.
    // False when no share is open.
    bool completeShare(bool ok);
    bool failShare(const std::string& reason);

    void resetForTests();

private:
    ShareClient() = default;
    bool finish(ShareState state, const Value& error);
    bool registered_ = false;
    std::string appKey_;
    std::vector<SharePlatform> platforms_, imported_;
    std::vector<std::pair<SharePlatform, Value>> configs_;
    std::vector<Share> shares_;
    std::vector<Completion> completions_;  // by share index
};

}  // namespace plat
