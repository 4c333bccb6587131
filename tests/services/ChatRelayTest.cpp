// Two messaging clients, a traveller's and a guide's, in one process against
// one sample server: what one sends reaches the other through the sample
// world's messaging service, files included, and only the accounts the
// sample server handed out get in.

#include <gtest/gtest.h>

#include <set>

#include "support/Waits.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"
#include "platform/http/HttpClient.h"
#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"
#include "platform/services/ChatClient.h"
#include "services/ServicesFixture.h"
#include "account/YTSetUpViewController.h"
#include "platform/foundation/Bundle.h"
#include "support/RelayCalls.h"
#include "support/SampleWorldCalls.h"
#include "support/TempDir.h"

using namespace plat;

namespace {

const std::string kTraveller = std::string("yt") + sample::kTravellerUid;
const std::string kGuide = "xiaojiu1001";

struct Recorder : ChatClientDelegate {
    std::vector<std::string> calls;
    std::vector<MessagePtr> received;
    std::vector<std::string> receipts;
    void didReceiveMessage(const MessagePtr& m) override {
        calls.push_back("message");
        received.push_back(m);
    }
    void willReceiveOfflineMessages() override { calls.push_back("willOffline"); }
    void didReceiveOfflineMessages(const std::vector<MessagePtr>& list) override {
        calls.push_back("offline:" + std::to_string(list.size()));
        received.insert(received.end(), list.begin(), list.end());
    }
    void didFinishedReceiveOfflineMessages() override { calls.push_back("finishOffline"); }
    void didLoginFromOtherDevice() override { calls.push_back("otherDevice"); }
    void didAutoLoginWithInfo(const Value&, const std::optional<ChatError>& e) override {
        calls.push_back(e ? "autoLoginFailed" : "autoLogin");
    }
    void didReceiveHasReadResponse(const ReadReceipt& r) override { receipts.push_back(r.messageId); }
    void didSendMessage(const MessagePtr& m, const std::optional<ChatError>& e) override {
        calls.push_back(m->messageId + (e ? ":failed" : ":delivered"));
    }
};

class ChatRelay : public servicestest::ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        url = "http://" + server.hostPort();
        traveller.setServiceUrl(url, 0, 1);
        guide.setServiceUrl(url, 0, 1);
        traveller.addDelegate(travellerHears);
        guide.addDelegate(guideHears);
    }
    void TearDown() override {
        guide.resetForTests();
        ServicesFixture::TearDown();
    }

    // Requests answered and every poll due taken, a few rounds of the poll clock.
    void exchange(int rounds = 3) {
        for (int i = 0; i < rounds; ++i) {
            ASSERT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));
            RunLoop::main().advance(1);
        }
        ASSERT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));
    }
    std::optional<ChatError> login(ChatClient& c, const std::string& account, const std::string& password) {
        std::optional<ChatError> error{ChatError{-1, "no answer"}};
        c.login(account, password, [&](const Value&, const std::optional<ChatError>& e) { error = e; });
        EXPECT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));
        return error;
    }
    static std::string md5(const char* password) { return md5Hex(password); }
    static std::string bytesOf(const std::string& path) {
        std::string b;
        readFile(path, b);
        return b;
    }
    // A raw call to the service, as a client that is not the program would make.
    HttpResponse call(const std::string& path, const std::string& token, const std::string& body,
                      const std::string& method = "POST") {
        return testsupport::relayCall(url, path, token, body, method);
    }
    std::string tokenFor(const std::string& account, const char* password, const std::string& device) {
        auto res = call("/im/login", {},
                        Value::object({{"account", account}, {"password", md5(password)}, {"device", device}}).toJson());
        return Value::parse(res.body).value_or(Value())["token"].stringValue();
    }

    sample::SampleServer server;
    std::string url;
    ChatClient& traveller = ChatClient::shared();
    testsupport::TempDir guideDevice;
    ChatClient guide{guideDevice.path()};
    std::shared_ptr<Recorder> travellerHears = std::make_shared<Recorder>();
    std::shared_ptr<Recorder> guideHears = std::make_shared<Recorder>();
};

