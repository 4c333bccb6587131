/*
 * Checks two account screens against a scripted server: the favourites page, which is a web view,
 * and the list of system notices. The favourites tests send bridge addresses as the page would,
 * look at the native screen that opens, and then read the tab indexes the server was asked for.
 * The notice tests hand message bodies straight to the list and follow a tap into the details
 * screen. Both fixtures put the screen above a bare one, so that popping and returning behave as
 * they would in a real stack.
 */
#include <gtest/gtest.h>

#include "account/YTCollectViewController.h"
#include "account/YTNoticeDetailsViewController.h"
#include "account/YTNoticeTableViewCell.h"
#include "account/YTNoticeViewController.h"
#include "discover/YTChoiceDetailViewController.h"
#include "discover/YTTravelGuideDetailViewController.h"
#include "net/SignedInState.h"
#include "platform/automation/Driver.h"
#include "platform/foundation/Text.h"
#include "shell/ShellFixture.h"

using namespace plat;

namespace {

// A bare screen at the bottom of the stack, as the root screen would be.
struct Below : YTBaseViewController {
    PLAT_CLASS_NAME(Below)
};

class FavouritesTest : public shelltest::ShellFixture {
protected:
    // The page answer and the user have to be in place before the push, because the first
    // appearance already sends the request with the user's uid. That uid contains a space and an
    // ampersand on purpose, to show whether it is escaped.
    void SetUp() override {
        ShellFixture::SetUp();
        server->script("/Collect15/serverList", {200, {}, "<html>favourites</html>", "text/html"});
        net::SignedInState::storeUser(Value::object({{"uid", "12 3&x"}, {"phone", "13800000000"}}));
        nav = NavigationController::create(std::make_shared<Below>());
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        collect = std::make_shared<YTCollectViewController>();
        nav->pushViewController(collect, false);
        settle();
    }
    void TearDown() override {
        collect.reset();
        nav.reset();
        ShellFixture::TearDown();
    }
    void settle() {
        idle();
        advance(1);
        idle();
    }
    // Returns the tab of each page request so far, oldest first, so the expected lists grow
    // through a test. The uid is checked both decoded and raw: "12 3&x" must travel as
    // "12%203%26x", since a bare ampersand would end the parameter after "12 3".
    std::vector<std::string> tabsLoaded() {
        std::vector<std::string> out;
        for (auto& r : server->requestsTo("/Collect15/serverList")) {
            EXPECT_EQ(r.queryParam("uid"), "12 3&x");
            EXPECT_TRUE(contains(r.query, "uid=12%203%26x")) << r.query;
            out.push_back(r.queryParam("tabIndex"));
        }
        return out;
    }
    // Looks only at the screen made in SetUp; a test that pushes another one must search that view
    // itself.
    bool placeholderShown() { return collect->view()->viewWithTag(YTBaseViewController::kLoadFailedTag) != nullptr; }

    NavigationControllerPtr nav;
    std::shared_ptr<YTCollectViewController> collect;
};

}  // namespace

TEST_F(FavouritesTest, FirstAppearanceLoadsTheLinesTabUnderItsBar) {
    Driver driver(window);
    EXPECT_TRUE(driver.find(ViewQuery::text("我的收藏")));
    EXPECT_EQ(tabsLoaded(), std::vector<std::string>{"0"});
    EXPECT_EQ(collect->webView->frame().y(), 64);
    EXPECT_TRUE(collect->isLoadFinish);
    // It never puts the overlay up itself.
    EXPECT_FALSE(collect->loadingView && collect->loadingView->superview());
}

