// The chat screen and the conversation list when the phone's clock was set
// right after running ahead, and when many messages share one time: the chat
// opens on its newest messages, shows what comes next below them, and pulling
// down reaches the first message with none lost or doubled.

#include <gtest/gtest.h>

#include "chat/ChatFixture.h"

using namespace plat;
using chattest::ChatFixture;

namespace {

class ChatOrderScreen : public ChatFixture {
protected:
    long long nowMs() const { return static_cast<long long>(clock->wallNow() * 1000); }
    std::vector<std::string> shownTexts() const {
        std::vector<std::string> out;
        for (auto& r : screen->dataSource())
            if (r.model) out.push_back(r.model->content);
        return out;
    }
    // The person pulls the list down from its top and lets go.
    void pullDown() {
        auto& table = *screen->tableView;
        table.setContentOffset({0, 0});
        ASSERT_TRUE(table.dragTo({0, 0}));
        ASSERT_TRUE(table.dragTo({0, -80}));
        advance(1);
        idle();
        advance(0);
    }
    std::vector<std::string> listed() const {
        std::vector<std::string> out;
        for (auto& c : root->chatarray) out.push_back(c->chatter());
        return out;
    }
    void backToTheList() {
        auto r = tap(plat::ViewQuery::id("back"));
        ASSERT_TRUE(r.ok) << r.error;
        advance(1);
        idle();
        screen.reset();
    }
};

TEST_F(ChatOrderScreen, SeventyOneMessagesWithARunOfOneTimeAtAPageSeamAreAllShownOnceWhenPulledDownToTheFirst) {
    signIn();
    launch();
    // GB09 to GB20 share one time; pages of 20 from the newest end at GB11.
    std::vector<std::string> expected;
    const long long t0 = nowMs() - kDay;
    for (int i = 0; i < 71; ++i) {
        char text[8];
        std::snprintf(text, sizeof text, "GB%02d", i);
        expected.push_back(text);
        fileText(kGuide, text, t0 + 1000LL * (i >= 9 && i <= 20 ? 9 : i));
    }
    openChat();
    ASSERT_EQ(screen->messages().size(), 20u);
    for (int pulls = 0; pulls < 6; ++pulls) pullDown();
    EXPECT_EQ(shownTexts(), expected);
    ASSERT_EQ(screen->messages().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(screen->messages()[i]->firstBody()->text, expected[i]) << i;
}

TEST_F(ChatOrderScreen, AClockSetRightOpensOnTheNewestAndShowsWhatComesNextBelowIt) {
    signIn();
    launch();
    fileText("guide_other", "older talk", nowMs() - 3600000);
    // A day ahead, the traveller talks with the guide.
    clock->setWall(clock->wallNow() + 86400);
    openChat();
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        typeAndSend("ahead mine " + std::to_string(i));
        partnerSays("ahead theirs " + std::to_string(i));
        advance(1);
        expected.push_back("ahead mine " + std::to_string(i));
        expected.push_back("ahead theirs " + std::to_string(i));
    }
    ASSERT_EQ(shownTexts(), expected);
    backToTheList();

    // Set right: the chat opens with everything it held.
    clock->setWall(clock->wallNow() - 86400);
    root->ChatManager();
    EXPECT_EQ(listed(), (std::vector<std::string>{kGuide, "guide_other"}));
    openChat();
    EXPECT_EQ(shownTexts(), expected) << "the conversation opened without its messages";

    // What arrives and what is sent now shows below.
    partnerSays("theirs after");
    typeAndSend("mine after");
    expected.push_back("theirs after");
    expected.push_back("mine after");
    EXPECT_EQ(shownTexts(), expected);
    backToTheList();

    // The list leads with that conversation and its latest message; opened
    // again, the chat ends with them.
    EXPECT_EQ(listed(), (std::vector<std::string>{kGuide, "guide_other"}));
    EXPECT_EQ(root->chatarray.front()->latestMessage()->firstBody()->text, "mine after");
    EXPECT_EQ(root->chatarray.front()->unreadMessagesCount(), 0);
    openChat();
    EXPECT_EQ(shownTexts(), expected);

    // A message that arrives while the chat is closed is there at the next opening.
    backToTheList();
    partnerSays("while away");
    expected.push_back("while away");
    EXPECT_EQ(root->chatarray.front()->unreadMessagesCount(), 1);
    openChat();
    EXPECT_EQ(shownTexts(), expected);
    EXPECT_EQ(chat().existingConversation(kGuide)->unreadMessagesCount(), 0);

    // The other conversation's new message, now: the list follows the latest
    // activity, not the times the guide's conversation kept from the day ahead.
    backToTheList();
    service("chat", "deliver", Value::object({{"from", "guide_other"}, {"body", "newest elsewhere"}}));
    root->ChatManager();
    EXPECT_EQ(listed(), (std::vector<std::string>{"guide_other", kGuide}));
    partnerSays("and the guide again");
    root->ChatManager();
    EXPECT_EQ(listed(), (std::vector<std::string>{kGuide, "guide_other"}));
}

}  // namespace
