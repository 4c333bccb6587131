// The sample world's store with one 4096-byte block damaged, as a failing
// disk would: the records' top page, a leaf, garbage inside a leaf, the tail
// of the last page. Every record on another page comes back as it was kept:
// the traveller's sign-in goes on with no lapse, the paid order stays paid,
// the lines waiting for the guide arrive and the guide's history is there.
// Damage done while the server runs costs nothing the run answered "0000".

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SampleData.h"
#include "SampleWorld.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Value.h"
#include "platform/store/Database.h"
#include "support/RelayCalls.h"
#include "support/SampleOrderCalls.h"
#include "support/StderrLines.h"

using plat::Value;

namespace {

const std::string kTravellerId = std::string("yt") + sample::kTravellerUid;
const std::string kGuideId = "xiaojiu1001";
constexpr size_t kBlock = 4096;

enum class Site { RecordsTopPage, Leaf, GarbageInLeaf, LastPageTail, SchemaRows };
struct DamageCase {
    Site site;
    const char* name;
};

using Key = std::pair<std::string, std::string>;

using testsupport::StderrLines;

class DamagedStore : public testsupport::SampleOrderCalls {
protected:
    // The server ended, its store closed: everything it wrote is in the file itself.
    void end() {
        server->stop();
        server.reset();
    }
    std::string storePath() const { return folder.path() + "/world/" + sample::SampleWorld::kStoreFile; }

    Value relay(const std::string& path, const std::string& token, const Value& body) {
        return Value::parse(testsupport::relayCall(host, path, token, body.toJson()).body).value_or(Value());
    }
    std::string relayLogin(const std::string& account) {
        return relay("/im/login", {}, Value::object({{"account", account}, {"password", plat::md5Hex("123456")}, {"device", account}}))
            ["token"].stringValue();
    }
    bool say(const std::string& token, const std::string& to, const std::string& id, const std::string& words) {
        return relay("/im/send", token,
                     Value::object({{"message", Value::object({{"id", id},
                                                               {"to", to},
                                                               {"bodies", Value::array({Value::object({{"kind", 1}, {"text", words}})})}})}}))
            ["ok"]
            .boolValue();
    }
    // Every event waiting for the account, a poll's page at a time; `taken`
    // (when given) the last one's number, so a poll after it passes them all.
    std::set<std::string> waitingFor(const std::string& token, int64_t* taken = nullptr) {
        std::set<std::string> ids;
        int64_t since = 0;
        for (int page = 0; page < 100; ++page) {
            const Value events = relay("/im/poll", token, Value::object({{"since", since}, {"wait", 0}}))["events"];
            if (events.count() == 0) break;
            for (const auto& e : events.items()) {
                ids.insert(e["message"]["id"].stringValue());
                since = std::max<int64_t>(since, e["seq"].intValue());
            }
        }
        if (taken) *taken = since;
        return ids;
    }
    std::string checkedRegistration(const std::string& phone) {
        EXPECT_EQ(post("/regist/getCode", Value::object({{"phone", phone}, {"phoneType", "86"}}))["errCode"], "0000");
        const std::string registering = lastCookie;
        EXPECT_EQ(post("/regist/15/validCode", Value::object({{"phone", phone}, {"phoneType", "86"}, {"code", sample::kSmsCode}}),
                       registering)["errCode"],
                  "0000");
        return registering;
    }
    bool registered(const std::string& phone) {
        return post("/regist/registpwd", Value::object({{"pwd", "abc123"}}), checkedRegistration(phone))["errCode"] == "0000";
    }

