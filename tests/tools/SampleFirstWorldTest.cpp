// The first-generation screens' sample orders are orders of the one world:
// whole in the current generation's lists and details too, known to the
// itinerary paths wherever a list offers the itinerary, paged without
// overflow, repaired when an earlier run left them partial; and the
// favourites page offers both kinds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/Waits.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "rules/OrderPrice.h"
#include "support/SampleKeptWorld.h"
#include "support/TempDir.h"

using plat::Value;

namespace {

const std::string kHugePage = std::to_string(std::numeric_limits<int64_t>::max());

class SampleFirstWorld : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void start() {
        if (server) server->stop();
        server.reset();
        server = std::make_unique<sample::SampleServer>(0, sample::SampleServer::PortPolicy::Exact, folder.path() + "/world");
    }
    plat::HttpResponse send(const std::string& path, const Value& args, const std::string& session) {
        plat::HttpRequest req;
        req.method = "POST";
        req.url = "http://" + server->hostPort() + path;
        req.timeoutSeconds = testsupport::kServerWait;
        const std::string cookie = "device_id=202406011200001234;clinetid=I;phone=;";
        req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
                       {"Cookie", session.empty() ? cookie : session + ";" + cookie}};
        req.body = plat::formUrlEncode({{"id", "I"}, {"plainText", args.toJson()}});
        return plat::HttpClient::sendSync(req);
    }
    Value post(const std::string& path, const Value& args, const std::string& session = {}) {
        return Value::parse(send(path, args, session).body).value_or(Value());
    }
    static std::string cookieOf(const plat::HttpResponse& r) {
        const std::string set = r.header("Set-Cookie");
        return set.substr(0, set.find(';'));
    }
    std::string signIn(const std::string& phone, const std::string& password = "123456") {
        auto r = send("/login?agent=ABC",
                      Value::object({{"phoneType", "86"}, {"phone", phone}, {"pwd", password}, {"type", "plain"},
                                     {"jiguangCode", ""}}),
                      "");
        const Value a = Value::parse(r.body).value_or(Value());
        EXPECT_EQ(a["errCode"], "0000") << r.body;
        signedInUid = a["respBody"]["user"]["uid"].stringValue();
        return cookieOf(r);
    }
    // A new account through the sample's SMS code; its session.
    std::string newAccount(const std::string& phone) {
        const Value who = Value::object({{"phoneType", "86"}, {"phone", phone}});
        const std::string session = cookieOf(send("/regist/getCode?agent=ABC", who, ""));
        Value check = who;
        check.set("code", sample::kSmsCode);
        EXPECT_EQ(post("/regist/15/validCode?agent=ABC", check, session)["errCode"], "0000");
        EXPECT_EQ(post("/regist/registpwd?agent=ABC", Value::object({{"pwd", "abc123"}}), session)["errCode"], "0000");
        return signIn(phone, "abc123");
    }
    std::string get(const std::string& pathAndQuery, const std::string& session) {
        plat::HttpRequest req;
        req.url = "http://" + server->hostPort() + pathAndQuery;
        req.timeoutSeconds = testsupport::kServerWait;
        req.headers = {{"Cookie", session}};
        return plat::HttpClient::sendSync(req).body;
    }
    static Value pageArgs(const std::string& no, const std::string& size = "100", Value extra = Value::object()) {
        Value a = Value::object({{"pageSize", size}, {"pageNo", no}});
        for (const auto& [k, v] : extra.members()) a.set(k, v);
        return a;
    }
    Value rows(const std::string& path, const std::string& session, Value extra = Value::object()) {
        const Value a = post(path + "?agent=ABC", pageArgs("1", "100", extra), session);
        EXPECT_EQ(a["errCode"], "0000") << path << a.toJson();
        return a["respBody"];
    }
    // Every service row of the traveller's first-generation lists.
    Value travellerServiceRows(const std::string& session) {
        Value all = Value::array();
        for (const char* type : {"1", "2", "3", "4"}) {
            const Value list = rows("/order/list", session, Value::object({{"type", type}}));
            for (const auto& r : list.items()) all.push(r);
        }
        return all;
    }
    // The order numbers of the current list's three tabs, as a page shows them.
    std::vector<std::string> currentListIds(const std::string& path, const std::string& uid, const std::string& session) {
        std::vector<std::string> ids;
        for (const char* tab : {"0", "1", "2"}) {
            const std::string page = get(path + "?uid=" + uid + "&tabIndex=" + tab, session);
            for (size_t at = page.find("订单 "); at != std::string::npos; at = page.find("订单 ", at + 1)) {
                const size_t from = at + std::string("订单 ").size();
                const size_t end = page.find_first_not_of("0123456789", from);
                if (end > from) ids.push_back(page.substr(from, end - from));
            }
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Every row of the traveller's first-generation lists, both kinds.
    std::vector<Value> firstListRows(const std::string& session) {
        std::vector<Value> out;
        const Value services = travellerServiceRows(session);
        for (const auto& r : services.items()) out.push_back(r);
        for (const char* type : {"0", "4"}) {
            const Value lines = rows("/seline/list", session, Value::object({{"type", type}}))["selineOrders"];
            for (const auto& r : lines.items()) out.push_back(r);
        }
        return out;
    }
    static std::vector<std::string> daysOf(const Value& row) {
        std::vector<std::string> out;
        for (const char* key : {"tp_run_date", "tp_car_date", "serve_pp_date"})
            for (const auto& d : plat::componentsSeparatedBy(row[key].stringValue(), ","))
                if (!d.empty() && std::find(out.begin(), out.end(), d) == out.end()) out.push_back(d);
        std::sort(out.begin(), out.end());
        return out;
    }

    testsupport::TempDir folder;
    std::unique_ptr<sample::SampleServer> server;
    std::string signedInUid;  // of the last sign-in
};

// Each sample order the first lists show is, in the current generation's
// detail, the same whole order: its city and first day, its services, and an
// amount its services and days give; the current list writes its first day.
TEST_F(SampleFirstWorld, TheFirstListsOrdersAreWholeInTheCurrentDetailsAndLists) {
    const std::string traveller = newAccount("13712340077");
    const std::string uid = signedInUid;
    Value service = travellerServiceRows(traveller);
    ASSERT_GE(service.count(), 6u);
    Value lines = rows("/seline/list", traveller, Value::object({{"type", "4"}}))["selineOrders"];
    const Value booked = rows("/seline/list", traveller, Value::object({{"type", "0"}}))["selineOrders"];
    for (const auto& r : booked.items()) lines.push(r);
    ASSERT_GE(lines.count(), 2u);
    std::string listed;
    for (const char* tab : {"0", "1", "2"}) listed += get("/personal/queryOrderList?uid=" + uid + "&tabIndex=" + tab, traveller);

    for (const auto& r : service.items()) {
        SCOPED_TRACE(r.toJson());
        const Value d = post("/personal/queryOrderdetail?agent=ABC", Value::object({{"order_id", r["id"]}}), traveller);
        ASSERT_EQ(d["errCode"], "0000");
        const Value& ls = d["respBody"]["ls"];
        const Value content = Value::parse(ls["content"].stringValue()).value_or(Value());
        EXPECT_FALSE(content["city"]["area_name"].stringValue().empty());
        EXPECT_EQ(content["city"]["area_name"], r["area_name"]);
        ASSERT_GT(content["serviceList"].count(), 0u);
        const auto days = daysOf(r);
        ASSERT_FALSE(days.empty());
        EXPECT_EQ(ls["start_date"].stringValue(), days.front());
        EXPECT_EQ(ls["days"].intValue(), int64_t(days.size()));
        EXPECT_EQ(ls["cny_money"], r["cny_money"]);
        const auto price = rules::guideOrderPrice(content["serviceList"], ls["tp_run_num"].intValue(), ls["days"].intValue(),
                                                  Value(), ls["cny_money"]);
        EXPECT_FALSE(price.differs);
        ASSERT_TRUE(price.sumCents);
        EXPECT_GT(*price.sumCents, 0);
        EXPECT_NE(r["uid"].stringValue(), uid);
        // The current list's row of it carries its first day.
        const size_t at = listed.find("订单 " + r["id"].stringValue());
        ASSERT_NE(at, std::string::npos);
        const std::string dashed = days.front().substr(0, 4) + "-" + days.front().substr(4, 2) + "-" + days.front().substr(6, 2);
        EXPECT_NE(listed.substr(at, listed.find("</li>", at) - at).find("muted\">" + dashed), std::string::npos);
    }
    for (const auto& r : lines.items()) {
        SCOPED_TRACE(r.toJson());
        const Value d = post("/personal/queryOrderdetail?agent=ABC", Value::object({{"order_id", r["id"]}}), traveller);
        ASSERT_EQ(d["errCode"], "0000");
        const Value& ls = d["respBody"]["ls"];
        const Value content = Value::parse(ls["content"].stringValue()).value_or(Value());
        const Value& line = content["gameInfo"][size_t(0)];
        EXPECT_EQ(line["name"], r["GAME_TITLE"]);
        EXPECT_EQ(ls["start_date"], r["start_date"]);
        const Value packages = Value::parse(line["price"].stringValue()).value_or(Value())["price"];
        EXPECT_FALSE(rules::lineOrderPrice(packages, content["serviceList"], ls["tp_run_num"].intValue(), Value(),
                                           ls["cny_money"])
                         .differs);
    }
}

// A fresh account's first look at the current order list already holds the
// first generation's sample orders; reading the first lists afterwards, or a
// restart, makes none of them again.
TEST_F(SampleFirstWorld, AFreshAccountsFirstCurrentListHoldsTheFirstGenerationsOrdersOnce) {
    const std::string traveller = newAccount("13712340078");
    const std::string uid = signedInUid;
    const auto first = currentListIds("/personal/queryOrderList", uid, traveller);
    const auto earlier = firstListRows(traveller);
    ASSERT_GE(earlier.size(), 8u);
    for (const auto& r : earlier)
        EXPECT_TRUE(std::binary_search(first.begin(), first.end(), r["id"].stringValue())) << r.toJson();
    EXPECT_EQ(std::adjacent_find(first.begin(), first.end()), first.end()) << "an order listed twice";
    EXPECT_EQ(currentListIds("/personal/queryOrderList", uid, traveller), first);
    EXPECT_EQ(firstListRows(traveller).size(), earlier.size());

    start();
    const std::string again = signIn("13712340078", "abc123");
    EXPECT_EQ(currentListIds("/personal/queryOrderList", uid, again), first);
    EXPECT_EQ(firstListRows(again).size(), earlier.size());
}

// The sample guide's first look at his current list holds the first
// generation's sample orders the sample traveller bought from him, before
// that traveller looked at any list.
TEST_F(SampleFirstWorld, TheSampleGuidesFirstCurrentListHoldsTheFirstGenerationsOrdersBoughtFromHim) {
    const std::string guide = signIn(sample::kGuidePhone);
    const std::string guideUid = signedInUid;
    const auto first = currentListIds("/Guide15/queryServerOrder", guideUid, guide);
    const std::string traveller = signIn(sample::kTravellerPhone);
    size_t his = 0;
    for (const auto& r : firstListRows(traveller)) {
        if (r["uid"].stringValue() != guideUid) continue;
        ++his;
        EXPECT_TRUE(std::binary_search(first.begin(), first.end(), r["id"].stringValue())) << r.toJson();
    }
    EXPECT_GE(his, 4u);
    EXPECT_EQ(currentListIds("/Guide15/queryServerOrder", guideUid, guide), first);
}

// An order booked on the first booking screens (priced there from the city's
// tables) is, in the current generation's list and detail of both sides, the
// same whole order: its city, first day and days, the services chosen, and
// the amount charged at booking, which those services give.
TEST_F(SampleFirstWorld, OrdersBookedOnTheFirstScreensAreWholeInTheCurrentListsAndDetails) {
    const std::string traveller = signIn(sample::kTravellerPhone);
    const std::string guide = signIn(sample::kGuidePhone);
    auto day = [](int ahead) { return plat::formatDate(plat::addDays(plat::currentDate(), ahead), "yyyyMMdd"); };
    struct Case {
        const char* what;
        Value args;
        std::string start;
        int64_t days;
        std::vector<std::string> types;
    };
    const std::vector<Case> cases = {
        {"two walking days for three, picked up the day before",
         Value::object({{"tp_run_date", day(31) + "," + day(32)}, {"tp_run_num", "3"}, {"serve_pp_type", "pp_run"},
                        {"serve_pp_date", day(30)}, {"pp_num", "1"}}),
         day(30), 2, {"51", "41"}},
        {"two car days apart for eight", Value::object({{"tp_car_date", day(123) + "," + day(120)}, {"tp_car_num", "8"}}),
         day(120), 2, {"52"}},
        {"two transfers by car alone",
         Value::object({{"serve_pp_type", "pp_car"}, {"serve_pp_date", day(50)}, {"pp_num", "2"}}), day(50), 1, {"43"}},
    };
    std::vector<std::pair<std::string, std::string>> booked;  // id, amount
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Value args = Value::object({{"serve_uid", "1001"}, {"area_id", "101"}, {"passportNo", "E12345678"}});
        for (const auto& key : c.args.keys()) args.set(key, c.args[key]);
        const Value made = post("/order/add?agent=ABC", args, traveller);
        ASSERT_EQ(made["errCode"], "0000") << made.toJson();
        const Value& order = made["respBody"]["order"];
        const std::string id = order["id"].stringValue(), amount = order["cny_money"].stringValue();
        booked.push_back({id, amount});
        for (const auto& [path, session] : {std::pair{"/personal/queryOrderdetail", traveller},
                                            std::pair{"/Guide15/queryServerOrderDetail", guide}}) {
            SCOPED_TRACE(path);
            const Value d = post(std::string(path) + "?agent=ABC", Value::object({{"order_id", id}}), session);
            ASSERT_EQ(d["errCode"], "0000") << d.toJson();
            const Value& ls = d["respBody"]["ls"];
            const Value content = Value::parse(ls["content"].stringValue()).value_or(Value());
            EXPECT_EQ(content["city"]["area_name"], "东京");
            EXPECT_FALSE(content["city"]["country"].stringValue().empty());
            EXPECT_EQ(content["guide"]["uid"], "1001");
            EXPECT_EQ(ls["start_date"].stringValue(), c.start);
            EXPECT_EQ(ls["days"].intValue(), c.days);
            std::vector<std::string> types;
            for (const auto& s : content["serviceList"].items()) types.push_back(s["SERVICE_TYPE"].stringValue());
            EXPECT_EQ(types, c.types);
            EXPECT_EQ(ls["cny_money"], amount);
            const auto price = rules::guideOrderPrice(content["serviceList"], ls["tp_run_num"].intValue(),
                                                      ls["days"].intValue(), Value(), ls["cny_money"]);
            if (c.types == std::vector<std::string>{"43"}) {
                // Transfers alone have no travellers: the trips stay trips, and
                // the transfer, charged once for the party, makes the amount.
                EXPECT_EQ(ls["tp_run_num"], "");
                EXPECT_EQ(ls["pp_num"], "2");
            }
            EXPECT_FALSE(price.differs);
            ASSERT_TRUE(price.sumCents);
            EXPECT_EQ(plat::formatCents(*price.sumCents), amount);
        }
    }
    // A featured line booked on the first line form, its travellers insured on the insurance page.
    const Value insured = post("/orderInsurance/save",
                               Value::object({{"ls", Value::array({Value::object({{"INSURANCE_NAME", "甲"}}),
                                                                   Value::object({{"INSURANCE_NAME", "乙"}}),
                                                                   Value::object({{"INSURANCE_NAME", "丙"}})})}}),
                               traveller);
    ASSERT_EQ(insured["errCode"], "0000") << insured.toJson();
    Value ids = Value::array();
    for (const auto& p : insured["respBody"]["ls"].items()) ids.push(p["id"]);
    const Value line = post("/seline/add?agent=ABC",
                            Value::object({{"game_num", "3"}, {"game_id", "2001"}, {"start_date", day(60)},
                                           {"insurance_ids", ids}}),
                            traveller);
    ASSERT_EQ(line["errCode"], "0000") << line.toJson();
    const std::string lineId = line["respBody"]["order"]["id"].stringValue();
    booked.push_back({lineId, line["respBody"]["order"]["cny_money"].stringValue()});
    {
        const Value d = post("/personal/queryOrderdetail?agent=ABC", Value::object({{"order_id", lineId}}), traveller);
        ASSERT_EQ(d["errCode"], "0000") << d.toJson();
        const Value& ls = d["respBody"]["ls"];
        EXPECT_EQ(ls["order_type"], "3");
        EXPECT_EQ(ls["uid"], "1001");
        EXPECT_EQ(ls["start_date"].stringValue(), day(60));
        ASSERT_EQ(d["respBody"]["lsInsurance"].count(), 3u);
        EXPECT_EQ(d["respBody"]["lsInsurance"][2]["INSURANCE_NAME"], "丙");
        const Value content = Value::parse(ls["content"].stringValue()).value_or(Value());
        const Value& shown = content["gameInfo"][size_t(0)];
        EXPECT_FALSE(shown["name"].stringValue().empty());
        EXPECT_FALSE(shown["city"].stringValue().empty());
        ASSERT_EQ(content["serviceList"].count(), 1u);
        const Value packages = Value::parse(shown["price"].stringValue()).value_or(Value())["price"];
        const auto price =
            rules::lineOrderPrice(packages, content["serviceList"], ls["tp_run_num"].intValue(), Value(), ls["cny_money"]);
        EXPECT_FALSE(price.differs);
        ASSERT_TRUE(price.sumCents);
        EXPECT_EQ(plat::formatCents(*price.sumCents), ls["cny_money"].stringValue());
    }
    // The current list's rows: the amount and the first day.
    const std::string listed = get("/personal/queryOrderList?uid=" + std::string(sample::kTravellerUid) + "&tabIndex=0",
                                   traveller);
    for (const auto& [id, amount] : booked) {
        SCOPED_TRACE(id);
        const size_t at = listed.find("订单 " + id);
        ASSERT_NE(at, std::string::npos);
        const std::string row = listed.substr(at, listed.find("</li>", at) - at);
        EXPECT_NE(row.find("￥" + amount), std::string::npos) << row;
        EXPECT_NE(row.find("将开始的旅行"), std::string::npos) << row;
    }
    // A guide does not book his own line.
    EXPECT_EQ(post("/seline/add?agent=ABC",
                   Value::object({{"game_num", "1"}, {"game_id", "2001"}, {"start_date", day(60)},
                                  {"insurance_ids", Value::array({"a"})}}),
                   guide)["errCode"],
              "0203");
}

