/*
 * Drives the application object the way a system would, with a data directory, life cycle calls,
 * addresses to open and a notification token, and reads the outcome from return values, recorded
 * state and a delegate that logs its calls. The tests work on the one object from
 * Application::shared(), and resetForTests() takes it back to the state of a new launch. After
 * such a reset the data directory is given again before the vendor identifier is read.
 */
#include <regex>

#include "platform/ui/Application.h"
#include "support/TempDir.h"
#include "ui/UiFixture.h"

using namespace plat;
using uitest::UiFixture;

namespace {

using AppObject = UiFixture;

TEST_F(AppObject, VendorIdentifierIsStablePerDataDirectory) {
    testsupport::TempDir a, b;
    auto& app = Application::shared();
    app.setDataDirectory(a.path());
    std::string id = app.identifierForVendor();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))) << id;
    app.resetForTests();  // a new launch on the same directory
    app.setDataDirectory(a.path());
    EXPECT_EQ(app.identifierForVendor(), id);
    // No reset comes in between, so an identifier remembered from the first directory would show
    // up here.
    app.setDataDirectory(b.path());
    EXPECT_NE(app.identifierForVendor(), id);
}

TEST_F(AppObject, SystemCallsReachTheDelegate) {
    struct Delegate : ApplicationDelegate {
        std::vector<std::string> calls;
        bool didFinishLaunching(Application&, const Value& o) override {
            calls.push_back("launch:" + o["k"].stringValue());
            return true;
        }
        void didBecomeActive(Application&) override { calls.push_back("active"); }
        void willResignActive(Application&) override { calls.push_back("resign"); }
        void didEnterBackground(Application&) override { calls.push_back("background"); }
        void willEnterForeground(Application&) override { calls.push_back("foreground"); }
        bool handleOpenURL(Application&, const std::string& url) override {
            calls.push_back("open:" + url);
            return url.starts_with("wx");
        }
        void didRegisterForRemoteNotifications(Application&, const std::vector<uint8_t>& t) override {
            calls.push_back("token:" + std::to_string(t.size()));
        }
    };
    auto d = std::make_shared<Delegate>();
    auto& app = Application::shared();
    app.setDelegate(d);
    app.launch(Value::object({{"k", "v"}}));
    app.enterBackground();
    app.enterForeground();
    EXPECT_TRUE(app.deliverOpenURL("wx123://pay"));
    EXPECT_FALSE(app.deliverOpenURL("other://x"));
    app.registerForRemoteNotificationTypes(NotificationBadge | NotificationAlert);
    app.deliverDeviceToken(std::vector<uint8_t>(32, 1));
    // Launching also activates, leaving resigns before it enters the background, and coming back
    // enters the foreground before it is active. Registering for notifications adds no entry of
    // its own; the 32 bytes of the token give token:32.
    EXPECT_EQ(d->calls, (std::vector<std::string>{"launch:v", "active", "resign", "background", "foreground", "active",
                                                  "open:wx123://pay", "open:other://x", "token:32"}));
    EXPECT_EQ(app.registeredNotificationTypes(), unsigned(NotificationBadge | NotificationAlert));
    EXPECT_TRUE(app.isRegisteredForRemoteNotifications());
    EXPECT_EQ(app.applicationState(), ApplicationState::Active);
}

TEST_F(AppObject, OpenedAddressesAreRecordedAndBadgeIsNeverNegative) {
    auto& app = Application::shared();
    EXPECT_TRUE(app.openURL("tel:4008888888"));
    EXPECT_FALSE(app.openURL("weixin://"));
    app.setCanOpenScheme("weixin", true);
    EXPECT_TRUE(app.canOpenURL("weixin://"));
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"tel:4008888888", "weixin://"}));
    app.setApplicationIconBadgeNumber(-3);
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    app.resetForTests();
    EXPECT_TRUE(app.openedURLs().empty());
    EXPECT_FALSE(app.canOpenURL("weixin://"));
}

}  // namespace
