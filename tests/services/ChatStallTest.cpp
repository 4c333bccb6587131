// Two messaging clients, a traveller's and a guide's, chat through a sample
// server that stalls: its process is stopped (SIGSTOP) while they send and
// read, then goes on, or is killed and started again. Whatever the stall,
// every message ends delivered once, in the order sent, on both sides and in
// the history; none shows failed that the partner has; every read receipt
// arrives, also when a program ends during the stall.

#include <gtest/gtest.h>

#include <chrono>

#include "SampleData.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"
#include "platform/media/Image.h"
#include "platform/services/ChatClient.h"
#include "services/ServicesFixture.h"
#include "support/RelayCalls.h"
#include "support/SampleServerProcess.h"
#include "support/SampleWorldCalls.h"
#include "support/TempDir.h"
#include "support/Waits.h"

using namespace plat;

namespace {

const std::string kTraveller = std::string("yt") + sample::kTravellerUid;
const std::string kGuide = "xiaojiu1001";
// What each try waits for its answer in these tests (real seconds): a stall
// of a few of them runs out several tries quickly.
constexpr double kTry = 1;
// What a try waits once the server goes on: as long as a loaded machine may
// need to answer it, so only a stall runs the tries out.
constexpr double kTryOnceBack = testsupport::kServerWait;

struct Heard : ChatClientDelegate {
    std::vector<std::string> sends;     // "ID:delivered" or "ID:failed", in order
    std::vector<std::string> receipts;  // ids read by the other side
    void didSendMessage(const MessagePtr& m, const std::optional<ChatError>& e) override {
        sends.push_back(m->messageId + (e ? ":failed" : ":delivered"));
    }
    void didReceiveHasReadResponse(const ReadReceipt& r) override { receipts.push_back(r.messageId); }
};

class ChatStall : public servicestest::ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        server = std::make_unique<testsupport::ServerProcess>(serverFolder.path());
        url = server->base();
        open(traveller, travellerHears);
        open(guide, guideHears);
    }
    void TearDown() override {
        server->resume();
        guide.resetForTests();
        ServicesFixture::TearDown();
    }
    void open(ChatClient& c, const std::shared_ptr<Heard>& heard, double trySeconds = kTry) {
        c.setServiceUrl(url, 0, 1, trySeconds);
        c.addDelegate(heard);
    }
    void logIn(ChatClient& c, const std::string& account, const char* password) {
        std::optional<ChatError> error{ChatError{-1, "no answer"}};
        c.login(account, md5Hex(password), [&](const Value&, const std::optional<ChatError>& e) { error = e; });
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !error || error->code != -1; }, testsupport::kServerWait));
        ASSERT_FALSE(error) << error->description;
        c.setIsAutoLoginEnabled(true);
    }
    // Turns of the run loop and seconds of its clock (polls, pauses between
    // tries) until the condition holds; false when a loaded machine's bound passed.
    bool settle(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kServerWait);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            RunLoop::main().runUntil(done, 0.2);
            if (!done()) RunLoop::main().advance(1);
        }
        return true;
    }
    // The stall goes on: each try in flight waits out its time, then its pause.
    void passTries(int n) {
        for (int i = 0; i < n; ++i) {
            RunLoop::main().runUntil([] { return false; }, kTry + 0.5);
            RunLoop::main().advance(31);
        }
    }
    static std::vector<std::string> idsOf(const std::vector<MessagePtr>& list) {
        std::vector<std::string> ids;
        for (const auto& m : list) ids.push_back(m->messageId);
        return ids;
    }
    std::vector<std::string> heldBy(ChatClient& c, const std::string& partner) {
        auto conv = c.existingConversation(partner);
        return conv ? idsOf(conv->loadAllMessages()) : std::vector<std::string>{};
    }
    // The messages the relay's history holds from `from` to the account of
    // that phone, in its order, as that account's sync reads them.
    std::vector<std::string> historyFrom(const std::string& from, const char* receiverPhone) {
        testsupport::CallsTo calls(url.substr(std::string("http://").size()));
        calls.logIn(receiverPhone);
        const Value answer = calls.post("/hx/hisMessage", Value::object(), calls.lastCookie)["respBody"];
        std::vector<std::string> ids;
        for (const auto& item : answer["accept_msg"].items()) {
            const Value m = Value::parse(item["MESSAGES"].stringValue()).value_or(Value());
            if (m["from"].stringValue() == from) ids.push_back(m["msg_id"].stringValue());
        }
        return ids;
    }
    std::string tokenOf(ChatClient& c) {
        Database store;
        if (!store.open(c.storePath())) return {};
        auto st = store.prepare("SELECT value FROM settings WHERE key = 'serviceToken'");
        return st.step() ? st.text(0) : std::string();
    }
    static bool allIn(const std::vector<MessagePtr>& list, DeliveryState state) {
        return std::all_of(list.begin(), list.end(), [&](const MessagePtr& m) { return m->deliveryState == state; });
    }

    testsupport::TempDir serverFolder;
    std::unique_ptr<testsupport::ServerProcess> server;
    std::string url;
    ChatClient& traveller = ChatClient::shared();
    testsupport::TempDir guideDevice;
    ChatClient guide{guideDevice.path()};
    std::shared_ptr<Heard> travellerHears = std::make_shared<Heard>();
    std::shared_ptr<Heard> guideHears = std::make_shared<Heard>();
};

