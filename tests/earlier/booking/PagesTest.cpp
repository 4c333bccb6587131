// The smaller pages: the self-introduction server page, the detailed data,
// the notice before payment with the policy card and the disclaimer, the
// pay-failure placeholder, the city picker, and what "open" refuses.

#include <gtest/gtest.h>

#include <map>

#include "account/YTDescriptionViewController.h"
#include "earlier/booking/BookingCells.h"
#include "earlier/booking/EarlierBookingFixture.h"
#include "earlier/booking/YTApplyViewController.h"
#include "earlier/booking/YTBeforeBookingViewController.h"
#include "earlier/booking/YTDestinationViewController.h"
#include "earlier/booking/YTFigure_DetailedViewController.h"
#include "earlier/booking/YTPayFailureViewController.h"
#include "platform/media/ImageCodec.h"

using namespace plat;
using earliertest::EarlierBookingTest;

namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class EarlierPages : public EarlierBookingTest {};

// The page is addressed by the guide's uid from the inputs. Going back must empty the web cache as
// a whole, not only this page's entry.
TEST_F(EarlierPages, SelfIntroductionIsTheServersPageAndBackEmptiesTheCache) {
    html("/wap/guide/getcontent");
    // Puts an unrelated page in the shared cache, so the count of 0 after going back shows that it
    // was emptied and not merely unused.
    WebView::sharedURLCache().storePage(server->url("/old"), "<html></html>");
    open("YTApplyViewController", Value::object({{"guideUidStr", "7"}}));
    auto page = top<YTApplyViewController>();
    ASSERT_TRUE(page);
    EXPECT_EQ(textOf(page->titleLab), "我的简介");
    EXPECT_EQ(page->webView->currentURL(), server->url("/wap/guide/getcontent?uid=7"));
    tapOn(page->nav_leftBtn);
    EXPECT_EQ(WebView::sharedURLCache().count(), 0u);
    EXPECT_NE(top<YTApplyViewController>(), page);
}

// The rows turn the server's codes into words. Degrees 1 to 4 have a text and 0 is shown as it
// came; seats 2 and 5 have a text, while 6 or no value gives "无". A car type that is empty or
// absent gives "无" too.
TEST_F(EarlierPages, DetailedDataRowsThroughTheirTables) {
    struct Case {
        Value degree, seats, car;
        const char *degreeText, *seatsText, *carText;
    };
    const Case cases[] = {{"3", "5", "奔驰V级", "博士", "十八座以上", "奔驰V级"},
                          {"0", "6", "", "0", "无", "无"},
                          {"1", Value(), Value(), "学士", "无", "无"},
                          {"4", "2", "丰田", "其他", "七座", "丰田"}};
    for (const auto& c : cases) {
        Value g = Value::object({{"realName", "小王"}, {"sex", "0"}, {"area_city", "巴黎"}, {"area_year", "10年"},
                                 {"birthAddress", "上海"}, {"degress", c.degree}});
        // A null in the case leaves the key out altogether, so the third case tests an answer
        // without these fields and not one with empty values.
        if (!c.seats.isNull()) g.set("carzNum", c.seats);
        if (!c.car.isNull()) g.set("carType", c.car);
        const auto rows = YTFigure_DetailedViewController::rows(g);
        ASSERT_EQ(rows.size(), 8u);
        // The rows are read by position: 2 is the major, 5 the degree, 6 the car and 7 the seats.
        // A row put in between would shift these checks. The missing major stays empty and does
        // not become "无" as the car does.
        EXPECT_EQ(rows[5].second, c.degreeText);
        EXPECT_EQ(rows[7].second, c.seatsText);
        EXPECT_EQ(rows[6].second, c.carText);
        EXPECT_EQ(rows[2].second, "");  // no "major": empty
    }
    // The same tables seen on the screen itself: degree 2 must read "硕士" and seats 2 "七座".
    open("YTFigure_DetailedViewController",
         Value::object({{"gurebasicDic", Value::object({{"realName", "小王"}, {"sex", "1"}, {"area_city", "巴黎"},
                                                         {"area_year", "10年"}, {"major", "摄影师"},
                                                         {"birthAddress", "上海"}, {"school", "复旦大学"},
                                                         {"degress", "2"}, {"carType", "丰田"}, {"carzNum", "2"}})}}));
    ASSERT_TRUE(top<YTFigure_DetailedViewController>());
    EXPECT_TRUE(driver().find(ViewQuery::text("硕士")));
    EXPECT_TRUE(driver().find(ViewQuery::text("七座")));
    // The cover is the picture alone: nothing of its own behind it.
    auto page = top<YTFigure_DetailedViewController>();
    // The cover has no id to look for, so it is known by its frame: full width and 180 high at the
    // top.
    ImageViewPtr cover;
    for (const auto& v : page->view()->subviews())
        if (auto iv = std::dynamic_pointer_cast<ImageView>(v); iv && iv->frame() == Rect{0, 0, page->view()->W(), 180})
            cover = iv;
    ASSERT_TRUE(cover);
    // No colour and a fully transparent colour both pass, since neither shows behind the picture.
    EXPECT_FALSE(cover->backgroundColor().has_value() && cover->backgroundColor()->a > 0);
    shot("detailed_data");
}

