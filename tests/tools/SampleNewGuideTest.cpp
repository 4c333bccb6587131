// An account that becomes a guide while the sample server runs is a guide on
// every path: travellers find it in its city, see its own data and pictures,
// book and pay its services and lines, and the guide sees those orders; it
// starts with nothing of the sample's guides; and a world kept from before
// is brought up to date.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "SampleData.h"
#include "SampleServer.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "support/SampleKeptWorld.h"
#include "support/SampleWorldCalls.h"

using plat::Value;

namespace {

// Area ids travel as text in forms and queries. The tests expect this one to come back as the city
// name 京都.
constexpr const char* kKyoto = "103";
// Each test registers this number itself, so it must not belong to an account that already exists.
// The nickname expected before approval, 用户0001, ends in its last four digits.
constexpr const char* kNewPhone = "13712340001";

// The helpers leave their results in the fields below as well as returning a session, so call
// order matters: uid is set by registration, the two photos by the application, and signedIn by
// each sign-in, whoever signs in.
class SampleNewGuide : public testsupport::SampleWorldCalls {
protected:
    // Gives the body only; a test that needs the status calls fetch directly. With no session
    // given, the page is read as a visitor who has not signed in.
    std::string get(const std::string& pathOrAddress, const std::string& session = {}) {
        return fetch(pathOrAddress, session).body;
    }
    // Replaces signedIn with this account's data but leaves uid alone. After a traveller signs in,
    // signedIn is the traveller's while uid still names the guide. Copy whatever is needed from
    // signedIn before the next sign-in.
    std::string signIn(const std::string& phone, const std::string& password = "123456") {
        signedIn = logIn(phone, password)["respBody"]["user"];
        return lastCookie;
    }
    // Registers the phone, applies for the city with two uploaded photos and
    // signs in again, which approves the application; the guide's session.
    std::string becomeGuide(const std::string& phone, const std::string& areaId) {
        // Registration runs as an argument, so it has finished and uid is set before the
        // application is sent with its session.
        return applyAndSignIn(phone, registerAndSignIn(phone), areaId);
    }
    // A new account; its session.
    std::string registerAndSignIn(const std::string& phone) {
        post("/regist/getCode", Value::object({{"phone", phone}, {"phoneType", "86"}}));
        // The code check and the password are sent under the cookie the first request left, which
        // ties the three steps to one registration. It is copied because lastCookie changes with
        // later calls.
        const std::string session = lastCookie;
        // These checks are EXPECT rather than ASSERT because gtest's ASSERT macros can return only
        // from a void function, and this one returns a string. A failed step is therefore reported
        // but the rest still runs.
        EXPECT_EQ(post("/regist/15/validCode",
                       Value::object({{"phone", phone}, {"phoneType", "86"}, {"code", sample::kSmsCode}}), session)["errCode"],
                  "0000");
        EXPECT_EQ(post("/regist/registpwd", Value::object({{"pwd", "123456"}}), session)["errCode"], "0000");
        const std::string mine = signIn(phone);
        uid = signedIn["uid"].stringValue();
        return mine;
    }
    // The account applies for the city and signs in again, which approves it; the guide's session.
    std::string applyAndSignIn(const std::string& phone, const std::string& mine, const std::string& areaId) {
        // The two files get different text as content, so a later read of an address shows which
        // of them came back.
        ownPhoto = upload(mine, "own photo");
        documentPhoto = upload(mine, "document photo");
        // The city goes in as an id and the pictures as the addresses the uploads returned. The
        // name and city given here are what the tests later look for on the public pages.
        const Value form = Value::object({{"realPic", ownPhoto}, {"idcard", documentPhoto}, {"area_city", areaId},
                                          {"realName", "京小新"}, {"card_num", "E7654321"}, {"major", "茶道老师"},
                                          {"weixin", "kyoto_wx"}});
        EXPECT_EQ(post("/personal/savewapuser", form, mine)["errCode"], "0000");
        const std::string guide = signIn(phone);
        // Shows that the second sign-in really approved the application. Everything the callers do
        // afterwards depends on it.
        EXPECT_EQ(signedIn["guide_status"], "11");
        return guide;
    }
    // The guide's services as the management page's editor reads them, by type.
    std::map<std::string, Value> ownServices(const std::string& guide) {
        std::map<std::string, Value> out;
        const std::string page = get("/service15/jsp/guide/list?guide_id=" + uid, guide);
        // The page carries its data as JSON with the quotes escaped for HTML, so the search is for
        // the escaped text. The marker is 21 characters long (three times 6 for the quotes, 2 for
        // id, 1 for the colon), so an id starts at at + 21 and runs to the next escaped quote.
        for (size_t at = page.find("&quot;id&quot;:&quot;"); at != std::string::npos;
             at = page.find("&quot;id&quot;:&quot;", at + 1)) {
            const std::string id = page.substr(at + 21, page.find("&quot;", at + 21) - at - 21);
            const Value s = post("/service15/detail?service_id=" + id + "&status=1", Value::object(), guide)["respBody"];
            // Keyed by type, so a second service of the same type would replace the first. A count
            // of 1 in a test means the type is present, not that it is there once.
            out[s["service_TYPE"].stringValue()] = s;
        }
        return out;
    }
    // Pays in three steps that depend on each other: prepaying yields the prepay_id, the notice
    // confirms that id, and the result is then asked for by order. A failed ASSERT leaves only
    // this helper, and the calling test goes on.
    void pay(const std::string& session, const std::string& id) {
        const Value wx = post("/pay/prepaywx", Value::object({{"orderid", id}}), session);
        ASSERT_EQ(wx["errCode"], "0000") << wx.toJson();
        plat::HttpRequest notice;
        notice.method = "POST";
        notice.url = host + "/pay/notify";
        notice.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        notice.body = plat::formUrlEncode({{"handoff", wx["respBody"]["prepay_id"].stringValue()}, {"answer", "confirm"}});
        // A body that is not JSON becomes an empty Value here, so the check fails with a message
        // instead of reading a missing result.
        ASSERT_EQ(Value::parse(send(notice, {}).body).value_or(Value())["errCode"], "0000");
        ASSERT_EQ(post("/order15/getPayResult", Value::object({{"order_id", id}}), session)["errCode"], "0000");
    }
    // The guide's lines among every featured line.
    std::vector<Value> linesOf(const std::string& guideUid) {
        std::vector<Value> out;
        // Reads four pages of 20, so at most the first 80 lines are looked at. If the sample's
        // lines grow past that, raise the limit, or a guide's line could be missed.
        for (int p = 1; p <= 4; ++p) {
            const Value page = post("/choice/getGameList", Value::object({{"pageSize", "20"}, {"pageNO", std::to_string(p)}}));
            for (const auto& l : page["respBody"]["gameInfo"].items())
                if (l["userID"].stringValue() == guideUid) out.push_back(l);
        }
        return out;
    }
    // Counts from today, so booked dates lie ahead whenever the test runs. With today at 20300125,
    // day(20) gives 20300214.
    static std::string day(int offset) {
        return plat::formatDate(plat::addDays(plat::currentDate(), offset), "yyyyMMdd");
    }

