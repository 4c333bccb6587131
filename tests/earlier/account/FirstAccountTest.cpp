/*
 * Drives the log-in, registration, password recovery and welcome screens end to end against a
 * scripted server, checking toasts, request bodies, timers and the navigation stack. A test pushes
 * or opens a screen, sets the server's reply for a path, types and taps by view tag, then settles
 * before reading the result. The country and the last phone number come from stored settings, so
 * they are set before the screen that reads them appears. Time moves only in explicit steps, which
 * lets the countdown and map tests state exact values.
 */
#include <gtest/gtest.h>

#include <functional>

#include "account/AccountFixture.h"
#include "earlier/account/AccountRegistry.h"
#include "earlier/account/EntryParts.h"
#include "earlier/account/YTChooseLogViewController.h"
#include "earlier/account/YTForgotPasswordViewController.h"
#include "earlier/account/YTForgotPwdResetViewController.h"
#include "earlier/account/YTForgotPwdVerViewController.h"
#include "earlier/account/YTLogonViewController.h"
#include "earlier/account/YTRegisterViewController.h"
#include "earlier/account/YTWelcomeViewController.h"
#include "platform/ui/PageControl.h"
#include "support/ShortSwipe.h"

using namespace plat;
using namespace earlier;
using accounttest::AccountFixture;

