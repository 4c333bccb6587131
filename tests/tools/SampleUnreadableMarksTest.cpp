// The sample world's own marks and books damaged as a failing disk damages
// them: one bit of the record flipped while the server was stopped (SQLite's
// own check still passes). Each costs only itself. A mark that cannot be read
// (an account's sample orders made, the sample guide's work made, a code
// redeemed, the note of the ratings repair) counts as set, so nothing is made
// twice; a book that cannot be read (a sequence, a list's order) goes on under
// a key of its own, so nothing it numbers or orders is refused; no list is
// refused ("1200", "保存失败") and every order is listed as before; the record
// stays byte for byte as it was damaged.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SampleData.h"
#include "SampleWorld.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/store/Database.h"
#include "support/SampleKeptWorld.h"
#include "support/SampleWorldCalls.h"

using plat::Value;

namespace {

constexpr const char* kGuideUid = "1001";

class SampleUnreadableMarks : public testsupport::SampleWorldCalls {
protected:
    std::string dir() const { return folder.path() + "/world"; }
    std::string preparedDir() const { return folder.path() + "/prepared"; }
    std::string storePath() const { return dir() + "/" + sample::SampleWorld::kStoreFile; }

    // What a person is shown of orders: each list by its name, the ids it shows.
    using Shown = std::map<std::string, std::set<std::string>>;

    static std::set<std::string> idsOfRows(const Value& body) {
        std::set<std::string> ids;
        auto rows = [&](const Value& list) {
            for (const auto& r : list.items()) ids.insert(r["id"].stringValue());
        };
        if (body.isArray()) rows(body);
        for (const auto& [k, list] : body.members()) rows(list);
        return ids;
    }
    // The order ids of a list page ("订单 <id>" heads each row).
    static std::set<std::string> idsOfPage(const std::string& page) {
        std::set<std::string> ids;
        const std::string head = "订单 ";
        for (size_t at = page.find(head); at != std::string::npos; at = page.find(head, at + 1)) {
            size_t end = at + head.size();
            while (end < page.size() && page[end] >= '0' && page[end] <= '9') ++end;
            ids.insert(page.substr(at + head.size(), end - at - head.size()));
        }
        return ids;
    }
    // Every list of the account's orders, both generations', and those of
    // its guide's side when it is the guide; each answered, none refused.
    Shown lists(const std::string& uid, const std::string& session, bool guideSide = false) {
        Shown out;
        const std::string tabs = guideSide ? "/Guide15/queryServerOrder" : "/personal/queryOrderList";
        for (int tab = 0; tab < 3; ++tab) {
            const auto page = fetch(tabs + "?uid=" + uid + "&tabIndex=" + std::to_string(tab), session);
            EXPECT_EQ(page.status, 200) << tabs << " " << tab;
            EXPECT_EQ(page.body.find("保存失败"), std::string::npos) << tabs << " " << tab << ": " << page.body;
            out[tabs + " " + std::to_string(tab)] = idsOfPage(page.body);
        }
        struct Call {
            const char* path;
            const char* type;
        };
        const std::vector<Call> calls =
            guideSide ? std::vector<Call>{{"/order/guide/list", ""}, {"/order/guide/travel/list", ""}, {"/seline/guide/list", ""}}
                      : std::vector<Call>{{"/order/list", "1"}, {"/order/list", "2"}, {"/order/list", "3"},
                                          {"/order/list", "4"}, {"/order/willgo/list", ""}, {"/seline/list", "0"},
                                          {"/seline/list", "1"}};
        for (const auto& c : calls) {
            Value args = Value::object({{"pageNo", "1"}, {"pageSize", "100"}});
            if (*c.type) args.set("type", c.type);
            const Value answer = post(c.path, args, session);
            EXPECT_EQ(answer["errCode"], "0000") << c.path << " " << c.type << ": " << answer.toJson();
            out[std::string(c.path) + " " + c.type] = idsOfRows(answer["respBody"]);
        }
        return out;
    }
    // What the sample guide's own pages show of his work: his free-travel lines and moments.
    std::pair<size_t, size_t> guidesWork(const std::string& guide) {
        const std::string page = fetch("/arealine/guide/all/list?guide_uid=" + std::string(kGuideUid), guide).body;
        EXPECT_EQ(page.find("保存失败"), std::string::npos) << page;
        size_t lines = 0;
        for (size_t at = page.find("<h3>"); at != std::string::npos; at = page.find("<h3>", at + 1)) ++lines;
        const Value moments = post("/userphoto/query/type1", Value::object(), guide);
        EXPECT_EQ(moments["errCode"], "0000") << moments.toJson();
        return {lines, moments["respBody"].count()};
    }
    // The kept orders by buyer, read with the server stopped.
    std::map<std::string, size_t> ordersByBuyer() {
        std::map<std::string, size_t> out;
        const Value world = testsupport::keptWorld(dir());
        for (const auto& [id, o] : world["orders"].members()) ++out[o["buyer"].stringValue()];
        return out;
    }

