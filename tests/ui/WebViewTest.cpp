/*
 * Drives a web view against the fixture's local test server and checks what its delegate is told,
 * what the view records and which requests are sent. A load asks the delegate at once, while the
 * start, finish or fail calls come later, so the tests call idle() before reading results. The
 * last test covers the cookie that goes with page requests.
 */
#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/PageCookie.h"
#include "platform/ui/WebView.h"
#include "support/AppFixture.h"

using namespace plat;
using testsupport::Scripted;
using testsupport::TestServer;

namespace {

using Calls = std::vector<std::string>;

// A page screen's side of the web view: records every call; refuses the
// addresses it is told to, as a bridge screen refuses "objc://".
struct PageDelegate : WebViewDelegate {
    Calls calls;
    std::vector<std::string> refuse;  // address prefixes answered no
    // Notes the question before deciding, so refused addresses are listed too. A navigation of
    // type Other is marked " other"; a clicked link has no mark.
    bool webViewShouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType type) override {
        calls.push_back("should " + url + (type == WebViewNavigationType::Other ? " other" : ""));
        // rfind from position 0 can match just at the start, which makes it a prefix test.
        for (auto& p : refuse)
            if (url.rfind(p, 0) == 0) return false;
        return true;
    }
    void webViewDidStartLoad(WebView&) override { calls.push_back("start"); }
    // Reads the address from the view, which proves that currentURL() is already the new page at
    // this call.
    void webViewDidFinishLoad(WebView& w) override { calls.push_back("finish " + w.currentURL()); }
    void webViewDidFailLoadWithError(WebView&, const std::string& error) override { calls.push_back("fail"); }
};

const char* kHtml = "<html><body>城市</body></html>";

class WebViewTest : public testsupport::AppFixture {
protected:
    // The base goes first, since the scripts need its server. The response cache is shared between
    // views, so a page left by an earlier test could otherwise answer here.
    void SetUp() override {
        AppFixture::SetUp();
        Application::shared().resetForTests();
        WebView::sharedURLCache().removeAllCachedResponses();
        web = std::make_shared<WebView>(Rect{0, 64, 320, 504});
        page = std::make_shared<PageDelegate>();
        web->setDelegate(page);
        server->script("/page/city", {200, {}, kHtml, "text/html"});
        server->script("/page/next", {200, {}, "<p>next</p>", "text/html"});
        server->script("/missing", {404, {}, "no", "text/html"});
    }
    void TearDown() override {
        web.reset();
        AppFixture::TearDown();
    }

    std::shared_ptr<WebView> web;
    // Held here so the call list can still be read after a test drops the view.
    std::shared_ptr<PageDelegate> page;
};

TEST_F(WebViewTest, APageFromTheServerStartsThenFinishes) {
    const std::string url = server->url("/page/city?id=3");
    web->loadRequest(url);
    EXPECT_EQ(page->calls, (Calls{"should " + url + " other"}));  // asked at once; the rest comes later
    EXPECT_TRUE(web->isLoading());
    idle();
    EXPECT_EQ(page->calls, (Calls{"should " + url + " other", "start", "finish " + url}));
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(web->pageText(), kHtml);
    EXPECT_EQ(web->currentURL(), url);
    EXPECT_EQ(web->lastStatus(), 200);
    auto reqs = server->requestsTo("/page/city");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].queryParam("id"), "3");
    ASSERT_EQ(web->navigationLog().size(), 1u);
    EXPECT_TRUE(web->navigationLog()[0].allowed);
    EXPECT_TRUE(web->navigationLog()[0].fetched);
}

// A 404 answer and a port with no listener look the same to the delegate: the load starts, then
// fails.
TEST_F(WebViewTest, ErrorStatusesAndRefusedConnectionsFail) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(TestServer::unusedPort()) + "/x";
    for (const std::string& url : {server->url("/missing"), refused}) {
        SCOPED_TRACE(url);
        page->calls.clear();
        web->loadRequest(url);
        idle();
        EXPECT_EQ(page->calls, (Calls{"should " + url + " other", "start", "fail"}));
        EXPECT_FALSE(web->lastError().empty());
        EXPECT_TRUE(web->currentURL().empty());  // nothing was shown
        EXPECT_FALSE(web->isLoading());
    }
    // The refused connection came last and got no HTTP answer, so the 404 of the round before is
    // gone.
    EXPECT_EQ(web->lastStatus(), 0);
}

