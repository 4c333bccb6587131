// From the application's start to its first drawn root screen written as a
// PNG, in process, on a second run (the data folder and the font caches
// already warm; pictures and named images cold, as in a new process), next to
// a lower bound: start Pango and Cairo with the same font (a new font map each
// time) and draw one line of Chinese text to a PNG. Both sides encode their
// frame, and the in-turn line takes them alternately in one run.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/PangoText.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "support/AppFixture.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

namespace {

struct LaunchEnv {
    testsupport::TempDir dir;
    testsupport::TestServer server;
    LaunchEnv() { server.setDefault({200, {}, R"({"errCode":"0000","msg":"","respBody":[]})"}); }

    void prepare() {
        testsupport::resetPlatformState(dir.path(), nullptr);
        plat::Bundle::main().set("baseUrl", server.hostPort());
        plat::Application::shared().setDataDirectory(dir.path());
        // A new process would start with no picture in memory.
        plat::clearImageCache();
        plat::ImageLoader::shared().reset();
    }
    // Launch and the loop's first turn, then the frame the window would draw.
    plat::ImagePtr launchAndDraw() {
        auto& app = plat::Application::shared();
        app.setDelegate(std::make_shared<AppDelegate>());
        if (!app.launch()) return nullptr;
        plat::RunLoop::main().runOnce();
        auto window = plat::Window::keyWindow();
        return window ? plat::renderWindow(*window) : nullptr;
    }
    void finish() {
        plat::RunLoop::main().waitIdle(20);
        plat::Application::shared().resetForTests();
        plat::RunLoop::main().reset();
    }
};

// The frame encoded as the screenshot writes it: the same last step as the floor's.
size_t encodedBytes(const plat::ImagePtr& frame) {
    if (!frame) return 0;
    auto png = plat::encodePng(*frame);
    return png ? png->size() : 0;
}

void BM_LaunchToFirstRootFrame(benchmark::State& state) {
    LaunchEnv env;
    // The first run: welcome pages seen, caches filled.
    env.prepare();
    env.launchAndDraw();
    env.finish();
    int failures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        env.prepare();
        state.ResumeTiming();
        auto frame = env.launchAndDraw();
        const size_t bytes = encodedBytes(frame);
        if (!bytes) ++failures;
        benchmark::DoNotOptimize(bytes);
        state.PauseTiming();
        env.finish();
        state.ResumeTiming();
    }
    state.counters["failures"] = failures;
}
BENCHMARK(BM_LaunchToFirstRootFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

cairo_status_t discardPng(void* closure, const unsigned char*, unsigned int length) {
    *static_cast<size_t*>(closure) += length;
    return CAIRO_STATUS_SUCCESS;
}

size_t floorFrame(const std::string& family) {
    size_t bytes = 0;
    {
        PangoFontMap* map = pango_cairo_font_map_new();
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1136);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        PangoContext* context = pango_font_map_create_context(map);
        pango_cairo_update_context(cr, context);
        PangoLayout* layout = pango_layout_new(context);
        PangoFontDescription* desc = pango_font_description_from_string(family.c_str());
        pango_font_description_set_absolute_size(desc, 34 * PANGO_SCALE);
        pango_layout_set_font_description(layout, desc);
        pango_layout_set_text(layout, "精选 目的地 消息 我的", -1);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, 20, 60);
        pango_cairo_show_layout(cr, layout);
        bytes = 0;
        cairo_surface_write_to_png_stream(surface, &discardPng, &bytes);
        benchmark::DoNotOptimize(bytes);
        pango_font_description_free(desc);
        g_object_unref(layout);
        g_object_unref(context);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        g_object_unref(map);
    }
    return bytes;
}

void BM_PangoCairoLowerBound(benchmark::State& state) {
    const std::string family = plat::pangotext::familyFor(plat::Font::system(17));
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = floorFrame(family);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(BM_PangoCairoLowerBound)->Unit(benchmark::kMillisecond)->UseRealTime();

// Launch to the encoded root frame and the floor, taken in turn (who goes
// first swaps each time), with the ratio of their medians.
void BM_LaunchAgainstPangoCairoInTurn(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::string family = plat::pangotext::familyFor(plat::Font::system(17));
    LaunchEnv env;
    env.prepare();
    env.launchAndDraw();
    env.finish();
    std::vector<double> launch, floor;
    int failures = 0;
    bool flip = false;
    auto timedLaunch = [&] {
        env.prepare();
        auto t0 = Clock::now();
        if (!encodedBytes(env.launchAndDraw())) ++failures;
        launch.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        env.finish();
    };
    auto timedFloor = [&] {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(floorFrame(family));
        floor.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    };
    for (auto _ : state) {
        flip = !flip;
        if (flip) {
            timedLaunch();
            timedFloor();
        } else {
            timedFloor();
            timedLaunch();
        }
    }
    auto median = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double a = median(launch), b = median(floor);
    state.counters["launch_ms"] = a;
    state.counters["floor_ms"] = b;
    state.counters["ratio"] = b > 0 ? a / b : 0;
    state.counters["failures"] = failures;
}
BENCHMARK(BM_LaunchAgainstPangoCairoInTurn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
