#include "platform/http/HttpClient.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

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

std::string errnoText(int e) { return std::error_code(e, std::generic_category()).message(); }

// ---------------------------------------------------------------------------
// URLs

struct Url {
    bool https = false;
    std::string host;    // without the brackets of an IPv6 literal
    bool ipv6 = false;
    int port = 0;
    std::string origin;  // "scheme://host[:port]" as written, for relative redirects
    std::string target;  // path and query, "/" at least
    std::string text;    // the whole URL, without any fragment

    // Connections are kept and shared per scheme, host and port.
    std::string key() const { return (https ? "s:" : "p:") + lower(host) + ':' + std::to_string(port); }
    std::string hostHeader() const {
        std::string h = ipv6 ? '[' + host + ']' : host;
        if (port != (https ? 443 : 80)) h += ':' + std::to_string(port);
        return h;
    }
};

// http and https only; anything else, or a URL without a host, is an error.
std::optional<Url> parseUrl(std::string_view text, std::string& error) {
    if (auto hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
    text = trim(text);
    const size_t sep = text.find("://");
    Url u;
    const std::string scheme = sep == std::string_view::npos ? std::string() : lower(text.substr(0, sep));
    if (scheme == "https") {
        u.https = true;
    } else if (scheme != "http") {
        error = "unsupported URL (only http and https): " + std::string(text.substr(0, 80));
        return std::nullopt;
    }
    std::string_view rest = text.substr(sep + 3);
    const size_t authEnd = std::min(rest.find_first_of("/?"), rest.size());
    std::string_view authority = rest.substr(0, authEnd);
    std::string_view target = rest.substr(authEnd);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            error = "bad URL: " + std::string(text.substr(0, 80));
            return std::nullopt;
        }
        u.host = std::string(authority.substr(1, close - 1));
        u.ipv6 = true;
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                error = "bad URL: " + std::string(text.substr(0, 80));
                return std::nullopt;
            }
            port = after.substr(1);
        }
    } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        u.host = std::string(authority.substr(0, colon));
        port = authority.substr(colon + 1);
    } else {
        u.host = std::string(authority);
    }
    u.port = u.https ? 443 : 80;
    if (!port.empty()) {
        int p = 0;
        for (char c : port) {
            if (c < '0' || c > '9' || p > 65535) {
                p = -1;
                break;
            }
            p = p * 10 + (c - '0');
        }
        if (p <= 0 || p > 65535) {
            error = "bad port in URL: " + std::string(text.substr(0, 80));
            return std::nullopt;
        }
        u.port = p;
    }
    if (u.host.empty()) {
        error = "no host in URL: " + std::string(text.substr(0, 80));
        return std::nullopt;
    }
    u.origin = scheme + "://" + std::string(authority);
    u.target = target.empty() || target.front() == '?' ? '/' + std::string(target) : std::string(target);
    u.text = u.origin + std::string(target);
    return u;
}

// A Location header against the URL it came from.
std::string resolveLocation(const Url& base, std::string_view loc) {
    loc = trim(loc);
    size_t i = 0;
    while (i < loc.size() && (std::isalnum(static_cast<unsigned char>(loc[i])) || loc[i] == '+' || loc[i] == '-' ||
                              loc[i] == '.'))
        ++i;
    if (i > 0 && loc.substr(i, 3) == "://") return std::string(loc);
    if (loc.substr(0, 2) == "//") return (base.https ? "https:" : "http:") + std::string(loc);
    if (!loc.empty() && loc.front() == '/') return base.origin + std::string(loc);
    const std::string_view path = std::string_view(base.target).substr(0, base.target.find('?'));
    if (!loc.empty() && loc.front() == '?') return base.origin + std::string(path) + std::string(loc);
    return base.origin + std::string(path.substr(0, path.rfind('/') + 1)) + std::string(loc);
}

// ---------------------------------------------------------------------------
// Names. Numeric addresses and "localhost" are answered at once; other names
// on a resolver thread, so whoever drives the sockets (the main thread too)
// never blocks on DNS. Answers are kept 300 s.

struct Lookup {
    std::atomic<bool> done{false};
    std::vector<sockaddr_storage> addresses;  // port 0
    std::string error;
    Clock::time_point expires;
};

sockaddr_storage v4(const in_addr& a) {
    sockaddr_storage ss{};
    auto* sa = reinterpret_cast<sockaddr_in*>(&ss);
    sa->sin_family = AF_INET;
    sa->sin_addr = a;
    return ss;
}

sockaddr_storage v6(const in6_addr& a) {
    sockaddr_storage ss{};
    auto* sa = reinterpret_cast<sockaddr_in6*>(&ss);
    sa->sin6_family = AF_INET6;
    sa->sin6_addr = a;
    return ss;
}

bool resolveInline(const std::string& host, Lookup& out) {
    in_addr a4{};
    in6_addr a6{};
    if (inet_pton(AF_INET, host.c_str(), &a4) == 1) {
        out.addresses.push_back(v4(a4));
    } else if (inet_pton(AF_INET6, host.c_str(), &a6) == 1) {
        out.addresses.push_back(v6(a6));
    } else if (iequals(host, "localhost")) {
        a4.s_addr = htonl(INADDR_LOOPBACK);
        out.addresses.push_back(v4(a4));
        out.addresses.push_back(v6(in6addr_loopback));
    } else {
        return false;
    }
    out.done.store(true, std::memory_order_release);
    return true;
}