    std::string uid, ownPhoto, documentPhoto;
    Value signedIn;
};

TEST_F(SampleNewGuide, TravellersFindBookAndPayANewGuideWhoSeesTheOrders) {
    const std::string guide = becomeGuide(kNewPhone, kKyoto);
    // Copied now because the traveller's sign-in further down replaces signedIn.
    const std::string hx = signedIn["hx_id"].stringValue();
    // An empty id would make the later comparisons pass when both sides are merely blank.
    ASSERT_FALSE(hx.empty());

    // The server made its own services, unpriced, so none is offered yet.
    auto services = ownServices(guide);
    for (const char* type : {"41", "42", "43", "44", "51", "52"}) {
        // This has to stop the test: reading services[type] for a missing type would insert an
        // empty entry in the map.
        ASSERT_EQ(services.count(type), 1u) << type;
        EXPECT_EQ(services[type]["setprice"], "") << type;
    }
    EXPECT_EQ(post("/city/guide/lijiyuding?guide_id=" + uid, Value::object())["respBody"]["services"].count(), 0u);

    // Priced on the editor, the walking service is offered; a line is added.
    const Value& walk = services["51"];
    // The price is a string that contains JSON, not a nested object. The first figure is later
    // expected as the offer's price, 300.00, and the second as the cost of a booking for two,
    // 500.00.
    ASSERT_EQ(post("/service15/updateService",
                   Value::object({{"serviceId", walk["id"]}, {"serviceType", "51"}, {"serviceTitle", walk["service_TITLE"]},
                                  {"serviceContent", walk["service_CONTENT"]}, {"serviceImg", ""},
                                  {"price", R"({"price":["300","500"]})"}, {"status", "1"}}),
                   guide)["errCode"],
              "0000");
    ASSERT_EQ(post("/choiceManage/addGame",
                   Value::object({{"game_title", "京都茶道一日"}, {"game_content", "町屋里的茶会"}, {"cover_img", ownPhoto},
                                  {"game_img", ownPhoto}, {"game_day", "1"}, {"game_prices", R"({"price":["800","1200"]})"},
                                  {"game_tigs", Value::array()}, {"game_scenics", Value::array({"s1"})},
                                  {"contain_pro", Value::array({"茶"})}, {"notice", Value::array({"穿袜子"})}}),
                   guide)["errCode"],
              "0000");

    // Run once on the fresh guide and once after the restart, with the same expectations both
    // times, so nothing in it may depend on the orders made in between. The trace tells which
    // round failed.
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        // Found in Kyoto, named as the application named it.
        const std::string cityPage = get(std::string("/city/jsp/detail?area_id=") + kKyoto);
        EXPECT_NE(cityPage.find("京小新"), std::string::npos);
        bool listed = false;
        const Value inCity = post(std::string("/guide/getAll?area_city=") + kKyoto, Value::object());
        for (const auto& g : inCity["respBody"]["guides"].items()) listed = listed || g["uid"].stringValue() == uid;
        EXPECT_TRUE(listed);
        const Value offer = post("/city/guide/lijiyuding?guide_id=" + uid, Value::object())["respBody"];
        EXPECT_EQ(offer["guide"]["realName"], "京小新");
        EXPECT_EQ(offer["guide"]["hx_id"], hx) << "the chat reaches the account itself";
        EXPECT_EQ(offer["guide"]["area_city"], "京都");
        EXPECT_EQ(offer["guide"]["area_country"], "日本");
        EXPECT_EQ(offer["guide"]["price"], "300.00");
        // Only the walking service has been priced, so the other five types must stay out of the
        // offer.
        ASSERT_EQ(offer["services"].count(), 1u);
        EXPECT_NE(get("/city/jsp/guide/tadeziliao?guide_id=" + uid).find("京都"), std::string::npos);
        // Its line carries who, where and how to reach the guide, and the city's search finds it.
        const auto lines = linesOf(uid);
        ASSERT_EQ(lines.size(), 1u);
        const Value& l = lines[0];
        EXPECT_EQ(l["userName"], "京小新");
        EXPECT_EQ(l["hxID"], hx);
        EXPECT_EQ(l["areaCity"], kKyoto);
        EXPECT_EQ(l["conntry"], "日本");
        EXPECT_EQ(l["city"], "京都");
        EXPECT_EQ(l["countryID"], "1");
        // The expected address is rebuilt from the current host and the path of the upload, so the
        // host part ownPhoto was returned with does not matter.
        EXPECT_EQ(l["coverIMG"], host + ownPhoto.substr(ownPhoto.find("/pic/upload/")));
        bool found = false;
        const Value search = post("/choice/getScreenList", Value::object({{"areaCity", kKyoto}}));
        for (const auto& x : search["respBody"]["gameList"].items()) found = found || x["id"] == l["id"];
        EXPECT_TRUE(found);
        EXPECT_NE(get("/choice/homePage?gameID=" + l["id"].stringValue()).find("向导 京小新"), std::string::npos);
    };
    check("as made");

