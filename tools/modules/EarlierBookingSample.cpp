// The first-generation booking screens' part of the sample server: the guide's
// like, the service order and its payment result, the quick travel demand,
// the first featured-line form's detail and order, and the guide's
// self-introduction page.

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SampleModule.h"
#include "StrictNumbers.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "rules/Prices.h"

namespace sample {

namespace {

using plat::Value;


// The service order's day lists, as its screen sends them: "yyyyMMdd" days joined by ",".
constexpr const char* kDayLists[] = {"tp_run_date", "tp_car_date", "serve_pp_date"};
using DayLists = std::map<std::string, std::vector<DayKey>>;

// The days of those lists, sorted, each once.
std::vector<DayKey> bookedDays(const DayLists& lists, std::initializer_list<const char*> keys) {
    std::set<DayKey> days;
    for (const char* key : keys)
        if (auto it = lists.find(key); it != lists.end()) days.insert(it->second.begin(), it->second.end());
    return {days.begin(), days.end()};
}

// A service's price table ({"price": [...]}, entry k for k + 1 travellers),
// long enough for the order's travellers, its entry for them the amount this
// order was charged for it; the others as the services page showed them.
std::string chargedTable(const Value& shown, int64_t travellers, int64_t chargedCents) {
    Value list = Value::array();
    const size_t n = std::max<size_t>(shown.count(), size_t(travellers));
    for (size_t k = 0; k < n; ++k) {
        const bool booked = k + 1 == size_t(travellers);
        const Value& entry = shown.count() ? shown[std::min(k, shown.count() - 1)] : Value();
        list.push(booked || !entry.isString() ? plat::formatCents(chargedCents) : entry.stringValue());
    }
    return Value::object({{"price", list}}).toJson();
}

// The guide's fields of an order record, as the order screens and the chat read them.
void setGuide(Value& record, const Value& g) {
    for (const char* k : {"uid", "hx_id", "realName", "icon", "back_order", "accType", "present_content"})
        record.set(k, g[k].stringValue());
    record.set("area_city", g["area_id"].stringValue());  // the chat reads an area id
}

class EarlierBookingModule : public SampleModule {
public:
    explicit EarlierBookingModule(const ModuleContext& ctx) : ctx_(ctx) {}

    std::optional<ModuleReply> handle(ModuleCall& c) override {
        const std::string& p = c.path;
        if (p == "/likeguide/add") return like(c);
        if (p == "/order/add") return addOrder(c);
        if (p == "/order/getPayResult") return payResult(c);
        if (p == "/preorder/add") return demand(c);
        if (p == "/enjoy/getGameDetail") return lineDetail(c);
        if (p == "/seline/add") return addLineOrder(c);
        if (p == "/wap/guide/getcontent") return introduction(c);
        return std::nullopt;
    }

private:
    const Value* guide(const std::string& uid) const { return ctx_.world->guide(uid); }
    // The line as its guide last set it.
    const Value* line(const std::string& id) const { return ctx_.world->line(id); }

    // Orders live in the world store, so payment, the order lists and the
    // guide's busy days all see them.
    std::string nextId() { return ctx_.world->newOrderId(); }

    // A like is a record of the account and the guide (SampleWorld::guideLikes),
    // kept once however often it is sent; "-1" removes it.
    ModuleReply like(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        const std::string add = c.arg("add");
        const Value* g = guide(c.arg("guide_id"));
        if ((add != "1" && add != "-1") || !g) return moduleBadArgs();
        const std::string guideUid = (*g)["uid"].stringValue();
        SampleWorld& w = *ctx_.world;
        const auto mine = w.ownedBy(w.guideLikes, c.uid);
        std::vector<std::string> held;
        for (const Value* l : mine)
            if ((*l)["guide"].stringValue() == guideUid) held.push_back((*l)["id"].stringValue());
        if (add == "-1") {
            for (const auto& id : held) w.guideLikes.erase(id);
            return moduleOk();
        }
        if (!held.empty()) return moduleOk();
        if (mine.size() >= kMaxLikesPerAccount) return moduleFail("0001", "最多只能喜欢200位向导");
        const std::string id = w.newOwnedId(w.guideLikes, "guideLike", 0);
        w.guideLikes[id] = Value::object({{"id", id}, {"owner", c.uid}, {"guide", guideUid}});
        return moduleOk();
    }

