// One phone shared by accounts, against the sample world and its relay: the
// 系统消息 row of the chat list shows the signed-in account's notices alone.
// An account that signs out (in the settings, or told it signed in on another
// phone) takes its row with it, a restart brings back nobody's, and an
// account with no notice sees no row; two accounts with notices of their own
// each see their own text, count and list.

#include <gtest/gtest.h>

#include <functional>

#include "SampleData.h"
#include "SampleServer.h"
#include "account/YTNewLogonViewController.h"
#include "account/YTNoticeViewController.h"
#include "account/YTSetUpViewController.h"
#include "chat/SampleChatFixture.h"
#include "net/SignedInState.h"
#include "platform/foundation/Crypto.h"
#include "support/RelayCalls.h"
#include "support/SampleWorldCalls.h"

using namespace plat;

namespace {

constexpr const char* kPassportNotice = "我们已收到你的护照信息，正在审核中。";
constexpr const char* kApplicationNotice = "我们已收到你的向导申请，审核结果会在这里通知你。";
constexpr const char* kApprovedNotice = "恭喜你，你的向导申请已审核通过，快去向导中心完善你的资料吧！";
// A newcomer who applies to be a guide.
constexpr const char* kNewcomerPhone = "13712340001";

class ChatNoticeRowAccounts : public chattest::SampleChatFixture {
protected:
    void SetUp() override {
        SampleChatFixture::SetUp();
        Bundle::main().set("baseUrl", sample.hostPort());
        relay = "http://" + sample.hostPort();
        chat().setServiceUrl(relay, 0, 1);
        UserDefaults::standard().setObject(
            "AreaCode", Value::object({{"shortCode", "CN"}, {"code", "86"}, {"chinese", "中国"}, {"english", "China"}}));
    }

    // What the chat pane shows of the notice row, as a person reads it.
    struct Row {
        bool shown = false;
        std::string text, count;
        bool operator==(const Row&) const = default;
        friend std::ostream& operator<<(std::ostream& os, const Row& r) {
            if (!r.shown) return os << "{no row}";
            return os << "{" << r.text << ", unread " << (r.count.empty() ? "none" : r.count) << "}";
        }
    };
    static Row row(const std::string& text, const std::string& count) { return {true, text, count}; }

