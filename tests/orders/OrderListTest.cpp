// The two order lists: their pages, the calls that open one order's screens
// and the chats, and the reload on the tab named by "daojishi".

#include <gtest/gtest.h>

#include "orders/OrdersFixture.h"
#include "orders/YTChoiceOrderDetailsViewController.h"
#include "orders/YTGuideOrder15ViewController.h"
#include "orders/YTOrder15ViewController.h"
#include "orders/YTFormulateTripViewController.h"
#include "orders/YTOrderDetails15ViewController.h"
#include "orders/YTOrderEvaluationViewController.h"
#include "orders/YTSeeTripViewController.h"
#include "booking/YTChoicePaymentViewController.h"
#include "platform/foundation/Text.h"
#include "platform/services/ChatClient.h"

using namespace plat;

namespace {

const char* kTravellerList = "/personal/queryOrderList";
const char* kGuideList = "/Guide15/queryServerOrder";

// Scripts both list addresses with the same small HTML page, so a list of either role can be
// opened without further set-up; a test that needs another answer scripts over it.
class OrderList : public orderstest::OrdersTest {
protected:
    void SetUp() override {
        OrdersTest::SetUp();
        for (const char* path : {kTravellerList, kGuideList})
            server->script(path, {200, {{"Content-Type", "text/html; charset=utf-8"}}, "<html>订单</html>", "", 0});
    }
    // Returns either list as their common type OrderListPage, so one table of cases can drive both
    // through call() and ask both whether they observe "daojishi". The list is already on top and
    // its first load answered when this returns.
    std::shared_ptr<OrderListPage> open(bool guide) {
        std::shared_ptr<OrderListPage> page;
        if (guide) page = std::make_shared<YTGuideOrder15ViewController>();
        else page = std::make_shared<YTOrder15ViewController>();
        push(page);
        idle();
        settle();
        return page;
    }
    // The page calls the screen as its script would.
    bool call(const std::shared_ptr<OrderListPage>& page, const std::string& command, const std::string& argument) {
        // The address is command, the separator "?/?", then the encoded argument. Encoding keeps
        // the JSON's quotes and Chinese text, and a "?/?" inside a value, from being taken for
        // parts of the address. The result tells whether the web view would go on to load the
        // address.
        bool loads = page->webView->navigate("objc://" + command + "?/?" + percentEncode(argument));
        settle();
        return loads;
    }
    // An empty stack gives "", so a comparison with a class name fails as an ordinary mismatch
    // instead of reading through a null pointer.
    std::string top() { return nav->topViewController() ? nav->topViewController()->className() : ""; }
    std::vector<testsupport::RecordedRequest> loads(const char* path) { return server->requestsTo(path); }
};

TEST_F(OrderList, EachListLoadsItsPageForTheSignedInUserUnderItsBar) {
    struct Case {
        bool guide;
        const char* path;
    } cases[] = {{false, kTravellerList}, {true, kGuideList}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto page = open(c.guide);
        auto got = loads(c.path);
        // The server is not cleared between the cases, but the two lists have different paths, so
        // one request is right for both.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].queryParam("uid"), "1");
        // The first load names no tab. The parameter appears when a "daojishi" change reloads the
        // list, as AChangeReloadsOnItsTabOnceAndEndsTheRegistration checks.
        EXPECT_EQ(got[0].queryParams.count("tabIndex"), 0u);
        EXPECT_TRUE(byText("我的订单"));
        shot(c.guide ? "guide_list" : "traveller_list");
        nav->popViewControllerAnimated(false);
        settle();
    }
}

// The server answers the list's page with its error envelope instead of the
// page: its text is never the page. A lapsed log-in logs in again and loads
// the page once more; a sign-in the server refuses says why; any other
// refusal is said, the page left blank with the load-failed placeholder.
TEST_F(OrderList, APageAnsweredWithAnErrorIsNeverDrawnAsItsText) {
    // The refusal travels in the body of a reply with status 200, so the page has to recognise it
    // by its content; the status cannot tell it from a real page.
    const std::string lapsed = fail("0107", "登录已失效，请重新登录").toJson();
    const std::string page = "<html>订单</html>";
    const Value signedIn = ok(Value::object({{"user", user()}, {"services", Value::object()}}));
    struct Case {
        const char* name;
        // Handed out in this order, one for each request of the list's page. The first case
        // therefore refuses the first load and gives the page to the second.
        std::vector<testsupport::Scripted> answers;
        Value login;  // null: none sent
        std::vector<std::string> paths;
        const char* shown;  // the page's text at the end
        const char* said;   // a toast, or none
    } cases[] = {
        {"lapsed, signed in again", {{200, {}, lapsed}, {200, {{"Content-Type", "text/html; charset=utf-8"}}, page, "", 0}},
         signedIn, {kTravellerList, "/login", kTravellerList}, "<html>订单</html>", nullptr},
        {"lapsed, the account cannot be read",
         {{200, {}, lapsed}},
         fail("0114", "该账户暂时无法读取，请联系客服"), {kTravellerList, "/login"}, "",
         "该账户暂时无法读取，请联系客服"},
        {"lapsed again after signing in", {{200, {}, lapsed}, {200, {}, lapsed}}, signedIn,
         {kTravellerList, "/login", kTravellerList}, "", "登录已失效，请重新登录"},
        {"another refusal", {{200, {}, fail("0001", "参数错误").toJson()}}, Value(), {kTravellerList}, "",
         "参数错误"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the requests of the case before, so that paths() below holds this case's requests
        // alone.
        server->clear();
        server->scriptSequence(kTravellerList, c.answers);
        if (!c.login.isNull()) server->scriptJson("/login", c.login);
        auto list = open(false);
        idle();
        settle();
        // The whole sequence is compared, not just the set. For "lapsed again after signing in" it
        // is list, log-in, list and then nothing: a second lapse must not start a second log-in.
        EXPECT_EQ(paths(), c.paths);
        EXPECT_EQ(list->webView->pageText(), c.shown);
        EXPECT_EQ(list->webView->pageText().find("errCode"), std::string::npos);
        // The placeholder and the toast go together: a case with no text in "said" ended with the
        // page drawn and must show neither.
        EXPECT_EQ(bool(list->view()->viewWithTag(YTBaseViewController::kLoadFailedTag)), c.said != nullptr);
        if (c.said) EXPECT_TRUE(toastShows(c.said));
        nav->popViewControllerAnimated(false);
        settle();
        // Lets the toast run out, so that the next case cannot find this one's message still on
        // the screen.
        advance(5);
    }
}

// Type 3 opens the choice order's details, whether it comes as text or as a number. Type 1, an
// empty type and no type at all open the ordinary details. The list it was called from does not
// change the screen, but it is handed on as isGuide.
TEST_F(OrderList, OrderDetailOpensByTypeAndRole) {
    struct Case {
        bool guide;
        const char* argument;
        const char* screen;
    } cases[] = {
        {false, R"({"order_type":"3","id":"770003"})", "YTChoiceOrderDetailsViewController"},
        {false, R"({"order_type":3,"id":"770003"})", "YTChoiceOrderDetailsViewController"},
        {false, R"({"order_type":"1","id":"770001"})", "YTOrderDetails15ViewController"},
        {false, R"({"order_type":"","id":"770001"})", "YTOrderDetails15ViewController"},
        {true, R"({"id":"770002"})", "YTOrderDetails15ViewController"},
        {true, R"({"order_type":"3","id":"770003"})", "YTChoiceOrderDetailsViewController"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        auto page = open(c.guide);
        EXPECT_FALSE(call(page, "orderDetail", c.argument)) << "the bridge address is never loaded";
        ASSERT_EQ(top(), c.screen);
        // Reads the expected id back from the argument itself. The parse result is used unchecked,
        // so an argument added to the table has to be valid JSON with an "id".
        std::string id = Value::parse(c.argument)->operator[]("id").stringValue();
        // The two detail screens are cast to in turn because each has its own orderID and isGuide
        // members. The assertion on the class name above makes sure that one of the branches runs.
        if (auto d = std::dynamic_pointer_cast<YTOrderDetails15ViewController>(nav->topViewController())) {
            EXPECT_EQ(d->orderID, id);
            EXPECT_EQ(d->isGuide, c.guide);
        } else if (auto d = std::dynamic_pointer_cast<YTChoiceOrderDetailsViewController>(nav->topViewController())) {
            EXPECT_EQ(d->orderID, id);
            EXPECT_EQ(d->isGuide, c.guide);
        }
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// Covers four kinds of refusal: an argument that is not JSON, an order without an id, a command
// that belongs to the other role's list, and an unknown command. In each the list must stay on
// top.
TEST_F(OrderList, CallsForNoOrderOrOfTheOtherListOpenNothing) {
    auto traveller = open(false);
    for (auto [command, argument] : std::vector<std::pair<std::string, std::string>>{
             {"orderDetail", "not json"},
             {"orderDetail", R"({"order_type":"1"})"},
             {"chatWithYouKe", R"({"uid":"9","hx_id":"h9"})"},
             {"nonsense", "{}"},
         }) {
        SCOPED_TRACE(command + " " + argument);
        EXPECT_FALSE(call(traveller, command, argument));
        EXPECT_EQ(top(), "YTOrder15ViewController");
    }
    EXPECT_FALSE(traveller->webView->navigate("objc://orderDetail"));
    settle();
    EXPECT_EQ(top(), "YTOrder15ViewController") << "no separator, no command";
    // A refused orderDetail must not leave the list registered for "daojishi" either, or a later
    // change would reload it for an order nobody opened.
    EXPECT_FALSE(traveller->observingDaoJiShi());
    nav->popViewControllerAnimated(false);
    settle();
    auto guide = open(true);
    // The argument is complete, the same kind that opens the payment screen from the traveller's
    // list, so it is the guide's role alone that makes the call do nothing.
    EXPECT_FALSE(call(guide, "goToPay", R"({"orderid":"770001","cny_money":"100"})"));
    EXPECT_EQ(top(), "YTGuideOrder15ViewController");
}

TEST_F(OrderList, PayingHandsTheOrderAndAmount) {
    auto page = open(false);
    call(page, "goToPay", R"({"orderid":"770001","cny_money":"1280.00","other":"x"})");
    auto pay = std::dynamic_pointer_cast<YTChoicePaymentViewController>(nav->topViewController());
    ASSERT_TRUE(pay);
    EXPECT_FALSE(pay->isChoice);
    // "orderid" is renamed to "id", the amount stays the text "1280.00" with its decimals, and
    // "other" is dropped. Comparing whole values makes an additional key fail the test.
    EXPECT_EQ(pay->guideDic, Value::object({{"id", "770001"}, {"cny_money", "1280.00"}}));
    EXPECT_FALSE(page->observingDaoJiShi()) << "paying does not register";
}

TEST_F(OrderList, RatingTargetIsBuiltByTheKindOfOrder) {
    // Tag "1" is a guide's service. The stray "id" of "x" is there to show that the order number
    // is taken from "orderid" and the rated account from "uid".
    const char* guideService =
        R"({"tag":"1","icon":"i.png","realName":"王导","country":"中国","area_name":"成都","present_content":"介绍",)"
        R"("uid":"g7","id":"x","orderid":"770002","coverIMG":"c.png","name":"线路","day":"3"})";
    // Tag "2" is a featured line. "uid" and "id" differ on purpose, g7 and g8, so that the test
    // notices if the wrong one is taken as the rated account.
    const char* line =
        R"({"tag":"2","icon":"i.png","realName":"王导","country":"中国","area_name":"成都","present_content":"介绍",)"
        R"("uid":"g7","id":"g8","orderid":"770012","coverIMG":"c.png","name":"线路","day":"3"})";
    auto page = open(false);
    EXPECT_FALSE(call(page, "goToComment", guideService));
    auto rating = std::dynamic_pointer_cast<YTOrderEvaluationViewController>(nav->topViewController());
    ASSERT_TRUE(rating);
    EXPECT_FALSE(rating->isChoice);
    // Seven keys and no more: the line's "name", "day" and "coverIMG", though present in the
    // argument, must not reach a guide's rating.
    EXPECT_EQ(rating->guideDic, Value::object({{"icon", "i.png"},
                                               {"realName", "王导"},
                                               {"country", "中国"},
                                               {"area_name", "成都"},
                                               {"present_content", "介绍"},
                                               {"uid", "g7"},
                                               {"id", "770002"}}));
    // Opening the rating registers the list, since a stored rating posts "daojishi" and the list
    // then has to reload.
    EXPECT_TRUE(page->observingDaoJiShi());
    nav->popToRootViewControllerAnimated(false);
    settle();

    page = open(false);
    call(page, "goToComment", line);
    rating = std::dynamic_pointer_cast<YTOrderEvaluationViewController>(nav->topViewController());
    ASSERT_TRUE(rating);
    EXPECT_TRUE(rating->isChoice);
    // A featured line's rated account comes as the argument's "id", the order as "orderid".
    EXPECT_EQ(rating->guideDic, Value::object({{"icon", "c.png"},
                                               {"name", "线路"},
                                               {"country", "中国"},
                                               {"area_name", "成都"},
                                               {"day", "3"},
                                               {"uid", "g8"},
                                               {"id", "770012"}}));
}

// Viewing an itinerary changes nothing, so it does not register the list; writing or changing one
// does. The last two cases send the guide's commands from the traveller's list, where they neither
// open a screen nor register.
TEST_F(OrderList, ItineraryCallsOpenTheViewerByRoleAndTheEditorByMode) {
    const std::string order = R"({"id":"770002","travel_status":"1","order_type":"1"})";
    struct Case {
        bool guide;
        const char* command;
        const char* screen;
        const char* roleOrMode;
        bool registers;
    } cases[] = {
        {false, "chaKanXingCheng", "YTSeeTripViewController", "游客", false},
        {true, "chaKanXingCheng", "YTSeeTripViewController", "小九", false},
        {true, "zhiDingXingCheng", "YTFormulateTripViewController", "制定", true},
        {true, "xiuGaiXingCheng", "YTFormulateTripViewController", "修改", true},
        // The traveller's list does not write itineraries.
        {false, "zhiDingXingCheng", "YTOrder15ViewController", "", false},
        {false, "xiuGaiXingCheng", "YTOrder15ViewController", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.guide ? " guide" : " traveller"));
        auto page = open(c.guide);
        EXPECT_FALSE(call(page, c.command, order));
        ASSERT_EQ(top(), c.screen);
        // Both casts fail for the two refused cases, where the list is still on top, so those are
        // judged by the class name and the registration alone.
        if (auto v = std::dynamic_pointer_cast<YTSeeTripViewController>(nav->topViewController())) {
            EXPECT_EQ(v->GuidStr, c.roleOrMode);
            // The viewer gets the argument as it came, including the travel status and the order
            // type, not a selection of its keys.
            EXPECT_EQ(v->guidDic, *Value::parse(order));
        }
        if (auto e = std::dynamic_pointer_cast<YTFormulateTripViewController>(nav->topViewController())) {
            EXPECT_EQ(e->jiemianCtr, c.roleOrMode);
            EXPECT_EQ(e->guidDic["id"].stringValue(), "770002");
        }
        EXPECT_EQ(page->observingDaoJiShi(), c.registers);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// Here the commands belong to the list but the order cannot be told: text that is not JSON, an
// array where an object is expected, or an object without "orderid" or "id".
TEST_F(OrderList, ItineraryAndRatingCallsWithoutAnOrderOpenNothing) {
    auto traveller = open(false);
    for (auto [command, argument] : std::vector<std::pair<std::string, std::string>>{
             {"goToComment", "not json"},
             {"goToComment", R"({"tag":"1","uid":"g7"})"},
             {"chaKanXingCheng", "[]"},
             {"chaKanXingCheng", R"({"travel_status":"1"})"},
         }) {
        SCOPED_TRACE(command + " " + argument);
        call(traveller, command, argument);
        EXPECT_EQ(top(), "YTOrder15ViewController");
    }
    EXPECT_FALSE(traveller->observingDaoJiShi());
    nav->popViewControllerAnimated(false);
    settle();
    auto guide = open(true);
    // The argument is a valid object with a tag but no order. Both commands must leave the guide's
    // list on top and unregistered.
    for (const char* command : {"zhiDingXingCheng", "goToComment"}) {
        call(guide, command, R"({"tag":"1"})");
        EXPECT_EQ(top(), "YTGuideOrder15ViewController");
    }
    EXPECT_FALSE(guide->observingDaoJiShi());
}

TEST_F(OrderList, ChatsOpenWithThePersonButNotWithOneself) {
    struct Case {
        bool guide;
        const char* command;
        const char* nameKey;
    } cases[] = {{false, "chatWithXiao9", "realName"}, {true, "chatWithYouKe", "nickName"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto page = open(c.guide);
        // "1" is the uid of the signed-in user, the same one the lists send with their load, so
        // this person is oneself and no chat may open.
        call(page, c.command, R"({"uid":"1","hx_id":"me"})");
        EXPECT_TRUE(toastShows("不能与自己聊天"));
        EXPECT_EQ(top(), c.guide ? "YTGuideOrder15ViewController" : "YTOrder15ViewController");
        advance(3);
        // The chat id ends in the case's name key, giving "hx77realName" and "hx77nickName". Each
        // case thus has a conversation of its own, and the second cannot pass on what the first
        // one stored.
        Value person = Value::object({{"uid", "77"},
                                      {"hx_id", std::string("hx77") + c.nameKey},
                                      {c.nameKey, "小王"},
                                      {"area_city", "杭州"},
                                      {"back_order", "5"},
                                      {"accType", "2"},
                                      {"icon", "http://x/a.png"}});
        call(page, c.command, person.toJson());
        advance(1);
        EXPECT_EQ(top(), "ChatViewController");
        auto conversation = ChatClient::shared().conversationForChatter(person["hx_id"].stringValue());
        ASSERT_TRUE(conversation);
        const Value& user = conversation->ext()["user"];
        // Whichever key the name came under, "realName" or "nickName", the conversation stores it
        // as "realName".
        EXPECT_EQ(user["realName"].stringValue(), "小王");
        EXPECT_EQ(user["uid"].stringValue(), "77");
        EXPECT_EQ(user["back_order"].stringValue(), "5");
        std::string time = conversation->ext()["time"].stringValue();
        // Guards the substr below, which needs at least three characters. A longer time that ends
        // in "000" is whole seconds written out in milliseconds.
        ASSERT_GT(time.size(), 3u);
        EXPECT_EQ(time.substr(time.size() - 3), "000");
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(OrderList, ToastArgumentsKeepSchemesAndStopAtASecondSeparator) {
    auto page = open(false);
    // The text holds "://" like the bridge address itself. It has to come through whole, not be
    // cut or split at its own scheme.
    EXPECT_FALSE(page->webView->navigate("objc://showToast?/?" + percentEncode("见 http://a.b/c")));
    settle();
    EXPECT_TRUE(toastShows("见 http://a.b/c"));
    advance(3);
    // The two words are encoded apart so that the separator between them stays bare. The address
    // then has three parts, and the toast takes the middle one, "前".
    EXPECT_FALSE(page->webView->navigate("objc://showToast?/?" + percentEncode("前") + "?/?" + percentEncode("后")));
    settle();
    EXPECT_TRUE(toastShows("前"));
}

TEST_F(OrderList, AChangeReloadsOnItsTabOnceAndEndsTheRegistration) {
    struct Case {
        bool guide;
        const char* path;
        const char* status;
    } cases[] = {{false, kTravellerList, "0"}, {false, kTravellerList, "2"}, {true, kGuideList, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.status);
        // Two of the cases use the traveller's path, so without this the second would start with
        // the first one's two loads already counted.
        server->clear();
        auto page = open(c.guide);
        // No change yet: the screen does not listen.
        NotificationCenter::defaultCenter().post("daojishi", Value::object({{"Status", "0"}}));
        idle();
        settle();
        EXPECT_EQ(loads(c.path).size(), 1u);
        // Two order details opened without a change: one reload.
        for (int i = 0; i < 2; ++i) {
            // Each opening asks for a registration again. If they added up, one change would
            // reload the list twice and the count below would be three.
            call(page, "orderDetail", R"({"order_type":"1","id":"770001"})");
            nav->popViewControllerAnimated(false);
            settle();
        }
        EXPECT_TRUE(page->observingDaoJiShi());
        NotificationCenter::defaultCenter().post("daojishi", Value::object({{"Status", c.status}}));
        idle();
        settle();
        auto got = loads(c.path);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1].queryParam("uid"), "1");
        // The change's "Status" becomes the tab of the reload: posting "2" asks for the page with
        // tabIndex=2.
        EXPECT_EQ(got[1].queryParam("tabIndex"), c.status);
        EXPECT_FALSE(page->observingDaoJiShi());
        // The list is still on the stack here, so a third load would show that it went on
        // listening after its first change.
        NotificationCenter::defaultCenter().post("daojishi", Value::object({{"Status", "1"}}));
        idle();
        settle();
        EXPECT_EQ(loads(c.path).size(), 2u) << "the registration ended with the first change";
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(OrderList, TheRegistrationNeverOutlivesTheScreen) {
    {
        // The inner scope gives up the test's own pointer to the list. Otherwise that pointer
        // would keep the list alive after the pop, and its registration with it.
        auto page = open(false);
        call(page, "orderDetail", R"({"order_type":"1","id":"770001"})");
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
    advance(1);
    settle();
    // Only the fixture's own listener remains once the list is gone.
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("daojishi"), 1u);
}

}  // namespace
