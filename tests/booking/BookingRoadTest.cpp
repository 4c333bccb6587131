/*
 * Walks two complete bookings as a traveller would, one from a guide's profile and one from a
 * featured line's page, each once per payment client. The screens are driven by taps, typing and
 * messages from web pages, while the scripted server records what they send. SetUp scripts the
 * answers the walks share; payThrough and confirmAndFinish carry either walk from the payment
 * screen over the countdown to the order details. What one screen collects is checked where it
 * arrives: in labels, in the next screen's data and in the order request.
 */
#include <gtest/gtest.h>

#include "booking/BookingFixture.h"
#include "booking/YTChoiceConfirmResViewController.h"
#include "booking/YTChoiceDateViewController.h"
#include "booking/YTChoicePaymentViewController.h"
#include "booking/YTChoiceReserve15ViewController.h"
#include "booking/YTChoice_InsuranceViewController.h"
#include "booking/YTPaySuccessViewController.h"
#include "booking/YTTravelConfirmResViewController.h"
#include "booking/YTTravelDateViewController.h"
#include "booking/YTTravelReserveViewController.h"
#include "discover/YTChoiceDetailViewController.h"
#include "discover/YTTravelGuideDetailViewController.h"
#include "orders/YTChoiceOrderDetailsViewController.h"
#include "orders/YTOrderDetails15ViewController.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/WeChatClient.h"

using namespace plat;
using bookingtest::BookingTest;
using bookingtest::service;

