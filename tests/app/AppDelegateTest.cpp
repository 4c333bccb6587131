#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "account/YTWelcomeTwoViewController.h"
#include "app/AppFixture.h"
#include "net/DataInfo.h"
#include "platform/automation/Driver.h"
#include "platform/automation/JsonProtocol.h"
#include "platform/foundation/Dates.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Alert.h"
#include "platform/ui/VisualEffectView.h"
#include "screenkit/Toast.h"
#include "shell/YTActivityViewController.h"
#include "shell/YTTabBarViewController.h"
#include "shell/YTWebAdvertisementViewController.h"

using namespace plat;
using apptest::AppTest;
using apptest::Observed;

namespace {

// True for an empty string too, so the caller checks the length of 18 first. The cast is needed
// because isdigit is undefined for negative char values.
bool allDigits(const std::string& s) {
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string cookieDeviceId(const testsupport::RecordedRequest& r) {
    const std::string cookie = r.header("Cookie");
    const std::string key = "device_id=";
    auto at = cookie.find(key);
    if (at == std::string::npos) return "<none>";
    auto end = cookie.find(';', at);
    return cookie.substr(at + key.size(), end - at - key.size());
}

// ---- launch ----

TEST_F(AppTest, FirstLaunchAsksStaticPropertiesWithTheOldDeviceIdThenChecksTheVersion) {
    // Set before the launch, since the area code is derived from the SIM's country while
    // launching.
    Telephony::shared().setIsoCountryCode("cn");
    scriptVersion(bundleVersion(), "SUCC");
    // Taken before the launch because the new device id starts with this time to the second.
    const Date launchedAt = currentDate();
    launch();

    auto statics = server->requestsTo("/properties/static");
    auto versions = server->requestsTo("/check/version");
    ASSERT_EQ(statics.size(), 1u);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(statics[0].method, "POST");
    EXPECT_EQ(statics[0].queryParam("agent"), Application::shared().identifierForVendor());
    EXPECT_TRUE(statics[0].form.empty());
    // Composed before this run's id was made: nothing stored yet.
    EXPECT_EQ(cookieDeviceId(statics[0]), "(null)");
    EXPECT_EQ(versions[0].queryParam("client_id"), "I");

    const std::string id = deviceId();
    // 14 digits of date and time plus four more make 18.
    ASSERT_EQ(id.size(), 18u);
    EXPECT_TRUE(allDigits(id)) << id;
    EXPECT_EQ(id.substr(0, 14), formatDate(launchedAt, "yyyyMMddHHmmss"));
    // The version check goes out after the new id was stored, so it already carries it, unlike the
    // static properties request.
    EXPECT_EQ(cookieDeviceId(versions[0]), id);

    auto& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.stringForKey("isLogon"), "0");
    EXPECT_EQ(defaults.objectForKey("AreaCode"),
              Value::object({{"shortCode", "CN"}, {"code", "86"}, {"chinese", "中国"}, {"english", "China"}}));
    EXPECT_EQ(app->isoCountryCode, "CN");
    // The first activation shows the welcome pages once.
    EXPECT_EQ(defaults.stringForKey("Welcome"), "Welcome");
    EXPECT_EQ(Driver().screen()["presented"], Value::array({"YTWelcomeTwoViewController"}));
    EXPECT_EQ(app->navCtr->presentedViewController()->modalTransitionStyle, ModalTransitionStyle::CrossDissolve);
}

TEST_F(AppTest, SecondLaunchSendsThePreviousRunsDeviceIdFirstAndNoWelcome) {
    launch();
    const std::string first = deviceId();
    ASSERT_EQ(first.size(), 18u);

    // The process ends and starts again over the same data directory.
    app.reset();
    // Without this the first run's observers would stay registered next to those of the second.
    NotificationCenter::defaultCenter().reset();
    Application::shared().resetForTests();
    net::AnswerCacheStore::setShared(nullptr);
    // Reads the defaults back from their own file, so what the second run sees is what the first
    // one really saved.
    UserDefaults::standard().load(UserDefaults::standard().path());
    server->clear();
    // Moves the clock into another second, so the time part of the second id differs from that of
    // the first.
    advance(1);
    launch();

    auto statics = server->requestsTo("/properties/static");
    auto versions = server->requestsTo("/check/version");
    ASSERT_EQ(statics.size(), 1u);
    ASSERT_EQ(versions.size(), 1u);
    // The first request is composed while the stored id is still that of the run before; only
    // afterwards is it replaced.
    EXPECT_EQ(cookieDeviceId(statics[0]), first);
    const std::string second = deviceId();
    EXPECT_NE(second, first);
    EXPECT_EQ(cookieDeviceId(versions[0]), second);
    EXPECT_EQ(UserDefaults::standard().stringForKey("isLogon"), "0");
    // The first launch stored its Welcome mark in the defaults, and the mark survived the restart.
    EXPECT_EQ(Driver().screen()["presented"], Value::array());
}

// Every request of a run but the static properties carries the run's new id,
// the panes' lists included, on a first launch and on the next one.
TEST_F(AppTest, EveryRequestAfterTheFirstCarriesTheNewDeviceId) {
    struct Launch {
        const char* name;
        std::string previousId;  // what the first request carries
    };
    // The second entry has no id yet: it can only be known once the first launch has run, and is
    // filled in inside the loop.
    std::vector<Launch> launches = {{"first launch", "(null)"}, {"second launch", ""}};
    for (auto& l : launches) {
        SCOPED_TRACE(l.name);
        if (l.previousId.empty()) {
            // The process ends and starts again over the same data directory.
            l.previousId = deviceId();
            app.reset();
            NotificationCenter::defaultCenter().reset();
            Application::shared().resetForTests();
            net::AnswerCacheStore::setShared(nullptr);
            UserDefaults::standard().load(UserDefaults::standard().path());
            server->clear();
            advance(1);
        }
        launch();
        const std::string id = deviceId();
        ASSERT_EQ(id.size(), 18u);
        EXPECT_NE(id, l.previousId);

        // Both launches are judged on their own requests only, because the server's record is
        // cleared between them.
        auto all = server->requests();
        std::set<std::string> paths;
        for (const auto& r : all) {
            SCOPED_TRACE(r.path);
            paths.insert(r.path);
            // The static properties request is the one exception. It carries the id of the run
            // before, or "(null)" when there was none.
            EXPECT_EQ(cookieDeviceId(r), r.path == "/properties/static" ? l.previousId : id);
        }
        // The featured lines, the destinations and the version check all went out.
        for (const char* p : {"/properties/static", "/choice/getGameList", "/city/getAll", "/check/version"})
            EXPECT_TRUE(paths.count(p)) << p;
        EXPECT_EQ(server->requestsTo("/properties/static").size(), 1u);
    }
}

TEST_F(AppTest, AreaCodeComesFromTheSimOnlyWhenAbsentAndKnown) {
    // One launch: the SIM's country, the value already stored, and the short code expected
    // afterwards. Lower-case SIM codes come out in capitals, as "th" gives "TH".
    struct Case {
        std::string sim;
        Value stored;  // before launch
        std::string expectShortCode;  // empty: absent
    };
    const Value japan = Value::object({{"shortCode", "JP"}, {"code", "81"}, {"chinese", "日本"}, {"english", "Japan"}});
    const std::vector<Case> cases = {
        {"th", Value(), "TH"},
        {"GB", Value(), "GB"},
        {"", Value(), ""},      // no SIM
        {"zz", Value(), ""},    // not in the table
        {"cn", japan, "JP"},    // chosen earlier: kept
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.sim);
        auto& defaults = UserDefaults::standard();
        // The defaults are shared by the cases, so the code stored by the one before has to go
        // first, or it would be kept as if chosen earlier.
        defaults.removeObject("AreaCode");
        if (!c.stored.isNull()) defaults.setObject("AreaCode", c.stored);
        Telephony::shared().setIsoCountryCode(c.sim);
        // A fresh delegate is launched directly for each case, without going through the fixture's
        // launch().
        app = std::make_shared<AppDelegate>();
        Application::shared().setDelegate(app);
        app->didFinishLaunching(Application::shared(), Value());
        idle();
        if (c.expectShortCode.empty())
            EXPECT_FALSE(defaults.has("AreaCode"));
        else
            EXPECT_EQ(defaults.objectForKey("AreaCode")["shortCode"].stringValue(), c.expectShortCode);
        // Drops the observers this case's delegate registered, so that it does not react during
        // the next case.
        NotificationCenter::defaultCenter().reset();
    }
}

