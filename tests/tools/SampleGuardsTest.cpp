// What the sample server keeps and shows, and to whom: texts no longer than
// their screens let them be, guides' own calls for guides alone (and only an
// approved application making one), identity documents for their owners'
// sessions alone under names nobody can guess, one room for every account's
// uploads beside each account's own, and sessions that one account's
// log-ins cannot push out of another's hands.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "SampleData.h"
#include "SampleModule.h"
#include "SampleServer.h"
#include "SampleWorld.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "support/SampleKeptWorld.h"
#include "support/SampleWorldCalls.h"

using plat::Value;

namespace {

std::string repeat(const std::string& unit, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += unit;
    return out;
}

class SampleGuards : public testsupport::SampleWorldCalls {
protected:
    void TearDown() override {
        SampleWorldCalls::TearDown();
        plat::RunLoop::main().setClock(nullptr);
    }
    std::string signIn(const std::string& phone) {
        signedIn = logIn(phone)["respBody"]["user"];
        return lastCookie;
    }
    Value world() {
        Value kept = testsupport::keptWorld(folder.path() + "/world");
        EXPECT_TRUE(kept.isObject());
        return kept;
    }
    std::string worldText() { return world().toJson(); }
    static std::string nameOf(const std::string& address) { return address.substr(address.rfind('/') + 1); }
    // A featured line of guide 1001's.
    std::string lineOfTheSampleGuide() {
        const Value page = post("/choice/getGameList", Value::object({{"pageSize", "100"}, {"pageNO", "1"}}));
        for (const auto& l : page["respBody"]["gameInfo"].items())
            if (l["userID"].stringValue() == "1001") return l["id"].stringValue();
        return {};
    }
    // Every featured line's owner.
    std::vector<std::string> lineOwners() {
        std::vector<std::string> out;
        const Value page = post("/choice/getGameList", Value::object({{"pageSize", "100"}, {"pageNO", "1"}}));
        for (const auto& l : page["respBody"]["gameInfo"].items()) out.push_back(l["userID"].stringValue());
        return out;
    }

