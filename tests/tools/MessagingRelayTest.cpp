// The sample world's messaging relay under load and over time: polls that
// wait leave the sample server free, a receipt is taken once and queued within
// the limit, a burst of them is saved together, what a killed run left is
// swept at the next start and an account's files stay within its room.

#include "MessagingRelay.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "HttpServer.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "support/RelayCalls.h"
#include "support/TempDir.h"

using plat::HttpClient;
using plat::HttpRequest;
using plat::HttpResponse;
using plat::Value;
using Clock = std::chrono::steady_clock;

namespace {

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

// The relay on a server of its own, accounts of any plain name with the password "pw".
class RelayOnItsOwn : public ::testing::Test {
protected:
    void TearDown() override { stop(); }

    void start(const std::string& folder = {}, uint64_t kept = sample::MessagingRelay::kKeptPerAccount) {
        relay_ = std::make_unique<sample::MessagingRelay>(
            folder, [](const std::string&, const std::string& pw) { return pw == "pw" ? 0 : 1005; }, kept);
        server_ = std::make_unique<sample::HttpServer>(
            [this](const sample::HttpServer::Request& req, sample::HttpServer::Response& res) { relay_->serve(req, res); });
        server_->serveApart([](const sample::HttpServer::Request& req) { return sample::MessagingRelay::waitsLong(req); });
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
        relay_.reset();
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

    std::unique_ptr<sample::MessagingRelay> relay_;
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

    // Alice's queue fills with Bob's messages up to the limit…
    size_t taken = 0;
    for (int i = 0; i < 5100; ++i) {
        if (!post("/im/send", b, text("b" + std::to_string(i), "alice"))["ok"].boolValue()) break;
        ++taken;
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

// How many times the relay's store was written over while `during` ran.
int storeWritesDuring(const std::string& folder, const std::function<void()>& during) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_GE(::inotify_add_watch(fd, folder.c_str(), IN_MOVED_TO), 0);
    during();
    int writes = 0;
    alignas(inotify_event) char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        for (char* p = buf; p < buf + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            if (e->len && std::string(e->name) == "relay.json") ++writes;
            p += sizeof(inotify_event) + e->len;
        }
    ::close(fd);
    return writes;
}

TEST_F(RelayOnItsOwn, ABurstOfReceiptsIsSavedTogetherAndOutlivesARestart) {
    testsupport::TempDir folder;
    start(folder.path());
    const std::string a = login("alice"), b = login("bob");
    const int kMessages = 60;
    for (int i = 0; i < kMessages; ++i) ASSERT_TRUE(post("/im/send", a, text("m" + std::to_string(i), "bob"))["ok"].boolValue());

    const int writes = storeWritesDuring(folder.path(), [&] {
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < kMessages; ++i)
                EXPECT_TRUE(post("/im/read", b, Value::object({{"id", "m" + std::to_string(i)}}).toJson())["ok"].boolValue());
    });
    std::printf("relay store written %d times for %d receipts\n", writes, 3 * kMessages);
    EXPECT_LT(writes, 20) << "not once per receipt";

    stop();
    start(folder.path());
    // What was read stays read: saying it again after the restart queues nothing.
    EXPECT_TRUE(post("/im/read", b, R"({"id":"m7"})")["ok"].boolValue());
    Value events = pollNow(a)["events"];
    ASSERT_EQ(events.count(), size_t(kMessages));
    for (int i = 0; i < kMessages; ++i) EXPECT_EQ(events[size_t(i)]["id"].stringValue(), "m" + std::to_string(i));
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

// A server killed while writing leaves copies, and an upload killed between
// its bytes and its record a file nobody can name: the next start removes
// both, never a live run's copy, never through a link.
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
        {dir + "/history.jsonl" + gone, true},       {dir + "/files/" + orphan, true},
        {dir + "/relay.json" + alive, false},        {dir + "/files/" + orphan + alive, false},
        {dir + "/notes.json" + gone, false},         {dir + "/files/readme.txt", false},
    };
    for (const auto& c : cases) ASSERT_TRUE(plat::writeFileAtomically(c.file, "half a file"));

    sample::SampleServer again(0, sample::SampleServer::PortPolicy::Exact, folder.path());
    for (const auto& c : cases) EXPECT_EQ(!plat::fileExists(c.file), c.removed) << c.file;
    EXPECT_TRUE(plat::fileExists(dir + "/files/" + kept));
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

// 50 polls wait on one account; every other path of the sample server answers
// at once, and a message sent meanwhile reaches all 50.
TEST(MessagingRelayPolls, FiftyWaitingPollsLeaveEveryOtherPathFree) {
    sample::SampleServer server;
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

    constexpr int kPolls = 50;
    std::vector<Value> answers(kPolls);
    std::vector<std::thread> polls;
    for (int i = 0; i < kPolls; ++i)
        polls.emplace_back([&, i] { answers[size_t(i)] = json(relayCall(base, "/im/poll", guide, R"({"since":0,"wait":25})", "POST", 40)); });
    // Time for the 50 to reach the server and wait there (not a measure).
    std::this_thread::sleep_for(std::chrono::seconds(1));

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
    std::printf("with %d polls waiting: /properties/static %.1f ms, a picture %.1f ms\n", kPolls, propsSeconds * 1000,
                picSeconds * 1000);
    // A generous bound: with the polls holding the server's threads it took up to 25 s.
    EXPECT_LT(propsSeconds, 5);
    EXPECT_LT(picSeconds, 5);

    // None of the 50 has answered yet; a message wakes them all.
    t0 = Clock::now();
    EXPECT_TRUE(json(relayCall(base, "/im/send", traveller, text("wake", "xiaojiu1001")))["ok"].boolValue());
    for (auto& t : polls) t.join();
    std::printf("a message reached the %d waiting polls in %.1f ms\n", kPolls, secondsSince(t0) * 1000);
    EXPECT_LT(secondsSince(t0), 5);
    for (int i = 0; i < kPolls; ++i) {
        ASSERT_EQ(answers[size_t(i)]["events"].count(), 1u) << i << " " << answers[size_t(i)].toJson();
        EXPECT_EQ(answers[size_t(i)]["events"][0]["message"]["id"].stringValue(), "wake");
    }
}

}  // namespace