    std::string row(const std::string& kind, const std::string& key) {
        plat::Database db;
        EXPECT_TRUE(db.open(storePath()));
        auto st = db.prepare("SELECT json FROM records WHERE kind = ? AND key = ?");
        st.bind(1, kind);
        st.bind(2, key);
        return st.step() ? std::string(st.textView(0)) : std::string();
    }
    std::vector<std::string> keysOf(const std::string& kind) {
        plat::Database db;
        EXPECT_TRUE(db.open(storePath()));
        auto st = db.prepare("SELECT key FROM records WHERE kind = ? ORDER BY key");
        st.bind(1, kind);
        std::vector<std::string> out;
        while (st.step()) out.emplace_back(st.textView(0));
        return out;
    }
    // One bit of the record's first byte flipped, so it is no JSON of its kind; what it holds then.
    std::string flipABit(const std::string& kind, const std::string& key) {
        std::string json = row(kind, key);
        EXPECT_FALSE(json.empty()) << kind << "/" << key;
        if (json.empty()) return json;
        json[0] = char(json[0] ^ 0x40);
        EXPECT_FALSE(Value::parse(json).has_value()) << json;
        plat::Database db;
        EXPECT_TRUE(db.open(storePath()));
        EXPECT_TRUE(db.run("UPDATE records SET json = ? WHERE kind = ? AND key = ?", {json, kind, key}));
        return json;
    }

    // The world every case starts from: the sample traveller looked at
    // every list of his orders (his sample orders of both generations are
    // made), the sample guide at his own work and orders, a code redeemed.
    void prepare() {
        traveller = session(sample::kTravellerPhone);
        guide = session(sample::kGuidePhone);
        shownTraveller = lists(sample::kTravellerUid, traveller);
        shownGuide = lists(kGuideUid, guide, true);
        work = guidesWork(guide);
        ASSERT_EQ(post("/ticket/activte", Value::object({{"ticket_pwd", "YTTX2024"}}), traveller)["errCode"], "0000");
        coupons = couponCount();
        server->stop();
        server.reset();
        kept = ordersByBuyer();
        ASSERT_GT(kept[sample::kTravellerUid], 15u);
        std::filesystem::copy(dir(), preparedDir(), std::filesystem::copy_options::recursive);
    }
    void restorePrepared() {
        if (server) server->stop();
        server.reset();
        std::filesystem::remove_all(dir());
        std::filesystem::copy(preparedDir(), dir(), std::filesystem::copy_options::recursive);
    }
    std::string session(const std::string& phone) {
        logIn(phone);
        return lastCookie;
    }
    // The coupons the traveller's coupon list shows.
    size_t couponCount() {
        const std::string page = fetch("/ticket/jsp/all?uid=" + std::string(sample::kTravellerUid), traveller).body;
        size_t n = 0;
        for (size_t at = page.find("class=\"coupon\""); at != std::string::npos; at = page.find("class=\"coupon\"", at + 1)) ++n;
        return n;
    }
    static size_t linesWith(const std::string& said, const std::string& text) {
        size_t n = 0;
        for (const auto& line : plat::componentsSeparatedBy(said, "\n")) n += line.find(text) != std::string::npos;
        return n;
    }

