// Each step of the first guide application: its checks in order (the view
// that shakes, the vibration, the message), what it keeps in the draft, and
// what it shows again from the draft.

#include <atomic>
#include <future>

#include "earlier/guide/EarlierGuideFixture.h"
#include "earlier/guide_application/YTRegisteredIndigeneFourViewController.h"
#include "earlier/guide_application/YTRegisteredIndigeneOneViewController.h"
#include "earlier/guide_application/YTRegisteredIndigeneThreeViewController.h"
#include "earlier/guide_application/YTRegisteredIndigeneTwoViewController.h"
#include "earlier/guide_application/YTRegisteredIndigeneViewController.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"
#include "support/Waits.h"

using namespace plat;
using earlier::ApplicationDraft;

namespace {

// Shared helpers for the step tests. They use ASSERT inside void functions, which ends the helper
// and not the test that called it, so a test may go on after a failed helper and report further
// failures.
class FirstApplicationSteps : public earliertest::EarlierGuideTest {
protected:
    // The draft step 1 begins; the later steps find it.
    void stepOneDone() { ASSERT_TRUE(ApplicationDraft::save("42", Value::object({{"sex", "0"}}))); }
    // Taps next and answers what reacted: the shaken view's name, or "next".
    template <class Page>
    void expectRefused(const std::shared_ptr<Page>& page, const ViewPtr& shaken, double offset,
                       const std::string& toast = {}) {
        // The count is compared before and after, so earlier refusals in the same test do not
        // matter and exactly one vibration is required for this press.
        const size_t before = vibrations();
        // Compared as JSON after the press: a refused next must leave the draft exactly as it was,
        // with no part of the page stored.
        const Value draftBefore = draft();
        ASSERT_TRUE(press(page->nextBtn));
        // Checked before any time is advanced, while the shake is still running.
        EXPECT_TRUE(shaking(shaken));
        EXPECT_EQ(vibrations(), before + 1);
        // The page scrolls to the refused field, so each check has an offset of its own.
        EXPECT_DOUBLE_EQ(page->scrollView->contentOffset().y, offset);
        EXPECT_EQ(top(), page);
        EXPECT_EQ(draft().toJson(), draftBefore.toJson());
        advance(1);
        // With the default empty string this requires that no message appeared, only the shake and
        // the vibration.
        EXPECT_EQ(lastToast(), toast);
        // The toast is cleared here so that the next refusal does not read this one's message.
        toastsGone();
    }
    // A multipart field without a file; "(none)" when absent.
    static std::string plainPart(const testsupport::RecordedRequest& r, const std::string& name) {
        // A file part and a plain field may share a name, as "file6" does in the upload, so parts
        // with a file name are passed over.
        for (auto& p : r.parts)
            if (p.name == name && p.fileName.empty()) return p.body;
        // The marker keeps an absent field distinct from one sent with an empty body.
        return "(none)";
    }
    // The default picture is 60 wide. The test with the slow server recognises a picked picture by
    // that width, so changing it here changes what is expected there.
    void pickPhoto(const std::shared_ptr<earlier::YTRegisteredIndigeneFourViewController>& page, const ViewPtr& slot,
                   ImagePtr picture = Image::solid(60, 80, 30, 90, 200)) {
        ASSERT_TRUE(press(slot));
        ASSERT_TRUE(driver.pressAlertButton("从相册中选择").ok);
        advance(1);
        auto picker = std::dynamic_pointer_cast<ImagePickerController>(page->presentedViewController());
        ASSERT_TRUE(picker);
        ASSERT_TRUE(picker->pick(picture));
        advance(1);
    }
    // The box holding the caption a person finds scrolling down the page; the
    // page is left at the top again.
    ViewPtr groupCaptioned(const std::shared_ptr<ScrollView>& page, const std::string& caption) {
        // Stays null when the caption is nowhere on the page, and then the comparison with the
        // expected box fails in the caller.
        ViewPtr found;
        // Steps by half the visible height, so a label cut off at the edge in one position is well
        // inside the next.
        for (double y = 0; !found && y <= page->contentSize().height; y += page->H() / 2) {
            // The offset is held to the last real scroll position. With 1000 of content and 400
            // visible, the steps 0, 200, 400, 600, 800 and 1000 become 0, 200, 400, 600, 600 and
            // 600. A page shorter than the screen stays at 0.
            driver.scroll(page, {0, std::min(y, std::max(0.0, page->contentSize().height - page->H()))});
            // The box is the label's direct parent, so a caption wrapped in another view would
            // give that view instead.
            if (auto label = driver.find(ViewQuery::text(caption))) found = label->superview();
        }
        driver.scroll(page, {0, 0});
        return found;
    }
};

// Each refusal is followed by filling just the field that was refused, so the next press must stop
// at the following check. This fixes the order: birth date, origin, area, years, identity, school
// or job, degree.
TEST_F(FirstApplicationSteps, BasicDataChecksRunInOrderAndStoreEightKeys) {
    auto one = open<earlier::YTRegisteredIndigeneOneViewController>("YTRegisteredIndigeneOneViewController");
    ASSERT_TRUE(one);
    // No draft: female, no identity or degree, school box hidden, degree group under the identity group.
    EXPECT_FALSE(one->sexBtn->isSelected());
    EXPECT_EQ(one->schoolImgView->alpha(), 0);
    EXPECT_EQ(one->identityImgView, groupCaptioned(one->scrollView, "目前身份"));
    EXPECT_EQ(one->educationImgView, groupCaptioned(one->scrollView, "最高学历"));
    // The hidden school box takes up no room in this layout; it does once an identity is chosen.
    EXPECT_DOUBLE_EQ(one->educationImgView->Y(), one->identityImgView->endY() + 10);

    expectRefused(one, one->birthBtn, 0);
    ASSERT_TRUE(press(one->birthBtn));
    ASSERT_TRUE(one->datePicker);
    // The date reaches the label only through the confirm button, so picking alone is not enough.
    one->datePicker->pickDate(makeDate(1990, 5, 6));
    ASSERT_TRUE(driver.tap(ViewQuery::tagged(earlier::YTRegisteredIndigeneOneViewController::kConfirmTag)).ok);
    EXPECT_EQ(one->birthLab->text(), "1990-05-06");

    expectRefused(one, one->originBtn, 0);
    ASSERT_TRUE(press(one->originBtn));
    settle();
    ASSERT_EQ(top()->className(), "YTOriginViewController");
    ASSERT_TRUE(driver.tap(ViewQuery::text("北京-Beijing")).ok);
    settle();
    EXPECT_EQ(one->originLab->text(), "北京-Beijing");
    // Step 1 has taken the origin over and removed it from the shared defaults, so it cannot be
    // picked up again later.
    EXPECT_TRUE(UserDefaults::standard().objectForKey("chengshi").isNull());

    expectRefused(one, one->areaBtn, 0);
    ASSERT_TRUE(press(one->areaBtn));
    settle();
    ASSERT_EQ(top()->className(), "YTAreaViewController");
    // The area page was opened, but the choice is written by the test under the key step 1 reads
    // on its return.
    UserDefaults::standard().setObject("Area", Value::object({{"area_id", "31"}, {"area_fid", "3"}, {"area_name", "东京"}}));
    nav->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(one->areaLab->text(), "东京");

    expectRefused(one, one->lifeImgView, 80);
    // The field holds two characters, so the third digit is dropped.
    EXPECT_EQ(driver.type("123", one->lifeTxt).text, "12");
    // Pasted text with a letter in it is refused as a whole: the "4" is not kept either, and an
    // alert explains why.
    driver.paste("4a", one->lifeTxt);
    EXPECT_EQ(one->lifeTxt->text(), "12");
    ASSERT_TRUE(window->topAlert());
    EXPECT_EQ(window->topAlert()->alertMessage(), "请输入数字");
    driver.pressAlertButton("确定");

    expectRefused(one, one->identityImgView, one->bottomOffset());
    // The same box serves two questions. The first radio asks for the school, the second for the
    // present occupation, and only the placeholder tells them apart.
    ASSERT_TRUE(press(one->identity.radios[0]));
    EXPECT_EQ(one->schoolTxt->placeholder, "所在学校");
    EXPECT_EQ(one->schoolImgView->alpha(), 1);
    ASSERT_TRUE(press(one->identity.radios[1]));
    EXPECT_EQ(one->schoolTxt->placeholder, "当前职业");
    EXPECT_FALSE(one->identity.radios[0]->isSelected());
    // Indexes count from one, so radios[1] gives 2; 0 is kept for no choice.
    EXPECT_EQ(one->identityIndex, 2);
    // Shown, the school box pushes the degree group below it.
    EXPECT_DOUBLE_EQ(one->educationImgView->Y(), one->schoolImgView->endY() + 10);

    // The identity is chosen now, so the check has moved on to the empty text in the box it
    // uncovered.
    expectRefused(one, one->schoolImgView, one->bottomOffset());
    driver.type("导游", one->schoolTxt);
    expectRefused(one, one->educationImgView, one->bottomOffset());
    ASSERT_TRUE(press(one->education.radios[2]));
    // Pressing a chosen radio again clears it, so two presses give 0 and the third below gives 3.
    ASSERT_TRUE(press(one->education.radios[2]));
    EXPECT_EQ(one->educationlIndex, 0);
    ASSERT_TRUE(press(one->education.radios[2]));
    // The page opened on female; this press selects the button, which is stored as "1".
    ASSERT_TRUE(press(one->sexBtn));

    // Saved while the page is open, with none of step 1's keys. Next must add its eight keys
    // around the e-mail, not replace the whole draft.
    ASSERT_TRUE(ApplicationDraft::save("42", Value::object({{"email", "kept@x.com"}})));
    ASSERT_TRUE(press(one->nextBtn));
    settle();
    EXPECT_EQ(top()->className(), "YTRegisteredIndigeneTwoViewController");
    const Value d = draft();
    EXPECT_EQ(d["sex"].stringValue(), "1");
    EXPECT_EQ(d["birthDate"].stringValue(), "1990-05-06");
    EXPECT_EQ(d["birthAddress"].stringValue(), "北京-Beijing");
    EXPECT_EQ(d["area_zou"]["area_name"].stringValue(), "东京");
    EXPECT_EQ(d["area_year"].stringValue(), "12");
    EXPECT_EQ(d["area_identity"].stringValue(), "2");
    EXPECT_EQ(d["major"].stringValue(), "导游");
    // The third degree radio, stored as its index counted from one.
    EXPECT_EQ(d["degress"].stringValue(), "3");
    EXPECT_EQ(d["email"].stringValue(), "kept@x.com");

    // Opening step 1 again shows it all, with the school box whatever the identity.
    auto again = open<earlier::YTRegisteredIndigeneOneViewController>("YTRegisteredIndigeneOneViewController");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->originLab->text(), "北京-Beijing");
    EXPECT_TRUE(again->sexBtn->isSelected());
    EXPECT_TRUE(again->identity.radios[1]->isSelected());
    // The index is restored along with the look of the radio. If only the button were selected,
    // next would refuse a page that looks complete.
    EXPECT_EQ(again->identityIndex, 2);
    EXPECT_EQ(again->educationlIndex, 3);
    EXPECT_EQ(again->schoolImgView->alpha(), 1);
    EXPECT_EQ(again->schoolTxt->text(), "导游");
}