namespace {

class FirstAccount : public AccountFixture {
protected:
    // Pushes without animation and settles, so the screen is in place on return. The caller shares
    // ownership and can go on reading the screen's fields after it has left the stack.
    template <class T>
    std::shared_ptr<T> push() {
        auto s = std::make_shared<T>();
        mainStack->pushViewController(s, false);
        settle();
        return s;
    }
    // Gives null when the top screen is of another type, so callers assert on the result before
    // using it.
    template <class T>
    std::shared_ptr<T> onTop() {
        return std::dynamic_pointer_cast<T>(mainStack->topViewController());
    }
    void typeTag(int64_t tag, const std::string& text) { typeInto(ViewQuery::tagged(tag), text); }
    std::string tapTagForToast(int64_t tag) { return tapForToast(ViewQuery::tagged(tag)); }
    // Reads the body of request number i, counted from zero. With fewer requests it gives an empty
    // Value, so a comparison fails instead of reading past the end.
    Value sent(const std::string& path, size_t i = 0) {
        auto r = server->requestsTo(path);
        return i < r.size() ? plainText(r[i]) : Value();
    }
};

// ---- log-in ----

TEST_F(FirstAccount, LogInChecksComeInOrderAndOnlyTheFourFieldsAreSent) {
    auto logon = push<YTLogonViewController>();
    // No country is stored yet, so the button shows its prompt, and the same words come back as
    // the toast that stops the log-in.
    EXPECT_EQ(logon->regionBtn->currentTitle(), "选择你所在的国家或地区");
    EXPECT_EQ(tapTagForToast(2504), "选择你所在的国家或地区");
    storeCountry(japan());
    // The country was stored after the screen had appeared, so the appearance hook is run by hand
    // to make the button read it again.
    logon->viewWillAppear(false);
    EXPECT_EQ(logon->regionBtn->currentTitle(), "+81  日本");
    EXPECT_EQ(tapTagForToast(2504), "请输入手机号");
    typeTag(2501, "  ");  // blanks pass and are sent as typed
    EXPECT_EQ(tapTagForToast(2504), "请输入密码");
    EXPECT_TRUE(server->requestsTo("/login").empty());

    answer("/login", "0101", "密码错误");
    typeTag(2502, "secret1");
    EXPECT_EQ(tapTagForToast(2504), "密码错误");
    ASSERT_EQ(server->requestsTo("/login").size(), 1u);
    // The whole body is compared, so an extra field would fail as surely as a missing one. The
    // dialling code goes without its plus sign.
    EXPECT_EQ(sent("/login"), Value::object({{"phoneType", "81"}, {"phone", "  "}, {"pwd", "secret1"}, {"type", "plain"}}));
    // A refused log-in clears the password only; the phone number stays for the next try.
    EXPECT_EQ(logon->pwdTxt->text(), "");
    EXPECT_EQ(logon->phoneTxt->text(), "  ");
}

TEST_F(FirstAccount, ASuccessfulLogInStoresTheAccountAndSignsInToMessaging) {
    // This number differs from the one in the reply, so the check at the end shows that the log-in
    // replaced it, not merely that some number was stored.
    UserDefaults::standard().setObject("user_id", "0899999999");
    storeCountry(japan());
    // Presented in its own stack, as the landing page shows it.
    auto logon = std::make_shared<YTLogonViewController>();
    auto stack = NavigationController::create(logon);
    mainStack->presentViewController(stack, false);
    settle();
    EXPECT_EQ(logon->phoneTxt->text(), "0899999999");
    const Value body = Value::object({{"user", Value::object({{"uid", "42"}, {"user_id", "0812345678"},
                                                              {"user_pw", "e10adc3949ba59abbe56e057f20f883e"},
                                                              {"hx_id", "hx42"}})},
                                      {"services", Value::object({{"tp_run", "1"}})}});
    answer("/login", "0000", "", body);
    typeTag(2502, "123456");
    tap(ViewQuery::tagged(2504));
    settle();
    auto& chat = ChatClient::shared();
    ASSERT_EQ(chat.logins().size(), 1u);
    // The messaging account is the hx_id from the reply, not the uid or the phone number.
    EXPECT_EQ(chat.logins()[0].account, "hx42");
    EXPECT_TRUE(net::SignedInState::isSignedIn());
    EXPECT_EQ(UserDefaults::standard().objectForKey("user_id").stringValue(), "0812345678");
    EXPECT_FALSE(mainStack->presentedViewController());
}

TEST_F(FirstAccount, MessagingFailuresSignOutWithTheirTexts) {
    // Codes 1005 and 404 show the description they came with, and three connection codes have
    // fixed texts. An unlisted code such as 9999 gets the general text even though it has a
    // description, and so does a failure with no error at all.
    struct Case {
        int code;
        const char* description;
        const char* toast;
    } cases[] = {{1005, "密码不对", "密码不对"},     {404, "无此账号", "无此账号"},
                 {1003, "", "连接服务器失败！"},     {1004, "", "连接服务器超时！"},
                 {1036, "", "网络连接失败，请检查网络连接！"}, {9999, "别的", "登录失败"}};
    for (const auto& c : cases) {
        EXPECT_EQ(YTLogonViewController::messagingFailureText(ChatError{c.code, c.description}), c.toast) << c.code;
    }
    EXPECT_EQ(YTLogonViewController::messagingFailureText(std::nullopt), "登录失败");

    storeCountry(japan());
    push<YTLogonViewController>();
    answer("/login", "0000", "", Value::object({{"user", Value::object({{"uid", "1"}, {"hx_id", "a"}})}}));
    // The server accepts the log-in here and only messaging refuses it. The person must still end
    // up signed out, since both steps have to succeed.
    ChatClient::shared().failNextLogin(1005, "密码不对");
    typeTag(2501, "0811");
    typeTag(2502, "x");
    EXPECT_EQ(tapTagForToast(2504), "密码不对");
    EXPECT_FALSE(net::SignedInState::isSignedIn());

    // Opened on the one stack rather than presented, a sign-in goes back.
    answer("/login", "0000", "",
           Value::object({{"user", Value::object({{"uid", "1"}, {"hx_id", "a"},
                                                  {"user_pw", "e10adc3949ba59abbe56e057f20f883e"}})}}));
    // Nothing is typed again, so both fields must have kept their text through the messaging
    // failure; an empty one would bring its own toast. The empty string here means that no toast
    // came.
    EXPECT_EQ(tapTagForToast(2504), "");
    EXPECT_TRUE(net::SignedInState::isSignedIn());
    // Only the root is left, so the log-in screen was popped.
    EXPECT_EQ(mainStack->viewControllers().size(), 1u);
}

TEST_F(FirstAccount, TheMapPansToTheRightEndThenSwingsAndStopsWithTheScreen) {
    auto logon = std::make_shared<YTLogonViewController>();
    mainStack->pushViewController(logon, false);
    const double W = logon->scrollView->W();
    idle();
    // The offset is read before the clock is advanced, so these 5 points come from the step made
    // at the start and not from a later tick.
    EXPECT_EQ(logon->scrollView->contentOffset().x, 5);  // the first step comes at once
    // 2W / 5 steps to the right end (128 on a 320-point screen), one every 0.1 s.
    for (int i = 1; i < int(2 * W / 5); ++i) advance(0.1);
    // With W = 320 there are 128 steps of 5 points. The first is already done, so the loop makes
    // 127 more: 5 + 127 * 5 = 640, which is 2W.
    EXPECT_DOUBLE_EQ(logon->scrollView->contentOffset().x, 2 * W);
    EXPECT_FALSE(logon->ISFalg);
    // The way back covers one width only: 64 steps of 5 points take 640 down to 320. There the
    // flag turns over and the next step goes right again, so the map swings between W and 2W.
    for (int i = 0; i < int(W / 5); ++i) advance(0.1);
    EXPECT_DOUBLE_EQ(logon->scrollView->contentOffset().x, W);
    EXPECT_TRUE(logon->ISFalg);
    advance(0.1);
    EXPECT_DOUBLE_EQ(logon->scrollView->contentOffset().x, W + 5);

    std::weak_ptr<YTLogonViewController> gone = logon;
    std::weak_ptr<Timer> timer = logon->animationTimer;
    // The test's own pointer has to go first, or the screen could not expire. After the pop,
    // anything still holding it, such as a timer with a strong reference, would make the check
    // fail.
    logon.reset();
    mainStack->popViewControllerAnimated(false);
    settle();
    EXPECT_TRUE(gone.expired());
    auto t = timer.lock();
    // Either end is accepted: the timer is destroyed, or it still exists but has been invalidated.
    EXPECT_TRUE(!t || !t->isValid());
}

// ---- registration ----

TEST_F(FirstAccount, RegistrationRoadWithItsCountdownEndsOnANewLogInScreen) {
    storeCountry(japan());
    auto reg = push<YTRegisterViewController>();
    // The number of pages is the content width over the visible width. Adding 0.5 rounds to the
    // nearest whole, so a quotient of 2.999 counts as 3 and is not cut to 2.
    auto pages = [&] { return int(reg->scrollView->contentSize().width / reg->scrollView->W() + 0.5); };
    EXPECT_EQ(pages(), 1);
    EXPECT_EQ(tapTagForToast(1002), "请输入手机号");
    answer("/regist/getCode", "0000");
    typeTag(1001, "0812345678");
    tap(ViewQuery::tagged(1002));
    settle();
    EXPECT_EQ(sent("/regist/getCode"), Value::object({{"phoneType", "81"}, {"phone", "0812345678"}}));
    EXPECT_EQ(reg->code.phoneLab->text(), "+810812345678");
    EXPECT_EQ(pages(), 2);
    EXPECT_EQ(reg->pageControl->currentPage(), 1);
    EXPECT_EQ(reg->code.CountdownLab->text(), "接受短信验证码59秒");  // the first tick came at once

    // Empty code: the button stays "下一步".
    EXPECT_EQ(tapTagForToast(1502), "请输入验证码");
    // The selected state tells the button's two roles apart: unselected it submits the code,
    // selected it asks for a new one.
    EXPECT_FALSE(reg->code.VerificationBtn->isSelected());

    // A wrong code empties the field; the button now offers a new code.
    answer("/regist/validCode", "0105", "验证码错误");
    typeTag(1501, "0000");
    EXPECT_EQ(tapTagForToast(1502), "验证码错误");
    EXPECT_EQ(reg->code.Verificationtxt->text(), "");
    EXPECT_TRUE(reg->code.VerificationBtn->isSelected());
    EXPECT_EQ(sent("/regist/validCode"), Value::object({{"code", "0000"}}));

    // Sending the code again keeps the count: only its next tick comes at
    // once, and one timer goes on counting.
    advance(20);
    // The count is read here rather than written as a number, so the checks below hold wherever it
    // stands. The bound makes sure it has moved well away from 59, so a restart would show.
    const int left = reg->code.CountdownTime;
    ASSERT_LT(left, 50);
    tap(ViewQuery::tagged(1502));
    settle();
    EXPECT_EQ(server->requestsTo("/regist/getCode").size(), 2u);
    EXPECT_EQ(reg->code.CountdownLab->text(), format("接受短信验证码%d秒", left - 1));
    advance(1);
    // With 39 left, the label reads 38 at once, then 37 and 36 a second apart. A second timer left
    // running would take off two each second and fail here.
    EXPECT_EQ(reg->code.CountdownLab->text(), format("接受短信验证码%d秒", left - 2));
    advance(1);
    EXPECT_EQ(reg->code.CountdownLab->text(), format("接受短信验证码%d秒", left - 3));
    EXPECT_EQ(reg->pageControl->currentPage(), 1);

    // The count runs out: with a code in the field the button says "下一步".
    typeTag(1501, "123456");
    // Typing into the emptied field turns the button back to submitting, even while the count is
    // still running.
    EXPECT_FALSE(reg->code.VerificationBtn->isSelected());
    // Fewer than 50 seconds remain, so 60 surely pass the end. The label stays at 0 while the
    // counter itself is set back to 60, ready for the next code.
    advance(60);
    EXPECT_EQ(reg->code.CountdownLab->text(), "接受短信验证码0秒");
    EXPECT_EQ(reg->code.CountdownTime, 60);
    EXPECT_FALSE(reg->code.VerificationBtn->isSelected());

    answer("/regist/validCode", "0000");
    tap(ViewQuery::tagged(1502));
    settle();
    EXPECT_EQ(pages(), 3);
    EXPECT_EQ(reg->pageControl->currentPage(), 2);

    // The checks run in order: nickname, password, then whether the two passwords match. Each
    // toast appears only once the field before it is filled.
    EXPECT_EQ(tapTagForToast(2003), "昵称不能为空！");
    typeTag(2000, "小王");
    EXPECT_EQ(tapTagForToast(2003), "请设置密码");
    typeTag(2001, "abc123");
    typeTag(2004, "abc1234");
    EXPECT_EQ(tapTagForToast(2003), "两次输入的密码不一致");
    // setText replaces the whole text of the repeat field, so the two passwords now match without
    // deleting the extra character.
    reg->passwordTxt->setText("abc123");
    answer("/regist/registpwd", "0000");
    tap(ViewQuery::tagged(2003));
    settle();
    EXPECT_EQ(sent("/regist/registpwd"), Value::object({{"realName", "小王"}, {"pwd", "abc123"}}));
    // The root and the log-in screen make two, so the registration screen was replaced and not
    // left underneath.
    ASSERT_EQ(mainStack->viewControllers().size(), 2u);
    auto logon = onTop<YTLogonViewController>();
    ASSERT_TRUE(logon);
    EXPECT_EQ(logon->phoneTxt->text(), "0812345678");
}

TEST_F(FirstAccount, CappedFieldsRefuseMoreButAlwaysLetAPersonDelete) {
    // With a cap of 20, inserting one character at 19 gives 20 and passes, while inserting at 20
    // would give 21 and is refused. Deletions at 25 and 30 lie beyond the cap and must still pass,
    // or an overlong text could never be shortened.
    struct Case {
        size_t at, length;
        const char* replacement;
        bool ok;
    } cases[] = {{19, 0, "a", true}, {20, 0, "a", false}, {25, 1, "", true}, {30, 5, "", true}, {0, 0, "长文本", true}};
    for (const auto& c : cases)
        EXPECT_EQ(cappedEditAllowed(Range{c.at, c.length}, c.replacement, 20), c.ok) << c.at << c.replacement;

    storeCountry(japan());
    auto reg = push<YTRegisterViewController>();
    driver.tap(reg->nicknameTxt);
    // Twelve characters are typed and ten stay. The limit counts characters and not bytes, since
    // these ten take 30 bytes in UTF-8.
    driver.type("一二三四五六七八九十十一", reg->nicknameTxt);
    EXPECT_EQ(reg->nicknameTxt->text(), "一二三四五六七八九十");
    // A long paste is taken, and can be deleted back and typed into again.
    driver.paste(std::string(30, 'x'), reg->pwdTxt);
    EXPECT_EQ(reg->pwdTxt->text().size(), 30u);
    // Deleting 12 of the 30 leaves 18, which is below the cap, so the two characters typed next
    // are accepted and bring the text to exactly 20.
    for (int i = 0; i < 12; ++i) reg->pwdTxt->deleteBackward();
    EXPECT_EQ(reg->pwdTxt->text().size(), 18u);
    driver.type("ab", reg->pwdTxt);
    EXPECT_EQ(reg->pwdTxt->text().size(), 20u);
}

TEST_F(FirstAccount, TheHeadersOfPagesTwoAndThreeHaveATitleAndABareBackButton) {
    auto reg = push<YTRegisterViewController>();
    // Pages 2 and 3 lie off the screen: their headers are looked for in the tree.
    std::vector<ViewPtr> backs;
    // A std::function is used because the lambda calls itself by name, which one declared with
    // auto could not do.
    std::function<void(const ViewPtr&)> walk = [&](const ViewPtr& v) {
        if (v->accessibilityIdentifier == "pageBack") backs.push_back(v);
        for (auto& sub : v->subviews()) walk(sub);
    };
    walk(reg->view());
    ASSERT_EQ(backs.size(), 2u);
    for (auto& v : backs) {
        auto b = std::dynamic_pointer_cast<Button>(v);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->frame(), (Rect{0, 20, 44, 44}));
        EXPECT_EQ(b->currentTitle(), "");
        EXPECT_EQ(b->currentImage(), nullptr);
        EXPECT_EQ(b->titleColorForState(StateNormal), Color::lightGray());
        auto header = b->superview();
        ASSERT_TRUE(header);
        EXPECT_EQ(header->frame(), (Rect{0, 0, 320, 64}));
        EXPECT_EQ(header->backgroundColor(), Color::clear());
        // The title has to be the header's first subview; adding the back button before it would
        // make this cast give null.
        auto title = std::dynamic_pointer_cast<Label>(header->subviews().at(0));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), "注册");
        EXPECT_EQ(title->frame(), (Rect{60, 20, 200, 40}));
    }
    // On page 2 the bare button still takes a tap and goes one page back.
    storeCountry(japan());
    // The screen was pushed before a country was stored, so it is told to appear again before the
    // code request, which needs one.
    reg->viewWillAppear(false);
    answer("/regist/getCode", "0000");
    typeTag(1001, "0812345678");
    tap(ViewQuery::tagged(1002));
    settle();
    EXPECT_EQ(reg->pageControl->currentPage(), 1);
    keepFixtureShot();
    tap(ViewQuery::id("pageBack"));
    EXPECT_EQ(reg->pageControl->currentPage(), 0);
}

