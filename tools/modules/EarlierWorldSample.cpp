// The first-generation screens' sample orders in the one world. They are
// orders like any other: a traveller's, with a sample guide who is never the
// traveller, each with its city, its days, the guide's services and the
// amount those give, so the lists and details of both generations show them
// whole and the itinerary paths know them. Made once per account, at the
// first need.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include "SampleWorld.h"
#include "StrictNumbers.h"
#include "rules/Money.h"
#include "rules/Prices.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"

namespace sample {

namespace {

using plat::Value;

// Where earlier versions numbered the first generation's sample orders
// (services, then lines from 795001): those kept before their content was.
constexpr int kServiceBlock = 790000;

// A day counted from the world's today (SampleWorld::now), as "yyyyMMdd".
std::string dayKey(double now, int offset) {
    return plat::formatDate(plat::addDays(plat::startOfDay(now) + 12 * 3600, offset), "yyyyMMdd");
}

int64_t millisAgo(double now, double seconds) { return int64_t(now - seconds) * 1000; }

// The entry of a kept price table ({"price": [...]}) for that many
// travellers, read as strictly as the booking paths read it.
rules::Amount entryCents(const Value& priceText, int travellers) {
    const Value table = Value::parse(priceText.stringValue()).value_or(Value());
    if (travellers < 1) return std::nullopt;
    return strictPrice(table["price"][size_t(travellers - 1)]);
}

bool isPickUp(const Value& service) {
    const int64_t type = service["SERVICE_TYPE"].intValue();
    return type >= 41 && type <= 44;
}

// What a first-generation sample order is made of.
struct Plan {
    std::string buyer, guideUid, status;
    std::vector<std::string> days;  // "yyyyMMdd", in order
    int travellers = 2;
    bool car = false, pickUp = false;
    std::string itinerary;  // the state of a written itinerary ("1", "2", "3"); empty: none yet
    int64_t createdMs = 0;
    std::string remark;
};

// The guide's day service (on foot or with a car) and pick-up for the plan,
// as the guide prices them now; nothing when the guide offers no day service
// for that many travellers.
std::optional<Value> servicesFor(const SampleWorld& world, const Plan& p) {
    const Value offers = world.bookableOffers(p.guideUid);
    const Value *day = nullptr, *pick = nullptr;
    for (const char* wanted : {p.car ? "52" : "51", "51", "52"})
        for (const auto& s : offers.items())
            if (!day && s["SERVICE_TYPE"].stringValue() == wanted && entryCents(s["PRICE"], p.travellers)) day = &s;
    if (p.pickUp)
        for (const auto& s : offers.items())
            if (!pick && isPickUp(s) && entryCents(s["PRICE"], p.travellers)) pick = &s;
    if (!day) return std::nullopt;
    Value list = Value::array({*day});
    if (pick) list.push(*pick);
    return list;
}

// The guide's fields of an order record, as the order screens and the chat read them.
void setGuide(Value& record, const Value& g) {
    for (const char* k : {"uid", "hx_id", "realName", "icon", "back_order", "accType", "present_content"})
        record.set(k, g[k].stringValue());
    record.set("area_city", g["area_id"].stringValue());  // the chat reads an area id
}

// The contact address the traveller gave with a sample order.
std::string contactEmail(const std::string& uid) { return "traveller" + uid + "@example.com"; }

// The days of a written itinerary, in the form the itinerary paths keep:
// the first one a transfer day when a pick-up was booked.
Value itineraryDays(const SampleWorld& world, const std::string& id, const Plan& p, const std::string& areaId) {
    std::vector<std::string> spots;
    const Value pool = world.citySpots(areaId);
    for (const auto& s : pool.items()) spots.push_back(s["scenicName"].stringValue());
    if (spots.empty()) spots = {"老城区"};
    Value days = Value::array();
    for (size_t k = 0; k < p.days.size(); ++k) {
        const bool transfer = p.pickUp && k == 0;
        const std::string spot = spots[k % spots.size()];
        days.push(Value::object({{"id", id + std::to_string(100 + k)},
                                 {"order_id", id},
                                 {"travel_date", p.days[k]},
                                 {"travel_content", transfer ? "接/送机"
                                                             : "上午：" + spot + "☠中午：当地小馆子午餐☠下午：自由活动与购物"},
                                 {"travel_status", p.itinerary},
                                 {"travel_type", transfer ? 0 : 1}}));
    }
    return days;
}

// A whole guide-service order of the plan under that number; nothing when
// the guide is unknown or offers nothing to book.
std::optional<WorldOrder> serviceOrder(SampleWorld& world, const Plan& p, const std::string& id) {
    const Value* known = world.guide(p.guideUid);
    if (!known || p.days.empty() || p.guideUid == p.buyer) return std::nullopt;
    const auto services = servicesFor(world, p);
    if (!services) return std::nullopt;
    const Value g = world.guideRecord(*known);
    const WorldAccount* buyer = world.accountByUid(p.buyer);
    const Value user = buyer ? buyer->user : Value::object();
    const int days = int(p.days.size());
    rules::CentsSum sum;
    Value flights = Value::array();
    for (const auto& s : services->items()) {
        const rules::Amount entry = entryCents(s["PRICE"], p.travellers);  // servicesFor chose priced ones
        sum.add(isPickUp(s) || !entry ? entry : rules::timesCount(*entry, days));
        if (isPickUp(s)) flights.push(s["ID"].stringValue() + ",东方航空MU5101");
    }
    if (!sum.value()) return std::nullopt;  // no sample order at an amount that cannot be kept
    const int64_t cents = *sum.value();
    const Value content = Value::object(
        {{"city", Value::object({{"country", g["area_country"]}, {"area_name", g["area_city"]}})},
         {"guide", Value::object({{"uid", g["uid"]}, {"realName", g["realName"]}, {"area_city", g["area_id"]},
                                  {"hx_id", g["hx_id"]}, {"back_order", g["back_order"]}, {"accType", g["accType"]},
                                  {"icon", g["icon"]}})},
         {"serviceList", *services}});
    const Value* city = world.city(g["area_id"].stringValue());
    Value record = Value::object({{"id", id},
                                  {"status", p.status},
                                  {"seconds", p.status == "0" ? "3600" : "0"},
                                  {"tp_run_num", std::to_string(p.travellers)},
                                  {"days", std::to_string(days)},
                                  {"area_name", city ? (*city)["area_name"].stringValue() : ""},
                                  {"createDate", std::to_string(p.createdMs)},
                                  {"start_date", p.days.front()},
                                  {"cny_money", plat::formatCents(cents)},
                                  {"phone", user["user_id"].stringValue()},
                                  {"weixin", ""},
                                  {"email", contactEmail(p.buyer)},
                                  {"remark", p.remark},
                                  {"is_confirm_payment", "0"},
                                  {"itinerary_id", ""},
                                  {"travel_status", "0"},
                                  {"order_type", "1"},
                                  {"fligt", flights.toJson()},
                                  {"content", content.toJson()}});
    setGuide(record, g);
    WorldOrder o;
    o.sample = true;
    o.buyer = p.buyer;
    o.guideUid = p.guideUid;
    o.policy = world.currentPolicy(p.guideUid);
    for (const auto& d : p.days) o.dates.push(shownDay(d));
    if (!p.itinerary.empty()) {
        const Value written = itineraryDays(world, id, p, g["area_id"].stringValue());
        world.itineraries[id] = written;
        record.set("itinerary_id", written[size_t(0)]["id"].stringValue());
        record.set("travel_status", p.itinerary);
    }
    o.record = record;
    if (p.status == "3") {
        const auto last = plat::parseDate(p.days.back(), "yyyyMMdd");
        const int64_t when = last ? int64_t(plat::addDays(*last, 1)) * 1000 : p.createdMs;
        o.comments.push(SampleWorld::sampleRating(
            p.buyer, Value::object({{"com_createDate", std::to_string(when)},
                                    {"com_level", p.travellers > 1 ? "5" : "4.5"},
                                    {"com_content", "向导" + g["realName"].stringValue() +
                                                        "很热情，行程安排得很合理，带我们吃到了地道的本地菜。"},
                                    {"com_imgs", ""}})));
    }
    return o;
}

// A whole featured-line order of the guide's first line, for that many
// travellers from the start day; nothing when the guide has no line.
std::optional<WorldOrder> lineOrder(SampleWorld& world, const std::string& buyerUid, const std::string& guideUid,
                                    const std::string& status, const std::string& start, int travellers,
                                    int64_t createdMs, const std::string& id) {
    const Value* known = world.guide(guideUid);
    if (!known || guideUid == buyerUid) return std::nullopt;
    const Value* line = nullptr;
    for (const auto& l : world.lines.items())
        if (!line && l["userID"].stringValue() == guideUid && entryCents(l["price"], travellers)) line = &l;
    if (!line) return std::nullopt;
    const Value g = world.guideRecord(*known);
    const WorldAccount* buyer = world.accountByUid(buyerUid);
    const Value user = buyer ? buyer->user : Value::object();
    const int64_t cents = *entryCents((*line)["price"], travellers);  // the line was chosen for its price
    const Value content = Value::object(
        {{"gameInfo", Value::array({Value::object({{"coverIMG", (*line)["coverIMG"]},
                                                   {"name", (*line)["name"]},
                                                   {"conntry", (*line)["conntry"]},
                                                   {"city", (*line)["city"]},
                                                   {"day", (*line)["day"]},
                                                   {"price", (*line)["price"]}})})},
         {"serviceList", Value::array()}});
    Value record = Value::object({{"id", id},
                                  {"status", status},
                                  {"seconds", status == "0" ? "3600" : "0"},
                                  {"tp_run_num", std::to_string(travellers)},
                                  {"days", std::to_string(std::max<int64_t>(1, (*line)["day"].intValue()))},
                                  {"area_name", (*line)["city"].stringValue()},
                                  {"createDate", std::to_string(createdMs)},
                                  {"start_date", start},
                                  {"cny_money", plat::formatCents(cents)},
                                  {"phone", user["user_id"].stringValue()},
                                  {"weixin", ""},
                                  {"email", contactEmail(buyerUid)},
                                  {"remark", ""},
                                  {"is_confirm_payment", "0"},
                                  {"itinerary_id", ""},
                                  {"travel_status", "0"},
                                  {"order_type", "3"},
                                  {"game_id", (*line)["id"].stringValue()},
                                  {"fligt", "[]"},
                                  {"content", content.toJson()}});
    setGuide(record, g);
    WorldOrder o;
    o.sample = true;
    o.buyer = buyerUid;
    o.guideUid = guideUid;
    o.policy = world.currentPolicy(guideUid);
    o.record = record;
    if (status == "3")
        o.comments.push(SampleWorld::sampleRating(
            buyerUid, Value::object({{"com_createDate", std::to_string(createdMs + 30 * 86400000LL)},
                                     {"com_level", "5"},
                                     {"com_content", "线路安排紧凑又不累，" + (*line)["name"].stringValue() + "值得推荐。"},
                                     {"com_imgs", ""}})));
    return o;
}

// The sample's own guides, in the sample's order.
std::vector<std::string> sampleGuideUids(const SampleWorld& world) {
    std::vector<std::string> out;
    for (const auto& g : world.guides.items())
        if (world.isSampleGuide(g["uid"].stringValue())) out.push_back(g["uid"].stringValue());
    return out;
}

std::vector<std::string> consecutiveDays(double now, int start, int count) {
    std::vector<std::string> out;
    for (int k = 0; k < count; ++k) out.push_back(dayKey(now, start + k));
    return out;
}

}  // namespace

void seedEarlierOrders(SampleWorld& world, const std::string& buyerUid) {
    // Only accounts, and never a sample guide's own: a guide does not buy from the sample.
    if (!world.accountByUid(buyerUid) || world.isSampleGuide(buyerUid)) return;
    // Marked once made; a mark that cannot be read was written with them.
    if (!world.mark(world.seeded, buyerUid + "/earlier")) return;
    const std::vector<std::string> guides = sampleGuideUids(world);
    if (guides.empty()) return;
    auto guide = [&](size_t i) { return guides[i % guides.size()]; };
    const double now = world.now();
    // One in each state of the first-generation lists: to pay (one still
    // payable, one whose hour ran out), paid trips to come (no itinerary yet,
    // one written, one the traveller sent back), a trip over to rate, and
    // rated trips; the first sample guide serves those his own lists show.
    struct Seed {
        const char* status;
        size_t guide;
        int start, days, travellers;
        bool car, pickUp;
        const char* itinerary;
        double createdAgo;  // seconds before now
        const char* remark;
    };
    const Seed seeds[] = {
        {"0", 1, 18, 3, 2, false, true, "", 6 * 60, "想多看看老城区，晚上想吃当地的小馆子。"},
        {"0", 2, 30, 2, 1, false, false, "", 2 * 86400, ""},
        {"1", 0, 12, 3, 2, false, true, "", 3 * 86400, "带着老人出行，节奏请放慢一些。"},
        {"1", 0, 24, 2, 3, true, false, "1", 5 * 86400, ""},
        {"1", 0, 40, 2, 2, false, false, "2", 6 * 86400, "第二天想去郊外走走。"},
        {"2", 3, -10, 2, 2, true, true, "3", 25 * 86400, ""},
        {"3", 0, -45, 3, 2, false, false, "3", 60 * 86400, ""},
        {"3", 4, -80, 2, 1, false, false, "", 95 * 86400, ""},
    };
    for (const auto& s : seeds) {
        Plan p;
        p.buyer = buyerUid;
        p.guideUid = guide(s.guide);
        p.status = s.status;
        p.days = consecutiveDays(now, s.start, s.days);
        p.travellers = s.travellers;
        p.car = s.car;
        p.pickUp = s.pickUp;
        p.itinerary = s.itinerary;
        p.createdMs = millisAgo(now, s.createdAgo);
        p.remark = s.remark;
        const std::string id = world.newOrderId();
        if (auto o = serviceOrder(world, p, id)) world.orders[id] = std::move(*o);
    }
    const struct {
        const char* status;
        size_t guide;
        int start, travellers;
        double createdAgo;
    } lines[] = {{"0", 2, 35, 2, 10 * 60}, {"1", 0, 15, 2, 4 * 86400}, {"3", 0, -20, 2, 40 * 86400}};
    for (const auto& l : lines) {
        const std::string id = world.newOrderId();
        if (auto o = lineOrder(world, buyerUid, guide(l.guide), l.status, dayKey(now, l.start), l.travellers,
                               millisAgo(now, l.createdAgo), id))
            world.orders[id] = std::move(*o);
    }
}

namespace {

// The days a partial order names under `key` ("yyyyMMdd" joined by ","):
// none for a member absent or empty; nothing when it cannot be read.
std::optional<std::vector<DayKey>> partialDays(const WorldOrder& o, const char* key) {
    const Value v = o.record.member(key);
    if (v.isNull() || (v.isString() && v.stringValue().empty())) return std::vector<DayKey>();
    if (!v.isString()) return std::nullopt;
    return readDayList(v.stringValue());
}

// A partial order's plan, read as strictly as the paths wrote it; `unread`
// names each member that cannot be read, or is out of the range the sample
// made it in.
Plan partialPlan(const WorldOrder& o, const std::string& status, std::vector<std::string>& unread) {
    Plan p;
    p.buyer = o.buyer;
    p.guideUid = o.guideUid;
    p.status = status;
    std::vector<DayKey> days;
    bool walks = false, rides = false;
    for (const char* key : {"tp_run_date", "tp_car_date", "serve_pp_date"}) {
        const auto read = partialDays(o, key);
        if (!read) {
            unread.push_back(std::string(key) + " cannot be read");
            continue;
        }
        days.insert(days.end(), read->begin(), read->end());
        if (key == std::string_view("tp_run_date")) walks = !read->empty();
        if (key == std::string_view("tp_car_date")) rides = !read->empty();
        if (key == std::string_view("serve_pp_date")) p.pickUp = !read->empty();
    }
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    for (const auto& d : days) p.days.push_back(d.key());
    if (unread.empty() && p.days.empty()) unread.push_back("it names no day");
    p.car = !walks && rides;
    const Value travellers = o.record.member("tp_run_num");
    if (const auto n = strictCount(travellers); !n)
        unread.push_back("tp_run_num cannot be read");
    else if (*n < 1 || *n > rules::kMaxServiceTravellers)
        unread.push_back("tp_run_num " + countText(*n) + " is not 1 to " + countText(rules::kMaxServiceTravellers));
    else
        p.travellers = int(*n);
    // Its making time as every path reads it (KeptOrder): the text of its milliseconds.
    if (const auto ms = keptMadeAtMsOf(o))
        p.createdMs = *ms;
    else
        unread.push_back("createDate cannot be read");
    const Value remark = o.record.member("remark");
    if (remark.isString())
        p.remark = remark.stringValue();
    else if (!remark.isNull())
        unread.push_back("remark cannot be read");
    return p;
}

}  // namespace

void repairEarlierOrders(SampleWorld& world) {
    std::vector<std::string> broken;
    for (const auto& [id, o] : world.orders) {
        const auto n = strictCount(std::string_view(id));
        if (n && *n > kServiceBlock && *n < kServiceBlock + 10000 && !o.record.hasMember("content")) broken.push_back(id);
    }
    for (const auto& id : broken) {
        const WorldOrder& old = *world.orders.get(id);
        // Nothing is made of what cannot be read: the order stays as kept, and is named.
        auto leave = [&](const std::string& why) {
            std::fprintf(stderr, "sample server: the earlier sample order %s is left as it is: %s\n", id.c_str(),
                         why.c_str());
        };
        auto remove = [&](const char* why) {
            std::fprintf(stderr, "sample server: the earlier sample order %s is removed: %s\n", id.c_str(), why);
            world.orders.erase(id);
        };
        // Only a state the world writes, read as every path reads it (KeptOrder),
        // and hand-offs that can be read: what decides whether it was paid.
        const auto state = stateTextOf(old.record.member("status"));
        if (state && !keptPaymentsRead(old)) {
            leave("its payments cannot be read");
            continue;
        }
        if (!state || !old.stateKnown()) {
            leave("its status cannot be read");
            continue;
        }
        const std::string& status = *state;
        // Never paid, or bought from oneself: made by the sample alone, and made afresh at the next need.
        if (status == "0" && !old.paymentConfirmed()) {
            remove("it was never paid");
            continue;
        }
        if (old.buyer == old.guideUid) {
            remove("its guide is its buyer");
            continue;
        }
        if (!world.accountByUid(old.buyer)) {
            remove("its buyer has no account");
            continue;
        }
        std::vector<std::string> unread;
        const Plan p = partialPlan(old, status, unread);
        if (!unread.empty()) {
            std::string why;
            for (const auto& u : unread) why += (why.empty() ? "" : "; ") + u;
            leave(why);
            continue;
        }
        auto whole = serviceOrder(world, p, id);
        if (!whole) {
            leave("its guide offers no priced service for " + countText(p.travellers) + " now");
            continue;
        }
        // What the person did with it stays: its payments and its place in the payment's states.
        whole->payments = old.payments;
        whole->coupons = old.coupons;
        world.orders[id] = std::move(*whole);
    }
}

}  // namespace sample
