// The traveller's check-in on the sample world, as a person taps it, while
// thirty new accounts sign in twenty times each: the traveller stays signed
// in and the check-in goes through. And a log-in after others have signed
// in as often as they may signs the person in.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "support/Waits.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "SampleWorld.h"
#include "account/AccountFixture.h"
#include "account/RootScreenAccountFixture.h"
#include "account/YTNewLogonViewController.h"
#include "account/YTNewRegisterViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Text.h"
#include "platform/http/HttpClient.h"
#include "shell/YTTabBarViewController.h"
#include "support/TempDir.h"

using namespace plat;

namespace {

// A form post of the arguments as "plainText", from another program; its answer and session cookie.
std::pair<Value, std::string> post(const std::string& hostPort, const std::string& path, const Value& args,
                                   const std::string& session = {}) {
    HttpRequest req;
    req.method = "POST";
    req.url = "http://" + hostPort + path;
    req.timeoutSeconds = testsupport::kServerWait;
    req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
    if (!session.empty()) req.headers.push_back({"Cookie", session});
    req.body = formUrlEncode({{"id", "I"}, {"plainText", args.toJson()}});
    const auto http = HttpClient::sendSync(req);
    const std::string set = http.header("Set-Cookie");
    return {Value::parse(http.body).value_or(Value()), set.substr(0, set.find(';'))};
}

// Accounts registered and signed in from other programs, each as often as it may stay signed in.
void signInFromElsewhere(const std::string& hostPort, int accounts, int logIns) {
    for (int a = 0; a < accounts; ++a) {
        const std::string phone = "137400" + std::to_string(10000 + a);
        const Value number = Value::object({{"phone", phone}, {"phoneType", "86"}});
        const std::string code = post(hostPort, "/regist/getCode", number).second;
        post(hostPort, "/regist/15/validCode",
             Value::object({{"phone", phone}, {"phoneType", "86"}, {"code", sample::kSmsCode}}), code);
        ASSERT_EQ(post(hostPort, "/regist/registpwd", Value::object({{"pwd", "123456"}}), code).first["errCode"], "0000");
        for (int i = 0; i < logIns; ++i)
            post(hostPort, "/login", Value::object({{"phoneType", "86"}, {"phone", phone}, {"pwd", "123456"}, {"type", "plain"}}));
    }
}

class SampleCheckInRoad : public accounttest::RootScreenAccountFixture {
protected:
    void SetUp() override {
        RootScreenAccountFixture::SetUp();
        sample = std::make_unique<sample::SampleServer>(0, sample::SampleServer::PortPolicy::Exact, sampleFolder.path());
        Bundle::main().set("baseUrl", sample->hostPort());
    }
    void TearDown() override {
        RunLoop::main().waitIdle(30);
        RootScreenAccountFixture::TearDown();
        sample.reset();
    }
    void flood(int accounts, int logIns) { signInFromElsewhere(sample->hostPort(), accounts, logIns); }
    void openMyPane() {
        auto r = driver().tap(ViewQuery::tagged(YTTabBarViewController::kMyTabTag));
        ASSERT_TRUE(r.ok) << r.error;
        advance(0);
    }
    void tapCheckIn() {
        ASSERT_TRUE(driver().tap(ViewQuery::text("  签到")).ok);
        for (int i = 0; i < 3; ++i) {
            idle();
            advance(0.2);
        }
    }
    // A picture of the screen for a person to look at, when SAMPLE_SHOTS names a folder.
    void shot(const std::string& name) {
        if (const char* dir = std::getenv("SAMPLE_SHOTS")) driver().screenshot(std::string(dir) + "/" + name + ".png");
    }