TEST_F(FirstAccount, GoingBackShrinksThePagesAndACodeRequestDuringTheCountIsRefused) {
    storeCountry(japan());
    auto reg = push<YTRegisterViewController>();
    answer("/regist/getCode", "0000");
    typeTag(1001, "0812345678");
    tap(ViewQuery::tagged(1002));
    settle();
    tap(ViewQuery::id("pageBack"));
    EXPECT_EQ(reg->scrollView->contentOffset().x, 0);
    EXPECT_EQ(reg->pageControl->currentPage(), 0);
    // Leaving page two does not end the count, so page one refuses and no second request goes out.
    // Page two's own button, after a wrong code, may ask again while the count runs.
    EXPECT_EQ(tapTagForToast(1002), "一分钟内不能重发验证码");
    EXPECT_EQ(server->requestsTo("/regist/getCode").size(), 1u);
}

// ---- password recovery ----

// A swipe back on the recovery screen let go short leaves its minute running.
TEST_F(FirstAccount, ASwipeBackLetGoShortKeepsTheMinuteBetweenTwoCodes) {
    storeCountry(japan());
    // The stored number fills the log-in screen and from there the recovery screen, so this test
    // types no phone number.
    UserDefaults::standard().setObject("user_id", "0812345678");
    push<YTLogonViewController>();
    tap(ViewQuery::tagged(2505));
    settle();
    auto first = onTop<YTForgotPasswordViewController>();
    ASSERT_TRUE(first);
    answer("/retrieve/getCode", "0000");
    tap(ViewQuery::tagged(1002));
    settle();
    ASSERT_TRUE(onTop<YTForgotPwdVerViewController>());
    mainStack->popViewControllerAnimated(false);
    settle();
    advance(1);
    // The count must already be below 60 here, which shows it kept running while the code screen
    // covered this one.
    const int left = first->CountdownTime;
    ASSERT_LT(left, 60);
    ASSERT_TRUE(testsupport::swipeBackLetGoShort(*window, *mainStack));
    ASSERT_EQ(onTop<YTForgotPasswordViewController>(), first);
    // The comparison is strict, so a timer stopped by the start of the swipe and not resumed would
    // fail, and so would a count set back to 60.
    EXPECT_LT(first->CountdownTime, left) << "the count goes on where it was";
    EXPECT_EQ(tapTagForToast(1002), "一分钟内不能重复发送短信");
    EXPECT_EQ(server->requestsTo("/retrieve/getCode").size(), 1u);
}

