// What a person makes on the first guide screens, the first booking screens
// and in the chat is in the world's store: a guide's free-travel lines and
// wonderful moments, the Alipay change count, the messages "/hx/upTravel"
// took, the guides a traveller talked with and liked, the travel demands it
// sent and the WeChat tokens handed out outlive a restart and a kill -9. A
// moment shows the picture the guide uploaded, kept and served as every
// upload is, its smaller sizes made from it; the pictures of a save that is
// refused, by anything, are kept nowhere.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SampleData.h"
#include "SampleServer.h"
#include "SampleWorld.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"
#include "platform/store/Database.h"
#include "support/SampleKeptWorld.h"
#include "support/SamplePictureBytes.h"
#include "support/SampleServerProcess.h"
#include "support/SampleWorldCalls.h"

using plat::Value;
using testsupport::png;
using testsupport::variantOf;

namespace {

class SampleKeptWork : public testsupport::SampleWorldCalls {
protected:
    void TearDown() override {
        SampleWorldCalls::TearDown();
        plat::RunLoop::main().setClock(nullptr);
    }
    std::string dir() const { return folder.path() + "/world"; }
    std::string session(const std::string& phone) {
        logIn(phone);
        return lastCookie;
    }
    // The moments' save as the photo screen sends it: the removals, and each
    // new picture as a field and a file part of the same name.
    Value saveMoments(const std::string& guide, const std::string& delids, const std::vector<std::string>& pictures) {
        plat::HttpRequest req;
        req.method = "POST";
        req.url = host + "/userphoto/set/type1?agent=A";
        req.headers = {{"Content-Type", "multipart/form-data; boundary=XYZ"}};
        auto field = [](const std::string& name, const std::string& value) {
            return "--XYZ\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
        };
        req.body = field("plainText", R"({"id":"I"})") + field("delids", delids);
        for (size_t i = 0; i < pictures.size(); ++i) {
            const std::string name = "img" + std::to_string(i);
            req.body += field(name, name) + "--XYZ\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" +
                        name + ".jpg\"\r\nContent-Type: image/jpeg\r\n\r\n" + pictures[i] + "\r\n";
        }
        req.body += "--XYZ--\r\n";
        return Value::parse(send(req, guide).body).value_or(Value());
    }
    Value moments(const std::string& guide) { return post("/userphoto/query/type1?agent=A", Value(), guide)["respBody"]; }
    size_t uploadsKept() {
        size_t n = 0;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(dir() + "/uploads", ec), end; !ec && it != end; it.increment(ec)) ++n;
        return n;
    }

    // The WeChat open API's code exchange, as the program makes it.
    Value weChatExchange(const std::string& code) {
        const auto& bundle = plat::Bundle::main();
        return Value::parse(fetch("/sns/oauth2/access_token?appid=" + plat::percentEncode(bundle.string("wechatAppId")) +
                                  "&secret=" + plat::percentEncode(bundle.string("wechatAppSecret")) +
                                  "&code=" + code + "&grant_type=authorization_code")
                                .body)
            .value_or(Value());
    }
    // The open id the token reads; empty when it reads none.
    std::string weChatUser(const Value& exchanged) {
        const Value info = Value::parse(fetch("/sns/userinfo?access_token=" + exchanged["access_token"].stringValue() +
                                              "&openid=" + exchanged["openid"].stringValue())
                                            .body)
                               .value_or(Value());
        return info["openid"].stringValue();
    }
    // The records of a kind the store keeps for one owner, by a field of theirs.
    std::vector<std::string> keptOf(const char* kind, const std::string& owner, const char* field) {
        std::vector<std::string> out;
        const Value kept = testsupport::keptWorld(dir());
        for (const auto& [id, r] : kept[kind].members())
            if (r["owner"].stringValue() == owner) out.push_back(r[field].stringValue());
        return out;
    }

