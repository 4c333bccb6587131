// A guide's days on the sample server are held once: by the guide's own busy
// days, a paid order, or an unpaid one within its hour to pay. Every booking
// path of both generations refuses a day already held, says so, and keeps
// nothing of the call; an unpaid order past its hour holds nothing; of two
// bookings of one day at once, one wins.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "SampleData.h"
#include "SampleServer.h"
#include "SampleWorld.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/store/Database.h"
#include "support/SampleKeptWorld.h"
#include "support/SamplePayment.h"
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
    // Spellings of that day other than the screens' "yyyyMMdd": a blank
    // inside, a time after it, other separators.
    static std::vector<std::string> otherSpellings(const std::string& key) {
        const std::string y = key.substr(0, 4), m = key.substr(4, 2), d = key.substr(6, 2);
        auto unpadded = [](const std::string& two) { return two[0] == '0' ? two.substr(1) : two; };
        return {y + unpadded(m) + " " + d, y + " " + unpadded(m) + d, y + m + unpadded(d) + " ", y + m + " " + unpadded(d),
                " " + key, key + " ", key + " 10:00", key + "1000", key + "T10:00:00", y + "-" + m + "-" + d,
                y + "/" + m + "/" + d, y + "." + m + "." + d};
    }
    // 29 February of the next common year: no day at all.
    static std::string commonLeapDay() {
        int y = std::stoi(day(0).substr(0, 4)) + 1;
        while (y % 4 == 0) ++y;
        return std::to_string(y) + "0229";
    }
    static const char* resultPath(Path p) { return p == Path::FirstService ? "/order/getPayResult" : "/order15/getPayResult"; }
    // The order's hand-off to WeChat Pay.
    std::string handOff(const std::string& session, const std::string& id) {
        const Value wx = post("/pay/prepaywx", Value::object({{"orderid", id}}), session);
        EXPECT_EQ(wx["errCode"], "0000") << wx.toJson();
        return testsupport::handoffOf(wx);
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

// A day is taken only in the one spelling its screen sends, on every booking
// path: a blank inside, a time after it, other separators, 29 February of a
// common year and a day twice in one list are each refused, so no spelling
// makes a second order on a held day, none is charged as another day, and
// nothing of a refused call is kept.
TEST_F(SampleGuideDays, NoSpellingOfADayButTheScreensIsTakenOrKept) {
    const std::string held = day(40), free = day(45), other = day(46);
    ASSERT_EQ(book(Path::GuideService, first, {held})["errCode"], "0000");
    const Value before = world();
    std::vector<std::string> spellings = {commonLeapDay()};
    for (const auto& key : {held, free})
        for (const auto& s : otherSpellings(key)) spellings.push_back(s);
    for (const auto& spelling : spellings)
        for (Path p : kPaths) {
            SCOPED_TRACE("\"" + spelling + "\" through " + nameOf(p));
            const Value refused = book(p, second, {spelling});
            EXPECT_NE(refused["errCode"], "0000") << refused.toJson();
            EXPECT_FALSE(refused["msg"].stringValue().empty());
        }
    // A list naming one day twice, in the screen's spelling or another, is no list of days.
    for (const auto& again : {other, otherSpellings(other)[0], otherSpellings(other)[6]}) {
        SCOPED_TRACE(again);
        const Value twice = book(Path::GuideService, second, {other, again});
        EXPECT_NE(twice["errCode"], "0000") << twice.toJson();
        const Value joined = book(Path::FirstService, second, {other + "," + again});
        EXPECT_NE(joined["errCode"], "0000") << joined.toJson();
    }
    EXPECT_EQ(book(Path::GuideService, second, {other, other})["msg"], "出行日期重复");
    EXPECT_EQ(book(Path::FirstService, second, {other + "," + other})["msg"], "出行日期重复");
    for (const auto& list : {other + ",", "," + other, other + ",," + free})
        EXPECT_NE(book(Path::FirstService, second, {list})["errCode"], "0000") << list;
    // A day sent as a number is no text of the screen's either.
    const Value number = post("/choice/addOrder", Value::object({{"areaLine_id", "2001"}, {"game_num", "2"},
                                                                 {"start_date", std::stoll(free)}, {"service_ids", Value::array()},
                                                                 {"phone", sample::kTravellerPhone}}),
                              second);
    EXPECT_NE(number["errCode"], "0000") << number.toJson();

    const Value after = world();
    EXPECT_EQ(after["orders"], before["orders"]);
    EXPECT_EQ(after["guideDays"], before["guideDays"]);
    for (const auto& [name, n] : after["counters"].members())
        if (name.rfind("order", 0) == 0) EXPECT_EQ(n, before["counters"][name]) << name;
    EXPECT_EQ(ordersHeld(busy()), 1u);

    // The screen's own spelling is taken, on each path, and kept as its one key.
    int ahead = 50;
    for (Path p : kPaths) {
        SCOPED_TRACE(nameOf(p));
        const std::string key = day(ahead), dash = dashed(ahead);
        const Value made = book(p, second, {key});
        ASSERT_EQ(made["errCode"], "0000") << made.toJson();
        const Value& answer = made["respBody"].has("orderInfo") ? made["respBody"]["orderInfo"] : made["respBody"]["order"];
        const Value kept = world()["orders"][answer["id"].stringValue()];
        EXPECT_EQ(kept["record"]["start_date"], key) << kept.toJson();
        EXPECT_EQ(busy()[dash], "0");
        for (const auto& spelling : otherSpellings(key))
            EXPECT_NE(book(Path::GuideService, first, {spelling})["errCode"], "0000") << spelling;
        EXPECT_EQ(book(Path::GuideService, first, {key})["msg"], sample::SampleWorld::kDayHeldMessage);
        ahead += 5;
    }
}

// The guide's busy days are set only in the schedule screen's spelling:
// any other spelling, a day no calendar has, or a day twice is refused and
// the days set stay as they were; a day set busy is refused in every
// spelling on every booking path.
TEST_F(SampleGuideDays, TheBusyDaySettingTakesOnlyTheScreensSpelling) {
    const std::string guide = (logIn(sample::kGuidePhone), lastCookie);
    const std::string own = day(60), next = day(62);
    ASSERT_EQ(post("/personal/setbookdate", Value::object({{"dates", own}}), guide)["errCode"], "0000");
    const auto set = busy();
    ASSERT_EQ(set.at(dashed(60)), "1");
    std::vector<std::string> refused = {commonLeapDay(), own + "," + commonLeapDay(), next + "," + next, next + ",",
                                        "," + next, own + ",," + next};
    for (const auto& s : otherSpellings(next)) {
        refused.push_back(s);
        refused.push_back(own + "," + s);
    }
    for (const auto& dates : refused) {
        SCOPED_TRACE("\"" + dates + "\"");
        const Value answer = post("/personal/setbookdate", Value::object({{"dates", dates}}), guide);
        EXPECT_NE(answer["errCode"], "0000") << answer.toJson();
    }
    EXPECT_EQ(post("/personal/setbookdate", Value::object({{"dates", std::stoll(next)}}), guide)["errCode"], "0001");
    EXPECT_EQ(busy(), set);
    EXPECT_EQ(world()["busyDays"]["1001"], Value::array({dashed(60)}));

    for (Path p : kPaths)
        for (const auto& spelling : otherSpellings(own)) {
            SCOPED_TRACE(spelling + " through " + nameOf(p));
            EXPECT_NE(book(p, second, {spelling})["errCode"], "0000");
        }
    EXPECT_EQ(ordersHeld(busy()), 0u);
    // The screen's list of two days is taken, each kept as one day.
    ASSERT_EQ(post("/personal/setbookdate", Value::object({{"dates", own + "," + next}}), guide)["errCode"], "0000");
    EXPECT_EQ(world()["busyDays"]["1001"], Value::array({dashed(60), dashed(62)}));
}

// A hand-off confirmed after its order's hour to pay pays nothing, in both
// generations: the result query answers "0304", the order stays lapsed and
// holds no day, a world's day moved back changes none of it, and another
// traveller may take the day.
TEST_F(SampleGuideDays, AHandOffConfirmedAfterItsOrdersHourToPayPaysNothing) {
    const double start = clock->now();
    struct Late {
        Path path;
        int ahead;
        double confirmedAfter;  // seconds after the booking
    };
    const Late cases[] = {{Path::GuideService, 70, sample::WorldOrder::kPaymentWindow + 1},
                          {Path::FirstService, 72, sample::WorldOrder::kPaymentWindow + 1},
                          {Path::GuideService, 74, 2 * 86400},
                          {Path::FirstService, 76, 2 * 86400},
                          // 18 days after its trip began.
                          {Path::GuideService, 1, 19 * 86400},
                          {Path::FirstService, 2, 20 * 86400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.path)) + " confirmed " + std::to_string(int(c.confirmedAfter)) + " s after");
        clock->set(start);
        const std::string key = day(c.ahead), dash = dashed(c.ahead);
        const Value booked = book(c.path, second, {key});
        ASSERT_EQ(booked["errCode"], "0000") << booked.toJson();
        const std::string id = booked["respBody"]["order"]["id"].stringValue();
        const std::string handoff = handOff(second, id);
        ASSERT_FALSE(handoff.empty());
        clock->set(start + c.confirmedAfter);
        ASSERT_TRUE(testsupport::answerOnServicePage(server->hostPort(), handoff));
        for (double at : {start + c.confirmedAfter, start + 60.0}) {
            clock->set(at);  // and the world's day moved back within the hour
            const Value result = post(resultPath(c.path), Value::object({{"order_id", id}}), second);
            EXPECT_EQ(result["errCode"], "0304") << result.toJson();
            const Value kept = world()["orders"][id];
            EXPECT_EQ(kept["record"]["status"], "0");
            EXPECT_TRUE(kept["lapsed"].boolValue()) << kept.toJson();
            EXPECT_EQ(busy().count(dash), 0u);
            EXPECT_FALSE(world()["guideDays"].has("1001/" + dash));
        }
        // The day is free for another traveller, while it is still ahead.
        if (c.ahead > 10) EXPECT_EQ(book(c.path, first, {key})["errCode"], "0000");
    }
}

