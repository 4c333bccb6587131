/*
 * Drives the application from launch to termination: it starts the services, builds the root
 * screen, checks for a newer version and routes pushes and returned addresses. The order at launch
 * matters, because the answer store, the loading overlay and the log-in screen maker must be in
 * place before requests start, and the device id before the root screen. Each activation posts
 * kNewestNotif, whose observer sends the version request; the resulting alert may have to wait in
 * pendingUpdate_ until the welcome pages are gone. The answer cache methods at the end forward to
 * store_ and tolerate its absence.
 */
#include "app/AppDelegate.h"

#include <cctype>
#include <cstdio>
#include <random>

#include "account/YTNewLogonViewController.h"
#include "account/YTWelcomeTwoViewController.h"
#include "earlier/ScreenRegistry.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
#include "net/WebSession.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/Analytics.h"
#include "platform/services/ChatClient.h"
#include "platform/services/PushClient.h"
#include "platform/services/ShareClient.h"
#include "platform/services/Telephony.h"
#include "platform/ui/Alert.h"
#include "platform/ui/VisualEffectView.h"
#include "screenkit/YTloadingView.h"
#include "shell/YTActivityViewController.h"
#include "shell/YTTabBarViewController.h"
#include "shell/YTWebAdvertisementViewController.h"

using namespace plat;

namespace {

constexpr const char* kAdvertKey = "static_properties_INDEXADVERT";
constexpr unsigned kAllNotificationTypes = NotificationBadge | NotificationSound | NotificationAlert;
constexpr const char* kNoStoreForUpdate = "这里没有应用商店，无法打开更新页面";

// Keys and secrets are settings of the build, never part of the code.
std::string setting(const char* key) { return Bundle::main().string(key); }

// Synchronizes after every write, so the value does not wait in memory for a later save.
void store(std::string_view key, Value v) {
    auto& defaults = UserDefaults::standard();
    defaults.setObject(key, std::move(v));
    defaults.synchronize();
}

std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    return colon == std::string::npos ? std::string() : url.substr(0, colon);
}

