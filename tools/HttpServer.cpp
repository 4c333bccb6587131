#include "HttpServer.h"

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "platform/foundation/Text.h"

namespace sample {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) { return plat::equalsIgnoringAsciiCase(a, b); }

std::string_view trimSpace(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool isTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

bool isToken(std::string_view s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!isTokenChar(c)) return false;
    return true;
}

// "form-data; name=\"a;b\"; filename=x": the parameters after the first ';',
// names lower-cased, quoted values unquoted.
std::vector<std::pair<std::string, std::string>> parameters(std::string_view s) {
    std::vector<std::pair<std::string, std::string>> out;
    auto semi = s.find(';');
    if (semi == std::string_view::npos) return out;
    size_t i = semi + 1;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ';')) ++i;
        size_t nameStart = i;
        while (i < s.size() && s[i] != '=' && s[i] != ';') ++i;
        std::string name(trimSpace(s.substr(nameStart, i - nameStart)));
        for (auto& c : name) c = lower(c);
        std::string value;
        if (i < s.size() && s[i] == '=') {
            ++i;
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
            if (i < s.size() && s[i] == '"') {
                ++i;
                while (i < s.size() && s[i] != '"') {
                    // Only an escaped quote or backslash is an escape: browsers
                    // send Windows paths with bare backslashes.
                    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) ++i;
                    value += s[i++];
                }
                if (i < s.size()) ++i;  // closing quote
                while (i < s.size() && s[i] != ';') ++i;
            } else {
                size_t start = i;
                while (i < s.size() && s[i] != ';') ++i;
                value = std::string(trimSpace(s.substr(start, i - start)));
            }
        }
        if (!name.empty()) out.emplace_back(std::move(name), std::move(value));
    }
    return out;
}

const std::string* findParameter(const std::vector<std::pair<std::string, std::string>>& ps, std::string_view name) {
    for (const auto& p : ps)
        if (p.first == name) return &p.second;
    return nullptr;
}

// The reason phrase of the plain-text bodies this server writes itself.
const char* reasonText(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 417: return "Expectation Failed";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return status < 300 ? "OK" : status < 400 ? "Redirect" : status < 500 ? "Client Error" : "Server Error";
    }
}

}  // namespace

// ---- Request ------------------------------------------------------------------

std::string HttpServer::Request::header(std::string_view name) const {
    for (const auto& h : headers)
        if (equalsNoCase(h.first, name)) return h.second;
    return {};
}

bool HttpServer::Request::hasHeader(std::string_view name) const {
    for (const auto& h : headers)
        if (equalsNoCase(h.first, name)) return true;
    return false;
}

bool HttpServer::Request::isMultipart() const {
    std::string type = header("Content-Type");
    std::string_view t = trimSpace(std::string_view(type).substr(0, type.find(';')));
    return equalsNoCase(t, "multipart/form-data");
}

// ---- multipart ------------------------------------------------------------------

