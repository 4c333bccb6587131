#include "HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SampleServer.h"
#include "support/RawHttpClient.h"
#include "support/TempDir.h"
#include "support/Waits.h"

using sample::HttpServer;
using testsupport::RawClient;

namespace {

// Connection tokens are caseless ("Keep-Alive" and "keep-alive" are one).
std::string lowered(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class HttpServerTest : public ::testing::Test {
protected:
    // The limits of a server here: the idle time is the subject of its own
    // test alone, so no connection another test holds is let go for it.
    static HttpServer::Limits patientLimits() {
        HttpServer::Limits limits;
        limits.idle = testsupport::kLongIdle;
        return limits;
    }
    void start(HttpServer::Limits limits = patientLimits()) {
        server_ = std::make_unique<HttpServer>(
            [this](const HttpServer::Request& req, HttpServer::Response& res) {
                {
                    std::lock_guard<std::mutex> lock(mu_);
                    seen_.push_back(req);
                }
                res.contentType = "text/plain";
                if (req.path == "/big") {
                    res.body.assign(8 * 1024 * 1024, 'x');
                    for (size_t i = 0; i < res.body.size(); i += 4096) res.body[i] = char('a' + (i / 4096) % 26);
                    return;
                }
                if (req.path == "/cookie") res.setHeader("Set-Cookie", "SESSIONID=abc; Path=/");
                if (req.path == "/missing") res.status = 404;
                res.body = req.method + " " + req.path + " " + req.query + " [" + req.header("cookie") + "] " + req.body;
            },
            limits);
        // "/wait" is answered once the gate opens, as a long poll is.
        if (later_)
            server_->serveLater([](const HttpServer::Request& req) { return req.path == "/wait"; },
                                [this](const HttpServer::Request& req, HttpServer::Responder respond) {
                                    {
                                        std::lock_guard<std::mutex> lock(mu_);
                                        seen_.push_back(req);
                                    }
                                    HttpServer::Response res{200, "text/plain", req.method + " " + req.path + "  [] ", {}};
                                    std::lock_guard<std::mutex> lock(gateMu_);
                                    ++waiting_;
                                    gateChanged_.notify_all();
                                    if (gateOpen_)
                                        respond(std::move(res));
                                    else
                                        held_.emplace_back(std::move(respond), std::move(res));
                                });
        port_ = server_->bind("127.0.0.1", 0);
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_->run(); });
    }

    void TearDown() override {
        openGate();
        stopServer();
    }

    // Whether that many requests wait at the gate (a guard against a hang, not a measure).
    bool waitingAtGate(int n) {
        std::unique_lock<std::mutex> lock(gateMu_);
        return gateChanged_.wait_for(lock, std::chrono::seconds(int(testsupport::kServerWait)), [&] { return waiting_ >= n; });
    }
    void openGate() {
        std::lock_guard<std::mutex> lock(gateMu_);
        gateOpen_ = true;
        for (auto& [respond, res] : held_) respond(std::move(res));
        held_.clear();
        gateChanged_.notify_all();
    }

    void stopServer() {
        if (server_) server_->stop();
        if (thread_.joinable()) thread_.join();
    }

    size_t handled() {
        std::lock_guard<std::mutex> lock(mu_);
        return seen_.size();
    }

    // A request alone on a connection of its own, and the status it is answered with.
    struct StatusCase {
        std::string request;
        int status;
    };
    // Each case answered with its status; with `refusalEnds`, a 413 ends the connection too.
    void expectStatuses(const std::vector<StatusCase>& cases, bool refusalEnds = false) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.request.substr(0, 60));
            RawClient client(port_);
            client.send(c.request);
            auto a = client.read();
            ASSERT_TRUE(a);
            EXPECT_EQ(a->status, c.status);
            if (refusalEnds && c.status == 413) EXPECT_TRUE(client.endedByServer());
        }
    }

    HttpServer::Request lastRequest() {
        std::lock_guard<std::mutex> lock(mu_);
        return seen_.empty() ? HttpServer::Request{} : seen_.back();
    }

    std::unique_ptr<HttpServer> server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mu_;
    std::vector<HttpServer::Request> seen_;
    bool later_ = false;  // "/wait" is answered later, through a responder
    std::mutex gateMu_;
    std::condition_variable gateChanged_;
    bool gateOpen_ = false;
    int waiting_ = 0;
    std::vector<std::pair<HttpServer::Responder, HttpServer::Response>> held_;
};

TEST_F(HttpServerTest, OneConnectionCarriesSeveralRequestsAndPipelinedOnes) {
    start();
    RawClient c(port_);
    ASSERT_TRUE(c.connected());

    c.send("GET /a%20b/c?x=%20&y=2 HTTP/1.1\r\nHost: h\r\ncOOkie: s=1\r\n\r\n");
    auto a = c.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(lowered(a->headers["connection"]), "keep-alive");
    EXPECT_EQ(a->headers["content-type"], "text/plain");
    EXPECT_EQ(a->body, "GET /a b/c x=%20&y=2 [s=1] ");

    c.send("POST /cookie HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello");
    a = c.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->headers["set-cookie"], "SESSIONID=abc; Path=/");
    EXPECT_EQ(a->body, "POST /cookie  [] hello");

    // Two requests in one write, the first with a body: both answered in order.
    c.send("POST /one HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET /two HTTP/1.1\r\n\r\n");
    a = c.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->body, "POST /one  [] abc");
    a = c.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->body, "GET /two  [] ");

    c.send("GET /missing HTTP/1.1\r\n\r\n");
    a = c.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->statusLine, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(handled(), 5u);
}