    // One of each kind, made through the paths as the screens make them.
    struct Made {
        std::string pictures[2];
        std::string guest;
        Value token;
    };
    Made makeEverything() {
        Made m{{png(40, 30, 0x20), png(30, 40, 0xc0)}, {}, {}};
        const std::string guide = session(sample::kGuidePhone), traveller = session(sample::kTravellerPhone);
        // A line added, one of the sample's changed.
        const Value detail = Value::array({Value::array({"早市", "寺庙"}), Value::array({"温泉"})});
        EXPECT_EQ(post("/arealine/add", Value::object({{"line_title", "京都两日"}, {"line_content", "清水寺-岚山"}, {"day", "2"},
                                                        {"line_detail", detail}, {"price", R"({"price":["800","1400"]})"}}),
                       guide)["errCode"],
                  "0000");
        EXPECT_EQ(post("/arealine/update", Value::object({{"line_id", "5002"}, {"line_title", "镰仓慢行"}, {"line_content", "大佛"},
                                                           {"day", "1"}, {"line_detail", Value::array({Value::array({"大佛"})})},
                                                           {"price", R"({"price":["600"]})"}}),
                       guide)["errCode"],
                  "0000");
        // The sample's first moment removed, two pictures added.
        const Value before = moments(guide);
        EXPECT_EQ(before.count(), 3u);
        EXPECT_EQ(saveMoments(guide, before[size_t(0)]["id"].stringValue(), {m.pictures[0], m.pictures[1]})["errCode"], "0000");
        // The Alipay account changed once.
        EXPECT_EQ(post("/personal/upAliAcc", Value::object({{"aliacc", "first@x.com"}}), guide)["respBody"]["aliacc_Num"], "1");
        // A message to a guest.
        m.guest = post("/personal/getguests", Value::object(), guide)["respBody"][size_t(0)]
                      ["uid"]
                          .stringValue();
        EXPECT_FALSE(m.guest.empty());
        EXPECT_EQ(post("/hx/upTravel", Value::object({{"m_uid", m.guest}, {"email", "e@x.com"}, {"msg", std::string(60, 'm')}}),
                       guide)["errCode"],
                  "0000");
        // Two guides talked with, the first again after the second.
        for (const char* g : {"1001", "1002", "1001"})
            EXPECT_EQ(post("/hx/upHxMessage", Value::object({{"s_uid", g}}), traveller)["errCode"], "0000") << g;
        // Three guides liked, one of them twice, and one of them no more.
        for (auto [g, add] : {std::pair{"1001", "1"}, {"1002", "1"}, {"1003", "1"}, {"1003", "1"}, {"1002", "-1"}})
            EXPECT_EQ(post("/likeguide/add?agent=A", Value::object({{"guide_id", g}, {"add", add}}), traveller)["errCode"],
                      "0000")
                << g << add;
        // A travel demand.
        EXPECT_EQ(post("/preorder/add?agent=A", Value::object({{"area_id", "101"}, {"starTime", "1780000000000"},
                                                               {"endTime", "1780259200000"}, {"perNo", "2"},
                                                               {"childNo", "1"}, {"remark", "想看樱花"}}),
                       traveller)["errCode"],
                  "0000");
        // A WeChat code exchanged for a token.
        m.token = weChatExchange("KEPT");
        EXPECT_FALSE(m.token["access_token"].stringValue().empty()) << m.token.toJson();
        return m;
    }

