// The first-generation order lists of the sample server, over the world's
// orders, whichever screens booked them: a traveller's lists hold the orders
// the account bought (the first generation's sample orders among them, made
// at the first need), a guide's lists and guests the paid orders booked with
// that guide. Each row is the order seen from the side that asks: the other
// party is the guide for the traveller, the traveller for the guide.

#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>
#include <vector>

#include "SampleModule.h"
#include "StrictNumbers.h"
#include "pages/PageKit.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"

namespace sample {

namespace {

using plat::Value;
namespace pg = sample::pages;

enum class Kind { Other, Service, Line };

// The page asked for, read once: a size of 1 to 100 and a number from 1 on
// (either left out is the first page of one row); nothing when either is no
// such count (0, a negative or a size past 100 is refused, never brought into range).
struct PageAsked {
    int64_t size = 1, no = 1;
};
std::optional<PageAsked> pageAsked(const ModuleCall& c) {
    const auto size = countOr(c.args["pageSize"], 1), no = countOr(c.args["pageNo"], 1);
    if (!size || !no || *size < 1 || *size > 100 || *no < 1) return std::nullopt;
    return PageAsked{*size, *no};
}

Value joined(const std::vector<std::string>& days) { return Value(plat::join(days, ",")); }


class EarlierOrdersModule : public SampleModule {
public:
    explicit EarlierOrdersModule(const ModuleContext& ctx) : ctx_(ctx), world_(*ctx.world) {}

    std::optional<ModuleReply> handle(ModuleCall& c) override {
        const std::string& p = c.path;
        if (p == "/seline/detail") return linePage(c);
        if (p == "/enjoy/getGameByID") return line(c);
        static const std::set<std::string> traveller = {"/order/list", "/order/listcount", "/order/willgo/list",
                                                        "/seline/list"};
        static const std::set<std::string> guide = {"/order/guide/list", "/order/guide/travel/list",
                                                    "/seline/guide/list", "/personal/getguests", "/hx/upTravel"};
        if (!traveller.count(p) && !guide.count(p)) return std::nullopt;
        if (!c.signedIn()) return moduleNoSession();
        const auto asked = pageAsked(c);
        if (!asked) return moduleBadArgs();
        if (traveller.count(p)) {
            seedEarlierOrders(world_, c.uid);
            Bought o = bought(c.uid);
            if (p == "/order/list") {
                const std::string type = c.arg("type");
                if (type != "1" && type != "2" && type != "3" && type != "4") return moduleBadArgs();
                return moduleOk(pageOf({type == "4" ? &o.unpaid : type == "1" ? &o.toRate : type == "2" ? &o.rated : &o.expired},
                                       *asked, false));
            }
            if (p == "/order/listcount") return moduleOk(Value::object({{"rows1", std::to_string(o.toRate.size())}}));
            if (p == "/order/willgo/list") return moduleOk(pageOf({&o.coming}, *asked, false));
            // One page over both kinds, the service orders first.
            const bool booked = c.arg("type") == "0";
            Value area = Value::array(), seline = Value::array();
            const Value shown = pageOf({booked ? &o.unpaid : &o.paid, booked ? &o.linesUnpaid : &o.linesPaid}, *asked, false);
            for (const auto& r : shown.items()) (r["order_type"].stringValue() == "0" ? area : seline).push(r);
            return moduleOk(Value::object({{"areaOrders", area}, {"selineOrders", seline}}));
        }
        // The guide's side: what travellers booked with the caller. The
        // sample traveller's orders are there before that traveller looked.
        seedEarlierOrders(world_, kTravellerUid);
        Served s = served(c.uid, p == "/order/guide/travel/list");
        if (p == "/order/guide/list") return moduleOk(pageOf({&s.services}, *asked, true));
        if (p == "/order/guide/travel/list") return moduleOk(pageOf({&s.toPlan}, *asked, true));
        if (p == "/seline/guide/list") return moduleOk(Value::object({{"selineOrders", pageOf({&s.lines}, *asked, true)}}));
        if (p == "/personal/getguests") return moduleOk(guests(s, {}));
        // "/hx/upTravel": a message to one of the caller's own guests.
        if (plat::utf16Length(c.arg("msg")) < 50 || c.arg("m_uid").empty()) return moduleBadArgs();
        // As long as the message's editor lets it be.
        if (auto refused = refuseOverLong(c.args, {{"msg", 1000, "消息"}})) return *refused;
        if (guests(s, c.arg("m_uid")).count() == 0) return moduleFail("0001", "没有这位客人的订单");
        // Each guide's latest messages, each a record of its own: the oldest go past the bound.
        world_.addOwnedNewest(world_.guestMessages, "guestMessage", c.uid,
                              Value::object({{"m_uid", c.arg("m_uid")}, {"msg", c.arg("msg")}}), kMaxMessagesPerGuide);
        return moduleOk();
    }

