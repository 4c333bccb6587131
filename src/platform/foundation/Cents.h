#pragma once
// Money as whole cents. Amounts arrive as decimal texts ("150.00", "99",
// "12.5"); they are read digit by digit, never through binary floating point,
// so sums and differences are exact.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace plat {

// "[-+]digits[.digits]" with blanks around allowed; a third decimal and beyond
// round half away from zero. nullopt for anything else (empty, letters, two
// points, overflow).
std::optional<int64_t> parseCents(std::string_view text);
// A text, or a number as the server may send it (written through its decimal
// text); nullopt for other kinds.
std::optional<int64_t> centsOf(const Value& v);
// An amount as a server must send one: a plain non-negative decimal (digits,
// at most one point, blanks around allowed; no sign, no exponent, nothing a
// float would print such as "NaN" or "inf"). Its cents; nullopt otherwise.
std::optional<int64_t> plainAmountCents(std::string_view text);
std::optional<int64_t> plainAmountCents(const Value& v);
// What an amount that is not plain shows instead of a garbled number.
inline constexpr const char* kUnreadableAmount = "--";
// "1234.50", "-3.20", "0.05".
std::string formatCents(int64_t cents);

struct SplitAmount {
    std::string whole;     // before the point, sign included
    std::string fraction;  // after it
};
// An amount shown in two parts: a readable amount is written "%.2f"-like from
// its cents; anything else is split as sent at its first point (fraction "00"
// when it has none), so nothing unreadable ever fails to show.
SplitAmount splitAmount(std::string_view text);
SplitAmount splitCents(int64_t cents);

}  // namespace plat
