// The guide's itinerary editor: days and item rows, adding, deleting and
// typing items, the submission with its check, the return to the order list,
// the unsent copy (per order, never hiding a newer itinerary),
// the silent re-login, and answers that are not what they should be.

#include <gtest/gtest.h>

#include "orders/OrdersFixture.h"
#include "orders/YTFormulateTripViewController.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/Window.h"
#include "screenkit/YTFormulateTripTableViewCell.h"

using namespace plat;

namespace {

// Each test opens the real editor screen against a scripted server, works it with taps, typing and
// swipes, and then compares three things: the screen's day data, the requests sent, and the copy
// left in UserDefaults. A day keeps its items as one string joined by ☠, so a row on screen is one
// piece of that string, and most edits are checked on the joined text. The load answer has to be
// scripted before the screen is pushed, and the fixture's helpers act on the screen opened last.
// Leaving stores the loaded days together with the server days they started from; the next opening
// compares those with the new answer to keep or drop the edits.
const char* kLoad = "/travel/getItinerarys";
const char* kAdd = "/travel/addItinerary";
const char* kUpdate = "/travel/updateItineraryByGuide";
const char* kHint = YTFormulateTripTableViewCell::kHint;

// Content and type are taken as Value, not as text, so that a test can also pass a number, null or
// an array there. The order id is fixed, even in a test that opens the editor for another order.
Value day(const std::string& id, const std::string& date, Value content, Value type, const std::string& status = "0") {
    return Value::object({{"id", id},
                          {"order_id", "770002"},
                          {"travel_date", date},
                          {"travel_content", std::move(content)},
                          {"travel_status", status},
                          {"travel_type", std::move(type)}});
}

// A pick-up day, a day of two items, an empty day.
Value threeDays(const std::string& status = "0") {
    // The type comes as the number 0 or 1 and once as the text "1": the third day must behave as
    // an ordinary day like the second. The second day's content splits at ☠ into 老城区 and 夜市.
    return Value::array({day("11", "20260602", "接/送机", 0, status), day("12", "20260603", "老城区☠夜市", 1, status),
                         day("13", "20260604", "", "1", status)});
}

// Holds the open editor and the steps shared by the tests. A failed ASSERT inside one of these
// void helpers ends that helper, not the test that called it.
class ItineraryEditor : public orderstest::OrdersTest {
protected:
    // Scripts a good load before pushing the screen. Tests that need a refused, broken or repeated
    // load script it themselves and call openAsIs(), since this call would script its own answer.
    std::shared_ptr<YTFormulateTripViewController> open(const std::string& mode, const Value& days,
                                                         const std::string& id = "770002") {
        server->scriptJson(kLoad, ok(days));
        return openAsIs(mode, id);
    }
    std::shared_ptr<YTFormulateTripViewController> openAsIs(const std::string& mode, const std::string& id = "770002") {
        auto s = std::make_shared<YTFormulateTripViewController>();
        s->guidDic = Value::object({{"id", id}, {"travel_status", "0"}});
        s->jiemianCtr = mode;
        // Set before the push, so that cell(), content() and submit() already mean this screen; a
        // later opening replaces it.
        editor = s;
        push(s);
        idle();
        settle();
        return s;
    }
    // Scrolls first because a table view hands out cells for visible rows only. The result is null
    // for a pick-up day, whose row is a plain cell and fails the cast.
    std::shared_ptr<YTFormulateTripTableViewCell> cell(int section, int row) {
        editor->tableView->scrollToRowAtIndexPath({section, row}, TableViewScrollPosition::None, false);
        return std::dynamic_pointer_cast<YTFormulateTripTableViewCell>(
            editor->tableView->cellForRowAtIndexPath({section, row}));
    }
    // The text goes through the focused box, after what is there: 晚餐 typed into 夜市 gives 夜市晚餐. An
    // empty text just gives the row the keyboard.
    void typeInto(int section, int row, const std::string& text) {
        auto c = cell(section, row);
        ASSERT_TRUE(c);
        tapOn(c->txtView);
        ASSERT_TRUE(c->txtView->isFirstResponder());
        auto r = driver().type(text);
        ASSERT_TRUE(r.ok) << r.error;
        settle();
    }
    // The same button adds on a day's last row and deletes on the rows above it, so the row number
    // decides what this does.
    void press(int section, int row) {
        auto c = cell(section, row);
        ASSERT_TRUE(c);
        tapOn(c->addDeleteBtn);
    }
    std::string content(int section) { return editor->dataArray[section]["travel_content"].stringValue(); }
    // Takes the last request to the path, so after a silent re-login it is the repeated one. With
    // nothing sent the result is a null Value.
    Value submitted(const char* path) {
        auto sent = server->requestsTo(path);
        return sent.empty() ? Value() : argsOf(sent.back())["respBody"];
    }
    void submit() {
        view(byId("tripSubmit"));
        tapOn(byId("tripSubmit"));
        idle();
        settle();
    }
    void view(const ViewPtr& v) { ASSERT_TRUE(v); }
    void back() {
        tapOn(byId(YTBaseViewController::kBackButtonId));
        settle();
    }
    // The key is made from the order id alone; the signed-in account has no part in it.
    static std::string key(const std::string& order = "770002") { return YTFormulateTripViewController::unsentKey(order); }
    // Null means that no copy is stored. A stored copy is an object with "days", the edited state,
    // and "base", the server's days behind it.
    const Value& stored(const std::string& k = key()) { return UserDefaults::standard().objectForKey(k); }

