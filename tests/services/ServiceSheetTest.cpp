// The pages of WeChat Pay, Alipay and WeChat's log-in where a person plays
// the other application: what each shows, and that each choice, tapped as a
// person taps, answers the way the application answers (its address handed
// to the application), with the codes the screens read.

#include "platform/services/ServiceSheet.h"

#include <gtest/gtest.h>

#include "platform/automation/Driver.h"
#include "platform/automation/JsonProtocol.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/ServiceCommands.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Renderer.h"
#include "ui/UiFixture.h"

using namespace plat;

namespace {

// The application: WeChat's addresses go to the WeChat library, the own
// scheme's to Alipay's, as the program's delegate hands them on.
struct AppSide : ApplicationDelegate, WeChatDelegate {
    std::vector<Value> wechat;
    std::vector<std::string> urls;
    bool openURL(Application&, const std::string& url, const std::string&, const Value&) override {
        // Kept before routing, so a test can check which scheme an answer used whether or not a
        // client accepted it.
        urls.push_back(url);
        if (url.rfind("yuntuxingqiu://", 0) == 0)
            return AlipayClient::shared().processOrderWithPaymentResult(url, [](const Value&) {});
        return WeChatClient::shared().handleOpenURL(url, this);
    }
    void onResp(const Value& r) override { wechat.push_back(r); }
};

class ServiceSheetTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // Clears the shared clients before anything is registered, so that a setting such as a
        // page switched on by an earlier test does not carry over. The WeChat registration
        // therefore has to come after it.
        resetServicesForTests();
        // The pages are presented over the window's root controller, so the window needs one
        // before a page can show.
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        app = std::make_shared<AppSide>();
        Application::shared().setDelegate(app);
        registerServiceCommands(protocol);
        WeChatClient::shared().registerApp("wx1a2b3c4d5e6f7a8b", "guideapp");
    }
    void TearDown() override {
        // Resets the services while the window still exists, since a page may still be up when a
        // test ends early.
        resetServicesForTests();
        UiFixture::TearDown();
    }
    Value ask(const std::string& line) {
        auto a = Value::parse(protocol.handleLine(line));
        return a ? *a : Value();
    }
    void drain() {
        // A single turn may only queue the next step, such as a tap that leads to an answer that
        // takes the page down. Five turns let such chains finish.
        for (int i = 0; i < 5; ++i) turn();
    }
    // Drains first, so a page still on its way in or out has settled. The cast gives null when
    // nothing is presented or when the top controller is something else, so the result doubles as
    // the test for "a page shows".
    std::shared_ptr<ServiceSheet> sheet() {
        drain();
        return std::dynamic_pointer_cast<ServiceSheet>(window->topPresentedViewController());
    }
    // A person's choice: a tap on the button of that title, or the Escape key.
    void choose(const std::string& choice) {
        Value a = choice == "Escape" ? ask(R"({"cmd":"key","key":"Escape"})")
                                     : ask(R"({"cmd":"tap","text":")" + choice + R"("})");
        // A failed ASSERT leaves only this helper, not the test that called it; the caller's own
        // checks go on and fail as well.
        ASSERT_TRUE(a["ok"].boolValue()) << a.toJson();
        drain();
    }
    static Value wechatPayRequest() {
        return Value::object({{"partnerId", "1230000109"},
                              {"prepayId", "wx770001"},
                              {"package", "Sign=WXPay"},
                              {"nonceStr", "n1"},
                              {"timeStamp", 1700000000},
                              {"sign", "SIGN"}});
    }

    ViewControllerPtr root;
    std::shared_ptr<AppSide> app;
    JsonProtocol protocol;
};

TEST_F(ServiceSheetTest, WithoutAPersonOnTheOtherSideRequestsOnlyWait) {
    // As under automation and in the screens' tests: nothing shows.
    EXPECT_TRUE(WeChatClient::shared().sendPayRequest(wechatPayRequest()));
    WeChatClient::shared().sendAuthRequest("snsapi_userinfo", "s1");
    AlipayClient::shared().payOrder("out_trade_no=\"1\"", "yuntuxingqiu", {});
    // sheet() drains before looking, so this also rules out a page that would have come up a
    // moment later.
    EXPECT_FALSE(sheet());
    EXPECT_TRUE(app->urls.empty());
}

