#pragma once
// The price breakdown of a guide-service order, in whole cents: one row per
// booked service for the order's travellers (a pick-up once, any other
// service per day), the coupon's deduction and the total set against the
// amount the server holds for the order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Cents.h"
#include "platform/foundation/Value.h"

namespace orders {

struct PriceRow {
    std::string title;
    plat::SplitAmount amount;
    bool deduction = false;  // shown "-￥…"
};

struct PriceBreakdown {
    std::vector<PriceRow> rows;
    int64_t sumCents = 0;  // computed, coupon applied
    // The order's amount as the server holds it: shown as the total; when it
    // is not the computed sum (or cannot be read) the sum is shown struck out.
    plat::SplitAmount total;
    bool differs = false;
    plat::SplitAmount computed;
};

PriceBreakdown guideOrderPrice(const plat::Value& services, int64_t travellers, int64_t days, const plat::Value& coupon,
                               const plat::Value& cnyMoney);

// The typed new price as the "%.2f" text the server takes: empty is "0.00";
// nullopt for a text that is not an amount.
std::optional<std::string> typedPrice(const std::string& text);

}  // namespace orders
