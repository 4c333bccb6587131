// A new account of the sample world holds only what its owner gave: its
// number, its password and the name the first registration screen took,
// and what every new account starts with; nothing of the sample traveller's.
// The sample orders it is given to fill its lists write nothing public in its
// name: the guides' reviews and their counts are what people wrote and the
// sample's own, before and after a restart.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SampleData.h"
#include "SampleServer.h"
#include "SampleWorld.h"
#include "account/AccountFixture.h"
#include "account/YTEditDataViewController.h"
#include "account/YTEdit_SexViewController.h"
#include "account/YTNewLogonViewController.h"
#include "account/YTNewRegisterViewController.h"
#include "account/YTRegister_PwdViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Value.h"
#include "platform/store/Database.h"
#include "support/SampleOrderCalls.h"
#include "support/TempDir.h"

using plat::Value;

namespace {

class SampleNewAccount : public testsupport::SampleOrderCalls {
protected:
    void TearDown() override {
        SampleOrderCalls::TearDown();
        plat::setDeviceTimeZone("");
    }
    // The zone the runs of this process are in from now on, as a start under TZ puts them.
    static void inZone(const std::string& id) { ASSERT_TRUE(plat::setDeviceTimeZone(id)) << id; }
    // Registered as the screens register one, the first screen's name given
    // when `name` is not empty; its session once signed in, and its record.
    std::string registerAndSignIn(const std::string& phone, const std::string& name, Value* user = nullptr) {
        post("/regist/getCode", Value::object({{"phone", phone}, {"phoneType", "86"}}));
        const std::string code = lastCookie;
        EXPECT_EQ(post("/regist/15/validCode",
                       Value::object({{"phone", phone}, {"phoneType", "86"}, {"code", sample::kSmsCode}}), code)["errCode"],
                  "0000");
        Value args = Value::object({{"pwd", "abc_123"}});
        if (!name.empty()) args.set("realName", name);
        EXPECT_EQ(post("/regist/registpwd", args, code)["errCode"], "0000");
        const Value in = logIn(phone, "abc_123");
        if (user) *user = in["respBody"]["user"];
        if (user) services = in["respBody"]["services"];
        return lastCookie;
    }
    // What anyone sees of guide 1001: the profile's count and first page, every
    // comment the comment list pages give, and the count his city's rows show.
    struct Public {
        int64_t profileCount = -1, rowCount = -1;
        Value firstPage, all;
    };
    Public publicView() {
        Public p;
        const Value profile = post("/guide/detail?guide_id=1001", Value::object())["respBody"];
        p.profileCount = profile["comNum"].intValue();
        p.firstPage = profile["comments"];
        p.all = post("/comment/query", Value::object({{"uid", "1001"}, {"pageNo", "1"}, {"pageSize", "100"}}))["respBody"];
        const Value rows = post("/guide/getAll?area_city=101", Value::object())["respBody"]["guides"];
        for (const auto& g : rows.items())
            if (g["uid"] == "1001") p.rowCount = g["comNum"].intValue();
        return p;
    }
    static bool namesAnyone(const Value& comments, const std::string& name) {
        for (const auto& c : comments.items())
            if (c["com_creatorName"] == name) return true;
        return false;
    }
    // The account opens 我的订单, each tab, and the first generation's lists.
    void openOrders(const std::string& session, const std::string& uid) {
        for (const char* tab : {"0", "1", "2"})
            EXPECT_EQ(fetch("/personal/queryOrderList?uid=" + uid + "&tabIndex=" + tab, session).status, 200);
        for (const char* type : {"1", "2", "3", "4"})
            EXPECT_EQ(post("/order/list?agent=A", Value::object({{"type", type}, {"pageNo", "1"}, {"pageSize", "100"}}),
                           session)["errCode"],
                      "0000");
    }
    // The account's kept orders with guide 1001 in that kept state.
    std::vector<std::string> keptOrders(const std::string& uid, const std::string& status) {
        std::vector<std::string> ids;
        const Value kept = world();
        for (const auto& [id, o] : kept["orders"].members())
            if (o["buyer"] == uid && o["guideUid"] == "1001" && o["record"]["status"] == status) ids.push_back(id);
        return ids;
    }

