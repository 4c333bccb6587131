// Applying to become a guide: the introduction, the form's checks and
// limits, the area picker, the photo crop, upload and submission, the saved
// copy, and the silent re-login that sends everything again.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "account/RootScreenAccountFixture.h"
#include "account/YTEditDetailsViewController.h"
#include "guide/GuideApplicationStore.h"
#include "guide/YTAreaViewController.h"
#include "guide/YTGuideApplicationTwoViewController.h"
#include "guide/YTGuideApplicationViewController.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageCropper.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/TextField.h"

using namespace plat;
using Form = YTGuideApplicationTwoViewController;

namespace {

// Builds one row of the scripted city answer. The id is what a submission sends as area_city, the
// index letter decides the picker's section, and area_en is the same in each row because no test
// here looks at it.
Value cityRow(const char* id, const char* name, const char* index) {
    return Value::object({{"area_id", id}, {"area_name", name}, {"area_index", index}, {"area_en", "x"}});
}

// Drives the form through taps as far as possible. openForm has to run before the other helpers,
// because they work on the form it finds. An ASSERT inside a helper ends that helper alone; the
// test itself goes on, so the first reported failure is the one to read.
class GuideApplication : public accounttest::RootScreenAccountFixture {
protected:
    // Decodes the JSON that a request carries in its plainText field. Text that does not parse
    // gives a default Value, so the comparison in the test fails instead of an empty result being
    // dereferenced.
    static Value plainText(const testsupport::RecordedRequest& r) {
        auto v = Value::parse(r.formField("plainText"));
        return v ? *v : Value();
    }
    void SetUp() override {
        RootScreenAccountFixture::SetUp();
        // The test that taps "直接拍照" relies on this: with no camera the tap must present nothing.
        ImagePickerController::setCameraAvailable(false);
        // The tests pick 东京 first, so "1" is the area_city they expect, and 巴黎 later as a
        // different choice.
        server->scriptJson("/area/getCitys", ok(Value::array({cityRow("1", "东京", "D"), cityRow("2", "大阪", "D"),
                                                              cityRow("3", "巴黎", "B"), cityRow("4", "伊斯坦布尔", "I")})));
        // These two names return in the submission: file1's as realPic and file2's as idcard. That
        // shows the second request is built from the first one's answer.
        server->scriptJson("/fs/upload", ok(Value::object({{"file1", "own.jpg"}, {"file2", "card.jpg"}})));
        server->scriptJson("/personal/savewapuser", ok());
    }

