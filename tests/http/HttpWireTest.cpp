// The client as a server sees it byte by byte: request lines and headers,
// answers framed every way HTTP/1.1 allows, when connections are kept, how
// redirects change a request, certificate checks over TLS, proxies named by the
// environment, compressed answers, and a name with an address that never answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/http/HttpClient.h"
#include "support/EnvVar.h"
#include "support/HttpRoundTrip.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/Waits.h"

using plat::HttpClient;
using plat::HttpRequest;
using plat::HttpResponse;
using plat::RunLoop;
using testsupport::Scripted;
using testsupport::TestServer;

namespace {

using testsupport::EnvVar;

using testsupport::roundTrip;

// What one request looked like on the wire, and on which connection it came.
struct RawRequest {
    std::string head;  // request line and header lines, CRLF-separated, without the blank line
    std::string body;
    int connection = 0;  // 1 for the first accepted connection, and so on

    // A head with a request line and no headers holds no CRLF; find then gives npos and substr
    // returns the whole head.
    std::string line() const { return head.substr(0, head.find("\r\n")); }
    // Every header line as sent, in order.
    std::vector<std::string> headerLines() const {
        // pos sits on the CRLF before the next line. For "GET / HTTP/1.1\r\nHost: h" it is 14, the
        // line starts at 16, and since the last line has no CRLF of its own, end is npos: substr
        // takes the rest and the loop stops.
        std::vector<std::string> out;
        size_t pos = head.find("\r\n");
        while (pos != std::string::npos) {
            pos += 2;
            const size_t end = head.find("\r\n", pos);
            out.push_back(head.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
            pos = end;
        }
        return out;
    }
    // Counts header lines that begin with the prefix, ignoring case. It is a plain prefix match,
    // so a colon at the end is what pins the whole name, and a value given without its tail
    // matches longer values too.
    int count(std::string_view prefix) const {
        int n = 0;
        for (const auto& l : headerLines())
            if (l.size() >= prefix.size() && strncasecmp(l.c_str(), prefix.data(), prefix.size()) == 0) ++n;
        return n;
    }
};

// A loopback server answering each request with raw bytes from a script: an
// empty answer drops the connection unanswered; close ends it after answering.
class RawServer {
public:
    // What the script hands back for one request. With close left false the connection stays open
    // and run() waits on it for another request.
    struct Answer {
        std::string bytes;
        bool close = false;
    };
    using Script = std::function<Answer(const RawRequest&, int index)>;

    // Binds to port 0 on loopback, so the kernel picks a free port and tests can run side by side.
    // If any step fails, port_ stays 0 and no thread starts; callers check listening() before
    // using the server.
    explicit RawServer(Script script, bool ipv6 = false) : script_(std::move(script)) {
        fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Storage large enough for either address family; len then carries the size of the one
        // actually filled in, which bind checks.
        sockaddr_storage ss{};
        socklen_t len;
        if (ipv6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            len = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&ss);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof *a;
        }
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(fd_, 16) != 0) return;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len);
        // The port is read back before the thread starts, so it is written once and needs no lock
        // afterwards.
        port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~RawServer() {
        // The flag is set before the join because waitReadable() looks at it between polls of 20
        // ms, so the thread ends soon after. The socket is closed after the join, so the
        // descriptor number cannot be reused while run() still polls it.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    bool listening() const { return port_ != 0; }
    int port() const { return port_; }
    std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }
    // Returns a copy taken under the lock, since run() appends from its own thread. A request is
    // stored before its answer is sent, so a client that has its answer will find its request
    // here.
    std::vector<RawRequest> requests() const {
        std::lock_guard<std::mutex> lock(mu_);
        return requests_;
    }

private:
    // Blocks until readable or stopping; false on stop.
    bool waitReadable(int fd) {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            // A hang-up or socket error also makes poll return a positive count, so the accept or
            // recv that follows is what finds it out.
            if (::poll(&p, 1, 20) > 0) return true;
        }
        return false;
    }

    // Serves one connection at a time: the next is accepted after the current one ends. A client
    // that keeps its connection open therefore holds the server, and a second connection waits in
    // the listen queue.
    void run() {
        int connections = 0;
        // Counts requests over all connections, not per connection. If the first connection
        // carried one request, the first request on the second connection has index 1.
        int index = 0;
        while (waitReadable(fd_)) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            ++connections;
            // Lives as long as the connection, because one recv may bring the end of one request
            // and the start of the next; what is left over begins the next round.
            std::string in;
            for (;;) {
                // One request: the head, then a body by Content-Length.
                size_t end;
                bool open = true;
                // The buffer is searched before reading, so a head that already arrived is used
                // without waiting for more bytes that might not come.
                while ((end = in.find("\r\n\r\n")) == std::string::npos && (open = read(c, in))) {
                }
                // The client closed, or the server is stopping, before a whole head came. A
                // partial head is dropped and not recorded.
                if (!open) break;
                RawRequest req;
                req.head = in.substr(0, end);
                req.connection = connections;
                // Skips the head and the four bytes of the blank line, leaving the buffer at the
                // first byte of the body.
                in.erase(0, end + 4);
                // Stays 0 when no Content-Length was sent, so the body is empty and the read loop
                // below does not run. For "Content-Length: 3" the text after the 15-character name
                // is " 3", and stoul skips the space.
                size_t length = 0;
                for (const auto& l : req.headerLines())
                    if (strncasecmp(l.c_str(), "Content-Length:", 15) == 0) length = std::stoul(l.substr(15));
                while (in.size() < length && (open = read(c, in))) {
                }
                // When the client closes in mid-body this holds just what arrived; open is then
                // false and the connection ends after the answer.
                req.body = in.substr(0, length);
                in.erase(0, length);
                {
                    // The lock covers the append alone and is released before the script runs, so
                    // a script is free to call requests() without a deadlock.
                    std::lock_guard<std::mutex> lock(mu_);
                    requests_.push_back(req);
                }
                const Answer a = script_(req, index++);
                if (a.bytes.empty()) break;
                (void)::send(c, a.bytes.data(), a.bytes.size(), MSG_NOSIGNAL);
                if (a.close || !open) break;
            }
            ::close(c);
        }
    }

    // Appends up to 4096 bytes to the buffer. Stopping, an orderly close by the peer and a recv
    // error all come back as false, and run() ends the connection for each alike.
    bool read(int c, std::string& in) {
        if (!waitReadable(c)) return false;
        char buf[4096];
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) return false;
        in.append(buf, static_cast<size_t>(n));
        return true;
    }

    Script script_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    // Guards requests_, which the server thread appends to while the test thread copies it. It is
    // mutable so that the const requests() can lock it.
    mutable std::mutex mu_;
    std::vector<RawRequest> requests_;
    std::thread thread_;
};