    std::shared_ptr<YTFormulateTripViewController> editor;
};

// The mode text picks both title and path. Only 制定 sends to the add path; any other text tried
// here, the empty one included, goes to the update path, and an unknown mode leaves the title
// empty.
TEST_F(ItineraryEditor, TheTitleAndThePathFollowTheMode) {
    struct Case {
        const char* mode;
        const char* title;
        const char* path;
    } cases[] = {{"制定", "制定行程", kAdd}, {"修改", "修改行程", kUpdate}, {"改", "", kUpdate}, {"", "", kUpdate}};
    server->scriptJson(kAdd, ok(""));
    server->scriptJson(kUpdate, ok(""));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Forgets the requests of the round before, so that paths() below lists this round's load
        // and submission alone.
        server->clear();
        auto s = open(c.mode, Value::array({day("1", "20260602", "早餐", 1)}));
        EXPECT_EQ(s->titleLab->text(), c.title);
        auto load = server->requestsTo(kLoad);
        ASSERT_EQ(load.size(), 1u);
        EXPECT_EQ(argsOf(load[0]), Value::object({{"order_id", "770002"}}));
        EXPECT_FALSE(load[0].queryParam("agent").empty());
        submit();
        EXPECT_EQ(paths(), (std::vector<std::string>{kLoad, c.path}));
        EXPECT_FALSE(server->requestsTo(c.path)[0].queryParam("agent").empty());
        nav->popToRootViewControllerAnimated(false);
        settle();
        // A successful submission leaves the screen one second later. Three seconds outlast that,
        // so it cannot reach into the next round.
        advance(3);
    }
}

// The number of rows is the number of separators plus one: 老城区☠夜市 gives two, and an empty string
// still gives one, so that there is a row to type in.
TEST_F(ItineraryEditor, DaysAreSectionsAndItemsAreRows) {
    auto s = open("制定", threeDays());
    auto& tv = *s->tableView;
    ASSERT_EQ(tv.numberOfSections(), 3);
    EXPECT_EQ(tv.numberOfRowsInSection(0), 1);
    EXPECT_EQ(tv.numberOfRowsInSection(1), 2);
    EXPECT_EQ(tv.numberOfRowsInSection(2), 1);
    EXPECT_EQ(textOf(byId("tripDate0")), "2026-06-02");
    EXPECT_EQ(textOf(byId("tripDate2")), "2026-06-04");
    // The pick-up day: one plain row that cannot be edited.
    auto pick = tv.cellForRowAtIndexPath({0, 0});
    // Asked from the table directly, because cell() would return null here and could not tell a
    // plain cell from no cell.
    ASSERT_TRUE(pick);
    EXPECT_FALSE(std::dynamic_pointer_cast<YTFormulateTripTableViewCell>(pick));
    EXPECT_EQ(pick->textLabel()->text(), "接/送机");
    // A and B: A deletes, B adds.
    EXPECT_EQ(cell(1, 0)->txtView->text(), "老城区");
    // Selected is the button's delete state. The last row of a day is never selected, since its
    // button adds.
    EXPECT_TRUE(cell(1, 0)->addDeleteBtn->isSelected());
    EXPECT_EQ(cell(1, 0)->tishiLab->text(), "");
    EXPECT_EQ(cell(1, 1)->txtView->text(), "夜市");
    EXPECT_FALSE(cell(1, 1)->addDeleteBtn->isSelected());
    // The empty day: one empty row with the add button and the hint.
    EXPECT_EQ(cell(2, 0)->txtView->text(), "");
    EXPECT_EQ(cell(2, 0)->tishiLab->text(), kHint);
    EXPECT_FALSE(cell(2, 0)->addDeleteBtn->isSelected());
    EXPECT_EQ(tv.rectForRowAtIndexPath({1, 0}).height(), YTFormulateTripTableViewCell::kHeight);
    shot("itinerary_editor_items");
}

// Day three's empty string is the one blank item. The check runs before any request, so the add
// path must stay untouched although an answer is scripted for it.
TEST_F(ItineraryEditor, AnEmptyItemStopsTheSubmission) {
    server->scriptJson(kAdd, ok(""));
    open("制定", threeDays());
    submit();
    EXPECT_TRUE(toastShows("请认真给游客制定每一天的行程"));
    EXPECT_TRUE(server->requestsTo(kAdd).empty());
    EXPECT_TRUE(editor->isfalg) << "set by the attempt";
    shot("itinerary_editor_check");
}

