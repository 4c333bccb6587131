#include "HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "platform/foundation/Text.h"

namespace sample {

namespace {

using Clock = std::chrono::steady_clock;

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

// A comma-separated header holds that token ("Connection: keep-alive, Upgrade").
bool listHas(std::string_view list, std::string_view token) {
    while (!list.empty()) {
        auto comma = list.find(',');
        if (equalsNoCase(trimSpace(list.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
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

bool sendAll(int fd, std::string_view data, int flags) {
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | flags);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;  // gone, or the write time-out passed
        }
        data.remove_prefix(size_t(n));
    }
    return true;
}

// Why a request could not be read.
enum class ReadEnd { Request, Closed, Failed };

struct Connection {
    int fd = -1;
    std::string buffer;  // bytes read past the last request
    Clock::time_point idleSince;
    std::unique_ptr<HttpServer::Request> held;  // read, for a thread apart to answer
    bool keepAfter = false;                     // whether that answer keeps the connection
};

// How serving a connection ended.
enum class Served { Close, Keep, Apart };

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

const char* HttpServer::reason(int status) {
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

struct HttpServer::Impl {
    Handler handler;
    Limits limits;
    int listenFd = -1;
    int wakeFd = -1;
    std::atomic<bool> stopping{false};

    std::mutex mu;  // everything below
    std::condition_variable workReady;
    std::deque<std::unique_ptr<Connection>> ready;      // readable, for a worker
    std::vector<std::unique_ptr<Connection>> returned;  // kept alive, back to the accept loop
    std::set<int> busy;                                 // sockets a worker holds
    int open = 0;                                       // connections accepted and not yet closed
    int waitingWorkers = 0;                             // started and not serving
    std::function<bool(const Request&)> waitsLong;      // requests served apart
    std::deque<std::unique_ptr<Connection>> apart;      // holding such a request, for a thread apart
    std::condition_variable apartReady;
    std::vector<std::thread> apartThreads;
    int idleApart = 0;                                  // threads apart not serving

    void wake() {
        uint64_t one = 1;
        ssize_t n = ::write(wakeFd, &one, sizeof one);
        (void)n;
    }
    void closeConnection(std::unique_ptr<Connection> c) {  // with mu held
        ::close(c->fd);
        --open;
    }

    void work();
    void workApart();
    Served serve(Connection& c);
    bool respond(Connection& c, const Request& req, bool keep);  // true: keep the connection
    ReadEnd readRequest(Connection& c, Request& req, int& failure);
    bool fill(Connection& c, Clock::time_point deadline);
    bool answer(Connection& c, const Request* req, Response& res, bool keep);
    void fail(Connection& c, int status);
};

HttpServer::HttpServer(Handler handler) : HttpServer(std::move(handler), Limits{}) {}

HttpServer::HttpServer(Handler handler, Limits limits) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    impl_->limits = limits;
    impl_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

HttpServer::~HttpServer() {
    stop();
    closeListener();
    if (impl_->wakeFd >= 0) ::close(impl_->wakeFd);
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
    impl_->listenFd = fd;
    return ntohs(addr.sin_port);
}

void HttpServer::closeListener() {
    if (impl_->listenFd < 0) return;
    ::shutdown(impl_->listenFd, SHUT_RDWR);
    ::close(impl_->listenFd);
    impl_->listenFd = -1;
}

void HttpServer::stop() {
    Impl& m = *impl_;
    m.stopping = true;
    {
        std::lock_guard<std::mutex> lock(m.mu);
        // A worker waiting on its client's next bytes wakes to an end of input.
        for (int fd : m.busy) ::shutdown(fd, SHUT_RDWR);
    }
    m.workReady.notify_all();
    m.apartReady.notify_all();
    m.wake();
}

void HttpServer::serveApart(std::function<bool(const Request&)> waitsLong) { impl_->waitsLong = std::move(waitsLong); }

void HttpServer::run() {
    Impl& m = *impl_;
    if (m.stopping || m.listenFd < 0 || m.wakeFd < 0) {
        closeListener();
        return;
    }
    // Workers start as connections need them, up to the bound: a launch that
    // makes two connections starts two threads, not the whole pool.
    std::vector<std::thread> workers;
    const size_t maxWorkers = size_t(std::max(1, m.limits.threads));

    std::vector<std::unique_ptr<Connection>> idle;  // waiting for their next request
    std::vector<pollfd> fds;
    while (!m.stopping) {
        bool roomForMore;
        {
            std::lock_guard<std::mutex> lock(m.mu);
            for (auto& c : m.returned) {
                c->idleSince = Clock::now();
                idle.push_back(std::move(c));
            }
            m.returned.clear();
            roomForMore = m.open < m.limits.maxConnections;
        }
        const auto now = Clock::now();
        int timeout = -1;
        fds.clear();
        fds.push_back({m.wakeFd, POLLIN, 0});
        fds.push_back({roomForMore ? m.listenFd : -1, POLLIN, 0});
        for (auto& c : idle) {
            fds.push_back({c->fd, POLLIN, 0});
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c->idleSince + m.limits.idle - now).count();
            left = std::max<long long>(left, 0) + 1;
            timeout = timeout < 0 ? int(left) : std::min(timeout, int(left));
        }
        int n = ::poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno != EINTR) {
            std::fprintf(stderr, "sample server: poll failed (%s)\n", std::strerror(errno));
            break;
        }
        if (m.stopping) break;
        if (n > 0 && (fds[0].revents & POLLIN)) {
            uint64_t count;
            while (::read(m.wakeFd, &count, sizeof count) > 0) {
            }
        }

        // Idle connections that spoke go to a worker; quiet ones past their time are closed.
        const auto after = Clock::now();
        {
            std::lock_guard<std::mutex> lock(m.mu);
            size_t kept = 0;
            bool queued = false;
            for (size_t i = 0; i < idle.size(); ++i) {
                auto& c = idle[i];
                if (n > 0 && fds[i + 2].revents) {
                    m.ready.push_back(std::move(c));
                    queued = true;
                } else if (after - c->idleSince >= m.limits.idle) {
                    m.closeConnection(std::move(c));
                } else {
                    idle[kept++] = std::move(c);
                }
            }
            idle.resize(kept);
            while (m.ready.size() > size_t(m.waitingWorkers) && workers.size() < maxWorkers) {
                ++m.waitingWorkers;
                workers.emplace_back([&m] { m.work(); });
            }
            if (queued) m.workReady.notify_all();
        }

        if (n > 0 && (fds[1].revents & POLLIN)) {
            for (;;) {
                {
                    std::lock_guard<std::mutex> lock(m.mu);
                    if (m.open >= m.limits.maxConnections) break;
                }
                int fd = ::accept4(m.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) {
                    if (errno == EINTR || errno == ECONNABORTED) continue;
                    break;  // EAGAIN: none left; EMFILE and the like: try again on the next round
                }
                int yes = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                timeval tv{};
                auto ms = m.limits.transfer.count();
                tv.tv_sec = ms / 1000;
                tv.tv_usec = (ms % 1000) * 1000;
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
                auto c = std::make_unique<Connection>();
                c->fd = fd;
                c->idleSince = Clock::now();
                {
                    std::lock_guard<std::mutex> lock(m.mu);
                    ++m.open;
                }
                // A client may connect ahead of time and say nothing: it waits
                // here, not on a worker.
                idle.push_back(std::move(c));
            }
        }
    }

    closeListener();
    {
        std::lock_guard<std::mutex> lock(m.mu);
        for (auto& c : idle) m.closeConnection(std::move(c));
        for (auto& c : m.returned) m.closeConnection(std::move(c));
        for (auto& c : m.ready) m.closeConnection(std::move(c));
        m.returned.clear();
        m.ready.clear();
        for (int fd : m.busy) ::shutdown(fd, SHUT_RDWR);
    }
    m.workReady.notify_all();
    for (auto& t : workers) t.join();
    // No worker is left to start threads apart: those there are end once
    // their handler returns.
    std::vector<std::thread> apartThreads;
    {
        std::lock_guard<std::mutex> lock(m.mu);
        apartThreads.swap(m.apartThreads);
    }
    m.apartReady.notify_all();
    for (auto& t : apartThreads) t.join();
    std::lock_guard<std::mutex> lock(m.mu);
    for (auto& c : m.apart) m.closeConnection(std::move(c));
    for (auto& c : m.returned) m.closeConnection(std::move(c));
    for (auto& c : m.ready) m.closeConnection(std::move(c));
    m.apart.clear();
    m.returned.clear();
    m.ready.clear();
}

void HttpServer::Impl::work() {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
        workReady.wait(lock, [this] { return stopping || !ready.empty(); });
        if (stopping) break;
        std::unique_ptr<Connection> c = std::move(ready.front());
        ready.pop_front();
        busy.insert(c->fd);
        --waitingWorkers;
        lock.unlock();
        const Served end = serve(*c);
        lock.lock();
        ++waitingWorkers;
        if (end == Served::Apart && !stopping) {
            // Its socket stays busy, so a stop still wakes it.
            apart.push_back(std::move(c));
            if (apart.size() > size_t(idleApart)) {
                ++idleApart;
                apartThreads.emplace_back([this] { workApart(); });
            }
            apartReady.notify_one();
            continue;
        }
        busy.erase(c->fd);
        if (end == Served::Keep && !stopping)
            returned.push_back(std::move(c));
        else
            closeConnection(std::move(c));
        wake();  // the accept loop polls the kept one, or has room for another
    }
    --waitingWorkers;
}

// A thread apart: answers requests that may wait long, one at a time. There is
// at most one per connection open, as each waits holding one.
void HttpServer::Impl::workApart() {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
        apartReady.wait(lock, [this] { return stopping || !apart.empty(); });
        if (stopping) break;
        std::unique_ptr<Connection> c = std::move(apart.front());
        apart.pop_front();
        --idleApart;
        lock.unlock();
        const bool keep = respond(*c, *c->held, c->keepAfter);
        c->held.reset();
        lock.lock();
        ++idleApart;
        busy.erase(c->fd);
        if (!keep || stopping) {
            closeConnection(std::move(c));
        } else if (!c->buffer.empty()) {
            ready.push_back(std::move(c));  // the next request came already: for the pool
            workReady.notify_one();
        } else {
            returned.push_back(std::move(c));
        }
        wake();
    }
    --idleApart;
}

// Reads more of the client's bytes; false at its end, on an error or past the deadline.
bool HttpServer::Impl::fill(Connection& c, Clock::time_point deadline) {
    char chunk[16384];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{c.fd, POLLIN, 0};
        int r = ::poll(&p, 1, int(std::min<long long>(left, 60000)));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            if (r == 0) continue;  // the loop checks the deadline
            return false;
        }
        ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        c.buffer.append(chunk, size_t(n));
        return true;
    }
}

