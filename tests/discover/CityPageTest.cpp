#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "discover/GuidePagesFixture.h"
#include "discover/YTTravelDetailedViewController.h"
#include "discover/YTTravelGuideDetailViewController.h"
#include "discover/YTWeatherTableViewCell.h"
#include "platform/automation/Driver.h"
#include "platform/services/ShareClient.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextMeasure.h"

using namespace plat;
using guidepagestest::GuidePagesTest;

namespace {

// Temperatures and codes are strings, as the screen's labels and code lookup use them.
// day("2026-12-14", "1", "9", "100") ends up on the card as "1°~9°".
Value day(const std::string& date, const std::string& min, const std::string& max, const std::string& code) {
    return Value::object({{"date", date},
                          {"tmp", Value::object({{"min", min}, {"max", max}})},
                          {"cond", Value::object({{"code_d", code}})}});
}

// A weather answer with the first `days` of a five-day forecast.
std::string weather(size_t days, const std::string& status = "ok") {
    // The first day feeds the card and the later ones the rows below it, so no two days share a
    // range: a row that shows the wrong day is noticed.
    const Value all[] = {day("2026-12-14", "1", "9", "100"), day("2026-12-15", "2", "8", "306"),
                         day("2026-12-16", "3", "7", "101"), day("2026-12-17", "4", "6", "400"),
                         day("2026-12-18", "5", "5", "999")};
    Value forecast = Value::array();
    // There is no bound check here: days must not exceed the five entries above.
    for (size_t i = 0; i < days; ++i) forecast.push(all[i]);
    // The present condition, 305, differs on purpose from the first day's 100. 305 gives the rain
    // frames and 100 the sunny ones, so a card drawing "rain_1" proves that it reads "now" and not
    // the forecast.
    Value entry = Value::object({{"status", status},
                                 {"now", Value::object({{"cond", Value::object({{"code", "305"}, {"txt", "阵雨"}})}})},
                                 {"daily_forecast", forecast}});
    // The entry sits in an array under the service's name; the bad-answer test also sends that
    // array empty and replaced by a string.
    return Value::object({{"HeWeather data service 3.0", Value::array({entry})}}).toJson();
}

// Opens the city screen for the tests and reads the weather card's labels by tag.
class CityPage : public GuidePagesTest {
protected:
    // The base set-up runs first because html() needs the server it prepares. A test that wants
    // another answer for the page scripts the same path again before open().
    void SetUp() override {
        GuidePagesTest::SetUp();
        html("/city/jsp/detail");
    }
    // The city is set before the push, since the page address is built from its area_id. The
    // values carry the edge cases: a blank in area_en for the weather query, ".jpg" twice in
    // area_img for the share picture, and 60 characters of content, more than a share text keeps.
    std::shared_ptr<YTTravelDetailedViewController> open() {
        auto s = std::make_shared<YTTravelDetailedViewController>();
        s->cityDic = Value::object({{"area_id", "12"},
                                    {"area_en", "New York"},
                                    {"area_img", "http://img/ny.jpg/city.jpg"},
                                    {"area_name", "纽约"},
                                    {"area_content", std::string(60, 'c')}});
        push(s);
        idle();
        return s;
    }
    static std::string labelText(const ViewPtr& card, int64_t tag) {
        auto l = std::dynamic_pointer_cast<Label>(card->viewWithTag(tag));
        return l ? l->text() : "<none>";
    }
};

TEST_F(CityPage, LoadsTheServerPageUnderTheBar) {
    auto s = open();
    EXPECT_EQ(s->titleLab->text(), "城市详情");
    EXPECT_EQ(s->webView->currentURL(), "http://" + Bundle::main().string("baseUrl") + "/city/jsp/detail?area_id=12");
    EXPECT_EQ(s->webView->pageText(), "<html>page</html>");
    // The page begins below the 64-point bar and fills the rest of the 568-point screen, 504
    // points.
    EXPECT_EQ(s->webView->frame(), (Rect{0, 64, 320, 568 - 64}));
    // The loading view may be gone or merely taken off the screen; both count as hidden.
    EXPECT_FALSE(s->loadingView && s->loadingView->superview());
    EXPECT_FALSE(s->view()->viewWithTag(YTBaseViewController::kLoadFailedTag));
}

TEST_F(CityPage, FailedPageShowsThePlaceholderUntilTheNextNavigation) {
    // Scripted before open(), because the screen loads its page as soon as it is shown.
    server->script("/city/jsp/detail", {.dropConnection = true});
    auto s = open();
    EXPECT_TRUE(s->view()->viewWithTag(YTBaseViewController::kLoadFailedTag));
    s->webView->navigate("objc://closeLoading?/?");
    EXPECT_FALSE(s->view()->viewWithTag(YTBaseViewController::kLoadFailedTag));
}

TEST_F(CityPage, WeatherIsAPlainGetWithoutBlanksAndRefreshAsksItAgain) {
    server->script("/area/getWeather", {200, {}, weather(5)});
    auto s = open();
    // navigate() answers false because the address is a command for the screen, so the web view
    // keeps its page.
    EXPECT_FALSE(s->webView->navigate("objc://showWeather?/?"));
    idle();
    auto asked = server->requestsTo("/area/getWeather");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "GET");
    // The blank in "New York" is taken out, not encoded as %20 or a plus sign.
    EXPECT_EQ(asked[0].query, "area_en=NewYork");
    EXPECT_TRUE(asked[0].header("Cookie").empty());
    ASSERT_TRUE(s->weatherView);