// The words beside a radio can be tapped, but the tap must change nothing, whether or not an
// option has been chosen already.
TEST_F(FirstApplicationSteps, OnlyTheRadioButtonsChooseAnOption) {
    auto one = open<earlier::YTRegisteredIndigeneOneViewController>("YTRegisteredIndigeneOneViewController");
    ASSERT_TRUE(one);
    auto words = driver.find(ViewQuery::text("华侨"));
    ASSERT_TRUE(words);
    ASSERT_TRUE(press(words));
    // Still 0, the value for no choice, after the tap on the words.
    EXPECT_EQ(one->identityIndex, 0);
    for (const auto& r : one->identity.radios) EXPECT_FALSE(r->isSelected());
    ASSERT_TRUE(press(one->identity.radios[1]));
    EXPECT_EQ(one->identityIndex, 2);
    // The words of another option leave the choice as it is.
    ASSERT_TRUE(press(driver.find(ViewQuery::text("外国人"))));
    EXPECT_EQ(one->identityIndex, 2);
    EXPECT_TRUE(one->identity.radios[1]->isSelected());
    shot("option_words");
}

// The limit of the picker is lifted so that the check made on confirming is tested by itself.
TEST_F(FirstApplicationSteps, BirthDateAfterNowIsRefused) {
    auto one = open<earlier::YTRegisteredIndigeneOneViewController>("YTRegisteredIndigeneOneViewController");
    ASSERT_TRUE(one && press(one->birthBtn));
    ASSERT_TRUE(one->datePicker);
    // The picker keeps a person below its latest date; a date set past it is refused all the same.
    one->datePicker->setMaximumDate(std::nullopt);
    // Three days ahead in seconds, far enough that the moment the comparison runs cannot matter.
    one->datePicker->setDate(currentDate() + 86400 * 3);
    ASSERT_TRUE(driver.tap(ViewQuery::tagged(earlier::YTRegisteredIndigeneOneViewController::kConfirmTag)).ok);
    EXPECT_EQ(lastToast(), "出生日期不能大于当前时间！");
    // The label keeps its caption, so the refused date was not taken.
    EXPECT_EQ(one->birthLab->text(), "出生年月");
    // The overlay closes on either of its buttons, a refused date included.
    EXPECT_FALSE(one->bgPickerView);
    // The member and the view are checked apart: clearing the pointer alone would leave the
    // overlay on the page.
    EXPECT_FALSE(one->view()->viewWithTag(earlier::YTRegisteredIndigeneOneViewController::kOverlayTag));
}