TEST_F(HttpServerTest, ConnectionHeaderAndVersionDecideWhetherItStaysOpen) {
    start();
    struct Case {
        const char* request;
        bool keep;
    };
    const std::vector<Case> cases = {
        {"GET / HTTP/1.1\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nConnection: Upgrade, CLOSE\r\n\r\n", false},
        {"GET / HTTP/1.0\r\n\r\n", false},
        {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        RawClient client(port_);
        client.send(c.request);
        auto a = client.read();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->status, 200);
        EXPECT_EQ(lowered(a->headers["connection"]), c.keep ? "keep-alive" : "close");
        if (c.keep) {
            client.send("GET /again HTTP/1.1\r\n\r\n");
            auto again = client.read();
            ASSERT_TRUE(again);
            EXPECT_EQ(again->body, "GET /again  [] ");
        } else {
            EXPECT_TRUE(client.endedByServer());
        }
    }
}

TEST_F(HttpServerTest, ChunkedBodyArrivesWholeAndTheConnectionGoesOn) {
    start();
    RawClient c(port_);
    // Sent in pieces that cut through the size lines and the data.
    const std::vector<std::string> pieces = {
        "POST /up HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;na", "me=v\r\nhel", "lo\r\n6\r\n world\r\n",
        "1A\r\n", std::string(26, 'z') + "\r\n0\r\nX-Trailer: 1\r\n", "\r\n"};
    for (const auto& p : pieces) {
        c.send(p);
        std::this_thread::yield();
    }
    auto a = c.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(lastRequest().body, "hello world" + std::string(26, 'z'));

    c.send("GET /next HTTP/1.1\r\n\r\n");
    a = c.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->body, "GET /next  [] ");
}

TEST_F(HttpServerTest, MalformedRequestsAreAnsweredAndClosedWithoutReachingTheHandler) {
    HttpServer::Limits limits = patientLimits();
    limits.maxHeaders = 5;
    limits.maxHead = 2048;
    start(limits);
    std::string manyHeaders = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 6; ++i) manyHeaders += "H" + std::to_string(i) + ": v\r\n";
    manyHeaders += "\r\n";
    const std::string longHead = "GET / HTTP/1.1\r\nX: " + std::string(3000, 'a') + "\r\n\r\n";
    const std::string endlessHead = "GET / HTTP/1.1\r\nX: " + std::string(3000, 'a');

    // The HTTP library reads the request line and the headers: a line that
    // is no request line at all it closes without an answer (status 0 here),
    // and a length no body could have it answers as too large. Two blanks
    // between the parts of the request line it reads as one, as HTTP allows.
    struct Case {
        std::string request;
        int status;
    };
    const std::vector<Case> cases = {
        {"GARBAGE\r\n\r\n", 0},
        {"GET /\r\n\r\n", 400},
        {"GET / HTTP/1.1 extra\r\n\r\n", 400},
        {"G(T / HTTP/1.1\r\n\r\n", 400},
        {"GET / FTP/1.0\r\n\r\n", 400},
        {"GET / HTTP/2.0\r\n\r\n", 505},
        {"GET nopath HTTP/1.1\r\n\r\n", 400},
        {"GET http://example.com/ HTTP/1.1\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nNoColon\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nBad Name: x\r\n\r\n", 400},
        {std::string("GET / HTTP/1.1\r\nA: b\x01\r\n\r\n"), 400},
        {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 0x10\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 413},  // past any bound
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        // Two codings, which a proxy in front may read otherwise than this server.
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\ntransfer-encoding: identity\r\n\r\n0\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 501},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcXY0\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(2000, '1') + "\r\n", 413},
        {manyHeaders, 431},
        {longHead, 431},
        {endlessHead, 431},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 80));
        RawClient client(port_);
        client.send(c.request);
        auto a = client.read();
        if (c.status == 0) {
            EXPECT_FALSE(a);
        } else {
            ASSERT_TRUE(a);
            EXPECT_EQ(a->status, c.status);
            EXPECT_EQ(lowered(a->headers["connection"]), "close");
        }
        EXPECT_TRUE(client.endedByServer());
    }
    EXPECT_EQ(handled(), 0u);

    // A well-formed request with a method this server does not serve keeps the connection.
    RawClient other(port_);
    other.send("DELETE /x HTTP/1.1\r\nContent-Length: 2\r\n\r\nabGET /y HTTP/1.1\r\n\r\n");
    auto a = other.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->statusLine, "HTTP/1.1 405 Method Not Allowed");
    EXPECT_EQ(a->headers["allow"], "GET, HEAD, POST");
    a = other.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->body, "GET /y  [] ");
}

