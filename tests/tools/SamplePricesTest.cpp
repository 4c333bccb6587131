// Nothing is free on the sample server: every path of both generations that
// keeps a price (services, featured and free-travel lines) or sets an order's
// amount takes only amounts above 0, and keeps nothing of a call that sends
// another; every booking path refuses a number of travellers its line (or
// service) names no price for, and books nothing.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SampleData.h"
#include "SampleServer.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Value.h"
#include "rules/Money.h"
#include "support/SampleKeptWorld.h"
#include "support/SampleWorldCalls.h"

using plat::Value;

namespace {

class SamplePrices : public testsupport::SampleWorldCalls {
protected:
    void SetUp() override {
        SampleWorldCalls::SetUp();
        traveller = (logIn(sample::kTravellerPhone), lastCookie);
        guide = (logIn(sample::kGuidePhone), lastCookie);
    }
    Value world() { return testsupport::keptWorld(folder.path() + "/world"); }
    // All a price path could change: the world, and the first screens' free-travel lines the module keeps.
    std::string everythingKept() {
        return world().toJson() + fetch("/arealine/guide/all/list?guide_uid=1001").body +
               post("/arealine/detail?line_id=5001", Value(), guide).toJson();
    }
    static std::string day(int ahead) {
        return plat::formatDate(plat::addDays(plat::currentDate(), ahead), "yyyyMMdd");
    }
    // Guide 1001's featured line of that name (the first one for none), and
    // the service of that title, as travellers are offered them.
    std::string lineOf1001(const std::string& name = {}) {
        const Value page = post("/choice/getGameList", Value::object({{"pageSize", "100"}, {"pageNO", "1"}}));
        for (const auto& l : page["respBody"]["gameInfo"].items())
            if (l["userID"] == "1001" && (name.empty() || l["name"] == name)) return l["id"].stringValue();
        return {};
    }
    std::string serviceTitled(const std::string& title) {
        const Value offer = post("/city/guide/lijiyuding?guide_id=1001", Value::object())["respBody"];
        for (const auto& s : offer["services"].items())
            if (s["SERVICE_TITLE"] == title) return s["ID"].stringValue();
        return {};
    }
    // A featured line and a service of guide 1001's priced for one traveller
    // alone, as travellers are offered them.
    void addOffersForOne(std::string& line, std::string& service) {
        ASSERT_EQ(post("/choiceManage/addGame?agent=ABC",
                       Value::object({{"game_title", "一人小径"}, {"game_content", "只为一人"}, {"cover_img", ""},
                                      {"game_img", ""}, {"game_day", "1"}, {"game_prices", R"({"price":["500"]})"}}),
                       guide)["errCode"],
                  "0000");
        ASSERT_EQ(post("/service15/addService?agent=ABC",
                       Value::object({{"serviceTitle", "一人陪游"}, {"serviceType", "51"}, {"serviceContent", "只为一人"},
                                      {"serviceImg", ""}, {"price", R"({"price":["300"]})"}}),
                       guide)["errCode"],
                  "0000");
        line = lineOf1001("一人小径");
        service = serviceTitled("一人陪游");
        ASSERT_FALSE(line.empty());
        ASSERT_FALSE(service.empty());
    }
    size_t ordersOfTraveller() {
        size_t n = 0;
        const Value kept = world();
        for (const auto& [id, o] : kept["orders"].members()) n += o["buyer"] == sample::kTravellerUid;
        return n;
    }

