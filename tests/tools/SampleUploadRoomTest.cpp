// The room an upload is given: which uploads make way for it follows the
// records as they are kept, a change that could not be written names what it
// named before, and the bytes counted per account and in all come back the
// same after a failed write and after a restart.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include "SampleData.h"
#include "SampleWorld.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "support/TempDir.h"

using plat::Value;
using Room = sample::SampleWorld::UploadRoom;

namespace {

constexpr uint64_t kAll = 1 << 30;  // a room of all that is never short, unless a case says so

class SampleUploadRoom : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<plat::ManualClock>(
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
        plat::RunLoop::main().setClock(clock);
        open();
    }
    void TearDown() override {
        world.reset();
        plat::RunLoop::main().setClock(nullptr);
    }
    void open() {
        world.reset();
        world = std::make_unique<sample::SampleWorld>(data, folder.path() + "/world", "http://127.0.0.1:1");
    }
    void later(double seconds) { clock->set(clock->now() + seconds); }
    // Kept as "/fs/upload" keeps it, now.
    void keep(const std::string& uid, const std::string& name, uint64_t size) {
        world->endUploads(uid, 0, {{name, size}});
        ASSERT_TRUE(world->save());
    }
    // A save that fails as on a full disk: no file may grow.
    bool saveOnAFullDisk() {
        struct rlimit before {};
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto signal = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit none = before;
        none.rlim_cur = 0;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
        const bool saved = world->save();
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, signal);
        return saved;
    }
    // An upload of `bytes` asked for and its room given back, as a failed upload does.
    Room ask(const std::string& uid, uint64_t bytes, uint64_t room, uint64_t roomInAll = kAll) {
        const Room r = world->reserveUploads(uid, bytes, room, roomInAll);
        EXPECT_TRUE(world->save());
        if (r == Room::Given) world->endUploads(uid, bytes, {});
        return r;
    }
    // The account's uploads take exactly `used` bytes and every account's `usedInAll`:
    // one byte more fits, two do not (none old enough to make way).
    void expectKept(const std::string& uid, uint64_t used, uint64_t usedInAll) {
        EXPECT_EQ(ask(uid, 1, used + 1), Room::Given);
        EXPECT_EQ(ask(uid, 2, used + 1), Room::AccountFull);
        EXPECT_EQ(ask(uid, 1, kAll, usedInAll + 1), Room::Given);
        EXPECT_EQ(ask(uid, 2, kAll, usedInAll + 1), Room::AllFull);
    }

    const sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
    testsupport::TempDir folder;
    std::shared_ptr<plat::ManualClock> clock;
    std::unique_ptr<sample::SampleWorld> world;
};

// How a record names an upload, and how it is changed to name it no more.
struct Naming {
    const char* what;
    std::function<void(sample::SampleWorld&, const std::string& name)> name, drop;
};

const Naming kNamings[] = {
    {"an avatar, by its bare name",
     [](sample::SampleWorld& w, const std::string& n) { w.accounts.edit(sample::kTravellerUid)->user.set("icon", n); },
     [](sample::SampleWorld& w, const std::string&) { w.accounts.edit(sample::kTravellerUid)->user.set("icon", ""); }},
    {"a service's picture, by its address, the record then removed",
     [](sample::SampleWorld& w, const std::string& n) {
         w.offers["5001"] = Value::array({Value::object({{"ID", "401"}, {"pic", "http://127.0.0.1:1/pic/upload/" + n}})});
     },
     [](sample::SampleWorld& w, const std::string&) { w.offers.erase("5001"); }},
    {"a line's pictures, joined by commas",
     [](sample::SampleWorld& w, const std::string& n) {
         w.lineEdits["901"] = Value::object({{"showIMG", "/pic/spot1.jpg," + n + ",/pic/spot2.jpg"}});
     },
     [](sample::SampleWorld& w, const std::string&) {
         w.lineEdits["901"] = Value::object({{"showIMG", "/pic/spot1.jpg,/pic/spot2.jpg"}});
     }},
    {"the JSON text of a list, inside a record",
     [](sample::SampleWorld& w, const std::string& n) {
         w.lineEdits["902"] = Value::object({{"notice", Value::array({"http://127.0.0.1:1/pic/upload/" + n}).toJson()}});
     },
     [](sample::SampleWorld& w, const std::string&) {
         w.lineEdits["902"] = Value::object({{"notice", "[]"}});
     }},
    {"a rating's pictures, deep in an order",
     [](sample::SampleWorld& w, const std::string& n) {
         sample::WorldOrder o;
         o.buyer = sample::kTravellerUid;
         o.guideUid = "1001";
         o.record = Value::object({{"id", "880100"}, {"status", "3"}});
         o.comments = Value::array({Value::object({{"content", "好"}, {"pics", Value::array({n})}})});
         w.orders["880100"] = std::move(o);
     },
     [](sample::SampleWorld& w, const std::string&) { w.orders.edit("880100")->comments = Value::array(); }},
    {"a member name",
     [](sample::SampleWorld& w, const std::string& n) { w.guideProfiles["5001"] = Value::object({{n, true}}); },
     [](sample::SampleWorld& w, const std::string&) { w.guideProfiles["5001"] = Value::object(); }},
    {"a text that goes on past the name",
     [](sample::SampleWorld& w, const std::string& n) { w.busyDays["5001"] = Value::array({"x" + n + "-2"}); },
     [](sample::SampleWorld& w, const std::string&) { w.busyDays.erase("5001"); }},
};

