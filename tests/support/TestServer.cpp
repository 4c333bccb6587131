/*
 * Runs an HTTP server on a loopback port for tests, notes the requests it gets and answers them
 * from scripts kept by path. A library worker thread enters Impl::handle, which builds the record,
 * stores it and picks the answer under one mutex, then lets go of the mutex to run a handler, wait
 * out a delay, and answer or drop the connection. The test's thread sets scripts and reads records
 * under that mutex, so both may go on while requests arrive. The constructor returns once the
 * accept loop runs or its wait is used up; the destructor wakes delayed answers before it joins
 * the thread.
 */
#include "support/TestServer.h"

#include "platform/http/HttpClient.h"

#include "platform/foundation/Text.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

bool iequals(std::string_view a, std::string_view b) { return plat::equalsIgnoringAsciiCase(a, b); }

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

// Splits before decoding, so an encoded "&" or "=" stays inside its name or value. Order and
// repeated names are kept: "a=1&&b" gives ("a", "1") and ("b", "").
Pairs parseForm(std::string_view text) {
    Pairs out;
    while (!text.empty()) {
        auto amp = text.find('&');
        std::string_view field = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (field.empty()) continue;
        // Only the first "=" separates: "a=b=c" is "a" with the value "b=c".
        auto eq = field.find('=');
        if (eq == std::string_view::npos)
            out.emplace_back(plat::percentDecode(field, true), "");
        else
            out.emplace_back(plat::percentDecode(field.substr(0, eq), true), plat::percentDecode(field.substr(eq + 1), true));
    }
    return out;
}

// The inode of the TCP socket whose ports are these, from the kernel's table
// (read as text, so no other thread's descriptor is touched); 0 when not found.
unsigned long socketInode(int localPort, int remotePort) {
    // Both ends of a loopback connection are listed here, with their ports swapped, so the order
    // of the two arguments picks the server's end.
    std::ifstream table("/proc/self/net/tcp");
    std::string line;
    std::getline(table, line);  // column titles
    while (std::getline(table, line)) {
        std::istringstream in(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        if (!(in >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
            continue;
        // Addresses are written in hex as "0100007F:1F90"; the part after the colon is the port,
        // here 8080.
        auto portIn = [](const std::string& address) {
            auto colon = address.find(':');
            return colon == std::string::npos ? -1 : static_cast<int>(std::strtol(address.c_str() + colon + 1, nullptr, 16));
        };
        // Rows of sockets no longer held by a descriptor, such as those in TIME_WAIT, carry inode
        // 0 and are passed over.
        if (inode != 0 && portIn(local) == localPort && portIn(remote) == remotePort) return inode;
    }
    return 0;
}

// cpp-httplib hands a handler no socket, so find the accepted one by its two
// ports and shut it down: the client then sees the connection close unanswered.
// The descriptor belongs to the calling handler's thread, so it cannot change
// under us.
void dropConnection(int serverPort, int clientPort) {
    unsigned long inode = socketInode(serverPort, clientPort);
    if (inode == 0) return;
    // The text /proc/self/fd links show for a socket descriptor.
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are not descriptor numbers.
        if (end == entry->d_name || *end != '\0') continue;
        char target[64] = {0};
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        // readlink does not end its text with a null, so the length it returned bounds the
        // comparison. The socket is shut down and not closed: the library still owns the
        // descriptor and closes it itself.
        if (n > 0 && wanted == std::string_view(target, static_cast<size_t>(n))) {
            ::shutdown(static_cast<int>(fd), SHUT_RDWR);
            break;
        }
    }
    closedir(dir);
}

// Gives access to the listening socket so the backlog can be raised.
class Server : public httplib::Server {
public:
    int listeningSocket() const { return svr_sock_; }
};

}  // namespace

// The first header of that name in any case; empty both when it is missing and when its value is
// empty.
std::string RecordedRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (iequals(n, name)) return v;
    return {};
}

std::string RecordedRequest::formField(std::string_view name) const {
    for (const auto& [n, v] : form)
        if (n == name) return v;
    return {};
}

// Tells a field sent empty from one not sent, which formField answers alike.
bool RecordedRequest::hasFormField(std::string_view name) const {
    return std::any_of(form.begin(), form.end(), [&](const auto& f) { return f.first == name; });
}

std::string RecordedRequest::queryParam(const std::string& name) const {
    auto it = queryParams.find(name);
    return it == queryParams.end() ? std::string() : it->second;
}

