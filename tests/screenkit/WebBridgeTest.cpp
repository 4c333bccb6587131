#include <gtest/gtest.h>

#include "net/SignedInState.h"
#include "platform/automation/Driver.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/ui/ScrollView.h"
#include "screenkit/Toast.h"
#include "screenkit/WebBridge.h"
#include "shell/ShellFixture.h"

using namespace plat;

namespace {

// A page screen with one command of its own; every hook it is given is noted.
struct DemoPage : YTPageScreenViewController {
    PLAT_CLASS_NAME(DemoPage)
    explicit DemoPage(PageScreenOptions o) { pageOptions = o; }
    // The base runs first, so the bar is added after the views it creates.
    // WebViewSitsUnderTheBarAndAnswersItsOpener relies on the web view staying first in the
    // subview list.
    void viewDidLoad() override {
        YTPageScreenViewController::viewDidLoad();
        view()->addSubview(addNav("演示页", kLeftBack, kNone));
    }
    // Returning false means the command is not the page's own. The match is exact, so "Own" and
    // "nothing" leave calls empty. The argument follows a bar, which keeps an empty one visible in
    // the expected text.
    bool pageCommand(const std::string& command, const std::string& argument) override {
        if (command != "own") return false;
        calls.push_back("own|" + argument);
        return true;
    }
    // Neither of these two hooks calls the base, so the entry in calls is all they do here.
    void loadCompleted(const std::string& argument) override { calls.push_back("loadCompleted|" + argument); }
    void sendDataFromClient(const std::string& argument) override { calls.push_back("send|" + argument); }
    // Hooks in the order they arrived, as "name|argument". Nothing clears the list; a row starts
    // with an empty one only because it gets a new page.
    std::vector<std::string> calls;
};

class WebBridgeTest : public shelltest::ShellFixture {
protected:
    // The base has to run first: the server scripted here belongs to it.
    void SetUp() override {
        ShellFixture::SetUp();
        server->script("/page", {200, {}, "<html>page</html>", "text/html"});
    }
    // Drops the fixture's own references before the base takes down what it set up, the reverse of
    // the order in SetUp.
    void TearDown() override {
        nav.reset();
        page.reset();
        ShellFixture::TearDown();
    }
    // Shows a page screen with the page loaded from `address`.
    void show(PageScreenOptions o, const std::string& address) {
        // A new page each time, so calls is empty and the web view holds no scripts from an
        // earlier row.
        page = std::make_shared<DemoPage>(o);
        nav = NavigationController::create(page);
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        page->loadAddress(address);
        // The load must be over on return, since callers check currentURL() and evaluated scripts
        // straight away.
        idle();
        advance(0);
    }
    // Looks the placeholder up by tag in the view tree, so it counts as gone once it is taken out
    // of the view.
    bool placeholderShown() const { return page->view()->viewWithTag(YTBaseViewController::kLoadFailedTag) != nullptr; }
    // A loadingView that exists but has no superview counts as hidden.
    bool overlayShown() const { return page->loadingView && page->loadingView->superview(); }

    std::shared_ptr<DemoPage> page;
    NavigationControllerPtr nav;
};

// With placeholder true, deciding a navigation takes the failure placeholder away; with false it
// stays. The other options keep their defaults.
PageScreenOptions optionsWith(bool rejoin, bool placeholder) {
    PageScreenOptions o;
    o.rejoin = rejoin;
    o.placeholderOnDecision = placeholder;
    return o;
}

}  // namespace