// A hand-off confirmed within its order's hour to pay pays it, however late
// its result is asked for: the order holds its day from the confirmation on.
TEST_F(SampleGuideDays, AHandOffConfirmedWithinTheHourPaysWheneverItsResultIsAsked) {
    const double start = clock->now();
    int ahead = 80;
    for (Path p : {Path::GuideService, Path::FirstService}) {
        SCOPED_TRACE(nameOf(p));
        clock->set(start);
        const std::string key = day(ahead), dash = dashed(ahead);
        ahead += 3;
        const Value booked = book(p, second, {key});
        ASSERT_EQ(booked["errCode"], "0000") << booked.toJson();
        const std::string id = booked["respBody"]["order"]["id"].stringValue();
        const std::string handoff = handOff(second, id);
        clock->set(start + sample::WorldOrder::kPaymentWindow - 60);
        ASSERT_TRUE(testsupport::answerOnServicePage(server->hostPort(), handoff));
        // Two days on, nobody has asked; the day is still the order's.
        clock->set(start + 2 * 86400);
        EXPECT_EQ(busy()[dash], "0");
        EXPECT_EQ(book(p, first, {key})["msg"], sample::SampleWorld::kDayHeldMessage);
        const Value result = post(resultPath(p), Value::object({{"order_id", id}}), second);
        EXPECT_EQ(result["errCode"], "0000") << result.toJson();
        const Value kept = world()["orders"][id];
        EXPECT_EQ(kept["record"]["status"], "1");
        EXPECT_FALSE(kept["lapsed"].boolValue());
        EXPECT_EQ(world()["guideDays"]["1001/" + dash]["order"], id);
    }
}

