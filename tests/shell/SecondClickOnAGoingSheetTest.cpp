// A double click on an alert's or a sheet's button, each press held 80 ms,
// the second 120 ms after the first lifts: the first press answers and the
// alert or sheet goes; the second lands where the button was, while it goes,
// and presses nothing of the screen behind it.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "account/RootScreenAccountFixture.h"
#include "account/YTEditDataViewController.h"
#include "account/YTSetUpViewController.h"
#include "discover/YTChoiecfilterView.h"
#include "guide/YTGuide_DataViewController.h"
#include "guide/YTService_IncreaseViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImagePicker.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/WebView.h"

using namespace plat;

namespace {

// Selects the branch of open(). The first two are alerts of the window, found through topAlert();
// the others are views or panels, each with its own sign of having gone.
enum class Sheet { ClearCache, LeaveServiceEditor, Birthday, WeChatBinding, Filter };

// The name also becomes part of the generated test's name, so it must be unique and made of
// letters, digits or underscores.
struct Case {
    const char* name;
    Sheet sheet;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in place of its raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// open() brings up one alert or sheet and fills in the fields at the end of the class;
// doubleClick() plays the timed presses at the stored point; the test body then judges the result
// through the same fields. open() must come first, since the other two steps depend on what it
// stores.
class SecondClickOnAGoingSheet : public accounttest::RootScreenAccountFixture,
                                 public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        RootScreenAccountFixture::SetUp();
        ImagePickerController::setCameraAvailable(false);
        // The client is shared by the whole process, so it is reset before and after a test; a
        // sheet or registration left over would reach the next case.
        WeChatClient::shared().resetForTests();
    }
    void TearDown() override {
        WeChatClient::shared().resetForTests();
        RootScreenAccountFixture::TearDown();
    }

    // The middle of the shown alert's button of that title, where a finger takes it.
    Point alertButton(const std::string& title) {
        // Finds the button by hit testing: the screen is probed every 2 points, and the middle of
        // the box around all hits is returned. Hits from x 160 to 278 and y 300 to 342 give (219,
        // 321).
        auto a = window->topAlert();
        // With no alert the result is a default point, which the test's check on button.x then
        // stops.
        if (!a) return {};
        const auto titles = a->buttonTitles();
        int index = -1;
        for (size_t i = 0; i < titles.size(); ++i)
            if (titles[i] == title) index = int(i);
        const Size screen = window->bounds().size;
        // The limits start inside out, so the first hit sets all four.
        double x0 = 1e9, y0 = 1e9, x1 = -1, y1 = -1;
        for (double y = 0; y < screen.height; y += 2)
            for (double x = 0; x < screen.width; x += 2)
                if (alertButtonAt(*a, screen, {x, y}) == index)
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        return {(x0 + x1) / 2, (y0 + y1) / 2};
    }
    Point centreOf(const ViewPtr& v) { return v ? centreInWindow(v) : Point{}; }
    // Scrolls the bottom of a screen's form into sight, as a person would.
    void scrollToEnd(const std::shared_ptr<ScrollView>& sv) {
        // A form shorter than its view would give a negative offset, such as 400 - 500 = -100; it
        // is held at 0.
        const double y = std::max(0.0, sv->contentSize().height - sv->bounds().height());
        ASSERT_TRUE(driver().scroll(sv, {0, y}).ok);
        advance(1);
    }
    // A failed ASSERT ends only this helper, which is why open() wraps its calls in
    // ASSERT_NO_FATAL_FAILURE.
    void tapText(const std::string& text) {
        auto r = driver().tap(ViewQuery::text(text));
        ASSERT_TRUE(r.ok) << text << ": " << r.error;
        advance(1);
    }
    // Returns the screen in its own type, so a branch can reach its members. idle() stands between
    // two advances so that requests sent on appearing are answered and the screen then has time to
    // show them.
    template <class T>
    std::shared_ptr<T> pushed(std::shared_ptr<T> screen) {
        nav->pushViewController(screen, false);
        advance(1);
        idle();
        advance(1);
        return screen;
    }

