// Becoming a guide in the sample world as a person does it: both photos
// picked from the library and cut in the cropper (moved and enlarged), the
// form sent, and the sample server holding the application with exactly the
// parts of the pictures the cropper's frame showed.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/Waits.h"
#include "SampleWorld.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "account/RootScreenAccountFixture.h"
#include "account/YTEditDetailsViewController.h"
#include "guide/YTAreaViewController.h"
#include "guide/YTGuideApplicationTwoViewController.h"
#include "guide/YTGuide_DataViewController.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/ImageView.h"
#include "shell/YTTabBarViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Text.h"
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
    // Signed in as the sample traveller: "我的", its top-right button, then the application.
    void openTheApplication() {
    signInAsTheSampleTraveller();
    launch();
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTTabBarViewController::kMyTabTag)).ok);
    advance(0);
    ASSERT_TRUE(driver().tap(root->nav_rightBtn).ok);
    settleAll();
    ASSERT_TRUE(driver().tap(ViewQuery::id("guideApply")).ok);
    settleAll();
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
    ASSERT_NO_FATAL_FAILURE(openTheApplication());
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

// The picker lists the sample's cities under the pinyin initials of their
// names, where a Chinese reader looks for them: 大阪 under D, 京都 under J.
TEST_F(GuideApplicationSampleRoad, TheCityPickerListsTheSampleCitiesUnderTheirPinyinInitials) {
    ASSERT_NO_FATAL_FAILURE(openTheApplication());
    ASSERT_TRUE(driver().tap(ViewQuery::id("cityRow")).ok);
    settleAll();
    auto area = std::dynamic_pointer_cast<YTAreaViewController>(window->topViewController());
    ASSERT_TRUE(area);
    auto& table = *area->tableView;
    std::map<std::string, std::vector<std::string>> shown;
    for (int section = 0; section < area->numberOfSectionsInTableView(table); ++section)
        for (int row = 0; row < area->numberOfRowsInSection(table, section); ++row)
            shown[area->titleForHeaderInSection(table, section)].push_back(
                area->cellForRowAtIndexPath(table, {section, row})->textLabel()->text());
    const std::map<std::string, std::vector<std::string>> expected = {
        {"B", {"巴黎"}}, {"D", {"东京", "大阪"}}, {"J", {"京都"}}, {"M", {"曼谷"}},
        {"N", {"尼斯"}}, {"Q", {"清迈"}},         {"X", {"悉尼"}}};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(area->sectionIndexTitlesForTableView(table), (std::vector<std::string>{"B", "D", "J", "M", "N", "Q", "X"}));
    // Near the top now, 大阪 is picked at once and handed back.
    tapText("大阪");
    EXPECT_EQ(topScreen(), "YTGuideApplicationTwoViewController");
    EXPECT_NE(driver().find(ViewQuery::text("大阪")), nullptr);
}

