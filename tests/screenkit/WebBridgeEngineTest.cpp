// The bridge on the real browser engine: pages from the test server run their
// scripts, call the screen through "objc://" addresses, and the screen's
// answer scripts change them. Needs the engine module and an X display (a
// virtual one is started when none exists); without them these fail with the
// reason, never hang.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "support/Waits.h"
#include "net/SignedInState.h"
#include "net/WebSession.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/automation/Driver.h"
#include "platform/automation/JsonProtocol.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/WebView.h"
#include "screenkit/Toast.h"
#include "screenkit/WebBridge.h"
#include "shell/ShellFixture.h"
#include "support/EnvVar.h"
#include "support/TestServer.h"

using namespace plat;
using testsupport::Pairs;

namespace {

struct EnginePage : YTPageScreenViewController {
    PLAT_CLASS_NAME(EnginePage)
    void viewDidLoad() override {
        YTPageScreenViewController::viewDidLoad();
        view()->addSubview(addNav("引擎页", kLeftBack, kNone));
    }
    bool pageCommand(const std::string& command, const std::string& argument) override {
        if (command != "own") return false;
        calls.push_back(argument);
        return true;
    }
    std::vector<std::string> calls;
};

// A phone-sized page: red, a text the session script fills, a button calling
// the bridge with the argument in window.arg, a field, and a call on load.
const char* kPage = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8">
<style>body{margin:0;background:#ff0000;font-size:20px}</style></head><body>
<p id="s">无</p>
<button id="b" onclick="location.href='objc://own?/?'+(window.arg||'')">调用</button>
<p><input id="f" placeholder="请输入"></p>
<a id="l" href="/next">下一页</a>
<script>
function setSession(s){document.getElementById('s').textContent=JSON.parse(s).uid||'未登录';}
window.onload=function(){location.href='objc://getSession?/?';};
</script></body></html>)HTML";

class WebBridgeEngineTest : public shelltest::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        WebView::setUsesBrowserEngine(true);
        // No kept-alive connections: the engine's would hold the server's end.
        const Pairs close = {{"Connection", "close"}};
        server->script("/page", {200, close, kPage, "text/html; charset=utf-8"});
        server->script("/next", {200, close, "<html><body><p id='n'>第二页</p></body></html>", "text/html; charset=utf-8"});
    }
    void TearDown() override {
        WebView::holdEngineHandOver(false);
        nav.reset();
        page.reset();
        ShellFixture::TearDown();
        WebView::setUsesBrowserEngine(false);
    }

    bool waitFor(const std::function<bool()>& done, double seconds = testsupport::kPageWait) {
        return RunLoop::main().runUntil(done, seconds);
    }

    // Shows the page screen with `address` and waits for the page to finish.
    void show(const std::string& address) {
        page = std::make_shared<EnginePage>();
        nav = NavigationController::create(page);
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        page->loadAddress(address);
        bool loaded = waitFor([&] { return page->isLoadFinish || !page->webView->lastError().empty(); });
        ASSERT_TRUE(page->webView->lastError().empty())
            << "the page did not load: " << page->webView->lastError() << " " << WebView::engineError();
        ASSERT_TRUE(loaded) << "no page after 20 s " << WebView::engineError();
        ASSERT_TRUE(page->webView->hasEnginePage());
    }

    // The page's text of an element, read by a script.
    std::string textOf(const std::string& id) {
        return page->webView->stringByEvaluatingJavaScriptFromString("document.getElementById('" + id +
                                                                     "').textContent");
    }

    std::shared_ptr<EnginePage> page;
    NavigationControllerPtr nav;
};

}  // namespace

TEST_F(WebBridgeEngineTest, ThePagesSessionCallIsAnsweredByAScriptThatChangesIt) {
    net::SignedInState::storeUser(Value::object({{"uid", "7'); document.body.innerHTML=''; //"}}));
    show(server->url("/page"));
    // The page asked for the session on load; the answer fills its text.
    ASSERT_TRUE(waitFor([&] { return textOf("s") != "无"; })) << textOf("s");
    EXPECT_EQ(textOf("s"), "7'); document.body.innerHTML=''; //");
    EXPECT_EQ(page->webView->currentURL(), server->url("/page"));
    bool asked = false;
    for (const auto& n : page->webView->navigationLog())
        if (n.url == "objc://getSession?/?") asked = !n.allowed;
    EXPECT_TRUE(asked) << "the bridge call was not refused as a load";
}