    // Each of them as it was made, read through the paths (and the store,
    // for what no path reads back).
    void expectEverything(const Made& m) {
        const std::string guide = session(sample::kGuidePhone);
        const std::string list = fetch("/arealine/guide/all/list?guide_uid=1001").body;
        for (const char* title : {"东京经典三日", "镰仓慢行", "京都两日"}) EXPECT_NE(list.find(title), std::string::npos) << title;
        EXPECT_EQ(list.find("镰仓一日"), std::string::npos);
        const Value added = post("/arealine/detail?line_id=5003", Value(), guide);
        ASSERT_EQ(added["errCode"], "0000") << added.toJson();
        EXPECT_EQ(added["respBody"],
                  Value::object({{"line_title", "京都两日"}, {"line_content", "清水寺-岚山"}, {"day", "2"},
                                 {"line_detail", R"([["早市","寺庙"],["温泉"]])"},
                                 {"setprice", R"({"price":["800.00","1400.00"]})"}, {"line_id", "5003"}}));

        const Value shown = moments(guide);
        ASSERT_EQ(shown.count(), 4u) << shown.toJson();
        std::vector<std::string> ids;
        for (const auto& p : shown.items()) {
            ids.push_back(p["id"].stringValue());
            EXPECT_EQ(p.members().size(), 2u) << "{id, img} alone: " << p.toJson();
        }
        EXPECT_EQ(ids, (std::vector<std::string>{"8002", "8003", "8004", "8005"}));
        for (size_t i = 0; i < 2; ++i) EXPECT_EQ(fetch(shown[2 + i]["img"].stringValue()).body, m.pictures[i]) << i;

        EXPECT_EQ(logIn(sample::kGuidePhone)["respBody"]["user"]["aliacc_Num"], "1");
        EXPECT_EQ(post("/personal/upAliAcc", Value::object({{"aliacc", "second@x.com"}}), guide)["respBody"]["aliacc_Num"], "2");
        EXPECT_EQ(post("/personal/upAliAcc", Value::object({{"aliacc", "third@x.com"}}), guide)["msg"],
                  "一年只能修改两次支付宝账号");

        const Value kept = testsupport::keptWorld(dir());
        const Value messages = kept["guestMessages"];
        ASSERT_EQ(messages.count(), 1u) << messages.toJson();
        const Value& message = messages.members().front().second;
        EXPECT_EQ(message["owner"], "1001");
        EXPECT_EQ(message["m_uid"], m.guest);
        EXPECT_EQ(message["msg"], std::string(60, 'm'));
        std::vector<std::string> talked;
        for (const auto& [id, t] : kept["talkedWith"].members()) {
            EXPECT_EQ(t["owner"], sample::kTravellerUid);
            talked.push_back(t["guide"].stringValue());
        }
        EXPECT_EQ(talked, (std::vector<std::string>{"1002", "1001"})) << "the latest talk last";

        EXPECT_EQ(keptOf("guideLikes", sample::kTravellerUid, "guide"), (std::vector<std::string>{"1001", "1003"}));
        const Value demands = kept["travelDemands"];
        ASSERT_EQ(demands.count(), 1u) << demands.toJson();
        Value demand = demands.members().front().second;
        demand.remove("id");
        EXPECT_EQ(demand, Value::object({{"area_id", "101"}, {"starTime", "1780000000000"}, {"endTime", "1780259200000"},
                                         {"perNo", "2"}, {"childNo", "1"}, {"remark", "想看樱花"},
                                         {"owner", sample::kTravellerUid}}));

        EXPECT_EQ(weChatUser(m.token), m.token["openid"].stringValue()) << "the token outlived the restart";
        EXPECT_EQ(kept.toJson().find(m.token["access_token"].stringValue()), std::string::npos)
            << "the token itself is kept nowhere";
    }
};

TEST_F(SampleKeptWork, EachKindOutlivesARestart) {
    const Made made = makeEverything();
    start();
    expectEverything(made);
}

TEST_F(SampleKeptWork, EachKindAnsweredOkOutlivesAKill) {
    server->stop();
    server.reset();
    Made made;
    {
        testsupport::ServerProcess killed(dir());
        host = killed.base();
        made = makeEverything();
        killed.kill();
    }
    start();
    expectEverything(made);
}

// The picture of a moment is the one the guide uploaded, byte for byte,
// across a restart; its smaller size is made from it. It is an upload of
// the guide's like any other: named by its moment, it never makes way for
// another; once the moment is removed it does.
TEST_F(SampleKeptWork, AMomentShowsThePictureUploadedAndItsSmallerSizeIsMadeFromIt) {
    auto clock = std::make_shared<plat::ManualClock>(
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    plat::RunLoop::main().setClock(clock);
    const std::string picture = png(900, 600, 0x60);
    ASSERT_FALSE(picture.empty());
    start(2 * picture.size() - 1);  // room for one such picture, not two
    const std::string guide = session(sample::kGuidePhone);
    ASSERT_EQ(saveMoments(guide, "", {picture})["errCode"], "0000");
    const std::string name = moments(guide)[size_t(3)]["img"].stringValue();
    EXPECT_EQ(name.rfind(host + "/pic/upload/u1001_", 0), 0u) << name;
    start(2 * picture.size() - 1);
    // Shown from this run's address.
    const std::string address = moments(guide)[size_t(3)]["img"].stringValue();
    EXPECT_EQ(address, host + name.substr(name.find("/pic/")));
    const auto fetched = fetch(address);
    ASSERT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, picture);
    EXPECT_EQ(fetched.header("Content-Type"), "image/png");
    const auto smaller = fetch(variantOf(address, "300x300"));
    ASSERT_EQ(smaller.status, 200);
    const auto small = plat::decodeImage(smaller.body);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->pixelWidth(), 300);
    EXPECT_EQ(small->pixelHeight(), 200);
    EXPECT_EQ(small->rgba().front(), 0x60) << "made from the upload";

    clock->set(clock->now() + 11 * 60);
    EXPECT_EQ(uploadAnswer(guide, picture)["errCode"], "0111") << "the moment's picture makes no way";
    EXPECT_EQ(fetch(address).body, picture);
    const std::string id = moments(guide)[size_t(3)]["id"].stringValue();
    ASSERT_EQ(saveMoments(guide, id, {})["errCode"], "0000");
    clock->set(clock->now() + 11 * 60);
    EXPECT_EQ(uploadAnswer(guide, picture)["errCode"], "0000");
    EXPECT_EQ(fetch(address).status, 404) << "removed with its moment, it made way";
}

