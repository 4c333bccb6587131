// The native city page: its guides and places, the cached answer, the
// introduction, the pager of places, and the weather button and panel.

#include <gtest/gtest.h>

#include "discover/YTWeatherTableViewCell.h"
#include "earlier/booking/EarlierBookingFixture.h"
#include "earlier/booking/YTDetailedViewController.h"
#include "earlier/booking/YTFigureDetailsViewController.h"
#include "earlier/booking/YTPriceDescriptionViewController.h"
#include "net/DataInfo.h"
#include "platform/ui/PangoTextMeasurer.h"

using namespace plat;
using earliertest::EarlierBookingTest;

namespace {

// Builds n places whose names count from 1, so places(7) ends with "景点7" and a place's name tells
// its position in the list.
Value places(int n) {
    Value out = Value::array();
    for (int i = 0; i < n; ++i)
        out.push(Value::object({{"gr_img", ""}, {"gr_name", "景点" + std::to_string(i + 1)}, {"gr_content", "介绍"}}));
    return out;
}

// Builds a weather answer as JSON text. Day i is 13 + i May with a low of 10 + i and a high of 20
// + i, so the first day is the test clock's today and tomorrow reads 11 to 21. The same condition
// code goes into the current weather and into the forecast days.
std::string weather(int days, const char* code = "305", const char* status = "ok") {
    Value forecast = Value::array();
    for (int i = 0; i < days; ++i)
        forecast.push(Value::object({{"date", format("2026-05-%02d", 13 + i)},
                                     {"tmp", Value::object({{"min", std::to_string(10 + i)}, {"max", std::to_string(20 + i)}})},
                                     {"cond", Value::object({{"code_d", code}})}}));
    // The service's own layout is returned bare, without the errCode and respBody wrapping that
    // ok() puts round the other answers, which is why the tests send it with script() and not
    // scriptJson().
    return Value::object({{"HeWeather data service 3.0",
                           Value::array({Value::object({{"status", status},
                                                        {"now", Value::object({{"cond", Value::object({{"code", code}, {"txt", "小雨"}})},
                                                                               {"tmp", "18"}})},
                                                        {"daily_forecast", forecast}})})}})
        .toJson();
}

// Gives the tests a full default page: five days of rain, seven places and one guide. A test that
// needs something else scripts the same path again before it calls openCity(), and that later
// answer is the one served.
class EarlierCityPage : public EarlierBookingTest {
protected:
    void SetUp() override {
        EarlierBookingTest::SetUp();
        server->script("/area/getWeather", {200, {}, weather(5), "application/json"});
        server->scriptJson("/guide/getAll", ok(Value::object({{"grooms", places(7)}, {"guides", Value::array({earliertest::guide()})}})));
    }
    std::shared_ptr<YTDetailedViewController> openCity(const Value& c = earliertest::city()) {
        open("YTDetailedViewController", Value::object({{"dataDic", c}}));
        auto p = top<YTDetailedViewController>();
        settle();
        return p;
    }
};

// Follows both requests a fresh page sends. The weather is asked for by the English name in the
// query, the guides and places by the area_id, which is sent under the name area_city.
TEST_F(EarlierCityPage, GuidesPlacesAndTheWeatherButton) {
    auto p = openCity();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->guidesArray.count(), 1u);
    EXPECT_EQ(p->groomsArray.count(), 7u);
    EXPECT_EQ(textOf(p->weatherLab), "18°");
    ASSERT_EQ(p->weatherImgView->animationImages.size(), 6u);
    const auto asked = server->requestsTo("/area/getWeather");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].queryParam("area_en"), "Paris");
    EXPECT_EQ(argsOf(server->requestsTo("/guide/getAll")[0]), Value::object({{"area_city", "33"}}));
    shot("city_loaded");
}