// navigate() counts as a clicked link and returns the delegate's answer. A refusal leaves the
// shown page in place but still gets a log entry.
TEST_F(WebViewTest, ARefusedNavigationLoadsNothingAndIsRecorded) {
    page->refuse = {server->url("/page/next")};
    web->loadRequest(server->url("/page/city"));
    idle();
    page->calls.clear();
    EXPECT_FALSE(web->navigate(server->url("/page/next")));
    idle();
    EXPECT_EQ(page->calls, (Calls{"should " + server->url("/page/next")}));
    EXPECT_TRUE(server->requestsTo("/page/next").empty());
    EXPECT_EQ(web->currentURL(), server->url("/page/city"));
    const auto& last = web->navigationLog().back();
    EXPECT_EQ(last.url, server->url("/page/next"));
    EXPECT_EQ(last.type, WebViewNavigationType::LinkClicked);
    EXPECT_FALSE(last.allowed);
    EXPECT_FALSE(last.fetched);
}

// Three outcomes without a request: a refused call ends with the question, an allowed "objc"
// address fails, and a telephone address goes to the system. The second navigate() returns true
// because the delegate agreed, although the load then fails.
TEST_F(WebViewTest, BridgeCallsAndTelephoneAddressesAreAskedButNeverFetched) {
    page->refuse = {"objc://"};
    EXPECT_FALSE(web->navigate("objc://showToast?/?%E4%BD%A0%E5%A5%BD"));
    // An "objc" address a screen lets through cannot load: it fails.
    page->refuse.clear();
    EXPECT_TRUE(web->navigate("objc://broken%ZZ"));
    EXPECT_TRUE(web->navigate("tel:4000000000"));
    idle();
    // The questions are asked inside navigate() and the failure is reported later, so it comes
    // last. No "start" goes before it.
    EXPECT_EQ(page->calls, (Calls{"should objc://showToast?/?%E4%BD%A0%E5%A5%BD", "should objc://broken%ZZ",
                                  "should tel:4000000000", "fail"}));
    EXPECT_EQ(server->requestCount(), 0u);
    const auto& log = web->navigationLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_FALSE(log[0].allowed);
    EXPECT_TRUE(log[1].allowed);
    EXPECT_FALSE(log[1].fetched);
    EXPECT_TRUE(log[2].handedToSystem);
    EXPECT_FALSE(log[2].fetched);
}

TEST_F(WebViewTest, ScriptsAreRecordedAndAnswerNothing) {
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("setSession('{\"uid\":\"7\"}');"), "");
    web->stringByEvaluatingJavaScriptFromString("WAP.showXLInfo();");
    EXPECT_EQ(web->evaluatedScripts(), (Calls{"setSession('{\"uid\":\"7\"}');", "WAP.showXLInfo();"}));
}

// Going back moves the current place in the list and reloading keeps it; neither changes the list,
// so `b` stays in it.
TEST_F(WebViewTest, HistoryBackForwardAndReload) {
    const std::string a = server->url("/page/city"), b = server->url("/page/next");
    EXPECT_FALSE(web->canGoBack());
    web->loadRequest(a);
    idle();
    web->navigate(b);
    idle();
    EXPECT_EQ(web->history(), (Calls{a, b}));
    EXPECT_TRUE(web->canGoBack());
    EXPECT_FALSE(web->canGoForward());
    web->goBack();
    idle();
    EXPECT_EQ(web->currentURL(), a);
    EXPECT_EQ(web->pageText(), kHtml);
    EXPECT_TRUE(web->canGoForward());
    EXPECT_EQ(web->navigationLog().back().type, WebViewNavigationType::BackForward);
    web->reload();
    idle();
    EXPECT_EQ(web->navigationLog().back().type, WebViewNavigationType::Reload);
    EXPECT_EQ(web->history(), (Calls{a, b}));
    // The first load, the step back and the reload each went to the server.
    EXPECT_EQ(server->requestsTo("/page/city").size(), 3u);
    // A new page from the middle drops what lay ahead.
    web->navigate(server->url("/missing"));
    idle();
    web->loadHTMLString("<p>local</p>", "http://local.test/");
    idle();
    // The failed page is not in the list, and `b`, which lay ahead of `a`, has been replaced by
    // the local page.
    EXPECT_EQ(web->history(), (Calls{a, "http://local.test/"}));
    EXPECT_EQ(web->pageText(), "<p>local</p>");
}

TEST_F(WebViewTest, SharedCacheKeepsPagesUntilEmptied) {
    const std::string url = server->url("/page/city");
    web->loadRequest(url);
    idle();
    auto& cache = WebView::sharedURLCache();
    EXPECT_EQ(cache.cachedPage(url), std::optional<std::string>(kHtml));
    EXPECT_FALSE(cache.cachedPage(server->url("/missing")));

    // A second view that prefers the cache does not ask the server.
    auto other = std::make_shared<WebView>();
    // Falls back to the server when the cache has nothing: the request count stays at 1 here and
    // reaches 2 once the cache is emptied.
    other->cachePolicy = WebCachePolicy::ReturnCacheDataElseLoad;
    other->loadRequest(url);
    idle();
    EXPECT_EQ(other->pageText(), kHtml);
    EXPECT_EQ(server->requestsTo("/page/city").size(), 1u);

    cache.removeAllCachedResponses();
    EXPECT_EQ(cache.count(), 0u);
    other->loadRequest(url);
    idle();
    EXPECT_EQ(server->requestsTo("/page/city").size(), 2u);
}