// A complete answer with its length, so the client knows where it ends and can keep the
// connection: the default body gives "Content-Length: 2", and close stays false.
RawServer::Answer ok(std::string body = "ok") {
    return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
}

class HttpWireTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().reset();
        RunLoop::main().setClock(nullptr);
        // Each case starts on new connections.
        HttpClient::closeIdleConnections();
    }
    // The loop gets up to kServerWait to go idle before connections are closed and the loop is
    // reset, so work left over from a case has a chance to finish first.
    void TearDown() override {
        RunLoop::main().waitIdle(testsupport::kServerWait);
        HttpClient::closeIdleConnections();
        RunLoop::main().reset();
    }


    // Fills in the three fields nearly every test needs and leaves the rest at HttpRequest's
    // defaults; a test that wants headers, a cap or a time-out sets them on the result.
    static HttpRequest request(std::string method, std::string url, std::string body = {}) {
        HttpRequest r;
        r.method = std::move(method);
        r.url = std::move(url);
        r.body = std::move(body);
        return r;
    }
};

TEST_F(HttpWireTest, RequestsAreWrittenAsHttp11WithTheirOwnHeaders) {
    RawServer server([](const RawRequest&, int) { return ok(); });
    ASSERT_TRUE(server.listening());
    const std::string origin = "127.0.0.1:" + std::to_string(server.port());

    // The method is given in lower case and the URL stops at the port: the wire must show "GET"
    // and the path "/".
    auto get = request("get", "http://" + origin);
    // A header with an empty value must still be sent, and two of the same name must stay two
    // lines. libcurl reads a bare "X-Empty:" as a request to remove that header, so the empty case
    // needs care in the client.
    get.headers = {{"X-Empty", ""}, {"X-Two", "a"}, {"X-Two", "b"}};
    ASSERT_TRUE(roundTrip(get).ok());
    // The query follows the port directly, so the client has to put the missing "/" before it:
    // "/?q=1".
    auto post = request("POST", "http://" + origin + "?q=1");
    post.headers = {{"Accept", "application/json"}, {"Content-Type", "text/plain"}};
    ASSERT_TRUE(roundTrip(post).ok());
    // An empty method with a body goes out as POST, and the "%20" must reach the server as
    // written, neither decoded nor escaped a second time.
    ASSERT_TRUE(roundTrip(request("", "http://" + origin + "/f?x=%20", "a=1")).ok());

    auto got = server.requests();
    ASSERT_EQ(got.size(), 3u);
    // The path is "/" when the URL has none; headers come one line each.
    EXPECT_EQ(got[0].line(), "GET / HTTP/1.1");
    EXPECT_EQ(got[0].count("Host: " + origin), 1);
    EXPECT_EQ(got[0].count("Accept: */*"), 1);
    EXPECT_EQ(got[0].count("X-Empty:"), 1);
    EXPECT_EQ(got[0].count("X-Two:"), 2);
    EXPECT_EQ(got[0].count("Content-Length"), 0);
    EXPECT_EQ(got[0].body, "");
    // A POST without a body still says how long it is; the caller's Accept replaces the default.
    EXPECT_EQ(got[1].line(), "POST /?q=1 HTTP/1.1");
    EXPECT_EQ(got[1].count("Content-Length: 0"), 1);
    EXPECT_EQ(got[1].count("Accept:"), 1);
    EXPECT_EQ(got[1].count("Accept: application/json"), 1);
    EXPECT_EQ(got[1].count("Content-Type:"), 1);
    EXPECT_EQ(got[2].line(), "POST /f?x=%20 HTTP/1.1");
    EXPECT_EQ(got[2].count("Content-Length: 3"), 1);
    EXPECT_EQ(got[2].body, "a=1");
    // A client that sent Expect would hold its body back for an interim answer, and this script
    // gives none.
    for (const auto& r : got) EXPECT_EQ(r.count("Expect"), 0);
    // All three on one kept connection.
    EXPECT_EQ(got[2].connection, 1);
}

