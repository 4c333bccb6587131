/*
 * Drives a ChatClient through logins, sends, deliveries, log-offs and restarts, and checks what it
 * returns, stores and tells its delegates. Calls change the client at once but answer through
 * callbacks queued on the run loop, so a test makes its calls, checks that nothing has been
 * answered yet, then runs drain() and checks the outcome. To prove that something was stored
 * rather than just held in memory, a test builds a second ChatClient on the same data directory
 * and reads it back there. Damage to the store is made by opening its database directly and
 * rewriting rows.
 */
#include "platform/services/ChatClient.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/foundation/AppDirs.h"
#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"
#include "platform/store/Database.h"
#include "services/ServicesFixture.h"
#include "support/TempDir.h"

using namespace plat;

namespace {

// Records every callback with what it carried, in order.
struct RecordingDelegate : ChatClientDelegate {
    // One entry per callback. Some carry a detail after a colon, such as a list size, a delivery
    // state as a number, a message id or a partner's name, so one vector comparison checks both
    // the order and the content.
    std::vector<std::string> calls;
    // Filled by live and offline deliveries alike, so the two can be told apart only through
    // calls.
    std::vector<MessagePtr> received;
    // Grows only in callbacks that have an error parameter, and takes an empty optional on
    // success. Its indexes therefore run apart from those of calls once a callback without an
    // error parameter has been recorded.
    std::vector<std::optional<ChatError>> errors;
    // Holds the info of the last auto-login callback only; didAutoLogin overwrites what
    // willAutoLogin left.
    Value info;
    void willAutoLoginWithInfo(const Value& i, const std::optional<ChatError>& e) override {
        calls.push_back("willAutoLogin");
        info = i;
        errors.push_back(e);
    }
    void didAutoLoginWithInfo(const Value& i, const std::optional<ChatError>& e) override {
        calls.push_back("didAutoLogin");
        info = i;
        errors.push_back(e);
    }
    void didReceiveMessage(const MessagePtr& m) override {
        calls.push_back("didReceiveMessage");
        received.push_back(m);
    }
    void willReceiveOfflineMessages() override { calls.push_back("willReceiveOffline"); }
    void didReceiveOfflineMessages(const std::vector<MessagePtr>& list) override {
        calls.push_back("didReceiveOffline:" + std::to_string(list.size()));
        received.insert(received.end(), list.begin(), list.end());
    }
    void didFinishedReceiveOfflineMessages() override { calls.push_back("didFinishOffline"); }
    void didAutoReconnectFinishedWithError(const std::optional<ChatError>& e) override {
        calls.push_back("reconnect");
        errors.push_back(e);
    }
    void didLoginFromOtherDevice() override { calls.push_back("otherDevice"); }
    void didRemovedFromServer() override { calls.push_back("removed"); }
    void didSendMessage(const MessagePtr& m, const std::optional<ChatError>& e) override {
        // The state is read when the callback runs, not when the message was sent, so the entry
        // shows the settled state: 2 for a delivered message and 3 for a failed one in the tests
        // below.
        calls.push_back("didSend:" + std::to_string(static_cast<int>(m->deliveryState)));
        errors.push_back(e);
    }
    void didReceiveHasReadResponse(const ReadReceipt& r) override { calls.push_back("receipt:" + r.messageId); }
    void didReceiveMessageRejected(const std::string& id, const std::string& chatter,
                                   const std::optional<ChatError>& e) override {
        calls.push_back("rejected:" + chatter);
        errors.push_back(e);
    }
};

// Works on the process-wide shared client by default. Further clients are built as locals where a
// test needs a restart, because the shared one could answer from memory.
class ChatClientTest : public servicestest::ServicesFixture {
protected:
    ChatClient& chat = ChatClient::shared();

    // Logs in and waits for the answer. The callback writes to the local flag by reference, so the
    // queue has to be drained before returning. A failing ASSERT here leaves only this helper, and
    // the calling test carries on.
    void loginAs(ChatClient& c, const std::string& account) {
        bool done = false;
        c.login(account, "pw-123456", [&](const Value&, const std::optional<ChatError>& e) {
            done = true;
            EXPECT_FALSE(e.has_value());
        });
        drain();
        ASSERT_TRUE(done);
        ASSERT_TRUE(c.isLoggedIn());
    }
    // Returns the message before its send has been answered. Callers that need it delivered must
    // drain first; one test below leaves the drain out on purpose, to end the program in the
    // middle of a send.
    MessagePtr sendText(ChatClient& c, const std::string& to, const std::string& text, Value ext = {}) {
        return c.sendMessage(Message::make(to, MessageBody::makeText(text), ChatType::Chat, std::move(ext)));
    }
    // Lists the first body's text of each message in the conversation's own order. A message
    // without a body gives "?", so the list still has one entry per message and a length mismatch
    // stays visible.
    static std::vector<std::string> texts(const ConversationPtr& conv) {
        std::vector<std::string> out;
        for (const auto& m : conv->loadAllMessages()) out.push_back(m->firstBody() ? m->firstBody()->text : "?");
        return out;
    }
};

TEST_F(ChatClientTest, LoginAnswersOnTheRunLoopWithTheAccountOnly) {
    std::optional<Value> info;
    chat.login("traveller1", "secret", [&](const Value& i, const std::optional<ChatError>& e) {
        EXPECT_FALSE(e.has_value());
        info = i;
    });
    // Checked before the drain: the callback must be queued, and the client must not count as
    // logged in until it has been answered.
    EXPECT_FALSE(info.has_value()) << "answered inline";
    EXPECT_FALSE(chat.isLoggedIn());
    drain();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ((*info)["username"].stringValue(), "traveller1");
    EXPECT_TRUE(chat.isLoggedIn());
    EXPECT_EQ(chat.loginInfo()["username"].stringValue(), "traveller1");
    EXPECT_FALSE(chat.loginInfo().has("password"));
    ASSERT_EQ(chat.logins().size(), 1u);
    EXPECT_EQ(chat.logins()[0].account, "traveller1");
    EXPECT_TRUE(chat.logins()[0].ok);
}

TEST_F(ChatClientTest, FailedLoginsCarryTheServiceCodeOnce) {
    struct Case {
        int code;
        std::string description;
    };
    for (const Case& c : std::vector<Case>{{404, "User does not exist"},
                                           {1003, "server not reachable"},
                                           {1004, "timeout"},
                                           {1005, "Invalid password"},
                                           {1036, "network"},
                                           {1, "other"}}) {
        SCOPED_TRACE(c.code);
        // Arms a failure for a single login, so it is set again on every pass. The successful
        // login after the loop shows that nothing is left over from the last pass.
        chat.failNextLogin(c.code, c.description);
        std::optional<ChatError> error;
        // Starts as a string so that the null check below can pass only if the callback really
        // assigned a null value.
        Value info = "unset";
        chat.login("traveller1", "pw", [&](const Value& i, const std::optional<ChatError>& e) {
            info = i;
            error = e;
        });
        drain();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->description, c.description);
        EXPECT_TRUE(info.isNull());
        EXPECT_FALSE(chat.isLoggedIn());
        // Failed attempts are recorded too. The list grows with each pass, so the newest record is
        // the one to look at.
        EXPECT_FALSE(chat.logins().back().ok);
        EXPECT_EQ(chat.logins().back().errorCode, c.code);
    }
    // The failure was for one log-in only.
    loginAs(chat, "traveller1");
}

