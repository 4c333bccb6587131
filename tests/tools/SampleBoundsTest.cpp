// The sample server's door: every list a path reads is bounded by what its
// screens offer and refused past it before any handler runs (so even before
// a session is asked for), nothing kept and no other caller held up; a body
// is as large as its path's screens send, an upload's larger.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DoorBounds.h"
#include "SampleModule.h"
#include "SampleData.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "support/RawHttpClient.h"
#include "support/SampleKeptWorld.h"
#include "support/SampleWorldCalls.h"

using plat::Value;
using testsupport::RawClient;

namespace {

enum class Sent { Json, Comma, Files, FormComma };

struct ListCase {
    const char* path;
    const char* field;
    Sent sent;
    size_t most;
    const char* msg;
};

// Every path that takes a list, with what its screens let a person choose.
const std::vector<ListCase> kCases = {
    {"/Guide15/Guide15UpdateSave", "tig_ids", Sent::Comma, 7, "标签最多只能选择7条"},
    {"/Guide15/Guide15UpdateSave", "imgUrl", Sent::Comma, 12, "相册最多只能有12张照片"},
    {"/backorder/add", "backorder", Sent::Json, 3, "退订政策最多只能有3档"},
    {"/personal/setbookdate", "dates", Sent::Comma, 731, "最多只能设置两年内的日期"},
    {"/service15/addService", "serviceImg", Sent::Comma, 3, "最多只能选择3张"},
    {"/service15/updateService", "serviceImg", Sent::Comma, 3, "最多只能选择3张"},
    {"/choiceManage/addGame", "game_tigs", Sent::Json, 7, "标签最多只能选择7条"},
    {"/choiceManage/addGame", "game_scenics", Sent::Json, 50, "景点最多只能选择50个"},
    {"/choiceManage/addGame", "notice", Sent::Json, 7, "线路亮点最多只能添加7条"},
    {"/choiceManage/addGame", "contain_pro", Sent::Json, 7, "旅行需知最多只能添加7条"},
    {"/choiceManage/addGame", "game_img", Sent::Comma, 12, "线路照片最多只能有12张"},
    {"/choiceManage/updateGame", "game_tigs", Sent::Json, 7, "标签最多只能选择7条"},
    {"/choiceManage/updateGame", "game_scenics", Sent::Json, 50, "景点最多只能选择50个"},
    {"/choiceManage/updateGame", "notice", Sent::Json, 7, "线路亮点最多只能添加7条"},
    {"/choiceManage/updateGame", "contain_pro", Sent::Json, 7, "旅行需知最多只能添加7条"},
    {"/choiceManage/updateGame", "game_img", Sent::Comma, 12, "线路照片最多只能有12张"},
    {"/order15/add", "service_ids", Sent::Json, 50, "所选服务过多"},
    {"/order15/add", "dates", Sent::Json, 366, "出行日期过多"},
    {"/order15/add", "fligt", Sent::Json, 10, "航班信息过多"},
    {"/order15/add", "insurance_ids", Sent::Json, 15, "被投保人过多"},
    {"/choice/addOrder", "service_ids", Sent::Json, 50, "所选服务过多"},
    {"/choice/addOrder", "fligt", Sent::Json, 10, "航班信息过多"},
    {"/choice/addOrder", "insurance_ids", Sent::Json, sample::kMaxInsuredPerLine, "被投保人过多"},
    {"/orderInsurance/save", "ls", Sent::Json, sample::kMaxInsuredPerLine, "被投保人过多"},
    {"/order15/setFligt", "fligt", Sent::Json, 10, "航班信息过多"},
    {"/comment/add", "com_imgs", Sent::Comma, 3, "最多只能选择3张照片"},
    {"/integral/insertEvaluation", "evaluation_img_url", Sent::Comma, 3, "最多只能选择3张照片"},
    {"/travel/addItinerary", "respBody", Sent::Json, 60, "行程天数过多"},
    {"/travel/updateItineraryByGuide", "respBody", Sent::Json, 60, "行程天数过多"},
    {"/travel/updateItineraryByTourist", "respBody", Sent::Json, 60, "行程天数过多"},
    {"/order/add", "tp_run_date", Sent::Comma, 366, "出行日期过多"},
    {"/order/add", "tp_car_date", Sent::Comma, 366, "出行日期过多"},
    {"/order/add", "serve_pp_date", Sent::Comma, 366, "出行日期过多"},
    {"/seline/add", "insurance_ids", Sent::Json, sample::kMaxInsuredPerLine, "保险信息必须与人数一样多"},
    {"/member2guide/save/wapuser", "type1imgs", Sent::Comma, 3, "照片最多只能有3张"},
    {"/member2guide/save/wapuser", "type2imgs", Sent::Comma, 3, "照片最多只能有3张"},
    {"/arealine/add", "line_detail", Sent::Json, 10, "自由行线路最多10天"},
    {"/arealine/update", "line_detail", Sent::Json, 10, "自由行线路最多10天"},
    {"/userphoto/set/type1", "delids", Sent::FormComma, 12, "精彩瞬间不能超过12张，请删除一些在上传"},
    {"/userphoto/set/type1", "", Sent::Files, 12, "精彩瞬间不能超过12张，请删除一些在上传"},
    {"/fs/upload", "", Sent::Files, 7, "一次最多只能上传7张图片"},
};

class SampleBounds : public testsupport::SampleWorldCalls {
protected:
    // A body is held half sent while other calls go on.
    void SetUp() override { start(patient()); }
    Value world() { return testsupport::keptWorld(folder.path() + "/world"); }
    std::string signIn(const std::string& phone) {
        logIn(phone);
        return lastCookie;
    }
    static std::string day(int ahead) { return plat::formatDate(plat::addDays(plat::currentDate(), ahead), "yyyyMMdd"); }

