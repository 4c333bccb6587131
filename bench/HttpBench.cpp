// HttpClient's round trip (completion through the run loop) next
// to a bare blocking libcurl POST of the same body to the same path, so the
// client's own overhead can be read off the difference. The fair baseline keeps
// one handle (its connection reused, as the client's I/O thread does); the
// new-handle line is the old baseline.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <optional>

#include "platform/foundation/RunLoop.h"
#include "platform/http/HttpClient.h"
#include "support/TestServer.h"

namespace {

const std::string kPath = "/bench/echo";
const std::string kBody = "uid=42&token=abcdef0123456789&city=%E6%9D%AD%E5%B7%9E&page=1";

testsupport::TestServer& benchServer() {
    static testsupport::TestServer server;
    static bool scripted = [] {
        server.script(kPath, testsupport::Scripted{200, {}, R"({"code":1,"data":{"list":[1,2,3]}})"});
        return true;
    }();
    (void)scripted;
    return server;
}

void BM_HttpClientRoundTrip(benchmark::State& state) {
    auto& server = benchServer();
    auto& loop = plat::RunLoop::main();
    loop.reset();
    loop.setClock(nullptr);
    plat::HttpRequest req;
    req.url = server.url(kPath);
    req.body = kBody;
    req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    int failures = 0;
    for (auto _ : state) {
        std::optional<plat::HttpResponse> got;
        plat::HttpClient::send(req, [&](plat::HttpResponse r) { got = std::move(r); });
        loop.runUntil([&] { return got.has_value(); }, 10);
        if (!got || got->status != 200) ++failures;
        benchmark::DoNotOptimize(got);
        server.clear();  // the server keeps every request otherwise
    }
    loop.waitIdle(10);
    state.counters["failures"] = failures;
}
BENCHMARK(BM_HttpClientRoundTrip)->UseRealTime();

// The bare loops' request: the same form post the client benchmark sends.
void setUpBarePost(CURL* h, const std::string& url, curl_slist* headers, std::string* body) {
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(kBody.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, kBody.data());
    // Compressed answers accepted, as the client accepts them.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* out) {
        static_cast<std::string*>(out)->append(p, s * n);
        return s * n;
    });
    curl_easy_setopt(h, CURLOPT_WRITEDATA, body);
}

void BM_BareCurlRoundTrip(benchmark::State& state) {
    auto& server = benchServer();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string url = server.url(kPath);
    int failures = 0;
    for (auto _ : state) {
        CURL* h = curl_easy_init();
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
        std::string body;
        setUpBarePost(h, url, headers, &body);
        long status = 0;
        if (curl_easy_perform(h) != CURLE_OK) ++failures;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) ++failures;
        benchmark::DoNotOptimize(body);
        curl_slist_free_all(headers);
        curl_easy_cleanup(h);
        server.clear();
    }
    state.counters["failures"] = failures;
}
BENCHMARK(BM_BareCurlRoundTrip)->UseRealTime();

void BM_BareCurlReusedHandleRoundTrip(benchmark::State& state) {
    auto& server = benchServer();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string url = server.url(kPath);
    int failures = 0;
    CURL* h = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    std::string body;
    setUpBarePost(h, url, headers, &body);
    for (auto _ : state) {
        body.clear();
        long status = 0;
        if (curl_easy_perform(h) != CURLE_OK) ++failures;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) ++failures;
        benchmark::DoNotOptimize(body);
        server.clear();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    state.counters["failures"] = failures;
}
BENCHMARK(BM_BareCurlReusedHandleRoundTrip)->UseRealTime();

}  // namespace
