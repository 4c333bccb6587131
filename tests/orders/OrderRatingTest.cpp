// The trip rating: header, stars, text rules, photo slots, the upload by slot,
// the rating itself, one send only, the silent re-login and the way back to
// the order list.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/PasteCutCases.h"
#include "discover/YTPhotoScrollViewController.h"
#include "orders/OrdersFixture.h"
#include "orders/YTOrder15ViewController.h"
#include "orders/YTOrderEvaluationViewController.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Renderer.h"
#include "support/ShortSwipe.h"

using namespace plat;

namespace {

using Rating = YTOrderEvaluationViewController;

const char* kUpload = "/fs/upload";
const char* kRate = "/comment/add";

// Has the same seven keys that the list's goToComment call builds for a guide's service. In the
// rating that is sent, "uid" goes out as com_ow and "id" as com_type_id.
Value guideTarget() {
    return Value::object({{"icon", ""},
                          {"realName", "王小九"},
                          {"country", "日本"},
                          {"area_name", "东京"},
                          {"present_content", "东京生活八年，带你走街串巷。"},
                          {"uid", "1001"},
                          {"id", "770003"}});
}

// A featured line has "name" and "day" where a guide has "realName" and "present_content". It is
// opened with line set to true, because the form is told its kind by isChoice.
Value lineTarget() {
    return Value::object({{"icon", ""},
                          {"name", "京都古寺三日游"},
                          {"country", "日本"},
                          {"area_name", "京都"},
                          {"day", "3天"},
                          {"uid", "1002"},
                          {"id", "880001"}});
}

// Opens the rating form and works it as a person does, through taps, the sheet, the album and
// pastes, then reads what the server received. The form is pushed straight onto the root with no
// order list below it, so a stored rating has nothing to go back to; OrderRatingFromList adds the
// list.
class OrderRating : public orderstest::OrdersTest {
protected:
    void SetUp() override {
        OrdersTest::SetUp();
        // Whether there is a camera is a setting shared by the whole process. It is turned off
        // here and again in TearDown, so that the sheet test that turns it on does not change the
        // tests after it.
        ImagePickerController::setCameraAvailable(false);
        // The tests of a lapsed session need a log-in that succeeds; in the others this answer
        // simply lies unused.
        server->scriptJson("/login", ok(Value::object({{"user", user()}, {"services", Value::object()}})));
    }
    void TearDown() override {
        // The form is let go before the keyboard is reset and the base takes its own state down,
        // so it does not outlive what it was shown in.
        rating.reset();
        ImagePickerController::setCameraAvailable(false);
        // The keyboard is one shared object. A test may end with the text view still being edited,
        // and the next has to start with no keyboard up.
        Keyboard::shared().reset();
        OrdersTest::TearDown();
    }
    // The target and the kind are set before the push, so that the form already has them when it
    // is built and shown. Without arguments it rates the guide.
    void open(const Value& target = guideTarget(), bool line = false) {
        rating = std::make_shared<Rating>();
        rating->guideDic = target;
        rating->isChoice = line;
        push(rating);
    }
    // A person's way to a photo: slot, sheet, album, pick.
    void addPhoto(int slot, const ImagePtr& image) {
        // Slots count from 0 here while the photo members count from 1: addPhoto(1, ...) fills
        // photoImgData2 and is uploaded as "file2".
        auto button = rating->view()->viewWithTag(Rating::kFirstSlotTag + slot);
        tapOn(button);
        // The form remembers the tapped slot in imgIndex. The picker that opens later does not
        // know it, so this number decides where the picture goes.
        EXPECT_EQ(rating->imgIndex, slot);
        // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
        // and may report further failures that follow from the first.
        ASSERT_TRUE(driver().pressAlertButton("从相册中选择"));
        settle();
        auto picker = std::dynamic_pointer_cast<ImagePickerController>(rating->presentedViewController());
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->sourceType, ImagePickerSourceType::PhotoLibrary);
        EXPECT_FALSE(picker->allowsEditing);
        ASSERT_TRUE(picker->pick(image));
        // Closed at once, without animation.
        EXPECT_EQ(rating->presentedViewController(), nullptr);
        settle();
    }
    void deletePhoto(int slot) { tapOn(rating->view()->viewWithTag(Rating::kFirstDeleteTag + slot)); }
    // Goes through a paste, not setText, so that the form's own rules for edited text, such as the
    // limit of 500, are applied.
    void write(const std::string& text) { ASSERT_TRUE(driver().paste(text, rating->commTxtView)); }
    // The answer is taken before the clock moves, so the return's delay counts from it.
    void send() {
        auto r = driver().tap(driver().find(ViewQuery::text("发表")));
        ASSERT_TRUE(r.ok) << r.error;
        idle();
        settle();
    }
    // Taps at a part of one star's width. The score is the full stars to its left plus that part:
    // star 3 at 0.5 gives 3 + 0.5 = 3.5, and star 0 at 0.0 gives 0.
    void tapStar(int star, double fraction) {
        auto s = rating->starsView->starViewArr.at(size_t(star));
        // A null view stands for the window, whose coordinates tapAt takes. The cast settles which
        // overload of convertPoint is meant.
        Point p = s->convertPoint(Point{s->bounds().width() * fraction, s->bounds().midY()}, static_cast<View*>(nullptr));
        ASSERT_TRUE(driver().tapAt(p));
        settle();
    }
    // Uses at(), so asking for a rating that was not sent raises an exception and fails the test
    // instead of reading past the end.
    Value rated(size_t i = 0) { return argsOf(server->requestsTo(kRate).at(i)); }
    // An upload carries two parts of the same name for a photo, the picture and a plain field.
    // Having a file name is what tells them apart, here and in the two helpers below.
    static std::vector<std::string> fileParts(const testsupport::RecordedRequest& r) {
        std::vector<std::string> out;
        for (const auto& p : r.parts)
            if (!p.fileName.empty()) out.push_back(p.name);
        return out;
    }
    static std::string field(const testsupport::RecordedRequest& r, const std::string& name) {
        for (const auto& p : r.parts)
            if (p.name == name && p.fileName.empty()) return p.body;
        // A marker instead of "", so that a field left out can be told from one sent empty.
        return "<none>";
    }
    // The pointer leads into the request passed in, so the caller has to keep that request while
    // using it.
    static const testsupport::RecordedRequest::Part* filePart(const testsupport::RecordedRequest& r,
                                                              const std::string& name) {
        for (const auto& p : r.parts)
            if (p.name == name && !p.fileName.empty()) return &p;
        return nullptr;
    }
    ButtonPtr slot(int i) { return std::dynamic_pointer_cast<Button>(rating->view()->viewWithTag(Rating::kFirstSlotTag + i)); }
    ButtonPtr del(int i) { return std::dynamic_pointer_cast<Button>(rating->view()->viewWithTag(Rating::kFirstDeleteTag + i)); }

