/*
 * Turns a line's price text into a styled label text, large before the point and small from the
 * point on. It depends on no screen, only on the JSON it is given.
 */
#include "earlier/account/FavouriteLinePrice.h"

#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

using namespace plat;

namespace earlier {

namespace {

const Color kPriceRed = Color::rgb(250, 90, 93);

}  // namespace

AttributedString favouriteLinePrice(const std::string& priceJson) {
    const Value parsed = Value::parse(priceJson).value_or(Value());
    const Value& first = parsed["price"][size_t(0)];
    std::string text = first.isString() ? first.stringValue() : first.isNumber() ? first.description() : "";
    std::string whole = text, fraction;
    if (auto dot = text.find('.'); dot != std::string::npos) {
        whole = text.substr(0, dot);
        fraction = text.substr(dot + 1);
    }
    const std::string head = "￥" + whole;
    AttributedString a(fraction.empty() ? head : head + "." + fraction);
    a.addColor(0, a.length(), kPriceRed);
    a.addFont(0, utf16Length(head), Font::system(18));
    // Ranges count UTF-16 units, not bytes: for "1280.50" the head "￥1280" is 5 long, so the small
    // type covers 3 units from 5, ".50".
    if (!fraction.empty()) a.addFont(utf16Length(head), a.length() - utf16Length(head), Font::system(12));
    return a;
}

}  // namespace earlier
