// Nothing is free on the sample server: every path of both generations that
// keeps a price (services, featured and free-travel lines) or sets an order's
// amount takes only amounts above 0, and keeps nothing of a call that sends
// another; every booking path refuses a number of travellers its line (or
// service) names no price for, and books nothing. A count or a price is read
// in one way on every path that takes one, and kept in its one written form.

#include <gtest/gtest.h>

#include <functional>
#include <set>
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
    std::vector<PricePath> pricePaths(const std::string& line) {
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
             [unpaid = orderNumber("770001")](const std::string& p) {
                 return Value::object({{"orderid", unpaid}, {"price", p}});
             },
             true},
        };
    }
    // The answer of "/order15/setPrice" says whether it set the price.
    static bool accepted(const PricePath& p, const Value& a) {
        return a["errCode"] == "0000" && (!p.amount || a["respBody"]["setPrice"].intValue() == 1);
    }

    // What a path keeps of the price it took last: the table, or the order's amount.
    std::string keptPrice(const PricePath& p, const std::string& line, const Value& before) {
        const Value w = world();
        std::string last;
        if (p.path == "/service15/addService") {
            last = added(before["offers"]["1001"], w["offers"]["1001"], "ID")["PRICE"].stringValue();
        } else if (p.path == "/service15/updateService") {
            for (const auto& o : w["offers"]["1001"].items())
                if (o["ID"] == "10013") last = o["PRICE"].stringValue();
        } else if (p.path == "/choiceManage/addGame") {
            last = added(before["lines"], w["lines"], "id")["price"].stringValue();
        } else if (p.path == "/choiceManage/updateGame") {
            for (const auto& l : w["lines"].items())
                if (l["id"] == line) last = l["price"].stringValue();
        } else if (p.path == "/arealine/add") {
            // The lines added after the sample's two, in turn.
            for (int id = 5003;; ++id) {
                const Value d = post("/arealine/detail?line_id=" + std::to_string(id), Value(), guide);
                if (d["errCode"] != "0000") break;
                last = d["respBody"]["setprice"].stringValue();
            }
        } else if (p.path == "/arealine/update") {
            last = post("/arealine/detail?line_id=5001", Value(), guide)["respBody"]["setprice"].stringValue();
        } else {
            last = post("/personal/queryOrderdetail?agent=ABC", Value::object({{"order_id", orderNumber("770001")}}), traveller)
                       ["respBody"]["ls"]["cny_money"].stringValue();
        }
        return last;
    }
    // The entry of a list whose id the list did not hold before.
    static Value added(const Value& before, const Value& after, const char* idKey) {
        std::set<std::string> held;
        for (const auto& e : before.items()) held.insert(e[idKey].stringValue());
        for (const auto& e : after.items())
            if (!held.count(e[idKey].stringValue())) return e;
        return Value();
    }
    // The record the world keeps of an order.
    Value keptOrder(const std::string& id) { return world()["orders"][id]["record"]; }

    std::string traveller, guide;
};

