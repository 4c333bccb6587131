// The order detail and the guide's price change of the sample server, over
// the world's orders (those booked on the booking screens among them). Each
// account also finds five orders of the first sample guide, one in each state
// (to pay, paid, to rate, done, refunded), made on first use; the guide sees
// the same orders from the guide's side.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>

#include "SampleModule.h"
#include "StrictNumbers.h"
#include "pages/PageKit.h"
#include "rules/Prices.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"

namespace sample {

namespace {

using plat::Value;

using SampleOrder = WorldOrder;

class OrdersModule : public SampleModule {
public:
    explicit OrdersModule(const ModuleContext& ctx)
        : ctx_(ctx),
          own_(ctx.world || !ctx.data ? nullptr : std::make_unique<SampleWorld>(*ctx.data, "")),
          world_(ctx.world ? *ctx.world : *own_),
          orders_(world_.orders),
          itineraries_(world_.itineraries) {}

    // The account's sample orders, made at their first need.
    void seedFor(const std::string& uid) {
        Value user = accountUser(uid);
        ModuleCall as;
        as.uid = uid;
        as.user = user.count() > 0 ? &user : nullptr;
        ensureOwnOrders(as);
    }

    std::optional<ModuleReply> handle(ModuleCall& c) override {
        const std::string& p = c.path;
        if (p == "/personal/queryOrderdetail") return detail(c, false);
        if (p == "/Guide15/queryServerOrderDetail") return detail(c, true);
        if (p == "/order15/setPrice") return setPrice(c);
        if (p == "/personal/cancelOrder") return cancel(c);
        if (p == "/personal/queryBackMoeny") return refundQuote(c);
        if (p == "/personal/backMoenyDo") return refund(c);
        if (p == "/personal/queryOrderList") return listPage(c, false);
        if (p == "/Guide15/queryServerOrder") return listPage(c, true);
        // Rating a finished trip.
        if (p == "/comment/add") return addComment(c);
        // Flight numbers of the pick-up and drop-off services.
        if (p == "/order15/setFligt") return setFlight(c);
        // The itinerary of an order: read by both sides, written by its guide,
        // answered by its traveller.
        if (p == "/travel/getItinerarys") return itinerary(c);
        if (p == "/travel/addItinerary") return writeItinerary(c, true);
        if (p == "/travel/updateItineraryByGuide") return writeItinerary(c, false);
        if (p == "/travel/updateItineraryByTourist") return answerItinerary(c);
        return std::nullopt;
    }

private:
    // The services priced for that many travellers and days: one a guide's
    // table does not price is not put in a sample order at all.
    static Value pricedServices(const Value& services, int travellers, int days) {
        Value out = Value::array();
        for (const auto& s : services.items())
            if (rules::guideServiceCents(s, travellers, days)) out.push(s);
        return out;
    }
    // The sum of the order's services for its travellers and days, in cents.
    static rules::Amount servicesCents(const Value& services, int travellers, int days) {
        rules::CentsSum sum;
        for (const auto& s : services.items()) sum.add(rules::guideServiceCents(s, travellers, days));
        return sum.value();
    }

    // A sample order's first day, counted from today: a trip to rate or done
    // ("2", "3") is over, its days behind; any other lies daysAhead ahead.
    static int sampleStartOffset(int status, int days, int daysAhead) {
        const bool over = status == 2 || status == 3;
        return over ? -(std::max(days, 1) + (status == 3 ? 30 : 7)) : daysAhead;
    }
    std::string sampleStart(int status, int days, int daysAhead) const {
        return plat::formatDate(plat::addDays(world_.now(), sampleStartOffset(status, days, daysAhead)), "yyyyMMdd");
    }
    // When it was made ("createDate", milliseconds): before its trip, as a
    // real order is, booked kBookedAhead days before its first day, or now
    // when that is still ahead (one to pay runs its hour from now).
    static constexpr int kBookedAhead = 10;
    std::string sampleMadeAt(int status, int days, int daysAhead) const {
        const int offset = std::min(0, sampleStartOffset(status, days, daysAhead) - kBookedAhead);
        return std::to_string(int64_t(plat::addDays(world_.now(), offset)) * 1000);
    }

