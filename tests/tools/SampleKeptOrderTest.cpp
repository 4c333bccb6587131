// Every path that reads a kept order reads it one way (KeptOrder): an order
// damaged by hand while the server was stopped is named at the next start
// with every member it cannot be read in, once; a path that needs such a
// member refuses, a list shows an amount it cannot read as "--", an order
// whose state cannot be read is under no state, and nothing kept is lost.
// A lapsed order is kept and listed as lapsed, never cancelled.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KeptOrder.h"
#include "SampleServer.h"
#include "SampleWorld.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/store/Database.h"
#include "support/OrderListPages.h"
#include "support/SampleKeptWorld.h"
#include "support/SamplePayment.h"
#include "support/SampleOrderCalls.h"
#include "support/SampleWorldCalls.h"

using plat::Value;

namespace {

class SampleKeptOrder : public testsupport::SampleOrderCalls {
protected:
    // The kept order's JSON text as it is in the store.
    std::string keptText(const std::string& id) {
        plat::Database db;
        EXPECT_TRUE(db.open(folder.path() + "/world/" + sample::SampleWorld::kStoreFile));
        auto read = db.prepare("SELECT json FROM records WHERE kind = 'orders' AND key = ?");
        read.bindAll({id});
        return read.step() ? read.text(0) : std::string();
    }

