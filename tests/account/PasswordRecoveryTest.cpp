/*
 * Drives the forgotten-password steps and the change-password screen through taps and typed text
 * against a scripted server, then compares the toasts, the recorded requests and the screen on
 * top. The recovery tests start from the logon screen, which needLogin presents in a stack of its
 * own, while the change tests store a signed-in user and push their screen straight onto
 * mainStack. A server answer has to be scripted before the tap that sends its request, and after a
 * plain tap settle() has to run before the outcome is read. Both groups expect the same rule text
 * for a bad password but different typing limits, 18 characters against 20.
 */
#include <gtest/gtest.h>

#include "AccountFixture.h"
#include "account/YTChangePasswordViewController.h"
#include "account/YTNewForgetPwdViewController.h"
#include "account/YTNewForgetPwdz_ResetViewController.h"
#include "account/YTNewLogonViewController.h"
#include "platform/foundation/NotificationCenter.h"

using namespace plat;
using accounttest::AccountFixture;

namespace {

const char* const kRule = "请填写6-18位英文数字下划线组成的密码";

class PasswordRecovery : public AccountFixture {
protected:
    // Goes in the way a user does: needLogin brings up the logon screen and the control tagged
    // 3508 leads on to the first recovery step. EXPECT_TRUE does not end the test, so with another
    // screen on top the caller gets a null pointer along with the recorded failure.
    std::shared_ptr<YTNewForgetPwdViewController> open() {
        browsing->needLogin();
        settle();
        tap(ViewQuery::tagged(3508));
        settle();
        auto step1 = top<YTNewForgetPwdViewController>();
        EXPECT_TRUE(step1);
        return step1;
    }
    // The recovery steps live in the presented stack, not in mainStack, so a test that pushes a
    // step itself has to push it here. The result is null while nothing is presented.
    NavigationControllerPtr logonStack() {
        return std::dynamic_pointer_cast<NavigationController>(mainStack->presentedViewController());
    }
};

TEST_F(PasswordRecovery, BothButtonsAskForTheCountryFirst) {
    auto step1 = open();
    EXPECT_EQ(step1->regionTxt->text(), "国  家    选择你所在的国家或地区");
    // With phone and code filled in, the country is the only thing missing, so neither button has
    // anything else to complain about.
    typeInto(ViewQuery::tagged(3703), "0812345678");
    typeInto(ViewQuery::tagged(3705), "1234");
    EXPECT_EQ(tapForToast(ViewQuery::tagged(3704)), "选择你所在的国家或地区");
    EXPECT_EQ(tapForToast(ViewQuery::text("确定")), "选择你所在的国家或地区");

    // A country stored while the screen is already open counts at once: the next tap asks for the
    // phone number instead.
    storeCountry(japan());
    step1->phoneTxt->setText("");
    step1->VerificationTxt->setText("");
    EXPECT_EQ(tapForToast(ViewQuery::tagged(3704)), "请输入手机号");
    // Phone and code are both empty here and the phone is named, which fixes the order of these
    // two checks.
    EXPECT_EQ(tapForToast(ViewQuery::text("确定")), "请输入手机号");
    typeInto(ViewQuery::tagged(3703), "0812345678");
    EXPECT_EQ(tapForToast(ViewQuery::text("确定")), "请输入验证码");
    EXPECT_EQ(server->requestCount(), 0u);
}

TEST_F(PasswordRecovery, CodeCheckThenNewPasswordReturnsToTheLogonScreen) {
    storeCountry(japan());
    answer("/retrieve/15/validCode", "0000");
    answer("/retrieve/retrievepwd", "0000");
    open();
    // Asking for a code in this visit is not needed.
    typeInto(ViewQuery::tagged(3703), "0812345678");
    typeInto(ViewQuery::tagged(3705), "5678");
    tap(ViewQuery::text("确定"));
    settle();
    auto checks = server->requestsTo("/retrieve/15/validCode");
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].queryParam("agent"), Application::shared().identifierForVendor());
    // The whole object is compared, so an extra field fails as well as a missing one. "81" comes
    // from the country stored above, and the phone number keeps its leading zero because it
    // travels as text.
    EXPECT_EQ(plainText(checks[0]),
              Value::object({{"code", "5678"}, {"phoneType", "81"}, {"phone", "0812345678"}}));
    ASSERT_TRUE(top<YTNewForgetPwdz_ResetViewController>());

    typeInto(ViewQuery::placeholder("请输入新密码(6-18位)"), "new.pass_1");
    typeInto(ViewQuery::placeholder("请确认账号登录密码(6-18位)"), "new.pass_1");
    tap(ViewQuery::text("确认"));
    settle();
    auto sets = server->requestsTo("/retrieve/retrievepwd");
    ASSERT_EQ(sets.size(), 1u);
    // The new password goes alone: neither its repetition nor the phone and code of the first step
    // are sent again.
    EXPECT_EQ(plainText(sets[0]), Value::object({{"pwd", "new.pass_1"}}));
    EXPECT_EQ(topScreen(), "YTNewLogonViewController");
    // One controller left means that both recovery steps are gone from the stack, not merely
    // covered by a logon screen.
    EXPECT_EQ(logonStack()->viewControllers().size(), 1u);
    EXPECT_FALSE(net::SignedInState::isSignedIn());
}

