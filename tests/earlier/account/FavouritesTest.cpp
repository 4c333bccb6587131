// The first favourites screen: both lists, their hearts, tabs, the empty
// view and the silent re-login marker.

#include <gtest/gtest.h>

#include "support/Waits.h"
#include "discover/YTChoiceDetailViewController.h"
#include "earlier/account/EarlierProfileFixture.h"
#include "earlier/account/FavouriteLinePrice.h"
#include "earlier/account/YTChioceCollectionTableViewCell.h"
#include "earlier/account/YTCollectionViewCell.h"
#include "earlier/account/YTCollectionViewController.h"
#include "earlier/booking/ServiceBookingParts.h"
#include "earlier/booking/YTFigureDetailsViewController.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "support/ShortSwipe.h"

using namespace plat;
using namespace earlier;

namespace {

// Opens the screen against scripted answers and reaches the cells of its two lists: lines in a
// table, guides in a collection view on the page beside it.
class Favourites : public earliertest::EarlierProfileTest {
protected:
    // Waits after opening, so that both lists' first requests have been answered before a test
    // looks at the rows or counts requests.
    std::shared_ptr<YTCollectionViewController> openFavourites() {
        auto s = open<YTCollectionViewController>("YTCollectionViewController");
        idle();
        return s;
    }
    // Gives null when the row has no cell or one of another class, so a caller that goes on to
    // read labels should assert it first.
    std::shared_ptr<YTChioceCollectionTableViewCell> lineCell(YTCollectionViewController& s, int row) {
        return std::dynamic_pointer_cast<YTChioceCollectionTableViewCell>(
            s.chioceCollectView->choiceTableView->cellForRowAtIndexPath({0, row}));
    }
    // Lays the collection view out first, since its cells are made during layout and a tile asked
    // for earlier could be absent.
    std::shared_ptr<YTCollectionViewCell> tile(YTCollectionViewController& s, int item) {
        s.collectionView->layoutIfNeeded();
        return std::dynamic_pointer_cast<YTCollectionViewCell>(s.collectionView->cellForItemAtIndexPath({0, item}));
    }
};

TEST_F(Favourites, BothListsShowTheirRows) {
    server->scriptJson("/collect/list", ok(Value::array({guide("1001", server->url("/pic/a.png")), guide("1002")})));
    server->scriptJson("/enjoy/getCollection", ok(Value::array({line("2001"), line("2002", "880")})));
    auto s = openFavourites();
    ASSERT_TRUE(s);
    shot("favourites-lines");
    // The guide list names no user; the lines' list names the signed-in one.
    auto guides = server->requestsTo("/collect/list");
    ASSERT_EQ(guides.size(), 1u);
    EXPECT_FALSE(guides[0].queryParam("agent").empty());
    auto lines = server->requestsTo("/enjoy/getCollection");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].formField("id"), "I");
    EXPECT_EQ(bodyOf(lines[0])["userID"].stringValue(), "1");
    EXPECT_TRUE(lines[0].queryParam("agent").empty());

    ASSERT_EQ(s->chioceCollectView->choiceTableView->numberOfRowsInSection(0), 2);
    auto c0 = lineCell(*s, 0);
    ASSERT_TRUE(c0);
    EXPECT_EQ(c0->nameLab->text(), "东京三日游2001");
    EXPECT_EQ(c0->dateAndDayLab->text(), "地点:日本 东京  时间:3天");
    EXPECT_EQ(c0->dateAndDayLab->textColor, Color::rgb(150, 150, 150));
    auto price = c0->moneyLab->attributedText();
    ASSERT_TRUE(price);
    EXPECT_EQ(price->text, "￥1200.50");
    // In "￥1200.50" the sign is at 0, the whole part at 1 to 4, the point at 5 and the decimals at
    // 6 and 7. Index 1 therefore tests the large figures and index 6 the small ones.
    EXPECT_EQ(price->fontAt(1)->size, 18);
    EXPECT_EQ(price->fontAt(6)->size, 12);
    EXPECT_EQ(*price->colorAt(0), Color::rgb(250, 90, 93));
    EXPECT_EQ(*price->colorAt(7), Color::rgb(250, 90, 93));
    // A price without a point shows whole.
    EXPECT_EQ(lineCell(*s, 1)->moneyLab->text(), "￥880");
    // Text that cannot be parsed leaves the currency sign alone instead of failing.
    EXPECT_EQ(favouriteLinePrice("not json").text, "￥");

    tapOn(byId("tab1"));
    settle();
    EXPECT_TRUE(s->evaluateBtn->isSelected());
    EXPECT_FALSE(s->paymentBtn->isSelected());
    // The guides' page lies one full width to the right of the lines' page.
    EXPECT_EQ(s->scrollView->contentOffset().x, s->scrollView->bounds().width());
    EXPECT_EQ(s->statView->frame().minX(), s->evaluateBtn->frame().minX());
    EXPECT_EQ(s->collectionView->numberOfItemsInSection(0), 2);
    auto t1 = tile(*s, 1);
    ASSERT_TRUE(t1);
    EXPECT_EQ(t1->nameLab->text(), "向导1002");
    EXPECT_EQ(t1->zhiyeLab->text(), "摄影师");
    // An empty icon shows the placeholder without a request.
    EXPECT_EQ(t1->nameImgView->image(), imageNamed("me_pass_img1"));
    EXPECT_TRUE(server->requestsTo("/pic/a.png").size() <= 1u);
    EXPECT_EQ(t1->nameImgView->cornerRadius(), t1->nameImgView->bounds().height() / 2);
    shot("favourites-guides");
}

