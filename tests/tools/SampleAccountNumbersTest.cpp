// The numbers new accounts of the sample world take, and their messaging ids
// ("yt" + the number), which phones and guides keep lines under, and the
// numbers of its orders: each above every number any earlier run gave,
// whatever copy of the store a start finds (a fresh one, one put back, one
// whose log a crash cut); a world an earlier version kept (which numbered
// every world's from 5002) numbers its new ones the same way, its own
// accounts and the sample's keeping theirs.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <thread>

#include "SampleData.h"
#include "SampleWorld.h"
#include "platform/foundation/Value.h"
#include "platform/store/Database.h"
#include "support/SampleKeptWorld.h"
#include "support/SampleServerProcess.h"
#include "support/SampleWorldCalls.h"

using plat::Value;
using sample::SampleWorld;

namespace {

class SampleAccountNumbers : public testsupport::SampleWorldCalls {
protected:
    std::string dir() const { return folder.path() + "/world"; }
    // Registered and signed in: the account's record.
    Value newAccount(const std::string& phone) {
        registerAccount(phone);
        return logIn(phone)["respBody"]["user"];
    }
    // The server's folder removed and the server started again: the sample afresh.
    void startAfresh() {
        server->stop();
        server.reset();
        std::filesystem::remove_all(dir());
        start();
    }
    // An account number as a fresh world hands it out, with its messaging id.
    static void expectFreshForm(const Value& user) {
        const std::string uid = user["uid"].stringValue();
        EXPECT_EQ(uid.find_first_not_of("0123456789"), std::string::npos) << uid;
        EXPECT_EQ(uid.size(), 15u) << uid;
        if (uid.size() == 15) EXPECT_GE(std::stoll(uid), SampleWorld::kFreshUids) << uid;
        EXPECT_EQ(user["hx_id"].stringValue(), "yt" + uid);
    }
    // The sample's own accounts keep their numbers and ids, as phones and the README name them.
    void expectSampleAccountsAsEver() {
        const Value traveller = logIn(sample::kTravellerPhone)["respBody"]["user"];
        EXPECT_EQ(traveller["uid"], sample::kTravellerUid);
        EXPECT_EQ(traveller["hx_id"], std::string("yt") + sample::kTravellerUid);
        const Value guide = logIn(sample::kGuidePhone, sample::kGuidePassword)["respBody"]["user"];
        EXPECT_EQ(guide["uid"], "1001");
        EXPECT_EQ(guide["hx_id"], "xiaojiu1001");
    }
};

// Three fresh worlds one after another, each restarted once: no number (nor
// messaging id) of one is ever another's, and each restart goes on with its
// own world's numbering.
TEST_F(SampleAccountNumbers, EachFreshWorldNumbersApartFromEveryEarlierOneAndARestartGoesOnWithItsOwn) {
    std::set<std::string> handedOut;
    for (int world = 0; world < 3; ++world) {
        SCOPED_TRACE("world " + std::to_string(world));
        if (world) startAfresh();
        const std::string phone = "137123400" + std::to_string(world) + "1";
        const Value first = newAccount(phone);
        expectFreshForm(first);
        start();  // the same world again
        EXPECT_EQ(logIn(phone)["respBody"]["user"]["uid"], first["uid"]) << "kept";
        const Value second = newAccount("137123400" + std::to_string(world) + "2");
        expectFreshForm(second);
        EXPECT_GT(std::stoll(second["uid"].stringValue()), std::stoll(first["uid"].stringValue()))
            << "a restart goes on above where its world was";
        for (const Value* user : {&first, &second})
            EXPECT_TRUE(handedOut.insert((*user)["uid"].stringValue()).second) << (*user)["uid"].toJson() << " again";
        expectSampleAccountsAsEver();
        server->stop();
        EXPECT_EQ(testsupport::keptWorld(dir())["counters"]["uid"].intValue(), std::stoll(second["uid"].stringValue()))
            << "kept in the store as the counter is";
        start();
    }
}

// The clock's number of a moment: its second, then its hundred-thousandths;
// bounded however the clock reads, fifteen digits.
TEST(SampleAccountNumbering, TheClocksNumberIsItsSecondThenItsFractionInFifteenDigits) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double at;
        int64_t number;
    } cases[] = {
        {"a second part way through", 1717200000.75, 171720000075000},
        {"the same second, later", 1717200000.99999, 171720000099999},
        {"a second later", 1717200001.0, 171720000100000},
        {"an hour earlier (a clock set back)", 1717196400.75, 171719640075000},
        {"a clock at 1970", 0, 100000000000000},
        {"a clock before 1970", -86400, 100000000000000},
        {"a clock that reads no number", nan, 100000000000000},
        {"a clock past 2286", 1e12, 999999999800000},
        {"a clock at infinity", inf, 999999999800000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t n = SampleWorld::clockNumber(c.at);
        EXPECT_NEAR(double(n), double(c.number), 1.0);  // the fraction as a double holds it
        EXPECT_GE(n, SampleWorld::kFreshUids);
        EXPECT_EQ(std::to_string(n).size(), 15u);
        EXPECT_LT(n, SampleWorld::kMaxSequence);
    }
}