TEST_F(AppTest, LaunchStartsTheOutsideServicesWithTheBuildsSettings) {
    welcomeSeen();
    launch();
    auto& bundle = Bundle::main();

    EXPECT_TRUE(Analytics::shared().isStarted());
    EXPECT_EQ(Analytics::shared().appKey(), bundle.string("analyticsAppKey"));
    EXPECT_EQ(Analytics::shared().version(), bundleVersion());

    auto& chat = ChatClient::shared();
    ASSERT_EQ(chat.registrations().size(), 1u);
    EXPECT_EQ(chat.registrations()[0].appKey, bundle.string("imAppKey"));
    EXPECT_EQ(chat.registrations()[0].apnsCertName, "aps_prod");
    auto& events = chat.lifecycleEvents();
    // Only the first two events are fixed, and their order counts: the chat client hears of the
    // launch before its exception handler is turned on. Later events may follow.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "didFinishLaunching");
    EXPECT_EQ(events[1], "enableUncaughtExceptionHandler");

    auto& application = Application::shared();
    // Combining the flags with | yields an int, so it is converted to match the unsigned value it
    // is compared with.
    EXPECT_EQ(application.registeredNotificationTypes(), unsigned(NotificationBadge | NotificationSound | NotificationAlert));
    EXPECT_GE(application.registrationRequests(), 1);

    EXPECT_EQ(WeChatClient::shared().appId(), bundle.string("wechatAppId"));
    EXPECT_EQ(WeChatClient::shared().appDescription(), "demo 2.0");

    auto& share = ShareClient::shared();
    // Sharing uses the same WeChat app id as the WeChat client itself, while Weibo has its own key
    // and redirect address. All of these come from the bundle, so a build can change them without
    // touching the code.
    EXPECT_EQ(share.appKey(), bundle.string("shareAppKey"));
    EXPECT_EQ(share.platforms(), (std::vector<SharePlatform>{SharePlatform::SinaWeibo, SharePlatform::WechatSession,
                                                             SharePlatform::WechatTimeline}));
    EXPECT_EQ(share.configuration(SharePlatform::WechatSession)["appId"].stringValue(), bundle.string("wechatAppId"));
    EXPECT_EQ(share.configuration(SharePlatform::SinaWeibo)["appKey"].stringValue(), bundle.string("weiboAppKey"));
    EXPECT_EQ(share.configuration(SharePlatform::SinaWeibo)["redirectUri"].stringValue(),
              bundle.string("weiboRedirectUri"));
    EXPECT_EQ(share.configuration(SharePlatform::SinaWeibo)["authType"].stringValue(), "both");

    auto& push = PushClient::shared();
    ASSERT_TRUE(push.isSetUp());
    EXPECT_EQ(push.setupRecord()->appKey, bundle.string("pushAppKey"));
    EXPECT_EQ(push.setupRecord()->channel, "app store");
    EXPECT_FALSE(push.setupRecord()->isProduction);
    EXPECT_EQ(push.registeredTypes(), (std::vector<unsigned>{NotificationBadge | NotificationSound | NotificationAlert}));

    // One window, one navigation stack with its bar hidden, the root screen.
    ASSERT_TRUE(app->window);
    EXPECT_EQ(Window::keyWindow(), app->window);
    EXPECT_EQ(app->window->frame(), Screen::bounds());
    ASSERT_TRUE(app->navCtr);
    EXPECT_TRUE(app->navCtr->isNavigationBarHidden());
    EXPECT_EQ(app->window->rootViewController(), app->navCtr);
    ASSERT_EQ(app->navCtr->viewControllers().size(), 1u);
    EXPECT_EQ(app->navCtr->viewControllers()[0]->className(), "YTTabBarViewController");
    // One observer each: a second registration would run the version check or the return to the
    // root twice for one notification.
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("newestNotif"), 1u);
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("backRootNotif"), 1u);
}

