// The first-generation order screens against the sample world, as the
// traveller, the sample guide and a new account see them: each list fills
// with that account's own orders after the silent re-login (whole: city,
// days, services), the guide's lists show the travellers who booked him,
// the itinerary buttons open their itinerary, and no picture is missing.

#include <gtest/gtest.h>

#include "support/SampleOrderNumbers.h"
#include "support/TempDir.h"
#include "support/Waits.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "earlier/orders/EarlierOrdersFixture.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/http/HttpClient.h"
#include "platform/media/ImageCodec.h"
#include "platform/foundation/Dates.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "support/SamplePayment.h"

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
    void tapText(const std::string& text, int index = 0) {
        auto r = driver().tap(ViewQuery::text(text, index));
        ASSERT_TRUE(r.ok) << text << ": " << r.error;
        settleAll();
    }
    // Back to the screen under the one in front.
    void back() {
        auto r = driver().tap(ViewQuery::id("back"));
        ASSERT_TRUE(r.ok) << r.error;
        settleAll();
    }
    HttpResponse post(const std::string& path, const Value& args, const std::string& session) {
        HttpRequest req;
        req.method = "POST";
        req.url = "http://" + sample.hostPort() + path + "?agent=ABC";
        req.timeoutSeconds = testsupport::kServerWait;
        req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
                       {"Cookie", session + ";device_id=202406011200001234;clinetid=I;phone=;"}};
        req.body = formUrlEncode({{"id", "I"}, {"plainText", args.toJson()}});
        return HttpClient::sendSync(req);
    }
    static Value answer(const HttpResponse& r) { return Value::parse(r.body).value_or(Value()); }
    static std::string cookieOf(const HttpResponse& r) {
        const std::string set = r.header("Set-Cookie");
        return set.substr(0, set.find(';'));
    }
    // On a folder of its own, so what the world numbered can be read.
    testsupport::TempDir sampleDir;
    sample::SampleServer sample{0, sample::SampleServer::PortPolicy::Exact, sampleDir.path()};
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

// An account registered on the sample server before its screens open.
class SampleFirstNewAccountOrders : public SampleFirstOrders {
protected:
    static constexpr const char* kPhone = "13712345670";
    void SetUp() override {
        SampleFirstOrders::SetUp();
        const Value who = Value::object({{"phoneType", "86"}, {"phone", kPhone}});
        const std::string session = cookieOf(post("/regist/getCode", who, ""));
        Value check = who;
        check.set("code", sample::kSmsCode);
        ASSERT_EQ(answer(post("/regist/15/validCode", check, session))["errCode"], "0000");
        ASSERT_EQ(answer(post("/regist/registpwd", Value::object({{"pwd", "abc123"}}), session))["errCode"], "0000");
    }
    Value signedInUser() const override {
        return Value::object({{"uid", "0"},
                              {"user_id", kPhone},
                              {"phone", kPhone},
                              {"phoneType", "86"},
                              {"user_pw", md5Hex("abc123")}});
    }
};

