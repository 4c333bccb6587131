// The full-screen picture viewer in its four modes, zooming by double tap,
// and the star row's score from setScore and from touches.

#include <gtest/gtest.h>

#include <algorithm>

#include "discover/FindingPanesFixture.h"
#include "discover/YTPhotoScrollViewController.h"
#include "platform/automation/Driver.h"
#include "platform/automation/JsonProtocol.h"
#include "platform/ui/TapCount.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WheelPinch.h"
#include "screenkit/StarsView.h"

using namespace plat;
using findingtest::FindingPanesFixture;

namespace {

class PhotoViewer : public FindingPanesFixture {
protected:
    std::shared_ptr<YTPhotoScrollViewController> open(std::shared_ptr<YTPhotoScrollViewController> viewer) {
        auto opener = std::make_shared<ViewController>();
        window->setRootViewController(opener);
        viewer->modalPresentationStyle = ModalPresentationStyle::OverCurrentContext;
        opener->presentViewController(viewer, true);
        advance(1);
        viewer->view()->layoutIfNeeded();
        return viewer;
    }
    std::string picture(const std::string& name) { return server->url("/pic/" + name); }
    std::vector<std::string> picturePathsAsked() {
        std::vector<std::string> out;
        for (auto& r : server->requests()) out.push_back(r.path);
        std::sort(out.begin(), out.end());
        return out;
    }
    static ImagePtr img() { return Image::solid(4, 4, 1, 2, 3); }
    // Two clicks of the window in quick succession, each held a moment, as a person double-taps.
    void doubleTap(const ViewPtr& page) {
        const Point at = centreInWindow(page);
        window->touchBegin(at);
        advance(0.05);
        window->touchEnd(at);
        advance(0.1);
        window->touchBegin({at.x + 3, at.y + 2});
        advance(0.05);
        window->touchEnd({at.x + 3, at.y + 2});
        advance(1);
    }
};

struct ModeCase {
    const char* name;
    std::string mode;
    bool isImage;
    int remote, local;  // remote: addresses (or dataImgArray in "Wonderful"); local: images
    int64_t index;
    int pages;
    std::string counter;  // page number label, then total label
    std::vector<std::string> asked;
    int redPages;
};

const std::vector<ModeCase> kModes = {
    {"WonderfulShowsRemoteThenLocalPictures", "Wonderful", false, 2, 3, 0, 5, "1 | /5", {"/pic/0.jpg", "/pic/1.png"}, 2},
    {"JingcaiLoadsTheFullSizeVariant", "jingcai", false, 2, 0, 1, 2, "2 | /2", {"/pic/0_slave.jpg", "/pic/1_slave.png"}, 0},
    {"PlainWithImagesShowsThemAsGiven", "", true, 0, 3, 2, 3, "3 | /3", {}, 0},
    {"PlainWithAddressesLoadsThem", "", false, 5, 0, 2, 5, "3 | /5", {"/pic/0.jpg", "/pic/1.png", "/pic/2.jpg", "/pic/3.png", "/pic/4.jpg"}, 0},
    {"AnIndexPastTheEndOpensOnTheLastPicture", "", false, 2, 0, 9, 2, "2 | /2", {"/pic/0.jpg", "/pic/1.png"}, 0},
    {"ANegativeIndexOpensOnTheFirstPicture", "jingcai", false, 1, 0, -3, 1, "1 | /1", {"/pic/0_slave.jpg"}, 0},
    {"NoPicturesAtAll", "", false, 0, 0, 4, 0, "0 | /0", {}, 0},
};

class PhotoModes : public PhotoViewer, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(PhotoModes, PagesCounterAndPictures) {
    const ModeCase& c = GetParam();
    auto viewer = std::make_shared<YTPhotoScrollViewController>();
    viewer->isWonderful = c.mode;
    viewer->isImage = c.isImage;
    viewer->imgIndex = c.index;
    for (int i = 0; i < c.remote; ++i) {
        const std::string url = picture(std::to_string(i) + (i % 2 ? ".png" : ".jpg"));
        if (c.mode == "Wonderful")
            viewer->dataImgArray.push(Value::object({{"img", url}}));
        else
            viewer->imgArray.push(url);
    }
    for (int i = 0; i < c.local; ++i) viewer->imgImages.push_back(img());
    open(viewer);
    idle();
    advance(0);

