// The sample world's answers agree with one another: a payment is paid only
// when the person confirmed it on the service's page, every order has a
// number of its own, a refund follows the policy its order was booked under,
// the guide's approved data are what travellers see, a coupon stays with its
// order and comes back when the order goes, and a guide never buys from himself.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "support/Waits.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "support/SampleKeptWorld.h"
#include "support/SampleOrderNumbers.h"
#include "support/TempDir.h"

using plat::Value;

namespace {

class SampleWorldAgrees : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    void start() {
        if (server) server->stop();
        server.reset();
        server = std::make_unique<sample::SampleServer>(0, sample::SampleServer::PortPolicy::Exact, folder.path() + "/world");
    }

    plat::HttpResponse raw(const std::string& url, const std::string& body, const std::string& session = {}) {
        plat::HttpRequest req;
        req.method = "POST";
        req.url = url;
        req.timeoutSeconds = testsupport::kServerWait;
        const std::string cookie = "device_id=202406011200001234;clinetid=I;phone=;";
        req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
                       {"Cookie", session.empty() ? cookie : session + ";" + cookie}};
        req.body = body;
        return plat::HttpClient::sendSync(req);
    }
    Value post(const std::string& path, const Value& args, const std::string& session = {}) {
        auto http = raw("http://" + server->hostPort() + path,
                        plat::formUrlEncode({{"id", "I"}, {"plainText", args.toJson()}}), session);
        if (path.rfind("/login", 0) == 0) lastCookie = http.header("Set-Cookie").substr(0, http.header("Set-Cookie").find(';'));
        return Value::parse(http.body).value_or(Value());
    }
    // A page as the web view signed in with `session` asks for it.
    std::string get(const std::string& pathAndQuery, const std::string& session = {}) {
        plat::HttpRequest req;
        req.url = "http://" + server->hostPort() + pathAndQuery;
        req.timeoutSeconds = testsupport::kServerWait;
        if (!session.empty()) req.headers = {{"Cookie", session}};
        return plat::HttpClient::sendSync(req).body;
    }
    std::string signIn(const std::string& phone) {
        Value a = post("/login?agent=ABC", Value::object({{"phoneType", "86"},
                                                          {"phone", phone},
                                                          {"pwd", "123456"},
                                                          {"type", "plain"},
                                                          {"jiguangCode", ""}}));
        EXPECT_EQ(a["errCode"].stringValue(), "0000") << a.toJson();
        return lastCookie;
    }
    static std::string day(int offset) {
        return plat::formatDate(plat::addDays(plat::currentDate(), offset), "yyyyMMdd");
    }
    // A one-day walking order of guide 1001 for two travellers, `ahead` days from today; its id.
    std::string book(const std::string& session, int ahead, const std::string& coupon = {}) {
        const Value offer = post("/city/guide/lijiyuding?guide_id=1001", Value::object())["respBody"];
        Value args = Value::object({{"area_id", offer["guide"]["area_id"]},
                                    {"serve_uid", "1001"},
                                    {"game_num", "2"},
                                    {"phone", sample::kTravellerPhone},
                                    {"service_ids", Value::array({offer["services"][0]["ID"]})},
                                    {"insurance_ids", Value::array()},
                                    {"fligt", Value::array()},
                                    {"dates", Value::array({day(ahead)})}});
        if (!coupon.empty()) args.set("saverTicketId", coupon);
        Value made = post("/order15/add", args, session);
        EXPECT_EQ(made["errCode"].stringValue(), "0000") << made.toJson();
        return made["respBody"]["order"]["id"].stringValue();
    }
    // What a payment service tells the merchant about one hand-off.
    Value notice(const std::string& address, const std::string& handoff, const std::string& answer) {
        std::vector<std::pair<std::string, std::string>> fields;
        if (!handoff.empty()) fields.emplace_back("handoff", handoff);
        fields.emplace_back("answer", answer);
        return Value::parse(raw(address, plat::formUrlEncode(fields)).body).value_or(Value());
    }
    std::string noticeAddress() const { return "http://" + server->hostPort() + "/pay/notify"; }
    // Hands the order to WeChat Pay and confirms it there.
    void pay(const std::string& session, const std::string& id) {
        const Value wx = post("/pay/prepaywx", Value::object({{"orderid", id}}), session);
        ASSERT_EQ(wx["errCode"], "0000") << wx.toJson();
        ASSERT_EQ(notice(noticeAddress(), wx["respBody"]["prepay_id"].stringValue(), "confirm")["errCode"], "0000");
        ASSERT_EQ(post("/order15/getPayResult", Value::object({{"order_id", id}}), session)["errCode"], "0000");
    }
    Value detail(const std::string& session, const std::string& id) {
        return post("/personal/queryOrderdetail", Value::object({{"order_id", id}}), session)["respBody"];
    }
    Value quote(const std::string& session, const std::string& id) {
        return post("/personal/queryBackMoeny", Value::object({{"order_id", id}}), session);
    }
    int64_t couponCount(const std::string& session) {
        return post("/ticket/enable/count", Value::object(), session)["respBody"]["count"].intValue();
    }
    static int64_t cents(const Value& v) { return plat::parseCents(v.stringValue()).value_or(-1); }
    // The guide sends new data for review and signs in again, which approves them.
    std::string approveGuideData(const Value& changes) {
        std::string guide = signIn(sample::kGuidePhone);
        Value args = post("/Guide15/Guide15UpdateList", Value::object(), guide)["respBody"]["ls"];
        for (const auto& [k, v] : changes.members()) args.set(k, v);
        EXPECT_EQ(post("/Guide15/Guide15UpdateSave", args, guide)["errCode"], "0000");
        return signIn(sample::kGuidePhone);
    }

    testsupport::TempDir folder;
    std::unique_ptr<sample::SampleServer> server;
    std::string lastCookie;
};