TEST_F(ChatClientTest, StandingLoginAnswerAndEmptyCredentials) {
    // Unlike failNextLogin, this answer stays in force until it is taken back; the loop logs in
    // twice to show that the first login does not use it up.
    chat.setLoginAnswer(ChatError{chaterror::ServerTimeout, "timeout"});
    for (int i = 0; i < 2; ++i) {
        std::optional<ChatError> error;
        chat.login("a", "b", [&](const Value&, const std::optional<ChatError>& e) { error = e; });
        drain();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, chaterror::ServerTimeout);
    }
    // Clearing the standing answer brings back the client's own checks, where an empty password
    // and an empty account give different codes.
    chat.setLoginAnswer(std::nullopt);
    std::optional<ChatError> empty;
    chat.login("a", "", [&](const Value&, const std::optional<ChatError>& e) { empty = e; });
    drain();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->code, chaterror::AuthenticationFailure);
    // The variable still holds the error of the previous login, so the has-value check proves
    // little here. The code comparison does the work, since NotFound differs from the
    // AuthenticationFailure left in it.
    chat.login("", "pw", [&](const Value&, const std::optional<ChatError>& e) { empty = e; });
    drain();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->code, chaterror::NotFound);
}

TEST_F(ChatClientTest, PasswordIsNeitherRecordedNorLoggedNorStored) {
    // An unusual text, so that a match in the output or in the store's bytes cannot be a
    // coincidence.
    const std::string password = "Pw_unique_93175";
    // The capture has to start before the first login and end after the last drain, or output from
    // the queued answers would escape the search.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    chat.setIsAutoLoginEnabled(true);
    chat.login("traveller1", password, [](const Value&, const std::optional<ChatError>&) {});
    // Brings a failing login into the same run, so that the failure path is searched for the
    // password as well as the successful one.
    chat.failNextLogin(1005, "bad");
    chat.login("traveller1", password, [](const Value&, const std::optional<ChatError>&) {});
    drain();
    sendText(chat, "guide1", "hello");
    drain();
    std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find(password), std::string::npos);
    for (const auto& r : chat.logins()) EXPECT_EQ(r.account.find(password), std::string::npos);
    EXPECT_EQ(chat.loginInfo().toJson().find(password), std::string::npos);
    // Recent writes may sit in the write-ahead log beside the store and not yet in the main file,
    // so both are searched as raw bytes. A file that cannot be read is skipped.
    for (const char* suffix : {"", "-wal"}) {
        std::string bytes;
        if (readFile(chat.storePath() + suffix, bytes)) EXPECT_EQ(bytes.find(password), std::string::npos) << suffix;
    }
}

TEST_F(ChatClientTest, AutoLoginSwitchDecidesWhetherANewClientStartsLoggedIn) {
    chat.setIsAutoLoginEnabled(true);
    loginAs(chat, "traveller1");
    {
        // The constructor alone restores the login from the store: no login call and no drain
        // stand between it and the checks.
        ChatClient again;
        EXPECT_TRUE(again.isAutoLoginEnabled());
        EXPECT_TRUE(again.isLoggedIn());
        EXPECT_EQ(again.currentUsername(), "traveller1");
    }
    chat.setIsAutoLoginEnabled(false);
    {
        ChatClient again;
        EXPECT_FALSE(again.isAutoLoginEnabled());
        EXPECT_FALSE(again.isLoggedIn());
    }
    // The switch goes back on before the log-off. Otherwise the last client would start logged out
    // because of the switch, and the test would say nothing about the log-off.
    chat.setIsAutoLoginEnabled(true);
    chat.logoff(true);
    drain();
    {
        ChatClient again;
        EXPECT_FALSE(again.isLoggedIn()) << "a log-off forgets the account";
    }
}

TEST_F(ChatClientTest, AutoLoginEventsReachDelegatesInOrder) {
    chat.setIsAutoLoginEnabled(true);
    loginAs(chat, "traveller1");
    auto d = std::make_shared<RecordingDelegate>();
    // Added after the login, so that the recorded calls begin with the auto-login events.
    chat.addDelegate(d);
    chat.autoLogin();
    EXPECT_TRUE(d->calls.empty());
    drain();
    EXPECT_EQ(d->calls, (std::vector<std::string>{"willAutoLogin", "didAutoLogin"}));
    EXPECT_EQ(d->info["username"].stringValue(), "traveller1");
    EXPECT_FALSE(d->errors.back().has_value());

    d->calls.clear();
    // The same two events are sent on failure. The error comes with the second one and also ends
    // the login that was standing until then.
    chat.autoLogin(ChatError{1003, "unreachable"});
    drain();
    EXPECT_EQ(d->calls, (std::vector<std::string>{"willAutoLogin", "didAutoLogin"}));
    ASSERT_TRUE(d->errors.back());
    EXPECT_EQ(d->errors.back()->code, 1003);
    EXPECT_FALSE(chat.isLoggedIn());
}

