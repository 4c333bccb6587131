// The first guide centre: the menu's rows and its policy gate, the services
// rule and save, the fixed policy pages, payout binding (WeChat, Alipay).

#include <algorithm>

#include "app/AppDelegate.h"
#include "earlier/ScreenRegistry.h"
#include "earlier/guide/EarlierGuideFixture.h"
#include "earlier/booking/YTFigureDetailsViewController.h"
#include "earlier/guide_centre/RegisteredSteps.h"
#include "earlier/guide_centre/YTGuidePayViewController.h"
#include "earlier/guide_centre/YTGuideProvideViewController.h"
#include "earlier/guide_centre/YTGuideUnsubscribeuideViewController.h"
#include "earlier/guide_centre/YTGuideViewController.h"
#include "earlier/guide_centre/YTGuideZhiFuBaoTwoViewController.h"
#include "earlier/guide_centre/YTGuideZhiFuBaoViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageCodec.h"
#include "platform/services/ServiceSheet.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PangoTextMeasurer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/Window.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace {

// Drives the guide centre's screens as a person would and checks what they show, store and send. A
// typical test puts account fields or services in the signed-in state, opens a screen by name,
// scripts the server's answers and presses views. It then lets pending work run with idle, settle
// or advance before it reads toasts, recorded requests or the top of the stack. That order
// matters: answers must be scripted before the tap that asks for them, and requests are read after
// idle. Tests that loop over cases sign in again or pop to the root so that one case does not leak
// into the next.
class FirstGuideCentre : public earliertest::EarlierGuideTest {
protected:
    // Patches field by field, so the rest of the signed-in user, such as uid, stays as signIn left
    // it.
    void storeUser(std::initializer_list<std::pair<const char*, Value>> fields) {
        for (auto& [k, v] : fields) net::SignedInState::patchUser(k, v);
    }
    // Pairs values with the screen's keys by position. A shorter list leaves the later keys out
    // altogether: five values set tp_run to perroom and the other nine services are absent, not
    // "0".
    void storeServices(const std::vector<std::string>& values) {
        Value s = Value::object();
        const auto& keys = earlier::YTGuideProvideViewController::keys();
        for (size_t i = 0; i < values.size() && i < keys.size(); ++i) s.set(keys[i], values[i]);
        net::SignedInState::storeServices(s);
    }
    // Plays WeChat's return by posting the notification the payout page listens to. idle then runs
    // any request the page starts in reply.
    void answerWeChat(int errCode, const std::string& code, const std::string& state) {
        NotificationCenter::defaultCenter().post(
            "weixinshouquan",
            Value::object({{"AuthResp", Value::object({{"kind", "auth"}, {"errCode", errCode}, {"code", code}, {"state", state}})}}));
        idle();
    }
};

// The policy row opens its screen when "changes" contains "B" or is absent. An empty string counts
// as present without "B", so it gets the toast, unlike a missing field.
TEST_F(FirstGuideCentre, MenuRowsOpenTheirScreensAndThePolicyGateReadsChanges) {
    struct Case {
        const char* changes;  // nullptr: no "changes" at all
        int64_t row;
        const char* opens;
    };
    using Menu = earlier::YTGuideViewController;
    const Case cases[] = {
        {"AB", Menu::kPolicyRow, "YTGuideUnsubscribeuideViewController"},
        {"", Menu::kPolicyRow, "toast 亲,你已设置过退订政策,不能再设置了"},
        {"A", Menu::kPolicyRow, "toast 亲,你已设置过退订政策,不能再设置了"},
        {nullptr, Menu::kPolicyRow, "YTGuideUnsubscribeuideViewController"},
        {"A", Menu::kScheduleRow, "YTGuideTripViewController"},
        {"A", Menu::kProvideRow, "YTGuideProvideViewController"},
        {"A", Menu::kPayRow, "YTGuidePayViewController"},
        {"A", Menu::kOrdersRow, "YTGuidOrderTwoViewController"},
    };
    // The rows lead to screens of other areas as well, which have to be registered before a row
    // can open them by class name.
    earlier::registerScreens();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.changes ? c.changes : "(none)") + " " + std::to_string(c.row));
        // A fresh log-in drops the "changes" of the case before. Without it the case with no field
        // would still see "A" and get the toast.
        signIn("42");
        if (c.changes) storeUser({{"changes", c.changes}});
        auto menu = open<earlier::YTGuideViewController>("YTGuideViewController");
        ASSERT_TRUE(menu);
        ASSERT_TRUE(press(menu->scrollView->viewWithTag(c.row)));
        settle();
        // Folds the outcome into one string: the class name of the screen that opened, or the
        // toast if the menu is still on top, or "nothing" if neither happened.
        std::string out = top()->className();
        if (out == "YTGuideViewController") {
            auto t = toasts();
            out = t.empty() ? "nothing" : "toast " + t.back();
        }
        EXPECT_EQ(out, c.opens);
        toastsGone();
        // Going back to the root gives the next case a new menu on a plain stack.
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// The class name alone does not show the mode. The requests do: the trip list is asked for and the
// ordinary order list is not.
TEST_F(FirstGuideCentre, ItineraryRowOpensTheOrderListInItsTripMode) {
    earlier::registerScreens();
    auto menu = open<earlier::YTGuideViewController>("YTGuideViewController");
    ASSERT_TRUE(menu && press(menu->scrollView->viewWithTag(earlier::YTGuideViewController::kTripRow)));
    settle();
    // The list request goes out once the screen is up, so it is recorded only after this further
    // run of the queue.
    idle();
    EXPECT_EQ(top()->className(), "YTGuidOrderViewController");
    EXPECT_FALSE(sent("/order/guide/travel/list").empty());
    EXPECT_TRUE(sent("/order/guide/list").empty());
}