TEST_F(HttpServerTest, BodiesOverTheLimitAre413AndAWaitingClientIsToldBeforeItSends) {
    HttpServer::Limits limits = patientLimits();
    limits.maxBody = 1000;
    start(limits);
    const std::string chunkedOver = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1f4\r\n" + std::string(500, 'a') +
                                    "\r\n1f5\r\n" + std::string(501, 'b') + "\r\n0\r\n\r\n";
    ASSERT_NO_FATAL_FAILURE(
        expectStatuses({{"POST / HTTP/1.1\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'a'), 200},
                        {"POST / HTTP/1.1\r\nContent-Length: 1001\r\n\r\n" + std::string(1001, 'a'), 413},
                        {"POST / HTTP/1.1\r\nContent-Length: 33554432\r\n\r\n", 413},
                        {chunkedOver, 413}},
                       /*refusalEnds=*/true));

    // "Expect: 100-continue": told to go on when the body fits, refused at once when not.
    RawClient fits(port_);
    fits.send("POST /e HTTP/1.1\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
    auto a = fits.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->statusLine, "HTTP/1.1 100 Continue");
    fits.send("body");
    a = fits.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->body, "POST /e  [] body");

    RawClient tooBig(port_);
    tooBig.send("POST /e HTTP/1.1\r\nContent-Length: 5000\r\nExpect: 100-continue\r\n\r\n");
    a = tooBig.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 413);
}

// A path may bound its body below the server's bound, by the path as
// decoded, told by its length or counted in chunks; the server's bound holds
// for every path.
TEST_F(HttpServerTest, APathsOwnBodyBoundHoldsBesideTheServers) {
    HttpServer::Limits limits = patientLimits();
    limits.maxBody = 1000;
    limits.maxBodyOf = [](std::string_view path) { return path == "/small" ? size_t(10) : size_t(1) << 30; };
    start(limits);
    const std::string chunked11 = "POST /small HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n6\r\naaaaaa\r\n5\r\nbbbbb\r\n0\r\n\r\n";
    ASSERT_NO_FATAL_FAILURE(expectStatuses({
        {"POST /small HTTP/1.1\r\nContent-Length: 10\r\n\r\n" + std::string(10, 'a'), 200},
        {"POST /small?q=1 HTTP/1.1\r\nContent-Length: 11\r\n\r\n", 413},
        {"POST /sm%61ll HTTP/1.1\r\nContent-Length: 11\r\n\r\n", 413},
        {chunked11, 413},
        {"POST /large HTTP/1.1\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'a'), 200},
        {"POST /large HTTP/1.1\r\nContent-Length: 1001\r\n\r\n", 413},
    }));
}

// The bodies held at once share one room, whatever connections they come on:
// a body that would pass it is answered 503 (its bytes read and dropped, none
// of them held), and the room comes back as each request is handled.
TEST_F(HttpServerTest, BodiesHeldAtOnceShareOneRoom) {
    HttpServer::Limits limits = patientLimits();
    limits.maxBody = 80000;
    limits.maxBufferedBodies = 100000;
    start(limits);
    auto heldNow = [&](size_t bytes) {
        // A guard against a hang, not a measure: the server reads what was sent.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(int(testsupport::kServerWait));
        while (server_->bufferedBodyBytes() != bytes && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return server_->bufferedBodyBytes() == bytes;
    };
    // An upload under way, most of it sent.
    RawClient slow(port_);
    slow.send("POST /slow HTTP/1.1\r\nContent-Length: 60000\r\n\r\n" + std::string(50000, 's'));
    ASSERT_TRUE(heldNow(50000));

    // Another whole body that would not fit beside it.
    RawClient other(port_);
    other.send("POST /other HTTP/1.1\r\nContent-Length: 60000\r\n\r\n" + std::string(60000, 'o'));
    auto a = other.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 503);
    EXPECT_TRUE(other.endedByServer());
    EXPECT_TRUE(heldNow(50000)) << "nothing of the refused body is held";
    // One that fits goes through beside it.
    RawClient small(port_);
    small.send("POST /small HTTP/1.1\r\nContent-Length: 30000\r\n\r\n" + std::string(30000, 'm'));
    a = small.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 200);

    // The slow upload ends and is handled whole; its room comes back.
    slow.send(std::string(10000, 's'));
    a = slow.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(a->body, "POST /slow  [] " + std::string(60000, 's'));
    EXPECT_TRUE(heldNow(0));
    RawClient again(port_);
    again.send("POST /again HTTP/1.1\r\nContent-Length: 60000\r\n\r\n" + std::string(60000, 'g'));
    a = again.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(handled(), 3u) << "the refused body never reached the handler";
}

// A chunked body in chunks of 64 KB, with its last, empty chunk.
std::string chunked(size_t bytes, char fill) {
    std::string out;
    const std::string block(65536, fill);
    for (size_t left = bytes; left > 0;) {
        const size_t n = std::min(left, block.size());
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        out += size + block.substr(0, n) + "\r\n";
        left -= n;
    }
    return out + "0\r\n\r\n";
}

