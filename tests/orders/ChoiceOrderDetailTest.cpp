/*
 * Checks the detail screen of a featured-line order by driving it against a scripted server and
 * reading the views it builds. The helper functions compose the JSON answer from the inside out,
 * price lists into a line record, that into the order's content, and that into the order. The
 * fixture's openOrder scripts this answer, pushes the screen and waits, and the tests then look
 * views up by id, tap bar buttons and compare texts, frames, recorded requests and posted
 * notifications. Tests that open several orders in turn share one navigation stack and one list of
 * notifications, so they go back to the root or clear the list between rounds.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "OrdersFixture.h"
#include "booking/YTChoicePaymentViewController.h"
#include "orders/YTBackOrderDetailsViewController.h"
#include "orders/YTChoiceOrderDetailsViewController.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"

using namespace plat;

namespace {

using Buttons = std::vector<std::pair<std::string, int64_t>>;

// Order matters: the entry for n travellers stands at index n - 1, so three travellers pay the
// third entry. The refund tests also use this helper for plain lists of rule texts.
Value priceList(std::initializer_list<const char*> entries) {
    Value list = Value::array();
    for (const char* e : entries) list.push(e);
    return list;
}

// PRICE is a JSON string inside the record, not a nested object, so the screen has to parse it a
// second time. Its inner "price" list is picked by the number of travellers, like the package's.
Value service(const char* id, const char* title, const char* type, std::initializer_list<const char*> prices) {
    return Value::object({{"ID", id}, {"SERVICE_TITLE", title}, {"SERVICE_TYPE", type},
                          {"PRICE", Value::object({{"price", priceList(prices)}}).toJson()}});
}

// The line's "price" is serialised to a string in the same way as a service's PRICE. Tests change
// single fields with set() afterwards to get long places or other day counts.
Value lineRecord(const std::string& coverUrl, const Value& prices) {
    return Value::object({{"coverIMG", coverUrl},
                          {"name", "东京美食五日游"},
                          {"conntry", "日本"},
                          {"city", "东京"},
                          {"day", "5天"},
                          {"price", Value::object({{"price", prices}}).toJson()}});
}

// A null line leaves "gameInfo" out altogether instead of sending an empty list, which is how the
// "no line at all" case is made. A line that is given is wrapped in an array of one.
Value content(const Value& line, const Value& services) {
    Value c = Value::object({{"serviceList", services}});
    if (!line.isNull()) {
        Value lines = Value::array();
        lines.push(line);
        c.set("gameInfo", lines);
    }
    return c;
}

// A featured-line order for three travellers at 1200.50, with no services.
Value lineOrder(const std::string& status, const Value& orderContent, const std::string& seconds = "900") {
    // The values are strings, numbers included, and the content is serialised once more. With
    // tp_run_num "3" the third package price applies; standardContent() has 1200.50 there, equal
    // to cny_money, so by default the computed sum and the held amount agree.
    return Value::object({{"id", "30260513001"},
                          {"status", status},
                          {"seconds", seconds},
                          {"tp_run_num", "3"},
                          {"createDate", "1778637600000"},
                          {"start_date", "20260601"},
                          {"days", "3"},
                          {"cny_money", "1200.50"},
                          {"phone", "13800000000"},
                          {"weixin", "wx-traveller"},
                          {"remark", ""},
                          {"is_confirm_payment", "0"},
                          {"uid", "7"},
                          {"hx_id", "hx7"},
                          {"order_type", "3"},
                          {"content", orderContent.toJson()}});
}

// A real encoded picture, because the header test expects the image view to end up holding a
// decoded image, not just that a request was made.
std::string pngBytes() {
    auto bytes = encodePng(*Image::solid(8, 8, 40, 120, 200));
    return std::string(bytes->begin(), bytes->end());
}

class ChoiceOrderDetail : public orderstest::OrdersTest {
protected:
    // The two roles load the order from different paths. openOrder scripts just the one for the
    // role asked for.
    static constexpr const char* kTravellerPath = "/personal/queryOrderdetail";
    static constexpr const char* kGuidePath = "/Guide15/queryServerOrderDetail";

    void SetUp() override {
        // The base set-up has to come first, since the server used below belongs to it.
        OrdersTest::SetUp();
        // The loader is shared by the whole process, so an earlier test could leave state in it.
        // The header test counts exactly one request for the cover and needs a fresh start.
        ImageLoader::shared().reset();
        server->script("/pic/line.png", {200, {}, pngBytes(), "image/png"});
    }
    // Four prices for one to four travellers. The third, 1200.50, is what lineOrder()'s three
    // travellers pay, and services are added on top of it.
    Value standardContent(const Value& services = Value::array()) {
        return content(lineRecord(server->url("/pic/line.png"), priceList({"800.00", "1000.00", "1200.50", "1400.00"})),
                       services);
    }
    // Returns the screen after its order has been answered and shown. The pointer stays valid
    // after the screen is popped, so tests can still read its countdown state then.
    std::shared_ptr<YTChoiceOrderDetailsViewController> openOrder(const Value& order, bool guide = false,
                                                                 const Value& coupons = Value::array()) {
        Value body = Value::object({{"ls", order}, {"lsInsurance", Value::array()}, {"lsTicket", coupons}});
        Value payers = Value::array();
        payers.push(Value::object({{"uid", "1"}, {"nickName", "游客甲"}, {"hx_id", "hx1"}}));
        body.set("lsPay", payers);
        // Scripted before the push, so that the answer is ready when the screen asks for its
        // order.
        server->scriptJson(guide ? kGuidePath : kTravellerPath, ok(body));
        auto s = std::make_shared<YTChoiceOrderDetailsViewController>();
        // The id and the role are set before the push because they decide what the screen loads
        // and which bar it builds.
        s->orderID = "30260513001";
        s->isGuide = guide;
        push(s);
        idle();
        return s;
    }
    // Titles and tags in subview order, skipping subviews that are not buttons. A missing bar
    // gives an empty list, so a comparison with the expected buttons fails instead of crashing.
    Buttons barButtons() {
        Buttons out;
        if (auto bar = byId("orderBar"))
            for (auto& v : bar->subviews())
                if (auto b = std::dynamic_pointer_cast<Button>(v)) out.push_back({b->currentTitle(), b->tag()});
        return out;
    }
    // Finds the first bar button with exactly this title, or null when the bar or the button is
    // absent.
    ButtonPtr barButton(const std::string& title) {
        if (auto bar = byId("orderBar"))
            for (auto& v : bar->subviews())
                if (auto b = std::dynamic_pointer_cast<Button>(v); b && b->currentTitle() == title) return b;
        return nullptr;
    }
    // The sheet at its top, its middle and its end.
    void shotSheet(const std::string& name, const std::shared_ptr<YTChoiceOrderDetailsViewController>& s) {
        // Pictures are taken only when ORDER_SHOTS is set in the environment; otherwise the sheet
        // is not scrolled at all.
        if (!std::getenv("ORDER_SHOTS")) return;
        shot(name);
        const double hidden = s->scrollView->contentSize().height - s->scrollView->bounds().height();
        s->scrollView->setContentOffset({0, hidden / 2});
        settle();
        shot(name + "_middle");
        s->scrollView->setContentOffset({0, hidden});
        settle();
        shot(name + "_end");
        // Back to the top, so the checks that follow see the sheet at the same offset whether or
        // not pictures were taken.
        s->scrollView->setContentOffset({0, 0});
        settle();
    }
    // Null both when the id is not found and when the view is not a label, so callers assert on it
    // before reading frames or fonts.
    std::shared_ptr<Label> label(const std::string& id) { return std::dynamic_pointer_cast<Label>(byId(id)); }
    // For tests that open several orders: the next openOrder then pushes onto the root alone, and
    // lookups by id do not meet the previous order's sheet.
    void backToRoot() {
        nav->popToRootViewControllerAnimated(false);
        settle();
        advance(3);
    }
};

// ---- header card and the companion-service row ----

TEST_F(ChoiceOrderDetail, TheHeaderCardShowsTheLine) {
    auto s = openOrder(lineOrder("1", standardContent()));
    // The cover's address is known only once the order has arrived, so its download starts after
    // the first wait inside openOrder and needs one of its own.
    idle();
    settle();
    shotSheet("choice_detail_traveller_paid", s);
    EXPECT_EQ(textOf(byId("lineName")), "东京美食五日游");
    EXPECT_EQ(textOf(byId("linePlace")), "地点：日本 东京");
    EXPECT_EQ(textOf(byId("lineDays")), "时间：5天");
    auto place = label("linePlace");
    ASSERT_TRUE(place && place->attributedText());
    // The caption and its value differ in colour. "地点：" takes characters 0 to 2, so index 0 is in
    // the grey caption and index 4 is the second character of "日本", in black.
    EXPECT_EQ(place->attributedText()->colorAt(0), Color::rgb(130, 130, 130));
    EXPECT_EQ(place->attributedText()->colorAt(4), Color::black());
    // The cover came through the image loader.
    EXPECT_EQ(server->requestsTo("/pic/line.png").size(), 1u);
    auto cover = std::dynamic_pointer_cast<ImageView>(byId("lineCover"));
    ASSERT_TRUE(cover);
    EXPECT_TRUE(cover->image());
    EXPECT_EQ(cover->frame(), (Rect{15, 10, 80, 80}));
    // The rest of the sheet is the order's.
    EXPECT_EQ(textOf(byId("orderState")), "已付款");
    EXPECT_EQ(textOf(byId("travellerCount")), "3人");
    EXPECT_EQ(s->gameInfoDic()["name"].stringValue(), "东京美食五日游");
}

TEST_F(ChoiceOrderDetail, ALongPlaceTakesWhatTheDaysLeaveInsideTheCard) {
    Value line = lineRecord("", priceList({"100.00"}));
    line.set("conntry", "阿拉伯联合酋长国");
    line.set("city", "迪拜");
    line.set("day", "12天");
    line.set("name", "沙漠星空与老城香料市场深度慢游十二日");
    auto s = openOrder(lineOrder("2", content(line, Value::array())));
    shot("choice_detail_long_place");
    auto card = byId("lineCard");
    auto place = label("linePlace");
    auto days = label("lineDays");
    ASSERT_TRUE(card && place && days);
    const double W = card->frame().width();
    EXPECT_EQ(days->text(), "时间：12天");
    // Too long to share the line: the place has it whole, the days the next one.
    EXPECT_DOUBLE_EQ(place->frame().width(), W - 115);
    EXPECT_GE(place->frame().width(), std::ceil(boundingSize(place->text(), Font::system(15), {1000, 100}).width));
    EXPECT_GE(days->frame().y(), place->frame().maxY());
    // 90 is the bottom edge of the cover, 10 + 80, so even on two lines the place and the days
    // stay beside the picture.
    EXPECT_LE(days->frame().maxY(), 90);
    EXPECT_LE(days->frame().maxX(), W - 10);
    // Nothing of the days is cut.
    EXPECT_GE(days->frame().width(), std::ceil(boundingSize(days->text(), Font::system(15), {1000, 100}).width));
    EXPECT_LE(label("lineName")->frame().maxX(), W - 10);
    backToRoot();

    // Somewhat long: side by side, the days after the place.
    line.set("conntry", "泰国");
    line.set("city", "清迈");
    line.set("day", "3天");
    openOrder(lineOrder("2", content(line, Value::array())));
    // Both labels are looked up again, because the earlier pointers belong to the sheet that was
    // popped. W can be kept, as the card's width does not depend on the line.
    place = label("linePlace");
    days = label("lineDays");
    EXPECT_DOUBLE_EQ(days->frame().y(), place->frame().y());
    EXPECT_GE(place->frame().width(), std::ceil(boundingSize(place->text(), Font::system(15), {1000, 100}).width));
    EXPECT_LE(place->frame().maxX(), days->frame().x());
    EXPECT_LE(days->frame().maxX(), W - 10);
    shot("choice_detail_mid_place");
}

TEST_F(ChoiceOrderDetail, ThreeTravellersShowTheThirdPackageEntrySplitAtItsPoint) {
    auto s = openOrder(lineOrder("0", standardContent()));
    ASSERT_EQ(s->detailPriceArray.count(), 4u);
    // Three travellers take index 2 of the list, hence 1200.50.
    EXPECT_EQ(s->detailPriceArray[size_t(2)].stringValue(), "1200.50");
    EXPECT_TRUE(byText("套餐价格"));
    auto price = label("priceRow0");
    ASSERT_TRUE(price && price->attributedText());
    EXPECT_EQ(price->text(), "￥1200.50");
    const auto& a = *price->attributedText();
    // The size changes at the decimal point. In "￥1200.50" the sign is index 0, the digits 1200
    // are 1 to 4 and the point is 5, so indexes 4 and 5 lie on either side of the change.
    EXPECT_EQ(a.fontAt(0)->size, 14);  // "￥1200"
    EXPECT_EQ(a.fontAt(4)->size, 14);
    EXPECT_EQ(a.fontAt(5)->size, 11);  // ".50"
    EXPECT_EQ(a.fontAt(7)->size, 11);
    // The package price list is read afresh at every build.
    s->choiceReserveView();
    EXPECT_EQ(s->detailPriceArray.count(), 4u);
    EXPECT_EQ(textOf(byId("priceRow0")), "￥1200.50");
}

// What the sheet shows where the order and its line do not fit together.
TEST_F(ChoiceOrderDetail, PackagePricesThatDoNotCoverTheOrderShowNoneAndNothingFails) {
    // Each case breaks the link between the traveller count and the price list in another way. A
    // count of 5 against two entries, or of 0 or -2, has no entry to take. "1000" does have one
    // and is shown with ".00" added, giving 100000 cents.
    struct Case {
        const char* name;
        const char* travellers;
        Value prices;
        bool withLine;
        const char* shown;
        std::optional<int64_t> sum;  // none: an unpriced row leaves no computed sum
    } cases[] = {
        {"no travellers", "0", priceList({"800.00", "1000.00"}), true, "暂无", std::nullopt},
        {"more travellers than entries", "5", priceList({"800.00", "1000.00"}), true, "暂无", std::nullopt},
        {"negative travellers", "-2", priceList({"800.00"}), true, "暂无", std::nullopt},
        {"entry without a point", "2", priceList({"800.00", "1000"}), true, "￥1000.00", 100000},
        {"entry that is no amount", "1", priceList({"abc"}), true, "暂无", std::nullopt},
        {"no line at all", "1", priceList({}), false, "暂无", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value order = lineOrder("1", c.withLine ? content(lineRecord("", c.prices), Value::array())
                                                : content(Value(), Value::array()));
        order.set("tp_run_num", c.travellers);
        auto s = openOrder(order);
        // The price view's package row shows the entry, or that there is none,
        // and then there is no sum to show beside the held amount.
        EXPECT_EQ(textOf(byId("priceRow0")), c.shown);
        // The sum is left empty, not zero, when the package has no price. A zero would look like a
        // real sum that differs from the held amount.
        EXPECT_EQ(s->sumMoneyCents, c.sum);
        // The held amount is the order's own, so its label is there even when the package price is
        // missing.
        ASSERT_TRUE(byId("priceTotal"));
        if (!c.withLine) {
            shot("choice_detail_no_line");
            EXPECT_EQ(textOf(byId("lineName")), "暂无线路信息");
            EXPECT_EQ(textOf(byId("linePlace")), "地点：");
            EXPECT_EQ(textOf(byId("lineDays")), "时间：");
        }
        EXPECT_TRUE(byId("orderBar"));
        backToRoot();
    }
}

// ---- the price view ----

TEST_F(ChoiceOrderDetail, ThePriceViewStartsWithThePackageAndTakesServicesWithoutDays) {
    Value services = Value::array();
    // Both lists have three entries, so three travellers take 100.00 and 50.00.
    services.push(service("11", "步行陪游", "1", {"80.00", "90.00", "100.00"}));
    services.push(service("12", "接机", "41", {"40.00", "45.00", "50.00"}));
    Value coupons = Value::array();
    coupons.push(Value::object({{"name", "立减券"}, {"qtype", "101"}, {"qmoney", "30.00"}}));
    Value order = lineOrder("0", standardContent(services));
    order.set("cny_money", "1320.50");
    // The rows add up to 1200.50 + 100.00 + 50.00 - 30.00 = 1320.50. That equals the held amount
    // set above, so no second, computed amount appears, and the sum is 132050 cents.
    auto s = openOrder(order, false, coupons);
    shotSheet("choice_detail_traveller_unpaid", s);
    EXPECT_TRUE(byText("套餐价格"));
    EXPECT_EQ(textOf(byId("priceRow0")), "￥1200.50");
    EXPECT_EQ(textOf(byId("priceRow1")), "￥100.00");  // days 3, yet once
    EXPECT_EQ(textOf(byId("priceRow2")), "￥50.00");
    EXPECT_EQ(textOf(byId("priceRow3")), "-￥30.00");
    EXPECT_EQ(textOf(byId("priceTotal")), "￥1320.50");
    EXPECT_FALSE(byId("priceComputed"));
    EXPECT_EQ(s->sumMoneyCents, 132050);
    // The package row: a narrower amount ending 15 from the edge, like the others.
    const double W = s->scrollView->bounds().width();
    auto package = byId("priceRow0");
    auto svc = byId("priceRow1");
    EXPECT_DOUBLE_EQ(package->frame().width(), 70);
    EXPECT_DOUBLE_EQ(package->frame().maxX(), W - 15);
    EXPECT_DOUBLE_EQ(svc->frame().maxX(), W - 15);
    // The scrollable height follows the price view, the last block of the sheet, plus a margin of
    // 40.
    EXPECT_DOUBLE_EQ(s->scrollView->contentSize().height, s->jiageView->frame().maxY() + 40);
}

// A package up to the million the server takes keeps its 70 points and every
// digit, drawn smaller where it is too long for them, in the price view and
// in the companion row alike.
TEST_F(ChoiceOrderDetail, APackageOfAMillionKeepsEveryDigitInItsSeventyPoints) {
    for (const std::string amount : {"1200.50", "123456.78", "1000000.00"}) {
        SCOPED_TRACE(amount);
        // The amount goes into the third place, the one three travellers take, and into cny_money
        // as well, so that the sum matches the held amount and the total shows the same digits.
        Value order = lineOrder("1", content(lineRecord("", priceList({"800.00", "1000.00", amount.c_str()})),
                                             Value::array()));
        order.set("cny_money", amount);
        auto s = openOrder(order);
        shotSheet("choice_detail_package_" + amount, s);
        const double W = s->scrollView->bounds().width();
        for (const char* id : {"priceRow0", "packagePrice"}) {
            SCOPED_TRACE(id);
            auto l = label(id);
            ASSERT_TRUE(l);
            EXPECT_EQ(l->text(), "￥" + amount);
            EXPECT_DOUBLE_EQ(l->frame().width(), 70);
            EXPECT_DOUBLE_EQ(l->frame().maxX(), W - 15);
            // The label's text and frame cannot tell whether the digits fit. This measures the
            // text as it is drawn, including the font size it was reduced to.
            const DrawnText drawn = drawnText(*l);
            EXPECT_FALSE(drawn.cut);
            EXPECT_LE(drawn.size.width, 70);
            EXPECT_LE(drawn.size.height, l->H() + 1);
            // Its own 14 points while they fit; smaller, never below legible, when not.
            if (amount == "1200.50") EXPECT_EQ(drawn.font.size, 14);
            else EXPECT_LT(drawn.font.size, 14);
            EXPECT_GT(drawn.font.size, 9);
        }
        EXPECT_EQ(textOf(byId("priceTotal")), "￥" + amount);
        EXPECT_FALSE(drawnText(*label("priceTotal")).cut);
        backToRoot();
    }
}

TEST_F(ChoiceOrderDetail, ThePackageAndServiceEntriesShowAsTheServerWroteThem) {
    Value services = Value::array();
    services.push(service("11", "步行陪游", "1", {"80.00", "90.5"}));
    Value order = lineOrder("1", content(lineRecord("", priceList({"800.00", "1000.5"})), services));
    order.set("tp_run_num", "2");
    order.set("cny_money", "1091.00");
    auto s = openOrder(order);
    // An entry that has a point is shown as written, "1000.5" with one decimal, unlike an entry
    // without a point, which gets ".00". The arithmetic still works in cents: 100050 + 9050 =
    // 109100, which the total shows as 1091.00.
    EXPECT_EQ(textOf(byId("priceRow0")), "￥1000.5");
    EXPECT_EQ(textOf(byId("priceRow1")), "￥90.5");
    EXPECT_EQ(textOf(byId("priceTotal")), "￥1091.00");
    EXPECT_FALSE(byId("priceComputed"));
    EXPECT_EQ(s->sumMoneyCents, 109100);
}

TEST_F(ChoiceOrderDetail, AHeldAmountOtherThanTheSumShowsTheSumStruckOut) {
    Value order = lineOrder("1", standardContent());
    // 1100.00 is held while the package alone comes to 1200.50. The held amount stays the total,
    // and the computed sum appears beside it.
    order.set("cny_money", "1100.00");
    auto s = openOrder(order);
    EXPECT_EQ(textOf(byId("priceTotal")), "￥1100.00");
    EXPECT_EQ(textOf(byId("priceComputed")), "￥1200.50");
    EXPECT_EQ(s->sumMoneyCents, 120050);
}

TEST_F(ChoiceOrderDetail, TheGuideChangesThePriceAndTheSheetKeepsTheLine) {
    auto s = openOrder(lineOrder("0", standardContent()), true);
    // Drops the request made by opening the screen, so the requests counted below are those the
    // guide's action causes.
    server->clear();
    server->scriptJson("/order15/setPrice", ok(Value::object({{"setPrice", 1}})));
    EXPECT_EQ(barButtons(), (Buttons{{"联系游客", 2111}, {"修改价格", 2001}}));
    tapOn(barButton("修改价格"));
    auto alert = std::dynamic_pointer_cast<AlertView>(window->topAlert());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, "￥1200.50");
    // Typed without decimals; the request below carries it normalised to "999.00".
    alert->textFieldAtIndex(0)->setText("999");
    alert->pressButtonAtIndex(1);
    idle();
    auto reqs = server->requestsTo("/order15/setPrice");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(argsOf(reqs[0])["orderid"].stringValue(), "30260513001");
    EXPECT_EQ(argsOf(reqs[0])["price"].stringValue(), "999.00");
    // The new price replaces the held amount alone. The package row and the line keep their
    // values, so the old sum of 1200.50 now differs from the total and is shown next to it.
    EXPECT_EQ(textOf(byId("priceTotal")), "￥999.00");
    EXPECT_EQ(textOf(byId("priceComputed")), "￥1200.50");
    EXPECT_EQ(textOf(byId("priceRow0")), "￥1200.50");
    EXPECT_EQ(textOf(byId("lineName")), "东京美食五日游");
    ASSERT_EQ(posted.size(), 1u);
    // The notification carries the status the order had when it was acted on: "0" for this unpaid
    // order, as for a cancellation, and "1" for a refund of a paid one.
    EXPECT_EQ(posted[0]["Status"].stringValue(), "0");
    settle();
    shot("choice_detail_guide_price_changed");
}

// ---- bars ----

TEST_F(ChoiceOrderDetail, BarsByStatusAndRole) {
    // Status and role choose the bar, and is_confirm_payment "2" turns a paid order's bar to
    // refund information. Tags are not unique to a title: 1201 is both "申请退款" and "退款信息", and 2001
    // is both "修改价格" and "退款信息", so a tap has to be read together with the order's state.
    struct Case {
        const char* status;
        bool guide;
        const char* confirm;
        const char* state;
        Buttons buttons;
    } cases[] = {
        {"0", false, "0", "待支付", {{"联系小九", 1111}, {"取消订单", 1101}, {"去支付", 1102}}},
        {"1", false, "0", "已付款", {{"联系小九", 1111}, {"申请退款", 1201}}},
        {"1", false, "2", "已付款", {{"联系小九", 1111}, {"退款信息", 1201}}},
        {"2", false, "0", "待评论", {{"联系小九", 1111}, {"去评价", 1221}}},
        {"3", false, "0", "已完成", {{"联系小九", 1111}}},
        {"4", false, "0", "已退款", {{"联系小九", 1111}, {"退款信息", 1231}}},
        {"0", true, "0", "待支付", {{"联系游客", 2111}, {"修改价格", 2001}}},
        {"1", true, "0", "已付款", {{"联系游客", 2111}}},
        {"1", true, "2", "已付款", {{"联系游客", 2111}, {"退款信息", 2001}}},
        {"2", true, "0", "待评论", {{"联系游客", 2111}}},
        {"3", true, "0", "已完成", {{"联系游客", 2111}}},
        {"4", true, "0", "已退款", {{"联系游客", 2111}, {"退款信息", 2001}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.status) + (c.guide ? " guide" : " traveller") + " confirm " + c.confirm);
        Value order = lineOrder(c.status, standardContent());
        order.set("is_confirm_payment", c.confirm);
        // An itinerary on the order changes nothing on this screen.
        order.set("itinerary_id", "55");
        order.set("travel_status", "1");
        auto s = openOrder(order, c.guide);
        EXPECT_EQ(textOf(byId("orderState")), c.state);
        EXPECT_EQ(barButtons(), c.buttons);
        // The countdown belongs to unpaid orders, status "0", in both roles.
        EXPECT_EQ(s->countdownRunning(), std::string(c.status) == "0");
        // Right-aligned: the last button ends 15 from the edge.
        auto bar = byId("orderBar");
        ASSERT_TRUE(bar);
        const double W = bar->frame().width();
        EXPECT_DOUBLE_EQ(bar->frame().height(), 50);
        if (auto last = barButton(c.buttons.back().first)) {
            EXPECT_DOUBLE_EQ(last->frame().maxX(), W - 15);
            EXPECT_DOUBLE_EQ(last->frame().width(), 80);
        }
        if (std::string(c.status) == "3" || std::string(c.status) == "4")
            shotSheet(std::string("choice_detail_") + (c.guide ? "guide_" : "traveller_") + c.status, s);
        backToRoot();
    }
}

TEST_F(ChoiceOrderDetail, RefundInformationOpensAsAFeaturedLineOrder) {
    struct Case {
        const char* status;
        bool guide;
        const char* confirm;
        int64_t tag;
    } cases[] = {{"4", false, "0", 1231}, {"1", false, "2", 1201}, {"4", true, "0", 2001}, {"1", true, "2", 2001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tag) + " status " + c.status);
        Value order = lineOrder(c.status, standardContent());
        order.set("is_confirm_payment", c.confirm);
        // The refund query is answered with a failure on purpose: the checks below concern only
        // what was handed over when the screen was pushed, not what it loads itself.
        server->scriptJson("/personal/queryBackMoeny", fail("0001", "x"));
        openOrder(order, c.guide);
        auto button = barButton("退款信息");
        ASSERT_TRUE(button);
        EXPECT_EQ(button->tag(), c.tag);
        tapOn(button);
        advance(1);
        auto info = std::dynamic_pointer_cast<YTBackOrderDetailsViewController>(nav->topViewController());
        ASSERT_TRUE(info);
        EXPECT_TRUE(info->isChoice);
        EXPECT_EQ(info->guideDic["id"].stringValue(), "30260513001");
        EXPECT_TRUE(info->guideDic.has("content")) << "the whole order";
        backToRoot();
    }
}

TEST_F(ChoiceOrderDetail, PayHandsTheOrderToThePaymentScreen) {
    openOrder(lineOrder("0", standardContent()));
    tapOn(barButton("去支付"));
    auto pay = std::dynamic_pointer_cast<YTChoicePaymentViewController>(nav->topViewController());
    ASSERT_TRUE(pay);
    // The payment screen gets the order with its held amount, the sum to be paid, and not just its
    // id.
    EXPECT_EQ(pay->guideDic["id"].stringValue(), "30260513001");
    EXPECT_EQ(pay->guideDic["cny_money"].stringValue(), "1200.50");
}

// ---- cancellation, refund, expiry ----

TEST_F(ChoiceOrderDetail, CancellingAnUnpaidLineOrder) {
    auto s = openOrder(lineOrder("0", standardContent()));
    server->clear();
    server->scriptJson("/personal/cancelOrder", ok(Value("")));
    tapOn(barButton("取消订单"));
    auto alert = window->topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertMessage(), "是否确认取消订单");
    alert->pressButton("确定");
    idle();
    ASSERT_EQ(paths(), (std::vector<std::string>{"/personal/cancelOrder"}));
    EXPECT_EQ(argsOf(server->requests()[0])["order_id"].stringValue(), "30260513001");
    // After the answer the steps are spread over time: the toast is up 0.4 seconds later, and
    // after another 0.7 the screen has closed and only the root is left.
    advance(0.4);
    EXPECT_TRUE(toastShows("订单取消成功"));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["Status"].stringValue(), "0");
    EXPECT_FALSE(s->countdownRunning());
    advance(0.7);
    settle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(ChoiceOrderDetail, TheRefundQuoteAndTheRefundOfAPaidLineOrder) {
    openOrder(lineOrder("1", standardContent()));
    server->clear();
    // The quoted 600.25 is half of 1200.50, which agrees with the second rule, a 50% refund within
    // seven days of departure.
    Value rules = priceList({"出行前7天以上取消，全额退款", "出行前7天以内取消，退款50%"});
    server->scriptJson("/personal/queryBackMoeny", ok(Value::object({{"cny_money", "1200.50"},
                                                                      {"moeny", "600.25"},
                                                                      {"back_name", "中等"},
                                                                      {"datas", rules},
                                                                      {"type", "1"},
                                                                      {"content", "{}"}})));
    server->scriptJson("/personal/backMoenyDo", ok(Value("")));
    tapOn(barButton("申请退款"));
    advance(0.7);
    shot("choice_detail_refund_quote");
    ASSERT_TRUE(byId("refundView"));
    EXPECT_EQ(textOf(byId("refundOrderMoney")), "￥1200.50");
    EXPECT_EQ(textOf(byId("refundDue")), "￥600.25");
    auto applies = label("refundRule1");
    ASSERT_TRUE(applies);
    // The rule that applies to this order is marked by its red text.
    EXPECT_EQ(applies->textColor, Color::rgb(250, 90, 93));
    // Abandoned, then asked again: the kept quote, no second request.
    tapOn(byText("放弃退款"));
    advance(0.7);
    EXPECT_FALSE(byId("refundView"));
    tapOn(barButton("申请退款"));
    advance(0.7);
    tapOn(byText("继续退款"));
    idle();
    EXPECT_EQ(paths(), (std::vector<std::string>{"/personal/queryBackMoeny", "/personal/backMoenyDo"}));
    EXPECT_EQ(argsOf(server->requestsTo("/personal/backMoenyDo")[0])["order_id"].stringValue(), "30260513001");
    advance(0.4);
    EXPECT_TRUE(toastShows("退款成功"));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["Status"].stringValue(), "1");
    advance(1.2);
    settle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(ChoiceOrderDetail, ALapsedRefundQuoteIsAskedAgainAfterTheReLogin) {
    openOrder(lineOrder("1", standardContent()));
    server->clear();
    server->scriptJson("/login", ok(Value::object({{"user", user()}, {"services", Value::object()}})));
    // The first answer reports a lapsed login with code 0107 and the second holds the quote. The
    // screen must log in between the two and repeat its question unasked, which is the order of
    // paths checked below.
    server->scriptSequence("/personal/queryBackMoeny",
                           {{200, {}, fail("0107", "登录已失效").toJson()},
                            {200, {}, ok(Value::object({{"cny_money", "1200.50"}, {"moeny", "0.00"}, {"back_name", "严格"},
                                                        {"datas", priceList({"不退款"})}, {"type", "3"}}))
                                          .toJson()}});
    tapOn(barButton("申请退款"));
    idle();
    idle();
    EXPECT_EQ(paths(), (std::vector<std::string>{"/personal/queryBackMoeny", "/login", "/personal/queryBackMoeny"}));
    advance(0.7);
    ASSERT_TRUE(byId("refundView"));
    tapOn(byText("继续退款"));
    advance(0.4);
    // The quote has nothing to give back, 0.00 with type "3", so continuing ends in a message and
    // no refund request is sent.
    EXPECT_TRUE(toastShows("根据退订政策不能退款"));
    EXPECT_EQ(server->requestsTo("/personal/backMoenyDo").size(), 0u);
}

TEST_F(ChoiceOrderDetail, AnUnpaidLineOrderExpiresInEitherRole) {
    for (bool guide : {false, true}) {
        SCOPED_TRACE(guide ? "guide" : "traveller");
        // The list of notifications lives as long as the test, so it is emptied for the second
        // role; otherwise the count of one would fail there.
        posted.clear();
        auto s = openOrder(lineOrder("0", standardContent(), "3"), guide);
        ASSERT_TRUE(s->countdownRunning());
        advance(2.4);
        // Three seconds at the start and two whole ticks within 2.4 leave 1. The 0.6 that follows
        // completes the third second and expires the order.
        EXPECT_EQ(s->seconds, 1);
        EXPECT_TRUE(posted.empty());
        advance(0.6);
        EXPECT_FALSE(s->countdownRunning());
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0]["Status"].stringValue(), "0");
        advance(0.4);
        EXPECT_TRUE(toastShows("订单已过期"));
        advance(1);
        settle();
        EXPECT_EQ(nav->viewControllers().size(), 1u);
        // Waiting on shows that the countdown has really ended: no second notification is posted
        // after the screen has closed.
        advance(5);
        EXPECT_EQ(posted.size(), 1u);
    }
}

TEST_F(ChoiceOrderDetail, ALineOrderWithNoTimeLeftClosesAsItsAnswerArrives) {
    for (bool guide : {false, true}) {
        SCOPED_TRACE(guide ? "guide" : "traveller");
        posted.clear();
        auto s = openOrder(lineOrder("0", standardContent(), "0"), guide);
        // With "0" seconds the screen is gone by the time openOrder returns. No countdown starts,
        // no bar buttons remain on view and no alert asks anything, yet the notification is still
        // posted exactly once.
        EXPECT_EQ(nav->viewControllers().size(), 1u);
        EXPECT_FALSE(s->countdownRunning());
        EXPECT_FALSE(byText("取消订单"));
        EXPECT_FALSE(byText("修改价格"));
        EXPECT_TRUE(window->shownAlerts().empty());
        EXPECT_EQ(posted.size(), 1u);
        settle();
        advance(0.4);
        EXPECT_TRUE(toastShows("订单已过期"));
        advance(5);
        settle();
        EXPECT_EQ(posted.size(), 1u);
    }
}

}  // namespace
