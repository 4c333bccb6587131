// The sample server's store at size: a generated world of 10,000 accounts
// and 50,000 orders next to the sample's own world (both with the same nine
// callers' accounts). In each, while 8 callers change records (their own
// profile, new orders), one caller times an unrelated read (a guide's
// profile, signed out) and a change (its own profile): the median and the
// 99th percentile of each, in milliseconds. A change is answered once it is
// on disk (the store syncs at each commit), so its figures hold that sync. Also the start (from the
// server's making to its first answer) and, for the large one, the figures
// over the sample world's ("_x"); the aim is no more than 1.5 for the medians.
//
// The messaging relay: a message sent (answered once it is on disk) to an
// account that is not polling, with nothing else waiting, and with 10,000
// messages waiting for two other accounts that are away and a full history
// (an earlier run's relay state, taken in at the start): the median and the
// 99th percentile of each and the ratio of the medians ("send_p50_x"); the
// aim is no more than 1.2.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "SampleData.h"
#include "SampleServer.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "support/RelayCalls.h"
#include "support/SampleKeptWorld.h"
#include "support/TempDir.h"

namespace {

using plat::Value;
using Clock = std::chrono::steady_clock;

constexpr int kCallers = 8;
constexpr int kSamples = 300;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// One caller on a connection of its own, kept alive, with its session cookie.
class Caller {
public:
    explicit Caller(std::string base) : base_(std::move(base)), h_(curl_easy_init()) {}
    ~Caller() { curl_easy_cleanup(h_); }
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    Value post(const std::string& path, const Value& args) {
        const std::string body = plat::formUrlEncode({{"id", "I"}, {"plainText", args.toJson()}});
        std::string answer, setCookie;
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded; charset=utf-8");
        const std::string cookie = "Cookie: " + (session_.empty() ? std::string() : session_ + ";") +
                                   "device_id=202406011200001234;clinetid=I;phone=;";
        headers = curl_slist_append(headers, cookie.c_str());
        const std::string url = base_ + path;
        curl_easy_setopt(h_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h_, CURLOPT_TIMEOUT, 60L);
        curl_easy_setopt(h_, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(h_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h_, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(h_, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* out) {
            static_cast<std::string*>(out)->append(p, s * n);
            return s * n;
        });
        curl_easy_setopt(h_, CURLOPT_WRITEDATA, &answer);
        curl_easy_setopt(h_, CURLOPT_HEADERFUNCTION, +[](char* p, size_t s, size_t n, void* out) {
            const std::string line(p, s * n);
            if (line.rfind("Set-Cookie: SESSIONID=", 0) == 0) *static_cast<std::string*>(out) = line.substr(12, line.find(';') - 12);
            return s * n;
        });
        curl_easy_setopt(h_, CURLOPT_HEADERDATA, &setCookie);
        const CURLcode rc = curl_easy_perform(h_);
        curl_slist_free_all(headers);
        if (!setCookie.empty()) session_ = setCookie;
        return rc == CURLE_OK ? Value::parse(answer).value_or(Value()) : Value();
    }
    bool ok(const std::string& path, const Value& args) { return post(path, args)["errCode"].stringValue() == "0000"; }
    bool signIn(const std::string& phone) {
        return ok("/login?agent=ABC", Value::object({{"phoneType", "86"}, {"phone", phone}, {"pwd", "123456"},
                                                     {"type", "plain"}, {"jiguangCode", ""}}));
    }

private:
    std::string base_, session_;
    CURL* h_;
};

std::string callerPhone(int k) { return "1590000" + plat::format("%04d", k); }

// The folder's world: the sample's, the callers' accounts, then `accounts`
// more and `orders` more, each order a copy of a real booking for another
// traveller and day. Kept as an earlier run's world and taken in by one start.
double makeWorld(const std::string& folder, int accounts, int orders) {
    Value bookedOrder, user;
    {
        sample::SampleServer server(0, sample::SampleServer::PortPolicy::Exact, folder);
        Caller c("http://" + server.hostPort());
        c.signIn(sample::kTravellerPhone);
        const Value offer = c.post("/city/guide/lijiyuding?guide_id=1001", Value::object())["respBody"];
        c.post("/order15/add", Value::object({{"area_id", offer["guide"]["area_id"]},
                                              {"serve_uid", "1001"},
                                              {"game_num", "2"},
                                              {"service_ids", Value::array({offer["services"][0]["ID"]})},
                                              {"dates", Value::array({plat::formatDate(plat::addDays(plat::currentDate(), 30), "yyyyMMdd")})}}));
        server.stop();
    }
    Value world = testsupport::keptWorld(folder);
    for (const auto& [id, o] : world["orders"].members())
        if (o["record"]["order_type"].stringValue() == "1") bookedOrder = o;
    for (const auto& a : world["accounts"].items())
        if (a["phone"].stringValue() == sample::kTravellerPhone) user = a;

    Value list = world["accounts"];
    std::vector<std::string> travellers;
    auto add = [&](const std::string& phone, int64_t uid, bool caller) {
        Value a = user;
        Value u = a["user"];
        u.set("uid", std::to_string(uid));
        u.set("hx_id", "yt" + std::to_string(uid));
        u.set("user_id", phone);
        u.set("nickName", "用户" + phone.substr(7));
        a.set("user", u);
        a.set("phone", phone);
        a.set("passwordMd5", plat::md5Hex("123456"));
        a.set("favouriteLines", Value::array());
        list.push(a);
        if (!caller) travellers.push_back(std::to_string(uid));
    };
    for (int k = 0; k <= kCallers; ++k) add(callerPhone(k), 90000 + k, true);
    for (int i = 0; i < accounts; ++i) add("1580" + plat::format("%07d", i), 100000 + i, false);
    world.set("accounts", list);

    const sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
    std::vector<std::string> guides;
    for (const auto& g : data.guides.items()) guides.push_back(g["uid"].stringValue());
    Value kept = world["orders"];
    auto& members = kept.mutableMembers();
    for (int i = 0; i < orders && !travellers.empty(); ++i) {
        const std::string id = std::to_string(3000000 + i);
        // Each guide's orders on days of their own past the sample's, as the booking paths keep them.
        const std::string day =
            plat::formatDate(plat::addDays(plat::currentDate(), 400 + i / int(guides.size())), "yyyy-MM-dd");
        Value o = bookedOrder;
        Value record = o["record"];
        record.set("id", id);
        record.set("status", i % 3 == 0 ? "0" : "1");
        record.set("start_date", day.substr(0, 4) + day.substr(5, 2) + day.substr(8, 2));
        o.set("record", record);
        o.set("buyer", travellers[size_t(i) % travellers.size()]);
        o.set("guideUid", guides[size_t(i) % guides.size()]);
        o.set("dates", Value::array({day}));
        members.emplace_back(id, std::move(o));
    }
    world.set("orders", kept);
    // Its orders as an earlier version kept them, before the guides' day
    // ledger: the take-in builds it from them.
    if (orders > 0) world.remove("guideDays");
    testsupport::keepAsEarlierRun(folder, world);
    const auto t0 = Clock::now();
    sample::SampleServer server(0, sample::SampleServer::PortPolicy::Exact, folder);
    Caller("http://" + server.hostPort()).post("/properties/static", Value::object());
    const double took = msSince(t0);
    server.stop();
    return took;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

struct Figures {
    double readP50 = 0, readP99 = 0, changeP50 = 0, changeP99 = 0, startMs = 0;
};
Figures sampleWorldFigures;

Figures measure(benchmark::State& state, const std::string& folder) {
    Figures f;
    const auto t0 = Clock::now();
    sample::SampleServer server(0, sample::SampleServer::PortPolicy::Exact, folder);
    const std::string base = "http://" + server.hostPort();
    Caller me(base);
    if (!me.ok("/properties/static", Value::object())) state.SkipWithError("the server does not answer");
    f.startMs = msSince(t0);
    if (!me.signIn(callerPhone(0))) state.SkipWithError("cannot sign in");
    const Value offer = me.post("/city/guide/lijiyuding?guide_id=1001", Value::object())["respBody"];

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0}, changes{0};
    std::vector<std::thread> others;
    for (int k = 1; k <= kCallers; ++k)
        others.emplace_back([&, k] {
            Caller c(base);
            if (!c.signIn(callerPhone(k))) ++failures;
            for (int n = 0; !stop; ++n) {
                const bool ok =
                    n % 2 == 0
                        ? c.ok("/personal/userDataUpdate", Value::object({{"nickName", "旅人" + std::to_string(k * 100000 + n)}}))
                        : c.ok("/order15/add",
                               Value::object({{"area_id", offer["guide"]["area_id"]},
                                              {"serve_uid", "1001"},
                                              {"game_num", "1"},
                                              {"service_ids", Value::array({offer["services"][0]["ID"]})},
                                              {"dates", Value::array({plat::formatDate(
                                                            plat::addDays(plat::currentDate(), 10 + n % 200), "yyyyMMdd")})}}));
                if (!ok) ++failures;
                ++changes;
            }
        });
    std::vector<double> reads, ownChanges;
    const Value readArgs = Value::object({{"guide_id", "1001"}});
    Caller anyone(base);  // signed out
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            auto t = Clock::now();
            if (!anyone.ok("/guide/detail?guide_id=1001", readArgs)) ++failures;
            reads.push_back(msSince(t));
            t = Clock::now();
            if (!me.ok("/personal/userDataUpdate", Value::object({{"nickName", "我" + std::to_string(i)}}))) ++failures;
            ownChanges.push_back(msSince(t));
        }
    }
    stop = true;
    for (auto& t : others) t.join();
    server.stop();
    f.readP50 = percentile(reads, 0.5);
    f.readP99 = percentile(reads, 0.99);
    f.changeP50 = percentile(ownChanges, 0.5);
    f.changeP99 = percentile(ownChanges, 0.99);
    state.counters["read_p50_ms"] = f.readP50;
    state.counters["read_p99_ms"] = f.readP99;
    state.counters["change_p50_ms"] = f.changeP50;
    state.counters["change_p99_ms"] = f.changeP99;
    state.counters["start_ms"] = f.startMs;
    state.counters["others_changes"] = changes.load();
    state.counters["failures"] = failures.load();
    return f;
}