TEST_F(ChatRelay, EveryKindReachesTheGuideInOrderAndTheAnswerAndReadStateComeBack) {
    ASSERT_FALSE(login(traveller, kTraveller, md5(sample::kTravellerPassword)));
    ASSERT_FALSE(login(guide, kGuide, md5(sample::kGuidePassword)));
    exchange();

    const Value ext = Value::object({{"user", Value::object({{"hx_id", kTraveller}, {"realName", "旅行者小云"}})},
                                     {"time", "1709640000000"}});
    std::vector<uint8_t> px(400 * 300 * 4, 180);
    auto picture = traveller.makeImageBody(Image(400, 300, px), 0.6);
    ASSERT_TRUE(picture);
    // Where the chat records its voices: only its own files are uploaded.
    const std::string voicePath = AppDirs::library() + "/appdata/chatbuffer/voice.amr";
    ASSERT_TRUE(makeDirectories(AppDirs::library() + "/appdata/chatbuffer"));
    ASSERT_TRUE(writeFileAtomically(voicePath, std::string("#!AMR\n") + std::string(320, '\x3c')));

    std::vector<MessagePtr> sent;
    auto send = [&](MessageBody body) {
        sent.push_back(traveller.sendMessage(Message::make(kGuide, std::move(body), ChatType::Chat, ext)));
        clock->set(clock->now() + 1);  // one second apart
    };
    send(MessageBody::makeText("你好，小九！"));
    send(MessageBody::makeText("[):]"));  // an emoticon, in its code
    send(*picture);
    send(MessageBody::makeVoice(voicePath, "audio", 3));
    send(MessageBody::makeLocation(35.68, 139.76, "东京站"));
    exchange();
    for (const auto& m : sent) EXPECT_EQ(m->deliveryState, DeliveryState::Delivered) << m->messageId;

    // The guide has them, in order, from the traveller, with their extension.
    auto conv = guide.existingConversation(kTraveller);
    ASSERT_TRUE(conv);
    auto got = conv->loadAllMessages();
    ASSERT_EQ(got.size(), 5u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i]->messageId, sent[i]->messageId);
        EXPECT_EQ(got[i]->from, kTraveller);
        EXPECT_FALSE(got[i]->isRead);
        EXPECT_EQ(got[i]->ext["user"]["realName"].stringValue(), "旅行者小云");
    }
    EXPECT_EQ(guideHears->calls, (std::vector<std::string>(5, "message")));
    EXPECT_EQ(got[0]->firstBody()->text, "你好，小九！");
    EXPECT_EQ(got[1]->firstBody()->text, "[):]");
    // The picture's thumbnail and the voice came at once, the very bytes sent,
    // into the guide's own files; the picture itself when asked for.
    const MessageBody& pic = *got[2]->firstBody();
    EXPECT_EQ(pic.kind, BodyKind::Image);
    EXPECT_EQ(pic.thumbnailDownloadState, DownloadState::Succeeded);
    EXPECT_EQ(bytesOf(pic.thumbnailLocalPath), bytesOf(picture->thumbnailLocalPath));
    EXPECT_EQ(pic.thumbnailLocalPath.rfind(guideDevice.path(), 0), 0u);
    EXPECT_DOUBLE_EQ(pic.width, 400);
    EXPECT_DOUBLE_EQ(pic.thumbnailWidth, 200);
    EXPECT_EQ(pic.attachmentDownloadState, DownloadState::Pending);
    bool fetched = false;
    guide.fetchMessage(got[2], [&](const MessagePtr&, const std::optional<ChatError>& e) { fetched = !e; });
    ASSERT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));
    EXPECT_TRUE(fetched);
    EXPECT_EQ(bytesOf(got[2]->firstBody()->localPath), bytesOf(picture->localPath));
    const MessageBody& voice = *got[3]->firstBody();
    EXPECT_EQ(voice.kind, BodyKind::Voice);
    EXPECT_EQ(voice.duration, 3);
    EXPECT_EQ(voice.attachmentDownloadState, DownloadState::Succeeded);
    EXPECT_EQ(bytesOf(voice.localPath), bytesOf(voicePath));
    EXPECT_EQ(voice.localPath.substr(voice.localPath.size() - 4), ".amr");
    const MessageBody& place = *got[4]->firstBody();
    EXPECT_EQ(place.kind, BodyKind::Location);
    EXPECT_DOUBLE_EQ(place.latitude, 35.68);
    EXPECT_EQ(place.address, "东京站");

    // The guide reads the text and the voice and answers.
    guide.sendReadAck(got[0]);
    guide.sendReadAck(got[3]);
    auto answer = guide.sendMessage(Message::make(kTraveller, MessageBody::makeText("欢迎来东京！")));
    exchange();
    EXPECT_EQ(answer->deliveryState, DeliveryState::Delivered);
    auto mine = traveller.existingConversation(kGuide);
    ASSERT_TRUE(mine);
    auto back = mine->latestMessage();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->firstBody()->text, "欢迎来东京！");
    EXPECT_EQ(back->from, kGuide);
    EXPECT_EQ(travellerHears->receipts, (std::vector<std::string>{sent[0]->messageId, sent[3]->messageId}));
    EXPECT_TRUE(mine->messageWithId(sent[0]->messageId)->isReadAcked);
    EXPECT_TRUE(mine->messageWithId(sent[3]->messageId)->isReadAcked);
    EXPECT_FALSE(mine->messageWithId(sent[1]->messageId)->isReadAcked);
}

// What the chat screen's first page (the conversation's newest) shows.
static std::vector<std::string> firstPage(ChatClient& c, const std::string& partner) {
    std::vector<std::string> texts;
    auto conv = c.existingConversation(partner);
    if (!conv) return texts;
    for (const auto& m : conv->loadMessagesBefore(20, nullptr)) texts.push_back(m->firstBody()->text);
    return texts;
}

// The page ending at the device's now: a received message is never placed
// after it, so none waits for the clock to be seen where time bounds a page.
static std::vector<std::string> pageEndingNow(ChatClient& c, const std::string& partner) {
    std::vector<std::string> texts;
    auto conv = c.existingConversation(partner);
    if (!conv) return texts;
    const long long now = static_cast<long long>(RunLoop::main().clock().wallNow() * 1000);
    for (const auto& m : conv->loadNumbersOfMessages(20, now + 1)) texts.push_back(m->firstBody()->text);
    return texts;
}

TEST_F(ChatRelay, NoSendersClockHidesAMessageOrPutsItOutOfOrder) {
    ASSERT_FALSE(login(traveller, kTraveller, md5(sample::kTravellerPassword)));
    ASSERT_FALSE(login(guide, kGuide, md5(sample::kGuidePassword)));
    exchange();
    // The guide's clock, ahead of or behind the service's, by minutes or days.
    const long long offsets[] = {120000, -120000, 86400000, -86400000, 0};
    std::vector<std::string> expected;
    for (size_t i = 0; i < std::size(offsets); ++i) {
        const std::string mine = "t" + std::to_string(i), theirs = "g" + std::to_string(i);
        traveller.sendMessage(Message::make(kGuide, MessageBody::makeText(mine)));
        exchange(1);
        auto reply = Message::make(kTraveller, MessageBody::makeText(theirs));
        reply->timestamp = static_cast<long long>(clock->wallNow() * 1000) + offsets[i];
        guide.sendMessage(reply);
        exchange(2);
        expected.push_back(mine);
        expected.push_back(theirs);
        SCOPED_TRACE("offset " + std::to_string(offsets[i]));
        EXPECT_EQ(firstPage(traveller, kGuide), expected);
        EXPECT_EQ(pageEndingNow(traveller, kGuide), expected);
    }
    // The guide's side holds the traveller's in the order sent.
    auto conv = guide.existingConversation(kTraveller);
    ASSERT_TRUE(conv);
    long long before = 0;
    for (const auto& m : conv->loadAllMessages())
        if (m->from == kTraveller) {
            EXPECT_GE(m->timestamp, before);
            before = m->timestamp;
        }
}

TEST_F(ChatRelay, AReceiverWhoseClockIsBehindTheServicesSeesEveryMessage) {
    ASSERT_FALSE(login(traveller, kTraveller, md5(sample::kTravellerPassword)));
    ASSERT_FALSE(login(guide, kGuide, md5(sample::kGuidePassword)));
    exchange();
    for (const char* text : {"一", "二", "三"}) {
        guide.sendMessage(Message::make(kTraveller, MessageBody::makeText(text)));
        ASSERT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));
    }
    // Stamped by the service; the receiver's clock is then set two minutes back.
    clock->setWall(clock->wallNow() - 120);
    exchange();
    EXPECT_EQ(firstPage(traveller, kGuide), (std::vector<std::string>{"一", "二", "三"}));
    // And what comes later follows them.
    guide.sendMessage(Message::make(kTraveller, MessageBody::makeText("四")));
    exchange();
    EXPECT_EQ(firstPage(traveller, kGuide), (std::vector<std::string>{"一", "二", "三", "四"}));
}

