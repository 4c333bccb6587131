#include <gtest/gtest.h>

#include "account/ScreenStackFixture.h"
#include "account/YTCouponExchangeViewController.h"
#include "account/YTCouponUseRuleViewController.h"
#include "account/YTCouponViewController.h"
#include "account/YTWebCouponViewController.h"
#include "platform/foundation/Text.h"

using namespace plat;

namespace {

// The page holds no script, so bridge calls in these tests come only from driver.navigateWeb().
const char* const kPage = "<html><body>coupons</body></html>";

class Coupons : public accounttest::ScreenStackTest {
protected:
    void SetUp() override {
        ScreenStackTest::SetUp();
        signIn();
        server->script("/ticket/jsp/all", {200, {}, kPage, "text/html"});
        server->script("/ticket/jsp/enable", {200, {}, kPage, "text/html"});
        server->script("/ticket/jsp/rule", {200, {}, kPage, "text/html"});
    }
    size_t loadsOf(const std::string& path) const { return server->requestsTo(path).size(); }
    // An overlay that was created but has been taken off the screen counts as hidden, hence the
    // look at its superview after the null check.
    static bool overlayShown(const std::shared_ptr<YTBaseViewController>& s) {
        return s->loadingView && s->loadingView->superview();
    }
    bool placeholderShown(const std::shared_ptr<YTBaseViewController>& s) {
        return s->view()->viewWithTag(YTBaseViewController::kLoadFailedTag) != nullptr;
    }
    // The chooser as a booking screen opens it.
    std::shared_ptr<YTWebCouponViewController> openChooser(const std::string& query, const std::string& chosen) {
        // Both fields are set before the push, because pushing starts the page load and the
        // request already carries JsionStr.
        auto chooser = std::make_shared<YTWebCouponViewController>();
        chooser->JsionStr = query;
        chooser->CouponID = chosen;
        return push(chooser);
    }
    static std::string bridge(const std::string& command, const std::string& argument) {
        return "objc://" + command + "?/?" + percentEncode(argument);
    }
};

// ---- the list ----

TEST_F(Coupons, TheListLoadsTheUsersPageAndReloadsItOnEveryAppearance) {
    auto list = push(std::make_shared<YTCouponViewController>());
    ASSERT_EQ(loadsOf("/ticket/jsp/all"), 1u);
    EXPECT_EQ(server->requestsTo("/ticket/jsp/all")[0].queryParam("uid"), "42");
    EXPECT_EQ(list->titleLab->text(), "我的优惠券");
    EXPECT_EQ(list->webView->currentURL(), server->url("/ticket/jsp/all?uid=42"));
    // The list shows no loading overlay of its own.
    EXPECT_FALSE(overlayShown(list));

    // "兑换" opens the redemption; coming back shows the list's page afresh.
    ASSERT_TRUE(driver.tap(ViewQuery::text("兑换")));
    settle();
    ASSERT_TRUE(std::dynamic_pointer_cast<YTCouponExchangeViewController>(top()));
    // Popping makes the list appear again, and that alone must bring the second request; nothing
    // here asks for a reload.
    nav->popViewControllerAnimated(false);
    idle();
    settle();
    EXPECT_EQ(loadsOf("/ticket/jsp/all"), 2u);
}

TEST_F(Coupons, TheListAllowsEveryNavigationAndCoversOnlyAPageThatNeverLoaded) {
    // Replaces the fixture's working page before the push, so the very first load of the list
    // fails.
    server->script("/ticket/jsp/all", {500, {}, "down", "text/html"});
    auto list = push(std::make_shared<YTCouponViewController>());
    EXPECT_TRUE(placeholderShown(list));

    // Its page makes no bridge calls: an "objc" address simply loads.
    auto r = driver.navigateWeb("objc://showToast?/?x");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r.allowed);
    EXPECT_FALSE(placeholderShown(list));  // a navigation takes it away

    server->script("/ticket/jsp/all", {200, {}, kPage, "text/html"});
    list->webView->loadRequest(server->url("/ticket/jsp/all?uid=42"));
    idle();
    EXPECT_TRUE(list->isLoadFinish);
    // The same failure again, but now after a page has loaded and isLoadFinish is set: this time
    // the placeholder must stay away.
    server->script("/ticket/jsp/all", {500, {}, "down", "text/html"});
    list->webView->reload();
    idle();
    EXPECT_FALSE(placeholderShown(list));
}

TEST_F(Coupons, TheListEncodesTheUidInItsAddress) {
    // Unencoded, the "&" in this uid would end the parameter and start another one named x. The
    // uid must come back whole and x must be empty.
    signIn("4 2&x=1");
    auto list = push(std::make_shared<YTCouponViewController>());
    ASSERT_EQ(loadsOf("/ticket/jsp/all"), 1u);
    auto req = server->requestsTo("/ticket/jsp/all")[0];
    EXPECT_EQ(req.queryParam("uid"), "4 2&x=1");
    EXPECT_EQ(req.queryParam("x"), "");
}

