// The sample world tells an account what became of what it sent for review
// through the notice account ("noticeChatAccount"), as a marketplace does: an
// application received and approved, a passport received. The notices come
// through the messaging relay like any message, kept in its history, each
// under an id of its own that no account can take first; one its reader's
// full queue refuses waits, none lost, and goes once the reader makes room.

#include <gtest/gtest.h>

#include <set>

#include "SampleData.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Value.h"
#include "platform/store/Database.h"
#include "support/RelayCalls.h"
#include "support/SampleKeptWorld.h"
#include "support/SampleWorldCalls.h"

using plat::Value;

namespace {

const std::string kTravellerIm = std::string("yt") + sample::kTravellerUid;

class SampleNotices : public testsupport::SampleWorldCalls {
protected:
    std::string relayToken() {
        const auto res = testsupport::relayCall(host, "/im/login", {},
                                                Value::object({{"account", kTravellerIm},
                                                               {"password", plat::md5Hex(sample::kTravellerPassword)},
                                                               {"device", "test"}})
                                                    .toJson());
        return Value::parse(res.body).value_or(Value())["token"].stringValue();
    }
    // A passport for the signed-in account, with the addresses of its uploads.
    Value passport(const std::string& session, const std::string& uid, const std::string& card, const std::string& icon) {
        return post("/personal/upPasPort?agent=A",
                    Value::object({{"uid", uid}, {"realName", "云小途"}, {"idcardurl", card}, {"iconurl", icon}}), session);
    }
    // The notices in the account's history, as the chat-history sync answers it.
    size_t noticesSynced(const std::string& session) {
        const Value history = post("/hx/hisMessage", Value::object(), session)["respBody"]["accept_msg"];
        size_t notices = 0;
        for (const auto& item : history.items())
            notices += Value::parse(item["MESSAGES"].stringValue()).value_or(Value())["from"] ==
                       plat::Bundle::main().string("noticeChatAccount");
        return notices;
    }
    size_t outboxKept() { return testsupport::keptWorld(folder.path() + "/world")["noticeOutbox"].count(); }
    // A messaging session of the account, as its program logs in.
    std::string relayTokenOf(const std::string& account, const char* password) {
        const auto res = testsupport::relayCall(
            host, "/im/login", {},
            Value::object({{"account", account}, {"password", plat::md5Hex(password)}, {"device", "test " + account}})
                .toJson());
        return Value::parse(res.body).value_or(Value())["token"].stringValue();
    }
    Value relaySend(const std::string& token, const std::string& id, const std::string& to) {
        const Value m = Value::object({{"id", id}, {"to", to}, {"bodies", Value::array({Value::object({{"kind", 1}, {"text", "在吗"}})})}});
        return Value::parse(testsupport::relayCall(host, "/im/send", token, Value::object({{"message", m}}).toJson()).body)
            .value_or(Value());
    }
    // The notices among the events waiting for the account, as {id, text};
    // `last` the sequence number of the last event of the page.
    std::vector<Value> noticesWaiting(const std::string& token, long long since = 0, long long* last = nullptr) {
        const Value answer = Value::parse(testsupport::relayCall(host, "/im/poll", token,
                                                                 Value::object({{"since", since}, {"wait", 0}}).toJson())
                                              .body)
                                 .value_or(Value());
        std::vector<Value> out;
        for (const auto& e : answer["events"].items()) {
            if (last) *last = e["seq"].intValue();
            const Value& m = e["message"];
            if (m["from"] == plat::Bundle::main().string("noticeChatAccount"))
                out.push_back(Value::object({{"id", m["id"]}, {"text", m["bodies"][0]["text"]}}));
        }
        return out;
    }
    // Every event waiting for the account, taken page by page as its program takes them.
    std::vector<Value> drainNotices(const std::string& token) {
        std::vector<Value> all;
        long long since = 0;
        for (;;) {
            long long last = since;
            auto page = noticesWaiting(token, since, &last);
            all.insert(all.end(), page.begin(), page.end());
            if (last == since) return all;
            since = last;
        }
    }
    // A new passport of the traveller's (a change, so a notice).
    Value newPassport(const std::string& session, const std::string& page) {
        return passport(session, sample::kTravellerUid, upload(session, page), upload(session, "portrait"));
    }
    // The messages waiting for the traveller, as {text, ext}.
    std::vector<Value> waiting(const std::string& token) {
        const auto res =
            testsupport::relayCall(host, "/im/poll", token, Value::object({{"since", 0}, {"wait", 0}}).toJson());
        std::vector<Value> out;
        const Value answer = Value::parse(res.body).value_or(Value());
        for (const auto& e : answer["events"].items()) {
            const Value& m = e["message"];
            if (e["type"].stringValue() != "message") continue;
            EXPECT_EQ(m["from"], plat::Bundle::main().string("noticeChatAccount"));
            out.push_back(Value::object({{"text", m["bodies"][0]["text"]}, {"ext", m["ext"]}}));
        }
        return out;
    }
};

TEST_F(SampleNotices, AnApplicationReceivedAndApprovedIsToldThroughTheNoticeAccount) {
    ASSERT_FALSE(plat::Bundle::main().string("noticeChatAccount").empty());
    logIn(sample::kTravellerPhone);
    const std::string session = lastCookie;
    const std::string token = relayToken();
    ASSERT_FALSE(token.empty());
    EXPECT_TRUE(waiting(token).empty());

    ASSERT_EQ(post("/personal/savewapuser?agent=A", application(session), session)["errCode"], "0000");
    auto told = waiting(token);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0]["text"], "我们已收到你的向导申请，审核结果会在这里通知你。");
    EXPECT_TRUE(told[0]["ext"].isNull());

    // The next log-in approves it, and says so, with the code the root screen acts on.
    logIn(sample::kTravellerPhone);
    told = waiting(token);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1]["text"], "恭喜你，你的向导申请已审核通过，快去向导中心完善你的资料吧！");
    const Value info = Value::parse(told[1]["ext"]["extInfo"].stringValue()).value_or(Value());
    EXPECT_EQ(info["EXT_CODE"], "GUIDE_SUCCESS");
    EXPECT_EQ(info["GUIDE_STATUS"], "");
    // Approved once: later log-ins tell nothing more.
    logIn(sample::kTravellerPhone);
    EXPECT_EQ(waiting(token).size(), 2u);

    // Kept in the history the chat-history sync answers, and so after a restart.
    start();
    logIn(sample::kTravellerPhone);
    const Value history = post("/hx/hisMessage", Value::object(), lastCookie)["respBody"]["accept_msg"];
    size_t notices = 0;
    for (const auto& item : history.items())
        notices += Value::parse(item["MESSAGES"].stringValue()).value_or(Value())["from"] ==
                   plat::Bundle::main().string("noticeChatAccount");
    EXPECT_EQ(notices, 2u) << history.toJson();
}