// Texts, a picture and a voice sent into a stall of several unanswered
// tries: being delivered all through it, then delivered once each, in the
// order sent, on both sides and in the history. The guide reads them in a
// second stall and its program ends before the relay answers: at its next
// start every receipt goes again and reaches the traveller.
TEST_F(ChatStall, WhatIsSentIntoAStallArrivesOnceInItsOrderAndEveryReceiptComes) {
    ASSERT_NO_FATAL_FAILURE(logIn(traveller, kTraveller, sample::kTravellerPassword));
    ASSERT_NO_FATAL_FAILURE(logIn(guide, kGuide, sample::kGuidePassword));

    std::vector<uint8_t> px(64 * 48 * 4, 120);
    auto picture = traveller.makeImageBody(Image(64, 48, px), 0.7);
    ASSERT_TRUE(picture);
    // Where the chat records its voices: only its own files are uploaded.
    const std::string voicePath = AppDirs::library() + "/appdata/chatbuffer/voice.amr";
    ASSERT_TRUE(makeDirectories(AppDirs::library() + "/appdata/chatbuffer"));
    ASSERT_TRUE(writeFileAtomically(voicePath, std::string("#!AMR\n") + std::string(200, '\x3c')));

    server->pause();
    std::vector<MessagePtr> sent;
    for (MessageBody body : {MessageBody::makeText("S2-01"), MessageBody::makeText("S2-02"), *picture,
                             MessageBody::makeText("S2-04"), MessageBody::makeVoice(voicePath, "audio", 2),
                             MessageBody::makeText("S2-06")}) {
        sent.push_back(traveller.sendMessage(Message::make(kGuide, body)));
        clock->set(clock->now() + 1);
    }
    passTries(4);
    EXPECT_TRUE(allIn(sent, DeliveryState::Delivering)) << "a stall fails nothing";
    EXPECT_TRUE(travellerHears->sends.empty());

    server->resume();
    traveller.setServiceUrl(url, 0, 1, kTryOnceBack);
    ASSERT_TRUE(settle([&] { return allIn(sent, DeliveryState::Delivered) && heldBy(guide, kTraveller).size() == sent.size(); }));
    std::vector<std::string> delivered;
    for (const auto& m : sent) delivered.push_back(m->messageId + ":delivered");
    EXPECT_EQ(travellerHears->sends, delivered) << "each answered once, delivered";
    EXPECT_EQ(heldBy(guide, kTraveller), idsOf(sent)) << "the guide has them in the order sent";
    EXPECT_EQ(heldBy(traveller, kGuide), idsOf(sent));
    EXPECT_EQ(historyFrom(kTraveller, sample::kGuidePhone), idsOf(sent)) << "and so has the history";
    auto got = guide.existingConversation(kTraveller)->loadAllMessages();
    EXPECT_EQ(got[2]->kind(), BodyKind::Image);
    EXPECT_EQ(got[4]->kind(), BodyKind::Voice);

    // The guide reads them while the server stalls again, and its program ends.
    server->pause();
    for (const auto& m : got) guide.sendReadAck(m);
    passTries(2);
    guide.resetForTests();
    server->resume();
    ChatClient again{guideDevice.path()};
    again.setServiceUrl(url, 0, 1, kTryOnceBack);
    ASSERT_TRUE(again.isLoggedIn());
    ASSERT_TRUE(settle([&] { return travellerHears->receipts.size() >= sent.size(); }));
    std::vector<std::string> receipts = travellerHears->receipts;
    std::sort(receipts.begin(), receipts.end());
    receipts.erase(std::unique(receipts.begin(), receipts.end()), receipts.end());
    std::vector<std::string> ids = idsOf(sent);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(receipts, ids) << "every receipt reached the sender";
    for (const auto& m : sent) EXPECT_TRUE(m->isReadAcked) << m->messageId;
    // Answered: none is kept to go again.
    ASSERT_TRUE(settle([&] {
        Database store;
        if (!store.open(again.storePath())) return false;
        auto st = store.prepare("SELECT COUNT(*) FROM receipts");
        return st.step() && st.integer(0) == 0;
    }));
    again.resetForTests();
}

