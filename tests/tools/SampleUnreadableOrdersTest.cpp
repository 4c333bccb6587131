// What the sample server reads back from its own store is read as strictly as
// the paths wrote it. A paid order whose kept days, first day, amount or
// state was damaged by hand while the server was stopped is never read as a
// value: it keeps the guide's days it held at the next start (named once on
// stderr, with all it cannot be read in), its refund is neither quoted nor
// made, and only a state read as paid is answered paid.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SampleServer.h"
#include "SampleWorld.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Value.h"
#include "platform/store/Database.h"
#include "support/SampleKeptWorld.h"
#include "support/SamplePayment.h"
#include "support/SampleOrderCalls.h"
#include "support/SampleWorldCalls.h"

using plat::Value;

namespace {

class SampleUnreadableOrders : public testsupport::SampleOrderCalls {
protected:
    // Unpaid orders on days from `firstAhead`, one each, their record's `key`
    // kept as each of `values` by hand while the server was stopped.
    std::vector<std::string> ordersKeptWith(const std::string& session, int firstAhead, const char* key,
                                            const std::vector<Value>& values) {
        std::vector<std::string> ids;
        for (size_t i = 0; i < values.size(); ++i) ids.push_back(order(session, firstAhead + int(i)));
        server->stop();
        server.reset();
        for (size_t i = 0; i < values.size(); ++i)
            damage(ids[i], [&](Value& o) {
                Value r = o["record"];
                r.set(key, values[i]);
                o.set("record", r);
            });
        return ids;
    }

};

// Each damaged record, through the start's check of the ledger, the pay
// result, the refund quote and the refund.
TEST_F(SampleUnreadableOrders, ADamagedOrderRecordIsNeverReadAsAValue) {
    registerAccount("13755500031");
    const std::string traveller = signInToBook();

    auto setRecord = [](const char* key, Value v) {
        return [key, v](Value& o) {
            Value r = o["record"];
            r.set(key, v);
            o.set("record", r);
        };
    };
    auto setDates = [](Value v) { return [v](Value& o) { o.set("dates", v); }; };
    auto both = [](std::function<void(Value&)> a, std::function<void(Value&)> b) {
        return [a, b](Value& o) {
            a(o);
            b(o);
        };
    };
    struct Damage {
        std::string what;
        std::function<void(Value&)> change;
        bool daysUnread = false, stateUnread = false, amountUnread = false;
        const char* payResult = nullptr;  // its pay result's code, when not the state's
        bool startDayUnread = false;      // named at start, though no path here reads it
    };
    const int firstAhead = 40;
    std::vector<Damage> cases = {
        {"a kept day that is no day", setDates(Value::array({"garbage"})), true},
        {"a kept day without its zeros", setDates(Value::array({"2027-2-19"})), true},
        {"a kept day in the wire spelling", setDates(Value::array({day(firstAhead + 2 * 2)})), true},
        {"a kept day as a number", setDates(Value::array({Value(int64_t(20270219))})), true},
        {"a kept day among good ones", setDates(Value::array({dashed(firstAhead + 2 * 4), "2027-02-30"})), true},
        {"kept days as one text", setDates(Value(dashed(firstAhead + 2 * 4))), true},
        {"kept days as an object", setDates(Value::object({{"0", dashed(firstAhead + 2 * 4)}})), true},
        {"no kept days, a first day with a blank",
         both(setDates(Value::array()), setRecord("start_date", " " + day(firstAhead + 2 * 5))), true},
        {"no kept days, a first day that is no day", both(setDates(Value::array()), setRecord("start_date", "garbage")), true},
        {"no kept days, a count of days that is no count", both(setDates(Value::array()), setRecord("days", "1天")), true},
        {"an amount of minus nothing", setRecord("cny_money", "-0"), false, false, true},
        {"an amount with a third decimal", setRecord("cny_money", "100.005"), false, false, true},
        {"an amount with a blank", setRecord("cny_money", " 5"), false, false, true},
        {"an amount with an exponent", setRecord("cny_money", "1e3"), false, false, true},
        {"an amount that is no text", setRecord("cny_money", Value(true)), false, false, true},
        {"a record with nothing in it", [](Value& o) { o.set("record", Value::object()); }, false, true},
        {"a state that is no text", setRecord("status", Value(int64_t(1))), false, true},
        {"a state no order has", setRecord("status", "paid"), false, true},
        {"a state left out", [](Value& o) {
             Value r = Value::object();
             for (const auto& [k, v] : o["record"].members())
                 if (k != "status") r.set(k, v);
             o.set("record", r);
         }, false, true},
        {"a record of no order's shape", [](Value& o) { o = Value(); }, true, true, true, "0301"},
        // The days ahead are the held days': a first day kept otherwise is not read for them, only named.
        {"sound days, a first day that is no day", setRecord("start_date", "garbage"), false, false, false, nullptr, true},
    };
    std::vector<std::string> ids;
    for (size_t i = 0; i < cases.size(); ++i) ids.push_back(paidOrder(traveller, firstAhead + 2 * int(i)));
    server->stop();
    server.reset();
    for (size_t i = 0; i < cases.size(); ++i) damage(ids[i], cases[i].change);

    testing::internal::CaptureStderr();
    start();
    const std::string other = (logIn("13755500031"), lastCookie);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string mine = (logIn(sample::kTravellerPhone), lastCookie);
    const Value ledger = world()["guideDays"];
    const auto told = testsupport::unreadOrdersSaid(said);
    std::vector<std::string> damaged;
    for (size_t i = 0; i < cases.size(); ++i)
        if (cases[i].daysUnread || cases[i].stateUnread || cases[i].amountUnread || cases[i].startDayUnread)
            damaged.push_back(ids[i]);
    EXPECT_LE(told.named.size(), sample::SampleWorld::kUnreadOrdersNamed) << said;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Damage& c = cases[i];
        const std::string& id = ids[i];
        SCOPED_TRACE(c.what + " (order " + id + ")");
        const bool unread = c.daysUnread || c.stateUnread;
        // The start's check keeps its day; the order is named once when it cannot be read.
        const std::string key = "1001/" + dashed(firstAhead + 2 * int(i));
        EXPECT_EQ(ledger[key]["order"], id) << ledger[key].toJson();
        size_t named = 0;
        for (size_t at = said.find(id); at != std::string::npos; at = said.find(id, at + 1)) ++named;
        EXPECT_LE(named, 1u) << said;
        EXPECT_EQ(told.told(id, damaged), unread || c.amountUnread || c.startDayUnread) << said;
        const Value taken = post("/order15/add", Value::object({{"serve_uid", "1001"}, {"game_num", "1"}, {"phone", "13700000000"},
                                                                {"service_ids", Value::array({service})},
                                                                {"dates", Value::array({day(firstAhead + 2 * int(i))})}}),
                                 other);
        EXPECT_EQ(taken["msg"], sample::SampleWorld::kDayHeldMessage) << taken.toJson();

        // Only a state read as paid is paid; one that cannot be read is refused and stays as kept.
        const Value result = post("/order15/getPayResult", Value::object({{"order_id", id}}), mine);
        const char* paid = c.payResult ? c.payResult : c.stateUnread ? "0001" : "0000";
        EXPECT_EQ(result["errCode"], paid) << result.toJson();
        const Value earlierResult = post("/order/getPayResult?agent=A", Value::object({{"order_id", id}}), mine);
        EXPECT_EQ(earlierResult["errCode"], paid) << earlierResult.toJson();

        // The refund is quoted and made only when all it reads can be read.
        const bool refundable = !c.daysUnread && !c.stateUnread && !c.amountUnread;
        const Value quote = post("/personal/queryBackMoeny?agent=A", Value::object({{"order_id", id}}), mine);
        EXPECT_EQ(quote["errCode"], refundable ? "0000" : "0001") << quote.toJson();
        if (refundable) {
            EXPECT_EQ(quote["respBody"]["type"], "0");
            EXPECT_EQ(quote["respBody"]["moeny"], quote["respBody"]["cny_money"]);
        }
        const Value refund = post("/personal/backMoenyDo?agent=A", Value::object({{"order_id", id}}), mine);
        EXPECT_EQ(refund["errCode"], refundable ? "0000" : "0001") << refund.toJson();
        const Value kept = world()["orders"][id];
        EXPECT_EQ(kept["record"]["is_confirm_payment"] == "2", refundable) << kept.toJson();
        EXPECT_NE(kept["record"]["back_money"], "0.00");
        if (c.stateUnread) EXPECT_FALSE(kept["record"]["status"] == "1") << kept.toJson();
    }
    // Both sides' lists of both generations still answer with those orders among them.
    const std::string guide = (logIn(sample::kGuidePhone), lastCookie);
    for (const char* tab : {"0", "1", "2"}) {
        EXPECT_EQ(fetch(std::string("/personal/queryOrderList?uid=") + sample::kTravellerUid + "&tabIndex=" + tab, mine).status, 200);
        EXPECT_EQ(fetch(std::string("/Guide15/queryServerOrder?uid=1001&tabIndex=") + tab, guide).status, 200);
    }
    for (const char* type : {"1", "2", "3", "4"})
        EXPECT_EQ(post("/order/list?agent=A", Value::object({{"type", type}, {"pageNo", "1"}, {"pageSize", "100"}}), mine)["errCode"],
                  "0000");
    EXPECT_EQ(post("/order/guide/list?agent=A", Value::object({{"pageNo", "1"}, {"pageSize", "100"}}), guide)["errCode"], "0000");
}