// The late answer must not replace the second page. Just the finish calls are counted, so a start
// from the first load would not matter.
TEST_F(WebViewTest, ANewLoadSupersedesOneInFlight) {
    server->script("/slow", {200, {}, "slow", "text/html", 0.4});
    web->loadRequest(server->url("/slow"));
    web->loadRequest(server->url("/page/next"));
    idle();
    EXPECT_EQ(web->pageText(), "<p>next</p>");
    EXPECT_EQ(std::count(page->calls.begin(), page->calls.end(), "finish " + server->url("/page/next")), 1);
    EXPECT_EQ(std::count(page->calls.begin(), page->calls.end(), "finish " + server->url("/slow")), 0);
}

// The fixture drops the view while the answer is pending; idle() then gives a late answer its
// chance to arrive.
TEST_F(WebViewTest, AViewGoneMidLoadTellsNobody) {
    server->script("/slow", {200, {}, "slow", "text/html", 0.3});
    web->loadRequest(server->url("/slow"));
    web.reset();
    idle();
    EXPECT_EQ(page->calls.size(), 1u);  // only the question
}

// Without a base address the delegate is asked about about:blank. A refused base leaves the
// earlier text in place.
TEST_F(WebViewTest, HtmlStringsAskWithTheirBaseAddress) {
    web->loadHTMLString("<b>hi</b>");
    idle();
    EXPECT_EQ(page->calls, (Calls{"should about:blank other", "start", "finish about:blank"}));
    EXPECT_EQ(web->pageText(), "<b>hi</b>");
    page->refuse = {"http://blocked.test"};
    web->loadHTMLString("<b>no</b>", "http://blocked.test/");
    idle();
    EXPECT_EQ(web->pageText(), "<b>hi</b>");
}

}  // namespace

// The cookie the application shares goes to the configured server's host and
// port alone, whatever the address's spelling, and stops with the session.
TEST_F(WebViewTest, TheSharedCookieGoesToItsServersPagesAlone) {
    // Only the name and value are sent to the server; the "Path=/" part is dropped.
    PageCookie shared{"http://" + server->hostPort(), "SESSIONID=s1; Path=/"};
    // Captures `shared` by reference, so clearing the local further down changes what the source
    // returns.
    setPageCookieSource([&] { return shared; });
    const std::string port = std::to_string(server->port());
    struct Case {
        std::string url;
        std::string cookie;
    };
    // What counts is the host a request would really go to. Before an "@" the server's address is
    // mere user information and the host is example.com. A missing port means 80 for http, and
    // localhost is a different name, so neither matches.
    const std::vector<Case> cases = {
        {"http://127.0.0.1:" + port + "/page/city", "SESSIONID=s1"},
        {"HTTP://127.0.0.1:" + port + "/x?y=1#z", "SESSIONID=s1"},
        {"https://127.0.0.1:" + port + "/", "SESSIONID=s1"},
        {"http://localhost:" + port + "/page/city", ""},
        {"http://127.0.0.1:1/page/city", ""},
        {"http://127.0.0.1/page/city", ""},
        {"http://127.0.0.1:" + port + "@example.com/", ""},
        {"http://example.com/?at=127.0.0.1:" + port, ""},
        {"ftp://127.0.0.1:" + port + "/", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pageCookieFor(c.url), c.cookie) << c.url;

    // localhost reaches the same test server, so the missing header can be checked on a real
    // request.
    web->loadRequest(server->url("/page/city"));
    idle();
    web->loadRequest("http://localhost:" + port + "/page/next");
    idle();
    ASSERT_EQ(server->requestsTo("/page/city").size(), 1u);
    EXPECT_EQ(server->requestsTo("/page/city")[0].header("Cookie"), "SESSIONID=s1");
    ASSERT_EQ(server->requestsTo("/page/next").size(), 1u);
    EXPECT_EQ(server->requestsTo("/page/next")[0].header("Cookie"), "");

    // Signed out: nothing goes.
    shared.setCookie.clear();
    pageCookieChanged();
    web->loadRequest(server->url("/page/city"));
    idle();
    ASSERT_EQ(server->requestsTo("/page/city").size(), 2u);
    EXPECT_EQ(server->requestsTo("/page/city")[1].header("Cookie"), "");
    // The source refers to the local `shared`, so it is removed before that variable goes away.
    setPageCookieSource(nullptr);
}

