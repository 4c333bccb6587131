// Booking and payment on the sample server: the featured line's booking
// data, the usable-coupon count, order creation (priced here from the offer,
// the coupon applied) into the world's orders, where the order screens and
// the guide's calendar find them, payment preparation for WeChat Pay and
// Alipay, the payment result, and the free-insurance pages.
#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "SampleModule.h"
#include "StrictNumbers.h"
#include "screenkit/BookingParts.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"

namespace sample {

namespace {

using plat::Value;

class BookingModule : public SampleModule {
public:
    explicit BookingModule(const ModuleContext& ctx)
        : ctx_(ctx),
          own_(ctx.world || !ctx.data ? nullptr : std::make_unique<SampleWorld>(*ctx.data, "")),
          world_(ctx.world ? *ctx.world : *own_) {}

    std::optional<ModuleReply> handle(ModuleCall& c) override {
        const std::string& p = c.path;
        if (p == "/choice/reserveOrder") return lineBooking(c);
        if (p == "/ticket/enable/count") return couponCount(c);
        if ((p == "/order15/add" || p == "/choice/addOrder") && c.signedIn())
            if (auto refused = refuseOrderTexts(c)) return *refused;
        if (p == "/order15/add") return addGuideOrder(c);
        if (p == "/choice/addOrder") return addLineOrder(c);
        if (p == "/pay/prepaywx" || p == "/pay/prepayali") return prepare(c, p == "/pay/prepaywx");
        if (p == "/order15/getPayResult") return payResult(c);
        if (p == "/pay/notify") return paymentNotice(c);
        if (p == "/pages/wap/page/app/insure-detail.jsp") return insurancePage(c, Value());
        if (p == "/orderInsurance/save") return saveInsured(c);
        if (p == "/orderInsurance/orderInsuranceQuery") {
            auto earlier = Value::parse(c.query["insurance"]);
            return insurancePage(c, earlier ? *earlier : Value());
        }
        return std::nullopt;
    }

private:
    // Every guide, those approved at run time among them.
    const Value* guide(const std::string& uid) const { return world_.guide(uid); }
    // The line and the services as their guide last set them.
    const Value* line(const std::string& id) const { return world_.line(id); }
    const Value* areaOf(const std::string& areaId) const {
        for (const auto& a : ctx_.data->cities.items())
            if (a["area_id"].stringValue() == areaId) return &a;
        return nullptr;
    }

    ModuleReply lineBooking(ModuleCall& c) {
        const Value* l = line(c.arg("gameID"));
        if (!l) return moduleFail("0201", "线路不存在");
        const std::string guideUid = (*l)["userID"].stringValue();
        return moduleOk(Value::object(
            {{"gameInfo", Value::array({*l})}, {"serviceList", world_.bookableOffers(guideUid)}}));
    }

    ModuleReply couponCount(ModuleCall& c) {
        // Only the coupons the booking could spend: the chooser offers no other.
        const int64_t n = static_cast<int64_t>(usableCoupons(c.coupons));
        return moduleOk(Value::object({{"count", std::to_string(n)}}));
    }

    // The refusal of a list of service ids that is not one of the guide's
    // own services each once: one twice, or one of another guide's (how
    // many the list holds is bounded at the door).
    std::optional<ModuleReply> refuseServiceIds(const ModuleCall& c, const std::string& guideUid) const {
        const Value& ids = c.args["service_ids"];
        if (ids.isNull()) return std::nullopt;
        if (!ids.isArray()) return moduleBadArgs();
        const Value* own = world_.offers.get(guideUid);
        std::set<std::string> guides, seen;
        if (own)
            for (const auto& s : own->items()) guides.insert(s["ID"].stringValue());
        for (const auto& id : ids.items()) {
            const std::string key = id.stringValue();
            if (!seen.insert(key).second) return moduleFail("0001", "服务不能重复选择");
            if (guides.count(key)) continue;
            for (const auto& [other, list] : world_.offers) {
                if (other == guideUid) continue;
                for (const auto& s : list.items())
                    if (s["ID"].stringValue() == key) return moduleFail("0001", "所选服务不是这位向导的");
            }
        }
        return std::nullopt;
    }

