// The guide data page: loading and building, the submit checks in order,
// the first-binding confirmation, the save and its re-login repeat, the
// children's answers, the head photo upload and the WeChat and Alipay rows.

#include <gtest/gtest.h>

#include "account/RootScreenAccountFixture.h"
#include "account/YTEditDetailsViewController.h"
#include "guide/YTCancellationViewController.h"
#include "guide/YTGuideBiaoQianViewController.h"
#include "guide/YTGuide_DataViewController.h"
#include "guide/YTGuide_PhotoGalleryViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageCropper.h"
#include "platform/media/ImagePicker.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/TextField.h"
#include "support/CropperSteps.h"

using namespace plat;
using Page = YTGuide_DataViewController;

namespace {

// Builds n tag records with the text IDs "1" to n. tags(2) therefore gives the "1,2" that the save
// test expects as tig_ids, and tags(0) would be an empty array.
Value tags(int n) {
    Value t = Value::array();
    for (int i = 1; i <= n; ++i) t.push(Value::object({{"ID", std::to_string(i)}, {"content", "标签" + std::to_string(i)}}));
    return t;
}

// Photo ids start at 91, so album(2) holds 91 and 92 with the addresses a1 and a2. The page is
// expected to take the first one as its userphotoId.
Value album(int n) {
    Value a = Value::array();
    for (int i = 1; i <= n; ++i)
        a.push(Value::object({{"userphotoId", std::to_string(90 + i)}, {"imgUrl", "http://pics/a" + std::to_string(i)}}));
    return a;
}

// The guide's own record as the load returns it. Without an argument the account has no WeChat
// binding; with one, the nickname is filled in as well, so the two fields are empty or set
// together.
Value ls(const std::string& wx = "") {
    return Value::object({{"icon", "http://pics/icon"},
                          {"realName", "王小九"},
                          {"user_id", "13900000001"},
                          {"area_name", "东京"},
                          {"area_country_name", "日本"},
                          {"major", "导游"},
                          {"present_content", "十年东京生活"},
                          {"idcard", "http://pics/passport"},
                          {"back_order", "3"},
                          {"back_name", "严格"},
                          {"fis_phote", "http://pics/home"},
                          {"present_photo", "http://pics/cover"},
                          {"wx_openid", wx},
                          {"weixin_nickName", wx.empty() ? "" : "小九微信"},
                          {"aliacc", ""}});
}

class GuideDataPage : public accounttest::RootScreenAccountFixture {
protected:
    void SetUp() override {
        RootScreenAccountFixture::SetUp();
        // This setting is static and outlives a test, so it is made afresh here instead of relying
        // on what ran before.
        ImagePickerController::setCameraAvailable(false);
        // The client is shared by the whole program. Its list of authorisation requests has to
        // start empty, because the WeChat test expects exactly one entry after the first tap. The
        // reset comes before registerApp, which would otherwise be undone.
        WeChatClient::shared().resetForTests();
        WeChatClient::shared().registerApp(Bundle::main().string("wechatAppId"), "guideapp");
        // Sends the WeChat calls to the test server: with this base the token request arrives at
        // /wx/sns/oauth2/access_token, where a test can script the answer.
        Bundle::main().set("wechatApiBaseUrl", "http://" + Bundle::main().string("baseUrl") + "/wx");
        // Saves succeed unless a test scripts this path again, as the one with the lapsed login
        // does.
        server->scriptJson("/Guide15/Guide15UpdateSave", ok());
    }
    // Pushes the page straight onto the navigation stack, without going through the guide centre.
    // The load answer is scripted first, because the page asks for it once it is shown; the
    // record, the tags and the album travel in one object under ls, lsTig and lsImg.
    std::shared_ptr<Page> open(const Value& data, const Value& tagList, const Value& images) {
        server->scriptJson("/Guide15/Guide15UpdateList",
                           ok(Value::object({{"ls", data}, {"lsTig", tagList}, {"lsImg", images}})));
        signIn("11");
        launch();
        auto page = std::make_shared<Page>();
        nav->pushViewController(page, false);
        advance(0.5);
        idle();
        return page;
    }
    // Taps submit, lets the requests end and returns the newest visible toast, or an empty string
    // if there is none. The last wait lets that toast run out, so a following call does not read
    // it a second time.
    std::string submitForToast(const std::shared_ptr<Page>& page) {
        EXPECT_TRUE(driver().tap(page->nav_rightBtn).ok);
        idle();
        advance(0.6);
        auto shown = toast::visibleTexts(window->self());
        advance(2);
        return shown.empty() ? "" : shown.back();
    }
    // Scrolls the row into sight, as a person would, then taps it.
    bool tapRow(const std::shared_ptr<Page>& page, int64_t tag) {
        auto sv = page->scrollView;
        auto row = sv->viewWithTag(tag);
        if (!row) return false;
        // The row's frame is relative to its superview, which need not be the scroll view itself,
        // so its top is converted into scroll coordinates first.
        const double top = row->superview()->convertPoint({0, row->frame().y()}, sv.get()).y;
        // With content shorter than the view the difference is negative. The lower bound of 0
        // keeps the limits passed to std::clamp in order, which it requires.
        const double maxY = std::max(0.0, sv->contentSize().height - sv->bounds().height());
        // Aims to leave 100 points above the row, within the range the view can scroll. With
        // content 1000 high and a view of 600, maxY is 400: a row at 450 scrolls to 350, one at
        // 700 stops at 400 and one at 50 stays at 0.
        if (!driver().scroll(sv, {0, std::clamp(top - 100, 0.0, maxY)}).ok) return false;
        advance(0.5);
        return driver().tap(row).ok;
    }
    // The arguments travel as JSON text in the form field plainText. Text that does not parse
    // gives an empty Value, so a comparison fails instead of an empty optional being dereferenced.
    static Value sentArguments(const testsupport::RecordedRequest& r) {
        auto v = Value::parse(r.formField("plainText"));
        return v ? *v : Value();
    }
};

TEST_F(GuideDataPage, BuildsFromTheLoadAndChecksInOrder) {
    auto page = open(ls(), tags(2), album(2));
    EXPECT_EQ(page->jianjieLab->text(), "十年东京生活");
    auto city = std::dynamic_pointer_cast<Label>(page->scrollView->viewWithTag(202));
    ASSERT_TRUE(city);
    // The label joins area_name and area_country_name with a space.
    EXPECT_EQ(city->text(), "东京 日本");
    EXPECT_EQ(page->backNameLab->text(), "严格");
    EXPECT_EQ(page->userphotoId, "91");

    // Two album pictures are too few; a third passes on to the WeChat check.
    EXPECT_EQ(submitForToast(page), "相册照片不能少于3张");
    // The picture is added to the page's own array, which shows that the check reads the present
    // state and not the loaded answer.
    page->pictureIMGAry.push("http://pics/a3");
    EXPECT_EQ(submitForToast(page), "请绑定你的微信账号");
    page->wx_openid = "openid-1";
    page->dataDic.set("back_order", "");
    EXPECT_EQ(submitForToast(page), "请选择你的退订政策");
    // From here the faults pile up, since the earlier ones are not mended. The policy is still
    // missing when the home photo is asked for, and both are missing when the tags are asked for,
    // so the order is tags, home photo, policy.
    page->fis_photeUrl.clear();
    EXPECT_EQ(submitForToast(page), "请设置你的首页照片");
    page->biaoQianArray = Value::array();
    EXPECT_EQ(submitForToast(page), "请编辑你的个性标签");
    // None of the refused submits above may have reached the server.
    EXPECT_TRUE(server->requestsTo("/Guide15/Guide15UpdateSave").empty());
}

TEST_F(GuideDataPage, SubmitBeforeTheLoadAsksForTheIntroduction) {
    // The failure comes in the body of an answer with HTTP status 200, so the page has to go by
    // the code in the body and is left without data.
    server->script("/Guide15/Guide15UpdateList", {200, {}, fail("0002", "稍后").toJson(), "", 0});
    signIn("11");
    launch();
    auto page = std::make_shared<Page>();
    nav->pushViewController(page, false);
    advance(0.5);
    idle();
    // Lets a toast from the failed load run out, so that the text read next belongs to the submit.
    advance(3);
    // Tags, photos and policy are missing too, so asking for the introduction shows that its check
    // comes ahead of theirs.
    EXPECT_EQ(submitForToast(page), "请编辑你的个人简介");
}

TEST_F(GuideDataPage, AFirstBindingAsksForConfirmationAndTheSaveMarksTheAccount) {
    auto page = open(ls(), tags(2), album(3));
    // The load brought an empty wx_openid and the page now holds one, which makes this a first
    // binding and brings up the confirmation.
    page->wx_openid = "openid-new";
    page->weixin_nickName = "新微信";
    ASSERT_TRUE(driver().tap(page->nav_rightBtn).ok);
    advance(0.5);
    auto alert = std::dynamic_pointer_cast<AlertView>(window->topAlert());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, "请仔细核对您要上传的资料，收款方式一旦确定，将不可更改。若需修改，请联系客服。");
    // Cancelling sends nothing and leaves the page ready: the next tap on submit asks again
    // instead of saving unconfirmed.
    ASSERT_TRUE(driver().pressAlertButton("取消").ok);
    idle();
    EXPECT_TRUE(server->requestsTo("/Guide15/Guide15UpdateSave").empty());