// Numbers drawn one after another in one world: each above the last and
// below the clock once handed out (so any later start begins above it);
// drawn as fast as a loop can, they never run ahead of the clock.
TEST(SampleAccountNumbering, EachNumberIsHandedOutOnlyOnceTheClockHasPassedIt) {
    const sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
    SampleWorld world(data, "");
    int64_t last = 0;
    for (int i = 0; i < 2000; ++i) {
        const int64_t n = world.nextClocked("probe");
        const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        ASSERT_GT(n, last);
        ASSERT_LT(n, SampleWorld::clockNumber(now)) << i;
        last = n;
    }
    // A second world in this process goes on above the first.
    SampleWorld other(data, "");
    EXPECT_GT(other.nextClocked("probe"), last);
}

// A world an earlier version kept, its registered accounts numbered 5002 and
// 5003 as those versions numbered every world's: they keep their numbers,
// and a new account takes one no earlier world had (every earlier world gave
// out 5004), which a restart then goes on from.
TEST_F(SampleAccountNumbers, AWorldAnEarlierVersionKeptNumbersItsNewAccountsAfresh) {
    const std::string a = "13712340101", b = "13712340102";
    for (const auto& phone : {a, b}) registerAccount(phone);
    server->stop();
    const Value made = testsupport::keptWorld(dir());
    struct Case {
        const char* what;
        Value counters;  // null: none kept
        bool registered;  // its two accounts kept, else only the sample's
    } cases[] = {
        {"counted to its last account", Value::object({{"uid", 5003}}), true},
        {"without counters", Value(), true},
        {"where no one registered", Value::object({{"uid", 5001}}), false},
    };
    int n = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Value world = made;
        Value accounts = Value::array();
        for (Value account : made["accounts"].items()) {
            const std::string phone = account["phone"].stringValue();
            if (phone == a || phone == b) {
                if (!c.registered) continue;
                const std::string uid = phone == a ? "5002" : "5003";
                Value user = account["user"];
                user.set("uid", uid);
                user.set("hx_id", "yt" + uid);
                account.set("user", user);
            }
            accounts.push(account);
        }
        world.set("accounts", accounts);
        world.set("sessions", Value::object());
        if (c.counters.isNull())
            world.remove("counters");
        else
            world.set("counters", c.counters);
        ASSERT_TRUE(testsupport::keepAsEarlierRun(dir(), world));
        start();
        if (c.registered) {
            EXPECT_EQ(logIn(a)["respBody"]["user"]["hx_id"], "yt5002");
            EXPECT_EQ(logIn(b)["respBody"]["user"]["hx_id"], "yt5003");
        }
        const Value first = newAccount("137123402" + std::to_string(++n));
        expectFreshForm(first);
        start();
        const Value second = newAccount("137123402" + std::to_string(++n));
        EXPECT_GT(std::stoll(second["uid"].stringValue()), std::stoll(first["uid"].stringValue()));
        expectSampleAccountsAsEver();
        server->stop();
    }
}

// The server in a process of its own; its folder copied aside, or its log
// emptied into the store file; a dozen people register as fast as they come
// and open their orders; the server is killed and the copy put back (or the
// log cut to nothing): the next start's accounts and orders take numbers
// above every one the lost run gave.
enum class SetBack { CopyPutBack, LogCut };

