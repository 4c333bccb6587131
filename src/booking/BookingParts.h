#pragma once
// What the booking screens share: reading price tables into cents, the coupon
// rule, day keys, split amounts as attributed text, and small view makers.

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

namespace booking {

// ---- prices ----

// The list "price" of a price text {"price": [...]} (or of such an object
// already parsed); empty when the text is not one.
std::vector<plat::Value> priceEntries(const plat::Value& priceText);
// The table has an entry for that many travellers.
bool tableCovers(const plat::Value& priceText, int travellers);
// Entry travellers-1 as sent ("" when the table is too short).
std::string priceEntryText(const plat::Value& priceText, int travellers);
// Entry travellers-1 in cents; nullopt when too short or not an amount.
std::optional<int64_t> priceCents(const plat::Value& priceText, int travellers);

// SERVICE_TYPE 41 to 44: pick-up and drop-off, priced once, with a flight.
bool isPickUp(const plat::Value& service);
// Entries of a date list, or 1 when there are none.
int pricedDays(const plat::Value& dates);
// A guide service for travellers and days: a pick-up once, any other service
// per day; nullopt when its table is too short (or unreadable) for them.
std::optional<int64_t> guideServiceCents(const plat::Value& service, int travellers, int days);

// A chosen coupon applied to a sum. Kind "201" sets the amount to pay to its
// qmoney (above the sum too, where the deduction is negative), any other kind
// takes qmoney off; the amount to pay never goes below nothing.
struct CouponOutcome {
    int64_t deduction = 0;
    int64_t total = 0;
};
CouponOutcome applyCoupon(int64_t sum, const plat::Value& coupon);

// ---- days ----

// "yyyyMMdd" and "yyyy-MM-dd" of a calendar day.
std::string dayKey(int year, int month, int day);
std::string busyKey(int year, int month, int day);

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
std::optional<plat::SplitAmount> splitOf(std::optional<int64_t> cents);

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
