// The paged lists: pages, last-page mark, refresh, failures, empty views,
// tabs that keep their own rows, and the repeat after a silent re-login.

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "earlier/orders/DetailScreen.h"
#include "earlier/orders/EarlierOrdersFixture.h"
#include "earlier/orders/OrderCells.h"
#include "earlier/orders/PagedLists.h"
#include "earlier/orders/YTGuidOrderTwoViewController.h"
#include "earlier/orders/YTGuidOrderViewController.h"
#include "earlier/orders/YTOrderDetailsThreeViewController.h"
#include "earlier/orders/YTOrderDetailsTwoViewController.h"
#include "earlier/orders/YTOrderThreeViewController.h"
#include "earlier/orders/YTOrderTwoViewController.h"
#include "earlier/orders/YTOrderViewController.h"
#include "orders/YTFormulateTripViewController.h"
#include "orders/YTOrderEvaluationViewController.h"
#include "orders/YTSeeTripViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Renderer.h"
#include "platform/services/ChatClient.h"
#include "support/TempDir.h"

using namespace plat;
using namespace earlier::orders;

namespace {

// Drives the paged order screens against a scripted server and checks what the lists hold, what
// they show and what they asked for. A test puts its answers into the server first, because a
// screen loads as soon as it opens; it then opens the screen by class name, acts through pulls,
// taps and swipes, and lets answers arrive with idle and time pass with advance. Results are read
// from the screen's own lists, labels and buttons and from the requests the server recorded. Many
// tests depend on the order of their steps, since requests and rows add up from one step to the
// next.
class EarlierOrderLists : public earliertest::EarlierOrdersTest {};

// One list, one answer sequence: what each step asks and what the list then holds.
TEST_F(EarlierOrderLists, PagingFollowsItsAnswersStepByStep) {
    // Five answers serve six steps, because the pull past the last page must send nothing. A page
    // of ten rows leaves more to load and a shorter one marks the end: ids 1 to 10, then 11 to 13
    // as a last page, 21 to 30 for the refresh, a failure, then 31 to 34.
    server->scriptSequence("/order/guide/list", {answer(rows(10, 1)), answer(rows(3, 11)), answer(rows(10, 21)),
                                                 failure("0001", "服务繁忙"), answer(rows(4, 31))});
    auto s = open<YTGuidOrderViewController>("YTGuidOrderViewController");
    ASSERT_TRUE(s);
    auto& list = *s->lists[0];
    struct Step {
        const char* name;
        std::function<void()> act;
        size_t rows;
        std::string footer;
        std::vector<std::string> asked;
    };
    // The steps run in order on one list, so each starts from what the one before left behind. The
    // asked column is the whole record so far, not what that step added: after the refresh it
    // reads 1, 2, 1. Inserting a step means extending the column in the steps after it.
    const std::vector<Step> steps = {
        {"first page", [] {}, 10, "加载更多数据", {"1"}},
        {"more", [&] { pullUp(list); }, 13, "已无更新的数据", {"1", "2"}},
        {"nothing past the last page", [&] { pullUp(list); }, 13, "已无更新的数据", {"1", "2"}},
        {"refresh clears the mark", [&] { pullDown(list); settle(); }, 10, "加载更多数据", {"1", "2", "1"}},
        {"a failed page stays unread", [&] { pullUp(list); }, 10, "加载更多数据", {"1", "2", "1", "2"}},
        {"the same page is asked again", [&] { pullUp(list); }, 14, "已无更新的数据", {"1", "2", "1", "2", "2"}},
    };
    // The first step acts on nothing, because opening the screen has already asked for page 1. The
    // idle after each act lets the answer reach the list before rows, footer and requests are
    // compared.
    for (const auto& st : steps) {
        SCOPED_TRACE(st.name);
        st.act();
        idle();
        EXPECT_EQ(list.rows.count(), st.rows);
        EXPECT_EQ(list.footerLab->text(), st.footer);
        EXPECT_EQ(pagesAsked("/order/guide/list"), st.asked);
    }
    // The refresh replaced the thirteen old rows with ids 21 to 30, and the repeated second page
    // added 31 to 34, so index 13 is the last of fourteen rows and holds id 34. Had the failed
    // page left anything behind, the id here would differ.
    EXPECT_EQ(list.rows[size_t(13)]["id"].stringValue(), "34");
    for (const auto& r : server->requestsTo("/order/guide/list")) {
        EXPECT_EQ(argsOf(r)["pageSize"].stringValue(), "10");
        EXPECT_EQ(r.queryParam("agent").empty(), false);
    }
}

TEST_F(EarlierOrderLists, RowsStayUntilTheRefreshAnswerAndTheEmptyViewGoesWithRows) {
    // The second argument of an answer is its delay. The 0.3 on the two rows keeps the refresh
    // open long enough for the loading text in the header to be read before they land.
    server->scriptSequence("/order/guide/list",
                           {answer(Value::array()), answer(rows(2), 0.3), answer(Value::array())});
    auto s = open<YTGuidOrderViewController>("YTGuidOrderViewController");
    auto& list = *s->lists[0];
    idle();
    EXPECT_TRUE(list.emptyView);
    EXPECT_TRUE(byText("这里暂时还没有订单哦"));
    // Its centre is the screen's centre, taken as a point of the list.
    EXPECT_EQ(list.emptyView->frame().midX(), s->view()->W() / 2);
    EXPECT_EQ(list.emptyView->frame().midY(), s->view()->H() / 2);
    // No rows is also fewer than a full page, so an empty first answer marks the list as ended,
    // just as a short page does.
    EXPECT_EQ(list.footerLab->text(), "已无更新的数据");
    pullDown(list);
    EXPECT_EQ(list.headerLab->text(), "加载中...");
    idle();
    EXPECT_EQ(list.rows.count(), 2u);
    EXPECT_FALSE(list.emptyView);
    EXPECT_FALSE(byText("这里暂时还没有订单哦"));
    EXPECT_EQ(list.headerLab->text(), "下拉刷新");
    // While the next refresh is on its way the two rows stay.
    server->scriptSequence("/order/guide/list", {answer(Value::array(), 0.4)});
    // There is no idle between this pull and the next two checks, so they run while the answer is
    // still delayed by 0.4. A list that dropped its rows when the refresh began, and not when the
    // answer came, would show 0 here.
    pullDown(list);
    EXPECT_EQ(list.rows.count(), 2u);
    EXPECT_EQ(list.table->numberOfRowsInSection(0), 2);
    idle();
    EXPECT_EQ(list.rows.count(), 0u);
    EXPECT_TRUE(byText("这里暂时还没有订单哦"));
}

TEST_F(EarlierOrderLists, AnAnswerFillsOnlyTheTabThatAskedForIt) {
    // The unpaid tab's first page is slow; the person moves on to the next tab meanwhile.
    server->scriptHandler("/order/list", [](const testsupport::RecordedRequest& r) {
        const std::string type = argsOf(r)["type"].stringValue();
        if (type == "4") return answer(rows(10, 100), 0.5);
        return answer(rows(2, 200));
    });
    server->scriptJson("/order/listcount", ok(Value::object({{"rows1", "12"}})));
    ASSERT_TRUE(driver().open("YTOrderViewController", Value::object()).ok);
    advance(0.5);
    auto s = std::dynamic_pointer_cast<YTOrderViewController>(nav->topViewController());
    ASSERT_TRUE(s);
    tapOn(byText("待评价"));
    idle();
    settle();
    // The quick answer for the second tab arrives before the slow one for the first. Each list has
    // to keep the answer to its own request, whichever tab is showing by then: ten rows and id 100
    // in list 0, two rows and id 200 in list 1.
    ASSERT_EQ(s->lists[0]->rows.count(), 10u);
    EXPECT_EQ(s->lists[0]->rows[size_t(0)]["id"].stringValue(), "100");
    ASSERT_EQ(s->lists[1]->rows.count(), 2u);
    EXPECT_EQ(s->lists[1]->rows[size_t(0)]["id"].stringValue(), "200");
    // The third tab was not visited, so it holds nothing. On this screen a tab loads when it is
    // first shown, which the request types checked at the end of the test confirm: only 1 and 4
    // were sent.
    EXPECT_EQ(s->lists[2]->rows.count(), 0u);
    EXPECT_EQ(s->currentTab, 1);
    // Badges: the unpaid rows held, and the count of orders to rate from the server.
    EXPECT_EQ(s->pinjiaLab0->text(), "10");
    EXPECT_EQ(s->pinjiaLab0->alpha(), 1);
    EXPECT_EQ(s->pinjiaLab->text(), "12");
    EXPECT_EQ(s->pinjiaLab->alpha(), 1);
    // The count belongs to the first tab's load. Moving on to the second tab does not ask for it
    // again, so one request is expected even though two lists were loaded.
    EXPECT_EQ(server->requestsTo("/order/listcount").size(), 1u);
    // Each request named its own tab's state.
    std::vector<std::string> types;
    for (const auto& r : server->requestsTo("/order/list")) types.push_back(argsOf(r)["type"].stringValue());
    // The slow answer may be recorded after the quick one.
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<std::string>{"1", "4"}));
}

