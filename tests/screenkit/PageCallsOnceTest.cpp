// A server page clicked twice: both clicks reach the page before the first
// call is acted on, so two calls come before the run loop turns. What the
// first opens (a screen, an overlay, a request for one) opens once, and the
// page's calls that only talk with it go on meanwhile.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/YTCollectViewController.h"
#include "account/YTMallViewController.h"
#include "app/StackFixture.h"
#include "discover/YTChoiceDetailViewController.h"
#include "discover/YTTravelDetailedViewController.h"
#include "discover/YTTravelGuideDetailViewController.h"
#include "earlier/orders/YTOrderDetailsThreeViewController.h"
#include "guide/YTCancellationViewController.h"
#include "guide/YTServiceManagementViewController.h"
#include "orders/YTOrder15ViewController.h"
#include "platform/foundation/Text.h"
#include "platform/ui/WebView.h"
#include "screenkit/Toast.h"

using namespace plat;

namespace {

WebViewPtr webIn(const ViewPtr& v) {
    if (auto web = std::dynamic_pointer_cast<WebView>(v)) return web;
    for (auto& s : v->subviews())
        if (auto web = webIn(s)) return web;
    return nullptr;
}

// The spot pagers laid over the city page and not on their way out.
int pagersOver(YTTravelDetailedViewController& city) {
    int n = 0;
    for (auto& v : city.view()->subviews())
        if (v->alpha() > 0 && v->viewWithTag(35000)) ++n;
    return n;
}

std::string spotsArgument(int count, int index) {
    Value spots = Value::array();
    for (int i = 0; i < count; ++i)
        spots.push(Value::object({{"gr_img", ""}, {"gr_name", "景点" + std::to_string(i)}, {"gr_content", "介绍"}}));
    return Value::object({{"spot", spots}, {"index", index}}).toJson();
}

class PageCallsOnce : public apptest::StackTest {
protected:
    Value signedInUser() const override {
        return Value::object({{"uid", "7"}, {"phone", "13800000007"}, {"user_collect", ""}});
    }
    void SetUp() override {
        StackTest::SetUp();
        server->script("/area/getWeather", {200, {}, weatherAnswer()});
    }
    static std::string weatherAnswer() {
        Value day = Value::object({{"date", "2026-05-13"},
                                   {"tmp", Value::object({{"min", "1"}, {"max", "9"}})},
                                   {"cond", Value::object({{"code_d", "100"}})}});
        Value entry = Value::object({{"status", "ok"},
                                     {"now", Value::object({{"cond", Value::object({{"code", "100"}, {"txt", "晴"}})}})},
                                     {"daily_forecast", Value::array({day})}});
        return Value::object({{"HeWeather data service 3.0", Value::array({entry})}}).toJson();
    }
    std::shared_ptr<YTTravelDetailedViewController> city() {
        auto s = std::make_shared<YTTravelDetailedViewController>();
        s->cityDic = Value::object({{"area_id", "102"}, {"area_en", "Osaka"}, {"area_name", "大阪"}});
        return s;
    }
    // The page's call twice, as a double click sends it: nothing runs between.
    static void callTwice(WebView& web, const std::string& call) {
        web.navigate(call);
        web.navigate(call);
    }
};

}  // namespace

