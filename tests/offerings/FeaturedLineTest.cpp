// A guide's featured line from the management page: every entry of the
// editor with its pickers and forms, the nine checks, upload then add,
// editing it again, and a save that lapsed and is repeated without sending
// any picture twice.

#include <gtest/gtest.h>

#include <cstdlib>

#include "account/ScreenStackFixture.h"
#include "guide/YTAddBiaoQianViewController.h"
#include "guide/YTAddJingDianViewController.h"
#include "guide/YTAttractionsCollectionViewCell.h"
#include "guide/YTBiaoQianViewController.h"
#include "guide/YTChoiceManagementViewController.h"
#include "guide/YTGuide_PriceViewController.h"
#include "guide/YTHigTableViewCell.h"
#include "guide/YTJingDianViewController.h"
#include "guide/YTNewFeaturedViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCropper.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/Alert.h"
#include "platform/ui/TextMeasure.h"

using namespace plat;
using Editor = YTNewFeaturedViewController;

namespace {

Value tag(const char* id, const char* text) { return Value::object({{"tigID", id}, {"tigContent", text}}); }
Value spot(const char* id, const char* name) {
    return Value::object({{"scenicID", id}, {"scenicName", name}, {"scenicPics", std::string("http://pics/") + id}});
}

// Fixture for the line editor and the screens around it. It signs in user 42, scripts the two web
// pages, the log-in answer, three tags and two spots, and offers helpers that work through alerts,
// pickers and handlers as a user would. Tests that need other answers script them just before the
// step that asks for them.
class LineEditor : public accounttest::ScreenStackTest {
protected:
    void SetUp() override {
        ScreenStackTest::SetUp();
        ImagePickerController::setCameraAvailable(false);
        signIn("42");
        server->script("/pages/wap/page/app/guide-manage-line.jsp", {200, {}, "<html><body>l</body></html>", "text/html"});
        server->script("/pages/wap/page/app/guide-rule-price.jsp", {200, {}, "<html><body>p</body></html>", "text/html"});
        // Needed by the tests in which a save meets a lapsed session: the log-in has to succeed
        // before the save can be repeated.
        server->scriptJson("/login", loginAnswer());
        server->scriptJson("/choiceManage/getTigs", ok(Value::array({tag("1", "美食"), tag("2", "拍照"), tag("3", "亲子")})));
        server->scriptJson("/choiceManage/getScenics",
                           ok(Value::object({{"scenics", Value::array({spot("s1", "浅草寺"), spot("s2", "晴空塔")})}})));
    }
    // Gives null when the top screen is of another type, so the result must be asserted before it
    // is used.
    template <class T>
    std::shared_ptr<T> topAs() {
        return std::dynamic_pointer_cast<T>(top());
    }
    // Goes from the choice sheet through the photo library and the cropper until the picture is
    // handed back. Both screens are looked up on the same presenter, and the clock moves one
    // second after each step so that one has gone and the next has come. A failed ASSERT leaves
    // only this helper; the calling test runs on.
    void pickPhoto(const ViewControllerPtr& presenter, uint8_t shade) {
        ASSERT_TRUE(driver.pressAlertButton("从相册中选择").ok);
        advance(1);
        auto picker = std::dynamic_pointer_cast<ImagePickerController>(presenter->presentedViewController());
        ASSERT_TRUE(picker);
        ASSERT_TRUE(picker->pick(Image::solid(300, 400, shade, 40, 90)));
        advance(1);
        auto cropper = std::dynamic_pointer_cast<ImageCropperViewController>(presenter->presentedViewController());
        ASSERT_TRUE(cropper);
        // The crop area is 7 to 6 in height against the width of the view: a view 300 points wide
        // gives a height of 350.
        EXPECT_DOUBLE_EQ(cropper->cropFrame().height(), presenter->view()->W() * 7 / 6);
        ASSERT_TRUE(cropper->finish());
        advance(1);
    }
    // The layout pass comes first so that the lookup sees cells for the current data. The result
    // is null if the cell is missing or of another type.
    std::shared_ptr<YTAttractionsCollectionViewCell> tile(const std::shared_ptr<CollectionView>& cv, int item) {
        cv->layoutIfNeeded();
        return std::dynamic_pointer_cast<YTAttractionsCollectionViewCell>(
            cv->cellForItemAtIndexPath(IndexPath::forRow(item, 0)));
    }
    // The add cell follows the pictures already on the server and the new ones, so its index is
    // the sum of both counts. With three kept and one new picture it is item 4.
    void addPicture(const std::shared_ptr<Editor>& e, uint8_t shade) {
        const int last = int(e->dispayUrlArray.size() + e->dispayArray.size());
        e->didSelectItemAtIndexPath(*e->dispayCollectionView, IndexPath::forRow(last, 0));
        pickPhoto(e, shade);
    }
    // The button's tag decides which list receives the row. The text goes through the alert's
    // field and its confirm button, so limits that stop the alert from opening make this helper
    // fail.
    void addRow(const std::shared_ptr<Editor>& e, int64_t buttonTag, const std::string& text) {
        auto button = e->view()->viewWithTag(buttonTag);
        ASSERT_TRUE(button);
        e->addHigCilck(button);
        auto alert = std::dynamic_pointer_cast<AlertView>(window->topAlert());
        ASSERT_TRUE(alert);
        auto field = alert->textFieldAtIndex(0);
        ASSERT_TRUE(field);
        // Clearing the field first matters for the empty case, where the paste is skipped and the
        // row must be really blank.
        field->setText("");
        if (!text.empty()) ASSERT_TRUE(driver.paste(text, field).ok);
        ASSERT_TRUE(driver.pressAlertButton("确定").ok);
        settle();
    }
    // Presses save and returns the last toast, which names the check that stopped it. Toasts are
    // cleared before, so an older message cannot be taken for the answer, and after, so later
    // expectations start from none. A save that shows no toast gives "(none)".
    std::string saveToast(const std::shared_ptr<Editor>& e) {
        toastsGone();
        e->PreservationClick(nullptr);
        auto shown = toasts();
        toastsGone();
        return shown.empty() ? "(none)" : shown.back();
    }
    // For a save that passes the checks: it asks in an alert first and is confirmed here. The
    // second round, after a short step of the clock, leaves room for a save that lapsed to be
    // repeated, so both attempts are in the server's log when this returns.
    void confirmSave(const std::shared_ptr<Editor>& e) {
        e->PreservationClick(nullptr);
        ASSERT_TRUE(window->topAlert());
        ASSERT_TRUE(driver.pressAlertButton("确定").ok);
        idle();
        advance(0.1);
        idle();
    }
    // A picture of the screen for a person to look at, when OFFERING_SHOTS names a folder.
    void shot(const std::string& name) {
        if (const char* dir = std::getenv("OFFERING_SHOTS")) driver.screenshot(std::string(dir) + "/" + name + ".png");
    }
    // The list page below the editor. It stays null in tests that push an editor or a picker
    // directly.
    std::shared_ptr<YTChoiceManagementViewController> manage;
};

// One continuous path in which the order counts. Each saveToast names the first item still
// missing, so a step must fill in just what the last message asked for; moving one changes the
// messages that follow.
TEST_F(LineEditor, AGuideCreatesALineThenEditsItAndALapsedSaveSendsNoPictureTwice) {
    manage = push(std::make_shared<YTChoiceManagementViewController>());
    auto page = server->requestsTo("/pages/wap/page/app/guide-manage-line.jsp");
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].queryParam("accid"), "42");
    ASSERT_TRUE(driver.tap(manage->nav_rightBtn).ok);
    settle();
    auto e = topAs<Editor>();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->titleLab->text(), "新增精选路线");
    EXPECT_EQ(e->tianshuLab->text(), "1");
    // At one day only plus is selected, and at ten days, further down, only minus is: the selected
    // state marks the direction that is still open.
    EXPECT_TRUE(e->plusBtn->isSelected());
    EXPECT_FALSE(e->minusBtn->isSelected());
    EXPECT_EQ(e->moneyTishiLab->text(), "请设置线路套餐价格算法");
    // The swipe back is refused, so it cannot go round the question that the back button asks
    // before leaving.
    EXPECT_FALSE(e->enablePanBack(*nav));

    // The nine checks, each passed in turn.
    EXPECT_EQ(saveToast(e), "请填写线路标题");
    // Twelve characters are pasted and the last two are cut. The limit counts characters, not
    // bytes: the ten that stay take 30 bytes in UTF-8.
    ASSERT_TRUE(driver.paste("东京下町一日深度漫步之旅", e->desTitetxt).ok);
    EXPECT_EQ(e->desTitetxt->text(), "东京下町一日深度漫步") << "ten characters";
    EXPECT_EQ(saveToast(e), "请填写线路描述");
    ASSERT_TRUE(driver.type("老街美食寺院一次走遍", e->descriptiontxt).ok);
    EXPECT_EQ(saveToast(e), "请添加封面图片");
    ASSERT_TRUE(driver.tap(e->coverBtn).ok);
    pickPhoto(e, 200);
    EXPECT_TRUE(e->coverBtn->isSelected());
    // The cover does not count toward the three display pictures, so three more are added after
    // it.
    EXPECT_EQ(saveToast(e), "线路展示的图片不少于3张");
    addPicture(e, 10);
    addPicture(e, 20);
    addPicture(e, 30);
    EXPECT_EQ(saveToast(e), "请添加行程亮点");
    addRow(e, Editor::kAddHighlight, "百年老店的天妇罗");
    // A blank highlight is accepted as a row of its own and is also sent as one in the save below.
    addRow(e, Editor::kAddHighlight, "");
    EXPECT_EQ(e->higArray, (std::vector<std::string>{"百年老店的天妇罗", ""}));
    EXPECT_EQ(saveToast(e), "请添加线路标签");

    // Tags: one from the pool, one custom; a tag offered and chosen shows once.
    e->addHigCilck(e->view()->viewWithTag(Editor::kAddTag));
    idle();
    settle();
    auto tags = topAs<YTBiaoQianViewController>();
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->quanArray.count(), 3u);
    // Offered tags carry view tags from 1000 upward in list order, so 1001 is the second of the
    // three.
    ASSERT_TRUE(driver.tap(tags->quanBiaoView->viewWithTag(1001)).ok);  // "拍照"
    EXPECT_EQ(e->biaoQianArray, Value::array({tag("2", "拍照")})) << "the editor follows while the picker is open";
    // The custom entry comes after the chosen tags and is numbered from 300: with one tag chosen
    // it is 301.
    ASSERT_TRUE(driver.tap(tags->addView->viewWithTag(301)).ok);  // "+自定义标签"
    settle();
    auto custom = topAs<YTAddBiaoQianViewController>();
    ASSERT_TRUE(custom);
    server->scriptJson("/choiceManage/addTig", ok(tag("9", "夜景")));
    ASSERT_TRUE(driver.paste("夜景", custom->desTitetxt).ok);
    ASSERT_TRUE(driver.tap(custom->nav_rightBtn).ok);
    idle();
    // The form closes by itself some time after its tag is stored; the clock has to pass that
    // delay before the top screen is checked.
    advance(1.2);
    settle();
    EXPECT_EQ(top(), tags);
    EXPECT_EQ(plainText(server->requestsTo("/choiceManage/addTig")[0])["user_id"].stringValue(), "42");
    EXPECT_EQ(e->biaoQianArray, Value::array({tag("2", "拍照"), tag("9", "夜景")}));
    nav->popViewControllerAnimated(false);
    settle();
    // Opening the picker again: the chosen tags are not offered again.
    e->addHigCilck(e->view()->viewWithTag(Editor::kAddTag));
    idle();
    settle();
    tags = topAs<YTBiaoQianViewController>();
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->quanArray, Value::array({tag("1", "美食"), tag("3", "亲子")}));
    nav->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(saveToast(e), "请添加景点");

    // Spots: a new spot from the form, then two marked.
    e->didSelectItemAtIndexPath(*e->jingdianCollectionView, IndexPath::forRow(0, 0));
    idle();
    settle();
    auto spots = topAs<YTJingDianViewController>();
    ASSERT_TRUE(spots);
    EXPECT_EQ(spots->dataArray.count(), 2u);
    // Two spots are listed as items 0 and 1, so item 2 is the cell behind them that opens the form
    // for a new spot.
    spots->didSelectItemAtIndexPath(*spots->jingDianCollectionView, IndexPath::forRow(2, 0));
    settle();
    auto form = topAs<YTAddJingDianViewController>();
    ASSERT_TRUE(form);
    // Ten characters are pasted and eight stay; the shortened name is also what reaches the server
    // as scenic_title.
    ASSERT_TRUE(driver.paste("上野公园赏樱胜地看花", form->nameTxt).ok);
    EXPECT_EQ(form->nameTxt->text(), "上野公园赏樱胜地") << "eight characters";
    // A tap beside the fields puts the keyboard away and the form back in place.
    form->touchesBegan({5, 300});
    advance(0.5);
    ASSERT_TRUE(driver.tap(form->photoBtn).ok);
    pickPhoto(form, 120);
    ASSERT_TRUE(driver.paste("春天的樱花", form->jieShaoTxtView).ok);
    EXPECT_EQ(form->jieShaoLab->text(), "");
    server->scriptJson("/fs/upload", ok(Value::object({{"file1", "spot.jpg"}})));
    server->scriptJson("/choiceManage/addScenic", ok(spot("s9", "上野公园")));
    ASSERT_TRUE(driver.tap(form->nav_rightBtn).ok);
    idle();
    advance(1.2);
    settle();
    EXPECT_EQ(top(), spots);
    auto addScenic = server->requestsTo("/choiceManage/addScenic");
    ASSERT_EQ(addScenic.size(), 1u);
    EXPECT_EQ(plainText(addScenic[0])["scenic_img"].stringValue(), "spot.jpg");
    EXPECT_EQ(plainText(addScenic[0])["scenic_title"].stringValue(), "上野公园赏樱胜地");
    ASSERT_EQ(spots->dataArray.count(), 3u);
    EXPECT_FALSE(spots->isMarked(spots->dataArray[2]));
    // The new spot is marked before the first one, and that order is kept: game_scenics below is
    // s9 then s1, not the order of the list.
    spots->didSelectItemAtIndexPath(*spots->jingDianCollectionView, IndexPath::forRow(2, 0));
    spots->didSelectItemAtIndexPath(*spots->jingDianCollectionView, IndexPath::forRow(0, 0));
    ASSERT_TRUE(driver.tap(spots->nav_rightBtn).ok);
    settle();
    EXPECT_EQ(top(), e);
    EXPECT_EQ(e->jingdianArray.count(), 2u);

    // Days and price rule.
    e->dayCilck(e->plusBtn);
    e->dayCilck(e->plusBtn);
    EXPECT_EQ(e->tianshuLab->text(), "3");
    EXPECT_EQ(saveToast(e), "请填写套餐价格算法");
    e->moneyCilck(nullptr);
    settle();
    auto price = topAs<YTGuide_PriceViewController>();
    ASSERT_TRUE(price);
    EXPECT_EQ(price->titleLab->text(), "线路套餐价格规则");
    const std::string rule = R"({"price":["900","1600"]})";
    // The address is a message from the page and not a place to load, so the navigation is refused
    // while its argument is still taken. The rule is percent-encoded because quotes, braces and
    // brackets would not fit into the address as they are.
    ASSERT_FALSE(driver.navigateWeb("objc://sendDataFromClient?/?" + percentEncode(rule)).allowed);
    settle();
    EXPECT_EQ(e->moneyTishiLab->text(), "已设置");
    EXPECT_EQ(saveToast(e), "请添加旅行需知");
    addRow(e, Editor::kAddNotice, "请穿舒适的鞋");

    // Upload then add.
    server->scriptJson("/fs/upload",
                       ok(Value::object({{"file1", "c.jpg"}, {"file2", "p1.jpg"}, {"file3", "p2.jpg"}, {"file4", "p3.jpg"}})));
    server->scriptJson("/choiceManage/addGame", ok(Value("")));
    // Drops the requests logged so far, among them the upload of the spot's photo, so the counts
    // below belong to this save alone. The answers scripted just above stay in force.
    server->clear();
    confirmSave(e);
    auto uploads = server->requestsTo("/fs/upload");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(uploads[0].part("file4") && !uploads[0].part("file5"));
    auto adds = server->requestsTo("/choiceManage/addGame");
    ASSERT_EQ(adds.size(), 1u);
    const Value args = plainText(adds[0]);
    EXPECT_EQ(args["user_id"].stringValue(), "42");
    EXPECT_EQ(args["game_title"].stringValue(), "东京下町一日深度漫步");
    EXPECT_EQ(args["cover_img"].stringValue(), "c.jpg");
    EXPECT_EQ(args["game_img"].stringValue(), "p1.jpg,p2.jpg,p3.jpg");
    EXPECT_EQ(args["game_day"].stringValue(), "3");
    // The field names do not match the editor's lists at first sight: notice carries the
    // highlights, and contain_pro carries the travel notices.
    EXPECT_EQ(args["notice"], Value::array({"百年老店的天妇罗", ""}));
    EXPECT_EQ(args["contain_pro"], Value::array({"请穿舒适的鞋"}));
    EXPECT_EQ(args["game_tigs"], Value::array({"2", "9"}));
    EXPECT_EQ(args["game_scenics"], Value::array({"s9", "s1"}));
    // The price rule travels as the same text the page handed over; it is not taken apart or
    // written anew.
    EXPECT_EQ(args["game_prices"].stringValue(), rule);
    // A new line has no id to send. The same argument holds 12 when the line is edited further
    // down.
    EXPECT_TRUE(args["game_id"].isNull());
    EXPECT_EQ(manage->webView->evaluatedScripts().back(), "WAP.guideManageLineLoad();");
    EXPECT_EQ(toasts(), std::vector<std::string>{"保存成功"});
    advance(1.0);
    settle();
    EXPECT_EQ(top(), manage);

    // Editing it again: loaded, saved straight away without pictures.
    const Value line = Value::object({{"name", "东京下町"},
                                      {"content", "老街漫步"},
                                      {"coverIMG", "http://pics/c.jpg"},
                                      {"showIMG", "http://pics/p1.jpg,http://pics/p2.jpg,http://pics/p3.jpg"},
                                      {"notice", R"(["天妇罗"])"},
                                      {"contain", R"(["舒适的鞋"])"},
                                      {"day", "10"},
                                      {"priceRule", rule}});
    server->scriptJson("/choiceManage/getLineInfo",
                       ok(Value::object({{"gameInfo", Value::array({line})},
                                         {"tigList", Value::array({tag("2", "拍照")})},
                                         {"scenicList", Value::array({spot("s1", "浅草寺")})}})));
    // lineid selects the line to load, and both values come back in the save, as game_id 12 and
    // status 1.
    ASSERT_FALSE(driver.navigateWeb("objc://sendDataFromClient?/?" +
                                    percentEncode(R"({"lineid":"12","status":"1"})")).allowed);
    idle();
    settle();
    auto again = topAs<Editor>();
    ASSERT_TRUE(again && again != e);
    EXPECT_EQ(again->titleLab->text(), "编辑精选线路");
    EXPECT_EQ(plainText(server->requestsTo("/choiceManage/getLineInfo")[0])["gameID"].stringValue(), "12");
    EXPECT_EQ(again->desTitetxt->text(), "东京下町");
    EXPECT_EQ(again->dispayUrlArray.size(), 3u);
    EXPECT_EQ(again->tianshuLab->text(), "10");
    EXPECT_FALSE(again->plusBtn->isSelected());
    EXPECT_TRUE(again->minusBtn->isSelected());
    EXPECT_EQ(again->moneyTishiLab->text(), "已设置");
    // Pictures already on the server do not count toward the five new ones.
    addPicture(again, 50);
    addPicture(again, 60);
    // Three kept and two new pictures put the add cell at item 5. The alert shows that a sixth
    // picture may still be added, as only two of them are new.
    again->didSelectItemAtIndexPath(*again->dispayCollectionView, IndexPath::forRow(5, 0));
    ASSERT_TRUE(window->topAlert());
    ASSERT_TRUE(driver.pressAlertButton("取消").ok);
    EXPECT_TRUE(toasts().empty());
    // One new picture only, then a lapsed save.
    ASSERT_TRUE(driver.tap(tile(again->dispayCollectionView, 4)->shanchuBtn).ok);
    EXPECT_EQ(again->dispayArray.size(), 1u);
    // The cover is unchanged and not sent again, so the single new picture travels as file1. The
    // two answers differ in the name, which lets the checks below tell which upload a save took
    // its name from.
    server->scriptSequence("/fs/upload", {{200, {}, ok(Value::object({{"file1", "n1.jpg"}})).toJson()},
                                          {200, {}, ok(Value::object({{"file1", "n2.jpg"}})).toJson()}});
    // The first save is answered as lapsed and the second is accepted. The repeat starts again
    // from the upload, hence two requests to each address.
    server->scriptSequence("/choiceManage/updateGame",
                           {{200, {}, failure("0107", "登录已失效")}, {200, {}, ok(Value("")).toJson()}});
    server->clear();
    confirmSave(again);
    auto updates = server->requestsTo("/choiceManage/updateGame");
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(server->requestsTo("/fs/upload").size(), 2u);
    // Kept pictures stay in front under their full addresses, and the newly stored name is added
    // at the end.
    EXPECT_EQ(plainText(updates[0])["game_img"].stringValue(),
              "http://pics/p1.jpg,http://pics/p2.jpg,http://pics/p3.jpg,n1.jpg");
    EXPECT_EQ(plainText(updates[1])["game_img"].stringValue(),
              "http://pics/p1.jpg,http://pics/p2.jpg,http://pics/p3.jpg,n2.jpg")
        << "the repeat sends the new picture once, under its new name";
    EXPECT_EQ(plainText(updates[1])["game_id"].stringValue(), "12");
    EXPECT_EQ(plainText(updates[1])["status"].stringValue(), "1");
    EXPECT_EQ(plainText(updates[1])["cover_img"].stringValue(), "http://pics/c.jpg");
}

