// The my pane: guide-status rules, menu rows, the avatar with its blurred
// background, and the daily sign-in for points.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/media/ImageCodec.h"
#include "platform/ui/TextField.h"
#include "shell/RootScreenFixture.h"

using namespace plat;
using shelltest::RootScreenFixture;

namespace {

// Helpers shared by the my pane tests. The usual order is to put the user record in place with
// signIn(), then launch(), then openMyPane(); a test that needs a server answer scripts it before
// launch(), because the launched screen may ask for it at once.
class RootScreenMyPane : public RootScreenFixture {
protected:
    // An ASSERT in a helper leaves the helper alone, so a failed tap is recorded here and the
    // calling test still runs its next lines.
    void openMyPane() {
        auto r = driver().tap(ViewQuery::tagged(YTTabBarViewController::kMyTabTag));
        ASSERT_TRUE(r.ok) << r.error;
        advance(0);
    }
    // The rows below the header are reached by scrolling the pane, as a person would.
    void scrollPaneToEnd() {
        // The last offset is the content height less the visible height: content of 700 in a pane
        // of 500 ends at 200. This relies on the content being taller than the pane.
        auto sv = root->myScrollView;
        ASSERT_TRUE(driver().scroll(sv, {0, sv->contentSize().height - sv->bounds().height()}).ok);
        advance(1);
    }
    std::string editText() {
        auto field = std::dynamic_pointer_cast<TextField>(root->myEditBtn->viewWithTag(1014));
        return field ? field->text() : "<none>";
    }
    // What a tap opens: the pushed screen's class, or the toast's text.
    std::string outcomeOf(const ViewPtr& target) {
        // A function that returns a value cannot use ASSERT, so a failed tap is recorded and the
        // outcome is still read from whatever is on screen.
        auto r = driver().tap(target);
        EXPECT_TRUE(r.ok) << r.error;
        advance(0.5);
        std::string out = topScreen();
        // The root still on top means nothing was pushed, and toasts are looked at only then. A
        // tap that both pushes and toasts is therefore reported as the pushed screen.
        if (out == "YTTabBarViewController") {
            auto shown = toast::visibleTexts(root->view());
            out = shown.empty() ? "nothing" : "toast " + shown.back();
        } else {
            // Back to the root without animation, so the next call can tap the root's views again.
            nav->popToRootViewControllerAnimated(false);
        }
        // Gives a toast time to go, so that the next call cannot read this one's text as its own
        // result.
        advance(2);
        return out;
    }
    // Scripts a plain square PNG for the path. The side length is what a test can recognise the
    // picture by later, through pixelWidth().
    void serveAvatar(const std::string& path, int side) {
        auto png = encodePng(*Image::solid(side, side, 200, 40, 40));
        ASSERT_TRUE(png);
        testsupport::Scripted answer;
        answer.body.assign(png->begin(), png->end());
        answer.contentType = "image/png";
        server->script(path, answer);
    }
};

TEST_F(RootScreenMyPane, GuideStatusDecidesNameTextsAndWhatTheButtonsOpen) {
    struct Case {
        const char* status;
        const char* name;
        const char* right;
        const char* edit;
        const char* rightOpens;
        const char* editOpens;
    };
    // Statuses 10 and 12 show the same texts and differ only in what the right button does. 11, 21
    // and 22 also share their texts, and 22 differs only in the edit button, which answers with a
    // toast.
    const Case cases[] = {
        {"10", "小明", "申请成为小九", "编辑个人资料", "YTGuideApplicationViewController", "YTEditDataViewController"},
        {"12", "小明", "申请成为小九", "编辑个人资料", "toast 正在审核中", "YTEditDataViewController"},
        {"11", "王明", "向导中心", "编辑向导资料", "YTGuideTwoViewController", "YTGuide_DataViewController"},
        {"21", "王明", "向导中心", "编辑向导资料", "YTGuideTwoViewController", "YTGuide_DataViewController"},
        {"22", "王明", "向导中心", "编辑向导资料", "YTGuideTwoViewController", "toast 你的资料正在审核中"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        signIn(c.status);
        launch();
        openMyPane();
        EXPECT_EQ(root->myNameLab->text(), c.name);
        EXPECT_EQ(root->nav_rightBtn->currentTitle(), c.right);
        // The whole title lies inside the button and the button inside the screen.
        const Rect f = root->nav_rightBtn->frame();
        EXPECT_LE(f.maxX(), root->view()->W());
        // The title is measured in the button's own font within 200 by 40, and the button must be
        // at least that wide or the text would be cut.
        EXPECT_GE(f.width(), YTBaseViewController::labelAutoCalculateRectWith(
                                 c.right, root->nav_rightBtn->titleLabel()->font, {200, 40}).width);
        EXPECT_EQ(editText(), c.edit);
        EXPECT_EQ(outcomeOf(root->nav_rightBtn), c.rightOpens);
        EXPECT_EQ(outcomeOf(root->myEditBtn), c.editOpens);
        // For status 22 this tap and the one before give the same toast. The wait at the end of
        // outcomeOf() is what keeps the earlier toast from passing this check.
        EXPECT_EQ(outcomeOf(root->myNameImgView), c.editOpens) << "the avatar acts as the edit button";
    }
}

// Status 99 is in none of the table's cases. The test starts from 10 so that a known name is on
// show, then checks that the texts and targets become those of a guide while the name stays as it
// was.
TEST_F(RootScreenMyPane, UnknownGuideStatusKeepsTheNameAndOpensTheGuideScreens) {
    signIn("10");
    launch();
    openMyPane();
    ASSERT_EQ(root->myNameLab->text(), "小明");
    // Changes the stored user only; the labels are checked after the explicit MyRefresh() that
    // follows.
    net::SignedInState::patchUser("guide_status", "99");
    root->MyRefresh();
    EXPECT_EQ(root->myNameLab->text(), "小明");
    EXPECT_EQ(root->nav_rightBtn->currentTitle(), "向导中心");
    EXPECT_EQ(editText(), "编辑向导资料");
    EXPECT_EQ(outcomeOf(root->nav_rightBtn), "YTGuideTwoViewController");
    EXPECT_EQ(outcomeOf(root->myEditBtn), "YTGuide_DataViewController");
}

TEST_F(RootScreenMyPane, StatusChangedElsewhereShowsWhenTheRootComesBack) {
    signIn("10");
    launch();
    openMyPane();
    scrollPaneToEnd();
    // Leaves the root through the settings row so that the later pop makes the root appear again.
    // The test calls no refresh itself, so the new status has to be picked up by that appearance.
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTTabBarViewController::kSettingsTag)).ok);
    advance(0.5);
    // The guide application is sent meanwhile.
    net::SignedInState::patchUser("guide_status", "12");
    nav->popViewControllerAnimated(false);
    advance(0.5);
    // With the old status 10 this tap would open YTGuideApplicationViewController, so the toast
    // shows that 12 is in use.
    EXPECT_EQ(outcomeOf(root->nav_rightBtn), "toast 正在审核中");
}