// The traveller's program ran a day ahead while the two talked; started again
// on the same data with its clock set right, it shows the whole conversation,
// and what either side says next comes after it on both sides.
TEST_F(ChatRelay, AClockThatRanADayAheadAndIsSetRightHidesNothingAndPutsWhatComesNextLast) {
    clock->setWall(clock->wallNow() + 86400);
    ASSERT_FALSE(login(traveller, kTraveller, md5(sample::kTravellerPassword)));
    ASSERT_FALSE(login(guide, kGuide, md5(sample::kGuidePassword)));
    exchange();
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        const std::string mine = "ahead t" + std::to_string(i), theirs = "ahead g" + std::to_string(i);
        traveller.sendMessage(Message::make(kGuide, MessageBody::makeText(mine)));
        exchange(1);
        guide.sendMessage(Message::make(kTraveller, MessageBody::makeText(theirs)));
        exchange(2);
        expected.push_back(mine);
        expected.push_back(theirs);
    }
    ASSERT_EQ(firstPage(traveller, kGuide), expected);

    // The clock set right; the traveller's program starts again on its data.
    clock->setWall(clock->wallNow() - 86400);
    traveller.resetForTests();
    traveller.setServiceUrl(url, 0, 1);
    traveller.addDelegate(travellerHears);
    ASSERT_FALSE(login(traveller, kTraveller, md5(sample::kTravellerPassword)));
    exchange();
    EXPECT_EQ(firstPage(traveller, kGuide), expected) << "the conversation opened without its messages";

    guide.sendMessage(Message::make(kTraveller, MessageBody::makeText("answer after")));
    exchange();
    traveller.sendMessage(Message::make(kGuide, MessageBody::makeText("question after")));
    exchange();
    guide.sendMessage(Message::make(kTraveller, MessageBody::makeText("last word")));
    exchange();
    for (const char* t : {"answer after", "question after", "last word"}) expected.push_back(t);
    EXPECT_EQ(firstPage(traveller, kGuide), expected);
    EXPECT_EQ(traveller.existingConversation(kGuide)->latestMessage()->firstBody()->text, "last word");
    EXPECT_EQ(firstPage(guide, kTraveller), expected);
}

TEST_F(ChatRelay, ASyncedPictureAndVoiceAreFetchedWhereTheSyncNamesThem) {
    ASSERT_FALSE(login(traveller, kTraveller, md5(sample::kTravellerPassword)));
    ASSERT_FALSE(login(guide, kGuide, md5(sample::kGuidePassword)));
    exchange();
    std::vector<uint8_t> px(320 * 240 * 4, 90);
    auto picture = traveller.makeImageBody(Image(320, 240, px), 0.7);
    ASSERT_TRUE(picture);
    // Where the chat records its voices: only its own files are uploaded.
    const std::string voicePath = AppDirs::library() + "/appdata/chatbuffer/voice.amr";
    ASSERT_TRUE(makeDirectories(AppDirs::library() + "/appdata/chatbuffer"));
    ASSERT_TRUE(writeFileAtomically(voicePath, std::string("#!AMR\n") + std::string(200, '\x21')));
    auto sentPicture = traveller.sendMessage(Message::make(kGuide, *picture));
    auto sentVoice = traveller.sendMessage(Message::make(kGuide, MessageBody::makeVoice(voicePath, "audio", 2)));
    exchange();
    ASSERT_EQ(sentPicture->deliveryState, DeliveryState::Delivered);

    // The history the settings' sync reads, and the addresses it makes of it,
    // with the program's settings for a sample server on loopback.
    testsupport::CallsTo calls(server.hostPort());
    calls.logIn(sample::kTravellerPhone);
    const Value answer = calls.post("/hx/hisMessage", Value::object(), calls.lastCookie)["respBody"];
    const Value history = answer["send_msg"];
    Bundle::main().set("chatAttachmentHost", "127.0.0.1");
    Bundle::main().set("chatAttachmentPort", std::to_string(server.port()));
    std::map<std::string, Value> bodies;  // TYPE -> the exported body
    for (const auto& item : history.items()) {
        const Value m = Value::parse(item["MESSAGES"].stringValue()).value_or(Value());
        bodies[item["TYPE"].stringValue()] = m["payload"]["bodies"][0];
        // The relay's clock as the history answered: no later than it, the stamps.
        EXPECT_GE(answer["now"].intValue(), m["timestamp"].intValue());
        EXPECT_GT(m["timestamp"].intValue(), 0);
    }
    ASSERT_TRUE(bodies.count("img") && bodies.count("audio")) << history.toJson();

    const struct {
        const char* type;
        BodyKind kind;
        bool thumbnail;
        std::string expected;
    } cases[] = {
        {"img", BodyKind::Image, true, bytesOf(sentPicture->firstBody()->localPath)},
        {"audio", BodyKind::Voice, false, bytesOf(voicePath)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Value dict = bodies[c.type];
        const std::string address = YTSetUpViewController::attachmentAddress(dict["url"].stringValue());
        EXPECT_EQ(address.rfind("http://127.0.0.1:" + std::to_string(server.port()) + "/chatAttachment/", 0), 0u) << address;
        dict.set("url", address);
        auto rebuilt = Message::make(Message::newMessageId(), kTraveller, kGuide, {MessageBody::fromDictionary(c.kind, dict)});
        rebuilt->conversationChatter = kGuide;
        traveller.insertMessage(rebuilt);
        std::optional<ChatError> error{ChatError{-1, "no answer"}};
        auto done = [&](const MessagePtr&, const std::optional<ChatError>& e) { error = e; };
        if (c.thumbnail) traveller.fetchMessageThumbnail(rebuilt, done);
        else traveller.fetchMessage(rebuilt, done);
        ASSERT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));
        ASSERT_FALSE(error) << error->description;
        const MessageBody& b = *rebuilt->firstBody();
        EXPECT_EQ(bytesOf(c.thumbnail ? b.thumbnailLocalPath : b.localPath), c.expected) << "the one sent";
        // Without the session of an account it was sent by or to, nothing.
        EXPECT_NE(call(address.substr(address.find("/chatAttachment/")), {}, {}, "GET").body, c.expected);
    }
    Bundle::main().reload();
}

