/*
 * Checks the HTTP client from both ends: requests travel over real connections to a scripted test
 * server, which records what arrived and answers as told. Many tests send through roundTrip and
 * compare the answer with the record; others call send themselves and turn the main run loop,
 * where its completions run. That loop is shared, so the fixture resets it around each test.
 * Connections outlive a request, and the remote port in the record tells a kept one from a new
 * one. The encoding, multipart layout and header lookup tests work without a server.
 */
#include "platform/http/HttpClient.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "platform/foundation/RunLoop.h"
#include "support/HttpRoundTrip.h"
#include "support/TestServer.h"
#include "support/Waits.h"

using plat::formUrlEncode;
using plat::HttpClient;
using plat::HttpRequest;
using plat::HttpResponse;
using plat::MultipartPart;
using plat::RunLoop;
using testsupport::Pairs;
using testsupport::Scripted;
using testsupport::TestServer;

namespace {

using testsupport::roundTrip;

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().reset();
        // The loop belongs to the whole program, so a clock set by another test has to be taken
        // out here.
        RunLoop::main().setClock(nullptr);
    }
    // Runs before the fixture's members are destroyed, so requests still under way can finish
    // while the server exists. The reset afterwards leaves the next test a fresh loop.
    void TearDown() override {
        RunLoop::main().waitIdle(testsupport::kServerWait);
        RunLoop::main().reset();
    }


    // Sets the address and the body and leaves the method, headers, time-out and cap at their
    // defaults, so a test states just what it is about.
    HttpRequest post(std::string path, std::string body = {}) {
        HttpRequest req;
        req.url = server.url(path);
        req.body = std::move(body);
        return req;
    }

    TestServer server;
};

struct EncodeCase {
    Pairs fields;
    std::string expected;
};

