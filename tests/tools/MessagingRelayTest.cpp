// The sample world's messaging relay under load and over time: polls that
// wait leave the sample server free, and one session holds few of them; a
// receipt is taken once and queued within the limit, answered once it is
// saved, a burst of them saved together; what a killed run left is swept at
// the next start and an account's files stay within its room; a message is
// answered ok only once it is kept. One sender holds a share of an account's
// queue at most, the service desk never closes, the notice account's
// receipts wait for no one, a notice a full queue refused is told of room
// once its reader's polls make it, and a message is no longer
// than the chat makes. The history keeps each conversation's newest lines,
// and one account's sends never push out another pair's, nor make another
// pair's unread messages unable to take their receipts.

#include "MessagingRelay.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "HttpServer.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "SampleWorld.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "platform/store/Database.h"
#include "support/RawHttpClient.h"
#include "support/RelayCalls.h"
#include "support/SampleServerProcess.h"
#include "support/TempDir.h"
#include "support/Waits.h"

using plat::HttpClient;
using plat::HttpRequest;
using plat::HttpResponse;
using plat::Value;
using Clock = std::chrono::steady_clock;

namespace {

using testsupport::RawClient;
using testsupport::SlowReader;
using testsupport::relayCall;

Value json(const HttpResponse& r) { return Value::parse(r.body).value_or(Value()); }

std::string text(const std::string& id, const std::string& to, const std::string& words = "hi") {
    return Value::object({{"message", Value::object({{"id", id},
                                                     {"to", to},
                                                     {"timestamp", 1},
                                                     {"bodies", Value::array({Value::object({{"kind", 1}, {"text", words}})})}})}})
        .toJson();
}

std::string withFile(const std::string& id, const std::string& to, const std::string& file) {
    return Value::object({{"message", Value::object({{"id", id},
                                                     {"to", to},
                                                     {"bodies", Value::array({Value::object({{"kind", 2}, {"file", file}})})}})}})
        .toJson();
}

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

int anyAccount(const std::string&, const std::string& pw) { return pw == "pw" ? 0 : 1005; }

// A relay kept in a sample world of its own in the folder (none: in memory),
// as the sample server keeps it, beside its files.
struct KeptRelay {
    explicit KeptRelay(const std::string& folder, uint64_t kept = sample::MessagingRelay::kKeptPerAccount,
                       sample::RelayHistory::Bounds bounds = sample::RelayHistory::kBounds)
        : data(sample::makeSampleData("127.0.0.1:1")), world(data, folder), relay(folder, &anyAccount, {}, kept, bounds) {
        relay.keepIn(world, worldLock);
    }
    sample::SampleData data;
    sample::SampleWorld world;
    std::mutex worldLock;
    sample::MessagingRelay relay;
};

// A server's limits for these tests: none is about the idle time, so a
// connection a test holds open is never let go for it.
sample::HttpServer::Limits patientLimits() {
    sample::HttpServer::Limits limits;
    limits.idle = testsupport::kLongIdle;
    return limits;
}

// The relay on a server of its own, accounts of any plain name with the password "pw".
class RelayOnItsOwn : public ::testing::Test {
protected:
    void TearDown() override { stop(); }

    void start(const std::string& folder = {}, uint64_t kept = sample::MessagingRelay::kKeptPerAccount,
               sample::RelayHistory::Bounds bounds = sample::RelayHistory::kBounds) {
        kept_ = std::make_unique<KeptRelay>(folder, kept, bounds);
        relay_ = &kept_->relay;
        server_ = std::make_unique<sample::HttpServer>(
            [this](const sample::HttpServer::Request& req, sample::HttpServer::Response& res) { relay_->serve(req, res); },
            patientLimits());
        server_->serveLater([](const sample::HttpServer::Request& req) { return sample::MessagingRelay::answersLater(req); },
                            [this](const sample::HttpServer::Request& req, sample::HttpServer::Responder respond) {
                                relay_->serveLater(req, std::move(respond));
                            });
        const int port = server_->bind("127.0.0.1", 0);
        ASSERT_GT(port, 0);
        base_ = "http://127.0.0.1:" + std::to_string(port);
        thread_ = std::thread([this] { server_->run(); });
    }
    // As a restart does: the server ends, the relay saves what waited.
    void stop() {
        if (relay_) relay_->stop();
        if (server_) server_->stop();
        if (thread_.joinable()) thread_.join();
        HttpClient::closeIdleConnections();
        server_.reset();
        relay_ = nullptr;
        kept_.reset();
    }

    std::string login(const std::string& account, const std::string& device = "d") {
        return json(relayCall(base_, "/im/login", {},
                         Value::object({{"account", account}, {"password", "pw"}, {"device", device + account}}).toJson()))
            ["token"].stringValue();
    }
    Value post(const std::string& path, const std::string& token, const std::string& body) {
        return json(relayCall(base_, path, token, body));
    }
    Value pollNow(const std::string& token, long long since = 0) {
        return post("/im/poll", token, Value::object({{"since", since}, {"wait", 0}}).toJson());
    }

    std::unique_ptr<KeptRelay> kept_;
    sample::MessagingRelay* relay_ = nullptr;
    std::unique_ptr<sample::HttpServer> server_;
    std::thread thread_;
    std::string base_;
};

TEST_F(RelayOnItsOwn, AMessageIsReadOnceAndEveryEventCountsAgainstTheQueue) {
    start();
    const std::string a = login("alice"), b = login("bob");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    ASSERT_TRUE(post("/im/send", a, text("m0", "bob"))["ok"].boolValue());
    ASSERT_TRUE(post("/im/send", a, text("m1", "bob"))["ok"].boolValue());

    // Said again and again: answered each time, queued once.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(post("/im/read", b, R"({"id":"m0"})")["ok"].boolValue()) << i;
    Value events = pollNow(a)["events"];
    ASSERT_EQ(events.count(), 1u);
    EXPECT_EQ(events[0]["type"].stringValue(), "read");
    EXPECT_EQ(events[0]["id"].stringValue(), "m0");

    // Alice's queue fills with many senders' messages up to the limit, none
    // past its share…
    size_t taken = 0;
    for (int k = 0; k < 11; ++k) {
        const std::string sender = login("s" + std::to_string(k));
        for (int i = 0; i < 600; ++i) {
            if (!post("/im/send", sender, text("s" + std::to_string(k) + "-" + std::to_string(i), "alice"))["ok"].boolValue())
                break;
            ++taken;
        }
    }
    EXPECT_EQ(taken, 4999u) << "with the receipt that waits, 5000 events";
    // …and a receipt for her finds no room either: refused, not taken as said.
    Value refused = post("/im/read", b, R"({"id":"m1"})");
    EXPECT_FALSE(refused["ok"].boolValue());
    EXPECT_EQ(refused["code"].intValue(), 1200);

    // Once she has passed them, the receipt goes through, once.
    long long last = 0;
    for (Value page = pollNow(a); page["events"].count() > 0; page = pollNow(a, last))
        last = page["events"][page["events"].count() - 1]["seq"].intValue();
    EXPECT_TRUE(post("/im/read", b, R"({"id":"m1"})")["ok"].boolValue());
    EXPECT_TRUE(post("/im/read", b, R"({"id":"m1"})")["ok"].boolValue());
    events = pollNow(a, last)["events"];
    ASSERT_EQ(events.count(), 1u);
    EXPECT_EQ(events[0]["id"].stringValue(), "m1");
    EXPECT_TRUE(post("/im/send", b, text("after", "alice"))["ok"].boolValue());
}

// Messages sent, each its own id, until one is refused (or `most` are
// taken): how many were taken, and the refusal.
size_t sendUntilRefused(const std::function<Value(const std::string&)>& send, const std::string& prefix, int most,
                        Value* refusal = nullptr) {
    size_t taken = 0;
    for (int i = 0; i < most; ++i) {
        Value answer = send(prefix + std::to_string(i));
        if (!answer["ok"].boolValue()) {
            if (refusal) *refusal = std::move(answer);
            break;
        }
        ++taken;
    }
    return taken;
}

std::string deskAccount() { return plat::Bundle::main().infoValue("serviceChatAccounts")[0].stringValue(); }

// Every event waiting for the account, polled page by page (each passing the last).
std::vector<Value> drain(const std::function<Value(long long)>& poll) {
    std::vector<Value> all;
    long long last = 0;
    for (Value page = poll(0); page["events"].count() > 0; page = poll(last))
        for (const auto& e : page["events"].items()) {
            all.push_back(e);
            last = e["seq"].intValue();
        }
    return all;
}

// Mallory fills her share of Bob's queue (a tenth of it) while Bob is away:
// her next message is refused as a failed send, yet Carol still reaches Bob,
// and the desk takes Mallory's and Carol's alike. Bob's receipts to Mallory
// count against his share of hers the same way. Once Bob has taken hers,
// Mallory reaches him again.
TEST_F(RelayOnItsOwn, ASenderPastItsShareIsRefusedWhileOthersStillReachTheRecipientAndTheDesk) {
    start();
    const std::string desk = deskAccount();
    ASSERT_FALSE(desk.empty());
    const std::string m = login("mallory"), b = login("bob"), c = login("carol");
    Value refused;
    EXPECT_EQ(sendUntilRefused([&](const std::string& id) { return post("/im/send", m, text(id, "bob")); }, "m", 600, &refused),
              500u);
    EXPECT_EQ(refused["code"].intValue(), 1200) << refused.toJson();
    EXPECT_FALSE(refused["description"].stringValue().empty());

    EXPECT_TRUE(post("/im/send", c, text("c0", "bob"))["ok"].boolValue());
    EXPECT_TRUE(post("/im/send", m, text("m-desk", desk))["ok"].boolValue());
    EXPECT_TRUE(post("/im/send", c, text("c-desk", desk))["ok"].boolValue());
    // A message sent again after a lost answer is still answered as delivered.
    EXPECT_TRUE(post("/im/send", m, text("m7", "bob"))["ok"].boolValue());

    const std::vector<Value> events = drain([&](long long since) { return pollNow(b, since); });
    ASSERT_EQ(events.size(), 501u);
    EXPECT_EQ(events.back()["message"]["id"].stringValue(), "c0");
    EXPECT_TRUE(post("/im/send", m, text("m-after", "bob"))["ok"].boolValue());

    // Mallory is away in turn: Bob's receipts fill his share of her queue, Carol's message still reaches her.
    size_t receipts = 0;
    for (int i = 0; i < 500; ++i) receipts += post("/im/read", b, Value::object({{"id", "m" + std::to_string(i)}}).toJson())["ok"].boolValue();
    EXPECT_EQ(receipts, 500u);
    refused = post("/im/read", b, R"({"id":"m-after"})");
    EXPECT_FALSE(refused["ok"].boolValue());
    EXPECT_EQ(refused["code"].intValue(), 1200);
    EXPECT_TRUE(post("/im/send", c, text("c-mallory", "mallory"))["ok"].boolValue());
}

// The notice account is never signed in either: a reader's receipts of its
// notices, past any share of a queue, are answered and queued for no one. A
// notice the reader's full queue refused is told of once the reader's polls
// make room for it, and then goes.
TEST_F(RelayOnItsOwn, NoticeReceiptsWaitForNoOneAndARefusedNoticeIsToldOfRoomOnceThereIs) {
    start();
    const std::string notices = plat::Bundle::main().string("noticeChatAccount");
    ASSERT_FALSE(notices.empty());
    std::mutex mu;
    std::vector<std::string> roomFor;
    relay_->onRoom([&](const std::string& to) {
        std::lock_guard<std::mutex> lock(mu);
        roomFor.push_back(to);
    });
    const std::string bob = login("bob");
    size_t read = 0;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(relay_->notify(notices, "bob", "通知", Value(), "notice" + std::to_string(round * 300 + i))) << i;
        for (const auto& e : drain([&](long long since) { return pollNow(bob, since); }))
            read += post("/im/read", bob, Value::object({{"id", e["message"]["id"]}}).toJson())["ok"].boolValue();
    }
    EXPECT_EQ(read, 600u);
    EXPECT_EQ(pollNow(login(notices))["events"].count(), 0u);

