// The server pages that load again each time they come back keep the page
// being read when a swipe back on them is let go short: they never went.

#include <gtest/gtest.h>

#include <functional>

#include "account/ScreenStackFixture.h"
#include "account/YTCollectViewController.h"
#include "account/YTCouponViewController.h"
#include "guide/YTCancellationViewController.h"
#include "screenkit/WebBridge.h"
#include "support/ShortSwipe.h"

using namespace plat;

namespace {

class PageScreensShortSwipe : public accounttest::ScreenStackTest {
protected:
    void SetUp() override {
        ScreenStackTest::SetUp();
        signIn();
        const std::string page = "<html><body>page</body></html>";
        for (const char* path : {"/Collect15/serverList", "/ticket/jsp/all", "/Guide15/queryBack"})
            server->script(path, {200, {}, page, "text/html"});
    }
};

TEST_F(PageScreensShortSwipe, APageLoadsAgainOnARealReturnOnlyNotAfterASwipeLetGoShort) {
    struct Case {
        const char* what;
        std::function<std::shared_ptr<YTPageScreenViewController>()> make;
        const char* path;
    };
    const Case cases[] = {
        {"我的收藏", [] { return std::make_shared<YTCollectViewController>(); }, "/Collect15/serverList"},
        {"我的优惠券", [] { return std::make_shared<YTCouponViewController>(); }, "/ticket/jsp/all"},
        {"退订政策", [] { return std::make_shared<YTCancellationViewController>(); }, "/Guide15/queryBack"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nav->popToRootViewControllerAnimated(false);
        settle();
        server->clear();
        auto screen = push(c.make());
        ASSERT_EQ(server->requestsTo(c.path).size(), 1u);
        const std::string shown = screen->webView->currentURL();
        ASSERT_FALSE(shown.empty());
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(testsupport::swipeBackLetGoShort(*window, *nav));
        idle();
        settle();
        EXPECT_EQ(server->requestsTo(c.path).size(), 1u) << "nothing loaded again";
        EXPECT_EQ(screen->webView->currentURL(), shown);
        // A screen over it and back: the page loads again, as it always did.
        push(std::make_shared<accounttest::RootProbe>());
        nav->popViewControllerAnimated(false);
        idle();
        settle();
        EXPECT_EQ(server->requestsTo(c.path).size(), 2u);
    }
}

}  // namespace
