/*
 * Runs a probe screen, built on the application's base controller, against a scripted server to
 * check what follows when a request is answered with "0107". The screen closes the loop itself:
 * its failure handler starts the re-login, and its log-in success handler sends the request again.
 * Tests set the stored state and script the answers first, then load and idle, and last read the
 * request log, the stored records, the messaging client and the toasts. The closing tests cover
 * how the log-in screen is presented, reached from an alert and closed.
 */
#include <gtest/gtest.h>

#include "account/YTNewLogonViewController.h"
#include "app/AppFixture.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
#include "platform/automation/Driver.h"
#include "platform/foundation/AppDirs.h"
#include "platform/ui/Alert.h"
#include "screenkit/Toast.h"
#include "screenkit/YTBaseViewController.h"
#include "shell/YTActivityViewController.h"

using namespace plat;
using apptest::AppTest;

namespace {

// The old hash is in the stored record and the new one in the log-in answer. They must differ, or
// a test could not tell a replaced password from a kept one.
const char* const kOldHash = "0ld5ecretha5h0000000000000000000";
const char* const kNewHash = "e10adc3949ba59abbe56e057f20f883e";

// A screen as the account-bound screens are written: its failure handler
// starts the silent re-login on "0107" and its LoginSuccessful override
// sends the failed request again.
struct OrderProbeScreen : YTBaseViewController {
    PLAT_CLASS_NAME(OrderProbeScreen)
    void LoadData() {
        // The uid is read at each call, so the repeat after a re-login takes it from the state
        // stored by then.
        net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/probe"), "POST",
                                        paramDic(Value::object({{"uid", net::SignedInState::userField("uid")}})),
                                        self(), handler(&OrderProbeScreen::Successful),
                                        handler(&OrderProbeScreen::Failure), view());
    }
    // Keeps the whole answer with its envelope, so tests read "n" through "respBody".
    void Successful(const Value& a) { answers.push_back(a); }
    void Failure(const Value& f) {
        // Returns before the alert, so the message that comes with "0107" is not shown from here;
        // the silent tests expect no toast at all.
        if (f["errCode"].stringValue() == "0107") {
            LoginLoadData();
            return;
        }
        alertShowWithMsg(f["msg"].stringValue());
    }
    void LoginSuccessful(const Value& a) override {
        // The base handles the log-in answer before LoadData builds the next request, which reads
        // the stored state.
        YTBaseViewController::LoginSuccessful(a);
        LoadData();
    }
    std::vector<Value> answers;
};

// Nobody is signed in until a test calls signIn(), and the signed-out test depends on that.
class LoginGate : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        screen = std::make_shared<OrderProbeScreen>();
        nav = NavigationController::create(screen);
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        PushClient::shared().setup(Value(), "k", "app store", false);
        // The first hook counts an overlay, adds it over the given view and returns it; the second
        // removes the view it is handed.
        net::RQHttpKit::setOverlayHooks({[this](const ViewPtr& in) {
                                             ++overlays;
                                             auto v = std::make_shared<View>(in->bounds());
                                             in->addSubview(v);
                                             return v;
                                         },
                                         [](const ViewPtr& v) { v->removeFromSuperview(); }});
    }
    void TearDown() override {
        // The fixture lets go of its stack and screen before the base class tears down.
        nav.reset();
        screen.reset();
        AppTest::TearDown();
    }

    // Nickname, password hash and "tp_run" differ from those in loginAnswer(), while the account
    // fields are the same, so a check can tell which record is stored.
    static void signIn() {
        net::SignedInState::storeUser(Value::object({{"uid", "42"},
                                                     {"user_id", "13800000000"},
                                                     {"phoneType", "86"},
                                                     {"user_pw", kOldHash},
                                                     {"hx_id", "hx42"},
                                                     {"nickName", "旧"}}));
        net::SignedInState::storeServices(Value::object({{"tp_run", "0"}}));
    }
    // The second answer ends the loop: another "0107" would make the probe screen start one more
    // re-login.
    void scriptLapsedThenOk() {
        server->scriptSequence("/probe", {{200, {}, R"({"errCode":"0107","msg":"会话失效"})"},
                                          {200, {}, R"({"errCode":"0000","msg":"","respBody":{"n":1}})"}});
    }
    static Value loginAnswer() {
        return ok(Value::object({{"user", Value::object({{"uid", "42"},
                                                         {"user_id", "13800000000"},
                                                         {"phoneType", "86"},
                                                         {"user_pw", kNewHash},
                                                         {"hx_id", "hx42"},
                                                         {"nickName", "新"}})},
                                 {"services", Value::object({{"tp_run", "1"}, {"tp_car", "0"}})}}));
    }
    // Paths stand in the order of the server's log, so one comparison checks order and number: an
    // extra log-in or a missing repeat both fail.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (auto& r : server->requests()) out.push_back(r.path);
        return out;
    }
    // Moves the clock on by 0.7 seconds before it looks, so it is no mere getter; the tests call
    // it after idle().
    std::vector<std::string> toasts() {
        advance(0.7);
        return toast::visibleTexts(window->self());
    }

    std::shared_ptr<OrderProbeScreen> screen;
    NavigationControllerPtr nav;
    // Counts overlays ever put up, not those still showing, since removal does not lower it.
    int overlays = 0;
};