    // The form under test. Being an owner, it keeps the form alive after a pop, so a test that
    // wants to see it destroyed has to reset this first.
    std::shared_ptr<Rating> rating;
};

// ---- the form ----

TEST_F(OrderRating, AGuideServiceShowsTheGuideAndAnEmptyForm) {
    open();
    EXPECT_EQ(rating->titleLab->text(), "评论");
    EXPECT_TRUE(byText("王小九"));
    EXPECT_TRUE(byText("地点：日本 东京"));
    EXPECT_TRUE(byText("东京生活八年，带你走街串巷。"));
    EXPECT_TRUE(byText("服务评价"));
    EXPECT_FALSE(byText("线路评价"));
    EXPECT_FALSE(rating->tishiLab->isHidden());
    EXPECT_EQ(rating->tishiLab->text(), Rating::kHint);
    // An untouched form stands at full stars, and that is also what it sends: "5.0".
    EXPECT_DOUBLE_EQ(rating->score(), 5.0);
    // Three slots side by side under the text view, empty.
    const double side = (320.0 - 30) / 3;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(slot(i)) << i;
        ASSERT_TRUE(del(i)) << i;
        EXPECT_FALSE(slot(i)->isSelected());
        EXPECT_FALSE(del(i)->isSelected());
        // With margins of 15 at both sides, a slot is 290 / 3, about 96.67 wide. They start at 15,
        // 111.67 and 208.33, and the last one ends at 305.
        EXPECT_NEAR(slot(i)->superview()->frame().minX(), 15 + i * side, 1e-9);
        EXPECT_NEAR(slot(i)->superview()->frame().width(), side, 1e-9);
    }
    EXPECT_EQ(rating->scrollView->frame(), (Rect{0, 64, 320, 568 - 64}));
    // The sum is about 496.67, less than the 504 that the scroll view is high, so the whole form
    // fits while the keyboard is away.
    EXPECT_NEAR(rating->scrollView->contentSize().height, 135 + 215 + side + 10 + 40, 1e-9);
    EXPECT_FALSE(rating->scrollView->bounces);
    shot("rating_empty");
}

TEST_F(OrderRating, AFeaturedLineShowsTheLineAndItsLength) {
    open(lineTarget(), true);
    EXPECT_TRUE(byText("京都古寺三日游"));
    EXPECT_TRUE(byText("地点：日本 京都"));
    EXPECT_TRUE(byText("时间：3天"));
    EXPECT_TRUE(byText("线路评价"));
    // The two halves never meet, however long the place.
    auto where = std::dynamic_pointer_cast<Label>(byText("地点：日本 京都"));
    auto days = byText("时间：3天");
    ASSERT_TRUE(where && days);
    // Measures the gap between the end of one label and the start of the other, so it also fails
    // if they overlap, where the difference is negative.
    EXPECT_GE(days->frame().minX() - where->frame().maxX(), 8);
    server->scriptJson(kRate, ok(Value("")));
    write("好");
    send();
    // isChoice makes com_type "2". With no photo there is no upload, yet com_imgs is still sent,
    // as an empty text.
    EXPECT_EQ(rated(), Value::object({{"com_type", "2"},
                                      {"com_ow", "1002"},
                                      {"com_type_id", "880001"},
                                      {"com_content", "好"},
                                      {"com_level", "5.0"},
                                      {"com_imgs", ""}}));
}