TEST_F(LineEditor, TheListPageAnswersItsCallsAndOpensEditors) {
    manage = push(std::make_shared<YTChoiceManagementViewController>());
    EXPECT_EQ(manage->titleLab->text(), "精选管理");
    EXPECT_EQ(manage->nav_rightBtn->currentTitle(), "新增");
    // A toast cut at a further "://".
    ASSERT_FALSE(driver.navigateWeb("objc://showToast?/?" + percentEncode("已下架") + "://x").allowed);
    EXPECT_EQ(toasts(), std::vector<std::string>{"已下架"});
    toastsGone();
    // No separator: refused, nothing else.
    ASSERT_FALSE(driver.navigateWeb("objc://sendDataFromClient").allowed);
    EXPECT_EQ(top(), manage);
    // An argument that is no JSON object still opens the editor, as for a new line.
    ASSERT_FALSE(driver.navigateWeb("objc://sendDataFromClient?/?oops").allowed);
    settle();
    auto e = topAs<Editor>();
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->isEdit());
    EXPECT_EQ(e->titleLab->text(), "新增精选路线");
    // Without a line id there is nothing to load, so the server must not be asked.
    EXPECT_TRUE(server->requestsTo("/choiceManage/getLineInfo").empty());
    // getSession hands the page its session text as a script literal.
    nav->popViewControllerAnimated(false);
    settle();
    ASSERT_FALSE(driver.navigateWeb("objc://getSession?/?").allowed);
    // rfind with start position 0 can match only at the very beginning; a result of 0 therefore
    // means that the script starts with this call.
    EXPECT_EQ(manage->webView->evaluatedScripts().back().rfind("setSession('", 0), 0u);
}

