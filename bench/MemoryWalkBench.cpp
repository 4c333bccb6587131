// Memory after walking twenty screens and back: the application on the sample
// server opens each featured line's page in turn (its data and pictures load)
// and goes back. Reports the process's peak resident size and what the
// picture caches hold afterwards.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>

#include "SampleServer.h"
#include "app/AppDelegate.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "shell/YTTabBarViewController.h"
#include "discover/YTChoiceView.h"
#include "support/AppFixture.h"
#include "support/TempDir.h"

namespace {

// ru_maxrss is a high-water mark for the whole process and never falls, so a later reading is at
// least as large as an earlier one. Linux gives it in kilobytes: 204800 becomes 200.0.
double peakResidentMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Lets a transition on the steady clock finish.
void settle() {
    auto& loop = plat::RunLoop::main();
    loop.waitIdle(20);
    // The deadline is taken after the first idle wait, so time spent loading doesn't use up the
    // 0.4 seconds. The last wait picks up work started meanwhile.
    const double until = loop.now() + 0.4;
    loop.runUntil([&] { return loop.now() >= until; }, 2);
    loop.waitIdle(20);
}

void BM_WalkTwentyScreensAndBack(benchmark::State& state) {
    testsupport::TempDir dir;
    sample::SampleServer server(0);
    for (auto _ : state) {
        testsupport::resetPlatformState(dir.path(), nullptr);
        plat::Bundle::main().set("baseUrl", server.hostPort());
        plat::Application::shared().setDataDirectory(dir.path());
        plat::UserDefaults::standard().setObject("Welcome", "Welcome");
        plat::ImageLoader::shared().reset();
        auto& app = plat::Application::shared();
        app.setDelegate(std::make_shared<AppDelegate>());
        app.launch();
        settle();
        auto window = plat::Window::keyWindow();
        // A missing window, another controller type or an empty stack leaves root null. The walk
        // is then skipped and screens reports 0.
        auto nav = window ? std::dynamic_pointer_cast<plat::NavigationController>(window->rootViewController()) : nullptr;
        auto root = nav && !nav->viewControllers().empty()
                        ? std::dynamic_pointer_cast<YTTabBarViewController>(nav->viewControllers().front())
                        : nullptr;
        // Read once launch has settled. If launch peaked at 180 MB and the walk stays below that,
        // both peak counters show 180.
        const double before = peakResidentMB();
        int walked = 0;
        if (root && root->choiceView) {
            const plat::Value items = root->choiceView->dataAry;
            // A list shorter than twenty ends the walk early, so 12 lines give screens = 12.
            for (size_t i = 0; i < items.count() && walked < 20; ++i, ++walked) {
                root->choiceIndexPathDic(items[i]);
                // Settling after both the open and the pop keeps one transition from overlapping
                // the next.
                settle();
                nav->popViewControllerAnimated(true);
                settle();
            }
        }
        // Counters are read before the teardown below, while the application is still up.
        state.counters["screens"] = walked;
        state.counters["peak_rss_MB_before_walk"] = before;
        state.counters["peak_rss_MB"] = peakResidentMB();
        state.counters["picture_cache_MB"] = double(plat::ImageLoader::shared().memoryBytes()) / (1 << 20);
        state.counters["picture_cache_count"] = double(plat::ImageLoader::shared().memoryCount());
        state.counters["named_images"] = double(plat::namedImageCount());
        plat::RunLoop::main().waitIdle(20);
        app.resetForTests();
        plat::RunLoop::main().reset();
    }
}
// One iteration, because a second would start from the first one's peak and overwrite its
// counters.
BENCHMARK(BM_WalkTwentyScreensAndBack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
