#include "platform/http/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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

std::atomic<bool> stopping{false};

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
void appendOneLine(std::string& out, std::string_view s) {
    const size_t from = out.size();
    out += s;
    if (s.find_first_of("\r\n") == std::string_view::npos) return;
    std::replace_if(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
                    [](char c) { return c == '\r' || c == '\n'; }, ' ');
}

using SharedHeaderList = std::shared_ptr<curl_slist>;

// The header lines curl sends: one line each, and "Expect:" unless the
// request names it, so a large body is not held back for a 100 Continue.
SharedHeaderList buildHeaderList(const HeaderList& headers) {
    curl_slist* list = nullptr;
    bool hasExpect = false;
    std::string line;
    line.reserve(128);
    for (const auto& [name, value] : headers) {
        const std::string_view n = trim(name);
        if (n.empty()) continue;
        if (iequals(n, "Expect")) hasExpect = true;
        line.clear();
        appendOneLine(line, n);
        // "Name;" is how curl sends a header with an empty value.
        if (value.empty()) {
            line += ';';
        } else {
            line += ": ";
            appendOneLine(line, value);
        }
        list = curl_slist_append(list, line.c_str());
    }
    if (!hasExpect) list = curl_slist_append(list, "Expect:");
    return SharedHeaderList(list, [](curl_slist* l) { curl_slist_free_all(l); });
}

// Requests mostly carry the headers the one before carried: their list is
// built once and shared by the transfers that use it. Only the driver
// touches it.
class HeaderListCache {
public:
    SharedHeaderList get(const HeaderList& headers) {
        if (!list_ || headers != headers_) {
            list_ = buildHeaderList(headers);
            headers_ = headers;
        }
        return list_;
    }

private:
    HeaderList headers_;
    SharedHeaderList list_;
};

// One request in flight: what was asked, what is arriving, and who hears of the end.
struct Transfer {
    HttpRequest request;
    HttpResponse response;
    std::function<void(HttpResponse)> done;
    // done is posted to the main run loop (and the loop's work ended); otherwise
    // it runs on the thread that ran the transfer.
    bool toMainLoop = false;
    std::string method;
    SharedHeaderList headerList;
    char errorText[CURL_ERROR_SIZE] = {0};
    bool tooLarge = false;
    int sends = 0;
    bool heardSinceSend = false;  // any answer line since the last send
    bool repeatRefused = false;
};

// Hands the answer to whoever asked.
void report(Transfer& t) {
    auto done = std::move(t.done);
    if (!t.toMainLoop) {
        if (done) done(std::move(t.response));
        return;
    }
    auto& loop = RunLoop::main();
    loop.post([done = std::move(done), resp = std::move(t.response)]() mutable {
        if (done) done(std::move(resp));
    });
    // Only now: waitIdle must see the request until its completion has run.
    loop.endWork();
}

std::string tooLargeText(size_t cap) { return "answer larger than " + std::to_string(cap) + " bytes"; }

size_t onBody(char* data, size_t size, size_t count, void* userData) {
    auto* t = static_cast<Transfer*>(userData);
    const size_t n = size * count;
    const size_t cap = t->request.maxBodyBytes;
    if (cap > 0 && t->response.body.size() + n > cap) {
        t->tooLarge = true;
        return 0;  // curl stops with a write error
    }
    t->response.body.append(data, n);
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* userData) {
    static_cast<Transfer*>(userData)->heardSinceSend = true;
    auto* headers = &static_cast<Transfer*>(userData)->response.headers;
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after a redirect or a 100 Continue): only the last
        // response's headers count.
        headers->clear();
        headers->reserve(8);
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

int onProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return stopping.load() ? 1 : 0; }

bool idempotent(const std::string& method) { return method == "GET" || method == "HEAD"; }

