// The sample world's store: a change outlives a restart and a call that
// changes nothing writes nothing; a change that cannot be written is answered
// as a failure and leaves the world as it was, said once; an earlier run's
// world is taken in at the first start only and then set aside as it was;
// the sequences never hand out a number a record holds, nor overflow; a
// record of any kind that cannot be read costs no other and is never written
// over; every record is JSON; a store removed or replaced under the running
// server loses nothing answered ok and keeps nothing the world dropped.

#include <gtest/gtest.h>

#include <chrono>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "SampleData.h"
#include "SampleWorld.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Value.h"
#include "platform/store/Database.h"
#include "support/SampleKeptWorld.h"
#include "support/SampleWorldCalls.h"
#include "support/TempDir.h"
#include "support/StderrLines.h"

using plat::Value;

namespace {

class SampleStore : public testsupport::SampleWorldCalls {
protected:
    std::string dir() const { return folder.path() + "/world"; }
    std::string storePath() const { return dir() + "/" + sample::SampleWorld::kStoreFile; }

    // A connection of another process's to the store.
    std::unique_ptr<plat::Database> outside() {
        auto db = std::make_unique<plat::Database>();
        EXPECT_TRUE(db->open(storePath()));
        return db;
    }
    // Changes whenever another connection writes the store.
    static int64_t dataVersion(plat::Database& db) {
        auto st = db.prepare("PRAGMA data_version");
        return st.step() ? st.integer(0) : -1;
    }
    static std::string day(int offset) {
        return plat::formatDate(plat::addDays(plat::currentDate(), offset), "yyyyMMdd");
    }
    std::string session(const std::string& phone, const std::string& password = "123456") {
        logIn(phone, password);
        return lastCookie;
    }
    // The code sent and checked: the session that may set the password.
    std::string checkedRegistration(const std::string& phone) {
        EXPECT_EQ(post("/regist/getCode", Value::object({{"phone", phone}, {"phoneType", "86"}}))["errCode"], "0000");
        const std::string registering = lastCookie;
        EXPECT_EQ(post("/regist/15/validCode",
                       Value::object({{"phone", phone}, {"phoneType", "86"}, {"code", sample::kSmsCode}}), registering)
                      ["errCode"],
                  "0000");
        return registering;
    }
    // A guide order of guide 1001; the whole answer.
    Value book(const std::string& traveller, int inDays) {
        const Value offer = post("/city/guide/lijiyuding?guide_id=1001", Value::object())["respBody"];
        return post("/order15/add",
                    Value::object({{"area_id", offer["guide"]["area_id"]},
                                   {"serve_uid", "1001"},
                                   {"game_num", "2"},
                                   {"service_ids", Value::array({offer["services"][0]["ID"]})},
                                   {"dates", Value::array({day(inDays)})}}),
                    traveller);
    }
    // A restart, and what the server said on stderr until it answers.
    std::string startSaying();
    // The rows of the traveller's unpaid order list.
    size_t unpaidRows(const std::string& traveller) {
        const std::string page =
            fetch("/personal/queryOrderList?uid=" + std::string(sample::kTravellerUid) + "&tabIndex=0", traveller).body;
        size_t rows = 0;
        for (size_t at = page.find("订单 "); at != std::string::npos; at = page.find("订单 ", at + 1)) ++rows;
        return rows;
    }
};

using testsupport::StderrLines;

size_t linesWith(const std::string& text, const std::string& words) {
    size_t n = 0;
    for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) ++n;
    return n;
}

// The kept rows of one kind: key -> JSON text, as the store holds them.
std::map<std::string, std::string> rowsOf(plat::Database& db, const std::string& kind) {
    std::map<std::string, std::string> rows;
    auto st = db.prepare("SELECT key, json FROM records WHERE kind = ?");
    st.bind(1, kind);
    while (st.step()) rows[st.text(0)] = st.text(1);
    return rows;
}

std::string SampleStore::startSaying() {
    StderrLines log;
    start();
    post("/properties/static", Value::object());  // the world is set up on the server's thread
    return log.text();
}

TEST_F(SampleStore, AChangeOutlivesARestartAndACallThatChangesNothingWritesNothing) {
    const std::string traveller = session(sample::kTravellerPhone);
    // The sample orders (and the ratings among them a guide's profile shows)
    // are made at the first look: a change, once.
    ASSERT_EQ(post("/personal/queryOrderdetail", Value::object({{"order_id", orderNumber("770001")}}), traveller)["errCode"], "0000");
    ASSERT_EQ(post("/guide/detail?guide_id=1001", Value::object({{"guide_id", "1001"}}))["errCode"], "0000");
    auto db = outside();
    const int64_t before = dataVersion(*db);
    ASSERT_GE(before, 0);
    struct Read {
        const char* path;
        Value args;
        std::string session;
    } reads[] = {
        {"/guide/detail?guide_id=1001", Value::object({{"guide_id", "1001"}}), ""},
        {"/city/guide/lijiyuding?guide_id=1001", Value::object(), ""},
        {"/personal/disbookdate", Value::object({{"serve_uid", "1001"}}), ""},
        {"/personal/queryOrderdetail", Value::object({{"order_id", orderNumber("770001")}}), traveller},
        {"/ticket/enable/count", Value::object(), traveller},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(post(r.path, r.args, r.session)["errCode"], "0000");
        EXPECT_EQ(dataVersion(*db), before) << "nothing written";
    }
    EXPECT_EQ(fetch("/personal/queryOrderList?uid=" + std::string(sample::kTravellerUid) + "&tabIndex=0", traveller).status,
              200);
    EXPECT_EQ(dataVersion(*db), before) << "nothing written for a page read";

    ASSERT_EQ(post("/personal/userDataUpdate", Value::object({{"nickName", "新名字"}}), traveller)["errCode"], "0000");
    EXPECT_NE(dataVersion(*db), before) << "a change is written before it is answered";
    db.reset();
    start();
    EXPECT_EQ(logIn(sample::kTravellerPhone)["respBody"]["user"]["nickName"], "新名字");
    EXPECT_EQ(post("/personal/queryOrderdetail", Value::object({{"order_id", orderNumber("770001")}}), traveller)["errCode"], "0000")
        << "the session outlived the restart";
}

