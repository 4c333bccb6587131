/*
 * Checks the money rules behind a booking's price: amounts read and written as whole cents,
 * service prices by travellers and days, coupons, and a line's price table. The rules are called
 * directly with hand-built Values, with no server or screen. An amount that cannot be priced is
 * expected as std::nullopt, which stays distinct from a real zero. The tests share no state, so
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include "booking/BookingFixture.h"
#include "screenkit/BookingParts.h"
#include "platform/foundation/Cents.h"

using namespace plat;
using bookingtest::priceText;
using bookingtest::service;

namespace {

// Digits past the second decimal are rounded: 1.005 gives 101 cents and 1.004 gives 100. One side
// of the point may be empty, but a lone point or sign is no number, and a value too large for
// int64_t gives nullopt instead of wrapping.
TEST(Cents, DecimalTextsAreReadExactly) {
    struct Case {
        const char* text;
        std::optional<int64_t> cents;
    } cases[] = {
        {"150.00", 15000}, {"0.10", 10},   {"0.1", 10},     {"12", 1200},     {" 7.05 ", 705},
        {"-3.20", -320},   {"+4", 400},    {"1.005", 101},  {"1.004", 100},   {".5", 50},
        {"5.", 500},       {"", std::nullopt}, {"abc", std::nullopt}, {"1.2.3", std::nullopt},
        {"1e3", std::nullopt}, {"-", std::nullopt}, {".", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseCents(c.text), c.cents) << c.text;
    // Ten times 0.10 is exactly one yuan, which binary floating point misses.
    int64_t sum = 0;
    for (int i = 0; i < 10; ++i) sum += *parseCents("0.10");
    EXPECT_EQ(formatCents(sum), "1.00");
    // The whole part is zero here, so the minus sign has to be written separately from it.
    EXPECT_EQ(formatCents(-5), "-0.05");
    EXPECT_EQ(formatCents(1234567), "12345.67");
    EXPECT_EQ(centsOf(Value(150)), 15000);
    EXPECT_EQ(centsOf(Value()), std::nullopt);
}

// The split works on text and does not validate it: "x.y" comes back as "x" and "y". A short
// fraction is padded on the right, so "0.5" gives "50", not "05".
TEST(Cents, SplitAmountsNeverFail) {
    struct Case {
        const char* text;
        const char* whole;
        const char* fraction;
    } cases[] = {{"150.00", "150", "00"}, {"0.5", "0", "50"},    {"300", "300", "00"},
                 {"abc", "abc", "00"},     {"x.y", "x", "y"},     {"", "", "00"}};
    for (const auto& c : cases) {
        auto s = splitAmount(c.text);
        EXPECT_EQ(s.whole, c.whole) << c.text;
        EXPECT_EQ(s.fraction, c.fraction) << c.text;
    }
}

// The traveller count picks the table entry, counting from one, and per-day services multiply it
// by the days: two walkers for three days is 18000 * 3 = 54000. The pick-up stays at 5000 for any
// number of days. Zero travellers, or more than the table holds, gives nullopt.
TEST(GuidePriceRule, PerDayAndPerTripServicesByTravellersAndDays) {
    const Value walk = service("1", "51", "徒步陪游", {"100.00", "180.00"});
    const Value pickUp = service("2", "41", "接机", {"50.00", "50.00"});
    const Value dinner = service("3", "1", "晚餐", {"33.33", "66.66", "99.99"});
    struct Case {
        const Value* service;
        int travellers, days;
        std::optional<int64_t> cents;
    } cases[] = {
        {&walk, 1, 1, 10000},  {&walk, 2, 3, 54000},   {&walk, 3, 1, std::nullopt},
        {&pickUp, 2, 3, 5000}, {&pickUp, 1, 10, 5000}, {&pickUp, 3, 1, std::nullopt},
        {&dinner, 3, 3, 29997}, {&dinner, 1, 7, 23331}, {&walk, 0, 1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules::guideServiceCents(*c.service, c.travellers, c.days), c.cents)
            << (*c.service)["SERVICE_TITLE"].stringValue() << " x" << c.travellers << " for " << c.days;
    // No dates still counts as one day, so a per-day price is not multiplied by zero.
    EXPECT_EQ(rules::pricedDays(Value::array()), 1);
    EXPECT_EQ(rules::pricedDays(Value()), 1);
    EXPECT_EQ(rules::pricedDays(Value::array({"20260514", "20260515"})), 2);
    // A table that is not one counts as too short.
    EXPECT_FALSE(rules::tableCovers(Value("not json"), 1));
    // Valid JSON is not enough: price must be a list, even for one traveller.
    EXPECT_FALSE(rules::tableCovers(Value(R"({"price":"1"})"), 1));
}

TEST(CouponRule, KindsAndBounds) {
    auto coupon = [](const char* type, const char* money) {
        return Value::object({{"qid", "9"}, {"qtype", type}, {"qmoney", money}, {"name", "券"}});
    };
    struct Case {
        int64_t sum;
        Value coupon;
        int64_t deduction, total;
    } cases[] = {
        {59000, Value::object(), 0, 59000},
        {59000, coupon("101", "50.00"), 5000, 54000},
        {59000, coupon("201", "99.00"), 49100, 9900},
        // A coupon worth more than the sum makes it free, never negative.
        {3000, coupon("101", "50.00"), 3000, 0},
        // A "pay this much" coupon above the sum is what the server charges.
        {3000, coupon("201", "99.00"), -6900, 9900},
        {3000, coupon("301", "junk"), 0, 3000},
    };
    for (const auto& c : cases) {
        auto out = rules::applyCoupon(c.sum, c.coupon);
        EXPECT_EQ(out.deduction, c.deduction) << c.coupon.toJson();
        EXPECT_EQ(out.total, c.total) << c.coupon.toJson();
    }
}

// The first line form sets the price only by a line's "201" coupon; it takes
// any other coupon's amount off, as the booking rule does for every other kind.
TEST(CouponRule, TheFirstLineFormSetsAPriceOnlyByALinesCoupon) {
    auto coupon = [](const char* type, const char* line, const char* money) {
        Value c = Value::object({{"qid", "9"}, {"qtype", type}, {"qmoney", money}});
        // A null line leaves qline out altogether, so a missing key is tested apart from "0".
        if (line) c.set("qline", line);
        return c;
    };
    const struct {
        Value coupon;
        int64_t firstForm, bookingRule;
    } cases[] = {
        {coupon("201", "1", "99.00"), 9900, 9900},
        {coupon("201", "1", "900.00"), 90000, 90000},  // above the sum, as the booking rule
        {coupon("201", "0", "99.00"), 49100, 9900},
        {coupon("201", nullptr, "99.00"), 49100, 9900},
        {coupon("101", "1", "50.00"), 54000, 54000},
        {coupon("101", nullptr, "800.00"), 0, 0},
        {coupon("201", "1", "abc"), 59000, 59000},
        {Value::object(), 59000, 59000},
    };
    // Both rules get the same sum, so the rows where they differ stand out: a "201" coupon without
    // qline "1" gives 59000 - 9900 = 49100 on the first form but 9900 under the booking rule.
    for (const auto& c : cases) {
        EXPECT_EQ(rules::applyFirstLineCoupon(59000, c.coupon).total, c.firstForm) << c.coupon.toJson();
        EXPECT_EQ(rules::applyCoupon(59000, c.coupon).total, c.bookingRule) << c.coupon.toJson();
    }
}

TEST(LinePriceRule, TableEntriesByTravellers) {
    // The table is passed as JSON text inside a string Value, not as a parsed object.
    const Value line = Value(priceText({"1000.00", "1800.00"}));
    EXPECT_EQ(rules::priceCents(line, 1), 100000);
    EXPECT_EQ(rules::priceCents(line, 2), 180000);
    EXPECT_EQ(rules::priceCents(line, 3), std::nullopt);
    EXPECT_EQ(rules::priceEntryText(line, 2), "1800.00");
    EXPECT_EQ(rules::priceEntries(line).size(), 2u);
}

}  // namespace
