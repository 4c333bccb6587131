// The chat-history sync against the sample world: the traveller and the guide
// talk through the sample server's messaging service, and each account's sync
// answers its own conversation, each message with its real sender, so both
// screens show the same talk from their own sides. One account's flood keeps
// its own conversation's newest lines and leaves every other pair's whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "SampleData.h"
#include "SampleServer.h"
#include "account/YTSetUpViewController.h"
#include "chat/ChatFixture.h"
#include "net/AnswerBounds.h"
#include "net/SignedInState.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/UserDefaults.h"
#include "support/LargestHistory.h"
#include "support/RelayCalls.h"
#include "support/SampleServerCalls.h"
#include "support/SampleWorldCalls.h"
#include "support/TempDir.h"

using namespace plat;

namespace {

const std::string kTraveller = std::string("yt") + sample::kTravellerUid;
const std::string kSampleGuide = "xiaojiu1001";

struct Said {
    std::string id, from, to, words;
    long long time;
};
// One conversation, both ways.
const Said kTalk[] = {
    {"t1", kTraveller, kSampleGuide, "你好，我下周到东京", 1717200000000LL},
    {"g1", kSampleGuide, kTraveller, "欢迎！我来接你", 1717200060000LL},
    {"t2", kTraveller, kSampleGuide, "好的，明天见", 1717200120000LL},
};

// The sender's record, as the chat screen writes it into each message.
Value senderRecord(const std::string& hx) {
    if (hx == kTraveller)
        return Value::object({{"uid", sample::kTravellerUid}, {"realName", "旅行者小云"}, {"hx_id", hx}, {"accType", "0"}, {"icon", ""}});
    return Value::object({{"uid", "1001"}, {"realName", "王小九"}, {"area_city", "101"}, {"hx_id", hx},
                          {"back_order", "1"}, {"accType", "1"}, {"icon", ""}});
}

// Says kTalk through the relay at `base`, each line from its own account's session.
void talk(const std::string& base) {
    auto call = [&](const std::string& path, const std::string& token, const std::string& body) {
        return Value::parse(testsupport::relayCall(base, path, token, body).body).value_or(Value());
    };
    auto token = [&](const std::string& account, const char* password) {
        return call("/im/login", {},
                    Value::object({{"account", account}, {"password", md5Hex(password)}, {"device", account}}).toJson())
            ["token"]
                .stringValue();
    };
    const std::string t = token(kTraveller, sample::kTravellerPassword), g = token(kSampleGuide, sample::kGuidePassword);
    ASSERT_FALSE(t.empty());
    ASSERT_FALSE(g.empty());
    for (const auto& s : kTalk) {
        Value m = Value::object({{"id", s.id},
                                 {"to", s.to},
                                 {"timestamp", s.time},
                                 {"bodies", Value::array({Value::object({{"kind", 1}, {"text", s.words}})})},
                                 {"ext", Value::object({{"user", senderRecord(s.from)}, {"time", std::to_string(s.time)}})}});
        ASSERT_TRUE(call("/im/send", s.from == kTraveller ? t : g, Value::object({{"message", m}}).toJson())["ok"].boolValue())
            << s.id;
    }
}

class SampleHistoryCalls : public testsupport::SampleServerCalls {};

TEST_F(SampleHistoryCalls, EachSessionGetsItsOwnMessagesWithTheirSenders) {
    talk("http://" + server.hostPort());
    struct Side {
        const char* phone;
        const char* password;
        std::string me, partner, partnerName;
    } sides[] = {{sample::kTravellerPhone, sample::kTravellerPassword, kTraveller, kSampleGuide, "王小九"},
                 {sample::kGuidePhone, sample::kGuidePassword, kSampleGuide, kTraveller, "旅行者小云"}};
    for (const auto& side : sides) {
        SCOPED_TRACE(side.me);
        const std::string session = signIn(side.phone, side.password);
        // Whose history is answered is the session's: an account named in the form changes nothing.
        const Value a = post("/hx/hisMessage", Value::object({{"hx_id", side.partner}, {"uid", "1001"}}), session);
        ASSERT_EQ(a["errCode"].stringValue(), "0000");
        std::vector<std::string> received, sent;
        std::map<std::string, int64_t> stampOf;  // the relay's own stamps, never the sender's
        for (const auto& [key, into] : {std::pair{"accept_msg", &received}, std::pair{"send_msg", &sent}})
            for (const auto& item : a["respBody"][key].items()) {
                EXPECT_EQ(item["TYPE"].stringValue(), "txt");
                const Value m = Value::parse(item["MESSAGES"].stringValue()).value_or(Value());
                into->push_back(m["msg_id"].stringValue());
                const Said* said = nullptr;
                for (const auto& s : kTalk)
                    if (s.id == m["msg_id"].stringValue()) said = &s;
                ASSERT_TRUE(said) << m.toJson();
                EXPECT_EQ(m["from"].stringValue(), said->from);
                EXPECT_EQ(m["to"].stringValue(), said->to);
                EXPECT_NE(m["timestamp"].intValue(), said->time);
                stampOf[said->id] = m["timestamp"].intValue();
                EXPECT_EQ(m["payload"]["bodies"][0]["msg"].stringValue(), said->words);
                EXPECT_EQ(m["payload"]["ext"]["user"]["hx_id"].stringValue(), said->from);
                if (into == &sent) {
                    const Value partner = Value::parse(item["EXTTO"].stringValue()).value_or(Value());
                    EXPECT_EQ(partner["hx_id"].stringValue(), side.partner);
                    EXPECT_EQ(partner["realName"].stringValue(), side.partnerName);
                }
            }
        if (side.me == kTraveller) {
            EXPECT_EQ(received, std::vector<std::string>({"g1"}));
            EXPECT_EQ(sent, std::vector<std::string>({"t1", "t2"}));
        } else {
            EXPECT_EQ(received, std::vector<std::string>({"t1", "t2"}));
            EXPECT_EQ(sent, std::vector<std::string>({"g1"}));
        }
        // Stamped in the order the relay took them.
        int64_t before = 0;
        for (const auto& said : kTalk) {
            EXPECT_GT(stampOf[said.id], before) << said.id;
            before = stampOf[said.id];
        }
    }
    // No session, no history.
    EXPECT_EQ(post("/hx/hisMessage", Value::object())["errCode"].stringValue(), "0107");
}

// Each account syncs on a device of its own, through the settings screen.
class SampleHistorySync : public chattest::ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        Bundle::main().set("baseUrl", sample.hostPort());
    }
    // Signed in on a fresh device without a session yet: the sync's first
    // answer lapses and the screen logs in again by itself.
    void freshDeviceOf(const char* uid, const char* phone, const char* password, const std::string& hx) {
        screen.reset();
        nav.reset();
        root.reset();
        chat().resetForTests();
        net::SignedInState::signOut();
        UserDefaults::standard().removeObject(net::kDefaultsSetCookie);
        net::SignedInState::storeUser(Value::object({{"uid", uid},
                                                     {"user_id", phone},
                                                     {"phone", phone},
                                                     {"phoneType", sample::kTravellerDialCode},
                                                     {"user_pw", md5Hex(password)},
                                                     {"hx_id", hx},
                                                     {"guide_status", "10"}}));
        chat().login(hx, md5Hex(password), {});
        launch();
        advance(0);
    }
    void sync() {
        auto settings = std::make_shared<YTSetUpViewController>();
        nav->pushViewController(settings, false);
        advance(1);
        auto r = driver().tap(ViewQuery::text("聊天消息同步"));
        ASSERT_TRUE(r.ok) << r.error;
        for (int i = 0; i < 5; ++i) {
            idle();
            advance(0.2);
        }
        EXPECT_EQ(toast::visibleTexts(settings->view()), std::vector<std::string>{"消息同步成功"});
        nav->popViewControllerAnimated(false);
        advance(0);
    }
    // The stored conversation and the chat screen show kTalk, each line from its sender.
    void seesTheTalk(const std::string& me, const std::string& partner, const std::string& partnerName) {
        auto conv = chat().existingConversation(partner);
        ASSERT_TRUE(conv);
        EXPECT_FALSE(chat().existingConversation(me)) << "no conversation with oneself";
        auto stored = conv->loadAllMessages();
        ASSERT_EQ(stored.size(), std::size(kTalk));
        for (size_t i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(stored[i]->messageId, kTalk[i].id);
            EXPECT_EQ(stored[i]->from, kTalk[i].from);
            EXPECT_EQ(stored[i]->to, kTalk[i].to);
            // The relay's stamp, in the order it took them; never the sender's own.
            EXPECT_NE(stored[i]->timestamp, kTalk[i].time);
            if (i > 0) EXPECT_GT(stored[i]->timestamp, stored[i - 1]->timestamp);
            EXPECT_EQ(stored[i]->firstBody()->text, kTalk[i].words);
        }
        // The partner's record came with the messages this account sent.
        EXPECT_EQ(conv->ext()["user"]["realName"].stringValue(), partnerName);
        EXPECT_EQ(conv->ext()["user"]["hx_id"].stringValue(), partner);

        openChat(partner, Value());
        EXPECT_EQ(screen->titleLab->text(), partnerName);
        std::vector<std::pair<std::string, bool>> shown;  // text, drawn as one's own
        for (const auto& row : rows())
            if (row.model) shown.emplace_back(row.model->content, row.model->isSender);
        ASSERT_EQ(shown.size(), std::size(kTalk));
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].first, kTalk[i].words);
            EXPECT_EQ(shown[i].second, kTalk[i].from == me) << kTalk[i].id;
            EXPECT_TRUE(driver().find(ViewQuery::text(kTalk[i].words))) << kTalk[i].id;
        }
    }

    sample::SampleServer sample;
};

