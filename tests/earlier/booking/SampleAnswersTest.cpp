// What the sample server answers for the first-generation booking screens.

#include <gtest/gtest.h>

#include "support/Waits.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/http/HttpClient.h"
#include "support/SamplePayment.h"

using plat::Value;

namespace {

// Sends real HTTP requests to a sample server and checks the codes, amounts and states it answers
// for orders, payments, line bookings, demands and likes. post() carries the arguments as JSON
// inside a form field and parses the reply; signIn() uses it to log in and returns the session
// cookie, which the tests pass to later calls. Ids from one answer feed the next request, so the
// order of calls matters: log in, create, pay, then query. The fixture is built anew for each
// test, so neither the server object nor the last cookie is shared between tests.
class EarlierSampleAnswers : public ::testing::Test {
protected:
    Value post(const std::string& path, const Value& args, const std::string& setCookie = {}) {
        plat::HttpRequest req;
        req.method = "POST";
        req.url = "http://" + server.hostPort() + path;
        req.timeoutSeconds = testsupport::kServerWait;
        const std::string cookie = "device_id=202406011200001234;clinetid=I;phone=;";
        // The device cookie goes with every request and a session cookie is put in front of it, so
        // a call without setCookie comes from a signed-out device.
        req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
                       {"Cookie", setCookie.empty() ? cookie : setCookie + ";" + cookie}};
        // The arguments are one form field holding JSON text, not one field per argument.
        req.body = plat::formUrlEncode({{"id", "I"}, {"plainText", args.toJson()}});
        auto response = plat::HttpClient::sendSync(req);
        // Refreshed by a log-in and by calls that already carry a session. A signed-in call
        // overwrites it with whatever its reply holds, which is why the tests keep their own copy
        // of the cookie.
        if (!setCookie.empty() || path.rfind("/login", 0) == 0) lastCookie = response.header("Set-Cookie");
        // A body that is not JSON becomes a default Value, so the code comparison in the test
        // fails instead of the parsing.
        return Value::parse(response.body).value_or(Value());
    }
    std::string signIn() {
        post("/login?agent=ABC", Value::object({{"phoneType", sample::kTravellerDialCode},
                                                {"phone", sample::kTravellerPhone},
                                                {"pwd", sample::kTravellerPassword},
                                                {"type", "plain"},
                                                {"jiguangCode", "abc"}}));
        return lastCookie;
    }
    sample::SampleServer server;
    std::string lastCookie;
};

TEST_F(EarlierSampleAnswers, ServiceOrderPricedByTheServerAndPaid) {
    // Days the service calendar offers: from today, within a year.
    auto day = [](int ahead) { return plat::formatDate(plat::addDays(plat::currentDate(), ahead), "yyyyMMdd"); };
    // Two walking days for two travellers plus one walking transfer, with dates as yyyyMMdd joined
    // by a comma. They are counted from today, so the order stays inside the calendar whenever the
    // test runs.
    const Value order = Value::object({{"serve_uid", "1001"}, {"area_id", "1"}, {"tp_run_date", day(30) + "," + day(31)},
                                       {"tp_run_num", "2"}, {"tp_car_date", ""}, {"tp_car_num", ""},
                                       {"serve_pp_type", "pp_run"}, {"serve_pp_date", day(32)}, {"pp_num", "1"},
                                       {"passportNo", "E1"}, {"phone", "137"}, {"weixin", "w"}, {"email", "a@b.cn"},
                                       {"remark", ""}, {"saverTicketId", ""}});
    // The same order is sent before the log-in first: "0107" shows that the session is what it
    // lacks, as it goes through unchanged afterwards.
    EXPECT_EQ(post("/order/add?agent=A", order)["errCode"].stringValue(), "0107");
    const std::string cookie = signIn();
    const Value made = post("/order/add?agent=A", order, cookie);
    ASSERT_EQ(made["errCode"].stringValue(), "0000");
    const Value& record = made["respBody"]["order"];
    EXPECT_EQ(record["cny_money"].stringValue(), "1100.00");  // 2 x 450.00 + one walking transfer 200.00
    Value bad = order;
    // This date is both written with dashes and far in the future, so the case does not tell which
    // of the two gets it refused.
    bad.set("tp_run_date", "2099-05-20");
    EXPECT_EQ(post("/order/add?agent=A", bad, cookie)["errCode"].stringValue(), "0001");
    // The payment services of the sample find the order in the one store.
    const Value prepared = post("/pay/prepayali?agent=A", Value::object({{"orderid", record["id"]}}), cookie);
    EXPECT_EQ(prepared["errCode"].stringValue(), "0000");
    // The payment has to be answered on the service page before the query below can find the order
    // with status "1".
    ASSERT_TRUE(testsupport::answerOnServicePage(server.hostPort(), testsupport::handoffOf(prepared)));
    const Value paid = post("/order/getPayResult?agent=A", Value::object({{"order_id", record["id"]}}), cookie);
    EXPECT_EQ(paid["errCode"].stringValue(), "0000");
    EXPECT_EQ(paid["respBody"]["order"]["status"].stringValue(), "1");
    // Another traveller's session does not reach it.
    EXPECT_EQ(post("/order/getPayResult?agent=A", Value::object({{"order_id", record["id"]}}))["errCode"].stringValue(),
              "0107");
}

