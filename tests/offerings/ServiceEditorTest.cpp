// The guide's services: the list page and its bridge, the editor's type
// sheet, type locks, checks, pictures (kept and new within three), the price
// rule and the save with its upload, also when the session has lapsed.

#include <gtest/gtest.h>

#include "account/ScreenStackFixture.h"
#include "guide/YTAttractionsCollectionViewCell.h"
#include "guide/YTGuide_PriceViewController.h"
#include "guide/YTServiceManagementViewController.h"
#include "guide/YTService_IncreaseViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCropper.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImagePicker.h"
#include "support/CropperSteps.h"
#include "support/TempDir.h"

using namespace plat;
using Editor = YTService_IncreaseViewController;
using Manage = YTServiceManagementViewController;

namespace {

// Every test starts signed in as guide 42, with the list page, the price page and the login answer
// already scripted. A test then scripts its own service answers, opens an editor and drives it
// through taps. The helpers use ASSERT inside void functions, which leaves only the helper and not
// the test, so tests check the editor's state again after calling them.
class ServiceEditor : public accounttest::ScreenStackTest {
protected:
    void SetUp() override {
        ScreenStackTest::SetUp();
        // With the camera set unavailable, addPicture() goes through the library choice. The
        // setting is static, so it belongs to the controller class and not to one picker.
        ImagePickerController::setCameraAvailable(false);
        signIn("42");
        server->script("/service15/jsp/guide/list", {200, {}, "<html><body>list</body></html>", "text/html"});
        server->script("/pages/wap/page/app/guide-rule-price.jsp", {200, {}, "<html><body>p</body></html>", "text/html"});
        // The login answer is needed by the tests in which a request fails with code 0107 and the
        // editor logs in again before repeating it.
        server->scriptJson("/login", loginAnswer());
    }
    // The defaults describe a service that can be saved as loaded: title, content and a price rule
    // are filled. imgs is one text with addresses parted by commas, and an empty price stands for
    // no rule. The status "3" differs from the "1" that openExisting() sets, so a save shows which
    // of the two it sends.
    static Value service(const char* type, const char* imgs = "", const char* price = "{\"price\":[\"100\"]}") {
        return Value::object({{"service_TYPE", type}, {"service_TITLE", "接机服务"}, {"service_CONTENT", "机场接送"},
                              {"service_IMG", imgs}, {"setprice", price}, {"status", "3"}});
    }
    // The answer must be scripted and serviceID set before the push, because the editor asks for
    // its detail once it is shown. An editor without a serviceID is a new service and asks for
    // nothing.
    std::shared_ptr<Editor> openExisting(const Value& body) {
        server->scriptJson("/service15/detail", ok(body));
        auto e = std::make_shared<Editor>();
        e->serviceID = "12";
        e->serviceStatc = Value("1");
        push(e);
        idle();
        settle();
        return e;
    }
    std::shared_ptr<Editor> openNew() { return push(std::make_shared<Editor>()); }
    // Layout runs first so that the grid has its cells before one is looked up. The result is null
    // when there is no cell at that place or it has another class, so callers test it before using
    // iconImgView.
    std::shared_ptr<YTAttractionsCollectionViewCell> tile(const std::shared_ptr<Editor>& e, int item) {
        e->dispayCollectionView->layoutIfNeeded();
        return std::dynamic_pointer_cast<YTAttractionsCollectionViewCell>(
            e->dispayCollectionView->cellForItemAtIndexPath(IndexPath::forRow(item, 0)));
    }
    // Walks the whole way a picture takes: add tile, source choice, picker, cropper, grid. A
    // second passes after each step because picker and cropper are both read from
    // presentedViewController(), which must have changed by then.
    void addPicture(const std::shared_ptr<Editor>& e, uint8_t shade) {
        // The grid shows kept pictures, then new ones, then the add tile. With two kept and none
        // new, the add tile is item 2; with one kept and one new it is item 2 again.
        const int addTile = int(e->zhanshiArray.size() + e->dispayArray.size());
        auto t = tile(e, addTile);
        ASSERT_TRUE(t);
        ASSERT_TRUE(driver.tap(t->iconImgView).ok);
        ASSERT_TRUE(driver.pressAlertButton("从相册中选择").ok);
        advance(1);
        auto picker = std::dynamic_pointer_cast<ImagePickerController>(e->presentedViewController());
        ASSERT_TRUE(picker);
        ASSERT_TRUE(picker->pick(Image::solid(300, 400, shade, 90, 200)));
        advance(1);
        auto cropper = std::dynamic_pointer_cast<ImageCropperViewController>(e->presentedViewController());
        ASSERT_TRUE(cropper);
        // The crop frame is as wide as the view and has the ratio 6 : 7, so a view 300 wide would
        // give a frame 350 high.
        EXPECT_DOUBLE_EQ(cropper->cropFrame().height(), e->view()->W() / 6 * 7);
        ASSERT_TRUE(cropper->finish());
        advance(1);
    }
    // The cast is unchecked, so the screen on top must be an Editor. This only taps the button:
    // when the checks pass, a question is left open for confirm(), otherwise a toast is left for
    // toastNow().
    void save() {
        ASSERT_TRUE(driver.tap(top() == nullptr ? nullptr : std::static_pointer_cast<Editor>(top())->nav_rightBtn).ok);
    }
    // The first idle() finishes the requests at hand; the short step and second idle() finish what
    // their answers set off. The step is only 0.1 s, so a saved editor, which closes about a
    // second later, is still on top when this returns.
    void confirm() {
        ASSERT_TRUE(driver.pressAlertButton("确定").ok);
        idle();
        advance(0.1);
        idle();
    }
    // Takes the newest toast and then clears them, so the next call can't mistake an old message
    // for a new one. With no toast it gives empty text, which fails a comparison instead of
    // reading the end of an empty vector.
    std::string toastNow() {
        auto shown = toasts();
        toastsGone();
        return shown.empty() ? "" : shown.back();
    }
};

TEST_F(ServiceEditor, TheListPageOpensEditorsWithEncodedValuesAndReloadsAfterASave) {
    auto m = push(std::make_shared<Manage>());
    idle();
    settle();
    auto pages = server->requestsTo("/service15/jsp/guide/list");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].queryParam("guide_id"), "42");
    EXPECT_EQ(m->titleLab->text(), "服务管理");
    EXPECT_EQ(m->nav_rightBtn->currentTitle(), "新增服务");

    // "新增服务": an empty editor.
    ASSERT_TRUE(driver.tap(m->nav_rightBtn).ok);
    settle();
    auto fresh = std::dynamic_pointer_cast<Editor>(top());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->titleLab->text(), "新增服务");
    EXPECT_TRUE(server->requestsTo("/service15/detail").empty());
    nav->popViewControllerAnimated(false);
    settle();

    // A number id becomes its text; the page's values stay data in the address.
    server->scriptJson("/service15/detail", ok(service("1")));
    // The status holds "&" and "=" on purpose. Joined to the address unescaped, it would end at
    // "1" and add a second service_id of 99; the detail request must instead carry service_id 12
    // and the status whole.
    const std::string arg = R"({"id":12,"status":"1&service_id=99"})";
    auto r = driver.navigateWeb("objc://sendDataFromClient?/?" + percentEncode(arg));
    // A bridge address is a message to the app, so the web view is told not to load it. The editor
    // opens as a result of that message.
    EXPECT_FALSE(r.allowed);
    idle();
    settle();
    auto e = std::dynamic_pointer_cast<Editor>(top());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->serviceID, "12");
    EXPECT_EQ(e->titleLab->text(), "编辑服务");
    auto detail = server->requestsTo("/service15/detail");
    ASSERT_EQ(detail.size(), 1u);
    EXPECT_EQ(detail[0].queryParam("service_id"), "12");
    EXPECT_EQ(detail[0].queryParam("status"), "1&service_id=99");

    // A save reloads the list while the editor is still shown.
    server->scriptJson("/service15/updateService", ok(Value("")));
    save();
    confirm();
    EXPECT_EQ(top(), e);
    EXPECT_EQ(server->requestsTo("/service15/jsp/guide/list").size(), 2u);
    // confirm() has already used 0.1 s, so this brings the clock to 1.2 s after the save, past the
    // moment at which the editor closes itself.
    advance(1.1);
    settle();
    EXPECT_EQ(top(), m);
}

