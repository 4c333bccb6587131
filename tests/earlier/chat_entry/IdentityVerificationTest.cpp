// Identity verification: the card by state, the three small pages, the
// submission's checks, its two calls and what it stores.

#include <gtest/gtest.h>

#include "ChatEntryFixture.h"
#include "earlier/chat_entry/YTAuthent_CertificatePhotosViewController.h"
#include "earlier/chat_entry/YTAuthent_NameViewController.h"
#include "earlier/chat_entry/YTAuthent_PhotoViewController.h"
#include "earlier/chat_entry/YTAuthenticationIdentityViewController.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/http/ImageLoader.h"

using namespace plat;
using earlier::YTAuthenticationIdentityViewController;

namespace {

// Every test here stores the passport state with passport() before it calls openIdentity(),
// because the screen takes its texts, rows and pictures from the stored user. The helpers below
// then work through the rows the way a user would: tap, let things settle, act on the page, save.
class IdentityVerification : public chatentrytest::ChatEntryTest {
protected:
    std::shared_ptr<YTAuthenticationIdentityViewController> openIdentity() {
        auto s = open<YTAuthenticationIdentityViewController>("YTAuthenticationIdentityViewController");
        // EXPECT and not ASSERT, since a gtest ASSERT can only stand in a function returning void.
        // A null pointer therefore still reaches the caller.
        EXPECT_TRUE(s);
        return s;
    }
    // Row 0 opens the name page, row 1 the portrait page and row 2 the document page. The result
    // is whatever is on top after the tap, cast to Page, so it is null if another kind of screen
    // is there; callers assert it before use. A card without rows (states 1 and 3) makes at(i)
    // throw.
    template <class Page>
    std::shared_ptr<Page> row(YTAuthenticationIdentityViewController& s, size_t i) {
        tapOn(s.rows.at(i));
        settle();
        return std::dynamic_pointer_cast<Page>(nav->topViewController());
    }
    // The screen with a picked portrait, a typed name and a picked document.
    void fillAll(YTAuthenticationIdentityViewController& s) {
        // The name row is not opened here, so the name stays that of the stored user. A failing
        // ASSERT leaves only this helper, and the calling test goes on with a half-filled screen.
        auto photo = row<earlier::YTAuthent_PhotoViewController>(s, 1);
        ASSERT_TRUE(photo);
        pickPicture(*photo, Image::solid(30, 30, 200, 0, 0));
        save(*photo);
        auto card = row<earlier::YTAuthent_CertificatePhotosViewController>(s, 2);
        ASSERT_TRUE(card);
        pickPicture(*card, Image::solid(30, 30, 0, 0, 200));
        save(*card);
    }
    // The two answers belong together: "file1" is the document (u1_7) and "file2" the portrait
    // (u1_8). The second answer gives full addresses instead of bare keys, so a test can tell
    // which of the two was stored.
    void scriptUploads() {
        server->scriptJson("/fs/upload", ok(Value::object({{"file1", "u1_7.jpg"}, {"file2", "u1_8.jpg"}})));
        server->scriptJson("/personal/upPasPort", ok(Value::object({{"pasp_stat", "1"},
                                                                    {"icon", "http://pic/u1_8.jpg"},
                                                                    {"idcard", "http://pic/u1_7.jpg"},
                                                                    {"realPic", "http://pic/u1_8.jpg"}})));
    }
};

TEST_F(IdentityVerification, TheCardFollowsThePassportState) {
    // The first three fields are what gets stored, the rest is what the card must show for it. The
    // phone number is the stored "user_id".
    struct Case {
        std::string stat, time, phone;
        std::string title, state, date, phoneLine;
        size_t rows;
        double submitAlpha;
    };
    // 1463932800123 ms: 2016-05-23 00:00:00.123 in Shanghai; the fraction goes.
    const std::vector<Case> cases = {
        {"3", "1463932800123", "13800000000", "我的身份", "已验证", "2016-05-23", "13800000000", 0, 0},
        {"1", "", "13800000000", "验证身份", "审核中", "审核中", "13800000000", 0, 0},
        {"2", "", "13800000000", "验证身份", "未验证", "未验证", "13800000000", 3, 1},
        {"", "", "13800000000", "验证身份", "未验证", "未验证", "13800000000", 3, 1},
        {"0", "", "", "验证身份", "未验证", "未验证", "未验证", 3, 1},
        {"1", "", "", "验证身份", "审核中", "审核中", "", 0, 0},
    };
    // The cases share one navigation controller, so each round ends by returning to the root and
    // letting two seconds pass. Without that, the toast of the fifth case could still be up in the
    // sixth, which expects none.
    for (const auto& c : cases) {
        SCOPED_TRACE("pasp_stat " + c.stat + " phone '" + c.phone + "'");
        passport(c.stat, c.time);
        net::SignedInState::patchUser("user_id", c.phone);
        auto s = openIdentity();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->titleLab->text(), c.title);
        EXPECT_EQ(s->nameLab->text(), "李云");
        // An empty phone number does not always read the same: in state 0 the line says "未验证", in
        // state 1 it stays blank.
        EXPECT_EQ(s->phoneLab->text(), c.phoneLine);
        EXPECT_EQ(s->idNumberLab->text(), c.state);
        EXPECT_EQ(s->issueTimeLab->text(), c.date);
        EXPECT_EQ(s->rows.size(), c.rows);
        EXPECT_EQ(s->nav_rightBtn->alpha(), c.submitAlpha);
        shot("identity-" + (c.stat.empty() ? std::string("none") : c.stat) + (c.phone.empty() ? "-nophone" : ""));
        // In states 3 and 1 the submit action is silent and sends nothing.
        s->PreservationClick(nullptr);
        settle();
        // Three rows mean the card can still be edited. No portrait was stored for these cases, so
        // there the submission stops at its first check, the portrait; with no rows even that
        // toast must stay away.
        EXPECT_EQ(toastShows("请选择头像"), c.rows == 3);
        EXPECT_TRUE(server->requestsTo("/fs/upload").empty());
        nav->popToRootViewControllerAnimated(false);
        settle();
        advance(2);
    }
}