    // Ten senders fill Bob's queue while he is away: the notice is refused.
    for (int k = 0; k < 10; ++k) {
        const std::string sender = login("s" + std::to_string(k));
        for (int i = 0; i < 500; ++i)
            ASSERT_TRUE(post("/im/send", sender, text("s" + std::to_string(k) + "-" + std::to_string(i), "bob"))["ok"].boolValue());
    }
    EXPECT_FALSE(relay_->notify(notices, "bob", "通知", Value(), "notice-late"));
    const Value first = pollNow(bob);
    ASSERT_EQ(first["events"].count(), 200u);
    {
        std::lock_guard<std::mutex> lock(mu);
        EXPECT_TRUE(roomFor.empty()) << "nothing passed yet";
    }
    pollNow(bob, first["events"][199]["seq"].intValue());
    const auto until = Clock::now() + std::chrono::seconds(int(testsupport::kServerWait));
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mu);
            if (!roomFor.empty() || Clock::now() > until) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    {
        std::lock_guard<std::mutex> lock(mu);
        EXPECT_EQ(roomFor, std::vector<std::string>{"bob"});
    }
    ASSERT_TRUE(relay_->notify(notices, "bob", "通知", Value(), "notice-late"));
    const std::vector<Value> events = drain([&](long long since) { return pollNow(bob, since); });
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["message"]["id"].stringValue(), "notice-late");
}

// The desk's accounts are never signed in to take what waits: more messages
// than a queue holds, from many senders, all go to the history, and nothing
// waits for the desk.
TEST_F(RelayOnItsOwn, TheDeskTakesMoreThanAQueuesWorthFromManySenders) {
    start();
    const std::string desk = deskAccount();
    ASSERT_FALSE(desk.empty());
    int taken = 0;
    for (int k = 0; k < 60; ++k) {
        const std::string sender = login("t" + std::to_string(k));
        for (int i = 0; i < 90; ++i)
            taken += post("/im/send", sender, text("t" + std::to_string(k) + "-" + std::to_string(i), desk))["ok"].boolValue();
    }
    EXPECT_EQ(taken, 5400);
    EXPECT_EQ(relay_->historyOf(desk).size(), 5400u);
    EXPECT_EQ(pollNow(login(desk))["events"].count(), 0u) << "nothing queued for the desk";
}

// A text message as the chat sends it: the text in its envelope, with the
// sender's record in "ext".
std::string chatBody(const std::string& id, const std::string& to, const std::string& words) {
    const Value user = Value::object({{"uid", "1000042"},
                                      {"realName", "一位名字很长的旅行者一位名字很长的旅行者"},
                                      {"area_city", "东京"},
                                      {"hx_id", "mallory"},
                                      {"back_order", "0"},
                                      {"accType", "0"},
                                      {"icon", "http://127.0.0.1:8080/img/upload/" + std::string(40, 'a') + ".jpg"}});
    return Value::object({{"message", Value::object({{"id", id},
                                                     {"to", to},
                                                     {"timestamp", 1717200000000LL},
                                                     {"bodies", Value::array({Value::object({{"kind", 1}, {"text", words}})})},
                                                     {"ext", Value::object({{"user", user}, {"time", "1717200000000"}})}})}})
        .toJson();
}
std::string repeated(const std::string& unit, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += unit;
    return s;
}

// The longest messages the chat makes are taken (500 UTF-16 units of the
// text that is longest once written); a body longer than 16 KB is refused as
// a failed send, and nothing of it is queued or kept.
TEST_F(RelayOnItsOwn, AMessageLongerThanTheChatMakesIsRefusedAndNothingOfItKept) {
    testsupport::TempDir folder;
    start(folder.path());
    const std::string m = login("mallory"), b = login("bob");
    // A text message whose body is `bytes` long.
    auto sized = [](const char* id, size_t bytes) { return text(id, "bob", std::string(bytes - text(id, "bob", "").size(), 'x')); };
    struct Case {
        const char* id;
        std::string body;
        bool taken;
    };
    const Case cases[] = {
        {"controls", chatBody("controls", "bob", std::string(500, '\x01')), true},
        {"han", chatBody("han", "bob", repeated("界", 500)), true},
        {"emoji", chatBody("emoji", "bob", repeated("😀", 250)), true},
        {"atbound", sized("atbound", 16 << 10), true},
        {"pastbound", sized("pastbound", (16 << 10) + 1), false},
        {"large", chatBody("large", "bob", std::string(60 << 10, 'x')), false},
    };
    std::vector<std::string> kept;
    for (const auto& c : cases) {
        const Value answer = post("/im/send", m, c.body);
        EXPECT_EQ(answer["ok"].boolValue(), c.taken) << c.id << " " << c.body.size() << " " << answer.toJson();
        if (!c.taken) EXPECT_EQ(answer["code"].intValue(), 1200) << c.id;
        if (c.taken) kept.push_back(c.id);
    }
    std::vector<std::string> polled;
    for (const auto& e : drain([&](long long since) { return pollNow(b, since); })) polled.push_back(e["message"]["id"].stringValue());
    EXPECT_EQ(polled, kept);
    stop();
    const Value store = *sample::SampleWorld::readKept(folder.path());
    std::vector<std::string> history;
    for (const auto& [key, v] : store["relayHistory"].members()) history.push_back(v["id"].stringValue());
    EXPECT_EQ(history, kept);
    EXPECT_EQ(store.toJson().find("pastbound"), std::string::npos);
}

// What a sender holds of a queue is counted from what the store keeps: after
// a restart Mallory, still past her share, is refused while Carol reaches Bob;
// once Bob has taken hers (and the relay restarted again) she reaches him.
TEST_F(RelayOnItsOwn, ASendersShareOutlivesARestart) {
    testsupport::TempDir folder;
    start(folder.path());
    std::string m = login("mallory");
    EXPECT_EQ(sendUntilRefused([&](const std::string& id) { return post("/im/send", m, text(id, "bob")); }, "m", 600), 500u);

    stop();
    start(folder.path());
    m = login("mallory");
    const std::string b = login("bob"), c = login("carol");
    Value refused = post("/im/send", m, text("again", "bob"));
    EXPECT_FALSE(refused["ok"].boolValue());
    EXPECT_EQ(refused["code"].intValue(), 1200);
    EXPECT_TRUE(post("/im/send", c, text("c0", "bob"))["ok"].boolValue());
    EXPECT_EQ(drain([&](long long since) { return pollNow(b, since); }).size(), 501u);

    stop();
    start(folder.path());
    m = login("mallory");
    EXPECT_TRUE(post("/im/send", m, text("again", "bob"))["ok"].boolValue());
    EXPECT_EQ(sendUntilRefused([&](const std::string& id) { return post("/im/send", m, text(id, "bob")); }, "n", 600), 499u)
        << "her share, less the one that waits";
}

// A device tells its own order of sending with each message. A request it
// gave up on that the relay takes only after a later message of that device
// to that account comes late: it is refused, so nothing lands after what its
// sender said later, and the refusal tells the count the relay last took from
// that device; the same id again is still answered "taken". Another
// device of the account, or another receiver, has an order of its own. The
// orders outlive a restart.
TEST_F(RelayOnItsOwn, AMessageThatComesAfterALaterOneOfItsDeviceIsRefused) {
    testsupport::TempDir folder;
    start(folder.path());
    auto ordered = [](const std::string& id, const std::string& to, long long order) {
        Value m = Value::parse(text(id, to)).value_or(Value());
        Value inner = m["message"];
        inner.set("order", order);
        return Value::object({{"message", inner}}).toJson();
    };
    std::string a = login("alice", "phone1");
    const std::string other = login("alice2", "x");
    ASSERT_TRUE(post("/im/send", a, ordered("m2", "bob", 2))["ok"].boolValue());
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "as sent" : "after a restart");
        const Value late = post("/im/send", a, ordered("m1", "bob", 1));
        EXPECT_FALSE(late["ok"].boolValue());
        EXPECT_EQ(late["code"].intValue(), 1200);
        EXPECT_TRUE(late["late"].boolValue());
        EXPECT_EQ(late["last"].intValue(), 2) << "the count it last took from that device to that account";
        EXPECT_TRUE(post("/im/send", a, ordered("m2", "bob", 2))["taken"].boolValue());
        stop();
        start(folder.path());
        a = login("alice", "phone1");
    }
    EXPECT_TRUE(post("/im/send", a, ordered("m3", "bob", 3))["ok"].boolValue());
    EXPECT_TRUE(post("/im/send", a, ordered("c1", "carol", 1))["ok"].boolValue()) << "another receiver";
    const std::string second = login("alice", "phone2");
    EXPECT_TRUE(post("/im/send", second, ordered("p1", "bob", 1))["ok"].boolValue()) << "another device";
    EXPECT_TRUE(post("/im/send", other, text("n1", "bob"))["ok"].boolValue()) << "no order told";
    std::vector<std::string> got;
    const Value polled = pollNow(login("bob"));
    for (const auto& e : polled["events"].items()) got.push_back(e["message"]["id"].stringValue());
    EXPECT_EQ(got, (std::vector<std::string>{"m2", "m3", "p1", "n1"}));
}