TEST(FormUrlEncodeTest, EncodesEverythingButUnreserved) {
    // Encoding goes byte by byte: 中 is E4 B8 AD in UTF-8 and becomes %E4%B8%AD. A space becomes +,
    // so a real + has to become %2B to survive decoding. Names are encoded like values, pairs keep
    // their order, and an empty value keeps its equals sign.
    const std::vector<EncodeCase> cases = {
        {{{"a", "b"}}, "a=b"},
        {{{"k", "a b"}}, "k=a+b"},
        {{{"k", "&=+%"}}, "k=%26%3D%2B%25"},
        {{{"k", "中文"}}, "k=%E4%B8%AD%E6%96%87"},
        {{{"k", "-._~AZaz09"}}, "k=-._~AZaz09"},
        {{{"k", "*'()!/?#:@\n"}}, "k=%2A%27%28%29%21%2F%3F%23%3A%40%0A"},
        {{{"a b", "1"}, {"e", ""}, {"c", "2"}}, "a+b=1&e=&c=2"},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(formUrlEncode(c.fields), c.expected);
}

TEST(MultipartBodyTest, LaysOutPartsAsFormData) {
    // The length of 3 keeps the zero byte inside the content; without it the string would end
    // after the a. A part with an empty file name and type gets neither of these in its header.
    std::vector<MultipartPart> parts = {
        {"uid", "42", "", "", false},
        {"photo", std::string("a\0b", 3), "p.jpg", "image/jpeg", true},
    };
    std::string expected =
        "--XyZ\r\nContent-Disposition: form-data; name=\"uid\"\r\n\r\n42\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"p.jpg\"\r\n"
        "Content-Type: image/jpeg\r\nContent-Transfer-Encoding: binary\r\n\r\n" +
        std::string("a\0b", 3) + "\r\n--XyZ--\r\n";
    EXPECT_EQ(plat::multipartBody(parts, "XyZ"), expected);
    // With no parts the body is the closing boundary line alone.
    EXPECT_EQ(plat::multipartBody({}, "XyZ"), "--XyZ--\r\n");
}

TEST(HttpResponseTest, HeaderIsCaseInsensitiveAndTakesTheLastValue) {
    HttpResponse r;
    // The two cookie headers differ in case and are still one name to the lookup, where the later
    // value wins. A missing header reads as an empty string, just as an empty one would.
    r.headers = {{"Set-Cookie", "a=1"}, {"Content-Type", "text/plain"}, {"set-cookie", "b=2"}};
    EXPECT_EQ(r.header("SET-COOKIE"), "b=2");
    EXPECT_EQ(r.header("content-type"), "text/plain");
    EXPECT_EQ(r.header("X-Missing"), "");
}

TEST_F(HttpClientTest, FormPostFieldsArriveDecoded) {
    server.script("/form", Scripted{200, {}, "{\"code\":1}"});
    // The values contain the characters that separate and escape form fields. Left unencoded,
    // "a&b=c" would arrive as two fields.
    const Pairs fields = {
        {"name", "张三 李四"}, {"q", "a&b=c"}, {"plus", "1+1 = 2"}, {"pct", "100%"},
        {"empty", ""},        {"键", "值"},     {"mixed", "ok ~-._ 中&=+"},
    };
    auto req = post("/form", formUrlEncode(fields));
    req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
    auto resp = roundTrip(req);
    EXPECT_EQ(resp.status, 200);
    EXPECT_FALSE(resp.transportError);
    EXPECT_EQ(resp.body, "{\"code\":1}");

    auto got = server.requestsTo("/form");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    // Compares the whole list, so order, the empty value and the non-ASCII name count too.
    EXPECT_EQ(got[0].form, fields);
    EXPECT_EQ(got[0].formField("name"), "张三 李四");
}

TEST_F(HttpClientTest, CustomHeadersArrive) {
    // The length of the body matters for the Expect check at the end of this test.
    auto req = post("/h", std::string(4096, 'x'));
    // A line break inside a value would start a header of its own. The carriage return and the
    // line feed each become a space, hence the two spaces expected in X-Note. The blank and the
    // tab around X-Spaced have to go, or the name would not be found.
    req.headers = {{"X-Token", "abc.def=="}, {"User-Agent", "guide/2.1 (test)"}, {"Accept-Language", "zh-Hans"},
                   {"X-Note", "one\r\nX-Injected: 1"}, {" X-Spaced\t", "v"}};
    roundTrip(req);
    auto got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].header("x-token"), "abc.def==");
    // A header stays one line whatever its text, and its name is trimmed.
    EXPECT_EQ(got[0].header("X-Note"), "one  X-Injected: 1");
    EXPECT_EQ(got[0].header("X-Injected"), "");
    EXPECT_EQ(got[0].header("X-Spaced"), "v");
    EXPECT_EQ(got[0].header("USER-AGENT"), "guide/2.1 (test)");
    EXPECT_EQ(got[0].header("Accept-Language"), "zh-Hans");
    // A long body must not wait for a 100-continue.
    EXPECT_EQ(got[0].header("Expect"), "");
}

TEST_F(HttpClientTest, GetCarriesTheQueryAndNoBody) {
    server.scriptJson("/search", plat::Value::object({{"ok", 1}}));
    HttpRequest req;
    req.method = "GET";
    req.url = server.url("/search?q=%E4%B8%AD%E6%96%87&page=2&tag=a+b");
    // A GET drops a body that was set; the record below has to show an empty one.
    req.body = "ignored";
    auto resp = roundTrip(req);
    EXPECT_EQ(resp.status, 200);
    EXPECT_EQ(resp.body, "{\"ok\":1}");
    EXPECT_EQ(resp.header("Content-Type"), "application/json");
    EXPECT_EQ(resp.effectiveUrl, req.url);

    auto got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "GET");
    EXPECT_EQ(got[0].path, "/search");
    // The query goes out exactly as written in the address and is not encoded a second time. The
    // server's decoded parameters confirm it, with a+b read as "a b".
    EXPECT_EQ(got[0].query, "q=%E4%B8%AD%E6%96%87&page=2&tag=a+b");
    EXPECT_EQ(got[0].queryParams.at("q"), "中文");
    EXPECT_EQ(got[0].queryParams.at("page"), "2");
    EXPECT_EQ(got[0].queryParams.at("tag"), "a b");
    EXPECT_EQ(got[0].body, "");
}

