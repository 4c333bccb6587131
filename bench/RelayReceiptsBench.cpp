// The messaging relay beside large receipts: one account's messages (each
// answered once it is on disk) to an account that is away, timed with nothing
// else in flight (the baseline) and while two other clients keep sending
// 1 MB "/im/read" bodies (a message already read, and a list of 87,000 small
// objects beside it, a tenth of a second's parsing each). The median and
// the 99th percentile of each, in milliseconds, and the ratios of the loaded
// figures over the baseline's ("send_p50_x", "send_p99_x"). A receipt's body
// is read before the relay's lock is taken, so the aim is a ratio near 1.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HttpServer.h"
#include "MessagingRelay.h"
#include "SampleData.h"
#include "SampleWorld.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "support/RelayCalls.h"
#include "support/TempDir.h"

namespace {

using plat::Value;
using Clock = std::chrono::steady_clock;

constexpr int kSends = 200;
constexpr int kReaders = 2;
constexpr size_t kReceiptBytes = (size_t(1) << 20) - 32;  // the body within the door's bound of 1 MB

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size())))];
}

// The relay kept in a world of its own in the folder, on a server of its own,
// as the sample server keeps and serves it; any plain name signs in with "pw".
class KeptRelayServer {
public:
    explicit KeptRelayServer(const std::string& folder)
        : data_(sample::makeSampleData("127.0.0.1:1")),
          world_(data_, folder),
          relay_(folder, [](const std::string&, const std::string& pw) { return pw == "pw" ? 0 : 1005; }),
          server_([this](const sample::HttpServer::Request& req, sample::HttpServer::Response& res) { relay_.serve(req, res); }) {
        relay_.keepIn(world_, worldLock_);
        server_.serveLater([](const sample::HttpServer::Request& req) { return sample::MessagingRelay::answersLater(req); },
                           [this](const sample::HttpServer::Request& req, sample::HttpServer::Responder respond) {
                               relay_.serveLater(req, std::move(respond));
                           });
        const int port = server_.bind("127.0.0.1", 0);
        base_ = port > 0 ? "http://127.0.0.1:" + std::to_string(port) : std::string();
        thread_ = std::thread([this] { server_.run(); });
    }
    ~KeptRelayServer() {
        relay_.stop();
        server_.stop();
        thread_.join();
        plat::HttpClient::closeIdleConnections();
    }
    const std::string& base() const { return base_; }

    Value call(const std::string& path, const std::string& token, const std::string& body) const {
        return Value::parse(testsupport::relayCall(base_, path, token, body).body).value_or(Value());
    }
    std::string login(const std::string& account) const {
        return call("/im/login", {}, Value::object({{"account", account}, {"password", "pw"}, {"device", account}}).toJson())["token"]
            .stringValue();
    }

private:
    sample::SampleData data_;
    sample::SampleWorld world_;
    std::mutex worldLock_;
    sample::MessagingRelay relay_;
    sample::HttpServer server_;
    std::thread thread_;
    std::string base_;
};

// A text message as the chat sends it, with the sender's record.
std::string chatMessage(const std::string& id, const std::string& from, const std::string& to) {
    const Value user = Value::object({{"uid", "1001"}, {"realName", "旅人"}, {"hx_id", from}, {"accType", "0"}, {"icon", ""}});
    return Value::object({{"message", Value::object({{"id", id},
                                                     {"to", to},
                                                     {"timestamp", 1717200000000LL},
                                                     {"bodies", Value::array({Value::object({{"kind", 1}, {"text", "你好，我下周到东京"}})})},
                                                     {"ext", Value::object({{"user", user}, {"time", "1717200000000"}})}})}})
        .toJson();
}

struct Figures {
    double p50 = 0, p99 = 0;
    int failures = 0;
};

// kSends messages from the account of `token` to `to`, one after another.
Figures timeSends(const KeptRelayServer& relay, const std::string& token, const std::string& from, const std::string& to) {
    std::vector<double> sends;
    Figures f;
    for (int i = 0; i < kSends; ++i) {
        const std::string body = chatMessage(to + "-" + std::to_string(i), from, to);
        const auto t = Clock::now();
        const bool ok = relay.call("/im/send", token, body)["ok"].boolValue();
        sends.push_back(msSince(t));
        f.failures += !ok;
    }
    f.p50 = percentile(sends, 0.5);
    f.p99 = percentile(sends, 0.99);
    return f;
}

void BM_RelaySendBesideLargeReceipts(benchmark::State& state) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    testsupport::TempDir folder;
    KeptRelayServer relay(folder.path());
    if (relay.base().empty()) return state.SkipWithError("cannot listen on loopback");
    const std::string alice = relay.login("alice"), bob = relay.login("bob"), carol = relay.login("carol");
    if (alice.empty() || bob.empty() || carol.empty()) return state.SkipWithError("cannot log in to the relay");
    // Bob has read Alice's message already: each large receipt of it is answered at once.
    relay.call("/im/send", alice, chatMessage("m0", "alice", "bob"));
    relay.call("/im/read", bob, R"({"id":"m0"})");
    // As costly to read as a body that size gets: small objects, each a value of its own.
    std::string receipt = R"({"id":"m0","note":[)";
    while (receipt.size() + 16 < kReceiptBytes) receipt += R"({"a":[0,1]},)";
    receipt += R"({"a":[0,1]}]})";

    Figures base, loaded;
    std::atomic<long> receipts{0}, receiptFailures{0};
    for (auto _ : state) {
        base = timeSends(relay, carol, "carol", "dave");
        std::atomic<bool> done{false};
        std::vector<std::thread> readers;
        for (int i = 0; i < kReaders; ++i)
            readers.emplace_back([&] {
                while (!done) {
                    const bool ok = relay.call("/im/read", bob, receipt)["ok"].boolValue();
                    ++receipts;
                    receiptFailures += !ok;
                }
            });
        // Both readers under way before the sends are timed.
        while (receipts < kReaders) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        loaded = timeSends(relay, carol, "carol", "erin");
        done = true;
        for (auto& t : readers) t.join();
    }
    auto over = [](double a, double b) { return b > 0 ? a / b : 0; };
    state.counters["none_p50_ms"] = base.p50;
    state.counters["none_p99_ms"] = base.p99;
    state.counters["receipts_p50_ms"] = loaded.p50;
    state.counters["receipts_p99_ms"] = loaded.p99;
    state.counters["send_p50_x"] = over(loaded.p50, base.p50);
    state.counters["send_p99_x"] = over(loaded.p99, base.p99);
    state.counters["send_failures"] = base.failures + loaded.failures;
    state.counters["receipts_sent"] = double(receipts);
    state.counters["receipt_failures"] = double(receiptFailures);
}
BENCHMARK(BM_RelaySendBesideLargeReceipts)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