    size_t keptFor(const std::string& uid) const override { return world_.ownedBy(world_.guestMessages, uid).size(); }

private:
    // An order on a list: the lists put the newest first, then the larger
    // number, then as the world keeps them. Its row is made only when it is
    // on the page asked for.
    struct Listed {
        int64_t made = 0, number = 0;
        size_t at = 0;
        const WorldOrder* order = nullptr;
        Kind kind = Kind::Other;
        bool operator<(const Listed& b) const {
            if (made != b.made) return made > b.made;
            if (number != b.number) return number > b.number;
            return at < b.at;
        }
    };
    using Listing = std::vector<Listed>;
    // A traveller's orders by the first generation's lists.
    struct Bought {
        Listing unpaid;   // "/order/list" type 4: still payable
        Listing expired;  // type 3: the hour to pay ran out
        Listing toRate;   // type 1: paid, not rated
        Listing rated;    // type 2
        Listing paid;     // paid service orders, rated or not
        Listing coming;   // payable or paid, the trip still ahead
        Listing linesUnpaid, linesPaid;
    };
    // What travellers booked and paid with a guide.
    struct Served {
        Listing services;
        Listing toPlan;  // paid, trip still to come: the itinerary is written for these
        Listing lines;
    };

    Kind kindOf(const WorldOrder& o) const {
        const Value& r = o.record;
        const std::string type = r["order_type"].stringValue();
        if (r.has("tp_run_date") || r.has("tp_car_date") || r.has("serve_pp_date") || type == "1") return Kind::Service;
        if (type == "3" || (type == "2" && world_.line(r["game_id"].stringValue()))) return Kind::Line;
        return Kind::Other;
    }
    // Its kept state as read (KeptOrder): one that cannot be read is none of these.
    static bool refunded(const WorldOrder& o) { return keptStateOf(o) == "4" || o.refundApplied(); }
    static bool paid(const WorldOrder& o) {
        const auto s = keptStateOf(o);
        return s == "1" || s == "2" || s == "3";
    }
    static bool rated(const WorldOrder& o) { return keptStateOf(o) == "3"; }
    // Seconds left to pay an unpaid order, by the rule every list and detail reads.
    int64_t secondsLeft(const WorldOrder& o) const { return o.secondsToPay(world_.now()); }
    // The trip's last day is behind today.
    bool over(const WorldOrder& o) const { return o.tripOver(world_.now()); }
    // Its state as of now, by the rule both generations read (WorldOrder::statusAt).
    std::string statusOf(const WorldOrder& o) const { return o.statusAt(world_.now()); }

    // The orders of the account's side of a guide service or a featured
    // line, with the keys they are listed by.
    Listing ordersWhere(bool asGuide, const std::string& uid) const {
        Listing out;
        size_t at = 0;
        // One whose state cannot be read is in no list: it is neither paid nor to pay.
        for (const auto* kept : asGuide ? world_.ordersServedBy(uid) : world_.ordersBoughtBy(uid)) {
            const WorldOrder& o = kept->second;
            ++at;
            if (!o.stateKnown() || refunded(o)) continue;
            const Kind kind = kindOf(o);
            if (kind == Kind::Other) continue;
            out.push_back({o.madeAt().value_or(0), o.record["id"].intValue(), at, &o, kind});
        }
        return out;
    }

    // The page asked for of the lists one after the other (each newest
    // first): only the orders up to its end are put in order, and only its
    // own rows are made, so a page costs what a page holds however many
    // orders there are. A page past the end is empty.
    Value pageOf(std::initializer_list<Listing*> lists, const PageAsked& asked, bool guideSide) const {
        Value out = Value::array();
        size_t all = 0;
        for (const Listing* l : lists) all += l->size();
        // Pages before this one, compared before they are multiplied: no overflow.
        if (asked.no - 1 > int64_t(all) / asked.size) return out;
        const size_t from = size_t((asked.no - 1) * asked.size), to = std::min(all, size_t(asked.no * asked.size));
        size_t base = 0;
        for (Listing* l : lists) {
            const size_t first = std::max(from, base), end = std::min(to, base + l->size());
            if (first < end) {
                std::partial_sort(l->begin(), l->begin() + ptrdiff_t(end - base), l->end());
                for (size_t i = first; i < end; ++i) {
                    const Listed& e = (*l)[i - base];
                    out.push(e.kind == Kind::Line ? lineRow(*e.order, guideSide) : serviceRow(*e.order, guideSide));
                }
            }
            base += l->size();
        }
        return out;
    }

