// A guide's days on the sample server are held once: by the guide's own busy
// days, a paid order, or an unpaid one within its hour to pay. Every booking
// path of both generations refuses a day already held, says so, and keeps
// nothing of the call; an unpaid order past its hour holds nothing; of two
// bookings of one day at once, one wins.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SampleData.h"
#include "SampleServer.h"
#include "SampleWorld.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "support/SampleKeptWorld.h"
#include "support/SampleWorldCalls.h"

using plat::Value;

namespace {

class SampleGuideDays : public testsupport::SampleWorldCalls {
protected:
    void SetUp() override {
        // Ten in the morning, so an hour moved on stays within the day.
        const double wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        clock = std::make_shared<plat::ManualClock>(plat::startOfDay(wall) + 10 * 3600);
        plat::RunLoop::main().setClock(clock);
        SampleWorldCalls::SetUp();
        first = (logIn(sample::kTravellerPhone), lastCookie);
        registerAccount("13755500011");
        second = (logIn("13755500011"), lastCookie);
        service = post("/city/guide/lijiyuding?guide_id=1001", Value::object())["respBody"]["services"][0]["ID"].stringValue();
        ASSERT_FALSE(service.empty());
    }
    void TearDown() override {
        SampleWorldCalls::TearDown();
        plat::RunLoop::main().setClock(nullptr);
    }
    Value world() { return testsupport::keptWorld(folder.path() + "/world"); }
    static std::string day(int ahead) { return plat::formatDate(plat::addDays(plat::currentDate(), ahead), "yyyyMMdd"); }
    static std::string dashed(int ahead) { return plat::formatDate(plat::addDays(plat::currentDate(), ahead), "yyyy-MM-dd"); }

    // The booking paths, each booking guide 1001 (line 2001 is his) from that day.
    enum class Path { GuideService, Line, FirstService, FirstLine };
    static constexpr Path kPaths[] = {Path::GuideService, Path::Line, Path::FirstService, Path::FirstLine};
    static const char* nameOf(Path p) {
        switch (p) {
            case Path::GuideService: return "/order15/add";
            case Path::Line: return "/choice/addOrder";
            case Path::FirstService: return "/order/add";
            case Path::FirstLine: return "/seline/add";
        }
        return "";
    }
    Value book(Path p, const std::string& session, const std::vector<std::string>& days) {
        switch (p) {
            case Path::GuideService: {
                Value dates = Value::array();
                for (const auto& d : days) dates.push(d);
                return post("/order15/add", Value::object({{"serve_uid", "1001"}, {"game_num", "2"},
                                                           {"phone", sample::kTravellerPhone},
                                                           {"service_ids", Value::array({service})}, {"dates", dates}}),
                            session);
            }
            case Path::Line:
                return post("/choice/addOrder", Value::object({{"areaLine_id", "2001"}, {"game_num", "2"},
                                                               {"start_date", days.front()}, {"service_ids", Value::array()},
                                                               {"phone", sample::kTravellerPhone}}),
                            session);
            case Path::FirstService:
                return post("/order/add?agent=A", Value::object({{"serve_uid", "1001"}, {"area_id", "101"},
                                                                 {"passportNo", "E12345678"}, {"tp_run_num", "2"},
                                                                 {"tp_run_date", days.front()}}),
                            session);
            case Path::FirstLine: {
                const Value saved = post("/orderInsurance/save",
                                         Value::object({{"ls", Value::array({Value::object({{"INSURANCE_NAME", "旅客一"}})})}}),
                                         session);
                return post("/seline/add?agent=A",
                            Value::object({{"game_id", "2001"}, {"game_num", "1"}, {"start_date", days.front()},
                                           {"insurance_ids", Value::array({saved["respBody"]["ls"][0]["id"]})}}),
                            session);
            }
        }
        return Value();
    }
    // The guide's busy list as the calendars read it: day -> "0" (an order's) or "1" (his own).
    std::map<std::string, std::string> busy() {
        std::map<std::string, std::string> out;
        const Value a = post("/personal/disbookdate", Value::object({{"serve_uid", "1001"}}));
        EXPECT_EQ(a["errCode"], "0000") << a.toJson();
        for (const auto& d : a["respBody"].items()) out[d["user_date"].stringValue()] = d["type"].stringValue();
        return out;
    }
    size_t ordersHeld(const std::map<std::string, std::string>& list) {
        size_t n = 0;
        for (const auto& [d, type] : list) n += type == "0";
        return n;
    }

