#include <gtest/gtest.h>

#include "booking/BookingFixture.h"
#include "booking/YTChoiceConfirmResViewController.h"
#include "booking/YTChoiceReserve15ViewController.h"
#include "booking/YTChoice_InsuranceViewController.h"

using namespace plat;
using bookingtest::BookingTest;
using bookingtest::service;

namespace {

class Insurance : public BookingTest {
protected:
    void SetUp() override {
        BookingTest::SetUp();
        html("/pages/wap/page/app/insure-detail.jsp");
        html("/orderInsurance/orderInsuranceQuery");
    }
    // The plain screen pushed first gives the insurance screen something to close back to. The
    // three fields are set before push(), since the page's address is built from them when the
    // screen loads.
    std::shared_ptr<YTChoice_InsuranceViewController> open(int people, bool modify, const std::string& earlier) {
        push(std::make_shared<YTBaseViewController>());
        auto s = std::make_shared<YTChoice_InsuranceViewController>();
        s->renshu = people;
        s->ismodify = modify;
        s->jsStr = earlier;
        push(s);
        idle();
        return s;
    }
};

TEST_F(Insurance, TheAddressCarriesTheCountAndTheEarlierAnswerAsOneValue) {
    auto s = open(3, false, "ignored");
    EXPECT_EQ(s->titleLab->text(), "免费领取旅行意外险");
    // Without ismodify the earlier answer is left out of the address altogether, and a different
    // page is asked for than when an answer is being changed.
    EXPECT_EQ(server->requestsTo("/pages/wap/page/app/insure-detail.jsp").at(0).query, "insuretype=0&insurenum=3");
    shot("insurance_page");
    // The text holds "&", "=", a space and a Chinese character. Put into the address unescaped,
    // the "&" would end the value after "A" and the rest would be read as another parameter.
    const std::string earlier = R"({"ls":[{"id":"1","INSURANCE_NAME":"A&B=C 王"}]})";
    open(2, true, earlier);
    const auto r = server->requestsTo("/orderInsurance/orderInsuranceQuery").at(0);
    EXPECT_EQ(r.queryParam("insurenum"), "2");
    EXPECT_EQ(r.queryParam("insurance"), earlier);
}

TEST_F(Insurance, TheAnswerGoesBackWithItsTextAndTheScreenCloses) {
    apptest::Observed answers("InsuranceViewController");
    auto s = open(1, false, "");
    // The overlay is put up first so that the last check can show that closing the screen takes it
    // down.
    s->showLoadingOverlay();
    const std::string answer = R"({"ls":[{"id":7,"INSURANCE_NAME":"张三"}],"extra":"x"})";
    auto r = driver().navigateWeb(bridge("sendDataFromClient", answer));
    ASSERT_TRUE(r.ok);
    // The address is a command to the application, so it is carried out and the web view is
    // refused the navigation.
    EXPECT_FALSE(r.allowed);
    settle();
    ASSERT_EQ(answers.infos.size(), 1u);
    // The posted value is the parsed answer with its fields kept, "extra" included, plus the exact
    // text under "json". That text is what a later visit can send back as the earlier answer.
    Value expected = *Value::parse(answer);
    expected.set("json", answer);
    EXPECT_EQ(answers.infos[0], expected);
    EXPECT_NE(nav->topViewController(), s);
    EXPECT_FALSE(s->loadingView);
}

TEST_F(Insurance, CommandsAndMalformedCalls) {
    apptest::Observed answers("InsuranceViewController");
    struct Case {
        std::string address;
        // Counted from the start of the test, because one observer serves the whole loop. The last
        // case is the one that posts, so a case added after it would have to expect at least 1.
        size_t answers;
        bool stays;
    } cases[] = {
        {"objc://loadCompleted?/?", 0, true},
        {"objc://unknown?/?x", 0, true},
        {"objc://sendDataFromClient", 0, true},
        // An argument holding "://" is cut there: what is left is no object.
        {"objc://sendDataFromClient?/?" + percentEncode(R"({"a":"http://x"})"), 1, false},
    };
    for (const auto& c : cases) {
        auto s = open(1, false, "");
        auto r = driver().navigateWeb(c.address);
        EXPECT_FALSE(r.allowed) << c.address;
        settle();
        EXPECT_EQ(answers.infos.size(), c.answers) << c.address;
        EXPECT_EQ(nav->topViewController() == s, c.stays) << c.address;
        // None of these commands makes the application run a script in the page; getSession below
        // does.
        EXPECT_TRUE(s->webView->evaluatedScripts().empty());
    }
    // The cut argument is no longer an object, so it is posted as null, and the screen closes all
    // the same.
    EXPECT_TRUE(answers.infos.back().isNull());
    // The session goes to the page as a script string.
    auto s = open(1, false, "");
    driver().navigateWeb("objc://getSession?/?");
    ASSERT_EQ(s->webView->evaluatedScripts().size(), 1u);
    // rfind with position 0 tests the beginning alone; what the session text holds is not
    // compared.
    EXPECT_EQ(s->webView->evaluatedScripts()[0].rfind("setSession('", 0), 0u);
}

TEST_F(Insurance, PagesFromElsewhereGetNoSay) {
    apptest::Observed answers("InsuranceViewController");
    auto s = open(1, false, "");
    // The same pages under another host name are another site.
    s->webView->loadRequest("http://localhost:" + std::to_string(server->port()) + "/pages/wap/page/app/insure-detail.jsp");
    idle();
    // On the application's own host this very call posts an answer and closes the screen, as the
    // test of the answer above shows.
    driver().navigateWeb(bridge("sendDataFromClient", R"({"ls":[]})"));
    settle();
    EXPECT_TRUE(answers.infos.empty());
    EXPECT_EQ(nav->topViewController(), s);
    // Makes sure that the page from the other host name is really the one showing; otherwise the
    // silence above would prove nothing.
    EXPECT_EQ(s->webView->currentURL().rfind("http://localhost:", 0), 0u);
}

class LineForm : public BookingTest {
protected:
    void SetUp() override {
        BookingTest::SetUp();
        server->scriptJson("/personal/disbookdate", ok(Value::array()));
    }
    // Has to run before open(). The price is handed over as text that itself holds a JSON object
    // with a "price" list, one entry per size of party, while services is an ordinary list.
    void scriptLine(const Value& price, const Value& services) {
        server->scriptJson("/choice/reserveOrder",
                           ok(Value::object({{"gameInfo", Value::array({Value::object({{"id", "2001"},
                                                                                       {"userID", "1001"},
                                                                                       {"areaCity", "330"},
                                                                                       {"name", "巴黎三日游"},
                                                                                       {"conntry", "法国"},
                                                                                       {"city", "巴黎"},
                                                                                       {"day", "3天"},
                                                                                       {"price", price}})})},
                                             {"serviceList", services}})));
    }
    std::shared_ptr<YTChoiceReserve15ViewController> open() {
        auto f = std::make_shared<YTChoiceReserve15ViewController>();
        // What the previous screen knew of the line. The server's record wins where both have a
        // field, so the old name is replaced, while hotNum, which the record lacks, survives into
        // the booking.
        f->dataDic = Value::object({{"id", "2001"}, {"userID", "1001"}, {"name", "旧名字"}, {"hotNum", "9"}});
        push(f);
        idle();
        settle();
        return f;
    }
};

TEST_F(LineForm, ThePriceTableLimitsTravellersAndSetsTheEscortPrice) {
    scriptLine(bookingtest::priceText({"1000.00", "1800.00"}),
               Value::array({service("73", "1", "本地晚餐", {"100.00", "150.00"}),
                             service("74", "43", "带车接机", {"300.00"})}));
    auto f = open();
    shot("line_form_loaded");
    // The line's price list has two entries, so two travellers is the most the form accepts.
    EXPECT_EQ(f->mixPersonNum, 2);
    auto escort = f->view()->viewWithTag(YTChoiceReserve15ViewController::kEscortPriceTag);
    EXPECT_EQ(textOf(escort), "￥1000.00");
    EXPECT_EQ(textOf(f->sumLab), "合计:￥1000.00");
    tapOn(f->serviceListView->viewWithTag(BookingFormScreen::kHeaderTag + 1));
    tapOn(f->serviceListView->viewWithTag(BookingFormScreen::kHeaderTag + 0));
    // One traveller: 1000.00 for the escort, 100.00 for the dinner and 300.00 for the pick-up.
    EXPECT_EQ(textOf(f->sumLab), "合计:￥1400.00");
    tapOn(f->addBtn);
    // The second tap finds the count already at two and changes nothing.
    tapOn(f->addBtn);
    EXPECT_EQ(f->renshu_index, 2);
    EXPECT_FALSE(f->addBtn->isSelected());
    // The pick-up's table has one entry: it is dropped at two travellers.
    EXPECT_EQ(f->serviceArray.count(), 1u);
    // The label is looked up again instead of being read through the old pointer, which may belong
    // to a row that has since been rebuilt.
    EXPECT_EQ(textOf(escort = f->view()->viewWithTag(YTChoiceReserve15ViewController::kEscortPriceTag)), "￥1800.00");
    // Two travellers: 1800.00 for the escort and 150.00 for the dinner, the pick-up being gone.
    EXPECT_EQ(textOf(f->sumLab), "合计:￥1950.00");
    tapOn(f->lessBtn);
    // Going back to one traveller does not tick the pick-up again, so the total is 1000.00 +
    // 100.00, not the 1400.00 it was before.
    EXPECT_EQ(f->serviceArray.count(), 1u);
    EXPECT_EQ(textOf(f->sumLab), "合计:￥1100.00");
}

// The largest party is the number of entries of the line's price list: a
// line priced for twenty goes to twenty, at its twentieth entry, and the
// confirmation books the twenty at that price.
TEST_F(LineForm, ALinePricedForTwentyGoesToTwentyAndIsBookedForThem) {
    Value entries = Value::array();
    // Entry n is 90000 + 10000 * n cents: 1000.00 for one traveller and 2900.00 for twenty. As the
    // entries all differ, the total tells which one was used.
    for (int n = 1; n <= 20; ++n) entries.push(plat::formatCents(int64_t(90000 + 10000 * n)));
    scriptLine(Value::object({{"price", entries}}).toJson(), Value::array());
    server->scriptJson("/ticket/enable/count", ok(Value::object({{"count", 0}})));
    server->scriptJson("/choice/addOrder",
                       ok(Value::object({{"orderInfo", Value::object({{"id", "990001"}, {"cny_money", "2900.00"}})}})));
    auto f = open();
    EXPECT_EQ(f->mixPersonNum, 20);
    // Five taps more than the list allows, counting from one traveller it takes nineteen to reach
    // twenty.
    for (int i = 0; i < 25; ++i) tapOn(f->addBtn);
    EXPECT_EQ(f->renshu_index, 20);
    EXPECT_EQ(textOf(f->renshuLab), "20");
    EXPECT_FALSE(f->addBtn->isSelected());
    EXPECT_EQ(textOf(f->sumLab), "合计:￥2900.00");
    Notification n;
    // The notification is given to the form directly, so no calendar is opened. Its three days do
    // not multiply the price: the confirmation still asks 2900.00.
    n.userInfo = Value::object({{"date", Value::array({"20260521", "20260522", "20260523"})}});
    f->dateNotif(n);
    advance(2);
    tapText("确认订单");
    auto confirm = top<YTChoiceConfirmResViewController>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->renshu_index, 20);
    EXPECT_TRUE(shows("20人"));
    EXPECT_EQ(confirm->sumMoney_cents, 290000);
    EXPECT_EQ(textOf(confirm->sumLab), "合计:￥2900.00");
    shot("line_confirm_twenty");
    tapText("提交订单");
    idle();
    settle();
    ASSERT_EQ(server->requestsTo("/choice/addOrder").size(), 1u);
    // The order sends the number of travellers as text.
    EXPECT_EQ(argsOf(server->requestsTo("/choice/addOrder").at(0))["game_num"], "20");
}

TEST_F(LineForm, ServiceEntriesShowAsTheServerWroteThem) {
    scriptLine(bookingtest::priceText({"1000.5"}), Value::array({service("73", "1", "本地晚餐", {"100.5"})}));
    auto f = open();
    EXPECT_EQ(textOf(f->serviceListView->viewWithTag(BookingFormScreen::kPriceTag + 0)), "￥100.5");
    // The escort row and the total are sums of the form's own: written with two decimals.
    EXPECT_EQ(textOf(f->view()->viewWithTag(YTChoiceReserve15ViewController::kEscortPriceTag)), "￥1000.50");
    tapOn(f->serviceListView->viewWithTag(BookingFormScreen::kHeaderTag + 0));
    // 1000.5 + 100.5, added up as amounts and not as the texts shown in the rows.
    EXPECT_EQ(textOf(f->sumLab), "合计:￥1101.00");
}

TEST_F(LineForm, SubmitNeedsNoServiceAndHandsOnTheStartDay) {
    scriptLine(bookingtest::priceText({"1000.00"}), Value::array());
    server->scriptJson("/ticket/enable/count", ok(Value::object({{"count", 0}})));
    auto f = open();
    tapText("确认订单");
    EXPECT_TRUE(toastShows("请选择出行时间"));
    Notification n;
    n.userInfo = Value::object({{"date", Value::array({"20260521", "20260522", "20260523"})}});
    f->dateNotif(n);
    // The form is given the days of the whole trip and shows the first of them as the start.
    EXPECT_EQ(textOf(f->dateLab), "2026-05-21开始");
    advance(2);
    tapText("确认订单");
    auto confirm = top<YTChoiceConfirmResViewController>();
    ASSERT_TRUE(confirm);
    const Value& s = confirm->dataDic;
    // The booking carries the start day as a single text, where the guide form hands on a list of
    // days.
    EXPECT_EQ(s["date"], "20260521");
    EXPECT_EQ(s["name"], "巴黎三日游");
    EXPECT_EQ(s["hotNum"], "9");
    EXPECT_EQ(s["serviceList"], Value::array());
    // With no insurance taken the key is absent, while the list of services is present though
    // empty.
    EXPECT_FALSE(s.has("insurance"));
    EXPECT_EQ(s["sumMoney"], "1000.00");
}

TEST_F(LineForm, AnAnswerWithoutTheLineBuildsNothingAndBackLeaves) {
    // A successful answer with no line in it gets the form's own message; the refusal further down
    // shows the server's.
    server->scriptJson("/choice/reserveOrder", ok(Value::object({{"gameInfo", Value::array()}})));
    auto f = open();
    EXPECT_TRUE(toastShows("数据错误"));
    EXPECT_FALSE(f->scrollView);
    server->scriptJson("/choice/reserveOrder", fail("9999", "线路已下架"));
    auto g = open();
    EXPECT_TRUE(toastShows("线路已下架"));
    EXPECT_FALSE(g->scrollView);
    // Only the bar: its back button is the way out.
    EXPECT_FALSE(g->view()->viewWithTag(YTBaseViewController::kLoadFailedTag));
    shot("line_form_failed");
    ASSERT_TRUE(driver().tap(ViewQuery::id(YTBaseViewController::kBackButtonId)).ok);
    settle();
    EXPECT_EQ(nav->topViewController(), f);
}

TEST_F(LineForm, ALapsedLogInIsRenewedAndTheLineAskedForAgain) {
    // The renewal logs in again by itself, so a user with log-in details has to be stored before
    // the form opens.
    net::SignedInState::storeUser(Value::object(
        {{"uid", "1"}, {"user_id", "13800000000"}, {"phoneType", "86"}, {"user_pw", "e10adc3949ba59abbe56e057f20f883e"}}));
    server->scriptJson("/login", ok(Value::object({{"user", Value::object({{"uid", "1"}, {"user_id", "13800000000"}, {"phoneType", "86"}, {"user_pw", "e10adc3949ba59abbe56e057f20f883e"}})},
                                                   {"services", Value::object()}})));
    // The first request is told that the log-in has lapsed and the repeated one gets the line,
    // which is why the answers are scripted as a sequence.
    server->scriptSequence("/choice/reserveOrder",
                           {{200, {}, fail("0107", "登录已失效").toJson()},
                            {200, {}, ok(Value::object({{"gameInfo", Value::array({Value::object({{"id", "2001"},
                                                                                                   {"userID", "1001"},
                                                                                                   {"name", "巴黎三日游"},
                                                                                                   {"day", "3天"},
                                                                                                   {"price", bookingtest::priceText({"1000.00"})}})})},
                                                         {"serviceList", Value::array()}}))
                                          .toJson()}});
    auto f = open();
    idle();
    settle();
    std::vector<std::string> paths;
    for (const auto& r : server->requests()) paths.push_back(r.path);
    // The full list is compared: one log-in, one repeat and no other request.
    EXPECT_EQ(paths, (std::vector<std::string>{"/choice/reserveOrder", "/login", "/choice/reserveOrder"}));
    EXPECT_TRUE(f->scrollView);
    // A lapse that could be mended is not reported to the traveller.
    EXPECT_FALSE(toastShows("登录已失效"));
}

}  // namespace