TEST_F(WebBridgeEngineTest, CommandsFromTheConfiguredServerOnlyWithTheirArgumentsIntact) {
    const std::string foreign = "http://localhost:" + std::to_string(server->port()) + "/page";
    server->script("/away", {302, {{"Location", foreign}, {"Connection", "close"}}, "", "text/html"});
    struct Row {
        std::string name;
        std::string address;
        std::string arg;  // as the page's script puts it after "?/?"
        std::vector<std::string> calls;
    };
    const std::vector<Row> rows = {
        {"plain", server->url("/page"), "hello", {"hello"}},
        {"second separator ends it", server->url("/page"), "a?/?b", {"a"}},
        {"an address inside", server->url("/page"), "http://x.example/p?q=1", {"http://x.example/p?q=1"}},
        {"percent escapes", server->url("/page"), "%E4%BD%A0%20b%2F", {"你 b/"}},
        {"raw Chinese", server->url("/page"), "你好", {"你好"}},
        {"another host", foreign, "hello", {}},
        {"redirected to another host", server->url("/away"), "hello", {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        show(r.address);
        page->webView->stringByEvaluatingJavaScriptFromString("window.arg = " + Value(r.arg).toJson() + ";");
        // A person's tap on the page's button starts the call.
        auto tap = Driver(window).tapWebText("调用");
        ASSERT_TRUE(tap.ok) << tap.error;
        const size_t before = page->webView->navigationLog().size();
        ASSERT_TRUE(waitFor([&] {
            for (size_t i = before; i < page->webView->navigationLog().size(); ++i)
                if (hasPrefix(page->webView->navigationLog()[i].url, "objc://own")) return true;
            return false;
        }) || waitFor([&] { return !page->calls.empty(); }, testsupport::kPageWait));
        RunLoop::main().waitIdle(testsupport::kPageWait);
        EXPECT_EQ(page->calls, r.calls);
        // The page stays where it was.
        EXPECT_EQ(textOf("b"), "调用");
    }
}

TEST_F(WebBridgeEngineTest, PagesAreDrawnAtTheViewsFrameAndTakeTapsAndTyping) {
    show(server->url("/page"));
    ASSERT_TRUE(page->webView->redraw(testsupport::kPageWait));
    auto iv = page->webView->pageImageView();
    ASSERT_TRUE(iv && iv->image());
    ImagePtr img = iv->image();
    EXPECT_DOUBLE_EQ(img->size().width, page->webView->bounds().width());
    EXPECT_DOUBLE_EQ(img->size().height, page->webView->bounds().height());
    // The page's red background, low on the view where nothing else is.
    auto px = img->pixel(img->pixelWidth() / 2, img->pixelHeight() - 10);
    EXPECT_GT(px[0], 200);
    EXPECT_LT(px[1], 60);
    EXPECT_LT(px[2], 60);
    // The snapshot comes ready to draw (no second premultiplied copy at the
    // first frame), and the window shows the page as the picture holds it.
    EXPECT_EQ(img->drawCacheBytes(), img->rgba().size());
    auto frame = renderWindow(*window);
    ASSERT_TRUE(frame);
    auto seen = frame->pixel(frame->pixelWidth() / 2, frame->pixelHeight() - 10);
    EXPECT_GT(seen[0], 200);
    EXPECT_LT(seen[1], 60);
    EXPECT_LT(seen[2], 60);
    if (const char* dir = std::getenv("GUIDEAPP_SHOTS")) writePng(*frame, std::string(dir) + "/web-page-drawn.png");

    // Typing goes to the page field a tap focused.
    Driver driver(window);
    auto tap = driver.tapWebText("请输入");
    ASSERT_TRUE(tap.ok) << tap.error;
    ASSERT_TRUE(waitFor([&] { return window->firstResponder() == page->webView; }));
    auto typed = driver.type("你好ab");
    ASSERT_TRUE(typed.ok) << typed.error;
    EXPECT_EQ(typed.text, "你好ab");
    EXPECT_EQ(page->webView->stringByEvaluatingJavaScriptFromString("document.getElementById('f').value"),
              "你好ab");

    // A link tapped: the delegate is asked and the next page loads; back returns.
    page->isLoadFinish = false;
    ASSERT_TRUE(driver.tapWebText("下一页").ok);
    ASSERT_TRUE(waitFor([&] { return page->webView->currentURL() == server->url("/next") && !page->webView->isLoading(); }));
    bool linkAsked = false;
    for (const auto& n : page->webView->navigationLog())
        if (n.url == server->url("/next") && n.type == WebViewNavigationType::LinkClicked) linkAsked = true;
    EXPECT_TRUE(linkAsked);
    ASSERT_TRUE(page->webView->canGoBack());
    page->webView->goBack();
    ASSERT_TRUE(waitFor([&] { return page->webView->currentURL() == server->url("/page") && !page->webView->isLoading(); }));
    EXPECT_EQ(textOf("b"), "调用");
}

// A page that grows after its load, by a tap on it, scrolls to its new end:
// what its script added is reached as a person reaches it.
TEST_F(WebBridgeEngineTest, APageThatGrowsAfterItsLoadScrollsToItsNewEnd) {
    server->script("/grows", {200, {{"Connection", "close"}},
                              "<html><body style='margin:0'><div id='rows'><div style='height:400px'>第一行</div></div>"
                              "<button type='button' onclick=\"var d=document.createElement('div');"
                              "d.style.height='1500px';d.textContent='新的一行';"
                              "document.getElementById('rows').appendChild(d);\">加一行</button><p>页尾</p>"
                              "</body></html>",
                              "text/html; charset=utf-8"});
    show(server->url("/grows"));
    auto web = page->webView;
    auto sv = web->scrollView();
    ASSERT_TRUE(waitFor([&] { return !web->isLoading() && sv->contentSize().height > 0; }));
    const double before = sv->contentSize().height;
    EXPECT_LT(before, 1000);
    Driver driver(window);
    ASSERT_TRUE(driver.tapWebText("加一行").ok);
    // 400 + 1500 points of rows, then the button and the end.
    EXPECT_TRUE(waitFor([&] { return sv->contentSize().height >= 1900; })) << sv->contentSize().height;
    // The end of the page, below the new row, is scrolled to and tapped.
    EXPECT_TRUE(driver.tapWebText("页尾").ok);
    EXPECT_GT(sv->contentOffset().y, 1000);
}

// The page answers the touches on it itself: the wheel and a finger still
// move its scroller, and a flick carries on after the finger lifts as it
// does on native lists.
TEST_F(WebBridgeEngineTest, TheWheelAndAFlickScrollThePage) {
    server->script("/tall", {200, {{"Connection", "close"}},
                             "<html><body style='margin:0'><div style='height:4000px;background:#00ff00'>长页</div>"
                             "</body></html>",
                             "text/html; charset=utf-8"});
    show(server->url("/tall"));
    auto web = page->webView;
    auto sv = web->scrollView();
    ASSERT_TRUE(waitFor([&] { return sv->contentSize().height >= 4000; })) << sv->contentSize().height;
    auto pageScrollY = [&] { return web->stringByEvaluatingJavaScriptFromString("String(window.scrollY)"); };
    const Point middle = web->convertPoint({web->bounds().width() / 2, web->bounds().height() / 2}, window.get());
    ASSERT_EQ(window->hitTest(middle), web) << "the page takes the touch";

    // Two notches of the wheel away from the person.
    EXPECT_TRUE(window->wheel(middle, 0, 40));
    EXPECT_TRUE(window->wheel(middle, 0, 40));
    EXPECT_EQ(sv->contentOffset().y, 80);
    EXPECT_TRUE(waitFor([&] { return pageScrollY() == "80"; })) << pageScrollY();
    EXPECT_TRUE(window->wheel(middle, 0, -40));
    EXPECT_EQ(sv->contentOffset().y, 40);

    // A flick upwards: 150 points in 0.1 s.
    window->touchBegin(middle);
    for (int i = 1; i <= 6; ++i) {
        advance(1.0 / 60);
        window->touchMove({middle.x, middle.y - 25 * i});
    }
    window->touchEnd({middle.x, middle.y - 150});
    const double lifted = sv->contentOffset().y;
    EXPECT_NEAR(lifted, 40 + 150, 1) << "the content followed the finger";
    for (int i = 0; i < 30; ++i) advance(1.0 / 60);
    EXPECT_GT(sv->contentOffset().y, lifted + 300) << "the page carried on";
    EXPECT_FALSE(sv->isDecelerating());
    const std::string rest = std::to_string(int(sv->contentOffset().y));
    EXPECT_TRUE(waitFor([&] { return pageScrollY() == rest; })) << pageScrollY() << " " << rest;
    EXPECT_EQ(page->webView->currentURL(), server->url("/tall")) << "no tap reached the page";
}

TEST_F(WebBridgeEngineTest, TheAutomationProtocolReadsAndTapsThePage) {
    show(server->url("/page"));
    JsonProtocol protocol{Driver(window)};
    auto answer = [&](const std::string& line) { return Value::parse(protocol.handleLine(line)).value_or(Value()); };
    Value read = answer(R"({"cmd":"web","script":"document.getElementById('b').textContent"})");
    EXPECT_TRUE(read["ok"].boolValue()) << read.toJson();
    EXPECT_EQ(read["result"].stringValue(), "调用");
    Value missing = answer(R"({"cmd":"web","tap":"没有这段字"})");
    EXPECT_FALSE(missing["ok"].boolValue());
    EXPECT_EQ(missing["error"].stringValue(), "no visible page text \"没有这段字\"");
    Value tap = answer(R"({"cmd":"web","tap":"下一页"})");
    EXPECT_TRUE(tap["ok"].boolValue()) << tap.toJson();
    EXPECT_EQ(tap["hit"].stringValue(), "WebView");
    ASSERT_TRUE(waitFor([&] { return page->webView->currentURL() == server->url("/next"); }));
}

TEST_F(WebBridgeEngineTest, LocalFilesAreNeitherShownNorRead) {
    show(server->url("/page"));
    // The page tries to leave for a local file and to read one.
    page->webView->stringByEvaluatingJavaScriptFromString(
        "window.read='pending';fetch('file:///etc/hostname').then(function(r){return r.text();})"
        ".then(function(t){window.read='read:'+t;},function(){window.read='refused';});"
        "location.href='file:///etc/hostname';");
    ASSERT_TRUE(waitFor([&] {
        return page->webView->stringByEvaluatingJavaScriptFromString("window.read") != "pending";
    }));
    EXPECT_EQ(page->webView->stringByEvaluatingJavaScriptFromString("window.read"), "refused");
    // The program's own load of a file address loads nothing either.
    page->webView->loadRequest("file:///etc/hostname");
    RunLoop::main().waitIdle(testsupport::kPageWait);
    EXPECT_EQ(page->webView->currentURL(), server->url("/page"));
    EXPECT_EQ(textOf("b"), "调用");
}

TEST_F(WebBridgeEngineTest, APageThatNeverComesEndsInAFailureAfterTheTimeOut) {
    show(server->url("/page"));
    server->script("/slow", {200, {{"Connection", "close"}}, "<p>late</p>", "text/html", 5});
    page->webView->timeoutSeconds = 1;
    page->webView->loadRequest(server->url("/slow"));
    ASSERT_TRUE(waitFor([&] { return !page->webView->lastError().empty(); }, testsupport::kPageWait));
    EXPECT_EQ(page->webView->lastError(), "the request timed out");
    EXPECT_TRUE(page->view()->viewWithTag(YTBaseViewController::kLoadFailedTag) != nullptr);
    EXPECT_EQ(page->webView->currentURL(), server->url("/page"));
}

// The server answers a page with its error envelope: the engine would show
// it as a text document; the screen says the refusal and shows no such text.
TEST_F(WebBridgeEngineTest, AnErrorAnswerIsNeverShownAsThePagesText) {
    server->script("/refused", {200, {{"Connection", "close"}}, R"({"errCode":"0001","msg":"参数错误"})",
                                "application/json; charset=utf-8"});
    show(server->url("/refused"));
    ASSERT_TRUE(waitFor([&] { return page->view()->viewWithTag(YTBaseViewController::kLoadFailedTag) != nullptr; }))
        << page->webView->stringByEvaluatingJavaScriptFromString("document.body ? document.body.innerText : ''");
    RunLoop::main().waitIdle(testsupport::kPageWait);
    EXPECT_EQ(page->webView->stringByEvaluatingJavaScriptFromString("document.body ? document.body.innerText : ''")
                  .find("errCode"),
              std::string::npos);
    ASSERT_TRUE(page->webView->redraw(testsupport::kPageWait));
    EXPECT_TRUE(page->webView->rectsOfText("errCode", false).empty());
    const auto toasts = toast::visibleTexts(window);
    EXPECT_NE(std::find(toasts.begin(), toasts.end(), "参数错误"), toasts.end()) << "the refusal is said";
    // A page of the server's is still shown as it is.
    show(server->url("/page"));
    EXPECT_EQ(textOf("b"), "调用");
}

TEST_F(WebBridgeEngineTest, OnlyFramesOfTheConfiguredServerAreObeyed) {
    const std::string port = std::to_string(server->port());
    const std::string foreignPage = "http://localhost:" + port + "/framed";
    const Pairs close = {{"Connection", "close"}};
    // Each framed page calls the bridge as soon as it runs.
    const char* kFramed = "<html><body><script>location.href='objc://own?/?framed';</script></body></html>";
    server->script("/framed", {200, close, kFramed, "text/html; charset=utf-8"});
    server->script("/framed-away", {302, {{"Location", foreignPage}, {"Connection", "close"}}, "", "text/html"});
    auto host = [&](const std::string& frameSrc) {
        return "<html><body><p id='t'>外框</p><iframe src='" + frameSrc + "'></iframe></body></html>";
    };
    struct Row {
        std::string name;
        std::string frameSrc;
        std::vector<std::string> calls;
    };
    const std::vector<Row> rows = {
        {"a page of the server", server->url("/framed"), {"framed"}},
        {"a page of another host", foreignPage, {}},
        {"a server address redirected to another host", server->url("/framed-away"), {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        server->script("/host", {200, close, host(r.frameSrc), "text/html; charset=utf-8"});
        show(server->url("/host"));
        // The framed page's own call is decided once it has loaded.
        ASSERT_TRUE(waitFor([&] {
            for (const auto& n : page->webView->navigationLog())
                if (n.url == "objc://own?/?framed") return true;
            return false;
        }));
        RunLoop::main().waitIdle(testsupport::kPageWait);
        EXPECT_EQ(page->calls, r.calls);
        EXPECT_EQ(page->webView->currentURL(), server->url("/host"));
    }
}


namespace {

// The spinner a web view shows while its page waits for the engine, when shown.
std::shared_ptr<ActivityIndicatorView> startSpinner(const std::shared_ptr<WebView>& web) {
    for (const auto& v : web->subviews())
        if (auto spinner = std::dynamic_pointer_cast<ActivityIndicatorView>(v);
            spinner && spinner->isAnimating() && !spinner->isHidden())
            return spinner;
    return nullptr;
}

}  // namespace

TEST_F(WebBridgeEngineTest, WhileTheEngineStartsThePageWaitsWithASpinnerAndBackStillWorks) {
    // The engine's start is kept from reaching the views, as while it runs.
    WebView::holdEngineHandOver(true);
    auto list = std::make_shared<ViewController>();
    nav = NavigationController::create(list);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    // A page screen that lays no overlay over its bar (the overlay would
    // swallow the tap, as it does during any load).
    page = std::make_shared<EnginePage>();
    page->pageOptions.overlayOnLoad = false;
    nav->pushViewController(page, false);
    page->loadAddress(server->url("/page"));
    std::weak_ptr<WebView> firstWeb = page->webView;
    // The load came back at once: the page waits, loading, with a spinner.
    EXPECT_TRUE(page->webView->isWaitingForEngine());
    EXPECT_TRUE(page->webView->isLoading());
    EXPECT_FALSE(page->webView->hasEnginePage());
    RunLoop::main().runOnce();
    auto spinner = startSpinner(page->webView);
    ASSERT_TRUE(spinner) << "no spinner while the engine starts";
    EXPECT_NEAR(spinner->center().x, page->webView->bounds().width() / 2, 1);
    // Scripts asked for meanwhile are answered once the page is there.
    bool answered = false;
    std::string answer;
    page->webView->evaluateJavaScript("document.getElementById('b').textContent",
                                      [&](const std::string& result, const std::string&) {
                                          answered = true;
                                          answer = result;
                                      });
    RunLoop::main().runOnce();
    EXPECT_FALSE(answered);

    // A person taps back meanwhile: the screen goes.
    auto tap = Driver(window).tap(ViewQuery::id(YTBaseViewController::kBackButtonId));
    ASSERT_TRUE(tap.ok) << tap.error;
    ASSERT_TRUE(waitFor([&] { return nav->viewControllers().size() == 1; }, testsupport::kPageWait));
    page.reset();
    RunLoop::main().waitIdle(testsupport::kPageWait);

    // Another page screen, with the screen's loading overlay over the page
    // (and no spinner of the page's under it); then the engine arrives: it
    // loads and draws; the screen that went is left alone.
    page = std::make_shared<EnginePage>();
    nav->pushViewController(page, false);
    page->loadAddress(server->url("/page"));
    auto web = page->webView;
    RunLoop::main().runOnce();
    EXPECT_TRUE(web->isWaitingForEngine());
    EXPECT_TRUE(page->loadingView && page->loadingView->superview());
    EXPECT_FALSE(startSpinner(web));
    web->evaluateJavaScript("document.getElementById('b').textContent",
                            [&](const std::string& result, const std::string&) {
                                answered = true;
                                answer = result;
                            });
    EXPECT_TRUE(web->isWaitingForEngine());
    WebView::holdEngineHandOver(false);
    ASSERT_TRUE(waitFor([&] { return page->isLoadFinish || !web->lastError().empty(); })) << WebView::engineError();
    ASSERT_TRUE(web->lastError().empty()) << web->lastError();
    EXPECT_TRUE(web->hasEnginePage());
    EXPECT_FALSE(web->isWaitingForEngine());
    EXPECT_FALSE(startSpinner(web));
    EXPECT_EQ(web->currentURL(), server->url("/page"));
    ASSERT_TRUE(waitFor([&] { return answered; }, testsupport::kPageWait));
    ASSERT_TRUE(waitFor([&] { return web->pageImageView() && web->pageImageView()->image(); }, testsupport::kPageWait));
    EXPECT_FALSE(firstWeb.lock() && firstWeb.lock()->hasEnginePage());
}

// A page screen without an overlay of its own keeps the spinner of the
// engine's start until its page is drawn, or has failed: the engine's
// arrival alone leaves an empty grey page, which must not show bare.
TEST_F(WebBridgeEngineTest, TheStartSpinnerStaysUntilTheWaitingPageIsDrawnOrFails) {
    const Pairs close = {{"Connection", "close"}};
    testsupport::Scripted slow{200, close, kPage, "text/html; charset=utf-8"};
    slow.delaySeconds = 1;
    server->script("/slow", slow);
    struct Case {
        const char* what;
        std::string address;
        bool loads;
    } cases[] = {{"a slow page", server->url("/slow"), true}, {"a page that cannot load", "http://127.0.0.1:9/", false}};
    auto list = std::make_shared<ViewController>();
    nav = NavigationController::create(list);
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WebView::holdEngineHandOver(true);
        page = std::make_shared<EnginePage>();
        page->pageOptions.overlayOnLoad = false;
        nav->pushViewController(page, false);
        page->loadAddress(c.address);
        auto web = page->webView;
        RunLoop::main().runOnce();
        ASSERT_TRUE(startSpinner(web)) << "no spinner while the engine starts";
        WebView::holdEngineHandOver(false);
        ASSERT_TRUE(waitFor([&] { return !web->isWaitingForEngine(); }));
        if (c.loads) EXPECT_TRUE(startSpinner(web)) << "the engine is there, the page is not";
        ASSERT_TRUE(waitFor([&] { return !startSpinner(web); }));
        if (c.loads) {
            EXPECT_TRUE(page->isLoadFinish);
            ASSERT_TRUE(web->pageImageView());
            EXPECT_TRUE(web->pageImageView()->image()) << "the spinner went before the page was drawn";
        } else {
            // Nothing to draw: the spinner does not stay for good.
            EXPECT_TRUE(waitFor([&] { return !web->lastError().empty() || page->isLoadFinish; }));
        }
        nav->popViewControllerAnimated(false);
        page.reset();
        RunLoop::main().waitIdle(testsupport::kPageWait);
    }
}

TEST_F(WebBridgeEngineTest, OneSnapshotForALoadAndNewOnesWhenThePageChanges) {
    auto web = std::make_shared<WebView>(Rect{0, 0, 320, 480});
    web->loadRequest(server->url("/next"));
    ASSERT_TRUE(waitFor([&] { return !web->isLoading() && web->currentURL() == server->url("/next"); }))
        << WebView::engineError();
    ASSERT_TRUE(waitFor([&] { return web->pageImageView() && web->pageImageView()->image(); }));
    RunLoop::main().waitIdle(testsupport::kPageWait);
    // A page load with nothing after it is drawn once.
    EXPECT_EQ(web->snapshotsTaken(), 1u);
    auto colourAt = [&](int y) {
        auto img = web->pageImageView()->image();
        return img->pixel(img->pixelWidth() / 2, int(y * img->scale()));
    };
    EXPECT_EQ(colourAt(400), (std::array<uint8_t, 4>{255, 255, 255, 255}));

    // Scripts that change the page, one after another without waiting: the
    // frame shown ends as the last one left the page.
    const std::vector<std::string> colours = {"#ff0000", "#00ff00", "#0000ff"};
    for (const auto& c : colours)
        web->evaluateJavaScript("document.body.style.background='" + c + "';document.documentElement.style.background='" + c + "';", {});
    ASSERT_TRUE(waitFor([&] { return colourAt(400) == std::array<uint8_t, 4>{0, 0, 255, 255}; }, testsupport::kPageWait))
        << int(colourAt(400)[0]) << "," << int(colourAt(400)[1]) << "," << int(colourAt(400)[2]);
    RunLoop::main().waitIdle(testsupport::kPageWait);
    EXPECT_EQ(colourAt(400), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_GE(web->snapshotsTaken(), 2u);
    EXPECT_LE(web->snapshotsTaken(), 1u + colours.size());

    // A new page in the same view draws anew.
    web->loadRequest(server->url("/page"));
    ASSERT_TRUE(waitFor([&] { return !web->isLoading() && web->currentURL() == server->url("/page"); }));
    ASSERT_TRUE(web->redraw(testsupport::kPageWait));
    EXPECT_EQ(colourAt(400), (std::array<uint8_t, 4>{255, 0, 0, 255}));
}

// The editing keys reach a page's field as they reach the program's own:
// each row taps the price field (holding "600.00"), presses its keys and
// types, and reads the field and the pasteboard back.
TEST_F(WebBridgeEngineTest, EditingKeysAndTheClipboardWorkInAPagesField) {
    const char* fieldPage = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8">
<style>body{margin:0;font-size:20px}input{font:20px sans-serif;width:300px;padding:4px}</style></head><body>
<p><input id="p" placeholder="价格" value="600.00"></p>
<p><input id="q" placeholder="备注"></p>
</body></html>)HTML";
    server->script("/field", {200, {{"Connection", "close"}}, fieldPage, "text/html; charset=utf-8"});
    struct Row {
        std::string name;
        std::vector<std::string> keys;  // "=text" types the text
        std::string price;
        std::string note;
        std::string pasteboard;  // "" leaves it unchecked
        std::pair<size_t, size_t> selection{SIZE_MAX, 0};
    };
    const std::vector<Row> rows = {
        {"select all and type", {"SelectAll", "=388"}, "388", ""},
        {"backspace at the end", {"End", "Backspace"}, "600.0", ""},
        {"left then backspace", {"End", "Left", "Left", "Backspace"}, "60000", ""},
        {"delete at the start", {"Home", "Delete"}, "00.00", ""},
        {"shift home selects to the start", {"End", "Left", "Shift+Home"}, "600.00", "", "", {0, 5}},
        {"shift home then typing replaces", {"End", "Shift+Home", "=1"}, "1", ""},
        {"shift right, copy, paste at the end",
         {"Home", "Shift+Right", "Shift+Right", "Shift+Right", "Copy", "End", "Paste"}, "600.00600", "", "600"},
        {"cut all, paste twice", {"SelectAll", "Cut", "Paste", "Paste"}, "600.00600.00", "", "600.00"},
        {"tab to the next field", {"Tab", "=ok"}, "600.00", "ok"},
        {"a selection collapses with left", {"SelectAll", "Left", "=9"}, "9600.00", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        show(server->url("/field"));
        Pasteboard::general().setString("");
        Driver driver(window);
        ASSERT_TRUE(driver.tapWebText("价格").ok);
        ASSERT_TRUE(waitFor([&] { return window->firstResponder() == page->webView; }));
        for (const auto& k : r.keys) {
            if (k[0] == '=') {
                ASSERT_TRUE(driver.type(k.substr(1)).ok);
            } else {
                auto done = driver.key(k);
                ASSERT_TRUE(done.ok) << k << ": " << done.error;
            }
        }
        auto value = [&](const char* id) {
            return page->webView->stringByEvaluatingJavaScriptFromString(std::string("document.getElementById('") +
                                                                         id + "').value");
        };
        EXPECT_EQ(value("p"), r.price);
        EXPECT_EQ(value("q"), r.note);
        if (!r.pasteboard.empty()) EXPECT_EQ(Pasteboard::general().string(), r.pasteboard);
        if (r.selection.first != SIZE_MAX) {
            auto state = page->webView->pageFieldState();
            EXPECT_EQ(state.selectionStart, r.selection.first);
            EXPECT_EQ(state.selectionEnd, r.selection.second);
        }
    }
}

// A double click on a page's field selects the word under it, as in the
// engine's own fields; one click leaves a caret.
TEST_F(WebBridgeEngineTest, ADoubleClickInAPagesFieldSelectsTheWord) {
    const char* fieldPage = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8">
<style>body{margin:0}input{font:20px sans-serif;width:300px;padding:4px;border:1px solid #000}</style></head><body>
<p><input id="p" placeholder="名字" value="hello world 600.00"></p></body></html>)HTML";
    server->script("/word", {200, {{"Connection", "close"}}, fieldPage, "text/html; charset=utf-8"});
    show(server->url("/word"));
    auto rects = page->webView->rectsOfText("名字");
    ASSERT_EQ(rects.size(), 1u);
    const Rect field = rects[0];
    Driver driver(window);
    auto at = [&](double x) {
        Point inView{field.origin.x + x, field.origin.y + field.size.height / 2};
        return page->webView->convertPoint(inView, nullptr);
    };
    struct Row {
        std::string name;
        double x;  // from the field's left edge
        std::string word;
    };
    const std::vector<Row> rows = {
        {"the first word", 20, "hello"},
        {"the second word", 75, "world"},
        {"a number with its point", 140, "600.00"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(driver.tapAt(at(r.x)).ok);
        ASSERT_TRUE(waitFor([&] { return window->firstResponder() == page->webView; }));
        RunLoop::main().waitIdle(testsupport::kPageWait);
        ASSERT_TRUE(driver.tapAt(at(r.x)).ok);
        RunLoop::main().waitIdle(testsupport::kPageWait);
        auto state = page->webView->pageFieldState();
        ASSERT_TRUE(state.handled) << state.error;
        EXPECT_EQ(utf16Substring(state.fieldText, state.selectionStart, state.selectionEnd - state.selectionStart),
                  r.word);
        // Time passes: the next tap is a click of its own.
        RunLoop::main().advance(2);
    }
}

// What the keys select is drawn: the page's field shows the selection's
// highlight after SelectAll, and none with only a caret.
TEST_F(WebBridgeEngineTest, ASelectionInAPagesFieldIsDrawn) {
    const char* fieldPage = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8">
<style>body{margin:0;background:#fff}input{font:24px sans-serif;width:300px;padding:4px;border:1px solid #000;
background:#fff;color:#000;outline:none}</style></head><body>
<p><input id="p" placeholder="价格" value="600.00"></p></body></html>)HTML";
    server->script("/sel", {200, {{"Connection", "close"}}, fieldPage, "text/html; charset=utf-8"});
    show(server->url("/sel"));
    auto rects = page->webView->rectsOfText("价格");
    ASSERT_EQ(rects.size(), 1u);
    const Rect field = rects[0];
    // Pixels of the field's text area that are neither grey nor white: the highlight.
    auto tinted = [&] {
        auto image = page->webView->pageImageView() ? page->webView->pageImageView()->image() : nullptr;
        if (!image) return 0;
        const double s = image->pixelWidth() / page->webView->bounds().width();
        int n = 0;
        for (double y = field.y() + 6; y < field.y() + field.height() - 6; y += 1)
            for (double x = field.x() + 6; x < field.x() + 80; x += 1) {
                auto px = image->pixel(int(x * s), int(y * s));
                if (std::abs(int(px[2]) - int(px[0])) > 20) ++n;
            }
        return n;
    };
    Driver driver(window);
    ASSERT_TRUE(driver.tapWebText("价格").ok);
    ASSERT_TRUE(waitFor([&] { return window->firstResponder() == page->webView; }));
    ASSERT_TRUE(driver.key("End").ok);
    RunLoop::main().waitIdle(testsupport::kPageWait);
    ASSERT_TRUE(page->webView->redraw(testsupport::kPageWait));
    EXPECT_EQ(tinted(), 0) << "a caret only";
    const uint64_t before = page->webView->snapshotsTaken();
    ASSERT_TRUE(driver.key("SelectAll").ok);
    EXPECT_TRUE(waitFor([&] { return page->webView->snapshotsTaken() > before && tinted() > 50; }, testsupport::kPageWait))
        << tinted() << " highlighted pixels";
}

// Once the page's field has lost the focus (a script or a tapped button took
// it), the arrow keys scroll the page again.
TEST_F(WebBridgeEngineTest, WithoutAFocusedFieldTheArrowKeysScrollThePage) {
    const char* tallPage = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8">
<style>body{margin:0}input{font:20px sans-serif}</style></head><body>
<p><input id="p" placeholder="价格" value="600.00"></p><div style="height:3000px"></div></body></html>)HTML";
    server->script("/tall", {200, {{"Connection", "close"}}, tallPage, "text/html; charset=utf-8"});
    show(server->url("/tall"));
    Driver driver(window);
    ASSERT_TRUE(driver.tapWebText("价格").ok);
    ASSERT_TRUE(waitFor([&] { return window->firstResponder() == page->webView; }));
    auto inField = driver.key("Down");
    ASSERT_TRUE(inField.ok) << inField.error;
    EXPECT_EQ(page->webView->scrollView()->contentOffset().y, 0) << "the caret moved, not the page";
    page->webView->stringByEvaluatingJavaScriptFromString("document.activeElement.blur()");
    ASSERT_TRUE(waitFor([&] { return page->webView->scrollView()->contentSize().height > 2000; }));
    auto scrolled = driver.key("Down", page->webView->convertPoint(page->webView->bounds().center(), nullptr));
    ASSERT_TRUE(scrolled.ok) << scrolled.error;
    EXPECT_GT(page->webView->scrollView()->contentOffset().y, 0);
}

namespace {

// The engine's page processes started by this test program (its descendants
// only: other programs running at the same time keep theirs).
std::vector<pid_t> ownPageProcesses() {
    std::map<pid_t, pid_t> parentOf;
    std::map<pid_t, std::string> nameOf;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            char* end = nullptr;
            long pid = std::strtol(e->d_name, &end, 10);
            if (pid <= 0 || *end) continue;
            std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            // "pid (name) state ppid ...": the name may hold spaces and parentheses.
            auto open = line.find('('), close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 1));
            std::string state;
            long ppid = 0;
            rest >> state >> ppid;
            parentOf[pid_t(pid)] = pid_t(ppid);
            nameOf[pid_t(pid)] = line.substr(open + 1, close - open - 1);
        }
        closedir(d);
    }
    std::vector<pid_t> out;
    for (const auto& [pid, name] : nameOf) {
        if (name.rfind("WebKitWebProces", 0) != 0) continue;
        for (pid_t up = parentOf[pid]; up > 1; up = parentOf.count(up) ? parentOf[up] : 0)
            if (up == getpid()) {
                out.push_back(pid);
                break;
            }
    }
    return out;
}

}  // namespace