    // From the my pane's right button, as a person gets there.
    void openForm() {
        // The argument becomes the account's guide_status. With "10" the right button leads to the
        // introduction; after a submission makes it "12", the same button only shows a toast.
        signIn("10");
        launch();
        ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTTabBarViewController::kMyTabTag)).ok);
        advance(0);
        ASSERT_TRUE(driver().tap(root->nav_rightBtn).ok);
        advance(1);
        ASSERT_EQ(topScreen(), "YTGuideApplicationViewController");
        ASSERT_TRUE(driver().tap(ViewQuery::id("guideApply")).ok);
        advance(1);
        // Takes the form the app itself pushed, so the tests work on the screen the taps reached
        // and not on one of their own.
        form = std::dynamic_pointer_cast<Form>(window->topViewController());
        ASSERT_TRUE(form);
    }
    // Presses the form's right button and returns the last toast on screen, or an empty string if
    // there is none. It uses EXPECT because gtest's ASSERT cannot be used in a function that
    // returns a value. After an accepted submission the form is no longer on top when this
    // returns.
    std::string submitForToast() {
        EXPECT_TRUE(driver().tap(form->nav_rightBtn).ok);
        idle();
        advance(0.6);
    auto shown = toast::visibleTexts(window->self());
        // Lets the toast run out, so that the next call cannot read this one again.
        advance(2);
        return shown.empty() ? "" : shown.back();
    }
    // Needs the form on top and ends there as well, since a tap on a row both picks the city and
    // closes the picker.
    void pickCity(const char* name) {
        ASSERT_TRUE(driver().tap(ViewQuery::id("cityRow")).ok);
        advance(1);
        // The rows come from the server, so the answer has to be in before one can be found by its
        // name.
        idle();
        ASSERT_EQ(topScreen(), "YTAreaViewController");
        ASSERT_TRUE(driver().tap(ViewQuery::text(name)).ok);
        advance(1);
        ASSERT_EQ(topScreen(), "YTGuideApplicationTwoViewController");
    }
    // Goes through focus and typing, so the field's length limits apply. The results are not
    // checked here; text that was refused shows up in the assertions that follow.
    void type(const TextFieldPtr& f, const std::string& text) {
        driver().tap(f);
        driver().type(text, f);
        f->pressReturn();
    }
    // The occupation has no field to type into on the form. It is edited on a screen of its own,
    // whose right button hands the text back and returns.
    void setOccupation(const std::string& text) {
        ASSERT_TRUE(driver().tap(ViewQuery::id("majorRow")).ok);
        advance(1);
        auto editor = std::dynamic_pointer_cast<YTEditDetailsViewController>(window->topViewController());
        ASSERT_TRUE(editor);
        type(editor->detailsTextField, text);
        ASSERT_TRUE(driver().tap(editor->nav_rightBtn).ok);
        advance(1);
    }
    // The photo flow of one slot: sheet, library, picker, cropper.
    void choosePhoto(int64_t slotTag, uint8_t shade) {
        // The slot must be empty: one that already holds a photo shows no sheet, and the alert
        // button below would not be found.
        ASSERT_TRUE(driver().tap(ViewQuery::tagged(slotTag)).ok);
        advance(0.5);
        ASSERT_TRUE(driver().pressAlertButton("从相册中选择").ok);
        advance(1);
        auto picker = std::dynamic_pointer_cast<ImagePickerController>(form->presentedViewController());
        ASSERT_TRUE(picker);
        // At 600 by 900 the picture is 1.5 times as high as wide, more than the frame's 7 / 6, so
        // it does not fit the frame's shape as it is. The shade differs between the two slots,
        // which lets a test notice swapped photos.
        ASSERT_TRUE(picker->pick(Image::solid(600, 900, shade, 120, 80)));
        advance(1);
        auto cropper = std::dynamic_pointer_cast<ImageCropperViewController>(form->presentedViewController());
        ASSERT_TRUE(cropper);
        // A 6 : 7 portrait frame as wide as the form, scale limit 3.
        EXPECT_DOUBLE_EQ(cropper->cropFrame().height(), form->view()->W() / 6 * 7);
        EXPECT_DOUBLE_EQ(cropper->limitScaleRatio(), 3.0);
        // Finishing takes the crop as it stands, without moving or scaling the picture.
        ASSERT_TRUE(cropper->finish());
        advance(1);
    }
    // Supplies all seven values a submission sends, but does not submit. The card number is nine
    // letters and digits, a length the number check accepts.
    void fillEverything() {
        pickCity("东京");
        type(form->nameTxt, "王小明");
        type(form->cardTxt, "E12345678");
        setOccupation("导游");
        type(form->weiXinTxt, "wx_xiaoming");
        choosePhoto(Form::kOwnPhotoTag, 200);
        choosePhoto(Form::kCardPhotoTag, 40);
    }

    // Shared ownership keeps the form readable after the app has popped it, so a test can still
    // compare its photo data. A test that needs a fresh form resets this first.
    std::shared_ptr<Form> form;
};

