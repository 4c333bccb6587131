// What one account or order is, the sample server says alike on every path:
// a traveller's rating is among the rated guide's comments wherever they
// show, under the rater's name and avatar of the day; an order has one state
// in the lists and details of both generations; the featured line's page
// shows what its guide wrote on the line editor; a guide has one occupation.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SampleData.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"
#include "support/SampleWorldCalls.h"

using plat::Value;

namespace {

class SampleOneWorld : public testsupport::SampleWorldCalls {
protected:
    std::string signIn(const std::string& phone, const std::string& password = "123456") {
        signedIn = logIn(phone, password)["respBody"]["user"];
        return lastCookie;
    }
    std::string get(const std::string& path, const std::string& session = {}) { return fetch(path, session).body; }
    static std::string jpeg(uint8_t shade) {
        auto bytes = plat::encodeJpeg(*plat::Image::solid(400, 300, shade, 90, 30), 0.8);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }
    static Value page(const std::string& uid) {
        return Value::object({{"uid", uid}, {"pageNo", "1"}, {"pageSize", "100"}});
    }
    // The row of an order on the current generation's list page of that tab.
    static std::string rowOf(const std::string& list, const std::string& id) {
        const size_t at = list.find("订单 " + id + "<");
        if (at == std::string::npos) return {};
        return list.substr(at, list.find("</li>", at) - at);
    }
    static std::string day(int offset) {
        return plat::formatDate(plat::addDays(plat::currentDate(), offset), "yyyyMMdd");
    }