    Bought bought(const std::string& uid) const {
        Bought b;
        for (const Listed& e : ordersWhere(false, uid)) {
            const WorldOrder& o = *e.order;
            if (e.kind == Kind::Line) {
                if (paid(o)) b.linesPaid.push_back(e);
                else if (secondsLeft(o) > 0) b.linesUnpaid.push_back(e);
                continue;
            }
            if (!paid(o)) {
                const bool payable = secondsLeft(o) > 0;
                (payable ? b.unpaid : b.expired).push_back(e);
                if (payable && !over(o)) b.coming.push_back(e);
                continue;
            }
            b.paid.push_back(e);
            (rated(o) ? b.rated : b.toRate).push_back(e);
            if (!rated(o) && !over(o)) b.coming.push_back(e);
        }
        return b;
    }

    // The itineraries' list only when it is asked for: it reads each order's state as of now.
    Served served(const std::string& uid, bool withPlans) const {
        Served s;
        for (const Listed& e : ordersWhere(true, uid)) {
            if (!paid(*e.order)) continue;
            if (e.kind == Kind::Line) {
                s.lines.push_back(e);
                continue;
            }
            s.services.push_back(e);
            if (withPlans && e.order->itineraryOpen(world_.now())) s.toPlan.push_back(e);
        }
        return s;
    }

    // The guide's guests, newest first: the traveller of each paid service
    // order with days of a service (only the one account's when named).
    Value guests(Served& s, const std::string& only) const {
        std::sort(s.services.begin(), s.services.end());
        Value out = Value::array();
        for (const Listed& e : s.services) {
            if (!only.empty() && e.order->buyer != only) continue;
            const Value r = serviceRow(*e.order, true);
            if (!r["tp_run_date"].stringValue().empty() || !r["tp_car_date"].stringValue().empty() ||
                !r["serve_pp_date"].stringValue().empty())
                out.push(guestRow(*e.order, r));
        }
        return out;
    }

    // The other party of the order as the side that asks sees it, with the
    // contact card the traveller's side shows of the guide.
    void setParty(Value& row, const WorldOrder& o, bool guideSide) const {
        const Value& r = o.record;
        if (guideSide) {
            const WorldAccount* a = world_.accountByUid(o.buyer);
            const Value user = a ? a->user : Value::object();
            row.set("uid", o.buyer);
            row.set("realName", user["nickName"].str(user["realName"].str("游客")));
            row.set("icon", user["icon"].stringValue());
            row.set("hx_id", user["hx_id"].stringValue());
            row.set("accType", user["accType"].str("0"));
            row.set("area_city", user["area_city"].stringValue());
            row.set("back_order", "");
            row.set("phoneType", a && !a->phoneType.empty() ? "+" + a->phoneType : "");
            row.set("user_id", a ? a->phone : "");
            return;
        }
        const Value* known = world_.guide(o.guideUid);
        const Value g = known ? world_.guideRecord(*known) : Value::object();
        auto either = [&](const char* key) { return g[key].str(r[key].stringValue()); };
        row.set("uid", o.guideUid);
        row.set("realName", either("realName"));
        row.set("icon", either("icon"));
        row.set("hx_id", either("hx_id"));
        row.set("accType", either("accType"));
        row.set("area_city", g["area_id"].str(r["area_city"].stringValue()));
        // The policy the order was booked under.
        const auto policy = keptPolicyOf(o);
        row.set("back_order", policy && policy->isObject() ? (*policy)["id"].stringValue() : either("back_order"));
        row.set("qq", r["qq"].str("8001" + o.guideUid));
        row.set("uweixin", r["uweixin"].str("xiaojiu" + o.guideUid));
        row.set("uemail", r["uemail"].str("guide" + o.guideUid + "@example.com"));
        row.set("phoneType", r["phoneType"].str("+86"));
        row.set("user_id", r["user_id"].str(g["user_id"].stringValue()));
    }

