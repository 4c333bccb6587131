// Free-travel lines: the server's list page and its calls, and the editor's
// days, rows, checks and saves.

#include "earlier/guide/EarlierGuideFixture.h"
#include "earlier/guide_centre/YTFreeManagementViewController.h"
#include "earlier/guide_centre/YTFree_IncreaseViewController.h"
#include "guide/YTGuide_PriceViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"
#include "screenkit/YTFormulateTripTableViewCell.h"

using namespace plat;
using Editor = earlier::YTFree_IncreaseViewController;

namespace {

// Shared ground for the tests on free-travel lines. The helpers below act through the screen as a
// user would. The tests then read the editor's public fields, the last toast, the open alert and
// the requests the scripted server received. dataArray is the editor's model: one list per day,
// one string per item, shown as one table section per day and one row per item.
class FreeTravelLines : public earliertest::EarlierGuideTest {
protected:
    // The server belongs to the base fixture, so the base set-up comes first. The list page is
    // scripted here for the whole suite because the list screen requests it when it opens and
    // again after a save.
    void SetUp() override {
        EarlierGuideTest::SetUp();
        server->script("/arealine/guide/all/list", {200, {}, "<html><body>lines</body></html>", "text/html"});
    }
    static std::string bridge(const std::string& command, const std::string& argument) {
        return "objc://" + command + "?/?" + percentEncode(argument);
    }
    std::shared_ptr<Editor> newEditor() {
        auto e = open<Editor>("YTFree_IncreaseViewController");
        return e;
    }
    // Gives the cell for one item, or null when the table has none for that place or it is of
    // another type. The layout pass comes first so that rows just added or deleted are counted.
    // Callers should scroll to the row beforehand, because a table keeps cells just for rows in
    // view.
    std::shared_ptr<YTFormulateTripTableViewCell> row(const std::shared_ptr<Editor>& e, int section, int r) {
        e->tableView->layoutIfNeeded();
        return std::dynamic_pointer_cast<YTFormulateTripTableViewCell>(e->tableView->cellForRowAtIndexPath(IndexPath::forRow(r, section)));
    }
    // Puts text into an item's own text view, so the editor's limits and its copying into
    // dataArray run as for a user. The assertion ends this helper and not the calling test, which
    // goes on with its next step after a failure here.
    void typeItem(const std::shared_ptr<Editor>& e, int section, int r, const std::string& text) {
        e->tableView->scrollToRowAtIndexPath(IndexPath::forRow(r, section), TableViewScrollPosition::Middle, false);
        auto c = row(e, section, r);
        ASSERT_TRUE(c);
        driver.paste(text, c->txtView);
    }
    // One button serves both purposes, and its state decides which: unselected, as on a day's last
    // row, it adds a row; selected, it deletes its own. The caller therefore has to know which row
    // is last before pressing.
    void pressRowButton(const std::shared_ptr<Editor>& e, int section, int r) {
        e->tableView->scrollToRowAtIndexPath(IndexPath::forRow(r, section), TableViewScrollPosition::Middle, false);
        auto c = row(e, section, r);
        ASSERT_TRUE(c);
        ASSERT_TRUE(driver.tap(c->addDeleteBtn).ok);
        advance(0);
    }
    // Hands the rule straight to the handler the price page's answer ends in, with "json" as its
    // sole key. That spares the save tests the trip through the price page, which has a test of
    // its own further down.
    void setPrice(const std::shared_ptr<Editor>& e, const std::string& rule) {
        e->moneyNotif(Value::object({{"json", rule}}));
    }
    // Taps the save button and no more. The tap ends either in a toast naming the failed check or
    // in a confirmation alert; the request goes out after "确定" is pressed, so tests that expect
    // one press it themselves.
    void save(const std::shared_ptr<Editor>& e) {
        ASSERT_TRUE(driver.tap(e->nav_rightBtn).ok);
        advance(0);
    }
};

TEST_F(FreeTravelLines, ListPageCallsOpenTheEditorAndASaveReloadsIt) {
    signIn("a&b=1");
    auto list = open<earlier::YTFreeManagementViewController>("YTFreeManagementViewController");
    ASSERT_TRUE(list);
    idle();
    auto pages = sent("/arealine/guide/all/list");
    ASSERT_GE(pages.size(), 1u);
    // The uid stays one value of the address.
    EXPECT_EQ(pages[0].queryParam("guide_uid"), "a&b=1");
    // Unescaped, "a&b=1" would split into guide_uid=a and a second parameter b=1. Counting the
    // parameters catches that even if the first value happened to look right.
    EXPECT_EQ(pages[0].queryParams.size(), 1u);

    auto r = driver.navigateWeb(bridge("showToast", "已删除"));
    // A bridge call is an order to the app and not a place to go, so the navigation is refused
    // while the command is still carried out. The toast shows that the argument was decoded again.
    EXPECT_FALSE(r.allowed);
    EXPECT_EQ(lastToast(), "已删除");
    toastsGone();
    // Other addresses load as links do.
    EXPECT_TRUE(driver.navigateWeb(server->url("/arealine/guide/all/list?guide_uid=x")).allowed);

    // An argument with "://" is cut there.
    server->scriptJson("/arealine/detail", ok(Value::object()));
    ASSERT_FALSE(driver.navigateWeb("objc://sendDataFromClient?/?37://x").allowed);
    settle();
    auto editor = std::dynamic_pointer_cast<Editor>(top());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->freeID, "37");
    auto detail = sent("/arealine/detail");
    ASSERT_EQ(detail.size(), 1u);
    EXPECT_EQ(detail[0].queryParam("line_id"), "37");