    auto card = s->weatherView->viewWithTag(45000);
    ASSERT_TRUE(card);
    // The weekday is worked out from the date, as the answer carries none: 2026-12-14 is a Monday.
    EXPECT_EQ(labelText(card, 4500), "12月14日 Monday");
    EXPECT_EQ(labelText(card, 4502), "阵雨");
    EXPECT_EQ(labelText(card, 4503), "1°~9°");
    auto picture = std::dynamic_pointer_cast<ImageView>(card->viewWithTag(4501));
    ASSERT_EQ(picture->animationImages.size(), 6u);
    EXPECT_EQ(picture->animationImages[0]->name(), "rain_1");

    ASSERT_TRUE(s->tabView);
    // Five days less the one on the card leave four rows.
    ASSERT_EQ(s->tabView->numberOfRowsInSection(0), 4);
    // Row 0 is the second day of the forecast, 2026-12-15, with 2 to 8 degrees and code 306. Its
    // still picture is "mid_rain2", although the frames for 306 start at "mid_rain1".
    auto row = std::dynamic_pointer_cast<YTWeatherTableViewCell>(s->cellForRowAtIndexPath(*s->tabView, {0, 0}));
    EXPECT_EQ(row->xiangqiLab->text(), "Tuesday");
    EXPECT_EQ(row->fanweiLab->text(), "2°~8°");
    EXPECT_EQ(row->miaoshuImageView->image()->name(), "mid_rain2");

    auto refresh = card->viewWithTag(4505);
    tapOn(refresh);
    idle();
    asked = server->requestsTo("/area/getWeather");
    // The list holds the first request as well, so two means that the tap sent exactly one more.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].query, "area_en=NewYork");
}