    ASSERT_TRUE(driver().tap(page->nav_rightBtn).ok);
    advance(0.5);
    ASSERT_TRUE(driver().pressAlertButton("确认提交").ok);
    idle();
    auto saves = server->requestsTo("/Guide15/Guide15UpdateSave");
    ASSERT_EQ(saves.size(), 1u);
    // Comparing the whole object also catches an extra or a missing key. The picture addresses and
    // the tag ids are joined with commas, and fields the page merely displays, such as realName
    // and area_name, are not sent.
    EXPECT_EQ(sentArguments(saves[0]), Value::object({{"icon", "http://pics/icon"},
                                                      {"present_content", "十年东京生活"},
                                                      {"back_order", "3"},
                                                      {"present_photo", "http://pics/cover"},
                                                      {"fis_phote", "http://pics/home"},
                                                      {"imgUrl", "http://pics/a1,http://pics/a2,http://pics/a3"},
                                                      {"userphotoId", "91"},
                                                      {"tig_ids", "1,2"},
                                                      {"wx_openid", "openid-new"},
                                                      {"weixin_nickName", "新微信"},
                                                      {"aliacc", ""}}));
    // The test signed in with "11". The successful save itself changes the stored status to "22",
    // with which the guide centre's data row answers by a toast.
    EXPECT_EQ(net::SignedInState::userField("guide_status"), "22");
    advance(0.6);
    auto shown = toast::visibleTexts(window->self());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "提交成功");
    // After a further second the page has closed itself and the tab bar screen is on top again.
    advance(1);
    EXPECT_EQ(topScreen(), "YTTabBarViewController");
}