    // Leaving without saving: no reload.
    const size_t loads = sent("/arealine/guide/all/list").size();
    // Popping through the navigation controller passes by the question the editor's back button
    // asks. The number of loads was taken just before, so a reload caused by merely coming back
    // would show as a difference.
    nav->popViewControllerAnimated(false);
    settle();
    idle();
    EXPECT_EQ(sent("/arealine/guide/all/list").size(), loads);
    // A new line saved: the page loads again.
    ASSERT_TRUE(driver.tap(list->nav_rightBtn).ok);
    settle();
    auto fresh = std::dynamic_pointer_cast<Editor>(top());
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->freeID.empty());
    // Posts by hand what a finished save posts, with the open editor as the sender. The editor is
    // not popped in between, so the one extra load must come from the notification and not from
    // the list appearing again.
    NotificationCenter::defaultCenter().post(Editor::kSavedNotification, Value(), Value(), fresh);
    idle();
    settle();
    EXPECT_EQ(sent("/arealine/guide/all/list").size(), loads + 1);
}

TEST_F(FreeTravelLines, BridgeCallsOfAnotherSiteAreRefusedAndIgnored) {
    auto list = open<earlier::YTFreeManagementViewController>("YTFreeManagementViewController");
    ASSERT_TRUE(list);
    idle();
    // The same server under another name is another site.
    server->script("/elsewhere", {200, {}, "<html><body>elsewhere</body></html>", "text/html"});
    // Address and port lead to the same test server, and just the host name differs. This shows
    // that the name in the address counts, not which machine answers.
    list->loadAddress("http://localhost:" + std::to_string(server->port()) + "/elsewhere");
    idle();
    settle();
    auto r = driver.navigateWeb(bridge("sendDataFromClient", "37"));
    // Two things are checked: the address is not loaded, and the command has no effect. On the
    // list's own page the same command opens an editor; here the list has to stay on top.
    EXPECT_FALSE(r.allowed);
    settle();
    EXPECT_EQ(top(), list);
}

TEST_F(FreeTravelLines, TitleSummaryAndItemsKeepTheirLimits) {
    auto e = newEditor();
    ASSERT_TRUE(e);
    driver.type(std::string(16, 't'), e->ZYXtitleTxt);
    // Text over the limit is cut and not rejected: 16 typed characters leave 15 in the title, 600
    // pasted ones leave 500 in the summary, and 100 leave 70 in an item.
    EXPECT_EQ(e->ZYXtitleTxt->text(), std::string(15, 't'));
    driver.paste(std::string(600, 's'), e->jieShaoTxtView);
    EXPECT_EQ(e->jieShaoTxtView->textLength(), 500u);
    EXPECT_EQ(e->jieShaoLab->text(), "");
    typeItem(e, 0, 0, std::string(100, 'i'));
    EXPECT_EQ(e->dataArray[0][0], std::string(70, 'i'));
    // The item is already at its limit of 70, so a line break must not become character 71 in the
    // model.
    driver.type("\n", row(e, 0, 0)->txtView);
    EXPECT_EQ(e->dataArray[0][0].size(), 70u);
}