TEST_F(HttpClientTest, MethodsAndBodiesArriveAsSent) {
    struct Case {
        std::string method, body, expectMethod, expectBody;
    };
    // An empty method is chosen by the body: GET without one, POST with one. Names are sent in
    // capitals. The order matters as well: a POST with a body follows HEAD, and a plain GET
    // follows PATCH, so a method left over from the request before would show up.
    const std::vector<Case> cases = {
        {"POST", "", "POST", ""},
        {"post", "a=1", "POST", "a=1"},
        {"PUT", "{\"x\":1}", "PUT", "{\"x\":1}"},
        {"DELETE", "", "DELETE", ""},
        {"GET", "", "GET", ""},
        {"", "", "GET", ""},
        {"", "z=9", "POST", "z=9"},
        {"HEAD", "", "HEAD", ""},
        {"POST", "after=head", "POST", "after=head"},
        {"PATCH", "p=1", "PATCH", "p=1"},
        {"GET", "", "GET", ""},
    };
    for (const auto& c : cases) {
        // Empties the record, so that got[0] is this case's own request.
        server.clear();
        auto req = post("/m", c.body);
        req.method = c.method;
        auto resp = roundTrip(req);
        EXPECT_EQ(resp.status, 404) << c.method;  // unscripted
        auto got = server.requests();
        ASSERT_EQ(got.size(), 1u) << c.method;
        EXPECT_EQ(got[0].method, c.expectMethod) << c.method;
        EXPECT_EQ(got[0].body, c.expectBody) << c.method;
    }
}

// Handles are kept between requests: nothing of one request may reach the next.
TEST_F(HttpClientTest, AKeptHandleCarriesNothingToTheNextRequest) {
    // Slower than the first request's time-out, which a loaded machine's
    // answer to that request stays well within.
    Scripted slowAndLong{200, {}, std::string(2000, 'x')};
    // Longer than the 2 seconds allowed to the first request. If that limit stayed on the handle,
    // the second request would time out.
    slowAndLong.delaySeconds = 2.5;
    server.script("/slow", slowAndLong);
    server.script("/quick", Scripted{200, {}, "ok"});

    // Sets every option that could stick: a time-out, a cap, no redirects, two headers, and a body
    // with POST. The answer "ok" has 2 bytes and stays below the cap of 10, so this request itself
    // succeeds.
    auto limited = post("/quick", "a=1");
    limited.timeoutSeconds = 2;
    limited.maxBodyBytes = 10;
    limited.followRedirects = false;
    limited.headers = {{"X-Only-Once", "1"}, {"Expect", "100-continue"}};
    ASSERT_TRUE(roundTrip(limited).ok());

    // No timeout and no cap now: the slow long answer arrives whole.
    server.clear();
    // A fresh request object, so whatever still shows of the first one must have come from the
    // kept handle.
    HttpRequest plain;
    plain.method = "GET";
    plain.url = server.url("/slow");
    // Zero switches the limit off, here and for the cap below; it does not mean zero seconds or
    // zero bytes.
    plain.timeoutSeconds = 0;
    plain.maxBodyBytes = 0;
    auto whole = roundTrip(plain);
    EXPECT_TRUE(whole.ok()) << whole.error;
    // 2000 bytes are far above the earlier cap of 10, which would have turned this answer into an
    // error.
    EXPECT_EQ(whole.body.size(), 2000u);
    auto got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "GET");
    EXPECT_EQ(got[0].body, "");
    for (const auto& [name, value] : got[0].headers) {
        EXPECT_NE(name, "X-Only-Once");
        EXPECT_NE(name, "Expect");
    }

    // After a HEAD, a GET has its body again.
    plain.method = "HEAD";
    plain.url = server.url("/quick");
    EXPECT_EQ(roundTrip(plain).body, "");
    plain.method = "GET";
    EXPECT_EQ(roundTrip(plain).body, "ok");
}