TEST_F(ChatClientTest, ConversationsMessagesAndExtensionsOutliveTheClient) {
    loginAs(chat, "traveller1");
    auto conv = chat.conversationForChatter("guide1", false);
    Value convExt = Value::object({{"user", Value::object({{"realName", "李导"}, {"accType", "1"}})}, {"time", "1450000000000"}});
    conv->setExt(convExt);
    auto sent = sendText(chat, "guide1", "你好", Value::object({{"user", Value::object({{"uid", "7"}})}}));
    drain();
    // The clock changes after the first message, so the timestamp check below would catch a
    // message that was stamped again when loaded.
    clock->set(5);
    auto got = chat.deliverMessage("guide1", MessageBody::makeLocation(39.9, 116.4, "北京"),
                                   Value::object({{"time", "1450000005000"}}));
    drain();
    chat.conversationForChatter("kefu01");  // empty, but kept

    // Opened while the first client still exists, so what was written must be readable without the
    // first one closing its store.
    ChatClient other;
    loginAs(other, "traveller1");
    auto convs = other.loadAllConversationsFromDatabase();
    ASSERT_EQ(convs.size(), 2u);
    EXPECT_EQ(convs[0]->chatter(), "guide1");
    EXPECT_EQ(convs[1]->chatter(), "kefu01");
    EXPECT_EQ(convs[0]->ext(), convExt);
    auto msgs = convs[0]->loadAllMessages();
    ASSERT_EQ(msgs.size(), 2u);
    // Ids are compared, not pointers: the second client builds its own message objects from the
    // rows.
    EXPECT_EQ(msgs[0]->messageId, sent->messageId);
    EXPECT_EQ(msgs[0]->from, "traveller1");
    EXPECT_EQ(msgs[0]->to, "guide1");
    EXPECT_EQ(msgs[0]->timestamp, 1450000000000LL);
    EXPECT_EQ(msgs[0]->deliveryState, DeliveryState::Delivered);
    // A message the account sent counts as read from the start, while a received one does not.
    // That is why the unread count below is 1 with two messages stored.
    EXPECT_TRUE(msgs[0]->isRead);
    EXPECT_EQ(msgs[0]->firstBody()->text, "你好");
    EXPECT_EQ(msgs[0]->ext["user"]["uid"].stringValue(), "7");
    EXPECT_EQ(msgs[1]->messageId, got->messageId);
    EXPECT_FALSE(msgs[1]->isRead);
    EXPECT_EQ(msgs[1]->kind(), BodyKind::Location);
    EXPECT_DOUBLE_EQ(msgs[1]->firstBody()->latitude, 39.9);
    EXPECT_EQ(msgs[1]->firstBody()->address, "北京");
    EXPECT_EQ(msgs[1]->ext["time"].stringValue(), "1450000005000");
    EXPECT_EQ(convs[0]->unreadMessagesCount(), 1);
    EXPECT_EQ(convs[1]->messageCount(), 0u);
}

TEST_F(ChatClientTest, EachAccountHasItsOwnConversations) {
    loginAs(chat, "traveller1");
    sendText(chat, "guide1", "one");
    drain();
    chat.logoff(false);
    drain();
    // Logging off empties the list in memory only. The rows stay in the store under their account
    // and come back once that account logs in again.
    EXPECT_TRUE(chat.conversations().empty());
    loginAs(chat, "traveller2");
    EXPECT_TRUE(chat.loadAllConversationsFromDatabase().empty());
    chat.logoff(false);
    drain();
    loginAs(chat, "traveller1");
    auto convs = chat.loadAllConversationsFromDatabase();
    ASSERT_EQ(convs.size(), 1u);
    EXPECT_EQ(texts(convs[0]), (std::vector<std::string>{"one"}));
}

TEST_F(ChatClientTest, UnreadCountsDropWhenMarkedReadAndStayDropped) {
    loginAs(chat, "traveller1");
    auto a = chat.deliverMessage("guide1", MessageBody::makeText("a"));
    chat.deliverMessage("guide1", MessageBody::makeText("b"));
    chat.deliverMessage("guide1", MessageBody::makeText("c"));
    chat.deliverMessage("guide2", MessageBody::makeText("d"));
    auto g1 = chat.conversationForChatter("guide1");
    EXPECT_EQ(g1->unreadMessagesCount(), 3);
    EXPECT_EQ(chat.unreadMessagesCount(), 4);
    EXPECT_TRUE(g1->markMessageAsRead(a->messageId));
    // An unknown id returns false and changes nothing, so the count below is 3 - 1 = 2.
    EXPECT_FALSE(g1->markMessageAsRead("no-such-id"));
    EXPECT_EQ(g1->unreadMessagesCount(), 2);
    g1->markAllMessagesAsRead();
    EXPECT_EQ(g1->unreadMessagesCount(), 0);
    // Of the four unread messages, the three from guide1 are now read, which leaves the one from
    // guide2.
    EXPECT_EQ(chat.unreadMessagesCount(), 1);

    ChatClient other;
    loginAs(other, "traveller1");
    // Reads the rows through a second client, which shows that both ways of marking were written
    // to the store and not just counted in memory.
    other.loadDataFromDatabase();
    EXPECT_EQ(other.conversationForChatter("guide1")->unreadMessagesCount(), 0);
    EXPECT_EQ(other.conversationForChatter("guide2")->unreadMessagesCount(), 1);
}

TEST_F(ChatClientTest, MessagesKeepTimeOrderAndPageBackwards) {
    loginAs(chat, "traveller1");
    auto conv = chat.conversationForChatter("guide1");
    // Added out of order on purpose: the position in the conversation comes from the timestamp,
    // not from the order of the addMessage calls.
    for (auto [id, t] : std::vector<std::pair<std::string, long long>>{{"m3", 3000}, {"m1", 1000}, {"m4", 4000}, {"m2", 2000}}) {
        auto m = Message::make(id, "guide1", "traveller1", {MessageBody::makeText(id)});
        m->timestamp = t;
        conv->addMessage(m);
    }
    EXPECT_EQ(texts(conv), (std::vector<std::string>{"m1", "m2", "m3", "m4"}));
    EXPECT_EQ(conv->latestMessage()->messageId, "m4");
    // The time limit is exclusive and the page holds the newest messages before it, oldest first.
    // With limit 4000, m4 itself is left out, and the two newest before it are m2 and m3.
    auto page = conv->loadNumbersOfMessages(2, 4000);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0]->messageId, "m2");
    EXPECT_EQ(page[1]->messageId, "m3");
    // Nothing is older than the first message at 1000, so the page is empty; this is how paging
    // backwards finds the start.
    EXPECT_EQ(conv->loadNumbersOfMessages(20, 1000).size(), 0u);
    EXPECT_EQ(conv->loadNumbersOfMessages(20, 99999).size(), 4u);
    // The same id again replaces the message instead of doubling it.
    auto again = Message::make("m2", "guide1", "traveller1", {MessageBody::makeText("m2'")});
    // The time moves from 2000 to 5000, so the replacement must also leave its old place and sort
    // last, behind m4.
    again->timestamp = 5000;
    conv->addMessage(again);
    EXPECT_EQ(texts(conv), (std::vector<std::string>{"m1", "m3", "m4", "m2'"}));
    EXPECT_TRUE(conv->removeMessage("m4"));
    EXPECT_FALSE(conv->removeMessage("m4"));

    ChatClient other;
    loginAs(other, "traveller1");
    EXPECT_EQ(texts(other.conversationForChatter("guide1")), (std::vector<std::string>{"m1", "m3", "m2'"}));
}