    // A rating as an earlier version kept it: with no mark.
    static Value withoutMark(const Value& rating) {
        Value plain = Value::object();
        for (const auto& [k, v] : rating.members())
            if (k != "public") plain.set(k, v);
        return plain;
    }
    // The orders' ratings kept unmarked, and the store without the note that
    // they were recorded, as an earlier version kept them (the server stopped).
    void keepAsEarlierVersionDid(const std::vector<std::string>& rated) {
        keepRatingsAs(rated, withoutMark, "");
    }
    // Each of the orders' ratings kept as `kept` makes it, and the store's
    // note of their recording as the JSON text `note` (none when empty).
    void keepRatingsAs(const std::vector<std::string>& rated, const std::function<Value(const Value&)>& kept,
                       const std::string& note) {
        for (const auto& id : rated)
            damage(id, [&](Value& o) {
                Value comments = Value::array();
                for (const auto& c : o["comments"].items()) comments.push(kept(c));
                o.set("comments", comments);
            });
        plat::Database db;
        ASSERT_TRUE(db.open(folder.path() + "/world/" + sample::SampleWorld::kStoreFile));
        ASSERT_TRUE(db.run("DELETE FROM records WHERE kind = 'meta' AND key = 'givenRatings'", {}));
        if (!note.empty())
            ASSERT_TRUE(db.run("INSERT INTO records (kind, key, json) VALUES ('meta', 'givenRatings', ?)", {note}));
    }
    // The orders of these accounts that hold a rating.
    std::vector<std::string> ratedOrdersOf(const std::vector<std::string>& uids) {
        std::vector<std::string> ids;
        const Value kept = world();
        for (const auto& [id, o] : kept["orders"].members())
            if (o["comments"].count() && std::find(uids.begin(), uids.end(), o["buyer"].stringValue()) != uids.end())
                ids.push_back(id);
        return ids;
    }
    // The account's order of 王小九's waiting for its rating, rated as 我的订单 sends it; its id.
    std::string rate(const std::string& session, const std::string& uid, const std::string& words,
                     const std::string& stars) {
        const auto toRate = keptOrders(uid, "2");
        EXPECT_FALSE(toRate.empty());
        if (toRate.empty()) return {};
        const Value rating = post("/comment/add", Value::object({{"com_type", "1"},
                                                                 {"com_type_id", toRate.front()},
                                                                 {"com_ow", "1001"},
                                                                 {"com_level", stars},
                                                                 {"com_content", words},
                                                                 {"com_imgs", ""}}),
                                  session);
        EXPECT_EQ(rating["errCode"], "0000") << rating.toJson();
        return toRate.front();
    }
    bool givenRatingsNoted() {
        plat::Database db;
        EXPECT_TRUE(db.open(folder.path() + "/world/" + sample::SampleWorld::kStoreFile));
        auto read = db.prepare("SELECT json FROM records WHERE kind = 'meta' AND key = 'givenRatings'");
        return read.step();
    }

