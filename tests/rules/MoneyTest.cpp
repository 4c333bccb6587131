/*
 * Checks that arithmetic on int64 cents ends in an empty amount, not a wrapped or oversized
 * number, once a value leaves its range. Amounts from a record are read against one of two
 * ceilings, the lower for a single price and the higher for a whole order, and sums, products and
 * percentage shares are then held to the order ceiling. Later tests send the same extreme values
 * through service prices, coupons and order breakdowns, to see that a refused amount stays refused
 * on the way to the total. The tests keep no state between them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "platform/foundation/Cents.h"
#include "rules/Money.h"
#include "rules/OrderPrice.h"
#include "rules/OrderServices.h"
#include "rules/Prices.h"

using plat::Value;

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// PRICE holds JSON text rather than a nested object, so a rule has to parse it before it reaches
// the list. The entry at index n - 1 is the price for n travellers.
Value priced(const char* type, std::initializer_list<const char*> entries) {
    Value list = Value::array();
    for (const char* e : entries) list.push(e);
    return Value::object({{"SERVICE_TYPE", type}, {"SERVICE_TITLE", "陪游"},
                          {"PRICE", Value::object({{"price", list}}).toJson()}});
}

TEST(Money, AmountsAreReadUpToTheirCeilingAndNoFurther) {
    struct Case {
        Value amount;
        std::optional<int64_t> price, order;
    } cases[] = {
        {Value("1000000.00"), rules::kMaxPriceCents, rules::kMaxPriceCents},
        {Value("1000000.01"), std::nullopt, rules::kMaxPriceCents + 1},
        {Value(1000000), rules::kMaxPriceCents, rules::kMaxPriceCents},
        {Value("0"), 0, 0},
        {Value("-0.01"), std::nullopt, std::nullopt},
        {Value(plat::formatCents(rules::kMaxOrderCents)), std::nullopt, rules::kMaxOrderCents},
        {Value(plat::formatCents(rules::kMaxOrderCents + 1)), std::nullopt, std::nullopt},
        // The price that once made a 32-day booking cost ￥0.32.
        {Value("5764607523034234.89"), std::nullopt, std::nullopt},
        {Value("99999999999999999999"), std::nullopt, std::nullopt},
        {Value(1e300), std::nullopt, std::nullopt},
        {Value("abc"), std::nullopt, std::nullopt},
        {Value(), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The amount's JSON text names the failing case, as the cases carry no label of their own.
        SCOPED_TRACE(c.amount.toJson());
        EXPECT_EQ(rules::priceAmount(c.amount), c.price);
        EXPECT_EQ(rules::orderAmount(c.amount), c.order);
    }
}

TEST(Money, SumsAndProductsStopAtTheOrderCeilingNeverWrapping) {
    const int64_t top = rules::kMaxOrderCents;
    // The 32-day case shows why a range check on the finished product is too late:
    // 576460752303423489 is 2^59 + 1, so 32 times it is 2^64 + 32, which 64 bits would keep as a
    // harmless-looking 32 cents. Likewise kInt64Max / 2 + 1 is 2^62, and doubling it lands one
    // past int64.
    struct Case {
        const char* what;
        rules::Amount got;
        std::optional<int64_t> want;
    } cases[] = {
        {"sum at the ceiling", rules::addCents(top - 1, 1), top},
        {"sum one past it", rules::addCents(top, 1), std::nullopt},
        {"sum past int64", rules::addCents(kInt64Max, 1), std::nullopt},
        {"sum below int64", rules::addCents(kInt64Min, -1), std::nullopt},
        {"a price for every day offered", rules::timesCount(rules::kMaxPriceCents, rules::kMaxBookedDays),
         rules::kMaxPriceCents * rules::kMaxBookedDays},
        {"product at the ceiling", rules::timesCount(top / 2, 2), top},
        {"product one past it", rules::timesCount(top / 2 + 1, 2), std::nullopt},
        {"the reported price for 32 days", rules::timesCount(576460752303423489, 32), std::nullopt},
        {"product past int64", rules::timesCount(kInt64Max / 2 + 1, 2), std::nullopt},
        {"int64 min by -1", rules::timesCount(kInt64Min, -1), std::nullopt},
        {"nothing times anything", rules::timesCount(0, kInt64Max), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    // Plain arithmetic would bring top + 1 - 1 back to top. The sum has to remember that it once
    // went over, or the result would depend on the order in which rows are added. A missing amount
    // spoils the sum in the same lasting way, even with valid amounts on both sides of it.
    rules::CentsSum sum;
    sum.add(top).add(1).add(-1);
    EXPECT_EQ(sum.value(), std::nullopt) << "once past the ceiling, a sum stays unusable";
    rules::CentsSum missing;
    missing.add(5).add(std::nullopt).add(5);
    EXPECT_EQ(missing.value(), std::nullopt);
    rules::CentsSum fine;
    fine.add(top - 10).add(std::optional<int64_t>(10));
    EXPECT_EQ(fine.value(), top);
}

// The booking rules read a price past its ceiling as no price and a product
// past the order ceiling as none; a coupon worth more than any order is no
// coupon: it neither takes anything off nor sets the amount to pay.
TEST(Money, BookingRulesGiveNoPriceRatherThanAWrappedOne) {
    // One traveller reads the first and only entry, so every empty result here comes from the
    // amount and not from a traveller count outside the table.
    const Value reported = priced("51", {"5764607523034234.89"});
    EXPECT_EQ(rules::priceCents(reported["PRICE"], 1), std::nullopt);
    EXPECT_EQ(rules::sentPriceEntry(reported["PRICE"], 1).has_value(), false);
    EXPECT_EQ(rules::guideServiceCents(reported, 1, 32), std::nullopt);
    const Value ceiling = priced("51", {"1000000.00"});
    EXPECT_EQ(rules::guideServiceCents(ceiling, 1, rules::kMaxBookedDays),
              rules::kMaxPriceCents * rules::kMaxBookedDays);
    // The product is 100000000 cents times 2147483647, about 2.1e17, which int64 can still hold.
    // It is the order ceiling that refuses it, not an overflow check.
    EXPECT_EQ(rules::guideServiceCents(ceiling, 1, std::numeric_limits<int>::max()), std::nullopt);
    EXPECT_EQ(rules::guideServiceCents(priced("41", {"1000000.00"}), 1, std::numeric_limits<int>::max()),
              rules::kMaxPriceCents) << "a pick-up is priced once";

    // A coupon of qtype 201 sets the amount to pay. Reading its unreadable qmoney as 0 would make
    // the order free, so the coupon has to be ignored and the 10000 kept.
    const Value huge = Value::object({{"qid", "1"}, {"qtype", "201"}, {"qmoney", "5764607523034234.89"}});
    EXPECT_EQ(rules::applyCoupon(10000, huge).total, 10000) << "never ￥0.00 for a coupon that cannot be read";
    const Value unreadable = Value::object({{"qid", "1"}, {"qtype", "201"}, {"qmoney", "abc"}});
    EXPECT_EQ(rules::applyCoupon(10000, unreadable).total, 10000);
    // A coupon of qtype 101 takes its amount off. Were this one clamped to the sum instead of
    // ignored, the total would drop to 0.
    const Value off = Value::object({{"qid", "1"}, {"qtype", "101"}, {"qmoney", "5764607523034234.89"}});
    EXPECT_EQ(rules::applyCoupon(10000, off).total, 10000);
    EXPECT_EQ(rules::applyCoupon(kInt64Min, off).total, kInt64Min) << "a sum no rule makes is left alone";
}

// An order's breakdown from a hostile record: days and travellers that would
// wrap, and entries past the ceiling, show as unpriced and never as a number;
// an unpriced row leaves no computed sum, so the held amount shows alone.
TEST(Money, OrderBreakdownsOfHostileRecords) {
    // The first service is charged per day and the second, a pick-up, once. The tests below rely
    // on that difference to leave one row priced while the other is not.
    const Value services = Value::array({priced("51", {"300.00", "500.00"}), priced("41", {"50.00", "50.00"})});
    // 2^32 + 1 travellers would read as 1 through a narrowing cast.
    auto wide = rules::guideOrderPrice(services, (int64_t(1) << 32) + 1, 1, Value::object(), Value("350.00"));
    // Rows that cannot be priced keep their place, so the count still matches the services. With
    // no computed sum to compare against, the held amount counts as differing.
    ASSERT_EQ(wide.rows.size(), 2u);
    EXPECT_FALSE(wide.sumCents);
    EXPECT_TRUE(wide.sumUnusable);
    EXPECT_TRUE(wide.differs);

    auto forever = rules::guideOrderPrice(services, 1, kInt64Max, Value::object(), Value("350.00"));
    ASSERT_EQ(forever.rows.size(), 2u);
    // Only the per-day row is multiplied by kInt64Max days; the pick-up does not use the day count
    // and keeps its price. One unpriced row is still enough to make the whole sum unusable.
    EXPECT_FALSE(forever.rows[0].priced) << "a product past the ceiling is no price";
    EXPECT_TRUE(forever.rows[1].priced);
    EXPECT_TRUE(forever.sumUnusable);
    EXPECT_EQ(forever.total.whole + "." + forever.total.fraction, "350.00");

    // The day count is the largest whole number of top prices that fits under the order ceiling.
    // Each row is therefore valid by itself, and only adding the second one goes over.
    const Value many = Value::array({priced("51", {"1000000.00"}), priced("52", {"1000000.00"})});
    auto past = rules::guideOrderPrice(many, 1, rules::kMaxOrderCents / rules::kMaxPriceCents, Value::object(),
                                       Value("1.00"));
    EXPECT_TRUE(past.sumUnusable) << "two rows at the ceiling add up past it";
    EXPECT_EQ(past.total.whole + "." + past.total.fraction, "1.00");

    auto line = rules::lineOrderPrice(Value::array({"5764607523034234.89"}), Value::array({priced("1", {"80.00"})}), 1,
                                      Value::object(), Value("80.00"));
    // The package takes the first row and the service the second, so it is the package that is
    // unpriced here although the service has a valid price.
    ASSERT_EQ(line.rows.size(), 2u);
    EXPECT_FALSE(line.rows[0].priced);
    EXPECT_TRUE(line.sumUnusable);
    EXPECT_EQ(line.total.whole + "." + line.total.fraction, "80.00");

    EXPECT_FALSE(rules::serviceHeaderPrice(priced("51", {"1000000.01"}), 1, 1, rules::DetailKind::GuideService));
    // The entry itself is at the price ceiling and readable; it is the multiplication by days that
    // leaves no header price.
    EXPECT_FALSE(rules::serviceHeaderPrice(priced("51", {"1000000.00"}), 1, kInt64Max, rules::DetailKind::GuideService));
    EXPECT_FALSE(rules::packagePrice(Value::array({"5764607523034234.89"}), 1));
}

}  // namespace

namespace {

// A share of an amount is computed whole, then rounded down: it never passes
// the amount, and an amount at the ceiling has a share in every per cent.
TEST(Money, ASharesProductIsNotBoundedByTheCeilingAndNeverPassesTheAmount) {
    const int64_t top = rules::kMaxOrderCents;
    // The product amount * percent may exceed the order ceiling as long as the share does not, so
    // it cannot be held to that ceiling midway. Rounding goes down: 199 at 50% is 9950 / 100,
    // which gives 99. A percentage outside 0 to 100 or an amount past the ceiling gives no share.
    struct Case {
        rules::Amount amount;
        int64_t percent;
        std::optional<int64_t> want;
    } cases[] = {
        {top, 100, top},
        {top, 50, top / 2},
        {top, 10, top / 10},
        {top, 0, 0},
        {5'490'000'001, 100, 5'490'000'001},
        {5'490'000'001, 50, 2'745'000'000},
        {1, 50, 0},
        {199, 50, 99},
        {top, 101, std::nullopt},
        {top, -1, std::nullopt},
        {std::nullopt, 100, std::nullopt},
        {kInt64Max, 100, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + "%");
        const rules::Amount share = rules::percentOf(c.amount, c.percent);
        EXPECT_EQ(share, c.want);
        // Both sides are tested for a value first, since dereferencing an empty amount is
        // undefined.
        if (share && c.amount) EXPECT_LE(*share, *c.amount);
    }
}

}  // namespace
