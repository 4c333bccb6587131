#pragma once
// The price breakdown of an order, in whole cents: one row per booked
// service for the order's travellers (on a guide-service order a pick-up
// once, any other service per day; a featured line's package first), the
// coupon's deduction and the total set against the amount the server holds
// for the order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Cents.h"
#include "platform/foundation/Value.h"
#include "rules/Money.h"

namespace rules {

struct PriceRow {
    std::string title;
    plat::SplitAmount amount;
    bool deduction = false;  // shown "-￥…"
    // A featured line's package row (a narrower amount beside a wider title).
    bool package = false;
    // No usable price for the order's travellers: shown kUnpricedText, and the
    // rows have no computed sum.
    bool priced = true;
};

// What a row without a price for the travellers shows.
inline constexpr const char* kUnpricedText = "暂无";

struct PriceBreakdown {
    std::vector<PriceRow> rows;
    Amount sumCents;  // computed, coupon applied; none while sumUnusable
    // The order's amount as the server holds it: shown as the total; when it
    // is not the computed sum (or cannot be read) the sum is shown struck out.
    plat::SplitAmount total;
    // The held amount is no plain amount: the total shows plat::kUnreadableAmount.
    bool totalUnreadable = false;
    bool differs = false;
    plat::SplitAmount computed;
    // The rows add up past the order ceiling: no computed sum to show.
    bool sumUnusable = false;
};

PriceBreakdown guideOrderPrice(const plat::Value& services, int64_t travellers, int64_t days, const plat::Value& coupon,
                               const plat::Value& cnyMoney);

// The price-table entry (counted from 1) a guide service of an order is
// read at: the travellers'. An order without a traveller count is one of
// transfers alone: each pick-up or drop-off is charged once for the whole
// party, at its first entry; any other service of it has no entry (0).
int guideServiceEntry(const plat::Value& service, int64_t travellers);

// A featured-line order: the line's package price for the travellers
// ("套餐价格", entry travellers-1 of the package list), then every booked
// service's entry as it stands (no day factor), the coupon, and the total
// set against the held amount by value.
PriceBreakdown lineOrderPrice(const plat::Value& packagePrices, const plat::Value& services, int64_t travellers,
                              const plat::Value& coupon, const plat::Value& cnyMoney);

// Entry travellers-1 of a price list in cents; nullopt when the list has no
// such entry, it is not an amount, or it passes the price ceiling.
Amount listEntryCents(const plat::Value& prices, int64_t travellers);

// The typed new price as the "%.2f" text the server takes: empty is "0.00";
// nullopt for a text that is not an amount.
std::optional<std::string> typedPrice(const std::string& text);

}  // namespace rules