TEST_F(HttpClientTest, MultipartPartsArriveWithNamesFileNamesAndBytes) {
    std::string bytes;
    // Covers all 256 byte values, among them zero, carriage return and line feed, which text
    // handling would cut short or change.
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    // The look-alike matches the first seven characters of the real boundary. A body split there
    // would give the wrong parts. The length of 16 is needed because the literal contains zero
    // bytes.
    bytes += std::string("\0\0\r\n--0xKhTmL\r\n\0", 16);  // NULs and a boundary look-alike
    std::vector<MultipartPart> parts = {
        {"uid", "42", "", "", false},
        {"title", "西湖 一日游", "", "text/plain; charset=utf-8", false},
        {"photo", bytes, "photo 1.jpg", "image/jpeg", true},
    };
    const std::string boundary = "0xKhTmLbOuNdArY";
    auto req = post("/upload", plat::multipartBody(parts, boundary));
    req.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary}};
    auto resp = roundTrip(req);
    EXPECT_FALSE(resp.transportError) << resp.error;

    auto got = server.requestsTo("/upload");
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].parts.size(), 3u);
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(got[0].parts[i].name, parts[i].name);
        EXPECT_EQ(got[0].parts[i].fileName, parts[i].fileName);
        EXPECT_EQ(got[0].parts[i].contentType, parts[i].contentType);
        EXPECT_EQ(got[0].parts[i].body, parts[i].body) << parts[i].name;
    }
    ASSERT_NE(got[0].part("photo"), nullptr);
    // The 256 values plus the 16 bytes added to them, 272 in all, so nothing was lost at a zero
    // byte.
    EXPECT_EQ(got[0].part("photo")->body.size(), 256u + 16u);
}

TEST_F(HttpClientTest, StatusesAreReportedAsIs) {
    // An answer with an error status is still an answer: the client passes it on with its body and
    // reports no transport error. A 204 has no body by the rules of HTTP, so none is scripted.
    for (int status : {201, 204, 400, 401, 404, 500, 503}) {
        server.script("/s", Scripted{status, {}, status == 204 ? "" : "body " + std::to_string(status)});
        auto resp = roundTrip(post("/s"));
        EXPECT_EQ(resp.status, status);
        EXPECT_FALSE(resp.transportError) << status;
        EXPECT_FALSE(resp.timedOut) << status;
        EXPECT_EQ(resp.body, status == 204 ? "" : "body " + std::to_string(status));
    }
}

TEST_F(HttpClientTest, SetCookieHeadersAreReadable) {
    server.script("/login", Scripted{200,
                                     {{"Set-Cookie", "sid=abc; Path=/; HttpOnly"}, {"Set-Cookie", "lang=zh; Path=/"}},
                                     "{}"});
    auto resp = roundTrip(post("/login", "u=1"));
    // The lookup gives just the last of the two cookies. Code that needs both has to walk the
    // header list, as the loop below does.
    EXPECT_EQ(resp.header("set-cookie"), "lang=zh; Path=/");
    int cookies = 0;
    for (const auto& [name, value] : resp.headers)
        if (name == "Set-Cookie") ++cookies;
    EXPECT_EQ(cookies, 2);
}

TEST_F(HttpClientTest, RefusedConnectionIsATransportError) {
    HttpRequest req;
    // A port on which nothing listens, so the connection is refused at once and not by a time-out.
    req.url = "http://127.0.0.1:" + std::to_string(TestServer::unusedPort()) + "/x";
    auto resp = roundTrip(req);
    // Status 0 means that no HTTP answer came; the error text gives the reason.
    EXPECT_EQ(resp.status, 0);
    EXPECT_TRUE(resp.transportError);
    EXPECT_FALSE(resp.timedOut);
    EXPECT_FALSE(resp.error.empty());
}

TEST_F(HttpClientTest, UnresolvableHostIsATransportError) {
    HttpRequest req;
    // The top-level domain invalid is reserved and does not resolve, so the failure comes from the
    // name lookup.
    req.url = "http://no-such-host.invalid/x";
    auto resp = roundTrip(req);
    EXPECT_EQ(resp.status, 0);
    EXPECT_TRUE(resp.transportError);
    EXPECT_FALSE(resp.timedOut);
}

TEST_F(HttpClientTest, DroppedConnectionIsATransportError) {
    Scripted drop;
    // The server records the request and then closes without answering, which the client must
    // report as a failure although the request arrived.
    drop.dropConnection = true;
    server.script("/drop", drop);
    auto resp = roundTrip(post("/drop", "a=1"));
    EXPECT_EQ(resp.status, 0);
    EXPECT_TRUE(resp.transportError);
    EXPECT_FALSE(resp.timedOut);
    EXPECT_TRUE(resp.body.empty());
    // The request was delivered once and is not tried again.
    EXPECT_EQ(server.requestsTo("/drop").size(), 1u);
}

