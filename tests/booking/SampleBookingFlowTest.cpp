/*
 * Drives the sample server over HTTP, without any screens, through a guide order and a featured
 * line order, then fetches the insurance pages. A test signs in first and passes the returned
 * cookie to the calls that act for the traveller; browsing calls go without it. The steps inside a
 * test build on each other: an order uses up a coupon and days, and its id then leads through
 * payment, so moving a step changes what later ones expect. GoogleTest builds a new fixture, with
 * its own server object, for each test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/Waits.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/http/HttpClient.h"
#include "support/SamplePayment.h"

using plat::Value;

namespace {

// The sample server's booking flow as the screens meet it: busy days, the
// line's booking data, the coupon count, orders priced by the server, payment
// preparation and the result.
class SampleBookingFlow : public ::testing::Test {
protected:
    // Keeps the raw reply beside the parsed one, so a failed check can print the text the server
    // really sent.
    struct Answer {
        plat::HttpResponse http;
        Value json;
        std::string errCode() const { return json["errCode"].stringValue(); }
        // Returns a reference into json, so keep the Answer in a named variable if the body is
        // used after the statement that made it.
        const Value& body() const { return json["respBody"]; }
    };
    // Sends the arguments as JSON text inside one form field, plainText, and blocks until the
    // reply or the timeout.
    Answer post(const std::string& path, const Value& args, const std::string& setCookie = {}) {
        plat::HttpRequest req;
        req.method = "POST";
        req.url = "http://" + server.hostPort() + path;
        req.timeoutSeconds = testsupport::kServerWait;
        const std::string cookie = "device_id=202406011200001234;clinetid=I;phone=;";
        // The device cookie goes with every post; the session text, if given, is put before it.
        req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
                       {"Cookie", setCookie.empty() ? cookie : setCookie + ";" + cookie}};
        req.body = plat::formUrlEncode({{"id", "I"}, {"plainText", args.toJson()}});
        Answer a{plat::HttpClient::sendSync(req), Value()};
        // A reply that is not JSON becomes a null Value, so the caller's checks fail instead of
        // the parse throwing.
        a.json = Value::parse(a.http.body).value_or(Value());
        return a;
    }
    // Returns the Set-Cookie text for post() to send back. ASSERT macros need a void function, so
    // a failed sign-in is only recorded here and the test runs on.
    std::string signIn() {
        Answer a = post("/login?agent=ABC", Value::object({{"phoneType", sample::kTravellerDialCode},
                                                          {"phone", sample::kTravellerPhone},
                                                          {"pwd", sample::kTravellerPassword},
                                                          {"type", "plain"},
                                                          {"jiguangCode", ""}}));
        EXPECT_EQ(a.errCode(), "0000");
        return a.http.header("Set-Cookie");
    }
    // Counts from today, so the booked days lie ahead whenever the test runs.
    static std::string day(int offset) {
        return plat::formatDate(plat::addDays(plat::currentDate(), offset), "yyyyMMdd");
    }
    sample::SampleServer server;
};

TEST_F(SampleBookingFlow, AGuideOrderIsPricedByTheServerWithItsCouponAndPaidOnce) {
    const std::string cookie = signIn();
    Answer offer = post("/city/guide/lijiyuding?guide_id=1001", Value::object());
    ASSERT_EQ(offer.errCode(), "0000");
    const Value services = offer.body()["services"];
    // Services 0 and 2 are indexed below, so the test must stop here if fewer than three came.
    ASSERT_GE(services.count(), 3u);

    Answer busy = post("/personal/disbookdate?agent=ABC", Value::object({{"serve_uid", "1001"}}));
    ASSERT_EQ(busy.errCode(), "0000");
    // The starting count: the check for 4 further down is these two days plus the two that the
    // order books.
    ASSERT_EQ(busy.body().count(), 2u);
    EXPECT_EQ(busy.body()[0]["user_date"].stringValue().size(), 10u);

    Answer count = post("/ticket/enable/count", Value::object({{"sel_line", "0"}}), cookie);
    const int64_t coupons = count.body()["count"].intValue();
    ASSERT_GE(coupons, 1);
    EXPECT_EQ(post("/order15/add", Value::object()).errCode(), "0107");

    // Two travellers, two days of guiding on foot, a pick-up, and the 101 coupon of 50.
    const Value order = Value::object({{"area_id", offer.body()["guide"]["area_id"]},
                                       {"serve_uid", "1001"},
                                       {"game_num", "2"},
                                       {"phone", "13800000000"},
                                       {"service_ids", Value::array({services[0]["ID"], services[2]["ID"]})},
                                       {"insurance_ids", Value::array()},
                                       {"fligt", Value::array()},
                                       {"saverTicketId", "7001"},
                                       {"dates", Value::array({day(5), day(6)})}});
    Answer made = post("/order15/add", order, cookie);
    ASSERT_EQ(made.errCode(), "0000") << made.http.body;
    const std::string id = made.body()["order"]["id"].stringValue();
    ASSERT_FALSE(id.empty());
    // PRICE is itself JSON text and needs a second parse. Entry 1 is the price for two travellers,
    // since the list starts at one traveller.
    const int64_t walk = *plat::parseCents(Value::parse(services[0]["PRICE"].stringValue())->operator[]("price")[1].stringValue());
    const int64_t pick = *plat::parseCents(Value::parse(services[2]["PRICE"].stringValue())->operator[]("price")[1].stringValue());
    // The walk counts twice for its two dates, the pick-up once, and the coupon takes off 5000.
    // With entries of, say, 180.00 and 50.00 that is 36000 + 5000 - 5000, or "360.00".
    EXPECT_EQ(made.body()["order"]["cny_money"], plat::formatCents(2 * walk + pick - 5000));
    // The coupon is used up, and the days are busy now.
    EXPECT_EQ(post("/ticket/enable/count", Value::object(), cookie).body()["count"].intValue(), coupons - 1);
    Value again = order;  // on days still free: the days booked are held now
    again.set("dates", Value::array({day(7), day(8)}));
    // The copy still names coupon 7001, which the first order spent. With free days chosen, the
    // refusal comes from the coupon.
    EXPECT_EQ(post("/order15/add", again, cookie).errCode(), "0204");
    // Still four, so the refused order held no days.
    EXPECT_EQ(post("/personal/disbookdate?agent=ABC", Value::object({{"serve_uid", "1001"}})).body().count(), 4u);

    // Not paid until a payment was handed to a client.
    Answer before = post("/order15/getPayResult?agent=ABC", Value::object({{"order_id", id}}), cookie);
    EXPECT_EQ(before.errCode(), "0303");
    EXPECT_FALSE(before.body().has("PAY_RESULT"));
    Answer wx = post("/pay/prepaywx?agent=ABC", Value::object({{"orderid", id}}), cookie);
    ASSERT_EQ(wx.errCode(), "0000");
    for (const char* key : {"prepay_id", "nonceStr", "timeStamp", "paySign"}) EXPECT_FALSE(wx.body()[key].stringValue().empty()) << key;
    Answer ali = post("/pay/prepayali?agent=ABC", Value::object({{"orderid", id}}), cookie);
    // Preparing a second way to pay is allowed while the order is unpaid, and the pay text must
    // name this order.
    EXPECT_NE(ali.body()["payStr"].stringValue().find(id), std::string::npos);
    // Paid once the person confirms on the service's page.
    EXPECT_EQ(post("/order15/getPayResult?agent=ABC", Value::object({{"order_id", id}}), cookie).errCode(), "0303");
    // A hand-off the service never handed out pays nothing, though it names the order.
    for (const std::string& forged : {"wx" + id + "_9_0", std::string("wx999999_1_0"), "wx_" + id, std::string("nothing")})
        EXPECT_FALSE(testsupport::answerOnServicePage(server.hostPort(), forged)) << forged;
    // Asked again after the forged hand-offs, to show that none of them changed the order.
    EXPECT_EQ(post("/order15/getPayResult?agent=ABC", Value::object({{"order_id", id}}), cookie).errCode(), "0303");
    // Uses the first hand-off, which must still work although another was prepared after it.
    ASSERT_TRUE(testsupport::answerOnServicePage(server.hostPort(), wx.body()["prepay_id"].stringValue()));
    Answer paid = post("/order15/getPayResult?agent=ABC", Value::object({{"order_id", id}}), cookie);
    const Value& r = paid.body()["PAY_RESULT"];
    EXPECT_EQ(r["status"], "1");
    EXPECT_EQ(r["id"], id);
    EXPECT_EQ(r["days"], "2");
    EXPECT_EQ(r["order_type"], "1");
    EXPECT_FALSE(r["realName"].stringValue().empty());
    // A paid order cannot be prepared again, which is what keeps it from being paid twice.
    EXPECT_EQ(post("/pay/prepaywx?agent=ABC", Value::object({{"orderid", id}}), cookie).errCode(), "0302");
    // Someone else's order is no one's to pay.
    EXPECT_EQ(post("/pay/prepaywx?agent=ABC", Value::object({{"orderid", "nope"}}), cookie).errCode(), "0301");
}

TEST_F(SampleBookingFlow, AFeaturedLineOrderAndTheInsurancePages) {
    const std::string cookie = signIn();
    Answer line = post("/choice/reserveOrder", Value::object({{"accID", "1001"}, {"gameID", "2001"}}));
    ASSERT_EQ(line.errCode(), "0000");
    ASSERT_EQ(line.body()["gameInfo"].count(), 1u);
    EXPECT_GE(line.body()["serviceList"].count(), 1u);
    Answer made = post("/choice/addOrder",
                       Value::object({{"areaLine_id", "2001"},
                                      {"game_num", "2"},
                                      {"start_date", day(10)},
                                      {"phone", "13800000000"},
                                      {"service_ids", Value::array()},
                                      {"saverTicketId", "7002"}}),
                       cookie);
    ASSERT_EQ(made.errCode(), "0000") << made.http.body;
    EXPECT_EQ(made.body()["orderInfo"]["cny_money"], "99.00");
    EXPECT_EQ(post("/choice/addOrder", Value::object({{"areaLine_id", "2001"}, {"game_num", "9"}, {"start_date", day(3)}}),
                   cookie)
                  .errCode(),
              "0203");

    // The insurance pages answer with HTML, so they are fetched directly instead of through
    // post(), which expects JSON.
    plat::HttpRequest req;
    req.url = "http://" + server.hostPort() + "/pages/wap/page/app/insure-detail.jsp?insuretype=0&insurenum=2";
    const auto page = plat::HttpClient::sendSync(req);
    EXPECT_NE(page.body.find("objc://sendDataFromClient?/?"), std::string::npos);
    // With insurenum=2 the page must reach a second insured person.
    EXPECT_NE(page.body.find("被投保人2"), std::string::npos);
    // The JSON holds quotes, braces and angle brackets, which must be percent-encoded to travel in
    // a query.
    req.url = "http://" + server.hostPort() + "/orderInsurance/orderInsuranceQuery?insurenum=1&insurance=" +
              plat::percentEncode(R"({"ls":[{"id":"1","INSURANCE_NAME":"<b>王</b>"}]})");
    const auto again = plat::HttpClient::sendSync(req);
    EXPECT_NE(again.body.find("&lt;b&gt;王&lt;/b&gt;"), std::string::npos);
    // Both checks are needed: a page could show the name escaped in one place and raw in another.
    EXPECT_EQ(again.body.find("<b>王"), std::string::npos);
}

}  // namespace