    const Value* city(const std::string& areaId) const {
        for (const auto& c : ctx_.data->cities.items())
            if (c["area_id"].stringValue() == areaId) return &c;
        return nullptr;
    }

    // A city the sample does not hold is priced by these.
    static const Value& standardPrices() {
        static const Value prices = [] {
            Value run = Value::array(), car = Value::array();
            for (int k = 0; k < 6; ++k) {
                run.push(plat::formatCents(40000 + 5000 * k));
                car.push(plat::formatCents(80000 + 8000 * k));
            }
            return Value::object({{"area_money", Value::object({{"tprun", run}, {"tpcar", car}}).toJson()},
                                  {"pp_run", "200.00"},
                                  {"pp_car", "300.00"}});
        }();
        return prices;
    }

    // Priced from the city's tables as the services page shows them: per day
    // by the number of travellers (six and more share the last entry), per trip
    // for transfers.
    ModuleReply addOrder(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        const Value* g = guide(c.arg("serve_uid"));
        if (!g || c.arg("area_id").empty()) return moduleBadArgs();
        if ((*g)["uid"].stringValue() == c.uid) return moduleFail("0203", "不能预订自己的服务");
        const Value* known = city(c.arg("area_id"));
        const Value& area = known ? *known : standardPrices();
        // What the order keeps, each as long as a contact, a note or two months of days can be.
        if (auto refused = refuseOverLong(c.args, {{"remark", 200, "备注"},
                                                   {"phone", 20, "联系电话"},
                                                   {"weixin", 50, "微信号"},
                                                   {"email", 100, "邮箱"},
                                                   {"area_id", 20, "城市"},
                                                   {"tp_run_date", 600, "陪游日期"},
                                                   {"tp_car_date", 600, "包车日期"},
                                                   {"serve_pp_date", 600, "接送日期"},
                                                   {"tp_run_num", 10, "人数"},
                                                   {"tp_car_num", 10, "人数"},
                                                   {"pp_num", 10, "接送次数"}}))
            return *refused;
        // Each list's days read once: only their keys are checked, held and kept.
        DayLists lists;
        for (const char* key : kDayLists) {
            const Value& sent = c.args[key];
            auto days = sent.isNull() ? std::optional(std::vector<DayKey>()) : sent.isString() ? readDayList(sent.stringValue())
                                                                                               : std::nullopt;
            if (!days) return moduleBadArgs();
            lists[key] = std::move(*days);
        }
        const size_t walkDays = lists["tp_run_date"].size(), carDays = lists["tp_car_date"].size(),
                     trips = lists["serve_pp_date"].size();
        // Each list as its calendar offers days: each day once, from today on.
        for (const char* key : kDayLists)
            if (auto refused = refuseBookedDays(lists[key], ctx_.world->now())) return *refused;
        if (walkDays + carDays + trips == 0) return moduleFail("0401", "请选择服务日期");
        if (c.arg("passportNo").empty()) return moduleFail("0402", "请填写护照号码");
        // Each booked kind's count as its page offers it: travellers 1 to 8;
        // trips from 1 on without limit, the order ceiling bounding their
        // amount. A kind not booked has no count (1 where one is needed).
        auto counted = [&](const char* key, size_t days, int64_t most) -> std::optional<int64_t> {
            if (days == 0) return 1;
            return countWithin(c.args[key], 1, most);
        };
        const auto walkers = counted("tp_run_num", walkDays, rules::kMaxServiceTravellers);
        const auto riders = counted("tp_car_num", carDays, rules::kMaxServiceTravellers);
        const auto tripCount = counted("pp_num", trips, std::numeric_limits<int64_t>::max());
        if (!walkers || !riders || !tripCount) return moduleBadArgs();
        const Value money = Value::parse(area["area_money"].stringValue()).value_or(Value());
        // Six travellers and more share the table's last entry.
        auto perDay = [&](const char* table, int64_t count) {
            const int64_t people = std::clamp<int64_t>(count, 1, 6);
            return rules::priceAmount(money[table][size_t(people - 1)]);
        };
        // A kind booked on no day costs nothing; one booked that the city does
        // not price makes the order one that cannot be priced.
        // A total past the order ceiling is a bad request, as on every booking path.
        bool unpriced = false;
        auto times = [&unpriced](const rules::Amount& each, int64_t n) {
            if (n == 0) return rules::Amount(int64_t(0));
            if (!each) unpriced = true;
            return each ? rules::timesCount(*each, n) : rules::Amount();
        };
        rules::CentsSum sum;
        sum.add(times(perDay("tprun", *walkers), int64_t(walkDays)));
        sum.add(times(perDay("tpcar", *riders), int64_t(carDays)));
        rules::Amount transfer = int64_t(0);
        if (trips > 0) {
            const char* kind = c.arg("serve_pp_type") == "pp_run" ? "pp_run" : "pp_car";
            transfer = times(rules::priceAmount(area[kind]), *tripCount);
            sum.add(transfer);
        }
        if (unpriced) return moduleFail("0203", "订单中有无法计价的服务");
        if (!sum.value()) return moduleBadArgs();
        const int64_t cents = *sum.value(), transferCents = *transfer;
        // An order is of something priced: a city whose tables name no price for it books nothing.
        if (cents <= 0) return moduleFail("0203", "订单中没有计价的服务");
        // Every day it books free of the guide's own and of other orders', before anything is kept.
        if (ctx_.world->anyDayHeld((*g)["uid"].stringValue(), bookedDays(lists, {"tp_run_date", "tp_car_date", "serve_pp_date"})))
            return moduleFail("0001", SampleWorld::kDayHeldMessage);
        const std::string id = nextId();
        // The whole order as the first order screens read it: the booked days,
        // the city, and the guide as the other party with the contact card.
        const std::string guideUid = (*g)["uid"].stringValue();
        Value record = Value::object({{"id", id},
                                      {"createDate", std::to_string(int64_t(ctx_.world->now()) * 1000)},
                                      {"cny_money", plat::formatCents(cents)},
                                      {"status", "0"},
                                      {"pay_status", "0"},
                                      {"seconds", "3600"},
                                      {"serve_uid", guideUid},
                                      {"uid", guideUid},
                                      {"realName", (*g)["realName"].stringValue()},
                                      {"icon", (*g)["icon"].stringValue()},
                                      {"hx_id", (*g)["hx_id"].stringValue()},
                                      {"accType", (*g)["accType"].stringValue()},
                                      {"back_order", (*g)["back_order"].stringValue()},
                                      {"area_id", c.arg("area_id")},
                                      {"area_city", (*g)["areaCity"].stringValue()},
                                      {"area_name", known ? area["area_name"].stringValue() : ""},
                                      {"area_img", known ? area["area_img"].stringValue() : ""},
                                      {"tp_run_date", joinedKeys(lists["tp_run_date"])},
                                      {"tp_run_num", walkDays ? countText(*walkers) : ""},
                                      {"tp_car_date", joinedKeys(lists["tp_car_date"])},
                                      {"tp_car_num", carDays ? countText(*riders) : ""},
                                      {"serve_pp_date", joinedKeys(lists["serve_pp_date"])},
                                      {"pp_num", trips ? countText(*tripCount) : ""},
                                      {"remark", c.arg("remark")},
                                      // The traveller's contact of the booking form.
                                      {"phone", c.arg("phone")},
                                      {"weixin", c.arg("weixin")},
                                      {"email", c.arg("email")},
                                      {"itinerary_id", ""},
                                      {"travel_status", "0"},
                                      {"com_Num", "0"},
                                      {"order_type", "0"},
                                      {"qq", "8001" + guideUid},
                                      {"uweixin", "xiaojiu" + guideUid},
                                      {"uemail", "guide" + guideUid + "@example.com"},
                                      {"phoneType", "+86"},
                                      {"user_id", (*g)["user_id"].stringValue()}});
        // The same order as the current screens read it: its first day and
        // days, its travellers, the services chosen, each with the rate it
        // was charged here, the city and the guide. The amount is the one above.
        const std::vector<DayKey> serviceDays = bookedDays(lists, {"tp_run_date", "tp_car_date"});
        const std::vector<DayKey> allDays = bookedDays(lists, {"tp_run_date", "tp_car_date", "serve_pp_date"});
        const size_t days = serviceDays.empty() ? allDays.size() : serviceDays.size();
        // The travellers of its day service; one of transfers alone has none: its trips are trips ("pp_num").
        const int64_t travellers = walkDays ? *walkers : carDays ? *riders : 0;
        Value services = Value::array();
        // Each kind booked was priced above: the sum would have been refused otherwise.
        if (walkDays)
            services.push(chosenService(guideUid, "51", id,
                                        chargedTable(money["tprun"], travellers, *perDay("tprun", *walkers))));
        if (carDays)
            services.push(chosenService(guideUid, "52", id,
                                        chargedTable(money["tpcar"], travellers, *perDay("tpcar", *riders))));
        if (trips > 0) services.push(chosenService(guideUid, c.arg("serve_pp_type") == "pp_run" ? "41" : "43", id,
                                                   chargedTable(Value::array(), std::max<int64_t>(travellers, 1),
                                                                transferCents)));
        const Value gr = ctx_.world->guideRecord(*g);
        const std::string country = known ? area["country"].stringValue() : gr["area_country"].stringValue();
        const std::string place = known ? area["area_name"].stringValue() : gr["area_city"].stringValue();
        const Value content = Value::object(
            {{"city", Value::object({{"country", country}, {"area_name", place}})},
             {"guide", Value::object({{"uid", gr["uid"]}, {"realName", gr["realName"]}, {"area_city", gr["area_id"]},
                                      {"hx_id", gr["hx_id"]}, {"back_order", gr["back_order"]},
                                      {"accType", gr["accType"]}, {"icon", gr["icon"]}})},
             {"serviceList", services}});
        record.set("area_name", place);
        record.set("start_date", allDays.front().key());
        record.set("days", std::to_string(days));
        if (travellers > 0) record.set("tp_run_num", std::to_string(travellers));
        record.set("present_content", gr["present_content"].stringValue());
        record.set("is_confirm_payment", "0");
        record.set("fligt", "[]");
        record.set("content", content.toJson());
        WorldOrder o;
        o.buyer = c.uid;
        o.guideUid = guideUid;
        o.policy = ctx_.world->currentPolicy(guideUid);
        o.record = record;
        for (const auto& d : allDays) o.dates.push(d.dashed());
        ctx_.world->orders[id] = std::move(o);
        return moduleOk(Value::object({{"order", record}}));
    }

