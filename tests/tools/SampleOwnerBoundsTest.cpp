// What one guide keeps of each kind it adds to is bounded at what its screens
// offer (DoorBounds.h, kOwnerBounds): an addition at the bound is taken, one
// past it refused with the kind's message and nothing of it kept; a guide
// full of one kind still adds the others, and other guides are not touched.
// A featured line added is written as its own record alone, whatever other
// guides' lines the world holds, and keeps its place across a restart.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DoorBounds.h"
#include "SampleData.h"
#include "SampleWorld.h"
#include "WorldRecords.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/store/Database.h"
#include "support/SampleKeptWorld.h"
#include "support/SampleWorldCalls.h"

using plat::Value;
using sample::Owned;

namespace {

class SampleOwnerBounds : public testsupport::SampleWorldCalls {
protected:
    Value kept() { return testsupport::keptWorld(folder.path() + "/world"); }
    std::string keptRecords() {
        Value k = kept();
        k.remove("uploads");
        return k.toJson();
    }
    // The traveller, approved as a guide with nothing of its own yet.
    std::string newGuide() {
        std::string s = signIn(sample::kTravellerPhone);
        EXPECT_EQ(post("/personal/savewapuser", application(s), s)["errCode"], "0000");
        s = signIn(sample::kTravellerPhone);
        return s;
    }
    std::string signIn(const std::string& phone) {
        logIn(phone);
        return lastCookie;
    }
    // A multipart post of the form fields and `files` small files, as the moments screen sends them.
    Value postFiles(const std::string& path, const std::string& session, int files) {
        plat::HttpRequest req;
        req.method = "POST";
        req.url = host + path;
        req.headers = {{"Content-Type", "multipart/form-data; boundary=XYZ"}};
        for (int i = 0; i < files; ++i)
            req.body += "--XYZ\r\nContent-Disposition: form-data; name=\"file" + std::to_string(i) +
                        "\"; filename=\"m.jpg\"\r\n\r\nmoment\r\n";
        req.body += "--XYZ--\r\n";
        return Value::parse(send(req, session).body).value_or(Value());
    }

    struct Kind {
        const char* what;
        Owned kind;
        size_t most;                                                    // what the screens offer
        std::function<Value(const std::string& session, int i)> add;  // the i-th addition's answer
        std::function<size_t(const std::string& uid)> held;           // what the guide keeps now
    };

