// A swipe back let go short leaves the chat where it was read: on the chat
// itself, and on a screen it opened (the map of a place), whose real close
// keeps the chat's place as it always did.

#include <gtest/gtest.h>

#include "chat/ChatFixture.h"
#include "chat/LocationViewController.h"
#include "support/ShortSwipe.h"

using namespace plat;
using chattest::ChatFixture;

namespace {

class ChatShortSwipe : public ChatFixture {
protected:
    // The partner's texts around one place, the list read at its top.
    void openReadAtTheTop() {
        signIn();
        openChat();
        for (int i = 0; i < 12; ++i) partnerSays("早" + std::to_string(i));
        service("chat", "deliver",
                Value::object({{"from", kGuide}, {"kind", 4}, {"lat", 35.68}, {"lng", 139.76}, {"address", "东京站"}}));
        for (int i = 0; i < 20; ++i) partnerSays("晚" + std::to_string(i));
        auto& table = *screen->tableView;
        ASSERT_GT(table.maxContentOffset().y, table.H()) << "more than two screens of messages";
        EXPECT_NEAR(table.contentOffset().y, table.maxContentOffset().y, 1) << "opened at the newest";
    }
    // The screen in front stays after a swipe back let go short.
    void letGoShort(const std::string& name) {
        ASSERT_TRUE(testsupport::swipeBackLetGoShort(*window, *nav, [&] { shot(name); }));
        settle();
    }
};

TEST_F(ChatShortSwipe, AChatReadAtItsOldestMessagesKeepsItsPlace) {
    ASSERT_NO_FATAL_FAILURE(openReadAtTheTop());
    auto& table = *screen->tableView;
    // Dragged down to the first messages, as a hand scrolls back.
    while (table.contentOffset().y > table.minContentOffset().y + 1) {
        ASSERT_TRUE(driver().drag({200, 150}, {200, 450}, 0.4).ok);
        settle();
    }
    const double read = table.contentOffset().y;
    ASSERT_TRUE(driver().find(ViewQuery::text("早0")));
    for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(letGoShort("chat_short_swipe"));
    EXPECT_EQ(table.contentOffset().y, read);
    EXPECT_TRUE(driver().find(ViewQuery::text("早0")));
    shot("chat_short_swipe_after");
    // A message coming in while it is read is read at once.
    partnerSays("还在吗");
    EXPECT_EQ(chat().conversationForChatter(kGuide)->unreadMessagesCount(), 0);
}

TEST_F(ChatShortSwipe, ASwipeLetGoShortOnThePlacesMapLeavesTheChatWhereItWasRead) {
    ASSERT_NO_FATAL_FAILURE(openReadAtTheTop());
    size_t placeRow = 0;
    for (size_t i = 0; i < rows().size(); ++i)
        if (rows()[i].model && rows()[i].model->type == 4) placeRow = i;
    ASSERT_GT(placeRow, 0u);
    auto cell = cellOf(placeRow);
    ASSERT_TRUE(cell);
    auto& table = *screen->tableView;
    const double read = table.contentOffset().y;
    ASSERT_LT(read, table.maxContentOffset().y - 100) << "the place is read above the newest messages";
    ASSERT_TRUE(tapOn(cell->bubbleView));
    advance(1);
    ASSERT_TRUE(std::dynamic_pointer_cast<LocationViewController>(window->topViewController()));
    ASSERT_NO_FATAL_FAILURE(letGoShort("chat_map_short_swipe"));
    ASSERT_TRUE(tap(ViewQuery::id("back")).ok);
    advance(1);
    ASSERT_EQ(topScreen(), "ChatViewController");
    EXPECT_EQ(table.contentOffset().y, read);
    // A swipe let go short on the chat itself keeps it there too.
    ASSERT_NO_FATAL_FAILURE(letGoShort("chat_short_swipe_again"));
    EXPECT_EQ(table.contentOffset().y, read);
}

TEST_F(ChatShortSwipe, AVoicePlayingGoesOnWithTheEarpieceAtTheEar) {
    signIn();
    fitProximitySensor();
    openChat();
    ASSERT_NO_FATAL_FAILURE(playPartnersVoice());
    auto& device = IMCDDeviceManager::sharedInstance();
    ASSERT_TRUE(ProximitySensor::isMonitoringEnabled());
    ASSERT_NO_FATAL_FAILURE(letGoShort("chat_voice_short_swipe"));
    EXPECT_TRUE(device.isPlaying());
    EXPECT_TRUE(ProximitySensor::isMonitoringEnabled());
    EXPECT_TRUE(MessageReadManager::defaultManager().audioMessageModel);
}

}  // namespace