    // A service of the guide's of that type, else one the server names, with
    // the order's price table.
    Value chosenService(const std::string& guideUid, const std::string& type, const std::string& orderId,
                        const std::string& priceText) const {
        static const std::map<std::string, std::pair<const char*, const char*>> named = {
            {"41", {"徒步接机", "在到达大厅等候，陪同乘坐公共交通到酒店。"}},
            {"43", {"带车接机", "在到达大厅举牌等候，送到酒店。"}},
            {"51", {"徒步陪游", "一天 8 小时的徒步陪同与讲解。"}},
            {"52", {"带车陪游", "一天 10 小时包车陪同，含油费停车费。"}}};
        Value s;
        if (auto it = ctx_.world->offers.find(guideUid); it != ctx_.world->offers.end())
            for (const auto& o : it->second.items())
                if (!s.isObject() && o["SERVICE_TYPE"].stringValue() == type) s = o;
        if (!s.isObject()) {
            const auto& [title, text] = named.at(type);
            s = Value::object({{"ID", orderId + type}, {"SERVICE_TYPE", type}, {"SERVICE_TITLE", title},
                               {"SERVICE_CONTENT", text}, {"SERVICE_IMG", ""}});
        }
        s.set("PRICE", priceText);
        return s;
    }

    ModuleReply payResult(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        auto it = ctx_.world->orders.find(c.arg("order_id"));
        if (it == ctx_.world->orders.end() || it->second.buyer != c.uid) return moduleFail("0301", "订单不存在");
        // Only a state read as paid is paid: one that cannot be read is refused.
        if (!it->second.stateKnown()) return moduleFail("0001", WorldOrder::kStateUnread);
        // Paid once the person confirmed a hand-off on the payment service's
        // page within its hour to pay; one confirmed only after it is expired.
        const auto result = it->second.unpaid() ? it->second.payResult(ctx_.world->now()) : WorldOrder::PayResult::Paid;
        if (result == WorldOrder::PayResult::Expired) return moduleFail("0304", "订单已过期");
        const KeptOrder kept = KeptOrder::read(it->second);
        if (result == WorldOrder::PayResult::Unreadable) return moduleFail("0001", kept.unpayable());
        // An order never confirmed is not paid.
        if (!it->second.paidOnce()) return moduleFail("0303", "订单尚未支付");
        return moduleOk(Value::object({{"order", KeptOrder::recordShown(it->second, kept)}}));
    }

