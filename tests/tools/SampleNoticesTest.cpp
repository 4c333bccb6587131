// The sample world tells an account what became of what it sent for review
// through the notice account ("noticeChatAccount"), as a marketplace does: an
// application received and approved, a passport received. The notices come
// through the messaging relay like any message, kept in its history.

#include <gtest/gtest.h>

#include "SampleData.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Value.h"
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

}  // namespace