    void ensureOrders(const ModuleCall& c) {
        // Only accounts get sample orders.
        if (!world_.accountByUid(c.uid) || !ctx_.data || ctx_.data->guides.count() == 0) return;
        const Value g = world_.guideRecord(ctx_.data->guides[size_t(0)]);
        const std::string guideUid = g["uid"].stringValue();
        if (c.uid == guideUid) return;  // the guide never buys from himself
        if (!world_.mark(world_.seeded, c.uid + "/guide")) return;
        const Value me = c.user ? *c.user : accountUser(c.uid);
        const int travellers = 2, days = 3;
        const Value services = pricedServices(orderServices(guideUid), travellers, days);
        const rules::Amount sum = servicesCents(services, travellers, days);
        if (!sum) return;  // no sample order at an amount that cannot be kept
        const int64_t cents = *sum;
        Value content = Value::object(
            {{"city", Value::object({{"country", g["area_country"]}, {"area_name", g["area_city"]}})},
             // The chat reads the partner's "area_city" as an area id.
             {"guide", Value::object({{"uid", g["uid"]}, {"realName", g["realName"]}, {"area_city", g["area_id"]},
                                      {"hx_id", g["hx_id"]}, {"back_order", g["back_order"]},
                                      {"accType", g["accType"]}, {"icon", g["icon"]}})},
             {"serviceList", services}});
        for (int status = 0; status <= 4; ++status) {
            const std::string start = sampleStart(status, days, 20);
            const std::string made = sampleMadeAt(status, days, 20);
            const std::string id = world_.newOrderId();
            SampleOrder o;
            o.sample = true;
            o.buyer = c.uid;
            o.guideUid = guideUid;
            o.record = Value::object({{"id", id},
                                      {"status", std::to_string(status)},
                                      {"seconds", status == 0 ? "3600" : "0"},
                                      {"tp_run_num", std::to_string(travellers)},
                                      {"days", std::to_string(days)},
                                      // The destination, as the booking paths write it.
                                      {"area_name", g["area_city"]},
                                      {"createDate", made},
                                      {"start_date", start},
                                      {"cny_money", plat::formatCents(cents)},
                                      {"icon", g["icon"]},
                                      {"realName", g["realName"]},
                                      {"present_content", g["present_content"]},
                                      {"phone", me["user_id"].stringValue()},
                                      {"weixin", ""},
                                      {"remark", status == 1 ? "想多看看老城区" : ""},
                                      {"is_confirm_payment", "0"},
                                      {"itinerary_id", ""},
                                      {"travel_status", "0"},
                                      {"uid", g["uid"]},
                                      {"hx_id", g["hx_id"]},
                                      {"area_city", g["area_id"]},
                                      {"back_order", g["back_order"]},
                                      {"accType", g["accType"]},
                                      {"order_type", "1"},
                                      {"content", content.toJson()}});
            o.policy = world_.currentPolicy(guideUid);
            if (status == 1) o.insured.push(Value::object({{"INSURANCE_NAME", "旅客一"}}));
            addFlightAndComment(o, services);
            // Refunded: it keeps what it was refunded by, as a refund on the screens does.
            if (status == 4) world_.keepSampleRefund(o);
            orders_[id] = std::move(o);
        }
    }

    // ---- featured-line orders ----

    // The first guide's first featured line, booked for three travellers with
    // the guide's first pick-up service, once in each state.
    // Every sample order the caller buys, the first generation's included:
    // the current lists and details show them all at the first look.
    void ensureOwnOrders(const ModuleCall& c) {
        ensureOrders(c);
        ensureLineOrders(c);
        seedEarlierOrders(world_, c.uid);
    }

    void ensureLineOrders(const ModuleCall& c) {
        if (!world_.accountByUid(c.uid) || !ctx_.data || ctx_.data->guides.count() == 0) return;
        const Value g = world_.guideRecord(ctx_.data->guides[size_t(0)]);
        const std::string guideUid = g["uid"].stringValue();
        if (c.uid == guideUid) return;  // the guide never buys from himself
        if (!world_.mark(world_.seeded, c.uid + "/line")) return;
        const std::string buyer = c.uid;
        const Value me = c.user ? *c.user : accountUser(c.uid);
        Value line;
        for (const auto& l : world_.lines.items())
            if (l["userID"].stringValue() == guideUid) {
                line = l;
                break;
            }
        if (!line.isObject()) return;
        const int travellers = 3;
        Value services = Value::array();
        const Value offered = world_.bookableOffers(guideUid);
        for (const auto& s : offered.items()) {
            const int64_t type = s["SERVICE_TYPE"].intValue();
            // A pick-up the guide prices for the party.
            if (type >= 41 && type <= 44 && priceForTravellers(s["PRICE"], travellers)) {
                services.push(s);
                break;
            }
        }
        rules::CentsSum sum;
        // The kept prices read as strictly as the booking paths read them.
        sum.add(priceForTravellers(line["price"], travellers));
        for (const auto& s : services.items()) sum.add(priceForTravellers(s["PRICE"], travellers));  // no day factor on a line
        if (!sum.value()) return;  // a line not priced for the party gets no sample orders
        const int64_t cents = *sum.value();
        Value lines = Value::array();
        lines.push(Value::object({{"coverIMG", line["coverIMG"]},
                                  {"name", line["name"]},
                                  {"conntry", line["conntry"]},
                                  {"city", line["city"]},
                                  {"day", line["day"]},
                                  {"price", line["price"]}}));
        Value content = Value::object({{"gameInfo", lines}, {"serviceList", services}});
        Value flights = Value::array();
        for (const auto& s : services.items()) flights.push(s["ID"].stringValue() + ",全日空NH920");
        // Where the line goes, as the booking paths write it.
        const Value* area = world_.city(line["areaCity"].stringValue());
        const std::string areaName = area ? (*area)["area_name"].stringValue() : line["city"].stringValue();
        for (int status = 0; status <= 4; ++status) {
            const std::string start = sampleStart(status, int(line["day"].intValue()), 10);
            const std::string made = sampleMadeAt(status, int(line["day"].intValue()), 10);
            const std::string id = world_.newOrderId();
            SampleOrder o;
            o.sample = true;
            o.buyer = buyer;
            o.guideUid = guideUid;
            o.record = Value::object({{"id", id},
                                      {"status", std::to_string(status)},
                                      {"seconds", status == 0 ? "1800" : "0"},
                                      {"tp_run_num", std::to_string(travellers)},
                                      {"days", line["day"].intValue()},
                                      {"area_name", areaName},
                                      {"createDate", made},
                                      {"start_date", start},
                                      {"cny_money", plat::formatCents(cents)},
                                      {"phone", me["user_id"].stringValue()},
                                      {"weixin", status == 2 ? "traveller_wx" : ""},
                                      {"remark", status == 1 ? "希望多安排些美食" : ""},
                                      {"is_confirm_payment", "0"},
                                      {"itinerary_id", ""},
                                      {"travel_status", "0"},
                                      {"uid", g["uid"]},
                                      {"hx_id", g["hx_id"]},
                                      {"realName", g["realName"]},
                                      {"icon", g["icon"]},
                                      {"area_city", g["area_id"]},  // the chat reads an area id
                                      {"back_order", g["back_order"]},
                                      {"accType", g["accType"]},
                                      {"order_type", "3"},
                                      {"fligt", flights.toJson()},
                                      {"content", content.toJson()}});
            o.policy = world_.currentPolicy(guideUid);
            if (status == 1) {
                o.insured.push(Value::object({{"INSURANCE_NAME", "旅客一"}}));
                o.insured.push(Value::object({{"INSURANCE_NAME", "旅客二"}}));
            }
            if (status == 3) {
                // A finished trip that was booked with a coupon.
                o.coupons.push(Value::object({{"name", "新人立减券"}, {"qtype", "101"}, {"qmoney", "100.00"}}));
                o.record.set("cny_money", plat::formatCents(cents - 10000));
            }
            if (status == 4) world_.keepSampleRefund(o);
            orders_[id] = std::move(o);
        }
    }