    // A travel demand is a record of its account's (SampleWorld::travelDemands):
    // each account keeps its newest kMaxDemandsPerAccount, as a guide keeps
    // the messages it sent.
    ModuleReply demand(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        const auto start = strictCount(c.args["starTime"]), end = strictCount(c.args["endTime"]);
        if (c.arg("area_id").empty() || !start || !end || *start <= 0 || *end < *start) return moduleBadArgs();
        const auto adults = strictCount(c.args["perNo"]), children = strictCount(c.args["childNo"]);
        if (!adults || *adults < 1 || !children) return moduleBadArgs();
        if (!c.args["remark"].isNull() && !c.args["remark"].isString()) return moduleBadArgs();
        if (auto refused = refuseOverLong(c.args, {{"area_id", 20, "城市"}, {"remark", 500, "需求"}})) return *refused;
        ctx_.world->addOwnedNewest(ctx_.world->travelDemands, "travelDemand", c.uid,
                                   Value::object({{"area_id", c.arg("area_id")},
                                                  {"starTime", countText(*start)},
                                                  {"endTime", countText(*end)},
                                                  {"perNo", countText(*adults)},
                                                  {"childNo", countText(*children)},
                                                  {"remark", c.arg("remark")}}),
                                   kMaxDemandsPerAccount);
        return moduleOk();
    }

