#pragma once
// The booking rules: reading price tables into cents, the coupon rule and the
// day keys the calendars and the server share.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Cents.h"
#include "platform/foundation/Value.h"
#include "rules/Money.h"

namespace rules {

// ---- prices ----

// The list "price" of a price text {"price": [...]} (or of such an object
// already parsed); empty when the text is not one.
std::vector<plat::Value> priceEntries(const plat::Value& priceText);
// The table has an entry for that many travellers.
bool tableCovers(const plat::Value& priceText, int travellers);
// Entry travellers-1 as sent ("" when the table is too short).
std::string priceEntryText(const plat::Value& priceText, int travellers);
// Entry travellers-1 in cents; nullopt when too short, not an amount, or
// past the price ceiling (rules/Money.h).
Amount priceCents(const plat::Value& priceText, int travellers);

// An amount shown as the server wrote it, split at its point ("300.5" is
// "300" and "5"; without a point the fraction is "00"); nullopt when the
// text is no amount. Sums still go through cents.
std::optional<plat::SplitAmount> sentAmount(const plat::Value& amount);
// Entry travellers-1 of a price table as sent; nullopt when priceCents has none.
std::optional<plat::SplitAmount> sentPriceEntry(const plat::Value& priceText, int travellers);

// SERVICE_TYPE 41 to 44: pick-up and drop-off, priced once, with a flight.
bool isPickUp(const plat::Value& service);
// Entries of a date list, or 1 when there are none.
int pricedDays(const plat::Value& dates);
// A guide service for travellers and days: a pick-up once, any other service
// per day; nullopt when its table is too short (or unreadable) for them, or
// the days' product passes the order ceiling.
Amount guideServiceCents(const plat::Value& service, int travellers, int days);

// A chosen coupon applied to a sum. Kind "201" sets the amount to pay to its
// qmoney (above the sum too, where the deduction is negative), any other kind
// takes qmoney off; the amount to pay never goes below nothing. A qmoney
// past the order ceiling counts as none; a sum past it is left as it is.
struct CouponOutcome {
    int64_t deduction = 0;
    int64_t total = 0;
};
CouponOutcome applyCoupon(int64_t sum, const plat::Value& coupon);
// The first-generation line form's reading: a "201" coupon sets the amount
// to pay only when it is a line's ("qline" "1"); any other coupon, a "201"
// one of another "qline" among them, takes qmoney off. Otherwise as above.
CouponOutcome applyFirstLineCoupon(int64_t sum, const plat::Value& coupon);
// Whether each reading above sets the amount to pay rather than taking qmoney off.
bool couponSetsPrice(const plat::Value& coupon);
bool firstLineCouponSetsPrice(const plat::Value& coupon);
// The deduction row's amount: a "201" coupon's computed difference, any other
// coupon's qmoney as sent (computed where the floor at nothing cut it).
plat::SplitAmount deductionShown(const CouponOutcome& outcome, const plat::Value& coupon);

// ---- days ----

// "yyyyMMdd" and "yyyy-MM-dd" of a calendar day.
std::string dayKey(int year, int month, int day);
std::string busyKey(int year, int month, int day);

}  // namespace rules
