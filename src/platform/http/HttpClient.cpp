#include "platform/http/HttpClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"

namespace plat {

namespace {

std::atomic<bool> stopping{false};

bool iequals(std::string_view a, std::string_view b) { return equalsIgnoringAsciiCase(a, b); }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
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

// ---------------------------------------------------------------------------
// libcurl, opened with dlopen rather than linked: only a process that speaks
// HTTP loads it and the libraries it needs (TLS, compression, HTTP/2, names),
// and one that cannot find them still runs and says why. The I/O thread opens
// it (HttpClient::prepare).

struct Curl {
#define GUIDE_CURL_FN(member, name) decltype(&::name) member = nullptr;
#define GUIDE_CURL_FNS(X)                                \
    X(global_init, curl_global_init)                     \
    X(easy_init, curl_easy_init)                         \
    X(easy_cleanup, curl_easy_cleanup)                   \
    X(easy_setopt, curl_easy_setopt)                     \
    X(easy_getinfo, curl_easy_getinfo)                   \
    X(easy_perform, curl_easy_perform)                   \
    X(easy_strerror, curl_easy_strerror)                 \
    X(multi_init, curl_multi_init)                       \
    X(multi_cleanup, curl_multi_cleanup)                 \
    X(multi_setopt, curl_multi_setopt)                   \
    X(multi_add_handle, curl_multi_add_handle)           \
    X(multi_remove_handle, curl_multi_remove_handle)     \
    X(multi_perform, curl_multi_perform)                 \
    X(multi_poll, curl_multi_poll)                       \
    X(multi_wakeup, curl_multi_wakeup)                   \
    X(multi_info_read, curl_multi_info_read)             \
    X(slist_append, curl_slist_append)                   \
    X(slist_free_all, curl_slist_free_all)               \
    X(url, curl_url)                                     \
    X(url_set, curl_url_set)                             \
    X(url_get, curl_url_get)                             \
    X(url_cleanup, curl_url_cleanup)                     \
    X(free, curl_free)
    GUIDE_CURL_FNS(GUIDE_CURL_FN)
#undef GUIDE_CURL_FN
    // The trusted roots libcurl uses when SSL_CERT_FILE / SSL_CERT_DIR name none.
    std::string defaultCaFile, defaultCaPath;
};

struct CurlLoad {
    const Curl* lib = nullptr;
    std::string error;
};

// Opens libcurl once, on whichever thread asks first (the I/O thread, as a
// rule); no library but the reason (said once) when it cannot be used.
const CurlLoad& curlLoad() {
    static const CurlLoad* load = [] {
        auto* out = new CurlLoad;
        struct Say {
            CurlLoad* out;
            ~Say() {
                if (!out->lib) std::fprintf(stderr, "guideapp: %s\n", out->error.c_str());
            }
        } say{out};
        void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            out->error = std::string("HTTP is not available: libcurl does not load (") + (why ? why : "?") + ')';
            return out;
        }
        auto* c = new Curl;
        bool all = true;
        auto sym = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            all = all && fn;
        };
#define GUIDE_CURL_SYM(member, name) sym(c->member, #name);
        GUIDE_CURL_FNS(GUIDE_CURL_SYM)
#undef GUIDE_CURL_SYM
        if (!all) {
            out->error = "HTTP is not available: libcurl lacks a function this program needs";
            delete c;
            return out;
        }
        if (c->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            out->error = "HTTP is not available: libcurl does not start";
            delete c;
            return out;
        }
        if (CURL* h = c->easy_init()) {
            char* file = nullptr;
            char* path = nullptr;
            if (c->easy_getinfo(h, CURLINFO_CAINFO, &file) == CURLE_OK && file) c->defaultCaFile = file;
            if (c->easy_getinfo(h, CURLINFO_CAPATH, &path) == CURLE_OK && path) c->defaultCaPath = path;
            c->easy_cleanup(h);
        }
        out->lib = c;
        return out;
    }();
    return *load;
}

#undef GUIDE_CURL_FNS