TEST_F(ChatClientTest, RemovingConversations) {
    loginAs(chat, "traveller1");
    chat.conversationForChatter("empty1");
    sendText(chat, "guide1", "kept");
    sendText(chat, "guide2", "dropped");
    drain();
    // With false as the second argument the messages stay in the store, and with true they are
    // deleted too. The result tells whether there was a conversation to remove, so a repeated call
    // returns false.
    EXPECT_TRUE(chat.removeConversationByChatter("empty1", false));
    EXPECT_FALSE(chat.removeConversationByChatter("empty1", false));
    EXPECT_TRUE(chat.removeConversationByChatter("guide1", false));
    EXPECT_TRUE(chat.removeConversationByChatter("guide2", true));
    EXPECT_TRUE(chat.conversations().empty());

    ChatClient other;
    loginAs(other, "traveller1");
    // A removed conversation is not listed even if its messages were kept. Only asking for it by
    // partner opens it again, as the next checks do.
    EXPECT_TRUE(other.loadAllConversationsFromDatabase().empty());
    // Messages kept on removal come back with the conversation; deleted ones do not.
    EXPECT_EQ(texts(other.conversationForChatter("guide1")), (std::vector<std::string>{"kept"}));
    EXPECT_TRUE(texts(other.conversationForChatter("guide2")).empty());
}

TEST_F(ChatClientTest, DeliveredMessageReachesDelegatesOnTheRunLoop) {
    loginAs(chat, "traveller1");
    auto d = std::make_shared<RecordingDelegate>();
    chat.addDelegate(d);
    auto m = chat.deliverMessage("guide1", MessageBody::makeText("hi"), Value::object({{"time", "1"}}));
    EXPECT_TRUE(d->calls.empty()) << "called inline";
    // Stored at once, unread, with the sender as partner.
    auto conv = chat.conversationForChatter("guide1");
    // Compares pointers: the conversation must hold the very object that was returned, and the
    // delegate later receives that same one.
    ASSERT_EQ(conv->latestMessage(), m);
    EXPECT_FALSE(m->isRead);
    EXPECT_EQ(m->to, "traveller1");
    EXPECT_EQ(m->conversationChatter, "guide1");
    drain();
    ASSERT_EQ(d->received.size(), 1u);
    EXPECT_EQ(d->received[0], m);
}

TEST_F(ChatClientTest, SeveralDelegatesOnceEachAndDeadOnesSkipped) {
    loginAs(chat, "traveller1");
    auto a = std::make_shared<RecordingDelegate>();
    auto b = std::make_shared<RecordingDelegate>();
    auto c = std::make_shared<RecordingDelegate>();
    chat.addDelegate(a);
    chat.addDelegate(a);  // a second add changes nothing
    chat.addDelegate(b);
    chat.addDelegate(c);
    // Takes the plain pointer, which serves only to find the entry; the test's own shared pointer
    // keeps the object alive for the later check.
    chat.removeDelegate(c.get());
    chat.loginFromOtherDevice();
    b.reset();  // gone before the event is delivered
    drain();
    EXPECT_EQ(a->calls, (std::vector<std::string>{"otherDevice"}));
    EXPECT_TRUE(c->calls.empty());
    // The client does not keep its delegates alive. Of the three, a counts once despite being
    // added twice, b has expired and c was removed, which leaves 1.
    EXPECT_EQ(chat.delegateCount(), 1u);
}

TEST_F(ChatClientTest, AccountEventsReachDelegates) {
    loginAs(chat, "traveller1");
    auto d = std::make_shared<RecordingDelegate>();
    chat.addDelegate(d);
    chat.reconnectFinished(ChatError{1036, "offline"});
    chat.reconnectFinished();
    chat.removedFromServer();
    drain();
    EXPECT_EQ(d->calls, (std::vector<std::string>{"reconnect", "reconnect", "removed"}));
    // Three calls but two errors, because removal from the server carries no error. The empty
    // optional of the successful reconnect is still recorded.
    ASSERT_EQ(d->errors.size(), 2u);
    EXPECT_EQ(d->errors[0]->code, 1036);
    EXPECT_FALSE(d->errors[1].has_value());
}

TEST_F(ChatClientTest, OfflineMessagesAreStoredThenAnnouncedInThreeSteps) {
    loginAs(chat, "traveller1");
    auto d = std::make_shared<RecordingDelegate>();
    chat.addDelegate(d);
    // Made without an id or a receiver. They are filed under their senders and counted as unread
    // at once, while the announcement waits for the run loop.
    chat.deliverOfflineMessages({Message::make({}, "guide1", {}, {MessageBody::makeText("x")}),
                                 Message::make({}, "guide2", {}, {MessageBody::makeText("y")})});
    EXPECT_EQ(chat.unreadMessagesCount(), 2);
    EXPECT_TRUE(d->calls.empty());
    drain();
    EXPECT_EQ(d->calls, (std::vector<std::string>{"willReceiveOffline", "didReceiveOffline:2", "didFinishOffline"}));
}

TEST_F(ChatClientTest, SendingMarksDeliveredOrFailedLater) {
    loginAs(chat, "traveller1");
    auto d = std::make_shared<RecordingDelegate>();
    chat.addDelegate(d);
    std::vector<std::optional<ChatError>> answers;
    // Shared by all the sends below, so answers collects their results in the order in which they
    // are answered.
    auto done = [&](const MessagePtr&, const std::optional<ChatError>& e) { answers.push_back(e); };

    auto ok = chat.sendMessage(Message::make("guide1", MessageBody::makeText("one")), done);
    // The message is returned and already filed in its conversation while still being delivered;
    // the drain then changes the state of this same object.
    EXPECT_EQ(ok->deliveryState, DeliveryState::Delivering);
    EXPECT_EQ(ok->from, "traveller1");
    EXPECT_EQ(chat.conversationForChatter("guide1")->latestMessage(), ok);
    EXPECT_TRUE(answers.empty());
    drain();
    EXPECT_EQ(ok->deliveryState, DeliveryState::Delivered);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].has_value());

    // Stays on until it is turned off, so both of the following sends fail. This differs from
    // failNextLogin, which covers one login.
    chat.failNextSends(true);
    auto bad1 = chat.sendMessage(Message::make("guide1", MessageBody::makeText("two")), done);
    auto bad2 = chat.sendMessage(Message::make("guide1", MessageBody::makeText("three")), done);
    drain();
    EXPECT_EQ(bad1->deliveryState, DeliveryState::Failed);
    EXPECT_EQ(bad2->deliveryState, DeliveryState::Failed);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_TRUE(answers[2].has_value());
    chat.failNextSends(false);
    // Sends the same message object again, so its state goes from failed to delivered without a
    // second message appearing in the conversation.
    chat.resendMessage(bad1, done);
    drain();
    EXPECT_EQ(bad1->deliveryState, DeliveryState::Delivered);

    // One entry per attempt: "one" delivered, "two" and "three" failed, then "two" delivered on
    // the resend.
    EXPECT_EQ(d->calls, (std::vector<std::string>{"didSend:2", "didSend:3", "didSend:3", "didSend:2"}));
    // Counts attempts, failed ones included: three sends and one resend make 4. The store below
    // holds 3 messages, because the resend rewrote its own row.
    ASSERT_EQ(chat.sentMessages().size(), 4u);
    EXPECT_EQ(chat.sentMessages()[1]->firstBody()->text, "two");

    ChatClient other;
    loginAs(other, "traveller1");
    auto stored = other.conversationForChatter("guide1")->loadAllMessages();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1]->deliveryState, DeliveryState::Delivered);
    EXPECT_EQ(stored[2]->deliveryState, DeliveryState::Failed);
}