TEST_F(ItineraryEditor, AddingMakesANewEmptyLastRowThatMustBeFilled) {
    server->scriptJson(kAdd, ok(""));
    open("制定", threeDays());
    typeInto(1, 1, "晚餐");
    EXPECT_EQ(content(1), "老城区☠夜市晚餐");
    press(1, 1);
    // Adding appends a bare separator: the string now splits into 老城区, 夜市晚餐 and an empty piece,
    // which is the new third row.
    EXPECT_EQ(content(1), "老城区☠夜市晚餐☠");
    ASSERT_EQ(editor->tableView->numberOfRowsInSection(1), 3);
    EXPECT_EQ(cell(1, 1)->txtView->text(), "夜市晚餐");
    EXPECT_TRUE(cell(1, 1)->addDeleteBtn->isSelected());
    EXPECT_EQ(cell(1, 2)->txtView->text(), "");
    EXPECT_EQ(cell(1, 2)->tishiLab->text(), kHint);
    EXPECT_FALSE(cell(1, 2)->addDeleteBtn->isSelected());
    EXPECT_TRUE(cell(1, 2)->txtView->isFirstResponder()) << "the new last row keeps the keyboard";
    // Typing now goes to the new item.
    driver().type("看夜景");
    EXPECT_EQ(content(1), "老城区☠夜市晚餐☠看夜景");
    // Adds a fourth, empty row to day two. Day three is filled next, so this row is the only
    // reason left for the check to stop the submission.
    press(1, 2);
    typeInto(2, 0, "购物");
    // The new empty item must be filled before anything is sent.
    submit();
    EXPECT_TRUE(toastShows("请认真给游客制定每一天的行程"));
    EXPECT_TRUE(server->requestsTo(kAdd).empty());
    advance(3);
    typeInto(1, 3, "回酒店");
    submit();
    const Value sent = submitted(kAdd);
    ASSERT_EQ(sent.count(), 3u);
    EXPECT_EQ(sent[1]["travel_content"].stringValue(), "老城区☠夜市晚餐☠看夜景☠回酒店");
    EXPECT_EQ(sent[2]["travel_content"].stringValue(), "购物");
}

TEST_F(ItineraryEditor, AddingOnAnEmptyRowOnlyToasts) {
    open("制定", threeDays());
    // Typing nothing focuses the box without changing it, so there is a keyboard for the press to
    // dismiss.
    typeInto(2, 0, "");
    ASSERT_TRUE(cell(2, 0)->txtView->isFirstResponder());
    press(2, 0);
    EXPECT_TRUE(toastShows("请输入你要制定的行程"));
    EXPECT_FALSE(cell(2, 0)->txtView->isFirstResponder()) << "the keyboard goes";
    EXPECT_EQ(content(2), "");
    EXPECT_EQ(editor->tableView->numberOfRowsInSection(2), 1);
}

// Deleting takes out the piece with its separator: row 1 of 甲☠乙☠丙 leaves 甲☠丙, not 甲☠☠丙, which
// would show an empty row in between.
TEST_F(ItineraryEditor, DeletingRemovesThatItemOnly) {
    open("制定", Value::array({day("1", "20260602", "甲☠乙☠丙", 1)}));
    press(0, 1);
    EXPECT_EQ(content(0), "甲☠丙");
    ASSERT_EQ(editor->tableView->numberOfRowsInSection(0), 2);
    EXPECT_EQ(cell(0, 0)->txtView->text(), "甲");
    EXPECT_EQ(cell(0, 1)->txtView->text(), "丙");
    // The row that moved up must still react to its button; the next press relies on buttons
    // working after a deletion.
    EXPECT_TRUE(cell(0, 1)->addDeleteBtn->isUserInteractionEnabled());
    press(0, 0);
    EXPECT_EQ(content(0), "丙");
    EXPECT_EQ(editor->tableView->numberOfRowsInSection(0), 1);
    // A day keeps its last row: its button adds.
    press(0, 0);
    EXPECT_EQ(content(0), "丙☠");
}

// The limit counts UTF-16 units, not bytes. 游 is one unit but three bytes in UTF-8, so of the
// hundred pasted characters (300 bytes) seventy remain (210 bytes).
TEST_F(ItineraryEditor, ItemsKeepSeventyUnitsAndNoSeparator) {
    open("制定", threeDays());
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += "游";
    auto c = cell(2, 0);
    tapOn(c->txtView);
    ASSERT_TRUE(driver().paste(hundred).ok);
    EXPECT_EQ(utf16Length(c->txtView->text()), 70u);
    EXPECT_EQ(content(2), truncateUtf16(hundred, 70));
    // The separator, typed or pasted, is left out: the rows still match the items.
    c->txtView->setText("");
    driver().paste("");
    // Were the separator let through, 上午☠下午 would become two items while the table still shows one
    // row, and row numbers would no longer match the pieces of the string.
    driver().type("上午☠下午");
    EXPECT_EQ(content(2), "上午下午");
    driver().paste("晚上☠☠");
    EXPECT_EQ(content(2), "上午下午晚上");
    EXPECT_EQ(editor->tableView->numberOfRowsInSection(2), 1);
    EXPECT_EQ(c->tishiLab->text(), "");
}