TEST_F(FirstAccount, RecoveryRoadBlocksNewCodesForAMinuteAndEndsOnTheLogInScreen) {
    storeCountry(japan());
    UserDefaults::standard().setObject("user_id", "0812345678");
    auto logon = push<YTLogonViewController>();
    tap(ViewQuery::tagged(2505));
    settle();
    auto first = onTop<YTForgotPasswordViewController>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->phoneTxt->text(), "0812345678");
    // The twelfth digit is refused.
    driver.type("9", first->phoneTxt);
    // Ten stored digits and one typed make eleven, which is the limit; the next digit leaves the
    // text unchanged.
    EXPECT_EQ(first->phoneTxt->text(), "0812345678" "9");
    driver.type("9", first->phoneTxt);
    EXPECT_EQ(first->phoneTxt->text(), "0812345678" "9");
    // Takes the extra digit off again, so the requests below carry the ten-digit number.
    first->phoneTxt->deleteBackward();

    answer("/retrieve/getCode", "0000");
    tap(ViewQuery::tagged(1002));
    settle();
    auto codeScreen = onTop<YTForgotPwdVerViewController>();
    ASSERT_TRUE(codeScreen);
    EXPECT_EQ(codeScreen->code.phoneLab->text(), "+810812345678");
    EXPECT_EQ(codeScreen->codeStr, "81");

    // Back on the first screen a running count refuses another request.
    mainStack->popViewControllerAnimated(false);
    settle();
    advance(1);
    EXPECT_EQ(tapTagForToast(1002), "一分钟内不能重复发送短信");
    // Together with the second above, this outlasts the minute, so the same tap is now accepted.
    // The reply set earlier for this path serves again.
    advance(60);
    tap(ViewQuery::tagged(1002));
    settle();
    // Fetched anew, because the earlier pop took the previous code screen off the stack.
    codeScreen = onTop<YTForgotPwdVerViewController>();
    ASSERT_TRUE(codeScreen);

    // A wrong code, then the code sent again: the first screen's minute starts over.
    answer("/retrieve/validCode", "0105", "验证码错误");
    typeTag(1501, "1111");
    EXPECT_EQ(tapTagForToast(1502), "验证码错误");
    EXPECT_TRUE(codeScreen->code.VerificationBtn->isSelected());
    advance(10);
    const int left = codeScreen->code.CountdownTime;
    ASSERT_LT(left, 55);
    tap(ViewQuery::tagged(1502));
    settle();
    // The first screen's minute restarts at 60 and its first tick comes at once, hence 59. The
    // code screen keeps its own lower count, so the two run independently.
    EXPECT_EQ(first->CountdownTime, 59);
    // The code screen's count goes on where it was, its next tick at once, one timer.
    EXPECT_EQ(codeScreen->code.CountdownLab->text(), format("接受短信验证码%d秒", left - 1));
    advance(1);
    EXPECT_EQ(codeScreen->code.CountdownLab->text(), format("接受短信验证码%d秒", left - 2));
    EXPECT_EQ(first->CountdownTime, 58);
    // The three requests are the first one, the one after the minute had passed, and the resend
    // from the code screen. Index 2 is therefore the resend, which must carry the same number and
    // dialling code.
    ASSERT_EQ(server->requestsTo("/retrieve/getCode").size(), 3u);
    EXPECT_EQ(sent("/retrieve/getCode", 2), Value::object({{"phoneType", "81"}, {"phone", "0812345678"}}));

    answer("/retrieve/validCode", "0000");
    typeTag(1501, "123456");
    // Capturing has to begin before the tap, or output written while the answer is handled would
    // be missed. The typed code does not contain 0000, so it cannot cause the match by itself.
    testing::internal::CaptureStderr();
    tap(ViewQuery::tagged(1502));
    settle();
    // The check's answer goes to the console.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("0000"), std::string::npos);
    auto reset = onTop<YTForgotPwdResetViewController>();
    ASSERT_TRUE(reset);
    // Only the repeat field is filled first, which shows that an empty new password is reported
    // before a mismatch.
    typeTag(3003, "x");
    EXPECT_EQ(tapTagForToast(3002), "请输入新的密码");
    typeTag(3000, "y");
    EXPECT_EQ(tapTagForToast(3002), "两次输入的密码不一致！");
    reset->passwordTxt->setText("y");
    answer("/retrieve/retrievepwd", "0000");
    tap(ViewQuery::tagged(3002));
    settle();
    EXPECT_EQ(sent("/retrieve/retrievepwd"), Value::object({{"pwd", "y"}}));
    // Recovery returns to the very log-in screen it started from, dropping its own three screens,
    // whereas registration ends on a new one.
    EXPECT_EQ(mainStack->topViewController(), logon);
    EXPECT_EQ(mainStack->viewControllers().size(), 2u);
}

