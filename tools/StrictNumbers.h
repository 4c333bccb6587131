#pragma once
// The one reading of a count or a price the sample server takes. A value is
// read once, strictly, here; the path then checks, charges and keeps only
// what was read, written back in its one form. The platform's forgiving
// reads (intValue's "15abc" as 15, "1e1" as 1, true as 1) stay for the
// screens, which must show whatever a server sends; a server must not take it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "rules/Money.h"

namespace sample {

// A count: a text of digits only (no blank, sign, point or exponent), or a
// JSON integer. Read as int64; a text past int64 is none.
std::optional<int64_t> strictCount(std::string_view text);
std::optional<int64_t> strictCount(const plat::Value& v);
// A count within least … most, bounded before any narrowing.
std::optional<int64_t> countWithin(const plat::Value& v, int64_t least, int64_t most);
// A count a caller may leave out (absent or an empty text gives `absent`),
// else strictly as above: a paging size, a filter.
std::optional<int64_t> countOr(const plat::Value& v, int64_t absent);
// The one form a count is kept in: its decimal digits ("007" is kept "7").
std::string countText(int64_t n);
// A featured line's days as the line editor keeps them ("3天": a count of 1
// to 60 and "天"); nothing for anything else.
std::optional<int64_t> keptLineDays(const plat::Value& v);

// A price or an amount: digits, optionally a point and one or two digits
// (no blank, sign or exponent), or a JSON integer (whole yuan). Its cents;
// none for anything else or past int64.
std::optional<int64_t> strictAmountCents(std::string_view text);
std::optional<int64_t> strictAmountCents(const plat::Value& v);
// The one form an amount is kept in: "5" and "5.0" are both kept "5.00".
std::string amountText(int64_t cents);
// Nothing is priced at 0: a price entry strictly read, above 0 and within the
// money type's price ceiling; an amount set on an order the same within its
// order ceiling. Their cents; nothing for anything else.
rules::Amount strictPrice(const plat::Value& v);
rules::Amount strictOrderAmount(const plat::Value& v);
// An amount the world kept (an order's, a refund's), read back as strictly as
// it was written: 0 to the order ceiling; nothing for anything else ("-0",
// "100.005", " 5"), never a value made of it.
rules::Amount keptOrderAmount(const plat::Value& v);
// A kept coupon's amount ("qmoney"), read as strictly as an order's: above 0
// (a coupon worth nothing would set an order's amount to nothing) and within
// the order ceiling; nothing for anything else ("99.999" is no 100.00).
rules::Amount keptCouponAmount(const plat::Value& v);

// The most entries a price table can have: what bounds a line's travellers
// (far past the booking forms' fifteen, as a line prices its own party).
inline constexpr size_t kMaxPriceEntries = 94;
// The longest price table text a path takes: the longest a table is kept as
// ({"price":["1000000.00",…]}: 13 characters an entry at the price ceiling),
// so a table opened on the price page and saved unchanged is always taken.
inline constexpr size_t kMaxPriceText = 11 + 13 * kMaxPriceEntries;

// A price table as a guide sends one ({"price": [...]}, as text): each entry
// strictly an amount, above 0 and at most the price ceiling. On success the
// table in its one written form (every entry an amountText, the table's other
// members as sent); otherwise the refusal's message ("价格须大于0",
// "价格不能超过100万元", "参数错误").
struct PriceTableReading {
    std::optional<std::string> kept;
    const char* refusal = nullptr;
};
PriceTableReading readPriceTable(const std::string& priceText);

}  // namespace sample