// Each step supplies just the value the last toast asked for. The next message therefore shows
// both that this check now passes and which one comes after it: city, name, occupation, WeChat,
// card number, own photo, document photo.
TEST_F(GuideApplication, ChecksRunInOrderAndTheFirstFailureIsShown) {
    openForm();
    EXPECT_EQ(submitForToast(), "请选择服务城市");
    pickCity("东京");
    EXPECT_EQ(submitForToast(), "请填写真实姓名");
    type(form->nameTxt, "王小明");
    EXPECT_EQ(submitForToast(), "请设置你的身份/职业");
    setOccupation("导游");
    EXPECT_EQ(submitForToast(), "请填写微信号");
    // Texts are not trimmed: blanks count as filled in.
    type(form->weiXinTxt, " ");
    EXPECT_EQ(submitForToast(), "请输入正确的证件号码");
    // The cases mark the borders of the number check: 8 characters are too few and 19 too many,
    // while 9 and 18 pass. A hyphen fails although the 10 characters would be a fitting length.
    struct Card {
        const char* number;
        bool passes;
    };
    for (const Card& c : {Card{"12345678", false}, Card{"1234567890123456789", false}, Card{"E1234-5678", false},
                          Card{"E12345678", true}, Card{"ABCDEFGHIJ12345678", true}}) {
        SCOPED_TRACE(c.number);
        // Sets the text directly, so each number replaces the one before it as a whole.
        form->cardTxt->setText(c.number);
        // A number that passes is recognised by the message of the next check, the missing own
        // photo.
        EXPECT_EQ(submitForToast(), c.passes ? "请选择您的本人照片" : "请输入正确的证件号码");
    }
    // With the own photo in place, only the document photo is left to ask for.
    choosePhoto(Form::kOwnPhotoTag, 200);
    EXPECT_EQ(submitForToast(), "请选择您的证件照片");
    // Deleting the own photo brings its check back.
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(Form::kOwnDeleteTag)).ok);
    // Deleting has to drop the stored bytes and not just the picture on the button, because the
    // next submission must ask for the photo again.
    EXPECT_FALSE(form->nameImgData);
    EXPECT_EQ(submitForToast(), "请选择您的本人照片");
    idle();
    // Requests are counted after idle(), so one that was still on its way would be seen. None of
    // the refused submissions may reach either address.
    EXPECT_TRUE(server->requestsTo("/fs/upload").empty());
    EXPECT_TRUE(server->requestsTo("/personal/savewapuser").empty());
}

// Follows a submission through both stages, the upload and then the form, and on to what it leaves
// behind: the account's status, the saved copy and a new form filled from that copy.
TEST_F(GuideApplication, SubmissionUploadsBothPhotosSendsTheFormAndMarksTheAccount) {
    openForm();
    fillEverything();
    EXPECT_EQ(submitForToast(), "保存成功");
    auto uploads = server->requestsTo("/fs/upload");
    // Both photos travel as parts of one request, not in one request each.
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_FALSE(uploads[0].queryParam("agent").empty());
    // The photos are the parts that carry a file name; the fields name them and their suffixes.
    std::map<std::string, std::string> files, fields;
    // Splits the parts into two maps because names occur twice: "file1" is the name of a picture
    // part and also of a text field whose value is "file1". In a single map one would overwrite
    // the other.
    for (const auto& p : uploads[0].parts) (p.fileName.empty() ? fields : files)[p.name] = p.body;
    ASSERT_EQ(files.size(), 2u);
    // Compared with == inside EXPECT_TRUE, so a failure prints the message and not the raw bytes
    // of a picture.
    EXPECT_TRUE(files["file1"] == *form->nameImgData) << "own photo as part file1";
    EXPECT_TRUE(files["file2"] == *form->cardImgData) << "document photo as part file2";
    EXPECT_EQ(fields, (std::map<std::string, std::string>{
                          {"id", "I"}, {"file1", "file1"}, {"suffix1", "jpg"}, {"file2", "file2"}, {"suffix2", "jpg"}}));
    auto sent = server->requestsTo("/personal/savewapuser");
    ASSERT_EQ(sent.size(), 1u);
    const Value args = plainText(sent[0]);
    // The whole object is compared, so an extra key fails just like a missing one. The city goes
    // out as its id "1", not as the name the form shows.
    EXPECT_EQ(args, Value::object({{"realPic", "own.jpg"},
                                   {"idcard", "card.jpg"},
                                   {"area_city", "1"},
                                   {"realName", "王小明"},
                                   {"card_num", "E12345678"},
                                   {"major", "导游"},
                                   {"weixin", "wx_xiaoming"}}));
    // The account was signed in with "10", so this value comes from the accepted submission.
    EXPECT_EQ(net::SignedInState::userField("guide_status"), "12");
    // One second after the toast the root screen is back on top, and its
    // button now only says the application is under review.
    EXPECT_EQ(topScreen(), "YTTabBarViewController");
    advance(2);
    ASSERT_TRUE(driver().tap(root->nav_rightBtn).ok);
    advance(0.6);
    auto shown = toast::visibleTexts(window->self());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "正在审核中");
    EXPECT_EQ(topScreen(), "YTTabBarViewController");
    advance(2);

    // The copy is the account's own: owner-only, and it fills the form again.
    struct stat st {};
    // stat returns 0 only if the file exists. The path is built from the user id, here u100, which
    // keeps the copies of different accounts apart.
    ASSERT_EQ(::stat(guide::applicationCopyPath("u100").c_str(), &st), 0);
    // The mask strips the file type bits from st_mode and leaves the permissions: 0600 is read and
    // write for the owner and nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Taken as a copy, because the reset below gives up the old form together with its data.
    const std::string ownPhoto = *form->nameImgData;
    // Returns to the status the test began with. The new form is pushed directly, without going
    // through the my pane's button.
    net::SignedInState::patchUser("guide_status", "10");
    form.reset();
    // A new object knows nothing of the old form's fields, so the texts checked below have to come
    // from the saved copy.
    auto again = std::make_shared<Form>();
    nav->pushViewController(again, false);
    advance(1);
    EXPECT_EQ(again->cityTxt->text(), "东京");
    EXPECT_EQ(again->nameTxt->text(), "王小明");
    EXPECT_EQ(again->cardTxt->text(), "E12345678");
    EXPECT_EQ(again->majorTxt->text(), "导游");
    EXPECT_EQ(again->weiXinTxt->text(), "wx_xiaoming");
    ASSERT_TRUE(again->nameImgData);
    EXPECT_TRUE(*again->nameImgData == ownPhoto) << "the own photo comes back byte for byte";
    auto photo = std::dynamic_pointer_cast<Button>(again->scrollView->viewWithTag(Form::kCardPhotoTag));
    ASSERT_TRUE(photo);
    // The slot's button is selected while it holds a photo, so this checks that the document photo
    // was restored too.
    EXPECT_TRUE(photo->isSelected());

    // A city picked now wins over the saved one; signing out removes the copy.
    form = again;
    pickCity("巴黎");
    EXPECT_EQ(again->cityTxt->text(), "巴黎");
    // The picker hands over its choice through the "Area" default. The form must remove it after
    // taking it, or the next form would start with a city that was not picked for it.
    EXPECT_FALSE(UserDefaults::standard().has("Area"));
    net::SignedInState::signOut();
    // A result other than 0 means the file can no longer be found.
    EXPECT_NE(::stat(guide::applicationCopyPath("u100").c_str(), &st), 0);
}