TEST_F(HttpClientTest, ConnectionsAreKeptAndReused) {
    server.script("/k", Scripted{200, {}, "ok"});
    for (int i = 0; i < 3; ++i) ASSERT_EQ(roundTrip(post("/k", "a=1")).status, 200);
    auto got = server.requestsTo("/k");
    ASSERT_EQ(got.size(), 3u);
    // The remote port is the client's end of the connection as the server sees it, so equal ports
    // mean the same connection. A port of 0 would make the comparisons below meaningless.
    EXPECT_NE(got[0].remotePort, 0);
    EXPECT_EQ(got[1].remotePort, got[0].remotePort);
    EXPECT_EQ(got[2].remotePort, got[0].remotePort);
    // Once closed (a server about to stop), the next request opens a new one.
    HttpClient::closeIdleConnections();
    ASSERT_EQ(roundTrip(post("/k", "a=1")).status, 200);
    EXPECT_NE(server.requestsTo("/k").back().remotePort, got[0].remotePort);
}

TEST_F(HttpClientTest, AFormIsNeverSentTwiceWhenAKeptConnectionDrops) {
    server.script("/warm", Scripted{200, {}, "ok"});
    Scripted drop;
    drop.dropConnection = true;
    server.script("/drop", drop);
    server.script("/get-drop", drop);
    for (const char* method : {"POST", "PUT", "DELETE"}) {
        SCOPED_TRACE(method);
        // Empties the record for the next method; the scripted answers stay.
        server.clear();
        ASSERT_EQ(roundTrip(post("/warm", "a=1")).status, 200);  // leaves a connection open
        auto req = post("/drop", "pay=1");
        req.method = method;
        auto resp = roundTrip(req);
        EXPECT_TRUE(resp.transportError);
        EXPECT_EQ(resp.status, 0);
        // A library may by itself repeat a request whose kept connection turns out dead. The
        // server may already have acted on it, so for these methods the caller has to get the
        // failure and decide.
        EXPECT_EQ(server.requestsTo("/drop").size(), 1u);
    }
}

TEST_F(HttpClientTest, AnswersOverTheCapAreTransportErrorsWithNothingKept) {
    server.script("/big", Scripted{200, {}, std::string(2000, 'x')});
    auto req = post("/big");
    // One byte below the length of the answer. Below, a cap of exactly 2000 lets the same answer
    // through, so the cap itself is still allowed.
    req.maxBodyBytes = 1999;
    auto cut = roundTrip(req);
    EXPECT_TRUE(cut.transportError);
    EXPECT_TRUE(cut.tooLarge);
    // The server did send a 200, but an answer that was cut is reported like none at all: no
    // status and no partial body.
    EXPECT_EQ(cut.status, 0);
    EXPECT_TRUE(cut.body.empty());
    EXPECT_EQ(cut.error, "answer larger than 1999 bytes");
    req.maxBodyBytes = 2000;
    auto whole = roundTrip(req);
    EXPECT_TRUE(whole.ok());
    EXPECT_EQ(whole.body.size(), 2000u);
    // A chunked answer announces no length: it is cut while it arrives.
    server.scriptHandler("/stream", [](const testsupport::RecordedRequest&) { return Scripted{200, {}, std::string(5000, 'y')}; });
    req = post("/stream");
    req.maxBodyBytes = 100;
    EXPECT_TRUE(roundTrip(req).tooLarge);
}

TEST_F(HttpClientTest, TimeOutIsHonoured) {
    Scripted slow{200, {}, "late"};
    // Well beyond the limit of 0.3 seconds set below, so a slow machine does not change the
    // outcome.
    slow.delaySeconds = 1.5;
    server.script("/slow", slow);
    auto req = post("/slow");
    req.timeoutSeconds = 0.3;
    auto resp = roundTrip(req);
    // A time-out sets both flags. The refused, unresolved and dropped connections above set
    // transportError alone, which lets a caller tell them apart.
    EXPECT_TRUE(resp.timedOut);
    EXPECT_TRUE(resp.transportError);
    EXPECT_EQ(resp.status, 0);
    EXPECT_EQ(resp.body, "");
}