TEST_F(Favourites, ASwipeThatComesToRestSelectsItsTab) {
    server->scriptJson("/collect/list", ok(Value::array()));
    server->scriptJson("/enjoy/getCollection", ok(Value::array()));
    auto s = openFavourites();
    const double w = s->scrollView->bounds().width();
    // Going right, back and right again checks the change in both directions, and that a tab can
    // be selected a second time.
    for (int page : {1, 0, 1}) {
        SCOPED_TRACE(page);
        s->scrollView->setContentOffset({w * page, 0});
        // Setting the offset in code is no swipe and brings no end of deceleration, so the
        // delegate method is called by hand.
        s->scrollViewDidEndDecelerating(*s->scrollView);
        advance(0.3);
        EXPECT_EQ(s->evaluateBtn->isSelected(), page == 1);
        EXPECT_EQ(s->paymentBtn->isSelected(), page == 0);
        // The marker stands under the selected tab: at the second button's left edge for page 1,
        // at 0 for page 0.
        EXPECT_EQ(s->statView->frame().minX(), page == 1 ? s->evaluateBtn->frame().minX() : 0);
    }
}

// A swipe back let go short leaves the lists as they were read: nothing
// asked again, the lines' list not made anew, and scrolled where it was.
TEST_F(Favourites, ASwipeBackLetGoShortKeepsTheListsWhereTheyWereRead) {
    server->scriptJson("/collect/list", ok(Value::array({guide("1001")})));
    Value lines = Value::array();
    // Twelve rows, 2001 to 2012, make the table taller than its frame. Without that it could not
    // scroll and the kept offset would prove nothing.
    for (int i = 0; i < 12; ++i) lines.push(line(std::to_string(2001 + i)));
    server->scriptJson("/enjoy/getCollection", ok(lines));
    auto s = openFavourites();
    ASSERT_TRUE(s);
    // Holding the list keeps the table reference below valid, and lets the end of the test tell
    // the same object from a rebuilt one with equal rows.
    auto list = s->chioceCollectView;
    auto& table = *list->choiceTableView;
    ASSERT_GT(table.maxContentOffset().y, 0);
    ASSERT_TRUE(driver().drag({160, 450}, {160, 250}, 0.4).ok);
    settle();
    const double read = table.contentOffset().y;
    ASSERT_GT(read, 0);
    // Along the bar: below it the pages take a sideways drag.
    ASSERT_TRUE(testsupport::swipeBackLetGoShort(*window, *nav, [&] { shot("favourites-short-swipe"); }, 40));
    idle();
    settle();
    // An appearance loads the lists again, so a count of one shows that the abandoned swipe did
    // not set off a reload.
    EXPECT_EQ(server->requestsTo("/collect/list").size(), 1u);
    EXPECT_EQ(server->requestsTo("/enjoy/getCollection").size(), 1u);
    EXPECT_EQ(s->chioceCollectView, list);
    EXPECT_EQ(table.contentOffset().y, read);
}