// Tags are the same only when their records are equal whole; the editor takes
// the picker's list as it comes.
TEST_F(LineEditor, OnlyEqualRecordsAreTheSameTagAndTheEditorTakesThePickersList) {
    auto e = push(std::make_shared<Editor>());
    const Value marked = Value::object({{"tigID", "2"}, {"tigContent", "拍照"}, {"x", "1"}});
    // The tag with id 3 is handed in twice on purpose: the editor neither merges nor sorts, and
    // the save sends 2, 3, 3.
    e->biaoqianNotif(Value::object({{"biaoQian", Value::array({marked, tag("3", "亲子"), tag("3", "亲子")})}}));
    EXPECT_EQ(e->biaoQianArray, Value::array({marked, tag("3", "亲子"), tag("3", "亲子")}));
    EXPECT_EQ(e->saveArguments()["game_tigs"], Value::array({"2", "3", "3"}));
    e->addHigCilck(e->view()->viewWithTag(Editor::kAddTag));
    idle();
    settle();
    auto picker = topAs<YTBiaoQianViewController>();
    ASSERT_TRUE(picker);
    // The offered "拍照" differs from the chosen one by a key, so it is offered too.
    EXPECT_EQ(picker->quanArray, Value::array({tag("1", "美食"), tag("2", "拍照")}));
    shot("line_tags_equal_records");
}