// Only the person's confirmation on a hand-off's page pays: a cancelled or
// failed one stays unpaid whatever comes after, each hand-off answers for
// itself, and Alipay's notice goes to the address its order text names.
TEST_F(SampleWorldAgrees, OnlyAConfirmedHandOffIsPaid) {
    const std::string traveller = signIn(sample::kTravellerPhone);
    const std::string id = book(traveller, 40);
    auto result = [&] { return post("/order15/getPayResult", Value::object({{"order_id", id}}), traveller)["errCode"]; };

    const Value first = post("/pay/prepaywx", Value::object({{"orderid", id}}), traveller);
    const std::string handoff = first["respBody"]["prepay_id"].stringValue();
    ASSERT_FALSE(handoff.empty());
    EXPECT_EQ(result(), "0303") << "handed over, not yet answered";
    EXPECT_EQ(notice(noticeAddress(), handoff, "cancel")["errCode"], "0000");
    EXPECT_EQ(notice(noticeAddress(), handoff, "confirm")["errCode"], "0000");
    EXPECT_EQ(result(), "0303") << "a cancelled page stays cancelled";

    const Value ali = post("/pay/prepayali", Value::object({{"orderid", id}}), traveller);
    std::string notifyUrl;
    for (const auto& field : plat::componentsSeparatedBy(ali["respBody"]["payStr"].stringValue(), "&"))
        if (field.rfind("notify_url=\"", 0) == 0) notifyUrl = field.substr(12, field.size() - 13);
    ASSERT_EQ(notifyUrl.rfind(noticeAddress() + "?handoff=", 0), 0u) << ali.toJson();
    EXPECT_EQ(notice(notifyUrl, "", "fail")["errCode"], "0000");
    EXPECT_EQ(result(), "0303");

    const Value second = post("/pay/prepaywx", Value::object({{"orderid", id}}), traveller);
    const std::string next = second["respBody"]["prepay_id"].stringValue();
    EXPECT_NE(next, handoff);
    for (const auto& bad : {std::pair<std::string, std::string>{"nope", "confirm"}, {next, "paid"}, {"", "confirm"}})
        EXPECT_NE(notice(noticeAddress(), bad.first, bad.second)["errCode"], "0000") << bad.first << " " << bad.second;
    EXPECT_EQ(result(), "0303");
    EXPECT_EQ(notice(noticeAddress(), next, "confirm")["errCode"], "0000");
    EXPECT_EQ(result(), "0000");
    EXPECT_EQ(detail(traveller, id)["ls"]["status"], "1");
}

