#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TempDir.h"

using namespace plat;

TEST(UserDefaultsTest, SynchronizedValuesSurviveAReload) {
    testsupport::TempDir dir;
    AppDirs::setDataDirectory(dir.path());
    auto& d = UserDefaults::standard();
    d.setObject("isLogon", "0");
    d.setObject("user", Value::object({{"uid", "9"}}));
    d.setObject("gone", "x");
    d.removeObject("gone");
    EXPECT_TRUE(d.synchronize());
    d.setObject("unsynced", "y");
    AppDirs::setDataDirectory(dir.path());  // as a new run would
    EXPECT_EQ(UserDefaults::standard().stringForKey("isLogon"), "0");
    EXPECT_EQ(UserDefaults::standard().objectForKey("user")["uid"].stringValue(), "9");
    EXPECT_FALSE(UserDefaults::standard().has("gone"));
    EXPECT_FALSE(UserDefaults::standard().has("unsynced"));
}

TEST(UserDefaultsTest, CorruptFileStartsEmptyInsteadOfCrashing) {
    testsupport::TempDir dir;
    AppDirs::setDataDirectory(dir.path());
    ASSERT_TRUE(writeFileAtomically(AppDirs::defaultsFile(), "{not json"));
    AppDirs::setDataDirectory(dir.path());
    EXPECT_EQ(UserDefaults::standard().dictionaryRepresentation().count(), 0u);
    UserDefaults::standard().setObject("a", 1);
    EXPECT_TRUE(UserDefaults::standard().synchronize());
}

TEST(KeychainTest, SecretsLiveInAnOwnerOnlyFile) {
    testsupport::TempDir dir;
    AppDirs::setDataDirectory(dir.path());
    ASSERT_TRUE(Keychain::shared().set("pw", "s3cret"));
    struct stat st{};
    ASSERT_EQ(::stat(Keychain::shared().path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
    ASSERT_EQ(::stat(AppDirs::privateDirectory().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
    AppDirs::setDataDirectory(dir.path());
    EXPECT_EQ(Keychain::shared().get("pw").value_or(""), "s3cret");
    EXPECT_TRUE(Keychain::shared().remove("pw"));
    EXPECT_FALSE(Keychain::shared().get("pw"));
}