TEST_F(ChatRelay, ARefusedAttachmentIsAnErrorStatusAndTheFetchKeepsNothing) {
    ASSERT_FALSE(login(traveller, kTraveller, md5(sample::kTravellerPassword)));
    ASSERT_FALSE(login(guide, kGuide, md5(sample::kGuidePassword)));
    exchange();
    // Where the chat records its voices: only its own files are uploaded.
    const std::string voicePath = AppDirs::library() + "/appdata/chatbuffer/voice.amr";
    ASSERT_TRUE(makeDirectories(AppDirs::library() + "/appdata/chatbuffer"));
    ASSERT_TRUE(writeFileAtomically(voicePath, std::string("#!AMR\n") + std::string(200, '\x21')));
    auto sent = traveller.sendMessage(Message::make(kGuide, MessageBody::makeVoice(voicePath, "audio", 2)));
    exchange();
    ASSERT_EQ(sent->deliveryState, DeliveryState::Delivered);
    const std::string remote = sent->firstBody()->remotePath;  // "/im/file/ID"
    const std::string id = remote.substr(remote.rfind('/') + 1);
    const std::string g = tokenFor(kGuide, sample::kGuidePassword, "other-device");
    // What the service answers a caller it will not give the file to.
    const struct {
        std::string path, token;
        int status;
    } refusals[] = {
        {"/im/file/" + id, "", 403},
        {"/chatAttachment/" + id, "", 403},
        {"/chatAttachment/" + id, "no-such-session", 403},
        {"/im/file/" + std::string(32, 'a'), g, 404},
        {"/chatAttachment/" + std::string(32, 'a'), g, 404},
        {"/chatAttachment/unknown.jpg", g, 404},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.path + (r.token.empty() ? " without a session" : ""));
        EXPECT_EQ(call(r.path, r.token, {}, "GET").status, r.status);
    }
    EXPECT_EQ(call("/chatAttachment/" + id, g, {}, "GET").body, bytesOf(voicePath)) << "the receiver gets it";

    // A client that is refused keeps nothing: its fetch fails.
    testsupport::TempDir strangerDevice;
    ChatClient stranger{strangerDevice.path()};
    stranger.setServiceUrl(url, 0, 1);  // never logged in: no session goes along
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    for (const std::string& address : {base + "/chatAttachment/" + id, base + "/chatAttachment/unknown.amr"}) {
        SCOPED_TRACE(address);
        Value dict = Value::object({{"url", address}, {"filename", "v.amr"}, {"length", 2}, {"file_length", 206}});
        auto rebuilt = Message::make(Message::newMessageId(), kGuide, kTraveller,
                                     {MessageBody::fromDictionary(BodyKind::Voice, dict)});
        rebuilt->conversationChatter = kGuide;
        stranger.insertMessage(rebuilt);
        std::optional<ChatError> error;
        bool answered = false;
        stranger.fetchMessage(rebuilt, [&](const MessagePtr&, const std::optional<ChatError>& e) {
            answered = true;
            error = e;
        });
        ASSERT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));
        ASSERT_TRUE(answered);
        EXPECT_TRUE(error);
        EXPECT_TRUE(rebuilt->firstBody()->localPath.empty());
        EXPECT_EQ(rebuilt->firstBody()->attachmentDownloadState, DownloadState::Failed);
    }
    stranger.resetForTests();
}

TEST_F(ChatRelay, WhatWaitsWhileAwayComesAsOfflineMessagesAtTheNextLogIn) {
    ASSERT_FALSE(login(traveller, kTraveller, md5(sample::kTravellerPassword)));
    ASSERT_FALSE(login(guide, kGuide, md5(sample::kGuidePassword)));
    exchange();
    guide.logoff(true);
    exchange();
    EXPECT_FALSE(guide.isLoggedIn());

    traveller.sendMessage(Message::make(kGuide, MessageBody::makeText("在吗？")));
    clock->set(clock->now() + 1);
    traveller.sendMessage(Message::make(kGuide, MessageBody::makeText("明天见")));
    exchange();
    EXPECT_TRUE(guideHears->calls.empty());

    ASSERT_FALSE(login(guide, kGuide, md5(sample::kGuidePassword)));
    exchange();
    EXPECT_EQ(guideHears->calls, (std::vector<std::string>{"willOffline", "offline:2", "finishOffline"}));
    auto conv = guide.existingConversation(kTraveller);
    ASSERT_TRUE(conv);
    ASSERT_EQ(conv->messageCount(), 2u);
    EXPECT_EQ(conv->loadAllMessages()[0]->firstBody()->text, "在吗？");
    EXPECT_EQ(conv->loadAllMessages()[1]->firstBody()->text, "明天见");
    // Taken once: later polls bring nothing again.
    exchange();
    EXPECT_EQ(guideHears->received.size(), 2u);
}

TEST_F(ChatRelay, AKeptSessionLogsInByItselfAtTheNextStartAndGetsWhatWaited) {
    ASSERT_FALSE(login(guide, kGuide, md5(sample::kGuidePassword)));
    guide.setIsAutoLoginEnabled(true);
    ASSERT_FALSE(login(traveller, kTraveller, md5(sample::kTravellerPassword)));
    exchange();
    guide.resetForTests();  // the guide's program ends

    traveller.sendMessage(Message::make(kGuide, MessageBody::makeText("到了吗？")));
    exchange();

    // The guide's program starts again on the same device.
    ChatClient again{guideDevice.path()};
    again.setServiceUrl(url, 0, 1);
    auto hears = std::make_shared<Recorder>();
    again.addDelegate(hears);
    EXPECT_TRUE(again.isLoggedIn());
    EXPECT_EQ(again.currentUsername(), kGuide);
    exchange();
    EXPECT_EQ(hears->calls, (std::vector<std::string>{"autoLogin", "willOffline", "offline:1", "finishOffline"}));
    again.resetForTests();
}

