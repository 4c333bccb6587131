// The native guide profile: cached and fresh answers, the collapsing sections,
// the service rows with the city's prices, likes and favourites, the refusals
// for oneself, the cover pan that stops with the screen, and the price page.

#include <gtest/gtest.h>

#include "chat/ChatViewController.h"
#include "discover/YTPhotoScrollViewController.h"
#include "earlier/booking/BookingRules.h"
#include "earlier/booking/EarlierBookingFixture.h"
#include "earlier/booking/YTFigureDetailsViewController.h"
#include "earlier/booking/YTPriceDescriptionViewController.h"
#include "net/DataInfo.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Bundle.h"
#include "platform/services/ShareClient.h"
#include "platform/ui/Label.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "screenkit/StarsView.h"
#include "support/Bands.h"

using namespace plat;
using earliertest::EarlierBookingTest;

namespace {

// Builds a successful detail answer for guide 7. Switching a flag off leaves its array present but
// empty, so the collapse tests cover an empty list rather than a missing key. The guide record has
// no "comNum", which the "0" comment count below relies on.
Value detailAnswer(bool comments = true, bool photos = true) {
    Value c = Value::array(), p = Value::array();
    if (comments)
        c.push(Value::object({{"com_creatorName", "张先生"}, {"com_content", "很好"}, {"com_level", "4"},
                              {"com_createDate", "1778637659999"}}));
    if (photos)
        for (int i = 0; i < 3; ++i) p.push(Value::object({{"img", "http://127.0.0.1:1/p" + std::to_string(i) + ".jpg"}}));
    return Value::object({{"errCode", "0000"},
                          {"msg", "成功"},
                          {"respBody", Value::object({{"guide", Value::object({{"uid", "7"}, {"realName", "小王"},
                                                                              {"present_title", "巴黎的小王"},
                                                                              {"accType", "2"}, {"back_order", "2"},
                                                                              {"icon", ""}, {"degress", "3"}})},
                                                      {"comments", c},
                                                      {"photos", p},
                                                      {"service", earliertest::services()}})}});
}

// Scripts good answers for the profile's four addresses, so a test only replaces the answer it is
// about. Replacements have to be scripted before openProfile(), because the screen asks for its
// data as it opens.
class EarlierGuideProfile : public EarlierBookingTest {
protected:
    void SetUp() override {
        // The base set-up goes first, since the server scripted below belongs to the base fixture.
        EarlierBookingTest::SetUp();
        server->scriptJson("/area/getArea", ok(earliertest::city()));
        server->scriptJson("/guide/detail", detailAnswer());
        server->scriptJson("/likeguide/add", ok());
        server->scriptJson("/collect/add", ok());
    }
    // Opens the screen, lets its answers arrive and leaves the outer scroll at its far end, with
    // the header faded. The result is null when another screen is on top, so callers assert it
    // where a crash would hide the cause. Tests that need the header must scroll back through 100
    // first.
    std::shared_ptr<YTFigureDetailsViewController> openProfile(const Value& g = earliertest::guide()) {
        open("YTFigureDetailsViewController", Value::object({{"guideDic", g}}));
        auto p = top<YTFigureDetailsViewController>();
        settle();
        // As a person does: the header scrolled away, the sections in sight.
        if (p) driver().scroll(p->hidescrollView, {0, p->hidescrollView->maxContentOffset().y});
        return p;
    }
    // Finds a button of the action row by tag: these tests use 500 for the schedule, 501 for the
    // like and 502 for the favourite.
    ButtonPtr action(const std::shared_ptr<YTFigureDetailsViewController>& p, int tag) {
        return p->shoucangView->viewWithTagAs<Button>(tag);
    }
};

TEST_F(EarlierGuideProfile, AnswerFillsTheSectionsAndTheGuide) {
    auto p = openProfile();
    ASSERT_TRUE(p);
    shot("profile_loaded");
    // The answer's guide fields end up in the same guideDic the screen was opened with, so later
    // actions such as chat and share read the merged record.
    EXPECT_EQ(p->guideDic["present_title"].stringValue(), "巴黎的小王");
    EXPECT_EQ(p->guideDic["accType"].stringValue(), "2");  // none was given
    EXPECT_EQ(p->comNumStr, "0");                            // "comNum" absent
    EXPECT_EQ(textOf(p->youkeView->viewWithTag(7110)), "展开更多评论(0)");
    // 1778637659999 ms is 02:00:59.999 UTC, 10:00:59.999 at UTC+8. Rounding the milliseconds up
    // instead of dropping them would show 10:01, and the expected text also fixes the zone at
    // UTC+8.
    EXPECT_EQ(textOf(p->youkeView->viewWithTag(7109)), "05月13日 10:00");  // milliseconds dropped
    EXPECT_EQ(p->jingScrollView->subviews().size(), 3u);
    // serviceRows is static and gets the same services and city as the scripted answers, so the
    // row texts can be checked without the views. One drawn row is then compared with its text
    // further down.
    const auto rows = YTFigureDetailsViewController::serviceRows(earliertest::services(), earliertest::city());
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"f1", "￥400.00--￥650.00/天"}));
    EXPECT_EQ(rows[2], (std::pair<std::string, std::string>{"f3", "￥200.00/次"}));
    EXPECT_EQ(rows[3], (std::pair<std::string, std::string>{"f8", "￥300.50/次"}));
    EXPECT_EQ(rows[4].second, "代订当地酒店度假村");
    EXPECT_EQ(rows[5].second, "代办洗衣服务");
    EXPECT_EQ(textOf(p->tigongView->viewWithTag(880)->viewWithTag(6501)), "￥400.00--￥650.00/天");
    // Row views are tagged from 880 by index, so six rows end at 885 and a view tagged 886 would
    // be a seventh.
    EXPECT_FALSE(p->view()->viewWithTag(886));
}