TEST_F(SampleHistorySync, BothAccountsSeeTheSameConversationEachFromItsOwnSide) {
    talk("http://" + sample.hostPort());

    freshDeviceOf(sample::kTravellerUid, sample::kTravellerPhone, sample::kTravellerPassword, kTraveller);
    sync();
    seesTheTalk(kTraveller, kSampleGuide, "王小九");
    shot("history-sync-traveller");

    freshDeviceOf("1001", sample::kGuidePhone, sample::kGuidePassword, kSampleGuide);
    sync();
    seesTheTalk(kSampleGuide, kTraveller, "旅行者小云");
    shot("history-sync-guide");
}

// A traveller's phone whose clock ran a day ahead said FA-1 … FA-3 through the
// relay; the same account on a second phone said FB-T2-1 and FB-T2-2 and got
// FB-G-1. Back on the first phone, its clock set right, the sync places what
// it brings after FA-…, which the relay took first: one order, the relay's,
// for what the phone held and what it is brought.
TEST_F(SampleHistorySync, ASyncPlacesWhatItBringsAmongWhatThePhoneHoldsByTheRelaysOrder) {
    const std::string base = "http://" + sample.hostPort();
    clock->setWall(clock->wallNow() + 86400);
    chat().resetForTests();
    chat().setServiceUrl(base, 0, 1);
    std::optional<ChatError> error{ChatError{-1, "no answer"}};
    chat().login(kTraveller, md5Hex(sample::kTravellerPassword), [&](const Value&, const std::optional<ChatError>& e) { error = e; });
    idle();
    ASSERT_FALSE(error);
    std::vector<MessagePtr> ahead;
    for (const char* text : {"FA-1", "FA-2", "FA-3"}) {
        ahead.push_back(chat().sendMessage(Message::make(kSampleGuide, MessageBody::makeText(text))));
        advance(1);
        idle();
    }
    for (const auto& m : ahead) ASSERT_EQ(m->deliveryState, DeliveryState::Delivered);

    auto call = [&](const std::string& path, const std::string& token, const Value& body) {
        return Value::parse(testsupport::relayCall(base, path, token, body.toJson()).body).value_or(Value());
    };
    auto token = [&](const std::string& account, const char* password, const char* device) {
        return call("/im/login", {}, Value::object({{"account", account}, {"password", md5Hex(password)}, {"device", device}}))
            ["token"]
                .stringValue();
    };
    const std::string second = token(kTraveller, sample::kTravellerPassword, "second-phone");
    const std::string guide = token(kSampleGuide, sample::kGuidePassword, "guide-phone");
    auto say = [&](const std::string& token, const std::string& id, const std::string& to, const std::string& text) {
        Value m = Value::object({{"id", id},
                                 {"to", to},
                                 {"bodies", Value::array({Value::object({{"kind", 1}, {"text", text}})})}});
        ASSERT_TRUE(call("/im/send", token, Value::object({{"message", m}}))["ok"].boolValue()) << id;
    };
    say(second, "fbt21", kSampleGuide, "FB-T2-1");
    say(second, "fbt22", kSampleGuide, "FB-T2-2");
    say(guide, "fbg1", kTraveller, "FB-G-1");

    // The first phone, its clock set right, signed in again on its own data.
    clock->setWall(clock->wallNow() - 86400);
    freshDeviceOf(sample::kTravellerUid, sample::kTravellerPhone, sample::kTravellerPassword, kTraveller);
    sync();
    auto conv = chat().existingConversation(kSampleGuide);
    ASSERT_TRUE(conv);
    std::vector<std::string> texts;
    for (const auto& m : conv->loadAllMessages()) texts.push_back(m->firstBody()->text);
    EXPECT_EQ(texts, (std::vector<std::string>{"FA-1", "FA-2", "FA-3", "FB-T2-1", "FB-T2-2", "FB-G-1"}));
    // And the chat screen shows them so.
    openChat(kSampleGuide, Value());
    std::vector<std::string> shown;
    for (const auto& row : rows())
        if (row.model) shown.push_back(row.model->content);
    EXPECT_EQ(shown, texts);
}