// A page process that dies (killed, or stopped by the engine for its memory)
// fails the page as a failed load does; the screen lives on, and the next
// load runs in a new page process and is drawn.
TEST_F(WebBridgeEngineTest, AKilledPageProcessFailsThePageAndTheNextLoadDrawsInANewOne) {
    show(server->url("/page"));
    const auto before = ownPageProcesses();
    ASSERT_FALSE(before.empty()) << "no page process found";
    // A script busy in the page when it dies is answered too.
    bool answered = false;
    std::string scriptError;
    page->webView->evaluateJavaScript("for(;;){}", [&](const std::string&, const std::string& error) {
        answered = true;
        scriptError = error;
    });
    RunLoop::main().runUntil([] { return false; }, 0.3);
    for (pid_t pid : before) ::kill(pid, SIGKILL);
    ASSERT_TRUE(waitFor([&] { return !page->webView->lastError().empty(); }, testsupport::kPageWait));
    EXPECT_EQ(page->webView->lastError(), "the web page's process ended");
    EXPECT_FALSE(page->webView->isLoading());
    EXPECT_TRUE(page->view()->viewWithTag(YTBaseViewController::kLoadFailedTag) != nullptr)
        << "the screen shows its failed load";
    ASSERT_TRUE(waitFor([&] { return answered; }, testsupport::kPageWait)) << "the busy script was never answered";
    EXPECT_FALSE(scriptError.empty());
    EXPECT_TRUE(RunLoop::main().waitIdle(testsupport::kPageWait)) << "work of the dead page is still counted";
    // Until a page loads again, the driver's scripts and taps say the page is gone.
    JsonProtocol protocol{Driver(window)};
    auto drive = [&](const Value& command) { return Value::parse(protocol.handleLine(command.toJson())).value_or(Value()); };
    for (const Value& command : {Value::object({{"cmd", "web"}, {"script", "1+1"}}), Value::object({{"cmd", "web"}, {"tap", "调用"}})}) {
        const Value answer = drive(command);
        EXPECT_FALSE(answer["ok"].boolValue()) << answer.toJson();
        EXPECT_EQ(answer["error"].stringValue(), WebView::kPageGoneError) << answer.toJson();
    }
    std::string goneError;
    page->webView->evaluateJavaScript("1+1", [&](const std::string&, const std::string& error) { goneError = error; });
    ASSERT_TRUE(waitFor([&] { return !goneError.empty(); }, testsupport::kPageWait));
    EXPECT_EQ(goneError, WebView::kPageGoneError);

    // The same page again: a new process loads it, it runs and is drawn.
    page->isLoadFinish = false;
    page->loadAddress(server->url("/page"));
    ASSERT_TRUE(waitFor([&] { return page->isLoadFinish; }, testsupport::kPageWait)) << page->webView->lastError();
    EXPECT_EQ(textOf("b"), "调用");
    const Value again = drive(Value::object({{"cmd", "web"}, {"script", "1+1"}}));
    EXPECT_TRUE(again["ok"].boolValue()) << again.toJson();
    EXPECT_EQ(again["result"].stringValue(), "2");
    ASSERT_TRUE(page->webView->redraw(testsupport::kPageWait));
    auto img = page->webView->pageImageView()->image();
    ASSERT_TRUE(img);
    auto px = img->pixel(img->pixelWidth() / 2, img->pixelHeight() - 10);
    EXPECT_GT(px[0], 200);
    EXPECT_LT(px[1], 60);
    const auto after = ownPageProcesses();
    ASSERT_FALSE(after.empty());
    for (pid_t pid : after) EXPECT_EQ(std::count(before.begin(), before.end(), pid), 0) << pid;
}