// A first-generation booking and the seeded sample orders share one number
// sequence: opening the order list keeps the paid first-generation order,
// and a world kept from before skips the numbers its orders hold.
TEST_F(SampleWorldAgrees, EveryOrderKeepsItsOwnNumberAcrossKindsAndRestarts) {
    std::string traveller = signIn(sample::kTravellerPhone);
    const Value order = Value::object({{"serve_uid", "1002"}, {"area_id", "102"}, {"tp_run_date", day(30)},
                                       {"tp_run_num", "2"}, {"tp_car_date", ""}, {"tp_car_num", ""},
                                       {"serve_pp_type", "pp_run"}, {"serve_pp_date", ""}, {"pp_num", ""},
                                       {"passportNo", "E1"}, {"phone", "137"}, {"weixin", "w"}, {"email", "a@b.cn"},
                                       {"remark", ""}, {"saverTicketId", ""}});
    const Value made = post("/order/add?agent=A", order, traveller);
    ASSERT_EQ(made["errCode"], "0000") << made.toJson();
    const std::string early = made["respBody"]["order"]["id"].stringValue();
    const std::string money = made["respBody"]["order"]["cny_money"].stringValue();
    // The same payment road pays first-generation orders.
    const Value wx = post("/pay/prepaywx", Value::object({{"orderid", early}}), traveller);
    notice(noticeAddress(), wx["respBody"]["prepay_id"].stringValue(), "confirm");
    ASSERT_EQ(post("/order/getPayResult", Value::object({{"order_id", early}}), traveller)["errCode"], "0000");

    // A kept world from before the one sequence: its counters are gone.
    server->stop();
    const std::string dir = folder.path() + "/world";
    Value kept = testsupport::keptWorld(dir);
    kept.set("counters", Value::object({{"uid", 5001}}));
    ASSERT_TRUE(testsupport::keepAsEarlierRun(dir, kept));
    start();
    traveller = signIn(sample::kTravellerPhone);

    // The list seeds the sample orders.
    get("/personal/queryOrderList?uid=" + std::string(sample::kTravellerUid) + "&tabIndex=0", traveller);
    const Value after = detail(traveller, early)["ls"];
    EXPECT_EQ(after["status"], "1") << after.toJson();
    EXPECT_EQ(after["cny_money"], money);
    EXPECT_EQ(after["serve_uid"], "1002");

    // A later booking of either kind takes a number no order holds.
    std::set<std::string> ids = {early};
    for (int i = 0; i < 2; ++i) {
        Value another = order;  // each on a day of its own: a day booked is held
        another.set("tp_run_date", day(31 + i));
        const Value more = post("/order/add?agent=A", another, traveller);
        ASSERT_EQ(more["errCode"], "0000");
        EXPECT_TRUE(ids.insert(more["respBody"]["order"]["id"].stringValue()).second);
    }
    EXPECT_EQ(detail(traveller, early)["ls"]["cny_money"], money);
    server->stop();
    const Value orders = testsupport::keptWorld(dir)["orders"];
    // The three booked on the first screens, the ten seeded ones and the
    // first generation's eleven sample orders the list made too, none lost.
    EXPECT_EQ(orders.count(), 3u + 10u + 11u);
    EXPECT_EQ(orders[early]["record"]["cny_money"], money);
}

// A guide who reads an order as its guide gets no sample orders bought from
// himself, and cannot book himself.
TEST_F(SampleWorldAgrees, AGuideIsNeverHisOwnBuyer) {
    const std::string guide = signIn(sample::kGuidePhone);
    get("/Guide15/queryServerOrder?uid=1001&tabIndex=0", guide);  // the sample traveller's orders, which he serves
    const std::string first = testsupport::sampleOrderNumber(testsupport::keptWorld(folder.path() + "/world"), "770001");
    ASSERT_EQ(post("/Guide15/queryServerOrderDetail", Value::object({{"order_id", first}}), guide)["errCode"], "0000");
    ASSERT_EQ(post("/personal/queryOrderdetail", Value::object({{"order_id", first}}), guide)["errCode"], "0001");
    for (int tab = 0; tab < 3; ++tab) {
        const std::string mine = get("/personal/queryOrderList?uid=1001&tabIndex=" + std::to_string(tab), guide);
        EXPECT_NE(mine.find("暂无订单"), std::string::npos) << tab;
    }
    // The guide's unpaid list holds the traveller's two unpaid orders only.
    const std::string waiting = get("/Guide15/queryServerOrder?uid=1001&tabIndex=0", guide);
    size_t rows = 0;
    for (size_t at = waiting.find("订单 "); at != std::string::npos; at = waiting.find("订单 ", at + 1)) ++rows;
    EXPECT_EQ(rows, 2u) << waiting;
    const Value offer = post("/city/guide/lijiyuding?guide_id=1001", Value::object())["respBody"];
    const Value self = post("/order15/add",
                            Value::object({{"area_id", offer["guide"]["area_id"]},
                                           {"serve_uid", "1001"},
                                           {"game_num", "1"},
                                           {"service_ids", Value::array({offer["services"][0]["ID"]})},
                                           {"dates", Value::array({day(40)})}}),
                            guide);
    EXPECT_NE(self["errCode"], "0000");
}