// Called before each send of the request. When a kept connection turns out
// closed before any answer, curl sends the request again on a new one; a form
// (a sign-in, an order) may have reached the server already, so only GET and
// HEAD go twice; anything else takes the failure path.
int onBeforeSend(void* userData, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(userData);
    // A send after an answer is a redirect being followed, not a repeat.
    if (t->sends > 0 && !t->heardSinceSend && !idempotent(t->method)) {
        t->repeatRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    ++t->sends;
    t->heardSinceSend = false;
    return CURL_PREREQFUNC_OK;
}

// What every transfer shares, set once on a new handle.
void setCommonOptions(CURL* h) {
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    // Names resolved once are kept for the run of the program's short sessions.
    curl_easy_setopt(h, CURLOPT_DNS_CACHE_TIMEOUT, 300L);
    // A connection idle longer than common servers keep theirs is not reused:
    // sending into one the server is just closing would fail a form.
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, 4L);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &onBeforeSend);
}

CURL* newHandle() {
    CURL* h = curl_easy_init();
    if (h) setCommonOptions(h);
    return h;
}

// Sets everything that differs between transfers. A kept handle still holds
// the last transfer's options, so each is set here every time, the method's
// too, never only when it differs from libcurl's default.
void configure(CURL* h, Transfer& t, SharedHeaderList headers) {
    const HttpRequest& req = t.request;
    curl_easy_setopt(h, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.errorText);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, req.followRedirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.maxBodyBytes));
    long timeoutMs = 0;
    if (req.timeoutSeconds > 0)
        timeoutMs = static_cast<long>(std::clamp(std::ceil(req.timeoutSeconds * 1000.0), 1.0, 1e9));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);

    for (char c : req.method) t.method += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (t.method.empty()) t.method = req.body.empty() ? "GET" : "POST";
    // HTTPGET also clears NOBODY and UPLOAD; POSTFIELDS then makes it a POST.
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    const bool custom = t.method != "GET" && t.method != "HEAD" && t.method != "POST";
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, custom ? t.method.c_str() : nullptr);
    if (t.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (t.method == "POST" || (custom && !req.body.empty())) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
    }

    t.headerList = std::move(headers);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, t.headerList.get());
}

// Reads the outcome off the handle into the response.
void conclude(CURL* h, Transfer& t, CURLcode rc) {
    HttpResponse& resp = t.response;
    char* effective = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        resp.effectiveUrl = effective;
    if (rc == CURLE_OK) {
        long code = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
        resp.status = static_cast<int>(code);
        return;
    }
    resp.transportError = true;
    resp.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
    if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        resp.tooLarge = true;
        resp.error = tooLargeText(t.request.maxBodyBytes);
    } else if (t.repeatRefused) {
        resp.error = "connection closed before an answer";
    } else {
        resp.error = t.errorText[0] ? t.errorText : curl_easy_strerror(rc);
    }
    // Whatever arrived before the failure is not an answer.
    resp.status = 0;
    resp.headers.clear();
    resp.body.clear();
    resp.body.shrink_to_fit();
}

void failWithoutTransfer(Transfer& t, const char* why) {
    t.response.transportError = true;
    t.response.error = why;
    report(t);
}

// The one I/O thread: a multi handle runs every transfer, so connections stay
// open between requests and are reused, and resolved names are cached. Finished
// easy handles are reset and kept for the next request.
//
// While the main thread idles with requests running, it drives the multi
// handle itself, in place of its run loop's sleep (wait() below): an answer
// then wakes it directly, as a blocking request would, rather than waking this
// thread, which would then wake the main one (each wake-up costs tens of
// microseconds, more on a busy machine). A request made on the main thread
// goes on the wire before send() returns. This thread drives whenever the main
// thread does not: requests from other threads, and answers that come while the
// main thread is busy. One thread drives at a time (driver_).
//
// The object is never freed: a completion still running during exit never
// touches a destroyed one.
class IoThread final : public IdleWaiter {
public:
    static IoThread& shared() {
        static IoThread* io = new IoThread;
        return *io;
    }