// A stall longer than the tries: the message shows failed. The relay took it
// after all (a try's request it answered only once it went on, its answer
// lost), the guide reads it, and the receipt shows it delivered; another one
// failed so, sent again by a tap, is answered "taken" and shows delivered.
// The guide has each once.
TEST_F(ChatStall, AMessageShownFailedThatThePartnerHasShowsDelivered) {
    ASSERT_NO_FATAL_FAILURE(logIn(traveller, kTraveller, sample::kTravellerPassword));
    ASSERT_NO_FATAL_FAILURE(logIn(guide, kGuide, sample::kGuidePassword));
    const std::string token = tokenOf(traveller);
    ASSERT_FALSE(token.empty());

    server->pause();
    auto first = traveller.sendMessage(Message::make(kGuide, MessageBody::makeText("S3-01")));
    auto second = traveller.sendMessage(Message::make(kGuide, MessageBody::makeText("S3-02")));
    // Ten tries each, none answered.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kServerWait * 2);
    while (second->deliveryState != DeliveryState::Failed && std::chrono::steady_clock::now() < until) {
        RunLoop::main().runUntil([&] { return second->deliveryState == DeliveryState::Failed; }, kTry / 2);
        RunLoop::main().advance(30);
    }
    ASSERT_EQ(second->deliveryState, DeliveryState::Failed);
    EXPECT_EQ(first->deliveryState, DeliveryState::Failed) << "its tries ran out";
    server->resume();
    traveller.setServiceUrl(url, 0, 1, kTryOnceBack);
    guide.setServiceUrl(url, 0, 1, kTryOnceBack);

    // What the relay took from the stalled requests, as they would have sent it.
    // Sent on connections of their own: those kept from before the stall sat
    // quiet past the server's idle time, and it closes them as it goes on (a
    // raw call sent on one just then is lost; the chat's own meet it as a
    // phone does).
    HttpClient::closeIdleConnections();
    for (const auto& m : {first, second}) {
        auto wire = Value::object({{"message", Value::object({{"id", m->messageId},
                                                              {"to", kGuide},
                                                              {"bodies", Value::array({Value::object(
                                                                             {{"kind", 1}, {"text", m->firstBody()->text}})})}})}});
        const std::string body = testsupport::relayCall(url, "/im/send", token, wire.toJson()).body;
        ASSERT_TRUE(Value::parse(body).value_or(Value())["ok"].boolValue()) << body;
    }
    ASSERT_TRUE(settle([&] { return heldBy(guide, kTraveller).size() == 2; }));
    auto theirs = guide.existingConversation(kTraveller)->messageWithId(first->messageId);
    ASSERT_TRUE(theirs);
    guide.sendReadAck(theirs);
    ASSERT_TRUE(settle([&] { return first->deliveryState == DeliveryState::Delivered; }));
    EXPECT_TRUE(first->isReadAcked);

    traveller.resendMessage(second);
    ASSERT_TRUE(settle([&] { return second->deliveryState == DeliveryState::Delivered; }));
    EXPECT_EQ(travellerHears->sends.back(), second->messageId + ":delivered");
    // A few more rounds: nothing comes twice.
    for (int i = 0; i < 3; ++i) {
        RunLoop::main().runUntil([] { return false; }, 0.2);
        RunLoop::main().advance(1);
    }
    EXPECT_EQ(heldBy(guide, kTraveller), (std::vector<std::string>{first->messageId, second->messageId}));
    // Both show so at the next start too.
    traveller.resetForTests();
    ChatClient again;
    again.setServiceUrl(url, 0, 1, kTryOnceBack);
    ASSERT_TRUE(again.isLoggedIn());
    for (const auto& m : {first, second})
        EXPECT_EQ(again.existingConversation(kGuide)->messageWithId(m->messageId)->deliveryState, DeliveryState::Delivered);
    again.resetForTests();
}