    std::shared_ptr<plat::ManualClock> clock;
    std::string first, second, service;
};

// A day an order of any path holds, and a day the guide set busy, are refused
// on every path of both generations with the one message, and nothing of the
// refused call is kept.
TEST_F(SampleGuideDays, EveryBookingPathRefusesADayAnotherOrderOrTheGuideHolds) {
    std::map<Path, int> heldFrom;
    int ahead = 40;
    for (Path holder : kPaths) {
        SCOPED_TRACE(nameOf(holder));
        const Value booked = book(holder, first, {day(ahead)});
        ASSERT_EQ(booked["errCode"], "0000") << booked.toJson();
        heldFrom[holder] = ahead;
        ahead += 10;
    }
    const auto list = busy();
    for (const auto& [holder, from] : heldFrom) EXPECT_EQ(list.count(dashed(from)) ? list.at(dashed(from)) : "", "0");

    const Value before = world();
    // The sample guide who never set his days is busy three days ahead.
    ASSERT_EQ(list.count(dashed(3)) ? list.at(dashed(3)) : "", "1");
    std::vector<std::pair<std::string, int>> taken = {{"the guide's own busy day", 3}};
    for (const auto& [holder, from] : heldFrom) taken.emplace_back(std::string("held through ") + nameOf(holder), from);
    for (const auto& [why, at] : taken)
        for (Path p : kPaths) {
            SCOPED_TRACE(why + ", booked through " + nameOf(p));
            const Value refused = book(p, second, {day(at)});
            EXPECT_EQ(refused["errCode"], "0001") << refused.toJson();
            EXPECT_EQ(refused["msg"], sample::SampleWorld::kDayHeldMessage);
        }
    // A booking of several days of which one is held is refused whole.
    const Value some = book(Path::GuideService, second, {day(100), day(101), day(heldFrom[Path::Line])});
    EXPECT_EQ(some["msg"], sample::SampleWorld::kDayHeldMessage) << some.toJson();
    const Value after = world();
    EXPECT_EQ(after["orders"], before["orders"]);
    EXPECT_EQ(after["guideDays"], before["guideDays"]);
    EXPECT_EQ(after["accounts"], before["accounts"]);
    // No order number drawn either (the insurance page's persons have their own).
    for (const auto& [name, n] : after["counters"].members())
        if (name.rfind("order", 0) == 0) EXPECT_EQ(n, before["counters"][name]) << name;

    // A free day is booked as before.
    const Value free = book(Path::GuideService, second, {day(100), day(101)});
    EXPECT_EQ(free["errCode"], "0000") << free.toJson();
}

// The orders the sample world makes to show an account one in each state
// hold none of the guide's days: made at an account's first look at its
// lists, they never take a day a real booking holds, and no number of
// accounts fills a guide's calendar with them.
TEST_F(SampleGuideDays, SampleOrdersHoldNoDayAndTakeNoneFromARealBooking) {
    // The sample's orders of guide 1001 fall on these days ahead.
    const std::vector<int> sampleDays = {12, 13, 14, 20, 21, 22, 24, 25, 40, 41};
    const Value booked = book(Path::GuideService, second, {day(40)});
    ASSERT_EQ(booked["errCode"], "0000") << booked.toJson();
    // Each account's first look at its list makes its sample orders.
    for (const char* phone : {"13755500011", sample::kTravellerPhone}) {
        const std::string uid = logIn(phone)["respBody"]["user"]["uid"].stringValue();
        ASSERT_NE(fetch("/personal/queryOrderList?uid=" + uid + "&tabIndex=0", lastCookie).body.find("订单 "), std::string::npos);
    }
    size_t samples = 0;
    const Value kept = world();
    for (const auto& [id, o] : kept["orders"].members()) samples += o["sample"].boolValue() && o["guideUid"] == "1001";
    EXPECT_GT(samples, 10u);
    const auto list = busy();
    EXPECT_EQ(list.count(dashed(40)) ? list.at(dashed(40)) : "", "0");
    EXPECT_EQ(ordersHeld(list), 1u) << "only the real booking holds a day";
    EXPECT_EQ(book(Path::GuideService, first, {day(40)})["errCode"], "0001");
    for (int d : sampleDays) {
        if (d == 40) continue;
        const Value taken = book(Path::GuideService, first, {day(d)});
        EXPECT_EQ(taken["errCode"], "0000") << d << " " << taken.toJson();
    }
}

// A new account books the guide's whole year and never pays: every day is
// his order's for its hour to pay, and free again once that hour is past, for
// the calendars and for every booking; the order itself stays listed as it was.
TEST_F(SampleGuideDays, AnUnpaidYearLongOrderFreesItsDaysWhenItsHourToPayPasses) {
    const std::string guide = (logIn(sample::kGuidePhone), lastCookie);
    ASSERT_EQ(post("/personal/setbookdate", Value::object({{"dates", ""}}), guide)["errCode"], "0000");
    std::vector<std::string> year;
    for (int i = 0; i < 366; ++i) year.push_back(day(i));
    const Value booked = book(Path::GuideService, second, year);
    ASSERT_EQ(booked["errCode"], "0000") << booked.toJson();
    const std::string id = booked["respBody"]["order"]["id"].stringValue();
    EXPECT_EQ(ordersHeld(busy()), 366u);
    for (Path p : kPaths) EXPECT_EQ(book(p, first, {day(200)})["msg"], sample::SampleWorld::kDayHeldMessage) << nameOf(p);

    // A second before its hour ends it still holds them; past it, none.
    clock->set(clock->now() + sample::WorldOrder::kPaymentWindow - 1);
    EXPECT_EQ(ordersHeld(busy()), 366u);
    EXPECT_EQ(book(Path::GuideService, first, {day(200)})["msg"], sample::SampleWorld::kDayHeldMessage);
    clock->set(clock->now() + 2);
    EXPECT_EQ(ordersHeld(busy()), 0u);
    for (Path p : kPaths) {
        SCOPED_TRACE(nameOf(p));
        const int at = 200 + 10 * int(p);
        const Value taken = book(p, first, {day(at)});
        EXPECT_EQ(taken["errCode"], "0000") << taken.toJson();
        EXPECT_EQ(busy()[dashed(at)], "0");
    }
    // Its own record is as the lists show an order past its hour: unpaid.
    const Value detail = post("/personal/queryOrderdetail?agent=ABC", Value::object({{"order_id", id}}), second);
    EXPECT_EQ(detail["respBody"]["ls"]["status"], "0") << detail.toJson();
    EXPECT_EQ(detail["respBody"]["ls"]["seconds"], "0");

    // The world saw its hour run out: the clock moved back makes it neither
    // payable nor a holder of days again.
    EXPECT_TRUE(world()["orders"][id]["lapsed"].boolValue());
    clock->set(clock->now() - sample::WorldOrder::kPaymentWindow);
    const Value again = post("/personal/queryOrderdetail?agent=ABC", Value::object({{"order_id", id}}), second);
    EXPECT_EQ(again["respBody"]["ls"]["seconds"], "0") << again.toJson();
    EXPECT_EQ(busy().count(dashed(300)), 0u);
}

// Two travellers book the guide's same day at the same moment, again and
// again: each time exactly one order is made, and the other is told the day is held.
TEST_F(SampleGuideDays, OfTwoBookingsOfOneDayAtOnceExactlyOneIsMade) {
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string at = day(120 + 2 * round);
        Value a, b;
        std::thread other([&] { b = book(Path::GuideService, second, {at}); });
        a = book(Path::GuideService, first, {at});
        other.join();
        const int made = (a["errCode"] == "0000") + (b["errCode"] == "0000");
        EXPECT_EQ(made, 1) << a.toJson() << " " << b.toJson();
        const Value& lost = a["errCode"] == "0000" ? b : a;
        EXPECT_EQ(lost["msg"], sample::SampleWorld::kDayHeldMessage);
    }
    // The kept orders of the guide hold each of those days once.
    std::map<std::string, int> orders;
    const Value kept = world();
    for (const auto& [id, o] : kept["orders"].members())
        for (const auto& d : o["dates"].items()) ++orders[d.stringValue()];
    for (int round = 0; round < 6; ++round) EXPECT_EQ(orders[dashed(120 + 2 * round)], 1);
}

