// A trip's end in the sample world: a paid order whose last day is behind the
// world's today waits for its rating ("2") for its traveller and its guide,
// in both generations' lists and details, and "/comment/add" takes the
// rating; one being refunded does not. A refund applied for is settled once
// the world's day is past the day it was applied for; no itinerary is
// written for an order under refund, refunded or ended. The world's day is a setting of the
// sample server (whole days from the clock's), kept for the server's run, so
// a restart with it moves a kept world past its trips. The current order
// lists say of each trip whether it will start, is gone or was refunded, and
// the first screens' featured-line order page writes its day as a date.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "SampleData.h"
#include "SampleServer.h"
#include "SampleWorld.h"
#include "StrictNumbers.h"
#include "platform/foundation/Cents.h"
#include "platform/store/Database.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "support/OrderListPages.h"
#include "support/SampleKeptWorld.h"
#include "support/SampleWorldCalls.h"

using plat::Value;

namespace {

class SampleTripEnd : public testsupport::SampleWorldCalls {
protected:
    // (Re)starts the server on the same folder, its day that many days past the clock's.
    void startOn(int dayShift) {
        sample::SampleServer::Settings settings;
        settings.dayShift = dayShift;
        start(std::move(settings));
        traveller = (logIn(sample::kTravellerPhone), lastCookie);
        guide = (logIn(sample::kGuidePhone), lastCookie);
    }
    Value detail(const std::string& id, bool asGuide) {
        const Value a = post(asGuide ? "/Guide15/queryServerOrderDetail?agent=ABC" : "/personal/queryOrderdetail?agent=ABC",
                             Value::object({{"order_id", id}}), asGuide ? guide : traveller);
        EXPECT_EQ(a["errCode"], "0000") << id << " " << a.toJson();
        return a["respBody"]["ls"];
    }
    std::string listPage(int tab, bool asGuide) {
        const std::string path = asGuide ? "/Guide15/queryServerOrder?uid=1001"
                                         : std::string("/personal/queryOrderList?uid=") + sample::kTravellerUid;
        return fetch(path + "&tabIndex=" + std::to_string(tab), asGuide ? guide : traveller).body;
    }
    // The tab of the list the order's row is in, -1 for none; its trip text in `text`.
    int listedTab(const std::string& id, bool asGuide, std::string* text = nullptr) {
        for (int tab = 0; tab < 3; ++tab) {
            const std::string page = listPage(tab, asGuide);
            const size_t at = page.find("订单 " + id + "<");
            if (at == std::string::npos) continue;
            const std::string mark = "<span class=\"muted\">";
            const size_t from = page.find(mark, at) + mark.size();
            if (text) *text = page.substr(from, page.find_first_of("<", from) - from);
            return tab;
        }
        return -1;
    }
    Value rows(const std::string& path, const std::string& session, Value args = Value::object()) {
        args.set("pageNo", "1");
        args.set("pageSize", "100");
        const Value a = post(path + "?agent=ABC", args, session);
        EXPECT_EQ(a["errCode"], "0000") << path << " " << a.toJson();
        return a["respBody"];
    }
    static bool has(const Value& list, const std::string& id) {
        for (const auto& r : list.items())
            if (r["id"].stringValue() == id) return true;
        return false;
    }
    static const Value* rowOf(const Value& list, const std::string& id) {
        for (const auto& r : list.items())
            if (r["id"].stringValue() == id) return &r;
        return nullptr;
    }
    Value rate(const std::string& id, const std::string& guideUid, const std::string& text = "向导很用心，下次还找他。") {
        return post("/comment/add?agent=ABC",
                    Value::object({{"com_type", "1"}, {"com_ow", guideUid}, {"com_type_id", id}, {"com_content", text},
                                   {"com_level", "4.5"}, {"com_imgs", ""}}),
                    traveller);
    }
    static std::string dashed(const std::string& key) {
        return key.substr(0, 4) + "-" + key.substr(4, 2) + "-" + key.substr(6, 2);
    }
    Value applyRefund(const std::string& id) {
        return post("/personal/backMoenyDo?agent=ABC", Value::object({{"order_id", id}}), traveller);
    }
    // Whether the order is of that kind, by its place name's first digits
    // ("77": the sample's guide services, "790": the first generation's…).
    bool ofKind(const std::string& id, const std::string& kind) {
        const Value kept = testsupport::keptWorld(folder.path() + "/world");
        const long long k = testsupport::sampleOrderKind(kept["orders"][id]);
        return kept["orders"].has(id) && std::to_string(k).rfind(kind, 0) == 0;
    }
    // A paid trip to come of the traveller's with guide 1001, of the orders
    // of that kind, its itinerary in that state ("0": none written).
    std::string paidToCome(const std::string& kind, const std::string& travelStatus = "0") {
        const Value kept = testsupport::keptWorld(folder.path() + "/world");
        for (const auto& [id, o] : kept["orders"].members())
            if (ofKind(id, kind) && o["buyer"] == sample::kTravellerUid && o["guideUid"] == "1001" &&
                o["record"]["travel_status"].str("0") == travelStatus && detail(id, false)["status"] == "1")
                return id;
        return {};
    }
    // The guide writes the order's days (or changes them), as the itinerary editor sends them.
    Value writeItinerary(const std::string& id, bool first = true) {
        Value days = post("/travel/getItinerarys?agent=ABC", Value::object({{"order_id", id}}), guide)["respBody"];
        if (!days.isArray() || days.count() == 0)  // an order that has none to read: one day as the editor would send it
            days = Value::array({Value::object({{"id", id + "100"}, {"order_id", id}, {"travel_type", 1},
                                                {"travel_date", detail(id, true)["start_date"]}})});
        for (auto& d : days.mutableItems())
            if (d["travel_type"].intValue() != 0) d.set("travel_content", "早上在酒店会合☠步行去市场");
        return post(first ? "/travel/addItinerary?agent=ABC" : "/travel/updateItineraryByGuide?agent=ABC",
                    Value::object({{"respBody", days}}), guide);
    }
    // Whether any tab of the guide's list offers to write or change the order's itinerary.
    bool offersItinerary(const std::string& id) {
        for (int tab = 0; tab < 3; ++tab) {
            const std::string page = listPage(tab, true);
            for (const char* command : {"zhiDingXingCheng", "xiuGaiXingCheng"})
                if (!testsupport::commandArgument(page, command, "id", id).empty()) return true;
        }
        return false;
    }

