#pragma once

#include <string>

#include "platform/ui/TextMeasure.h"

namespace earlier {

// "￥<whole>" in 18-point type then ".<fraction>" in 12-point, all red, from
// the price text {"price": [...]}; a first element without a point shows whole.
plat::AttributedString favouriteLinePrice(const std::string& priceJson);

}  // namespace earlier
