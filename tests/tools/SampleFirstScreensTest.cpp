// The sample answers the first-generation finding and booking screens read:
// the guide's whole profile, a city's guides and places, the city's price
// tables, and a service order priced from those tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/Waits.h"
#include "support/SampleServerCalls.h"
#include "support/SamplePayment.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/media/ImageCodec.h"

using plat::Value;

namespace {

// A fixture that asks a running sample server over HTTP and reads the JSON answers, with post,
// signIn and server coming from its base. Tests send a request with post and unwrap a good answer
// with body; where a refusal is expected they read errCode from post directly. Pictures named in
// an answer are fetched and decoded, so a dead address fails as a missing field does. Orders
// placed in a test stay on its server while it runs, so the later steps of a test build on the
// earlier ones.
class SampleFirstScreensTest : public testsupport::SampleServerCalls {
protected:
    // A wrong errCode is recorded with the whole answer but does not stop the test, so the caller
    // goes on with whatever respBody holds. Don't use it for a request that should be refused.
    Value body(const Value& answer) {
        EXPECT_EQ(answer["errCode"].stringValue(), "0000") << answer.toJson();
        return answer["respBody"];
    }
    Value city(const std::string& id) {
        return body(post("/area/getArea?area_id=" + id, Value::object({{"area_id", id}})));
    }
    // True only when the status is 200 and the bytes decode as an image, so a text page answered
    // with 200 counts as a failure. The call blocks for at most the server wait.
    bool pictureLoads(const std::string& url) {
        plat::HttpRequest req;
        req.url = url;
        req.timeoutSeconds = testsupport::kServerWait;
        auto http = plat::HttpClient::sendSync(req);
        return http.status == 200 && plat::decodeImage(reinterpret_cast<const uint8_t*>(http.body.data()),
                                                       http.body.size()) != nullptr;
    }
};

TEST_F(SampleFirstScreensTest, ProfileAnswerHoldsGuideCommentsPhotosAndServices) {
    const Value b = body(post("/guide/detail?guide_id=1001", Value::object({{"guide_id", "1001"}})));
    const Value& guide = b["guide"];
    EXPECT_EQ(guide["uid"], Value("1001"));
    // The detailed data page's rows and the chat partner's keys.
    for (const char* key : {"realName", "icon", "accType", "back_order", "present_title", "area_city", "area_year",
                            "birthAddress", "school", "major", "sex", "degress", "carType", "carzNum"})
        EXPECT_FALSE(guide[key].stringValue().empty()) << key;
    // The sample's twelve comments and the sample traveller's three rated trips with him.
    EXPECT_EQ(b["comNum"], Value("15"));
    // comNum counts all 15 comments while the answer carries just 10 of them. The assertion stops
    // the test here because the next lines index the first comment.
    ASSERT_EQ(b["comments"].count(), 10u);
    EXPECT_FALSE(b["comments"][0]["com_content"].stringValue().empty());
    EXPECT_FALSE(b["comments"][0]["com_createDate"].stringValue().empty());
    // Without this, an empty photo list would let the loop below pass without loading anything.
    ASSERT_GE(b["photos"].count(), 1u);
    for (const auto& photo : b["photos"].items()) EXPECT_TRUE(pictureLoads(photo["img"].stringValue())) << photo.toJson();
    // The services section counts the switches whose value is 1.
    EXPECT_EQ(b["service"].count(), 14u);
    EXPECT_EQ(b["service"]["tp_run"], Value("1"));
    // The switches appear twice in the answer, beside the guide and inside it, and both copies
    // must agree.
    EXPECT_EQ(b["service"], guide["service"]);

    // A guide with fewer than ten comments: the count and the list are both 3, so the list is
    // neither padded nor cut.
    const Value other = body(post("/guide/detail?guide_id=1003", Value::object({{"guide_id", "1003"}})));
    EXPECT_EQ(other["comNum"], Value("3"));
    EXPECT_EQ(other["comments"].count(), 3u);
    EXPECT_EQ(post("/guide/detail?guide_id=9999", Value::object({{"guide_id", "9999"}}))["errCode"],
              Value("0201"));
}

TEST_F(SampleFirstScreensTest, CityListHoldsPlacesAndGuidesThatOpenTheirProfile) {
    const Value b = body(post("/guide/getAll?area_city=101", Value::object({{"area_city", "101"}})));
    ASSERT_EQ(b["grooms"].count(), 3u);
    for (const auto& place : b["grooms"].items()) {
        EXPECT_FALSE(place["gr_name"].stringValue().empty());
        EXPECT_FALSE(place["gr_content"].stringValue().empty());
        EXPECT_TRUE(pictureLoads(place["gr_img"].stringValue()));
    }
    ASSERT_EQ(b["guides"].count(), 1u);
    const Value& guide = b["guides"][0];
    for (const char* key : {"present_photo", "realName", "major", "comNum", "icon", "hx_id", "user_id"})
        EXPECT_FALSE(guide[key].stringValue().empty()) << key;
    // The profile asks for the guide's city by this key.
    EXPECT_EQ(guide["area_city"], Value("101"));
    // Follows the key from the list row into the city request, so the row's value must be one that
    // /area/getArea accepts.
    EXPECT_EQ(city(guide["area_city"].stringValue())["area_name"], Value("东京"));

    // A city without guides still has its places.
    const Value nice = body(post("/guide/getAll?area_city=302", Value::object({{"area_city", "302"}})));
    EXPECT_EQ(nice["guides"].count(), 0u);
    EXPECT_EQ(nice["grooms"].count(), 3u);
    // Leaving out area_city is an error, unlike a city that merely has no guides, which answers
    // with an empty list.
    EXPECT_EQ(post("/guide/getAll", Value::object())["errCode"], Value("0001"));
}

TEST_F(SampleFirstScreensTest, EveryCityHasPriceTablesAndItsLargePicture) {
    const Value cities = body(post("/city/getAll", Value::object()));
    ASSERT_GE(cities.count(), 1u);
    for (const auto& listed : cities.items()) {
        // The tables are read from the single city's answer; the list row gives only the id to ask
        // for.
        const Value c = city(listed["area_id"].stringValue());
        SCOPED_TRACE(c["area_name"].stringValue());
        // What the chat's banner reads stays.
        EXPECT_FALSE(c["area_timezone"].stringValue().empty());
        // area_money is text that itself holds JSON, so it needs a second parse, and the result is
        // checked before it is dereferenced.
        auto money = Value::parse(c["area_money"].stringValue());
        ASSERT_TRUE(money.has_value());
        for (const char* table : {"tprun", "tpcar"}) {
            const Value& list = (*money)[table];
            ASSERT_EQ(list.count(), 6u) << table;
            // Starting at 0 makes the first entry positive and each later one strictly greater.
            // Entries of 50000, 80000 and 80000 cents would fail at the third, and an unreadable
            // entry becomes -1 and fails too.
            int64_t last = 0;
            for (const auto& entry : list.items()) {
                ASSERT_TRUE(entry.isString()) << table;
                const int64_t cents = plat::centsOf(entry).value_or(-1);
                EXPECT_GT(cents, last) << table;
                last = cents;
            }
        }
        for (const char* key : {"pp_run", "pp_car"}) EXPECT_GT(plat::centsOf(c[key]).value_or(0), 0) << key;
        EXPECT_TRUE(pictureLoads(c["area_img1"].stringValue()));
    }
}

// The order's amount is what the services page shows: days × the table entry
// for the travellers (six and more share the last), trips × the price per trip.
TEST_F(SampleFirstScreensTest, ServiceOrderIsPricedFromTheCityTables) {
    const std::string session = signIn(sample::kTravellerPhone, sample::kTravellerPassword);
    const Value tokyo = city("101");
    const Value money = *Value::parse(tokyo["area_money"].stringValue());
    // The index is the number of travellers minus one, so three travellers read entry 2. The
    // amount must be readable, because the optional is dereferenced unchecked.
    auto entry = [&](const char* table, size_t i) { return *plat::centsOf(money[table][i]); };
    const int64_t run = *plat::centsOf(tokyo["pp_run"]), car = *plat::centsOf(tokyo["pp_car"]);
    // Days the booking calendars offer: from today on, each case its own (a day booked is held).
    auto day = [](int ahead) { return plat::formatDate(plat::addDays(plat::currentDate(), ahead), "yyyyMMdd"); };
    // args holds just the fields a case changes, and cents is the expected total in whole cents,
    // which avoids rounding.
    struct Case {
        const char* name;
        Value args;
        int64_t cents;
    };
    // All cases book the same guide in one run, so no day may appear in two of them. Eight
    // travellers use index 5, the last of six. The combined case adds one walking day for one
    // (entry 0), two car days for two (twice entry 1) and one car trip.
    const std::vector<Case> cases = {
        {"two walking days for three",
         Value::object({{"tp_run_date", day(21) + "," + day(22)}, {"tp_run_num", "3"}}), 2 * entry("tprun", 2)},
        {"eight travellers pay the sixth entry",
         Value::object({{"tp_run_date", day(31)}, {"tp_run_num", "8"}}), entry("tprun", 5)},
        {"one car day alone", Value::object({{"tp_car_date", day(33)}, {"tp_car_num", "1"}}), entry("tpcar", 0)},
        {"two transfers on foot",
         Value::object({{"serve_pp_type", "pp_run"}, {"serve_pp_date", day(34)}, {"pp_num", "2"}}), 2 * run},
        {"everything together",
         Value::object({{"tp_run_date", day(41)}, {"tp_run_num", "1"}, {"tp_car_date", day(42) + "," + day(43)},
                        {"tp_car_num", "2"}, {"serve_pp_type", "pp_car"}, {"serve_pp_date", day(44)},
                        {"pp_num", "1"}}),
         entry("tprun", 0) + 2 * entry("tpcar", 1) + car},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Services a case doesn't choose are sent as empty text, not left out. serve_pp_type is
        // the exception: it is sent only when the case sets it.
        Value args = Value::object({{"serve_uid", "1001"}, {"area_id", "101"}, {"tp_run_date", ""}, {"tp_run_num", ""},
                                    {"tp_car_date", ""}, {"tp_car_num", ""}, {"serve_pp_date", ""}, {"pp_num", ""},
                                    {"passportNo", "E12345678"}, {"saverTicketId", ""}});
        for (const auto& key : c.args.keys()) args.set(key, c.args[key]);
        const Value order = body(post("/order/add", args, session))["order"];
        EXPECT_EQ(order["cny_money"], Value(plat::formatCents(c.cents)));
        // The order-placed page shows the booked days, the city and the guide's card from it.
        for (const char* key : {"tp_run_date", "tp_car_date", "serve_pp_date", "pp_num"})
            EXPECT_EQ(order[key], c.args[key].isNull() ? Value("") : c.args[key]) << key;
        EXPECT_EQ(order["area_name"], Value("东京"));
        EXPECT_EQ(order["uid"], Value("1001"));
        EXPECT_EQ(order["pay_status"], Value("0"));
        // The two fields are compared joined, so this checks the full number but not where the
        // country code ends.
        EXPECT_EQ(order["phoneType"].stringValue() + order["user_id"].stringValue(), "+8613900000001");
    }
}

// An order booked on the booking screens is the order the first-generation
// lists show: to pay while unpaid, then to rate and among the coming trips.
TEST_F(SampleFirstScreensTest, BookedOrderMovesThroughTheOrderLists) {
    const std::string session = signIn(sample::kTravellerPhone, sample::kTravellerPassword);
    // Here the unused services are left out altogether, where the pricing test sends them blank;
    // both forms must be accepted.
    const Value order =
        body(post("/order/add",
                  Value::object({{"serve_uid", "1002"}, {"area_id", "102"}, {"tp_run_date", plat::formatDate(plat::addDays(plat::currentDate(), 60), "yyyyMMdd")},
                                 {"tp_run_num", "2"}, {"passportNo", "E1"}}),
                  session))["order"];
    const std::string id = order["id"].stringValue();
    // A null type leaves the field out, as the coming-trips list is asked without one. Only the
    // first 50 rows are read, so an order beyond them would look absent. The lambda is bound to
    // the traveller's session.
    auto ids = [&](const std::string& path, const char* type) {
        Value args = Value::object({{"pageNo", "1"}, {"pageSize", "50"}});
        if (type) args.set("type", type);
        std::vector<std::string> out;
        const Value rows = body(post(path, args, session));
        for (const auto& r : rows.items()) out.push_back(r["id"].stringValue());
        return out;
    };
    auto has = [](const std::vector<std::string>& list, const std::string& id) {
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    // The new order must lead the unpaid list, and its seconds must lie from 1 to 3600: 0 fails,
    // 3600 passes.
    const Value unpaidFirst = body(post("/order/list", Value::object({{"type", "4"}, {"pageNo", "1"}, {"pageSize", "10"}}),
                                        session))[size_t(0)];
    EXPECT_EQ(unpaidFirst["id"].stringValue(), id);
    EXPECT_GT(unpaidFirst["seconds"].intValue(), 0);
    EXPECT_LE(unpaidFirst["seconds"].intValue(), 3600);
    // An order is among the coming trips even before it is paid, but not yet in the list to rate.
    EXPECT_TRUE(has(ids("/order/willgo/list", nullptr), id));
    EXPECT_FALSE(has(ids("/order/list", "1"), id));

    // The order of steps matters: this answer carries the hand-off that the service page needs,
    // and the result is asked for only after that page has been answered. The assertion on the
    // page stops the test, since the list checks below depend on the payment.
    const Value ali = post("/pay/prepayali", Value::object({{"orderid", id}}), session);
    EXPECT_EQ(ali["errCode"], Value("0000"));
    ASSERT_TRUE(testsupport::answerOnServicePage(server.hostPort(), testsupport::handoffOf(ali)));
    EXPECT_EQ(post("/order/getPayResult", Value::object({{"order_id", id}}), session)["errCode"], Value("0000"));
    EXPECT_FALSE(has(ids("/order/list", "4"), id));
    const auto toRate = ids("/order/list", "1");
    // front() on an empty vector is undefined, so the test must stop here if nothing is listed.
    ASSERT_FALSE(toRate.empty());
    EXPECT_EQ(toRate.front(), id);
    EXPECT_TRUE(has(ids("/order/willgo/list", nullptr), id));

    // The guide's own account, signed in as a traveller would, does not see it.
    const std::string other = signIn(sample::kGuidePhone, sample::kGuidePassword);
    Value args = Value::object({{"type", "1"}, {"pageNo", "1"}, {"pageSize", "50"}});
    // Posted directly because ids would use the traveller's session. An empty list passes, but
    // body still records a refused request.
    const Value rows = body(post("/order/list", args, other));
    for (const auto& r : rows.items()) EXPECT_NE(r["id"].stringValue(), id);
}

}  // namespace