TEST_F(ServiceSheetTest, WeChatPayPageAnswersEachChoiceWithItsCode) {
    // The event is sent without "on" and turns the page on; the Alipay tests pass "on" explicitly.
    ASSERT_TRUE(ask(R"({"cmd":"service","name":"wechat","event":"sheet"})")["ok"].boolValue());
    // Escape has a row of its own because it is a different way in, a key and not a button, but it
    // must give the same code as cancelling, -2.
    const struct {
        const char* choice;
        int errCode;
    } cases[] = {{"确认支付", 0}, {"支付失败", -1}, {"取消", -2}, {"Escape", -2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        // Each round starts with an empty record, so the size check below proves exactly one
        // answer per request.
        app->wechat.clear();
        WeChatClient::shared().sendPayRequest(wechatPayRequest());
        auto page = sheet();
        ASSERT_TRUE(page) << "WeChat's page shows over the screen";
        EXPECT_EQ(ask(R"({"cmd":"screen"})")["presented"].toJson().find("ServiceSheet") != std::string::npos, true);
        // The row labels and button titles compared here are also what choose() taps, so a changed
        // title breaks the choices as well as these checks.
        EXPECT_EQ(page->sheetTitle(), "微信支付");
        // What the request names: the merchant and its prepaid order.
        EXPECT_EQ(page->rows(), (std::vector<std::pair<std::string, std::string>>{{"商户号", "1230000109"},
                                                                                  {"预支付交易单", "wx770001"}}));
        EXPECT_EQ(page->choiceTitles(), (std::vector<std::string>{"确认支付", "支付失败", "取消"}));
        EXPECT_TRUE(app->wechat.empty()) << "no answer before the person chooses";
        choose(c.choice);
        EXPECT_FALSE(sheet()) << "the page goes with the answer";
        ASSERT_EQ(app->wechat.size(), 1u);
        EXPECT_EQ(app->wechat[0]["kind"].stringValue(), "pay");
        EXPECT_EQ(app->wechat[0]["errCode"].intValue(), c.errCode);
        // The answer came as an address under the registered app id, not by a direct call into the
        // delegate.
        EXPECT_EQ(app->urls.back().rfind("wx1a2b3c4d5e6f7a8b://pay/", 0), 0u);
    }
    // WeChat not installed: nothing to show.
    WeChatClient::shared().setWXAppInstalled(false);
    EXPECT_FALSE(WeChatClient::shared().sendPayRequest(wechatPayRequest()));
    EXPECT_FALSE(sheet());
}

TEST_F(ServiceSheetTest, WeChatLogInPageGrantsRefusesOrCancelsForTheRequestsState) {
    WeChatClient::shared().setShowsSheet(true);
    const struct {
        const char* choice;
        int errCode;
    } cases[] = {{"同意", 0}, {"拒绝", -4}, {"取消", -2}, {"Escape", -2}};
    std::vector<std::string> codes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        app->wechat.clear();
        // Every round uses its own state, such as "state-同意", so an answer that belongs to an
        // earlier request is caught by the comparison below.
        WeChatClient::shared().sendAuthRequest("snsapi_userinfo", std::string("state-") + c.choice);
        auto page = sheet();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->sheetTitle(), "微信登录");
        EXPECT_EQ(page->choiceTitles(), (std::vector<std::string>{"同意", "拒绝", "取消"}));
        choose(c.choice);
        EXPECT_FALSE(sheet());
        ASSERT_EQ(app->wechat.size(), 1u);
        const Value& resp = app->wechat[0];
        EXPECT_EQ(resp["kind"].stringValue(), "auth");
        EXPECT_EQ(resp["errCode"].intValue(), c.errCode);
        EXPECT_EQ(resp["state"].stringValue(), std::string("state-") + c.choice);
        // A code exists only for a grant. The comparison works both ways: a grant without a code
        // fails, and so does a refusal or a cancel that carries one.
        EXPECT_EQ(resp["code"].stringValue().empty(), c.errCode != 0);
        if (c.errCode == 0) codes.push_back(resp["code"].stringValue());
    }
    // A fresh code for each grant.
    app->wechat.clear();
    WeChatClient::shared().sendAuthRequest("snsapi_userinfo", "again");
    choose("同意");
    ASSERT_EQ(app->wechat.size(), 1u);
    // Codes are not fixed, so code that wrongly keeps an old one can be noticed in a test.
    EXPECT_NE(app->wechat[0]["code"].stringValue(), codes.at(0));
}

