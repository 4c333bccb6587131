// The settings' chat-history sync ("聊天消息同步") on the largest history the
// sample world keeps of one person (tests/support/LargestHistory.h: 11,000
// lines of the longest kind the chat writes), beside two baselines in the
// same run:
// - the same answer merely fetched and parsed by the request kit: the floor
//   of one request, one answer, one parse ("BM_HistoryFetchAndParse");
// - the sync of the same kind of lines cut to under 4 MiB, the most any
//   answer was taken before ("/UnderFourMiB").
// The answers are the sample server's own, served again by a test server of
// the benchmark's own so the sample's work is not counted. Each sync starts
// on an empty chat store. Counters: the lines and the answer's MB, the peak
// heap above the start in MB (sampled every millisecond while it runs), and
// the time per line. The sync's time over the bare fetch and parse, and its
// per-line time over the 4 MiB sync's, are the ratios to watch.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "SampleServer.h"
#include "account/YTSetUpViewController.h"
#include "net/AnswerBounds.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/ChatClient.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/AppFixture.h"
#include "support/LargestHistory.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

namespace {

using namespace plat;

// Under 4 MiB with the lines of the largest history.
constexpr testsupport::HistoryShape kUnderFourMiB{390, 340, 50};

struct Answer {
    std::string text;
    size_t lines = 0;
};

Answer answerOf(testsupport::HistoryShape shape) {
    testsupport::TempDir folder;
    Answer a;
    if (!testsupport::keepLargestHistory(folder.path(), shape)) return a;
    sample::SampleServer server(0, sample::SampleServer::PortPolicy::Exact, folder.path());
    a.text = testsupport::travellerHistoryAnswer(server.hostPort());
    server.stop();
    a.lines = shape.sends + shape.received + shape.notices;
    return a;
}

const Answer& largest() {
    static const Answer a = answerOf({});
    return a;
}
const Answer& underFourMiB() {
    static const Answer a = answerOf(kUnderFourMiB);
    return a;
}

// The heap's peak while it runs, above what it held at the start.
class HeapPeak {
public:
    HeapPeak() : start_(mallinfo2().uordblks), peak_(start_) {
        sampler_ = std::thread([this] {
            while (!stop_.load()) {
                const size_t now = mallinfo2().uordblks;
                if (now > peak_.load()) peak_.store(now);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    double stopMB() {
        stop_.store(true);
        sampler_.join();
        return double(peak_.load() - std::min(peak_.load(), start_)) / (1 << 20);
    }

private:
    size_t start_;
    std::atomic<size_t> peak_;
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};

struct SyncEnv {
    testsupport::TempDir dir;
    testsupport::TestServer server;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1717300000.0);
    explicit SyncEnv(const Answer& answer) {
        fresh();
        // Sent as the sample server sends it, uncompressed: the test server
        // would otherwise spend seconds compressing it, counted on both sides.
        server.script(net::kHistoryPath, {200, {}, answer.text, "application/octet-stream"});
    }
    // An empty chat store for the signed-in traveller.
    void fresh() {
        testsupport::resetPlatformState(dir.path() + "/run" + std::to_string(++runs), clock);
        Bundle::main().set("baseUrl", server.hostPort());
        net::SignedInState::storeUser(Value::object({{"uid", sample::kTravellerUid},
                                                     {"user_id", sample::kTravellerPhone},
                                                     {"hx_id", testsupport::travellerChatAccount()},
                                                     {"nickName", "旅行者小云"}}));
        Screen::setSize({320, 568});
        ChatClient::shared().resetForTests();
        ChatClient::shared().login(testsupport::travellerChatAccount(), "pw", {});
        RunLoop::main().waitIdle(60);
    }
    int runs = 0;
};

size_t keptLines() {
    size_t n = 0;
    for (const auto& c : ChatClient::shared().loadAllConversationsFromDatabase()) n += c->loadAllMessages().size();
    return n;
}

void BM_HistorySync(benchmark::State& state, const Answer& (*which)()) {
    const Answer& answer = which();
    if (answer.text.empty()) return state.SkipWithError("no history answer");
    SyncEnv env(answer);
    double peakMB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        env.fresh();
        auto window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        auto settings = std::make_shared<YTSetUpViewController>();
        auto nav = NavigationController::create(settings);
        window->setRootViewController(nav);
        RunLoop::main().runOnce();
        env.server.clear();
        HeapPeak heap;
        state.ResumeTiming();
        settings->TongBuDBLoadData();
        RunLoop::main().waitIdle(600);
        state.PauseTiming();
        peakMB = std::max(peakMB, heap.stopMB());
        if (keptLines() != answer.lines) state.SkipWithError("not every line was rebuilt");
        window.reset();
        state.ResumeTiming();
    }
    state.counters["lines"] = double(answer.lines);
    state.counters["answer_MB"] = double(answer.text.size()) / (1 << 20);
    state.counters["peak_heap_MB"] = peakMB;
    state.counters["per_line"] = benchmark::Counter(double(answer.lines) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_HistorySync, Largest, &largest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_HistorySync, UnderFourMiB, &underFourMiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same largest answer fetched and parsed by the request kit, handed to a
// handler that only counts its lines.
void BM_HistoryFetchAndParse(benchmark::State& state) {
    const Answer& answer = largest();
    if (answer.text.empty()) return state.SkipWithError("no history answer");
    SyncEnv env(answer);
    auto target = std::make_shared<int>(0);
    double peakMB = 0;
    size_t counted = 0;
    for (auto _ : state) {
        env.server.clear();
        HeapPeak heap;
        net::RQHttpKit::AsyncRequestApi(
            net::kHistoryPath, "POST", Value(), target,
            [&](const Value& a) { counted = a["respBody"]["accept_msg"].count() + a["respBody"]["send_msg"].count(); },
            [&](const Value&) { counted = 0; }, nullptr);
        RunLoop::main().waitIdle(600);
        state.PauseTiming();
        peakMB = std::max(peakMB, heap.stopMB());
        if (counted != answer.lines) state.SkipWithError("the answer was not taken");
        state.ResumeTiming();
    }
    state.counters["lines"] = double(answer.lines);
    state.counters["answer_MB"] = double(answer.text.size()) / (1 << 20);
    state.counters["peak_heap_MB"] = peakMB;
}
BENCHMARK(BM_HistoryFetchAndParse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