// A picture that is not square fills the round avatar at its own
// proportions: its middle shows across the circle, its ends are cut off, and
// nothing is drawn outside the circle.
TEST_F(EarlierGuideProfile, TheAvatarFillsItsCircleWithoutSquashingAPictureThatIsNotSquare) {
    // Both shapes are needed because each is cropped along a different axis: the wide picture
    // loses its left and right ends, the tall one its top and bottom.
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "tall");
        const std::string path = wide ? "/pic/wide.png" : "/pic/tall.png";
        const testsupport::Bands b = testsupport::bands(wide);
        const std::string png = testsupport::pngOf(b);
        ASSERT_FALSE(png.empty());
        server->script(path, {200, {}, png, "image/png"});
        Value g = earliertest::guide();
        // The picture's address goes into the record the screen opens with, not into the scripted
        // detail answer.
        g.set("icon", server->url(path));
        // The header as the page opens, before any scroll fades it.
        open("YTFigureDetailsViewController", Value::object({{"guideDic", g}}));
        auto p = top<YTFigureDetailsViewController>();
        ASSERT_TRUE(p && p->photoImgView);
        idle();
        settle();
        shot(std::string("profile_avatar_") + (wide ? "wide" : "tall"));
        testsupport::expectRoundAndAspectFilled(*p->photoImgView, b.width, {0.12, 0.3, 0.5, 0.7, 0.88});
        // Back to the root, so the second picture gets a new screen instead of one stacked on the
        // first.
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// Behind the cover nothing of its own: with no cover picture the page shows through.
TEST_F(EarlierGuideProfile, TheCoverHolderIsClear) {
    auto p = openProfile();
    ASSERT_TRUE(p);
    // The cover is 20 points less high than wide: a page 320 wide gives a cover of 320 by 300.
    EXPECT_EQ(p->photoView->frame(), (Rect{0, 0, p->view()->W(), p->view()->W() - 20}));
    EXPECT_EQ(p->photoView->backgroundColor(), Color::clear());
    EXPECT_EQ(p->bgimgscrollView->frame().size, p->photoView->frame().size);
    // The services section is clear as well, at the column's width under the strip.
    EXPECT_EQ(p->tigongView->backgroundColor(), Color::clear());
    EXPECT_EQ(p->tigongView->frame().origin, (Point{0, p->jingcaiView->frame().maxY()}));
    EXPECT_EQ(p->tigongView->frame().width(), p->scrollView->W());
    driver().scroll(p->scrollView, {0, p->scrollView->maxContentOffset().y});
    shot("profile_services");
    // The inner column goes back to its top before the outer scroll moves, undoing the two scrolls
    // in reverse order.
    driver().scroll(p->scrollView, {0, 0});
    // Back up as a drag goes, through 100, where the header is whole again.
    driver().scroll(p->hidescrollView, {0, 100});
    driver().scroll(p->hidescrollView, {0, 0});
    EXPECT_EQ(p->basicView->alpha(), 1);
    shot("profile_cover");
}