    // Each order reads that state on both sides, its current list row (of
    // the current generation's orders) under the ended ones saying so; none
    // is refunded again, planned, or to come in the first screens' lists.
    void expectSettled(const std::vector<std::string>& ids, const char* status, const char* says) {
        const Value toCome = rows("/order/willgo/list", traveller), toPlan = rows("/order/guide/travel/list", guide);
        for (const auto& id : ids) {
            SCOPED_TRACE(id);
            const std::string start = dashed(detail(id, false)["start_date"].stringValue());
            for (bool asGuide : {false, true}) {
                SCOPED_TRACE(asGuide ? "guide" : "traveller");
                EXPECT_EQ(detail(id, asGuide)["status"], status);
                if (ofKind(id, "77") || ofKind(id, "78")) {
                    std::string text;
                    EXPECT_EQ(listedTab(id, asGuide, &text), 2);
                    EXPECT_EQ(text, start + says);
                }
            }
            EXPECT_EQ(applyRefund(id)["errCode"], "0001");
            EXPECT_FALSE(offersItinerary(id));
            EXPECT_FALSE(has(toCome, id));
            EXPECT_FALSE(has(toPlan, id));
        }
    }

    std::string traveller, guide;
};

// The sample's paid order (770002) runs three days from twenty days after the
// day it was made: paid through its last day, waiting for its rating the day
// after, on both sides and in both generations; rated then, and done.
TEST_F(SampleTripEnd, APaidTripWaitsForItsRatingOnceItsLastDayIsPastOnBothSides) {
    const std::string id = orderNumber("770002");
    startOn(0);
    ASSERT_EQ(detail(id, false)["status"], "1");  // the sample orders are made at this first look
    struct Case {
        int shift;
        const char* status;
        int tab;
    } cases[] = {{0, "1", 1}, {21, "1", 1}, {22, "1", 1}, {23, "2", 2}, {400, "2", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE("day shift " + std::to_string(c.shift));
        startOn(c.shift);
        const bool over = std::string(c.status) == "2";
        for (bool asGuide : {false, true}) {
            SCOPED_TRACE(asGuide ? "guide" : "traveller");
            EXPECT_EQ(detail(id, asGuide)["status"], c.status);
            EXPECT_EQ(listedTab(id, asGuide), c.tab);
        }
        // The first screens: the guide's row says the trip is over and it is
        // no more an itinerary to write; the traveller's trips to come leave it.
        const Value served = rows("/order/guide/list", guide);
        ASSERT_TRUE(rowOf(served, id));
        EXPECT_EQ((*rowOf(served, id))["com_Num"], over ? "1" : "0");
        EXPECT_EQ(has(rows("/order/guide/travel/list", guide), id), !over);
        EXPECT_EQ(has(rows("/order/willgo/list", traveller), id), !over);
        // No rating while the trip is not over.
        if (!over) {
            const Value refused = rate(id, "1001");
            EXPECT_EQ(refused["errCode"], "0001") << refused.toJson();
            EXPECT_EQ(refused["msg"], "订单不能评价");
        }
    }
    // Past it, the traveller rates it: stored with the order, which is done for both sides.
    const Value rated = rate(id, "1001");
    ASSERT_EQ(rated["errCode"], "0000") << rated.toJson();
    for (bool asGuide : {false, true}) EXPECT_EQ(detail(id, asGuide)["status"], "3");
    const Value comments = post("/personal/queryOrderdetail?agent=ABC", Value::object({{"order_id", id}}), traveller);
    EXPECT_EQ(comments["respBody"]["lsComment"][size_t(0)]["com_content"], "向导很用心，下次还找他。");
    // What travellers read of the guide holds it, and the kept world keeps it after a restart on the real day.
    const Value about = post("/comment/query?agent=ABC", Value::object({{"uid", "1001"}, {"pageNo", "1"}, {"pageSize", "100"}}));
    bool found = false;
    for (const auto& c : about["respBody"].items()) found = found || c["com_content"] == "向导很用心，下次还找他。";
    EXPECT_TRUE(found) << about.toJson();
    startOn(0);
    EXPECT_EQ(detail(id, true)["status"], "3");
    EXPECT_EQ(rate(id, "1001")["errCode"], "0001");  // once only
}

// Every paid trip of both generations (the first screens' sample orders
// among them) is waiting for its rating once the world's day is past them
// all, and rated through "/comment/add"; rated, unpaid and refunded orders
// keep their state, and a refund applied for is settled: refunded.
TEST_F(SampleTripEnd, OnceTheDayIsPastEveryPaidTripOfBothGenerationsWaitsForItsRating) {
    startOn(0);
    // Both generations' sample orders, and a refund applied for on one paid order.
    listPage(0, false);
    rows("/order/list", traveller, Value::object({{"type", "1"}}));
    const Value refund = post("/personal/backMoenyDo?agent=ABC", Value::object({{"order_id", orderNumber("770002")}}), traveller);
    ASSERT_EQ(refund["errCode"], "0000") << refund.toJson();
    server->stop();
    const Value kept = testsupport::keptWorld(folder.path() + "/world");
    std::vector<std::pair<std::string, std::string>> bought;  // id, status as kept
    std::set<std::string> refunding;
    for (const auto& [id, o] : kept["orders"].members()) {
        if (o["buyer"].stringValue() != sample::kTravellerUid) continue;
        bought.emplace_back(id, o["record"]["status"].stringValue());
        if (o["record"]["is_confirm_payment"] == "2") refunding.insert(id);
    }
    std::set<std::string> kinds;
    for (const auto& [id, status] : bought) kinds.insert(std::to_string(testsupport::sampleOrderKind(kept["orders"][id])).substr(0, 3));
    // Current and first-generation orders, of services and of lines.
    ASSERT_TRUE(kinds.count("770") && kinds.count("780") && kinds.count("790") && kinds.count("795")) << kept["orders"].toJson();

    startOn(400);
    int waiting = 0;
    for (const auto& [id, was] : bought) {
        SCOPED_TRACE(id + " kept as " + was);
        const std::string now = refunding.count(id) ? "4" : was == "1" ? "2" : was;
        const Value ls = detail(id, false);
        EXPECT_EQ(ls["status"], now);
        if (ls["uid"] == "1001") EXPECT_EQ(detail(id, true)["status"], now);  // the guide who has an account
        if (now == "2") ++waiting;
    }
    EXPECT_GE(waiting, 4);
    // The first screens: nothing left to come, nothing to plan, and every
    // trip of the guide's lists is over.
    EXPECT_EQ(rows("/order/willgo/list", traveller).count(), 0u);
    EXPECT_EQ(rows("/order/guide/travel/list", guide).count(), 0u);
    const Value served = rows("/order/guide/list", guide);
    ASSERT_GT(served.count(), 0u);
    for (const auto& r : served.items()) EXPECT_EQ(r["com_Num"], "1") << r["id"].stringValue();
    // A first-generation trip that was paid and to come is rated as any other.
    std::string firstPaid;
    for (const auto& [id, was] : bought)
        if (firstPaid.empty() && ofKind(id, "790") && was == "1" && detail(id, false)["uid"] == "1001") firstPaid = id;
    ASSERT_FALSE(firstPaid.empty());
    const Value rated = rate(firstPaid, "1001");
    EXPECT_EQ(rated["errCode"], "0000") << rated.toJson();
    EXPECT_EQ(detail(firstPaid, true)["status"], "3");
    // A refund applied for is no trip to rate.
    EXPECT_EQ(rate(orderNumber("770002"), "1001")["errCode"], "0001");
}

// What a row of the current lists says of its trip, for the traveller and the
// guide alike: a trip to come will start, one on its days is under way, one
// over is gone, a refunded one (listed with the ended ones) was refunded; a
// lapsed order will start while its first day is to come and is its first
// day alone after it.
TEST_F(SampleTripEnd, TheListsSayWhetherATripWillStartIsUnderWayIsGoneOrWasRefunded) {
    startOn(0);
    listPage(0, false);  // the sample orders
    struct Case {
        const char* name;
        int shift;
        std::string id;
        int tab;
        const char* says;  // after the first day
    } cases[] = {
        {"unpaid, to come", 0, orderNumber("770001"), 0, "将开始的旅行"},
        {"paid, to come", 0, orderNumber("770002"), 1, "将开始的旅行"},
        {"to rate, gone", 0, orderNumber("770003"), 2, "去过的旅程"},
        {"rated, gone", 0, orderNumber("770004"), 2, "去过的旅程"},
        {"refunded", 0, orderNumber("770005"), 2, "的旅行已退款"},
        {"featured line paid, to come", 0, orderNumber("780002"), 1, "将开始的旅行"},
        {"featured line refunded", 0, orderNumber("780005"), 2, "的旅行已退款"},
        // By where the world's day stands on the trip's days (770002: the 20th to the 22nd day ahead).
        {"unpaid, lapsed, to come", 1, orderNumber("770001"), 0, "将开始的旅行 · "},
        {"featured line paid, on its first day", 10, orderNumber("780002"), 1, "开始的旅行进行中"},
        {"paid, on its first day", 20, orderNumber("770002"), 1, "开始的旅行进行中"},
        {"paid, on its second day", 21, orderNumber("770002"), 1, "开始的旅行进行中"},
        {"unpaid, lapsed, its first day past", 21, orderNumber("770001"), 0, " · "},
        {"paid, on its last day", 22, orderNumber("770002"), 1, "开始的旅行进行中"},
        {"paid, the day after its last", 23, orderNumber("770002"), 2, "去过的旅程"},
        {"paid, its days now past", 400, orderNumber("770002"), 2, "去过的旅程"},
        {"unpaid, lapsed, its days past", 400, orderNumber("770001"), 0, " · "},
        {"refunded, its days now past", 400, orderNumber("770005"), 2, "的旅行已退款"},
        {"featured line paid, its days now past", 400, orderNumber("780002"), 2, "去过的旅程"},
    };
    int shift = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.shift != shift) startOn(shift = c.shift);
        const std::string start = dashed(detail(c.id, false)["start_date"].stringValue());
        for (bool asGuide : {false, true}) {
            SCOPED_TRACE(asGuide ? "guide" : "traveller");
            std::string text;
            EXPECT_EQ(listedTab(c.id, asGuide, &text), c.tab);
            EXPECT_EQ(text, start + c.says);
        }
    }
}

