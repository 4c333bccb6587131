// The first-generation order lists of the sample server. Every signed-in
// account finds, made on first use, service orders of the sample guides in
// each state (to pay, to rate, rated, expired), coming trips, featured-line
// orders, and on the guide's side the same kinds of order seen from the
// guide with the sample traveller as the other party, and a list of guests.

#include <algorithm>
#include <map>

#include "SampleModule.h"
#include "pages/PageKit.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"

namespace sample {

namespace {

using plat::Value;
namespace pg = sample::pages;

struct Orders {
    Value unpaid = Value::array();   // "/order/list" type 4
    Value toRate = Value::array();   // type 1
    Value rated = Value::array();    // type 2
    Value expired = Value::array();  // type 3
    Value coming = Value::array();   // "/order/willgo/list"
    Value lines = Value::array();    // featured-line orders
    Value guideOrders = Value::array();
    Value guideLines = Value::array();
    Value guests = Value::array();
    Value itineraries = Value::array();  // what "/hx/upTravel" received
};

class EarlierOrdersModule : public SampleModule {
public:
    explicit EarlierOrdersModule(const ModuleContext& ctx) : ctx_(ctx) {}

    std::optional<ModuleReply> handle(ModuleCall& c) override {
        const std::string& p = c.path;
        if (p == "/seline/detail") return linePage(c);
        static const char* own[] = {"/order/list",        "/order/listcount",   "/order/willgo/list",
                                    "/seline/list",       "/enjoy/getGameByID", "/order/guide/list",
                                    "/order/guide/travel/list", "/seline/guide/list", "/personal/getguests",
                                    "/hx/upTravel"};
        if (std::find(std::begin(own), std::end(own), p) == std::end(own)) return std::nullopt;
        if (p == "/enjoy/getGameByID") return line(c);
        if (!c.signedIn()) return moduleNoSession();
        const Orders o = withBooked(ordersOf(c.uid), c.uid);
        if (p == "/order/list") {
            const std::string type = c.arg("type");
            const Value all = type == "4" ? stillUnpaid(o.unpaid)
                              : type == "1" ? o.toRate : type == "2" ? o.rated : o.expired;
            if (type != "1" && type != "2" && type != "3" && type != "4") return moduleBadArgs();
            return moduleOk(page(all, c));
        }
        if (p == "/order/listcount")
            return moduleOk(Value::object({{"rows1", std::to_string(o.toRate.count())}}));
        if (p == "/order/willgo/list") return moduleOk(page(o.coming, c));
        if (p == "/seline/list") {
            const bool booked = c.arg("type") == "0";
            Value services = Value::array(), lines = Value::array();
            const Value shown = booked ? stillUnpaid(o.unpaid) : o.rated;
            for (const auto& r : shown.items()) services.push(r);
            if (!booked)
                for (const auto& r : o.toRate.items()) services.push(r);
            for (const auto& r : o.lines.items())
                if ((r["pay_status"].intValue() == 0) == booked) lines.push(r);
            // One page over both kinds: the service orders come first.
            Value both = Value::array();
            for (const auto& r : services.items()) both.push(r);
            for (const auto& r : lines.items()) both.push(r);
            Value rows = page(both, c);
            Value area = Value::array(), seline = Value::array();
            for (const auto& r : rows.items()) (r["order_type"].stringValue() == "0" ? area : seline).push(r);
            return moduleOk(Value::object({{"areaOrders", area}, {"selineOrders", seline}}));
        }
        if (p == "/order/guide/list") return moduleOk(page(o.guideOrders, c));
        if (p == "/order/guide/travel/list") {
            Value open = Value::array();
            for (const auto& r : o.guideOrders.items())
                if (r["com_Num"].intValue() < 1) open.push(r);
            return moduleOk(page(open, c));
        }
        if (p == "/seline/guide/list")
            return moduleOk(Value::object({{"selineOrders", page(o.guideLines, c)}}));
        if (p == "/personal/getguests") return moduleOk(o.guests);
        if (p == "/hx/upTravel") {
            if (plat::utf16Length(c.arg("msg")) < 50 || c.arg("m_uid").empty()) return moduleBadArgs();
            ordersOf(c.uid).itineraries.push(Value::object({{"m_uid", c.arg("m_uid")}, {"msg", c.arg("msg")}}));
            return moduleOk();
        }
        return std::nullopt;
    }

private:
    // The rows whose order the payment services have not marked paid.
    Value stillUnpaid(const Value& rows) const {
        Value out = Value::array();
        for (const auto& r : rows.items()) {
            auto it = ctx_.world->orders.find(r["id"].stringValue());
            if (it == ctx_.world->orders.end() || it->second.record["status"].stringValue() == "0") out.push(r);
        }
        return out;
    }

