#pragma once
// A sample server on a kept folder that a test can restart, called as the
// program calls it: form posts with the program's cookies, sign-ins whose
// session cookie is kept, uploads as the screens send them.

#include <gtest/gtest.h>

#include <memory>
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

class SampleWorldCalls : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override {
        if (server) server->stop();
        server.reset();
    }

    // (Re)starts the server on the same folder.
    void start(uint64_t room = sample::SampleServer::kUploadRoomPerAccount) {
        sample::SampleServer::Settings settings;
        settings.uploadRoomPerAccount = room;
        start(settings);
    }
    // Settings whose idle time no step of a loaded machine reaches, for tests
    // that hold a connection open while other calls go on.
    static sample::SampleServer::Settings patient() {
        sample::SampleServer::Settings settings;
        settings.idle = testsupport::kLongIdle;
        return settings;
    }
    void start(sample::SampleServer::Settings settings) {
        if (server) server->stop();
        server.reset();
        server = std::make_unique<sample::SampleServer>(0, sample::SampleServer::PortPolicy::Exact,
                                                        folder.path() + "/world", std::move(settings));
        host = "http://" + server->hostPort();
    }

    // The request with the program's cookies, after the session cookie when there is one.
    plat::HttpResponse send(plat::HttpRequest req, const std::string& session) {
        req.timeoutSeconds = testsupport::kServerWait;
        const std::string cookie = "device_id=202406011200001234;clinetid=I;phone=;";
        req.headers.push_back({"Cookie", session.empty() ? cookie : session + ";" + cookie});
        return plat::HttpClient::sendSync(req);
    }
    // A form post of the arguments as "plainText"; a sign-in or a code request
    // keeps the session cookie it is answered with in `lastCookie`.
    plat::Value post(const std::string& path, const plat::Value& args, const std::string& session = {}) {
        plat::HttpRequest req;
        req.method = "POST";
        req.url = host + path;
        req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
        req.body = plat::formUrlEncode({{"id", "I"}, {"plainText", args.toJson()}});
        auto http = send(req, session);
        if (path.rfind("/login", 0) == 0 || path.rfind("/regist/getCode", 0) == 0) {
            const std::string set = http.header("Set-Cookie");
            lastCookie = set.substr(0, set.find(';'));
        }
        return plat::Value::parse(http.body).value_or(plat::Value());
    }
    // A GET of a path of this server or a whole address.
    plat::HttpResponse fetch(const std::string& pathOrAddress, const std::string& session = {}) {
        plat::HttpRequest req;
        req.url = pathOrAddress.rfind("http", 0) == 0 ? pathOrAddress : host + pathOrAddress;
        return send(req, session);
    }
    // The log-in answer; its session cookie is then `lastCookie`.
    plat::Value logIn(const std::string& phone, const std::string& password = "123456") {
        const plat::Value a = post("/login?agent=ABC", plat::Value::object({{"phoneType", "86"},
                                                                             {"phone", phone},
                                                                             {"pwd", password},
                                                                             {"type", "plain"},
                                                                             {"jiguangCode", ""}}));
        EXPECT_EQ(a["errCode"].stringValue(), "0000") << a.toJson();
        return a;
    }
    // A new account of that number, registered as the screens register one.
    void registerAccount(const std::string& phone) {
        post("/regist/getCode", plat::Value::object({{"phone", phone}, {"phoneType", "86"}}));
        const std::string code = lastCookie;
        ASSERT_EQ(post("/regist/15/validCode",
                       plat::Value::object({{"phone", phone}, {"phoneType", "86"}, {"code", sample::kSmsCode}}), code)["errCode"],
                  "0000");
        ASSERT_EQ(post("/regist/registpwd", plat::Value::object({{"pwd", "123456"}}), code)["errCode"], "0000");
    }
    // The whole answer of an upload of the bytes as part "file1".
    plat::Value uploadAnswer(const std::string& session, const std::string& bytes) {
        plat::HttpRequest up;
        up.method = "POST";
        up.url = host + "/fs/upload?agent=ABC";
        up.headers = {{"Content-Type", "multipart/form-data; boundary=XYZ"}};
        up.body = "--XYZ\r\nContent-Disposition: form-data; name=\"file1\"; filename=\"a\"\r\n\r\n" + bytes +
                  "\r\n--XYZ\r\nContent-Disposition: form-data; name=\"suffix1\"\r\n\r\njpg\r\n--XYZ--\r\n";
        return plat::Value::parse(send(up, session).body).value_or(plat::Value());
    }
    // The address an upload is answered with.
    std::string upload(const std::string& session, const std::string& bytes) {
        const plat::Value answer = uploadAnswer(session, bytes);
        EXPECT_EQ(answer["errCode"], "0000") << answer.toJson();
        return answer["respBody"]["file1"].stringValue();
    }

    // What the new-generation guide application sends, with the applicant's two uploads.
    plat::Value application(const std::string& session) {
        return plat::Value::object({{"realPic", upload(session, "own photo")},
                                    {"idcard", upload(session, "document photo")},
                                    {"area_city", "101"},
                                    {"realName", "云小途"},
                                    {"card_num", "E98765432"},
                                    {"major", "摄影师"},
                                    {"weixin", "yun_xiaotu"}});
    }

    // A call the server is to refuse, and the message it is to say why with.
    struct RefusedCall {
        const char* what;
        std::string path;
        plat::Value args;
        const char* msg;
    };
    // The call posted in that session, answered with that code and its message.
    void expectRefused(const RefusedCall& call, const std::string& session, const char* errCode) {
        SCOPED_TRACE(call.what);
        const plat::Value answer = post(call.path, call.args, session);
        EXPECT_EQ(answer["errCode"], errCode) << answer.toJson();
        EXPECT_EQ(answer["msg"], call.msg);
    }

    // The number the world gave the order at that place ("770002",
    // SampleOrderNumbers.h); the sample traveller's orders are made for it
    // (at their first look) when the world holds none there yet.
    std::string orderNumber(const std::string& place) {
        std::string id = sampleOrderNumberIn(folder.path() + "/world", place);
        if (id.empty()) {
            const std::string kept = lastCookie;
            logIn(sample::kTravellerPhone, sample::kTravellerPassword);
            fetch(std::string("/personal/queryOrderList?uid=") + sample::kTravellerUid, lastCookie);
            lastCookie = kept;
            id = sampleOrderNumberIn(folder.path() + "/world", place);
        }
        EXPECT_FALSE(id.empty()) << "no order at " << place;
        return id;
    }

    TempDir folder;
    std::unique_ptr<sample::SampleServer> server;
    std::string host, lastCookie;
};

// The sample server called as the screens call it, at a server a road test started.
struct CallsTo : SampleWorldCalls {
    explicit CallsTo(const std::string& hostPort) { host = "http://" + hostPort; }
    void TestBody() override {}
    using SampleWorldCalls::lastCookie;
    using SampleWorldCalls::logIn;
    using SampleWorldCalls::post;
    using SampleWorldCalls::upload;
    using SampleWorldCalls::registerAccount;
    using SampleWorldCalls::application;
};

}  // namespace testsupport
