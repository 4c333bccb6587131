#include <gtest/gtest.h>

#include "platform/foundation/AppDirs.h"
#include "platform/store/Database.h"
#include "support/TempDir.h"

using namespace plat;

TEST(DatabaseTest, BoundValuesAreNeverSql) {
    testsupport::TempDir dir;
    Database db;
    ASSERT_TRUE(db.open(dir.path() + "/t.sqlite"));
    ASSERT_TRUE(db.exec("CREATE TABLE t (k TEXT, v TEXT)"));
    // Pasted between quotes into the INSERT, this text would end the value and drop the table;
    // bound, it is a plain key that finds its row again.
    std::string evil = "x'); DROP TABLE t; --";
    ASSERT_TRUE(db.run("INSERT INTO t (k, v) VALUES (?, ?)", {evil, std::string("中文")}));
    auto st = db.prepare("SELECT v FROM t WHERE k = ?");
    st.bind(1, evil);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), "中文");
    EXPECT_FALSE(st.step());
}

TEST(DatabaseTest, WalJournalAndGarbageFileRefused) {
    testsupport::TempDir dir;
    {
        Database db;
        ASSERT_TRUE(db.open(dir.path() + "/w.sqlite"));
        auto st = db.prepare("PRAGMA journal_mode");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.text(0), "wal");
    }
    // 4096 bytes of 'z' lack the header a SQLite file begins with; after the refused open, run
    // must fail too.
    ASSERT_TRUE(writeFileAtomically(dir.path() + "/bad.sqlite", std::string(4096, 'z')));
    Database bad;
    EXPECT_FALSE(bad.open(dir.path() + "/bad.sqlite"));
    EXPECT_FALSE(bad.run("SELECT 1"));
}

// A store made with a page size asked for has it, in WAL as every store is;
// one already there keeps the size it was made with, and its rows.
TEST(DatabaseTest, ANewStoreTakesThePageSizeAskedForAndAKeptOneKeepsItsOwn) {
    testsupport::TempDir dir;
    const char* schema = "CREATE TABLE IF NOT EXISTS r (k TEXT PRIMARY KEY, v TEXT) WITHOUT ROWID;";
    auto pragma = [](Database& db, const char* name) {
        auto st = db.prepare(std::string("PRAGMA ") + name);
        return st.step() ? st.text(0) : std::string();
    };
    {
        Database db;
        ASSERT_TRUE(db.openStore(dir.path() + "/kept.sqlite", schema));
        ASSERT_TRUE(db.run("INSERT INTO r (k, v) VALUES ('a', ?)", {std::string(3000, 'v')}));
    }
    for (const char* file : {"/new.sqlite", "/kept.sqlite"}) {
        Database db;
        db.setNewStorePageSize(16384);
        ASSERT_TRUE(db.openStore(dir.path() + file, schema)) << file;
        EXPECT_EQ(pragma(db, "journal_mode"), "wal") << file;
        // new.sqlite is first made in this loop, so it gets 16384; kept.sqlite was made above with
        // no size asked for.
        EXPECT_EQ(pragma(db, "page_size"), std::string(file) == "/new.sqlite" ? "16384" : "4096") << file;
    }
    Database kept;
    ASSERT_TRUE(kept.open(dir.path() + "/kept.sqlite"));
    auto st = kept.prepare("SELECT length(v) FROM r WHERE k = 'a'");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(0), 3000);
}