// A body refused on its way, well past the first megabyte, is still answered
// with its status, never by a closed connection: a chunked one past its
// bound 413, and the ninth of nine bodies that only eight fit beside each
// other 503, told length or chunked; the eight go through whole.
TEST_F(HttpServerTest, BodiesRefusedOnTheirWayAreAnsweredWithTheirStatus) {
    constexpr size_t kBody = 3u << 20;
    HttpServer::Limits limits = patientLimits();
    limits.maxBody = 2 * kBody;
    limits.maxBufferedBodies = 8 * kBody;
    start(limits);

    RawClient over(port_);
    over.send("POST /over HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(3 * kBody, 'c'));
    auto a = over.read();
    ASSERT_TRUE(a) << "answered, not cut off";
    EXPECT_EQ(a->status, 413);

    const std::string body(kBody, 'b');
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(std::make_unique<RawClient>(port_));
        held.back()->send("POST /held HTTP/1.1\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n" +
                          body.substr(1));
    }
    // A guard against a hang, not a measure: the server reads what was sent.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(int(testsupport::kServerWait));
    while (server_->bufferedBodyBytes() != 8 * (kBody - 1) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server_->bufferedBodyBytes(), 8 * (kBody - 1));

    struct Ninth {
        const char* what;
        std::string request;
    };
    const std::vector<Ninth> ninths = {
        {"told length", "POST /ninth HTTP/1.1\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n" + body},
        {"chunked", "POST /ninth HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(kBody, 'n')},
    };
    for (const auto& n : ninths) {
        SCOPED_TRACE(n.what);
        RawClient ninth(port_);
        ninth.send(n.request);
        a = ninth.read();
        ASSERT_TRUE(a) << "answered, not cut off";
        EXPECT_EQ(a->status, 503);
        EXPECT_EQ(server_->bufferedBodyBytes(), 8 * (kBody - 1)) << "nothing of it is held";
    }
    for (auto& c : held) {
        c->send("b");
        a = c->read();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->status, 200);
        EXPECT_EQ(a->body.size(), std::string("POST /held  [] ").size() + kBody);
    }
    EXPECT_EQ(handled(), 8u) << "the refused bodies never reached the handler";
}

TEST_F(HttpServerTest, HeadAnswersTheLengthWithoutTheBody) {
    start();
    RawClient c(port_);
    c.send("GET /h HTTP/1.1\r\n\r\n");
    auto get = c.read();
    ASSERT_TRUE(get);
    c.send("HEAD /h HTTP/1.1\r\n\r\nGET /after HTTP/1.1\r\n\r\n");
    auto head = c.read(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->headers["content-length"], std::to_string(get->body.size() + 1));  // "HEAD" is one longer than "GET"
    // Had a body been sent, it would stand where the next answer's status line is read.
    auto after = c.read();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(after->body, "GET /after  [] ");
}

TEST_F(HttpServerTest, LargeAnswersAndBodiesGoThroughWhole) {
    start();
    RawClient c(port_);
    c.send("GET /big HTTP/1.1\r\n\r\n");
    auto a = c.read();
    ASSERT_TRUE(a);
    ASSERT_EQ(a->body.size(), 8u * 1024 * 1024);
    for (size_t i = 0; i < a->body.size(); i += 4096) ASSERT_EQ(a->body[i], char('a' + (i / 4096) % 26)) << i;

    std::string big(4 * 1024 * 1024, 'q');
    big[12345] = 'R';
    c.send("POST /echo HTTP/1.1\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big);
    a = c.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(lastRequest().body, big);
}

// The server's side of the connection from the client's local port: one of
// this process's sockets; -1 when none is.
int serversSocketFor(int serverPort, int clientPort) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in local{}, peer{};
        socklen_t localLen = sizeof local, peerLen = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) == 0 && local.sin_family == AF_INET &&
            ntohs(local.sin_port) == serverPort &&
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) == 0 && ntohs(peer.sin_port) == clientPort)
            return fd;
    }
    return -1;
}

// A reader that takes nothing of a large answer holds the system's memory
// for that connection only up to the server's send buffer, however long it
// sits: the buffer is the one the limits ask for (the system doubles it for
// its own books), never grown to megabytes.
TEST_F(HttpServerTest, AnAnswerNotReadHoldsNoMoreThanTheSendBuffer) {
    HttpServer::Limits limits = patientLimits();
    start(limits);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int small = 4096;
    ::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const timeval guard = testsupport::readGuard();
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port_));
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string request = "GET /big HTTP/1.1\r\n\r\n";
    ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    sockaddr_in mine{};
    socklen_t mineLen = sizeof mine;
    ASSERT_EQ(::getsockname(client, reinterpret_cast<sockaddr*>(&mine), &mineLen), 0);
    // The answer on its way: its first bytes came.
    char first = 0;
    ASSERT_EQ(::recv(client, &first, 1, 0), 1);
    const int server = serversSocketFor(port_, ntohs(mine.sin_port));
    ASSERT_GE(server, 0);
    int buffer = 0;
    socklen_t bufferLen = sizeof buffer;
    ASSERT_EQ(::getsockopt(server, SOL_SOCKET, SO_SNDBUF, &buffer, &bufferLen), 0);
    EXPECT_GE(buffer, limits.sendBuffer);
    EXPECT_LE(buffer, 2 * limits.sendBuffer);
    ::close(client);
}