// A tag the custom form made is taken whatever the choice holds: the limit
// was tested when the form opened.
TEST_F(LineEditor, ACustomTagFromTheFormHasNoLimit) {
    auto e = push(std::make_shared<Editor>());
    Value six = Value::array();
    // Ids 10 to 15 do not occur among the scripted tags, so all three of those are still offered.
    for (int i = 0; i < 6; ++i) six.push(tag(std::to_string(10 + i).c_str(), ("标签" + std::to_string(i)).c_str()));
    e->biaoqianNotif(Value::object({{"biaoQian", six}}));
    e->addHigCilck(e->view()->viewWithTag(Editor::kAddTag));
    idle();
    settle();
    auto picker = topAs<YTBiaoQianViewController>();
    ASSERT_TRUE(picker);
    // Six tags are chosen, so the custom entry is 300 plus 6. Six is still below the limit of
    // seven, and the form opens.
    ASSERT_TRUE(driver.tap(picker->addView->viewWithTag(306)).ok);  // "+自定义标签"
    settle();
    ASSERT_TRUE(topAs<YTAddBiaoQianViewController>());
    // Left without saving: the picker keeps listening.
    nav->popViewControllerAnimated(false);
    settle();
    ASSERT_TRUE(driver.tap(picker->quanBiaoView->viewWithTag(1000)).ok);  // "美食", the seventh
    EXPECT_EQ(e->biaoQianArray.count(), 7u);
    // The form's tag arrives now, equal to a chosen one.
    NotificationCenter::defaultCenter().post(YTAddBiaoQianViewController::kAddedNotification, tag("10", "标签0"));
    settle();
    EXPECT_EQ(e->biaoQianArray.count(), 8u);
    EXPECT_EQ(e->biaoQianArray[size_t(7)], tag("10", "标签0"));
    // addArray holds one entry more than the chosen tags: eight tags give nine.
    EXPECT_EQ(picker->addArray.count(), 9u);
    // An answer without a tag adds nothing; it came after the registration ended anyway.
    NotificationCenter::defaultCenter().post(YTAddBiaoQianViewController::kAddedNotification, Value::object());
    EXPECT_EQ(e->biaoQianArray.count(), 8u);
    shot("line_tags_custom_past_seven");
}