// What an earlier run queued for the desk, closing it then, is in the
// history already, and the receipts it queued for the notice account nobody
// takes: the next start lets those queues go, and the store keeps none of them.
TEST(MessagingRelayKept, WhatAnEarlierRunQueuedForTheDeskOrTheNoticeAccountIsLetGo) {
    testsupport::TempDir folder;
    const std::string desk = deskAccount();
    const std::string notices = plat::Bundle::main().string("noticeChatAccount");
    ASSERT_FALSE(desk.empty());
    ASSERT_FALSE(notices.empty());
    {
        KeptRelay earlier(folder.path());
        std::lock_guard<std::mutex> lock(earlier.worldLock);
        for (int i = 1; i <= 3; ++i) {
            earlier.world.relayEvents[desk + "/" + sample::SampleWorld::relayKey(i)] = Value::object(
                {{"type", "message"}, {"seq", i}, {"message", Value::object({{"id", "d" + std::to_string(i)}, {"from", "bob"}, {"to", desk}})}});
            earlier.world.relayEvents[notices + "/" + sample::SampleWorld::relayKey(i)] =
                Value::object({{"type", "read"}, {"seq", i}, {"id", "n" + std::to_string(i)}, {"by", "bob"}});
        }
        earlier.world.relaySeqs[notices] = 3;
        earlier.world.relayEvents["bob/" + sample::SampleWorld::relayKey(1)] = Value::object(
            {{"type", "message"}, {"seq", 1}, {"message", Value::object({{"id", "b1"}, {"from", "carol"}, {"to", "bob"}})}});
        earlier.world.relaySeqs[desk] = 3;
        earlier.world.relaySeqs["bob"] = 1;
        ASSERT_TRUE(earlier.world.save());
    }
    { KeptRelay again(folder.path()); }
    const Value kept = *sample::SampleWorld::readKept(folder.path());
    std::vector<std::string> keys;
    for (const auto& [key, e] : kept["relayEvents"].members()) keys.push_back(key);
    EXPECT_EQ(keys, std::vector<std::string>{"bob/" + sample::SampleWorld::relayKey(1)});
}

// How many times the relay's store was written while `during` ran.
int storeWritesDuring(KeptRelay& kept, const std::function<void()>& during) {
    auto writes = [&] {
        std::lock_guard<std::mutex> lock(kept.worldLock);
        return kept.world.writes();
    };
    const uint64_t before = writes();
    during();
    return int(writes() - before);
}

// The messages the receipts among the events name (a burst's come in any order).
std::multiset<std::string> readIds(const Value& events) {
    std::multiset<std::string> ids;
    for (const auto& e : events.items())
        if (e["type"].stringValue() == "read") ids.insert(e["id"].stringValue());
    return ids;
}
std::multiset<std::string> allIds(int messages) {
    std::multiset<std::string> ids;
    for (int i = 0; i < messages; ++i) ids.insert("m" + std::to_string(i));
    return ids;
}

// Bob reads every message at once: each receipt from a client of its own.
void readAllAtOnce(const std::function<Value(const std::string&)>& read, int messages) {
    std::vector<std::thread> readers;
    for (int i = 0; i < messages; ++i)
        readers.emplace_back([&read, i] { EXPECT_TRUE(read("m" + std::to_string(i))["ok"].boolValue()) << i; });
    for (auto& t : readers) t.join();
}

TEST_F(RelayOnItsOwn, ABurstOfReceiptsIsSavedTogetherAndOutlivesARestart) {
    testsupport::TempDir folder;
    start(folder.path());
    const std::string a = login("alice"), b = login("bob");
    const int kMessages = 60;
    for (int i = 0; i < kMessages; ++i) ASSERT_TRUE(post("/im/send", a, text("m" + std::to_string(i), "bob"))["ok"].boolValue());

    auto read = [&](const std::string& id) { return post("/im/read", b, Value::object({{"id", id}}).toJson()); };
    const int writes = storeWritesDuring(*kept_, [&] {
        readAllAtOnce(read, kMessages);
        // Said again, one after another: kept already, nothing to write.
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < kMessages; ++i) EXPECT_TRUE(read("m" + std::to_string(i))["ok"].boolValue());
    });
    std::printf("relay store written %d times for %d receipts\n", writes, 3 * kMessages);
    // Receipts that come while one is being written go out together; how many
    // come meanwhile depends on the machine's speed and cores (8 to 36 writes
    // seen for 60), never one a write each: that is 60 writes.
    EXPECT_LT(writes, kMessages) << "not once per receipt";

    stop();
    start(folder.path());
    // What was read stays read: saying it again after the restart queues nothing.
    EXPECT_TRUE(post("/im/read", b, R"({"id":"m7"})")["ok"].boolValue());
    Value events = pollNow(a)["events"];
    EXPECT_EQ(readIds(events), allIds(kMessages));
}

TEST_F(RelayOnItsOwn, AnAccountsFilesStayWithinItsRoomOldestDeliveredFirst) {
    testsupport::TempDir folder;
    start(folder.path(), 1000);
    const std::string a = login("alice"), b = login("bob");
    auto upload = [&](const std::string& token, size_t bytes) { return post("/im/upload", token, std::string(bytes, 'x')); };
    auto onDisk = [&](const std::string& id) { return plat::fileExists(folder.path() + "/files/" + id); };

    const std::string f1 = upload(a, 600)["file"].stringValue();
    ASSERT_FALSE(f1.empty());
    ASSERT_TRUE(post("/im/send", a, withFile("m1", "bob", f1))["ok"].boolValue());
    // Bob has not taken the message yet: its file stays, and no room is left.
    Value full = upload(a, 600);
    EXPECT_FALSE(full["ok"].boolValue());
    EXPECT_EQ(full["code"].intValue(), 1200);
    EXPECT_NE(full["description"].stringValue().find("room"), std::string::npos);

    // Taken and passed: the oldest delivered file makes room for the next.
    const long long seq = pollNow(b)["events"][0]["seq"].intValue();
    pollNow(b, seq);
    const std::string f2 = upload(a, 600)["file"].stringValue();
    ASSERT_FALSE(f2.empty());
    EXPECT_FALSE(onDisk(f1));
    EXPECT_TRUE(onDisk(f2));
    EXPECT_EQ(relayCall(base_, "/im/file/" + f1, b, "", "GET").status, 404);
    EXPECT_EQ(relayCall(base_, "/im/file/" + f2, a, "", "GET").body, std::string(600, 'x'));

    // An upload not yet sent is kept for its message: no room for more.
    ASSERT_TRUE(upload(a, 300)["ok"].boolValue());
    EXPECT_FALSE(upload(a, 200)["ok"].boolValue());
    // Each account has its own room.
    EXPECT_TRUE(upload(b, 900)["ok"].boolValue());

    // What is kept is known again after a restart.
    stop();
    start(folder.path(), 1000);
    EXPECT_FALSE(post("/im/upload", a, std::string(200, 'x'))["ok"].boolValue());
    EXPECT_TRUE(post("/im/upload", a, std::string(100, 'x'))["ok"].boolValue());
}

std::string sampleToken(const std::string& base, const std::string& account, const char* password);

// A server killed while writing leaves copies (an upload killed before its
// file is in place leaves one too): the next start removes them, never a live
// run's copy, never through a link. A whole file no record names lost its
// record to a cut log, not to an unfinished upload: it stays.
TEST(MessagingRelayLeftovers, WhatAKilledRunLeftIsRemovedAtStart) {
    testsupport::TempDir folder, outside;
    std::string kept;
    {
        sample::SampleServer server(0, sample::SampleServer::PortPolicy::Exact, folder.path());
        const std::string base = "http://" + server.hostPort();
        const std::string t =
            json(relayCall(base, "/im/login", {},
                      Value::object({{"account", std::string("yt") + sample::kTravellerUid},
                                     {"password", plat::md5Hex(sample::kTravellerPassword)},
                                     {"device", "d1"}})
                          .toJson()))["token"]
                .stringValue();
        kept = json(relayCall(base, "/im/upload", t, "kept bytes"))["file"].stringValue();
        ASSERT_FALSE(kept.empty());
    }
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string dir = folder.path() + "/messaging";
    const std::string gone = ".tmp." + std::to_string(child), alive = ".tmp." + std::to_string(::getppid());
    const std::string orphan(32, 'a'), linked(32, 'b');
    ASSERT_TRUE(plat::writeFileAtomically(outside.path() + "/target", "not the relay's"));
    std::filesystem::create_symlink(outside.path() + "/target", dir + "/files/" + linked);
    struct Case {
        std::string file;
        bool removed;
    } cases[] = {
        {dir + "/relay.json" + gone, true},          {dir + "/files/" + kept + gone, true},
        {dir + "/history.jsonl" + gone, true},       {dir + "/files/" + orphan, false},
        {dir + "/relay.json" + alive, false},        {dir + "/files/" + orphan + alive, false},
        {dir + "/notes.json" + gone, false},         {dir + "/files/readme.txt", false},
    };
    for (const auto& c : cases) ASSERT_TRUE(plat::writeFileAtomically(c.file, "half a file"));

    sample::SampleServer again(0, sample::SampleServer::PortPolicy::Exact, folder.path());
    relayCall("http://" + again.hostPort(), "/im/login", {}, "{}");  // answered once the relay has its records
    for (const auto& c : cases) EXPECT_EQ(!plat::fileExists(c.file), c.removed) << c.file;
    EXPECT_TRUE(plat::fileExists(dir + "/files/" + kept));
    // The file kept without a record goes to whoever signed in names it; a link never does.
    const std::string t = sampleToken("http://" + again.hostPort(), std::string("yt") + sample::kTravellerUid,
                                      sample::kTravellerPassword);
    EXPECT_EQ(relayCall("http://" + again.hostPort(), "/im/file/" + orphan, t, "", "GET").body, "half a file");
    EXPECT_EQ(relayCall("http://" + again.hostPort(), "/im/file/" + linked, t, "", "GET").status, 404);
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/files/" + linked));
    EXPECT_TRUE(plat::fileExists(outside.path() + "/target"));
}

