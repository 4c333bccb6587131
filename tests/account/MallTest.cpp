#include <gtest/gtest.h>

#include <cstdlib>

#include "support/PasteCutCases.h"
#include "account/ScreenStackFixture.h"
#include "account/YTMallEvaluationViewController.h"
#include "account/YTMallViewController.h"
#include "chat/ChatViewController.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageCropper.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "support/CropperSteps.h"

using namespace plat;

namespace {

const char* const kPage = "<html><body>mall</body></html>";

// A signed-in user on a fresh stack, with two pages scripted: the mall's own and a second one to
// navigate to.
class Mall : public accounttest::ScreenStackTest {
protected:
    void SetUp() override {
        ScreenStackTest::SetUp();
        signIn();
        // The pasteboard and the camera setting are shared by the whole process. They are reset
        // here and again in TearDown, so a text or a camera from one test does not reach another.
        Pasteboard::general().reset();
        ImagePickerController::setCameraAvailable(false);
        server->script("/integral/integralQueryCom", {200, {}, kPage, "text/html"});
        server->script("/integral/goods", {200, {}, kPage, "text/html"});
    }
    void TearDown() override {
        Pasteboard::general().reset();
        ImagePickerController::setCameraAvailable(false);
        ScreenStackTest::TearDown();
    }
    std::shared_ptr<YTMallViewController> openMall() { return push(std::make_shared<YTMallViewController>()); }
    // The overlay object may exist without being on screen, so it counts as shown only while it
    // also has a superview.
    static bool overlayShown(const std::shared_ptr<YTBaseViewController>& s) {
        return s->loadingView && s->loadingView->superview();
    }
    size_t mallLoads() const { return server->requestsTo("/integral/integralQueryCom").size(); }
};

TEST_F(Mall, TheMallFillsTheScreenWithTheUsersPage) {
    auto mall = std::make_shared<YTMallViewController>();
    // Pushed directly, without openMall(), so that the overlay can be looked at before the
    // server's answer has been handled.
    nav->pushViewController(mall, false);
    EXPECT_TRUE(overlayShown(mall));  // right after the load starts
    idle();
    settle();
    EXPECT_FALSE(overlayShown(mall));
    ASSERT_EQ(mallLoads(), 1u);
    EXPECT_EQ(server->requestsTo("/integral/integralQueryCom")[0].queryParam("userId"), "42");
    // The page covers the full 320 by 568 from the very top, since this screen has no title bar to
    // leave room for.
    EXPECT_EQ(mall->webView->frame(), (Rect{0, 0, 320, 568}));
    EXPECT_EQ(mall->titleLab, nullptr);  // no bar
}

TEST_F(Mall, CopyingPutsTheTextOnThePasteboardEvenWhenEmpty) {
    auto mall = openMall();
    for (std::string text : {"订单 A-1", "http://x.cn/a?b=1", ""}) {
        auto r = driver.navigateWeb("objc://appCopy?/?" + percentEncode(text));
        ASSERT_TRUE(r);
        // A command is carried out by the app and refused as a navigation, so the page stays where
        // it is.
        EXPECT_FALSE(r.allowed);
        // Wrapped in an optional to tell an empty text on the pasteboard from no text at all,
        // which matters for the last of the three.
        EXPECT_EQ(Pasteboard::general().string(), std::optional<std::string>(text));
        EXPECT_EQ(toasts(), std::vector<std::string>{"复制成功"});
        toastsGone();
    }
}

TEST_F(Mall, SessionAndTheOverlayCommands) {
    auto mall = openMall();
    driver.navigateWeb("objc://getSession?/?");
    ASSERT_EQ(mall->webView->evaluatedScripts().size(), 1u);
    // Just the start is compared: the call and the opening of the JSON object passed to it.
    EXPECT_TRUE(hasPrefix(mall->webView->evaluatedScripts()[0], "WAP.setSession('{"));

    driver.navigateWeb("objc://showLoading?/?");
    EXPECT_TRUE(overlayShown(mall));
    driver.navigateWeb("objc://goToTuiJian?/?");
    EXPECT_FALSE(overlayShown(mall));
    // The overlay is put up again first; otherwise its absence after the toast command would prove
    // nothing.
    driver.navigateWeb("objc://showLoading?/?");
    driver.navigateWeb("objc://showToast?/?" + percentEncode("积分不足"));
    EXPECT_FALSE(overlayShown(mall));
    EXPECT_EQ(toasts(), std::vector<std::string>{"积分不足"});
}

TEST_F(Mall, EveryNavigationDecisionEmptiesTheUrlCache) {
    auto mall = openMall();
    const int before = WebView::sharedURLCache().clearCount();
    driver.navigateWeb("objc://closeLoading?/?");
    driver.navigateWeb(server->url("/integral/goods"));
    idle();
    // Two decisions, two clearings: the refused command counts just as the page that loads does.
    EXPECT_EQ(WebView::sharedURLCache().clearCount(), before + 2);
}

TEST_F(Mall, CustomerServiceChatNeedsASignedInUser) {
    openMall();
    driver.navigateWeb("objc://chatWithKeFu?/?");
    settle();
    auto chat = std::dynamic_pointer_cast<ChatViewController>(top());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->chatter(), "kefu01");
    EXPECT_FALSE(chat->isGroup());

