// The start of a kept world whose orders are written by the booking paths
// themselves, every field of theirs: one order of each path ("/order15/add",
// "/choice/addOrder", "/order/add", "/seline/add", paid through the payment
// service's page), made by a server, then copied for other days and guides
// until the store holds 100 or 50,000 of them (each store made once a run).
// Each start (the world made from its store, nothing to write) runs in a
// fork of its own: its time ("start_ms", and its processor time), the most
// memory it took over the process before it ("peak_mb") and what it still
// holds once made ("kept_mb"), beside the empty world's start in the same
// run ("start_over_empty"), and the order records' own text ("records_mb";
// "peak_over_records": the peak over the empty world's, per byte of it). The
// aim at 50,000 orders is a start within a second and a peak within twice
// the records. The floor is reading the same rows from SQLite
// (BM_SampleStartRowsRead): what any start that reads its store pays.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DayKey.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "SampleWorld.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "platform/store/Database.h"
#include "support/SamplePayment.h"
#include "support/TempDir.h"

namespace {

using plat::Value;
using Clock = std::chrono::steady_clock;

const sample::SampleData& sampleData() {
    static const sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
    return data;
}

// A form post of the arguments as "plainText" with the program's cookies.
Value post(const std::string& hostPort, const std::string& path, const Value& args, std::string* session) {
    plat::HttpRequest req;
    req.method = "POST";
    req.url = "http://" + hostPort + path;
    req.timeoutSeconds = 30;
    const std::string cookie = "device_id=202406011200001234;clinetid=I;phone=;";
    req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
                   {"Cookie", session->empty() ? cookie : *session + ";" + cookie}};
    req.body = plat::formUrlEncode({{"id", "I"}, {"plainText", args.toJson()}});
    const auto http = plat::HttpClient::sendSync(req);
    if (const std::string set = http.header("Set-Cookie"); set.rfind("SESSIONID=", 0) == 0) *session = set.substr(0, set.find(';'));
    return Value::parse(http.body).value_or(Value());
}

std::string day(int ahead, const char* form = "yyyyMMdd") { return plat::formatDate(plat::addDays(plat::currentDate(), ahead), form); }