// A files folder that is a link to somewhere else is not swept.
TEST(MessagingRelayLeftovers, AFilesFolderThatIsALinkIsLeftAlone) {
    testsupport::TempDir folder, outside;
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(plat::makeDirectories(folder.path() + "/messaging"));
    std::filesystem::create_directory_symlink(outside.path(), folder.path() + "/messaging/files");
    const std::string orphan = outside.path() + "/" + std::string(32, 'c');
    const std::string copy = orphan + ".tmp." + std::to_string(child);
    ASSERT_TRUE(plat::writeFileAtomically(orphan, "someone else's"));
    ASSERT_TRUE(plat::writeFileAtomically(copy, "someone else's"));
    sample::SampleServer server(0, sample::SampleServer::PortPolicy::Exact, folder.path());
    EXPECT_TRUE(plat::fileExists(orphan));
    EXPECT_TRUE(plat::fileExists(copy));
}

// The body of the next answer on that connection, waiting at most that long
// (a guard, not a measure); nullopt when none came.
std::optional<std::string> answerWithin(RawClient& connection, std::chrono::milliseconds guard) {
    auto a = connection.readWithin(guard);
    if (!a) return std::nullopt;
    return a->body;
}

// The polls that have their answer, looked at in turn until at least `count`
// of them have (or a loaded machine's bound passed): each body by its index.
// They are read in the order the server answers them, whatever order they
// reached it in.
std::map<size_t, std::string> answersOf(std::vector<std::unique_ptr<RawClient>>& polls, size_t count) {
    std::map<size_t, std::string> answers;
    const auto until = Clock::now() + std::chrono::seconds(int(testsupport::kServerWait));
    while (answers.size() < count && Clock::now() < until)
        for (size_t i = 0; i < polls.size(); ++i)
            if (!answers.count(i))
                if (auto body = answerWithin(*polls[i], std::chrono::milliseconds(1))) answers[i] = std::move(*body);
    return answers;
}

std::string pollRequest(const std::string& token, int wait) {
    const std::string body = "{\"since\":0,\"wait\":" + std::to_string(wait) + "}";
    return "POST /im/poll HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Clients that are slow on purpose, without an account: half send a request
// head a byte a second, half stop in the middle of theirs.
class SlowClients {
public:
    SlowClients(int port, int count) {
        for (int i = 0; i < count; ++i) {
            clients_.push_back(std::make_unique<RawClient>(port));
            EXPECT_TRUE(clients_.back()->connected());
            if (i % 2) clients_.back()->send("POST /properties/static HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-");
        }
        dribbler_ = std::thread([this] {
            const std::string head = "GET /properties/static HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
            std::unique_lock<std::mutex> lock(mu_);
            for (size_t at = 0; !done_; ++at) {
                for (size_t i = 0; i < clients_.size(); i += 2) clients_[i]->send(std::string(1, at < head.size() ? head[at] : 'z'));
                stop_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; });
            }
        });
    }
    ~SlowClients() {
        {
            std::lock_guard<std::mutex> lock(mu_);
            done_ = true;
        }
        stop_.notify_all();
        dribbler_.join();
    }

private:
    std::vector<std::unique_ptr<RawClient>> clients_;
    std::mutex mu_;
    std::condition_variable stop_;
    bool done_ = false;
    std::thread dribbler_;
};

// One account opens 300 polls while 32 slow clients hang on: the session keeps
// two of them waiting and ends the rest at once, every other path of the
// sample server answers at once, and a message reaches the two that wait.
TEST(MessagingRelayPolls, OneAccountsPollsAndSlowClientsLeaveEveryOtherPathFree) {
    sample::SampleServer::Settings settings;
    settings.idle = testsupport::kLongIdle;  // the slow clients hang on for the whole test
    sample::SampleServer server(0, sample::SampleServer::PortPolicy::Exact, {}, settings);
    const std::string base = "http://" + server.hostPort();
    auto token = [&](const std::string& account, const char* password, const char* device) {
        return json(relayCall(base, "/im/login", {},
                         Value::object({{"account", account}, {"password", plat::md5Hex(password)}, {"device", device}})
                             .toJson()))["token"]
            .stringValue();
    };
    const std::string guide = token("xiaojiu1001", sample::kGuidePassword, "g");
    const std::string traveller = token(std::string("yt") + sample::kTravellerUid, sample::kTravellerPassword, "t");
    ASSERT_FALSE(guide.empty());
    ASSERT_FALSE(traveller.empty());

    SlowClients slow(server.port(), 32);
    constexpr int kPolls = 300;
    std::vector<std::unique_ptr<RawClient>> polls;
    for (int i = 0; i < kPolls; ++i) {
        polls.push_back(std::make_unique<RawClient>(server.port()));
        ASSERT_TRUE(polls.back()->send(pollRequest(guide, 25))) << i;
    }
    // All but two are ended as later ones come, answered with nothing new;
    // the two left are given a moment more to show they wait.
    std::map<size_t, std::string> ended = answersOf(polls, polls.size() - 2);
    std::vector<size_t> waiting;
    for (size_t i = 0; i < polls.size(); ++i) {
        if (!ended.count(i))
            if (auto body = answerWithin(*polls[i], std::chrono::milliseconds(300))) ended[i] = std::move(*body);
        if (!ended.count(i)) waiting.push_back(i);
    }
    for (const auto& [i, body] : ended) {
        const Value v = Value::parse(body).value_or(Value());
        EXPECT_TRUE(v["ok"].boolValue()) << i << " " << body;
        EXPECT_EQ(v["events"].count(), 0u) << i << " " << body;
    }
    EXPECT_EQ(waiting.size(), 2u);

    HttpRequest r;
    r.method = "POST";
    r.url = base + "/properties/static";
    r.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
    r.body = plat::formUrlEncode({{"id", "I"}, {"plainText", "{}"}});
    r.timeoutSeconds = 30;
    auto t0 = Clock::now();
    HttpResponse props = HttpClient::sendSync(r);
    const double propsSeconds = secondsSince(t0);
    EXPECT_EQ(json(props)["errCode"].stringValue(), "0000");
    t0 = Clock::now();
    HttpRequest pic;
    pic.url = base + "/pic/avatar/1001.jpg";
    pic.timeoutSeconds = 30;
    EXPECT_EQ(HttpClient::sendSync(pic).status, 200);
    const double picSeconds = secondsSince(t0);
    std::printf("with one account's %d polls and 32 slow clients: /properties/static %.1f ms, a picture %.1f ms\n", kPolls,
                propsSeconds * 1000, picSeconds * 1000);
    // A generous bound: with slow clients holding the server's threads it took 30 s and more.
    EXPECT_LT(propsSeconds, 3);
    EXPECT_LT(picSeconds, 3);

    EXPECT_TRUE(json(relayCall(base, "/im/send", traveller, text("wake", "xiaojiu1001")))["ok"].boolValue());
    for (size_t i : waiting) {
        auto body = answerWithin(*polls[i], std::chrono::seconds(int(testsupport::kServerWait)));
        ASSERT_TRUE(body) << i;
        const Value v = Value::parse(*body).value_or(Value());
        ASSERT_EQ(v["events"].count(), 1u) << *body;
        EXPECT_EQ(v["events"][0]["message"]["id"].stringValue(), "wake");
    }
}

// 300 polls wait, two for each of 150 accounts, while 32 slow clients hang on:
// an ordinary call still answers at once, and the relay's stop answers every poll.
TEST_F(RelayOnItsOwn, ThreeHundredWaitingPollsAndSlowClientsLeaveOrdinaryCallsQuick) {
    start();
    const int port = std::stoi(base_.substr(base_.rfind(':') + 1));
    SlowClients slow(port, 32);
    constexpr int kAccounts = 150;
    // Every account signed in first, then their polls at once: the polls'
    // own time (25 s) starts only now, far from its end at the checks below.
    std::vector<std::string> tokens;
    for (int i = 0; i < kAccounts; ++i) {
        tokens.push_back(login("u" + std::to_string(i)));
        ASSERT_FALSE(tokens.back().empty());
    }
    std::vector<std::unique_ptr<RawClient>> polls;
    for (const auto& t : tokens)
        for (int k = 0; k < 2; ++k) {
            polls.push_back(std::make_unique<RawClient>(port));
            ASSERT_TRUE(polls.back()->send(pollRequest(t, 25)));
        }
    // Time for the last of them to reach the relay (not a measure): none has an answer.
    for (auto& p : polls) ASSERT_FALSE(answerWithin(*p, std::chrono::milliseconds(2)));

    auto t0 = Clock::now();
    const std::string a = login("alice");
    const bool sent = post("/im/send", a, text("hello", "bob"))["ok"].boolValue();
    const double seconds = secondsSince(t0);
    EXPECT_TRUE(sent);
    std::printf("with %zu polls waiting and 32 slow clients: a log-in and a message %.1f ms\n", polls.size(), seconds * 1000);
    EXPECT_LT(seconds, 3);  // a generous bound

    for (auto& p : polls) ASSERT_FALSE(answerWithin(*p, std::chrono::milliseconds(0)));  // still waiting
    relay_->stop();
    for (size_t i = 0; i < polls.size(); ++i) {
        auto body = answerWithin(*polls[i], std::chrono::seconds(int(testsupport::kServerWait)));
        ASSERT_TRUE(body) << i;
        EXPECT_TRUE(Value::parse(*body).value_or(Value())["ok"].boolValue()) << *body;
    }
}

