// A picture-cache hit with 10 and with 2,000 pictures kept (some of them
// drawn): the cost of a hit should not grow with what the cache holds.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/RunLoop.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "support/AppFixture.h"
#include "support/TempDir.h"

namespace {

using namespace plat;

void BM_PictureCacheHit(benchmark::State& state) {
    testsupport::TempDir dir;
    testsupport::resetPlatformState(dir.path(), std::make_shared<ManualClock>());
    auto& cache = ImageLoader::shared();
    cache.reset();
    cache.setMemoryLimit(size_t(1) << 30);
    const int count = int(state.range(0));
    auto png = encodePng(*Image::solid(8, 8, 200, 100, 50));
    std::string bytes(png->begin(), png->end());
    makeDirectories(cache.diskCacheDirectory());
    std::vector<std::string> urls;
    for (int i = 0; i < count; ++i) {
        urls.push_back("http://pictures.example/p/" + std::to_string(i) + ".png");
        writeFileAtomically(cache.diskPathFor(urls.back()), bytes);
        auto image = cache.cachedImage(urls.back());  // read from disk into memory
        if (i % 4 == 0 && image) {
            ImageView view(image);
            renderViewTree(view, {8, 8});  // drawn ones carry a surface too
        }
    }
    if (cache.memoryCount() != size_t(count)) state.SkipWithError("not every picture is kept");
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.cachedImage(urls[i]));
        i = (i + 7) % urls.size();
    }
    cache.reset();
}
BENCHMARK(BM_PictureCacheHit)->Arg(10)->Arg(2000);

}  // namespace