TEST_F(LoginGate, ALapsedSessionLogsInAgainSilentlyAndRepeatsTheRequest) {
    signIn();
    scriptLapsedThenOk();
    server->scriptJson("/login", loginAnswer());
    screen->LoadData();
    idle();

    EXPECT_EQ(paths(), (std::vector<std::string>{"/probe", "/login", "/probe"}));
    // Two probes went out but one answer is kept: the lapsed one went to Failure.
    ASSERT_EQ(screen->answers.size(), 1u);
    EXPECT_EQ(screen->answers[0]["respBody"]["n"].intValue(), 1);
    // The re-login carries no overlay; the two probes do.
    EXPECT_EQ(overlays, 2);

    auto login = server->requestsTo("/login")[0];
    EXPECT_EQ(login.queryParam("agent"), Application::shared().identifierForVendor());
    EXPECT_EQ(login.formField("id"), "I");
    // The arguments travel as JSON in one form field. The stored "user_id" goes out as "phone",
    // and the stored hash is sent as it is, not hashed again.
    auto args = Value::parse(login.formField("plainText"));
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, Value::object({{"phoneType", "86"},
                                    {"phone", "13800000000"},
                                    {"pwd", kOldHash},
                                    {"type", "MD5"},
                                    {"jiguangCode", PushClient::shared().registrationID()}}));
    // Two empty identifiers would also have compared equal above.
    EXPECT_FALSE(PushClient::shared().registrationID().empty());

    // The answer's records replace the stored ones; the password only in the keychain.
    auto& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.objectForKey("user")["nickName"].stringValue(), "新");
    EXPECT_FALSE(defaults.objectForKey("user").has("user_pw"));
    EXPECT_EQ(net::SignedInState::password(), std::optional<std::string>(kNewHash));
    EXPECT_EQ(defaults.objectForKey("services"), Value::object({{"tp_run", "1"}, {"tp_car", "0"}}));
    EXPECT_FALSE(defaults.has("user_id"));
    // Searching the raw file finds a hash under whatever key it was written. The read must
    // succeed, as an empty string would pass both searches.
    std::string file;
    ASSERT_TRUE(readFile(defaults.path(), file));
    EXPECT_EQ(file.find(kNewHash), std::string::npos);
    EXPECT_EQ(file.find(kOldHash), std::string::npos);

    // The messaging client was off automatic log-in: logged in with the new record, now on.
    auto& chat = ChatClient::shared();
    ASSERT_EQ(chat.logins().size(), 1u);
    EXPECT_EQ(chat.logins()[0].account, "hx42");
    EXPECT_TRUE(chat.logins()[0].ok);
    EXPECT_TRUE(chat.isAutoLoginEnabled());
    EXPECT_TRUE(toasts().empty());
    EXPECT_TRUE(net::SignedInState::isSignedIn());
}

TEST_F(LoginGate, WithAutomaticMessagingLogInOnNoMessagingLogInStarts) {
    signIn();
    // The one difference in setup from the test before: the records are still replaced and the
    // probe repeated, but no messaging log-in is made.
    ChatClient::shared().setIsAutoLoginEnabled(true);
    scriptLapsedThenOk();
    server->scriptJson("/login", loginAnswer());
    screen->LoadData();
    idle();
    EXPECT_EQ(paths(), (std::vector<std::string>{"/probe", "/login", "/probe"}));
    EXPECT_TRUE(ChatClient::shared().logins().empty());
    EXPECT_EQ(UserDefaults::standard().objectForKey("user")["nickName"].stringValue(), "新");
}

TEST_F(LoginGate, ARefusedReLoginShowsItsMessageAndDoesNotRepeat) {
    signIn();
    scriptLapsedThenOk();
    server->scriptJson("/login", Value::object({{"errCode", "0102"}, {"msg", "密码错误"}}));
    screen->LoadData();
    idle();
    EXPECT_EQ(paths(), (std::vector<std::string>{"/probe", "/login"}));
    EXPECT_TRUE(screen->answers.empty());
    // The toast is the log-in's own message, not the one that came with "0107", and the old record
    // and password stay.
    EXPECT_EQ(toasts(), std::vector<std::string>{"密码错误"});
    EXPECT_EQ(UserDefaults::standard().objectForKey("user")["nickName"].stringValue(), "旧");
    EXPECT_EQ(net::SignedInState::password(), std::optional<std::string>(kOldHash));
}