TEST_F(AppTest, StaticPropertiesAreCachedAndTheirAdvertIsPresented) {
    welcomeSeen();
    server->script("/ad.html", {200, {}, "<html>ad</html>", "text/html"});
    // The answer is a list of pkey and pvalue rows. Only the INDEXADVERT row leads to an advert,
    // with its pvalue as the page address; the other row is there to be passed over.
    const Value answer = ok(Value::array({
        Value::object({{"pkey", "static_properties_SESSION_REMIND"}, {"pvalue", "x"}}),
        Value::object({{"pkey", "static_properties_INDEXADVERT"}, {"pvalue", server->url("/ad.html")}}),
    }));
    server->scriptJson("/properties/static", answer);
    launch();

    // The whole answer is stored under this key, not just the advert's row.
    auto cached = net::AnswerCacheStore::shared()->cachedAnswer("guanjianzi");
    ASSERT_TRUE(cached);
    EXPECT_EQ(*cached, answer);
    ASSERT_TRUE(app->queryCoreData("guanjianzi"));
    EXPECT_EQ(app->answerCache(), net::AnswerCacheStore::shared());
    // The cache's store as the application object offers it.
    ASSERT_TRUE(app->managedObjectModel());
    EXPECT_EQ(app->managedObjectModel()->name(), "xinlu");
    // The three store objects form a chain, context to coordinator to model, and must hand out the
    // same instances as the delegate does.
    ASSERT_TRUE(app->persistentStoreCoordinator());
    EXPECT_EQ(app->persistentStoreCoordinator()->managedObjectModel(), app->managedObjectModel());
    EXPECT_EQ(app->persistentStoreCoordinator()->storePath(),
              app->applicationDocumentsDirectory() + "/testCoreData.sqlite");
    ASSERT_TRUE(app->managedObjectContext());
    EXPECT_EQ(app->managedObjectContext()->persistentStoreCoordinator(), app->persistentStoreCoordinator());

    // The advert can take this place only because the welcome pages were marked as seen before the
    // launch.
    auto advert = std::dynamic_pointer_cast<YTWebAdvertisementViewController>(app->navCtr->presentedViewController());
    ASSERT_TRUE(advert);
    EXPECT_EQ(advert->urlStr, server->url("/ad.html"));
    EXPECT_EQ(advert->modalTransitionStyle, ModalTransitionStyle::CrossDissolve);
    EXPECT_TRUE(Application::shared().statusBarHidden);
}

