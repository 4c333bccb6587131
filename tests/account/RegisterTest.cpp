/*
 * Drives both steps of registration through taps and typed text, then checks the toasts, the
 * requests and the screen left on top. Each test enters through the log-in screen and its link.
 * Step 2 is reached either by passing the code check or by pushing its screen directly with a
 * chosen invitation. The server answers by path, so an answer has to be scripted before the tap
 * that sends the request. The country lives in the user defaults and not in a field, so tests
 * store it separately from the typed input.
 */
#include <gtest/gtest.h>

#include "AccountFixture.h"
#include "account/YTDescriptionViewController.h"
#include "account/YTNewLogonViewController.h"
#include "account/YTServiceTermsViewController.h"
#include "account/YTNewRegisterViewController.h"
#include "account/YTRegister_PwdViewController.h"

using namespace plat;
using accounttest::AccountFixture;

namespace {

class Registration : public AccountFixture {
protected:
    // The log-in screen, then step 1 from its link.
    std::shared_ptr<YTNewRegisterViewController> open() {
        // The log-in screen has to be up and settled before its link, tag 3507, can be tapped.
        browsing->needLogin();
        settle();
        tap(ViewQuery::tagged(3507));
        settle();
        // A fatal assertion cannot be used in a function that returns a value, so a failed lookup
        // is only recorded and the caller gets null.
        auto step1 = top<YTNewRegisterViewController>();
        EXPECT_TRUE(step1);
        return step1;
    }
    // Needs open() first, because it pushes onto the navigation stack of the step 1 screen on top.
    // The invitation is set before the push so the screen has it from the start. No code check is
    // sent on this way in.
    std::shared_ptr<YTRegister_PwdViewController> openStep2(const std::string& invite) {
        auto step2 = std::make_shared<YTRegister_PwdViewController>();
        step2->invite_codeStr = invite;
        top<YTNewRegisterViewController>()->navigationController()->pushViewController(step2, false);
        settle();
        return step2;
    }
    // The log-in stack is presented over mainStack, not pushed onto it. The cast gives null when
    // nothing is presented.
    plat::NavigationControllerPtr logonStack() {
        return std::dynamic_pointer_cast<NavigationController>(mainStack->presentedViewController());
    }
};

TEST_F(Registration, NextChecksComeInOrder) {
    struct Case {
        bool country;
        std::string phone, code;
        bool ticked;
        std::string toast;
    };
    // Each row leaves out exactly one input, so the toast can only be about that gap. The second
    // row has a country, a code and the tick but no phone number, and expects the phone toast.
    const std::vector<Case> cases = {
        {false, "0812345678", "1234", true, "选择你所在的国家或地区"},
        {true, "", "1234", true, "请输入手机号"},
        {true, "0812345678", "", true, "请输入验证码"},
        {true, "0812345678", "1234", false, "请同意免责声明和用户协议"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toast);
        // The stored country would otherwise carry over from the row before.
        UserDefaults::standard().removeObject("AreaCode");
        if (c.country) storeCountry(japan());
        auto step1 = open();
        if (!c.phone.empty()) typeInto(ViewQuery::tagged(3603), c.phone);
        if (!c.code.empty()) typeInto(ViewQuery::tagged(3605), c.code);
        if (c.ticked) tap(ViewQuery::tagged(3607));
        EXPECT_EQ(step1->selectedBtn->isSelected(), c.ticked);
        EXPECT_EQ(tapForToast(ViewQuery::tagged(3610)), c.toast);
        // Closing the whole log-in stack makes the next open() build a new step 1 with empty
        // fields and no tick.
        logonStack()->dismissViewControllerAnimated(false);
        settle();
    }
    // All four checks run before anything is sent, so four taps leave no request behind.
    EXPECT_EQ(server->requestCount(), 0u);
}

TEST_F(Registration, CodeCheckOpensStepTwoWithTheInvitation) {
    storeCountry(japan());
    // "0000" is the code for success; RefusedCodeEmptiesTheCodeField shows what another code does.
    answer("/regist/15/validCode", "0000");
    auto step1 = open();
    typeInto(ViewQuery::tagged(3603), "0812345678");
    typeInto(ViewQuery::tagged(3605), "4321");
    tap(ViewQuery::tagged(3607));
    tap(ViewQuery::tagged(3610));
    settle();
    auto checks = server->requestsTo("/regist/15/validCode");
    ASSERT_EQ(checks.size(), 1u);
    // The device identifier travels in the query, while the typed values travel together in the
    // form's "plainText".
    EXPECT_EQ(checks[0].queryParam("agent"), Application::shared().identifierForVendor());
    // An empty invitation is sent as an empty text.
    EXPECT_EQ(plainText(checks[0]), Value::object({{"code", "4321"},
                                                   {"phoneType", "81"},
                                                   {"phone", "0812345678"},
                                                   {"invite_code", ""}}));
    auto step2 = top<YTRegister_PwdViewController>();
    ASSERT_TRUE(step2);
    EXPECT_EQ(step2->invite_codeStr, "");
}

// A refusal shows the server's own message, empties only the code and stays on step 1, so the
// phone number need not be typed again.
TEST_F(Registration, RefusedCodeEmptiesTheCodeField) {
    storeCountry(japan());
    answer("/regist/15/validCode", "0201", "验证码错误");
    auto step1 = open();
    typeInto(ViewQuery::tagged(3603), "0812345678");
    typeInto(ViewQuery::tagged(3605), "4321");
    typeInto(ViewQuery::tagged(3606), "INV9");
    tap(ViewQuery::tagged(3607));
    EXPECT_EQ(tapForToast(ViewQuery::tagged(3610)), "验证码错误");
    EXPECT_EQ(step1->VerificationTxt->text(), "");
    EXPECT_EQ(step1->phoneTxt->text(), "0812345678");
    EXPECT_EQ(plainText(server->requestsTo("/regist/15/validCode").at(0))["invite_code"], "INV9");
    EXPECT_EQ(topScreen(), "YTNewRegisterViewController");
}

TEST_F(Registration, GetCodeChecksAndARefusalStartsNoCountdown) {
    auto step1 = open();
    EXPECT_EQ(tapForToast(ViewQuery::tagged(3604)), "选择你所在的国家或地区");
    // Stored while step 1 is already open, and the next tap gets past the country check: the
    // button reads the country when tapped, not when the screen loads.
    storeCountry(japan());
    EXPECT_EQ(tapForToast(ViewQuery::tagged(3604)), "请输入手机号");
    EXPECT_EQ(server->requestCount(), 0u);

    answer("/regist/getCode", "0301", "发送过于频繁");
    typeInto(ViewQuery::tagged(3603), "0812345678");
    EXPECT_EQ(tapForToast(ViewQuery::tagged(3604)), "发送过于频繁");
    // Three seconds would be enough for a running countdown to change the title or to leave the
    // button disabled.
    advance(3);
    EXPECT_EQ(step1->VerificationBtn->currentTitle(), "获取短信验证码");
    EXPECT_TRUE(step1->VerificationBtn->isUserInteractionEnabled());
    auto sent = server->requestsTo("/regist/getCode");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].queryParam("agent"), Application::shared().identifierForVendor());
    EXPECT_EQ(plainText(sent[0]), Value::object({{"phoneType", "81"}, {"phone", "0812345678"}}));
}

