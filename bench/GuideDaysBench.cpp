// A guide's day checked and held, in a world whose guide has 100 orders and
// in one where he has 20,000 (the baseline is the small one, in the same
// run): the booking's check (SampleWorld::anyDayHeld), the order made and its
// hold written by the request's end (save, in memory), then the order gone
// and its hold released; and the call's look for states the world's day has
// brought (settleReached) when none falls due. The aim is the same figure for
// both sizes.
//
// The start of a kept world of 100 and of 50,000 paid orders (the baseline
// is the small one): the whole start (read, repairs, the ledger checked
// against the live orders, nothing to write), and the ledger's check alone.
// The aim is a start within a second at 50,000 orders.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "SampleData.h"
#include "SampleWorld.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Value.h"
#include "support/TempDir.h"

namespace {

using plat::Value;

// A paid order's whole record, as the booking paths keep one: its making
// time and amount with its state and days, so a start reads it whole.
Value paidRecord(const std::string& id, const std::string& start) {
    return Value::object({{"id", id},
                          {"status", "1"},
                          {"start_date", start},
                          {"days", "1"},
                          {"createDate", std::to_string(int64_t(plat::currentDate()) * 1000)},
                          {"cny_money", "800.00"}});
}

// A world in memory whose guide 1002 has that many paid orders, each on a day of its own.
std::unique_ptr<sample::SampleWorld> worldWith(int orders) {
    static const sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
    auto world = std::make_unique<sample::SampleWorld>(data, "");
    const double today = plat::currentDate();
    for (int i = 0; i < orders; ++i) {
        sample::WorldOrder o;
        o.buyer = sample::kTravellerUid;
        o.guideUid = "1002";
        const std::string start = plat::formatDate(plat::addDays(today, 400 + i), "yyyyMMdd");
        o.record = paidRecord(std::to_string(900000 + i), start);
        world->orders[std::to_string(900000 + i)] = std::move(o);
    }
    world->save();
    return world;
}

void BM_GuideDayCheckAndHold(benchmark::State& state) {
    auto world = worldWith(int(state.range(0)));
    const std::string day = plat::formatDate(plat::addDays(plat::currentDate(), 30), "yyyyMMdd");
    for (auto _ : state) {
        benchmark::DoNotOptimize(world->anyDayHeld("1002", {*sample::DayKey::read(day)}));
        sample::WorldOrder o;
        o.buyer = sample::kTravellerUid;
        o.guideUid = "1002";
        o.record = paidRecord("880001", day);
        world->orders["880001"] = std::move(o);
        world->save();
        world->orders.erase("880001");
        world->save();
    }
}
BENCHMARK(BM_GuideDayCheckAndHold)->Arg(100)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_GuideDaySettleLook(benchmark::State& state) {
    auto world = worldWith(int(state.range(0)));
    for (auto _ : state) {
        world->settleReached();
        world->save();
    }
}
BENCHMARK(BM_GuideDaySettleLook)->Arg(100)->Arg(20000)->Unit(benchmark::kMicrosecond);

// A folder keeping a world whose guides have that many paid orders in all,
// each on a day of its own, with its ledger whole: made once a size.
const std::string& keptWorldWith(int orders) {
    static std::map<int, std::unique_ptr<testsupport::TempDir>> made;
    auto& dir = made[orders];
    if (!dir) {
        dir = std::make_unique<testsupport::TempDir>();
        static const sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
        sample::SampleWorld world(data, dir->path() + "/world");
        const double today = plat::currentDate();
        const char* guides[] = {"1001", "1002", "1003", "1004", "1005"};
        for (int i = 0; i < orders; ++i) {
            sample::WorldOrder o;
            o.buyer = sample::kTravellerUid;
            o.guideUid = guides[i % 5];
            const std::string id = std::to_string(900000 + i);
            const std::string start = plat::formatDate(plat::addDays(today, 400 + i / 5), "yyyyMMdd");
            o.record = paidRecord(id, start);
            world.orders[id] = std::move(o);
        }
        if (!world.save()) std::abort();
    }
    return dir->path();
}

void BM_GuideDaysWholeStart(benchmark::State& state) {
    static const sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
    const std::string folder = keptWorldWith(int(state.range(0))) + "/world";
    for (auto _ : state) {
        auto world = std::make_unique<sample::SampleWorld>(data, folder);
        benchmark::DoNotOptimize(world->guideDays.size());
        // The start only: the world's end is no part of it.
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GuideDaysWholeStart)->Arg(100)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GuideDaysStartCheck(benchmark::State& state) {
    static const sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
    sample::SampleWorld world(data, keptWorldWith(int(state.range(0))) + "/world");
    for (auto _ : state) benchmark::DoNotOptimize(world.checkLedger());
}
BENCHMARK(BM_GuideDaysStartCheck)->Arg(100)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