// A refund applied for stays under way ("1", "进行中") while the world's day is
// the day it was applied for, and is settled from the day after: refunded
// ("4") for the traveller and the guide, listed with the ended ones, for the
// orders of both generations, of services and of lines. The first screens'
// lists hold no order under refund, nor a refunded one; a settled refund is
// no trip to rate nor to refund again.
TEST_F(SampleTripEnd, ARefundAppliedForIsSettledOnceTheWorldsDayIsPastTheDayItWasAppliedFor) {
    startOn(0);
    listPage(0, false);
    rows("/order/list", traveller, Value::object({{"type", "1"}}));  // both generations' sample orders
    const std::vector<std::string> ids = {orderNumber("770002"), orderNumber("780002"), paidToCome("790"), paidToCome("795")};
    for (const auto& id : ids) {
        ASSERT_FALSE(id.empty());
        const Value applied = applyRefund(id);
        ASSERT_EQ(applied["errCode"], "0000") << id << " " << applied.toJson();
    }
    struct Case {
        int shift;
        const char* status;
        int tab;
    } cases[] = {{0, "1", 1}, {-3, "1", 1}, {1, "4", 2}, {2, "4", 2}, {400, "4", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE("day shift " + std::to_string(c.shift));
        startOn(c.shift);
        const bool settled = std::string(c.status) == "4";
        for (const auto& id : ids) {
            SCOPED_TRACE(id);
            const std::string start = dashed(detail(id, false)["start_date"].stringValue());
            for (bool asGuide : {false, true}) {
                SCOPED_TRACE(asGuide ? "guide" : "traveller");
                EXPECT_EQ(detail(id, asGuide)["status"], c.status);
                std::string text;
                EXPECT_EQ(listedTab(id, asGuide, &text), c.tab);
                if (settled) EXPECT_EQ(text, start + "的旅行已退款");
            }
            EXPECT_EQ(rate(id, "1001")["errCode"], "0001");
            EXPECT_EQ(applyRefund(id)["errCode"], "0001");
        }
        // The first screens' lists, of either side.
        std::vector<Value> firstLists;
        for (const char* type : {"1", "2", "3", "4"})
            firstLists.push_back(rows("/order/list", traveller, Value::object({{"type", type}})));
        for (const char* type : {"0", "1"}) {
            const Value both = rows("/seline/list", traveller, Value::object({{"type", type}}));
            firstLists.push_back(both["areaOrders"]);
            firstLists.push_back(both["selineOrders"]);
        }
        firstLists.push_back(rows("/order/willgo/list", traveller));
        firstLists.push_back(rows("/order/guide/list", guide));
        firstLists.push_back(rows("/order/guide/travel/list", guide));
        firstLists.push_back(rows("/seline/guide/list", guide)["selineOrders"]);
        for (const auto& list : firstLists)
            for (const auto& id : ids) EXPECT_FALSE(has(list, id)) << id << " " << list.toJson();
    }
}

// A refund settled gives the guide's days back to his calendar, as a
// refunded order does; one under way still holds them.
TEST(SampleRefundDays, ASettledRefundGivesTheGuidesDaysBack) {
    const sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
    sample::SampleWorld world(data, "");
    auto day = [&](int ahead) { return plat::formatDate(plat::addDays(world.now(), ahead), "yyyy-MM-dd"); };
    sample::WorldOrder o;
    o.buyer = sample::kTravellerUid;
    o.guideUid = "1002";
    o.record = Value::object({{"id", "880001"}, {"status", "1"}, {"is_confirm_payment", "2"}});
    o.dates = Value::array({day(30), day(31)});
    o.refundDay = plat::formatDate(world.now(), "yyyyMMdd");
    world.orders["880001"] = o;
    ASSERT_TRUE(world.save());  // the end of the request that made it
    auto held = [&] {
        std::set<std::string> out;
        const Value list = world.busyDayList("1002");
        for (const auto& d : list.items())
            if (d["type"] == "0") out.insert(d["user_date"].stringValue());
        return out;
    };
    EXPECT_EQ(held(), (std::set<std::string>{day(30), day(31)}));
    world.setDayShift(1);
    EXPECT_TRUE(held().empty());
}

// The guide writes an itinerary for a paid trip to come, and for no order
// under refund, refunded or ended, whatever the world's day; the guide's
// list offers "制定行程" (or "修改行程") only where it can be written.
TEST_F(SampleTripEnd, NoItineraryIsWrittenForAnOrderUnderRefundRefundedOrEndedNorOfferedOnTheGuidesList) {
    startOn(0);
    listPage(0, false);
    rows("/order/list", traveller, Value::object({{"type", "1"}}));
    const std::string open = orderNumber("780002"), sentBack = paidToCome("790", "2");
    ASSERT_FALSE(sentBack.empty());
    ASSERT_TRUE(offersItinerary(orderNumber("770002")));
    ASSERT_TRUE(offersItinerary(sentBack));
    // A paid trip to come without a refund: offered and written (before the
    // world's day passes it, which ends it for good).
    EXPECT_TRUE(offersItinerary(open));
    const Value written = writeItinerary(open);
    EXPECT_EQ(written["errCode"], "0000") << written.toJson();
    EXPECT_FALSE(detail(open, true)["itinerary_id"].stringValue().empty());
    for (const std::string& id : {orderNumber("770002"), sentBack}) ASSERT_EQ(applyRefund(id)["errCode"], "0000");
    struct Case {
        const char* name;
        std::string id;
        bool first;  // writing one, else changing the one sent back
    } cases[] = {{"under refund, then refunded", orderNumber("770002"), true},
                 {"itinerary sent back, under refund, then refunded", sentBack, false},
                 {"refunded", orderNumber("770005"), true},
                 {"trip over, to rate", orderNumber("770003"), true},
                 {"trip over, rated", orderNumber("770004"), true}};
    for (int shift : {0, 1, 400}) {
        SCOPED_TRACE("day shift " + std::to_string(shift));
        startOn(shift);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const Value before = detail(c.id, true);
            const Value refused = writeItinerary(c.id, c.first);
            EXPECT_EQ(refused["errCode"], "0001") << refused.toJson();
            const Value after = detail(c.id, true);
            EXPECT_EQ(after["itinerary_id"], before["itinerary_id"]);
            EXPECT_EQ(after["travel_status"], before["travel_status"]);
            EXPECT_FALSE(offersItinerary(c.id));
        }
    }
}

