// The root screen as the messaging client's delegate: the unread badge,
// system notices patching the stored account, the sign-outs the service
// forces, and the local notification of a message in the background.

#include <gtest/gtest.h>

#include "platform/ui/Application.h"
#include "shell/RootScreenFixture.h"

using namespace plat;
using shelltest::RootScreenFixture;

namespace {

class RootScreenMessaging : public RootScreenFixture {
protected:
    void fileUnread(const std::string& partner, int n, long long start = kT0) {
        for (int i = 0; i < n; ++i) fileText(partner, "第" + std::to_string(i) + "条", start + i);
    }
    Value passportNotice(const std::string& stat, const std::string& time) {
        return Value::object(
            {{"EXT_CODE", "PASPORT_SUCCESS"}, {"pasp_stat", stat}, {"pasp_time", time}, {"GUIDE_STATUS", ""}});
    }
};

// ---- badge ----

TEST_F(RootScreenMessaging, BadgeShowsTheUnreadCount) {
    struct Case {
        int unread;
        const char* text;
        double width;
    };
    const Case cases[] = {{0, "", 18}, {9, "9", 18}, {10, "10", 20}, {99, "99", 20}, {100, "99+", 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unread);
        chat().resetForTests();
        Application::shared().setApplicationIconBadgeNumber(7);
        signIn();
        clearConversations();
        fileUnread("guide_a", c.unread);
        launch();
        EXPECT_EQ(root->chatcount, c.unread);
        EXPECT_EQ(root->noitLab->text(), c.text);
        EXPECT_EQ(root->noitImgView->frame().width(), c.width);
        EXPECT_EQ(root->noitLab->frame().width(), c.width);
        EXPECT_EQ(root->noitImgView->frame().height(), 18);
        EXPECT_EQ(root->noitImgView->backgroundColor(), c.unread ? Color::red() : Color::clear());
        if (c.unread == 0) EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 0);
        // On the chat tab, half way along, 7 points down.
        EXPECT_EQ(root->noitImgView->superview(), root->customerBtn);
        EXPECT_EQ(root->noitImgView->frame().x(), 40);
        EXPECT_EQ(root->noitImgView->frame().y(), 7);
    }
}

TEST_F(RootScreenMessaging, NoticeConversationCountsInTheBadgeButIsNoRow) {
    signIn();
    fileUnread("guide_a", 3);
    fileUnread("guide_b", 1, kT0 + 100);
    fileUnread(noticeAccount(), 2);
    launch();
    EXPECT_EQ(root->chatcount, 6);
    EXPECT_EQ(root->noitLab->text(), "6");
    ASSERT_EQ(root->chatarray.size(), 2u);
    for (auto& c : root->chatarray) EXPECT_NE(c->chatter(), noticeAccount());
    EXPECT_EQ(root->noticeArray.size(), 2u);
}

TEST_F(RootScreenMessaging, EveryIncomingMessageRebuildsListAndBadge) {
    signIn();
    launch();
    EXPECT_EQ(root->noitLab->text(), "");
    deliver("guide_a", "你好", kT0);
    EXPECT_EQ(root->noitLab->text(), "1");
    ASSERT_EQ(root->chatarray.size(), 1u);
    deliver("guide_a", "在吗", kT0 + 1);
    EXPECT_EQ(root->noitLab->text(), "2");

    // Offline messages: each of the three callbacks rebuilds.
    auto m = std::make_shared<Message>();
    m->from = m->conversationChatter = "guide_b";
    m->timestamp = kT0 + 5;
    m->bodies.push_back(MessageBody::makeText("离线"));
    chat().deliverOfflineMessages({m});
    advance(0);
    EXPECT_EQ(root->noitLab->text(), "3");
    EXPECT_EQ(root->chatarray.size(), 2u);
}

// ---- system notices ----

TEST_F(RootScreenMessaging, PassportNoticePatchesTheStoredAccount) {
    signIn();
    launch();
    deliverNotice("护照审核通过", passportNotice("3", "1709640000123"), kT0);
    auto user = storedUser();
    EXPECT_EQ(user["pasp_stat"].stringValue(), "3");
    EXPECT_EQ(user["pasp_time"].stringValue(), "1709640000123");
    // The rest of the record stays, the password still only in the keychain.
    EXPECT_EQ(user["nickName"].stringValue(), "小明");
    EXPECT_FALSE(user.has("user_pw"));
    EXPECT_EQ(net::SignedInState::password().value_or(""), "e10adc3949ba59abbe56e057f20f883e");
    EXPECT_EQ(loginRequests(), 0u);
}