    Value services;
};

TEST_F(SampleNewAccount, ANewAccountHoldsOnlyWhatItsOwnerGave) {
    struct Case {
        std::string phone, name, nickName;
    };
    for (const Case& c : {Case{"13766600001", "小周", "小周"}, Case{"13766600002", "", "用户0002"}}) {
        SCOPED_TRACE(c.phone);
        Value user;
        registerAndSignIn(c.phone, c.name, &user);
        const std::string uid = user["uid"].stringValue();
        ASSERT_FALSE(uid.empty());
        EXPECT_NE(uid, sample::kTravellerUid);
        const Value expected = Value::object({{"uid", uid},
                                              {"user_id", c.phone},
                                              {"phoneType", "86"},
                                              {"user_pw", plat::md5Hex("abc_123")},
                                              {"hx_id", "yt" + uid},
                                              {"guide_status", "10"},
                                              {"icon", ""},
                                              {"nickName", c.nickName},
                                              {"realName", ""},
                                              {"card_num", ""},
                                              {"birthDate", ""},
                                              {"sex", ""},
                                              {"major", ""},
                                              {"address", ""},
                                              {"pasp_stat", "0"},
                                              {"pasp_time", ""},
                                              {"user_collect", ""},
                                              {"alipay_account", ""},
                                              {"wx_openid", ""}});
        // Member by member, and nothing more.
        for (const auto& [key, v] : expected.members()) EXPECT_EQ(user[key], v) << key;
        for (const auto& [key, v] : user.members()) EXPECT_TRUE(expected.has(key)) << key << " " << v.toJson();
        for (const auto& [key, v] : services.members()) EXPECT_EQ(v, "0") << key;
        EXPECT_EQ(services.members().size(), 14u);
        // What the world keeps of it beside the record: no favourites, no
        // coupons, and the points every account starts with.
        const Value kept = world();
        for (const auto& a : kept["accounts"].items()) {
            if (a["user"]["uid"] != uid) continue;
            EXPECT_EQ(a["favouriteLines"], Value::array());
            EXPECT_EQ(a["coupons"], Value::array());
            EXPECT_EQ(a["points"].intValue(), 100);
        }
    }
    // The sample traveller is as it was.
    const Value traveller = logIn(sample::kTravellerPhone, sample::kTravellerPassword)["respBody"]["user"];
    EXPECT_EQ(traveller["sex"], "0");
    EXPECT_EQ(traveller["birthDate"], "1990-06-18");
    EXPECT_EQ(traveller["user_collect"], "1002");
    EXPECT_EQ(traveller["nickName"], "旅行者小云");
}

TEST_F(SampleNewAccount, SampleOrdersGivenToAnAccountWriteNothingPublicInItsName) {
    const Public before = publicView();
    // The sample's twelve and the sample traveller's three: the sample's own.
    EXPECT_EQ(before.profileCount, 15);
    EXPECT_EQ(before.rowCount, 15);
    EXPECT_EQ(int64_t(before.all.count()), 15);

    Value user;
    const std::string mine = registerAndSignIn("13766600011", "小周", &user);
    const std::string uid = user["uid"].stringValue();
    openOrders(mine, uid);
    // Given rated orders, with guide 1001 among them, to fill its lists…
    const auto rated = keptOrders(uid, "3");
    ASSERT_FALSE(rated.empty());
    // …which the account sees on its own order, as it was given.
    const Value detail = post("/personal/queryOrderdetail", Value::object({{"order_id", rated.front()}}), mine)["respBody"];
    ASSERT_EQ(detail["lsComment"].count(), 1u) << detail.toJson();
    EXPECT_EQ(detail["lsComment"][size_t(0)]["com_creatorName"], "小周");
    EXPECT_FALSE(detail["lsComment"][size_t(0)].has("public")) << "the world's own record";

    // Nothing public in its name: the count, the profile and every page are as they were.
    Public after = publicView();
    EXPECT_EQ(after.profileCount, 15);
    EXPECT_EQ(after.rowCount, 15);
    EXPECT_EQ(after.all, before.all);
    EXPECT_EQ(after.firstPage, before.firstPage);
    EXPECT_FALSE(namesAnyone(after.all, "小周"));

    // A second account looking adds nothing either.
    const std::string other = registerAndSignIn("13766600012", "", &user);
    openOrders(other, user["uid"].stringValue());
    EXPECT_EQ(publicView().profileCount, 15);

    // What the account writes itself, on an order given to it to rate, is public.
    const auto toRate = keptOrders(uid, "2");
    ASSERT_FALSE(toRate.empty());
    const Value rating = post("/comment/add", Value::object({{"com_type", "1"},
                                                             {"com_type_id", toRate.front()},
                                                             {"com_ow", "1001"},
                                                             {"com_level", "4"},
                                                             {"com_content", "带我们逛了筑地市场，吃得很满足。"},
                                                             {"com_imgs", ""}}),
                              mine);
    ASSERT_EQ(rating["errCode"], "0000") << rating.toJson();
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const Public now = publicView();
        EXPECT_EQ(now.profileCount, 16);
        EXPECT_EQ(now.rowCount, 16);
        ASSERT_EQ(now.all.count(), 16u);
        size_t mineShown = 0;
        for (const auto& c : now.all.items()) {
            EXPECT_FALSE(c.has("public")) << c.toJson();
            if (c["com_creatorName"] != "小周") continue;
            ++mineShown;
            EXPECT_EQ(c["com_content"], "带我们逛了筑地市场，吃得很满足。");
        }
        EXPECT_EQ(mineShown, 1u);
    };
    check("rated");
    // Recorded: a restart reads the same from the store.
    start();
    check("after a restart");
}

