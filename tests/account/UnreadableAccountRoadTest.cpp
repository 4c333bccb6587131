// The traveller's own account record with one bit flipped in the sample
// world's store while it was stopped, as a person then meets it on the
// log-in and registration screens: where its number and password are still
// kept apart, it signs in as itself; where its password is lost too, the
// sign-in says the account cannot be read now (never "未注册") and 快速注册
// refuses the number.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "AccountFixture.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "SampleWorld.h"
#include "account/YTNewRegisterViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/store/Database.h"
#include "support/TempDir.h"

using namespace plat;
using accounttest::AccountFixture;

namespace {

class UnreadableAccountRoad : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        startSample();
        storeCountry(Value::object({{"shortCode", "CN"}, {"code", "86"}, {"chinese", "中国"}, {"english", "China"}}));
    }
    void TearDown() override {
        AccountFixture::TearDown();
        sample.reset();
    }
    void startSample() {
        sample.reset();
        sample = std::make_unique<sample::SampleServer>(0, sample::SampleServer::PortPolicy::Exact, folder.path());
        Bundle::main().set("baseUrl", sample->hostPort());
    }
    // One bit of the traveller's record flipped (its opening brace); with
    // `passwordLost`, its number index gone as an earlier version kept none,
    // and one bit of its password hash flipped too.
    void damage(bool passwordLost) {
        sample.reset();
        Database db;
        ASSERT_TRUE(db.open(folder.path() + "/" + sample::SampleWorld::kStoreFile));
        std::string json;
        {
            auto st = db.prepare("SELECT json FROM records WHERE kind = 'accounts' AND key = ?");
            st.bindAll({std::string(sample::kTravellerUid)});
            ASSERT_TRUE(st.step());
            json = st.text(0);
        }
        json[0] = char(json[0] ^ 0x01);
        if (passwordLost) {
            const size_t at = json.find("\"passwordMd5\":\"");
            ASSERT_NE(at, std::string::npos);
            json[at + 15] = char(json[at + 15] ^ 0x40);
            ASSERT_TRUE(db.run("DELETE FROM records WHERE kind = 'phones' AND key = ?", {std::string(sample::kTravellerPhone)}));
        }
        ASSERT_TRUE(db.run("UPDATE records SET json = ? WHERE kind = 'accounts' AND key = ?", {json, std::string(sample::kTravellerUid)}));
        db.close();
        startSample();
    }
    std::string signInForToast() {
        browsing->needLogin();
        settle();
        typeInto(ViewQuery::tagged(3504), sample::kTravellerPhone);
        typeInto(ViewQuery::tagged(3505), sample::kTravellerPassword);
        tap(ViewQuery::tagged(3506));
        idle();
        advance(0.6);
        const auto texts = toast::visibleTexts(window->self());
        if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
            plat::Driver(window).screenshot(std::string(dir) + "/unreadable-account-sign-in.png");
        advance(2);
        return texts.empty() ? "" : texts.back();
    }
    std::string registerForToast() {
        if (!top<YTNewRegisterViewController>()) {
            if (!mainStack->presentedViewController()) {
                browsing->needLogin();
                settle();
            }
            tap(ViewQuery::tagged(3507));
            settle();
        }
        typeInto(ViewQuery::tagged(3603), sample::kTravellerPhone);
        tap(ViewQuery::tagged(3604));
        idle();
        advance(0.6);
        const auto texts = toast::visibleTexts(window->self());
        if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
            plat::Driver(window).screenshot(std::string(dir) + "/unreadable-account-register.png");
        advance(2);
        return texts.empty() ? "" : texts.back();
    }

    testsupport::TempDir folder;
    std::unique_ptr<sample::SampleServer> sample;
};

TEST_F(UnreadableAccountRoad, ItsPasswordLostTheSignInSaysSoAndNoOneTakesTheNumber) {
    ASSERT_NO_FATAL_FAILURE(damage(true));
    const std::string said = signInForToast();
    EXPECT_EQ(said, sample::SampleWorld::kAccountUnread);
    EXPECT_EQ(said.find("未注册"), std::string::npos);
    EXPECT_FALSE(net::SignedInState::isSignedIn());
    EXPECT_EQ(registerForToast(), "该手机号已注册，账户暂时无法读取");
    EXPECT_EQ(topScreen(), "YTNewRegisterViewController") << "no code is sent, no account made";
}

TEST_F(UnreadableAccountRoad, ItsNumberAndPasswordKeptApartItSignsInAsItself) {
    ASSERT_NO_FATAL_FAILURE(damage(false));
    signInForToast();
    settle();
    ASSERT_TRUE(net::SignedInState::isSignedIn());
    EXPECT_EQ(net::SignedInState::userField("uid"), sample::kTravellerUid);
    EXPECT_EQ(net::SignedInState::userField("nickName"), "旅行者小云");
    net::SignedInState::signOut();
    EXPECT_EQ(registerForToast(), "该手机号已注册");
}

}  // namespace