    // Back to the mall and signed out, so the same command now meets a user without a session. The
    // mall must stay on top and an alert must ask for the log-in.
    nav->popViewControllerAnimated(false);
    net::SignedInState::signOut();
    driver.navigateWeb("objc://chatWithKeFu?/?");
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<YTMallViewController>(top()));
    EXPECT_EQ(driver.screen()["alert"]["message"].stringValue(), "你未登录账号,请先登录！！");
}

TEST_F(Mall, TheBackButtonWalksThePagesOwnHistoryFirst) {
    auto mall = openMall();
    driver.navigateWeb(server->url("/integral/goods"));
    idle();
    // The goods page now lies on top of the mall page in the web view's history. The first tap
    // uses up that step, and the second finds none left and leaves the screen.
    ASSERT_TRUE(mall->webView->canGoBack());
    ASSERT_TRUE(driver.tap(mall->backBtn));
    idle();
    settle();
    EXPECT_EQ(top(), mall);
    EXPECT_EQ(mall->webView->currentURL(), server->url("/integral/integralQueryCom?userId=42"));
    driver.tap(mall->backBtn);
    settle();
    EXPECT_EQ(top(), root);
}

TEST_F(Mall, ALoadFailureCoversThePageEveryTime) {
    auto mall = openMall();
    // Changed after the mall has loaded once, so it is the reload that fails.
    server->script("/integral/integralQueryCom", {500, {}, "down", "text/html"});
    mall->webView->reload();
    idle();
    EXPECT_NE(mall->view()->viewWithTag(YTBaseViewController::kLoadFailedTag), nullptr);
    EXPECT_FALSE(overlayShown(mall));
    // The command to close the overlay also takes away the cover that the failure put up.
    driver.navigateWeb("objc://closeLoading?/?");
    EXPECT_EQ(mall->view()->viewWithTag(YTBaseViewController::kLoadFailedTag), nullptr);
}