TEST_F(IdentityVerification, RefusalsComeInOrderAndThePlaceholderIsNeverAPortrait) {
    // The stored portrait cannot be loaded: the placeholder stays and does not count.
    server->script("/pic/gone.jpg", {404, {}, "", "text/plain"});
    passport("0", "", server->url("/pic/gone.jpg"));
    auto s = openIdentity();
    // Time for the failing load to finish, so that the check below sees the state after the 404
    // and not the one before any answer.
    advance(1.5);
    EXPECT_FALSE(s->portraitImg);
    tapOn(s->nav_rightBtn);
    EXPECT_TRUE(toastShows("请选择头像"));
    advance(2);

    // A portrait but an emptied name.
    auto photo = row<earlier::YTAuthent_PhotoViewController>(*s, 1);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->titleLab->text(), "上传真实照片");
    EXPECT_FALSE(photo->handedIn);  // the placeholder is not handed to the page
    pickPicture(*photo, Image::solid(30, 30, 200, 0, 0));
    save(*photo);
    // Saving also closes the page, so the identity screen must be on top again before the next row
    // is tapped.
    ASSERT_EQ(nav->topViewController(), s);
    EXPECT_TRUE(s->hasPortrait());
    auto name = row<earlier::YTAuthent_NameViewController>(*s, 0);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->nameTxt->text(), "李云");
    name->nameTxt->setText("");
    // The page accepts an empty name and hands it over; it is the submission that refuses it,
    // after the portrait check has passed.
    save(*name);
    EXPECT_EQ(s->nameLab->text(), "");
    tapOn(s->nav_rightBtn);
    EXPECT_TRUE(toastShows("请填写真实姓名"));
    advance(2);

    // A name but no document.
    name = row<earlier::YTAuthent_NameViewController>(*s, 0);
    name->nameTxt->setText("李小云");
    save(*name);
    EXPECT_EQ(s->nameLab->text(), "李小云");
    // The third refusal can only appear once portrait and name are both accepted, which fixes the
    // order: portrait, name, document. None of the three attempts may have reached the upload.
    tapOn(s->nav_rightBtn);
    EXPECT_TRUE(toastShows("请选择身份证件"));
    EXPECT_TRUE(server->requestsTo("/fs/upload").empty());
    advance(2);

    // Saving the portrait page with nothing clears the portrait again.
    photo = row<earlier::YTAuthent_PhotoViewController>(*s, 1);
    // Both fields are emptied, so that neither a picture handed in nor one picked is left for the
    // save to pass on.
    photo->handedIn.reset();
    photo->photoImage.reset();
    save(*photo);
    EXPECT_FALSE(s->hasPortrait());
}