// Covers two visits. The first gets empty lists and must fold the blocks away; the second gets a
// failure from the server and must fall back on the stored answer.
TEST_F(EarlierCityPage, NoGuidesCollapsesTheirBlockAndTheNextVisitShowsTheCachedAnswer) {
    server->scriptJson("/guide/getAll", ok(Value::object({{"grooms", Value::array()}, {"guides", Value::array()}})));
    auto p = openCity();
    EXPECT_EQ(p->localView->W(), 0);
    // With no guides the block above takes no height, so the introduction moves up to the very
    // top.
    EXPECT_EQ(p->introductionView->Y(), 0);
    EXPECT_EQ(p->recommendView->W(), 0);
    EXPECT_EQ(p->recommendView->H(), p->tuijianHt + 40);
    shot("city_empty");
    nav->popToRootViewControllerAnimated(false);
    settle();
    // The key is a fixed word followed by the area_id, here 33. The stored answer has two places,
    // unlike the empty lists of the first visit and the fixture's seven, so the counts below can
    // have come from nowhere else.
    net::AnswerCacheStore::shared()->storeAnswer(
        "RecommdeSuccessful33",
        ok(Value::object({{"grooms", places(2)}, {"guides", Value::array({earliertest::guide()})}})).toJson());
    server->scriptJson("/guide/getAll", fail("0500", "网络不给力"));
    auto again = openCity();
    EXPECT_TRUE(toastShows("网络不给力"));
    EXPECT_EQ(again->guidesArray.count(), 1u);
    EXPECT_EQ(again->groomsArray.count(), 2u);
    // The cached answer was applied twice (at load and on the failure): one label per block.
    auto count = [](const ViewPtr& block, const std::string& text) {
        int n = 0;
        for (auto& v : block->subviews())
            if (auto l = std::dynamic_pointer_cast<Label>(v); l && l->text() == text) ++n;
        return n;
    };
    // Applying an answer has to replace the block's contents. If it added to them, the heading
    // would be found twice here.
    EXPECT_EQ(count(again->localView, "当地小9"), 1);
    EXPECT_EQ(count(again->recommendView, "推荐你去"), 1);
}

// isMoer is false while the text is open and true again once it is closed, so it tells what the
// next tap will do. A text short enough to show whole has its button hidden through alpha 0.
TEST_F(EarlierCityPage, IntroductionOpensAndClosesAndShortOnesHaveNoButton) {
    Value longCity = earliertest::city();
    longCity.set("area_content", "巴黎是法国的首都，塞纳河穿城而过。卢浮宫、奥赛博物馆、蒙马特高地和拉丁区，每一处都值得慢慢走；"
                                 "清晨的面包店、午后的咖啡馆和夜晚的塞纳河游船，是这座城市最日常也最迷人的样子。");
    auto p = openCity(longCity);
    EXPECT_EQ(p->moreView->alpha(), 1);
    tapOn(driver().find(ViewQuery::id("introMore")));
    EXPECT_FALSE(p->isMoer);
    EXPECT_GT(p->introductionView->H(), 90);
    // The places start where the introduction ends, so opening the text has to move them down as
    // well, or the two would overlap.
    EXPECT_EQ(p->recommendView->Y(), p->introductionView->endY());
    shot("city_intro_open");
    tapOn(reveal(ViewQuery::id("introMore")));
    EXPECT_TRUE(p->isMoer);
    EXPECT_EQ(p->introductionView->H(), p->introductionLab->endY() + 20);
    nav->popToRootViewControllerAnimated(false);
    Value shortCity = earliertest::city();
    shortCity.set("area_content", "一句话的简介。");
    auto q = openCity(shortCity);
    EXPECT_EQ(q->moreView->alpha(), 0);
}

TEST_F(EarlierCityPage, AnIntroductionWithoutTheExpandButtonIsShownWholeInTheDrawnFont) {
    installDefaultTextMeasurer();  // the fonts the page is drawn with
    const std::string unit = "巴黎塞纳河畔的咖啡馆";  // ten characters
    // Three lengths without the button, the longest just under fifty characters. The button is
    // decided by one rule and the label's height by another measure, and the two must agree in
    // each case.
    for (size_t n : {26u, 40u, 49u}) {
        SCOPED_TRACE(n);
        std::string text;
        // These characters take three bytes each in UTF-8, so a slice of three bytes at (i % 10) *
        // 3 is one whole character. For i = 12 it starts at byte 6 and gives "塞", the third one.
        for (size_t i = 0; i < n; ++i) text += unit.substr((i % 10) * 3, 3);
        Value c = earliertest::city();
        c.set("area_content", text);
        auto p = openCity(c);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->moreView->alpha(), 0);
        // Asks how tall the text would be at the label's own width with practically no limit on
        // height. A result above the label's height would mean a line cut off.
        const Size whole = p->introductionLab->sizeThatFits({p->introductionLab->W(), 8000});
        EXPECT_LE(whole.height, p->introductionLab->H());
        EXPECT_LE(p->introductionLab->endY(), p->introductionView->H());
        if (n == 49) shot("city_intro_short");
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
    // The measurer is shared by the whole process, so it is taken out again to leave later tests
    // with the one they expect.
    setTextMeasurer(nullptr);
}