// A receipt answered ok is on disk: another relay that opens the folder while
// the first still runs (as after a kill, with no save at the end) knows it.
TEST_F(RelayOnItsOwn, ReceiptsAnsweredOkAreKeptWithoutACleanShutdown) {
    testsupport::TempDir folder;
    start(folder.path());
    const std::string a = login("alice"), b = login("bob");
    const int kMessages = 40;
    for (int i = 0; i < kMessages; ++i) ASSERT_TRUE(post("/im/send", a, text("m" + std::to_string(i), "bob"))["ok"].boolValue());
    auto read = [&](const std::string& id) { return post("/im/read", b, Value::object({{"id", id}}).toJson()); };
    readAllAtOnce(read, kMessages / 2);
    for (int i = kMessages / 2; i < kMessages; ++i) ASSERT_TRUE(read("m" + std::to_string(i))["ok"].boolValue());

    // The first relay is neither stopped nor destroyed: nothing more is saved for it.
    KeptRelay other(folder.path());
    sample::HttpServer otherServer(
        [&](const sample::HttpServer::Request& req, sample::HttpServer::Response& res) { other.relay.serve(req, res); },
        patientLimits());
    const int port = otherServer.bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    std::thread running([&] { otherServer.run(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    auto otherLogin = [&](const std::string& account) {
        return json(relayCall(base, "/im/login", {},
                              Value::object({{"account", account}, {"password", "pw"}, {"device", "e" + account}}).toJson()))
            ["token"].stringValue();
    };
    const std::string a2 = otherLogin("alice"), b2 = otherLogin("bob");
    Value events = json(relayCall(base, "/im/poll", a2, R"({"since":0,"wait":0})"))["events"];
    EXPECT_EQ(readIds(events), allIds(kMessages));
    // Read there already: saying it again queues nothing more.
    EXPECT_TRUE(json(relayCall(base, "/im/read", b2, R"({"id":"m3"})"))["ok"].boolValue());
    EXPECT_EQ(json(relayCall(base, "/im/poll", a2, R"({"since":0,"wait":0})"))["events"].count(), size_t(kMessages));
    otherServer.stop();
    running.join();
    HttpClient::closeIdleConnections();
}

// No file may grow while it lives, as on a full disk.
class FullDisk {
public:
    FullDisk() : signal_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        struct rlimit none = before_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, signal_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    struct rlimit before_ {};
    void (*signal_)(int);
};

// The world's store in the folder held by another writer while it lives: a
// write waits its time and fails.
class StoreHeld {
public:
    explicit StoreHeld(const std::string& folder) {
        EXPECT_TRUE(db_.open(folder + "/" + sample::SampleWorld::kStoreFile));
        EXPECT_TRUE(db_.exec("BEGIN IMMEDIATE"));
    }
    ~StoreHeld() { db_.rollback(); }

private:
    plat::Database db_;
};

std::vector<std::string> idsOf(const std::vector<Value>& messages) {
    std::vector<std::string> ids;
    for (const auto& m : messages) ids.push_back(m["id"].stringValue());
    return ids;
}

// A message the relay cannot keep (the disk is full, or the store is held
// by another writer) is refused as a failed send and reaches neither the
// recipient nor the history; one answered ok is on disk at once: another
// relay opening the folder while the first still runs (as after a kill) has
// it, in the history and waiting for its recipient.
TEST_F(RelayOnItsOwn, AMessageThatCannotBeKeptIsRefusedAndOneAnsweredOkIsKept) {
    struct Case {
        const char* what;
        std::function<std::shared_ptr<void>(const std::string& folder)> failing;
    } cases[] = {
        {"a full disk", [](const std::string&) { return std::make_shared<FullDisk>(); }},
        {"the store held by another", [](const std::string& folder) { return std::make_shared<StoreHeld>(folder); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir folder;
        start(folder.path());
        const std::string a = login("alice"), b = login("bob");
        ASSERT_TRUE(post("/im/send", a, text("m1", "bob"))["ok"].boolValue());

        Value refused;
        {
            auto failing = c.failing(folder.path());
            refused = post("/im/send", a, text("m2", "bob"));
        }
        EXPECT_FALSE(refused["ok"].boolValue()) << refused.toJson();
        EXPECT_EQ(refused["code"].intValue(), 1200);
        Value events = pollNow(b)["events"];
        ASSERT_EQ(events.count(), 1u) << events.toJson();
        EXPECT_EQ(events[0]["message"]["id"], "m1");
        EXPECT_EQ(idsOf(relay_->historyOf("alice")), std::vector<std::string>{"m1"});

        // Sent again once it can be kept: answered ok, delivered and kept.
        ASSERT_TRUE(post("/im/send", a, text("m2", "bob"))["ok"].boolValue());
        events = pollNow(b)["events"];
        ASSERT_EQ(events.count(), 2u) << events.toJson();
        EXPECT_EQ(events[1]["message"]["id"], "m2");
        KeptRelay other(folder.path());
        EXPECT_EQ(idsOf(other.relay.historyOf("alice")), (std::vector<std::string>{"m1", "m2"}));
        std::vector<std::string> waiting;
        for (const auto& [key, e] : other.world.relayEvents) waiting.push_back(e["message"]["id"].stringValue());
        EXPECT_EQ(waiting, (std::vector<std::string>{"m1", "m2"}));
        stop();
    }
}

using testsupport::ServerProcess;

std::string sampleToken(const std::string& base, const std::string& account, const char* password) {
    return json(relayCall(base, "/im/login", {},
                          Value::object({{"account", account}, {"password", plat::md5Hex(password)}, {"device", "d" + account}})
                              .toJson()))["token"]
        .stringValue();
}

// The ids of the messages in a kept world's section, in key order.
std::vector<std::string> keptIds(const Value& section, const char* path) {
    std::vector<std::string> ids;
    for (const auto& [key, v] : section.members()) ids.push_back((*path ? v[path] : v)["id"].stringValue());
    return ids;
}

// Every message answered ok is in the store when the server is killed (no
// clean stop): after the restart the guide takes each, in order, and the
// history has each. One to a name no account has is refused as a failed
// send, and nothing of it is kept.
TEST(MessagingRelayKept, EveryMessageAnsweredOkOutlivesAKillAndOneToNoAccountIsRefused) {
    testsupport::TempDir folder;
    const std::string traveller = std::string("yt") + sample::kTravellerUid, guide = "xiaojiu1001";
    std::vector<std::string> sent;
    {
        ServerProcess first(folder.path());
        const std::string t = sampleToken(first.base(), traveller, sample::kTravellerPassword);
        ASSERT_FALSE(t.empty());
        for (const char* nobody : {"yt424242", "nobody"}) {
            const Value refused = json(relayCall(first.base(), "/im/send", t, text(std::string("to-") + nobody, nobody)));
            EXPECT_FALSE(refused["ok"].boolValue()) << refused.toJson();
            EXPECT_EQ(refused["code"].intValue(), 404) << refused.toJson();
        }
        for (int i = 0; i < 30; ++i) {
            sent.push_back("k" + std::to_string(i));
            ASSERT_TRUE(json(relayCall(first.base(), "/im/send", t, text(sent.back(), guide)))["ok"].boolValue()) << i;
        }
        first.kill();
    }
    sample::SampleServer again(0, sample::SampleServer::PortPolicy::Exact, folder.path());
    const std::string base = "http://" + again.hostPort();
    const std::string g = sampleToken(base, guide, sample::kGuidePassword);
    const Value events = json(relayCall(base, "/im/poll", g, R"({"since":0,"wait":0})"))["events"];
    std::vector<std::string> taken;
    for (const auto& e : events.items()) taken.push_back(e["message"]["id"].stringValue());
    EXPECT_EQ(taken, sent);
    const Value kept = *sample::SampleWorld::readKept(folder.path());
    EXPECT_EQ(keptIds(kept["relayHistory"], ""), sent);
    const std::string all = kept.toJson();
    EXPECT_EQ(all.find("to-yt424242"), std::string::npos);
    EXPECT_EQ(all.find("to-nobody"), std::string::npos);
}

// A picture sent and delivered; the server killed and its log cut to
// nothing, which takes the picture's record and its message with it. The
// bytes survived: the next start keeps them, and the receiver, who holds a
// message naming them, still gets them; a caller not signed in does not, and
// no later upload is given their id. An upload the kill cut short (its
// temporary copy) is cleared at that start.
TEST(MessagingRelayKept, AFileWhoseRecordACutLogLostIsKeptAndStillSentToItsReceiver) {
    testsupport::TempDir folder;
    const std::string traveller = std::string("yt") + sample::kTravellerUid, guide = "xiaojiu1001";
    const std::string store = folder.path() + "/" + sample::SampleWorld::kStoreFile;
    const std::string files = folder.path() + "/messaging/files/";
    std::string picture(200 * 1024, '\0');
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = char(i * 131 % 251);
    std::string id;
    int port = 0;
    const pid_t gone = [] {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return child;
    }();
    {
        ServerProcess first(folder.path());
        port = first.port();
        const std::string t = sampleToken(first.base(), traveller, sample::kTravellerPassword);
        const std::string g = sampleToken(first.base(), guide, sample::kGuidePassword);
        ASSERT_FALSE(t.empty());
        ASSERT_FALSE(g.empty());
        // What came so far is in the store file: the log holds only what follows.
        bool emptied = false;
        for (int i = 0; i < 50 && !emptied; ++i) {
            first.pause();
            plat::Database db;
            if (db.open(store)) {
                auto st = db.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
                emptied = st.step() && st.integer(0) == 0;
            }
            first.resume();
        }
        ASSERT_TRUE(emptied);
        id = json(relayCall(first.base(), "/im/upload", t, picture))["file"].stringValue();
        ASSERT_EQ(id.size(), 32u);
        ASSERT_TRUE(json(relayCall(first.base(), "/im/send", t, withFile("pic1", guide, id)))["ok"].boolValue());
        const Value events = json(relayCall(first.base(), "/im/poll", g, R"({"since":0,"wait":0})"))["events"];
        ASSERT_EQ(events.count(), 1u) << events.toJson();
        EXPECT_EQ(relayCall(first.base(), "/im/file/" + id, g, "", "GET").body, picture);
        first.kill();
    }
    std::error_code ec;
    ASSERT_GT(std::filesystem::file_size(store + "-wal", ec), 0u);
    std::filesystem::resize_file(store + "-wal", 0);
    const std::string unfinished = files + std::string(32, 'd') + ".tmp." + std::to_string(gone);
    ASSERT_TRUE(plat::writeFileAtomically(unfinished, "half a picture"));

    ServerProcess again(folder.path(), port);
    const std::string g = sampleToken(again.base(), guide, sample::kGuidePassword);
    const std::string t = sampleToken(again.base(), traveller, sample::kTravellerPassword);
    ASSERT_FALSE(g.empty());
    EXPECT_FALSE(sample::SampleWorld::readKept(folder.path()).value_or(Value())["relayFiles"].has(id))
        << "the cut took the record";
    EXPECT_FALSE(plat::fileExists(unfinished));
    EXPECT_TRUE(plat::fileExists(files + id));
    for (const char* path : {"/im/file/", "/chatAttachment/"}) {
        SCOPED_TRACE(path);
        const HttpResponse got = relayCall(again.base(), path + id, g, "", "GET");
        EXPECT_EQ(got.status, 200);
        EXPECT_TRUE(got.body == picture) << got.body.size();
        EXPECT_EQ(relayCall(again.base(), path + id, "", "", "GET").status, 403);
        EXPECT_EQ(relayCall(again.base(), path + std::string(32, 'e'), g, "", "GET").status, 404);
    }
    // Later uploads take ids of their own, and are kept as before.
    for (int i = 0; i < 20; ++i) {
        const Value up = json(relayCall(again.base(), "/im/upload", t, "more " + std::to_string(i)));
        ASSERT_TRUE(up["ok"].boolValue()) << up.toJson();
        EXPECT_NE(up["file"].stringValue(), id);
    }
    const HttpResponse still = relayCall(again.base(), "/im/file/" + id, g, "", "GET");
    EXPECT_TRUE(still.body == picture);
}

// The state files of an earlier run's relay: what waited, the sessions, the
// files and the history are taken into the store at the first start and the
// files set aside; a later start (even with the files put back) does not
// take them in again, so what was passed since stays passed.
TEST(MessagingRelayKept, AnEarlierRunsStateFilesAreTakenInOnce) {
    testsupport::TempDir folder;
    const std::string dir = folder.path() + "/messaging", guide = "xiaojiu1001";
    const std::string traveller = std::string("yt") + sample::kTravellerUid;
    const std::string token = "0123456789abcdef0123456789abcdef", fileId(32, 'e');
    auto message = [&](const std::string& id) {
        return Value::object({{"id", id}, {"from", traveller}, {"to", guide}, {"timestamp", 7},
                              {"bodies", Value::array({Value::object({{"kind", 2}, {"file", fileId}})})}, {"ext", Value()}});
    };
    const Value state = Value::object({
        {"sessions", Value::object({{plat::md5Hex(token), Value::object({{"account", guide}, {"device", "g"}})}})},
        {"current", Value::object({{guide, plat::md5Hex(token)}})},
        {"kicked", Value::array()},
        {"queues", Value::object({{guide, Value::object({{"seq", 5},
                                                         {"events", Value::array({Value::object({{"type", "message"},
                                                                                                  {"message", message("e2")},
                                                                                                  {"seq", 5}})})}})}})},
        {"files", Value::object({{fileId, Value::object({{"owner", traveller}, {"readers", Value::array({guide})},
                                                         {"size", 5}, {"at", 1}})}})},
        {"sent", Value::array({Value::array({"e1", traveller, guide, true}), Value::array({"e2", traveller, guide, false})})},
    });
    ASSERT_TRUE(plat::makeDirectories(dir + "/files"));
    ASSERT_TRUE(plat::writeFileAtomically(dir + "/files/" + fileId, "bytes"));
    ASSERT_TRUE(plat::writeFileAtomically(dir + "/relay.json", state.toJson()));
    ASSERT_TRUE(plat::writeFileAtomically(dir + "/history.jsonl",
                                          message("e1").toJson() + "\n" + message("e2").toJson() + "\n{\"cut sh"));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        sample::SampleServer server(0, sample::SampleServer::PortPolicy::Exact, folder.path());
        const std::string base = "http://" + server.hostPort();
        Value events = json(relayCall(base, "/im/poll", token, R"({"since":0,"wait":0})"))["events"];
        if (run == 0) {
            ASSERT_EQ(events.count(), 1u) << events.toJson();
            EXPECT_EQ(events[0]["seq"].intValue(), 5);
            EXPECT_EQ(events[0]["message"]["id"], "e2");
            EXPECT_EQ(relayCall(base, "/im/file/" + fileId, token, "", "GET").body, "bytes");
            // Passed, and the files put back as they were.
            json(relayCall(base, "/im/poll", token, R"({"since":5,"wait":0})"));
            server.stop();
            EXPECT_FALSE(plat::fileExists(dir + "/relay.json"));
            EXPECT_FALSE(plat::fileExists(dir + "/history.jsonl"));
            ASSERT_EQ(::rename((dir + "/relay.json.taken-in").c_str(), (dir + "/relay.json").c_str()), 0);
            ASSERT_EQ(::rename((dir + "/history.jsonl.taken-in").c_str(), (dir + "/history.jsonl").c_str()), 0);
        } else {
            EXPECT_EQ(events.count(), 0u) << events.toJson();
            EXPECT_EQ(relayCall(base, "/im/file/" + fileId, token, "", "GET").body, "bytes");
            // A message the earlier run sent is known: sent again, it is delivered once.
            const std::string t = sampleToken(base, traveller, sample::kTravellerPassword);
            EXPECT_TRUE(json(relayCall(base, "/im/send", t, text("e2", guide)))["ok"].boolValue());
            EXPECT_EQ(json(relayCall(base, "/im/poll", token, R"({"since":5,"wait":0})"))["events"].count(), 0u);
            server.stop();
        }
        const Value kept = *sample::SampleWorld::readKept(folder.path());
        EXPECT_EQ(keptIds(kept["relayHistory"], ""), (std::vector<std::string>{"e1", "e2"}));
    }
}

// A session keeps two polls waiting at most: a third ends the oldest, which
// is answered as a poll with nothing new; the other two take the next message.
TEST_F(RelayOnItsOwn, ASessionHoldsTwoWaitingPollsAndALaterOneEndsTheOldest) {
    start();
    const std::string a = login("alice"), b = login("bob");
    std::mutex mu;
    std::condition_variable answered;
    std::vector<Value> answers;
    std::vector<std::thread> polls;
    const auto t0 = Clock::now();
    for (int i = 0; i < 3; ++i)
        polls.emplace_back([&] {
            Value v = post("/im/poll", a, R"({"since":0,"wait":25})");
            std::lock_guard<std::mutex> lock(mu);
            answers.push_back(std::move(v));
            answered.notify_all();
        });
    {
        // The first answer can only be the oldest poll's, ended by the third.
        std::unique_lock<std::mutex> lock(mu);
        ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(int(testsupport::kServerWait)), [&] { return !answers.empty(); }));
        EXPECT_LT(secondsSince(t0), 20) << "ended by the third, not by its time";
        EXPECT_TRUE(answers[0]["ok"].boolValue());
        EXPECT_EQ(answers[0]["events"].count(), 0u);
    }
    ASSERT_TRUE(post("/im/send", b, text("m1", "alice"))["ok"].boolValue());
    for (auto& t : polls) t.join();
    ASSERT_EQ(answers.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        ASSERT_EQ(answers[i]["events"].count(), 1u) << answers[i].toJson();
        EXPECT_EQ(answers[i]["events"][0]["message"]["id"].stringValue(), "m1");
    }
}

// Ids prefix + i for i in [first, end).
std::vector<std::string> numbered(const std::string& prefix, int first, int end) {
    std::vector<std::string> ids;
    for (int i = first; i < end; ++i) ids.push_back(prefix + std::to_string(i));
    return ids;
}
std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Four accounts flood the service desk and one floods Bob, every message
// answered ok: each conversation keeps its own newest lines (the desk's each
// sender's apart), and the other pairs' talk stays whole, across a restart.
TEST_F(RelayOnItsOwn, AFloodKeepsItsOwnConversationsNewestLinesAndEveryOtherPairsWhole) {
    testsupport::TempDir folder;
    const sample::RelayHistory::Bounds bounds{20, 60};
    start(folder.path(), sample::MessagingRelay::kKeptPerAccount, bounds);
    const std::string desk = deskAccount();
    ASSERT_FALSE(desk.empty());
    const std::string a = login("alice"), b = login("bob"), c = login("carol"), d = login("dave"), m = login("mallory");
    // Two pairs talk, both ways.
    std::vector<std::string> carolAndDave, aliceAndBob;
    for (int i = 0; i < 6; ++i) {
        carolAndDave.push_back("cd" + std::to_string(i));
        ASSERT_TRUE(post("/im/send", i % 2 ? d : c, text(carolAndDave.back(), i % 2 ? "carol" : "dave"))["ok"].boolValue());
    }
    for (int i = 0; i < 4; ++i) {
        aliceAndBob.push_back("ab" + std::to_string(i));
        ASSERT_TRUE(post("/im/send", i % 2 ? b : a, text(aliceAndBob.back(), i % 2 ? "alice" : "bob"))["ok"].boolValue());
    }
    // The floods, all taken.
    size_t taken = 0;
    for (int k = 0; k < 4; ++k) {
        const std::string sender = login("f" + std::to_string(k));
        for (const auto& id : numbered("f" + std::to_string(k) + "-", 0, 50)) taken += post("/im/send", sender, text(id, desk))["ok"].boolValue();
    }
    for (const auto& id : numbered("m", 0, 50)) taken += post("/im/send", m, text(id, "bob"))["ok"].boolValue();
    EXPECT_EQ(taken, 250u);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "as sent" : "after a restart");
        EXPECT_EQ(idsOf(relay_->historyOf("carol")), carolAndDave);
        EXPECT_EQ(idsOf(relay_->historyOf("dave")), carolAndDave);
        EXPECT_EQ(idsOf(relay_->historyOf("alice")), aliceAndBob);
        // Bob's talk with Alice whole, Mallory's flood its newest 20.
        EXPECT_EQ(idsOf(relay_->historyOf("bob")), joined({aliceAndBob, numbered("m", 30, 50)}));
        EXPECT_EQ(idsOf(relay_->historyOf("mallory")), numbered("m", 30, 50));
        std::vector<std::string> atDesk;
        for (int k = 0; k < 4; ++k) {
            const std::string prefix = "f" + std::to_string(k) + "-";
            EXPECT_EQ(idsOf(relay_->historyOf("f" + std::to_string(k))), numbered(prefix, 30, 50));
            const auto newest = numbered(prefix, 30, 50);
            atDesk.insert(atDesk.end(), newest.begin(), newest.end());
        }
        EXPECT_EQ(idsOf(relay_->historyOf(desk)), atDesk);
        stop();
        const Value kept = *sample::SampleWorld::readKept(folder.path());
        EXPECT_EQ(kept["relayHistory"].count(), 6u + 4u + 4 * 20u + 20u) << "the store holds nothing more";
        start(folder.path(), sample::MessagingRelay::kKeptPerAccount, bounds);
    }
}