TEST_F(HttpWireTest, AnswersAreReadHoweverTheyAreFramed) {
    // One answer as raw bytes and what the client must make of it. A second request afterwards
    // shows whether the connection was really left at a clean message boundary.
    struct Case {
        std::string name, method, answer;
        int status;
        std::string body;
        // Looked up with header(). An empty value here means the final answer must not show that
        // header, as with X-Interim, which came in the interim answer alone.
        std::vector<std::pair<std::string, std::string>> headers;
        bool kept;  // the next request goes on the same connection
    };
    // Chunk sizes are hexadecimal: "5" brings "hello" and "A" brings the ten characters of ",
    // world!!!". The extension and the trailer must be consumed too, or their bytes would be taken
    // for the start of the next answer. The 304 and the HEAD answer announce a length but carry no
    // body, so a client that waited for 99 or 10 bytes would hang. HTTP/1.0 closes unless it says
    // Keep-Alive, while HTTP/1.1 keeps the connection unless told otherwise.
    const std::vector<Case> cases = {
        {"length", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello", {}, true},
        {"chunked", "GET",
         "HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\nA\r\n, world!!!\r\n0\r\nX-T: 1\r\n\r\n",
         201, "hello, world!!!", {}, true},
        {"interim answers skipped", "POST",
         "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
         "HTTP/1.1 202 Accepted\r\nContent-Length: 2\r\n\r\nok",
         202, "ok", {{"X-Interim", ""}}, true},
        {"folded and repeated headers", "GET",
         "HTTP/1.1 200 OK\r\nX-Long: one\r\n  two\r\n\tthree\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\nContent-Length: 0\r\n\r\n",
         200, "", {{"X-Long", "one two three"}, {"Set-Cookie", "b=2"}}, true},
        {"no content", "GET", "HTTP/1.1 204 No Content\r\n\r\n", 204, "", {}, true},
        {"not modified", "GET", "HTTP/1.1 304 Not Modified\r\nContent-Length: 99\r\n\r\n", 304, "", {}, true},
        {"head reads no body", "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", 200, "", {}, true},
        {"bare line ends", "GET", "HTTP/1.1 200 OK\nContent-Length: 2\n\nhi", 200, "hi", {}, true},
        {"to close", "GET", "HTTP/1.1 200 OK\r\n\r\nuntil the end", 200, "until the end", {}, false},
        {"connection close", "GET", "HTTP/1.1 500 Oops\r\nConnection: close\r\nContent-Length: 1\r\n\r\nx", 500, "x", {},
         false},
        {"http/1.0", "GET", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", 200, "ok", {}, false},
        {"http/1.0 keep-alive", "GET", "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 2\r\n\r\nok", 200,
         "ok", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClient::closeIdleConnections();
        // A server that closes after the case's answer when the answer says so.
        const bool closes = !c.kept;
        // The lambda holds c and closes by reference. Both are declared before the server, whose
        // destructor joins the thread, so they outlive every call. Index 0 gets the case's bytes
        // and later requests a plain "next".
        RawServer server([&](const RawRequest&, int index) -> RawServer::Answer {
            if (index == 0) return {c.answer, closes};
            return ok("next");
        });
        ASSERT_TRUE(server.listening());
        auto resp = roundTrip(request(c.method, server.url("/a")));
        EXPECT_FALSE(resp.transportError) << resp.error;
        EXPECT_EQ(resp.status, c.status);
        EXPECT_EQ(resp.body, c.body);
        for (const auto& [name, value] : c.headers) EXPECT_EQ(resp.header(name), value) << name;
        // X-Long, two Set-Cookie lines and Content-Length make four: folded lines join the header
        // above them, while repeated ones stay separate, with header() giving the last.
        if (c.name == "folded and repeated headers") EXPECT_EQ(resp.headers.size(), 4u);
        // If bytes of the first answer were left unread on a kept connection, this request would
        // read them as its own answer and the body would not be "next".
        auto next = roundTrip(request("GET", server.url("/b")));
        EXPECT_EQ(next.body, "next") << next.error;
        auto got = server.requests();
        ASSERT_EQ(got.size(), 2u);
        // Connection 1 means the first was reused; 2 means the client saw it was finished and
        // opened another.
        EXPECT_EQ(got[1].connection, c.kept ? 1 : 2);
    }
}

TEST_F(HttpWireTest, BrokenAnswersAreTransportErrors) {
    // Each answer fails at a different point: the status line, a body of 3 bytes where 10 were
    // promised, a length that starts with digits but is not a number, a chunk size that is not
    // hexadecimal, and a chunk of 5 cut off after 2.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not http", "SSH-2.0-OpenSSH\r\n\r\n"},
        {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
        {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\nabc"},
        {"bad chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n"},
        {"cut chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab"},
    };
    for (const auto& [name, answer] : cases) {
        SCOPED_TRACE(name);
        // Closing after the answer is what turns the short ones into errors at once; on an open
        // connection the client would go on waiting for the missing bytes.
        RawServer server([&](const RawRequest&, int) { return RawServer::Answer{answer, true}; });
        ASSERT_TRUE(server.listening());
        auto resp = roundTrip(request("GET", server.url("/x")));
        EXPECT_TRUE(resp.transportError);
        // Nothing of a half-read answer may show: the status stays 0 and the headers empty even
        // where "200 OK" and a header arrived intact, so a caller cannot mistake it for a result.
        EXPECT_EQ(resp.status, 0);
        EXPECT_TRUE(resp.body.empty());
        EXPECT_TRUE(resp.headers.empty());
        EXPECT_FALSE(resp.error.empty());
    }
}

TEST_F(HttpWireTest, OnlyHttpAndHttpsUrlsAreFetched) {
    // Covers other schemes, a missing scheme, an empty host, port 0, a port above 65535 and an
    // empty string. The file URL matters because libcurl can open local files itself unless the
    // client limits the protocols.
    for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "127.0.0.1/x", "http:///x", "http://127.0.0.1:0/",
                            "http://127.0.0.1:99999/", "gopher://127.0.0.1:70/", ""}) {
        SCOPED_TRACE(url);
        auto resp = roundTrip(request("GET", url));
        EXPECT_TRUE(resp.transportError);
        EXPECT_EQ(resp.status, 0);
        EXPECT_FALSE(resp.error.empty());
    }
}

TEST_F(HttpWireTest, AnIpv6LiteralIsReachedAndNamedWithBrackets) {
    RawServer server([](const RawRequest&, int) { return ok("six"); }, true);
    if (!server.listening()) GTEST_SKIP() << "no IPv6 loopback here";
    // The brackets keep the colons of the address apart from the one before the port, and the Host
    // header has to repeat them.
    const std::string origin = "[::1]:" + std::to_string(server.port());
    auto resp = roundTrip(request("GET", "http://" + origin + "/v"));
    EXPECT_EQ(resp.body, "six") << resp.error;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].count("Host: " + origin), 1);
}