    // A traveller books and pays the service and the line; the guide sees both.
    const std::string traveller = signIn(sample::kTravellerPhone);
    // Two people on one date take the second price of the list, hence 500.00 and not 300.00 or
    // twice that.
    const Value service = post("/order15/add",
                               Value::object({{"area_id", kKyoto}, {"serve_uid", uid}, {"game_num", "2"},
                                              {"phone", sample::kTravellerPhone},
                                              {"service_ids", Value::array({walk["id"]})},
                                              {"insurance_ids", Value::array()}, {"fligt", Value::array()},
                                              {"dates", Value::array({day(20)})}}),
                               traveller);
    ASSERT_EQ(service["errCode"], "0000") << service.toJson();
    EXPECT_EQ(service["respBody"]["order"]["cny_money"], "500.00");
    const Value line = post("/choice/addOrder",
                            Value::object({{"areaLine_id", linesOf(uid)[0]["id"]}, {"game_num", "1"}, {"start_date", day(30)},
                                           {"service_ids", Value::array()}, {"phone", sample::kTravellerPhone}}),
                            traveller);
    ASSERT_EQ(line["errCode"], "0000") << line.toJson();
    const std::string serviceId = service["respBody"]["order"]["id"].stringValue();
    const std::string lineId = line["respBody"]["orderInfo"]["id"].stringValue();
    // Both orders are paid before the guide looks, since the guide's list and the line's status
    // below are checked in their paid state.
    pay(traveller, serviceId);
    pay(traveller, lineId);
    const Value booked = post("/personal/queryOrderdetail", Value::object({{"order_id", serviceId}}), traveller)["respBody"]["ls"];
    EXPECT_EQ(booked["hx_id"], hx);
    EXPECT_EQ(booked["realName"], "京小新");