// The guide's program ends with five messages still going out; one of them
// had reached the service, whose answer never came back. At the next start
// each is sent again in its order under its own id: the traveller gets every
// one once, the one taken before ends delivered, and those that cannot go
// (an unknown account, a voice whose file is gone) end failed, to be sent again.
TEST_F(ChatRelay, WhatWasBeingSentWhenTheProgramEndedIsSentOnceOrFailedAtTheNextStart) {
    ASSERT_FALSE(login(guide, kGuide, md5(sample::kGuidePassword)));
    guide.setIsAutoLoginEnabled(true);
    ASSERT_FALSE(login(traveller, kTraveller, md5(sample::kTravellerPassword)));
    exchange();

    std::vector<uint8_t> px(64 * 48 * 4, 90);
    auto picture = guide.makeImageBody(Image(64, 48, px), 0.7);
    ASSERT_TRUE(picture);
    // Where the chat records its voices: only its own files are uploaded.
    const std::string voicePath = guideDevice.path() + "/appdata/chatbuffer/voice.amr";
    ASSERT_TRUE(makeDirectories(guideDevice.path() + "/appdata/chatbuffer"));
    ASSERT_TRUE(writeFileAtomically(voicePath, std::string("#!AMR\n") + std::string(320, '\x3c')));
    std::vector<std::string> ids;
    for (auto [to, body] : std::vector<std::pair<std::string, MessageBody>>{
             {kTraveller, MessageBody::makeText("一")},
             {kTraveller, MessageBody::makeText("二")},
             {kTraveller, *picture},
             {"nobody1", MessageBody::makeText("给谁")},
             {kTraveller, MessageBody::makeVoice(voicePath, "audio", 2)}}) {
        auto m = guide.sendMessage(Message::make(to, body));
        ASSERT_EQ(m->deliveryState, DeliveryState::Delivering);
        ids.push_back(m->messageId);
        clock->set(clock->now() + 1);
    }
    // The first reached the service; its answer was lost with the program.
    std::string token;
    {
        Database store;
        ASSERT_TRUE(store.open(guide.storePath()));
        auto st = store.prepare("SELECT value FROM settings WHERE key = 'serviceToken'");
        ASSERT_TRUE(st.step());
        token = st.text(0);
    }
    auto first = Value::object({{"message", Value::object({{"id", ids[0]},
                                                           {"to", kTraveller},
                                                           {"bodies", Value::array({Value::object({{"kind", 1}, {"text", "一"}})})}})}});
    ASSERT_TRUE(Value::parse(call("/im/send", token, first.toJson()).body).value_or(Value())["ok"].boolValue());
    guide.resetForTests();  // the program ends before anything else went out
    ASSERT_TRUE(removeFile(voicePath));

    // The next start, on the same device.
    ChatClient again{guideDevice.path()};
    again.setServiceUrl(url, 0, 1);
    auto hears = std::make_shared<Recorder>();
    again.addDelegate(hears);
    ASSERT_TRUE(again.isLoggedIn());
    exchange();
    std::vector<std::string> sentAgain;
    for (const auto& m : again.sentMessages()) sentAgain.push_back(m->messageId);
    EXPECT_EQ(sentAgain, ids) << "each once, in its order";
    auto state = [&](const std::string& chatter, const std::string& id) {
        auto c = again.existingConversation(chatter);
        auto m = c ? c->messageWithId(id) : nullptr;
        return m ? m->deliveryState : DeliveryState::Pending;
    };
    EXPECT_EQ(state(kTraveller, ids[0]), DeliveryState::Delivered) << "taken before: delivered";
    EXPECT_EQ(state(kTraveller, ids[1]), DeliveryState::Delivered);
    EXPECT_EQ(state(kTraveller, ids[2]), DeliveryState::Delivered);
    EXPECT_EQ(state("nobody1", ids[3]), DeliveryState::Failed);
    EXPECT_EQ(state(kTraveller, ids[4]), DeliveryState::Failed) << "its file is gone";
    std::vector<std::string> answers;
    for (const auto& c : hears->calls)
        if (c.find(':') != std::string::npos) answers.push_back(c);
    EXPECT_EQ(answers, (std::vector<std::string>{ids[0] + ":delivered", ids[1] + ":delivered", ids[2] + ":delivered",
                                                 ids[3] + ":failed", ids[4] + ":failed"}));

    // The traveller has each delivered one once, in order, the picture with its file.
    auto conv = traveller.existingConversation(kGuide);
    ASSERT_TRUE(conv);
    auto got = conv->loadAllMessages();
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i]->messageId, ids[i]);
    EXPECT_EQ(got[1]->firstBody()->text, "二");
    EXPECT_EQ(got[2]->kind(), BodyKind::Image);
    EXPECT_FALSE(got[2]->firstBody()->remotePath.empty());
    // The service says so when a message comes again.
    auto twice = call("/im/send", token, first.toJson());
    EXPECT_TRUE(Value::parse(twice.body).value_or(Value())["taken"].boolValue()) << twice.body;

    // A failed one goes again when the person asks; nothing else is sent at a later start.
    auto voice = again.existingConversation(kTraveller)->messageWithId(ids[4]);
    ASSERT_TRUE(writeFileAtomically(voicePath, std::string("#!AMR\n") + std::string(320, '\x3c')));
    again.resendMessage(voice);
    exchange();
    EXPECT_EQ(voice->deliveryState, DeliveryState::Delivered);
    again.resetForTests();
    ChatClient third{guideDevice.path()};
    third.setServiceUrl(url, 0, 1);
    ASSERT_TRUE(third.isLoggedIn());
    exchange();
    EXPECT_TRUE(third.sentMessages().empty());
    exchange();
    EXPECT_EQ(conv->messageCount(), 4u);
    EXPECT_EQ(travellerHears->received.size(), 4u);
    third.resetForTests();
}

