// The cancellation policy: the server's page and its "choose" and "add"
// commands, the reload on coming back, and the custom policy editor's steps,
// per cents, name limit and save.

#include <gtest/gtest.h>

#include "account/RootScreenAccountFixture.h"
#include "guide/YTCancellationViewController.h"
#include "guide/YTCustomizeCancellationViewController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TextField.h"

using namespace plat;
using Editor = YTCustomizeCancellationViewController;

namespace {

// The page and the editor are opened separately. openPage goes through the server's page, while
// openEditor pushes the editor on its own, so the tests of its rules involve no page. Both sign in
// with status "11".
class GuideCancellation : public accounttest::RootScreenAccountFixture {
protected:
    void SetUp() override {
        RootScreenAccountFixture::SetUp();
        // The content of the page does not matter to the tests. They send its commands themselves
        // by navigating the web view.
        server->script("/Guide15/queryBack", {200, {{"Content-Type", "text/html; charset=utf-8"}}, "<html>政策</html>", "", 0});
        server->scriptJson("/backorder/add", ok());
    }
    std::shared_ptr<YTCancellationViewController> openPage() {
        signIn("11");
        launch();
        auto page = std::make_shared<YTCancellationViewController>();
        // The value contains "&" and "=" on purpose. Put into the address unescaped, it would end
        // at "2" and add a parameter x.
        page->back_order = "2&x=1";
        nav->pushViewController(page, false);
        advance(0.5);
        idle();
        advance(0.5);
        return page;
    }
    std::shared_ptr<Editor> openEditor() {
        signIn("11");
        launch();
        auto e = std::make_shared<Editor>();
        nav->pushViewController(e, false);
        advance(0.5);
        return e;
    }
    // Returns the last toast, or an empty string if there is none, which the per cent cases use to
    // mean accepted. The two seconds at the end keep a toast from being read twice.
    std::string toastNow() {
        idle();
        advance(0.6);
        auto shown = toast::visibleTexts(window->self());
        advance(2);
        return shown.empty() ? "" : shown.back();
    }
    // A step button is selected while its step is still possible. A tag without a button also
    // gives false.
    bool selected(const std::shared_ptr<Editor>& e, int64_t tag) {
        auto b = std::dynamic_pointer_cast<Button>(e->tableView->viewWithTag(tag));
        return b && b->isSelected();
    }
    // The taps are not checked, because the tests go past a limit on purpose and expect the extra
    // ones to change nothing.
    void tapTimes(int64_t tag, int times) {
        for (int i = 0; i < times; ++i) driver().tap(ViewQuery::tagged(tag));
    }
};

TEST_F(GuideCancellation, ThePageChoosesAPolicyAndOpensTheEditor) {
    auto page = openPage();
    auto loads = server->requestsTo("/Guide15/queryBack");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].queryParam("uid"), "u100");
    EXPECT_EQ(loads[0].queryParam("back_order_id"), "2&x=1") << "values stay inside their parameter";
    Value chosen;
    int calls = 0;
    // The callback writes to locals of this test by reference. The counter shows that a refused
    // command never reaches it and that a good one does so once.
    page->CancellationDic([&](const Value& v) {
        chosen = v;
        ++calls;
    });
    // No separator: nothing happens, and the page stays.
    EXPECT_FALSE(page->webView->navigate("objc://choose"));
    EXPECT_EQ(calls, 0);
    // This page's arguments end at their first "://": a policy's JSON holding
    // one arrives cut and chooses nothing; a toast shows the text before it.
    EXPECT_FALSE(page->webView->navigate("objc://choose?/?" + percentEncode(R"({"id":9,"name":"我的://政策"})")));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(page->webView->navigate("objc://showToast?/?" + percentEncode("详见 http://a.b/c")));
    EXPECT_EQ(toastNow(), "详见 http");
    EXPECT_EQ(topScreen(), "YTCancellationViewController");
    ASSERT_FALSE(page->webView->navigate("objc://choose?/?" + percentEncode(R"({"id":9,"name":"我的政策"})")));
    EXPECT_EQ(calls, 1);
    // The JSON holds the number 9, but the callback receives the text "9".
    EXPECT_EQ(chosen["id"], Value("9")) << "the id is kept as text";
    EXPECT_EQ(chosen["name"].stringValue(), "我的政策");
    advance(1);
    // A successful choice also closes the page, unlike the refused ones above.
    EXPECT_EQ(topScreen(), "YTTabBarViewController");
}

TEST_F(GuideCancellation, TheEditorOpensFromThePageWhichReloadsOnReturn) {
    auto page = openPage();
    page->webView->navigate("objc://showLoading?/?");
    EXPECT_FALSE(page->loadingView && page->loadingView->superview()) << "this page never covers itself";
    page->webView->navigate("objc://showToast?/?" + percentEncode("已保存"));
    EXPECT_EQ(toastNow(), "已保存");
    page->webView->navigate("objc://add?/?");
    advance(1);
    EXPECT_EQ(topScreen(), "YTCustomizeCancellationViewController");
    nav->popViewControllerAnimated(false);
    advance(1);
    idle();
    // One load when the page opened and one when it came back, so a policy just added can appear
    // in the list.
    EXPECT_EQ(server->requestsTo("/Guide15/queryBack").size(), 2u);
}

TEST_F(GuideCancellation, DaysStepWithinTheirRulesAndTheFooterFollowsTierThree) {
    auto e = openEditor();
    // Tier 1 down to tier 2 + 1: its minus and tier 2's plus stop.
    tapTimes(Editor::kMinus + 0, 10);
    // Tier 1 starts at 20 and tier 2 at 15. Four of the ten taps take effect and the rest stop at
    // 16. The tags count tiers from zero, so kMinus + 0 belongs to tier 1.
    EXPECT_EQ(e->customizeAry[size_t(0)]["day"].stringValue(), "16");
    EXPECT_FALSE(selected(e, Editor::kMinus + 0));
    EXPECT_FALSE(selected(e, Editor::kPlus + 1));
    // Tier 1 up to 31 at most.
    tapTimes(Editor::kPlus + 0, 30);
    // From 16, fifteen taps reach 31 and the other fifteen do nothing.
    EXPECT_EQ(e->customizeAry[size_t(0)]["day"].stringValue(), "31");
    EXPECT_FALSE(selected(e, Editor::kPlus + 0));
    // With tier 1 at 31 there is room above tier 2 again, so its plus has to be switched back on.
    EXPECT_TRUE(selected(e, Editor::kPlus + 1));
    // Tier 3 down to 1 at least, the footer with it.
    tapTimes(Editor::kMinus + 2, 20);
    // Nine taps take tier 3 from 10 to 1; the remaining eleven are ignored.
    EXPECT_EQ(e->customizeAry[size_t(2)]["day"].stringValue(), "1");
    EXPECT_FALSE(selected(e, Editor::kMinus + 2));
    EXPECT_EQ(e->footerLab->attributedText()->text, "4、出行前 1 日及以内不可申请取消订单");
}

TEST_F(GuideCancellation, PerCentsKeepTheirOrder) {
    auto e = openEditor();
    struct Case {
        int tier;
        int row;  // in 100, 90 .. 10
        const char* toast;
    };
    // A row stands for 100 - 10 * row, and the tiers start at 100, 50 and 20. Row 0 for tier 2 is
    // 100, which is refused although it only equals tier 1, so equal values are not allowed
    // either. Row 3 is 70, between 100 and 20, and is accepted.
    const Case cases[] = {{1, 0, "不可选择比第一档更高"}, {1, 9, "不可选择比第三档更低"}, {2, 0, "不可选择比第二档更高"},
                          {0, 9, "不可选择比第二档更低"}, {1, 3, ""}};
    for (const auto& c : cases) {
        // Puts both numbers into one label: tier 1 with row 9 shows as 109.
        SCOPED_TRACE(c.tier * 100 + c.row);
        ASSERT_TRUE(driver().tap(ViewQuery::tagged(Editor::kPercent + c.tier)).ok);
        advance(0.5);
        auto picker = std::dynamic_pointer_cast<PickerView>(driver().find(ViewQuery::cls("PickerView")));
        ASSERT_TRUE(picker);
        picker->pick(0, c.row);
        ASSERT_TRUE(driver().tap(ViewQuery::tagged(Editor::kSheetDone)).ok);
        EXPECT_EQ(toastNow(), c.toast);
        // A refused choice leaves the sheet open, so it has to be cancelled before the next case.
        // An accepted one closes it.
        if (*c.toast) {
            ASSERT_TRUE(driver().tap(ViewQuery::tagged(Editor::kSheetCancel)).ok);
            advance(0.5);
        }
    }
    EXPECT_EQ(e->customizeAry[size_t(1)]["percentage"].stringValue(), "70");
    EXPECT_FALSE(e->view()->viewWithTag(Editor::kCover)) << "the sheet is gone";
    // Confirming before any pick since the cancel asks for one.
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(Editor::kPercent + 2)).ok);
    advance(0.5);
    // The empty text stands for nothing picked, which is what the confirm button has to refuse.
    e->percentageStr = std::string();
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(Editor::kSheetDone)).ok);
    EXPECT_EQ(toastNow(), "请选择你要设置的比例");
}