TEST_F(HttpClientTest, RedirectsFollowedOnlyWhenAsked) {
    // The Location is a path without a host, so the client has to resolve it against the address
    // asked for, as effectiveUrl shows below.
    server.script("/old", Scripted{302, {{"Location", "/new"}}, ""});
    server.script("/new", Scripted{200, {}, "moved"});
    HttpRequest req;
    req.method = "GET";
    req.url = server.url("/old");
    auto followed = roundTrip(req);
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "moved");
    EXPECT_EQ(followed.effectiveUrl, server.url("/new"));

    req.followRedirects = false;
    // The redirect itself now comes back, with its Location for the caller to use and the address
    // unchanged.
    auto kept = roundTrip(req);
    EXPECT_EQ(kept.status, 302);
    EXPECT_EQ(kept.header("Location"), "/new");
    EXPECT_EQ(kept.effectiveUrl, server.url("/old"));
}

TEST_F(HttpClientTest, CompletionIsPostedNeverInlineAndRunsOnTheLoopThread) {
    server.script("/p", Scripted{200, {}, "ok"});
    // Atomic because a completion run by mistake on another thread would write it while this
    // thread reads it.
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    bool ranOnMain = false;
    // Sent from another thread: the completion must still come to the thread turning the loop.
    std::thread sender([&] {
        HttpClient::send(post("/p"), [&](HttpResponse) {
            ranOn = std::this_thread::get_id();
            ranOnMain = RunLoop::main().isMainThread();
            ran = true;
        });
    });
    // The sending thread has ended before the loop is turned, so the completion cannot depend on
    // its sender still being there.
    sender.join();
    EXPECT_FALSE(ran);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_FALSE(ran);  // nobody turned the loop yet

    bool sendReturned = false;
    bool inline_ = false;
    // Notes whether the completion ran before send had returned; sendReturned changes right after
    // the call, so a later run leaves the flag false.
    HttpClient::send(post("/p"), [&](HttpResponse) { inline_ = !sendReturned; });
    sendReturned = true;

    ASSERT_TRUE(RunLoop::main().runUntil([&] { return ran.load(); }, testsupport::kServerWait));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(ranOnMain);
    // The wait above ends with the first completion. The second request refers to local variables
    // and has to be finished before its result is read and the test returns.
    RunLoop::main().waitIdle(testsupport::kServerWait);
    EXPECT_FALSE(inline_);
}

TEST_F(HttpClientTest, WaitIdleReturnsOnlyAfterTheCompletionRan) {
    Scripted slowish{200, {}, "ok"};
    // Keeps the request under way when waitIdle is called, so an early return would leave ran
    // false.
    slowish.delaySeconds = 0.2;
    server.script("/w", slowish);
    bool ran = false;
    HttpClient::send(post("/w"), [&](HttpResponse r) {
        EXPECT_EQ(r.body, "ok");
        ran = true;
    });
    // The request counts as work from the moment send returns, before the loop has turned.
    // Otherwise waitIdle could find nothing to wait for and return too soon.
    EXPECT_EQ(RunLoop::main().workInFlight(), 1);
    ASSERT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));
    EXPECT_TRUE(ran);
    EXPECT_EQ(RunLoop::main().workInFlight(), 0);
}

TEST_F(HttpClientTest, ParallelRequestsShareNothing) {
    server.scriptHandler("/echo", [](const testsupport::RecordedRequest& r) {
        Scripted s{200, {{"X-Echo", r.header("X-Id")}}, r.body};
        // The delay lets the eight requests overlap, which is where mixed-up answers would show.
        s.delaySeconds = 0.05;
        return s;
    });
    const int n = 8;
    // Has its full size before the first send, so the elements stay where they are while
    // completions fill them.
    std::vector<std::optional<HttpResponse>> got(n);
    for (int i = 0; i < n; ++i) {
        auto req = post("/echo", "body-" + std::to_string(i));
        req.headers = {{"X-Id", std::to_string(i)}};
        // The index is captured by value, because the loop variable has moved on by the time the
        // completion runs. Each completion writes its own slot, whatever order the answers come
        // in.
        HttpClient::send(req, [&got, i](HttpResponse r) { got[i] = std::move(r); });
    }
    ASSERT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(got[i].has_value()) << i;
        EXPECT_EQ(got[i]->body, "body-" + std::to_string(i));
        EXPECT_EQ(got[i]->header("X-Echo"), std::to_string(i));
    }
    EXPECT_EQ(server.requestsTo("/echo").size(), size_t(n));
}