// Text into a page's fields through the driver: a paste too long for one
// edit is refused whole with the reason (and never lands later), a long one
// with many lines lands at once, a field's maxlength still holds, and a
// password field answers its text masked as native secure fields do.
TEST_F(WebBridgeEngineTest, PastesIntoPageFieldsLandAtOnceOrAreRefusedAndPasswordsAnswerMasked) {
    const char* fieldsPage = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8">
<style>body{margin:0}textarea,input{font:16px sans-serif;width:300px;display:block;margin:8px}</style></head><body>
<textarea id="area" placeholder="评论内容" rows="4"></textarea>
<input id="short" placeholder="五个字" maxlength="5">
<input id="pw" type="password" placeholder="密码">
<p id="seen">0</p>
<script>document.getElementById('area').addEventListener('input',function(){
document.getElementById('seen').textContent=String(document.getElementById('area').value.length);});</script>
</body></html>)HTML";
    server->script("/fields", {200, {{"Connection", "close"}}, fieldsPage, "text/html; charset=utf-8"});
    show(server->url("/fields"));
    JsonProtocol protocol{Driver(window)};
    auto answer = [&](const std::string& cmd, const std::string& text) {
        Value c = Value::object({{"cmd", cmd}, {"text", text}});
        return Value::parse(protocol.handleLine(c.toJson())).value_or(Value());
    };
    auto focus = [&](const std::string& placeholder) {
        page->webView->stringByEvaluatingJavaScriptFromString("document.activeElement&&document.activeElement.blur()");
        window->endEditing(true);
        Value tap = Value::parse(protocol.handleLine(Value::object({{"cmd", "web"}, {"tap", placeholder}}).toJson()))
                        .value_or(Value());
        ASSERT_TRUE(tap["ok"].boolValue()) << tap.toJson();
        ASSERT_TRUE(waitFor([&] { return window->firstResponder() == page->webView; }));
    };
    auto value = [&](const std::string& id) {
        return page->webView->stringByEvaluatingJavaScriptFromString("document.getElementById('" + id + "').value");
    };
    // Lines of 40 characters, `lines` of them.
    auto linesOf = [](size_t lines) {
        std::string t;
        for (size_t i = 0; i < lines; ++i) t += std::string(39, char('a' + i % 26)) + "\n";
        return t;
    };

    struct Row {
        std::string name;
        std::string field;        // placeholder of the field pasted into
        std::string id;
        std::string text;
        bool lands;
        std::string value;        // the field's value afterwards
        size_t accepted = 0;
    };
    const std::string manyLines = linesOf(WebView::kPageEditMaxLines - 1);
    const std::string threeMegabytes(3 * 1024 * 1024, 'x');
    const std::vector<Row> rows = {
        {"3 MB refused", "评论内容", "area", threeMegabytes, false, ""},
        {"too many lines refused", "评论内容", "area", linesOf(WebView::kPageEditMaxLines + 5), false, ""},
        {"many lines land at once", "评论内容", "area", manyLines, true, manyLines, utf16Length(manyLines)},
        {"maxlength holds, line breaks dropped", "五个字", "short", "ab\ncdefg", true, "abcde", 5},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        show(server->url("/fields"));
        focus(r.field);
        Value a = answer("paste", r.text);
        EXPECT_EQ(a["ok"].boolValue(), r.lands) << a.toJson().substr(0, 300);
        if (r.lands) {
            EXPECT_EQ(a["accepted"].intValue(), (long long)r.accepted);
            EXPECT_EQ(a["text"].stringValue(), r.value);
        } else {
            EXPECT_NE(a["error"].stringValue().find("too long for a page's field"), std::string::npos)
                << a["error"].stringValue();
            EXPECT_NE(a["error"].stringValue().find("nothing went in"), std::string::npos);
        }
        // Nothing arrives later either, and the page answers at once.
        RunLoop::main().waitIdle(testsupport::kPageWait);
        EXPECT_EQ(value(r.id), r.value);
        if (r.id == "area") EXPECT_EQ(textOf("seen"), std::to_string(utf16Length(r.value))) << "the page saw the input";
    }

    // The clipboard's text pasted with the key: refused the same way.
    show(server->url("/fields"));
    focus("评论内容");
    Pasteboard::general().setString(threeMegabytes);
    Driver driver(window);
    auto key = driver.key("Paste");
    EXPECT_FALSE(key.ok);
    EXPECT_NE(key.error.find("the clipboard's text is too long"), std::string::npos) << key.error;
    Pasteboard::general().setString(manyLines);
    EXPECT_TRUE(driver.key("Paste").ok);
    EXPECT_EQ(value("area"), manyLines);

    // A password field answers bullets, one for each character.
    focus("密码");
    Value typed = answer("type", "abc");
    EXPECT_TRUE(typed["ok"].boolValue()) << typed.toJson();
    EXPECT_EQ(typed["text"].stringValue(), "•••");
    Value pasted = answer("paste", "hunter2");
    EXPECT_TRUE(pasted["ok"].boolValue()) << pasted.toJson();
    EXPECT_EQ(pasted["accepted"].intValue(), 7);
    EXPECT_EQ(pasted["text"].stringValue(), "••••••••••");
    EXPECT_EQ(value("pw"), "abchunter2");
}

