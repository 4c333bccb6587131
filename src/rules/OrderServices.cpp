/*
 * Reads the services, flights, pictures, prices and party size of an order record into what the
 * detail screens show. flightList joins the services with the order's flight texts, the two
 * lookups search that list by service id, and flightArgument turns it back into "id,name" texts.
 * The price functions check an amount against the price ceiling before showing it, either with the
 * digits the server wrote or as a computed product. Input of the wrong shape ends as an empty
 * list, nullopt or the unreadable mark.
 */
#include "rules/OrderServices.h"

#include "platform/foundation/Text.h"
#include "rules/Money.h"
#include "rules/OrderPrice.h"
#include "rules/Prices.h"

using namespace plat;

namespace rules {

// The same range as isPickUp in Prices.cpp, and the two have to change together:
// serviceHeaderPrice picks the entry through isPickUp, by way of guideServiceEntry, but decides on
// the day factor with this one.
bool hasFlight(const Value& service) {
    const int64_t type = service["SERVICE_TYPE"].intValue();
    return type >= 41 && type <= 44;
}

namespace {

// The order's fligt as a list: the list itself, or the list a JSON text holds.
Value fligtTexts(const Value& fligt) {
    if (fligt.isArray()) return fligt;
    if (!fligt.isString()) return Value::array();
    // Text that does not parse, or parses to something other than a list, becomes an empty list.
    // The services still get their entries in flightList, just with empty names.
    Value parsed = Value::parse(fligt.stringValue()).value_or(Value());
    return parsed.isArray() ? parsed : Value::array();
}

}  // namespace

Value flightList(const Value& services, const Value& fligt) {
    Value list = Value::array();
    if (!services.isArray()) return list;
    const Value texts = fligtTexts(fligt);
    for (const auto& s : services.items()) {
        if (!s.isObject() || !hasFlight(s)) continue;
        const std::string id = s["ID"].stringValue();
        std::string name;
        // The scan does not stop at a match, which is what lets a later text win; a later "7,"
        // even clears the name of service 7. Ids are compared exactly, so a space before the comma
        // prevents a match.
        for (const auto& t : texts.items()) {
            if (!t.isString()) continue;
            const std::string text = t.stringValue();
            const size_t comma = text.find(',');
            if (comma == std::string::npos) continue;
            if (text.substr(0, comma) == id) name = text.substr(comma + 1);
        }
        list.push(Value::object({{"id", id}, {"serviceType", s["SERVICE_TYPE"].stringValue()}, {"name", name}}));
    }
    return list;
}

std::optional<size_t> flightIndexFor(const Value& list, const std::string& serviceId) {
    for (size_t i = 0; i < list.count(); ++i)
        if (list[i]["id"].stringValue() == serviceId) return i;
    return std::nullopt;
}

std::string flightNameFor(const Value& list, const std::string& serviceId) {
    auto i = flightIndexFor(list, serviceId);
    return i ? list[*i]["name"].stringValue() : "";
}

// Reverses the split in flightList: id "7" with name "CA123,T2" gives "7,CA123,T2", which splits
// at its first comma into the same pair. This holds as long as the id itself has no comma.
Value flightArgument(const Value& list) {
    Value out = Value::array();
    for (const auto& e : list.items()) {
        const std::string name = e["name"].stringValue();
        if (!name.empty()) out.push(e["id"].stringValue() + "," + name);
    }
    return out;
}

std::vector<std::string> allServicePictures(const Value& service) {
    std::vector<std::string> out;
    for (auto& p : componentsSeparatedBy(service["SERVICE_IMG"].stringValue(), ","))
        if (!trim(p).empty()) out.push_back(trim(p));
    return out;
}

std::vector<std::string> headerPictures(const Value& service) {
    auto all = allServicePictures(service);
    // The size test matters because resize also grows a vector: a service with one picture would
    // otherwise gain two empty addresses.
    if (all.size() > 3) all.resize(3);
    return all;
}

namespace {

// An amount the server sent, shown as it wrote it: split at its point, the
// digits kept (so "300.5" shows ".5", not ".50"). Only a plain amount shows;
// one without a point or without digits after it gets "00".
std::optional<SplitAmount> splitAsSent(std::string_view text) {
    if (!plainAmountCents(text)) return std::nullopt;
    const std::string t = trim(text);
    const size_t point = t.find('.');
    // Without a point, substr(0, npos) takes the whole text. "300." gives "300" and "00", and ".5"
    // gives "0" and "5", if the amount check lets such texts through.
    SplitAmount out{t.substr(0, point), point == std::string::npos ? "" : t.substr(point + 1)};
    if (out.whole.empty()) out.whole = "0";
    if (out.fraction.empty()) out.fraction = "00";
    return out;
}

}  // namespace

std::optional<SplitAmount> serviceHeaderPrice(const Value& service, int64_t travellers, int64_t days,
                                              DetailKind kind) {
    // On the guide-service screen an order of transfers alone (no traveller
    // count) shows each transfer's one charge for the party.
    const int64_t at = kind == DetailKind::GuideService ? rules::guideServiceEntry(service, travellers) : travellers;
    // An entry number of 0 is how guideServiceEntry says there is no entry. The upper bound also
    // keeps the narrowing to int below from changing the value.
    if (at <= 0 || at > 10000) return std::nullopt;
    const std::string entry = rules::priceEntryText(service["PRICE"], int(at));
    if (entry.empty()) return std::nullopt;
    // Past the price ceiling: no amount, as for one that is none.
    const auto cents = rules::priceAmount(Value(entry));
    if (kind == DetailKind::FeaturedLine || hasFlight(service)) return cents ? splitAsSent(entry) : std::nullopt;
    if (!cents) return std::nullopt;
    // The product is worked out in cents, so the server's own digits no longer apply: 30050 cents
    // over 3 days is 90150. Negative days count as 0, and a product past the order ceiling shows
    // no price.
    const auto total = rules::timesCount(*cents, days < 0 ? 0 : days);
    if (!total) return std::nullopt;
    return splitCents(*total);
}

namespace {

// A whole count as kept: digits alone (or a whole number), at least 1.
std::optional<int64_t> keptCount(const Value& v) {
    if (v.isNumber()) {
        const double d = v.doubleValue();
        // The negated range test also rejects NaN, and it runs before intValue, so only numbers up
        // to 1e15 are converted. The second test drops fractions such as 2.5.
        if (!(d >= 1 && d <= 1e15) || d != double(v.intValue())) return std::nullopt;
        return v.intValue();
    }
    if (!v.isString()) return std::nullopt;
    const std::string& t = v.stringValue();
    // Fifteen digits at most keep n far inside int64, so the loop below needs no overflow check.
    // Leading zeros pass: "007" reads as 7.
    if (t.empty() || t.size() > 15) return std::nullopt;
    int64_t n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < 1) return std::nullopt;
    return n;
}

}  // namespace