    // The account record of a user of the world, or an empty object.
    Value accountUser(const std::string& uid) const {
        if (const WorldAccount* a = world_.accountByUid(uid)) return a->user;
        return Value::object();
    }

    // The traveller who paid, as the guide's screens see them.
    Value payerOf(const SampleOrder& o) const {
        const Value who = accountUser(o.buyer);
        return Value::object({{"uid", o.buyer},
                              {"nickName", who.has("nickName") ? who["nickName"].stringValue() : "游客"},
                              {"hx_id", who["hx_id"].stringValue()},
                              {"area_city", who["area_city"].stringValue()},
                              {"back_order", ""},
                              {"accType", who["accType"].stringValue()},
                              {"icon", who["icon"].stringValue()}});
    }

    // The guide's side shows the sample traveller's orders even before that
    // traveller has looked at them.
    void ensureSampleTravellerOrders(const ModuleCall&) {
        if (ctx_.data) seedFor(kTravellerUid);
    }

    SampleOrder* find(const ModuleCall& c, const std::string& id, bool asGuide) {
        auto it = orders_.find(id);
        if (it == orders_.end()) return nullptr;
        const SampleOrder& o = it->second;
        if (asGuide ? o.guideUid != c.uid : o.buyer != c.uid) return nullptr;
        return &it->second;
    }

    ModuleReply detail(ModuleCall& c, bool asGuide) {
        if (!c.signedIn()) return moduleNoSession();
        if (!c.hasArg("order_id")) return moduleBadArgs();
        // A guide's side shows the orders bought from him; the caller's own
        // traveller orders are made only when he reads as a traveller.
        if (asGuide) {
            ensureSampleTravellerOrders(c);
        } else {
            ensureOwnOrders(c);
        }
        SampleOrder* o = find(c, c.arg("order_id"), asGuide);
        if (!o) return moduleFail("0001", "订单不存在");
        // The payer is the buyer, whoever asks.
        Value payers = Value::array();
        payers.push(payerOf(*o));
        // As of now: the state, and the time left to pay (an expired order counts down no more).
        const KeptOrder kept = KeptOrder::read(*o);
        const Value record = recordNow(*o, kept);
        Value comments = Value::array();
        for (const auto& cm : o->comments.items()) comments.push(world_.ratingShown(*o, cm));
        // Who is insured, by name: the passport numbers stay with the order.
        Value insured = Value::array();
        for (const auto& p : o->insured.items())
            insured.push(Value::object({{"id", p["id"].stringValue()}, {"INSURANCE_NAME", p["INSURANCE_NAME"].stringValue()}}));
        return moduleOk(Value::object({{"ls", record},
                                       {"lsInsurance", insured},
                                       // A coupon that cannot be read is answered as none: the details
                                       // then show no deduction, never one made of it.
                                       {"lsTicket", couponsAsUsed(kept.couponsShown(), o->record.hasMember("pay_status"))},
                                       {"lsComment", comments},
                                       {"lsPay", payers}}));
    }

    ModuleReply setPrice(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        // An amount above 0, as every price is, and no more than an order may come to.
        const auto cents = strictOrderAmount(c.args["price"]);
        SampleOrder* o = find(c, c.arg("orderid"), true);
        if (!o || !cents) return moduleOk(Value::object({{"setPrice", 0}}));
        // Only an order read as unpaid, within its hour to pay: one whose state
        // cannot be read is not rewritten, nor a lapsed one.
        const KeptOrder kept = KeptOrder::read(*o);
        if (!kept.stateRead()) return moduleFail("0001", WorldOrder::kStateUnread);
        if (*kept.state != "0") return moduleOk(Value::object({{"setPrice", 0}}));
        // Its days, amount and hand-offs are what its payment reads: one that
        // cannot be read is not priced anew either.
        if (const char* unread = kept.unpayable()) return moduleFail("0001", unread);
        if (o->expired(world_.now())) return moduleFail("0304", "订单已过期");
        o->record.set("cny_money", plat::formatCents(*cents));
        return moduleOk(Value::object({{"setPrice", 1}}));
    }