    // The root in front on its 聊天 pane (the tab taps open the log-in screen
    // when no one is signed in).
    void openChatPane() {
        nav->popToRootViewControllerAnimated(false);
        advance(0.5);
        ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTTabBarViewController::kChatTabTag)).ok);
        advance(0.5);
    }
    Row noticeRow() {
        Row r;
        if (topScreen() != "YTTabBarViewController" || root->index_tab != 2) return r;
        auto header = root->chatTableView->tableHeaderView();
        r.shown = bool(driver().find(ViewQuery::text("系统消息")));
        EXPECT_EQ(r.shown, bool(header)) << "the title is the row's";
        if (!header) return r;
        for (auto& label : header->descendantsOfType<Label>()) {
            if (label->text() == "系统消息" || label->text().rfind("  ", 0) == 0) continue;
            if (root->noitImgView1 && label->isDescendantOf(root->noitImgView1.get())) {
                r.count = label->text();
                continue;
            }
            if (label->frame().y() > 30) r.text = label->text();
        }
        if (!r.text.empty()) EXPECT_TRUE(driver().find(ViewQuery::text(r.text))) << r.text << ": drawn";
        return r;
    }
    // The notice list the row opens, newest first; back on the pane after.
    std::vector<std::string> openedNotices() {
        std::vector<std::string> texts;
        if (!driver().tap(ViewQuery::tagged(YTTabBarViewController::kNoticeRowButtonTag)).ok) return texts;
        advance(0.5);
        auto list = std::dynamic_pointer_cast<YTNoticeViewController>(window->topViewController());
        EXPECT_TRUE(list) << topScreen();
        if (!list) return texts;
        for (const auto& body : list->noticeArray) texts.push_back(body.text);
        nav->popViewControllerAnimated(false);
        advance(0.5);
        return texts;
    }
    // The unread mark on the 聊天 tab.
    std::string tabBadge() { return root->noitLab->text(); }

    // The log-in screen in front: the number and "123456", "登录", until the
    // chat is signed in as that account and the screen has gone.
    void signInOnLogInScreen(const std::string& phone, const std::string& hx) {
        ASSERT_TRUE(until([&] { return topScreen() == "YTNewLogonViewController"; })) << topScreen();
        advance(0.5);
        auto logon = std::dynamic_pointer_cast<YTNewLogonViewController>(window->topViewController());
        ASSERT_TRUE(logon) << topScreen();
        logon->phoneTxt->setText("");
        ASSERT_TRUE(driver().tap(logon->phoneTxt).ok);
        ASSERT_TRUE(driver().type(phone, logon->phoneTxt).ok);
        ASSERT_TRUE(driver().tap(logon->pwdTxt).ok);
        ASSERT_TRUE(driver().type("123456", logon->pwdTxt).ok);
        ASSERT_TRUE(driver().tap(ViewQuery::tagged(3506)).ok);
        ASSERT_TRUE(until([&] {
            return chat().isLoggedIn() && chat().currentUsername() == hx && topScreen() != "YTNewLogonViewController";
        })) << phone << " on " << topScreen();
        advance(1);
    }
    // Signed out: the 聊天 tab brings the log-in screen; signed in there.
    void signInFromTheChatTab(const std::string& phone, const std::string& hx) {
        ASSERT_FALSE(net::SignedInState::isSignedIn());
        ASSERT_NO_FATAL_FAILURE(openChatPane());
        ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen(phone, hx));
    }
    // 设置 → 注销登录 → 确定: the log-in screen comes.
    void signOutInSettings() {
        ASSERT_NO_FATAL_FAILURE(confirmSignOutInSettings());
        ASSERT_TRUE(until([&] { return topScreen() == "YTNewLogonViewController"; })) << topScreen();
    }
    // The account's messaging sign-in taken by another phone: the person is
    // told, and "重新登录" brings the log-in screen.
    void signedInOnAnotherPhone(const std::string& hx) {
        const auto answer = testsupport::relayCall(
            relay, "/im/login", {},
            Value::object({{"account", hx}, {"password", md5Hex("123456")}, {"device", "another phone"}}).toJson());
        ASSERT_EQ(answer.status, 200) << answer.body;
        ASSERT_TRUE(until([&] {
            exchange(1);
            auto alert = shownAlert();
            return alert && alert->alertMessage() == "你的账号在另一台设备上登录！！";
        }));
        ASSERT_TRUE(driver().pressAlertButton("重新登录").ok);
        ASSERT_TRUE(until([&] { return topScreen() == "YTNewLogonViewController"; })) << topScreen();
    }
    // The program ends and starts again beside its data folder.
    void restart() {
        screen.reset();
        nav.reset();
        root.reset();
        chat().resetForTests();
        chat().setServiceUrl(relay, 0, 1);
        launch();
        exchange();
    }
    // Until the pane shows that row (the notices come through the relay).
    void expectRow(const Row& want) {
        ASSERT_NO_FATAL_FAILURE(openChatPane());
        EXPECT_TRUE(until([&] {
            exchange(1);
            return noticeRow() == want;
        })) << noticeRow() << " shown, " << want << " wanted";
    }

    // A new passport, sent to the sample server as another device of the account sends it.
    void bindPassport(const std::string& phone, const std::string& uid) {
        testsupport::CallsTo calls(sample.hostPort());
        calls.logIn(phone);
        const std::string s = calls.lastCookie;
        const Value answer = calls.post("/personal/upPasPort?agent=A",
                                        Value::object({{"uid", uid},
                                                       {"realName", "云小途"},
                                                       {"idcardurl", calls.upload(s, "passport page")},
                                                       {"iconurl", calls.upload(s, "portrait")}}),
                                        s);
        ASSERT_EQ(answer["errCode"], "0000") << answer.toJson();
    }
    // A new account that applies to be a guide; its messaging id.
    std::string newcomerApplies() {
        testsupport::CallsTo calls(sample.hostPort());
        calls.registerAccount(kNewcomerPhone);
        const Value user = calls.logIn(kNewcomerPhone)["respBody"]["user"];
        const std::string s = calls.lastCookie;
        const Value answer = calls.post("/personal/savewapuser?agent=A", calls.application(s), s);
        EXPECT_EQ(answer["errCode"], "0000") << answer.toJson();
        return user["hx_id"].stringValue();
    }

    sample::SampleServer sample;
    std::string relay;
};