// The traveller's orders: to pay with a guide who is not himself, the
// detail with its city and services; his trips with the itinerary a guide
// wrote, which opens; his rated trips.
TEST_F(SampleFirstOrders, TravellerListsAndDetailsShowWholeOrdersAndTheirItinerary) {
    open<ViewController>("YTOrderViewController");
    settleAll();
    EXPECT_EQ(topScreen(), "YTOrderViewController");
    EXPECT_TRUE(showsText("李樱"));
    EXPECT_TRUE(showsText("大阪"));
    shot("first-orders-traveller-topay");
    tapText("李樱");
    EXPECT_EQ(topScreen(), "YTOrderDetailsViewController");
    // Three walking days for two, one pick-up.
    EXPECT_TRUE(showsText("共2人"));
    EXPECT_TRUE(showsText("共1次"));
    shot("first-orders-traveller-detail");
    back();
    tapText("已评价");
    EXPECT_TRUE(showsText("王小九"));
    shot("first-orders-traveller-rated");

    open<ViewController>("YTOrderTwoViewController");
    settleAll();
    EXPECT_TRUE(showsText("王小九"));
    shot("first-trips-traveller");
    tapText("王小九");
    EXPECT_EQ(topScreen(), "YTOrderDetailsTwoViewController");
    EXPECT_TRUE(showsText("已付款"));
    EXPECT_TRUE(showsText("徒步服务") || showsText("带车服务"));
    shot("first-trips-traveller-detail");
    back();
    tapText("查看行程");
    EXPECT_EQ(topScreen(), "YTSeeTripViewController");
    EXPECT_FALSE(toastShows("订单不存在"));
    EXPECT_TRUE(driver().find(ViewQuery::id("tripItems0")) != nullptr);
    shot("first-trips-traveller-itinerary");

    open<ViewController>("YTOrderThreeViewController");
    settleAll();
    EXPECT_TRUE(showsText("订单编号：" + testsupport::sampleOrderNumberIn(sampleDir.path(), "790001")));
    EXPECT_EQ(missingImageNames(), std::vector<std::string>{});
    shot("first-bookings-traveller");
}

// The sample guide: his orders are the travellers', never his own; "修改行程"
// and the detail's "查看行程" open the itinerary; his guests are travellers.
TEST_F(SampleFirstGuideOrders, GuideListsShowHisTravellersAndTheItineraryButtonsOpen) {
    open<ViewController>("YTGuidOrderViewController", Value::object({{"isTrip", false}}));
    settleAll();
    EXPECT_TRUE(showsText("旅行者小云"));
    EXPECT_FALSE(showsText("王小九"));
    shot("first-orders-guide");
    tapText("修改行程");
    EXPECT_EQ(topScreen(), "YTFormulateTripViewController");
    EXPECT_FALSE(toastShows("订单不存在"));
    shot("first-orders-guide-change-itinerary");
    back();
    tapText("旅行者小云");
    EXPECT_EQ(topScreen(), "YTGuidOrderDetailsViewController");
    shot("first-orders-guide-detail");
    if (showsText("查看行程")) {
        tapText("查看行程");
        EXPECT_EQ(topScreen(), "YTSeeTripViewController");
        EXPECT_FALSE(toastShows("订单不存在"));
    }

    open<ViewController>("YTGuidOrderTwoViewController");
    settleAll();
    EXPECT_TRUE(showsText("旅行者小云"));
    shot("first-orders-guide-two");
    open<ViewController>("YTGuideGuestViewController");
    settleAll();
    EXPECT_TRUE(showsText("旅行者小云"));
    shot("first-guests-guide");
    // The guest's card: the address given with the order.
    tapText("旅行者小云");
    EXPECT_TRUE(showsText("traveller5001@example.com"));
    shot("first-guests-guide-card");
    EXPECT_EQ(missingImageNames(), std::vector<std::string>{});

    // He buys nothing from himself.
    open<ViewController>("YTOrderViewController");
    settleAll();
    EXPECT_FALSE(showsText("王小九"));
    EXPECT_TRUE(showsText("暂无数据"));
    shot("first-orders-guide-as-traveller");
}

// The texts of each row (table or collection cell) the screen in front shows.
std::vector<std::vector<std::string>> rowTexts(const ViewPtr& root) {
    std::vector<std::vector<std::string>> rows;
    std::function<void(const ViewPtr&, std::vector<std::string>*)> walk = [&](const ViewPtr& v,
                                                                             std::vector<std::string>* row) {
        if (!v || v->isHidden()) return;
        if (!row && (std::dynamic_pointer_cast<TableViewCell>(v) || std::dynamic_pointer_cast<CollectionViewCell>(v))) {
            rows.emplace_back();
            for (const auto& s : v->subviews()) walk(s, &rows.back());
            return;
        }
        if (row) {
            if (auto l = std::dynamic_pointer_cast<Label>(v)) row->push_back(l->text());
            if (auto f = std::dynamic_pointer_cast<TextField>(v)) row->push_back(f->text());
        }
        for (const auto& s : v->subviews()) walk(s, row);
    };
    walk(root, nullptr);
    return rows;
}

