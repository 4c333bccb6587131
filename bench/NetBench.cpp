// The request kit, and the HTTP client under it, against bare libcurl POSTs
// to the same loopback server (one reused handle; and a new handle per
// request, the old baseline), and the answer cache against the same statements on bare SQLite, and the answer
// parser against the general JSON library.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "net/DataInfo.h"
#include "net/Envelope.h"
#include "net/RQHttpKit.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/Window.h"
#include "support/AppFixture.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

namespace {

const char* kAnswer = R"({"errCode":"0000","msg":"","respBody":{"list":[1,2,3]}})";

struct NetEnv {
    testsupport::TempDir dir;
    testsupport::TestServer server;
    NetEnv() {
        testsupport::resetPlatformState(dir.path(), nullptr);
        plat::Bundle::main().set("baseUrl", server.hostPort());
        server.script("/bench", {200, {}, kAnswer});
    }
};

void BM_RequestKitRoundTrip(benchmark::State& state) {
    NetEnv env;
    auto target = std::make_shared<int>(0);
    plat::Value args = net::requestBody(plat::Value::object({{"page", 1}, {"city", "东京"}}));
    for (auto _ : state) {
        bool done = false;
        net::RQHttpKit::AsyncRequestApi("/bench", "POST", args, target, [&](const plat::Value&) { done = true; },
                                        [&](const plat::Value&) { done = true; }, nullptr);
        plat::RunLoop::main().runUntil([&] { return done; }, 10);
        env.server.clear();  // the server keeps every request otherwise
    }
    plat::RunLoop::main().waitIdle();
}
BENCHMARK(BM_RequestKitRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

const char* kBareBody = "id=I&plainText=%7B%22page%22%3A1%2C%22city%22%3A%22%E4%B8%9C%E4%BA%AC%22%7D";

// The headers the kit sends, so both sides carry the same request.
curl_slist* kitLikeHeaders() {
    curl_slist* h = nullptr;
    h = curl_slist_append(h, "User-Agent: guideapp/1");
    h = curl_slist_append(h, "Accept-Language: zh-Hans-CN, en-us");
    h = curl_slist_append(h, "Cookie: device_id=(null);clinetid=I;phone=;");
    h = curl_slist_append(h, "Content-Type: application/x-www-form-urlencoded; charset=utf-8");
    h = curl_slist_append(h, "Expect:");
    return h;
}

void setUpPost(CURL* c, const std::string& url, curl_slist* headers, std::string* body) {
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, kBareBody);
    // Compressed answers accepted, as the client accepts them.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* out) {
        static_cast<std::string*>(out)->append(p, s * n);
        return s * n;
    });
    curl_easy_setopt(c, CURLOPT_WRITEDATA, body);
}