    // The chosen services of an offer for `travellers`; false when one is unknown
    // or names no price for them.
    bool pickServices(const ModuleCall& c, const std::string& guideUid, int travellers, std::vector<Value>& out) {
        const Value offered = world_.bookableOffers(guideUid);
        for (const auto& id : c.args["service_ids"].items()) {
            const Value* found = nullptr;
            for (const auto& s : offered.items())
                if (s["ID"].stringValue() == id.stringValue()) found = &s;
            if (!found || !priceForTravellers((*found)["PRICE"], travellers)) return false;
            out.push_back(*found);
        }
        return true;
    }

    // The texts an order keeps, each as long as a contact or a note can
    // sensibly be, and its flights.
    static std::optional<ModuleReply> refuseOrderTexts(const ModuleCall& c) {
        if (auto refused = refuseOverLong(c.args, {{"phone", 20, "联系电话"}, {"weixin", 50, "微信号"}, {"remark", 200, "备注"}}))
            return refused;
        for (const auto& f : c.args["fligt"].items())
            if (auto refused = refuseOverLong(f.stringValue(), {"fligt", 100, "航班信息"})) return refused;
        return std::nullopt;
    }

    // The guide as the order screens and the chat read them.
    static void setGuide(Value& record, const Value& g) {
        for (const char* k : {"uid", "hx_id", "realName", "icon", "back_order", "accType", "present_content"})
            record.set(k, g[k].stringValue());
        record.set("area_city", g["area_id"].stringValue());  // the chat reads an area id
    }

    // A new unpaid order in the world, as the order screens read it; the
    // creation answer gives its id, amount and state.
    Value makeOrder(ModuleCall& c, const Value& g, const std::string& area, const std::vector<DayKey>& dayKeys,
                    int days, int travellers, int64_t cents, int type, const Value& content, const Value& coupon,
                    const Value& insured) {
        const std::string id = world_.newOrderId();
        const Value* city = areaOf(area);
        Value flights = Value::array();
        for (const auto& f : c.args["fligt"].items())
            if (f.isString()) flights.push(f);
        Value record = Value::object({{"id", id},
                                      {"status", "0"},
                                      {"seconds", "3600"},
                                      {"tp_run_num", std::to_string(travellers)},
                                      {"days", std::to_string(days)},
                                      {"area_name", city ? (*city)["area_name"].stringValue() : ""},
                                      {"createDate", std::to_string(static_cast<int64_t>(world_.now()) * 1000)},
                                      {"start_date", dayKeys.empty() ? "" : dayKeys.front().key()},
                                      {"cny_money", plat::formatCents(cents)},
                                      {"phone", c.arg("phone")},
                                      {"weixin", c.arg("weixin")},
                                      {"remark", c.arg("remark")},
                                      {"is_confirm_payment", "0"},
                                      {"itinerary_id", ""},
                                      {"travel_status", "0"},
                                      {"order_type", std::to_string(type)},
                                      {"fligt", flights.toJson()},
                                      {"content", content.toJson()}});
        setGuide(record, world_.guideRecord(g));
        WorldOrder o;
        o.buyer = c.uid;
        o.guideUid = g["uid"].stringValue();
        o.record = record;
        // Booked under the guide's policy of today, whatever the guide chooses later.
        o.policy = world_.currentPolicy(o.guideUid);
        if (coupon.isObject()) o.coupons.push(coupon);
        o.insured = insured;
        if (type == 1)
            for (const auto& k : dayKeys) o.dates.push(k.dashed());
        world_.orders[id] = std::move(o);
        return Value::object({{"id", id}, {"cny_money", plat::formatCents(cents)}, {"status", "0"}});
    }

    static Value servicesValue(const std::vector<Value>& services) {
        Value list = Value::array();
        for (const auto& s : services) list.push(s);
        return list;
    }