    ModuleReply lineDetail(ModuleCall& c) {
        const std::string id = c.query.count("gameID") ? c.query["gameID"] : c.arg("gameID");
        const Value* l = line(id);
        if (!l) return moduleFail("0501", "线路不存在");
        Value detail = *l;
        // The form offers as many persons as the line's price list names.
        const size_t entries = std::min(rules::priceEntries((*l)["price"]).size(), kMaxPriceEntries);
        detail.set("basicPersen", 1);
        detail.set("mixPersonNum", static_cast<int64_t>(std::max<size_t>(1, entries)));
        detail.set("picture", (*l)["coverIMG"].stringValue());
        const int64_t tickets = int64_t(usableCoupons(c.coupons));
        return moduleOk(
            Value::object({{"detail", Value::array({detail})}, {"servics", lineServices(*l)}, {"ticketNum", tickets}}));
    }

    // The services of a line's order form: the tickets every order includes
    // ("required" "0"), priced for as many persons as the line is, then those
    // to choose.
    static Value lineServices(const Value& line) {
        const std::string id = line["id"].stringValue();
        Value tickets = Value::array();
        const size_t persons = std::min(std::max<size_t>(4, rules::priceEntries(line["price"]).size()), kMaxPriceEntries);
        for (size_t k = 1; k <= persons; ++k) tickets.push(amountText(int64_t(12000) * int64_t(k)));
        auto priceOf = [](std::initializer_list<const char*> entries) {
            Value list = Value::array();
            for (auto e : entries) list.push(e);
            return Value::object({{"price", list}}).toJson();
        };
        return Value::array({Value::object({{"id", id + "01"}, {"name", "景点门票"}, {"required", "0"},
                                            {"price", Value::object({{"price", tickets}}).toJson()}}),
                             Value::object({{"id", id + "02"}, {"name", "午餐"}, {"required", "1"},
                                            {"price", priceOf({"80.00", "160.00", "240.00", "320.00"})}}),
                             Value::object({{"id", id + "03"}, {"name", "酒店接送"}, {"required", "1"},
                                            {"price", priceOf({"150.00", "150.00"})}})});
    }

