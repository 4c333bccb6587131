// The log-in screen asked for while a screen is presented over the stack (the
// photo library over a chat, the chat's picture browser, the photo viewer of
// a guide's comments): every road to it (the other phone's 重新登录, the lost
// connection's 确定, the lapse found in the run) brings it in front, over
// that screen; closed, it takes what it covered with it. A line written on a
// chat while no one is signed in is not dropped unseen: the person is asked
// to sign in.

#include <gtest/gtest.h>

#include <functional>

#include "account/YTNewLogonViewController.h"
#include "chat/ChatFixture.h"
#include "chat/ChatHelpers.h"
#include "discover/YTPhotoScrollViewController.h"
#include "discover/YTTravelCommentViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImagePicker.h"
#include "platform/media/PhotoBrowser.h"

using namespace plat;

namespace {

class LogInOverPresented : public chattest::ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        NotificationCenter::defaultCenter().addObserver(observer, "backRootNotif",
                                                        [this](const Notification&) { ++backRoot; });
        server->scriptHandler("/comment/query", [](const testsupport::RecordedRequest&) {
            Value rows = Value::array({Value::object({{"com_content", "好"}, {"com_imgs", "http://img/a.jpg"}})});
            return testsupport::Scripted{
                200, {}, Value::object({{"errCode", "0000"}, {"msg", ""}, {"respBody", rows}}).toJson()};
        });
    }
    void TearDown() override {
        NotificationCenter::defaultCenter().removeObserver(observer.get());
        ChatFixture::TearDown();
    }

    // "+" and the picture tile: the library "照片" over the chat.
    void openLibrary() {
        openChat();
        ASSERT_TRUE(tap(ViewQuery::id("moreButton")).ok);
        ASSERT_TRUE(tap(ViewQuery::id("photoButton")).ok);
        advance(0.5);
        ASSERT_TRUE(std::dynamic_pointer_cast<ImagePickerController>(window->topPresentedViewController()))
            << topScreen();
        ASSERT_TRUE(driver().find(ViewQuery::text("照片")));
    }
    // The partner's picture in the chat, tapped: the picture browser.
    void openBrowser() {
        openChat();
        const std::string file = dataDir->path() + "/from_partner.jpg";
        ASSERT_TRUE(writeJpeg(*Image::solid(480, 640, 30, 120, 200, 255), file, 0.8));
        service("chat", "deliver", Value::object({{"from", kGuide}, {"kind", 2}, {"path", file}}));
        advance(0);
        auto cell = cellOf(lastRow());
        ASSERT_TRUE(cell);
        ASSERT_TRUE(tapOn(cell->bubbleView));
        advance(1);
        idle();
        advance(0);
        ASSERT_TRUE(std::dynamic_pointer_cast<PhotoBrowser>(window->topViewController())) << topScreen();
    }
    // A guide's comments, and the picture of one tapped: the photo viewer
    // over the page.
    void openGuidePhotoViewer() {
        auto page = std::make_shared<YTTravelCommentViewController>();
        page->uidStr = "7";
        nav->pushViewController(page, false);
        settle();
        idle();
        advance(0);
        auto cell = page->tableView->cellForRowAtIndexPath({0, 0});
        ASSERT_TRUE(cell);
        ViewPtr picture;
        for (auto& v : cell->contentView()->subviews())
            if (v->accessibilityIdentifier == "commentPicture") picture = v;
        ASSERT_TRUE(picture);
        ASSERT_TRUE(tapOn(picture));
        advance(1);
        ASSERT_TRUE(std::dynamic_pointer_cast<YTPhotoScrollViewController>(window->topPresentedViewController()))
            << topScreen();
    }

    // The log-in screen is the screen in front, drawn over everything else.
    void expectLogInInFront() {
        ASSERT_TRUE(until([&] { return topScreen() == "YTNewLogonViewController"; })) << topScreen();
        advance(1);
        auto front = window->topPresentedViewController();
        ASSERT_TRUE(front);
        auto logon = std::dynamic_pointer_cast<YTNewLogonViewController>(window->topViewController());
        ASSERT_TRUE(logon);
        EXPECT_EQ(front.get(), logon->navigationController().get());
        // Nothing a screen shows lies over its view in the window.
        ViewPtr topScreenView;
        for (auto& v : window->subviews())
            if (!v->isHidden() && v->frame().width() >= window->bounds().width() &&
                v->frame().height() >= window->bounds().height())
                topScreenView = v;
        EXPECT_EQ(topScreenView.get(), front->view().get());
        // A tap on its phone field reaches the field, not what lies under.
        auto r = driver().tap(ViewQuery::tagged(3504));
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_TRUE(r.hit);
        EXPECT_TRUE(r.hit->isDescendantOf(front->view().get())) << r.hit->className();
    }
    // The test clock moves until the condition holds (or a minute passed on it).
    bool until(const std::function<bool()>& done) {
        for (int i = 0; i < 600 && !done(); ++i) {
            advance(0.1);
            idle();
        }
        return done();
    }

    int backRoot = 0;
    std::shared_ptr<int> observer = std::make_shared<int>(0);
};