    ModuleReply addGuideOrder(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        const Value* g = guide(c.arg("serve_uid"));
        if (!g) return moduleFail("0201", "向导不存在");
        if ((*g)["uid"].stringValue() == c.uid) return moduleFail("0203", "不能预订自己的服务");
        // A guide with nothing open and priced has nothing to book: its form lists no service.
        if (world_.bookableOffers((*g)["uid"].stringValue()).count() == 0)
            return moduleFail("0203", "这位向导还没有可预订的服务");
        if (auto refused = refuseServiceIds(c, (*g)["uid"].stringValue())) return *refused;
        // As many travellers as the form offers, read before any narrowing.
        const auto party = countWithin(c.args["game_num"], 1, rules::kMaxTravellers);
        if (!party) return moduleBadArgs();
        const int travellers = static_cast<int>(*party);
        const Value& dates = c.args["dates"];
        if (!dates.isArray() || dates.count() == 0) return moduleFail("0202", "请选择出行时间");
        // Each day read once: only its key is checked, held and kept.
        const auto days = readDayArray(dates);
        if (!days) return moduleBadArgs();
        if (auto refused = refuseBookedDays(*days, world_.now())) return *refused;
        std::vector<Value> services;
        if (!pickServices(c, (*g)["uid"].stringValue(), travellers, services) || services.empty())
            return moduleFail("0203", "服务不可预订");
        rules::CentsSum priced;
        for (const auto& s : services)
            priced.add(rules::guideServiceCents(s, travellers, static_cast<int>(dates.count())));
        // Past the order ceiling there is no amount to charge.
        if (!priced.value()) return moduleBadArgs();
        const int64_t sum = *priced.value();
        if (sum <= 0) return moduleFail("0203", "订单中没有计价的服务");
        Value insured;
        if (auto refused = refuseInsured(world_, c.uid, c.args["insurance_ids"], travellers, insured)) return *refused;
        // Every day free of the guide's own and of other orders', before the coupon is spent.
        if (world_.anyDayHeld((*g)["uid"].stringValue(), *days)) return moduleFail("0001", SampleWorld::kDayHeldMessage);
        Value coupon;
        const rules::Amount total = spendCoupon(c, sum, coupon);
        if (!total) return moduleCouponUnusable();
        std::vector<DayKey> keys = *days;
        std::sort(keys.begin(), keys.end());
        const Value now = world_.guideRecord(*g);
        const Value content = Value::object(
            {{"city", Value::object({{"country", now["area_country"]}, {"area_name", now["area_city"]}})},
             {"guide", Value::object({{"uid", now["uid"]}, {"realName", now["realName"]}, {"area_city", now["area_id"]},
                                      {"hx_id", now["hx_id"]}, {"back_order", now["back_order"]},
                                      {"accType", now["accType"]}, {"icon", now["icon"]}})},
             {"serviceList", servicesValue(services)}});
        Value order = makeOrder(c, *g, (*g)["area_id"].stringValue(), keys, static_cast<int>(dates.count()), travellers,
                                *total, 1, content, coupon, insured);
        return moduleOk(Value::object({{"order", order}}));
    }

    ModuleReply addLineOrder(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        const Value* l = line(c.arg("areaLine_id"));
        if (!l) return moduleFail("0201", "线路不存在");
        const Value* g = guide((*l)["userID"].stringValue());
        if (!g) return moduleFail("0201", "向导不存在");
        if ((*g)["uid"].stringValue() == c.uid) return moduleFail("0203", "不能预订自己的服务");
        if (auto refused = refuseServiceIds(c, (*g)["uid"].stringValue())) return *refused;
        // Read before any narrowing, and bounded by the line's own price list:
        // its form offers as many travellers as the list has entries.
        const auto party = strictCount(c.args["game_num"]);
        if (!party) return moduleBadArgs();
        const auto linePrice = priceForTravellers((*l)["price"], *party);
        if (!linePrice || *party > int64_t(kMaxPriceEntries)) return moduleTooManyTravellers();
        const int travellers = static_cast<int>(*party);
        const auto start = DayKey::readValue(c.args["start_date"]);
        if (!start) return moduleFail("0202", "请选择出行时间");
        if (auto refused = refuseBookedDays({*start}, world_.now())) return *refused;
        std::vector<Value> services;
        if (!pickServices(c, (*g)["uid"].stringValue(), travellers, services))
            return moduleFail("0203", "服务不可预订");
        rules::CentsSum priced;
        priced.add(*linePrice);
        for (const auto& s : services) priced.add(rules::priceCents(s["PRICE"], travellers));
        if (!priced.value()) return moduleBadArgs();
        const int64_t sum = *priced.value();
        Value insured;
        if (auto refused = refuseInsured(world_, c.uid, c.args["insurance_ids"], travellers, insured)) return *refused;
        // The days the order will hold, from its first day as many as the line's: none held already.
        const auto days = keptLineDays((*l)["day"]);
        if (!days) return moduleFail("0001", "线路天数无法读取");
        if (world_.anyDayHeld((*g)["uid"].stringValue(), tripDays(*start, *days)))
            return moduleFail("0001", SampleWorld::kDayHeldMessage);
        Value coupon;
        const rules::Amount total = spendCoupon(c, sum, coupon);
        if (!total) return moduleCouponUnusable();
        Value lines = Value::array({Value::object({{"coverIMG", (*l)["coverIMG"]},
                                                   {"name", (*l)["name"]},
                                                   {"conntry", (*l)["conntry"]},
                                                   {"city", (*l)["city"]},
                                                   {"day", (*l)["day"]},
                                                   {"price", (*l)["price"]}})});
        const Value content = Value::object({{"gameInfo", lines}, {"serviceList", servicesValue(services)}});
        Value order = makeOrder(c, *g, (*l)["areaCity"].stringValue(), {*start}, int(*days), travellers, *total,
                                3, content, coupon, insured);
        return moduleOk(Value::object({{"orderInfo", order}}));
    }

