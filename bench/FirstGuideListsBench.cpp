// The first generation's guide lists ("/order/guide/list", its itineraries'
// list "/order/guide/travel/list") for a guide who holds 100 and 50,000 paid
// orders, a page of ten asked for as the screens ask for it, through the
// sample server. Beside them, in the same run and world, the current
// generation's guide list on its tab that holds none of them
// ("/Guide15/queryServerOrder", 待付款, with the sample's own few): it looks
// at each of the guide's orders and makes a few rows, the cost of a page as
// the current lists answer one. "_over_current_x" is a list's time over that baseline's: the aim is
// about 1 at both sizes (a page made whatever the guide holds), where making
// every order's row first put it past 20 at 50,000 (a second a list).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SampleData.h"
#include "SampleServer.h"
#include "SampleWorld.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "support/TempDir.h"

namespace {

using plat::Value;
using Clock = std::chrono::steady_clock;

// A folder keeping a world whose guide 1001 holds that many paid orders of
// the first screens, whole records, each on a day of its own: made once a size.
std::string keptWorldWith(int orders) {
    static std::map<int, std::unique_ptr<testsupport::TempDir>> made;
    auto& dir = made[orders];
    if (!dir) {
        dir = std::make_unique<testsupport::TempDir>();
        static const sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
        sample::SampleWorld world(data, dir->path() + "/world");
        const double today = plat::currentDate();
        const int64_t madeMs = int64_t(today) * 1000;
        for (int i = 0; i < orders; ++i) {
            const std::string id = std::to_string(900000 + i);
            const double on = plat::addDays(today, 30 + i);
            const std::string day = plat::formatDate(on, "yyyyMMdd");
            sample::WorldOrder o;
            o.buyer = sample::kTravellerUid;
            o.guideUid = "1001";
            o.record = Value::object({{"id", id},
                                      {"status", "1"},
                                      {"order_type", "1"},
                                      {"createDate", std::to_string(madeMs - int64_t(i) * 1000)},
                                      {"cny_money", "800.00"},
                                      {"tp_run_date", day},
                                      {"tp_run_num", "2"},
                                      {"area_id", "101"}});
            o.dates = Value::array({plat::formatDate(on, "yyyy-MM-dd")});
            world.orders[id] = std::move(o);
        }
        if (!world.save()) std::abort();
    }
    return dir->path() + "/world";
}

class Guide {
public:
    explicit Guide(const std::string& folder) : server_(0, sample::SampleServer::PortPolicy::Exact, folder) {
        host_ = "http://" + server_.hostPort();
        const std::string set = post("/login?agent=ABC", Value::object({{"phoneType", "86"},
                                                                        {"phone", sample::kGuidePhone},
                                                                        {"pwd", sample::kGuidePassword},
                                                                        {"type", "plain"},
                                                                        {"jiguangCode", ""}}))
                                    .header("Set-Cookie");
        session_ = set.substr(0, set.find(';'));
    }
    ~Guide() { server_.stop(); }
    plat::HttpResponse post(const std::string& path, const Value& args) {
        plat::HttpRequest req;
        req.method = "POST";
        req.url = host_ + path;
        req.timeoutSeconds = 120;
        req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
                       {"Cookie", session_ + ";device_id=202406011200001234;clinetid=I;phone=;"}};
        req.body = plat::formUrlEncode({{"id", "I"}, {"plainText", args.toJson()}});
        return plat::HttpClient::sendSync(req);
    }
    plat::HttpResponse get(const std::string& pathAndQuery) {
        plat::HttpRequest req;
        req.url = host_ + pathAndQuery;
        req.timeoutSeconds = 120;
        req.headers = {{"Cookie", session_}};
        return plat::HttpClient::sendSync(req);
    }

private:
    sample::SampleServer server_;
    std::string host_, session_;
};

// The median of a few calls, in milliseconds; each answer checked.
template <class Call>
double medianMs(int times, Call call) {
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        const auto t = Clock::now();
        if (!call()) std::abort();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void BM_FirstGuideLists(benchmark::State& state) {
    const int orders = int(state.range(0));
    Guide guide(keptWorldWith(orders));
    const Value page = Value::object({{"pageNo", "1"}, {"pageSize", "10"}});
    auto listed = [&](const char* path) {
        return [&guide, &page, path] {
            const Value v = Value::parse(guide.post(path, page).body).value_or(Value());
            return v["errCode"].stringValue() == "0000" && v["respBody"].count() == 10;
        };
    };
    auto current = [&guide] {
        const plat::HttpResponse r = guide.get("/Guide15/queryServerOrder?uid=1001&tabIndex=0");
        return r.status == 200 && r.body.find("我的订单") != std::string::npos;
    };
    current();  // the world read and the sample orders made, before anything is timed
    double list = 0, travel = 0, baseline = 0;
    for (auto _ : state) {
        baseline = medianMs(5, current);
        list = medianMs(5, listed("/order/guide/list"));
        travel = medianMs(5, listed("/order/guide/travel/list"));
    }
    state.counters["current_ms"] = baseline;
    state.counters["list_ms"] = list;
    state.counters["travel_ms"] = travel;
    state.counters["list_over_current_x"] = list / baseline;
    state.counters["travel_over_current_x"] = travel / baseline;
}
BENCHMARK(BM_FirstGuideLists)->Arg(100)->Arg(50000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