// A world kept by an earlier version marked neither the ratings the sample
// gave nor a person's: at start each the sample gave another account's
// sample order is recorded given, and a person's own public, once.
TEST_F(SampleNewAccount, RatingsGivenInAnEarlierRunAreRecordedGivenAtStart) {
    Value user;
    const std::string mine = registerAndSignIn("13766600031", "小周", &user);
    const std::string uid = user["uid"].stringValue();
    openOrders(mine, uid);
    const auto toRate = keptOrders(uid, "2");
    ASSERT_FALSE(toRate.empty());
    ASSERT_EQ(post("/comment/add", Value::object({{"com_type", "1"},
                                                  {"com_type_id", toRate.front()},
                                                  {"com_ow", "1001"},
                                                  {"com_level", "5"},
                                                  {"com_content", "很热情，行程安排得很合理。"},
                                                  {"com_imgs", ""}}),
                   mine)["errCode"],
              "0000");
    server->stop();
    server.reset();
    std::vector<std::string> rated;
    const Value before = world();
    for (const auto& [id, o] : before["orders"].members())
        if (o["buyer"] == uid && o["comments"].count()) rated.push_back(id);
    ASSERT_GE(rated.size(), 4u);
    keepAsEarlierVersionDid(rated);

    testing::internal::CaptureStderr();
    start();
    const Public now = publicView();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(std::to_string(rated.size() - 1) + " ratings the sample gave"), std::string::npos) << said;
    EXPECT_NE(said.find("and 1 ratings people wrote on them as public"), std::string::npos) << said;
    EXPECT_EQ(now.profileCount, 16);
    size_t mineShown = 0;
    for (const auto& c : now.all.items())
        if (c["com_creatorName"] == "小周") ++mineShown;
    EXPECT_EQ(mineShown, 1u);
    const Value kept = world()["orders"];
    for (const auto& id : rated) {
        const Value rating = kept[id]["comments"][size_t(0)];
        EXPECT_EQ(rating["public"], Value(id == toRate.front())) << rating.toJson();
    }
}