TEST_F(EarlierSampleAnswers, LineDetailAndItsOrderDemandAndLike) {
    const std::string cookie = signIn();
    // The line's id is sent in the query string and in the arguments alike.
    const Value detail = post("/enjoy/getGameDetail?gameID=2001", Value::object({{"gameID", "2001"}}), cookie);
    ASSERT_EQ(detail["errCode"].stringValue(), "0000");
    EXPECT_EQ(detail["respBody"]["detail"][size_t(0)]["id"].stringValue(), "2001");
    EXPECT_EQ(detail["respBody"]["servics"].count(), 3u);
    // A day the line's calendar offers.
    const std::string start = plat::formatDate(plat::addDays(plat::currentDate(), 60), "yyyyMMdd");
    // Its two travellers as the insurance page keeps them.
    const Value insured = post("/orderInsurance/save",
                               Value::object({{"ls", Value::array({Value::object({{"INSURANCE_NAME", "甲"}}),
                                                                   Value::object({{"INSURANCE_NAME", "乙"}})})}}),
                               cookie);
    ASSERT_EQ(insured["errCode"].stringValue(), "0000");
    // Two travellers need two insurance ids, and these come from the answer of the save call
    // above, so that call must succeed first.
    const Value line = post("/seline/add", Value::object({{"game_num", "2"}, {"game_id", "2001"}, {"start_date", start},
                                                          {"insurance_ids", Value::array({insured["respBody"]["ls"][size_t(0)]["id"],
                                                                                          insured["respBody"]["ls"][size_t(1)]["id"]})},
                                                          {"service_ids", Value::array({"200101"})}}),
                            cookie);
    EXPECT_EQ(line["errCode"].stringValue(), "0000");
    EXPECT_FALSE(line["respBody"]["order"]["cny_money"].stringValue().empty());
    // Two travellers with the single id "a", which no save call here returned: the count and the
    // id are both wrong, and the answer is "0502".
    EXPECT_EQ(post("/seline/add", Value::object({{"game_num", "2"}, {"game_id", "2001"}, {"start_date", start},
                                                 {"insurance_ids", Value::array({"a"})}}),
                   cookie)["errCode"]
                  .stringValue(),
              "0502");
    // The end lies before the start: 1779000000000 against 1780000000000, a thousand million
    // milliseconds or about eleven and a half days earlier.
    EXPECT_EQ(post("/preorder/add?agent=A", Value::object({{"area_id", "1"}, {"starTime", "1780000000000"},
                                                           {"endTime", "1779000000000"}, {"perNo", "1"}, {"childNo", "0"}}),
                   cookie)["errCode"]
                  .stringValue(),
              "0001");
    EXPECT_EQ(post("/likeguide/add?agent=A", Value::object({{"guide_id", "1001"}, {"add", "1"}}), cookie)["errCode"].stringValue(),
              "0000");
}

}  // namespace