    std::vector<Kind> kinds(const std::string& picture) {
        auto countIn = [](const Value& list, const char* field, const std::string& uid) {
            size_t n = 0;
            for (const auto& e : list.isArray() ? list.items() : Value::Array())
                n += e[field].stringValue() == uid;
            return n;
        };
        return {
            {"services", Owned::Services, 50,
             [this](const std::string& s, int i) {
                 return post("/service15/addService", Value::object({{"serviceType", "51"},
                                                                     {"serviceTitle", "陪游" + std::to_string(i)},
                                                                     {"serviceContent", "一天"},
                                                                     {"status", "1"}}),
                             s);
             },
             [this](const std::string& uid) { return kept()["offers"][uid].count(); }},
            {"featured lines", Owned::FeaturedLines, 50,
             [this](const std::string& s, int i) {
                 return post("/choiceManage/addGame",
                             Value::object({{"game_title", "线路" + std::to_string(i)}, {"game_content", "老街"},
                                            {"cover_img", ""}, {"game_img", ""}, {"game_day", "1"},
                                            {"game_prices", R"({"price":["666"]})"}}),
                             s);
             },
             [this, countIn](const std::string& uid) { return countIn(kept()["lines"], "userID", uid); }},
            {"custom policies", Owned::CustomPolicies, 20,
             [this](const std::string& s, int i) {
                 return post("/backorder/add",
                             Value::object({{"name", "政策" + std::to_string(i)},
                                            {"backorder", Value::array({"30,100", "10,50", "1,10"})}}),
                             s);
             },
             [this](const std::string& uid) { return kept()["customPolicies"][uid].count(); }},
            {"line spots", Owned::LineSpots, 50,
             [this, picture](const std::string& s, int i) {
                 return post("/choiceManage/addScenic",
                             Value::object({{"scenic_title", "景点" + std::to_string(i)}, {"scenic_img", picture}}), s);
             },
             [this](const std::string& uid) {
                 return post("/choiceManage/getScenics", Value::object({{"accID", uid}}))["respBody"]["scenics"].count();
             }},
            {"own tags", Owned::OwnTags, 50,
             [this](const std::string& s, int i) {
                 return post("/guidetig/add", Value::object({{"content", "标签" + std::to_string(i)}}), s);
             },
             [this](const std::string& uid) {
                 size_t n = 0;
                 const Value tags = kept()["guideTags"];
                 for (const auto& [id, t] : tags.members()) n += t["owner"].stringValue() == uid;
                 return n;
             }},
            {"line editor tags", Owned::LineTags, 50,
             [this](const std::string& s, int i) {
                 return post("/choiceManage/addTig", Value::object({{"content", "线路标签" + std::to_string(i)}}), s);
             },
             [this](const std::string& uid) {
                 const Value own = kept()["lineTags"][uid];
                 return own.count() > 6 ? own.count() - 6 : 0;  // beside the pool's six first tags
             }},
            {"free-travel lines", Owned::FreeTravelLines, 50,
             [this](const std::string& s, int i) {
                 return post("/arealine/add",
                             Value::object({{"line_title", "自由行" + std::to_string(i)}, {"line_content", "一日"},
                                            {"day", "1"}, {"line_detail", Value::array({Value::array({"浅草寺"})})},
                                            {"price", R"({"price":["800.00","1400.00","1900.00"]})"}}),
                             s);
             },
             [this](const std::string& uid) {
                 const std::string page = fetch("/arealine/guide/all/list?guide_uid=" + uid).body;
                 size_t n = 0;
                 for (size_t at = page.find("data-cmd=\"sendDataFromClient\""); at != std::string::npos;
                      at = page.find("data-cmd=\"sendDataFromClient\"", at + 1))
                     ++n;
                 return n;
             }},
            {"moments", Owned::Moments, 12,
             [this](const std::string& s, int) { return postFiles("/userphoto/set/type1", s, 1); },
             [this](const std::string&) {
                 return post("/userphoto/query/type1", Value::object(), momentsSession)["respBody"].count();
             }},
            // A new passport is a change its owner is told of: its notice waits
            // (the test's server hands none to the relay, as a full queue refuses them).
            {"waiting notices", Owned::WaitingNotices, 100,
             [this](const std::string& s, int i) {
                 return post("/personal/upPasPort?agent=A",
                             Value::object({{"uid", passportUid},
                                            {"realName", "云小途"},
                                            {"idcardurl", upload(s, "passport page " + std::to_string(i))},
                                            {"iconurl", upload(s, "portrait")}}),
                             s);
             },
             [this](const std::string& uid) {
                 size_t n = 0;
                 const Value outbox = kept()["noticeOutbox"];
                 for (const auto& [key, notice] : outbox.members()) n += notice["owner"].stringValue() == uid;
                 return n;
             }},
        };
    }
    std::string momentsSession, passportUid = sample::kTravellerUid;
};

// Each kind in turn fills to its bound and is refused one more; by then the
// kinds before it are full, and its additions are taken all the same.
TEST_F(SampleOwnerBounds, EachKindTakesItsBoundAndRefusesOneMoreKeepingNothing) {
    sample::SampleServer::Settings held;
    held.holdNotices = true;
    start(held);
    const std::string guide = newGuide();
    momentsSession = guide;
    const std::string picture = upload(guide, "spot picture");
    const std::string uid = sample::kTravellerUid;
    const auto table = kinds(picture);
    ASSERT_EQ(table.size(), sample::kOwnerBounds.size()) << "every kind of the table is tried";
    for (const auto& k : table) {
        SCOPED_TRACE(k.what);
        const sample::OwnerBound& bound = sample::ownerBound(k.kind);
        ASSERT_EQ(bound.most, k.most);
        EXPECT_NE(std::string(bound.msg).find(std::to_string(k.most)), std::string::npos) << bound.msg;
        const size_t start = k.held(uid);
        ASSERT_LT(start, k.most);
        for (size_t i = start; i < k.most; ++i) {
            const Value answer = k.add(guide, int(i));
            ASSERT_EQ(answer["errCode"], "0000") << "addition " << i + 1 << ": " << answer.toJson();
        }
        ASSERT_EQ(k.held(uid), k.most) << "the last one at the bound is kept";
        const std::string before = keptRecords();
        const Value past = k.add(guide, int(k.most));
        EXPECT_EQ(past["errCode"], "0001") << past.toJson();
        EXPECT_EQ(past["msg"], bound.msg);
        EXPECT_EQ(k.held(uid), k.most) << "nothing of the refused addition is kept";
        EXPECT_EQ(keptRecords(), before);
    }

    // Another guide is held to its own bounds alone: it adds one of each.
    const std::string other = signIn(sample::kGuidePhone);
    momentsSession = other;
    passportUid = "1001";
    const std::string otherPicture = upload(other, "another spot");
    for (const auto& k : kinds(otherPicture)) {
        SCOPED_TRACE(k.what);
        const Value answer = k.add(other, 1000);
        EXPECT_EQ(answer["errCode"], "0000") << answer.toJson();
    }
}

// A refused call that also removes moments removes none of them.
TEST_F(SampleOwnerBounds, ARefusedMomentsCallRemovesNothing) {
    const std::string guide = newGuide();
    momentsSession = guide;
    for (int i = 0; i < 12; ++i) ASSERT_EQ(postFiles("/userphoto/set/type1", guide, 1)["errCode"], "0000");
    const Value mine = post("/userphoto/query/type1", Value::object(), guide)["respBody"];
    ASSERT_EQ(mine.count(), 12u);
    plat::HttpRequest req;
    req.method = "POST";
    req.url = host + "/userphoto/set/type1";
    req.headers = {{"Content-Type", "multipart/form-data; boundary=XYZ"}};
    req.body = "--XYZ\r\nContent-Disposition: form-data; name=\"delids\"\r\n\r\n" + mine[size_t(0)]["id"].stringValue() +
               "\r\n";
    for (int i = 0; i < 2; ++i)
        req.body += "--XYZ\r\nContent-Disposition: form-data; name=\"file" + std::to_string(i) +
                    "\"; filename=\"m.jpg\"\r\n\r\nmoment\r\n";
    req.body += "--XYZ--\r\n";
    const Value answer = Value::parse(send(req, guide).body).value_or(Value());
    EXPECT_EQ(answer["errCode"], "0001") << answer.toJson();
    EXPECT_EQ(post("/userphoto/query/type1", Value::object(), guide)["respBody"], mine);
}

// A line a guide adds is written as its own record alone: no other line's
// record nor the featured order is written again. Added lines keep their
// place in the featured order across a restart, after every line the order names.
TEST_F(SampleOwnerBounds, AnAddedLineIsWrittenAloneAndKeepsItsPlaceAcrossARestart) {
    const std::string guide = signIn(sample::kGuidePhone);
    auto ids = [&] {
        std::vector<std::string> out;
        const Value lines = kept()["lines"];
        for (const auto& l : lines.items()) out.push_back(l["id"].stringValue());
        return out;
    };
    // The store's rows of a kind, key -> JSON text, read by a connection of its own.
    auto rows = [&](const char* kind) {
        plat::Database db;
        EXPECT_TRUE(db.open(folder.path() + "/world/" + sample::SampleWorld::kStoreFile));
        std::map<std::string, std::string> out;
        auto st = db.prepare("SELECT key, json FROM records WHERE kind = ?");
        st.bind(1, kind);
        while (st.step()) out[st.text(0)] = st.text(1);
        return out;
    };
    const auto first = ids();
    const auto linesBefore = rows("lines"), orderBefore = rows("listOrder");
    ASSERT_FALSE(orderBefore.empty());
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(post("/choiceManage/addGame",
                       Value::object({{"game_title", "新线路" + std::to_string(i)}, {"game_content", "老街"},
                                      {"cover_img", ""}, {"game_img", ""}, {"game_day", "1"},
                                      {"game_prices", R"({"price":["666"]})"}}),
                       guide)["errCode"],
                  "0000");
    const auto added = ids();
    ASSERT_EQ(added.size(), first.size() + 3);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), added.begin())) << "the earlier lines keep their order";
    EXPECT_EQ(rows("listOrder"), orderBefore);
    auto linesAfter = rows("lines");
    EXPECT_EQ(linesAfter.size(), linesBefore.size() + 3);
    for (const auto& [key, json] : linesBefore) EXPECT_EQ(linesAfter[key], json) << key;

    start();
    EXPECT_EQ(ids(), added);
    const Value lines = post("/choiceManage/getLineInfo", Value::object({{"gameID", added.back()}}), signIn(sample::kGuidePhone));
    EXPECT_EQ(lines["respBody"]["gameInfo"][size_t(0)]["name"], "新线路2") << lines.toJson();
}

