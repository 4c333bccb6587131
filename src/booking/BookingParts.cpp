/*
 * Turns the price texts, coupons and calendar days of a booking into cents and keys, and builds
 * the small styled texts and views that show them. priceEntries does the reading for tableCovers,
 * priceEntryText and priceCents; guideServiceCents then builds on priceCents and isPickUp. The
 * functions keep no state between calls, so they can be called in any order.
 */
#include "booking/BookingParts.h"

#include "platform/foundation/Text.h"
#include "platform/ui/Font.h"

using namespace plat;

namespace booking {

// Takes the table as an object or as text to parse. Other input, or text that fails to parse,
// leaves table at its default, and the array test below turns that into an empty list.
std::vector<Value> priceEntries(const Value& priceText) {
    Value table;
    if (priceText.isObject()) {
        table = priceText;
    } else if (priceText.isString()) {
        auto parsed = Value::parse(priceText.stringValue());
        if (parsed) table = *parsed;
    }
    const Value& list = table["price"];
    if (!list.isArray()) return {};
    return list.items();
}

bool tableCovers(const Value& priceText, int travellers) {
    return travellers >= 1 && priceEntries(priceText).size() >= static_cast<size_t>(travellers);
}

std::string priceEntryText(const Value& priceText, int travellers) {
    auto entries = priceEntries(priceText);
    // The lower bound matters for 0, which would pass the size test and then index entry -1. Three
    // travellers read entries[2].
    if (travellers < 1 || entries.size() < static_cast<size_t>(travellers)) return {};
    return entries[travellers - 1].stringValue();
}

std::optional<int64_t> priceCents(const Value& priceText, int travellers) {
    auto entries = priceEntries(priceText);
    if (travellers < 1 || entries.size() < static_cast<size_t>(travellers)) return std::nullopt;
    return centsOf(entries[travellers - 1]);
}

bool isPickUp(const Value& service) {
    const int64_t type = service["SERVICE_TYPE"].intValue();
    return type >= 41 && type <= 44;
}

int pricedDays(const Value& dates) {
    const size_t n = dates.isArray() ? dates.count() : 0;
    // An empty or missing list counts as one day, so a per-day price is not multiplied down to
    // zero.
    return n == 0 ? 1 : static_cast<int>(n);
}

std::optional<int64_t> guideServiceCents(const Value& service, int travellers, int days) {
    auto entry = priceCents(service["PRICE"], travellers);
    if (!entry) return std::nullopt;
    // With an entry of 20000 cents and 3 days, a pick-up costs 20000 and any other service 60000.
    return isPickUp(service) ? *entry : *entry * days;
}

CouponOutcome applyCoupon(int64_t sum, const Value& coupon) {
    if (!coupon.isObject() || coupon.count() == 0) return {0, sum};
    const int64_t money = centsOf(coupon["qmoney"]).value_or(0);
    int64_t total = coupon["qtype"].stringValue() == "201" ? money : sum - money;
    // The total is held between 0 and the sum. For a sum of 10000, a "201" coupon of 3000 leaves
    // 3000 to pay and deducts 7000; another kind of 3000 leaves 7000. A "201" coupon of 12000 is
    // cut back to 10000, with a deduction of 0.
    if (total > sum) total = sum;
    if (total < 0) total = 0;
    return {sum - total, total};
}

std::string dayKey(int year, int month, int day) {
    return format("%04d%02d%02d", year, month, day);
}

std::string busyKey(int year, int month, int day) {
    return format("%04d-%02d-%02d", year, month, day);
}

namespace {
// Joins the parts and works out each run's place, so callers may leave location and length at 0.
// Positions count UTF-16 units, not bytes: "合计:" takes 3 units, so the run after it starts at 3.
AttributedString runsOf(const std::vector<std::pair<std::string, AttributedString::Run>>& parts) {
    AttributedString a;
    size_t at = 0;
    for (const auto& [text, run] : parts) {
        a.text += text;
        AttributedString::Run r = run;
        r.location = at;
        r.length = utf16Length(text);
        at += r.length;
        a.runs.push_back(r);
    }
    return a;
}
}  // namespace

AttributedString amountText(const SplitAmount& amount, double big, double small, Color color) {
    return runsOf({{"￥" + amount.whole, {0, 0, Font::system(big), color}},
                   {"." + amount.fraction, {0, 0, Font::system(small), color}}});
}

AttributedString totalText(const SplitAmount& amount) {
    return runsOf({{"合计:", {0, 0, Font::system(14), Color::darkGray()}},
                   {"￥" + amount.whole, {0, 0, Font::system(20), priceRed()}},
                   {"." + amount.fraction, {0, 0, Font::system(12), priceRed()}}});
}

AttributedString deductionText(const SplitAmount& amount, Color color) {
    return runsOf({{"-￥" + amount.whole, {0, 0, Font::system(14), color}},
                   {"." + amount.fraction, {0, 0, Font::system(11), color}}});
}

LabelPtr makeLabel(Rect frame, const std::string& text, double size, Color color, TextAlignment align) {
    auto l = std::make_shared<Label>(frame);
    l->setText(text);
    l->font = Font::system(size);
    l->textColor = color;
    l->textAlignment = align;
    return l;
}

ViewPtr whiteBlock(Rect frame) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(Color::white());
    return v;
}

ViewPtr hairline(Rect frame) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(Color::rgb(220, 220, 220));
    return v;
}

std::vector<std::string> servicePictures(const Value& service) {
    std::vector<std::string> out;
    const std::string img = service["SERVICE_IMG"].stringValue();
    if (img.empty()) return out;
    for (auto& p : componentsSeparatedBy(img, ",")) {
        if (out.size() == 3) break;
        // Blank pieces do not use up one of the three places: "a, ,b,c,d" gives a, b and c.
        if (!trim(p).empty()) out.push_back(trim(p));
    }
    return out;
}

double serviceHeaderHeight(const Value& service, double width) {
    if (service["SERVICE_IMG"].stringValue().empty()) return 60;
    // Three pictures share the width left after 50 points of spacing, at a height of 4/6 of their
    // width. A width of 350 gives pictures 100 wide and a header of about 136.7.
    const double w = (width - 50) / 3;
    return 70 + w / 6 * 4;
}

}  // namespace booking
