/*
 * Drives the log-in screen by simulated taps, typing and scripted server answers, then checks the
 * request sent, the stored sign-in state, the chat log-in and which screen is left in front. Tests
 * reach the screen through open(), which goes by way of the browsing screen, so a stored country
 * or phone number has to be in the defaults before that call, and an answer has to be scripted
 * before the tap that sends. Views are found by tag: 3501 is the country row, 3504 the phone, 3505
 * the password, 3506 the log-in button, 3507 and 3508 the links to registration and forgotten
 * password.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "AccountFixture.h"
#include "account/YTAreaCodeViewController.h"
#include "account/YTNewForgetPwdViewController.h"
#include "account/YTNewLogonViewController.h"
#include "account/YTNewRegisterViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextFieldClearButton.h"

using namespace plat;
using accounttest::AccountFixture;

namespace {

// Sent by the scripted server as "user_pw" and later looked for in the sign-in state and in the
// defaults file. It differs from the "abc_123" typed in the tests, so finding it shows that the
// server's value was kept and not the typed one.
const char* const kHash = "e10adc3949ba59abbe56e057f20f883e";

// The body of a good answer. The tests lean on these values: "user_id" equals the number they
// type, "hx_id" is the account the chat log-in must use, and "services" must arrive unchanged in
// the defaults.
Value loginBody() {
    return Value::object({
        {"user", Value::object({{"uid", "42"},
                                {"user_id", "0812345678"},
                                {"phoneType", "81"},
                                {"user_pw", kHash},
                                {"hx_id", "hx42"},
                                {"nickName", "小明"}})},
        {"services", Value::object({{"tp_run", "1"}, {"tp_car", "0"}})},
    });
}

// Adds to the account fixture a counter of "backRootNotif" posts and helpers for the form. The
// counter is how the tests tell the two ways of closing apart: back to the root posts once, back
// onto the browsing screen posts nothing.
class LogonScreen : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        owner = std::make_shared<int>(0);
        // The callback writes into this fixture, so the registration must not outlive it; owner is
        // the object it is registered under and is a member for that reason.
        NotificationCenter::defaultCenter().addObserver(owner, "backRootNotif",
                                                        [this](const Notification&) { ++backRoot; });
    }
    // The log-in gate opens the screen over the browsing one.
    std::shared_ptr<YTNewLogonViewController> open() {
        browsing->needLogin();
        settle();
        auto logon = top<YTNewLogonViewController>();
        // A function that returns a value cannot use ASSERT_TRUE, which returns nothing, so a
        // wrong top screen is recorded here and the caller gets null.
        EXPECT_TRUE(logon);
        return logon;
    }
    // An empty argument leaves its field untouched, which lets a case omit one of the two. Text is
    // added to what the field already holds: " " in the phone field followed by "0812345678" gives
    // " 0812345678".
    void fillIn(const std::string& phone, const std::string& pwd) {
        if (!phone.empty()) typeInto(ViewQuery::tagged(3504), phone);
        if (!pwd.empty()) typeInto(ViewQuery::tagged(3505), pwd);
    }
    bool logonShown() {
        auto presented = std::dynamic_pointer_cast<NavigationController>(mainStack->presentedViewController());
        // Looks at the bottom of the presented stack, so the log-in screen counts as shown even
        // while registration or another screen lies on top of it. With nothing presented the cast
        // gives null and front() is not reached.
        return presented && std::dynamic_pointer_cast<YTNewLogonViewController>(presented->viewControllers().front());
    }

    std::shared_ptr<int> owner;
    // Posts of "backRootNotif" since SetUp. GoogleTest builds a new fixture object for each test,
    // so the count starts at 0 every time.
    int backRoot = 0;
};

// The first half opens the screen with nothing stored and expects the prompt in the country row;
// the second half stores a country and a number and opens a fresh screen to see both filled in.
TEST_F(LogonScreen, CountryRowAndPhoneComeFromTheDefaults) {
    auto logon = open();
    EXPECT_EQ(logon->regionTxt->text(), "国   家    选择你所在的国家或地区");
    EXPECT_EQ(logon->regionLab->text(), "");
    EXPECT_EQ(logon->phoneTxt->text(), "");
    logon->dismissViewControllerAnimated(false);
    settle();

    // Both values are stored while no log-in screen is open, so what the next one shows can only
    // have been read on opening.
    storeCountry(japan());
    UserDefaults::standard().setObject("user_id", "0899999999");
    logon = open();
    EXPECT_EQ(logon->regionTxt->text(), "国   家    日本");
    EXPECT_EQ(logon->regionLab->text(), "+81");
    EXPECT_EQ(logon->phoneTxt->text(), "0899999999");
    EXPECT_EQ(logon->pwdTxt->placeholder, "请输入登录密码");
    EXPECT_TRUE(logon->pwdTxt->secureTextEntry);
}

// The country check comes before the others: the first row leaves everything out and still gets
// the country's toast, and the second has both fields filled and gets the same one.
TEST_F(LogonScreen, ChecksComeInOrderAndStopTheRequest) {
    struct Case {
        bool country;
        std::string phone, pwd, toast;
    };
    const std::vector<Case> cases = {
        {false, "", "", "选择你所在的国家或地区"},
        {false, "0812345678", "secret", "选择你所在的国家或地区"},
        {true, "", "secret", "请输入手机号"},
        {true, "0812345678", "", "请输入密码"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toast + " / " + c.phone);
        // Starts the row without a country, so a row with country false does not depend on what an
        // earlier one stored.
        UserDefaults::standard().removeObject("AreaCode");
        if (c.country) storeCountry(japan());
        auto logon = open();
        fillIn(c.phone, c.pwd);
        EXPECT_EQ(tapForToast(ViewQuery::tagged(3506)), c.toast);
        logon->dismissViewControllerAnimated(false);
        settle();
    }
    // Looked at once after the loop, since the server keeps its record through all four rows: none
    // of the refused taps may have reached it.
    EXPECT_TRUE(server->requestsTo("/login").empty());
}

// Follows one successful log-in from the tap to its last effect: the request, the sign-in state,
// the defaults, the chat client, and then the closing of the screen.
TEST_F(LogonScreen, SignsInStoresTheRecordAndClosesToTheRoot) {
    storeCountry(japan());
    answer("/login", "0000", "", loginBody());
    auto logon = open();
    // Blanks are not trimmed: the phone goes as the field holds it (the
    // number pad has no blank; one the program left there stays).
    logon->phoneTxt->setText(" ");
    fillIn("0812345678", "abc_123");
    EXPECT_EQ(logon->phoneTxt->text(), " 0812345678");
    tap(ViewQuery::tagged(3506));
    settle();

    auto logins = server->requestsTo("/login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].method, "POST");
    EXPECT_EQ(logins[0].queryParam("agent"), Application::shared().identifierForVendor());
    // Compares the whole body at once, so a key too many fails as well as a missing one. The
    // country goes as "81", without the plus sign that the label shows.
    EXPECT_EQ(plainText(logins[0]), Value::object({{"phoneType", "81"},
                                                   {"phone", " 0812345678"},
                                                   {"pwd", "abc_123"},
                                                   {"type", "plain"},
                                                   {"jiguangCode", PushClient::shared().registrationID()}}));

    EXPECT_TRUE(net::SignedInState::isSignedIn());
    EXPECT_EQ(net::SignedInState::userField("hx_id"), "hx42");
    // The password kept is the "user_pw" of the answer, not the "abc_123" that was typed and sent.
    EXPECT_EQ(net::SignedInState::password(), kHash);
    EXPECT_EQ(UserDefaults::standard().objectForKey("services"), loginBody()["services"]);
    // No leading blank here although the field holds one, so this is the "user_id" of the answer
    // and not the text of the field.
    EXPECT_EQ(UserDefaults::standard().stringForKey("user_id"), "0812345678");
    // The password never reaches the defaults file.
    UserDefaults::standard().synchronize();
    // Read from disk after synchronize(), because the check is about what was written and not
    // about what the defaults hold in memory.
    std::ifstream file(UserDefaults::standard().path());
    std::stringstream text;
    text << file.rdbuf();
    // The chat account must be found first. It proves that the file really holds the user's
    // record; without it the missing password in the next check could just mean an empty or
    // unreadable file.
    EXPECT_NE(text.str().find("hx42"), std::string::npos);
    EXPECT_EQ(text.str().find(kHash), std::string::npos);

    auto& chat = ChatClient::shared();
    ASSERT_EQ(chat.logins().size(), 1u);
    EXPECT_EQ(chat.logins()[0].account, "hx42");
    EXPECT_TRUE(chat.isAutoLoginEnabled());
    EXPECT_FALSE(logonShown());
    EXPECT_EQ(backRoot, 1);
}

// A huge paste into the phone field keeps what a line sensibly holds, so the
// next keys go in at once, and the log-in sends what the field kept.
TEST_F(LogonScreen, AHugePasteIntoThePhoneFieldKeepsWhatALineHolds) {
    storeCountry(japan());
    answer("/login", "0000", "", loginBody());
    open();
    auto phone = std::dynamic_pointer_cast<TextField>(find(ViewQuery::tagged(3504)));
    ASSERT_TRUE(phone);
    driver.tap(phone);
    // 10u << 20 is 10,485,760 characters, far beyond the field's limit; the paste still succeeds
    // and is cut.
    auto pasted = driver.paste(std::string(10u << 20, '1'), phone);
    EXPECT_TRUE(pasted.ok) << pasted.error;
    EXPECT_EQ(phone->textLength(), TextField::kDefaultMaxLength);
    // Removing one character from the full field leaves room for exactly one. Of "23" the 2 is
    // taken and the 3 refused, and the field is full again.
    EXPECT_TRUE(phone->deleteBackward());
    EXPECT_EQ(driver.type("23", phone).accepted, 1u);
    EXPECT_EQ(phone->text(), std::string(TextField::kDefaultMaxLength - 1, '1') + "2");
    // Ends editing, so the keyboard is gone before the password field is looked for and tapped.
    phone->pressReturn();
    fillIn("", "abc_123");
    tap(ViewQuery::tagged(3506));
    settle();
    auto logins = server->requestsTo("/login");
    ASSERT_EQ(logins.size(), 1u);
    // The size counts bytes, which equals the number of characters because the field holds digits
    // alone.
    EXPECT_EQ(plainText(logins[0])["phone"].stringValue().size(), TextField::kDefaultMaxLength);
}

TEST_F(LogonScreen, OpenedFromTheLoginAlertItClosesOntoTheBrowsingScreen) {
    storeCountry(japan());
    answer("/login", "0000", "", loginBody());
    // This flag marks the screen as opened from the login alert. Closing then posts no
    // "backRootNotif" and sets the flag back to "0", so the next log-in closes the ordinary way.
    net::SignedInState::setIsLogon(true);
    open();
    fillIn("0812345678", "abc_123");
    tap(ViewQuery::tagged(3506));
    settle();
    EXPECT_FALSE(logonShown());
    EXPECT_EQ(backRoot, 0);
    EXPECT_EQ(UserDefaults::standard().stringForKey("isLogon"), "0");
    EXPECT_EQ(topScreen(), "BrowsingScreen");
}

// The account server accepts the log-in and the chat server then refuses it, so the sign-in
// already under way has to be undone. The form stays open with its password, ready for another
// try.
TEST_F(LogonScreen, MessagingRefusalSignsOutAgainWithItsToast) {
    struct Case {
        int code;
        std::string description, toast;
    };
    // The first two codes show the description that came with the error. The other four have a
    // fixed text, and their description "x" is there to show that it is not used.
    const std::vector<Case> cases = {
        {chaterror::NotFound, "用户不存在", "用户不存在"},
        {chaterror::AuthenticationFailure, "密码错误", "密码错误"},
        {chaterror::ServerNotReachable, "x", "连接聊天服务器失败！"},
        {chaterror::ServerTimeout, "x", "连接聊天服务器超时！"},
        {chaterror::NetworkNotConnected, "x", "聊天网络连接失败，请检查网络连接！"},
        {chaterror::NotLoggedIn, "x", "聊天登录失败"},
    };
    storeCountry(japan());
    answer("/login", "0000", "", loginBody());
    auto logon = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Set up again in each round, before the tap that starts the log-in.
        ChatClient::shared().failNextLogin(c.code, c.description);
        // setText replaces the text. The same screen serves all the rows and keeps its fields
        // after a refusal, so typing would append and the second round would send the number twice
        // over.
        logon->phoneTxt->setText("0812345678");
        logon->pwdTxt->setText("abc_123");
        EXPECT_EQ(tapForToast(ViewQuery::tagged(3506)), c.toast);
        EXPECT_FALSE(net::SignedInState::isSignedIn());
        EXPECT_FALSE(net::SignedInState::password());
        // The phone number outlasts the sign-out, which lets the form offer it again on its next
        // opening.
        EXPECT_EQ(UserDefaults::standard().stringForKey("user_id"), "0812345678");
        EXPECT_TRUE(logonShown());
        EXPECT_EQ(logon->pwdTxt->text(), "abc_123");
        EXPECT_FALSE(logon->loadingView);
    }
    EXPECT_EQ(backRoot, 0);
    // A failure without any error code gets the same general text as a code that has no text of
    // its own, such as NotLoggedIn above.
    EXPECT_EQ(YTNewLogonViewController::chatLoginFailureText(std::nullopt), "聊天登录失败");
}

// A refusal by the account server empties the password, unlike a refusal by the chat server, which
// keeps it. Nothing is stored and the chat log-in is not tried.
TEST_F(LogonScreen, ServerRefusalEmptiesThePasswordOnly) {
    storeCountry(japan());
    answer("/login", "0101", "密码错误，请重新输入");
    auto logon = open();
    fillIn("0812345678", "wrong1");
    EXPECT_EQ(tapForToast(ViewQuery::tagged(3506)), "密码错误，请重新输入");
    EXPECT_EQ(logon->pwdTxt->text(), "");
    EXPECT_EQ(logon->phoneTxt->text(), "0812345678");
    EXPECT_FALSE(net::SignedInState::isSignedIn());
    EXPECT_FALSE(UserDefaults::standard().has("user_id"));
    EXPECT_TRUE(ChatClient::shared().logins().empty());
    EXPECT_TRUE(logonShown());
}

TEST_F(LogonScreen, BackFollowsTheIsLogonRule) {
    auto logon = open();
    ASSERT_TRUE(driver.tap(logon->nav_leftBtn).ok);
    settle();
    EXPECT_FALSE(logonShown());
    EXPECT_EQ(backRoot, 1);

    net::SignedInState::setIsLogon(true);
    logon = open();
    ASSERT_TRUE(driver.tap(logon->nav_leftBtn).ok);
    settle();
    EXPECT_FALSE(logonShown());
    // Still 1 from the first closing: with the flag set the back button posts nothing, and the
    // flag is "0" again afterwards.
    EXPECT_EQ(backRoot, 1);
    EXPECT_EQ(UserDefaults::standard().stringForKey("isLogon"), "0");
}

// Escape is the back button of the screen in front of the presented stack;
// a field of that screen with the keyboard gives it up first.
TEST_F(LogonScreen, EscapeIsTheBackButtonOfTheScreenInFront) {
    auto logon = open();
    tap(ViewQuery::tagged(3507));
    settle();
    ASSERT_EQ(topScreen(), "YTNewRegisterViewController");
    auto r = driver.key("Escape");
    ASSERT_TRUE(r.ok) << r.error;
    settle();
    EXPECT_EQ(topScreen(), "YTNewLogonViewController");
    // Focus is set in code here, to put the screen in the state where Escape has two things to
    // undo. The first press gives up the field and leaves the screen, the second closes it.
    ASSERT_TRUE(logon->phoneTxt->becomeFirstResponder());
    ASSERT_TRUE(driver.key("Escape").ok);
    EXPECT_FALSE(logon->phoneTxt->isFirstResponder());
    EXPECT_TRUE(logonShown());
    ASSERT_TRUE(driver.key("Escape").ok);
    settle();
    EXPECT_FALSE(logonShown());
    // One post, as after a tap on the back arrow, so Escape took the same way out.
    EXPECT_EQ(backRoot, 1);
}

TEST_F(LogonScreen, LinksPushTheirScreensAndTheCountryShowsOnReturn) {
    auto logon = open();
    tap(ViewQuery::tagged(3507));
    settle();
    EXPECT_EQ(topScreen(), "YTNewRegisterViewController");
    logon->navigationController()->popViewControllerAnimated(false);
    tap(ViewQuery::tagged(3508));
    settle();
    EXPECT_EQ(topScreen(), "YTNewForgetPwdViewController");
    logon->navigationController()->popViewControllerAnimated(false);
    settle();

    tap(ViewQuery::tagged(3501));
    settle();
    EXPECT_EQ(topScreen(), "YTAreaCodeViewController");
    tap(ViewQuery::text("阿根廷  Argentina"));
    settle();
    EXPECT_EQ(topScreen(), "YTNewLogonViewController");
    // The same screen object is still in use, so the row must be refreshed on return from the
    // chooser and not just when the screen is built.
    EXPECT_EQ(logon->regionTxt->text(), "国   家    阿根廷");
    EXPECT_EQ(logon->regionLab->text(), "+54");
}

TEST_F(LogonScreen, AMalformedSuccessSignsNobodyIn) {
    // Both answers carry the success code "0000". The first has a string for its body; the second
    // has an array where the user belongs and a number for the services.
    storeCountry(japan());
    for (const char* body : {R"({"errCode":"0000","msg":"","respBody":"oops"})",
                             R"({"errCode":"0000","msg":"","respBody":{"user":[1,2],"services":7}})"}) {
        SCOPED_TRACE(body);
        server->script("/login", {200, {}, body});
        auto logon = open();
        logon->phoneTxt->setText("0812345678");
        logon->pwdTxt->setText("abc_123");
        tap(ViewQuery::tagged(3506));
        settle();
        // Gives anything delayed three seconds to happen before its absence is checked.
        advance(3);
        EXPECT_FALSE(net::SignedInState::isSignedIn());
        EXPECT_FALSE(net::SignedInState::password());
        EXPECT_TRUE(logonShown());
        logon->dismissViewControllerAnimated(false);
        settle();
    }
}

TEST_F(LogonScreen, WithADesktopKeyboardTheFormStaysUnderThePointerFromFieldToField) {
    // Height 0 stands for a machine with a hardware keyboard, where no keyboard covers the form.
    Keyboard::setHeight(0);
    auto logon = open();
    // Where a person sees the two fields before clicking anything.
    auto middle = [](const ViewPtr& v) { return v->convertRect(v->bounds(), nullptr).center(); };
    // Both points are measured in window coordinates before the first click and not measured
    // again. Had the form moved when the phone field took focus, the second click would miss the
    // password field.
    const Point phone = middle(logon->phoneTxt), password = middle(logon->pwdTxt);
    ASSERT_TRUE(driver.tapAt(phone).ok);
    settle();
    ASSERT_TRUE(logon->phoneTxt->isFirstResponder());
    ASSERT_TRUE(driver.type("0812345678").ok);
    EXPECT_EQ(logon->scrollView->contentOffset(), (Point{0, 0})) << "nothing to lift the form above";
    EXPECT_EQ(logon->scrollView->frame(), (Rect{0, 64, 320, 504}));
    // The click on the password field lands on it.
    auto r = driver.tapAt(password);
    ASSERT_TRUE(r.ok) << r.error;
    settle();
    ASSERT_TRUE(logon->pwdTxt->isFirstResponder()) << "hit " << describeView(r.hit);
    ASSERT_TRUE(driver.type("123456").ok);
    EXPECT_EQ(logon->phoneTxt->text(), "0812345678");
    EXPECT_EQ(logon->pwdTxt->text(), "123456");
    // Tab goes back round to the phone field, as a keyboard person expects.
    ASSERT_TRUE(driver.key("BackTab").ok);
    EXPECT_TRUE(logon->phoneTxt->isFirstResponder());
}

// The phone field's number pad has digits only, and its clear button empties it.
TEST_F(LogonScreen, ThePhoneFieldTakesDigitsOnlyAndItsClearButtonEmptiesIt) {
    auto logon = open();
    auto& phone = *logon->phoneTxt;
    ASSERT_TRUE(driver.tap(logon->phoneTxt).ok);
    settle();
    EXPECT_FALSE(isClearButtonShown(phone));
    // Typing is judged key by key: of the seven keys the two digits are taken and the rest
    // dropped.
    EXPECT_EQ(driver.type("abc+-12").accepted, 2u);
    EXPECT_EQ(phone.text(), "12");
    // A paste is taken whole or not at all: "0812abc" brings in none of its digits, while "345"
    // goes in completely and makes "12345".
    EXPECT_EQ(driver.paste("0812abc").accepted, 0u);
    EXPECT_EQ(driver.paste("345").accepted, 3u);
    EXPECT_EQ(phone.text(), "12345");
    ASSERT_TRUE(isClearButtonShown(phone));
    // The clear button is reached by its rectangle within the field, converted to window
    // coordinates for the tap.
    auto r = driver.tapAt(phone.convertPoint(clearButtonRect(phone).center(), nullptr));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(phone.text(), "");
    // Clearing keeps the focus, which is why the typing that follows needs no new tap on the
    // field.
    EXPECT_TRUE(phone.isFirstResponder());
    ASSERT_TRUE(driver.type("0812345678").ok);
    EXPECT_EQ(phone.text(), "0812345678");
}

TEST_F(LogonScreen, KeyboardLiftsTheFormAndLetsItDownAgain) {
    auto logon = open();
    auto& scroll = *logon->scrollView;
    EXPECT_EQ(scroll.frame(), (Rect{0, 64, 320, 504}));
    driver.tap(logon->phoneTxt);
    settle();
    // The scroll view gives up the keyboard's height at its bottom edge and keeps its top at 64,
    // below the bar.
    EXPECT_EQ(scroll.frame(), (Rect{0, 64, 320, 504 - Keyboard::kHeight}));
    EXPECT_EQ(scroll.contentOffset(), (Point{0, 140}));
    // The return key ends editing and the keyboard goes.
    logon->phoneTxt->pressReturn();
    settle();
    EXPECT_EQ(scroll.frame(), (Rect{0, 64, 320, 504}));
    EXPECT_EQ(scroll.contentOffset(), (Point{0, 0}));
}

}  // namespace

// The screen's buttons show that they are held, as a phone's do: 登录's
// picture darkens and its title fades, the back arrow darkens, the country
// row is shaded; slid off beyond reach they show nothing, slid back they
// show it again, and lifted off they do nothing.
TEST_F(LogonScreen, HeldButtonsShowItAndLetGoWhenTheFingerSlidesOff) {
    auto logon = open();
    window->layoutAll();
    // The reference for all later comparisons, taken after layout so that no view still has to
    // move. At scale 1 a pixel's coordinates are the same as window points.
    const auto idle = renderWindow(*window, 1);
    // Pixels of r darker than in the idle window by more than a little.
    auto darkened = [&](const Image& img, Rect r) {
        int n = 0;
        for (int y = int(r.minY()); y < int(r.maxY()); ++y)
            for (int x = int(r.minX()); x < int(r.maxX()); ++x) {
                auto p = img.pixel(x, y), q = idle->pixel(x, y);
                // Counts a pixel when its three channels together fall by more than 60, about 20
                // each. From 255, 255, 255 to 230, 230, 230 is 75 and counts; to 240, 240, 240 is
                // 45 and does not.
                n += (q[0] + q[1] + q[2]) - (p[0] + p[1] + p[2]) > 3 * 20;
            }
        return n;
    };
    auto asIdle = [&](const Image& img, Rect r) {
        for (int y = int(r.minY()); y < int(r.maxY()); ++y)
            for (int x = int(r.minX()); x < int(r.maxX()); ++x)
                if (img.pixel(x, y) != idle->pixel(x, y)) return false;
        return true;
    };
    struct Case {
        const char* what;
        ViewQuery query;
        // The limits differ because the arrow covers few pixels and the log-in button covers many.
        int darker;  // pixels at least this many darker while held
    } cases[] = {
        {"登录", ViewQuery::tagged(3506), 2000},
        {"the back arrow", ViewQuery::id("back"), 15},
        {"the country row", ViewQuery::tagged(3501), 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto button = find(c.query);
        ASSERT_TRUE(button);
        const Rect r = button->convertRect(button->bounds(), nullptr);
        const Point at = r.center();
        advance(1);
        window->touchBegin(at);
        advance(0.08);
        const auto held = renderWindow(*window, 1);
        EXPECT_GE(darkened(*held, r), c.darker) << "darker while held";
        // Down and away beyond its reach, then back, as a hand slides.
        for (int i = 1; i <= 12; ++i) {
            // Twelve moves of 12 points end 144 points below the centre, one every 0.02 seconds,
            // so the finger slides instead of jumping.
            advance(0.02);
            window->touchMove({at.x, at.y + 12.0 * i});
        }
        EXPECT_TRUE(asIdle(*renderWindow(*window, 1), r)) << "let go";
        // Runs from 11 down to 0, so the last move is back on the centre where the touch began.
        for (int i = 11; i >= 0; --i) {
            advance(0.02);
            window->touchMove({at.x, at.y + 12.0 * i});
        }
        EXPECT_EQ(darkened(*renderWindow(*window, 1), r), darkened(*held, r)) << "held again";
        for (int i = 1; i <= 12; ++i) {
            advance(0.02);
            window->touchMove({at.x, at.y + 12.0 * i});
        }
        window->touchEnd({at.x, at.y + 144});
        advance(1);
        // Had the lift counted as a tap, the arrow would have closed this screen and the country
        // row would have pushed the chooser.
        EXPECT_EQ(top<YTNewLogonViewController>(), logon) << "lifted off it, it did nothing";
        EXPECT_FALSE(window->topAlert());
        EXPECT_TRUE(asIdle(*renderWindow(*window, 1), r));
    }
}