std::optional<std::vector<HttpServer::Part>> HttpServer::parseMultipart(std::string_view contentType,
                                                                        std::string_view body) {
    auto params = parameters(contentType);
    const std::string* b = findParameter(params, "boundary");
    if (!b || b->empty() || b->size() > 200) return std::nullopt;
    const std::string delimiter = "--" + *b;
    // A delimiter line is the boundary followed by "--" or by blanks and a line
    // end; the same bytes followed by anything else are content.
    auto delimiterEnds = [&](size_t at) {
        size_t i = at + delimiter.size();
        if (body.substr(i, 2) == "--") return true;
        while (i < body.size() && (body[i] == ' ' || body[i] == '\t')) ++i;
        return body.substr(i, 2) == "\r\n";
    };
    // The next delimiter line at or after `from`, preceded by a line end: where that line end starts.
    auto nextDelimiter = [&](size_t from) {
        const std::string between = "\r\n" + delimiter;
        for (size_t at = body.find(between, from); at != std::string_view::npos; at = body.find(between, at + 1))
            if (delimiterEnds(at + 2)) return at;
        return std::string_view::npos;
    };

    size_t pos;
    if (body.substr(0, delimiter.size()) == delimiter && delimiterEnds(0)) {
        pos = delimiter.size();
    } else {
        pos = nextDelimiter(0);  // after a preamble
        if (pos == std::string_view::npos) return std::nullopt;
        pos += 2 + delimiter.size();
    }

    std::vector<Part> parts;
    for (;;) {
        if (body.substr(pos, 2) == "--") return parts;  // the closing delimiter; the epilogue is ignored
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
        if (body.substr(pos, 2) != "\r\n") return std::nullopt;
        pos += 2;

        Part part;
        bool disposition = false;
        for (;;) {  // the part's headers, up to an empty line
            size_t eol = body.find("\r\n", pos);
            if (eol == std::string_view::npos) return std::nullopt;
            std::string_view line = body.substr(pos, eol - pos);
            pos = eol + 2;
            if (line.empty()) break;
            auto colon = line.find(':');
            if (colon == std::string_view::npos) return std::nullopt;
            std::string_view name = trimSpace(line.substr(0, colon));
            std::string_view value = trimSpace(line.substr(colon + 1));
            if (equalsNoCase(name, "Content-Disposition")) {
                if (!equalsNoCase(trimSpace(value.substr(0, value.find(';'))), "form-data")) return std::nullopt;
                auto ps = parameters(value);
                if (auto* n = findParameter(ps, "name")) part.name = *n;
                if (auto* f = findParameter(ps, "filename")) part.fileName = *f;
                disposition = true;
            } else if (equalsNoCase(name, "Content-Type")) {
                part.contentType = std::string(value);
            }
        }
        if (!disposition) return std::nullopt;
        size_t end = nextDelimiter(pos - 2);  // an empty body's delimiter shares the headers' last line end
        if (end == std::string_view::npos) return std::nullopt;
        if (end > pos) part.body = std::string(body.substr(pos, end - pos));
        parts.push_back(std::move(part));
        pos = end + 2 + delimiter.size();
    }
}

// ---- the server -------------------------------------------------------------------

namespace {

// The library lets an answer go only before the body or after all of it
// (its access handler may not queue one while upload data comes in), so a
// body refused on the way (one that passes its bound in chunks, or finds no
// room beside those held) is read to its end and dropped, and then answered
// 413 or 503. A chunked one that goes on past this much more is cut off.
constexpr size_t kMaxDropped = size_t(256) << 20;

// A value never starts another header.
std::string oneLine(std::string s) {
    s.erase(std::remove_if(s.begin(), s.end(), [](char ch) { return ch == '\r' || ch == '\n' || ch == '\0'; }), s.end());
    return s;
}

}  // namespace

// The bytes of bodies held by every request at once, against their bound.
struct BodyRoom {
    std::atomic<size_t> used{0};
    size_t most = 0;

    bool take(size_t n) {
        size_t now = used.load();
        do {
            if (n > most || now > most - n) return false;
        } while (!used.compare_exchange_weak(now, now + n));
        return true;
    }
    void give(size_t n) { used.fetch_sub(n); }
};

HttpServer::FileBody::~FileBody() {
    if (fd >= 0) ::close(fd);
}

// The library's thread: the next block of a file body, or the end of the
// connection once the body was cancelled or the file cannot be read.
static ssize_t readFile(void* cls, uint64_t pos, char* buf, size_t max) {
    const HttpServer::FileBody& file = **static_cast<std::shared_ptr<HttpServer::FileBody>*>(cls);
    if (file.cancelled() || pos >= file.size) return MHD_CONTENT_READER_END_WITH_ERROR;
    for (;;) {
        const ssize_t n = ::pread(file.fd, buf, std::min<uint64_t>(max, file.size - pos), off_t(pos));
        if (n < 0 && errno == EINTR) continue;
        return n > 0 ? n : MHD_CONTENT_READER_END_WITH_ERROR;
    }
}

static void freeFile(void* cls) { delete static_cast<std::shared_ptr<HttpServer::FileBody>*>(cls); }

