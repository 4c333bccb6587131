// The first guide application: the draft and its submission, each step's
// checks in order, and the whole road from the introduction to the server.

#include <sys/stat.h>

#include "earlier/guide_application/ApplicationScreens.h"
#include "earlier/guide/EarlierGuideFixture.h"
#include "guide/YTAreaViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/Window.h"

using namespace plat;
using earlier::ApplicationDraft;

namespace {

Value fullDraft() {
    return Value::object({{"sex", "1"},
                          {"birthDate", "1990-05-06"},
                          {"birthAddress", "陕西-Shanxi"},
                          {"area_zou", Value::object({{"area_id", "31"}, {"area_fid", "3"}, {"area_name", "东京"}})},
                          {"area_year", "5"},
                          {"area_identity", "1"},
                          {"major", "东京大学"},
                          {"degress", "2"},
                          {"email", "a@b.travel"},
                          {"qq", "12345"},
                          {"weixin", "wx_a"},
                          {"carIndex", "0"},
                          {"carType", "丰田"},
                          {"carzNum", "2"},
                          {"present_title", "标题"},
                          {"present_content", std::string(100, 'a')},
                          {"area_content", std::string(100, 'b')},
                          {"feat_content", std::string(100, 'c')},
                          {"present_photo", "p0"},
                          {"photo_1_1", "a"},
                          {"photo_1_2", "b"},
                          {"photo_1_3", "c"},
                          {"photo_2_1", "d"},
                          {"photo_2_2", "e"},
                          {"photo_2_3", "f"}});
}

class FirstGuideApplication : public earliertest::EarlierGuideTest {};

TEST_F(FirstGuideApplication, SubmissionFieldsFollowIdentityAndCar) {
    struct Case {
        const char *identity, *carIndex;
        bool school, car;
    };
    const Case cases[] = {{"1", "0", true, false}, {"2", "0", false, false}, {"3", "1", false, true}, {"4", "1", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.identity) + "/" + c.carIndex);
        Value d = fullDraft();
        d.set("area_identity", c.identity);
        d.set("carIndex", c.carIndex);
        const Value args = ApplicationDraft::submission(d);
        EXPECT_EQ(args.has("school"), c.school);
        EXPECT_EQ(args.has("major"), !c.school);
        EXPECT_EQ((c.school ? args["school"] : args["major"]).stringValue(), "东京大学");
        EXPECT_EQ(args.has("carType"), c.car);
        EXPECT_EQ(args.has("carzNum"), c.car);
        EXPECT_FALSE(args.has("carIndex"));
        EXPECT_EQ(args["area_country"].stringValue(), "3");
        EXPECT_EQ(args["area_city"].stringValue(), "31");
        EXPECT_EQ(args["type1imgs"].stringValue(), "a,b,c");
        EXPECT_EQ(args["type2imgs"].stringValue(), "d,e,f");
    }
    // A draft missing keys still makes a whole submission.
    const Value sparse = ApplicationDraft::submission(Value::object());
    EXPECT_EQ(sparse["email"].stringValue(), "");
    EXPECT_EQ(sparse["type1imgs"].stringValue(), ",,");
}

TEST_F(FirstGuideApplication, DraftLivesInAnOwnerOnlyAccountFileAndGoesAtSignOut) {
    ASSERT_TRUE(ApplicationDraft::save("42", fullDraft()));
    struct stat st {};
    ASSERT_EQ(::stat(ApplicationDraft::path("42").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Not in the shared defaults under the uid.
    EXPECT_TRUE(UserDefaults::standard().objectForKey("42").isNull());
    // A "restart": nothing in memory, the file answers.
    EXPECT_EQ(draft()["birthAddress"].stringValue(), "陕西-Shanxi");
    // A strange uid never leaves the private folder.
    EXPECT_EQ(ApplicationDraft::path("../x").find(".."), std::string::npos);
    net::SignedInState::signOut();
    EXPECT_TRUE(draft().isNull());
}

TEST_F(FirstGuideApplication, AcceptedSubmissionRefreshesTheAccountDropsTheDraftAndGoesToTheRoot) {
    ASSERT_TRUE(ApplicationDraft::save("42", fullDraft()));
    ASSERT_TRUE(ApplicationDraft::save("77", fullDraft()));
    server->scriptJson("/member2guide/save/wapuser", ok(Value("")));
    server->scriptJson("/login", loginAnswer());
    auto page = open<earlier::YTRegisteredIndigeneSubmitViewController>("YTRegisteredIndigeneSubmitViewController");
    ASSERT_TRUE(page);
    ASSERT_TRUE(press(page->submitBtn));
    idle();
    settle();
    auto sentNow = sent("/member2guide/save/wapuser");
    ASSERT_EQ(sentNow.size(), 1u);
    EXPECT_EQ(sentNow[0].queryParam("agent"), agent());
    const Value args = plainText(sentNow[0]);
    EXPECT_EQ(args["school"].stringValue(), "东京大学");
    EXPECT_EQ(args["area_city"].stringValue(), "31");
    EXPECT_FALSE(args.has("carType"));
    EXPECT_TRUE(draft("42").isNull());
    EXPECT_FALSE(draft("77").isNull());
    EXPECT_EQ(sent("/login").size(), 1u);
    EXPECT_EQ(top(), root);
    // The re-login after success sends nothing more.
    EXPECT_EQ(sent("/member2guide/save/wapuser").size(), 1u);
}

TEST_F(FirstGuideApplication, RefusedOrLapsedSubmission) {
    ASSERT_TRUE(ApplicationDraft::save("42", fullDraft()));
    server->scriptJson("/member2guide/save/wapuser", Value::object({{"errCode", "0003"}, {"msg", "资料不完整"}}));
    auto page = open<earlier::YTRegisteredIndigeneSubmitViewController>("YTRegisteredIndigeneSubmitViewController");
    ASSERT_TRUE(page && press(page->submitBtn));
    idle();
    EXPECT_EQ(lastToast(), "资料不完整");
    EXPECT_FALSE(draft().isNull());
    EXPECT_EQ(top(), page);
    toastsGone();

    // "0107", then a re-login that works: sent again once.
    server->clear();
    server->scriptSequence("/member2guide/save/wapuser",
                           {{200, {}, failure("0107", "登录失效")}, {200, {}, ok(Value("")).toJson()}});
    server->scriptJson("/login", loginAnswer());
    ASSERT_TRUE(press(page->submitBtn));
    idle();
    idle();
    settle();
    EXPECT_EQ(sent("/member2guide/save/wapuser").size(), 2u);
    EXPECT_TRUE(draft().isNull());
}

TEST_F(FirstGuideApplication, LapsedSubmissionWithAFailedReloginSendsNothingMore) {
    ASSERT_TRUE(ApplicationDraft::save("42", fullDraft()));
    server->scriptJson("/member2guide/save/wapuser", Value::object({{"errCode", "0107"}, {"msg", "登录失效"}}));
    server->scriptJson("/login", Value::object({{"errCode", "0002"}, {"msg", "密码错误"}}));
    auto page = open<earlier::YTRegisteredIndigeneSubmitViewController>("YTRegisteredIndigeneSubmitViewController");
    ASSERT_TRUE(page && press(page->submitBtn));
    idle();
    idle();
    EXPECT_EQ(sent("/member2guide/save/wapuser").size(), 1u);
    EXPECT_EQ(lastToast(), "密码错误");
    EXPECT_FALSE(draft().isNull());
}

}  // namespace
