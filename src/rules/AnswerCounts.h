#pragma once
// Counts and codes as an answer sends them. Each is read whole (as int64)
// and bounded before a narrower type takes it, so that 2^40 coupons or
// 2^32 + 1 travellers never become 0 or 1 through a cast.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/foundation/Value.h"

namespace rules {

inline int boundedInt(const plat::Value& v, int lo = std::numeric_limits<int>::min(),
                      int hi = std::numeric_limits<int>::max()) {
    return static_cast<int>(std::clamp<int64_t>(v.intValue(), lo, hi));
}

// A count that is never below nothing: int64 whole, negative read as 0.
inline int64_t countOf(const plat::Value& v) { return std::max<int64_t>(0, v.intValue()); }

}  // namespace rules