TEST_F(HttpServerTest, IdleConnectionsHoldNoWorker) {
    HttpServer::Limits limits = patientLimits();
    limits.threads = 2;
    start(limits);
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 6; ++i) {  // kept alive after one request each
        idle.push_back(std::make_unique<RawClient>(port_));
        idle.back()->send("GET /first HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(idle.back()->read());
    }
    for (int i = 0; i < 3; ++i) idle.push_back(std::make_unique<RawClient>(port_));  // connected, silent

    RawClient fresh(port_);
    fresh.send("GET /fresh HTTP/1.1\r\n\r\n");
    auto a = fresh.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->body, "GET /fresh  [] ");
    for (int i = 0; i < 6; ++i) {
        idle[size_t(i)]->send("GET /second HTTP/1.1\r\n\r\n");
        auto again = idle[size_t(i)]->read();
        ASSERT_TRUE(again) << i;
        EXPECT_EQ(again->body, "GET /second  [] ");
    }
}

TEST_F(HttpServerTest, RequestsAnsweredLaterHoldNoWorker) {
    HttpServer::Limits limits = patientLimits();
    limits.threads = 2;
    later_ = true;
    start(limits);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 50; ++i) {
        held.push_back(std::make_unique<RawClient>(port_));
        held.back()->send("GET /wait HTTP/1.1\r\n\r\n");
    }
    RawClient pipelined(port_);  // the request after the waiting one is already there
    pipelined.send("GET /wait HTTP/1.1\r\n\r\nGET /after HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(waitingAtGate(51));

    // 51 wait, and the two workers still answer everyone else.
    EXPECT_EQ(handled(), 51u);
    for (int i = 0; i < 5; ++i) {
        RawClient fresh(port_);
        fresh.send("GET /fresh HTTP/1.1\r\n\r\n");
        auto a = fresh.read();
        ASSERT_TRUE(a) << i;
        EXPECT_EQ(a->body, "GET /fresh  [] ");
    }

    openGate();
    for (size_t i = 0; i < held.size(); ++i) {
        auto a = held[i]->read();
        ASSERT_TRUE(a) << i;
        EXPECT_EQ(a->body, "GET /wait  [] ");
        // Kept alive: the connection carries the next request as any other.
        held[i]->send("GET /again HTTP/1.1\r\n\r\n");
        auto again = held[i]->read();
        ASSERT_TRUE(again) << i;
        EXPECT_EQ(again->body, "GET /again  [] ");
    }
    auto first = pipelined.read();
    auto second = pipelined.read();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->body, "GET /wait  [] ");
    EXPECT_EQ(second->body, "GET /after  [] ");
}

// Holds the server's loop thread in a signal handler until let go, so
// what clients send meanwhile waits in the kernel and reaches the loop at once.
class LoopHold {
public:
    LoopHold() {
        if (::pipe(gate_) != 0) gate_[0] = gate_[1] = -1;
        struct sigaction sa {};
        sa.sa_handler = &LoopHold::held;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGUSR2, &sa, &before_);
    }
    ~LoopHold() {
        release();
        ::sigaction(SIGUSR2, &before_, nullptr);
        ::close(gate_[0]);
        ::close(gate_[1]);
    }
    // Whether the thread is held (a guard against a hang, not a measure).
    bool hold(pthread_t thread) {
        if (gate_[0] < 0 || ::pthread_kill(thread, SIGUSR2) != 0) return false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(int(testsupport::kServerWait));
        while (!parked_.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        return parked_.load();
    }
    void release() {
        if (!parked_.load()) return;
        char c = 0;
        (void)!::write(gate_[1], &c, 1);
        while (parked_.load()) std::this_thread::yield();
    }

private:
    static void held(int) {
        const int saved = errno;
        parked_ = true;
        char c;
        while (::read(gate_[0], &c, 1) < 0 && errno == EINTR) {
        }
        parked_ = false;
        errno = saved;
    }
    static inline int gate_[2] = {-1, -1};
    static inline std::atomic<bool> parked_{false};
    struct sigaction before_ {};
};

TEST_F(HttpServerTest, RequestsThatArriveTogetherAreAnsweredWithoutWaitingForTheClock) {
    HttpServer::Limits limits;
    limits.idle = std::chrono::hours(1);  // a loop that waits for its clock to see them would hang here
    start(limits);
    constexpr int kMost = 264;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < kMost; ++i) {  // kept alive after a first request each
        clients.push_back(std::make_unique<RawClient>(port_));
        clients.back()->send("GET /first HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(clients.back()->read()) << i;
    }
    const pthread_t loop = thread_.native_handle();  // run()'s, which serves the connections
    LoopHold hold;
    // Bursts of every size around those a poller takes from the kernel in one go.
    for (int n : {1, 2, 63, 64, 65, 124, 125, 126, 127, 128, 129, 130, 131, 132, 252, 253, 254, 255, 256, 257, 258, 259, 260,
                  264}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(hold.hold(loop));
        const std::string path = "/burst" + std::to_string(n);
        for (int i = 0; i < n; ++i) ASSERT_TRUE(clients[size_t(i)]->send("GET " + path + " HTTP/1.1\r\n\r\n"));
        hold.release();
        for (int i = 0; i < n; ++i) {
            auto a = clients[size_t(i)]->readWithin(std::chrono::seconds(int(testsupport::kServerWait)));
            ASSERT_TRUE(a) << "client " << i << " of a burst of " << n << " is still unanswered";
            EXPECT_EQ(a->body, "GET " + path + "  [] ");
        }
    }
}