// Only new pictures count: five new ones stop the add cell, five kept ones do not.
TEST_F(LineEditor, TheAddCellCountsOnlyNewPictures) {
    auto e = push(std::make_shared<Editor>());
    for (int i = 0; i < 5; ++i) e->dispayUrlArray.push_back("http://pics/k" + std::to_string(i) + ".jpg");
    // The kept pictures were put into the array directly, so the collection view has to be told to
    // count its items again before the add cell is looked for.
    e->dispayCollectionView->reloadData();
    settle();
    for (int i = 0; i < 5; ++i) addPicture(e, uint8_t(40 + 10 * i));
    EXPECT_EQ(e->dispayArray.size(), 5u);
    EXPECT_TRUE(toasts().empty());
    // Five kept and five new pictures make item 10 the add cell. With five new ones the limit is
    // reached, so a toast comes in place of the choice sheet.
    e->didSelectItemAtIndexPath(*e->dispayCollectionView, IndexPath::forRow(10, 0));
    EXPECT_FALSE(window->topAlert());
    EXPECT_EQ(toasts(), std::vector<std::string>{"最多只能选择5张"});
    shot("line_pictures_ten");
}

TEST_F(LineEditor, TheAddTagButtonKeepsItsPictureAndTitleInsideItsBorder) {
    auto e = push(std::make_shared<Editor>());
    auto add = std::dynamic_pointer_cast<Button>(e->view()->viewWithTag(Editor::kAddTag));
    ASSERT_TRUE(add);
    add->layoutIfNeeded();
    EXPECT_EQ(add->frame().size, (Size{130, 40}));
    // The border runs about two points in from the edges: five points clear of it.
    const Rect picture = add->imageView()->frame(), title = add->titleLabel()->frame();
    EXPECT_GE(picture.minX(), 5);
    EXPECT_LE(title.maxX(), add->bounds().width() - 5);
    EXPECT_LE(picture.maxX(), title.minX());
    // Narrower than its text, the title shrinks to fit instead of losing its end.
    const Label& label = *add->titleLabel();
    // The width the title would need at its full font size. Only when that exceeds the frame must
    // shrinking be on, and the smallest allowed scale must be enough: 120 points at a scale of 0.5
    // would fit into 60.
    const double natural = textMeasurer().measure(label.text(), label.font, 0, 1, 0, false).width;
    if (natural > title.width()) {
        EXPECT_TRUE(label.adjustsFontSizeToFitWidth);
        EXPECT_LE(natural * label.minimumScaleFactor, title.width());
    }
}