// ---- redemption ----

TEST_F(Coupons, AnEmptyCodeIsRefusedWithoutARequest) {
    push(std::make_shared<YTCouponExchangeViewController>());
    ASSERT_TRUE(driver.tap(ViewQuery::text("兑换")));
    idle();
    EXPECT_EQ(toasts(), std::vector<std::string>{"请输入兑换码"});
    EXPECT_EQ(loadsOf("/ticket/activte"), 0u);
}

TEST_F(Coupons, RedeemingTwoCodesInARowSendsEachAsTypedAndEmptiesTheField) {
    server->scriptJson("/ticket/activte", ok(Value::object()));
    auto screen = push(std::make_shared<YTCouponExchangeViewController>());
    // The second code is three blanks: only a field with nothing in it is refused, as the test
    // above shows, and blanks are sent like any other code.
    for (std::string code : {"ABC-123", "   "}) {
        ASSERT_TRUE(driver.tap(screen->redeemTxt));
        ASSERT_TRUE(driver.type(code, screen->redeemTxt));
        ASSERT_TRUE(driver.tap(ViewQuery::text("兑换")));
        idle();
        EXPECT_EQ(toasts(), std::vector<std::string>{"兑换成功"});
        EXPECT_EQ(screen->redeemTxt->text(), "");
        EXPECT_FALSE(screen->redeemTxt->isFirstResponder());
        // Both rounds give the same message, so the first toast must be gone or the second round
        // would find two.
        toastsGone();
    }
    auto sent = server->requestsTo("/ticket/activte");
    ASSERT_EQ(sent.size(), 2u);
    // No "?agent=" on this path; blanks go out untrimmed.
    EXPECT_EQ(sent[0].query, "");
    EXPECT_EQ(plainText(sent[0]), Value::object({{"ticket_pwd", "ABC-123"}}));
    EXPECT_EQ(plainText(sent[1]), Value::object({{"ticket_pwd", "   "}}));
    EXPECT_EQ(sent[1].formField("id"), "I");
}

TEST_F(Coupons, ARefusedCodeShowsTheServersMessageAndEmptiesTheField) {
    server->script("/ticket/activte", {200, {}, failure("0301", "兑换码无效")});
    auto screen = push(std::make_shared<YTCouponExchangeViewController>());
    driver.type("WRONG", screen->redeemTxt);
    driver.tap(ViewQuery::text("兑换"));
    idle();
    EXPECT_EQ(toasts(), std::vector<std::string>{"兑换码无效"});
    // A refusal empties the field just as a success does, so the user has to type the code again.
    EXPECT_EQ(screen->redeemTxt->text(), "");
}

TEST_F(Coupons, ALapsedSessionRedeemsAgainAfterTheSilentLogin) {
    server->scriptSequence("/ticket/activte",
                           {{200, {}, failure("0107", "会话失效")}, {200, {}, ok(Value::object()).toJson()}});
    server->scriptJson("/login", loginAnswer());
    auto screen = push(std::make_shared<YTCouponExchangeViewController>());
    driver.type("GIFT", screen->redeemTxt);
    driver.tap(ViewQuery::text("兑换"));
    idle();
    EXPECT_EQ(paths(), (std::vector<std::string>{"/ticket/activte", "/login", "/ticket/activte"}));
    // Index 1 is the request repeated after the login; it must still carry the code the user
    // typed.
    EXPECT_EQ(plainText(server->requestsTo("/ticket/activte")[1]), Value::object({{"ticket_pwd", "GIFT"}}));
    EXPECT_EQ(toasts(), std::vector<std::string>{"兑换成功"});
}

// ---- the chooser ----

TEST_F(Coupons, TheChooserSendsTheBookingAsPlainTextAndMarksTheEarlierChoice) {
    // The booking is handed over as ready JSON text and must arrive character for character: an
    // amount such as 1200.000000 may not be turned into 1200 on the way.
    const std::string query = R"({"payUid":"42","area_id":"7","sel_line":"1","money":"1200.000000"})";
    auto chooser = openChooser(query, "q7");
    EXPECT_EQ(chooser->titleLab->text(), "选择优惠券");
    auto loads = server->requestsTo("/ticket/jsp/enable");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].queryParam("plainText"), query);

    auto r = driver.navigateWeb("objc://loadCompleted?/?");
    ASSERT_TRUE(r);
    // A bridge address is a command and not a page, so the chooser acts on it and refuses the
    // navigation. Here it answers by running the script that marks the earlier choice.
    EXPECT_FALSE(r.allowed);
    EXPECT_EQ(chooser->webView->evaluatedScripts(), std::vector<std::string>{"WAP.chooseQuan('q7');"});
}

