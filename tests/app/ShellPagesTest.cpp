/*
 * Puts the welcome pages, the advert page and the activity page on a bare navigation stack and
 * checks layout, paging, address handling and closing. The fixture owns the stack and scripts one
 * web page. Screens are presented or pushed on it, then worked through the driver or by sending
 * their web view to an address. Results are read from the screen's own views, from the stack and
 * from state shared by the whole application, such as opened addresses and the status bar.
 */
#include <gtest/gtest.h>

#include "account/YTWelcomeTwoViewController.h"
#include "app/AppFixture.h"
#include "platform/automation/Driver.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/WebView.h"
#include "shell/YTActivityViewController.h"
#include "shell/YTWebAdvertisementViewController.h"

using namespace plat;
using apptest::AppTest;

namespace {

class ShellPages : public AppTest {
protected:
    // The base goes first: window and server come from it. The page is scripted here, before a
    // test can make a web view that asks for it.
    void SetUp() override {
        AppTest::SetUp();
        root = std::make_shared<YTBaseViewController>();
        nav = NavigationController::create(root);
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        server->script("/page.html", {200, {}, "<html>page</html>", "text/html"});
    }
    // The reverse of SetUp: the fixture's own references go before the base takes its surroundings
    // down.
    void TearDown() override {
        nav.reset();
        root.reset();
        AppTest::TearDown();
    }
    // Unanimated and settled, so a test can read or tap the screen as soon as this returns.
    void present(const ViewControllerPtr& vc) {
        nav->presentViewController(vc, false);
        settle();
    }

    std::shared_ptr<YTBaseViewController> root;
    NavigationControllerPtr nav;
};

// ---- welcome pages ----

std::vector<std::string> pagePictures(const YTWelcomeTwoViewController& w) {
    // Names come in subview order, and an image view without a picture adds nothing, so the length
    // of the list tells how many pages have been read.
    std::vector<std::string> names;
    for (auto& v : w.myscrollView->subviews())
        if (auto iv = std::dynamic_pointer_cast<ImageView>(v))
            if (iv->image()) names.push_back(iv->image()->name());
    return names;
}

TEST_F(ShellPages, WelcomePicturesFollowTheScreenHeight) {
    struct Case {
        double height;
        std::string prefix;
    };
    // 480 takes the welcome4s set and 568 the welcome5s set; 667 shows that a taller screen keeps
    // to the second set.
    for (auto c : {Case{480, "welcome4s"}, Case{568, "welcome5s"}, Case{667, "welcome5s"}}) {
        SCOPED_TRACE(c.height);
        // Set before the screen is made, so that both its layout and its choice of pictures see
        // this height.
        Screen::setSize({320, c.height});
        auto welcome = std::make_shared<YTWelcomeTwoViewController>();
        // Nothing is presented in this test, so asking for the view is what loads it; the scroll
        // view and the dots are read from it below.
        welcome->view();
        // Only the page in view is read; the others as they come into view.
        EXPECT_EQ(pagePictures(*welcome), (std::vector<std::string>{c.prefix + "1"}));
        // Offsets 320, 640 and 960 one after another: jumping straight to 960 would not bring the
        // pages between to rest in view.
        for (int page = 1; page < 4; ++page) ASSERT_TRUE(Driver().scroll(welcome->myscrollView, {320.0 * page, 0}));
        EXPECT_EQ(pagePictures(*welcome),
                  (std::vector<std::string>{c.prefix + "1", c.prefix + "2", c.prefix + "3", c.prefix + "4"}));
        // Four screens wide and exactly one high, so there is nothing to scroll up or down.
        EXPECT_EQ(welcome->myscrollView->contentSize(), (Size{320 * 4, c.height}));
        // Placed from the bottom edge: at height 480 the dots are at y 430, at 568 at y 518.
        EXPECT_EQ(welcome->pageControl->frame(), (Rect{10, c.height - 50, 300, 10}));
    }
}

TEST_F(ShellPages, WelcomeDotsAndSkipButtonFollowThePage) {
    auto welcome = std::make_shared<YTWelcomeTwoViewController>();
    present(welcome);
    auto& dots = *welcome->pageControl;
    EXPECT_EQ(dots.numberOfPages(), 4);
    EXPECT_DOUBLE_EQ(dots.dotDiameter(), 10);
    EXPECT_DOUBLE_EQ(dots.dotSpacing(), 12);
    EXPECT_EQ(dots.pageImage()->name(), "wel_none");
    EXPECT_EQ(dots.currentPageImage()->name(), "wel_checked");
    // The dots only show the page; turning it is left to the scroll view.
    EXPECT_FALSE(dots.isUserInteractionEnabled());
    EXPECT_EQ(welcome->tiaoguoBtn->frame(), (Rect{265, 24, 40, 40}));

    Driver driver;
    struct Step {
        double x;
        int page;
        double skipAlpha;
    };
    // The first step jumps to the last page, the next goes back to page 1, so the skip button has
    // to reappear as well as vanish. The steps end on page 3 because the button tapped below is on
    // that page.
    for (auto s : {Step{320 * 3, 3, 0}, Step{320, 1, 1}, Step{320 * 2, 2, 1}, Step{320 * 3, 3, 0}}) {
        SCOPED_TRACE(s.x);
        ASSERT_TRUE(driver.scroll(welcome->myscrollView, {s.x, 0}));
        EXPECT_EQ(dots.currentPage(), s.page);
        EXPECT_DOUBLE_EQ(welcome->tiaoguoBtn->alpha(), s.skipAlpha);
    }
    // The last page's button closes the pages.
    ASSERT_TRUE(driver.tap(ViewQuery::text("立即体验")));
    settle();
    EXPECT_FALSE(nav->presentedViewController());
}

TEST_F(ShellPages, WelcomePagesTurnBySwipes) {
    auto welcome = std::make_shared<YTWelcomeTwoViewController>();
    present(welcome);
    Driver driver;
    // A finger swiping right to left turns one page each time, and no further than the last.
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE(page);
        // 220 points to the left in 0.2 seconds.
        auto r = driver.drag({280, 300}, {60, 300}, 0.2);
        ASSERT_TRUE(r.ok) << r.error;
        // The fourth swipe starts on the last page: min(4, 3) keeps the expected page at 3 and the
        // offset at 960.
        EXPECT_EQ(welcome->pageControl->currentPage(), std::min(page, 3));
        EXPECT_EQ(welcome->myscrollView->contentOffset().x, 320.0 * std::min(page, 3));
    }
    EXPECT_DOUBLE_EQ(welcome->tiaoguoBtn->alpha(), 0);
    // Back again the other way; a short slow nudge leaves the page where it is.
    ASSERT_TRUE(driver.drag({60, 300}, {280, 300}, 0.2).ok);
    EXPECT_EQ(welcome->pageControl->currentPage(), 2);
    ASSERT_TRUE(driver.drag({200, 300}, {170, 300}, 1).ok);
    EXPECT_EQ(welcome->pageControl->currentPage(), 2);
    EXPECT_EQ(welcome->myscrollView->contentOffset().x, 640);
}