// An itinerary's days are its order's, in the one spelling they are answered
// in: a day written otherwise is refused and nothing is kept.
TEST_F(SampleGuideDays, AnItineraryTakesItsDaysOnlyInTheirOwnSpelling) {
    const Value booked = book(Path::GuideService, second, {day(90), day(91)});
    const std::string id = booked["respBody"]["order"]["id"].stringValue();
    ASSERT_TRUE(testsupport::answerOnServicePage(server->hostPort(), handOff(second, id)));
    ASSERT_EQ(post("/order15/getPayResult", Value::object({{"order_id", id}}), second)["errCode"], "0000");
    const std::string guide = (logIn(sample::kGuidePhone), lastCookie);
    const Value read = post("/travel/getItinerarys?agent=A", Value::object({{"order_id", id}}), guide);
    ASSERT_EQ(read["errCode"], "0000") << read.toJson();
    Value days = read["respBody"];
    ASSERT_EQ(days.count(), 2u);
    EXPECT_EQ(days[size_t(1)]["travel_date"], day(91));
    for (auto& d : days.mutableItems()) d.set("travel_content", "老街☠博物馆");
    std::vector<Value> respelt;
    for (const auto& s : otherSpellings(day(91))) respelt.push_back(Value(s));
    respelt.push_back(Value(std::stoll(day(91))));
    for (const auto& other : respelt) {
        SCOPED_TRACE(other.toJson());
        Value sent = days;
        sent.mutableItems()[1].set("travel_date", other);
        EXPECT_NE(post("/travel/addItinerary", Value::object({{"respBody", sent}}), guide)["errCode"], "0000");
    }
    EXPECT_FALSE(world()["itineraries"].has(id));
    EXPECT_EQ(post("/travel/addItinerary", Value::object({{"respBody", days}}), guide)["errCode"], "0000");
    EXPECT_EQ(world()["itineraries"][id][size_t(1)]["travel_date"], day(91));
}

