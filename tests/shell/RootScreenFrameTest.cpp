// The root screen's frame: the four panes, tab switching, the log-in gates of
// the chat and my panes, the bar's right button and the filter panel.

#include <gtest/gtest.h>

#include "chat/ChatViewController.h"
#include "discover/YTChoiceDetailViewController.h"
#include "discover/YTTravelDetailedViewController.h"
#include "shell/RootScreenFixture.h"
#include "shell/YTActivityViewController.h"

using namespace plat;
using shelltest::RootScreenFixture;

namespace {

class RootScreenFrame : public RootScreenFixture {
protected:
    void tapTab(int64_t tag) {
        auto r = driver().tap(ViewQuery::tagged(tag));
        ASSERT_TRUE(r.ok) << r.error;
        advance(0);
    }
    std::vector<bool> tabSelection() {
        return {root->homeBtn->isSelected(), root->chatWitBtn->isSelected(), root->customerBtn->isSelected(),
                root->myBtn->isSelected()};
    }
    void expectPaneZeroInFull() {
        EXPECT_EQ(root->index_tab, 0);
        EXPECT_EQ(root->scrollView->contentOffset().x, 0);
        EXPECT_EQ(tabSelection(), (std::vector<bool>{true, false, false, false}));
        EXPECT_EQ(root->titleLab->text(), "精选");
        EXPECT_EQ(root->nav_rightBtn->currentTitle(), "筛选");
        EXPECT_EQ(root->navView->backgroundColor(), Color::white());
        EXPECT_FALSE(root->nav_fengexiaLab->isHidden());
    }
};

TEST_F(RootScreenFrame, FourPanesSideBySideBetweenTheBarAndTheTabBar) {
    launch();
    const double paneH = 568 - 64 - 60;
    EXPECT_EQ(root->choiceView->frame(), (Rect{0, 64, 320, paneH}));
    EXPECT_EQ(root->travelView->frame(), (Rect{320, 64, 320, paneH}));
    EXPECT_EQ(root->chatTableView->frame(), (Rect{640, 64, 320, paneH}));
    EXPECT_EQ(root->myView->frame(), (Rect{960, 0, 320, 568}));
    for (auto& pane : std::vector<ViewPtr>{root->choiceView, root->travelView, root->chatTableView, root->myView})
        EXPECT_EQ(pane->superview(), root->scrollView);
    EXPECT_EQ(root->scrollView->contentSize().width, 1280);
    EXPECT_FALSE(root->scrollView->scrollEnabled);

    EXPECT_EQ(root->tabBarView->frame(), (Rect{0, 508, 320, 60}));
    for (int i = 0; i < 4; ++i) {
        auto tab = std::dynamic_pointer_cast<Button>(root->view()->viewWithTag(450 + i));
        ASSERT_TRUE(tab) << i;
        EXPECT_EQ(tab->frame(), (Rect{80.0 * i, 1, 80, 59}));
    }
    expectPaneZeroInFull();
    // The list panes answer to the root screen.
    EXPECT_EQ(root->choiceView->delegate.lock().get(), static_cast<ChoiceDelegate*>(root.get()));
    EXPECT_EQ(root->travelView->delegate.lock().get(), static_cast<TravelDelegate*>(root.get()));
}

TEST_F(RootScreenFrame, EachTabShowsItsPaneWithItsLook) {
    signIn("11");
    launch();
    struct Case {
        int64_t tag;
        int pane;
        const char* title;
        const char* right;
        bool clearBar;
    };
    const Case cases[] = {
        {451, 1, "我想去", "筛选", false},
        {452, 2, "聊天", "咨询客服", false},
        {453, 3, "", "向导中心", true},
        {450, 0, "精选", "筛选", false},
        {453, 3, "", "向导中心", true},
        {451, 1, "我想去", "筛选", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        tapTab(c.tag);
        EXPECT_EQ(root->index_tab, c.pane);
        EXPECT_EQ(root->scrollView->contentOffset().x, 320.0 * c.pane);
        std::vector<bool> selected(4, false);
        selected[c.pane] = true;
        EXPECT_EQ(tabSelection(), selected);
        EXPECT_EQ(root->titleLab->text(), c.title);
        EXPECT_EQ(root->nav_rightBtn->currentTitle(), c.right);
        EXPECT_EQ(root->navView->backgroundColor(), c.clearBar ? Color::clear() : Color::white());
        EXPECT_EQ(root->nav_fengexiaLab->isHidden(), c.clearBar);
        EXPECT_EQ(root->nav_rightBtn->currentTitleColor(),
                  c.clearBar ? Color::white() : Color::rgb(0, 156, 255));
    }
}

TEST_F(RootScreenFrame, SignedOutChatAndMyTabsOpenTheLogInScreenOverPaneZero) {
    for (int64_t tag : {452, 453}) {
        SCOPED_TRACE(tag);
        launch();
        tapTab(451);
        ASSERT_EQ(root->index_tab, 1);
        tapTab(tag);
        EXPECT_EQ(root->needLoginCalls, 1);
        advance(0.5);
        EXPECT_EQ(topScreen(), "YTNewLogonViewController");
        // Behind it the root is back on pane 0, not in the my pane's clear look.
        expectPaneZeroInFull();
        root->dismissViewControllerAnimated(false);
        advance(0.5);
    }
}

TEST_F(RootScreenFrame, SignedInTabsPassTheGate) {
    signIn();
    launch();
    tapTab(452);
    tapTab(453);
    EXPECT_EQ(root->needLoginCalls, 0);
    EXPECT_EQ(root->index_tab, 3);
    EXPECT_EQ(topScreen(), "YTTabBarViewController");
}

TEST_F(RootScreenFrame, ComingBackSignedOutShowsPaneZero) {
    signIn();
    launch();
    tapTab(451);
    root->travelIndexPathDic(Value::object({{"id", "7"}}));
    advance(0.5);
    ASSERT_EQ(topScreen(), "YTTravelDetailedViewController");
    nav->popViewControllerAnimated(false);
    advance(0.5);
    EXPECT_EQ(root->index_tab, 1) << "signed in, the pane is kept";

    root->travelIndexPathDic(Value::object({{"id", "7"}}));
    advance(0.5);
    net::SignedInState::signOut();
    nav->popViewControllerAnimated(false);
    advance(0.5);
    expectPaneZeroInFull();
}

TEST_F(RootScreenFrame, ChatPaneRightButtonOpensCustomerServiceWithoutExtension) {
    signIn();
    launch();
    tapTab(452);
    ASSERT_TRUE(driver().tap(ViewQuery::text("咨询客服")).ok);
    advance(0.5);
    auto chatScreen = std::dynamic_pointer_cast<ChatViewController>(window->topViewController());
    ASSERT_TRUE(chatScreen);
    EXPECT_EQ(chatScreen->chatter(), serviceAccount(0));
    EXPECT_FALSE(chatScreen->isGroup());
    auto conversation = chat().existingConversation(serviceAccount(0));
    ASSERT_TRUE(conversation);
    EXPECT_TRUE(conversation->ext().isNull());
}

TEST_F(RootScreenFrame, FilterPanelLoadsThePagePerPaneAndSlidesBackOnClose) {
    testsupport::Scripted page;
    page.body = "<html></html>";
    page.contentType = "text/html";
    server->script("/pages/wap/page/app/filtrate.jsp", page);
    launch();
    ASSERT_TRUE(driver().tap(ViewQuery::text("筛选")).ok);
    auto panel = root->choiecFilterView;
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->frame(), (Rect{0, 0, 320, 568}));
    EXPECT_EQ(panel->superview(), root->view());
    EXPECT_EQ(panel->delegate.lock().get(), static_cast<FilterDelegate*>(root.get()));
    auto pages = [&] {
        std::vector<std::string> urls;
        for (auto& n : panel->webView->navigationLog()) urls.push_back(n.url);
        return urls;
    };
    const std::string base = "http://" + server->hostPort() + "/pages/wap/page/app/filtrate.jsp?jx=";
    ASSERT_FALSE(pages().empty());
    EXPECT_EQ(pages().back(), base + "1");
    idle();

    root->closeFilter();
    EXPECT_EQ(panel->frame().x(), 320);
    const size_t before = pages().size();
    advance(0.2);
    EXPECT_EQ(pages().size(), before);
    advance(0.2);
    ASSERT_GT(pages().size(), before) << "the page reloads once the slide has ended";
    EXPECT_EQ(panel->webView->navigationLog().back().type, WebViewNavigationType::Reload);

    // A touch reaching the root's own view (the bar's title) closes the
    // panel again even out of sight: nothing moves, the page reloads.
    const size_t reloads = pages().size();
    ASSERT_TRUE(driver().tap(root->titleLab).ok);
    advance(0.4);
    EXPECT_EQ(panel->frame().x(), 320);
    EXPECT_EQ(pages().size(), reloads + 1);

    tapTab(451);
    ASSERT_TRUE(driver().tap(ViewQuery::text("筛选")).ok);
    EXPECT_EQ(root->choiecFilterView, panel) << "one panel for the run";
    EXPECT_EQ(pages().back(), base + "0");
    EXPECT_EQ(panel->frame().x(), 0);
}

TEST_F(RootScreenFrame, FilterResultsFillTheMatchingPaneAndEmptyOnesSaySo) {
    launch();
    const Value rows = Value::array({Value::object({{"id", "1"}}), Value::object({{"id", "2"}})});
    root->filterContentArray(rows, 1);
    EXPECT_EQ(root->travelView->dataAry, rows);
    root->filterContentArray(rows, 0);
    EXPECT_EQ(root->choiceView->dataAry, rows);
    EXPECT_TRUE(root->choiceView->footer->isLastPage);

    root->filterContentArray(Value::array(), 1);
    EXPECT_EQ(toasts(), std::vector<std::string>{"没有满足的城市"});
    EXPECT_EQ(root->travelView->dataAry.count(), 0u);
    advance(2);
    root->filterContentArray(Value::array(), 0);
    EXPECT_EQ(toasts(), std::vector<std::string>{"没有满足的线路"});
    EXPECT_EQ(root->choiceView->dataAry.count(), 0u);
}

// After the list was scrolled down, a filter's result is shown from its first row.
TEST_F(RootScreenFrame, AFilteredListIsShownFromItsFirstRow) {
    launch();
    auto rows = [](int n) {
        Value a = Value::array();
        for (int i = 0; i < n; ++i)
            a.push(Value::object({{"id", std::to_string(i)}, {"name", "线路" + std::to_string(i)},
                                  {"area_name", "京都" + std::to_string(i)}}));
        return a;
    };
    struct Case {
        int64_t index, tab;
        TableViewPtr table;
    };
    for (const Case& c : {Case{0, 450, root->choiceView->choiceTableView}, Case{1, 451, root->travelView->choiceTableView}}) {
        SCOPED_TRACE(c.index);
        tapTab(c.tab);
        idle();  // the pane's own answer lands before the filtered rows, not over them
        root->filterContentArray(rows(30), c.index);
        advance(0.5);
        auto scrolled = driver().scroll(c.table, {0, 900});
        ASSERT_TRUE(scrolled.ok) << scrolled.error;
        advance(1);
        ASSERT_GT(c.table->contentOffset().y, 0);
        root->filterContentArray(rows(8), c.index);
        advance(0.5);
        EXPECT_DOUBLE_EQ(c.table->contentOffset().y, -c.table->contentInset().top);
    }
}

TEST_F(RootScreenFrame, PaneTapsPushTheirScreensWithTheRecord) {
    launch();
    const Value line = Value::object({{"id", "L1"}, {"name", "环岛"}});
    root->choiceIndexPathDic(line);
    advance(0.5);
    auto detail = std::dynamic_pointer_cast<YTChoiceDetailViewController>(window->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->dataDic, line);
    nav->popViewControllerAnimated(false);

    root->choiceCycleScrollViewdidSelectDic(Value::object({{"url", "http://example.com/a"}}));
    advance(0.5);
    auto page = std::dynamic_pointer_cast<YTActivityViewController>(window->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->urlStr, "http://example.com/a");
    EXPECT_EQ(page->statStr, "");
    nav->popViewControllerAnimated(false);

    const Value city = Value::object({{"id", "C9"}});
    root->travelIndexPathDic(city);
    advance(0.5);
    auto cityPage = std::dynamic_pointer_cast<YTTravelDetailedViewController>(window->topViewController());
    ASSERT_TRUE(cityPage);
    EXPECT_EQ(cityPage->cityDic, city);
}

}  // namespace