void resolveBlocking(const std::string& host, Lookup& out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (rc == 0) {
        for (addrinfo* ai = list; ai; ai = ai->ai_next) {
            if ((ai->ai_family != AF_INET && ai->ai_family != AF_INET6) || ai->ai_addrlen > sizeof(sockaddr_storage))
                continue;
            sockaddr_storage ss{};
            std::memcpy(&ss, ai->ai_addr, ai->ai_addrlen);
            out.addresses.push_back(ss);
        }
        freeaddrinfo(list);
    }
    if (out.addresses.empty()) out.error = "could not resolve host " + host;
    out.expires = Clock::now() + std::chrono::seconds(300);
    out.done.store(true, std::memory_order_release);
}

class Resolver {
public:
    explicit Resolver(std::function<void()> wake) : wake_(std::move(wake)) {}

    // The lookup for host, finished or under way. Tools resolving on their own
    // thread (blocking) wait for it here.
    std::shared_ptr<Lookup> lookup(const std::string& host, bool blocking) {
        auto l = std::make_shared<Lookup>();
        if (resolveInline(host, *l)) return l;
        const std::string key = lower(host);
        std::lock_guard<std::mutex> lock(mu_);
        auto it = cache_.find(key);
        if (it != cache_.end()) {
            Lookup& old = *it->second;
            if (!old.done.load(std::memory_order_acquire)) return it->second;
            if (old.error.empty() && Clock::now() < old.expires) return it->second;
        }
        cache_[key] = l;
        if (blocking) {
            resolveBlocking(host, *l);
            return l;
        }
        queue_.emplace_back(host, l);
        if (!started_) {
            try {
                // Detached: a lookup may still hang in the system's resolver at exit.
                std::thread([this] { run(); }).detach();
                started_ = true;
            } catch (const std::system_error&) {
                queue_.pop_back();
                l->error = "could not start the name resolver";
                l->done.store(true, std::memory_order_release);
                return l;
            }
        }
        cv_.notify_one();
        return l;
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mu_);
        for (;;) {
            cv_.wait(lock, [&] { return !queue_.empty(); });
            auto [host, l] = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            resolveBlocking(host, *l);
            wake_();
            lock.lock();
        }
    }

    std::function<void()> wake_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::map<std::string, std::shared_ptr<Lookup>> cache_;
    std::deque<std::pair<std::string, std::shared_ptr<Lookup>>> queue_;
    bool started_ = false;
};

// ---------------------------------------------------------------------------
// TLS through OpenSSL's libssl, opened on the first https URL so that a run
// speaking only plain http never maps it.

struct Ssl {
#define GUIDE_SSL_FN(name) decltype(&::name) name = nullptr;
    GUIDE_SSL_FN(TLS_client_method)
    GUIDE_SSL_FN(SSL_CTX_new)
    GUIDE_SSL_FN(SSL_CTX_free)
    GUIDE_SSL_FN(SSL_CTX_set_default_verify_paths)
    GUIDE_SSL_FN(SSL_CTX_set_verify)
    GUIDE_SSL_FN(SSL_CTX_ctrl)
    GUIDE_SSL_FN(SSL_new)
    GUIDE_SSL_FN(SSL_free)
    GUIDE_SSL_FN(SSL_set_fd)
    GUIDE_SSL_FN(SSL_set1_host)
    GUIDE_SSL_FN(SSL_ctrl)
    GUIDE_SSL_FN(SSL_get0_param)
    GUIDE_SSL_FN(SSL_connect)
    GUIDE_SSL_FN(SSL_read)
    GUIDE_SSL_FN(SSL_write)
    GUIDE_SSL_FN(SSL_get_error)
    GUIDE_SSL_FN(SSL_shutdown)
    GUIDE_SSL_FN(SSL_get_verify_result)
    // libcrypto's, reached through libssl (which needs it).
    GUIDE_SSL_FN(ERR_get_error)
    GUIDE_SSL_FN(ERR_clear_error)
    GUIDE_SSL_FN(ERR_error_string_n)
    GUIDE_SSL_FN(X509_verify_cert_error_string)
    GUIDE_SSL_FN(X509_VERIFY_PARAM_set1_ip_asc)
#undef GUIDE_SSL_FN
    std::string loadError;

    // Null with error set when libssl cannot be used.
    static Ssl* get(std::string& error) {
        static Ssl* ssl = [] {
            auto* s = new Ssl;
            s->load();
            return s;
        }();
        if (!ssl->loadError.empty()) {
            error = ssl->loadError;
            return nullptr;
        }
        return ssl;
    }