// Escape is the way out of what the launch presents: the welcome pages'
// skip and the advert's own close.
TEST_F(AppTest, EscapeSkipsTheWelcomePages) {
    launch();
    ASSERT_EQ(Driver().screen()["presented"], Value::array({"YTWelcomeTwoViewController"}));
    // The key press is answered as handled only while something can be closed: the first one skips
    // the welcome pages, the second reports failure.
    auto r = Driver().key("Escape");
    ASSERT_TRUE(r.ok) << r.error;
    settle();
    EXPECT_FALSE(app->navCtr->presentedViewController());
    EXPECT_FALSE(Driver().key("Escape").ok) << "nothing left to close";
}

TEST_F(AppTest, EscapeClosesTheAdvert) {
    welcomeSeen();
    server->script("/ad.html", {200, {}, "<html>ad</html>", "text/html"});
    server->scriptJson("/properties/static",
                       ok(Value::array({Value::object(
                           {{"pkey", "static_properties_INDEXADVERT"}, {"pvalue", server->url("/ad.html")}})})));
    launch();
    ASSERT_TRUE(std::dynamic_pointer_cast<YTWebAdvertisementViewController>(app->navCtr->presentedViewController()));
    auto r = Driver().key("Escape");
    ASSERT_TRUE(r.ok) << r.error;
    settle();
    EXPECT_FALSE(app->navCtr->presentedViewController());
    // Presenting the advert hid the status bar, so closing it has to bring the bar back.
    EXPECT_FALSE(Application::shared().statusBarHidden);
}

TEST_F(AppTest, AnEmptyAdvertAddressPresentsNothing) {
    welcomeSeen();
    // Besides a row without a usable address, the list holds a row lacking pvalue, a plain string
    // in place of a row, and a row whose pkey is a number and whose pvalue is an array. The launch
    // must get past all of them without presenting a page.
    server->scriptJson("/properties/static",
                       ok(Value::array({Value::object({{"pkey", "static_properties_INDEXADVERT"}, {"pvalue", ""}}),
                                        Value::object({{"pkey", "static_properties_INDEXADVERT"}}),
                                        Value("not a row"), Value::object({{"pkey", 7}, {"pvalue", Value::array()}})})));
    launch();
    EXPECT_FALSE(app->navCtr->presentedViewController());
}

// ---- version check ----