TEST_F(Coupons, TheChooserEscapesTheCouponIdAsAScriptString) {
    // The id holds a quote that would end the script's string early, and ends in a backslash that
    // would swallow the closing quote. The expected script has a backslash before each of them, so
    // the whole id stays inside one string literal.
    auto chooser = openChooser("{}", "q7');alert(1);//\\");
    driver.navigateWeb("objc://loadCompleted?/?");
    EXPECT_EQ(chooser->webView->evaluatedScripts(),
              std::vector<std::string>{"WAP.chooseQuan('q7\\');alert(1);//\\\\');"});
}

TEST_F(Coupons, AChooserWithoutAnEarlierChoiceRunsNoScript) {
    auto chooser = openChooser("{}", "");
    driver.navigateWeb("objc://loadCompleted?/?");
    EXPECT_TRUE(chooser->webView->evaluatedScripts().empty());
}

TEST_F(Coupons, TheChosenCouponGoesBackWithItsJsonAndTheChooserCloses) {
    apptest::Observed chosen(YTWebCouponViewController::kChosenNotification);
    auto chooser = openChooser("{}", "");
    const std::string coupon = R"({"qid":"q9","name":"满300减50","qtype":"101","qmoney":"50"})";
    // Raised by hand so that the last check means something: making a choice must also take the
    // overlay away.
    chooser->showLoadingOverlay();
    ASSERT_TRUE(driver.navigateWeb(bridge("sendDataFromClient", coupon)));
    settle();

    ASSERT_EQ(chosen.infos.size(), 1u);
    // The notification carries the coupon's parsed fields plus the text they came from under
    // "json", so qid, name, qtype and qmoney become five entries.
    Value expected = *Value::parse(coupon);
    expected.set("json", coupon);
    EXPECT_EQ(chosen.infos[0], expected);
    EXPECT_EQ(top(), root);
    EXPECT_FALSE(overlayShown(chooser));
}

TEST_F(Coupons, AChoiceThatIsNoObjectStillClosesButCarriesNothing) {
    apptest::Observed chosen(YTWebCouponViewController::kChosenNotification);
    openChooser("{}", "");
    driver.navigateWeb(bridge("sendDataFromClient", "q9"));
    settle();
    // A plain "q9" can't be read as an object, yet the notification is still posted, with null in
    // place of the coupon. Observers have to be ready for that.
    ASSERT_EQ(chosen.infos.size(), 1u);
    EXPECT_TRUE(chosen.infos[0].isNull());
    EXPECT_EQ(top(), root);
}

TEST_F(Coupons, GoingBackWithoutAChoicePostsNothing) {
    apptest::Observed chosen(YTWebCouponViewController::kChosenNotification);
    auto chooser = openChooser("{}", "q1");
    ASSERT_TRUE(driver.tap(chooser->nav_leftBtn));
    settle();
    EXPECT_TRUE(chosen.infos.empty());
    EXPECT_EQ(top(), root);
}

TEST_F(Coupons, TheChooserLeavesTheOverlayToItsPageAndShowsNoPlaceholder) {
    server->script("/ticket/jsp/enable", {500, {}, "down", "text/html"});
    auto chooser = openChooser("{}", "");
    // Unlike the list, the chooser shows no placeholder even when its first page fails.
    EXPECT_FALSE(placeholderShown(chooser));
    // The page's calls count once a page of the server shows.
    server->script("/ticket/jsp/enable", {200, {}, kPage, "text/html"});
    chooser->webView->loadRequest(server->url("/ticket/jsp/enable?plainText=%7B%7D"));
    idle();
    driver.navigateWeb("objc://showLoading?/?");
    // Asserted first, because the checks on the toast and on closeLoading say nothing if no
    // overlay was there.
    ASSERT_TRUE(overlayShown(chooser));
    // A toast does not hide it here; only closeLoading does.
    driver.navigateWeb("objc://showToast?/?" + percentEncode("稍等"));
    EXPECT_TRUE(overlayShown(chooser));
    EXPECT_EQ(toasts(), std::vector<std::string>{"稍等"});
    driver.navigateWeb("objc://closeLoading?/?");
    EXPECT_FALSE(overlayShown(chooser));
}

TEST_F(Coupons, TheRulesButtonOpensTheRulesPage) {
    openChooser("{}", "");
    ASSERT_TRUE(driver.tap(ViewQuery::text("使用规则")));
    idle();
    settle();
    auto rules = std::dynamic_pointer_cast<YTCouponUseRuleViewController>(top());
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->webView->currentURL(), server->url(YTCouponUseRuleViewController::kRulesPath));
}

}  // namespace
