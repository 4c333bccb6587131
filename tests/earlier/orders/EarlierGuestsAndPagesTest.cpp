// The guests list, the guest itinerary message with its limits, and the
// featured-line order page with its bridge.

#include <gtest/gtest.h>

#include "discover/YTChoiceDetailViewController.h"
#include "earlier/orders/EarlierOrdersFixture.h"
#include "earlier/orders/YTGuideGuestViewController.h"
#include "earlier/orders/YTGuideMakeTravelViewController.h"
#include "earlier/orders/YTOrderDetailsThreeViewController.h"
#include "platform/ui/PangoTextMeasurer.h"
#include "platform/ui/Renderer.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"

using namespace plat;
using namespace earlier::orders;

namespace {

// Repeats a whole string, which std::string(n, c) cannot do for a character of several bytes: "行"
// takes three in UTF-8, so 49 of them are 147 bytes but 49 UTF-16 units. A count of zero or less
// gives an empty string.
std::string repeatText(const std::string& unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
}

class EarlierGuests : public earliertest::EarlierOrdersTest {
protected:
    // The fixture's today is 2026-05-13 in Shanghai.
    static Value guest(const std::string& name, const std::string& runDates, const std::string& comNum,
                       const std::string& carDates = "") {
        // Dates are yyyymmdd joined by commas, in whatever order the test gives them. SYS_TIME is
        // in milliseconds and stands for 10:00 on 2026-05-13 in Shanghai, so a trip with a day on
        // 20260513 is still running. The id is "G" and the name, which lets a test find a guest's
        // number on the card. The pick-up fields are left out; a test that needs them sets them
        // itself.
        return Value::object({{"uid", "5001"},
                              {"user_id", "13800000000"},
                              {"realName", name},
                              {"icon", ""},
                              {"email", "a@example.com"},
                              {"id", "G" + name},
                              {"cny_money", "900.00"},
                              {"tp_run_date", runDates},
                              {"tp_run_num", "2"},
                              {"tp_car_date", carDates},
                              {"tp_car_num", "1"},
                              {"remark", ""},
                              {"SYS_TIME", "1778637600000"},
                              {"comNum", comNum}});
    }
};

TEST_F(EarlierGuests, TilesTellComingTripsFromEndedOnesAndTheCardOffersAnItineraryOnlyBeforeTheEnd) {
    // The first guest's walking days are the 14th and 13th and the car day is the 13th again,
    // which makes two different days with the 13th as the start. The second ended yesterday and
    // the third on the 1st, hence two tiles with the ended text below.
    server->scriptJson("/personal/getguests",
                       ok(Value::array({guest("甲", "20260514,20260513", "0", "20260513"), guest("乙", "20260512", "1"),
                                        guest("丙", "20260501", "0")})));
    auto s = open<YTGuideGuestViewController>("YTGuideGuestViewController");
    idle();
    settle();
    auto reqs = server->requestsTo("/personal/getguests");
    ASSERT_EQ(reqs.size(), 1u);
    // The guide is known by the session cookie: the POST carries no fields at all.
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_TRUE(reqs[0].form.empty());
    EXPECT_EQ(reqs[0].body, "");
    EXPECT_FALSE(reqs[0].hasFormField("plainText"));
    // The earliest day is the start although the server lists it second.
    EXPECT_TRUE(byText("05月13日开始"));
    EXPECT_TRUE(byText("共2天"));  // the 13th booked twice counts once
    EXPECT_TRUE(byText("已评价"));
    EXPECT_TRUE(byText("未评价"));
    EXPECT_EQ(driver().findAll(ViewQuery::text("行程已结束")).size(), 2u);
    shot("earlier_guests");

    // A guest whose last day is today has not ended: the card offers "制定行程".
    s->didSelectItemAtIndexPath(*s->collectionView, IndexPath{0, 0});
    advance(1);
    ASSERT_TRUE(s->detailedView);
    EXPECT_EQ(s->user_id, "13800000000");
    EXPECT_TRUE(byText("2026年05月13日"));
    // The card keeps the days in the order they were sent, 14 before 13, unlike the start date on
    // the tile.
    EXPECT_TRUE(byText("14 13"));
    tapOn(byText("联系游客"));
    ASSERT_TRUE(s->phoneCallWebView);
    // Dialling is done by loading a tel: address into a web view, so its navigation log shows
    // which number was called.
    EXPECT_EQ(s->phoneCallWebView->navigationLog().back().url, "tel:13800000000");
    advance(1);
    // Calling closes the card by itself, which is why the same guest is selected again further
    // down.
    EXPECT_FALSE(s->detailedView);

    // The guest whose last day was yesterday gets a card without the itinerary button. A touch
    // outside closes it before the next one is opened.
    s->didSelectItemAtIndexPath(*s->collectionView, IndexPath{0, 1});
    advance(1);
    EXPECT_FALSE(byText("制定行程"));
    s->touchesBegan({5, 5});
    advance(1);

    s->didSelectItemAtIndexPath(*s->collectionView, IndexPath{0, 0});
    advance(1);
    tapOn(byText("制定行程"));
    auto m = std::dynamic_pointer_cast<YTGuideMakeTravelViewController>(nav->topViewController());
    ASSERT_TRUE(m);
    // The guest's whole record goes to the itinerary page, which needs its uid and email for
    // sending.
    EXPECT_EQ(m->dataDic["email"].stringValue(), "a@example.com");
}

// Each service of the card: its picture at x 20, its count 5 to its right at
// y 30, its days ending the block; the note's picture and text, no rule under it.
TEST_F(EarlierGuests, TheCardsServicesStandWhereTheirPicturesAndCountsBelong) {
    // All three services are booked so that every block appears. The pick-up days fall in two
    // months, and its count of 3 differs from the 2 walkers and 1 car guest, so a block showing
    // another's count would be noticed.
    Value g = guest("庚", "20260601,20260602", "0", "20260603");
    g.set("serve_pp_date", "20260604,20260710");
    g.set("pp_num", "3");
    server->scriptJson("/personal/getguests", ok(Value::array({g})));
    auto s = open<YTGuideGuestViewController>("YTGuideGuestViewController");
    idle();
    s->didSelectItemAtIndexPath(*s->collectionView, IndexPath{0, 0});
    advance(1);
    settle();
    shot("earlier_guest_card_services");
    // The backdrop is its picture alone, dimming the screen once.
    ASSERT_TRUE(s->detailedView);
    // The front of the subview list is the bottom of the stack, so this is what lies behind
    // everything else on the card.
    auto backdrop = std::dynamic_pointer_cast<ImageView>(s->detailedView->subviews().front());
    ASSERT_TRUE(backdrop && backdrop->image());
    EXPECT_EQ(backdrop->frame(), s->view()->bounds());
    EXPECT_EQ(backdrop->backgroundColor(), std::nullopt);
    struct Case {
        ViewPtr block;
        TableViewPtr table;
        std::string picture;
        Rect pictureFrame;
        std::string count;
    };
    // In the order the blocks stand on the card. Walking and car count people, while the pick-up
    // counts times, so its text ends differently. Its picture is also wider, 56 against 45, which
    // moves its count to the right.
    const std::vector<Case> cases = {
        {s->tubuView, s->tubuTableView, "x9_icon11", {20, 17, 45, 33}, "共2人"},
        {s->daicheView, s->daicheTableView, "x9_icon12", {20, 18, 45, 32}, "共1人"},
        {s->jiejiView, s->jiejiTableView, "x9_icon13", {20, 18, 56, 32}, "共3次"},
    };
    // Everything on the right is measured from this width: a day table 120 wide with a margin of
    // 20 starts at pw - 140, so at 160 if the card were 300 wide.
    const double pw = s->orderDetailsView->W();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        ASSERT_TRUE(c.block && c.table);
        auto picture = findId(c.block, c.picture);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->frame(), c.pictureFrame);
        auto count = std::dynamic_pointer_cast<Label>(findText(c.block, c.count));
        ASSERT_TRUE(count);
        // 5 right of its picture at y 30, 20 high, reaching no further than
        // the day table (its width and size: AServiceCountShrinksToItsRoom…).
        const double countX = c.pictureFrame.maxX() + 5;
        // 20 + 45 + 5 puts the first two counts at x 70, and 20 + 56 + 5 puts the pick-up's at 81.
        EXPECT_EQ(count->frame().origin, (Point{countX, 30}));
        EXPECT_EQ(count->frame().height(), 20);
        EXPECT_GT(count->frame().width(), 0);
        // The count must stop where the day table begins, and the font shrinks to fit that room.
        EXPECT_LE(count->frame().maxX(), pw - 20 - 120);
        EXPECT_EQ(count->font.size, 14);
        EXPECT_TRUE(count->adjustsFontSizeToFitWidth);
        EXPECT_EQ(count->textColor, Color::rgb(31, 132, 223));
        EXPECT_EQ(c.table->frame().minX(), pw - 20 - 120);
        EXPECT_EQ(c.table->frame().width(), 120);
        EXPECT_EQ(c.table->frame().minY(), 10);
        // The block ends where its days end, nothing under them.
        EXPECT_EQ(c.block->frame().height(), c.table->frame().maxY());
    }
    // Each block starts exactly where the one above it ends, so a block that grows with its days
    // pushes the rest down.
    EXPECT_EQ(s->daicheView->frame().minY(), s->tubuView->frame().maxY());
    EXPECT_EQ(s->jiejiView->frame().minY(), s->daicheView->frame().maxY());
    EXPECT_EQ(s->beizhuView->frame().minY(), s->jiejiView->frame().maxY());
    auto note = findId(s->beizhuView, "pay_icon5");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->frame(), (Rect{20, 10, 46, 41}));
    // guest() leaves the remark empty, and the card then shows this text in its place.
    auto remark = findText(s->beizhuView, "暂无消息");
    ASSERT_TRUE(remark);
    EXPECT_EQ(remark->frame().minX(), pw - 20 - 120);
    EXPECT_EQ(remark->frame().minY(), 20);
    EXPECT_EQ(s->beizhuView->frame().height(), 60);
    // Only the picture and the text: no rule the card does not draw.
    EXPECT_EQ(s->beizhuView->subviews().size(), 2u);
    // The order's rows: its number 25 high, the others 20, the booking block under the e-mail.
    auto number = findText(s->scrollView, "G庚");
    auto email = findText(s->scrollView, "a@example.com");
    ASSERT_TRUE(number && email);
    EXPECT_EQ(number->frame().height(), 25);
    // Two rows of 20 lie between the number and the e-mail, which gives the 40.
    EXPECT_EQ(email->frame().minY(), number->frame().maxY() + 40);
    EXPECT_EQ(s->orderDetailsView->frame().minY(), email->frame().maxY());
}