    Value signedIn;
};

// The guide's own calls, each with arguments that a guide's call succeeds with.
struct GuideCall {
    std::string path;
    Value args;
};

std::vector<GuideCall> guideCalls(const std::string& lineId) {
    Value services = Value::object();
    for (const char* k : {"tp_run", "tp_car", "pp_run", "pp_car", "perroom", "hotelroom", "localroom", "arder", "perarea",
                          "perfood", "localarea", "money", "wash", "proshop"})
        services.set(k, std::string(k) == "tp_run" ? "1" : "0");
    const Value service = Value::object(
        {{"serviceTitle", "徒步接机"}, {"serviceType", "41"}, {"serviceContent", "到达大厅等候"}, {"serviceImg", ""}});
    Value changedService = service;
    changedService.set("serviceId", "10013");
    const Value line = Value::object({{"game_title", "老街散步"},
                                      {"game_content", "一个下午"},
                                      {"cover_img", ""},
                                      {"game_img", ""},
                                      {"game_day", "1"},
                                      {"game_prices", R"({"price":["500"]})"}});
    Value changedLine = line;
    changedLine.set("game_id", lineId);
    const Value freeLine = Value::object({{"line_title", "一日漫步"},
                                          {"line_content", "老城区"},
                                          {"day", "1"},
                                          {"line_detail", Value::array({Value::array({"浅草寺"})})},
                                          {"price", R"({"price":["800.00"]})"}});
    Value changedFreeLine = freeLine;
    changedFreeLine.set("line_id", "5001");
    return {{"/Guide15/Guide15UpdateSave", Value::object({{"present_content", "十年东京生活"}, {"back_order", "1"}})},
            {"/service15/addService", service},
            {"/service15/updateService", changedService},
            {"/personal/setservices?agent=A", services},
            {"/choiceManage/addGame", line},
            {"/choiceManage/updateGame", changedLine},
            {"/arealine/add", freeLine},
            {"/arealine/update", changedFreeLine}};
}

// Each text is refused past the length its screen lets it be, by the field's
// name in the failure envelope, and nothing of the call is kept; the longest
// text the screen lets be is kept, counted in UTF-16 units as the screens count.
TEST_F(SampleGuards, TextsLongerThanTheirScreensAreRefusedByNameAndNothingIsKept) {
    const std::string traveller = signIn(sample::kTravellerPhone);
    const std::string guide = signIn(sample::kGuidePhone);
    const std::string card = upload(traveller, "card"), face = upload(traveller, "face");
    Value app = application(traveller);
    Value longApp = app, longCard = app;
    longApp.set("realName", repeat("名", 51));
    longCard.set("card_num", repeat("9", 101));
    const std::string cover = upload(traveller, "cover");
    Value earlier = Value::object({{"email", "a@b.cn"}, {"qq", "10001"}, {"weixin", "wx"}, {"birthDate", "1990-01-01"},
                                   {"area_city", "101"}, {"present_title", "东京向导"}, {"present_photo", cover},
                                   {"present_content", repeat("介", 501)}});
    Value guideData = Value::object({{"present_content", repeat("简", 81)}, {"back_order", "1"}});

    struct Case {
        std::string path;
        bool asGuide;
        Value args;
        std::string msg, marker;
    };
    const std::vector<Case> cases = {
        {"/personal/userDataUpdate", false, Value::object({{"nickName", repeat("昵", 11)}}), "昵称不能超过10个字", repeat("昵", 11)},
        {"/personal/userDataUpdate", false, Value::object({{"realName", repeat("实", 11)}}), "真实姓名不能超过10个字",
         repeat("实", 11)},
        {"/personal/userDataUpdate", false, Value::object({{"card_num", repeat("7", 31)}}), "身份证号码不能超过30个字",
         repeat("7", 31)},
        {"/personal/userDataUpdate", false, Value::object({{"major", repeat("职", 51)}}), "身份/职业不能超过50个字",
         repeat("职", 51)},
        {"/personal/userDataUpdate", false, Value::object({{"address", repeat("址", 101)}}), "家庭住址不能超过100个字",
         repeat("址", 101)},
        // One field too long: neither is kept.
        {"/personal/userDataUpdate", false, Value::object({{"nickName", "新昵称甲"}, {"address", repeat("住", 101)}}),
         "家庭住址不能超过100个字", "新昵称甲"},
        {"/personal/savewapuser", false, longApp, "真实姓名不能超过50个字", repeat("名", 51)},
        {"/personal/savewapuser", false, longCard, "证件号码不能超过100个字", repeat("9", 101)},
        {"/personal/upPasPort", false,
         Value::object({{"realName", repeat("李", 11)}, {"uid", sample::kTravellerUid}, {"idcardurl", card}, {"iconurl", face}}),
         "真实姓名不能超过10个字", repeat("李", 11)},
        {"/member2guide/save/wapuser", false, earlier, "个人介绍不能超过500个字", repeat("介", 501)},
        {"/personal/upAliAcc", true, Value::object({{"aliacc", repeat("a", 51)}}), "支付宝账号不能超过50个字", repeat("a", 51)},
        {"/Guide15/Guide15UpdateSave", true, guideData, "个人简介不能超过80个字", repeat("简", 81)},
        {"/service15/addService", true,
         Value::object({{"serviceTitle", repeat("服", 21)}, {"serviceType", "41"}, {"serviceContent", "c"}, {"serviceImg", ""}}),
         "服务名称不能超过20个字", repeat("服", 21)},
        {"/choiceManage/addGame", true,
         Value::object({{"game_title", repeat("线", 11)}, {"game_content", "c"}, {"cover_img", ""}, {"game_img", ""},
                        {"game_day", "1"}, {"game_prices", R"({"price":["500"]})"}}),
         "线路名称不能超过10个字", repeat("线", 11)},
        {"/choiceManage/addGame", true,
         Value::object({{"game_title", "t"}, {"game_content", "c"}, {"cover_img", ""}, {"game_img", ""}, {"game_day", "1"},
                        {"game_prices", R"({"price":["500"]})"}, {"notice", Value::array({repeat("亮", 21)})}}),
         "线路亮点不能超过20个字", repeat("亮", 21)},
        {"/choiceManage/addTig", true, Value::object({{"content", repeat("标", 21)}}), "标签不能超过20个字", repeat("标", 21)},
        {"/arealine/add", true,
         Value::object({{"line_title", repeat("自", 16)}, {"line_content", "c"}, {"day", "1"},
                        {"line_detail", Value::array({Value::array({"a"})})}, {"price", R"({"price":["800.00"]})"}}),
         "线路标题不能超过15个字", repeat("自", 16)},
        {"/arealine/add", true,
         Value::object({{"line_title", "t"}, {"line_content", "c"}, {"day", "1"},
                        {"line_detail", Value::array({Value::array({repeat("程", 71)})})}, {"price", R"({"price":["800.00"]})"}}),
         "每条行程不能超过70个字", repeat("程", 71)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.msg);
        const Value answer = post(c.path, c.args, c.asGuide ? guide : traveller);
        EXPECT_EQ(answer["errCode"], "0001") << answer.toJson();
        EXPECT_EQ(answer["msg"], c.msg);
        EXPECT_EQ(worldText().find(c.marker), std::string::npos) << "nothing of it is kept";
    }
    EXPECT_EQ(fetch("/arealine/guide/all/list?guide_uid=1001").body.find(repeat("自", 16)), std::string::npos);
    const Value user = logIn(sample::kTravellerPhone)["respBody"]["user"];
    EXPECT_EQ(user["nickName"], "旅行者小云");
    EXPECT_EQ(user["guide_status"], "10") << "no application was kept";
    EXPECT_EQ(user["pasp_stat"], "0");

    // A registration's name, as long as the first screen's field lets it be.
    post("/regist/getCode", Value::object({{"phone", "13712340009"}, {"phoneType", "86"}}));
    const std::string code = lastCookie;
    ASSERT_EQ(post("/regist/15/validCode", Value::object({{"phone", "13712340009"}, {"phoneType", "86"}, {"code", sample::kSmsCode}}),
                   code)["errCode"],
              "0000");
    const Value named = post("/regist/registpwd", Value::object({{"pwd", "123456"}, {"realName", repeat("新", 11)}}), code);
    EXPECT_EQ(named["msg"], "昵称不能超过10个字");
    EXPECT_EQ(post("/login", Value::object({{"phoneType", "86"}, {"phone", "13712340009"}, {"pwd", "123456"}, {"type", "plain"}}))
                  ["errCode"],
              "0102")
        << "no account was made";

    // The longest each screen lets be is kept: ten characters are thirty bytes.
    const Value longest = Value::object({{"nickName", repeat("昵", 10)},
                                         {"realName", repeat("实", 10)},
                                         {"card_num", repeat("7", 30)},
                                         {"major", repeat("职", 50)},
                                         {"address", repeat("址", 100)}});
    const std::string again = signIn(sample::kTravellerPhone);
    ASSERT_EQ(post("/personal/userDataUpdate", longest, again)["errCode"], "0000");
    const Value kept = logIn(sample::kTravellerPhone)["respBody"]["user"];
    for (const auto& [key, value] : longest.members()) EXPECT_EQ(kept[key], value) << key;
}

// A featured line holds what the line editor's fields hold, counted in UTF-16
// units as they count: a title of 10, a description of 15, highlights of 20
// and travel notices of 50, on adding and on changing alike; one more is
// refused by the field's name and nothing of it kept. The sample's own lines
// hold to the same, so each opens in the editor and is saved as it opened.
TEST_F(SampleGuards, AFeaturedLineHoldsWhatTheLineEditorsFieldsHold) {
    const std::string grin = "\xF0\x9F\x98\x80";  // two UTF-16 units
    struct Case {
        const char* what;
        const char* key;
        std::string text;
        const char* msg;  // empty: taken
    } cases[] = {
        {"a title of 10", "game_title", repeat("题", 10), ""},
        {"a title of 11", "game_title", repeat("题", 11), "线路名称不能超过10个字"},
        {"a title of five emoji", "game_title", repeat(grin, 5), ""},
        {"a title of five emoji and a letter", "game_title", repeat(grin, 5) + "a", "线路名称不能超过10个字"},
        {"a description of 15", "game_content", repeat("述", 15), ""},
        {"a description of 16", "game_content", repeat("述", 16), "线路简介不能超过15个字"},
        {"a description of seven emoji and a letter", "game_content", repeat(grin, 7) + "a", ""},
        {"a description of eight emoji", "game_content", repeat(grin, 8), "线路简介不能超过15个字"},
        {"a highlight of 20", "notice", repeat("亮", 20), ""},
        {"a highlight of 21", "notice", repeat("亮", 21), "线路亮点不能超过20个字"},
        {"a travel notice of 50", "contain_pro", repeat("需", 50), ""},
        {"a travel notice of 51", "contain_pro", repeat("需", 51), "旅行需知不能超过50个字"},
    };
    const std::string guide = signIn(sample::kGuidePhone);
    const std::string lineId = lineOfTheSampleGuide();
    ASSERT_FALSE(lineId.empty());

    // Every line of the sample's, as travellers see it; the guide's own, each
    // opened in the editor and saved as it opened.
    const Value all = post("/choice/getGameList", Value::object({{"pageSize", "100"}, {"pageNO", "1"}}));
    ASSERT_EQ(all["respBody"]["gameInfo"].count(), size_t(sample::kFeaturedLineCount));
    size_t own = 0;
    for (const auto& l : all["respBody"]["gameInfo"].items()) {
        SCOPED_TRACE(l["id"].stringValue());
        EXPECT_LE(plat::utf16Length(l["name"].stringValue()), sample::kLineTitle) << l["name"].stringValue();
        EXPECT_LE(plat::utf16Length(l["content"].stringValue()), sample::kLineContent) << l["content"].stringValue();
        if (l["userID"].stringValue() != "1001") continue;
        ++own;
        const Value e = post("/choiceManage/getLineInfo", Value::object({{"gameID", l["id"]}}), guide)["respBody"]["gameInfo"][0];
        Value tigs = Value::array(), scenics = Value::array();
        for (const auto& t : e["tigs"].items()) tigs.push(t["tigID"]);
        for (const auto& sp : e["scenics"].items()) scenics.push(sp["scenicID"]);
        const Value saved = post("/choiceManage/updateGame",
                                 Value::object({{"game_id", e["id"]},
                                                {"game_title", e["name"]},
                                                {"game_content", e["content"]},
                                                {"cover_img", e["coverIMG"]},
                                                {"game_img", e["showIMG"]},
                                                {"game_day", e["day"]},
                                                {"game_prices", e["priceRule"]},
                                                {"notice", Value::parse(e["notice"].stringValue()).value_or(Value())},
                                                {"contain_pro", Value::parse(e["contain"].stringValue()).value_or(Value())},
                                                {"game_tigs", tigs},
                                                {"game_scenics", scenics}}),
                                 guide);
        EXPECT_EQ(saved["errCode"], "0000") << saved.toJson() << "\n" << e.toJson();
    }
    EXPECT_EQ(own, size_t(sample::kFeaturedLineCount / 5));

    int n = 0;
    for (const auto& c : cases) {
        for (const bool add : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (add ? " added" : " changed"));
            // Each taken title is one of its own, so what is kept can be found.
            Value args = Value::object({{"game_title", "线路" + std::to_string(++n)},
                                        {"game_content", "简介"},
                                        {"cover_img", ""},
                                        {"game_img", ""},
                                        {"game_day", "1"},
                                        {"game_prices", R"({"price":["500"]})"}});
            if (!add) args.set("game_id", lineId);
            const std::string key = c.key;
            if (key == "notice" || key == "contain_pro")
                args.set(key, Value::array({c.text}));
            else
                args.set(key, c.text);
            const std::string path = add ? "/choiceManage/addGame" : "/choiceManage/updateGame";
            const Value answer = post(path, args, guide);
            if (*c.msg) {
                EXPECT_EQ(answer["errCode"], "0001") << answer.toJson();
                EXPECT_EQ(answer["msg"], c.msg);
                EXPECT_EQ(worldText().find(args["game_title"].stringValue() + "\""), std::string::npos) << "nothing kept";
                continue;
            }
            ASSERT_EQ(answer["errCode"], "0000") << answer.toJson();
            // Kept as sent: the line as the travellers' list and the editor read it.
            std::string id = lineId;
            if (add) {
                const Value listed = post("/choice/getGameList", Value::object({{"pageSize", "100"}, {"pageNO", "1"}}));
                for (const auto& l : listed["respBody"]["gameInfo"].items())
                    if (l["name"] == args["game_title"]) id = l["id"].stringValue();
                ASSERT_NE(id, lineId) << "the added line is listed";
            }
            const Value opened =
                post("/choiceManage/getLineInfo", Value::object({{"gameID", id}}), guide)["respBody"]["gameInfo"][0];
            EXPECT_EQ(opened["name"], args["game_title"]);
            EXPECT_EQ(opened["content"], args["game_content"]);
            if (key == "notice") EXPECT_EQ(opened["notice"].stringValue(), Value::array({c.text}).toJson());
            if (key == "contain_pro") EXPECT_EQ(opened["contain"].stringValue(), Value::array({c.text}).toJson());
        }
    }
}