    // The client context: the system's trusted roots, peers verified. Made
    // again when SSL_CERT_FILE or SSL_CERT_DIR change, as OpenSSL reads them
    // when the roots are loaded. The driver only.
    SSL_CTX* context(std::string& error) {
        const char* file = std::getenv("SSL_CERT_FILE");
        const char* dir = std::getenv("SSL_CERT_DIR");
        std::string env = std::string(file ? file : "") + '\n' + (dir ? dir : "");
        if (ctx_ && env == ctxEnv_) return ctx_;
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        if (!ctx) {
            error = "could not set up TLS";
            return nullptr;
        }
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_default_verify_paths(ctx);
        SSL_CTX_ctrl(ctx, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
        SSL_CTX_ctrl(ctx, SSL_CTRL_MODE, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER, nullptr);
        // Live connections hold their own reference to the old one.
        if (ctx_) SSL_CTX_free(ctx_);
        ctx_ = ctx;
        ctxEnv_ = std::move(env);
        return ctx_;
    }

private:
    void load() {
        void* lib = dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            loadError = "TLS is not available: could not load libssl.so.3";
            return;
        }
        bool ok = true;
        auto sym = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            if (!fn) ok = false;
        };
#define GUIDE_SSL_SYM(name) sym(name, #name);
        GUIDE_SSL_SYM(TLS_client_method)
        GUIDE_SSL_SYM(SSL_CTX_new)
        GUIDE_SSL_SYM(SSL_CTX_free)
        GUIDE_SSL_SYM(SSL_CTX_set_default_verify_paths)
        GUIDE_SSL_SYM(SSL_CTX_set_verify)
        GUIDE_SSL_SYM(SSL_CTX_ctrl)
        GUIDE_SSL_SYM(SSL_new)
        GUIDE_SSL_SYM(SSL_free)
        GUIDE_SSL_SYM(SSL_set_fd)
        GUIDE_SSL_SYM(SSL_set1_host)
        GUIDE_SSL_SYM(SSL_ctrl)
        GUIDE_SSL_SYM(SSL_get0_param)
        GUIDE_SSL_SYM(SSL_connect)
        GUIDE_SSL_SYM(SSL_read)
        GUIDE_SSL_SYM(SSL_write)
        GUIDE_SSL_SYM(SSL_get_error)
        GUIDE_SSL_SYM(SSL_shutdown)
        GUIDE_SSL_SYM(SSL_get_verify_result)
        GUIDE_SSL_SYM(ERR_get_error)
        GUIDE_SSL_SYM(ERR_clear_error)
        GUIDE_SSL_SYM(ERR_error_string_n)
        GUIDE_SSL_SYM(X509_verify_cert_error_string)
        GUIDE_SSL_SYM(X509_VERIFY_PARAM_set1_ip_asc)
#undef GUIDE_SSL_SYM
        if (!ok) loadError = "TLS is not available: libssl.so.3 lacks a function this program needs";
    }

    SSL_CTX* ctx_ = nullptr;
    std::string ctxEnv_;
};

std::string opensslErrorText(const Ssl& lib) {
    const unsigned long e = lib.ERR_get_error();
    lib.ERR_clear_error();
    if (e == 0) return "connection dropped";
    char buf[256];
    lib.ERR_error_string_n(e, buf, sizeof buf);
    return buf;
}

// ---------------------------------------------------------------------------
// Connections

enum class Io { Done, Again, Eof, Failed };

struct Conn {
    int fd = -1;
    SSL* ssl = nullptr;
    Ssl* lib = nullptr;
    std::string key;
    Clock::time_point lastUsed;
    bool wantWrite = false;  // what the last call that could not go on waits for
    std::string error;

    Conn() = default;
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;
    ~Conn() {
        if (ssl) {
            lib->SSL_shutdown(ssl);  // a courtesy; never waited for
            lib->SSL_free(ssl);
            lib->ERR_clear_error();
        }
        if (fd >= 0) ::close(fd);
    }

    // What an SSL call that returned rc means.
    Io sslOutcome(int rc) {
        const int e = lib->SSL_get_error(ssl, rc);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            wantWrite = e == SSL_ERROR_WANT_WRITE;
            return Io::Again;
        }
        if (e == SSL_ERROR_ZERO_RETURN) return Io::Eof;
        error = e == SSL_ERROR_SYSCALL && errno != 0 ? errnoText(errno) : opensslErrorText(*lib);
        lib->ERR_clear_error();
        return Io::Failed;
    }

    Io read(char* buf, size_t cap, size_t& got) {
        got = 0;
        if (ssl) {
            lib->ERR_clear_error();
            errno = 0;
            const int rc = lib->SSL_read(ssl, buf, static_cast<int>(std::min<size_t>(cap, 1 << 30)));
            if (rc > 0) {
                got = static_cast<size_t>(rc);
                return Io::Done;
            }
            return sslOutcome(rc);
        }
        for (;;) {
            const ssize_t n = ::recv(fd, buf, cap, 0);
            if (n > 0) {
                got = static_cast<size_t>(n);
                return Io::Done;
            }
            if (n == 0) return Io::Eof;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                wantWrite = false;
                return Io::Again;
            }
            error = errnoText(errno);
            return errno == ECONNRESET ? Io::Eof : Io::Failed;
        }
    }

    Io write(const char* data, size_t len, size_t& sent) {
        sent = 0;
        if (ssl) {
            lib->ERR_clear_error();
            errno = 0;
            const int rc = lib->SSL_write(ssl, data, static_cast<int>(std::min<size_t>(len, 1 << 30)));
            if (rc > 0) {
                sent = static_cast<size_t>(rc);
                return Io::Done;
            }
            return sslOutcome(rc);
        }
        for (;;) {
            // MSG_NOSIGNAL: a peer gone mid-send is an error, not a signal.
            const ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
            if (n >= 0) {
                sent = static_cast<size_t>(n);
                return Io::Done;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                wantWrite = true;
                return Io::Again;
            }
            error = errnoText(errno);
            return Io::Failed;
        }
    }

    // A kept connection the server closed (or wrote to unasked) is not used again.
    bool stillOpen() {
        char c;
        const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        // TLS servers send session tickets after an answer; plain ones send nothing unasked.
        return ssl != nullptr;
    }
};

// ---------------------------------------------------------------------------
// Transfers

enum class Phase { Resolve, Connect, Handshake, Send, Head, Body };
enum class BodyMode { None, Length, Chunked, ToClose };
enum class Chunk { Size, Data, DataEnd, Trailer };

// One request in flight: what was asked, what is arriving, and who hears of the end.
struct Transfer {
    HttpRequest request;
    HttpResponse response;
    std::function<void(HttpResponse)> done;
    // done is posted to the main run loop (and the loop's work ended); otherwise
    // it runs on the thread that ran the transfer.
    bool toMainLoop = false;