TEST_F(RootScreenMyPane, RowsAndHeaderButtonsOpenTheirScreens) {
    signIn();
    launch();
    openMyPane();
    struct Case {
        int64_t tag;
        const char* title;
        const char* screen;
    };
    // The two leading spaces belong to the titles that are looked up.
    const Case cases[] = {
        {6001, "  我的订单", "YTOrder15ViewController"}, {6002, "  优惠券", "YTCouponViewController"},
        {6003, "  我的收藏", "YTCollectViewController"}, {6004, "  设置", "YTSetUpViewController"},
        {5007, "  积分商城", "YTMallViewController"},
    };
    // One scroll before the loop serves all the cases, as outcomeOf() returns to the same root
    // after each.
    scrollPaneToEnd();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_TRUE(driver().find(ViewQuery::text(c.title))) << "row title";
        auto target = driver().find(ViewQuery::tagged(c.tag));
        ASSERT_TRUE(target);
        EXPECT_EQ(outcomeOf(target), c.screen);
    }
}

// A radius of half the height makes the ends half circles, for example 15 for a button 30 high.
// Clipping is checked as well because the radius alone need not cut what is drawn inside the
// button.
TEST_F(RootScreenMyPane, EditButtonClipsItsGroundToTheRoundedOutline) {
    signIn();
    launch();
    EXPECT_EQ(root->myEditBtn->cornerRadius(), root->myEditBtn->H() / 2);
    EXPECT_TRUE(root->myEditBtn->clipsToBounds());
}