// An unpaid order whose making time cannot be read has an hour to pay that
// cannot be read: it keeps the day it holds at the next start (named once)
// and is not lapsed by the world's day, while it is neither paid nor
// prepared for payment.
TEST_F(SampleUnreadableOrders, AnUnpaidOrderMadeAtNoReadableTimeKeepsItsDayAndIsNeverPaid) {
    registerAccount("13755500032");
    const std::string traveller = signInToBook();
    const std::vector<Value> made = {Value("garbage"), Value(""), Value(" 1700000000000"), Value("-5"), Value(1.5), Value(true),
                                     Value()};
    const int firstAhead = 50;
    const std::vector<std::string> ids = ordersKeptWith(traveller, firstAhead, "createDate", made);
    testing::internal::CaptureStderr();
    start();
    const std::string other = (logIn("13755500032"), lastCookie);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string mine = signInToBook();
    const Value ledger = world()["guideDays"];
    const auto told = testsupport::unreadOrdersSaid(said);
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(made[i].toJson());
        const std::string& id = ids[i];
        EXPECT_EQ(ledger["1001/" + dashed(firstAhead + int(i))]["order"], id);
        EXPECT_TRUE(told.told(id, ids)) << said;
        const Value taken = post("/order15/add", Value::object({{"serve_uid", "1001"}, {"game_num", "1"}, {"phone", "13700000000"},
                                                                {"service_ids", Value::array({service})},
                                                                {"dates", Value::array({day(firstAhead + int(i))})}}),
                                 other);
        EXPECT_EQ(taken["msg"], sample::SampleWorld::kDayHeldMessage) << taken.toJson();
        EXPECT_EQ(post("/order15/getPayResult", Value::object({{"order_id", id}}), mine)["errCode"], "0001");
        for (const char* path : {"/pay/prepaywx", "/pay/prepayali"})
            EXPECT_EQ(post(path, Value::object({{"orderid", id}}), mine)["errCode"], "0001") << path;
        const Value kept = world()["orders"][id];
        EXPECT_EQ(kept["payments"].count(), 0u);
        EXPECT_FALSE(kept["lapsed"].boolValue());
        EXPECT_EQ(kept["record"]["status"], "0");
    }
}