TEST_F(FavouritesTest, OpeningAGuideOrALineAndComingBackReloadsThatTab) {
    Driver driver(window);
    // The text after "?/?" is the guide's id, so 88 becomes the "id" of guideDic. The navigation
    // is refused because the address is a command, not a page.
    auto r = driver.navigateWeb("objc://toXiao9?/?88");
    EXPECT_FALSE(r.allowed);
    settle();
    auto guide = std::dynamic_pointer_cast<YTTravelGuideDetailViewController>(nav->topViewController());
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->guideDic.toJson(), R"({"id":"88"})");
    nav->popViewControllerAnimated(false);
    settle();
    // Tab 0 came from the first appearance and tab 1 from the return after a guide. Coming back
    // from a line below adds another 0.
    EXPECT_EQ(tabsLoaded(), (std::vector<std::string>{"0", "1"}));

    // The picture address inside the JSON has its own "://" and the title is not ASCII, so the
    // checks on both show that the payload is neither cut at a separator nor damaged by the
    // percent encoding.
    const std::string line = R"({"id":"5","title":"古城一日","img":"http://img.cn/a.jpg"})";
    r = driver.navigateWeb("objc://toGame?/?" + percentEncode(line));
    EXPECT_FALSE(r.allowed);
    settle();
    auto detail = std::dynamic_pointer_cast<YTChoiceDetailViewController>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->dataDic["img"].stringValue(), "http://img.cn/a.jpg");
    EXPECT_EQ(detail->dataDic["title"].stringValue(), "古城一日");
    nav->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(tabsLoaded(), (std::vector<std::string>{"0", "1", "0"}));
}

// Text that does not parse must not block the screen: it still opens, with a null dataDic.
TEST_F(FavouritesTest, ALineThatIsNotJsonOpensWithNoData) {
    Driver(window).navigateWeb("objc://toGame?/?oops");
    settle();
    auto detail = std::dynamic_pointer_cast<YTChoiceDetailViewController>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->dataDic.isNull());
}

TEST_F(FavouritesTest, OnlyAFailedFirstLoadShowsThePlaceholder) {
    // A later failure leaves the page as it is.
    server->script("/Collect15/serverList", {200, {}, "", "text/html", 0, true});
    // Calling this directly starts a second load on a screen whose first load has already
    // succeeded, without leaving it.
    collect->viewWillAppear(false);
    settle();
    EXPECT_FALSE(placeholderShown());

    // A new screen has no successful load behind it, and the failing answer is still scripted, so
    // here the same failure has to bring the placeholder.
    auto fresh = std::make_shared<YTCollectViewController>();
    nav->pushViewController(fresh, false);
    settle();
    EXPECT_FALSE(fresh->isLoadFinish);
    EXPECT_TRUE(fresh->view()->viewWithTag(YTBaseViewController::kLoadFailedTag));
    // The next decision, and leaving, take it away.
    Driver(window).navigateWeb("objc://closeLoading?/?");
    EXPECT_FALSE(fresh->view()->viewWithTag(YTBaseViewController::kLoadFailedTag));
    // The bridge call has just removed the placeholder, so it is put back by hand to test
    // separately that leaving the screen removes it.
    fresh->addKongBaiImageView();
    nav->popViewControllerAnimated(false);
    settle();
    EXPECT_FALSE(fresh->view()->viewWithTag(YTBaseViewController::kLoadFailedTag));
}

// ---- notices ----

namespace {

MessageBody textBody(const std::string& text) {
    MessageBody b;
    b.kind = BodyKind::Text;
    b.text = text;
    return b;
}

class NoticesTest : public shelltest::ShellFixture {
protected:
    // The notices are set before the push, so the list already has its data when its view loads.
    // No page or notice answer is scripted, as the rows come from noticeArray alone.
    void open(std::vector<MessageBody> notices) {
        nav = NavigationController::create(std::make_shared<Below>());
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        list = std::make_shared<YTNoticeViewController>();
        list->noticeArray = std::move(notices);
        nav->pushViewController(list, false);
        advance(1);
    }
    void TearDown() override {
        list.reset();
        nav.reset();
        ShellFixture::TearDown();
    }
    // Gives null when the table has no cell for the row or the cell is of another type, so callers
    // check it before use.
    std::shared_ptr<YTNoticeTableViewCell> cellAt(int row) {
        return std::dynamic_pointer_cast<YTNoticeTableViewCell>(list->tableView->cellForRowAtIndexPath({0, row}));
    }
    NavigationControllerPtr nav;
    std::shared_ptr<YTNoticeViewController> list;
};

}  // namespace