    // The sample's lists with the traveller's own service orders of the booking
    // screens in front, newest first: unpaid ones while their hour to pay runs,
    // then expired; paid ones wait for a rating and are coming trips.
    Orders withBooked(const Orders& fixed, const std::string& uid) const {
        Orders o = fixed;
        Value unpaid = Value::array(), paid = Value::array(), expired = Value::array();
        const int64_t now = int64_t(plat::currentDate());
        for (auto it = ctx_.world->orders.rbegin(); it != ctx_.world->orders.rend(); ++it) {
            const WorldOrder& w = it->second;
            if (w.buyer != uid || !w.record.has("serve_uid")) continue;
            Value r = w.record;
            if (r["pay_status"].intValue() != 0) {
                paid.push(r);
                continue;
            }
            const int64_t left = 3600 - (now - r["createDate"].intValue() / 1000);
            r.set("seconds", std::to_string(std::max<int64_t>(0, left)));
            (left > 0 ? unpaid : expired).push(r);
        }
        auto front = [](const Value& first, const Value& rest) {
            Value out = first;
            for (const auto& r : rest.items()) out.push(r);
            return out;
        };
        o.unpaid = front(unpaid, fixed.unpaid);
        o.toRate = front(paid, fixed.toRate);
        o.expired = front(expired, fixed.expired);
        o.coming = front(front(unpaid, paid), fixed.coming);
        return o;
    }

    static Value page(const Value& all, const ModuleCall& c) {
        const int64_t size = std::clamp<int64_t>(Value(c.arg("pageSize")).intValue(), 1, 100);
        const int64_t no = std::max<int64_t>(1, Value(c.arg("pageNo")).intValue());
        Value out = Value::array();
        for (int64_t i = (no - 1) * size; i < no * size && i < int64_t(all.count()); ++i) out.push(all[size_t(i)]);
        return out;
    }

    static std::string day(int offset) {
        return plat::formatDate(plat::addDays(plat::currentDate(), offset), "yyyyMMdd");
    }

    // A service order of a guide for the traveller; person fields by side.
    Value serviceOrder(const Value& guide, const Value& person, bool guideSide, int startOffset, int n) {
        const std::string id = ctx_.world->newOrderId(790000);
        const Value* city = nullptr;
        for (const auto& cty : ctx_.data->cities.items())
            if (cty["area_id"].stringValue() == guide["area_id"].stringValue()) city = &cty;
        std::string run, car;
        for (int i = 0; i < 2 + n % 3; ++i) run += (run.empty() ? "" : ",") + day(startOffset + i);
        if (n % 2 == 0) car = day(startOffset + 1) + "," + day(startOffset + 3);
        Value o = Value::object(
            {{"id", id},
             {"createDate", std::to_string((int64_t(plat::currentDate()) - 86400 * (n + 1)) * 1000)},
             {"cny_money", std::to_string(600 + 150 * n) + ".00"},
             {"area_name", city ? (*city)["area_name"] : Value("")},
             {"area_img", city ? (*city)["area_img"] : Value("")},
             {"area_id", guide["area_id"]},
             {"area_city", guideSide ? person["area_city"] : guide["area_id"]},
             {"uid", person["uid"]},
             {"realName", person["realName"].str(person["nickName"].stringValue())},
             {"icon", person["icon"]},
             {"hx_id", person["hx_id"]},
             {"accType", person["accType"].str("0")},
             {"back_order", guide["back_order"]},
             {"tp_run_date", run},
             {"tp_run_num", "2"},
             {"tp_car_date", car},
             {"tp_car_num", car.empty() ? "" : "2"},
             {"serve_pp_date", n % 3 == 0 ? day(startOffset) : ""},
             {"pp_num", n % 3 == 0 ? "1" : ""},
             {"remark", n % 2 ? "想多看看老城区，晚上想吃当地的小馆子。" : ""},
             {"pay_status", "1"},
             {"seconds", "0"},
             {"itinerary_id", ""},
             {"travel_status", "0"},
             {"com_Num", "0"},
             {"order_type", "0"},
             {"qq", "80012345"},
             {"uweixin", "xiaojiu_guide"},
             {"uemail", "guide@example.com"},
             {"phoneType", "+86"},
             {"user_id", "13900000001"}});
        return o;
    }