// The engine follows a proxy of the environment for other hosts, but the
// program's own loopback server is reached directly: a proxy could not reach
// it. The engine reads the environment once, as it starts.
TEST_F(WebBridgeEngineTest, LoopbackPagesAreLoadedPastAnEnvironmentProxy) {
    if (WebView::engineStarted()) GTEST_SKIP() << "the engine started earlier in this run, before the proxy was set";
    testsupport::TestServer proxy;
    proxy.script("/next", {200, {{"Connection", "close"}}, "<html><body><p id='n'>经代理</p></body></html>",
                           "text/html; charset=utf-8"});
    testsupport::EnvVar httpProxy("http_proxy"), noProxy("no_proxy"), upperNoProxy("NO_PROXY");
    httpProxy.set(proxy.baseUrl());
    noProxy.unset();
    upperNoProxy.set("example.org");
    show(server->url("/page"));
    EXPECT_EQ(server->requestsTo("/page").size(), 1u);
    EXPECT_EQ(textOf("b"), "调用");

    page->isLoadFinish = false;
    page->loadAddress("http://guide-origin.invalid/next");
    ASSERT_TRUE(waitFor([&] { return page->isLoadFinish || !page->webView->lastError().empty(); }));
    EXPECT_EQ(textOf("n"), "经代理") << page->webView->lastError();
    ASSERT_EQ(proxy.requestCount(), 1u);
    EXPECT_EQ(proxy.requests()[0].proxiedTo, "guide-origin.invalid");
    // The list the environment gave is kept beside loopback's.
    EXPECT_EQ(std::string(std::getenv("no_proxy")), "example.org,localhost,127.0.0.0/8,::1");
}