// What one account sends is bounded in all its conversations together: past
// it, its own oldest lines make way, wherever they are, and nobody else's.
TEST_F(RelayOnItsOwn, WhatOneAccountSendsIsBoundedInAllItsConversationsTogether) {
    testsupport::TempDir folder;
    start(folder.path(), sample::MessagingRelay::kKeptPerAccount, {20, 50});
    const std::string m = login("mallory");
    // Each of five answers first; Mallory then says 15 to each, 75 in all.
    for (int k = 0; k < 5; ++k)
        ASSERT_TRUE(post("/im/send", login("a" + std::to_string(k)), text("r" + std::to_string(k), "mallory"))["ok"].boolValue());
    for (int k = 0; k < 5; ++k)
        for (const auto& id : numbered("m" + std::to_string(k) + "-", 0, 15))
            ASSERT_TRUE(post("/im/send", m, text(id, "a" + std::to_string(k)))["ok"].boolValue()) << id;
    // Her 25 oldest went: all she said to a0, the first 10 to a1.
    EXPECT_EQ(idsOf(relay_->historyOf("a0")), std::vector<std::string>{"r0"});
    EXPECT_EQ(idsOf(relay_->historyOf("a1")), joined({{"r1"}, numbered("m1-", 10, 15)}));
    for (int k = 2; k < 5; ++k)
        EXPECT_EQ(idsOf(relay_->historyOf("a" + std::to_string(k))),
                  joined({{"r" + std::to_string(k)}, numbered("m" + std::to_string(k) + "-", 0, 15)}));
    EXPECT_EQ(relay_->historyOf("mallory").size(), 5u + 50u);
    stop();
    EXPECT_EQ((*sample::SampleWorld::readKept(folder.path()))["relayHistory"].count(), 55u);
}