// From the first generation's guide lists and detail, every order that shows
// "查看行程" is read by the itinerary path, "修改行程" changes it and
// "制定行程" writes one; the traveller's rows with an itinerary read it too.
TEST_F(SampleFirstWorld, TheItineraryPathsKnowEveryOrderThatOffersItsButtons) {
    const std::string guide = signIn(sample::kGuidePhone);
    const Value orders = rows("/order/guide/list", guide);
    int viewed = 0, changed = 0, written = 0;
    for (const auto& r : orders.items()) {
        SCOPED_TRACE(r.toJson());
        const bool hasItinerary = !r["itinerary_id"].stringValue().empty();
        const bool open = r["com_Num"].intValue() < 1;
        if (!hasItinerary && !open) continue;  // "订单已结束": no path is asked
        const Value read = post("/travel/getItinerarys?agent=A", Value::object({{"order_id", r["id"]}}), guide);
        ASSERT_EQ(read["errCode"], "0000") << read.toJson();
        Value days = read["respBody"];
        ASSERT_EQ(days.count(), daysOf(r).size());
        if (hasItinerary) ++viewed;
        const char* path = nullptr;
        if (open && !hasItinerary) path = "/travel/addItinerary";
        if (open && hasItinerary && r["travel_status"] == "2") path = "/travel/updateItineraryByGuide";
        if (!path) continue;
        for (auto& d : days.mutableItems())
            if (d["travel_type"].intValue() != 0) d.set("travel_content", "早上在酒店会合☠步行去市场");
        const Value saved = post(std::string(path) + "?agent=A", Value::object({{"respBody", days}}), guide);
        EXPECT_EQ(saved["errCode"], "0000") << saved.toJson();
        ++(std::string(path) == "/travel/addItinerary" ? written : changed);
    }
    EXPECT_GE(viewed, 2);
    EXPECT_EQ(changed, 1);
    EXPECT_GE(written, 1);

    const std::string traveller = signIn(sample::kTravellerPhone);
    int travellerViewed = 0;
    const Value coming = rows("/order/willgo/list", traveller);
    for (const auto& r : coming.items()) {
        if (r["itinerary_id"].stringValue().empty()) continue;
        ++travellerViewed;
        EXPECT_EQ(post("/travel/getItinerarys?agent=A", Value::object({{"order_id", r["id"]}}), traveller)["errCode"], "0000")
            << r.toJson();
    }
    EXPECT_GE(travellerViewed, 1);
}