TEST_F(EarlierOrderLists, TabBadgesAndEmptyViewsFollowEachTabsAnswers) {
    // The tabs from left to right send types 4, 1, 2 and 3. Types 4 and 2 get no rows, so lists 0
    // and 2 show the empty view, while list 3 gets three rows and must not show it.
    server->scriptHandler("/order/list", [](const testsupport::RecordedRequest& r) {
        const std::string type = argsOf(r)["type"].stringValue();
        return answer(type == "4" ? Value::array() : rows(type == "2" ? 0 : 3));
    });
    server->scriptJson("/order/listcount", ok(Value::object({{"rows1", "0"}})));
    auto s = open<YTOrderViewController>("YTOrderViewController");
    idle();
    // A badge with nothing to count is hidden through its alpha, not removed. Here the first badge
    // has no unpaid rows to count and the second gets "0" from the server.
    EXPECT_EQ(s->pinjiaLab0->alpha(), 0);
    EXPECT_EQ(s->pinjiaLab->alpha(), 0);
    EXPECT_TRUE(s->lists[0]->emptyView);
    shot("earlier_orders_empty");
    tapOn(byText("已评价"));
    idle();
    EXPECT_TRUE(s->lists[2]->emptyView);
    tapOn(byText("已过期"));
    idle();
    EXPECT_FALSE(s->lists[3]->emptyView);
    EXPECT_EQ(s->lists[3]->rows.count(), 3u);
    // Swiping back to the first page reloads it from page 1.
    server->clear();
    ASSERT_TRUE(driver().scroll(s->scrollView, {0, 0}).ok);
    idle();
    EXPECT_EQ(s->currentTab, 0);
    EXPECT_EQ(pagesAsked("/order/list", "4"), (std::vector<std::string>{"1"}));
}

TEST_F(EarlierOrderLists, TabTitlesAreBlueWhenChosenAndWarmGreyOtherwiseAndRowsEndInADashedRule) {
    server->scriptJson("/order/list", ok(rows(2)));
    server->scriptJson("/order/listcount", ok(Value::object({{"rows1", "0"}})));
    auto s = open<YTOrderViewController>("YTOrderViewController");
    idle();
    ASSERT_EQ(s->tabButtons.size(), 4u);
    // Checks all four titles, not just the chosen one, so a tab that stays blue after another was
    // picked is caught as well. The index is streamed into the message because the colours alone
    // would not tell which tab differs.
    auto checkTitles = [&](size_t chosen) {
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(s->tabButtons[i]->currentTitleColor(),
                      i == chosen ? Color::rgb(0, 156, 255) : Color::rgb(199, 190, 190))
                << i;
    };
    checkTitles(0);
    auto cell = s->lists[0]->table->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    auto rule = findId(cell, "rowRule");
    ASSERT_TRUE(rule);
    // The rule is inset by 20 on the left and 30 on the right, so its length follows the width of
    // the cell: in a cell 320 wide it runs from 20 to 290.
    EXPECT_EQ(rule->X(), 20);
    EXPECT_EQ(rule->endX(), cell->W() - 30);
    auto name = findId(cell, "nameLab");
    ASSERT_TRUE(name);
    // The label's bounds are converted to the cell's coordinates first, because the label may sit
    // inside another view and its own frame would then count from that view. The rule starts 5
    // points below the label's lower edge.
    EXPECT_EQ(rule->Y(), name->convertRect(name->bounds(), cell).maxY() + 5);
    // It runs between the row's two halves, through no text and not the picture.
    const Rect ruleFrame = rule->convertRect(rule->bounds(), cell);
    for (const char* id : {"nameImgView", "nameLab", "cityLab", "surplusLab", "moneyLab", "currencyLab", "dateLab",
                           "totalDayLab", "totalMoneyLab"}) {
        auto v = findId(cell, id);
        ASSERT_TRUE(v) << id;
        EXPECT_TRUE(v->convertRect(v->bounds(), cell).intersection(ruleFrame).isEmpty()) << id;
    }
    // The line is drawn by a shape layer, five points drawn and five left open. A background
    // colour that shows would fill the gaps and turn the dashes into a solid bar, so the view may
    // have none, or a fully transparent one.
    EXPECT_FALSE(rule->backgroundColor().has_value() && rule->backgroundColor()->a > 0);
    ASSERT_EQ(rule->shapeLayers().size(), 1u);
    const ShapeLayer& dash = rule->shapeLayers()[0];
    EXPECT_EQ(dash.dashPattern, (std::vector<double>{5, 5}));
    EXPECT_EQ(dash.lineWidth, 1);
    EXPECT_EQ(dash.strokeColor, Color::lightGray());
    EXPECT_EQ(dash.lineJoin, "round");
    shot("earlier_orders_rows");
    tapOn(byText("已评价"));
    idle();
    checkTitles(2);
}

