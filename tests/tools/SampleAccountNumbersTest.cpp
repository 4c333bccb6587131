// The numbers new accounts of the sample world take, and their messaging ids
// ("yt" + the number), which phones and guides keep lines under: a fresh
// world numbers them from a start no earlier world had, a restart of a world
// goes on from where it was, and a world an earlier version kept (which
// numbered every world's from 5002) numbers its new ones the same way, its
// own accounts and the sample's keeping theirs.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>

#include "SampleData.h"
#include "SampleWorld.h"
#include "platform/foundation/Value.h"
#include "support/SampleKeptWorld.h"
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
        EXPECT_EQ(std::stoll(second["uid"].stringValue()), std::stoll(first["uid"].stringValue()) + 1)
            << "a restart goes on from where its world was";
        for (const Value* user : {&first, &second})
            EXPECT_TRUE(handedOut.insert((*user)["uid"].stringValue()).second) << (*user)["uid"].toJson() << " again";
        expectSampleAccountsAsEver();
        server->stop();
        EXPECT_EQ(testsupport::keptWorld(dir())["counters"]["uid"].intValue(), std::stoll(second["uid"].stringValue()))
            << "kept in the store as the counter is";
        start();
    }
}

// Where a start is drawn from: the second, then its noise; bounded however
// the clock reads, with room to count on within fifteen digits.
TEST(SampleAccountNumbering, TheStartIsTheSecondThenItsNoiseWithinTheCountersBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double at;
        uint64_t noise;
        int64_t start;
    } cases[] = {
        {"a second part way through, and its noise", 1717200000.75, 4321, 171720000004321},
        {"the same second, other noise", 1717200000.0, 4322, 171720000004322},
        {"a second later", 1717200001.75, 4321, 171720000104321},
        {"an hour earlier (a clock set back)", 1717196400.75, 4321, 171719640004321},
        {"noise past its digits", 1717200000.75, 100007, 171720000000007},
        {"a clock at 1970", 0, 5, 100000000000005},
        {"a clock before 1970", -86400, 5, 100000000000005},
        {"a clock that reads no number", nan, 5, 100000000000005},
        {"a clock past 2286", 1e12, 99999, 999999999899999},
        {"a clock at infinity", inf, 0, 999999999800000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t start = SampleWorld::freshUidStart(c.at, c.noise);
        EXPECT_EQ(start, c.start);
        EXPECT_GE(start, SampleWorld::kFreshUids);
        EXPECT_LE(std::to_string(start + SampleWorld::kUidsPerSecond).size(), 15u) << "room to count on";
        EXPECT_LT(start + SampleWorld::kUidsPerSecond, SampleWorld::kMaxSequence);
    }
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
        EXPECT_EQ(std::stoll(second["uid"].stringValue()), std::stoll(first["uid"].stringValue()) + 1);
        expectSampleAccountsAsEver();
        server->stop();
    }
}

}  // namespace
