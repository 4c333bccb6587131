// A finger on the finding panes and the photo viewer, through the window's
// touch path and the driver as a hand moves: a flick then a tap on 精选, and
// a double tap made of held presses on a guide's photo.

#include <gtest/gtest.h>

#include "discover/FindingPanesFixture.h"
#include "discover/YTChoiceView.h"
#include "discover/YTPhotoScrollViewController.h"
#include "platform/automation/Driver.h"
#include "platform/ui/ViewController.h"

using namespace plat;
using findingtest::FindingPanesFixture;

namespace {

struct Recorder : ChoiceDelegate {
    std::vector<Value> lines;
    void choiceIndexPathDic(const Value& dic) override { lines.push_back(dic); }
    void choiceCycleScrollViewdidSelectDic(const Value&) override {}
};

class FingerOnPanes : public FindingPanesFixture {};

// 精选 flicked and touched while it still moves: the list stops where it is
// and no line opens; a tap once it rests opens the line under the finger.
TEST_F(FingerOnPanes, ATouchOnAMovingFeaturedListStopsItAndOpensNothing) {
    server->scriptJson("/choice/getGameList", ok(Value::object({{"gameInfo", lines("a", 1, 20)}})));
    auto pane = std::make_shared<YTChoiceView>(Rect{0, 64, 320, 444}, Value::array());
    window->addSubview(pane);
    auto rec = std::make_shared<Recorder>();
    pane->delegate = rec;
    settle();
    ASSERT_EQ(pane->dataAry.count(), 20u);
    auto& table = *pane->choiceTableView;
    Driver driver;
    struct Case {
        const char* what;
        std::function<void(Point)> touch;
    };
    const std::vector<Case> cases = {
        {"a click", [&](Point p) { ASSERT_TRUE(driver.hold(p, 0.05).ok); }},
        {"the driver's tap", [&](Point p) { ASSERT_TRUE(driver.tapAt(p).ok); }},
        {"a press held", [&](Point p) { ASSERT_TRUE(driver.hold(p, 0.8).ok); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        table.setContentOffset({0, 0});
        ASSERT_TRUE(driver.drag({160, 450}, {160, 200}, 0.1).ok);
        advance(0.05);
        ASSERT_TRUE(table.isDecelerating());
        const double stoppedAt = table.contentOffset().y;
        c.touch({160, 300});
        advance(1);
        settle();
        EXPECT_TRUE(rec->lines.empty()) << "opened " << (rec->lines.empty() ? "" : rec->lines[0]["id"].stringValue());
        EXPECT_EQ(table.contentOffset().y, stoppedAt);
    }
    ASSERT_TRUE(driver.hold({160, 300}, 0.05).ok);
    settle();
    EXPECT_EQ(rec->lines.size(), 1u) << "at rest a click opens the line under it";
}

// The guide's photos: two presses held as a hand holds them zoom the picture
// in, and two more zoom it back out, inside the pager of pictures.
TEST_F(FingerOnPanes, ADoubleTapOfHeldPressesZoomsTheGuidesPhotoInAndOut) {
    auto opener = std::make_shared<ViewController>();
    window->setRootViewController(opener);
    auto viewer = std::make_shared<YTPhotoScrollViewController>();
    viewer->isImage = true;
    viewer->imgImages = {Image::solid(40, 30, 1, 2, 3), Image::solid(40, 30, 3, 2, 1)};
    viewer->modalPresentationStyle = ModalPresentationStyle::OverCurrentContext;
    opener->presentViewController(viewer, true);
    advance(1);
    viewer->view()->layoutIfNeeded();
    auto page = viewer->pages[0];
    const Point at = page->convertPoint(page->bounds().center(), nullptr);
    struct Case {
        double hold, gap;
    } cases[] = {{0.05, 0.1}, {0.1, 0.2}, {0.2, 0.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE("held " + std::to_string(c.hold) + " s, " + std::to_string(c.gap) + " s apart");
        for (double expected : {2.0, 1.0}) {
            for (int i = 0; i < 2; ++i) {
                window->touchBegin(at);
                advance(c.hold);
                window->touchEnd(at);
                advance(c.gap);
            }
            advance(1);
            EXPECT_EQ(page->zoomScale(), expected);
            EXPECT_EQ(viewer->scrollView->contentOffset().x, 0) << "the pager stays on the picture";
        }
    }
}

}  // namespace