// ---------------------------------------------------------------------------
// Addresses

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

// The host of the address as libcurl reads it (numeric forms normalised) is
// this machine's loopback.
bool loopbackUrl(const Curl& lib, const std::string& url) {
    CURLU* u = lib.url();
    if (!u) return false;
    bool loopback = false;
    char* host = nullptr;
    if (lib.url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        lib.url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
        loopback = isLoopbackHost(host);
        lib.free(host);
    }
    lib.url_cleanup(u);
    return loopback;
}

// Only http and https are fetched; libcurl would guess a scheme for an address without one.
bool fetchable(std::string_view url) { return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://"); }

// "scheme://host:port" with the default port written out, for telling whether
// a redirect leaves the host the credentials were meant for.
std::string originOf(std::string_view url) {
    const size_t sep = url.find("://");
    if (sep == std::string_view::npos) return {};
    const std::string scheme = lower(url.substr(0, sep));
    std::string_view rest = url.substr(sep + 3);
    std::string_view authority = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority, port;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close != std::string_view::npos) {
            host = authority.substr(0, close + 1);
            if (authority.size() > close + 2 && authority[close + 1] == ':') port = authority.substr(close + 2);
        }
    } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    std::string p(port);
    if (p.empty()) p = scheme == "https" ? "443" : "80";
    return scheme + "://" + lower(host) + ':' + p;
}

// ---------------------------------------------------------------------------
// Requests

// The header lines curl sends for the caller's headers: one line each, no
// lengths of the caller's (they are the client's to state), and "Expect:" so a
// body never waits for a 100 Continue.
curl_slist* buildHeaderList(const Curl& lib, const HeaderList& headers, bool withCredentials) {
    curl_slist* list = nullptr;
    std::string line;
    line.reserve(128);
    for (const auto& [name, value] : headers) {
        const std::string_view n = trim(name);
        if (n.empty() || iequals(n, "Expect") || iequals(n, "Content-Length") || iequals(n, "Transfer-Encoding"))
            continue;
        // Credentials are for the host they were meant for; another host gets its own Host line.
        if (!withCredentials && (iequals(n, "Cookie") || iequals(n, "Authorization") || iequals(n, "Host"))) continue;
        line.clear();
        appendOneLine(line, n);
        // "Name;" is how curl sends a header with an empty value.
        if (value.empty()) {
            line += ';';
        } else {
            line += ": ";
            appendOneLine(line, value);
        }
        list = lib.slist_append(list, line.c_str());
    }
    return lib.slist_append(list, "Expect:");
}

using SharedHeaderList = std::shared_ptr<curl_slist>;

// Requests mostly carry the headers the one before carried: their lists are
// built once and shared by the transfers that use them. The driver only.
class HeaderListCache {
public:
    SharedHeaderList get(const Curl& lib, const HeaderList& headers, bool withCredentials) {
        if (!built_ || headers != headers_) {
            auto release = [&lib](curl_slist* l) { lib.slist_free_all(l); };
            full_ = SharedHeaderList(buildHeaderList(lib, headers, true), release);
            bare_ = SharedHeaderList(buildHeaderList(lib, headers, false), release);
            headers_ = headers;
            built_ = true;
        }
        return withCredentials ? full_ : bare_;
    }

private:
    bool built_ = false;
    HeaderList headers_;
    SharedHeaderList full_, bare_;
};

using Clock = std::chrono::steady_clock;

// One request in flight: what was asked, what is arriving, and who hears of the end.
struct Transfer {
    HttpRequest request;
    HttpResponse response;
    std::function<void(HttpResponse)> done;
    // done is posted to the main run loop (and the loop's work ended); otherwise
    // it runs on the thread that ran the transfer.
    bool toMainLoop = false;