// The goods picture: grey while it has none, never a stand-in portrait, and a
// picture that failed is fetched again when a form asks for it later.
TEST_F(Mall, TheGoodsPictureIsGreyUntilItComesAndIsFetchedAgainAfterAFailure) {
    // The loader is shared, so pictures or failures from earlier tests are dropped before requests
    // are counted.
    ImageLoader::shared().reset();
    auto mall = openMall();
    const std::string icon = server->url("/pic/goods.png");
    const std::string target = R"({"icon":")" + icon + R"(","name":"保温杯","content":"不锈钢","orderId":"M-77"})";
    auto openForm = [&] {
        driver.navigateWeb("objc://addComment?/?" + percentEncode(target));
        // Two rounds are needed: the first brings up the form, and the second lets the picture
        // that the form asks for arrive.
        idle();
        settle();
        idle();
        settle();
        auto form = std::dynamic_pointer_cast<YTMallEvaluationViewController>(top());
        EXPECT_TRUE(form);
        std::shared_ptr<ImageView> picture;
        // The picture is recognised by its frame and by lying inside the form's scroll view. If it
        // is not found, the caller gets null.
        if (form)
            for (auto& v : driver.findAll(ViewQuery::cls("ImageView")))
                if (v->frame() == Rect{15, 10, 80, 80} && v->isDescendantOf(form->scrollView.get()))
                    picture = std::dynamic_pointer_cast<ImageView>(v);
        return picture;
    };
    auto picture = openForm();  // the address answers 404
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->backgroundColor(), Color::rgb(239, 239, 239));
    EXPECT_EQ(picture->image(), nullptr);
    EXPECT_EQ(server->requestsTo("/pic/goods.png").size(), 1u);

    auto png = encodePng(*Image::solid(8, 8, 200, 40, 40));
    // Scripted after the first form has had its 404, so the same address now has a picture to
    // give.
    server->script("/pic/goods.png", {200, {}, std::string(png->begin(), png->end()), "image/png"});
    nav->popViewControllerAnimated(false);
    settle();
    picture = openForm();
    ASSERT_TRUE(picture);
    // One request from the form that failed and one from the new form: the failure was not
    // remembered as an answer.
    EXPECT_EQ(server->requestsTo("/pic/goods.png").size(), 2u);
    ASSERT_TRUE(picture->image());
    // Eight pixels wide like the picture scripted above, which shows that this one is on screen.
    EXPECT_EQ(picture->image()->pixelWidth(), 8);
}

// ---- the review form ----

class MallReview : public Mall {
protected:
    void SetUp() override {
        Mall::SetUp();
        mall = openMall();
        openForm();
        // Comes last, after the mall's first load, so a count of 0 requests or 1 mall load in a
        // test speaks of what the form caused.
        server->clear();
    }
    // The mall page's call that opens the review form.
    void openForm() {
        // The icon is left empty so that no picture request turns up among the form's own.
        const std::string target = R"({"icon":"","name":"保温杯","content":"不锈钢","orderId":"M-77"})";
        driver.navigateWeb("objc://addComment?/?" + percentEncode(target));
        idle();
        settle();
        form = std::dynamic_pointer_cast<YTMallEvaluationViewController>(top());
        ASSERT_TRUE(form);
    }
    void TearDown() override {
        // The fixture's references to both screens are let go before the base class takes the
        // stack down.
        form.reset();
        mall.reset();
        Mall::TearDown();
    }
    // A person's way to a photo: slot, sheet, album, pick, crop.
    void addPhoto(int slot, ImagePtr image) {
        // Slots count from 0 and their tags follow one another, so slot 2 is kFirstSlotTag + 2.
        auto button = form->view()->viewWithTag(YTMallEvaluationViewController::kFirstSlotTag + slot);
        ASSERT_TRUE(driver.tap(button));
        ASSERT_TRUE(driver.pressAlertButton("从相册中选择"));
        settle();
        auto picker = std::dynamic_pointer_cast<ImagePickerController>(form->presentedViewController());
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->sourceType, ImagePickerSourceType::PhotoLibrary);
        ASSERT_TRUE(picker->pick(image));
        settle();
        auto cropper = std::dynamic_pointer_cast<ImageCropperViewController>(form->presentedViewController());
        ASSERT_TRUE(cropper);
        // The crop area is as wide as the screen and two thirds as high, 320 by about 213.3,
        // whatever the shape of the picked picture.
        EXPECT_EQ(cropper->cropFrame(), (Rect{0, 150, 320, 320.0 * 2 / 3}));
        auto made = testsupport::cropInFront(window, [this](double s) { advance(s); }, {10, 0}, 0, "cropper-mall-review");
        ASSERT_TRUE(made.ok) << made.error;
        settle();
        // Picker and cropper must both be gone, since the form needs to be free to present again
        // for the next photo.
        EXPECT_EQ(form->presentedViewController(), nullptr);
    }
    void typeReview(const std::string& text) { ASSERT_TRUE(driver.type(text, form->commTxtView)); }
    void send() {
        ASSERT_TRUE(driver.tap(ViewQuery::text("发表")));
        idle();
    }
    void tapStar(int star, double fraction) {
        // Stars count from 0 and fraction is the place across the star's width, so star 2 at 0.4
        // is a score of 2.4. The point is converted to window coordinates because the tap is made
        // on the window.
        auto s = form->starsView->starViewArr.at(size_t(star));
        Point p =
            s->convertPoint(Point{s->bounds().width() * fraction, s->bounds().midY()}, static_cast<View*>(nullptr));
        window->tap(p);
    }
    // What the form sent (the mall's own reload left out).
    std::vector<std::string> formPaths() const {
        std::vector<std::string> out;
        for (auto& p : paths())
            if (p != "/integral/integralQueryCom")
                out.push_back(p);
        return out;
    }
    static const testsupport::RecordedRequest::Part* filePart(const testsupport::RecordedRequest& r,
                                                              const std::string& name) {
        for (auto& p : r.parts)
            if (p.name == name && !p.fileName.empty())
                return &p;
        return nullptr;
    }
    // at() throws when fewer reviews were sent than asked for, which fails the test instead of
    // reading past the end.
    Value reviewSent(size_t i = 0) { return plainText(server->requestsTo("/integral/insertEvaluation").at(i)); }
    // A picture of the screen for a person to look at, when MALL_SHOTS names a folder.
    void shot(const std::string& name) {
        if (const char* dir = std::getenv("MALL_SHOTS"))
            driver.screenshot(std::string(dir) + "/" + name + ".png");
    }

    std::shared_ptr<YTMallViewController> mall;
    std::shared_ptr<YTMallEvaluationViewController> form;
};