    // The record as the screens are answered it: its amount as read, its
    // state and the time left to pay as of now.
    Value recordNow(const SampleOrder& o, const KeptOrder& kept) const {
        const double now = world_.now();
        Value r = KeptOrder::recordShown(o, kept);
        r.set("status", o.statusAt(now));
        r.set("seconds", std::to_string(o.secondsToPay(now)));
        return r;
    }

    // The traveller's own order in the given state as of now, or null.
    SampleOrder* ownInState(ModuleCall& c, const char* status) {
        SampleOrder* o = find(c, c.arg("order_id"), false);
        return o && o->statusAt(world_.now()) == status ? o : nullptr;
    }

    // The coupon an order was booked with (its reading: null for none) goes
    // back to its traveller, unused.
    void giveCouponBack(SampleOrder& o, const Value& coupon) {
        WorldAccount* buyer = world_.accountByUid(o.buyer);
        if (!buyer || !coupon.isObject()) return;
        if (!coupon["qid"].isString() || coupon["qid"].stringValue().empty()) return;
        if (!buyer->coupons.isArray()) buyer->coupons = Value::array();
        for (const auto& held : buyer->coupons.items())
            if (held["qid"].stringValue() == coupon["qid"].stringValue()) return;
        buyer->coupons.push(coupon);
    }

    // Only an unpaid order within its hour to pay is cancelled: a lapsed one
    // stays as it is, listed as lapsed, as it is refused payment.
    ModuleReply cancel(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        SampleOrder* o = find(c, c.arg("order_id"), false);
        if (!o) return moduleFail("0001", "订单不能取消");
        const KeptOrder kept = KeptOrder::read(*o);
        if (!kept.stateRead()) return moduleFail("0001", WorldOrder::kStateUnread);
        const double now = world_.now();
        if (o->statusAt(now) != "0") return moduleFail("0001", "订单不能取消");
        if (o->expired(now)) return moduleFail("0304", "订单已过期");
        // The days it holds go free with it: days that cannot be read stay held by it.
        if (!kept.days) return moduleFail("0001", kDaysUnread);
        // Its coupon goes back: one that cannot be read is given back to no one.
        if (!kept.coupon) return moduleFail("0001", kCouponUnread);
        // A hand-off may have been confirmed: an order whose hand-offs cannot be read is not removed.
        if (!kept.payments) return moduleFail("0001", kPaymentsUnread);
        giveCouponBack(*o, *kept.coupon);
        orders_.erase(c.arg("order_id"));
        return moduleOk();
    }

    // The refund due now under the policy the order was booked under
    // (SampleWorld::refundQuoteAsOf); once refunded, what it was refunded by.
    // Null when it cannot be computed, or its kept quote cannot be read: the
    // refund is then refused, never quoted as nothing.
    Value quoteOf(const SampleOrder& o, const KeptOrder& kept) const {
        if (!o.refundQuote.isNull()) return kept.refundQuote ? *kept.refundQuote : Value();
        return world_.refundQuoteAsOf(o, kept, DayKey::of(world_.now()));
    }

    ModuleReply refundQuote(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        SampleOrder* o = ownInState(c, "1");
        if (!o) o = refundOnRecord(c);
        if (!o) return moduleFail("0001", "订单不能退款");
        const KeptOrder kept = KeptOrder::read(*o);
        // A state, flag or refund day that cannot be read, or a recorded state
        // that cannot (a trip ended or a refund settled): nothing is quoted for it.
        if (!kept.stateRead()) return moduleFail("0001", WorldOrder::kStateUnread);
        if (!kept.refundQuote) return moduleFail("0001", kRefundUnread);
        if (const char* refused = quoteRefused(*o, kept)) return moduleFail("0001", refused);
        const Value quote = quoteOf(*o, kept);
        if (!quote.isObject()) return moduleFail("0001", "订单金额无法退款");
        return moduleOk(quote);
    }

    // What a quote made afresh needs and cannot read: its days (a kept quote needs none).
    static const char* quoteRefused(const SampleOrder& o, const KeptOrder& kept) {
        if (o.refundQuote.isNull() && !kept.days) return kDaysUnread;
        return nullptr;
    }

    // An order whose refund is applied for or done, seen by its traveller or
    // its guide: the refund information screens ask for its quote too.
    // One whose state or flags cannot be read is found too, so that the
    // quote refuses it as such (never a quote made of what cannot be read).
    SampleOrder* refundOnRecord(ModuleCall& c) {
        for (bool asGuide : {false, true}) {
            SampleOrder* o = find(c, c.arg("order_id"), asGuide);
            if (!o) continue;
            if (!o->stateKnown() || keptStateOf(*o) == "4" || o->refundApplied()) return o;
        }
        return nullptr;
    }

