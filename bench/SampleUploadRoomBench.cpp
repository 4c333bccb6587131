// An upload into an account's full room (its oldest upload no record names
// making way, the new one recorded, each written by the request's end, in
// memory), in the sample's own world and in one that also keeps 20,000
// orders, each naming a picture of another account's, and 5,000 uploads of
// other accounts (the baseline is the small one, in the same run). The aim
// is the same figure for both sizes: the room check looks at the account's
// own uploads, never at the rest of the world.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "SampleData.h"
#include "SampleWorld.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"

namespace {

using plat::Value;

constexpr int kOwn = 50;            // the account's uploads, which fill its room
constexpr uint64_t kSize = 1000;    // bytes each
constexpr double kAge = 11 * 60;    // past the age an unnamed upload may make way at

std::unique_ptr<sample::SampleWorld> worldWith(int orders, int othersUploads) {
    static const sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
    auto world = std::make_unique<sample::SampleWorld>(data, "");
    for (int i = 0; i < othersUploads; ++i) {
        world->endUploads(std::to_string(6000 + i % 100), 0, {{"u" + std::to_string(6000 + i % 100) + "_" +
                                                                   std::to_string(100000 + i) + ".jpg",
                                                               kSize}});
    }
    for (int i = 0; i < orders; ++i) {
        sample::WorldOrder o;
        o.buyer = std::to_string(6000 + i % 100);
        o.guideUid = "1001";
        const std::string picture = "http://127.0.0.1:1/pic/upload/u" + std::to_string(6000 + i % 100) + "_" +
                                    std::to_string(100000 + i % (othersUploads ? othersUploads : 1)) + ".jpg";
        o.record = Value::object({{"id", std::to_string(900000 + i)}, {"status", "3"}, {"city", "杭州"}});
        o.comments = Value::array({Value::object({{"content", "很好的向导"}, {"pics", Value::array({picture})}})});
        world->orders[std::to_string(900000 + i)] = std::move(o);
    }
    for (int i = 0; i < kOwn; ++i)
        world->endUploads(sample::kTravellerUid, 0, {{"u5001_" + std::to_string(500000 + i) + ".jpg", kSize}});
    world->save();
    return world;
}

void BM_UploadIntoAFullRoom(benchmark::State& state) {
    auto clock = std::make_shared<plat::ManualClock>(
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    plat::RunLoop::main().setClock(clock);
    auto world = worldWith(int(state.range(0)), int(state.range(1)));
    const uint64_t room = kOwn * kSize, roomInAll = uint64_t(1) << 40;
    int n = 0;
    for (auto _ : state) {
        clock->set(clock->now() + kAge);
        const auto given = world->reserveUploads(sample::kTravellerUid, kSize, room, roomInAll);
        world->save();
        if (given != sample::SampleWorld::UploadRoom::Given) {
            state.SkipWithError("the room was not given");
            break;
        }
        world->endUploads(sample::kTravellerUid, kSize, {{"u5001_" + std::to_string(700000 + n++) + ".jpg", kSize}});
        world->save();
    }
    world.reset();
    plat::RunLoop::main().setClock(nullptr);
}
BENCHMARK(BM_UploadIntoAFullRoom)->Args({0, 0})->Args({20000, 5000})->Unit(benchmark::kMicrosecond);

}  // namespace
