// Server pages in the browser engine: the first page drawn after the first
// web view appears (the engine module opened, its thread, display and web
// process started) with the main thread's longest block meanwhile, later
// pages in new web views beside the same pages in a bare WebKitGTK program
// with the same engine set-up (bench/webfloor, taken in turn in one run),
// and the memory of the program plus the engine's processes after ten page
// screens. Beside them, the same page through the stand-in web view (a
// fetch, no engine). The engine starts once a process: the first-page figure
// is one iteration.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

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

using Steady = std::chrono::steady_clock;

double msSince(Steady::time_point t) { return std::chrono::duration<double, std::milli>(Steady::now() - t).count(); }

// The main thread's longest block while it runs: another thread posts a
// probe to the run loop every few milliseconds and times how long each
// waits to run (a tap would wait as long).
class MainThreadProbe {
public:
    MainThreadProbe() {
        thread_ = std::thread([this] {
            while (on_) {
                auto sent = Steady::now();
                auto ran = std::make_shared<std::atomic<bool>>(false);
                plat::RunLoop::main().post([ran] { *ran = true; });
                while (!*ran && on_) std::this_thread::sleep_for(std::chrono::microseconds(200));
                longest_ = std::max(longest_.load(), msSince(sent));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~MainThreadProbe() { stop(); }
    double stop() {
        on_ = false;
        if (thread_.joinable()) thread_.join();
        return longest_;
    }

private:
    std::atomic<bool> on_{true};
    std::atomic<double> longest_{0};
    std::thread thread_;
};

void BM_FirstPageInEngine(benchmark::State& state) {
    useSteadyLoop();
    // Nothing of the engine before the first web view.
    state.counters["processesBefore"] = double(descendants().size());
    state.counters["engineBefore"] = plat::WebView::engineStarted() ? 1 : 0;
    plat::WebView::setUsesBrowserEngine(true);
    std::shared_ptr<plat::WebView> web;
    for (auto _ : state) {
        MainThreadProbe probe;
        web = std::make_shared<plat::WebView>(plat::Rect{0, 0, 320, 504});
        // The tap's own work: the load asked for.
        auto asked = Steady::now();
        web->loadRequest(server().url("/page"));
        state.counters["loadCallMs"] = msSince(asked);
        bool shown = plat::RunLoop::main().runUntil(
            [&] {
                auto iv = web->pageImageView();
                return !web->isLoading() && iv && iv->image() && !web->currentURL().empty();
            },
            60);
        state.counters["mainThreadLongestBlockMs"] = probe.stop();
        if (!shown) state.SkipWithError(("no page: " + plat::WebView::engineError()).c_str());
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

// The bare WebKitGTK program beside this one, one page per line asked.
class BareWebKit {
public:
    bool start() {
        char buf[4096];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return false;
        std::string path(buf, size_t(n));
        path = path.substr(0, path.rfind('/')) + "/bare_webkit";
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execl(path.c_str(), path.c_str(), "320", "504", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = fdopen(in[1], "w");
        from_ = fdopen(out[0], "r");
        return pid_ > 0 && line() == "ready";
    }
    ~BareWebKit() {
        if (to_) std::fclose(to_);
        if (from_) std::fclose(from_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Loads and snapshots one page; "ok" or why not.
    std::string show(const std::string& url) {
        std::fputs((url + "\n").c_str(), to_);
        std::fflush(to_);
        return line();
    }

private:
    std::string line() {
        char buf[512];
        if (!from_ || !std::fgets(buf, sizeof buf, from_)) return "no answer";
        std::string s(buf);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

// A later page in a new web view (loaded, drawn, shown) and the same page in
// the bare program, in turn; the time is this program's, bareMs the bare
// program's, ratio the one over the other (medians).
void BM_LaterPageInEngineAgainstBareWebKit(benchmark::State& state) {
    useSteadyLoop();
    plat::WebView::setUsesBrowserEngine(true);
    {
        // The engine up first (its start is the first page's figure).
        auto web = std::make_shared<plat::WebView>(plat::Rect{0, 0, 320, 504});
        if (!showPage(web)) {
            state.SkipWithError(("no page: " + plat::WebView::engineError()).c_str());
            return;
        }
        web.reset();
        plat::RunLoop::main().waitIdle(10);
    }
    BareWebKit bare;
    if (!bare.start()) {
        state.SkipWithError("the bare WebKitGTK program did not start");
        return;
    }
    // Both warmed once.
    bare.show(server().url("/page"));
    std::vector<double> ours, floor;
    for (auto _ : state) {
        auto t = Steady::now();
        auto web = std::make_shared<plat::WebView>(plat::Rect{0, 0, 320, 504});
        bool shown = showPage(web);
        double mine = msSince(t);
        web.reset();
        plat::RunLoop::main().waitIdle(10);
        t = Steady::now();
        std::string answer = bare.show(server().url("/page"));
        double theirs = msSince(t);
        if (!shown || answer != "ok") {
            state.SkipWithError(("no page: " + answer + " " + plat::WebView::engineError()).c_str());
            break;
        }
        state.SetIterationTime(mine / 1000);
        ours.push_back(mine);
        floor.push_back(theirs);
    }
    if (ours.empty()) return;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["oursMs"] = median(ours);
    state.counters["bareMs"] = median(floor);
    state.counters["ratio"] = median(ours) / median(floor);
}
BENCHMARK(BM_LaterPageInEngineAgainstBareWebKit)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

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