    ModuleReply refund(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        SampleOrder* o = find(c, c.arg("order_id"), false);
        if (!o) return moduleFail("0001", "订单不能退款");
        const KeptOrder kept = KeptOrder::read(*o);
        if (!kept.stateRead()) return moduleFail("0001", WorldOrder::kStateUnread);
        if (o->statusAt(world_.now()) != "1" || *kept.refundApplied) return moduleFail("0001", "订单不能退款");
        if (!kept.refundQuote) return moduleFail("0001", kRefundUnread);
        if (const char* refused = quoteRefused(*o, kept)) return moduleFail("0001", refused);
        const Value quote = quoteOf(*o, kept);
        if (!quote.isObject()) return moduleFail("0001", "订单金额无法退款");
        if (quote["type"].stringValue() == "3") return moduleFail("0001", "根据退订政策不能退款");
        // A refund of the whole gives its coupon back: one that cannot be read is given to no one.
        const bool whole = keptOrderAmount(quote["moeny"]) == kept.amount;
        if (whole && !kept.coupon) return moduleFail("0001", kCouponUnread);
        // The refund is the quoted amount, kept with the order as it was
        // quoted; the world settles it after the day it was applied for.
        o->refundQuote = quote;
        o->refundDay = plat::formatDate(world_.now(), "yyyyMMdd");
        o->record.set("is_confirm_payment", "2");
        o->record.set("back_money", quote["moeny"]);
        if (whole) giveCouponBack(*o, *kept.coupon);
        return moduleOk();
    }

    // The tab an order is listed under by its state as of now: to pay, under
    // way (paid, a refund applied for among them), ended (to rate, done or
    // refunded).
    static int tabOf(const std::string& status) {
        if (status == "0") return 0;
        if (status == "1") return 1;
        return 2;
    }

    // What a row says of its trip, after its first day ("yyyyMMdd" written
    // "yyyy-MM-dd"), by where today stands on its days: before the first it
    // will start, from the first to the last it is under way, after the last
    // it is gone, as the first screens' lists say of their ended trips; a
    // refunded one was refunded. An unpaid order never travels: it will start
    // while its first day is to come, and once that day is here (lapsed) its
    // first day is said alone. Days that cannot be read are said to be so.
    static std::string tripText(const KeptOrder& kept, const std::string& status, double now) {
        const std::string first = kept.firstDay();
        if (first.empty()) return kDaysUnread;
        const std::string day = shownDay(first);
        if (status == "4") return day + "的旅行已退款";
        const std::string today = plat::formatDate(now, "yyyyMMdd");
        if (status == "0") return first >= today ? day + "将开始的旅行" : day;
        if (status == "2" || status == "3" || kept.days->back().key() < today) return day + "去过的旅程";
        if (first > today) return day + "将开始的旅行";
        return day + "开始的旅行进行中";
    }

    // The order lists. The screens name the account in the address; the web
    // view carries the program's session, and only that account's own list is
    // answered: any other asker gets the lapsed-session answer.
    ModuleReply listPage(ModuleCall& c, bool asGuide) {
        namespace pg = sample::pages;
        const std::string uid = c.query.count("uid") ? c.query.at("uid") : "";
        if (!c.isOwnAccount(uid)) return moduleNoSession();
        const std::string tabText = c.query.count("tabIndex") ? c.query.at("tabIndex") : "0";
        const int tab = (tabText == "1" || tabText == "2") ? tabText[0] - '0' : 0;
        if (!asGuide) ensureOwnOrders(c);
        if (asGuide) ensureSampleTravellerOrders(c);
        const char* names[] = {"待付款", "进行中", "已完成"};
        const std::string base = asGuide ? "/Guide15/queryServerOrder" : "/personal/queryOrderList";
        std::string body = "<p class=\"bar\">";
        for (int i = 0; i < 3; ++i)
            body += "<a class=\"btn" + std::string(i == tab ? "" : " ghost") + "\" href=\"" + base +
                    "?uid=" + plat::percentEncode(uid) + "&tabIndex=" + std::to_string(i) + "\">" + names[i] + "</a> ";
        body += "</p><ul class=\"list\">";
        int shown = 0;
        const double now = world_.now();
        for (const auto* listed : asGuide ? world_.ordersServedBy(uid) : world_.ordersBoughtBy(uid)) {
            const auto& [id, o] = *listed;
            const std::string status = o.statusAt(now);
            // One whose state cannot be read is under no tab: it has none of their states.
            if (status.empty() || tabOf(status) != tab) continue;
            ++shown;
            const KeptOrder kept = KeptOrder::read(o);
            const Value r = recordNow(o, kept);
            const std::string detail =
                Value::object({{"order_type", r["order_type"]}, {"id", r["id"]}}).toJson();
            std::string row = pg::action("orderDetail", detail,
                                         "<span class=\"order-head\"><span class=\"name\">订单 " + pg::escape(id) +
                                             "</span><span class=\"price\">￥" + pg::escape(kept.amountShown()) +
                                             "</span></span><span class=\"muted\">" +
                                             pg::escape(tripText(kept, status, now)) +
                                             (o.expired(now) ? " · <span class=\"price\">已过期</span>" : "") + "</span>",
                                         "row");
            row += "<span class=\"acts\">";
            if (asGuide) {
                row += pg::action("chatWithYouKe", payerOf(o).toJson(), "联系游客", "btn");
            } else {
                Value guide = Value::object({{"uid", r["uid"]}, {"hx_id", r["hx_id"]}, {"realName", r["realName"]},
                                             {"area_city", r["area_city"]}, {"back_order", r["back_order"]},
                                             {"accType", r["accType"]}, {"icon", r["icon"]}});
                row += pg::action("chatWithXiao9", guide.toJson(), "联系导游", "btn");
                if (status == "0" && !o.expired(now) && !kept.unpayable())
                    row += " " + pg::action("goToPay",
                                            Value::object({{"orderid", r["id"]}, {"cny_money", kept.amountShown()}}).toJson(),
                                            "去付款", "btn");
            }

            if (!asGuide && status == "2") row += " " + pg::action("goToComment", ratingTarget(r), "去评价", "btn");
            row += itineraryAction(o, r, asGuide, now);
            if (status == "4" || (status == "1" && kept.refundApplied == true))
                row += " " + pg::action("tuiKuanXinXi",
                                        Value::object({{"orderid", r["id"]}, {"status", status}, {"order_type", r["order_type"]}})
                                            .toJson(),
                                        "退款信息", "btn");
            body += "<li class=\"order\">" + row + "</span></li>";
        }
        if (shown == 0) body += "<li class=\"muted\">暂无订单</li>";
        body += "</ul>";
        return moduleHtml(pg::document("我的订单", body, "", false));
    }

