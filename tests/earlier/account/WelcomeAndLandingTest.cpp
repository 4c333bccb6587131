// The first welcome pages and the first landing page.

#include <gtest/gtest.h>

#include "earlier/account/EarlierProfileFixture.h"
#include "earlier/account/YTChooseLogViewController.h"
#include "earlier/account/YTLogonViewController.h"
#include "earlier/account/YTRegisterViewController.h"
#include "earlier/account/YTWelcomeViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageCodec.h"

using namespace plat;
using namespace earlier;

namespace {

class WelcomeAndLanding : public earliertest::EarlierProfileTest {
protected:
    // Presented as the guide is meant to be shown.
    std::shared_ptr<YTWelcomeViewController> presentWelcome() {
        auto w = std::make_shared<YTWelcomeViewController>();
        nav->presentViewController(w, false);
        settle();
        return w;
    }
};

TEST_F(WelcomeAndLanding, PicturesFollowTheScreenHeight) {
    EXPECT_EQ(YTWelcomeViewController::pictureNames(480),
              (std::vector<std::string>{"wel1@2x.jpg", "wel2@2x.jpg", "wel3@2x.jpg"}));
    EXPECT_EQ(YTWelcomeViewController::pictureNames(568),
              (std::vector<std::string>{"welcomeImg1@2x.jpg", "welcomeImg2@2x.jpg", "welcomeImg3@2x.jpg"}));
}

TEST_F(WelcomeAndLanding, DotsFollowWholePagesAndTheStartButtonCloses) {
    auto w = presentWelcome();
    ASSERT_TRUE(w->pageControl);
    shot("welcome-1");
    const double width = w->myscrollView->bounds().width();
    const std::vector<std::pair<double, int>> steps = {{0.5, 0}, {0.99, 0}, {1, 1}, {1.5, 1}, {2, 2}};
    for (const auto& [offset, page] : steps) {
        SCOPED_TRACE(offset);
        w->myscrollView->setContentOffset({width * offset, 0});
        EXPECT_EQ(w->pageControl->currentPage(), page);
        if (offset == 1) shot("welcome-2");
    }
    shot("welcome-3");
    // The dots take no touches; the start button lies on page 3 only.
    EXPECT_FALSE(w->pageControl->isUserInteractionEnabled());
    EXPECT_GE(w->startBtn->frame().minX(), 2 * width);
    EXPECT_LE(w->startBtn->frame().maxX(), 3 * width);
    EXPECT_EQ(w->pictures[0]->image()->name(), YTWelcomeViewController::pictureNames(w->view()->bounds().height())[0]);

    // The pictures swell and shrink in step while the guide shows.
    const int before = w->swellSteps;
    advance(10.5);
    EXPECT_EQ(w->swellSteps, before + 3);
    tapOn(w->startBtn);
    settle();
    EXPECT_FALSE(nav->presentedViewController());
    // Nothing swells on for a screen that is gone.
    const int atClose = w->swellSteps;
    advance(30);
    EXPECT_EQ(w->swellSteps, atClose);
}

TEST_F(WelcomeAndLanding, LandingOpensRegistrationAndLogInAndItsBackEndsThePresentation) {
    auto landing = std::make_shared<YTChooseLogViewController>();
    auto stack = NavigationController::create(landing);
    stack->setNavigationBarHidden(true);
    nav->presentViewController(stack, false);
    settle();
    shot("landing");
    EXPECT_TRUE(byText("第一次用"));
    tapOn(byId("firstUse"));
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<YTRegisterViewController>(stack->topViewController()));
    stack->popViewControllerAnimated(false);
    settle();
    tapOn(byId("logon"));
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<YTLogonViewController>(stack->topViewController()));
    stack->popViewControllerAnimated(false);
    settle();

    int posted = 0;
    auto observer = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(observer, "ChooseLogViewController",
                                                    [&](const Notification&) { ++posted; });
    tapOn(landing->nav_leftBtn);
    settle();
    idle();
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(nav->presentedViewController());
    NotificationCenter::defaultCenter().removeObserver(observer.get());
}

}  // namespace