TEST_F(FirstApplicationSteps, EmailAcceptsLongTopLevelDomains) {
    struct Case {
        const char* text;
        bool ok;
    };
    // The last label needs at least two letters and no upper limit of four or so: "travel" and
    // "museum" pass, "c" is too short and "c0m" has a digit. A space or a missing @ is refused
    // too.
    const Case cases[] = {{"a@b.com", true},    {"a.b+c@d-e.org", true}, {"x@y.travel", true}, {"x@y.museum", true},
                          {"a@b.c", false},      {"", false},             {"a b@c.com", false}, {"a@b.c0m", false},
                          {"no-at.example", false}};
    // EXPECT carries on after a failure, and the printed text names the address that went wrong.
    for (const auto& c : cases) EXPECT_EQ(ApplicationDraft::validEmail(c.text), c.ok) << c.text;
}

// The order of checks is e-mail, QQ, WeChat, then car type and seats if the switch is on. The rest
// follows the car values through switching off, storing and reopening.
TEST_F(FirstApplicationSteps, ContactChecksRunInOrderAndTheCarSwitchKeepsHiddenValues) {
    // The car keys are there but "carIndex" is not, so the page must open with the switch off and
    // the car boxes hidden.
    ASSERT_TRUE(ApplicationDraft::save("42", Value::object({{"carType", "old"}, {"carzNum", "4"}, {"sex", "0"}})));
    auto two = open<earlier::YTRegisteredIndigeneTwoViewController>("YTRegisteredIndigeneTwoViewController");
    ASSERT_TRUE(two);
    EXPECT_FALSE(two->carBtn->isSelected());
    EXPECT_EQ(two->modelsImgView->alpha(), 0);

    // An empty address gives the same message as a malformed one. The QQ field below differs:
    // empty it only shakes, and a message comes only for a wrong entry.
    expectRefused(two, two->emailImgView, 0, "请输入正确的邮箱格式");
    driver.type("me@host.c", two->emailTxt);
    expectRefused(two, two->emailImgView, 0, "请输入正确的邮箱格式");
    driver.type("om", two->emailTxt);
    expectRefused(two, two->qqImgView, 0);
    // The space makes this more than an empty field but not a number.
    driver.type("12 3", two->qqTxt);
    expectRefused(two, two->qqImgView, 0, "请输入正确的QQ号码");
    two->qqTxt->setText("");
    driver.type("123", two->qqTxt);
    expectRefused(two, two->weixinImgView, 0);
    driver.type("wx1", two->weixinTxt);

    ASSERT_TRUE(press(two->carBtn));
    EXPECT_EQ(two->modelsImgView->alpha(), 1);
    EXPECT_EQ(two->seatImgView, groupCaptioned(two->scrollView, "几座汽车"));
    // The next button moves down to make room for the boxes the switch has shown.
    EXPECT_DOUBLE_EQ(two->nextBtn->Y(), two->seatImgView->endY() + 10);
    // With the car on, its two boxes join the checks; before, next would have gone through at this
    // point.
    expectRefused(two, two->modelsImgView, two->bottomOffset());
    driver.type("丰田", two->modelsTxt);
    expectRefused(two, two->seatImgView, two->bottomOffset());
    ASSERT_TRUE(press(two->seats.radios[1]));
    EXPECT_EQ(two->seatIndex, 2);
    // Off again: hidden, values kept, next under the car box.
    ASSERT_TRUE(press(two->carBtn));
    EXPECT_EQ(two->seatImgView->alpha(), 0);
    EXPECT_EQ(two->seatIndex, 2);
    // Typing appends, so the exact text also shows that the stored "old" was not loaded into the
    // field while the switch was off.
    EXPECT_EQ(two->modelsTxt->text(), "丰田");
    EXPECT_DOUBLE_EQ(two->nextBtn->Y(), two->carImgView->endY() + 10);

    ASSERT_TRUE(press(two->nextBtn));
    settle();
    EXPECT_EQ(top()->className(), "YTRegisteredIndigeneThreeViewController");
    Value d = draft();
    EXPECT_EQ(d["email"].stringValue(), "me@host.com");
    EXPECT_EQ(d["carIndex"].stringValue(), "0");
    // With the switch off, next stores "carIndex" but leaves the car keys alone. The draft keeps
    // "old" and "4" while the page holds the new type and two seats.
    EXPECT_EQ(d["carType"].stringValue(), "old");
    EXPECT_EQ(d["carzNum"].stringValue(), "4");

    // With the car: both car keys stored, and shown again on reopening.
    nav->popViewControllerAnimated(false);
    settle();
    // This is the same page object, still holding its hidden values, so the switch alone is enough
    // to pass the car checks.
    ASSERT_TRUE(press(two->carBtn));
    ASSERT_TRUE(press(two->nextBtn));
    settle();
    d = draft();
    EXPECT_EQ(d["carType"].stringValue(), "丰田");
    EXPECT_EQ(d["carzNum"].stringValue(), "2");
    // A new page object, which can know these values only from the draft.
    auto again = open<earlier::YTRegisteredIndigeneTwoViewController>("YTRegisteredIndigeneTwoViewController");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->carBtn->isSelected());
    EXPECT_TRUE(again->seats.radios[1]->isSelected());
    EXPECT_EQ(again->seatIndex, 2);
    EXPECT_EQ(again->qqTxt->text(), "123");
}