// Guide data, services and featured lines are a guide's: an account that never
// applied is refused on every path and no call makes it a guide, at its next
// log-in or after a restart; an applicant keeps the application's paths and
// is a guide once approved; an approved guide is served on each.
TEST_F(SampleGuards, OnlyAGuideSavesGuideDataServicesAndLinesAndNoCallMakesAGuide) {
    const std::string lineId = lineOfTheSampleGuide();
    ASSERT_FALSE(lineId.empty());
    const auto calls = guideCalls(lineId);
    std::string traveller = signIn(sample::kTravellerPhone);
    for (const auto& c : calls) {
        SCOPED_TRACE(c.path);
        const Value answer = post(c.path, c.args, traveller);
        EXPECT_EQ(answer["errCode"], "0001") << answer.toJson();
        EXPECT_EQ(answer["msg"], "你还不是向导");
    }
    auto noGuide = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(post("/guide/detail?guide_id=" + std::string(sample::kTravellerUid), Value::object())["errCode"], "0201");
        for (const auto& owner : lineOwners()) EXPECT_NE(owner, sample::kTravellerUid) << "no line of its own is listed";
        const Value kept = world();
        EXPECT_FALSE(kept["guideSubmissions"].has(sample::kTravellerUid));
        EXPECT_FALSE(kept["offers"].has(sample::kTravellerUid));
        EXPECT_EQ(logIn(sample::kTravellerPhone)["respBody"]["user"]["guide_status"], "10");
    };
    noGuide("at the next log-in");
    start();
    noGuide("after a restart");

    // An applicant: the application's path is open, the guide's are not, until it is approved.
    traveller = signIn(sample::kTravellerPhone);
    ASSERT_EQ(post("/personal/savewapuser", application(traveller), traveller)["errCode"], "0000");
    EXPECT_EQ(post("/service15/addService", calls[1].args, traveller)["msg"], "你还不是向导");
    EXPECT_EQ(post("/Guide15/Guide15UpdateSave", calls[0].args, traveller)["msg"], "你还不是向导");
    traveller = signIn(sample::kTravellerPhone);
    EXPECT_EQ(signedIn["guide_status"], "11") << "approved with its application";
    EXPECT_EQ(post("/service15/addService", calls[1].args, traveller)["errCode"], "0000");
    EXPECT_EQ(post("/Guide15/Guide15UpdateSave", calls[0].args, traveller)["errCode"], "0000");

    // The sample guide is served on every path.
    const std::string guide = signIn(sample::kGuidePhone);
    for (const auto& c : calls) {
        SCOPED_TRACE(c.path);
        const Value answer = post(c.path, c.args, guide);
        EXPECT_EQ(answer["errCode"], "0000") << answer.toJson();
    }
}