    // A case: the record damaged, then what draws on it besides the lists,
    // and what that changed, seen again after a restart.
    struct Case {
        std::string kind, key;
        std::function<void()> alsoDrawn, keptAfter;
    };
    // The record damaged in a world as prepared; a start names it once; every
    // list shows what it showed, before and after a restart; what draws on
    // it is answered as it would be without the damage; nothing is made twice
    // and the record stays as it was damaged.
    void check(const Case& c) {
        SCOPED_TRACE(c.kind + "/" + c.key);
        restorePrepared();
        newBuyers.clear();
        const std::string damaged = flipABit(c.kind, c.key);
        testing::internal::CaptureStderr();
        start();
        post("/properties/static", Value::object());  // the world is set up on the server's thread
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(linesWith(said, c.kind + "/" + c.key + " cannot be read"), 1u) << said;
        std::pair<size_t, size_t> workNow = work;
        for (const bool restarted : {false, true}) {
            SCOPED_TRACE(restarted ? "after a restart" : "after the damage");
            traveller = session(sample::kTravellerPhone);
            guide = session(sample::kGuidePhone);
            EXPECT_EQ(lists(sample::kTravellerUid, traveller), shownTraveller);
            // The guide's side: every order it showed, and only new ones besides.
            const Shown served = lists(kGuideUid, guide, true);
            for (const auto& [list, ids] : shownGuide)
                for (const auto& id : ids) EXPECT_EQ(served.count(list) ? served.at(list).count(id) : 0u, 1u) << list << " " << id;
            EXPECT_EQ(guidesWork(guide), workNow);
            if (!restarted && c.alsoDrawn) {
                c.alsoDrawn();
                workNow = guidesWork(guide);
            }
            if (restarted && c.keptAfter) c.keptAfter();
            start();
        }
        server->stop();
        server.reset();
        EXPECT_EQ(row(c.kind, c.key), damaged) << "left as it was damaged";
        auto now = ordersByBuyer();
        for (const auto& [buyer, n] : kept) EXPECT_EQ(now[buyer], n) << "the orders of " << buyer;
        for (const auto& buyer : newBuyers) EXPECT_EQ(now[buyer], kept[sample::kTravellerUid]) << "the orders of " << buyer;
        EXPECT_EQ(now.size(), kept.size() + newBuyers.size()) << "no other buyer's";
    }

    // A new account signs in and looks at its lists: every sample order is
    // made once, numbered apart from every other, and listed.
    void aNewAccountLooks() {
        newPhone = "137555" + std::to_string(100 + ++accountsMade) + "01";
        registerAccount(newPhone);
        const Value me = logIn(newPhone);
        const std::string uid = me["respBody"]["user"]["uid"].stringValue();
        ASSERT_FALSE(uid.empty());
        EXPECT_EQ(kept.count(uid), 0u) << "a number no account holds";
        newShown = lists(uid, lastCookie);
        std::set<std::string> listed;
        for (int tab = 0; tab < 3; ++tab)
            for (const auto& id : newShown["/personal/queryOrderList " + std::to_string(tab)]) listed.insert(id);
        EXPECT_EQ(listed.size(), kept[sample::kTravellerUid]) << "each sample order once";
        for (const auto& [list, ids] : shownTraveller)
            for (const auto& id : ids) EXPECT_EQ(listed.count(id), 0u) << "no number held twice: " << id;
        newBuyers.insert(uid);
    }
    // After a restart, it is shown the same and nothing is made again.
    void theNewAccountLooksAgain() {
        const Value me = logIn(newPhone);
        EXPECT_EQ(lists(me["respBody"]["user"]["uid"].stringValue(), lastCookie), newShown);
    }

