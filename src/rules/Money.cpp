#include "rules/Money.h"

#include "platform/foundation/Cents.h"

namespace rules {

std::optional<int64_t> priceAmount(const plat::Value& amount) {
    const auto cents = plat::centsOf(amount);
    if (!cents || *cents < 0 || *cents > kMaxPriceCents) return std::nullopt;
    return cents;
}

std::optional<int64_t> orderAmount(const plat::Value& amount) {
    const auto cents = plat::centsOf(amount);
    if (!cents || *cents < 0 || *cents > kMaxOrderCents) return std::nullopt;
    return cents;
}

std::optional<int64_t> boundedCents(int64_t cents) {
    if (cents > kMaxOrderCents || cents < -kMaxOrderCents) return std::nullopt;
    return cents;
}

std::optional<int64_t> addCents(int64_t a, int64_t b) {
    int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
    return boundedCents(out);
}

std::optional<int64_t> timesCount(int64_t cents, int64_t count) {
    int64_t out = 0;
    if (__builtin_mul_overflow(cents, count, &out)) return std::nullopt;
    return boundedCents(out);
}

CentsSum& CentsSum::add(int64_t cents) {
    if (sum_) sum_ = addCents(*sum_, cents);
    return *this;
}

CentsSum& CentsSum::add(std::optional<int64_t> cents) {
    if (!cents) sum_.reset();
    return cents ? add(*cents) : *this;
}

}  // namespace rules