    // ---- rating ----

    // What the list's "去评价" hands the rating screen: a guide-service order
    // names the guide ("tag" 1), a featured line the line and, as "id", its guide.
    static std::string ratingTarget(const Value& r) {
        const Value content = Value::parse(r["content"].stringValue()).value_or(Value::object());
        if (r["order_type"].stringValue() == "3") {
            const Value& line = content["gameInfo"][size_t(0)];
            return Value::object({{"tag", "2"},
                                  {"coverIMG", line["coverIMG"].stringValue()},
                                  {"name", line["name"].stringValue()},
                                  {"country", line["conntry"].stringValue()},
                                  {"area_name", line["city"].stringValue()},
                                  {"day", line["day"].stringValue()},
                                  {"id", r["uid"]},
                                  {"orderid", r["id"]}})
                .toJson();
        }
        return Value::object({{"tag", "1"},
                              {"icon", r["icon"]},
                              {"realName", r["realName"]},
                              {"country", content["city"]["country"].stringValue()},
                              {"area_name", content["city"]["area_name"].stringValue()},
                              {"present_content", r["present_content"]},
                              {"uid", r["uid"]},
                              {"orderid", r["id"]}})
            .toJson();
    }

    // Only the buyer rates, once, an order that waits for it ("2"); the order
    // is then done ("3") and its detail shows the comment.
    ModuleReply addComment(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        ensureOwnOrders(c);
        const std::string kind = c.arg("com_type");
        const std::string level = c.arg("com_level");
        const std::string text = c.arg("com_content");
        char* end = nullptr;
        const double score = level.empty() ? -1 : std::strtod(level.c_str(), &end);
        if ((kind != "1" && kind != "2") || !end || *end != '\0' || !(score >= 0 && score <= 5) || text.empty() ||
            plat::utf16Length(text) > 500)
            return moduleBadArgs();
        SampleOrder* o = find(c, c.arg("com_type_id"), false);
        if (!o || o->statusAt(world_.now()) != "2" || c.arg("com_ow") != o->guideUid) return moduleFail("0001", "订单不能评价");
        std::vector<std::string> pictures;
        const std::string imgs = c.arg("com_imgs");
        if (!imgs.empty())
            for (const auto& sent : plat::componentsSeparatedBy(imgs, ",")) {
                // What "/fs/upload" answered the buyer: an upload of the buyer's, by its address or its name.
                const auto name = world_.ownUpload(sent, c.uid);
                if (!name) return moduleBadArgs();
                pictures.push_back(world_.pictureAddress(*name));
            }
        // Who rated is the order's traveller, shown under the account's name and avatar of the day.
        o->comments = Value::array();
        o->comments.push(SampleWorld::personsRating(Value::object({{"com_createDate", std::to_string(int64_t(world_.now()) * 1000)},
                                                                   {"com_level", level},
                                                                   {"com_content", text},
                                                                   {"com_imgs", plat::join(pictures, ",")}})));
        o->record.set("status", "3");
        return moduleOk();
    }

    // ---- services with pictures, flights and the done order's comment ----

    // The guide's walking service (with pictures) and the first pick-up or
    // drop-off service, or the first two offers when there is none.
    Value orderServices(const std::string& guideUid) const {
        Value services = Value::array();
        const Value offers = world_.bookableOffers(guideUid);
        for (const auto& s : offers.items()) {
            const int64_t type = s["SERVICE_TYPE"].intValue();
            const bool pickUp = type >= 41 && type <= 44;
            if (services.count() == 0 && !pickUp) {
                Value walk = s;
                if (walk["SERVICE_IMG"].stringValue().empty()) {
                    const std::string base = ctx_.host + "/pic/service/" + s["ID"].stringValue();
                    walk.set("SERVICE_IMG", base + "_1.jpg," + base + "_2.jpg," + base + "_3.jpg," + base + "_4.jpg");
                }
                services.push(walk);
            } else if (services.count() == 1 && pickUp) {
                services.push(s);
            }
        }
        if (services.count() < 2)
            for (const auto& s : offers.items())
                if (services.count() < 2) services.push(s);
        return services;
    }

    void addFlightAndComment(SampleOrder& o, const Value& services) {
        Value flights = Value::array();
        for (const auto& s : services.items()) {
            const int64_t type = s["SERVICE_TYPE"].intValue();
            if (type >= 41 && type <= 44) flights.push(s["ID"].stringValue() + ",东方航空MU5101");
        }
        o.record.set("fligt", flights.toJson());
        if (keptStateOf(o) != "3") return;  // only a finished trip is rated
        const std::string id = o.record["id"].stringValue();
        const std::string base = ctx_.host + "/pic/comment/order" + id;
        // Shown to the buyer under its name and avatar of the day (SampleWorld::ratingShown).
        o.comments.push(SampleWorld::sampleRating(
            o.buyer, Value::object({{"com_createDate", std::to_string(int64_t(world_.now()) * 1000)},
                                    {"com_level", "4.5"},
                                    {"com_content", "导游很热情，接机准时，行程安排得很周到。"},
                                    {"com_imgs", base + "_1.jpg," + base + "_2.jpg"}})));
    }