// The traveller is told of the passport; leaving the phone by every road, the
// next account (王小九, with no notice) sees no row, no count and no list,
// and the traveller, back, finds the row as it was.
TEST_F(ChatNoticeRowAccounts, AnAccountWithNoNoticeSeesNoneOfTheAccountBeforesNoticeRow) {
    launch();
    ASSERT_NO_FATAL_FAILURE(signInFromTheChatTab(sample::kTravellerPhone, kTraveller));
    ASSERT_NO_FATAL_FAILURE(bindPassport(sample::kTravellerPhone, sample::kTravellerUid));
    ASSERT_NO_FATAL_FAILURE(expectRow(row(kPassportNotice, "1")));
    EXPECT_EQ(tabBadge(), "1");

    struct Road {
        const char* what;
        std::function<void()> leave;  // ends on the log-in screen
    };
    const Road roads[] = {
        {"signed out in the settings", [&] { signOutInSettings(); }},
        {"signed in on another phone", [&] { signedInOnAnotherPhone(kTraveller); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        ASSERT_NO_FATAL_FAILURE(road.leave());
        ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen(sample::kGuidePhone, kSampleGuide));
        ASSERT_NO_FATAL_FAILURE(openChatPane());
        exchange();
        EXPECT_EQ(noticeRow(), Row{}) << "王小九 has no notice";
        EXPECT_EQ(tabBadge(), "");
        EXPECT_TRUE(root->noticeArray.empty());
        EXPECT_FALSE(driver().find(ViewQuery::text(kPassportNotice)));

        // And so after a restart on 王小九's sign-in.
        restart();
        ASSERT_NO_FATAL_FAILURE(openChatPane());
        EXPECT_EQ(noticeRow(), Row{}) << "after a restart";
        EXPECT_EQ(tabBadge(), "");

        // 王小九 leaves; the traveller's own row is there again.
        ASSERT_NO_FATAL_FAILURE(signOutInSettings());
        ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen(sample::kTravellerPhone, kTraveller));
        ASSERT_NO_FATAL_FAILURE(expectRow(row(kPassportNotice, "1")));
        EXPECT_EQ(tabBadge(), "1");
    }
    EXPECT_EQ(openedNotices(), std::vector<std::string>{kPassportNotice});
}

// Two accounts with notices of their own on one phone: each sees its own
// row, text, count and list, never the other's, through sign-outs, a sign-in
// taken by another phone and restarts; what one reads stays read for it alone.
TEST_F(ChatNoticeRowAccounts, TwoAccountsWithNoticesEachSeeOnlyTheirOwnRowCountAndList) {
    const std::string newcomer = newcomerApplies();
    ASSERT_FALSE(newcomer.empty());
    launch();
    ASSERT_NO_FATAL_FAILURE(signInFromTheChatTab(sample::kTravellerPhone, kTraveller));
    ASSERT_NO_FATAL_FAILURE(bindPassport(sample::kTravellerPhone, sample::kTravellerUid));
    ASSERT_NO_FATAL_FAILURE(expectRow(row(kPassportNotice, "1")));

    // The newcomer's sign-in on the phone approves the application: two notices.
    ASSERT_NO_FATAL_FAILURE(signOutInSettings());
    ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen(kNewcomerPhone, newcomer));
    ASSERT_NO_FATAL_FAILURE(expectRow(row(kApprovedNotice, "2")));
    EXPECT_EQ(tabBadge(), "2");

    // Its sign-in taken by another phone; the traveller signs in and reads.
    ASSERT_NO_FATAL_FAILURE(signedInOnAnotherPhone(newcomer));
    ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen(sample::kTravellerPhone, kTraveller));
    ASSERT_NO_FATAL_FAILURE(expectRow(row(kPassportNotice, "1")));
    EXPECT_EQ(tabBadge(), "1");
    EXPECT_EQ(openedNotices(), std::vector<std::string>{kPassportNotice});
    ASSERT_NO_FATAL_FAILURE(expectRow(row(kPassportNotice, "")));
    EXPECT_EQ(tabBadge(), "");
    restart();
    ASSERT_NO_FATAL_FAILURE(expectRow(row(kPassportNotice, "")));

    // The newcomer again: its two, still unread, and its own list.
    ASSERT_NO_FATAL_FAILURE(signOutInSettings());
    ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen(kNewcomerPhone, newcomer));
    ASSERT_NO_FATAL_FAILURE(expectRow(row(kApprovedNotice, "2")));
    EXPECT_EQ(tabBadge(), "2");
    EXPECT_EQ(openedNotices(), (std::vector<std::string>{kApprovedNotice, kApplicationNotice}));
    ASSERT_NO_FATAL_FAILURE(expectRow(row(kApprovedNotice, "")));
    restart();
    ASSERT_NO_FATAL_FAILURE(expectRow(row(kApprovedNotice, "")));

    ASSERT_NO_FATAL_FAILURE(signOutInSettings());
    ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen(sample::kTravellerPhone, kTraveller));
    ASSERT_NO_FATAL_FAILURE(expectRow(row(kPassportNotice, "")));
    EXPECT_EQ(openedNotices(), std::vector<std::string>{kPassportNotice});
}

}  // namespace