TEST_F(PasswordRecovery, TheCodeCheckAnswerIsLoggedWithoutItsSecrets) {
    storeCountry(japan());
    // The code the server sends ("1234") differs from the one typed later ("5678"), so each search
    // below can only hit its own source.
    answer("/retrieve/getCode", "0000", "", Value::object({{"code", "1234"}}));
    answer("/retrieve/15/validCode", "0000", "验证成功",
           Value::object({{"token", "tok-secret-9"}, {"user", Value::object({{"user_pw", "pw-secret-7"}, {"uid", "42"}})}}));
    open();
    typeInto(ViewQuery::tagged(3703), "0812345678");
    // gtest allows one stderr capture at a time, so each capture is closed by GetCapturedStderr
    // before the next begins, and settle() runs inside it so that the answer is logged in time.
    testing::internal::CaptureStderr();
    tap(ViewQuery::tagged(3704));
    settle();
    const std::string sent = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sent.find("1234"), std::string::npos) << sent;

    typeInto(ViewQuery::tagged(3705), "5678");
    testing::internal::CaptureStderr();
    tap(ViewQuery::text("确定"));
    settle();
    const std::string checked = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(top<YTNewForgetPwdz_ResetViewController>());
    // These three searches show that the answer was logged at all. Without them an empty log would
    // pass the search for secrets.
    EXPECT_NE(checked.find("\"errCode\":\"0000\""), std::string::npos) << checked;
    EXPECT_NE(checked.find("验证成功"), std::string::npos) << checked;
    EXPECT_NE(checked.find("\"uid\":\"42\""), std::string::npos) << checked;
    // One secret sits at the top of the answer, one inside the nested "user" object and one was
    // typed by the user, so hiding only top-level fields would not be enough.
    for (const char* secret : {"tok-secret-9", "pw-secret-7", "5678"}) EXPECT_EQ(checked.find(secret), std::string::npos) << checked;
}

TEST_F(PasswordRecovery, RefusedCodeEmptiesTheCodeField) {
    storeCountry(japan());
    answer("/retrieve/15/validCode", "0201", "验证码已过期");
    auto step1 = open();
    typeInto(ViewQuery::tagged(3703), "0812345678");
    typeInto(ViewQuery::tagged(3705), "5678");
    EXPECT_EQ(tapForToast(ViewQuery::text("确定")), "验证码已过期");
    EXPECT_EQ(step1->VerificationTxt->text(), "");
    EXPECT_EQ(topScreen(), "YTNewForgetPwdViewController");
}

TEST_F(PasswordRecovery, NewPasswordChecksAndTypingLimit) {
    struct Case {
        std::string first, second, toast;
    };
    // {"a-b", "c d"} breaks the character rule in both fields, yet the mismatch is reported, so
    // the comparison comes before the rule. "abc.123" passes both checks and reaches the server,
    // whose message becomes the toast.
    const std::vector<Case> cases = {
        {"", "", kRule},
        {"abc-123", "abc-123", kRule},
        {"abc 123", "abc 123", kRule},
        {"abc123", "abc124", "两次输入的密码不一致"},
        {"a-b", "c d", "两次输入的密码不一致"},
        {"abc.123", "abc.123", "失败了"},
    };
    storeCountry(japan());
    answer("/retrieve/retrievepwd", "0501", "失败了");
    open();
    // Pushing the second step directly skips the code check, so no answer for it needs scripting.
    auto step2 = std::make_shared<YTNewForgetPwdz_ResetViewController>();
    logonStack()->pushViewController(step2, false);
    settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " / " + c.second);
        step2->passwrodTxt->setText(c.first);
        step2->pwdTxt->setText(c.second);
        EXPECT_EQ(tapForToast(ViewQuery::text("确认")), c.toast);
    }
    // Of the six rows only the last may send anything.
    EXPECT_EQ(server->requestsTo("/retrieve/retrievepwd").size(), 1u);
    EXPECT_EQ(topScreen(), "YTNewForgetPwdz_ResetViewController");

    step2->passwrodTxt->setText("");
    EXPECT_EQ(driver.type("abcdefghijklmnopqrstu", step2->passwrodTxt).accepted, 18u);
}

