// The program's window frame, kept and drawn again only where something
// changed, against the real application: after every step of a person's use
// it equals a whole render; run-loop work that changes nothing draws nothing;
// the banner's turn draws the banner's rows alone, and the window sends
// them alone to the display.
#include <gtest/gtest.h>

#include "app/AppFixture.h"
#include "discover/YTChoiceView.h"
#include "discover/YTCycleBannerView.h"
#include "net/DataInfo.h"
#include "platform/automation/Driver.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WindowPresent.h"
#include "screenkit/Toast.h"
#include "shell/YTTabBarViewController.h"
#include "support/Stripes.h"
#include "support/TempDir.h"
#include "ui/FrameCompare.h"

using namespace plat;
using apptest::AppTest;
using frametest::updatesToWhole;

namespace {

constexpr double kScale = 2;

class IncrementalFrames : public AppTest {
protected:
    // Two adverts whose pictures the server has, and a list of featured lines.
    void scriptRoot() {
        welcomeSeen();
        const std::string adverts =
            Value::array({Value::object({{"img", server->url("/a.png")}, {"url", "u1"}}),
                          Value::object({{"img", server->url("/b.png")}, {"url", "u2"}})})
                .toJson();
        const Value props = ok(Value::array({Value::object({{"pkey", "static_properties_ADVERT"}, {"pvalue", adverts}})}));
        net::AnswerCacheStore::shared()->storeAnswer("guanjianzi", props.toJson());
        server->scriptJson("/properties/static", props);
        auto png = [](uint8_t r, uint8_t g, uint8_t b) {
            std::vector<uint8_t> px(size_t(64) * 32 * 4);
            for (size_t i = 0; i < px.size(); i += 4) {
                const size_t x = (i / 4) % 64;
                px[i] = uint8_t(r + x), px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
            }
            auto bytes = encodePng(Image(64, 32, std::move(px)));
            return std::string(bytes->begin(), bytes->end());
        };
        server->script("/a.png", {200, {}, png(120, 30, 30), "image/png"});
        server->script("/b.png", {200, {}, png(20, 60, 160), "image/png"});
        Value lines = Value::array();
        for (int i = 0; i < 8; ++i)
            lines.push(Value::object({{"id", std::to_string(100 + i)}, {"userID", "7"},
                                        {"name", "线路" + std::to_string(i)}, {"content", "三日游"},
                                        {"coverIMG", ""}, {"price", Value::array()}}));
        server->scriptJson("/choice/getGameList", ok(Value::object({{"gameInfo", lines}})));
    }
    std::shared_ptr<YTTabBarViewController> tabBar() {
        return std::dynamic_pointer_cast<YTTabBarViewController>(app->navCtr->viewControllers().at(0));
    }
    ::testing::AssertionResult same() { return updatesToWhole(frame, *app->window, kScale); }
    // A finger moved in steps of a display frame, the frame compared at each.
    void finger(Point from, Point to, int steps = 8) {
        app->window->touchBegin(from);
        for (int i = 1; i <= steps; ++i) {
            advance(1.0 / 60);
            app->window->touchMove({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
            RunLoop::main().runOnce();
            EXPECT_TRUE(same()) << "step " << i;
        }
        app->window->touchEnd(to);
        EXPECT_TRUE(same());
        settle();
        EXPECT_TRUE(same());
    }
    // The banner's rows in the frame, with the pixel of margin every change has.
    std::pair<int, int> bannerRows() {
        const Rect r = banner()->convertRect(banner()->bounds(), nullptr);
        return {int(std::floor(r.minY() * kScale)) - 1, int(std::ceil(r.maxY() * kScale)) + 1};
    }
    std::shared_ptr<YTCycleBannerView> banner() { return tabBar()->choiceView->banner; }

    FrameRenderer frame;
};

TEST_F(IncrementalFrames, EveryStepOfAPersonsUseEqualsAWholeRender) {
    scriptRoot();
    scriptVersion("9.9.9", "FAIL");
    launch();
    Driver driver(app->window);
    ASSERT_TRUE(app->window->topAlert());
    ASSERT_TRUE(same());

    // The update alert goes; the banner turns.
    ASSERT_TRUE(driver.pressAlertButton("稍后提醒").ok);
    settle();
    EXPECT_TRUE(same());
    ASSERT_TRUE(banner());
    advance(YTCycleBannerView::kInterval);
    ASSERT_EQ(banner()->currentIndex(), 1u);
    EXPECT_TRUE(same());

    // The list under a finger and the wheel; the banner swiped.
    finger({160, 450}, {160, 250});
    EXPECT_GT(tabBar()->choiceView->choiceTableView->contentOffset().y, 0);
    ASSERT_TRUE(driver.wheel({160, 300}, 0, 120).ok);
    EXPECT_TRUE(same());
    ASSERT_TRUE(driver.wheel({160, 300}, 0, -2000).ok);
    EXPECT_TRUE(same());
    finger({280, 140}, {40, 140}, 6);
    EXPECT_TRUE(same());

    // The log-in form over it all: a caret, typing, a key, a toast that fades.
    ASSERT_TRUE(driver.tap(tabBar()->myBtn).ok);
    settle();
    EXPECT_TRUE(same());
    auto phone = driver.find(ViewQuery::tagged(3504));
    ASSERT_TRUE(phone);
    ASSERT_TRUE(driver.tap(phone).ok);
    EXPECT_TRUE(same());
    ASSERT_TRUE(driver.type("138").ok);
    EXPECT_TRUE(same());
    ASSERT_TRUE(driver.key("Left").ok);
    EXPECT_TRUE(same());
    ASSERT_TRUE(driver.tap(ViewQuery::tagged(3506)).ok);
    idle();
    EXPECT_TRUE(same());
    bool shown = false;
    for (int i = 0; i < 30; ++i) {
        advance(0.1);
        shown = shown || !toast::visibleTexts(*app->window).empty();
        EXPECT_TRUE(same()) << i;
    }
    EXPECT_TRUE(shown);
    EXPECT_TRUE(toast::visibleTexts(*app->window).empty());
    app->navCtr->dismissViewControllerAnimated(false);
    settle();
    EXPECT_TRUE(same());

    // Another pane, a pushed screen and back.
    ASSERT_TRUE(driver.tap(tabBar()->chatWitBtn).ok);
    settle();
    EXPECT_TRUE(same());
    ASSERT_TRUE(driver.tap(tabBar()->homeBtn).ok);
    settle();
    EXPECT_TRUE(same());
    ASSERT_TRUE(tabBar()->choiceView->choiceTableView->tapRow({0, 0}));
    settle();
    ASSERT_NE(app->navCtr->topViewController(), tabBar());
    EXPECT_TRUE(same());
    app->navCtr->popViewControllerAnimated(true);
    settle();
    ASSERT_EQ(app->navCtr->topViewController(), tabBar());
    EXPECT_TRUE(same());
}

// A screenshot file is encoded on other threads from the drawn frame: read
// back, it is the whole render, pixel for pixel (an alert, scaled photos,
// rows scrolled half way, a form with its caret).
TEST_F(IncrementalFrames, TheScreenshotFileIsTheWholeRender) {
    scriptRoot();
    // Cards with striped photos drawn scaled, across the screen's height.
    {
        auto bytes = encodePng(Image(testsupport::kStripesWidth, testsupport::kStripesHeight, testsupport::stripedPixels()));
        server->script("/stripes.png", {200, {}, std::string(bytes->begin(), bytes->end()), "image/png"});
    }
    Value lines = Value::array();
    for (int i = 0; i < 8; ++i)
        lines.push(Value::object({{"id", std::to_string(100 + i)}, {"userID", "7"},
                                    {"name", "线路" + std::to_string(i)}, {"content", "三日游"},
                                    {"coverIMG", server->url("/stripes.png")}, {"price", Value::array()}}));
    server->scriptJson("/choice/getGameList", ok(Value::object({{"gameInfo", lines}})));
    scriptVersion("9.9.9", "FAIL");
    launch();
    Driver driver(app->window);
    testsupport::TempDir dir;
    int shot = 0;
    auto fileIsWhole = [&]() -> ::testing::AssertionResult {
        const std::string path = dir.path() + "/shot" + std::to_string(shot++) + ".png";
        if (writeWindowPng(*app->window, path, kScale) != WindowPng::Written) return ::testing::AssertionFailure() << "not written";
        auto read = loadImageFile(path, kScale);
        auto whole = renderWindow(*app->window, kScale);
        if (!read || !whole) return ::testing::AssertionFailure() << "nothing to compare";
        if (read->pixelWidth() != whole->pixelWidth() || read->pixelHeight() != whole->pixelHeight())
            return ::testing::AssertionFailure() << "sizes differ";
        if (read->rgba() != whole->rgba()) return ::testing::AssertionFailure() << "pixels differ";
        return ::testing::AssertionSuccess();
    };
    ASSERT_TRUE(app->window->topAlert());
    EXPECT_TRUE(fileIsWhole());
    ASSERT_TRUE(driver.pressAlertButton("稍后提醒").ok);
    settle();
    EXPECT_TRUE(fileIsWhole());
    for (double dy : {137.0, 61.0}) {
        ASSERT_TRUE(driver.wheel({160, 300}, 0, dy).ok);
        settle();
        EXPECT_TRUE(fileIsWhole()) << dy;
    }
    ASSERT_TRUE(driver.tap(tabBar()->myBtn).ok);
    settle();
    ASSERT_TRUE(driver.tap(ViewQuery::tagged(3504)).ok);
    ASSERT_TRUE(driver.type("138").ok);
    EXPECT_TRUE(fileIsWhole());
    // Where the file cannot be made, it says so.
    EXPECT_EQ(writeWindowPng(*app->window, dir.path() + "/no/such/folder/x.png", kScale), WindowPng::NotWritten);
}

TEST_F(IncrementalFrames, RunLoopWorkThatChangesNothingDrawsNothing) {
    scriptRoot();
    launch();
    ASSERT_TRUE(same());
    EXPECT_FALSE(frame.damage().empty());  // the first frame is drawn whole

    // A task, a timer and a layout pass.
    bool ran = false;
    RunLoop::main().post([&] { ran = true; });
    RunLoop::main().scheduleTimer(0.5, false, [](Timer&) {});
    app->window->setNeedsLayout();
    advance(1);
    idle();
    ASSERT_TRUE(ran);
    ASSERT_TRUE(same());
    EXPECT_TRUE(frame.damage().empty()) << frametest::describe(frame.damage());

    // A finished request whose answer is what the list already shows.
    const size_t asked = server->requestsTo("/choice/getGameList").size();
    auto pane = tabBar()->choiceView;
    pane->pageNO = 1;
    pane->LoadData();
    idle();
    settle();
    ASSERT_EQ(server->requestsTo("/choice/getGameList").size(), asked + 1);
    ASSERT_TRUE(same());
    EXPECT_TRUE(frame.damage().empty()) << frametest::describe(frame.damage());
}

TEST_F(IncrementalFrames, TheBannerTurnDrawsTheBannersRowsAlone) {
    scriptRoot();
    launch();
    ASSERT_TRUE(banner());
    ASSERT_TRUE(same());
    const auto [top, bottom] = bannerRows();
    for (size_t page : {1u, 0u}) {
        advance(YTCycleBannerView::kInterval);
        ASSERT_EQ(banner()->currentIndex(), page);
        ASSERT_TRUE(same());
        ASSERT_EQ(frame.damage().size(), 1u) << frametest::describe(frame.damage());
        const PixelRect d = frame.damage()[0];
        EXPECT_EQ(d, (PixelRect{0, top, frame.pixelWidth(), bottom - top}));
    }
}

// The window draws at its own pixels a point and sends a banner turn's band
// alone; a frame drawn at another scale would have to go up whole.
TEST_F(IncrementalFrames, TheWindowSendsABannerTurnsBandAlone) {
    scriptRoot();
    launch();
    ASSERT_TRUE(banner());
    const Size points = app->window->bounds().size;
    for (int windowScale : {1, 2}) {
        SCOPED_TRACE(windowScale);
        const int ww = int(points.width) * windowScale, wh = int(points.height) * windowScale;
        const double scale = guidewindow::drawScale(int(points.width), ww);
        FrameRenderer window;
        ASSERT_TRUE(window.update(*app->window, scale));
        ASSERT_EQ(window.pixelWidth(), ww);
        ASSERT_EQ(window.pixelHeight(), wh);
        const Rect r = banner()->convertRect(banner()->bounds(), nullptr);
        const int top = int(std::floor(r.minY() * scale)) - 1, bottom = int(std::ceil(r.maxY() * scale)) + 1;
        advance(YTCycleBannerView::kInterval);
        ASSERT_TRUE(window.update(*app->window, scale));
        GuideRect damage[kGuideMaxDamageRects];
        int count = 0;
        for (const PixelRect& d : window.damage()) damage[count++] = {d.x, d.y, d.width, d.height};
        const auto plan = guidewindow::planPresent(window.pixelWidth(), window.pixelHeight(), ww, wh, damage, count, false);
        EXPECT_FALSE(plan.stretched);
        ASSERT_EQ(plan.count, 1);
        EXPECT_EQ(plan.rects[0].x, 0);
        EXPECT_EQ(plan.rects[0].y, top);
        EXPECT_EQ(plan.rects[0].width, ww);
        EXPECT_EQ(plan.rects[0].height, bottom - top);
        EXPECT_LT(plan.rects[0].height * 3, wh) << "a band, not the window";
    }
}

}  // namespace
