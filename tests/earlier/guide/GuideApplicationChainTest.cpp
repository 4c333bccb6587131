// The first guide application: the draft and its submission, each step's
// checks in order, and the whole road from the introduction to the server.

#include <dirent.h>
#include <sys/stat.h>

#include "earlier/guide/EarlierGuideFixture.h"
#include "earlier/guide_application/YTRegisteredIndigeneFourViewController.h"
#include "earlier/guide_application/YTRegisteredIndigeneOneViewController.h"
#include "earlier/guide_application/YTRegisteredIndigeneSubmitViewController.h"
#include "earlier/guide_application/YTRegisteredIndigeneThreeViewController.h"
#include "earlier/guide_application/YTRegisteredIndigeneTwoViewController.h"
#include "earlier/guide_application/YTRegisteredIndigeneViewController.h"
#include "guide/YTAreaViewController.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/Window.h"

using namespace plat;
using earlier::ApplicationDraft;

namespace {

// Holds both car keys although "carIndex" is "0", so a submission without a car has to leave them
// out and cannot merely lack them. The photo names are single letters in slot order, which makes
// the joined lists easy to trace, and the three long texts are exactly 100 characters. Tests
// change "area_identity" and "carIndex" on the returned value to reach the other cases.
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

// The draft keeps one text under "major" whatever the identity, and the submission decides under
// which name it is sent. With identity "1" it goes out as "school" and "major" is absent; with
// "2", "3" or "4" it stays "major" and "school" is absent.
TEST_F(FirstGuideApplication, SubmissionFieldsFollowIdentityAndCar) {
    struct Case {
        const char *identity, *carIndex;
        bool school, car;
    };
    // Identities "1" and "2" run without a car and "3" and "4" with one. The pair "3" and "1", for
    // example, must give "major", "carType" and "carzNum".
    const Case cases[] = {{"1", "0", true, false}, {"2", "0", false, false}, {"3", "1", false, true}, {"4", "1", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.identity) + "/" + c.carIndex);
        Value d = fullDraft();
        d.set("area_identity", c.identity);
        d.set("carIndex", c.carIndex);
        const Value args = ApplicationDraft::submission(d);
        EXPECT_EQ(args.has("school"), c.school);
        EXPECT_EQ(args.has("major"), !c.school);
        // Whichever of the two names is used, the text must be the one the draft held under
        // "major".
        EXPECT_EQ((c.school ? args["school"] : args["major"]).stringValue(), "东京大学");
        EXPECT_EQ(args.has("carType"), c.car);
        EXPECT_EQ(args.has("carzNum"), c.car);
        // The switch itself is never sent: it only decides whether the two car fields are.
        EXPECT_FALSE(args.has("carIndex"));
        // The nested "area_zou" is flattened: its "area_fid" of "3" becomes the country and its
        // "area_id" of "31" the city.
        EXPECT_EQ(args["area_country"].stringValue(), "3");
        EXPECT_EQ(args["area_city"].stringValue(), "31");
        // photo_1_1 to photo_1_3 are joined by commas in slot order, and photo_2_1 to photo_2_3
        // likewise, so a changed order would change the string.
        EXPECT_EQ(args["type1imgs"].stringValue(), "a,b,c");
        EXPECT_EQ(args["type2imgs"].stringValue(), "d,e,f");
    }
    // A draft missing keys still makes a whole submission.
    const Value sparse = ApplicationDraft::submission(Value::object());
    // A missing key is read as an empty string.
    EXPECT_EQ(sparse["email"].stringValue(), "");
    // Three empty names still have two commas between them, so the list keeps its three places.
    EXPECT_EQ(sparse["type1imgs"].stringValue(), ",,");
}