TEST_F(EarlierGuests, TheCardBreaksALongEmailWithoutAddingAHyphen) {
    installDefaultTextMeasurer();  // the card is laid out in the fonts it is drawn with
    // There is no space in the address, so a line break has to fall inside a word, where a text
    // layout may add a hyphen of its own.
    const std::string email = "guest.traveller@example.com";
    Value g = guest("戊", "20260601", "0");
    g.set("email", email);
    server->scriptJson("/personal/getguests", ok(Value::array({g})));
    auto s = open<YTGuideGuestViewController>("YTGuideGuestViewController");
    idle();
    s->didSelectItemAtIndexPath(*s->collectionView, IndexPath{0, 0});
    advance(1);
    auto shown = std::dynamic_pointer_cast<Label>(byText(email));
    ASSERT_TRUE(shown);
    shot("earlier_guest_card_email");
    // Drawn, it is the address cut where the column ends: the longest start
    // that fits on the first line, the rest on the next, nothing added.
    PangoTextMeasurer m;
    // Starts from the full 27 characters and steps back until the start fits the label's width.
    // Going byte by byte is fine because the address is plain ASCII.
    size_t cut = email.size();
    while (cut > 1 && m.measure(email.substr(0, cut), shown->font, 0, 1, 0, false).width > shown->W()) --cut;
    // If the whole address fitted on one line there would be no break to compare.
    ASSERT_LT(cut, email.size());
    // The same size, font, colour and alignment, with the break written into the text. The only
    // thing left that can differ is how the line was broken.
    auto split = std::make_shared<Label>(shown->bounds());
    split->font = shown->font;
    split->textColor = shown->textColor;
    split->textAlignment = shown->textAlignment;
    split->numberOfLines = 0;
    split->setText(email.substr(0, cut) + "\n" + email.substr(cut));
    auto drawn = renderViewTree(*shown, shown->bounds().size, 2);
    auto expected = renderViewTree(*split, split->bounds().size, 2);
    ASSERT_TRUE(drawn && expected);
    // Both are drawn at scale 2 and must match pixel for pixel. Comparing inside EXPECT_TRUE keeps
    // a mismatch from printing two whole images.
    EXPECT_TRUE(drawn->rgba() == expected->rgba());
    // The measurer is set for the whole process, so it is taken out again for the tests that
    // follow.
    setTextMeasurer(nullptr);
}