// A person's rating is public as it is written, whatever its words: those
// the sample gives its rated orders included, word for word. A restart of
// the world on the same folder keeps it among the guide's reviews; so does
// the first start of a store an earlier version kept them unmarked in, which
// records the ratings the sample gave by what only the sample wrote (its own
// pictures of the order, the date it gave), and does so once.
TEST_F(SampleNewAccount, APersonsRatingInTheSamplesWordsOutlivesRestarts) {
    // 王小九's first line, which the sample's rated line order is of.
    std::string lineName;
    const sample::SampleData data = sample::makeSampleData(server->hostPort());
    for (const auto& l : data.lines.items())
        if (lineName.empty() && l["userID"] == "1001") lineName = l["name"].stringValue();
    ASSERT_FALSE(lineName.empty());
    struct Case {
        std::string words, stars;
    };
    const std::vector<Case> cases = {
        {"线路安排紧凑又不累，这次旅行真的值得推荐。", "5"},
        {"向导小王很热情，行程安排得很合理，带我们吃到了地道的本地菜。", "4.5"},
        // Each of the sample's own, word for word and star for star.
        {"导游很热情，接机准时，行程安排得很周到。", "4.5"},
        {"向导王小九很热情，行程安排得很合理，带我们吃到了地道的本地菜。", "5"},
        {"向导王小九很热情，行程安排得很合理，带我们吃到了地道的本地菜。", "4.5"},
        {"线路安排紧凑又不累，" + lineName + "值得推荐。", "5"},
    };
    std::vector<std::string> uids, names, given;
    std::vector<std::string> written;  // the orders each person rated
    for (size_t i = 0; i < cases.size(); ++i) {
        Value user;
        names.push_back("旅客" + std::to_string(i + 1));
        const std::string session = registerAndSignIn("137666001" + std::to_string(10 + i), names.back(), &user);
        uids.push_back(user["uid"].stringValue());
        openOrders(session, uids.back());
        // What the sample gave it rated.
        const Value kept = world();
        for (const auto& [id, o] : kept["orders"].members())
            if (o["buyer"] == uids.back() && o["comments"].count()) given.push_back(id);
        // Its order of 王小九's waiting for its rating, as 我的订单 offers it.
        const auto toRate = keptOrders(uids.back(), "2");
        ASSERT_FALSE(toRate.empty());
        written.push_back(toRate.front());
        const Value rating = post("/comment/add", Value::object({{"com_type", "1"},
                                                                 {"com_type_id", toRate.front()},
                                                                 {"com_ow", "1001"},
                                                                 {"com_level", cases[i].stars},
                                                                 {"com_content", cases[i].words},
                                                                 {"com_imgs", ""}}),
                                  session);
        ASSERT_EQ(rating["errCode"], "0000") << rating.toJson();
    }
    ASSERT_FALSE(given.empty());
    const int64_t shown = 15 + int64_t(cases.size());
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const Public now = publicView();
        EXPECT_EQ(now.profileCount, shown);
        EXPECT_EQ(now.rowCount, shown);
        EXPECT_EQ(int64_t(now.all.count()), shown);
        for (size_t i = 0; i < cases.size(); ++i) {
            size_t found = 0;
            for (const auto& c : now.all.items())
                if (c["com_creatorName"] == names[i]) {
                    ++found;
                    EXPECT_EQ(c["com_content"], cases[i].words);
                    EXPECT_EQ(c["com_level"], cases[i].stars);
                }
            EXPECT_EQ(found, 1u) << cases[i].words;
        }
    };
    check("written");
    auto restart = [&] {
        if (server) server->stop();
        server.reset();
        testing::internal::CaptureStderr();
        start();
        publicView();  // the kept world read
        return testing::internal::GetCapturedStderr();
    };
    // Kept as written: a restart has nothing to record.
    std::string said = restart();
    EXPECT_EQ(said.find("ratings the sample gave"), std::string::npos) << said;
    check("after a restart");
    said = restart();
    check("after a second restart");

    // As an earlier version kept them: no rating marked, and no note of it.
    server->stop();
    server.reset();
    std::vector<std::string> rated = given;
    rated.insert(rated.end(), written.begin(), written.end());
    keepAsEarlierVersionDid(rated);
    testing::internal::CaptureStderr();
    start();
    check("at the first start of an earlier version's store");
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(std::to_string(given.size()) + " ratings the sample gave"), std::string::npos) << said;
    EXPECT_NE(said.find("and " + std::to_string(cases.size()) + " ratings people wrote"), std::string::npos) << said;
    const Value kept = world()["orders"];
    for (const auto& id : given) EXPECT_EQ(kept[id]["comments"][size_t(0)]["public"], Value(false)) << id;
    for (const auto& id : written) EXPECT_EQ(kept[id]["comments"][size_t(0)]["public"], Value(true)) << id;
    EXPECT_TRUE(givenRatingsNoted());

    // Done once: a later start walks no rating, one unmarked by hand since included.
    said = restart();
    EXPECT_EQ(said.find("ratings the sample gave"), std::string::npos) << said;
    check("after the start that recorded them");
    server->stop();
    server.reset();
    damage(given.front(), [](Value& o) { o.set("comments", Value::array({withoutMark(o["comments"][size_t(0)])})); });
    said = restart();
    EXPECT_EQ(said.find("ratings the sample gave"), std::string::npos) << said;
    EXPECT_FALSE(world()["orders"][given.front()]["comments"][size_t(0)].has("public"));
}