// Another process holds the store: the change is answered as a failure the
// person sees, and nothing of it stays, in memory or on disk. Once the store
// is free, the same change is kept.
TEST_F(SampleStore, AChangeThatCannotBeWrittenIsAnsweredAsAFailureAndUndone) {
    const std::string traveller = session(sample::kTravellerPhone);
    const std::string nickName = logIn(sample::kTravellerPhone)["respBody"]["user"]["nickName"].stringValue();
    const std::string phone = "13712340000";
    const std::string registering = checkedRegistration(phone);
    const size_t rows = unpaidRows(traveller);
    const size_t kept = testsupport::keptWorld(dir())["orders"].count();

    auto db = outside();
    ASSERT_TRUE(db->exec("BEGIN IMMEDIATE"));
    struct Case {
        const char* what;
        std::function<Value()> change;
    } cases[] = {
        {"a profile change", [&] { return post("/personal/userDataUpdate", Value::object({{"nickName", "丢失"}}), traveller); }},
        {"a registration", [&] { return post("/regist/registpwd", Value::object({{"pwd", "abc123"}}), registering); }},
        {"a booking", [&] { return book(traveller, 30); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Value answer = c.change();
        EXPECT_EQ(answer["errCode"], "1200") << answer.toJson();
        EXPECT_FALSE(answer["msg"].stringValue().empty());
    }
    ASSERT_TRUE(db->rollback());

    // As before the calls, in what the server answers and in what it keeps.
    EXPECT_EQ(logIn(sample::kTravellerPhone)["respBody"]["user"]["nickName"], nickName);
    EXPECT_EQ(post("/login?agent=ABC", Value::object({{"phoneType", "86"}, {"phone", phone}, {"pwd", "abc123"},
                                                      {"type", "plain"}, {"jiguangCode", ""}}))["errCode"],
              "0102");
    EXPECT_EQ(unpaidRows(traveller), rows);
    EXPECT_EQ(testsupport::keptWorld(dir())["orders"].count(), kept);

    for (const auto& c : cases) EXPECT_EQ(c.change()["errCode"], "0000") << c.what;
    EXPECT_EQ(unpaidRows(traveller), rows + 1);
    start();
    EXPECT_EQ(logIn(phone, "abc123")["respBody"]["user"]["user_id"], phone);
    EXPECT_EQ(logIn(sample::kTravellerPhone)["respBody"]["user"]["nickName"], "丢失");
}

// A store that cannot be opened is left as it is; what the server answers
// from memory it still answers, and every change is refused: signing in
// hands out no session.
TEST_F(SampleStore, AStoreThatCannotBeOpenedRefusesEveryChange) {
    server->stop();
    server.reset();
    std::filesystem::remove_all(dir());
    ASSERT_TRUE(plat::makeDirectories(dir()));
    const std::string nowhere = folder.path() + "/missing/" + sample::SampleWorld::kStoreFile;
    ASSERT_EQ(::symlink(nowhere.c_str(), storePath().c_str()), 0);
    start();
    EXPECT_EQ(post("/city/guide/lijiyuding?guide_id=1001", Value::object())["errCode"], "0000");
    lastCookie = "kept";
    const Value signIn = post("/login?agent=ABC", Value::object({{"phoneType", "86"}, {"phone", sample::kTravellerPhone},
                                                                  {"pwd", "123456"}, {"type", "plain"}, {"jiguangCode", ""}}));
    EXPECT_EQ(signIn["errCode"], "1200") << signIn.toJson();
    EXPECT_EQ(lastCookie, "") << "no session handed out";
    EXPECT_EQ(post("/regist/getCode", Value::object({{"phone", "13712340001"}, {"phoneType", "86"}}))["errCode"], "1200");
    std::error_code ec;
    EXPECT_EQ(std::filesystem::read_symlink(storePath(), ec).string(), nowhere);
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/missing"));
}

// An earlier run's world (on another port) is taken in whole at the first
// start, its addresses on this run's port, and the file is then set aside
// byte for byte; it is never read again, neither once the store is made nor
// when the store is removed while the server is stopped.
TEST_F(SampleStore, AnEarlierRunsWorldIsTakenInOnceAndSetAsideAsItWas) {
    std::string traveller = session(sample::kTravellerPhone);
    ASSERT_EQ(post("/personal/userDataUpdate", Value::object({{"nickName", "旧名字"}}), traveller)["errCode"], "0000");
    const Value booked = book(traveller, 20);
    const std::string id = booked["respBody"]["order"]["id"].stringValue();
    ASSERT_FALSE(id.empty()) << booked.toJson();
    server->stop();
    // Kept as a server of before kept it, on port 1.
    std::string text = testsupport::keptWorld(dir()).toJson();
    const std::string was = host + "/", other = "http://127.0.0.1:1/";
    for (size_t at = text.find(was); at != std::string::npos; at = text.find(was, at + other.size()))
        text.replace(at, was.size(), other);
    Value earlier = Value::parse(text).value_or(Value());
    earlier.set("host", "http://127.0.0.1:1");
    ASSERT_TRUE(testsupport::keepAsEarlierRun(dir(), earlier));
    std::string before;
    ASSERT_TRUE(plat::readFile(dir() + "/world.json", before, size_t(1) << 30));

    start();
    EXPECT_EQ(logIn(sample::kTravellerPhone)["respBody"]["user"]["nickName"], "旧名字");
    const Value detail = post("/personal/queryOrderdetail", Value::object({{"order_id", id}}), traveller);
    ASSERT_EQ(detail["errCode"], "0000") << "the session and the order were taken in";
    EXPECT_EQ(detail["respBody"]["ls"]["icon"].stringValue().rfind(host + "/pic/", 0), 0u)
        << detail["respBody"]["ls"]["icon"].stringValue();
    std::string after;
    EXPECT_FALSE(plat::fileExists(dir() + "/world.json"));
    ASSERT_TRUE(plat::readFile(dir() + "/world.json" + sample::SampleWorld::kTakenInSuffix, after, size_t(1) << 30));
    EXPECT_EQ(after, before);

    // A change made now stays; the file, edited, is not read again.
    traveller = lastCookie;
    ASSERT_EQ(post("/personal/userDataUpdate", Value::object({{"nickName", "新名字"}}), traveller)["errCode"], "0000");
    server->stop();
    Value edited = earlier;
    Value accounts = edited["accounts"];
    for (auto& a : accounts.mutableItems()) {
        Value user = a["user"];
        user.set("nickName", "文件里的名字");
        a.set("user", user);
    }
    edited.set("accounts", accounts);
    ASSERT_TRUE(plat::writeFileAtomically(dir() + "/world.json", edited.toJson(), 0600));
    start();
    EXPECT_EQ(logIn(sample::kTravellerPhone)["respBody"]["user"]["nickName"], "新名字");
    server->stop();
    plat::removeFile(dir() + "/world.json");

    // The store removed while the server is stopped: the world starts from
    // the sample, and the world taken in before stays set aside.
    testsupport::removeStore(dir());
    const std::string said = startSaying();
    EXPECT_EQ(linesWith(said, "taken in"), 0u) << said;
    EXPECT_NE(logIn(sample::kTravellerPhone)["respBody"]["user"]["nickName"], "旧名字");
    EXPECT_TRUE(plat::fileExists(dir() + "/world.json" + sample::SampleWorld::kTakenInSuffix));
}

// Five accounts registered after the sample's; the record of the second is
// damaged (not JSON, or JSON of another shape). It is named in the log,
// kept aside as it was and rebuilt from its number index; every other
// account keeps its own record through a registration and two restarts.
TEST_F(SampleStore, OneAccountThatCannotBeReadCostsNoOtherItsRecord) {
    const std::string damages[] = {"{\"phone\":\"1371", "[]", "5"};
    int round = 0;
    for (const std::string& damage : damages) {
        SCOPED_TRACE(damage);
        std::vector<std::string> phones;
        for (int i = 0; i < 5; ++i) {
            phones.push_back("137123" + std::to_string(10 + round) + "0" + std::to_string(i) + "0");
            ASSERT_EQ(post("/regist/registpwd", Value::object({{"pwd", "abc123"}}), checkedRegistration(phones.back()))
                          ["errCode"],
                      "0000");
        }
        ++round;
        std::map<std::string, std::string> uids;
        for (const auto& phone : phones) uids[phone] = logIn(phone, "abc123")["respBody"]["user"]["uid"].stringValue();
        server->stop();
        std::string damagedKey;
        {
            auto db = outside();
            for (const auto& [key, json] : rowsOf(*db, "accounts"))
                if (json.find("\"" + phones[1] + "\"") != std::string::npos) damagedKey = key;
            ASSERT_FALSE(damagedKey.empty());
            ASSERT_TRUE(db->run("UPDATE records SET json = ? WHERE kind = 'accounts' AND key = ?", {damage, damagedKey}));
        }
        const std::string said = startSaying();
        EXPECT_EQ(linesWith(said, "accounts/" + damagedKey + " cannot be read"), 1u) << said;

        const std::string another = "137123" + std::to_string(10 + round) + "999";
        ASSERT_EQ(post("/regist/registpwd", Value::object({{"pwd", "abc123"}}), checkedRegistration(another))["errCode"],
                  "0000");
        start();
        for (size_t i = 0; i < phones.size(); ++i) {
            const Value signIn = post("/login?agent=ABC", Value::object({{"phoneType", "86"}, {"phone", phones[i]},
                                                                          {"pwd", "abc123"}, {"type", "plain"},
                                                                          {"jiguangCode", ""}}));
            EXPECT_EQ(signIn["errCode"], "0000") << phones[i] << " " << signIn.toJson();
            EXPECT_EQ(signIn["respBody"]["user"]["uid"], uids[phones[i]]) << phones[i];
            EXPECT_EQ(signIn["respBody"]["user"]["user_id"], phones[i]);
        }
        EXPECT_EQ(logIn(another, "abc123")["respBody"]["user"]["user_id"], another);
        EXPECT_EQ(logIn(sample::kTravellerPhone)["respBody"]["user"]["uid"], sample::kTravellerUid);
        server->stop();
        auto db = outside();
        // Its number and password were kept apart: it is rebuilt, its record as it was kept aside.
        EXPECT_EQ(rowsOf(*db, "aside")["accounts/" + damagedKey], Value(damage).toJson()) << "kept as it was";
        db.reset();
        start();
    }
}

// One bit of the traveller's own account record flipped while the server
// was stopped (its opening brace: the record is no JSON), its number index
// kept, lost or damaged too, and in the last case its password hash as well.
// Where its number and password are still held, the account is rebuilt under
// its own uid: it signs in, its orders and name are there, and the record as
// it was is kept aside byte for byte. Where the password is lost, the sign-in
// says the account cannot be read now (never "未注册") and no new account
// takes the number, through a restart too.
TEST_F(SampleStore, AnAccountWhoseRecordCannotBeReadIsRebuiltOrItsNumberStaysItsOwn) {
    const std::string traveller = session(sample::kTravellerPhone);
    const size_t unpaid = unpaidRows(traveller);
    ASSERT_GT(unpaid, 0u);
    const std::string name = logIn(sample::kTravellerPhone)["respBody"]["user"]["nickName"].stringValue();
    ASSERT_FALSE(name.empty());
    const std::string uid = sample::kTravellerUid, phone = sample::kTravellerPhone;
    enum class Index { Kept, Lost, Damaged };
    struct Case {
        const char* name;
        Index index;
        bool passwordLost;
    } cases[] = {
        {"number index kept", Index::Kept, false},
        {"number index damaged", Index::Damaged, false},
        {"number index lost (an earlier version's store)", Index::Lost, false},
        {"number index and password lost", Index::Lost, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->stop();
        std::string damaged, json;
        {
            auto db = outside();
            json = rowsOf(*db, "accounts")[uid];
            ASSERT_FALSE(json.empty());
            ASSERT_EQ(rowsOf(*db, "phones").count(phone), 1u) << "every account's number is indexed apart";
            damaged = json;
            damaged[0] = char(damaged[0] ^ 0x01);
            if (c.passwordLost) {
                const size_t at = damaged.find("\"passwordMd5\":\"");
                ASSERT_NE(at, std::string::npos);
                char& first = damaged[at + 15];
                first = char(first ^ 0x40);
            }
            ASSERT_TRUE(db->run("UPDATE records SET json = ? WHERE kind = 'accounts' AND key = ?", {damaged, uid}));
            if (c.index == Index::Lost) ASSERT_TRUE(db->run("DELETE FROM records WHERE kind = 'phones' AND key = ?", {phone}));
            if (c.index == Index::Damaged)
                ASSERT_TRUE(db->run("UPDATE records SET json = substr(json, 2) WHERE kind = 'phones' AND key = ?", {phone}));
        }
        const std::string said = startSaying();
        EXPECT_EQ(linesWith(said, "accounts/" + uid + " cannot be read"), 1u) << said;
        auto signInAnswer = [&] {
            return post("/login?agent=ABC", Value::object({{"phoneType", "86"}, {"phone", phone}, {"pwd", "123456"},
                                                           {"type", "plain"}, {"jiguangCode", ""}}));
        };
        const Value signIn = signInAnswer();
        const Value code = post("/regist/getCode", Value::object({{"phone", phone}, {"phoneType", "86"}}));
        EXPECT_EQ(code["errCode"], "0104") << code.toJson();
        if (!c.passwordLost) {
            EXPECT_EQ(linesWith(said, "account " + uid + " of number " + phone + " cannot be read; it is rebuilt"), 1u) << said;
            ASSERT_EQ(signIn["errCode"], "0000") << signIn.toJson();
            EXPECT_EQ(signIn["respBody"]["user"]["uid"], uid);
            EXPECT_EQ(signIn["respBody"]["user"]["nickName"], name) << "what of its profile still reads";
            EXPECT_EQ(unpaidRows(session(phone)), unpaid) << "its orders are its own again";
            EXPECT_EQ(code["msg"], "该手机号已注册");
            server->stop();
            auto db = outside();
            EXPECT_EQ(rowsOf(*db, "aside")["accounts/" + uid], Value(damaged).toJson()) << "kept as it was";
            EXPECT_EQ(Value::parse(rowsOf(*db, "phones")[phone]).value_or(Value())["uid"], uid);
            // Its text was whole but for its first byte: every part of it reads again.
            const Value was = Value::parse(json).value_or(Value()), now = Value::parse(rowsOf(*db, "accounts")[uid]).value_or(Value());
            for (const char* part : {"user", "services", "favouriteLines", "coupons", "points", "passwordMd5"})
                EXPECT_EQ(now[part].toJson(), was[part].toJson()) << part;
            db.reset();
            start();
            continue;
        }
        EXPECT_EQ(signIn["errCode"], "0114") << signIn.toJson();
        EXPECT_EQ(signIn["msg"], sample::SampleWorld::kAccountUnread);
        EXPECT_NE(code["msg"].stringValue().find("无法读取"), std::string::npos) << code.toJson();
        EXPECT_EQ(linesWith(said, "cannot be read nor rebuilt (its password is not known)"), 1u) << said;
        // Through a restart, and a store written anew, the number stays its own.
        server->stop();
        {
            auto db = outside();
            EXPECT_EQ(rowsOf(*db, "accounts")[uid], damaged) << "left as it was";
        }
        start();
        EXPECT_EQ(signInAnswer()["msg"], sample::SampleWorld::kAccountUnread);
        EXPECT_EQ(post("/regist/getCode", Value::object({{"phone", phone}, {"phoneType", "86"}}))["errCode"], "0104");
        EXPECT_EQ(logIn(sample::kGuidePhone)["errCode"], "0000") << "no other account is touched";
    }
}

// A store of the earlier form (accounts kept by position, the address mark a
// raw byte) loads with every account and is kept again under the accounts'
// uids, as JSON throughout, nothing lost.
TEST_F(SampleStore, AStoreOfTheEarlierFormLoadsWholeAndIsKeptUnderTheNewKeys) {
    std::vector<std::string> phones = {"13712340101", "13712340102", "13712340103"};
    for (const auto& phone : phones)
        ASSERT_EQ(post("/regist/registpwd", Value::object({{"pwd", "abc123"}}), checkedRegistration(phone))["errCode"],
                  "0000");
    const std::string traveller = session(sample::kTravellerPhone);
    ASSERT_EQ(post("/personal/userDataUpdate", Value::object({{"nickName", "旧的样子"}}), traveller)["errCode"], "0000");
    server->stop();
    const Value was = testsupport::keptWorld(dir());
    size_t marked = 0;
    {
        auto db = outside();
        ASSERT_TRUE(db->exec("BEGIN"));
        int position = 0;
        for (const auto& [key, json] : rowsOf(*db, "accounts")) {
            char earlier[11];
            std::snprintf(earlier, sizeof earlier, "%010d", position++);
            ASSERT_TRUE(db->run("DELETE FROM records WHERE kind = 'accounts' AND key = ?", {key}));
            ASSERT_TRUE(db->run("INSERT INTO records (kind, key, json) VALUES ('accounts', ?, ?)", {std::string(earlier), json}));
        }
        ASSERT_TRUE(db->exec("UPDATE records SET json = replace(json, '\\u0024{host}', char(1))"));
        ASSERT_TRUE(db->exec("COMMIT"));
        auto st = db->prepare("SELECT count(*) FROM records WHERE instr(json, char(1)) > 0");
        ASSERT_TRUE(st.step());
        marked = size_t(st.integer(0));
    }
    ASSERT_GT(marked, 10u);

    start();
    for (const auto& phone : phones) EXPECT_EQ(logIn(phone, "abc123")["respBody"]["user"]["user_id"], phone);
    const Value me = logIn(sample::kTravellerPhone)["respBody"]["user"];
    EXPECT_EQ(me["nickName"], "旧的样子");
    EXPECT_EQ(me["icon"].stringValue().rfind(host + "/pic/", 0), 0u) << me["icon"].stringValue();
    server->stop();
    const Value now = testsupport::keptWorld(dir());
    ASSERT_EQ(now["accounts"].count(), was["accounts"].count());
    for (size_t i = 0; i < was["accounts"].count(); ++i)
        for (const char* key : {"phone", "passwordMd5", "favouriteLines", "coupons"})
            EXPECT_EQ(now["accounts"][i][key], was["accounts"][i][key]) << key;
    auto db = outside();
    const auto accounts = rowsOf(*db, "accounts");
    EXPECT_EQ(accounts.size(), was["accounts"].count());
    for (const auto& [key, json] : accounts)
        EXPECT_EQ(Value::parse(json).value_or(Value())["user"]["uid"].stringValue(), key) << json;
    auto st = db->prepare("SELECT count(*) FROM records WHERE json_valid(json) = 0");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(0), 0);
}

// Every record is JSON to any reader (SQLite's json_valid), in a fresh world
// and in one used: an upload, a booking, a registration and a nickname that
// holds a NUL character and a text that reads like the address mark, both
// kept as they were sent.
TEST_F(SampleStore, EveryKeptRecordIsJson) {
    post("/properties/static", Value::object());  // the fresh world is set up and kept
    auto notJson = [&] {
        auto db = outside();
        std::vector<std::string> bad;
        auto st = db->prepare("SELECT kind || '/' || key FROM records WHERE json_valid(json) = 0");
        while (st.step()) bad.push_back(st.text(0));
        auto all = db->prepare("SELECT count(*) FROM records");
        EXPECT_TRUE(all.step());
        EXPECT_GT(all.integer(0), 50);
        return bad;
    };
    EXPECT_EQ(notJson(), std::vector<std::string>()) << "a fresh world";

    const std::string traveller = session(sample::kTravellerPhone);
    EXPECT_FALSE(upload(traveller, "picture bytes").empty());
    ASSERT_EQ(book(traveller, 25)["errCode"], "0000");
    ASSERT_EQ(post("/regist/registpwd", Value::object({{"pwd", "abc123"}}), checkedRegistration("13712340201"))["errCode"],
              "0000");
    const std::string nickName = std::string("小\0云", 7), address = "\\u0024{host}/pic 和 ";
    ASSERT_EQ(post("/personal/userDataUpdate", Value::object({{"nickName", nickName}, {"address", address + host + "/pic"}}),
                   traveller)
                  ["errCode"],
              "0000");
    EXPECT_EQ(notJson(), std::vector<std::string>()) << "a used world";

    start();
    const Value me = logIn(sample::kTravellerPhone)["respBody"]["user"];
    EXPECT_EQ(me["nickName"].stringValue(), nickName);
    EXPECT_EQ(me["address"].stringValue(), address + host + "/pic") << "the address on this run's port";
}

// The store's file removed (with its journal) or a folder put in its place
// while the server runs: a change after it is kept, or refused as the failure
// 1200; what was answered ok is there after a restart.
TEST_F(SampleStore, AStoreRemovedOrReplacedUnderTheRunningServerKeepsWhatWasAnsweredOk) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> replace;
    } cases[] = {
        {"removed", [](const std::string& path) { testsupport::removeStore(std::filesystem::path(path).parent_path()); }},
        {"a folder in its place",
         [](const std::string& path) {
             testsupport::removeStore(std::filesystem::path(path).parent_path());
             std::filesystem::create_directory(path);
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string traveller = session(sample::kTravellerPhone);
        const std::string before = "改前" + std::to_string(++n), after = "改后" + std::to_string(n);
        ASSERT_EQ(post("/personal/userDataUpdate", Value::object({{"nickName", before}}), traveller)["errCode"], "0000");
        c.replace(storePath());
        const Value changed = post("/personal/userDataUpdate", Value::object({{"nickName", after}}), traveller);
        const std::string code = changed["errCode"].stringValue();
        EXPECT_TRUE(code == "0000" || code == "1200") << changed.toJson();
        const std::string phone = "1371234030" + std::to_string(n);
        const Value registered =
            post("/regist/registpwd", Value::object({{"pwd", "abc123"}}), checkedRegistration(phone));
        start();
        EXPECT_EQ(logIn(sample::kTravellerPhone)["respBody"]["user"]["nickName"], code == "0000" ? after : before);
        if (registered["errCode"] == "0000") EXPECT_EQ(logIn(phone, "abc123")["respBody"]["user"]["user_id"], phone);
        EXPECT_EQ(post("/personal/queryOrderdetail", Value::object({{"order_id", orderNumber("770001")}}), traveller)["errCode"],
                  code == "0000" ? "0000" : "0107")
            << "the session kept with the world";
    }
}

// A damaged store is set aside and the world starts from the sample: the
// earlier run's world.json, taken in at the folder's first start, is not
// taken in again, and the log says which happened.
TEST_F(SampleStore, AnEarlierRunsWorldIsTakenInAtTheFirstStartOnly) {
    server->stop();
    Value earlier = testsupport::keptWorld(dir());
    Value accounts = earlier["accounts"];
    for (auto& a : accounts.mutableItems())
        if (a["phone"] == sample::kTravellerPhone) {
            Value user = a["user"];
            user.set("nickName", "文件里的名字");
            a.set("user", user);
        }
    earlier.set("accounts", accounts);
    ASSERT_TRUE(testsupport::keepAsEarlierRun(dir(), earlier));
    std::string said = startSaying();
    EXPECT_EQ(linesWith(said, "world.json is taken in"), 1u) << said;
    EXPECT_EQ(linesWith(said, "set aside as"), 1u) << said;
    EXPECT_EQ(logIn(sample::kTravellerPhone)["respBody"]["user"]["nickName"], "文件里的名字");
    server->stop();
    server.reset();

    // Put back by hand beside a store that is then damaged.
    ASSERT_TRUE(plat::writeFileAtomically(dir() + "/world.json", earlier.toJson(), 0600));
    ASSERT_TRUE(plat::writeFileAtomically(storePath(), std::string(8192, 'x'), 0600));
    said = startSaying();
    EXPECT_EQ(linesWith(said, "taken in"), 1u) << said;
    EXPECT_EQ(linesWith(said, "is not taken in again"), 1u) << said;
    EXPECT_NE(logIn(sample::kTravellerPhone)["respBody"]["user"]["nickName"], "文件里的名字");
}

// The disk is full (no file may grow): the change is refused as 1200 and
// said once on stderr, with its cause; then the same change is kept.
TEST_F(SampleStore, AWriteOnAFullDiskIsRefusedAndSaidOnceWithItsCause) {
    const std::string traveller = session(sample::kTravellerPhone);
    const std::string was = logIn(sample::kTravellerPhone)["respBody"]["user"]["nickName"].stringValue();
    const std::string cookie = lastCookie;
    Value answer;
    std::string said;
    {
        struct rlimit before {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto signal = std::signal(SIGXFSZ, SIG_IGN);
        StderrLines log;
        struct rlimit none = before;
        none.rlim_cur = 0;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
        answer = post("/personal/userDataUpdate", Value::object({{"nickName", "满了"}}), cookie);
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, signal);
        said = log.text();
    }
    EXPECT_EQ(answer["errCode"], "1200") << answer.toJson();
    EXPECT_EQ(linesWith(said, "\n"), 1u) << said;
    EXPECT_EQ(linesWith(said, "cannot write its store in " + dir() + " ("), 1u) << said;
    EXPECT_EQ(said.find("rollback"), std::string::npos) << said;
    EXPECT_EQ(logIn(sample::kTravellerPhone)["respBody"]["user"]["nickName"], was);
    ASSERT_EQ(post("/personal/userDataUpdate", Value::object({{"nickName", "不满了"}}), traveller)["errCode"], "0000");
    start();
    EXPECT_EQ(logIn(sample::kTravellerPhone)["respBody"]["user"]["nickName"], "不满了");
}

// A kept world whose counters are gone, behind what its records hold, at
// the largest numbers, or ahead of the clock (as a clock set back leaves
// them): a new account and a new order still take numbers no record holds,
// above every kept number, and none overflows.
TEST_F(SampleStore, TheSequencesNeverHandOutAHeldNumberNorOverflow) {
    for (const char* phone : {"13712340010", "13712340011"})
        ASSERT_EQ(post("/regist/registpwd", Value::object({{"pwd", "abc123"}}), checkedRegistration(phone))["errCode"],
                  "0000");
    const std::string traveller = session(sample::kTravellerPhone);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(book(traveller, 20 + i)["errCode"], "0000");
    server->stop();
    const Value earlier = testsupport::keptWorld(dir());
    std::set<std::string> uids, ids;
    // The world numbered the accounts registered from a start of its own, past any int.
    long long lastUid = 0;
    for (const auto& a : earlier["accounts"].items()) {
        uids.insert(a["user"]["uid"].stringValue());
        if (a["phone"].stringValue().rfind("1371234001", 0) == 0)
            lastUid = std::max(lastUid, std::stoll(a["user"]["uid"].stringValue()));
    }
    for (const auto& [id, o] : earlier["orders"].members()) ids.insert(id);
    ASSERT_GE(lastUid, sample::SampleWorld::kFreshUids + 2);
    ASSERT_EQ(uids.size(), earlier["accounts"].count());
    ASSERT_GE(ids.size(), 2u);
    long long lastOrder = 0;
    for (const auto& id : ids) lastOrder = std::max(lastOrder, std::stoll(id));
    // Where a clock set back a minute would stand below them.
    const long long ahead =
        sample::SampleWorld::clockNumber(
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()) +
        60 * sample::SampleWorld::kNumbersPerSecond;

    const long long intMax = INT_MAX, largest = INT64_MAX;
    struct Case {
        const char* what;
        Value counters;  // null: none kept
        std::string uid, order;  // what they give, when it is one number
    } cases[] = {
        {"without counters", Value(), "", ""},
        {"behind the records", Value::object({{"uid", 5001}, {"order", 0}}), "", ""},
        {"at the int maximum", Value::object({{"uid", intMax}, {"order", intMax}}), "", ""},
        {"at the largest number", Value::object({{"uid", largest}, {"order", largest}}), "", ""},
        {"ahead of the clock", Value::object({{"uid", ahead}, {"order", ahead}}), std::to_string(ahead + 1),
         std::to_string(ahead + 1)},
    };
    int n = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Value world = earlier;
        if (c.counters.isNull())
            world.remove("counters");
        else
            world.set("counters", c.counters);
        ASSERT_TRUE(testsupport::keepAsEarlierRun(dir(), world));
        start();
        const std::string phone = "137123400" + std::to_string(++n);
        ASSERT_EQ(post("/regist/registpwd", Value::object({{"pwd", "abc123"}}), checkedRegistration(phone))["errCode"],
                  "0000");
        const std::string uid = logIn(phone, "abc123")["respBody"]["user"]["uid"].stringValue();
        const std::string id = book(session(sample::kTravellerPhone), 40)["respBody"]["order"]["id"].stringValue();
        server->stop();
        for (const auto& number : {uid, id}) {
            EXPECT_FALSE(number.empty());
            EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
            EXPECT_LE(number.size(), 16u) << number;
        }
        EXPECT_FALSE(uids.count(uid)) << uid;
        EXPECT_FALSE(ids.count(id)) << id;
        // Never back among the numbers the sample's and the earlier versions' accounts have.
        if (!uid.empty() && uid.size() <= 16) EXPECT_GT(std::stoll(uid), lastUid) << uid;
        if (!id.empty() && id.size() <= 16) EXPECT_GT(std::stoll(id), lastOrder) << id;
        if (!c.uid.empty()) EXPECT_EQ(uid, c.uid);
        if (!c.order.empty()) EXPECT_EQ(id, c.order);
    }
}

// Replaced under the running server by an older copy of itself: the next
// change writes the world whole over it, and what the world no longer holds
// goes with it: a session signed out since the copy stays signed out after
// a restart.
TEST_F(SampleStore, AStoreReplacedByAnOlderCopyHoldsOnlyWhatTheWorldHolds) {
    const std::string signedOut = session(sample::kTravellerPhone), staying = session(sample::kTravellerPhone);
    const std::string copy = folder.path() + "/older.sqlite";
    {
        auto db = outside();
        ASSERT_TRUE(db->run("VACUUM INTO ?", {copy}));
    }
    ASSERT_EQ(post("/logout", Value::object(), signedOut)["errCode"], "0000");
    testsupport::removeStore(dir());
    ASSERT_EQ(::rename(copy.c_str(), storePath().c_str()), 0);
    ASSERT_EQ(post("/personal/userDataUpdate", Value::object({{"nickName", "换过以后"}}), staying)["errCode"], "0000");

    start();
    EXPECT_EQ(post("/hx/hisMessage", Value::object(), signedOut)["errCode"], "0107") << "signed out stays so";
    EXPECT_EQ(post("/hx/hisMessage", Value::object(), staying)["errCode"], "0000");
    EXPECT_EQ(logIn(sample::kTravellerPhone)["respBody"]["user"]["nickName"], "换过以后");
    server->stop();
    const Value kept = testsupport::keptWorld(dir());
    EXPECT_FALSE(kept["sessions"].has(signedOut.substr(signedOut.find('=') + 1)));
}

// A record of another shape than its kind keeps, of any kind, is named once
// in the log, left byte for byte through changes and restarts, and the
// world starts without it.
TEST_F(SampleStore, ARecordOfAnotherShapeOfEveryKindIsNamedOnceAndLeftAsItWas) {
    server->stop();
    const sample::SampleWorld fresh(sample::makeSampleData("127.0.0.1:1"), "", "http://127.0.0.1:1");
    std::map<std::string, std::string> damaged;  // kind -> what its record holds
    const Value kinds = fresh.toValue();
    for (const auto& [kind, section] : kinds.members())
        if (kind != "version" && kind != "host") damaged[kind] = kind == "counters" || kind == "relaySeqs" ? "[]" : "5";
    damaged["listOrder"] = "{}";
    {
        auto db = outside();
        for (const auto& [kind, json] : damaged)
            ASSERT_TRUE(db->run("INSERT INTO records (kind, key, json) VALUES (?, '9000001', ?)", {kind, json}));
    }
    const std::string said = startSaying();
    for (const auto& [kind, json] : damaged) EXPECT_EQ(linesWith(said, kind + "/9000001 cannot be read"), 1u) << kind;
    const std::string traveller = session(sample::kTravellerPhone);
    ASSERT_EQ(post("/personal/userDataUpdate", Value::object({{"nickName", "改过"}}), traveller)["errCode"], "0000");
    ASSERT_EQ(book(traveller, 30)["errCode"], "0000");
    start();
    EXPECT_EQ(logIn(sample::kTravellerPhone)["respBody"]["user"]["nickName"], "改过");
    server->stop();
    auto db = outside();
    for (const auto& [kind, json] : damaged) EXPECT_EQ(rowsOf(*db, kind)["9000001"], json) << kind;
}

// A free-travel line, a moment, a guest's message or a talk kept in another
// shape (a field missing or not a text, a number among them, an id not its
// key) is named once, never shown nor counted, never written over, and no new
// one takes its key.
TEST_F(SampleStore, AKeptLineMomentMessageOrTalkOfAnotherShapeIsNamedAndNeverTaken) {
    server->stop();
    const std::map<std::pair<std::string, std::string>, std::string> damaged = {
        {{"freeTravelLines", "5003"},
         R"({"line_id":"5003","line_title":"坏的线路","line_content":"c","day":1,"line_detail":"[]","setprice":"{}","owner":"1001"})"},
        {{"freeTravelLines", "5004"},
         R"({"line_id":"5009","line_title":"错的线路","line_content":"c","day":"1","line_detail":"[]","setprice":"{}","owner":"1001"})"},
        {{"moments", "8004"}, R"({"id":"8004","owner":"1001"})"},
        {{"moments", "8005"}, R"({"id":"8005","img":"http://elsewhere/p.jpg"})"},
        {{"guestMessages", "1"}, R"({"id":"1","owner":"1001","m_uid":"5001","msg":7})"},
        {{"talkedWith", "1"}, R"({"id":"2","owner":"5001","guide":"1001"})"},
        // A number where a text belongs: never read as its digits.
        {{"freeTravelLines", "5005"},
         R"({"line_id":5005,"line_title":"数字编号线路","line_content":"c","day":"1","line_detail":"[]","setprice":"{}","owner":"1001"})"},
        {{"freeTravelLines", "5006"},
         R"({"line_id":"5006","line_title":"数字主人线路","line_content":"c","day":"1","line_detail":"[]","setprice":"{}","owner":1001})"},
        {{"moments", "8006"}, R"({"id":8006,"img":"http://elsewhere/p.jpg","owner":"1001"})"},
        {{"moments", "8007"}, R"({"id":"8007","img":7,"owner":"1001"})"},
        {{"moments", "8008"}, R"({"id":"8008","img":"http://elsewhere/p.jpg","owner":1001})"},
        {{"guestMessages", "2"}, R"({"id":2,"owner":"1001","m_uid":"5001","msg":"m"})"},
        {{"guestMessages", "3"}, R"({"id":"3","owner":"1001","m_uid":5001,"msg":"m"})"},
        {{"talkedWith", "3"}, R"({"id":"3","owner":"5001","guide":1001})"},
    };
    {
        auto db = outside();
        for (const auto& [at, json] : damaged)
            ASSERT_TRUE(db->run("INSERT INTO records (kind, key, json) VALUES (?, ?, ?)", {at.first, at.second, json}));
    }
    const std::string said = startSaying();
    for (const auto& [at, json] : damaged)
        EXPECT_EQ(linesWith(said, at.first + "/" + at.second + " cannot be read"), 1u) << at.first << "/" << at.second;

    const std::string guide = session(sample::kGuidePhone), traveller = session(sample::kTravellerPhone);
    const Value line = Value::object({{"line_title", "新线路"}, {"line_content", "老街"}, {"day", "1"},
                                      {"line_detail", Value::array({Value::array({"老街"})})}, {"price", R"({"price":["300"]})"}});
    ASSERT_EQ(post("/arealine/add", line, guide)["errCode"], "0000");
    const std::string list = fetch("/arealine/guide/all/list?guide_uid=1001").body;
    EXPECT_NE(list.find("新线路"), std::string::npos);
    for (const char* shown : {"坏的线路", "错的线路", "数字编号线路", "数字主人线路"})
        EXPECT_EQ(list.find(shown), std::string::npos) << shown;
    for (const char* id : {"5003", "5004", "5005", "5006"})
        EXPECT_EQ(post("/arealine/detail?line_id=" + std::string(id), Value(), guide)["errCode"], "0001") << id;
    std::string added;
    const Value keptLines = testsupport::keptWorld(dir())["freeTravelLines"];
    for (const auto& [id, l] : keptLines.members())
        if (l["line_title"] == "新线路") added = id;
    EXPECT_EQ(post("/arealine/detail?line_id=" + added, Value(), guide)["respBody"]["line_title"], "新线路");
    const Value shown = post("/userphoto/query/type1", Value(), guide)["respBody"];
    EXPECT_EQ(shown.count(), 3u) << "the sample's own, and no other";
    for (const auto& m : shown.items()) EXPECT_EQ(m["owner"], Value()) << m.toJson();
    for (const auto& m : shown.items())
        for (const char* id : {"8004", "8005", "8006", "8007", "8008"}) {
            EXPECT_NE(m["id"], id);
            EXPECT_NE(m["id"].stringValue(), id);
        }
    const std::string guest = post("/personal/getguests", Value::object(), guide)["respBody"][size_t(0)]["uid"].stringValue();
    ASSERT_EQ(post("/hx/upTravel", Value::object({{"m_uid", guest}, {"msg", std::string(50, 'm')}}), guide)["errCode"], "0000");
    ASSERT_EQ(post("/hx/upHxMessage", Value::object({{"s_uid", "1001"}}), traveller)["errCode"], "0000");
    start();
    EXPECT_EQ(fetch("/arealine/guide/all/list?guide_uid=1001").body.find("坏的线路"), std::string::npos);
    server->stop();
    auto db = outside();
    for (const auto& [at, json] : damaged) EXPECT_EQ(rowsOf(*db, at.first)[at.second], json) << at.first << "/" << at.second;
    EXPECT_EQ(rowsOf(*db, "guestMessages").size(), 4u) << "the new message under a key of its own";
    EXPECT_EQ(rowsOf(*db, "talkedWith").size(), 3u);
}

// The Alipay change count is the account's own "aliacc_Num", the value the
// log-in answers: read strictly, a count kept that cannot be read refuses a
// change, is named, and is left as it was.
TEST_F(SampleStore, TheAlipayCountIsTheAccountsOwnReadStrictly) {
    struct Case {
        const char* what;
        std::optional<Value> kept;  // none: the account keeps no count
        const char* errCode;
        const char* countAfter;  // the count answered, or the message of a refusal
    };
    const std::vector<Case> cases = {
        {"none kept", std::nullopt, "0000", "1"},
        {"empty", Value(""), "0000", "1"},
        {"one", Value("1"), "0000", "2"},
        {"one as a number", Value(1), "0000", "2"},
        {"two", Value("2"), "0001", "一年只能修改两次支付宝账号"},
        {"three", Value("3"), "0001", "一年只能修改两次支付宝账号"},
        {"not a count", Value("x"), "0001", "支付宝账号的修改次数无法读取，暂不能修改"},
        {"below nothing", Value("-1"), "0001", "支付宝账号的修改次数无法读取，暂不能修改"},
        {"a point", Value("1.0"), "0001", "支付宝账号的修改次数无法读取，暂不能修改"},
        {"a blank", Value(" 1"), "0001", "支付宝账号的修改次数无法读取，暂不能修改"},
        {"true", Value(true), "0001", "支付宝账号的修改次数无法读取，暂不能修改"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->stop();
        {
            auto db = outside();
            Value account = *Value::parse(rowsOf(*db, "accounts").at("1001"));
            Value user = account["user"];
            user.remove("aliacc_Num");
            if (c.kept) user.set("aliacc_Num", *c.kept);
            account.set("user", user);
            ASSERT_TRUE(db->run("UPDATE records SET json = ? WHERE kind = 'accounts' AND key = '1001'", {account.toJson()}));
        }
        StderrLines log;
        start();
        const std::string guide = session(sample::kGuidePhone);
        const Value kept = logIn(sample::kGuidePhone)["respBody"]["user"];
        const Value answer = post("/personal/upAliAcc", Value::object({{"aliacc", "pay@x.com"}}), guide);
        EXPECT_EQ(answer["errCode"], c.errCode) << answer.toJson();
        const std::string said = log.text();
        if (std::string(c.errCode) == "0000") {
            EXPECT_EQ(answer["respBody"]["aliacc_Num"], c.countAfter);
            EXPECT_EQ(logIn(sample::kGuidePhone)["respBody"]["user"]["aliacc_Num"], c.countAfter) << "one value";
        } else {
            EXPECT_EQ(answer["msg"], c.countAfter);
            EXPECT_EQ(logIn(sample::kGuidePhone)["respBody"]["user"], kept) << "left as it was";
        }
        const bool unreadable = std::string(c.countAfter).find("无法读取") != std::string::npos;
        EXPECT_EQ(linesWith(said, "aliacc_Num of account 1001 cannot be read"), unreadable ? 1u : 0u);
    }
}

// An application or an order's written days of another shape: a change
// that would write over it is refused as 1200 and leaves it as it was, and
// a new account or order never takes its key.
TEST_F(SampleStore, AnApplicationOrItineraryOfAnotherShapeIsNeverWrittenOver) {
    const std::string traveller = session(sample::kTravellerPhone);
    const std::string paid = orderNumber("770002");
    ASSERT_EQ(post("/travel/getItinerarys", Value::object({{"order_id", paid}}), traveller)["errCode"], "0000");
    const std::string phone = "13712340501";
    ASSERT_EQ(post("/regist/registpwd", Value::object({{"pwd", "abc123"}}), checkedRegistration(phone))["errCode"], "0000");
    const std::string applicant = logIn(phone, "abc123")["respBody"]["user"]["uid"].stringValue();
    const std::string order = book(traveller, 30)["respBody"]["order"]["id"].stringValue();
    ASSERT_FALSE(order.empty());
    // The numbers the sequences would give next: kept ahead of the clock (as
    // a clock set back leaves them), they are gone on from.
    const long long ahead =
        sample::SampleWorld::clockNumber(
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()) +
        120 * sample::SampleWorld::kNumbersPerSecond;
    const std::string nextUid = std::to_string(ahead + 1), nextOrder = std::to_string(ahead + 1);

    auto apply = [&] {
        const std::string signedIn = session(phone, "abc123");
        return post("/personal/savewapuser", application(signedIn), signedIn)["errCode"].stringValue();
    };
    auto writeDays = [&] {
        const std::string guide = session(sample::kGuidePhone);
        Value days = post("/travel/getItinerarys", Value::object({{"order_id", paid}}), guide)["respBody"];
        for (auto& d : days.mutableItems()) d.set("travel_content", "甲");
        return post("/travel/addItinerary", Value::object({{"respBody", days}}), guide)["errCode"].stringValue();
    };
    int n = 0;
    auto registerOne = [&] {
        const std::string another = "137123406" + std::to_string(10 + ++n);
        post("/regist/registpwd", Value::object({{"pwd", "abc123"}}), checkedRegistration(another));
        const Value me = logIn(another, "abc123");
        EXPECT_NE(me["respBody"]["user"]["uid"], nextUid);
        return me["errCode"].stringValue();
    };
    auto bookOne = [&] {
        const Value booked = book(session(sample::kTravellerPhone), 31 + n++);
        EXPECT_NE(booked["respBody"]["order"]["id"], nextOrder);
        return booked["errCode"].stringValue();
    };
    struct Case {
        const char* kind;
        std::string key;
        std::function<std::string()> change;
        const char* answer;
    } cases[] = {
        {"applications", applicant, apply, "1200"},
        {"itineraries", paid, writeDays, "1200"},
        {"applications", nextUid, registerOne, "0000"},
        {"itineraries", nextOrder, bookOne, "0000"},
    };
    for (const auto& c : cases)
        for (const std::string damage : {"5", "[]"}) {
            SCOPED_TRACE(std::string(c.kind) + "/" + c.key + " " + damage);
            server->stop();
            {
                auto db = outside();
                ASSERT_TRUE(db->run("INSERT OR REPLACE INTO records (kind, key, json) VALUES (?, ?, ?)",
                                    {std::string(c.kind), c.key, damage}));
                for (const char* counter : {"uid", "order"})
                    ASSERT_TRUE(db->run("INSERT OR REPLACE INTO records (kind, key, json) VALUES ('counters', ?, ?)",
                                        {std::string(counter), std::to_string(ahead)}));
            }
            const std::string said = startSaying();
            EXPECT_EQ(linesWith(said, std::string(c.kind) + "/" + c.key + " cannot be read"), 1u) << said;
            EXPECT_EQ(c.change(), c.answer);
            start();
            server->stop();
            auto db = outside();
            EXPECT_EQ(rowsOf(*db, c.kind)[c.key], damage) << "left as it was";
            ASSERT_TRUE(db->run("DELETE FROM records WHERE kind = ? AND key = ?", {std::string(c.kind), c.key}));
            db.reset();
            start();
        }
}

// Two accounts of one uid: the one kept under its own uid is the account,
// the copy under another key is named and left as it is, before or after
// it in the store's order.
TEST_F(SampleStore, TheAccountIsTheOneKeptUnderItsOwnUid) {
    const std::string phone = "13712340701";
    ASSERT_EQ(post("/regist/registpwd", Value::object({{"pwd", "abc123"}}), checkedRegistration(phone))["errCode"], "0000");
    const std::string uid = logIn(phone, "abc123")["respBody"]["user"]["uid"].stringValue();
    ASSERT_EQ(post("/personal/userDataUpdate", Value::object({{"nickName", "真的"}}), lastCookie)["errCode"], "0000");
    for (const std::string copyKey : {"0000000001", "9999999"}) {
        SCOPED_TRACE(copyKey);
        server->stop();
        std::string copy;
        {
            auto db = outside();
            Value other = Value::parse(rowsOf(*db, "accounts")[uid]).value_or(Value());
            Value user = other["user"];
            user.set("nickName", "副本");
            other.set("user", user);
            other.set("passwordMd5", "00000000000000000000000000000000");
            copy = other.toJson();
            ASSERT_TRUE(db->run("INSERT INTO records (kind, key, json) VALUES ('accounts', ?, ?)", {copyKey, copy}));
        }
        const std::string said = startSaying();
        EXPECT_EQ(linesWith(said, "accounts/" + copyKey + " cannot be read"), 1u) << said;
        EXPECT_EQ(linesWith(said, "cannot be read"), 1u) << said;
        const Value me = logIn(phone, "abc123");
        EXPECT_EQ(me["respBody"]["user"]["nickName"], "真的");
        EXPECT_EQ(post("/personal/userDataUpdate", Value::object({{"nickName", "还是真的"}}), lastCookie)["errCode"], "0000");
        start();
        EXPECT_EQ(logIn(phone, "abc123")["respBody"]["user"]["nickName"], "还是真的");
        server->stop();
        auto db = outside();
        EXPECT_EQ(rowsOf(*db, "accounts")[copyKey], copy) << "left as it was";
        ASSERT_TRUE(db->run("DELETE FROM records WHERE kind = 'accounts' AND key = ?", {copyKey}));
        db.reset();
        start();
        ASSERT_EQ(post("/personal/userDataUpdate", Value::object({{"nickName", "真的"}}), session(phone, "abc123"))["errCode"],
                  "0000");
    }
}

// At the world itself: records of every kind changed, the write fails, and
// the world is as it was (its indexes too); written, a world read afresh
// from the folder is the same world. Reaching records without changing them
// writes nothing.
TEST(SampleStoreRecords, AFailedWriteLeavesEveryKindOfRecordAsItWasAndAWrittenOneIsReadBack) {
    testsupport::TempDir folder;
    const std::string host = "http://127.0.0.1:1";
    const sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
    sample::SampleWorld world(data, folder.path(), host);
    const Value was = world.toValue();
    const uint64_t writes = world.writes();

    EXPECT_TRUE(world.save());
    ASSERT_TRUE(world.accountByUid(sample::kTravellerUid));
    world.orders.find("770001");
    (void)world.lines.mutableItems();
    world.offers.find("1001");
    EXPECT_TRUE(world.save());
    EXPECT_EQ(world.writes(), writes) << "reached, not changed: nothing written";

    auto change = [&] {
        world.accountByUid(sample::kTravellerUid)->user.set("nickName", "改过");
        sample::WorldAccount added;
        added.phone = "13900000000";
        added.user = Value::object({{"uid", "4999"}, {"hx_id", "yt4999"}});
        world.accounts.push_back(added);
        world.addSession("s1", sample::kTravellerUid);
        sample::WorldOrder order;
        order.buyer = sample::kTravellerUid;
        order.guideUid = "1001";
        order.record = Value::object({{"id", "880999"}, {"status", "0"}});
        world.orders["880999"] = order;
        world.usedCodes.insert("CODE");
        world.seeded.insert(std::string(sample::kTravellerUid) + "/earlier");
        world.lines.push(Value::object({{"id", "9999"}, {"userID", "1001"}}));
        world.mutableLine("2001")->set("name", "改过的线路");
        world.guides.push(Value::object({{"uid", "4999"}, {"icon", ""}, {"hx_id", "yt4999"}}));
        world.busyDays["1001"] = Value::array({"2030-01-01"});
        world.offers.erase(world.offers.begin()->first);
        world.next("uid");
        world.uploads["u5001_" + std::to_string(world.next("upload")) + ".jpg"] = {sample::kTravellerUid, 3, 1.0};
    };
    {
        plat::Database other;
        ASSERT_TRUE(other.open(folder.path() + "/" + sample::SampleWorld::kStoreFile));
        ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
        change();
        EXPECT_FALSE(world.save());
        other.rollback();
    }
    EXPECT_EQ(world.toValue(), was);
    EXPECT_EQ(world.writes(), writes);
    EXPECT_EQ(std::as_const(world).accountByPhone("13900000000"), nullptr);
    EXPECT_EQ(std::as_const(world).accountByMessagingId("yt4999"), nullptr);
    EXPECT_EQ(world.line("9999"), nullptr);
    EXPECT_EQ(world.guide("4999"), nullptr);
    for (const auto* o : world.ordersBoughtBy(sample::kTravellerUid)) EXPECT_NE(o->first, "880999");

    change();
    EXPECT_TRUE(world.save());
    EXPECT_EQ(world.writes(), writes + 1);
    EXPECT_NE(std::as_const(world).accountByPhone("13900000000"), nullptr);
    EXPECT_NE(world.line("9999"), nullptr);
    bool bought = false;
    for (const auto* o : world.ordersBoughtBy(sample::kTravellerUid)) bought = bought || o->first == "880999";
    EXPECT_TRUE(bought);
    const sample::SampleWorld again(data, folder.path(), host);
    EXPECT_EQ(again.toValue(), world.toValue());
}

}  // namespace

namespace {

// The whole orders' texts of a kept world, a table of them by id, as a
// reading and as the start: the start keeps each as its text.
struct KeptOrderCase {
    const char* what;
    std::string json;
};

std::vector<KeptOrderCase> readableOrders() {
    auto d = [](int ahead, const char* form) { return plat::formatDate(plat::addDays(plat::currentDate(), ahead), form); };
    const std::string now = std::to_string(int64_t(plat::currentDate()) * 1000);
    return {
        {"as a booking keeps it",
         R"({"buyer":"5001","guideUid":"1001","record":{"id":"880501","status":"1","start_date":")" + d(40, "yyyyMMdd") +
             R"(","days":"2","createDate":")" + now + R"(","content":"{\"city\":{\"area_name\":\"东京\"}}"},"insured":[{"INSURANCE_NAME":"甲"}],"coupons":[],"comments":[],"dates":[")" +
             d(40, "yyyy-MM-dd") + R"(",")" + d(41, "yyyy-MM-dd") +
             R"("],"payments":[{"handoff":"ali880501_1_ab","answer":"confirm","late":false}],"policy":{"id":"1","name":"宽松","tiers":[[30,100],[14,50],[7,20]]},"refundQuote":null,"refundDay":"","settled":"","sample":false,"lapsed":false})"},
        {"unpaid, within its hour", R"({"buyer":"5001","guideUid":"1002","record":{"id":"880502","status":"0","createDate":")" + now +
                                         R"(","start_date":")" + d(50, "yyyyMMdd") + R"(","days":"1"}})"},
        {"its record repeated: the last is the record",
         R"({"record":{"status":"0","createDate":"1"},"buyer":"5001","guideUid":"1003","record":{"id":"880503","status":"1","start_date":")" +
             d(60, "yyyyMMdd") + R"(","days":"3"}})"},
        {"a member of the record repeated", R"({"buyer":"5001","guideUid":"1004","record":{"status":"0","start_date":")" +
                                                d(70, "yyyyMMdd") + R"(","status":"1","days":1}})"},
        {"numbers where texts are kept", R"({"buyer":5001,"guideUid":"1005","record":{"status":1,"createDate":)" + now +
                                             R"(,"start_date":)" + d(80, "yyyyMMdd") + R"(,"days":2}})"},
        {"escapes in names and texts", R"({"buy\u0065r":"5001","guideUid":"10\u00301","record":{"st\u0061tus":"\u0031","start_date":")" +
                                           d(90, "yyyyMMdd") + R"(","days":"1","remark":"u5001_\u00e9.jpg \"x\""},"dates":[")" +
                                           d(90, "yyyy-MM-dd") + R"("]})"},
        {"members of another shape are left out", R"({"buyer":"5001","guideUid":"1002","record":{"status":"1","start_date":")" +
                                                      d(100, "yyyyMMdd") + R"(","days":"1"},"dates":"x","insured":{},"policy":[],"payments":5,"settled":"9","sample":"yes"})"},
        {"a first-generation order with its days by service",
         R"({"buyer":"5001","guideUid":"1003","record":{"id":"790777","status":"1","tp_run_date":")" + d(110, "yyyyMMdd") + "," +
             d(111, "yyyyMMdd") + R"(","serve_pp_date":")" + d(112, "yyyyMMdd") + R"(","content":"{}"},"dates":[")" +
             d(110, "yyyy-MM-dd") + R"(",")" + d(111, "yyyy-MM-dd") + R"(",")" + d(112, "yyyy-MM-dd") + R"("]})"},
        {"refund applied, spaced out", " { \"buyer\" : \"5001\" , \"guideUid\" : \"1004\" , \"record\" : { \"status\" : \"1\" , "
                                       "\"is_confirm_payment\" : \"2\" , \"start_date\" : \"" + d(120, "yyyyMMdd") +
                                           "\" , \"days\" : \"1\" } , \"refundDay\" : \"" + d(0, "yyyyMMdd") + "\" } "},
    };
}

}  // namespace

