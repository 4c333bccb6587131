#pragma once
// Small helpers both order-detail screens lay their sheets out with.

#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/TextMeasure.h"

namespace orders {

// Labels in front of values.
plat::Color labelGrey();

}  // namespace orders
