// A guide's day checked and held, in a world whose guide has 100 orders and
// in one where he has 20,000 (the baseline is the small one, in the same
// run): the booking's check (SampleWorld::anyDayHeld), the order made and its
// hold written by the request's end (save, in memory), then the order gone
// and its hold released; and the call's look for states the world's day has
// brought (settleReached) when none falls due. The aim is the same figure for
// both sizes.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "SampleData.h"
#include "SampleWorld.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Value.h"

namespace {

using plat::Value;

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
        o.record = Value::object({{"id", std::to_string(900000 + i)}, {"status", "1"}, {"start_date", start}, {"days", "1"}});
        world->orders[std::to_string(900000 + i)] = std::move(o);
    }
    world->save();
    return world;
}

void BM_GuideDayCheckAndHold(benchmark::State& state) {
    auto world = worldWith(int(state.range(0)));
    const std::string day = plat::formatDate(plat::addDays(plat::currentDate(), 30), "yyyyMMdd");
    for (auto _ : state) {
        benchmark::DoNotOptimize(world->anyDayHeld("1002", {day}));
        sample::WorldOrder o;
        o.buyer = sample::kTravellerUid;
        o.guideUid = "1002";
        o.record = Value::object({{"id", "880001"}, {"status", "1"}, {"start_date", day}, {"days", "1"}});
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

}  // namespace