// Covers the split on its own, without a screen. Decoding comes before splitting, so
// "own%3F%2F%3F" still yields the command "own", while "+" stays a plus and is not turned into a
// space.
TEST(WebBridgeParse, AddressesIntoCommandAndArgument) {
    struct Row {
        std::string address;
        bool rejoin;
        bool bridge, command;
        std::string cmd, arg;
    };
    const std::vector<Row> rows = {
        {"objc://showToast?/?hi", true, true, true, "showToast", "hi"},
        {"objc://getSession?/?", false, true, true, "getSession", ""},
        {"objc://getSession", true, true, false, "", ""},
        {"objc://own?/?a?/?b?/?c", true, true, true, "own", "a"},
        {"objc://own?/?http://x.cn/a://b", true, true, true, "own", "http://x.cn/a://b"},
        {"objc://own?/?http://x.cn/a", false, true, true, "own", "http"},
        {"objc://own%3F%2F%3F%E4%BD%A0", true, true, true, "own", "你"},
        {"objc://own?/?a+b%20c", true, true, true, "own", "a+b c"},
        {"objc://own?/?%ZZ", true, false, false, "", ""},
        {"objc://own?/?%E4%BD", true, false, false, "", ""},
        {"objc://own?/?%4", true, false, false, "", ""},
        {"objctwo://own?/?1", true, false, false, "", ""},
        {"OBJC://own?/?1", true, false, false, "", ""},
        {"objc:own?/?1", true, false, false, "", ""},
        {"http://127.0.0.1/page?/?x", true, false, false, "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.address + (r.rejoin ? " (rejoin)" : ""));
        const WebBridge::Call c = WebBridge::parse(r.address, r.rejoin);
        EXPECT_EQ(c.isBridgeCall, r.bridge);
        EXPECT_EQ(c.hasCommand, r.command);
        EXPECT_EQ(c.command, r.cmd);
        EXPECT_EQ(c.argument, r.arg);
    }
}

TEST(WebBridgeParse, ScriptLiteralsCannotBeBrokenOutOf) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"", "''"},
        {R"({"uid":"7","time":"1"})", R"('{"uid":"7","time":"1"}')"},
        {"a'b", R"('a\'b')"},
        {"a\\'); alert(1);//", R"('a\\\'); alert(1);//')"},
        {"x\ny\rz\tw", R"('x\ny\rz\tw')"},
        {std::string("a\x01") + "b", R"('a\x01b')"},
        {"行\u2028程\u2029", R"('行\u2028程\u2029')"},
        {"中文 \"引号\"", "'中文 \"引号\"'"},
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(jsStringLiteral(in), out) << in;
    EXPECT_EQ(WebBridge::scriptCall("WAP.chooseQuan", "it's"), R"(WAP.chooseQuan('it\'s');)");
}

TEST_F(WebBridgeTest, OnlyTheConfiguredHostAndPortCountAsTheServer) {
    const std::string ours = server->hostPort();
    const std::string port = std::to_string(server->port());
    // The host must match as a whole, and so must the port: with port 8080 the row with a "1" in
    // front asks for 18080 and is refused. Text before "@" is user information, so the same host
    // and port count after it but not before it. A backslash ends the host just as a slash does,
    // which makes "evil.cn" the host in that row.
    const std::vector<std::pair<std::string, bool>> rows = {
        {"http://" + ours + "/page", true},
        {"https://" + ours + "/page?x=1#y", true},
        {"HTTP://" + ours, true},
        {"http://" + ours + "?q", true},
        {"http://user:pw@" + ours + "/page", true},
        {"http://localhost:" + port + "/page", false},
        {"http://127.0.0.1/page", false},
        {"http://127.0.0.1:1" + port + "/page", false},
        {"http://" + ours + ".evil.cn/page", false},
        {"http://" + ours + "@evil.cn/page", false},
        {"http://evil.cn\\@" + ours + "/page", false},
        {"http://evil.cn/" + ours, false},
        {"file:///" + ours + "/page", false},
        {"objc://" + ours, false},
        {"", false},
    };
    for (const auto& [address, isOurs] : rows) EXPECT_EQ(WebBridge::isServerAddress(address), isOurs) << address;
}