TEST_F(Favourites, TheEmptyGuideViewGoesWhenFavouritesArrive) {
    // One answer for each load, in order: the opening finds no guides, the first return finds one,
    // the second none again. The empty view thus has to appear, go and come back.
    server->scriptSequence("/collect/list",
                           {answer(Value::array()), answer(Value::array({guide("1001")})), answer(Value::array())});
    server->scriptJson("/enjoy/getCollection", ok(Value::array()));
    auto s = openFavourites();
    ASSERT_TRUE(s->emptyView);
    EXPECT_EQ(s->emptyView->superview(), s->collectionView);
    tapOn(byId("tab1"));
    shot("favourites-empty");
    // Coming back to the screen loads again.
    s->viewWillAppear(false);
    idle();
    EXPECT_FALSE(s->emptyView);
    EXPECT_FALSE(byText("暂无数据"));
    EXPECT_EQ(s->collectionView->numberOfItemsInSection(0), 1);
    s->viewWillAppear(false);
    idle();
    EXPECT_TRUE(byText("暂无数据"));
}

TEST_F(Favourites, HeartsRemoveAtOnceAndReload) {
    // The second answer of each sequence lacks the removed row, as a server would reply once the
    // removal is stored. The lists are therefore right both after the tap and after the reload.
    server->scriptSequence("/collect/list", {answer(Value::array({guide("1001")})), answer(Value::array())});
    server->scriptSequence("/enjoy/getCollection",
                           {answer(Value::array({line("2001"), line("2007")})), answer(Value::array({line("2007")}))});
    server->scriptJson("/collect/add", ok(Value("")));
    server->scriptJson("/enjoy/addCollection", ok(Value("")));
    auto s = openFavourites();
    tapOn(lineCell(*s, 0)->shouchangBtn);
    idle();
    auto removed = server->requestsTo("/enjoy/addCollection");
    ASSERT_EQ(removed.size(), 1u);
    // The removal of a line names the line, the user and status "1"; that of a guide, further
    // down, sends add "-1" and the guide's id.
    EXPECT_EQ(bodyOf(removed[0]), Value::object({{"gameID", "2001"}, {"userID", "1"}, {"status", "1"}}));
    // The opening load and the one that follows the removal.
    EXPECT_EQ(server->requestsTo("/enjoy/getCollection").size(), 2u);
    EXPECT_EQ(s->chioceCollectView->dataAry.count(), 1u);

    // The guides' page has to be brought into view before its heart can be tapped.
    tapOn(byId("tab1"));
    settle();
    tapOn(tile(*s, 0)->biaoqianBtn);
    idle();
    auto add = server->requestsTo("/collect/add");
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(argsOf(add[0]), Value::object({{"add", "-1"}, {"guide_id", "1001"}}));
    EXPECT_EQ(server->requestsTo("/collect/list").size(), 2u);
    EXPECT_TRUE(byText("暂无数据"));
}