// The pointer leads into this record's own parts, so it is good only while the record lives and
// its parts are unchanged.
const RecordedRequest::Part* RecordedRequest::part(std::string_view name) const {
    for (const auto& p : parts)
        if (p.name == name) return &p;
    return nullptr;
}

// mu guards stopping, recorded, scripts and both fallbacks. port is set before the accept thread
// starts, so handlers read it without the lock.
struct TestServer::Impl {
    Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mu;
    mutable std::condition_variable cv;  // new requests, and stopping
    bool stopping = false;
    std::vector<RecordedRequest> recorded;
    // A handler, when set, goes before the sequence; next is the index of the answer to give next.
    struct Entry {
        std::vector<Scripted> sequence;
        size_t next = 0;
        Handler handler;
    };
    std::map<std::string, Entry> scripts;
    Scripted fallback{404, {}, "", "", 0, false};
    Handler fallbackHandler;

    void handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader);
};

void TestServer::Impl::handle(const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader* reader) {
    RecordedRequest rec;
    rec.method = req.method;
    rec.path = req.path;
    if (startsWithNoCase(req.target, "http://")) {
        // Asked as a proxy: the origin's part of the URL is noted, its path answered here.
        const std::string_view rest = std::string_view(req.path).substr(7);
        const size_t slash = rest.find('/');
        rec.proxiedTo = std::string(rest.substr(0, slash));
        rec.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    }
    rec.remotePort = req.remote_port;
    if (auto q = req.target.find('?'); q != std::string::npos) rec.query = req.target.substr(q + 1);
    // A repeated name keeps its last value here: "a=1&a=2" leaves "2". The raw query stays in
    // rec.query.
    for (auto& [k, v] : parseForm(rec.query)) rec.queryParams[k] = v;
    for (const auto& [name, value] : req.headers) {
        // cpp-httplib adds the connection's addresses as pseudo-headers.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            continue;
        rec.headers.emplace_back(name, value);
    }
    // Routes registered with a content reader must pull the body through it; the others find it in
    // req.body.
    if (reader) {
        if (req.is_multipart_form_data()) {
            (*reader)(
                [&](const httplib::MultipartFormData& file) {
                    rec.parts.push_back({file.name, file.filename, file.content_type, {}});
                    return true;
                },
                [&](const char* data, size_t n) {
                    // A part's content may come in several pieces, after the call that announced
                    // the part, so each piece belongs to the last one added.
                    if (!rec.parts.empty()) rec.parts.back().body.append(data, n);
                    return true;
                });
        } else {
            (*reader)([&](const char* data, size_t n) {
                rec.body.append(data, n);
                return true;
            });
        }
    } else {
        rec.body = req.body;
    }
    // Compared as a prefix, so a "; charset=utf-8" after the type does no harm.
    if (startsWithNoCase(rec.header("Content-Type"), "application/x-www-form-urlencoded"))
        rec.form = parseForm(rec.body);

    Scripted answer;
    Handler handler;
    {
        // Recording and choosing happen under one lock, so parallel requests to a path take
        // successive answers. The handler is copied out and run after the lock is released, so it
        // can call the server's own methods without a deadlock.
        std::lock_guard<std::mutex> lock(mu);
        recorded.push_back(rec);
        auto it = scripts.find(rec.path);
        if (it == scripts.end()) {
            answer = fallback;
            handler = fallbackHandler;
        } else if (it->second.handler) {
            handler = it->second.handler;
        } else if (!it->second.sequence.empty()) {
            auto& e = it->second;
            // The last answer repeats: with three answers, next runs 0, 1, 2, 3 and the index 0,
            // 1, 2, 2.
            answer = e.sequence[std::min(e.next, e.sequence.size() - 1)];
            ++e.next;
        } else {
            // A path scripted with an empty sequence gets the fixed fallback, not the fallback
            // handler.
            answer = fallback;
        }
    }
    cv.notify_all();
    if (handler) answer = handler(rec);

    if (answer.delaySeconds > 0) {
        std::unique_lock<std::mutex> lock(mu);
        // New requests notify cv too, but only the elapsed time or stopping ends this wait.
        // Without stopping, the destructor would sit out the whole delay.
        cv.wait_for(lock, std::chrono::duration<double>(answer.delaySeconds), [&] { return stopping; });
    }
    // Checked after the delay, so a script can leave the client waiting and then close on it. The
    // 500 goes out only if the socket was not found.
    if (answer.dropConnection) {
        dropConnection(port, req.remote_port);
        res.status = 500;
        return;
    }
    res.status = answer.status;
    bool hasContentType = false;
    for (const auto& [name, value] : answer.headers) {
        if (iequals(name, "Content-Type")) hasContentType = true;
        res.headers.emplace(name, value);
    }
    // A Content-Type among the scripted headers wins; adding this one as well would send two.
    if (!hasContentType && !answer.contentType.empty()) res.set_header("Content-Type", answer.contentType);
    res.body = answer.body;
}