TEST_F(EarlierGuests, AGuestsNumberThatIsNotANumberIsNotDialled) {
    Value g = guest("丁", "20260601", "0");
    // Holds a space, a semicolon and letters, none of which may reach a tel: address.
    g.set("user_id", "138 0000;tel");
    server->scriptJson("/personal/getguests", ok(Value::array({g})));
    auto s = open<YTGuideGuestViewController>("YTGuideGuestViewController");
    idle();
    s->didSelectItemAtIndexPath(*s->collectionView, IndexPath{0, 0});
    advance(1);
    tapOn(byText("联系游客"));
    EXPECT_TRUE(toastShows("电话号码无效"));
    // Either the web view was never made or it loaded nothing; both mean that no call was placed.
    EXPECT_TRUE(!s->phoneCallWebView || s->phoneCallWebView->navigationLog().empty());
}

TEST_F(EarlierGuests, AnEmptyListSaysSoAndALapsedLoadIsRepeatedOnce) {
    server->scriptSequence("/personal/getguests", {failure("0107", "登录已失效"), answer(Value::array())});
    open<YTGuideGuestViewController>("YTGuideGuestViewController");
    // The list has to fail and the login has to answer before the repeat can go out, hence the
    // second round.
    idle();
    idle();
    // The full list of paths in order: one login, one repeat and nothing after it.
    EXPECT_EQ(paths(), (std::vector<std::string>{"/personal/getguests", "/login", "/personal/getguests"}));
    EXPECT_TRUE(byText("暂无数据"));
}