// Covers two kinds of refusal. An ordinary failure shows the server's message and leaves form and
// status alone; 0107 leads to a login and a second run without another tap.
TEST_F(GuideApplication, FailuresKeepTheFormAndALapsedSessionSendsBothStagesAgain) {
    openForm();
    fillEverything();
    // Replaces the successful answer from SetUp, so the upload still works and only the second
    // stage fails.
    server->scriptJson("/personal/savewapuser", fail("0003", "证件号码已被使用"));
    EXPECT_EQ(submitForToast(), "证件号码已被使用");
    EXPECT_EQ(net::SignedInState::userField("guide_status"), "10");
    EXPECT_EQ(topScreen(), "YTGuideApplicationTwoViewController");

    // Starts the counts below from zero, so that they cover the second submission alone. The
    // upload is not scripted again, so its answer from SetUp is still in use.
    server->clear();
    // The answers are used in order: the first save is refused as expired, and the one repeated
    // after the login is accepted.
    server->scriptSequence("/personal/savewapuser", {{200, {}, fail("0107", "登录已失效").toJson()}, {200, {}, ok().toJson()}});
    // The login answer still carries status "10". The "12" at the end therefore comes from the
    // repeated save and not from the new user record.
    server->scriptJson("/login", ok(Value::object({{"user", userRecord("10")}, {"services", Value::array()}})));
    EXPECT_EQ(submitForToast(), "保存成功");
    EXPECT_EQ(server->requestsTo("/login").size(), 1u);
    EXPECT_EQ(server->requestsTo("/fs/upload").size(), 2u) << "both photos go again after the re-login";
    // One save was refused and one accepted; a third would mean the form was sent once too often.
    EXPECT_EQ(server->requestsTo("/personal/savewapuser").size(), 2u);
    EXPECT_EQ(net::SignedInState::userField("guide_status"), "12");
}