// A kept world from before the ledger: its live orders hold their days from
// the start, and a refunded one does not.
TEST(SampleGuideDaysKept, AWorldKeptWithoutTheLedgerHasItBuiltFromItsLiveOrders) {
    const sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
    testsupport::TempDir folder;
    const std::string at = folder.path() + "/world";
    auto day = [](int ahead) { return plat::formatDate(plat::addDays(plat::currentDate(), ahead), "yyyy-MM-dd"); };
    Value kept;
    {
        sample::SampleWorld world(data, at);
        auto add = [&](const std::string& id, const char* status, const char* refund, const std::string& d) {
            sample::WorldOrder o;
            o.buyer = sample::kTravellerUid;
            o.guideUid = "1002";
            o.record = Value::object({{"id", id}, {"status", status}, {"is_confirm_payment", refund}});
            o.dates = Value::array({d});
            o.refundDay = "20000101";
            world.orders[id] = o;
        };
        add("880001", "1", "0", day(30));
        add("880002", "1", "2", day(31));  // refunded long ago
        ASSERT_TRUE(world.save());
        kept = world.toValue();
    }
    kept.set("guideDays", Value::object());
    ASSERT_TRUE(testsupport::keepAsEarlierRun(at, kept));
    sample::SampleWorld world(data, at);
    std::map<std::string, std::string> list;
    const Value busy = world.busyDayList("1002");
    for (const auto& d : busy.items()) list[d["user_date"].stringValue()] = d["type"].stringValue();
    EXPECT_EQ(list[day(30)], "0");
    EXPECT_EQ(list.count(day(31)), 0u);
    const Value stored = testsupport::keptWorld(at)["guideDays"];
    EXPECT_EQ(stored["1002/" + day(30)]["order"], "880001") << stored.toJson();
    EXPECT_FALSE(stored.has("1002/" + day(31)));
}

}  // namespace