// The featured-line order page shows an order to its traveller and to its
// guide, and to no one else.
TEST_F(SampleFirstWorld, TheLineOrderPageIsForItsTravellerAndItsGuideOnly) {
    const std::string traveller = signIn(sample::kTravellerPhone);
    const Value paid = rows("/seline/list", traveller, Value::object({{"type", "4"}}))["selineOrders"];
    ASSERT_GE(paid.count(), 1u);
    const std::string address = "/seline/detail?orderid=" + paid[size_t(0)]["id"].stringValue();
    const std::string guide = signIn(sample::kGuidePhone);
    const std::string other = newAccount("13712340079");
    struct Case {
        const char* who;
        std::string session;
        bool shown;
    };
    for (const auto& c : {Case{"its traveller", traveller, true}, Case{"its guide", guide, true},
                          Case{"another account", other, false}, Case{"no one signed in", "", false}}) {
        SCOPED_TRACE(c.who);
        const std::string page = get(address, c.session);
        EXPECT_EQ(page.find(paid[size_t(0)]["GAME_TITLE"].stringValue()) != std::string::npos, c.shown);
        EXPECT_EQ(page.find("订单不存在或已失效") != std::string::npos, !c.shown);
    }
}

// A page past the end of a first-generation list, as far as the page number
// reaches, is an empty page.
TEST_F(SampleFirstWorld, APagePastTheEndIsEmpty) {
    const std::string traveller = signIn(sample::kTravellerPhone);
    const Value all = rows("/order/list", traveller, Value::object({{"type", "1"}}));
    ASSERT_GE(all.count(), 3u);
    struct Case {
        std::string path;
        Value extra;
        const char* list;  // where the rows are in the answer; empty: the answer itself
    };
    const std::vector<Case> cases = {
        {"/order/list", Value::object({{"type", "1"}}), ""},
        {"/order/willgo/list", Value::object(), ""},
        {"/seline/list", Value::object({{"type", "4"}}), "selineOrders"},
        {"/order/guide/list", Value::object(), ""},
        {"/seline/guide/list", Value::object(), "selineOrders"},
        {"/comment/mycom", Value::object(), ""},
    };
    for (const auto& c : cases)
        for (const std::string& size : {"1", "2", "100"}) {
            SCOPED_TRACE(c.path + " size " + size);
            const Value a = post(c.path + "?agent=ABC", pageArgs(kHugePage, size, c.extra), traveller);
            ASSERT_EQ(a["errCode"], "0000") << a.toJson();
            const Value& got = std::string(c.list).empty() ? a["respBody"] : a["respBody"][c.list];
            EXPECT_TRUE(got.isArray());
            EXPECT_EQ(got.count(), 0u);
        }
    // The pages before the end are whole: two, then the rest.
    const Value first = post("/order/list?agent=ABC", pageArgs("1", "2", Value::object({{"type", "1"}})), traveller)["respBody"];
    const Value second = post("/order/list?agent=ABC", pageArgs("2", "2", Value::object({{"type", "1"}})), traveller)["respBody"];
    ASSERT_EQ(first.count(), 2u);
    EXPECT_EQ(second.count(), std::min<size_t>(2, all.count() - 2));
    EXPECT_EQ(first[size_t(0)]["id"], all[size_t(0)]["id"]);
    EXPECT_EQ(second[size_t(0)]["id"], all[size_t(2)]["id"]);
}