TEST_F(OrderRating, TheStarsSetTheScoreSentWithOneDecimal) {
    struct Case {
        const char* name;
        int star;        // -1: untouched
        double fraction;
        const char* sent;
    } cases[] = {{"untouched", -1, 0, "5.0"}, {"left edge of the first", 0, 0.0, "0.0"},
                 {"middle of the fourth", 3, 0.5, "3.5"}, {"most of the second", 1, 0.7, "1.7"}};
    server->scriptJson(kRate, ok(Value("")));
    // Counts on across the cases because the server is not cleared: the first rating is number 0,
    // the fourth number 3.
    size_t i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        if (c.star >= 0) tapStar(c.star, c.fraction);
        write("星");
        send();
        EXPECT_EQ(rated(i++)["com_level"].stringValue(), c.sent);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// A leftward drag along the stars, held as a hand drags it, sets them as it
// goes, though the form around them scrolls; the score sent is where it lifted.
TEST_F(OrderRating, ADragAlongTheStarsSetsThemAsItGoes) {
    server->scriptJson(kRate, ok(Value("")));
    open();
    auto& stars = *rating->starsView;
    ASSERT_EQ(stars.score(), 5);
    auto on = [&](int star, double fraction) {
        auto s = stars.starViewArr.at(size_t(star));
        return s->convertPoint(Point{s->bounds().width() * fraction, s->bounds().midY()}, static_cast<View*>(nullptr));
    };
    // From 4.9 stars down to 0.5, right to left. The ten moves below take 0.3 seconds together.
    const Point from = on(4, 0.9), to = on(0, 0.5);
    window->touchBegin(from);
    std::vector<double> seen;
    for (int i = 1; i <= 10; ++i) {
        advance(0.03);
        // The finger also wavers by one point up and down, as a hand does; that must not hand the
        // drag over to the scroll view.
        window->touchMove({from.x + (to.x - from.x) * i / 10, from.y + i % 2});
        seen.push_back(stars.score());
    }
    window->touchEnd(to);
    settle();
    EXPECT_LT(seen[4], 4) << "half way along, the stars are already lower";
    EXPECT_GT(seen[4], 1);
    // Read from the last value to the first, the scores must not fall, which means that in time
    // they never rise.
    EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend())) << "they fall as the finger goes";
    // The drag ends in the middle of the first star. The tolerance of 0.01 is lost when the score
    // is sent with one decimal, so "0.5" below is exact.
    EXPECT_NEAR(stars.score(), 0.5, 0.01);
    write("星");
    send();
    EXPECT_EQ(rated()["com_level"].stringValue(), "0.5");
}

TEST_F(OrderRating, AnEmptyTextIsRefusedButBlanksPass) {
    open();
    send();
    EXPECT_TRUE(toastShows("请输入你的评价内容"));
    // The empty text is caught before anything goes out: neither an upload nor a rating reaches
    // the server.
    EXPECT_EQ(server->requestCount(), 0u);
    advance(2);
    server->scriptJson(kRate, ok(Value("")));
    write("   ");
    send();
    ASSERT_EQ(server->requestsTo(kRate).size(), 1u);
    // Three blanks count as text and are sent as they are, so the check must not trim.
    EXPECT_EQ(rated()["com_content"].stringValue(), "   ");
}

// ---- text rules ----

TEST_F(OrderRating, APasteIsCutToFiveHundredUnitsNeverSplittingAPair) {
    // The pasted texts and what should remain of them come from a shared table, so the limit is
    // checked by the same cases wherever that table is used.
    const auto cases = testsupport::fiveHundredUnitPasteCases();
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each paste has to start from an empty view, or the text of the case before would use up
        // part of the 500.
        rating->commTxtView->setText("");
        write(c.pasted);
        EXPECT_EQ(rating->commTxtView->text(), c.kept);
        // A cut between the two halves of a surrogate pair would leave half a character, which has
        // no valid form in UTF-8.
        EXPECT_TRUE(isValidUtf8(rating->commTxtView->text()));
        EXPECT_TRUE(rating->tishiLab->isHidden());
    }
}

TEST_F(OrderRating, TypingAtTheLimitOrAReturnClosesTheKeyboardAndChangesNothing) {
    open();
    // Exactly the limit, so one more letter is the first that must be refused. The refusal also
    // closes the keyboard.
    write(std::string(500, 'a'));
    ASSERT_TRUE(rating->commTxtView->isFirstResponder());
    auto r = driver().type("x", rating->commTxtView);
    EXPECT_EQ(r.accepted, 0u);
    EXPECT_EQ(rating->commTxtView->textLength(), 500u);
    EXPECT_FALSE(rating->commTxtView->isFirstResponder());

    // Two letters are far from the limit, so here it can be only the return that closes the
    // keyboard, and it must not be added to the text.
    rating->commTxtView->setText("ab");
    driver().type("\n", rating->commTxtView);
    EXPECT_EQ(rating->commTxtView->text(), "ab");
    EXPECT_FALSE(Keyboard::shared().isVisible());

    // Emptied again, the hint is back.
    rating->commTxtView->setText("a");
    ASSERT_TRUE(rating->commTxtView->becomeFirstResponder());
    // The last letter is removed as an edit from the keyboard, the way a person empties the view,
    // so the hint has to follow the edit.
    ASSERT_TRUE(rating->commTxtView->deleteBackward());
    EXPECT_FALSE(rating->tishiLab->isHidden());
}

TEST_F(OrderRating, TheKeyboardShortensThePageAndBringsTheTextViewUp) {
    open();
    ASSERT_TRUE(rating->commTxtView->becomeFirstResponder());
    settle();
    // What is left between the bar, which ends at 64, and the top of the keyboard.
    const double visible = 568 - 64 - Keyboard::kHeight;
    EXPECT_EQ(rating->scrollView->frame(), (Rect{0, 64, 320, visible}));
    // Offset plus visible height make 340, so the content down to 340 is what ends at the
    // keyboard's upper edge.
    EXPECT_NEAR(rating->scrollView->contentOffset().y, 340 - visible, 1e-9);
    // A tap elsewhere ends editing; the page takes the whole height again.
    ASSERT_TRUE(driver().tapAt({160, 100}));
    settle();
    EXPECT_FALSE(rating->commTxtView->isFirstResponder());
    EXPECT_EQ(rating->scrollView->frame(), (Rect{0, 64, 320, 568 - 64}));
    // The whole page fits again: it is no longer scrolled past its end.
    EXPECT_EQ(rating->scrollView->contentOffset().y, 0);
}