    // A multipart post as the upload screens send one: the fields, then `files` small pictures.
    Value multipart(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields,
                    size_t files, const std::string& session) {
        plat::HttpRequest req;
        req.method = "POST";
        req.url = host + path;
        req.headers = {{"Content-Type", "multipart/form-data; boundary=XYZ"}};
        for (const auto& [name, value] : fields)
            req.body += "--XYZ\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
        for (size_t i = 1; i <= files; ++i)
            req.body += "--XYZ\r\nContent-Disposition: form-data; name=\"file" + std::to_string(i) +
                        "\"; filename=\"a.jpg\"\r\n\r\npicture\r\n";
        req.body += "--XYZ--\r\n";
        return Value::parse(send(req, session).body).value_or(Value());
    }

    // The call of a case with a list of n entries.
    Value sendList(const ListCase& c, size_t n, const std::string& session) {
        std::string comma;
        Value array = Value::array();
        for (size_t i = 0; i < n; ++i) {
            comma += (i ? "," : "") + std::to_string(i % 10);
            array.push(Value(int64_t(i % 10)));
        }
        switch (c.sent) {
        case Sent::Json: return post(c.path, Value::object({{c.field, array}}), session);
        case Sent::Comma: return post(c.path, Value::object({{c.field, comma}}), session);
        case Sent::FormComma: return multipart(c.path, {{c.field, comma}}, 0, session);
        case Sent::Files: return multipart(c.path, {}, n, session);
        }
        return Value();
    }
};

// One past its bound, and as many as a body holds: "0001" with the list's
// message, for a guide and for a caller with no session alike (no handler
// ran to ask for one), and the store as it was.
TEST_F(SampleBounds, EveryListPastWhatItsScreensOfferIsRefusedAtTheDoorAndNothingIsKept) {
    const std::string guide = signIn(sample::kGuidePhone);
    const Value before = world();
    for (const auto& c : kCases) {
        for (const size_t n : {c.most + 1, c.sent == Sent::Files ? size_t(1000) : size_t(100000)}) {
            for (const std::string& session : {guide, std::string()}) {
                SCOPED_TRACE(std::string(c.path) + " " + c.field + " " + std::to_string(n) +
                             (session.empty() ? " without a session" : ""));
                const Value answer = sendList(c, n, session);
                EXPECT_EQ(answer["errCode"], "0001") << answer.toJson();
                EXPECT_EQ(answer["msg"], c.msg);
            }
        }
    }
    EXPECT_EQ(world(), before);
}

// The door's table and this one name the same lists: a list the server
// comes to read is bounded and tested here.
TEST_F(SampleBounds, TheDoorsTableNamesEveryListTestedHere) {
    std::set<std::pair<std::string, std::string>> door, tested;
    for (const auto& b : sample::listBounds()) door.insert({b.path, b.field});
    for (const auto& c : kCases) tested.insert({c.path, c.field});
    EXPECT_EQ(door, tested);
}

// Lists as long as the screens let them be pass the door and are kept.
TEST_F(SampleBounds, ListsAtTheirBoundsAreTaken) {
    const std::string guide = signIn(sample::kGuidePhone);
    std::string album, busy;
    for (int i = 1; i <= 12; ++i) album += (i > 1 ? "," : "") + host + "/pic/moment/album_" + std::to_string(i) + ".jpg";
    const Value saved = post("/Guide15/Guide15UpdateSave",
                             Value::object({{"tig_ids", "1,2,3,4,5,6,7"}, {"imgUrl", album}, {"back_order", "1"}}), guide);
    EXPECT_EQ(saved["errCode"], "0000") << saved.toJson();
    const Value data = post("/Guide15/Guide15UpdateList", Value::object(), guide)["respBody"];
    EXPECT_EQ(data["lsTig"].count(), 7u);
    EXPECT_EQ(data["lsImg"].count(), 12u);

    // A featured line with all the editor lets it have.
    Value notices = Value::array(), tigs = Value::array(), spots = Value::array();
    std::string pictures;
    for (int i = 1; i <= 7; ++i) {
        notices.push("亮点" + std::to_string(i));
        tigs.push(std::to_string(i));
    }
    for (int i = 1; i <= 50; ++i) spots.push("s" + std::to_string(i));
    for (int i = 1; i <= 12; ++i) pictures += (i > 1 ? "," : "") + host + "/pic/line/new_" + std::to_string(i) + ".jpg";
    const Value line = post("/choiceManage/addGame",
                            Value::object({{"game_title", "七条亮点"}, {"game_content", "简介"}, {"game_day", "2"},
                                           {"game_prices", R"({"price":["100.00"]})"},
                                           {"cover_img", host + "/pic/line/new_cover.jpg"}, {"game_img", pictures},
                                           {"notice", notices}, {"contain_pro", notices}, {"game_tigs", tigs},
                                           {"game_scenics", spots}}),
                            guide);
    EXPECT_EQ(line["errCode"], "0000") << line.toJson();

    for (int i = 0; i < 731; ++i) busy += (i ? "," : "") + day(i);
    EXPECT_EQ(post("/personal/setbookdate", Value::object({{"dates", busy}}), guide)["errCode"], "0000");

    // A guide's booking of every day the calendar offers, once the guide has none busy.
    ASSERT_EQ(post("/personal/setbookdate", Value::object({{"dates", ""}}), guide)["errCode"], "0000");
    const std::string traveller = signIn(sample::kTravellerPhone);
    const Value offer = post("/city/guide/lijiyuding?guide_id=1001", Value::object())["respBody"];
    const std::string service = offer["services"][0]["ID"].stringValue();
    ASSERT_FALSE(service.empty());
    Value days = Value::array();
    for (int i = 0; i < int(sample::kBookingCalendarDays); ++i) days.push(day(i));
    const Value booked = post("/order15/add",
                              Value::object({{"area_id", "101"}, {"serve_uid", "1001"}, {"game_num", "1"},
                                             {"phone", sample::kTravellerPhone}, {"service_ids", Value::array({service})},
                                             {"insurance_ids", Value::array()}, {"fligt", Value::array()},
                                             {"dates", days}}),
                              traveller);
    EXPECT_EQ(booked["errCode"], "0000") << booked.toJson();
}

// A body past what a form path's screens send is refused as it comes (413),
// told by its length or counted in chunks, and nothing of it kept; the
// largest form a screen sends, an itinerary of sixty days of twenty long
// items, reaches its handler; an upload may be larger still.
TEST_F(SampleBounds, AFormsBodyIsAsLargeAsItsScreensSend) {
    const std::string guide = signIn(sample::kGuidePhone);
    const Value before = world();
    const std::string head = "POST /Guide15/Guide15UpdateSave/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\nCookie: " + guide + "\r\n";
    RawClient told(server->port());
    ASSERT_TRUE(told.send(head + "Content-Length: " + std::to_string(sample::kMaxFormBody + 1) + "\r\n\r\n"));
    auto refused = told.read();
    ASSERT_TRUE(refused) << "answered before the body is sent";
    EXPECT_EQ(refused->status, 413);

    const std::string tags = "plainText=" + plat::formUrlEncodeComponent(Value::object({{"tig_ids", "1,2"}}).toJson()) + "&filler=";
    auto hex = [](size_t n) {
        char line[32];
        std::snprintf(line, sizeof line, "%zx\r\n", n);
        return std::string(line);
    };
    RawClient chunked(server->port());
    std::string body = "Transfer-Encoding: chunked\r\n\r\n" + hex(tags.size()) + tags + "\r\n";
    const std::string filler(64 * 1024, 'a');
    for (size_t sent = 0; sent <= sample::kMaxFormBody; sent += filler.size())
        body += hex(filler.size()) + filler + "\r\n";
    ASSERT_TRUE(chunked.send(head + body + "0\r\n\r\n"));
    refused = chunked.read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);
    EXPECT_EQ(world(), before);