// Each row offers one address to a loaded page and checks everything the decision may touch,
// including what has to stay as it was.
TEST_F(WebBridgeTest, EveryNavigationDecidedAsTheTableSays) {
    const std::string own = server->url("/page");
    // Same server, reached under another host name: not the configured host.
    const std::string foreign = "http://localhost:" + std::to_string(server->port()) + "/page";
    struct Row {
        std::string name;
        PageScreenOptions options;
        // The page already shown when the address is offered. Bridge commands are judged by this
        // page's host, not by the offered address.
        std::string pageAddress;
        std::string address;
        bool allowed;
        std::vector<std::string> calls;  // hooks reached
        // Empty means that no toast at all may be visible.
        std::string toast;               // toast shown afterwards
        bool overlayAfter;               // loading overlay after the call (shown before it)
        bool placeholderAfter;           // placeholder after the call (shown before it)
    };
    const PageScreenOptions rejoining = optionsWith(true, true);
    const PageScreenOptions cutting = optionsWith(false, true);
    const PageScreenOptions keepsPlaceholder = optionsWith(true, false);
    // Copies of the rejoining options with one switch turned off, so a differing result can only
    // come from that switch.
    PageScreenOptions toastKeepsOverlay = rejoining;
    toastKeepsOverlay.toastHidesOverlay = false;
    PageScreenOptions noOverlayCommands = rejoining;
    noOverlayCommands.overlayCommands = false;

    // An address that parses as a bridge call is refused as a navigation even when its command is
    // unknown, missing or from a foreign page. One that does not parse, such as the bad escape, is
    // left to load like any other. On a foreign page no hook or toast follows, yet the placeholder
    // still goes.
    const std::vector<Row> rows = {
        {"own command", rejoining, own, "objc://own?/?42", false, {"own|42"}, "", true, false},
        {"chinese toast decoded", rejoining, own, "objc://showToast?/?" + percentEncode("收藏成功"), false, {},
         "收藏成功", false, false},
        {"toast cut at second separator", rejoining, own, "objc://showToast?/?前半?/?后半", false, {}, "前半", false,
         false},
        {"toast keeps overlay", toastKeepsOverlay, own, "objc://showToast?/?好", false, {}, "好", true, false},
        {"closeLoading", rejoining, own, "objc://closeLoading?/?", false, {}, "", false, false},
        {"overlay commands ignored", noOverlayCommands, own, "objc://closeLoading?/?", false, {}, "", true, false},
        {"rejoin keeps address", rejoining, own, "objc://own?/?http://a.cn/x?y=1", false, {"own|http://a.cn/x?y=1"},
         "", true, false},
        {"no rejoin cuts address", cutting, own, "objc://own?/?http://a.cn/x", false, {"own|http"}, "", true, false},
        {"loadCompleted", rejoining, own, "objc://loadCompleted?/?", false, {"loadCompleted|"}, "", true, false},
        {"sendDataFromClient", rejoining, own, "objc://sendDataFromClient?/?" + percentEncode(R"({"id":"9"})"), false,
         {R"(send|{"id":"9"})"}, "", true, false},
        {"no separator", rejoining, own, "objc://own", false, {}, "", true, false},
        {"unknown command", rejoining, own, "objc://nothing?/?1", false, {}, "", true, false},
        {"command case matters", rejoining, own, "objc://Own?/?1", false, {}, "", true, false},
        {"bad escape loads", rejoining, own, "objc://own?/?%E4%Z1", true, {}, "", true, false},
        {"objctwo loads", rejoining, own, "objctwo://own?/?1", true, {}, "", true, false},
        {"own page loads", rejoining, own, server->url("/page?tab=1"), true, {}, "", true, false},
        {"placeholder kept", keepsPlaceholder, own, "objc://own?/?1", false, {"own|1"}, "", true, true},
        {"foreign page refused", rejoining, foreign, "objc://own?/?1", false, {}, "", true, false},
        {"foreign page no toast", rejoining, foreign, "objc://showToast?/?x", false, {}, "", true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        show(r.options, r.pageAddress);
        // Stops here if the page did not load, since the row would otherwise be judged against the
        // wrong host.
        ASSERT_EQ(page->webView->currentURL(), r.pageAddress);
        // Both are put up beforehand, so finding one gone afterwards shows that the decision
        // removed it.
        page->showLoadingOverlay();
        page->addKongBaiImageView();
        const size_t scriptsBefore = page->webView->evaluatedScripts().size();

        auto result = Driver(window).navigateWeb(r.address);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.allowed, r.allowed);
        EXPECT_EQ(page->calls, r.calls);
        // None of these rows asks for the session, so no script may have run.
        EXPECT_EQ(page->webView->evaluatedScripts().size(), scriptsBefore);
        EXPECT_EQ(overlayShown(), r.overlayAfter);
        EXPECT_EQ(placeholderShown(), r.placeholderAfter);
        // Toasts are read only after the clock has moved on, whereas the overlay and placeholder
        // above are checked at once.
        advance(0.7);
        const auto toasts = toast::visibleTexts(page->view());
        if (r.toast.empty())
            EXPECT_TRUE(toasts.empty());
        else
            EXPECT_EQ(toasts, std::vector<std::string>{r.toast});
        // Lets a load started by an allowed row end before the next row replaces the page.
        idle();
        advance(2);
    }
}