void BM_SampleStoreSampleWorld(benchmark::State& state) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    testsupport::TempDir folder;
    makeWorld(folder.path(), 0, 0);
    sampleWorldFigures = measure(state, folder.path());
}
BENCHMARK(BM_SampleStoreSampleWorld)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SampleStoreLargeWorld(benchmark::State& state) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    testsupport::TempDir folder;
    state.counters["import_ms"] = makeWorld(folder.path(), 10000, 50000);
    const Figures f = measure(state, folder.path());
    const Figures& base = sampleWorldFigures;
    auto over = [](double a, double b) { return b > 0 ? a / b : 0; };
    state.counters["read_p50_x"] = over(f.readP50, base.readP50);
    state.counters["read_p99_x"] = over(f.readP99, base.readP99);
    state.counters["change_p50_x"] = over(f.changeP50, base.changeP50);
    state.counters["change_p99_x"] = over(f.changeP99, base.changeP99);
    state.counters["start_x"] = over(f.startMs, base.startMs);
}
BENCHMARK(BM_SampleStoreLargeWorld)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A text message as the chat sends it, with the sender's record.
Value chatMessage(const std::string& id, const std::string& from, const std::string& to, int n) {
    return Value::object({{"id", id},
                          {"from", from},
                          {"to", to},
                          {"timestamp", 1717200000000LL + n},
                          {"bodies", Value::array({Value::object({{"kind", 1}, {"text", "你好，我下周到东京，第" + std::to_string(n) + "句"}})})},
                          {"ext", Value::object({{"user", Value::object({{"uid", from.substr(2)}, {"realName", "旅人"},
                                                                         {"hx_id", from}, {"accType", "0"}, {"icon", ""}})},
                                                 {"time", std::to_string(1717200000000LL + n)}})}});
}