    const std::string again = signIn(kNewPhone);
    const std::string underWay = get("/Guide15/queryServerOrder?uid=" + uid + "&tabIndex=1", again);
    EXPECT_NE(underWay.find(serviceId), std::string::npos);
    EXPECT_NE(underWay.find(lineId), std::string::npos);
    EXPECT_EQ(post("/Guide15/queryServerOrderDetail", Value::object({{"order_id", lineId}}), again)["respBody"]["ls"]["status"],
              "1");

    // Comes after the bookings, so the guide, its priced service and its line must all come back
    // from what the server kept, with the chat id unchanged.
    start();
    check("after a restart");
}

// The ratings an account gave as a traveller are signed with the name it
// goes by now: its nickname, then the real name it was approved as a guide
// under, in its own "我的评论" (the sample's given ones among them), and
// among the rated guides' comments the one it wrote itself.
TEST_F(SampleNewGuide, ANewGuidesRatingsFollowTheNameItWasApprovedUnder) {
    // Registers without applying, so one account can be looked at first as a traveller and then as
    // a guide.
    const std::string traveller = registerAndSignIn(kNewPhone);
    const Value args = Value::object({{"pageNo", "1"}, {"pageSize", "100"}});
    ASSERT_GE(post("/comment/mycom?agent=ABC", args, traveller)["respBody"].count(), 2u);  // its sample orders made
    std::string toRate, ratedGuide;
    const Value kept = testsupport::keptWorld(folder.path() + "/world");
    // Takes the first order this account bought whose record has status 2, and with it the guide
    // who has to be named as the one rated.
    for (const auto& [id, o] : kept["orders"].members())
        if (toRate.empty() && o["buyer"] == uid && o["record"]["status"] == "2") {
            toRate = id;
            ratedGuide = o["guideUid"].stringValue();
        }
    ASSERT_FALSE(toRate.empty());
    const std::string words = "向导带我们看了早市。";
    ASSERT_EQ(post("/comment/add", Value::object({{"com_type", "1"}, {"com_type_id", toRate}, {"com_ow", ratedGuide},
                                                  {"com_level", "5"}, {"com_content", words}, {"com_imgs", ""}}),
                   traveller)["errCode"],
              "0000");
    auto signedAs = [&](const std::string& session, const std::string& name) {
        SCOPED_TRACE(name);
        const Value mine = post("/comment/mycom?agent=ABC", args, session)["respBody"];
        // At least two ratings came with the account and one was just written, so fewer than three
        // means one was lost.
        ASSERT_GE(mine.count(), 3u);
        for (const auto& r : mine.items()) EXPECT_EQ(r["com_creatorName"], name);
        std::vector<Value> aboutGuides;
        for (const char* g : {"1001", "1002", "1003", "1004", "1005"}) {
            const Value about =
                post("/comment/query?agent=ABC", Value::object({{"uid", g}, {"pageNo", "1"}, {"pageSize", "100"}}))["respBody"];
            for (const auto& r : about.items())
                for (const auto& m : mine.items())
                    if (r == m) aboutGuides.push_back(r);
        }
        ASSERT_EQ(aboutGuides.size(), 1u);
        EXPECT_EQ(aboutGuides[0]["com_content"], words);
    };
    signedAs(traveller, "用户0001");
    // The application is sent and approved before signedAs runs, because it is its argument. No
    // rating is touched in between, so the new name must reach those already written.
    signedAs(applyAndSignIn(kNewPhone, traveller, kKyoto), "京小新");
}

