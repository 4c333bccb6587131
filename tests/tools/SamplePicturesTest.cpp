// Pictures on the sample server: a path that keeps one takes only an upload
// of the caller's own (or a picture the server makes itself), never another
// host's address nor another account's upload; each account's uploads have
// a room of their own; stored files are served without following links.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SampleData.h"
#include "SampleServer.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"
#include "support/SampleKeptWorld.h"
#include "support/SamplePictureBytes.h"
#include "support/SampleWorldCalls.h"
#include "support/Waits.h"

using plat::Value;
using testsupport::png;
using testsupport::variantOf;

namespace {

class SamplePictures : public testsupport::SampleWorldCalls {
protected:
    void TearDown() override {
        SampleWorldCalls::TearDown();
        plat::RunLoop::main().setClock(nullptr);
    }
    plat::HttpResponse get(const std::string& pathOrAddress) { return fetch(pathOrAddress); }
    std::string signIn(const std::string& phone) {
        logIn(phone);
        return lastCookie;
    }
    static std::string nameOf(const std::string& address) { return address.substr(address.rfind('/') + 1); }
    // What the world keeps in its records, without its list of uploads.
    std::string keptRecords() {
        Value kept = testsupport::keptWorld(folder.path() + "/world");
        EXPECT_TRUE(kept.isObject());
        kept.remove("uploads");
        return kept.toJson();
    }
    std::string uploads() const { return folder.path() + "/world/uploads"; }
};

TEST_F(SamplePictures, EveryPathThatKeepsAPictureTakesOnlyTheCallersUploadsOrTheServersOwn) {
    const std::string traveller = signIn(sample::kTravellerPhone);
    const std::string guide = signIn(sample::kGuidePhone);
    const std::string travellers = upload(traveller, "traveller's picture");
    const std::string guides = upload(guide, "guide's picture");
    // The rating takes an order that waits for it, made on first use.
    ASSERT_EQ(post("/personal/queryOrderdetail", Value::object({{"order_id", orderNumber("770003")}}), traveller)["respBody"]["ls"]
                  ["status"],
              "2");
    const Value guideData = post("/Guide15/Guide15UpdateList", Value::object(), guide)["respBody"]["ls"];
    auto with = [](Value args, const char* key, const std::string& picture) {
        args.set(key, picture);
        return args;
    };
    const Value service = Value::object({{"serviceType", "51"}, {"serviceTitle", "徒步陪游"},
                                         {"serviceContent", "一天 8 小时"}, {"status", "1"}});
    const Value line = Value::object({{"game_title", "东京下町一日"}, {"game_content", "老街漫步"}, {"cover_img", ""},
                                      {"game_img", ""}, {"game_day", "1"}, {"game_prices", R"({"price":["666"]})"}});
    const Value application = Value::object({{"area_city", "330"}, {"realName", "云小旅"}, {"card_num", "E12345678"},
                                             {"major", "摄影师"}, {"weixin", "yun_wx"}});
    // The first screens' identity check and guide application.
    const Value passport = Value::object({{"realName", "李云"}, {"uid", sample::kTravellerUid}, {"idcardurl", travellers},
                                          {"iconurl", travellers}});
    const Value firstApplication = Value::object(
        {{"email", "yun@example.com"}, {"qq", "80012345"}, {"weixin", "yun_wx"}, {"birthDate", "1990-01-01"},
         {"area_city", "101"}, {"present_title", "东京的老街"}, {"present_content", std::string(120, 'a')},
         {"present_photo", travellers}, {"type1imgs", travellers + ",,"}, {"type2imgs", ",,"},
         // Not the screen's: never kept.
         {"idcard", "http://evil.example.com/id.jpg"}});
    struct Case {
        const char* path;
        bool byGuide;
        std::function<Value(const std::string&)> args;
        bool takesServerPictures;  // the sample's own records hold such addresses
    } cases[] = {
        {"/Guide15/Guide15UpdateSave", true, [&](const std::string& p) { return with(guideData, "icon", p); }, true},
        {"/Guide15/Guide15UpdateSave", true, [&](const std::string& p) { return with(guideData, "present_photo", p); }, true},
        {"/Guide15/Guide15UpdateSave", true, [&](const std::string& p) { return with(guideData, "fis_phote", p); }, true},
        {"/Guide15/Guide15UpdateSave", true, [&](const std::string& p) { return with(guideData, "imgUrl", guides + "," + p); }, true},
        {"/service15/addService", true, [&](const std::string& p) { return with(service, "serviceImg", p); }, true},
        {"/service15/updateService", true,
         [&](const std::string& p) { return with(with(service, "serviceId", "10011"), "serviceImg", guides + "," + p); }, true},
        {"/choiceManage/addGame", true, [&](const std::string& p) { return with(line, "cover_img", p); }, true},
        {"/choiceManage/updateGame", true,
         [&](const std::string& p) { return with(with(line, "game_id", "2001"), "game_img", p); }, true},
        {"/choiceManage/addScenic", true,
         [&](const std::string& p) { return Value::object({{"scenic_title", "上野公园"}, {"scenic_img", p}}); }, true},
        {"/personal/upicon", false, [&](const std::string& p) { return Value::object({{"icon_url", p}}); }, false},
        {"/personal/savewapuser", false,
         [&](const std::string& p) { return with(with(application, "idcard", travellers), "realPic", p); }, false},
        {"/personal/upPasPort", false, [&](const std::string& p) { return with(passport, "idcardurl", p); }, false},
        {"/personal/upPasPort", false, [&](const std::string& p) { return with(passport, "iconurl", p); }, false},
        {"/member2guide/save/wapuser", false,
         [&](const std::string& p) { return with(firstApplication, "present_photo", p); }, false},
        {"/member2guide/save/wapuser", false,
         [&](const std::string& p) { return with(firstApplication, "type1imgs", travellers + "," + p + ","); }, false},
        {"/member2guide/save/wapuser", false,
         [&](const std::string& p) { return with(firstApplication, "type2imgs", ",," + p); }, false},
        {"/comment/add", false,
         [&](const std::string& p) {
             return Value::object({{"com_type", "1"}, {"com_ow", "1001"}, {"com_type_id", orderNumber("770003")},
                                   {"com_content", "很好"}, {"com_level", "5"}, {"com_imgs", p}});
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string& session = c.byGuide ? guide : traveller;
        const std::string own = c.byGuide ? guides : travellers, others = c.byGuide ? travellers : guides;
        for (const std::string& refused :
             {std::string("http://evil.example.com/track.gif"), std::string("https://evil.example.com/pic/upload/a.jpg"),
              others, nameOf(others), std::string("nonexistent.png"), std::string("world.json"),
              host + "/pic/upload/nonexistent.png", host + "/pic/../world.json", std::string("http://127.0.0.1:1/pic/line/2001.jpg")}) {
            const Value answer = post(c.path, c.args(refused), session);
            EXPECT_EQ(answer["errCode"], "0001") << refused << " -> " << answer.toJson();
        }
        // A picture the server makes: in the sample's records, not an upload.
        const Value made = post(c.path, c.args(host + "/pic/line/2001_2.jpg"), session);
        EXPECT_EQ(made["errCode"], c.takesServerPictures ? "0000" : "0001") << made.toJson();
        // Its own upload, by address and by name, is taken: last, as it changes what the path keeps.
        if (std::string(c.path) != "/comment/add")
            EXPECT_EQ(post(c.path, c.args(nameOf(own)), session)["errCode"], "0000") << "by name";
        const Value answer = post(c.path, c.args(own), session);
        EXPECT_EQ(answer["errCode"], "0000") << answer.toJson();
    }
    // Nothing refused was kept anywhere.
    const std::string kept = keptRecords();
    for (const std::string& never : {std::string("evil.example.com"), std::string("nonexistent"),
                                     std::string("127.0.0.1:1/"), std::string("world.json")})
        EXPECT_EQ(kept.find(never), std::string::npos) << never;
    // Each account's upload is where that account put it, and nowhere the other put it.
    const Value avatar = post("/login?agent=ABC", Value::object({{"phoneType", "86"}, {"phone", sample::kTravellerPhone},
                                                                {"pwd", "123456"}, {"type", "plain"}, {"jiguangCode", ""}}));
    EXPECT_EQ(avatar["respBody"]["user"]["icon"], travellers);
    const Value offer = post("/city/guide/lijiyuding?guide_id=1001", Value::object())["respBody"];
    for (const auto& s : offer["services"].items())
        EXPECT_EQ(s["SERVICE_IMG"].stringValue().find(nameOf(travellers)), std::string::npos) << s.toJson();
}

// Who sent each upload is kept with the world, and a world kept from before
// it was takes the sender from the upload's name.
TEST_F(SamplePictures, AnAvatarIsAKeptUploadOfTheCallersOwnAcrossRestarts) {
    const std::string traveller = signIn(sample::kTravellerPhone);
    const std::string guide = signIn(sample::kGuidePhone);
    const std::string mine = upload(traveller, "mine"), theirs = upload(guide, "theirs");
    auto avatar = [&](const std::string& picture) {
        return post("/personal/upicon", Value::object({{"icon_url", picture}}), traveller)["errCode"].stringValue();
    };
    for (const char* when : {"after a restart", "from a world kept before senders were"}) {
        SCOPED_TRACE(when);
        server->stop();
        if (std::string(when) == "from a world kept before senders were") {
            Value kept = testsupport::keptWorld(folder.path() + "/world");
            ASSERT_TRUE(kept["uploads"].has(nameOf(mine))) << kept.toJson().substr(0, 2000);
            kept.remove("uploads");
            ASSERT_TRUE(testsupport::keepAsEarlierRun(folder.path() + "/world", kept));
        }
        start();
        EXPECT_EQ(avatar(nameOf(theirs)), "0001");
        EXPECT_EQ(avatar(host + "/pic/upload/" + nameOf(theirs)), "0001");
        EXPECT_EQ(avatar(nameOf(mine)), "0000");
    }
    // A file gone from the folder is no avatar.
    ASSERT_TRUE(plat::removeFile(uploads() + "/" + nameOf(mine)));
    EXPECT_EQ(avatar(nameOf(mine)), "0001");
}

TEST_F(SamplePictures, EachAccountsUploadsHaveARoomOfTheirOwn) {
    auto clock = std::make_shared<plat::ManualClock>(
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    plat::RunLoop::main().setClock(clock);
    start(1000);
    const std::string traveller = signIn(sample::kTravellerPhone);
    const std::string guide = signIn(sample::kGuidePhone);
    auto files = [&] {
        size_t n = 0;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(uploads(), ec), end; !ec && it != end; it.increment(ec)) ++n;
        return n;
    };
    const std::string first = upload(traveller, std::string(600, 'a'));
    const Value full = uploadAnswer(traveller, std::string(600, 'b'));
    EXPECT_EQ(full["errCode"], "0111") << full.toJson();
    EXPECT_NE(full["msg"].stringValue().find("上传空间已满"), std::string::npos) << full.toJson();
    EXPECT_EQ(files(), 1u) << "nothing is kept of a refused upload";
    // Another account's room is its own.
    upload(guide, std::string(600, 'c'));
    // A picture in use keeps its room however old; one no record names gives
    // it up once it is old enough not to be on its way into one.
    ASSERT_EQ(post("/personal/upicon", Value::object({{"icon_url", first}}), traveller)["errCode"], "0000");
    const std::string unnamed = upload(traveller, std::string(300, 'd'));
    EXPECT_EQ(uploadAnswer(traveller, std::string(300, 'e'))["errCode"], "0111");
    clock->set(clock->now() + 11 * 60);
    EXPECT_EQ(uploadAnswer(traveller, std::string(600, 'f'))["errCode"], "0111") << "the avatar stays";
    EXPECT_EQ(get(unnamed).status, 200) << "a refused upload removes nothing";
    const std::string later = upload(traveller, std::string(300, 'g'));
    EXPECT_EQ(get(unnamed).status, 404);
    EXPECT_EQ(get(first).body, std::string(600, 'a'));
    EXPECT_EQ(get(later).body, std::string(300, 'g'));
    EXPECT_EQ(files(), 3u);
}

// An upload's bytes are written outside the world's lock: while one is held
// up writing (here into a FIFO nobody reads yet), every other call answers.
TEST_F(SamplePictures, AnUploadBeingWrittenHoldsNoOtherCallUp) {
    // The upload's name is known beforehand: "u5001_held.jpg", written through its temporary copy.
    std::atomic<bool> named{false};
    sample::SampleServer::Settings settings;
    settings.uploadNoise = [&named] {
        named = true;
        return std::string("held");
    };
    start(settings);
    const std::string traveller = signIn(sample::kTravellerPhone);
    ASSERT_TRUE(plat::makeDirectories(uploads()));
    const std::string held = uploads() + "/u5001_held.jpg.tmp." + std::to_string(::getpid());
    ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
    std::atomic<bool> answered{false};
    Value answer;
    std::thread uploading([&] {
        answer = uploadAnswer(traveller, "held picture");
        answered = true;
    });
    // Named: the world has taken it (a guard against a hang, not a measure).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(int(testsupport::kServerWait));
    while (!named && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(named);  // and on: the upload must be let go below either way
    EXPECT_EQ(post("/personal/updateIntegral", Value::object({{"uid", sample::kTravellerUid}, {"integralType", "1"}}),
                   traveller)["errCode"],
              "0000");
    signIn(sample::kGuidePhone);
    EXPECT_FALSE(answered) << "the upload was not held up after all";
    // Read, the FIFO lets the upload finish.
    const int fd = ::open(held.c_str(), O_RDONLY);
    char buf[256];
    while (fd >= 0 && ::read(fd, buf, sizeof buf) > 0) {
    }
    if (fd >= 0) ::close(fd);
    uploading.join();
    EXPECT_EQ(answer["errCode"], "0000") << answer.toJson();
}

// A link or anything but a file in the uploads folder is never served nor
// taken as an upload: the server reads no file outside it, nor waits on a FIFO.
TEST_F(SamplePictures, StoredFilesAreServedWithoutFollowingLinks) {
    const std::string traveller = signIn(sample::kTravellerPhone);
    const std::string real = upload(traveller, "real picture");
    const std::string secret = folder.path() + "/secret.txt";
    ASSERT_TRUE(plat::writeFileAtomically(secret, "not for anyone", 0600));
    ASSERT_EQ(::symlink(secret.c_str(), (uploads() + "/u5001_90.jpg").c_str()), 0);
    ASSERT_EQ(::symlink((uploads() + "/" + nameOf(real)).c_str(), (uploads() + "/u5001_91.jpg").c_str()), 0);
    ASSERT_EQ(::mkfifo((uploads() + "/u5001_92.jpg").c_str(), 0600), 0);
    ASSERT_TRUE(plat::makeDirectories(uploads() + "/u5001_93.jpg"));
    for (const char* name : {"u5001_90.jpg", "u5001_91.jpg", "u5001_92.jpg", "u5001_93.jpg"}) {
        SCOPED_TRACE(name);
        const auto answer = get(std::string("/pic/upload/") + name);
        EXPECT_EQ(answer.status, 404);
        EXPECT_EQ(answer.body.find("not for anyone"), std::string::npos);
        EXPECT_EQ(post("/personal/upicon", Value::object({{"icon_url", name}}), traveller)["errCode"], "0001");
    }
    // Kept across a restart, they are still no uploads.
    start();
    EXPECT_EQ(get("/pic/upload/u5001_90.jpg").status, 404);
    EXPECT_EQ(post("/personal/upicon", Value::object({{"icon_url", "u5001_90.jpg"}}), traveller)["errCode"], "0001");
    EXPECT_EQ(get("/pic/upload/" + nameOf(real)).body, "real picture");
}

// A smaller picture of an upload is made at its first fetch and kept beside
// it; later fetches are served the kept file without decoding the upload
// again, and it goes with its upload.
TEST_F(SamplePictures, AnUploadsSmallerPictureIsMadeOnceKeptAndGoesWithIt) {
    auto clock = std::make_shared<plat::ManualClock>(
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    plat::RunLoop::main().setClock(clock);
    const std::string big = png(900, 600, 0x80);
    ASSERT_FALSE(big.empty());
    start(2 * big.size() - 1);  // room for one such upload, not two
    const std::string traveller = signIn(sample::kTravellerPhone);
    const std::string address = upload(traveller, big);
    const std::string name = nameOf(address);
    for (const char* size : {"300x300", "300x200"}) {
        SCOPED_TRACE(size);
        const auto first = get(variantOf(address, size));
        ASSERT_EQ(first.status, 200);
        EXPECT_EQ(first.header("Content-Type"), "image/png");
        const auto small = plat::decodeImage(first.body);
        ASSERT_TRUE(small);
        EXPECT_EQ(small->pixelWidth(), 300);
        const std::string kept = uploads() + "/." + size + "." + name;
        std::string keptBytes;
        ASSERT_TRUE(plat::readFile(kept, keptBytes));
        EXPECT_EQ(keptBytes, first.body) << "kept beside the upload";
        // Whatever the kept file holds is what the next fetch is served: the upload is not read again.
        const std::string marked = png(7, 7, 0x10);
        ASSERT_TRUE(plat::writeFileAtomically(kept, marked, 0600));
        EXPECT_EQ(get(variantOf(address, size)).body, marked);
        // A kept variant is never an upload of its own.
        EXPECT_EQ(get("/pic/upload/." + std::string(size) + "." + name).status, 404);
    }
    EXPECT_EQ(get(address).body, big);
    // The upload makes way for a later one once no record names it, and its variants go with it.
    clock->set(clock->now() + 11 * 60);
    upload(traveller, png(900, 600, 0x90));
    EXPECT_EQ(get(address).status, 404);
    for (const char* size : {"300x300", "300x200"}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(std::filesystem::exists(uploads() + "/." + size + "." + name));
        EXPECT_EQ(get(variantOf(address, size)).status, 404);
    }
}

// A smaller picture is made and written outside the world's lock: while its
// writing is held up (into a FIFO read no further yet), every other call answers.
TEST_F(SamplePictures, ASmallerPictureBeingMadeHoldsNoOtherCallUp) {
    const std::string traveller = signIn(sample::kTravellerPhone);
    // Noise, so its smaller picture is more than a FIFO holds and its writing waits for the reader.
    std::mt19937 noise(7);
    std::vector<uint8_t> rgba(600 * 600 * 4);
    for (auto& b : rgba) b = uint8_t(noise());
    const auto bytes = plat::encodePng(plat::Image(600, 600, std::move(rgba)));
    ASSERT_TRUE(bytes);
    const std::string address = upload(traveller, std::string(bytes->begin(), bytes->end()));
    const std::string held = uploads() + "/.300x300." + nameOf(address) + ".tmp." + std::to_string(::getpid());
    ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
    const int fd = ::open(held.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::atomic<bool> answered{false};
    plat::HttpResponse answer;
    std::thread fetching([&] {
        answer = get(variantOf(address, "300x300"));
        answered = true;
    });
    // Writing: its first byte can be read (the rest waits in the FIFO).
    char buf[65536];
    bool writing = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(int(testsupport::kServerWait));
    while (!writing && std::chrono::steady_clock::now() < until) {
        writing = ::read(fd, buf, 1) == 1;
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(writing);  // and on: the fetch must be let go below either way
    EXPECT_EQ(post("/personal/updateIntegral", Value::object({{"uid", sample::kTravellerUid}, {"integralType", "1"}}),
                   traveller)["errCode"],
              "0000");
    EXPECT_EQ(get(address).status, 200);
    EXPECT_FALSE(answered) << "the smaller picture was not held up after all";
    ::fcntl(fd, F_SETFL, 0);
    while (::read(fd, buf, sizeof buf) > 0) {
    }
    ::close(fd);
    fetching.join();
    EXPECT_EQ(answer.status, 200);
    const auto small = plat::decodeImage(answer.body);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->pixelWidth(), 300);
}

// Fetches that ask together for an upload's smaller picture not made yet:
// the first decodes the upload, the others wait for what it makes, and all
// are served the same picture. The first is held in its decoding until the
// others wait (or, should they decode too, until a second decode starts).
TEST_F(SamplePictures, FetchesOfASmallerPictureTogetherDecodeTheUploadOnce) {
    struct Seen {
        std::mutex mu;
        std::condition_variable changed;
        int decodes = 0, waits = 0;
    };
    auto seen = std::make_shared<Seen>();
    constexpr int kFetches = 6;
    sample::SampleServer::Settings settings;
    settings.onSmallerPicture = [seen](const std::string& what) {
        std::unique_lock<std::mutex> lock(seen->mu);
        (what == "decode" ? seen->decodes : seen->waits) += 1;
        seen->changed.notify_all();
        if (what == "decode" && seen->decodes == 1)
            seen->changed.wait_for(lock, std::chrono::seconds(int(testsupport::kServerWait)),
                                   [&] { return seen->waits == kFetches - 1 || seen->decodes > 1; });
    };
    start(settings);
    const std::string traveller = signIn(sample::kTravellerPhone);
    const std::string address = upload(traveller, png(900, 600, 0x80));
    for (const char* size : {"300x300", "300x200"}) {
        SCOPED_TRACE(size);
        {
            std::lock_guard<std::mutex> lock(seen->mu);
            seen->decodes = seen->waits = 0;
        }
        std::vector<plat::HttpResponse> answers(kFetches);
        std::vector<std::thread> fetches;
        for (int i = 0; i < kFetches; ++i) fetches.emplace_back([&, i] { answers[i] = get(variantOf(address, size)); });
        for (auto& t : fetches) t.join();
        EXPECT_EQ(seen->decodes, 1);
        EXPECT_EQ(seen->waits, kFetches - 1);
        for (const auto& a : answers) {
            ASSERT_EQ(a.status, 200);
            EXPECT_TRUE(!a.body.empty() && a.body == answers[0].body) << "the same picture for every fetch";
        }
        const auto small = plat::decodeImage(answers[0].body);
        ASSERT_TRUE(small);
        EXPECT_EQ(small->pixelWidth(), 300);
        // Made: a later fetch is served what was kept, decoding nothing.
        EXPECT_TRUE(get(variantOf(address, size)).body == answers[0].body);
        EXPECT_EQ(seen->decodes, 1);
    }
}

}  // namespace
