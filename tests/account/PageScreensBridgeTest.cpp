// Every view that shows a server page answers the page's "objc://" calls by
// one rule: only while the page shown was loaded, after redirects, from the
// configured server host and port.

#include <gtest/gtest.h>

#include <functional>

#include "account/ScreenStackFixture.h"
#include "account/YTCollectViewController.h"
#include "account/YTMallViewController.h"
#include "account/YTWebCouponViewController.h"
#include "discover/TYTravelInformationViewController.h"
#include "discover/YTChoiceDetailViewController.h"
#include "discover/YTChoiecfilterView.h"
#include "discover/YTTravelDetailedViewController.h"
#include "discover/YTTravelGuideDetailViewController.h"
#include "guide/YTCancellationViewController.h"
#include "guide/YTChoiceManagementViewController.h"
#include "guide/YTServiceManagementViewController.h"
#include "orders/YTGuideOrder15ViewController.h"
#include "orders/YTOrder15ViewController.h"
#include "platform/foundation/Text.h"
#include "platform/media/Location.h"
#include "screenkit/WebBridge.h"
#include "support/TestServer.h"

using namespace plat;

namespace {

class PageScreensBridge : public accounttest::ScreenStackTest {
protected:
    void SetUp() override {
        ScreenStackTest::SetUp();
        LocationManager::resetForTests();
        Geocoder::resetForTests();
        signIn();
        const std::string page = "<html><body>page</body></html>";
        // Any path on the second server answers with a good page, so a call ignored there is
        // ignored for the page's address and not for a failed load.
        other.setDefault({200, {}, page, "text/html"});
        // The link names the configured server but the page ends up on the other host name, which
        // separates a check of the address shown from a check of the address asked for.
        server->scriptHandler("/hop/away", [this](const testsupport::RecordedRequest&) {
            return testsupport::Scripted{302, {{"Location", foreignHost("/page/away")}}, "", "text/html"};
        });
        // Counterpart of the redirect above: a redirect alone must not cost a page its say.
        server->scriptHandler("/hop/home", [this](const testsupport::RecordedRequest&) {
            return testsupport::Scripted{302, {{"Location", server->url("/page/home")}}, "", "text/html"};
        });
        server->script("/filter/page", {200, {}, page, "text/html"});
    }
    void TearDown() override {
        // The panel hangs on the root screen's view, so it is detached before the fixture drops
        // its own reference and before the base class takes the screens down. It is null when a
        // test opened no panel or has already removed it.
        if (panel) panel->removeFromSuperview();
        panel.reset();
        LocationManager::resetForTests();
        Geocoder::resetForTests();
        ScreenStackTest::TearDown();
    }
    // The same test server under another host name.
    std::string foreignHost(const std::string& path) const {
        // The port is the configured one, so only a comparison of the host name can tell this
        // address from the server's own.
        return "http://localhost:" + std::to_string(server->port()) + path;
    }
    // Works for any screen with a webView member, which is read only after the push.
    template <class T>
    WebViewPtr open(std::shared_ptr<T> screen) {
        push(screen);
        return screen->webView;
    }
    // The filter panel is a plain view, not a screen: it is laid over the root view, its page is
    // loaded by hand, and nothing is pushed on the stack. Callers must therefore remove it through
    // the panel field instead of popping.
    WebViewPtr openPanel() {
        panel = std::make_shared<YTChoiecfilterView>(root->view()->bounds());
        root->view()->addSubview(panel);
        panel->webView->loadRequest(server->url("/filter/page"));
        idle();
        settle();
        return panel->webView;
    }
    // Foreign pages are allowed to load; it is their calls that are refused. The waits let
    // redirects finish, so currentURL() afterwards gives the final address.
    void loadIn(const WebViewPtr& web, const std::string& address) {
        // The page follows a link, as a person's tap would make it.
        EXPECT_TRUE(web->navigate(address));
        idle();
        settle();
    }