TEST_F(AppTest, VersionAnswersPromptOnlyForANewerVersionThatAsksForIt) {
    welcomeSeen();
    // One answer of the version check and the buttons it should lead to.
    struct Case {
        Value version;
        std::string isMust;
        std::vector<std::string> buttons;  // empty: no alert
    };
    // isMust decides the form of the alert: SUCC offers only the update, FAIL adds a way to
    // postpone it, and CLOSE or an unknown word shows nothing. Our own version never prompts,
    // whatever isMust says, while a missing version counts as different from ours and does.
    const std::vector<Case> cases = {
        {"9.9.9", "CLOSE", {}},
        {"9.9.9", "SUCC", {"立即更新"}},
        {"9.9.9", "FAIL", {"稍后提醒", "立即更新"}},
        {Value(bundleVersion()), "SUCC", {}},
        {Value(bundleVersion()), "FAIL", {}},
        {"9.9.9", "MAYBE", {}},
        {Value(), "SUCC", {"立即更新"}},  // no version differs from ours
    };
    // Keeps the launch's own check silent, so that an alert seen in the loop belongs to its case.
    scriptVersion("9.9.9", "CLOSE");
    launch();
    for (auto& c : cases) {
        SCOPED_TRACE(c.version.description() + " " + c.isMust);
        scriptVersion(c.version, c.isMust);
        // Going away and coming back is what triggers another check without a new launch.
        Application::shared().enterBackground();
        Application::shared().enterForeground();
        idle();
        settle();
        auto alert = app->window->topAlert();
        if (c.buttons.empty()) {
            EXPECT_FALSE(alert);
            continue;
        }
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertTitle(), "更新提示");
        EXPECT_EQ(alert->alertMessage(), "有新的版本，是否需要更新");
        EXPECT_EQ(alert->buttonTitles(), c.buttons);
        // Pressing the update button leaves the check active for the next case. The postponing
        // button would end it for the rest of the run, and later cases would see no alert.
        ASSERT_TRUE(Driver().pressAlertButton("立即更新"));
        EXPECT_EQ(Application::shared().openedURLs().back(), Bundle::main().string("appStoreUrl"));
        settle();
    }
}

// On a first launch the welcome pages cover the root: the update alert waits
// for them to go instead of being lost. Where nothing can show the store's
// page, "立即更新" says so.
TEST_F(AppTest, TheFirstLaunchsUpdateAlertShowsOnceTheWelcomePagesAreGone) {
    scriptVersion("9.9.9", "FAIL");
    launch();
    auto welcome = std::dynamic_pointer_cast<YTWelcomeTwoViewController>(app->navCtr->presentedViewController());
    ASSERT_TRUE(welcome);
    // The check is not postponed, only its alert: the answer is already here while the welcome
    // pages are up.
    EXPECT_EQ(server->requestsTo("/check/version").size(), 1u);
    EXPECT_FALSE(app->window->topAlert()) << "not over the welcome pages";
    // Time alone must not bring the alert out; it waits for the pages to be dismissed, not for a
    // delay.
    advance(30);
    EXPECT_FALSE(app->window->topAlert());
    Driver driver(app->window);
    ASSERT_TRUE(driver.tap(welcome->tiaoguoBtn).ok);
    settle();
    EXPECT_FALSE(app->navCtr->presentedViewController() == welcome);
    auto alert = app->window->topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "更新提示");
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"稍后提醒", "立即更新"}));
    // No store here: the person is told, not left with nothing.
    Application::shared().setCanOpenScheme("https", false);
    ASSERT_TRUE(driver.pressAlertButton("立即更新"));
    // The address is still recorded as asked for although https cannot be opened here. The toast
    // is how the person learns that it led nowhere.
    EXPECT_EQ(Application::shared().openedURLs().back(), Bundle::main().string("appStoreUrl"));
    EXPECT_FALSE(app->window->topAlert());
    EXPECT_EQ(toast::visibleTexts(*app->window), std::vector<std::string>{"这里没有应用商店，无法打开更新页面"});
    // Once only: nothing more waits.
    settle();
    advance(5);
    EXPECT_FALSE(app->window->topAlert());
    // Still the one request from the launch, so the alert came from the kept answer and not from a
    // second check.
    EXPECT_EQ(server->requestsTo("/check/version").size(), 1u);
}