    // The services an order of the line takes, as its form lists them: those
    // the line includes, then each one "service_ids" chooses, once. Refused
    // when the list chooses a service twice or one the line does not offer.
    static std::optional<ModuleReply> refuseLineServices(const ModuleCall& c, const Value& line, std::vector<Value>& out) {
        const Value offered = lineServices(line);
        for (const auto& s : offered.items())
            if (s["required"].stringValue() == "0") out.push_back(s);
        const Value& ids = c.args["service_ids"];
        if (ids.isNull()) return std::nullopt;
        if (!ids.isArray()) return moduleBadArgs();
        std::set<std::string> seen;
        for (const auto& id : ids.items()) {
            if (!id.isString()) return moduleBadArgs();
            if (!seen.insert(id.stringValue()).second) return moduleFail("0001", "服务不能重复选择");
            const Value* found = nullptr;
            for (const auto& s : offered.items())
                if (s["id"].stringValue() == id.stringValue()) found = &s;
            if (!found) return moduleFail("0001", "所选服务不是这条线路的");
            // An included service is in the order already.
            if ((*found)["required"].stringValue() != "0") out.push_back(*found);
        }
        return std::nullopt;
    }

    ModuleReply addLineOrder(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        const Value* l = line(c.arg("game_id"));
        // Read before any narrowing; the line's own price list bounds it further on.
        const auto counted = strictCount(c.args["game_num"]);
        const auto start = DayKey::readValue(c.args["start_date"]);
        if (!l || !counted || *counted < 1 || !start) return moduleBadArgs();
        const int64_t persons = *counted;
        if (auto refused = refuseBookedDays({*start}, ctx_.world->now())) return *refused;
        const std::string guideUid = (*l)["userID"].stringValue();
        if (guideUid == c.uid) return moduleFail("0203", "不能预订自己的线路");
        const auto linePrice = priceForTravellers((*l)["price"], persons);
        if (!linePrice) return moduleTooManyTravellers();
        if (!c.args["insurance_ids"].isArray() || int64_t(c.args["insurance_ids"].count()) != persons)
            return moduleFail("0502", "保险信息必须与人数一样多");
        Value insured;
        if (auto refused = refuseInsured(*ctx_.world, c.uid, c.args["insurance_ids"], persons, insured)) return *refused;
        std::vector<Value> services;
        if (auto refused = refuseLineServices(c, *l, services)) return *refused;
        // Priced as the form prices it: the line for its persons, and each
        // service, included or chosen, for as many; one with no price for them
        // is not booked. The included tickets are priced for as many as the line.
        rules::CentsSum priced;
        priced.add(*linePrice);
        for (const auto& s : services) {
            const rules::Amount price = priceForTravellers(s["price"], persons);
            if (!price) return s["required"].stringValue() == "0" ? moduleTooManyTravellers() : moduleFail("0203", "服务不可预订");
            priced.add(price);
        }
        if (!priced.value()) return moduleBadArgs();
        // The days the order will hold, from its first day as many as the line's: none held already.
        const auto days = keptLineDays((*l)["day"]);
        if (!days) return moduleFail("0001", "线路天数无法读取");
        if (ctx_.world->anyDayHeld(guideUid, tripDays(*start, *days)))
            return moduleFail("0001", SampleWorld::kDayHeldMessage);
        // Spent last, once nothing else can refuse the order, and taken off
        // by the form's own reading of it, as the form showed it.
        Value coupon;
        const rules::Amount total = spendCoupon(c, *priced.value(), coupon, rules::applyFirstLineCoupon);
        if (!total) return moduleCouponUnusable();
        const int64_t cents = *total;
        const std::string id = nextId();
        // A whole featured-line order as both generations' screens read it:
        // the line as booked, the services its amount includes, the coupon
        // it was booked with, the guide.
        Value bookedServices = Value::array();
        for (const auto& s : services)
            bookedServices.push(Value::object({{"ID", s["id"]},
                                               {"SERVICE_TYPE", ""},
                                               {"SERVICE_TITLE", s["name"]},
                                               {"SERVICE_CONTENT", ""},
                                               {"SERVICE_IMG", ""},
                                               {"PRICE", s["price"]}}));
        const Value content = Value::object(
            {{"gameInfo", Value::array({Value::object({{"coverIMG", (*l)["coverIMG"]},
                                                       {"name", (*l)["name"]},
                                                       {"conntry", (*l)["conntry"]},
                                                       {"city", (*l)["city"]},
                                                       {"day", (*l)["day"]},
                                                       {"price", (*l)["price"]}})})},
             {"serviceList", bookedServices}});
        const WorldAccount* buyer = ctx_.world->accountByUid(c.uid);
        Value record = Value::object({{"id", id},
                                      {"status", "0"},
                                      {"pay_status", "0"},
                                      {"seconds", "3600"},
                                      {"tp_run_num", std::to_string(persons)},
                                      {"days", countText(*days)},
                                      {"area_name", (*l)["city"].stringValue()},
                                      {"createDate", std::to_string(int64_t(ctx_.world->now()) * 1000)},
                                      {"start_date", start->key()},
                                      {"cny_money", plat::formatCents(cents)},
                                      {"phone", buyer ? buyer->user["user_id"].stringValue() : ""},
                                      {"weixin", ""},
                                      {"remark", ""},
                                      {"is_confirm_payment", "0"},
                                      {"itinerary_id", ""},
                                      {"travel_status", "0"},
                                      {"order_type", "3"},
                                      {"name", (*l)["name"].stringValue()},
                                      {"game_id", (*l)["id"].stringValue()},
                                      {"fligt", "[]"},
                                      {"content", content.toJson()}});
        if (const Value* g = guide(guideUid)) setGuide(record, ctx_.world->guideRecord(*g));
        WorldOrder o;
        o.buyer = c.uid;
        o.guideUid = guideUid;
        o.policy = ctx_.world->currentPolicy(guideUid);
        o.record = record;
        o.insured = insured;
        if (coupon.isObject()) o.coupons.push(coupon);
        ctx_.world->orders[id] = std::move(o);
        return moduleOk(Value::object({{"order", record}}));
    }