// An itinerary has one day for each day its order holds (the days its ledger
// rows name), in date order, on every booking path: days booked apart stay
// apart. A day booked on the first screens for a pick-up or drop-off alone is
// that day's transfer day; one booked for a walk as well is an ordinary day.
// An itinerary once written keeps its days as written.
TEST_F(SampleGuideDays, AnItinerarysDaysAreTheDaysItsOrderHolds) {
    const std::string guide = (logIn(sample::kGuidePhone), lastCookie);
    auto firstForm = [&](const Value& lists) {
        Value args = Value::object({{"serve_uid", "1001"}, {"area_id", "101"}, {"passportNo", "E12345678"}});
        for (const auto& key : lists.keys()) args.set(key, lists[key]);
        return post("/order/add?agent=A", args, second);
    };
    struct Case {
        std::string what;
        Value booked;
        std::vector<std::pair<std::string, int>> days;  // day, travel_type; empty: as the ledger names them, ordinary
    };
    std::vector<Case> cases = {
        {"/order15/add, three days apart, sent out of order",
         book(Path::GuideService, second, {day(50), day(40), day(61)}),
         {{day(40), 1}, {day(50), 1}, {day(61), 1}}},
        {"/choice/addOrder", book(Path::Line, second, {day(70)}), {}},
        {"/seline/add", book(Path::FirstLine, second, {day(80)}), {}},
        {"/order/add, walks apart with a pick-up before, a transfer on a walking day and a drop-off after",
         firstForm(Value::object({{"tp_run_date", day(102) + "," + day(105)},
                                  {"tp_run_num", "2"},
                                  {"serve_pp_type", "pp_run"},
                                  {"serve_pp_date", day(100) + "," + day(105) + "," + day(109)},
                                  {"pp_num", "3"}})),
         {{day(100), 0}, {day(102), 1}, {day(105), 1}, {day(109), 0}}},
        {"/order/add, a pick-up day and a later walking day",
         firstForm(Value::object({{"tp_run_date", day(114)}, {"tp_run_num", "1"}, {"serve_pp_type", "pp_run"},
                                  {"serve_pp_date", day(112)}, {"pp_num", "1"}})),
         {{day(112), 0}, {day(114), 1}}},
        {"/order/add, cars on two days apart",
         firstForm(Value::object({{"tp_car_date", day(124) + "," + day(120)}, {"tp_car_num", "3"}})),
         {{day(120), 1}, {day(124), 1}}},
    };
    std::vector<std::string> ids;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.booked["errCode"], "0000") << c.booked.toJson();
        const Value& answer = c.booked["respBody"];
        const std::string id = answer["order"]["id"].str(answer["orderInfo"]["id"].stringValue());
        ids.push_back(id);
        const bool earlier = answer["order"].has("tp_run_date");
        ASSERT_TRUE(testsupport::answerOnServicePage(server->hostPort(), handOff(second, id)));
        const char* result = earlier ? "/order/getPayResult" : "/order15/getPayResult";
        ASSERT_EQ(post(result, Value::object({{"order_id", id}}), second)["errCode"], "0000");
        // The days its ledger rows name.
        std::vector<std::string> held;
        const Value ledger = world()["guideDays"];
        for (const auto& [key, row] : ledger.members())
            if (row["order"] == id) held.push_back(plat::replaceAll(row["day"].stringValue(), "-", ""));
        std::sort(held.begin(), held.end());
        if (c.days.empty())
            for (const auto& d : held) c.days.push_back({d, 1});
        const Value read = post("/travel/getItinerarys?agent=A", Value::object({{"order_id", id}}), guide);
        ASSERT_EQ(read["errCode"], "0000") << read.toJson();
        std::vector<std::pair<std::string, int>> shown;
        std::vector<std::string> shownDays;
        for (const auto& d : read["respBody"].items()) {
            shown.push_back({d["travel_date"].stringValue(), int(d["travel_type"].intValue())});
            shownDays.push_back(d["travel_date"].stringValue());
        }
        EXPECT_EQ(shown, c.days);
        EXPECT_EQ(shownDays, held);
        // The traveller reads the same days.
        EXPECT_EQ(post("/travel/getItinerarys?agent=A", Value::object({{"order_id", id}}), second)["respBody"],
                  read["respBody"]);
    }

    // Written for the days booked apart: another traveller takes a day
    // between them, and the itinerary keeps its days and text as written.
    Value days = post("/travel/getItinerarys?agent=A", Value::object({{"order_id", ids[0]}}), guide)["respBody"];
    for (auto& d : days.mutableItems()) d.set("travel_content", "老街☠博物馆");
    ASSERT_EQ(post("/travel/addItinerary", Value::object({{"respBody", days}}), guide)["errCode"], "0000");
    EXPECT_EQ(book(Path::GuideService, first, {day(41)})["errCode"], "0000");
    const Value after = post("/travel/getItinerarys?agent=A", Value::object({{"order_id", ids[0]}}), guide)["respBody"];
    ASSERT_EQ(after.count(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(after[i]["travel_date"], days[i]["travel_date"]);
        EXPECT_EQ(after[i]["travel_content"], "老街☠博物馆");
        EXPECT_EQ(after[i]["travel_status"], "1");
    }
}