// The checks stop at the first thing missing: type, then name, then description. Each save here
// fails on one of them, which is then filled in before the next try, so the toasts prove the order
// as well as the texts.
TEST_F(ServiceEditor, ANewServiceChecksInOrderAndSavesWithoutPicturesOrPrice) {
    auto e = openNew();
    EXPECT_EQ(e->moneyView->alpha(), 0) << "no price row for the guide's own types";
    save();
    EXPECT_EQ(toastNow(), "请选择服务类型");
    // The sheet: "取消" keeps no type; "确定" without a scroll takes "美食".
    ASSERT_TRUE(driver.tap(e->typeBtn).ok);
    advance(0.5);
    ASSERT_TRUE(e->view()->viewWithTag(Editor::kTypeSheet));
    // Row 1 is "住宿". Choosing it and then cancelling shows that moving the wheel alone changes
    // nothing, and the later "确定" giving "美食" shows that the reopened sheet starts from the first
    // row again.
    ASSERT_TRUE(e->typePicker->pick(0, 1));
    ASSERT_TRUE(driver.tap(e->view()->viewWithTag(Editor::kSheetCancel)).ok);
    advance(0.5);
    EXPECT_EQ(e->typeLab->text(), "请选择服务类型");
    EXPECT_FALSE(e->view()->viewWithTag(Editor::kTypeSheet));
    ASSERT_TRUE(driver.tap(e->typeBtn).ok);
    advance(0.5);
    ASSERT_TRUE(driver.tap(e->view()->viewWithTag(Editor::kSheetDone)).ok);
    advance(0.5);
    EXPECT_EQ(e->typeLab->text(), "美食");
    save();
    EXPECT_EQ(toastNow(), "请填写服务名称");
    // Twelve characters are typed and the last two, "套餐", are dropped.
    ASSERT_TRUE(driver.type("京都怀石料理体验晚餐套餐", e->serviceNameTxt).ok);
    EXPECT_EQ(e->serviceNameTxt->text(), "京都怀石料理体验晚餐") << "ten characters at most";
    save();
    EXPECT_EQ(toastNow(), "请填写服务描述");
    ASSERT_TRUE(driver.paste("一二三四五六七八九十一二三四五六七八九十多余", e->serviceDescriptionTxt).ok);
    // The paste has 22 characters and 20 stay. The length is counted in UTF-16 units, one for each
    // of these characters; the size of the UTF-8 string would be 60.
    EXPECT_EQ(utf16Length(e->serviceDescriptionTxt->text()), 20u);

    server->scriptJson("/service15/addService", ok(Value("")));
    save();
    ASSERT_TRUE(window->topAlert());
    confirm();
    auto sent = server->requestsTo("/service15/addService");
    ASSERT_EQ(sent.size(), 1u);
    const Value args = plainText(sent[0]);
    EXPECT_EQ(args["serviceType"].stringValue(), "1");
    EXPECT_EQ(args["serviceTitle"].stringValue(), "京都怀石料理体验晚餐");
    // No pictures means an empty text, not a missing value, while price and serviceId must be
    // null: the guide's own types carry no rule and a new service has no id yet.
    EXPECT_TRUE(args["serviceImg"].isString());
    EXPECT_EQ(args["serviceImg"].stringValue(), "");
    EXPECT_TRUE(args["price"].isNull());
    EXPECT_TRUE(args["serviceId"].isNull());
    EXPECT_TRUE(server->requestsTo("/fs/upload").empty());
    EXPECT_EQ(toastNow(), "保存成功");
}