TEST_F(EarlierCityPage, PagerOpensAtTheTappedPlaceAndCountsPages) {
    auto p = openCity();
    // The places carry the tags from 500 on, so 502 is the third of them and the pager has to open
    // at "3 /7".
    p->recommedCilck(p->recommendscrollView->viewWithTag(502));
    advance(1);
    ASSERT_TRUE(p->tuijianView);
    EXPECT_EQ(textOf(p->yeshulabel), "3 /7");
    // Behind the cards only the picture "pub_bj11", filling the screen.
    auto backdrop = std::dynamic_pointer_cast<ImageView>(p->tuijianView->subviews().front());
    ASSERT_TRUE(backdrop && backdrop->image());
    EXPECT_EQ(backdrop->frame(), p->tuijianView->bounds());
    EXPECT_EQ(backdrop->image()->name(), "pub_bj11");
    EXPECT_FALSE(backdrop->backgroundColor().has_value() && backdrop->backgroundColor()->a > 0);
    shot("city_pager");
    // An offset of three page widths is page 3 counted from zero, shown as "4 /7". The callback is
    // called by hand because no finger scrolled the view.
    p->mScrollView->setContentOffset({p->mScrollView->W() * 3, 0});
    p->scrollViewDidEndDecelerating(*p->mScrollView);
    EXPECT_EQ(textOf(p->yeshulabel), "4 /7");
    p->touchesBegan({5, 5});
    advance(1);
    // The page may still hold the pager object after closing it, so the check is that it has left
    // the screen, not that the pointer is empty.
    EXPECT_FALSE(p->tuijianView->superview());
}

// Text that cannot be parsed must leave the label blank and the list empty, and still let the
// panel open with its notice. A later refresh with a proper answer then has to fill the same page.
TEST_F(EarlierCityPage, WeatherPanelBeforeAnyAnswerAndWithAShortForecast) {
    server->script("/area/getWeather", {200, {}, "not json", "text/plain"});
    auto p = openCity();
    EXPECT_EQ(textOf(p->weatherLab), "");
    tapOn(p->weatherBtn);
    advance(1);
    ASSERT_TRUE(p->weatherView);
    EXPECT_TRUE(driver().find(ViewQuery::text("暂无天气信息")));
    EXPECT_EQ(p->tabView->numberOfRowsInSection(0), 0);
    shot("weather_none");
    p->touchesBegan({5, 5});
    advance(1);
    // Two days, of which the list leaves out today, so one row remains. The code 999 has no
    // pictures of its own and takes the six "sunny" frames.
    server->script("/area/getWeather", {200, {}, weather(2, "999"), "application/json"});
    p->ShuaXinCilck();
    idle();
    settle();
    EXPECT_EQ(textOf(p->weatherLab), "18°");
    tapOn(p->weatherBtn);
    advance(1);
    EXPECT_EQ(p->tabView->numberOfRowsInSection(0), 1);  // one day after today
    EXPECT_EQ(p->weatherImgView->animationImages.size(), 6u);
    shot("weather_short");
}

TEST_F(EarlierCityPage, AFullForecastShowsFourDaysAndTheRefreshSpins) {
    auto p = openCity();
    tapOn(p->weatherBtn);
    advance(1);
    // Five scripted days less today give four rows. The text checked next is tomorrow's: a low of
    // 10 + 1 and a high of 20 + 1.
    EXPECT_EQ(p->tabView->numberOfRowsInSection(0), 4);
    EXPECT_TRUE(driver().find(ViewQuery::text("11°~21°")));
    shot("weather_panel");
    tapOn(driver().find(ViewQuery::id("weatherRefresh")));
    advance(3);
    // More than 360 degrees after three seconds means the picture has gone past one full turn and
    // is still adding to the same angle.
    EXPECT_GT(p->imageviewAngle, 360);
    idle();
    EXPECT_EQ(server->requestsTo("/area/getWeather").size(), 2u);
}

// A missing frame becomes an empty name, so it shows up as a difference in the comparison and does
// not crash the test.
std::vector<std::string> namesOf(const std::vector<ImagePtr>& frames) {
    std::vector<std::string> out;
    for (auto& f : frames) out.push_back(f ? f->name() : "");
    return out;
}