    // The current list's row of the order (its HTML up to the row's end) in
    // any tab of either side; "" when none lists it.
    std::string currentRow(const std::string& session, bool asGuide, const std::string& id, std::string* tab = nullptr) {
        const std::string mark = "订单 " + id + "</span>";
        for (const char* t : {"0", "1", "2"}) {
            const std::string page =
                fetch(std::string(asGuide ? "/Guide15/queryServerOrder?uid=1001" : "/personal/queryOrderList?uid=") +
                          (asGuide ? "" : sample::kTravellerUid) + "&tabIndex=" + t,
                      session)
                    .body;
            const size_t at = page.find(mark);
            if (at == std::string::npos) continue;
            if (tab) *tab = t;
            return page.substr(at, page.find("</li>", at) - at);
        }
        return "";
    }
    static std::string priceOf(const std::string& row) {
        const std::string mark = "<span class=\"price\">￥";
        const size_t at = row.find(mark);
        if (at == std::string::npos) return "";
        const size_t from = at + mark.size();
        return row.substr(from, row.find('<', from) - from);
    }
    // The first generation's rows of the order, on both sides, all pages.
    std::vector<Value> earlierRows(const std::string& traveller, const std::string& guide, const std::string& id) {
        std::vector<Value> rows;
        auto take = [&](const Value& list) {
            for (const auto& r : list.items())
                if (r["id"].stringValue() == id) rows.push_back(r);
        };
        const Value pageArgs = Value::object({{"pageNo", "1"}, {"pageSize", "100"}});
        for (const char* type : {"1", "2", "3", "4"}) {
            Value args = pageArgs;
            args.set("type", type);
            take(post("/order/list?agent=A", args, traveller)["respBody"]);
        }
        take(post("/order/guide/list?agent=A", pageArgs, guide)["respBody"]);
        return rows;
    }

};

auto setRecord(const char* key, Value v) {
    return [key, v](Value& o) {
        Value r = o["record"];
        r.set(key, v);
        o.set("record", r);
    };
}
auto setMember(const char* key, Value v) {
    return [key, v](Value& o) { o.set(key, v); };
}
auto leaveOutOfRecord(const char* key) {
    return [key](Value& o) {
        Value r = Value::object();
        for (const auto& [k, v] : o["record"].members())
            if (k != key) r.set(k, v);
        o.set("record", r);
    };
}
auto both(std::function<void(Value&)> a, std::function<void(Value&)> b) {
    return [a, b](Value& o) {
        a(o);
        b(o);
    };
}

// One table of damaged orders, unpaid (each with a hand-off prepared before
// it was damaged) and paid, through every path that reads an order.
TEST_F(SampleKeptOrder, EveryPathReadsADamagedOrderOneWay) {
    registerAccount("13755500041");
    const std::string traveller = signInToBook();
    struct Damage {
        std::string what;
        std::function<void(Value&)> change;
        std::string raw;                // JSON text put in for "@RAW@"
        bool paid;
        std::vector<std::string> named;  // what the start names it for
        const char* payRefusal = nullptr;     // unpaid: what its payment is refused with
        const char* cancelRefusal = nullptr;  // unpaid: what its cancel is refused with
        std::string shownAmount = "";         // the amount the lists and details show ("": as booked)
    };
    const std::vector<Damage> cases = {
        {"a state no order has", setRecord("status", "paid"), "", false, {"state"}, sample::WorldOrder::kStateUnread,
         sample::WorldOrder::kStateUnread},
        {"a state that is a number", setRecord("status", Value(int64_t(0))), "", false, {"state"},
         sample::WorldOrder::kStateUnread, sample::WorldOrder::kStateUnread},
        {"a making time that is no time", setRecord("createDate", "garbage"), "", false, {"state", "making time"},
         sample::WorldOrder::kStateUnread, sample::WorldOrder::kStateUnread},
        {"a kept day that is no day", setMember("dates", Value::array({"garbage"})), "", false, {"days"}, sample::kDaysUnread,
         sample::kDaysUnread},
        {"kept days as one text", setMember("dates", Value("2027-01-01")), "", false, {"days"}, sample::kDaysUnread,
         sample::kDaysUnread},
        {"a kept day that is a number", setMember("dates", Value::array({Value(int64_t(1))})), "", false, {"days"},
         sample::kDaysUnread, sample::kDaysUnread},
        {"an amount with an exponent", setRecord("cny_money", "@RAW@"), "1e3", false, {"amount"}, sample::kAmountUnpayable,
         nullptr, "--"},
        {"an amount of minus nothing", setRecord("cny_money", "@RAW@"), "-0", false, {"amount"}, sample::kAmountUnpayable,
         nullptr, "--"},
        {"an amount with a third decimal", setRecord("cny_money", "100.005"), "", false, {"amount"},
         sample::kAmountUnpayable, nullptr, "--"},
        {"an amount that is a text", setRecord("cny_money", "abc"), "", false, {"amount"}, sample::kAmountUnpayable, nullptr,
         "--"},
        {"a coupon whose amount cannot be read", setMember("coupons", Value::array({Value::object({{"qid", "9"}, {"qmoney", "99.999"}})})),
         "", false, {"coupon"}, nullptr, sample::kCouponUnread},
        {"a traveller count past any booking", setRecord("tp_run_num", "999"), "", false, {"travellers"}},
        {"a trip count that is no count", setRecord("pp_num", "two"), "", false, {"trips"}},
        // Its held days are what it is read by: a first day kept otherwise is not read.
        {"held days, a first day gone by", setRecord("start_date", day(-3)), "", false, {}},
        {"held days, a first day that is no day", setRecord("start_date", "2027-01-01"), "", false, {"start day"}},
        {"held days, a first day that is a number", setRecord("start_date", Value(int64_t(20270101))), "", false,
         {"start day"}},
        {"a recorded state on an unpaid order that no world records", setMember("settled", "9"), "", false, {"settled"},
         sample::WorldOrder::kStateUnread, sample::WorldOrder::kStateUnread},
        {"a paid order's state left empty", setRecord("status", ""), "", true, {"state"}},
        {"a paid order's day that is no day", setMember("dates", Value::array({"garbage"})), "", true, {"days"}},
        {"a paid order's amount with an exponent", setRecord("cny_money", "@RAW@"), "1e3", true, {"amount"}, nullptr, nullptr,
         "--"},
        {"a paid order's policy without tiers", setMember("policy", Value::object({{"id", "1"}, {"name", "宽松"}, {"tiers", "x"}})),
         "", true, {"policy"}},
        {"a paid order's policy that is a text", setMember("policy", Value("宽松")), "", true, {"policy"}},
        {"a paid order's coupon that is no coupon", setMember("coupons", Value::array({Value("100.00")})), "", true, {"coupon"}},
        {"a paid order's coupon worth nothing", setMember("coupons", Value::array({Value::object({{"qid", "9"}, {"qmoney", "0.00"}})})),
         "", true, {"coupon"}},
        // A recorded state that cannot be read is never taken as its trip ended or its refund settled.
        {"a paid order's recorded state no world records", setMember("settled", "ended"), "", true, {"settled"}},
        {"a paid order's recorded state that is a number", setMember("settled", Value(int64_t(2))), "", true, {"settled"}},
        {"a paid order's first day that is no day", setRecord("start_date", "garbage"), "", true, {"start day"}},
        // A coupon it was booked with, read: the details answer it at its amount in its one written form.
        {"a paid order's coupon kept as a whole number", setMember("coupons", Value::array({Value::object({{"qid", "8"}, {"name", "立减券"}, {"qtype", "101"}, {"qmoney", Value(int64_t(30))}})})),
         "", true, {}},
        // Its flags, as the world writes them (true or false) or not at all.
        {"a sample flag that is a text", setMember("sample", "yes"), "", false, {"sample"}, sample::WorldOrder::kStateUnread,
         sample::WorldOrder::kStateUnread},
        {"a lapsed flag that is a number", setMember("lapsed", Value(int64_t(1))), "", false, {"lapsed"},
         sample::WorldOrder::kStateUnread, sample::WorldOrder::kStateUnread},
        {"a paid order's sample flag that is a text", setMember("sample", "t"), "", true, {"sample"}},
        {"a paid order's lapsed flag that is a text", setMember("lapsed", "yes"), "", true, {"lapsed"}},
        // Its making time, only as the text of its milliseconds.
        {"a making time kept as a huge number", setRecord("createDate", "@RAW@"), "1e20", false, {"state", "making time"},
         sample::WorldOrder::kStateUnread, sample::WorldOrder::kStateUnread},
        {"a making time kept as minus nothing", setRecord("createDate", "@RAW@"), "-0", false, {"state", "making time"},
         sample::WorldOrder::kStateUnread, sample::WorldOrder::kStateUnread},
        {"a paid order's state that is the number 1", setRecord("status", Value(int64_t(1))), "", true, {"state"}},
        {"a paid order's state that is the number 1.0", setRecord("status", "@RAW@"), "1.0", true, {"state"}},
        // An amount only above 0, in its one written form.
        {"an amount of nothing", setRecord("cny_money", "0"), "", false, {"amount"}, sample::kAmountUnpayable, nullptr, "--"},
        {"an amount with a leading nought", setRecord("cny_money", "007"), "", false, {"amount"}, sample::kAmountUnpayable,
         nullptr, "--"},
        {"a paid order's amount of nothing", setRecord("cny_money", "0.00"), "", true, {"amount"}, nullptr, nullptr, "--"},
        // Counts and days as read: "--" wherever one cannot be.
        {"a day count past any booking", setRecord("days", "99999"), "", false, {"day count"}},
        {"a paid order's traveller count that is no count", setRecord("tp_run_num", "two"), "", true, {"travellers"}},
        {"a paid order's day count that is negative", setRecord("days", "-2"), "", true, {"day count"}},
        // Coupons, hand-offs, a quote and a refund day kept as no path writes them.
        {"coupons that are no list", setMember("coupons", Value::object({{"qid", "9"}, {"qmoney", "30.00"}})), "", false,
         {"coupon"}, nullptr, sample::kCouponUnread},
        {"a paid order's coupons that are a text", setMember("coupons", Value("30.00")), "", true, {"coupon"}},
        // An unpaid order's hand-offs may have paid it: one that cannot be read is in no state. A paid
        // order's in a list are read by the paths that read them (the start names no list only).
        {"hand-offs that are no hand-offs", setMember("payments", Value::array({Value("confirm")})), "", false,
         {"payments"}, sample::WorldOrder::kStateUnread, sample::WorldOrder::kStateUnread},
        {"hand-offs that are no list", setMember("payments", Value("paid")), "", false, {"payments"},
         sample::WorldOrder::kStateUnread, sample::WorldOrder::kStateUnread},
        {"a paid order's hand-offs that are no list", setMember("payments", Value("paid")), "", true, {"payments"}},
        // Beside no refund applied for, a kept refund day or quote is a contradiction too.
        {"a paid order's refund day that is no day", setMember("refundDay", "zzz"), "", true,
         {"refund applied", "refund day"}},
        {"a paid order's refund quote that is no amount",
         setMember("refundQuote", Value::object({{"cny_money", "abc"}, {"moeny", "abc"}, {"type", "0"}})), "", true,
         {"refund applied", "refund quote"}},
        // Whether its refund was applied for, only as the paths write it ("0", "2").
        {"a refund flag that is the number 2", setRecord("is_confirm_payment", Value(int64_t(2))), "", false,
         {"refund applied"}, sample::WorldOrder::kStateUnread, sample::WorldOrder::kStateUnread},
        {"a paid order's refund flag that is the number 2", setRecord("is_confirm_payment", Value(int64_t(2))), "", true,
         {"refund applied"}},
        {"a paid order's refund flag that is a text no path writes", setRecord("is_confirm_payment", "yes"), "", true,
         {"refund applied"}},
        // A refund applied for whose day or flags cannot be read is quoted to no one.
        {"a refund applied for, its refund day no day",
         both(setRecord("is_confirm_payment", "2"), setMember("refundDay", "zzz")), "", true, {"refund day"}},
        {"a refund applied for, its sample flag a text",
         both(setRecord("is_confirm_payment", "2"), setMember("sample", "yes")), "", true, {"sample"}},
        // A refund's day or quote kept beside no flag: no "no refund", which a refund made afresh would write over.
        {"a refund day kept, its flag left out", both(leaveOutOfRecord("is_confirm_payment"), setMember("refundDay", day(0))),
         "", true, {"refund applied"}},
        {"a refund quote kept, its flag null",
         both(setRecord("is_confirm_payment", Value()),
              setMember("refundQuote", Value::object({{"cny_money", "100.00"}, {"moeny", "50.00"}, {"type", "0"}}))),
         "", true, {"refund applied"}},
        {"a paid order's refund quote of nothing",
         setMember("refundQuote", Value::object({{"cny_money", "0.00"}, {"moeny", "0.00"}, {"type", "0"}})), "", true,
         {"refund applied", "refund quote"}},
    };
    const int firstAhead = 40;
    std::vector<std::string> ids, handoffs;
    for (size_t i = 0; i < cases.size(); ++i) {
        ids.push_back(order(traveller, firstAhead + int(i)));
        if (cases[i].paid) {
            pay(traveller, ids.back());
            handoffs.push_back("");
        } else {
            handoffs.push_back(prepared(traveller, ids.back()));
        }
    }
    std::vector<std::string> booked;  // each amount as the paths answered it
    for (const auto& id : ids)
        booked.push_back(post("/personal/queryOrderdetail", Value::object({{"order_id", id}}), traveller)["respBody"]["ls"]["cny_money"].stringValue());
    server->stop();
    server.reset();
    for (size_t i = 0; i < cases.size(); ++i) damage(ids[i], cases[i].change, cases[i].raw);
    std::vector<std::string> planted;
    for (const auto& id : ids) planted.push_back(keptText(id));

    testing::internal::CaptureStderr();
    start();
    const std::string mine = signInToBook();  // the kept world is read at the first call
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string guide = (logIn(sample::kGuidePhone), lastCookie);
    // A few named one a line with all they cannot be read in, the rest counted.
    const auto told = testsupport::unreadOrdersSaid(said);
    EXPECT_LE(told.named.size(), sample::SampleWorld::kUnreadOrdersNamed) << said;
    std::vector<std::string> damaged;
    for (size_t i = 0; i < cases.size(); ++i)
        if (!cases[i].named.empty()) damaged.push_back(ids[i]);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Damage& c = cases[i];
        const std::string& id = ids[i];
        SCOPED_TRACE(c.what + " (order " + id + ")");
        EXPECT_EQ(told.toldWith(id, c.named, damaged), !c.named.empty()) << said;
        EXPECT_EQ(said.find(id), said.rfind(id)) << said;
        const std::string first = c.named.empty() ? "" : c.named.front();

        // What decides its state as of now: its state, the state recorded, its flags, its refund's flag
        // and day, and, unpaid, its hand-offs.
        const bool stateUnread = first == "state" || first == "settled" || first == "sample" || first == "lapsed" ||
                                 first == "refund day" || first == "refund applied" || (first == "payments" && !c.paid);
        const std::string shown = c.shownAmount.empty() ? booked[i] : c.shownAmount;
        // The current lists of both sides: under no tab when its state cannot be read; else the amount as read.
        for (bool asGuide : {false, true}) {
            std::string tab;
            const std::string row = currentRow(asGuide ? guide : mine, asGuide, id, &tab);
            if (stateUnread) {
                EXPECT_EQ(row, "") << asGuide;
                continue;
            }
            ASSERT_NE(row, "") << asGuide;
            EXPECT_EQ(tab, c.paid ? "1" : "0");
            EXPECT_EQ(priceOf(row), shown) << row;
            EXPECT_EQ(row.find(sample::kDaysUnread) != std::string::npos, first == "days") << row;
            // The trip's first day is its first held day.
            if (first != "days") EXPECT_NE(row.find(dashed(firstAhead + int(i)) + "将开始的旅行"), std::string::npos) << row;
            if (!asGuide) EXPECT_EQ(row.find("goToPay") != std::string::npos, !c.paid && !c.payRefusal) << row;
        }
        // The first generation's lists of both sides.
        const std::vector<Value> earlier = earlierRows(mine, guide, id);
        if (stateUnread) EXPECT_TRUE(earlier.empty());
        else EXPECT_FALSE(earlier.empty());
        for (const auto& r : earlier) {
            EXPECT_EQ(r["cny_money"], shown) << r.toJson();
            EXPECT_EQ(r["tp_run_num"], first == "travellers" ? "--" : "2") << r.toJson();
        }
        // The detail: its amount and counts as read, as the lists show them.
        const Value detail = post("/personal/queryOrderdetail", Value::object({{"order_id", id}}), mine)["respBody"];
        const Value& ls = detail["ls"];
        EXPECT_EQ(ls["cny_money"], shown);
        EXPECT_EQ(ls["tp_run_num"], first == "travellers" ? "--" : "2") << ls.toJson();
        EXPECT_EQ(ls["days"], first == "day count" ? "--" : "1") << ls.toJson();
        // Its coupon: one that cannot be read is answered as none, never as an amount.
        const Value keptCoupons = Value::parse(planted[i]).value()["coupons"];
        if (first == "coupon" || keptCoupons.count() == 0) {
            EXPECT_EQ(detail["lsTicket"], Value::array()) << detail.toJson();
        } else {
            Value read = keptCoupons[size_t(0)];
            read.set("qmoney", "30.00");
            EXPECT_EQ(detail["lsTicket"], Value::array({read})) << detail.toJson();
        }
        if (stateUnread) EXPECT_EQ(ls["status"], "");
        // A refund flag that cannot be read is answered as none the screens take for a refund.
        if (first == "refund applied") EXPECT_EQ(ls["is_confirm_payment"], "--") << ls.toJson();
        // Its hour to pay runs from its making to its first held day.
        if (!c.paid) EXPECT_EQ(ls["seconds"].intValue() > 0, !stateUnread) << ls.toJson();

        if (!c.paid) {
            // Payment: both preparations, the hand-off made before and the results of both generations.
            for (const char* path : {"/pay/prepaywx", "/pay/prepayali"}) {
                const Value answer = post(path, Value::object({{"orderid", id}}), mine);
                EXPECT_EQ(answer["errCode"], c.payRefusal ? "0001" : "0000") << path << answer.toJson();
                if (c.payRefusal) EXPECT_EQ(answer["msg"], c.payRefusal);
            }
            if (c.payRefusal) {
                testsupport::answerOnServicePage(server->hostPort(), handoffs[i]);
                for (const char* path : {"/order15/getPayResult", "/order/getPayResult?agent=A"}) {
                    const Value answer = post(path, Value::object({{"order_id", id}}), mine);
                    EXPECT_EQ(answer["errCode"], "0001") << path << answer.toJson();
                    EXPECT_EQ(answer["msg"], c.payRefusal);
                }
            }
            if (c.cancelRefusal) {
                const Value answer = post("/personal/cancelOrder", Value::object({{"order_id", id}}), mine);
                EXPECT_EQ(answer["errCode"], "0001") << answer.toJson();
                EXPECT_EQ(answer["msg"], c.cancelRefusal);
            }
            // The guide's price change reads what its payment reads.
            if (c.payRefusal) {
                const Value answer =
                    post("/order15/setPrice", Value::object({{"orderid", id}, {"price", "500"}}), guide);
                EXPECT_EQ(answer["errCode"], "0001") << answer.toJson();
                EXPECT_EQ(answer["msg"], c.payRefusal);
            }
            // Told of its hand-off, an order that cannot be paid keeps all it kept.
            if (c.payRefusal || c.cancelRefusal) {
                const Value kept = world()["orders"][id];
                const Value was = Value::parse(planted[i]).value();
                EXPECT_EQ(kept["record"], was["record"]);
                if (c.payRefusal) EXPECT_EQ(kept["payments"].toJson(), was["payments"].toJson());
            }
            // Coupons kept as no list stay so through every write (a hand-off prepared among them).
            EXPECT_EQ(world()["orders"][id]["coupons"].toJson(), Value::parse(planted[i]).value()["coupons"].toJson());
        } else {
            // Its pay result, as read (its counts as the detail answers them).
            const Value result = post("/order15/getPayResult", Value::object({{"order_id", id}}), mine);
            if (stateUnread) {
                EXPECT_EQ(result["errCode"], "0001") << result.toJson();
            } else {
                EXPECT_EQ(result["errCode"], "0000") << result.toJson();
                EXPECT_EQ(result["respBody"]["PAY_RESULT"]["cny_money"], shown);
                EXPECT_EQ(result["respBody"]["PAY_RESULT"]["tp_run_num"], first == "travellers" ? "--" : "2");
                EXPECT_EQ(result["respBody"]["PAY_RESULT"]["days"], first == "day count" ? "--" : "1");
            }
            // Its refund, quoted and made, and its itinerary: refused unless all they read is read.
            const bool others = first == "coupon" || first == "start day" || first.empty() || first == "payments" ||
                                first == "day count" || first == "travellers";
            const bool quoted = others;
            const Value quote = post("/personal/queryBackMoeny?agent=A", Value::object({{"order_id", id}}), mine);
            EXPECT_EQ(quote["errCode"], quoted ? "0000" : "0001") << quote.toJson();
            if (first == "settled" || stateUnread) EXPECT_EQ(quote["msg"], sample::WorldOrder::kStateUnread);
            if (first == "refund quote") EXPECT_EQ(quote["msg"], sample::kRefundUnread);
            if (first == "days") EXPECT_EQ(quote["msg"], sample::kDaysUnread);
            // The guide's refund information reads it the same way.
            const Value guides = post("/personal/queryBackMoeny?agent=A", Value::object({{"order_id", id}}), guide);
            if (stateUnread) EXPECT_EQ(guides["msg"], sample::WorldOrder::kStateUnread) << guides.toJson();
            // Refused but where all it reads is read (made last: it changes the order).
            const Value refund = post("/personal/backMoenyDo?agent=A", Value::object({{"order_id", id}}), mine);
            const bool refunded = others && first != "coupon";
            EXPECT_EQ(refund["errCode"], refunded ? "0000" : "0001") << refund.toJson();
            if (first == "coupon") EXPECT_EQ(refund["msg"], sample::kCouponUnread);
            if (first == "settled" || stateUnread) EXPECT_EQ(refund["msg"], sample::WorldOrder::kStateUnread);
            if (first == "days") EXPECT_EQ(refund["msg"], sample::kDaysUnread);
            const Value trip = post("/travel/getItinerarys", Value::object({{"order_id", id}}), mine);
            const bool tripReads = !stateUnread && first != "days";
            EXPECT_EQ(trip["errCode"], tripReads ? "0000" : "0001") << trip.toJson();
            // Nothing kept is lost or changed, but by a refund made.
            EXPECT_EQ(world()["orders"][id]["coupons"].toJson(), Value::parse(planted[i]).value()["coupons"].toJson());
            if (!refunded) EXPECT_EQ(keptText(id), planted[i]);
            else EXPECT_EQ(world()["orders"][id]["record"]["is_confirm_payment"], "2");
        }
    }
}