// A swipe back let go short takes the keyboard away as the form starts to
// go, and gives it back where the text was being written.
TEST_F(OrderRating, ASwipeBackLetGoShortLeavesTheTextBeingWrittenWhereItWas) {
    open();
    tapOn(rating->commTxtView);
    write("很好的向导");
    // Five characters were written, and two steps left from the end put the caret at 3, between
    // "的" and "向". A caret in the middle shows whether the place is really kept; one at the end
    // could be there by default.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(driver().key("Left").ok);
    settle();
    const Range caret = rating->commTxtView->selectedRange();
    ASSERT_EQ(caret.location, 3u);
    const Rect page = rating->scrollView->frame();
    const Point scrolled = rating->scrollView->contentOffset();
    // The block runs while the swipe is under way, when the form has started to move but has not
    // been let go.
    ASSERT_TRUE(testsupport::swipeBackLetGoShort(*window, *nav, [&] {
        EXPECT_FALSE(rating->commTxtView->isFirstResponder()) << "the keyboard goes with the form";
    }));
    settle();
    EXPECT_TRUE(rating->commTxtView->isFirstResponder());
    EXPECT_EQ(rating->commTxtView->selectedRange().location, caret.location);
    EXPECT_EQ(rating->scrollView->frame(), page);
    EXPECT_EQ(rating->scrollView->contentOffset(), scrolled);
    ASSERT_TRUE(driver().type("热情", rating->commTxtView).ok);
    // The new word stands at position 3, not at the end, which proves that typing goes on at the
    // old caret.
    EXPECT_EQ(rating->commTxtView->text(), "很好的热情向导");
}

// A swipe back that went quickly, then rested still before it was let go
// short of half the width, is no flick: the form stays with its text. A
// quick swipe let go while moving still goes back.
TEST_F(OrderRating, ASwipeBackThatRestedBeforeItWasLetGoShortStaysAndAFlickStillGoes) {
    struct Case {
        const char* name;
        double rest;  // seconds held still before the lift
        bool goes;
    };
    // All three cases make the same movement and differ in the rest before the lift. So speed at
    // the lift, not speed at some time during the swipe, has to decide.
    for (const Case c : {Case{"rested 1 s", 1.0, false}, Case{"rested 2 s", 2.0, false}, Case{"flicked", 0, true}}) {
        SCOPED_TRACE(c.name);
        open();
        tapOn(rating->commTxtView);
        write("很好的向导");
        settle();
        // 100 points in a tenth of a second, a third of the width.
        window->touchBegin({2, 300});
        // Ten moves of 10 points, 0.01 seconds apart. They end at 100 of 320 points, short of the
        // half at 160, so distance alone would not take the form away.
        for (double x = 12; x <= 102; x += 10) {
            advance(0.01);
            window->touchMove({x, 302});
        }
        ASSERT_EQ(rating->view()->frame().x(), 100) << "the form follows the finger";
        advance(c.rest);
        window->touchEnd({102, 302});
        settle();
        if (c.goes) {
            EXPECT_TRUE(nav->topViewController() != rating) << "the form stays";
            // The flick has already taken the form off the stack, so the checks of a form that
            // stayed and the pop that clears it away are passed over.
            continue;
        }
        ASSERT_TRUE(nav->topViewController() == rating) << "went back to " << nav->topViewController()->className();
        EXPECT_EQ(rating->view()->frame().x(), 0);
        EXPECT_EQ(rating->commTxtView->text(), "很好的向导");
        nav->popViewControllerAnimated(false);
        settle();
    }
}

// ---- photos ----

TEST_F(OrderRating, TheSheetOffersCameraAndAlbumAndTheCameraOnlyWhereThereIsOne) {
    open();
    tapOn(slot(1));
    Value alert = driver().screen()["alert"];
    EXPECT_EQ(alert["title"].stringValue(), "选择");
    shot("rating_sheet");
    ASSERT_TRUE(driver().pressAlertButton("直接拍照"));
    settle();
    // Without a camera the button does nothing more than close the sheet; no picker may appear.
    EXPECT_EQ(rating->presentedViewController(), nullptr);

    ImagePickerController::setCameraAvailable(true);
    tapOn(slot(1));
    ASSERT_TRUE(driver().pressAlertButton("直接拍照"));
    settle();
    auto picker = std::dynamic_pointer_cast<ImagePickerController>(rating->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType, ImagePickerSourceType::Camera);
    // Leaving the camera without a picture must fill neither the slot nor the data behind it.
    picker->cancel();
    settle();
    EXPECT_FALSE(slot(1)->isSelected());
    EXPECT_FALSE(rating->photoImgData2.has_value());

    // The sheet's own cancel, unlike the picker's above, ends the matter before any picker is
    // opened.
    tapOn(slot(1));
    ASSERT_TRUE(driver().pressAlertButton("取消"));
    settle();
    EXPECT_EQ(rating->presentedViewController(), nullptr);
}