static HttpServer::Response plainAnswer(int status, const char* text) {
    HttpServer::Response res;
    res.status = status;
    res.contentType = "text/plain; charset=utf-8";
    res.body = text;
    return res;
}

// One request, from its first line to its answer: held by the library's
// connection (as its context), by the pool while a handler runs and by a
// responder a handler keeps.
struct Exchange {
    enum class State { Reading, Waiting, Answered, Delivered };

    ~Exchange() { dropBody(); }

    // Done with the body (handled, or refused): its bytes and its room go.
    void dropBody() {
        std::string().swap(request.body);
        if (room && counted) room->give(counted);
        counted = 0;
    }

    MHD_Connection* connection = nullptr;
    HttpServer::Request request;
    std::shared_ptr<BodyRoom> room;  // where the body's bytes are counted
    size_t counted = 0;
    bool started = false;  // the head was checked
    bool tooBig = false;   // the body passed its bound
    bool noRoom = false;   // the bodies held at once would pass theirs
    size_t dropped = 0;
    size_t maxBody = 0;            // this request's bound, known from its path
    std::optional<size_t> length;  // Content-Length, when the head told it
    State state = State::Reading;  // the server's lock guards it and what follows
    HttpServer::Response response;
    bool close = false;              // the answer ends the connection
    std::atomic<bool> gone{false};   // the library is done with the connection
    std::shared_ptr<void> hold;      // the answer's (Response::hold), while the library sends it
    // While its answer is sent (run()'s loop alone): what the reader had
    // taken of the connection when last looked at, and when it last took more.
    uint64_t taken = 0;
    std::chrono::steady_clock::time_point tookAt;
};

namespace {

// What the reader's side has taken in of all that was sent on the socket
// (a count that only grows); 0 where the system cannot tell.
uint64_t takenBy(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info) return 0;
    tcp_info tcp{};
    socklen_t len = sizeof tcp;
    if (::getsockopt(info->connect_fd, IPPROTO_TCP, TCP_INFO, &tcp, &len) != 0 ||
        len < offsetof(tcp_info, tcpi_bytes_acked) + sizeof tcp.tcpi_bytes_acked)
        return 0;
    return tcp.tcpi_bytes_acked;
}

}  // namespace

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
    Impl() : wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Impl() {
        if (wakeFd >= 0) ::close(wakeFd);
    }
    Handler handler;
    Limits limits;
    std::shared_ptr<BodyRoom> bodies = std::make_shared<BodyRoom>();
    std::function<bool(const Request&)> answersLater;
    LaterHandler later;

    std::mutex mu;  // everything below
    std::condition_variable changed;
    int listenFd = -1;
    int quiescedFd = -1;  // the listening socket the library gave back, until it stops
    MHD_Daemon* daemon = nullptr;
    int epollFd = -1;  // the library's epoll set, watched by run()'s own loop; -1: the library's thread polls
    const int wakeFd;  // stop() rings it to wake that loop
    bool stopping = false;
    std::deque<std::shared_ptr<Exchange>> work;         // read whole, for the pool
    std::set<std::shared_ptr<Exchange>> waiting;        // their connections set aside until answered
    std::set<std::shared_ptr<Exchange>> answered;       // answered, until the library is done with them
    std::vector<std::thread> workers;
    int idleWorkers = 0;

    void wake() const {
        const uint64_t one = 1;
        if (wakeFd >= 0) (void)!::write(wakeFd, &one, sizeof one);
    }
    void turn(int mostMs);
    void keepReadersAlive();
    unsigned idleSeconds() const {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limits.idle + std::chrono::milliseconds(999));
        return unsigned(std::max<long long>(1, seconds.count()));
    }
    static void* begin(void* cls, const char* uri, MHD_Connection* connection);
    static MHD_Result access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                             const char* version, const char* upload, size_t* uploadSize, void** context);
    static void completed(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode why);

    int checkHead(MHD_Connection* connection, const char* method, const char* version, Exchange& ex);
    MHD_Result queue(MHD_Connection* connection, Response res, bool close);
    MHD_Result fail(MHD_Connection* connection, int status);
    void answer(const std::shared_ptr<Exchange>& ex, Response res, bool close = false);  // with mu held
    void respond(const std::shared_ptr<Exchange>& ex, Response res);
    void workLoop();
    void shutDown();
};