TEST_F(SampleNewGuide, ANewGuideStartsWithOnlyItsOwnAndItsPicturesShowWhereverTheyAreShown) {
    const std::string guide = becomeGuide(kNewPhone, kKyoto);
    // The guide data page: what the application sent, no sample pictures, the default policy.
    Value data = post("/Guide15/Guide15UpdateList", Value::object(), guide)["respBody"];
    // Use ls only until data is filled again further down; from there on the test reads through
    // data["ls"].
    const Value& ls = data["ls"];
    EXPECT_EQ(ls["area_name"], "京都");
    EXPECT_EQ(ls["area_country_name"], "日本");
    EXPECT_EQ(ls["idcard"], documentPhoto);
    EXPECT_EQ(get(documentPhoto, guide), "document photo") << "its own document, to its own session";
    EXPECT_EQ(ls["fis_phote"], "");
    EXPECT_EQ(ls["present_photo"], "");
    EXPECT_EQ(data["lsImg"].count(), 0u);
    EXPECT_EQ(ls["back_order"], "1");
    EXPECT_EQ(ls["back_name"], "宽松");
    EXPECT_EQ(post("/guide/detail?guide_id=" + uid, Value::object())["respBody"]["photos"].count(), 0u);
    // No busy days but its own, the spots of its own city, completeness from what is filled.
    EXPECT_EQ(post("/personal/disbookdate", Value::object({{"serve_uid", uid}}))["respBody"].count(), 0u);
    const Value spots = post("/choiceManage/getScenics", Value::object({{"accID", uid}}))["respBody"]["scenics"];
    ASSERT_GT(spots.count(), 0u);
    EXPECT_EQ(spots[0]["scenicName"], "伏见稻荷大社");
    // Kept as the starting point: after the page is filled in, the figure has to be higher than
    // this.
    const double before = post("/Guide15/Guide15Completed", Value::object(), guide)["respBody"].doubleValue();
    EXPECT_GT(before, 0.0);
    EXPECT_LT(before, 0.8);

    // Every picture it uploads is answered by an address that shows it.
    std::map<std::string, std::string> pictures;
    // Each upload has its own label as content, so reading the address back proves it shows that
    // very picture. The reads carry no session, unlike the one for the identity document.
    for (const char* what : {"head", "home", "cover", "album1", "album2", "album3"}) {
        pictures[what] = upload(guide, what);
        EXPECT_EQ(get(pictures[what]), what);
    }
    // Starts from the record as the page gave it, so the fields that are not changed go back with
    // the values they had.
    Value sent = ls;
    sent.set("icon", pictures["head"]);
    sent.set("present_content", "在京都教茶道十年。");
    sent.set("fis_phote", pictures["home"]);
    sent.set("present_photo", pictures["cover"]);
    // The album goes in as one string joined by commas and must come back as three entries in the
    // same order, which is why entry 2 is compared with album3.
    sent.set("imgUrl", pictures["album1"] + "," + pictures["album2"] + "," + pictures["album3"]);
    sent.set("tig_ids", "1,4");
    sent.set("wx_openid", "o_kyoto");
    ASSERT_EQ(post("/Guide15/Guide15UpdateSave", sent, guide)["errCode"], "0000");
    const std::string approved = signIn(kNewPhone);
    EXPECT_EQ(signedIn["icon"], pictures["head"]) << "the avatar on the account";
    EXPECT_GT(post("/Guide15/Guide15Completed", Value::object(), approved)["respBody"].doubleValue(), before);

    data = post("/Guide15/Guide15UpdateList", Value::object(), approved)["respBody"];
    EXPECT_EQ(data["ls"]["icon"], pictures["head"]);
    EXPECT_EQ(data["ls"]["fis_phote"], pictures["home"]);
    ASSERT_EQ(data["lsImg"].count(), 3u);
    EXPECT_EQ(data["lsImg"][2]["imgUrl"], pictures["album3"]);
    const Value detail = post("/guide/detail?guide_id=" + uid, Value::object())["respBody"];
    EXPECT_EQ(detail["guide"]["icon"], pictures["head"]);
    EXPECT_EQ(detail["photos"].count(), 3u);
    const std::string profile = get("/city/jsp/guide/detail?guide_id=" + uid);
    EXPECT_NE(profile.find(pictures["cover"]), std::string::npos);
    const std::string album1 = pictures["album1"];
    // Looks for the file name after the last slash instead of the whole address, so it holds
    // however the page writes the path before it.
    EXPECT_NE(profile.find(album1.substr(album1.rfind('/') + 1)), std::string::npos) << "in the viewer's pictures";
    EXPECT_NE(get(std::string("/city/jsp/detail?area_id=") + kKyoto).find(pictures["head"]), std::string::npos);

    // A new avatar from the personal data page, by the upload's address or its name.
    const std::string avatar = upload(approved, "avatar");
    const Value icon = post("/personal/upicon", Value::object({{"icon_url", avatar}}), approved);
    ASSERT_EQ(icon["errCode"], "0000") << icon.toJson();
    EXPECT_EQ(icon["respBody"]["icon"], avatar);
    // The avatar was changed on the account, not on the guide page, yet the public offer must show
    // it too.
    EXPECT_EQ(post("/city/guide/lijiyuding?guide_id=" + uid, Value::object())["respBody"]["guide"]["icon"], avatar);
    const std::string byName = upload(approved, "by name");
    EXPECT_EQ(post("/personal/upicon", Value::object({{"icon_url", byName.substr(byName.rfind('/') + 1)}}), approved)
                  ["respBody"]["icon"],
              byName);
    // Refused are an address on another host, one on this host that steps out of the upload
    // folder, and a name with a folder in front. Each must be answered with 0001.
    for (const std::string& foreign :
         {std::string("http://example.com/pic/upload/a.jpg"), host + "/pic/upload/../world.json", std::string("a/b.jpg")})
        EXPECT_EQ(post("/personal/upicon", Value::object({{"icon_url", foreign}}), approved)["errCode"], "0001") << foreign;
}