TEST_F(RootScreenMessaging, PassportNoticesApplyAgainAtEveryRebuildWhileUnread) {
    signIn();
    launch();
    // The re-login brings the server's record, which knows nothing of the passport yet.
    Value serverCopy = userRecord("11");
    serverCopy.remove("pasp_stat");
    server->scriptJson("/login",
                       Value::object({{"errCode", "0000"},
                                      {"msg", ""},
                                      {"respBody", Value::object({{"user", serverCopy}, {"services", Value::object()}})}}));

    deliverNotice("护照审核未通过", passportNotice("2", "1000"), kT0);
    ASSERT_EQ(storedUser()["pasp_stat"].stringValue(), "2");
    deliverNotice("恭喜成为向导", Value::object({{"EXT_CODE", "GUIDE_SUCCESS"}, {"GUIDE_STATUS", "11"}}), kT0 + 10);
    EXPECT_EQ(loginRequests(), 2u);
    advance(0);
    // The re-login's record replaced the patched one.
    ASSERT_EQ(storedUser()["guide_status"].stringValue(), "11");
    EXPECT_FALSE(storedUser().has("pasp_stat"));

    // The next rebuild, the notices still unread, puts the passport state back
    // and starts no further re-login.
    root->ChatManager();
    ASSERT_GE(chat().existingConversation(noticeAccount())->unreadMessagesCount(), 1);
    EXPECT_EQ(storedUser()["pasp_stat"].stringValue(), "2");
    EXPECT_EQ(storedUser()["pasp_time"].stringValue(), "1000");
    EXPECT_EQ(storedUser()["guide_status"].stringValue(), "11");
    EXPECT_EQ(loginRequests(), 2u);

    // Oldest first, so the newest passport notice wins at every rebuild, after a restart too.
    deliverNotice("护照审核通过", passportNotice("3", "2000"), kT0 + 20);
    EXPECT_EQ(storedUser()["pasp_stat"].stringValue(), "3");
    net::SignedInState::patchUser("pasp_stat", "1");
    launch();
    EXPECT_EQ(storedUser()["pasp_stat"].stringValue(), "3");
    EXPECT_EQ(storedUser()["pasp_time"].stringValue(), "2000");
    EXPECT_EQ(loginRequests(), 2u);

    // Read notices act no more.
    chat().existingConversation(noticeAccount())->markAllMessagesAsRead();
    net::SignedInState::patchUser("pasp_stat", "1");
    root->ChatManager();
    EXPECT_EQ(storedUser()["pasp_stat"].stringValue(), "1");
}

TEST_F(RootScreenMessaging, GuideNoticeStartsTheReloginOnce) {
    signIn();
    launch();
    deliverNotice("恭喜成为向导", Value::object({{"EXT_CODE", "GUIDE_SUCCESS"}, {"GUIDE_STATUS", ""}}), kT0);
    EXPECT_EQ(loginRequests(), 1u);
    deliver("guide_a", "你好", kT0 + 10);
    root->ChatManager();
    launch();
    EXPECT_EQ(loginRequests(), 1u);
    auto login = server->requestsTo("/login").front();
    auto args = Value::parse(login.formField("plainText"));
    ASSERT_TRUE(args);
    EXPECT_EQ((*args)["phone"].stringValue(), "13800000000");
    EXPECT_EQ((*args)["type"].stringValue(), "MD5");
}

