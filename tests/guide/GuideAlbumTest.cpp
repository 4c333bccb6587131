// The guide's album: slots and the add item, the 12-picture limit, the
// viewer's index, upload and the notification, deleting in edit mode, and
// the upload repeated after a lapsed session.

#include <gtest/gtest.h>

#include <cstdlib>

#include "account/RootScreenAccountFixture.h"
#include "discover/YTPhotoScrollViewController.h"
#include "guide/YTAttractionsCollectionViewCell.h"
#include "guide/YTGuide_PhotoGalleryViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageCropper.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImagePicker.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Label.h"
#include "support/CropperSteps.h"
#include "support/TempDir.h"

using namespace plat;
using Album = YTGuide_PhotoGalleryViewController;

namespace {

// Numbering starts at 1 while grid items start at 0, so item 1 of the album section shows p2. The
// deletion test relies on this.
Value pictures(int n) {
    Value a = Value::array();
    for (int i = 1; i <= n; ++i) a.push("http://pics/p" + std::to_string(i));
    return a;
}

class GuideAlbum : public accounttest::RootScreenAccountFixture {
protected:
    void SetUp() override {
        RootScreenAccountFixture::SetUp();
        ImagePickerController::setCameraAvailable(false);
        // A fresh token is registered for each test, and the callback writes into this fixture's
        // posted list through the captured this.
        observer = std::make_shared<int>(0);
        NotificationCenter::defaultCenter().addObserver(observer, Album::kChangedNotification,
                                                        [this](const Notification& n) { posted.push_back(n.userInfo); });
    }
    // Signs in and launches anew on each call, so a test that opens a second album pops the first
    // one beforehand. An empty home or cover string stands for an unfilled slot.
    std::shared_ptr<Album> open(const std::string& home, const std::string& cover, const Value& album) {
        signIn("11");
        launch();
        auto a = std::make_shared<Album>();
        // The three fields are filled before the push, so the album has its data by the time its
        // screen first appears.
        a->fis_photeUrl = home;
        a->present_photoUrl = cover;
        a->pictureIMGAry = album;
        nav->pushViewController(a, false);
        advance(0.5);
        return a;
    }
    // Scrolls the item into view before asking for its cell, aiming to leave 40 points above it.
    // An item at y 300 scrolls to 260, or to the furthest offset if that is smaller. The result is
    // null when there is no such cell, so callers that use it check it first.
    std::shared_ptr<YTAttractionsCollectionViewCell> cell(const std::shared_ptr<Album>& a, int section, int item) {
        auto cv = a->collectionView;
        auto frame = cv->collectionViewLayout()->frameForItem(IndexPath::forRow(item, section));
        // Content shorter than the view would give a negative limit, and std::clamp requires its
        // upper bound not to lie below its lower one.
        const double maxY = std::max(0.0, cv->contentSize().height - cv->bounds().height());
        driver().scroll(cv, {0, std::clamp(frame.y() - 40, 0.0, maxY)});
        advance(0.3);
        return std::dynamic_pointer_cast<YTAttractionsCollectionViewCell>(
            cv->cellForItemAtIndexPath(IndexPath::forRow(item, section)));
    }
    void tapItem(const std::shared_ptr<Album>& a, int section, int item) {
        auto c = cell(a, section, item);
        ASSERT_TRUE(c);
        ASSERT_TRUE(driver().tap(c->iconImgView).ok);
        advance(0.5);
    }
    // Waits for outstanding work, lets the toast appear and returns the newest text, or an empty
    // string if none shows. The text is copied before the clock runs two more seconds, because the
    // call also moves time on for whatever follows.
    std::string toastNow() {
        idle();
        advance(0.6);
        auto shown = toast::visibleTexts(window->self());
        advance(2);
        return shown.empty() ? "" : shown.back();
    }
    // Expects the source sheet to be open already, as tapItem leaves it. The album's presented
    // controller is first the picker and then the cropper, so it is fetched again after each step,
    // with a second of clock time for the change of screen.
    void pickAndCrop(const std::shared_ptr<Album>& a) {
        ASSERT_TRUE(driver().pressAlertButton("从相册中选择").ok);
        advance(1);
        auto picker = std::dynamic_pointer_cast<ImagePickerController>(a->presentedViewController());
        ASSERT_TRUE(picker);
        ASSERT_TRUE(picker->pick(Image::solid(500, 700, 30, 90, 200)));
        advance(1);
        auto cropper = std::dynamic_pointer_cast<ImageCropperViewController>(a->presentedViewController());
        ASSERT_TRUE(cropper);
        // The crop frame is as wide as the view and has a 6:7 shape: a width of 300 gives a height
        // of 350.
        EXPECT_DOUBLE_EQ(cropper->cropFrame().height(), a->view()->W() / 6 * 7);
        ASSERT_TRUE(cropper->finish());
        advance(1);
    }