// Limits count UTF-16 units, which is why an emoji takes two. Pastes have to be cut to the space
// left, and not refused as a whole.
TEST_F(GuideApplication, TypingLimitsHoldForPastesWithoutSplittingPairs) {
    openForm();
    struct Case {
        TextFieldPtr field;
        size_t limit;
    };
    for (const Case& c : {Case{form->nameTxt, 50}, Case{form->weiXinTxt, 50}, Case{form->cardTxt, 100}}) {
        driver().tap(c.field);
        // Ten more than fit: 60 letters must leave 50 in the name, and 110 must leave 100 in the
        // card number.
        driver().paste(std::string(c.limit + 10, 'a'), c.field);
        EXPECT_EQ(c.field->textLength(), c.limit);
        // Typing one more is refused once full; deleting still works.
        driver().type("b", c.field);
        EXPECT_EQ(c.field->textLength(), c.limit);
        // The name field is used again below and has to start empty for the sum of 49 and 2 to
        // hold.
        c.field->setText("");
    }
    // A cut never leaves half of a pair: 49 letters and an emoji make 51 units.
    driver().tap(form->nameTxt);
    // A cut at 50 would fall between the emoji's two units, so the whole emoji is dropped and 49
    // letters stay.
    driver().paste(std::string(49, 'x') + "😀", form->nameTxt);
    EXPECT_EQ(form->nameTxt->text(), std::string(49, 'x'));
    // An edit over exactly one character is always taken, whatever it puts in.
    form->nameTxt->setText(std::string(50, 'x'));
    // Selects the last letter, position 49 with length 1. Replacing it with "yz" gives 49 + 2 = 51
    // units, one more than the limit, and is still accepted.
    form->nameTxt->setSelectedRange({49, 1});
    auto over = driver().paste("yz", form->nameTxt);
    EXPECT_EQ(over.accepted, 2u);
    EXPECT_EQ(form->nameTxt->text(), std::string(49, 'x') + "yz");
}

TEST_F(GuideApplication, ASlotWithAPhotoOpensNothingAndCancellingKeepsItEmpty) {
    openForm();
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(Form::kOwnPhotoTag)).ok);
    advance(0.5);
    ASSERT_TRUE(driver().pressAlertButton("从相册中选择").ok);
    advance(1);
    auto picker = std::dynamic_pointer_cast<ImagePickerController>(form->presentedViewController());
    ASSERT_TRUE(picker);
    // Cancels through the picker's own method; the library test below taps its cancel button
    // instead.
    picker->cancel();
    advance(1);
    EXPECT_FALSE(form->presentedViewController());
    EXPECT_FALSE(form->nameImgData);
    // No camera here: "直接拍照" opens nothing.
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(Form::kOwnPhotoTag)).ok);
    advance(0.5);
    ASSERT_TRUE(driver().pressAlertButton("直接拍照").ok);
    advance(1);
    EXPECT_FALSE(form->presentedViewController());

    choosePhoto(Form::kOwnPhotoTag, 200);
    ASSERT_TRUE(form->nameImgData);
    // The stored photo is the encoded crop, and its size may not go above 1,024,000 bytes.
    EXPECT_LE(form->nameImgData->size(), 1024000u);
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(Form::kOwnPhotoTag)).ok);
    advance(0.5);
    EXPECT_FALSE(window->topAlert()) << "a held photo is replaced only after deleting it";
}