TEST_F(FreeTravelLines, RowsAndDaysFollowTheirRules) {
    auto e = newEditor();
    ASSERT_TRUE(e);
    ASSERT_EQ(e->dataArray.size(), 1u);
    EXPECT_FALSE(row(e, 0, 0)->addDeleteBtn->isSelected());
    // The single row of a new line is still empty, so adding another is refused with a toast. A
    // day thus cannot gather blank rows by repeated presses.
    pressRowButton(e, 0, 0);
    EXPECT_EQ(lastToast(), "请输入添加的内容");
    toastsGone();
    // Each round fills the last row and presses its button, which adds the next one. Nine rounds
    // turn the one starting row into ten, with the tenth still empty.
    for (int i = 0; i < 9; ++i) {
        typeItem(e, 0, i, "item" + std::to_string(i));
        pressRowButton(e, 0, i);
    }
    ASSERT_EQ(e->dataArray[0].size(), 10u);
    EXPECT_EQ(e->dataArray[0][8], "item8");
    EXPECT_TRUE(row(e, 0, 8)->addDeleteBtn->isSelected());
    EXPECT_FALSE(row(e, 0, 9)->addDeleteBtn->isSelected());
    // The tenth row is filled first. Left empty, the press would be refused for the missing text
    // and would say nothing about the limit of ten.
    typeItem(e, 0, 9, "last");
    pressRowButton(e, 0, 9);
    EXPECT_EQ(lastToast(), "每天行程最多10条");
    toastsGone();
    // Row 3 is not the last, so its button deletes. "item3" goes, the later items move up by one,
    // "item4" lands at index 3, and ten rows become nine.
    pressRowButton(e, 0, 3);  // delete
    EXPECT_EQ(e->dataArray[0].size(), 9u);
    EXPECT_EQ(e->dataArray[0][3], "item4");

    // For the day buttons, selected means that the step is possible. With one day, adding is open
    // and removing is not, and the press below leaves the count at 1.
    EXPECT_TRUE(e->addDayBtn->isSelected());
    EXPECT_FALSE(e->removeDayBtn->isSelected());
    ASSERT_TRUE(press(e->removeDayBtn));
    EXPECT_EQ(e->indexDay, 1);
    // Nine presses, for days 2 to 10, reach the upper limit. The add button then loses its
    // selected state, and one more press changes neither the count nor the data.
    for (int d = 2; d <= 10; ++d) ASSERT_TRUE(press(e->addDayBtn));
    EXPECT_EQ(e->indexDay, 10);
    EXPECT_EQ(e->tianshuLab->text(), "10");
    EXPECT_FALSE(e->addDayBtn->isSelected());
    ASSERT_TRUE(press(e->addDayBtn));
    EXPECT_EQ(e->dataArray.size(), 10u);
    typeItem(e, 9, 0, "day ten");
    // Removing takes the last day away at once, even though an item has been written in it. Model
    // and label both go from 10 to 9.
    ASSERT_TRUE(press(e->removeDayBtn));
    EXPECT_EQ(e->dataArray.size(), 9u);
    EXPECT_EQ(e->tianshuLab->text(), "9");
}

