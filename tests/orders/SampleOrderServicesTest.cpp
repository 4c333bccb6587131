// The sample server's order services as the detail's services table meets
// them: a pick-up with its flight, pictures, the done order's comment, and
// the flight change that only the buyer may make.

#include <gtest/gtest.h>

#include <string>

#include "SampleData.h"
#include "SampleServer.h"
#include "support/SampleServerCalls.h"
#include "platform/foundation/Text.h"
#include "platform/http/HttpClient.h"

using plat::Value;

namespace {

// Signs in as the sample traveller, reads orders through detail() and checks what the answer
// holds. An order's content and fligt arrive as JSON text inside the JSON answer, so each is
// parsed a second time before its members can be read. The flight test writes through
// /order15/setFligt and reads back through detail(), so the stored list is compared after the
// accepted call and again after the refused ones.
class SampleOrderServices : public testsupport::SampleServerCalls {
protected:
    Value detail(const std::string& id, const std::string& session) {
        return post("/personal/queryOrderdetail", Value::object({{"order_id", id}}), session);
    }
};

TEST_F(SampleOrderServices, OrdersHoldAPickUpWithItsFlightAndPictures) {
    const std::string me = signIn(sample::kTravellerPhone, sample::kTravellerPassword);
    Value a = detail(orderNumber("770002"), me);
    ASSERT_EQ(a["errCode"].stringValue(), "0000");
    const Value& ls = a["respBody"]["ls"];
    // Text that does not parse becomes a default Value, so the count check below stops the test
    // before anything is indexed.
    Value content = Value::parse(ls["content"].stringValue()).value_or(Value());
    const Value& services = content["serviceList"];
    ASSERT_EQ(services.count(), 2u);
    EXPECT_GT(plat::componentsSeparatedBy(services[size_t(0)]["SERVICE_IMG"].stringValue(), ",").size(), 3u);
    const int64_t type = services[size_t(1)]["SERVICE_TYPE"].intValue();
    EXPECT_TRUE(type >= 41 && type <= 44);
    Value fligt = Value::parse(ls["fligt"].stringValue()).value_or(Value());
    ASSERT_EQ(fligt.count(), 1u);
    // A flight is tied to its pick-up by the service's ID in front of the first comma: for a
    // service with ID 7 the entry would read "7,东方航空MU5101".
    EXPECT_EQ(fligt[size_t(0)].stringValue(), services[size_t(1)]["ID"].stringValue() + ",东方航空MU5101");
    EXPECT_EQ(a["respBody"]["lsComment"].count(), 0u);
}

TEST_F(SampleOrderServices, TheDoneOrderCarriesItsComment) {
    const std::string me = signIn(sample::kTravellerPhone, sample::kTravellerPassword);
    Value a = detail(orderNumber("770004"), me);
    ASSERT_EQ(a["respBody"]["ls"]["status"].stringValue(), "3");
    const Value& comments = a["respBody"]["lsComment"];
    ASSERT_EQ(comments.count(), 1u);
    EXPECT_FALSE(comments[size_t(0)]["com_content"].stringValue().empty());
    EXPECT_EQ(plat::componentsSeparatedBy(comments[size_t(0)]["com_imgs"].stringValue(), ",").size(), 2u);
    EXPECT_GT(comments[size_t(0)]["com_createDate"].intValue(), 0);
}

TEST_F(SampleOrderServices, OnlyTheBuyerChangesTheFlights) {
    const std::string me = signIn(sample::kTravellerPhone, sample::kTravellerPassword);
    Value id = detail(orderNumber("770002"), me)["respBody"]["ls"]["id"];
    // The first part is a plain x, not the ID read from the order's pick-up, and the change is
    // still expected to go through.
    const Value flights = Value::array({"x,东方航空,MU9426"});
    Value answer = post("/order15/setFligt", Value::object({{"orderid", id}, {"fligt", flights}}), me);
    EXPECT_EQ(answer["errCode"].stringValue(), "0000");
    EXPECT_EQ(Value::parse(detail(orderNumber("770002"), me)["respBody"]["ls"]["fligt"].stringValue()).value_or(Value()), flights);
    // Not a list of texts; no session; someone else's order.
    EXPECT_EQ(post("/order15/setFligt", Value::object({{"orderid", id}, {"fligt", "x,1"}}), me)["errCode"].stringValue(),
              "0001");
    // Here the list itself is well formed; the number inside it is what gets refused.
    EXPECT_EQ(post("/order15/setFligt", Value::object({{"orderid", id}, {"fligt", Value::array({Value(1)})}}), me)
                  ["errCode"].stringValue(),
              "0001");
    EXPECT_EQ(post("/order15/setFligt", Value::object({{"orderid", id}, {"fligt", flights}}))["errCode"].stringValue(),
              "0107");
    const std::string guide = signIn(sample::kGuidePhone, sample::kGuidePassword);
    // The guide has a valid session, hence 0001 and not 0107. An empty list, if it were accepted,
    // would wipe the flights, which the last check would notice.
    EXPECT_EQ(post("/order15/setFligt", Value::object({{"orderid", id}, {"fligt", Value::array()}}), guide)
                  ["errCode"].stringValue(),
              "0001");
    EXPECT_EQ(Value::parse(detail(orderNumber("770002"), me)["respBody"]["ls"]["fligt"].stringValue()).value_or(Value()), flights);
}

}  // namespace
