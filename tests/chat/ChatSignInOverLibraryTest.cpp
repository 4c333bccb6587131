// Against the sample world and its relay: the traveller has the photo library
// open over the service desk's chat when another phone signs in as the same
// account. 重新登录 brings the log-in screen in front of the library; signed
// in again there, the library has gone with the log-in screen, and the next
// line written to the desk goes, as the traveller's.

#include <gtest/gtest.h>

#include "SampleData.h"
#include "SampleServer.h"
#include "account/YTNewLogonViewController.h"
#include "chat/SampleChatFixture.h"
#include "net/SignedInState.h"
#include "platform/foundation/Crypto.h"
#include "platform/media/ImagePicker.h"
#include "support/RelayCalls.h"

using namespace plat;

namespace {

class ChatSignInOverLibrary : public chattest::SampleChatFixture {
protected:
    void SetUp() override {
        SampleChatFixture::SetUp();
        Bundle::main().set("baseUrl", sample.hostPort());
        relay = "http://" + sample.hostPort();
        chat().setServiceUrl(relay, 0, 1);
        UserDefaults::standard().setObject(
            "AreaCode", Value::object({{"shortCode", "CN"}, {"code", "86"}, {"chinese", "中国"}, {"english", "China"}}));
    }

    // The log-in screen in front: the traveller's number and password, "登录",
    // until the chat is signed in and the screen has gone.
    void signInOnLogInScreen() {
        ASSERT_TRUE(until([&] { return topScreen() == "YTNewLogonViewController"; })) << topScreen();
        advance(0.5);
        auto logon = std::dynamic_pointer_cast<YTNewLogonViewController>(window->topViewController());
        ASSERT_TRUE(logon) << topScreen();
        logon->phoneTxt->setText("");
        ASSERT_TRUE(driver().tap(logon->phoneTxt).ok);
        ASSERT_TRUE(driver().type(sample::kTravellerPhone, logon->phoneTxt).ok);
        ASSERT_TRUE(driver().tap(logon->pwdTxt).ok);
        ASSERT_TRUE(driver().type(sample::kTravellerPassword, logon->pwdTxt).ok);
        ASSERT_TRUE(driver().tap(ViewQuery::tagged(3506)).ok);
        ASSERT_TRUE(until([&] {
            return chat().isLoggedIn() && chat().currentUsername() == kTraveller &&
                   topScreen() != "YTNewLogonViewController";
        })) << topScreen();
        advance(1);
    }
    // 聊天 → 咨询客服.
    void openDeskChat() {
        nav->popToRootViewControllerAnimated(false);
        advance(0.5);
        ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTTabBarViewController::kChatTabTag)).ok);
        advance(0.5);
        ASSERT_TRUE(driver().tap(ViewQuery::text("咨询客服")).ok);
        advance(0.5);
        screen = std::dynamic_pointer_cast<ChatViewController>(window->topViewController());
        ASSERT_TRUE(screen) << topScreen();
    }

    sample::SampleServer sample;
    std::string relay;
};

TEST_F(ChatSignInOverLibrary, AnotherPhonesSignInOverTheLibraryBringsTheLogInScreenInFront) {
    launch();
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTTabBarViewController::kChatTabTag)).ok);
    ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen());
    ASSERT_NO_FATAL_FAILURE(openDeskChat());
    ASSERT_TRUE(driver().tap(ViewQuery::id("moreButton")).ok);
    advance(0.3);
    ASSERT_TRUE(driver().tap(ViewQuery::id("photoButton")).ok);
    advance(0.5);
    auto library = std::dynamic_pointer_cast<ImagePickerController>(window->topPresentedViewController());
    ASSERT_TRUE(library) << topScreen();

    // Another phone signs in as the traveller.
    const auto answer = testsupport::relayCall(
        relay, "/im/login", {},
        Value::object({{"account", kTraveller}, {"password", md5Hex(sample::kTravellerPassword)}, {"device", "another phone"}})
            .toJson());
    ASSERT_EQ(answer.status, 200) << answer.body;
    ASSERT_TRUE(until([&] {
        exchange(1);
        auto alert = shownAlert();
        return alert && alert->alertMessage() == "你的账号在另一台设备上登录！！";
    }));
    ASSERT_TRUE(driver().pressAlertButton("重新登录").ok);
    ASSERT_TRUE(until([&] { return topScreen() == "YTNewLogonViewController"; })) << topScreen();
    EXPECT_FALSE(net::SignedInState::isSignedIn());
    EXPECT_TRUE(library->presentingViewController()) << "the library is under the log-in screen";

    ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen());
    EXPECT_TRUE(net::SignedInState::isSignedIn());
    EXPECT_FALSE(nav->presentedViewController()) << "the library went with the log-in screen";
    EXPECT_FALSE(library->presentingViewController());

    ASSERT_NO_FATAL_FAILURE(openDeskChat());
    typeAndSend("又登录了");
    ASSERT_TRUE(until([&] {
        exchange(1);
        auto last = lastModel();
        return last && last->content == "又登录了" && last->status() == 2;
    }));
    EXPECT_EQ(lastModel()->message->from, kTraveller);
}

}  // namespace