TEST_F(CityPage, ShortForecastShowsTheDaysItHas) {
    // The rows leave out the first day: 1, 2 and 4 days give 0, 1 and 3 rows. With no days the
    // count has to stay at 0 and not fall to -1, and the panel still opens with an empty range on
    // its card.
    for (size_t days : {0u, 1u, 2u, 4u}) {
        SCOPED_TRACE(days);
        server->script("/area/getWeather", {200, {}, weather(days)});
        auto s = open();
        s->webView->navigate("objc://showWeather?/?");
        idle();
        ASSERT_TRUE(s->weatherView);
        ASSERT_TRUE(s->tabView);
        EXPECT_EQ(s->tabView->numberOfRowsInSection(0), days == 0 ? 0 : int(days) - 1);
        auto card = s->weatherView->viewWithTag(45000);
        EXPECT_EQ(labelText(card, 4503), days == 0 ? "" : "1°~9°");
        // Back to the root, so that the next round opens a fresh screen without the last round's
        // panel.
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(CityPage, BadWeatherAnswersOpenNothingAndKeepAnOpenPanel) {
    auto s = open();
    // In turn: text that is not JSON, a status other than "ok", an empty list, a string where the
    // list belongs, and a dropped connection.
    const std::vector<testsupport::Scripted> bad = {{200, {}, "not json"},
                                       {200, {}, weather(5, "unknown city")},
                                       {200, {}, R"({"HeWeather data service 3.0": []})"},
                                       {200, {}, R"({"HeWeather data service 3.0": "x"})"},
                                       {.dropConnection = true}};
    // One screen takes all five answers in a row, so a failure must also leave it able to ask
    // again; the good answer after the loop proves that it can.
    for (const auto& answer : bad) {
        server->script("/area/getWeather", answer);
        s->webView->navigate("objc://showWeather?/?");
        idle();
        EXPECT_FALSE(s->weatherView);
    }
    server->script("/area/getWeather", {200, {}, weather(5)});
    s->webView->navigate("objc://showWeather?/?");
    idle();
    auto panel = s->weatherView;
    ASSERT_TRUE(panel);
    server->script("/area/getWeather", {200, {}, "not json"});
    s->ShuaXinCilck(nullptr);
    idle();
    // The pointers are compared, so closing the panel and building a new one would fail here too.
    EXPECT_EQ(s->weatherView, panel);
}

TEST_F(CityPage, ConditionCodesPickTheirFrames) {
    struct Case {
        std::string code, first;
        size_t frames;
    };
    // Both an unknown code, "999", and an empty one fall back to the sunny frames. The frame
    // counts differ between conditions, from 3 to 6.
    const Case cases[] = {{"305", "rain_1", 6},     {"999", "sunny1", 6},      {"100", "sunny1", 6},
                          {"104", "sunny_or_cloudy1", 6}, {"306", "mid_rain1", 5}, {"313", "heavy_rain1", 6},
                          {"404", "light_snow1", 3}, {"407", "snow_shower1", 6}, {"", "sunny1", 6}};
    for (const auto& c : cases) {
        auto frames = YTTravelDetailedViewController::selectAnimdrawable(c.code);
        // An assertion, not an expectation, because the next line reads frames[0] and an empty
        // list has none.
        ASSERT_EQ(frames.size(), c.frames) << c.code;
        EXPECT_EQ(frames[0], c.first) << c.code;
    }
}

TEST_F(CityPage, SpotPagerOpensOnTheGivenSpotAndFollowsSwipes) {
    auto s = open();
    Value spots = Value::array();
    for (int i = 0; i < 5; ++i)
        spots.push(Value::object({{"gr_img", ""}, {"gr_name", "景点" + std::to_string(i)}, {"gr_content", "介绍"}}));
    const std::string arg = Value::object({{"spot", spots}, {"index", 2}}).toJson();
    s->webView->navigate("objc://goToTuiJian?/?" + arg);
    ASSERT_TRUE(s->tuijianView);
    // The index counts from 0 and the label from 1: index 2 of five spots reads "3 /5" and lies
    // two card widths into the scroll view.
    EXPECT_EQ(s->yeshulabel->text(), "3 /5");
    const double width = s->mScrollView->frame().width();
    EXPECT_DOUBLE_EQ(s->mScrollView->contentOffset().x, 2 * width);
    // Swiped card by card as a finger does: the screen closes its overlays on
    // a touch, but a swipe is no touch of the screen's.
    Driver driver(window);
    std::string error;
    for (const char* shown : {"4 /5", "5 /5"}) {
        auto mid = driver.aimAt(s->mScrollView, error);
        ASSERT_TRUE(mid) << error;
        // The finger goes from 0.4 widths right of the middle to 0.4 left of it, 0.8 widths in
        // all, and this moves the pager on by one card.
        auto r = driver.drag({mid->x + width * 0.4, mid->y}, {mid->x - width * 0.4, mid->y}, 0.3);
        ASSERT_TRUE(r.ok) << r.error;
        idle();
        ASSERT_TRUE(s->tuijianView) << "the swipe closed the pager";
        EXPECT_EQ(s->yeshulabel->text(), shown);
    }
    // Two swipes from index 2 end at index 4, the last card, at rest on its edge.
    EXPECT_DOUBLE_EQ(s->mScrollView->contentOffset().x, 4 * width);

    // A tap on the pager closes it and the weather panel with it.
    server->script("/area/getWeather", {200, {}, weather(5)});
    s->webView->navigate("objc://showWeather?/?");
    idle();
    ASSERT_TRUE(s->weatherView);
    advance(0.6);
    tapOn(s->weatherView);
    EXPECT_FALSE(s->tuijianView);
    EXPECT_FALSE(s->weatherView);
}

TEST_F(CityPage, SpotDescriptionsShowEveryLineWithTheirSpacing) {
    auto s = open();
    const std::string text = "东京最古老的寺院，雷门的大红灯笼是这座城市的标志之一。穿过仲见世商店街，可以买到人形烧和各种传统小物。";
    Value spots = Value::array({Value::object({{"gr_img", ""}, {"gr_name", "浅草寺"}, {"gr_content", text}})});
    s->webView->navigate("objc://goToTuiJian?/?" + Value::object({{"spot", spots}, {"index", 0}}).toJson());
    ASSERT_TRUE(s->tuijianView);
    auto holder = std::dynamic_pointer_cast<ScrollView>(s->tuijianView->viewWithTag(3503));
    ASSERT_TRUE(holder);
    // The label has to be the single child of the scroll view, as the next step takes the first
    // child for it.
    ASSERT_EQ(holder->subviews().size(), 1u);
    auto label = std::dynamic_pointer_cast<Label>(holder->subviews()[0]);
    ASSERT_TRUE(label);
    // As high as the whole text needs at 14 points, 3 points between lines.
    const Size whole = boundingSize(text, Font::system(14), {label->frame().width(), 8000}, 3);
    EXPECT_GE(label->frame().height(), std::ceil(whole.height));
    // Makes sure the sample needs more than two lines' height at this width; a text of one line
    // would pass the check above without proving anything about wrapping.
    EXPECT_GT(whole.height, 2 * boundingSize("寺", Font::system(14), {label->frame().width(), 8000}).height);
    // Scrolling to the end leaves 10 points free below the text.
    EXPECT_EQ(holder->contentSize().height, label->frame().maxY() + 10);
}

TEST_F(CityPage, WeatherCardWritesWhiteOnADarkGround) {
    server->script("/area/getWeather", {200, {}, weather(5)});
    auto s = open();
    s->webView->navigate("objc://showWeather?/?");
    idle();
    ASSERT_TRUE(s->weatherView);
    auto card = s->weatherView->viewWithTag(45000);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->backgroundColor(), Color::clear());
    // Whatever page lies beneath, the card's first layer hides it: the page's
    // text never runs through the forecast rows.
    ASSERT_FALSE(card->subviews().empty());
    // The first subview is drawn behind its siblings, so it can serve as the ground while the card
    // itself stays clear.
    const auto& ground = card->subviews()[0];
    EXPECT_EQ(ground->frame(), card->bounds());
    // A ground without a colour counts as clear and then fails the opacity check below.
    const Color c = ground->backgroundColor().value_or(Color::clear());
    EXPECT_EQ(c.a, 1.0);
    // The brightest of the three channels is bounded, so no tint can make the ground too light for
    // white text.
    EXPECT_LE(std::max({c.r, c.g, c.b}), 0.3);
    for (int64_t tag : {4500, 4502, 4503})
        EXPECT_EQ(std::dynamic_pointer_cast<Label>(card->viewWithTag(tag))->textColor, Color::white()) << tag;
}

TEST_F(CityPage, SpotIndexOutOfRangeShowsTheNearestSpot) {
    auto s = open();
    // Index 9 with two spots is brought back to the last one, hence "2 /2". The spots also lack a
    // picture and a text, which must not keep the pager from opening.
    const std::string arg =
        R"({"spot":[{"gr_name":"a"},{"gr_name":"b"}],"index":9})";
    s->webView->navigate("objc://goToTuiJian?/?" + arg);
    ASSERT_TRUE(s->yeshulabel);
    EXPECT_EQ(s->yeshulabel->text(), "2 /2");
}

TEST_F(CityPage, GoToNextOpensTheGuideProfile) {
    // The guide screen's own request is scripted before the command that opens it.
    server->scriptJson("/city/guide/lijiyuding", ok(Value::object()));
    auto s = open();
    s->webView->navigate(R"(objc://goToNext?/?{"id":"88","realName":"x"})");
    settle();
    auto guide = std::dynamic_pointer_cast<YTTravelGuideDetailViewController>(nav->topViewController());
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->guideDic["id"].stringValue(), "88");
}