TEST_F(HttpServerTest, QuietConnectionIsClosedAfterTheIdleTime) {
    HttpServer::Limits limits;
    limits.idle = std::chrono::milliseconds(30);
    start(limits);
    RawClient c(port_);
    c.send("GET / HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(c.read());
    EXPECT_TRUE(c.endedByServer());
    RawClient silent(port_);
    EXPECT_TRUE(silent.endedByServer());
}

// A server that answers every request with one file's bytes, sent from the
// file as the reader takes it; `sending` counts the answers the server is
// not yet done with.
class FileServer {
public:
    FileServer(const std::string& bytes, HttpServer::Limits limits) : bytes_(bytes) {
        path_ = dir_.path() + "/file";
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        server_ = std::make_unique<HttpServer>(
            [this](const HttpServer::Request&, HttpServer::Response& res) {
                const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
                res.contentType = "application/octet-stream";
                res.file = std::make_shared<HttpServer::FileBody>(fd, uint64_t(bytes_.size()));
                {
                    std::lock_guard<std::mutex> lock(mu_);
                    ++sending_;
                    ++served_;
                }
                res.hold = std::shared_ptr<void>(nullptr, [this](void*) {
                    std::lock_guard<std::mutex> lock(mu_);
                    --sending_;
                    done_.notify_all();
                });
            },
            limits);
        port_ = server_->bind("127.0.0.1", 0);
        thread_ = std::thread([this] { server_->run(); });
    }
    ~FileServer() {
        server_->stop();
        thread_.join();
    }
    int port() const { return port_; }
    // Whether the server answered a request and is done with every answer
    // (a guard against a hang, not a measure).
    bool allSent() {
        std::unique_lock<std::mutex> lock(mu_);
        return done_.wait_for(lock, std::chrono::seconds(int(testsupport::kServerWait)),
                              [this] { return served_ > 0 && sending_ == 0; });
    }

private:
    testsupport::TempDir dir_;
    std::string bytes_, path_;
    std::mutex mu_;
    std::condition_variable done_;
    int sending_ = 0, served_ = 0;
    std::unique_ptr<HttpServer> server_;  // its answers' holds outlive it: it goes first
    std::thread thread_;
    int port_ = 0;
};

// A phone on a slow line: a small receive buffer, asking for the file once.
class SlowLine {
public:
    explicit SlowLine(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int small = 4096;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        const timeval guard = testsupport::readGuard();
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        const std::string request = "GET /file HTTP/1.1\r\n\r\n";
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
    }
    ~SlowLine() { ::close(fd_); }
    bool ok() const { return ok_; }

    // Takes in `chunk` bytes every `step` and no faster, steadily, until the
    // answer is whole or the connection ends.
    void readAtPace(size_t chunk, std::chrono::milliseconds step) {
        std::vector<char> buf(chunk);
        auto next = std::chrono::steady_clock::now();
        while (!whole()) {
            // The line's pace: the reader takes no more than this.
            next += step;
            std::this_thread::sleep_until(next);
            const ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
            if (n <= 0) break;
            got_.append(buf.data(), size_t(n));
        }
    }
    // Reads what is left, as fast as it comes, until the connection ends:
    // whether the server ended it (a guard against a hang, not a measure).
    bool endedByServer() {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n > 0) {
                got_.append(buf, size_t(n));
                continue;
            }
            return n == 0 || errno == ECONNRESET;
        }
    }
    // The answer's body as far as it came; nullopt before its head did.
    std::optional<std::string> body() const {
        const size_t end = got_.find("\r\n\r\n");
        if (got_.rfind("HTTP/1.1 200 ", 0) != 0 || end == std::string::npos) return std::nullopt;
        return got_.substr(end + 4);
    }
    // The whole answer came: its body as long as its head said.
    bool whole() const {
        const size_t length = got_.find("Content-Length: ");
        const auto b = body();
        return b && length != std::string::npos && b->size() >= std::stoull(got_.substr(length + 16));
    }

private:
    int fd_ = -1;
    bool ok_ = false;
    std::string got_;
};

std::string fileBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + (i * 7 + i / 1000) % 26);
    return bytes;
}