// The orders each booking path keeps, as the store holds them, by id: made
// through the paths by a server on that folder, and each paid.
std::map<std::string, Value> bookedOrders(const std::string& folder) {
    std::vector<std::string> ids;
    {
        sample::SampleServer server(0, sample::SampleServer::PortPolicy::Exact, folder);
        const std::string at = server.hostPort();
        std::string me;
        auto call = [&](const std::string& path, const Value& args) {
            const Value answer = post(at, path, args, &me);
            if (answer["errCode"].stringValue() != "0000") {
                std::fprintf(stderr, "%s answered %s\n", path.c_str(), answer.toJson().c_str());
                std::abort();
            }
            return answer["respBody"];
        };
        call("/login?agent=ABC", Value::object({{"phoneType", "86"}, {"phone", sample::kTravellerPhone},
                                                {"pwd", sample::kTravellerPassword}, {"type", "plain"}, {"jiguangCode", ""}}));
        const Value insured = call("/orderInsurance/save",
                                   Value::object({{"ls", Value::array({Value::object({{"INSURANCE_NAME", "甲"}, {"INSURANCE_CARD", "E1234567"}}),
                                                                       Value::object({{"INSURANCE_NAME", "乙"}, {"INSURANCE_CARD", "E7654321"}})})}}));
        const Value persons = Value::array({insured["ls"][size_t(0)]["id"], insured["ls"][size_t(1)]["id"]});
        const Value offer = call("/city/guide/lijiyuding?guide_id=1001", Value::object());
        const Value& services = offer["services"];
        ids.push_back(call("/order15/add",
                           Value::object({{"area_id", offer["guide"]["area_id"]},
                                          {"serve_uid", "1001"},
                                          {"game_num", "2"},
                                          {"phone", "13800000000"},
                                          {"service_ids", Value::array({services[0]["ID"], services[2]["ID"]})},
                                          {"insurance_ids", persons},
                                          {"fligt", Value::array({Value::object({{"fligt_no", "CA123"}, {"fligt_date", day(5)}})})},
                                          {"saverTicketId", "7001"},
                                          {"dates", Value::array({day(5), day(6)})}}))["order"]["id"]
                          .stringValue());
        ids.push_back(call("/choice/addOrder", Value::object({{"areaLine_id", "2001"},
                                                              {"game_num", "2"},
                                                              {"start_date", day(10)},
                                                              {"phone", "13800000000"},
                                                              {"service_ids", Value::array()},
                                                              {"insurance_ids", persons},
                                                              {"saverTicketId", "7002"}}))["orderInfo"]["id"]
                          .stringValue());
        ids.push_back(call("/order/add?agent=A",
                           Value::object({{"serve_uid", "1002"}, {"area_id", "1"}, {"tp_run_date", day(30) + "," + day(31)},
                                          {"tp_run_num", "2"}, {"tp_car_date", ""}, {"tp_car_num", ""},
                                          {"serve_pp_type", "pp_run"}, {"serve_pp_date", day(32)}, {"pp_num", "1"},
                                          {"passportNo", "E1"}, {"phone", "137"}, {"weixin", "w"}, {"email", "a@b.cn"},
                                          {"remark", "到达后请联系"}, {"saverTicketId", ""}}))["order"]["id"]
                          .stringValue());
        ids.push_back(call("/seline/add", Value::object({{"game_num", "2"}, {"game_id", "2001"}, {"start_date", day(60)},
                                                         {"insurance_ids", persons}, {"service_ids", Value::array({"200101"})}}))
                          ["order"]["id"]
                              .stringValue());
        for (const auto& id : ids) {
            const Value prepared = post(at, "/pay/prepayali?agent=A", Value::object({{"orderid", id}}), &me);
            testsupport::answerOnServicePage(at, testsupport::handoffOf(prepared));
        }
        server.stop();
    }
    std::map<std::string, Value> out;
    const Value kept = sample::SampleWorld::readKept(folder).value_or(Value());
    for (const auto& id : ids) out[id] = kept["orders"][id];
    return out;
}

// What `run` gives, run in a process of its own (a fork), so what it takes
// in memory is its own. It makes no thread and calls no server: those of
// the benchmarks run before it are not in the fork.
template <class T, class F>
T inChild(F run) {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const T out = run();
        const bool written = ::write(fds[1], &out, sizeof out) == ssize_t(sizeof out);
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    T out{};
    const bool read = ::read(fds[0], &out, sizeof out) == ssize_t(sizeof out);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    return out;
}

// Each day the order names, "yyyyMMdd" or "yyyy-MM-dd" alone or joined by
// ",", moved `shift` days on, in the spelling it had.
std::string shifted(const std::string& text, int64_t shift) {
    std::string out;
    for (const auto& part : plat::componentsSeparatedBy(text, ",")) {
        if (!out.empty()) out += ",";
        if (auto d = sample::DayKey::read(part))
            out += d->plus(shift).key();
        else if (auto kept = sample::DayKey::readKept(part))
            out += kept->plus(shift).dashed();
        else
            out += part;
    }
    return out;
}

// The first day of an order, as its fields name it.
std::optional<sample::DayKey> firstDay(const Value& order) {
    std::optional<sample::DayKey> first;
    auto take = [&](const std::string& text) {
        for (const auto& part : plat::componentsSeparatedBy(text, ",")) {
            auto d = sample::DayKey::read(part);
            if (!d) d = sample::DayKey::readKept(part);
            if (d && (!first || *d < *first)) first = d;
        }
    };
    for (const auto& d : order["dates"].items()) take(d.stringValue());
    for (const char* k : {"start_date", "tp_run_date", "tp_car_date", "serve_pp_date"}) take(order["record"][k].stringValue());
    return first;
}

