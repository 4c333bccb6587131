// The sample server's chat path, as the chat screen calls it.

#include <gtest/gtest.h>

#include "support/Waits.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"

using namespace plat;

namespace {

// Runs the sample server's login and daily-report routes over real HTTP, with a server of its own
// for each test. Requests go through one helper that sends a JSON text inside a form and hands
// back the parsed answer, while the whole response stays in the fixture for its headers. A report
// is accepted only after a login, so the session cookie has to be carried from the login's
// response into the later calls.
class ChatSample : public ::testing::Test {
protected:
    Value post(const std::string& path, const std::string& plainText, const std::string& setCookie = {}) {
        HttpRequest req;
        req.method = "POST";
        req.url = "http://" + server.hostPort() + path;
        req.timeoutSeconds = testsupport::kServerWait;
        // The device's own cookies go with each request, signed in or not; a session cookie is put
        // in front of them.
        std::string cookie = "device_id=202406011200001234;clinetid=I;phone=;";
        req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
                       {"Cookie", setCookie.empty() ? cookie : setCookie + ";" + cookie}};
        req.body = formUrlEncode({{"id", "I"}, {"plainText", plainText}});
        lastHttp = HttpClient::sendSync(req);
        // A body that does not parse gives a default Value, so the caller's comparison of errCode
        // fails instead of the helper.
        return Value::parse(lastHttp.body).value_or(Value());
    }
    sample::SampleServer server;
    HttpResponse lastHttp;
};

TEST_F(ChatSample, DailyReportNeedsASessionAndTheGuide) {
    // The guide is named here, so 0107 can only come from the missing session.
    EXPECT_EQ(post("/hx/upHxMessage", R"({"s_uid":"g1"})")["errCode"].stringValue(), "0107");
    Value login = Value::object({{"phoneType", sample::kTravellerDialCode},
                                 {"phone", sample::kTravellerPhone},
                                 {"pwd", sample::kTravellerPassword},
                                 {"type", "plain"},
                                 {"jiguangCode", "x"}});
    ASSERT_EQ(post("/login?agent=ABC", login.toJson())["errCode"].stringValue(), "0000");
    // Each post overwrites lastHttp, so the cookie is taken before the next call.
    std::string cookie = lastHttp.header("Set-Cookie");
    EXPECT_EQ(post("/hx/upHxMessage", R"({"s_uid":"g1"})", cookie)["errCode"].stringValue(), "0000");
    // With the session in place, an object without s_uid and a text that is no JSON get the same
    // code.
    EXPECT_EQ(post("/hx/upHxMessage", "{}", cookie)["errCode"].stringValue(), "0001");
    EXPECT_EQ(post("/hx/upHxMessage", "not json", cookie)["errCode"].stringValue(), "0001");
}

}  // namespace