    // A guide-service order as a ServiceOrderRecord: its days by service
    // (as booked on the first screens, else from its days and its services),
    // its city, amount and states.
    Value serviceRow(const WorldOrder& o, bool guideSide) const {
        const Value& r = o.record;
        const KeptOrder kept = KeptOrder::read(o);
        Value row = Value::object({{"id", r["id"].stringValue()},
                                   {"createDate", r["createDate"].stringValue()},
                                   {"cny_money", kept.amountShown()},
                                   {"remark", r["remark"].stringValue()},
                                   {"itinerary_id", r["itinerary_id"].stringValue()},
                                   {"travel_status", r["travel_status"].str("0")},
                                   {"order_type", "0"}});
        if (r.has("tp_run_date") || r.has("tp_car_date") || r.has("serve_pp_date")) {
            for (const char* key : {"tp_run_date", "tp_car_date", "serve_pp_date"}) row.set(key, r[key].stringValue());
            row.set("tp_run_num", KeptOrder::countShown(kept.travellers));
            row.set("tp_car_num", KeptOrder::countShown(kept.riders));
            row.set("pp_num", KeptOrder::countShown(kept.trips));
        } else {
            std::vector<std::string> days;
            if (kept.days)
                for (const auto& d : *kept.days) days.push_back(d.key());
            const Value content = Value::parse(r["content"].stringValue()).value_or(Value::object());
            bool walk = false, car = false;
            std::vector<std::string> transfers;
            for (const auto& s : content["serviceList"].items()) {
                const int64_t type = s["SERVICE_TYPE"].intValue();
                if (type == 41 || type == 43) transfers.push_back(days.empty() ? "" : days.front());
                else if (type == 42 || type == 44) transfers.push_back(days.empty() ? "" : days.back());
                else if (type == 52) car = true;
                else walk = true;
            }
            if (!walk && !car && transfers.empty()) walk = true;
            const std::string travellers = KeptOrder::countShown(kept.travellers);
            row.set("tp_run_date", walk ? joined(days) : Value(""));
            row.set("tp_run_num", walk ? travellers : "");
            row.set("tp_car_date", car ? joined(days) : Value(""));
            row.set("tp_car_num", car ? travellers : "");
            std::vector<std::string> pickUps;
            for (const auto& d : transfers)
                if (!d.empty() && std::find(pickUps.begin(), pickUps.end(), d) == pickUps.end()) pickUps.push_back(d);
            // The lists count an order's days from its rows' days: an order of
            // transfers alone names every day it holds, as its receipt counts them.
            if (!walk && !car) pickUps = days;
            row.set("serve_pp_date", joined(pickUps));
            row.set("pp_num", transfers.empty() ? "" : std::to_string(transfers.size()));
        }
        // The city of the service: as booked, else the guide's.
        const Value* guide = world_.guide(o.guideUid);
        std::string areaId = r["area_id"].stringValue();
        if (areaId.empty() && guide) areaId = (*guide)["area_id"].stringValue();
        const Value* city = world_.city(areaId);
        row.set("area_id", areaId);
        row.set("area_name", city ? (*city)["area_name"].stringValue() : r["area_name"].stringValue());
        row.set("area_img", city ? (*city)["area_img"].stringValue() : r["area_img"].stringValue());
        const bool isPaid = paid(o);
        row.set("pay_status", isPaid ? "1" : "0");
        row.set("seconds", isPaid ? "0" : std::to_string(secondsLeft(o)));
        // The traveller's lists count ratings; the guide's read the count as
        // "the trip is over" (a trip waiting for its rating is over too).
        row.set("com_Num", rated(o) || (guideSide && statusOf(o) == "2") ? "1" : "0");
        setParty(row, o, guideSide);
        return row;
    }

    // A featured-line order as a LineOrderRecord.
    Value lineRow(const WorldOrder& o, bool guideSide) const {
        const Value& r = o.record;
        const KeptOrder kept = KeptOrder::read(o);
        const Value content = Value::parse(r["content"].stringValue()).value_or(Value::object());
        const Value& booked = content["gameInfo"][size_t(0)];
        const Value* l = world_.line(r["game_id"].stringValue());
        if (!l)
            for (const auto& each : world_.lines.items())
                if (!l && !booked["name"].stringValue().empty() && each["name"] == booked["name"] &&
                    each["userID"].stringValue() == o.guideUid)
                    l = &each;
        const Value& shown = l ? *l : booked;
        Value row = Value::object({{"id", r["id"].stringValue()},
                                   {"cny_money", kept.amountShown()},
                                   {"game_id", l ? (*l)["id"].stringValue() : r["game_id"].stringValue()},
                                   {"GAME_IMG", shown["coverIMG"].stringValue()},
                                   {"GAME_TITLE", shown["name"].str(r["name"].stringValue())},
                                   {"GAME_DAY", std::to_string(std::max<int64_t>(1, shown["day"].intValue()))},
                                   {"area_name", shown["city"].str(r["area_name"].stringValue())},
                                   {"start_date", kept.days ? kept.firstDay() : std::string(plat::kUnreadableAmount)},
                                   {"order_type", "1"},
                                   {"pay_status", paid(o) ? "1" : "0"},
                                   {"seconds", paid(o) ? "0" : std::to_string(secondsLeft(o))}});
        setParty(row, o, guideSide);
        return row;
    }