    std::string traveller, guide;
    Shown shownTraveller, shownGuide;
    std::pair<size_t, size_t> work;
    size_t coupons = 0;
    std::map<std::string, size_t> kept;
    std::set<std::string> newBuyers;
    int accountsMade = 0;
    std::string newPhone;
    Shown newShown;
};

// The marks of what the world did once: an account's sample orders of both
// generations, the sample guide's own work, a code redeemed, and the note
// that the ratings earlier versions kept were judged.
TEST_F(SampleUnreadableMarks, AMarkThatCannotBeReadCountsAsSetAndRefusesNoList) {
    prepare();
    const std::vector<Case> cases = {
        {"seeded", std::string(sample::kTravellerUid) + "/earlier", nullptr},
        {"seeded", std::string(sample::kTravellerUid) + "/guide", nullptr},
        {"seeded", std::string(sample::kTravellerUid) + "/line", nullptr},
        {"seeded", std::string(kGuideUid) + "/firstGuideWork", nullptr},
        {"usedCodes", "YTTX2024",
         [&] {
             const Value again = post("/ticket/activte", Value::object({{"ticket_pwd", "YTTX2024"}}), traveller);
             EXPECT_EQ(again["errCode"], "0302") << again.toJson();
             EXPECT_EQ(couponCount(), coupons) << "not given twice";
             EXPECT_EQ(post("/ticket/activte", Value::object({{"ticket_pwd", "YTTX0099"}}), traveller)["errCode"], "0000");
             EXPECT_EQ(couponCount(), coupons + 1);
         }},
        {"meta", "givenRatings", nullptr},
    };
    for (const auto& c : cases) check(c);
}

// The world's books: each of its sequences, and the order of its featured
// lines and of its guides. A new account, its sign-in and its sample orders
// draw numbers, a guide's new free-travel line too; the sample guide removes
// a featured line; an applicant is approved as a guide at a sign-in.
TEST_F(SampleUnreadableMarks, ABookThatCannotBeReadGoesOnUnderAKeyOfItsOwn) {
    prepare();
    std::vector<Case> cases;
    const std::vector<std::string> sequences = keysOf("counters");
    for (const char* drawn : {"uid", "session", "order", "freeTravelLine"})
        EXPECT_NE(std::find(sequences.begin(), sequences.end(), drawn), sequences.end()) << drawn;
    for (const auto& name : sequences)
        cases.push_back({"counters", name,
                         [&] {
                             aNewAccountLooks();
                             const Value line = Value::object({{"line_title", "新线路"}, {"line_content", "老街"}, {"day", "1"},
                                                               {"line_detail", Value::array({Value::array({"老街"})})},
                                                               {"price", R"({"price":["300"]})"}});
                             ASSERT_EQ(post("/arealine/add", line, guide)["errCode"], "0000");
                             EXPECT_EQ(guidesWork(guide).first, work.first + 1);
                         },
                         [&] { theNewAccountLooksAgain(); }});
    // The guide's own web session, as the program hands his pages.
    const std::string time = "20260501120000";
    const std::string web = Value::object({{"md5", plat::md5Hex(std::string(kGuideUid) + time +
                                                                plat::Bundle::main().string("webSessionSalt"))},
                                           {"random", "1234"},
                                           {"time", time},
                                           {"uid", kGuideUid},
                                           {"isJFLogin", "true"}})
                                .toJson();
    const std::string linesPage = "/pages/wap/page/app/guide-manage-line.jsp?accid=" + std::string(kGuideUid);
    auto linesShown = [&] {
        const std::string after = fetch(linesPage, guide).body;
        EXPECT_EQ(after.find("2006"), std::string::npos) << "the line removed";
        EXPECT_NE(after.find("2011"), std::string::npos) << "his other lines stay";
    };
    cases.push_back({"listOrder", "lines",
                     [&] {
                         const std::string page =
                             fetch(linesPage + "&remove=2006&session=" + plat::percentEncode(web), guide).body;
                         EXPECT_EQ(page.find("保存失败"), std::string::npos) << page;
                         linesShown();
                     },
                     linesShown});
    std::string approvedUid;
    auto aGuide = [&] {
        EXPECT_EQ(post("/city/guide/lijiyuding?guide_id=" + approvedUid, Value::object())["errCode"], "0000");
    };
    cases.push_back({"listOrder", "guides",
                     [&] {
                         const std::string phone = "13755520001";
                         registerAccount(phone);
                         const std::string mine = session(phone);
                         ASSERT_EQ(post("/personal/savewapuser", application(mine), mine)["errCode"], "0000");
                         const Value approved = logIn(phone);
                         EXPECT_EQ(approved["respBody"]["user"]["guide_status"], "11");
                         approvedUid = approved["respBody"]["user"]["uid"].stringValue();
                         aGuide();
                     },
                     aGuide});
    for (const auto& c : cases) check(c);
}

// A store removed under the running server while a mark, a book and the
// note cannot be read: the new store the next change writes holds each of
// them as it was damaged, and the book goes on under its key of its own.
TEST_F(SampleUnreadableMarks, ANewStoreCarriesWhatCannotBeReadAsItWas) {
    prepare();
    restorePrepared();
    const std::vector<std::pair<std::string, std::string>> damagedAt = {
        {"seeded", std::string(sample::kTravellerUid) + "/earlier"}, {"counters", "uid"}, {"meta", "givenRatings"}};
    std::map<std::pair<std::string, std::string>, std::string> damaged;
    for (const auto& at : damagedAt) damaged[at] = flipABit(at.first, at.second);
    start();
    post("/properties/static", Value::object());  // the world is set up on the server's thread
    testsupport::removeStore(dir());
    aNewAccountLooks();
    start();
    traveller = session(sample::kTravellerPhone);
    EXPECT_EQ(lists(sample::kTravellerUid, traveller), shownTraveller);
    theNewAccountLooksAgain();
    server->stop();
    server.reset();
    for (const auto& [at, json] : damaged) EXPECT_EQ(row(at.first, at.second), json) << at.first << "/" << at.second;
    EXPECT_FALSE(row("counters", "uid#2").empty());
    auto now = ordersByBuyer();
    for (const auto& [buyer, n] : kept) EXPECT_EQ(now[buyer], n) << "the orders of " << buyer;
    for (const auto& buyer : newBuyers) EXPECT_EQ(now[buyer], kept[sample::kTravellerUid]) << "the orders of " << buyer;
}

}  // namespace