// The oldest upload is named; the change that drops it cannot be written, so
// it is still named and the newer one makes way; once the drop is written,
// the oldest makes way.
TEST_F(SampleUploadRoom, TheUploadThatMakesWayIsTheOneNoKeptRecordNames) {
    const std::string uid = sample::kTravellerUid;
    int round = 0;
    for (const auto& n : kNamings) {
        SCOPED_TRACE(n.what);
        const std::string tag = std::to_string(++round);
        const std::string oldest = "u" + uid + "_" + tag + "01.jpg", newer = "u" + uid + "_" + tag + "02.png";
        const std::string young = "u" + uid + "_" + tag + "03.jpg";
        open();
        keep(uid, oldest, 100);
        later(1);
        keep(uid, newer, 100);
        n.name(*world, oldest);
        ASSERT_TRUE(world->save());
        later(11 * 60);

        n.drop(*world, oldest);
        ASSERT_FALSE(saveOnAFullDisk());
        ASSERT_EQ(world->reserveUploads(uid, 100, 250, kAll), Room::Given);
        ASSERT_TRUE(world->save());
        EXPECT_TRUE(world->uploads.contains(oldest)) << "still named: the drop was not kept";
        EXPECT_FALSE(world->uploads.contains(newer));
        world->endUploads(uid, 100, {{young, 100}});
        ASSERT_TRUE(world->save());

        // Young uploads never make way, named or not.
        EXPECT_EQ(ask(uid, 100, 250), Room::AccountFull);
        n.drop(*world, oldest);
        ASSERT_TRUE(world->save());
        ASSERT_EQ(world->reserveUploads(uid, 100, 250, kAll), Room::Given);
        ASSERT_TRUE(world->save());
        EXPECT_FALSE(world->uploads.contains(oldest));
        EXPECT_TRUE(world->uploads.contains(young));
        world->endUploads(uid, 100, {});

        // Named again, and kept: nothing of it is taken after a restart either.
        later(11 * 60);
        n.name(*world, young);
        ASSERT_TRUE(world->save());
        open();
        EXPECT_EQ(ask(uid, 100, 150), Room::AccountFull);
        EXPECT_TRUE(world->uploads.contains(young));
        world->orders.erase("880100");
        world->offers.erase("5001");
        world->lineEdits.erase("901");
        world->lineEdits.erase("902");
        world->guideProfiles.erase("5001");
        world->busyDays.erase("5001");
        world->accounts.edit(uid)->user.set("icon", "");
        world->uploads.erase(young);
        ASSERT_TRUE(world->save());
    }
}