    WorldOrder* ownOrder(const ModuleCall& c, const std::string& id) {
        auto it = world_.orders.find(id);
        if (it == world_.orders.end() || it->second.buyer != c.uid) return nullptr;
        return &it->second;
    }

    ModuleReply prepare(ModuleCall& c, bool wechat) {
        if (!c.signedIn()) return moduleNoSession();
        WorldOrder* o = ownOrder(c, c.arg("orderid"));
        if (!o) return moduleFail("0301", "订单不存在");
        const KeptOrder kept = KeptOrder::read(*o);
        if (!kept.stateRead()) return moduleFail("0001", WorldOrder::kStateUnread);
        if (*kept.state != "0") return moduleFail("0302", "订单已支付");
        if (o->expired(world_.now())) return moduleFail("0304", "订单已过期");
        // Handed to a payment service only as what it reads is read as it was
        // written: its days (it holds them once paid) and its amount.
        if (const char* unpayable = kept.unpayable()) return moduleFail("0001", unpayable);
        const std::string id = c.arg("orderid");
        const unsigned seq = static_cast<unsigned>(world_.next("payment"));
        // Each hand-off is its own payment at the service: the person's answer
        // on its page comes back for it alone.
        std::random_device rd;
        const std::string handoff = (wechat ? "wx" : "ali") + id + "_" + std::to_string(seq) + "_" +
                                    plat::format("%08x%08x", static_cast<unsigned>(rd()), static_cast<unsigned>(rd()));
        o->payments.push(Value::object({{"handoff", handoff}, {"answer", ""}}));
        if (wechat)
            return moduleOk(Value::object({{"prepay_id", handoff},
                                           {"nonceStr", "n" + std::to_string(seq * 7919 % 100000)},
                                           {"timeStamp", std::to_string(static_cast<int64_t>(plat::currentDate()))},
                                           {"paySign", plat::toUpperAscii(plat::format("%08x", seq * 2654435761u))}}));
        // Alipay tells the merchant at its notify address what became of the payment.
        return moduleOk(Value::object({{"payStr", "out_trade_no=\"" + id + "\"&total_fee=\"" +
                                                      kept.amountShown() + "\"&notify_url=\"" +
                                                      ctx_.host + "/pay/notify?handoff=" + handoff +
                                                      "\"&sign=\"sample\"&sign_type=\"RSA\""}}));
    }

    // What the person answered on a payment service's page for one hand-off
    // ("confirm", "fail" or "cancel"), as the service tells the merchant. The
    // first answer stands: a page answered is gone.
    ModuleReply paymentNotice(ModuleCall& c) {
        auto field = [&](const char* k) {
            if (auto it = c.query.find(k); it != c.query.end()) return it->second;
            if (auto it = c.form.find(k); it != c.form.end()) return it->second;
            return c.arg(k);
        };
        const std::string handoff = field("handoff"), answer = field("answer");
        if (handoff.empty() || (answer != "confirm" && answer != "fail" && answer != "cancel")) return moduleBadArgs();
        // A hand-off names its order ("wx" or "ali", the order's id, "_"…):
        // only that order is looked at, however many there are.
        const size_t from = handoff.find_first_of("0123456789"), to = handoff.find('_');
        const std::string id = from < to && to != std::string::npos ? handoff.substr(from, to - from) : std::string();
        if (const WorldOrder* o = world_.orders.get(id)) {
            // An order that cannot be read is told nothing: what it keeps stays as kept.
            if (const char* unread = KeptOrder::read(*o).unpayable()) return moduleFail("0001", unread);
            for (size_t i = 0; i < o->payments.count(); ++i) {
                if (o->payments[i]["handoff"].stringValue() != handoff) continue;
                if (o->payments[i]["answer"].stringValue().empty())
                    world_.orders.find(id)->second.answerHandOff(i, answer, world_.now());
                return moduleOk();
            }
        }
        return moduleFail("0301", "支付不存在");
    }