TEST_F(AppTest, AForcedUpdateAsksAtEveryActivation) {
    welcomeSeen();
    scriptVersion("9.9.9", "SUCC");
    launch();
    // The alert of round 0 comes from the launch, those of rounds 1 and 2 from the return to the
    // front at the end of the round before.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto alert = app->window->topAlert();
        ASSERT_TRUE(alert);
        ASSERT_TRUE(Driver().pressAlertButton("立即更新"));
        settle();
        EXPECT_FALSE(app->window->topAlert());
        Application::shared().enterBackground();
        Application::shared().enterForeground();
        idle();
        settle();
    }
    // One check at launch and one for each of the three returns make four. The last return's alert
    // is never pressed, so only three addresses were opened.
    EXPECT_EQ(server->requestsTo("/check/version").size(), 4u);
    EXPECT_EQ(Application::shared().openedURLs().size(), 3u);
}

TEST_F(AppTest, RemindLaterSilencesTheVersionCheckForTheRun) {
    welcomeSeen();
    scriptVersion("9.9.9", "FAIL");
    launch();
    ASSERT_TRUE(app->window->topAlert());
    ASSERT_TRUE(Driver().pressAlertButton("稍后提醒"));
    settle();
    EXPECT_TRUE(Application::shared().openedURLs().empty());
    // Postponing works by removing the observer that starts the check, so later activations have
    // nothing to call. It lasts for this run only, as a launch registers the observer again.
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("newestNotif"), 0u);

    for (int i = 0; i < 2; ++i) {
        Application::shared().enterBackground();
        Application::shared().enterForeground();
        idle();
        settle();
    }
    // Two more returns to the front, yet the count stays at the launch's single request.
    EXPECT_EQ(server->requestsTo("/check/version").size(), 1u);
    EXPECT_FALSE(app->window->topAlert());
    // The other observer stays.
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("backRootNotif"), 1u);
}

TEST_F(AppTest, AFailedVersionCheckShowsNothing) {
    welcomeSeen();
    // Two ways to fail: first a well-formed answer carrying an error code, then a reply with
    // status 200 whose body is not JSON.
    server->scriptJson("/check/version", Value::object({{"errCode", "0500"}, {"msg", "坏了"}}));
    launch();
    EXPECT_FALSE(app->window->topAlert());
    server->script("/check/version", {200, {}, "<html>oops</html>", "text/html"});
    Application::shared().enterBackground();
    Application::shared().enterForeground();
    idle();
    settle();
    EXPECT_FALSE(app->window->topAlert());
}

// ---- background ----

TEST_F(AppTest, EachBackgroundAddsOneBlurAndEachReturnRemovesIt) {
    welcomeSeen();
    launch();
    // Collects the blur views lying directly on the window, in stacking order.
    auto blurs = [&] {
        std::vector<std::shared_ptr<VisualEffectView>> out;
        for (auto& v : app->window->subviews())
            if (auto b = std::dynamic_pointer_cast<VisualEffectView>(v)) out.push_back(b);
        return out;
    };
    // A second round shows that blurs do not pile up, and that one can be laid again after the
    // first was removed.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Application::shared().enterBackground();
        // Looked up with no waiting in between: the blur has to be in place by the time
        // enterBackground returns. Its removal is checked just as directly after enterForeground.
        auto shown = blurs();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_DOUBLE_EQ(shown[0]->alpha(), 0.6);
        EXPECT_EQ(shown[0]->effectStyle(), BlurEffectStyle::ExtraLight);
        EXPECT_EQ(shown[0]->frame(), app->window->frame());
        EXPECT_EQ(app->window->subviews().back(), shown[0]);  // on top
        EXPECT_EQ(app->ffectview, shown[0]);
        Application::shared().enterForeground();
        EXPECT_TRUE(blurs().empty());
        idle();
        settle();
    }
    const auto& events = ChatClient::shared().lifecycleEvents();
    // One entry for each of the two rounds, so the chat client is told once per change.
    EXPECT_EQ(std::count(events.begin(), events.end(), "didEnterBackground"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "willEnterForeground"), 2);

    Application::shared().terminate();
    EXPECT_EQ(ChatClient::shared().lifecycleEvents().back(), "willTerminate");
}