// A store written while a traveller could still mark itself "22" (guide data
// under review) without being a guide: it is no guide at the start nor at its
// next log-in, and its record says so again.
TEST_F(SampleGuards, AStatusThatSaysGuideWithoutAnApprovalMakesNoGuide) {
    signIn(sample::kTravellerPhone);
    server->stop();
    Value kept = world();
    Value accounts = kept["accounts"];
    for (auto& a : accounts.mutableItems()) {
        if (a["user"]["uid"].stringValue() != sample::kTravellerUid) continue;
        Value user = a["user"];
        user.set("guide_status", "22");
        a.set("user", user);
    }
    kept.set("accounts", accounts);
    Value sent = kept["guideSubmissions"].isObject() ? kept["guideSubmissions"] : Value::object();
    sent.set(sample::kTravellerUid, Value::object({{"present_content", "hi"}, {"back_order", "1"}}));
    kept.set("guideSubmissions", sent);
    ASSERT_TRUE(testsupport::keepAsEarlierRun(folder.path() + "/world", kept));

    start();
    EXPECT_EQ(post("/guide/detail?guide_id=" + std::string(sample::kTravellerUid), Value::object())["errCode"], "0201");
    EXPECT_EQ(logIn(sample::kTravellerPhone)["respBody"]["user"]["guide_status"], "10");
    EXPECT_EQ(post("/guide/detail?guide_id=" + std::string(sample::kTravellerUid), Value::object())["errCode"], "0201");
    for (const auto& owner : lineOwners()) EXPECT_NE(owner, sample::kTravellerUid);
}