TEST_F(GuideDataPage, ABoundAccountSavesAtOnceAndALapsedSaveIsRepeatedAfterTheReLogin) {
    auto page = open(ls("openid-old"), tags(1), album(3));
    auto weixin = std::dynamic_pointer_cast<Button>(page->scrollView->viewWithTag(Page::kWeiXinRow));
    ASSERT_TRUE(weixin);
    EXPECT_FALSE(weixin->isUserInteractionEnabled()) << "a bound account cannot be changed here";
    // The two leading spaces belong to the label's text, so comparisons have to include them.
    EXPECT_EQ(page->weixinTxt->text(), "  小九微信");

    // Answers are used up in order: the first save is refused with 0107 for a lapsed login, the
    // second one succeeds. Both have HTTP status 200.
    server->scriptSequence("/Guide15/Guide15UpdateSave",
                           {{200, {}, fail("0107", "登录已失效").toJson()}, {200, {}, ok().toJson()}});
    server->scriptJson("/login", ok(Value::object({{"user", userRecord("11")}, {"services", Value::array()}})));
    ASSERT_TRUE(driver().tap(page->nav_rightBtn).ok);
    // Checked before the loop turns: for an account that was bound when loaded, the tap brings up
    // no confirmation.
    EXPECT_FALSE(window->topAlert());
    idle();
    // The refused save, the login and the repeated save follow one another. A short step of time
    // between two waits carries the chain to its end before the requests are counted.
    advance(0.1);
    idle();
    EXPECT_EQ(server->requestsTo("/login").size(), 1u);
    EXPECT_EQ(server->requestsTo("/Guide15/Guide15UpdateSave").size(), 2u);
    EXPECT_EQ(server->requestsTo("/Guide15/Guide15UpdateList").size(), 1u) << "the save is repeated, not the load";
    EXPECT_EQ(net::SignedInState::userField("guide_status"), "22");
}