TEST_F(OrderRating, ThePhotoLibraryShowsThePicturesFolderAndPicksOrCancelsByTouch) {
    // The pictures folder holds one picture; the shipped samples follow it.
    const std::string pictures = dataDir->path() + "/Pictures";
    std::filesystem::create_directories(pictures);
    ASSERT_TRUE(writeJpeg(*Image::solid(80, 60, 250, 40, 40), pictures + "/red.jpg", 0.9));
    // The folders are listed in the order given, which is why red.jpg comes before the samples
    // below and is the picture with the id "photo0".
    ImagePickerController::setLibraryFolders({pictures, resourcesDirectory() + "/sample_pictures"});
    open();
    tapOn(slot(0));
    ASSERT_TRUE(driver().pressAlertButton("从相册中选择"));
    settle();
    auto picker = std::dynamic_pointer_cast<ImagePickerController>(rating->presentedViewController());
    ASSERT_TRUE(picker);
    ASSERT_GE(picker->pictureFiles().size(), 2u) << "the folder's picture and the samples";
    EXPECT_EQ(picker->pictureFiles().front(), pictures + "/red.jpg");
    EXPECT_TRUE(driver().find(ViewQuery::text("照片")));
    // The person taps the first picture: it goes the usual way into the slot.
    auto r = driver().tap(ViewQuery::id("photo0"));
    ASSERT_TRUE(r.ok) << r.error;
    settle();
    EXPECT_EQ(rating->presentedViewController(), nullptr);
    EXPECT_TRUE(slot(0)->isSelected());
    ASSERT_TRUE(rating->photoImgData1.has_value());
    // What the slot holds is an encoded picture ready to be sent. Decoding it shows that it is a
    // whole one and not just a few bytes.
    auto sent = decodeImage(*rating->photoImgData1);
    ASSERT_TRUE(sent);
    EXPECT_GT(sent->pixelWidth(), 0);

    // The next slot: "取消" leaves the library with nothing picked.
    tapOn(slot(1));
    ASSERT_TRUE(driver().pressAlertButton("从相册中选择"));
    settle();
    ASSERT_TRUE(std::dynamic_pointer_cast<ImagePickerController>(rating->presentedViewController()));
    ASSERT_TRUE(driver().tap(ViewQuery::text("取消")).ok);
    settle();
    EXPECT_EQ(rating->presentedViewController(), nullptr);
    EXPECT_FALSE(slot(1)->isSelected());
    EXPECT_FALSE(rating->photoImgData2.has_value());

    // The driver's pick takes a file; Escape cancels like "取消".
    tapOn(slot(1));
    ASSERT_TRUE(driver().pressAlertButton("从相册中选择"));
    settle();
    // A file that does not exist is refused and the library stays open, so the Escape that follows
    // still has something to cancel.
    EXPECT_FALSE(driver().pick(dataDir->path() + "/none.jpg").ok);
    ASSERT_TRUE(driver().key("Escape").ok);
    settle();
    EXPECT_EQ(rating->presentedViewController(), nullptr);
    tapOn(slot(1));
    ASSERT_TRUE(driver().pressAlertButton("从相册中选择"));
    settle();
    // After two cancelled visits the same slot still takes a picture, so cancelling leaves nothing
    // behind that would block it.
    ASSERT_TRUE(driver().pick(resourcesDirectory() + "/sample_pictures/lake.jpg").ok);
    settle();
    EXPECT_TRUE(slot(1)->isSelected());
}

TEST_F(OrderRating, APickedPhotoFillsItsSlotAndTheViewerShowsThePhotos) {
    open();
    // The third slot is filled before the first, and the two pictures have different widths, 60
    // and 40, so the viewer's order can be told to follow the slots and not the picking.
    addPhoto(2, Image::solid(60, 40, 200, 10, 10));
    addPhoto(0, Image::solid(40, 60, 10, 200, 10));
    EXPECT_TRUE(slot(2)->isSelected());
    EXPECT_TRUE(del(2)->isSelected());
    EXPECT_FALSE(slot(1)->isSelected());
    ASSERT_TRUE(rating->photoImgData3.has_value());
    // 0xFF 0xD8 opens a JPEG file: the slot keeps the picture encoded, the way it is uploaded.
    EXPECT_EQ(rating->photoImgData3->at(0), 0xFF);
    EXPECT_EQ(rating->photoImgData3->at(1), 0xD8);

    // A filled slot opens the viewer over the form, from the first picture.
    tapOn(slot(2));
    // An empty slot asks where to take a picture from; a filled one must not ask again.
    EXPECT_TRUE(driver().screen()["alert"].isNull());
    auto viewer = std::dynamic_pointer_cast<YTPhotoScrollViewController>(rating->presentedViewController());
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isImage);
    // The viewer starts at the first picture although the tapped slot was the third.
    EXPECT_EQ(viewer->imgIndex, 0);
    ASSERT_EQ(viewer->imgImages.size(), 2u);
    EXPECT_EQ(viewer->imgImages[0]->size().width, 40);  // slot 1 first
    EXPECT_EQ(viewer->modalPresentationStyle, ModalPresentationStyle::OverCurrentContext);

    // Escape closes the viewer as its "<" does, back to the form.
    auto r = driver().key("Escape");
    ASSERT_TRUE(r.ok) << r.error;
    settle();
    EXPECT_EQ(rating->presentedViewController(), nullptr);
    EXPECT_EQ(driver().screen()["top"].stringValue(), "YTOrderEvaluationViewController");
    EXPECT_TRUE(slot(2)->isSelected()) << "the photos stay";
}

