/*
 * Looks up service prices in a price table, applies coupons to a sum and formats date keys. The
 * table lookups start from priceEntries and count travellers from 1, so the price for two
 * travellers is the second entry. The coupon functions differ in how they decide whether a coupon
 * sets the price; applyAs then does the arithmetic for both, and deductionShown turns its outcome
 * into the text of the coupon row.
 */
#include "rules/Prices.h"

#include "platform/foundation/Cents.h"
#include "platform/foundation/Text.h"
#include "rules/Money.h"

using namespace plat;

namespace rules {

// Takes the table as an object or as JSON text. A result without a "price" list gives no entries,
// which callers treat like a table too short for the party.
std::vector<Value> priceEntries(const Value& priceText) {
    Value table;
    if (priceText.isObject()) {
        table = priceText;
    } else if (priceText.isString()) {
        auto parsed = Value::parse(priceText.stringValue());
        if (parsed) table = *parsed;
    }
    const Value& list = table["price"];
    if (!list.isArray()) return {};
    return list.items();
}

// Tests the length alone: a covered party can still get no amount from priceCents when its entry
// is unreadable or above the ceiling.
bool tableCovers(const Value& priceText, int travellers) {
    return travellers >= 1 && priceEntries(priceText).size() >= static_cast<size_t>(travellers);
}

std::string priceEntryText(const Value& priceText, int travellers) {
    auto entries = priceEntries(priceText);
    // Zero has to be caught by the first test, because it would pass the size comparison and then
    // index before the first entry.
    if (travellers < 1 || entries.size() < static_cast<size_t>(travellers)) return {};
    return entries[travellers - 1].stringValue();
}

Amount priceCents(const Value& priceText, int travellers) {
    auto entries = priceEntries(priceText);
    if (travellers < 1 || entries.size() < static_cast<size_t>(travellers)) return std::nullopt;
    return priceAmount(entries[travellers - 1]);
}

// Keeps the digits as sent, so "300.5" gives "300" and "5". The price ceiling is not applied here;
// sentPriceEntry checks it before calling.
std::optional<SplitAmount> sentAmount(const Value& amount) {
    if (!(amount.isString() || amount.isNumber()) || !centsOf(amount)) return std::nullopt;
    const std::string text = trim(amount.stringValue());
    const size_t point = text.find('.');
    if (point == std::string::npos) return SplitAmount{text, "00"};
    const std::string fraction = text.substr(point + 1);
    return SplitAmount{text.substr(0, point), fraction.empty() ? "00" : fraction};
}

std::optional<SplitAmount> sentPriceEntry(const Value& priceText, int travellers) {
    auto entries = priceEntries(priceText);
    if (travellers < 1 || entries.size() < static_cast<size_t>(travellers)) return std::nullopt;
    if (!priceAmount(entries[travellers - 1])) return std::nullopt;
    return sentAmount(entries[travellers - 1]);
}

bool isPickUp(const Value& service) {
    const int64_t type = service["SERVICE_TYPE"].intValue();
    return type >= 41 && type <= 44;
}

int pricedDays(const Value& dates) {
    const size_t n = dates.isArray() ? dates.count() : 0;
    // No dates, or a value that is not a list, counts as one day, so a price can be worked out
    // before a day is chosen.
    return n == 0 ? 1 : static_cast<int>(n);
}

Amount guideServiceCents(const Value& service, int travellers, int days) {
    auto entry = priceCents(service["PRICE"], travellers);
    if (!entry) return std::nullopt;
    return isPickUp(service) ? *entry : timesCount(*entry, days);
}

namespace {

// A coupon that sets the amount to pay, or takes its amount off.
CouponOutcome applyAs(int64_t sum, const Value& coupon, bool setsPrice) {
    if (!coupon.isObject() || coupon.count() == 0 || !boundedCents(sum)) return {0, sum};
    // A coupon whose amount is unreadable or worth more than any order is no
    // coupon: it neither takes anything off nor sets the amount to pay.
    const Amount qmoney = orderAmount(coupon["qmoney"]);
    if (!qmoney) return {0, sum};
    const int64_t money = *qmoney;
    // Setting the price holds even above the sum: that is what the server charges.
    int64_t total = setsPrice ? money : sum - money;
    if (total < 0) total = 0;
    return {sum - total, total};
}

bool isKind201(const Value& coupon) { return coupon["qtype"].stringValue() == "201"; }

}  // namespace

bool couponSetsPrice(const Value& coupon) { return isKind201(coupon); }

// Stricter than couponSetsPrice: a 201 coupon whose qline is not "1" is taken off the sum here
// instead of setting the price.
bool firstLineCouponSetsPrice(const Value& coupon) {
    return isKind201(coupon) && coupon["qline"].stringValue() == "1";
}

CouponOutcome applyCoupon(int64_t sum, const Value& coupon) { return applyAs(sum, coupon, couponSetsPrice(coupon)); }

CouponOutcome applyFirstLineCoupon(int64_t sum, const Value& coupon) {
    return applyAs(sum, coupon, firstLineCouponSetsPrice(coupon));
}

SplitAmount deductionShown(const CouponOutcome& outcome, const Value& coupon) {
    // The coupon's own text fits only when its full amount came off. If the sum was smaller and
    // the deduction was cut short, the outcome's cents are shown instead, as they are for a 201
    // coupon.
    if (coupon["qtype"].stringValue() != "201" && centsOf(coupon["qmoney"]) == outcome.deduction)
        if (auto sent = sentAmount(coupon["qmoney"])) return *sent;
    return splitCents(outcome.deduction);
}

// March 7, 2025 gives "20250307" here and "2025-03-07" from busyKey. The zero padding makes keys
// with four-digit years sort in date order.
std::string dayKey(int year, int month, int day) {
    return format("%04d%02d%02d", year, month, day);
}

std::string busyKey(int year, int month, int day) {
    return format("%04d-%02d-%02d", year, month, day);
}

}  // namespace rules