// Pictures of a save that is refused are kept nowhere: sent by anyone but
// a guide, or past the twelve a guide keeps.
TEST_F(SampleKeptWork, PicturesOfARefusedMomentsSaveAreNotKept) {
    const std::string traveller = session(sample::kTravellerPhone), guide = session(sample::kGuidePhone);
    auto nothingKept = [&] {
        EXPECT_EQ(uploadsKept(), 0u);
        EXPECT_EQ(testsupport::keptWorld(dir())["uploads"].count(), 0u);
    };
    EXPECT_EQ(saveMoments(traveller, "", {png(20, 20, 1)})["msg"], "你还不是向导");
    nothingKept();
    EXPECT_EQ(saveMoments("", "", {png(20, 20, 1)})["errCode"], "0107");
    nothingKept();
    // The sample's three and ten more.
    const Value answer = saveMoments(guide, "", std::vector<std::string>(10, png(20, 20, 2)));
    EXPECT_EQ(answer["msg"], "精彩瞬间不能超过12张，请删除一些在上传") << answer.toJson();
    nothingKept();
    EXPECT_EQ(moments(guide).count(), 3u);
}

// A like is one record of its account and guide, however often it is sent;
// "-1" removes it. An account likes at most 200 guides: one more is refused
// and nothing kept, until one is removed; another account is held to its
// own. An account keeps its 20 newest travel demands.
TEST_F(SampleKeptWork, LikesAndDemandsAreKeptWithinEachAccountsBound) {
    server->stop();
    server.reset();
    {
        // 199 likes kept already, of guides long gone.
        plat::Database db;
        ASSERT_TRUE(db.open(dir() + "/" + sample::SampleWorld::kStoreFile));
        for (int i = 1; i <= 199; ++i)
            ASSERT_TRUE(db.run("INSERT INTO records (kind, key, json) VALUES (?, ?, ?)",
                               {"guideLikes", std::to_string(i),
                                Value::object({{"id", std::to_string(i)}, {"owner", sample::kTravellerUid},
                                               {"guide", std::to_string(9000 + i)}})
                                    .toJson()}));
    }
    start();
    const std::string traveller = session(sample::kTravellerPhone), guide = session(sample::kGuidePhone);
    auto like = [&](const std::string& who, const char* g, const char* add) {
        return post("/likeguide/add?agent=A", Value::object({{"guide_id", g}, {"add", add}}), who);
    };
    auto liked = [&](const std::string& uid) { return keptOf("guideLikes", uid, "guide").size(); };
    ASSERT_EQ(liked(sample::kTravellerUid), 199u);
    EXPECT_EQ(like(traveller, "1001", "1")["errCode"], "0000");
    EXPECT_EQ(like(traveller, "1001", "1")["errCode"], "0000") << "liked again: still one like";
    EXPECT_EQ(liked(sample::kTravellerUid), 200u);
    const std::string before = testsupport::keptWorld(dir())["guideLikes"].toJson();
    const Value past = like(traveller, "1002", "1");
    EXPECT_EQ(past["errCode"], "0001") << past.toJson();
    EXPECT_EQ(past["msg"], "最多只能喜欢200位向导");
    EXPECT_EQ(testsupport::keptWorld(dir())["guideLikes"].toJson(), before) << "nothing of the refused like kept";
    EXPECT_EQ(like(guide, "1002", "1")["errCode"], "0000") << "another account's own bound";
    EXPECT_EQ(like(traveller, "1001", "-1")["errCode"], "0000");
    EXPECT_EQ(like(traveller, "1001", "-1")["errCode"], "0000") << "unliked again: nothing to remove";
    EXPECT_EQ(liked(sample::kTravellerUid), 199u);
    EXPECT_EQ(like(traveller, "1002", "1")["errCode"], "0000");
    const auto guides = keptOf("guideLikes", sample::kTravellerUid, "guide");
    EXPECT_EQ(std::count(guides.begin(), guides.end(), "1001"), 0);
    EXPECT_EQ(std::count(guides.begin(), guides.end(), "1002"), 1);
    EXPECT_EQ(keptOf("guideLikes", "1001", "guide"), (std::vector<std::string>{"1002"}));
    // Refused: no such guide, no such action, no session.
    EXPECT_EQ(like(traveller, "9999", "1")["errCode"], "0001");
    EXPECT_EQ(like(traveller, "1003", "2")["errCode"], "0001");
    EXPECT_EQ(like("", "1003", "1")["errCode"], "0107");
    EXPECT_EQ(liked(sample::kTravellerUid), 200u);

    auto demand = [&](const std::string& who, int n) {
        return post("/preorder/add?agent=A",
                    Value::object({{"area_id", "101"}, {"starTime", "1780000000000"}, {"endTime", "1780086400000"},
                                   {"perNo", "1"}, {"childNo", "0"}, {"remark", "第" + std::to_string(n) + "条"}}),
                    who);
    };
    ASSERT_EQ(demand(guide, 0)["errCode"], "0000");
    for (int n = 1; n <= 21; ++n) ASSERT_EQ(demand(traveller, n)["errCode"], "0000") << n;
    const auto remarks = keptOf("travelDemands", sample::kTravellerUid, "remark");
    ASSERT_EQ(remarks.size(), 20u);
    EXPECT_EQ(std::count(remarks.begin(), remarks.end(), "第1条"), 0) << "the oldest made way";
    EXPECT_EQ(std::count(remarks.begin(), remarks.end(), "第21条"), 1);
    EXPECT_EQ(keptOf("travelDemands", "1001", "remark"), (std::vector<std::string>{"第0条"}));
    // Refused, nothing kept: an end before the start, a count that is no count, a remark that is no text.
    for (const Value& args : {Value::object({{"area_id", "101"}, {"starTime", "1780086400000"}, {"endTime", "1780000000000"},
                                             {"perNo", "1"}, {"childNo", "0"}}),
                              Value::object({{"area_id", "101"}, {"starTime", "1780000000000"}, {"endTime", "1780086400000"},
                                             {"perNo", "1.5"}, {"childNo", "0"}}),
                              Value::object({{"area_id", "101"}, {"starTime", "1780000000000"}, {"endTime", "1780086400000"},
                                             {"perNo", "1"}, {"childNo", "0"}, {"remark", 7}})})
        EXPECT_EQ(post("/preorder/add?agent=A", args, traveller)["errCode"], "0001") << args.toJson();
    EXPECT_EQ(keptOf("travelDemands", sample::kTravellerUid, "remark"), remarks);
}

