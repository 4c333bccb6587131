/*
 * Drives scroll views with drags, pinches and offsets set by code, then checks where they come to
 * rest and which delegate calls they send. The fixture builds a pager of four 320-point pages in a
 * window, with a delegate that logs its calls in order. Tests move the pager directly through
 * dragTo and pinchTo, or through Driver as a finger crossing the window, and use advance to let
 * time pass for what ends later. Most expected offsets are multiples of 320, or the content's size
 * less that of the bounds.
 */
#include <vector>
#include "platform/automation/Driver.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ZoomPage.h"
#include "ui/UiFixture.h"

using namespace plat;
using uitest::UiFixture;

namespace {

// Logs different kinds of calls in one list, so a test can compare their order as well as their
// number. The decelerate flag becomes part of the logged text, and offsetsSeen keeps the x offset
// as it was during each didScroll.
struct PagerDelegate : ScrollViewDelegate {
    std::vector<std::string> calls;
    std::vector<double> offsetsSeen;
    std::shared_ptr<View> zoomView;
    void scrollViewDidScroll(ScrollView& sv) override {
        calls.push_back("didScroll");
        offsetsSeen.push_back(sv.contentOffset().x);
    }
    void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        calls.push_back(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { calls.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { calls.push_back("didEndScrollingAnimation"); }
    void scrollViewDidZoom(ScrollView&) override { calls.push_back("didZoom"); }
    // Null until a test sets zoomView; the pager then has nothing to zoom and a pinch is refused.
    ViewPtr viewForZoomingInScrollView(ScrollView&) override { return zoomView; }
};

class Pager : public UiFixture {
protected:
    void SetUp() override {
        // Comes first, since the fixture's window is used further down.
        UiFixture::SetUp();
        pager = std::make_shared<ScrollView>(Rect{0, 0, 320, 400});
        pager->pagingEnabled = true;
        // Four pages make 1280 points, so the largest offset at rest is 1280 - 320 = 960.
        pager->setContentSize({320 * 4, 400});
        delegate = std::make_shared<PagerDelegate>();
        pager->setDelegate(delegate);
        window->addSubview(pager);
    }
    std::shared_ptr<ScrollView> pager;
    std::shared_ptr<PagerDelegate> delegate;
};

TEST_F(Pager, DragSnapsToTheNearestPage) {
    // A page turns past half its width, 160: a drag to 100 falls back to 0, and 170 goes on to
    // 320. 500 is nearest to 640 and 1100 to 960. Drags beyond the ends, to -80 and 2000, settle
    // on the first and last page.
    struct Case {
        double dragX, restX;
        int page;
    } cases[] = {{100, 0, 0}, {170, 320, 1}, {500, 640, 2}, {1100, 960, 3}, {-80, 0, 0}, {2000, 960, 3}};
    for (auto& c : cases) {
        pager->setContentOffset({0, 0});
        // Has to follow the reset, because setting the offset can itself log a didScroll.
        delegate->calls.clear();
        ASSERT_TRUE(pager->dragTo({c.dragX, 0}));
        EXPECT_DOUBLE_EQ(pager->contentOffset().x, c.restX) << c.dragX;
        EXPECT_EQ(pager->currentPage(), c.page);
        // Decelerating always ends a swipe in a pager, so the page label can follow.
        EXPECT_EQ(delegate->calls.back(), "didEndDecelerating");
    }
}

// A zoomed picture in a pager, dragged by a finger: the picture pans first;
// what the finger moves past its edge moves the pager, which then settles as
// it does for any drag (past half a page, or flicked, the page turns).
TEST_F(Pager, AZoomedPageDraggedPastItsEdgeTurnsThePage) {
    struct Case {
        const char* what;
        double startX;       // the zoomed picture's offset (0..320) before the drag
        double fromX, toX;   // the finger, across the window
        double seconds;
        double pictureX;     // the picture's offset after
        int page;
    };
    // The picture takes the movement up to its edge and the pager gets the rest. From 160, a drag
    // of 100 ends at 260. A drag of 200 uses 160 and leaves 40, too little to turn the page;
    // starting at the edge, the full 200 goes to the pager and exceeds half a page. The flicks
    // leave only 90, so their speed turns the page, not the distance.
    const Case cases[] = {
        {"within the picture: it pans, the page stays", 160, 250, 150, 1, 260, 1},
        {"to its edge and a little on, slowly: the page stays", 160, 300, 100, 1, 320, 1},
        {"from its edge, past half a page, slowly", 320, 300, 100, 1, 320, 2},
        {"to its edge and on, flicked", 160, 300, 50, 0.1, 320, 2},
        {"the other way, flicked", 160, 20, 270, 0.1, 0, 0},
    };
    std::vector<std::shared_ptr<ZoomPage>> pages;
    for (int i = 0; i < 4; ++i) {
        pages.push_back(ZoomPage::create({320.0 * i, 0, 320, 400}));
        pager->addSubview(pages.back());
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pager->setContentOffset({320, 0});
        auto page = pages[1];
        // The zoom is set before the offset because a change of scale can move the offset by
        // itself, as the pinch test shows.
        page->setZoomScale(2);
        page->setContentOffset({c.startX, 200});
        window->layoutAll();
        ASSERT_TRUE(Driver(window).drag({c.fromX, 200}, {c.toX, 200}, c.seconds).ok);
        // Gives the pager a second to settle before the resting offset is read.
        advance(1);
        EXPECT_DOUBLE_EQ(page->contentOffset().x, c.pictureX);
        EXPECT_EQ(pager->currentPage(), c.page);
        EXPECT_DOUBLE_EQ(pager->contentOffset().x, 320.0 * c.page) << "at rest on a page";
        EXPECT_FALSE(pager->isDragging());
        // Returns the page to its unzoomed state, which the plain drag after the loop relies on.
        page->setZoomScale(1);
    }
    // Not zoomed, the pager takes the drag from the start, as before.
    pager->setContentOffset({320, 0});
    ASSERT_TRUE(Driver(window).drag({300, 200}, {100, 200}, 1).ok);
    EXPECT_EQ(pager->currentPage(), 2);
}

TEST_F(Pager, DragSendsTheCallsAFingerWould) {
    // The pager first follows the finger to 400 and then settles on the nearest page: 400 / 320 =
    // 1.25, so page 1 at 320. That is why didScroll comes twice, with 400 and then 320.
    ASSERT_TRUE(pager->dragTo({400, 0}));
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"willBeginDragging", "didScroll", "didEndDragging(decelerate)",
                                        "willBeginDecelerating", "didScroll", "didEndDecelerating"}));
    EXPECT_EQ(delegate->offsetsSeen, (std::vector<double>{400, 320}));
}