// A world whose history keeps few lines of each conversation, restarted on its folder.
class SampleHistoryBounds : public testsupport::SampleWorldCalls {
protected:
    void SetUp() override { start(bounded()); }
    static sample::SampleServer::Settings bounded() {
        sample::SampleServer::Settings s;
        s.relayHistory = {5, 100};
        return s;
    }
    // The messages' ids in an account's sync: received, then sent.
    std::pair<std::vector<std::string>, std::vector<std::string>> synced(const std::string& phone, const char* password) {
        logIn(phone, password);
        const Value a = post("/hx/hisMessage", Value::object(), lastCookie);
        EXPECT_EQ(a["errCode"].stringValue(), "0000");
        std::pair<std::vector<std::string>, std::vector<std::string>> ids;
        for (const auto& [key, into] : {std::pair{"accept_msg", &ids.first}, std::pair{"send_msg", &ids.second}})
            for (const auto& item : a["respBody"][key].items())
                into->push_back(Value::parse(item["MESSAGES"].stringValue()).value_or(Value())["msg_id"].stringValue());
        return ids;
    }
};

std::vector<std::string> numbered(const std::string& prefix, int first, int end) {
    std::vector<std::string> ids;
    for (int i = first; i < end; ++i) ids.push_back(prefix + std::to_string(i));
    return ids;
}

