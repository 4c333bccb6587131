#pragma once
// The shell fixture plus the outside services back at their start, and the
// application launched the way the program does it.

#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "net/Envelope.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/ChatClient.h"
#include "platform/services/PushClient.h"
#include "platform/services/ShareClient.h"
#include "platform/services/Telephony.h"
#include "platform/services/WeChatClient.h"
#include "platform/media/ImageCodec.h"
#include "shell/ShellFixture.h"

namespace apptest {

class AppTest : public shelltest::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        resetServices();
        // Paths nobody scripted answer with an empty success, so screens of
        // the root stay quiet.
        server->setDefault({200, {}, R"({"errCode":"0000","msg":"","respBody":[]})"});
    }
    void TearDown() override {
        app.reset();
        ShellFixture::TearDown();
        resetServices();
    }
    static void resetServices() {
        plat::ChatClient::shared().resetForTests();
        plat::PushClient::shared().resetForTests();
        plat::WeChatClient::shared().resetForTests();
        plat::AlipayClient::shared().resetForTests();
        plat::ShareClient::shared().resetForTests();
        plat::Telephony::shared().resetForTests();
    }

    // {"errCode": "0000", "msg": "", "respBody": body}
    static plat::Value ok(plat::Value body) {
        return plat::Value::object({{"errCode", net::kErrCodeSuccess}, {"msg", ""}, {"respBody", std::move(body)}});
    }
    void scriptVersion(plat::Value version, const std::string& isMust) {
        server->scriptJson("/check/version", ok(plat::Value::object({{"version", std::move(version)}, {"isMust", isMust}})));
    }
    // The welcome pages already seen, so nothing covers the root stack.
    static void welcomeSeen() {
        plat::UserDefaults::standard().setObject("Welcome", "Welcome");
        plat::UserDefaults::standard().synchronize();
    }

    // What the platform does at start: the delegate, launch, activation.
    void launch() {
        app = std::make_shared<AppDelegate>();
        plat::Application::shared().setDelegate(app);
        plat::Application::shared().launch();
        idle();
        settle();
    }
    // Lets transitions under way finish.
    void settle() {
        advance(0.5);
        idle();
    }
    static std::string bundleVersion() { return plat::Bundle::main().string("CFBundleShortVersionString"); }
    static std::string deviceId() { return plat::UserDefaults::standard().stringForKey("DateUUidStr"); }

    std::shared_ptr<AppDelegate> app;
};

// Counts the posts of a notification and keeps their userInfo.
struct Observed {
    explicit Observed(const std::string& name) {
        plat::NotificationCenter::defaultCenter().addObserver(owner, name, [this](const plat::Notification& n) {
            infos.push_back(n.userInfo);
        });
    }
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    std::vector<plat::Value> infos;
};

}  // namespace apptest