// A picture far larger than its slot is drawn whole into it: its red frame
// shows along the slot's edges around the green middle.
TEST_F(OrderRating, APickedPhotoLargerThanItsSlotShowsWholeInIt) {
    // One picture larger than the slot, which has to be scaled down, and one smaller, which must
    // keep its size.
    for (const int side : {800, 40}) {
        SCOPED_TRACE(side);
        // The red frame is an eighth of the side, 100 or 5 pixels, so after scaling it is still an
        // eighth of the slot.
        const int band = side / 8;
        std::vector<uint8_t> px(size_t(side) * side * 4);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const bool edge = x < band || y < band || x >= side - band || y >= side - band;
                // Four bytes to a pixel, row after row: the pixel at x, y starts at (y * side + x)
                // * 4. The size_t cast keeps the product out of int.
                uint8_t* p = &px[(size_t(y) * side + x) * 4];
                p[0] = edge ? 230 : 20, p[1] = edge ? 20 : 200, p[2] = 20, p[3] = 255;
            }
        open();
        addPhoto(0, std::make_shared<Image>(side, side, std::move(px)));
        auto button = slot(0);
        ASSERT_TRUE(button->isSelected());
        window->layoutAll();
        const Rect r = button->convertRect(button->bounds(), nullptr);
        // Makes sure that the picture of 40 really is smaller than the slot, and that a scaled
        // frame is more than 40 / 8 = 5 points wide, so the samples 3 points in from the edges
        // fall inside it.
        ASSERT_GT(r.width(), 40);
        // Drawn at scale 1, so that a point in window coordinates can be used directly as a pixel
        // position.
        auto frame = renderWindow(*window, 1);
        ASSERT_TRUE(frame);
        auto colour = [&](double x, double y) { return frame->pixel(int(x), int(y)); };
        auto red = [](std::array<uint8_t, 4> c) { return c[0] > 180 && c[1] < 80; };
        auto green = [](std::array<uint8_t, 4> c) { return c[1] > 150 && c[0] < 80; };
        if (side > r.width()) {
            // Scaled down: the frame's band lies along every edge of the slot.
            for (const Point p : {Point{r.minX() + 3, r.midY()}, Point{r.maxX() - 4, r.midY()},
                                  Point{r.midX(), r.minY() + 3}, Point{r.midX(), r.maxY() - 4}})
                EXPECT_TRUE(red(colour(p.x, p.y))) << p.x << "," << p.y;
        }
        EXPECT_TRUE(green(colour(r.midX(), r.midY())));
        // The smaller of the two widths: a large picture is shrunk to the slot, the one of 40 is
        // not stretched.
        EXPECT_EQ(button->imageView()->frame().width(), std::min<double>(side, r.width()));
        rating->navigationController()->popViewControllerAnimated(false);
        settle();
        // Gives up this form so that the next size starts with a new one and empty slots.
        rating.reset();
    }
}

TEST_F(OrderRating, APhotoOnlyInSlotTwoGoesAsPartFileTwo) {
    server->scriptJson(kUpload, ok(Value::object({{"file2", "u1_7.jpg"}})));
    server->scriptJson(kRate, ok(Value("")));
    open();
    addPhoto(1, Image::solid(50, 50, 1, 2, 3));
    write("图");
    send();
    EXPECT_EQ(paths(), (std::vector<std::string>{kUpload, kRate}));
    auto up = server->requestsTo(kUpload)[0];
    EXPECT_EQ(up.queryParams.count("agent"), 1u);
    // The part is numbered by its slot, not by how many photos there are: the only photo, lying in
    // the second slot, is "file2".
    EXPECT_EQ(fileParts(up), std::vector<std::string>{"file2"});
    EXPECT_EQ(field(up, "file2"), "file2");
    EXPECT_EQ(field(up, "suffix2"), "jpg");
    // An empty slot leaves no trace in the upload, neither a field with its name nor a suffix.
    EXPECT_EQ(field(up, "file1"), "<none>");
    EXPECT_EQ(field(up, "suffix1"), "<none>");
    EXPECT_EQ(field(up, "id"), "I");
    // The rating carries the name the server gave the picture in its answer, not one made up by
    // the form.
    EXPECT_EQ(rated()["com_imgs"].stringValue(), "u1_7.jpg");
}

TEST_F(OrderRating, APhotoAddedThenDeletedIsNotUploaded) {
    server->scriptJson(kUpload, ok(Value::object({{"file3", "c.jpg"}})));
    server->scriptJson(kRate, ok(Value("")));
    open();
    addPhoto(0, Image::solid(50, 50, 1, 2, 3));
    addPhoto(2, Image::solid(50, 50, 4, 5, 6));
    // Deleting must clear the picture's data as well as the look of the slot, since what is
    // uploaded afterwards is the third photo alone.
    deletePhoto(0);
    EXPECT_FALSE(del(0)->isSelected());
    EXPECT_FALSE(slot(0)->isSelected());
    EXPECT_FALSE(rating->photoImgData1.has_value());
    write("删");
    send();
    auto up = server->requestsTo(kUpload).at(0);
    EXPECT_EQ(fileParts(up), std::vector<std::string>{"file3"});
    EXPECT_EQ(rated()["com_imgs"].stringValue(), "c.jpg");

    // The only photo deleted: no upload at all, and an empty list.
    server->clear();
    open();
    addPhoto(1, Image::solid(50, 50, 1, 2, 3));
    deletePhoto(1);
    write("无图");
    send();
    // With no photo left the sending goes straight to the rating; an upload without files must not
    // be made.
    EXPECT_EQ(paths(), std::vector<std::string>{kRate});
    EXPECT_EQ(rated()["com_imgs"].stringValue(), "");
}