class SampleNumbersSetBack : public SampleAccountNumbers, public ::testing::WithParamInterface<SetBack> {
protected:
    void TearDown() override {
        process.reset();
        SampleAccountNumbers::TearDown();
    }
    void startProcess() {
        process = std::make_unique<testsupport::ServerProcess>(dir());
        host = process->base();
    }
    // Registered, signed in and 我的订单 opened: the account's record; the
    // numbers of the orders its tabs list go to `orders`.
    Value personWithOrders(const std::string& phone, std::set<std::string>& orders) {
        const Value user = newAccount(phone);
        const std::string mark = "订单 ";
        size_t listed = 0;
        for (int tab = 0; tab < 3; ++tab) {
            const std::string page =
                fetch("/personal/queryOrderList?uid=" + user["uid"].stringValue() + "&tabIndex=" + std::to_string(tab),
                      lastCookie)
                    .body;
            for (size_t at = page.find(mark); at != std::string::npos; at = page.find(mark, at + 1)) {
                const size_t from = at + mark.size(), end = page.find_first_not_of("0123456789", from);
                if (end != from) orders.insert(page.substr(from, end - from)), ++listed;
            }
        }
        EXPECT_GE(listed, 5u) << "its sample orders";
        return user;
    }
    // Read with the server stopped between two calls (again while it was
    // stopped within a write the reading could not pass).
    Value kept() {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kServerWait);
        for (;;) {
            process->pause();
            Value world = testsupport::keptWorld(dir());
            process->resume();
            if (world.isObject() || std::chrono::steady_clock::now() > bound) return world;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    bool checkpoint() {
        process->pause();
        bool emptied = false;
        {
            plat::Database db;
            if (db.open(dir() + "/" + SampleWorld::kStoreFile)) {
                auto st = db.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
                emptied = st.step() && st.integer(0) == 0;
            }
        }
        process->resume();
        return emptied;
    }
    std::unique_ptr<testsupport::ServerProcess> process;
};

TEST_P(SampleNumbersSetBack, TheNextStartNumbersAboveEveryNumberTheLostRunGave) {
    namespace fs = std::filesystem;
    server->stop();
    server.reset();
    fs::remove_all(dir());
    startProcess();
    logIn(sample::kTravellerPhone);  // a first change: the store is made
    testsupport::TempDir aside;
    if (GetParam() == SetBack::CopyPutBack) {
        process->pause();
        fs::copy(dir(), aside.path(), fs::copy_options::recursive);
        process->resume();
    } else {
        bool emptied = false;
        for (int i = 0; i < 50 && !emptied; ++i)
            if (!(emptied = checkpoint())) std::this_thread::yield();
        ASSERT_TRUE(emptied);
    }

    // The run that is lost.
    std::set<std::string> lostUids, lostOrders;
    int64_t highestUid = 0, highestOrder = 0;
    for (int i = 10; i < 22; ++i) {
        const Value user = personWithOrders("137123600" + std::to_string(i), lostOrders);
        expectFreshForm(user);
        lostUids.insert(user["uid"].stringValue());
        highestUid = std::max<int64_t>(highestUid, std::stoll(user["uid"].stringValue()));
    }
    for (const auto& id : lostOrders) highestOrder = std::max<int64_t>(highestOrder, std::stoll(id));
    ASSERT_GE(lostOrders.size(), 12u * 5u);
    process->kill();
    if (GetParam() == SetBack::CopyPutBack) {
        fs::remove_all(dir());
        fs::copy(aside.path(), dir(), fs::copy_options::recursive);
    } else {
        std::error_code ec;
        ASSERT_GT(fs::file_size(dir() + "/" + SampleWorld::kStoreFile + "-wal", ec), 0u);
        fs::resize_file(dir() + "/" + SampleWorld::kStoreFile + "-wal", 0);
    }
    startProcess();
    const Value keptAfter = kept();
    ASSERT_TRUE(keptAfter["accounts"].isArray());
    for (const auto& a : keptAfter["accounts"].items())
        ASSERT_FALSE(lostUids.count(a["user"]["uid"].stringValue())) << "the lost run's accounts are lost";

    std::set<std::string> made;
    const Value next = personWithOrders("13712360099", made);
    expectFreshForm(next);
    EXPECT_FALSE(lostUids.count(next["uid"].stringValue())) << next["uid"].toJson() << " given again";
    EXPECT_GT(std::stoll(next["uid"].stringValue()), highestUid);
    for (const auto& id : made) {
        EXPECT_FALSE(lostOrders.count(id)) << id << " given again";
        EXPECT_EQ(id.size(), 15u) << id;
        EXPECT_GT(std::stoll(id), highestOrder) << id;
    }
    expectSampleAccountsAsEver();
}

INSTANTIATE_TEST_SUITE_P(Roads, SampleNumbersSetBack, ::testing::Values(SetBack::CopyPutBack, SetBack::LogCut),
                         [](const ::testing::TestParamInfo<SetBack>& info) {
                             return std::string(info.param == SetBack::CopyPutBack ? "CopyPutBack" : "LogCut");
                         });

}  // namespace
