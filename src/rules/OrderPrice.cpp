#include "rules/OrderPrice.h"

#include <climits>
#include <cstdint>

#include "rules/Prices.h"

namespace rules {

namespace {

// The coupon's row (the same rule the booking applied when the order was
// made), the sum, and the held amount set against it.
PriceBreakdown finish(PriceBreakdown out, int64_t sum, const plat::Value& coupon, const plat::Value& cnyMoney) {
    if (coupon.isObject() && coupon.count() > 0) {
        rules::CouponOutcome c = rules::applyCoupon(sum, coupon);
        out.rows.push_back({"优惠抵扣券", rules::deductionShown(c, coupon), true});
        sum = c.total;
    }
    out.sumCents = sum;
    out.computed = plat::splitCents(sum);
    auto held = plat::plainAmountCents(cnyMoney);
    if (held && *held == sum) {
        out.total = out.computed;
    } else {
        out.differs = true;
        if (held)
            out.total = rules::sentAmount(cnyMoney).value_or(plat::splitCents(*held));
        else
            out.totalUnreadable = true;
    }
    return out;
}

}  // namespace

PriceBreakdown guideOrderPrice(const plat::Value& services, int64_t travellers, int64_t days, const plat::Value& coupon,
                               const plat::Value& cnyMoney) {
    PriceBreakdown out;
    int64_t sum = 0;
    const int64_t dayCount = days < 0 ? 0 : days;
    const size_t n = services.isArray() ? services.count() : 0;
    for (size_t i = 0; i < n; ++i) {
        const plat::Value& s = services[i];
        // A table too short for the travellers, or an unreadable entry, adds nothing.
        auto entry = rules::priceCents(s["PRICE"], static_cast<int>(travellers));
        int64_t cents = entry.value_or(0);
        if (!rules::isPickUp(s)) cents *= dayCount;
        sum += cents;
        // A pick-up is priced once: its entry shows as the server wrote it.
        std::optional<plat::SplitAmount> sent;
        if (entry && rules::isPickUp(s)) sent = rules::sentPriceEntry(s["PRICE"], static_cast<int>(travellers));
        out.rows.push_back({s["SERVICE_TITLE"].stringValue(), sent.value_or(plat::splitCents(cents)), false});
    }
    return finish(std::move(out), sum, coupon, cnyMoney);
}

std::optional<int64_t> listEntryCents(const plat::Value& prices, int64_t travellers) {
    if (!prices.isArray() || travellers < 1 || size_t(travellers) > prices.count()) return std::nullopt;
    return plat::centsOf(prices[size_t(travellers - 1)]);
}

PriceBreakdown lineOrderPrice(const plat::Value& packagePrices, const plat::Value& services, int64_t travellers,
                              const plat::Value& coupon, const plat::Value& cnyMoney) {
    PriceBreakdown out;
    int64_t sum = 0;
    // Every entry of a line shows as the server wrote it.
    auto priced = [&](std::string title, std::optional<int64_t> cents, bool package,
                      std::optional<plat::SplitAmount> sent) {
        PriceRow row{std::move(title), sent.value_or(plat::splitCents(cents.value_or(0))), false, package,
                     cents.has_value()};
        sum += cents.value_or(0);
        out.rows.push_back(std::move(row));
    };
    const bool inList = packagePrices.isArray() && travellers >= 1 && size_t(travellers) <= packagePrices.count();
    priced("套餐价格", listEntryCents(packagePrices, travellers), true,
           inList ? rules::sentAmount(packagePrices[size_t(travellers - 1)]) : std::nullopt);
    const size_t n = services.isArray() ? services.count() : 0;
    for (size_t i = 0; i < n; ++i) {
        const plat::Value& s = services[i];
        const bool fits = travellers >= 1 && travellers <= INT32_MAX;
        priced(s["SERVICE_TITLE"].stringValue(),
               fits ? rules::priceCents(s["PRICE"], static_cast<int>(travellers)) : std::nullopt, false,
               fits ? rules::sentPriceEntry(s["PRICE"], static_cast<int>(travellers)) : std::nullopt);
    }
    return finish(std::move(out), sum, coupon, cnyMoney);
}

std::optional<std::string> typedPrice(const std::string& text) {
    if (text.empty()) return std::string("0.00");
    auto cents = plat::parseCents(text);
    if (!cents || *cents < 0) return std::nullopt;
    return plat::formatCents(*cents);
}

}  // namespace rules