TEST_F(OrderRating, ThreePhotosAreUploadedThenTheRatingNamesThemInSlotOrder) {
    server->scriptJson(kUpload, ok(Value::object({{"file1", "a.jpg"}, {"file2", "b.jpg"}, {"file3", "c.jpg"}})));
    server->scriptJson(kRate, ok(Value("")));
    open();
    addPhoto(0, Image::solid(300, 200, 200, 10, 10));
    addPhoto(1, Image::solid(200, 300, 10, 200, 10));
    addPhoto(2, Image::solid(100, 100, 10, 10, 200));
    tapStar(3, 0.5);
    write("三张照片，很满意。");
    ASSERT_TRUE(driver().tapAt({160, 100}));  // the keyboard away
    settle();
    shot("rating_filled");
    send();
    EXPECT_EQ(paths(), (std::vector<std::string>{kUpload, kRate}));
    auto up = server->requestsTo(kUpload)[0];
    EXPECT_EQ(fileParts(up), (std::vector<std::string>{"file1", "file2", "file3"}));
    for (const char* n : {"1", "2", "3"}) {
        EXPECT_EQ(field(up, std::string("file") + n), std::string("file") + n);
        EXPECT_EQ(field(up, std::string("suffix") + n), "jpg");
        const auto* part = filePart(up, std::string("file") + n);
        ASSERT_NE(part, nullptr);
        // FF D8 FF is how a JPEG begins, so the parts hold real pictures to match the suffix
        // "jpg".
        EXPECT_EQ(part->body.substr(0, 3), std::string("\xFF\xD8\xFF"));
    }
    // The names are joined by commas in slot order, and the half tap on the fourth star gives 3.5.
    EXPECT_EQ(rated(), Value::object({{"com_type", "1"},
                                      {"com_ow", "1001"},
                                      {"com_type_id", "770003"},
                                      {"com_content", "三张照片，很满意。"},
                                      {"com_level", "3.5"},
                                      {"com_imgs", "a.jpg,b.jpg,c.jpg"}}));
    EXPECT_EQ(server->requestsTo(kRate)[0].queryParams.count("agent"), 1u);
    EXPECT_TRUE(toastShows("评论成功"));
    shot("rating_done");
}