// A loaded service of the guide's own types changes type on the sheet as a
// new one does; a server type's row takes no tap.
TEST_F(ServiceEditor, TheTypeRowOfALoadedGuidesTypeOpensTheSheet) {
    // Type "2" is "住宿" already, so its case proves only that the sheet opens and keeps the type,
    // while type "1" really changes. Type "43" must keep its label.
    struct Case {
        const char* type;
        bool sheet;
        const char* after;  // the label after "确定" on the second row
    } cases[] = {{"1", true, "住宿"}, {"2", true, "住宿"}, {"43", false, "带车接机"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto e = openExisting(service(c.type));
        // The tap's result is not asserted, since the locked row may refuse it. Whether the sheet
        // exists decides the case, and the tap's error is printed only to explain a failure.
        const auto tapped = driver.tap(ViewQuery::text("服务类型"));
        advance(0.5);
        ASSERT_EQ(bool(e->view()->viewWithTag(Editor::kTypeSheet)), c.sheet) << tapped.error;
        if (c.sheet) {
            ASSERT_TRUE(e->typePicker->pick(0, 1));
            ASSERT_TRUE(driver.tap(e->view()->viewWithTag(Editor::kSheetDone)).ok);
            advance(0.5);
        }
        EXPECT_EQ(e->typeLab->text(), c.after);
        nav->popViewControllerAnimated(false);
        settle();
    }
}

TEST_F(ServiceEditor, LoadedTypesLockWhatTheServerOwns) {
    // locked covers the type button, name and description together. The grid is a separate column
    // because types 43 to 52 lock those three and still let the guide change pictures, whereas 41
    // and 42 hide the picture section altogether.
    struct Case {
        const char* type;
        const char* label;
        bool locked, gridTouchable, pictureShown, priceShown;
    };
    const Case cases[] = {
        {"41", "徒步接机", true, false, false, true}, {"42", "徒步送机", true, false, false, true},
        {"43", "带车接机", true, true, true, true},   {"44", "带车送机", true, true, true, true},
        {"51", "徒步陪游", true, true, true, true},   {"52", "带车陪游", true, true, true, true},
        {"1", "美食", false, true, true, false},      {"2", "住宿", false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto e = openExisting(service(c.type, "http://pics/a.jpg"));
        EXPECT_EQ(e->typeLab->text(), c.label);
        EXPECT_EQ(e->serviceNameTxt->text(), "接机服务");
        EXPECT_EQ(e->typeBtn->isUserInteractionEnabled(), !c.locked);
        EXPECT_EQ(e->serviceNameTxt->isUserInteractionEnabled(), !c.locked);
        EXPECT_EQ(e->serviceDescriptionTxt->isUserInteractionEnabled(), !c.locked);
        EXPECT_EQ(e->dispayCollectionView->isUserInteractionEnabled(), c.gridTouchable);
        EXPECT_EQ(e->DisplayView->alpha() > 0, c.pictureShown);
        EXPECT_EQ(e->moneyView->alpha() > 0, c.priceShown);
        // With the picture section hidden, the price row moves up to start where the service
        // section ends, leaving no gap.
        if (!c.pictureShown) EXPECT_EQ(e->moneyView->Y(), e->serviceView->endY());
        EXPECT_EQ(e->moneyTiShiLab->text(), "已设置");
        // The kept addresses are sent also when the section is hidden.
        server->scriptJson("/service15/updateService", ok(Value("")));
        save();
        confirm();
        auto sent = server->requestsTo("/service15/updateService");
        // All eight cases share one server, so earlier saves are still in the list and the last
        // entry is the one that belongs to this case.
        ASSERT_FALSE(sent.empty());
        const Value args = plainText(sent.back());
        EXPECT_EQ(args["serviceImg"].stringValue(), "http://pics/a.jpg");
        EXPECT_EQ(args["serviceId"].stringValue(), "12");
        // The status sent is the "3" from the loaded service, not the "1" the editor was opened
        // with.
        EXPECT_EQ(args["status"].stringValue(), "3");
        EXPECT_EQ(args["serviceType"].stringValue(), c.type);
        // The saved editor has to close and its toast has to go before the next case opens
        // another, or the next save() could meet the wrong screen.
        advance(1.5);
        settle();
        toastsGone();
    }
}

// Type 44 needs a price rule, so an empty setprice blocks the save. The rule then makes a round
// trip: the editor opens the page, the page reports that it has loaded, receives the present rule,
// and hands back a new one that the editor stores as moneyStr.
TEST_F(ServiceEditor, SetOnlyWhenARuleIsSet) {
    auto e = openExisting(service("44", "", ""));
    EXPECT_EQ(e->moneyTiShiLab->text(), "请设置服务价格算法");
    save();
    EXPECT_EQ(toastNow(), "请设置服务价格算法");
    // The price page answers; its rule goes back escaped into nothing else.
    e->moneyCilck(nullptr);
    settle();
    auto page = std::dynamic_pointer_cast<YTGuide_PriceViewController>(top());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->titleLab->text(), "服务价格规则");
    ASSERT_FALSE(driver.navigateWeb("objc://loadCompleted?/?").allowed);
    // The rule is passed only after loadCompleted, when the page's script can take it. Without a
    // rule the argument is an empty quoted text, so the call stays valid script.
    EXPECT_EQ(page->webView->evaluatedScripts().back(), "WAP.guideRulePriceHTML('');");
    ASSERT_TRUE(driver.tap(page->nav_rightBtn).ok);
    // The button sends nothing to the editor itself. It asks the page to submit, and the rule
    // comes back as a sendDataFromClient message, which also closes the page.
    EXPECT_EQ(page->webView->evaluatedScripts().back(), "WAP.guideRulePriceSubmit();");
    const std::string rule = R"({"price":["100","180"]})";
    ASSERT_FALSE(driver.navigateWeb("objc://sendDataFromClient?/?" + percentEncode(rule)).allowed);
    settle();
    EXPECT_EQ(top(), e);
    EXPECT_EQ(e->moneyTiShiLab->text(), "已设置");
    ASSERT_TRUE(e->moneyStr);
    EXPECT_EQ(*e->moneyStr, rule);
    // A page answer that is no rule leaves the hint unset.
    e->moneyCilck(nullptr);
    settle();
    ASSERT_FALSE(driver.navigateWeb("objc://sendDataFromClient?/?oops").allowed);
    settle();
    // The label falls back to the hint although a valid rule was set just before.
    EXPECT_EQ(e->moneyTiShiLab->text(), "请设置服务价格算法");
}

TEST_F(ServiceEditor, TwoQuickSavesOnThePricePageCloseOnlyThePage) {
    auto e = openExisting(service("44", "", ""));
    // The changed name marks this editor: if the second answer closed or reloaded it, the text
    // would be lost.
    e->serviceNameTxt->setText("改过的名字");
    const auto depth = nav->viewControllers().size();
    e->moneyCilck(nullptr);
    settle();
    auto page = std::dynamic_pointer_cast<YTGuide_PriceViewController>(top());
    ASSERT_TRUE(page);
    // Two taps on 保存: the page answers twice before its pop has finished.
    ASSERT_TRUE(driver.tap(page->nav_rightBtn).ok);
    ASSERT_TRUE(driver.tap(page->nav_rightBtn).ok);
    const std::string rule = R"({"price":["100","180"]})";
    ASSERT_FALSE(driver.navigateWeb("objc://sendDataFromClient?/?" + percentEncode(rule)).allowed);
    // No settle() comes between the two answers, so the pop is still under way. The second is
    // handed straight to the page and has another price, which makes it visible if it replaced the
    // first rule.
    ASSERT_FALSE(page->webViewShouldStartLoadWithRequest(*page->webView, "objc://sendDataFromClient?/?" +
                                                             percentEncode(R"({"price":["1"]})"),
                                                         WebViewNavigationType::LinkClicked));
    settle();
    EXPECT_EQ(top(), e);
    EXPECT_EQ(nav->viewControllers().size(), depth);
    ASSERT_TRUE(e->moneyStr);
    EXPECT_EQ(*e->moneyStr, rule);
    EXPECT_EQ(e->serviceNameTxt->text(), "改过的名字");
}

TEST_F(ServiceEditor, APriceRuleWithAQuoteCannotBreakOutOfTheScript) {
    auto page = std::make_shared<YTGuide_PriceViewController>();
    page->jiemianStr = "服务价格规则";
    // Put between quotes as it is, this rule would end the argument after x and close the call,
    // and alert(1) would run as a statement of its own. The script must therefore not contain x');
    // in plain form.
    page->moneyJSON = "{\"a\":\"x');alert(1);('\"}";
    push(page);
    ASSERT_FALSE(driver.navigateWeb("objc://loadCompleted?/?").allowed);
    const std::string script = page->webView->evaluatedScripts().back();
    EXPECT_EQ(script, WebBridge::scriptCall("WAP.guideRulePriceHTML", *page->moneyJSON));
    EXPECT_EQ(script.find("x');"), std::string::npos) << script;
}

// Kept and new pictures share the limit of three. Two kept and one new fill it, deleting a kept
// one leaves 1 + 1, and one more fills it again as 1 + 2.
TEST_F(ServiceEditor, PicturesCountKeptAndNewTogetherAndUploadBeforeTheSave) {
    auto e = openExisting(service("43", "http://pics/a.jpg,http://pics/b.jpg"));
    addPicture(e, 10);
    EXPECT_EQ(e->dispayArray.size(), 1u);
    // The add tile is now item 3, after two kept and one new. At the limit it still takes the tap,
    // but answers with a toast instead of the source choice.
    ASSERT_TRUE(driver.tap(tile(e, 3)->iconImgView).ok);
    EXPECT_FALSE(window->topAlert());
    EXPECT_EQ(toastNow(), "最多只能选择3张");
    // Deleting a kept picture makes room for one more.
    ASSERT_TRUE(driver.tap(tile(e, 0)->shanchuBtn).ok);
    EXPECT_EQ(e->zhanshiArray, std::vector<std::string>{"http://pics/b.jpg"});
    addPicture(e, 60);
    EXPECT_EQ(e->dispayArray.size(), 2u);

    server->scriptJson("/fs/upload", ok(Value::object({{"file1", "n1.jpg"}, {"file2", "n2.jpg"}})));
    server->scriptJson("/service15/updateService", ok(Value("")));
    save();
    confirm();
    auto uploads = server->requestsTo("/fs/upload");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_FALSE(uploads[0].queryParam("agent").empty());
    std::vector<std::string> fields;
    // Parts without a file name are the form's text fields; the pictures themselves are checked
    // apart. The comparison also fixes their order, in which each file's name and suffix stand
    // together.
    for (const auto& p : uploads[0].parts)
        if (p.fileName.empty()) fields.push_back(p.name + "=" + p.body);
    EXPECT_EQ(fields, (std::vector<std::string>{"id=I", "file1=file1", "suffix1=jpg", "file2=file2", "suffix2=jpg"}));
    ASSERT_TRUE(uploads[0].part("file1") && uploads[0].part("file2"));
    auto sent = server->requestsTo("/service15/updateService");
    ASSERT_EQ(sent.size(), 1u);
    // Kept addresses come first, then the names from the upload answer in the order of file1,
    // file2.
    EXPECT_EQ(plainText(sent[0])["serviceImg"].stringValue(), "http://pics/b.jpg,n1.jpg,n2.jpg");
}

// A picture from the library, moved and enlarged in the cropper, joins the
// grid and is uploaded with the save exactly as the frame showed it.
TEST_F(ServiceEditor, APictureCutInTheCropperIsAddedAndSavedAsCut) {
    testsupport::TempDir pictures;
    ASSERT_TRUE(writePng(*testsupport::cropTestPicture(1200, 1000), pictures.path() + "/a-lake.png"));
    ImagePickerController::setLibraryFolders({pictures.path()});
    auto e = openExisting(service("43", "http://pics/a.jpg"));
    auto add = tile(e, 1);
    ASSERT_TRUE(add);
    ASSERT_TRUE(driver.tap(add->iconImgView).ok);
    ASSERT_TRUE(driver.pressAlertButton("从相册中选择").ok);
    advance(1);
    auto r = driver.tap(ViewQuery::id("photo0"));
    ASSERT_TRUE(r.ok) << r.error;
    idle();
    advance(1);
    // The picture is moved by (-30, 20) and enlarged one notch. The result holds both the region
    // kept and its pixels, so the upload can be compared with what the frame showed.
    auto made = testsupport::cropInFront(window, [this](double s) { advance(s); }, {-30, 20}, 1,
                                         "cropper-service-editor");
    ASSERT_TRUE(made.ok) << made.error;
    EXPECT_FALSE(e->presentedViewController());
    ASSERT_EQ(e->dispayArray.size(), 1u);
    EXPECT_EQ(top(), e);

    server->scriptJson("/fs/upload", ok(Value::object({{"file1", "n1.jpg"}})));
    server->scriptJson("/service15/updateService", ok(Value("")));
    save();
    confirm();
    auto uploads = server->requestsTo("/fs/upload");
    ASSERT_EQ(uploads.size(), 1u);
    auto sentPicture = testsupport::uploadedPicture(uploads[0], "file1");
    ASSERT_TRUE(sentPicture);
    EXPECT_EQ(sentPicture->pixelWidth(), int(made.kept.width()));
    EXPECT_EQ(sentPicture->pixelHeight(), int(made.kept.height()));
    // The size must match exactly, but the pixels only closely, because the upload goes out as
    // jpg, which is lossy.
    EXPECT_LT(testsupport::meanDifference(*sentPicture, *made.part), 4.0);
    // Enlarged a notch from covering the 6 : 7 frame (1000 pixels high) and moved off the middle.
    EXPECT_NEAR(made.kept.height(), 1000 / 1.15, 2);
    // The picture is 1200 wide, so its middle is 600. Dragging it left brings a part further right
    // under the frame.
    EXPECT_GT(made.kept.midX(), 600);
    auto sent = server->requestsTo("/service15/updateService");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(plainText(sent[0])["serviceImg"].stringValue(), "http://pics/a.jpg,n1.jpg");
    // The library folders are static and this one is temporary, so later tests must not be left
    // pointing at it.
    ImagePickerController::resetLibraryFolders();
}

// Each attempt uploads both pictures afresh and builds its list from the kept address plus that
// upload's names. The second save meets a lapsed session, so the editor logs in once and repeats
// upload and save together: two taps on save give three uploads and three updates.
TEST_F(ServiceEditor, ARetriedSaveSendsNoPictureTwice) {
    auto e = openExisting(service("51", "http://pics/a.jpg"));
    addPicture(e, 10);
    addPicture(e, 90);
    // Every upload answers with other names, so each update's list shows which upload it was built
    // from, and a leftover name from a failed try would stand out.
    server->scriptSequence("/fs/upload",
                           {{200, {}, ok(Value::object({{"file1", "n1.jpg"}, {"file2", "n2.jpg"}})).toJson()},
                            {200, {}, ok(Value::object({{"file1", "n3.jpg"}, {"file2", "n4.jpg"}})).toJson()},
                            {200, {}, ok(Value::object({{"file1", "n5.jpg"}, {"file2", "n6.jpg"}})).toJson()}});
    // A plain failure, then a lapsed session, then success.
    server->scriptSequence("/service15/updateService", {{200, {}, failure("0002", "稍后再试")},
                                                        {200, {}, failure("0107", "登录已失效")},
                                                        {200, {}, ok(Value("")).toJson()}});
    save();
    confirm();
    EXPECT_EQ(toastNow(), "稍后再试");
    // The uploaded names must not join the kept addresses after a failure, or the next try would
    // send the same pictures under old and new names.
    EXPECT_EQ(e->zhanshiArray, std::vector<std::string>{"http://pics/a.jpg"});
    save();
    confirm();
    idle();
    auto sent = server->requestsTo("/service15/updateService");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(plainText(sent[0])["serviceImg"].stringValue(), "http://pics/a.jpg,n1.jpg,n2.jpg");
    EXPECT_EQ(plainText(sent[1])["serviceImg"].stringValue(), "http://pics/a.jpg,n3.jpg,n4.jpg");
    EXPECT_EQ(plainText(sent[2])["serviceImg"].stringValue(), "http://pics/a.jpg,n5.jpg,n6.jpg");
    EXPECT_EQ(server->requestsTo("/fs/upload").size(), 3u);
    EXPECT_EQ(server->requestsTo("/login").size(), 1u);
}

TEST_F(ServiceEditor, ALoadThatLapsedIsRepeatedAndATextAnswerCloses) {
    server->scriptSequence("/service15/detail",
                           {{200, {}, failure("0107", "登录已失效")}, {200, {}, ok(service("43")).toJson()}});
    auto e = std::make_shared<Editor>();
    e->serviceID = "12";
    push(e);
    idle();
    settle();
    EXPECT_EQ(server->requestsTo("/service15/detail").size(), 2u);
    EXPECT_EQ(e->typeLab->text(), "带车接机");
    nav->popViewControllerAnimated(false);
    settle();

    server->scriptJson("/service15/detail", ok(Value("gone")));
    auto f = std::make_shared<Editor>();
    f->serviceID = "13";
    push(f);
    idle();
    // The toast is read before settle(), which lets the closing of the editor run to its end. The
    // answer counts as success but holds text where the editor needs an object.
    EXPECT_EQ(toastNow(), "数据异常");
    settle();
    EXPECT_NE(top(), f);
}

// Nothing has been entered, yet the back button still asks. The swipe is refused silently: the
// editor stays and no question appears.
TEST_F(ServiceEditor, TheBackButtonAlwaysAsksAndSwipingBackIsRefused) {
    auto e = openNew();
    EXPECT_FALSE(e->enablePanBack(*nav));
    driver.drag({2, 160}, {300, 160}, 0.3);  // a swipe from the left edge
    settle();
    EXPECT_EQ(top(), e);
    EXPECT_FALSE(window->topAlert());
    ASSERT_TRUE(driver.tap(e->nav_leftBtn).ok);
    ASSERT_TRUE(window->topAlert());
    ASSERT_TRUE(driver.pressAlertButton("取消").ok);
    settle();
    EXPECT_EQ(top(), e);
    ASSERT_TRUE(driver.tap(e->nav_leftBtn).ok);
    ASSERT_TRUE(driver.pressAlertButton("确定").ok);
    settle();
    EXPECT_NE(top(), e);
}

}  // namespace