TEST_F(ChatClientTest, SendingWhileLoggedOutFails) {
    std::optional<ChatError> error;
    // A send without a login still returns a message and answers later, so callers handle it like
    // any other failed send.
    auto m = chat.sendMessage(Message::make("guide1", MessageBody::makeText("x")),
                              [&](const MessagePtr&, const std::optional<ChatError>& e) { error = e; });
    drain();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, chaterror::NotLoggedIn);
    EXPECT_EQ(m->deliveryState, DeliveryState::Failed);
}

TEST_F(ChatClientTest, LogoffRecordsItsUnbindFlagAndAnswersLater) {
    loginAs(chat, "traveller1");
    int answered = 0;
    chat.logoff(true, [&](const std::optional<ChatError>& e) {
        EXPECT_FALSE(e);
        ++answered;
    });
    EXPECT_EQ(answered, 0);
    drain();
    EXPECT_EQ(answered, 1);
    EXPECT_FALSE(chat.isLoggedIn());
    EXPECT_TRUE(chat.loginInfo().isNull());
    // A log-off with nobody logged in is recorded as well, so the list below holds both flags in
    // call order.
    chat.logoff(false);
    drain();
    EXPECT_EQ(chat.logoffs(), (std::vector<bool>{true, false}));
}

TEST_F(ChatClientTest, RebuiltHistoryFilesUnderThePartnerAndFetchesAttachments) {
    loginAs(chat, "traveller1");
    Value dict = Value::object({{"url", "http://127.0.0.1:8052/chatAttachment/abc.jpg"},
                                {"secret", "s"},
                                {"size", Value::object({{"width", 120}, {"height", 80}})},
                                {"filename", "abc.jpg"},
                                {"file_length", 2048}});
    // The arguments are id, sender, receiver and bodies. The account is the receiver here and the
    // sender in the voice message below, so insertMessage has to choose the other party as the
    // conversation's partner in both directions.
    auto received = Message::make("r1", "guide1", "traveller1", {MessageBody::fromDictionary(BodyKind::Image, dict)});
    received->timestamp = 1000;
    received->isRead = true;
    received->deliveryState = DeliveryState::Delivered;
    auto sentVoice = Message::make("s1", "traveller1", "guide2",
                                   {MessageBody::fromDictionary(BodyKind::Voice, Value::object({{"url", "http://h/v.amr"}, {"length", 3}}))});
    sentVoice->timestamp = 2000;
    chat.insertMessage(received);
    chat.insertMessage(sentVoice);
    auto g1 = chat.conversationForChatter("guide1");
    ASSERT_EQ(g1->latestMessage(), received);
    EXPECT_EQ(chat.conversationForChatter("guide2")->latestMessage(), sentVoice);
    // Refers to the body inside the received message, so fetching that message later changes what
    // is seen through it.
    const MessageBody& img = *received->firstBody();
    EXPECT_EQ(img.remotePath, "http://127.0.0.1:8052/chatAttachment/abc.jpg");
    EXPECT_DOUBLE_EQ(img.width, 120);
    EXPECT_EQ(img.fileLength, 2048);
    // A body that names a remote file but has not been fetched starts as pending.
    EXPECT_EQ(img.attachmentDownloadState, DownloadState::Pending);
    EXPECT_EQ(sentVoice->firstBody()->duration, 3);

    testsupport::TempDir files;
    std::string source = files.path() + "/abc.jpg";
    ASSERT_TRUE(writeFileAtomically(source, "jpeg bytes"));
    // Ties the remote path to a local file that answers the download. The voice message's address
    // is given none, so its fetch is the failing case.
    chat.setAttachmentFile(img.remotePath, source);
    std::vector<std::optional<ChatError>> answers;
    chat.fetchMessage(received, [&](const MessagePtr&, const std::optional<ChatError>& e) { answers.push_back(e); });
    // The state changes inside the call, before the answer, so that a view can show the download
    // as running.
    EXPECT_EQ(received->firstBody()->attachmentDownloadState, DownloadState::Downloading);
    chat.fetchMessage(sentVoice, [&](const MessagePtr&, const std::optional<ChatError>& e) { answers.push_back(e); });
    drain();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[0]);
    EXPECT_EQ(received->firstBody()->attachmentDownloadState, DownloadState::Succeeded);
    std::string bytes;
    // The fetch has filled in localPath, and reading that file back proves that its content
    // arrived and not just the state.
    ASSERT_TRUE(readFile(received->firstBody()->localPath, bytes));
    EXPECT_EQ(bytes, "jpeg bytes");
    ASSERT_TRUE(answers[1]);
    EXPECT_EQ(sentVoice->firstBody()->attachmentDownloadState, DownloadState::Failed);
}

TEST_F(ChatClientTest, ReadAcksReceiptsAndRejections) {
    loginAs(chat, "traveller1");
    auto d = std::make_shared<RecordingDelegate>();
    chat.addDelegate(d);
    auto in = chat.deliverMessage("guide1", MessageBody::makeText("hi"));
    // The acknowledgement marks the incoming message and is recorded at once, without a drain.
    chat.sendReadAck(in);
    EXPECT_TRUE(in->isReadAcked);
    EXPECT_EQ(chat.readAcks(), (std::vector<std::string>{in->messageId}));
    auto out = sendText(chat, "guide1", "bad word");
    drain();
    // Drops the send's own callback so that the list below holds only the later events. The errors
    // are not cleared, which is why the last one is read there.
    d->calls.clear();
    chat.deliverReadReceipt(out->messageId);
    // The message had already been delivered by the drain above; a rejection arriving later still
    // turns it to failed.
    chat.rejectMessage(out->messageId, chaterror::MessageForbiddenWords, "forbidden");
    chat.deliverReadReceipt("unknown");  // nothing to tell
    drain();
    EXPECT_EQ(d->calls, (std::vector<std::string>{"receipt:" + out->messageId, "rejected:guide1"}));
    // On a message the account sent, this flag means that the partner has read it; on a received
    // one it means that the account has acknowledged it.
    EXPECT_TRUE(out->isReadAcked);
    EXPECT_EQ(out->deliveryState, DeliveryState::Failed);
    // Written as a number to pin the value behind MessageForbiddenWords.
    EXPECT_EQ(d->errors.back()->code, 1014);
}

