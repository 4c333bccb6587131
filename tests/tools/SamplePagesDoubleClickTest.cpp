// The sample server's city page in the real engine, double clicked as a quick
// hand does: both clicks reach the page before the run loop turns, so the
// page calls twice, or the first call opens the cards before the second click.
// A spot row opens the cards once and a click closes them; a guide row pushes
// one guide page.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "SampleData.h"
#include "SampleServer.h"
#include "discover/YTTravelDetailedViewController.h"
#include "discover/YTTravelGuideDetailViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "support/SamplePagesFixture.h"
#include "support/SamplePagesSignIn.h"
#include "support/Waits.h"

using namespace plat;

namespace {

class SamplePagesDoubleClick : public testsupport::SamplePagesFixture {
protected:
    void SetUp() override {
        SamplePagesFixture::SetUp();
        signIn(sample::kTravellerPhone);
    }
    void TearDown() override {
        nav.reset();
        city.reset();
        SamplePagesFixture::TearDown();
    }

    // 大阪's page, loaded, as the root of a stack.
    void showOsaka() {
        city = std::make_shared<YTTravelDetailedViewController>();
        city->cityDic = Value::object({{"area_id", "102"}, {"area_en", "Osaka"}, {"area_name", "大阪"}});
        nav = NavigationController::create(city);
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        auto& web = *city->webView;
        ASSERT_TRUE(RunLoop::main().runUntil(
            [&] {
                for (const auto& n : web.navigationLog())
                    if (n.url.rfind("objc://loadCompleted", 0) == 0) return !web.isLoading();
                return false;
            },
            testsupport::kPageWait))
            << WebView::engineError();
        RunLoop::main().waitIdle(testsupport::kPageWait);
    }

    // Where the page's text shows, in the window, scrolled into sight first.
    Point textInWindow(const std::string& text) {
        auto& web = *city->webView;
        auto rects = web.rectsOfText(text);
        if (rects.empty()) {
            auto below = web.rectsOfText(text, false);
            if (below.empty()) return {-1, -1};
            auto sv = web.scrollView();
            const double y = std::clamp(sv->contentOffset().y + below[0].y() - web.bounds().height() / 2,
                                        sv->minContentOffset().y, sv->maxContentOffset().y);
            sv->dragTo({sv->contentOffset().x, y});
            RunLoop::main().waitIdle(testsupport::kPageWait);
            rects = web.rectsOfText(text);
        }
        if (rects.empty()) return {-1, -1};
        return web.convertPoint(Point{rects[0].midX(), rects[0].midY()}, nullptr);
    }

    // Two clicks in place, nothing of the run loop between them.
    void doubleClick(Point p) {
        for (int i = 0; i < 2; ++i) {
            window->touchBegin(p);
            window->touchEnd(p);
        }
    }

    // The page has called `command` `times` times and each call was decided.
    bool called(const std::string& command, size_t times, double wait = 20) {
        return RunLoop::main().runUntil(
            [&] {
                size_t n = 0;
                for (const auto& nav : city->webView->navigationLog())
                    if (nav.url.rfind("objc://" + command, 0) == 0) ++n;
                return n >= times;
            },
            wait);
    }

    // Spot pagers over the page (each holds the cards).
    int pagers() {
        int n = 0;
        for (auto& v : city->view()->subviews())
            if (v->alpha() > 0 && v->viewWithTag(35000)) ++n;
        return n;
    }

    std::shared_ptr<YTTravelDetailedViewController> city;
    NavigationControllerPtr nav;
};

}  // namespace

// The second click comes before the first one's call is answered (both reach
// the page), or after it (on the cards as they fade in): either way one set of
// cards opens and stays, and a click once they show closes them.
TEST_F(SamplePagesDoubleClick, ASpotRowOpensTheCardsOnceAndAClickClosesThem) {
    showOsaka();
    const Point row = textInWindow("黑门市场");
    ASSERT_GE(row.y, 0) << "no spot row on the page";
    for (const bool answeredBetween : {false, true}) {
        SCOPED_TRACE(answeredBetween ? "second click on the cards" : "both clicks on the page");
        const size_t before = std::count_if(city->webView->navigationLog().begin(),
                                            city->webView->navigationLog().end(), [](const WebNavigation& n) {
                                                return n.url.rfind("objc://goToTuiJian", 0) == 0;
                                            });
        window->touchBegin(row);
        window->touchEnd(row);
        if (answeredBetween) {
            ASSERT_TRUE(called("goToTuiJian", before + 1));
            RunLoop::main().waitIdle(testsupport::kPageWait);
            ASSERT_EQ(pagers(), 1);
        }
        window->touchBegin(row);
        window->touchEnd(row);
        ASSERT_TRUE(called("goToTuiJian", answeredBetween ? before + 1 : before + 2));
        RunLoop::main().waitIdle(testsupport::kPageWait);
        EXPECT_EQ(pagers(), 1);
        ASSERT_TRUE(city->yeshulabel);
        EXPECT_EQ(city->yeshulabel->text(), "3 /3");

        // Once they show, a click on the cards closes them and the page is in front again.
        RunLoop::main().advance(0.6);
        window->tap(city->mScrollView->convertPoint(
            Point{city->mScrollView->bounds().midX(), city->mScrollView->bounds().midY()}, nullptr));
        RunLoop::main().advance(0.5);
        EXPECT_EQ(pagers(), 0);
        for (auto& v : city->view()->subviews()) EXPECT_FALSE(v->viewWithTag(35000)) << "cards left in front";
        auto hit = window->hitTest(row);
        EXPECT_TRUE(hit && (hit == city->webView || hit->isDescendantOf(city->webView.get())));
    }
}

TEST_F(SamplePagesDoubleClick, AGuideRowPushesOneGuidePage) {
    showOsaka();
    const Point row = textInWindow("李樱");
    ASSERT_GE(row.y, 0) << "no guide row on the page";
    doubleClick(row);
    ASSERT_TRUE(called("goToNext", 2));
    RunLoop::main().waitIdle(testsupport::kPageWait);
    RunLoop::main().advance(0.5);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    auto guide = std::dynamic_pointer_cast<YTTravelGuideDetailViewController>(nav->topViewController());
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->guideDic["realName"].stringValue(), "李樱");
}