TEST_F(MallReview, TheFormShowsTheGoods) {
    EXPECT_EQ(form->dataDic["orderId"].stringValue(), "M-77");
    EXPECT_TRUE(driver.find(ViewQuery::text("保温杯")));
    EXPECT_TRUE(driver.find(ViewQuery::text("不锈钢")));
    EXPECT_EQ(form->titleLab->text(), "评论");
    shot("review_empty");
}

TEST_F(MallReview, AnEmptyReviewIsRefused) {
    send();
    EXPECT_EQ(toasts(), std::vector<std::string>{"请输入你的评价内容"});
    // Refused before anything is sent: neither an upload nor a review reaches the server.
    EXPECT_EQ(server->requestCount(), 0u);
}

TEST_F(MallReview, AReviewWithoutPhotosMakesNoUploadAndSendsAnEmptyList) {
    server->scriptJson("/integral/insertEvaluation", ok(Value()));
    typeReview("好用");
    send();
    EXPECT_EQ(formPaths(), std::vector<std::string>{"/integral/insertEvaluation"});
    auto req = server->requestsTo("/integral/insertEvaluation")[0];
    EXPECT_EQ(req.queryParam("agent"), agent());
    // The untouched stars count as full marks, "5.0", and the picture list is sent as an empty
    // string instead of being left out.
    EXPECT_EQ(reviewSent(), Value::object({{"order_id", "M-77"},
                                           {"evaluation_msg", "好用"},
                                           {"evaluation_score", "5.0"},
                                           {"evaluation_img_url", ""}}));
}

// Return in the review's text view is its "Done" and types nothing; a pasted
// text keeps its line breaks, which go as they are (the one kind of control
// character the server takes in a review).
TEST_F(MallReview, ReturnTypesNoLineBreakButAPastedOneIsSentAsItIs) {
    server->scriptJson("/integral/insertEvaluation", ok(Value()));
    typeReview("很舒服\n");
    EXPECT_EQ(form->commTxtView->text(), "很舒服");
    // Pasted at the end of the typed text. Both the bare line feed and the carriage return with
    // line feed have to come out of the request as they went in.
    ASSERT_TRUE(driver.paste("\n还会再来\r\n下次", form->commTxtView));
    send();
    EXPECT_EQ(reviewSent()["evaluation_msg"].stringValue(), "很舒服\n还会再来\r\n下次");
}