// A history kept before it was bounded by conversation (one ring shared by
// every account, under the same keys) loads: each conversation is brought
// within its bounds, its newest lines kept and the rest removed from the
// store, other pairs untouched, and later messages follow it.
TEST(MessagingRelayKept, AHistoryKeptAsOneRingLoadsWithinEachConversationsBounds) {
    testsupport::TempDir folder;
    const std::string desk = deskAccount();
    auto line = [](const std::string& id, const std::string& from, const std::string& to) {
        return Value::object({{"id", id}, {"from", from}, {"to", to}, {"timestamp", 1},
                              {"bodies", Value::array({Value::object({{"kind", 1}, {"text", "hi"}})})}, {"ext", Value()}});
    };
    {
        // As the ring kept it: the pair's talk first, then the floods, interleaved.
        sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
        sample::SampleWorld world(data, folder.path());
        int64_t n = 0;
        for (int i = 0; i < 5; ++i)
            world.relayHistory[sample::SampleWorld::relayKey(++n)] =
                line("cd" + std::to_string(i), i % 2 ? "dave" : "carol", i % 2 ? "carol" : "dave");
        for (int i = 0; i < 40; ++i) {
            world.relayHistory[sample::SampleWorld::relayKey(++n)] = line("md" + std::to_string(i), "mallory", desk);
            world.relayHistory[sample::SampleWorld::relayKey(++n)] = line("mb" + std::to_string(i), "mallory", "bob");
        }
        ASSERT_TRUE(world.save());
    }
    {
        KeptRelay relay(folder.path(), sample::MessagingRelay::kKeptPerAccount, {10, 30});
        EXPECT_EQ(idsOf(relay.relay.historyOf("carol")), numbered("cd", 0, 5));
        EXPECT_EQ(idsOf(relay.relay.historyOf(desk)), numbered("md", 30, 40));
        EXPECT_EQ(idsOf(relay.relay.historyOf("bob")), numbered("mb", 30, 40));
    }
    Value kept = *sample::SampleWorld::readKept(folder.path());
    EXPECT_EQ(kept["relayHistory"].count(), 25u) << "what made way is gone from the store";
    // Later messages follow what was kept, and its bounds hold.
    {
        KeptRelay relay(folder.path(), sample::MessagingRelay::kKeptPerAccount, {10, 30});
        sample::HttpServer server([&](const sample::HttpServer::Request& req, sample::HttpServer::Response& res) {
            relay.relay.serve(req, res);
        });
        const int port = server.bind("127.0.0.1", 0);
        ASSERT_GT(port, 0);
        std::thread serving([&] { server.run(); });
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        const std::string c = json(relayCall(base, "/im/login", {}, R"({"account":"carol","password":"pw","device":"c"})"))["token"].stringValue();
        const std::string m = json(relayCall(base, "/im/login", {}, R"({"account":"mallory","password":"pw","device":"m"})"))["token"].stringValue();
        EXPECT_TRUE(json(relayCall(base, "/im/send", c, text("cd5", "dave")))["ok"].boolValue());
        EXPECT_TRUE(json(relayCall(base, "/im/send", m, text("md40", desk)))["ok"].boolValue());
        EXPECT_EQ(idsOf(relay.relay.historyOf("dave")), numbered("cd", 0, 6));
        EXPECT_EQ(idsOf(relay.relay.historyOf(desk)), numbered("md", 31, 41));
        relay.relay.stop();
        server.stop();
        serving.join();
        HttpClient::closeIdleConnections();
    }
    kept = *sample::SampleWorld::readKept(folder.path());
    EXPECT_EQ(kept["relayHistory"].count(), 26u);
}

// A message that cannot be kept takes nothing from its conversation: the
// line that would have made way for it stays, and later messages make way
// as if the refused one had never come.
TEST_F(RelayOnItsOwn, AMessageThatCannotBeKeptLeavesItsConversationAsItWas) {
    testsupport::TempDir folder;
    start(folder.path(), sample::MessagingRelay::kKeptPerAccount, {3, 10});
    const std::string a = login("alice");
    for (const auto& id : numbered("a", 0, 3)) ASSERT_TRUE(post("/im/send", a, text(id, "bob"))["ok"].boolValue());
    {
        FullDisk full;
        EXPECT_FALSE(post("/im/send", a, text("a3", "bob"))["ok"].boolValue());
    }
    EXPECT_EQ(idsOf(relay_->historyOf("bob")), numbered("a", 0, 3));
    ASSERT_TRUE(post("/im/send", a, text("a3", "bob"))["ok"].boolValue());
    EXPECT_EQ(idsOf(relay_->historyOf("bob")), numbered("a", 1, 4));
    ASSERT_TRUE(post("/im/send", a, text("a4", "bob"))["ok"].boolValue());
    EXPECT_EQ(idsOf(relay_->historyOf("bob")), numbered("a", 2, 5));
    stop();
    EXPECT_EQ(keptIds((*sample::SampleWorld::readKept(folder.path()))["relayHistory"], ""), numbered("a", 2, 5));
}

// Of the ids, those the reader's receipt is taken for; every other one is
// refused as a message the relay does not know.
std::vector<std::string> receiptsTaken(const std::function<Value(const std::string&, const std::string&, const std::string&)>& post,
                                       const std::string& reader, const std::vector<std::string>& ids) {
    std::vector<std::string> taken;
    for (const auto& id : ids) {
        const Value v = post("/im/read", reader, Value::object({{"id", id}}).toJson());
        if (v["ok"].boolValue())
            taken.push_back(id);
        else
            EXPECT_EQ(v["description"].stringValue(), "no such message") << id;
    }
    return taken;
}

// One account floods Bob and the desk: of its messages only its own oldest
// are let go, and another pair's unread messages still take their receipts,
// as after a restart. Each receipt reaches its sender once.
TEST_F(RelayOnItsOwn, AFloodLetsGoOnlyOfItsOwnOldestMessagesAndAnotherPairsUnreadOnesStillTakeReceipts) {
    testsupport::TempDir folder;
    const sample::RelayHistory::Bounds bounds{20, 60};
    start(folder.path(), sample::MessagingRelay::kKeptPerAccount, bounds);
    const std::string desk = deskAccount();
    ASSERT_FALSE(desk.empty());
    auto call = [this](const std::string& path, const std::string& token, const std::string& body) { return post(path, token, body); };
    std::string a = login("alice"), b = login("bob"), m = login("mallory");
    ASSERT_TRUE(post("/im/send", a, text("ab0", "bob"))["ok"].boolValue());
    ASSERT_TRUE(post("/im/send", b, text("ba0", "alice"))["ok"].boolValue());
    for (const auto& id : numbered("m", 0, 50)) ASSERT_TRUE(post("/im/send", m, text(id, "bob"))["ok"].boolValue()) << id;
    for (const auto& id : numbered("d", 0, 50)) ASSERT_TRUE(post("/im/send", m, text(id, desk))["ok"].boolValue()) << id;

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "as sent" : "after a restart");
        EXPECT_EQ(receiptsTaken(call, b, joined({{"ab0"}, numbered("m", 0, 50)})), joined({{"ab0"}, numbered("m", 30, 50)}));
        EXPECT_EQ(receiptsTaken(call, a, {"ba0"}), std::vector<std::string>{"ba0"});
        stop();
        const Value kept = *sample::SampleWorld::readKept(folder.path());
        EXPECT_EQ(kept["relaySent"].count(), 2u + 20u + 20u) << "the store holds nothing more";
        start(folder.path(), sample::MessagingRelay::kKeptPerAccount, bounds);
        a = login("alice"), b = login("bob"), m = login("mallory");
    }
    EXPECT_EQ(readIds(pollNow(a)["events"]), std::multiset<std::string>{"ab0"});
    EXPECT_EQ(readIds(pollNow(b)["events"]), std::multiset<std::string>{"ba0"});
    const auto newest = numbered("m", 30, 50);
    EXPECT_EQ(readIds(pollNow(m)["events"]), std::multiset<std::string>(newest.begin(), newest.end()));
}

// What one account sends is remembered within its own bound in all its
// conversations together: past it, its own oldest messages are let go,
// wherever they went, and nobody else's.
TEST_F(RelayOnItsOwn, ReceiptsForWhatOneAccountSentAreBoundedInAllItsConversationsTogether) {
    start({}, sample::MessagingRelay::kKeptPerAccount, {20, 50});
    auto call = [this](const std::string& path, const std::string& token, const std::string& body) { return post(path, token, body); };
    const std::string c = login("carol"), d = login("dave"), m = login("mallory");
    ASSERT_TRUE(post("/im/send", c, text("cd0", "dave"))["ok"].boolValue());
    std::vector<std::string> readers;
    for (int k = 0; k < 5; ++k) readers.push_back(login("a" + std::to_string(k)));
    for (int k = 0; k < 5; ++k)
        for (const auto& id : numbered("m" + std::to_string(k) + "-", 0, 15))
            ASSERT_TRUE(post("/im/send", m, text(id, "a" + std::to_string(k)))["ok"].boolValue()) << id;
    // Her 25 oldest went: all she said to a0, the first 10 to a1.
    const std::vector<std::pair<int, int>> kept{{15, 15}, {10, 15}, {0, 15}, {0, 15}, {0, 15}};
    for (int k = 0; k < 5; ++k) {
        const std::string prefix = "m" + std::to_string(k) + "-";
        EXPECT_EQ(receiptsTaken(call, readers[k], numbered(prefix, 0, 15)), numbered(prefix, kept[k].first, kept[k].second)) << k;
    }
    EXPECT_EQ(receiptsTaken(call, d, {"cd0"}), std::vector<std::string>{"cd0"});
}