// The session the request kit keeps goes with the configured server's pages,
// as a phone's web view shares the application's cookies, and nowhere else:
// not to another host, not to the same host on another port, and not after
// the log-out.
TEST_F(WebBridgeEngineTest, ThePagesOfTheConfiguredServerAloneCarryTheSession) {
    testsupport::TestServer other;
    const Pairs close = {{"Connection", "close"}};
    other.script("/elsewhere", {200, close, "<html><body><p id='n'>别处</p></body></html>", "text/html; charset=utf-8"});
    server->script("/tabs", {200, close, "<html><body><a id='t' href='/next'>下一页</a></body></html>",
                             "text/html; charset=utf-8"});
    auto sessionOf = [](const testsupport::RecordedRequest& r) {
        return r.header("Cookie").find("SESSIONID=s1") != std::string::npos;
    };
    UserDefaults::standard().setObject(net::kDefaultsSetCookie, "SESSIONID=s1; Path=/");
    net::pagesSessionChanged();

    show(server->url("/tabs"));
    ASSERT_EQ(server->requestsTo("/tabs").size(), 1u);
    EXPECT_TRUE(sessionOf(server->requestsTo("/tabs")[0]));
    // The page's own link carries it too.
    ASSERT_TRUE(page->webView->navigate(server->url("/next")));
    ASSERT_TRUE(waitFor([&] { return !server->requestsTo("/next").empty() && !page->webView->isLoading(); }));
    EXPECT_TRUE(sessionOf(server->requestsTo("/next")[0]));

    // Another host name for the same server is another site.
    const std::string foreign = "http://localhost:" + std::to_string(server->port()) + "/elsewhere";
    server->script("/elsewhere", {200, close, "<html><body>别处</body></html>", "text/html; charset=utf-8"});
    show(foreign);
    ASSERT_EQ(server->requestsTo("/elsewhere").size(), 1u);
    EXPECT_FALSE(sessionOf(server->requestsTo("/elsewhere")[0]));
    // The same host on another port is never asked while the session is shared.
    page = std::make_shared<EnginePage>();
    nav = NavigationController::create(page);
    window->setRootViewController(nav);
    page->loadAddress(other.url("/elsewhere"));
    ASSERT_TRUE(waitFor([&] { return !page->webView->isLoading() && !page->webView->lastError().empty(); }))
        << page->webView->currentURL();
    EXPECT_TRUE(other.requestsTo("/elsewhere").empty());
    // Nor what a server page asks of it by itself.
    other.script("/picture", {200, close, "", "image/png"});
    server->script("/mixed", {200, close, "<html><body><p id='m'>混合</p><img src='" + other.url("/picture") +
                                              "'></body></html>", "text/html; charset=utf-8"});
    show(server->url("/mixed"));
    RunLoop::main().waitIdle(testsupport::kPageWait);
    EXPECT_EQ(textOf("m"), "混合");
    EXPECT_TRUE(other.requestsTo("/picture").empty());

    // After the log-out the server's pages go without it, and other ports are open again.
    net::SignedInState::signOut();
    server->clear();
    show(server->url("/tabs"));
    ASSERT_EQ(server->requestsTo("/tabs").size(), 1u);
    EXPECT_FALSE(sessionOf(server->requestsTo("/tabs")[0]));
    show(other.url("/elsewhere"));
    EXPECT_EQ(textOf("n"), "别处");
}

