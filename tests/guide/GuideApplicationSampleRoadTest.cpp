// Becoming a guide in the sample world as a person does it: both photos
// picked from the library and cut in the cropper (moved and enlarged), the
// form sent, and the sample server holding the application with exactly the
// parts of the pictures the cropper's frame showed.

#include <gtest/gtest.h>

#include "SampleWorld.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "account/RootScreenAccountFixture.h"
#include "account/YTEditDetailsViewController.h"
#include "guide/YTAreaViewController.h"
#include "guide/YTGuideApplicationTwoViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/AppDirs.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/TextField.h"
#include "support/CropperSteps.h"
#include "support/TempDir.h"

using namespace plat;
using Form = YTGuideApplicationTwoViewController;

namespace {

class GuideApplicationSampleRoad : public accounttest::RootScreenAccountFixture {
protected:
    void SetUp() override {
        RootScreenAccountFixture::SetUp();
        ImagePickerController::setCameraAvailable(false);
        sampleFolder = std::make_unique<testsupport::TempDir>();
        sample = std::make_unique<sample::SampleServer>(0, sample::SampleServer::PortPolicy::Exact, sampleFolder->path());
        Bundle::main().set("baseUrl", sample->hostPort());
        ASSERT_TRUE(writePng(*testsupport::cropTestPicture(1500, 1200), pictures.path() + "/a-holiday.png"));
        ASSERT_TRUE(writePng(*testsupport::cropTestPicture(900, 1400), pictures.path() + "/b-passport.png"));
        ImagePickerController::setLibraryFolders({pictures.path()});
    }
    void TearDown() override {
        RunLoop::main().waitIdle(30);
        ImagePickerController::resetLibraryFolders();
        RootScreenAccountFixture::TearDown();
        sample.reset();
    }
    // The sample traveller, signed in on the device from an earlier run:
    // the server has no session yet, so the first call that needs one logs in again.
    void signInAsTheSampleTraveller() {
        signInWith(Value::object({{"uid", sample::kTravellerUid},
                                  {"user_id", sample::kTravellerPhone},
                                  {"phoneType", sample::kTravellerDialCode},
                                  {"user_pw", md5Hex(sample::kTravellerPassword)},
                                  {"hx_id", kMe},
                                  {"guide_status", "10"},
                                  {"nickName", "旅行者小云"},
                                  {"realName", "旅行者小云"},
                                  {"icon", ""}}));
    }
    void settleAll() {
        for (int i = 0; i < 3; ++i) {
            idle();
            advance(1);
        }
    }
    void tapText(const std::string& text) {
        auto r = driver().tap(ViewQuery::text(text));
        ASSERT_TRUE(r.ok) << text << ": " << r.error;
        settleAll();
    }
    void type(const TextFieldPtr& f, const std::string& text) {
        ASSERT_TRUE(driver().tap(f).ok);
        ASSERT_TRUE(driver().type(text, f).ok);
        f->pressReturn();
    }
    // "+" of a photo slot, the library, the picture, the cropper.
    testsupport::CropMade photo(int64_t slotTag, const std::string& cell, Point by, int notches, const std::string& shot) {
        EXPECT_TRUE(driver().tap(ViewQuery::tagged(slotTag)).ok);
        advance(0.5);
        EXPECT_TRUE(driver().pressAlertButton("从相册中选择").ok);
        settleAll();
        EXPECT_TRUE(std::dynamic_pointer_cast<ImagePickerController>(window->topPresentedViewController()));
        auto r = driver().tap(ViewQuery::id(cell));
        EXPECT_TRUE(r.ok) << r.error;
        settleAll();
        EXPECT_EQ(driver().screen()["presented"], Value::array({"ImageCropperViewController"}));
        auto made = testsupport::cropInFront(window, [this](double s) { advance(s); }, by, notches, shot);
        settleAll();
        return made;
    }