TEST_F(FreeTravelLines, SaveChecksRunInOrderAndANewLineGoesToAdd) {
    auto e = newEditor();
    ASSERT_TRUE(e);
    struct Step {
        std::function<void()> fill;
        const char* toast;
    };
    // The checks stop at the first failure, so each save below shows one toast, in the order
    // title, summary, items, price. Each step mends just the fault last reported; changing the
    // order of the checks breaks this test.
    save(e);
    EXPECT_EQ(lastToast(), "请输入自由行标题");
    toastsGone();
    driver.type(" ", e->ZYXtitleTxt);  // blanks pass: only empty is refused
    save(e);
    EXPECT_EQ(lastToast(), "请输入线路缩略");
    toastsGone();
    driver.paste("东京-京都", e->jieShaoTxtView);
    typeItem(e, 0, 0, "浅草寺");
    // Adds a second, empty row to the day. One blank item is enough to stop the save, even beside
    // a filled one.
    pressRowButton(e, 0, 0);
    save(e);
    EXPECT_EQ(lastToast(), "行程不能为空");
    toastsGone();
    typeItem(e, 0, 1, "上野");
    save(e);
    EXPECT_EQ(lastToast(), "请填写服务价格");
    toastsGone();
    const std::string rule = R"({"price":["100.00","180.00"],"unit":"人"})";
    setPrice(e, rule);
    EXPECT_EQ(e->moneyTishiLab->text(), "已设置");

    int saved = 0;
    auto counter = std::make_shared<int>(0);
    // The shared pointer serves just as the observer's identity, and its number is not read. The
    // count is kept in saved, which the callback holds by reference.
    NotificationCenter::defaultCenter().addObserver(counter, Editor::kSavedNotification, [&saved](const Notification&) { ++saved; });
    server->scriptJson("/arealine/add", ok(Value("")));
    save(e);
    ASSERT_TRUE(window->topAlert());
    EXPECT_EQ(window->topAlert()->alertMessage(), "确认提交吗？");
    shot("line_save_confirm");
    ASSERT_TRUE(driver.pressAlertButton("确定").ok);
    idle();
    auto adds = sent("/arealine/add");
    ASSERT_EQ(adds.size(), 1u);
    const Value args = plainText(adds[0]);
    // The missing id is what marks a new line. An edited line sends line_id and goes to the update
    // address instead.
    EXPECT_FALSE(args.has("line_id"));
    EXPECT_EQ(args["day"].stringValue(), "1");
    ASSERT_TRUE(args["line_detail"].isArray());
    // The days travel as a real nested array, one inner list per day, while the price stays the
    // very text that was set.
    EXPECT_EQ(args["line_detail"].toJson(), R"([["浅草寺","上野"]])");
    EXPECT_EQ(args["price"].stringValue(), rule);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(lastToast(), "保存成功");
    // The success toast is checked while the clock stands still. Time is then moved on before the
    // editor is expected to have closed and given way to the root page.
    advance(1);
    settle();
    EXPECT_EQ(top(), root);
}

TEST_F(FreeTravelLines, AnEditedLineLoadsItsDaysAndGoesToUpdateWithItsPriceUnchanged) {
    // The escaped quotes and the extra "note" key are there on purpose: reading the rule and
    // writing it anew, or escaping it twice, could alter the text. It arrives as "setprice" and
    // must leave unchanged as "price".
    const std::string rule = R"({"price":["100.00"],"note":"a \"quoted\" text"})";
    server->scriptJson("/arealine/detail", ok(Value::object({{"line_title", "东京三日"},
                                                              {"line_content", "浅草-上野"},
                                                              {"day", "10"},
                                                              {"line_detail", R"([["a","b"],["c"],["d"],["e"],["f"],["g"],["h"],["i"],["j"],["k"]])"},
                                                              {"setprice", rule}})));
    auto e = open<Editor>("YTFree_IncreaseViewController", Value::object({{"freeID", "37"}}));
    ASSERT_TRUE(e);
    idle();
    EXPECT_EQ(e->titleLab->text(), "编辑自由行");
    EXPECT_EQ(e->ZYXtitleTxt->text(), "东京三日");
    EXPECT_EQ(e->indexDay, 10);
    EXPECT_FALSE(e->addDayBtn->isSelected());
    EXPECT_TRUE(e->removeDayBtn->isSelected());
    EXPECT_EQ(e->moneyTishiLab->text(), "已设置");
    ASSERT_EQ(e->dataArray.size(), 10u);
    EXPECT_EQ(e->dataArray[0], (std::vector<std::string>{"a", "b"}));

    // The first answer says that the login has lapsed. The app is expected to sign in again and
    // repeat the save by itself, so one confirmation leads to two requests.
    server->scriptSequence("/arealine/update", {{200, {}, failure("0107", "登录失效")}, {200, {}, ok(Value("")).toJson()}});
    server->scriptJson("/login", loginAnswer());
    save(e);
    ASSERT_TRUE(driver.pressAlertButton("确定").ok);
    idle();
    idle();
    auto updates = sent("/arealine/update");
    ASSERT_EQ(updates.size(), 2u);
    // The second request is the one examined, since the repeat after the new login must carry the
    // id, the price and all ten days just as the first did.
    const Value args = plainText(updates[1]);
    EXPECT_EQ(args["line_id"].stringValue(), "37");
    EXPECT_EQ(args["price"].stringValue(), rule);
    EXPECT_EQ(args["line_detail"].count(), 10u);
}