// The target as sent, before the library decodes it: the first thing known of a request.
void* HttpServer::Impl::begin(void* cls, const char* uri, MHD_Connection*) {
    auto* holder = new std::shared_ptr<Exchange>(std::make_shared<Exchange>());
    (*holder)->request.target = uri ? uri : "";
    (*holder)->room = static_cast<Impl*>(cls)->bodies;
    return holder;
}

void HttpServer::Impl::completed(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
    auto* holder = static_cast<std::shared_ptr<Exchange>*>(*context);
    if (!holder) return;
    // No lock here: the library may call this while it holds its own.
    (*holder)->hold.reset();
    (*holder)->gone = true;
    delete holder;
    *context = nullptr;
}

// 0 when the head can be served, else the status that refuses it.
int HttpServer::Impl::checkHead(MHD_Connection* c, const char* method, const char* version, Exchange& ex) {
    Request& req = ex.request;
    req.method = method ? method : "";
    req.version = version ? version : "";
    if (!isToken(req.method)) return 400;
    if (req.version != "HTTP/1.1" && req.version != "HTTP/1.0") return 505;
    // Only origin-form targets: "/path?query".
    if (req.target.empty() || req.target.front() != '/') return 400;
    for (unsigned char ch : req.target)
        if (ch <= 0x20 || ch == 0x7f) return 400;

    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE))
        if (info->header_size > limits.maxHead) return 431;
    struct Collect {
        std::vector<std::pair<std::string, std::string>>* headers;
        size_t most;
        bool tooMany = false;
    } collect{&req.headers, limits.maxHeaders};
    MHD_get_connection_values(
        c, MHD_HEADER_KIND,
        [](void* cls, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
            auto& into = *static_cast<Collect*>(cls);
            if (into.headers->size() >= into.most) {
                into.tooMany = true;
                return MHD_NO;
            }
            into.headers->emplace_back(key ? key : "", value ? value : "");
            return MHD_YES;
        },
        &collect);
    if (collect.tooMany) return 431;
    for (const auto& [name, value] : req.headers) {
        if (!isToken(name)) return 400;
        for (unsigned char ch : value)
            if ((ch < 0x20 && ch != '\t') || ch == 0x7f) return 400;
    }

    auto q = req.target.find('?');
    req.path = plat::percentDecode(std::string_view(req.target).substr(0, q), false);
    if (q != std::string::npos) req.query = req.target.substr(q + 1);
    ex.maxBody = limits.maxBodyOf ? std::min(limits.maxBody, limits.maxBodyOf(req.path)) : limits.maxBody;

    // The body's framing: both at once, or two codings that a proxy may read
    // one way and this server another, is how requests are smuggled past a
    // proxy, and lengths that disagree are no length at all.
    if (req.hasHeader("Transfer-Encoding")) {
        const auto codings = std::count_if(req.headers.begin(), req.headers.end(), [](const auto& h) {
            return equalsNoCase(h.first, "Transfer-Encoding");
        });
        if (codings > 1 || req.hasHeader("Content-Length")) return 400;
        if (!equalsNoCase(trimSpace(req.header("Transfer-Encoding")), "chunked")) return 501;
    } else {
        std::string length;
        for (const auto& [name, value] : req.headers) {
            if (!equalsNoCase(name, "Content-Length")) continue;
            std::string v(trimSpace(value));
            if (!length.empty() && v != length) return 400;
            length = v;
        }
        if (!std::all_of(length.begin(), length.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) return 400;
        if (!length.empty() && (length.size() > 18 || std::stoull(length) > ex.maxBody)) return 413;
        if (!length.empty()) ex.length = size_t(std::stoull(length));
    }
    return 0;
}