    Value lineOrder(const Value& line, const Value& person, bool paid, int n) {
        const std::string id = ctx_.world->newOrderId(795000);
        std::string city;
        for (const auto& cty : ctx_.data->cities.items())
            if (cty["area_id"].stringValue() == line["areaCity"].stringValue()) city = cty["area_name"].stringValue();
        return Value::object({{"id", id},
                              {"cny_money", std::to_string(1800 + 200 * n) + ".00"},
                              {"game_id", line["id"]},
                              {"GAME_IMG", line["coverIMG"]},
                              {"GAME_TITLE", line["name"]},
                              {"GAME_DAY", std::to_string(Value(line["day"].stringValue()).intValue())},
                              {"area_name", city},
                              {"start_date", day(10 + n * 5)},
                              {"order_type", "1"},
                              {"pay_status", paid ? "1" : "0"},
                              {"uid", person["uid"]},
                              {"realName", person["realName"].str(person["nickName"].stringValue())},
                              {"icon", person["icon"]},
                              {"hx_id", person["hx_id"]},
                              {"accType", person["accType"].str("0")},
                              {"area_city", person["area_city"].str(line["areaCity"].stringValue())},
                              {"back_order", person["back_order"].str(line["backOrder"].stringValue())}});
    }

    Orders& ordersOf(const std::string& uid) {
        auto it = orders_.find(uid);
        if (it != orders_.end()) return it->second;
        Orders& o = orders_[uid];
        const Value& guides = ctx_.data->guides;
        Value traveller = Value::object();
        for (const auto& a : ctx_.data->accounts.items())
            if (a["user"]["uid"].stringValue() != "1001" && traveller.count() == 0) traveller = a["user"];
        traveller.set("realName", "旅行者小云");
        traveller.set("accType", "0");
        traveller.set("area_city", "");
        traveller.set("back_order", "");
        if (guides.count() == 0) return o;
        auto guide = [&](int i) -> const Value& { return guides[size_t(i) % guides.count()]; };
        int n = 0;
        // To pay: twelve, so the list has a second page.
        for (int i = 0; i < 12; ++i) {
            Value r = serviceOrder(guide(i), guide(i), false, 20 + i, n++);
            r.set("pay_status", "0");
            r.set("seconds", std::to_string(3600 - 240 * i));
            o.unpaid.push(r);
            // Kept in the world store too, so the payment services can pay it.
            WorldOrder w;
            w.buyer = uid;
            w.guideUid = guide(i)["uid"].stringValue();
            w.record = r;
            w.record.set("status", "0");
            ctx_.world->orders[r["id"].stringValue()] = std::move(w);
        }
        for (int i = 0; i < 3; ++i) {
            Value r = serviceOrder(guide(i + 1), guide(i + 1), false, 8 + 3 * i, n++);
            if (i == 0) {
                r.set("itinerary_id", "88" + r["id"].stringValue());
                r.set("travel_status", "1");
            }
            o.toRate.push(r);
        }
        for (int i = 0; i < 2; ++i) {
            Value r = serviceOrder(guide(i + 2), guide(i + 2), false, -40 - 10 * i, n++);
            r.set("com_Num", "1");
            r.set("itinerary_id", "88" + r["id"].stringValue());
            r.set("travel_status", "3");
            o.rated.push(r);
        }
        {
            Value r = serviceOrder(guide(3), guide(3), false, -5, n++);
            r.set("pay_status", "0");
            o.expired.push(r);
        }
        for (size_t i = 0; i < 3 && i < o.unpaid.count(); ++i) o.coming.push(o.unpaid[i]);
        for (const auto& r : o.toRate.items()) o.coming.push(r);
        const Value& lines = ctx_.world->lines;
        for (int i = 0; i < 4 && size_t(i) < lines.count(); ++i) {
            const Value& line = lines[size_t(i)];
            Value owner = Value::object();
            for (const auto& g : guides.items())
                if (g["uid"].stringValue() == line["userID"].stringValue()) owner = g;
            o.lines.push(lineOrder(line, owner, i >= 2, i));
        }
        // The guide's side: the traveller booked the first guide.
        const Value& me = guide(0);
        const struct {
            const char *com, *itinerary, *status;
        } kinds[] = {{"0", "", "0"}, {"0", "it", "1"}, {"0", "it", "2"}, {"0", "it", "3"},
                     {"0", "it", "4"}, {"1", "", "0"}, {"1", "it", "3"}};
        for (int i = 0; i < 12; ++i) {
            const auto& k = kinds[i % 7];
            Value r = serviceOrder(me, traveller, true, i < 7 ? 6 + 2 * i : -30 - i, n++);
            r.set("com_Num", k.com);
            r.set("itinerary_id", std::string(k.itinerary).empty() ? "" : "88" + r["id"].stringValue());
            r.set("travel_status", k.status);
            r.set("user_id", traveller["user_id"]);
            r.set("phoneType", traveller["phoneType"]);
            o.guideOrders.push(r);
        }
        for (int i = 0; i < 3 && size_t(i) < lines.count(); ++i) o.guideLines.push(lineOrder(lines[size_t(i)], traveller, true, i));
        // Guests: two coming, two over (one rated).
        const int64_t now = int64_t(plat::currentDate()) * 1000;
        const int offsets[] = {5, 12, -20, -40};
        for (int i = 0; i < 4; ++i) {
            Value r = serviceOrder(me, traveller, true, offsets[i], n++);
            Value g = Value::object();
            for (const char* key : {"id", "cny_money", "tp_run_date", "tp_run_num", "tp_car_date", "tp_car_num",
                                    "serve_pp_date", "pp_num", "remark", "icon"})
                g.set(key, r[key]);
            g.set("uid", traveller["uid"]);
            g.set("user_id", traveller["user_id"]);
            g.set("realName", i % 2 ? "王小明" : "旅行者小云");
            g.set("email", "traveller" + std::to_string(i + 1) + "@example.com");
            g.set("SYS_TIME", std::to_string(now));
            g.set("comNum", i == 2 ? "1" : "0");
            o.guests.push(g);
        }
        return o;
    }