    // Progress, set by the driver.
    bool started = false;
    std::string method;
    bool sendBody = false;  // false once a redirect turned it into a GET
    Url url;
    int redirects = 0;
    bool stripCredentials = false;  // redirected to another host or port
    Clock::time_point deadline = Clock::time_point::max();
    Phase phase = Phase::Resolve;
    std::shared_ptr<Lookup> lookup;
    size_t nextAddress = 0;
    std::string connectError;
    std::unique_ptr<Conn> conn;
    bool reused = false;      // on a kept connection
    bool repeated = false;    // sent again once after a kept connection closed
    bool heard = false;       // any answer byte on this connection
    std::string out;
    size_t outPos = 0;
    std::string in;  // the answer head, or a chunk line, as it arrives
    int status = 0;
    bool keepAlive = true;
    BodyMode mode = BodyMode::None;
    uint64_t remaining = 0;
    Chunk chunk = Chunk::Size;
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

void failWithoutTransfer(Transfer& t, const char* why) {
    t.response.transportError = true;
    t.response.error = why;
    report(t);
}

bool idempotent(const std::string& method) { return method == "GET" || method == "HEAD"; }

constexpr size_t kMaxHeadBytes = 256 * 1024;
constexpr size_t kMaxKept = 16;
// A connection idle longer than common servers keep theirs is not reused:
// sending into one the server is just closing would fail a form.
constexpr auto kMaxIdle = std::chrono::seconds(4);
constexpr int kMaxRedirects = 10;

// The caller's header lines, built once and reused while requests carry the
// same headers (they mostly do). The driver only.
class HeaderBlock {
public:
    const std::string& get(const HeaderList& headers) {
        if (!built_ || headers != headers_) build(headers);
        return text_;
    }
    bool hasAccept = false, hasContentType = false, hasHost = false;
    // What goes to another host than the one first asked: no credentials, and its own Host.
    std::string withoutCredentials;

private:
    void build(const HeaderList& headers) {
        headers_ = headers;
        built_ = true;
        text_.clear();
        withoutCredentials.clear();
        hasAccept = hasContentType = hasHost = false;
        std::string line;
        for (const auto& [name, value] : headers) {
            const std::string_view n = trim(name);
            // Lengths are the client's to state, and a body never waits for a 100 Continue.
            if (n.empty() || iequals(n, "Expect") || iequals(n, "Content-Length") ||
                iequals(n, "Transfer-Encoding"))
                continue;
            hasAccept |= iequals(n, "Accept");
            hasContentType |= iequals(n, "Content-Type");
            hasHost |= iequals(n, "Host");
            line.clear();
            appendOneLine(line, n);
            line += ':';
            if (!value.empty()) {
                line += ' ';
                appendOneLine(line, value);
            }
            line += "\r\n";
            text_ += line;
            if (!iequals(n, "Cookie") && !iequals(n, "Authorization") && !iequals(n, "Host")) withoutCredentials += line;
        }
    }

