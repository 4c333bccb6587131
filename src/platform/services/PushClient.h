#pragma once
// Stand-in for the remote-push client: set up with the launch options, an
// application key and a channel; gives a registration id once set up (made
// up, the same for one data directory and key); takes the device token and
// the notifications the system hands over. Everything is recorded for tests.
// The application key is kept for tests only and never logged.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace plat {

class PushClient {
public:
    static PushClient& shared();

    // Types are NotificationType bits (platform/ui/Application.h).
    void registerForRemoteNotificationTypes(unsigned types, const Value& categories = {});
    void setup(const Value& launchOptions, const std::string& appKey, const std::string& channel, bool isProduction);
    // Empty before setup.
    std::string registrationID() const;
    void registerDeviceToken(const std::vector<uint8_t>& deviceToken);
    void handleRemoteNotification(const Value& payload);
    void setBadge(int badge) { badge_ = badge; }
    int badge() const { return badge_; }

    struct Setup {
        Value launchOptions;
        std::string appKey, channel;
        bool isProduction = false;
    };
    bool isSetUp() const { return setup_.has_value(); }
    const std::optional<Setup>& setupRecord() const { return setup_; }
    // Types of each registerForRemoteNotificationTypes, in order.
    const std::vector<unsigned>& registeredTypes() const { return types_; }
    const std::vector<uint8_t>& deviceToken() const { return token_; }
    const std::vector<Value>& notifications() const { return notifications_; }

    void resetForTests();

private:
    PushClient() = default;
    std::optional<Setup> setup_;
    std::string registrationId_;
    std::vector<unsigned> types_;
    std::vector<uint8_t> token_;
    std::vector<Value> notifications_;
    int badge_ = 0;
};

}  // namespace plat