    ModuleReply introduction(ModuleCall& c) {
        const Value* g = guide(c.query["uid"]);
        if (!g) return moduleHtml("<html><body><p>没有找到这位小9</p></body></html>");
        return moduleHtml(
            "<html><head><meta name='viewport' content='width=device-width'><style>body{font-family:sans-serif;"
            "margin:0;padding:16px;color:#333}h2{font-size:18px;color:#96702f}p{font-size:14px;line-height:1.7}"
            "img{width:100%;border-radius:8px}</style></head><body><img src='" +
            htmlEscape((*g)["present_photo"].stringValue()) + "'><h2>" + htmlEscape((*g)["present_title"].stringValue()) +
            "</h2><p>" + htmlEscape((*g)["present_content"].stringValue()) + "</p><p>—— " +
            htmlEscape((*g)["realName"].stringValue()) + "</p></body></html>");
    }

public:
    // As many guides as an account keeps its talks with; the demands sent last.
    static constexpr size_t kMaxLikesPerAccount = 200, kMaxDemandsPerAccount = 20;

private:
    ModuleContext ctx_;
};

}  // namespace

std::unique_ptr<SampleModule> makeEarlierBookingModule(const ModuleContext& ctx) {
    return std::make_unique<EarlierBookingModule>(ctx);
}

}  // namespace sample