    // Only the buyer changes the flights, and only with a list of texts.
    ModuleReply setFlight(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        SampleOrder* o = find(c, c.arg("orderid"), false);
        if (!o) return moduleFail("0001", "订单不存在");
        const Value& fligt = c.args["fligt"];
        if (!fligt.isArray()) return moduleBadArgs();
        Value kept = Value::array();
        for (const auto& f : fligt.items()) {
            if (!f.isString()) return moduleBadArgs();
            if (auto refused = refuseOverLong(f.stringValue(), {"fligt", 100, "航班信息"})) return *refused;
            kept.push(f);
        }
        o->record.set("fligt", kept.toJson());
        return moduleOk();
    }

    // ---- itineraries ----

    // A paid order, travelled or not, has an itinerary; an unpaid or refunded one none.
    static bool plannable(const Value& order) {
        const std::string s = order["status"].stringValue();
        return s == "1" || s == "2" || s == "3";
    }

    // Booked for pick-ups or drop-offs alone: no featured line, and every
    // service a transfer. A guided service (or a line) is booked on each of
    // the order's days, so with one beside it no day is a transfer's alone.
    static bool transfersAlone(const Value& order) {
        auto content = Value::parse(order["content"].stringValue()).value_or(Value());
        if (content["gameInfo"].count() > 0) return false;
        bool transfer = false;
        for (const auto& s : content["serviceList"].items()) {
            if (!rules::isPickUp(s)) return false;
            transfer = true;
        }
        return transfer;
    }

    // The days of a first-screens order booked for a pick-up or drop-off
    // alone: named by "serve_pp_date" and by neither day service's list.
    // Nothing when one of its lists cannot be read.
    static std::optional<std::set<DayKey>> transferOnlyDays(const Value& r) {
        std::set<DayKey> out;
        for (const char* key : {"serve_pp_date", "tp_run_date", "tp_car_date"}) {
            const Value& list = r[key];
            if (list.isNull() || (list.isString() && list.stringValue().empty())) continue;
            const auto days = list.isString() ? readDayList(list.stringValue()) : std::nullopt;
            if (!days) return std::nullopt;
            for (const auto& d : *days)
                if (key == std::string_view("serve_pp_date")) out.insert(d);
                else out.erase(d);
        }
        return out;
    }

    // The days as written, else one empty day for each day the order holds,
    // in date order. A day booked for a pick-up or drop-off alone is a
    // transfer day: a first-screens order names its days by service; on the
    // current screens a transfer is booked with the trip, on its first day,
    // which is the transfer's alone only when the order holds nothing else.
    // Nothing when the order's days cannot be read.
    std::optional<Value> itineraryDays(const SampleOrder& o) const {
        const std::string id = o.record["id"].stringValue();
        auto it = itineraries_.find(id);
        if (it != itineraries_.end()) return it->second;
        const auto held = SampleWorld::keptDaysOf(o);
        if (!held) return std::nullopt;
        const Value& r = o.record;
        std::set<DayKey> transfers;
        if (r.has("serve_pp_date") || r.has("tp_run_date") || r.has("tp_car_date")) {
            auto named = transferOnlyDays(r);
            if (!named) return std::nullopt;
            transfers = std::move(*named);
        } else if (transfersAlone(r) && !held->empty()) {
            transfers.insert(held->front());
        }
        Value days = Value::array();
        for (size_t k = 0; k < held->size(); ++k) {
            const bool transfer = transfers.count((*held)[k]) > 0;
            days.push(Value::object({{"id", id + std::to_string(100 + k)},
                                     {"order_id", id},
                                     {"travel_date", (*held)[k].key()},
                                     {"travel_content", transfer ? "接/送机" : ""},
                                     {"travel_status", "0"},
                                     {"travel_type", transfer ? 0 : 1}}));
        }
        return days;
    }

    // The order a call may read: the caller's as traveller or as guide.
    SampleOrder* readable(ModuleCall& c, const std::string& id) {
        SampleOrder* o = find(c, id, false);
        return o ? o : find(c, id, true);
    }

    ModuleReply itinerary(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        if (!c.hasArg("order_id")) return moduleBadArgs();
        ensureOwnOrders(c);
        SampleOrder* o = readable(c, c.arg("order_id"));
        // Its state as every path reads it: one whose flags or refund day cannot be read has none.
        const auto state = o && o->stateKnown() ? keptStateOf(*o) : std::nullopt;
        if (!state || !plannable(Value::object({{"status", *state}}))) return moduleFail("0001", "订单不存在");
        const auto days = itineraryDays(*o);
        if (!days) return moduleFail("0001", kDaysUnread);
        return moduleOk(*days);
    }

    // The order of a sent day list, when every day names the same one.
    static std::string orderOfDays(const Value& list) {
        if (!list.isArray() || list.count() == 0) return "";
        const std::string id = list[size_t(0)]["order_id"].stringValue();
        for (const auto& d : list.items())
            if (!d.isObject() || d["order_id"].stringValue() != id) return "";
        return id;
    }