// The quote follows the tiers of the policy the order was booked under, the
// refund is that amount, and within the last tier nothing is refunded.
TEST_F(SampleWorldAgrees, TheRefundFollowsThePolicyTheOrderWasBookedUnder) {
    std::string traveller = signIn(sample::kTravellerPhone);
    struct Case {
        int ahead;
        const char* type;
        int percent;
    };
    // Guide 1001 starts with 宽松: 30 days 100 %, 14 days 50 %, 7 days 20 %, nothing within 7.
    const Case loose[] = {{40, "0", 100}, {20, "1", 50}, {10, "2", 20}, {5, "3", 0}};
    std::vector<std::string> booked;
    for (const auto& k : loose) {
        const std::string id = book(traveller, k.ahead);
        pay(traveller, id);
        booked.push_back(id);
        const Value q = quote(traveller, id);
        ASSERT_EQ(q["errCode"], "0000") << q.toJson();
        const Value& b = q["respBody"];
        SCOPED_TRACE(k.ahead);
        EXPECT_EQ(b["back_name"], "宽松");
        EXPECT_EQ(b["type"], k.type);
        EXPECT_EQ(cents(b["moeny"]), cents(b["cny_money"]) * k.percent / 100);
        ASSERT_EQ(b["datas"].count(), 4u);
        EXPECT_EQ(b["datas"][0], "1、出行前30天以上取消，全额退款");
        EXPECT_EQ(b["datas"][3], "4、出行前7天及以内不可申请取消订单");
    }

    // The guide turns to 严格; orders booked before keep 宽松, new ones take 严格.
    approveGuideData(Value::object({{"back_order", "3"}}));
    traveller = signIn(sample::kTravellerPhone);
    EXPECT_EQ(quote(traveller, booked[1])["respBody"]["back_name"], "宽松");
    const std::string strict = book(traveller, 24);  // a day of its own: 20 is held
    pay(traveller, strict);
    const Value s = quote(traveller, strict)["respBody"];
    EXPECT_EQ(s["back_name"], "严格");
    EXPECT_EQ(s["type"], "0");
    EXPECT_EQ(cents(s["moeny"]), cents(s["cny_money"]) / 2);

    // A policy of the guide's own, chosen and approved.
    std::string guide = signIn(sample::kGuidePhone);
    for (const Value& bad : {Value::array({"25,100", "12,60", "abc"}), Value::array({"25,100", "30,60", "5,30"}),
                             Value::array({"25,100", "12,100", "5,30"}), Value::array({"25,100", "12,55", "5,30"})})
        EXPECT_EQ(post("/backorder/add", Value::object({{"name", "我的"}, {"uid", "1001"}, {"backorder", bad}}), guide)["errCode"],
                  "0001")
            << bad.toJson();
    ASSERT_EQ(post("/backorder/add",
                   Value::object({{"name", "我的政策"}, {"uid", "1001"}, {"backorder", Value::array({"25,100", "12,60", "5,30"})}}),
                   guide)["errCode"],
              "0000");
    const std::string page = get("/Guide15/queryBack?uid=1001&back_order_id=3");
    EXPECT_NE(page.find("我的政策"), std::string::npos);
    EXPECT_NE(page.find("2、出行前12天以上取消，退款60%"), std::string::npos) << page;
    approveGuideData(Value::object({{"back_order", "101"}}));
    traveller = signIn(sample::kTravellerPhone);
    const std::string own = book(traveller, 15);
    pay(traveller, own);
    const Value o = quote(traveller, own)["respBody"];
    EXPECT_EQ(o["back_name"], "我的政策");
    EXPECT_EQ(o["type"], "1");
    EXPECT_EQ(cents(o["moeny"]), cents(o["cny_money"]) * 60 / 100);

    // The refund is the quoted amount; the refund information quotes it still.
    ASSERT_EQ(post("/personal/backMoenyDo", Value::object({{"order_id", booked[1]}}), traveller)["errCode"], "0000");
    const Value refunded = detail(traveller, booked[1])["ls"];
    EXPECT_EQ(cents(refunded["back_money"]), cents(refunded["cny_money"]) / 2);
    EXPECT_EQ(quote(traveller, booked[1])["respBody"]["moeny"], refunded["back_money"]);
    // Within the last tier the refund is refused.
    const Value none = post("/personal/backMoenyDo", Value::object({{"order_id", booked[3]}}), traveller);
    EXPECT_EQ(none["errCode"], "0001");
    EXPECT_EQ(none["msg"], "根据退订政策不能退款");
    EXPECT_EQ(detail(traveller, booked[3])["ls"]["is_confirm_payment"], "0");
}