TEST_F(HttpClientTest, SendSyncBlocksAndAnswersWithoutTheLoop) {
    server.script("/sync", Scripted{200, {}, "done"});
    // Called on the main thread without turning the loop. The count of work staying at 0 shows
    // that the call leaves nothing behind for the loop.
    auto resp = HttpClient::sendSync(post("/sync", "a=1"));
    EXPECT_EQ(resp.status, 200);
    EXPECT_EQ(resp.body, "done");
    EXPECT_EQ(RunLoop::main().workInFlight(), 0);
    EXPECT_EQ(server.requestsTo("/sync").at(0).body, "a=1");
}

}  // namespace

TEST_F(HttpClientTest, ARequestFromTheMainThreadGoesOutWhileTheLoopIsNotTurned) {
    server.script("/busy", Scripted{200, {}, "ok"});
    // Twice: on a new connection, then on the kept one.
    for (int i = 1; i <= 2; ++i) {
        std::optional<HttpResponse> got;
        HttpClient::send(post("/busy", "n=" + std::to_string(i)), [&](HttpResponse r) { got = std::move(r); });
        // The main thread is busy elsewhere, yet the request reaches the server.
        ASSERT_TRUE(server.waitForRequests(size_t(i)));
        // The answer may already be there, but its completion has to wait until this thread turns
        // the loop.
        EXPECT_FALSE(got);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return got.has_value(); }, testsupport::kServerWait));
        EXPECT_EQ(got->status, 200);
        EXPECT_EQ(got->body, "ok");
    }
    auto seen = server.requestsTo("/busy");
    ASSERT_EQ(seen.size(), 2u);
    // Equal ports show that the second round went over the kept connection, so both ways of
    // sending were tried.
    EXPECT_EQ(seen[1].remotePort, seen[0].remotePort);
}

TEST_F(HttpClientTest, APostFromAnotherThreadIsRunWhileTheMainThreadWaitsOnAnAnswer) {
    // The answer waits until the task has run (on a bound only a hung test reaches).
    auto letGo = std::make_shared<std::promise<void>>();
    // Shared, so that the handler can hold its own copy and wait on it from the server's thread.
    std::shared_future<void> answered = letGo->get_future().share();
    server.scriptHandler("/slow", [answered](const testsupport::RecordedRequest&) {
        // The bound lets the server's thread go on even if the test fails before it releases the
        // promise.
        answered.wait_for(std::chrono::duration<double>(testsupport::kServerWait));
        return Scripted{200, {}, "late"};
    });
    std::optional<HttpResponse> got;
    HttpClient::send(post("/slow"), [&](HttpResponse r) { got = std::move(r); });
    // Makes sure that the main thread is waiting on a request already delivered, not on one still
    // to be sent.
    ASSERT_TRUE(server.waitForRequests(1));
    std::atomic<bool> ran{false};
    // A post from another thread has to be noticed by a main thread that is waiting for network
    // traffic; otherwise the task would lie there until the answer came.
    std::thread other([&] { RunLoop::main().post([&] { ran = true; }); });
    // The task runs long before the answer comes.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return ran.load(); }, testsupport::kServerWait));
    // Joined before the checks go on, since the thread refers to local variables.
    other.join();
    // Shows that the task ran on its own account and was not carried along by the arrival of the
    // answer.
    EXPECT_FALSE(got);
    letGo->set_value();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return got.has_value(); }, testsupport::kServerWait));
    EXPECT_EQ(got->body, "late");
}

// The program has libcurl opened as it starts, before any request: the wait
// ends with the library open, and without a thread to wait for it ends at once.
TEST(HttpClientPrepareTest, WaitingEndsWithLibcurlOpen) {
    // The flag holds for the whole test program, so its value is kept and put back at the end.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style the child process starts the program anew instead of continuing a copy of this
    // one, where an earlier test could have opened libcurl. RTLD_NOLOAD just asks whether the
    // library is open and does not load it. Exit code 2 means that it was open before prepare, 3
    // that it was still not open after the wait.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Processes started afresh: nothing else has opened it.
    EXPECT_EXIT(
        {
            HttpClient::waitPrepared();
            if (::dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD)) ::_exit(2);
            HttpClient::prepare();
            HttpClient::waitPrepared();
            ::_exit(::dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD) ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
