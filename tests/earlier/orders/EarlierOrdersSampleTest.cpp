// The sample server's first-generation order paths: every list in every
// state for both roles, pages of ten, and the session they need.

#include <gtest/gtest.h>

#include "support/SampleServerCalls.h"
#include "support/SamplePayment.h"

using namespace plat;

namespace {

class EarlierOrdersSample : public testsupport::SampleServerCalls {
protected:
    Value call(const std::string& path, const Value& args, const std::string& session) {
        return post(path + "?agent=ABC", args, session);
    }
    static Value pageArgs(int page, Value extra = Value::object()) {
        Value a = Value::object({{"pageSize", "10"}, {"pageNo", std::to_string(page)}});
        for (const auto& [k, v] : extra.members()) a.set(k, v);
        return a;
    }
};

TEST_F(EarlierOrdersSample, EveryListAnswersPagesOfItsStateForBothRoles) {
    const std::string traveller = signIn(sample::kTravellerPhone, sample::kTravellerPassword);
    struct Case {
        std::string path;
        Value extra;
        size_t first, second;  // rows of pages 1 and 2
        std::function<bool(const Value&)> rowOk;
    };
    auto unpaid = [](const Value& r) { return r["pay_status"].intValue() == 0 && r["seconds"].intValue() > 0; };
    auto rated = [](const Value& r) { return r["com_Num"].intValue() >= 1; };
    auto any = [](const Value& r) { return r["id"].stringValue().size() > 0 && r["order_type"].stringValue() == "0"; };
    const std::vector<Case> cases = {
        {"/order/list", Value::object({{"type", "4"}}), 10, 2, unpaid},
        {"/order/list", Value::object({{"type", "1"}}), 3, 0, any},
        {"/order/list", Value::object({{"type", "2"}}), 2, 0, rated},
        {"/order/list", Value::object({{"type", "3"}}), 1, 0, any},
        {"/order/willgo/list", Value::object(), 6, 0, any},
        {"/order/guide/list", Value::object(), 10, 2, any},
        {"/order/guide/travel/list", Value::object(), 10, 0, [](const Value& r) { return r["com_Num"].intValue() < 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + c.extra.toJson());
        Value p1 = call(c.path, pageArgs(1, c.extra), traveller);
        Value p2 = call(c.path, pageArgs(2, c.extra), traveller);
        ASSERT_EQ(p1["errCode"].stringValue(), "0000");
        EXPECT_EQ(p1["respBody"].count(), c.first);
        EXPECT_EQ(p2["respBody"].count(), c.second);
        for (const auto& r : p1["respBody"].items()) {
            EXPECT_TRUE(c.rowOk(r)) << r.toJson();
            EXPECT_FALSE(r["hx_id"].stringValue().empty());
            EXPECT_FALSE(r["realName"].stringValue().empty());
        }
    }
    Value count = call("/order/listcount", Value::object(), traveller);
    EXPECT_EQ(count["respBody"]["rows1"].stringValue(), "3");

    Value booked = call("/seline/list", pageArgs(1, Value::object({{"type", "0"}})), traveller);
    EXPECT_EQ(booked["respBody"]["areaOrders"].count() + booked["respBody"]["selineOrders"].count(), 10u);
    Value booked2 = call("/seline/list", pageArgs(2, Value::object({{"type", "0"}})), traveller);
    EXPECT_EQ(booked2["respBody"]["selineOrders"].count(), 2u);
    Value trips = call("/seline/list", pageArgs(1, Value::object({{"type", "4"}})), traveller);
    EXPECT_EQ(trips["respBody"]["areaOrders"].count(), 5u);
    EXPECT_EQ(trips["respBody"]["selineOrders"].count(), 2u);
    const Value& lineRow = trips["respBody"]["selineOrders"][size_t(0)];
    EXPECT_EQ(lineRow["order_type"].stringValue(), "1");
    Value line = post("/enjoy/getGameByID", Value::object({{"gameID", lineRow["game_id"]}}));
    EXPECT_EQ(line["respBody"]["id"], lineRow["game_id"]);
    EXPECT_NE(page("/seline/detail?orderid=" + lineRow["id"].stringValue()).find("goToNext"), std::string::npos);

    Value guideLines = call("/seline/guide/list", pageArgs(1), traveller);
    EXPECT_EQ(guideLines["respBody"]["selineOrders"].count(), 3u);
    Value guests = call("/personal/getguests", Value::object(), traveller);
    ASSERT_EQ(guests["respBody"].count(), 4u);
    EXPECT_FALSE(guests["respBody"][size_t(0)]["SYS_TIME"].stringValue().empty());
    EXPECT_FALSE(guests["respBody"][size_t(0)]["email"].stringValue().empty());
}

TEST_F(EarlierOrdersSample, ListsNeedASessionAndTheItineraryMessageItsLength) {
    EXPECT_EQ(call("/order/list", pageArgs(1, Value::object({{"type", "4"}})), "")["errCode"].stringValue(), "0107");
    EXPECT_EQ(call("/personal/getguests", Value::object(), "")["errCode"].stringValue(), "0107");
    const std::string session = signIn(sample::kGuidePhone, sample::kGuidePassword);
    EXPECT_EQ(call("/order/list", pageArgs(1, Value::object({{"type", "9"}})), session)["errCode"].stringValue(), "0001");
    EXPECT_EQ(call("/hx/upTravel", Value::object({{"m_uid", "5001"}, {"email", "e"}, {"msg", std::string(49, 'a')}}),
                   session)["errCode"].stringValue(),
              "0001");
    EXPECT_EQ(call("/hx/upTravel", Value::object({{"m_uid", "5001"}, {"email", "e"}, {"msg", std::string(50, 'a')}}),
                   session)["errCode"].stringValue(),
              "0000");
}

}  // namespace

namespace {

TEST_F(EarlierOrdersSample, AnUnpaidOrderOfTheListCanBePaidAndThenLeavesTheList) {
    const std::string traveller = signIn(sample::kTravellerPhone, sample::kTravellerPassword);
    Value list = call("/order/list", pageArgs(1, Value::object({{"type", "4"}})), traveller);
    ASSERT_GT(list["respBody"].count(), 0u);
    const std::string id = list["respBody"][0]["id"].stringValue();
    // Not paid yet: the result query says so.
    EXPECT_NE(call("/order/getPayResult", Value::object({{"order_id", id}}), traveller)["errCode"].stringValue(), "0000");
    Value wx = call("/pay/prepaywx", Value::object({{"orderid", id}}), traveller);
    ASSERT_EQ(wx["errCode"].stringValue(), "0000");
    EXPECT_FALSE(wx["respBody"]["prepay_id"].stringValue().empty());
    Value ali = call("/pay/prepayali", Value::object({{"orderid", id}}), traveller);
    ASSERT_EQ(ali["errCode"].stringValue(), "0000");
    EXPECT_NE(ali["respBody"]["payStr"].stringValue().find(id), std::string::npos);
    ASSERT_TRUE(testsupport::answerOnServicePage(server.hostPort(), testsupport::handoffOf(ali)));
    EXPECT_EQ(call("/order/getPayResult", Value::object({{"order_id", id}}), traveller)["errCode"].stringValue(), "0000");
    Value after = call("/order/list", pageArgs(1, Value::object({{"type", "4"}})), traveller);
    for (const auto& r : after["respBody"].items()) EXPECT_NE(r["id"].stringValue(), id);
    // Another account cannot pay it.
    const std::string other = signIn(sample::kGuidePhone, sample::kGuidePassword);
    EXPECT_NE(call("/pay/prepayali", Value::object({{"orderid", id}}), other)["errCode"].stringValue(), "0000");
}

}  // namespace