TEST_F(LineEditor, RowsShowTheirNumberAndDeleteTheirOwnItem) {
    auto e = push(std::make_shared<Editor>());
    addRow(e, Editor::kAddNotice, "请带护照");
    addRow(e, Editor::kAddNotice, "请穿舒适的鞋");
    // Taken while two rows are shown; deleting one must lower the box by 40 points, or an empty
    // strip would stay behind.
    const double before = e->travelView->H();
    auto first = std::dynamic_pointer_cast<YTHigTableViewCell>(
        e->travelTableView->cellForRowAtIndexPath(IndexPath::forRow(0, 0)));
    ASSERT_TRUE(first);
    // The number is made from the row's position, so row 0 shows 1, and is not part of the stored
    // text.
    EXPECT_EQ(first->higLab->text(), "1、请带护照");
    e->travelShanChuCilck(first->shanchuBtn);
    EXPECT_EQ(e->travelArray, std::vector<std::string>{"请穿舒适的鞋"});
    EXPECT_EQ(e->travelView->H(), before - 40);
    // Seven at most: the eighth asks for nothing.
    for (int i = 0; i < 6; ++i) addRow(e, Editor::kAddNotice, "需知");
    e->addHigCilck(e->view()->viewWithTag(Editor::kAddNotice));
    EXPECT_FALSE(window->topAlert());
    EXPECT_EQ(toasts(), std::vector<std::string>{"旅行需知最多只能添加7条"});
}