    // Brings the case's alert or sheet up; the screen under it and the
    // point of the button to double click.
    void open(Sheet sheet) {
        switch (sheet) {
            case Sheet::ClearCache: {
                signIn();
                launch();
                auto s = pushed(std::make_shared<YTSetUpViewController>());
                under = s;
                ASSERT_NO_FATAL_FAILURE(scrollToEnd(s->setUpTableView));
                ASSERT_NO_FATAL_FAILURE(tapText("清除缓存"));
                ASSERT_TRUE(window->topAlert());
                button = alertButton("确定");
                // Nothing more to ask here: the test body itself checks that no alert is left on
                // the window.
                answered = [] { return true; };
                break;
            }
            case Sheet::LeaveServiceEditor: {
                signIn("42");
                launch();
                auto e = pushed(std::make_shared<YTService_IncreaseViewController>());
                under = e;
                ASSERT_TRUE(driver().tap(e->nav_leftBtn).ok);
                ASSERT_TRUE(window->topAlert());
                // Cancel keeps the editor open, so the editor must still be the top screen after
                // the double click.
                button = alertButton("取消");
                answered = [] { return true; };
                break;
            }
            case Sheet::Birthday: {
                Value rec = userRecord();
                rec.set("card_num", "");
                rec.set("birthDate", "1980-01-02");
                signInWith(rec);
                launch();
                auto d = pushed(std::make_shared<YTEditDataViewController>());
                under = d;
                auto r = driver().tap(ViewQuery::tagged(304));
                ASSERT_TRUE(r.ok) << r.error;
                advance(1);
                ASSERT_TRUE(d->bgPickerView && d->bgPickerView->alpha() > 0.9);
                button = centreOf(d->bgPickerView->viewWithTag(YTEditDataViewController::kBirthdayCancelTag));
                // This sheet is judged by its alpha, above 0.9 when shown and below 0.01 when
                // gone, as its view can still be read after the click.
                answered = [d] { return d->bgPickerView->alpha() < 0.01; };
                break;
            }
            case Sheet::WeChatBinding: {
                WeChatClient::shared().registerApp(Bundle::main().string("wechatAppId"), "guideapp");
                WeChatClient::shared().setShowsSheet(true);
                const Value data = Value::object({{"icon", "http://pics/icon"},
                                                  {"realName", "王小九"},
                                                  {"user_id", "13900000001"},
                                                  {"area_name", "东京"},
                                                  {"area_country_name", "日本"},
                                                  {"major", "导游"},
                                                  {"present_content", "十年东京生活"},
                                                  {"back_order", "3"},
                                                  {"back_name", "严格"},
                                                  {"wx_openid", ""},
                                                  {"aliacc", ""}});
                // Scripted before the page is pushed, because pushed() already lets the page's
                // requests be answered.
                server->scriptJson("/Guide15/Guide15UpdateList",
                                   ok(Value::object({{"ls", data}, {"lsTig", Value::array()}, {"lsImg", Value::array()}})));
                signIn("11");
                launch();
                auto page = pushed(std::make_shared<YTGuide_DataViewController>());
                under = page;
                ASSERT_NO_FATAL_FAILURE(scrollToEnd(page->scrollView));
                ASSERT_TRUE(driver().tap(page->scrollView->viewWithTag(YTGuide_DataViewController::kWeiXinRow)).ok);
                advance(1);
                ASSERT_TRUE(WeChatClient::shared().sheet());
                button = centreOf(driver().find(ViewQuery::text("同意")));
                answered = [] { return !WeChatClient::shared().sheet(); };
                break;
            }
            case Sheet::Filter: {
                // The served page is bare text without a working button, so the click's effect is
                // supplied by afterFirstClick.
                server->script("/pages/wap/page/app/filtrate.jsp", {200, {}, "<html>筛选</html>", "text/html"});
                // Twelve lines fill the list behind the panel, which puts something that can be
                // pressed under the second click. The same count later shows that the search's
                // answer arrived.
                Value lines = Value::array();
                for (int i = 0; i < 12; ++i)
                    lines.push(Value::object({{"id", std::to_string(i)}, {"name", "东京经典一日游"}, {"area_name", "东京"}}));
                server->scriptJson("/choice/getScreenList", ok(Value::object({{"gameList", lines}})));
                signIn();
                launch();
                idle();
                under = root;
                ASSERT_NO_FATAL_FAILURE(tapText("筛选"));
                idle();
                auto panel = root->choiecFilterView;
                ASSERT_TRUE(panel && panel->frame().x() == 0);
                // The page's 确定 over the list; its click calls the bridge as the page does.
                button = {160, 400};
                // Called right after the first press lifts. The JSON is percent-encoded because
                // its braces, quotes and Chinese text cannot stand in a URL as they are.
                afterFirstClick = [panel] {
                    panel->webView->navigate("objc://submitSearch?/?" + percentEncode(R"({"area":"东京"})"));
                };
                // The panel starts at x 0 and has slid out at 320. Both the slide and the 12
                // loaded lines are needed for the click to count as answered.
                answered = [this, panel] { return panel->frame().x() == 320 && root->choiceView->dataAry.count() == 12; };
                break;
            }
        }
    }