// An order kept as its text is the order a reading of the same text makes:
// the same record, days, ledger rows and states, whatever the text's spelling.
TEST_F(SampleStore, AnOrderKeptAsItsTextIsTheOrderItsReadingMakes) {
    server->stop();
    const std::vector<KeptOrderCase> cases = readableOrders();
    {
        auto db = outside();
        for (size_t i = 0; i < cases.size(); ++i)
            ASSERT_TRUE(db->run("INSERT INTO records (kind, key, json) VALUES ('orders', ?, ?)", {std::to_string(880501 + i), cases[i].json}));
    }
    // The same orders read whole, as an earlier run's world is taken in.
    testsupport::TempDir other;
    Value orders = Value::object();
    for (size_t i = 0; i < cases.size(); ++i) orders.set(std::to_string(880501 + i), *Value::parse(cases[i].json));
    ASSERT_TRUE(testsupport::keepAsEarlierRun(other.path(), Value::object({{"orders", orders}})));

    const sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
    const sample::SampleWorld kept(data, dir(), "http://127.0.0.1:1");
    const sample::SampleWorld read(data, other.path(), "http://127.0.0.1:1");
    const double now = kept.now();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const std::string id = std::to_string(880501 + i);
        const sample::WorldOrder* a = kept.orders.get(id);
        const sample::WorldOrder* b = read.orders.get(id);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(kept.toValue()["orders"][id], read.toValue()["orders"][id]);
        EXPECT_EQ(a->statusAt(now), b->statusAt(now));
        EXPECT_EQ(a->holdsDays(now), b->holdsDays(now));
        EXPECT_EQ(a->lastDay(), b->lastDay());
        EXPECT_EQ(a->secondsToPay(now), b->secondsToPay(now));
        EXPECT_EQ(sample::SampleWorld::daysOf(*a), sample::SampleWorld::daysOf(*b));
        EXPECT_EQ(a->record.count(), b->record.count());
        EXPECT_EQ(a->comments.count(), b->comments.count());
        EXPECT_EQ(a->payments.count(), b->payments.count());
    }
    EXPECT_EQ(kept.toValue()["guideDays"], read.toValue()["guideDays"]);
    for (const char* guide : {"1001", "1002", "1003", "1004", "1005"}) EXPECT_EQ(kept.busyDayList(guide), read.busyDayList(guide)) << guide;
    EXPECT_GT(kept.guideDays.size(), 8u);
}