// The row holding a text that contains `mark`; empty when none does.
std::vector<std::string> rowWith(const std::vector<std::vector<std::string>>& rows, const std::string& mark) {
    for (const auto& r : rows)
        for (const auto& t : r)
            if (t.find(mark) != std::string::npos) return r;
    return {};
}

// An order of transfers alone over two days, booked and paid on the current
// screens, is two days in his list ("x2天") and among his guests ("共2天"),
// as its receipt counts it.
TEST_F(SampleFirstGuideOrders, AnOrderOfTransfersAloneIsItsDaysInHisListAndHisGuests) {
    const std::string traveller = cookieOf(post("/login",
                                                Value::object({{"phoneType", "86"}, {"phone", sample::kTravellerPhone},
                                                               {"pwd", "123456"}, {"type", "plain"}, {"jiguangCode", ""}}),
                                                ""));
    const double first = addDays(currentDate(), 44);
    const Value made = answer(post("/order15/add",
                                   Value::object({{"serve_uid", "1001"}, {"game_num", "2"}, {"phone", "13700000000"},
                                                  {"service_ids", Value::array({"10013"})},
                                                  {"dates", Value::array({formatDate(first, "yyyyMMdd"),
                                                                          formatDate(addDays(first, 1), "yyyyMMdd")})},
                                                  {"fligt", Value::array()}}),
                                   traveller));
    ASSERT_EQ(made["errCode"], "0000") << made.toJson();
    const std::string id = made["respBody"]["order"]["id"].stringValue();
    const std::string handoff = testsupport::handoffOf(answer(post("/pay/prepaywx", Value::object({{"orderid", id}}), traveller)));
    ASSERT_TRUE(testsupport::answerOnServicePage(sample.hostPort(), handoff));
    ASSERT_EQ(answer(post("/order15/getPayResult", Value::object({{"order_id", id}}), traveller))["errCode"], "0000");

    open<ViewController>("YTGuidOrderViewController", Value::object({{"isTrip", false}}));
    settleAll();
    const auto row = rowWith(rowTexts(nav->topViewController()->view()), formatDate(first, "yyyy-MM-dd将开始的旅程"));
    ASSERT_FALSE(row.empty());
    EXPECT_NE(std::find(row.begin(), row.end(), "x2天"), row.end()) << testing::PrintToString(row);
    shot("first-orders-guide-transfers-alone");

    open<ViewController>("YTGuideGuestViewController");
    settleAll();
    const auto guest = rowWith(rowTexts(nav->topViewController()->view()), formatDate(first, "MM月dd日开始"));
    ASSERT_FALSE(guest.empty());
    EXPECT_NE(std::find(guest.begin(), guest.end(), "共2天"), guest.end()) << testing::PrintToString(guest);
}

// A new account has its own orders to pay and trips, and no guide's lists.
TEST_F(SampleFirstNewAccountOrders, ANewAccountHasItsOrdersAndNoGuidesLists) {
    open<ViewController>("YTOrderViewController");
    settleAll();
    EXPECT_TRUE(showsText("李樱"));
    shot("first-orders-new-topay");
    open<ViewController>("YTOrderTwoViewController");
    settleAll();
    EXPECT_TRUE(showsText("王小九"));
    shot("first-trips-new");
    open<ViewController>("YTGuidOrderViewController", Value::object({{"isTrip", false}}));
    settleAll();
    EXPECT_TRUE(showsText("这里暂时还没有订单哦"));
    EXPECT_FALSE(showsText("旅行者小云"));
    shot("first-orders-new-guide-side");
    open<ViewController>("YTGuideGuestViewController");
    settleAll();
    EXPECT_TRUE(showsText("暂无数据"));
    shot("first-guests-new");
}

}  // namespace
