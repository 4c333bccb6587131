#include "rules/OrderPrice.h"

#include <climits>
#include <cstdint>

#include "rules/Money.h"
#include "rules/Prices.h"

namespace rules {

namespace {

// The coupon's row (the same rule the booking applied when the order was
// made), the sum, and the held amount set against it.
PriceBreakdown finish(PriceBreakdown out, const Amount& computedSum, const plat::Value& coupon,
                      const plat::Value& cnyMoney) {
    // A sum past the order ceiling, or with a row that has no price, is no
    // amount: the held one shows alone.
    if (!computedSum) {
        out.sumUnusable = true;
        out.differs = true;
        if (auto held = plat::plainAmountCents(cnyMoney))
            out.total = rules::sentAmount(cnyMoney).value_or(plat::splitCents(*held));
        else
            out.totalUnreadable = true;
        return out;
    }
    int64_t sum = *computedSum;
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
    CentsSum sum;
    const int64_t dayCount = days < 0 ? 0 : days;
    const size_t n = services.isArray() ? services.count() : 0;
    for (size_t i = 0; i < n; ++i) {
        const plat::Value& s = services[i];
        const int party = guideServiceEntry(s, travellers);
        // A table too short for the travellers, an unreadable entry or an
        // amount past the ceilings is no price: the row is unpriced, never
        // ￥0.00 or a wrapped number, and there is no computed sum.
        const Amount entry = rules::priceCents(s["PRICE"], party);
        Amount cents = entry;
        if (entry && !rules::isPickUp(s)) cents = timesCount(*entry, dayCount);
        sum.add(cents);
        PriceRow row{s["SERVICE_TITLE"].stringValue(), {}, false, false, cents.has_value()};
        // A pick-up is priced once: its entry shows as the server wrote it.
        if (cents && rules::isPickUp(s)) row.amount = rules::sentPriceEntry(s["PRICE"], party).value_or(plat::splitCents(*cents));
        else if (cents) row.amount = plat::splitCents(*cents);
        out.rows.push_back(std::move(row));
    }
    return finish(std::move(out), sum.value(), coupon, cnyMoney);
}

int guideServiceEntry(const plat::Value& service, int64_t travellers) {
    if (travellers >= 1) return travellers <= INT32_MAX ? static_cast<int>(travellers) : 0;
    return rules::isPickUp(service) ? 1 : 0;
}

Amount listEntryCents(const plat::Value& prices, int64_t travellers) {
    if (!prices.isArray() || travellers < 1 || size_t(travellers) > prices.count()) return std::nullopt;
    return priceAmount(prices[size_t(travellers - 1)]);
}

PriceBreakdown lineOrderPrice(const plat::Value& packagePrices, const plat::Value& services, int64_t travellers,
                              const plat::Value& coupon, const plat::Value& cnyMoney) {
    PriceBreakdown out;
    CentsSum sum;
    // Every entry of a line shows as the server wrote it.
    auto priced = [&](std::string title, const Amount& cents, bool package, std::optional<plat::SplitAmount> sent) {
        PriceRow row{std::move(title), {}, false, package, cents.has_value()};
        if (cents) row.amount = sent.value_or(plat::splitCents(*cents));
        sum.add(cents);
        out.rows.push_back(std::move(row));
    };
    const bool inList = packagePrices.isArray() && travellers >= 1 && size_t(travellers) <= packagePrices.count();
    const auto package = listEntryCents(packagePrices, travellers);
    priced("套餐价格", package, true,
           inList && package ? rules::sentAmount(packagePrices[size_t(travellers - 1)]) : std::nullopt);
    const size_t n = services.isArray() ? services.count() : 0;
    for (size_t i = 0; i < n; ++i) {
        const plat::Value& s = services[i];
        const bool fits = travellers >= 1 && travellers <= INT32_MAX;
        priced(s["SERVICE_TITLE"].stringValue(),
               fits ? rules::priceCents(s["PRICE"], static_cast<int>(travellers)) : std::nullopt, false,
               fits ? rules::sentPriceEntry(s["PRICE"], static_cast<int>(travellers)) : std::nullopt);
    }
    return finish(std::move(out), sum.value(), coupon, cnyMoney);
}

std::optional<std::string> typedPrice(const std::string& text) {
    if (text.empty()) return std::string("0.00");
    auto cents = plat::parseCents(text);
    if (!cents || *cents < 0) return std::nullopt;
    return plat::formatCents(*cents);
}

}  // namespace rules