// An earlier run kept the first generation's sample orders without their
// city, days or services (and bought some of the guide from himself): at
// the next start the unpaid ones are gone, a paid one is whole, and the
// lists hold whole orders again.
TEST_F(SampleFirstWorld, PartialOrdersOfAnEarlierRunAreRepairedAtStart) {
    const std::string traveller = signIn(sample::kTravellerPhone);
    server->stop();
    server.reset();
    const std::string dir = folder.path() + "/world";
    Value world = testsupport::keptWorld(dir);
    auto partial = [](const std::string& id, const std::string& buyer, const std::string& guide, const char* status) {
        const std::string day = plat::formatDate(plat::addDays(plat::currentDate(), 20), "yyyyMMdd");
        return Value::object(
            {{"buyer", buyer},
             {"guideUid", guide},
             {"record", Value::object({{"id", id}, {"status", status}, {"pay_status", status}, {"cny_money", "600.00"},
                                       {"uid", guide}, {"tp_run_date", day}, {"tp_run_num", "2"}, {"tp_car_date", ""},
                                       {"serve_pp_date", ""}, {"area_name", ""}, {"createDate", "1700000000000"}})}});
    };
    Value orders = world["orders"];
    orders.set("790001", partial("790001", sample::kTravellerUid, "1002", "0"));
    orders.set("790002", partial("790002", sample::kTravellerUid, "1002", "1"));
    orders.set("790003", partial("790003", "1001", "1001", "0"));
    world.set("orders", orders);
    ASSERT_TRUE(testsupport::keepAsEarlierRun(dir, world));
    start();

    const std::string again = signIn(sample::kTravellerPhone);
    // The unpaid partial order is gone: its number is unknown, or names a
    // whole order the sample made afresh since.
    const Value gone = post("/personal/queryOrderdetail?agent=ABC", Value::object({{"order_id", "790001"}}), again);
    if (gone["errCode"] == Value("0000")) {
        const Value& made = gone["respBody"]["ls"];
        const Value madeContent = Value::parse(made["content"].stringValue()).value_or(Value());
        EXPECT_FALSE(madeContent["city"]["area_name"].stringValue().empty()) << made.toJson();
        EXPECT_FALSE(rules::guideOrderPrice(madeContent["serviceList"], made["tp_run_num"].intValue(),
                                            made["days"].intValue(), Value(), made["cny_money"])
                         .differs);
    } else {
        EXPECT_EQ(gone["errCode"], "0001");
    }
    const Value kept = post("/personal/queryOrderdetail?agent=ABC", Value::object({{"order_id", "790002"}}), again);
    ASSERT_EQ(kept["errCode"], "0000");
    const Value& ls = kept["respBody"]["ls"];
    EXPECT_EQ(ls["status"], "1");
    EXPECT_EQ(ls["start_date"].stringValue(), plat::formatDate(plat::addDays(plat::currentDate(), 20), "yyyyMMdd"));
    const Value content = Value::parse(ls["content"].stringValue()).value_or(Value());
    EXPECT_FALSE(content["city"]["area_name"].stringValue().empty());
    EXPECT_FALSE(rules::guideOrderPrice(content["serviceList"], ls["tp_run_num"].intValue(), ls["days"].intValue(), Value(),
                                        ls["cny_money"])
                     .differs);
    // The guide bought nothing from himself.
    const std::string guide = signIn(sample::kGuidePhone);
    EXPECT_EQ(post("/Guide15/queryServerOrderDetail?agent=ABC", Value::object({{"order_id", "790003"}}), guide)["errCode"],
              "0001");
    const Value after = travellerServiceRows(again);
    for (const auto& r : after.items()) {
        EXPECT_FALSE(r["area_name"].stringValue().empty()) << r.toJson();
        EXPECT_FALSE(daysOf(r).empty()) << r.toJson();
    }
}