// The driver's "background" and "foreground" are what minimising and
// restoring the window do: the blur is laid and lifted, and each return to
// the front checks the version again; a repeat changes nothing.
TEST_F(AppTest, TheDriversBackgroundAndForegroundLayTheBlurAndCheckTheVersionOnEachReturn) {
    welcomeSeen();
    scriptVersion(bundleVersion(), "SUCC");
    launch();
    JsonProtocol protocol{Driver()};
    // Sends one command and lets its effects finish. A repeated command must also be answered with
    // ok, even though it changes nothing.
    auto send = [&](const char* cmd) {
        auto a = protocol.handle(Value::object({{"cmd", cmd}}));
        EXPECT_TRUE(a["ok"].boolValue()) << cmd << ": " << a.toJson();
        idle();
        settle();
    };
    auto blurs = [&] {
        size_t n = 0;
        for (auto& v : app->window->subviews()) n += std::dynamic_pointer_cast<VisualEffectView>(v) != nullptr;
        return n;
    };
    // Created after the launch, so the launch's own activation is not counted and the number of
    // notifications equals the round.
    Observed active("UIApplicationDidBecomeActiveNotification");
    ASSERT_EQ(server->requestsTo("/check/version").size(), 1u);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        send("background");
        EXPECT_EQ(Application::shared().applicationState(), ApplicationState::Background);
        EXPECT_EQ(blurs(), 1u);
        send("background");  // hidden after minimised: still one blur, one entry
        EXPECT_EQ(blurs(), 1u);
        // One check from the launch and one from each earlier return: 1 in round 1 and 2 in round
        // 2. The coming return adds one more.
        EXPECT_EQ(server->requestsTo("/check/version").size(), size_t(round)) << "none while away";
        send("foreground");
        EXPECT_EQ(Application::shared().applicationState(), ApplicationState::Active);
        EXPECT_EQ(blurs(), 0u);
        EXPECT_EQ(server->requestsTo("/check/version").size(), size_t(round) + 1);
        EXPECT_EQ(active.infos.size(), size_t(round)) << "the screens are told the application is active again";
        send("foreground");  // already in front: nothing runs again
        EXPECT_EQ(server->requestsTo("/check/version").size(), size_t(round) + 1);
    }
    const auto& events = ChatClient::shared().lifecycleEvents();
    // Four commands of each kind were sent, but only the two that changed the state reached the
    // chat client.
    EXPECT_EQ(std::count(events.begin(), events.end(), "didEnterBackground"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "willEnterForeground"), 2);
}

TEST_F(AppTest, BackRootPopsTheStackToTheRootScreen) {
    welcomeSeen();
    launch();
    // Two screens are pushed, since with one a plain single pop would pass as well.
    app->navCtr->pushViewController(std::make_shared<YTActivityViewController>(), false);
    app->navCtr->pushViewController(std::make_shared<YTActivityViewController>(), false);
    ASSERT_EQ(app->navCtr->viewControllers().size(), 3u);
    NotificationCenter::defaultCenter().post("backRootNotif");
    idle();
    ASSERT_EQ(app->navCtr->viewControllers().size(), 1u);
    EXPECT_EQ(app->navCtr->topViewController()->className(), "YTTabBarViewController");
}

// ---- remote push ----

TEST_F(AppTest, APushFromThePushServiceAlertsLowersTheBadgeAndOpensItsPage) {
    welcomeSeen();
    launch();
    Application::shared().setApplicationIconBadgeNumber(3);
    // The _j_msgid entry marks a message of the push service. The delegate alerts and lowers the
    // badge only when it is there.
    const Value payload = Value::object({{"aps", Value::object({{"alert", "新的活动上线了"}})},
                                         {"_j_msgid", 123456},
                                         {"url", server->url("/activity.html")}});
    std::vector<BackgroundFetchResult> results;
    Application::shared().deliverRemoteNotification(payload, [&](BackgroundFetchResult r) { results.push_back(r); });

    // The completion handler has run exactly once by the time the delivery returns, before the
    // alert is answered.
    EXPECT_EQ(results, std::vector<BackgroundFetchResult>{BackgroundFetchResult::NewData});
    ASSERT_EQ(PushClient::shared().notifications().size(), 1u);
    EXPECT_EQ(PushClient::shared().notifications()[0], payload);
    // One message takes one off the badge, 3 to 2.
    EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 2);
    auto alert = app->window->topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "推送消息");
    EXPECT_EQ(alert->alertMessage(), "新的活动上线了");
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"确定"});

    ASSERT_TRUE(Driver().pressAlertButton("确定"));
    settle();
    // The page opens only after the alert is confirmed, pushed on the navigation stack with the
    // payload's address.
    auto page = std::dynamic_pointer_cast<YTActivityViewController>(app->navCtr->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->urlStr, server->url("/activity.html"));
    EXPECT_EQ(page->statStr, "详情");
}