// An unpaid order whose hand-offs cannot be read may have been paid on one of
// them: its state cannot be read, so two days on the world has lapsed it no
// more than paid it, and the day it holds is still its own; a sound one
// beside it lapsed and let its day go.
TEST_F(SampleUnreadableOrders, AnUnpaidOrderWhoseHandOffsCannotBeReadNeitherLapsesNorLetsItsDayGo) {
    registerAccount("13755500033");
    const std::string traveller = signInToBook();
    const std::vector<Value> kept = {Value("paid"), Value::array({Value("confirm")}),
                                     Value::array({Value::object({{"handoff", "wx1"}, {"answer", "yes"}})})};
    const int firstAhead = 30;
    std::vector<std::string> ids;
    for (size_t i = 0; i < kept.size(); ++i) {
        ids.push_back(order(traveller, firstAhead + int(i)));
        prepared(traveller, ids.back());
    }
    const int soundAhead = firstAhead + 10;
    const std::string sound = order(traveller, soundAhead);
    prepared(traveller, sound);
    server->stop();
    server.reset();
    for (size_t i = 0; i < kept.size(); ++i) damage(ids[i], [&](Value& o) { o.set("payments", kept[i]); });

    sample::SampleServer::Settings twoDaysOn;
    twoDaysOn.dayShift = 2;
    testing::internal::CaptureStderr();
    start(twoDaysOn);
    const std::string other = (logIn("13755500033"), lastCookie);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string mine = signInToBook();
    auto book = [&](int ahead) {
        return post("/order15/add", Value::object({{"serve_uid", "1001"}, {"game_num", "1"}, {"phone", "13700000000"},
                                                   {"service_ids", Value::array({service})},
                                                   {"dates", Value::array({day(ahead)})}}),
                    other);
    };
    for (size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(kept[i].toJson());
        const std::string& id = ids[i];
        EXPECT_NE(said.find("the kept order " + id + " cannot be read in its payments;"), std::string::npos) << said;
        const Value w = world();
        EXPECT_FALSE(w["orders"][id]["lapsed"].boolValue()) << "never lapsed";
        EXPECT_EQ(w["orders"][id]["record"]["status"], "0");
        EXPECT_EQ(w["orders"][id]["payments"], kept[i]) << "kept as it was";
        EXPECT_EQ(w["guideDays"]["1001/" + dashed(firstAhead + int(i))]["order"], id);
        EXPECT_EQ(book(firstAhead + int(i))["msg"], sample::SampleWorld::kDayHeldMessage);
        for (const char* path : {"/order15/getPayResult", "/order/getPayResult?agent=A"}) {
            const Value result = post(path, Value::object({{"order_id", id}}), mine);
            EXPECT_EQ(result["errCode"], "0001") << path << result.toJson();
            EXPECT_EQ(result["msg"], sample::WorldOrder::kStateUnread) << path;
        }
    }
    EXPECT_TRUE(world()["orders"][sound]["lapsed"].boolValue());
    EXPECT_EQ(book(soundAhead)["errCode"], "0000") << "its day went with its hour";
}