// A partial order of an earlier run is made whole only from what can be
// read as the paths write it. One with a member that cannot be read, or a
// traveller count the first screens never send, is left exactly as kept and
// named once on stderr with its id and what stops it; nothing is clamped,
// read as 0 or dropped. One that goes (never paid) is named too.
TEST_F(SampleFirstWorld, APartialOrderIsRepairedOnlyFromWhatCanBeReadAndWhatIsLeftIsNamed) {
    signIn(sample::kTravellerPhone);
    server->stop();
    server.reset();
    const std::string dir = folder.path() + "/world";
    Value world = testsupport::keptWorld(dir);
    const std::string day = plat::formatDate(plat::addDays(plat::currentDate(), 20), "yyyyMMdd");
    auto partial = [&](const std::string& id) {
        return Value::object({{"id", id}, {"status", "1"}, {"pay_status", "1"}, {"cny_money", "600.00"},
                              {"uid", "1002"}, {"tp_run_date", day}, {"tp_run_num", "2"}, {"tp_car_date", ""},
                              {"serve_pp_date", ""}, {"area_name", ""}, {"createDate", "1700000000000"}});
    };
    const struct {
        const char* id;
        const char* key;
        Value kept;
        const char* named;  // what the start says stops it
    } cases[] = {
        {"790101", "tp_run_num", Value("99"), "tp_run_num 99 is not 1 to 8"},
        {"790102", "tp_run_num", Value("0"), "tp_run_num 0 is not 1 to 8"},
        {"790103", "tp_run_num", Value("2x"), "tp_run_num cannot be read"},
        {"790104", "tp_run_num", Value(2.5), "tp_run_num cannot be read"},
        {"790105", "createDate", Value("abc"), "createDate cannot be read"},
        {"790106", "createDate", Value(1.7e12), "createDate cannot be read"},
        {"790107", "createDate", Value(), "createDate cannot be read"},
        {"790108", "tp_run_date", Value("garbage"), "tp_run_date cannot be read"},
        {"790109", "tp_run_date", Value(day + ",20260230"), "tp_run_date cannot be read"},
        {"790110", "tp_run_date", Value(day + ","), "tp_run_date cannot be read"},
        {"790111", "tp_run_date", Value(20260101), "tp_run_date cannot be read"},
        {"790112", "serve_pp_date", Value("x"), "serve_pp_date cannot be read"},
        {"790113", "tp_run_date", Value(""), "it names no day"},
        {"790114", "status", Value("paid"), "its status cannot be read"},
        {"790115", "status", Value(1), "its status cannot be read"},
        {"790116", "status", Value(""), "its status cannot be read"},
        {"790117", "status", Value::object(), "its status cannot be read"},
        {"790118", "status", Value("5"), "its status cannot be read"},
        {"790119", "remark", Value(7), "remark cannot be read"},
        // A making time only as every path reads it: the text of its milliseconds.
        {"790125", "createDate", Value(int64_t(1700000000000)), "createDate cannot be read"},
        {"790126", "createDate", Value("17000000000000"), "createDate cannot be read"},
        {"790127", "is_confirm_payment", Value(int64_t(2)), "its status cannot be read"},
    };
    Value orders = world["orders"];
    std::map<std::string, Value> planted;
    for (const auto& c : cases) {
        Value record = partial(c.id);
        record.set(c.key, c.kept);
        planted[c.id] = record;
        orders.set(c.id, Value::object({{"buyer", sample::kTravellerUid}, {"guideUid", "1002"}, {"record", record}}));
    }
    // One whole again, and one never paid that goes.
    Value whole = partial("790120");
    orders.set("790120", Value::object({{"buyer", sample::kTravellerUid}, {"guideUid", "1002"}, {"record", whole}}));
    Value unpaid = partial("790121");
    unpaid.set("status", "0");
    orders.set("790121", Value::object({{"buyer", sample::kTravellerUid}, {"guideUid", "1002"}, {"record", unpaid}}));
    // Unpaid as kept, but neither its state nor its hand-offs can be read as
    // every path reads them: whether it was paid is not known, and it stays.
    Value unpaidUnread = partial("790122");
    unpaidUnread.set("status", "0");
    unpaidUnread.set("createDate", "garbage");
    orders.set("790122", Value::object({{"buyer", sample::kTravellerUid}, {"guideUid", "1002"}, {"record", unpaidUnread}}));
    Value handOffsUnread = partial("790123");
    handOffsUnread.set("status", "0");
    orders.set("790123", Value::object({{"buyer", sample::kTravellerUid}, {"guideUid", "1002"}, {"record", handOffsUnread},
                                        {"payments", "confirm"}}));
    Value flagUnread = partial("790124");
    orders.set("790124", Value::object({{"buyer", sample::kTravellerUid}, {"guideUid", "1002"}, {"record", flagUnread},
                                        {"sample", "yes"}}));
    world.set("orders", orders);
    ASSERT_TRUE(testsupport::keepAsEarlierRun(dir, world));

    testing::internal::CaptureStderr();
    start();
    post("/properties/static?agent=ABC", Value::object());  // the world is set up on the server's thread
    const std::string said = testing::internal::GetCapturedStderr();
    auto linesNaming = [&](const std::string& id) {
        std::vector<std::string> lines;
        for (const auto& l : plat::componentsSeparatedBy(said, "\n"))
            if (l.find("earlier sample order " + id + " ") != std::string::npos) lines.push_back(l);
        return lines;
    };
    const Value after = testsupport::keptWorld(dir)["orders"];
    const std::string traveller = signIn(sample::kTravellerPhone);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.key + " " + c.kept.toJson());
        const auto lines = linesNaming(c.id);
        ASSERT_EQ(lines.size(), 1u) << said;
        EXPECT_NE(lines[0].find("is left as it is"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
        EXPECT_EQ(after[c.id]["record"], planted[c.id]) << "kept as it was";
        // Its details answer without a crash, and none is made of it.
        const Value detail = post("/personal/queryOrderdetail?agent=ABC", Value::object({{"order_id", c.id}}), traveller);
        EXPECT_TRUE(detail.isObject());
        EXPECT_FALSE(detail["respBody"]["ls"]["content"].isString()) << detail.toJson();
    }
    EXPECT_TRUE(linesNaming("790120").empty()) << said;
    EXPECT_TRUE(after["790120"]["record"]["content"].isString()) << "made whole";
    EXPECT_EQ(after["790120"]["record"]["tp_run_num"], "2");
    for (const auto& [id, why] : {std::pair{"790122", "its status cannot be read"}, {"790123", "its payments cannot be read"},
                                  {"790124", "its status cannot be read"}}) {
        const auto lines = linesNaming(id);
        ASSERT_EQ(lines.size(), 1u) << said;
        EXPECT_NE(lines[0].find(std::string("is left as it is: ") + why), std::string::npos) << lines[0];
        EXPECT_TRUE(after[id]["record"].isObject()) << id << " kept";
        EXPECT_FALSE(after[id]["record"]["content"].isString()) << id << " as it was";
    }
    const auto gone = linesNaming("790121");
    ASSERT_EQ(gone.size(), 1u) << said;
    EXPECT_NE(gone[0].find("is removed: it was never paid"), std::string::npos) << gone[0];
}