PartyLine partyLine(const Value& order) {
    const int64_t travellers = order["tp_run_num"].intValue();
    if (travellers >= 1) return {"出行人数", std::to_string(travellers) + "人"};
    const Value& trips = order["pp_num"];
    // A missing or empty trip count says nothing about transfers, so the line keeps the travellers
    // title. A count that is present but unusable, such as "0" or "abc", gets the trips title with
    // the unreadable mark.
    if (trips.isNull() || (trips.isString() && trips.stringValue().empty())) return {"出行人数", kUnreadableAmount};
    const auto n = keptCount(trips);
    return {"接送次数", n ? std::to_string(*n) + "次" : std::string(kUnreadableAmount)};
}

std::optional<SplitAmount> packagePrice(const Value& prices, int64_t travellers) {
    // The lower bound is tested before the cast to size_t, and zero must stop here too, since the
    // index below is travellers - 1.
    if (!prices.isArray() || travellers <= 0 || size_t(travellers) > prices.count()) return std::nullopt;
    const Value& entry = prices[size_t(travellers - 1)];
    const std::string text = entry.stringValue();
    if (text.empty() || !(entry.isString() || entry.isNumber()) || !rules::priceAmount(entry)) return std::nullopt;
    return splitAsSent(text);
}

}  // namespace rules