TEST_F(ItineraryEditor, ALongItemShowsWholeInItsBoxAndALongerOneScrollsThere) {
    open("制定", threeDays());
    // Seventy characters of words: three lines, each whole inside the box.
    const std::string seventy = "Walk the old town wall at dawn, then noodles at the night market stall";
    // The text is plain ASCII, so bytes and UTF-16 units are the same number: it sits exactly on
    // the limit and nothing is cut off.
    ASSERT_EQ(seventy.size(), 70u);
    typeInto(2, 0, seventy);
    auto c = cell(2, 0);
    ASSERT_TRUE(c);
    auto tv = c->txtView;
    EXPECT_EQ(tv->text(), seventy);
    // The height is measured with the box's own font, so the three-line check follows a change of
    // font.
    const double line = textMeasurer().lineHeight(tv->font);
    EXPECT_GE(tv->contentSize().height, 3 * line) << "the content is the wrapped text";
    EXPECT_LE(tv->contentSize().height, tv->bounds().height()) << "no line is cut by the box's edge";
    EXPECT_EQ(tv->contentOffset().y, 0);
    const Rect box = c->bgImgView->frame(), text = tv->frame();
    EXPECT_TRUE(box.contains({text.minX(), text.minY()}) && box.contains({text.maxX(), text.maxY()}));

    // Seventy Chinese characters are five lines: the box shows the caret's
    // line, and the wheel over the box scrolls the box, not the page.
    tv->setText("");
    std::string chinese;
    for (int i = 0; i < 70; ++i) chinese += "游";
    ASSERT_TRUE(driver().paste(chinese).ok);
    EXPECT_GT(tv->contentSize().height, tv->bounds().height());
    EXPECT_EQ(tv->contentOffset().y, tv->maxContentOffset().y) << "the last line, where the caret is, shows";
    std::string error;
    auto middle = driver().aimAt(tv, error);
    ASSERT_TRUE(middle) << error;
    // Taken before the wheel turns, to prove at the end that the page behind the box has not
    // moved.
    const Point page = editor->tableView->contentOffset();
    // Far more than the box can scroll, so the offset must stop at 0. The small turn after it then
    // has to give exactly 10.
    ASSERT_TRUE(driver().wheel(*middle, 0, -200).ok);
    EXPECT_EQ(tv->contentOffset().y, 0);
    ASSERT_TRUE(driver().wheel(*middle, 0, 10).ok);
    EXPECT_EQ(tv->contentOffset().y, 10);
    EXPECT_EQ(editor->tableView->contentOffset(), page);
}

// The Return key ends editing instead of writing a line break, so the stored item stays 海边 with
// nothing added.
TEST_F(ItineraryEditor, ReturnHidesTheKeyboardAndAddsNoLineBreak) {
    open("制定", threeDays());
    typeInto(2, 0, "海边");
    auto c = cell(2, 0);
    driver().type("\n");
    EXPECT_FALSE(c->txtView->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(content(2), "海边");
}

TEST_F(ItineraryEditor, TheSubmissionSendsEveryDayAsWaitingAndReturnsToTheList) {
    server->scriptJson(kUpdate, ok(""));
    // root, guide centre, order list, order detail, editor
    auto list = std::make_shared<YTBaseViewController>();
    push(std::make_shared<YTBaseViewController>());
    push(list);
    push(std::make_shared<YTBaseViewController>());
    Value days = threeDays("2");
    // Day three has to be filled, or the check would stop the submission.
    days.at(size_t(2)).set("travel_content", "自由活动");
    // A pick-up day is sent with its fixed text whatever its content says: 被改过的 goes in here and
    // 接/送机 is expected in the request below.
    days.at(size_t(0)).set("travel_content", "被改过的");
    open("修改", days);
    submit();
    const Value sent = submitted(kUpdate);
    ASSERT_EQ(sent.count(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Exactly the six fields of a day go out; a helper field added to a day by the screen
        // would show up here.
        EXPECT_EQ(sent[i].keys().size(), 6u);
        EXPECT_EQ(sent[i]["id"], days[i]["id"]);
        EXPECT_EQ(sent[i]["order_id"], days[i]["order_id"]);
        EXPECT_EQ(sent[i]["travel_date"], days[i]["travel_date"]);
        EXPECT_EQ(sent[i]["travel_type"], days[i]["travel_type"]);
        EXPECT_EQ(sent[i]["travel_status"].stringValue(), "1") << "also for a rejected day";
    }
    EXPECT_EQ(sent[0]["travel_content"].stringValue(), "接/送机");
    EXPECT_EQ(sent[1]["travel_content"].stringValue(), "老城区☠夜市") << "unchanged";
    EXPECT_TRUE(toastShows("提交成功"));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], Value::object({{"Status", "1"}}));
    // Success is announced at once, but the screen stays for one second before it returns to the
    // list.
    EXPECT_EQ(nav->topViewController(), editor);
    advance(1);
    settle();
    EXPECT_EQ(nav->topViewController(), list) << "the third screen";
    // The loaded days are still on the screen when it pops. Unlike the back button, this way out
    // must not store them, or the next opening would find a copy of work already submitted.
    EXPECT_TRUE(stored().isNull()) << "the pop stores nothing";
}