// Covers where the draft is stored, who may read the file, and what is left after signing out.
// Account "42" is the one that draft() reads when no uid is given.
TEST_F(FirstGuideApplication, DraftLivesInAnOwnerOnlyAccountFileAndGoesAtSignOut) {
    ASSERT_TRUE(ApplicationDraft::save("42", fullDraft()));
    struct stat st {};
    ASSERT_EQ(::stat(ApplicationDraft::path("42").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Not in the shared defaults under the uid.
    EXPECT_TRUE(UserDefaults::standard().objectForKey("42").isNull());
    // A "restart": nothing in memory, the file answers.
    EXPECT_EQ(draft()["birthAddress"].stringValue(), "陕西-Shanxi");
    // A strange uid never leaves the private folder.
    EXPECT_EQ(ApplicationDraft::path("../x").find(".."), std::string::npos);
    // The same read returned the draft a few lines up, so a null after this call is the effect of
    // signing out.
    net::SignedInState::signOut();
    EXPECT_TRUE(draft().isNull());
}

// The broken text is written straight to the draft's path, past save(), because save() takes a
// Value and could not produce it.
TEST_F(FirstGuideApplication, AnUnreadableDraftIsKeptAside) {
    // A later step counts it as none: nothing is stored in its place.
    ASSERT_TRUE(plat::writeFileAtomically(ApplicationDraft::path("42"), "{not json", 0600));
    EXPECT_TRUE(draft().isNull());
    // The merge reports success although it stores nothing. A caller must not take true to mean
    // that a draft now exists.
    ASSERT_TRUE(ApplicationDraft::merge(Value::object({{"email", "a@b.com"}})));
    // The path is free at this point: the broken file has left it and the merge has put no new one
    // there.
    EXPECT_FALSE(plat::fileExists(ApplicationDraft::path("42")));
    // Step 1 begins a new draft in its place.
    ASSERT_TRUE(plat::writeFileAtomically(ApplicationDraft::path("42"), "{not json", 0600));
    // Unlike the merge above, start() writes a draft when there is none to read.
    ASSERT_TRUE(ApplicationDraft::start(Value::object({{"sex", "1"}})));
    EXPECT_EQ(draft()["sex"].stringValue(), "1");
    // The broken file was moved beside it, not lost.
    bool keptAside = false;
    // The folder is the path up to its last slash, so the search looks beside the draft wherever
    // the account's file lives.
    const std::string dir = ApplicationDraft::path("42").substr(0, ApplicationDraft::path("42").rfind('/'));
    // The directory order is not defined, so the entries are all read and matched on "broken" in
    // the name instead of on an exact name. If the folder cannot be opened the flag stays false
    // and the test fails.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name).find("broken") != std::string::npos) keptAside = true;
        ::closedir(d);
    }
    EXPECT_TRUE(keptAside);
}

// A second account's draft is saved as well, so that dropping the first can be told apart from
// clearing the whole folder.
TEST_F(FirstGuideApplication, AcceptedSubmissionRefreshesTheAccountDropsTheDraftAndGoesToTheRoot) {
    ASSERT_TRUE(ApplicationDraft::save("42", fullDraft()));
    ASSERT_TRUE(ApplicationDraft::save("77", fullDraft()));
    server->scriptJson("/member2guide/save/wapuser", ok(Value("")));
    // Success is followed by a new login, so that answer has to be scripted before the button is
    // pressed.
    server->scriptJson("/login", loginAnswer());
    auto page = open<earlier::YTRegisteredIndigeneSubmitViewController>("YTRegisteredIndigeneSubmitViewController");
    ASSERT_TRUE(page);
    ASSERT_TRUE(press(page->submitBtn));
    // The send, the login and the return to the root all follow from the press, so the requests
    // and the top page are read only after both waits.
    idle();
    settle();
    auto sentNow = sent("/member2guide/save/wapuser");
    ASSERT_EQ(sentNow.size(), 1u);
    // The agent travels in the query, while the draft's fields are read out of the request with
    // plainText().
    EXPECT_EQ(sentNow[0].queryParam("agent"), agent());
    const Value args = plainText(sentNow[0]);
    EXPECT_EQ(args["school"].stringValue(), "东京大学");
    EXPECT_EQ(args["area_city"].stringValue(), "31");
    // The draft holds a car type, but its "carIndex" is "0".
    EXPECT_FALSE(args.has("carType"));
    EXPECT_TRUE(draft("42").isNull());
    // Only the draft of the account that submitted is dropped.
    EXPECT_FALSE(draft("77").isNull());
    EXPECT_EQ(sent("/login").size(), 1u);
    EXPECT_EQ(top(), root);
    // The re-login after success sends nothing more.
    EXPECT_EQ(sent("/member2guide/save/wapuser").size(), 1u);
}

// Two answers in one test: an ordinary refusal, which leaves page and draft ready for another
// press, and a lapsed login, which is repaired without the person doing anything.
TEST_F(FirstGuideApplication, RefusedOrLapsedSubmission) {
    ASSERT_TRUE(ApplicationDraft::save("42", fullDraft()));
    server->scriptJson("/member2guide/save/wapuser", Value::object({{"errCode", "0003"}, {"msg", "资料不完整"}}));
    auto page = open<earlier::YTRegisteredIndigeneSubmitViewController>("YTRegisteredIndigeneSubmitViewController");
    ASSERT_TRUE(page && press(page->submitBtn));
    idle();
    // The server's own message is shown as it came.
    EXPECT_EQ(lastToast(), "资料不完整");
    shot("submission_refused");
    EXPECT_FALSE(draft().isNull());
    EXPECT_EQ(top(), page);
    toastsGone();

    // "0107", then a re-login that works: sent again once.
    server->clear();
    // The answers are used in order: the first send meets the lapsed login, the second is
    // accepted.
    server->scriptSequence("/member2guide/save/wapuser",
                           {{200, {}, failure("0107", "登录失效")}, {200, {}, ok(Value("")).toJson()}});
    server->scriptJson("/login", loginAnswer());
    ASSERT_TRUE(press(page->submitBtn));
    // One press leads to a send, a login and a second send, hence the two waits.
    idle();
    idle();
    settle();
    // The refused send from the first half is not counted, because the server was cleared in
    // between.
    EXPECT_EQ(sent("/member2guide/save/wapuser").size(), 2u);
    EXPECT_TRUE(draft().isNull());
}

// The repeat depends on the login. When that is refused, the submission is not sent a second time,
// the draft stays, and the message shown is the one from the login, not the one about the lapsed
// session.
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

// Walks the pages through their own buttons, so each step has to find what the earlier ones
// stored. The values typed on the way are checked only once, in the request that reaches the
// server.
TEST_F(FirstGuideApplication, OneRoadFromTheIntroductionToTheServer) {
    // One name for each picture: "c" for the cover, "s" and "p" for the two groups of three. They
    // come back in the submission as "c", "s1,s2,s3" and "p1,p2,p3".
    server->scriptJson("/fs/upload", ok(Value::object({{"file1", "c"}, {"file2", "s1"}, {"file3", "s2"}, {"file4", "s3"},
                                                         {"file5", "p1"}, {"file6", "p2"}, {"file7", "p3"}})));
    server->scriptJson("/member2guide/save/wapuser", ok(Value("")));
    server->scriptJson("/login", loginAnswer());
    auto intro = open<earlier::YTRegisteredIndigeneViewController>("YTRegisteredIndigeneViewController");
    ASSERT_TRUE(intro && press(intro->startBtn));
    settle();
    auto one = std::dynamic_pointer_cast<earlier::YTRegisteredIndigeneOneViewController>(top());
    ASSERT_TRUE(one);
    ASSERT_TRUE(press(one->birthBtn));
    one->datePicker->pickDate(makeDate(1991, 2, 3));
    ASSERT_TRUE(driver.tap(ViewQuery::tagged(earlier::YTRegisteredIndigeneOneViewController::kConfirmTag)).ok);
    // The origin and area pages are not opened here. Their results are put in the shared defaults,
    // where step 1 looks for them.
    UserDefaults::standard().setObject("chengshi", "其他");
    UserDefaults::standard().setObject("Area", Value::object({{"area_id", "101"}, {"area_fid", "1"}, {"area_name", "东京"}}));
    // Called directly because no page was popped to bring step 1 back; this is the call in which
    // it takes up the two defaults.
    one->viewWillAppear(false);
    driver.type("7", one->lifeTxt);
    // The first radio is identity "1", so the text typed next must arrive as "school".
    ASSERT_TRUE(press(one->identity.radios[0]));
    driver.type("东京大学", one->schoolTxt);
    ASSERT_TRUE(press(one->education.radios[1]));
    ASSERT_TRUE(press(one->nextBtn));
    settle();

    // The cast also checks the road: were step 1 still on top after a refusal, the result would be
    // null and the test would stop here.
    auto two = std::dynamic_pointer_cast<earlier::YTRegisteredIndigeneTwoViewController>(top());
    ASSERT_TRUE(two);
    driver.type("me@host.travel", two->emailTxt);
    driver.type("12345", two->qqTxt);
    driver.type("wx_me", two->weixinTxt);
    // The car switch is left off, so no car type or seats are asked for.
    ASSERT_TRUE(press(two->nextBtn));
    settle();

    auto three = std::dynamic_pointer_cast<earlier::YTRegisteredIndigeneThreeViewController>(top());
    ASSERT_TRUE(three);
    driver.type("带你吃遍东京", three->biaotiTxt);
    // The three texts have at least the 100 characters step 3 requires; 120 here also shows that a
    // longer one arrives whole.
    driver.paste(std::string(120, 'a'), three->introductionTxtView);
    driver.paste(std::string(100, 'b'), three->cityTxtView);
    driver.paste(std::string(100, 'c'), three->characteristicTxtView);
    ASSERT_TRUE(press(three->nextBtn));
    settle();

    auto four = std::dynamic_pointer_cast<earlier::YTRegisteredIndigeneFourViewController>(top());
    ASSERT_TRUE(four);
    // The cover button is not found through pictureView like the other six slots, so its tag is
    // handled apart.
    for (int64_t tag : earlier::YTRegisteredIndigeneFourViewController::kSlotTags) {
        ViewPtr slot = tag == earlier::YTRegisteredIndigeneFourViewController::kCoverTag ? ViewPtr(four->photoBtn)
                                                                                       : four->pictureView->viewWithTag(tag);
        ASSERT_TRUE(press(slot));
        ASSERT_TRUE(driver.pressAlertButton("从相册中选择").ok);
        // Time is moved on so that the picker is presented, and again after the pick so that it is
        // gone before the next slot is pressed.
        advance(1);
        auto picker = std::dynamic_pointer_cast<ImagePickerController>(four->presentedViewController());
        ASSERT_TRUE(picker && picker->pick(Image::solid(30, 40, 10, 20, 30)));
        advance(1);
    }
    ASSERT_TRUE(press(four->nextBtn));
    idle();
    settle();
    auto submit = std::dynamic_pointer_cast<earlier::YTRegisteredIndigeneSubmitViewController>(top());
    ASSERT_TRUE(submit && press(submit->submitBtn));
    idle();
    settle();

    auto sentNow = sent("/member2guide/save/wapuser");
    ASSERT_EQ(sentNow.size(), 1u);
    const Value args = plainText(sentNow[0]);
    EXPECT_EQ(args["birthDate"].stringValue(), "1991-02-03");
    EXPECT_EQ(args["birthAddress"].stringValue(), "其他");
    // This is the "area_id" put in the defaults above, after passing through the draft.
    EXPECT_EQ(args["area_city"].stringValue(), "101");
    EXPECT_EQ(args["school"].stringValue(), "东京大学");
    EXPECT_EQ(args["email"].stringValue(), "me@host.travel");
    EXPECT_EQ(args["present_content"].stringValue(), std::string(120, 'a'));
    EXPECT_EQ(args["present_photo"].stringValue(), "c");
    EXPECT_EQ(args["type1imgs"].stringValue(), "s1,s2,s3");
    EXPECT_EQ(args["type2imgs"].stringValue(), "p1,p2,p3");
    EXPECT_EQ(top(), root);
    EXPECT_TRUE(draft().isNull());
}

}  // namespace
