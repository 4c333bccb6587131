// Server pages in the browser engine: the first page drawn after the first
// web view appears (the engine module opened, its thread, display and web
// process started), a later page in a new web view, and the memory of the
// program plus the engine's processes after ten page screens. Beside them,
// the same page through the stand-in web view (a fetch, no engine) as the
// floor. The engine starts once a process: the first-page figure is one
// iteration.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/WebView.h"
#include "support/TestServer.h"

namespace {

const char* kPage = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8">
<style>body{margin:0;font:14px sans-serif}li{padding:10px;border-bottom:1px solid #eee}</style></head>
<body><h1>东京</h1><p>东京是日本的首都，古老的神社与霓虹街区只隔一条马路。</p><ul>
<li>浅草寺</li><li>涩谷十字路口</li><li>上野公园</li><li>王小九</li></ul>
<script>window.onload=function(){location.href='objc://loadCompleted?/?';};</script></body></html>)HTML";

testsupport::TestServer& server() {
    static testsupport::TestServer s;
    static bool scripted = [] {
        s.script("/page", {200, {{"Connection", "close"}}, kPage, "text/html; charset=utf-8"});
        return true;
    }();
    (void)scripted;
    return s;
}

void useSteadyLoop() {
    auto& loop = plat::RunLoop::main();
    loop.adoptCurrentThread();
    loop.reset();
    loop.setClock(nullptr);
}

// Resident memory in kB of one process.
long rssOf(const std::string& pid) {
    std::ifstream f("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

std::string parentOf(const std::string& pid) {
    std::ifstream f("/proc/" + pid + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto close = all.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream rest(all.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    return ppid;
}

// This process's descendants (the engine's web and network processes, the display).
std::vector<std::string> descendants() {
    std::vector<std::pair<std::string, std::string>> all;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            all.emplace_back(name, parentOf(name));
        }
        closedir(d);
    }
    std::vector<std::string> out{std::to_string(getpid())};
    for (size_t i = 0; i < out.size(); ++i)
        for (auto& [pid, ppid] : all)
            if (ppid == out[i]) out.push_back(pid);
    out.erase(out.begin());
    return out;
}

// A page screen's web view shows the page: loaded and drawn.
bool showPage(const std::shared_ptr<plat::WebView>& web) {
    web->loadRequest(server().url("/page"));
    return plat::RunLoop::main().runUntil(
        [&] {
            auto iv = web->pageImageView();
            return !web->isLoading() && iv && iv->image() && !web->currentURL().empty();
        },
        60);
}

void BM_StandInPage(benchmark::State& state) {
    useSteadyLoop();
    plat::WebView::setUsesBrowserEngine(false);
    for (auto _ : state) {
        auto web = std::make_shared<plat::WebView>(plat::Rect{0, 0, 320, 504});
        web->loadRequest(server().url("/page"));
        plat::RunLoop::main().runUntil([&] { return !web->pageText().empty(); }, 10);
        benchmark::DoNotOptimize(web);
    }
}
BENCHMARK(BM_StandInPage)->Unit(benchmark::kMillisecond);

void BM_FirstPageInEngine(benchmark::State& state) {
    useSteadyLoop();
    // Nothing of the engine before the first web view.
    state.counters["processesBefore"] = double(descendants().size());
    state.counters["engineBefore"] = plat::WebView::engineStarted() ? 1 : 0;
    plat::WebView::setUsesBrowserEngine(true);
    std::shared_ptr<plat::WebView> web;
    for (auto _ : state) {
        web = std::make_shared<plat::WebView>(plat::Rect{0, 0, 320, 504});
        if (!showPage(web)) state.SkipWithError(("no page: " + plat::WebView::engineError()).c_str());
    }
    state.counters["processesAfter"] = double(descendants().size());
    web.reset();
    plat::RunLoop::main().waitIdle(10);
}
BENCHMARK(BM_FirstPageInEngine)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LaterPageInEngine(benchmark::State& state) {
    useSteadyLoop();
    plat::WebView::setUsesBrowserEngine(true);
    for (auto _ : state) {
        auto web = std::make_shared<plat::WebView>(plat::Rect{0, 0, 320, 504});
        if (!showPage(web)) state.SkipWithError(("no page: " + plat::WebView::engineError()).c_str());
        state.PauseTiming();
        web.reset();
        plat::RunLoop::main().waitIdle(10);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LaterPageInEngine)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_MemoryAfterTenPageScreens(benchmark::State& state) {
    useSteadyLoop();
    plat::WebView::setUsesBrowserEngine(true);
    std::vector<std::shared_ptr<plat::WebView>> screens;
    for (auto _ : state) {
        // Ten page screens pushed one over the other, all still alive.
        for (int i = 0; i < 10; ++i) {
            auto web = std::make_shared<plat::WebView>(plat::Rect{0, 0, 320, 504});
            if (!showPage(web)) state.SkipWithError("no page");
            screens.push_back(web);
        }
    }
    long self = rssOf(std::to_string(getpid()));
    long engine = 0;
    auto kids = descendants();
    for (const auto& pid : kids) engine += rssOf(pid);
    state.counters["programMB"] = double(self) / 1024;
    state.counters["engineProcessesMB"] = double(engine) / 1024;
    state.counters["processes"] = double(kids.size());
    screens.clear();
    plat::RunLoop::main().waitIdle(10);
}
BENCHMARK(BM_MemoryAfterTenPageScreens)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