    // The result query: paid once the person confirmed a hand-off of the
    // order on the payment service's page within its hour to pay; one
    // confirmed only after it is expired; an order never confirmed is not paid.
    ModuleReply payResult(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        WorldOrder* o = ownOrder(c, c.arg("order_id"));
        if (!o) return moduleFail("0301", "订单不存在");
        // Only a state read as paid is paid: one that cannot be read is refused.
        if (!o->stateKnown()) return moduleFail("0001", WorldOrder::kStateUnread);
        const auto result = o->unpaid() ? o->payResult(world_.now()) : WorldOrder::PayResult::Paid;
        if (result == WorldOrder::PayResult::Expired) return moduleFail("0304", "订单已过期");
        const KeptOrder kept = KeptOrder::read(*o);
        if (result == WorldOrder::PayResult::Unreadable) return moduleFail("0001", kept.unpayable());
        if (!o->paidOnce()) return moduleFail("0303", "订单尚未支付");
        return moduleOk(Value::object({{"PAY_RESULT", KeptOrder::recordShown(*o, kept)}}));
    }

    // The insurance page: a row per traveller, those of an earlier answer
    // filled in as they were. "提交" has the server keep the persons
    // ("/orderInsurance/save"; a row of the earlier answer stays the same
    // person when that person is the caller's) and hands the program their
    // ids, which the booking paths take.
    ModuleReply insurancePage(ModuleCall& c, const Value& earlier) {
        // A row for each traveller, as many as a line's price list names at most.
        const auto asked = strictCount(std::string_view(c.query["insurenum"]));
        const int n = static_cast<int>(std::clamp<int64_t>(asked.value_or(1), 1, int64_t(kMaxInsuredPerLine)));
        std::string rows;
        for (int i = 0; i < n; ++i) {
            const Value& person = earlier["ls"][i];
            const std::string id = person["id"].stringValue();
            const Value* kept = world_.insuredPersons.get(id);
            const bool own = kept && c.signedIn() && (*kept)["owner"].stringValue() == c.uid;
            rows += "<div class=\"p\" data-id=\"" + htmlEscape(own ? id : "") + "\"><b>被投保人" + std::to_string(i + 1) +
                    "</b><input class=\"name\" placeholder=\"姓名\" maxlength=\"" + std::to_string(kMaxInsuredName) +
                    "\" value=\"" + htmlEscape(person["INSURANCE_NAME"].stringValue()) +
                    "\"><input class=\"card\" placeholder=\"护照号\" maxlength=\"" + std::to_string(kMaxInsuredCard) +
                    "\" value=\"" + htmlEscape(person["INSURANCE_CARD"].stringValue()) + "\"></div>\n";
        }
        const std::string html =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width\"><title>免费领取旅行意外险</title><style>"
            "body{font-family:sans-serif;margin:0;background:#efefef;color:#333}"
            ".t{padding:12px 15px;font-size:14px;color:#666}"
            ".p{background:#fff;margin:0 0 10px;padding:10px 15px}"
            ".p b{display:block;font-size:14px;margin-bottom:6px}"
            "input{width:100%;box-sizing:border-box;margin:4px 0;padding:8px;border:1px solid #ddd;font-size:14px}"
            "button{display:block;width:90%;margin:15px auto;padding:12px;border:0;background:#009cff;color:#fff;"
            "font-size:16px;border-radius:4px}"
            "</style></head><body>"
            "<div class=\"t\">每位出行人均可免费获得一份旅行意外险，请填写被保险人信息。</div>\n" +
            rows + "<button id=\"ok\" onclick=\"send()\">提交</button>\n<script>\n" +
            R"JS(var sending=false;
function toast(t){location.href='objc://showToast?/?'+encodeURIComponent(t);}
function send(){if(sending)return;var ls=[],rows=document.querySelectorAll('.p');
for(var i=0;i<rows.length;i++){var n=rows[i].querySelector('.name').value.trim();
if(!n){toast('请填写被投保人'+(i+1)+'的姓名');return;}
var p={INSURANCE_NAME:n,INSURANCE_CARD:rows[i].querySelector('.card').value.trim()};
var id=rows[i].getAttribute('data-id');if(id)p.id=id;ls.push(p);}
sending=true;var x=new XMLHttpRequest();x.open('POST','/orderInsurance/save');
x.setRequestHeader('Content-Type','application/x-www-form-urlencoded; charset=utf-8');
x.onload=function(){sending=false;var a=null;try{a=JSON.parse(x.responseText);}catch(e){}
if(!a||a.errCode!=='0000'||!a.respBody){toast(a&&a.msg?a.msg:'提交失败，请稍后再试');return;}
location.href='objc://sendDataFromClient?/?'+encodeURIComponent(JSON.stringify({ls:a.respBody.ls}));};
x.onerror=function(){sending=false;toast('网络不给力，请稍后再试');};
x.send('plainText='+encodeURIComponent(JSON.stringify({ls:ls})));}
)JS" + "</script></body></html>";
        return moduleHtml(html);
    }

