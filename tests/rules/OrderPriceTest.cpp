/*
 * Checks how an order's price breakdown is put together and compared with the amount the order
 * holds. Service rows come first, or a package row and then the services for a featured line; a
 * coupon row follows if there is one, and the sum is taken after the coupon. The held amount is
 * what is shown as the total, while the computed sum serves to tell whether the two differ. A row
 * that cannot be priced leaves no sum at all, so a partial total cannot pass for a full one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "rules/OrderPrice.h"

using namespace rules;
using plat::Value;

namespace {

// The price list is stored as JSON text under PRICE, the form in which the rules read it. An empty
// list is allowed and stands for a table without entries.
Value svc(const std::string& title, const std::string& type, std::initializer_list<const char*> prices) {
    Value list = Value::array();
    for (const char* p : prices) list.push(p);
    return Value::object({{"SERVICE_TITLE", title}, {"SERVICE_TYPE", type},
                          {"PRICE", Value::object({{"price", list}}).toJson()}});
}

// Joins the two parts without reformatting, so a fraction kept as sent, such as "300.5", stays
// visible to the comparison.
std::string shown(const plat::SplitAmount& a) { return a.whole + "." + a.fraction; }

// Each table has two entries, so one or two travellers can be priced and three or more fall
// outside. Type 1 is charged per day on a guide service and type 41 once, which most sums below
// depend on.
Value walkAndPickUp() {
    Value list = Value::array();
    list.push(svc("步行陪游", "1", {"80.00", "100.00"}));
    list.push(svc("接机", "41", {"40.00", "50.00"}));
    return list;
}

// In the cases below, type 201 sets the amount to pay and type 101 takes its money off.
Value coupon(const char* type, const char* money) { return Value::object({{"qtype", type}, {"qmoney", money}}); }

}  // namespace

// Two travellers select the second entry of each table. The walk costs 100.00 for each of 3 days
// and the pick-up 50.00 once, so the sum is 300.00 + 50.00 = 350.00.
TEST(OrderPrice, ServicesPerDayPickUpOnce) {
    auto p = rules::guideOrderPrice(walkAndPickUp(), 2, 3, Value::object(), Value("350.00"));
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[0].title, "步行陪游");
    EXPECT_EQ(shown(p.rows[0].amount), "300.00");
    EXPECT_EQ(shown(p.rows[1].amount), "50.00");
    EXPECT_EQ(p.sumCents, 35000);
    EXPECT_FALSE(p.differs);
    EXPECT_EQ(shown(p.total), "350.00");
}

TEST(OrderPrice, CouponsAndTheHeldAmountTable) {
    // Every case starts from the same 350.00 before the coupon. Setting the price to 200.00
    // deducts 150.00, and setting it to 500.00 deducts -150.00, which raises the sum. Taking off
    // 900 is cut to 350.00, so the sum stops at 0. The held amount is compared in cents, which
    // makes "350" equal to 350.00.
    struct {
        const char* name;
        Value coupon;
        const char* held;
        const char* deduction;  // nullptr: no coupon row
        int64_t sum;
        bool differs;
        const char* total;
    } rows[] = {
        {"no coupon, equal", Value::object(), "350.00", nullptr, 35000, false, "350.00"},
        {"equal as a number, other text", Value::object(), "350", nullptr, 35000, false, "350.00"},
        {"price set by coupon", coupon("201", "200.00"), "200.00", "150.00", 20000, false, "200.00"},
        {"money off", coupon("101", "30.00"), "320.00", "30.00", 32000, false, "320.00"},
        {"changed by the guide", coupon("101", "30.00"), "300.00", "30.00", 32000, true, "300.00"},
        // A coupon never takes the price below nothing; a set price above the sum stands.
        {"set above the sum", coupon("201", "500.00"), "500.00", "-150.00", 50000, false, "500.00"},
        {"off more than the sum", coupon("101", "900"), "0.00", "350.00", 0, false, "0.00"},
        // A held amount that is no plain amount is never shown as money.
        {"unreadable held amount", Value::object(), "abc", nullptr, 35000, true, "--"},
        {"negative held amount", Value::object(), "-590.00", nullptr, 35000, true, "--"},
        {"not a number", Value::object(), "NaN", nullptr, 35000, true, "--"},
        {"infinite", Value::object(), "inf", nullptr, 35000, true, "--"},
        {"exponent", Value::object(), "1e+308", nullptr, 35000, true, "--"},
        {"too large", Value::object(), "99999999999999999999999", nullptr, 35000, true, "--"},
        // Sums that binary floating point gets wrong stay exact.
        {"tenths add up", coupon("101", "0.10"), "349.90", "0.10", 34990, false, "349.90"},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto p = rules::guideOrderPrice(walkAndPickUp(), 2, 3, r.coupon, Value(r.held));
        if (r.deduction) {
            // The coupon row comes after the two services, so index 2 exists only when the count
            // is 3. The check has to stop the test before that row is read.
            ASSERT_EQ(p.rows.size(), 3u);
            EXPECT_EQ(p.rows[2].title, "优惠抵扣券");
            EXPECT_TRUE(p.rows[2].deduction);
            EXPECT_EQ(shown(p.rows[2].amount), r.deduction);
        } else {
            EXPECT_EQ(p.rows.size(), 2u);
        }
        EXPECT_EQ(p.sumCents, r.sum);
        EXPECT_EQ(p.differs, r.differs);
        // An unreadable held amount has its own flag, and the placeholder is shown in place of
        // whatever the split total contains.
        EXPECT_EQ(p.totalUnreadable ? plat::kUnreadableAmount : shown(p.total), r.total);
        // The computed sum stays available for display even when the held amount differs or cannot
        // be read.
        EXPECT_EQ(shown(p.computed), plat::formatCents(r.sum));
    }
}

TEST(OrderPrice, OddTablesAndCountsNeverFail) {
    Value list = walkAndPickUp();
    // This service has a PRICE that does not parse and no type. It must still get a row, so that
    // the rows line up with the services.
    list.push(Value::object({{"SERVICE_TITLE", "坏的"}, {"PRICE", "not json"}}));
    // The counts 0 and -1 lie below the tables and 5 lies past their two entries. None of them may
    // make the lookup read outside the list.
    for (int64_t travellers : {0, -1, 5}) {
        auto p = rules::guideOrderPrice(list, travellers, 3, Value::object(), Value("0.00"));
        EXPECT_EQ(p.rows.size(), 3u);
        EXPECT_FALSE(p.sumCents) << "an unpriced row leaves no sum, never ￥0.00";
        EXPECT_TRUE(p.sumUnusable);
    }
    // No services means an empty sum of nothing, which agrees with a held 0.00. That is unlike an
    // unpriced row, which leaves no sum to compare.
    auto none = rules::guideOrderPrice(Value(), 2, 3, Value::object(), Value("0.00"));
    EXPECT_TRUE(none.rows.empty());
    EXPECT_FALSE(none.differs);
    // Negative days count as none: the walk adds 0 and the pick-up its 50.00, which gives 5000
    // cents. The walk still counts as priced, since a sum exists.
    auto negativeDays = rules::guideOrderPrice(walkAndPickUp(), 2, -2, Value::object(), Value("50.00"));
    EXPECT_EQ(negativeDays.sumCents, 5000);
}

// An order of transfers alone has no traveller count: each transfer is
// charged once for the party, at its first entry, and the rows make the total.
TEST(OrderPrice, TransfersAloneArePricedOnceForTheParty) {
    // All cases run with 3 days, so a transfer wrongly charged per day would show as 2700.00
    // instead of 900.00. A transfer is shown with the digits it was sent with, as in "300.5",
    // while the sum is exact in cents: 40000 + 30050 = 70050. When a day service is in the same
    // order, the transfer keeps its price but the day service has none without travellers, and the
    // sum is lost.
    struct Case {
        const char* what;
        Value services;
        int64_t travellers;
        const char* held;
        std::vector<std::string> rows;  // each row's amount, "暂无" when unpriced
        std::optional<int64_t> sum;
        bool differs;
    } cases[] = {
        {"one pick-up for three trips", Value::array({svc("带车接机", "43", {"900.00"})}), 0, "900.00", {"900.00"}, 90000,
         false},
        {"a pick-up and a drop-off", Value::array({svc("徒步接机", "41", {"400.00"}), svc("带车送机", "44", {"300.5"})}), 0,
         "700.50", {"400.00", "300.5"}, 70050, false},
        {"a damaged count reads as none", Value::array({svc("带车接机", "43", {"900.00", "950.00"})}), -4, "900.00",
         {"900.00"}, 90000, false},
        {"with travellers the travellers' entry", Value::array({svc("带车接机", "43", {"900.00", "950.00"})}), 2, "950.00",
         {"950.00"}, 95000, false},
        {"a day service needs travellers", Value::array({svc("带车接机", "43", {"900.00"}), svc("步行陪游", "51", {"80.00"})}),
         0, "1140.00", {"900.00", "暂无"}, std::nullopt, true},
        {"an empty table", Value::array({svc("带车接机", "43", {})}), 0, "900.00", {"暂无"}, std::nullopt, true},
        {"an entry past the price ceiling", Value::array({svc("带车接机", "43", {"1000000.01"})}), 0, "900.00", {"暂无"},
         std::nullopt, true},
        {"held amount changed by the guide", Value::array({svc("带车接机", "43", {"900.00"})}), 0, "800.00", {"900.00"},
         90000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = rules::guideOrderPrice(c.services, c.travellers, 3, Value::object(), Value(c.held));
        std::vector<std::string> rows;
        // An unpriced row is turned into the placeholder text, so one list of strings checks both
        // the amounts and which rows lack one.
        for (const auto& r : p.rows) rows.push_back(r.priced ? shown(r.amount) : rules::kUnpricedText);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(p.sumCents, c.sum);
        EXPECT_EQ(p.differs, c.differs);
        // The held amount is shown even when there is no computed sum or the two differ.
        EXPECT_EQ(shown(p.total), c.held);
    }
}

// An empty field counts as zero, but text that is not an amount gives no result. A caller can thus
// tell nothing typed from something wrong typed. Valid input is padded to two decimals, so "0.1"
// becomes "0.10".
TEST(OrderPrice, TypedPriceIsExactText) {
    EXPECT_EQ(rules::typedPrice(""), "0.00");
    EXPECT_EQ(rules::typedPrice("280"), "280.00");
    EXPECT_EQ(rules::typedPrice("0.1"), "0.10");
    EXPECT_EQ(rules::typedPrice("19.99"), "19.99");
    EXPECT_EQ(rules::typedPrice("abc"), std::nullopt);
    EXPECT_EQ(rules::typedPrice("-5"), std::nullopt);
}

namespace {

// Package prices are a plain list, unlike a service's prices, which sit in JSON text under PRICE.
Value packages(std::initializer_list<const char*> entries) {
    Value list = Value::array();
    for (const char* e : entries) list.push(e);
    return list;
}

}  // namespace

// No day count is passed for a line, so the walk is charged once like the pick-up. For two
// travellers the sum is 1000.00 + 100.00 + 50.00 = 1150.00.
TEST(LineOrderPrice, PackageFirstThenServicesWithoutDays) {
    auto p = rules::lineOrderPrice(packages({"800.00", "1000.00", "1200.50"}), walkAndPickUp(), 2, Value::object(),
                            Value("1150.00"));
    ASSERT_EQ(p.rows.size(), 3u);
    EXPECT_EQ(p.rows[0].title, "套餐价格");
    EXPECT_TRUE(p.rows[0].package);
    EXPECT_EQ(shown(p.rows[0].amount), "1000.00");
    EXPECT_EQ(shown(p.rows[1].amount), "100.00");
    EXPECT_FALSE(p.rows[1].package);
    EXPECT_EQ(shown(p.rows[2].amount), "50.00");
    EXPECT_EQ(p.sumCents, 115000);
    EXPECT_FALSE(p.differs);
    EXPECT_EQ(shown(p.total), "1150.00");
}

TEST(LineOrderPrice, CouponsAndTheHeldAmountComparedByValue) {
    // "1150" and "1150.00" are the same amount.
    auto same = rules::lineOrderPrice(packages({"1000.00", "1150.00"}), Value::array(), 2, Value::object(), Value("1150"));
    EXPECT_FALSE(same.differs);
    // The coupon brings 350.00 down to 320.00 while the order holds 300.00. The total shows the
    // held amount and the computed field keeps 320.00, so both can be displayed.
    auto off = rules::lineOrderPrice(packages({"350.00"}), Value::array(), 1, coupon("101", "30.00"), Value("300.00"));
    ASSERT_EQ(off.rows.size(), 2u);
    EXPECT_TRUE(off.rows[1].deduction);
    EXPECT_EQ(shown(off.rows[1].amount), "30.00");
    EXPECT_EQ(off.sumCents, 32000);
    EXPECT_TRUE(off.differs);
    EXPECT_EQ(shown(off.total), "300.00");
    EXPECT_EQ(shown(off.computed), "320.00");
    auto sets = rules::lineOrderPrice(packages({"350.00"}), Value::array(), 1, coupon("201", "200.00"), Value("200.00"));
    EXPECT_EQ(shown(sets.rows[1].amount), "150.00");
    EXPECT_EQ(sets.sumCents, 20000);
}

TEST(LineOrderPrice, TravellersOutsideTheTablesAddNothingAndSaySo) {
    // The package table has three entries and the service tables two, so 4 is the first count
    // outside all of them. The value 2^40 has zero in its low 32 bits, so narrowing it to int
    // would hide how large it is.
    for (int64_t travellers : {int64_t(0), int64_t(-1), int64_t(4), int64_t(1) << 40}) {
        SCOPED_TRACE(travellers);
        auto p = rules::lineOrderPrice(packages({"1.00", "2.00", "3.00"}), walkAndPickUp(), travellers, Value::object(),
                                Value("0.00"));
        ASSERT_EQ(p.rows.size(), 3u);
        // The pick-up is unpriced here too: the single charge for the party without a traveller
        // count applies to guide service orders, not to lines.
        for (const auto& r : p.rows) EXPECT_FALSE(r.priced) << r.title;
        EXPECT_FALSE(p.sumCents) << "an unpriced row leaves no sum, never ￥0.00";
        EXPECT_TRUE(p.sumUnusable);
    }
    // An entry that is no amount is unpriced too; one without a point is whole.
    auto odd = rules::lineOrderPrice(packages({"abc", "1000"}), Value::array(), 1, Value::object(), Value("x"));
    EXPECT_FALSE(odd.rows[0].priced);
    EXPECT_TRUE(odd.differs);
    EXPECT_TRUE(odd.totalUnreadable);
    auto whole = rules::lineOrderPrice(packages({"abc", "1000"}), Value::array(), 2, Value::object(), Value("1000.00"));
    EXPECT_TRUE(whole.rows[0].priced);
    EXPECT_EQ(shown(whole.rows[0].amount), "1000.00");
    // Not a list at all.
    auto none = rules::lineOrderPrice(Value("oops"), Value(), 1, Value(), Value());
    // The package row is present even when the package prices are not a list, so a missing package
    // price is visible rather than silently left out.
    ASSERT_EQ(none.rows.size(), 1u);
    EXPECT_FALSE(none.rows[0].priced);
}