TEST_F(LogInOverPresented, EveryRoadToTheLogInScreenBringsItOverWhatIsPresented) {
    const std::vector<std::pair<const char*, std::function<void()>>> presented = {
        {"photo library", [&] { openLibrary(); }},
        {"picture browser", [&] { openBrowser(); }},
        {"guide's photo viewer", [&] { openGuidePhotoViewer(); }},
    };
    const std::vector<std::pair<const char*, std::function<void()>>> roads = {
        {"signed in on another phone, 重新登录",
         [&] {
             chat().loginFromOtherDevice();
             advance(0);
             advance(0);
             ASSERT_TRUE(shownAlert());
             EXPECT_EQ(shownAlert()->message, "你的账号在另一台设备上登录！！");
             ASSERT_TRUE(driver().pressAlertButton("重新登录").ok);
         }},
        {"connection lost, 确定",
         [&] {
             chat().reconnectFinished(ChatError{chaterror::ServerNotReachable, "unreachable"});
             advance(0);
             ASSERT_TRUE(shownAlert());
             EXPECT_EQ(shownAlert()->message, "网络连接失败，可能收不到消息，请重新登录！");
             ASSERT_TRUE(driver().pressAlertButton("确定").ok);
         }},
        {"the chat's sign-in lapsed in the run",
         [&] {
             chat().setIsAutoLoginEnabled(false);
             chat().autoLogin(ChatError{chaterror::AuthenticationFailure, "bad"});
             advance(0);
             EXPECT_EQ(toasts(), std::vector<std::string>{"登录失效，请重新登录！"});
             advance(1);
         }},
    };
    for (const auto& [what, open] : presented) {
        for (const auto& [roadName, signOut] : roads) {
            SCOPED_TRACE(std::string(what) + " / " + roadName);
            chat().resetForTests();
            backRoot = 0;
            signIn();
            launch();
            ASSERT_NO_FATAL_FAILURE(open());
            const auto under = window->topPresentedViewController();

            ASSERT_NO_FATAL_FAILURE(signOut());
            EXPECT_FALSE(net::SignedInState::isSignedIn());
            ASSERT_NO_FATAL_FAILURE(expectLogInInFront());
            EXPECT_EQ(root->needLoginCalls, 1);
            EXPECT_TRUE(under->presentingViewController()) << "covered, not yet gone";

            // Back on the log-in screen: what it covered was the account's
            // that went, and goes with it; the stack returns to the root.
            auto logon = std::dynamic_pointer_cast<YTNewLogonViewController>(window->topViewController());
            ASSERT_TRUE(driver().tap(logon->nav_leftBtn).ok);
            advance(1);
            EXPECT_FALSE(nav->presentedViewController()) << topScreen();
            EXPECT_FALSE(under->presentingViewController());
            EXPECT_FALSE(under->isViewLoaded() && under->view()->window()) << "its view left the window";
            EXPECT_EQ(backRoot, 1);
            nav->popToRootViewControllerAnimated(false);
            advance(0.5);
        }
    }
}

// A second ask while the log-in screen is up brings no second one; an alert
// presented over the screen in front gives way to it.
TEST_F(LogInOverPresented, OneLogInScreenAtATimeAndAPresentedAlertGivesWay) {
    signIn();
    launch();
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    auto question = std::make_shared<AlertController>("提示", "确定取消订单吗？", AlertControllerStyle::Alert);
    question->addAction(AlertAction("确定", AlertActionStyle::Default, {}));
    window->topPresentedViewController()->presentViewController(question, false);
    advance(0);
    ASSERT_TRUE(window->topAlert());

    chat().reconnectFinished(ChatError{chaterror::ServerNotReachable, "unreachable"});
    advance(0);
    ASSERT_TRUE(driver().pressAlertButton("确定").ok);
    ASSERT_NO_FATAL_FAILURE(expectLogInInFront());
    EXPECT_FALSE(window->topAlert()) << "the question asked of the account that went is gone";

    auto first = window->topPresentedViewController();
    root->needLogin();
    advance(1);
    EXPECT_EQ(window->topPresentedViewController(), first);
    EXPECT_EQ(root->needLoginCalls, 2);
}

// A line written on a chat while no one is signed in (the account signed out
// under it) is kept nowhere, and the person is told and asked to sign in.
TEST_F(LogInOverPresented, ALineWrittenAfterTheSignOutAsksForTheSignIn) {
    signIn();
    openChat();
    net::SignedInState::signOut();
    chat().logoff(true, {});
    advance(0);
    ASSERT_FALSE(chat().isLoggedIn());

    typeAndSend("还在吗");
    EXPECT_TRUE(chat().sentMessages().empty());
    EXPECT_TRUE(rows().empty()) << "shown for no one";
    EXPECT_EQ(toasts(), std::vector<std::string>{"登录失效，请重新登录！"});
    // A second line within that second asks no second time.
    typeAndSend("在吗");
    advance(1);
    ASSERT_NO_FATAL_FAILURE(expectLogInInFront());
    advance(2);
    EXPECT_EQ(root->needLoginCalls, 1);
    EXPECT_TRUE(chat().sentMessages().empty());
}

// Signed out with no line written (a launch, a rebuild), nothing is asked.
TEST_F(LogInOverPresented, ASignedOutPhoneIsNotAskedWithoutALine) {
    launch();
    chat().setIsAutoLoginEnabled(false);
    chat().autoLogin(ChatError{chaterror::NotLoggedIn, "no session is kept for the messaging service"});
    advance(2);
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(root->needLoginCalls, 0);
    EXPECT_EQ(topScreen(), "YTTabBarViewController");
}

}  // namespace