TEST_F(IdentityVerification, ASubmissionUploadsBothPicturesAndStoresTheAnsweredKeys) {
    // The shades 220 and 30 lie far apart on purpose of the test: after JPEG coding they can still
    // be told from each other by the limits 180 and 80 further down.
    const std::string portrait = servePicture("/pic/me.jpg", 220);
    const std::string document = servePicture("/pic/card.jpg", 30);
    passport("2", "", portrait, document);
    // The scripted answer has no "nickName" and no "realName". Both must survive the submission,
    // which shows that the answered keys are merged into the stored user instead of replacing it.
    net::SignedInState::patchUser("nickName", "旅行者小云");
    // A copy left on disk by an earlier run would make the check on the document's cache path
    // fail, so the disk cache is emptied before the screen loads anything.
    ImageLoader::shared().clearDisk();
    scriptUploads();
    auto s = openIdentity();
    advance(1.5);
    ASSERT_TRUE(s->portraitImg);
    ASSERT_TRUE(s->idNumberImg);
    // The document lives in memory only; the portrait may be cached.
    EXPECT_FALSE(fileExists(ImageLoader::shared().diskPathFor(document)));
    EXPECT_FALSE(ImageLoader::shared().cachedImage(document));

    tapOn(s->nav_rightBtn);
    settle();
    auto uploads = server->requestsTo("/fs/upload");
    ASSERT_EQ(uploads.size(), 1u);
    // Looks for a part that carries a file name, so a plain form field called the same is passed
    // over. The pointer leads into uploads, which must stay unchanged as long as file1 and file2
    // are used.
    auto filePart = [&](const std::string& name) -> const testsupport::RecordedRequest::Part* {
        for (const auto& p : uploads[0].parts)
            if (p.name == name && !p.fileName.empty()) return &p;
        return nullptr;
    };
    const auto* file1 = filePart("file1");
    const auto* file2 = filePart("file2");
    ASSERT_TRUE(file1 && file2);
    auto doc = decodeImage(file1->body);
    auto face = decodeImage(file2->body);
    ASSERT_TRUE(doc && face);
    EXPECT_LT(doc->rgba()[0], 80);   // the dark document first,
    EXPECT_GT(face->rgba()[0], 180);  // then the light portrait
    bool suffix2 = false;
    for (const auto& p : uploads[0].parts) suffix2 = suffix2 || (p.name == "suffix2" && p.body == "jpg");
    EXPECT_TRUE(suffix2);

    auto sent = server->requestsTo("/personal/upPasPort");
    ASSERT_EQ(sent.size(), 1u);
    Value args = argsOf(sent[0]);
    EXPECT_EQ(args["realName"].stringValue(), "李云");
    EXPECT_EQ(args["uid"].stringValue(), "1");
    // The keys cross over from the first call by meaning, not by position in the names: "file1"
    // was the document and becomes idcardurl, "file2" the portrait and becomes iconurl.
    EXPECT_EQ(args["idcardurl"].stringValue(), "u1_7.jpg");
    EXPECT_EQ(args["iconurl"].stringValue(), "u1_8.jpg");

    const Value u = net::SignedInState::user();
    EXPECT_EQ(u["pasp_stat"].stringValue(), "1");
    EXPECT_EQ(u["icon"].stringValue(), "http://pic/u1_8.jpg");
    EXPECT_EQ(u["idcard"].stringValue(), "http://pic/u1_7.jpg");
    EXPECT_EQ(u["realPic"].stringValue(), "http://pic/u1_8.jpg");
    EXPECT_EQ(u["nickName"].stringValue(), "旅行者小云");
    EXPECT_EQ(u["realName"].stringValue(), "李云");
    EXPECT_TRUE(toastShows("提交信息成功！"));
    // Success does not close the screen at once. It stays on top while the toast is read and has
    // gone after two more seconds.
    EXPECT_EQ(nav->topViewController(), s);
    advance(2);
    settle();
    EXPECT_NE(nav->topViewController(), s);
}