// Odd fields load as nothing in particular; a line whose bodies cannot be
// read is no line to draw: it is set aside (kept, no conversation's).
TEST_F(ChatClientTest, DamagedStoreRowsLoadWithoutCrashing) {
    loginAs(chat, "traveller1");
    sendText(chat, "guide1", "fine");
    drain();
    {
        // The inner scope ends this direct connection before the next client reads the rows.
        Database db;
        ASSERT_TRUE(db.open(chat.storePath()));
        // Has no WHERE clause, so it hits the one row there is so far; the two bad rows are
        // inserted afterwards and keep their own values. The ext is JSON that breaks off, and 99
        // is no known delivery state.
        ASSERT_TRUE(db.run("UPDATE messages SET ext = ?, delivery = 99", {std::string("[1,")}));
        // Valid JSON, but a string where an object is usual. It is loaded as that string, as the
        // check below shows.
        ASSERT_TRUE(db.run("UPDATE conversations SET ext = ?", {std::string("\"just text\"")}));
        ASSERT_TRUE(db.run("INSERT INTO messages(owner, id, conversation, sender, bodies) VALUES('traveller1', 'x',"
                           " 'guide1', 'traveller1', '[{\"kind\":\"image\"}, 7]')"));
        ASSERT_TRUE(db.run("INSERT INTO messages(owner, id, conversation, sender, bodies) VALUES('traveller1', 'y',"
                           " 'guide1', 'traveller1', '{not json')"));
    }
    ChatClient other;
    loginAs(other, "traveller1");
    auto conv = other.conversationForChatter("guide1");
    EXPECT_EQ(conv->ext().stringValue(), "just text");
    auto msgs = conv->loadAllMessages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_TRUE(msgs[0]->ext.isNull() || msgs[0]->ext.isObject() || msgs[0]->ext.isArray());
    EXPECT_EQ(msgs[0]->kind(), BodyKind::Text);
    // An unknown delivery number is read as failed, so the message does not pass for one that was
    // delivered.
    EXPECT_EQ(msgs[0]->deliveryState, DeliveryState::Failed);
    Database db;
    ASSERT_TRUE(db.open(chat.storePath()));
    auto aside = db.prepare("SELECT id FROM messages_aside ORDER BY id");
    std::vector<std::string> ids;
    while (aside.step()) ids.push_back(aside.text(0));
    EXPECT_EQ(ids, (std::vector<std::string>{"x", "y"}));
}

// Each stored body list, as a failing disk might leave it: what the chat
// wrote is drawn; anything else is set aside (kept, no conversation's) and
// named on stderr, and the conversation's latest line is the newest one it
// can draw.
TEST_F(ChatClientTest, ALineWhoseBodiesCannotBeReadIsSetAsideAndTheLatestIsOneThatCan) {
    struct Case {
        // Names the case in failure messages only; the row's id is made from its position in the
        // list.
        const char* what;
        std::string bodies;
        bool readable;
    };
    // Oldest first; readable and unreadable lines mixed, the newest two unreadable.
    const Case cases[] = {
        {"text", R"([{"kind":1,"text":"好的"}])", true},
        {"not JSON", R"([{"kind":1,"te)", false},
        {"place", R"([{"kind":4}])", true},
        {"no UTF-8", "[{\"kind\":1,\"text\":\"\xe5\xff\xfe\"}]", false},
        {"picture not fetched yet", R"([{"kind":2,"remotePath":"/im/file/a1"}])", true},
        {"no list", R"({"kind":1,"text":"x"})", false},
        {"an empty list", "[]", false},
        {"picture of the phone", R"([{"kind":2,"localPath":"/x/a.jpg"}])", true},
        {"nothing", "", false},
        {"a kind garbled", R"([{"kind":9,"text":"x"}])", false},
        {"voice", R"([{"kind":5,"localPath":"/x/a.amr","duration":2}])", true},
        {"a kind as text", R"([{"kind":"1","text":"x"}])", false},
        {"the text's key garbled", R"([{"kind":1,"tezt":"x"}])", false},
        {"a picture naming no file", R"([{"kind":2,"dispxayName":"image"}])", false},
        {"a body that is no object", R"([{"kind":1,"text":"x"}, 7])", false},
    };
    loginAs(chat, "traveller1");
    const std::string oldest = sendText(chat, "guide1", "oldest")->messageId;
    drain();
    // The readable ids are a vector because their order is compared with the conversation,
    // starting with the line the client sent itself. The unreadable ones are a set, since the
    // order of the aside table does not matter.
    std::vector<std::string> ids, readable{oldest};
    std::set<std::string> unreadable;
    {
        Database db;
        ASSERT_TRUE(db.open(chat.storePath()));
        // Starts far beyond the sent message's time and grows by 1000 for each row, so the cases
        // sort behind "oldest" in the order they are listed.
        long long t = 4000000000000LL;
        for (const auto& c : cases) {
            // The size is read before the new id is added, so the ids run from line-0 to line-14
            // and match the indexes of the cases.
            ids.push_back("line-" + std::to_string(ids.size()));
            if (c.readable) readable.push_back(ids.back());
            else unreadable.insert(ids.back());
            ASSERT_TRUE(db.run("INSERT INTO messages(owner, id, conversation, sender, receiver, timestamp, is_read,"
                               " delivery, bodies)"
                               " VALUES('traveller1', ?, 'guide1', 'guide1', 'traveller1', ?, 1, 2, ?)",
                               {ids.back(), int64_t(t += 1000), c.bodies}))
                << c.what;
        }
    }
    // Starts before the client is built, because bad lines may be reported at any point from there
    // until the whole history has been read.
    testing::internal::CaptureStderr();
    ChatClient other;
    loginAs(other, "traveller1");
    auto conv = other.conversationForChatter("guide1");
    auto latest = conv->latestMessage();
    ASSERT_TRUE(latest);
    // Expects line-10, the voice message: the four newer rows are unreadable, so the client has to
    // step back past all of them.
    EXPECT_EQ(latest->messageId, readable.back()) << "the newest line that can be drawn";
    std::vector<std::string> shown;
    for (const auto& m : conv->loadAllMessages()) {
        shown.push_back(m->messageId);
        EXPECT_NE(m->kind(), BodyKind::None) << m->messageId;
    }
    EXPECT_EQ(shown, readable);
    const std::string said = testing::internal::GetCapturedStderr();

    Database db;
    ASSERT_TRUE(db.open(chat.storePath()));
    std::set<std::string> aside;
    auto st = db.prepare("SELECT id FROM messages_aside");
    while (st.step()) aside.insert(st.text(0));
    EXPECT_EQ(aside, unreadable);
    // Each unreadable line must be named and no readable one. The space after the id matters:
    // without it, a search for line-1 would also match line-10.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(said.find("line " + ids[i] + " ") != std::string::npos, !cases[i].readable)
            << cases[i].what << "\n" << said;
    // Not read again at the next start: what is left is the readable lines alone.
    ChatClient third;
    loginAs(third, "traveller1");
    // The count is 6, the sent line and the five readable cases. Rows set aside earlier must no
    // longer count.
    EXPECT_EQ(third.conversationForChatter("guide1")->messageCount(), readable.size());
}