    ASSERT_EQ(int(viewer->pages.size()), c.pages);
    const double W = viewer->view()->bounds().width();
    EXPECT_EQ(viewer->scrollView->contentSize().width, W * c.pages);
    EXPECT_TRUE(viewer->scrollView->pagingEnabled);
    EXPECT_EQ(viewer->pageLab->text() + "|" + viewer->totalLab->text(), c.counter);
    const int shown = c.pages ? int(std::clamp<int64_t>(c.index, 0, c.pages - 1)) : 0;
    EXPECT_EQ(viewer->scrollView->contentOffset().x, W * shown);
    int red = 0;
    for (int i = 0; i < c.pages; ++i) {
        EXPECT_EQ(viewer->pages[size_t(i)]->frame().x(), W * i);
        if (viewer->pages[size_t(i)]->backgroundColor() == Color::red()) ++red;
    }
    EXPECT_EQ(red, c.redPages);
    EXPECT_EQ(picturePathsAsked(), c.asked);
    if (c.isImage || (c.mode == "Wonderful" && c.local))
        EXPECT_EQ(viewer->pages.back()->zoomImageView->image(), viewer->imgImages.back());
}

INSTANTIATE_TEST_SUITE_P(PhotoViewer, PhotoModes, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhotoViewer, PagingUpdatesTheCounterAndBackDismisses) {
    auto viewer = std::make_shared<YTPhotoScrollViewController>();
    viewer->isImage = true;
    viewer->imgImages = {img(), img(), img(), img()};
    open(viewer);
    EXPECT_EQ(viewer->view()->backgroundColor(), Color::white(0, 0.7));
    viewer->scrollView->dragTo({320 * 2 + 100, 0});
    EXPECT_EQ(viewer->pageLab->text(), "3 ");
    tapOn(viewer->nav_leftBtn);
    advance(1);
    EXPECT_FALSE(viewer->presentingViewController());
}

// The counter is the two labels side by side, with nothing behind them but
// the dimmed pictures.
TEST_F(PhotoViewer, TheCounterIsTwoWhiteLabels) {
    auto viewer = std::make_shared<YTPhotoScrollViewController>();
    viewer->isImage = true;
    viewer->imgImages = std::vector<ImagePtr>(12, img());
    viewer->imgIndex = 10;
    open(viewer);
    auto root = viewer->view();
    const double W = root->bounds().width(), H = root->bounds().height();
    const auto& page = *viewer->pageLab;
    const auto& total = *viewer->totalLab;
    EXPECT_EQ(page.frame(), (Rect{0, H - 60, W / 2, 40}));
    EXPECT_EQ(total.frame(), (Rect{W / 2, H - 60, W / 2, 40}));
    EXPECT_EQ(page.text(), "11 ");
    EXPECT_EQ(total.text(), " /12");
    EXPECT_EQ(page.font, Font::boldSystem(20));
    EXPECT_EQ(total.font, Font::system(14));
    EXPECT_EQ(page.textColor, Color::white());
    EXPECT_EQ(total.textColor, Color::white(0.8));
    EXPECT_EQ(page.textAlignment, TextAlignment::Right);
    EXPECT_EQ(total.textAlignment, TextAlignment::Left);
    EXPECT_FALSE(page.backgroundColor() && page.backgroundColor()->a > 0);
    EXPECT_FALSE(total.backgroundColor() && total.backgroundColor()->a > 0);
    // No other view of the screen lies over the pictures where the counter is.
    const Rect band{0, H - 60, W, 40};
    for (const auto& v : root->subviews()) {
        if (v == viewer->scrollView || v == viewer->pageLab || v == viewer->totalLab || v->isHidden()) continue;
        EXPECT_TRUE(v->frame().intersection(band).isEmpty()) << v->className();
    }
}

TEST_F(PhotoViewer, TheBackArrowIsLightWithADarkEdge) {
    auto viewer = std::make_shared<YTPhotoScrollViewController>();
    viewer->isImage = true;
    viewer->imgImages = {img()};
    open(viewer);
    auto arrow = viewer->nav_leftBtn->currentImage();
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->name(), "icon_fhano");
    // Solid strokes are white, so they read on the dark veil; a dark
    // half-transparent edge keeps them readable over light pictures.
    int white = 0, edge = 0;
    for (int y = 0; y < arrow->pixelHeight(); ++y)
        for (int x = 0; x < arrow->pixelWidth(); ++x) {
            auto p = arrow->pixel(x, y);
            if (p[3] >= 250 && p[0] >= 240 && p[1] >= 240 && p[2] >= 240) ++white;
            if (p[3] >= 40 && p[3] <= 160 && p[0] <= 60) ++edge;
        }
    EXPECT_GT(white, 40);
    EXPECT_GT(edge, 20);
}

