// No caller holds up or signs out the others on the sample server: the lists
// a booking sends are bounded by what the booking screens offer, refused
// before any work and with nothing kept; no number of accounts, log-ins or
// code requests keeps another person from signing in or ends their session; the guide centre's paths of both
// generations are a guide's alone; an order of nothing priced is refused.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "SampleData.h"
#include "SampleServer.h"
#include "SampleWorld.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "support/SampleKeptWorld.h"
#include "support/SampleWorldCalls.h"

using plat::Value;

namespace {

class SampleCallers : public testsupport::SampleWorldCalls {
protected:
    void SetUp() override {
        clock = std::make_shared<plat::ManualClock>(
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
        plat::RunLoop::main().setClock(clock);
        SampleWorldCalls::SetUp();
    }
    void TearDown() override {
        SampleWorldCalls::TearDown();
        plat::RunLoop::main().setClock(nullptr);
    }
    std::string signIn(const std::string& phone) {
        logIn(phone);
        return lastCookie;
    }
    Value world() { return testsupport::keptWorld(folder.path() + "/world"); }
    static std::string day(int ahead) {
        return plat::formatDate(plat::addDays(plat::currentDate(), ahead), "yyyyMMdd");
    }
    // The first service id a guide's booking offers.
    std::string offeredService(const std::string& guideUid) {
        const Value offer = post("/city/guide/lijiyuding?guide_id=" + guideUid, Value::object())["respBody"];
        return offer["services"][0]["ID"].stringValue();
    }

    std::shared_ptr<plat::ManualClock> clock;
};

// Every list a booking path takes, in both generations: service ids are the
// guide's own services each once, days are days the calendars offer (from
// today, within a year, each once). A longer or other list is refused with
// "0001" and why, before any work, and nothing of the booking is kept: no
// order, no coupon used.
TEST_F(SampleCallers, BookingListsBeyondWhatTheScreensOfferAreRefusedAndNothingIsKept) {
    const std::string traveller = signIn(sample::kTravellerPhone);
    const std::string own = offeredService("1001"), foreign = offeredService("1002");
    ASSERT_FALSE(own.empty());
    ASSERT_FALSE(foreign.empty());
    Value manyCopies = Value::array(), manyDays = Value::array();
    for (int i = 0; i < 50000; ++i) manyCopies.push(own);
    for (int i = 0; i < 400; ++i) manyDays.push(day(1 + i));
    auto guideOrder = [&](const Value& services, const Value& dates) {
        return Value::object({{"area_id", "101"}, {"serve_uid", "1001"}, {"game_num", "2"},
                              {"phone", sample::kTravellerPhone}, {"service_ids", services},
                              {"insurance_ids", Value::array()}, {"fligt", Value::array()}, {"dates", dates},
                              {"saverTicketId", "7002"}});
    };
    auto lineOrder = [&](const Value& services, const std::string& start) {
        return Value::object({{"areaLine_id", "2001"}, {"game_num", "2"}, {"start_date", start},
                              {"service_ids", services}, {"phone", sample::kTravellerPhone}});
    };
    auto firstOrder = [&](const char* key, const std::string& days) {
        Value args = Value::object({{"serve_uid", "1001"}, {"area_id", "101"}, {"passportNo", "E12345678"},
                                    {"tp_run_num", "2"}, {"tp_car_num", "2"}, {"pp_num", "1"}, {"serve_pp_type", "pp_run"}});
        args.set(key, days);
        return args;
    };
    const std::vector<RefusedCall> cases = {
        {"one service 50,000 times", "/order15/add", guideOrder(manyCopies, Value::array({day(20)})), "所选服务过多"},
        {"one service twice", "/order15/add", guideOrder(Value::array({own, own}), Value::array({day(20)})), "服务不能重复选择"},
        {"another guide's service", "/order15/add", guideOrder(Value::array({foreign}), Value::array({day(20)})),
         "所选服务不是这位向导的"},
        {"400 days", "/order15/add", guideOrder(Value::array({own}), manyDays), "出行日期过多"},
        {"a day twice", "/order15/add", guideOrder(Value::array({own}), Value::array({day(20), day(20)})), "出行日期重复"},
        {"a day gone", "/order15/add", guideOrder(Value::array({own}), Value::array({day(20), day(-1)})),
         "出行日期不在可预订的日期内"},
        {"a day past a year", "/order15/add", guideOrder(Value::array({own}), Value::array({day(400)})),
         "出行日期不在可预订的日期内"},
        {"a line with a service twice", "/choice/addOrder", lineOrder(Value::array({own, own}), day(25)), "服务不能重复选择"},
        {"a line with another guide's service", "/choice/addOrder", lineOrder(Value::array({foreign}), day(25)),
         "所选服务不是这位向导的"},
        {"a line starting yesterday", "/choice/addOrder", lineOrder(Value::array(), day(-1)), "出行日期不在可预订的日期内"},
        {"first generation: a walking day twice", "/order/add?agent=A", firstOrder("tp_run_date", day(30) + "," + day(30)),
         "出行日期重复"},
        {"first generation: a car day gone", "/order/add?agent=A", firstOrder("tp_car_date", day(-2)),
         "出行日期不在可预订的日期内"},
        {"first generation: a transfer past a year", "/order/add?agent=A", firstOrder("serve_pp_date", day(370)),
         "出行日期不在可预订的日期内"},
        {"first generation: a line starting yesterday", "/seline/add?agent=A",
         Value::object({{"game_num", "1"}, {"game_id", "2001"}, {"start_date", day(-1)}, {"insurance_ids", Value::array({"a"})}}),
         "出行日期不在可预订的日期内"},
    };
    const Value before = world();
    for (const auto& c : cases) expectRefused(c, traveller, "0001");
    const Value after = world();
    EXPECT_EQ(after["orders"], before["orders"]) << "no order kept";
    EXPECT_EQ(after["accounts"], before["accounts"]) << "no coupon used";

    // What the screens do send is booked.
    const Value booked = post("/order15/add", guideOrder(Value::array({own}), Value::array({day(20), day(21)})), traveller);
    EXPECT_EQ(booked["errCode"], "0000") << booked.toJson();
    const Value first = post("/order/add?agent=A", firstOrder("tp_run_date", day(30) + "," + day(31)), traveller);
    EXPECT_EQ(first["errCode"], "0000") << first.toJson();
}

// A guide whose services have no price yet offers nothing: its booking form
// lists no service, and an order of it is refused with a message, nothing kept.
TEST_F(SampleCallers, AnOrderOfNothingPricedIsRefused) {
    const std::string phone = "13755500001";
    registerAccount(phone);
    std::string applicant = signIn(phone);
    ASSERT_EQ(post("/personal/savewapuser", application(applicant), applicant)["errCode"], "0000");
    const std::string uid = logIn(phone)["respBody"]["user"]["uid"].stringValue();
    ASSERT_EQ(post("/guide/detail?guide_id=" + uid, Value::object())["errCode"], "0000") << "approved";
    const Value offer = post("/city/guide/lijiyuding?guide_id=" + uid, Value::object())["respBody"];
    EXPECT_EQ(offer["services"].count(), 0u) << "nothing is priced yet";

    const std::string traveller = signIn(sample::kTravellerPhone);
    const Value before = world()["orders"];
    for (const Value& services : {Value::array(), Value::array({std::string("none")})}) {
        SCOPED_TRACE(services.toJson());
        const Value answer = post("/order15/add",
                                  Value::object({{"area_id", "101"}, {"serve_uid", uid}, {"game_num", "1"},
                                                 {"phone", sample::kTravellerPhone}, {"service_ids", services},
                                                 {"insurance_ids", Value::array()}, {"fligt", Value::array()},
                                                 {"dates", Value::array({day(20)})}}),
                                  traveller);
        EXPECT_EQ(answer["errCode"], "0203") << answer.toJson();
        EXPECT_EQ(answer["msg"], "这位向导还没有可预订的服务");
    }
    EXPECT_EQ(world()["orders"], before);
}

// Thirty new accounts signing in twenty times each fill no room of all:
// every log-in is answered, then the sample guide and an account new now
// sign in as ever, and no one was signed out. An account's own twenty-first
// log-in ends its own oldest session only. A session unused for its
// lifetime ends, and the next start keeps none that ended; its last use is
// written once an hour at most.
TEST_F(SampleCallers, NoNumberOfAccountsAndLogInsSignsAnotherAccountOut) {
    const double began = plat::currentDate(), t0 = clock->now();
    const std::string traveller = signIn(sample::kTravellerPhone);
    const std::string guide = signIn(sample::kGuidePhone);
    const size_t own = sample::SampleWorld::kMaxSessionsPerAccount;
    std::vector<std::string> handedOut;
    for (int a = 0; a < 30; ++a) {
        const std::string phone = "137300" + std::to_string(10000 + a);
        registerAccount(phone);
        for (size_t i = 0; i < own; ++i) {
            const Value answer = post("/login?agent=ABC", Value::object({{"phoneType", "86"}, {"phone", phone},
                                                                          {"pwd", "123456"}, {"type", "plain"}}));
            ASSERT_EQ(answer["errCode"], "0000") << answer.toJson();
            handedOut.push_back(lastCookie);
        }
    }
    const std::string guideAgain = signIn(sample::kGuidePhone);
    registerAccount("13730019999");
    const std::string newcomer = signIn("13730019999");
    for (const auto& session : {traveller, guide, guideAgain, newcomer})
        EXPECT_EQ(post("/hx/hisMessage", Value::object(), session)["errCode"], "0000") << session;
    size_t signedOut = 0;
    for (const auto& session : handedOut) signedOut += post("/hx/hisMessage", Value::object(), session)["errCode"] != "0000";
    EXPECT_EQ(signedOut, 0u);
    const Value checkIn = post("/personal/updateIntegral",
                               Value::object({{"uid", sample::kTravellerUid}, {"integralType", "1"}}), traveller);
    EXPECT_EQ(checkIn["errCode"], "0000") << checkIn.toJson();

    signIn("13730010000");
    EXPECT_EQ(post("/hx/hisMessage", Value::object(), handedOut[0])["errCode"], "0107") << "the account's own oldest";
    EXPECT_EQ(post("/hx/hisMessage", Value::object(), handedOut[1])["errCode"], "0000");
    EXPECT_EQ(post("/hx/hisMessage", Value::object(), handedOut[own])["errCode"], "0000") << "another account's";

    // Its last use is noted coarsely: within the hour, reading writes nothing.
    auto lastUsed = [&] {
        const std::string id = traveller.substr(traveller.find('=') + 1);
        return world()["sessions"][id]["lastUsed"].doubleValue();
    };
    const double noted = lastUsed();
    EXPECT_DOUBLE_EQ(noted, began);
    clock->set(t0 + 30 * 60);
    EXPECT_EQ(post("/hx/hisMessage", Value::object(), traveller)["errCode"], "0000");
    EXPECT_DOUBLE_EQ(lastUsed(), noted);
    clock->set(t0 + 61 * 60);
    EXPECT_EQ(post("/hx/hisMessage", Value::object(), traveller)["errCode"], "0000");
    EXPECT_DOUBLE_EQ(lastUsed(), plat::currentDate());

    // Used within its lifetime, the traveller's stays; every other one ends.
    const double lifetime = sample::SampleWorld::kSessionLifetime;
    clock->set(t0 + lifetime - 3600);
    EXPECT_EQ(post("/hx/hisMessage", Value::object(), traveller)["errCode"], "0000");
    clock->set(t0 + lifetime + 1);
    EXPECT_EQ(post("/hx/hisMessage", Value::object(), traveller)["errCode"], "0000");
    EXPECT_EQ(post("/hx/hisMessage", Value::object(), guide)["errCode"], "0107") << "unused for its lifetime";
    EXPECT_EQ(post("/hx/hisMessage", Value::object(), handedOut.back())["errCode"], "0107");
    start();
    post("/properties/static", Value::object());  // the world is set up on the server's thread
    std::vector<std::string> kept;
    const Value after = world();
    for (const auto& [id, s] : after["sessions"].members()) kept.push_back(id);
    EXPECT_EQ(kept, std::vector<std::string>{traveller.substr(traveller.find('=') + 1)});
}

// A registration in progress outlives any number of other callers' code
// requests. A number has kMaxCodesPerPhone codes waiting at most: past that
// another caller's request for it is refused, and its own caller's asks
// again in place of its own; a code ends with its minutes, and the number
// takes requests again.
TEST_F(SampleCallers, NoOtherCallersCodeRequestsEndARegistrationInProgress) {
    const double t0 = clock->now();
    const std::string phone = "13730020000";
    auto codeFor = [&](const std::string& number, const std::string& session = {}) {
        return post("/regist/getCode", Value::object({{"phone", number}, {"phoneType", "86"}}), session);
    };
    auto check = [&](const std::string& number, const std::string& session) {
        return post("/regist/15/validCode",
                    Value::object({{"phone", number}, {"phoneType", "86"}, {"code", sample::kSmsCode}}), session)
            ["errCode"].stringValue();
    };
    ASSERT_EQ(codeFor(phone)["errCode"], "0000");
    const std::string registering = lastCookie;
    std::vector<std::string> others;
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(codeFor("137300" + std::to_string(30000 + i))["errCode"], "0000") << i;
        others.push_back(lastCookie);
    }
    for (size_t i = 1; i < sample::SampleWorld::kMaxCodesPerPhone; ++i) EXPECT_EQ(codeFor(phone)["errCode"], "0000");
    const Value refused = codeFor(phone);
    EXPECT_EQ(refused["errCode"], "0113") << refused.toJson();
    EXPECT_EQ(refused["msg"], "验证码已发送多次，请稍后再试");
    EXPECT_TRUE(lastCookie.empty()) << "a refused request hands out no session";
    EXPECT_EQ(codeFor(phone, registering)["errCode"], "0000") << "asked again in place of its own";
    EXPECT_EQ(check(phone, registering), "0000");
    EXPECT_EQ(post("/regist/registpwd", Value::object({{"pwd", "123456"}}), registering)["errCode"], "0000");
    EXPECT_FALSE(signIn(phone).empty());