TEST_F(CityPage, ShareRecordsTheCityAndReportsTheOutcome) {
    auto s = open();
    tapOn(s->nav_rightBtn);
    ASSERT_EQ(ShareClient::shared().shares().size(), 1u);
    const auto& share = ShareClient::shared().shares()[0];
    // The size mark goes before the last ".jpg". The host part "ny.jpg" also holds one and has to
    // stay as it is.
    EXPECT_EQ(share.imageUrl, "http://img/ny.jpg/city_300x300.jpg");
    // Sixty characters are cut to 47 plus three dots, 50 in all.
    EXPECT_EQ(share.text, std::string(47, 'c') + "...");
    EXPECT_EQ(share.title, "纽约");
    EXPECT_EQ(share.url, s->webView->currentURL());
    // The toast depends on the reported outcome, so the share has to be completed before toasts()
    // is read.
    ShareClient::shared().completeShare(true);
    idle();
    EXPECT_EQ(toasts(), std::vector<std::string>{"分享成功"});
}

TEST_F(CityPage, SinaWeiboReceivesTheLinkBeforeTheTextAndTheOtherTargetsTheCommonContent) {
    auto s = open();
    // The tap is handed over as a function so that the helper can start a share itself. The
    // expected values are text, picture, link and title, in that order.
    expectEachTargetReceivesItsContent([&] { tapOn(s->nav_rightBtn); },
                                       {std::string(47, 'c') + "...", "http://img/ny.jpg/city_300x300.jpg",
                                        s->webView->currentURL(), "纽约"},
                                       "city");
}