TEST_F(SampleNotices, ARefusedApplicationTellsNothing) {
    logIn(sample::kTravellerPhone);
    const std::string session = lastCookie;
    const std::string token = relayToken();
    Value args = application(session);
    args.set("idcard", "http://example.com/not-mine.jpg");
    EXPECT_NE(post("/personal/savewapuser?agent=A", args, session)["errCode"], "0000");
    EXPECT_TRUE(waiting(token).empty());
}

// A notice is kept with its change: when the program ends between the change
// and the sending, the next start sends it, and it arrives once.
TEST_F(SampleNotices, ANoticeKeptWithItsChangeArrivesOnceAfterTheProgramEndedBeforeSendingIt) {
    sample::SampleServer::Settings ended;
    ended.holdNotices = true;  // as when the program ends right after the change is written
    start(ended);
    logIn(sample::kTravellerPhone);
    const std::string session = lastCookie;
    const std::string token = relayToken();
    ASSERT_FALSE(token.empty());
    const std::string card = upload(session, "passport page"), icon = upload(session, "portrait");
    ASSERT_EQ(passport(session, sample::kTravellerUid, card, icon)["errCode"], "0000");
    EXPECT_TRUE(waiting(token).empty());
    EXPECT_EQ(outboxKept(), 1u) << "kept with the change";

    start();
    auto told = waiting(token);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0]["text"], "我们已收到你的护照信息，正在审核中。");
    EXPECT_EQ(outboxKept(), 0u) << "gone once the relay has it";
    start();
    EXPECT_EQ(waiting(token).size(), 1u) << "sent once";
    logIn(sample::kTravellerPhone);
    EXPECT_EQ(noticesSynced(lastCookie), 1u);
}