// A stall shorter than a try's time but longer than the server keeps an idle
// connection (10 s), as a phone meets it: the messages sent into it go once
// the server goes on, in their order, and none is ever shown failed.
TEST_F(ChatStall, AShortStallFailsNothing) {
    travellerHears = std::make_shared<Heard>();
    open(traveller, travellerHears, 30);
    ASSERT_NO_FATAL_FAILURE(logIn(traveller, kTraveller, sample::kTravellerPassword));
    ASSERT_NO_FATAL_FAILURE(logIn(guide, kGuide, sample::kGuidePassword));
    auto before = traveller.sendMessage(Message::make(kGuide, MessageBody::makeText("before")));
    ASSERT_TRUE(settle([&] { return before->deliveryState == DeliveryState::Delivered; }));

    server->pause();
    std::vector<MessagePtr> sent = {before};
    for (const char* text : {"S1-01", "S1-02", "S1-03"}) {
        sent.push_back(traveller.sendMessage(Message::make(kGuide, MessageBody::makeText(text))));
        clock->set(clock->now() + 1);
    }
    RunLoop::main().runUntil([] { return false; }, 12);
    server->resume();
    ASSERT_TRUE(settle([&] { return allIn(sent, DeliveryState::Delivered) && heldBy(guide, kTraveller).size() == sent.size(); }));
    for (const auto& s : travellerHears->sends) EXPECT_EQ(s.find(":failed"), std::string::npos) << s;
    EXPECT_EQ(heldBy(guide, kTraveller), idsOf(sent));
}

// Both sides end during a stall: the server is killed and started again on
// its folder and port, the sender's program ends and starts again on its
// data. What it was sending goes again in its order; the traveller gets
// each once, in that order.
TEST_F(ChatStall, AServerAndASenderEndedMidStallLoseAndRepeatNothing) {
    ASSERT_NO_FATAL_FAILURE(logIn(traveller, kTraveller, sample::kTravellerPassword));
    ASSERT_NO_FATAL_FAILURE(logIn(guide, kGuide, sample::kGuidePassword));
    server->pause();
    std::vector<std::string> ids;
    for (const char* text : {"G-1", "G-2", "G-3", "G-4"}) {
        ids.push_back(guide.sendMessage(Message::make(kTraveller, MessageBody::makeText(text)))->messageId);
        clock->set(clock->now() + 1);
    }
    passTries(2);
    guide.resetForTests();
    const int port = server->port();
    server->kill();
    server = std::make_unique<testsupport::ServerProcess>(serverFolder.path(), port);
    ASSERT_EQ(server->base(), url);

    ChatClient again{guideDevice.path()};
    auto hears = std::make_shared<Heard>();
    again.addDelegate(hears);
    again.setServiceUrl(url, 0, 1, kTryOnceBack);
    ASSERT_TRUE(again.isLoggedIn());
    ASSERT_TRUE(settle([&] { return hears->sends.size() == ids.size() && heldBy(traveller, kGuide).size() == ids.size(); }));
    std::vector<std::string> delivered;
    for (const auto& id : ids) delivered.push_back(id + ":delivered");
    EXPECT_EQ(hears->sends, delivered);
    EXPECT_EQ(heldBy(traveller, kGuide), ids);
    EXPECT_EQ(historyFrom(kGuide, sample::kTravellerPhone), ids);
    again.resetForTests();
}

}  // namespace
