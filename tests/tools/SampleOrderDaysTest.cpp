// The sample orders read as real ones: each made before its trip and naming
// where it goes, as the booking paths write an order. An order's itinerary
// has a fixed transfer day only for a day booked for a pick-up or drop-off
// alone: a day that also holds a guided service (or a featured line) is a
// day its guide writes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SampleData.h"
#include "StrictNumbers.h"
#include "earlier/orders/OrderRecords.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Value.h"
#include "support/SampleOrderCalls.h"

using plat::Value;

namespace {

class SampleOrderDays : public testsupport::SampleOrderCalls {
protected:
    Value detail(const std::string& id, const std::string& session, bool asGuide = false) {
        const Value a = post(asGuide ? "/Guide15/queryServerOrderDetail?agent=ABC" : "/personal/queryOrderdetail?agent=ABC",
                             Value::object({{"order_id", id}}), session);
        EXPECT_EQ(a["errCode"], "0000") << id << " " << a.toJson();
        return a["respBody"]["ls"];
    }
    Value itinerary(const std::string& id, const std::string& session) {
        const Value a = post("/travel/getItinerarys?agent=ABC", Value::object({{"order_id", id}}), session);
        EXPECT_EQ(a["errCode"], "0000") << id << " " << a.toJson();
        return a["respBody"];
    }
    // Its days' kinds (0 a transfer, 1 a day to write) and contents, "|" between days.
    static std::string kinds(const Value& days) {
        std::string out;
        for (const auto& d : days.items())
            out += (out.empty() ? "" : "|") + std::to_string(d["travel_type"].intValue()) + ":" +
                   d["travel_content"].stringValue();
        return out;
    }
};

TEST_F(SampleOrderDays, EverySampleOrderWasMadeBeforeItsTripAndNamesItsDestination) {
    const std::string traveller = signInToBook();
    const std::string guide = (logIn(sample::kGuidePhone), lastCookie);
    // Where guide 1001's orders go, as a booking writes it.
    const std::string booked = order(traveller, 30);
    const std::string destination = detail(booked, traveller)["area_name"].stringValue();
    ASSERT_FALSE(destination.empty());
    for (const std::string& id : std::vector<std::string>{orderNumber("770001"), orderNumber("770002"), orderNumber("770003"), orderNumber("770004"), orderNumber("770005"), orderNumber("780001"), orderNumber("780002"), orderNumber("780003"), orderNumber("780004"),
                           orderNumber("780005")}) {
        SCOPED_TRACE(id);
        const Value mine = detail(id, traveller);
        const auto made = sample::strictCount(mine["createDate"]);
        const auto first = plat::parseDate(mine["start_date"].stringValue(), "yyyyMMdd");
        ASSERT_TRUE(made && first) << mine.toJson();
        EXPECT_LT(double(*made) / 1000, *first) << "made before its first day";
        EXPECT_EQ(mine["area_name"], destination);
        const Value served = detail(id, guide, true);
        EXPECT_EQ(served["createDate"], mine["createDate"]);
        EXPECT_EQ(served["area_name"], destination);
    }
    // The one to pay was made now: its whole hour to pay is ahead.
    EXPECT_GE(detail(orderNumber("770001"), traveller)["seconds"].intValue(), 3500);
}

TEST_F(SampleOrderDays, ADayWithAGuidedServiceIsTheGuidesToWriteATransferAloneIsFixed) {
    const std::string traveller = signInToBook();
    const std::string guide = (logIn(sample::kGuidePhone), lastCookie);
    // Guide 1001's 徒步陪游, 带车陪游, 带车接机 and 带车送机.
    const struct Case {
        const char* what;
        std::vector<const char*> services;
        std::vector<int> ahead;
        const char* days;
    } cases[] = {
        {"a walk and a pick-up on one day", {"10011", "10013"}, {40}, "1:"},
        {"a drive and a drop-off on two days", {"10012", "10014"}, {42, 43}, "1:|1:"},
        {"a pick-up alone", {"10013"}, {45}, "0:接/送机"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Value services = Value::array(), dates = Value::array();
        for (const char* s : c.services) services.push(s);
        for (int a : c.ahead) dates.push(day(a));
        const Value made = post("/order15/add?agent=ABC",
                                Value::object({{"serve_uid", "1001"}, {"game_num", "2"}, {"phone", "13700000000"},
                                               {"service_ids", services}, {"dates", dates}, {"fligt", Value::array()}}),
                                traveller);
        ASSERT_EQ(made["errCode"], "0000") << made.toJson();
        const std::string id = made["respBody"]["order"]["id"].stringValue();
        pay(traveller, id);
        const Value days = itinerary(id, guide);
        EXPECT_EQ(kinds(days), c.days);
        EXPECT_EQ(itinerary(id, traveller), days);
        if (std::string(c.what) != "a walk and a pick-up on one day") continue;
        // The guide writes the day, and the traveller reads what he wrote.
        Value written = days;
        written.at(0).set("travel_content", "早上在机场会合☠步行去浅草寺");
        const Value sent = post("/travel/addItinerary?agent=ABC", Value::object({{"respBody", written}}), guide);
        ASSERT_EQ(sent["errCode"], "0000") << sent.toJson();
        EXPECT_EQ(kinds(itinerary(id, traveller)), "1:早上在机场会合☠步行去浅草寺");
    }
    // The sample's paid orders: a walk with a pick-up over three days, and a
    // featured line with a pick-up: every day the guide's to write.
    post("/personal/queryOrderdetail?agent=ABC", Value::object({{"order_id", orderNumber("770002")}}), traveller);
    EXPECT_EQ(kinds(itinerary(orderNumber("770002"), guide)), "1:|1:|1:");
    const Value line = itinerary(orderNumber("780002"), guide);
    ASSERT_GT(line.count(), 0u);
    for (const auto& d : line.items()) EXPECT_EQ(d["travel_type"].intValue(), 1) << line.toJson();
}

// An order of transfers alone over two days is two days wherever it is
// listed: the first generation's rows name every day it holds (the lists
// count their days from them), as its detail and its held days do.
TEST_F(SampleOrderDays, AnOrderOfTransfersAloneIsCountedItsDaysInEveryList) {
    const std::string traveller = signInToBook();
    const std::string guide = (logIn(sample::kGuidePhone), lastCookie);
    const Value made = post("/order15/add?agent=ABC",
                            Value::object({{"serve_uid", "1001"}, {"game_num", "2"}, {"phone", "13700000000"},
                                           {"service_ids", Value::array({"10013"})},
                                           {"dates", Value::array({day(44), day(45)})}, {"fligt", Value::array()}}),
                            traveller);
    ASSERT_EQ(made["errCode"], "0000") << made.toJson();
    const std::string id = made["respBody"]["order"]["id"].stringValue();
    pay(traveller, id);
    EXPECT_EQ(detail(id, traveller)["days"], "2");
    EXPECT_EQ(world()["orders"][id]["dates"], Value::array({dashed(44), dashed(45)}));

    std::vector<std::pair<std::string, Value>> rows;
    const Value pageArgs = Value::object({{"pageNo", "1"}, {"pageSize", "100"}});
    auto take = [&](const std::string& where, const Value& list) {
        for (const auto& r : list.items())
            if (r["id"].stringValue() == id) rows.emplace_back(where, r);
    };
    for (const char* type : {"1", "2", "3", "4"}) {
        Value args = pageArgs;
        args.set("type", type);
        take(std::string("the traveller's list ") + type, post("/order/list?agent=A", args, traveller)["respBody"]);
    }
    take("the traveller's trips to come", post("/order/willgo/list?agent=A", pageArgs, traveller)["respBody"]);
    take("the guide's list", post("/order/guide/list?agent=A", pageArgs, guide)["respBody"]);
    take("the guide's guests", post("/personal/getguests?agent=A", Value::object(), guide)["respBody"]);
    ASSERT_GE(rows.size(), 4u);
    for (const auto& [where, r] : rows) {
        SCOPED_TRACE(where);
        EXPECT_EQ(earlier::orders::serviceDays(r), (std::vector<std::string>{day(44), day(45)})) << r.toJson();
        EXPECT_EQ(r["pp_num"], "1") << "one pick-up, on its first day";
    }
}

}  // namespace