TEST_F(EarlierGuests, TheItineraryMessageIsSentBetween50And1000UnitsWithoutSplittingAPair) {
    // Refused by the server, so the screen stays for the next case.
    server->scriptJson("/hx/upTravel", fail("0001", "稍后再试"));
    auto m = open<YTGuideMakeTravelViewController>(
        "YTGuideMakeTravelViewController", Value::object({{"dataDic", Value::object({{"uid", "5001"}, {"email", "a@example.com"}})}}));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->txtLab->text(), YTGuideMakeTravelViewController::kSample);
    struct Case {
        std::string text;
        bool sent;
    };
    // The limit counts UTF-16 units. 49 letters are refused; 50 spaces pass, so blanks count and
    // are not trimmed; 48 letters and a pair make 50 and pass; 49 Chinese characters are refused
    // although they take 147 bytes.
    const std::vector<Case> cases = {{std::string(49, 'a'), false},
                                     {std::string(50, ' '), true},
                                     {std::string(48, 'a') + "😀", true},  // a pair counts two
                                     {repeatText("行", 49), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        server->clear();
        m->txtView->setText(c.text);
        // The text is set from code here, so the test itself reports the change that typing would
        // report. That call hides the sample and applies the upper limit.
        m->textViewDidChange(*m->txtView);
        EXPECT_EQ(m->txtLab->text(), "");
        tapOn(byText("提交"));
        idle();
        const auto reqs = server->requestsTo("/hx/upTravel");
        EXPECT_EQ(reqs.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(argsOf(reqs[0]), Value::object({{"m_uid", "5001"}, {"email", "a@example.com"}, {"msg", c.text}}));
        } else {
            EXPECT_TRUE(toastShows("行程内容必须多余50字！"));
        }
        // Long enough for a sent message to have closed the page, which shows that a refused one
        // leaves it open. It also keeps this case's toast away from the next.
        advance(2);
        EXPECT_EQ(top(), "YTGuideMakeTravelViewController");
    }
    // Over 1000 units the text is cut to 1000, never inside a pair.
    m->txtView->setText(std::string(999, 'a') + "😀b");
    m->textViewDidChange(*m->txtView);
    EXPECT_EQ(m->txtView->text(), std::string(999, 'a'));
    advance(0.5);
    EXPECT_TRUE(toastShows("行程内容不能超过1000字"));
    // Exactly 1000 is still allowed and stays as it is.
    m->txtView->setText(std::string(1000, 'a'));
    m->textViewDidChange(*m->txtView);
    EXPECT_EQ(utf16Length(m->txtView->text()), 1000u);
    // Emptying the text brings the sample back.
    m->txtView->setText("");
    m->textViewDidChange(*m->txtView);
    EXPECT_EQ(m->txtLab->text(), YTGuideMakeTravelViewController::kSample);
}