TEST_F(MallReview, PhotosAreUploadedFirstOnePartPerFilledSlot) {
    server->scriptJson("/fs/upload", ok(Value::object({{"file1", "a1.jpg"}, {"file3", "c3.jpg"}})));
    server->scriptJson("/integral/insertEvaluation", ok(Value()));
    // Slots 0 and 2 are filled and slot 1 stays empty. The numbers in the part names follow the
    // slots and not the count of photos, so the second photo goes as "file3".
    addPhoto(0, Image::solid(60, 40, 200, 10, 10));
    addPhoto(2, Image::solid(30, 90, 10, 10, 200));
    typeReview("图");
    send();

    EXPECT_EQ(formPaths(), (std::vector<std::string>{"/fs/upload", "/integral/insertEvaluation"}));
    auto up = server->requestsTo("/fs/upload")[0];
    EXPECT_EQ(up.queryParam("agent"), agent());
    std::vector<std::string> fileParts;
    for (auto& p : up.parts)
        if (!p.fileName.empty())
            fileParts.push_back(p.name);
    EXPECT_EQ(fileParts, (std::vector<std::string>{"file1", "file3"}));
    auto field = [&](const std::string& name) {
        for (auto& p : up.parts)
            if (p.name == name && p.fileName.empty())
                return p.body;
        // Tells a field that was not sent from one that was sent empty.
        return std::string("<none>");
    };
    // Each photo is accompanied by a plain field of the same name whose value is that name, and by
    // a suffix field with the same number. The empty slot has neither.
    EXPECT_EQ(field("file1"), "file1");
    EXPECT_EQ(field("file3"), "file3");
    EXPECT_EQ(field("suffix1"), "jpg");
    EXPECT_EQ(field("suffix3"), "jpg");
    EXPECT_EQ(field("suffix2"), "<none>");
    EXPECT_EQ(field("file2"), "<none>");
    EXPECT_EQ(filePart(up, "file2"), nullptr);
    EXPECT_EQ(field("id"), "I");
    // The parts are JPEG.
    const auto* photo = filePart(up, "file1");
    ASSERT_NE(photo, nullptr);
    ASSERT_GE(photo->body.size(), 3u);
    // JPEG data begins with the bytes FF D8 FF.
    EXPECT_EQ(photo->body.substr(0, 3), std::string("\xFF\xD8\xFF"));

    // The names from the upload's answer, joined by commas in slot order, with nothing in place of
    // the empty slot.
    EXPECT_EQ(reviewSent()["evaluation_img_url"].stringValue(), "a1.jpg,c3.jpg");
}

TEST_F(MallReview, ADeletedPhotoIsNotUploadedAndAMissingNameIsLeftOut) {
    // The answer has an empty name for "file3". The photo was uploaded all the same, but its name
    // must not leave a blank entry in the list.
    server->scriptJson("/fs/upload", ok(Value::object({{"file2", "b2.jpg"}, {"file3", ""}})));
    server->scriptJson("/integral/insertEvaluation", ok(Value()));
    addPhoto(0, Image::solid(50, 50, 1, 2, 3));
    addPhoto(1, Image::solid(50, 50, 1, 2, 3));
    addPhoto(2, Image::solid(50, 50, 1, 2, 3));
    auto del =
        std::dynamic_pointer_cast<Button>(form->view()->viewWithTag(YTMallEvaluationViewController::kFirstDeleteTag));
    // The delete button is selected while its slot holds a photo, and a tap on it clears the
    // stored data as well as the mark.
    ASSERT_TRUE(del->isSelected());
    ASSERT_TRUE(driver.tap(del));
    EXPECT_FALSE(del->isSelected());
    EXPECT_FALSE(form->photoImgData1.has_value());
    EXPECT_FALSE(std::dynamic_pointer_cast<Button>(form->view()->viewWithTag(300))->isSelected());

    typeReview("x");
    send();
    auto up = server->requestsTo("/fs/upload")[0];
    EXPECT_EQ(filePart(up, "file1"), nullptr);
    EXPECT_NE(filePart(up, "file2"), nullptr);
    EXPECT_NE(filePart(up, "file3"), nullptr);
    // One name without a stray comma: the first photo was deleted and the third got no usable
    // name.
    EXPECT_EQ(reviewSent()["evaluation_img_url"].stringValue(), "b2.jpg");
}