TEST_F(LineEditor, TheBackButtonAsksAndTheTagPickerStopsAtSeven) {
    auto e = push(std::make_shared<Editor>());
    ASSERT_TRUE(driver.tap(e->nav_leftBtn).ok);
    ASSERT_TRUE(window->topAlert());
    ASSERT_TRUE(driver.pressAlertButton("取消").ok);
    EXPECT_EQ(top(), e);

    auto picker = std::make_shared<YTBiaoQianViewController>();
    Value seven = Value::array();
    for (int i = 0; i < 7; ++i) seven.push(tag(std::to_string(10 + i).c_str(), ("标签" + std::to_string(i)).c_str()));
    // The choice is handed over before the push, so the picker is already full when its tags are
    // first shown.
    picker->addArray = seven;
    push(picker);
    idle();
    settle();
    // This tag would be the eighth, so it is refused with a toast.
    ASSERT_TRUE(driver.tap(picker->quanBiaoView->viewWithTag(1000)).ok);
    EXPECT_EQ(toasts(), std::vector<std::string>{"标签最多只能选择7条"});
    // Seven tags and the one extra entry make eight; nine would mean that the refused tag had been
    // added.
    EXPECT_EQ(picker->addArray.count(), 8u);
}

}  // namespace

namespace {

// Adds nothing to LineEditor: the same scripts and helpers serve the spot picker and its form
// under a suite name of their own.
class SpotForms : public LineEditor {};

TEST_F(SpotForms, MarksFollowTheIdsAndANewSpotJoinsUnmarked) {
    auto picker = std::make_shared<YTJingDianViewController>();
    // Handed in with other keys than the server's record: still marked by its id.
    picker->xuanZhongArray = Value::array({Value::object({{"scenicID", "s2"}, {"old", "1"}})});
    push(picker);
    idle();
    settle();
    ASSERT_EQ(picker->dataArray.count(), 2u);
    EXPECT_FALSE(picker->isMarked(picker->dataArray[0]));
    EXPECT_TRUE(picker->isMarked(picker->dataArray[1]));
    auto cv = picker->jingDianCollectionView;
    // Three taps on the first spot mark it, unmark it and mark it again. It ends up behind s2,
    // which was marked from the start.
    for (int i = 0; i < 3; ++i) picker->didSelectItemAtIndexPath(*cv, IndexPath::forRow(0, 0));
    ASSERT_EQ(picker->xuanZhongArray.count(), 2u);
    EXPECT_EQ(picker->xuanZhongArray[1]["scenicID"].stringValue(), "s1") << "marked again: once, at the end";

    // Collects each choice the picker announces, so that the end of the test can check both its
    // content and that there was only one.
    std::vector<Value> posted;
    auto observer = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(observer, YTJingDianViewController::kChosenNotification,
                                                    [&](const Notification& n) { posted.push_back(n.userInfo); });
    // The form opened twice, left once: the new spot still arrives once.
    picker->didSelectItemAtIndexPath(*cv, IndexPath::forRow(2, 0));
    settle();
    nav->popViewControllerAnimated(false);
    settle();
    picker->didSelectItemAtIndexPath(*picker->jingDianCollectionView, IndexPath::forRow(2, 0));
    settle();
    auto form = topAs<YTAddJingDianViewController>();
    ASSERT_TRUE(form);
    // The form checks the name, then the photo, then the introduction, and stops at the first one
    // missing. Each message below is therefore followed by filling in just that item.
    form->PreservationClick(nullptr);
    EXPECT_EQ(toasts(), std::vector<std::string>{"请填写景点名称"});
    toastsGone();
    ASSERT_TRUE(driver.paste("上野公园", form->nameTxt).ok);
    form->PreservationClick(nullptr);
    EXPECT_EQ(toasts(), std::vector<std::string>{"请添加景点照片"});
    toastsGone();
    form->touchesBegan({5, 300});
    // Gives the form time to move back after the keyboard has gone, so that the tap meets the
    // photo button.
    advance(0.5);
    ASSERT_TRUE(driver.tap(form->photoBtn).ok);
    pickPhoto(form, 77);
    form->PreservationClick(nullptr);
    EXPECT_EQ(toasts(), std::vector<std::string>{"请填写景点介绍"});
    toastsGone();
    ASSERT_TRUE(driver.paste(std::string(300, 'a'), form->jieShaoTxtView).ok);
    // 300 letters are pasted and 240 stay. Each letter is one byte, so the byte length of the text
    // equals the number of characters here.
    EXPECT_EQ(form->jieShaoTxtView->text().size(), 240u);
    // A lapsed session on the save: the photo is uploaded again, then the spot stored.
    server->scriptSequence("/fs/upload", {{200, {}, ok(Value::object({{"file1", "a.jpg"}})).toJson()},
                                          {200, {}, ok(Value::object({{"file1", "b.jpg"}})).toJson()}});
    server->scriptSequence("/choiceManage/addScenic",
                           {{200, {}, failure("0107", "登录已失效")}, {200, {}, ok(spot("s7", "上野公园")).toJson()}});
    form->PreservationClick(nullptr);
    idle();
    advance(0.1);
    idle();
    auto stores = server->requestsTo("/choiceManage/addScenic");
    ASSERT_EQ(stores.size(), 2u);
    // b.jpg is the name from the second upload: the repeated save must not fall back on a.jpg from
    // the attempt that lapsed.
    EXPECT_EQ(plainText(stores[1])["scenic_img"].stringValue(), "b.jpg");
    EXPECT_EQ(server->requestsTo("/fs/upload").size(), 2u);
    advance(1.2);
    settle();
    EXPECT_EQ(top(), picker);
    ASSERT_EQ(picker->dataArray.count(), 3u);
    EXPECT_FALSE(picker->isMarked(picker->dataArray[2]));
    ASSERT_TRUE(driver.tap(picker->nav_rightBtn).ok);
    ASSERT_EQ(posted.size(), 1u);
    // The two marked spots are s2 and s1. The new one is in the list but unmarked, so it is not
    // handed over.
    EXPECT_EQ(posted[0]["jingdian"].count(), 2u);
}

}  // namespace