// The library writes the status line and the framing, and leaves out the body of an answer to HEAD.
MHD_Result HttpServer::Impl::queue(MHD_Connection* c, Response res, bool close) {
    MHD_Response* r = nullptr;
    if (res.file) {
        // A block at a time as the reader takes it; the library lets go of
        // the file once the answer is done with (freeFile).
        auto* file = new std::shared_ptr<FileBody>(std::move(res.file));
        r = MHD_create_response_from_callback((*file)->size, kFileBlock, &readFile, file, &freeFile);
        if (!r) {
            delete file;
            return MHD_NO;
        }
    } else {
        auto* body = new std::string(std::move(res.body));
        r = MHD_create_response_from_buffer_with_free_callback_cls(
            body->size(), body->data(), [](void* cls) { delete static_cast<std::string*>(cls); }, body);
        if (!r) {
            delete body;
            return MHD_NO;
        }
    }
    if (!res.contentType.empty()) MHD_add_response_header(r, "Content-Type", oneLine(res.contentType).c_str());
    for (const auto& [name, value] : res.headers) {
        // The framing is the library's to write.
        if (!isToken(name) || equalsNoCase(name, "Content-Length") || equalsNoCase(name, "Transfer-Encoding") ||
            equalsNoCase(name, "Connection"))
            continue;
        MHD_add_response_header(r, name.c_str(), oneLine(value).c_str());
    }
    if (close) MHD_add_response_header(r, "Connection", "close");
    MHD_set_response_options(r, MHD_RF_SEND_KEEP_ALIVE_HEADER, MHD_RO_END);
    const MHD_Result queued = MHD_queue_response(c, static_cast<unsigned>(res.status), r);
    MHD_destroy_response(r);
    return queued;
}

MHD_Result HttpServer::Impl::fail(MHD_Connection* c, int status) {
    Response res;
    res.status = status;
    res.contentType = "text/plain; charset=utf-8";
    res.body = std::string(reasonText(status)) + "\n";
    return queue(c, std::move(res), true);
}

// The library's thread: each request comes here when its head is read, with
// each piece of its body, when it is whole, and again once it is answered.
MHD_Result HttpServer::Impl::access(void* cls, MHD_Connection* c, const char*, const char* method, const char* version,
                                    const char* upload, size_t* uploadSize, void** context) {
    auto& m = *static_cast<Impl*>(cls);
    auto* holder = static_cast<std::shared_ptr<Exchange>*>(*context);
    if (!holder) return MHD_NO;  // begin() makes one for every request
    const std::shared_ptr<Exchange>& ex = *holder;
    if (!ex->started) {
        ex->started = true;
        ex->connection = c;
        if (int failure = m.checkHead(c, method, version, *ex)) return m.fail(c, failure);
        // A body of told length with no room beside those held now is refused
        // before it comes (a client that waits for "100 Continue" sends none).
        const size_t held = ex->room->used.load();
        if (ex->length && (held > ex->room->most || *ex->length > ex->room->most - held)) return m.fail(c, 503);
        return MHD_YES;  // for the body; a client that asked is told to send it
    }
    if (*uploadSize) {
        const size_t n = *uploadSize;
        *uploadSize = 0;
        if (!ex->tooBig && !ex->noRoom) {
            if (ex->request.body.size() + n > ex->maxBody)
                ex->tooBig = true;
            else if (!ex->room->take(n))
                ex->noRoom = true;
            if (!ex->tooBig && !ex->noRoom) {
                ex->counted += n;
                ex->request.body.append(upload, n);
                return MHD_YES;
            }
            ex->dropBody();
        }
        // A told length ends the body in time; only a chunked one can go on for ever.
        ex->dropped += n;
        if (!ex->length && ex->dropped > kMaxDropped) return MHD_NO;
        return MHD_YES;
    }

    std::unique_lock<std::mutex> lock(m.mu);
    if (ex->state == Exchange::State::Answered) {
        ex->state = Exchange::State::Delivered;
        Response res = std::move(ex->response);
        ex->hold = std::move(res.hold);  // let go once the library is done with the answer
        ex->taken = takenBy(c);
        ex->tookAt = std::chrono::steady_clock::now();
        const bool close = ex->close || m.stopping;
        lock.unlock();
        m.changed.notify_all();
        return m.queue(c, std::move(res), close);
    }
    if (ex->state != Exchange::State::Reading) return MHD_YES;  // still waiting for its answer
    if (ex->tooBig || ex->noRoom) {
        lock.unlock();
        return m.fail(c, ex->tooBig ? 413 : 503);
    }
    if (m.stopping) {
        lock.unlock();
        return m.fail(c, 503);
    }
    const std::string& verb = ex->request.method;
    if (verb != "GET" && verb != "HEAD" && verb != "POST") {
        lock.unlock();
        Response res;
        res.status = 405;
        res.contentType = "text/plain; charset=utf-8";
        res.body = "Method Not Allowed\n";
        res.setHeader("Allow", "GET, HEAD, POST");
        return m.queue(c, std::move(res), false);
    }
    // Whole: to the pool, the connection set aside until its answer comes.
    ex->state = Exchange::State::Waiting;
    m.waiting.insert(ex);
    MHD_suspend_connection(c);
    m.work.push_back(ex);
    // Threads start as requests need them, up to the bound.
    if (m.work.size() > size_t(m.idleWorkers) && m.workers.size() < size_t(std::max(1, m.limits.threads))) {
        ++m.idleWorkers;
        m.workers.emplace_back([&m] { m.workLoop(); });
    }
    m.changed.notify_all();
    return MHD_YES;
}

