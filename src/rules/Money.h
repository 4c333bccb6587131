#pragma once
// Money that cannot wrap. Every amount the booking rules read, add or
// multiply goes through these: a price above its ceiling, or a sum or a
// product above the order ceiling, is no usable amount (nullopt), never a
// wrapped or clipped number. The client and the sample server share them.

#include <cstdint>
#include <optional>

#include "platform/foundation/Value.h"

namespace rules {

// The most one price entry may be: ¥1,000,000.00, far above what a guide
// charges for a day or a party's package, far below anything that wraps.
inline constexpr int64_t kMaxPriceCents = 100'000'000;
// The most travellers any booking form offers (the current forms' stepper).
inline constexpr int kMaxTravellers = 15;
// The most days the booking calendars offer: a year from today.
inline constexpr int kMaxBookedDays = 366;
// The first screens' service page: eight travellers at most ("超过8人请联系客服"),
// and transfer trips up to a pick-up and a drop-off on each day offered.
inline constexpr int kMaxServiceTravellers = 8;
inline constexpr int kMaxTransferTrips = 2 * kMaxBookedDays;
// The most one order may come to: a price at the ceiling for each traveller
// on every day the calendars offer. Well inside what a double keeps exactly.
inline constexpr int64_t kMaxOrderCents = kMaxPriceCents * kMaxTravellers * kMaxBookedDays;

// A price entry as sent (text or number): its cents when readable and within
// 0 … kMaxPriceCents.
std::optional<int64_t> priceAmount(const plat::Value& amount);
// An amount of a whole order (a coupon's, a total's): within 0 … kMaxOrderCents.
std::optional<int64_t> orderAmount(const plat::Value& amount);
// Cents within ±kMaxOrderCents, else nothing.
std::optional<int64_t> boundedCents(int64_t cents);
// a + b and cents × count, checked against int64 and the order ceiling.
std::optional<int64_t> addCents(int64_t a, int64_t b);
std::optional<int64_t> timesCount(int64_t cents, int64_t count);

// A running sum that never wraps: once a step passes the order ceiling it
// holds no usable amount, whatever is added after.
class CentsSum {
public:
    CentsSum& add(int64_t cents);
    // An unusable amount makes the sum unusable.
    CentsSum& add(std::optional<int64_t> cents);
    std::optional<int64_t> value() const { return sum_; }

private:
    std::optional<int64_t> sum_ = 0;
};

}  // namespace rules