    // Every row, (kind, key) -> its JSON text.
    std::map<Key, std::string> rows() {
        std::map<Key, std::string> out;
        plat::Database db;
        EXPECT_TRUE(db.openReadOnly(storePath()));
        auto st = db.prepare("SELECT kind, key, json FROM records");
        while (st.step()) out[{st.text(0), st.text(1)}] = st.text(2);
        return out;
    }
    std::string fileBytes() {
        std::ifstream in(storePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static size_t pageSize(const std::string& file) {
        const size_t n = (size_t(uint8_t(file[16])) << 8) | uint8_t(file[17]);
        return n == 1 ? 65536 : n;
    }
    // The pages (from 1) on which a row's cell starts: its kind, key and the
    // start of its JSON stand together there. A stale copy on a free page counts too.
    static std::set<size_t> pagesOf(const std::string& file, size_t page, const Key& k, const std::string& json) {
        const std::string cell = k.first + k.second + json.substr(0, 24);
        std::set<size_t> out;
        for (size_t at = file.find(cell); at != std::string::npos; at = file.find(cell, at + 1)) out.insert(at / page + 1);
        return out;
    }
    void overwrite(size_t at, const std::string& bytes) {
        std::fstream f(storePath(), std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(f.good());
        f.seekp(std::streamoff(at));
        f.write(bytes.data(), std::streamsize(bytes.size()));
    }
    static std::string garbage() {
        std::string g(kBlock, '\0');
        uint32_t x = 2463534242u;
        for (auto& c : g) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            c = char(x);
        }
        return g;
    }
    std::string startSaying() {
        StderrLines capture;
        start();
        post("/properties/static", Value::object());
        return capture.text();
    }
    std::string endSaying() {
        StderrLines capture;
        end();
        return capture.text();
    }
    // The leaf pages each row's cell starts on, and the rows of each page.
    struct Layout {
        size_t page = 0, pages = 0;
        std::map<Key, std::set<size_t>> where;
        std::map<size_t, std::vector<Key>> held;
    };
    Layout layout(const std::map<Key, std::string>& of) {
        Layout l;
        const std::string file = fileBytes();
        l.page = pageSize(file);
        l.pages = file.size() / l.page;
        for (const auto& [k, json] : of) {
            l.where[k] = pagesOf(file, l.page, k, json);
            for (size_t p : l.where[k]) l.held[p].push_back(k);
        }
        return l;
    }
    bool isLeaf(size_t p, const Layout& l) {
        const std::string file = fileBytes();
        return p > 1 && p <= l.pages && uint8_t(file[(p - 1) * l.page]) == 0x0d;
    }
};

class SampleStoreDamage : public DamagedStore, public ::testing::WithParamInterface<DamageCase> {};
class SampleStoreDamageWhileRunning : public DamagedStore {};
using SampleStoreRowids = DamagedStore;

TEST_P(SampleStoreDamage, EveryRecordOnAnotherPageComesBackAsItWasKept) {
    // A world with something of everything: accounts, sign-ins, a paid
    // order, lines each way, lines waiting for the guide.
    const std::string traveller = signInToBook();
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(registered("1371234" + std::to_string(1000 + i)));
    ASSERT_EQ(fetch("/personal/queryOrderList?uid=" + std::string(sample::kTravellerUid) + "&tabIndex=0", traveller).status, 200);
    const std::string paid = paidOrder(traveller, 12);
    ASSERT_FALSE(paid.empty());
    const std::string t = relayLogin(kTravellerId), g = relayLogin(kGuideId);
    ASSERT_FALSE(t.empty());
    ASSERT_FALSE(g.empty());
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(say(t, kGuideId, "t" + std::to_string(i), "你好 " + std::to_string(i)));
        ASSERT_TRUE(say(g, kTravellerId, "g" + std::to_string(i), "欢迎 " + std::to_string(i)));
    }
    int64_t seen = 0;
    EXPECT_EQ(waitingFor(g, &seen).size(), 30u);
    relay("/im/poll", g, Value::object({{"since", seen}, {"wait", 0}}));  // passed by the guide's phone, which then stops
    const std::set<std::string> waiting = {"w1", "w2", "w3"};
    for (const auto& id : waiting) ASSERT_TRUE(say(t, kGuideId, id, "还在吗"));
    end();

    const std::map<Key, std::string> before = rows();
    std::string file = fileBytes();
    const size_t page = pageSize(file), pages = file.size() / page;
    ASSERT_GE(pages, 4u);
    std::map<Key, std::set<size_t>> where;
    for (const auto& [k, json] : before) where[k] = pagesOf(file, page, k, json);
    // What the road reads: a leaf the test damages holds none of it.
    auto roadRow = [&](const Key& k) {
        return (k.first == "accounts" && k.second == sample::kTravellerUid) || (k.first == "orders" && k.second == paid) ||
               k.first == "sessions" || k.first == "relayEvents" || k.first == "meta";
    };
    size_t damaged = 0;  // the page, from 1
    size_t at = 0;
    std::string bytes(kBlock, '\0');
    switch (GetParam().site) {
        case Site::RecordsTopPage: {
            plat::Database db;
            ASSERT_TRUE(db.openReadOnly(storePath()));
            auto st = db.prepare("SELECT rootpage FROM sqlite_master WHERE name = 'records'");
            ASSERT_TRUE(st.step());
            damaged = size_t(st.integer(0));
            ASSERT_EQ(uint8_t(file[(damaged - 1) * page]), 0x05) << "the records' top page is an inner page";
            at = (damaged - 1) * page;
            break;
        }
        case Site::Leaf:
        case Site::GarbageInLeaf: {
            std::map<size_t, size_t> held;  // page -> rows starting on it
            std::set<size_t> road;
            for (const auto& [k, on] : where) {
                for (size_t p : on) ++held[p];
                if (roadRow(k)) road.insert(on.begin(), on.end());
            }
            for (const auto& [p, n] : held)
                if (p > 1 && uint8_t(file[(p - 1) * page]) == 0x0d && !road.count(p) && n >= 2) {
                    damaged = p;
                    break;
                }
            ASSERT_NE(damaged, 0u) << "a leaf with none of the road's rows";
            at = (damaged - 1) * page + (GetParam().site == Site::Leaf ? 0 : page / 2);
            if (GetParam().site == Site::GarbageInLeaf) bytes = garbage();
            break;
        }
        case Site::LastPageTail:
            damaged = pages;
            at = file.size() - kBlock;
            break;
        case Site::SchemaRows:
            // The first page's last block: the rows naming the tables, so no page is known as the records'.
            damaged = 1;
            at = page - kBlock;
            break;
    }
    ASSERT_NO_FATAL_FAILURE(overwrite(at, bytes));
    // The rows whose cells stood in the block itself are the ones that may be lost.
    auto mayBeLost = [&](const Key& k) { return where[k].count(damaged) > 0 || where[k].empty(); };

    const std::string said = startSaying();
    EXPECT_NE(said.find("gave back"), std::string::npos) << said;
    EXPECT_NE(said.find("carried into a fresh store"), std::string::npos) << said;

    // The road, as far as its rows were elsewhere.
    const bool travellerKept = !mayBeLost({"accounts", sample::kTravellerUid});
    if (travellerKept) {
        const Value list = post("/personal/queryOrderdetail", Value::object({{"order_id", paid}}), traveller);
        bool sessionKept = true;
        for (const auto& [k, on] : where)
            if (k.first == "sessions" && on.count(damaged)) sessionKept = false;
        if (sessionKept) EXPECT_EQ(list["errCode"], "0000") << "no lapse: " << list.toJson();
        EXPECT_EQ(logIn(sample::kTravellerPhone)["errCode"], "0000");
    }
    if (!mayBeLost({"orders", paid})) {
        const Value result = post("/order15/getPayResult", Value::object({{"order_id", paid}}), (logIn(sample::kTravellerPhone), lastCookie));
        EXPECT_EQ(result["errCode"], "0000") << "still paid: " << result.toJson();
    }
    const std::string g2 = relayLogin(kGuideId);
    ASSERT_FALSE(g2.empty());
    const std::set<std::string> arrived = waitingFor(g2);
    for (const auto& id : waiting) {
        bool kept = true;
        for (const auto& [k, on] : where)
            if (k.first == "relayEvents" && before.at(k).find("\"" + id + "\"") != std::string::npos && on.count(damaged)) kept = false;
        if (kept) EXPECT_TRUE(arrived.count(id)) << id;
    }
    size_t history = 0;
    for (const auto& [k, json] : before)
        if (k.first == "relayHistory" && !mayBeLost(k)) ++history;
    const std::string guide = (logIn(sample::kGuidePhone), lastCookie);
    const Value synced = post("/hx/hisMessage", Value::object(), guide)["respBody"];
    // Those whose cells stood in the block may be lost; the rest are there.
    EXPECT_GE(synced["accept_msg"].count() + synced["send_msg"].count(), history);
    EXPECT_GE(history, GetParam().site == Site::LastPageTail ? 30u : 60u);
    end();

    // Every record on another page, as it was kept.
    const std::map<Key, std::string> after = rows();
    size_t lost = 0;
    for (const auto& [k, json] : before) {
        if (k.first == "meta" || k.first == "sessions" || k.first == "relaySessions" || k.first == "counters" ||
            k.first == "relaySeqs" || k.first == "phones" || k.first == "relayEvents")
            continue;  // noted again by this start's own calls; the events arrived (above) and went
        auto now = after.find(k);
        if (mayBeLost(k)) {
            lost += now == after.end();
            continue;
        }
        if (now == after.end()) {
            ADD_FAILURE() << k.first << "/" << k.second << " lost";
            continue;
        }
        // A receipt names its event's number, which a queue whose sequence was lost is given afresh.
        auto read = [&](const std::string& text) {
            Value v = Value::parse(text).value_or(Value());
            if (k.first == "relaySent" && v.isObject()) v.set("seq", 0);
            return v.toJson();
        };
        if (k.first == "accounts" || k.first == "orders" || k.first.rfind("relay", 0) == 0)
            EXPECT_EQ(read(now->second), read(json)) << k.first << "/" << k.second;
    }
    if (GetParam().site == Site::RecordsTopPage || GetParam().site == Site::SchemaRows)
        EXPECT_EQ(lost, 0u) << "that page holds no record";
    for (const auto& [k, json] : before)
        if (k.first == "counters" && !mayBeLost(k) && after.count(k))
            EXPECT_GE(Value::parse(after.at(k)).value_or(Value()).intValue(), Value::parse(json).value_or(Value()).intValue()) << k.second;
}

INSTANTIATE_TEST_SUITE_P(Blocks, SampleStoreDamage,
                         ::testing::Values(DamageCase{Site::RecordsTopPage, "RecordsTopPage"}, DamageCase{Site::Leaf, "Leaf"},
                                           DamageCase{Site::GarbageInLeaf, "GarbageInLeaf"},
                                           DamageCase{Site::LastPageTail, "LastPageTail"},
                                           DamageCase{Site::SchemaRows, "SchemaRows"}),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// A block of a leaf zeroed while the server runs, then more changes, each
// answered "0000": at the next start every one of them is there, those
// whose records stood on the damaged page included.
TEST_F(SampleStoreDamageWhileRunning, NothingAnsweredOkIsLost) {
    std::vector<std::string> phones;
    for (int i = 0; i < 16; ++i) {
        phones.push_back("1371235" + std::to_string(1000 + i));
        ASSERT_TRUE(registered(phones.back()));
    }
    end();
    const std::map<Key, std::string> before = rows();
    const Layout l = layout(before);
    size_t damaged = 0;
    for (const auto& [p, keys] : l.held)
        if (isLeaf(p, l) && std::any_of(keys.begin(), keys.end(), [](const Key& k) { return k.first == "accounts"; })) {
            damaged = p;
            break;
        }
    ASSERT_NE(damaged, 0u) << "a leaf holding accounts";
    size_t onIt = 0;
    for (const auto& k : l.held.at(damaged)) onIt += k.first == "accounts";

    start();
    post("/properties/static", Value::object());
    ASSERT_NO_FATAL_FAILURE(overwrite((damaged - 1) * l.page, std::string(kBlock, '\0')));
    std::vector<std::string> later;
    for (int i = 0; i < 4; ++i) {
        later.push_back("1371236" + std::to_string(1000 + i));
        ASSERT_TRUE(registered(later.back())) << "answered 0000";
    }
    const std::string said = endSaying();
    EXPECT_NE(said.find("found damaged while running"), std::string::npos) << said;

    start();
    for (const auto* list : {&phones, &later})
        for (const auto& phone : *list) {
            const Value signIn = logIn(phone, "abc123");
            EXPECT_EQ(signIn["errCode"], "0000") << phone << " " << signIn.toJson();
        }
    EXPECT_EQ(logIn(sample::kTravellerPhone)["errCode"], "0000");
    EXPECT_GE(onIt, 1u);
}

// A store an earlier version kept without rowids (whose pages no page
// reader reads) is given them at the start, every record as it was.
TEST_F(SampleStoreRowids, AStoreKeptWithoutRowidsIsGivenThemWithEveryRecord) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(registered("1371237" + std::to_string(1000 + i)));
    end();
    {
        plat::Database db;
        ASSERT_TRUE(db.open(storePath()));
        ASSERT_TRUE(db.exec("BEGIN"));
        ASSERT_TRUE(db.exec("CREATE TABLE earlier (kind TEXT NOT NULL, key TEXT NOT NULL, json TEXT NOT NULL, "
                            "PRIMARY KEY (kind, key)) WITHOUT ROWID"));
        ASSERT_TRUE(db.exec("INSERT INTO earlier SELECT kind, key, json FROM records"));
        ASSERT_TRUE(db.exec("DROP TABLE records"));
        ASSERT_TRUE(db.exec("ALTER TABLE earlier RENAME TO records"));
        ASSERT_TRUE(db.exec("COMMIT"));
    }
    const std::map<Key, std::string> before = rows();
    start();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(logIn("1371237" + std::to_string(1000 + i), "abc123")["errCode"], "0000");
    end();
    {
        plat::Database db;
        ASSERT_TRUE(db.openReadOnly(storePath()));
        auto st = db.prepare("SELECT sql FROM sqlite_master WHERE name = 'records'");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.text(0).find("WITHOUT ROWID"), std::string::npos) << st.text(0);
    }
    const std::map<Key, std::string> after = rows();
    for (const auto& [k, json] : before)
        if (k.first == "accounts" || k.first == "orders") EXPECT_EQ(after.count(k) ? after.at(k) : "", json) << k.second;
}

}  // namespace