    // Set by the driver.
    std::string method;  // of the current leg: a redirect may turn it into a GET
    bool sendBody = false;
    std::string url;  // of the current leg
    int redirects = 0;
    bool stripCredentials = false;  // redirected to another scheme, host or port
    Clock::time_point deadline = Clock::time_point::max();
    SharedHeaderList headerList;
    char errorText[CURL_ERROR_SIZE] = {0};
    bool tooLarge = false;
    int sends = 0;
    bool heardSinceSend = false;  // any answer line since the last send
    bool repeatRefused = false;
    // Run on a thread of its own, where nothing else aborts it at exit.
    bool watchStopping = false;
    HttpProgress told;  // the progress last told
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

void fail(Transfer& t, std::string why) {
    HttpResponse& r = t.response;
    r.transportError = true;
    r.error = std::move(why);
    // Whatever arrived before the failure is not an answer.
    r.status = 0;
    r.headers.clear();
    r.body.clear();
    r.body.shrink_to_fit();
}

void failWithoutTransfer(Transfer& t, std::string why) {
    fail(t, std::move(why));
    report(t);
}

std::string tooLargeText(size_t cap) { return "answer larger than " + std::to_string(cap) + " bytes"; }

// A large answer grown by doubling would pass through copies of itself and
// end with up to twice its room: the length the server announces is taken
// at once when the cap allows it (a coded answer's is its coded length, a
// start). Without a cap nothing the server says is taken on trust.
void reserveAnnounced(Transfer& t) {
    const size_t cap = t.request.maxBodyBytes;
    const std::string announced = t.response.header("Content-Length");
    if (cap == 0 || announced.empty() || announced.size() > 18 ||
        announced.find_first_not_of("0123456789") != std::string::npos)
        return;
    const size_t length = size_t(std::stoull(announced));
    if (length <= cap) t.response.body.reserve(length);
}

size_t onBody(char* data, size_t size, size_t count, void* userData) {
    auto* t = static_cast<Transfer*>(userData);
    const size_t n = size * count;
    const size_t cap = t->request.maxBodyBytes;
    // Counted as decoded: a small compressed answer may unpack to any size.
    if (cap > 0 && t->response.body.size() + n > cap) {
        t->tooLarge = true;
        return 0;  // curl stops with a write error
    }
    if (t->response.body.empty()) reserveAnnounced(*t);
    t->response.body.append(data, n);
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* userData) {
    auto* t = static_cast<Transfer*>(userData);
    t->heardSinceSend = true;
    HeaderList& headers = t->response.headers;
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after a 100 Continue): only the last answer's headers count.
        headers.clear();
        headers.reserve(8);
    } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        // A folded line continues the header before it.
        if (!headers.empty()) {
            headers.back().second += ' ';
            headers.back().second += trim(line);
        }
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    }
    return size * count;
}

int onProgress(void* userData, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    if (stopping.load()) return 1;
    auto* t = static_cast<Transfer*>(userData);
    if (!t || !t->request.progress) return 0;
    const HttpProgress now{ulnow, ultotal, dlnow, dltotal};
    // libcurl calls while nothing moves too; only a change is told.
    if (now == t->told) return 0;
    t->told = now;
    if (!t->toMainLoop) {
        t->request.progress(now);
        return 0;
    }
    // Posted before the completion is, so it runs before it.
    RunLoop::main().post([progress = t->request.progress, now] { progress(now); });
    return 0;
}

bool idempotent(const std::string& method) { return method == "GET" || method == "HEAD"; }