TEST_F(IdentityVerification, AScreenClosedBeforeItsPicturesArriveLeavesNothingRunning) {
    const std::string portrait = servePicture("/pic/me.jpg", 220);
    const std::string document = servePicture("/pic/card.jpg", 30);
    passport("2", "", portrait, document);
    std::weak_ptr<YTAuthenticationIdentityViewController> weak;
    {
        // The inner block drops the test's own strong pointer. From then on weak can stay alive
        // only if something else, such as a picture load still under way, holds the screen.
        auto s = openIdentity();
        weak = s;
        tapOn(s->nav_leftBtn);
    }
    settle();
    // Long enough for late pictures to come in, so their callbacks run after the screen has been
    // closed.
    advance(3);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(IdentityVerification, ALapsedLogInRepeatsTheWholeSubmissionOnce) {
    passport("0");
    // The first upload is answered with the lapsed log-in and the second with both keys, whereas
    // the request after it lapses whenever it is sent. One submission thus meets the lapse twice
    // but may log in only once.
    server->scriptSequence("/fs/upload", {failure("0107", "登录已失效"),
                                          answer(Value::object({{"file1", "a.jpg"}, {"file2", "b.jpg"}}))});
    server->scriptJson("/personal/upPasPort", fail("0107", "登录已失效"));
    auto s = openIdentity();
    fillAll(*s);
    tapOn(s->nav_rightBtn);
    settle();
    settle();
    // Upload (lapsed), log-in, both pictures again, the request (lapsed once
    // more within the repeat): shown, not looped.
    EXPECT_EQ(server->requestsTo("/login").size(), 1u);
    ASSERT_EQ(server->requestsTo("/fs/upload").size(), 2u);
    // The part count shows that the repeat sends a full upload again, so the pictures must still
    // be held after the first attempt has used them.
    EXPECT_EQ(server->requestsTo("/fs/upload")[1].parts.size(), 7u);
    EXPECT_EQ(server->requestsTo("/personal/upPasPort").size(), 1u);
    EXPECT_TRUE(toastShows("登录已失效"));
    // The failed request must not mark the user as under review.
    EXPECT_NE(net::SignedInState::user()["pasp_stat"].stringValue(), "1");
    EXPECT_EQ(nav->topViewController(), s);
}

TEST_F(IdentityVerification, AFailedRequestKeepsEverythingForAnotherTry) {
    passport("0");
    server->scriptJson("/fs/upload", ok(Value::object({{"file1", "a.jpg"}})));  // no "file2"
    auto s = openIdentity();
    fillAll(*s);
    tapOn(s->nav_rightBtn);
    settle();
    // A successful upload answer that lacks one of the two keys counts as a failure. The second
    // call is not sent, since it would have no portrait key to pass.
    EXPECT_TRUE(toastShows("请求错误"));
    EXPECT_TRUE(server->requestsTo("/personal/upPasPort").empty());
    advance(2);
    scriptUploads();
    // Comes after scriptUploads() because that scripts a success for the same path; the later
    // script has to be the one that answers.
    server->scriptJson("/personal/upPasPort", fail("0001", "图片不存在，请重新上传"));
    tapOn(s->nav_rightBtn);
    settle();
    EXPECT_TRUE(toastShows("图片不存在，请重新上传"));
    // Neither failure touches the stored state or the held pictures, so the next tap on submit
    // needs nothing picked again.
    EXPECT_EQ(net::SignedInState::user()["pasp_stat"].stringValue(), "0");
    EXPECT_TRUE(s->hasPortrait());
    EXPECT_TRUE(s->idNumberImg);
}

TEST_F(IdentityVerification, TheNamePageCapsTypingButNotDeleting) {
    passport("0");
    auto s = openIdentity();
    auto name = row<earlier::YTAuthent_NameViewController>(*s, 0);
    ASSERT_TRUE(name);
    shot("identity-name-page");
    name->nameTxt->setText("");
    tapOn(name->nameTxt);
    // Twelve characters are typed and the first ten stay. Ten Chinese characters take 30 bytes in
    // UTF-8, so the limit has to count characters, not bytes.
    driver().type("一二三四五六七八九十十一", name->nameTxt);
    EXPECT_EQ(name->nameTxt->text(), "一二三四五六七八九十");
    // A long paste at the start is taken; deleting from its end still works.
    name->nameTxt->setText("");
    driver().paste("ABCDEFGHIJKLMNOP", name->nameTxt);
    EXPECT_EQ(name->nameTxt->text(), "ABCDEFGHIJKLMNOP");
    // The text is 16 characters long, already past the cap. Removing the last one (position 15,
    // length 1, nothing put in) is allowed, while inserting "Q" at position 12 is refused. The
    // paste got through because it entered at position 0.
    EXPECT_TRUE(name->textFieldShouldChangeCharactersInRange(*name->nameTxt, {15, 1}, ""));
    EXPECT_FALSE(name->textFieldShouldChangeCharactersInRange(*name->nameTxt, {12, 0}, "Q"));
    save(*name);
    EXPECT_EQ(s->nameLab->text(), "ABCDEFGHIJKLMNOP");
    // Opened again, the page shows the stored name, not the changed one.
    name = row<earlier::YTAuthent_NameViewController>(*s, 0);
    EXPECT_EQ(name->nameTxt->text(), "李云");
    // Back without saving hands nothing over.
    name->nameTxt->setText("别的");
    tapOn(name->nav_leftBtn);
    settle();
    EXPECT_EQ(s->nameLab->text(), "ABCDEFGHIJKLMNOP");
}

// Each page answers under its own name; the screen hears that name only from
// the moment it opened the page until the answer came, and takes it once.
TEST_F(IdentityVerification, EachPagesAnswerComesUnderItsNameAndIsTakenOnce) {
    passport("0");
    auto s = openIdentity();
    auto& nc = NotificationCenter::defaultCenter();
    // The int means nothing; its shared pointer is only the identity under which the three
    // observers are registered. Their blocks write to heard by reference, so heard must outlive
    // every post.
    auto listener = std::make_shared<int>(0);
    std::vector<std::string> heard;
    const char* names[] = {"NameViewController", "PhotoViewController", "CertificatePhotosViewController"};
    for (const char* n : names)
        nc.addObserver(listener, n, [&heard](const Notification& note) { heard.push_back(note.name); });
    const ImagePtr late = Image::solid(12, 12, 9, 9, 9);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(nc.observerCount(names[i]), 1u);  // ours only: the screen listens for no page yet
        tapOn(s->rows.at(i));
        settle();
        auto page = std::dynamic_pointer_cast<YTBaseViewController>(nav->topViewController());
        ASSERT_TRUE(page && page != s);
        // The count goes from 1 to 2 and back to 1: the test's own observer stays throughout, and
        // the second is the screen's, added on opening the page and removed once the answer is in.
        EXPECT_EQ(nc.observerCount(names[i]), 2u);
        ImagePtr picked;
        if (auto name = std::dynamic_pointer_cast<earlier::YTAuthent_NameViewController>(page)) {
            name->nameTxt->setText("王五");
        } else if (auto pictures = std::dynamic_pointer_cast<earlier::AuthentPicturePage>(page)) {
            // The side depends on the row, 25 for the portrait and 26 for the document, and
            // neither is the 12 of the late picture.
            pickPicture(*pictures, Image::solid(24 + int(i), 24 + int(i), 0, 120, 0));
            // Read back from the page instead of keeping the picture passed in, since the picker
            // makes its own framed image and the checks below compare pointers.
            picked = pictures->photoImage;
            ASSERT_TRUE(picked);
        }
        heard.clear();
        save(*page);
        EXPECT_EQ(heard, std::vector<std::string>{names[i]});
        EXPECT_EQ(nc.observerCount(names[i]), 1u);
        // Taken: the name line, the card's portrait, or the document kept for the upload.
        switch (i) {
            case 0: EXPECT_EQ(s->nameLab->text(), "王五"); break;
            case 1:
                EXPECT_EQ(s->portraitImg, picked);
                EXPECT_EQ(s->portraitImgView->image(), picked);
                break;
            default: EXPECT_EQ(s->idNumberImg, picked); break;
        }
        // A later answer under the same name changes nothing.
        nc.post(names[i], Value::object({{"name", "迟到"}, {"photo", true}, {"idNumber", true}}), Value(),
                std::const_pointer_cast<Image>(late));
        // The late answer carries the keys of all three pages at once. The name is therefore
        // checked in every round: set in the first, it must still stand when the other two pages'
        // names are posted.
        EXPECT_EQ(s->nameLab->text(), "王五");
        if (i == 1) EXPECT_EQ(s->portraitImgView->image(), picked);
        if (i == 2) EXPECT_EQ(s->idNumberImg, picked);
    }
}