    // Every path that keeps a price, or sets an order's amount, with the
    // arguments that send one.
    struct PricePath {
        std::string path;
        std::function<Value(const std::string&)> args;
        bool amount;  // an amount, else a price table
    };
    static std::vector<PricePath> pricePaths(const std::string& line) {
        auto service = [](const std::string& price) {
            return Value::object({{"serviceTitle", "徒步陪游"}, {"serviceType", "51"}, {"serviceContent", "一天"},
                                  {"serviceImg", ""}, {"price", price}});
        };
        auto featured = [](const std::string& price) {
            return Value::object({{"game_title", "老街散步"}, {"game_content", "一个下午"}, {"cover_img", ""},
                                  {"game_img", ""}, {"game_day", "1"}, {"game_prices", price}});
        };
        auto freeTravel = [](const std::string& price) {
            return Value::object({{"line_title", "一日漫步"}, {"line_content", "老城区"}, {"day", "1"},
                                  {"line_detail", Value::array({Value::array({"浅草寺"})})}, {"price", price}});
        };
        auto with = [](Value args, const char* key, const std::string& value) {
            args.set(key, value);
            return args;
        };
        return {
            {"/service15/addService", service, false},
            {"/service15/updateService", [=](const std::string& p) { return with(service(p), "serviceId", "10013"); }, false},
            {"/choiceManage/addGame", featured, false},
            {"/choiceManage/updateGame", [=](const std::string& p) { return with(featured(p), "game_id", line); }, false},
            {"/arealine/add", freeTravel, false},
            {"/arealine/update", [=](const std::string& p) { return with(freeTravel(p), "line_id", "5001"); }, false},
            {"/order15/setPrice",
             [](const std::string& p) { return Value::object({{"orderid", "770001"}, {"price", p}}); }, true},
        };
    }
    // The answer of "/order15/setPrice" says whether it set the price.
    static bool accepted(const PricePath& p, const Value& a) {
        return a["errCode"] == "0000" && (!p.amount || a["respBody"]["setPrice"].intValue() == 1);
    }

