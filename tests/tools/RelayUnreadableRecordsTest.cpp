// The sample world's messaging relay over a store in which one of its own
// records cannot be read (one bit of it flipped while the server was
// stopped): the record costs only itself. Later messages are taken and
// arrive, with those that waited, in order, start after start.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SampleData.h"
#include "SampleServer.h"
#include "SampleWorld.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "platform/store/Database.h"
#include "support/RelayCalls.h"
#include "support/TempDir.h"

using plat::Value;

namespace {

const std::string kTraveller = std::string("yt") + sample::kTravellerUid;
const std::string kGuide = "xiaojiu1001";

struct Damaged {
    const char* kind;  // the kind of the record damaged
    // Which of that kind's records: the last in key order whose key holds this
    // (the newest history line, the guide's sequence, the guide's newest event).
    const char* keyHolds;
};
struct Case {
    std::vector<Damaged> damaged;
    const char* name;
};

class RelayUnreadableRecords : public ::testing::TestWithParam<Case> {
protected:
    void start() {
        server.reset();
        plat::HttpClient::closeIdleConnections();
        server = std::make_unique<sample::SampleServer>(0, sample::SampleServer::PortPolicy::Exact, folder.path());
        base = "http://" + server->hostPort();
    }
    void stop() {
        server.reset();
        plat::HttpClient::closeIdleConnections();
    }
    Value post(const std::string& path, const std::string& token, const Value& body) {
        return Value::parse(testsupport::relayCall(base, path, token, body.toJson()).body).value_or(Value());
    }
    std::string login(const std::string& account, const char* password) {
        return post("/im/login", {}, Value::object({{"account", account}, {"password", plat::md5Hex(password)}, {"device", account}}))
            ["token"].stringValue();
    }
    Value say(const std::string& id, const std::string& words) {
        return post("/im/send", traveller,
                    Value::object({{"message", Value::object({{"id", id},
                                                              {"to", kGuide},
                                                              {"bodies", Value::array({Value::object({{"kind", 1}, {"text", words}})})}})}}));
    }
    // One bit of the record flipped: its opening brace (or a number's first digit).
    void damage(const Damaged& d) {
        plat::Database db;
        ASSERT_TRUE(db.open(folder.path() + "/" + sample::SampleWorld::kStoreFile));
        auto st = db.prepare("SELECT key, json FROM records WHERE kind = ? AND instr(key, ?) > 0 ORDER BY key DESC LIMIT 1");
        st.bindAll({std::string(d.kind), std::string(d.keyHolds)});
        ASSERT_TRUE(st.step()) << d.kind;
        const std::string key = st.text(0);
        std::string json = st.text(1);
        json[0] = json[0] == '{' ? 'z' : char(json[0] ^ 0x40);
        ASSERT_TRUE(db.run("UPDATE records SET json = ? WHERE kind = ? AND key = ?", {json, std::string(d.kind), key}));
    }

    testsupport::TempDir folder;
    std::unique_ptr<sample::SampleServer> server;
    std::string base, traveller, guide;
};

TEST_P(RelayUnreadableRecords, LaterMessagesAreTakenAndEveryOneArrivesInOrder) {
    start();
    traveller = login(kTraveller, sample::kTravellerPassword);
    guide = login(kGuide, sample::kGuidePassword);
    ASSERT_FALSE(traveller.empty());
    ASSERT_FALSE(guide.empty());
    ASSERT_TRUE(say("m1", "一")["ok"].boolValue());
    ASSERT_TRUE(say("m2", "二")["ok"].boolValue());
    stop();
    for (const auto& d : GetParam().damaged) ASSERT_NO_FATAL_FAILURE(damage(d));

    start();
    const Value third = say("m3", "三");
    EXPECT_TRUE(third["ok"].boolValue()) << third.toJson();
    stop();
    start();
    const Value fourth = say("m4", "四");
    EXPECT_TRUE(fourth["ok"].boolValue()) << fourth.toJson();

    const Value polled = post("/im/poll", guide, Value::object({{"since", 0}, {"wait", 0}}));
    std::vector<std::string> ids;
    for (const auto& e : polled["events"].items()) ids.push_back(e["message"]["id"].stringValue());
    EXPECT_EQ(ids, (std::vector<std::string>{"m1", "m2", "m3", "m4"})) << polled.toJson();
    stop();
}

INSTANTIATE_TEST_SUITE_P(Records, RelayUnreadableRecords,
                         ::testing::Values(Case{{{"relayHistory", ""}}, "NewestHistoryLine"},
                                           Case{{{"relaySeqs", "xiaojiu1001"}}, "ReceiversSequence"},
                                           Case{{{"relaySeqs", "xiaojiu1001"}, {"relayEvents", "xiaojiu1001/"}},
                                                "ReceiversSequenceAndNewestEvent"},
                                           Case{{{"relaySent", "m2"}}, "NewestSentRecord"}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
