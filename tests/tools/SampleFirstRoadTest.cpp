// The first-generation booking road against the sample world itself, as a
// person running the program meets it: the city page shows the sample's
// guides and places, the profile its comments, photos and prices, the
// services page prices from the city's tables, the server charges what the
// screen showed, and no picture the screens name is missing.

#include <gtest/gtest.h>

#include "SampleData.h"
#include "SampleServer.h"
#include "earlier/booking/YTBeforeBookingViewController.h"
#include "earlier/booking/YTCalendarViewController.h"
#include "earlier/booking/YTContactInformationViewController.h"
#include "earlier/booking/YTDetailedViewController.h"
#include "earlier/booking/YTFigureDetailsViewController.h"
#include "earlier/booking/YTSelectPaymentViewController.h"
#include "earlier/booking/YTServiceViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/media/ImageCodec.h"
#include "platform/services/AlipayClient.h"
#include "support/SampleFirstScreens.h"

using namespace plat;

namespace {

using SampleFirstRoad = testsupport::SampleFirstScreensTest;

TEST_F(SampleFirstRoad, CityToPaidOrderOnTheSampleWorld) {
    const Value city = tokyo();
    ASSERT_FALSE(city["area_money"].stringValue().empty());
    open("YTDetailedViewController", Value::object({{"dataDic", city}}));
    settleAll();
    auto cityPage = top<YTDetailedViewController>();
    ASSERT_TRUE(cityPage);
    EXPECT_EQ(cityPage->groomsArray.count(), 3u);
    ASSERT_EQ(cityPage->guidesArray.count(), 1u);
    EXPECT_TRUE(shows("王小九"));
    shot("sample_city");

    tapOn(reveal(ViewQuery::tagged(600)));
    settleAll();
    auto profile = top<YTFigureDetailsViewController>();
    ASSERT_TRUE(profile);
    // The sample's twelve comments and the sample traveller's three rated trips with him.
    EXPECT_EQ(profile->comNumStr, "15");
    EXPECT_EQ(profile->marvellousArray.count(), 4u);
    EXPECT_EQ(profile->cityDic["area_name"].stringValue(), "东京");
    // Prices of the services section come from the city's tables.
    ASSERT_TRUE(profile->tigongView);
    auto rowText = [&](int i) {
        auto row = profile->tigongView->viewWithTag(880 + i);
        auto label = row ? row->viewWithTagAs<Label>(6501) : nullptr;
        return label ? label->text() : std::string();
    };
    EXPECT_EQ(rowText(0), "￥450.00--￥700.00/天");
    EXPECT_EQ(rowText(2), "￥250.00/次");
    shot("sample_profile");

    tapText("预定行程");
    auto booking = top<YTSelectPaymentViewController>();
    ASSERT_TRUE(booking);
    shot("sample_booking");
    tapText("我需要徒步向导服务");
    auto servicesPage = top<YTServiceViewController>();
    ASSERT_TRUE(servicesPage);
    shot("sample_services");
    ASSERT_TRUE(tapId("dateBox"));
    auto calendar = top<YTCalendarViewController>();
    ASSERT_TRUE(calendar);
    settleAll();
    // Two free days of the month shown.
    ASSERT_EQ(pickFreeDays(calendar, 2), 2);
    tapOn(calendar->nav_rightBtn);
    ASSERT_EQ(top<YTServiceViewController>(), servicesPage);
    ASSERT_TRUE(tapId("plus"));
    EXPECT_EQ(textOf(servicesPage->nomeyLab3), "￥1000.00");  // 2 days x 500.00 for two travellers in Tokyo
    tapText("确定");
    ASSERT_EQ(top<YTSelectPaymentViewController>(), booking);

    tapText("填写我的联系方式");
    auto contact = top<YTContactInformationViewController>();
    ASSERT_TRUE(contact);
    driver().type("E1234567", contact->passportTxt);
    driver().type("13700000000", contact->phoneTxt);
    driver().type("yun_wx", contact->weixinTxt);
    driver().type("yun@example.travel", contact->emailTxt);
    settle();
    tapOn(contact->fasongBtn);
    ASSERT_EQ(top<YTSelectPaymentViewController>(), booking);

    tapText("去付款");
    settleAll();
    ASSERT_TRUE(top<YTBeforeBookingViewController>());
    // The server charged what the screen showed.
    EXPECT_EQ(booking->orderDic["cny_money"].stringValue(), "1000.00");
    EXPECT_EQ(booking->orderDic["area_name"].stringValue(), "东京");
    shot("sample_notice");
    tapText("同意,下一步");
    ASSERT_EQ(top<YTSelectPaymentViewController>(), booking);
    tapText("支付宝付款");
    settleAll();
    ASSERT_EQ(AlipayClient::shared().orders().size(), 1u);
    EXPECT_TRUE(AlipayClient::shared().answerPayment("9000"));
    settle();
    advance(10);
    settleAll();
    advance(30);
    settleAll();
    auto placed = nav->topViewController();
    ASSERT_TRUE(placed);
    EXPECT_TRUE(placed->className() == "PlacedStandIn" || placed->className() == "YTOrderSuccessViewController")
        << placed->className();
    shot("sample_placed");

    // Every picture these screens asked for is in the resources.
    EXPECT_EQ(missingImageNames(), std::vector<std::string>{});
}

}  // namespace