// Two new accounts flood the service desk, and one of them the guide, every
// message answered ok. The traveller's talk with the guide stays whole in
// both their syncs; each flood keeps its newest lines, the desk's each
// sender's apart; and so after a restart.
TEST_F(SampleHistoryBounds, AFloodKeepsItsNewestLinesAndEveryOtherPairsTalkStaysWhole) {
    talk(host);
    const std::string desk = Bundle::main().infoValue("serviceChatAccounts")[0].stringValue();
    const char* phones[] = {"13760010001", "13760010002"};
    for (int k = 0; k < 2; ++k) {
        registerAccount(phones[k]);
        const std::string hx = logIn(phones[k])["respBody"]["user"]["hx_id"].stringValue();
        ASSERT_FALSE(hx.empty());
        const std::string token =
            Value::parse(testsupport::relayCall(host, "/im/login", {},
                                                Value::object({{"account", hx}, {"password", md5Hex("123456")}, {"device", hx}})
                                                    .toJson())
                             .body)
                .value_or(Value())["token"]
                .stringValue();
        ASSERT_FALSE(token.empty());
        auto say = [&](const std::string& id, const std::string& to) {
            const Value m = Value::object({{"id", id}, {"to", to}, {"timestamp", 1717300000000LL},
                                           {"bodies", Value::array({Value::object({{"kind", 1}, {"text", id}})})}});
            return Value::parse(testsupport::relayCall(host, "/im/send", token, Value::object({{"message", m}}).toJson()).body)
                .value_or(Value())["ok"]
                .boolValue();
        };
        for (const auto& id : numbered("f" + std::to_string(k) + "-", 0, 12)) ASSERT_TRUE(say(id, desk)) << id;
        if (k == 0)
            for (const auto& id : numbered("g-", 0, 12)) ASSERT_TRUE(say(id, kSampleGuide)) << id;
    }
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "as sent" : "after a restart");
        const auto traveller = synced(sample::kTravellerPhone, sample::kTravellerPassword);
        EXPECT_EQ(traveller.first, std::vector<std::string>{"g1"});
        EXPECT_EQ(traveller.second, (std::vector<std::string>{"t1", "t2"}));
        const auto guide = synced(sample::kGuidePhone, sample::kGuidePassword);
        std::vector<std::string> toGuide{"t1", "t2"};
        for (const auto& id : numbered("g-", 7, 12)) toGuide.push_back(id);
        EXPECT_EQ(guide.first, toGuide);
        EXPECT_EQ(guide.second, std::vector<std::string>{"g1"});
        std::vector<std::string> first = numbered("f0-", 7, 12);
        for (const auto& id : numbered("g-", 7, 12)) first.push_back(id);
        EXPECT_EQ(synced(phones[0], "123456").second, first);
        EXPECT_EQ(synced(phones[1], "123456").second, numbered("f1-", 7, 12));
        start(bounded());
    }
}