// What the world saw settled stays: a refund settled, seen at a later
// world's day, reads the same once the day moves back (a restart without it),
// on both sides and in both generations, and its order holds none of the
// guide's days.
TEST_F(SampleTripEnd, ARefundSeenSettledStaysSettledWhenTheWorldsDayMovesBack) {
    startOn(0);
    listPage(0, false);
    rows("/order/list", traveller, Value::object({{"type", "1"}}));  // both generations' sample orders
    const std::vector<std::string> ids = {orderNumber("770002"), orderNumber("780002"), paidToCome("790"), paidToCome("795")};
    for (const auto& id : ids) {
        ASSERT_FALSE(id.empty());
        ASSERT_EQ(applyRefund(id)["errCode"], "0000") << id;
    }
    startOn(1);
    for (const auto& id : ids) EXPECT_EQ(detail(id, false)["status"], "4") << id;
    startOn(0);
    expectSettled(ids, "4", "的旅行已退款");
    const Value held = testsupport::keptWorld(folder.path() + "/world")["guideDays"];
    for (const auto& [key, e] : held.members())
        for (const auto& id : ids) EXPECT_NE(e["order"], id) << key;
}

// A sample order made refunded keeps what it was refunded by, as a refund
// made on the screens does: its refund information names the same amount
// whatever the world's day. One an earlier version kept with no quote is
// given its quote as of its making at the next start, once, and named.
TEST_F(SampleTripEnd, ASampleRefundKeepsTheAmountItWasRefunded) {
    startOn(0);
    listPage(0, false);  // the sample orders
    auto quote = [&](const std::string& id, bool asGuide) {
        const Value a = post("/personal/queryBackMoeny?agent=ABC", Value::object({{"order_id", id}}),
                             asGuide ? guide : traveller);
        EXPECT_EQ(a["errCode"], "0000") << id << " " << a.toJson();
        // What it was refunded by (the order's content names pictures at the server's port of the day).
        Value q = Value::object();
        for (const char* key : {"cny_money", "moeny", "back_name", "datas", "type"}) q.set(key, a["respBody"][key]);
        return q;
    };
    const std::map<std::string, std::pair<const char*, const char*>> refunded = {
        {orderNumber("770005"), {"1", "50 %"}}, {orderNumber("780005"), {"2", "20 %"}}};  // 20 and 10 days ahead under "宽松"
    std::map<std::string, Value> quoted;
    for (const auto& [id, tier] : refunded) {
        SCOPED_TRACE(id);
        quoted[id] = quote(id, false);
        EXPECT_EQ(quoted[id]["type"], tier.first) << tier.second;
        const auto amount = sample::strictOrderAmount(quoted[id]["cny_money"]);
        ASSERT_TRUE(amount);
        EXPECT_EQ(quoted[id]["moeny"], plat::formatCents(*amount * (tier.first == std::string("1") ? 50 : 20) / 100));
        EXPECT_EQ(testsupport::keptWorld(folder.path() + "/world")["orders"][id]["refundQuote"]["moeny"], quoted[id]["moeny"]);
        EXPECT_EQ(quote(id, true).toJson(), quoted[id].toJson());
    }
    // Within the last tier's days, and long after the trip: the same.
    for (int shift : {18, 400}) {
        startOn(shift);
        for (const auto& [id, was] : quoted) EXPECT_EQ(quote(id, false).toJson(), was.toJson()) << id << " on day " << shift;
    }

    // Kept by an earlier version with no quote.
    const std::string refundedService = orderNumber("770005");
    server->stop();
    server.reset();
    {
        plat::Database db;
        ASSERT_TRUE(db.open(folder.path() + "/world/" + sample::SampleWorld::kStoreFile));
        auto read = db.prepare("SELECT json FROM records WHERE kind = 'orders' AND key = ?");
        read.bindAll({refundedService});
        ASSERT_TRUE(read.step());
        Value order = Value::parse(read.text(0)).value_or(Value());
        read.reset();
        order.set("refundQuote", Value());
        Value record = order["record"];
        record.set("back_money", Value());
        order.set("record", record);
        ASSERT_TRUE(db.run("UPDATE records SET json = ? WHERE kind = 'orders' AND key = ?", {order.toJson(), refundedService}));
    }
    testing::internal::CaptureStderr();
    startOn(18);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the refunded sample order " + refundedService + " kept no quote"), std::string::npos) << said;
    EXPECT_EQ(said.find(orderNumber("780005")), std::string::npos) << said;
    EXPECT_EQ(quote(orderNumber("770005"), false).toJson(), quoted[orderNumber("770005")].toJson()) << "as of its making, not of the world's day";
    testing::internal::CaptureStderr();
    startOn(0);
    const std::string again = testing::internal::GetCapturedStderr();
    EXPECT_EQ(again.find(orderNumber("770005")), std::string::npos) << again;
    EXPECT_EQ(quote(orderNumber("770005"), false).toJson(), quoted[orderNumber("770005")].toJson());
}