ReadEnd HttpServer::Impl::readRequest(Connection& c, Request& req, int& failure) {
    const auto deadline = Clock::now() + limits.transfer;
    // Empty lines before a request are skipped, as clients may send one after a body.
    size_t headEnd = std::string::npos, bodyStart = 0;
    for (;;) {
        size_t skip = 0;
        while (skip < c.buffer.size() && (c.buffer[skip] == '\r' || c.buffer[skip] == '\n')) ++skip;
        if (skip) c.buffer.erase(0, skip);
        auto crlf = c.buffer.find("\r\n\r\n");
        auto lf = c.buffer.find("\n\n");
        if (crlf != std::string::npos && (lf == std::string::npos || crlf < lf)) {
            headEnd = crlf;
            bodyStart = crlf + 4;
        } else if (lf != std::string::npos) {
            headEnd = lf;
            bodyStart = lf + 2;
        }
        if (headEnd != std::string::npos) break;
        if (c.buffer.size() > limits.maxHead) {
            failure = 431;
            return ReadEnd::Failed;
        }
        bool hadBytes = !c.buffer.empty();
        if (!fill(c, deadline)) {
            if (hadBytes) failure = 400;
            return hadBytes ? ReadEnd::Failed : ReadEnd::Closed;
        }
    }
    if (headEnd > limits.maxHead) {
        failure = 431;
        return ReadEnd::Failed;
    }

    std::string head = c.buffer.substr(0, headEnd);
    c.buffer.erase(0, bodyStart);
    std::vector<std::string_view> lines;
    {
        std::string_view h = head;
        while (!h.empty() || lines.empty()) {
            auto nl = h.find('\n');
            std::string_view line = h.substr(0, nl);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines.push_back(line);
            if (nl == std::string_view::npos) break;
            h.remove_prefix(nl + 1);
        }
    }

    failure = 400;
    // The request line: METHOD SP target SP HTTP/1.x
    std::string_view first = lines[0];
    auto sp1 = first.find(' ');
    auto sp2 = sp1 == std::string_view::npos ? sp1 : first.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || first.find(' ', sp2 + 1) != std::string_view::npos) return ReadEnd::Failed;
    req.method = std::string(first.substr(0, sp1));
    req.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
    req.version = std::string(first.substr(sp2 + 1));
    if (!isToken(req.method) || req.target.empty()) return ReadEnd::Failed;
    for (unsigned char ch : req.target)
        if (ch <= 0x20 || ch == 0x7f) return ReadEnd::Failed;
    if (req.version != "HTTP/1.1" && req.version != "HTTP/1.0") {
        if (req.version.rfind("HTTP/", 0) == 0 && req.version.size() == 8 && std::isdigit((unsigned char)req.version[5]) &&
            req.version[6] == '.' && std::isdigit((unsigned char)req.version[7]))
            failure = 505;
        return ReadEnd::Failed;
    }

    for (size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.empty()) return ReadEnd::Failed;
        // Folded continuation lines are obsolete and a known way to smuggle headers.
        if (line.front() == ' ' || line.front() == '\t') return ReadEnd::Failed;
        auto colon = line.find(':');
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return ReadEnd::Failed;
        std::string_view value = trimSpace(line.substr(colon + 1));
        for (unsigned char ch : value)
            if ((ch < 0x20 && ch != '\t') || ch == 0x7f) return ReadEnd::Failed;
        if (req.headers.size() >= limits.maxHeaders) {
            failure = 431;
            return ReadEnd::Failed;
        }
        req.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }

    if (req.target.front() != '/') return ReadEnd::Failed;
    auto q = req.target.find('?');
    req.path = plat::percentDecode(std::string_view(req.target).substr(0, q), false);
    if (q != std::string::npos) req.query = req.target.substr(q + 1);

    // The body's length: chunked, a Content-Length, or none.
    bool chunked = false;
    size_t length = 0;
    if (req.hasHeader("Transfer-Encoding")) {
        // Both at once is how requests are smuggled past a proxy; refuse it.
        if (req.hasHeader("Content-Length")) return ReadEnd::Failed;
        std::string te = req.header("Transfer-Encoding");
        if (!equalsNoCase(trimSpace(te), "chunked")) {
            failure = 501;
            return ReadEnd::Failed;
        }
        chunked = true;
    } else {
        bool seen = false;
        for (const auto& h : req.headers) {
            if (!equalsNoCase(h.first, "Content-Length")) continue;
            const std::string& v = h.second;
            if (v.empty() || v.size() > 18 || !std::all_of(v.begin(), v.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
                return ReadEnd::Failed;
            size_t n = std::stoull(v);
            if (seen && n != length) return ReadEnd::Failed;
            length = n;
            seen = true;
        }
        if (length > limits.maxBody) {
            failure = 413;
            return ReadEnd::Failed;
        }
    }

    // A client that waits to be told to send its body is told so.
    if ((chunked || length > 0) && req.version == "HTTP/1.1" && equalsNoCase(trimSpace(req.header("Expect")), "100-continue") &&
        c.buffer.empty()) {
        if (!sendAll(c.fd, "HTTP/1.1 100 Continue\r\n\r\n", 0)) return ReadEnd::Closed;
    }

    if (!chunked) {
        while (c.buffer.size() < length)
            if (!fill(c, deadline)) return ReadEnd::Closed;
        req.body = c.buffer.substr(0, length);
        c.buffer.erase(0, length);
        failure = 0;
        return ReadEnd::Request;
    }

    // Chunks: size in hex [; extensions] CRLF, the bytes, CRLF; a zero size, trailers, an empty line.
    size_t pos = 0;
    auto line = [&](std::string_view& out) -> int {  // 1 read, 0 too long, -1 input ended
        for (;;) {
            auto nl = c.buffer.find('\n', pos);
            if (nl != std::string::npos) {
                out = std::string_view(c.buffer).substr(pos, nl - pos);
                if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
                pos = nl + 1;
                return 1;
            }
            if (c.buffer.size() - pos > 1024) return 0;
            if (!fill(c, deadline)) return -1;
        }
    };
    for (;;) {
        std::string_view sizeLine;
        int got = line(sizeLine);
        if (got < 0) return ReadEnd::Closed;
        if (got == 0) return ReadEnd::Failed;
        std::string_view digits = trimSpace(sizeLine.substr(0, sizeLine.find(';')));
        if (digits.empty() || digits.size() > 15) return ReadEnd::Failed;
        size_t size = 0;
        for (char ch : digits) {
            int v = (ch >= '0' && ch <= '9') ? ch - '0' : (lower(ch) >= 'a' && lower(ch) <= 'f') ? lower(ch) - 'a' + 10 : -1;
            if (v < 0) return ReadEnd::Failed;
            size = size * 16 + size_t(v);
        }
        if (size == 0) break;
        if (req.body.size() + size > limits.maxBody) {
            failure = 413;
            return ReadEnd::Failed;
        }
        while (c.buffer.size() < pos + size + 2)
            if (!fill(c, deadline)) return ReadEnd::Closed;
        req.body.append(c.buffer, pos, size);
        pos += size;
        if (c.buffer.compare(pos, 2, "\r\n") == 0)
            pos += 2;
        else if (c.buffer[pos] == '\n')
            pos += 1;
        else
            return ReadEnd::Failed;
        c.buffer.erase(0, pos);
        pos = 0;
    }
    size_t trailers = 0;
    for (;;) {  // trailers are read and dropped
        std::string_view t;
        int got = line(t);
        if (got < 0) return ReadEnd::Closed;
        if (got == 0 || (trailers += t.size()) > limits.maxHead) return ReadEnd::Failed;
        if (t.empty()) break;
    }
    c.buffer.erase(0, pos);
    failure = 0;
    return ReadEnd::Request;
}

bool HttpServer::Impl::answer(Connection& c, const Request* req, Response& res, bool keep) {
    std::string head = "HTTP/1.1 " + std::to_string(res.status) + " " + reason(res.status) + "\r\n";
    auto clean = [](std::string s) {  // a value never starts another header
        s.erase(std::remove_if(s.begin(), s.end(), [](char ch) { return ch == '\r' || ch == '\n'; }), s.end());
        return s;
    };
    if (!res.contentType.empty()) head += "Content-Type: " + clean(res.contentType) + "\r\n";
    for (const auto& [name, value] : res.headers)
        if (isToken(name)) head += name + ": " + clean(value) + "\r\n";
    head += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
    head += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    bool withBody = !res.body.empty() && !(req && req->method == "HEAD");
    if (!sendAll(c.fd, head, withBody ? MSG_MORE : 0)) return false;
    return !withBody || sendAll(c.fd, res.body, 0);
}

void HttpServer::Impl::fail(Connection& c, int status) {
    Response res;
    res.status = status;
    res.contentType = "text/plain; charset=utf-8";
    res.body = std::string(reason(status)) + "\n";
    if (answer(c, nullptr, res, false)) {
        // Unread input at close would reset the connection and could take the
        // answer with it: end our side first and drop what already came.
        ::shutdown(c.fd, SHUT_WR);
        char sink[4096];
        for (int i = 0; i < 256 && ::recv(c.fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
        }
    }
}

Served HttpServer::Impl::serve(Connection& c) {
    for (;;) {
        Request req;
        int failure = 0;
        switch (readRequest(c, req, failure)) {
        case ReadEnd::Closed: return Served::Close;
        case ReadEnd::Failed: fail(c, failure ? failure : 400); return Served::Close;
        case ReadEnd::Request: break;
        }
        std::string connection = req.header("Connection");
        bool keep = req.version == "HTTP/1.1" ? !listHas(connection, "close") : listHas(connection, "keep-alive");
        if (stopping) keep = false;
        if (waitsLong && waitsLong(req)) {
            c.held = std::make_unique<Request>(std::move(req));
            c.keepAfter = keep;
            return Served::Apart;
        }
        if (!respond(c, req, keep)) return Served::Close;
        if (c.buffer.empty()) return Served::Keep;  // back to the accept loop until it speaks again
        if (stopping) return Served::Close;
    }
}

bool HttpServer::Impl::respond(Connection& c, const Request& req, bool keep) {
    Response res;
    if (req.method == "GET" || req.method == "HEAD" || req.method == "POST") {
        try {
            handler(req, res);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "sample server: %s %s failed (%s)\n", req.method.c_str(), req.path.c_str(), e.what());
            res = Response{500, "text/plain; charset=utf-8", "Internal Server Error\n", {}};
        }
    } else {
        res.status = 405;
        res.contentType = "text/plain; charset=utf-8";
        res.body = "Method Not Allowed\n";
        res.setHeader("Allow", "GET, HEAD, POST");
    }
    return answer(c, &req, res, keep) && keep;
}

}  // namespace sample