// An amount of any length a row shows keeps every digit, on every list of
// these screens: one too long for its room is drawn smaller there, never cut
// (a cut "493900…" would read as another number).
TEST_F(EarlierOrderLists, ALongAmountShrinksToItsRoomAndKeepsEveryDigit) {
    // The first amount is the control: six characters that fit at the label's own size. The other
    // two, with ten and thirteen characters, test how the label shrinks. The loop below relies on
    // this order when it treats row 0 as the short one.
    const std::vector<std::string> amounts = {"800.00", "4939000.00", "5490000000.00"};
    Value list = Value::array();
    for (size_t i = 0; i < amounts.size(); ++i)
        list.push(order(std::to_string(i + 1), Value::object({{"cny_money", amounts[i]}, {"pay_status", "1"},
                                                              {"GAME_DAY", "1"}, {"GAME_TITLE", "东京一日游"}})));
    for (const char* path : {"/order/list", "/order/willgo/list", "/order/guide/list", "/order/guide/travel/list"})
        server->scriptJson(path, ok(list));
    // These two paths wrap their rows in an object, while the four above answer with a plain
    // array. The bookings answer carries two arrays, areaOrders and selineOrders; the guide's
    // answer here carries selineOrders alone.
    server->scriptJson("/seline/list", ok(Value::object({{"areaOrders", list}, {"selineOrders", Value::array()}})));
    server->scriptJson("/seline/guide/list", ok(Value::object({{"selineOrders", list}})));
    // The list number is an index into both the screen's lists and its tab buttons. A case with an
    // index above 0 has its tab tapped first, so that its table is the one on screen when the
    // cells are measured.
    const struct {
        const char* cls;
        size_t list;
    } cases[] = {{"YTOrderViewController", 0},      {"YTOrderTwoViewController", 0}, {"YTOrderThreeViewController", 0},
                 {"YTGuidOrderViewController", 0},  {"YTGuidOrderTwoViewController", 0},
                 {"YTGuidOrderTwoViewController", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " list " + std::to_string(c.list));
        auto s = open<EarlierListScreen>(c.cls);
        ASSERT_TRUE(s);
        idle();
        if (c.list > 0) {
            tapOn(s->tabButtons[c.list]);
            idle();
        }
        const auto& table = s->lists[c.list]->table;
        ASSERT_EQ(s->lists[c.list]->rows.count(), amounts.size());
        for (size_t r = 0; r < amounts.size(); ++r) {
            SCOPED_TRACE(amounts[r]);
            auto cell = table->cellForRowAtIndexPath({0, int(r)});
            ASSERT_TRUE(cell);
            auto money = std::dynamic_pointer_cast<Label>(findId(cell, "moneyLab"));
            ASSERT_TRUE(money);
            EXPECT_NE(money->text().find(amounts[r]), std::string::npos) << money->text();
            // The text is judged as it would be drawn, not as the label stores it: the stored text
            // can hold every digit while the drawn one is cut. The 0.01 allows for rounding in the
            // measured width.
            const DrawnText drawn = drawnText(*money);
            EXPECT_FALSE(drawn.cut) << money->text();
            EXPECT_LE(drawn.size.width, money->W() + 0.01);
            // Its own size while it fits: only a long amount is drawn smaller.
            if (r == 0) EXPECT_EQ(drawn.font.size, money->font.size);
        }
        if (std::string(c.cls) == "YTOrderViewController") shot("earlier_orders_long_amounts");
        // Going back to the root gives each case a newly opened screen. Several cases share a
        // class, and a screen left on the stack would stay beneath the next one.
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// Each tab button brings its own table to the pager and fills it with its
// state's orders; a count that fails is told and leaves the badge alone.
TEST_F(EarlierOrderLists, EachTabButtonShowsItsOwnTableAndAFailedCountIsTold) {
    // Each tab gets a single order whose city carries the type it was asked with, so type 3
    // answers with "城3". The cell's text then proves which request filled the table, which a row
    // count could not.
    server->scriptHandler("/order/list", [](const testsupport::RecordedRequest& r) {
        const std::string type = argsOf(r)["type"].stringValue();
        return answer(Value::array({order("T" + type, Value::object({{"area_name", "城" + type}}))}));
    });
    server->scriptSequence("/order/listcount",
                           {failure("0001", "统计失败"), answer(Value::object({{"rows1", "5"}}))});
    auto s = open<YTOrderViewController>("YTOrderViewController");
    idle();
    advance(0.5);
    EXPECT_TRUE(toastShows("统计失败"));
    EXPECT_EQ(s->pinjiaLab->alpha(), 0);
    advance(2);
    struct Case {
        ButtonPtr button;
        TableViewPtr table;
        std::string type, state;
    };
    // The screen opens on the unpaid tab, so the cases run from the last tab to the first and each
    // tap changes the tab. Ending on the first tab also makes the screen ask for the count a
    // second time, which the checks after the loop need. The table without a number belongs to
    // type 4; the numbered ones match their types.
    const std::vector<Case> cases = {{s->overdueBtn, s->tableView3, "3", "已过期"},
                                     {s->evaluateBtn2, s->tableView2, "2", "已评价"},
                                     {s->evaluateBtn1, s->tableView1, "1", "待评价"},
                                     {s->paymentBtn, s->tableView, "4", "待付款"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        ASSERT_TRUE(c.button && c.table);
        EXPECT_EQ(c.button->currentTitle(), c.state);
        tapOn(c.button);
        idle();
        settle();
        // The tables lie side by side in the pager, so a tab is showing when the pager's offset
        // equals the left edge of its table.
        EXPECT_EQ(s->scrollView->contentOffset().x, c.table->frame().minX());
        EXPECT_EQ(c.button->currentTitleColor(), Color::rgb(0, 156, 255));
        ASSERT_EQ(c.table->numberOfRowsInSection(0), 1);
        auto cell = std::dynamic_pointer_cast<YTOrderTableViewCell>(c.table->cellForRowAtIndexPath({0, 0}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->surplusLab->text(), c.state);
        EXPECT_EQ(cell->cityLab->text(), "城" + c.type);
    }
    // Back on the first tab the count is asked again, and now it answers.
    EXPECT_EQ(server->requestsTo("/order/listcount").size(), 2u);
    EXPECT_EQ(s->pinjiaLab->text(), "5");
    EXPECT_EQ(s->pinjiaLab->alpha(), 1);
}

TEST_F(EarlierOrderLists, OnlyTheListThatLapsedIsAskedAgainAfterTheReLogin) {
    int booked = 0;
    // Only the first request of type 0 is answered as lapsed. The type is compared first, so
    // requests of type 4 do not reach the counter and cannot use up the one failure. The counter
    // is held by reference and has to outlive the requests, so it is declared outside the handler.
    server->scriptHandler("/seline/list", [&booked](const testsupport::RecordedRequest& r) {
        if (argsOf(r)["type"].stringValue() == "0" && booked++ == 0) return failure("0107", "登录已失效");
        return answer(Value::object({{"areaOrders", rows(2)}, {"selineOrders", Value::array()}}));
    });
    auto s = open<YTOrderThreeViewController>("YTOrderThreeViewController");
    // A lapsed answer leads to a log-in, and the log-in to a repeated request. The test idles
    // twice so that the whole chain is through before the requests are counted.
    idle();
    idle();
    std::vector<std::string> types;
    for (const auto& r : server->requestsTo("/seline/list")) types.push_back(argsOf(r)["type"].stringValue());
    std::sort(types.begin(), types.end());
    // Sorted, because the two lists load side by side and their order is not the point. Type 0
    // appears twice, once lapsed and once repeated; type 4 appears once, since its answer was good
    // and must not be fetched again.
    EXPECT_EQ(types, (std::vector<std::string>{"0", "0", "4"}));
    EXPECT_EQ(server->requestsTo("/login").size(), 1u);
    EXPECT_EQ(s->lists[0]->rows.count(), 2u);
    EXPECT_EQ(s->lists[1]->rows.count(), 2u);
}

TEST_F(EarlierOrderLists, AReLoginThatFailsRepeatsNothingLater) {
    // The first log-in is refused and the second accepted. The featured list lapses at once and
    // has a second answer of three rows ready, which must stay unused. The other list reads a full
    // page, lapses on page 2 and then gets two rows for the same page.
    server->scriptSequence("/login", {failure("0100", "密码错误"),
                                      answer(Value::object({{"user", user()}, {"services", Value::object()}}))});
    server->scriptSequence("/seline/guide/list", {failure("0107", "登录已失效"), answer(Value::object({{"selineOrders", rows(3)}}))});
    server->scriptSequence("/order/guide/list", {answer(rows(10)), failure("0107", "登录已失效"), answer(rows(2, 11))});
    auto s = open<YTGuidOrderTwoViewController>("YTGuidOrderTwoViewController");
    idle();
    idle();
    advance(0.5);
    EXPECT_TRUE(toastShows("密码错误"));
    // The refused log-in drops the request that was waiting for it, so the featured list was asked
    // only the first time.
    EXPECT_EQ(server->requestsTo("/seline/guide/list").size(), 1u);
    advance(2);
    // A later lapse of the other list logs in again and repeats that list alone.
    tapOn(s->tabButtons[1]);
    pullUp(*s->lists[1]);
    idle();
    idle();
    EXPECT_EQ(server->requestsTo("/login").size(), 2u);
    // This is the check the test exists for. If the featured request had stayed in waiting after
    // the refused log-in, the accepted one would send it now and the count would be 2. The other
    // list asks for pages 1, 2 and 2 and ends with 10 + 2 = 12 rows.
    EXPECT_EQ(server->requestsTo("/seline/guide/list").size(), 1u);
    EXPECT_EQ(pagesAsked("/order/guide/list"), (std::vector<std::string>{"1", "2", "2"}));
    EXPECT_EQ(s->lists[1]->rows.count(), 12u);
}

TEST_F(EarlierOrderLists, TheGuidesTwoTabsRepeatTheFeaturedLoadThatLapsed) {
    server->scriptSequence("/seline/guide/list",
                           {failure("0107", "登录已失效"),
                            answer(Value::object({{"selineOrders", Value::array({order("L1", Value::object({{"order_type", "1"}, {"start_date", "20260610"}, {"GAME_DAY", "3"}}))})}}))});
    server->scriptJson("/order/guide/list", ok(rows(10)));
    auto s = open<YTGuidOrderTwoViewController>("YTGuidOrderTwoViewController");
    // The person is on the free-travel tab when the re-login comes back.
    ASSERT_TRUE(driver().scroll(s->scrollView, {s->scrollView->bounds().width(), 0}).ok);
    idle();
    idle();
    EXPECT_EQ(server->requestsTo("/seline/guide/list").size(), 2u);
    EXPECT_EQ(server->requestsTo("/order/guide/list").size(), 1u);
    EXPECT_EQ(s->currentTab, 1);
    EXPECT_EQ(s->lists[0]->rows.count(), 1u);
    // The two footers show that each list keeps its own end mark. One row is short of a page, so
    // the featured list has ended, while ten rows leave the free-travel list open for more.
    EXPECT_EQ(s->lists[0]->footerLab->text(), "已无更新的数据");
    EXPECT_EQ(s->lists[1]->footerLab->text(), "加载更多数据");
}

TEST_F(EarlierOrderLists, TheComingTripsHandTheirSecondsSinceLoadToTheDetail) {
    server->scriptJson("/order/willgo/list", ok(rows(3)));
    server->scriptJson("/order/list", ok(Value::array()));
    auto s = open<YTOrderTwoViewController>("YTOrderTwoViewController");
    idle();
    advance(7);
    // The value is kept before the tap so that the detail can be compared with exactly what the
    // list had counted. The range of 7 to 9 leaves room for time that passes while the screen
    // opens and idles around the seven seconds advanced.
    const int handed = s->shijian;
    EXPECT_GE(handed, 7);
    EXPECT_LE(handed, 9);
    tapOn(byText("王小九"));
    auto detail = std::dynamic_pointer_cast<YTOrderDetailsTwoViewController>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->shijianindxe, handed);
    // The detail goes on from the list's count and does not start afresh: with 7 handed over it
    // shows the text for 600 - 7 = 593. The final 0 stands for the time spent on the detail so
    // far.
    EXPECT_EQ(detail->shijianLab->text(), countdownText(600 - handed - 0));
    // An hour on the list stops the count at 3600.
    nav->popViewControllerAnimated(false);
    settle();
    advance(4000);
    EXPECT_EQ(s->shijian, 3600);
    // The past list is empty: its empty view leaves with "Order".
    apptest::Observed order("Order");
    ASSERT_TRUE(driver().scroll(s->scrollView, {s->scrollView->bounds().width(), 0}).ok);
    settle();
    shot("earlier_trips_empty");
    tapOn(driver().find(ViewQuery::text("开始探索")));
    EXPECT_EQ(order.infos.size(), 1u);
    EXPECT_EQ(top(), "YTBaseViewController");
}

TEST_F(EarlierOrderLists, TheTripsMarkSlidesToTheChosenTabAndThePageMovesAtOnce) {
    server->scriptJson("/order/willgo/list", ok(rows(1)));
    server->scriptJson("/order/list", ok(rows(1)));
    auto s = open<YTOrderTwoViewController>("YTOrderTwoViewController");
    idle();
    ASSERT_EQ(s->tabButtons.size(), 2u);
    // No time is advanced between this tap and the checks that follow, so the slide is still
    // running when its length and target are read. The pager has to stand on the second page
    // already, with no animation on its bounds.
    ASSERT_TRUE(driver().tap(s->tabButtons[1]).ok);
    auto slides = s->statView->animationsForKey("frame");
    ASSERT_EQ(slides.size(), 1u);
    EXPECT_DOUBLE_EQ(slides[0].duration, 0.2);
    EXPECT_EQ(std::get<Rect>(slides[0].to).minX(), s->tabButtons[1]->frame().minX());
    EXPECT_EQ(s->scrollView->contentOffset().x, s->scrollView->bounds().width());
    EXPECT_TRUE(s->scrollView->animationsForKey("bounds").empty());
    // The slide lasts 0.2 seconds, so 0.25 is past its end: the animation is gone and the mark
    // rests at the left edge of the tab.
    advance(0.25);
    EXPECT_TRUE(s->statView->animationsForKey("frame").empty());
    EXPECT_EQ(s->statView->frame().minX(), s->tabButtons[1]->frame().minX());
}

TEST_F(EarlierOrderLists, TripRowsOfferPayRatingAndItineraryByTheirState) {
    // The three orders cover the three states a row can offer here: unpaid, paid without an
    // itinerary, and paid with one. An itinerary_id that is present but empty counts as none,
    // which is why the second row offers a rating and the third the itinerary.
    server->scriptJson("/order/willgo/list",
                       ok(Value::array({order("1", Value::object({{"pay_status", "0"}})),
                                        order("2", Value::object({{"pay_status", "1"}, {"itinerary_id", ""}})),
                                        order("3", Value::object({{"pay_status", "1"}, {"itinerary_id", "77"}}))})));
    server->scriptJson("/order/list", ok(rows(1)));
    auto s = open<YTOrderTwoViewController>("YTOrderTwoViewController");
    idle();
    // The cell is looked up again on every call and not kept, because the test leaves the screen
    // and returns several times; each tap then goes to the cell the table gives for that row at
    // that moment.
    auto cell = [&](int row) {
        return std::dynamic_pointer_cast<YTOrederWillTableViewCell>(
            s->lists[0]->table->cellForRowAtIndexPath(IndexPath{0, row}));
    };
    ASSERT_TRUE(cell(0));
    EXPECT_EQ(cell(0)->stateLab->text(), "未付款");
    EXPECT_EQ(cell(0)->orederBtn->currentTitle(), "去付款");
    EXPECT_EQ(cell(1)->stateLab->text(), "已付款");
    EXPECT_EQ(cell(1)->orederBtn->currentTitle(), "去评价");
    EXPECT_EQ(cell(2)->orederBtn->currentTitle(), "查看行程");
    EXPECT_EQ(cell(2)->seeBtn->currentTitle(), "去评价");
    EXPECT_EQ(cell(0)->dateTxt->text(), "  2026-06-01将开始的旅程");
    EXPECT_EQ(cell(0)->dayLab->text(), "x2天");

    tapOn(cell(0)->orederBtn);
    auto detail = std::dynamic_pointer_cast<YTOrderDetailsTwoViewController>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->isBack);
    // The detail is paged downwards, so an offset of two heights means its third page. The pay
    // button opens the detail there directly, not on the first page.
    EXPECT_EQ(detail->totalscrollView->contentOffset().y, 2 * detail->totalscrollView->bounds().height());
    tapOn(byId("back"));
    EXPECT_EQ(top(), "YTOrderTwoViewController");

    // Both answers to the alert are tried. Cancelling must leave the list on top and the button
    // usable, since the same button is tapped again straight after; confirming opens the rating
    // for order 2, the order of the tapped row.
    tapOn(cell(1)->orederBtn);
    shot("earlier_rating_alert");
    ASSERT_TRUE(driver().pressAlertButton("取消").ok);
    settle();
    EXPECT_EQ(top(), "YTOrderTwoViewController");
    tapOn(cell(1)->orederBtn);
    ASSERT_TRUE(driver().pressAlertButton("确定").ok);
    settle();
    auto rating = std::dynamic_pointer_cast<YTOrderEvaluationViewController>(nav->topViewController());
    ASSERT_TRUE(rating);
    EXPECT_EQ(rating->guideDic["id"].stringValue(), "2");
    EXPECT_FALSE(rating->isChoice);
    nav->popViewControllerAnimated(false);
    settle();

    tapOn(cell(2)->orederBtn);
    auto trip = std::dynamic_pointer_cast<YTSeeTripViewController>(nav->topViewController());
    ASSERT_TRUE(trip);
    EXPECT_EQ(trip->GuidStr, "游客");
    EXPECT_EQ(trip->guidDic["id"].stringValue(), "3");
}

TEST_F(EarlierOrderLists, GuideRowsActOnTheirItinerary) {
    // One guide's order and what its row should make of it: the button's title, the state label
    // and the result of a tap. The last field is the mode handed to the itinerary editor and stays
    // empty where no editor opens.
    struct Case {
        Value extra;
        std::string title, state;
        std::string opens;  // class on top after a tap, or the toast
        std::string how;
    };
    // With com_Num "0" the itinerary decides: without one the guide writes it, with travel_status
    // "2" it can be changed, and with "3" only viewed. With com_Num "1" the order has ended: the
    // button still reads as viewing, but a tap only shows a message.
    const std::vector<Case> cases = {
        {Value::object({{"com_Num", "0"}, {"itinerary_id", ""}}), "制定行程", "已付款", "YTFormulateTripViewController", "制定"},
        {Value::object({{"com_Num", "0"}, {"itinerary_id", "5"}, {"travel_status", "2"}}), "修改行程", "已付款",
         "YTFormulateTripViewController", "修改"},
        {Value::object({{"com_Num", "0"}, {"itinerary_id", "5"}, {"travel_status", "3"}}), "查看行程", "已付款",
         "YTSeeTripViewController", ""},
        {Value::object({{"com_Num", "1"}, {"itinerary_id", ""}}), "查看行程", "已结束", "订单已结束", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + c.state + c.opens);
        server->scriptJson("/order/guide/list", ok(Value::array({order("9", c.extra)})));
        auto s = open<YTGuidOrderViewController>("YTGuidOrderViewController");
        idle();
        auto cell = std::dynamic_pointer_cast<YTOrederWillTableViewCell>(
            s->lists[0]->table->cellForRowAtIndexPath(IndexPath{0, 0}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->orederBtn->currentTitle(), c.title);
        EXPECT_EQ(cell->stateLab->text(), c.state);
        tapOn(cell->orederBtn);
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test. Class names begin with "YT" and take the first branch; the message text
        // takes the other, where the list must still be on top.
        if (c.opens.rfind("YT", 0) == 0) {
            EXPECT_EQ(top(), c.opens);
            if (auto e = std::dynamic_pointer_cast<YTFormulateTripViewController>(nav->topViewController()))
                EXPECT_EQ(e->jiemianCtr, c.how);
        } else {
            EXPECT_TRUE(toastShows(c.opens));
            EXPECT_EQ(top(), "YTGuidOrderViewController");
        }
        nav->popToRootViewControllerAnimated(false);
        settle();
        advance(3);
    }
}

}  // namespace

namespace {

// Every paged list of these screens, through one answer sequence: page 1,
// more, the last page, a refresh, a failure and a lapsed log-in.
class EveryPagedList : public earliertest::EarlierOrdersTest {};

// Each round runs the whole sequence on one list and reads it in two ways: through the shared list
// object and through the table, tab and page number the screen exposes itself. The two have to
// agree, so a screen whose fields point at the wrong list does not pass.
TEST_F(EveryPagedList, FollowsTheSameAnswerSequence) {
    // The screen's own names for a list: its table, its tab and the page it asked last.
    struct Named {
        TableViewPtr table;
        ButtonPtr tab;
        // Left empty where the screen offers no page number to read; the check on it is then
        // skipped.
        std::function<int()> page;
    };
    using NameOf = std::function<Named(const std::shared_ptr<EarlierListScreen>&)>;
    // Returns a function and not the fields themselves, because the table of cases is built before
    // any screen is open. The index counts tabs from the left, in the same order as the screen's
    // lists.
    auto orders = [](int i) -> NameOf {
        return [i](const std::shared_ptr<EarlierListScreen>& screen) {
            auto s = std::dynamic_pointer_cast<YTOrderViewController>(screen);
            const TableViewPtr tables[] = {s->tableView, s->tableView1, s->tableView2, s->tableView3};
            const ButtonPtr tabs[] = {s->paymentBtn, s->evaluateBtn1, s->evaluateBtn2, s->overdueBtn};
            return Named{tables[i], tabs[i], nullptr};
        };
    };
    auto trips = [](int i) -> NameOf {
        return [i](const std::shared_ptr<EarlierListScreen>& screen) {
            auto s = std::dynamic_pointer_cast<EarlierTripListScreen>(screen);
            if (i == 0) return Named{s->tableView, s->paymentBtn, [s] { return s->pageNo(); }};
            return Named{s->tableView1, s->evaluateBtn, [s] { return s->pageNoTwo(); }};
        };
    };
    // The page numbers are the other way round here than on the trip screens: the first tab goes
    // with pageNoTwo and the second with pageNo. Copying the pairing from the helper above would
    // compare the wrong list.
    auto guides = [](int i) -> NameOf {
        return [i](const std::shared_ptr<EarlierListScreen>& screen) {
            auto s = std::dynamic_pointer_cast<YTGuidOrderTwoViewController>(screen);
            if (i == 0) return Named{s->JXTableView, s->jingXuanBtn, [s] { return s->pageNoTwo(); }};
            return Named{s->ZYXTableView, s->ziYouXingBtn, [s] { return s->pageNo(); }};
        };
    };
    struct ListCase {
        std::string cls;
        Value inputs;
        int list;
        std::string path, type;
        NameOf named;
    };
    // An empty type means the path alone identifies the list. The path /order/list needs the type,
    // because it serves all four tabs of one screen and the second tab of another. One class
    // appears twice with a single list, since isTrip makes it ask a different path.
    const std::vector<ListCase> cases = {
        {"YTOrderViewController", Value::object(), 0, "/order/list", "4", orders(0)},
        {"YTOrderViewController", Value::object(), 1, "/order/list", "1", orders(1)},
        {"YTOrderViewController", Value::object(), 2, "/order/list", "2", orders(2)},
        {"YTOrderViewController", Value::object(), 3, "/order/list", "3", orders(3)},
        {"YTOrderTwoViewController", Value::object(), 0, "/order/willgo/list", "", trips(0)},
        {"YTOrderTwoViewController", Value::object(), 1, "/order/list", "2", trips(1)},
        {"YTOrderThreeViewController", Value::object(), 0, "/seline/list", "0", trips(0)},
        {"YTOrderThreeViewController", Value::object(), 1, "/seline/list", "4", trips(1)},
        {"YTGuidOrderViewController", Value::object(), 0, "/order/guide/list", "", nullptr},
        {"YTGuidOrderViewController", Value::object({{"isTrip", true}}), 0, "/order/guide/travel/list", "", nullptr},
        {"YTGuidOrderTwoViewController", Value::object(), 0, "/seline/guide/list", "", guides(0)},
        {"YTGuidOrderTwoViewController", Value::object(), 1, "/order/guide/list", "", guides(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls + " list " + std::to_string(c.list));
        // Forgets the requests of the previous case. The page list and the single log-in checked
        // at the end are counts for one case, and would otherwise grow with each round.
        server->clear();
        // Puts the same rows into the shape each path answers with: an object with two arrays, an
        // object with one, or the plain array. The path is copied into the function because the
        // handler keeps using it later.
        auto wrap = [path = c.path](const Value& rows) {
            if (path == "/seline/list") return Value::object({{"areaOrders", rows}, {"selineOrders", Value::array()}});
            if (path == "/seline/guide/list") return Value::object({{"selineOrders", rows}});
            return rows;
        };
        auto isTarget = [c](const testsupport::RecordedRequest& r) {
            return r.path == c.path && (c.type.empty() || argsOf(r)["type"].stringValue() == c.type);
        };
        // The count is shared because the same handler is registered under six paths and captures
        // its values by copy. With the pointer every copy counts on the same number; a plain int
        // could not be raised inside this lambda at all.
        auto seen = std::make_shared<int>(0);
        // Six answers for six requests of the list under test: a full page, a short one, the
        // refresh, a failure on page 2, a lapse on page 2 and the repeat after the log-in.
        const std::vector<testsupport::Scripted> sequence = {
            answer(wrap(rows(10, 1))), answer(wrap(rows(3, 11))), answer(wrap(rows(10, 21))),
            failure("0001", "服务繁忙"), failure("0107", "登录已失效"), answer(wrap(rows(4, 31)))};
        auto handler = [=](const testsupport::RecordedRequest& r) {
            // Requests from other lists get a full page with ids from 900 and leave the count
            // alone. Their rows cannot be mistaken for those of the list under test, whose ids
            // stay below 35.
            if (!isTarget(r)) return answer(wrap(rows(10, 900)));
            const size_t i = size_t((*seen)++);
            // A request beyond the sixth gets the last answer again, since index 6 is brought down
            // to 5, and does not read past the end. The surplus request then shows up in the list
            // of pages asked.
            return sequence[std::min(i, sequence.size() - 1)];
        };
        for (const char* path : {"/order/list", "/order/willgo/list", "/seline/list", "/order/guide/list",
                                 "/order/guide/travel/list", "/seline/guide/list"})
            server->scriptHandler(path, handler);
        auto s = open<EarlierListScreen>(c.cls, c.inputs);
        ASSERT_TRUE(s);
        idle();
        const Named n = c.named ? c.named(s) : Named{s->lists[size_t(c.list)]->table, nullptr, nullptr};
        ASSERT_TRUE(n.table);
        if (c.list > 0) {
            // Some screens have loaded this list on opening and others load it on this tap. Either
            // way page 1 may be asked only once up to here; a second request would use up the
            // answer meant for page 2 and upset all that follows.
            tapOn(n.tab ? n.tab : s->tabButtons[size_t(c.list)]);
            idle();
        }
        // The named table is the one the pager shows for the tab.
        EXPECT_EQ(s->scrollView->contentOffset().x, n.table->frame().minX());
        auto& l = *s->lists[size_t(c.list)];
        EXPECT_EQ(n.table, l.table);
        EXPECT_EQ(l.rows.count(), 10u);
        EXPECT_EQ(l.footerLab->text(), "加载更多数据");
        pullUp(l);
        idle();
        EXPECT_EQ(l.rows.count(), 13u);
        EXPECT_EQ(l.footerLab->text(), "已无更新的数据");
        // The list has ended at 13 rows, so this pull must send nothing. If it did, it would take
        // the answer meant for the refresh, and the pages checked at the end would no longer
        // match.
        pullUp(l);
        idle();
        pullDown(l);
        idle();
        settle();
        EXPECT_EQ(l.rows.count(), 10u);
        EXPECT_EQ(l.footerLab->text(), "加载更多数据");
        pullUp(l);
        idle();
        EXPECT_EQ(l.rows.count(), 10u);
        // The two numbers differ on purpose. The list's own counts the last page it has read, so
        // it stays at 1 and the next pull asks for page 2 again; the screen's counts the last page
        // asked for, which is 2.
        EXPECT_EQ(l.pageNo, 1);
        // The page number keeps the page the failed request asked for.
        if (n.page) EXPECT_EQ(n.page(), 2);
        advance(0.5);
        EXPECT_TRUE(toastShows("服务繁忙"));
        if (c.list == 0 && c.cls == "YTOrderThreeViewController") shot("earlier_three_failed");
        advance(2);
        // One pull, two requests: page 2 comes back as lapsed, the log-in follows and page 2 is
        // sent again without another gesture. The ten refreshed rows plus four make 14, and the
        // last id is 34.
        pullUp(l);
        idle();
        idle();
        settle();
        EXPECT_EQ(l.rows.count(), 14u);
        EXPECT_EQ(n.table->numberOfRowsInSection(0), 14);
        EXPECT_EQ(l.rows[size_t(13)]["id"].stringValue(), "34");
        std::vector<std::string> asked;
        for (const auto& r : server->requestsTo(c.path))
            if (isTarget(r)) asked.push_back(argsOf(r)["pageNo"].stringValue());
        // In order: the first page, the short page, the refresh, the failed page, the lapsed one
        // and its repeat. The pull past the end left no entry.
        EXPECT_EQ(asked, (std::vector<std::string>{"1", "2", "1", "2", "2", "2"}));
        EXPECT_EQ(server->requestsTo("/login").size(), 1u);
        // The other list of the screen was asked for its first page once, and never again.
        for (const auto& other : s->lists) {
            if (other->index == c.list) continue;
            EXPECT_LE(other->pageNo, 1);
        }
        nav->popToRootViewControllerAnimated(false);
        settle();
        advance(3);
    }
}

}  // namespace

namespace {

// These tests feed the screens values of the wrong type or with parts missing, in whole answers
// first and then in single order fields.
class OddAnswers : public earliertest::EarlierOrdersTest {};

// Answers of the wrong shape never crash a list: only object rows are kept.
TEST_F(OddAnswers, ListsKeepOnlyRowsTheyCanRead) {
    // The bodies go wrong at different depths: a string for the rows, a number where an array
    // belongs, null and plain values among the rows, no body at all, text that is not JSON, and an
    // error code and message of the wrong type. Some rows are objects with unreadable fields;
    // these are kept and have to give a cell.
    const std::vector<std::string> bodies = {
        R"({"errCode":"0000","msg":"","respBody":"oops"})",
        R"({"errCode":"0000","msg":"","respBody":{"areaOrders":5,"selineOrders":[null,{"id":7,"GAME_DAY":[1]}]}})",
        R"({"errCode":"0000","msg":"","respBody":[1,"a",null,{"id":5,"tp_run_date":7,"cny_money":{"x":1},"pay_status":"x","icon":9}]})",
        R"({"errCode":"0000"})",
        R"(not json)",
        R"({"errCode":7,"msg":["x"]})",
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body);
        // Every path gets the same body, so each screen also meets shapes meant for another: a
        // screen that expects an object with two arrays receives a plain array, and the reverse.
        for (const char* path : {"/order/list", "/order/listcount", "/order/willgo/list", "/seline/list",
                                 "/order/guide/list", "/seline/guide/list", "/personal/getguests"})
            server->script(path, {200, {}, body});
        for (const char* cls : {"YTOrderViewController", "YTOrderTwoViewController", "YTOrderThreeViewController",
                                "YTGuidOrderViewController", "YTGuidOrderTwoViewController", "YTGuideGuestViewController"}) {
            SCOPED_TRACE(cls);
            ASSERT_TRUE(driver().open(cls, Value::object()).ok);
            idle();
            settle();
            // The lists are inspected only when the screen on top is a list screen. For any other
            // class the round checks no more than that it opens and gets through the answer.
            if (auto s = std::dynamic_pointer_cast<EarlierListScreen>(nav->topViewController()))
                for (const auto& l : s->lists) {
                    for (const auto& r : l->rows.items()) EXPECT_TRUE(r.isObject());
                    // After the reload each row is asked for by index, so cells are built for rows
                    // that would lie out of sight too. Otherwise only the visible ones would have
                    // to cope with the odd fields.
                    l->table->reloadData();
                    for (int i = 0; i < l->table->numberOfRowsInSection(0); ++i)
                        EXPECT_TRUE(l->table->cellForRowAtIndexPath(IndexPath{0, i}));
                }
            nav->popToRootViewControllerAnimated(false);
            settle();
            advance(3);
        }
    }
}

TEST_F(OddAnswers, DetailsOfOrdersWithFieldsOfTheWrongTypeStillOpen) {
    // Each field breaks a different assumption: a number as id, an array as amount, dates that are
    // words, numbers or have empty parts, negative seconds, a null state and an empty chat
    // account.
    const Value odd = Value::object({{"id", 5},
                                     {"createDate", "soon"},
                                     {"cny_money", Value::array()},
                                     {"tp_run_date", ",,2026"},
                                     {"tp_car_date", 20260601},
                                     {"serve_pp_date", Value::object()},
                                     {"back_order", "9"},
                                     {"seconds", "-50"},
                                     {"com_Num", Value()},
                                     {"hx_id", ""}});
    for (const char* cls : {"YTOrderDetailsTwoViewController", "YTGuidOrderDetailsViewController",
                            "YTOrderSuccessViewController"}) {
        SCOPED_TRACE(cls);
        ASSERT_TRUE(driver().open(cls, Value::object({{"guideDic", odd}})).ok);
        settle();
        // Time moves on while the screen is open, so whatever it updates by the clock also runs
        // with these values.
        advance(2);
        // No messaging account: the chat does not open.
        if (auto chat = driver().find(ViewQuery::text("聊一聊"))) {
            tapOn(chat);
            EXPECT_EQ(top(), cls);
        }
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
    ASSERT_TRUE(driver().open("YTOrderDetailsViewController", Value::object({{"guideDic", odd}, {"stasindxe", 1}})).ok);
    idle();
    settle();
    // Odd fields inside an order are tolerated, but the order itself is not optional: with a
    // string in its place, or with nothing passed at all, opening reports failure and no screen is
    // shown.
    EXPECT_FALSE(driver().open("YTOrderDetailsViewController", Value::object({{"guideDic", "x"}})).ok);
    EXPECT_FALSE(driver().open("YTOrderDetailsThreeViewController", Value::object()).ok);
}

}  // namespace

namespace {

class BookingsAndTrips : public earliertest::EarlierOrdersTest {
protected:
    // Builds a line order with the fields its row, its detail and the chat need. The paid argument
    // goes into pay_status as text, "0" for a booking and "1" for a paid trip. Each call makes a
    // new value, so a test can change fields of its own copy.
    static Value line(const std::string& id, const std::string& paid) {
        return Value::object({{"id", id},
                              {"order_type", "1"},
                              {"cny_money", "1999.00"},
                              {"GAME_TITLE", "东京经典一日游"},
                              {"GAME_DAY", "1"},
                              {"GAME_IMG", ""},
                              {"area_name", "东京"},
                              {"pay_status", paid},
                              {"uid", "1001"},
                              {"realName", "王小九"},
                              {"area_city", "12"},
                              {"hx_id", "xiaojiu1001"},
                              {"back_order", "3"},
                              {"accType", "1"},
                              {"icon", ""}});
    }
};

TEST_F(BookingsAndTrips, RowsMixServiceAndLineOrdersAndOpenTheirOwnScreens) {
    server->script("/seline/detail", {200, {}, "<html>x</html>", "text/html"});
    // Type 0 is the bookings tab and the other type the trips tab. Each answer holds both kinds of
    // order, and the list puts the service orders before the line orders: S1 and L1 on the first
    // tab, S2, S3 and L2 on the second. The row numbers used below follow from this.
    server->scriptHandler("/seline/list", [](const testsupport::RecordedRequest& r) {
        if (argsOf(r)["type"].stringValue() == "0")
            return answer(Value::object({{"areaOrders", Value::array({order("S1")})},
                                         {"selineOrders", Value::array({line("L1", "0")})}}));
        return answer(Value::object(
            {{"areaOrders", Value::array({order("S2", Value::object({{"pay_status", "1"}, {"com_Num", "0"}})),
                                          order("S3", Value::object({{"pay_status", "1"}, {"com_Num", "2"}}))})},
             {"selineOrders", Value::array({line("L2", "1")})}}));
    });
    auto s = open<YTOrderThreeViewController>("YTOrderThreeViewController");
    idle();
    settle();
    ASSERT_EQ(s->lists[0]->rows.count(), 2u);
    EXPECT_EQ(s->lists[0]->rows[size_t(1)]["id"].stringValue(), "L1");
    auto cell = [&](int list, int row) {
        return std::dynamic_pointer_cast<YTOrederThreeTableViewCell>(
            s->lists[size_t(list)]->table->cellForRowAtIndexPath(IndexPath{0, row}));
    };
    EXPECT_EQ(cell(0, 0)->numberLab->text(), "订单编号：S1");
    // The total: "合计：" small and grey, the amount larger and red.
    const AttributedString total = cell(0, 0)->moneyLab->attributedText().value_or(AttributedString());
    EXPECT_EQ(total.text, "合计：800.00");
    EXPECT_EQ(total.fontAt(0)->size, 14);
    EXPECT_EQ(total.colorAt(2), Color::rgb(180, 180, 180));
    EXPECT_EQ(total.fontAt(3)->size, 17);
    EXPECT_EQ(total.colorAt(8), Color::rgb(250, 90, 93));
    EXPECT_EQ(cell(0, 0)->timeLab->text(), "2天");
    EXPECT_EQ(cell(0, 1)->timeLab->text(), "1天");
    EXPECT_EQ(cell(0, 1)->orederStatusLab->text(), "待支付");
    // S2 and S3 are both paid and differ only in com_Num: "0" reads as paid, "2" as already rated.
    EXPECT_EQ(cell(1, 0)->orederStatusLab->text(), "已支付");
    EXPECT_EQ(cell(1, 1)->orederStatusLab->text(), "已评价");
    EXPECT_EQ(cell(1, 1)->zhifuBtn->currentTitle(), "联系小九");
    EXPECT_EQ(cell(1, 2)->zhifuBtn->currentTitle(), "联系小9");

    // A booked service row hands the seconds since the load; a booked line opens with its pay bar.
    advance(4);
    // Read just before the tap, so the detail can be compared with the exact count and not only
    // with a range.
    const int counted = s->shijian;
    tapOn(cell(0, 0)->numberLab);
    auto detail = std::dynamic_pointer_cast<YTOrderDetailsTwoViewController>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->shijianindxe, counted);
    EXPECT_GE(detail->shijianindxe, 4);
    tapOn(byId("back"));
    tapOn(cell(0, 1)->numberLab);
    auto page = std::dynamic_pointer_cast<YTOrderDetailsThreeViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->stactStr, "0");
    EXPECT_TRUE(byId("payBar"));
    tapOn(byId("back"));
    tapOn(cell(0, 1)->zhifuBtn);
    EXPECT_EQ(top(), "YTChoicePaymentViewController");
    tapOn(byId("back"));
    tapOn(cell(0, 1)->lianXiBtn);
    EXPECT_EQ(top(), "ChatViewController");
    auto conv = ChatClient::shared().conversationForChatter("xiaojiu1001");
    ASSERT_TRUE(conv);
    // The chat is opened for the account in the order's hx_id, and the order's city and back_order
    // have to travel along in the conversation's extra data, under "user".
    EXPECT_EQ(conv->ext()["user"]["area_city"].stringValue(), "12");
    EXPECT_EQ(conv->ext()["user"]["back_order"].stringValue(), "3");
    nav->popViewControllerAnimated(false);
    settle();

    // On the trips tab: a rated service row opens its detail as rated; an unrated one without an itinerary says so.
    tapOn(s->tabButtons[1]);
    tapOn(cell(1, 1)->numberLab);
    detail = std::dynamic_pointer_cast<YTOrderDetailsTwoViewController>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->stasindxe, 2);
    tapOn(byId("back"));
    tapOn(cell(1, 0)->lianXiBtn);
    EXPECT_TRUE(toastShows("小9还没给您制定行程，请联系小9"));
    advance(2);
    tapOn(cell(1, 0)->zhifuBtn);
    ASSERT_TRUE(driver().pressAlertButton("确定").ok);
    settle();
    EXPECT_EQ(top(), "YTOrderEvaluationViewController");
    nav->popViewControllerAnimated(false);
    settle();
    tapOn(cell(1, 2)->numberLab);
    page = std::dynamic_pointer_cast<YTOrderDetailsThreeViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->stactStr, "1");
    EXPECT_FALSE(byId("payBar"));
}