TEST_F(RootScreenMyPane, TheBarDarkensAsTheHeaderScrollsUnderIt) {
    signIn();
    launch();
    openMyPane();
    EXPECT_EQ(root->navView->backgroundColor(), Color::clear());
    scrollPaneToEnd();
    const double scrolled = root->myScrollView->contentOffset().y;
    ASSERT_GT(scrolled, 0);
    // The avatar now reaches up under the bar, which no longer lets it show through.
    const Rect avatar = root->myNameImgView->convertRect(root->myNameImgView->bounds(), root->view());
    // The avatar's bounds were converted to the root view's coordinates, so the scroll offset is
    // counted in. Its top edge above the bar's foot means the two overlap, which is the situation
    // the colour checks are about.
    EXPECT_LT(avatar.minY(), root->navView->frame().maxY());
    // The colour is optional. A missing one is taken as clear, so the alpha check below fails in
    // that case.
    const Color bar = root->navView->backgroundColor().value_or(Color::clear());
    EXPECT_GE(bar.a, 0.9);
    EXPECT_LE(std::max({bar.r, bar.g, bar.b}), 0.2) << "dark, so the white right button still reads";

    // Other panes keep their white bar; back on the my pane the tint follows the offset.
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTTabBarViewController::kHomeTabTag)).ok);
    advance(0);
    EXPECT_EQ(root->navView->backgroundColor(), Color::white());
    openMyPane();
    // Nothing scrolled the pane in between, so the same colour must come back from the offset it
    // kept while hidden.
    EXPECT_EQ(root->navView->backgroundColor(), bar);
    ASSERT_TRUE(driver().scroll(root->myScrollView, {0, 0}).ok);
    EXPECT_EQ(root->navView->backgroundColor(), Color::clear());
}

TEST_F(RootScreenMyPane, EmptyIconShowsTheDefaultPicturesAndABlurredBackground) {
    signIn();
    launch();
    ASSERT_TRUE(root->myNameImgView->image());
    EXPECT_EQ(root->myNameImgView->image()->name(), "moRenTouXiang");
    EXPECT_EQ(root->myNameImgView->contentMode(), ContentMode::Center);
    // Checked between launch and openMyPane(), since opening the pane is what brings the blur.
    EXPECT_FALSE(root->ismyYanZhengImgView->image()) << "no blur for a pane nobody sees";
    openMyPane();
    ASSERT_TRUE(root->ismyYanZhengImgView->image());
    EXPECT_NE(root->ismyYanZhengImgView->image(), imageNamed("myIconBgImg")) << "blurred, not the picture itself";
}

// Compares image objects, not pixels: a second blur that looked the same would still fail. The
// reappearance, the refresh and the reopened pane are run one after another, so one comparison at
// the end covers all three.
TEST_F(RootScreenMyPane, TheBlurIsMadeOnceAndKeptUntilThePictureChanges) {
    signIn();
    launch();
    openMyPane();
    auto blurred = root->ismyYanZhengImgView->image();
    ASSERT_TRUE(blurred);
    // Back to the root screen, and the pane shown again: the same blur.
    root->viewWillAppear(false);
    root->MyRefresh();
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTTabBarViewController::kHomeTabTag)).ok);
    openMyPane();
    EXPECT_EQ(root->ismyYanZhengImgView->image(), blurred);
}