// The guide's change of an order's amount ("/order15/setPrice") takes only
// an order read as unpaid within its hour to pay, from the order's guide: a
// lapsed one is refused as lapsed, one whose state cannot be read as such,
// and an account that is no guide as every guide path refuses it. Nothing
// of a refused change is kept.
TEST_F(SampleKeptOrder, TheGuidesPriceChangeTakesOnlyAnUnpaidOrderWithinItsHour) {
    const std::string traveller = signInToBook();
    const std::string fine = order(traveller, 51), lapsing = order(traveller, 52), unread = order(traveller, 53),
                      flagged = order(traveller, 54), paid = paidOrder(traveller, 55);
    server->stop();
    server.reset();
    const int64_t twoHoursAgo = (int64_t(plat::currentDate()) - 7200) * 1000;
    damage(lapsing, setRecord("createDate", std::to_string(twoHoursAgo)), "");
    damage(unread, setRecord("createDate", "@RAW@"), "1700000000000");  // a number: no making time
    damage(flagged, setMember("sample", "yes"), "");
    start();
    const std::string mine = signInToBook();
    const std::string guide = (logIn(sample::kGuidePhone), lastCookie);
    auto setPrice = [&](const std::string& id, const std::string& session) {
        return post("/order15/setPrice", Value::object({{"orderid", id}, {"price", "500"}}), session);
    };
    auto amountOf = [&](const std::string& id) { return world()["orders"][id]["record"]["cny_money"]; };
    const Value before = world()["orders"];

    const Value stranger = setPrice(fine, mine);
    EXPECT_EQ(stranger["errCode"], "0001") << stranger.toJson();
    EXPECT_EQ(stranger["msg"], "你还不是向导");
    EXPECT_EQ(amountOf(fine), before[fine]["record"]["cny_money"]);

    const Value lapsed = setPrice(lapsing, guide);
    EXPECT_EQ(lapsed["errCode"], "0304") << lapsed.toJson();
    EXPECT_EQ(lapsed["msg"], "订单已过期");
    for (const auto& id : {unread, flagged}) {
        const Value refused = setPrice(id, guide);
        EXPECT_EQ(refused["errCode"], "0001") << id << refused.toJson();
        EXPECT_EQ(refused["msg"], sample::WorldOrder::kStateUnread);
    }
    EXPECT_EQ(setPrice(paid, guide)["respBody"]["setPrice"], Value(int64_t(0)));
    for (const auto& id : {lapsing, unread, flagged, paid})
        EXPECT_EQ(world()["orders"][id].toJson(), before[id].toJson()) << id << " kept as it was";

    const Value changed = setPrice(fine, guide);
    EXPECT_EQ(changed["respBody"]["setPrice"], Value(int64_t(1))) << changed.toJson();
    EXPECT_EQ(amountOf(fine), "500.00");
}