// The get-code button of registration and of recovery counts the same way.
TEST_F(Registration, StepTwoChecksEqualityThenTheRule) {
    struct Case {
        std::string first, second, toast;  // toast "" : sent
    };
    // The row "ab" / "cd" breaks both rules and expects the mismatch toast, which shows that
    // equality is checked first. Two empty fields are equal and so fall through to the rule. The
    // accepted rows sit on the limits, 6 and 18 characters, and the first of them shows that a dot
    // is allowed as well.
    const std::vector<Case> cases = {
        {"abc12", "abc12", "请填写6-18位英文数字下划线组成的密码"},
        {"abc 123", "abc 123", "请填写6-18位英文数字下划线组成的密码"},
        {"abc密码123", "abc密码123", "请填写6-18位英文数字下划线组成的密码"},
        {"abc-123", "abc-123", "请填写6-18位英文数字下划线组成的密码"},
        {"ab", "cd", "两次输入的密码不一致"},
        {"abc_123", "abc_124", "两次输入的密码不一致"},
        {"", "", "请填写6-18位英文数字下划线组成的密码"},
        {"A.b_9z", "A.b_9z", ""},
        {"abcdefghijklmnopqr", "abcdefghijklmnopqr", ""},
    };
    storeCountry(japan());
    // The server refuses every password, so even an accepted one ends in a toast and leaves step 2
    // open for the next row.
    answer("/regist/registpwd", "0401", "注册失败");
    open();
    auto step2 = openStep2("INV9");
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " / " + c.second);
        // A refusal keeps both fields, so without this the next row would be typed onto the old
        // text.
        step2->passwrodTxt->setText("");
        step2->pwdTxt->setText("");
        if (!c.first.empty()) typeInto(ViewQuery::placeholder("请输入登录密码(6-18位)"), c.first);
        if (!c.second.empty()) typeInto(ViewQuery::placeholder("请确认账号登录密码(6-18位)"), c.second);
        EXPECT_EQ(tapForToast(ViewQuery::text("完成注册")), c.toast.empty() ? "注册失败" : c.toast);
        if (c.toast.empty()) {
            auto reqs = server->requestsTo("/regist/registpwd");
            // Counts the rows let through so far, so reqs.back() is known to be this row's request
            // and not an earlier one.
            ASSERT_EQ(reqs.size(), ++sent);
            EXPECT_EQ(plainText(reqs.back()), Value::object({{"pwd", c.second}, {"invite_code", "INV9"}}));
            EXPECT_EQ(step2->pwdTxt->text(), c.second) << "a refusal keeps both fields";
        }
    }
    // Two rows have an empty toast column, so the seven others must have sent nothing.
    EXPECT_EQ(server->requestsTo("/regist/registpwd").size(), 2u);
}