namespace {

// The test parameter: it picks the branch in payThrough(), where whatever is not WeChat is handled
// as Alipay.
enum class Client { WeChat, Alipay };

// WithParamInterface adds the parameter to a base that is already a fixture; TestWithParam would
// bring in a second testing::Test.
class BookingRoad : public BookingTest, public ::testing::WithParamInterface<Client> {
protected:
    // The base set-up has to come first, as the scripts below go to its server.
    void SetUp() override {
        BookingTest::SetUp();
        // The application's side of the payment clients' hand-backs.
        app = std::make_shared<AppDelegate>();
        Application::shared().setDelegate(app);
        WeChatClient::shared().registerApp(Bundle::main().string("wechatAppId"), "demo 2.0");
        Bundle::main().set("wechatPartnerId", "1234567890");
        // Prices are by number of travellers: for two, service 71 costs 180.00 and service 72
        // costs 50.00. The first is charged per day, the second once, and the totals in the guide
        // walk rest on that.
        const Value services = Value::array({service("71", "51", "徒步陪游", {"100.00", "180.00"}),
                                             service("72", "41", "带车接机", {"50.00", "50.00"})});
        server->scriptJson("/city/guide/lijiyuding",
                           ok(Value::object({{"guide", bookingtest::guideRecord()}, {"services", services}})));
        html("/city/jsp/guide/detail");
        html("/choice/homePage");
        html("/ticket/jsp/enable");
        html("/pages/wap/page/app/insure-detail.jsp");
        // The 20th is the busy day that both walks run into. Busy days are written with dashes,
        // chosen days without, as in 20260514.
        server->scriptJson("/personal/disbookdate",
                           ok(Value::array({Value::object({{"user_date", "2026-05-20"}, {"type", "0"}})})));
        server->scriptJson("/ticket/enable/count", ok(Value::object({{"count", "1"}})));
        // confirmAndFinish() has to be called with the id given here, since the result query must
        // carry it.
        server->scriptJson("/order15/add",
                           ok(Value::object({{"order", Value::object({{"id", "880001"}, {"cny_money", "540.00"}})}})));
        server->scriptJson("/pay/prepaywx", ok(Value::object({{"prepay_id", "wx1"},
                                                              {"nonceStr", "n"},
                                                              {"timeStamp", "1700000000"},
                                                              {"paySign", "S"}})));
        server->scriptJson("/pay/prepayali", ok(Value::object({{"payStr", "out_trade_no=\"880001\""}})));
        // createDate is a number and order_type a text here. The walk from the featured line
        // scripts them the other way round, so both forms are met.
        server->scriptJson("/order15/getPayResult",
                           ok(Value::object({{"PAY_RESULT", Value::object({{"id", "880001"},
                                                                           {"area_name", "巴黎"},
                                                                           {"days", "3"},
                                                                           {"realName", "小王"},
                                                                           {"createDate", 1778637600000},
                                                                           {"cny_money", "540.00"},
                                                                           {"order_type", "1"},
                                                                           {"status", "1"}})}})));
    }
    // Pays on the payment screen through the client under test, up to the
    // confirmation overlay.
    void payThrough(Client client, const std::shared_ptr<YTChoicePaymentViewController>& pay) {
        if (client == Client::WeChat) {
            tapText("微信支付");
            idle();
            // Stops before any answer is given when the tap sent no request or more than one. A
            // failed assertion returns from this helper only, not from the test that called it.
            ASSERT_EQ(WeChatClient::shared().payRequests().size(), 1u);
            // The traveller cancels once, then pays.
            EXPECT_TRUE(WeChatClient::shared().answerPay(-2));
            // WeChat's code -2 is a cancel and 0 a success. A cancel must not bring up the
            // overlay, and the pay button has to work again afterwards.
            EXPECT_FALSE(pay->paymentSuccView);
            tapText("微信支付");
            idle();
            EXPECT_TRUE(WeChatClient::shared().answerPay(0));
        } else {
            tapText("支付宝支付");
            idle();
            ASSERT_EQ(AlipayClient::shared().orders().size(), 1u);
            // 6001 is Alipay's code for a payment the user cancelled, 9000 the one for a payment
            // that went through.
            EXPECT_TRUE(AlipayClient::shared().answerPayment("6001"));
            idle();
            EXPECT_FALSE(pay->paymentSuccView);
            tapText("支付宝支付");
            idle();
            // The success comes in by another entry than the cancel above, so one run covers both
            // ways back from the client.
            EXPECT_TRUE(AlipayClient::shared().answerPaymentThroughApp("9000"));
        }
        ASSERT_TRUE(pay->paymentSuccView);
    }
    // The confirmation countdown and the one result query, then the success page.
    void confirmAndFinish(const char* detailClass, const char* orderId) {
        idle();
        // After nine seconds no query may have gone out, and the tenth has to send it. The two
        // steps together pin the delay; a single advance(10) would also accept a query sent too
        // early.
        advance(9);
        idle();
        EXPECT_EQ(server->requestsTo("/order15/getPayResult").size(), 0u);
        advance(1);
        idle();
        settle();
        ASSERT_EQ(server->requestsTo("/order15/getPayResult").size(), 1u);
        EXPECT_EQ(argsOf(server->requestsTo("/order15/getPayResult")[0]), Value::object({{"order_id", orderId}}));
        ASSERT_TRUE(top<YTPaySuccessViewController>());
        // Thirty more seconds would bring out a countdown that was still running or a repeated
        // query; the count has to stay at one.
        advance(30);
        idle();
        EXPECT_EQ(server->requestsTo("/order15/getPayResult").size(), 1u);
        // Only the class of the details screen is checked here. A test that cares which order is
        // shown compares the id itself afterwards.
        tapText("查看订单详情");
        EXPECT_EQ(topClass(), detailClass);
    }
};

TEST_P(BookingRoad, FromTheGuideProfileToThePaidOrder) {
    const Client client = GetParam();
    auto profile = std::make_shared<YTTravelGuideDetailViewController>();
    profile->guideDic = Value::object({{"id", "7"}});
    push(profile);
    idle();
    tapOn(profile->bookingButton);
    idle();
    settle();
    auto form = top<YTTravelReserveViewController>();
    ASSERT_TRUE(form);

    // Services, and travellers within each service's table.
    tapOn(form->addBtn);
    // Rows follow the order of the server's list: 0 is service 71 and 1 is service 72.
    tapOn(form->serviceListView->viewWithTag(BookingFormScreen::kHeaderTag + 0));
    tapOn(form->serviceListView->viewWithTag(BookingFormScreen::kHeaderTag + 1));
    // The flight field has the same row index as its service and is looked up after that row's
    // header was tapped.
    auto flight = form->serviceListView->viewWithTag(BookingFormScreen::kFlightTag + 1);
    tapOn(flight);
    driver().type("CA933", flight);
    form->tap();

    // Days: busy and past days refuse the tap (May 2026: day d is tag 605 + d).
    tapText("出行时间");
    idle();
    settle();
    auto calendar = top<YTTravelDateViewController>();
    ASSERT_TRUE(calendar);
    // The 12th lies before the pinned day and the 20th is scripted as busy. The driver's own
    // result is not looked at; what counts is that no day was added.
    for (int refused : {12, 20}) {
        driver().tap(calendar->cellButton(605 + refused));
        EXPECT_EQ(calendar->dateArray.count(), 0u) << refused;
    }
    // Days are gathered here and reach the form with the save button, unlike the featured line's
    // calendar, which answers on the first free tap.
    for (int day : {14, 15, 16}) tapOn(calendar->cellButton(605 + day));
    tapText("保存");
    EXPECT_EQ(textOf(form->dateLab), "3天");
    // Two travellers for three days: 3 times 180.00 makes 540.00 for service 71, and service 72
    // adds its 50.00 once.
    EXPECT_EQ(textOf(form->sumLab), "合计:￥590.00");

    // Free insurance on the server's page, one person per traveller.
    tapText("保单信息");
    idle();
    auto insurance = top<YTChoice_InsuranceViewController>();
    ASSERT_TRUE(insurance);
    // insurenum is the number of travellers: one at the start and one more from the add button.
    EXPECT_EQ(server->requestsTo("/pages/wap/page/app/insure-detail.jsp").at(0).query, "insuretype=0&insurenum=2");
    const std::string answer =
        R"({"ls":[{"id":"501","INSURANCE_NAME":"张三"},{"id":"502","INSURANCE_NAME":"李四"}]})";
    // Plays the part of the page's script: the persons travel as JSON inside the address the web
    // view is sent to. The form has to be in front again without a further tap.
    ASSERT_TRUE(driver().navigateWeb(bridge("sendDataFromClient", answer)));
    settle();
    ASSERT_EQ(nav->topViewController(), form);
    EXPECT_TRUE(driver().find(ViewQuery::text("李四")));

    // Contact data, then the confirmation.
    driver().type("wx_zhang", form->weixinTxt);
    form->tap();
    tapText("确认订单");
    idle();
    settle();
    auto confirm = top<YTTravelConfirmResViewController>();
    ASSERT_TRUE(confirm);
    tapText("选择优惠券");
    idle();
    ASSERT_TRUE(driver().navigateWeb(
        bridge("sendDataFromClient", R"({"qid":"q1","name":"满300减50","qtype":"101","qmoney":"50.00"})")));
    settle();
    // The coupon's qmoney of 50.00 comes off the form's 590.00.
    EXPECT_EQ(textOf(confirm->sumLab), "合计:￥540.00");
    tapText("提交订单");
    idle();
    settle();
    // The order brings together what the earlier screens collected, such as the coupon's qid and
    // the ids of the insured persons. Arrays are compared in order, so services have to follow
    // their rows and days have to run from first to last.
    const Value order = argsOf(server->requestsTo("/order15/add").at(0));
    EXPECT_EQ(order["saverTicketId"], "q1");
    EXPECT_EQ(order["game_num"], "2");
    EXPECT_EQ(order["service_ids"], Value::array({"71", "72"}));
    EXPECT_EQ(order["insurance_ids"], Value::array({"501", "502"}));
    // A flight is sent as service id, comma and number. Service 71 has none and adds no entry.
    EXPECT_EQ(order["fligt"], Value::array({"72,CA933"}));
    EXPECT_EQ(order["dates"], Value::array({"20260514", "20260515", "20260516"}));
    EXPECT_EQ(order["weixin"], "wx_zhang");

    auto pay = top<YTChoicePaymentViewController>();
    ASSERT_TRUE(pay);
    payThrough(client, pay);
    confirmAndFinish("YTOrderDetails15ViewController", "880001");
    EXPECT_EQ(top<YTOrderDetails15ViewController>()->orderID, "880001");
}

TEST_P(BookingRoad, FromTheFeaturedLinePageToThePaidOrder) {
    const Client client = GetParam();
    // The same record opens the page and comes back from the server as gameInfo. Its price table
    // ends at two travellers, and the number at the start of day makes the trip three days long.
    const Value line = Value::object({{"id", "2001"},
                                      {"userID", "1001"},
                                      {"areaCity", "330"},
                                      {"name", "巴黎三日游"},
                                      {"coverIMG", ""},
                                      {"conntry", "法国"},
                                      {"city", "巴黎"},
                                      {"day", "3天"},
                                      {"price", bookingtest::priceText({"1000.00", "1800.00"})}});
    server->scriptJson("/choice/reserveOrder",
                       ok(Value::object({{"gameInfo", Value::array({line})},
                                         {"serviceList", Value::array({service("73", "1", "本地晚餐",
                                                                               {"100.00", "150.00"})})}})));
    server->scriptJson("/choice/addOrder",
                       ok(Value::object({{"orderInfo", Value::object({{"id", "990001"}, {"cny_money", "1950.00"}})}})));
    // Scripts the path from SetUp again, with the id and amount of the line's order.
    server->scriptJson("/order15/getPayResult",
                       ok(Value::object({{"PAY_RESULT", Value::object({{"id", "990001"},
                                                                       {"area_name", "巴黎"},
                                                                       {"days", "3"},
                                                                       {"realName", "小王"},
                                                                       {"createDate", "1778637600000"},
                                                                       {"cny_money", "1950.00"},
                                                                       {"order_type", 3},
                                                                       {"status", "1"}})}})));
    auto page = std::make_shared<YTChoiceDetailViewController>();
    page->dataDic = line;
    push(page);
    idle();
    tapOn(page->bookingButton);
    idle();
    settle();
    auto form = top<YTChoiceReserve15ViewController>();
    ASSERT_TRUE(form);
    // accID is the line's userID and gameID its id. The whole object is compared, so an extra
    // argument would fail too.
    EXPECT_EQ(argsOf(server->requestsTo("/choice/reserveOrder").at(0)),
              Value::object({{"accID", "1001"}, {"gameID", "2001"}}));
    // The form starts with one traveller and so shows the first entry of the table.
    EXPECT_EQ(textOf(form->view()->viewWithTag(YTChoiceReserve15ViewController::kEscortPriceTag)), "￥1000.00");
    // The first tap goes from one traveller to two; the second finds no further price and changes
    // nothing.
    tapOn(form->addBtn);
    tapOn(form->addBtn);  // the line's table has two entries
    EXPECT_EQ(form->renshu_index, 2);
    tapOn(form->serviceListView->viewWithTag(BookingFormScreen::kHeaderTag + 0));
    // A line is priced for the whole trip: 1800.00 for two travellers plus 150.00 for the dinner,
    // with no factor for the three days.
    EXPECT_EQ(textOf(form->sumLab), "合计:￥1950.00");
    tapText("出行时间");
    idle();
    settle();
    auto calendar = top<YTChoiceDateViewController>();
    ASSERT_TRUE(calendar);
    // May 18th to 20th meets the busy 20th; the 21st to 23rd is free.
    tapOn(calendar->cellButton(605 + 18));
    EXPECT_EQ(nav->topViewController(), calendar);
    advance(2);
    tapOn(calendar->cellButton(605 + 21));
    // A free start day is the whole answer: the calendar closes by itself, with no save button to
    // tap, and the form names just the first day.
    ASSERT_EQ(nav->topViewController(), form);
    EXPECT_EQ(textOf(form->dateLab), "2026-05-21开始");
    tapText("确认订单");
    idle();
    settle();
    auto confirm = top<YTChoiceConfirmResViewController>();
    ASSERT_TRUE(confirm);
    // The confirmation holds the day without dashes, unlike the form's label, and the same text
    // goes out as start_date.
    EXPECT_EQ(confirm->dataDic["date"], "20260521");
    tapText("提交订单");
    idle();
    settle();
    EXPECT_EQ(argsOf(server->requestsTo("/choice/addOrder").at(0))["start_date"], "20260521");
    auto pay = top<YTChoicePaymentViewController>();
    ASSERT_TRUE(pay);
    payThrough(client, pay);
    confirmAndFinish("YTChoiceOrderDetailsViewController", "990001");
}

// The returned word ends the name of each test. GoogleTest refuses two parameters with the same
// name, so a further client needs a word of its own here.
INSTANTIATE_TEST_SUITE_P(Clients, BookingRoad, ::testing::Values(Client::WeChat, Client::Alipay),
                         [](const auto& info) { return info.param == Client::WeChat ? "WeChat" : "Alipay"; });

}  // namespace