// The avatar shows the guide's picture or nothing: no stand-in silhouette
// for an empty address, while the picture loads, or when it cannot be had.
TEST_F(EarlierPages, DetailedDataAvatarIsThePictureOrEmpty) {
    // The picture is 70 pixels wide, so the width read back at the end shows that this very
    // picture arrived.
    auto png = encodePng(*Image::solid(70, 70, 200, 90, 60));
    ASSERT_TRUE(png);
    server->script("/pic/guide.png", {200, {}, std::string(png->begin(), png->end()), "image/png"});
    server->script("/pic/gone.png", {404, {}, "", "text/plain"});
    struct Case {
        const char* name;
        std::string icon;
        bool arrives;
    };
    const Case cases[] = {{"empty", "", false},
                          {"fails", server->url("/pic/gone.png"), false},
                          {"loads", server->url("/pic/guide.png"), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened through the driver and not settled at once, so the avatar can be looked at before
        // its picture has come.
        auto r = driver().open("YTFigure_DetailedViewController",
                               Value::object({{"gurebasicDic", Value::object({{"realName", "小王"}, {"sex", "1"},
                                                                              {"icon", c.icon}})}}));
        ASSERT_TRUE(r.ok) << r.error;
        auto page = top<YTFigure_DetailedViewController>();
        ASSERT_TRUE(page);
        ImageViewPtr avatar;
        // The avatar is known by its frame as well: 70 by 70 and 20 from the right edge. It runs
        // from 145 to 215, so half of it hangs below the cover, which ends at 180.
        for (const auto& v : page->view()->subviews())
            if (auto iv = std::dynamic_pointer_cast<ImageView>(v); iv && iv->frame() == Rect{page->view()->W() - 90, 145, 70, 70})
                avatar = iv;
        ASSERT_TRUE(avatar);
        // Shown before the picture is asked for: nothing in it yet.
        EXPECT_FALSE(avatar->image());
        // The wait matters most for the cases without a picture: only after loading has had its
        // time does an empty avatar show that nothing was put in its place.
        settle();
        idle();
        settle();
        if (c.arrives) {
            ASSERT_TRUE(avatar->image());
            EXPECT_EQ(avatar->image()->pixelWidth(), 70);
        } else {
            EXPECT_FALSE(avatar->image());
        }
        // The path is cut out of the full address, because requests are looked up by path. This
        // shows that the failing picture was really asked for, so its empty avatar comes from the
        // 404 and not from a request never made.
        if (!c.icon.empty()) EXPECT_GE(server->requestsTo(c.icon.substr(c.icon.find("/pic/"))).size(), 1u);
        shot(std::string("detailed_data_avatar_") + c.name);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// The guide's "back_order" chooses the policy text, and it may come as a string or as a number, as
// the case with 2 does. An id without a policy still opens the card, with its fixed note about
// Beijing time.
TEST_F(EarlierPages, NoticeShowsThePolicyByItsIdAndClosesWithATouch) {
    struct Case {
        Value id;
        const char* start;
    };
    const Case cases[] = {{"1", "行程开始前30天以上取消"}, {2, "行程开始前14天以上取消"}, {"3", "行程开始前7天以上取消"}, {"9", ""}};
    for (const auto& c : cases) {
        Value g = earliertest::guide();
        g.set("back_order", c.id);
        open("YTBeforeBookingViewController", Value::object({{"guideDic", g}, {"cityDic", earliertest::city()}}));
        auto notice = top<YTBeforeBookingViewController>();
        ASSERT_TRUE(notice);
        // The card is made only on the tap below, so a touch before it must be harmless.
        notice->touchesBegan({5, 5});  // nothing shown yet: nothing happens
        tapText("点击查看TA的退订政策");
        advance(1);
        ASSERT_TRUE(notice->tuidingView);
        EXPECT_TRUE(driver().find(ViewQuery::text("(旅行者时间取消预定日期以北京时间为准)")));
        const auto text = YTBeforeBookingViewController::policy(Value(c.id).intValue()).second;
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the policy begins with the expected words.
        EXPECT_EQ(text.rfind(c.start, 0), 0u) << c.start;
        if (*c.start) EXPECT_TRUE(driver().find(ViewQuery::text(text)));
        if (c.id == Value(2)) shot("notice_policy");
        {
            // Only "pub_bj11" behind; the card is its three pictures, top and bottom
            // 40 high with their fixed corners, the middle filling between them.
            auto backdrop = std::dynamic_pointer_cast<ImageView>(notice->tuidingView->subviews().front());
            ASSERT_TRUE(backdrop && backdrop->image());
            EXPECT_EQ(backdrop->image()->name(), "pub_bj11");
            EXPECT_FALSE(backdrop->backgroundColor().has_value() && backdrop->backgroundColor()->a > 0);
            // The card has no id, so it is reached through the note, which sits directly on it.
            auto note = driver().find(ViewQuery::text("(旅行者时间取消预定日期以北京时间为准)"));
            auto card = note->superview();
            ASSERT_TRUE(card);
            EXPECT_FALSE(card->backgroundColor().has_value() && card->backgroundColor()->a > 0);
            std::map<std::string, ImageViewPtr> pictures;
            for (const auto& v : card->subviews())
                if (auto iv = std::dynamic_pointer_cast<ImageView>(v); iv && iv->image()) pictures[iv->image()->name()] = iv;
            // The pictures are kept by name, so three entries mean three different pictures and
            // not one used again.
            ASSERT_EQ(pictures.size(), 3u);
            const double w = card->W(), h = card->H();
            EXPECT_EQ(pictures["x9_box2_1"]->frame(), (Rect{0, 0, w, 40}));
            EXPECT_EQ(pictures["x9_box2_1"]->image()->capInsets(), (EdgeInsets{25, 20, 0, 20}));
            EXPECT_EQ(pictures["x9_box2_3"]->frame(), (Rect{0, h - 40, w, 40}));
            EXPECT_EQ(pictures["x9_box2_3"]->image()->capInsets(), (EdgeInsets{0, 20, 25, 20}));
            // The three pieces fill the card without gap or overlap: 40 + (h - 80) + 40 = h. The
            // fixed corners of the bottom piece mirror those of the top one, 25 at the outer edge
            // and 20 at the sides.
            EXPECT_EQ(pictures["x9_box2_2"]->frame(), (Rect{0, 40, w, h - 80}));
            // The note ends 10 above the card's bottom, so it lies wholly on the bottom picture,
            // which covers the last 40.
            EXPECT_EQ(note->frame(), (Rect{10, h - 30, w - 20, 20}));
        }
        notice->touchesBegan({5, 5});
        advance(1);
        // Closing takes the card off the screen, but the notice keeps its pointer to it. Whether
        // the card is showing is therefore told by its superview, not by the pointer.
        EXPECT_FALSE(notice->tuidingView->superview());
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// The notice opens without a city here; the guide alone is enough. The disclaimer is pushed on top
// of it, so the test must go back before it can tap the button to agree.
TEST_F(EarlierPages, NoticeOpensTheDisclaimerAndAgreeingGoesBack) {
    open("YTBeforeBookingViewController", Value::object({{"guideDic", earliertest::guide()}}));
    auto notice = top<YTBeforeBookingViewController>();
    shot("notice");
    // The bubble is "chat_box2" stretched inside its fixed edges, and grows with its text.
    ImageViewPtr bubble;
    // The bubble is found by its picture's name, because its height depends on the text and its
    // frame cannot be known beforehand.
    for (const auto& v : notice->scrollView->subviews())
        if (auto iv = std::dynamic_pointer_cast<ImageView>(v); iv && iv->image() && iv->image()->name() == "chat_box2")
            bubble = iv;
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->image()->capInsets(), (EdgeInsets{40, 35, 35, 35}));
    EXPECT_FALSE(bubble->backgroundColor().has_value() && bubble->backgroundColor()->a > 0);
    ASSERT_FALSE(bubble->subviews().empty());
    // The height follows from the content: the bubble ends 10 below its first subview, so a longer
    // text makes it taller.
    EXPECT_EQ(bubble->H(), bubble->subviews().front()->frame().maxY() + 10);
    ASSERT_TRUE(tapId("disclaimer"));
    auto text = std::dynamic_pointer_cast<YTDescriptionViewController>(nav->topViewController());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->titlStr, "免责声明");
    EXPECT_NE(text->contentStr.find("云途星球"), std::string::npos);
    shot("notice_disclaimer");
    nav->popViewControllerAnimated(false);
    settle();
    tapText("同意,下一步");
    EXPECT_NE(top<YTBeforeBookingViewController>(), notice);
}

TEST_F(EarlierPages, PayFailurePlaceholderAndTheCityPicker) {
    // This page needs no inputs: it opens even with a null value.
    open("YTPayFailureViewController", Value());
    auto failure = top<YTPayFailureViewController>();
    ASSERT_TRUE(failure);
    EXPECT_EQ(textOf(failure->titleLab), "活动详情");
    tapOn(failure->nav_leftBtn);
    EXPECT_FALSE(top<YTPayFailureViewController>());

    // An empty list is a valid input here and gives a picker without rows. The list of cities
    // comes under the key "dateArray".
    open("YTDestinationViewController", Value::object({{"dateArray", Value::array()}}));
    auto empty = top<YTDestinationViewController>();
    EXPECT_EQ(empty->tableView->numberOfRowsInSection(0), 0);
    nav->popToRootViewControllerAnimated(false);
    Value answer;
    // The picker answers by a notification that carries the chosen city. The observer is
    // registered before the picker opens, so the answer to the tap cannot be missed.
    NotificationCenter::defaultCenter().addObserver(root, "DestinationViewController",
                                                    [&](const Notification& n) { answer = n.userInfo; });
    open("YTDestinationViewController",
         Value::object({{"dateArray", Value::array({earliertest::city(), Value::object({{"area_id", "81"}, {"area_name", "东京"},
                                                                                         {"country_id", "999"}})})}}));
    shot("city_picker");
    // One tap both sends the answer and closes the picker; the checks below need both.
    tapText("东京");
    EXPECT_EQ(answer["area_id"].stringValue(), "81");
    EXPECT_FALSE(top<YTDestinationViewController>());
    // The observer writes to a local of this test, so it must be removed before the test ends; a
    // later post of that name would write to a variable that is gone.
    NotificationCenter::defaultCenter().removeObserver(root.get());
}

// A plain TEST without the fixture: loading a cell needs neither the server nor a navigation
// stack.
TEST(EarlierCells, NibCellsCarryTheirOutlets) {
    auto home = YTHomeTableViewCell::loadFromNib();
    // Each outlet must be set and also lie within the cell's own tree, since a view set but not
    // added would never be seen.
    for (const auto& v : std::vector<ViewPtr>{home->bgImgView, home->RecommendImgView, home->ctiyLab, home->countryLab,
                                              home->xiaojiuImgView, home->xiaojiuLab})
        EXPECT_TRUE(v && v->isDescendantOf(home.get()));
    EXPECT_EQ(home->reuseIdentifier(), "YTHomeTableViewCell");
    auto row = YTSelectPaymentTableViewCell::loadFromNib();
    EXPECT_TRUE(row->myImgView && row->nameLab && row->nameLab1);
    // The first row is still held here, so a different pointer really means a second cell. Sharing
    // one would let one row's content overwrite another's.
    EXPECT_NE(YTSelectPaymentTableViewCell::loadFromNib(), row);  // a fresh cell each load
    auto city = YTDestinationTableViewCell::loadFromNib();
    EXPECT_TRUE(city->countryImgView && city->countryLab);
}

// A screen that cannot work with its inputs must be refused with a reason, not opened empty. The
// cases cover inputs that are absent, incomplete, an empty list, or of the wrong kind, such as a
// guide given as the string "7" or an array in place of an object.
TEST_F(EarlierPages, OpenRefusesInputsThatMakeNoScreen) {
    struct Case {
        const char* cls;
        Value inputs;
    };
    const Case cases[] = {{"YTFigureDetailsViewController", Value::object()},
                          {"YTFigureDetailsViewController", Value::object({{"guideDic", "7"}})},
                          {"YTSelectPaymentViewController", Value::object({{"guideDic", earliertest::guide()}})},
                          {"YTServiceViewController", Value::object({{"fuwuArray", Value::array()}})},
                          {"YTDetailedViewController", Value::array()},
                          {"YTCalendarViewController", Value::object()}};
    for (const auto& c : cases) {
        auto r = driver().open(c.cls, c.inputs);
        EXPECT_FALSE(r.ok) << c.cls;
        EXPECT_FALSE(r.error.empty());
    }
    // Checked once after all the cases: only the root is left, so no refused screen was pushed
    // along the way.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

}  // namespace