void HttpServer::Impl::answer(const std::shared_ptr<Exchange>& ex, Response res, bool close) {
    if (ex->state != Exchange::State::Waiting) return;  // answered already, or the server stopped
    ex->response = std::move(res);
    ex->close = close;
    ex->state = Exchange::State::Answered;
    waiting.erase(ex);
    std::erase_if(answered, [](const auto& e) { return e->gone.load(); });  // sent, or dropped
    answered.insert(ex);
    MHD_resume_connection(ex->connection);
    wake();  // the library's own signal of a resume is not in the epoll set run()'s loop watches
}

void HttpServer::Impl::respond(const std::shared_ptr<Exchange>& ex, Response res) {
    std::lock_guard<std::mutex> lock(mu);
    answer(ex, std::move(res));
}

void HttpServer::Impl::workLoop() {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
        changed.wait(lock, [this] { return stopping || !work.empty(); });
        if (stopping) break;  // what is left in the queue is answered as the server stops
        std::shared_ptr<Exchange> ex = std::move(work.front());
        work.pop_front();
        --idleWorkers;
        lock.unlock();
        const Request& req = ex->request;
        try {
            if (answersLater && answersLater(req)) {
                std::weak_ptr<Impl> self = weak_from_this();
                later(req, [self, ex](Response res) {
                    if (auto m = self.lock()) m->respond(ex, std::move(res));
                });
            } else {
                Response res;
                handler(req, res);
                respond(ex, std::move(res));
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "sample server: %s %s failed (%s)\n", req.method.c_str(), req.path.c_str(), e.what());
            respond(ex, plainAnswer(500, "Internal Server Error\n"));
        }
        // Handled: the body is no one's any more, even while the answer waits.
        ex->dropBody();
        lock.lock();
        ++idleWorkers;
    }
    --idleWorkers;
}

