// A press held on the chat's list while it still moves after a flick stops
// it and opens no copy menu over whichever bubble was passing.

#include <gtest/gtest.h>

#include "chat/ChatFixture.h"

using namespace plat;
using chattest::ChatFixture;

namespace {

class ChatMovingList : public ChatFixture {};

TEST_F(ChatMovingList, APressOnTheMovingListStopsItAndOpensNoMenu) {
    signIn();
    openChat();
    for (int i = 0; i < 30; ++i) partnerSays("第" + std::to_string(i) + "条");
    auto& table = *screen->tableView;
    table.setContentOffset(table.maxContentOffset());
    settle();
    // Flicked down towards the earlier messages, and pressed while it moves.
    ASSERT_TRUE(driver().drag({160, 150}, {160, 400}, 0.1).ok);
    advance(0.03);
    ASSERT_TRUE(table.isDecelerating());
    const double stoppedAt = table.contentOffset().y;
    ASSERT_TRUE(driver().hold({160, 300}, 0.8).ok);
    settle();
    EXPECT_FALSE(driver().find(ViewQuery::id("editMenu")));
    EXPECT_EQ(table.contentOffset().y, stoppedAt);
    // At rest, a press held on a bubble opens the menu.
    table.setContentOffset(table.maxContentOffset());
    settle();
    std::string error;
    auto at = driver().aimAt(cellOf(lastRow())->bubbleView, error);
    ASSERT_TRUE(at) << error;
    ASSERT_TRUE(driver().hold(*at, 0.8).ok);
    settle();
    EXPECT_TRUE(driver().find(ViewQuery::id("editMenu")));
}

}  // namespace
