// The second request stack's cookie store taking many cookies at once: one
// answer full of them, and a kept copy read back; and one cookie at a time from
// ever new hosts, each answer on its own, set beside the one answer of as many
// cookies (its fair baseline). The cost should grow with the cookies, not with
// their square.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "earlier/net/HttpExecute.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/RunLoop.h"
#include "support/AppFixture.h"
#include "support/TempDir.h"

namespace {

using namespace earlier;

std::vector<Cookie> cookiesOverDomains(int count) {
    std::vector<Cookie> out;
    for (int i = 0; i < count; ++i) {
        Cookie c;
        c.name = "c" + std::to_string(i % 50);
        c.value = std::string(40, 'v');
        c.domain = "h" + std::to_string(i / 50) + ".example.com";
        c.hostOnly = true;
        c.created = 1000 + i;
        out.push_back(c);
    }
    return out;
}

void BM_CookieKeptCopyReadBack(benchmark::State& state) {
    testsupport::TempDir dir;
    testsupport::resetPlatformState(dir.path(), std::make_shared<plat::ManualClock>());
    plat::writeFileAtomically(HttpExecute::cookieFile(),
                              CookieStore::toValue(cookiesOverDomains(int(state.range(0)))).toJson());
    for (auto _ : state) {
        CookieStore::forget();
        benchmark::DoNotOptimize(CookieStore::shared().cookies().size());
    }
    CookieStore::shared().removeAll();
}
BENCHMARK(BM_CookieKeptCopyReadBack)->Arg(1500)->Arg(15000)->Unit(benchmark::kMillisecond);

void BM_CookieOneAnswerOfMany(benchmark::State& state) {
    testsupport::TempDir dir;
    testsupport::resetPlatformState(dir.path(), std::make_shared<plat::ManualClock>());
    plat::HeaderList headers;
    for (int i = 0; i < int(state.range(0)); ++i) headers.emplace_back("Set-Cookie", "c" + std::to_string(i) + "=1");
    for (auto _ : state) {
        CookieStore::shared().removeAll();
        CookieStore::shared().takeFrom("http://example.com/", headers);
        benchmark::DoNotOptimize(CookieStore::shared().cookies().size());
    }
    CookieStore::shared().removeAll();
}
BENCHMARK(BM_CookieOneAnswerOfMany)->Arg(1500)->Arg(15000)->Unit(benchmark::kMillisecond);

// A new host's answer at a time, one cookie each: past three thousand kept,
// each one pushes the oldest out.
void BM_CookieOneHostAtATime(benchmark::State& state) {
    testsupport::TempDir dir;
    testsupport::resetPlatformState(dir.path(), std::make_shared<plat::ManualClock>());
    const plat::HeaderList header = {{"Set-Cookie", "sid=" + std::string(40, 'v')}};
    std::vector<std::string> hosts;
    for (int i = 0; i < int(state.range(0)); ++i) hosts.push_back("http://h" + std::to_string(i) + ".example.com/");
    for (auto _ : state) {
        CookieStore::shared().removeAll();
        for (const auto& url : hosts) CookieStore::shared().takeFrom(url, header);
        benchmark::DoNotOptimize(CookieStore::shared().cookies().size());
    }
    CookieStore::shared().removeAll();
}
BENCHMARK(BM_CookieOneHostAtATime)->Arg(1500)->Arg(15000)->Unit(benchmark::kMillisecond);

}  // namespace