    bool built_ = false;
    HeaderList headers_;
    std::string text_;
};

// Every transfer of one driver at a time: sockets, kept connections, names.
// Each call moves every transfer on as far as it goes without waiting; poll()
// waits for any of them, or a wake-up.
class Engine {
public:
    explicit Engine(bool blockingNames) : blockingNames_(blockingNames), resolver_([this] { wakeup(); }) {
        wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    bool usable() const { return wakeFd_ >= 0; }
    bool empty() const { return running_.empty(); }
    size_t size() const { return running_.size(); }

    // Any thread: ends a poll() under way, or the next one at once.
    void wakeup() {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }

    void add(std::unique_ptr<Transfer> t) { running_.push_back(std::move(t)); }

    // Moves every transfer on; those finished are handed back.
    std::vector<std::unique_ptr<Transfer>> perform() {
        std::vector<std::unique_ptr<Transfer>> finished;
        for (size_t i = 0; i < running_.size();) {
            Transfer& t = *running_[i];
            bool over = false;
            if (!t.started) over = !begin(t);
            if (!over) over = advance(t);
            if (!over && Clock::now() >= t.deadline) {
                fail(t, "timed out after " + std::to_string(static_cast<long long>(t.request.timeoutSeconds * 1000)) +
                            " ms");
                t.response.timedOut = true;
                over = true;
            }
            if (over) {
                finished.push_back(std::move(running_[i]));
                running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        return finished;
    }

    // Waits at most maxMs for a socket, a deadline or a wake-up.
    void poll(int maxMs) {
        fds_.clear();
        fds_.push_back({wakeFd_, POLLIN, 0});
        auto nearest = Clock::time_point::max();
        for (auto& t : running_) {
            nearest = std::min(nearest, t->deadline);
            if (!t->conn || t->phase == Phase::Resolve) continue;
            const bool out = t->phase == Phase::Connect || t->conn->wantWrite;
            fds_.push_back({t->conn->fd, static_cast<short>(out ? POLLOUT : POLLIN), 0});
        }
        int ms = maxMs;
        if (nearest != Clock::time_point::max()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(nearest - Clock::now()).count();
            ms = static_cast<int>(std::clamp<long long>(left, 0, maxMs));
        }
        if (::poll(fds_.data(), fds_.size(), ms) > 0 && (fds_[0].revents & POLLIN)) {
            uint64_t n;
            [[maybe_unused]] ssize_t r = ::read(wakeFd_, &n, sizeof n);
        }
    }

    // What still runs is aborted and handed back.
    std::vector<std::unique_ptr<Transfer>> abortAll(const std::string& why) {
        std::vector<std::unique_ptr<Transfer>> out;
        for (auto& t : running_) {
            fail(*t, why);
            out.push_back(std::move(t));
        }
        running_.clear();
        return out;
    }

    void closeIdle() { kept_.clear(); }

private:
    // Sets up the first request; false when it failed at once.
    bool begin(Transfer& t) {
        t.started = true;
        const HttpRequest& req = t.request;
        for (char c : req.method) t.method += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (t.method.empty()) t.method = req.body.empty() ? "GET" : "POST";
        t.sendBody = t.method != "GET" && t.method != "HEAD" && (t.method == "POST" || !req.body.empty());
        if (req.timeoutSeconds > 0)
            t.deadline = Clock::now() + std::chrono::microseconds(static_cast<long long>(
                                            std::min(req.timeoutSeconds, 1e9) * 1e6));
        std::string error;
        auto url = parseUrl(req.url, error);
        if (!url) {
            fail(t, error);
            return false;
        }
        t.url = std::move(*url);
        t.response.effectiveUrl = t.url.text;
        return go(t);
    }

    // Puts the request for t.url on a kept connection or starts a new one.
    bool go(Transfer& t) {
        t.conn.reset();
        t.heard = false;
        t.status = 0;
        t.in.clear();
        t.response.headers.clear();
        t.response.body.clear();
        buildRequest(t);
        if (t.url.https) {
            std::string error;
            if (!Ssl::get(error)) {
                fail(t, error);
                return false;
            }
        }
        if (!t.repeated) {
            if (auto conn = takeKept(t.url.key())) {
                t.conn = std::move(conn);
                t.reused = true;
                t.phase = Phase::Send;
                return true;
            }
        }
        t.reused = false;
        t.phase = Phase::Resolve;
        t.lookup = resolver_.lookup(t.url.host, blockingNames_);
        t.nextAddress = 0;
        t.connectError.clear();
        return true;
    }

    std::unique_ptr<Conn> takeKept(const std::string& key) {
        const auto now = Clock::now();
        for (size_t i = kept_.size(); i-- > 0;) {
            if (kept_[i]->key != key) continue;
            std::unique_ptr<Conn> c = std::move(kept_[i]);
            kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
            if (now - c->lastUsed <= kMaxIdle && c->stillOpen()) return c;
        }
        return nullptr;
    }

    void keep(std::unique_ptr<Conn> c) {
        c->lastUsed = Clock::now();
        c->wantWrite = false;
        if (kept_.size() >= kMaxKept) kept_.erase(kept_.begin());
        kept_.push_back(std::move(c));
    }

    void buildRequest(Transfer& t) {
        std::string& o = t.out;
        o.clear();
        t.outPos = 0;
        const std::string& own = headers_.get(t.request.headers);
        o += t.method;
        o += ' ';
        // The path is sent as given; only bytes that would break the line are escaped.
        for (char c : t.url.target) {
            if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
                o += hex;
            } else {
                o += c;
            }
        }
        o += " HTTP/1.1\r\n";
        if (!headers_.hasHost || t.stripCredentials) {
            o += "Host: ";
            o += t.url.hostHeader();
            o += "\r\n";
        }
        o += t.stripCredentials ? headers_.withoutCredentials : own;
        if (!headers_.hasAccept) o += "Accept: */*\r\n";
        if (t.sendBody) {
            const std::string& body = t.request.body;
            if (!headers_.hasContentType) o += "Content-Type: application/x-www-form-urlencoded\r\n";
            o += "Content-Length: ";
            o += std::to_string(body.size());
            o += "\r\n\r\n";
            o += body;
        } else {
            o += "\r\n";
        }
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
        t.conn.reset();
    }

    void failTooLarge(Transfer& t) {
        fail(t, tooLargeText(t.request.maxBodyBytes));
        t.response.tooLarge = true;
    }

    // A kept connection that closed before any answer byte: GET and HEAD go
    // again once on a new one; a form (a sign-in, an order) may have reached
    // the server already, so anything else fails. True when t is over.
    bool closedEarly(Transfer& t, const std::string& why) {
        if (t.reused && !t.heard) {
            if (!idempotent(t.method) || t.repeated) {
                fail(t, "connection closed before an answer");
                return true;
            }
            t.repeated = true;
            return !go(t);
        }
        fail(t, why.empty() ? "connection closed before an answer" : why);
        return true;
    }

    // Runs t until it must wait; true when it is over.
    bool advance(Transfer& t) {
        for (;;) {
            switch (t.phase) {
            case Phase::Resolve:
                if (!t.lookup->done.load(std::memory_order_acquire)) return false;
                if (!t.lookup->error.empty()) {
                    fail(t, t.lookup->error);
                    return true;
                }
                if (!connectNext(t)) return true;
                break;
            case Phase::Connect: {
                pollfd p{t.conn->fd, POLLOUT, 0};
                if (::poll(&p, 1, 0) <= 0) return false;
                int err = 0;
                socklen_t len = sizeof err;
                getsockopt(t.conn->fd, SOL_SOCKET, SO_ERROR, &err, &len);
                if (err != 0) {
                    t.connectError = errnoText(err);
                    if (!connectNext(t)) return true;
                    break;
                }
                if (!connected(t)) return true;
                break;
            }
            case Phase::Handshake: {
                Conn& c = *t.conn;
                c.lib->ERR_clear_error();
                const int rc = c.lib->SSL_connect(c.ssl);
                if (rc == 1) {
                    t.phase = Phase::Send;
                    break;
                }
                const Io io = c.sslOutcome(rc);
                if (io == Io::Again) return false;
                std::string why = "TLS handshake with " + t.url.host + " failed";
                const long verify = c.lib->SSL_get_verify_result(c.ssl);
                if (verify != X509_V_OK)
                    why += ": certificate not trusted (" + std::string(c.lib->X509_verify_cert_error_string(verify)) + ')';
                else if (!c.error.empty())
                    why += ": " + c.error;
                fail(t, why);
                return true;
            }
            case Phase::Send: {
                size_t sent = 0;
                const Io io = t.conn->write(t.out.data() + t.outPos, t.out.size() - t.outPos, sent);
                if (io == Io::Again) return false;
                if (io != Io::Done) {
                    if (closedEarly(t, "could not send the request: " + t.conn->error)) return true;
                    break;
                }
                t.outPos += sent;
                if (t.outPos == t.out.size()) {
                    t.phase = Phase::Head;
                    t.conn->wantWrite = false;
                }
                break;
            }
            case Phase::Head:
            case Phase::Body: {
                size_t got = 0;
                const Io io = t.conn->read(buf_, sizeof buf_, got);
                if (io == Io::Again) return false;
                if (io == Io::Done) {
                    t.heard = true;
                    if (const int r = feed(t, buf_, got); r != 0) return r > 0 ? finishAnswer(t) : true;
                    break;
                }
                // The end of the stream.
                if (t.phase == Phase::Body && t.mode == BodyMode::ToClose && io == Io::Eof) {
                    t.keepAlive = false;
                    return finishAnswer(t);
                }
                if (t.phase == Phase::Head) {
                    if (closedEarly(t, t.conn->error)) return true;
                    break;
                }
                fail(t, "connection closed in the middle of the answer");
                return true;
            }
            }
        }
    }

    // Starts a connection to the next address; false when none is left.
    bool connectNext(Transfer& t) {
        t.conn.reset();
        const auto& addrs = t.lookup->addresses;
        while (t.nextAddress < addrs.size()) {
            sockaddr_storage ss = addrs[t.nextAddress++];
            socklen_t len;
            if (ss.ss_family == AF_INET) {
                reinterpret_cast<sockaddr_in*>(&ss)->sin_port = htons(static_cast<uint16_t>(t.url.port));
                len = sizeof(sockaddr_in);
            } else {
                reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port = htons(static_cast<uint16_t>(t.url.port));
                len = sizeof(sockaddr_in6);
            }
            const int fd = ::socket(ss.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                t.connectError = errnoText(errno);
                continue;
            }
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto conn = std::make_unique<Conn>();
            conn->fd = fd;
            conn->key = t.url.key();
            int rc;
            do {
                rc = ::connect(fd, reinterpret_cast<sockaddr*>(&ss), len);
            } while (rc != 0 && errno == EINTR);
            if (rc != 0 && errno != EINPROGRESS) {
                t.connectError = errnoText(errno);
                continue;
            }
            t.conn = std::move(conn);
            t.conn->wantWrite = true;
            if (rc == 0) return connected(t);
            t.phase = Phase::Connect;
            return true;
        }
        fail(t, "could not connect to " + t.url.host + " port " + std::to_string(t.url.port) +
                    (t.connectError.empty() ? std::string() : ": " + t.connectError));
        return false;
    }

    // The socket is open: TLS next, or the request.
    bool connected(Transfer& t) {
        t.conn->wantWrite = false;
        if (!t.url.https) {
            t.phase = Phase::Send;
            return true;
        }
        std::string error;
        Ssl* lib = Ssl::get(error);
        SSL_CTX* ctx = lib ? lib->context(error) : nullptr;
        SSL* ssl = ctx ? lib->SSL_new(ctx) : nullptr;
        if (!ssl) {
            fail(t, error.empty() ? "could not set up TLS" : error);
            return false;
        }
        Conn& c = *t.conn;
        c.lib = lib;
        c.ssl = ssl;
        lib->SSL_set_fd(ssl, c.fd);
        in6_addr a6{};
        in_addr a4{};
        const bool literal = inet_pton(AF_INET, t.url.host.c_str(), &a4) == 1 ||
                             inet_pton(AF_INET6, t.url.host.c_str(), &a6) == 1;
        bool ok;
        if (literal) {
            // An address is checked against the certificate's addresses, and is no server name.
            ok = lib->X509_VERIFY_PARAM_set1_ip_asc(lib->SSL_get0_param(ssl), t.url.host.c_str()) == 1;
        } else {
            ok = lib->SSL_set1_host(ssl, t.url.host.c_str()) == 1 &&
                 lib->SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                               const_cast<char*>(t.url.host.c_str())) == 1;
        }
        if (!ok) {
            fail(t, "could not set up TLS for " + t.url.host);
            return false;
        }
        t.phase = Phase::Handshake;
        return true;
    }

    // Takes answer bytes: 0 wants more, 1 the answer is whole, -1 t failed.
    int feed(Transfer& t, const char* p, size_t n) {
        if (t.phase == Phase::Head) {
            t.in.append(p, n);
            for (;;) {
                size_t end = t.in.find("\r\n\r\n");
                size_t skip = 4;
                const size_t bare = t.in.find("\n\n");
                if (bare != std::string::npos && (end == std::string::npos || bare < end)) {
                    end = bare;
                    skip = 2;
                }
                if (end == std::string::npos) {
                    if (t.in.size() > kMaxHeadBytes) {
                        fail(t, "answer headers too large");
                        return -1;
                    }
                    return 0;
                }
                const std::string head = t.in.substr(0, end);
                t.in.erase(0, end + skip);
                if (!parseHead(t, head)) return -1;
                if (t.status >= 100 && t.status < 200 && t.status != 101) continue;  // an interim answer
                break;
            }
            if (t.mode == BodyMode::None) return 1;
            t.phase = Phase::Body;
            std::string rest;
            rest.swap(t.in);
            return rest.empty() ? 0 : body(t, rest.data(), rest.size());
        }
        return body(t, p, n);
    }

    bool parseHead(Transfer& t, std::string_view head) {
        HeaderList& headers = t.response.headers;
        headers.clear();
        size_t pos = 0;
        auto nextLine = [&](std::string_view& line) {
            if (pos > head.size()) return false;
            size_t nl = head.find('\n', pos);
            if (nl == std::string_view::npos) nl = head.size();
            line = head.substr(pos, nl - pos);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            pos = nl + 1;
            return true;
        };
        std::string_view line;
        nextLine(line);
        // "HTTP/1.1 200 OK"
        if (line.size() < 12 || line.substr(0, 5) != "HTTP/" || line[8] != ' ' ||
            !std::isdigit(static_cast<unsigned char>(line[9])) || !std::isdigit(static_cast<unsigned char>(line[10])) ||
            !std::isdigit(static_cast<unsigned char>(line[11]))) {
            fail(t, "the server's answer is not HTTP");
            return false;
        }
        const bool http10 = line.substr(5, 3) == "1.0";
        t.status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
        while (nextLine(line)) {
            if (line.empty()) continue;
            if (line.front() == ' ' || line.front() == '\t') {
                // A folded line continues the header before it.
                if (!headers.empty()) {
                    headers.back().second += ' ';
                    headers.back().second += trim(line);
                }
            } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
                headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
            }
        }
        // Connection: close ends it; an HTTP/1.0 server keeps it only when it says so.
        const std::string connection = lower(t.response.header("Connection"));
        t.keepAlive = http10 ? connection.find("keep-alive") != std::string::npos
                             : connection.find("close") == std::string::npos;
        t.mode = BodyMode::None;
        if (t.status < 200 || t.status == 204 || t.status == 304 || t.method == "HEAD") {
            if (t.status == 101) t.keepAlive = false;
            return true;
        }
        const std::string te = lower(t.response.header("Transfer-Encoding"));
        const std::string cl = t.response.header("Content-Length");
        if (te.size() >= 7 && te.compare(te.size() - 7, 7, "chunked") == 0) {
            t.mode = BodyMode::Chunked;
            t.chunk = Chunk::Size;
        } else if (!cl.empty()) {
            uint64_t v = 0;
            for (char c : cl) {
                if (c < '0' || c > '9' || v > (uint64_t(1) << 50)) {
                    fail(t, "the server's answer has a bad Content-Length");
                    return false;
                }
                v = v * 10 + static_cast<uint64_t>(c - '0');
            }
            const size_t cap = t.request.maxBodyBytes;
            if (cap > 0 && v > cap) {
                failTooLarge(t);
                return false;
            }
            t.remaining = v;
            t.mode = v == 0 ? BodyMode::None : BodyMode::Length;
            if (v > 0 && v <= (64u << 20)) t.response.body.reserve(static_cast<size_t>(v));
        } else {
            t.mode = BodyMode::ToClose;
            t.keepAlive = false;
        }
        return true;
    }