// A kept world whose ledger lost a row (deleted by hand while the server was
// stopped) and holds a stray one: at the next start the paid day is held
// again and a second order refused on it, the stray row goes, each mend is
// named once on stderr, and a start after that names none.
TEST_F(SampleGuideDays, AtStartTheLedgerIsMendedToTheLiveOrders) {
    const std::string key = day(30), dash = dashed(30);
    const Value booked = book(Path::GuideService, second, {key});
    const std::string id = booked["respBody"]["order"]["id"].stringValue();
    ASSERT_TRUE(testsupport::answerOnServicePage(server->hostPort(), handOff(second, id)));
    ASSERT_EQ(post("/order15/getPayResult", Value::object({{"order_id", id}}), second)["errCode"], "0000");
    server->stop();
    server.reset();
    {
        plat::Database db;
        ASSERT_TRUE(db.open(folder.path() + "/world/" + sample::SampleWorld::kStoreFile));
        ASSERT_TRUE(db.run("DELETE FROM records WHERE kind = 'guideDays' AND key = ?", {"1001/" + dash}));
        const Value stray = Value::object({{"guide", "1001"}, {"day", dashed(33)}, {"order", id}});
        ASSERT_TRUE(db.run("INSERT INTO records (kind, key, json) VALUES ('guideDays', ?, ?)",
                           {"1001/" + dashed(33), stray.toJson()}));
    }
    testing::internal::CaptureStderr();
    start();
    const auto list = busy();  // the world is set up by then
    const std::string said = testing::internal::GetCapturedStderr();
    auto times = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = said.find(what); at != std::string::npos; at = said.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(times("1001/" + dash), 1u) << said;
    EXPECT_EQ(times("1001/" + dashed(33)), 1u) << said;
    EXPECT_EQ(list.count(dash) ? list.at(dash) : "", "0");
    EXPECT_EQ(list.count(dashed(33)), 0u);
    const Value ledger = world()["guideDays"];
    EXPECT_EQ(ledger["1001/" + dash]["order"], id);
    EXPECT_FALSE(ledger.has("1001/" + dashed(33)));
    for (Path p : kPaths) EXPECT_EQ(book(p, first, {key})["msg"], sample::SampleWorld::kDayHeldMessage) << nameOf(p);
    EXPECT_EQ(book(Path::GuideService, first, {day(33)})["errCode"], "0000");

    testing::internal::CaptureStderr();
    start();
    busy();
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("ledger"), std::string::npos);
}