    // The sent days are the order's days (same ids, dates and kinds, in order).
    static bool sameDayFrame(const Value& sent, const Value& days) {
        if (sent.count() != days.count()) return false;
        for (size_t i = 0; i < days.count(); ++i) {
            if (sent[i]["id"].stringValue() != days[i]["id"].stringValue()) return false;
            // Each day in the one spelling the order's days are answered in.
            const auto day = DayKey::readValue(sent[i]["travel_date"]);
            if (!day || day->key() != days[i]["travel_date"].stringValue()) return false;
        }
        for (size_t i = 0; i < days.count(); ++i)
            if (sent[i]["travel_type"].intValue() != days[i]["travel_type"].intValue()) return false;
        return true;
    }

    // A day of at most kMaxItemsPerDay items of at most 70 units each.
    static bool itemsValid(const Value& day) {
        if (day["travel_type"].intValue() == 0) return true;
        const auto items = plat::componentsSeparatedBy(day["travel_content"].stringValue(), "☠");
        if (items.size() > kMaxItemsPerDay) return false;
        for (const auto& item : items)
            if (item.empty() || plat::utf16Length(item) > 70) return false;
        return true;
    }
    static constexpr size_t kMaxItemsPerDay = 20;

    ModuleReply writeItinerary(ModuleCall& c, bool first) {
        if (!c.signedIn()) return moduleNoSession();
        const Value& sent = c.args["respBody"];
        const std::string id = orderOfDays(sent);
        SampleOrder* o = id.empty() ? nullptr : find(c, id, true);  // only the order's guide
        if (!o) return moduleFail("0001", "订单不存在");
        // Not for an order under refund, refunded or whose trip is over.
        if (!o->itineraryOpen(world_.now())) return moduleFail("0001", "订单不能制定行程");
        const std::string state = o->record["travel_status"].stringValue();
        if (first ? !o->record["itinerary_id"].stringValue().empty() : state != "2")
            return moduleFail("0001", first ? "行程已制定" : "行程不可修改");
        const auto framed = itineraryDays(*o);
        if (!framed) return moduleFail("0001", kDaysUnread);
        const Value& days = *framed;
        if (!sameDayFrame(sent, days)) return moduleBadArgs();
        Value stored = Value::array();
        for (size_t i = 0; i < days.count(); ++i) {
            if (!itemsValid(sent[i])) return moduleBadArgs();
            Value day = days[i];
            day.set("travel_content", sent[i]["travel_type"].intValue() == 0 ? Value("接/送机") : sent[i]["travel_content"]);
            day.set("travel_status", "1");
            stored.push(std::move(day));
        }
        itineraries_[id] = stored;
        o->record.set("itinerary_id", days.count() ? days[size_t(0)]["id"].stringValue() : id);
        o->record.set("travel_status", "1");
        return moduleOk();
    }

    ModuleReply answerItinerary(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        const Value& sent = c.args["respBody"];
        const std::string id = orderOfDays(sent);
        SampleOrder* o = id.empty() ? nullptr : find(c, id, false);  // only the order's traveller
        if (!o || o->record["travel_status"].stringValue() != "1") return moduleFail("0001", "行程不可操作");
        const std::string answer = sent[size_t(0)]["travel_status"].stringValue();
        if (answer != "2" && answer != "3") return moduleBadArgs();
        for (const auto& d : sent.items())
            if (d["travel_status"].stringValue() != answer) return moduleBadArgs();
        Value& days = itineraries_[id];
        if (!sameDayFrame(sent, days)) return moduleBadArgs();
        for (auto& d : days.mutableItems()) d.set("travel_status", answer);
        o->record.set("travel_status", answer);
        return moduleOk();
    }

    // The list row's itinerary button, if the order has one for this side:
    // the guide's "制定行程" and "修改行程" only where the itinerary can be written.
    static std::string itineraryAction(const SampleOrder& o, const Value& r, bool asGuide, double now) {
        namespace pg = sample::pages;
        if (!plannable(r)) return "";
        const bool written = !r["itinerary_id"].stringValue().empty();
        const std::string order = Value::object({{"id", r["id"]},
                                                 {"status", r["status"]},
                                                 {"order_type", r["order_type"]},
                                                 {"itinerary_id", r["itinerary_id"]},
                                                 {"travel_status", r["travel_status"]}})
                                      .toJson();
        if (!asGuide) return written ? " " + pg::action("chaKanXingCheng", order, "查看行程", "btn") : "";
        if (!written) return o.itineraryOpen(now) ? " " + pg::action("zhiDingXingCheng", order, "制定行程", "btn") : "";
        if (r["travel_status"].stringValue() == "2" && o.itineraryOpen(now))
            return " " + pg::action("xiuGaiXingCheng", order, "修改行程", "btn");
        return " " + pg::action("chaKanXingCheng", order, "查看行程", "btn");
    }

    ModuleContext ctx_;
    std::unique_ptr<SampleWorld> own_;  // only when the server gives no world
    SampleWorld& world_;
    RecordMap<SampleOrder>& orders_;
    RecordMap<Value>& itineraries_;  // order id: its written days
};

}  // namespace

std::unique_ptr<SampleModule> makeOrdersModule(const ModuleContext& ctx) { return std::make_unique<OrdersModule>(ctx); }

void seedOrders(const ModuleContext& ctx, const std::string& buyerUid) {
    if (ctx.world) OrdersModule(ctx).seedFor(buyerUid);
}

}  // namespace sample
