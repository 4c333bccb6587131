/*
 * Checks and combines money in whole cents, where an empty Amount means no usable figure.
 * priceAmount and orderAmount refuse negatives, each with its own upper limit. Sums and products
 * catch 64-bit overflow first and then pass through boundedCents, which also allows negatives down
 * to -kMaxOrderCents.
 */
#include "rules/Money.h"

#include <cstdlib>
#include <ostream>

#include "platform/foundation/Cents.h"

namespace rules {

int64_t Amount::operator*() const {
    // Reading an empty amount ends the program rather than giving a made-up number, so test it
    // first.
    if (!cents_) std::abort();
    return *cents_;
}

void PrintTo(const Amount& a, std::ostream* out) {
    if (a) *out << *a << " cents";
    else *out << "no amount";
}

Amount priceAmount(const plat::Value& amount) {
    const auto cents = plat::centsOf(amount);
    if (!cents || *cents < 0 || *cents > kMaxPriceCents) return std::nullopt;
    return cents;
}

Amount orderAmount(const plat::Value& amount) {
    const auto cents = plat::centsOf(amount);
    if (!cents || *cents < 0 || *cents > kMaxOrderCents) return std::nullopt;
    return cents;
}

Amount boundedCents(int64_t cents) {
    if (cents > kMaxOrderCents || cents < -kMaxOrderCents) return std::nullopt;
    return cents;
}

Amount addCents(int64_t a, int64_t b) {
    int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
    return boundedCents(out);
}

Amount timesCount(int64_t cents, int64_t count) {
    int64_t out = 0;
    if (__builtin_mul_overflow(cents, count, &out)) return std::nullopt;
    return boundedCents(out);
}

Amount percentOf(const Amount& cents, int64_t percent) {
    if (!cents || percent < 0 || percent > 100) return std::nullopt;
    // A per cent of at most 100 never makes the share larger than the amount,
    // so the product is taken in 128 bits and only the share is bounded.
    const __int128 share = static_cast<__int128>(*cents) * percent / 100;
    // The division cuts toward zero: 15 per cent of 999 is 14985 / 100 = 149.
    return boundedCents(static_cast<int64_t>(share));
}

CentsSum& CentsSum::add(int64_t cents) {
    // Once empty, the sum stays empty: after 500 and a missing amount, adding 300 still gives no
    // amount.
    if (sum_) sum_ = addCents(*sum_, cents);
    return *this;
}

CentsSum& CentsSum::add(const Amount& cents) {
    if (!cents) sum_ = std::nullopt;
    return cents ? add(*cents) : *this;
}

}  // namespace rules