    Value signedIn;
};

// The sample traveller rates the finished trip with guide 1001 (770003): the
// rating heads the guide's comments on the profile, the comments screens and
// the guide's own "评论我的", with its stars and a picture that loads in both
// sizes the lists ask for, and is counted there; renamed, with a new avatar,
// the traveller is shown so on every list, the traveller's own "我的评论" too.
TEST_F(SampleOneWorld, ARatingIsAmongItsGuidesCommentsUnderTheRatersCurrentName) {
    const std::string traveller = signIn(sample::kTravellerPhone);
    const Value before = post("/guide/detail?guide_id=1001", Value::object())["respBody"];
    const int64_t counted = before["comNum"].intValue();
    std::string picture = upload(traveller, jpeg(200));
    ASSERT_FALSE(picture.empty());
    const Value rated = post("/comment/add?agent=ABC",
                             Value::object({{"com_type", "1"}, {"com_ow", "1001"}, {"com_type_id", orderNumber("770003")},
                                            {"com_content", "带我们吃遍了筑地"}, {"com_level", "4.5"},
                                            {"com_imgs", picture}}),
                             traveller);
    ASSERT_EQ(rated["errCode"], "0000") << rated.toJson();
    const std::string guide = signIn(sample::kGuidePhone);

    auto expectShownAs = [&](const std::string& name, const std::string& icon) {
        SCOPED_TRACE(name);
        const std::vector<std::pair<const char*, Value>> lists = {
            {"the profile", post("/guide/detail?guide_id=1001", Value::object())["respBody"]["comments"]},
            {"the comments screens", post("/comment/query?agent=ABC", page("1001"))["respBody"]},
            {"评论我的", post("/comment/query?agent=ABC", page("1001"), guide)["respBody"]},
        };
        for (const auto& [where, rows] : lists) {
            SCOPED_TRACE(where);
            ASSERT_GT(rows.count(), 1u);
            const Value& newest = rows[size_t(0)];
            EXPECT_EQ(newest["com_content"], "带我们吃遍了筑地");
            EXPECT_EQ(newest["com_level"], "4.5");
            EXPECT_EQ(newest["com_imgs"], picture);
            EXPECT_EQ(newest["com_creatorName"], name);
            EXPECT_EQ(newest["com_creatorIcon"], icon);
            for (size_t i = 1; i < rows.count(); ++i)
                EXPECT_GE(rows[i - 1]["com_createDate"].intValue(), rows[i]["com_createDate"].intValue()) << i;
        }
        bool mine = false;
        const Value own = post("/comment/mycom?agent=ABC", page(""), traveller)["respBody"];
        for (const auto& r : own.items())
            if (r["com_content"] == "带我们吃遍了筑地") mine = r["com_creatorName"] == name && r["com_creatorIcon"] == icon;
        EXPECT_TRUE(mine);
    };
    expectShownAs("旅行者小云", host + "/pic/avatar/" + sample::kTravellerUid + ".jpg");

    // Counted wherever the count shows, as many as the comments screens list.
    const Value all = post("/comment/query?agent=ABC", page("1001"))["respBody"];
    const Value profile = post("/guide/detail?guide_id=1001", Value::object())["respBody"];
    EXPECT_EQ(profile["comNum"].intValue(), counted + 1);
    EXPECT_EQ(profile["comNum"].intValue(), int64_t(all.count()));
    EXPECT_EQ(profile["guide"]["comNum"], profile["comNum"]);
    const Value inCity = post("/guide/getAll?area_city=101", Value::object())["respBody"]["guides"];
    ASSERT_EQ(inCity.count(), 1u);
    EXPECT_EQ(inCity[size_t(0)]["comNum"], profile["comNum"]);

    // The picture, and the smaller one the comments screens show.
    EXPECT_EQ(fetch(picture).body, jpeg(200));
    const std::string small = plat::replaceAll(picture, ".jpg", "_300x200.jpg");
    const auto thumb = fetch(small);
    ASSERT_EQ(thumb.status, 200);
    int w = 0, h = 0;
    ASSERT_TRUE(plat::imagePixelSize(reinterpret_cast<const uint8_t*>(thumb.body.data()), thumb.body.size(), w, h));
    EXPECT_LE(std::max(w, h), 300);

    ASSERT_EQ(post("/personal/userDataUpdate", Value::object({{"nickName", "云游四海"}}), traveller)["errCode"], "0000");
    const std::string avatar = upload(traveller, jpeg(40));
    ASSERT_EQ(post("/personal/upicon", Value::object({{"icon_url", avatar}}), traveller)["errCode"], "0000");
    expectShownAs("云游四海", avatar);
    // Kept across a restart, on whatever port the server then has.
    const std::string was = host;
    start();
    picture = plat::replaceAll(picture, was, host);
    expectShownAs("云游四海", plat::replaceAll(avatar, was, host));
}

// The sample traveller's rated trips of the sample are among their guides'
// comments from the start, whoever asks first.
TEST_F(SampleOneWorld, TheSampleTravellersRatedTripsAreOnTheGuidesSide) {
    const std::string traveller = signIn(sample::kTravellerPhone);
    const Value mine = post("/comment/mycom?agent=ABC", page(""), traveller)["respBody"];
    ASSERT_GE(mine.count(), 3u);

    std::map<std::string, int> aboutGuides;
    for (const char* uid : {"1001", "1002", "1003", "1004", "1005"}) {
        const Value about = post("/comment/query?agent=ABC", page(uid))["respBody"];
        for (const auto& r : about.items())
            for (const auto& m : mine.items())
                if (r == m) ++aboutGuides[m["com_content"].stringValue() + m["com_createDate"].stringValue()];
    }
    EXPECT_EQ(aboutGuides.size(), mine.count());
    for (const auto& [key, times] : aboutGuides) EXPECT_EQ(times, 1) << key;
}

// An order's state is one in both generations: the first lists' "待付款"
// and "已过期", the seconds left to pay in the first rows and the current
// detail, the current list's "去付款" or "已过期", and the payment itself.
TEST_F(SampleOneWorld, AnOrderHasOneStateInBothGenerations) {
    const std::string traveller = signIn(sample::kTravellerPhone);
    const Value offer = post("/city/guide/lijiyuding?guide_id=1001", Value::object())["respBody"];
    const Value made = post("/order15/add",
                            Value::object({{"area_id", offer["guide"]["area_id"]}, {"serve_uid", "1001"}, {"game_num", "2"},
                                           {"phone", sample::kTravellerPhone},
                                           {"service_ids", Value::array({offer["services"][0]["ID"]})},
                                           {"insurance_ids", Value::array()}, {"fligt", Value::array()},
                                           {"dates", Value::array({day(30)})}}),
                            traveller);
    ASSERT_EQ(made["errCode"], "0000") << made.toJson();
    const std::string fresh = made["respBody"]["order"]["id"].stringValue();

    auto firstList = [&](const char* type) {
        std::map<std::string, Value> rows;
        const Value list = post("/order/list?agent=ABC",
                                Value::object({{"type", type}, {"pageNo", "1"}, {"pageSize", "100"}}), traveller)["respBody"];
        for (const auto& r : list.items()) rows[r["id"].stringValue()] = r;
        return rows;
    };
    const auto unpaid = firstList("4"), expired = firstList("3");
    const std::string current = get("/personal/queryOrderList?uid=" + std::string(sample::kTravellerUid) + "&tabIndex=0",
                                    traveller);
    struct Case {
        std::string id;
        bool payable;
    } cases[] = {{orderNumber("790001"), true}, {orderNumber("790002"), false}, {fresh, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(unpaid.count(c.id), c.payable ? 1u : 0u);
        EXPECT_EQ(expired.count(c.id), c.payable ? 0u : 1u);
        const Value& first = c.payable ? unpaid.at(c.id) : expired.at(c.id);
        const Value ls = post("/personal/queryOrderdetail", Value::object({{"order_id", c.id}}), traveller)["respBody"]["ls"];
        EXPECT_EQ(ls["status"], "0");
        const int64_t left = ls["seconds"].intValue();
        EXPECT_EQ(left > 0, c.payable);
        EXPECT_NEAR(double(left), double(first["seconds"].intValue()), 2);
        const std::string row = rowOf(current, c.id);
        ASSERT_FALSE(row.empty());
        EXPECT_EQ(row.find("已过期") != std::string::npos, !c.payable);
        EXPECT_EQ(row.find("去付款") != std::string::npos, c.payable);
        const Value pay = post("/pay/prepaywx", Value::object({{"orderid", c.id}}), traveller);
        EXPECT_EQ(pay["errCode"], c.payable ? "0000" : "0304") << pay.toJson();
    }
}

// The featured line's page shows what its guide saved on the line editor:
// highlights, spots with their pictures, days, prices by party size and the
// travel notices; a line never edited shows what the editor opens with.
TEST_F(SampleOneWorld, TheLinePageShowsWhatTheLineEditorHolds) {
    const std::string guide = signIn(sample::kGuidePhone);
    const std::string spotPicture = upload(guide, jpeg(120));
    const Value spot = post("/choiceManage/addScenic",
                            Value::object({{"scenic_title", "筑地场外市场"}, {"scenic_img", spotPicture}}), guide)["respBody"];
    ASSERT_FALSE(spot["scenicID"].stringValue().empty());
    const Value line = post("/enjoy/getGameByID", Value::object({{"gameID", "2001"}}))["respBody"];
    const Value saved = post("/choiceManage/updateGame",
                             Value::object({{"game_id", "2001"}, {"status", "1"}, {"user_id", "1001"},
                                            {"game_title", "东京下町二日"}, {"game_content", "老街与鱼市"},
                                            {"cover_img", line["coverIMG"]}, {"game_img", line["coverIMG"]},
                                            {"game_day", "2"}, {"game_prices", R"({"price":["800","1300"]})"},
                                            {"game_tigs", Value::array()},
                                            {"game_scenics", Value::array({spot["scenicID"], "s1"})},
                                            {"notice", Value::array({"清晨的鱼市", "老铺寿司"})},
                                            {"contain_pro", Value::array({"请勿空腹前往"})}}),
                             guide);
    ASSERT_EQ(saved["errCode"], "0000") << saved.toJson();
    const std::string shown = get("/choice/homePage?gameID=2001&accID=1001");
    for (const std::string& part : {std::string("东京下町二日"), std::string("老街与鱼市"), std::string("清晨的鱼市"),
                                    std::string("老铺寿司"), std::string("请勿空腹前往"), std::string("筑地场外市场"),
                                    spotPicture, std::string("浅草寺"), host + "/pic/spot/tokyo_1.jpg",
                                    std::string("2天"), std::string("1人出行 ￥800.00"), std::string("2人出行 ￥1300.00")})
        EXPECT_NE(shown.find(part), std::string::npos) << part;

    // Never edited: the page and the editor open with the same.
    const Value info = post("/choiceManage/getLineInfo", Value::object({{"gameID", "2006"}}), guide)["respBody"];
    const Value& e = info["gameInfo"][size_t(0)];
    const std::string other = get("/choice/homePage?gameID=2006&accID=1001");
    std::vector<std::string> expected;
    for (const char* key : {"notice", "contain"}) {
        const Value texts = Value::parse(e[key].stringValue()).value_or(Value());
        for (const auto& t : texts.items()) expected.push_back(t.stringValue());
    }
    ASSERT_GE(expected.size(), 2u);
    ASSERT_GT(info["scenicList"].count(), 0u);
    for (const auto& sp : info["scenicList"].items()) {
        expected.push_back(sp["scenicName"].stringValue());
        expected.push_back(sp["scenicPics"].stringValue());
    }
    for (const auto& part : expected) EXPECT_NE(other.find(part), std::string::npos) << part;
}

// The sample guide's occupation is the one his account gives: on the city's
// guide list, the profile and his own data pages, also once he changes it.
TEST_F(SampleOneWorld, TheGuideHasOneOccupation) {
    const std::string guide = signIn(sample::kGuidePhone);
    auto everywhere = [&](const std::string& major) {
        SCOPED_TRACE(major);
        const Value inCity = post("/guide/getAll?area_city=101", Value::object())["respBody"]["guides"];
        ASSERT_EQ(inCity.count(), 1u);
        EXPECT_EQ(inCity[size_t(0)]["major"], major);
        EXPECT_EQ(post("/guide/detail?guide_id=1001", Value::object())["respBody"]["guide"]["major"], major);
        EXPECT_EQ(post("/Guide15/Guide15UpdateList", Value::object(), guide)["respBody"]["ls"]["major"], major);
        signIn(sample::kGuidePhone);
        EXPECT_EQ(signedIn["major"], major);
    };
    EXPECT_EQ(signedIn["major"], "美食作家");
    everywhere("美食作家");
    ASSERT_EQ(post("/personal/userDataUpdate", Value::object({{"major", "摄影师"}}), guide)["errCode"], "0000");
    everywhere("摄影师");
}

}  // namespace