// Where the blue tab mark begins on row y (points) of a screenshot the
// driver writes; -1 when it shows nowhere on that row.
double markLeftOn(Driver& driver, double y) {
    testsupport::TempDir dir;
    const std::string path = dir.path() + "/tabs.png";
    // The -2 keeps a screenshot that could not be written or read apart from a mark that is not
    // there, which gives -1. Both lie far from any position the test expects, so either makes the
    // comparison fail.
    if (!driver.screenshot(path).ok) return -2;
    auto img = loadImageFile(path);
    if (!img || img->pixelWidth() <= 0) return -2;
    // Pixels per point, taken from the picture itself so that the screen's scale need not be
    // known. At two pixels per point, y = 60 becomes row 120, and a mark found at pixel 321 is
    // returned as 160.5 points.
    const double k = double(img->pixelWidth()) / Screen::size().width;
    const int row = int(y * k + 0.5);
    for (int x = 0; x < img->pixelWidth(); ++x) {
        const auto p = img->pixel(x, row);
        // The bounds are a band around the blue of the mark, (0, 156, 255), so slightly blended
        // pixels still count. The scan runs from the left, so the first hit is the left edge.
        if (p[0] < 40 && p[1] > 130 && p[1] < 180 && p[2] > 230) return x / k;
    }
    return -1;
}