TEST_F(ShellPages, WelcomePicturesAreNotKeptAfterTheScreenGoes) {
    // Counted before the screen exists. The check at the end is an upper bound, so it also holds
    // when some of the shared pictures were already in this count.
    const size_t named = namedImageCount();
    // Weak, so that the test watches the picture without keeping it alive itself.
    std::weak_ptr<const Image> firstPage;
    {
        // Made in an inner block, so the test's own reference to the screen is gone before the
        // picture is looked for again.
        auto welcome = std::make_shared<YTWelcomeTwoViewController>();
        present(welcome);
        firstPage = welcome->myscrollView->subviews().front() ? std::dynamic_pointer_cast<ImageView>(welcome->myscrollView->subviews().front())->image() : nullptr;
        // A null picture would count as expired too; without this check the one after the block
        // could pass with nothing ever loaded.
        ASSERT_FALSE(firstPage.expired());
        ASSERT_TRUE(Driver().tap(welcome->tiaoguoBtn));
        settle();
    }
    EXPECT_TRUE(firstPage.expired());
    // The two dots, the skip button and the start button's background are
    // shared pictures; the four pages are not among them.
    EXPECT_LE(namedImageCount(), named + 4);
}

TEST_F(ShellPages, WelcomeSkipButtonCloses) {
    auto welcome = std::make_shared<YTWelcomeTwoViewController>();
    present(welcome);
    ASSERT_TRUE(Driver().tap(welcome->tiaoguoBtn));
    settle();
    EXPECT_FALSE(nav->presentedViewController());
}

// ---- advert page ----