TEST_F(ServiceSheetTest, AlipayPageShowsTheOrderAndAnswersThroughTheScheme) {
    ASSERT_TRUE(ask(R"({"cmd":"service","name":"alipay","event":"sheet","on":true})")["ok"].boolValue());
    // total_fee becomes the large amount, while the order number and the subject become rows. The
    // sign field is in the string but is not shown to the person.
    const std::string order = "out_trade_no=\"770001\"&subject=\"东京 2天\"&total_fee=\"1200.00\"&sign=\"s\"";
    const struct {
        const char* choice;
        const char* status;
    } cases[] = {{"确认支付", "9000"}, {"支付失败", "4000"}, {"取消", "6001"}, {"Escape", "6001"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        std::vector<Value> results;
        AlipayClient::shared().payOrder(order, "yuntuxingqiu", [&](const Value& r) { results.push_back(r); });
        auto page = sheet();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->sheetTitle(), "支付宝");
        EXPECT_EQ(page->amount(), "1200.00");
        // amount() is the plain field value; the currency sign is added for display. The driver
        // looks for the text on the screen, so this covers the label and not just the data behind
        // it.
        EXPECT_TRUE(Driver().find(ViewQuery::text("￥1200.00"))) << "the amount shows";
        EXPECT_EQ(page->rows(), (std::vector<std::pair<std::string, std::string>>{{"商户订单号", "770001"},
                                                                                  {"商品", "东京 2天"}}));
        choose(c.choice);
        EXPECT_FALSE(sheet());
        ASSERT_EQ(results.size(), 1u);
        // Alipay's statuses are strings and differ by choice: 9000 for paid, 4000 for failed, 6001
        // for cancelled, with Escape counting as a cancel.
        EXPECT_EQ(results[0]["resultStatus"].stringValue(), c.status);
        // Alipay's application answers through the program's own scheme.
        EXPECT_EQ(app->urls.back().rfind("yuntuxingqiu://safepay/", 0), 0u);
    }
}

// How many pixel rows inside r (window points, drawn at 1x) carry dark ink.
int inkRows(const Image& img, Rect r) {
    int rows = 0;
    for (int y = int(r.minY()); y < int(r.maxY()); ++y) {
        bool ink = false;
        // Stops at the first dark pixel, since one is enough to count the row.
        for (int x = int(r.minX()); x < int(r.maxX()) && !ink; ++x) {
            auto p = img.pixel(x, y);
            // Dark means that red, green and blue add up to less than 330, an average below 110.
            // Grey with 100 in each channel gives 300 and counts; grey with 120 gives 360 and does
            // not.
            ink = p[0] + p[1] + p[2] < 3 * 110;
        }
        // Adds 1 for a row with ink and 0 for one without, so the result measures the height of
        // the drawn text and not its width.
        rows += ink;
    }
    return rows;
}

TEST_F(ServiceSheetTest, AlipayPageCutsVeryLongTextsAndKeepsTheAmountReadable) {
    ASSERT_TRUE(ask(R"({"cmd":"service","name":"alipay","event":"sheet","on":true})")["ok"].boolValue());
    // The three texts are each far wider than the page: a 50-digit amount, a 120-digit order
    // number and a subject of 40 times 5 characters.
    const std::string amount = "12345678901234567890123456789012345678901234567890.00";
    const std::string number = std::string(120, '7');
    std::string subject;
    for (int i = 0; i < 40; ++i) subject += "东京深度游";
    AlipayClient::shared().payOrder("out_trade_no=\"" + number + "\"&subject=\"" + subject + "\"&total_fee=\"" + amount +
                                        "\"&sign=\"s\"",
                                    "yuntuxingqiu", [](const Value&) {});
    ASSERT_TRUE(sheet());
    // Drawn at scale 1, so one window point is one pixel and a label's rectangle can be used
    // directly as pixel coordinates by inkRows.
    auto shot = renderWindow(*window, 1);
    ASSERT_TRUE(shot);
    Driver driver;
    struct Line {
        std::string text;
        // Text shrunk to fit would leave only a few rows of ink, so a minimum height tells a cut
        // line from a shrunken one. The amount uses a larger font and needs 10 rows, the others 5.
        int minimumInk;  // rows of ink a readable line of its font leaves
    };
    for (const Line& line : {Line{"￥" + amount, 10}, Line{number, 5}, Line{subject, 5}}) {
        SCOPED_TRACE(line.text.substr(0, 12));
        auto label = driver.find(ViewQuery::text(line.text));
        ASSERT_TRUE(label);
        // Converts from the label's own coordinates to the window's, which are the ones the
        // picture uses.
        const Rect r = label->convertRect(label->bounds(), nullptr);
        EXPECT_GE(inkRows(*shot, r), line.minimumInk) << "the line is drawn readably, cut rather than shrunk away";
        // The right edge must stay within the window, so the label itself has not grown with its
        // text.
        EXPECT_LE(r.maxX(), window->bounds().width());
    }
    // Answers the order, so the page does not stay up into the clean-up.
    choose("取消");
}