    // A GuestRecord: the traveller of one paid order with the guide.
    Value guestRow(const WorldOrder& o, const Value& row) const {
        Value g = Value::object();
        for (const char* key : {"id", "cny_money", "tp_run_date", "tp_run_num", "tp_car_date", "tp_car_num",
                                "serve_pp_date", "pp_num", "remark", "uid", "realName", "icon", "user_id"})
            g.set(key, row[key]);
        // The address given with the order, else the account's own.
        const WorldAccount* a = world_.accountByUid(o.buyer);
        std::string email = o.record["email"].stringValue();
        if (email.empty() && a) email = a->user["email"].stringValue();
        if (auto app = world_.applications.find(o.buyer); email.empty() && app != world_.applications.end())
            email = app->second["email"].stringValue();
        g.set("email", email);
        g.set("SYS_TIME", std::to_string(int64_t(world_.now()) * 1000));
        g.set("comNum", rated(o) ? "1" : "0");
        return g;
    }

    std::optional<ModuleReply> line(const ModuleCall& c) {
        const Value* l = world_.line(c.arg("gameID"));
        if (!l) return moduleFail("0001", "线路不存在");
        return moduleOk(*l);
    }

    // The featured-line order page: only for the order's traveller or guide.
    std::optional<ModuleReply> linePage(const ModuleCall& c) {
        const std::string id = c.query.count("orderid") ? c.query.at("orderid") : "";
        auto it = world_.orders.find(id);
        const WorldOrder* o = it == world_.orders.end() ? nullptr : &it->second;
        const bool mine = o && c.signedIn() && (o->buyer == c.uid || o->guideUid == c.uid);
        if (!mine || kindOf(*o) != Kind::Line || refunded(*o))
            return moduleHtml(pg::document("订单详情", "<p class=\"muted\">订单不存在或已失效</p>"));
        // One whose state cannot be read is neither paid nor to pay.
        if (!o->stateKnown())
            return moduleHtml(pg::document("订单详情", "<p class=\"muted\">" + std::string(WorldOrder::kStateUnread) + "</p>"));
        const Value r = lineRow(*o, o->guideUid == c.uid);
        std::string body;
        body += pg::picture(r["GAME_IMG"].stringValue(), "hero");
        body += "<p>订单编号：" + pg::escape(r["id"].stringValue()) + "</p>";
        body += "<p>目的地：" + pg::escape(r["area_name"].stringValue()) + " · " +
                pg::escape(r["GAME_DAY"].stringValue()) + "天</p>";
        body += "<p>出发日期：" + pg::escape(shownDay(r["start_date"].stringValue())) + "</p>";
        body += "<p>订单金额：￥" + pg::escape(r["cny_money"].stringValue()) + "</p>";
        // Whom the free insurance covers, by name.
        for (size_t i = 0; i < o->insured.count(); ++i)
            body += "<p>被投保人" + std::to_string(i + 1) + "：" + pg::escape(o->insured[i]["INSURANCE_NAME"].stringValue()) +
                    "</p>";
        if (o->insured.count() == 0) body += "<p class=\"muted\">暂未填写保单信息</p>";
        body += "<p class=\"price\">" + std::string(r["pay_status"].intValue() ? "已支付" : "待支付") + "</p>";
        body += "<div class=\"bar\">" + pg::action("goToNext", "", "查看线路详情", "btn") + "</div>";
        // The screen's bar already says "订单详情": the page is headed by its line.
        return moduleHtml(pg::document(r["GAME_TITLE"].stringValue(), body));
    }

    ModuleContext ctx_;
    SampleWorld& world_;
    static constexpr size_t kMaxMessagesPerGuide = 100;
};

}  // namespace

std::unique_ptr<SampleModule> makeEarlierOrdersModule(const ModuleContext& ctx) {
    return std::make_unique<EarlierOrdersModule>(ctx);
}

}  // namespace sample