// A notice tells of a change once: the same passport or application sent
// again tells nothing; a new one tells again.
TEST_F(SampleNotices, ARepeatedCallThatChangesNothingTellsNothing) {
    logIn(sample::kTravellerPhone);
    const std::string session = lastCookie;
    const std::string token = relayToken();
    const std::string card = upload(session, "passport page"), icon = upload(session, "portrait");
    for (int i = 0; i < 3; ++i) ASSERT_EQ(passport(session, sample::kTravellerUid, card, icon)["errCode"], "0000") << i;
    EXPECT_EQ(waiting(token).size(), 1u);
    ASSERT_EQ(passport(session, sample::kTravellerUid, upload(session, "another page"), icon)["errCode"], "0000");
    EXPECT_EQ(waiting(token).size(), 2u) << "a new passport is a change";

    const Value form = application(session);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(post("/personal/savewapuser?agent=A", form, session)["errCode"], "0000") << i;
    const auto told = waiting(token);
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[2]["text"], "我们已收到你的向导申请，审核结果会在这里通知你。");
    EXPECT_EQ(outboxKept(), 0u);
}

// Notices to others, past what the notice account keeps in all, never push a
// person's own notice out of their history sync: its history is bounded by reader.
TEST_F(SampleNotices, NoticesToOthersNeverPushAPersonsOwnOutOfTheirHistorySync) {
    sample::SampleServer::Settings small;
    small.relayHistory = {1000, 20};  // what one sender keeps in all, made small
    start(small);
    logIn(sample::kTravellerPhone);
    const std::string traveller = lastCookie;
    ASSERT_EQ(passport(traveller, sample::kTravellerUid, upload(traveller, "page"), upload(traveller, "portrait"))["errCode"],
              "0000");
    registerAccount("13912345678");
    const std::string uid = logIn("13912345678")["respBody"]["user"]["uid"].stringValue();
    const std::string other = lastCookie;
    const std::string icon = upload(other, "portrait");
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(passport(other, uid, upload(other, "page " + std::to_string(i)), icon)["errCode"], "0000") << i;
    EXPECT_EQ(noticesSynced(other), 30u);
    EXPECT_EQ(noticesSynced(traveller), 1u) << "the traveller's own notice is still there";
}

// A notice's id is its own: whatever ids another account took first (the
// numbers an earlier version gave notices among them), however many of its
// messages wait for the reader, and across a restart, every notice reaches
// its reader. No sender may take an id of the notices' form.
TEST_F(SampleNotices, NoticesReachTheirReaderWhateverIdsAnotherAccountTookFirstAndAfterItsFlood) {
    logIn(sample::kTravellerPhone);
    const std::string session = lastCookie;
    const std::string token = relayToken();
    const std::string guide = relayTokenOf("xiaojiu1001", sample::kGuidePassword);
    ASSERT_FALSE(token.empty());
    ASSERT_FALSE(guide.empty());
    for (int i = 1; i < 60; ++i) ASSERT_TRUE(relaySend(guide, std::to_string(i), kTravellerIm)["ok"].boolValue()) << i;
    const Value taken = relaySend(guide, "notice" + std::string(26, '7'), kTravellerIm);
    EXPECT_FALSE(taken["ok"].boolValue());
    EXPECT_EQ(taken["code"].intValue(), 1200);

    ASSERT_EQ(newPassport(session, "page 1")["errCode"], "0000");
    auto told = noticesWaiting(token);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0]["text"], "我们已收到你的护照信息，正在审核中。");
    EXPECT_EQ(told[0]["id"].stringValue().rfind("notice", 0), 0u) << told[0].toJson();

    // The guide's flood fills its share of the traveller's queue.
    int sent = 59;
    while (relaySend(guide, "flood" + std::to_string(sent), kTravellerIm)["ok"].boolValue()) ASSERT_LT(++sent, 600);
    EXPECT_EQ(sent, 500);
    ASSERT_EQ(newPassport(session, "page 2")["errCode"], "0000");
    told = drainNotices(token);
    ASSERT_EQ(told.size(), 2u);

    start();
    logIn(sample::kTravellerPhone);
    ASSERT_EQ(newPassport(lastCookie, "page 3")["errCode"], "0000");
    const auto after = drainNotices(token);
    ASSERT_EQ(after.size(), 1u);
    told.push_back(after[0]);
    std::set<std::string> ids;
    for (const auto& n : told) ids.insert(n["id"].stringValue());
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(outboxKept(), 0u);
}