    std::string traveller, guide;
};

// Every path that keeps a price or sets an amount takes one above 0, and
// refuses 0, a negative amount, an empty one and a table of none; nothing of
// the refused call is kept.
TEST_F(SamplePrices, EveryPathThatKeepsAPriceOrSetsAnAmountRefusesOneThatIsNotAbove0) {
    post("/personal/queryOrderdetail?agent=ABC", Value::object({{"order_id", "770001"}}), traveller);  // the sample orders
    const std::string line = lineOf1001();
    ASSERT_FALSE(line.empty());
    const std::vector<PricePath> paths = pricePaths(line);
    const std::vector<std::string> tables = {
        R"({"price":["0"]})",        R"({"price":["0.00"]})",     R"({"price":["300","0","500"]})",
        R"({"price":["-5"]})",       R"({"price":["-0.01"]})",    R"({"price":[""]})",
        R"({"price":["300",""]})",   R"({"price":[]})",           "0",
    };
    const std::vector<std::string> amounts = {"0", "0.00", "0.001", "-5", "-0.01", "", " "};
    for (const auto& p : paths) {
        SCOPED_TRACE(p.path);
        const Value kept = post(p.path + "?agent=ABC", p.args(p.amount ? "450" : R"({"price":["300","500","700"]})"), guide);
        EXPECT_TRUE(accepted(p, kept)) << kept.toJson();
        for (const auto& bad : p.amount ? amounts : tables) {
            SCOPED_TRACE(bad);
            const std::string before = everythingKept();
            const Value answer = post(p.path + "?agent=ABC", p.args(bad), guide);
            EXPECT_FALSE(accepted(p, answer)) << answer.toJson();
            EXPECT_EQ(everythingKept(), before) << "nothing of it is kept";
        }
    }
    EXPECT_EQ(post("/personal/queryOrderdetail?agent=ABC", Value::object({{"order_id", "770001"}}), traveller)["respBody"]
                  ["ls"]["cny_money"],
              "450.00");
}

// A booking of more travellers than its line (or service) names a price for
// is refused on every booking path, and books nothing; as many as it is
// priced for are booked at the line's price.
TEST_F(SamplePrices, EveryBookingPathRefusesMoreTravellersThanItsLineIsPricedFor) {
    std::string forOne, serviceForOne;
    ASSERT_NO_FATAL_FAILURE(addOffersForOne(forOne, serviceForOne));
    // Each booking taken on a day of its own: a day booked is held.
    auto lineOrder = [&](const std::string& line, int travellers, int ahead = 25) {
        return Value::object({{"areaLine_id", line}, {"game_num", std::to_string(travellers)}, {"start_date", day(ahead)},
                              {"service_ids", Value::array()}, {"phone", sample::kTravellerPhone}});
    };
    // The first screens' form names its travellers as the insurance page kept them.
    auto firstLineOrder = [&](const std::string& line, int travellers, int ahead = 25) {
        Value persons = Value::array();
        for (int i = 0; i < travellers; ++i) persons.push(Value::object({{"INSURANCE_NAME", "游客" + std::to_string(i)}}));
        const Value kept = post("/orderInsurance/save", Value::object({{"ls", persons}}), traveller);
        EXPECT_EQ(kept["errCode"], "0000") << kept.toJson();
        Value insured = Value::array();
        for (const auto& p : kept["respBody"]["ls"].items()) insured.push(p["id"]);
        return Value::object({{"game_id", line}, {"game_num", std::to_string(travellers)}, {"start_date", day(ahead)},
                              {"insurance_ids", insured}});
    };
    auto serviceOrder = [&](int travellers, int ahead = 25) {
        return Value::object({{"serve_uid", "1001"}, {"game_num", std::to_string(travellers)},
                              {"service_ids", Value::array({serviceForOne})}, {"dates", Value::array({day(ahead)})},
                              {"phone", sample::kTravellerPhone}, {"fligt", Value::array()}});
    };
    const std::vector<RefusedCall> cases = {
        {"a line priced for 1, booked for 2", "/choice/addOrder?agent=ABC", lineOrder(forOne, 2), "人数超过线路限制"},
        {"a line priced for 4, booked for 5", "/choice/addOrder?agent=ABC", lineOrder("2001", 5), "人数超过线路限制"},
        {"a line priced for 1, booked for 4 on the first screens", "/seline/add?agent=ABC", firstLineOrder(forOne, 4),
         "人数超过线路限制"},
        {"a line priced for 1, booked for 2 on the first screens", "/seline/add?agent=ABC", firstLineOrder(forOne, 2),
         "人数超过线路限制"},
        {"a service priced for 1, booked for 2", "/order15/add?agent=ABC", serviceOrder(2), "服务不可预订"},
    };
    const size_t before = ordersOfTraveller();
    for (const auto& c : cases) {
        expectRefused(c, traveller, "0203");
        EXPECT_EQ(ordersOfTraveller(), before) << c.what << ": nothing is booked";
    }
    // One traveller: the line's price (with the tickets the first screens' form includes).
    const Value line = post("/choice/addOrder?agent=ABC", lineOrder(forOne, 1), traveller);
    EXPECT_EQ(line["respBody"]["orderInfo"]["cny_money"], "500.00") << line.toJson();
    const Value first = post("/seline/add?agent=ABC", firstLineOrder(forOne, 1, 35), traveller);
    EXPECT_EQ(first["respBody"]["order"]["cny_money"], "620.00") << first.toJson();
    const Value walk = post("/order15/add?agent=ABC", serviceOrder(1, 45), traveller);
    EXPECT_EQ(walk["respBody"]["order"]["cny_money"], "300.00") << walk.toJson();
    EXPECT_EQ(ordersOfTraveller(), before + 3);
}

// Past the price ceiling (￥1,000,000.00 an entry) or the order ceiling (an
// order's amount) every path that keeps a price refuses it, in words where
// the amount is one, and keeps nothing of the call; the ceilings themselves
// are kept.
TEST_F(SamplePrices, EveryPathThatKeepsAPriceOrSetsAnAmountRefusesOnePastItsCeiling) {
    post("/personal/queryOrderdetail?agent=ABC", Value::object({{"order_id", "770001"}}), traveller);  // the sample orders
    const std::string line = lineOf1001();
    ASSERT_FALSE(line.empty());
    const std::string orderCeiling = plat::formatCents(rules::kMaxOrderCents);
    struct Past {
        std::string sent;
        const char* msg;
    };
    const std::vector<Past> tables = {
        {R"({"price":["1000000.01"]})", "价格不能超过100万元"},
        {R"({"price":["300","5764607523034234.89"]})", "价格不能超过100万元"},
        {R"({"price":["99999999999999999999"]})", "参数错误"},
    };
    const std::vector<Past> amounts = {
        {plat::formatCents(rules::kMaxOrderCents + 1), nullptr},
        {"3999999999600.00", nullptr},
        {"5764607523034234.89", nullptr},
        {"99999999999999999999", nullptr},
    };
    for (const auto& p : pricePaths(line)) {
        SCOPED_TRACE(p.path);
        const Value kept =
            post(p.path + "?agent=ABC", p.args(p.amount ? orderCeiling : R"({"price":["1000000.00","1000000"]})"), guide);
        EXPECT_TRUE(accepted(p, kept)) << kept.toJson();
        for (const auto& bad : p.amount ? amounts : tables) {
            SCOPED_TRACE(bad.sent);
            const std::string before = everythingKept();
            const Value answer = post(p.path + "?agent=ABC", p.args(bad.sent), guide);
            EXPECT_FALSE(accepted(p, answer)) << answer.toJson();
            if (bad.msg) EXPECT_EQ(answer["msg"], bad.msg);
            EXPECT_EQ(everythingKept(), before) << "nothing of it is kept";
        }
    }
    EXPECT_EQ(post("/personal/queryOrderdetail?agent=ABC", Value::object({{"order_id", "770001"}}), traveller)["respBody"]
                  ["ls"]["cny_money"],
              orderCeiling);
}

// Counts past what the booking forms offer (travellers, trips) are refused on
// every booking path of both generations, however large, and book nothing:
// none wraps into a small count or a small amount.
TEST_F(SamplePrices, EveryBookingPathRefusesCountsPastWhatItsFormOffers) {
    std::string forOne, serviceForOne;
    ASSERT_NO_FATAL_FAILURE(addOffersForOne(forOne, serviceForOne));
    // 2^32 + 1 reads as 1 through a narrowing cast.
    const std::string wraps = std::to_string((int64_t(1) << 32) + 1);
    const Value lineOrder = Value::object({{"areaLine_id", forOne}, {"game_num", wraps}, {"start_date", day(25)},
                                           {"service_ids", Value::array()}, {"phone", sample::kTravellerPhone}});
    auto serviceOrder = [&](const std::string& travellers) {
        return Value::object({{"serve_uid", "1001"}, {"game_num", travellers},
                              {"service_ids", Value::array({serviceForOne})}, {"dates", Value::array({day(25)})},
                              {"phone", sample::kTravellerPhone}, {"fligt", Value::array()}});
    };
    auto firstOrder = [&](std::initializer_list<std::pair<const char*, std::string>> fields) {
        Value args = Value::object({{"serve_uid", "1001"}, {"area_id", "101"}, {"tp_run_date", ""}, {"tp_run_num", ""},
                                    {"tp_car_date", ""}, {"tp_car_num", ""}, {"serve_pp_date", ""}, {"pp_num", ""},
                                    {"serve_pp_type", "pp_run"}, {"passportNo", "E12345678"}});
        for (const auto& [k, v] : fields) args.set(k, v);
        return args;
    };
    const Value firstLine = Value::object(
        {{"game_id", forOne}, {"game_num", wraps}, {"start_date", day(25)}, {"insurance_ids", Value::array()}});
    struct Case {
        RefusedCall call;
        const char* code;
    };
    const std::vector<Case> cases = {
        {{"a service for 2^32 + 1", "/order15/add?agent=ABC", serviceOrder(wraps), "参数错误"}, "0001"},
        {{"a service for 16", "/order15/add?agent=ABC", serviceOrder("16"), "参数错误"}, "0001"},
        {{"a line for 2^32 + 1", "/choice/addOrder?agent=ABC", lineOrder, "人数超过线路限制"}, "0203"},
        {{"a first line for 2^32 + 1", "/seline/add?agent=ABC", firstLine, "参数错误"}, "0001"},
        {{"9999999999 transfers", "/order/add?agent=ABC",
          firstOrder({{"serve_pp_date", day(24)}, {"pp_num", "9999999999"}}), "参数错误"},
         "0001"},
        {{"one transfer past a pick-up and a drop-off a day", "/order/add?agent=ABC",
          firstOrder({{"serve_pp_date", day(24)}, {"pp_num", std::to_string(rules::kMaxTransferTrips + 1)}}), "参数错误"},
         "0001"},
        {{"nine walking travellers", "/order/add?agent=ABC", firstOrder({{"tp_run_date", day(21)}, {"tp_run_num", "9"}}),
          "参数错误"},
         "0001"},
        {{"2^32 + 1 travellers by car", "/order/add?agent=ABC",
          firstOrder({{"tp_car_date", day(21)}, {"tp_car_num", wraps}}), "参数错误"},
         "0001"},
    };
    const size_t before = ordersOfTraveller();
    for (const auto& c : cases) {
        expectRefused(c.call, traveller, c.code);
        EXPECT_EQ(ordersOfTraveller(), before) << c.call.what << ": nothing is booked";
    }
    // The most trips the page offers are booked at the price of one times their number.
    const Value one = post("/order/add?agent=ABC", firstOrder({{"serve_pp_date", day(24)}, {"pp_num", "1"}}), traveller);
    const Value most = post("/order/add?agent=ABC",
                            firstOrder({{"serve_pp_date", day(26)}, {"pp_num", std::to_string(rules::kMaxTransferTrips)}}),
                            traveller);
    ASSERT_EQ(one["errCode"], "0000") << one.toJson();
    ASSERT_EQ(most["errCode"], "0000") << most.toJson();
    const int64_t trip = *plat::parseCents(one["respBody"]["order"]["cny_money"].stringValue());
    EXPECT_EQ(most["respBody"]["order"]["cny_money"], plat::formatCents(trip * rules::kMaxTransferTrips));
}

// A world kept before prices had a ceiling may hold one past it: no booking
// path charges it, on either generation's screens, and nothing is booked.
TEST_F(SamplePrices, APriceKeptPastTheCeilingIsBookedByNoPath) {
    std::string forOne, serviceForOne;
    ASSERT_NO_FATAL_FAILURE(addOffersForOne(forOne, serviceForOne));
    const std::string huge = R"({"price":["5764607523034234.89"]})";
    server->stop();
    Value kept = world();
    Value lines = kept["lines"];
    for (auto& l : lines.mutableItems())
        if (l["id"] == forOne) l.set("price", huge);
    kept.set("lines", lines);
    Value offers = kept["offers"];
    Value mine = offers["1001"];
    for (auto& o : mine.mutableItems())
        if (o["ID"] == serviceForOne) o.set("PRICE", huge);
    offers.set("1001", mine);
    kept.set("offers", offers);
    ASSERT_TRUE(testsupport::keepAsEarlierRun(folder.path() + "/world", kept));
    start();
    traveller = (logIn(sample::kTravellerPhone), lastCookie);

    Value persons = Value::array({Value::object({{"INSURANCE_NAME", "游客"}})});
    const Value saved = post("/orderInsurance/save", Value::object({{"ls", persons}}), traveller);
    Value insured = Value::array();
    for (const auto& p : saved["respBody"]["ls"].items()) insured.push(p["id"]);
    const std::vector<RefusedCall> cases = {
        {"the service", "/order15/add?agent=ABC",
         Value::object({{"serve_uid", "1001"}, {"game_num", "1"}, {"service_ids", Value::array({serviceForOne})},
                        {"dates", Value::array({day(25)})}, {"phone", sample::kTravellerPhone},
                        {"fligt", Value::array()}}),
         "服务不可预订"},
        {"the line", "/choice/addOrder?agent=ABC",
         Value::object({{"areaLine_id", forOne}, {"game_num", "1"}, {"start_date", day(25)},
                        {"service_ids", Value::array()}, {"phone", sample::kTravellerPhone}}),
         "人数超过线路限制"},
        {"the line on the first screens", "/seline/add?agent=ABC",
         Value::object({{"game_id", forOne}, {"game_num", "1"}, {"start_date", day(25)}, {"insurance_ids", insured}}),
         "人数超过线路限制"},
    };
    const size_t before = ordersOfTraveller();
    for (const auto& c : cases) {
        expectRefused(c, traveller, "0203");
        EXPECT_EQ(ordersOfTraveller(), before) << c.what << ": nothing is booked";
    }
}

}  // namespace
