// The first-generation booking road as a person walks it: native city page,
// native guide profile, "预定行程", the booking page with its services page,
// calendar and contact form, "去付款", the notice, the payment panel, the
// countdown and the one result query, then the order-placed page.

#include <gtest/gtest.h>

#include "earlier/booking/EarlierBookingFixture.h"
#include "earlier/booking/YTBeforeBookingViewController.h"
#include "earlier/booking/YTCalendarViewController.h"
#include "earlier/booking/YTContactInformationViewController.h"
#include "earlier/booking/YTDetailedViewController.h"
#include "earlier/booking/YTFigureDetailsViewController.h"
#include "earlier/booking/YTSelectPaymentViewController.h"
#include "earlier/booking/YTServiceViewController.h"
#include "platform/services/AlipayClient.h"
#include "platform/ui/Alert.h"

using namespace plat;
using earliertest::EarlierBookingTest;

namespace {

// Scripts the answers for the city, guide, busy-day, order, prepay and pay-result requests before
// the first page opens. The values are meant to be followed through the walk: guide 7, area 33 and
// order 990001 all turn up again in later pages or requests.
class EarlierBookingRoad : public EarlierBookingTest {
protected:
    void SetUp() override {
        EarlierBookingTest::SetUp();
        Value g = earliertest::guide();
        server->scriptJson("/guide/getAll",
                           ok(Value::object({{"grooms", Value::array({Value::object({{"gr_img", ""},
                                                                                     {"gr_name", "卢浮宫"},
                                                                                     {"gr_content", "世界上最大的博物馆之一。"}})})},
                                             {"guides", Value::array({g})}})));
        server->scriptJson("/area/getArea", ok(earliertest::city()));
        // present_title is given here but not by guide(), the row the city page lists, so finding
        // it on the profile shows that the page took in this answer and did not stay with the row
        // it was opened from.
        server->scriptJson("/guide/detail",
                           ok(Value::object({{"guide", Value::object({{"uid", "7"}, {"realName", "小王"}, {"accType", "1"},
                                                                      {"present_title", "巴黎的小王"}, {"back_order", "2"}})},
                                             {"comNum", "3"},
                                             {"comments", Value::array({Value::object({{"com_creatorName", "张先生"},
                                                                                       {"com_content", "非常好"},
                                                                                       {"com_level", "4.5"},
                                                                                       {"com_createDate", "1778637600999"}})})},
                                             {"photos", Value::array({Value::object({{"img", ""}})})},
                                             {"service", earliertest::services()}})));
        // One busy day, two days after the first day the walk picks, so the calendar has a
        // disabled cell next to the selectable ones.
        server->scriptJson("/personal/disbookdate", ok(Value::array({Value::object({{"user_date", "2026-05-16"}, {"type", "1"}})})));
        server->scriptJson("/order/add", ok(Value::object({{"order", Value::object({{"id", "990001"}, {"cny_money", "900.00"}})}})));
        server->scriptJson("/pay/prepayali", ok(Value::object({{"payStr", "out_trade_no=\"990001\"&sign=\"s\""}})));
        // The body holds an unrelated key on purpose: a success code without any payment status in
        // the body is still enough for the walk to reach the order-placed page.
        server->scriptJson("/order/getPayResult", ok(Value::object({{"whatever", "1"}})));
    }
};

TEST_F(EarlierBookingRoad, CityToOrderPlaced) {
    open("YTDetailedViewController", Value::object({{"dataDic", earliertest::city()}}));
    shot("road_city");
    auto cityPage = top<YTDetailedViewController>();
    ASSERT_TRUE(cityPage);
    ASSERT_EQ(cityPage->guidesArray.count(), 1u);
    tapOn(reveal(ViewQuery::tagged(600)));
    auto profile = top<YTFigureDetailsViewController>();
    ASSERT_TRUE(profile);
    idle();
    settle();
    shot("road_profile");
    EXPECT_EQ(profile->guideDic["present_title"].stringValue(), "巴黎的小王");
    tapText("预定行程");
    auto booking = top<YTSelectPaymentViewController>();
    ASSERT_TRUE(booking);
    // The count matches the four flags tp_run, tp_car, pp_run and pp_car, which services() sets to
    // "1" by default.
    EXPECT_EQ(booking->fuWuAry.count(), 4u);
    EXPECT_EQ(booking->cityDic["area_id"].stringValue(), "33");
    shot("road_booking");

    tapText("我需要徒步向导服务");
    auto servicesPage = top<YTServiceViewController>();
    ASSERT_TRUE(servicesPage);
    ASSERT_TRUE(tapId("dateBox"));
    auto calendar = top<YTCalendarViewController>();
    ASSERT_TRUE(calendar);
    idle();
    settle();
    // May 2026 begins on a Friday: the 14th is cell 19 (tag 619).
    ASSERT_TRUE(calendar->cell(19));
    // A cell's number is the day plus 5, for the five weekdays from Sunday to Thursday before the
    // 1st: 14 + 5 = 19, and the busy 16th is 16 + 5 = 21.
    EXPECT_EQ(textOf(calendar->cell(19)->viewWithTag(1)), "14");
    EXPECT_FALSE(calendar->cell(21)->isEnabled());  // the guide's busy 16th
    tapOn(calendar->cell(19));
    // Cell 20 is the 15th, so the two taps pick neighbouring days and stop just short of the busy
    // one.
    tapOn(calendar->cell(20));
    shot("road_calendar");
    tapOn(calendar->nav_rightBtn);
    // Comparing the page objects, not just their class, shows that the calendar went back to the
    // waiting services page and did not open a new one.
    ASSERT_EQ(top<YTServiceViewController>(), servicesPage);
    // One tap makes it two travellers, which moves the price to the second entry of the tprun
    // table in cityMoney(): 450.00 a day, where the first entry is 400.00.
    ASSERT_TRUE(tapId("plus"));
    EXPECT_EQ(textOf(servicesPage->nomeyLab3), "￥900.00");  // 2 days x 450.00 for two travellers
    shot("road_services");
    tapText("确定");
    ASSERT_EQ(top<YTSelectPaymentViewController>(), booking);
    EXPECT_EQ(textOf(booking->nomeyLab), "￥900.00");
    EXPECT_TRUE(shows("共2天 共2人"));
    EXPECT_TRUE(shows("2026年05月14日开始"));

    tapText("填写我的联系方式");
    auto contact = top<YTContactInformationViewController>();
    ASSERT_TRUE(contact);
    driver().type("E1234567", contact->passportTxt);
    driver().type("13700000000", contact->phoneTxt);
    driver().type("lilei_wx", contact->weixinTxt);
    driver().type("lilei@example.travel", contact->emailTxt);
    settle();
    tapOn(contact->fasongBtn);
    ASSERT_EQ(top<YTSelectPaymentViewController>(), booking);
    // The booking page shows the signed-in account's own phone and name, from signedInUser(). The
    // number typed into the form is the spare one, 13700000000, and that is the one the order
    // carries as "phone".
    EXPECT_TRUE(shows("13800000000"));
    EXPECT_TRUE(shows("李雷"));
    shot("road_booking_filled");

    tapText("去付款");
    idle();
    const auto adds = server->requestsTo("/order/add");
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_FALSE(adds[0].queryParam("agent").empty());
    // The whole set of arguments is compared, so an extra or missing key fails too. Services that
    // were not booked go out as empty texts and are not left out, and the picked days are joined
    // by a comma in the form yyyyMMdd. The "agent" value is checked apart from these, as a query
    // parameter.
    EXPECT_EQ(argsOf(adds[0]), Value::object({{"serve_uid", "7"},
                                              {"area_id", "33"},
                                              {"tp_run_date", "20260514,20260515"},
                                              {"tp_run_num", "2"},
                                              {"tp_car_date", ""},
                                              {"tp_car_num", ""},
                                              {"serve_pp_date", ""},
                                              {"pp_num", ""},
                                              {"passportNo", "E1234567"},
                                              {"phone", "13700000000"},
                                              {"weixin", "lilei_wx"},
                                              {"email", "lilei@example.travel"},
                                              {"remark", ""},
                                              {"saverTicketId", ""}}));
    settle();
    ASSERT_TRUE(top<YTBeforeBookingViewController>());
    shot("road_notice");
    tapText("同意,下一步");
    // Agreeing to the notice returns to the same booking page, which now has paymentstats at 2 and
    // shows the payment panel. The order was already added before the notice came up.
    ASSERT_EQ(top<YTSelectPaymentViewController>(), booking);
    EXPECT_EQ(booking->paymentstats, 2);
    EXPECT_EQ(textOf(booking->nomeyLab3), "￥900.00");
    shot("road_panel");

    tapText("支付宝付款");
    idle();
    ASSERT_EQ(AlipayClient::shared().orders().size(), 1u);
    EXPECT_EQ(AlipayClient::shared().orders()[0].scheme, "yuntuxingqiu");
    // 9000 is the result status Alipay gives for a completed payment. The app does not go straight
    // on from it: it puts up an overlay that counts down from 10 before asking its own server.
    EXPECT_TRUE(AlipayClient::shared().answerPayment("9000"));
    settle();
    ASSERT_TRUE(booking->paymentSuccView);
    EXPECT_EQ(textOf(booking->shijianLab), "支付结果确认中\n10");
    shot("road_countdown");
    advance(9);  // nine and a half seconds after the overlay came
    idle();
    EXPECT_EQ(textOf(booking->shijianLab), "支付结果确认中\n1");
    // With the label at 1 the server must not have been asked yet. The remaining half second
    // brings the time to ten seconds, where the count runs out and the query goes out.
    EXPECT_TRUE(server->requestsTo("/order/getPayResult").empty());
    advance(0.5);
    idle();
    settle();
    const auto queries = server->requestsTo("/order/getPayResult");
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(argsOf(queries[0]), Value::object({{"order_id", "990001"}}));
    // Half a minute more must not bring a second query, so the countdown has to be stopped once it
    // has run out, not merely hidden.
    advance(30);
    idle();
    EXPECT_EQ(server->requestsTo("/order/getPayResult").size(), 1u);
    auto placed = nav->topViewController();
    ASSERT_TRUE(placed);
    // Which class stands here depends on whether the order screens registered their own page
    // before the fixture looked, so both names are accepted and the real one is printed on
    // failure.
    EXPECT_EQ(placed->className() == "PlacedStandIn" || placed->className() == "YTOrderSuccessViewController", true)
        << placed->className();
    if (auto standIn = std::dynamic_pointer_cast<earliertest::PlacedStandIn>(placed))
        EXPECT_EQ(standIn->guideDic["id"].stringValue(), "990001");
    // The overlay has to be let go when the booking page moves on, or it would still cover that
    // page on the way back.
    EXPECT_FALSE(booking->paymentSuccView);
    shot("road_placed");
}

}  // namespace
