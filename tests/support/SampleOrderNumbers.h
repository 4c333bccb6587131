#pragma once
// The number a sample world gave an order, found by the place the order
// takes among those of its kind, in the order the world made them: "770002"
// is the second of the guide-service orders the sample makes (with those the
// first screens book), "780001" the first featured-line one, "790001" and
// "795001" the first generation's services and lines, "880001" the first the
// booking screens made. The world numbers its orders by the clock, so that
// no world gives a number an earlier one gave: tests name an order by its
// place and read its number from the world.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "support/SampleKeptWorld.h"

namespace testsupport {

// The kind's place name's first number (770000, 780000, 790000, 795000, 880000).
inline long long sampleOrderKind(const plat::Value& o) {
    const plat::Value& r = o["record"];
    const std::string type = r["order_type"].str("");
    if (o["sample"].boolValue()) {
        const bool line = type == "3";
        if (r.has("email")) return line ? 795000 : 790000;
        return line ? 780000 : 770000;
    }
    return type == "0" ? 770000 : 880000;
}

// The numbers of the kept world's orders of that kind, oldest first.
inline std::vector<std::string> sampleOrdersOfKind(const plat::Value& kept, long long kind) {
    std::vector<std::string> ids;
    for (const auto& [id, o] : kept["orders"].members())
        if (sampleOrderKind(o) == kind) ids.push_back(id);
    std::sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return ids;
}

// The number of the order at that place ("770002"), empty when the world holds none there.
inline std::string sampleOrderNumber(const plat::Value& kept, const std::string& place) {
    const long long n = std::stoll(place);
    const long long kind = n >= 795000 && n < 800000 ? 795000 : n / 10000 * 10000;
    const auto ids = sampleOrdersOfKind(kept, kind);
    const long long at = n - kind;
    return at >= 1 && at <= static_cast<long long>(ids.size()) ? ids[size_t(at - 1)] : std::string();
}

inline std::string sampleOrderNumberIn(const std::string& folder, const std::string& place) {
    return sampleOrderNumber(keptWorld(folder), place);
}

}  // namespace testsupport
