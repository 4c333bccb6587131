// Readings of the services table: flight list and argument, pictures and
// header prices, on good and bad server values.

#include <gtest/gtest.h>

#include "rules/OrderServices.h"

using namespace plat;
using rules::DetailKind;

namespace {

// The default table has two entries, 80.00 for one traveller and 100.00 for two, which the header
// price cases count on. PRICE is written as JSON text, while the pictures are one comma-separated
// string.
Value service(const char* id, const char* type, Value prices = Value::array({"80.00", "100.00"}),
              const char* img = "") {
    return Value::object({{"ID", id},
                          {"SERVICE_TYPE", type},
                          {"SERVICE_IMG", img},
                          {"PRICE", Value::object({{"price", prices}}).toJson()}});
}

// Service 11 is a day service and the other three are transfers, so a flight list made from these
// has three entries, in the order 12, 13, 14.
Value services() {
    return Value::array({service("11", "51"), service("12", "43"), service("13", "44"), service("14", "41")});
}

// Puts an optional amount into one comparable string. The parts are joined as they are, so the
// number of decimals is checked along with the value.
std::string amount(const std::optional<SplitAmount>& a) { return a ? "￥" + a->whole + "." + a->fraction : "none"; }

// Each transfer gets an entry whether or not a flight was sent for it, with empty text when there
// is none. The sent flights may be JSON text or an already parsed list of "id,name" strings;
// anything else is treated as no flights, and a bad element does not spoil the good ones beside
// it.
TEST(OrderFlights, OneEntryPerPickUpServiceWithItsFlightText) {
    // The names are given by position for services 12, 13 and 14. Only the first comma separates
    // id from name, so a name may contain commas itself, as in "东方航空,MU9426".
    struct Case {
        const char* what;
        Value fligt;
        std::vector<std::string> names;  // for 12, 13, 14
    } cases[] = {
        {"none", Value(), {"", "", ""}},
        {"a later text wins", Value(R"(["12,MU5101","12,CA1234"])"), {"CA1234", "", ""}},
        {"split at the first comma only", Value(R"(["13,东方航空,MU9426"])"), {"", "东方航空,MU9426", ""}},
        {"no comma names no flight", Value(R"(["12MU5101","14,"])"), {"", "", ""}},
        {"the list itself", Value::array({"14,HU7001", Value(5), Value::object()}), {"", "", "HU7001"}},
        {"not JSON", Value("12,MU5101"), {"", "", ""}},
        {"not a list", Value(R"({"12":"MU5101"})"), {"", "", ""}},
        {"a number", Value(12), {"", "", ""}},
        {"an unknown id", Value(R"(["99,MU1"])"), {"", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Value list = rules::flightList(services(), c.fligt);
        // The count has to hold before the loop, which reads three entries by index.
        ASSERT_EQ(list.count(), 3u);
        const char* ids[] = {"12", "13", "14"};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(list[i]["id"].stringValue(), ids[i]);
            EXPECT_EQ(list[i]["name"].stringValue(), c.names[i]);
            // The lookup by id must agree with the entry found by position, including the empty
            // text for a service without a flight.
            EXPECT_EQ(rules::flightNameFor(list, ids[i]), c.names[i]);
        }
        EXPECT_EQ(list[size_t(0)]["serviceType"].stringValue(), "43");
    }
}

TEST(OrderFlights, BadServiceListsGiveNoFlights) {
    // The last value is a real list whose elements are not service records. They have to be
    // skipped one by one, since checking the outer type alone would let them through.
    for (Value bad : {Value(), Value("x"), Value::object(), Value::array({Value(1), Value("12")})}) {
        EXPECT_EQ(rules::flightList(bad, Value(R"(["12,MU1"])")).count(), 0u);
    }
    // A lookup in something that is not a list gives the same empty text as a transfer without a
    // flight, so callers need no separate check.
    EXPECT_EQ(rules::flightNameFor(Value(), "12"), "");
    EXPECT_FALSE(rules::flightIndexFor(Value::array(), "12"));
}

TEST(OrderFlights, TheArgumentHoldsEveryNamedFlightInOrder) {
    // The flights are sent with 14 before 12, but the list follows the services, so the argument
    // puts 12 first. Service 13 has no flight and is left out instead of being written as "13,".
    // The comma inside the name survives being split and joined again.
    Value list = rules::flightList(services(), Value(R"(["14,HU7001","12,东方航空,MU9426"])"));
    EXPECT_EQ(rules::flightArgument(list), Value::array({"12,东方航空,MU9426", "14,HU7001"}));
    EXPECT_EQ(rules::flightArgument(Value::array()), Value::array());
}

TEST(OrderServicePictures, AllForTheViewerThreeForTheHeader) {
    // The string has a space after one comma and an empty part between two others. Spaces are
    // trimmed and empty parts dropped before the header takes its first three, so the gap does not
    // use up one of the header's places.
    Value s = service("11", "51", Value::array(), "a.jpg, b.jpg,,c.jpg,d.jpg,e.jpg");
    EXPECT_EQ(rules::allServicePictures(s), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}));
    EXPECT_EQ(rules::headerPictures(s), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_TRUE(rules::allServicePictures(service("11", "51")).empty());
    EXPECT_TRUE(rules::headerPictures(Value()).empty());
}

// Only a day service on the guide service screen is multiplied by days; transfers and everything
// on a featured line show their entry as sent. This decides the format too: a computed price is
// written with two decimals, while a sent one keeps its own digits.
TEST(OrderServicePrices, ByScreenTypeTravellersAndDays) {
    // Two travellers for 3 days give 100.00 * 3 = 300.00 for a walk but 100.00 for a pick-up. An
    // entry of "300.5" over 2 days is computed as 601.00, yet stays "300.5" when shown as sent.
    // Zero days is a valid count and gives 0.00, whereas zero travellers gives no price, except
    // for a transfer on the guide service screen, which falls back to the first entry.
    struct Case {
        const char* what;
        Value svc;
        int64_t travellers, days;
        rules::DetailKind kind;
        std::string shown;
    } cases[] = {
        {"walk, guide service: days x entry", service("1", "51"), 2, 3, rules::DetailKind::GuideService, "￥300.00"},
        {"pick-up, guide service: as sent", service("2", "43"), 2, 3, rules::DetailKind::GuideService, "￥100.00"},
        {"walk, featured line: as sent", service("1", "51"), 2, 3, rules::DetailKind::FeaturedLine, "￥100.00"},
        {"one traveller", service("1", "51"), 1, 2, rules::DetailKind::GuideService, "￥160.00"},
        {"table too short", service("1", "51"), 3, 3, rules::DetailKind::GuideService, "none"},
        {"no travellers", service("1", "51"), 0, 3, rules::DetailKind::GuideService, "none"},
        {"negative travellers", service("1", "51"), -2, 3, rules::DetailKind::FeaturedLine, "none"},
        {"no days", service("1", "51"), 1, 0, rules::DetailKind::GuideService, "￥0.00"},
        {"entry without a point", service("2", "43", Value::array({"99"})), 1, 3, rules::DetailKind::GuideService, "￥99.00"},
        {"pick-up entry keeps its own digits", service("2", "43", Value::array({"300.5"})), 1, 3,
         rules::DetailKind::GuideService, "￥300.5"},
        {"featured line entry keeps its own digits", service("1", "51", Value::array({" 1200.125 "})), 1, 3,
         rules::DetailKind::FeaturedLine, "￥1200.125"},
        {"per day: computed, written with two decimals", service("1", "51", Value::array({"300.5"})), 1, 2,
         rules::DetailKind::GuideService, "￥601.00"},
        {"entry not an amount: no amount", service("2", "43", Value::array({"面议"})), 1, 3, rules::DetailKind::GuideService,
         "none"},
        {"negative entry: no amount", service("2", "43", Value::array({"-590.00"})), 1, 3, rules::DetailKind::GuideService,
         "none"},
        {"exponent entry, featured line: no amount", service("1", "51", Value::array({"1e+308"})), 1, 3,
         rules::DetailKind::FeaturedLine, "none"},
        {"entry not an amount, per day", service("1", "51", Value::array({"面议"})), 1, 3, rules::DetailKind::GuideService,
         "none"},
        {"price not JSON", Value::object({{"SERVICE_TYPE", "51"}, {"PRICE", "x"}}), 1, 3, rules::DetailKind::GuideService,
         "none"},
        {"huge", service("1", "51", Value::array({"90000000000000000.00"})), 1, 1000, rules::DetailKind::GuideService, "none"},
        // An order of transfers alone has no traveller count: a transfer's one charge for the party.
        {"transfers alone: the pick-up's first entry", service("2", "43", Value::array({"900.00"})), 0, 3,
         rules::DetailKind::GuideService, "￥900.00"},
        {"transfers alone, damaged count: the first entry", service("2", "41"), -1, 3, rules::DetailKind::GuideService,
         "￥80.00"},
        {"transfers alone, empty table", service("2", "43", Value::array()), 0, 3, rules::DetailKind::GuideService, "none"},
        {"transfers alone, entry not an amount", service("2", "43", Value::array({"面议"})), 0, 3,
         rules::DetailKind::GuideService, "none"},
        {"no travellers, featured line pick-up: none", service("2", "43"), 0, 3, rules::DetailKind::FeaturedLine, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The missing price is compared as the word "none", so a case that expects no price cannot
        // be met by a zero amount.
        EXPECT_EQ(amount(rules::serviceHeaderPrice(c.svc, c.travellers, c.days, c.kind)), c.shown);
    }
}

TEST(OrderServicePrices, PackagePriceIsTheTravellersEntryAsSent) {
    // Three entries cover the two ways of writing an amount: "1200.5" keeps its single decimal,
    // while "1500" has no fraction to keep and gets ".00". Counts 0 and 4 are the nearest ones
    // outside the table.
    Value prices = Value::array({"800.00", "1200.5", "1500"});
    EXPECT_EQ(amount(rules::packagePrice(prices, 2)), "￥1200.5");
    EXPECT_EQ(amount(rules::packagePrice(prices, 3)), "￥1500.00");
    EXPECT_EQ(amount(rules::packagePrice(prices, 4)), "none");
    EXPECT_EQ(amount(rules::packagePrice(prices, 0)), "none");
    EXPECT_EQ(amount(rules::packagePrice(Value("x"), 1)), "none");
    EXPECT_EQ(amount(rules::packagePrice(Value::array({Value::object()}), 1)), "none");
    // The same list is read with counts 1 to 3, so each unusable text is selected once. Texts such
    // as "NaN" and "inf" are accepted by common number parsers, so they need their own refusal.
    EXPECT_EQ(amount(rules::packagePrice(Value::array({"NaN", "-1.00", "inf"}), 1)), "none");
    EXPECT_EQ(amount(rules::packagePrice(Value::array({"NaN", "-1.00", "inf"}), 2)), "none");
    EXPECT_EQ(amount(rules::packagePrice(Value::array({"NaN", "-1.00", "inf"}), 3)), "none");
}

// The travellers line never reads "0人": an order of transfers alone counts its trips.
TEST(OrderPartyLine, TravellersElseTripsElseUnreadable) {
    // A positive traveller count wins even when trips are present. Otherwise the trips decide the
    // title: a value that is there but unusable, such as 0, "3次" or 2.5, keeps the trips title
    // with "--", while empty or missing trips go back to the travellers title. A fraction is
    // refused, not rounded.
    struct Case {
        const char* what;
        Value travellers, trips;  // tp_run_num and pp_num; null: not in the order
        std::string title, value;
    } cases[] = {
        {"travellers", Value("2"), Value(), "出行人数", "2人"},
        {"travellers beside trips", Value("3"), Value("2"), "出行人数", "3人"},
        {"travellers as a number", Value(int64_t(4)), Value(), "出行人数", "4人"},
        {"transfers alone: no count, its trips", Value(""), Value("3"), "接送次数", "3次"},
        {"transfers alone: count missing", Value(), Value("100"), "接送次数", "100次"},
        {"transfers alone: count 0", Value("0"), Value("1"), "接送次数", "1次"},
        {"trips as a number", Value(""), Value(int64_t(7)), "接送次数", "7次"},
        {"trips 0", Value(""), Value("0"), "接送次数", "--"},
        {"trips negative", Value(""), Value("-3"), "接送次数", "--"},
        {"trips not a count", Value(""), Value("3次"), "接送次数", "--"},
        {"trips a fraction", Value(""), Value(2.5), "接送次数", "--"},
        {"trips past any order", Value(""), Value("99999999999999999999"), "接送次数", "--"},
        {"trips of another type", Value(""), Value::array({"3"}), "接送次数", "--"},
        {"neither", Value(""), Value(""), "出行人数", "--"},
        {"count unreadable, no trips", Value::array(), Value(), "出行人数", "--"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Value order = Value::object({{"id", "1"}});
        // A null leaves the key out of the order altogether, which keeps a missing field apart
        // from one sent as empty text. Both forms occur in the table.
        if (!c.travellers.isNull()) order.set("tp_run_num", c.travellers);
        if (!c.trips.isNull()) order.set("pp_num", c.trips);
        const auto line = rules::partyLine(order);
        EXPECT_EQ(line.title, c.title);
        EXPECT_EQ(line.value, c.value);
    }
    // An order that is not a record at all still yields a line that can be shown.
    EXPECT_EQ(rules::partyLine(Value("x")).value, "--");
}

}  // namespace