    // Touches go to the window at a fixed point, not to a view looked up first, so the second
    // press lands on whatever is there at that moment. From first press to last lift the clock
    // moves 0.08 + 0.12 + 0.08 = 0.28 s.
    void doubleClick(Point at) {
        window->touchBegin(at);
        advance(0.08);
        window->touchEnd(at);
        if (afterFirstClick) afterFirstClick();
        idle();  // the answers the first click asked for land before the second click
        advance(0.12);
        window->touchBegin(at);
        advance(0.08);
        window->touchEnd(at);
        // Three rounds, 1.5 s in all, give a wrongly started push, request or alert time to show
        // before the checks.
        for (int i = 0; i < 3; ++i) {
            advance(0.5);
            idle();
        }
    }

    // The screen that must still be on top after the double click.
    ViewControllerPtr under;
    Point button;
    // Empty except for the filter, and tested before it is called.
    std::function<void()> afterFirstClick;
    // Tells whether the first click did its work; read after both clicks are over.
    std::function<bool()> answered;
};

TEST_P(SecondClickOnAGoingSheet, PressesNothingBehindIt) {
    ASSERT_NO_FATAL_FAILURE(open(GetParam().sheet));
    // A button that was not found gives a default point; without this stop the clicks would go to
    // the corner of the screen.
    ASSERT_GT(button.x, 0);
    // Counted after open(), so the requests made while setting up are left out.
    const size_t requests = server->requestCount();
    ASSERT_NO_FATAL_FAILURE(doubleClick(button));
    EXPECT_TRUE(answered()) << "the first click answers";
    EXPECT_EQ(topScreen(), under->className());
    EXPECT_FALSE(under->presentedViewController());
    EXPECT_FALSE(window->topAlert());
    EXPECT_TRUE(Application::shared().openedURLs().empty());
    // The filter is left out because its confirmation does ask the server for a new list.
    if (GetParam().sheet != Sheet::Filter)
        EXPECT_EQ(server->requestCount(), requests) << "the answer sends nothing, nor does anything behind";

    // Once it has gone, a click there reaches the screen behind and acts.
    const size_t before = server->requestCount();
    window->touchBegin(button);
    advance(0.08);
    window->touchEnd(button);
    advance(1);
    idle();
    // The counterpart of the checks above: if the point had nothing live under it, the second
    // click would prove nothing. A new top screen, a presented screen, an alert, an opened URL or
    // a further request counts as acting; the URL list was checked to be empty before this click.
    const bool acted = window->topViewController() != under || under->presentedViewController() ||
                       window->topAlert() || !Application::shared().openedURLs().empty() ||
                       server->requestCount() > before;
    EXPECT_TRUE(acted) << "nothing acts under the button";
}

// The last argument names each test after its case, so a failure shows which alert or sheet it
// concerns instead of an index.
INSTANTIATE_TEST_SUITE_P(AlertsAndSheets, SecondClickOnAGoingSheet,
                         ::testing::Values(Case{"ClearCacheConfirm", Sheet::ClearCache},
                                           Case{"ServiceEditorLeaveCancel", Sheet::LeaveServiceEditor},
                                           Case{"BirthdaySheetCancel", Sheet::Birthday},
                                           Case{"WeChatBindingAgree", Sheet::WeChatBinding},
                                           Case{"FilterConfirm", Sheet::Filter}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