// A kept connection the server closes without answering: a GET goes again on
// a new one, once; a form never goes twice.
TEST_F(HttpWireTest, OnlyAGetIsSentAgainAfterAKeptConnectionCloses) {
    for (const char* method : {"GET", "HEAD", "POST", "PATCH"}) {
        SCOPED_TRACE(method);
        HttpClient::closeIdleConnections();
        // An empty Answer makes run() close the connection without a byte. Requests on connection
        // 2 are answered, so a client that tries again succeeds.
        RawServer server([](const RawRequest& r, int) -> RawServer::Answer {
            // The second request on the first connection is dropped unanswered.
            if (r.connection == 1 && r.line().find("/warm") == std::string::npos) return {};
            return ok();
        });
        ASSERT_TRUE(server.listening());
        // Leaves an answered, kept connection behind. Without it the next request would open a
        // fresh connection, and the case of a stale one would not arise.
        ASSERT_TRUE(roundTrip(request("GET", server.url("/warm"))).ok());
        auto resp = roundTrip(request(method, server.url("/again"), "pay=1"));
        auto got = server.requests();
        // GET and HEAD change nothing on the server, so repeating them is harmless. A POST or
        // PATCH may already have been acted on when the connection closed, and the client cannot
        // tell.
        const bool again = std::string(method) == "GET" || std::string(method) == "HEAD";
        if (again) {
            EXPECT_EQ(resp.status, 200) << resp.error;
            // The warm-up, the request that was dropped and its repeat on a new connection.
            ASSERT_EQ(got.size(), 3u);
            EXPECT_EQ(got[2].connection, 2);
        } else {
            EXPECT_TRUE(resp.transportError);
            EXPECT_EQ(resp.error, "connection closed before an answer");
            // The warm-up and the single send: the server did receive the form once, and no second
            // copy followed.
            EXPECT_EQ(got.size(), 2u);
        }
    }
}

TEST_F(HttpWireTest, RedirectsChangeTheMethodAsHttpSays) {
    struct Case {
        int status;
        std::string method, expectMethod;
        // Whether "form=1" must arrive at the second URL. It is false for the redirected GET as
        // well: the method stays, but the body given with the first request is not sent on.
        bool bodyKept;
    };
    // 301 and 302 turn a POST into a GET but leave PUT alone; 303 turns everything here except
    // HEAD into a GET; 307 and 308 repeat the method and body unchanged.
    const std::vector<Case> cases = {
        {301, "POST", "GET", false}, {302, "POST", "GET", false}, {303, "POST", "GET", false},
        {303, "PUT", "GET", false},  {303, "HEAD", "HEAD", false}, {302, "PUT", "PUT", true},
        {307, "POST", "POST", true}, {308, "PUT", "PUT", true},   {301, "GET", "GET", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.method);
        TestServer server;
        // A relative Location is resolved against the directory of the request: "there?x=1" from
        // "/from/here" becomes "/from/there?x=1".
        server.script("/from/here", Scripted{c.status, {{"Location", "there?x=1"}}, ""});
        server.script("/from/there", Scripted{200, {}, "arrived"});
        auto req = request(c.method, server.url("/from/here"), "form=1");
        req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        auto resp = roundTrip(req);
        EXPECT_EQ(resp.status, 200) << resp.error;
        EXPECT_EQ(resp.effectiveUrl, server.url("/from/there?x=1"));
        auto got = server.requestsTo("/from/there");
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].method, c.expectMethod);
        EXPECT_EQ(got[0].body, c.bodyKept ? "form=1" : "");
        // A dropped body must take its Content-Length with it. A leftover length of 6 on a GET
        // would leave the server waiting for bytes that do not come.
        EXPECT_EQ(got[0].header("Content-Length"), c.bodyKept ? "6" : "");
    }
}

TEST_F(HttpWireTest, CredentialsAreNotCarriedToAnotherHostOrPort) {
    // Both servers are on the same loopback host and differ by port, so this shows that a change
    // of port alone is enough to withhold credentials.
    TestServer home, other;
    home.script("/local", Scripted{302, {{"Location", "/landed"}}, ""});
    home.script("/away", Scripted{302, {{"Location", other.url("/landed")}}, ""});
    for (auto* s : {&home, &other}) s->script("/landed", Scripted{200, {}, "ok"});
    for (const char* path : {"/local", "/away"}) {
        auto req = request("GET", home.url(path));
        // X-Kept is the control: it must arrive at the other server, which shows that the
        // credentials were taken out and not simply all custom headers.
        req.headers = {{"Cookie", "sid=secret"}, {"Authorization", "Bearer t"}, {"X-Kept", "1"}};
        EXPECT_EQ(roundTrip(req).status, 200);
    }
    auto same = home.requestsTo("/landed");
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0].header("Cookie"), "sid=secret");
    EXPECT_EQ(same[0].header("Authorization"), "Bearer t");
    auto away = other.requestsTo("/landed");
    ASSERT_EQ(away.size(), 1u);
    EXPECT_EQ(away[0].header("Cookie"), "");
    EXPECT_EQ(away[0].header("Authorization"), "");
    EXPECT_EQ(away[0].header("X-Kept"), "1");
    EXPECT_EQ(away[0].header("Host"), other.hostPort());
}