// An order whose text cannot be read, or is no order, is named once and left
// as it is; every other order still starts, and a booking is kept beside it.
TEST_F(SampleStore, AnOrderTextThatCannotBeReadIsNamedAndLeftAsItIs) {
    server->stop();
    const std::vector<std::string> damaged = {
        R"({"buyer":"5001","guideUid":"1001","record":{"status":"1"})",  // cut short
        R"({"buyer":"5001","guideUid":"1001","record":[]})",
        R"({"buyer":"5001","guideUid":"1001"})",
        R"({"record":{"status":"1"},"record":"x"})",  // the last record is no record
        "{\"record\":{\"remark\":\"\xff\"}}",
        "{\"record\":{\"deep\":" + std::string(600, '[') + std::string(600, ']') + "}}",
        R"({"record":{"status":01}})",
        R"(["record",{}])",
    };
    {
        auto db = outside();
        for (size_t i = 0; i < damaged.size(); ++i)
            ASSERT_TRUE(db->run("INSERT INTO records (kind, key, json) VALUES ('orders', ?, ?)", {std::to_string(880601 + i), damaged[i]}));
    }
    const std::string said = startSaying();
    for (size_t i = 0; i < damaged.size(); ++i)
        EXPECT_EQ(linesWith(said, "orders/" + std::to_string(880601 + i) + " cannot be read"), 1u) << damaged[i];
    const std::string traveller = session(sample::kTravellerPhone);
    ASSERT_EQ(book(traveller, 30)["errCode"], "0000");
    server->stop();
    auto db = outside();
    const auto rows = rowsOf(*db, "orders");
    for (size_t i = 0; i < damaged.size(); ++i) EXPECT_EQ(rows.at(std::to_string(880601 + i)), damaged[i]);
}