    std::optional<ModuleReply> line(const ModuleCall& c) {
        const std::string id = c.arg("gameID");
        for (const auto& l : ctx_.world->lines.items())
            if (l["id"].stringValue() == id) return moduleOk(l);
        return moduleFail("0001", "线路不存在");
    }

    std::optional<ModuleReply> linePage(const ModuleCall& c) {
        const std::string id = c.query.count("orderid") ? c.query.at("orderid") : "";
        const Value* order = nullptr;
        for (auto& [uid, o] : orders_) {
            for (const Value* list : {&o.lines, &o.guideLines})
                for (const auto& r : list->items())
                    if (r["id"].stringValue() == id) order = &r;
        }
        if (!order) {
            return moduleHtml(pg::document("订单详情", "<p class=\"muted\">订单不存在或已失效</p>"));
        }
        const Value& r = *order;
        std::string body;
        body += pg::picture(r["GAME_IMG"].stringValue(), "hero");
        body += "<p>订单编号：" + pg::escape(r["id"].stringValue()) + "</p>";
        body += "<p>目的地：" + pg::escape(r["area_name"].stringValue()) + " · " +
                pg::escape(r["GAME_DAY"].stringValue()) + "天</p>";
        body += "<p>出发日期：" + pg::escape(r["start_date"].stringValue()) + "</p>";
        body += "<p>订单金额：￥" + pg::escape(r["cny_money"].stringValue()) + "</p>";
        body += "<p class=\"price\">" + std::string(r["pay_status"].intValue() ? "已支付" : "待支付") + "</p>";
        body += "<div class=\"bar\">" + pg::action("goToNext", "", "查看线路详情", "btn") + "</div>";
        // The screen's bar already says "订单详情": the page is headed by its line.
        return moduleHtml(pg::document(r["GAME_TITLE"].stringValue(), body));
    }

    ModuleContext ctx_;
    std::map<std::string, Orders> orders_;
};

}  // namespace

std::unique_ptr<SampleModule> makeEarlierOrdersModule(const ModuleContext& ctx) {
    return std::make_unique<EarlierOrdersModule>(ctx);
}

}  // namespace sample