TEST_F(LoginGate, AFailedMessagingLogInKeepsTheSignedInState) {
    signIn();
    // Set before loading, because the messaging log-in happens within the idle() below. The
    // server's log-in still succeeds, so the probe is repeated, and the failure shows only in
    // automatic log-in staying off.
    ChatClient::shared().failNextLogin(chaterror::ServerNotReachable, "down");
    scriptLapsedThenOk();
    server->scriptJson("/login", loginAnswer());
    screen->LoadData();
    idle();
    EXPECT_EQ(screen->answers.size(), 1u);
    EXPECT_TRUE(net::SignedInState::isSignedIn());
    EXPECT_FALSE(ChatClient::shared().isAutoLoginEnabled());
    EXPECT_TRUE(toasts().empty());
    EXPECT_FALSE(nav->presentedViewController());
}

// Without stored credentials the "0107" leads to no log-in request, and the user is told nothing.
TEST_F(LoginGate, SignedOutThereIsNothingToReplay) {
    scriptLapsedThenOk();
    screen->LoadData();
    idle();
    EXPECT_EQ(paths(), std::vector<std::string>{"/probe"});
    EXPECT_TRUE(toasts().empty());
}

TEST_F(LoginGate, AnOddLoginAnswerLeavesTheRecordAndDoesNotCrash) {
    signIn();
    scriptLapsedThenOk();
    // The log-in succeeds by its envelope but carries text where the records should be, so the old
    // record and password must survive.
    server->scriptJson("/login", ok(Value("text instead of records")));
    screen->LoadData();
    idle();
    EXPECT_EQ(UserDefaults::standard().objectForKey("user")["nickName"].stringValue(), "旧");
    EXPECT_EQ(net::SignedInState::password(), std::optional<std::string>(kOldHash));
}

TEST_F(LoginGate, NeedLoginPresentsTheLogInScreenInItsOwnStack) {
    screen->needLogin();
    advance(0.5);
    idle();
    auto presented = std::dynamic_pointer_cast<NavigationController>(nav->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(presented->isNavigationBarHidden());
    ASSERT_EQ(presented->viewControllers().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<YTNewLogonViewController>(presented->viewControllers()[0]));
    EXPECT_EQ(Driver().screen()["top"].stringValue(), "YTNewLogonViewController");
    // A screen of the main stack that re-logs in dismisses what it presented.
    signIn();
    // Called directly, with no log-in request. The override also sends the probe again, whose
    // answer is not looked at here.
    screen->LoginSuccessful(loginAnswer());
    advance(0.5);
    idle();
    EXPECT_FALSE(nav->presentedViewController());
}

TEST_F(LoginGate, TheLogInAlertSignsOutAndOpensTheLogInScreen) {
    signIn();
    // Starts from false, so the "1" read at the end comes from pressing the alert's button.
    net::SignedInState::setIsLogon(false);
    screen->alertShowLoginMsg();
    auto alert = window->topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "提示");
    EXPECT_EQ(alert->alertMessage(), "你未登录账号,请先登录！！");
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"确定"});
    // Showing the alert presents nothing yet; signing out and the log-in screen wait for the
    // button.
    EXPECT_FALSE(nav->presentedViewController());

    ASSERT_TRUE(Driver().pressAlertButton("确定"));
    advance(0.5);
    idle();
    EXPECT_FALSE(UserDefaults::standard().has("user"));
    EXPECT_FALSE(net::SignedInState::password());
    EXPECT_EQ(UserDefaults::standard().stringForKey("isLogon"), "1");
    // "services" outlives the sign-out.
    EXPECT_TRUE(UserDefaults::standard().has("services"));
    EXPECT_EQ(Driver().screen()["top"].stringValue(), "YTNewLogonViewController");
}

// The log-in screen's closing rule, with the application's stack listening.
TEST_F(LoginGate, ClosingTheLogInScreenReturnsToTheRootUnlessOpenedFromTheAlert) {
    welcomeSeen();
    launch();
    auto stack = app->navCtr;
    stack->pushViewController(std::make_shared<YTActivityViewController>(), false);
    stack->pushViewController(std::make_shared<YTActivityViewController>(), false);
    // One screen after launch and two pushed make three.
    ASSERT_EQ(stack->viewControllers().size(), 3u);

    // With the flag set, as the alert leaves it, closing clears it to "0" and the three screens
    // stay.
    net::SignedInState::setIsLogon(true);
    YTBaseViewController::logonScreenClosed();
    EXPECT_EQ(UserDefaults::standard().stringForKey("isLogon"), "0");
    EXPECT_EQ(stack->viewControllers().size(), 3u);

    // The flag is now "0", so the same call takes the stack from three screens back to its root.
    YTBaseViewController::logonScreenClosed();
    EXPECT_EQ(UserDefaults::standard().stringForKey("isLogon"), "0");
    EXPECT_EQ(stack->viewControllers().size(), 1u);
}

}  // namespace