TEST_F(Pager, ScrollingOffIgnoresDragsButCodeStillMovesIt) {
    pager->scrollEnabled = false;
    // The drag is refused as a whole: it returns false and not even willBeginDragging is sent.
    EXPECT_FALSE(pager->dragTo({320, 0}));
    EXPECT_TRUE(delegate->calls.empty());
    pager->setContentOffset({640, 0});  // what a tab bar does
    EXPECT_EQ(pager->currentPage(), 2);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"didScroll"}));
    pager->setContentOffset({640, 0});  // unchanged: no call
    EXPECT_EQ(delegate->calls.size(), 1u);
}

TEST_F(Pager, AnimatedOffsetEndsItsAnimationOnTheClock) {
    // The new offset can be read at once and didScroll is sent straight away; only the call for
    // the end of the animation waits for the clock.
    pager->setContentOffset({320, 0}, true);
    EXPECT_DOUBLE_EQ(pager->contentOffset().x, 320);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"didScroll"}));
    advance(ScrollView::kScrollAnimationDuration);
    EXPECT_EQ(delegate->calls.back(), "didEndScrollingAnimation");
}

TEST_F(Pager, ListWithoutBounceStaysInsideItsContent) {
    auto list = std::make_shared<ScrollView>(Rect{0, 0, 320, 400});
    list->bounces = false;
    list->setContentSize({320, 1000});
    list->setContentInset({0, 0, 50, 0});
    ASSERT_TRUE(list->dragTo({0, 5000}));
    EXPECT_DOUBLE_EQ(list->contentOffset().y, 650);  // 1000 + 50 - 400
    // Only the bottom has an inset, so the upper limit of the scroll stays at 0.
    ASSERT_TRUE(list->dragTo({0, -100}));
    EXPECT_DOUBLE_EQ(list->contentOffset().y, 0);
    // Content scrolls under the bounds: the origin is the offset.
    auto child = std::make_shared<View>(Rect{0, 300, 10, 10});
    list->addSubview(child);
    list->setContentOffset({0, 200});
    // The list was never added to a window, so its superview is null and the point comes out in
    // the coordinates outside the list: 300 - 200 = 100.
    EXPECT_EQ(child->convertPoint(Point{0, 0}, list->superview()), (Point{0, 100}));
}

TEST_F(Pager, PinchZoomsTheDelegatesViewWithinLimits) {
    delegate->zoomView = std::make_shared<View>(Rect{0, 0, 320, 400});
    pager->addSubview(delegate->zoomView);
    pager->minimumZoomScale = 1;
    pager->maximumZoomScale = 3;
    // Asks for 5 and gets the maximum of 3. The content size then follows the zoomed view, 320 * 3
    // by 400 * 3, in place of the 1280 set up for paging. The middle (160, 200) moves to (480,
    // 600), and taking off half the bounds gives the offset (320, 400).
    ASSERT_TRUE(pager->pinchTo(5));
    EXPECT_DOUBLE_EQ(pager->zoomScale(), 3);
    EXPECT_EQ(pager->contentSize(), (Size{960, 1200}));
    EXPECT_EQ(delegate->calls.back(), "didZoom");
    // The middle of the bounds keeps its content, within the content's edges.
    EXPECT_EQ(pager->contentOffset(), (Point{320, 400}));
    pager->setContentOffset({640, 800});  // the bottom-right corner
    // Keeping the middle would give an offset of about (373, 467), but content of 640 x 800 allows
    // no more than (320, 400). At scale 1 the content is as large as the bounds, which leaves only
    // (0, 0).
    pager->setZoomScale(2);
    EXPECT_EQ(pager->contentOffset(), (Point{320, 400})) << "clamped to the smaller content";
    pager->setZoomScale(1);
    EXPECT_EQ(pager->contentOffset(), (Point{0, 0}));
    delegate->zoomView = nullptr;
    EXPECT_FALSE(pager->pinchTo(2));
}

}  // namespace