// Called before each send of the request. When a kept connection turns out
// closed before any answer, curl sends the request again on a new one; a form
// (a sign-in, an order) may have reached the server already, so only GET and
// HEAD go twice; anything else takes the failure path.
int onBeforeSend(void* userData, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(userData);
    if (t->sends > 0 && !t->heardSinceSend && !idempotent(t->method)) {
        t->repeatRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    ++t->sends;
    t->heardSinceSend = false;
    return CURL_PREREQFUNC_OK;
}

constexpr int kMaxRedirects = 10;

// What every transfer shares, set once on a new handle.
void setCommonOptions(const Curl& lib, CURL* h) {
    lib.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    lib.easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    lib.easy_setopt(h, CURLOPT_PREREQFUNCTION, &onBeforeSend);
    // Redirects are followed here, not by curl: a redirect's method, body and
    // credentials follow this client's rules whatever the method was.
    lib.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Every encoding this libcurl decodes; the body handed back is decoded.
    lib.easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    // HTTP/2 where a TLS server offers it, HTTP/1.1 otherwise.
    lib.easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    lib.easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // Names resolved once are kept for the run of the program's short sessions.
    lib.easy_setopt(h, CURLOPT_DNS_CACHE_TIMEOUT, 300L);
    // A connection idle longer than common servers keep theirs is not reused:
    // sending into one the server is just closing would fail a form.
    lib.easy_setopt(h, CURLOPT_MAXAGE_CONN, 4L);
    // Proxies come from the environment (http_proxy, https_proxy, all_proxy,
    // no_proxy), as libcurl reads it when no proxy is set here; loopback is
    // the exception (configure).
}

CURL* newHandle(const Curl& lib) {
    CURL* h = lib.easy_init();
    if (h) setCommonOptions(lib, h);
    return h;
}

// Sets up the first leg; false (t failed) when it cannot go out.
bool begin(Transfer& t) {
    const HttpRequest& req = t.request;
    for (char c : req.method) t.method += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (t.method.empty()) t.method = req.body.empty() ? "GET" : "POST";
    t.sendBody = t.method != "GET" && t.method != "HEAD" && (t.method == "POST" || !req.body.empty());
    if (req.timeoutSeconds > 0)
        t.deadline = Clock::now() + std::chrono::microseconds(static_cast<long long>(
                                        std::min(req.timeoutSeconds, 1e9) * 1e6));
    t.url = std::string(trim(req.url));
    if (auto hash = t.url.find('#'); hash != std::string::npos) t.url.resize(hash);
    t.response.effectiveUrl = t.url;
    if (!fetchable(t.url)) {
        fail(t, "unsupported URL (only http and https): " + t.url.substr(0, 80));
        return false;
    }
    return true;
}

// Sets everything that differs between transfers and legs. A kept handle
// still holds the last transfer's options, so each is set here every time,
// the method's too, never only when it differs from libcurl's default. False
// (t failed) when no time is left.
bool configure(const Curl& lib, CURL* h, Transfer& t, SharedHeaderList headers) {
    long timeoutMs = 0;
    if (t.deadline != Clock::time_point::max()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(t.deadline - Clock::now()).count();
        if (left <= 0) {
            fail(t, "timed out after " + std::to_string(static_cast<long long>(t.request.timeoutSeconds * 1000)) + " ms");
            t.response.timedOut = true;
            return false;
        }
        timeoutMs = static_cast<long>(std::min<long long>(left, 1000000000LL));
    }
    t.errorText[0] = '\0';
    t.tooLarge = false;
    t.sends = 0;
    t.heardSinceSend = false;
    t.repeatRefused = false;
    t.response.headers.clear();
    t.response.body.clear();
    lib.easy_setopt(h, CURLOPT_PRIVATE, &t);
    lib.easy_setopt(h, CURLOPT_URL, t.url.c_str());
    // A proxy of the environment cannot reach this machine's loopback (the
    // sample server); "" makes curl ignore the environment, null obeys it.
    lib.easy_setopt(h, CURLOPT_PROXY, loopbackUrl(lib, t.url) ? "" : nullptr);
    lib.easy_setopt(h, CURLOPT_ERRORBUFFER, t.errorText);
    lib.easy_setopt(h, CURLOPT_WRITEDATA, &t);
    lib.easy_setopt(h, CURLOPT_HEADERDATA, &t);
    lib.easy_setopt(h, CURLOPT_PREREQDATA, &t);
    lib.easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.request.maxBodyBytes));
    lib.easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    // Progress is watched only where someone listens or a transfer has to
    // notice the exit by itself.
    lib.easy_setopt(h, CURLOPT_NOPROGRESS, t.watchStopping || t.request.progress ? 0L : 1L);
    lib.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    lib.easy_setopt(h, CURLOPT_XFERINFODATA, &t);

    // Trusted roots as OpenSSL's own defaults name them: SSL_CERT_FILE and
    // SSL_CERT_DIR when set, read again for every request.
    const char* file = std::getenv("SSL_CERT_FILE");
    const char* dir = std::getenv("SSL_CERT_DIR");
    lib.easy_setopt(h, CURLOPT_CAINFO, file && *file ? file : lib.defaultCaFile.empty() ? nullptr : lib.defaultCaFile.c_str());
    lib.easy_setopt(h, CURLOPT_CAPATH, dir && *dir ? dir : lib.defaultCaPath.empty() ? nullptr : lib.defaultCaPath.c_str());

    // HTTPGET also clears NOBODY and UPLOAD; POSTFIELDS then makes it a POST.
    lib.easy_setopt(h, CURLOPT_HTTPGET, 1L);
    const bool custom = t.method != "GET" && t.method != "HEAD" && t.method != "POST";
    lib.easy_setopt(h, CURLOPT_CUSTOMREQUEST, custom ? t.method.c_str() : nullptr);
    if (t.method == "HEAD") {
        lib.easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (t.sendBody) {
        lib.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
        lib.easy_setopt(h, CURLOPT_POSTFIELDS, t.request.body.data());
    }

    t.headerList = std::move(headers);
    lib.easy_setopt(h, CURLOPT_HTTPHEADER, t.headerList.get());
    return true;
}

