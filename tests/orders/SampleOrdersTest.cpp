#include <gtest/gtest.h>

#include <string>

#include "SampleData.h"
#include "SampleServer.h"
#include "support/SampleServerCalls.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Text.h"
#include "platform/http/HttpClient.h"

using plat::Value;

namespace {

// The sample server's order detail and price change as the detail screen meets them.
class SampleOrders : public testsupport::SampleServerCalls {
protected:
    using SampleServerCalls::signIn;
    // The sample traveller's session.
    std::string signIn() { return cookie_ = signIn(sample::kTravellerPhone, sample::kTravellerPassword); }
    std::string cookie_;
};

TEST_F(SampleOrders, ATravellerReadsOrdersInEveryStateAndOnlyTheirOwn) {
    EXPECT_EQ(post("/personal/queryOrderdetail", Value::object({{"order_id", orderNumber("770001")}}))["errCode"].stringValue(), "0107");
    const std::string cookie = signIn();
    for (int i = 0; i <= 4; ++i) {
        Value a = post("/personal/queryOrderdetail", Value::object({{"order_id", orderNumber(std::to_string(770001 + i))}}), cookie);
        ASSERT_EQ(a["errCode"].stringValue(), "0000") << i;
        const Value& ls = a["respBody"]["ls"];
        EXPECT_EQ(ls["status"].stringValue(), std::to_string(i));
        EXPECT_TRUE(plat::parseCents(ls["cny_money"].stringValue()).has_value());
        auto content = Value::parse(ls["content"].stringValue());
        ASSERT_TRUE(content.has_value());
        EXPECT_GT((*content)["serviceList"].count(), 0u);
        EXPECT_EQ(a["respBody"]["lsPay"].count(), 1u);
    }
    EXPECT_EQ(post("/personal/queryOrderdetail", Value::object({{"order_id", "999"}}), cookie)["errCode"].stringValue(),
              "0001");
    // Not this account's guide side, nor its price to change.
    EXPECT_EQ(post("/Guide15/queryServerOrderDetail", Value::object({{"order_id", orderNumber("770001")}}), cookie)["errCode"].stringValue(),
              "0001");
    Value change = post("/order15/setPrice", Value::object({{"orderid", orderNumber("770001")}, {"price", "1.00"}}), cookie);
    EXPECT_EQ(change["respBody"]["setPrice"].intValue(), 0);
}

TEST_F(SampleOrders, CancelQuoteAndRefundFollowTheOrderState) {
    const std::string cookie = signIn();
    auto call = [&](const char* path, const std::string& id) { return post(path, Value::object({{"order_id", id}}), cookie); };
    // Read before one goes: a place names another order once one before it is cancelled.
    const std::string unpaid = orderNumber("770001"), paid = orderNumber("770002"), toRate = orderNumber("770003");
    ASSERT_EQ(call("/personal/queryOrderdetail", unpaid)["errCode"].stringValue(), "0000");
    // Only an unpaid order is cancelled, and then it is gone.
    EXPECT_EQ(call("/personal/cancelOrder", paid)["errCode"].stringValue(), "0001");
    EXPECT_EQ(call("/personal/cancelOrder", unpaid)["errCode"].stringValue(), "0000");
    EXPECT_EQ(call("/personal/queryOrderdetail", unpaid)["errCode"].stringValue(), "0001");
    // A paid order: the quote, then the refund once.
    EXPECT_EQ(call("/personal/queryBackMoeny", toRate)["errCode"].stringValue(), "0001");
    Value q = call("/personal/queryBackMoeny", paid);
    ASSERT_EQ(q["errCode"].stringValue(), "0000");
    Value detail = call("/personal/queryOrderdetail", paid);
    EXPECT_EQ(q["respBody"]["cny_money"], detail["respBody"]["ls"]["cny_money"]);
    // Twenty days ahead under the guide's 宽松 policy: the second tier, half back.
    EXPECT_EQ(q["respBody"]["back_name"].stringValue(), "宽松");
    EXPECT_EQ(q["respBody"]["type"].stringValue(), "1");
    EXPECT_EQ(plat::parseCents(q["respBody"]["moeny"].stringValue()),
              *plat::parseCents(q["respBody"]["cny_money"].stringValue()) / 2);
    EXPECT_EQ(q["respBody"]["datas"].count(), 4u);
    EXPECT_EQ(call("/personal/backMoenyDo", paid)["errCode"].stringValue(), "0000");
    EXPECT_EQ(call("/personal/backMoenyDo", paid)["errCode"].stringValue(), "0001");
    EXPECT_EQ(call("/personal/queryOrderdetail", paid)["respBody"]["ls"]["is_confirm_payment"].stringValue(), "2");
}

}  // namespace