TEST_F(PhotoViewer, DoubleTapsAlternateBetweenZoomingInAndBackToOne) {
    auto viewer = std::make_shared<YTPhotoScrollViewController>();
    viewer->isImage = true;
    viewer->imgImages = {img(), img()};
    open(viewer);
    auto page = viewer->pages[0];
    auto doubleTap = [&] { PhotoViewer::doubleTap(page); };
    EXPECT_EQ(page->maximumZoomScale, 3);
    doubleTap();
    EXPECT_EQ(page->zoomScale(), 2);
    doubleTap();
    EXPECT_EQ(page->zoomScale(), 1);
    ASSERT_TRUE(page->pinchTo(2));
    doubleTap();
    EXPECT_EQ(page->zoomScale(), 3) << "twice the scale, at most 3";
    doubleTap();
    EXPECT_EQ(page->zoomScale(), 1);
    // Single taps, one apart from the other, do nothing visible.
    for (int i = 0; i < 2; ++i) {
        Driver().tapAt(centreInWindow(page));
        advance(TapCount::kInterval + 0.05);
    }
    EXPECT_EQ(page->zoomScale(), 1);
    // The driver's taps count as clicks do.
    Driver().tapAt(centreInWindow(page));
    Driver().tapAt(centreInWindow(page));
    EXPECT_EQ(page->zoomScale(), 2);
    EXPECT_EQ(viewer->pages[1]->zoomScale(), 1) << "each page zooms on its own";
}

// A double tap zooms about the middle of what shows, not the picture's
// corner, and back again shows the whole picture where it was.
TEST_F(PhotoViewer, ADoubleTapKeepsTheMiddleOfWhatShowsInPlace) {
    auto viewer = std::make_shared<YTPhotoScrollViewController>();
    viewer->isImage = true;
    viewer->imgImages = {img(), img()};
    open(viewer);
    auto page = viewer->pages[0];
    auto picture = page->zoomImageView;
    const Size size = page->bounds().size;
    const Point screenMid = centreInWindow(page);
    auto expectNear = [](Point a, Point b, const char* what) {
        EXPECT_NEAR(a.x, b.x, 0.01) << what;
        EXPECT_NEAR(a.y, b.y, 0.01) << what;
    };
    auto pictureMid = [&] {
        const Size own = picture->bounds().size;
        return picture->convertPoint(Point{own.width / 2, own.height / 2}, nullptr);
    };
    expectNear(pictureMid(), screenMid, "before");
    doubleTap(page);
    ASSERT_EQ(page->zoomScale(), 2);
    expectNear(pictureMid(), screenMid, "zoomed in");
    expectNear(page->contentOffset(), Point{size.width / 2, size.height / 2}, "zoomed in");
    doubleTap(page);
    ASSERT_EQ(page->zoomScale(), 1);
    EXPECT_EQ(page->contentOffset(), (Point{0, 0}));
    expectNear(pictureMid(), screenMid, "back");

    // Off the middle after a pinch about a corner: what shows at the middle stays there.
    JsonProtocol protocol(Driver{});
    const Point corner{screenMid.x - 80, screenMid.y - 100};
    ASSERT_TRUE(protocol
                    .handle(Value::object({{"cmd", "wheel"}, {"x", corner.x}, {"y", corner.y},
                                           {"dy", -WheelPinch::kNotch}, {"ctrl", true}}))["ok"]
                    .boolValue());
    const Point shown = picture->convertPointFrom(screenMid, nullptr);
    doubleTap(page);
    ASSERT_DOUBLE_EQ(page->zoomScale(), 2 * WheelPinch::kStep);
    expectNear(picture->convertPointFrom(screenMid, nullptr), shown, "zoomed in off the middle");
    // Back to the whole picture, which cannot scroll: the offset comes to rest at 0.
    doubleTap(page);
    ASSERT_EQ(page->zoomScale(), 1);
    EXPECT_EQ(page->contentOffset(), (Point{0, 0}));
    EXPECT_EQ(viewer->scrollView->contentOffset().x, 0) << "the pager stays on its page";
}