    Value itinerary = Value::array();
    std::string item;
    for (int i = 0; i < 70; ++i) item += "行";
    std::string content = item;
    for (int i = 1; i < 20; ++i) content += "☠" + item;
    for (int d = 0; d < 60; ++d)
        itinerary.push(Value::object({{"id", "999999" + std::to_string(100 + d)}, {"order_id", "999999"},
                                      {"travel_date", day(d)}, {"travel_content", content},
                                      {"travel_status", "0"}, {"travel_type", 1}}));
    const Value answer = post("/travel/addItinerary", Value::object({{"respBody", itinerary}}), guide);
    EXPECT_EQ(answer["msg"], "订单不存在") << "its handler read it";

    const Value uploaded = uploadAnswer(guide, std::string(2 * sample::kMaxFormBody, 'p'));
    EXPECT_EQ(uploaded["errCode"], "0000") << uploaded.toJson();
}

// A caller sending long lists holds no one up: a call made while one is still
// coming in, and calls made while others are refused, are answered.
TEST_F(SampleBounds, ALongListHoldsNoOtherCallerUp) {
    const std::string guide = signIn(sample::kGuidePhone);
    const Value before = world();
    std::string tags;
    for (int i = 0; i < 200000; ++i) tags += (i ? "," : "") + std::to_string(i % 10);
    const std::string body = "plainText=" + plat::formUrlEncodeComponent(Value::object({{"tig_ids", tags}}).toJson());
    ASSERT_LE(body.size(), sample::kMaxFormBody);

    // Half of the body on a connection of its own; the rest after another call.
    RawClient slow(server->port());
    ASSERT_TRUE(slow.send("POST /Guide15/Guide15UpdateSave HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\nCookie: " +
                          guide + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                          body.substr(0, body.size() / 2)));
    EXPECT_EQ(post("/Guide15/Guide15UpdateList", Value::object(), guide)["errCode"], "0000");
    ASSERT_TRUE(slow.send(body.substr(body.size() / 2)));
    const auto answer = slow.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(Value::parse(answer->body).value_or(Value())["msg"], "标签最多只能选择7条");

    // Long lists one after another from another thread while this one calls.
    std::atomic<int> refused{0};
    std::thread flood([&] {
        for (int i = 0; i < 20; ++i)
            if (post("/Guide15/Guide15UpdateSave", Value::object({{"tig_ids", tags}}), guide)["errCode"] == "0001")
                ++refused;
    });
    int answered = 0;
    for (int i = 0; i < 20; ++i)
        if (post("/Guide15/Guide15UpdateList", Value::object(), guide)["errCode"] == "0000") ++answered;
    flood.join();
    EXPECT_EQ(refused, 20);
    EXPECT_EQ(answered, 20);
    EXPECT_EQ(world(), before);
}

}  // namespace