TEST_F(HttpWireTest, RedirectsEndAfterTenAndNeverLeaveHttp) {
    TestServer server;
    // Redirects for ever, raising n by one each time, so the client's own limit is what ends it: n
    // runs from 0 to 10, eleven requests in all.
    server.scriptHandler("/hop", [&](const testsupport::RecordedRequest& r) {
        const int n = std::stoi(r.queryParam("n"));
        return Scripted{302, {{"Location", "/hop?n=" + std::to_string(n + 1)}}, ""};
    });
    auto loop = roundTrip(request("GET", server.url("/hop?n=0")));
    EXPECT_TRUE(loop.transportError);
    EXPECT_EQ(loop.status, 0);
    EXPECT_EQ(server.requestsTo("/hop").size(), 11u);  // the first and ten redirects

    // The target is refused for its scheme, and the outcome is an error with status 0, not the 302
    // that led there.
    server.script("/ftp", Scripted{302, {{"Location", "ftp://127.0.0.1/file"}}, ""});
    auto ftp = roundTrip(request("GET", server.url("/ftp")));
    EXPECT_TRUE(ftp.transportError);
    EXPECT_EQ(ftp.status, 0);

    // Not followed when not asked: the redirect is the answer.
    auto req = request("GET", server.url("/ftp"));
    req.followRedirects = false;
    auto kept = roundTrip(req);
    EXPECT_EQ(kept.status, 302);
    EXPECT_EQ(kept.header("Location"), "ftp://127.0.0.1/file");
}

// ---------------------------------------------------------------------------
// TLS: a loopback server with a certificate made here.

struct TlsIdentity {
    std::string certPath, keyPath;
};

// A self-signed certificate for "localhost" (no address in it).
TlsIdentity makeIdentity(const std::string& dir) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    // The version field counts from zero, so 2 means X.509 v3, which the extensions added below
    // require.
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
    // Valid from an hour ago until a day from now; the start in the past tolerates a small clock
    // difference.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600 * 24);
    X509_set_pubkey(cert, key);
    // This points into the certificate, so adding the entry changes the subject in place, and the
    // name must not be freed separately. Using it as the issuer as well is what makes the
    // certificate self-issued.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "DNS:localhost"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        // X509_add_ext stores a copy, so the extension made here is still ours to free.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers all the fields set above; a change after it
    // would make the certificate invalid.
    X509_sign(cert, key, EVP_sha256());
    TlsIdentity id{dir + "/cert.pem", dir + "/key.pem"};
    FILE* f = std::fopen(id.certPath.c_str(), "w");
    PEM_write_X509(f, cert);
    std::fclose(f);
    f = std::fopen(id.keyPath.c_str(), "w");
    // No cipher is given, so the key is written unencrypted and the server can load it without a
    // passphrase.
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    X509_free(cert);
    EVP_PKEY_free(key);
    return id;
}

// Answers each request on a connection with "secure"; counts handshakes that completed.
class TlsServer {
public:
    explicit TlsServer(const TlsIdentity& id) {
        // A client that refuses the certificate after the handshake closes while
        // the server still writes its session tickets: that must not kill the tests.
        std::signal(SIGPIPE, SIG_IGN);
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(ctx_, id.certPath.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(ctx_, id.keyPath.c_str(), SSL_FILETYPE_PEM);
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len);
        ::listen(fd_, 8);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~TlsServer() {
        // As in RawServer, the thread is stopped and joined first, because run() uses both the
        // listening socket and the TLS context until it returns.
        stop_ = true;
        thread_.join();
        ::close(fd_);
        SSL_CTX_free(ctx_);
    }
    int port() const { return port_; }
    // A handshake can complete with a client that then turns the certificate down over its name,
    // so the tests judge a refusal by answered(), which counts requests that got a reply.
    int handshakes() const { return handshakes_; }
    int answered() const { return answered_; }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            // Bounds each read at five seconds, so a client that connects and stays silent cannot
            // hold the thread, and with it the destructor's join, for good.
            timeval tv{5, 0};
            setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            SSL* ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, c);
            // Anything but 1 is a failed handshake, from a client that rejects the certificate or
            // one that speaks plain HTTP. It skips to the clean-up and the server goes on to the
            // next connection.
            if (SSL_accept(ssl) == 1) {
                ++handshakes_;
                std::string in;
                char buf[4096];
                int n;
                while (in.find("\r\n\r\n") == std::string::npos && (n = SSL_read(ssl, buf, sizeof buf)) > 0)
                    in.append(buf, static_cast<size_t>(n));
                if (in.find("\r\n\r\n") != std::string::npos) {
                    // Says "Connection: close" because this loop answers one request and then ends
                    // the connection; a client that kept it would find it dead.
                    const std::string answer = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 6\r\n\r\nsecure";
                    SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
                    ++answered_;
                    SSL_shutdown(ssl);
                }
            }
            // SSL_set_fd leaves the descriptor with the caller, so freeing the session does not
            // close it and the socket is closed separately.
            SSL_free(ssl);
            ::close(c);
        }
    }

    SSL_CTX* ctx_ = nullptr;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> handshakes_{0}, answered_{0};
    std::thread thread_;
};