TEST_F(OrderRating, AnUploadAnswerMissingANameSendsNoRating) {
    struct Case {
        const char* name;
        // The form below fills the first and third slots, so the answer has to name file1 and
        // file3 with texts that are not empty. In every case here file3 falls short, and in the
        // last there is nothing at all.
        Value body;
    } cases[] = {{"one name missing", Value::object({{"file1", "a.jpg"}})},
                 {"an empty name", Value::object({{"file1", "a.jpg"}, {"file3", ""}})},
                 {"a name of another kind", Value::object({{"file1", "a.jpg"}, {"file3", 7}})},
                 {"no body", Value()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->clear();
        server->scriptJson(kUpload, ok(c.body));
        server->scriptJson(kRate, ok(Value("")));
        open();
        addPhoto(0, Image::solid(30, 30, 1, 1, 1));
        addPhoto(2, Image::solid(30, 30, 2, 2, 2));
        write("缺");
        send();
        // A rating sent now would lack a picture the person had added, so the sending stops after
        // the upload.
        EXPECT_EQ(paths(), std::vector<std::string>{kUpload});
        EXPECT_TRUE(toastShows(net::kMsgNotJson));
        EXPECT_FALSE(rating->isSending());
        // The form keeps its photos and can be sent again.
        EXPECT_TRUE(rating->photoImgData1.has_value());
        advance(2);
        server->scriptJson(kUpload, ok(Value::object({{"file1", "a.jpg"}, {"file3", "c.jpg"}})));
        send();
        // The first attempt sent no rating, so the single one found here comes from the second,
        // with both names in it.
        ASSERT_EQ(server->requestsTo(kRate).size(), 1u);
        EXPECT_EQ(rated()["com_imgs"].stringValue(), "a.jpg,c.jpg");
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(OrderRating, AFailureShowsTheMessageAndKeepsTheForm) {
    server->scriptJson(kUpload, fail("0900", "上传失败"));
    open();
    addPhoto(0, Image::solid(30, 30, 1, 1, 1));
    write("留");
    send();
    EXPECT_EQ(paths(), std::vector<std::string>{kUpload});
    EXPECT_TRUE(toastShows("上传失败"));
    EXPECT_EQ(rating->commTxtView->text(), "留");
    EXPECT_TRUE(rating->photoImgData1.has_value());
    // "posted" holds the "daojishi" changes that the fixture heard. A failed sending must announce
    // none, or an order list would reload for a rating that was not stored.
    EXPECT_TRUE(posted.empty());
}

// ---- one rating only ----

TEST_F(OrderRating, ASecondTapWhileSendingOrAfterSuccessSendsNothing) {
    server->scriptJson(kUpload, ok(Value::object({{"file1", "a.jpg"}})));
    server->scriptJson(kRate, ok(Value("")));
    open();
    addPhoto(0, Image::solid(30, 30, 1, 1, 1));
    write("一次");
    // Two taps before any answer: the overlay is over the view, not the bar.
    rating->PreservationClick(nullptr);
    EXPECT_TRUE(rating->isSending());
    rating->PreservationClick(nullptr);
    idle();
    settle();
    EXPECT_EQ(paths(), (std::vector<std::string>{kUpload, kRate}));
    EXPECT_TRUE(rating->isSent());
    // One rating means one change announced, however often the button was pressed.
    EXPECT_EQ(posted.size(), 1u);
    // After success the screen takes no tap until its time to go; with no list
    // below to go back to it stays, and a tap then sends nothing more.
    advance(1.5);
    settle();
    send();
    EXPECT_EQ(paths(), (std::vector<std::string>{kUpload, kRate}));
    EXPECT_EQ(posted.size(), 1u);
}

// ---- silent re-login ----

TEST_F(OrderRating, ALapsedSessionRepeatsTheWholeSendingOnce) {
    struct Case {
        const char* name;
        bool uploadLapses;
        // Whichever request finds the session lapsed, the sending starts again from the beginning.
        // In the second case the photo is therefore uploaded twice, before and after the log-in.
        std::vector<std::string> paths;
    } cases[] = {{"on the upload", true, {kUpload, "/login", kUpload, kRate}},
                 {"on the rating", false, {kUpload, kRate, "/login", kUpload, kRate}}};
    const std::string lapsed = fail("0107", "登录已失效").toJson();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->clear();
        const std::string uploaded = ok(Value::object({{"file1", "n.jpg"}})).toJson();
        // The second answer is a success in both cases, as the upload is repeated in both. The
        // rating's second answer below is needed only where the rating itself lapsed.
        server->scriptSequence(kUpload, {{200, {}, c.uploadLapses ? lapsed : uploaded}, {200, {}, uploaded}});
        server->scriptSequence(kRate, {{200, {}, c.uploadLapses ? ok(Value("")).toJson() : lapsed},
                                       {200, {}, ok(Value("")).toJson()}});
        // The fixture's list of changes runs on through the test, so it is emptied to count this
        // case's single one.
        posted.clear();
        open();
        addPhoto(0, Image::solid(30, 30, 1, 1, 1));
        write("再试");
        send();
        EXPECT_EQ(paths(), c.paths);
        EXPECT_TRUE(toastShows("评论成功"));
        EXPECT_EQ(posted.size(), 1u);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(OrderRating, ASessionLapsingAgainAfterTheReloginStopsWithItsMessage) {
    // The same refusal answers every rating, also the one after the log-in. Trying again without a
    // limit would go round for ever, so the form logs in once and then shows the message.
    server->scriptJson(kRate, fail("0107", "登录已失效"));
    open();
    write("再");
    send();
    EXPECT_EQ(paths(), (std::vector<std::string>{kRate, "/login", kRate}));
    EXPECT_TRUE(toastShows("登录已失效"));
    EXPECT_FALSE(rating->isSending());
    EXPECT_FALSE(rating->isSent());
}

// ---- after success ----

TEST_F(OrderRating, AStoredRatingWithoutAnOrderListBelowStays) {
    server->scriptJson(kRate, ok(Value("")));
    open();
    write("好");
    send();
    EXPECT_TRUE(toastShows("评论成功"));
    ASSERT_EQ(posted.size(), 1u);
    // The status "2" is the tab on which a listening order list reloads, as its tabIndex.
    EXPECT_EQ(posted[0], Value::object({{"Status", "2"}}));
    advance(2);
    settle();
    EXPECT_EQ(nav->topViewController(), rating);
}

// Reaches the form from a real traveller's list on the stack, for what happens after success: the
// list's reload and the delayed way back to it.
class OrderRatingFromList : public OrderRating {
protected:
    void SetUp() override {
        OrderRating::SetUp();
        server->script("/personal/queryOrderList",
                       {200, {{"Content-Type", "text/html; charset=utf-8"}}, "<html>订单</html>", "", 0});
        list = std::make_shared<YTOrder15ViewController>();
        push(list);
        idle();
        settle();
        const Value arg = Value::object({{"tag", "1"},
                                         {"icon", ""},
                                         {"realName", "王小九"},
                                         {"country", "日本"},
                                         {"area_name", "东京"},
                                         {"present_content", "导游"},
                                         {"uid", "1001"},
                                         {"orderid", "770003"}});
        // Goes through the list's own goToComment call and does not push a form by hand, because
        // that call is what registers the list for the change posted after a stored rating.
        list->webView->navigate("objc://goToComment?/?" + percentEncode(arg.toJson()));
        settle();
        rating = std::dynamic_pointer_cast<Rating>(nav->topViewController());
        // A fatal failure in SetUp keeps the test body from running, so the tests below can use
        // the form without checking it again.
        ASSERT_TRUE(rating);
        // Forgets the list's first load, so that a load counted later is a reload.
        server->clear();
        server->scriptJson(kRate, ok(Value("")));
    }
    void TearDown() override {
        // The test's hold on the list ends before the inherited TearDown lets go of the form and
        // the rest.
        list.reset();
        OrderRating::TearDown();
    }
    std::shared_ptr<YTOrder15ViewController> list;
};

TEST_F(OrderRatingFromList, TheListReloadsOnTabTwoAndTheRatingReturnsToIt) {
    write("好");
    ASSERT_TRUE(Keyboard::shared().isVisible());
    send();
    auto loads = server->requestsTo("/personal/queryOrderList");
    // The list reloads while it still lies under the rating, so it is already up to date when the
    // person gets back to it.
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].queryParam("tabIndex"), "2");
    EXPECT_EQ(nav->topViewController(), rating);  // for 1.5 s (0.5 s of it settled above)
    // 0.5 + 0.9 = 1.4 seconds, just short of the return; the 0.2 that follow make 1.6 and pass it.
    advance(0.9);
    EXPECT_EQ(nav->topViewController(), rating);
    advance(0.2);
    settle();
    EXPECT_EQ(nav->topViewController(), list);
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_FALSE(rating->commTxtView->isFirstResponder());
}

TEST_F(OrderRatingFromList, TheLaterReturnActsOnlyWhileTheRatingIsInFront) {
    write("好");
    send();
    // The person opens another screen over the rating meanwhile.
    auto other = std::make_shared<YTBaseViewController>();
    // Now the rating is no longer the top screen. When its time comes, a plain pop would take this
    // new screen away instead.
    push(other);
    advance(2);
    settle();
    EXPECT_EQ(nav->topViewController(), other);
    EXPECT_EQ(nav->viewControllers().size(), 4u);  // root, list, rating, other
}

TEST_F(OrderRatingFromList, ARatingLeftBeforeItsReturnTakesNoOtherScreenAway) {
    write("好");
    send();
    nav->popViewControllerAnimated(false);  // back to the list at once
    settle();
    std::weak_ptr<Rating> weak = rating;
    // After this the test holds the form by the weak pointer alone. If the pending return owned
    // the form, it would still be alive at the check below.
    rating.reset();
    auto other = std::make_shared<YTBaseViewController>();
    // Puts a screen where the rating was, so that a return still pending would have something
    // wrong to pop.
    push(other);
    advance(2);
    settle();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(nav->topViewController(), other);
    EXPECT_EQ(nav->viewControllers().size(), 3u);  // root, list, other
}

}  // namespace
