/*
 * Defines the label grey shared by the order detail sheets.
 */
#include "orders/OrderSheetParts.h"

namespace orders {

plat::Color labelGrey() { return plat::Color::rgb(130, 130, 130); }

}  // namespace orders