TEST_F(GuideDataPage, ChildrenHandTheirChangesBack) {
    auto page = open(ls(), tags(1), album(3));
    // Introduction editor.
    ASSERT_TRUE(tapRow(page, Page::kIntroRow));
    advance(1);
    auto editor = std::dynamic_pointer_cast<YTEditDetailsViewController>(window->topViewController());
    ASSERT_TRUE(editor);
    // The editor was handed the page's present introduction, so the guide goes on from the
    // existing text.
    EXPECT_EQ(editor->neiRongTxt, "十年东京生活");
    const std::string longer = "新的简介：在东京生活了十年，熟悉每一条小路、每一家老店和四季的祭典，愿意带你走进当地人的日常。";
    // Stands in for saving in the editor. The page listens for this notification name and takes
    // the introduction from the key jianjie.
    NotificationCenter::defaultCenter().post("YTEdit_SexViewController", Value::object({{"jianjie", longer}}));
    // No loop turn lies between the post and this check, so the label has to change within the
    // post itself.
    EXPECT_EQ(page->jianjieLab->text(), longer);
    // Its lines stand 3 points apart, and the label is as high as the spaced lines need.
    ASSERT_TRUE(page->jianjieLab->attributedText());
    EXPECT_DOUBLE_EQ(page->jianjieLab->attributedText()->lineSpacing, 3);
    // The height is measured at the label's own width, with 10000 as a limit the text will not
    // reach. A height worked out without the line spacing would cut off the last lines.
    EXPECT_GE(page->jianjieLab->frame().height(), page->jianjieLab->sizeThatFits({page->jianjieLab->frame().width(), 10000}).height);
    // The child is taken off before the next row is tapped, because tapRow needs the data page in
    // front.
    nav->popViewControllerAnimated(false);
    advance(1);

    // Tag picker and album keep posting while they are open.
    ASSERT_TRUE(tapRow(page, Page::kTagsRow));
    advance(1);
    NotificationCenter::defaultCenter().post(YTGuideBiaoQianViewController::kChangedNotification,
                                             Value::object({{"biaoQian", tags(9)}}));
    // The page takes the posted list as it is, in place of its one loaded tag. Nine pass here
    // because the limit of seven is kept by the picker, not by this page.
    EXPECT_EQ(page->biaoQianArray.count(), 9u);
    nav->popViewControllerAnimated(false);
    advance(1);
    ASSERT_TRUE(tapRow(page, Page::kPicturesRow));
    advance(1);
    auto gallery = std::dynamic_pointer_cast<YTGuide_PhotoGalleryViewController>(window->topViewController());
    ASSERT_TRUE(gallery);
    // The album is handed the three loaded pictures.
    EXPECT_EQ(gallery->pictureIMGAry.count(), 3u);
    NotificationCenter::defaultCenter().post(
        YTGuide_PhotoGalleryViewController::kChangedNotification,
        Value::object({{"fis_photeUrl", ""}, {"present_photoUrl", "http://pics/c2"}, {"pictureIMGAry", Value::array({"http://pics/x"})}}));
    EXPECT_EQ(page->present_photoUrl, "http://pics/c2");
    // An empty address in the answer is a real change: it clears the home photo that the load had
    // set, and must not be passed over as a missing value.
    EXPECT_TRUE(page->fis_photeUrl.empty());
    nav->popViewControllerAnimated(false);
    advance(1);

    // The policy page answers through its handler; the row changes at once.
    ASSERT_TRUE(tapRow(page, Page::kPolicyRow));
    advance(1);
    auto policy = std::dynamic_pointer_cast<YTCancellationViewController>(window->topViewController());
    ASSERT_TRUE(policy);
    // The policy page starts from the loaded choice, "3".
    EXPECT_EQ(policy->back_order, "3");
    // Calls the handler directly, as a choice on the policy page would. The id is a number here
    // while the load delivered text, so it is read back below through stringValue.
    policy->cancellationBlock(Value::object({{"id", 7}, {"name", "自定义"}}));
    EXPECT_EQ(page->backNameLab->text(), "自定义");
    EXPECT_EQ(page->dataDic["back_order"].stringValue(), "7");
}