TEST_F(HttpWireTest, TlsPeersAreVerifiedAgainstTheTrustedRoots) {
    testsupport::TempDir dir;
    const TlsIdentity id = makeIdentity(dir.path());
    TlsServer server(id);
    const std::string port = std::to_string(server.port());
    // Declared before the first change to the environment, so that the values from outside the
    // test come back when the guards go out of scope.
    EnvVar certFile("SSL_CERT_FILE");
    EnvVar certDir("SSL_CERT_DIR");

    // The system's roots do not know this certificate.
    ::unsetenv("SSL_CERT_FILE");
    auto refused = roundTrip(request("GET", "https://localhost:" + port + "/"));
    EXPECT_TRUE(refused.transportError);
    EXPECT_EQ(refused.status, 0);
    EXPECT_NE(refused.error.find("certificate"), std::string::npos) << refused.error;
    EXPECT_EQ(server.answered(), 0);

    // Trusted, and named as the certificate names it: answered.
    certFile.set(id.certPath);
    // Points at a directory nothing here creates, so that the one certificate in the file is the
    // only root in play.
    certDir.set(dir.path() + "/none");
    auto answered = roundTrip(request("GET", "https://localhost:" + port + "/s?q=1"));
    EXPECT_FALSE(answered.transportError) << answered.error;
    EXPECT_EQ(answered.status, 200);
    EXPECT_EQ(answered.body, "secure");
    EXPECT_EQ(server.answered(), 1);

    // Trusted, but reached by an address the certificate does not name.
    auto wrongName = roundTrip(request("GET", "https://127.0.0.1:" + port + "/"));
    // The root is the same one that was accepted a moment ago, so it is the name alone that fails.
    // The count of answers staying at 1 shows that no request was sent to the unverified peer.
    EXPECT_TRUE(wrongName.transportError);
    EXPECT_EQ(wrongName.status, 0);
    EXPECT_EQ(server.answered(), 1);

    // Plain HTTP spoken to the TLS port is no answer either.
    auto plain = roundTrip(request("GET", "http://localhost:" + port + "/"));
    EXPECT_TRUE(plain.transportError);
}

// ---------------------------------------------------------------------------
// Proxies from the environment, compressed answers, addresses that never answer.

// Every proxy variable libcurl reads, cleared for a test and restored after it.
struct ProxyEnvironment {
    // Held through pointers so that growth of the vector moves the pointers and not the guards,
    // each of which restores a variable when it is destroyed.
    std::vector<std::unique_ptr<EnvVar>> vars;
    ProxyEnvironment() {
        // Upper-case HTTP_PROXY is absent because libcurl does not read it: in a CGI program that
        // variable can be set by a request's Proxy header.
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                                 "NO_PROXY"}) {
            // The guard is made before the variable is unset, so what it saves is the value from
            // outside the test.
            vars.push_back(std::make_unique<EnvVar>(name));
            ::unsetenv(name);
        }
    }
};

TEST_F(HttpWireTest, RequestsGoThroughTheProxyThatHttpProxyNames) {
    ProxyEnvironment env;
    TestServer proxy;
    proxy.script("/via", Scripted{200, {}, "through the proxy"});
    ::setenv("http_proxy", proxy.baseUrl().c_str(), 1);

    // A name nothing resolves: only the proxy can answer for it.
    auto get = roundTrip(request("GET", "http://guide-origin.invalid:8080/via?x=1"));
    EXPECT_EQ(get.status, 200) << get.error;
    EXPECT_EQ(get.body, "through the proxy");
    auto form = roundTrip(request("POST", "http://guide-origin.invalid:8080/via", "pay=1"));
    EXPECT_EQ(form.status, 200) << form.error;

    auto got = proxy.requestsTo("/via");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].method, "GET");
    // A proxied request carries the full URL in its request line, and the origin named there, port
    // included, must be the one asked for. The Host header names the origin too, not the proxy.
    EXPECT_EQ(got[0].proxiedTo, "guide-origin.invalid:8080");
    EXPECT_EQ(got[0].query, "x=1");
    EXPECT_EQ(got[0].header("Host"), "guide-origin.invalid:8080");
    EXPECT_EQ(got[1].method, "POST");
    EXPECT_EQ(got[1].proxiedTo, "guide-origin.invalid:8080");
    EXPECT_EQ(got[1].body, "pay=1");
}

TEST_F(HttpWireTest, HostsThatNoProxyNamesAreReachedDirectly) {
    TestServer proxy;
    proxy.script("/direct", Scripted{200, {}, "proxied"});
    struct Case {
        const char* noProxy;  // null: unset
        bool direct;
    };
    // Covers no list at all, an exact name, a name after a comma and a space, a domain suffix, the
    // wildcard, and a list that names some other host.
    const std::vector<Case> cases = {
        {nullptr, false},
        {"guide-origin.invalid", true},
        {"example.org, guide-origin.invalid", true},
        {".invalid", true},
        {"*", true},
        {"example.org", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noProxy ? c.noProxy : "(unset)");
        // Made anew in each round, so the no_proxy of one case is gone before the next, which
        // matters for the case that expects it unset.
        ProxyEnvironment env;
        ::setenv("http_proxy", proxy.baseUrl().c_str(), 1);
        if (c.noProxy) ::setenv("no_proxy", c.noProxy, 1);
        proxy.clear();
        // Nothing resolves the name: reached directly, it fails.
        auto resp = roundTrip(request("GET", "http://guide-origin.invalid:8080/direct"));
        // Success and failure trade places here: a direct attempt cannot resolve the name and
        // fails, so an error is the sign that the proxy was bypassed, and the request count below
        // confirms it.
        EXPECT_EQ(resp.transportError, c.direct) << resp.error;
        ASSERT_EQ(proxy.requestCount(), c.direct ? 0u : 1u);
        if (!c.direct) {
            EXPECT_EQ(resp.body, "proxied");
            EXPECT_EQ(proxy.requests()[0].proxiedTo, "guide-origin.invalid:8080");
        }
        HttpClient::closeIdleConnections();
    }
}