class ChangePassword : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        net::SignedInState::storeUser(Value::object({{"uid", "42"},
                                                     {"user_id", "0812345678"},
                                                     {"phoneType", "81"},
                                                     {"user_pw", "0ldha5h"},
                                                     {"hx_id", "hx42"}}));
        owner = std::make_shared<int>(0);
        // Posts are counted rather than flagged, so that a sign-out announcing itself twice would
        // show as 2.
        NotificationCenter::defaultCenter().addObserver(owner, "SetUpViewController",
                                                        [this](const Notification&) { ++setUpPosts; });
        screen = std::make_shared<YTChangePasswordViewController>();
        mainStack->pushViewController(screen, false);
        settle();
    }
    void TearDown() override {
        screen.reset();
        AccountFixture::TearDown();
    }
    void fill(const std::string& old, const std::string& pwd, const std::string& again) {
        screen->oldPasswordTxt->setText(old);
        screen->passwordTxt->setText(pwd);
        screen->pwdTxt->setText(again);
    }
    std::string modify() { return tapForToast(ViewQuery::text("修改")); }

    std::shared_ptr<YTChangePasswordViewController> screen;
    std::shared_ptr<int> owner;
    int setUpPosts = 0;
};

TEST_F(ChangePassword, ChecksComeInOrder) {
    struct Case {
        std::string old, pwd, again, toast;
    };
    // The first row breaks every rule at once and still gets the question for the old password, so
    // that check leads. The last two rows have 5 and 19 characters, just outside the range of 6 to
    // 18.
    const std::vector<Case> cases = {
        {"", "x", "y", "请输入你的原密码"},
        {"", "abc_123", "abc_123", "请输入你的原密码"},
        {"o", "abc_123", "abc_124", "两次输入的密码不一致"},
        {"o", "abc12", "abc12", kRule},
        {"o", std::string(19, 'a'), std::string(19, 'a'), kRule},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toast);
        fill(c.old, c.pwd, c.again);
        EXPECT_EQ(modify(), c.toast);
    }
    EXPECT_EQ(server->requestCount(), 0u);
    // Typing stops at 20 characters here.
    screen->passwordTxt->setText("");
    // The field takes two characters more than the rule allows, so a password of 19 can be typed
    // and is stopped only by the check behind the button.
    EXPECT_EQ(driver.type(std::string(25, 'b'), screen->passwordTxt).accepted, 20u);
}

TEST_F(ChangePassword, SuccessSignsOutAndOpensTheLogonScreenOverTheRoot) {
    answer("/retrieve/newpwd", "0000");
    fill("old_pass", "new_pass.1", "new_pass.1");
    tap(ViewQuery::text("修改"));
    settle();
    auto sent = server->requestsTo("/retrieve/newpwd");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].queryParam("agent"), Application::shared().identifierForVendor());
    EXPECT_EQ(plainText(sent[0]), Value::object({{"oldpwd", "old_pass"}, {"newpwd", "new_pass.1"}}));
    EXPECT_EQ(mainStack->viewControllers().size(), 1u);
    EXPECT_EQ(setUpPosts, 1);
    EXPECT_FALSE(net::SignedInState::isSignedIn());
    // Comparing the whole list demands exactly one logoff, made with true.
    EXPECT_EQ(ChatClient::shared().logoffs(), std::vector<bool>{true});
    EXPECT_EQ(topScreen(), "YTNewLogonViewController");
}

TEST_F(ChangePassword, LapsedSessionLogsInSilentlyAndASecondTapSends) {
    // The answers are used up in order: the first attempt meets the lapsed session, the second
    // succeeds.
    server->scriptSequence("/retrieve/newpwd", {{200, {}, envelope("0107", "登录已失效")},
                                                {200, {}, envelope("0000", "")}});
    answer("/login", "0000", "",
           Value::object({{"user", Value::object({{"uid", "42"},
                                                  {"user_id", "0812345678"},
                                                  {"phoneType", "81"},
                                                  {"user_pw", "0ldha5h"},
                                                  {"hx_id", "hx42"}})},
                          {"services", Value::object()}}));
    fill("old_pass", "new_pass.1", "new_pass.1");
    // The user is told to try again even though the login that follows needs no action, because
    // the change itself is not resent.
    EXPECT_EQ(modify(), "修改密码失败，请在试一次");
    settle();
    EXPECT_EQ(server->requestsTo("/login").size(), 1u);
    EXPECT_EQ(server->requestsTo("/retrieve/newpwd").size(), 1u) << "not repeated by itself";
    EXPECT_EQ(topScreen(), "YTChangePasswordViewController");

    tap(ViewQuery::text("修改"));
    settle();
    EXPECT_EQ(server->requestsTo("/retrieve/newpwd").size(), 2u);
    EXPECT_EQ(topScreen(), "YTNewLogonViewController");
}

TEST_F(ChangePassword, AnyOtherFailureShowsItsMessage) {
    answer("/retrieve/newpwd", "0601", "原密码错误");
    fill("bad_pass", "new_pass.1", "new_pass.1");
    EXPECT_EQ(modify(), "原密码错误");
    // Code 0601 leads neither to a sign-out nor to a silent login, unlike 0107 in the test before.
    EXPECT_TRUE(net::SignedInState::isSignedIn());
    EXPECT_TRUE(server->requestsTo("/login").empty());
}

}  // namespace