    std::shared_ptr<int> observer;
    // Holds the userInfo of each change notification in order of arrival, so its size also tells
    // whether an action posted once, twice or not at all.
    std::vector<Value> posted;
};

// Each section's header reads its title in black and its note after it in grey.
TEST_F(GuideAlbum, SectionHeadersReadTheTitleAndTheNoteOfTheirSection) {
    auto a = open("", "", pictures(2));
    EXPECT_EQ(a->biaotiAry(), Value::array({"首页图片", "封面图片", "个人相册"}));
    EXPECT_EQ(a->biaotiAry2(), Value::array({" (1张)", " (1张)", " (3-12张)"}));
    const char* const expected[] = {"首页图片 (1张)", "封面图片 (1张)", "个人相册 (3-12张)"};
    for (int section = 0; section < 3; ++section) {
        SCOPED_TRACE(section);
        // Called for its scrolling alone: the section has to be on screen before its header is
        // looked up.
        cell(a, section, 0);
        auto header = a->collectionView->supplementaryViewForElementKind(CollectionView::kSectionHeader, section);
        ASSERT_TRUE(header);
        ASSERT_EQ(header->subviews().size(), 1u);
        auto label = std::dynamic_pointer_cast<Label>(header->subviews()[0]);
        ASSERT_TRUE(label && label->attributedText());
        const auto& text = *label->attributedText();
        EXPECT_EQ(text.text, expected[section]);
        EXPECT_EQ(text.fontAt(0)->size, 14);
        EXPECT_EQ(text.colorAt(0), Color::black());
        // Text attributes are indexed in UTF-16 units, not bytes. "首页图片" is 4 units long but 12
        // bytes in UTF-8, so the note starts at index 4.
        const size_t note = utf16Length(a->biaotiAry()[size_t(section)].stringValue());
        EXPECT_EQ(text.fontAt(note)->size, 12);
        EXPECT_EQ(text.colorAt(note), Color::white(150 / 255.0));
    }
    if (const char* dir = std::getenv("GUIDE_ALBUM_SHOTS")) driver().screenshot(std::string(dir) + "/album-headers.png");
}

TEST_F(GuideAlbum, AnEmptyAlbumShowsTwoSlotsAndTheAddItemAndAnUploadFillsTheSlot) {
    // The two slot sections keep one item each even when empty, and the album section holds just
    // its add item.
    auto a = open("", "", Value::array());
    EXPECT_EQ(a->collectionView->numberOfItemsInSection(0), 1);
    EXPECT_EQ(a->collectionView->numberOfItemsInSection(2), 1);
    server->scriptJson("/fs/upload", ok(Value::object({{"file1", "http://pics/new-cover"}})));
    tapItem(a, 1, 0);
    ASSERT_TRUE(window->topAlert());
    pickAndCrop(a);
    EXPECT_EQ(toastNow(), "添加成功");
    ASSERT_EQ(posted.size(), 1u);
    // The notification carries all three fields, not just the changed one. The uploaded address
    // lands in the cover field because section 1 was tapped.
    EXPECT_EQ(posted[0], Value::object({{"fis_photeUrl", ""}, {"present_photoUrl", "http://pics/new-cover"},
                                        {"pictureIMGAry", Value::array()}}));
    auto uploads = server->requestsTo("/fs/upload");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_FALSE(uploads[0].queryParam("agent").empty());
}

// The cropper in front of the album: Escape sends nothing; "确定" after a
// drag and the wheel sends the part the frame showed at once.
TEST_F(GuideAlbum, APictureCutInTheCropperIsUploadedAtOnceAsCut) {
    // Within this test the name hides the pictures() helper. The folder must outlive both picks,
    // since the photo library reads from it.
    testsupport::TempDir pictures;
    ASSERT_TRUE(writePng(*testsupport::cropTestPicture(1000, 1300), pictures.path() + "/a-temple.png"));
    ImagePickerController::setLibraryFolders({pictures.path()});
    auto a = open("", "", Value::array());
    server->scriptJson("/fs/upload", ok(Value::object({{"file1", "http://pics/new-cover"}})));
    // Taps through the library to the open cropper and stops there, so that one run can be
    // cancelled and the next one finished.
    auto pickFromLibrary = [&] {
        tapItem(a, 1, 0);
        ASSERT_TRUE(driver().pressAlertButton("从相册中选择").ok);
        advance(1);
        auto r = driver().tap(ViewQuery::id("photo0"));
        ASSERT_TRUE(r.ok) << r.error;
        idle();
        advance(1);
        ASSERT_TRUE(std::dynamic_pointer_cast<ImageCropperViewController>(a->presentedViewController()));
    };
    pickFromLibrary();
    ASSERT_TRUE(driver().key("Escape").ok);
    advance(1);
    idle();
    EXPECT_FALSE(a->presentedViewController());
    EXPECT_TRUE(server->requestsTo("/fs/upload").empty()) << "a cancelled crop sends nothing";

    pickFromLibrary();
    auto made = testsupport::cropInFront(window, [this](double s) { advance(s); }, {25, -40}, 3, "cropper-album");
    ASSERT_TRUE(made.ok) << made.error;
    idle();
    auto uploads = server->requestsTo("/fs/upload");
    // The count covers the whole test, so exactly one request also confirms that the cancelled
    // round sent nothing later.
    ASSERT_EQ(uploads.size(), 1u) << "sent once the cropper is gone";
    auto sent = testsupport::uploadedPicture(uploads[0], "file1");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->pixelWidth(), int(made.kept.width()));
    EXPECT_EQ(sent->pixelHeight(), int(made.kept.height()));
    EXPECT_LT(testsupport::meanDifference(*sent, *made.part), 4.0);
    EXPECT_NEAR(double(made.kept.height()) / made.kept.width(), 7.0 / 6.0, 0.01);
    EXPECT_EQ(toastNow(), "添加成功");
    // The library folders are set statically and would otherwise still point at this test's
    // temporary folder in later tests.
    ImagePickerController::resetLibraryFolders();
}