// Rows the chat did not write, found in the store as being delivered: at the
// next start none goes to another account than its conversation's partner,
// and no file from outside the chat's own folders is uploaded; they show
// failed. The chat's own still go.
// The guide reads a message while the traveller is away and the guide's
// share of the traveller's queue is full: the relay refuses the receipt for
// now ("say it again once they are taken"). The guide's phone keeps it, and
// once the traveller has taken what waited, the guide's next start tells it.
TEST_F(ChatRelay, AReceiptRefusedForWantOfRoomIsKeptAndToldAtTheNextStart) {
    const std::string t = tokenFor(kTraveller, sample::kTravellerPassword, "traveller-phone");
    ASSERT_FALSE(t.empty());
    ASSERT_FALSE(login(guide, kGuide, md5(sample::kGuidePassword)));
    guide.setIsAutoLoginEnabled(true);
    exchange();
    auto text = [](const std::string& id, const std::string& to, const char* words) {
        return Value::object({{"message", Value::object({{"id", id},
                                                         {"to", to},
                                                         {"bodies", Value::array({Value::object(
                                                                        {{"kind", 1}, {"text", words}})})}})}})
            .toJson();
    };
    auto ok = [](const HttpResponse& r) { return Value::parse(r.body).value_or(Value())["ok"].boolValue(); };
    ASSERT_TRUE(ok(call("/im/send", t, text("ask-1", kGuide, "明天几点见？"))));
    exchange();
    auto conv = guide.existingConversation(kTraveller);
    ASSERT_TRUE(conv);
    MessagePtr asked = conv->messageWithId("ask-1");
    ASSERT_TRUE(asked);

    // The guide's answers fill its share of the traveller's queue while the traveller is away.
    std::string g;
    {
        Database store;
        ASSERT_TRUE(store.open(guide.storePath()));
        auto st = store.prepare("SELECT value FROM settings WHERE key = 'serviceToken'");
        ASSERT_TRUE(st.step());
        g = st.text(0);
    }
    int sent = 0;
    while (sent < 1000 && ok(call("/im/send", g, text("fill-" + std::to_string(sent), kTraveller, "好的"))))
        ++sent;
    ASSERT_GT(sent, 0);
    ASSERT_LT(sent, 1000) << "the share never filled";

    guide.sendReadAck(asked);
    exchange();
    // What the traveller takes meanwhile holds no receipt: the relay had no room for it.
    auto takeAll = [&] {
        std::vector<Value> events;
        long long since = 0;
        for (int i = 0; i < 20; ++i) {
            const Value answer = Value::parse(call("/im/poll", t, Value::object({{"since", since}, {"wait", 0}}).toJson()).body)
                                     .value_or(Value());
            if (answer["events"].count() == 0) break;
            for (const auto& e : answer["events"].items()) {
                since = std::max<long long>(since, e["seq"].intValue());
                events.push_back(e);
            }
        }
        // Taken: asked once more past the last one.
        call("/im/poll", t, Value::object({{"since", since}, {"wait", 0}}).toJson());
        return events;
    };
    auto readOf = [](const std::vector<Value>& events, const std::string& id) {
        return std::count_if(events.begin(), events.end(), [&](const Value& e) {
            return e["type"].stringValue() == "read" && e["id"].stringValue() == id;
        });
    };
    const auto first = takeAll();
    EXPECT_EQ(first.size(), size_t(sent));
    EXPECT_EQ(readOf(first, "ask-1"), 0);

    // The guide's program starts again: the receipt kept goes, and reaches the traveller once.
    guide.resetForTests();
    ChatClient again{guideDevice.path()};
    again.setServiceUrl(url, 0, 1);
    ASSERT_TRUE(again.isLoggedIn());
    exchange();
    EXPECT_EQ(readOf(takeAll(), "ask-1"), 1) << "the receipt was lost";
    {
        Database store;
        ASSERT_TRUE(store.open(again.storePath()));
        auto st = store.prepare("SELECT COUNT(*) FROM receipts");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.integer(0), 0) << "answered: kept no longer";
    }
    again.resetForTests();
}

TEST_F(ChatRelay, TheSendAtStartSendsOnlyTheChatsOwnToTheConversationsPartner) {
    ASSERT_FALSE(login(guide, kGuide, md5(sample::kGuidePassword)));
    guide.setIsAutoLoginEnabled(true);
    ASSERT_FALSE(login(traveller, kTraveller, md5(sample::kTravellerPassword)));
    exchange();
    const std::string outside = dataDir->path() + "/not-the-chats.jpg";
    std::vector<uint8_t> px(32 * 24 * 4, 60);
    ASSERT_TRUE(writeJpeg(Image(32, 24, px), outside, 0.8));
    auto own = guide.makeImageBody(Image(32, 24, px), 0.8);
    ASSERT_TRUE(own);

    auto plant = [&](const std::string& conversation, const std::string& to, MessageBody body) {
        auto m = Message::make(to, std::move(body));
        m->from = kGuide;
        m->timestamp = static_cast<long long>(clock->wallNow() * 1000);
        m->deliveryState = DeliveryState::Delivering;
        guide.conversationForChatter(conversation)->addMessage(m);
        clock->set(clock->now() + 1);
        return m->messageId;
    };
    const std::string toAnother = plant("kefu01", kTraveller, MessageBody::makeText("给别人"));
    const std::string outsideFile = plant(kTraveller, kTraveller, MessageBody::makeImageFile(outside));
    const std::string ownPicture = plant(kTraveller, kTraveller, *own);
    const std::string ownText = plant(kTraveller, kTraveller, MessageBody::makeText("我的"));
    guide.resetForTests();

    ChatClient again{guideDevice.path()};
    again.setServiceUrl(url, 0, 1);
    ASSERT_TRUE(again.isLoggedIn());
    exchange();
    auto state = [&](const std::string& chatter, const std::string& id) {
        auto c = again.existingConversation(chatter);
        auto m = c ? c->messageWithId(id) : nullptr;
        return m ? m->deliveryState : DeliveryState::Pending;
    };
    EXPECT_EQ(state("kefu01", toAnother), DeliveryState::Failed);
    EXPECT_EQ(state(kTraveller, outsideFile), DeliveryState::Failed);
    EXPECT_EQ(state(kTraveller, ownPicture), DeliveryState::Delivered);
    EXPECT_EQ(state(kTraveller, ownText), DeliveryState::Delivered);
    auto conv = traveller.existingConversation(kGuide);
    ASSERT_TRUE(conv);
    std::vector<std::string> got;
    for (const auto& m : conv->loadAllMessages()) got.push_back(m->messageId);
    EXPECT_EQ(got, (std::vector<std::string>{ownPicture, ownText})) << "nothing else reached the traveller";
    again.resetForTests();
}

TEST_F(ChatRelay, ALogInOnAnotherDeviceEndsTheFirstSession) {
    ASSERT_FALSE(login(guide, kGuide, md5(sample::kGuidePassword)));
    exchange();
    testsupport::TempDir otherDevice;
    ChatClient other{otherDevice.path()};
    other.setServiceUrl(url, 0, 1);
    ASSERT_FALSE(login(other, kGuide, md5(sample::kGuidePassword)));
    exchange();
    EXPECT_EQ(guideHears->calls, (std::vector<std::string>{"otherDevice"}));
    // Sends of the ended session fail; the new one works.
    auto late = guide.sendMessage(Message::make(kTraveller, MessageBody::makeText("还在吗")));
    exchange();
    EXPECT_EQ(late->deliveryState, DeliveryState::Failed);
    auto fine = other.sendMessage(Message::make(kTraveller, MessageBody::makeText("我在")));
    exchange();
    EXPECT_EQ(fine->deliveryState, DeliveryState::Delivered);
    // The same device logging in again ends nothing.
    ASSERT_FALSE(login(other, kGuide, md5(sample::kGuidePassword)));
    exchange();
    auto still = other.sendMessage(Message::make(kTraveller, MessageBody::makeText("还是我")));
    exchange();
    EXPECT_EQ(still->deliveryState, DeliveryState::Delivered);
    other.resetForTests();
}