// Identity documents (the passport of the verification, the document photo of
// the application) are shown to their owner's sessions alone, across a
// restart; the portrait and other pictures stay everyone's. Upload names
// cannot be had by counting.
TEST_F(SampleGuards, IdentityDocumentsAreShownToTheirOwnersSessionAlone) {
    const std::string traveller = signIn(sample::kTravellerPhone);
    const std::string guide = signIn(sample::kGuidePhone);
    std::string passport = upload(traveller, "passport"), portrait = upload(traveller, "portrait");
    std::string fresh = upload(traveller, "not yet used");
    EXPECT_EQ(fetch(passport).status, 200) << "an upload no path kept yet is shown to whoever has its address";
    ASSERT_EQ(post("/personal/upPasPort",
                   Value::object({{"realName", "李云"}, {"uid", sample::kTravellerUid}, {"idcardurl", passport}, {"iconurl", portrait}}),
                   traveller)["errCode"],
              "0000");
    const Value app = application(traveller);
    ASSERT_EQ(post("/personal/savewapuser", app, traveller)["errCode"], "0000");
    std::string document = app["idcard"].stringValue(), own = app["realPic"].stringValue();

    auto check = [&](const std::string& session) {
        for (const auto& [address, bytes] : {std::pair{passport, "passport"}, {document, "document photo"}}) {
            SCOPED_TRACE(address);
            const auto mine = fetch(address, session);
            EXPECT_EQ(mine.status, 200);
            EXPECT_EQ(mine.body, bytes);
            EXPECT_EQ(fetch(address, guide).status, 404) << "another account's session";
            EXPECT_EQ(fetch(address).status, 404) << "no session";
            EXPECT_EQ(fetch(address, "SESSIONID=0123456789abcdef").status, 404) << "a session that is none";
        }
        for (const auto& [address, bytes] : {std::pair{portrait, "portrait"}, {own, "own photo"}, {fresh, "not yet used"}}) {
            SCOPED_TRACE(address);
            const auto anyone = fetch(address);
            EXPECT_EQ(anyone.status, 200);
            EXPECT_EQ(anyone.body, bytes);
        }
    };
    check(traveller);
    // Restarted (on another port: the addresses kept move with it).
    const std::string before = host;
    start();
    for (auto* address : {&passport, &portrait, &fresh, &document, &own}) address->replace(0, before.size(), host);
    check(signIn(sample::kTravellerPhone));

    // Two uploads in a row: names whose variable part is long random digits, not a count.
    const std::string a = nameOf(upload(traveller, "a")), b = nameOf(upload(traveller, "b"));
    static const std::regex form("u5001_([0-9]{20})\\.jpg");
    std::smatch ma, mb;
    ASSERT_TRUE(std::regex_match(a, ma, form)) << a;
    ASSERT_TRUE(std::regex_match(b, mb, form)) << b;
    EXPECT_NE(ma[1], mb[1]);
    for (const auto& name : {nameOf(passport), nameOf(portrait), nameOf(document)}) EXPECT_TRUE(std::regex_match(name, form)) << name;
    EXPECT_EQ(fetch("/pic/upload/u5001_1.jpg").status, 404);
    EXPECT_EQ(fetch("/pic/upload/u5001_2.jpg").status, 404);
}