TEST_F(WebBridgeTest, GetSessionRunsTheSessionScriptOnlyForOurServer) {
    // The quote in this uid would end the script literal early if it were not escaped, and the
    // rest would then run as code.
    net::SignedInState::storeUser(Value::object({{"uid", "7'); stealAll(); //"}, {"phone", "13800000000"}}));
    struct Row {
        std::string name;
        std::string sessionFunction;
        bool fromServer;
        std::string address;
        // Whether a script is expected. The navigation is refused in every row, so only the
        // scripts tell the rows apart.
        bool scriptRun;
    };
    const std::vector<Row> rows = {
        {"session", "setSession", true, "objc://getSession?/?", true},
        {"mall session", "WAP.setSession", true, "objc://getSession?/?ignored", true},
        {"without separator", "setSession", true, "objc://getSession", false},
        {"foreign page", "setSession", false, "objc://getSession?/?", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        PageScreenOptions o;
        o.sessionFunction = r.sessionFunction;
        show(o, r.fromServer ? server->url("/page")
                             : "http://localhost:" + std::to_string(server->port()) + "/page");
        auto result = Driver(window).navigateWeb(r.address);
        EXPECT_FALSE(result.allowed);
        const auto& scripts = page->webView->evaluatedScripts();
        if (!r.scriptRun) {
            EXPECT_TRUE(scripts.empty());
            continue;
        }
        ASSERT_EQ(scripts.size(), 1u);
        const std::string& s = scripts[0];
        // For "setSession" the head is "setSession('", 12 characters. The literal is what remains
        // between it and the 3 closing characters "');".
        const std::string head = r.sessionFunction + "('";
        ASSERT_TRUE(hasPrefix(s, head)) << s;
        ASSERT_TRUE(hasSuffix(s, "');")) << s;
        // The uid's quote is escaped, so the literal runs to the end.
        std::string literal = s.substr(head.size(), s.size() - head.size() - 3);
        EXPECT_TRUE(contains(literal, R"(7\'); stealAll(); //)")) << literal;
        // JSON has no \' escape, so the script quoting is undone before parsing. Replacing that
        // one escape is enough for this user's data.
        auto session = Value::parse(replaceAll(literal, "\\'", "'"));
        ASSERT_TRUE(session && session->isObject());
        EXPECT_EQ((*session)["uid"].stringValue(), "7'); stealAll(); //");
        EXPECT_EQ((*session)["isJFLogin"].stringValue(), "true");
        // An MD5 digest written in hex is 32 characters long.
        EXPECT_EQ((*session)["md5"].stringValue().size(), 32u);
    }
}

TEST_F(WebBridgeTest, GetSessionWhenSignedOutHasNoUid) {
    show({}, server->url("/page"));
    Driver(window).navigateWeb("objc://getSession?/?");
    // Asserted rather than expected, because the next line indexes the first script.
    ASSERT_EQ(page->webView->evaluatedScripts().size(), 1u);
    const std::string& s = page->webView->evaluatedScripts()[0];
    // Skips 12 characters for "setSession('" and drops 15 in all, counting the closing "');". This
    // holds only while the default session function has a ten-letter name.
    auto session = Value::parse(s.substr(12, s.size() - 15));
    ASSERT_TRUE(session) << s;
    EXPECT_TRUE((*session)["uid"].isNull());
    // The session is still sent when nobody is signed in: it lacks the uid but carries a time.
    EXPECT_FALSE((*session)["time"].stringValue().empty());
}

TEST_F(WebBridgeTest, LoadingAndFailuresAsEachScreenKindShowsThem) {
    // Nothing listens on an unused port, so loads from this address fail without leaving the
    // machine.
    const std::string dead = "http://127.0.0.1:" + std::to_string(testsupport::TestServer::unusedPort()) + "/page";
    using FP = PageScreenOptions::FailurePlaceholder;
    struct Row {
        std::string name;
        FP failure;
        bool overlayOnLoad;
        bool firstLoadFails;
        bool overlayWhileLoading;
        bool placeholderAfterFirst;
        bool placeholderAfterLaterFailure;
    };
    // Always shows the placeholder after any failed load. UntilFirstFinish shows it only while no
    // load has succeeded, so a failure after a good first load leaves the page as it is. Never
    // leaves it out both times.
    const std::vector<Row> rows = {
        {"always, first fails", FP::Always, true, true, true, true, true},
        {"always, later fails", FP::Always, true, false, true, false, true},
        {"until first finish, first fails", FP::UntilFirstFinish, false, true, false, true, true},
        {"until first finish, later fails", FP::UntilFirstFinish, false, false, false, false, false},
        {"never", FP::Never, true, true, true, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        PageScreenOptions o;
        o.failurePlaceholder = r.failure;
        o.overlayOnLoad = r.overlayOnLoad;
        // Built by hand instead of with show(), which would wait for the load to end; the overlay
        // has to be read while the load is still under way.
        page = std::make_shared<DemoPage>(o);
        nav = NavigationController::create(page);
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        page->loadAddress(r.firstLoadFails ? dead : server->url("/page"));
        EXPECT_EQ(overlayShown(), r.overlayWhileLoading);
        idle();
        advance(0);
        EXPECT_FALSE(overlayShown());
        EXPECT_EQ(placeholderShown(), r.placeholderAfterFirst);
        // The second load fails in every row, so the first load's outcome is the only history that
        // differs.
        page->loadAddress(dead);
        idle();
        advance(0);
        EXPECT_FALSE(overlayShown());
        EXPECT_EQ(placeholderShown(), r.placeholderAfterLaterFailure);
        // A new load's decision takes the placeholder away; so does leaving.
        page->addKongBaiImageView();
        page->loadAddress(server->url("/page"));
        // Checked before idle(), so it is the start of the load that removes the placeholder and
        // not its finish.
        EXPECT_FALSE(placeholderShown());
        idle();
        page->addKongBaiImageView();
        page->viewDidDisappear(false);
        EXPECT_FALSE(placeholderShown());
    }
}

TEST_F(WebBridgeTest, WebViewSitsUnderTheBarAndAnswersItsOpener) {
    show({}, server->url("/page"));
    // The web view starts below the 64 points of the bar and fills the rest: 64 + 504 = 568, the
    // full height.
    EXPECT_EQ(page->webView->frame(), (Rect{0, 64, 320, 504}));
    // The first subview is drawn lowest, so the bar lies over the web view.
    EXPECT_EQ(page->view()->subviews().front(), page->webView);
    EXPECT_TRUE(page->webView->scalesPageToFit);
    EXPECT_FALSE(page->webView->scrollView()->bounces);

    Value received;
    int posts = 0;
    // Serves only as the observer's identity. It is kept alive to the end of the test and its
    // address is used to remove the observer.
    auto token = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(token, "DemoAnswer", [&](const Notification& n) {
        ++posts;
        received = n.userInfo;
    });
    auto second = std::make_shared<DemoPage>(PageScreenOptions{});
    nav->pushViewController(second, false);
    // A JSON object reaches the opener as its own fields plus the untouched text under "json". The
    // screen then leaves the stack, which is back to one controller below.
    second->answerOpener("DemoAnswer", R"({"id":"3","name":"券"})", true);
    advance(1);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(received["id"].stringValue(), "3");
    EXPECT_EQ(received["json"].stringValue(), R"({"id":"3","name":"券"})");
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    nav->pushViewController(second, false);
    // Text that is not JSON is still posted, but with null data. The value received earlier was an
    // object, so null here proves that the second post replaced it.
    second->answerOpener("DemoAnswer", "not json", true);
    advance(1);
    EXPECT_EQ(posts, 2);
    EXPECT_TRUE(received.isNull());
    // The observer's lambda refers to locals of this test, so it must be removed before they go
    // out of scope.
    NotificationCenter::defaultCenter().removeObserver(token.get());
}