// A ledger row of any shape but the one the world writes (a member more or
// missing, a day or "until" of another type) is named once at the start and
// left byte for byte through changes and restarts, and its day stays held;
// even the row of a day a paid order holds is never mended over.
TEST_F(SampleGuideDays, ALedgerRowOfAnotherShapeIsNamedAndLeftAsItWas) {
    const Value booked = book(Path::GuideService, second, {day(30)});
    const std::string id = booked["respBody"]["order"]["id"].stringValue();
    ASSERT_TRUE(testsupport::answerOnServicePage(server->hostPort(), handOff(second, id)));
    ASSERT_EQ(post("/order15/getPayResult", Value::object({{"order_id", id}}), second)["errCode"], "0000");
    server->stop();
    server.reset();
    std::map<std::string, std::string> damaged;  // ledger key -> its text
    auto row = [&](int ahead, const std::string& members) {
        damaged["1001/" + dashed(ahead)] = R"({"guide":"1001","day":")" + dashed(ahead) + R"(","order":")" + id + "\"" + members + "}";
    };
    row(30, R"(,"paid":true)");
    row(40, R"(,"until":"4600")");
    row(41, R"(,"until":4600.5)");
    row(42, R"(,"until":null)");
    damaged["1001/" + dashed(43)] = R"({"guide":"1001","day":)" + day(43) + R"(,"order":")" + id + "\"}";
    damaged["1001/" + dashed(44)] = R"({"day":")" + dashed(44) + R"(","order":")" + id + "\"}";
    damaged["1001/" + dashed(45)] = R"({"guide":"1001","day":")" + dashed(45) + R"(","order":""})";
    damaged["1001/" + dashed(46)] = "[]";
    {
        plat::Database db;
        ASSERT_TRUE(db.open(folder.path() + "/world/" + sample::SampleWorld::kStoreFile));
        for (const auto& [key, json] : damaged)
            ASSERT_TRUE(db.run("INSERT OR REPLACE INTO records (kind, key, json) VALUES ('guideDays', ?, ?)", {key, json}));
    }
    testing::internal::CaptureStderr();
    start();
    busy();  // the world is set up by then
    const std::string said = testing::internal::GetCapturedStderr();
    for (const auto& [key, json] : damaged) {
        const std::string line = "guideDays/" + key + " cannot be read";
        EXPECT_NE(said.find(line), std::string::npos) << key << "\n" << said;
        EXPECT_EQ(said.find(line), said.rfind(line)) << key;
    }
    EXPECT_EQ(said.find("ledger"), std::string::npos) << said;
    for (int ahead : {30, 40, 43, 46}) EXPECT_EQ(book(Path::GuideService, first, {day(ahead)})["msg"], sample::SampleWorld::kDayHeldMessage) << ahead;
    EXPECT_EQ(book(Path::GuideService, first, {day(33)})["errCode"], "0000");
    start();
    server->stop();
    server.reset();
    plat::Database db;
    ASSERT_TRUE(db.open(folder.path() + "/world/" + sample::SampleWorld::kStoreFile));
    for (const auto& [key, json] : damaged) {
        auto st = db.prepare("SELECT json FROM records WHERE kind = 'guideDays' AND key = ?");
        st.bind(1, key);
        ASSERT_TRUE(st.step()) << key;
        EXPECT_EQ(st.text(0), json) << key;
    }
}