// The button, the panel's icon and the forecast rows all draw on the same condition code, 305
// here. The first two run the six frames in order, while a row shows the single still picture
// "rain_2".
TEST_F(EarlierCityPage, ConditionFramesComeFromThePagesOwnOperation) {
    auto p = openCity();
    const std::vector<std::string> rain = {"rain_1", "rain_2", "rain_3", "rain_4", "rain_5", "rain_6"};
    EXPECT_EQ(namesOf(p->weatherImgView->animationImages), rain);
    tapOn(p->weatherBtn);
    advance(1);
    auto icon = p->weatherView->viewWithTagAs<ImageView>(4501);
    ASSERT_TRUE(icon);
    EXPECT_EQ(namesOf(icon->animationImages), rain);
    EXPECT_TRUE(icon->isAnimating());
    auto row = std::dynamic_pointer_cast<YTWeatherTableViewCell>(p->tabView->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(row && row->miaoshuImageView->image());
    EXPECT_EQ(row->miaoshuImageView->image()->name(), "rain_2");
    struct Case {
        int code;
        const char* first;
        size_t frames;
    };
    // 0 stands for a missing or unreadable code.
    for (const Case& c : {Case{402, "heavy_snow1", 3}, Case{306, "mid_rain1", 5}, Case{508, "sunny_or_cloudy1", 6},
                          Case{0, "sunny1", 6}, Case{999, "sunny1", 6}}) {
        // Asks the page directly, which avoids a new weather answer and a new page for each code.
        // The number of frames differs by condition, so both the count and the first name are
        // checked.
        const auto names = namesOf(p->selectAnimdrawable(c.code, true));
        ASSERT_EQ(names.size(), c.frames) << c.code;
        EXPECT_EQ(names[0], c.first) << c.code;
    }
}

// Blanks are dropped at both ends and inside the name, so " New York " is asked for as "NewYork".
TEST_F(EarlierCityPage, BlanksOfTheCityNameLeaveTheWeatherAddress) {
    Value c = earliertest::city();
    c.set("area_en", " New York ");
    openCity(c);
    const auto asked = server->requestsTo("/area/getWeather");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].queryParam("area_en"), "NewYork");
}

TEST_F(EarlierCityPage, PanTimerStopsWhenThePageLeaves) {
    auto p = openCity();
    // A reference of the test's own keeps the timer alive, so it can still be asked after the page
    // is gone.
    auto timer = p->animationTimer;
    ASSERT_TRUE(timer && timer->isValid());
    std::weak_ptr<YTDetailedViewController> weak = p;
    // The test's own hold on the page has to go before the pop. Otherwise the weak pointer could
    // not expire, and a timer that keeps its page alive would go unnoticed.
    p.reset();
    nav->popToRootViewControllerAnimated(false);
    settle();
    EXPECT_FALSE(timer->isValid());
    EXPECT_TRUE(weak.expired());
}

TEST_F(EarlierCityPage, GuideCardOpensTheProfileAndTheFeeButtonThePrices) {
    server->scriptJson("/area/getArea", ok(earliertest::city()));
    server->scriptJson("/guide/detail", ok(Value::object()));
    auto p = openCity();
    tapOn(driver().find(ViewQuery::id("fee")));
    auto prices = top<YTPriceDescriptionViewController>();
    ASSERT_TRUE(prices);
    EXPECT_EQ(prices->InterfaceStr, "城市");
    // The range runs from the first to the last entry of the tpcar table in cityMoney(), 800.00 to
    // 1200.00.
    EXPECT_EQ(textOf(prices->view()->viewWithTag(301)), "￥800.00--￥1200.00/天");
    // The notice's background: "bg_ht" stretched above its bottom 10 points, no colour of its own.
    ImageViewPtr noticeBg;
    // The picture is looked for by its image name among the direct children of the scroll view; if
    // several matched, the last would be kept.
    for (const auto& v : prices->scrollView->subviews())
        if (auto iv = std::dynamic_pointer_cast<ImageView>(v); iv && iv->image() && iv->image()->name() == "bg_ht")
            noticeBg = iv;
    ASSERT_TRUE(noticeBg);
    EXPECT_EQ(noticeBg->image()->capInsets(), (EdgeInsets{0, 0, 10, 0}));
    EXPECT_EQ(noticeBg->frame().origin, (Point{0, 0}));
    EXPECT_EQ(noticeBg->frame().width(), prices->scrollView->W());
    EXPECT_FALSE(noticeBg->backgroundColor().has_value() && noticeBg->backgroundColor()->a > 0);
    shot("price_page_city");
    nav->popViewControllerAnimated(false);
    settle();
    tapOn(reveal(ViewQuery::tagged(600)));
    auto profile = top<YTFigureDetailsViewController>();
    ASSERT_TRUE(profile);
    // The detail answer is an empty object in this test, so the uid must come from the guide row
    // the city page handed over, and the empty answer must not wipe it.
    EXPECT_EQ(profile->guideDic["uid"].stringValue(), "7");
}

}  // namespace