    bool append(Transfer& t, const char* p, size_t n) {
        const size_t cap = t.request.maxBodyBytes;
        if (cap > 0 && t.response.body.size() + n > cap) {
            failTooLarge(t);
            return false;
        }
        t.response.body.append(p, n);
        return true;
    }

    // Body bytes: 0 wants more, 1 whole, -1 failed.
    int body(Transfer& t, const char* p, size_t n) {
        switch (t.mode) {
        case BodyMode::None:
            return 1;
        case BodyMode::ToClose:
            return append(t, p, n) ? 0 : -1;
        case BodyMode::Length: {
            const size_t take = static_cast<size_t>(std::min<uint64_t>(t.remaining, n));
            if (!append(t, p, take)) return -1;
            t.remaining -= take;
            if (take < n) t.keepAlive = false;  // more than announced
            return t.remaining == 0 ? 1 : 0;
        }
        case BodyMode::Chunked:
            break;
        }
        while (n > 0) {
            if (t.chunk == Chunk::Data) {
                const size_t take = static_cast<size_t>(std::min<uint64_t>(t.remaining, n));
                if (!append(t, p, take)) return -1;
                t.remaining -= take;
                p += take;
                n -= take;
                if (t.remaining == 0) t.chunk = Chunk::DataEnd;
                continue;
            }
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', n));
            const size_t take = nl ? static_cast<size_t>(nl - p) + 1 : n;
            t.in.append(p, take);
            p += take;
            n -= take;
            if (!nl) {
                if (t.in.size() > 8192) {
                    fail(t, "the server's chunked answer is malformed");
                    return -1;
                }
                continue;
            }
            std::string_view line = trim(t.in);
            switch (t.chunk) {
            case Chunk::Size: {
                uint64_t size = 0;
                size_t digits = 0;
                for (char c : line) {
                    const int d = std::isdigit(static_cast<unsigned char>(c))       ? c - '0'
                                  : (c >= 'a' && c <= 'f')                          ? c - 'a' + 10
                                  : (c >= 'A' && c <= 'F')                          ? c - 'A' + 10
                                                                                    : -1;
                    if (d < 0) break;
                    if (++digits > 15) break;
                    size = size * 16 + static_cast<uint64_t>(d);
                }
                if (digits == 0 || digits > 15) {
                    fail(t, "the server's chunked answer is malformed");
                    return -1;
                }
                t.remaining = size;
                t.chunk = size == 0 ? Chunk::Trailer : Chunk::Data;
                break;
            }
            case Chunk::DataEnd:
                if (!line.empty()) {
                    fail(t, "the server's chunked answer is malformed");
                    return -1;
                }
                t.chunk = Chunk::Size;
                break;
            case Chunk::Trailer:
                if (line.empty()) {
                    t.in.clear();
                    if (n > 0) t.keepAlive = false;
                    return 1;
                }
                break;
            case Chunk::Data:
                break;
            }
            t.in.clear();
        }
        return 0;
    }

