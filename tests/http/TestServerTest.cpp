// The test server is what the other suites trust, so its scripting is checked here.
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include "platform/http/HttpClient.h"

using plat::HttpClient;
using plat::HttpRequest;
using plat::HttpResponse;
using testsupport::RecordedRequest;
using testsupport::Scripted;
using testsupport::TestServer;

namespace {

// Blocks until the answer or the time-out of 10 seconds, so a test can look at the server's
// records straight after it.
HttpResponse fetch(const TestServer& server, const std::string& pathAndQuery, std::string body = "") {
    HttpRequest req;
    req.url = server.url(pathAndQuery);
    req.body = std::move(body);
    req.timeoutSeconds = 10;
    return HttpClient::sendSync(req);
}

TEST(TestServerTest, AddressesItsEphemeralLoopbackPort) {
    TestServer server;
    EXPECT_GT(server.port(), 0);
    EXPECT_EQ(server.hostPort(), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(server.url("/a"), "http://" + server.hostPort() + "/a");
    // Both servers are alive at once here, so they cannot share a port.
    TestServer other;
    EXPECT_NE(other.port(), server.port());
}

TEST(TestServerTest, UnscriptedPathsGetTheDefault) {
    TestServer server;
    auto r = fetch(server, "/nothing");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "");
    // Replacing the default also affects a path that was already asked for, since the default is
    // looked up for each request.
    server.setDefault(Scripted{200, {}, "{\"fallback\":true}"});
    r = fetch(server, "/nothing");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"fallback\":true}");
}

TEST(TestServerTest, ScriptsMatchThePathWithoutTheQuery) {
    TestServer server;
    server.scriptJson("/properties/static", plat::Value::object({{"code", 1}, {"msg", "好"}}));
    auto r = fetch(server, "/properties/static?v=2");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    auto v = plat::Value::parse(r.body);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ((*v)["msg"].stringValue(), "好");
    // A leading piece of a scripted path is not a match, so this falls through to the default 404.
    EXPECT_EQ(fetch(server, "/properties").status, 404);
}

TEST(TestServerTest, SequenceAnswersInTurnThenRepeatsTheLast) {
    TestServer server;
    server.scriptSequence("/seq", {Scripted{500, {}, "first"}, Scripted{200, {}, "second"}, Scripted{201, {}, "last"}});
    std::vector<std::pair<int, std::string>> got;
    for (int i = 0; i < 5; ++i) {
        auto r = fetch(server, "/seq");
        got.emplace_back(r.status, r.body);
    }
    // Three answers are scripted and five are fetched, so the fourth and fifth both repeat the
    // 201.
    std::vector<std::pair<int, std::string>> expected = {
        {500, "first"}, {200, "second"}, {201, "last"}, {201, "last"}, {201, "last"}};
    EXPECT_EQ(got, expected);
}

TEST(TestServerTest, HandlerSeesTheRecordedRequest) {
    TestServer server;
    // The handler builds its answer from the request. The status depends on the form field n, and
    // the body shows that %20 in the query reaches the handler as a space.
    server.scriptHandler("/h", [](const RecordedRequest& r) {
        return Scripted{r.formField("n") == "1" ? 200 : 400, {}, r.formField("n") + "|" + r.queryParam("q")};
    });
    auto r = fetch(server, "/h?q=x%20y", "n=1");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "1|x y");
    EXPECT_EQ(fetch(server, "/h", "n=2").status, 400);
}

TEST(TestServerTest, RecordsEveryRequestUntilCleared) {
    TestServer server;
    fetch(server, "/a", "x=1");
    fetch(server, "/b");
    fetch(server, "/a", "x=2");
    // Waiting for the count first keeps the size check below from running ahead of the recording.
    ASSERT_TRUE(server.waitForRequests(3));
    auto all = server.requests();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].path, "/b");
    auto toA = server.requestsTo("/a");
    ASSERT_EQ(toA.size(), 2u);
    EXPECT_EQ(toA[0].formField("x"), "1");
    EXPECT_EQ(toA[1].formField("x"), "2");
    // Connection details are not request headers.
    EXPECT_EQ(toA[0].header("REMOTE_ADDR"), "");
    server.clear();
    EXPECT_TRUE(server.requests().empty());
    // After clearing, the count starts again from zero, so waiting for one request gives up after
    // 0.05 seconds and returns false.
    EXPECT_FALSE(server.waitForRequests(1, 0.05));
}

TEST(TestServerTest, StopsPromptlyWhileAnAnswerIsDelayed) {
    // Held by pointer so that the test can destroy the server while its answer is still pending.
    auto server = std::make_unique<TestServer>();
    Scripted slow{200, {}, "late"};
    slow.delaySeconds = 60;
    server->script("/slow", slow);
    HttpRequest req;
    req.url = server->url("/slow");
    // The client gives up after 0.2 seconds, long before the 60 second delay ends, which leaves
    // the server with an answer it has not yet sent.
    req.timeoutSeconds = 0.2;
    EXPECT_TRUE(HttpClient::sendSync(req).timedOut);
    // Must not wait out the minute; a hang here fails the suite's time-out.
    server.reset();
    SUCCEED();
}

}  // namespace