    // False when the thread could not run; the transfer is then not taken.
    bool submit(std::unique_ptr<Transfer>& t) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (!startLocked()) return false;
            if (driver_ != Driver::None || !RunLoop::main().isMainThread()) {
                incoming_.push_back(std::move(t));
                if (driver_ != Driver::None)
                    curl_multi_wakeup(multi_);
                else
                    ioCv_.notify_one();
                return true;
            }
            driver_ = Driver::Main;
        }
        start(std::move(t));
        step();
        release();
        return true;
    }

    // Closes the kept connections once no transfer runs, waiting at most a
    // moment for that.
    void closeIdle() {
        std::unique_lock<std::mutex> lock(mu_);
        if (!thread_.joinable() || stopping) return;
        const uint64_t asked = ++closeAsked_;
        if (driver_ != Driver::None)
            curl_multi_wakeup(multi_);
        else
            ioCv_.notify_one();
        closed_.wait_for(lock, std::chrono::seconds(2), [&] { return closeDone_ >= asked || stopping.load(); });
    }

    // At exit: in-flight transfers abort and report, then the thread is joined
    // before the libraries go.
    void stop() {
        std::thread t;
        {
            std::lock_guard<std::mutex> lock(mu_);
            stopping = true;
            t.swap(thread_);
            if (multi_ && driver_ != Driver::None) curl_multi_wakeup(multi_);
            ioCv_.notify_one();
            closed_.notify_all();
        }
        if (t.joinable()) t.join();
        // Kept connections close now, so a server in this process stops at once.
        std::lock_guard<std::mutex> lock(mu_);
        if (multi_) curl_multi_cleanup(multi_);
        multi_ = nullptr;
    }

    // The main run loop's idle sleep, while requests run and nobody drives.
    bool wantsToWait() override {
        return running_count_.load() > 0 && driverNow_.load() == Driver::None && !stopping.load();
    }

    void wait(std::chrono::steady_clock::time_point until) override {
        {
            std::unique_lock<std::mutex> lock(mu_);
            if (driver_ != Driver::None || stopping || running_count_.load() == 0) {
                // This thread took over meanwhile: a plain sleep until a post.
                mainCv_.wait_until(lock, until, [&] { return woken_; });
                woken_ = false;
                return;
            }
            if (woken_) {
                // A post came before this wait began.
                woken_ = false;
                return;
            }
            setDriver(Driver::Main);
        }
        // Everything was moved on when it was started or last driven: wait
        // first, then move on what the wait reports.
        startIncoming();
        for (;;) {
            if (RunLoop::main().hasPosted() || stopping.load() || running_.empty()) break;
            const auto left = until - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) break;
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::min<long long>(ms, 60000)), nullptr);
            step();
        }
        release();
    }

    void wake() override {
        std::lock_guard<std::mutex> lock(mu_);
        if (driver_ == Driver::Main && multi_) {
            curl_multi_wakeup(multi_);
        } else {
            woken_ = true;
            mainCv_.notify_one();
        }
    }