// The largest history the world keeps of one person (LargestHistory.h), as
// the server answers it, fits the bound the program keeps for that answer,
// and no line of it is longer than the line that bound was sized by.
TEST(SampleHistoryAnswer, TheLargestHistoryOnePersonKeepsFitsTheProgramsBoundForIt) {
    testsupport::TempDir folder;
    ASSERT_TRUE(testsupport::keepLargestHistory(folder.path()));
    sample::SampleServer server(0, sample::SampleServer::PortPolicy::Exact, folder.path());
    const std::string answer = testsupport::travellerHistoryAnswer(server.hostPort());
    server.stop();
    const auto parsed = Value::parse(answer);
    ASSERT_TRUE(parsed) << answer.substr(0, 200);
    const Value& body = (*parsed)["respBody"];
    EXPECT_EQ(body["send_msg"].count(), 5000u) << "each sender's bound";
    EXPECT_EQ(body["accept_msg"].count(), 6000u) << "five partners and the notices, each conversation's bound";
    EXPECT_EQ(body["send_msg"].count() + body["accept_msg"].count(), net::kHistoryAnswerLines);
    EXPECT_GT(answer.size(), net::kMaxAnswerBytes);
    EXPECT_LE(answer.size(), net::kMaxHistoryAnswerBytes);
    size_t longest = 0;
    for (const char* list : {"accept_msg", "send_msg"})
        for (const auto& item : body[list].items()) longest = std::max(longest, item.toJson().size() + 1);
    EXPECT_LE(longest, net::kHistoryLineBytes);
}

}  // namespace
