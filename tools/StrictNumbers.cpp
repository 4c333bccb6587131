/*
 * Reads counts and money from text or parsed values without rounding or guessing: what does not
 * fit the form exactly comes back as nullopt. Text passes through strictCount, which
 * strictAmountCents uses for both sides of the point to get whole cents. The price, order and
 * coupon readers then add their own limits, and readPriceTable applies the price rules to a whole
 * list.
 */
#include "StrictNumbers.h"

#include "platform/foundation/Cents.h"
#include "rules/Money.h"

namespace sample {

using plat::Value;

namespace {

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

}  // namespace

// Empty text, signs and spaces are refused; leading zeros are not, so "007" gives 7.
std::optional<int64_t> strictCount(std::string_view text) {
    if (!allDigits(text)) return std::nullopt;
    int64_t n = 0;
    // Overflow is checked at each digit, so 9223372036854775807 is read and 9223372036854775808 is
    // refused, not wrapped.
    for (char ch : text)
        if (__builtin_mul_overflow(n, 10, &n) || __builtin_add_overflow(n, ch - '0', &n)) return std::nullopt;
    return n;
}

// A negative Int passes here, while the text "-5" is refused; countWithin adds the bounds.
std::optional<int64_t> strictCount(const Value& v) {
    if (v.type() == Value::Type::Int) return v.intValue();
    if (v.isString()) return strictCount(std::string_view(v.stringValue()));
    return std::nullopt;
}

std::optional<int64_t> countWithin(const Value& v, int64_t least, int64_t most) {
    const auto n = strictCount(v);
    if (!n || *n < least || *n > most) return std::nullopt;
    return n;
}

std::string countText(int64_t n) { return std::to_string(n); }

std::optional<int64_t> strictAmountCents(std::string_view text) {
    const size_t point = text.find('.');
    // With no point, substr takes the whole text. ".5" is refused, as its whole part is empty.
    const auto whole = strictCount(text.substr(0, point));
    if (!whole) return std::nullopt;
    int64_t fraction = 0;
    if (point != std::string_view::npos) {
        const std::string_view digits = text.substr(point + 1);
        const auto read = digits.size() <= 2 ? strictCount(digits) : std::nullopt;
        if (!read) return std::nullopt;
        // One digit means tenths: "12.5" gives 1250 cents and "12.05" gives 1205. "12." and
        // "12.345" were refused above.
        fraction = digits.size() == 1 ? *read * 10 : *read;
    }
    int64_t cents = 0;
    if (__builtin_mul_overflow(*whole, int64_t(100), &cents) || __builtin_add_overflow(cents, fraction, &cents))
        return std::nullopt;
    return cents;
}

// Takes a number directly followed by the unit, from 1 to 60: "15天" gives 15, while "15", "天" and
// "61天" give nullopt. Sizes are in bytes, so the whole multibyte unit is cut off.
std::optional<int64_t> keptLineDays(const plat::Value& v) {
    static constexpr std::string_view kUnit = "天";
    if (!v.isString()) return std::nullopt;
    const std::string text = v.stringValue();
    if (text.size() <= kUnit.size() || !std::string_view(text).ends_with(kUnit)) return std::nullopt;
    const auto n = strictCount(std::string_view(text).substr(0, text.size() - kUnit.size()));
    if (!n || *n < 1 || *n > 60) return std::nullopt;
    return n;
}

std::optional<int64_t> strictAmountCents(const Value& v) {
    // An Int is in whole units, not cents: 12 gives 1200.
    if (v.type() == Value::Type::Int) {
        int64_t cents = 0;
        if (v.intValue() < 0 || __builtin_mul_overflow(v.intValue(), int64_t(100), &cents)) return std::nullopt;
        return cents;
    }
    if (v.isString()) return strictAmountCents(std::string_view(v.stringValue()));
    return std::nullopt;
}

// Only null or empty text gives the default; malformed text still gives nullopt, so callers can
// tell the two apart.
std::optional<int64_t> countOr(const Value& v, int64_t absent) {
    if (v.isNull() || (v.isString() && v.stringValue().empty())) return absent;
    return strictCount(v);
}

std::string amountText(int64_t cents) { return plat::formatCents(cents); }

rules::Amount strictPrice(const Value& v) {
    const auto cents = strictAmountCents(v);
    if (!cents || *cents <= 0 || *cents > rules::kMaxPriceCents) return std::nullopt;
    return *cents;
}

rules::Amount strictOrderAmount(const Value& v) {
    const auto cents = strictAmountCents(v);
    if (!cents || *cents <= 0 || *cents > rules::kMaxOrderCents) return std::nullopt;
    return *cents;
}

// Unlike strictOrderAmount, this accepts zero; negatives were already refused by
// strictAmountCents.
rules::Amount keptOrderAmount(const Value& v) {
    const auto cents = strictAmountCents(v);
    if (!cents || *cents > rules::kMaxOrderCents) return std::nullopt;
    return *cents;
}

rules::Amount keptCouponAmount(const Value& v) {
    const rules::Amount cents = keptOrderAmount(v);
    if (!cents || *cents == 0) return std::nullopt;
    return cents;
}

// One bad entry refuses the whole table, with a message and no text. On success the message is
// null and each price is rewritten through amountText.
PriceTableReading readPriceTable(const std::string& priceText) {
    Value table = Value::parse(priceText).value_or(Value());
    const Value& list = table["price"];
    if (!list.isArray() || list.count() == 0 || list.count() > kMaxPriceEntries) return {std::nullopt, "参数错误"};
    Value kept = Value::array();
    for (const auto& e : list.items()) {
        const auto cents = strictAmountCents(e);
        if (!cents) return {std::nullopt, "参数错误"};
        // Only zero gets this message, since a negative price has already failed as unreadable.
        if (*cents <= 0) return {std::nullopt, "价格须大于0"};
        // The ceiling is the money type's.
        if (!strictPrice(e)) return {std::nullopt, "价格不能超过100万元"};
        kept.push(amountText(*cents));
    }
    table.set("price", kept);
    return {table.toJson(), nullptr};
}

}  // namespace sample