TEST_F(FirstGuideCentre, AScreenOfAnotherAreaThatIsNotThereOpensNothing) {
    auto menu = open<earlier::YTGuideViewController>("YTGuideViewController");
    ASSERT_TRUE(menu);
    // An unknown name makes pushRegistered return false and leaves the stack alone, so a menu row
    // can point at a screen that is not registered without any failure.
    EXPECT_FALSE(earlier::pushRegistered(*menu, "NoSuchEarlierScreen"));
    settle();
    EXPECT_EQ(top(), menu);
}

// The header picture gives both screens their band: the words end 102 points
// short of its right edge, where the picture's own drawing is.
TEST_F(FirstGuideCentre, BothHeadersShowTheirPictureAndTheWordsBandBesideIt) {
    struct Case {
        const char* screen;
        double left;
        int lines;
    };
    const Case cases[] = {{"YTGuideViewController", 0, 1}, {"YTGuideUnsubscribeuideViewController", 10, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        auto screen = open<ViewController>(c.screen);
        ASSERT_TRUE(screen);
        // The band is found by its id and the header through its superview, which also proves that
        // the words lie inside the picture view.
        auto band = std::dynamic_pointer_cast<Label>(driver.find(ViewQuery::id("headerBand")));
        ASSERT_TRUE(band);
        auto header = std::dynamic_pointer_cast<ImageView>(band->superview());
        ASSERT_TRUE(header);
        const double W = screen->view()->W();
        EXPECT_EQ(header->frame(), (Rect{20, 64 + 10, W - 40, 120}));
        ASSERT_TRUE(header->image());
        // An image that is not null is not enough, because a name without a picture can yield a
        // placeholder.
        EXPECT_FALSE(isPlaceholderImage(header->image()));
        EXPECT_FALSE(header->backgroundColor().has_value());
        // On a view 375 wide the header is 335 wide. The menu's band is then 335 - 102 - 0 = 233
        // wide, and the policy page's, starting at 10, is 223; both end at 233.
        EXPECT_EQ(band->frame(), (Rect{c.left, 10, W - 40 - 102 - c.left, 60}));
        EXPECT_EQ(band->numberOfLines, c.lines);
        // The words fit their band.
        EXPECT_LE(band->sizeThatFits({band->W(), 2000}).height, band->H());
        shot(std::string("header_") + c.screen);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(FirstGuideCentre, EachMenuRowShowsItsOwnPicture) {
    using Menu = earlier::YTGuideViewController;
    auto menu = open<Menu>("YTGuideViewController");
    ASSERT_TRUE(menu);
    // Pairs each row's tag with the picture name it must show, so two swapped icons fail even
    // though both pictures exist.
    const std::pair<int64_t, const char*> rows[] = {{Menu::kTripRow, "ico_zdxc"},   {Menu::kScheduleRow, "x9_icon6"},
                                                    {Menu::kProvideRow, "x9_icon7"}, {Menu::kPolicyRow, "x9_icon8"},
                                                    {Menu::kOrdersRow, "x9_icon9"},  {Menu::kPayRow, "zhifubao"}};
    std::vector<ImagePtr> seen;
    for (const auto& [tag, picture] : rows) {
        SCOPED_TRACE(picture);
        auto row = menu->scrollView->viewWithTag(tag);
        ASSERT_TRUE(row);
        // Every row uses the same inner tag for its icon, so the search has to start from the row
        // and not from the page.
        auto icon = row->viewWithTagAs<ImageView>(3701);
        ASSERT_TRUE(icon);
        ASSERT_TRUE(icon->image());
        EXPECT_FALSE(isPlaceholderImage(icon->image()));
        // The two image handles are compared, which works because asking for the same name again
        // gives the same loaded image.
        EXPECT_EQ(icon->image(), imageNamed(picture));
        // Shown at its own size in the 30-point spot, with nothing over it.
        EXPECT_EQ(icon->image()->size(), (Size{30, 30}));
        EXPECT_TRUE(icon->subviews().empty());
        // No earlier row may have shown this picture; together with the size check after the loop
        // this gives six different pictures.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), icon->image()), 0);
        seen.push_back(icon->image());
    }
    EXPECT_EQ(seen.size(), 6u);
    shot("menu");
}

TEST_F(FirstGuideCentre, PolicyRulesAreSizedToTheBoldTextAndTheBoxEndsFortyBelow) {
    // Measured as the program measures, by the same layout the drawing uses,
    // so that the picture shows whether a rule is cut.
    struct DrawnMeasure {
        DrawnMeasure() { setTextMeasurer(std::make_shared<PangoTextMeasurer>()); }
        ~DrawnMeasure() { setTextMeasurer(nullptr); }
    } measure;
    // A stored "3" makes the page open on policy 3, and three turns to the right then show 3, 2
    // and 1.
    storeUser({{"back_order", "3"}});
    auto page = open<earlier::YTGuideUnsubscribeuideViewController>("YTGuideUnsubscribeuideViewController");
    ASSERT_TRUE(page);
    // Indexed by policy id. Ids run from 1 to 3, so slot 0 is just filler.
    const char* pictures[4] = {"", "x9_i4", "x9_i3", "x9_i2"};
    for (int turn = 0; turn < 3; ++turn) {
        const int id = page->dangciIndex;
        SCOPED_TRACE(id);
        auto rules = page->neirongLab;
        auto box = rules->superview();
        ASSERT_TRUE(box);
        // The rules have a margin of 10 on each side of the box.
        const double inner = box->W() - 20;
        // The height is worked out with the bold face at 12 points in the same inner width. The
        // generous 2000 is only a ceiling that lets the text take as many lines as it needs.
        const Size bold = YTBaseViewController::labelAutoCalculateRectWith(
            earlier::YTGuideUnsubscribeuideViewController::rulesOf(id), Font::boldSystem(12), {inner, 2000});
        EXPECT_EQ(rules->frame(), (Rect{10, 50, inner, bold.height}));
        // If the rules are 100 high they end at 50 + 100 = 150 and the box at 190. The note below
        // then starts at 190 - 30 = 160 and ends at 180, clear of the rules.
        EXPECT_EQ(box->H(), rules->endY() + 40);
        // The drawn face needs no more room than the bold measure gives.
        EXPECT_LE(rules->sizeThatFits({inner, 2000}).height, rules->H());
        auto note = driver.find(ViewQuery::text("(旅行者时间取消预定日期以北京时间为准)"));
        ASSERT_TRUE(note);
        EXPECT_EQ(note->frame(), (Rect{0, box->H() - 30, box->W(), 20}));
        EXPECT_GE(note->Y(), rules->endY());

        // The policy picture alone: no disc, no words behind or over it.
        auto picture = page->dangciImgView;
        EXPECT_EQ(picture->image(), imageNamed(pictures[id]));
        EXPECT_FALSE(isPlaceholderImage(picture->image()));
        EXPECT_FALSE(picture->backgroundColor().has_value());
        EXPECT_EQ(picture->cornerRadius(), 0);
        EXPECT_TRUE(picture->subviews().empty());

        // The check is its picture alone too.
        const bool on = id == 3;
        EXPECT_EQ(page->choiceBtn->backgroundImageForState(StateNormal), imageNamed(on ? "x9_icon1" : "x9_icon2"));
        EXPECT_FALSE(isPlaceholderImage(page->choiceBtn->backgroundImageForState(StateNormal)));
        EXPECT_EQ(page->choiceBtn->currentTitle(), "");
        EXPECT_FALSE(page->choiceBtn->backgroundColor().has_value());
        shot("policy_page_" + std::to_string(id));
        // The check may lie below the visible part, so it is scrolled into view before the second
        // picture is taken.
        reveal(page->choiceBtn);
        shot("policy_check_" + std::to_string(id));
        ASSERT_TRUE(press(page->rightBtn));
    }
}

// Every picture the menu and the policy pages ask for is in the resources.
TEST_F(FirstGuideCentre, NoPictureOfTheMenuOrThePolicyPagesIsMissing) {
    // Starting with an empty cache makes these screens look their pictures up again, whatever
    // earlier tests loaded.
    clearImageCache();
    ASSERT_TRUE(open<earlier::YTGuideViewController>("YTGuideViewController"));
    auto page = open<earlier::YTGuideUnsubscribeuideViewController>("YTGuideUnsubscribeuideViewController");
    ASSERT_TRUE(page);
    // With no stored policy the page opens on 2, so three presses go through 1 and 3 and back to
    // 2, and every policy picture is asked for.
    for (int turn = 0; turn < 3; ++turn) ASSERT_TRUE(press(page->rightBtn));
    // The first visit had no stored policy and so an empty check. Opening again with one stored
    // also brings in the picture of the check turned on.
    storeUser({{"back_order", "2"}});
    ASSERT_TRUE(open<earlier::YTGuideUnsubscribeuideViewController>("YTGuideUnsubscribeuideViewController"));
    // Comparing with an empty list makes a failure print the missing names.
    EXPECT_EQ(missingImageNames(), std::vector<std::string>{});
}

TEST_F(FirstGuideCentre, TheFirstFourServicesKeepOneOn) {
    // Only the first of the four required services is on, so it is the one that may not be turned
    // off. The fifth value tests a stored number other than 0 and 1.
    storeServices({"1", "0", "0", "0", "2"});
    auto page = open<earlier::YTGuideProvideViewController>("YTGuideProvideViewController");
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->switchButton(0)->isSelected());
    EXPECT_TRUE(page->switchButton(4)->isSelected());  // "2" opens on
    // Each switch is its picture alone: the round check on, the empty ring off.
    for (int row : {0, 1}) {
        auto sw = page->switchButton(row);
        const auto picture = sw->backgroundImageForState(StateNormal);
        EXPECT_EQ(picture, imageNamed(row == 0 ? "x9_icon1" : "x9_icon2"));
        EXPECT_FALSE(isPlaceholderImage(picture));
        // The button is exactly as large as its picture, so the picture is not stretched.
        EXPECT_EQ(sw->frame().size, picture->size());
        EXPECT_EQ(sw->currentTitle(), "");
    }
    shot("provide");
    // This would leave none of the first four on, so the tap gives the toast and the switch stays
    // as it was.
    ASSERT_TRUE(press(page->switchButton(0)));
    EXPECT_EQ(lastToast(), "前面四种服务必须选择一种");
    EXPECT_TRUE(page->switchButton(0)->isSelected());
    toastsGone();
    // Order matters here: the second service goes on first, and after that the first may go off.
    ASSERT_TRUE(press(page->switchButton(1)));
    ASSERT_TRUE(press(page->switchButton(0)));
    EXPECT_FALSE(page->switchButton(0)->isSelected());
    ASSERT_TRUE(press(page->switchButton(13)));

    // The first save fails and the second succeeds, so one page shows both outcomes.
    server->scriptSequence("/personal/setservices", {{200, {}, failure("0009", "稍后再试")}, {200, {}, ok(Value("")).toJson()}});
    // A successful save is followed by a log-in that fetches the account again, so that answer has
    // to be ready too.
    server->scriptJson("/login", loginAnswer());
    ASSERT_TRUE(driver.tap(page->nav_rightBtn).ok);
    idle();
    EXPECT_EQ(lastToast(), "稍后再试");
    toastsGone();
    ASSERT_TRUE(driver.tap(page->nav_rightBtn).ok);
    idle();
    auto saves = sent("/personal/setservices");
    ASSERT_EQ(saves.size(), 2u);
    // A refused save leaves the page and its switches alone, so the second press sends exactly the
    // same values.
    EXPECT_EQ(plainText(saves[0]).toJson(), plainText(saves[1]).toJson());
    const Value args = plainText(saves[1]);
    EXPECT_EQ(args["tp_run"].stringValue(), "0");
    EXPECT_EQ(args["tp_car"].stringValue(), "1");
    // The stored "2" was not touched and goes back as "2", not turned into "1".
    EXPECT_EQ(args["perroom"].stringValue(), "2");
    EXPECT_EQ(args["proshop"].stringValue(), "1");
    EXPECT_EQ(saves[1].queryParam("agent"), agent());
    EXPECT_EQ(lastToast(), "设置成功");
    // One log-in for two saves: the refused save did not start one.
    EXPECT_EQ(sent("/login").size(), 1u);
    // The page stays for a moment with its success toast and then goes back by itself, without
    // saving again.
    advance(1);
    settle();
    EXPECT_EQ(top(), root);
    EXPECT_EQ(sent("/personal/setservices").size(), 2u);
}

// Each row names its service beside its picture, whole, clear of the switch:
// the first four as the booking pages call them, the rest as a guide's
// profile lists them for travellers.
TEST_F(FirstGuideCentre, EachServiceRowNamesItsServiceBesideItsPicture) {
    // Listed in switch order. The lookup below goes by index, so the order must match the keys.
    const char* names[14] = {"徒步向导",         "带车向导",         "徒步接机",
                             "带车接机",         "提供自住房源",     "代订当地酒店度假村",
                             "提供当地居民房源", "桑拿,SPA,按摩,皮肤护理,造型等场地推荐",
                             "提供免费游玩景点", "个人烹饪菜系",     "当地特色景点",
                             "代办外币兑换服务", "代办洗衣服务",     "代办购买商品服务"};
    // The profile's rows, every service on, in the same order.
    Value all = Value::object();
    for (const char* key : earlier::YTGuideProvideViewController::keys()) all.set(key, "1");
    // Turning every service on makes the profile list all fourteen rows, so index r means the same
    // service in both lists.
    const auto profile = YTFigureDetailsViewController::serviceRows(all, Value::object());
    ASSERT_EQ(profile.size(), 14u);

    storeServices({"1", "0", "0", "0", "1"});
    auto page = open<earlier::YTGuideProvideViewController>("YTGuideProvideViewController");
    ASSERT_TRUE(page);
    shot("provide_names_top");
    for (int r = 0; r < 14; ++r) {
        SCOPED_TRACE(r);
        auto sw = page->switchButton(r);
        ASSERT_TRUE(sw);
        auto row = sw->superview();
        ASSERT_TRUE(row);
        auto picture = row->viewWithTagAs<ImageView>(3800);
        auto name = row->viewWithTagAs<Label>(3802);
        ASSERT_TRUE(picture && name);
        EXPECT_EQ(name->text(), names[r]);
        // The first four take the booking pages' wording, which is why only rows from 4 on are
        // compared with the profile.
        if (r >= 4) EXPECT_EQ(name->text(), profile[size_t(r)].second);
        EXPECT_FALSE(isPlaceholderImage(picture->image()));
        // Whole: no line left out, nothing cut, inside its frame.
        const DrawnText drawn = drawnText(*name);
        EXPECT_FALSE(drawn.cut);
        EXPECT_LE(drawn.size.width, name->W());
        EXPECT_LE(drawn.size.height, name->H());
        EXPECT_EQ(drawn.font.size, 14);
        // Beside the picture's drawn image, short of the switch, inside the row.
        const double imageRight = picture->X() + (picture->W() + picture->image()->size().width) / 2;
        EXPECT_GE(name->X(), imageRight + 5);
        EXPECT_LE(name->frame().maxX(), sw->X() - 5);
        EXPECT_GE(name->Y(), 0);
        EXPECT_LE(name->frame().maxY(), row->H());
        EXPECT_FALSE(name->isHidden());
    }
    // The largest offset is the content height less the visible height, which brings the last rows
    // into the picture.
    page->scrollView->setContentOffset({0, page->scrollView->contentSize().height - page->scrollView->H()});
    settle();
    shot("provide_names_end");
}

TEST_F(FirstGuideCentre, EachSwitchTurnsItsOwnServiceAndTheSaveSendsEachUnderItsKey) {
    using Provide = earlier::YTGuideProvideViewController;
    // Ties a switch, by its position in the table, to the page's field and to the key in the
    // request. The member pointer lets one loop read every field, so wiring that crosses two
    // services shows up.
    struct Row {
        int64_t Provide::*state;
        const char* key;
    };
    const Row rows[14] = {{&Provide::tubuindex, "tp_run"},         {&Provide::daicheindex, "tp_car"},
                          {&Provide::jiejiindex, "pp_run"},        {&Provide::jieji_daicheIndex, "pp_car"},
                          {&Provide::fangyuanindex, "perroom"},    {&Provide::jiudianindex, "hotelroom"},
                          {&Provide::fangyuanindex2, "localroom"}, {&Provide::qitaindex, "arder"},
                          {&Provide::jingdianindex, "perarea"},    {&Provide::pengrenindex, "perfood"},
                          {&Provide::teseindex, "localarea"},      {&Provide::waibiindex, "money"},
                          {&Provide::xiyifuindex, "wash"},         {&Provide::shangpingindex, "proshop"}};
    // The last service starts at "3", a value no switch sets, to see that it survives a save.
    storeServices({"1", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "3"});
    auto page = open<Provide>("YTGuideProvideViewController");
    ASSERT_TRUE(page);
    // Takes all fourteen states in table order, so a whole snapshot can be compared after each
    // tap.
    auto states = [&] {
        std::vector<int64_t> out;
        for (const auto& r : rows) out.push_back((*page).*(r.state));
        return out;
    };
    EXPECT_EQ(states(), (std::vector<int64_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}));
    // A tap on a switch turns its own service and no other.
    for (int r = 1; r < 13; ++r) {
        SCOPED_TRACE(rows[r].key);
        auto expected = states();
        // Exactly one slot of the snapshot may change. If switch 4 moved the field of row 6, the
        // comparison would fail at both places.
        expected[size_t(r)] = 1;
        ASSERT_TRUE(press(page->switchButton(r)));
        EXPECT_EQ(states(), expected);
        EXPECT_TRUE(page->switchButton(r)->isSelected());
    }
    // With another of the first four on, the first may go off.
    ASSERT_TRUE(press(page->switchButton(0)));
    EXPECT_EQ(page->tubuindex, 0);
    EXPECT_FALSE(page->switchButton(0)->isSelected());

    server->scriptJson("/personal/setservices", ok(Value("")));
    server->scriptJson("/login", loginAnswer());
    ASSERT_TRUE(driver.tap(page->nav_rightBtn).ok);
    idle();
    auto saves = sent("/personal/setservices");
    ASSERT_EQ(saves.size(), 1u);
    const Value args = plainText(saves[0]);
    // Each key must carry its own field's final value, written as a string, so a swap between two
    // keys is caught wherever the values differ.
    for (const auto& r : rows) EXPECT_EQ(args[r.key].stringValue(), std::to_string((*page).*(r.state))) << r.key;
    EXPECT_EQ(args["tp_run"].stringValue(), "0");
    EXPECT_EQ(args["wash"].stringValue(), "1");
    EXPECT_EQ(args["proshop"].stringValue(), "3");  // untouched: sent as it was read
}

TEST_F(FirstGuideCentre, NoStoredServicesOpenAllOff) {
    auto page = open<earlier::YTGuideProvideViewController>("YTGuideProvideViewController");
    ASSERT_TRUE(page);
    // A missing services record is read as everything off and not as an error.
    for (int r = 0; r < 14; ++r) EXPECT_FALSE(page->switchButton(r)->isSelected());
    // Once on, this is the only one of the first four that is, so the second press is refused.
    // Using the third switch shows that the rule protects whichever one is left, not just the
    // first.
    ASSERT_TRUE(press(page->switchButton(2)));
    EXPECT_TRUE(page->switchButton(2)->isSelected());
    ASSERT_TRUE(press(page->switchButton(2)));
    EXPECT_TRUE(page->switchButton(2)->isSelected());
}

// A stored 1, 2 or 3 opens that policy with its check on. No value, or one outside that range such
// as "17", opens policy 2 with the check off.
TEST_F(FirstGuideCentre, PolicyPagesOpenOnTheStoredPolicyAndTurnRound) {
    struct Case {
        const char* stored;  // nullptr: none
        int firstId;
        bool checked;
    };
    const Case cases[] = {{"1", 1, true}, {"2", 2, true}, {"3", 3, true}, {nullptr, 2, false}, {"17", 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        // Signing in again removes the policy stored by the case before, which the case without
        // one depends on.
        signIn("42");
        if (c.stored) storeUser({{"back_order", c.stored}});
        auto page = open<earlier::YTGuideUnsubscribeuideViewController>("YTGuideUnsubscribeuideViewController");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->dangciIndex, c.firstId);
        EXPECT_EQ(page->choiceBtn->isSelected(), c.checked);
        // Pages count against the ids, as 4 - id: policy 3 is "1/3", policy 2 is "2/3" and policy
        // 1 is "3/3".
        EXPECT_EQ(page->yeshuLab->attributedText()->text, std::to_string(4 - c.firstId) + "/3");
        EXPECT_EQ(page->neirongLab->text(), earlier::YTGuideUnsubscribeuideViewController::rulesOf(c.firstId));
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
    // Starts from policy 1 so that the first turn right has to wrap round to 3.
    storeUser({{"back_order", "1"}});
    auto page = open<earlier::YTGuideUnsubscribeuideViewController>("YTGuideUnsubscribeuideViewController");
    ASSERT_TRUE(page);
    EXPECT_NE(page->neirongLab->text().find("退还旅行者35%的费用，50%转给小9"), std::string::npos);
    // Right: 1 → 3 → 2 → 1; left the other way round.
    for (int expected : {3, 2, 1}) {
        ASSERT_TRUE(press(page->rightBtn));
        EXPECT_EQ(page->dangciIndex, expected);
    }
    // From 1 the right button wraps to 3 again, shown as page "1/3". The stored policy is 1, so
    // the check is off here.
    ASSERT_TRUE(press(page->rightBtn));
    EXPECT_EQ(page->yeshuLab->attributedText()->text, "1/3");
    EXPECT_FALSE(page->choiceBtn->isSelected());
    // Turning left from 3 wraps to 1 first, then climbs to 2 and 3.
    for (int expected : {1, 2, 3}) {
        ASSERT_TRUE(press(page->leftBtn));
        EXPECT_EQ(page->dangciIndex, expected);
    }
}

TEST_F(FirstGuideCentre, TheWordsBesideTheCheckAreNoButton) {
    auto page = open<earlier::YTGuideUnsubscribeuideViewController>("YTGuideUnsubscribeuideViewController");
    ASSERT_TRUE(page);
    reveal(page->choiceBtn);
    auto words = driver.find(ViewQuery::text("选择该行程"));
    ASSERT_TRUE(words);
    // The tap itself succeeds, since the label is there to be touched. What counts is that it
    // brings up no question and sends nothing.
    ASSERT_TRUE(press(words));
    EXPECT_FALSE(window->topAlert());
    idle();
    EXPECT_TRUE(sent("/personal/setbackorder").empty());
    shot("policy_words");
}

// Covers the whole path of a choice: the question, cancelling it, confirming it, an expired log-in
// on the way and the return to the screen before.
TEST_F(FirstGuideCentre, ChoosingAPolicyAsksOnceSendsItsIdAndGoesBack) {
    auto page = open<earlier::YTGuideUnsubscribeuideViewController>("YTGuideUnsubscribeuideViewController");
    ASSERT_TRUE(page && press(page->choiceBtn));
    ASSERT_TRUE(window->topAlert());
    EXPECT_EQ(window->topAlert()->alertMessage(), "退订政策只能设置一次,确定这么设置?");
    shot("policy_confirm");
    // Cancelling must leave the single choice unused, so no request may go out.
    ASSERT_TRUE(driver.pressAlertButton("取消").ok);
    idle();
    EXPECT_TRUE(sent("/personal/setbackorder").empty());

    ASSERT_TRUE(press(page->rightBtn));  // id 1, page 3
    // The first answer says the log-in has lapsed. The app then logs in silently and repeats the
    // request, which gets the second answer; the log-in answer is scripted for that step.
    server->scriptSequence("/personal/setbackorder", {{200, {}, failure("0107", "登录失效")}, {200, {}, ok(Value("")).toJson()}});
    server->scriptJson("/login", loginAnswer());
    ASSERT_TRUE(press(page->choiceBtn));
    ASSERT_TRUE(driver.pressAlertButton("确定").ok);
    // The refused request, the log-in and the repeat follow one another, so the queue is run twice
    // before the results are read.
    idle();
    idle();
    settle();
    auto choices = sent("/personal/setbackorder");
    ASSERT_EQ(choices.size(), 2u);
    // The repeated request still carries the policy on show, 1, and not the 2 the page opened
    // with.
    EXPECT_EQ(plainText(choices[1])["backorder"].stringValue(), "1");
    EXPECT_EQ(top(), root);
    // The lapsed log-in was dealt with out of sight, so its message must not reach the person.
    EXPECT_TRUE(toasts().empty());
    // Silent log-ins stay bounded: a repeated request starts no second one.
    EXPECT_EQ(sent("/login").size(), 1u);
    EXPECT_EQ(sent("/personal/setbackorder").size(), 2u);
}

// An empty account opens the entry form, while a filled one opens the page showing it. A missing
// field is not the same as an empty one: it also opens the second page, which then shows an empty
// text.
TEST_F(FirstGuideCentre, AlipayRowOpensTheEntryOnlyForAnEmptyAccount) {
    struct Case {
        std::optional<std::string> aliacc;
        const char* opens;
    };
    const Case cases[] = {{std::string(""), "YTGuideZhiFuBaoTwoViewController"},
                          {std::string("a@b.com"), "YTGuideZhiFuBaoViewController"},
                          {std::nullopt, "YTGuideZhiFuBaoViewController"}};
    for (const auto& c : cases) {
        // Each case needs a user without the account of the case before, above all the one where
        // the field is missing.
        signIn("42");
        if (c.aliacc) storeUser({{"aliacc", *c.aliacc}});
        auto pay = open<earlier::YTGuidePayViewController>("YTGuidePayViewController");
        ASSERT_TRUE(pay && press(pay->view()->viewWithTag(earlier::YTGuidePayViewController::kAlipayRow)));
        settle();
        EXPECT_EQ(top()->className(), c.opens);
        // The cast gives null for the entry form, so the text is checked just for the page that
        // shows an account.
        if (auto bound = std::dynamic_pointer_cast<earlier::YTGuideZhiFuBaoViewController>(top()))
            EXPECT_EQ(bound->accountLab->text(), c.aliacc.value_or(""));
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(FirstGuideCentre, AlipayChangesAreCheckedCountedAndStored) {
    // Two changes are already counted, which is the limit for the year.
    storeUser({{"aliacc", "old@x.com"}, {"aliacc_Num", "2"}});
    // The pages are reached through the menu, so the stack is root, menu, payout, account and
    // later the entry form. The last check depends on the menu being second.
    auto menu = open<earlier::YTGuideViewController>("YTGuideViewController");
    ASSERT_TRUE(menu && press(menu->scrollView->viewWithTag(earlier::YTGuideViewController::kPayRow)));
    settle();
    ASSERT_TRUE(press(top()->view()->viewWithTag(earlier::YTGuidePayViewController::kAlipayRow)));
    settle();
    auto bound = std::dynamic_pointer_cast<earlier::YTGuideZhiFuBaoViewController>(top());
    ASSERT_TRUE(bound && press(bound->replaceBtn));
    EXPECT_EQ(lastToast(), "一年只能修改两次支付宝账号");
    EXPECT_EQ(top(), bound);
    toastsGone();
    // The count is changed while the page is open, and the next press goes through, so the limit
    // is read at the press and not when the page opens.
    storeUser({{"aliacc_Num", "1"}});
    ASSERT_TRUE(press(bound->replaceBtn));
    settle();
    auto entry = std::dynamic_pointer_cast<earlier::YTGuideZhiFuBaoTwoViewController>(top());
    ASSERT_TRUE(entry);

    struct Check {
        const char *first, *second, *toast;
    };
    // The fields are checked in turn: an empty first field, then any difference between the two.
    // The trailing space in the last case shows that the texts are compared exactly, without
    // trimming.
    const Check checks[] = {{"", "", "请输入你的支付宝账号！"},
                            {"new@x.com", "", "两次输入的支付宝账号不一致！"},
                            {"new@x.com", "new@x.com ", "两次输入的支付宝账号不一致！"}};
    for (const auto& c : checks) {
        entry->zhifubaotxt->setText(c.first);
        entry->zfbtxt->setText(c.second);
        ASSERT_TRUE(press(entry->confirmBtn));
        EXPECT_EQ(lastToast(), c.toast);
        toastsGone();
    }
    EXPECT_TRUE(sent("/personal/upAliAcc").empty());

    entry->zfbtxt->setText("new@x.com");
    // The answer's own count is what ends up stored: it goes from "1" to the "2" given here.
    server->scriptJson("/personal/upAliAcc",
                       ok(Value::object({{"aliacc", "new@x.com"}, {"aliacc_Num", "2"}, {"aliacc_Time", "1700000000000"}})));
    ASSERT_TRUE(press(entry->confirmBtn));
    idle();
    EXPECT_EQ(plainText(sent("/personal/upAliAcc").at(0))["aliacc"].stringValue(), "new@x.com");
    EXPECT_EQ(lastToast(), "支付宝账号设置成功");
    const Value user = net::SignedInState::user();
    EXPECT_EQ(user["aliacc"].stringValue(), "new@x.com");
    EXPECT_EQ(user["aliacc_Num"].stringValue(), "2");
    // The answer is merged into the stored user, so fields it does not mention, such as uid,
    // survive.
    EXPECT_EQ(user["uid"].stringValue(), "42");
    advance(1);
    settle();
    // Back to the second screen of the stack: the menu.
    EXPECT_EQ(top(), menu);
}

// Walks one page through each answer WeChat can give here: already bound, someone else's answer, a
// quiet failure, a refusal, a failed token exchange and a full binding.
TEST_F(FirstGuideCentre, WeChatBindingChecksItsOwnAnswerAndStoresTheOpenId) {
    WeChatClient::shared().registerApp(Bundle::main().string("wechatAppId"), "guideapp");
    // Points WeChat's web calls at the test server under /wx, so the token exchange can be
    // scripted and recorded.
    Bundle::main().set("wechatApiBaseUrl", "http://" + Bundle::main().string("baseUrl") + "/wx");
    storeUser({{"wx_openid", "bound"}});
    auto pay = open<earlier::YTGuidePayViewController>("YTGuidePayViewController");
    ASSERT_TRUE(pay);
    auto row = pay->view()->viewWithTag(earlier::YTGuidePayViewController::kWeiXinRow);
    ASSERT_TRUE(press(row));
    EXPECT_EQ(lastToast(), "你已绑定微信");
    // An account that is already bound stops at the toast, before WeChat is asked.
    EXPECT_TRUE(WeChatClient::shared().authRequests().empty());
    toastsGone();

    // An empty string and a null both count as not bound. The same row is pressed again after each
    // change, so the stored value is read at the press.
    for (Value empty : {Value(""), Value()}) {
        storeUser({{"wx_openid", empty}});
        ASSERT_TRUE(press(row));
        ASSERT_FALSE(WeChatClient::shared().authRequests().empty());
        const Value request = WeChatClient::shared().authRequests().back();
        EXPECT_EQ(request["scope"].stringValue(), "snsapi_userinfo");
        // The state sent to WeChat is the one the page remembers; it is how the page tells its own
        // answer from another.
        EXPECT_EQ(request["state"].stringValue(), pay->pendingState());
        // Another request's answer is not this screen's; -1 ends the request quietly.
        answerWeChat(-4, "", "forged-state");
        EXPECT_TRUE(toasts().empty());
        answerWeChat(-1, "", pay->pendingState());
        EXPECT_TRUE(toasts().empty());
        // The request is finished even though nothing was shown, so a late second answer finds no
        // state to match.
        EXPECT_TRUE(pay->pendingState().empty());
    }
    const size_t asked = WeChatClient::shared().authRequests().size();
    // The refusal above must leave the row usable, so a new press has to add exactly one request.
    ASSERT_TRUE(press(row));
    EXPECT_EQ(WeChatClient::shared().authRequests().size(), asked + 1);
    const std::string first = pay->pendingState();
    answerWeChat(-4, "", first);
    EXPECT_EQ(lastToast(), "用户拒绝");
    toastsGone();
    ASSERT_TRUE(press(row));
    // Each request gets a new state; with a repeated one, an old answer could pass for the new
    // request's.
    EXPECT_NE(pay->pendingState(), first);

    // The token answer names an error: nothing goes to the server.
    server->scriptJson("/wx/sns/oauth2/access_token", Value::object({{"errcode", 40029}, {"errmsg", "invalid code"}}));
    answerWeChat(0, "CODE1", pay->pendingState());
    idle();
    // The code was accepted and exchanged, but the reply has no open id, so the binding stops
    // there.
    EXPECT_TRUE(sent("/personal/upWxOpenid").empty());
    auto exchange = sent("/wx/sns/oauth2/access_token");
    ASSERT_EQ(exchange.size(), 1u);
    EXPECT_EQ(exchange[0].queryParam("code"), "CODE1");
    EXPECT_EQ(exchange[0].queryParam("secret"), Bundle::main().string("wechatAppSecret"));

    // A new script for the same path replaces the error answer, and the person tries again with a
    // second code.
    server->scriptJson("/wx/sns/oauth2/access_token",
                       Value::object({{"access_token", "TOKEN"}, {"openid", "OPEN-9"}, {"expires_in", 7200}}));
    server->scriptJson("/personal/upWxOpenid", ok(Value::object({{"wx_openid", "OPEN-9"}})));
    ASSERT_TRUE(press(row));
    answerWeChat(0, "CODE2", pay->pendingState());
    idle();
    auto bind = sent("/personal/upWxOpenid");
    ASSERT_EQ(bind.size(), 1u);
    // The open id sent to the server is the one from the exchange, not the code WeChat handed
    // over.
    EXPECT_EQ(plainText(bind[0])["wxopenid"].stringValue(), "OPEN-9");
    EXPECT_EQ(lastToast(), "绑定微信成功");
    EXPECT_EQ(net::SignedInState::user()["wx_openid"].stringValue(), "OPEN-9");
    // The token is kept nowhere.
    EXPECT_EQ(UserDefaults::standard().dictionaryRepresentation().toJson().find("TOKEN"), std::string::npos);
}

// Where a person plays WeChat (the window), the payout page's binding runs
// on WeChat's log-in page: its answers reach the page through the
// application, and "同意" hands over the code that is exchanged.
TEST_F(FirstGuideCentre, WeChatBindingOnWeChatsLogInPage) {
    WeChatClient::shared().registerApp(Bundle::main().string("wechatAppId"), "guideapp");
    // With this on, a request brings up the log-in page, and its buttons give the answer in place
    // of a posted notification.
    WeChatClient::shared().setShowsSheet(true);
    // The answers travel through the application's delegate, so a real one is installed. The local
    // pointer keeps it alive for the whole test.
    auto app = std::make_shared<AppDelegate>();
    Application::shared().setDelegate(app);
    Bundle::main().set("wechatApiBaseUrl", "http://" + Bundle::main().string("baseUrl") + "/wx");
    server->scriptJson("/wx/sns/oauth2/access_token",
                       Value::object({{"access_token", "TOKEN"}, {"openid", "OPEN-7"}, {"expires_in", 7200}}));
    server->scriptJson("/personal/upWxOpenid", ok(Value::object({{"wx_openid", "OPEN-7"}})));
    storeUser({{"wx_openid", ""}});
    auto pay = open<earlier::YTGuidePayViewController>("YTGuidePayViewController");
    ASSERT_TRUE(pay);
    auto row = pay->view()->viewWithTag(earlier::YTGuidePayViewController::kWeiXinRow);
    // Lets pending work and animation finish, then looks again. It gives null when the page on top
    // is not the service sheet, so one call checks both that it is open and that it has closed.
    auto page = [&] {
        idle();
        settle();
        return std::dynamic_pointer_cast<ServiceSheet>(window->topPresentedViewController());
    };
    // Cancelling and refusing have different toasts, but both must close the page and end the
    // pending request.
    const struct {
        const char* choice;
        const char* toast;
    } quiet[] = {{"取消", "用户取消"}, {"拒绝", "用户拒绝"}};
    for (const auto& c : quiet) {
        SCOPED_TRACE(c.choice);
        ASSERT_TRUE(press(row));
        ASSERT_TRUE(page());
        ASSERT_TRUE(driver.tap(ViewQuery::text(c.choice)).ok);
        idle();
        EXPECT_FALSE(page());
        EXPECT_EQ(lastToast(), c.toast);
        EXPECT_TRUE(pay->pendingState().empty());
        toastsGone();
    }
    // Neither choice gives a code, so no exchange may have been tried.
    EXPECT_TRUE(sent("/wx/sns/oauth2/access_token").empty());

    ASSERT_TRUE(press(row));
    ASSERT_TRUE(page());
    ASSERT_TRUE(driver.tap(ViewQuery::text("同意")).ok);
    idle();
    EXPECT_EQ(lastToast(), "绑定微信成功");
    auto exchange = sent("/wx/sns/oauth2/access_token");
    ASSERT_EQ(exchange.size(), 1u);
    // The log-in page makes up the code itself, so the test can only ask that there is one.
    EXPECT_FALSE(exchange[0].queryParam("code").empty());
    auto bind = sent("/personal/upWxOpenid");
    ASSERT_EQ(bind.size(), 1u);
    EXPECT_EQ(plainText(bind[0])["wxopenid"].stringValue(), "OPEN-7");
    EXPECT_EQ(net::SignedInState::user()["wx_openid"].stringValue(), "OPEN-7");
    // The application object is shared and outlives the test, so the delegate is taken off again
    // for the tests that follow.
    Application::shared().setDelegate(nullptr);
}

}  // namespace