// What decides a paid order's state is read one way: one whose "sample"
// reads "yes" is no sample order (which would hold no day) but an order
// whose state cannot be read, and keeps its guide's day; so does one whose
// refund flag is the number 2 (no refund applied for, nor settled); one whose state is
// the number 1 is never recorded settled when its last day is behind; the
// first generation's line order page says its state cannot be read, never
// "待支付".
TEST_F(SampleKeptOrder, APaidOrderWhoseStateCannotBeReadKeepsItsDayAndIsNeverSettled) {
    const std::string traveller = signInToBook();
    const std::string flagged = paidOrder(traveller, 56), numbered = paidOrder(traveller, 57),
                      refundFlagged = paidOrder(traveller, 58);
    fetch(std::string("/personal/queryOrderList?uid=") + sample::kTravellerUid + "&tabIndex=1", traveller);
    std::string line;  // a paid sample line order of the traveller's
    const Value was = world();
    for (const auto& [id, o] : was["orders"].members())
        if (o["buyer"].stringValue() == sample::kTravellerUid && o["record"]["order_type"].stringValue() == "3" &&
            o["record"]["status"].stringValue() == "1")
            line = id;
    ASSERT_FALSE(line.empty());
    server->stop();
    server.reset();
    damage(flagged, setMember("sample", "yes"), "");
    // Its one day behind today: a paid order's trip is over.
    damage(numbered, [&](Value& o) {
        setRecord("status", Value(int64_t(1)))(o);
        o.set("dates", Value::array({dashed(-3)}));
    });
    damage(line, setRecord("status", Value(int64_t(1))), "");
    damage(refundFlagged, setRecord("is_confirm_payment", Value(int64_t(2))), "");
    start();
    const std::string other = signInToBook();
    for (int ahead : {56, 58}) {
        const Value booked =
            post("/order15/add",
                 Value::object({{"serve_uid", "1001"}, {"game_num", "2"}, {"phone", "13700000000"},
                                {"service_ids", Value::array({service})}, {"dates", Value::array({day(ahead)})}}),
                 other);
        EXPECT_EQ(booked["errCode"], "0001") << ahead << booked.toJson();
        EXPECT_EQ(booked["msg"], sample::SampleWorld::kDayHeldMessage);
    }
    const Value kept = world()["orders"];
    EXPECT_EQ(kept[flagged]["sample"], "yes") << "kept as it was";
    EXPECT_EQ(kept[numbered]["settled"], "") << "never recorded settled";
    EXPECT_EQ(kept[refundFlagged]["settled"], "") << "never recorded settled";
    EXPECT_EQ(kept[refundFlagged]["record"]["is_confirm_payment"], Value(int64_t(2))) << "kept as it was";
    EXPECT_TRUE(kept[refundFlagged]["refundQuote"].isNull());

    const std::string mine = signInToBook();
    const std::string page = fetch("/seline/detail?orderid=" + line, mine).body;
    EXPECT_EQ(page.find("待支付"), std::string::npos) << page;
    EXPECT_NE(page.find(sample::WorldOrder::kStateUnread), std::string::npos) << page;
}

