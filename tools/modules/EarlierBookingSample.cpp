// The first-generation booking screens' part of the sample server: the guide's
// like, the service order and its payment result, the quick travel demand,
// the first featured-line form's detail and order, and the guide's
// self-introduction page.

#include <algorithm>
#include <map>

#include "SampleModule.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"

namespace sample {

namespace {

using plat::Value;


// Each listed day must be a real "yyyyMMdd" day.
bool daysValid(const std::string& joined, size_t& count) {
    count = 0;
    if (joined.empty()) return true;
    for (const auto& d : plat::componentsSeparatedBy(joined, ",")) {
        if (d.size() != 8 || !plat::parseDate(d, "yyyyMMdd")) return false;
        ++count;
    }
    return true;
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
    std::string nextId() { return ctx_.world->newOrderId(770000); }
    static std::string dashed(const std::string& key) {
        return key.substr(0, 4) + "-" + key.substr(4, 2) + "-" + key.substr(6, 2);
    }

    ModuleReply like(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        const std::string add = c.arg("add");
        if ((add != "1" && add != "-1") || !guide(c.arg("guide_id"))) return moduleBadArgs();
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
        size_t walkDays = 0, carDays = 0, trips = 0;
        if (!daysValid(c.arg("tp_run_date"), walkDays) || !daysValid(c.arg("tp_car_date"), carDays) ||
            !daysValid(c.arg("serve_pp_date"), trips))
            return moduleBadArgs();
        if (walkDays + carDays + trips == 0) return moduleFail("0401", "请选择服务日期");
        if (c.arg("passportNo").empty()) return moduleFail("0402", "请填写护照号码");
        const Value money = Value::parse(area["area_money"].stringValue()).value_or(Value());
        auto perDay = [&](const char* table, const std::string& count) {
            const int64_t people = std::clamp<int64_t>(Value(count).intValue(), 1, 6);
            return plat::centsOf(money[table][size_t(people - 1)]).value_or(0);
        };
        int64_t cents = int64_t(walkDays) * perDay("tprun", c.arg("tp_run_num")) +
                        int64_t(carDays) * perDay("tpcar", c.arg("tp_car_num"));
        if (trips > 0) {
            const int64_t tripCount = std::max<int64_t>(1, Value(c.arg("pp_num")).intValue());
            const char* kind = c.arg("serve_pp_type") == "pp_run" ? "pp_run" : "pp_car";
            cents += tripCount * plat::centsOf(area[kind]).value_or(0);
        }
        const std::string id = nextId();
        // The whole order as the order screens read it: the booked days, the
        // city, and the guide as the other party with the contact card.
        const std::string guideUid = (*g)["uid"].stringValue();
        Value record = Value::object({{"id", id},
                                      {"createDate", std::to_string(int64_t(plat::currentDate()) * 1000)},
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
                                      {"tp_run_date", c.arg("tp_run_date")},
                                      {"tp_run_num", walkDays ? c.arg("tp_run_num") : ""},
                                      {"tp_car_date", c.arg("tp_car_date")},
                                      {"tp_car_num", carDays ? c.arg("tp_car_num") : ""},
                                      {"serve_pp_date", c.arg("serve_pp_date")},
                                      {"pp_num", trips ? c.arg("pp_num") : ""},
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
        WorldOrder o;
        o.buyer = c.uid;
        o.guideUid = (*g)["uid"].stringValue();
        o.record = record;
        for (const char* key : {"tp_run_date", "tp_car_date", "serve_pp_date"})
            for (const auto& d : plat::componentsSeparatedBy(c.arg(key), ","))
                if (!d.empty()) o.dates.push(dashed(d));
        ctx_.world->orders[id] = std::move(o);
        return moduleOk(Value::object({{"order", record}}));
    }

    ModuleReply payResult(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        auto it = ctx_.world->orders.find(c.arg("order_id"));
        if (it == ctx_.world->orders.end() || it->second.buyer != c.uid) return moduleFail("0301", "订单不存在");
        // Paid once the person confirmed a hand-off on the payment service's page.
        if (it->second.paymentConfirmed() && it->second.record["status"].stringValue() == "0") {
            it->second.record.set("status", "1");
            it->second.record.set("pay_status", "1");
            it->second.record.set("seconds", "0");
        }
        // An order never confirmed is not paid.
        if (it->second.record["status"].stringValue() == "0") return moduleFail("0303", "订单尚未支付");
        return moduleOk(Value::object({{"order", it->second.record}}));
    }

    ModuleReply demand(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        const int64_t start = Value(c.arg("starTime")).intValue(), end = Value(c.arg("endTime")).intValue();
        if (c.arg("area_id").empty() || start <= 0 || end < start) return moduleBadArgs();
        if (Value(c.arg("perNo")).intValue() < 1 || Value(c.arg("childNo")).intValue() < 0) return moduleBadArgs();
        return moduleOk();
    }

    ModuleReply lineDetail(ModuleCall& c) {
        const std::string id = c.query.count("gameID") ? c.query["gameID"] : c.arg("gameID");
        const Value* l = line(id);
        if (!l) return moduleFail("0501", "线路不存在");
        Value detail = *l;
        detail.set("basicPersen", 1);
        detail.set("mixPersonNum", 4);
        detail.set("picture", (*l)["coverIMG"].stringValue());
        auto priceOf = [](std::initializer_list<const char*> entries) {
            Value list = Value::array();
            for (auto e : entries) list.push(e);
            return Value::object({{"price", list}}).toJson();
        };
        Value services = Value::array(
            {Value::object({{"id", id + "01"}, {"name", "景点门票"}, {"required", "0"},
                            {"price", priceOf({"120.00", "240.00", "360.00", "480.00"})}}),
             Value::object({{"id", id + "02"}, {"name", "午餐"}, {"required", "1"},
                            {"price", priceOf({"80.00", "160.00", "240.00", "320.00"})}}),
             Value::object({{"id", id + "03"}, {"name", "酒店接送"}, {"required", "1"},
                            {"price", priceOf({"150.00", "150.00"})}})});
        const int64_t tickets = c.coupons ? int64_t(c.coupons->count()) : 0;
        return moduleOk(Value::object({{"detail", Value::array({detail})}, {"servics", services}, {"ticketNum", tickets}}));
    }

    ModuleReply addLineOrder(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        const Value* l = line(c.arg("game_id"));
        const int64_t persons = Value(c.arg("game_num")).intValue();
        if (!l || persons < 1 || persons > 4 || !plat::parseDate(c.arg("start_date"), "yyyyMMdd")) return moduleBadArgs();
        if (!c.args["insurance_ids"].isArray() || int64_t(c.args["insurance_ids"].count()) != persons)
            return moduleFail("0502", "保险信息必须与人数一样多");
        const Value prices = plat::Value::parse((*l)["price"].stringValue()).value_or(Value())["price"];
        int64_t cents = plat::centsOf(prices[size_t(persons - 1)]).value_or(0);
        cents += 12000 * persons;  // the included tickets
        const std::string id = nextId();
        Value record = Value::object({{"id", id}, {"cny_money", plat::formatCents(cents)}, {"status", "0"},
                                      {"order_type", "2"}, {"start_date", c.arg("start_date")},
                                      {"name", (*l)["name"].stringValue()}, {"game_id", (*l)["id"].stringValue()}});
        WorldOrder o;
        o.buyer = c.uid;
        o.guideUid = (*l)["userID"].stringValue();
        o.record = record;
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

    ModuleContext ctx_;
};

}  // namespace

std::unique_ptr<SampleModule> makeEarlierBookingModule(const ModuleContext& ctx) {
    return std::make_unique<EarlierBookingModule>(ctx);
}

}  // namespace sample