// With "0001" the server's own message is shown. With "0107" the screen logs in again and shows a
// fixed text, which differs between guides and lines. In both cases the row stays.
TEST_F(Favourites, FailuresShowTheirTextAndKeepTheList) {
    struct Case {
        const char* name;
        std::string code, msg, toast;
        bool line;  // a line's heart, else a guide's
    };
    const std::vector<Case> cases = {
        {"guide, busy", "0001", "服务繁忙", "服务繁忙", false},
        {"guide, lapsed", "0107", "登录失效", "操作失败，请重试!", false},
        {"line, busy", "0001", "服务繁忙", "服务繁忙", true},
        {"line, lapsed", "0107", "登录失效", "取消收藏失败，请重新操作", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no scripts and no recorded requests, so the counts below belong to
        // that case alone.
        server->clear();
        server->scriptJson("/login", ok(Value::object({{"user", user()}, {"services", Value::object()}})));
        server->scriptJson("/collect/list", ok(Value::array({guide("1001")})));
        server->scriptJson("/enjoy/getCollection", ok(Value::array({line("2001")})));
        server->scriptJson("/collect/add", fail(c.code, c.msg));
        server->scriptJson("/enjoy/addCollection", fail(c.code, c.msg));
        auto s = openFavourites();
        if (c.line) {
            tapOn(lineCell(*s, 0)->shouchangBtn);
        } else {
            tapOn(byId("tab1"));
            settle();
            tapOn(tile(*s, 0)->biaoqianBtn);
        }
        idle();
        advance(0.6);
        EXPECT_TRUE(toastShows(c.toast) || byText(c.toast));
        if (c.line && c.code == "0107") shot("favourites-failed");
        EXPECT_EQ(s->dateArray.count(), 1u);
        EXPECT_EQ(s->chioceCollectView->dataAry.count(), 1u);
        // A lapsed removal is not sent again.
        EXPECT_EQ(server->requestsTo(c.line ? "/enjoy/addCollection" : "/collect/add").size(), 1u);
        // Only the lapse leads to a log-in; a busy server must not.
        EXPECT_EQ(server->requestsTo("/login").size(), c.code == "0107" ? 1u : 0u);
        advance(3);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(Favourites, BothListsLapsedRebuildOnlyTheLines) {
    server->scriptJson("/collect/list", fail("0107", "登录失效"));
    // Only the first load of the lines lapses, so the list rebuilt after the log-in can fill.
    server->scriptSequence("/enjoy/getCollection", {failure("0107", "登录失效"), answer(Value::array({line("2001")}))});
    // Both lists have failed before either re-login answers.
    server->scriptSequence("/login", {answer(Value::object({{"user", user()}, {"services", Value::object()}}), 0.3)});
    auto s = openFavourites();
    EXPECT_EQ(s->statcStr, "1");
    EXPECT_GE(server->requestsTo("/login").size(), 1u);
    // Each re-login rebuilt the lines' list; the guides were not asked again.
    EXPECT_EQ(server->requestsTo("/collect/list").size(), 1u);
    // The opening load plus one for each log-in, which holds however many log-ins there were: one
    // gives two loads, two give three.
    EXPECT_EQ(server->requestsTo("/enjoy/getCollection").size(), 1u + server->requestsTo("/login").size());
    EXPECT_EQ(s->chioceCollectView->dataAry.count(), 1u);
}

// A server that keeps answering "0107" gets one silent "/login" per lapse and
// one repeat, whichever road the repeat takes (the lines' list is a view of
// its own that the re-login rebuilds); then the list shows why and the
// program rests.
TEST_F(Favourites, AListThatKeepsLapsingLogsInOnceAndRepeatsOnce) {
    // One way into a lapse: the answers for each list, whether a heart is tapped, and the exact
    // number of requests expected once everything has come to rest.
    struct Road {
        const char* name;
        std::vector<testsupport::Scripted> guides, lines;
        bool removeLine;  // a person taps a line's heart once the lists are in
        size_t logins, guideLoads, lineLoads;
        std::string toast;
    };
    const auto list = answer(Value::array({guide("1001")}));
    const auto lines = answer(Value::array({line("2001")}));
    const auto lapsed = failure("0107", "登录失效");
    // In the first road the lines lapse, one log-in follows, and the rebuilt list asks again and
    // lapses, which makes two loads. In the second the guides take the same course. In the third
    // it is the removal that lapses; the log-in rebuilds the lines, and their second load fails
    // without another log-in.
    const std::vector<Road> roads = {
        {"lines on opening", {list}, {lapsed}, false, 1, 1, 2, "登录失效"},
        {"guides on opening", {lapsed}, {lines}, false, 1, 2, 1, "登录失效"},
        {"lines after a lapsed removal", {list}, {lines, lapsed}, true, 1, 1, 2, "登录失效"},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        server->clear();
        server->scriptSequence("/collect/list", road.guides);
        server->scriptSequence("/enjoy/getCollection", road.lines);
        server->scriptJson("/enjoy/addCollection", fail("0107", "登录失效"));
        auto s = openFavourites();
        ASSERT_TRUE(s);
        if (road.removeLine) {
            ASSERT_EQ(s->chioceCollectView->dataAry.count(), 1u);
            tapOn(lineCell(*s, 0)->shouchangBtn);
        }
        // The loop comes to rest: no answer, repeat or re-login is left under way.
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));
            advance(0);
        }
        EXPECT_EQ(server->requestsTo("/login").size(), road.logins);
        EXPECT_EQ(server->requestsTo("/collect/list").size(), road.guideLoads);
        EXPECT_EQ(server->requestsTo("/enjoy/getCollection").size(), road.lineLoads);
        advance(0.6);
        EXPECT_TRUE(toastShows(road.toast) || byText(road.toast)) << road.toast;
        // The removal is tested first because it also has two line loads and would otherwise share
        // a picture name with the first road.
        shot(std::string("favourites-lapsed-again-") + (road.removeLine ? "removal" : road.lineLoads == 2 ? "lines" : "guides"));
        // Nothing more goes out on its own.
        const size_t sent = server->requestCount();
        advance(10);
        ASSERT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));
        EXPECT_EQ(server->requestCount(), sent);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(Favourites, RowsOpenTheirPages) {
    server->scriptJson("/collect/list", ok(Value::array({guide("1001")})));
    server->scriptJson("/enjoy/getCollection", ok(Value::array({line("2001")})));
    auto s = openFavourites();
    s->chioceCollectView->choiceTableView->tapRow({0, 0});
    settle();
    auto page = std::dynamic_pointer_cast<YTChoiceDetailViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    // The detail page gets the tapped row's data, so its id is that of the line.
    EXPECT_EQ(page->dataDic["id"].stringValue(), "2001");
    nav->popViewControllerAnimated(false);
    settle();
    // Going back makes the screen appear and load again; the guide should be tapped only after
    // those answers are in.
    idle();
    // A guide opens the first guide profile with its row.
    tapOn(byId("tab1"));
    settle();
    s->collectionView->tapItem({0, 0});
    settle();
    auto profile = std::dynamic_pointer_cast<YTFigureDetailsViewController>(nav->topViewController());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->guideDic["uid"].stringValue(), "1001");
}