TEST_F(RootScreenMessaging, NoticeCasesAndTheReloginsTheyStart) {
    struct Case {
        const char* name;
        std::string extInfo;  // the extension's text
        const char* paspStat;
        size_t logins;
    };
    const Case cases[] = {
        {"guide result with status", R"({"EXT_CODE":"GUIDE_SUCCESS","GUIDE_STATUS":"11"})", "0", 2},
        {"guide failed, no status key", R"({"EXT_CODE":"GUIDE_FAILED"})", "0", 2},
        {"status only", R"({"GUIDE_STATUS":"21"})", "0", 1},
        {"nothing to do", R"({"GUIDE_STATUS":""})", "0", 0},
        {"unknown code", R"({"EXT_CODE":"OTHER","GUIDE_STATUS":""})", "0", 0},
        {"not JSON", "{oops", "0", 1},
        {"passport failed", R"({"EXT_CODE":"PASPORT_FAILED","pasp_stat":"2","pasp_time":"5","GUIDE_STATUS":""})", "2", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chat().resetForTests();
        server->clear();
        signIn();
        clearConversations();
        launch();
        deliver(noticeAccount(), "通知", kT0, Value::object({{"extInfo", c.extInfo}}));
        EXPECT_EQ(loginRequests(), c.logins);
        EXPECT_EQ(storedUser()["pasp_stat"].stringValue(), c.paspStat);
        advance(2);
    }
}

TEST_F(RootScreenMessaging, NoticeFromAnotherSenderIsIgnored) {
    signIn();
    launch();
    // Filed in the notice conversation, but not sent by the notice account.
    auto forged = std::make_shared<Message>();
    forged->from = "intruder";
    forged->conversationChatter = noticeAccount();
    forged->timestamp = kT0;
    forged->bodies.push_back(MessageBody::makeText("护照审核通过"));
    forged->ext = Value::object({{"extInfo", R"({"EXT_CODE":"PASPORT_SUCCESS","pasp_stat":"3","pasp_time":"9"})"}});
    chat().deliverMessage(forged);
    advance(0);
    // And the user's own message to that account.
    file(noticeAccount(), MessageBody::makeText("我"), kT0 + 1, false,
         Value::object({{"extInfo", R"({"EXT_CODE":"GUIDE_SUCCESS"})"}}));
    root->ChatManager();
    EXPECT_EQ(storedUser()["pasp_stat"].stringValue(), "0");
    EXPECT_EQ(loginRequests(), 0u);
    EXPECT_EQ(root->noticeArray.size(), 2u) << "still listed as notices";
}

TEST_F(RootScreenMessaging, NoticesAreListedNewestFirst) {
    signIn();
    fileText(noticeAccount(), "一", kT0);
    fileText(noticeAccount(), "二", kT0 + 1);
    fileText(noticeAccount(), "三", kT0 + 2);
    launch();
    ASSERT_EQ(root->noticeArray.size(), 3u);
    EXPECT_EQ(root->noticeArray[0].text, "三");
    EXPECT_EQ(root->noticeArray[2].text, "一");
}

// ---- sign-outs the service forces ----

TEST_F(RootScreenMessaging, LoginFromAnotherDeviceSignsOutAndOffersToLogInAgain) {
    struct Case {
        const char* name;
        void (ChatClient::*event)();
        const char* message;
    };
    const Case cases[] = {
        {"other device", &ChatClient::loginFromOtherDevice, "你的账号在另一台设备上登录！！"},
        {"removed", &ChatClient::removedFromServer, "你的账号已被服务器移除！！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chat().resetForTests();
        signIn();
        net::SignedInState::storeServices(Value::object({{"tp_run", "1"}}));
        launch();
        (chat().*c.event)();
        advance(0);
        advance(0);
        EXPECT_EQ(chat().logoffs(), std::vector<bool>{false}) << "logged off keeping the device token";
        EXPECT_FALSE(net::SignedInState::isSignedIn());
        EXPECT_TRUE(UserDefaults::standard().has("services")) << "only \"user\" goes";
        auto alert = shownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, "警告");
        EXPECT_EQ(alert->message, c.message);
        EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"重新登录"});
        EXPECT_EQ(alert->tag(), 1212);
        EXPECT_EQ(root->index_tab, 0);

        ASSERT_TRUE(driver().pressAlertButton("重新登录").ok);
        advance(0.5);
        EXPECT_EQ(chat().logoffs(), (std::vector<bool>{false, true})) << "then with unbinding";
        EXPECT_EQ(root->needLoginCalls, 1);
        EXPECT_EQ(topScreen(), "YTNewLogonViewController");
        root->dismissViewControllerAnimated(false);
        advance(0.5);
    }
}

TEST_F(RootScreenMessaging, ReconnectFailureSignsOutAndLogsOff) {
    signIn();
    launch();
    chat().reconnectFinished(ChatError{chaterror::ServerNotReachable, "unreachable"});
    advance(0);
    EXPECT_FALSE(net::SignedInState::isSignedIn());
    ASSERT_EQ(chat().logoffs().size(), 1u) << "no account left logged in to the service";
    advance(0);
    EXPECT_FALSE(chat().isLoggedIn());
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "提示");
    EXPECT_EQ(alert->message, "网络连接失败，可能收不到消息，请重新登录！");
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"确定"});
    EXPECT_EQ(alert->tag(), 7989);
    EXPECT_EQ(root->needLoginCalls, 0);
    ASSERT_TRUE(driver().pressAlertButton("确定").ok);
    EXPECT_EQ(root->needLoginCalls, 1);
}