// What a finished leg means for the transfer.
enum class Outcome { Done, Redirect };

// Reads the outcome of a leg off the handle into the response; a redirect to
// follow sets up t for the next leg.
Outcome conclude(const Curl& lib, CURL* h, Transfer& t, CURLcode rc) {
    HttpResponse& resp = t.response;
    if (rc != CURLE_OK) {
        std::string why;
        if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
            why = tooLargeText(t.request.maxBodyBytes);
            resp.tooLarge = true;
        } else if (t.repeatRefused) {
            why = "connection closed before an answer";
        } else {
            why = t.errorText[0] ? t.errorText : lib.easy_strerror(rc);
        }
        fail(t, std::move(why));
        resp.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
        return Outcome::Done;
    }
    long code = 0;
    lib.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    resp.status = static_cast<int>(code);
    const int s = resp.status;
    const bool redirect = s == 301 || s == 302 || s == 303 || s == 307 || s == 308;
    if (!redirect || !t.request.followRedirects || resp.header("Location").empty()) return Outcome::Done;
    if (++t.redirects > kMaxRedirects) {
        fail(t, "more than " + std::to_string(kMaxRedirects) + " redirects");
        return Outcome::Done;
    }
    char* next = nullptr;
    lib.easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
    if (!next || !*next) {
        fail(t, "redirect refused: bad Location " + resp.header("Location").substr(0, 80));
        return Outcome::Done;
    }
    if (!fetchable(next)) {
        fail(t, std::string("redirect refused: unsupported URL (only http and https): ") + std::string(next).substr(0, 80));
        return Outcome::Done;
    }
    if ((s == 303 && t.method != "HEAD") || ((s == 301 || s == 302) && t.method == "POST")) {
        t.method = "GET";
        t.sendBody = false;
    }
    // Credentials are for the host they were meant for.
    if (originOf(next) != originOf(t.url)) t.stripCredentials = true;
    t.url = next;
    resp.effectiveUrl = t.url;
    resp.status = 0;
    return Outcome::Redirect;
}

// The one I/O thread: a multi handle runs every transfer, so connections stay
// open between requests and are reused, and resolved names are cached.
// Finished easy handles are kept for the next request. The thread opens
// libcurl first of all.
//
// While the main thread idles with requests running, it drives the multi
// handle itself, in place of its run loop's sleep (wait() below): an answer
// then wakes it directly, as a blocking request would, rather than waking this
// thread, which would then wake the main one (each wake-up costs tens of
// microseconds, more on a busy machine). A request made on the main thread
// once libcurl is open goes on the wire before send() returns. This thread
// drives whenever the main thread does not: requests from other threads, those
// made before libcurl was open, and answers that come while the main thread is
// busy. One thread drives at a time (driver_).
//
// The object is never freed: a completion still running during exit never
// touches a destroyed one.
class IoThread final : public IdleWaiter {
public:
    static IoThread& shared() {
        static IoThread* io = new IoThread;
        return *io;
    }

