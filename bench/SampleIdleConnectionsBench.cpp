// A call to the sample server's HTTP layer beside connections others hold
// open. A loop that looks at every open connection on each pass (poll) makes
// a caller pay for everyone else's idle ones; the epoll set does not. Two servers alike, one
// with no other connection and one with 500 held idle (connected only, kept
// after an answer, a head half sent, a body half sent), opened once before
// the timed loop; each pass times one keep-alive GET to each, through a bare
// libcurl handle reused (answered at once, a few bytes). The median of each,
// in microseconds, and the second's over the first's ("idle500_x"): the aim
// is about 1. "idle_answered" counts the idle connections still served
// afterwards (each completes a request): 500, or they were lost on the way.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HttpServer.h"
#include "support/RawHttpClient.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::RawClient;

constexpr int kIdle = 500;  // below the server's 512, with room for the timed caller

double usSince(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A server on loopback that answers every request at once with a few bytes.
class SmallServer {
public:
    SmallServer()
        : server_(
              [](const sample::HttpServer::Request&, sample::HttpServer::Response& res) {
                  res.contentType = "text/plain";
                  res.body = "ok";
              },
              limits()) {
        port_ = server_.bind("127.0.0.1", 0);
        if (port_ > 0) thread_ = std::thread([this] { server_.run(); });
    }
    ~SmallServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    static sample::HttpServer::Limits limits() {
        sample::HttpServer::Limits l;
        // The idle ones must outlast a long run, not be closed as quiet.
        l.idle = std::chrono::minutes(10);
        return l;
    }
    sample::HttpServer server_;
    std::thread thread_;
    int port_ = -1;
};

const std::string kGet = "GET /idle HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
const std::string kHalfHead = "GET /idle HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: bench\r\n";
const std::string kPostHead = "POST /idle HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nContent-Length: 64\r\n\r\n";
const std::string kHalfBody(32, 'x');

// One of the held connections, left in the state of its kind.
struct Idle {
    std::unique_ptr<RawClient> client;
    int kind = 0;  // 0 connected only, 1 kept after an answer, 2 head half sent, 3 body half sent
};

bool answered(RawClient& c) {
    auto a = c.read();
    return a && a->status == 200;
}

// Every fourth is kept after an answer, so the server has accepted all
// before it: the listen queue never fills and no connect waits out a retry.
std::vector<Idle> holdIdle(int port, int count, int& failures) {
    std::vector<Idle> held;
    for (int i = 0; i < count; ++i) {
        Idle idle{std::make_unique<RawClient>(port), (i + 3) % 4};
        RawClient& c = *idle.client;
        bool ok = c.connected();
        if (idle.kind == 1) ok = ok && c.send(kGet) && answered(c);
        if (idle.kind == 2) ok = ok && c.send(kHalfHead);
        if (idle.kind == 3) ok = ok && c.send(kPostHead) && c.send(kHalfBody);
        if (!ok) ++failures;
        held.push_back(std::move(idle));
    }
    return held;
}

// Each held connection completes a request and is answered.
int stillServed(std::vector<Idle>& held) {
    int served = 0;
    for (auto& idle : held) {
        RawClient& c = *idle.client;
        bool sent = false;
        if (idle.kind == 0 || idle.kind == 1) sent = c.send(kGet);
        if (idle.kind == 2) sent = c.send("\r\n");
        if (idle.kind == 3) sent = c.send(kHalfBody);
        served += sent && answered(c);
    }
    return served;
}

// A bare handle kept across calls, its connection reused.
class Caller {
public:
    explicit Caller(const std::string& url) : h_(curl_easy_init()) {
        curl_easy_setopt(h_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h_, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(h_, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* out) {
            static_cast<std::string*>(out)->append(p, s * n);
            return s * n;
        });
        curl_easy_setopt(h_, CURLOPT_WRITEDATA, &body_);
    }
    ~Caller() { curl_easy_cleanup(h_); }
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    // One call; false unless answered 200 on the connection already open.
    bool call() {
        body_.clear();
        long status = 0, connects = 0;
        if (curl_easy_perform(h_) != CURLE_OK) return false;
        curl_easy_getinfo(h_, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(h_, CURLINFO_NUM_CONNECTS, &connects);
        const bool first = first_;
        first_ = false;
        return status == 200 && body_ == "ok" && (first || connects == 0);
    }

private:
    CURL* h_;
    std::string body_;
    bool first_ = true;
};

// Two descriptors a held connection (ours and the server's), in one process.
void roomForDescriptors(rlim_t wanted) {
    rlimit l{};
    if (::getrlimit(RLIMIT_NOFILE, &l) != 0 || l.rlim_cur >= wanted) return;
    l.rlim_cur = std::min(wanted, l.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &l);
}

void BM_SampleCallBesideIdleConnections(benchmark::State& state) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    roomForDescriptors(4 * kIdle + 256);
    SmallServer alone, crowded;
    if (alone.port() <= 0 || crowded.port() <= 0) return state.SkipWithError("cannot listen on loopback");
    int failures = 0;
    std::vector<Idle> held = holdIdle(crowded.port(), kIdle, failures);
    Caller toAlone(alone.url("/ping")), toCrowded(crowded.url("/ping"));
    // Their connections opened before the timing.
    failures += !toAlone.call() + !toCrowded.call();

    std::vector<double> aloneUs, crowdedUs;
    for (auto _ : state) {
        auto t = Clock::now();
        failures += !toAlone.call();
        aloneUs.push_back(usSince(t));
        t = Clock::now();
        failures += !toCrowded.call();
        crowdedUs.push_back(usSince(t));
    }
    state.counters["idle_answered"] = stillServed(held);
    const double a = median(aloneUs), c = median(crowdedUs);
    state.counters["idle0_p50_us"] = a;
    state.counters["idle500_p50_us"] = c;
    state.counters["idle500_x"] = a > 0 ? c / a : 0;
    state.counters["failures"] = failures;
}
BENCHMARK(BM_SampleCallBesideIdleConnections)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