TEST_F(Registration, StepTwoTypingStopsAtEighteenButAPasteGoesIn) {
    open();
    auto step2 = openStep2("");
    // Typing is limited as it goes in: of 21 letters the first 18 are taken and the last three
    // dropped.
    auto typed = driver.type("abcdefghijklmnopqrstu", step2->passwrodTxt);
    EXPECT_EQ(typed.accepted, 18u);
    EXPECT_EQ(step2->passwrodTxt->text(), "abcdefghijklmnopqr");
    const std::string thirty(30, 'a');
    driver.paste(thirty, step2->pwdTxt);
    EXPECT_EQ(step2->pwdTxt->text(), thirty);
    // Both fields must hold the same 30 characters, or the mismatch toast would hide the length
    // check that this line is after.
    step2->passwrodTxt->setText(thirty);
    EXPECT_EQ(tapForToast(ViewQuery::text("完成注册")), "请填写6-18位英文数字下划线组成的密码");
}

TEST_F(Registration, SuccessTellsAndReturnsToTheLogonScreenASecondLater) {
    storeCountry(japan());
    answer("/regist/registpwd", "0000", "");
    open();
    auto step2 = openStep2("");
    step2->passwrodTxt->setText("abc_123");
    step2->pwdTxt->setText("abc_123");
    tap(ViewQuery::text("完成注册"));
    // The answer has to arrive first, since the wait before going back starts from it.
    idle();
    advance(0.6);
    EXPECT_EQ(toast::visibleTexts(window->self()), std::vector<std::string>{"注册成功"});
    // The checks close in on the one-second wait: at 0.9 s step 2 is still on top, at 1.1 s it has
    // gone.
    advance(0.3);
    EXPECT_EQ(topScreen(), "YTRegister_PwdViewController");
    advance(0.2);
    settle();
    EXPECT_EQ(topScreen(), "YTNewLogonViewController");
    // Both registration steps are popped at once, leaving the log-in screen alone in its stack.
    EXPECT_EQ(logonStack()->viewControllers().size(), 1u);
    // Registering does not sign anyone in; the person still has to log in.
    EXPECT_FALSE(net::SignedInState::isSignedIn());
    EXPECT_FALSE(UserDefaults::standard().has("user_id"));
}

TEST_F(Registration, LinksOpenTheDisclaimerTheAgreementAndGoBack) {
    auto step1 = open();
    auto nav = step1->navigationController();
    tap(ViewQuery::tagged(3608));
    settle();
    auto disclaimer = std::dynamic_pointer_cast<YTDescriptionViewController>(nav->topViewController());
    ASSERT_TRUE(disclaimer);
    EXPECT_EQ(disclaimer->titlStr, "免责声明");
    EXPECT_TRUE(Driver(window).find(ViewQuery::text("免责声明")));
    // What the page shows: nine paragraphs after a line break and a tab...
    const std::string text = disclaimer->contentLab->text();
    // rfind with position 0 matches only at the start, so this is a "starts with" check.
    EXPECT_EQ(text.rfind("\n\t「云途星球」", 0), 0u) << text;
    // Counting starts at 1 because the first paragraph follows a single line break; the other
    // eight each follow a "\n\n\t".
    size_t paragraphs = 1;
    for (size_t at = text.find("\n\n\t"); at != std::string::npos; at = text.find("\n\n\t", at + 1)) ++paragraphs;
    EXPECT_EQ(paragraphs, 9u);
    EXPECT_EQ(disclaimer->logoView, nullptr);
    // The agreement's link is on step 1, so the disclaimer has to be closed before it can be
    // tapped.
    nav->popViewControllerAnimated(false);
    settle();

    // ...which is the agreement's first section, less its heading and first line break.
    tap(ViewQuery::tagged(3609));
    settle();
    auto terms = std::dynamic_pointer_cast<YTServiceTermsViewController>(nav->topViewController());
    ASSERT_TRUE(terms);
    EXPECT_TRUE(terms->isRegister);
    ASSERT_FALSE(terms->sectionLabs.empty());
    EXPECT_EQ(terms->sectionLabs[0]->text(), "\n\t免责申明\n" + text);
    nav->popViewControllerAnimated(false);
    settle();

    tap(ViewQuery::tagged(3611));
    settle();
    EXPECT_EQ(topScreen(), "YTNewLogonViewController");
}

}  // namespace
