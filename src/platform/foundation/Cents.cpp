/*
 * Decimal money texts become whole cents here, and cents become text again. parseCents does all
 * the reading; centsOf and the two plainAmountCents only narrow what reaches it, by kind or by
 * sign. splitAmount shows a readable amount through splitCents and formatCents, and cuts the text
 * as it came when parseCents refuses it.
 */
#include "platform/foundation/Cents.h"

#include <cstdlib>
#include <limits>

#include "platform/foundation/Text.h"

namespace plat {

std::optional<int64_t> parseCents(std::string_view raw) {
    const std::string text = trim(raw);
    std::string_view s(text);
    if (s.empty()) return std::nullopt;
    bool negative = false;
    if (s.front() == '-' || s.front() == '+') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const size_t point = s.find('.');
    std::string_view whole = s.substr(0, point);
    std::string_view frac = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    // "5." and ".5" both pass, since one side may be empty; "." alone does not.
    if (whole.empty() && frac.empty()) return std::nullopt;
    if (point != std::string_view::npos && frac.empty() && whole.empty()) return std::nullopt;
    auto digits = [](std::string_view d) {
        for (char c : d)
            if (c < '0' || c > '9') return false;
        return true;
    };
    if (!digits(whole) || !digits(frac)) return std::nullopt;
    // The limit leaves room for the next value * 10 + 9 and for the later value * 100 plus the
    // fraction, so neither can overflow.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / 1000;
    int64_t value = 0;
    for (char c : whole) {
        value = value * 10 + (c - '0');
        if (value > kMax) return std::nullopt;
    }
    int64_t cents = value * 100;
    if (frac.size() > 0) cents += (frac[0] - '0') * 10;
    if (frac.size() > 1) cents += frac[1] - '0';
    // Only the third decimal decides: "1.005" gives 100 + 1 = 101, "1.0049" gives 100. The sign
    // comes last, so "-1.005" gives -101.
    if (frac.size() > 2 && frac[2] >= '5') cents += 1;
    return negative ? -cents : cents;
}

std::optional<int64_t> centsOf(const Value& v) {
    if (v.isString()) return parseCents(v.stringValue());
    if (v.isNumber()) return parseCents(v.stringValue());
    return std::nullopt;
}

std::optional<int64_t> plainAmountCents(std::string_view text) {
    const std::string t = trim(text);
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) return std::nullopt;
    return parseCents(t);
}

std::optional<int64_t> plainAmountCents(const Value& v) {
    if (!v.isString() && !v.isNumber()) return std::nullopt;
    return plainAmountCents(std::string_view(v.stringValue()));
}

std::string formatCents(int64_t cents) {
    const bool negative = cents < 0;
    // Negating the smallest int64_t would overflow; the unsigned subtraction gives its magnitude.
    const uint64_t magnitude = negative ? uint64_t(0) - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
    std::string frac = std::to_string(magnitude % 100);
    if (frac.size() < 2) frac.insert(0, "0");
    return (negative ? "-" : "") + std::to_string(magnitude / 100) + "." + frac;
}

SplitAmount splitCents(int64_t cents) {
    const std::string text = formatCents(cents);
    const size_t point = text.find('.');
    return {text.substr(0, point), text.substr(point + 1)};
}

SplitAmount splitAmount(std::string_view text) {
    if (auto cents = parseCents(text)) return splitCents(*cents);
    const size_t point = text.find('.');
    if (point == std::string_view::npos) return {std::string(text), "00"};
    return {std::string(text.substr(0, point)), std::string(text.substr(point + 1))};
}

}  // namespace plat