// The two-tab lists of bookings and of the guide's orders: tab colours, the
// line between the tabs and a tab-wide indicator that slides to the chosen tab.
TEST_F(BookingsAndTrips, TabsAreDividedAndTheIndicatorSlides) {
    auto markLeftOnScreenshot = [&](double y) { return markLeftOn(driver(), y); };
    struct Case {
        const char* cls;
        const char* second;
        Color chosen;
    };
    // The screens differ in the colour of the chosen title, black on one and blue on the other;
    // the grey of the other title is the same on both.
    const Case cases[] = {{"YTOrderThreeViewController", "我的旅程", Color::black()},
                          {"YTGuidOrderTwoViewController", "自由行", Color::rgb(0, 156, 255)}};
    server->scriptJson("/seline/list", ok(Value::object({{"areaOrders", Value::array()}, {"selineOrders", Value::array()}})));
    server->scriptJson("/seline/guide/list", ok(Value::object({{"selineOrders", Value::array()}})));
    server->scriptJson("/order/guide/list", ok(Value::array()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        auto s = open<EarlierListScreen>(c.cls);
        idle();
        ASSERT_TRUE(s);
        ASSERT_EQ(s->tabButtons.size(), 2u);
        const double W = s->view()->bounds().width();
        auto& first = *s->tabButtons[0];
        auto& second = *s->tabButtons[1];
        // The tabs leave one point free between them for the divider. With a width of 320 they
        // cover 0 to 159.5 and 160.5 to 320, and the divider stands at 159.5. Being 30 high in a
        // 44 high tab, it has 7 points above and below.
        EXPECT_EQ(first.frame(), (Rect{0, first.frame().minY(), W / 2 - 0.5, 44}));
        EXPECT_EQ(second.frame(), (Rect{W / 2 + 0.5, first.frame().minY(), W / 2 - 0.5, 44}));
        EXPECT_EQ(first.currentTitleColor(), c.chosen);
        EXPECT_EQ(second.currentTitleColor(), Color::rgb(191, 191, 191));
        auto divider = findId(s->view(), "tabDivider");
        ASSERT_TRUE(divider);
        EXPECT_EQ(divider->frame(), (Rect{W / 2 - 0.5, first.frame().minY() + 7, 1, 30}));
        EXPECT_EQ(divider->backgroundColor(), Color::rgb(233, 233, 233));

        EXPECT_EQ(second.currentTitle(), c.second);
        ASSERT_TRUE(driver().tap(s->tabButtons[1]).ok);
        EXPECT_EQ(second.currentTitleColor(), c.chosen);
        EXPECT_EQ(first.currentTitleColor(), Color::rgb(191, 191, 191));
        auto slides = s->statView->animationsForKey("frame");
        ASSERT_EQ(slides.size(), 1u);
        EXPECT_DOUBLE_EQ(slides[0].duration, 0.2);
        EXPECT_EQ(std::get<Rect>(slides[0].from).minX(), 0);
        EXPECT_EQ(std::get<Rect>(slides[0].to).minX(), second.frame().minX());
        // The view's frame already holds the end position while the slide is still running, so the
        // frame says nothing about what is on screen. That is why the position during the slide is
        // measured on a screenshot further down.
        EXPECT_EQ(s->statView->frame().minX(), second.frame().minX());
        EXPECT_EQ(s->scrollView->contentOffset().x, s->scrollView->bounds().width());
        // What the driver's screenshots show: half way through the eased
        // slide the blue mark stands between the tabs, then under the second.
        // As wide as a tab, its picture over the whole of it.
        EXPECT_EQ(s->statView->frame().size, (Size{first.frame().width(), 2}));
        auto mark = std::dynamic_pointer_cast<ImageView>(s->statView->subviews().at(0));
        ASSERT_TRUE(mark);
        EXPECT_EQ(mark->frame(), s->statView->bounds());
        ASSERT_TRUE(mark->image());
        EXPECT_EQ(mark->image()->name(), "line_checked");
        const double markInset = mark->frame().minX();
        // Converted to the coordinates of the whole window, as the screenshot uses them. The mark
        // is 2 points high, so adding 1 reads the row through its middle and not along an edge.
        const double lineY = s->statView->convertRect(s->statView->bounds(), nullptr).minY() + 1;
        advance(0.1);
        EXPECT_EQ(s->statView->animationsForKey("frame").size(), 1u);
        // After 0.1 of 0.2 seconds the slide is half done in time and, with this easing, in
        // distance too: for a second tab at 160.5 the mark should begin near 80.25. The tolerance
        // of 1.5 points covers pixel steps and blended edges.
        EXPECT_NEAR(markLeftOnScreenshot(lineY), second.frame().minX() / 2 + markInset, 1.5);
        advance(0.15);
        EXPECT_TRUE(s->statView->animationsForKey("frame").empty());
        EXPECT_NEAR(markLeftOnScreenshot(lineY), second.frame().minX() + markInset, 1.5);
        shot(std::string("tabs_") + c.cls);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(BookingsAndTrips, TheGuidesFeaturedRowsChatAndOpenThePageWithoutPayBar) {
    server->script("/seline/detail", {200, {}, "<html>x</html>", "text/html"});
    Value l = line("L3", "1");
    // The eight digits of the start date appear in the row with dashes, as 2026-06-20, and the
    // number of days as x3.
    l.set("start_date", "20260620");
    l.set("GAME_DAY", "3");
    server->scriptJson("/seline/guide/list", ok(Value::object({{"selineOrders", Value::array({l})}})));
    server->scriptJson("/order/guide/list", ok(Value::array()));
    auto s = open<YTGuidOrderTwoViewController>("YTGuidOrderTwoViewController");
    idle();
    auto cell = std::dynamic_pointer_cast<YTOrederWillTableViewCell>(
        s->lists[0]->table->cellForRowAtIndexPath(IndexPath{0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->dateTxt->text(), "  2026-06-20将开始的旅行");
    EXPECT_EQ(cell->dayLab->text(), "x3天");
    EXPECT_EQ(cell->orederBtn->currentTitle(), "联系游客");
    tapOn(cell->orederBtn);
    EXPECT_EQ(top(), "ChatViewController");
    nav->popViewControllerAnimated(false);
    settle();
    tapOn(cell->cityLab);
    auto page = std::dynamic_pointer_cast<YTOrderDetailsThreeViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    // Coming from the guide's list the page gets no pay state at all, unlike from the bookings,
    // where it receives "0" or "1". With the text empty there is no pay bar.
    EXPECT_TRUE(page->stactStr.empty());
    EXPECT_FALSE(byId("payBar"));
    nav->popViewControllerAnimated(false);
    settle();
    // The free-travel tab is empty: its own empty view, its own last-page mark.
    tapOn(s->tabButtons[1]);
    EXPECT_TRUE(s->lists[1]->emptyView);
    EXPECT_FALSE(s->lists[0]->emptyView);
}

}  // namespace