TEST_F(PhotoViewer, TheWheelWithCtrlZoomsAboutThePointerUpToThreeTimes) {
    auto viewer = std::make_shared<YTPhotoScrollViewController>();
    viewer->isImage = true;
    viewer->imgImages = {img(), img()};
    open(viewer);
    auto page = viewer->pages[0];
    const Point centre = centreInWindow(page);
    JsonProtocol protocol(Driver{});
    auto wheel = [&](Point at, double dy) {
        return protocol.handle(Value::object({{"cmd", "wheel"}, {"x", at.x}, {"y", at.y}, {"dy", dy}, {"ctrl", true}}));
    };
    // A notch away from the person zooms in, about the pointer: what was under it stays.
    const Point corner{centre.x - 80, centre.y - 100};
    const Point before = page->convertPointFrom(corner, nullptr);
    ASSERT_TRUE(wheel(corner, -WheelPinch::kNotch)["ok"].boolValue());
    EXPECT_DOUBLE_EQ(page->zoomScale(), WheelPinch::kStep);
    const Point after = page->convertPointFrom(corner, nullptr);
    EXPECT_NEAR(after.x, before.x * WheelPinch::kStep, 0.01);
    EXPECT_NEAR(after.y, before.y * WheelPinch::kStep, 0.01);
    EXPECT_EQ(viewer->scrollView->contentOffset().x, 0) << "the pager stays on its page";
    // Many notches stop at three times; at the limit the wheel answers that nothing zooms.
    ASSERT_TRUE(wheel(centre, -10 * WheelPinch::kNotch)["ok"].boolValue());
    EXPECT_EQ(page->zoomScale(), 3);
    EXPECT_FALSE(wheel(centre, -WheelPinch::kNotch)["ok"].boolValue());
    // Towards the person it zooms out, down to the whole picture.
    ASSERT_TRUE(wheel(centre, WheelPinch::kNotch)["ok"].boolValue());
    EXPECT_NEAR(page->zoomScale(), 3 / WheelPinch::kStep, 1e-9);
    ASSERT_TRUE(wheel(centre, 20 * WheelPinch::kNotch)["ok"].boolValue());
    EXPECT_EQ(page->zoomScale(), 1);
    EXPECT_EQ(page->contentOffset(), (Point{0, 0}));
    // Without Ctrl the wheel does not zoom.
    protocol.handle(Value::object({{"cmd", "wheel"}, {"x", centre.x}, {"y", centre.y}, {"dy", -40}}));
    EXPECT_EQ(page->zoomScale(), 1);
    EXPECT_EQ(viewer->pages[1]->zoomScale(), 1);
}

// A zoomed picture is panned by a drag; once the drag reaches its edge it
// carries on into the pager and turns to the next picture.
TEST_F(PhotoViewer, AZoomedPictureSwipedPastItsEdgeTurnsToTheNextOne) {
    auto viewer = std::make_shared<YTPhotoScrollViewController>();
    viewer->isImage = true;
    for (int i = 0; i < 6; ++i) viewer->imgImages.push_back(img());
    viewer->imgIndex = 2;
    open(viewer);
    ASSERT_EQ(viewer->pageLab->text() + "|" + viewer->totalLab->text(), "3 | /6");
    auto page = viewer->pages[2];
    doubleTap(page);
    ASSERT_EQ(page->zoomScale(), 2);
    const Point mid = centreInWindow(page);
    const double edge = page->maxContentOffset().x;
    Driver driver;
    // A slow drag within the picture pans it and stays on the page.
    ASSERT_TRUE(driver.drag({mid.x + 75, mid.y}, {mid.x - 75, mid.y}, 1).ok);
    advance(1);
    EXPECT_EQ(viewer->pageLab->text(), "3 ");
    EXPECT_LT(page->contentOffset().x, edge);
    // Another reaches the edge and goes on: the next picture.
    ASSERT_TRUE(driver.drag({mid.x + 100, mid.y}, {mid.x - 100, mid.y}, 0.3).ok);
    advance(1);
    EXPECT_EQ(viewer->pageLab->text(), "4 ");
    EXPECT_DOUBLE_EQ(viewer->scrollView->contentOffset().x, 3 * viewer->scrollView->bounds().width());
    EXPECT_DOUBLE_EQ(page->contentOffset().x, edge) << "the picture left at its edge";
    // The next one is not zoomed: a drag back turns back at once.
    ASSERT_TRUE(driver.drag({mid.x - 100, mid.y}, {mid.x + 100, mid.y}, 0.3).ok);
    advance(1);
    EXPECT_EQ(viewer->pageLab->text(), "3 ");
}