// A record of messages kept before it was bounded by conversation (one ring
// of every account's, some numbered alike or out of range by hand) loads:
// each conversation's newest kept, the rest removed from the store, what was
// read stays read, and later messages follow it within the same bounds,
// across a restart.
TEST_F(RelayOnItsOwn, ARecordOfMessagesKeptAsOneRingLoadsWithinEachConversationsBounds) {
    testsupport::TempDir folder;
    auto record = [](const std::string& from, const std::string& to, int64_t n, bool read = false) {
        return Value::object({{"from", from}, {"to", to}, {"read", read}, {"n", static_cast<long long>(n)}});
    };
    {
        sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
        sample::SampleWorld world(data, folder.path());
        world.relaySent["cd0"] = record("carol", "dave", 1);
        world.relaySent["cd1"] = record("dave", "carol", 1);
        for (int i = 0; i < 40; ++i) world.relaySent["mb" + std::to_string(i)] = record("mallory", "bob", 2 + i, i == 39);
        world.relaySent["early"] = record("bob", "alice", -5);
        world.relaySent["far"] = record("alice", "bob", int64_t(1) << 62);
        ASSERT_TRUE(world.save());
    }
    const sample::RelayHistory::Bounds bounds{10, 30};
    start(folder.path(), sample::MessagingRelay::kKeptPerAccount, bounds);
    auto call = [this](const std::string& path, const std::string& token, const std::string& body) { return post(path, token, body); };
    std::string b = login("bob"), m = login("mallory");
    EXPECT_EQ(receiptsTaken(call, login("alice"), {"early"}), std::vector<std::string>{"early"});
    EXPECT_EQ(receiptsTaken(call, b, {"far"}), std::vector<std::string>{"far"});
    EXPECT_EQ(receiptsTaken(call, login("dave"), {"cd0"}), std::vector<std::string>{"cd0"});
    EXPECT_EQ(receiptsTaken(call, login("carol"), {"cd1"}), std::vector<std::string>{"cd1"});
    EXPECT_EQ(receiptsTaken(call, b, numbered("mb", 0, 40)), numbered("mb", 30, 40));
    ASSERT_TRUE(post("/im/send", m, text("mb40", "bob"))["ok"].boolValue());
    stop();
    const Value kept = *sample::SampleWorld::readKept(folder.path());
    EXPECT_EQ(kept["relaySent"].count(), 4u + 10u);
    std::map<long long, std::string> ns;
    for (const auto& [id, r] : kept["relaySent"].members()) ns[r["n"].intValue()] = id;
    ASSERT_EQ(ns.size(), 14u) << "each kept under an order of its own";
    EXPECT_EQ(ns.begin()->second, "early");
    EXPECT_EQ(ns.rbegin()->second, "mb40") << "a later message follows every one kept";
    EXPECT_LT(ns.rbegin()->first, 1000);
    start(folder.path(), sample::MessagingRelay::kKeptPerAccount, bounds);
    b = login("bob"), m = login("mallory");
    EXPECT_EQ(receiptsTaken(call, b, joined({{"far"}, numbered("mb", 30, 41)})), joined({{"far"}, numbered("mb", 31, 41)}));
    // Mb39 was read before: its receipt went out then, not again.
    auto told = numbered("mb", 30, 39);
    told.push_back("mb40");
    EXPECT_EQ(readIds(pollNow(m)["events"]), std::multiset<std::string>(told.begin(), told.end()));
}

}  // namespace

namespace {

// The notice account of the configuration, whose lines are bounded by reader.
std::string noticeAccount() { return plat::Bundle::main().string("noticeChatAccount"); }

}  // namespace

// The notice account writes to every account: what it tells others, 5,001
// notices and more than any sender keeps in all, never pushes out what it
// told one reader, while each reader keeps its own newest within its
// conversation's bound. A notice handed on again under the same id (its
// sender never heard the relay had it) is relayed once.
TEST_F(RelayOnItsOwn, NoticesToOthersNeverPushOutAReadersOwnAndOneHandedOnTwiceIsRelayedOnce) {
    const std::string from = noticeAccount();
    ASSERT_FALSE(from.empty());
    start();
    ASSERT_TRUE(relay_->notify(from, "reader", "yours", Value(), "notice-reader"));
    for (int i = 0; i <= int(sample::RelayHistory::kBounds.perSender); ++i)
        ASSERT_TRUE(relay_->notify(from, "other" + std::to_string(i % 100), "theirs", Value(), "n" + std::to_string(i))) << i;
    EXPECT_EQ(idsOf(relay_->historyOf("reader")), std::vector<std::string>{"notice-reader"});
    EXPECT_EQ(relay_->historyOf("other7").size(), 50u);

    bool keptWith = false;
    EXPECT_TRUE(relay_->notify(from, "reader", "yours", Value(), "notice-reader",
                               [&](sample::SampleWorld&) { keptWith = true; }));
    EXPECT_TRUE(keptWith) << "what its sender keeps of it changes all the same";
    EXPECT_EQ(idsOf(relay_->historyOf("reader")), std::vector<std::string>{"notice-reader"});
    EXPECT_EQ(pollNow(login("reader"))["events"].count(), 1u);
    // Nor may another reader's notice take its id.
    EXPECT_FALSE(relay_->notify(from, "other1", "theirs", Value(), "notice-reader"));

    // Each reader keeps its own newest: the bound of its conversation.
    stop();
    start({}, sample::MessagingRelay::kKeptPerAccount, {20, 50});
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(relay_->notify(from, "busy", "t", Value(), "b" + std::to_string(i)));
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE(relay_->notify(from, "other" + std::to_string(i % 4), "t", Value(), "o" + std::to_string(i)));
    const auto busy = idsOf(relay_->historyOf("busy"));
    ASSERT_EQ(busy.size(), 20u);
    EXPECT_EQ(busy.front(), "b5");
    EXPECT_EQ(busy.back(), "b24");
    // Any other sender is still bounded in all its conversations together.
    const std::string m = login("mallory");
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(post("/im/send", m, text("m" + std::to_string(i), "a" + std::to_string(i % 5)))["ok"].boolValue());
    EXPECT_EQ(relay_->historyOf("mallory").size(), 50u);
}


// A large attachment is sent from its file as each reader takes it: readers
// that take almost nothing hold no thread and no copy. An account has at
// most kDownloadsPerAccount being sent: its next cuts its own oldest short.
// Past kDownloadsInAll, a newcomer's download cuts short the oldest of the
// account sending the most, so no one's readers keep it out. Every other call
// is answered at once meanwhile, and every reader left whole gets the file.
TEST_F(RelayOnItsOwn, SlowReadersOfALargeAttachmentLeaveEveryOtherCallAnsweredAndKeepNoOneOut) {
    testsupport::TempDir folder;
    start(folder.path());
    const int port = std::stoi(base_.substr(base_.rfind(':') + 1));
    constexpr size_t kPer = sample::MessagingRelay::kDownloadsPerAccount;
    constexpr size_t kAccounts = sample::MessagingRelay::kDownloadsInAll / kPer;
    const std::string alice = login("alice");
    std::string bytes(size_t(10) << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 131) >> 7);
    const std::string id = post("/im/upload", alice, bytes)["file"].stringValue();
    ASSERT_FALSE(id.empty());
    std::vector<std::string> readersOf;
    for (size_t k = 0; k <= kAccounts; ++k) {
        readersOf.push_back(login("r" + std::to_string(k)));
        ASSERT_TRUE(post("/im/send", alice, withFile("f" + std::to_string(k), "r" + std::to_string(k), id))["ok"].boolValue());
    }
    auto request = [&](const std::string& token) {
        return "GET /im/file/" + id + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
    };
    // Whether a reader gets the whole file, read to its end.
    auto whole = [&](SlowReader& r) { return r.status() == 200 && r.drain(bytes) == bytes.size(); };

    // One account's readers, one past its bound, in turn: the first is cut short.
    std::vector<std::unique_ptr<SlowReader>> first;
    for (size_t i = 0; i <= kPer; ++i) {
        first.push_back(std::make_unique<SlowReader>(port, request(readersOf[0])));
        ASSERT_EQ(first.back()->status(), 200) << i;
    }
    EXPECT_FALSE(whole(*first[0])) << "its own oldest made way";
    first.erase(first.begin());
    // Every place taken, by as many accounts as fill them.
    std::vector<std::unique_ptr<SlowReader>> readers = std::move(first);
    for (size_t k = 1; k < kAccounts; ++k)
        for (size_t i = 0; i < kPer; ++i) {
            readers.push_back(std::make_unique<SlowReader>(port, request(readersOf[k])));
            ASSERT_EQ(readers.back()->status(), 200) << k << " " << i;
        }

    // Meanwhile every other caller is answered at once (a generous bound),
    // and a newcomer's download is sent whole. What is timed is the answers:
    // the newcomer reads its 10 MB through a small window, as fast as a
    // loaded machine lets it, whatever the server does.
    auto t0 = Clock::now();
    const std::string carol = login("carol");
    EXPECT_TRUE(post("/im/send", carol, text("hello", "dave"))["ok"].boolValue());
    SlowReader newcomer(port, request(readersOf[kAccounts]));
    EXPECT_EQ(newcomer.status(), 200);
    const double seconds = secondsSince(t0);
    EXPECT_TRUE(whole(newcomer));
    std::printf("with %zu slow readers of a 10 MB file: a log-in, a message and a newcomer's answer %.1f ms\n",
                readers.size(), seconds * 1000);
    EXPECT_LT(seconds, 5);
    // It cut short the oldest download of one account sending the most (all
    // send as many here), and no other account's.
    std::vector<SlowReader*> oldest;
    for (size_t k = 0; k < kAccounts; ++k) oldest.push_back(readers[k * kPer].get());
    const std::vector<bool> got = testsupport::readTogether(oldest, whole);
    const size_t cut = size_t(std::count(got.begin(), got.end(), false));
    EXPECT_EQ(cut, 1u);
}