TEST_F(FirstAccount, ShowingAPasswordTogglesItsField) {
    auto reset = push<YTForgotPwdResetViewController>();
    EXPECT_TRUE(reset->pwdTxt->secureTextEntry);
    tap(ViewQuery::tagged(3001));
    EXPECT_FALSE(reset->pwdTxt->secureTextEntry);
    tap(ViewQuery::tagged(3001));
    EXPECT_TRUE(reset->pwdTxt->secureTextEntry);
    EXPECT_TRUE(reset->passwordTxt->secureTextEntry);
}

}  // namespace

namespace {

// The driver opens the landing page as the program would: presented, the root
// of its own stack. Its back closes it; registration from it ends on a log-in
// screen over it.
TEST_F(FirstAccount, TheDriverPresentsTheLandingOnItsOwnStackWhereRegistrationEnds) {
    earlier::registerProfileScreens();
    storeCountry(japan());
    // Taken before anything is opened, so that closing the landing page can be checked to bring
    // back the same top screen.
    const Value before = driver.screen();
    ASSERT_TRUE(driver.open("YTChooseLogViewController", Value::object()).ok);
    settle();
    Value now = driver.screen();
    EXPECT_EQ(now["top"].stringValue(), "YTChooseLogViewController");
    // While something is presented, the driver reports the presented stack here, so the main stack
    // has to be checked separately.
    EXPECT_EQ(now["stack"].toJson(), Value::array({"YTChooseLogViewController"}).toJson());
    EXPECT_EQ(now["presented"].toJson(), Value::array({"NavigationController"}).toJson());
    EXPECT_EQ(mainStack->viewControllers().size(), 1u) << "nothing pushed on the main stack";
    // Its back button ends the presentation.
    ASSERT_TRUE(driver.tap(ViewQuery::id("back")).ok);
    settle();
    EXPECT_EQ(driver.screen()["top"].toJson(), before["top"].toJson());
    EXPECT_EQ(driver.screen()["presented"].toJson(), Value::array().toJson());

    ASSERT_TRUE(driver.open("YTChooseLogViewController", Value::object()).ok);
    settle();
    ASSERT_TRUE(driver.tap(ViewQuery::id("firstUse")).ok);
    settle();
    ASSERT_EQ(topScreen(), "YTRegisterViewController");
    answer("/regist/getCode", "0000");
    typeTag(1001, "0812345678");
    tap(ViewQuery::tagged(1002));
    settle();
    answer("/regist/validCode", "0000");
    typeTag(1501, "1234");
    tap(ViewQuery::tagged(1502));
    settle();
    answer("/regist/registpwd", "0000");
    typeTag(2000, "小王");
    typeTag(2001, "abc123");
    typeTag(2004, "abc123");
    tap(ViewQuery::tagged(2003));
    settle();
    ASSERT_EQ(server->requestsTo("/regist/registpwd").size(), 1u);
    now = driver.screen();
    // The log-in screen takes the place of registration, with the landing page still below it. All
    // of this happens on the presented stack, and the main one keeps its single screen.
    EXPECT_EQ(now["stack"].toJson(), Value::array({"YTChooseLogViewController", "YTLogonViewController"}).toJson());
    EXPECT_EQ(now["top"].stringValue(), "YTLogonViewController");
    EXPECT_EQ(mainStack->viewControllers().size(), 1u);
}

// The first welcome pages, whose only way out dismisses them, are presented too.
TEST_F(FirstAccount, TheDriverPresentsTheFirstWelcomePagesWhoseStartButtonClosesThem) {
    earlier::registerProfileScreens();
    ASSERT_TRUE(driver.open("YTWelcomeViewController", Value::object()).ok);
    settle();
    // The welcome screen is presented directly, with no navigation stack around it, so its own
    // name is listed here.
    EXPECT_EQ(driver.screen()["presented"].toJson(), Value::array({"YTWelcomeViewController"}).toJson());
    auto welcome = std::dynamic_pointer_cast<YTWelcomeViewController>(mainStack->presentedViewController());
    ASSERT_TRUE(welcome);
    // Scrolls two page widths along, to the third page, before tapping the start button.
    ASSERT_TRUE(driver.scroll(welcome->myscrollView, {welcome->myscrollView->bounds().width() * 2, 0}).ok);
    ASSERT_TRUE(driver.tap(welcome->startBtn).ok);
    settle();
    EXPECT_EQ(driver.screen()["presented"].toJson(), Value::array().toJson());
    EXPECT_EQ(mainStack->viewControllers().size(), 1u);
}

}  // namespace
