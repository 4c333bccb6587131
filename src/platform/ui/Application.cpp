/*
 * Holds the state of the one application object and plays the system's part towards its delegate.
 * Launch, activation, background and termination calls change the state, tell the delegate and,
 * except for launch itself, post a notification, in an order that differs from call to call.
 * Requests going out, such as opening a URL or registering for notifications, are recorded so that
 * they can be read back. The vendor identifier is made once per data directory and kept in a file
 * there. Without a delegate the calls still work and fall back to default answers.
 */
#include "platform/ui/Application.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"

namespace plat {

namespace {

const char* const kVendorFile = "vendor-identifier";

std::set<std::string> defaultSchemes() { return {"http", "https", "tel", "telprompt", "sms", "mailto"}; }

// Accepts just the form newVendorId writes: 32 upper-case hex digits and 4 hyphens, 36 characters.
// Lower-case digits are refused; the version and variant bits are not checked.
bool isVendorId(const std::string& s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

std::string newVendorId() {
    std::random_device rd;
    std::mt19937_64 gen((uint64_t(rd()) << 32) ^ rd());
    uint8_t b[16];
    for (auto& x : b) x = static_cast<uint8_t>(gen());
    // Only the top bits are forced and the rest stay random: 0xA7 becomes 0x47 here, and 0xFF
    // becomes 0xBF on the next line.
    b[6] = uint8_t((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = uint8_t((b[8] & 0x3F) | 0x80);  // variant
    static const char* hex = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23, where
        // isVendorId looks for them.
        if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
        s.push_back(hex[b[i] >> 4]);
        s.push_back(hex[b[i] & 15]);
    }
    return s;
}

// Lower-cased so that "TEL:" matches the scheme set. Text without a colon, or starting with one,
// gives an empty scheme, which canOpenURL refuses.
std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) return {};
    std::string s = url.substr(0, colon);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

}  // namespace

Application::Application() : schemes_(defaultSchemes()) {}

Application& Application::shared() {
    static Application app;
    return app;
}

Application::~Application() { shutdown(); }

// Runs once, whether called directly or by the destructor. The delegate goes first, while the
// window, run loop and notification center its destructor may use have not been reset yet;
// delegate_ is already empty by then. Animation timers are invalidated before their run loop is
// reset.
void Application::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    auto delegate = std::move(delegate_);
    delegate.reset();
    Window::resetKeyWindow();
    resetAnimations();
    Keyboard::shared().reset();
    RunLoop::main().reset();
    NotificationCenter::defaultCenter().reset();
}

std::shared_ptr<Window> Application::keyWindow() const { return Window::keyWindow(); }

// Every URL is recorded, refused ones too. With no urlOpener set, an accepted scheme counts as
// opened.
bool Application::openURL(const std::string& url) {
    opened_.push_back(url);
    if (!canOpenURL(url)) return false;
    if (!urlOpener || urlOpener(url)) return true;
    // A call that nothing here can place: the system says so with the
    // number, as a phone's would offer to dial it, rather than nothing at all.
    const std::string scheme = schemeOf(url);
    if (scheme == "tel" || scheme == "telprompt") {
        std::string number = percentDecode(std::string_view(url).substr(scheme.size() + 1));
        while (number.rfind("//", 0) == 0) number.erase(0, 2);
        // Shown on a later turn, after openURL has returned false to its caller; the number is
        // captured by value because url may be gone by then.
        RunLoop::main().post([number] {
            auto alert = std::make_shared<AlertView>(number, "这台设备不能拨打电话，请用手机拨打这个号码", nullptr,
                                                     std::string("好"));
            alert->show();
        });
    }
    return false;
}

bool Application::canOpenURL(const std::string& url) const {
    auto s = schemeOf(url);
    return !s.empty() && schemes_.count(s) > 0;
}

void Application::setCanOpenScheme(const std::string& scheme, bool can) {
    std::string s = scheme;
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (can)
        schemes_.insert(s);
    else
        schemes_.erase(s);
}

void Application::setDataDirectory(std::string dir) { dataDir_ = std::move(dir); }

std::string Application::identifierForVendor() {
    std::string dir = dataDir_.empty() ? AppDirs::dataDirectory() : dataDir_;
    // The cached identifier holds only for the directory it was made for, so a changed data
    // directory is read afresh.
    if (!vendorId_.empty() && dir == vendorIdDir_) return vendorId_;
    vendorIdDir_ = dir;
    vendorId_.clear();
    if (!dir.empty()) {
        std::string path = dir + "/" + kVendorFile;
        std::string stored, why;
        bool keep = true;
        switch (readFileChecked(path, stored, &why, 4096)) {  // one identifier and a line end
            case ReadResult::Ok:
                while (!stored.empty() && std::isspace(static_cast<unsigned char>(stored.back()))) stored.pop_back();
                // Text that is not an identifier leaves vendorId_ empty, so a new one is made
                // below and written over it.
                if (isVendorId(stored)) vendorId_ = stored;
                break;
            case ReadResult::Unusable:
                // Kept aside rather than replaced: it is not ours to delete.
                if (std::string kept = moveAside(path); !kept.empty()) {
                    std::fprintf(stderr, "vendor identifier: %s is %s; kept as %s, making a new one\n", path.c_str(),
                                 why.c_str(), kept.c_str());
                } else {
                    std::fprintf(stderr, "vendor identifier: %s is %s; a new one is kept for this run only\n",
                                 path.c_str(), why.c_str());
                    // The unusable file is still at this path, so writing now would replace it.
                    keep = false;
                }
                break;
            default: break;
        }
        if (vendorId_.empty()) {
            vendorId_ = newVendorId();
            makeDirectories(dir);
            if (keep) writeFileAtomically(path, vendorId_ + "\n");
        }
    } else {
        vendorId_ = newVendorId();
    }
    return vendorId_;
}

void Application::registerForRemoteNotificationTypes(unsigned types) {
    types_ = types;
    ++registrationRequests_;
}

void Application::registerUserNotificationSettings(unsigned types) { types_ = types; }

void Application::registerForRemoteNotifications() { ++registrationRequests_; }

void Application::unregisterForRemoteNotifications() { registered_ = false; }

int Application::beginBackgroundTask(std::function<void()>) {
    int id = nextTask_++;
    backgroundTasks_.push_back(id);
    return id;
}

// An id that is unknown or already ended changes nothing.
void Application::endBackgroundTask(int id) {
    backgroundTasks_.erase(std::remove(backgroundTasks_.begin(), backgroundTasks_.end(), id), backgroundTasks_.end());
}

// ---- the system's side ----

bool Application::launch(const Value& options) {
    // Set before the delegate runs, since terminate does nothing until it is. The application
    // becomes active even when the delegate returns false, and having no delegate counts as
    // success.
    launched_ = true;
    auto d = delegate_;
    bool ok = d ? d->didFinishLaunching(*this, options) : true;
    becomeActive();
    return ok;
}

// Each change is told to the delegate, then posted under the system's name
// for the screens that watch it (a chat rebuilds its rows when active again).
void Application::becomeActive() {
    state_ = ApplicationState::Active;
    if (auto d = delegate_) d->didBecomeActive(*this);
    NotificationCenter::defaultCenter().post(kApplicationDidBecomeActiveNotification);
}

void Application::resignActive() {
    // Does nothing unless active, so enterBackground can call it from any state. The delegate is
    // told while the state is still Active; observers of the notification see Inactive.
    if (state_ != ApplicationState::Active) return;
    if (auto d = delegate_) d->willResignActive(*this);
    state_ = ApplicationState::Inactive;
    NotificationCenter::defaultCenter().post(kApplicationWillResignActiveNotification);
}

void Application::enterBackground() {
    resignActive();
    // The finger on the glass is gone with the screen: its touch ends as nothing.
    if (auto w = Window::keyWindow()) w->cancelTouch();
    state_ = ApplicationState::Background;
    if (auto d = delegate_) d->didEnterBackground(*this);
    NotificationCenter::defaultCenter().post(kApplicationDidEnterBackgroundNotification);
}

// The delegate and the observers hear of the return before the state changes. It then passes
// through Inactive, and becomeActive tells them a second time with the state Active.
void Application::enterForeground() {
    if (auto d = delegate_) d->willEnterForeground(*this);
    NotificationCenter::defaultCenter().post(kApplicationWillEnterForegroundNotification);
    state_ = ApplicationState::Inactive;
    becomeActive();
}

void Application::terminate() {
    // Reported once, and only after a launch.
    if (!launched_ || terminated_) return;
    terminated_ = true;
    if (auto d = delegate_) d->willTerminate(*this);
    NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification);
}