// The sample started afresh beside a kept data folder: the phone holds the
// old world's notices (an earlier version numbered them "1", "2"), and the
// new world's reach it all the same. A message that only shares an id the
// phone holds, another sender's, is received too while the held one keeps
// its place; the same message come again (the queue given again after a
// log-in) is kept once.
TEST_F(ChatRelay, ANewWorldsNoticesReachAPhoneHoldingTheOldWorldsAndOnlyTheSameMessageIsARepeat) {
    const std::string notices = Bundle::main().string("noticeChatAccount");
    ASSERT_FALSE(notices.empty());
    testsupport::TempDir device;
    ChatClient phone{device.path()};
    auto passportIn = [](const std::string& hostPort, const std::string& page) {
        testsupport::CallsTo calls(hostPort);
        calls.logIn(sample::kTravellerPhone);
        const std::string session = calls.lastCookie;
        const Value answer = calls.post("/personal/upPasPort?agent=A",
                                        Value::object({{"uid", sample::kTravellerUid},
                                                       {"realName", "云小途"},
                                                       {"idcardurl", calls.upload(session, page)},
                                                       {"iconurl", calls.upload(session, "portrait")}}),
                                        session);
        EXPECT_EQ(answer["errCode"], "0000") << answer.toJson();
    };
    {
        sample::SampleServer old;
        phone.setServiceUrl("http://" + old.hostPort(), 0, 1);
        ASSERT_FALSE(login(phone, kTraveller, md5(sample::kTravellerPassword)));
        phone.setIsAutoLoginEnabled(true);
        passportIn(old.hostPort(), "old page");
        exchange();
        for (const char* id : {"1", "2"})
            phone.insertMessage(
                Message::make(id, notices, kTraveller, {MessageBody::makeText(std::string("旧通知") + id)}));
    }
    auto told = phone.existingConversation(notices);
    ASSERT_TRUE(told);
    ASSERT_EQ(told->messageCount(), 3u);

    phone.setServiceUrl(url, 0, 1);
    ASSERT_FALSE(login(phone, kTraveller, md5(sample::kTravellerPassword)));
    passportIn(server.hostPort(), "new page");
    passportIn(server.hostPort(), "another new page");
    exchange();
    ASSERT_EQ(told->messageCount(), 5u) << "the new world's two notices beside the old three";
    std::set<std::string> ids;
    for (const auto& m : told->loadAllMessages()) ids.insert(m->messageId);
    EXPECT_EQ(ids.size(), 5u);

    // The guide's message under an id the phone holds a notice under.
    const std::string g = tokenFor(kGuide, sample::kGuidePassword, "guide device");
    ASSERT_FALSE(g.empty());
    const std::string same = Value::object({{"message", Value::object({{"id", "1"},
                                                                       {"to", kTraveller},
                                                                       {"bodies", Value::array({Value::object({{"kind", 1}, {"text", "你好"}})})}})}})
                                 .toJson();
    ASSERT_TRUE(Value::parse(call("/im/send", g, same).body).value_or(Value())["ok"].boolValue());
    // One poll takes it; the log-in that follows asks for the queue from its start again.
    ASSERT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));
    RunLoop::main().advance(1);
    ASSERT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));
    auto fromGuide = phone.existingConversation(kGuide);
    ASSERT_TRUE(fromGuide);
    ASSERT_EQ(fromGuide->messageCount(), 1u);
    ASSERT_FALSE(login(phone, kTraveller, md5(sample::kTravellerPassword)));
    exchange();
    EXPECT_EQ(fromGuide->messageCount(), 1u) << "come again: kept once";
    ASSERT_TRUE(fromGuide->messageWithId("1"));
    EXPECT_EQ(fromGuide->messageWithId("1")->firstBody()->text, "你好");
    EXPECT_EQ(told->messageCount(), 5u) << "the old notice keeps its place";
    size_t oldOnes = 0;
    for (const auto& m : told->loadAllMessages()) oldOnes += m->firstBody()->text == "旧通知1";
    EXPECT_EQ(oldOnes, 1u);

    // And so from its store, at the program's next start.
    phone.resetForTests();
    ChatClient again{device.path()};
    auto kept = again.existingConversation(notices);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->messageCount(), 5u);
    auto keptFromGuide = again.existingConversation(kGuide);
    ASSERT_TRUE(keptFromGuide);
    EXPECT_EQ(keptFromGuide->messageCount(), 1u);
    again.resetForTests();
}

TEST_F(ChatRelay, ASendThatCannotStartFailsLaterNeverInline) {
    ASSERT_FALSE(login(traveller, kTraveller, md5(sample::kTravellerPassword)));
    exchange();
    struct Case {
        const char* what;
        MessageBody body;
        int code;
    } cases[] = {
        {"a picture whose file is gone", MessageBody::makeImageFile(dataDir->path() + "/gone.jpg"),
         chaterror::AttachmentNotFound},
        {"a voice whose file is gone", MessageBody::makeVoice(dataDir->path() + "/gone.amr", "audio", 2),
         chaterror::AttachmentNotFound},
    };
    for (auto& c : cases) {
        std::optional<ChatError> error;
        bool answered = false;
        auto m = traveller.sendMessage(Message::make(kGuide, c.body),
                                       [&](const MessagePtr&, const std::optional<ChatError>& e) {
                                           answered = true;
                                           error = e;
                                       });
        EXPECT_FALSE(answered) << c.what;
        EXPECT_EQ(m->deliveryState, DeliveryState::Delivering) << c.what;
        ASSERT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));
        ASSERT_TRUE(answered) << c.what;
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->code, c.code) << c.what;
        EXPECT_EQ(m->deliveryState, DeliveryState::Failed) << c.what;
    }
}

TEST_F(ChatRelay, OnlyTheAccountsAndPasswordsTheSampleServerGaveLogIn) {
    struct Case {
        std::string account, password;
        int code;
    } cases[] = {
        {kTraveller, md5("654321"), chaterror::AuthenticationFailure},
        {kTraveller, sample::kTravellerPassword, chaterror::AuthenticationFailure},  // the stored form only
        {"nobody", md5(sample::kTravellerPassword), chaterror::NotFound},
        {"../world", md5(sample::kTravellerPassword), chaterror::NotFound},
        {kGuide, md5(sample::kTravellerPassword) + "0", chaterror::AuthenticationFailure},
    };
    for (const auto& c : cases) {
        auto e = login(traveller, c.account, c.password);
        ASSERT_TRUE(e) << c.account;
        EXPECT_EQ(e->code, c.code) << c.account << " " << c.password;
        EXPECT_FALSE(traveller.isLoggedIn());
    }
    // The upper-case form of the stored password is the same password.
    std::string upper = md5(sample::kTravellerPassword);
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_FALSE(login(traveller, kTraveller, upper));
}