// A line handed out whole whose row the disk garbles while the program runs
// stays as it is held, and its row is written again from it.
TEST_F(ChatClientTest, ALineHeldWholeWhoseRowIsGarbledIsWrittenAgain) {
    // Lets the later clients start logged in from their constructors alone.
    chat.setIsAutoLoginEnabled(true);
    loginAs(chat, "traveller1");
    sendText(chat, "guide1", "一");
    sendText(chat, "guide1", "二");
    drain();
    ChatClient other;
    ASSERT_TRUE(other.isLoggedIn());
    auto conv = other.conversationForChatter("guide1");
    // The second client now holds this message in memory, and that copy is what its damaged row
    // can be restored from.
    auto held = conv->latestMessage();
    ASSERT_TRUE(held);
    ASSERT_EQ(held->firstBody()->text, "二");
    {
        Database db;
        ASSERT_TRUE(db.open(chat.storePath()));
        ASSERT_TRUE(db.run("UPDATE messages SET bodies = '[{\"kind\":1,\"te' WHERE id = ?", {held->messageId}));
    }
    // Asking again after the damage must give the same object, neither an older message nor a null
    // pointer.
    EXPECT_EQ(conv->latestMessage(), held);
    EXPECT_EQ(conv->messageWithId(held->messageId), held);
    // This client never held the message and has only the row to read, so finding the text here
    // proves that the row was repaired in the store.
    ChatClient third;
    ASSERT_TRUE(third.isLoggedIn());
    auto again = third.conversationForChatter("guide1")->latestMessage();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->messageId, held->messageId);
    EXPECT_EQ(again->firstBody()->text, "二") << "its row written again whole";
}

TEST_F(ChatClientTest, ANewDataDirectoryIsAFreshDevice) {
    chat.setIsAutoLoginEnabled(true);
    loginAs(chat, "traveller1");
    sendText(chat, "guide1", "x");
    drain();
    auto held = chat.conversationForChatter("guide1");
    testsupport::TempDir other;
    // The existing client follows the change by itself: login, auto-login switch and conversations
    // are those of an empty store from the next call on.
    AppDirs::setDataDirectory(other.path());
    EXPECT_FALSE(chat.isLoggedIn());
    EXPECT_FALSE(chat.isAutoLoginEnabled());
    EXPECT_TRUE(chat.loadAllConversationsFromDatabase().empty());
    // A conversation of the old directory no longer writes into the new store.
    held->setExt(Value::object({{"a", 1}}));
    EXPECT_TRUE(chat.loadAllConversationsFromDatabase().empty());
    // The directory is set for the whole process, so it goes back to the fixture's own before the
    // temporary one is gone. The checks above use EXPECT, which does not leave the test early.
    AppDirs::setDataDirectory(dataDir->path());
}

TEST_F(ChatClientTest, ImageBodiesAreWrittenWithAThumbnail) {
    // Four bytes per pixel, 400 * 300 * 4 = 480000 in all; the buffer has to match the size given
    // to the image.
    std::vector<uint8_t> px(400 * 300 * 4, 200);
    Image image(400, 300, px);
    auto body = chat.makeImageBody(image, 0.6);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->kind, BodyKind::Image);
    EXPECT_EQ(body->displayName, "image");
    EXPECT_DOUBLE_EQ(body->compressionQuality, 0.6);
    EXPECT_TRUE(fileExists(body->localPath));
    EXPECT_TRUE(fileExists(body->thumbnailLocalPath));
    EXPECT_DOUBLE_EQ(body->width, 400);
    // The thumbnail keeps the proportions: 400 by 300 becomes 200 by 150.
    EXPECT_DOUBLE_EQ(body->thumbnailWidth, 200);
    EXPECT_DOUBLE_EQ(body->thumbnailHeight, 150);
    EXPECT_GT(body->fileLength, 0);
}

TEST_F(ChatClientTest, LifecycleRegistrationAndPushSettingsAreRecorded) {
    // Goes to the list of registrations and not to the lifecycle events, so it is absent from the
    // sequence compared below. Binding the device token does appear there.
    chat.registerSDKWithAppKey("org#app", "aps_prod");
    chat.applicationDidFinishLaunching(Value::object({{"k", 1}}));
    chat.enableUncaughtExceptionHandler();
    chat.applicationDidEnterBackground();
    chat.applicationWillEnterForeground();
    chat.bindDeviceToken({1, 2, 3});
    EXPECT_EQ(chat.pushDisplayStyle(), 0);
    chat.setPushDisplayStyle(1);
    {
        // Scoped so that this client is gone before the shared one terminates. A write-ahead log
        // is removed when the last connection to its database closes, so a client still open would
        // keep the file in place.
        ChatClient other;
        EXPECT_EQ(other.pushDisplayStyle(), 1);
    }
    chat.applicationWillTerminate();
    ASSERT_EQ(chat.registrations().size(), 1u);
    EXPECT_EQ(chat.registrations()[0].appKey, "org#app");
    EXPECT_EQ(chat.registrations()[0].apnsCertName, "aps_prod");
    EXPECT_EQ(chat.lifecycleEvents(),
              (std::vector<std::string>{"didFinishLaunching", "enableUncaughtExceptionHandler", "didEnterBackground",
                                        "willEnterForeground", "bindDeviceToken", "willTerminate"}));
    EXPECT_EQ(chat.deviceToken(), (std::vector<uint8_t>{1, 2, 3}));
    // Told the application ends, the client closes its store whole (no log
    // beside it) and keeps nothing more in this run.
    EXPECT_FALSE(plat::fileExists(chat.storePath() + "-wal"));
    // Comes after the termination, so it must not reach the store: the new client still reads the
    // 1 that was set before.
    chat.setPushDisplayStyle(0);
    ChatClient again;
    EXPECT_EQ(again.pushDisplayStyle(), 1);
}

}  // namespace