TEST_F(NoticesTest, LongNoticesHaveAnArrowAndOpenTheirText) {
    // Eighteen UTF-16 units, one more than the longest text treated as short; cutting it to 17
    // gives the other side of the limit. The pair pins the boundary: 17 has no arrow and opens
    // nothing, 18 has both.
    const std::string eighteen = "您的资料审核已经通过了请尽快完善信息";
    const std::string exact = utf16Substring(eighteen, 0, 17);
    ASSERT_EQ(utf16Length(exact), 17u);
    open({textBody(eighteen), textBody(exact), textBody("短")});

    Driver driver(window);
    EXPECT_TRUE(driver.find(ViewQuery::text("系统通知")));
    ASSERT_EQ(list->tableView->numberOfRowsInSection(0), 3);
    struct Row {
        int row;
        std::string text;
        bool arrow;
        bool opens;
    };
    const std::vector<Row> rows = {{0, eighteen, true, true}, {1, exact, false, false}, {2, "短", false, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        auto cell = cellAt(r.row);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->xiaoxiLab.lock()->text(), r.text);
        auto image = cell->rigImgView.lock()->image();
        EXPECT_EQ(image != nullptr, r.arrow);
        if (image) EXPECT_EQ(image->name(), "chat_b1-1");
        EXPECT_EQ(list->tableView->rectForRowAtIndexPath({0, r.row}).height(), YTNoticeTableViewCell::kNibHeight);

        ASSERT_TRUE(driver.tap(cell).ok);
        advance(1);
        // The selection has to be gone after every tap, also for a short notice that opens no
        // screen.
        EXPECT_FALSE(list->tableView->indexPathForSelectedRow());
        auto details = std::dynamic_pointer_cast<YTNoticeDetailsViewController>(nav->topViewController());
        EXPECT_EQ(details != nullptr, r.opens);
        // Short notices end here: there is no details screen to inspect or pop, and the lines
        // below would use a null pointer.
        if (!details) continue;
        EXPECT_EQ(details->detailsStr, r.text);
        EXPECT_TRUE(driver.find(ViewQuery::text("通知详情")));
        EXPECT_EQ(details->detailsLab->text(), r.text);
        EXPECT_EQ(details->detailsLab->frame().x(), 10);
        EXPECT_EQ(details->detailsLab->frame().y(), 20);
        // The text can scroll fully into view with the same 20 points below it as above: a label
        // 40 high ends at 60, which makes the content 80.
        EXPECT_EQ(details->scrollView->contentSize().height, details->detailsLab->frame().maxY() + 20);
        // The list must be back on top before the next pass taps one of its rows.
        nav->popViewControllerAnimated(false);
        advance(1);
    }
}

TEST_F(NoticesTest, AReusedRowForAShortNoticeLosesTheArrow) {
    std::vector<MessageBody> notices;
    // Even rows are long and odd rows short. The long text has 16 characters before the number and
    // one after it, so it comes to 18 or 19, while the short one is 4 or 5; a cell reused for a
    // neighbouring kind must therefore change its arrow.
    for (int i = 0; i < 40; ++i)
        notices.push_back(textBody(i % 2 ? "短通知" + std::to_string(i) : "这是一条很长很长很长的系统通知第" + std::to_string(i) + "条"));
    open(notices);
    Driver driver(window);
    for (double y : {0.0, 500.0, 1000.0, 1500.0}) {
        driver.scroll(list->tableView, {0, y});
        for (auto& c : list->tableView->visibleCells()) {
            auto cell = std::dynamic_pointer_cast<YTNoticeTableViewCell>(c);
            ASSERT_TRUE(cell);
            // The expectation is worked out from the text the cell shows now, so it holds
            // whichever row the cell was reused for.
            const bool isLong = utf16Length(cell->xiaoxiLab.lock()->text()) > 17;
            EXPECT_EQ(cell->rigImgView.lock()->image() != nullptr, isLong) << cell->xiaoxiLab.lock()->text();
        }
    }
}

TEST_F(NoticesTest, NoNoticesShowsNoData) {
    open({});
    EXPECT_TRUE(Driver(window).find(ViewQuery::text("暂无数据")));
    EXPECT_EQ(list->tableView->numberOfRowsInSection(0), 0);
    // An empty list shows its hint without asking the server for anything.
    EXPECT_EQ(server->requestCount(), 0u);
}
