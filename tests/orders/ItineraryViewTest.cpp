// The itinerary viewer: day cards as a timeline, the traveller's two answers
// behind their alerts, one answer only, the return to the root, the silent
// re-login, and answers that are not what they should be.

#include <gtest/gtest.h>

#include "orders/OrdersFixture.h"
#include "orders/YTSeeTripViewController.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PangoTextMeasurer.h"
#include "platform/ui/Window.h"

using namespace plat;

namespace {

// Both paths are used twice over: to script the server's answer before a step, and to pick out the
// recorded requests after it. The two uses must name the same path, or a count of requests would
// read 0.
const char* kLoad = "/travel/getItinerarys";
const char* kAnswer = "/travel/updateItineraryByTourist";

// Content and type are taken as Value, not as text, so a test can pass the forms a server might
// send: 1, "0", an array. The order number is fixed to the one the tests open the screen with.
Value day(const std::string& id, const std::string& date, Value content, Value type, const std::string& status = "1") {
    return Value::object({{"id", id},
                          {"order_id", "770002"},
                          {"travel_date", date},
                          {"travel_content", std::move(content)},
                          {"travel_status", status},
                          {"travel_type", std::move(type)}});
}

// One day for each way a card can look: kind 1 with three items split by ☠, kind "0" whose content
// must stay hidden, and kind 3 with no content. Kinds come as numbers and as text on purpose. Each
// call builds a fresh list, so a test can compare against it after the screen has worked on its
// own copy.
Value threeDays() {
    return Value::array({day("11", "20260602", "老城区漫步☠午餐☠夜市", 1), day("12", "20260603", "随便写的", "0"),
                         day("13", "20260604", "", 3)});
}

// Opens the viewer against the scripted server and reaches its two answer buttons and their alert.
// The order's status and the role string decide whether the buttons exist; the days come from the
// answer to the load.
class ItineraryView : public orderstest::OrdersTest {
protected:
    // The order and role are set before the push, because opening the screen sends the load
    // request with the order's id. The answer to that request must be scripted before this is
    // called.
    std::shared_ptr<YTSeeTripViewController> open(Value order, const std::string& role) {
        auto s = std::make_shared<YTSeeTripViewController>();
        s->guidDic = std::move(order);
        s->GuidStr = role;
        push(s);
        idle();
        settle();
        return s;
    }
    // Role 游客 with order status "1" is the combination that gives buttons. That status belongs to
    // the order handed in, and is separate from the status inside each day.
    std::shared_ptr<YTSeeTripViewController> openAsTraveller(const Value& days = threeDays()) {
        server->scriptJson(kLoad, ok(days));
        return open(Value::object({{"id", "770002"}, {"travel_status", "1"}}), "游客");
    }
    // Gives null when the view has no such button, so tests also use it to check whether the
    // buttons are there.
    ButtonPtr answerButton(const std::shared_ptr<YTSeeTripViewController>& s, int64_t tag) {
        return std::dynamic_pointer_cast<Button>(s->view()->viewWithTag(tag));
    }
    // Null when no alert is up, which is how tests check that a tap asked nothing.
    std::shared_ptr<AlertBase> alert() { return window->topAlert(); }
};

TEST_F(ItineraryView, ShowsEachDayAsACardOnATimeline) {
    // Measured as the renderer draws, so the picture shows what a person sees.
    setTextMeasurer(std::make_shared<PangoTextMeasurer>());
    server->scriptJson(kLoad, ok(threeDays()));
    auto s = open(Value::object({{"id", "770002"}, {"travel_status", "1"}}), "小九");
    auto sent = server->requestsTo(kLoad);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(argsOf(sent[0])["order_id"].stringValue(), "770002");
    EXPECT_EQ(sent[0].queryParam("agent").empty(), false);
    EXPECT_TRUE(byText("查看行程"));
    EXPECT_EQ(textOf(byId("tripDate0")), "2026-06-02");
    // The content is cut at ☠, the parts are numbered from 1 and joined with a blank line between
    // them: two marks give three items.
    EXPECT_EQ(textOf(byId("tripItems0")), "1、老城区漫步\n\n2、午餐\n\n3、夜市");
    EXPECT_EQ(textOf(byId("tripItems1")), "接/送机") << "a pick-up day shows no content";
    EXPECT_EQ(textOf(byId("tripItems2")), "1、") << "an empty day is one empty item";
    auto icon = [&](int i) { return std::dynamic_pointer_cast<ImageView>(byId("tripIcon" + std::to_string(i))); };
    EXPECT_TRUE(icon(0)->image());
    EXPECT_TRUE(icon(1)->image());
    EXPECT_FALSE(icon(2)->image()) << "kind 3 has no icon";
    // Cards follow each other; a pick-up day is 80 high.
    EXPECT_EQ(byId("tripDay0")->frame().y(), 10);
    // No gap is added between cards, so the next one starts exactly where the last one ends, and
    // the column's height is the bottom of the last card.
    EXPECT_EQ(byId("tripDay1")->frame().y(), byId("tripDay0")->frame().maxY());
    EXPECT_EQ(byId("tripDay1")->frame().height(), 80);
    EXPECT_EQ(s->scrollView->contentSize().height, byId("tripDay2")->frame().maxY());
    // The three items and their blank lines fit their label.
    auto items = std::dynamic_pointer_cast<Label>(byId("tripItems0"));
    // Three items and the two blank lines between them make five lines of text. The 1 taken off
    // leaves room for rounding in the measured height.
    EXPECT_GE(items->frame().height(), textMeasurer().lineHeight(items->font) * 5 - 1);
    EXPECT_EQ(byId("tripDay0")->frame().height(), items->frame().maxY() + 10);
    EXPECT_FALSE(s->view()->viewWithTag(YTSeeTripViewController::kRejectTag)) << "the guide only reads";
    // Without buttons the column reaches the bottom edge of the view; no strip is kept free for
    // them.
    EXPECT_EQ(s->scrollView->frame().maxY(), s->view()->bounds().height());
    shot("itinerary_view_read_only");
}

// Status 1 counts as a number or as text, while the role must match exactly: 游客 followed by a
// space gets no buttons. An empty status, like 2 and 3, gives none either.
TEST_F(ItineraryView, OnlyTheTravellerOfAWaitingItineraryMayAnswer) {
    struct Case {
        const char* role;
        Value status;
        bool buttons;
    } cases[] = {{"游客", "1", true},  {"游客", 1, true},    {"游客", "2", false}, {"游客", "3", false},
                 {"游客", "", false},  {"小九", "1", false}, {"", "1", false},     {"游客 ", "1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.role) + "/" + c.status.stringValue());
        server->scriptJson(kLoad, ok(threeDays()));
        auto s = open(Value::object({{"id", "770002"}, {"travel_status", c.status}}), c.role);
        EXPECT_EQ(bool(answerButton(s, YTSeeTripViewController::kRejectTag)), c.buttons);
        EXPECT_EQ(bool(answerButton(s, YTSeeTripViewController::kConfirmTag)), c.buttons);
        const double H = s->view()->bounds().height();
        // The buttons take a strip 60 high at the bottom, and the column ends above it.
        EXPECT_EQ(s->scrollView->frame().maxY(), c.buttons ? H - 60 : H);
        if (c.buttons) {
            EXPECT_EQ(textOf(answerButton(s, YTSeeTripViewController::kRejectTag)), "主人不满意哦");
            EXPECT_EQ(textOf(answerButton(s, YTSeeTripViewController::kConfirmTag)), "确认行程");
        }
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(ItineraryView, EachAnswerIsAskedSentForAllDaysAndReturnsToTheRoot) {
    setTextMeasurer(std::make_shared<PangoTextMeasurer>());
    struct Case {
        int64_t tag;
        const char* question;
        const char* status;
        const char* toast;
    } cases[] = {{YTSeeTripViewController::kRejectTag, "是否驳回行程？", "2", "驳回行程成功"},
                 {YTSeeTripViewController::kConfirmTag, "是否确认行程？", "3", "行程确认成功"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Forgets the requests of the case before; otherwise the second round would find two
        // answers where it expects one.
        server->clear();
        server->scriptJson(kAnswer, ok(""));
        // With a screen between the root and the viewer, going back one step and going back to the
        // root end in different places, so the check at the end can tell them apart.
        push(std::make_shared<YTBaseViewController>());  // the order list's place
        auto s = openAsTraveller();
        tapOn(answerButton(s, c.tag));
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->alertTitle(), "提示");
        EXPECT_EQ(alert()->alertMessage(), c.question);
        EXPECT_EQ(alert()->buttonTitles(), (std::vector<std::string>{"否", "是"}));
        shot(std::string("itinerary_view_alert_") + c.status);
        ASSERT_TRUE(driver().pressAlertButton("否"));
        settle();
        EXPECT_TRUE(server->requestsTo(kAnswer).empty()) << "否 does nothing";
        tapOn(answerButton(s, c.tag));
        ASSERT_TRUE(driver().pressAlertButton("是"));
        idle();
        settle();
        auto sent = server->requestsTo(kAnswer);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_FALSE(sent[0].queryParam("agent").empty());
        // The whole list goes back under respBody, with every other field of a day as it was
        // loaded. For a rejection the three days differ from the loaded ones in travel_status
        // alone, now "2".
        const Value list = argsOf(sent[0])["respBody"];
        ASSERT_EQ(list.count(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            Value expected = threeDays()[i];
            expected.set("travel_status", c.status);
            EXPECT_EQ(list[i], expected) << i;
        }
        EXPECT_EQ(s->stateIndex, std::stoi(c.status));
        EXPECT_TRUE(toastShows(c.toast));
        // The return waits a second after the success. Checking on both sides of advance(1)
        // catches a return that comes too early as well as one that never comes.
        EXPECT_EQ(nav->topViewController(), s) << "a second passes first";
        advance(1);
        settle();
        EXPECT_EQ(nav->topViewController(), root) << "back to the root, not to the list";
        EXPECT_TRUE(posted.empty()) << "the lists are not told";
    }
}

TEST_F(ItineraryView, AnAnswerIsSentOnceWhateverIsTappedAgain) {
    server->script(kAnswer, {200, {}, ok("").toJson(), "application/json", 0.3});
    auto s = openAsTraveller();
    tapOn(answerButton(s, YTSeeTripViewController::kConfirmTag));
    // The alert is held in a variable so that its button can be pressed again after the first
    // press has dismissed it. Index 1 is 是, the second of the two titles.
    auto first = alert();
    ASSERT_TRUE(first);
    first->pressButtonAtIndex(1);
    first->pressButtonAtIndex(1);  // the same "是" once more
    // Under way: the buttons ask nothing more.
    tapOn(answerButton(s, YTSeeTripViewController::kRejectTag));
    EXPECT_FALSE(alert());
    EXPECT_TRUE(s->answerBusy());
    idle();
    settle();
    EXPECT_TRUE(toastShows("行程确认成功"));
    // Answered: the buttons are off until the screen goes.
    EXPECT_FALSE(answerButton(s, YTSeeTripViewController::kConfirmTag)->isEnabled());
    // Calls the handlers directly, since a tap on a disabled button would never reach them. This
    // shows that they refuse a second answer themselves and don't rely on the button being off.
    s->answerCilck(answerButton(s, YTSeeTripViewController::kConfirmTag));
    s->rejectLoadDatas("2");
    EXPECT_FALSE(alert());
    idle();
    // Counted after a last idle(), so a request started by any of the repeated presses or direct
    // calls would be included.
    EXPECT_EQ(server->requestsTo(kAnswer).size(), 1u);
}

TEST_F(ItineraryView, AFailedAnswerToastsAndMayBeTriedAgain) {
    // The sequence is used up in order: the first attempt meets the refusal, the second the
    // success.
    server->scriptSequence(kAnswer, {{200, {}, fail("0001", "行程不可操作").toJson()}, {200, {}, ok("").toJson()}});
    auto s = openAsTraveller();
    tapOn(answerButton(s, YTSeeTripViewController::kRejectTag));
    ASSERT_TRUE(driver().pressAlertButton("是"));
    idle();
    settle();
    EXPECT_TRUE(toastShows("行程不可操作"));
    EXPECT_FALSE(s->answerBusy());
    // One second is the wait after which a success would go back to the root, so staying here
    // shows that a failure schedules no return.
    advance(1);
    settle();
    EXPECT_EQ(nav->topViewController(), s) << "a failure stays";
    advance(3);
    tapOn(answerButton(s, YTSeeTripViewController::kRejectTag));
    ASSERT_TRUE(driver().pressAlertButton("是"));
    idle();
    settle();
    EXPECT_EQ(server->requestsTo(kAnswer).size(), 2u);
    EXPECT_TRUE(toastShows("驳回行程成功"));
}

TEST_F(ItineraryView, ALapsedSessionSendsTheRejectionAgainAfterTheLogIn) {
    server->scriptJson("/login", ok(Value::object({{"user", user()}, {"services", Value::object()}})));
    server->scriptSequence(kAnswer, {{200, {}, fail("0107", "登录已失效").toJson()}, {200, {}, ok("").toJson()}});
    auto s = openAsTraveller();
    // Drops the load request from the record but keeps the scripted answers, so the list of paths
    // below starts with the rejection.
    server->clear();
    tapOn(answerButton(s, YTSeeTripViewController::kRejectTag));
    ASSERT_TRUE(driver().pressAlertButton("是"));
    idle();
    settle();
    idle();
    EXPECT_EQ(paths(), (std::vector<std::string>{kAnswer, "/login", kAnswer}));
    auto sent = server->requestsTo(kAnswer);
    // The request sent after the log-in must still carry the traveller's choice; status "2" shows
    // that the rejection was not lost or changed on the way.
    EXPECT_EQ(argsOf(sent[1])["respBody"][0]["travel_status"].stringValue(), "2");
    EXPECT_TRUE(toastShows("驳回行程成功"));
}

TEST_F(ItineraryView, AFailedLogInLetsTheTravellerAnswerAgain) {
    server->scriptJson("/login", fail("0002", "密码错误"));
    // The first confirmation gets 0107 and starts a log-in, which fails, so nothing is sent again.
    // The second scripted answer is therefore still waiting when the traveller presses 是 anew.
    server->scriptSequence(kAnswer, {{200, {}, fail("0107", "登录已失效").toJson()}, {200, {}, ok("").toJson()}});
    auto s = openAsTraveller();
    tapOn(answerButton(s, YTSeeTripViewController::kConfirmTag));
    ASSERT_TRUE(driver().pressAlertButton("是"));
    idle();
    settle();
    EXPECT_TRUE(toastShows("密码错误"));
    // The busy mark must be cleared when the log-in fails too. If it stayed, the next tap would
    // raise no alert and the traveller could not answer until the screen was opened again.
    EXPECT_FALSE(s->answerBusy());
    advance(3);
    server->scriptJson("/login", ok(Value::object({{"user", user()}, {"services", Value::object()}})));
    tapOn(answerButton(s, YTSeeTripViewController::kConfirmTag));
    ASSERT_TRUE(driver().pressAlertButton("是"));
    idle();
    settle();
    EXPECT_TRUE(toastShows("行程确认成功"));
}

TEST_F(ItineraryView, ALapsedSessionLoadsAgainAfterTheLogIn) {
    server->scriptJson("/login", ok(Value::object({{"user", user()}, {"services", Value::object()}})));
    server->scriptSequence(kLoad, {{200, {}, fail("0107", "登录已失效").toJson()}, {200, {}, ok(threeDays()).toJson()}});
    auto s = open(Value::object({{"id", "770002"}, {"travel_status", "1"}}), "游客");
    idle();
    settle();
    // The load is sent again by itself once the log-in succeeds, and the days and buttons are then
    // built from the second answer.
    EXPECT_EQ(paths(), (std::vector<std::string>{kLoad, "/login", kLoad}));
    EXPECT_EQ(s->dataAry.count(), 3u);
    EXPECT_TRUE(answerButton(s, YTSeeTripViewController::kRejectTag));
}

// An empty list is a successful load, unlike a failed one: the column exists with height 0 and the
// buttons work.
TEST_F(ItineraryView, NoDaysShowAnEmptyColumnAndConfirmingSendsAnEmptyList) {
    server->scriptJson(kAnswer, ok(""));
    auto s = openAsTraveller(Value::array());
    EXPECT_EQ(s->scrollView->contentSize().height, 0);
    EXPECT_FALSE(byId("tripDay0"));
    tapOn(answerButton(s, YTSeeTripViewController::kConfirmTag));
    ASSERT_TRUE(driver().pressAlertButton("是"));
    idle();
    auto sent = server->requestsTo(kAnswer);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(argsOf(sent[0]), Value::object({{"respBody", Value::array()}}));
}

// Each case comes with HTTP status 200, so the failure has to be found in the body. A refusal
// shows the server's own message; a body of the wrong shape shows 请求错误.
TEST_F(ItineraryView, AFailedLoadLeavesThePageEmptyWithoutButtons) {
    struct Case {
        const char* name;
        std::string body;
        const char* toast;
    } cases[] = {{"refused", fail("0001", "订单不存在").toJson(), "订单不存在"},
                 {"days not a list", ok(Value::object({{"a", 1}})).toJson(), "请求错误"},
                 {"not json", "<html>", "请求错误"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->script(kLoad, {200, {}, c.body});
        auto s = open(Value::object({{"id", "770002"}, {"travel_status", "1"}}), "游客");
        EXPECT_TRUE(toastShows(c.toast));
        // The column is not created at all here, whereas a load with no days leaves one of height
        // 0.
        EXPECT_FALSE(s->scrollView);
        EXPECT_FALSE(answerButton(s, YTSeeTripViewController::kRejectTag));
        nav->popToRootViewControllerAnimated(false);
        settle();
        advance(3);
    }
}

TEST_F(ItineraryView, OddDaysFromTheServerStillShow) {
    // The text at the front and the null at the end are dropped, so the card numbers run one
    // behind this list: card 0 is the entry with content 42, card 2 is the one dated 2026060.
    Value days = Value::array({Value("not a day"),
                               Value::object({{"travel_content", 42}}),
                               day("3", "2026-06-02", Value::array({1}), "x"),
                               day("4", "2026060", "甲☠☠乙", 2),
                               Value::object({{"travel_type", "1"}, {"travel_date", Value::object()}}),
                               Value()});
    server->scriptJson(kLoad, ok(days));
    auto s = open(Value::object({{"id", Value::array()}, {"travel_status", Value::object()}}), "游客");
    ASSERT_EQ(s->dataAry.count(), 4u) << "only objects are days";
    EXPECT_EQ(textOf(byId("tripItems0")), "接/送机") << "no kind reads as 0";
    EXPECT_EQ(textOf(byId("tripDate1")), "") << "not yyyyMMdd";
    // Two ☠ in a row enclose an empty part, which keeps its number: 甲 is 1, the empty part 2, 乙 3.
    EXPECT_EQ(textOf(byId("tripItems2")), "1、甲\n\n2、\n\n3、乙");
    EXPECT_EQ(textOf(byId("tripDate2")), "");
    EXPECT_EQ(textOf(byId("tripItems3")), "1、");
    // The order's status is an object here, which does not read as "1", so even the traveller gets
    // no buttons.
    EXPECT_FALSE(answerButton(s, YTSeeTripViewController::kRejectTag));
}

TEST_F(ItineraryView, ItsHandlersTakeAnyAnswer) {
    auto s = openAsTraveller();
    // Of these seven, the fifth alone has a list as its respBody, and its entries are a null, an
    // array and a number. None is an object, so the three days loaded at the start give way to
    // none.
    const Value answers[] = {Value(),
                             Value(7),
                             Value("x"),
                             Value::array({1, 2}),
                             Value::object({{"respBody", Value::array({Value(), Value::array(), 3})}}),
                             Value::object({{"respBody", Value::object({{"0", 1}})}, {"msg", Value::array()}}),
                             Value::object({{"errCode", 107}, {"msg", Value::object()}})};
    for (const auto& a : answers) {
        SCOPED_TRACE(a.toJson());
        s->Successful(a);
        s->Failure(a);
        s->rejectFailure(a);
        settle();
        // Longer than the one second before a return to the root, so a return wrongly started by
        // one of these answers would show in the last check.
        advance(2);
    }
    EXPECT_EQ(s->dataAry.count(), 0u) << "the last list had no day in it";
    EXPECT_EQ(nav->topViewController(), s);
}

TEST_F(ItineraryView, TheDelayedReturnLeavesAScreenOpenedMeanwhile) {
    server->scriptJson(kAnswer, ok(""));
    auto s = openAsTraveller();
    tapOn(answerButton(s, YTSeeTripViewController::kConfirmTag));
    ASSERT_TRUE(driver().pressAlertButton("是"));
    idle();
    // Opened after the success but before its second has passed, so the delayed return comes due
    // while another screen is on top. It must then do nothing: root, viewer and this screen make
    // the three on the stack.
    auto other = std::make_shared<YTBaseViewController>();
    push(other);
    advance(1);
    settle();
    EXPECT_EQ(nav->topViewController(), other);
    EXPECT_EQ(nav->viewControllers().size(), 3u);
}

TEST_F(ItineraryView, LongDaysGrowTheirCardsAndTheColumnScrolls) {
    setTextMeasurer(std::make_shared<PangoTextMeasurer>());
    std::string many;
    // The mark goes between the sentences and not before the first, giving eight items. With their
    // seven blank lines that is at least 15 lines of text, more when a sentence wraps.
    for (int i = 0; i < 8; ++i) many += (i ? "☠" : "") + std::string("参观博物馆并在附近的咖啡馆休息一下，然后步行前往下一个景点");
    auto s = openAsTraveller(Value::array({day("1", "20260602", many, 1), day("2", "20260603", "晚餐", 2)}));
    EXPECT_GT(byId("tripDay0")->frame().height(), 300);
    EXPECT_GT(s->scrollView->contentSize().height, s->scrollView->frame().height());
    shot("itinerary_view_buttons");
}

}  // namespace