// No proxy can reach this machine's loopback (the sample server), so 127/8,
// ::1 and localhost are reached directly whatever the environment names; every
// other host still goes through the proxy, a redirect leg too.
TEST_F(HttpWireTest, LoopbackIsReachedDirectlyWhateverTheProxyVariablesSay) {
    TestServer proxy, origin;
    origin.script("/own", Scripted{200, {}, "direct"});
    proxy.script("/own", Scripted{200, {}, "proxied"});
    proxy.script("/away", Scripted{302, {{"Location", origin.url("/own")}}, ""});
    RawServer origin6([](const RawRequest&, int) { return ok("direct"); }, /*ipv6=*/true);
    ASSERT_TRUE(origin6.listening());
    const std::string port = std::to_string(origin.port());
    struct Env {
        const char* name;
        const char* value;  // null: the proxy's address
    };
    // Each inner list is one environment. The last two set a no_proxy that leaves loopback out,
    // once with another host and once empty, so the client's own rule has to survive a list from
    // the user.
    const std::vector<std::vector<Env>> environments = {
        {{"http_proxy", nullptr}},
        {{"all_proxy", nullptr}},
        {{"ALL_PROXY", nullptr}},
        {{"http_proxy", nullptr}, {"no_proxy", "example.org"}},
        {{"http_proxy", nullptr}, {"no_proxy", ""}},
    };
    // The same machine in several spellings: the rule must work on the meaning of the host, not on
    // one fixed string.
    const std::vector<std::string> loopback = {
        origin.url("/own"),
        "http://localhost:" + port + "/own",
        "http://LocalHost:" + port + "/own",
        "http://127.1:" + port + "/own",  // curl's reading of 127.0.0.1
        "http://[::1]:" + std::to_string(origin6.port()) + "/own",
    };
    for (const auto& environment : environments) {
        ProxyEnvironment env;
        std::string trace;
        for (const auto& e : environment) {
            ::setenv(e.name, e.value ? e.value : proxy.baseUrl().c_str(), 1);
            trace += std::string(e.name) + " ";
        }
        SCOPED_TRACE(trace);
        for (const auto& url : loopback) {
            SCOPED_TRACE(url);
            auto resp = roundTrip(request("GET", url));
            EXPECT_EQ(resp.status, 200) << resp.error;
            // Both servers know "/own" but answer it differently, so the body tells which way the
            // request went.
            EXPECT_EQ(resp.body, "direct");
        }
        EXPECT_EQ(proxy.requestCount(), 0u);

        // Another host still goes through the proxy; where it sends the client
        // to loopback, that leg goes directly.
        auto away = roundTrip(request("GET", "http://guide-origin.invalid:8080/away"));
        EXPECT_EQ(away.status, 200) << away.error;
        EXPECT_EQ(away.body, "direct");
        // Just the first leg: had the redirect to loopback gone through the proxy as well, there
        // would be two requests and the body would be "proxied".
        ASSERT_EQ(proxy.requestCount(), 1u);
        EXPECT_EQ(proxy.requests()[0].proxiedTo, "guide-origin.invalid:8080");
        proxy.clear();
        HttpClient::closeIdleConnections();
    }
}

// The same for TLS: no tunnel is asked of https_proxy for loopback.
TEST_F(HttpWireTest, LoopbackOverTlsAsksTheProxyForNoTunnel) {
    // Records whatever it is asked and hangs up without an answer, which is enough to see whether
    // a tunnel was requested.
    RawServer proxy([](const RawRequest&, int) { return RawServer::Answer{}; });
    ASSERT_TRUE(proxy.listening());
    ProxyEnvironment env;
    ::setenv("https_proxy", proxy.url("").c_str(), 1);
    // A port with no listener, so the direct attempts fail at once. Their failure proves nothing
    // by itself; the proxy's empty list afterwards is what counts.
    const std::string refused = std::to_string(TestServer::unusedPort());
    for (const std::string host : {"127.0.0.1", "localhost", "[::1]"}) {
        auto resp = roundTrip(request("GET", "https://" + host + ":" + refused + "/"));
        EXPECT_TRUE(resp.transportError);
    }
    EXPECT_TRUE(proxy.requests().empty());
    auto away = roundTrip(request("GET", "https://guide-origin.invalid/"));
    EXPECT_TRUE(away.transportError);
    ASSERT_EQ(proxy.requests().size(), 1u);
    // The URL gives no port, so the tunnel is asked for on 443, the default for https.
    EXPECT_EQ(proxy.requests()[0].line(), "CONNECT guide-origin.invalid:443 HTTP/1.1");
}

TEST(LoopbackHosts, JoinANoProxyListUnlessItNamesEveryHost) {
    // The user's text is kept as written and only missing entries are appended, compared without
    // regard to case: "LOCALHOST,::1" gains just the 127 block. A lone "*" stays alone, since
    // libcurl takes it as a wildcard when it is the entire list and adding names would change its
    // meaning.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "localhost,127.0.0.0/8,::1"},
        {"example.org, .corp", "example.org, .corp,localhost,127.0.0.0/8,::1"},
        {"LOCALHOST,::1", "LOCALHOST,::1,127.0.0.0/8"},
        {"*", "*"},
        {" * ", "*"},
    };
    for (const auto& [given, wanted] : cases) EXPECT_EQ(plat::noProxyWithLoopback(given), wanted) << given;
}

TEST(LoopbackHosts, AreTheLoopbackAddressesAndLocalhostOnly) {
    for (const char* host : {"127.0.0.1", "127.255.255.254", "127.0.0.2", "::1", "[::1]", "[0:0:0:0:0:0:0:1]",
                             "::ffff:127.0.0.1", "[::1%lo]", "localhost", "LOCALHOST", "localhost."})
        EXPECT_TRUE(plat::isLoopbackHost(host)) << host;
    // The neighbours on both sides of the 127 block, the unspecified addresses, and names that
    // merely begin or end with a loopback name: a match on part of the string would let these
    // through.
    for (const char* host : {"", "128.0.0.1", "126.255.255.255", "10.0.0.1", "0.0.0.0", "::", "::2", "[::ffff:10.0.0.1]",
                             "localhost.example.com", "mylocalhost", "127.0.0.1.example.com", "guide-origin.invalid"})
        EXPECT_FALSE(plat::isLoopbackHost(host)) << host;
}