std::string upper(std::string s) {
    // std::toupper is undefined for negative values other than EOF, which a plain char can hold,
    // hence the cast to unsigned char.
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

std::shared_ptr<AppDelegate> AppDelegate::shared() {
    // Gives null when the application has no delegate yet or one of another type, so callers must
    // test the result.
    return std::dynamic_pointer_cast<AppDelegate>(Application::shared().delegate());
}

// ---- launch ----

bool AppDelegate::didFinishLaunching(Application& app, const Value& options) {
    // The cache belongs to the application object; the request kit and the
    // panes reach it as the shared store.
    store_ = std::make_shared<net::AnswerCacheStore>(AppDirs::documents());
    // Must come before guanjianziLoadDatas below, which sends the first request.
    net::AnswerCacheStore::setShared(store_);
    // The first-generation screens, for the driver's "open".
    earlier::registerScreens();
    // The kit's loading overlay for requests, and its log-in gate presenting
    // the account feature's log-in screen.
    installLoadingOverlay();
    // Server pages carry the session the request kit keeps, as the phone's web view shares its cookies.
    net::sharePagesSession();
    // The base screen gets a factory and so needs no knowledge of the account feature. Each call
    // makes a new log-in screen.
    YTBaseViewController::setLogonScreenMaker([] { return std::make_shared<YTNewLogonViewController>(); });

    // 1. Composed now, so its cookie still carries the previous run's device id.
    guanjianziLoadDatas();
    // 10, made here: the root screen built below loads its panes at once, and
    // their requests must already carry this run's id.
    DateUUidStr();
    // 2.
    analyticsTrack();
    // 3.
    if (!UserDefaults::standard().has(net::kDefaultsAreaCode)) SM_isoCountryCode();
    // 4.
    window = std::make_shared<Window>(Screen::bounds());
    auto root = std::make_shared<YTTabBarViewController>();
    // navCtr stays null until here. Later methods test it before presenting or pushing, because
    // callbacks started earlier may use it.
    navCtr = NavigationController::create(root);
    navCtr->setNavigationBarHidden(true);
    window->setRootViewController(navCtr);
    window->setBackgroundColor(Color::white());
    window->makeKeyAndVisible();
    // 5.
    auto& center = NotificationCenter::defaultCenter();
    // The notification center keeps these blocks, so they hold the delegate weakly: a strong
    // pointer would keep it alive, and a raw one could outlive it.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // Registered during launch so that the post from the first didBecomeActive already finds an
    // observer; without it no version request would be sent.
    center.addObserver(selfTarget(), kNewestNotif, [weak](const Notification& n) {
        if (auto me = weak.lock()) me->newestNotif(n);
    });
    center.addObserver(selfTarget(), kBackRootNotif, [weak](const Notification& n) {
        if (auto me = weak.lock()) me->backRootNotif(n);
    });
    // 6.
    auto& chat = ChatClient::shared();
    chat.registerSDKWithAppKey(setting("imAppKey"), setting("imPushCertName"));
    chat.applicationDidFinishLaunching(options);
    chat.enableUncaughtExceptionHandler();
    // 7. The registration of the newer systems: remote first, then the settings.
    app.registerForRemoteNotifications();
    app.registerUserNotificationSettings(kAllNotificationTypes);
    // 8.
    WeChatClient::shared().registerApp(setting("wechatAppId"), "demo 2.0");
    // 9.
    initShareInfo();
    // 11.
    TuiSong(options);
    // 12.
    store(net::kDefaultsIsLogon, "0");
    return true;
}

void AppDelegate::guanjianziLoadDatas() {
    const std::string path = "/properties/static?agent=" + Application::shared().identifierForVendor();
    net::RQHttpKit::AsyncRequestApi(
        path, "POST", Value(), selfTarget(), [this](const Value& a) { guanjianziSuccessful(a); },
        [this](const Value& f) { guanjianziFailure(f); }, nullptr, net::kCacheKeyStaticProperties);
}

void AppDelegate::guanjianziSuccessful(const Value& answer) {
    for (const auto& row : answer["respBody"].items()) {
        // The answer is a list of key and value rows; only the one with the advert's key matters
        // here, and an empty or non-text address shows nothing.
        if (row["pkey"].stringValue() != kAdvertKey) continue;
        const Value& address = row["pvalue"];
        if (!address.isString() || address.stringValue().empty()) continue;
        auto advert = std::make_shared<YTWebAdvertisementViewController>();
        advert->modalTransitionStyle = ModalTransitionStyle::CrossDissolve;
        advert->urlStr = address.stringValue();
        // The request is sent at launch before navCtr is created, so an answer that came back at
        // once would find it null and show no advert.
        if (navCtr) navCtr->presentViewController(advert, true);
    }
}

void AppDelegate::analyticsTrack() {
    Analytics::shared().start(setting("analyticsAppKey"), setting("CFBundleShortVersionString"));
}

// Searches the bundled table group by group and returns the first country whose code matches
// exactly, letter case included. A missing or unreadable file, text that does not parse and an
// unknown code all give a null Value.
Value AppDelegate::countryForShortCode(const std::string& shortCode) {
    const std::string path = Bundle::main().pathForResource("Phone_area_code", "json");
    std::string text;
    if (path.empty() || !readFile(path, text)) return Value();
    auto table = Value::parse(text);
    if (!table) return Value();
    for (const auto& group : (*table)["CountryList"]["LetterList"].items())
        for (const auto& country : group["Country"].items())
            if (country["shortCode"].isString() && country["shortCode"].stringValue() == shortCode) return country;
    return Value();
}

void AppDelegate::SM_isoCountryCode() {
    // The table search is case-sensitive, so "cn" from the telephone service is turned into "CN"
    // first.
    isoCountryCode = upper(Telephony::shared().isoCountryCode());
    if (isoCountryCode.empty()) return;
    Value country = countryForShortCode(isoCountryCode);
    // Nothing is stored for an unknown code. The setting stays absent, and the next launch tries
    // again.
    if (country.isObject()) store(net::kDefaultsAreaCode, country);
}

void AppDelegate::initShareInfo() {
    ShareClient::shared().registerApp(
        setting("shareAppKey"), {SharePlatform::SinaWeibo, SharePlatform::WechatSession, SharePlatform::WechatTimeline},
        // The libraries are linked in; nothing more to connect here.
        [](SharePlatform) {},
        [](SharePlatform p) -> Value {
            // Called back with a platform to supply its credentials. Both WeChat targets use the
            // same application entry, and a platform not listed gets a null Value.
            switch (p) {
                case SharePlatform::WechatSession:
                case SharePlatform::WechatTimeline:
                    return Value::object({{"appId", setting("wechatAppId")}, {"appSecret", setting("wechatAppSecret")}});
                case SharePlatform::SinaWeibo:
                    return Value::object({{"appKey", setting("weiboAppKey")},
                                          {"appSecret", setting("weiboAppSecret")},
                                          {"redirectUri", setting("weiboRedirectUri")},
                                          {"authType", "both"}});
                default:
                    return Value();
            }
        });
}

// Joins a 14-digit time stamp and four random digits into an 18-digit id. Two ids made in the same
// second are equal only if all four random digits agree, a chance of 1 in 10,000.
std::string AppDelegate::makeDeviceId() {
    // Static, so it is seeded once per run and its state is shared by all calls; these must not
    // run at the same time on different threads.
    static std::mt19937 gen{std::random_device{}()};
    std::uniform_int_distribution<int> digit(0, 9);
    std::string id = formatDate(currentDate(), "yyyyMMddHHmmss");
    for (int i = 0; i < 4; ++i) id.push_back(char('0' + digit(gen)));
    return id;
}

void AppDelegate::DateUUidStr() { store(net::kDefaultsDeviceId, makeDeviceId()); }

void AppDelegate::TuiSong(const Value& launchOptions) {
    auto& push = PushClient::shared();
    push.registerForRemoteNotificationTypes(kAllNotificationTypes);
    push.setup(launchOptions, setting("pushAppKey"), setting("pushChannel"), false);
}

// ---- activation and the version check ----

void AppDelegate::didBecomeActive(Application&) {
    // Posted rather than called directly, so the version check can be switched off by removing the
    // observer while activation itself stays the same.
    NotificationCenter::defaultCenter().post(kNewestNotif);
    // The mark is stored right after the pages are presented, not when they are finished, so
    // quitting halfway does not bring them back at the next activation.
    if (UserDefaults::standard().stringForKey(net::kDefaultsWelcome).empty()) {
        auto welcome = std::make_shared<YTWelcomeTwoViewController>();
        welcome->modalTransitionStyle = ModalTransitionStyle::CrossDissolve;
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        welcome->whenGone = [weak] {
            if (auto me = weak.lock()) me->welcomeGone();
        };
        // Only a weak reference is kept: showUpdateAlert uses it to see whether the pages are
        // still up, without prolonging their life.
        welcome_ = welcome;
        if (navCtr) navCtr->presentViewController(welcome, false);
        store(net::kDefaultsWelcome, "Welcome");
    }
}

void AppDelegate::newestNotif(const Notification&) {
    net::RQHttpKit::AsyncRequestApi(
        "/check/version?client_id=I", "POST", Value(), selfTarget(), [this](const Value& a) { Successful(a); },
        [this](const Value& f) { Failure(f); }, nullptr);
}

void AppDelegate::Successful(const Value& answer) {
    const Value& body = answer["respBody"];
    // The versions are compared as text, not by order, so "1.2" and "1.2.0" count as different.
    if (setting("CFBundleShortVersionString") == body["version"].stringValue()) return;
    // "SUCC" means the update is required, so the alert has no button for later; "FAIL" allows
    // putting it off. With another value no alert appears.
    const std::string isMust = body["isMust"].stringValue();
    if (isMust == "SUCC")
        showUpdateAlert(false);
    else if (isMust == "FAIL")
        showUpdateAlert(true);
}

void AppDelegate::showUpdateAlert(bool canPutOff) {
    if (!navCtr) return;
    // Over the welcome pages it would be lost: it shows once they are gone.
    if (auto welcome = welcome_.lock(); welcome && welcome->presentingViewController()) {
        // Several answers can arrive while the pages are up, and the strictest wins. An optional
        // update followed by a required one gives true && false, so false; a later optional one
        // gives false && true and cannot loosen it.
        pendingUpdate_ = pendingUpdate_.value_or(true) && canPutOff;
        return;
    }
    auto alert = AlertController::create("更新提示", "有新的版本，是否需要更新");
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    if (canPutOff) {
        alert->addAction({"稍后提醒", AlertActionStyle::Cancel, [weak](const AlertAction&) {
                              // No further version check in this run.
                              if (auto me = weak.lock()) NotificationCenter::defaultCenter().removeObserver(me.get(), kNewestNotif);
                          }});
    }
    alert->addAction({"立即更新", AlertActionStyle::Default, [weak](const AlertAction&) {
                          if (Application::shared().openURL(setting("appStoreUrl"))) return;
                          // Said plainly when nothing here can show the store's page.
                          auto me = weak.lock();
                          // The message needs a YTBaseViewController on top of the stack. With
                          // another kind of screen there the cast gives null and nothing is said.
                          auto top = me && me->navCtr ? std::dynamic_pointer_cast<YTBaseViewController>(
                                                            me->navCtr->topViewController())
                                                      : nullptr;
                          if (top) top->alertShowWithMsg(kNoStoreForUpdate);
                      }});
    navCtr->presentViewController(alert, true);
}

void AppDelegate::welcomeGone() {
    welcome_.reset();
    if (!pendingUpdate_) return;
    // Copied and cleared before the call, because showUpdateAlert may itself write pendingUpdate_.
    // With welcome_ reset above, it no longer waits for the old pages.
    const bool canPutOff = *pendingUpdate_;
    pendingUpdate_.reset();
    showUpdateAlert(canPutOff);
}

void AppDelegate::backRootNotif(const Notification&) {
    if (navCtr) navCtr->popToRootViewControllerAnimated(false);
}

// ---- background ----

void AppDelegate::didEnterBackground(Application&) {
    ChatClient::shared().applicationDidEnterBackground();
    if (!window) return;
    // Lies over the whole window while the application is in the background. The pointer kept in
    // ffectview lets willEnterForeground take it away again.
    auto blur = std::make_shared<VisualEffectView>(BlurEffectStyle::ExtraLight, window->frame());
    blur->setAlpha(kBlurAlpha);
    window->addSubview(blur);
    ffectview = blur;
}

void AppDelegate::willEnterForeground(Application&) {
    ChatClient::shared().applicationWillEnterForeground();
    if (ffectview) ffectview->removeFromSuperview();
}

void AppDelegate::willTerminate(Application&) {
    ChatClient::shared().applicationWillTerminate();
    // The last chance to write pending changes of the answer cache before the process ends.
    saveContext();
}

// ---- remote notifications ----

void AppDelegate::didRegisterForRemoteNotifications(Application&, const std::vector<uint8_t>& deviceToken) {
    // The chat service and the push service each need the device token, since they register it
    // separately.
    ChatClient::shared().bindDeviceToken(deviceToken);
    PushClient::shared().registerDeviceToken(deviceToken);
}

void AppDelegate::didFailToRegisterForRemoteNotifications(Application&, const std::string& error) {
    ChatClient::shared().didFailToRegisterForRemoteNotifications(error);
    std::fprintf(stderr, "error -- %s\n", error.c_str());
}

void AppDelegate::didReceiveRemoteNotification(Application& app, const Value& payload,
                                               std::function<void(BackgroundFetchResult)> completion) {
    PushClient::shared().handleRemoteNotification(payload);
    // Reported before the alert is built, so the system does not wait for the user's tap, and
    // payloads that show nothing are answered too.
    if (completion) completion(BackgroundFetchResult::NewData);
    // Only what the push service delivered is shown.
    if (!payload.has("_j_msgid")) return;
    auto alert = AlertController::create("推送消息", payload["aps"]["alert"].stringValue());
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // The payload is captured by copy: the reference passed in may be gone by the time the user
    // taps the button.
    alert->addAction({"确定", AlertActionStyle::Default, [weak, payload](const AlertAction&) {
                          if (auto me = weak.lock()) me->pushAlertConfirmed(payload);
                      }});
    app.setApplicationIconBadgeNumber(app.applicationIconBadgeNumber() - 1);
    if (navCtr) navCtr->presentViewController(alert, true);
}

void AppDelegate::pushAlertConfirmed(const Value& payload) {
    // A push without an address is complete once its alert is confirmed; only one with "url" opens
    // a page.
    if (!payload.has("url")) {
        std::fprintf(stderr, "不存在URL\n");
        return;
    }
    auto page = std::make_shared<YTActivityViewController>();
    page->urlStr = payload["url"].stringValue();
    page->statStr = "详情";
    if (navCtr) navCtr->pushViewController(page, true);
}

// ---- addresses handed back ----

bool AppDelegate::openURL(Application&, const std::string& url, const std::string&, const Value&) {
    const std::string scheme = schemeOf(url);
    // The application's own scheme is taken as a payment answer from Alipay. Its result is only
    // logged here.
    if (scheme == setting("appUrlScheme")) {
        AlipayClient::shared().processOrderWithPaymentResult(url, [](const Value& result) {
            std::fprintf(stderr, "result = %s\n", result.description().c_str());
        });
        return true;
    }
    const std::string wechat = setting("wechatAppId");
    // An address without a colon has an empty scheme, which would equal an unset application id;
    // the first test keeps that case out.
    if (!wechat.empty() && scheme == wechat) return WeChatClient::shared().handleOpenURL(url, this);
    return true;
}

bool AppDelegate::handleOpenURL(Application&, const std::string& url) {
    return WeChatClient::shared().handleOpenURL(url, this);
}

void AppDelegate::onResp(const Value& resp) {
    const std::string kind = resp["kind"].stringValue();
    if (kind == "pay") {
        // A payment answer without an error code is no success.
        const Value& code = resp["errCode"];
        // A number or non-empty text with the value 0 counts as paid. A code of -2, or a missing
        // one, goes to the log, and no notification is posted.
        if ((code.isNumber() || code.isString()) && !code.stringValue().empty() && code.intValue() == 0) {
            NotificationCenter::defaultCenter().post(kWeixinZhifuNotif);
        } else {
            std::fprintf(stderr, "支付失败，retcode=%d\n", static_cast<int>(code.intValue()));
        }
    } else if (kind == "auth") {
        // The whole answer travels under "AuthResp"; its error code is not tested here.
        NotificationCenter::defaultCenter().post(kWeixinShouquanNotif, Value::object({{"AuthResp", resp}}));
    }
}

// ---- the answer cache ----

net::DataInfoPtr AppDelegate::queryCoreData(std::string_view key) {
    // store_ is created at the start of launch. Before that, lookups give null and the writing
    // methods below do nothing.
    return store_ ? store_->queryCoreData(key) : nullptr;
}

void AppDelegate::addCoreData(std::string_view key, std::string_view value) {
    if (store_) store_->addCoreData(key, value);
}

void AppDelegate::deleteCoreData(const net::DataInfoPtr& record) {
    if (store_) store_->deleteCoreData(record);
}

std::shared_ptr<const plat::ManagedObjectModel> AppDelegate::managedObjectModel() const {
    return store_ ? store_->managedObjectModel() : nullptr;
}

std::shared_ptr<plat::PersistentStoreCoordinator> AppDelegate::persistentStoreCoordinator() const {
    return store_ ? store_->persistentStoreCoordinator() : nullptr;
}

std::shared_ptr<plat::ManagedObjectContext> AppDelegate::managedObjectContext() const {
    return store_ ? store_->managedObjectContext() : nullptr;
}

void AppDelegate::modifyCoreData(const net::DataInfoPtr& record, std::string_view value) {
    if (store_) store_->modifyCoreData(record, value);
}

void AppDelegate::saveContext() {
    if (store_) store_->saveContext();
}

std::string AppDelegate::applicationDocumentsDirectory() const {
    // Without a store the answer is the same directory that the store is created with at launch.
    return store_ ? store_->applicationDocumentsDirectory() : AppDirs::documents();
}