// However often one account signs in, only its own oldest sessions go: every
// other account's stays signed in.
TEST_F(SampleGuards, OneAccountsLogInsNeverSignAnotherOut) {
    const std::string guide = signIn(sample::kGuidePhone);
    const std::string first = signIn(sample::kTravellerPhone);
    std::string newest;
    for (int i = 0; i < 700; ++i) newest = signIn(sample::kTravellerPhone);
    EXPECT_EQ(post("/hx/hisMessage", Value::object(), guide)["errCode"], "0000") << "the guide is still signed in";
    EXPECT_EQ(post("/hx/hisMessage", Value::object(), newest)["errCode"], "0000");
    EXPECT_EQ(post("/hx/hisMessage", Value::object(), first)["errCode"], "0107") << "its own oldest went";
    size_t travellers = 0;
    const Value kept = world();
    for (const auto& [id, s] : kept["sessions"].members()) travellers += s["uid"].stringValue() == sample::kTravellerUid;
    EXPECT_EQ(travellers, sample::SampleWorld::kMaxSessionsPerAccount);
}

// Beside each account's room, the uploads of every account share one: past it
// an upload is refused and nothing is kept; the oldest uploads nothing names
// make way, any account's, once they are old enough.
TEST_F(SampleGuards, TheUploadsOfEveryAccountShareOneRoom) {
    auto clock = std::make_shared<plat::ManualClock>(
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    plat::RunLoop::main().setClock(clock);
    sample::SampleServer::Settings settings;
    settings.uploadRoomPerAccount = 1000;
    settings.uploadRoomInAll = 1500;
    start(settings);
    const std::string traveller = signIn(sample::kTravellerPhone);
    const std::string guide = signIn(sample::kGuidePhone);
    const std::string avatar = upload(traveller, std::string(600, 'a'));
    ASSERT_EQ(post("/personal/upicon", Value::object({{"icon_url", avatar}}), traveller)["errCode"], "0000");
    const std::string unused = upload(guide, std::string(600, 'b'));
    const std::string files = folder.path() + "/world/uploads";
    auto count = [&] {
        size_t n = 0;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(files, ec), end; !ec && it != end; it.increment(ec)) ++n;
        return n;
    };
    // The traveller's own room has space; the room of all has not.
    const Value full = uploadAnswer(traveller, std::string(400, 'c'));
    EXPECT_EQ(full["errCode"], "0111") << full.toJson();
    EXPECT_EQ(full["msg"], "服务器存储空间已满，请稍后再试");
    EXPECT_EQ(count(), 2u) << "nothing is kept of a refused upload";
    EXPECT_EQ(uploadAnswer(guide, std::string(400, 'd'))["errCode"], "0111");

    clock->set(clock->now() + 11 * 60);
    const std::string later = upload(traveller, std::string(400, 'e'));
    EXPECT_EQ(fetch(unused).status, 404) << "the guide's unused upload made way";
    EXPECT_EQ(fetch(avatar).body, std::string(600, 'a')) << "the avatar stays";
    EXPECT_EQ(fetch(later).body, std::string(400, 'e'));
    EXPECT_EQ(count(), 2u);
}