// A WeChat token lasts its own "expires_in" on the program's clock, across a
// restart, and then reads nothing. A WeChat user keeps its five newest
// tokens: within the store's bound, no exchange, by that user or by others,
// ends another's.
TEST_F(SampleKeptWork, AWeChatTokenLastsItsExpiresInAcrossARestartAndNoOnesExchangesEndAnother) {
    auto clock = std::make_shared<plat::ManualClock>(
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    plat::RunLoop::main().setClock(clock);
    const Value mine = weChatExchange("MINE");
    const int64_t lifetime = mine["expires_in"].intValue();
    ASSERT_EQ(lifetime, 7200) << mine.toJson();
    ASSERT_EQ(weChatUser(mine), mine["openid"].stringValue());

    // One other user's exchanges, and a thousand and one users' more.
    std::vector<Value> theirs;
    for (int i = 0; i < 7; ++i) theirs.push_back(weChatExchange("THEIRS"));
    for (int i = 0; i <= 1000; ++i) ASSERT_FALSE(weChatExchange("OTHER" + std::to_string(i))["access_token"].isNull()) << i;
    EXPECT_EQ(weChatUser(mine), mine["openid"].stringValue()) << "no one else's exchanges end it";
    for (int i = 0; i < 7; ++i) EXPECT_EQ(weChatUser(theirs[i]).empty(), i < 2) << "that user's five newest stay: " << i;

    clock->set(clock->now() + double(lifetime) - 1);
    start();
    EXPECT_EQ(weChatUser(mine), mine["openid"].stringValue()) << "it outlived the restart";
    clock->set(clock->now() + 1);
    EXPECT_EQ(weChatUser(mine), "") << "it expired";
    const Value refused =
        Value::parse(fetch("/sns/userinfo?access_token=" + mine["access_token"].stringValue() + "&openid=" +
                           mine["openid"].stringValue())
                         .body)
            .value_or(Value());
    EXPECT_EQ(refused["errcode"].intValue(), 40001) << refused.toJson();
    // A start removes those that expired; a new one lasts its own time.
    start();
    EXPECT_EQ(weChatUser(theirs[6]), "");
    EXPECT_EQ(testsupport::keptWorld(dir())["weChatTokens"].count(), 0u);
    const Value fresh = weChatExchange("MINE");
    EXPECT_EQ(weChatUser(fresh), mine["openid"].stringValue());
}

// All users together keep at most kMaxWeChatTokens tokens, however many
// codes one caller sends; when that many are kept, a new exchange pushes out
// the oldest of all, so no flood refuses anyone: a new user still signs in,
// across a restart too. A user's newest still replaces its own oldest first.
TEST_F(SampleKeptWork, TheWeChatTokensKeptAreBoundedAndAFullStoreLetsTheOldestMakeWay) {
    auto clock = std::make_shared<plat::ManualClock>(
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    plat::RunLoop::main().setClock(clock);
    constexpr size_t kMax = sample::SampleWorld::kMaxWeChatTokens;
    const Value first = weChatExchange("FIRST");
    const Value second = weChatExchange("SECOND");
    ASSERT_EQ(weChatUser(first), first["openid"].stringValue());
    for (size_t i = 2; i < kMax; ++i) ASSERT_FALSE(weChatExchange("FLOOD" + std::to_string(i))["access_token"].isNull()) << i;
    EXPECT_EQ(testsupport::keptWorld(dir())["weChatTokens"].count(), kMax);
    EXPECT_EQ(weChatUser(first), first["openid"].stringValue()) << "full, and nothing made way yet";

    // The 2,001st exchange: a new user signs in, and the oldest token ends.
    const Value newcomer = weChatExchange("NEWCOMER");
    ASSERT_FALSE(newcomer["access_token"].isNull()) << newcomer.toJson();
    EXPECT_FALSE(newcomer.has("errcode")) << newcomer.toJson();
    EXPECT_EQ(weChatUser(newcomer), newcomer["openid"].stringValue());
    EXPECT_EQ(weChatUser(first), "") << "the oldest made way";
    EXPECT_EQ(weChatUser(second), second["openid"].stringValue()) << "only the oldest";
    EXPECT_EQ(testsupport::keptWorld(dir())["weChatTokens"].count(), kMax);

    // Kept by digest across a restart: the next one pushes out the next oldest.
    start();
    EXPECT_EQ(weChatUser(newcomer), newcomer["openid"].stringValue());
    EXPECT_EQ(weChatUser(first), "");
    const Value another = weChatExchange("ANOTHER");
    EXPECT_EQ(weChatUser(another), another["openid"].stringValue()) << another.toJson();
    EXPECT_EQ(weChatUser(second), "") << "the next oldest made way";
    EXPECT_EQ(testsupport::keptWorld(dir())["weChatTokens"].count(), kMax);

    // Past its own five, a user's newest replaces its own oldest: no one else's goes.
    std::vector<Value> mine;
    for (int i = 0; i < 5; ++i) mine.push_back(weChatExchange("MINE"));
    const Value third = weChatExchange("OTHER");
    const Value sixth = weChatExchange("MINE");
    EXPECT_EQ(weChatUser(sixth), sixth["openid"].stringValue());
    EXPECT_EQ(weChatUser(mine[0]), "") << "its own oldest made way";
    EXPECT_EQ(weChatUser(mine[1]), sixth["openid"].stringValue());
    EXPECT_EQ(weChatUser(third), third["openid"].stringValue());
    EXPECT_EQ(testsupport::keptWorld(dir())["weChatTokens"].count(), kMax);
    // Once they expire, every one reads nothing.
    clock->set(clock->now() + 7200);
    EXPECT_EQ(weChatUser(sixth), "");
}

// A free-travel line's day count is its plan's number of days: one that is
// not is refused, on adding and on changing, and nothing is kept.
TEST_F(SampleKeptWork, ALineWhoseDayCountIsNotItsPlansIsRefusedAndNothingKept) {
    const std::string guide = session(sample::kGuidePhone);
    fetch("/arealine/guide/all/list?guide_uid=1001");  // the sample's own lines made
    const Value oneDay = Value::array({Value::array({"浅草寺"})});
    const Value twoDays = Value::array({Value::array({"浅草寺"}), Value::array({"银座"})});
    struct Case {
        const char* path;
        const char* day;
        Value detail;
    } cases[] = {
        {"/arealine/add", "9", oneDay},
        {"/arealine/add", "1", twoDays},
        {"/arealine/update", "9", oneDay},
        {"/arealine/update", "3", twoDays},
    };
    const std::string before = testsupport::keptWorld(dir())["freeTravelLines"].toJson();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " day " + c.day);
        const Value answer = post(c.path, Value::object({{"line_id", "5002"}, {"line_title", "九日游"}, {"line_content", "东京"},
                                                         {"day", c.day}, {"line_detail", c.detail},
                                                         {"price", R"({"price":["800"]})"}}),
                                  guide);
        EXPECT_EQ(answer["errCode"], "0001") << answer.toJson();
        EXPECT_EQ(answer["msg"], "线路天数与行程天数不一致");
    }
    EXPECT_EQ(testsupport::keptWorld(dir())["freeTravelLines"].toJson(), before);
    const std::string list = fetch("/arealine/guide/all/list?guide_uid=1001").body;
    EXPECT_EQ(list.find("九日游"), std::string::npos);
    EXPECT_EQ(list.find("9天"), std::string::npos);
    // The same line with its days agreeing is kept.
    EXPECT_EQ(post("/arealine/add", Value::object({{"line_title", "两日游"}, {"line_content", "东京"}, {"day", "2"},
                                                   {"line_detail", twoDays}, {"price", R"({"price":["800"]})"}}),
                   guide)["errCode"],
              "0000");
}