// A reader at 10 KB/s takes an answer far slower than the server's send
// buffer empties within the idle time (two seconds here, ten for the
// program): the server writes nothing for longer than that, yet the reader is
// never cut for it and gets the file whole. Quiet afterwards, its connection
// is closed.
TEST(HttpServerSlowReader, AnAnswerReadSlowlyComesWholeAndTheQuietConnectionAfterItIsClosed) {
    const std::string bytes = fileBytes(160 * 1024);
    HttpServer::Limits limits;
    limits.idle = std::chrono::seconds(2);
    FileServer server(bytes, limits);
    SlowLine phone(server.port());
    ASSERT_TRUE(phone.ok());
    phone.readAtPace(1024, std::chrono::milliseconds(100));
    ASSERT_TRUE(phone.body());
    EXPECT_EQ(phone.body()->size(), bytes.size());
    EXPECT_TRUE(*phone.body() == bytes);
    EXPECT_TRUE(server.allSent());
    EXPECT_TRUE(phone.endedByServer());
    EXPECT_EQ(phone.body()->size(), bytes.size());
}

// A reader that takes nothing of its answer is quiet: its connection is
// closed after the idle time with the answer cut short, and the server is
// done with the answer.
TEST(HttpServerSlowReader, AReaderThatTakesNothingIsClosedAfterTheIdleTime) {
    const std::string bytes = fileBytes(4 * 1024 * 1024);
    HttpServer::Limits limits;
    limits.idle = std::chrono::seconds(1);
    FileServer server(bytes, limits);
    SlowLine phone(server.port());
    ASSERT_TRUE(phone.ok());
    EXPECT_TRUE(server.allSent()) << "let go without the reader taking anything";
    EXPECT_TRUE(phone.endedByServer());
    ASSERT_TRUE(phone.body());
    EXPECT_LT(phone.body()->size(), bytes.size());
}

