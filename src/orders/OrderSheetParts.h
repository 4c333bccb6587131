#pragma once
// Small helpers both order-detail screens lay their sheets out with.

#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/TextMeasure.h"

namespace orders {

// Labels in front of values.
plat::Color labelGrey();

// The first text in grey, the second in black ("地点：" + the place).
plat::AttributedString twoColours(const std::string& first, const std::string& second);

}  // namespace orders