// The return aims at index 2 of the stack, which is the order list on the usual path. These three
// stacks are those where that index is missing, is the editor itself, or where the editor is no
// longer on top.
TEST_F(ItineraryEditor, AShortStackOrAScreenOnTopIsNotPoppedToIndexTwo) {
    server->scriptJson(kAdd, ok(""));
    Value one = Value::array({day("1", "20260602", "早餐", 1)});
    // Only root and editor: the editor goes, the root stays.
    open("制定", one);
    submit();
    advance(1);
    settle();
    EXPECT_EQ(nav->topViewController(), root);
    // root, list, editor: index 2 is the editor itself, so it just goes back.
    auto list = std::make_shared<YTBaseViewController>();
    push(list);
    open("制定", one);
    submit();
    advance(1);
    settle();
    EXPECT_EQ(nav->topViewController(), list);
    // A screen opened on top in the second before: nothing moves.
    open("制定", one);
    submit();
    // submit() returns before the second is over, so this screen is pushed while the return is
    // still pending.
    auto other = std::make_shared<YTBaseViewController>();
    push(other);
    advance(1);
    settle();
    EXPECT_EQ(nav->topViewController(), other);
    // Root, list, editor and the new screen: the editor underneath has not been taken out either.
    EXPECT_EQ(nav->viewControllers().size(), 4u);
}

TEST_F(ItineraryEditor, LeavingKeepsTheEditsForTheNextOpening) {
    open("制定", threeDays());
    typeInto(2, 0, "温泉");
    back();
    const Value copy = stored();
    ASSERT_TRUE(copy.isObject());
    EXPECT_EQ(copy["days"][2]["travel_content"].stringValue(), "温泉");
    EXPECT_EQ(copy["days"][2]["travel_status"].stringValue(), "0");
    EXPECT_EQ(copy["base"], threeDays()) << "the server's days it started from";
    // The next opening shows the edits at once and checks with the server.
    server->clear();
    // The answer is held back for 0.3 seconds, which leaves a moment in which only the stored copy
    // can fill the screen.
    server->script(kLoad, {200, {}, ok(threeDays()).toJson(), "application/json", 0.3});
    // Built by hand because openAsIs() waits for the load and would skip the moment before the
    // answer.
    auto s = std::make_shared<YTFormulateTripViewController>();
    s->guidDic = Value::object({{"id", "770002"}});
    s->jiemianCtr = "制定";
    editor = s;
    nav->pushViewController(s, false);
    EXPECT_EQ(content(2), "温泉") << "before the server answers";
    idle();
    settle();
    EXPECT_EQ(server->requestsTo(kLoad).size(), 1u);
    EXPECT_EQ(content(2), "温泉") << "the server has not moved on";
    EXPECT_EQ(cell(2, 0)->txtView->text(), "温泉");
    // Leaving without a change stores again; a swipe-back does too.
    typeInto(1, 1, "与小吃");
    ASSERT_TRUE(driver().drag({2, 300}, {300, 300}, 0.3).ok);  // a swipe from the left edge
    settle();
    EXPECT_EQ(stored()["days"][1]["travel_content"].stringValue(), "老城区☠夜市与小吃");
    // A successful submission ends the copy; the next opening shows the server's days.
    server->scriptJson(kAdd, ok(""));
    // The copy has been stored a second time by now, yet its base must still be the server's days,
    // not the edited ones. Otherwise this unchanged answer would look newer and 温泉 would be lost.
    open("制定", threeDays());
    EXPECT_EQ(content(2), "温泉");
    submit();
    EXPECT_TRUE(stored().isNull());
    advance(1);
    settle();
    open("制定", threeDays());
    EXPECT_EQ(content(2), "");
}