// Only the room of all is short: another account's oldest upload no record
// names makes way, never a named one nor one a failed write put back.
TEST_F(SampleUploadRoom, TheRoomOfAllTakesAnyAccountsOldestUnnamed) {
    const std::string mine = sample::kTravellerUid, theirs = "5002", named = "u5002_1.jpg", unnamed = "u5002_2.jpg";
    keep(theirs, named, 100);
    later(1);
    keep(theirs, unnamed, 100);
    later(1);
    keep(mine, "u5001_3.jpg", 100);
    // Anyone's record may name it; the account's own is named too, so only another's can make way.
    world->accounts.edit(mine)->user.set("icon", named);
    world->accounts.edit(mine)->user.set("background", "u5001_3.jpg");
    ASSERT_TRUE(world->save());
    later(11 * 60);
    ASSERT_EQ(world->reserveUploads(mine, 100, 1000, 350), Room::Given);
    EXPECT_FALSE(world->uploads.contains(unnamed));
    EXPECT_FALSE(saveOnAFullDisk());
    world->endUploads(mine, 100, {});
    EXPECT_TRUE(world->uploads.contains(unnamed)) << "put back with the write that failed";
    ASSERT_EQ(world->reserveUploads(mine, 100, 1000, 350), Room::Given);
    ASSERT_TRUE(world->save());
    EXPECT_FALSE(world->uploads.contains(unnamed));
    EXPECT_TRUE(world->uploads.contains(named));
    EXPECT_TRUE(world->uploads.contains("u5001_3.jpg"));
    world->endUploads(mine, 100, {});
    // Nothing more may go: the room of all refuses, and nothing is taken.
    EXPECT_EQ(ask(mine, 200, 1000, 350), Room::AllFull);
    EXPECT_EQ(world->uploads.size(), 2u);
}

// The bytes counted come back as they were after a write that failed (an
// upload added, one made way for, a sender changed) and after a restart.
TEST_F(SampleUploadRoom, TheBytesKeptHoldAfterAFailedWriteAndARestart) {
    const std::string mine = sample::kTravellerUid, theirs = "5002";
    keep(mine, "u5001_1.jpg", 100);
    keep(mine, "u5001_2.jpg", 50);
    keep(theirs, "u5002_3.jpg", 70);
    expectKept(mine, 150, 220);
    expectKept(theirs, 70, 220);

    world->endUploads(mine, 0, {{"u5001_4.jpg", 500}});
    EXPECT_FALSE(saveOnAFullDisk());
    expectKept(mine, 150, 220);
    world->uploads.erase("u5001_1.jpg");
    world->uploads.edit("u5002_3.jpg")->size = 7000;
    EXPECT_FALSE(saveOnAFullDisk());
    expectKept(mine, 150, 220);
    world->uploads.edit("u5001_2.jpg")->owner = theirs;
    EXPECT_FALSE(saveOnAFullDisk());
    expectKept(theirs, 70, 220);

    // Written: counted so, and again after a restart.
    world->uploads.erase("u5001_1.jpg");
    world->endUploads(theirs, 0, {{"u5002_5.jpg", 30}});
    ASSERT_TRUE(world->save());
    expectKept(mine, 50, 150);
    expectKept(theirs, 100, 150);
    open();
    expectKept(mine, 50, 150);
    expectKept(theirs, 100, 150);
}

// A change within the request counts before it is written: the room asked
// for after an upload was recorded in the same request sees it.
TEST_F(SampleUploadRoom, ARequestsOwnChangesCountBeforeTheyAreWritten) {
    const std::string mine = sample::kTravellerUid;
    keep(mine, "u5001_1.jpg", 100);
    world->endUploads(mine, 0, {{"u5001_2.jpg", 100}});
    EXPECT_EQ(world->reserveUploads(mine, 100, 250, kAll), Room::AccountFull);
    world->uploads.erase("u5001_1.jpg");
    EXPECT_EQ(world->reserveUploads(mine, 100, 250, kAll), Room::Given);
    world->endUploads(mine, 100, {});
    ASSERT_TRUE(world->save());
}

// An old upload this request reached (kept as a document since) makes way as
// it is now, and counts once: the room needs both the account's and, then,
// both of another's.
TEST_F(SampleUploadRoom, AnUploadThisRequestReachedMakesWayOnce) {
    const std::string mine = sample::kTravellerUid, theirs = "5002";
    keep(mine, "u5001_1.jpg", 100);
    later(1);
    keep(mine, "u5001_2.jpg", 100);
    later(1);
    keep(theirs, "u5002_3.jpg", 100);
    later(1);
    keep(theirs, "u5002_4.jpg", 100);
    later(11 * 60);
    world->keepAsDocument("u5001_1.jpg");
    world->keepAsDocument("u5002_3.jpg");
    EXPECT_EQ(world->reserveUploads(mine, 200, 250, 250), Room::Given);
    EXPECT_EQ(world->uploads.size(), 0u);
    ASSERT_TRUE(world->save());
    world->endUploads(mine, 200, {});
    expectKept(mine, 0, 0);
}

}  // namespace