// The lists the modules keep in the world's store are bounded for each
// account: past the bound the oldest go (or, for the free-travel lines a
// guide keeps, a new one is refused), and no other account's are touched.
TEST(SampleModuleLists, EachAccountsListsAreBounded) {
    const sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
    sample::SampleWorld world(data, "");
    const sample::ModuleContext ctx{"http://127.0.0.1:1", &data, &world};
    auto as = [&](const std::string& uid, const std::string& path, const Value& args) {
        sample::ModuleCall c;
        c.method = "POST";
        c.path = path;
        c.args = args;
        c.uid = uid;
        c.account = world.accountByUid(uid);
        if (c.account) {
            c.user = &c.account->user;
            c.coupons = &c.account->coupons;
        }
        return c;
    };
    auto code = [](const std::optional<sample::ModuleReply>& r) {
        return r ? Value::parse(r->body).value_or(Value())["errCode"].stringValue() : std::string("none");
    };

    // The guides a traveller talked with.
    auto chat = sample::makeChatModule(ctx);
    for (int i = 0; i < 500; ++i) {
        auto c = as(sample::kTravellerUid, "/hx/upHxMessage", Value::object({{"s_uid", std::to_string(2000 + i)}}));
        ASSERT_EQ(code(chat->handle(c)), "0000");
    }
    auto other = as("1001", "/hx/upHxMessage", Value::object({{"s_uid", "1002"}}));
    ASSERT_EQ(code(chat->handle(other)), "0000");
    EXPECT_EQ(chat->keptFor(sample::kTravellerUid), 200u);
    EXPECT_EQ(chat->keptFor("1001"), 1u);

    // A guide's messages to its guests.
    auto orders = sample::makeEarlierOrdersModule(ctx);
    auto guests = as("1001", "/personal/getguests", Value::object());
    const auto found = orders->handle(guests);
    ASSERT_TRUE(found);
    const Value list = Value::parse(found->body).value_or(Value())["respBody"];
    ASSERT_GT(list.count(), 0u);
    const std::string guest = list[0]["uid"].stringValue();
    const std::string message = repeat("行", 60);
    for (int i = 0; i < 300; ++i) {
        auto c = as("1001", "/hx/upTravel", Value::object({{"m_uid", guest}, {"msg", message}}));
        ASSERT_EQ(code(orders->handle(c)), "0000");
    }
    EXPECT_EQ(orders->keptFor("1001"), 100u);
    auto tooLong = as("1001", "/hx/upTravel", Value::object({{"m_uid", guest}, {"msg", repeat("行", 1001)}}));
    EXPECT_EQ(code(orders->handle(tooLong)), "0001");

    // A guide's free-travel lines: refused past the bound, said so.
    auto lines = sample::makeEarlierGuideModule(ctx);
    const Value line = Value::object({{"line_title", "一日漫步"}, {"line_content", "老城区"}, {"day", "1"},
                                      {"line_detail", Value::array({Value::array({"浅草寺"})})}, {"price", R"({"price":["800.00"]})"}});
    // The sample's own lines are made at the first look.
    auto look = as("1001", "/arealine/detail", Value::object());
    ASSERT_TRUE(lines->handle(look));
    const size_t before = lines->keptFor("1001");
    EXPECT_EQ(before, 2u);
    for (size_t i = before; i < 50; ++i) {
        auto c = as("1001", "/arealine/add", line);
        ASSERT_EQ(code(lines->handle(c)), "0000");
    }
    auto past = as("1001", "/arealine/add", line);
    const auto refused = lines->handle(past);
    ASSERT_TRUE(refused);
    EXPECT_EQ(Value::parse(refused->body).value_or(Value())["msg"], "自由行线路最多只能添加50条");
    EXPECT_EQ(lines->keptFor("1001"), 50u);
}

}  // namespace