// The comparison covers whole days, not just their content. Here the status alone goes from "1" to
// "2", and that is enough to drop the copy; further down a changed content does the same.
TEST_F(ItineraryEditor, ANewerServerItineraryReplacesTheUnsentCopy) {
    open("修改", threeDays("1"));
    typeInto(2, 0, "旧的修改");
    back();
    ASSERT_TRUE(stored().isObject());
    // Meanwhile the traveller rejected it: the server's days moved on.
    auto s = open("修改", threeDays("2"));
    EXPECT_EQ(content(2), "") << "the server's days win";
    EXPECT_EQ(s->dataArray[1]["travel_status"].stringValue(), "2") << "the rejection is seen";
    EXPECT_TRUE(stored().isNull()) << "the stale copy is gone";
    // The same when the content changed elsewhere.
    typeInto(2, 0, "再改");
    back();
    Value other = threeDays("2");
    other.at(size_t(1)).set("travel_content", "别处写的");
    open("修改", other);
    EXPECT_EQ(content(1), "别处写的");
    EXPECT_EQ(content(2), "");
    // A failed check keeps the copy: it is all there is.
    typeInto(2, 0, "离线改的");
    back();
    // A refused load gives nothing to compare the base with, so the copy is neither replaced nor
    // removed.
    server->scriptJson(kLoad, fail("0001", "网络异常"));
    openAsIs("修改");
    EXPECT_EQ(content(2), "离线改的");
    EXPECT_TRUE(stored().isObject());
}

TEST_F(ItineraryEditor, AListWithNoDayInItIsAFailedLoadThatKeepsTheCopy) {
    open("制定", threeDays());
    typeInto(2, 0, "留着");
    back();
    ASSERT_EQ(stored()["days"][2]["travel_content"].stringValue(), "留着");
    // An empty list, a list of a number and a text, and a list of null and an array: none of them
    // holds an object, so none holds a day.
    for (const char* list : {"[]", "[1,\"a\"]", "[null,[]]"}) {
        SCOPED_TRACE(list);
        server->script(kLoad, {200, {}, "{\"errCode\":\"0000\",\"msg\":\"\",\"respBody\":" + std::string(list) + "}"});
        openAsIs("制定");
        EXPECT_TRUE(toastShows("请求错误"));
        EXPECT_EQ(content(2), "留着");
        back();
        EXPECT_EQ(stored()["days"][2]["travel_content"].stringValue(), "留着");
        // Leaving after such a load stores again and must keep the old base. With an empty one,
        // the server's unchanged days would look newer in the last step and the edits would go.
        EXPECT_EQ(stored()["base"], threeDays());
        advance(3);
    }
    // The server's same days again: the copy stands.
    open("制定", threeDays());
    EXPECT_EQ(content(2), "留着");
}

TEST_F(ItineraryEditor, TheCopyBelongsToTheOrderWhicheverAccountLeftIt) {
    open("制定", threeDays());
    typeInto(2, 0, "第一个账号的");
    back();
    EXPECT_TRUE(stored(key("770002")).isObject());
    // Another order: its own days.
    open("制定", threeDays(), "770003");
    EXPECT_EQ(content(2), "");
    back();
    // Nothing was typed here: leaving stores the days even when they are unchanged.
    EXPECT_EQ(stored(key("770003"))["days"][2]["travel_content"].stringValue(), "");
    // Another account signed in on this device, the same order with the same
    // days on the server: the edits left unsent are there.
    Value guide = user();
    guide.set("uid", "2");
    net::SignedInState::storeUser(guide);
    open("制定", threeDays());
    EXPECT_EQ(content(2), "第一个账号的");
    back();
    // The days check still holds: the server moved on, the copy goes.
    Value moved = threeDays();
    // A moved date is enough to make the itinerary a newer one, although the content is the same.
    moved.at(size_t(2)).set("travel_date", "20260605");
    open("制定", moved);
    EXPECT_EQ(content(2), "");
    EXPECT_TRUE(stored(key("770002")).isNull());
    // An order id cannot name another entry of the defaults.
    EXPECT_NE(key("isLogon"), "isLogon");
}

// Code 0107 means a lapsed session: the screen logs in silently and sends the same request again.
// The user sees no error, and the typed item has to survive the detour.
TEST_F(ItineraryEditor, ALapsedSessionRepeatsTheLoadOrTheSubmission) {
    server->scriptJson("/login", ok(Value::object({{"user", user()}, {"services", Value::object()}})));
    server->scriptSequence(kLoad, {{200, {}, fail("0107", "登录已失效").toJson()}, {200, {}, ok(threeDays()).toJson()}});
    openAsIs("制定");
    EXPECT_EQ(paths(), (std::vector<std::string>{kLoad, "/login", kLoad}));
    EXPECT_EQ(editor->dataArray.count(), 3u);
    typeInto(2, 0, "登山");
    server->clear();
    server->scriptSequence(kAdd, {{200, {}, fail("0107", "登录已失效").toJson()}, {200, {}, ok("").toJson()}});
    submit();
    idle();
    settle();
    EXPECT_EQ(paths(), (std::vector<std::string>{kAdd, "/login", kAdd}));
    // The last request is the repeated one, so this shows that the second try carries the edit
    // too.
    EXPECT_EQ(submitted(kAdd)[2]["travel_content"].stringValue(), "登山");
    EXPECT_TRUE(toastShows("提交成功"));
}