TEST_F(GuideCancellation, ThePerCentWheelTurnsWithTheFingerAndTheMouseWheel) {
    auto e = openEditor();
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(Editor::kPercent + 1)).ok);
    advance(0.5);
    auto picker = std::dynamic_pointer_cast<PickerView>(driver().find(ViewQuery::cls("PickerView")));
    ASSERT_TRUE(picker);
    std::string error;
    // Finds the point to touch on the picker; if there is none, the reason is left in error.
    auto middle = driver().aimAt(picker, error);
    ASSERT_TRUE(middle) << error;
    const double x = middle->x, y = middle->y;
    // Up five rows, then down two: the wheel goes where the finger takes it,
    // never to the row under the point where the finger lifts.
    ASSERT_TRUE(driver().drag({x, y}, {x, y - 160}).ok);
    // A row is 32 points high, so 160 points are five rows. The wheel begins at 100 and ends at
    // 50.
    EXPECT_EQ(picker->titleOfSelectedRow(0), "50");
    ASSERT_TRUE(driver().drag({x, y}, {x, y + 64}).ok);
    EXPECT_EQ(picker->titleOfSelectedRow(0), "70");
    // A notch of the mouse wheel is a row.
    ASSERT_TRUE(driver().wheel({x, y}, 0, 40).ok);
    EXPECT_EQ(picker->titleOfSelectedRow(0), "60");
    // Turns back from 60 to 70, a value that fits between the neighbours' 100 and 20 and can be
    // confirmed.
    ASSERT_TRUE(driver().wheel({x, y}, 0, -40).ok);
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(Editor::kSheetDone)).ok);
    advance(0.5);
    EXPECT_EQ(e->customizeAry[size_t(1)]["percentage"].stringValue(), "70");
    EXPECT_FALSE(e->view()->viewWithTag(Editor::kCover)) << "the sheet is gone";
}