// People who rated in the sample's own words under the version that hid
// every rating in those words: it marked theirs not public, and a later
// version may have noted its own recording of the ratings since. The first
// start of this one judges each by what only the sample wrote, shows both in
// their writers' names, and keeps them so across restarts.
TEST_F(SampleNewAccount, RatingsAnEarlierVersionHidForTheSamplesWordsAreShownAgain) {
    std::string lineName;
    const sample::SampleData data = sample::makeSampleData(server->hostPort());
    for (const auto& l : data.lines.items())
        if (lineName.empty() && l["userID"] == "1001") lineName = l["name"].stringValue();
    ASSERT_FALSE(lineName.empty());
    struct Writer {
        std::string phone, name, words;
    };
    const std::vector<Writer> writers = {
        {"13766600041", "旅客甲", "向导王小九很热情，行程安排得很合理，带我们吃到了地道的本地菜。"},
        {"13766600042", "旅客乙", "线路安排紧凑又不累，" + lineName + "值得推荐。"},
    };
    Value user;
    // 小周 wrote nothing: only the sample rated its orders.
    const std::string silent = registerAndSignIn("13766600040", "小周", &user);
    std::vector<std::string> uids = {user["uid"].stringValue()};
    openOrders(silent, uids.back());
    std::vector<std::string> written;
    for (const auto& w : writers) {
        const std::string session = registerAndSignIn(w.phone, w.name, &user);
        uids.push_back(user["uid"].stringValue());
        openOrders(session, uids.back());
        written.push_back(rate(session, uids.back(), w.words, "5"));
    }
    const std::vector<std::string> rated = ratedOrdersOf(uids);
    ASSERT_GT(rated.size(), written.size());
    server->stop();
    server.reset();

    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const Public now = publicView();
        EXPECT_EQ(now.profileCount, 17);
        EXPECT_EQ(now.rowCount, 17);
        EXPECT_EQ(now.all.count(), 17u);
        for (const auto& w : writers) {
            size_t found = 0;
            for (const auto& c : now.all.items())
                if (c["com_creatorName"] == w.name) {
                    ++found;
                    EXPECT_EQ(c["com_content"], w.words);
                }
            EXPECT_EQ(found, 1u) << w.name;
        }
        EXPECT_FALSE(namesAnyone(now.all, "小周"));
    };
    auto hidden = [](const Value& r) {
        Value out = r;
        out.set("public", false);
        return out;
    };
    // As that version left the store, and as a later one noted it after.
    for (const std::string note : {"", "true"}) {
        SCOPED_TRACE("note: " + note);
        keepRatingsAs(rated, hidden, note);
        testing::internal::CaptureStderr();
        start();
        check("at the first start");
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("sample server: 0 ratings the sample gave"), std::string::npos) << said;
        EXPECT_NE(said.find("and 2 ratings people wrote on them as public"), std::string::npos) << said;
        const Value kept = world()["orders"];
        for (const auto& id : rated) {
            const bool mine = std::find(written.begin(), written.end(), id) != written.end();
            EXPECT_EQ(kept[id]["comments"][size_t(0)]["public"], Value(mine)) << id;
        }
        // Judged once: a restart walks no rating and shows the same.
        for (const char* when : {"after a restart", "after a second restart"}) {
            testing::internal::CaptureStderr();
            start();
            check(when);
            said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(said.find("ratings the sample gave"), std::string::npos) << said;
        }
        server->stop();
        server.reset();
    }
}