TEST_F(MallReview, TheCameraOnlyWhenThereIsOneAndAFilledSlotIgnoresTaps) {
    auto slot = form->view()->viewWithTag(YTMallEvaluationViewController::kFirstSlotTag + 1);
    driver.tap(slot);
    // The slot that was tapped, counted from 0, is noted before the source is chosen.
    EXPECT_EQ(form->imgIndex, 1);
    ASSERT_TRUE(driver.pressAlertButton("直接拍照"));
    settle();
    // Without a camera the choice is accepted and nothing opens.
    EXPECT_EQ(form->presentedViewController(), nullptr);

    ImagePickerController::setCameraAvailable(true);
    driver.tap(slot);
    driver.pressAlertButton("直接拍照");
    settle();
    auto picker = std::dynamic_pointer_cast<ImagePickerController>(form->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType, ImagePickerSourceType::Camera);
    // Cancelled so that the slot is still empty when a photo is added to it below.
    picker->cancel();
    settle();

    addPhoto(1, Image::solid(20, 20, 9, 9, 9));
    driver.tap(slot);
    // The slot now holds a photo, so a tap on it brings up no sheet.
    EXPECT_TRUE(driver.screen()["alert"].isNull());
}

TEST_F(MallReview, ATapOnTheStarsSetsAFractionalScore) {
    server->scriptJson("/integral/insertEvaluation", ok(Value()));
    typeReview("星");
    tapStar(2, 0.4);
    // Third star, four tenths across: 2 + 0.4. The comparison allows a tiny difference because the
    // score comes from a point computed in floating point.
    EXPECT_NEAR(form->score(), 2.4, 1e-9);
    send();
    EXPECT_EQ(reviewSent(0)["evaluation_score"].stringValue(), "2.4");

    // A sent review's form goes; the next review is a form of its own.
    advance(2);
    settle();
    ASSERT_EQ(top(), mall);
    // The server's record is not cleared in between, so the review from this second form is number
    // 1.
    openForm();
    typeReview("星");
    // 4 + 0.9995 is 4.9995, which has to round to "5.0" with its one decimal place and not be cut
    // to "4.9".
    tapStar(4, 0.9995);
    send();
    EXPECT_EQ(reviewSent(1)["evaluation_score"].stringValue(), "5.0");
}

TEST_F(MallReview, TheTextStopsAtFiveHundredAndReturnClosesTheKeyboard) {
    // One short of the limit, so that of the next two keys the first fits and the second does not.
    typeReview(std::string(499, 'a'));
    EXPECT_EQ(form->tishiLab->text(), "");
    auto r = driver.type("bc", form->commTxtView);
    EXPECT_EQ(r.accepted, 1u);
    EXPECT_EQ(form->commTxtView->textLength(), 500u);
    // Typing on at the limit ends editing, just as the return key does further down.
    EXPECT_FALSE(form->commTxtView->isFirstResponder());

    // Replaces the long text, so the return key is tried on a field with plenty of room and its
    // effect cannot come from the limit.
    form->commTxtView->setText("ab");
    driver.type("\n", form->commTxtView);
    EXPECT_EQ(form->commTxtView->text(), "ab");
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

TEST_F(MallReview, APasteIsCutToFiveHundredUnitsNeverSplittingAPair) {
    const auto cases = testsupport::fiveHundredUnitPasteCases();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so the paste has all 500 units to itself.
        form->commTxtView->setText("");
        ASSERT_TRUE(driver.paste(c.pasted, form->commTxtView));
        EXPECT_EQ(form->commTxtView->text(), c.kept);
        // Characters such as emoji take two UTF-16 units. After 499 letters such a character would
        // end at 501, so it has to be dropped whole: half a pair has no valid UTF-8 form.
        EXPECT_TRUE(isValidUtf8(form->commTxtView->text()));
        EXPECT_EQ(form->tishiLab->text(), "");
    }
}