TEST_F(AppTest, PushPayloadsWithoutTheMessageIdOrUrl) {
    welcomeSeen();
    launch();
    Application::shared().setApplicationIconBadgeNumber(3);

    // Not from the push service: only the push client hears of it.
    Application::shared().deliverRemoteNotification(
        Value::object({{"aps", Value::object({{"alert", "hi"}})}, {"url", "http://x.example/"}}));
    // The push client is handed the payload whether or not it has a message id; badge and alert
    // stay untouched without one.
    EXPECT_EQ(PushClient::shared().notifications().size(), 1u);
    EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 3);
    EXPECT_FALSE(app->window->topAlert());

    // No address: the alert only closes.
    Application::shared().deliverRemoteNotification(Value::object({{"_j_msgid", "9"}, {"aps", "odd"}}));
    // The id is a string here and aps is not an object. The message still counts, taking the badge
    // from 3 to 2, but no alert text can be read from it.
    EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 2);
    ASSERT_TRUE(app->window->topAlert());
    EXPECT_EQ(app->window->topAlert()->alertMessage(), "");
    ASSERT_TRUE(Driver().pressAlertButton("确定"));
    settle();
    // Confirming pushed no page, so only the root screen is on the stack.
    EXPECT_EQ(app->navCtr->viewControllers().size(), 1u);
    EXPECT_FALSE(app->window->topAlert());
}

// ---- addresses handed back ----

TEST_F(AppTest, WeChatAnswersBecomeNotifications) {
    welcomeSeen();
    launch();
    // Both observers must exist before the answers arrive, as they collect only what is posted
    // from now on.
    Observed paid("weixinzhifu");
    Observed authorised("weixinshouquan");
    auto& wechat = WeChatClient::shared();

    // True says that the answer was taken in, not that the payment succeeded. Code -2 posts
    // nothing, while code 0 posts one notification without any details.
    EXPECT_TRUE(wechat.answerPay(-2));
    EXPECT_TRUE(paid.infos.empty());
    EXPECT_TRUE(wechat.answerPay(0));
    ASSERT_EQ(paid.infos.size(), 1u);
    EXPECT_TRUE(paid.infos[0].isNull());

    EXPECT_TRUE(wechat.answerAuth("CODE-1"));
    EXPECT_TRUE(wechat.answerAuth(""));  // refused by the user: still answered
    ASSERT_EQ(authorised.infos.size(), 2u);
    // The receiver gets the answer wrapped under AuthResp and reads the code from there.
    EXPECT_EQ(authorised.infos[0]["AuthResp"]["code"].stringValue(), "CODE-1");
    EXPECT_EQ(authorised.infos[0]["AuthResp"]["kind"].stringValue(), "auth");
    EXPECT_EQ(paid.infos.size(), 1u);

    // Straight into the delegate: a payment answer without its code is no success.
    app->onResp(Value::object({{"kind", "pay"}}));
    // A zero errCode alone is not enough either: an answer of another kind posts neither
    // notification.
    app->onResp(Value::object({{"kind", "other"}, {"errCode", 0}}));
    EXPECT_EQ(paid.infos.size(), 1u);
    EXPECT_EQ(authorised.infos.size(), 2u);
}

TEST_F(AppTest, AddressesHandedBackGoByScheme) {
    welcomeSeen();
    launch();
    auto& alipay = AlipayClient::shared();
    std::vector<Value> paid;
    // The order has to be placed first, so that the answer coming back has one to settle. It names
    // our own scheme as the address to return to.
    alipay.payOrder("order-string", Bundle::main().string("appUrlScheme"), [&](const Value& r) { paid.push_back(r); });
    // The Alipay application's road through our own scheme.
    EXPECT_TRUE(alipay.answerPaymentThroughApp("9000"));
    ASSERT_EQ(alipay.orders().size(), 1u);
    EXPECT_TRUE(alipay.orders()[0].answered);
    // An address of a scheme belonging to neither payment service is accepted as well.
    EXPECT_TRUE(Application::shared().deliverOpenURL("someapp://anything"));
    Observed paidWeChat("weixinzhifu");
    // Goes in as an opened address rather than through the client's own answer call, and must end
    // in the same payment notification.
    EXPECT_TRUE(Application::shared().deliverOpenURL(WeChatClient::shared().payAnswerURL(0)));
    EXPECT_EQ(paidWeChat.infos.size(), 1u);
}

}  // namespace