    testsupport::TempDir pictures;
    std::unique_ptr<testsupport::TempDir> sampleFolder;
    std::unique_ptr<sample::SampleServer> sample;
};

TEST_F(GuideApplicationSampleRoad, PhotosCutInTheCropperReachTheApplicationAsCut) {
    signInAsTheSampleTraveller();
    launch();
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTTabBarViewController::kMyTabTag)).ok);
    advance(0);
    ASSERT_TRUE(driver().tap(root->nav_rightBtn).ok);
    settleAll();
    ASSERT_TRUE(driver().tap(ViewQuery::id("guideApply")).ok);
    settleAll();
    auto form = std::dynamic_pointer_cast<Form>(window->topViewController());
    ASSERT_TRUE(form);

    ASSERT_TRUE(driver().tap(ViewQuery::id("cityRow")).ok);
    settleAll();
    auto area = std::dynamic_pointer_cast<YTAreaViewController>(window->topViewController());
    ASSERT_TRUE(area);
    // The sample's cities run past the screen: scrolled to, as a person does.
    const double last = std::max(0.0, area->tableView->contentSize().height - area->tableView->bounds().height());
    for (double y = 0; !driver().find(ViewQuery::text("东京")) && y <= last + 300; y += 300) {
        driver().scroll(area->tableView, {0, std::min(y, last)});
        advance(0.3);
    }
    tapText("东京");
    ASSERT_EQ(window->topViewController(), form);
    type(form->nameTxt, "云小途");
    type(form->cardTxt, "E98765432");
    type(form->weiXinTxt, "yun_xiaotu");
    ASSERT_TRUE(driver().tap(ViewQuery::id("majorRow")).ok);
    settleAll();
    auto editor = std::dynamic_pointer_cast<YTEditDetailsViewController>(window->topViewController());
    ASSERT_TRUE(editor);
    type(editor->detailsTextField, "摄影师");
    ASSERT_TRUE(driver().tap(editor->nav_rightBtn).ok);
    settleAll();

    // The own photo moved right and enlarged two notches; the passport
    // moved up at the size that covers the frame.
    auto own = photo(Form::kOwnPhotoTag, "photo0", {40, 30}, 2, "cropper-guide-application");
    ASSERT_TRUE(own.ok) << own.error;
    EXPECT_DOUBLE_EQ(own.frame.height(), form->view()->W() / 6 * 7);
    auto card = photo(Form::kCardPhotoTag, "photo1", {0, -80}, 0, "");
    ASSERT_TRUE(card.ok) << card.error;
    EXPECT_EQ(window->topPresentedViewController(), window->rootViewController());
    auto ownSlot = std::dynamic_pointer_cast<Button>(form->view()->viewWithTag(Form::kOwnPhotoTag));
    ASSERT_TRUE(ownSlot);
    EXPECT_TRUE(ownSlot->isSelected()) << "the slot shows the cut photo";
    EXPECT_EQ(ownSlot->imageForState(StateSelected)->pixelWidth(), int(own.kept.width()));

    ASSERT_TRUE(driver().tap(form->nav_rightBtn).ok);
    settleAll();
    ASSERT_NE(topScreen(), "YTGuideApplicationTwoViewController") << "sent, and back to the root";

    // The sample world keeps the application and the two uploads it names.
    auto world = sample::SampleWorld::readKept(sampleFolder->path());
    ASSERT_TRUE(world);
    const Value application = (*world)["applications"][sample::kTravellerUid];
    EXPECT_EQ(application["realName"].stringValue(), "云小途");
    EXPECT_EQ(application["area_city"].stringValue(), "101");
    struct Sent {
        const char* key;
        const testsupport::CropMade& made;
    } sent[] = {{"realPic", own}, {"idcard", card}};
    for (const auto& s : sent) {
        SCOPED_TRACE(s.key);
        // Kept by the address the upload answered; the file is the last part of it.
        const std::string address = application[s.key].stringValue();
        ASSERT_NE(address.find("/pic/upload/"), std::string::npos) << address;
        const std::string name = address.substr(address.rfind('/') + 1);
        std::string bytes;
        ASSERT_TRUE(readFile(sampleFolder->path() + "/uploads/" + name, bytes));
        auto stored = decodeImage(bytes);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->pixelWidth(), int(s.made.kept.width()));
        EXPECT_EQ(stored->pixelHeight(), int(s.made.kept.height()));
        EXPECT_LT(testsupport::meanDifference(*stored, *s.made.part), 4.0) << "the part the frame showed";
    }
    // Enlarged two notches and moved: a smaller part, off the middle.
    EXPECT_NEAR(own.kept.height(), 1200 / (1.15 * 1.15), 2);
    EXPECT_LT(own.kept.midX(), 750);
    EXPECT_NEAR(double(card.kept.height()) / card.kept.width(), 7.0 / 6.0, 0.01);
}

}  // namespace