// An icon that cannot be loaded: the refresh of every appearance shows no
// picture at all (no placeholder), and the background stays empty.
TEST_F(RootScreenMyPane, AnIconThatCannotBeLoadedShowsNoPictureAfterARefresh) {
    server->script("/icon/gone.png", {404, {}, ""});
    Value user = userRecord();
    user.set("icon", server->url("/icon/gone.png"));
    signInWith(user);
    launch();
    // idle() lets the icon request be answered, and advance(0) then runs the screen without moving
    // the clock.
    idle();
    advance(0);
    EXPECT_FALSE(root->myNameImgView->image());
    root->MyRefresh();
    idle();
    advance(0);
    EXPECT_FALSE(root->myNameImgView->image());
    // The fill mode is set even with no picture to show, unlike the default picture, which uses
    // Center.
    EXPECT_EQ(root->myNameImgView->contentMode(), ContentMode::ScaleAspectFill);
    openMyPane();
    EXPECT_FALSE(root->ismyYanZhengImgView->image());
}

TEST_F(RootScreenMyPane, IconReplacesTheDefaultsOnceLoaded) {
    // The picture must be on the server before launch, because the avatar is checked without a
    // further refresh.
    serveAvatar("/icon/a.png", 8);
    Value user = userRecord();
    user.set("icon", server->url("/icon/a.png"));
    signInWith(user);
    launch();
    idle();
    advance(0);
    auto avatar = root->myNameImgView->image();
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->pixelWidth(), 8);
    EXPECT_EQ(root->myNameImgView->contentMode(), ContentMode::ScaleAspectFill);
    openMyPane();
    auto background = root->ismyYanZhengImgView->image();
    ASSERT_TRUE(background);
    // The background is a separate image made from the avatar, with its pixel width kept: 8 in, 8
    // out.
    EXPECT_NE(background, avatar);
    EXPECT_EQ(background->pixelWidth(), 8);
}

TEST_F(RootScreenMyPane, UnloadableIconLeavesTheBackgroundEmpty) {
    Value user = userRecord();
    // No answer is scripted for this path and MyRefresh() is not called, so this covers the
    // background as launch and opening the pane leave it.
    user.set("icon", server->url("/icon/missing.png"));
    signInWith(user);
    launch();
    idle();
    advance(0);
    openMyPane();
    EXPECT_FALSE(root->ismyYanZhengImgView->image());
}

TEST_F(RootScreenMyPane, SignInShowsThePointsCardAndClosing) {
    // The card's text is built from this answer: integralNum 5 becomes "获得+5积分".
    server->scriptJson("/personal/updateIntegral",
                       Value::object({{"errCode", "0000"}, {"msg", ""}, {"respBody", Value::object({{"integralNum", 5}})}}));
    signIn();
    launch();
    openMyPane();
    ASSERT_TRUE(driver().tap(ViewQuery::text("  签到")).ok);
    idle();
    advance(1);
    auto requests = server->requestsTo("/personal/updateIntegral");
    ASSERT_EQ(requests.size(), 1u);
    // The arguments travel as JSON inside one form field, so they are parsed before single values
    // are read.
    auto args = Value::parse(requests[0].formField("plainText"));
    ASSERT_TRUE(args);
    EXPECT_EQ((*args)["uid"].stringValue(), "u100");
    EXPECT_EQ((*args)["integralType"].stringValue(), "1");

    // Holding the card here lets the test look at it after closing, and keeps the old object alive
    // so that the second card cannot turn up at the same address.
    auto overlay = root->qianDaoView;
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->superview(), root->view());
    EXPECT_EQ(overlay->alpha(), 1);
    EXPECT_TRUE(driver().find(ViewQuery::text(" 签到成功")));
    EXPECT_TRUE(driver().find(ViewQuery::text("获得+5积分")));

    ASSERT_TRUE(driver().tap(ViewQuery::tagged(2003)).ok);
    advance(0.5);
    EXPECT_FALSE(overlay->superview());

    // Again: a new request and a new card.
    ASSERT_TRUE(driver().tap(ViewQuery::text("  签到")).ok);
    idle();
    advance(1);
    EXPECT_EQ(server->requestsTo("/personal/updateIntegral").size(), 2u);
    EXPECT_NE(root->qianDaoView, overlay);
}

