// The first comments screen: tabs by account kind, pages of ten, the empty
// view, the re-login repeat, and the comment row's text, stars, pictures
// and picture viewer.

#include <gtest/gtest.h>

#include "discover/YTPhotoScrollViewController.h"
#include "earlier/account/EarlierProfileFixture.h"
#include "earlier/account/YTCommentTableViewCell.h"
#include "earlier/account/YTCommentViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/Dates.h"
#include "platform/media/ImageCodec.h"

using namespace plat;
using namespace earlier;

namespace {

class MyComments : public earliertest::EarlierProfileTest {
protected:
    std::shared_ptr<YTCommentViewController> openComments() {
        auto s = open<YTCommentViewController>("YTCommentViewController");
        idle();
        return s;
    }
    std::shared_ptr<YTCommentTableViewCell> cell(YTCommentViewController& s, int list, int row) {
        return std::dynamic_pointer_cast<YTCommentTableViewCell>(s.cellFor(list, size_t(row)));
    }
};

TEST_F(MyComments, OnlyGuideAccountsSeeTheCommentsAboutThem) {
    for (const std::string kind : {"1", "0", ""}) {
        SCOPED_TRACE("accType " + kind);
        accType = kind;
        net::SignedInState::storeUser(signedInUser());
        server->clear();
        server->scriptJson("/comment/mycom", ok(comments(2)));
        server->scriptJson("/comment/query", ok(comments(3, 50)));
        auto s = openComments();
        ASSERT_TRUE(s);
        const bool guide = kind == "1";
        EXPECT_EQ(s->lists.size(), guide ? 2u : 1u);
        EXPECT_EQ(bool(byText("评论我的")), guide);
        // The tabs and tables under their names are the ones on the screen.
        EXPECT_EQ(s->myChoiceBtn, guide ? byId("tab0") : nullptr);
        EXPECT_EQ(s->ChoiceBtn, guide ? byText("评论我的") : nullptr);
        if (guide) EXPECT_EQ(s->myChoiceBtn->titleForState(StateNormal), "我的评论");
        EXPECT_EQ(bool(s->choicetableView), guide);
        ASSERT_TRUE(s->tableView);
        // Plain tables with their row lines; those about the user in grey.
        EXPECT_EQ(s->tableView->separatorStyle(), TableViewCellSeparatorStyle::SingleLine);
        if (guide) {
            EXPECT_EQ(s->choicetableView->separatorStyle(), TableViewCellSeparatorStyle::SingleLine);
            EXPECT_EQ(s->choicetableView->separatorColor(), Color::gray());
        }
        EXPECT_EQ(s->tableView->numberOfRowsInSection(0), 2);
        EXPECT_TRUE(s->isMyComment());
        // One page until the second list is asked for.
        EXPECT_EQ(s->scrollView->contentSize().width, s->scrollView->bounds().width());
        EXPECT_EQ(s->lists[0]->rows.count(), 2u);
        // Only the list shown loads.
        EXPECT_EQ(server->requestsTo("/comment/query").size(), 0u);
        if (guide) {
            shot("comments-mine");
            tapOn(s->ChoiceBtn);
            idle();
            auto asked = server->requestsTo("/comment/query");
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(argsOf(asked[0]), Value::object({{"uid", "1"}, {"pageNo", "1"}, {"pageSize", "10"}}));
            EXPECT_EQ(s->lists[1]->rows.count(), 3u);
            EXPECT_FALSE(s->isMyComment());
            EXPECT_EQ(s->choicetableView->numberOfRowsInSection(0), 3);
            EXPECT_TRUE(s->ChoiceBtn->isSelected());
            EXPECT_FALSE(s->myChoiceBtn->isSelected());
            EXPECT_EQ(s->scrollView->contentSize().width, s->scrollView->bounds().width() * 2);
            EXPECT_EQ(s->scrollView->contentOffset().x, s->scrollView->bounds().width());
            shot("comments-about-me");
            // Choosing the first tab again starts it again from page 1.
            tapOn(s->myChoiceBtn);
            idle();
            EXPECT_EQ(pagesAsked("/comment/mycom"), (std::vector<std::string>{"1", "1"}));
            EXPECT_TRUE(s->isMyComment());
            EXPECT_EQ(s->scrollView->contentOffset().x, 0);
        }
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// Each list's request puts the loading overlay over the screen; the refresh
// header is back at rest as soon as its request is out. The pager first
// moves sideways once the comments about the user have been asked for.
TEST_F(MyComments, ListsLoadUnderTheOverlayAndThePagerOpensWithTheSecondList) {
    auto overlayShows = [](const ViewPtr& root) {
        for (const auto& v : root->subviews())
            if (v->className() == "YTloadingView" && !v->isHidden()) return true;
        return false;
    };
    server->scriptSequence("/comment/mycom", {answer(comments(2), 0.3), answer(comments(2), 0.3), answer(comments(2))});
    server->scriptSequence("/comment/query", {answer(comments(3, 50), 0.3)});
    ASSERT_TRUE(driver().open("YTCommentViewController", Value::object()).ok);
    auto s = std::dynamic_pointer_cast<YTCommentViewController>(nav->topViewController());
    ASSERT_TRUE(s);
    auto& mine = *s->lists[0];
    EXPECT_TRUE(overlayShows(s->view()));
    EXPECT_FALSE(mine.headerLoading);
    EXPECT_EQ(mine.headerLab->text(), "下拉刷新");
    shot("comments-loading");
    idle();
    settle();
    EXPECT_FALSE(overlayShows(s->view()));
    EXPECT_EQ(mine.rows.count(), 2u);
    // A pull asks again under the overlay; the header does not wait for the answer.
    pullDown(mine);
    EXPECT_TRUE(overlayShows(s->view()));
    EXPECT_FALSE(mine.headerLoading);
    EXPECT_EQ(mine.table->contentInset().top, 0);
    idle();
    settle();
    EXPECT_EQ(pagesAsked("/comment/mycom"), (std::vector<std::string>{"1", "1"}));

    // A swipe towards the second page does not move the pager yet.
    const Rect pager = s->scrollView->convertRect(s->scrollView->bounds(), nullptr);
    const double y = pager.midY();
    ASSERT_TRUE(driver().drag({pager.maxX() - 20, y}, {pager.minX() + 20, y}, 0.2).ok);
    settle();
    EXPECT_EQ(s->scrollView->contentOffset().x, 0);
    EXPECT_TRUE(server->requestsTo("/comment/query").empty());

    ASSERT_TRUE(driver().tap(byId("tab1")).ok);
    EXPECT_TRUE(overlayShows(s->view()));
    idle();
    settle();
    EXPECT_FALSE(overlayShows(s->view()));
    EXPECT_EQ(s->lists[1]->rows.count(), 3u);
    // Now a swipe back rests on the first page and starts it again.
    ASSERT_TRUE(driver().drag({pager.minX() + 20, y}, {pager.maxX() - 20, y}, 0.2).ok);
    settle();
    EXPECT_EQ(s->scrollView->contentOffset().x, 0);
    EXPECT_TRUE(s->tabButtons[0]->isSelected());
    EXPECT_EQ(pagesAsked("/comment/mycom"), (std::vector<std::string>{"1", "1", "1"}));
}

TEST_F(MyComments, PagesOfTenKeepLoadMoreActive) {
    struct Case {
        int first, second;
        const char* footerAfterFirst;
        const char* footerAfterSecond;
    };
    const std::vector<Case> cases = {
        {10, 10, "加载更多数据", "加载更多数据"},
        {10, 3, "加载更多数据", "已无更新的数据"},
        {9, 0, "已无更新的数据", "已无更新的数据"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.second));
        server->clear();
        server->scriptSequence("/comment/mycom", {answer(comments(c.first)), answer(comments(c.second, 11))});
        auto s = openComments();
        auto& list = *s->lists[0];
        EXPECT_EQ(list.footerLab->text(), c.footerAfterFirst);
        pullUp(list);
        idle();
        EXPECT_EQ(list.footerLab->text(), c.footerAfterSecond);
        const bool asked = c.first == 10;
        EXPECT_EQ(list.rows.count(), size_t(c.first + (asked ? c.second : 0)));
        EXPECT_EQ(pagesAsked("/comment/mycom").size(), asked ? 2u : 1u);
        for (const auto& r : server->requestsTo("/comment/mycom")) {
            EXPECT_EQ(argsOf(r)["pageSize"].stringValue(), "10");
            EXPECT_FALSE(r.queryParam("agent").empty());
        }
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(MyComments, AFailedPageIsAskedAgainAndRowsStay) {
    server->scriptSequence("/comment/mycom", {answer(comments(10)), failure("0001", "服务繁忙"), answer(comments(4, 11))});
    auto s = openComments();
    auto& list = *s->lists[0];
    pullUp(list);
    idle();
    advance(0.6);
    EXPECT_TRUE(toastShows("服务繁忙"));
    shot("comments-failed");
    EXPECT_EQ(list.rows.count(), 10u);
    advance(2);
    pullUp(list);
    idle();
    EXPECT_EQ(pagesAsked("/comment/mycom"), (std::vector<std::string>{"1", "2", "2"}));
    EXPECT_EQ(list.rows.count(), 14u);
}

TEST_F(MyComments, TheEmptyViewGoesWhenRowsArrive) {
    server->scriptSequence("/comment/mycom", {answer(Value::array()), answer(comments(2), 0.3)});
    auto s = openComments();
    auto& list = *s->lists[0];
    EXPECT_TRUE(byText("暂无数据"));
    shot("comments-empty");
    pullDown(list);
    idle();
    EXPECT_FALSE(byText("暂无数据"));
    EXPECT_EQ(list.table->numberOfRowsInSection(0), 2);
    // While the next refresh is on its way, and after it failed, the rows stay.
    server->scriptSequence("/comment/mycom", {{200, {}, fail("0001", "服务繁忙").toJson(), "application/json", 0.3}});
    pullDown(list);
    EXPECT_EQ(list.table->numberOfRowsInSection(0), 2);
    idle();
    EXPECT_EQ(list.rows.count(), 2u);
    EXPECT_EQ(list.table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(cell(*s, 0, 1)->nameLab->text(), "游客2");
}

TEST_F(MyComments, ALapsedLogInAsksTheSamePageAgain) {
    server->scriptSequence("/comment/mycom",
                           {answer(comments(10)), failure("0107", "登录失效"), answer(comments(10, 11))});
    auto s = openComments();
    pullUp(*s->lists[0]);
    idle();
    EXPECT_EQ(server->requestsTo("/login").size(), 1u);
    EXPECT_EQ(pagesAsked("/comment/mycom"), (std::vector<std::string>{"1", "2", "2"}));
    EXPECT_EQ(s->lists[0]->rows.count(), 20u);
}

TEST_F(MyComments, ALapseOnTheCommentsAboutMeShowsLikeAnyFailure) {
    accType = "1";
    net::SignedInState::storeUser(signedInUser());
    server->scriptJson("/comment/mycom", ok(comments(2)));
    server->scriptSequence("/comment/query", {failure("0107", "登录失效")});
    auto s = openComments();
    tapOn(byId("tab1"));
    idle();
    advance(0.6);
    EXPECT_TRUE(toastShows("登录失效"));
    shot("comments-about-me-lapsed");
    advance(3);
    idle();
    EXPECT_EQ(server->requestsTo("/login").size(), 0u);
    EXPECT_EQ(server->requestsTo("/comment/query").size(), 1u);
    EXPECT_EQ(s->lists[1]->rows.count(), 0u);
}

TEST_F(MyComments, ARowShowsItsCommentAndOpensItsPictures) {
    const std::string three = "http://x/1.jpg,http://x/2.jpg,http://x/3.jpg";
    Value rows = Value::array();
    for (int i = 1; i <= 5; ++i) rows.push(i == 4 ? comment(4, three, "3.5") : comment(i));
    server->scriptJson("/comment/mycom", ok(rows));
    auto s = openComments();
    const double w = s->lists[0]->table->bounds().width();

    auto plain = cell(*s, 0, 0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->frame().height(), plain->textLab->frame().maxY() + 10);
    EXPECT_EQ(plain->textLab->frame().minX(), 20);
    EXPECT_EQ(plain->textLab->frame().width(), w - 40);
    EXPECT_EQ(plain->pictureBtns.size(), 0u);
    EXPECT_EQ(plain->nameLab->text(), "游客1");
    EXPECT_EQ(plain->nameLab->textColor, Color::lightGray());
    EXPECT_EQ(plain->dateLab->textColor, Color::lightGray());
    EXPECT_FALSE(isPlaceholderImage(plain->biaoqianImgView->image()));
    EXPECT_FALSE(plain->biaoqianImgView->isHidden());
    EXPECT_EQ(plain->biaoqianImgView->superview(), plain->contentView());

    auto pictured = cell(*s, 0, 3);
    ASSERT_EQ(pictured->pictureBtns.size(), 3u);
    const double side = (w - 80) / 3;
    EXPECT_EQ(pictured->pictureBtns[1]->tag(), 331);
    EXPECT_EQ(pictured->pictureBtns[1]->frame().minX(), 20 + side + 20);
    EXPECT_EQ(pictured->pictureBtns[2]->frame().maxX(), w - 20);
    EXPECT_EQ(pictured->frame().height(), pictured->pictureBtns[0]->frame().maxY() + 10);
    // 3.5: three full stars, one half, one empty.
    EXPECT_DOUBLE_EQ(pictured->pingfenView->score(), 3.5);
    EXPECT_EQ(pictured->pingfenView->frame(), (Rect{0, 0, 90, 10}));
    EXPECT_FALSE(pictured->pingfenView->selectable());

    // A cell filled again shows only the new comment's parts.
    pictured->fill(comment(9), 3, w);
    EXPECT_EQ(pictured->pictureBtns.size(), 0u);
    size_t texts = 0;
    for (const auto& v : pictured->contentView()->subviews()) texts += v->accessibilityIdentifier == "commentText";
    EXPECT_EQ(texts, 1u);

    // Dates differing below a second read the same.
    EXPECT_EQ(YTCommentTableViewCell::dateText("1778637600123"), YTCommentTableViewCell::dateText("1778637600999"));
    EXPECT_EQ(YTCommentTableViewCell::dateText("1778637600123"), formatDate(1778637600, "MM月dd日 HH:mm"));
    EXPECT_EQ(YTCommentTableViewCell::dateText("oops"), "");

    // The table's own row 3: its second picture opens the viewer at index 1.
    auto& table = *s->lists[0]->table;
    table.scrollToRowAtIndexPath({0, 3}, TableViewScrollPosition::Top, false);
    settle();
    auto shown = std::dynamic_pointer_cast<YTCommentTableViewCell>(table.cellForRowAtIndexPath({0, 3}));
    ASSERT_TRUE(shown);
    shot("comments-pictures");
    tapOn(shown->pictureBtns[1]);
    settle();
    auto viewer = std::dynamic_pointer_cast<YTPhotoScrollViewController>(s->presentedViewController());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->imgIndex, 1);
    shot("comments-viewer");
    EXPECT_EQ(viewer->imgArray.count(), 3u);
    EXPECT_EQ(viewer->imgArray[size_t(2)].stringValue(), "http://x/3.jpg");
}

}  // namespace