// A world kept by a server from before guides were kept: the account approved
// then is a guide, its line names it, its pictures kept as names are addresses.
TEST_F(SampleNewGuide, AWorldKeptFromBeforeIsBroughtUpToDate) {
    const std::string guide = becomeGuide(kNewPhone, kKyoto);
    ASSERT_EQ(post("/choiceManage/addGame",
                   Value::object({{"game_title", "岚山散步"}, {"game_content", "竹林"}, {"cover_img", ownPhoto},
                                  {"game_img", ""}, {"game_day", "1"}, {"game_prices", R"({"price":["500"]})"}}),
                   guide)["errCode"],
              "0000");
    // The server is stopped before its world is read and edited, so the running one cannot write
    // over the changes.
    server->stop();
    const std::string dir = folder.path() + "/world";
    Value kept = testsupport::keptWorld(dir);
    // With the guides gone, the account's application is what is left to tell its name and city,
    // so it stays in place apart from the document's address.
    kept.remove("guides");
    Value lines = kept["lines"];
    // Blanks the guide's details on this account's line only; userID stays, as it is the link by
    // which they can be filled in again.
    for (auto& l : lines.mutableItems())
        if (l["userID"].stringValue() == uid)
            for (const char* k : {"userName", "userIcon", "hxID", "areaCity", "conntry", "city"}) l.set(k, "");
    kept.set("lines", lines);
    Value applications = kept["applications"];
    Value form = applications[uid];
    const std::string documentName = documentPhoto.substr(documentPhoto.rfind('/') + 1);
    form.set("idcard", documentName);
    // The form was edited outside the world, so it is put back from the inside out: into the
    // applications, then those into kept. Leaving out a step would keep the old address.
    applications.set(uid, form);
    kept.set("applications", applications);
    ASSERT_TRUE(testsupport::keepAsEarlierRun(dir, kept));

    start();
    const auto lines2 = linesOf(uid);
    ASSERT_EQ(lines2.size(), 1u);
    EXPECT_EQ(lines2[0]["userName"], "京小新");
    EXPECT_EQ(lines2[0]["city"], "京都");
    EXPECT_EQ(post("/city/guide/lijiyuding?guide_id=" + uid, Value::object())["errCode"], "0000");
    const std::string again = signIn(kNewPhone);
    const Value ls = post("/Guide15/Guide15UpdateList", Value::object(), again)["respBody"]["ls"];
    // The bare name must have become a full address on the current host.
    EXPECT_EQ(ls["idcard"], host + "/pic/upload/" + documentName);
    EXPECT_EQ(get(ls["idcard"].stringValue(), again), "document photo");
    // Asked for without a session, the same address answers 404, so turning the name into an
    // address did not open the document to everyone.
    EXPECT_EQ(fetch(ls["idcard"].stringValue()).status, 404) << "still its owner's alone";
}

}  // namespace
