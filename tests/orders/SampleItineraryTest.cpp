#include <gtest/gtest.h>

#include <string>

#include "SampleData.h"
#include "SampleServer.h"
#include "support/SampleServerCalls.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/http/HttpClient.h"

using plat::Value;

namespace {

// The sample server's itineraries: read by both sides of an order, written
// by its guide only, answered by its traveller only, and the list buttons.
class SampleItinerary : public testsupport::SampleServerCalls {
protected:
    using SampleServerCalls::signIn;
    std::string signIn(const char* phone) { return signIn(phone, "123456"); }
    std::string get(const std::string& path) { return page(path); }
    static std::string code(const Value& a) { return a["errCode"].stringValue(); }
    Value days(const std::string& cookie, const std::string& order = {}) {
        return post("/travel/getItinerarys?agent=A",
                    Value::object({{"order_id", order.empty() ? orderNumber("770002") : order}}), cookie)["respBody"];
    }
    static Value written(Value list, const std::string& text, const std::string& status = "1") {
        for (auto& d : list.mutableItems()) {
            d.set("travel_content", text);
            d.set("travel_status", status);
        }
        return Value::object({{"respBody", list}});
    }
    // The lists as each account's web view asks for them, with its session.
    // The row of the paid order (770002) in a list page (its buttons
    // included): the other sample orders on the page have itineraries of their own.
    std::string rowOf(const std::string& page) {
        const size_t at = page.find("订单 " + orderNumber("770002"));
        return at == std::string::npos ? std::string() : page.substr(at, page.find("</li>", at) - at);
    }
    std::string travellerPage(const std::string& tab = "1") {
        return rowOf(page("/personal/queryOrderList?uid=" + std::string(sample::kTravellerUid) + "&tabIndex=" + tab,
                          signIn(sample::kTravellerPhone)));
    }
    std::string guidePage() { return rowOf(page("/Guide15/queryServerOrder?uid=1001&tabIndex=1", signInGuide())); }

};

TEST_F(SampleItinerary, DaysComeFromTheStartDateAndTheDaysOfTheOrder) {
    const std::string traveller = signIn(sample::kTravellerPhone);
    EXPECT_EQ(code(post("/travel/getItinerarys", Value::object({{"order_id", orderNumber("770002")}}))), "0107");
    Value list = days(traveller);
    ASSERT_EQ(list.count(), 3u);
    const std::string start = plat::formatDate(plat::addDays(plat::currentDate(), 20), "yyyyMMdd");
    EXPECT_EQ(list[0]["travel_date"].stringValue(), start);
    EXPECT_EQ(list[1]["travel_date"].stringValue(),
              plat::formatDate(plat::addDays(*plat::parseDate(start, "yyyyMMdd"), 1), "yyyyMMdd"));
    // The order books a walk on each day, a pick-up with it on the first: every day is the guide's to write, empty.
    for (size_t i = 0; i < list.count(); ++i) {
        const Value& d = list[i];
        EXPECT_EQ(d["order_id"].stringValue(), orderNumber("770002"));
        EXPECT_EQ(d["travel_type"].intValue(), 1) << i;
        EXPECT_EQ(d["travel_content"].stringValue(), "") << i;
    }
    // Unpaid and refunded orders have none; nor has someone else's order.
    EXPECT_EQ(code(post("/travel/getItinerarys", Value::object({{"order_id", orderNumber("770001")}}), traveller)), "0001");
    EXPECT_EQ(code(post("/travel/getItinerarys", Value::object({{"order_id", orderNumber("770005")}}), traveller)), "0001");
    EXPECT_EQ(code(post("/travel/getItinerarys", Value::object({{"order_id", "999"}}), traveller)), "0001");
    // The guide reads the same days.
    EXPECT_EQ(days(signIn(sample::kGuidePhone)), list);
}

TEST_F(SampleItinerary, OnlyTheGuideWritesAndOnlyTheTravellerAnswers) {
    const std::string traveller = signIn(sample::kTravellerPhone);
    const Value list = days(traveller);
    const std::string guide = signIn(sample::kGuidePhone);
    // Not written yet: nothing to answer, and the traveller cannot write.
    EXPECT_EQ(code(post("/travel/updateItineraryByTourist", written(list, "", "3"), traveller)), "0001");
    EXPECT_EQ(code(post("/travel/addItinerary", written(list, "甲"), traveller)), "0001");
    EXPECT_EQ(travellerPage().find("chaKanXingCheng"), std::string::npos);
    EXPECT_NE(guidePage().find("zhiDingXingCheng"), std::string::npos);
    // Bad lists are refused: empty items, items over 70, other days.
    EXPECT_EQ(code(post("/travel/addItinerary", written(list, "甲☠"), guide)), "0001");
    EXPECT_EQ(code(post("/travel/addItinerary", written(list, std::string(71, 'a')), guide)), "0001");
    Value shorter = list;
    shorter.removeAt(0);
    EXPECT_EQ(code(post("/travel/addItinerary", written(shorter, "甲"), guide)), "0001");
    EXPECT_EQ(code(post("/travel/addItinerary", Value::object({{"respBody", "x"}}), guide)), "0001");
    EXPECT_EQ(code(post("/travel/updateItineraryByGuide", written(list, "甲"), guide)), "0001") << "nothing to change yet";
    // Written: the order waits for the traveller.
    ASSERT_EQ(code(post("/travel/addItinerary", written(list, "甲☠乙"), guide)), "0000");
    EXPECT_EQ(code(post("/travel/addItinerary", written(list, "甲"), guide)), "0001") << "written once";
    Value detail = post("/personal/queryOrderdetail", Value::object({{"order_id", orderNumber("770002")}}), traveller);
    EXPECT_EQ(detail["respBody"]["ls"]["travel_status"].stringValue(), "1");
    EXPECT_FALSE(detail["respBody"]["ls"]["itinerary_id"].stringValue().empty());
    EXPECT_EQ(days(traveller)[1]["travel_content"].stringValue(), "甲☠乙");
    EXPECT_NE(travellerPage().find("chaKanXingCheng"), std::string::npos);
    // Only the traveller answers, with one state for all days.
    EXPECT_EQ(code(post("/travel/updateItineraryByTourist", written(list, "", "2"), guide)), "0001");
    Value mixed = written(list, "", "2");
    mixed.at("respBody").at(size_t(1)).set("travel_status", "3");
    EXPECT_EQ(code(post("/travel/updateItineraryByTourist", mixed, traveller)), "0001");
    EXPECT_EQ(code(post("/travel/updateItineraryByTourist", written(list, "", "1"), traveller)), "0001");
    ASSERT_EQ(code(post("/travel/updateItineraryByTourist", written(list, "", "2"), traveller)), "0000");
    EXPECT_EQ(days(guide)[0]["travel_status"].stringValue(), "2");
    EXPECT_NE(guidePage().find("xiuGaiXingCheng"), std::string::npos);
    EXPECT_EQ(code(post("/travel/updateItineraryByTourist", written(list, "", "3"), traveller)), "0001")
        << "answered already";
    // Changed, then confirmed: no more changes.
    ASSERT_EQ(code(post("/travel/updateItineraryByGuide", written(list, "丙"), guide)), "0000");
    EXPECT_EQ(days(traveller)[0]["travel_status"].stringValue(), "1");
    ASSERT_EQ(code(post("/travel/updateItineraryByTourist", written(list, "", "3"), traveller)), "0000");
    EXPECT_EQ(code(post("/travel/updateItineraryByGuide", written(list, "丁"), guide)), "0001");
    EXPECT_EQ(guidePage().find("xiuGaiXingCheng"), std::string::npos);
    EXPECT_NE(guidePage().find("chaKanXingCheng"), std::string::npos);
}

}  // namespace