TEST_F(ChatRelay, NoClientReadsOrSendsAsAnotherAccount) {
    const std::string t = tokenFor(kTraveller, sample::kTravellerPassword, "d1");
    const std::string g = tokenFor(kGuide, sample::kGuidePassword, "d2");
    ASSERT_FALSE(t.empty());
    ASSERT_FALSE(g.empty());
    auto ok = [](const HttpResponse& r) { return Value::parse(r.body).value_or(Value())["ok"].boolValue(); };

    // A message that names another sender still comes from the token's account.
    auto m = Value::object({{"message", Value::object({{"id", "m1"},
                                                       {"from", "kefu01"},
                                                       {"to", kGuide},
                                                       {"timestamp", 1},
                                                       {"bodies", Value::array({Value::object({{"kind", 1}, {"text", "hi"}})})}})}});
    ASSERT_TRUE(ok(call("/im/send", t, m.toJson())));
    auto polled = Value::parse(call("/im/poll", g, R"({"since":0,"wait":0})").body).value_or(Value());
    ASSERT_EQ(polled["events"].count(), 1u);
    EXPECT_EQ(polled["events"][0]["message"]["from"].stringValue(), kTraveller);
    // Nobody else's events, and nothing without a token.
    EXPECT_EQ(Value::parse(call("/im/poll", t, R"({"since":0,"wait":0})").body).value_or(Value())["events"].count(), 0u);
    EXPECT_FALSE(ok(call("/im/poll", "", R"({"since":0})")));
    EXPECT_FALSE(ok(call("/im/poll", "not-a-token", R"({"since":0})")));
    EXPECT_FALSE(ok(call("/im/send", "", m.toJson())));

    // A file is the uploader's, and the readers' of a message naming it.
    auto up = Value::parse(call("/im/upload", t, "picture bytes").body).value_or(Value());
    const std::string file = up["file"].stringValue();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(call("/im/file/" + file, g, "", "GET").status, 404);
    EXPECT_EQ(call("/im/file/" + file, t, "", "GET").body, "picture bytes");
    // The guide cannot send the traveller's file on, nor a file that is not there.
    auto pass = [&](const std::string& id, const std::string& f) {
        return Value::object({{"message", Value::object({{"id", id},
                                                          {"to", kTraveller},
                                                          {"bodies", Value::array({Value::object({{"kind", 2}, {"file", f}})})}})}})
            .toJson();
    };
    EXPECT_FALSE(ok(call("/im/send", g, pass("m2", file))));
    EXPECT_FALSE(ok(call("/im/send", g, pass("m3", "../../world.json"))));
    auto sentFile = Value::object({{"message", Value::object({{"id", "m4"},
                                                              {"to", kGuide},
                                                              {"bodies", Value::array({Value::object({{"kind", 2}, {"file", file}})})}})}});
    ASSERT_TRUE(ok(call("/im/send", t, sentFile.toJson())));
    EXPECT_EQ(call("/im/file/" + file, g, "", "GET").body, "picture bytes");
    EXPECT_EQ(call("/im/file/..%2Fworld.json", g, "", "GET").status, 404);

    // Only the one a message went to says it was read; another message id is not taken over.
    EXPECT_FALSE(ok(call("/im/read", t, R"({"id":"m1"})")));
    EXPECT_TRUE(ok(call("/im/read", g, R"({"id":"m1"})")));
    auto spoof = Value::object({{"message", Value::object({{"id", "m1"},
                                                           {"to", kTraveller},
                                                           {"bodies", Value::array({Value::object({{"kind", 1}, {"text", "x"}})})}})}});
    EXPECT_FALSE(ok(call("/im/send", g, spoof.toJson())));
}

}  // namespace

namespace {

// The relay's sessions, queues and files outlive a restart of the sample server.
TEST(ChatRelayStore, SessionsQueuesAndFilesOutliveARestart) {
    testsupport::TempDir folder;
    auto post = [](const std::string& base, const std::string& path, const std::string& token, const std::string& body,
                   const std::string& method = "POST") { return testsupport::relayCall(base, path, token, body, method); };
    auto json = [](const HttpResponse& r) { return Value::parse(r.body).value_or(Value()); };
    std::string t, g, file;
    {
        sample::SampleServer server(0, sample::SampleServer::PortPolicy::Exact, folder.path());
        const std::string base = "http://" + server.hostPort();
        auto login = [&](const std::string& account, const char* pw, const char* device) {
            return json(post(base, "/im/login", {},
                             Value::object({{"account", account}, {"password", md5Hex(pw)}, {"device", device}}).toJson()))
                ["token"].stringValue();
        };
        t = login(kTraveller, sample::kTravellerPassword, "d1");
        g = login(kGuide, sample::kGuidePassword, "d2");
        file = json(post(base, "/im/upload", t, "voice bytes"))["file"].stringValue();
        ASSERT_FALSE(file.empty());
        auto m = Value::object({{"message", Value::object({{"id", "m1"},
                                                           {"to", kGuide},
                                                           {"timestamp", 5},
                                                           {"bodies", Value::array({Value::object({{"kind", 5}, {"file", file}, {"duration", 2}})})}})}});
        ASSERT_TRUE(json(post(base, "/im/send", t, m.toJson()))["ok"].boolValue());
    }
    sample::SampleServer again(0, sample::SampleServer::PortPolicy::Exact, folder.path());
    const std::string base = "http://" + again.hostPort();
    auto polled = json(post(base, "/im/poll", g, R"({"since":0,"wait":0})"));
    ASSERT_TRUE(polled["ok"].boolValue()) << polled.toJson();
    ASSERT_EQ(polled["events"].count(), 1u);
    EXPECT_EQ(polled["events"][0]["message"]["from"].stringValue(), kTraveller);
    EXPECT_EQ(post(base, "/im/file/" + file, g, "", "GET").body, "voice bytes");
    // Passed once, not sent again.
    const long long seq = polled["events"][0]["seq"].intValue();
    auto next = json(post(base, "/im/poll", g, Value::object({{"since", seq}, {"wait", 0}}).toJson()));
    EXPECT_EQ(next["events"].count(), 0u);
    EXPECT_EQ(json(post(base, "/im/poll", g, R"({"since":0,"wait":0})"))["events"].count(), 0u);
}

}  // namespace