// Follows the texts through their upper limits, the lower limit of 100 characters, and a departure
// by the back button that skips the lower limit.
TEST_F(FirstApplicationSteps, TextsHaveTheirLimitsChecksAndAreKeptWhenLeavingBackwards) {
    // Without a draft from step 1 nothing typed here would be stored, and the checks on leaving
    // would find nothing.
    stepOneDone();
    auto three = open<earlier::YTRegisteredIndigeneThreeViewController>("YTRegisteredIndigeneThreeViewController");
    ASSERT_TRUE(three);
    // Empty title and short texts: only the title shakes, without a message.
    expectRefused(three, three->biaotiImgView, 0);
    EXPECT_FALSE(shaking(three->introductionImgView));

    // The title holds 20 characters, so the last of the 21 is dropped.
    driver.type(std::string(21, 't'), three->biaotiTxt);
    EXPECT_EQ(three->biaotiTxt->text(), std::string(20, 't'));
    // Unlike the years in step 1, a paste that is too long is cut to fit: 600 become 500.
    driver.paste(std::string(600, 'p'), three->introductionTxtView);
    EXPECT_EQ(three->introductionTxtView->textLength(), 500u);
    EXPECT_EQ(three->introdLab2->text(), "500/500");
    // A full text takes no line break either.
    driver.type("\n", three->introductionTxtView);
    EXPECT_EQ(three->introductionTxtView->textLength(), 500u);

    driver.paste(std::string(99, 'c'), three->cityTxtView);
    // The title and the introduction pass now, so the check stops at the second text, which is one
    // character short of 100.
    expectRefused(three, three->cityImgView, 560, "亲，你输入的字数不够100字哟");
    driver.type("c", three->cityTxtView);
    three->cityTxtView->setText("");
    // The callback is made by hand after the text is cleared in code; the hint must return once
    // the box is empty.
    three->textViewDidChangeSelection(*three->cityTxtView);
    EXPECT_EQ(three->cityLabel->text(), "和上面一样，请不要过于简短吧！");
    driver.paste(std::string(100, 'c'), three->cityTxtView);
    driver.paste(std::string(30, 'f'), three->characteristicTxtView);

    // Leaving backwards keeps the texts as typed, short or not. The bar comes
    // back on the way up.
    ASSERT_TRUE(driver.scroll(three->scrollView, {0, 0}).ok);
    advance(1);
    ASSERT_TRUE(driver.tap(ViewQuery::id("back")).ok);
    settle();
    // Thirty characters would be refused by next, yet going back stores them.
    EXPECT_EQ(draft()["feat_content"].stringValue(), std::string(30, 'f'));
    auto again = open<earlier::YTRegisteredIndigeneThreeViewController>("YTRegisteredIndigeneThreeViewController");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->characteristicLabel2->text(), "30/500");
    // The hint is empty because the restored text already fills the box.
    EXPECT_EQ(again->characteristicLabel->text(), "");
    EXPECT_EQ(again->cityTxtView->textLength(), 100u);

    // Added to the 30 restored characters this makes exactly 100, the fewest that next accepts.
    driver.paste(std::string(70, 'f'), again->characteristicTxtView);
    ASSERT_TRUE(press(again->nextBtn));
    settle();
    EXPECT_EQ(top()->className(), "YTRegisteredIndigeneFourViewController");
    EXPECT_EQ(draft()["feat_content"].stringValue().size(), 100u);
}