private:
    enum class Driver { None, Main, Io };
    static constexpr size_t kSpareHandles = 8;
    // How long transfers the main thread started may wait for it to drive
    // them before this thread does.
    static constexpr std::chrono::milliseconds kWatch{1};
    static constexpr std::chrono::milliseconds kWatchAfterUse{100};

    void setDriver(Driver d) {
        driver_ = d;
        driverNow_.store(d);
    }

    bool startLocked() {
        if (stopping) return false;
        if (thread_.joinable()) return true;
        globalInit();
        if (!multi_) multi_ = curl_multi_init();
        if (!multi_) return false;
        // Several connections per host stay open for parallel requests.
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 16L);
        try {
            thread_ = std::thread([this] { loop(); });
        } catch (const std::system_error&) {
            return false;
        }
        RunLoop::main().setIdleWaiter(this);
        return true;
    }

    // The main thread is done driving; this thread watches what still runs.
    void release() {
        std::lock_guard<std::mutex> lock(mu_);
        setDriver(Driver::None);
        lastMain_ = std::chrono::steady_clock::now();
        if (ioWaitsForever_ && (running_count_.load() > 0 || !incoming_.empty() || closeDone_ < closeAsked_ || stopping))
            ioCv_.notify_one();
    }

    CURL* takeHandle() {
        if (!spare_.empty()) {
            CURL* h = spare_.back();
            spare_.pop_back();
            return h;
        }
        return newHandle();
    }

    // A kept handle is not reset: configure() sets again all a transfer sets.
    void giveBack(CURL* h) {
        if (spare_.size() >= kSpareHandles) {
            curl_easy_cleanup(h);
            return;
        }
        // The transfer's error text goes with it; libcurl may write to the
        // one it was given until it is given another.
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
        spare_.push_back(h);
    }

    // The driver only, from here on.
    void start(std::unique_ptr<Transfer> t) {
        CURL* h = takeHandle();
        if (!h) {
            failWithoutTransfer(*t, "could not start a transfer");
            return;
        }
        configure(h, *t, headerLists_.get(t->request.headers));
        if (curl_multi_add_handle(multi_, h) != CURLM_OK) {
            giveBack(h);
            failWithoutTransfer(*t, "could not start a transfer");
            return;
        }
        running_.emplace(h, std::move(t));
        running_count_.store(running_.size());
    }

    void startIncoming() {
        std::vector<std::unique_ptr<Transfer>> batch;
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (incoming_.empty()) return;
            batch.swap(incoming_);
        }
        for (auto& t : batch) start(std::move(t));
    }

    void finish(CURL* h, CURLcode rc) {
        auto it = running_.find(h);
        curl_multi_remove_handle(multi_, h);
        if (it == running_.end()) {
            giveBack(h);
            return;
        }
        std::unique_ptr<Transfer> t = std::move(it->second);
        running_.erase(it);
        running_count_.store(running_.size());
        conclude(h, *t, rc);
        giveBack(h);
        report(*t);
    }

    // Takes what came in, moves every transfer on, and reports those finished.
    void step() {
        startIncoming();
        int still = 0;
        curl_multi_perform(multi_, &still);
        while (CURLMsg* msg = curl_multi_info_read(multi_, &still)) {
            if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
        }
    }

    // On the I/O thread: a new multi handle drops every kept connection.
    void closeIdleIfAsked() {
        std::lock_guard<std::mutex> lock(mu_);
        if (closeDone_ >= closeAsked_ || !running_.empty() || !incoming_.empty()) return;
        CURLM* fresh = curl_multi_init();
        if (fresh) {
            curl_multi_setopt(fresh, CURLMOPT_MAXCONNECTS, 16L);
            curl_multi_cleanup(multi_);
            multi_ = fresh;
        }
        closeDone_ = closeAsked_;
        closed_.notify_all();
    }

    // Drives until nothing runs or waits.
    void drive() {
        for (;;) {
            closeIdleIfAsked();
            step();
            if (stopping.load()) {
                // What is still running is aborted and reported.
                std::vector<CURL*> left;
                for (auto& [h, t] : running_) left.push_back(h);
                for (CURL* h : left) finish(h, CURLE_ABORTED_BY_CALLBACK);
                std::lock_guard<std::mutex> lock(mu_);
                if (incoming_.empty()) return;
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(mu_);
                if (running_.empty() && incoming_.empty() && closeDone_ >= closeAsked_) return;
            }
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

    void loop() {
        std::unique_lock<std::mutex> lock(mu_);
        for (;;) {
            const bool urgent = !incoming_.empty() || closeDone_ < closeAsked_ || stopping;
            if (driver_ == Driver::Main || (!urgent && running_count_.load() == 0)) {
                if (stopping && driver_ == Driver::None) break;
                // Soon after the main thread drove, it likely starts more
                // requests: looking every moment then costs less than its
                // waking this thread at each one.
                if (std::chrono::steady_clock::now() - lastMain_ < kWatchAfterUse) {
                    ioCv_.wait_for(lock, kWatch);
                    continue;
                }
                ioWaitsForever_ = true;
                ioCv_.wait(lock);
                ioWaitsForever_ = false;
                continue;
            }
            if (!urgent) {
                // The main thread started or drove these and will likely drive
                // them again when it idles; it is given a moment for that.
                const auto since = std::chrono::steady_clock::now() - lastMain_;
                if (since < kWatch) {
                    ioCv_.wait_for(lock, kWatch - since);
                    continue;
                }
            }
            setDriver(Driver::Io);
            lock.unlock();
            drive();
            lock.lock();
            setDriver(Driver::None);
            if (stopping && incoming_.empty()) break;
        }
    }

    std::mutex mu_;
    std::condition_variable closed_, ioCv_, mainCv_;
    uint64_t closeAsked_ = 0, closeDone_ = 0;
    Driver driver_ = Driver::None;  // under mu_
    std::atomic<Driver> driverNow_{Driver::None};
    std::atomic<size_t> running_count_{0};
    bool ioWaitsForever_ = false;
    bool woken_ = false;  // a wake() for a main thread not driving
    std::chrono::steady_clock::time_point lastMain_{};
    std::vector<std::unique_ptr<Transfer>> incoming_;
    std::thread thread_;
    CURLM* multi_ = nullptr;  // replaced only by the I/O thread, under mu_
    // Touched by the driver only.
    std::map<CURL*, std::unique_ptr<Transfer>> running_;
    std::vector<CURL*> spare_;
    HeaderListCache headerLists_;
};

// At exit, in-flight transfers are aborted and given a moment to post, before
// the run loop they post to is destroyed (it was made first, so it dies later).
struct ExitGuard {
    ~ExitGuard() { IoThread::shared().stop(); }
};

void ensureExitGuard() {
    RunLoop::main();
    static ExitGuard guard;
}

// On the calling thread with a handle of its own (when the I/O thread cannot run).
HttpResponse performHere(Transfer& t) {
    globalInit();
    CURL* h = newHandle();
    if (!h) {
        t.response.transportError = true;
        t.response.error = "could not start a transfer";
        return std::move(t.response);
    }
    configure(h, t, buildHeaderList(t.request.headers));
    // Nothing else stops this transfer at exit. On the I/O thread's handles
    // the driver aborts what still runs instead, with no call per read.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    CURLcode rc = curl_easy_perform(h);
    conclude(h, t, rc);
    curl_easy_cleanup(h);
    return std::move(t.response);
}

}  // namespace