TEST_F(ServiceSheetTest, APageAnswersForItsOwnOrderAndAnAnswerFromElsewhereTakesItDown) {
    // An order handed over while nobody played Alipay is given up when the page takes the next.
    std::vector<std::string> answered;
    AlipayClient::shared().payOrder("out_trade_no=\"1\"", "yuntuxingqiu", [&](const Value& r) {
        answered.push_back("1:" + r["resultStatus"].stringValue());
    });
    // Turning the page on does not bring up the order already waiting; only orders placed from
    // here on get a page.
    AlipayClient::shared().setShowsSheet(true);
    AlipayClient::shared().payOrder("out_trade_no=\"2\"", "yuntuxingqiu", [&](const Value& r) {
        answered.push_back("2:" + r["resultStatus"].stringValue());
    });
    ASSERT_TRUE(sheet());
    choose("确认支付");
    // Order 1 gets no answer at all, not even a cancel. Only the order shown on the page is
    // completed.
    EXPECT_EQ(answered, (std::vector<std::string>{"2:9000"}));

    // The service command still answers, and the page it answered goes.
    AlipayClient::shared().payOrder("out_trade_no=\"3\"", "yuntuxingqiu", [&](const Value& r) {
        answered.push_back("3:" + r["resultStatus"].stringValue());
    });
    ASSERT_TRUE(sheet());
    ASSERT_TRUE(ask(R"({"cmd":"service","name":"alipay","event":"pay","resultStatus":"6001"})")["ok"].boolValue());
    EXPECT_FALSE(sheet());
    EXPECT_EQ(answered.back(), "3:6001");
    // The tap has to fail, because a button left on the screen could answer the same order a
    // second time.
    EXPECT_FALSE(ask(R"({"cmd":"tap","text":"确认支付"})")["ok"].boolValue()) << "nothing left to press";
    // Two answers for three orders: 2 from its page and 3 from the command.
    EXPECT_EQ(answered.size(), 2u);

    WeChatClient::shared().setShowsSheet(true);
    WeChatClient::shared().sendPayRequest(wechatPayRequest());
    ASSERT_TRUE(sheet());
    ASSERT_TRUE(ask(R"({"cmd":"service","name":"wechat","event":"pay","errCode":0})")["ok"].boolValue());
    EXPECT_FALSE(sheet());
    // Counts one answer, so taking the page down did not send a cancel after the command's own.
    EXPECT_EQ(app->wechat.size(), 1u);
    // Turned off again: requests wait for the command.
    ASSERT_TRUE(ask(R"({"cmd":"service","name":"wechat","event":"sheet","on":false})")["ok"].boolValue());
    WeChatClient::shared().sendPayRequest(wechatPayRequest());
    EXPECT_FALSE(sheet());
}

TEST(OrderStringFields, ReadsQuotedAndBareValues) {
    // Covers the pieces that are skipped: the empty one between "&&", "=x" with no name and "bare"
    // with no equals sign. Quotes around a value are removed, and a piece is split at its first
    // equals sign, so sign keeps the whole of "a=b".
    EXPECT_EQ(orderStringFields("out_trade_no=\"7\"&total_fee=1.00&&=x&bare&sign=\"a=b\""),
              (std::vector<std::pair<std::string, std::string>>{{"out_trade_no", "7"}, {"total_fee", "1.00"}, {"sign", "a=b"}}));
    EXPECT_TRUE(orderStringFields("").empty());
}

}  // namespace