// Every page that opens a screen from a call: a double click pushes one, and
// the page's call that leaves its screen leaves one.
TEST_F(PageCallsOnce, ADoubleClickedCallOpensOneScreen) {
    struct Case {
        std::string name;
        std::function<ViewControllerPtr()> make;
        std::string call;
        std::string opened;  // class of the one screen pushed
        std::string asked;   // what the call reads first, once: "" for nothing
    };
    const std::string order = percentEncode(R"({"id":"501","order_type":1})");
    const std::vector<Case> cases = {
        {"city's guide row", [&] { return city(); }, R"(objc://goToNext?/?{"id":"88","realName":"x"})",
         "YTTravelGuideDetailViewController"},
        {"favourites' line", [] { return std::make_shared<YTCollectViewController>(); },
         "objc://toGame?/?" + percentEncode(R"({"id":"3"})"), "YTChoiceDetailViewController"},
        {"favourites' guide", [] { return std::make_shared<YTCollectViewController>(); }, "objc://toXiao9?/?88",
         "YTTravelGuideDetailViewController"},
        {"order list's order", [] { return std::make_shared<YTOrder15ViewController>(); },
         "objc://orderDetail?/?" + order, "YTOrderDetails15ViewController"},
        {"cancellation policies' add", [] { return std::make_shared<YTCancellationViewController>(); },
         "objc://add?/?", "YTCustomizeCancellationViewController"},
        {"services' row", [] { return std::make_shared<YTServiceManagementViewController>(); },
         "objc://sendDataFromClient?/?" + percentEncode(R"({"id":"9","status":"1"})"),
         "YTService_IncreaseViewController"},
        {"mall's comment", [] { return std::make_shared<YTMallViewController>(); },
         "objc://addComment?/?" + percentEncode(R"({"id":"4"})"), "YTMallEvaluationViewController"},
        {"guide's comments",
         [] {
             auto s = std::make_shared<YTTravelGuideDetailViewController>();
             s->guideDic = Value::object({{"id", "88"}});
             return s;
         },
         "objc://goToComments?/?", "YTTravelCommentViewController"},
        {"line's booking",
         [] {
             auto s = std::make_shared<YTChoiceDetailViewController>();
             s->dataDic = Value::object({{"id", "3"}, {"userID", "1001"}, {"name", "线路"}});
             return s;
         },
         "objc://goToNext?/?", "YTChoiceReserve15ViewController"},
        {"earlier order's line, read first",
         [] {
             auto s = std::make_shared<earlier::orders::YTOrderDetailsThreeViewController>();
             s->dataDic = Value::object({{"id", "L1"}, {"game_id", "3"}});
             return s;
         },
         "objc://goToNext?/?", "YTChoiceDetailViewController", "/enjoy/getGameByID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = c.make();
        push(screen);
        auto web = webIn(screen->view());
        ASSERT_TRUE(web);
        ASSERT_FALSE(web->currentURL().empty());
        server->clear();
        callTwice(*web, c.call);
        settle();
        settle();
        ASSERT_EQ(nav->viewControllers().size(), 3u);
        EXPECT_EQ(nav->topViewController()->className(), c.opened);
        if (!c.asked.empty()) EXPECT_EQ(server->requestsTo(c.asked).size(), 1u);

        // Back on the page, its next click opens again.
        nav->popViewControllerAnimated(false);
        settle();
        web->navigate(c.call);
        settle();
        settle();
        EXPECT_EQ(nav->viewControllers().size(), 3u);
        EXPECT_EQ(nav->topViewController()->className(), c.opened);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }

    // A choice that leaves the page leaves it once: the screen below stays.
    auto below = std::make_shared<YTBaseViewController>();
    push(below);
    auto policies = std::make_shared<YTCancellationViewController>();
    int chosen = 0;
    policies->CancellationDic([&](const Value&) { ++chosen; });
    push(policies);
    callTwice(*policies->webView, "objc://choose?/?" + percentEncode(R"({"id":2,"name":"严格"})"));
    settle();
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(nav->topViewController(), below);
}

// The city page's cards and weather panel: each asked for twice opens once
// (the weather asked once while its answer is on its way); the two are
// independent, and a click once they show, or Escape, closes every overlay
// laid, after which the page may open them again.
TEST_F(PageCallsOnce, TheCityPagesOverlaysOpenOnceAndAlwaysClose) {
    auto s = city();
    push(s);
    auto& web = *s->webView;

    callTwice(web, "objc://goToTuiJian?/?" + spotsArgument(3, 1));
    EXPECT_EQ(pagersOver(*s), 1);
    EXPECT_EQ(s->yeshulabel->text(), "2 /3");
    callTwice(web, "objc://showWeather?/?");
    idle();
    EXPECT_EQ(server->requestsTo("/area/getWeather").size(), 1u);
    ASSERT_TRUE(s->weatherView);
    web.navigate("objc://showWeather?/?");
    idle();
    EXPECT_EQ(server->requestsTo("/area/getWeather").size(), 1u) << "the panel is open";
    // A click on the panel fading in (a double click's second) closes nothing;
    // once it shows, a click closes both.
    ASSERT_TRUE(driver().tap(s->weatherView).ok);
    EXPECT_TRUE(s->weatherView);
    EXPECT_EQ(pagersOver(*s), 1);
    advance(0.6);
    tapOn(s->weatherView);
    EXPECT_EQ(pagersOver(*s), 0);
    EXPECT_FALSE(s->weatherView);

    web.navigate("objc://goToTuiJian?/?" + spotsArgument(3, 0));
    EXPECT_EQ(pagersOver(*s), 1);
    ASSERT_TRUE(driver().key("Escape").ok);
    settle();
    EXPECT_EQ(pagersOver(*s), 0);
    EXPECT_FALSE(driver().key("Escape").ok) << "nothing left to close";

    // A weather request that fails opens nothing and leaves the page free to ask again.
    server->script("/area/getWeather", {.dropConnection = true});
    web.navigate("objc://showWeather?/?");
    idle();
    EXPECT_FALSE(s->weatherView);
    server->script("/area/getWeather", {200, {}, weatherAnswer()});
    const size_t asked = server->requestsTo("/area/getWeather").size();
    web.navigate("objc://showWeather?/?");
    idle();
    EXPECT_TRUE(s->weatherView);
    EXPECT_EQ(server->requestsTo("/area/getWeather").size(), asked + 1);

    // However many pagers the screen lays, one click closes them all.
    web.navigate("objc://goToTuiJian?/?" + spotsArgument(2, 0));
    s->tuijianViewindex(1);
    EXPECT_EQ(pagersOver(*s), 2);
    advance(0.6);
    tapOn(s->yeshulabel);
    EXPECT_EQ(pagersOver(*s), 0);
    EXPECT_FALSE(s->weatherView);
    for (auto& v : s->view()->subviews()) EXPECT_FALSE(v->viewWithTag(35000)) << "a pager left behind";
}

// While the page's screen is covered by a screen coming in, the calls that
// only talk with the page still act; the others wait for a click of their own.
TEST_F(PageCallsOnce, ThePageTalksWhileItsScreenIsCovered) {
    auto s = city();
    push(s);
    auto& web = *s->webView;
    nav->pushViewController(std::make_shared<YTBaseViewController>(), true);
    ASSERT_TRUE(window->screensMoving());
    const size_t scripts = web.evaluatedScripts().size();
    web.navigate("objc://showToast?/?" + percentEncode("已收藏"));
    web.navigate("objc://getSession?/?");
    web.navigate("objc://goToTuiJian?/?" + spotsArgument(2, 0));
    EXPECT_EQ(web.evaluatedScripts().size(), scripts + 1);
    EXPECT_EQ(pagersOver(*s), 0);
    advance(0.4);
    EXPECT_EQ(toast::visibleTexts(s->view()), std::vector<std::string>{"已收藏"});
}
