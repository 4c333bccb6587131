#pragma once
// What the booking screens share: split amounts as attributed text and small
// view makers (the price, coupon and day rules are in rules/Prices.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Cents.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/View.h"
#include "rules/Prices.h"

namespace booking {

// ---- views ----

inline plat::Color priceRed() { return plat::Color::rgb(250, 90, 93); }
inline plat::Color mainBlue() { return plat::Color::rgb(0, 156, 255); }
inline plat::Color screenGrey() { return plat::Color::white(239 / 255.0); }
inline plat::Color textDark() { return plat::Color::rgb(50, 50, 50); }

// "￥" + whole part at `big`, "." + fraction at `small`, in one colour.
plat::AttributedString amountText(const plat::SplitAmount& amount, double big, double small, plat::Color color);
// "合计:" (14, dark grey) then the amount at 20 and 12 in red.
plat::AttributedString totalText(const plat::SplitAmount& amount);
// "-￥" + whole + "." + fraction (a deduction row).
plat::AttributedString deductionText(const plat::SplitAmount& amount, plat::Color color);

plat::LabelPtr makeLabel(plat::Rect frame, const std::string& text, double size,
                         plat::Color color = plat::Color::black(),
                         plat::TextAlignment align = plat::TextAlignment::Left);
plat::ViewPtr whiteBlock(plat::Rect frame);
plat::ViewPtr hairline(plat::Rect frame);

// A price in cents as shown split, or nothing when there is none.
std::optional<plat::SplitAmount> splitOf(const rules::Amount& cents);

// The card on top of a featured line's form and confirmation: cover, name,
// place and time, from the line's "coverIMG", "name", "conntry", "city", "day".
plat::ViewPtr lineCard(const plat::Value& line, double width);
// The card on top of a guide's form and confirmation: picture, name, place
// and introduction ("icon", "realName", "area_country", "area_city",
// "present_content"), the introduction at `introSize`.
plat::ViewPtr guideCard(const plat::Value& guide, double width, double introSize);
// The escort rows' top half: a separator under the list title, `first` on the
// first line and the explanation on the whole second line.
void addEscortLines(plat::View& header, double width, const plat::AttributedString& first);

// Picture addresses of SERVICE_IMG (at most three), and the header height
// they make for a list of the given width.
std::vector<std::string> servicePictures(const plat::Value& service);
double serviceHeaderHeight(const plat::Value& service, double width);

}  // namespace booking