bool keepOrders(const std::string& folder, int count);

// A folder keeping a world with `count` orders: the booked ones, then copies
// of them, each with another id and on days of its own for its guide (the
// sample's guides in turn), so every one holds its days in the ledger.
// Made once a size.
const std::string& keptWorldWith(int count) {
    static std::map<int, std::unique_ptr<testsupport::TempDir>> made;
    auto& dir = made[count];
    if (dir) return dir->path();
    dir = std::make_unique<testsupport::TempDir>();
    if (!keepOrders(dir->path() + "/world", count)) std::abort();
    // What making it left free goes back, so the starts forked after it begin small.
    ::malloc_trim(0);
    return dir->path();
}

bool keepOrders(const std::string& folder, int count) {
    const std::map<std::string, Value> booked = bookedOrders(folder);
    std::vector<std::string> guides;
    for (const auto& g : sampleData().guides.items()) guides.push_back(g["uid"].stringValue());
    std::map<std::string, int64_t> nextFree;  // guide -> days ahead of today its next copy starts at
    const sample::DayKey today = sample::DayKey::of(plat::currentDate());
    std::map<std::string, int64_t> ahead;  // booked id -> its first day, in days ahead of today
    for (const auto& [id, o] : booked) {
        int64_t n = 0;
        for (auto d = today; d < *firstDay(o); d = d.plus(1)) ++n;
        ahead[id] = n;
    }
    sample::SampleWorld world(sampleData(), folder);
    for (int i = int(booked.size()); i < count; ++i) {
        auto from = std::next(booked.begin(), i % int(booked.size()));
        const Value& o = from->second;
        const std::string id = std::to_string(3000000 + i), guide = guides[size_t(i) % guides.size()];
        int64_t& at = nextFree.try_emplace(guide, 400).first->second;
        const int64_t shift = at - ahead.at(from->first);
        Value record = o["record"];
        record.set("id", id);
        for (const char* k : {"uid", "serve_uid"})
            if (record.has(k)) record.set(k, guide);
        for (const char* k : {"start_date", "tp_run_date", "tp_car_date", "serve_pp_date"})
            if (record.has(k)) record.set(k, shifted(record[k].stringValue(), shift));
        sample::WorldOrder w;
        w.buyer = o["buyer"].stringValue();
        w.guideUid = guide;
        w.record = record;
        w.insured = o["insured"];
        w.coupons = o["coupons"];
        w.comments = o["comments"];
        Value dates = Value::array();
        for (const auto& d : o["dates"].items()) dates.push(shifted(d.stringValue(), shift));
        w.dates = dates;
        w.payments = o["payments"];
        w.policy = o["policy"];
        at += 4;
        world.orders[id] = std::move(w);
    }
    return world.save();
}

// A folder keeping the world of a first start on it, with no order.
const std::string& keptEmptyWorld() {
    static testsupport::TempDir dir;
    static const bool made = [] {
        sample::SampleWorld world(sampleData(), dir.path() + "/world");
        return world.save();
    }();
    if (!made) std::abort();
    return dir.path();
}

// The bytes of the order records the store keeps, and of all its records.
std::pair<double, double> recordBytes(const std::string& folder) {
    plat::Database db;
    if (!db.open(folder + "/" + sample::SampleWorld::kStoreFile)) return {0, 0};
    auto st = db.prepare("SELECT kind = 'orders', sum(length(CAST(json AS BLOB))) FROM records GROUP BY kind = 'orders'");
    double orders = 0, all = 0;
    while (st.step()) {
        all += double(st.integer(1));
        if (st.integer(0)) orders = double(st.integer(1));
    }
    return {orders, all};
}

// A line of /proc/self/status, in kB.
long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

struct StartFigures {
    double ms = 0, cpuMs = 0, peakMb = 0, keptMb = 0;
};

