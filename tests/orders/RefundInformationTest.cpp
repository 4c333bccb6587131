// The refund information screen: the quote asked for, both headers, the
// refund state, the amounts as sent, the applying rule in red, the silent
// re-login and failures; and its openers (order list and order detail).

#include <gtest/gtest.h>

#include "orders/OrdersFixture.h"
#include "orders/YTBackOrderDetailsViewController.h"
#include "orders/YTOrder15ViewController.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Label.h"

using namespace plat;

namespace {

const char* kQuote = "/personal/queryBackMoeny";

class RefundInformation : public orderstest::OrdersTest {
protected:
    // A quote reply whose type picks the applying entry of rules. The city object and the gameInfo
    // entry name the same country and city, so both headers can expect the same place text.
    static Value quote(const std::string& type, Value rules) {
        Value content = Value::object(
            {{"city", Value::object({{"country", "日本"}, {"area_name", "东京"}})},
             {"guide", Value::object({{"icon", ""}, {"realName", "王小九"}})},
             {"gameInfo", Value::array({Value::object({{"coverIMG", ""},
                                                        {"name", "东京经典一日游"},
                                                        {"conntry", "日本"},
                                                        {"city", "东京"},
                                                        {"day", "1天"}})})}});
        // content travels as a JSON string inside the reply, while datas stays a real array. The
        // amounts are strings, so a test can tell whether the screen shows them untouched.
        return Value::object({{"content", content.toJson()},
                              {"cny_money", "1280.5"},
                              {"moeny", "640"},
                              {"back_name", "中等"},
                              {"datas", rules},
                              {"type", type}});
    }
    static Value threeRules() {
        return Value::array({"出行前14天以上取消全额退款", "出行前7至14天取消退还50%", "出行前7天以内不可退款"});
    }
    // Both properties are set before the push, because the screen asks for its quote once shown.
    // The reply must therefore be scripted before calling this. The screen is returned so a test
    // can look at its scroll view.
    std::shared_ptr<YTBackOrderDetailsViewController> open(const Value& order, bool choice) {
        auto s = std::make_shared<YTBackOrderDetailsViewController>();
        s->guideDic = order;
        s->isChoice = choice;
        push(s);
        idle();
        settle();
        return s;
    }
    // A missing view or one that is not a label gives white, which would pass as "not red"; check
    // that the view exists first.
    Color colourOf(const std::string& id) {
        auto l = std::dynamic_pointer_cast<Label>(byId(id));
        return l ? l->textColor : Color::white();
    }
};

TEST_F(RefundInformation, ShowsTheQuoteOfTheOrderAsSent) {
    server->scriptJson(kQuote, ok(quote("1", threeRules())));
    open(Value::object({{"id", "770002"}, {"status", "1"}, {"present_content", "在东京生活十年"}}), false);
    auto sent = server->requestsTo(kQuote);
    // Exactly one request: opening the screen must not ask for the quote twice.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(argsOf(sent[0])["order_id"].stringValue(), "770002");
    EXPECT_TRUE(byText("退款信息"));
    EXPECT_EQ(textOf(byId("backOrderTitle")), "王小九");
    EXPECT_EQ(textOf(byId("backOrderPlace")), "地点：日本 东京");
    // This text comes from the order handed in, since the quote has no such field.
    EXPECT_EQ(textOf(byId("backOrderAbout")), "在东京生活十年");
    EXPECT_EQ(textOf(byId("backOrderState")), "退款中");
    EXPECT_EQ(textOf(byId("backOrderMoney")), "￥1280.5") << "amounts are not reformatted";
    EXPECT_EQ(textOf(byId("backOrderRefund")), "￥640");
    EXPECT_EQ(textOf(byId("backOrderPolicy")), "中等");
    shot("refund_information_service");
}

// With isChoice set, the title is the name from gameInfo instead of the guide's realName, and a
// days label appears. Status "4" reads as refunded, where "1" in the test above reads as
// refunding.
TEST_F(RefundInformation, TheFeaturedLineHeaderAndTheRefundedState) {
    server->scriptJson(kQuote, ok(quote("0", threeRules())));
    open(Value::object({{"id", "9"}, {"status", "4"}}), true);
    EXPECT_EQ(textOf(byId("backOrderTitle")), "东京经典一日游");
    EXPECT_EQ(textOf(byId("backOrderPlace")), "地点：日本 东京");
    EXPECT_EQ(textOf(byId("backOrderDays")), "时间：1天");
    // The place ends short of the days: the two never read as one run of text.
    EXPECT_LE(byId("backOrderPlace")->frame().maxX() + 10, byId("backOrderDays")->frame().x());
    EXPECT_EQ(textOf(byId("backOrderState")), "已退款");
    shot("refund_information_line");
}

// type is a zero-based index into the rules. With three rules, "0" and "2" mark the first and
// last, "3" is one past the end, and "-1" and "" point at none, so every row keeps its normal
// colour.
TEST_F(RefundInformation, OnlyTheApplyingRuleIsRed) {
    const Color red = Color::rgb(250, 90, 93);
    struct Case {
        const char* type;
        int red;  // -1: none
    } cases[] = {{"0", 0}, {"2", 2}, {"3", -1}, {"-1", -1}, {"", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        server->scriptJson(kQuote, ok(quote(c.type, threeRules())));
        open(Value::object({{"id", "1"}, {"status", "1"}}), false);
        for (int i = 0; i < 3; ++i) {
            const std::string id = "backOrderRule" + std::to_string(i);
            ASSERT_TRUE(byId(id));
            // Compares both ways: the chosen row must be red and the others must not. For -1 no i
            // matches, so a single red row fails the case.
            EXPECT_EQ(colourOf(id) == red, i == c.red) << i;
        }
        // Each round pushes a new screen with the same identifiers, so the old one has to go
        // before the next lookup.
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(RefundInformation, NoRulesLeaveTheHeadingRowOnly) {
    // type "0" with an empty list is already out of range, so the screen must cope with an index
    // that has no rule behind it.
    server->scriptJson(kQuote, ok(quote("0", Value::array())));
    auto s = open(Value::object({{"id", "1"}, {"status", "1"}}), false);
    EXPECT_FALSE(byId("backOrderRule0"));
    EXPECT_TRUE(byId("backOrderPolicy"));
    ASSERT_TRUE(s->scrollView);
    // The sum is 456, and the content must be strictly taller even without any rule rows.
    EXPECT_GT(s->scrollView->contentSize().height, 135 + 141 + 20 + 100 + 20 + 40);
}

// Three replies in turn: a refusal with a message, a success whose payload is a plain string, and
// a lapsed session. The first two must leave the screen without a scroll view; the third must
// recover by itself.
TEST_F(RefundInformation, FailuresToastAndALapsedSessionAsksAgain) {
    server->scriptJson(kQuote, fail("0001", "订单不能退款"));
    auto s = open(Value::object({{"id", "1"}}), false);
    EXPECT_TRUE(toastShows("订单不能退款"));
    EXPECT_FALSE(s->scrollView) << "empty under the bar";
    nav->popToRootViewControllerAnimated(false);
    settle();
    advance(3);
    // Not an object: no page either.
    server->scriptJson(kQuote, ok(Value("oops")));
    s = open(Value::object({{"id", "1"}}), false);
    EXPECT_FALSE(s->scrollView);
    nav->popToRootViewControllerAnimated(false);
    settle();
    advance(3);
    // Two quotes have been requested by now, and the path list checked below must hold only those
    // of the last case.
    server->clear();
    server->scriptJson("/login", ok(Value::object({{"user", user()}, {"services", Value::object()}})));
    // Replies are used in order: the first quote request gets 0107 and the repeated one gets the
    // real quote. Both are HTTP 200, so the lapse shows only in the body.
    server->scriptSequence(kQuote, {{200, {}, fail("0107", "登录已失效").toJson()},
                                    {200, {}, ok(quote("0", threeRules())).toJson()}});
    open(Value::object({{"id", "5"}}), false);
    // A second round on top of the one in open(), as the login and the repeated quote follow from
    // the first reply.
    idle();
    settle();
    // Order matters: the refused quote, one login, then the same quote again with no further
    // login.
    EXPECT_EQ(paths(), (std::vector<std::string>{kQuote, "/login", kQuote}));
    EXPECT_EQ(textOf(byId("backOrderPolicy")), "中等");
}

TEST_F(RefundInformation, TheListHandsOnlyTheIdAndState) {
    server->script("/personal/queryOrderList", {200, {{"Content-Type", "text/html; charset=utf-8"}}, "<html></html>", "", 0});
    server->scriptJson(kQuote, ok(quote("0", threeRules())));
    auto list = std::make_shared<YTOrder15ViewController>();
    push(list);
    idle();
    settle();
    struct Case {
        // Only "3" among these order types selects the featured line header; "1" and an empty type
        // fall to the guide header.
        const char* type;
        bool choice;
    } cases[] = {{"3", true}, {"1", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Value arg = Value::object({{"orderid", "770005"}, {"status", "4"}, {"order_type", c.type}});
        // False means the web view does not load the link; the list handles it and pushes the
        // native screen instead.
        EXPECT_FALSE(list->webView->navigate("objc://tuiKuanXinXi?/?" + percentEncode(arg.toJson())));
        idle();
        settle();
        auto info = std::dynamic_pointer_cast<YTBackOrderDetailsViewController>(nav->topViewController());
        ASSERT_TRUE(info);
        // Whole-object equality: orderid arrives renamed to id, status is kept, and order_type
        // must not leak through, as it only decides isChoice.
        EXPECT_EQ(info->guideDic, Value::object({{"id", "770005"}, {"status", "4"}}));
        EXPECT_EQ(info->isChoice, c.choice);
        // The list passes no present_content, so the guide header's text stays blank.
        if (!c.choice) EXPECT_EQ(textOf(byId("backOrderAbout")), "");
        // Back to the list, so the next case again finds its own refund screen on top.
        nav->popViewControllerAnimated(false);
        settle();
    }
    EXPECT_FALSE(list->observingDaoJiShi());
}

}  // namespace
