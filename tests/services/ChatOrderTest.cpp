// Where the messaging client places a conversation's messages and how it
// pages them: a clock set back never puts what comes next before what the
// conversation holds, nothing is left out for its time, and a run of messages
// sharing one time is paged whole, once.

#include <gtest/gtest.h>

#include "platform/services/ChatClient.h"
#include "services/ServicesFixture.h"

using namespace plat;

namespace {

constexpr long long kDayMs = 86400000LL;

class ChatOrder : public servicestest::ServicesFixture {
protected:
    ChatClient& chat = ChatClient::shared();

    void loginAs(ChatClient& c, const std::string& account) {
        bool done = false;
        c.login(account, "pw-123456", [&](const Value&, const std::optional<ChatError>& e) {
            done = true;
            EXPECT_FALSE(e.has_value());
        });
        drain();
        ASSERT_TRUE(done);
    }
    long long nowMs() const { return static_cast<long long>(clock->wallNow() * 1000); }
    static std::vector<std::string> textsOf(const std::vector<MessagePtr>& list) {
        std::vector<std::string> out;
        for (const auto& m : list) out.push_back(m->firstBody() ? m->firstBody()->text : "?");
        return out;
    }
    // What pulling down page after page until nothing more comes shows,
    // oldest first, each page as the chat screen asks for it.
    static std::vector<std::string> pulledToTheFirst(const ConversationPtr& c, size_t pageSize = 20) {
        std::vector<MessagePtr> shown = c->loadMessagesBefore(pageSize, nullptr);
        for (int guard = 0; !shown.empty() && guard < 100; ++guard) {
            auto page = c->loadMessagesBefore(pageSize, shown.front());
            if (page.empty()) break;
            shown.insert(shown.begin(), page.begin(), page.end());
        }
        return textsOf(shown);
    }
};

struct TieCase {
    const char* name;
    int total, tieFrom, tieLength;
};

// Messages GB00.. one second apart but for a run sharing one time, stored in
// order; pulled down from the newest page to the first, every message shows
// once in that order, whether the store answers the pages or the history is
// already held whole.
TEST_F(ChatOrder, PullingDownShowsEveryMessageOnceWhateverRunOfOneTimeStraddlesAPage) {
    const TieCase cases[] = {
        {"the seam between the third and the fourth page (GB09..GB20)", 71, 9, 12},
        {"the seam of the first page", 71, 45, 12},
        {"a run longer than a page", 60, 10, 45},
        {"every message at one time", 41, 0, 41},
        {"two messages at one time at the seam", 40, 19, 2},
    };
    const std::string me = "traveller1";
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const std::string partner = std::string("guide_") + std::to_string(&tc - cases);
        loginAs(chat, me);
        auto conv = chat.conversationForChatter(partner);
        std::vector<std::string> expected;
        const long long t0 = nowMs() - kDayMs;
        for (int i = 0; i < tc.total; ++i) {
            char text[8];
            std::snprintf(text, sizeof text, "GB%02d", i);
            expected.push_back(text);
            const bool mine = i % 4 == 1;
            auto m = Message::make("id-" + partner + "-" + text, mine ? me : partner, mine ? partner : me,
                                   {MessageBody::makeText(text)});
            const bool tied = i >= tc.tieFrom && i < tc.tieFrom + tc.tieLength;
            m->timestamp = t0 + 1000LL * (tied ? tc.tieFrom : i);
            conv->addMessage(m);
        }

        // A later start reads the pages from the store.
        ChatClient later;
        loginAs(later, me);
        auto stored = later.conversationForChatter(partner);
        EXPECT_EQ(pulledToTheFirst(stored), expected);
        EXPECT_EQ(pulledToTheFirst(stored, 7), expected);
        EXPECT_EQ(stored->latestMessage()->firstBody()->text, expected.back());
        // Held whole (read once in full), the pages agree.
        ASSERT_EQ(textsOf(stored->loadAllMessages()), expected);
        EXPECT_EQ(pulledToTheFirst(stored), expected);
        EXPECT_EQ(pulledToTheFirst(conv), expected);
    }
}

// A device a day ahead holds a conversation; started again with its clock set
// right, its newest page is still the conversation's end, and what arrives
// or is sent next (one by one or in an offline batch) comes after it.
TEST_F(ChatOrder, AClockSetRightHidesNothingAndWhatComesNextGoesAfterWhatIsHeld) {
    clock->setWall(clock->wallNow() + 86400);
    loginAs(chat, "traveller1");
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        chat.sendMessage(Message::make("guide1", MessageBody::makeText("ahead-mine" + std::to_string(i))));
        chat.deliverMessage("guide1", MessageBody::makeText("ahead-theirs" + std::to_string(i)));
        RunLoop::main().advance(1);
        expected.push_back("ahead-mine" + std::to_string(i));
        expected.push_back("ahead-theirs" + std::to_string(i));
    }
    drain();
    const long long aheadNewest = chat.existingConversation("guide1")->latestMessage()->timestamp;

    // The same data, the clock set right: a program started again.
    clock->setWall(clock->wallNow() - 86400);
    chat.resetForTests();
    ChatClient& again = ChatClient::shared();
    loginAs(again, "traveller1");
    auto conv = again.conversationForChatter("guide1");
    EXPECT_EQ(textsOf(conv->loadMessagesBefore(20, nullptr)), expected);

    again.deliverMessage("guide1", MessageBody::makeText("received after"));
    again.sendMessage(Message::make("guide1", MessageBody::makeText("sent after")));
    auto offline = Message::make("", "guide1", "traveller1", {MessageBody::makeText("offline after")});
    again.deliverOfflineMessages({offline});
    drain();
    for (const char* t : {"received after", "sent after", "offline after"}) expected.push_back(t);
    EXPECT_EQ(textsOf(conv->loadMessagesBefore(20, nullptr)), expected);
    EXPECT_EQ(conv->latestMessage()->firstBody()->text, "offline after");
    EXPECT_GE(conv->latestMessage()->timestamp, aheadNewest);
    EXPECT_EQ(pulledToTheFirst(conv, 2), expected);

    // Another conversation's new activity comes after everything the phone
    // holds too, so the list, which orders by the latest time, puts it first.
    auto fresh = again.sendMessage(Message::make("guide2", MessageBody::makeText("elsewhere")));
    EXPECT_GT(fresh->timestamp, conv->latestMessage()->timestamp);
    drain();
    again.deliverMessage("guide1", MessageBody::makeText("and back"));
    EXPECT_GT(conv->latestMessage()->timestamp, fresh->timestamp);
    expected.push_back("and back");

    // Another start reads the same order from the store.
    again.resetForTests();
    ChatClient& third = ChatClient::shared();
    loginAs(third, "traveller1");
    EXPECT_EQ(pulledToTheFirst(third.conversationForChatter("guide1"), 3), expected);
}

}  // namespace
