/*
 * Turns module results into HTTP replies and checks what a caller sent: texts, travel days,
 * insured persons, price tables and coupons. A refuse function returns a filled optional holding
 * the reply to send, and nullopt when the argument passes; accepted data comes back through
 * reference parameters. Text checks count either UTF-16 units or the characters a reader sees, the
 * second by walking grapheme clusters. Counting coupons and spending one share a single test of
 * usability, so both agree on which coupons are worth something.
 */
#include "SampleModule.h"

#include "DoorBounds.h"
#include "StrictNumbers.h"

#include <algorithm>
#include <set>

#include "pages/PageKit.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"
#include "rules/Prices.h"

namespace sample {

using plat::Value;

// The HTTP status is 200 whatever the code says, so a client has to read errCode to tell success
// from refusal. With a null body the respBody key is left out rather than sent as null.
ModuleReply moduleEnvelope(const char* code, const char* msg, const plat::Value* body) {
    plat::Value v = plat::Value::object({{"errCode", code}, {"msg", msg}});
    if (body) v.set("respBody", *body);
    return {200, "application/json; charset=utf-8", v.toJson()};
}

ModuleReply moduleHtml(const std::string& html) { return {200, "text/html; charset=utf-8", html}; }

std::optional<ModuleReply> refuseOverLong(const std::string& text, const TextLimit& limit) {
    // The limit is inclusive and in UTF-16 units, so a character outside the basic plane, such as
    // most emoji, uses up two.
    if (plat::utf16Length(text) <= limit.most) return std::nullopt;
    const std::string msg = std::string(limit.name) + "不能超过" + std::to_string(limit.most) + "个字";
    return moduleFail("0001", msg.c_str());
}

// Returns the UTF-8 byte length of each cluster, in text order; nullopt means the pattern could
// not be used, not that the text is empty. For "a" followed by a 4-byte emoji the clusters are at
// units 0 and 1 with lengths 1 and 2, and the result is 1 and 4.
std::optional<std::vector<size_t>> readerCharacterBytes(std::string_view text) {
    // ICU's extended grapheme clusters (the units a caret steps over), in UTF-16 units.
    static const plat::Regex cluster("\\X");
    if (!cluster.valid()) return std::nullopt;
    const auto clusters = cluster.allMatches(text);
    std::vector<size_t> out;
    out.reserve(clusters.size());
    // One walk along the text beside them: each code point's bytes and units.
    size_t byte = 0, unit = 0;
    // The lead byte gives the length of the sequence. A 4-byte sequence is a surrogate pair in
    // UTF-16, hence two units. The min keeps a sequence cut off at the end of the text from moving
    // past it.
    auto step = [&] {
        const auto lead = static_cast<unsigned char>(text[byte]);
        const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        byte = std::min(text.size(), byte + n);
        unit += n == 4 ? 2 : 1;
    };
    // Byte and unit only move forward, which relies on the matches coming in text order and keeps
    // the whole walk linear.
    for (const auto& c : clusters) {
        while (unit < c.location && byte < text.size()) step();
        const size_t from = byte;
        while (unit < c.location + c.length && byte < text.size()) step();
        out.push_back(byte - from);
    }
    return out;
}

std::optional<std::string> overLongAsRead(std::string_view text, const TextLimit& limit) {
    if (holdsControlCharacter(text)) return std::string(limit.name) + "不能含有控制字符";
    // This early test refuses nothing the later ones would accept: at most limit.most characters,
    // each within the byte cap, cannot exceed the product.
    const std::string tooLong = std::string(limit.name) + "过长";
    // Past what its characters may hold together: refused before they are counted.
    if (text.size() > limit.most * kMaxBytesPerCharacterAsRead) return tooLong;
    const auto characters = readerCharacterBytes(text);
    // Uncounted, a text is held to the limit in UTF-16 units (no cluster is
    // shorter than one), a code point of 4 bytes at most each.
    const size_t length = characters ? characters->size() : plat::utf16Length(text);
    if (length > limit.most) return std::string(limit.name) + "不能超过" + std::to_string(limit.most) + "个字";
    // A short text can still hide one character with a long pile of combining marks, which the
    // total alone lets through.
    if (characters)
        for (const size_t bytes : *characters)
            if (bytes > kMaxBytesPerCharacterAsRead) return tooLong;
    return std::nullopt;
}

// Limits are tried in the order given, and the first one broken decides the message.
std::optional<ModuleReply> refuseOverLong(const plat::Value& args, std::initializer_list<TextLimit> limits) {
    for (const auto& l : limits)
        if (auto refused = refuseOverLong(args[l.key].stringValue(), l)) return refused;
    return std::nullopt;
}

std::optional<ModuleReply> refuseBookedDays(const std::vector<DayKey>& days, double now) {
    const DayKey first = DayKey::of(now);
    // Both ends can be booked, hence the minus one: with a calendar of 30 days, the last is today
    // plus 29.
    const DayKey last = first.plus(int64_t(kBookingCalendarDays) - 1);
    std::set<DayKey> seen;
    for (const auto& d : days) {
        if (d < first || d > last) return moduleFail("0001", "出行日期不在可预订的日期内");
        if (!seen.insert(d).second) return moduleFail("0001", "出行日期重复");
    }
    return std::nullopt;
}

// Null or empty ids mean no insurance and pass. Use persons only when nullopt comes back, since a
// refusal midway leaves the entries gathered so far in it.
std::optional<ModuleReply> refuseInsured(const SampleWorld& world, const std::string& uid, const plat::Value& ids,
                                         int64_t travellers, plat::Value& persons) {
    persons = plat::Value::array();
    if (ids.isNull()) return std::nullopt;
    if (!ids.isArray()) return moduleBadArgs();
    if (ids.count() == 0) return std::nullopt;
    if (int64_t(ids.count()) != travellers) return moduleFail("0001", "保险信息必须与人数一样多");
    std::set<std::string> seen;
    for (const auto& id : ids.items()) {
        const std::string key = id.stringValue();
        const plat::Value* p = world.insuredPersons.get(key);
        // An unknown id and one owned by another user get the same answer, so the reply does not
        // tell which ids exist.
        if (!p || (*p)["owner"].stringValue() != uid) return moduleFail("0001", "被投保人不存在，请重新填写保单信息");
        // With the count already equal to the travellers, distinct ids mean one insured person for
        // each.
        if (!seen.insert(key).second) return moduleFail("0001", "被投保人不能重复");
        persons.push(plat::Value::object({{"id", key},
                                          {"INSURANCE_NAME", (*p)["INSURANCE_NAME"].stringValue()},
                                          {"INSURANCE_CARD", (*p)["INSURANCE_CARD"].stringValue()}}));
    }
    return std::nullopt;
}

// The kept parameter is written only on success; a refused table leaves the caller's text as it
// was.
std::optional<ModuleReply> refusePriceTable(const std::string& priceText, std::string& kept) {
    const PriceTableReading read = readPriceTable(priceText);
    if (!read.kept) return moduleFail("0001", read.refusal);
    kept = *read.kept;
    return std::nullopt;
}

rules::Amount priceForTravellers(const plat::Value& priceText, int64_t travellers) {
    const auto entries = rules::priceEntries(priceText);
    // Entry n-1 holds the price for n travellers: with three entries, 2 reads index 1, while 0 and
    // 4 give an empty amount. Testing below 1 first keeps a negative count from wrapping in the
    // unsigned cast.
    if (travellers < 1 || uint64_t(travellers) > entries.size()) return rules::Amount();
    return strictPrice(entries[size_t(travellers - 1)]);
}

// The result is a copy whose qmoney is rewritten in the form amountText gives; the held coupon
// stays unchanged.
std::optional<plat::Value> usableCoupon(const plat::Value& held) {
    if (!held.isObject() || !held["qid"].isString() || held["qid"].stringValue().empty()) return std::nullopt;
    const rules::Amount cents = keptCouponAmount(held["qmoney"]);
    if (!cents) return std::nullopt;
    plat::Value read = held;
    read.set("qmoney", amountText(*cents));
    return read;
}

size_t usableCoupons(const plat::Value* held) {
    if (!held || !held->isArray()) return 0;
    size_t n = 0;
    for (const auto& coupon : held->items()) n += usableCoupon(coupon).has_value();
    return n;
}

// Without a coupon id the sum comes back untouched. An empty amount means the named coupon cannot
// be used, and then neither used nor the held list has changed.
rules::Amount spendCoupon(ModuleCall& c, int64_t sum, plat::Value& used, CouponRule shownBy) {
    const std::string qid = c.arg("saverTicketId");
    if (qid.empty()) return sum;
    if (!c.coupons || !c.coupons->isArray()) return rules::Amount();
    for (size_t i = 0; i < c.coupons->count(); ++i) {
        const plat::Value& coupon = (*c.coupons)[i];
        if (!coupon["qid"].isString() || coupon["qid"].stringValue() != qid) continue;
        // A coupon worth an amount no one can read takes nothing off, and is not spent for it.
        const auto read = usableCoupon(coupon);
        if (!read) return rules::Amount();
        // Charged as the form that sent it shows it, by the amount read.
        const int64_t total = (shownBy ? shownBy : &rules::applyCoupon)(sum, *read).total;
        // Nothing is charged at 0: an order's amount is above it (KeptOrder).
        if (total <= 0) return rules::Amount();
        // The coupon variable refers into the list, so it must be saved before removeAt. What is
        // saved is the coupon as held, not the rewritten reading.
        used = coupon;
        c.coupons->removeAt(i);
        return total;
    }
    return rules::Amount();
}

namespace {
// The sample's kind of a coupon that takes its amount off.
constexpr const char* kAmountOffKind = "101";
}  // namespace

plat::Value couponsAsUsed(const plat::Value& kept, bool bookedOnFirstForm) {
    if (!bookedOnFirstForm) return kept.isArray() ? kept : plat::Value::array();
    plat::Value used = plat::Value::array();
    for (const auto& coupon : kept.items()) {
        plat::Value c = coupon;
        // A coupon that sets the price under the general rule but not under the first form's rule
        // is relabelled as amount-off, so the record matches what that form charged.
        if (rules::couponSetsPrice(coupon) && !rules::firstLineCouponSetsPrice(coupon)) c.set("qtype", kAmountOffKind);
        used.push(c);
    }
    return used;
}

std::string htmlEscape(std::string_view text) { return pages::escape(text); }

}  // namespace sample