void Application::memoryWarning() {
    if (auto d = delegate_) d->didReceiveMemoryWarning(*this);
}

bool Application::deliverOpenURL(const std::string& url, const std::string& sourceApplication, const Value& annotation) {
    auto d = delegate_;
    return d && d->openURL(*this, url, sourceApplication, annotation);
}

void Application::deliverDeviceToken(const std::vector<uint8_t>& token) {
    // This, not the request, marks the application as registered; asking only raises a counter. It
    // is set before the delegate is told, so the delegate already sees it.
    registered_ = true;
    if (auto d = delegate_) d->didRegisterForRemoteNotifications(*this, token);
}

void Application::deliverRegistrationError(const std::string& error) {
    if (auto d = delegate_) d->didFailToRegisterForRemoteNotifications(*this, error);
}

void Application::deliverRemoteNotification(const Value& payload,
                                            std::function<void(BackgroundFetchResult)> completion) {
    // With a delegate, calling the completion is the delegate's job. Without one it is answered at
    // once with NoData, so the sender is not left waiting.
    if (auto d = delegate_)
        d->didReceiveRemoteNotification(*this, payload, std::move(completion));
    else if (completion)
        completion(BackgroundFetchResult::NoData);
}

void Application::deliverLocalNotification(const Value& notification) {
    if (auto d = delegate_) d->didReceiveLocalNotification(*this, notification);
}

// The data directory and the cached identifier are cleared together, so the next
// identifierForVendor looks in the default directory again. nextTask_ is not reset, so background
// task ids go on rising from one test to the next.
void Application::resetForTests() {
    urlOpener = nullptr;
    delegate_.reset();
    Window::resetKeyWindow();
    state_ = ApplicationState::Inactive;
    launched_ = false;
    terminated_ = false;
    badge_ = 0;
    networkActivityIndicatorVisible = false;
    idleTimerDisabled = false;
    statusBarHidden = false;
    statusBarStyle = 0;
    opened_.clear();
    schemes_ = defaultSchemes();
    dataDir_.clear();
    vendorId_.clear();
    vendorIdDir_.clear();
    registered_ = false;
    types_ = 0;
    registrationRequests_ = 0;
    localNotifications_.clear();
    presentedLocal_.clear();
    backgroundTasks_.clear();
    Keyboard::shared().reset();
    Keyboard::setHeight(Keyboard::kHeight);
    Pasteboard::general().reset();
    resetAnimations();
}

}  // namespace plat