namespace {

// The sample order lists: each order under the tab of its state, with the
// calls the list screens answer.
class SampleOrderLists : public SampleOrders {
protected:
    static bool has(const std::string& html, const std::string& text) { return html.find(text) != std::string::npos; }
};

TEST_F(SampleOrderLists, TabsListTheOrdersOfTheirStateWithTheirCalls) {
    const std::string mine = signIn();
    const std::string list = std::string("/personal/queryOrderList?uid=") + sample::kTravellerUid;
    struct Case {
        const char* tab;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"", {orderNumber("770001"), "data-cmd=\"goToPay\"", "data-cmd=\"chatWithXiao9\""}, {orderNumber("770002")}},
        {"&tabIndex=0", {orderNumber("770001")}, {orderNumber("770003")}},
        {"&tabIndex=1", {orderNumber("770002")}, {orderNumber("770001"), orderNumber("770005"), "data-cmd=\"goToPay\""}},
        // A refunded order is listed with the ended ones.
        {"&tabIndex=2", {orderNumber("770003"), orderNumber("770004"), orderNumber("770005"), "data-cmd=\"orderDetail\"", "data-cmd=\"tuiKuanXinXi\""}, {orderNumber("770002")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        const std::string html = page(list + c.tab, mine);
        for (const auto& p : c.present) EXPECT_TRUE(has(html, p)) << p;
        for (const auto& a : c.absent) EXPECT_FALSE(has(html, a)) << a;
    }
    // The guide's side of the same orders, with the traveller to chat with.
    const std::string guideSession = signInGuide();
    const std::string guide = page("/Guide15/queryServerOrder?uid=1001&tabIndex=1", guideSession);
    EXPECT_TRUE(has(guide, orderNumber("770002")));
    EXPECT_TRUE(has(guide, "data-cmd=\"chatWithYouKe\""));
    EXPECT_FALSE(has(guide, "data-cmd=\"goToPay\""));
    EXPECT_FALSE(has(page("/Guide15/queryServerOrder?uid=1002&tabIndex=1", guideSession), orderNumber("770002")))
        << "another guide's orders";
    // An address naming no account is not the session's own.
    EXPECT_TRUE(has(page("/personal/queryOrderList?uid=", mine), "\"errCode\":\"0107\""));
}

}  // namespace

namespace {

// The sample's featured-line orders: one in each state, for the traveller and
// from the line's guide's side, with the line and its package price.
TEST_F(SampleOrderLists, FeaturedLineOrdersInEveryStateForBothRoles) {
    const std::string cookie = signIn();
    for (int i = 0; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const std::string id = orderNumber(std::to_string(780001 + i));
        Value a = post("/personal/queryOrderdetail", Value::object({{"order_id", id}}), cookie);
        ASSERT_EQ(a["errCode"].stringValue(), "0000");
        const Value& ls = a["respBody"]["ls"];
        EXPECT_EQ(ls["status"].stringValue(), std::to_string(i));
        EXPECT_EQ(ls["order_type"].stringValue(), "3");
        auto content = Value::parse(ls["content"].stringValue());
        ASSERT_TRUE(content.has_value());
        const Value& line = (*content)["gameInfo"][size_t(0)];
        for (const char* key : {"coverIMG", "name", "conntry", "city", "day", "price"})
            EXPECT_FALSE(line[key].stringValue().empty()) << key;
        // The amount is the package for the travellers plus the services, once each.
        auto table = Value::parse(line["price"].stringValue()).value_or(Value());
        const size_t travellers = size_t(ls["tp_run_num"].intValue());
        ASSERT_GE(table["price"].count(), travellers);
        int64_t sum = plat::centsOf(table["price"][travellers - 1]).value_or(-1);
        for (const auto& s : (*content)["serviceList"].items()) {
            auto prices = Value::parse(s["PRICE"].stringValue()).value_or(Value());
            sum += plat::centsOf(prices["price"][travellers - 1]).value_or(0);
        }
        // Less a coupon's deduction, where one was used.
        for (const auto& t : a["respBody"]["lsTicket"].items()) sum -= plat::centsOf(t["qmoney"]).value_or(0);
        EXPECT_EQ(plat::formatCents(sum), ls["cny_money"].stringValue());
    }
    const std::string traveller =
        page(std::string("/personal/queryOrderList?uid=") + sample::kTravellerUid + "&tabIndex=1", cookie);
    EXPECT_TRUE(has(traveller, orderNumber("780002")));
    EXPECT_TRUE(has(page(std::string("/personal/queryOrderList?uid=") + sample::kTravellerUid + "&tabIndex=2", cookie),
                    orderNumber("780005")));
    // The detail call names the featured-line kind.
    EXPECT_TRUE(has(traveller, plat::percentEncode(R"({"order_type":"3","id":")" + orderNumber("780002") + R"("})")));
    const std::string guide = page("/Guide15/queryServerOrder?uid=1001&tabIndex=0", signInGuide());
    EXPECT_TRUE(has(guide, orderNumber("780001")));
    // The line's guide reads the same order from the guide's side.
    Value in = post("/login?agent=ABC", Value::object({{"phoneType", "86"},
                                                      {"phone", sample::kGuidePhone},
                                                      {"pwd", sample::kGuidePassword},
                                                      {"type", "plain"},
                                                      {"jiguangCode", ""}}));
    ASSERT_EQ(in["errCode"].stringValue(), "0000");
    Value g = post("/Guide15/queryServerOrderDetail", Value::object({{"order_id", orderNumber("780003")}}), lastSession_);
    ASSERT_EQ(g["errCode"].stringValue(), "0000");
    EXPECT_EQ(g["respBody"]["ls"]["order_type"].stringValue(), "3");
    const Value& payer = g["respBody"]["lsPay"][size_t(0)];
    EXPECT_EQ(payer["uid"].stringValue(), sample::kTravellerUid);
    // The payer is the traveller as their account has it, not whoever asks.
    for (const char* key : {"nickName", "hx_id"}) EXPECT_FALSE(payer[key].stringValue().empty()) << key;
    Value asBuyer = post("/personal/queryOrderdetail", Value::object({{"order_id", orderNumber("780003")}}), cookie);
    EXPECT_EQ(asBuyer["respBody"]["lsPay"][size_t(0)], payer) << "both sides name the same payer";
    EXPECT_NE(payer["uid"].stringValue(), "1001");
}

TEST_F(SampleOrderLists, ARefundedOrderHasItsQuoteButNoSecondRefund) {
    const std::string cookie = signIn();
    auto call = [&](const char* path, const std::string& id) { return post(path, Value::object({{"order_id", id}}), cookie); };
    ASSERT_EQ(call("/personal/queryOrderdetail", orderNumber("780005"))["errCode"].stringValue(), "0000");
    Value q = call("/personal/queryBackMoeny", orderNumber("780005"));
    ASSERT_EQ(q["errCode"].stringValue(), "0000");
    EXPECT_EQ(q["respBody"]["cny_money"].stringValue(),
              call("/personal/queryOrderdetail", orderNumber("780005"))["respBody"]["ls"]["cny_money"].stringValue());
    EXPECT_EQ(call("/personal/backMoenyDo", orderNumber("780005"))["errCode"].stringValue(), "0001");
    // A finished trip has no refund to tell.
    EXPECT_EQ(call("/personal/queryBackMoeny", orderNumber("780004"))["errCode"].stringValue(), "0001");
}

TEST_F(SampleOrderLists, TheGuideListShowsTheSampleTravellersOrdersFromTheStart) {
    const std::string guide = page("/Guide15/queryServerOrder?uid=1001&tabIndex=2", signInGuide());
    EXPECT_TRUE(has(guide, orderNumber("780003")));
    EXPECT_TRUE(has(guide, orderNumber("780004")));
    EXPECT_FALSE(has(guide, "暂无订单"));
}

}  // namespace
