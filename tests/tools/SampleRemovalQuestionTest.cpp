// The guide's service and line pages of the sample server in the real
// engine, as the sample guide uses them: "删除" asks "确认删除" first, and a
// double click on it removes nothing (its second click lands on the question
// before anyone could read it). A click on the question a second later
// removes that one row, once.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "SampleData.h"
#include "SampleServer.h"
#include "guide/YTChoiceManagementViewController.h"
#include "guide/YTServiceManagementViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "support/SamplePagesFixture.h"
#include "support/SamplePagesSignIn.h"
#include "support/Waits.h"

using namespace plat;

namespace {

class SampleRemovalQuestion : public testsupport::SamplePagesFixture {
protected:
    void SetUp() override {
        SamplePagesFixture::SetUp();
        signIn(sample::kGuidePhone);
    }
    void TearDown() override {
        nav.reset();
        SamplePagesFixture::TearDown();
    }

    // The screen at the root of a stack, its page loaded.
    WebViewPtr show(const std::shared_ptr<YTPageScreenViewController>& screen) {
        nav = NavigationController::create(screen);
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        RunLoop::main().waitIdle(testsupport::kPageWait);
        auto web = screen->webView;
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return loadsCompleted(*web) >= 1 && !web->isLoading(); },
                                             testsupport::kPageWait))
            << WebView::engineError();
        RunLoop::main().waitIdle(testsupport::kPageWait);
        return web;
    }

    static size_t calls(const WebView& web, const std::string& command) {
        size_t n = 0;
        for (const auto& nav : web.navigationLog())
            if (nav.url.rfind("objc://" + command, 0) == 0) ++n;
        return n;
    }
    static size_t loadsCompleted(const WebView& web) { return calls(web, "loadCompleted"); }

    // The ids the page lists now, in order, as the server serves it.
    std::vector<std::string> listed(const std::string& path) {
        HttpRequest req;
        req.url = "http://" + sample->hostPort() + path;
        const HttpResponse r = HttpClient::sendSync(req);
        std::vector<std::string> out;
        const std::regex row("removeOne\\(this,'([^']*)'\\)");
        for (std::sregex_iterator it(r.body.begin(), r.body.end(), row), end; it != end; ++it)
            out.push_back((*it)[1].str());
        return out;
    }

    // Where the page's n-th "删除" (or its question) shows, in the window.
    Point removeLink(WebView& web, size_t n) {
        const auto rects = web.rectsOfText("删除");
        if (rects.size() <= n) return {-1, -1};
        return web.convertPoint(Point{rects[n].midX(), rects[n].midY()}, nullptr);
    }

    // The n-th link's state and text: "asked|确认删除" while its question
    // waits for an answer ("shown" or "ready" for the page's part).
    static std::string link(WebView& web, size_t n) {
        return web.stringByEvaluatingJavaScriptFromString(
            "(function(){var e=document.querySelectorAll('.del')[" + std::to_string(n) +
            "];if(!e)return 'none';var s=e.getAttribute('data-asked');"
            "return (s==='shown'||s==='ready'?'asked':String(s))+'|'+e.textContent;})()");
    }
    static bool answerable(WebView& web, size_t n) {
        return web.stringByEvaluatingJavaScriptFromString("document.querySelectorAll('.del')[" + std::to_string(n) +
                                                          "].getAttribute('data-asked')") == "ready";
    }

    void click(Point p) {
        window->touchBegin(p);
        window->touchEnd(p);
    }
    // The page measures the pause with its own clock, which is real time.
    static void pauseReal(double seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(int(seconds * 1000)));
    }
    void doubleClick(Point p, double gap) {
        click(p);
        pauseReal(gap);
        RunLoop::main().advance(gap);
        click(p);
    }

    NavigationControllerPtr nav;
};

TEST_F(SampleRemovalQuestion, ADoubleClickOnRemoveOnlyAsksAndAnAnswerASecondLaterRemovesThatRowOnce) {
    const struct {
        const char* name;
        std::function<std::shared_ptr<YTPageScreenViewController>()> make;
        std::string path;
    } pages[] = {
        {"服务管理", [] { return std::make_shared<YTServiceManagementViewController>(); },
         "/service15/jsp/guide/list?guide_id=1001"},
        {"精选线路管理", [] { return std::make_shared<YTChoiceManagementViewController>(); },
         "/pages/wap/page/app/guide-manage-line.jsp?accid=1001"},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        const auto before = listed(page.path);
        ASSERT_GE(before.size(), 2u);
        auto web = show(page.make());
        ASSERT_TRUE(web);
        const Point first = removeLink(*web, 0), second = removeLink(*web, 1);
        ASSERT_GE(first.y, 0) << "no 删除 on the page";
        ASSERT_GE(second.y, 0) << "one 删除 on the page";

        // A slow double click on the first row, a quick one on the second.
        doubleClick(first, 0.15);
        doubleClick(second, 0.04);
        RunLoop::main().waitIdle(testsupport::kPageWait);
        EXPECT_EQ(link(*web, 0), "asked|确认删除");
        EXPECT_EQ(link(*web, 1), "asked|确认删除");
        EXPECT_EQ(calls(*web, "getSession"), 0u);
        EXPECT_EQ(listed(page.path), before);

        // A second later the question is answered: that row goes, and only it.
        pauseReal(1);
        RunLoop::main().advance(1);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return answerable(*web, 0); }, testsupport::kPageWait));
        click(removeLink(*web, 0));
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return loadsCompleted(*web) >= 2 && !web->isLoading(); },
                                             testsupport::kPageWait));
        RunLoop::main().waitIdle(testsupport::kPageWait);
        std::vector<std::string> after(before.begin() + 1, before.end());
        EXPECT_EQ(listed(page.path), after);
        EXPECT_EQ(calls(*web, "getSession"), 1u);
        EXPECT_EQ(loadsCompleted(*web), 2u);
        // The page shows the list without it, each "删除" unasked again.
        EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("String(document.querySelectorAll('.del').length)"),
                  std::to_string(after.size()));
        EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("String(document.body.innerText.indexOf('确认删除'))"),
                  "-1");
    }
}

}  // namespace