TEST_F(CityPage, TheShareSheetOffersTargetsAndAChoiceCopiesTheLinkAndSaysSo) {
    // The two registered targets come first on the sheet, followed by copying the link and
    // cancelling, which need no registration here.
    ShareClient::shared().registerApp("key", {SharePlatform::WechatSession, SharePlatform::WechatTimeline});
    ShareClient::shared().setShowsSheet(true);
    Driver driver;
    auto s = open();
    tapOn(s->nav_rightBtn);
    auto sheet = window->topAlert();
    ASSERT_TRUE(sheet) << "a person sees where to share";
    EXPECT_EQ(sheet->buttonTitles(), (std::vector<std::string>{"微信好友", "微信朋友圈", "复制链接", "取消"}));
    // "取消" ends the share quietly.
    ASSERT_TRUE(driver.key("Escape").ok);
    idle();
    EXPECT_FALSE(window->topAlert());
    EXPECT_TRUE(toasts().empty());
    // Cancelling must leave the pasteboard empty, otherwise the link found there further down
    // would prove nothing.
    EXPECT_FALSE(Pasteboard::general().string());

    tapOn(s->nav_rightBtn);
    ASSERT_TRUE(window->topAlert());
    ASSERT_TRUE(driver.pressAlertButton("微信好友").ok);
    idle();
    EXPECT_FALSE(window->topAlert());
    EXPECT_EQ(Pasteboard::general().string(), s->webView->currentURL());
    EXPECT_EQ(toasts(), std::vector<std::string>{"分享成功"});

    // The driver's share chooses on the sheet the same way.
    tapOn(s->nav_rightBtn);
    // A name that is not on the sheet fails and has to leave the sheet open, because the next line
    // chooses from that same sheet.
    EXPECT_FALSE(driver.share("微博").ok) << "no such target";
    ASSERT_TRUE(driver.share("复制链接").ok);
    EXPECT_FALSE(window->topAlert());
    EXPECT_FALSE(driver.share("复制链接").ok) << "no share is open";
}

}  // namespace