TEST_F(IdentityVerification, PicturePagesHandBackOnlyWhatWasGivenOrPicked) {
    passport("0");
    auto s = openIdentity();
    auto card = row<earlier::YTAuthent_CertificatePhotosViewController>(*s, 2);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->titleLab->text(), "上传证件照片");
    shot("identity-certificate-page");
    // No rear camera: the camera choice leaves the page as it was.
    tapOn(card->photoBtn);
    press("直接拍照");
    EXPECT_FALSE(card->presentedViewController());
    // The sample picture is never the answer.
    save(*card);
    // The page can be saved without a pick, but then it hands over no picture.
    EXPECT_FALSE(s->idNumberImg);
    card = row<earlier::YTAuthent_CertificatePhotosViewController>(*s, 2);
    pickPicture(*card, Image::solid(30, 20, 0, 200, 0));
    // The picker's framed square is what the page keeps.
    const ImagePtr picked = card->photoImage;
    ASSERT_TRUE(picked);
    // The picture was 30 by 20, so the framed square has the shorter side, 20.
    EXPECT_EQ(picked->pixelWidth(), 20);
    EXPECT_FALSE(card->photoImgIiew2->image());
    shot("identity-certificate-picked");
    save(*card);
    // Equal pointers: the screen holds the very image the page kept, and hands the same one back
    // when the page is opened again.
    EXPECT_EQ(s->idNumberImg, picked);
    // Given back to the page the next time.
    card = row<earlier::YTAuthent_CertificatePhotosViewController>(*s, 2);
    EXPECT_EQ(card->photoImage, picked);
    tapOn(card->nav_leftBtn);
    settle();
    // Leaving by the back button sends no answer, so the earlier document is kept and not cleared.
    EXPECT_EQ(s->idNumberImg, picked);
    shot("identity-filled");
}

}  // namespace