TEST_F(ShellPages, AdvertPageBridge) {
    struct Case {
        std::string url;
        bool allowed;
        bool closes;
        std::string opened;  // handed to the system; empty: nothing
    };
    const std::vector<Case> cases = {
        {server->url("/page.html"), true, false, ""},
        {"objc://out", false, true, ""},
        {"objc://stay", false, false, ""},
        {"objc://", false, false, ""},
        {"objctwo://http://shop.example.com/item?id=7", false, true, "http://shop.example.com/item?id=7"},
        {"objctwo://HTTPS://shop.example.com/go", false, true, "HTTPS://shop.example.com/go"},
        // An address that holds "://" itself is handed over whole.
        {"objctwo://https://shop.example.com/r?next=http://x.example/", false, true,
         "https://shop.example.com/r?next=http://x.example/"},
        // Other schemes and cut values are refused; the page still closes.
        {"objctwo://tel://10086", false, true, ""},
        {"objctwo://yuntuxingqiu://safepay/?x", false, true, ""},
        {"objctwo://javascript:alert(1)", false, true, ""},
        {"objctwo://http", false, true, ""},
        {"objctwo://http://", false, true, ""},
        {"objctwo://", false, true, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto advert = std::make_shared<YTWebAdvertisementViewController>();
        // The advert starts on an ordinary page, so the case's address arrives as a later
        // navigation and not as the first load.
        advert->urlStr = server->url("/page.html");
        present(advert);
        ASSERT_EQ(nav->presentedViewController(), advert);
        // The list belongs to the application and grows from case to case, so each case compares
        // with its own starting size.
        const size_t openedBefore = Application::shared().openedURLs().size();

        EXPECT_EQ(advert->webView->navigate(c.url), c.allowed);
        idle();
        settle();
        EXPECT_EQ(nav->presentedViewController() == nullptr, c.closes);
        auto& opened = Application::shared().openedURLs();
        if (c.opened.empty()) {
            EXPECT_EQ(opened.size(), openedBefore);
        } else {
            // Exactly one more; stopping here otherwise also keeps back() off an empty list.
            ASSERT_EQ(opened.size(), openedBefore + 1);
            EXPECT_EQ(opened.back(), c.opened);
        }
        // The next case presents on the same stack and expects its own advert there, so one still
        // up has to be taken away by hand.
        if (!c.closes) {
            advert->dismissViewControllerAnimated(false);
            settle();
        }
    }
}

TEST_F(ShellPages, AdvertPageLoadsItsAddressFullScreenWithoutStatusBar) {
    auto advert = std::make_shared<YTWebAdvertisementViewController>();
    advert->urlStr = server->url("/page.html");
    present(advert);
    idle();
    auto& web = *advert->webView;
    EXPECT_EQ(web.frame(), Screen::bounds());
    EXPECT_TRUE(web.scalesPageToFit);
    EXPECT_FALSE(web.scrollView()->bounces);
    EXPECT_FALSE(web.scrollView()->showsVerticalScrollIndicator);
    EXPECT_EQ(web.currentURL(), server->url("/page.html"));
    EXPECT_EQ(web.pageText(), "<html>page</html>");
    // The flag belongs to the application, not to the page, so it must be set while the advert is
    // up and put back once it closes.
    EXPECT_TRUE(Application::shared().statusBarHidden);
    ASSERT_TRUE(Driver().navigateWeb("objc://out").ok);
    settle();
    EXPECT_FALSE(Application::shared().statusBarHidden);
}

// ---- activity page ----

TEST_F(ShellPages, ActivityPageBarByStatStr) {
    // Among these values only "YES" gives the solid bar; another text and an empty one both give
    // the transparent bar.
    struct Case {
        std::string statStr;
        bool transparent;
    };
    for (auto c : {Case{"YES", false}, Case{"详情", true}, Case{"", true}}) {
        SCOPED_TRACE(c.statStr);
        auto page = std::make_shared<YTActivityViewController>();
        page->urlStr = server->url("/page.html");
        page->statStr = c.statStr;
        nav->pushViewController(page, false);
        idle();
        auto& web = *page->webView;
        // Checked first because entry 0 is read next; that entry is the page's own address.
        ASSERT_FALSE(web.navigationLog().empty());
        EXPECT_EQ(web.navigationLog()[0].url, server->url("/page.html"));
        EXPECT_TRUE(web.navigationLog()[0].allowed);
        // The bar stays in front of the page.
        auto& subs = page->view()->subviews();
        auto bar = page->titleLab->superview();
        ASSERT_TRUE(bar);
        // The last subview is drawn over the others.
        EXPECT_EQ(subs.back(), bar);
        // Under a transparent bar the page fills the screen, the title stays empty even for "详情"
        // and nav_fengexiaLab is invisible. Under the solid one the page starts at 64 and is 504
        // high.
        if (c.transparent) {
            EXPECT_EQ(web.frame(), Screen::bounds());
            EXPECT_EQ(bar->backgroundColor(), Color::clear());
            EXPECT_EQ(page->nav_leftBtn->imageForState(StateNormal)->name(), "icon_fhano");
            EXPECT_DOUBLE_EQ(page->nav_fengexiaLab->alpha(), 0);
            EXPECT_EQ(page->titleLab->text(), "");
        } else {
            EXPECT_EQ(web.frame(), (Rect{0, 64, 320, 568 - 64}));
            EXPECT_EQ(page->titleLab->text(), "重要提示");
            EXPECT_DOUBLE_EQ(page->nav_fengexiaLab->alpha(), 1);
        }
        // The back button pops it; every address of the page is allowed.
        EXPECT_TRUE(web.navigate("objc://out"));
        ASSERT_TRUE(Driver().tap(page->nav_leftBtn));
        settle();
        // Back at the root, which also leaves the stack ready for the next case.
        EXPECT_EQ(nav->topViewController(), root);
    }
}

}  // namespace