// Every path that keeps a price or sets an amount takes one above 0, and
// refuses 0, a negative amount, an empty one and a table of none; nothing of
// the refused call is kept.
TEST_F(SamplePrices, EveryPathThatKeepsAPriceOrSetsAnAmountRefusesOneThatIsNotAbove0) {
    post("/personal/queryOrderdetail?agent=ABC", Value::object({{"order_id", orderNumber("770001")}}), traveller);  // the sample orders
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
    EXPECT_EQ(post("/personal/queryOrderdetail?agent=ABC", Value::object({{"order_id", orderNumber("770001")}}), traveller)["respBody"]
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
    post("/personal/queryOrderdetail?agent=ABC", Value::object({{"order_id", orderNumber("770001")}}), traveller);  // the sample orders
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
    EXPECT_EQ(post("/personal/queryOrderdetail?agent=ABC", Value::object({{"order_id", orderNumber("770001")}}), traveller)["respBody"]
                  ["ls"]["cny_money"],
              orderCeiling);
}

// Counts past what the booking forms offer (travellers; trips past the order
// ceiling) are refused on every booking path of both generations, however
// large, and book nothing: none wraps into a small count or a small amount.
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
        {{"a first line for 2^32 + 1", "/seline/add?agent=ABC", firstLine, "人数超过线路限制"}, "0203"},
        {{"9999999999 transfers", "/order/add?agent=ABC",
          firstOrder({{"serve_pp_date", day(24)}, {"pp_num", "9999999999"}}), "参数错误"},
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
    // Trips go on without limit (past a pick-up and a drop-off a day too),
    // booked at the price of one times their number, up to the order ceiling.
    const Value one = post("/order/add?agent=ABC", firstOrder({{"serve_pp_date", day(24)}, {"pp_num", "1"}}), traveller);
    ASSERT_EQ(one["errCode"], "0000") << one.toJson();
    const int64_t trip = *plat::parseCents(one["respBody"]["order"]["cny_money"].stringValue());
    const int64_t mostTrips = rules::kMaxOrderCents / trip;
    int ahead = 26;
    for (const int64_t trips : {int64_t(rules::kMaxTransferTrips), int64_t(rules::kMaxTransferTrips) + 1, mostTrips}) {
        SCOPED_TRACE(trips);
        const Value many = post("/order/add?agent=ABC",
                                firstOrder({{"serve_pp_date", day(ahead++)}, {"pp_num", std::to_string(trips)}}), traveller);
        ASSERT_EQ(many["errCode"], "0000") << many.toJson();
        EXPECT_EQ(many["respBody"]["order"]["cny_money"], plat::formatCents(trip * trips));
        EXPECT_EQ(many["respBody"]["order"]["pp_num"], std::to_string(trips));
    }
    const size_t booked = ordersOfTraveller();
    expectRefused({"one trip past the order ceiling", "/order/add?agent=ABC",
                   firstOrder({{"serve_pp_date", day(ahead)}, {"pp_num", std::to_string(mostTrips + 1)}}), "参数错误"},
                  traveller, "0001");
    EXPECT_EQ(ordersOfTraveller(), booked);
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

// A price is an amount with at most two decimals, and nothing else: every
// path that keeps a price or sets an order's amount takes each spelling of
// one and keeps it in its one written form, and refuses every other
// spelling with its own answer, keeping nothing of the call.
TEST_F(SamplePrices, EveryPathTakesAPriceOnlyAsAnAmountAndKeepsItInOneForm) {
    post("/personal/queryOrderdetail?agent=ABC", Value::object({{"order_id", orderNumber("770001")}}), traveller);  // the sample orders
    const std::string line = lineOf1001();
    ASSERT_FALSE(line.empty());
    struct Taken {
        std::string sent, kept;
    };
    const std::vector<Taken> taken = {
        {"5", "5.00"}, {"5.5", "5.50"}, {"5.05", "5.05"}, {"05.10", "5.10"}, {"5.0", "5.00"}, {"1000000", "1000000.00"},
    };
    const std::vector<std::string> refused = {
        " 5",  "5 ",   "5\n", "\t5",  ".5",  "1.",    "1e3",   "1E3", "+5", "5.001", "0x10", "5,00",
        "５",  "1 000", "NaN", "inf", "5..0", "5.5.5", "-5", "",     "5元", "¥5",
    };
    auto table = [](const Value& entry) { return Value::object({{"price", Value::array({entry})}}).toJson(); };
    // Tables of entries that are not texts: a JSON integer is whole yuan, nothing else is an amount.
    const std::vector<Taken> takenTables = {{R"({"price":[5]})", table("5.00")},
                                            {R"({"price":["300",450]})", R"({"price":["300.00","450.00"]})"}};
    const std::vector<std::string> refusedTables = {R"({"price":[5.5]})", R"({"price":[1e3]})", R"({"price":[true]})",
                                                    R"({"price":["300",null]})", R"({"price":[["5"]]})",
                                                    R"({"price":"5"})"};
    for (const auto& p : pricePaths(line)) {
        SCOPED_TRACE(p.path);
        std::vector<Taken> takes = takenTables;
        std::vector<std::string> refuses = refusedTables;
        if (p.amount) takes.clear(), refuses.clear();
        for (const auto& t : taken) takes.push_back(p.amount ? t : Taken{table(t.sent), table(t.kept)});
        for (const auto& r : refused) refuses.push_back(p.amount ? r : table(r));
        for (const auto& t : takes) {
            SCOPED_TRACE(t.sent);
            const Value before = world();
            const Value answer = post(p.path + "?agent=ABC", p.args(t.sent), guide);
            EXPECT_TRUE(accepted(p, answer)) << answer.toJson();
            EXPECT_EQ(keptPrice(p, line, before), t.kept);
        }
        for (const auto& r : refuses) {
            SCOPED_TRACE(r);
            const std::string before = everythingKept();
            const Value answer = post(p.path + "?agent=ABC", p.args(r), guide);
            EXPECT_FALSE(accepted(p, answer)) << answer.toJson();
            // Each path's own answer: "参数错误" for a table, "not set" for an order's amount.
            if (!p.amount) EXPECT_EQ(answer["msg"], "参数错误") << answer.toJson();
            EXPECT_EQ(everythingKept(), before) << "nothing of it is kept";
        }
    }
    // An order's amount sent as a JSON value: an integer is whole yuan, nothing else an amount.
    auto setPrice = [&](const Value& price) {
        return post("/order15/setPrice?agent=ABC", Value::object({{"orderid", orderNumber("770001")}, {"price", price}}), guide);
    };
    EXPECT_EQ(setPrice(Value(7))["respBody"]["setPrice"].intValue(), 1);
    EXPECT_EQ(keptPrice(pricePaths(line).back(), line, world()), "7.00");
    for (const Value& v : {Value(7.5), Value(true), Value(Value::array({"7"}))}) {
        SCOPED_TRACE(v.toJson());
        const std::string before = everythingKept();
        EXPECT_EQ(setPrice(v)["respBody"]["setPrice"].intValue(), 0);
        EXPECT_EQ(everythingKept(), before);
    }
}

// A count is an integer written in digits, or a JSON integer, and nothing
// else: every path that takes one (the booking paths of both generations,
// the days of a featured and a free-travel line) keeps each spelling of one
// as its digits, and refuses every other spelling with its own message,
// booking and keeping nothing. "1e3" trips are not one trip.
TEST_F(SamplePrices, EveryPathTakesACountOnlyAsDigitsAndKeepsItInOneForm) {
    std::string forOne, serviceForOne;
    ASSERT_NO_FATAL_FAILURE(addOffersForOne(forOne, serviceForOne));
    const Value saved = post("/orderInsurance/save",
                             Value::object({{"ls", Value::array({Value::object({{"INSURANCE_NAME", "游客"}})})}}), traveller);
    const Value insured = Value::array({saved["respBody"]["ls"][size_t(0)]["id"]});
    int ahead = 20;  // each booking on days of its own: a day booked is held
    auto firstOrder = [&](const char* countKey, const char* dateKey, const Value& n) {
        Value args = Value::object({{"serve_uid", "1001"}, {"area_id", "101"}, {"tp_run_date", ""}, {"tp_run_num", ""},
                                    {"tp_car_date", ""}, {"tp_car_num", ""}, {"serve_pp_date", ""}, {"pp_num", ""},
                                    {"serve_pp_type", "pp_run"}, {"passportNo", "E12345678"}});
        args.set(dateKey, day(ahead++));
        args.set(countKey, n);
        return args;
    };
    auto orderKept = [&](const char* key, const char* body) {
        return [this, key, body](const Value& a) {
            return keptOrder(a["respBody"][body]["id"].stringValue())[key].stringValue();
        };
    };
    // The featured line the call added (its answer names none).
    Value linesBefore;
    auto lastLineDay = [&](const Value&) { return added(linesBefore, world()["lines"], "id")["day"].stringValue(); };
    auto lastFreeLineDay = [&](const Value&) {
        std::string last;
        for (int id = 5003;; ++id) {
            const Value d = post("/arealine/detail?line_id=" + std::to_string(id), Value(), guide);
            if (d["errCode"] != "0000") break;
            last = d["respBody"]["day"].stringValue();
        }
        return last;
    };
    struct CountPath {
        const char* what;
        std::string path;
        std::function<Value(const Value&)> args;
        std::string session;
        std::function<std::string(const Value&)> kept;
        std::string keptOfOne;     // what is kept of a count of 1
        const char* longMsg = "";  // the refusal of a text longer than the field takes, where it has a bound
    };
    const std::vector<CountPath> paths = {
        {"a guide's service", "/order15/add",
         [&](const Value& n) {
             return Value::object({{"serve_uid", "1001"}, {"game_num", n}, {"service_ids", Value::array({serviceForOne})},
                                   {"dates", Value::array({day(ahead++)})}, {"phone", sample::kTravellerPhone},
                                   {"fligt", Value::array()}});
         },
         traveller, orderKept("tp_run_num", "order"), "1"},
        {"a featured line", "/choice/addOrder",
         [&](const Value& n) {
             return Value::object({{"areaLine_id", forOne}, {"game_num", n}, {"start_date", day(ahead++)},
                                   {"service_ids", Value::array()}, {"phone", sample::kTravellerPhone}});
         },
         traveller, orderKept("tp_run_num", "orderInfo"), "1"},
        {"a featured line on the first screens", "/seline/add",
         [&](const Value& n) {
             return Value::object(
                 {{"game_id", forOne}, {"game_num", n}, {"start_date", day(ahead++)}, {"insurance_ids", insured}});
         },
         traveller, orderKept("tp_run_num", "order"), "1"},
        {"walking travellers", "/order/add", [&](const Value& n) { return firstOrder("tp_run_num", "tp_run_date", n); },
         traveller, orderKept("tp_run_num", "order"), "1", "人数不能超过10个字"},
        {"travellers by car", "/order/add", [&](const Value& n) { return firstOrder("tp_car_num", "tp_car_date", n); },
         traveller, orderKept("tp_car_num", "order"), "1", "人数不能超过10个字"},
        {"transfer trips", "/order/add", [&](const Value& n) { return firstOrder("pp_num", "serve_pp_date", n); },
         traveller, orderKept("pp_num", "order"), "1", "接送次数不能超过10个字"},
        {"a featured line's days", "/choiceManage/addGame",
         [&](const Value& n) {
             return Value::object({{"game_title", "老街散步"}, {"game_content", "一个下午"}, {"cover_img", ""},
                                   {"game_img", ""}, {"game_day", n}, {"game_prices", R"({"price":["300"]})"}});
         },
         guide, lastLineDay, "1天"},
        {"a free-travel line's days", "/arealine/add",
         [&](const Value& n) {
             return Value::object({{"line_title", "一日漫步"}, {"line_content", "老城区"}, {"day", n},
                                   {"line_detail", Value::array({Value::array({"浅草寺"})})},
                                   {"price", R"({"price":["300"]})"}});
         },
         guide, lastFreeLineDay, "1", "天数不能超过10个字"},
    };
    const std::vector<Value> ones = {Value("1"), Value("01"), Value("0000000001"), Value(1)};
    const std::vector<Value> refused = {
        Value("1e0"), Value("1abc"), Value("1.0"),  Value(" 1"),  Value("1 "), Value("1\n"), Value("+1"),
        Value("１"),  Value("0x1"),  Value(""),     Value(true),  Value(1.0),  Value(1.5),   Value("一"),
        Value("-1"),  Value("1,0"),  Value("9223372036854775808"), Value(Value::array({"1"})),
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.what);
        for (const auto& n : ones) {
            SCOPED_TRACE(n.toJson());
            linesBefore = world()["lines"];
            const Value answer = post(p.path + "?agent=ABC", p.args(n), p.session);
            ASSERT_EQ(answer["errCode"], "0000") << answer.toJson();
            EXPECT_EQ(p.kept(answer), p.keptOfOne);
        }
        for (const auto& n : refused) {
            SCOPED_TRACE(n.toJson());
            // Looked at first: the sample's own free-travel lines are made at the first look.
            const std::string freeLines = lastFreeLineDay(Value()) + fetch("/arealine/guide/all/list?guide_uid=1001").body;
            const Value before = world();
            const Value answer = post(p.path + "?agent=ABC", p.args(n), p.session);
            EXPECT_EQ(answer["errCode"], "0001") << answer.toJson();
            const bool tooLong = *p.longMsg && n.stringValue().size() > 10;
            EXPECT_EQ(answer["msg"], tooLong ? p.longMsg : "参数错误");
            EXPECT_EQ(world(), before) << "nothing is booked or kept";
            EXPECT_EQ(lastFreeLineDay(Value()) + fetch("/arealine/guide/all/list?guide_uid=1001").body, freeLines);
        }
    }
    // "1e3" trips were charged as one and kept as sent; now they are refused, and 1000 are 1000.
    const Value one = post("/order/add?agent=ABC", firstOrder("pp_num", "serve_pp_date", Value("1")), traveller);
    const Value thousand = post("/order/add?agent=ABC", firstOrder("pp_num", "serve_pp_date", Value("1000")), traveller);
    ASSERT_EQ(thousand["errCode"], "0000") << thousand.toJson();
    EXPECT_EQ(thousand["respBody"]["order"]["cny_money"],
              plat::formatCents(*plat::parseCents(one["respBody"]["order"]["cny_money"].stringValue()) * 1000));
    EXPECT_EQ(thousand["respBody"]["order"]["pp_num"], "1000");
}

// A guide prices every party the booking form offers: a table of its fifteen
// travellers at the price ceiling is taken on every path that keeps one, and
// the table as it is kept, longer than as it was sent ("1000000.00" for
// "1000000"), is taken back and kept the same: what the price page answers
// when the guide saves it untouched.
TEST_F(SamplePrices, ATableOfFifteenAtTheCeilingIsTakenAndTakenBackAsItIsKept) {
    const std::string line = lineOf1001();
    ASSERT_FALSE(line.empty());
    Value entries = Value::array();
    for (int k = 0; k < rules::kMaxTravellers; ++k) entries.push("1000000");
    const std::string sent = Value::object({{"price", entries}}).toJson();
    for (const auto& p : pricePaths(line)) {
        if (p.amount) continue;
        SCOPED_TRACE(p.path);
        const Value before = world();
        const Value taken = post(p.path + "?agent=ABC", p.args(sent), guide);
        ASSERT_TRUE(accepted(p, taken)) << taken.toJson();
        const std::string kept = keptPrice(p, line, before);
        const Value table = Value::parse(kept).value_or(Value());
        ASSERT_EQ(table["price"].count(), size_t(rules::kMaxTravellers)) << kept;
        EXPECT_EQ(table["price"][size_t(14)], "1000000.00");
        const Value again = world();
        const Value retaken = post(p.path + "?agent=ABC", p.args(kept), guide);
        ASSERT_TRUE(accepted(p, retaken)) << retaken.toJson();
        EXPECT_EQ(keptPrice(p, line, again), kept);
    }
}

// A featured line is booked for as many travellers as its own price list
// names, past the guide booking form's fifteen too; its first screens' form
// offers as many (its detail's "mixPersonNum"), with the tickets it includes
// priced for each. One more is refused and books nothing.
TEST_F(SamplePrices, ALineIsBookedForAsManyTravellersAsItsPriceListNames) {
    Value entries = Value::array();
    for (int k = 1; k <= 20; ++k) entries.push(std::to_string(100 * k + 900));  // 20 travellers: ￥2900
    ASSERT_EQ(post("/choiceManage/addGame?agent=ABC",
                   Value::object({{"game_title", "二十人团"}, {"game_content", "大家一起"}, {"cover_img", ""},
                                  {"game_img", ""}, {"game_day", "1"},
                                  {"game_prices", Value::object({{"price", entries}}).toJson()}}),
                   guide)["errCode"],
              "0000");
    const std::string line = lineOf1001("二十人团");
    ASSERT_FALSE(line.empty());
    const Value detail = post("/enjoy/getGameDetail?agent=ABC", Value::object({{"gameID", line}}), traveller);
    EXPECT_EQ(detail["respBody"]["detail"][size_t(0)]["mixPersonNum"].intValue(), 20) << detail.toJson();
    const Value tickets = Value::parse(detail["respBody"]["servics"][size_t(0)]["price"].stringValue()).value_or(Value());
    EXPECT_EQ(tickets["price"].count(), 20u);

    auto insuredFor = [&](int travellers) {
        Value persons = Value::array();
        for (int i = 0; i < travellers; ++i) persons.push(Value::object({{"INSURANCE_NAME", "游客" + std::to_string(i)}}));
        const Value kept = post("/orderInsurance/save", Value::object({{"ls", persons}}), traveller);
        EXPECT_EQ(kept["errCode"], "0000") << kept.toJson();
        Value ids = Value::array();
        for (const auto& p : kept["respBody"]["ls"].items()) ids.push(p["id"]);
        return ids;
    };
    auto lineOrder = [&](int travellers, int ahead) {
        return Value::object({{"areaLine_id", line}, {"game_num", std::to_string(travellers)}, {"start_date", day(ahead)},
                              {"service_ids", Value::array()}, {"phone", sample::kTravellerPhone},
                              {"insurance_ids", insuredFor(travellers)}});
    };
    auto firstLineOrder = [&](int travellers, int ahead) {
        return Value::object({{"game_id", line}, {"game_num", std::to_string(travellers)}, {"start_date", day(ahead)},
                              {"insurance_ids", insuredFor(travellers)}});
    };
    const size_t before = ordersOfTraveller();
    expectRefused({"21 on a line priced for 20", "/choice/addOrder?agent=ABC", lineOrder(21, 30), "人数超过线路限制"},
                  traveller, "0203");
    expectRefused({"21 on the first screens", "/seline/add?agent=ABC", firstLineOrder(21, 30), "人数超过线路限制"},
                  traveller, "0203");
    EXPECT_EQ(ordersOfTraveller(), before);
    const Value twenty = post("/choice/addOrder?agent=ABC", lineOrder(20, 30), traveller);
    ASSERT_EQ(twenty["errCode"], "0000") << twenty.toJson();
    EXPECT_EQ(twenty["respBody"]["orderInfo"]["cny_money"], "2900.00");
    EXPECT_EQ(keptOrder(twenty["respBody"]["orderInfo"]["id"].stringValue())["tp_run_num"], "20");
    // On the first screens with the tickets for twenty (￥120 each).
    const Value first = post("/seline/add?agent=ABC", firstLineOrder(20, 31), traveller);
    ASSERT_EQ(first["errCode"], "0000") << first.toJson();
    EXPECT_EQ(first["respBody"]["order"]["cny_money"], "5300.00");
    EXPECT_EQ(first["respBody"]["order"]["tp_run_num"], "20");
}

}  // namespace
