// The messaging relay's history at size: one account's messages to the
// service desk, its conversation already at its bound so each one makes way
// for the oldest, timed in a world whose history holds nothing else (the
// baseline) and in one that holds 200,000 lines of 2,000 other pairs, each
// also remembered for its read receipt. The
// calls are served directly (no sockets) and kept in a world without a
// folder, so the figures are the relay's and the store's bookkeeping alone.
// The median and the 99th percentile of each, in microseconds, and the
// large world's over the baseline's ("send_p50_x"): the aim is about 1.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "HttpServer.h"
#include "MessagingRelay.h"
#include "RelayHistory.h"
#include "SampleData.h"
#include "SampleWorld.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"

namespace {

using plat::Value;
using Clock = std::chrono::steady_clock;

constexpr int kTimed = 2000;
constexpr int kOtherLines = 200000, kOtherPairs = 2000;

double usSince(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size())))];
}

Value call(sample::MessagingRelay& relay, const std::string& path, const std::string& token, const std::string& body) {
    sample::HttpServer::Request req;
    req.method = "POST";
    req.path = req.target = path;
    req.version = "HTTP/1.1";
    if (!token.empty()) req.headers = {{"Authorization", "Bearer " + token}};
    req.body = body;
    sample::HttpServer::Response res;
    relay.serve(req, res);
    return Value::parse(res.body).value_or(Value());
}

Value line(const std::string& id, const std::string& from, const std::string& to) {
    return Value::object({{"id", id}, {"from", from}, {"to", to}, {"timestamp", 1},
                          {"bodies", Value::array({Value::object({{"kind", 1}, {"text", "hi"}})})}, {"ext", Value()}});
}

// The time of each of kTimed sends once the conversation is at its bound; failures counted.
std::vector<double> sendsAmong(int otherLines, int& failures) {
    sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
    sample::SampleWorld world(data, std::string());
    std::mutex worldLock;
    for (int i = 0; i < otherLines; ++i) {
        const int pair = i % kOtherPairs;
        world.relayHistory[sample::SampleWorld::relayKey(i + 1)] =
            line("o" + std::to_string(i), "p" + std::to_string(pair), "q" + std::to_string(pair));
        world.relaySent["o" + std::to_string(i)] = Value::object({{"from", "p" + std::to_string(pair)},
                                                                   {"to", "q" + std::to_string(pair)},
                                                                   {"read", false},
                                                                   {"n", static_cast<long long>(i + 1)}});
    }
    if (!world.save()) ++failures;
    sample::MessagingRelay relay({}, [](const std::string&, const std::string& pw) { return pw == "pw" ? 0 : 1005; });
    relay.keepIn(world, worldLock);
    const std::string desk = plat::Bundle::main().infoValue("serviceChatAccounts")[0].stringValue();
    const std::string token =
        call(relay, "/im/login", {}, R"({"account":"mallory","password":"pw","device":"m"})")["token"].stringValue();
    auto send = [&](int i) {
        const Value m = Value::object({{"id", "m" + std::to_string(i)}, {"to", desk}, {"timestamp", 1},
                                       {"bodies", Value::array({Value::object({{"kind", 1}, {"text", "hi"}})})}});
        if (!call(relay, "/im/send", token, Value::object({{"message", m}}).toJson())["ok"].boolValue()) ++failures;
    };
    const int bound = int(sample::RelayHistory::kBounds.perConversation);
    for (int i = 0; i < bound; ++i) send(i);
    std::vector<double> times;
    for (int i = bound; i < bound + kTimed; ++i) {
        const auto t = Clock::now();
        send(i);
        times.push_back(usSince(t));
    }
    if (relay.historyOf(desk).size() != size_t(bound)) ++failures;
    relay.stop();
    return times;
}

void BM_RelaySendsAtTheirConversationsBound(benchmark::State& state) {
    std::vector<double> alone, among;
    int failures = 0;
    for (auto _ : state) {
        alone = sendsAmong(0, failures);
        among = sendsAmong(kOtherLines, failures);
    }
    state.counters["send_p50_us"] = percentile(alone, 0.5);
    state.counters["send_p99_us"] = percentile(alone, 0.99);
    state.counters["send_large_p50_us"] = percentile(among, 0.5);
    state.counters["send_large_p99_us"] = percentile(among, 0.99);
    state.counters["send_p50_x"] = percentile(alone, 0.5) > 0 ? percentile(among, 0.5) / percentile(alone, 0.5) : 0;
    state.counters["failures"] = failures;
}
BENCHMARK(BM_RelaySendsAtTheirConversationsBound)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