// Sample orders given in runs in other zones, kept by a version before
// ratings were marked. Whatever zone this version first starts in, the
// ratings the sample gave are known by the date it wrote, and only what
// people wrote is shown, in their names.
TEST_F(SampleNewAccount, TheSamplesRatingsAreKnownInEveryZoneAStartRunsIn) {
    // Given furthest east and west of UTC, and in the sample's own zone.
    const std::vector<std::string> madeIn = {"Pacific/Kiritimati", "Etc/GMT+12", "Asia/Shanghai"};
    std::vector<std::string> uids, silentNames, writerNames, written;
    for (size_t i = 0; i < madeIn.size(); ++i) {
        SCOPED_TRACE(madeIn[i]);
        inZone(madeIn[i]);
        Value user;
        silentNames.push_back("小周" + std::to_string(i + 1));
        const std::string silent = registerAndSignIn("137666005" + std::to_string(i) + "0", silentNames.back(), &user);
        uids.push_back(user["uid"].stringValue());
        openOrders(silent, uids.back());
        writerNames.push_back("旅客" + std::to_string(i + 1));
        const std::string session = registerAndSignIn("137666005" + std::to_string(i) + "1", writerNames.back(), &user);
        uids.push_back(user["uid"].stringValue());
        openOrders(session, uids.back());
        written.push_back(rate(session, uids.back(), "第" + std::to_string(i + 1) + "天带我们逛了老城区。", "4"));
    }
    const std::vector<std::string> rated = ratedOrdersOf(uids);
    ASSERT_GT(rated.size(), written.size());
    server->stop();
    server.reset();

    for (const std::string zone : {"UTC", "Asia/Tokyo", "America/New_York", "Asia/Kathmandu"}) {
        SCOPED_TRACE("started in " + zone);
        keepAsEarlierVersionDid(rated);
        inZone(zone);
        testing::internal::CaptureStderr();
        start();
        const Public now = publicView();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("sample server: " + std::to_string(rated.size() - written.size()) + " ratings the sample gave"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("and 3 ratings people wrote on them as public"), std::string::npos) << said;
        EXPECT_EQ(now.profileCount, 18);
        EXPECT_EQ(now.rowCount, 18);
        EXPECT_EQ(now.all.count(), 18u);
        for (const auto& name : silentNames) EXPECT_FALSE(namesAnyone(now.all, name)) << name;
        for (const auto& name : writerNames) {
            size_t found = 0;
            for (const auto& c : now.all.items()) found += c["com_creatorName"] == name;
            EXPECT_EQ(found, 1u) << name;
        }
        server->stop();
        server.reset();
    }

    // As the version before this one left it, started in another zone than
    // the orders were given in: every rating public, and noted so. Judged again.
    keepRatingsAs(
        rated,
        [](const Value& r) {
            Value out = r;
            out.set("public", true);
            return out;
        },
        "true");
    inZone("Asia/Tokyo");
    start();
    const Public now = publicView();
    EXPECT_EQ(now.profileCount, 18);
    EXPECT_EQ(now.all.count(), 18u);
    for (const auto& name : silentNames) EXPECT_FALSE(namesAnyone(now.all, name)) << name;
    const Value kept = world()["orders"];
    for (const auto& id : rated) {
        const bool mine = std::find(written.begin(), written.end(), id) != written.end();
        EXPECT_EQ(kept[id]["comments"][size_t(0)]["public"], Value(mine)) << id;
    }
}

// A rating on a sample order whose days can no longer be read, which tell
// whether the sample dated it: its mark stands as it was kept.
TEST_F(SampleNewAccount, ARatingsMarkStandsWhereItsOrderCannotTellWhoWroteIt) {
    Value user;
    const std::string silent = registerAndSignIn("13766600060", "小周", &user);
    openOrders(silent, user["uid"].stringValue());
    // The trip the sample rated with guide 1001, dated by the day after it.
    std::string tripId;
    for (const auto& id : ratedOrdersOf({user["uid"].stringValue()})) {
        const Value o = world()["orders"][id];
        if (tripId.empty() && o["guideUid"] == "1001" && o["dates"].count() && o["comments"][size_t(0)]["com_imgs"] == "")
            tripId = id;
    }
    ASSERT_FALSE(tripId.empty());
    server->stop();
    server.reset();
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "kept public" : "kept given");
        damage(tripId, [&](Value& o) {
            o.set("dates", Value::array({"someday"}));
            Value rating = o["comments"][size_t(0)];
            rating.set("public", shown);
            o.set("comments", Value::array({rating}));
        });
        {
            plat::Database db;
            ASSERT_TRUE(db.open(folder.path() + "/world/" + sample::SampleWorld::kStoreFile));
            ASSERT_TRUE(db.run("DELETE FROM records WHERE kind = 'meta' AND key = 'givenRatings'", {}));
        }
        start();
        EXPECT_EQ(publicView().profileCount, shown ? 16 : 15);
        EXPECT_EQ(world()["orders"][tripId]["comments"][size_t(0)]["public"], Value(shown));
        server->stop();
        server.reset();
    }
}