// A second client reads a stored history only as asked: pages, the newest
// message, counts and changes agree with the whole history read afterwards,
// and a message is one object however it was reached.
TEST_F(ChatClientTest, StoredHistoryAnswersPagesAndCountsBeforeItIsReadWhole) {
    loginAs(chat, "traveller1");
    auto conv = chat.conversationForChatter("guide1");
    // Every third message is the account's own, so h27 is its newest and h29 the partner's. The
    // times run from 1000 to 1290 in steps of 10, which the paging below relies on.
    for (int i = 0; i < 30; ++i) {
        bool mine = i % 3 == 0;
        auto m = Message::make("h" + std::to_string(i), mine ? "traveller1" : "guide1", mine ? "guide1" : "traveller1",
                               {MessageBody::makeText("t" + std::to_string(i))});
        m->timestamp = 1000 + i * 10;
        // Leaves h25 to h29 unread, five in all. The account's own h27 is among them, so the count
        // goes by the flag and not by the sender.
        m->isRead = i < 25;
        m->ext = Value::object({{"user", Value::object({{"icon", "http://x/" + std::to_string(i)}})}});
        conv->addMessage(m);
    }

    // Has nothing of this history in memory, so the answers before loadAllMessages have to come
    // from the store.
    ChatClient other;
    loginAs(other, "traveller1");
    auto c = other.conversationForChatter("guide1");
    EXPECT_EQ(c->messageCount(), 30u);
    EXPECT_EQ(c->unreadMessagesCount(), 5);
    auto latest = c->latestMessage();
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->messageId, "h29");
    EXPECT_EQ(c->latestMessageFrom("guide1")->messageId, "h29");
    EXPECT_EQ(c->latestMessageFrom("traveller1")->messageId, "h27");
    EXPECT_EQ(c->latestMessageFromOthers()->messageId, "h29");
    EXPECT_EQ(c->latestMessageFrom("nobody"), nullptr);

    // The limit of 1300 lies just past h29 at 1290, so all 30 messages qualify and the newest
    // twenty, h10 to h29, are returned.
    auto page = c->loadNumbersOfMessages(20, 1000 + 30 * 10);
    ASSERT_EQ(page.size(), 20u);
    EXPECT_EQ(page.front()->messageId, "h10");
    // The same object as the newest message fetched before. Two copies of one message could drift
    // apart when one of them is marked as read.
    EXPECT_EQ(page.back().get(), latest.get());
    // Passing the time of the page's first message gives the page before it. The limit is
    // exclusive, so h10 at 1100 does not appear twice.
    auto older = c->loadNumbersOfMessages(20, page.front()->timestamp);
    ASSERT_EQ(older.size(), 10u);
    EXPECT_EQ(older.front()->messageId, "h0");
    EXPECT_EQ(older.back()->messageId, "h9");
    EXPECT_EQ(c->messageWithId("h12").get(), page[2].get());
    EXPECT_EQ(c->messageWithId("none"), nullptr);

    // The page starts at h10, so h26 is page[16], whose flag is checked below; the unread count
    // falls from 5 to 4.
    EXPECT_TRUE(c->markMessageAsRead("h26"));
    EXPECT_EQ(c->unreadMessagesCount(), 4);
    EXPECT_TRUE(page[16]->isRead);  // the held object changed with the store
    // At 2000 it is newer than h29 at 1290, so both the newest message and the partner's newest
    // have to change to it.
    auto fresh = Message::make("h30", "guide1", "traveller1", {MessageBody::makeText("t30")});
    fresh->timestamp = 2000;
    c->addMessage(fresh);
    EXPECT_EQ(c->latestMessage().get(), fresh.get());
    EXPECT_EQ(c->latestMessageFrom("guide1").get(), fresh.get());
    EXPECT_EQ(c->messageCount(), 31u);
    EXPECT_TRUE(c->removeMessage("h0"));
    EXPECT_FALSE(c->removeMessage("h0"));
    c->markAllMessagesAsRead();
    EXPECT_EQ(c->unreadMessagesCount(), 0);
    EXPECT_TRUE(page[19]->isRead);

    auto all = c->loadAllMessages();
    // 30 stored, one added and one removed leave 30.
    ASSERT_EQ(all.size(), 30u);
    EXPECT_EQ(all.front()->messageId, "h1");
    // With h0 removed the list starts at h1, so index 11 is h12, the object already handed out as
    // page[2].
    EXPECT_EQ(all[11].get(), page[2].get());
    EXPECT_EQ(all.back().get(), fresh.get());
    for (const auto& m : all) EXPECT_TRUE(m->isRead) << m->messageId;
    EXPECT_EQ(c->unreadMessagesCount(), 0);
}

// The program ended before the stand-in answered its sends: at the next start
// of a client on the same store each message left being delivered is sent
// again, and the one whose file is gone fails with its resend offered.
TEST_F(ChatClientTest, WhatWasBeingSentWhenTheProgramEndedIsSentAgainAtTheNextStart) {
    chat.setIsAutoLoginEnabled(true);
    loginAs(chat, "traveller1");
    const std::string picture = dataDir->path() + "/picture.png";
    std::vector<uint8_t> px(8 * 8 * 4, 200);
    ASSERT_TRUE(writePng(Image(8, 8, px), picture));
    // From here to the reset nothing is drained, so the three sends are stored as still being
    // delivered.
    const std::string text = sendText(chat, "guide1", "在吗")->messageId;
    const std::string pic = chat.sendMessage(Message::make("guide1", MessageBody::makeImageFile(picture)))->messageId;
    const std::string other = sendText(chat, "guide2", "明天见")->messageId;
    // A received message on the same store, to show that the next start sends again only what the
    // account itself was sending.
    auto received = chat.deliverMessage("guide1", MessageBody::makeText("你好"));
    chat.resetForTests();  // ended before any answer
    // Removed after the send was stored but before the next client starts, so the picture cannot
    // be found when it is sent again.
    ASSERT_TRUE(removeFile(picture));

    ChatClient again;
    auto heard = std::make_shared<RecordingDelegate>();
    // Added before the drain: the resends begin with the new client, but their answers wait for
    // the run loop, so the delegate hears them all.
    again.addDelegate(heard);
    ASSERT_TRUE(again.isLoggedIn());
    drain();
    std::vector<std::string> sent;
    for (const auto& m : again.sentMessages()) sent.push_back(m->messageId);
    // The order of the original sends is kept across both conversations, and the picture counts as
    // an attempt although it fails.
    EXPECT_EQ(sent, (std::vector<std::string>{text, pic, other}));
    auto conv = again.existingConversation("guide1");
    ASSERT_TRUE(conv);
    EXPECT_EQ(conv->messageWithId(text)->deliveryState, DeliveryState::Delivered);
    EXPECT_EQ(conv->messageWithId(pic)->deliveryState, DeliveryState::Failed);
    EXPECT_EQ(again.existingConversation("guide2")->messageWithId(other)->deliveryState, DeliveryState::Delivered);
    EXPECT_EQ(conv->messageWithId(received->messageId)->deliveryState, DeliveryState::Delivered);
    // In the order of the sends: the text delivered, the picture failed, the text to guide2
    // delivered. The picture's error is therefore the one at index 1.
    EXPECT_EQ(heard->calls, (std::vector<std::string>{"didSend:2", "didSend:3", "didSend:2"}));
    ASSERT_EQ(heard->errors.size(), 3u);
    ASSERT_TRUE(heard->errors[1]);
    EXPECT_EQ(heard->errors[1]->code, chaterror::AttachmentNotFound);

    // The failed picture is settled as well and is not tried at every start; sending it again is
    // left to an explicit resend.
    ChatClient third;
    ASSERT_TRUE(third.isLoggedIn());
    drain();
    EXPECT_TRUE(third.sentMessages().empty()) << "nothing is left being delivered";
}