// A refund applied for keeps its flag ("2"), its day and its quote. A flag
// that says no refund beside a kept day or quote, changed by hand, lost or
// left out, is no "no refund": the order's state cannot be read on every
// path. It is quoted to no one, a second refund is refused and the kept day
// stays, the world's day past it settles nothing, the lists of both sides and
// generations file it under no tab, and its guide's day stays held. A refund
// kept as written beside them settles; the sample's own refunded orders
// (made refunded, with their quote) are read as before.
TEST_F(SampleKeptOrder, ARefundFlagThatDisagreesWithItsKeptRefundIsReadNowhere) {
    const std::string traveller = signInToBook();
    struct Flag {
        const char* what;
        std::function<void(Value&)> change;
    };
    const Value noQuote;
    const std::vector<Flag> flags = {
        {"changed to no refund", setRecord("is_confirm_payment", "0")},
        {"changed to no refund, its quote gone", both(setRecord("is_confirm_payment", "0"), setMember("refundQuote", noQuote))},
        {"changed to no refund, its day gone", both(setRecord("is_confirm_payment", "0"), setMember("refundDay", ""))},
        {"null", setRecord("is_confirm_payment", Value())},
        {"left out", leaveOutOfRecord("is_confirm_payment")},
    };
    const int firstAhead = 70;
    std::vector<std::string> ids;
    for (size_t i = 0; i < flags.size() + 2; ++i) {
        ids.push_back(paidOrder(traveller, firstAhead + int(i)));
        const Value refund = post("/personal/backMoenyDo?agent=A", Value::object({{"order_id", ids.back()}}), traveller);
        ASSERT_EQ(refund["errCode"], "0000") << refund.toJson();
    }
    const std::string sound = ids[flags.size()];  // kept as written
    const std::string misquoted = ids.back();        // its flag and day as written, its quote no quote
    // The traveller's lists read once: the sample's refunded orders made.
    fetch(std::string("/personal/queryOrderList?uid=") + sample::kTravellerUid + "&tabIndex=2", traveller);
    server->stop();
    server.reset();
    std::vector<std::string> planted;
    for (size_t i = 0; i < flags.size(); ++i) {
        damage(ids[i], flags[i].change);
        planted.push_back(keptText(ids[i]));
    }
    damage(misquoted, setMember("refundQuote", Value::object({{"cny_money", "0.00"}, {"moeny", "0.00"}, {"type", "0"}})));
    const Value before = world()["orders"];

    // Two days on: each refund applied for is past its day.
    sample::SampleServer::Settings twoDaysOn;
    twoDaysOn.dayShift = 2;
    testing::internal::CaptureStderr();
    start(twoDaysOn);
    const std::string mine = signInToBook();
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string guide = (logIn(sample::kGuidePhone), lastCookie);
    registerAccount("13755500051");
    const std::string other = (logIn("13755500051"), lastCookie);
    const auto told = testsupport::unreadOrdersSaid(said);
    for (size_t i = 0; i < flags.size(); ++i) {
        const std::string& id = ids[i];
        SCOPED_TRACE(std::string(flags[i].what) + " (order " + id + ")");
        ASSERT_TRUE(told.named.count(id)) << said;
        EXPECT_EQ(told.named.at(id), "refund applied");
        // The quote, for its traveller and its guide.
        for (const std::string& session : {mine, guide}) {
            const Value quote = post("/personal/queryBackMoeny?agent=A", Value::object({{"order_id", id}}), session);
            EXPECT_EQ(quote["errCode"], "0001") << quote.toJson();
            EXPECT_EQ(quote["msg"], sample::WorldOrder::kStateUnread);
        }
        // A second refund: refused, the kept day where it was.
        const Value again = post("/personal/backMoenyDo?agent=A", Value::object({{"order_id", id}}), mine);
        EXPECT_EQ(again["errCode"], "0001") << again.toJson();
        EXPECT_EQ(again["msg"], sample::WorldOrder::kStateUnread);
        // Its detail: in no state, its flag none the screens take for a refund.
        const Value ls = post("/personal/queryOrderdetail", Value::object({{"order_id", id}}), mine)["respBody"]["ls"];
        EXPECT_EQ(ls["status"], "") << ls.toJson();
        EXPECT_EQ(ls["is_confirm_payment"], "--");
        // The lists of both sides and both generations.
        EXPECT_EQ(currentRow(mine, false, id), "");
        EXPECT_EQ(currentRow(guide, true, id), "");
        EXPECT_TRUE(earlierRows(mine, guide, id).empty());
        // Its guide's day is still its own.
        const Value taken = post("/order15/add", Value::object({{"serve_uid", "1001"}, {"game_num", "2"}, {"phone", "13700000000"},
                                                                {"service_ids", Value::array({service})},
                                                                {"dates", Value::array({day(firstAhead + int(i))})}}),
                                 other);
        EXPECT_EQ(taken["msg"], sample::SampleWorld::kDayHeldMessage) << taken.toJson();
        // Never settled, nothing of it changed.
        EXPECT_EQ(world()["orders"][id]["settled"], "");
        EXPECT_EQ(keptText(id), planted[i]);
    }
    // The refund kept as written settled, and let its day go.
    std::string tab;
    EXPECT_NE(currentRow(mine, false, sound, &tab), "");
    EXPECT_EQ(tab, "2");
    EXPECT_EQ(world()["orders"][sound]["settled"], "4");
    // A refund applied for whose quote cannot be read settles as applied for, and is quoted to no one.
    EXPECT_EQ(world()["orders"][misquoted]["settled"], "4");
    const Value misquote = post("/personal/queryBackMoeny?agent=A", Value::object({{"order_id", misquoted}}), mine);
    EXPECT_EQ(misquote["errCode"], "0001") << misquote.toJson();
    EXPECT_EQ(misquote["msg"], sample::kRefundUnread);
    // The sample's refunded orders are read as they were made.
    for (const auto& [id, o] : before.members())
        if (o["sample"].boolValue() && o["record"]["status"] == "4") {
            EXPECT_FALSE(told.named.count(id)) << id;
            const Value quote = post("/personal/queryBackMoeny?agent=A", Value::object({{"order_id", id}}), mine);
            EXPECT_EQ(quote["errCode"], "0000") << id << quote.toJson();
        }
}