TEST_F(GuideAlbum, TheAlbumStopsAtTwelvePictures) {
    auto a = open("", "", pictures(12));
    // Twelve pictures fill items 0 to 11, so item 12 is the add item. With eleven pictures,
    // further down, it is item 11.
    tapItem(a, 2, 12);
    EXPECT_FALSE(window->topAlert());
    EXPECT_EQ(toastNow(), "最多只能选择12张");
    nav->popViewControllerAnimated(false);
    auto b = open("", "", pictures(11));
    tapItem(b, 2, 11);
    EXPECT_TRUE(window->topAlert()) << "the eleventh picture still leaves room";
}

TEST_F(GuideAlbum, AFilledSlotOpensTheViewerAtItsPlaceInAllPictures) {
    struct Case {
        std::string home, cover;
        int section, item;
        int64_t index;
        size_t count;
    };
    // The viewer's list runs home, cover, album, leaving out empty slots. In the first case h and
    // c come before three pictures, so album item 2 has index 2 + 2 = 4 of 5. In the second the
    // missing home moves the cover to index 0 of 4.
    const Case cases[] = {{"h", "c", 2, 2, 4, 5}, {"", "c", 1, 0, 0, 4}, {"h", "", 0, 0, 0, 4}, {"", "", 2, 0, 0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.section) + "/" + std::to_string(c.item));
        auto a = open(c.home, c.cover, pictures(3));
        tapItem(a, c.section, c.item);
        auto viewer = std::dynamic_pointer_cast<YTPhotoScrollViewController>(a->presentedViewController());
        ASSERT_TRUE(viewer);
        EXPECT_EQ(viewer->imgIndex, c.index);
        EXPECT_EQ(viewer->imgArray.count(), c.count);
        // The viewer goes first and the album second, so the next case starts without either on
        // screen.
        a->dismissViewControllerAnimated(false);
        advance(1);
        nav->popViewControllerAnimated(false);
        advance(1);
    }
}

TEST_F(GuideAlbum, DeletingWorksOnlyInEditModeAndPostsTheWholeRecord) {
    auto a = open("http://pics/h", "http://pics/c", pictures(3));
    auto c = cell(a, 1, 0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->shanchuBtn->alpha(), 0) << "outside edit mode no delete button shows";
    ASSERT_TRUE(driver().tap(a->nav_rightBtn).ok);
    advance(0.5);
    EXPECT_EQ(a->nav_rightBtn->currentTitle(), "取消");
    // Switching to edit mode builds the grid anew, so the cell fetched earlier must not be reused.
    c = cell(a, 1, 0);
    ASSERT_TRUE(driver().tap(c->shanchuBtn).ok);
    ASSERT_EQ(posted.size(), 1u);
    // Deleting the cover empties its field but keeps its slot, so items in the album section keep
    // their indexes for the steps below.
    EXPECT_EQ(posted[0], Value::object({{"fis_photeUrl", "http://pics/h"}, {"present_photoUrl", ""},
                                        {"pictureIMGAry", pictures(3)}}));
    // The add item's delete button does nothing.
    c = cell(a, 2, 3);
    // The tap's own result is left unchecked, because what matters is that no second notification
    // follows. Item 3 is the add item, after pictures 0 to 2.
    driver().tap(c->shanchuBtn);
    EXPECT_EQ(posted.size(), 1u);
    c = cell(a, 2, 1);
    ASSERT_TRUE(driver().tap(c->shanchuBtn).ok);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1]["pictureIMGAry"], Value::array({"http://pics/p1", "http://pics/p3"}));
    EXPECT_TRUE(server->requestsTo("/fs/upload").empty());
}