    testsupport::TempDir sampleFolder;
    std::unique_ptr<sample::SampleServer> sample;
};

TEST_F(SampleCheckInRoad, OtherAccountsLogInsLeaveTheTravellerSignedInAndItsCheckInGoesThrough) {
    // Signed in on the device from an earlier run: the first check-in finds no
    // session on the server, says so and signs in again.
    signInWith(Value::object({{"uid", sample::kTravellerUid},
                              {"user_id", sample::kTravellerPhone},
                              {"phoneType", sample::kTravellerDialCode},
                              {"user_pw", md5Hex(sample::kTravellerPassword)},
                              {"hx_id", kMe},
                              {"guide_status", "10"},
                              {"nickName", "旅行者小云"},
                              {"realName", "旅行者小云"},
                              {"icon", ""}}));
    launch();
    openMyPane();
    tapCheckIn();
    advance(3);
    idle();
    ASSERT_FALSE(root->qianDaoView) << "no session yet";

    flood(30, 20);

    tapCheckIn();
    shot("sample-check-in-after-other-log-ins");
    ASSERT_TRUE(root->qianDaoView) << "signed in still: the check-in went through";
    EXPECT_TRUE(driver().find(ViewQuery::text(" 签到成功")));
    EXPECT_TRUE(driver().find(ViewQuery::text("获得+10积分")));
    for (const auto& t : toasts()) EXPECT_NE(t, "签到失败,请重新签到");
}

// However many other accounts signed in however often, a person's log-in on
// the log-in screen signs the device in.
class SampleLogInRoad : public accounttest::AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        sample = std::make_unique<sample::SampleServer>(0, sample::SampleServer::PortPolicy::Exact, sampleFolder.path());
        Bundle::main().set("baseUrl", sample->hostPort());
    }
    void TearDown() override {
        RunLoop::main().waitIdle(30);
        AccountFixture::TearDown();
        sample.reset();
    }
    testsupport::TempDir sampleFolder;
    std::unique_ptr<sample::SampleServer> sample;
};

TEST_F(SampleLogInRoad, ALogInAfterManyOthersSignsIn) {
    signInFromElsewhere(sample->hostPort(), 30, 20);
    storeCountry(Value::object({{"shortCode", "CN"}, {"code", "86"}, {"chinese", "中国"}, {"english", "China"}}));
    browsing->needLogin();
    settle();
    auto logon = top<YTNewLogonViewController>();
    ASSERT_TRUE(logon);
    typeInto(ViewQuery::tagged(3504), sample::kTravellerPhone);
    typeInto(ViewQuery::tagged(3505), sample::kTravellerPassword);
    if (const char* dir = std::getenv("SAMPLE_SHOTS")) driver.screenshot(std::string(dir) + "/sample-log-in-after-many.png");
    tap(ViewQuery::tagged(3506));
    idle();
    advance(0.6);
    for (const auto& t : toast::visibleTexts(window->self())) EXPECT_EQ(t.find("太多"), std::string::npos) << t;
    EXPECT_TRUE(net::SignedInState::isSignedIn());
    EXPECT_EQ(net::SignedInState::userField("uid"), sample::kTravellerUid);
    EXPECT_FALSE(top<YTNewLogonViewController>()) << "the log-in screen closes";
}

// Other callers asked for codes for the number a person registers with, as
// many as may wait for it: the registration screen says why the person's
// request waits; once those codes' minutes are over, the person's is sent.
TEST_F(SampleLogInRoad, ACodeRequestWhileOthersCodesWaitForTheNumberSaysWhy) {
    const std::string phone = "13740020000";
    for (size_t i = 0; i < sample::SampleWorld::kMaxCodesPerPhone; ++i)
        ASSERT_EQ(post(sample->hostPort(), "/regist/getCode", Value::object({{"phone", phone}, {"phoneType", "86"}}))
                      .first["errCode"],
                  "0000");
    storeCountry(Value::object({{"shortCode", "CN"}, {"code", "86"}, {"chinese", "中国"}, {"english", "China"}}));
    browsing->needLogin();
    settle();
    tap(ViewQuery::tagged(3507));
    settle();
    auto step1 = top<YTNewRegisterViewController>();
    ASSERT_TRUE(step1);
    typeInto(ViewQuery::tagged(3603), phone);
    tap(ViewQuery::tagged(3604));
    idle();
    advance(0.6);
    if (const char* dir = std::getenv("SAMPLE_SHOTS")) driver.screenshot(std::string(dir) + "/sample-code-request-waits.png");
    const auto texts = toast::visibleTexts(window->self());
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "验证码已发送多次，请稍后再试");
    EXPECT_TRUE(step1->VerificationBtn->isUserInteractionEnabled()) << "no countdown";

    advance(sample::SampleWorld::kCodeLifetime);
    tap(ViewQuery::tagged(3604));
    idle();
    advance(0.6);
    EXPECT_FALSE(step1->VerificationBtn->isUserInteractionEnabled()) << "sent: the countdown runs";
    for (const auto& t : toast::visibleTexts(window->self())) EXPECT_NE(t, "验证码已发送多次，请稍后再试");
}

}  // namespace
