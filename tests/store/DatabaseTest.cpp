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
    ASSERT_TRUE(writeFileAtomically(dir.path() + "/bad.sqlite", std::string(4096, 'z')));
    Database bad;
    EXPECT_FALSE(bad.open(dir.path() + "/bad.sqlite"));
    EXPECT_FALSE(bad.run("SELECT 1"));
}