    // Starts the thread (and with it the loading of libcurl); false when it cannot run.
    bool prepare() {
        std::lock_guard<std::mutex> lock(mu_);
        return startLocked();
    }

    // Until load() is done, when the thread runs.
    void waitLoaded() {
        std::unique_lock<std::mutex> lock(mu_);
        loadedCv_.wait(lock, [this] { return loaded_ || !thread_.joinable(); });
    }

    // False when the thread or libcurl cannot run; the transfer is then not
    // taken, and why says why.
    bool submit(std::unique_ptr<Transfer>& t, std::string& why) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (!startLocked() || failed_) {
                why = failed_ ? loadError_ : "could not start the network thread";
                return false;
            }
            if (!lib_ || driver_ != Driver::None || !RunLoop::main().isMainThread()) {
                incoming_.push_back(std::move(t));
                if (lib_ && driver_ != Driver::None)
                    lib_->multi_wakeup(multi_);
                else
                    ioCv_.notify_one();
                return true;
            }
            setDriver(Driver::Main);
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
        if (!thread_.joinable() || stopping || failed_) return;
        const uint64_t asked = ++closeAsked_;
        if (lib_ && driver_ != Driver::None)
            lib_->multi_wakeup(multi_);
        else
            ioCv_.notify_one();
        closed_.wait_for(lock, std::chrono::seconds(2),
                         [&] { return closeDone_ >= asked || stopping.load() || failed_; });
    }

    // At exit: in-flight transfers abort and report, then the thread is joined.
    void stop() {
        std::thread t;
        {
            std::lock_guard<std::mutex> lock(mu_);
            stopping = true;
            t.swap(thread_);
            if (lib_ && driver_ != Driver::None) lib_->multi_wakeup(multi_);
            ioCv_.notify_one();
            closed_.notify_all();
        }
        if (t.joinable()) t.join();
        // Kept connections close now, so a server in this process stops at once.
        std::lock_guard<std::mutex> lock(mu_);
        if (lib_ && multi_ && driver_ == Driver::None) {
            lib_->multi_cleanup(multi_);
            multi_ = nullptr;
        }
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
            lib_->multi_poll(multi_, nullptr, 0, static_cast<int>(std::min<long long>(ms, 60000)), nullptr);
            step();
        }
        release();
    }

    void wake() override {
        std::lock_guard<std::mutex> lock(mu_);
        if (driver_ == Driver::Main && lib_) {
            lib_->multi_wakeup(multi_);
        } else {
            woken_ = true;
            mainCv_.notify_one();
        }
    }

