// The favourites screen on the sample server's page in the real engine: a
// traveller's lines, and under the other tab his favourite guide, who opens;
// an account with none is told so under both tabs. With GUIDEAPP_SHOT_DIR
// set, each state is also written there as a PNG.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "support/Waits.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "support/SamplePagesSignIn.h"
#include "account/YTCollectViewController.h"
#include "net/SignedInState.h"
#include "net/WebSession.h"
#include "platform/automation/Driver.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "support/SamplePagesFixture.h"

using namespace plat;

namespace {

// Drives the favourites screen end to end: a test signs in, showFavourites makes the screen the
// root of a navigation stack, and checks read the rendered page back through its web view. The
// stack is kept in nav so that a test can see when a tap in the page brings a native screen to the
// top. Signing in comes before showFavourites in both tests, since the page is loaded for the
// account of the moment.
class SampleFavouritesPage : public testsupport::SamplePagesFixture {
protected:
    void SetUp() override {
        SamplePagesFixture::SetUp();
    }
    void TearDown() override {
        nav.reset();
        SamplePagesFixture::TearDown();
    }
    std::shared_ptr<YTCollectViewController> showFavourites() {
        auto s = std::make_shared<YTCollectViewController>();
        nav = NavigationController::create(s);
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        RunLoop::main().waitIdle(testsupport::kPageWait);
        // A web view that is not loading may simply not have started, so the screen's own
        // isLoadFinish must hold too. A timeout is recorded with the engine's error, but the
        // screen is still returned.
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return !s->webView->isLoading() && s->isLoadFinish; }, testsupport::kPageWait))
            << WebView::engineError();
        RunLoop::main().waitIdle(testsupport::kPageWait);
        return s;
    }
    std::string text(const std::shared_ptr<YTCollectViewController>& s) {
        // innerText leaves out what the page's styles hide, so a text found here is one being
        // rendered.
        return s->webView->stringByEvaluatingJavaScriptFromString("document.body.innerText");
    }
    void shot(const std::string& name) {
        if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
            Driver(window).screenshot(std::string(dir) + "/" + name + ".png");
    }
    // Taps the page's text and waits for the page it leads to.
    void tapAndWait(const std::shared_ptr<YTCollectViewController>& s, const std::string& label, const std::string& tab) {
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(Driver(window).tapWebText(label).ok) << label;
        // Right after the tap the old page can still count as loaded, so the address must also
        // have changed: for tab "1" it has to contain "tabIndex=1".
        ASSERT_TRUE(RunLoop::main().runUntil(
            [&] { return !s->webView->isLoading() && s->webView->currentURL().find("tabIndex=" + tab) != std::string::npos; },
            20));
        RunLoop::main().waitIdle(testsupport::kPageWait);
    }

    NavigationControllerPtr nav;
};

TEST_F(SampleFavouritesPage, TheTravellersLinesAndHisGuideWhoOpens) {
    signIn(sample::kTravellerPhone);
    auto s = showFavourites();
    EXPECT_NE(text(s).find("东京"), std::string::npos) << text(s);
    EXPECT_EQ(text(s).find("暂无收藏"), std::string::npos);
    shot("favourites-traveller-lines");
    tapAndWait(s, "小9", "1");
    EXPECT_NE(text(s).find("李樱"), std::string::npos) << text(s);
    shot("favourites-traveller-guides");
    ASSERT_TRUE(Driver(window).tapWebText("李樱").ok);
    // The guide opens as a native screen above s, not as another page in its web view, so
    // tapAndWait would not fit here.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return nav->topViewController() != s; }, testsupport::kPageWait));
    EXPECT_EQ(nav->topViewController()->className(), "YTTravelGuideDetailViewController");
}

TEST_F(SampleFavouritesPage, AnAccountWithoutFavouritesIsToldSoUnderBothTabs) {
    signIn(sample::kGuidePhone);
    auto s = showFavourites();
    EXPECT_NE(text(s).find("暂无收藏"), std::string::npos) << text(s);
    shot("favourites-none-lines");
    tapAndWait(s, "小9", "1");
    // The first tab shows this same text, so the check relies on tapAndWait having seen the second
    // tab's address.
    EXPECT_NE(text(s).find("暂无收藏"), std::string::npos) << text(s);
    shot("favourites-none-guides");
}

}  // namespace