TestServer::TestServer() : impl_(std::make_unique<Impl>()) {
    // A write to a connection the client (or dropConnection) closed must not
    // kill the test process.
    std::signal(SIGPIPE, SIG_IGN);

    // The routes hold this raw pointer. It stays good because the destructor joins the thread
    // before impl_ is released.
    Impl* impl = impl_.get();
    auto& s = impl->server;
    s.set_tcp_nodelay(true);
    // A kept-open connection or a delayed answer occupies a worker, so up to 16 connections are
    // served at once. The library takes ownership of the pool.
    s.new_task_queue = [] { return new httplib::ThreadPool(16); };
    auto plain = [impl](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res, nullptr); };
    auto withBody = [impl](const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& reader) { impl->handle(req, res, &reader); };
    s.Get(".*", plain);
    s.Options(".*", plain);
    s.Post(".*", withBody);
    s.Put(".*", withBody);
    s.Patch(".*", withBody);
    s.Delete(".*", withBody);

    port_ = s.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server: cannot bind a loopback port");
    impl->port = port_;
    // The library listens with a backlog of 5; a burst of parallel requests needs more.
    ::listen(s.listeningSocket(), 128);
    impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so wait for it.
    for (int i = 0; i < 5000 && !s.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
    // The client keeps connections open; the server would wait for them to time out.
    plat::HttpClient::closeIdleConnections();
    {
        // Set under the lock, so a delayed answer cannot check stopping, miss the notification and
        // then sleep on.
        std::lock_guard<std::mutex> lock(impl_->mu);
        impl_->stopping = true;
    }
    impl_->cv.notify_all();
    // Ends listen_after_bind, which waits for the workers to finish; the join would not return
    // without it.
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

// A sequence of one, so the answer is given again for each request to the path.
void TestServer::script(std::string path, Scripted answer) {
    scriptSequence(std::move(path), {std::move(answer)});
}

void TestServer::scriptJson(std::string path, const plat::Value& body, int status) {
    Scripted answer;
    answer.status = status;
    answer.body = body.toJson();
    script(std::move(path), std::move(answer));
}

void TestServer::scriptSequence(std::string path, std::vector<Scripted> answers) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    // Replaces what the path had, a handler included, and starts from the first answer.
    impl_->scripts[std::move(path)] = Impl::Entry{std::move(answers), 0, nullptr};
}

void TestServer::scriptHandler(std::string path, Handler handler) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->scripts[std::move(path)] = Impl::Entry{{}, 0, std::move(handler)};
}

void TestServer::setDefault(Scripted answer) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->fallback = std::move(answer);
}

// Goes before the setDefault answer for paths without a script; an empty handler brings that
// answer back.
void TestServer::setDefaultHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->fallbackHandler = std::move(handler);
}

// Returns a copy, since workers may add to the list while the caller reads.
std::vector<RecordedRequest> TestServer::requests() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->recorded;
}

std::vector<RecordedRequest> TestServer::requestsTo(std::string_view path) const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    std::vector<RecordedRequest> out;
    for (const auto& r : impl_->recorded)
        if (r.path == path) out.push_back(r);
    return out;
}

size_t TestServer::requestCount() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->recorded.size();
}

// Forgets the records only: scripts keep their place in their sequences, and waitForRequests
// counts from zero again.
void TestServer::clear() {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->recorded.clear();
}

// Counts requests to any path since the last clear(), and returns true at once when n are already
// there. False means the real seconds ran out.
bool TestServer::waitForRequests(size_t n, double realTimeout) const {
    std::unique_lock<std::mutex> lock(impl_->mu);
    return impl_->cv.wait_for(lock, std::chrono::duration<double>(realTimeout),
                              [&] { return impl_->recorded.size() >= n; });
}

std::string TestServer::hostPort() const { return "127.0.0.1:" + std::to_string(port_); }

std::string TestServer::baseUrl() const { return "http://" + hostPort(); }

std::string TestServer::url(std::string_view path) const { return baseUrl() + std::string(path); }

int TestServer::unusedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free one; getsockname then tells which. If a step fails, the
    // answer stays 1.
    addr.sin_port = 0;
    int port = 1;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    // Bound but never listening, then closed: nothing accepts on it.
    ::close(fd);
    return port;
}

}  // namespace testsupport
