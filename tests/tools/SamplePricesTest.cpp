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
#include "platform/foundation/Dates.h"
#include "platform/foundation/Value.h"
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
    size_t ordersOfTraveller() {
        size_t n = 0;
        const Value kept = world();
        for (const auto& [id, o] : kept["orders"].members()) n += o["buyer"] == sample::kTravellerUid;
        return n;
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
    struct Path {
        std::string path;
        std::function<Value(const std::string&)> args;
        bool amount;  // an amount, else a price table
    };
    const std::vector<Path> paths = {
        {"/service15/addService", service, false},
        {"/service15/updateService", [&](const std::string& p) { return with(service(p), "serviceId", "10013"); }, false},
        {"/choiceManage/addGame", featured, false},
        {"/choiceManage/updateGame", [&](const std::string& p) { return with(featured(p), "game_id", line); }, false},
        {"/arealine/add", freeTravel, false},
        {"/arealine/update", [&](const std::string& p) { return with(freeTravel(p), "line_id", "5001"); }, false},
        {"/order15/setPrice",
         [](const std::string& p) { return Value::object({{"orderid", "770001"}, {"price", p}}); }, true},
    };
    const std::vector<std::string> tables = {
        R"({"price":["0"]})",        R"({"price":["0.00"]})",     R"({"price":["300","0","500"]})",
        R"({"price":["-5"]})",       R"({"price":["-0.01"]})",    R"({"price":[""]})",
        R"({"price":["300",""]})",   R"({"price":[]})",           "0",
    };
    const std::vector<std::string> amounts = {"0", "0.00", "0.001", "-5", "-0.01", "", " "};
    // The answer of "/order15/setPrice" says whether it set the price.
    auto accepted = [](const Path& p, const Value& a) {
        return a["errCode"] == "0000" && (!p.amount || a["respBody"]["setPrice"].intValue() == 1);
    };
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
    const std::string forOne = lineOf1001("一人小径"), serviceForOne = serviceTitled("一人陪游");
    ASSERT_FALSE(forOne.empty());
    ASSERT_FALSE(serviceForOne.empty());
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

}  // namespace