// Storing has to wait until the swipe is completed. A store made when the swipe begins would
// already write the title for the one that is abandoned.
TEST_F(FirstApplicationSteps, ASwipeBackKeepsTheTextsToo) {
    stepOneDone();
    auto three = open<earlier::YTRegisteredIndigeneThreeViewController>("YTRegisteredIndigeneThreeViewController");
    ASSERT_TRUE(three);
    driver.type("标题", three->biaotiTxt);
    driver.paste("短", three->cityTxtView);
    driver.drag({2, 300}, {60, 300}, 0.5);  // let go short, the swipe is abandoned and keeps nothing
    settle();
    EXPECT_EQ(top(), three);
    EXPECT_FALSE(draft().has("present_title"));
    // The same start as before, but carried across most of the screen, so the page does leave.
    ASSERT_TRUE(driver.drag({2, 300}, {300, 300}, 0.3).ok);
    settle();
    EXPECT_EQ(top(), root);
    EXPECT_EQ(draft()["present_title"].stringValue(), "标题");
    // A single character is kept, as with the back button: the lower limit belongs to next alone.
    EXPECT_EQ(draft()["area_content"].stringValue(), "短");
}

// Only step 1 begins the draft. Opened without one, each later step starts
// empty and goes on as usual, and none of its stores (next, back, a swipe
// back, an upload) leaves a draft behind.
TEST_F(FirstApplicationSteps, WithoutADraftTheLaterStepsStartEmptyAndKeepNothing) {
    // The file itself is checked along the way, since draft() would also answer null for a file it
    // cannot read.
    const std::string file = ApplicationDraft::path("42");
    auto two = open<earlier::YTRegisteredIndigeneTwoViewController>("YTRegisteredIndigeneTwoViewController");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->emailTxt->text(), "");
    driver.type("me@host.com", two->emailTxt);
    driver.type("123", two->qqTxt);
    driver.type("wx1", two->weixinTxt);
    ASSERT_TRUE(press(two->nextBtn));
    settle();
    auto three = std::dynamic_pointer_cast<earlier::YTRegisteredIndigeneThreeViewController>(top());
    ASSERT_TRUE(three) << top()->className();
    EXPECT_FALSE(fileExists(file)) << "step 2";
    EXPECT_EQ(three->biaotiTxt->text(), "");
    EXPECT_EQ(three->introdLab2->text(), "0/500");

    driver.type("标题", three->biaotiTxt);
    // Each text gets exactly the minimum, so next goes through without a draft.
    for (const auto& text : {three->introductionTxtView, three->cityTxtView, three->characteristicTxtView})
        driver.paste(std::string(100, 'x'), text);
    ASSERT_TRUE(press(three->nextBtn));
    settle();
    auto four = std::dynamic_pointer_cast<earlier::YTRegisteredIndigeneFourViewController>(top());
    ASSERT_TRUE(four) << top()->className();
    EXPECT_FALSE(fileExists(file)) << "step 3, next";

    Value answer = Value::object();
    // The order matters: the answer's keys are counted up as the pictures are picked, so 450
    // becomes "file1" and 502 becomes "file7".
    for (int64_t tag : {450, 400, 401, 402, 500, 501, 502}) {
        pickPhoto(four, tag == 450 ? ViewPtr(four->photoBtn) : four->pictureView->viewWithTag(tag));
        answer.set("file" + std::to_string(answer.count() + 1), "stored-" + std::to_string(tag));
    }
    server->scriptJson("/fs/upload", ok(answer));
    ASSERT_TRUE(press(four->nextBtn));
    idle();
    settle();
    // The upload still happens and the submission still opens; only the names it returned are not
    // stored.
    ASSERT_EQ(sent("/fs/upload").size(), 1u);
    EXPECT_EQ(top()->className(), "YTRegisteredIndigeneSubmitViewController");
    EXPECT_FALSE(fileExists(file)) << "step 4, upload";

    // Back down to step 3 and out of it, by its back button and by a swipe.
    nav->popToViewController(three, false);
    settle();
    ASSERT_EQ(top(), three);
    ASSERT_TRUE(driver.scroll(three->scrollView, {0, 0}).ok);
    advance(1);
    ASSERT_TRUE(driver.tap(ViewQuery::id("back")).ok);
    settle();
    EXPECT_FALSE(fileExists(file)) << "step 3, back";
    auto again = open<earlier::YTRegisteredIndigeneThreeViewController>("YTRegisteredIndigeneThreeViewController");
    ASSERT_TRUE(again);
    // The title typed on the earlier page is gone, as nothing was stored when that page was left.
    EXPECT_EQ(again->biaotiTxt->text(), "");
    driver.type("标题", again->biaotiTxt);
    ASSERT_TRUE(driver.drag({2, 300}, {300, 300}, 0.3).ok);
    settle();
    EXPECT_FALSE(fileExists(file)) << "step 3, swipe back";
    EXPECT_TRUE(draft().isNull());
}