// The processor time of this process so far, in milliseconds.
double cpuMs() { return double(std::clock()) * 1000 / CLOCKS_PER_SEC; }

// One start of the world kept in that folder, in a process of its own (a
// fork), so its memory is its own: the time to make the world, the most
// memory the process held meanwhile over what it held before, and what it
// still holds with the world made.
StartFigures startOnce(const std::string& folder) {
    return inChild<StartFigures>([&] {
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        const long before = statusKb("VmRSS:");
        const auto t0 = Clock::now();
        const double cpu0 = cpuMs();
        auto world = std::make_unique<sample::SampleWorld>(sampleData(), folder);
        StartFigures f;
        f.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        f.cpuMs = cpuMs() - cpu0;
        f.peakMb = double(statusKb("VmHWM:") - before) / 1024;
        f.keptMb = double(statusKb("VmRSS:") - before) / 1024;
        benchmark::DoNotOptimize(world->orders.size());
        return f;
    });
}

StartFigures emptyStart;

void report(benchmark::State& state, const std::vector<StartFigures>& runs) {
    StartFigures mean;
    for (const auto& f : runs) {
        mean.ms += f.ms / double(runs.size());
        mean.cpuMs += f.cpuMs / double(runs.size());
        mean.peakMb = std::max(mean.peakMb, f.peakMb);
        mean.keptMb = std::max(mean.keptMb, f.keptMb);
    }
    state.counters["start_ms"] = mean.ms;
    state.counters["start_cpu_ms"] = mean.cpuMs;
    state.counters["peak_mb"] = mean.peakMb;
    state.counters["kept_mb"] = mean.keptMb;
    if (emptyStart.ms > 0) state.counters["start_over_empty"] = mean.ms / emptyStart.ms;
    return;
}

void BM_SampleStartEmpty(benchmark::State& state) {
    const std::string folder = keptEmptyWorld() + "/world";
    std::vector<StartFigures> runs;
    for (auto _ : state) {
        runs.push_back(startOnce(folder));
        state.SetIterationTime(runs.back().ms / 1000);
    }
    report(state, runs);
    emptyStart = runs.front();
    for (const auto& f : runs) emptyStart.ms = std::min(emptyStart.ms, f.ms), emptyStart.peakMb = std::min(emptyStart.peakMb, f.peakMb);
}
BENCHMARK(BM_SampleStartEmpty)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SampleStartBooked(benchmark::State& state) {
    const std::string folder = keptWorldWith(int(state.range(0))) + "/world";
    std::vector<StartFigures> runs;
    for (auto _ : state) {
        runs.push_back(startOnce(folder));
        state.SetIterationTime(runs.back().ms / 1000);
    }
    report(state, runs);
    const auto [orders, all] = recordBytes(folder);
    state.counters["records_mb"] = orders / (1 << 20);
    state.counters["all_records_mb"] = all / (1 << 20);
    double peak = 0;
    for (const auto& f : runs) peak = std::max(peak, f.peakMb);
    if (orders > 0) state.counters["peak_over_records"] = (peak - emptyStart.peakMb) / (orders / (1 << 20));
}
BENCHMARK(BM_SampleStartBooked)->Arg(100)->Arg(50000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor: the same store's rows read from SQLite, each kept as its text.
void BM_SampleStartRowsRead(benchmark::State& state) {
    const std::string store = keptWorldWith(int(state.range(0))) + "/world/" + sample::SampleWorld::kStoreFile;
    for (auto _ : state) {
        plat::Database db;
        if (!db.open(store)) std::abort();
        std::vector<std::array<std::string, 3>> rows;
        auto st = db.prepare("SELECT kind, key, json FROM records ORDER BY kind, key");
        while (st.step()) rows.push_back({st.text(0), st.text(1), st.text(2)});
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_SampleStartRowsRead)->Arg(100)->Arg(50000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