// The records one request writes when a list's element is appended or
// changed in place: that element's alone, however long the list.
class WorldRecordList : public ::testing::Test {
protected:
    static Value line(int id, const char* owner) {
        return Value::object({{"id", std::to_string(id)}, {"userID", owner}, {"name", "L" + std::to_string(id)}});
    }
    void fill(int n) {
        Value all = Value::array();
        for (int i = 0; i < n; ++i) all.push(line(900 + i, i % 2 ? "a" : "b"));
        list = all;
        list.settleAll();
    }
    sample::RecordChanges changes() const {
        sample::RecordChanges out;
        list.collect(out);
        return out;
    }
    sample::RecordList list{"lines", "id", true, "userID"};
};

TEST_F(WorldRecordList, AnAppendOrAnEditInPlaceWritesThatElementAlone) {
    fill(1000);
    list.append(line(5000, "c"));
    list.mutableAt(10)->set("name", "changed");
    auto out = changes();
    ASSERT_EQ(out.size(), 2u);
    std::map<std::string, Value> byKey;
    for (const auto& c : out) {
        EXPECT_EQ(c.kind, "lines");
        ASSERT_TRUE(c.value.has_value());
        byKey[c.key] = *c.value;
    }
    EXPECT_EQ(byKey["5000"]["userID"], "c");
    EXPECT_EQ(byKey["910"]["name"], "changed");
    list.settle();
    EXPECT_EQ(list.positionsOf("c"), std::vector<size_t>{1000});
    EXPECT_EQ(list.positionsOf("a").size(), 500u);
    EXPECT_NE(list.find("5000"), nullptr);
    EXPECT_TRUE(changes().empty());
    // An edit that changes nothing writes nothing.
    list.mutableAt(3);
    EXPECT_TRUE(changes().empty());
}