TEST_F(RootScreenMyPane, SignInFailuresSayWhatHappened) {
    struct Case {
        const char* name;
        testsupport::Scripted answer;
        const char* toast;
        // How many login requests the answer must cause. Of these cases only the lapsed session
        // leads to a new login.
        size_t logins;
    };
    auto json = [](const Value& v) {
        testsupport::Scripted s;
        s.body = v.toJson();
        return s;
    };
    testsupport::Scripted dropped;
    dropped.dropConnection = true;
    // In the refused case the toast comes from respBody; msg holds "x" so that showing the wrong
    // field would be noticed.
    const Case cases[] = {
        // "签到失败,请重新签到" shows, and the failed re-login's toast then takes its place.
        {"lapsed", json(Value::object({{"errCode", "0107"}, {"msg", "未登录"}})), "稍后再试", 1},
        {"refused", json(Value::object({{"errCode", "0201"}, {"msg", "x"}, {"respBody", "今日已签到"}})), "今日已签到", 0},
        {"network", dropped, "网络连接失败", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's scripts and recorded requests. The counts below are per case
        // and would add up over the loop otherwise.
        server->clear();
        server->script("/personal/updateIntegral", c.answer);
        signIn();
        launch();
        openMyPane();
        ASSERT_TRUE(driver().tap(ViewQuery::text("  签到")).ok);
        idle();
        advance(0);
        auto shown = toasts();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), c.toast);
        EXPECT_EQ(loginRequests(), c.logins);
        EXPECT_EQ(server->requestsTo("/personal/updateIntegral").size(), 1u) << "not repeated by itself";
        EXPECT_FALSE(root->qianDaoView);
        // Lets this case's toast go before the next case reads the first one shown.
        advance(2);
    }
}

TEST_F(RootScreenMyPane, TheSettingsRowIsReachedByDragAndByWheel) {
    signIn("10");
    launch();
    openMyPane();
    auto settings = [&] { return driver().find(ViewQuery::text("  设置")); };
    auto sv = root->myScrollView;
    const double end = sv->maxContentOffset().y;
    ASSERT_GT(end, 0) << "the pane is longer than the screen";
    // Dragged up by a finger until the row shows, then tapped.
    for (int i = 0; i < 5 && sv->contentOffset().y < end; ++i) {
        // Above the tab bar, which covers the pane's foot.
        auto r = driver().drag({160, 440}, {160, 140}, 0.5);
        ASSERT_TRUE(r.ok) << r.error;
    }
    EXPECT_EQ(sv->contentOffset().y, end);
    ASSERT_TRUE(settings());
    // Back to the top with the wheel, and down again to the row.
    const Point pointer{160, 300};
    // A delta far larger than the pane must stop exactly at offset 0.
    ASSERT_TRUE(driver().wheel(pointer, 0, -100000).ok);
    EXPECT_EQ(sv->contentOffset().y, 0);
    // The loop below ends when wheel() no longer reports ok, which is expected once the pane
    // cannot move further. The cap of 100 keeps it finite, and the offset check shows whether it
    // stopped at the end.
    int notches = 0;
    while (driver().wheel(pointer, 0, 40).ok && notches < 100) ++notches;
    EXPECT_EQ(sv->contentOffset().y, end);
    EXPECT_EQ(outcomeOf(driver().find(ViewQuery::tagged(6004))), "YTSetUpViewController");
}

}  // namespace