TEST_F(GuideCancellation, SavingSendsTheNameAndTheTiersAndALapsedSaveIsRepeated) {
    auto e = openEditor();
    // The name is checked before anything is sent, so this save must not reach the server.
    ASSERT_TRUE(driver().tap(e->nav_rightBtn).ok);
    EXPECT_EQ(toastNow(), "请输入退订政策名称");
    EXPECT_TRUE(server->requestsTo("/backorder/add").empty());
    driver().tap(e->nameTxt);
    // Twelve characters are pasted and the first ten stay.
    driver().paste("一二三四五六七八九十十一", e->nameTxt);
    EXPECT_EQ(e->nameTxt->text(), "一二三四五六七八九十");
    // Two steps from the starting 20 give the 22 expected in the request.
    tapTimes(Editor::kPlus + 0, 2);
    server->scriptSequence("/backorder/add", {{200, {}, fail("0107", "登录已失效").toJson()}, {200, {}, ok().toJson()}});
    server->scriptJson("/login", ok(Value::object({{"user", userRecord("11")}, {"services", Value::array()}})));
    ASSERT_TRUE(driver().tap(e->nav_rightBtn).ok);
    // One idle() is not relied on for the whole chain: the refused save, the login and the
    // repeated save follow one another.
    idle();
    advance(0.1);
    idle();
    auto sent = server->requestsTo("/backorder/add");
    ASSERT_EQ(sent.size(), 2u);
    // Reads the second request, to show that the repeat carries the full content. Each tier is
    // sent as "day,per cent" in order, and the name as it was cut.
    auto args = Value::parse(sent[1].formField("plainText"));
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, Value::object({{"name", "一二三四五六七八九十"},
                                    {"uid", "u100"},
                                    {"backorder", Value::array({"22,100", "15,50", "10,20"})}}));
    advance(1);
    EXPECT_EQ(topScreen(), "YTTabBarViewController");
}

}  // namespace