// A refusal shows the server's message and changes nothing else: no return, no notification, no
// stored copy until the guide leaves.
TEST_F(ItineraryEditor, AFailedSubmissionKeepsTheEdits) {
    server->scriptJson(kAdd, fail("0001", "行程已制定"));
    open("制定", threeDays());
    typeInto(2, 0, "骑行");
    submit();
    EXPECT_TRUE(toastShows("行程已制定"));
    EXPECT_EQ(nav->topViewController(), editor);
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(stored().isNull()) << "stored only on leaving";
    back();
    EXPECT_EQ(stored()["days"][2]["travel_content"].stringValue(), "骑行");
}

// With no copy stored, an empty list is a valid itinerary of no days: it is stored on leaving as
// an empty list, and it can be submitted because there is no empty item to stop it.
TEST_F(ItineraryEditor, NoDaysNoSectionsAndAnEmptyList) {
    server->scriptJson(kAdd, ok(""));
    open("制定", Value::array());
    EXPECT_EQ(editor->tableView->numberOfSections(), 0);
    shot("itinerary_editor_empty");
    back();
    EXPECT_EQ(stored()["days"], Value::array());
    open("制定", Value::array());
    EXPECT_EQ(editor->tableView->numberOfSections(), 0);
    submit();
    EXPECT_EQ(argsOf(server->requestsTo(kAdd)[0]), Value::object({{"respBody", Value::array()}}));
}