// A trip the world saw ended, at a later world's day, stays ended once the
// day moves back, on both sides and in both generations: rated then, it is
// rated, and stays so.
TEST_F(SampleTripEnd, ATripSeenEndedStaysEndedWhenTheWorldsDayMovesBack) {
    startOn(0);
    listPage(0, false);
    rows("/order/list", traveller, Value::object({{"type", "1"}}));
    const std::vector<std::string> ids = {orderNumber("770002"), orderNumber("780002"), paidToCome("790"), paidToCome("795")};
    for (const auto& id : ids) ASSERT_FALSE(id.empty());
    startOn(400);
    for (const auto& id : ids) EXPECT_EQ(detail(id, false)["status"], "2") << id;
    startOn(0);
    expectSettled(ids, "2", "去过的旅程");
    ASSERT_EQ(rate(orderNumber("770002"), "1001")["errCode"], "0000");
    startOn(0);
    for (bool asGuide : {false, true}) EXPECT_EQ(detail(orderNumber("770002"), asGuide)["status"], "3");
    expectSettled({orderNumber("780002"), ids[2], ids[3]}, "2", "去过的旅程");
}

// The first screens' featured-line order page writes its first day as every
// other screen does.
TEST_F(SampleTripEnd, TheFeaturedLineOrderPageWritesItsDayAsADate) {
    startOn(0);
    const Value lines = rows("/seline/list", traveller, Value::object({{"type", "1"}}))["selineOrders"];
    ASSERT_GT(lines.count(), 0u);
    for (const auto& l : lines.items()) {
        const std::string id = l["id"].stringValue(), day = l["start_date"].stringValue();
        SCOPED_TRACE(id);
        ASSERT_EQ(day.size(), 8u);
        for (const std::string& session : {traveller, guide}) {
            const std::string page = fetch("/seline/detail?orderid=" + id, session).body;
            if (session == guide && page.find("订单不存在") != std::string::npos) continue;  // another guide's
            EXPECT_NE(page.find("出发日期：" + dashed(day) + "<"), std::string::npos) << page;
            EXPECT_EQ(page.find("出发日期：" + day), std::string::npos);
        }
    }
}

