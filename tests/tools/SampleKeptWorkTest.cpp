// What a person makes on the first guide screens and in the chat is in the
// world's store: a guide's free-travel lines and wonderful moments, the
// Alipay change count, the messages "/hx/upTravel" took and the guides a
// traveller talked with outlive a restart and a kill -9. A moment shows the
// picture the guide uploaded, kept and served as every upload is, its
// smaller sizes made from it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SampleData.h"
#include "SampleServer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"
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

    // One of each kind, made through the paths as the screens make them.
    struct Made {
        std::string pictures[2];
        std::string guest;
    };
    Made makeEverything() {
        Made m{{png(40, 30, 0x20), png(30, 40, 0xc0)}, {}};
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

}  // namespace
