#include "orders/OrderSheetParts.h"

namespace orders {

plat::Color labelGrey() { return plat::Color::rgb(130, 130, 130); }

plat::AttributedString twoColours(const std::string& first, const std::string& second) {
    plat::AttributedString a(first + second);
    const size_t split = plat::AttributedString(first).length();
    a.addColor(0, split, labelGrey());
    a.addColor(split, a.length() - split, plat::Color::black());
    return a;
}

}  // namespace orders