// The world's day is given as "yyyy-MM-dd": the whole days from the clock's
// today to it; anything else is no day.
TEST(SampleDaySetting, ADayIsTheWholeDaysFromTodayAndAnythingElseIsRefused) {
    const double now = plat::currentDate();
    auto day = [&](int offset) { return plat::formatDate(plat::addDays(now, offset), "yyyy-MM-dd"); };
    for (int offset : {0, 1, 9, 400, -3}) {
        SCOPED_TRACE(day(offset));
        EXPECT_EQ(sample::SampleServer::dayShiftTo(day(offset)), offset);
    }
    for (const char* bad : {"", "2027-1-20", "2027-01-2", "20270120", "2027/01/20", "2027-02-30", "2027-13-01",
                            "2027-00-10", " 2027-01-20", "2027-01-20 ", "2027-01-20x", "tomorrow", "0000-01-01",
                            "+027-01-20", "2027-01-20T00"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(sample::SampleServer::dayShiftTo(bad).has_value());
    }
}

#ifdef GUIDEAPP_BINARY
// The program refuses a malformed day in one line, before anything starts.
TEST(SampleDaySetting, TheProgramRefusesAMalformedDayInOneLine) {
    testsupport::TempDir dir;
    const std::string command = "GUIDEAPP_SAMPLE_TODAY='2027-13-01' GUIDEAPP_BASE_URL= '" + std::string(GUIDEAPP_BINARY) +
                                "' --automation --clock manual --data-dir '" + dir.path() + "' </dev/null 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(out, "guideapp: GUIDEAPP_SAMPLE_TODAY: \"2027-13-01\" is not a day; give one as yyyy-MM-dd (2027-01-20)\n");
}
#endif

}  // namespace