TEST_F(WorldRecordList, AWholeChangeAfterAnAppendWritesTheRightDifference) {
    fill(4);
    list.append(line(2000, "c"));
    list.mutableAt(0)->set("name", "first");
    // Then reached whole: an element removed.
    auto& items = list.mutableItems();
    items.erase(items.begin() + 1);
    std::map<std::string, std::optional<Value>> byKey;
    Value order;
    for (const auto& c : changes()) {
        if (c.kind == "listOrder")
            order = *c.value;
        else
            byKey[c.key] = c.value;
    }
    ASSERT_EQ(byKey.size(), 3u);
    EXPECT_EQ((*byKey["900"])["name"], "first");
    EXPECT_FALSE(byKey["901"].has_value()) << "removed";
    EXPECT_TRUE(byKey["2000"].has_value());
    EXPECT_EQ(order, Value::array({"900", "902", "903", "2000"}));
}

TEST_F(WorldRecordList, AFailedWriteRestoresAppendsAndEdits) {
    fill(3);
    const Value before = list.value();
    list.append(line(2000, "c"));
    list.mutableAt(1)->set("name", "changed");
    list.restore();
    EXPECT_EQ(list.value(), before);
    EXPECT_EQ(list.find("2000"), nullptr);
    EXPECT_TRUE(list.positionsOf("c").empty());
}

// Elements the kept order does not name (appended since it was written)
// follow it in the order of their ids, numbers as numbers.
TEST_F(WorldRecordList, AssembledElementsTheOrderDoesNotNameFollowByTheirIds) {
    std::map<std::string, Value> elements;
    for (const char* id : {"901", "900", "1000", "999", "5x", "10000", "900#2"}) elements[id] = Value::object({{"id", id}});
    const Value list = sample::RecordList::assemble(elements, Value::array({"901", "900"}));
    std::vector<std::string> ids;
    for (const auto& e : list.items()) ids.push_back(e["id"].stringValue());
    EXPECT_EQ(ids, (std::vector<std::string>{"901", "900", "999", "1000", "10000", "5x", "900#2"}));
}

}  // namespace
