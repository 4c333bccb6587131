#include "platform/http/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"

namespace plat {

namespace {

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Workers are kept and reused (a fresh thread per request was measurably slower
// on loopback). A request never waits behind another: when no worker is idle a
// new one starts. Workers are joined, never detached: a thread that is still
// running its thread-local clean-up while the process exits can free what the
// libraries' own exit code frees too. The pool is never freed, so a worker
// still finishing during exit never touches a destroyed object.
struct Pool {
    static constexpr int kMaxIdle = 4;
    std::mutex mu;
    std::condition_variable jobReady;
    std::deque<std::function<void()>> jobs;
    std::map<std::thread::id, std::thread> workers;
    std::vector<std::thread::id> finished;  // left the loop, not yet joined
    int idle = 0;
    std::atomic<bool> stopping{false};

    // Joins workers that have left; they no longer need the lock, so holding it is safe.
    void reapLocked() {
        for (auto id : finished) {
            auto it = workers.find(id);
            if (it == workers.end()) continue;
            if (it->second.joinable()) it->second.join();
            workers.erase(it);
        }
        finished.clear();
    }

    // False when no worker could be started and none runs to take the job.
    bool submit(std::function<void()> job) {
        std::lock_guard<std::mutex> lock(mu);
        reapLocked();
        jobs.push_back(std::move(job));
        if (idle >= static_cast<int>(jobs.size())) {
            jobReady.notify_one();
            return true;
        }
        try {
            std::thread t([this] { work(); });
            auto id = t.get_id();
            workers.emplace(id, std::move(t));
            return true;
        } catch (const std::system_error&) {
            if (!workers.empty()) return true;  // a busy worker takes it when free
            jobs.pop_back();
            return false;
        }
    }

    void work() {
        std::unique_lock<std::mutex> lock(mu);
        for (;;) {
            if (jobs.empty()) {
                if (stopping || idle >= kMaxIdle) break;
                ++idle;
                jobReady.wait(lock, [&] { return !jobs.empty() || stopping.load(); });
                --idle;
                continue;
            }
            auto job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
        }
        finished.push_back(std::this_thread::get_id());
    }

    // At exit: in-flight transfers abort (the progress callback reads
    // `stopping`), and every worker is joined before the libraries go.
    void stopAll() {
        std::map<std::thread::id, std::thread> all;
        {
            std::lock_guard<std::mutex> lock(mu);
            stopping = true;
            jobReady.notify_all();
            all.swap(workers);
            finished.clear();
        }
        for (auto& [id, t] : all)
            if (t.joinable()) t.join();
    }
};

Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

// At exit, in-flight transfers are aborted and given a moment to post, before
// the run loop they post to is destroyed (it was made first, so it dies later).
struct ExitGuard {
    ~ExitGuard() { pool().stopAll(); }
};

void ensureExitGuard() {
    RunLoop::main();
    static ExitGuard guard;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// A header line must stay one line whatever text it was built from.
std::string oneLine(std::string_view s) {
    std::string out(s);
    std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

size_t onBody(char* data, size_t size, size_t count, void* userData) {
    static_cast<std::string*>(userData)->append(data, size * count);
    return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* userData) {
    auto* headers = static_cast<HeaderList*>(userData);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after a redirect or a 100 Continue): only the last
        // response's headers count.
        headers->clear();
    } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        if (!headers->empty()) {
            headers->back().second += ' ';
            headers->back().second += trim(line);
        }
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        headers->emplace_back(std::string(trim(line.substr(0, colon))),
                              std::string(trim(line.substr(colon + 1))));
    }
    return size * count;
}

int onProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return pool().stopping.load() ? 1 : 0;
}

HttpResponse perform(const HttpRequest& req) {
    globalInit();
    HttpResponse resp;
    CURL* h = curl_easy_init();
    if (!h) {
        resp.transportError = true;
        resp.error = "could not start a transfer";
        return resp;
    }
    char errorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &resp.body);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &resp.headers);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, req.followRedirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    if (req.timeoutSeconds > 0) {
        double ms = std::ceil(req.timeoutSeconds * 1000.0);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::clamp(ms, 1.0, 1e9)));
    }

    std::string method;
    for (char c : req.method) method += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (method.empty()) method = req.body.empty() ? "GET" : "POST";
    if (method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (method == "POST" || !req.body.empty()) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
        }
    }

    curl_slist* headerList = nullptr;
    bool hasExpect = false;
    for (const auto& [name, value] : req.headers) {
        std::string n = oneLine(trim(name));
        if (n.empty()) continue;
        if (iequals(n, "Expect")) hasExpect = true;
        std::string v = oneLine(value);
        // "Name;" is how curl sends a header with an empty value.
        std::string line = v.empty() ? n + ";" : n + ": " + v;
        headerList = curl_slist_append(headerList, line.c_str());
    }
    // No 100-continue round trip before a large body.
    if (!hasExpect) headerList = curl_slist_append(headerList, "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList);

    CURLcode rc = curl_easy_perform(h);
    char* effective = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        resp.effectiveUrl = effective;
    if (rc == CURLE_OK) {
        long code = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
        resp.status = static_cast<int>(code);
    } else {
        resp.transportError = true;
        resp.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
        resp.error = errorText[0] ? errorText : curl_easy_strerror(rc);
        // Whatever arrived before the failure is not an answer.
        resp.status = 0;
        resp.headers.clear();
        resp.body.clear();
    }
    curl_slist_free_all(headerList);
    curl_easy_cleanup(h);
    return resp;
}

}  // namespace

std::string HttpResponse::header(std::string_view name) const {
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        if (iequals(it->first, name)) return it->second;
    return {};
}

std::string formUrlEncodeComponent(std::string_view text) { return percentEncode(text, true); }

std::string formUrlEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += formUrlEncodeComponent(name);
        out += '=';
        out += formUrlEncodeComponent(value);
    }
    return out;
}

std::string multipartBody(const std::vector<MultipartPart>& parts, std::string_view boundary) {
    std::string out;
    for (const auto& part : parts) {
        out += "--";
        out += boundary;
        out += "\r\nContent-Disposition: form-data; name=\"";
        out += part.name;
        out += '"';
        if (!part.fileName.empty()) {
            out += "; filename=\"";
            out += part.fileName;
            out += '"';
        }
        out += "\r\n";
        if (!part.contentType.empty()) {
            out += "Content-Type: ";
            out += part.contentType;
            out += "\r\n";
        }
        if (part.binary) out += "Content-Transfer-Encoding: binary\r\n";
        out += "\r\n";
        out += part.body;
        out += "\r\n";
    }
    out += "--";
    out += boundary;
    out += "--\r\n";
    return out;
}

void HttpClient::send(HttpRequest request, Completion completion) {
    ensureExitGuard();
    RunLoop::main().beginWork();
    struct Job {
        HttpRequest request;
        Completion completion;
        void finish(HttpResponse resp) {
            auto& loop = RunLoop::main();
            loop.post([done = std::move(completion), resp = std::move(resp)]() mutable {
                if (done) done(std::move(resp));
            });
            // Only now: waitIdle must see the request until its completion has run.
            loop.endWork();
        }
    };
    auto job = std::make_shared<Job>(Job{std::move(request), std::move(completion)});
    bool started = pool().submit([job] { job->finish(perform(job->request)); });
    if (!started) {
        HttpResponse resp;
        resp.transportError = true;
        resp.error = "could not start a worker thread";
        job->finish(std::move(resp));
    }
}

HttpResponse HttpClient::sendSync(const HttpRequest& request) { return perform(request); }

}  // namespace plat