// What the guide sends for review becomes, once approved, what travellers
// see on every screen; the data page shows one record, its policy name the
// chosen one's.
TEST_F(SampleWorldAgrees, ApprovedGuideDataAreWhatTravellersSee) {
    const std::string host = "http://" + server->hostPort();
    std::string guide = signIn(sample::kGuidePhone);
    const Value listed = post("/Guide15/Guide15UpdateList", Value::object(), guide);
    ASSERT_EQ(listed["errCode"], "0000") << listed.toJson();
    const Value before = listed["respBody"];
    const Value offered = post("/city/guide/lijiyuding?guide_id=1001", Value::object())["respBody"]["guide"];
    // One record: the data page starts from what travellers see.
    EXPECT_EQ(before["ls"]["present_content"], offered["present_content"]);
    EXPECT_EQ(before["ls"]["back_order"], offered["back_order"]);
    EXPECT_EQ(before["ls"]["back_name"], "宽松");

    Value sent = before["ls"];
    sent.set("present_content", "新的介绍：带你走遍浅草的小巷。");
    sent.set("back_order", "3");
    sent.set("back_name", "宽松");  // the name follows the choice, not what the page carried
    sent.set("present_photo", host + "/pic/guide/new-cover.jpg");
    sent.set("imgUrl", host + "/pic/a1.jpg," + host + "/pic/a2.jpg," + host + "/pic/a3.jpg");
    sent.set("tig_ids", "2,7");
    ASSERT_EQ(post("/Guide15/Guide15UpdateSave", sent, guide)["errCode"], "0000");
    const Value waiting = post("/Guide15/Guide15UpdateList", Value::object(), guide)["respBody"];
    EXPECT_EQ(waiting["ls"]["back_order"], "3");
    EXPECT_EQ(waiting["ls"]["back_name"], "严格");
    // Under review: travellers still see the old data.
    EXPECT_EQ(post("/city/guide/lijiyuding?guide_id=1001", Value::object())["respBody"]["guide"]["present_content"],
              offered["present_content"]);

    guide = signIn(sample::kGuidePhone);  // the sample's review approves at the next log-in
    const Value now = post("/city/guide/lijiyuding?guide_id=1001", Value::object())["respBody"]["guide"];
    EXPECT_EQ(now["present_content"], "新的介绍：带你走遍浅草的小巷。");
    EXPECT_EQ(now["back_order"], "3");
    EXPECT_EQ(now["back_name"], "严格");
    EXPECT_EQ(now["present_photo"], host + "/pic/guide/new-cover.jpg");
    const Value profile = post("/guide/detail?guide_id=1001", Value::object({{"guide_id", "1001"}}))["respBody"];
    EXPECT_EQ(profile["guide"]["present_content"], "新的介绍：带你走遍浅草的小巷。");
    ASSERT_EQ(profile["photos"].count(), 3u) << profile["photos"].toJson();
    EXPECT_EQ(profile["photos"][0]["img"], host + "/pic/a1.jpg");
    const std::string about = get("/city/jsp/guide/tadeziliao?guide_id=1001");
    for (const char* shown : {"新的介绍：带你走遍浅草的小巷。", "摄影", "徒步", "严格"})
        EXPECT_NE(about.find(shown), std::string::npos) << shown;
    const std::string page = get("/city/jsp/guide/detail?guide_id=1001");
    EXPECT_NE(page.find("新的介绍：带你走遍浅草的小巷。"), std::string::npos);
    const Value data = post("/Guide15/Guide15UpdateList", Value::object(), guide)["respBody"];
    EXPECT_EQ(data["ls"]["present_content"], "新的介绍：带你走遍浅草的小巷。");
    EXPECT_EQ(data["ls"]["back_name"], "严格");
    ASSERT_EQ(data["lsTig"].count(), 2u);
    EXPECT_EQ(data["lsTig"][1]["content"], "徒步");
    EXPECT_EQ(data["lsImg"].count(), 3u);
    // The account the guide signs in with says so too, and a restart keeps it.
    server->stop();
    start();
    EXPECT_EQ(post("/city/guide/lijiyuding?guide_id=1001", Value::object())["respBody"]["guide"]["back_name"], "严格");
}