// Unlike choosePhoto, which hands the picker a picture made in memory, this taps a real file in
// the library list and follows it into the slot.
TEST_F(GuideApplication, APictureTappedInThePhotoLibraryIsCroppedIntoTheSlotAndCancelKeepsItEmpty) {
    // Has to be set before the picker opens, so that the list offers the sample pictures, among
    // them the one tapped as "photo1".
    ImagePickerController::setLibraryFolders({resourcesDirectory() + "/sample_pictures"});
    openForm();
    // Used twice. The second call also shows that a cancelled choice leaves the slot empty and
    // ready to offer its sheet again.
    auto openLibrary = [&] {
        ASSERT_TRUE(driver().tap(ViewQuery::tagged(Form::kOwnPhotoTag)).ok);
        advance(0.5);
        ASSERT_TRUE(driver().pressAlertButton("从相册中选择").ok);
        advance(1);
        ASSERT_TRUE(std::dynamic_pointer_cast<ImagePickerController>(form->presentedViewController()));
    };
    openLibrary();
    ASSERT_TRUE(driver().tap(ViewQuery::text("取消")).ok);
    advance(1);
    EXPECT_FALSE(form->presentedViewController());
    EXPECT_FALSE(form->nameImgData);

    openLibrary();
    auto r = driver().tap(ViewQuery::id("photo1"));
    ASSERT_TRUE(r.ok) << r.error;
    advance(1);
    auto cropper = std::dynamic_pointer_cast<ImageCropperViewController>(form->presentedViewController());
    ASSERT_TRUE(cropper) << "the picked picture goes on to the crop frame";
    ASSERT_TRUE(cropper->finish());
    advance(1);
    EXPECT_FALSE(form->presentedViewController());
    ASSERT_TRUE(form->nameImgData);
    // Decodes the stored bytes, so the shape is checked on what would be uploaded. A crop of 600
    // by 700 pixels gives 1.167; the tolerance of 0.02 leaves room for rounding to whole pixels.
    auto stored = decodeImage(*form->nameImgData);
    ASSERT_TRUE(stored);
    EXPECT_NEAR(double(stored->pixelHeight()) / stored->pixelWidth(), 7.0 / 6.0, 0.02) << "cropped 6 : 7";
}

TEST_F(GuideApplication, IntroductionPicturesFollowTheScreenHeightAndThePageIndicator) {
    // The index counts from zero while the names count from one, so [0] ends in 1 and [3] in 4.
    // The two sets also differ in the case of their "S".
    EXPECT_EQ(YTGuideApplicationViewController::pictureNames(480)[0], "RequestWizard4S1");
    EXPECT_EQ(YTGuideApplicationViewController::pictureNames(568)[3], "RequestWizard5s4");
    signIn("10");
    launch();
    auto intro = std::make_shared<YTGuideApplicationViewController>();
    nav->pushViewController(intro, false);
    advance(1);
    const double w = intro->view()->W();
    // Two screen widths to the right is the third page, which the indicator counts as 2.
    ASSERT_TRUE(driver().scroll(intro->scrollView, {w * 2, 0}).ok);
    advance(1);
    EXPECT_EQ(intro->pageControl->currentPage(), 2);
    // Looks up only the names for a height of 568; those for 480 are checked by name above.
    for (const auto& name : YTGuideApplicationViewController::pictureNames(568))
        EXPECT_FALSE(isPlaceholderImage(imageNamed(name))) << name << " is a bundle picture";
}

// ---- the area picker ----

class AreaPicker : public GuideApplication {
protected:
    // The rows are scripted before the picker is pushed, because it asks for them as it opens.
    // There is no form beneath it here, so a pick stays in the "Area" default where a test can
    // read it.
    std::shared_ptr<YTAreaViewController> open(const Value& rows) {
        server->scriptJson("/area/getCitys", ok(rows));
        signIn("10");
        launch();
        auto picker = std::make_shared<YTAreaViewController>();
        nav->pushViewController(picker, false);
        advance(1);
        idle();
        return picker;
    }
};

TEST_F(AreaPicker, SectionsFollowTheLettersAndLeaveOutUnknownOnes) {
    auto p = open(Value::array({cityRow("1", "伦敦", "L"), cityRow("2", "阿姆斯特丹", "A"), cityRow("3", "苏黎世", "Z"),
                                cityRow("4", "雅典", "A"), cityRow("5", "伊斯坦布尔", "I"), cityRow("6", "大阪", "d"),
                                cityRow("7", "空", "")}));
    // Seven rows go in and four stay. Cities 2 and 4 share A, city 1 is under L and city 3 under
    // Z, while "I", the lower-case "d" and the empty index are left out. The letters are sorted
    // and not kept in answer order.
    EXPECT_EQ(p->PacketArray, Value::array({"A", "L", "Z"}));
    EXPECT_EQ(p->tableView->numberOfSections(), 3);
    EXPECT_EQ(p->sumArray.count(), 4u);
    // sumArray is the flat list in section order, so the two A cities come first although the
    // answer began with 伦敦.
    EXPECT_EQ(p->sumArray[1]["area_name"].stringValue(), "雅典") << "answer order within a letter";
    auto request = server->requestsTo("/area/getCitys");
    ASSERT_EQ(request.size(), 1u);
    EXPECT_TRUE(request[0].form.empty()) << "no arguments at all";

    // Searches cover only the rows that were kept. "斯" is also in 伊斯坦布尔, but that row was left
    // out, as were the matches for "伊" and "大". An empty text finds nothing instead of everything.
    struct Search {
        const char* text;
        std::vector<std::string> found;
    };
    for (const Search& s : {Search{"斯", {"阿姆斯特丹"}}, Search{"伊", {}}, Search{"", {}}, Search{"大", {}}}) {
        SCOPED_TRACE(s.text);
        p->filterContentForSearchText(s.text);
        std::vector<std::string> got;
        for (const auto& r : p->searchArray.items()) got.push_back(r["area_name"].stringValue());
        EXPECT_EQ(got, s.found);
    }
}

