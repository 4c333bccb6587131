#pragma once
// The application object: its delegate and the system's calls into it, the
// badge, opening addresses outside the app, the vendor identifier and remote
// notification registration. Tests and the driver play the system's side
// through the deliver... and launch/enter... calls.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace plat {

class Application;
class Window;

enum class BackgroundFetchResult { NewData, NoData, Failed };

// The names each change of the application's life is posted under; a screen
// watches these, never a spelling of its own.
inline constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

// Every method is optional.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching(Application& app, const Value& options) { return true; }
    virtual void didBecomeActive(Application& app) {}
    virtual void willResignActive(Application& app) {}
    virtual void didEnterBackground(Application& app) {}
    virtual void willEnterForeground(Application& app) {}
    virtual void willTerminate(Application& app) {}
    virtual void didReceiveMemoryWarning(Application& app) {}
    virtual bool openURL(Application& app, const std::string& url, const std::string& sourceApplication,
                         const Value& annotation) {
        return handleOpenURL(app, url);
    }
    virtual bool handleOpenURL(Application& app, const std::string& url) { return false; }
    virtual void didRegisterForRemoteNotifications(Application& app, const std::vector<uint8_t>& deviceToken) {}
    virtual void didFailToRegisterForRemoteNotifications(Application& app, const std::string& error) {}
    virtual void didReceiveRemoteNotification(Application& app, const Value& payload,
                                              std::function<void(BackgroundFetchResult)> completion) {
        if (completion) completion(BackgroundFetchResult::NoData);
    }
    virtual void didReceiveLocalNotification(Application& app, const Value& notification) {}
};

enum class ApplicationState { Active, Inactive, Background };

// Remote notification kinds asked for (bit flags).
enum NotificationType : unsigned { NotificationNone = 0, NotificationBadge = 1, NotificationSound = 2, NotificationAlert = 4 };

class Application {
public:
    static Application& shared();

    void setDelegate(std::shared_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
    std::shared_ptr<Window> keyWindow() const;
    ApplicationState applicationState() const { return state_; }

    int applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int n) { badge_ = n < 0 ? 0 : n; }
    bool networkActivityIndicatorVisible = false;
    bool idleTimerDisabled = false;
    bool statusBarHidden = false;
    int statusBarStyle = 0;

    // Opening an address outside the application: recorded, in order; then,
    // when the scheme is answered, handed to urlOpener (the program's: the
    // desktop's browser). False when nothing could open it.
    bool openURL(const std::string& url);
    std::function<bool(const std::string&)> urlOpener;
    bool canOpenURL(const std::string& url) const;
    // Which schemes other installed apps answer (http, https, tel, sms, mailto by default).
    void setCanOpenScheme(const std::string& scheme, bool can);
    const std::vector<std::string>& openedURLs() const { return opened_; }

    // 36 upper-case characters, 8-4-4-4-12; kept in a file under the data
    // directory, so it stays the same across launches on that directory.
    std::string identifierForVendor();
    // Where the identifier is kept; the application data directory when not set.
    void setDataDirectory(std::string dir);

    // Remote notifications: what was asked is recorded.
    void registerForRemoteNotificationTypes(unsigned types);
    void registerUserNotificationSettings(unsigned types);
    void registerForRemoteNotifications();
    void unregisterForRemoteNotifications();
    bool isRegisteredForRemoteNotifications() const { return registered_; }
    unsigned registeredNotificationTypes() const { return types_; }
    int registrationRequests() const { return registrationRequests_; }

    // Local notifications: kept as given.
    void scheduleLocalNotification(const Value& n) { localNotifications_.push_back(n); }
    void presentLocalNotificationNow(const Value& n) { presentedLocal_.push_back(n); }
    void cancelAllLocalNotifications() { localNotifications_.clear(); }
    const std::vector<Value>& scheduledLocalNotifications() const { return localNotifications_; }
    const std::vector<Value>& presentedLocalNotifications() const { return presentedLocal_; }

    // Background tasks: ids only.
    int beginBackgroundTask(std::function<void()> expiration = {});
    void endBackgroundTask(int id);
    int activeBackgroundTasks() const { return static_cast<int>(backgroundTasks_.size()); }

    // The system's side.
    bool launch(const Value& options = {});
    void becomeActive();
    void resignActive();
    void enterBackground();  // resigns active first when active
    void enterForeground();  // will-enter-foreground, then active
    // The application ends: told to the delegate and posted, once, and only
    // when it launched. The program calls it on every ordinary end.
    void terminate();
    void memoryWarning();
    bool deliverOpenURL(const std::string& url, const std::string& sourceApplication = {}, const Value& annotation = {});
    void deliverDeviceToken(const std::vector<uint8_t>& token);
    void deliverRegistrationError(const std::string& error);
    void deliverRemoteNotification(const Value& payload, std::function<void(BackgroundFetchResult)> completion = {});
    void deliverLocalNotification(const Value& notification);

    // Forget everything: delegate, window, records, state (tests).
    void resetForTests();

    // The process's tear-down, in one place and one order; runs once, at exit
    // at the latest. First what holds screens goes (the delegate with its
    // window, the key window, animations, the keyboard's responder), then the
    // run loop's tasks and timers (closures that may hold screens), then the
    // notification registrations. All that while the process-wide objects
    // below the application (run loop, notification centre, defaults,
    // keychain, bundle, keyboard, pasteboard, location, the service
    // stand-ins) are alive: those are made on first use and never destroyed,
    // so a destructor that runs later still finds them.
    void shutdown();
    ~Application();

private:
    Application();
    bool shutDown_ = false;
    bool launched_ = false;
    bool terminated_ = false;
    std::shared_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::Inactive;
    int badge_ = 0;
    std::vector<std::string> opened_;
    std::set<std::string> schemes_;
    std::string dataDir_;
    std::string vendorId_;
    std::string vendorIdDir_;
    bool registered_ = false;
    unsigned types_ = 0;
    int registrationRequests_ = 0;
    std::vector<Value> localNotifications_;
    std::vector<Value> presentedLocal_;
    std::vector<int> backgroundTasks_;
    int nextTask_ = 1;
};

}  // namespace plat