// The page is filled completely so that none of its field checks can stop it, which leaves the
// missing account as the only reason to refuse.
TEST_F(FirstApplicationSteps, WithoutAnAccountNothingIsKeptAndALogInIsAskedFor) {
    auto one = open<earlier::YTRegisteredIndigeneOneViewController>("YTRegisteredIndigeneOneViewController");
    ASSERT_TRUE(one);
    // The results of the pickers are set directly, as choosing them is covered by the tests above.
    one->birthStr = "1990-01-01";
    one->originStr = "其他";
    one->areaDic = Value::object({{"area_id", "1"}, {"area_fid", "0"}, {"area_name", "东京"}});
    one->lifeTxt->setText("3");
    ASSERT_TRUE(press(one->identity.radios[3]));
    one->schoolTxt->setText("自由职业");
    ASSERT_TRUE(press(one->education.radios[3]));
    // Signed out after the page was opened, so the account is looked at when next is pressed and
    // not only on opening.
    net::SignedInState::signOut();
    ASSERT_TRUE(press(one->nextBtn));
    settle();
    ASSERT_TRUE(window->topAlert());
    EXPECT_EQ(window->topAlert()->alertMessage(), "你未登录账号,请先登录！！");
    EXPECT_EQ(top(), one);
    EXPECT_TRUE(draft().isNull());
}

// Follows the order of the slot checks, the parts of the upload, and what becomes of the draft
// when the answer is incomplete, when it is complete, and when next is pressed again.
TEST_F(FirstApplicationSteps, PhotosCheckSlotsInOrderAndUploadTheNewPicturesOnEveryNext) {
    // Two slots are already filled by stored names. They count as present for the checks and are
    // not uploaded.
    Value d = Value::object({{"photo_1_1", "a"}, {"photo_1_2", "b"}});
    ASSERT_TRUE(ApplicationDraft::save("42", d));
    auto four = open<earlier::YTRegisteredIndigeneFourViewController>("YTRegisteredIndigeneFourViewController");
    ASSERT_TRUE(four);
    expectRefused(four, four->photoBtn, 300);
    pickPhoto(four, four->photoBtn);
    EXPECT_EQ(four->photoImgView->alpha(), 1);
    // The chosen cover is shown in its own view, and the other slots move to 20 below it.
    EXPECT_DOUBLE_EQ(four->pictureView->Y(), four->photoImgView->endY() + 20);
    auto slot = [&](int64_t tag) { return four->pictureView->viewWithTag(tag); };
    // The slots 400 and 401 have names in the draft, so the first one found empty is 402.
    expectRefused(four, slot(402), 800);
    for (int64_t tag : {402, 500, 501, 502}) pickPhoto(four, slot(tag));

    // An answer that names not every picture sent is a failed upload: nothing
    // is stored, the submission does not open, and next sends them all again.
    const Value named = Value::object({{"file1", "c1"}, {"file4", "s3"}, {"file5", "p1"}, {"file6", "p2"}});
    Value emptyName = named;
    emptyName.set("file7", "");
    Value nullName = named;
    nullName.set("file7", Value());
    // An empty name, a missing one and a null one must all count as a failed upload.
    for (const Value& body : {emptyName, named, nullName}) {
        SCOPED_TRACE(body.toJson());
        advance(5);  // the last toast has gone
        ASSERT_EQ(lastToast(), "");
        server->clear();
        server->scriptJson("/fs/upload", ok(body));
        ASSERT_TRUE(press(four->nextBtn));
        idle();
        settle();
        auto uploads = sent("/fs/upload");
        ASSERT_EQ(uploads.size(), 1u);
        std::vector<std::string> parts;
        for (auto& p : uploads[0].parts)
            if (!p.fileName.empty()) parts.push_back(p.name);
        // "file2" and "file3" are absent because their slots came from the draft; the numbers
        // follow the slots and are not closed up.
        EXPECT_EQ(parts, (std::vector<std::string>{"file1", "file4", "file5", "file6", "file7"}));
        // Each picture goes with two plain fields of the same number: its own name again and a
        // suffix.
        EXPECT_EQ(plainPart(uploads[0], "file6"), "file6");
        EXPECT_EQ(plainPart(uploads[0], "suffix6"), "jpg");
        EXPECT_EQ(plainPart(uploads[0], "file2"), "(none)");
        EXPECT_EQ(lastToast(), "上传失败");
        EXPECT_EQ(top(), four);
        // The whole draft is compared, so even the four names that did arrive must not have been
        // stored.
        EXPECT_EQ(draft(), d);
    }

    server->clear();
    Value all = named;
    // The fifth name completes the answer, and the same press now goes through.
    all.set("file7", "p3");
    server->scriptJson("/fs/upload", ok(all));
    ASSERT_TRUE(press(four->nextBtn));
    idle();
    settle();
    ASSERT_EQ(sent("/fs/upload").size(), 1u);
    const Value stored = draft();
    EXPECT_EQ(stored["present_photo"].stringValue(), "c1");
    // Only the uploaded slots are replaced; a name stored earlier stays.
    EXPECT_EQ(stored["photo_1_1"].stringValue(), "a");
    EXPECT_EQ(stored["photo_1_3"].stringValue(), "s3");
    EXPECT_EQ(stored["photo_2_2"].stringValue(), "p2");
    EXPECT_EQ(stored["photo_2_3"].stringValue(), "p3");
    EXPECT_EQ(top()->className(), "YTRegisteredIndigeneSubmitViewController");

    // Back and on again: the pictures chosen here are not cleared by the
    // upload, so the same ones are sent again.
    nav->popViewControllerAnimated(false);
    settle();
    server->clear();
    ASSERT_TRUE(press(four->nextBtn));
    idle();
    settle();
    auto again = sent("/fs/upload");
    ASSERT_EQ(again.size(), 1u);
    std::vector<std::string> parts;
    for (auto& p : again[0].parts)
        if (!p.fileName.empty()) parts.push_back(p.name);
    // The draft now has a name for each slot, so what decides the upload is the pictures held by
    // the page, not gaps in the draft.
    EXPECT_EQ(parts, (std::vector<std::string>{"file1", "file4", "file5", "file6", "file7"}));
    EXPECT_EQ(top()->className(), "YTRegisteredIndigeneSubmitViewController");
}

