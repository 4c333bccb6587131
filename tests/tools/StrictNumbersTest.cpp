// The sample server's one reading of a count and of an amount, at the edges
// the paths' tables (SamplePricesTest) cannot reach through a form's text
// bounds: int64's ends, and the kinds of JSON value.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "StrictNumbers.h"
#include "platform/foundation/Value.h"
#include "rules/Money.h"

using plat::Value;

namespace {

// Each row pairs a sent value with what strictCount makes of it, nullopt meaning a refusal. The
// two strings around int64's end pin the overflow edge: 9223372036854775807 is read and one more
// is refused, not wrapped or clamped. Leading zeros are allowed, so "007" is 7, but a double is
// refused even when it is whole, as 1.0 shows.
TEST(StrictNumbers, ACountIsDigitsOrAJsonIntegerWithinInt64) {
    struct Case {
        Value sent;
        std::optional<int64_t> read;
    };
    const std::vector<Case> cases = {
        {Value("0"), 0},
        {Value("007"), 7},
        {Value("9223372036854775807"), INT64_MAX},
        {Value("9223372036854775808"), std::nullopt},
        {Value("99999999999999999999999"), std::nullopt},
        {Value(int64_t(42)), 42},
        {Value(int64_t(-3)), -3},  // a JSON integer as it is: the path's bound refuses it
        {Value(""), std::nullopt},
        {Value("-1"), std::nullopt},
        {Value("1e1"), std::nullopt},
        {Value("15abc"), std::nullopt},
        {Value(1.5), std::nullopt},
        {Value(1.0), std::nullopt},
        {Value(true), std::nullopt},
        {Value(), std::nullopt},
        {Value::array({"1"}), std::nullopt},
    };
    for (const auto& c : cases) {
        // All rows share one check, so the trace prints the row's JSON to tell which one failed.
        SCOPED_TRACE(c.sent.toJson());
        EXPECT_EQ(sample::strictCount(c.sent), c.read);
    }
    // The upper bound is inclusive: with 1 to 15, 15 is read and 16 is not, while 0 falls below
    // the lower bound.
    EXPECT_EQ(sample::countWithin(Value("15"), 1, 15), 15);
    EXPECT_EQ(sample::countWithin(Value("16"), 1, 15), std::nullopt);
    EXPECT_EQ(sample::countWithin(Value(int64_t(0)), 1, 15), std::nullopt);
    // 2^32 + 1 is no 1 however it is narrowed later: it is past the bound first.
    EXPECT_EQ(sample::countWithin(Value("4294967297"), 1, 15), std::nullopt);
    // Leading zeros are lost on the way through a number: "0042" reads as 42 and is written back
    // as "42".
    EXPECT_EQ(sample::countText(*sample::strictCount(Value("0042"))), "42");
}

TEST(StrictNumbers, AnAmountHasAtMostTwoDecimalsAndOneWrittenForm) {
    struct Case {
        Value sent;
        std::optional<int64_t> cents;
    };
    // Amounts come out in cents. A single decimal means tenths, so "5.5" is 550 while "5.05" is
    // 505. The largest string that fits, 92233720368547758.07, is exactly INT64_MAX cents. The
    // integer row INT64_MAX / 100 + 1 is 92233720368547759, which fits as it is but would overflow
    // once multiplied by 100. A negative integer is refused here, though strictCount lets -3
    // through.
    const std::vector<Case> cases = {
        {Value("0"), 0},
        {Value("5"), 500},
        {Value("5.5"), 550},
        {Value("5.05"), 505},
        {Value("92233720368547758.07"), INT64_MAX},
        {Value("92233720368547758.08"), std::nullopt},
        {Value(int64_t(7)), 700},
        {Value(int64_t(-7)), std::nullopt},
        {Value(int64_t(INT64_MAX / 100 + 1)), std::nullopt},
        {Value("5.001"), std::nullopt},
        {Value(".5"), std::nullopt},
        {Value("1."), std::nullopt},
        {Value(" 5"), std::nullopt},
        {Value("5\n"), std::nullopt},
        {Value("1e3"), std::nullopt},
        {Value("-5"), std::nullopt},
        {Value("+5"), std::nullopt},
        {Value(5.5), std::nullopt},
        {Value(true), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent.toJson());
        EXPECT_EQ(sample::strictAmountCents(c.sent), c.cents);
    }
    EXPECT_EQ(sample::amountText(500), "5.00");
    // A price is above 0 and within the money type's ceilings.
    EXPECT_EQ(sample::strictPrice(Value("0.00")), std::nullopt);
    // One million is accepted as exactly the price ceiling and one cent more is refused;
    // strictOrderAmount still takes that extra cent, since an order may be worth more than a
    // single price.
    EXPECT_EQ(sample::strictPrice(Value("1000000")), rules::kMaxPriceCents);
    EXPECT_EQ(sample::strictPrice(Value("1000000.01")), std::nullopt);
    EXPECT_EQ(sample::strictOrderAmount(Value("1000000.01")), rules::kMaxPriceCents + 1);
    // A kept coupon is worth something, and no more than an order can be.
    EXPECT_EQ(sample::keptCouponAmount(Value("99.99")), 9999);
    EXPECT_EQ(sample::keptCouponAmount(Value(int64_t(30))), 3000);
    EXPECT_EQ(sample::keptCouponAmount(Value("0.01")), 1);
    // The ceiling is turned into text by amountText, so this check follows the constant if it
    // changes and also proves that the written form reads back to the same cents.
    EXPECT_EQ(sample::keptCouponAmount(Value(sample::amountText(rules::kMaxOrderCents))), rules::kMaxOrderCents);
    // Value(1e3) is a double and is refused for its kind, not its size: the integer 30 passed
    // above.
    for (const Value& bad : {Value("99.999"), Value("0"), Value("0.00"), Value(1e3), Value(),
                             Value(sample::amountText(rules::kMaxOrderCents + 1))}) {
        SCOPED_TRACE(bad.toJson());
        EXPECT_EQ(sample::keptCouponAmount(bad), std::nullopt);
    }
}

TEST(StrictNumbers, APriceTableIsKeptInItsOneWrittenForm) {
    // Strings and JSON integers may be mixed in one list; each comes back as a string with two
    // decimals, and the unit beside the list is carried over unchanged.
    const auto read = sample::readPriceTable(R"({"price":["5",6,"7.5"],"unit":"人"})");
    ASSERT_TRUE(read.kept);
    EXPECT_EQ(*read.kept, R"({"price":["5.00","6.00","7.50"],"unit":"人"})");
    struct Refused {
        std::string sent;
        const char* msg;
    };
    // The message depends on what is wrong: a text that is no amount, an empty list or a top level
    // that is not an object gives the general one, while a readable amount that is zero or above
    // the ceiling gets its own.
    for (const auto& r : std::vector<Refused>{{R"({"price":[" 5"]})", "参数错误"},
                                              {R"({"price":["0"]})", "价格须大于0"},
                                              {R"({"price":["1000000.01"]})", "价格不能超过100万元"},
                                              {R"({"price":[]})", "参数错误"},
                                              {R"(["5"])", "参数错误"},
                                              {"", "参数错误"}}) {
        SCOPED_TRACE(r.sent);
        const auto refused = sample::readPriceTable(r.sent);
        EXPECT_FALSE(refused.kept);
        EXPECT_STREQ(refused.refusal, r.msg);
    }
}

}  // namespace