std::string gzipped(const std::string& text) {
    z_stream z{};
    // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer instead
    // of its own format.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The bound is the most the output can take, so a single deflate call with Z_FINISH completes
    // and no loop is needed; the string is cut to total_out afterwards.
    std::string out(deflateBound(&z, text.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A gzip answer is asked for and handed back decoded; the size cap holds for
// what it unpacks to, however small it came.
TEST_F(HttpWireTest, AGzipAnswerIsDecodedAndCappedAsDecoded) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "西湖 一日游 " + std::to_string(i) + "\n";
    const std::string packed = gzipped(text);
    // Makes sure that the packed size is far below the text size; otherwise a cap of packed.size()
    // could not tell a limit on wire bytes from one on decoded bytes.
    ASSERT_LT(packed.size(), text.size() / 4);
    RawServer server([&](const RawRequest&, int) {
        return RawServer::Answer{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Encoding: gzip\r\nContent-Length: " +
                                 std::to_string(packed.size()) + "\r\n\r\n" + packed};
    });
    ASSERT_TRUE(server.listening());
    struct Case {
        size_t cap;
        bool whole;
    };
    // 0 means no cap, a cap of exactly the text's size still passes, and one byte less fails. The
    // last cap would pass if the bytes on the wire were counted, so it must fail.
    for (const Case& c : {Case{0, true}, Case{text.size(), true}, Case{text.size() - 1, false}, Case{packed.size(), false}}) {
        SCOPED_TRACE(c.cap);
        auto req = request("GET", server.url("/packed"));
        req.maxBodyBytes = c.cap;
        auto resp = roundTrip(req);
        if (c.whole) {
            EXPECT_TRUE(resp.ok()) << resp.error;
            EXPECT_EQ(resp.body, text);
            // The header is still reported as the server sent it, although the body has already
            // been decoded; a caller must not unpack it again.
            EXPECT_EQ(resp.header("Content-Encoding"), "gzip");
        } else {
            EXPECT_TRUE(resp.transportError);
            EXPECT_TRUE(resp.tooLarge);
            EXPECT_TRUE(resp.body.empty());
        }
    }
    auto got = server.requests();
    ASSERT_FALSE(got.empty());
    // Finds the value in the raw lines, past the 16 characters of the name and colon; an empty
    // result means the header was not sent and fails the check below.
    const std::string accepted = [&] {
        for (const auto& l : got[0].headerLines())
            if (strncasecmp(l.c_str(), "Accept-Encoding:", 16) == 0) return l.substr(16);
        return std::string();
    }();
    EXPECT_NE(accepted.find("gzip"), std::string::npos) << accepted;
}

// A listener on 127.0.0.1 whose queue is full: the kernel drops every further
// connection attempt unanswered, as a dead host on the way would.
class SilentAddress {
public:
    explicit SilentAddress(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 0) != 0) return;
        // One connection fills a queue of none; the next ones wait in vain.
        for (int i = 0; i < 2; ++i) {
            // Non-blocking, because a connect that is left unanswered would otherwise hold the
            // constructor until the kernel gave up.
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            (void)::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            // Kept open until the destructor: closing a filler early could free its place in the
            // queue.
            fillers_.push_back(c);
        }
        ready_ = true;
    }
    ~SilentAddress() {
        for (int c : fillers_) ::close(c);
        if (fd_ >= 0) ::close(fd_);
    }
    bool ready() const { return ready_; }

private:
    int fd_ = -1;
    bool ready_ = false;
    std::vector<int> fillers_;
};

// "localhost" is 127.0.0.1, tried first, and ::1. With the first silent, the
// request still gets through on the second well within its time-out, rather
// than spending it all waiting on the first.
TEST_F(HttpWireTest, ANameWhoseFirstAddressNeverAnswersIsReachedThroughTheNext) {
    // Clears the proxy variables so that none can carry the request and hide which address was
    // used.
    ProxyEnvironment env;
    // The IPv6 server's port may be held on 127.0.0.1 by a test running beside
    // this one: take another port until both halves are ours.
    std::unique_ptr<RawServer> held;
    std::unique_ptr<SilentAddress> silentHeld;
    for (int attempt = 0; attempt < 20 && !(silentHeld && silentHeld->ready()); ++attempt) {
        // Lets go of the last attempt's port before trying again. The new server below is built
        // while the old one still exists, so the kernel cannot hand out the same port twice in a
        // row.
        silentHeld.reset();
        held = std::make_unique<RawServer>([](const RawRequest&, int) { return ok("reached"); }, true);
        if (!held->listening()) GTEST_SKIP() << "no IPv6 loopback here";
        silentHeld = std::make_unique<SilentAddress>(held->port());
    }
    RawServer& server = *held;
    ASSERT_TRUE(silentHeld->ready()) << "127.0.0.1 port " << server.port() << " is taken";
    auto req = request("GET", "http://localhost:" + std::to_string(server.port()) + "/x");
    // Long enough for a client that turns to the second address after a short wait, while one that
    // stays with the silent address would use up all four seconds and time out.
    req.timeoutSeconds = 4;
    auto resp = roundTrip(req);
    EXPECT_TRUE(resp.ok()) << resp.error;
    EXPECT_FALSE(resp.timedOut);
    EXPECT_EQ(resp.body, "reached");
    ASSERT_EQ(server.requests().size(), 1u);
    // The Host header keeps the name from the URL, whichever of its addresses answered.
    EXPECT_EQ(server.requests()[0].count("Host: localhost:" + std::to_string(server.port())), 1);
}

}  // namespace