TEST_F(GuideAlbum, ALapsedUploadSendsTheSamePictureAgain) {
    auto a = open("", "", Value::array());
    // Both answers have HTTP status 200, so the lapse shows only in the body's code. The first
    // upload is refused with 0107, the scripted login then succeeds, and the second upload returns
    // the address.
    server->scriptSequence("/fs/upload", {{200, {}, fail("0107", "登录已失效").toJson()},
                                          {200, {}, ok(Value::object({{"file1", "http://pics/n1"}})).toJson()}});
    server->scriptJson("/login", ok(Value::object({{"user", userRecord("11")}, {"services", Value::array()}})));
    tapItem(a, 2, 0);
    pickAndCrop(a);
    idle();
    // The clock step between two waits gives the login and the repeated upload time to finish
    // before requests are counted.
    advance(0.1);
    idle();
    auto uploads = server->requestsTo("/fs/upload");
    ASSERT_EQ(uploads.size(), 2u);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both raw picture bodies on
    // failure.
    EXPECT_TRUE(uploads[0].body == uploads[1].body);
    // One notification for two requests: the refused attempt must not post a change.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["pictureIMGAry"], Value::array({"http://pics/n1"}));
}

}  // namespace

// A short line keeps the grid's columns: one picture and the add item stand
// side by side, the slots at the left; a rebuilt grid starts at its top.
TEST_F(GuideAlbum, ShortLinesKeepTheirColumnsAndARebuiltGridStartsAtTheTop) {
    struct Case {
        int pictures;
        int addLine;  // the add item's line in the album section, from 0
    };
    for (const Case c : {Case{1, 0}, Case{4, 1}}) {
        SCOPED_TRACE(c.pictures);
        auto a = open("", "", pictures(c.pictures));
        auto layout = a->collectionView->collectionViewLayout();
        // The width of one column: a view 320 wide gives (320 - 11) / 3 = 103, which is where the
        // second column must start.
        const double side = (a->view()->W() - 11) / 3;
        for (int section : {0, 1}) EXPECT_DOUBLE_EQ(layout->frameForItem(IndexPath::forRow(0, section)).x(), 0);
        const Rect lineStart = layout->frameForItem(IndexPath::forRow(c.addLine * 3, 2));
        const Rect add = layout->frameForItem(IndexPath::forRow(c.pictures, 2));
        EXPECT_DOUBLE_EQ(lineStart.x(), 0);
        EXPECT_NEAR(add.x(), side, 0.01) << "the add item stands next to the last picture";
        EXPECT_DOUBLE_EQ(add.y(), lineStart.y());
        // A tap where a person sees the add item reaches it.
        auto addCell = cell(a, 2, c.pictures);
        ASSERT_TRUE(addCell);
        auto tapped = driver().tap(addCell->iconImgView);
        ASSERT_TRUE(tapped.ok) << tapped.error;
        advance(0.5);
        ASSERT_TRUE(window->topAlert()) << "the source sheet";
        // The sheet is closed before the album is popped, so the next case does not begin with it
        // still open.
        ASSERT_TRUE(driver().pressAlertButton("取消").ok);
        advance(0.5);
        nav->popViewControllerAnimated(false);
        advance(1);
    }
    auto a = open("http://pics/h", "http://pics/c", pictures(11));
    cell(a, 2, 11);
    // Makes sure the grid really was scrolled; otherwise the offset of 0 expected after the
    // rebuild would prove nothing. The add item at index 11 stands on the fourth line.
    ASSERT_GT(a->collectionView->contentOffset().y, 0);
    ASSERT_TRUE(driver().tap(a->nav_rightBtn).ok);
    advance(0.5);
    EXPECT_DOUBLE_EQ(a->collectionView->contentOffset().y, 0) << "the grid is built anew";
}
