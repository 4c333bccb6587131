#pragma once
// Money that cannot wrap. Every amount the booking rules read, add or
// multiply goes through these: a price above its ceiling, or a sum or a
// product above the order ceiling, is no usable amount (nullopt), never a
// wrapped or clipped number. The client and the sample server share them.

#include <cstdint>
#include <iosfwd>
#include <optional>

#include "platform/foundation/Value.h"

namespace rules {

// The most one price entry may be: ¥1,000,000.00, far above what a guide
// charges for a day or a party's package, far below anything that wraps.
inline constexpr int64_t kMaxPriceCents = 100'000'000;
// The guide booking form's most travellers, and the party the order ceiling
// is sized for. A featured line goes to as many as its price list names;
// a larger party's sum past the ceiling is no usable amount.
inline constexpr int kMaxTravellers = 15;
// The most days the booking calendars offer: a year from today.
inline constexpr int kMaxBookedDays = 366;
// The first screens' service page: eight travellers at most ("超过8人请联系客服"),
// and transfer trips up to a pick-up and a drop-off on each day offered
// (the sample server's bound; the page itself sets no limit of its own).
inline constexpr int kMaxServiceTravellers = 8;
inline constexpr int kMaxTransferTrips = 2 * kMaxBookedDays;
// The most one order may come to: a price at the ceiling for each traveller
// on every day the calendars offer. Well inside what a double keeps exactly.
inline constexpr int64_t kMaxOrderCents = kMaxPriceCents * kMaxTravellers * kMaxBookedDays;

// An amount in cents, or none: what a price, a sum or a product is when it
// cannot be used. It has no fallback value on purpose: a caller that has no
// usable amount takes its own unusable path (the server refuses the call, a
// screen shows "--" or does not offer the row), never a ￥0.00 in its place.
class Amount {
public:
    Amount() = default;
    Amount(std::nullopt_t) {}
    Amount(int64_t cents) : cents_(cents) {}
    Amount(std::optional<int64_t> cents) : cents_(cents) {}

    bool has_value() const { return cents_.has_value(); }
    explicit operator bool() const { return cents_.has_value(); }
    // The cents of a usable amount. Reading none is a fault of the caller's,
    // so it stops the program rather than hand back a number.
    int64_t operator*() const;

    friend bool operator==(const Amount& a, const Amount& b) { return a.cents_ == b.cents_; }
    friend bool operator==(const Amount& a, const std::optional<int64_t>& b) { return a.cents_ == b; }
    friend bool operator==(const Amount& a, int64_t b) { return a.cents_ == b; }
    friend bool operator==(const Amount& a, std::nullopt_t) { return !a.cents_; }
    friend void PrintTo(const Amount& a, std::ostream* out);

private:
    std::optional<int64_t> cents_;
};

// A price entry as sent (text or number): its cents when readable and within
// 0 … kMaxPriceCents.
Amount priceAmount(const plat::Value& amount);
// An amount of a whole order (a coupon's, a total's): within 0 … kMaxOrderCents.
Amount orderAmount(const plat::Value& amount);
// Cents within ±kMaxOrderCents, else nothing.
Amount boundedCents(int64_t cents);
// a + b and cents × count, checked against int64 and the order ceiling.
Amount addCents(int64_t a, int64_t b);
Amount timesCount(int64_t cents, int64_t count);
// A share of an amount: cents × percent / 100, rounded down. Computed wide,
// so a share of any amount within the ceiling is usable, and never more than
// the amount itself; none for an unusable amount or a per cent outside 0 … 100.
Amount percentOf(const Amount& cents, int64_t percent);

// A running sum that never wraps: once a step passes the order ceiling it
// holds no usable amount, whatever is added after.
class CentsSum {
public:
    CentsSum& add(int64_t cents);
    // An unusable amount makes the sum unusable.
    CentsSum& add(const Amount& cents);
    Amount value() const { return sum_; }

private:
    Amount sum_ = int64_t(0);
};

}  // namespace rules