// A lapsed order (its hour to pay ran out unpaid) is not cancelled: it is
// kept, and both generations' lists still show it lapsed.
TEST_F(SampleKeptOrder, ALapsedOrderIsNeverCancelled) {
    const std::string traveller = signInToBook();
    const std::string id = order(traveller, 45);
    server->stop();
    server.reset();
    // Made two hours ago.
    const int64_t made = (int64_t(plat::currentDate()) - 7200) * 1000;
    damage(id, setRecord("createDate", std::to_string(made)), "");
    start();
    const std::string mine = signInToBook();
    const Value answer = post("/personal/cancelOrder", Value::object({{"order_id", id}}), mine);
    EXPECT_EQ(answer["errCode"], "0304") << answer.toJson();
    EXPECT_EQ(answer["msg"], "订单已过期");
    EXPECT_TRUE(world()["orders"][id]["record"].isObject());
    std::string tab;
    const std::string row = currentRow(mine, false, id, &tab);
    EXPECT_EQ(tab, "0");
    EXPECT_NE(row.find("已过期"), std::string::npos) << row;
    EXPECT_EQ(row.find("goToPay"), std::string::npos) << row;
    // The first generation's lapsed list ("/order/list" type 3).
    const Value lapsedList =
        post("/order/list?agent=A", Value::object({{"type", "3"}, {"pageNo", "1"}, {"pageSize", "100"}}), mine)["respBody"];
    bool lapsedFirst = false;
    for (const auto& r : lapsedList.items()) lapsedFirst = lapsedFirst || r["id"].stringValue() == id;
    EXPECT_TRUE(lapsedFirst) << lapsedList.toJson();
    // One still within its hour is cancelled as before.
    EXPECT_EQ(post("/personal/cancelOrder", Value::object({{"order_id", order(mine, 46)}}), mine)["errCode"], "0000");
}

}  // namespace
