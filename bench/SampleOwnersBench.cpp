// What one owner keeps, at size. Two guides add services and featured lines
// in turn, ten of each: a new one (its first lines, its first services
// beside those every guide starts with) and one whose ten reach the bound
// (kOwnerBounds): the median of each's ten ("_x", at the bound over the new
// guide's: the aim is about 1). Each runs in the sample's own world and
// in one that holds 10,000 featured lines of other guides besides; the
// large world's line additions over the sample world's ("line_large_x")
// show an addition costs what its own guide keeps, not what others keep.
// Every addition is answered once it is on disk, so the figures hold that sync.
//
// A picture's smaller variant: the first fetch of a 4000×4000 upload's
// "_300x300" (decoded, made smaller and kept) beside later fetches of it
// (the kept file), with a fetch of the upload itself as the baseline; and
// eight first fetches of its "_300x200" together, until the last is
// answered, and the processor time the program spent on them over the first
// fetch's ("together8_cpu_over_first_x": one decode for all, so about 1,
// where each decoding its own would be about 8).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "DoorBounds.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"
#include "support/SampleKeptWorld.h"
#include "support/TempDir.h"

namespace {

using plat::Value;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The processor time of every thread of the program so far, in milliseconds.
double cpuMs() {
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

class Calls {
public:
    explicit Calls(std::string host) : host_(std::move(host)) {}
    plat::HttpResponse send(plat::HttpRequest req) {
        req.timeoutSeconds = 120;
        const std::string cookie = "device_id=202406011200001234;clinetid=I;phone=;";
        req.headers.push_back({"Cookie", session_.empty() ? cookie : session_ + ";" + cookie});
        return plat::HttpClient::sendSync(req);
    }
    Value post(const std::string& path, const Value& args) {
        plat::HttpRequest req;
        req.method = "POST";
        req.url = host_ + path;
        req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
        req.body = plat::formUrlEncode({{"id", "I"}, {"plainText", args.toJson()}});
        auto http = send(req);
        if (path.rfind("/login", 0) == 0) {
            const std::string set = http.header("Set-Cookie");
            session_ = set.substr(0, set.find(';'));
        }
        return Value::parse(http.body).value_or(Value());
    }
    bool ok(const std::string& path, const Value& args) { return post(path, args)["errCode"].stringValue() == "0000"; }
    bool signIn(const std::string& phone) {
        return ok("/login?agent=ABC", Value::object({{"phoneType", "86"}, {"phone", phone}, {"pwd", "123456"},
                                                     {"type", "plain"}, {"jiguangCode", ""}}));
    }
    plat::HttpResponse get(const std::string& address) {
        plat::HttpRequest req;
        req.url = address;
        return send(req);
    }
    std::string upload(const std::string& bytes) {
        plat::HttpRequest up;
        up.method = "POST";
        up.url = host_ + "/fs/upload?agent=ABC";
        up.headers = {{"Content-Type", "multipart/form-data; boundary=XYZ"}};
        up.body = "--XYZ\r\nContent-Disposition: form-data; name=\"file1\"; filename=\"a\"\r\n\r\n" + bytes +
                  "\r\n--XYZ\r\nContent-Disposition: form-data; name=\"suffix1\"\r\n\r\njpg\r\n--XYZ--\r\n";
        return Value::parse(send(up).body).value_or(Value())["respBody"]["file1"].stringValue();
    }

private:
    std::string host_, session_;
};

struct Additions {
    double serviceFirst = 0, serviceLast = 0, lineFirst = 0, lineLast = 0;
    int failures = 0;
};

Value serviceArgs(int i) {
    return Value::object(
        {{"serviceType", "51"}, {"serviceTitle", "陪游" + std::to_string(i)}, {"serviceContent", "一天"}, {"status", "1"}});
}
Value lineArgs(int i) {
    return Value::object({{"game_title", "线路" + std::to_string(i)}, {"game_content", "老街"}, {"cover_img", ""},
                          {"game_img", ""}, {"game_day", "1"}, {"game_prices", R"({"price":["666"]})"}});
}

// Two guides side by side, so both meet the same load: one new (from its
// first line, and the services every guide starts with), one filled to ten
// short of each bound beforehand. They add in turn, ten each, timed.
Additions addNearTheBound(const std::string& folder) {
    Additions a;
    sample::SampleServer server(0, sample::SampleServer::PortPolicy::Exact, folder);
    const std::string host = "http://" + server.hostPort();
    Calls full(host), fresh(host);
    if (!full.signIn(sample::kGuidePhone) || !fresh.signIn(sample::kTravellerPhone)) ++a.failures;
    const Value application = Value::object({{"realPic", fresh.upload("own photo")},
                                             {"idcard", fresh.upload("document photo")},
                                             {"area_city", "101"},
                                             {"realName", "云小途"},
                                             {"card_num", "E98765432"},
                                             {"major", "摄影师"},
                                             {"weixin", "yun_xiaotu"}});
    if (!fresh.ok("/personal/savewapuser", application) || !fresh.signIn(sample::kTravellerPhone)) ++a.failures;
    // What the full guide holds now, as kept.
    auto held = [&](sample::Owned kind) {
        const Value world = testsupport::keptWorld(folder);
        if (kind == sample::Owned::Services) return world["offers"]["1001"].count();
        const Value lines = world["lines"];
        size_t n = 0;
        for (const auto& l : lines.items()) n += l["userID"].stringValue() == "1001";
        return n;
    };
    constexpr int kRounds = 10;
    for (auto [path, kind, args, first, last] :
         {std::tuple{"/service15/addService", sample::Owned::Services, &serviceArgs, &a.serviceFirst, &a.serviceLast},
          std::tuple{"/choiceManage/addGame", sample::Owned::FeaturedLines, &lineArgs, &a.lineFirst, &a.lineLast}}) {
        const size_t most = sample::ownerBound(kind).most;
        for (size_t n = held(kind), i = 0; n + kRounds < most; ++n, ++i)
            if (!full.ok(path, args(int(1000 + i)))) {
                ++a.failures;
                break;
            }
        std::vector<double> low, high;
        for (int r = 0; r < kRounds; ++r) {
            for (auto [who, times] : {std::pair{&fresh, &low}, std::pair{&full, &high}}) {
                const auto t = Clock::now();
                if (!who->ok(path, args(3000 + r))) ++a.failures;
                times->push_back(msSince(t));
            }
        }
        // At the bound now: one more is refused with the kind's message.
        if (full.post(path, args(4000))["msg"].stringValue() != sample::ownerBound(kind).msg) ++a.failures;
        *first = median(low);
        *last = median(high);
    }
    server.stop();
    return a;
}

// The sample's world, kept as it starts; with `otherLines` lines of other guides besides.
void makeWorld(const std::string& folder, int otherLines) {
    {
        sample::SampleServer server(0, sample::SampleServer::PortPolicy::Exact, folder);
        Calls("http://" + server.hostPort()).post("/properties/static", Value::object());
        server.stop();
    }
    if (otherLines == 0) return;
    Value world = testsupport::keptWorld(folder);
    Value lines = world["lines"];
    Value model;
    for (const auto& l : lines.items())
        if (l["userID"].stringValue() != "1001") model = l;
    for (int i = 0; i < otherLines; ++i) {
        Value l = model;
        l.set("id", std::to_string(100000 + i));
        l.set("name", "线路" + std::to_string(i));
        lines.push(l);
    }
    world.set("lines", lines);
    testsupport::keepAsEarlierRun(folder, world);
}

Additions sampleWorldAdditions;

void report(benchmark::State& state, const Additions& a) {
    auto over = [](double x, double y) { return y > 0 ? x / y : 0; };
    state.counters["service_new_ms"] = a.serviceFirst;
    state.counters["service_at_bound_ms"] = a.serviceLast;
    state.counters["service_x"] = over(a.serviceLast, a.serviceFirst);
    state.counters["line_new_ms"] = a.lineFirst;
    state.counters["line_at_bound_ms"] = a.lineLast;
    state.counters["line_x"] = over(a.lineLast, a.lineFirst);
    state.counters["failures"] = a.failures;
}

void BM_SampleOwnerAdditionsSampleWorld(benchmark::State& state) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (auto _ : state) {
        testsupport::TempDir folder;
        makeWorld(folder.path(), 0);
        sampleWorldAdditions = addNearTheBound(folder.path());
    }
    report(state, sampleWorldAdditions);
}
BENCHMARK(BM_SampleOwnerAdditionsSampleWorld)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SampleOwnerAdditionsAmongOtherGuidesLines(benchmark::State& state) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    Additions a;
    for (auto _ : state) {
        testsupport::TempDir folder;
        makeWorld(folder.path(), 10000);
        a = addNearTheBound(folder.path());
    }
    report(state, a);
    const Additions& base = sampleWorldAdditions;
    state.counters["line_large_x"] =
        base.lineFirst > 0 ? median({a.lineFirst, a.lineLast}) / median({base.lineFirst, base.lineLast}) : 0;
}
BENCHMARK(BM_SampleOwnerAdditionsAmongOtherGuidesLines)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SamplePictureVariant(benchmark::State& state) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    constexpr int kSide = 4000, kKept = 20;
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = &rgba[(size_t(y) * kSide + size_t(x)) * 4];
            p[0] = uint8_t(x * 255 / kSide), p[1] = uint8_t(y * 255 / kSide), p[2] = uint8_t((x ^ y) & 0xff), p[3] = 255;
        }
    const auto jpeg = plat::encodeJpeg(plat::Image(kSide, kSide, std::move(rgba)), 0.8);
    double first = 0, together = 0, firstCpu = 0, togetherCpu = 0;
    std::vector<double> kept, original;
    int failures = 0;
    for (auto _ : state) {
        testsupport::TempDir folder;
        sample::SampleServer server(0, sample::SampleServer::PortPolicy::Exact, folder.path());
        Calls me("http://" + server.hostPort());
        if (!jpeg || !me.signIn(sample::kTravellerPhone)) ++failures;
        const std::string address = me.upload(jpeg ? std::string(jpeg->begin(), jpeg->end()) : std::string());
        const size_t dot = address.rfind('.');
        const std::string smaller = address.substr(0, dot) + "_300x300" + address.substr(dot);
        auto t = Clock::now();
        double cpu = cpuMs();
        if (me.get(smaller).status != 200) ++failures;
        first = msSince(t);
        firstCpu = cpuMs() - cpu;
        for (int i = 0; i < kKept; ++i) {
            t = Clock::now();
            if (me.get(smaller).status != 200) ++failures;
            kept.push_back(msSince(t));
            t = Clock::now();
            if (me.get(address).status != 200) ++failures;
            original.push_back(msSince(t));
        }
        const std::string other = address.substr(0, dot) + "_300x200" + address.substr(dot);
        std::vector<std::thread> fetches;
        std::atomic<int> wrong{0};
        t = Clock::now();
        cpu = cpuMs();
        for (int i = 0; i < 8; ++i)
            fetches.emplace_back([&] { wrong += me.get(other).status != 200; });
        for (auto& f : fetches) f.join();
        together = msSince(t);
        togetherCpu = cpuMs() - cpu;
        failures += wrong;
        server.stop();
    }
    state.counters["first_ms"] = first;
    state.counters["kept_ms"] = median(kept);
    state.counters["upload_itself_ms"] = median(original);
    state.counters["first_over_kept_x"] = median(kept) > 0 ? first / median(kept) : 0;
    state.counters["together8_ms"] = together;
    state.counters["together8_over_first_x"] = first > 0 ? together / first : 0;
    state.counters["together8_cpu_over_first_x"] = firstCpu > 0 ? togetherCpu / firstCpu : 0;
    state.counters["failures"] = failures;
}
BENCHMARK(BM_SamplePictureVariant)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