TEST_F(MallReview, TheKeyboardLiftsTheTextViewAndThePageComesBackWhole) {
    addPhoto(0, Image::solid(60, 40, 200, 10, 10));
    addPhoto(1, Image::solid(40, 60, 10, 200, 10));
    typeReview("好");
    // What is left of the 568 points below the bar of 64 once the keyboard is up.
    const double visible = 568 - 64 - Keyboard::kHeight;
    EXPECT_EQ(form->scrollView->frame(), (Rect{0, 64, 320, visible}));
    const Rect text = form->commTxtView->convertRect(form->commTxtView->bounds(), form->scrollView);
    // The page scrolls just far enough to put the text view's lower edge on the keyboard's upper
    // edge. A text view ending at 400 with 250 visible would mean an offset of 150.
    EXPECT_NEAR(form->scrollView->contentOffset().y, text.maxY() - visible, 1e-9);
    // A tap elsewhere ends editing; the page takes the whole height again
    // and is no longer scrolled past its end.
    ASSERT_TRUE(driver.tapAt({160, 100}));
    settle();
    EXPECT_FALSE(form->commTxtView->isFirstResponder());
    EXPECT_EQ(form->scrollView->frame(), (Rect{0, 64, 320, 568 - 64}));
    EXPECT_EQ(form->scrollView->contentOffset().y, 0);
    shot("review_filled");
}

TEST_F(MallReview, AStoredReviewReloadsTheMallAndClosesTheForm) {
    server->scriptJson("/integral/insertEvaluation", ok(Value()));
    // Created before the review is sent, because it has to be listening when the notification is
    // posted.
    apptest::Observed refresh(YTMallViewController::kRefreshNotification);
    typeReview("好");
    send();
    EXPECT_EQ(toasts(), std::vector<std::string>{"评论成功"});
    EXPECT_EQ(refresh.infos.size(), 1u);
    idle();
    // Exactly one, since the load from opening the mall was cleared in SetUp.
    EXPECT_EQ(mallLoads(), 1u);  // the mall reloaded its page
    // The form stays for a moment so that its toast can be read, and is gone once another 0.9
    // seconds have passed.
    EXPECT_EQ(top(), form);
    advance(0.9);
    settle();
    EXPECT_EQ(top(), mall);
    // The mall listens only until it has reloaded.
    NotificationCenter::defaultCenter().post(YTMallViewController::kRefreshNotification);
    idle();
    // The second post causes no further load, so the count is still 1.
    EXPECT_EQ(mallLoads(), 1u);
}

TEST_F(MallReview, ALapsedSessionUploadsAgainAfterTheSilentLogin) {
    server->scriptJson("/fs/upload", ok(Value::object({{"file1", "n.jpg"}})));
    server->scriptSequence("/integral/insertEvaluation",
                           {{200, {}, failure("0107", "会话失效")}, {200, {}, ok(Value()).toJson()}});
    server->scriptJson("/login", loginAnswer());
    addPhoto(0, Image::solid(40, 40, 5, 5, 5));
    typeReview("再试");
    send();
    // The repeat starts from the upload and not from the refused review, so the photo goes up
    // twice around the one log-in. The user sees just the toast of success.
    EXPECT_EQ(formPaths(), (std::vector<std::string>{"/fs/upload", "/integral/insertEvaluation", "/login", "/fs/upload",
                                                     "/integral/insertEvaluation"}));
    EXPECT_EQ(toasts(), std::vector<std::string>{"评论成功"});
}

TEST_F(MallReview, AFailedUploadShowsTheMessageAndKeepsTheForm) {
    server->script("/fs/upload", {200, {}, failure("0900", "上传失败")});
    addPhoto(0, Image::solid(40, 40, 5, 5, 5));
    typeReview("留");
    send();
    // The review is not sent when its photos could not be stored. Photo and text stay in the form,
    // so the user can send again without starting over.
    EXPECT_EQ(formPaths(), std::vector<std::string>{"/fs/upload"});
    EXPECT_EQ(toasts(), std::vector<std::string>{"上传失败"});
    EXPECT_TRUE(form->photoImgData1.has_value());
    EXPECT_EQ(form->commTxtView->text(), "留");
}

}  // namespace