// An unpaid order whose kept amount cannot be read is handed to no payment
// service: both preparations are refused and no hand-off is kept.
TEST_F(SampleUnreadableOrders, AnAmountThatCannotBeReadIsHandedToNoPaymentService) {
    const std::string traveller = signInToBook();
    const std::vector<std::string> amounts = {"-0", "100.005", " 5", "1e3", "abc"};
    const std::vector<std::string> ids =
        ordersKeptWith(traveller, 40, "cny_money", std::vector<Value>(amounts.begin(), amounts.end()));
    start();
    const std::string session = signInToBook();
    for (size_t i = 0; i < amounts.size(); ++i) {
        SCOPED_TRACE("\"" + amounts[i] + "\"");
        for (const char* path : {"/pay/prepaywx", "/pay/prepayali"}) {
            const Value prepared = post(path, Value::object({{"orderid", ids[i]}}), session);
            EXPECT_EQ(prepared["errCode"], "0001") << path << " " << prepared.toJson();
        }
        EXPECT_EQ(world()["orders"][ids[i]]["payments"].count(), 0u);
    }
    // A sound one is prepared as before.
    EXPECT_EQ(post("/pay/prepaywx", Value::object({{"orderid", order(session, 60)}}), session)["errCode"], "0000");
}

}  // namespace