// The count is the line's own "day"; every day it holds is shown and saved
// again, none cut and none made up.
TEST_F(FreeTravelLines, AnEditedLineKeepsEveryDayItHoldsBesideItsOwnCount) {
    // One detail as the server gives it and what must come of it. day varies between text and
    // number, count is the expected indexDay, and days and sentDetail are the lists as held and as
    // sent back. In each case the count and the number of lists differ: 2 with three lists, or 1
    // with twelve.
    struct Case {
        Value day;
        std::string detail;
        int count;
        std::vector<std::vector<std::string>> days;
        std::string sentDetail;
    };
    const std::vector<Case> cases = {
        {Value("2"), R"([["a"],["b","c"],["d"]])", 2, {{"a"}, {"b", "c"}, {"d"}}, R"([["a"],["b","c"],["d"]])"},
        {Value(3), R"([["a"],["b"]])", 3, {{"a"}, {"b"}}, R"([["a"],["b"]])"},
        {Value("10"), R"([["a"]])", 10, {{"a"}}, R"([["a"]])"},
        {Value(1), R"([["a"],["b"],["c"],["d"],["e"],["f"],["g"],["h"],["i"],["j"],["k"],["l"]])", 1,
         {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}, {"g"}, {"h"}, {"i"}, {"j"}, {"k"}, {"l"}},
         R"([["a"],["b"],["c"],["d"],["e"],["f"],["g"],["h"],["i"],["j"],["k"],["l"]])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        // Each round expects exactly one update, so requests from the round before must not be
        // counted.
        server->clear();
        server->scriptJson("/arealine/detail", ok(Value::object({{"line_title", "东京"},
                                                                  {"line_content", "浅草-上野"},
                                                                  {"day", c.day},
                                                                  {"line_detail", c.detail},
                                                                  {"setprice", "{}"}})));
        auto e = open<Editor>("YTFree_IncreaseViewController", Value::object({{"freeID", "37"}}));
        ASSERT_TRUE(e);
        idle();
        EXPECT_EQ(e->indexDay, c.count);
        EXPECT_EQ(e->tianshuLab->text(), std::to_string(c.count));
        // The buttons follow the count and not the lists held. With a count of 1 and twelve lists,
        // adding is open and removing is closed, while the table still shows twelve sections.
        EXPECT_EQ(e->addDayBtn->isSelected(), c.count < 10);
        EXPECT_EQ(e->removeDayBtn->isSelected(), c.count > 1);
        EXPECT_EQ(e->dataArray, c.days);
        EXPECT_EQ(e->tableView->numberOfSections(), static_cast<int>(c.days.size()));
        if (c.days.size() == 3) shot("line_more_days_than_count");
        server->scriptJson("/arealine/update", ok(Value("")));
        save(e);
        // On failure the last toast is printed, which tells which check stopped the save.
        ASSERT_TRUE(window->topAlert()) << lastToast();
        ASSERT_TRUE(driver.pressAlertButton("确定").ok);
        idle();
        auto updates = sent("/arealine/update");
        ASSERT_EQ(updates.size(), 1u);
        const Value args = plainText(updates[0]);
        // The two values go back independently: the count as loaded, the lists as loaded. With
        // "10" and one list, the request says 10 and holds one list, with no blank days filled in.
        EXPECT_EQ(args["day"].stringValue(), std::to_string(c.count));
        EXPECT_EQ(args["line_detail"].toJson(), c.sentDetail);
        advance(1);
        settle();
        toastsGone();
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// A day the line holds without items is kept, with one row to write in.
TEST_F(FreeTravelLines, AnEmptyDayOfALineIsKeptWithARowToWriteIn) {
    server->scriptJson("/arealine/detail", ok(Value::object({{"line_title", "东京"},
                                                              {"line_content", "浅草"},
                                                              {"day", "2"},
                                                              {"line_detail", R"([["a"],[]])"},
                                                              {"setprice", "{}"}})));
    auto e = open<Editor>("YTFree_IncreaseViewController", Value::object({{"freeID", "37"}}));
    ASSERT_TRUE(e);
    idle();
    // The empty list becomes a list with one empty string, because a day without rows would give
    // the user nothing to type into.
    EXPECT_EQ(e->dataArray, (std::vector<std::vector<std::string>>{{"a"}, {""}}));
    // The added row counts like any blank item, so the line cannot be saved until something is
    // written there.
    save(e);
    EXPECT_EQ(lastToast(), "行程不能为空");
    toastsGone();
    typeItem(e, 1, 0, "b");
    server->scriptJson("/arealine/update", ok(Value("")));
    save(e);
    ASSERT_TRUE(driver.pressAlertButton("确定").ok);
    idle();
    ASSERT_EQ(sent("/arealine/update").size(), 1u);
    EXPECT_EQ(plainText(sent("/arealine/update")[0])["line_detail"].toJson(), R"([["a"],["b"]])");
}

// A detail the editor cannot hold whole is refused, never cut to fit: its
// line cannot be saved over from here.
TEST_F(FreeTravelLines, ADetailWithAnUnusableCountOrDaysIsRefusedAndNeverSavedOver) {
    // The first six cases have a bad count with good days, the last six a good count with bad
    // days, so each has one cause. The count must lie between 1 and 10. The sixth, 2^40 + 2, would
    // turn into a valid 2 if cut to 32 bits. The last one gives the days as a real array where the
    // editor expects JSON text.
    const std::vector<std::pair<Value, Value>> cases = {
        {Value("0"), Value(R"([["a"]])")},
        {Value(11), Value(R"([["a"]])")},
        {Value("-1"), Value(R"([["a"]])")},
        {Value("abc"), Value(R"([["a"]])")},
        {Value(), Value(R"([["a"]])")},
        {Value(int64_t(1) << 40 | 2), Value(R"([["a"],["b"]])")},
        {Value("2"), Value("not json")},
        {Value("2"), Value("[]")},
        {Value("2"), Value(R"({"a":1})")},
        {Value("2"), Value(R"([["a"],"b"])")},
        {Value("2"), Value(R"([["a"],[{"x":1}]])")},
        {Value("1"), Value::array({Value::array({"a"})})},
    };
    for (const auto& [day, detail] : cases) {
        SCOPED_TRACE(day.toJson() + " " + detail.toJson());
        server->clear();
        server->scriptJson("/arealine/detail", ok(Value::object({{"line_title", "东京"},
                                                                  {"line_content", "浅草"},
                                                                  {"day", day},
                                                                  {"line_detail", detail},
                                                                  {"setprice", "{}"}})));
        auto e = open<Editor>("YTFree_IncreaseViewController", Value::object({{"freeID", "37"}}));
        ASSERT_TRUE(e);
        idle();
        EXPECT_EQ(lastToast(), "数据异常");
        EXPECT_TRUE(e->dataArray.empty());
        // The title in the answer was usable, yet it is not shown. A refused detail leaves no part
        // of itself in the editor.
        EXPECT_EQ(e->ZYXtitleTxt->text(), "");
        toastsGone();
        // Title, summary and price are filled in so that none of their checks can be what stops
        // the save. What remains is the detail that was not taken over.
        driver.type("新标题", e->ZYXtitleTxt);
        driver.paste("摘要", e->jieShaoTxtView);
        setPrice(e, R"({"price":["1.00"]})");
        save(e);
        idle();
        EXPECT_FALSE(window->topAlert());
        EXPECT_TRUE(sent("/arealine/update").empty());
        toastsGone();
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(FreeTravelLines, AFailedDetailLoadNeverLetsASaveWipeTheLine) {
    server->scriptJson("/arealine/detail", Value::object({{"errCode", "0500"}, {"msg", "服务器繁忙"}}));
    auto e = open<Editor>("YTFree_IncreaseViewController", Value::object({{"freeID", "37"}}));
    ASSERT_TRUE(e);
    idle();
    EXPECT_EQ(lastToast(), "服务器繁忙");
    shot("line_detail_failed");
    toastsGone();
    // After a failed load there is no day at all, unlike in a new line, which starts with one
    // blank row. A save from this state would replace the stored days with nothing.
    EXPECT_TRUE(e->dataArray.empty());
    driver.type("新标题", e->ZYXtitleTxt);
    driver.paste("摘要", e->jieShaoTxtView);
    setPrice(e, R"({"price":["1.00"]})");
    // With no detail loaded, this tap asks for the detail again and neither opens the confirmation
    // nor sends an update.
    save(e);
    EXPECT_FALSE(window->topAlert());
    EXPECT_TRUE(sent("/arealine/update").empty());
    // The detail is asked for again; once it is there, the save goes with it.
    idle();
    EXPECT_EQ(sent("/arealine/detail").size(), 2u);
    // The retry's failure comes within the first toast's time and takes its place.
    EXPECT_EQ(toasts(), (std::vector<std::string>{"服务器繁忙"}));
    EXPECT_EQ(driver.findAll(ViewQuery::id(toast::kFrameId)).size(), 1u) << "no toast is drawn under another";
    shot("line_detail_retry_failed");
    toastsGone();
    server->scriptJson("/arealine/detail", ok(Value::object({{"line_title", "旧"}, {"line_content", "旧"}, {"day", 1},
                                                               {"line_detail", R"([["x"]])"}, {"setprice", "{}"}})));
    // The server now answers properly, so this tap brings in the stored day "x". Another tap,
    // further down, leads to the confirmation and the single update, which carries that day.
    save(e);
    idle();
    EXPECT_EQ(e->dataArray, (std::vector<std::vector<std::string>>{{"x"}}));
    server->scriptJson("/arealine/update", ok(Value("")));
    save(e);
    ASSERT_TRUE(driver.pressAlertButton("确定").ok);
    idle();
    ASSERT_EQ(sent("/arealine/update").size(), 1u);
    EXPECT_EQ(plainText(sent("/arealine/update")[0])["line_detail"].toJson(), R"([["x"]])");
}

TEST_F(FreeTravelLines, ThePriceRowOpensTheRulePageWithTheCurrentRuleAndTakesItsAnswer) {
    auto e = newEditor();
    ASSERT_TRUE(e);
    ASSERT_TRUE(press(e->priceBtn));
    settle();
    auto page = std::dynamic_pointer_cast<YTGuide_PriceViewController>(top());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->jiemianStr, "价格规则");
    // A new line has no rule yet, so the page is opened without one and not with an empty text.
    EXPECT_FALSE(page->moneyJSON.has_value());
    NotificationCenter::defaultCenter().post(YTGuide_PriceViewController::kAnswerNotification,
                                             Value::object({{"price", Value::array({"9.00"})}, {"json", R"({"price":["9.00"]})"}}));
    nav->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(e->moneyTishiLab->text(), "已设置");
    // The editor keeps the "json" text of the answer as it came; that text is what a save later
    // sends as the price.
    EXPECT_EQ(e->moneyStr.value_or(""), R"({"price":["9.00"]})");
    // The registration ends with the first answer.
    NotificationCenter::defaultCenter().post(YTGuide_PriceViewController::kAnswerNotification,
                                             Value::object({{"json", "other"}}));
    EXPECT_EQ(e->moneyStr.value_or(""), R"({"price":["9.00"]})");
}

TEST_F(FreeTravelLines, TheLineIdStaysOneValueOfTheDetailAddress) {
    server->scriptJson("/arealine/detail", ok(Value::object()));
    auto e = open<Editor>("YTFree_IncreaseViewController", Value::object({{"freeID", "37&guide_uid=9#x"}}));
    ASSERT_TRUE(e);
    idle();
    auto detail = sent("/arealine/detail");
    ASSERT_EQ(detail.size(), 1u);
    // Unescaped, "&" would start a second parameter and "#" would cut off the rest as a fragment.
    // The whole text must come back as line_id, with no other parameter beside it.
    EXPECT_EQ(detail[0].queryParam("line_id"), "37&guide_uid=9#x");
    EXPECT_EQ(detail[0].queryParams.size(), 1u);
}

TEST_F(FreeTravelLines, LeavingAsksFirstAndSwipingBackIsRefused) {
    auto e = newEditor();
    ASSERT_TRUE(e);
    // Nothing has been typed yet, but the swipe is still refused, since it would leave the page
    // without the question the back button asks.
    driver.drag({2, 300}, {300, 300}, 0.3);  // a swipe from the left edge
    settle();
    EXPECT_EQ(top(), e);
    ASSERT_TRUE(driver.tap(ViewQuery::id("back")).ok);
    // The question comes up even for an untouched new line. "取消" keeps the editor on top, and "确定"
    // leaves for the root page.
    ASSERT_TRUE(window->topAlert());
    EXPECT_EQ(window->topAlert()->alertMessage(), "有未保存数据，确定退出吗？");
    ASSERT_TRUE(driver.pressAlertButton("取消").ok);
    settle();
    EXPECT_EQ(top(), e);
    ASSERT_TRUE(driver.tap(ViewQuery::id("back")).ok);
    ASSERT_TRUE(driver.pressAlertButton("确定").ok);
    settle();
    EXPECT_EQ(top(), root);
}

}  // namespace