    // The answer is whole: the connection is kept or closed, and a redirect
    // followed. True when t is over.
    bool finishAnswer(Transfer& t) {
        if (t.keepAlive && t.conn) keep(std::move(t.conn));
        t.conn.reset();
        t.response.status = t.status;
        const int s = t.status;
        const bool redirect = s == 301 || s == 302 || s == 303 || s == 307 || s == 308;
        const std::string location = redirect && t.request.followRedirects ? t.response.header("Location") : "";
        if (location.empty()) return true;
        if (++t.redirects > kMaxRedirects) {
            fail(t, "more than " + std::to_string(kMaxRedirects) + " redirects");
            return true;
        }
        std::string error;
        auto next = parseUrl(resolveLocation(t.url, location), error);
        if (!next) {
            fail(t, "redirect refused: " + error);
            return true;
        }
        if (s == 303 && t.method != "HEAD") {
            t.method = "GET";
            t.sendBody = false;
        } else if ((s == 301 || s == 302) && t.method == "POST") {
            t.method = "GET";
            t.sendBody = false;
        }
        // Credentials are for the host they were meant for.
        if (next->https != t.url.https || !iequals(next->host, t.url.host) || next->port != t.url.port)
            t.stripCredentials = true;
        t.url = std::move(*next);
        t.response.effectiveUrl = t.url.text;
        t.repeated = false;
        return !go(t);
    }