TEST(PhotoViewerAddress, SlaveGoesBeforeTheLastFourCharacters) {
    EXPECT_EQ(YTPhotoScrollViewController::slaveAddress("http://h/a/b.png"), "http://h/a/b_slave.png");
    EXPECT_EQ(YTPhotoScrollViewController::slaveAddress("x.jpg"), "x_slave.jpg");
    EXPECT_EQ(YTPhotoScrollViewController::slaveAddress("ab"), "_slaveab");
    EXPECT_EQ(YTPhotoScrollViewController::slaveAddress(""), "_slave");
}

// ---- stars ----

std::vector<double> percents(const StarsView& v) {
    std::vector<double> out;
    for (auto& s : v.starViewArr) out.push_back(s->percent());
    return out;
}

TEST(StarsViewScore, LayoutAndSetScore) {
    StarsView stars({20, 20}, 2, 5);
    EXPECT_EQ(stars.frame().size, (Size{5 * 20 + 4 * 2, 20}));
    ASSERT_EQ(stars.starViewArr.size(), 5u);
    EXPECT_EQ(stars.starViewArr[3]->frame(), (Rect{66, 0, 20, 20}));
    EXPECT_EQ(percents(stars), (std::vector<double>{1, 1, 1, 1, 1})) << "full until a score is set";
    EXPECT_TRUE(stars.selectable());
    EXPECT_FALSE(stars.supportDecimal());

    struct Case {
        double in, score;
        std::vector<double> stars;
    } cases[] = {{7, 5, {1, 1, 1, 1, 1}},   {-1, 0, {0, 0, 0, 0, 0}}, {2.5, 2.5, {1, 1, 0.5, 0, 0}},
                 {5, 5, {1, 1, 1, 1, 1}},   {0, 0, {0, 0, 0, 0, 0}},  {4, 4, {1, 1, 1, 1, 0}},
                 {0.25, 0.25, {0.25, 0, 0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        stars.setScore(c.in);
        EXPECT_DOUBLE_EQ(stars.score(), c.score);
        auto p = percents(stars);
        for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(p[i], c.stars[i], 1e-9);
    }
    stars.setScore(2.3);
    auto p = percents(stars);
    EXPECT_NEAR(p[2], 0.3, 1e-9);
    EXPECT_EQ(p[3], 0);
}

TEST(StarsViewScore, TouchesSetTheScoreByPosition) {
    // Stars of 20 with gaps of 2: [0,20] [22,42] [44,64] [66,86] [88,108].
    struct Case {
        double x;
        bool selectable, decimal;
        double score;
    } cases[] = {
        {76, true, true, 3.5},   // middle of the fourth star
        {76, true, false, 4},    // whole stars only
        {66, true, true, 3},     // its left edge
        {86, true, true, 4},     // its right edge, included
        {21, true, true, 1.25},  // in a gap: unchanged
        {120, true, true, 1.25}, // past the stars: unchanged
        {5, true, true, 0.25},
        {50, false, true, 1.25}, // not selectable: unchanged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        StarsView stars({20, 20}, 2, 5);
        stars.setScore(1.25);
        stars.setSelectable(c.selectable);
        stars.setSupportDecimal(c.decimal);
        stars.touchesBegan({c.x, 10});
        EXPECT_DOUBLE_EQ(stars.score(), c.score);
    }
}

class StarsInWindow : public FindingPanesFixture {};

TEST_F(StarsInWindow, AFingerMovingAlongTheRowFollowsIt) {
    auto stars = std::make_shared<StarsView>(Size{20, 20}, 2, 5);
    stars->setSupportDecimal(true);
    stars->setFrame({50, 100, stars->W(), stars->H()});
    window->addSubview(stars);
    window->tap({50 + 44 + 5, 110});
    EXPECT_DOUBLE_EQ(stars->score(), 2.25);
    stars->touchesMoved({88 + 15, 10});
    EXPECT_DOUBLE_EQ(stars->score(), 4.75);
    EXPECT_EQ(percents(*stars), (std::vector<double>{1, 1, 1, 1, 0.75}));
    stars->touchesEnded({10, 10});
    EXPECT_DOUBLE_EQ(stars->score(), 0.5);
}

}  // namespace