// The document photo an application sent is its owner's alone on the sample
// server, yet the owner's program still shows it on the guide data page: the
// picture loader sends the session to the configured server.
TEST_F(GuideApplicationSampleRoad, TheNewGuidesOwnDocumentPhotoShowsOnItsDataPage) {
    // Applied from another device: signed in there, both photos uploaded, the form sent.
    auto call = [&](const std::string& path, const std::string& contentType, const std::string& body,
                    const std::string& session) {
        HttpRequest req;
        req.method = "POST";
        req.url = "http://" + sample->hostPort() + path;
        req.timeoutSeconds = testsupport::kServerWait;
        req.headers = {{"Content-Type", contentType}, {"Cookie", session + ";device_id=1;clinetid=I;"}};
        req.body = body;
        return HttpClient::sendSync(req);
    };
    auto post = [&](const std::string& path, const Value& args, const std::string& session) {
        return call(path, "application/x-www-form-urlencoded; charset=utf-8",
                    formUrlEncode({{"id", "I"}, {"plainText", args.toJson()}}), session);
    };
    const auto login = post("/login", Value::object({{"phoneType", sample::kTravellerDialCode}, {"phone", sample::kTravellerPhone},
                                                     {"pwd", sample::kTravellerPassword}, {"type", "plain"}}), "");
    const std::string elsewhere = login.header("Set-Cookie").substr(0, login.header("Set-Cookie").find(';'));
    ASSERT_FALSE(elsewhere.empty());
    auto jpeg = [](uint8_t r, uint8_t g, uint8_t b) {
        auto bytes = encodeJpeg(*Image::solid(120, 140, r, g, b), 0.95);
        return std::string(bytes->begin(), bytes->end());
    };
    auto upload = [&](const std::string& bytes) {
        const std::string body = "--XYZ\r\nContent-Disposition: form-data; name=\"file1\"; filename=\"a\"\r\n\r\n" + bytes +
                                 "\r\n--XYZ\r\nContent-Disposition: form-data; name=\"suffix1\"\r\n\r\njpg\r\n--XYZ--\r\n";
        const auto answer = Value::parse(call("/fs/upload", "multipart/form-data; boundary=XYZ", body, elsewhere).body);
        return answer ? (*answer)["respBody"]["file1"].stringValue() : std::string();
    };
    const std::string own = upload(jpeg(30, 160, 40)), document = upload(jpeg(20, 40, 200));
    ASSERT_FALSE(document.empty());
    const auto applied = Value::parse(post("/personal/savewapuser",
                                           Value::object({{"realPic", own}, {"idcard", document}, {"area_city", "101"},
                                                          {"realName", "云小途"}, {"card_num", "E98765432"},
                                                          {"major", "摄影师"}, {"weixin", "yun_xiaotu"}}),
                                           elsewhere)
                                          .body);
    ASSERT_TRUE(applied);
    ASSERT_EQ((*applied)["errCode"], "0000") << applied->toJson();
    HttpRequest anonymous;
    anonymous.url = document;
    anonymous.timeoutSeconds = testsupport::kServerWait;
    EXPECT_EQ(HttpClient::sendSync(anonymous).status, 404) << "no one else is shown the document";

    // On this device, told of the approval, the guide opens its data from the "my" pane.
    Value me = Value::object({{"uid", sample::kTravellerUid},
                              {"user_id", sample::kTravellerPhone},
                              {"phoneType", sample::kTravellerDialCode},
                              {"user_pw", md5Hex(sample::kTravellerPassword)},
                              {"hx_id", kMe},
                              {"guide_status", "11"},
                              {"nickName", "旅行者小云"},
                              {"realName", "云小途"},
                              {"icon", ""}});
    signInWith(me);
    launch();
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTTabBarViewController::kMyTabTag)).ok);
    advance(0);
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTTabBarViewController::kEditTag)).ok);
    settleAll();
    auto page = std::dynamic_pointer_cast<YTGuide_DataViewController>(window->topViewController());
    ASSERT_TRUE(page) << topScreen();
    EXPECT_EQ(page->dataDic["idcard"], document);
    auto row = page->scrollView ? page->scrollView->viewWithTag(YTGuide_DataViewController::kPassportRow) : nullptr;
    ASSERT_TRUE(row);
    std::shared_ptr<ImageView> photo;
    for (const auto& v : row->subviews())
        if (auto iv = std::dynamic_pointer_cast<ImageView>(v)) photo = iv;
    ASSERT_TRUE(photo);
    // Scrolled to, as a person looks at it.
    const double top = row->superview()->frame().y();
    const double maxY = std::max(0.0, page->scrollView->contentSize().height - page->scrollView->bounds().height());
    driver().scroll(page->scrollView, {0, std::clamp(top - 200, 0.0, maxY)});
    settleAll();
    ASSERT_TRUE(photo->image());
    ASSERT_EQ(photo->image()->pixelWidth(), 120) << "the document photo, not the placeholder";
    const auto& px = photo->image()->rgba();
    const size_t mid = (size_t(70) * 120 + 60) * 4;
    EXPECT_NEAR(px[mid], 20, 12);
    EXPECT_NEAR(px[mid + 1], 40, 12);
    EXPECT_NEAR(px[mid + 2], 200, 12);
    if (const char* dir = std::getenv("GUIDE_SHOTS")) driver().screenshot(std::string(dir) + "/guide-data-document.png");
}

}  // namespace