TEST_F(GuideDataPage, WeChatBindingTakesOnlyItsOwnAnswerAndExchangesTheCode) {
    auto page = open(ls(), tags(1), album(3));
    server->scriptJson("/wx/sns/oauth2/access_token", Value::object({{"access_token", "tok"}, {"openid", "oid-9"}}));
    // Binding takes two calls: the code is exchanged for a token and an openid, then the nickname
    // is fetched. Both answers have to be in place before the first tap.
    server->scriptJson("/wx/sns/userinfo", Value::object({{"nickname", "小九"}, {"openid", "oid-9"}}));
    // WeChat's answer as the application delegate hands it on.
    auto answer = [&](int errCode, const std::string& code) {
        // Repeats the state of the latest request, by which the page knows the answer as its own.
        // It has to be read at the time of the call, since later taps add new requests.
        const std::string state = WeChatClient::shared().authRequests().back()["state"].stringValue();
        NotificationCenter::defaultCenter().post(
            "weixinshouquan",
            Value::object({{"AuthResp", Value::object({{"kind", "auth"}, {"errCode", errCode}, {"code", code}, {"state", state}})}}));
    };
    // Runs the action, lets the network calls it starts come to an end and returns the newest
    // toast, or an empty string. Waiting afterwards keeps that toast out of the next reading.
    auto toastAfter = [&](auto action) {
        action();
        idle();
        advance(0.6);
        auto shown = toast::visibleTexts(window->self());
        advance(2);
        return shown.empty() ? std::string() : shown.back();
    };

    ASSERT_TRUE(tapRow(page, Page::kWeiXinRow));
    ASSERT_EQ(WeChatClient::shared().authRequests().size(), 1u);
    const std::string state = WeChatClient::shared().authRequests()[0]["state"].stringValue();
    EXPECT_EQ(WeChatClient::shared().authRequests()[0]["scope"].stringValue(), "snsapi_userinfo");
    EXPECT_EQ(state, page->pendingAuthState());
    // An answer with another state is not this page's.
    NotificationCenter::defaultCenter().post(
        "weixinshouquan", Value::object({{"AuthResp", Value::object({{"errCode", 0}, {"code", "c"}, {"state", "other"}})}}));
    idle();
    // The foreign answer had errCode 0 and a code, so its state alone kept it from being
    // exchanged. It must not use up the pending request either: the page's own answer is accepted
    // next.
    EXPECT_TRUE(server->requestsTo("/wx/sns/oauth2/access_token").empty());
    EXPECT_EQ(toastAfter([&] { answer(0, "the-code"); }), "绑定微信成功");
    auto token = server->requestsTo("/wx/sns/oauth2/access_token");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].queryParam("code"), "the-code");
    EXPECT_EQ(token[0].queryParam("secret"), Bundle::main().string("wechatAppSecret"));
    EXPECT_EQ(page->wx_openid, "oid-9");
    EXPECT_EQ(page->weixinTxt->text(), "  小九");

    // A refusal, a cancel, then a user-information failure; each answer is taken once.
    ASSERT_TRUE(tapRow(page, Page::kWeiXinRow));
    EXPECT_EQ(toastAfter([&] { answer(-2, ""); }), "用户取消");
    // The same answer with the same state a second time has no effect, because the first one ended
    // the pending request.
    EXPECT_EQ(toastAfter([&] { answer(-2, ""); }), "");
    ASSERT_TRUE(tapRow(page, Page::kWeiXinRow));
    EXPECT_EQ(toastAfter([&] { answer(-4, ""); }), "用户拒绝");
    // The token call still succeeds, so the binding fails at its second step, on an answer that
    // has an errcode and no nickname.
    server->scriptJson("/wx/sns/userinfo", Value::object({{"errcode", 40003}}));
    ASSERT_TRUE(tapRow(page, Page::kWeiXinRow));
    EXPECT_EQ(toastAfter([&] { answer(0, "c2"); }), "绑定失败");
    // A failed attempt leaves the earlier binding in place; the new id may be taken over only when
    // both calls have succeeded.
    EXPECT_EQ(page->wx_openid, "oid-9");
}