    bool blockingNames_;
    int wakeFd_ = -1;
    Resolver resolver_;
    HeaderBlock headers_;
    std::vector<std::unique_ptr<Transfer>> running_;
    std::vector<std::unique_ptr<Conn>> kept_;  // oldest first
    std::vector<pollfd> fds_;
    char buf_[64 * 1024];
};

// The one I/O thread: one engine runs every transfer, so connections stay
// open between requests and are reused, and resolved names are cached.
//
// While the main thread idles with requests running, it drives the engine
// itself, in place of its run loop's sleep (wait() below): an answer then
// wakes it directly, as a blocking request would, rather than waking this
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
                    engine_.wakeup();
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
            engine_.wakeup();
        else
            ioCv_.notify_one();
        closed_.wait_for(lock, std::chrono::seconds(2), [&] { return closeDone_ >= asked || stopping.load(); });
    }

    // At exit: in-flight transfers abort and report, then the thread is joined.
    void stop() {
        std::thread t;
        {
            std::lock_guard<std::mutex> lock(mu_);
            stopping = true;
            t.swap(thread_);
            if (driver_ != Driver::None) engine_.wakeup();
            ioCv_.notify_one();
            closed_.notify_all();
        }
        if (t.joinable()) t.join();
        // Kept connections close now, so a server in this process stops at once.
        std::lock_guard<std::mutex> lock(mu_);
        if (driver_ == Driver::None) engine_.closeIdle();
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
            if (RunLoop::main().hasPosted() || stopping.load() || engine_.empty()) break;
            const auto left = until - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) break;
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            engine_.poll(static_cast<int>(std::min<long long>(ms, 60000)));
            step();
        }
        release();
    }

    void wake() override {
        std::lock_guard<std::mutex> lock(mu_);
        if (driver_ == Driver::Main) {
            engine_.wakeup();
        } else {
            woken_ = true;
            mainCv_.notify_one();
        }
    }

private:
    enum class Driver { None, Main, Io };
    // How long transfers the main thread started may wait for it to drive
    // them before this thread does.
    static constexpr std::chrono::milliseconds kWatch{1};
    static constexpr std::chrono::milliseconds kWatchAfterUse{100};

    IoThread() : engine_(false) {}

    void setDriver(Driver d) {
        driver_ = d;
        driverNow_.store(d);
    }

    bool startLocked() {
        if (stopping) return false;
        if (thread_.joinable()) return true;
        if (!engine_.usable()) return false;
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

    // The driver only, from here on.
    void start(std::unique_ptr<Transfer> t) {
        engine_.add(std::move(t));
        running_count_.store(engine_.size());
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

    void reportAll(std::vector<std::unique_ptr<Transfer>> finished) {
        running_count_.store(engine_.size());
        for (auto& t : finished) report(*t);
    }

    // Takes what came in, moves every transfer on, and reports those finished.
    void step() {
        startIncoming();
        reportAll(engine_.perform());
    }

    // On the I/O thread, once nothing runs.
    void closeIdleIfAsked() {
        std::lock_guard<std::mutex> lock(mu_);
        if (closeDone_ >= closeAsked_ || !engine_.empty() || !incoming_.empty()) return;
        engine_.closeIdle();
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
                reportAll(engine_.abortAll("aborted: the program is exiting"));
                std::lock_guard<std::mutex> lock(mu_);
                if (incoming_.empty()) return;
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(mu_);
                if (engine_.empty() && incoming_.empty() && closeDone_ >= closeAsked_) return;
            }
            engine_.poll(1000);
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
    Engine engine_;  // touched by the driver only (wakeup() by anyone)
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

// On the calling thread with an engine of its own (when the I/O thread cannot
// run); names are resolved here, blocking.
HttpResponse performHere(std::unique_ptr<Transfer> t) {
    Engine engine(true);
    if (!engine.usable()) {
        t->response.transportError = true;
        t->response.error = "could not start a transfer";
        return std::move(t->response);
    }
    engine.add(std::move(t));
    for (;;) {
        auto finished = engine.perform();
        if (!finished.empty()) return std::move(finished.front()->response);
        // Nothing else stops this transfer at exit.
        if (stopping.load()) return std::move(engine.abortAll("aborted: the program is exiting").front()->response);
        engine.poll(100);
    }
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
        return performHere(std::move(t));
    }
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return got.has_value(); });
    return std::move(*got);
}

}  // namespace plat