// Registered on the screens against the sample world and signed in, the
// person's own data show no sex chosen, and the chooser ticks none.
class SampleNewAccountScreens : public accounttest::AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        sample = std::make_unique<sample::SampleServer>(0, sample::SampleServer::PortPolicy::Exact, sampleFolder.path());
        plat::Bundle::main().set("baseUrl", sample->hostPort());
    }
    void TearDown() override {
        plat::RunLoop::main().waitIdle(30);
        AccountFixture::TearDown();
        sample.reset();
    }
    void shot(const std::string& name) {
        if (const char* dir = std::getenv("SAMPLE_SHOTS")) driver.screenshot(std::string(dir) + "/" + name + ".png");
    }
    testsupport::TempDir sampleFolder;
    std::unique_ptr<sample::SampleServer> sample;
};

TEST_F(SampleNewAccountScreens, ARegisteredPersonsDataShowNoSexChosen) {
    const std::string phone = "13766600021", password = "abc_123";
    storeCountry(Value::object({{"shortCode", "CN"}, {"code", "86"}, {"chinese", "中国"}, {"english", "China"}}));
    browsing->needLogin();
    settle();
    tap(plat::ViewQuery::tagged(3507));  // 快速注册
    settle();
    ASSERT_TRUE(top<YTNewRegisterViewController>());
    typeInto(plat::ViewQuery::tagged(3603), phone);
    tap(plat::ViewQuery::tagged(3604));  // the code
    settle();
    typeInto(plat::ViewQuery::tagged(3605), sample::kSmsCode);
    tap(plat::ViewQuery::tagged(3607));
    tap(plat::ViewQuery::tagged(3610));
    settle();
    auto step2 = top<YTRegister_PwdViewController>();
    ASSERT_TRUE(step2);
    for (const auto& field : {step2->passwrodTxt, step2->pwdTxt}) {
        driver.tap(field);
        driver.type(password, field);
    }
    tap(plat::ViewQuery::text("完成注册"));
    idle();
    advance(0.6);
    advance(0.5);
    settle();
    ASSERT_TRUE(top<YTNewLogonViewController>());
    typeInto(plat::ViewQuery::tagged(3504), phone);
    typeInto(plat::ViewQuery::tagged(3505), password);
    tap(plat::ViewQuery::tagged(3506));
    idle();
    advance(0.6);
    settle();
    ASSERT_TRUE(net::SignedInState::isSignedIn());
    EXPECT_EQ(net::SignedInState::userField("user_id"), phone);

    // 我的 → 编辑个人资料.
    auto data = std::make_shared<YTEditDataViewController>();
    mainStack->pushViewController(data, false);
    settle();
    ASSERT_TRUE(data->sexLab);
    EXPECT_EQ(data->sexLab->text(), "");
    EXPECT_EQ(data->sexLab->placeholder, "请设置性别");
    EXPECT_EQ(data->ageLab->text(), "");
    EXPECT_EQ(data->ageLab->placeholder, "请设置出生日期");
    shot("sample-new-account-data");
    tap(plat::ViewQuery::tagged(YTEditDataViewController::kFirstRowTag + 5));
    settle();
    ASSERT_TRUE(top<YTEdit_SexViewController>());
    EXPECT_TRUE(find(plat::ViewQuery::text("男")));
    EXPECT_FALSE(find(plat::ViewQuery::id("xzxb_main_pic_gx"))) << "neither is ticked";
    shot("sample-new-account-sex");
}

}  // namespace