// Each slot is followed from its tag to the page's member, the part of the upload and the key in
// the draft. A mix-up of two slots at any of these points shows as a wrong width or name.
TEST_F(FirstApplicationSteps, EachSlotsPictureIsKeptUnderItsNameShownInItsSlotAndSentAsItsPart) {
    using Four = earlier::YTRegisteredIndigeneFourViewController;
    struct Slot {
        int64_t tag;
        // A pointer to member, so one loop can read seven separately named fields.
        ImagePtr Four::*picture;
        const char* part;
        const char* key;
    };
    const Slot slots[] = {{450, &Four::photoImg1, "file1", "present_photo"}, {400, &Four::photoImg2, "file2", "photo_1_1"},
                          {401, &Four::photoImg3, "file3", "photo_1_2"},     {402, &Four::photoImg4, "file4", "photo_1_3"},
                          {500, &Four::photoImg5, "file5", "photo_2_1"},     {501, &Four::photoImg6, "file6", "photo_2_2"},
                          {502, &Four::photoImg7, "file7", "photo_2_3"}};
    stepOneDone();
    auto four = open<Four>("YTRegisteredIndigeneFourViewController");
    ASSERT_TRUE(four);
    // Each slot gets a picture of a width of its own, picked in reverse order.
    auto widthOf = [](size_t i) { return 40 + 4 * int(i); };
    // The index is unsigned, so it is tested before it is lowered: the body sees 6 down to 0.
    // Picking in reverse shows that the order of picking does not decide the part names.
    for (size_t i = 7; i-- > 0;) {
        SCOPED_TRACE(slots[i].part);
        ViewPtr button = slots[i].tag == 450 ? ViewPtr(four->photoBtn) : four->pictureView->viewWithTag(slots[i].tag);
        pickPhoto(four, button, Image::solid(widthOf(i), 50, 20 * int(i), 90, 200));
    }
    Value answer = Value::object();
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(slots[i].part);
        const ImagePtr& picked = (*four).*(slots[i].picture);
        ASSERT_TRUE(picked);
        EXPECT_EQ(picked->size().width, widthOf(i));
        // What the slot shows is that picture.
        if (slots[i].tag == 450) {
            // The pointers are compared, so the slot must show the very picture that was picked
            // and not one that looks like it.
            EXPECT_EQ(four->photoImgView1->image(), picked);
        } else {
            auto button = std::dynamic_pointer_cast<Button>(four->pictureView->viewWithTag(slots[i].tag));
            ASSERT_TRUE(button);
            EXPECT_EQ(button->imageForState(StateNormal), picked);
        }
        answer.set(slots[i].part, std::string("stored-") + slots[i].part);
    }
    server->scriptJson("/fs/upload", ok(answer));
    ASSERT_TRUE(press(four->nextBtn));
    idle();
    settle();
    auto uploads = sent("/fs/upload");
    ASSERT_EQ(uploads.size(), 1u);
    const Value stored = draft();
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(slots[i].part);
        const testsupport::RecordedRequest::Part* file = nullptr;
        // A plain field carries the same name as the file, so the file name is what singles out
        // the picture.
        for (auto& p : uploads[0].parts)
            if (p.name == slots[i].part && !p.fileName.empty()) file = &p;
        ASSERT_TRUE(file);
        // The uploaded bytes are decoded again. The width survives the compression, while exact
        // colours need not.
        auto sentPicture = decodeImage(file->body);
        ASSERT_TRUE(sentPicture);
        EXPECT_EQ(sentPicture->size().width, widthOf(i));
        EXPECT_EQ(stored[slots[i].key].stringValue(), std::string("stored-") + slots[i].part);
    }
    EXPECT_EQ(top()->className(), "YTRegisteredIndigeneSubmitViewController");
}

// The stored names leave only photo_2_2 open, so picking one picture for slot 501 is enough to
// pass the checks.
TEST_F(FirstApplicationSteps, LapsedUploadIsSentAgainAfterTheRelogin) {
    ASSERT_TRUE(ApplicationDraft::save("42", Value::object({{"present_photo", "c"}, {"photo_1_1", "a"}, {"photo_1_2", "b"},
                                                            {"photo_1_3", "s"}, {"photo_2_1", "d"}, {"photo_2_3", "f"}})));
    auto four = open<earlier::YTRegisteredIndigeneFourViewController>("YTRegisteredIndigeneFourViewController");
    ASSERT_TRUE(four);
    pickPhoto(four, four->pictureView->viewWithTag(501));
    // The second answer names "file6" alone, which is complete because only that picture was sent.
    server->scriptSequence("/fs/upload", {{200, {}, failure("0107", "登录失效")},
                                          {200, {}, ok(Value::object({{"file6", "p2"}})).toJson()}});
    server->scriptJson("/login", loginAnswer());
    ASSERT_TRUE(press(four->nextBtn));
    idle();
    idle();
    settle();
    EXPECT_EQ(sent("/fs/upload").size(), 2u);
    EXPECT_EQ(draft()["photo_2_2"].stringValue(), "p2");
    EXPECT_EQ(top()->className(), "YTRegisteredIndigeneSubmitViewController");
}