TEST_F(RootScreenMessaging, ReconnectSuccessOnlyRebuilds) {
    signIn();
    launch();
    fileText("guide_a", "你好", kT0);
    chat().reconnectFinished(std::nullopt);
    advance(0);
    EXPECT_TRUE(net::SignedInState::isSignedIn());
    EXPECT_FALSE(shownAlert());
    EXPECT_EQ(root->chatarray.size(), 1u);
}

TEST_F(RootScreenMessaging, FailedAutomaticLoginSignsOutOnlyWhenItIsSwitchedOff) {
    signIn();
    chat().setIsAutoLoginEnabled(true);
    launch();
    chat().autoLogin(ChatError{chaterror::AuthenticationFailure, "bad"});
    advance(0);
    EXPECT_TRUE(net::SignedInState::isSignedIn());
    EXPECT_EQ(root->needLoginCalls, 0);

    chat().setIsAutoLoginEnabled(false);
    chat().autoLogin(ChatError{chaterror::AuthenticationFailure, "bad"});
    advance(0);
    EXPECT_FALSE(net::SignedInState::isSignedIn());
    auto shown = toasts();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "登录失效，请重新登录！");
    EXPECT_EQ(root->needLoginCalls, 0) << "the log-in screen follows a second later";
    advance(0.5);
    EXPECT_GE(root->needLoginCalls, 1);
}

TEST_F(RootScreenMessaging, SuccessfulAutomaticLoginRebuilds) {
    signIn();
    launch();
    fileText("guide_a", "你好", kT0);
    chat().autoLogin(std::nullopt);
    advance(0);
    EXPECT_EQ(root->chatarray.size(), 1u);
    EXPECT_TRUE(net::SignedInState::isSignedIn());
}

// ---- local notification ----

TEST_F(RootScreenMessaging, MessageInTheBackgroundRaisesALocalNotification) {
    struct Case {
        int style;
        MessageBody body;
        const char* text;
    };
    const Case cases[] = {
        {1, MessageBody::makeText("明天见"), "明天见"},
        {1, MessageBody::makeImageFile("/nowhere.jpg"), "图片"},
        {1, MessageBody::makeVideo("/nowhere.mp4"), "视频"},
        {1, MessageBody::makeLocation(31.2, 121.5, "上海"), "地址"},
        {1, MessageBody::makeVoice("/nowhere.amr", "audio", 3), "音频"},
        {0, MessageBody::makeText("明天见"), "您有一条新消息"},
    };
    signIn();
    launch();
    Application::shared().launch();
    Application::shared().enterBackground();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        chat().setPushDisplayStyle(c.style);
        Application::shared().cancelAllLocalNotifications();
        chat().deliverMessage("guide_a", c.body);
        advance(0);
        auto& scheduled = Application::shared().scheduledLocalNotifications();
        ASSERT_EQ(scheduled.size(), 1u);
        EXPECT_EQ(scheduled[0]["alertBody"].stringValue(), c.text);
        EXPECT_EQ(scheduled[0]["alertAction"].stringValue(), "打开");
        EXPECT_FALSE(scheduled[0].has("soundName"));
        EXPECT_EQ(scheduled[0]["userInfo"]["kConversationChatter"].stringValue(), "guide_a");
        EXPECT_EQ(scheduled[0]["userInfo"]["kMessageType"].intValue(), 0);
    }
}

TEST_F(RootScreenMessaging, IconBadgeOfTheNotificationStopsAt99) {
    signIn();
    fileUnread("guide_a", 100);
    fileUnread("guide_b", 49);
    launch();
    Application::shared().launch();
    Application::shared().enterBackground();
    deliver("guide_c", "第150条", kT0 + 500);
    ASSERT_EQ(Application::shared().scheduledLocalNotifications().size(), 1u);
    EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 99);
}

TEST_F(RootScreenMessaging, NoLocalNotificationInTheForeground) {
    signIn();
    launch();
    Application::shared().launch();
    deliver("guide_a", "你好", kT0);
    EXPECT_TRUE(Application::shared().scheduledLocalNotifications().empty());
    EXPECT_EQ(root->noitLab->text(), "1");
}

}  // namespace