TEST_F(Favourites, OddAnswersShowNothingAndNeverCrash) {
    // The same body goes to both lists. A text, a single object or null counts as no list, even
    // when the object looks like a guide. In the last array the text and the number are dropped
    // and the object is kept, which leaves one row.
    const std::vector<std::pair<const char*, Value>> bodies = {
        {"text", Value("x")},
        {"object", Value::object({{"uid", "1001"}})},
        {"null", Value()},
        {"odd rows", Value::array({Value("1001"), Value(7), Value::object({{"price", 3}})})},
    };
    for (const auto& [name, body] : bodies) {
        SCOPED_TRACE(name);
        server->clear();
        server->scriptJson("/collect/list", ok(body));
        server->scriptJson("/enjoy/getCollection", ok(body));
        auto s = openFavourites();
        ASSERT_TRUE(s);
        // Made a string because comparing the two char pointers would compare addresses, not
        // letters.
        const bool rows = std::string(name) == "odd rows";
        EXPECT_EQ(s->dateArray.count(), rows ? 1u : 0u);
        // The empty view depends on the rows that were kept, so an unusable body is treated like
        // an empty list.
        EXPECT_EQ(bool(s->emptyView), !rows);
        EXPECT_EQ(s->chioceCollectView->dataAry.count(), rows ? 1u : 0u);
        if (rows) {
            // A row without its keys shows empty texts.
            auto c = std::dynamic_pointer_cast<YTChioceCollectionTableViewCell>(
                s->chioceCollectView->choiceTableView->cellForRowAtIndexPath({0, 0}));
            ASSERT_TRUE(c);
            EXPECT_EQ(c->nameLab->text(), "");
            // The price here is the number 3, not the JSON text the label expects, so only the
            // sign is left.
            EXPECT_EQ(c->moneyLab->text(), "￥");
            tapOn(byId("tab1"));
            settle();
            EXPECT_TRUE(tile(*s, 0));
        }
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

}  // namespace