// An earlier run's relay state in the folder: `waiting` messages from the
// first caller's account to the second's and third's (half each), none
// passed, all in the history.
void keepWaitingMessages(const std::string& folder, int waiting) {
    const std::string dir = folder + "/messaging";
    plat::makeDirectories(dir, 0700);
    Value queues = Value::object(), sent = Value::array();
    std::string history;
    std::map<std::string, Value> events;
    const std::string from = "yt" + std::to_string(90001);
    for (int i = 0; i < waiting; ++i) {
        const std::string to = "yt" + std::to_string(90002 + i % 2), id = "w" + std::to_string(i);
        const Value m = chatMessage(id, from, to, i);
        auto [it, fresh] = events.try_emplace(to, Value::array());
        it->second.push(Value::object({{"type", "message"}, {"message", m}, {"seq", static_cast<long long>(it->second.count() + 1)}}));
        sent.push(Value::array({id, from, to, false}));
        history += m.toJson() + "\n";
    }
    for (auto& [to, list] : events)
        queues.set(to, Value::object({{"seq", static_cast<long long>(list.count())}, {"events", list}}));
    plat::writeFileAtomically(dir + "/relay.json", Value::object({{"queues", queues}, {"sent", sent}}).toJson(), 0600);
    plat::writeFileAtomically(dir + "/history.jsonl", history, 0600);
}

