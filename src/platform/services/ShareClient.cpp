#include "platform/services/ShareClient.h"

#include "platform/foundation/RunLoop.h"

namespace plat {

std::string sharePlatformName(SharePlatform p) {
    switch (p) {
        case SharePlatform::Sheet: return "sheet";
        case SharePlatform::SinaWeibo: return "sinaweibo";
        case SharePlatform::WechatSession: return "wechatsession";
        case SharePlatform::WechatTimeline: return "wechattimeline";
    }
    return "unknown";
}

ShareClient& ShareClient::shared() {
    static ShareClient* client = new ShareClient;  // never destroyed: see Application::shutdown
    return *client;
}

void ShareClient::registerApp(const std::string& appKey, const std::vector<SharePlatform>& platforms,
                              ImportHandler onImport, ConfigurationHandler onConfiguration) {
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
    Share s;
    s.platform = platform;
    s.text = text;
    s.imageUrl = imageUrl;
    s.url = url;
    s.title = title;
    shares_.push_back(std::move(s));
    completions_.push_back(std::move(completion));
}

bool ShareClient::finish(ShareState state, const Value& error) {
    for (size_t i = 0; i < shares_.size(); ++i) {
        if (shares_[i].completed) continue;
        shares_[i].completed = true;
        shares_[i].state = state;
        SharePlatform platform = shares_[i].platform;
        if (platform == SharePlatform::Sheet && !platforms_.empty()) platform = platforms_.front();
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
    return finish(ShareState::Fail, Value::object({{"description", reason}}));
}

void ShareClient::resetForTests() {
    registered_ = false;
    appKey_.clear();
    platforms_.clear();
    imported_.clear();
    configs_.clear();
    shares_.clear();
    completions_.clear();
}

}  // namespace plat