TEST_F(AreaPicker, ASearchCoversTheBarButItsCancelBringsTheBarAndItsBackButtonAgain) {
    auto p = open(Value::array({cityRow("1", "伦敦", "L"), cityRow("3", "苏黎世", "Z")}));
    EXPECT_FALSE(driver().tap(ViewQuery::text("取消")).ok) << "no cancel before a search";
    ASSERT_TRUE(driver().tap(p->searchBar).ok);
    driver().type("黎", p->searchBar);
    advance(0.5);
    // The list moves up from 64 to 20, the 44 points of the bar that the search covers.
    EXPECT_EQ(p->tableView->frame().y(), 20);
    ASSERT_FALSE(p->searchTableView->isHidden());
    // The field's text starts clear of its left edge.
    EXPECT_GE(p->searchBar->convertRect(p->searchBar->bounds(), p->view()).x(), 8);
    ASSERT_TRUE(p->searchBar->leftView());
    ASSERT_TRUE(driver().tap(ViewQuery::text("取消")).ok);
    advance(0.5);
    // Cancelling has to undo the whole search: the text, the focus, the result list and the
    // position of the main list. If one of them stayed, the bar or the rows could remain out of
    // reach.
    EXPECT_EQ(p->searchBar->text(), "");
    EXPECT_FALSE(p->searchBar->isFirstResponder());
    EXPECT_TRUE(p->searchTableView->isHidden());
    EXPECT_EQ(p->tableView->frame().y(), 64);
    EXPECT_FALSE(driver().tap(ViewQuery::text("取消")).ok);
    // The back button can be reached again and leaves without a pick.
    ASSERT_TRUE(driver().tap(ViewQuery::id("back")).ok);
    advance(1);
    EXPECT_NE(topScreen(), "YTAreaViewController");
    // Leaving without a pick must store nothing, or a form would take it for a choice.
    EXPECT_TRUE(UserDefaults::standard().objectForKey("Area").isNull());
}

// "黎" matches only 苏黎世, id 3, while the main list starts with 阿姆斯特丹, id 2. Looking up the tapped
// row in the wrong list would therefore store "2".
TEST_F(AreaPicker, APickFromTheResultsStoresThatCityAndAFailureShowsItsMessage) {
    auto p = open(Value::array({cityRow("1", "伦敦", "L"), cityRow("2", "阿姆斯特丹", "A"), cityRow("3", "苏黎世", "Z")}));
    ASSERT_TRUE(driver().tap(p->searchBar).ok);
    driver().type("黎", p->searchBar);
    advance(0.5);
    ASSERT_FALSE(p->searchTableView->isHidden());
    // The first row of the results, not the first row of the main list.
    auto results = p->searchTableView->visibleCells();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(driver().tap(results[0]).ok);
    advance(1);
    EXPECT_EQ(UserDefaults::standard().objectForKey("Area")["area_id"].stringValue(), "3");
    EXPECT_NE(topScreen(), "YTAreaViewController");

    // The first picker has closed by now, so the failure meets a new one that has no rows from
    // before.
    server->scriptJson("/area/getCitys", fail("0002", "城市列表暂不可用"));
    auto q = std::make_shared<YTAreaViewController>();
    nav->pushViewController(q, false);
    advance(0.1);
    idle();
    advance(0.6);
    auto shown = toast::visibleTexts(window->self());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "城市列表暂不可用");
    // With no rows there are no letters, and so no sections, not even an empty one.
    EXPECT_EQ(q->tableView->numberOfSections(), 0);
}

}  // namespace