// The medians and 99th percentiles of kSamples sends from the first caller's
// account to the fourth's, which is not polling.
std::pair<double, double> measureSends(benchmark::State& state, const std::string& folder, const char* name) {
    sample::SampleServer server(0, sample::SampleServer::PortPolicy::Exact, folder);
    const std::string base = "http://" + server.hostPort();
    const std::string me = "yt" + std::to_string(90001), to = "yt" + std::to_string(90004);
    const Value login = Value::parse(testsupport::relayCall(base, "/im/login", {},
                                                            Value::object({{"account", me},
                                                                           {"password", plat::md5Hex("123456")},
                                                                           {"device", "bench"}})
                                                                .toJson())
                                         .body)
                            .value_or(Value());
    const std::string token = login["token"].stringValue();
    if (token.empty()) state.SkipWithError("cannot log in to the relay");
    std::vector<double> sends;
    int failures = 0;
    for (int i = 0; i < kSamples; ++i) {
        const std::string body = Value::object({{"message", chatMessage(std::string(name) + std::to_string(i), me, to, i)}}).toJson();
        const auto t = Clock::now();
        const Value answer = Value::parse(testsupport::relayCall(base, "/im/send", token, body).body).value_or(Value());
        sends.push_back(msSince(t));
        if (!answer["ok"].boolValue()) ++failures;
    }
    server.stop();
    const std::string prefix = name;
    state.counters[prefix + "_p50_ms"] = percentile(sends, 0.5);
    state.counters[prefix + "_p99_ms"] = percentile(sends, 0.99);
    state.counters[prefix + "_failures"] = failures;
    return {percentile(sends, 0.5), percentile(sends, 0.99)};
}

void BM_SampleStoreRelaySend(benchmark::State& state) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    constexpr int kWaiting = 10000;
    testsupport::TempDir none, waiting;
    makeWorld(none.path(), 0, 0);
    makeWorld(waiting.path(), 0, 0);
    keepWaitingMessages(waiting.path(), kWaiting);
    std::pair<double, double> base, loaded;
    for (auto _ : state) {
        base = measureSends(state, none.path(), "none");
        loaded = measureSends(state, waiting.path(), "waiting");
    }
    state.counters["waiting_messages"] = kWaiting;
    state.counters["send_p50_x"] = base.first > 0 ? loaded.first / base.first : 0;
    state.counters["send_p99_x"] = base.second > 0 ? loaded.second / base.second : 0;
}
BENCHMARK(BM_SampleStoreRelaySend)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