std::string HttpResponse::header(std::string_view name) const {
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        if (iequals(it->first, name)) return it->second;
    return {};
}

std::string formUrlEncodeComponent(std::string_view text) { return percentEncode(text, true); }

void appendFormUrlEncoded(std::string& out, std::string_view text) { appendPercentEncoded(out, text, true); }

std::string formUrlEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        appendFormUrlEncoded(out, name);
        out += '=';
        appendFormUrlEncoded(out, value);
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
    auto& loop = RunLoop::main();
    loop.beginWork();
    auto t = std::make_unique<Transfer>();
    t->request = std::move(request);
    t->done = std::move(completion);
    t->toMainLoop = true;
    if (!IoThread::shared().submit(t)) failWithoutTransfer(*t, "could not start the network thread");
}

void HttpClient::closeIdleConnections() { IoThread::shared().closeIdle(); }

HttpResponse HttpClient::sendSync(const HttpRequest& request) {
    ensureExitGuard();
    auto t = std::make_unique<Transfer>();
    t->request = request;
    // Through the I/O thread too, so tools reuse its connections.
    std::mutex mu;
    std::condition_variable cv;
    std::optional<HttpResponse> got;
    t->done = [&](HttpResponse resp) {
        std::lock_guard<std::mutex> lock(mu);
        got = std::move(resp);
        cv.notify_all();
    };
    if (!IoThread::shared().submit(t)) {
        t->done = nullptr;
        return performHere(*t);
    }
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return got.has_value(); });
    return std::move(*got);
}

}  // namespace plat