// Each section closes up in its own way: the comments lose their height, the photo heading turns
// transparent, and the views below move up to fill the gap.
TEST_F(EarlierGuideProfile, NoCommentsAndNoPhotosCollapseTheirSections) {
    server->scriptJson("/guide/detail", detailAnswer(false, false));
    auto p = openProfile();
    EXPECT_EQ(p->youkeView->H(), 0);
    EXPECT_FALSE(p->pingfenView) << "no comment, no stars";
    // With the comments at zero height, the action row starts exactly where the introduction ends.
    EXPECT_EQ(p->shoucangView->Y(), p->introductionView->endY());
    EXPECT_EQ(p->jingcaiLab->alpha(), 0);
    // The services start 20 points above the action row's end, so the two frames overlap by that
    // much when the photo strip is gone.
    EXPECT_EQ(p->tigongView->Y(), p->shoucangView->endY() - 20);
    shot("profile_empty_sections");
}

// "游客评论": the rating stars stand 190 points before the section's right
// edge, on the line of view 7107; the commenter's name never runs under them
// and shows whole, from a short name to the longest nickname an account can take.
TEST_F(EarlierGuideProfile, TheStarsStandAtTheirPlaceAndTheNameShowsWholeBesideThem) {
    for (const char* name : {"张先生", "旅行者小云", "一二三四五六七八九十"}) {
        SCOPED_TRACE(name);
        Value answer = detailAnswer();
        // The body is taken out, changed and set back, so the new comment reaches the answer even
        // if the lookup hands out a copy.
        Value body = answer["respBody"];
        body.set("comments", Value::array({Value::object({{"com_creatorName", name},
                                                          {"com_content", "带我们走了很多小巷子，推荐！"},
                                                          {"com_level", "4.5"},
                                                          {"com_createDate", "1778637659999"}})}));
        answer.set("respBody", body);
        server->scriptJson("/guide/detail", answer);
        // A kept answer with another rating is shown first, then replaced.
        net::AnswerCacheStore::shared()->storeAnswer("FigureDetails7", detailAnswer().toJson());
        auto p = openProfile();
        ASSERT_TRUE(p);
        auto label = p->youkeView->viewWithTagAs<Label>(7106);
        auto holder = p->youkeView->viewWithTag(7105);
        ASSERT_TRUE(label && holder);
        // The stars are the screen's own view, the one its holder shows.
        auto stars = p->pingfenView;
        ASSERT_TRUE(stars);
        size_t shown = 0;
        // Counts the star views in the holder. Both answers draw a rating, so stars left over from
        // the kept one would make this 2.
        for (const auto& v : holder->subviews()) shown += std::dynamic_pointer_cast<StarsView>(v) != nullptr;
        EXPECT_EQ(shown, 1u);
        EXPECT_EQ(stars->superview(), holder);
        EXPECT_TRUE(stars->isVisibleInTree());
        EXPECT_FALSE(stars->selectable());
        EXPECT_DOUBLE_EQ(stars->score(), 4.5);
        // Both frames are converted to the comment section's coordinates, as frames under
        // different parents can't be compared directly.
        const Rect nameFrame = label->convertRect(label->bounds(), p->youkeView.get());
        const Rect starsFrame = stars->convertRect(stars->bounds(), p->youkeView.get());
        // In a section 320 wide the stars start at 130 and, being 50 wide, end at 180.
        EXPECT_EQ(starsFrame.origin, (Point{p->youkeView->W() - 190, p->youkeView->viewWithTag(7107)->Y()}));
        EXPECT_EQ(starsFrame.size, (Size{50, 10}));
        EXPECT_FALSE(nameFrame.intersects(starsFrame));
        EXPECT_LE(nameFrame.maxX(), p->youkeView->W());
        EXPECT_EQ(label->text(), name);
        // text() returns the whole name even when the label draws it shortened, so the natural
        // width is measured too. The limit of 1e4 is wide enough not to constrain it.
        EXPECT_LE(label->sizeThatFits({1e4, label->frame().height()}).width, label->frame().width()) << "cut short";
        // Both within the comment's box.
        EXPECT_LE(starsFrame.maxX(), p->youkeView->viewWithTag(7103)->frame().maxX());
        EXPECT_TRUE(driver().find(ViewQuery::text(name))) << "on screen";
        // size() counts UTF-8 bytes, three for each of these characters, so the three pictures end
        // in 9, 15 and 30 and don't overwrite one another.
        shot(std::string("profile_comment_name_") + std::to_string(std::string(name).size()));
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// A refused city answer leaves cityDic null. Both the service rows and the price page must then
// fall back to placeholder text instead of printing a missing value.
TEST_F(EarlierGuideProfile, WithoutACityPricesAreNeutralAndThePricePageSaysNoNull) {
    server->scriptJson("/area/getArea", fail("0202", "城市不存在"));
    auto p = openProfile();
    EXPECT_TRUE(p->cityDic.isNull());
    // The unit stays when the price is unknown: per day for row 0, per trip for row 2.
    EXPECT_EQ(textOf(p->tigongView->viewWithTag(880)->viewWithTag(6501)), "￥--/天");
    EXPECT_EQ(textOf(p->tigongView->viewWithTag(882)->viewWithTag(6501)), "￥--/次");
    tapOn(driver().find(ViewQuery::id("fee")));
    auto prices = top<YTPriceDescriptionViewController>();
    ASSERT_TRUE(prices);
    // On the price page the placeholder stands alone, without the unit that the service rows keep.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(textOf(prices->view()->viewWithTag(300 + i)), "--");
    EXPECT_FALSE(driver().find(ViewQuery::text("(null)")));
    shot("price_page_no_city");
}

// The profile comes from the kept answer while both requests fail, so the rows are first drawn
// without prices. The city then arrives and they have to be drawn again.
TEST_F(EarlierGuideProfile, ACityAnswerLaterFillsThePrices) {
    net::AnswerCacheStore::shared()->storeAnswer("FigureDetails7", detailAnswer().toJson());
    server->scriptJson("/guide/detail", fail("0301", "网络不给力"));
    server->scriptJson("/area/getArea", fail("0202", "城市不存在"));
    auto p = openProfile();
    EXPECT_EQ(textOf(p->tigongView->viewWithTag(880)->viewWithTag(6501)), "￥--/天");
    // Hands the screen a city answer directly, in the same wrapping the server uses, in place of a
    // second request.
    p->FeiSuccessful(ok(earliertest::city()));
    EXPECT_EQ(textOf(p->tigongView->viewWithTag(880)->viewWithTag(6501)), "￥400.00--￥650.00/天");
    // The redraw must replace the rows. Adding six new ones to the six already there would leave
    // 13 subviews.
    EXPECT_EQ(p->tigongView->subviews().size(), 1u + 6u);  // the badge and one view per row
}

// The refusal's own message is shown, yet both the guide's title and the three photos still come
// from the kept answer.
TEST_F(EarlierGuideProfile, FailedAnswerReplaysTheCacheAndSaysSo) {
    net::AnswerCacheStore::shared()->storeAnswer("FigureDetails7", detailAnswer().toJson());
    server->scriptJson("/guide/detail", fail("0301", "网络不给力"));
    auto p = openProfile();
    EXPECT_TRUE(toastShows("网络不给力"));
    EXPECT_EQ(p->guideDic["present_title"].stringValue(), "巴黎的小王");
    EXPECT_EQ(p->marvellousArray.count(), 3u);
}

TEST_F(EarlierGuideProfile, FavouritesChangeExactlyTheGuidesEntry) {
    struct Case {
        std::string before;
        bool startsSelected;
        std::string after;
    };
    // Entries must match whole: taking 7 out of "7,3,17" leaves 17 alone, although it contains a
    // 7. In "3,7,7" both copies go, so a doubled entry does not survive one tap.
    const Case cases[] = {{"", false, "7"},          {"3,12", false, "3,12,7"}, {"7", true, ""},
                          {"7,3,17", true, "3,17"},  {"3,17,7", true, "3,17"}, {"3,7,7", true, "3"}};
    for (const auto& c : cases) {
        // Set before the screen opens, because the button's first state is checked before anything
        // is tapped.
        net::SignedInState::patchUser("user_collect", c.before);
        auto p = openProfile();
        EXPECT_EQ(action(p, 502)->isSelected(), c.startsSelected) << c.before;
        tapOn(action(p, 502));
        idle();
        settle();
        EXPECT_EQ(net::SignedInState::userField("user_collect"), c.after) << c.before;
        // Requests pile up over the loop, so only the latest belongs to this case. "add" carries
        // "1" to add and "-1" to remove, the opposite of the state the button started in.
        EXPECT_EQ(argsOf(server->requestsTo("/collect/add").back()),
                  Value::object({{"guide_id", "7"}, {"add", c.startsSelected ? "-1" : "1"}}));
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
    // The last argument chooses between adding (true) and removing (false). Removing 1 leaves
    // "3,12" untouched, because 12 is a different entry.
    EXPECT_EQ(earlier::favouritesAfter("3,12", "1", false), "3,12");
    EXPECT_EQ(earlier::favouritesAfter("1,12", "1", false), "12");
    EXPECT_EQ(earlier::favouritesAfter("12", "1", true), "12,1");
    // Adding an id that is already there moves it to the end instead of doubling it: "1,12"
    // becomes "12,1".
    EXPECT_EQ(earlier::favouritesAfter("1,12", "1", true), "12,1");
}

TEST_F(EarlierGuideProfile, AFailedLikeTurnsBackAndALapsedOneAsksToTryAgain) {
    // The new login succeeds, so the like that fails below does so because it isn't sent again,
    // not because the user stays signed out.
    server->scriptJson("/login", ok(Value::object({{"user", signedInUser()}, {"services", Value::object()}})));
    // The first like meets a lapsed login, the second a plain refusal. The order matters, as each
    // tap uses up one answer.
    server->scriptSequence("/likeguide/add", {{200, {}, fail("0107", "登录已失效").toJson()},
                                              {200, {}, fail("0500", "稍后再试").toJson()}});
    auto p = openProfile();
    ASSERT_TRUE(driver().tap(action(p, 501)).ok);
    // Checked before idle() lets the answer in: the button changes on the tap and is turned back
    // only when the like fails.
    EXPECT_TRUE(action(p, 501)->isSelected());  // shown at once
    idle();
    settle();
    EXPECT_FALSE(action(p, 501)->isSelected());
    EXPECT_TRUE(toastShows("操作失败，请重试!"));
    settle();
    // A lapsed login leads to one new login, but the like is not sent again by itself. The user is
    // asked to repeat it, which the next tap does.
    EXPECT_EQ(server->requestsTo("/login").size(), 1u);
    EXPECT_EQ(server->requestsTo("/likeguide/add").size(), 1u);  // nothing repeated
    tapOn(action(p, 501));
    idle();
    settle();
    EXPECT_FALSE(action(p, 501)->isSelected());
    // A plain refusal shows the server's own message, while the lapsed login above shows the
    // screen's fixed one.
    EXPECT_TRUE(toastShows("稍后再试"));
}

TEST_F(EarlierGuideProfile, SignedOutActionsAskToLogInAndSendNothing) {
    net::SignedInState::signOut();
    auto p = openProfile();
    tapOn(action(p, 501));
    EXPECT_TRUE(window->topAlert());
    // When signed out, the button must not change even for a moment, since no answer will come to
    // turn it back.
    EXPECT_FALSE(action(p, 501)->isSelected());
    // Gives a request time to reach the server, otherwise the empty list below would prove
    // nothing.
    idle();
    EXPECT_TRUE(server->requestsTo("/likeguide/add").empty());
}

TEST_F(EarlierGuideProfile, OneselfCannotBeBookedOrChatted) {
    // Gives the signed-in user the uid of the guide on show, which makes this the user's own
    // profile.
    net::SignedInState::patchUser("uid", "7");
    auto p = openProfile();
    tapText("预定行程");
    EXPECT_TRUE(toastShows("不能预订自己"));
    tapText("聊聊吗");
    EXPECT_TRUE(toastShows("不能与自己聊天"));
    // Both refusals must leave the same screen on top, with neither booking nor chat opened over
    // it.
    EXPECT_EQ(top<YTFigureDetailsViewController>(), p);
}

TEST_F(EarlierGuideProfile, ChatCarriesThePartnerRecord) {
    auto p = openProfile();
    tapText("聊聊吗");
    EXPECT_TRUE(std::dynamic_pointer_cast<ChatViewController>(nav->topViewController()));
    // The conversation is found by the guide's hx_id, "hx7", not by the uid "7".
    auto conversation = ChatClient::shared().conversationForChatter("hx7");
    ASSERT_TRUE(conversation);
    const Value user = conversation->ext()["user"];
    EXPECT_EQ(user["uid"].stringValue(), "7");
    // accType was not in the record the screen opened with, so the partner record has to be built
    // from the guide merged with the answer.
    EXPECT_EQ(user["accType"].stringValue(), "2");
    EXPECT_EQ(user["area_city"].stringValue(), "33");
    EXPECT_EQ(user["hx_id"].stringValue(), "hx7");
}

TEST_F(EarlierGuideProfile, PassportCardMasksThePhoneAndGoesWithATouch) {
    auto p = openProfile();
    // View 801 lies in the lower part of the column, so it is brought into sight before the tap.
    driver().scroll(p->scrollView, {0, p->scrollView->maxContentOffset().y});
    tapOn(driver().find(ViewQuery::tagged(801)));
    advance(0.7);
    ASSERT_TRUE(p->passportView);
    // The first three and last four digits stay readable, with four stars between them.
    EXPECT_TRUE(driver().find(ViewQuery::text("139****5678")));
    shot("profile_passport");
    // The touch goes straight to the screen's handler, near the top left corner. The card needs
    // time to leave, hence the advance before looking for the number again.
    p->touchesBegan({10, 10});
    advance(1);
    EXPECT_FALSE(driver().find(ViewQuery::text("139****5678")));
}

TEST_F(EarlierGuideProfile, CoverPanWalksItsPhasesAndStopsWithTheScreen) {
    auto p = openProfile();
    const Point start = p->bgimgscrollView->contentOffset();
    advance(0.1);
    // One step of the pan: 5 points to the right in 0.1 s.
    EXPECT_EQ(p->bgimgscrollView->contentOffset().x, start.x + 5);
    // Puts the cover 5 points short of its right end, so the next step lands exactly on the end
    // and the pan moves on to phase 2.
    p->bgimgscrollView->setContentOffset({p->yidongImgView->W() - p->bgimgscrollView->W() - 5, 20});
    advance(0.1);
    EXPECT_EQ(p->yidong, 2);
    std::weak_ptr<YTFigureDetailsViewController> weak = p;
    // The timer is held on its own, so that it can still be asked about after the screen has gone.
    auto timer = p->animationTimer;
    // This pointer would keep the screen alive after the pop and make the expiry check below fail.
    p.reset();
    nav->popToRootViewControllerAnimated(false);
    settle();
    // The two checks belong together: a timer that ran on would fail this one, and one that kept
    // its screen alive would fail the next.
    EXPECT_FALSE(timer->isValid());
    EXPECT_TRUE(weak.expired());
}

// From 100 to 236 the header's alpha falls evenly from 1 to 0, as 1 - (y - 100) / 136. At 168 that
// is 1 - 68 / 136 = 0.5. The inner column is still locked there and scrolls once the header has
// gone at 236.
TEST_F(EarlierGuideProfile, OuterScrollFadesTheHeaderAndFreesTheColumn) {
    auto p = openProfile();
    driver().scroll(p->hidescrollView, {0, 168});
    EXPECT_NEAR(p->basicView->alpha(), 0.5, 1e-9);
    EXPECT_FALSE(p->scrollView->scrollEnabled);
    driver().scroll(p->hidescrollView, {0, 236});
    EXPECT_NEAR(p->basicView->alpha(), 0, 1e-9);
    EXPECT_TRUE(p->scrollView->scrollEnabled);
    // Above 100 nothing changes the fade: the header stays as it was.
    driver().scroll(p->hidescrollView, {0, 0});
    EXPECT_NEAR(p->basicView->alpha(), 0, 1e-9);
    driver().scroll(p->hidescrollView, {0, 168});
    EXPECT_NEAR(p->basicView->alpha(), 0.5, 1e-9);
    // An offset of 40 keeps the 0.5 left by the last scroll, so a jump past 100 can leave the
    // header half faded. That is why other tests stop at 100 on their way up.
    driver().scroll(p->hidescrollView, {0, 40});
    EXPECT_NEAR(p->basicView->alpha(), 0.5, 1e-9);
}

// priceTexts is static and works on the city record alone, so no server or screen is needed.
TEST(EarlierPriceTexts, RangesAndTripsOfACity) {
    EXPECT_EQ(YTPriceDescriptionViewController::priceTexts(earliertest::city()),
              (std::vector<std::string>{"￥400.00--￥650.00/天", "￥800.00--￥1200.00/天", "￥200.00/次", "￥300.50/次"}));
    Value one = earliertest::city();
    // area_money is a string that itself holds JSON. A list with one price gives a range with
    // equal ends, "￥300--￥300/天", and an empty list gives "--".
    one.set("area_money", "{\"tprun\":[\"300\"],\"tpcar\":[]}");
    // Only the fourth text depends on pp_car: it turns to "--" while the third keeps its price.
    one.remove("pp_car");
    EXPECT_EQ(YTPriceDescriptionViewController::priceTexts(one),
              (std::vector<std::string>{"￥300--￥300/天", "--", "￥200.00/次", "--"}));
}

TEST_F(EarlierGuideProfile, ShareCutsTheTextAtFiftyAndSaysHowItWent) {
    struct Case {
        // Selects the introduction text in the loop below; 50, 51 and 3 are also the character
        // counts of those texts.
        int length;
        std::string shared;
    };
    std::string fifty, fiftyOne;
    for (int i = 0; i < 50; ++i) fifty += "游";
    fiftyOne = fifty + "记";
    // The cut counts characters, not bytes: at three bytes each, a cut after 50 bytes would split
    // the 17th. The dots follow even a text that was not shortened.
    const Case cases[] = {{50, fifty + "..."}, {51, fifty + "..."}, {3, "短介绍..."}};
    for (const auto& c : cases) {
        Value g = earliertest::guide();
        g.set("present_content", c.length == 50 ? fifty : c.length == 51 ? fiftyOne : std::string("短介绍"));
        g.set("present_photo", "http://h/p/cover.jpg");
        auto p = openProfile(g);
        // Back to the top as a finger takes it, through 100: the header shows again.
        driver().scroll(p->hidescrollView, {0, 100});
        driver().scroll(p->hidescrollView, {0, 0});
        tapOn(driver().find(ViewQuery::tagged(5004)));
        ASSERT_FALSE(ShareClient::shared().shares().empty());
        // Shares pile up over the loop, so the last one belongs to this case.
        const auto& share = ShareClient::shared().shares().back();
        EXPECT_EQ(share.text, c.shared);
        // The shared picture is the "_slave" variant of the cover, with the suffix put before the
        // extension.
        EXPECT_EQ(share.imageUrl, "http://h/p/cover_slave.jpg");
        EXPECT_EQ(share.url, server->url("/wap/guide/getcontent?uid=7&&tag=share"));
        // The title comes from the detail answer, while the text above comes from the record the
        // screen was opened with.
        EXPECT_EQ(share.title, "巴黎的小王");
        // Sina Weibo gets the address before the text; the text message the invitation and the download page.
        const auto& weibo = share.contentFor(SharePlatform::SinaWeibo);
        EXPECT_EQ(weibo.text, share.url + " " + c.shared);
        EXPECT_EQ(weibo.imageUrl, share.imageUrl);
        EXPECT_EQ(weibo.url, share.url);
        EXPECT_EQ(weibo.title, share.title);
        const auto& sms = share.contentFor(SharePlatform::Sms);
        // rfind with position 0 finds the text only at the very start, so this is a starts-with
        // check.
        EXPECT_EQ(sms.text.rfind("旅行已是生活中不可缺少的部分", 0), 0u);
        EXPECT_TRUE(sms.text.ends_with("下载地址：" + Bundle::main().string("appStoreUrl"))) << sms.text;
        EXPECT_EQ(sms.imageUrl, "");
        EXPECT_EQ(sms.url, "");
        EXPECT_EQ(sms.title, share.title);
        EXPECT_EQ(share.contentFor(SharePlatform::WechatSession).text, c.shared);
        EXPECT_EQ(UserDefaults::standard().objectForKey("weixinSDK").stringValue(), "YES");
        // The short text also serves as the failing share, so both closing messages are covered in
        // one loop.
        ASSERT_TRUE(c.length != 3 ? ShareClient::shared().completeShare(true) : ShareClient::shared().failShare("x"));
        settle();
        EXPECT_TRUE(toastShows(c.length != 3 ? "分享成功" : "分享失败"));
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(EarlierGuideProfile, APhotoOpensTheViewerAtItsPlaceInSlaveVariants) {
    auto p = openProfile();
    // Photo cards are tagged from 700 by index, so 702 is the third photo and the viewer must open
    // at index 2.
    auto card = p->jingScrollView->viewWithTag(702);
    ASSERT_TRUE(card);
    p->JingCaiCilck(card);
    auto viewer = std::dynamic_pointer_cast<YTPhotoScrollViewController>(p->presentedViewController());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->imgIndex, 2);
    EXPECT_EQ(viewer->isWonderful, "jingcai");
    // The viewer gets the whole list, not just the tapped photo, so the user can page to the
    // others.
    EXPECT_EQ(viewer->imgArray.count(), 3u);
}

TEST_F(EarlierGuideProfile, TheScheduleOpensOnlyWhereItsAreaHasIt) {
    auto p = openProfile();
    // The schedule screen may or may not be registered in the program under test, so the directory
    // decides which outcome to expect.
    const auto names = ScreenDirectory::names();
    const bool registered = std::find(names.begin(), names.end(), "YTScheduleViewController") != names.end();
    tapOn(action(p, 500));
    if (registered)
        EXPECT_EQ(nav->topViewController()->className(), "YTScheduleViewController");
    else
        EXPECT_EQ(top<YTFigureDetailsViewController>(), p);
}

}  // namespace
