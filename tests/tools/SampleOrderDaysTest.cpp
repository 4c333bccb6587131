// The sample orders read as real ones: each made before its trip and naming
// where it goes, as the booking paths write an order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SampleData.h"
#include "StrictNumbers.h"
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
    for (const char* id : {"770001", "770002", "770003", "770004", "770005", "780001", "780002", "780003", "780004",
                           "780005"}) {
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
    EXPECT_GE(detail("770001", traveller)["seconds"].intValue(), 3500);
}

}  // namespace
