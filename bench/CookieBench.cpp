// The second request stack's cookie store taking many cookies at once: one
// answer full of them, and a kept copy read back. The cost should grow with
// the cookies, not with their square.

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

}  // namespace
