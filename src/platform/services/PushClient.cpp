/*
 * Records in memory what the application passes to its push calls, for reading back through the
 * accessors; nothing here sends anything. A repeated setup or device token replaces the earlier
 * one, while registered types and notifications pile up in call order until the reset.
 */
#include "platform/services/PushClient.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"

namespace plat {

PushClient& PushClient::shared() {
    static PushClient* client = new PushClient;  // never destroyed: see Application::shutdown
    return *client;
}

void PushClient::registerForRemoteNotificationTypes(unsigned types, const Value&) { types_.push_back(types); }

void PushClient::setup(const Value& launchOptions, const std::string& appKey, const std::string& channel,
                       bool isProduction) {
    setup_ = Setup{launchOptions, appKey, channel, isProduction};
    // Made up, but the same for one installation (data directory) and key.
    registrationId_ = md5Hex(appKey + "|" + AppDirs::dataDirectory()).substr(0, 19);
}

std::string PushClient::registrationID() const { return registrationId_; }

void PushClient::registerDeviceToken(const std::vector<uint8_t>& deviceToken) { token_ = deviceToken; }

void PushClient::handleRemoteNotification(const Value& payload) { notifications_.push_back(payload); }

// The shared instance outlives each test, so a field added to the class must be cleared here too,
// or its value carries over.
void PushClient::resetForTests() {
    setup_.reset();
    registrationId_.clear();
    types_.clear();
    token_.clear();
    notifications_.clear();
    badge_ = 0;
}

}  // namespace plat