namespace {

TEST_F(SpotForms, TheKeyboardLiftsOnlyTheIntroductionAndTheHintFollowsTheText) {
    auto form = push(std::make_shared<YTAddJingDianViewController>());
    ASSERT_TRUE(driver.tap(form->nameTxt).ok);
    advance(0.5);
    EXPECT_EQ(form->scrollView->contentOffset().y, 0) << "the name stays in sight";
    // Without the keyboard the height is the view's less 64, as the last check of this test shows;
    // with the keyboard up it must be smaller.
    EXPECT_LT(form->scrollView->H(), form->view()->H() - 64);
    form->touchesBegan({5, 300});
    advance(0.5);
    ASSERT_TRUE(driver.tap(form->jieShaoTxtView).ok);
    advance(0.5);
    // Unlike the name, the introduction is lifted by 140 points while it is being edited.
    EXPECT_EQ(form->scrollView->contentOffset().y, 140);
    EXPECT_EQ(form->jieShaoLab->text(), "请编辑景点介绍(240字以内)");
    ASSERT_TRUE(driver.type("a", form->jieShaoTxtView).ok);
    EXPECT_EQ(form->jieShaoLab->text(), "");
    // Return gives up the keyboard and adds no line break.
    ASSERT_TRUE(driver.type("\n", form->jieShaoTxtView).ok);
    advance(0.5);
    EXPECT_EQ(form->jieShaoTxtView->text(), "a");
    // Once the keyboard has gone, both the offset and the height must be back at their first
    // values, or the form would stay shifted or cut short.
    EXPECT_EQ(form->scrollView->contentOffset().y, 0);
    EXPECT_EQ(form->scrollView->H(), form->view()->H() - 64);
}

}  // namespace