// A refusal shows the server's own message; an answer of the wrong shape shows a fixed one.
TEST_F(ItineraryEditor, AFailedLoadShowsNothingAndStoresNothing) {
    struct Case {
        const char* name;
        std::string body;
        const char* toast;
    } cases[] = {{"refused", fail("0001", "订单不存在").toJson(), "订单不存在"},
                 {"days not a list", ok("days").toJson(), "请求错误"},
                 {"not json", "<html>", "请求错误"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->script(kLoad, {200, {}, c.body});
        openAsIs("制定");
        EXPECT_TRUE(toastShows(c.toast));
        EXPECT_EQ(editor->tableView->numberOfSections(), 0);
        back();
        // No days were loaded, so leaving must not store any. An empty copy made here would stand
        // in for the real itinerary at the next opening.
        EXPECT_TRUE(stored().isNull());
        advance(3);
    }
}

TEST_F(ItineraryEditor, OddDaysFromTheServerDoNotBreakTheEditor) {
    server->scriptJson(kAdd, ok(""));
    // Six entries, two of them no objects, give four sections: content 42, null content, no
    // content at all, and 甲 followed by two empty items. The row and date checks below use these
    // section numbers, not the positions in this list.
    Value days = Value::array({Value("not a day"), day("1", "2026-06-02", 42, "1"), day("2", "2026060", Value(), 1),
                               Value::object({{"travel_type", Value::array()}}), day("3", "20260605", "甲☠☠", 2.0),
                               Value()});
    open("制定", days);
    ASSERT_EQ(editor->tableView->numberOfSections(), 4) << "only objects are days";
    // The date has the right day but already contains dashes. Only eight plain digits are
    // reformatted; the seven digits of the next day leave the label empty as well.
    EXPECT_EQ(textOf(byId("tripDate0")), "") << "not yyyyMMdd";
    EXPECT_EQ(textOf(byId("tripDate1")), "");
    EXPECT_EQ(cell(0, 0)->txtView->text(), "42");
    EXPECT_EQ(editor->tableView->numberOfRowsInSection(1), 1);
    typeInto(1, 0, "补上");
    submit();
    EXPECT_TRUE(toastShows("请认真给游客制定每一天的行程")) << "the empty items of day 4";
    back();
    const Value copy = stored();
    ASSERT_TRUE(copy.isObject());
    EXPECT_EQ(copy["days"][1]["travel_content"].stringValue(), "补上");
    open("制定", days);
    EXPECT_EQ(content(1), "补上") << "the copy stands against the same odd days";
}

// Calls the handlers directly, past the server and its parsing, with values of every wrong kind.
// Nothing may crash, and the editor must still be on top at the end.
TEST_F(ItineraryEditor, ItsHandlersTakeAnyAnswer) {
    auto s = open("制定", threeDays());
    const Value answers[] = {Value(),
                             Value(7),
                             Value("x"),
                             Value::array({1, 2}),
                             Value::object({{"respBody", Value::object({{"0", 1}})}, {"msg", Value::array()}}),
                             Value::object({{"errCode", 107}, {"msg", Value::object()}}),
                             Value::object({{"respBody", Value::array({Value(), Value::array(), 3})}})};
    for (const auto& a : answers) {
        SCOPED_TRACE(a.toJson());
        s->Successful(a);
        s->Failure(a);
        s->SubmitFailure(a);
        settle();
        // Gives anything a handler has put off time to run before the next answer comes.
        advance(2);
    }
    EXPECT_EQ(s->tableView->numberOfSections(), 0) << "the last list had no day in it";
    // The last field is a bare text where the keyboard's data would be, so there is no frame to
    // read from it.
    s->keyboardWillChangeFrame({"KeyboardWillChangeFrame", Value(), nullptr, Value("odd")});
    s->hideKeyboard({});
    EXPECT_EQ(nav->topViewController(), s);
}

// Table cells are reused, so a focused box can end up showing another day. What is typed then must
// not be written to the day now on display.
TEST_F(ItineraryEditor, TypingNeverLandsInAnotherItem) {
    Value days = Value::array();
    for (int i = 0; i < 12; ++i) days.push(day(std::to_string(i), "202606" + std::to_string(10 + i), "第" + std::to_string(i) + "天", 1));
    open("制定", days);
    typeInto(0, 0, "早");
    EXPECT_EQ(content(0), "第0天早");
    auto first = cell(0, 0);
    ASSERT_TRUE(first->txtView->isFirstResponder());
    // The edited row scrolls far away; its cell shows another day now.
    editor->tableView->scrollToRowAtIndexPath({11, 0}, TableViewScrollPosition::Bottom, false);
    settle();
    driver().type("晚");
    // Days 1 to 11 must be untouched. For day 0 the next check asks only that the earlier text is
    // kept: whether the late 晚 is added or dropped is left open.
    for (int i = 1; i < 12; ++i) EXPECT_EQ(content(i), "第" + std::to_string(i) + "天") << i;
    EXPECT_TRUE(contains(content(0), "第0天早"));
    // A tap outside the items ends editing.
    typeInto(11, 0, "末");
    EXPECT_EQ(content(11), "第11天末");
    tapOn(byText("制定行程"));
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

// The box being written in belongs to an item, not to a fixed row number. Deleting 甲 moves the
// edited item from row 2 to row 1, and the next key must still reach it: 丙1 becomes 丙12.
TEST_F(ItineraryEditor, TypingFollowsItsItemWhenRowsAboveItGoOrCome) {
    open("制定", Value::array({day("1", "20260602", "甲☠乙☠丙", 1), day("2", "20260603", "丁", 1)}));
    typeInto(0, 2, "1");
    EXPECT_EQ(content(0), "甲☠乙☠丙1");
    // The first item goes while the last one is being written.
    press(0, 0);
    EXPECT_EQ(content(0), "乙☠丙1");
    auto writing = cell(0, 1);
    ASSERT_TRUE(writing->txtView->isFirstResponder());
    driver().type("2");
    EXPECT_EQ(content(0), "乙☠丙12");
    // A row added in another day leaves this one alone.
    press(1, 0);
    EXPECT_EQ(content(1), "丁☠");
    // Adding a row in the other day may or may not take the keyboard away, and both are accepted.
    // What matters is that the 3 never lands in the new row of day two.
    if (writing->txtView->isFirstResponder()) driver().type("3");
    EXPECT_TRUE(content(0) == "乙☠丙12" || content(0) == "乙☠丙123") << content(0);
    EXPECT_EQ(content(1), "丁☠");
}

TEST_F(ItineraryEditor, ATapOutsideEndsEditingRightAfterAnItemWasTapped) {
    open("制定", threeDays());
    // The same item twice, then its neighbour: focusing must work again right after editing was
    // ended, on the old box as well as on a new one.
    for (int row : {0, 0, 1}) {
        SCOPED_TRACE(row);
        auto c = cell(1, row);
        // Touch after touch, with nothing run in between.
        ASSERT_TRUE(driver().tap(c->txtView).ok);
        ASSERT_TRUE(c->txtView->isFirstResponder()) << "the tap that focuses does not end editing";
        ASSERT_TRUE(driver().tap(byText("制定行程")).ok);
        EXPECT_FALSE(c->txtView->isFirstResponder());
    }
}

// The table starts 64 below the top and gives up the keyboard's height at its bottom. The last of
// six rows is used because the keyboard would otherwise cover it.
TEST_F(ItineraryEditor, TheKeyboardShrinksTheTableAndKeepsTheRowInSight) {
    Value days = Value::array();
    for (int i = 0; i < 6; ++i) days.push(day(std::to_string(i), "2026061" + std::to_string(i), "", 1));
    auto s = open("制定", days);
    const double H = s->view()->bounds().height();
    typeInto(5, 0, "潜水");
    EXPECT_EQ(s->tableView->frame(), Rect(0, 64, s->view()->bounds().width(), H - 64 - Keyboard::kHeight));
    const Rect row = s->tableView->rectForRowAtIndexPath({5, 0});
    // The row's lower edge must not lie below the visible part of the table; half a point is
    // allowed for rounding.
    EXPECT_GE(s->tableView->contentOffset().y + s->tableView->bounds().height(), row.maxY() - 0.5);
    cell(5, 0)->txtView->resignFirstResponder();
    settle();
    EXPECT_EQ(s->tableView->frame(), Rect(0, 64, s->view()->bounds().width(), H - 64));
}

}  // namespace
