#pragma once
// Tests that talk to the sample server as the program does: form posts with
// the program's cookies, sign-ins that keep the session cookie, plain pages.

#include <gtest/gtest.h>

#include <string>

#include "support/Waits.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "support/SampleOrderNumbers.h"
#include "support/TempDir.h"

namespace testsupport {

class SampleServerCalls : public ::testing::Test {
protected:
    // A POST with the program's cookies, after the session cookie when there is one.
    plat::HttpResponse send(const std::string& path, const std::string& contentType, const std::string& body,
                            const std::string& session = {}) {
        plat::HttpRequest req;
        req.method = "POST";
        req.url = "http://" + server.hostPort() + path;
        req.timeoutSeconds = testsupport::kServerWait;
        const std::string cookie = "device_id=202406011200001234;clinetid=I;phone=;";
        req.headers = {{"Content-Type", contentType}, {"Cookie", session.empty() ? cookie : session + ";" + cookie}};
        req.body = body;
        return plat::HttpClient::sendSync(req);
    }
    // A form post of the arguments as "plainText"; a sign-in keeps its session cookie.
    plat::Value post(const std::string& path, const plat::Value& args, const std::string& session = {}) {
        auto http = send(path, "application/x-www-form-urlencoded; charset=utf-8",
                         plat::formUrlEncode({{"id", "I"}, {"plainText", args.toJson()}}), session);
        if (path.rfind("/login", 0) == 0) lastSession_ = http.header("Set-Cookie");
        return plat::Value::parse(http.body).value_or(plat::Value());
    }
    // The session cookie of a successful sign-in.
    std::string signIn(const char* phone, const char* password) {
        plat::Value a = post("/login?agent=ABC", plat::Value::object({{"phoneType", sample::kTravellerDialCode},
                                                                      {"phone", phone},
                                                                      {"pwd", password},
                                                                      {"type", "plain"},
                                                                      {"jiguangCode", ""}}));
        EXPECT_EQ(a["errCode"].stringValue(), "0000");
        return lastSession_;
    }
    // A page as the web view asks for it: with the session cookie the
    // program shares with its pages, when one is given.
    std::string page(const std::string& pathAndQuery, const std::string& session = {}) {
        plat::HttpRequest req;
        req.url = "http://" + server.hostPort() + pathAndQuery;
        req.timeoutSeconds = testsupport::kServerWait;
        if (!session.empty()) req.headers = {{"Cookie", session}};
        return plat::HttpClient::sendSync(req).body;
    }
    // The sample guide's session cookie.
    std::string signInGuide() { return signIn(sample::kGuidePhone, sample::kGuidePassword); }

    // The number the world gave the order at that place ("770002",
    // SampleOrderNumbers.h); the sample traveller's orders are made for it
    // (at their first look) when the world holds none there yet.
    std::string orderNumber(const std::string& place) {
        std::string id = sampleOrderNumberIn(serverFolder.path(), place);
        if (id.empty()) {
            const std::string kept = lastSession_;
            page(std::string("/personal/queryOrderList?uid=") + sample::kTravellerUid,
                 signIn(sample::kTravellerPhone, sample::kTravellerPassword));
            lastSession_ = kept;
            id = sampleOrderNumberIn(serverFolder.path(), place);
        }
        EXPECT_FALSE(id.empty()) << "no order at " << place;
        return id;
    }

    // On a folder of its own, so what the world numbered can be read.
    TempDir serverFolder;
    sample::SampleServer server{0, sample::SampleServer::PortPolicy::Exact, serverFolder.path()};
    std::string lastSession_;
};

}  // namespace testsupport