// A row is read only in the shape the world writes, and written back in the
// very text it was read from.
TEST(SampleLedgerRow, OnlyTheWorldsShapeIsReadAndItIsWrittenAsItWasRead) {
    for (const char* text : {R"({"guide":"1001","day":"2030-01-05","order":"880001"})",
                             R"({"guide":"1001","day":"2030-01-05","order":"880001","until":4600})",
                             R"({"guide":"1001","day":"","order":"880001","until":-1})"}) {
        const auto row = sample::LedgerRow::read(*Value::parse(text));
        ASSERT_TRUE(row) << text;
        EXPECT_EQ(row->value().toJson(), text);
    }
    // Read from its text as the start reads it, and from its value, alike.
    for (const char* text : {R"({"order":"8","until":7,"day":"d","guide":"g"})", R"({"gu\u0069de":"g","day":"d","order":"8","until":7})",
                             R"({"guide":"x","day":"d","order":"8","guide":"g","until":7})"}) {
        for (const auto& read : {sample::LedgerRow::read(*Value::parse(text)), sample::LedgerRow::read(std::string_view(text))}) {
            ASSERT_TRUE(read) << text;
            EXPECT_EQ(*read, (sample::LedgerRow{"g", "d", "8", 7})) << text;
        }
    }
    for (const char* text : {"5", "[]", "{}", R"({"guide":"1001","day":"2030-01-05"})", R"({"guide":"","day":"d","order":"8"})",
                             R"({"guide":"g","day":"d","order":""})", R"({"guide":"g","day":5,"order":"8"})",
                             R"({"guide":7,"day":"d","order":"8"})", R"({"guide":"g","day":"d","order":8})",
                             R"({"guide":"g","day":"d","order":"8","until":"7"})", R"({"guide":"g","day":"d","order":"8","until":7.5})",
                             R"({"guide":"g","day":"d","order":"8","until":null})", R"({"guide":"g","day":"d","order":"8","until":true})",
                             R"({"guide":"g","day":"d","order":"8","until":9223372036854775808})",
                             R"({"guide":"g","day":"d","order":"8","note":"x"})"}) {
        EXPECT_FALSE(sample::LedgerRow::read(*Value::parse(text))) << text;
        EXPECT_FALSE(sample::LedgerRow::read(std::string_view(text))) << text;
    }
    EXPECT_FALSE(sample::LedgerRow::read(std::string_view(R"({"guide":"g","day":"d","order":"8"} x)")));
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
            // Only a refund applied for keeps its day.
            if (std::string(refund) == "2") o.refundDay = "20000101";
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

// A kept world whose ledger names an order that no longer exists: the row
// goes at the start, said once, and the day is free; a row whose order only
// let its days go with time goes without a word.
TEST(SampleGuideDaysKept, ARowOfAnOrderThatNoLongerExistsGoesAtStart) {
    const sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
    testsupport::TempDir folder;
    const std::string at = folder.path() + "/world";
    auto day = [](int ahead) { return plat::formatDate(plat::addDays(plat::currentDate(), ahead), "yyyy-MM-dd"); };
    {
        sample::SampleWorld world(data, at);
        for (auto [id, ahead, status] : {std::tuple{"880001", 30, "1"}, std::tuple{"880002", 31, "1"}}) {
            sample::WorldOrder o;
            o.buyer = sample::kTravellerUid;
            o.guideUid = "1002";
            o.record = Value::object({{"id", id}, {"status", status}});
            o.dates = Value::array({day(ahead)});
            world.orders[id] = o;
        }
        ASSERT_TRUE(world.save());
        ASSERT_TRUE(world.guideDays.get("1002/" + day(30)));
        // An unpaid order whose hour ran out long ago, with the row it held then.
        sample::WorldOrder lapsed;
        lapsed.buyer = sample::kTravellerUid;
        lapsed.guideUid = "1002";
        lapsed.record = Value::object({{"id", "880003"}, {"status", "0"}, {"createDate", "1000"}});
        lapsed.dates = Value::array({day(32)});
        world.orders["880003"] = lapsed;
        ASSERT_TRUE(world.save());
    }
    {
        plat::Database db;
        ASSERT_TRUE(db.open(at + "/" + sample::SampleWorld::kStoreFile));
        ASSERT_TRUE(db.run("DELETE FROM records WHERE kind = 'orders' AND key = '880001'"));
        const Value row = Value::object({{"guide", "1002"}, {"day", day(32)}, {"order", "880003"}, {"until", 4600}});
        ASSERT_TRUE(db.run("INSERT INTO records (kind, key, json) VALUES ('guideDays', ?, ?)", {"1002/" + day(32), row.toJson()}));
    }
    testing::internal::CaptureStderr();
    size_t mends = 0;
    {
        sample::SampleWorld world(data, at);
        mends = world.checkLedger();  // a second look finds nothing more
        EXPECT_FALSE(world.anyDayHeld("1002", {*sample::DayKey::readKept(day(30))}));
        EXPECT_TRUE(world.anyDayHeld("1002", {*sample::DayKey::readKept(day(31))}));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(mends, 0u);
    EXPECT_NE(said.find("1002/" + day(30)), std::string::npos) << said;
    EXPECT_EQ(said.find("1002/" + day(30)), said.rfind("1002/" + day(30))) << said;
    EXPECT_NE(said.find("880001"), std::string::npos) << said;
    EXPECT_EQ(said.find(day(32)), std::string::npos) << said;
    const Value stored = testsupport::keptWorld(at)["guideDays"];
    EXPECT_FALSE(stored.has("1002/" + day(30))) << stored.toJson();
    EXPECT_FALSE(stored.has("1002/" + day(32))) << stored.toJson();
    EXPECT_EQ(stored["1002/" + day(31)]["order"], "880002");
}

// A store with many damaged orders says so in a few lines at the start: the
// first few are named one a line with all they cannot be read in, the rest
// counted in one line with every member they cannot be read in; whole orders
// are named nowhere, and each damaged one keeps the days it holds.
TEST(SampleGuideDaysKept, AStartNamesAFewUnreadableOrdersAndCountsTheRest) {
    const sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
    testsupport::TempDir folder;
    const std::string at = folder.path() + "/world";
    auto day = [](int ahead) { return plat::formatDate(plat::addDays(plat::currentDate(), ahead), "yyyy-MM-dd"); };
    constexpr int kDamaged = 40, kWhole = 3;
    {
        sample::SampleWorld world(data, at);
        for (int i = 0; i < kDamaged + kWhole; ++i) {
            const std::string id = std::to_string(880100 + i);
            Value record = Value::object({{"id", id}, {"status", "1"}, {"createDate", "1700000000000"}, {"cny_money", "800.00"}});
            // Among the damaged, every fourth its making time too, so the count names both.
            if (i < kDamaged) record.remove("cny_money");
            if (i < kDamaged && i % 4 == 3) record.set("createDate", "soon");
            sample::WorldOrder o;
            o.buyer = sample::kTravellerUid;
            o.guideUid = "1002";
            o.record = record;
            o.dates = Value::array({day(30 + i)});
            world.orders[id] = o;
        }
        ASSERT_TRUE(world.save());
    }
    testing::internal::CaptureStderr();
    {
        sample::SampleWorld world(data, at);
        for (int i = 0; i < kDamaged; ++i) EXPECT_TRUE(world.anyDayHeld("1002", {*sample::DayKey::readKept(day(30 + i))})) << i;
    }
    const std::string said = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    for (const auto& l : plat::componentsSeparatedBy(said, "\n"))
        if (l.find("880") != std::string::npos || l.find("more kept orders") != std::string::npos) lines.push_back(l);
    ASSERT_EQ(lines.size(), sample::SampleWorld::kUnreadOrdersNamed + 1) << said;
    for (size_t i = 0; i < sample::SampleWorld::kUnreadOrdersNamed; ++i)
        EXPECT_NE(lines[i].find("the kept order " + std::to_string(880100 + i) + " cannot be read in its " +
                                (i % 4 == 3 ? "making time, amount;" : "amount;")),
                  std::string::npos)
            << lines[i];
    const std::string& count = lines.back();
    EXPECT_NE(count.find(std::to_string(kDamaged - sample::SampleWorld::kUnreadOrdersNamed) +
                         " more kept orders cannot be read in one or more of their "),
              std::string::npos)
        << count;
    for (const char* member : {"making time", "amount"}) EXPECT_NE(count.find(member), std::string::npos) << count;
    for (int i = kDamaged; i < kDamaged + kWhole; ++i) EXPECT_EQ(said.find(std::to_string(880100 + i)), std::string::npos);
}

}  // namespace