private:
    enum class Driver { None, Main, Io };
    static constexpr size_t kSpareHandles = 8;
    static constexpr long kMaxKept = 16;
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
        try {
            thread_ = std::thread([this] { loop(); });
        } catch (const std::system_error&) {
            return false;
        }
        RunLoop::main().setIdleWaiter(this);
        return true;
    }

    CURLM* newMulti() {
        CURLM* m = lib_->multi_init();
        // Several connections per host stay open for parallel requests.
        if (m) lib_->multi_setopt(m, CURLMOPT_MAXCONNECTS, kMaxKept);
        return m;
    }

    // On the I/O thread, first of all. Transfers that came meanwhile wait in
    // incoming_ and start once it is done, or fail with the reason.
    void load() {
        const CurlLoad& opened = curlLoad();
        const Curl* lib = opened.lib;
        CURLM* multi = nullptr;
        if (lib) {
            // OpenSSL, started by libcurl just now, frees its per-thread state
            // at exit and forgets this thread's if it still runs: the thread
            // ends first, in a handler registered after OpenSSL's, so run before it.
            static const bool stopsAtExit = [] { return std::atexit([] { IoThread::shared().stop(); }) == 0; }();
            (void)stopsAtExit;
            multi = lib->multi_init();
            if (multi) lib->multi_setopt(multi, CURLMOPT_MAXCONNECTS, kMaxKept);
        }
        std::vector<std::unique_ptr<Transfer>> refused;
        {
            std::lock_guard<std::mutex> lock(mu_);
            loaded_ = true;
            loadedCv_.notify_all();
            if (lib && multi) {
                lib_ = lib;
                multi_ = multi;
                return;
            }
            failed_ = true;
            loadError_ = lib ? "HTTP is not available: could not start a transfer" : opened.error;
            refused.swap(incoming_);
            closed_.notify_all();
        }
        for (auto& t : refused) failWithoutTransfer(*t, loadError_);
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
        return newHandle(*lib_);
    }

    // A kept handle is not reset: configure() sets again all a transfer sets.
    void giveBack(CURL* h) {
        if (spare_.size() >= kSpareHandles) {
            lib_->easy_cleanup(h);
            return;
        }
        // The transfer's error text goes with it; libcurl may write to the
        // one it was given until it is given another.
        lib_->easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
        spare_.push_back(h);
    }

    // The driver only, from here on. Puts t's current leg on h.
    bool launch(CURL* h, Transfer& t) {
        if (!configure(*lib_, h, t, headerLists_.get(*lib_, t.request.headers, !t.stripCredentials))) return false;
        if (lib_->multi_add_handle(multi_, h) != CURLM_OK) {
            fail(t, "could not start a transfer");
            return false;
        }
        return true;
    }

    void start(std::unique_ptr<Transfer> t) {
        if (!begin(*t)) {
            report(*t);
            return;
        }
        CURL* h = takeHandle();
        if (!h) {
            failWithoutTransfer(*t, "could not start a transfer");
            return;
        }
        if (!launch(h, *t)) {
            giveBack(h);
            report(*t);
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
        lib_->multi_remove_handle(multi_, h);
        if (it == running_.end()) {
            giveBack(h);
            return;
        }
        Transfer& t = *it->second;
        if (conclude(*lib_, h, t, rc) == Outcome::Redirect) {
            if (stopping.load())
                fail(t, "aborted: the program is exiting");
            else if (launch(h, t))
                return;
        }
        std::unique_ptr<Transfer> done = std::move(it->second);
        running_.erase(it);
        running_count_.store(running_.size());
        giveBack(h);
        report(*done);
    }

    // Takes what came in, moves every transfer on, and reports those finished.
    void step() {
        startIncoming();
        int still = 0;
        lib_->multi_perform(multi_, &still);
        while (CURLMsg* msg = lib_->multi_info_read(multi_, &still)) {
            if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
        }
    }

    // On the I/O thread: a new multi handle drops every kept connection.
    void closeIdleIfAsked() {
        std::lock_guard<std::mutex> lock(mu_);
        if (closeDone_ >= closeAsked_ || !running_.empty() || !incoming_.empty()) return;
        if (CURLM* fresh = newMulti()) {
            lib_->multi_cleanup(multi_);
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
            lib_->multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

    void loop() {
        load();
        std::unique_lock<std::mutex> lock(mu_);
        if (failed_) return;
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
    std::condition_variable closed_, ioCv_, mainCv_, loadedCv_;
    bool loaded_ = false;  // load() is done (under mu_)
    uint64_t closeAsked_ = 0, closeDone_ = 0;
    Driver driver_ = Driver::None;  // under mu_
    std::atomic<Driver> driverNow_{Driver::None};
    std::atomic<size_t> running_count_{0};
    bool ioWaitsForever_ = false;
    bool woken_ = false;  // a wake() for a main thread not driving
    std::chrono::steady_clock::time_point lastMain_{};
    std::vector<std::unique_ptr<Transfer>> incoming_;
    std::thread thread_;
    // Set once by the I/O thread as libcurl is open (under mu_); failed_ when it is not.
    const Curl* lib_ = nullptr;
    bool failed_ = false;
    std::string loadError_;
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
    const Curl* lib = curlLoad().lib;
    CURL* h = lib ? newHandle(*lib) : nullptr;
    if (!h) {
        fail(t, lib ? "could not start a transfer" : curlLoad().error);
        return std::move(t.response);
    }
    // Nothing else stops this transfer at exit.
    t.watchStopping = true;
    HeaderListCache lists;
    if (begin(t)) {
        while (configure(*lib, h, t, lists.get(*lib, t.request.headers, !t.stripCredentials))) {
            const CURLcode rc = lib->easy_perform(h);
            if (conclude(*lib, h, t, rc) != Outcome::Redirect) break;
        }
    }
    lib->easy_cleanup(h);
    return std::move(t.response);
}

}  // namespace

bool isLoopbackHost(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (iequals(host, "localhost")) return true;
    // An IPv6 zone ("::1%lo") leaves the address what it is.
    const std::string text(host.substr(0, host.find('%')));
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

std::string noProxyWithLoopback(std::string_view noProxy) {
    std::string out = plat::trim(noProxy);
    if (out == "*") return out;
    for (std::string_view entry : {"localhost", "127.0.0.0/8", "::1"}) {
        bool listed = false;
        for (std::string_view rest = out; !rest.empty();) {
            const size_t comma = rest.find(',');
            listed = listed || iequals(plat::trim(rest.substr(0, comma)), entry);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        if (listed) continue;
        if (!out.empty()) out += ',';
        out += entry;
    }
    return out;
}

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

std::string multipartEscapedName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '"') out += "%22";
        else if (c == '\\') out += "%5C";  // receivers read \" as an escaped quote
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    return out;
}

std::string multipartBody(const std::vector<MultipartPart>& parts, std::string_view boundary) {
    std::string out;
    for (const auto& part : parts) {
        out += "--";
        out += boundary;
        out += "\r\nContent-Disposition: form-data; name=\"";
        out += multipartEscapedName(part.name);
        out += '"';
        if (!part.fileName.empty()) {
            out += "; filename=\"";
            out += multipartEscapedName(part.fileName);
            out += '"';
        }
        out += "\r\n";
        if (!part.contentType.empty()) {
            out += "Content-Type: ";
            for (char c : part.contentType)
                if (c != '\r' && c != '\n') out += c;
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

std::string multipartBoundary(const std::vector<MultipartPart>& parts) {
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::random_device random;  // the system's generator: nothing outside can guess it
    std::uniform_int_distribution<size_t> pick(0, sizeof(alphabet) - 2);
    for (;;) {
        // A part may hold anything: one that holds the boundary would end
        // itself early and add parts, so a boundary found in one is drawn again.
        std::string boundary = "----guideapp";
        for (int i = 0; i < 32; ++i) boundary += alphabet[pick(random)];
        const bool inAPart = std::any_of(parts.begin(), parts.end(), [&](const MultipartPart& p) {
            return p.body.find(boundary) != std::string::npos || p.name.find(boundary) != std::string::npos ||
                   p.fileName.find(boundary) != std::string::npos;
        });
        if (!inAPart) return boundary;
    }
}
void HttpClient::prepare() {
    ensureExitGuard();
    IoThread::shared().prepare();
}

void HttpClient::waitPrepared() { IoThread::shared().waitLoaded(); }

void HttpClient::send(HttpRequest request, Completion completion) {
    ensureExitGuard();
    auto& loop = RunLoop::main();
    loop.beginWork();
    auto t = std::make_unique<Transfer>();
    t->request = std::move(request);
    t->done = std::move(completion);
    t->toMainLoop = true;
    std::string why;
    if (!IoThread::shared().submit(t, why)) failWithoutTransfer(*t, why);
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
    std::string why;
    if (!IoThread::shared().submit(t, why)) {
        t->done = nullptr;
        return performHere(*t);
    }
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return got.has_value(); });
    return std::move(*got);
}

}  // namespace plat
