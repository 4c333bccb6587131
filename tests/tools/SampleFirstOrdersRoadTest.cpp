// The first-generation order screens against the sample world: each list of
// either side fills from the sample's orders after the silent re-login, a row
// opens its detail, and no picture these screens name is missing.

#include <gtest/gtest.h>

#include "SampleData.h"
#include "SampleServer.h"
#include "earlier/orders/EarlierOrdersFixture.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/media/ImageCodec.h"

using namespace plat;

namespace {

class SampleFirstOrders : public earliertest::EarlierOrdersTest {
protected:
    void SetUp() override {
        EarlierOrdersTest::SetUp();
        Bundle::main().set("baseUrl", sample.hostPort());
        clearImageCache();
    }
    void settleAll() {
        for (int i = 0; i < 3; ++i) {
            idle();
            settle();
        }
    }
    // Whether the screen in front shows the text somewhere in its view tree.
    bool showsText(const std::string& text) { return driver().find(ViewQuery::text(text)) != nullptr; }
    std::string topScreen() { return driver().screen()["top"].stringValue(); }
    sample::SampleServer sample;
};

class SampleFirstGuideOrders : public SampleFirstOrders {
protected:
    Value signedInUser() const override {
        return Value::object({{"uid", "1001"},
                              {"user_id", sample::kGuidePhone},
                              {"phone", sample::kGuidePhone},
                              {"phoneType", "86"},
                              {"accType", "1"},
                              {"user_pw", md5Hex(sample::kGuidePassword)}});
    }
};

TEST_F(SampleFirstOrders, TravellerListsAndADetailShowTheSampleOrders) {
    open<ViewController>("YTOrderViewController");
    settleAll();
    EXPECT_EQ(topScreen(), "YTOrderViewController");
    EXPECT_TRUE(showsText("王小九"));
    ASSERT_TRUE(driver().tap(ViewQuery::text("王小九")).ok);
    settleAll();
    EXPECT_EQ(topScreen(), "YTOrderDetailsViewController");
    EXPECT_TRUE(showsText("790001"));

    open<ViewController>("YTOrderTwoViewController");
    settleAll();
    EXPECT_TRUE(showsText("王小九"));
    open<ViewController>("YTOrderThreeViewController");
    settleAll();
    EXPECT_TRUE(showsText("订单编号：790001"));
    EXPECT_EQ(missingImageNames(), std::vector<std::string>{});
}

TEST_F(SampleFirstGuideOrders, GuideListsAndGuestsShowTheSampleOrders) {
    open<ViewController>("YTGuidOrderViewController", Value::object({{"isTrip", false}}));
    settleAll();
    EXPECT_TRUE(showsText("旅行者小云"));
    open<ViewController>("YTGuidOrderTwoViewController");
    settleAll();
    EXPECT_TRUE(showsText("旅行者小云"));
    open<ViewController>("YTGuideGuestViewController");
    settleAll();
    EXPECT_TRUE(showsText("王小明"));
    EXPECT_EQ(missingImageNames(), std::vector<std::string>{});
}

}  // namespace
