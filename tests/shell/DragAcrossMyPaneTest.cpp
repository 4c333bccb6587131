// A finger dragged across the 我的 pane's rows: each is a button the width of
// the screen inside the pane's scroll view, and a drag across it opens nothing.

#include <gtest/gtest.h>

#include "shell/RootScreenFixture.h"

using namespace plat;
using shelltest::RootScreenFixture;

namespace {

class DragAcrossMyPane : public RootScreenFixture {};

TEST_F(DragAcrossMyPane, ADragAcrossARowOpensNothingAndAClickOpensIt) {
    signIn();
    launch();
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTTabBarViewController::kMyTabTag)).ok);
    advance(0);
    auto sv = root->myScrollView;
    ASSERT_TRUE(driver().scroll(sv, {0, sv->contentSize().height - sv->bounds().height()}).ok);
    advance(1);
    struct Drag {
        const char* what;
        double fromX, toX, restFirst;
    } drags[] = {
        {"leftward", 280, 30, 0},
        {"leftward after resting on it", 280, 30, 0.3},
        {"rightward", 60, 300, 0},
    };
    for (int64_t tag : {6001, 6002, 6003, 6004}) {
        auto row = driver().find(ViewQuery::tagged(tag));
        ASSERT_TRUE(row) << tag;
        const Point mid = row->convertPoint(row->bounds().center(), nullptr);
        for (const auto& d : drags) {
            SCOPED_TRACE(std::to_string(tag) + ", " + d.what);
            window->touchBegin({d.fromX, mid.y});
            advance(d.restFirst);
            for (int i = 1; i <= 8; ++i) {
                advance(0.02);
                window->touchMove({d.fromX + (d.toX - d.fromX) * i / 8, mid.y + i % 3});
            }
            window->touchEnd({d.toX, mid.y + 2});
            advance(1);
            EXPECT_EQ(topScreen(), "YTTabBarViewController");
        }
    }
    // A click on a row still opens it.
    ASSERT_TRUE(driver().tap(driver().find(ViewQuery::tagged(6002))).ok);
    advance(0.5);
    EXPECT_EQ(topScreen(), "YTCouponViewController");
}

}  // namespace
