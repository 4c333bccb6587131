/*
 * Checks what SignedInState keeps, changes and removes, both in memory and in the defaults file.
 * Most tests store a whole log-in record and then read single fields, the full record or the
 * password, which has an optional accessor of its own. Setting the data directory again to the
 * same folder stands for the next run, so the reads after it must be served from what was stored.
 */
#include <gtest/gtest.h>

#include "net/SignedInState.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/UserDefaults.h"
#include "support/AppFixture.h"

using namespace plat;
using net::SignedInState;

class SignedInStateTest : public testsupport::AppFixture {
protected:
    Value loginUser = Value::object({{"uid", "42"},
                                     {"user_id", "13800000000"},
                                     {"phoneType", "86"},
                                     {"user_pw", "e14fcd72fc01736928c70c08a0328de5"},
                                     {"hx_id", "yt42"},
                                     {"icon", "a.jpg"},
                                     {"guide_status", "10"},
                                     {"bank", "kept as sent"}});
};

TEST_F(SignedInStateTest, PasswordNeverLiesInTheDefaultsFile) {
    SignedInState::storeUser(loginUser);
    std::string file;
    ASSERT_TRUE(readFile(AppDirs::defaultsFile(), file));
    EXPECT_EQ(file.find("e14fcd72fc01736928c70c08a0328de5"), std::string::npos);
    EXPECT_EQ(file.find("user_pw"), std::string::npos);
    // The phone number must be found, which shows that the file does hold the record and that the
    // two searches above did not pass on an empty file.
    EXPECT_NE(file.find("13800000000"), std::string::npos);
    AppDirs::setDataDirectory(dataDir->path());  // next run
    EXPECT_TRUE(SignedInState::isSignedIn());
    EXPECT_EQ(SignedInState::password().value_or(""), "e14fcd72fc01736928c70c08a0328de5");
    EXPECT_EQ(SignedInState::userField("bank"), "kept as sent");
}

TEST_F(SignedInStateTest, PatchChangesOneFieldOnly) {
    SignedInState::storeUser(loginUser);
    Value before = SignedInState::user();
    SignedInState::patchUser("icon", "b.jpg");
    Value after = SignedInState::user();
    EXPECT_EQ(after["icon"].stringValue(), "b.jpg");
    // Putting the old icon back makes the two records equal only if the patch left the other
    // fields alone.
    after.set("icon", "a.jpg");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(SignedInState::password());
}

TEST_F(SignedInStateTest, SignOutRemovesUserItsPasswordAndTheSessionCookie) {
    SignedInState::storeUser(loginUser);
    UserDefaults::standard().setObject("Set-Cookie", "SESSIONID=s1; Path=/");
    SignedInState::storeServices(Value::object({{"tp_run", "1"}, {"tp_car", "0"}}));
    SignedInState::storeLastPhone("13800000000");
    SignedInState::signOut();
    // The directory is set again first, so a sign-out that cleared only the values in memory would
    // fail below.
    AppDirs::setDataDirectory(dataDir->path());
    EXPECT_FALSE(SignedInState::isSignedIn());
    EXPECT_FALSE(SignedInState::password());
    EXPECT_FALSE(UserDefaults::standard().has("Set-Cookie"));
    // The last phone number, read under the key user_id, and the services outlive the sign-out.
    EXPECT_EQ(UserDefaults::standard().stringForKey("user_id"), "13800000000");
    EXPECT_EQ(UserDefaults::standard().objectForKey("services")["tp_run"].stringValue(), "1");
    SignedInState::patchUser("icon", "c.jpg");  // signed out: nothing to patch
    EXPECT_FALSE(SignedInState::isSignedIn());
}

TEST_F(SignedInStateTest, ALogInWithoutFavouritesLeavesNone) {
    SignedInState::storeUser(loginUser);
    EXPECT_EQ(SignedInState::userField("user_collect"), "");
    // A second log-in replaces the record whole, password included.
    SignedInState::storeUser(Value::object({{"uid", "43"}}));
    // The second record has no icon, so a.jpg here would mean that the two records had been
    // merged.
    EXPECT_EQ(SignedInState::userField("icon"), "");
    EXPECT_FALSE(SignedInState::password());
}