// run()'s thread: waits for the library's sockets (its epoll set), a stop or
// its next time-out, at most mostMs (-1: no bound), then lets it serve what is
// ready. The library's own blocking loop is not used: after a wait that
// brings as many events as it takes at once it waits again for the whole
// idle time before serving any, so a burst of callers sat on the clock.
// Here the library only ever looks without waiting.
void HttpServer::Impl::turn(int mostMs) {
    int ms = mostMs;
    MHD_UNSIGNED_LONG_LONG due = 0;
    if (MHD_get_timeout(daemon, &due) == MHD_YES && (ms < 0 || due < static_cast<MHD_UNSIGNED_LONG_LONG>(ms)))
        ms = int(std::min<MHD_UNSIGNED_LONG_LONG>(due, 24 * 3600 * 1000ULL));
    pollfd fds[2] = {{epollFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    ::poll(fds, wakeFd >= 0 ? 2 : 1, ms);
    if (wakeFd >= 0 && (fds[1].revents & POLLIN)) {
        uint64_t rung = 0;
        (void)!::read(wakeFd, &rung, sizeof rung);
    }
    keepReadersAlive();
    MHD_run(daemon);
}

// run()'s thread, before the library looks at its clock: an answer the
// reader is taking, however slowly, is no quiet connection. The library
// counts only its own writes, and a slow reader's full send buffer lets none
// happen for longer than the idle time; so each answer whose connection
// would soon be let go is looked at, and one whose reader took anything
// since starts its idle time afresh. One whose reader took nothing for the
// idle time is closed, as any quiet connection.
void HttpServer::Impl::keepReadersAlive() {
    const auto now = std::chrono::steady_clock::now();
    const auto soon = limits.idle / 2;
    std::vector<std::shared_ptr<Exchange>> due;
    {
        std::lock_guard<std::mutex> lock(mu);
        for (const auto& ex : answered)
            if (ex->state == Exchange::State::Delivered && !ex->gone.load() && now - ex->tookAt >= soon) due.push_back(ex);
    }
    // The library is not running meanwhile: this thread is its loop, so
    // none of these connections can go before it is done with them.
    for (const auto& ex : due) {
        const uint64_t taken = takenBy(ex->connection);
        if (taken == ex->taken) continue;
        ex->taken = taken;
        ex->tookAt = now;
        // Its time-out set anew from none starts it afresh.
        MHD_set_connection_option(ex->connection, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
        MHD_set_connection_option(ex->connection, MHD_CONNECTION_OPTION_TIMEOUT, idleSeconds());
    }
}

// From run()'s thread once stop() came: nothing new is taken, what waits is
// answered 503, and the library ends every connection.
void HttpServer::Impl::shutDown() {
    std::vector<std::thread> pool;
    {
        std::lock_guard<std::mutex> lock(mu);
        // The listening socket comes back to us: shut, so queued clients are
        // refused. It is closed only once the library has stopped. (Had it
        // none to give back, what reaches it meanwhile is answered 503: access.)
        quiescedFd = MHD_quiesce_daemon(daemon);
        if (quiescedFd >= 0) ::shutdown(quiescedFd, SHUT_RDWR);
        listenFd = -1;
        pool.swap(workers);
    }
    changed.notify_all();
    // Handlers that run finish first; the loop goes on serving meanwhile.
    if (epollFd >= 0) {
        std::atomic<bool> joined{false};
        std::thread joiner([&] {
            for (auto& t : pool) t.join();
            joined = true;
            wake();
        });
        while (!joined.load()) turn(50);
        joiner.join();
    } else {
        for (auto& t : pool) t.join();
    }
    std::unique_lock<std::mutex> lock(mu);
    work.clear();
    for (const auto& ex : std::vector<std::shared_ptr<Exchange>>(waiting.begin(), waiting.end()))
        answer(ex, plainAnswer(503, "Service Unavailable\n"), true);
    // The library must hold no connection set aside when it stops, and the
    // answers given should go out: wait until it is done with every one
    // answered (it says so without the lock: looked at every few milliseconds).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!std::all_of(answered.begin(), answered.end(), [](const auto& ex) { return ex->gone.load(); }) &&
           std::chrono::steady_clock::now() < until) {
        if (epollFd < 0) {
            changed.wait_for(lock, std::chrono::milliseconds(5));
            continue;
        }
        lock.unlock();  // the library's calls into us take the lock
        turn(5);
        lock.lock();
    }
    MHD_Daemon* d = daemon;
    daemon = nullptr;
    lock.unlock();
    MHD_stop_daemon(d);
    if (quiescedFd >= 0) ::close(quiescedFd);
    lock.lock();
    quiescedFd = -1;
    epollFd = -1;
    answered.clear();
}

HttpServer::HttpServer(Handler handler) : HttpServer(std::move(handler), Limits{}) {}

HttpServer::HttpServer(Handler handler, Limits limits) : impl_(std::make_shared<Impl>()) {
    impl_->handler = std::move(handler);
    impl_->limits = limits;
    impl_->bodies->most = limits.maxBufferedBodies;
}

size_t HttpServer::bufferedBodyBytes() const { return impl_->bodies->used.load(); }

HttpServer::~HttpServer() {
    stop();
    closeListener();
}

int HttpServer::bind(const std::string& host, int port) {
    closeListener();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // Address reuse lets a restart take its port back from connections in
    // TIME_WAIT; port sharing (SO_REUSEPORT) is left off, so a second server
    // on a taken port fails instead of splitting the requests with the first.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Taken by every connection it accepts.
    const int sendBuffer = std::max(4096, impl_->limits.sendBuffer);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    if (port < 0 || port > 65535 || ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, impl_->limits.backlog) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->listenFd = fd;
    return ntohs(addr.sin_port);
}

void HttpServer::closeListener() {
    std::lock_guard<std::mutex> lock(impl_->mu);
    if (impl_->daemon || impl_->listenFd < 0) return;  // a running server's socket is the library's
    ::shutdown(impl_->listenFd, SHUT_RDWR);
    ::close(impl_->listenFd);
    impl_->listenFd = -1;
}

void HttpServer::serveLater(std::function<bool(const Request&)> answersLater, LaterHandler later) {
    impl_->answersLater = std::move(answersLater);
    impl_->later = std::move(later);
}

void HttpServer::stop() {
    {
        std::lock_guard<std::mutex> lock(impl_->mu);
        impl_->stopping = true;
    }
    impl_->changed.notify_all();
    impl_->wake();
}

void HttpServer::run() {
    Impl& m = *impl_;
    {
        std::unique_lock<std::mutex> lock(m.mu);
        if (m.stopping || m.listenFd < 0) {
            lock.unlock();
            closeListener();
            return;
        }
        const unsigned timeout = m.idleSeconds();
        // Epoll, served by this thread's own loop (turn()); where the library
        // has no epoll, its own thread polls every connection.
        for (unsigned flags : {unsigned(MHD_USE_EPOLL), unsigned(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL)}) {
            m.daemon = MHD_start_daemon(
                flags | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr, &Impl::access, &m, MHD_OPTION_LISTEN_SOCKET,
                m.listenFd, MHD_OPTION_URI_LOG_CALLBACK, &Impl::begin, &m, MHD_OPTION_NOTIFY_COMPLETED, &Impl::completed,
                &m, MHD_OPTION_CONNECTION_LIMIT, unsigned(std::max(1, m.limits.maxConnections)),
                MHD_OPTION_CONNECTION_TIMEOUT, timeout,
                // The head must fit in a connection's memory: a longer one is refused (431).
                MHD_OPTION_CONNECTION_MEMORY_LIMIT, std::max<size_t>(m.limits.maxHead, 1024), MHD_OPTION_END);
            if (!m.daemon) continue;
            if (!(flags & MHD_USE_EPOLL)) break;
            const MHD_DaemonInfo* info = MHD_get_daemon_info(m.daemon, MHD_DAEMON_INFO_EPOLL_FD);
            if (info && info->epoll_fd >= 0 && m.wakeFd >= 0) {
                m.epollFd = info->epoll_fd;
                break;
            }
            // Gives the listening socket back: it is the next try's.
            MHD_quiesce_daemon(m.daemon);
            MHD_stop_daemon(m.daemon);
            m.daemon = nullptr;
        }
        if (!m.daemon) {
            std::fprintf(stderr, "sample server: the HTTP library did not start\n");
            ::close(m.listenFd);
            m.listenFd = -1;
            return;
        }
        if (m.epollFd < 0) m.changed.wait(lock, [&m] { return m.stopping; });
    }
    while (m.epollFd >= 0) {
        {
            std::lock_guard<std::mutex> lock(m.mu);
            if (m.stopping) break;
        }
        m.turn(-1);
    }
    m.shutDown();
}

}  // namespace sample