// Slow pictures from the server must not replace what the person has chosen in the meantime. The
// answers are held back by a promise, so the order does not depend on timing.
TEST_F(FirstApplicationSteps, APicturePickedWhileTheDraftsOneLoadsStays) {
    // The draft's pictures are answered only after the person has picked new ones.
    auto answered = std::make_shared<std::promise<void>>();
    // Shared, because the handlers for both paths wait for the same release.
    std::shared_future<void> released = answered->get_future().share();
    // Counts answers that ran out of time before the release. It is atomic as the handlers may run
    // off the test's thread, and held by shared pointer so that it outlives the test body if they
    // do.
    auto lateAnswers = std::make_shared<std::atomic<int>>(0);
    // The stored picture is 10 wide and a picked one 60, so the width tells which of them is
    // shown.
    const auto bytes = encodePng(*Image::solid(10, 10, 250, 0, 0));
    ASSERT_TRUE(bytes);
    const std::string picture(bytes->begin(), bytes->end());
    for (const char* path : {"/pic/cover.png", "/pic/a.png"})
        server->scriptHandler(path, [released, picture, lateAnswers](const testsupport::RecordedRequest&) {
            // The wait has a limit, so a test that fails before the release does not leave the
            // server hanging.
            if (released.wait_for(std::chrono::seconds(int(testsupport::kServerWait))) != std::future_status::ready)
                ++*lateAnswers;
            return testsupport::Scripted{200, {}, picture, "image/png"};
        });
    ASSERT_TRUE(ApplicationDraft::save(
        "42", Value::object({{"present_photo", server->url("/pic/cover.png")}, {"photo_1_1", server->url("/pic/a.png")}})));
    // Opened without waiting for the network: the pictures are still on their way.
    ASSERT_TRUE(driver.open("YTRegisteredIndigeneFourViewController", Value::object()).ok);
    advance(0);
    auto four = std::dynamic_pointer_cast<earlier::YTRegisteredIndigeneFourViewController>(top());
    ASSERT_TRUE(four);
    auto slot = std::dynamic_pointer_cast<Button>(four->pictureView->viewWithTag(500));
    ASSERT_TRUE(slot);
    pickPhoto(four, four->photoBtn);
    pickPhoto(four, slot);
    // Released only after both picks; from here the held answers reach the page.
    answered->set_value();
    idle();
    settle();
    // Anything above 0 would mean that an answer went out before the picks were done and the test
    // proved nothing.
    EXPECT_EQ(lateAnswers->load(), 0);
    ASSERT_EQ(server->requestsTo("/pic/a.png").size(), 1u);
    ASSERT_TRUE(four->photoImgView1->image());
    // 60 is the picked cover; 10 would be the late one.
    EXPECT_EQ(four->photoImgView1->image()->size().width, 60);
    ASSERT_TRUE(slot->imageForState(StateNormal));
    EXPECT_EQ(slot->imageForState(StateNormal)->size().width, 60);
}

// Choosing the camera must end quietly: no picker is presented, and the page stays usable.
TEST_F(FirstApplicationSteps, CameraWithoutARearCameraDoesNothing) {
    auto four = open<earlier::YTRegisteredIndigeneFourViewController>("YTRegisteredIndigeneFourViewController");
    ASSERT_TRUE(four && press(four->photoBtn));
    ASSERT_TRUE(driver.pressAlertButton("直接拍照").ok);
    advance(1);
    EXPECT_FALSE(four->presentedViewController());
}

// The bar follows the direction of scrolling and not the position: 40 down hides it, and a mere 10
// back up, to 30, brings it out again though the page is not at its top.
TEST_F(FirstApplicationSteps, TheBarSlidesAwayDownAndBackUp) {
    auto intro = open<earlier::YTRegisteredIndigeneViewController>("YTRegisteredIndigeneViewController");
    ASSERT_TRUE(intro);
    ASSERT_TRUE(driver.scroll(intro->scrollView, {0, 40}).ok);
    advance(1);
    // The bar moves up by its height less 20, so a strip of 20 stays in view while the title fades
    // out.
    EXPECT_DOUBLE_EQ(intro->navView->Y(), 20 - intro->navView->H());
    EXPECT_EQ(intro->titleLab->alpha(), 0);
    ASSERT_TRUE(driver.scroll(intro->scrollView, {0, 30}).ok);
    advance(1);
    EXPECT_DOUBLE_EQ(intro->navView->Y(), 0);
    EXPECT_EQ(intro->nav_leftBtn->alpha(), 1);
    // The picture keeps 30 : 31 and the button stays on it.
    EXPECT_NEAR(intro->pictureView->H() / intro->pictureView->W(), 31.0 / 30.0, 1e-9);
    // The button is placed from the picture's height, 30 below its middle, and so moves with it
    // when the width changes.
    EXPECT_DOUBLE_EQ(intro->startBtn->Y(), intro->pictureView->H() / 2 + 30);
}

}  // namespace