    testsupport::TestServer other;
    std::shared_ptr<YTChoiecfilterView> panel;
};

// Runs nine screens against six page positions, 54 rounds, each with a newly made screen. In every
// round a toast call and a session call are sent, then an ordinary link.
TEST_F(PageScreensBridge, CommandsOnlyFromAPageOfTheConfiguredServer) {
    struct Screen {
        std::string name;
        std::function<WebViewPtr()> open;
        bool rejoin;              // the argument may hold "://"
        std::string session;      // the function answering getSession
    };
    const std::vector<Screen> screens = {
        {"points mall", [this] { return open(std::make_shared<YTMallViewController>()); }, true, "WAP.setSession"},
        {"coupon chooser",
         [this] {
             auto s = std::make_shared<YTWebCouponViewController>();
             s->JsionStr = "{}";
             return open(s);
         },
         false, "setSession"},
        {"favourites", [this] { return open(std::make_shared<YTCollectViewController>()); }, true, "setSession"},
        {"filter panel", [this] { return openPanel(); }, true, "setSession"},
        {"city page",
         [this] {
             auto s = std::make_shared<YTTravelDetailedViewController>();
             s->cityDic = Value::object({{"area_id", "7"}, {"area_en", "Tokyo"}, {"area_name", "东京"}});
             return open(s);
         },
         true, "setSession"},
        {"guide profile",
         [this] {
             auto s = std::make_shared<YTTravelGuideDetailViewController>();
             s->guideDic = Value::object({{"id", "7"}});
             return open(s);
         },
         true, "setSession"},
        {"introduction",
         [this] {
             auto s = std::make_shared<TYTravelInformationViewController>();
             s->guideId = "7";
             return open(s);
         },
         false, "setSession"},
        {"featured line",
         [this] {
             auto s = std::make_shared<YTChoiceDetailViewController>();
             s->dataDic = Value::object({{"id", 21}, {"accID", "7"}, {"name", "线路"}});
             return open(s);
         },
         true, "setSession"},
        {"cancellation policy",
         [this] {
             auto s = std::make_shared<YTCancellationViewController>();
             s->back_order = "1";
             return open(s);
         },
         false, "setSession"},
    };
    // The addresses are functions because they are worked out when a round runs. For the row with
    // an empty link, shown is empty too and must not be called.
    struct Where {
        std::string name;
        std::function<std::string()> link;  // where the page goes first; empty: stays on its own page
        std::function<std::string()> shown;  // the address then shown
        bool obeyed;
    };
    const std::vector<Where> wheres = {
        {"own page", {}, {}, true},
        {"another page of the server", [this] { return server->url("/page/two?x=1"); },
         [this] { return server->url("/page/two?x=1"); }, true},
        {"redirect within the server", [this] { return server->url("/hop/home"); },
         [this] { return server->url("/page/home"); }, true},
        {"another host", [this] { return foreignHost("/page"); }, [this] { return foreignHost("/page"); }, false},
        {"another port", [this] { return other.url("/page"); }, [this] { return other.url("/page"); }, false},
        {"redirect to another host", [this] { return server->url("/hop/away"); },
         [this] { return foreignHost("/page/away"); }, false},
    };
    // Percent-escapes decoded once ("%25" is "%", "+" stays), "://" inside the
    // argument kept on rejoining screens, text after a second "?/?" dropped.
    const std::string toastCall = "objc://showToast?/?" + percentEncode("去 ") + "http://a.cn/x?y=1" +
                                  percentEncode(" 100% 你好") + "+1?/?后面";
    for (const auto& screen : screens) {
        for (const auto& where : wheres) {
            SCOPED_TRACE(screen.name + ", " + where.name);
            auto web = screen.open();
            ASSERT_TRUE(web);
            const std::string own = web->currentURL();
            // The starting page must already count as the server's, or the "own page" row would
            // say nothing about the rule.
            ASSERT_TRUE(WebBridge::isServerAddress(own)) << own;
            if (where.link) {
                loadIn(web, where.link());
                EXPECT_EQ(web->currentURL(), where.shown());
            }
            // Counted after the page has moved, so scripts run while opening or loading are not
            // taken for the answer to getSession.
            const size_t scriptsBefore = web->evaluatedScripts().size();

            Driver d(window);
            auto r = d.navigateWeb(toastCall);
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_FALSE(r.allowed);
            const auto shown = toasts();
            if (where.obeyed) {
                const std::string text = screen.rejoin ? "去 http://a.cn/x?y=1 100% 你好+1" : "去 http";
                EXPECT_EQ(shown, std::vector<std::string>{text});
            } else {
                // The message is built only when the check fails, and then the list has an
                // element, so front() is valid.
                EXPECT_TRUE(shown.empty()) << shown.front();
            }
            toastsGone();

            r = d.navigateWeb("objc://getSession?/?");
            EXPECT_FALSE(r.allowed);
            const auto& scripts = web->evaluatedScripts();
            if (where.obeyed) {
                // Exactly one script may be added, and this must stop the test on failure because
                // the next lines read the last script.
                ASSERT_EQ(scripts.size(), scriptsBefore + 1);
                // The points mall expects "WAP.setSession('{", the other screens "setSession('{":
                // a JSON object passed as a quoted string.
                EXPECT_TRUE(hasPrefix(scripts.back(), screen.session + "('{")) << scripts.back();
                EXPECT_TRUE(contains(scripts.back(), R"("uid":"42")")) << scripts.back();
            } else {
                EXPECT_EQ(scripts.size(), scriptsBefore) << "a foreign page got: " << scripts.back();
            }
            // The page's own links still load.
            EXPECT_TRUE(d.navigateWeb(server->url("/page/next")).allowed);
            idle();
            settle();

            // Resetting panel matters beyond tidying: were it left set, later rounds would take
            // this branch and their pushed screens would never be popped.
            if (panel) {
                panel->removeFromSuperview();
                panel.reset();
            } else {
                nav->popToRootViewControllerAnimated(false);
            }
            settle();
        }
    }
}

// A page of another host framed inside a server page gets no say either: a
// call is obeyed only when every document that may have asked is the server's.
TEST_F(PageScreensBridge, CallsFromAForeignFrameInsideAServerPageAreRefused) {
    // Each command belongs to its screen, with an argument filled in so that a refusal cannot be
    // put down to missing data.
    struct Screen {
        std::string name;
        std::function<WebViewPtr()> open;
        std::string command;  // what a framed page would make it do
        std::string argument;
    };
    const std::string order = R"({"orderid":"880001","cny_money":"590.00","id":"880001","lineid":"801","status":"1"})";
    const std::vector<Screen> screens = {
        {"traveller's orders", [this] { return open(std::make_shared<YTOrder15ViewController>()); }, "goToPay", order},
        {"guide's orders", [this] { return open(std::make_shared<YTGuideOrder15ViewController>()); },
         "zhiDingXingCheng", order},
        {"featured lines", [this] { return open(std::make_shared<YTChoiceManagementViewController>()); },
         "sendDataFromClient", order},
        {"services", [this] { return open(std::make_shared<YTServiceManagementViewController>()); },
         "sendDataFromClient", order},
        {"city page",
         [this] {
             auto s = std::make_shared<YTTravelDetailedViewController>();
             s->cityDic = Value::object({{"area_id", "7"}, {"area_en", "Tokyo"}, {"area_name", "东京"}});
             return open(s);
         },
         "goToNext", R"({"id":"1001"})"},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.name);
        auto web = screen.open();
        ASSERT_TRUE(web);
        const std::string own = web->currentURL();
        // The top page passes the rule by itself, so the refusals below can only come from the
        // frame's address.
        ASSERT_TRUE(WebBridge::isServerAddress(own)) << own;
        const size_t depth = nav->viewControllers().size();
        const size_t scripts = web->evaluatedScripts().size();
        // Three ways of being foreign: another host name on the same port, another port, and a
        // "data:" address that has no host at all.
        for (const auto& frame : {foreignHost("/framed"), other.url("/framed"), std::string("data:text/html,x")}) {
            SCOPED_TRACE(frame);
            // The list names the documents that may have asked, the top page first and then the
            // frame. A false result alone proves little, since the obeyed call further down
            // returns false as well; the unchanged depth and script count show the refusal.
            EXPECT_FALSE(web->navigate("objc://" + screen.command + "?/?" + percentEncode(screen.argument),
                                       WebViewNavigationType::Other, {own, frame}));
            EXPECT_FALSE(web->navigate("objc://getSession?/?", WebViewNavigationType::Other, {own, frame}));
            idle();
            settle();
            EXPECT_EQ(nav->viewControllers().size(), depth) << nav->topViewController()->className();
            EXPECT_EQ(web->evaluatedScripts().size(), scripts);
        }
        // A frame of the server is obeyed.
        EXPECT_FALSE(web->navigate("objc://getSession?/?", WebViewNavigationType::Other, {own, server->url("/framed")}));
        // Shows that getSession works on this screen, so the silence above was due to the frames.
        // There is no wait here: the script must have run by the time navigate returns.
        EXPECT_EQ(web->evaluatedScripts().size(), scripts + 1);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// The city page's toast leaves the loading overlay up; the featured-line page
// takes it down (the two as the design's table of page screens has them).
TEST_F(PageScreensBridge, ToastAndOverlayOnTheCityAndFeaturedLinePages) {
    auto city = std::make_shared<YTTravelDetailedViewController>();
    city->cityDic = Value::object({{"area_id", "7"}, {"area_en", "Tokyo"}});
    open(city);
    // Raised by the test itself, so the checks do not depend on how far the page's own loading has
    // come.
    city->showLoadingOverlay();
    Driver(window).navigateWeb("objc://showToast?/?" + percentEncode("稍等"));
    EXPECT_EQ(toasts(), std::vector<std::string>{"稍等"});
    EXPECT_TRUE(city->loadingView && city->loadingView->superview());
    Driver(window).navigateWeb("objc://closeLoading?/?");
    // Passes when the overlay is gone or merely detached. It also shows that the overlay can be
    // taken down, and that the toast call had not done so.
    EXPECT_FALSE(city->loadingView && city->loadingView->superview());
    // The second half expects the same text, so a toast left over from the city page would spoil
    // that check.
    toastsGone();

    nav->popToRootViewControllerAnimated(false);
    settle();
    auto line = std::make_shared<YTChoiceDetailViewController>();
    line->dataDic = Value::object({{"id", 21}, {"accID", "7"}});
    open(line);
    line->showLoadingOverlay();
    Driver(window).navigateWeb("objc://showToast?/?" + percentEncode("稍等"));
    EXPECT_EQ(toasts(), std::vector<std::string>{"稍等"});
    EXPECT_FALSE(line->loadingView && line->loadingView->superview());
}

// Needs no screens: it checks only the text that is built for the page. Every "<" becomes \x3C, so
// neither a closing script tag nor "<!--" survives, while ">" stays. Quotes, backslashes, line
// breaks and the separators U+2028 and U+2029 are escaped so that none can end the literal early.
TEST(PageScripts, ValuesGoInOnlyAsEscapedLiterals) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"</script><script>alert(1)</script>", R"('\x3C/script>\x3Cscript>alert(1)\x3C/script>')"},
        {"<!--", R"('\x3C!--')"},
        {"a'b\\c\nd\u2028e\u2029f", R"('a\'b\\c\nd\u2028e\u2029f')"},
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(jsStringLiteral(in), out) << in;
    // Several arguments are quoted one by one and joined by a comma without a space; the function
    // name goes in as it stands.
    EXPECT_EQ(WebBridge::scriptCall("WAP.setLocation", std::vector<std::string>{"O'Brien", "</script>"}),
              R"(WAP.setLocation('O\'Brien','\x3C/script>');)");
    // A single string takes the same escaping without being wrapped in a list: q'1 becomes 'q\'1'.
    EXPECT_EQ(WebBridge::scriptCall("WAP.chooseQuan", "q'1"), R"(WAP.chooseQuan('q\'1');)");
}

}  // namespace