TEST_F(HttpServerTest, StopEndsIdleSilentHalfSentAndWaitingConnections) {
    HttpServer::Limits limits;
    limits.idle = std::chrono::hours(1);  // only stop can end the half-sent ones
    later_ = true;
    start(limits);
    RawClient waiting(port_);  // its answer never comes before the stop
    waiting.send("GET /wait HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(waitingAtGate(1));
    RawClient kept(port_);
    kept.send("GET / HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(kept.read());
    RawClient silent(port_);
    RawClient halfHead(port_);
    halfHead.send("GET / HTTP/1.1\r\nHost:");
    RawClient halfBody(port_);
    halfBody.send("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
    RawClient probe(port_);
    probe.send("GET /probe HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(probe.read());

    stopServer();  // returns: the library's loop and every worker have ended
    auto refused = waiting.read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_TRUE(waiting.endedByServer());
    EXPECT_TRUE(kept.endedByServer());
    EXPECT_TRUE(silent.endedByServer());
    EXPECT_TRUE(halfHead.endedByServer());
    EXPECT_TRUE(halfBody.endedByServer());
    EXPECT_FALSE(RawClient(port_).connected());
}

TEST_F(HttpServerTest, StopBeforeTheLoopRunsEndsItAtOnce) {
    for (int i = 0; i < 20; ++i) {
        HttpServer server([](const HttpServer::Request&, HttpServer::Response&) {});
        int port = server.bind("127.0.0.1", 0);
        ASSERT_GT(port, 0);
        server.stop();
        server.run();  // returns at once
        EXPECT_FALSE(RawClient(port).connected());
    }
    // A port that is taken is refused, not shared.
    HttpServer first([](const HttpServer::Request&, HttpServer::Response&) {});
    int port = first.bind("127.0.0.1", 0);
    HttpServer second([](const HttpServer::Request&, HttpServer::Response&) {});
    EXPECT_EQ(second.bind("127.0.0.1", port), -1);
}

TEST(HttpServerMultipart, PartsAreReadAndBrokenBodiesRefused) {
    // Content may hold the boundary's bytes when they do not end a delimiter line.
    const char raw[] = "\xff\xd8\r\n--Xy\r\n--XyZZ\0 --XyZ end";
    const std::string binary(raw, sizeof raw - 1);
    const std::string withNul =
        "preamble to ignore\r\n"
        "--XyZ\r\n"
        "Content-Disposition: form-data; name=\"id\"\r\n"
        "\r\n"
        "I\r\n"
        "--XyZ  \r\n"
        "content-disposition: form-data; name=photo; filename=\"a;b \\\"c\\\".jpg\"\r\n"
        "Content-Type: image/jpeg\r\n"
        "\r\n" +
        binary +
        "\r\n--XyZ\r\n"
        "Content-Disposition: form-data; name=\"empty\"; filename=\"\"\r\n"
        "\r\n"
        "\r\n"
        "--XyZ--\r\n"
        "epilogue";

    for (const char* type : {"multipart/form-data; boundary=XyZ", "multipart/form-data; boundary=\"XyZ\"",
                             "Multipart/Form-Data;boundary=XyZ; charset=utf-8"}) {
        SCOPED_TRACE(type);
        auto parts = HttpServer::parseMultipart(type, withNul);
        ASSERT_TRUE(parts);
        ASSERT_EQ(parts->size(), 3u);
        EXPECT_EQ((*parts)[0].name, "id");
        EXPECT_EQ((*parts)[0].fileName, "");
        EXPECT_EQ((*parts)[0].body, "I");
        EXPECT_EQ((*parts)[1].name, "photo");
        EXPECT_EQ((*parts)[1].fileName, "a;b \"c\".jpg");
        EXPECT_EQ((*parts)[1].contentType, "image/jpeg");
        EXPECT_EQ((*parts)[1].body, binary);
        EXPECT_EQ((*parts)[2].name, "empty");
        EXPECT_EQ((*parts)[2].body, "");
    }

    const std::string good = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--b--\r\n";
    ASSERT_TRUE(HttpServer::parseMultipart("multipart/form-data; boundary=b", good));
    struct Case {
        const char* type;
        std::string body;
    };
    const std::vector<Case> broken = {
        {"multipart/form-data", good},                 // no boundary
        {"multipart/form-data; boundary=", good},      // an empty one
        {"multipart/form-data; boundary=c", good},     // not the one used
        {"multipart/form-data; boundary=b", ""},
        {"multipart/form-data; boundary=b", good.substr(0, good.size() - 8)},  // cut before the closing delimiter
        {"multipart/form-data; boundary=b", "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n"},  // cut in its headers
        {"multipart/form-data; boundary=b", "--b\r\nNo colon here\r\n\r\n1\r\n--b--\r\n"},
        {"multipart/form-data; boundary=b", "--b\r\nContent-Type: text/plain\r\n\r\n1\r\n--b--\r\n"},  // no disposition
        {"multipart/form-data; boundary=b", "--b\r\nContent-Disposition: attachment; name=a\r\n\r\n1\r\n--b--\r\n"},
        {"multipart/form-data; boundary=b", "--bjunk\r\n"},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.body.substr(0, 60));
        EXPECT_FALSE(HttpServer::parseMultipart(c.type, c.body));
    }
}

// The sample server's own bounds: a chunked upload well past 32 MB is answered
// 413, a status the client reads, and the server goes on serving.
TEST(HttpServerSample, AChunkedUploadPastItsBoundIs413) {
    sample::SampleServer::Settings settings;
    settings.idle = testsupport::kLongIdle;
    sample::SampleServer server(0, sample::SampleServer::PortPolicy::Exact, {}, settings);
    // Made before the connection opens: on a loaded machine making 40 MB
    // took longer than a server lets a silent connection wait.
    const std::string upload = "POST /fs/upload HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b\r\n"
                               "Transfer-Encoding: chunked\r\n\r\n" +
                               chunked((size_t(40) << 20), 'u');
    RawClient c(server.port());
    c.send(upload);
    auto a = c.read();
    ASSERT_TRUE(a) << "answered, not cut off";
    EXPECT_EQ(a->status, 413);
    RawClient next(server.port());
    next.send("GET /city/getAll HTTP/1.1\r\n\r\n");
    a = next.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 200);
}

// The sample server answers a broken upload with 400 and goes on serving.
TEST(HttpServerSample, BrokenMultipartUploadIs400) {
    sample::SampleServer server;
    RawClient c(server.port());
    const std::string body = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nno end";
    c.send("POST /user/uploadAvatar HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body);
    auto a = c.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 400);
    c.send("GET /city/getAll HTTP/1.1\r\n\r\n");
    a = c.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 200);
    EXPECT_NE(a->body.find("respBody"), std::string::npos);
}

// The quiet the sample server allows a connection is a setting, ten seconds
// for the program: a server told one second closes a connection kept after
// an answer and one silent from the start, while a server told a long time
// keeps both, though they were opened earlier and sat quiet longer.
TEST(HttpServerSample, TheIdleTimeIsASettingOfTenSecondsForTheProgram) {
    EXPECT_EQ(sample::SampleServer::Settings{}.idle, std::chrono::seconds(10));
    EXPECT_EQ(sample::SampleServer::Settings{}.idle, sample::SampleServer::kIdle);
    sample::SampleServer::Settings patient, brief;
    patient.idle = testsupport::kLongIdle;
    brief.idle = std::chrono::seconds(1);
    sample::SampleServer keeps(0, sample::SampleServer::PortPolicy::Exact, {}, patient);
    sample::SampleServer closes(0, sample::SampleServer::PortPolicy::Exact, {}, brief);
    const std::string call = "GET /city/getAll HTTP/1.1\r\n\r\n";
    // A connection kept after an answer, then one silent from the start.
    auto connections = [&](int port) {
        std::vector<std::unique_ptr<RawClient>> both;
        both.push_back(std::make_unique<RawClient>(port));
        EXPECT_TRUE(both.back()->send(call));
        EXPECT_TRUE(both.back()->read());
        both.push_back(std::make_unique<RawClient>(port));
        EXPECT_TRUE(both.back()->connected());
        return both;
    };
    const auto kept = connections(keeps.port());
    // A quiet second passes for them (the brief server lets a first one go)
    // before the brief server's are opened: were both servers' times one,
    // these would go a second before those.
    RawClient first(closes.port());
    EXPECT_TRUE(first.endedByServer());
    const auto closed = connections(closes.port());
    for (const auto& c : closed) EXPECT_TRUE(c->endedByServer());
    for (const auto& c : kept) {
        ASSERT_TRUE(c->send(call));
        const auto a = c->read();
        ASSERT_TRUE(a) << "still open";
        EXPECT_EQ(a->status, 200);
    }
}

}  // namespace