// A notice kept by an earlier version waits under the store's counter, "1",
// which an account's message holds; and a damaged store lost the counter
// row: the waiting one goes under an id of its own at the start, and new
// ones never take an id that was used before.
TEST_F(SampleNotices, AWaitingNoticeOfAnEarlierVersionAndNewOnesAfterTheCounterIsLostAllArrive) {
    sample::SampleServer::Settings ended;
    ended.holdNotices = true;
    start(ended);
    logIn(sample::kTravellerPhone);
    const std::string token = relayToken();
    const std::string guide = relayTokenOf("xiaojiu1001", sample::kGuidePassword);
    ASSERT_TRUE(relaySend(guide, "1", kTravellerIm)["ok"].boolValue());
    ASSERT_EQ(newPassport(lastCookie, "page 1")["errCode"], "0000");
    server->stop();
    // As the earlier version kept it: its message id the store's counter.
    Value world = testsupport::keptWorld(folder.path() + "/world");
    Value outbox = world["noticeOutbox"];
    ASSERT_EQ(outbox.count(), 1u);
    Value legacy = outbox.members().front().second;
    legacy.remove("message");
    legacy.set("id", "1");
    world.set("noticeOutbox", Value::object({{"1", legacy}}));
    world.remove("counters");
    ASSERT_TRUE(testsupport::keepAsEarlierRun(folder.path() + "/world", world));

    start();
    auto told = drainNotices(token);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0]["id"], "1");
    EXPECT_EQ(outboxKept(), 0u);

    // The counter row gone from the store: later notices still have ids of their own.
    server->stop();
    {
        plat::Database db;
        ASSERT_TRUE(db.open(folder.path() + "/world/" + sample::SampleWorld::kStoreFile));
        ASSERT_TRUE(db.run("DELETE FROM records WHERE kind = 'counters'"));
    }
    start();
    logIn(sample::kTravellerPhone);
    ASSERT_EQ(newPassport(lastCookie, "page 2")["errCode"], "0000");
    ASSERT_EQ(newPassport(lastCookie, "page 3")["errCode"], "0000");
    const auto later = drainNotices(token);
    ASSERT_EQ(later.size(), 2u);
    std::set<std::string> ids{told[0]["id"].stringValue()};
    for (const auto& n : later) ids.insert(n["id"].stringValue());
    EXPECT_EQ(ids.size(), 3u);
}

// The traveller's queue is full (ten senders at their shares) while the
// traveller is slow to take it: the notices of its changes wait, none lost,
// and each arrives once, in order, as soon as its polls make room, with no
// restart. Its receipts of them are queued for no one.
TEST_F(SampleNotices, ASlowReadersNoticesWaitForRoomAndEachArrivesOnceItComes) {
    logIn(sample::kTravellerPhone);
    const std::string session = lastCookie;
    const std::string token = relayToken();
    // Ten accounts of the world, each sending its share.
    for (int k = 0; k < 10; ++k) {
        const std::string phone = "1391000000" + std::to_string(k);
        registerAccount(phone);
        const Value user = logIn(phone)["respBody"]["user"];
        const std::string sender =
            relayTokenOf(user["hx_id"].stringValue(), "123456");
        ASSERT_FALSE(sender.empty()) << user.toJson();
        for (int i = 0; i < 500; ++i)
            ASSERT_TRUE(relaySend(sender, "s" + std::to_string(k) + "-" + std::to_string(i), kTravellerIm)["ok"].boolValue());
    }
    for (int i = 0; i < 3; ++i) ASSERT_EQ(newPassport(session, "page " + std::to_string(i))["errCode"], "0000");
    EXPECT_EQ(outboxKept(), 3u) << "waiting, none lost";

    const auto told = drainNotices(token);
    ASSERT_EQ(told.size(), 3u);
    std::set<std::string> ids;
    for (const auto& n : told) ids.insert(n["id"].stringValue());
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(outboxKept(), 0u);

    // Read, each of them: answered, and nothing waits for the notice account,
    // while the receipt of another sender's message waits for it.
    std::vector<Value> read = told;
    read.push_back(Value::object({{"id", "s0-0"}}));
    for (const auto& n : read) {
        const Value read = Value::parse(testsupport::relayCall(host, "/im/read", token,
                                                               Value::object({{"id", n["id"]}}).toJson())
                                            .body)
                               .value_or(Value());
        EXPECT_TRUE(read["ok"].boolValue()) << read.toJson();
    }
    const Value events = testsupport::keptWorld(folder.path() + "/world")["relayEvents"];
    ASSERT_EQ(events.count(), 1u) << events.toJson();
    for (const auto& [key, e] : events.members()) EXPECT_EQ(e["id"], "s0-0") << key;
}

}  // namespace