    // The persons the insurance page sends, kept for the signed-in account:
    // a row naming a person of the account's is that person, changed; any
    // other row is a new person. An account keeps kMaxInsuredPersons: past
    // that, its oldest other than these make way (an order keeps its own copy).
    ModuleReply saveInsured(ModuleCall& c) {
        if (c.badPlainText) return moduleBadArgs();
        if (!c.signedIn()) return moduleNoSession();
        const Value& ls = c.args["ls"];
        if (!ls.isArray() || ls.count() == 0) return moduleBadArgs();
        for (size_t i = 0; i < ls.count(); ++i) {
            const Value& p = ls[i];
            if (!p.isObject() || !p["INSURANCE_NAME"].isString() ||
                !(p["INSURANCE_CARD"].isNull() || p["INSURANCE_CARD"].isString()))
                return moduleBadArgs();
            if (plat::isBlank(p["INSURANCE_NAME"].stringValue()))
                return moduleFail("0001", ("请填写被投保人" + std::to_string(i + 1) + "的姓名").c_str());
            if (auto refused = refuseOverLong(p, {{"INSURANCE_NAME", kMaxInsuredName, "姓名"},
                                                  {"INSURANCE_CARD", kMaxInsuredCard, "护照号"}}))
                return *refused;
        }
        std::set<std::string> these;
        Value saved = Value::array();
        for (const auto& p : ls.items()) {
            std::string id = p["id"].stringValue();
            const Value* kept = world_.insuredPersons.get(id);
            if (!kept || (*kept)["owner"].stringValue() != c.uid || !these.insert(id).second) {
                id = world_.newOwnedId(world_.insuredPersons, "insured", 700000);
                these.insert(id);
            }
            const std::string name = plat::trim(p["INSURANCE_NAME"].stringValue());
            const std::string card = plat::trim(p["INSURANCE_CARD"].stringValue());
            world_.insuredPersons[id] =
                Value::object({{"id", id}, {"owner", c.uid}, {"INSURANCE_NAME", name}, {"INSURANCE_CARD", card}});
            saved.push(Value::object({{"id", id}, {"INSURANCE_NAME", name}, {"INSURANCE_CARD", card}}));
        }
        const auto mine = world_.ownedBy(world_.insuredPersons, c.uid);
        const size_t over = mine.size() > kMaxInsuredPersons ? mine.size() - kMaxInsuredPersons : 0;
        std::vector<std::string> gone;
        for (const Value* p : mine) {
            if (gone.size() == over) break;
            if (!these.count((*p)["id"].stringValue())) gone.push_back((*p)["id"].stringValue());
        }
        for (const auto& id : gone) world_.insuredPersons.erase(id);
        return moduleOk(Value::object({{"ls", saved}}));
    }

    // As long as the page's fields let them be.
    static constexpr size_t kMaxInsuredName = 30, kMaxInsuredCard = 20;
    static constexpr size_t kMaxInsuredPersons = 60;  // of one account: four full forms

    ModuleContext ctx_;
    std::unique_ptr<SampleWorld> own_;  // only when the server gives no world
    SampleWorld& world_;
};

}  // namespace

std::unique_ptr<SampleModule> makeBookingModule(const ModuleContext& ctx) { return std::make_unique<BookingModule>(ctx); }

}  // namespace sample