TEST_F(GuideDataPage, AlipayAccountComesFromTheFieldEditor) {
    auto page = open(ls(), tags(1), album(3));
    ASSERT_TRUE(tapRow(page, Page::kAlipayRow));
    advance(1);
    auto editor = std::dynamic_pointer_cast<YTEditDetailsViewController>(window->topViewController());
    ASSERT_TRUE(editor);
    // The same editor class serves the introduction, so indexAry has to say which field is being
    // edited.
    EXPECT_EQ(editor->indexAry, YTEditDetailsViewController::kAlipay);
    driver().tap(editor->detailsTextField);
    driver().type("guide@example.com", editor->detailsTextField);
    ASSERT_TRUE(driver().tap(editor->nav_rightBtn).ok);
    advance(1);
    EXPECT_EQ(page->aliacc, "guide@example.com");
    EXPECT_EQ(page->zhifubaoTxt->text(), "  guide@example.com");
}

TEST_F(GuideDataPage, ANewHeadPhotoIsUploadedAndALapsedUploadIsSentAgain) {
    auto page = open(ls(), tags(1), album(3));
    // The first upload is refused for a lapsed login, the second returns the new address under
    // file1, the name of the part that was sent.
    server->scriptSequence("/fs/upload", {{200, {}, fail("0107", "登录已失效").toJson()},
                                          {200, {}, ok(Value::object({{"file1", "http://pics/new-icon"}})).toJson()}});
    server->scriptJson("/login", ok(Value::object({{"user", userRecord("11")}, {"services", Value::array()}})));
    ASSERT_TRUE(tapRow(page, Page::kHeadRow));
    advance(0.5);
    ASSERT_TRUE(driver().pressAlertButton("从相册中选择").ok);
    advance(1);
    auto picker = std::dynamic_pointer_cast<ImagePickerController>(page->presentedViewController());
    ASSERT_TRUE(picker);
    // A picture of 400 by 300 is not square, so a square result shows that cropping took place.
    ASSERT_TRUE(picker->pick(testsupport::cropTestPicture(400, 300)));
    advance(1);
    auto cropper = std::dynamic_pointer_cast<ImageCropperViewController>(page->presentedViewController());
    ASSERT_TRUE(cropper);
    EXPECT_DOUBLE_EQ(cropper->cropFrame().width(), cropper->cropFrame().height());
    // Moved left and enlarged a notch in the square frame.
    auto made = testsupport::cropInFront(window, [this](double s) { advance(s); }, {-40, 0}, 1, "cropper-guide-data");
    ASSERT_TRUE(made.ok) << made.error;
    // A difference of one pixel is allowed for rounding.
    EXPECT_NEAR(made.kept.width(), made.kept.height(), 1);
    idle();
    advance(0.1);
    idle();
    auto uploads = server->requestsTo("/fs/upload");
    ASSERT_EQ(uploads.size(), 2u);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary bodies.
    EXPECT_TRUE(uploads[0].body == uploads[1].body) << "the same photo both times";
    auto sent = testsupport::uploadedPicture(uploads[1], "file1");
    ASSERT_TRUE(sent);
    // The kept width may have a fraction; the sent picture has it cut off to whole pixels.
    EXPECT_EQ(sent->pixelWidth(), int(made.kept.width()));
    // The pictures need to be close, not equal, so small differences in pixel values pass while a
    // wrongly placed cut-out does not.
    EXPECT_LT(testsupport::meanDifference(*sent, *made.part), 4.0);
    // The new address replaces the loaded one under the same key, before anything is saved.
    EXPECT_EQ(page->dataDic["icon"].stringValue(), "http://pics/new-icon");
    // After the login the upload alone is repeated; the page is not loaded anew.
    EXPECT_EQ(server->requestsTo("/Guide15/Guide15UpdateList").size(), 1u);
}

}  // namespace