// The favourites page offers its lines and its guides under two tabs, each
// row opening its own screen, and says so when there is none.
TEST_F(SampleFirstWorld, TheFavouritesPageOffersLinesAndGuidesAndSaysWhenThereIsNone) {
    const std::string traveller = signIn(sample::kTravellerPhone);
    const std::string base = std::string("/Collect15/serverList?uid=") + sample::kTravellerUid + "&tabIndex=";
    const std::string lines = get(base + "0", traveller), guides = get(base + "1", traveller);
    for (const auto* page : {&lines, &guides}) {
        EXPECT_NE(page->find("tabIndex=0"), std::string::npos);
        EXPECT_NE(page->find("tabIndex=1"), std::string::npos);
        EXPECT_EQ(page->find("暂无收藏"), std::string::npos);
    }
    EXPECT_NE(lines.find("data-cmd=\"toGame\""), std::string::npos);
    EXPECT_EQ(lines.find("data-cmd=\"toXiao9\""), std::string::npos);
    // The traveller's favourite guide, by name, opening the guide.
    EXPECT_NE(guides.find("李樱"), std::string::npos);
    EXPECT_NE(guides.find("data-cmd=\"toXiao9\" data-arg=\"1002\""), std::string::npos);

    const std::string fresh = newAccount("13712340078");
    const std::string uid = signedInUid;
    ASSERT_FALSE(uid.empty());
    for (const char* tab : {"0", "1"}) {
        const std::string page = get("/Collect15/serverList?uid=" + uid + "&tabIndex=" + tab, fresh);
        EXPECT_NE(page.find("暂无收藏"), std::string::npos) << tab;
    }
}

}  // namespace