    EXPECT_EQ(check("13730030000", others[0]), "0000");
    clock->set(t0 + sample::SampleWorld::kCodeLifetime);
    EXPECT_EQ(check("13730030001", others[1]), "0106") << "its minutes are over";
    for (size_t i = 0; i < sample::SampleWorld::kMaxCodesPerPhone; ++i)
        EXPECT_EQ(codeFor("13730030001")["errCode"], "0000") << "the number takes requests again";
    start();
    post("/properties/static", Value::object());
    size_t notSignedIn = 0;
    const Value after = world();
    for (const auto& [id, s] : after["sessions"].members()) notSignedIn += s["uid"].stringValue().empty();
    EXPECT_EQ(notSignedIn, sample::SampleWorld::kMaxCodesPerPhone) << "the ended ones are not kept";
}

// Every path a guide-centre screen of either generation calls answers an
// account that never applied "你还不是向导" (a page says so), and keeps
// nothing it sent; an approved guide is served on each. The application's
// own paths stay open.
TEST_F(SampleCallers, EveryGuideCentrePathIsAGuidesAlone) {
    struct Path {
        std::string path;
        Value args;
        bool page = false;
    };
    const std::string spot = host + "/pic/spot/s1.jpg";
    Value switches = Value::object();
    for (const char* k : {"tp_run", "tp_car", "pp_run", "pp_car", "perroom", "hotelroom", "localroom", "arder", "perarea",
                          "perfood", "localarea", "money", "wash", "proshop"})
        switches.set(k, std::string(k) == "tp_run" ? "1" : "0");
    const std::vector<Path> paths = {
        {"/Guide15/Guide15Completed", Value::object()},
        {"/Guide15/Guide15UpdateList", Value::object()},
        {"/Guide15/Guide15UpdateSave", Value::object({{"present_content", "十年东京生活"}, {"back_order", "1"}})},
        {"/guidetig/list", Value::object()},
        {"/guidetig/add", Value::object({{"content", "美食家"}})},
        {"/Guide15/queryBack?uid=USER&back_order_id=1", Value::object(), true},
        {"/backorder/add",
         Value::object({{"name", "我的政策"}, {"uid", "USER"}, {"backorder", Value::array({"25,100", "12,60", "5,30"})}})},
        {"/personal/setbookdate", Value::object({{"dates", day(30) + "," + day(31)}})},
        {"/service15/jsp/guide/list?guide_id=USER", Value::object(), true},
        {"/service15/detail?service_id=10011&status=1", Value::object()},
        {"/service15/addService", Value::object({{"serviceTitle", "徒步接机"}, {"serviceType", "41"},
                                                 {"serviceContent", "到达大厅等候"}, {"serviceImg", ""}})},
        {"/service15/updateService", Value::object({{"serviceId", "10013"}, {"serviceTitle", "徒步接机"}, {"serviceType", "41"},
                                                    {"serviceContent", "到达大厅等候"}, {"serviceImg", ""}})},
        {"/pages/wap/page/app/guide-rule-price.jsp", Value::object(), true},
        {"/pages/wap/page/app/guide-manage-line.jsp?accid=USER", Value::object(), true},
        {"/choiceManage/getLineInfo", Value::object({{"gameID", "2001"}})},
        {"/choiceManage/addGame", Value::object({{"game_title", "老街散步"}, {"game_content", "一个下午"}, {"cover_img", ""},
                                                 {"game_img", ""}, {"game_day", "1"}, {"game_prices", R"({"price":["500"]})"}})},
        {"/choiceManage/updateGame", Value::object({{"game_id", "2001"}, {"game_title", "老街散步"}, {"game_content", "一个下午"},
                                                    {"cover_img", ""}, {"game_img", ""}, {"game_day", "1"},
                                                    {"game_prices", R"({"price":["500"]})"}})},
        {"/choiceManage/getTigs", Value::object({{"accID", "USER"}})},
        {"/choiceManage/addTig", Value::object({{"content", "拍照"}, {"accID", "USER"}})},
        {"/choiceManage/getScenics", Value::object({{"accID", "USER"}})},
        {"/choiceManage/addScenic", Value::object({{"scenic_title", "新景点"}, {"scenic_img", spot}, {"accID", "USER"}})},
        {"/personal/setservices?agent=A", switches},
        {"/personal/setbackorder?agent=A", Value::object({{"backorder", "3"}})},
        {"/personal/upWxOpenid", Value::object({{"wxopenid", "OPEN"}})},
        {"/personal/upAliAcc", Value::object({{"aliacc", "me@x.com"}})},
        {"/arealine/guide/all/list?guide_uid=USER", Value::object(), true},
        {"/arealine/detail?line_id=5001", Value::object()},
        {"/arealine/add", Value::object({{"line_title", "一日漫步"}, {"line_content", "老城区"}, {"day", "1"},
                                         {"line_detail", Value::array({Value::array({"浅草寺"})})},
                                         {"price", R"({"price":["800.00"]})"}})},
        {"/arealine/update", Value::object({{"line_id", "5001"}, {"line_title", "一日漫步"}, {"line_content", "老城区"},
                                            {"day", "1"}, {"line_detail", Value::array({Value::array({"浅草寺"})})},
                                            {"price", R"({"price":["800.00"]})"}})},
        {"/userphoto/query/type1?agent=A", Value::object()},
        {"/userphoto/set/type1?agent=A", Value::object({{"delids", "1"}})},
    };
    auto call = [&](const Path& p, const std::string& uid, const std::string& session) {
        std::string path = p.path;
        if (auto at = path.find("USER"); at != std::string::npos) path.replace(at, 4, uid);
        Value args = p.args;
        for (const auto& key : args.keys())
            if (args[key].stringValue() == "USER") args.set(key, uid);
        return std::make_pair(path, post(path, args, session));
    };
    auto pageSays = [&](const std::string& path, const std::string& session) {
        return fetch(path, session).body.find("你还不是向导") != std::string::npos;
    };

    const std::string traveller = signIn(sample::kTravellerPhone);
    Value before = world();
    for (const auto& p : paths) {
        SCOPED_TRACE(p.path);
        const auto [path, answer] = call(p, sample::kTravellerUid, traveller);
        if (p.page) {
            EXPECT_TRUE(pageSays(path, traveller));
            continue;
        }
        EXPECT_EQ(answer["errCode"], "0001") << answer.toJson();
        EXPECT_EQ(answer["msg"], "你还不是向导");
    }
    Value after = world();
    for (const char* kept : {"accounts", "busyDays", "offers", "lines", "lineTags", "lineSpots", "guideSubmissions",
                             "customPolicies", "guides"}) {
        SCOPED_TRACE(kept);
        EXPECT_EQ(after[kept], before[kept]) << "nothing of it is kept";
    }
    // The application's own paths stay open to it.
    EXPECT_EQ(post("/area/getCitys", Value::object(), traveller)["errCode"], "0000");

    // The sample guide is served on every one.
    const std::string guide = signIn(sample::kGuidePhone);
    for (const auto& p : paths) {
        SCOPED_TRACE(p.path);
        const auto [path, answer] = call(p, "1001", guide);
        if (p.page) {
            EXPECT_FALSE(pageSays(path, guide));
            continue;
        }
        EXPECT_NE(answer["msg"], "你还不是向导") << answer.toJson();
        EXPECT_EQ(answer["errCode"], "0000") << answer.toJson();
    }
}

}  // namespace