// The message page: the picture frame alone around the text, the sample over
// it, "提交" 40 under the frame.
TEST_F(EarlierGuests, TheItineraryPageIsTheFramePictureTheTextAndTheButton) {
    auto m = open<YTGuideMakeTravelViewController>("YTGuideMakeTravelViewController",
                                                   Value::object({{"dataDic", guest("甲", "20260601", "0")}}));
    ASSERT_TRUE(m);
    shot("earlier_make_travel");
    const double w = m->view()->W();
    auto frame = std::dynamic_pointer_cast<ImageView>(findId(m->scrollView, "comp_3"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->frame(), (Rect{10, 10, w - 20, 300}));
    EXPECT_TRUE(frame->image());
    // The picture draws the frame: nothing is drawn over or under it.
    EXPECT_EQ(frame->borderWidth(), 0);
    EXPECT_EQ(frame->cornerRadius(), 0);
    EXPECT_EQ(frame->backgroundColor(), std::nullopt);
    // Inset by 10 on each side of the frame picture: w - 20 less 20 is w - 40, and 300 less 20 is
    // 280.
    EXPECT_EQ(m->txtView->frame(), (Rect{10, 10, w - 40, 280}));
    EXPECT_EQ(m->txtLab->frame().origin, (Point{15, 5}));
    auto submit = findText(m->scrollView, "提交");
    ASSERT_TRUE(submit);
    // The frame ends at 10 + 300 = 310, and 40 more gives 350. The button's 50 and a margin of 20
    // then make the content height of 420.
    EXPECT_EQ(submit->frame(), (Rect{10, 350, w - 20, 50}));
    EXPECT_EQ(m->scrollView->contentSize().height, 420);
}

TEST_F(EarlierGuests, TheScrollAreaEndsAtTheKeyboardWhileItIsUp) {
    auto m = open<YTGuideMakeTravelViewController>(
        "YTGuideMakeTravelViewController", Value::object({{"dataDic", Value::object({{"uid", "5001"}, {"email", "e"}})}}));
    const double h = m->view()->bounds().height();
    EXPECT_EQ(m->scrollView->frame().maxY(), h);
    tapOn(m->txtView);
    settle();
    EXPECT_TRUE(m->txtView->isFirstResponder());
    // The area is shortened by the keyboard's height, so the end of the page can still be scrolled
    // into view.
    EXPECT_EQ(m->scrollView->frame().maxY(), h - Keyboard::kHeight);
    // A tap outside the text puts the keyboard away and the area reaches the bottom again.
    auto r = driver().tapAt({m->view()->bounds().width() / 2, h - 20});
    ASSERT_TRUE(r.ok) << r.error;
    settle();
    EXPECT_FALSE(m->txtView->isFirstResponder());
    EXPECT_EQ(m->scrollView->frame().maxY(), h);
}

TEST_F(EarlierGuests, ASentItineraryClosesTheScreenASecondLaterAndAFailureKeepsTheText) {
    // The first submit uses up the failure. The second takes the lapse and then, after the login,
    // the success, which makes three requests from two taps.
    server->scriptSequence("/hx/upTravel", {failure("0001", "发送失败"), failure("0107", "登录已失效"), answer(Value(""))});
    // A plain screen underneath, so that closing the itinerary page has a known screen to return
    // to.
    push(std::make_shared<YTBaseViewController>());
    auto m = open<YTGuideMakeTravelViewController>(
        "YTGuideMakeTravelViewController", Value::object({{"dataDic", Value::object({{"uid", "5001"}, {"email", "e"}})}}));
    const std::string text = repeatText("景", 60);
    // Pasted through the driver, so the change reaches the page as a user's input would. 60
    // characters are safely above the minimum of 50.
    ASSERT_TRUE(driver().paste(text, m->txtView).ok);
    tapOn(byText("提交"));
    idle();
    advance(0.5);
    EXPECT_TRUE(toastShows("发送失败"));
    // After a failure the text stays, so the guide can submit it again without typing it anew.
    EXPECT_EQ(m->txtView->text(), text);
    advance(2);
    tapOn(byText("提交"));
    idle();
    idle();
    EXPECT_EQ(server->requestsTo("/hx/upTravel").size(), 3u);
    advance(0.5);
    EXPECT_TRUE(toastShows("提交成功"));
    // Half a second after the success the page is still there with its toast; a further second
    // takes it past the delay and it closes.
    EXPECT_EQ(top(), "YTGuideMakeTravelViewController");
    advance(1);
    settle();
    EXPECT_EQ(top(), "YTBaseViewController");
}

class EarlierLinePage : public earliertest::EarlierOrdersTest {};

TEST_F(EarlierLinePage, ThePayBarShowsOnlyForAnOrderToPay) {
    server->script("/seline/detail", {200, {}, "<html>订单</html>", "text/html"});
    for (const char* state : {"0", "1", ""}) {
        SCOPED_TRACE(state);
        Value in = Value::object({{"dataDic", Value::object({{"id", "L 9"}, {"cny_money", "1999.00"}, {"game_id", "3"}})}});
        // For the empty state the key is left out altogether, so this row covers an order that
        // arrives without a state.
        if (*state) in.set("stactStr", state);
        auto p = open<YTOrderDetailsThreeViewController>("YTOrderDetailsThreeViewController", in);
        ASSERT_TRUE(p);
        EXPECT_EQ(bool(byId("payBar")), std::string(state) == "0");
        // The web view gives up 60 at the bottom for the pay bar and otherwise reaches the end of
        // the screen.
        EXPECT_EQ(p->webView->frame().maxY(), p->view()->bounds().height() - (std::string(state) == "0" ? 60 : 0));
        if (std::string(state) == "0") {
            EXPECT_TRUE(byText("合计：￥1999.00"));
            tapOn(byText("立即支付"));
            // Paying here opens a payment screen of its own instead of sliding in a panel.
            EXPECT_EQ(top(), "YTChoicePaymentViewController");
        }
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
    // The order id goes into the address percent-encoded, so the space in "L 9" becomes %20.
    EXPECT_EQ(YTOrderDetailsThreeViewController::pageAddress(Value::object({{"id", "L 9"}})),
              "http://" + server->hostPort() + "/seline/detail?orderid=L%209");
}

TEST_F(EarlierLinePage, BridgeCommandsAreObeyedOnlyFromTheServersPages) {
    server->script("/seline/detail", {200, {}, "<html>订单</html>", "text/html"});
    server->scriptSequence("/enjoy/getGameByID",
                           {failure("0107", "登录已失效"),
                            answer(Value::object({{"id", "3"}, {"userID", "1001"}, {"name", "东京经典一日游"}}))});
    auto p = open<YTOrderDetailsThreeViewController>(
        "YTOrderDetailsThreeViewController", Value::object({{"dataDic", Value::object({{"id", "L9"}, {"game_id", "3"}})}}));
    idle();
    // The commands below are judged by the page the web view is showing, so the order page must
    // have loaded first.
    ASSERT_EQ(p->webView->currentURL(), server->url("/seline/detail?orderid=L9"));
    struct Case {
        std::string address;
        bool allowed;
        size_t scripts;
    };
    // The script count adds up over the rows. Only the first command runs a script; the one
    // without the "?/?" part, the toast and the unknown name add none. A bridge address is never
    // followed as a page, while an ordinary address of the server is.
    const std::vector<Case> cases = {{"objc://getSession?/?x", false, 1},
                                     {"objc://getSession", false, 1},
                                     {"objc://showToast?/?hi", false, 1},
                                     {"objc://nothing?/?", false, 1},
                                     {server->url("/other"), true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto r = driver().navigateWeb(c.address);
        EXPECT_EQ(r.allowed, c.allowed);
        EXPECT_EQ(p->webView->evaluatedScripts().size(), c.scripts);
    }
    // Searching back from position 0 can match only at the start, so this checks that the script
    // begins with the call.
    EXPECT_EQ(p->webView->evaluatedScripts()[0].rfind("setSession('", 0), 0u);
    idle();
    // The featured line opens after the re-login's repeat.
    p->webView->loadRequest(server->url("/seline/detail?orderid=L9"));
    idle();
    driver().navigateWeb("objc://goToNext?/?");
    idle();
    // A second round for the login and the repeat after the lapsed first answer.
    idle();
    settle();
    auto reqs = server->requestsTo("/enjoy/getGameByID");
    ASSERT_EQ(reqs.size(), 2u);
    // The line is looked up by the order's game_id, and the repeat must carry it as well.
    EXPECT_EQ(argsOf(reqs[1])["gameID"].stringValue(), "3");
    EXPECT_TRUE(reqs[1].queryParam("agent").empty());
    auto line = std::dynamic_pointer_cast<YTChoiceDetailViewController>(nav->topViewController());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->dataDic["id"].stringValue(), "3");
}

TEST_F(EarlierLinePage, APageFromAnotherHostGetsNoSessionEvenAfterARedirect) {
    // The same test server under the name localhost: the port is equal and only the host differs
    // from the order page's address.
    const std::string foreign = "http://localhost:" + std::to_string(server->port()) + "/elsewhere";
    server->script("/elsewhere", {200, {}, "<html>x</html>", "text/html"});
    // The order page of our server sends the web view on to another host.
    server->script("/seline/detail", {302, {{"Location", foreign}}, ""});
    auto p = open<YTOrderDetailsThreeViewController>("YTOrderDetailsThreeViewController",
                                                     Value::object({{"dataDic", Value::object({{"id", "L9"}})}}));
    idle();
    settle();
    // The web view now reports the address it was sent to. The bridge has to go by this one, not
    // by the address the page asked for.
    ASSERT_EQ(p->webView->currentURL(), foreign);
    auto r = driver().navigateWeb("objc://getSession?/?");
    EXPECT_FALSE(r.allowed);
    // The command is swallowed like any other bridge address, but no script runs, so the session
    // does not reach the foreign page.
    EXPECT_TRUE(p->webView->evaluatedScripts().empty());
    driver().navigateWeb("objc://goToNext?/?");
    idle();
    EXPECT_TRUE(server->requestsTo("/enjoy/getGameByID").empty());
}

}  // namespace