// A store that cannot write the moments' records refuses the save: none of
// its pictures is left as an upload, on disk or in the store, nor was one
// kept in between. A picture that cannot be written is answered so.
TEST_F(SampleKeptWork, PicturesOfAMomentsSaveTheStoreCannotWriteAreNotKept) {
    const std::string guide = session(sample::kGuidePhone);
    ASSERT_EQ(moments(guide).count(), 3u);
    auto nothingKept = [&] {
        EXPECT_EQ(uploadsKept(), 0u);
        EXPECT_EQ(testsupport::keptWorld(dir())["uploads"].count(), 0u);
        EXPECT_EQ(moments(guide).count(), 3u);
    };
    {
        // The store writes anything but a moment, and removes no upload once kept.
        plat::Database db;
        ASSERT_TRUE(db.open(dir() + "/" + sample::SampleWorld::kStoreFile));
        ASSERT_TRUE(db.exec("CREATE TRIGGER full_moments BEFORE INSERT ON records WHEN NEW.kind = 'moments' "
                            "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        ASSERT_TRUE(db.exec("CREATE TRIGGER full_drops BEFORE DELETE ON records WHEN OLD.kind = 'uploads' "
                            "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    }
    for (int i = 0; i < 3; ++i) {
        const Value answer = saveMoments(guide, "", {png(20, 20, 3), png(20, 20, 4)});
        EXPECT_EQ(answer["errCode"], "1200") << answer.toJson();
        nothingKept();
    }
    {
        plat::Database db;
        ASSERT_TRUE(db.open(dir() + "/" + sample::SampleWorld::kStoreFile));
        ASSERT_TRUE(db.exec("DROP TRIGGER full_moments"));
        ASSERT_TRUE(db.exec("DROP TRIGGER full_drops"));
    }

    // No file may grow: the pictures cannot be written, and the answer says so.
    Value answers[2];
    {
        struct rlimit before {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto signal = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit none = before;
        none.rlim_cur = 0;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
        answers[0] = saveMoments(guide, "", {png(20, 20, 5)});
        answers[1] = uploadAnswer(guide, png(20, 20, 6));
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, signal);
    }
    for (const auto& a : answers) {
        EXPECT_EQ(a["errCode"], "1200") << a.toJson();
        EXPECT_EQ(a["msg"], "图片保存失败，请稍后再试");
    }
    nothingKept();

    ASSERT_EQ(saveMoments(guide, "", {png(20, 20, 7)})["errCode"], "0000");
    EXPECT_EQ(uploadsKept(), 1u);
    EXPECT_EQ(moments(guide).count(), 4u);
}

}  // namespace