// An order keeps the coupon it was booked with; cancelling it unpaid or a
// full refund gives the coupon back, a part refund does not.
TEST_F(SampleWorldAgrees, AnOrderKeepsItsCouponAndGivesItBackWhenItGoesWhole) {
    const std::string traveller = signIn(sample::kTravellerPhone);
    ASSERT_EQ(couponCount(traveller), 2);
    const std::string first = book(traveller, 140, "7001");
    EXPECT_EQ(couponCount(traveller), 1);
    const Value d = detail(traveller, first);
    ASSERT_EQ(d["lsTicket"].count(), 1u) << d.toJson();
    EXPECT_EQ(d["lsTicket"][0]["name"], "新人立减50元");
    EXPECT_EQ(d["lsTicket"][0]["qmoney"], "50.00");

    ASSERT_EQ(post("/personal/cancelOrder", Value::object({{"order_id", first}}), traveller)["errCode"], "0000");
    EXPECT_EQ(couponCount(traveller), 2);
    EXPECT_NE(get("/ticket/jsp/all?uid=" + std::string(sample::kTravellerUid), traveller).find("新人立减50元"),
              std::string::npos);

    const std::string whole = book(traveller, 140, "7001");
    pay(traveller, whole);
    ASSERT_EQ(post("/personal/backMoenyDo", Value::object({{"order_id", whole}}), traveller)["errCode"], "0000");
    EXPECT_EQ(couponCount(traveller), 2) << "a full refund gives the coupon back";

    const std::string half = book(traveller, 27, "7001");  // the sample's paid trips hold 20 to 22 and 24 to 25
    pay(traveller, half);
    ASSERT_EQ(post("/personal/backMoenyDo", Value::object({{"order_id", half}}), traveller)["errCode"], "0000");
    EXPECT_EQ(couponCount(traveller), 1) << "a part refund keeps the coupon spent";
}

// A guide's new 美食 or 住宿 service has no price; the guide's list says
// plainly that travellers cannot book it, and travellers are not offered it.
TEST_F(SampleWorldAgrees, AnUnpricedServiceIsShownAsNotOfferedToItsGuide) {
    const std::string guide = signIn(sample::kGuidePhone);
    for (const char* type : {"1", "2"}) {
        const Value added = post("/service15/addService",
                                 Value::object({{"serviceType", type}, {"serviceTitle", std::string("新服务") + type},
                                                {"serviceContent", "说明"}, {"serviceImg", ""}}),
                                 guide);
        ASSERT_EQ(added["errCode"], "0000") << added.toJson();
    }
    const std::string list = get("/service15/jsp/guide/list?guide_id=1001");
    size_t notes = 0;
    for (size_t at = list.find("未向游客开放：美食、住宿服务没有价格"); at != std::string::npos;
         at = list.find("未向游客开放：美食、住宿服务没有价格", at + 1))
        ++notes;
    EXPECT_EQ(notes, 2u);
    const Value offer = post("/city/guide/lijiyuding?guide_id=1001", Value::object())["respBody"];
    for (const auto& s : offer["services"].items()) EXPECT_EQ(s["SERVICE_TITLE"].stringValue().find("新服务"), std::string::npos);
}

}  // namespace