// The fair baseline: one handle kept for every request, so its connection is reused.
void BM_BareCurlKitRequestReusedHandleRoundTrip(benchmark::State& state) {
    NetEnv env;
    std::string url = env.server.url("/bench");
    curl_slist* headers = kitLikeHeaders();
    CURL* c = curl_easy_init();
    std::string body;
    setUpPost(c, url, headers, &body);
    int failures = 0;
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(c) != CURLE_OK) ++failures;
        benchmark::DoNotOptimize(body);
        env.server.clear();
    }
    curl_easy_cleanup(c);
    curl_slist_free_all(headers);
    state.counters["failures"] = failures;
}
BENCHMARK(BM_BareCurlKitRequestReusedHandleRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The old baseline: a new handle, and so a new connection, per request.
void BM_BareCurlNewHandleRoundTrip(benchmark::State& state) {
    NetEnv env;
    std::string url = env.server.url("/bench");
    curl_slist* headers = kitLikeHeaders();
    std::string body;
    for (auto _ : state) {
        CURL* c = curl_easy_init();
        body.clear();
        setUpPost(c, url, headers, &body);
        curl_easy_perform(c);
        curl_easy_cleanup(c);
        env.server.clear();
    }
    curl_slist_free_all(headers);
}
BENCHMARK(BM_BareCurlNewHandleRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

double median(std::vector<double>& v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Runs two round trips per iteration, taking turns at going first: in one
// loop a change in the machine's load (other builds and tests) falls on both
// alike, and the swap cancels the cost of going first (the first request after
// the loop's own bookkeeping is about a tenth slower, as the bare-against-itself
// line shows when the swap is turned off). Reports each side's median and
// their ratio.
template <class A, class B>
void inTurn(benchmark::State& state, bool swap, A&& first, B&& second, const char* firstName,
            const char* secondName, testsupport::TestServer& server) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> a, b;
    auto timed = [](auto& run, std::vector<double>& into) {
        const auto t0 = Clock::now();
        run();
        into.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    };
    bool flip = false;
    for (auto _ : state) {
        flip = swap && !flip;
        if (flip) {
            timed(second, b);
            timed(first, a);
        } else {
            timed(first, a);
            timed(second, b);
        }
        server.clear();  // the server keeps every request otherwise
    }
    const double x = median(a), y = median(b);
    state.counters[firstName] = x;
    state.counters[secondName] = y;
    state.counters["ratio"] = y > 0 ? x / y : 0;
}

// The reused bare handle the in-turn lines run against.
struct BareSide {
    curl_slist* headers = kitLikeHeaders();
    CURL* c = curl_easy_init();
    std::string body;
    explicit BareSide(const std::string& url) { setUpPost(c, url, headers, &body); }
    ~BareSide() {
        curl_easy_cleanup(c);
        curl_slist_free_all(headers);
    }
    void operator()() {
        body.clear();
        curl_easy_perform(c);
    }
};

// The kit against the reused bare handle.
void BM_RequestKitAgainstBareCurlInTurn(benchmark::State& state) {
    NetEnv env;
    auto target = std::make_shared<int>(0);
    plat::Value args = net::requestBody(plat::Value::object({{"page", 1}, {"city", "东京"}}));
    BareSide bare(env.server.url("/bench"));
    auto kit = [&] {
        bool done = false;
        net::RQHttpKit::AsyncRequestApi("/bench", "POST", args, target, [&](const plat::Value&) { done = true; },
                                        [&](const plat::Value&) { done = true; }, nullptr);
        plat::RunLoop::main().runUntil([&] { return done; }, 10);
    };
    inTurn(state, true, kit, bare, "kit_us", "bare_us", env.server);
    plat::RunLoop::main().waitIdle();
}
BENCHMARK(BM_RequestKitAgainstBareCurlInTurn)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The kit as screens call it: the loading overlay laid over the screen's
// view in a shown window, and a cache key, so the answer is stored before it
// is delivered; against the same bare handle, in turn.
void BM_RequestKitAsScreensCallItAgainstBareCurlInTurn(benchmark::State& state) {
    NetEnv env;
    net::AnswerCacheStore::setShared(std::make_shared<net::AnswerCacheStore>(plat::AppDirs::documents()));
    plat::Screen::setSize({320, 568});
    auto window = std::make_shared<plat::Window>();
    window->makeKeyAndVisible();
    auto screen = std::make_shared<plat::View>(plat::Rect{0, 0, 320, 568});
    window->addSubview(screen);
    auto target = std::make_shared<int>(0);
    plat::Value args = net::requestBody(plat::Value::object({{"page", 1}, {"city", "东京"}}));
    if (state.range(0) == 4) {
        // Every answer differs from the one before, so the kit's cache write
        // is never skipped; both sides get the same answers.
        auto n = std::make_shared<std::atomic<long>>(0);
        env.server.scriptHandler("/bench", [n](const testsupport::RecordedRequest&) {
            return testsupport::Scripted{
                200, {}, R"({"errCode":"0000","msg":"","respBody":{"list":[1,2,3],"n":)" + std::to_string(++*n) + "}}"};
        });
    }
    BareSide bare(env.server.url("/bench"));
    auto kit = [&] {
        bool done = false;
        const int parts = int(state.range(0));
        if (parts == 1)
            net::RQHttpKit::AsyncRequestApi("/bench", "POST", args, target, [&](const plat::Value&) { done = true; },
                                            [&](const plat::Value&) { done = true; }, screen);
        else if (parts == 2)
            net::RQHttpKit::AsyncRequestApi("/bench", "POST", args, target, [&](const plat::Value&) { done = true; },
                                            [&](const plat::Value&) { done = true; }, nullptr, "MyChoiceView");
        else
            net::RQHttpKit::AsyncRequestApi("/bench", "POST", args, target, [&](const plat::Value&) { done = true; },
                                            [&](const plat::Value&) { done = true; }, screen, "MyChoiceView");
        plat::RunLoop::main().runUntil([&] { return done; }, 10);
    };
    inTurn(state, true, kit, bare, "kit_us", "bare_us", env.server);
    if (!screen->subviews().empty()) state.SkipWithError("the overlay stayed");
    if (state.range(0) != 1 && !net::AnswerCacheStore::shared()->cachedAnswer("MyChoiceView"))
        state.SkipWithError("nothing was cached");
    plat::RunLoop::main().waitIdle();
    net::AnswerCacheStore::setShared(nullptr);
}
// 3: overlay and cache key; 1: the overlay alone; 2: the cache key alone (the
// same answer each time, as a screen reopened finds it: nothing new to write);
// 4: overlay and cache key with a new answer each time, written every time.
BENCHMARK(BM_RequestKitAsScreensCallItAgainstBareCurlInTurn)->Arg(3)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The HTTP client alone, with the kit's headers and form already built,
// against the same bare handle: what the client and its run loop add, apart
// from what the kit does around them (the form, the answer's parse).
void BM_HttpClientAgainstBareCurlInTurn(benchmark::State& state) {
    NetEnv env;
    BareSide bare(env.server.url("/bench"));
    plat::HttpRequest req;
    req.url = env.server.url("/bench");
    req.body = kBareBody;
    req.headers = {{"User-Agent", "guideapp/1"},
                   {"Accept-Language", "zh-Hans-CN, en-us"},
                   {"Cookie", "device_id=(null);clinetid=I;phone=;"},
                   {"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
    auto client = [&] {
        bool done = false;
        plat::HttpClient::send(req, [&](plat::HttpResponse) { done = true; });
        plat::RunLoop::main().runUntil([&] { return done; }, 10);
    };
    inTurn(state, true, client, bare, "client_us", "bare_us", env.server);
    plat::RunLoop::main().waitIdle();
}
BENCHMARK(BM_HttpClientAgainstBareCurlInTurn)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The method's own check: two identical bare handles, with the swap (argument
// 1) and without it (0). With it the ratio stays near 1.
void BM_BareCurlAgainstItselfInTurn(benchmark::State& state) {
    NetEnv env;
    curl_slist* headers = kitLikeHeaders();
    std::string url = env.server.url("/bench"), body1, body2;
    CURL* c1 = curl_easy_init();
    CURL* c2 = curl_easy_init();
    setUpPost(c1, url, headers, &body1);
    setUpPost(c2, url, headers, &body2);
    auto one = [&] {
        body1.clear();
        curl_easy_perform(c1);
    };
    auto two = [&] {
        body2.clear();
        curl_easy_perform(c2);
    };
    inTurn(state, state.range(0) != 0, one, two, "one_us", "two_us", env.server);
    curl_easy_cleanup(c1);
    curl_easy_cleanup(c2);
    curl_slist_free_all(headers);
}
BENCHMARK(BM_BareCurlAgainstItselfInTurn)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Reading an answer into a Value, next to the general JSON library filling
// the same Value from the same text.
void BM_AnswerParse(benchmark::State& state) {
    const std::string text = kAnswer;
    for (auto _ : state) benchmark::DoNotOptimize(plat::Value::parse(text));
}
BENCHMARK(BM_AnswerParse);

void BM_AnswerParseWithJsonLibrary(benchmark::State& state) {
    const std::string text = kAnswer;
    for (auto _ : state) benchmark::DoNotOptimize(plat::parseWithJsonLibrary(text));
}
BENCHMARK(BM_AnswerParseWithJsonLibrary);

// The answer with one value changed: the store writes it, where it would skip kAnswer again.
std::string changedAnswer() { return R"({"errCode":"0000","msg":"","respBody":{"list":[1,2,4]}})"; }

// A store with many keys, as after long use with per-guide and per-area keys.
void fill(net::AnswerCacheStore& store, int keys) {
    for (int i = 0; i < keys; ++i) store.addCoreData("FigureDetails" + std::to_string(i), kAnswer);
}

void BM_AnswerCacheWrite(benchmark::State& state) {
    testsupport::TempDir dir;
    plat::AppDirs::setDataDirectory(dir.path());
    net::AnswerCacheStore store(plat::AppDirs::documents());
    fill(store, int(state.range(0)));
    const std::string texts[] = {kAnswer, changedAnswer()};
    int i = 0;
    for (auto _ : state) {
        // Each pass over the keys brings every key a different answer, so each is written.
        const int n = i++;
        store.storeAnswer("FigureDetails" + std::to_string(n % state.range(0)), texts[(n / state.range(0)) % 2]);
    }
}
BENCHMARK(BM_AnswerCacheWrite)->Arg(10)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_AnswerCacheRead(benchmark::State& state) {
    testsupport::TempDir dir;
    plat::AppDirs::setDataDirectory(dir.path());
    net::AnswerCacheStore store(plat::AppDirs::documents());
    fill(store, int(state.range(0)));
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(store.queryCoreData("FigureDetails" + std::to_string(i++ % state.range(0))));
}
BENCHMARK(BM_AnswerCacheRead)->Arg(10)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The same work on bare SQLite: delete and insert in a transaction, then a lookup by key.
struct BareStore {
    sqlite3* db = nullptr;
    explicit BareStore(const std::string& path) {
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, k TEXT, v TEXT);"
                     "CREATE INDEX t_k ON t (k, id);",
                     nullptr, nullptr, nullptr);
    }
    ~BareStore() { sqlite3_close(db); }
    void exec1(const char* sql, const std::string& a, const std::string* b = nullptr) {
        sqlite3_stmt* st;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        sqlite3_bind_text(st, 1, a.data(), int(a.size()), SQLITE_TRANSIENT);
        if (b) sqlite3_bind_text(st, 2, b->data(), int(b->size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
        }
        sqlite3_finalize(st);
    }
};

void BM_BareSqliteWrite(benchmark::State& state) {
    testsupport::TempDir dir;
    BareStore s(dir.path() + "/b.sqlite");
    std::string v = kAnswer;
    for (int i = 0; i < state.range(0); ++i) s.exec1("INSERT INTO t (k, v) VALUES (?, ?)", "FigureDetails" + std::to_string(i), &v);
    const std::string texts[] = {kAnswer, changedAnswer()};
    int i = 0;
    for (auto _ : state) {
        const int n = i++;
        std::string k = "FigureDetails" + std::to_string(n % state.range(0));
        sqlite3_exec(s.db, "BEGIN", nullptr, nullptr, nullptr);
        s.exec1("DELETE FROM t WHERE id = (SELECT id FROM t WHERE k = ? ORDER BY id DESC LIMIT 1)", k);
        s.exec1("INSERT INTO t (k, v) VALUES (?, ?)", k, &texts[(n / state.range(0)) % 2]);
        sqlite3_exec(s.db, "COMMIT", nullptr, nullptr, nullptr);
    }
}
BENCHMARK(BM_BareSqliteWrite)->Arg(10)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_BareSqliteRead(benchmark::State& state) {
    testsupport::TempDir dir;
    BareStore s(dir.path() + "/b.sqlite");
    std::string v = kAnswer;
    for (int i = 0; i < state.range(0); ++i) s.exec1("INSERT INTO t (k, v) VALUES (?, ?)", "FigureDetails" + std::to_string(i), &v);
    int i = 0;
    for (auto _ : state)
        s.exec1("SELECT id, k, v FROM t WHERE k = ? ORDER BY id DESC LIMIT 1", "FigureDetails" + std::to_string(i++ % state.range(0)));
}
BENCHMARK(BM_BareSqliteRead)->Arg(10)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
