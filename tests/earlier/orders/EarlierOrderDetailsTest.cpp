// The order details: the time left to pay on the manual clock, the order
// found by its number, the states' bottom parts, the policy overlay, the
// guide's itinerary buttons and the order-placed page.

#include <functional>

#include <gtest/gtest.h>

#include "chat/ChatViewController.h"
#include "earlier/orders/EarlierOrdersFixture.h"
#include "earlier/orders/OrderRecords.h"
#include "earlier/orders/YTGuidOrderDetailsViewController.h"
#include "earlier/orders/YTGuideGuestViewController.h"
#include "earlier/orders/YTOrderDetailsTwoViewController.h"
#include "earlier/orders/YTOrderDetailsViewController.h"
#include "earlier/orders/YTOrderSuccessViewController.h"
#include "orders/YTFormulateTripViewController.h"
#include "orders/YTSeeTripViewController.h"
#include "platform/services/ChatClient.h"
#include "platform/ui/PangoTextMeasurer.h"
#include "platform/ui/Renderer.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "rules/ChatRecords.h"
#include "support/Bands.h"

using namespace plat;
using namespace earlier::orders;

namespace {

// The three pages that show an order's services day by day.
enum class DaysPage { FirstDetail, OrderPlaced, GuestCard };

class EarlierOrderDetails : public earliertest::EarlierOrdersTest {
protected:
    // A page's service block and its named parts, and what stands under the
    // block and how far below.
    struct Named {
        ViewPtr block, tubu, daiche, jieji, beizhu;
        TableViewPtr tubuTable, daicheTable, jiejiTable;
        ViewPtr next;
        double gap = 0;
    };
    // Opens the page on the order as its opener does; the guest card through
    // a tap on the guest's tile.
    Named openDays(DaysPage page, const Value& o) {
        switch (page) {
            case DaysPage::FirstDetail: {
                auto d = open<YTOrderDetailsViewController>("YTOrderDetailsViewController",
                                                            Value::object({{"guideDic", o}, {"stasindxe", 3}}));
                if (!d) return {};
                return Named{d->orderDetailsView, d->tubuView, d->daicheView, d->jiejiView, d->beizhuView,
                             d->tubuTableView, d->daicheTableView, d->jiejiTableView, d->queryView, 20};
            }
            case DaysPage::OrderPlaced: {
                auto p = open<YTOrderSuccessViewController>("YTOrderSuccessViewController",
                                                            Value::object({{"guideDic", o}}));
                if (!p) return {};
                return Named{p->orderDetailsView, p->tubuView, p->daicheView, p->jiejiView, p->beizhuView,
                             p->tubuTableView, p->daicheTableView, p->jiejiTableView, p->checkView, 0};
            }
            case DaysPage::GuestCard: {
                server->scriptJson("/personal/getguests", ok(Value::array({o})));
                auto g = open<YTGuideGuestViewController>("YTGuideGuestViewController");
                if (!g) return {};
                idle();
                settle();
                auto tile = g->collectionView->cellForItemAtIndexPath({0, 0});
                if (!tile) return {};
                tapOn(tile);
                advance(1);
                if (!g->detailedView) return {};
                EXPECT_EQ(g->scrollView->contentSize().height, g->orderDetailsView->frame().maxY());
                return Named{g->orderDetailsView, g->tubuView, g->daicheView, g->jiejiView, g->beizhuView,
                             g->tubuTableView, g->daicheTableView, g->jiejiTableView, nullptr, 0};
            }
        }
        return {};
    }
};

TEST_F(EarlierOrderDetails, TheSecondDetailCountsDownFromTheListsHandOffAndMarksTheOrderAtZero) {
    auto d = open<YTOrderDetailsTwoViewController>(
        "YTOrderDetailsTwoViewController",
        Value::object({{"guideDic", order("61", Value::object({{"seconds", "125"}}))}, {"shijianindxe", 5}}));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->shijianLab->text(), "2分钟0秒");
    advance(1);
    EXPECT_EQ(d->shijianLab->text(), "1分钟59秒");
    shot("earlier_detail2_unpaid");
    // A chat pushed on top stays there when the time runs out.
    tapOn(byText("聊一聊"));
    EXPECT_EQ(top(), "ChatViewController");
    advance(200);
    EXPECT_EQ(top(), "ChatViewController");
    ASSERT_EQ(nav->viewControllers().size(), 3u);
    EXPECT_EQ(d->shijianLab->text(), "0分0秒");
    EXPECT_TRUE(d->timeUp());
    nav->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(d->payButton->currentTitle(), "订单已过期");
    tapOn(d->payButton);
    EXPECT_TRUE(toastShows("订单已超过支付时间"));
    EXPECT_EQ(d->totalscrollView->contentOffset().y, 0);
    EXPECT_EQ(d->backIndxe, 2);
    advance(10);
    EXPECT_EQ(d->shijianLab->text(), "0分0秒");
}

TEST_F(EarlierOrderDetails, PayingSlidesThePanelInAndBackSlidesItOut) {
    auto d = open<YTOrderDetailsTwoViewController>("YTOrderDetailsTwoViewController",
                                                   Value::object({{"guideDic", order("62")}}));
    tapOn(d->payButton);
    EXPECT_EQ(d->backIndxe, 3);
    EXPECT_GT(d->totalscrollView->contentOffset().y, 0);
    tapOn(byId("back"));
    EXPECT_EQ(d->backIndxe, 2);
    EXPECT_EQ(d->totalscrollView->contentOffset().y, 0);
    EXPECT_EQ(top(), "YTOrderDetailsTwoViewController");
    tapOn(byId("back"));
    EXPECT_EQ(top(), "YTBaseViewController");
}

TEST_F(EarlierOrderDetails, AnOrderWhoseTimeIsAlreadyUpCannotBePaid) {
    auto d = open<YTOrderDetailsTwoViewController>(
        "YTOrderDetailsTwoViewController",
        Value::object({{"guideDic", order("63", Value::object({{"seconds", "30"}}))}, {"shijianindxe", 3600}}));
    EXPECT_EQ(d->shijianLab->text(), "0分0秒");
    EXPECT_EQ(d->payButton->currentTitle(), "订单已过期");
    tapOn(d->payButton);
    EXPECT_EQ(d->backIndxe, 2);
    EXPECT_EQ(top(), "YTOrderDetailsTwoViewController");
}

TEST_F(EarlierOrderDetails, TheSecondDetailShowsServicesPolicyAndStateByItsOrder) {
    struct Case {
        const char* name;
        Value extra;
        int stasindxe;
        std::string state;
        std::vector<std::string> buttons;
    };
    const std::vector<Case> cases = {
        {"rated", Value::object({{"pay_status", "1"}}), 2, "已评价", {"查看行程"}},
        {"paid", Value::object({{"pay_status", "1"}}), 0, "已付款", {"查看行程", "去评论"}},
        {"unpaid", Value::object({{"pay_status", "0"}}), 0, "未付款", {"立即支付"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value o = order("64", c.extra);
        o.set("tp_run_date", "20260630,20260701");
        o.set("serve_pp_date", "20260630");
        o.set("pp_num", "1");
        o.set("back_order", "2");
        o.set("remark", "");
        auto d = open<YTOrderDetailsTwoViewController>("YTOrderDetailsTwoViewController",
                                                       Value::object({{"guideDic", o}, {"stasindxe", c.stasindxe}}));
        ASSERT_TRUE(d);
        EXPECT_TRUE(byText(c.state));
        for (const auto& b : c.buttons) EXPECT_TRUE(byText(b)) << b;
        EXPECT_TRUE(byText("2026年06月30\n\n2026年07月01\n\nx2人"));
        EXPECT_TRUE(byText("2026年06月30\n\nx1次"));
        EXPECT_FALSE(byText("带车服务"));
        EXPECT_TRUE(byText("无"));
        EXPECT_EQ(textOf(byId("policyLevel")), "中");
        EXPECT_TRUE(byText("2026-05-13 10:00"));
        tapOn(byId("policyRow"));
        advance(1);
        EXPECT_EQ(textOf(byId("policyText")), kPolicy14Days);
        EXPECT_TRUE(byId("x9_i3"));
        d->touchesBegan({5, 5});
        advance(1);
        EXPECT_FALSE(byId("tuidingView"));
        if (c.stasindxe == 2) {
            tapOn(byText("查看行程"));
            EXPECT_TRUE(toastShows("订单已完成"));
        }
        nav->popToRootViewControllerAnimated(false);
        settle();
        advance(3);
    }
}

// The traveller's second detail and the guide's detail lay out their sections
// alike: a line under the strip, each section's last row ruled across the whole
// width and the others from 20 to 20 short, a card's text 10 below its top.
TEST_F(EarlierOrderDetails, SectionRowsEndInTheirRulesAndCardsGrowUnderTheirText) {
    Value o = order("65", Value::object({{"pay_status", "1"}, {"com_Num", "0"}}));
    o.set("tp_run_date", "20260630,20260701");
    o.set("tp_car_date", "");
    o.set("serve_pp_date", "20260630");
    o.set("pp_num", "1");
    o.set("remark", "一行备注");
    struct Case {
        std::string cls;
        std::vector<std::string> sectionEnds;  // titles of rows that close a section
        std::vector<std::string> inner;        // titles of rows inside one
    };
    const std::vector<Case> cases = {
        {"YTOrderDetailsTwoViewController", {"订单状态", "接机服务", "预定费用"}, {"订单编号", "创建时间", "徒步服务", "旅行备注", "退订政策"}},
        {"YTGuidOrderDetailsViewController", {"订单状态", "接机服务", "预定费用"}, {"订单编号", "创建时间", "徒步服务", "旅行备注"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        auto screen = open<ViewController>(c.cls, Value::object({{"guideDic", o}}));
        ASSERT_TRUE(screen);
        shot("earlier_sections_" + c.cls);
        const double w = screen->view()->W();
        auto line = byId("stripLine");
        ASSERT_TRUE(line);
        EXPECT_EQ(line->frame(), (Rect{0, 59, w, 1}));
        EXPECT_EQ(line->superview()->frame(), (Rect{0, 180, w, 60}));
        auto rowOf = [&](const std::string& title) { return byText(title) ? byText(title)->superview() : nullptr; };
        auto ruleOf = [&](const ViewPtr& row) { return findId(row, "rowLine"); };
        for (const auto& t : c.sectionEnds) {
            SCOPED_TRACE(t);
            auto row = rowOf(t);
            ASSERT_TRUE(row && ruleOf(row));
            EXPECT_EQ(ruleOf(row)->frame(), (Rect{0, row->H() - 1, w, 1}));
        }
        for (const auto& t : c.inner) {
            SCOPED_TRACE(t);
            auto row = rowOf(t);
            ASSERT_TRUE(row && ruleOf(row));
            EXPECT_EQ(ruleOf(row)->frame(), (Rect{20, row->H() - 1, w - 40, 1}));
        }
        // A card's text stands 10 below its top and the card ends 10 under it.
        for (const char* t : {"徒步服务", "接机服务"}) {
            SCOPED_TRACE(t);
            auto card = rowOf(t);
            auto value = findId(card, "value");
            ASSERT_TRUE(value);
            EXPECT_EQ(value->frame().minY(), 10);
            EXPECT_EQ(card->H(), value->frame().maxY() + 10);
            EXPECT_GT(card->H(), 50);
        }
        // A remark of one line stays in its 50-high row.
        EXPECT_EQ(rowOf("旅行备注")->H(), 50);
        nav->popToRootViewControllerAnimated(false);
        settle();
        advance(3);
    }
}

// The first detail's head: the guide's name as wide as it needs, ending 10 left
// of the avatar; the page ends with its bottom part.
TEST_F(EarlierOrderDetails, TheFirstDetailsNameEndsBesideTheAvatarAndThePageAtItsBottomPart) {
    for (const std::string name : {"王", "王小九", "一个名字很长很长很长很长很长很长的小九"}) {
        SCOPED_TRACE(name);
        auto d = open<YTOrderDetailsViewController>(
            "YTOrderDetailsViewController",
            Value::object({{"guideDic", order("N", Value::object({{"realName", name}}))}, {"stasindxe", 3}}));
        ASSERT_TRUE(d);
        const double w = d->view()->W();
        auto label = byId("nameLab");
        ASSERT_TRUE(label);
        EXPECT_EQ(label->frame().maxX(), w - 100);
        EXPECT_LE(label->frame().width(), 160);
        EXPECT_GT(label->frame().width(), 0);
        EXPECT_LE(label->frame().height(), 20);
        EXPECT_EQ(label->frame().minY(), 180 - 30);
        EXPECT_EQ(d->scrollView->contentSize().height, d->paymentView->frame().maxY());
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(EarlierOrderDetails, TheFirstDetailFindsItsOrderByNumberNotByPosition) {
    // Since the list was read, the rows before this one were paid: it is now first.
    server->scriptJson("/order/list", ok(Value::array({order("B", Value::object({{"seconds", "61"}})),
                                                       order("C", Value::object({{"seconds", "900"}}))})));
    auto d = open<YTOrderDetailsViewController>(
        "YTOrderDetailsViewController",
        Value::object({{"guideDic", order("B")}, {"stasindxe", 1}, {"indexPath", 2}}));
    idle();
    settle();
    auto reqs = server->requestsTo("/order/list");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(argsOf(reqs[0]), Value::object({{"pageSize", "3"}, {"pageNo", "1"}, {"type", "4"}}));
    ASSERT_TRUE(d->shijianLab);
    EXPECT_EQ(d->shijianLab->text(), "1分钟1秒");
    advance(1);
    EXPECT_EQ(d->shijianLab->text(), "1分钟0秒");
    shot("earlier_detail1_unpaid");
    advance(60);
    EXPECT_EQ(d->shijianLab->text(), "0分钟0秒");
    EXPECT_EQ(top(), "YTOrderDetailsViewController");
    // Nothing else happens at 0: the pay button still opens the panel, and
    // the server's answer to the payment decides.
    server->script("/pay/prepayali", failure("0001", "订单已过期"));
    tapOn(byText("立即支付"));
    settle();
    EXPECT_FALSE(toastShows("订单已超过支付时间"));
    EXPECT_EQ(d->paymentstats, 2);
    EXPECT_GT(d->totalscrollView->contentOffset().y, 0);
    tapOn(d->paymentScrollView->viewWithTag(600));
    idle();
    EXPECT_EQ(server->requestsTo("/pay/prepayali").size(), 1u);
    EXPECT_TRUE(toastShows("订单已过期"));
}

TEST_F(EarlierOrderDetails, TheFirstDetailOffersNoPaymentForAnOrderNoLongerUnpaid) {
    server->scriptSequence("/order/list", {failure("0107", "登录已失效"), answer(rows(3))});
    auto d = open<YTOrderDetailsViewController>(
        "YTOrderDetailsViewController", Value::object({{"guideDic", order("Z")}, {"stasindxe", 1}, {"indexPath", 2}}));
    idle();
    idle();
    settle();
    EXPECT_EQ(paths(), (std::vector<std::string>{"/order/list", "/login", "/order/list"}));
    EXPECT_TRUE(byText("订单已失效"));
    EXPECT_FALSE(byText("立即支付"));
    EXPECT_FALSE(d->shijianLab);
}

TEST_F(EarlierOrderDetails, TheFirstDetailsBottomFollowsTheTabState) {
    struct Case {
        int state;
        std::string label, bottom;
    };
    const std::vector<Case> cases = {{2, "已付款", "立即评价"}, {3, "已付款", "订单已完成"}, {4, "未付款", "订单已过期"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bottom);
        auto d = open<YTOrderDetailsViewController>(
            "YTOrderDetailsViewController",
            Value::object({{"guideDic", order("S", Value::object({{"back_order", "2"}}))}, {"stasindxe", c.state}}));
        EXPECT_EQ(d->stateLab->text(), c.label);
        EXPECT_TRUE(byText(c.bottom));
        EXPECT_TRUE(server->requestsTo("/order/list").empty());
        // The empty third action does nothing; the policy one shows the 14-day text.
        tapOn(byId("query902"));
        EXPECT_EQ(top(), "YTOrderDetailsViewController");
        tapOn(byId("query901"));
        advance(1);
        EXPECT_EQ(textOf(byId("policyText")), kPolicy14Days);
        d->touchesBegan({5, 5});
        advance(1);
        tapOn(byId("query900"));
        EXPECT_EQ(top(), "ChatViewController");
        auto conv = ChatClient::shared().conversationForChatter("xiaojiu1001");
        ASSERT_TRUE(conv);
        EXPECT_EQ(conv->ext()["user"]["area_city"].stringValue(), "11");
        nav->popViewControllerAnimated(false);
        settle();
        // Customer service: the order-and-payment account, without a partner record.
        tapOn(byId("query903"));
        auto chat = std::dynamic_pointer_cast<ChatViewController>(nav->topViewController());
        ASSERT_TRUE(chat);
        EXPECT_EQ(chat->chatter(), chatrecords::ServiceChatAccountList().at(1));
        nav->popViewControllerAnimated(false);
        settle();
        if (c.state == 2) {
            tapOn(byText("立即评价"));
            ASSERT_TRUE(driver().pressAlertButton("确定").ok);
            settle();
            EXPECT_EQ(top(), "YTOrderEvaluationViewController");
        }
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// The first detail, the order-placed page and the guest card show the booked
// services month by month, each in a day table of its own section, stacked
// with the note under them and the rest of the page under the block.
TEST_F(EarlierOrderDetails, EachServiceShowsItsMonthsInItsOwnTableAndThePageStacksUnderThem) {
    const Value o = order("D", Value::object({{"tp_run_date", "20260503,20260430,20260501"},
                                              {"tp_car_date", ""},
                                              {"serve_pp_date", "20260610,20260611"},
                                              {"pp_num", "2"},
                                              {"remark", ""},
                                              {"SYS_TIME", "1778637600000"},
                                              {"comNum", "0"},
                                              {"user_id", "13800000001"}}));
    struct Case {
        std::string name;
        DaysPage page;
        bool rowsTakeTaps;
    };
    const std::vector<Case> cases = {{"first detail", DaysPage::FirstDetail, true},
                                     {"order placed", DaysPage::OrderPlaced, false},
                                     {"guest card", DaysPage::GuestCard, true}};
    auto heading = [&](const TableViewPtr& t, int section) {
        return textOf(findId(t->headerViewForSection(section), "monthLab"));
    };
    auto days = [&](const TableViewPtr& t, int section) {
        return textOf(findId(t->cellForRowAtIndexPath({section, 0}), "dayRow"));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Named n = openDays(c.page, o);
        ASSERT_TRUE(n.block && n.tubu && n.daiche && n.jieji && n.beizhu);
        settle();
        shot("earlier_days_" + c.name);
        // On foot: May first with its days in field order, then April.
        ASSERT_TRUE(n.tubuTable);
        ASSERT_EQ(n.tubuTable->numberOfSections(), 2);
        EXPECT_EQ(heading(n.tubuTable, 0), "2026年05月");
        EXPECT_EQ(days(n.tubuTable, 0), "03 01");
        EXPECT_EQ(heading(n.tubuTable, 1), "2026年04月");
        EXPECT_EQ(days(n.tubuTable, 1), "30");
        // No car day: that section takes no room and has no table.
        EXPECT_EQ(n.daiche->frame().size, (Size{0, 0}));
        EXPECT_FALSE(n.daicheTable);
        // The pick-ups follow the walks directly.
        EXPECT_EQ(n.jieji->frame().minY(), n.tubu->frame().maxY());
        ASSERT_TRUE(n.jiejiTable);
        ASSERT_EQ(n.jiejiTable->numberOfSections(), 1);
        EXPECT_EQ(heading(n.jiejiTable, 0), "2026年06月");
        EXPECT_EQ(days(n.jiejiTable, 0), "10 11");
        EXPECT_TRUE(findText(n.jieji, "共2次"));
        // Each table is as tall as its rows and its section holds all of it.
        for (const auto& [section, table] : {std::pair{n.tubu, n.tubuTable}, std::pair{n.jieji, n.jiejiTable}}) {
            EXPECT_EQ(table->frame().height(), table->contentSize().height);
            EXPECT_EQ(section->frame().height(), table->frame().maxY());
            // Its picture and count stand whole inside it.
            auto count = findId(section, "countLab");
            ASSERT_TRUE(count);
            EXPECT_LE(count->frame().maxY(), section->frame().height());
            EXPECT_LE(section->subviews().front()->frame().maxY(), section->frame().height());
        }
        // The note under the last service, "暂无消息" for an empty one, and the block ends with it.
        EXPECT_EQ(n.beizhu->frame().minY(), n.jieji->frame().maxY());
        EXPECT_TRUE(findText(n.beizhu, "暂无消息"));
        EXPECT_EQ(n.block->frame().height(), n.beizhu->frame().maxY());
        if (n.next) EXPECT_EQ(n.next->frame().minY(), n.block->frame().maxY() + n.gap);
        // A tap on a day selects nothing; on the order-placed page the days take no touch.
        EXPECT_EQ(n.tubuTable->isUserInteractionEnabled(), c.rowsTakeTaps);
        if (c.rowsTakeTaps) {
            const std::string screen = top();
            tapOn(n.tubuTable->cellForRowAtIndexPath({0, 0}));
            EXPECT_FALSE(n.tubuTable->indexPathForSelectedRow());
            EXPECT_EQ(top(), screen);
        }
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// A count of any length keeps every digit: where it would run into its day
// table it is drawn smaller, whole, in the room left of the table.
TEST_F(EarlierOrderDetails, AServiceCountShrinksToItsRoomAndKeepsEveryDigit) {
    installDefaultTextMeasurer();  // the counts are laid out in the fonts they are drawn with
    struct Restore {
        ~Restore() { setTextMeasurer(nullptr); }
    } restore;
    const std::pair<DaysPage, const char*> pages[] = {{DaysPage::FirstDetail, "first_detail"},
                                                      {DaysPage::OrderPlaced, "order_placed"},
                                                      {DaysPage::GuestCard, "guest_card"}};
    for (const auto& [page, pageName] : pages) {
        for (const std::string count : {"1", "12", "100", "12345"}) {
            SCOPED_TRACE(std::string(pageName) + " " + count);
            const Value o = order("C", Value::object({{"tp_run_date", "20260601,20260602"},
                                                      {"tp_run_num", count},
                                                      {"tp_car_date", "20260603"},
                                                      {"tp_car_num", count},
                                                      {"serve_pp_date", "20260604"},
                                                      {"pp_num", count},
                                                      {"remark", ""},
                                                      {"SYS_TIME", "1778637600000"},
                                                      {"comNum", "0"}}));
            const Named n = openDays(page, o);
            ASSERT_TRUE(n.block);
            settle();
            shot(std::string("earlier_count_") + pageName + "_" + count);
            if (std::getenv("ORDER_SHOTS")) {
                // The pick-ups, scrolled into sight as a person does.
                for (auto up = n.jieji->superview(); up; up = up->superview())
                    if (auto scroll = std::dynamic_pointer_cast<ScrollView>(up)) {
                        ASSERT_TRUE(driver().scroll(scroll, {0, scroll->maxContentOffset().y}).ok);
                        break;
                    }
                settle();
                shot(std::string("earlier_count_") + pageName + "_" + count + "_pickups");
            }
            const std::pair<ViewPtr, TableViewPtr> sections[] = {
                {n.tubu, n.tubuTable}, {n.daiche, n.daicheTable}, {n.jieji, n.jiejiTable}};
            const char* units[] = {"人", "人", "次"};
            for (size_t k = 0; k < 3; ++k) {
                const auto& [section, table] = sections[k];
                SCOPED_TRACE(k);
                ASSERT_TRUE(section && table);
                auto label = std::dynamic_pointer_cast<Label>(findId(section, "countLab"));
                ASSERT_TRUE(label);
                EXPECT_EQ(label->text(), "共" + count + units[k]);
                // Drawn whole inside its own frame: nothing cut, no ellipsis.
                const DrawnText drawn = drawnText(*label);
                EXPECT_FALSE(drawn.cut);
                EXPECT_LE(drawn.size.width, label->W());
                EXPECT_LE(drawn.size.height, label->H() + 1);
                // At its own 14 points wherever the text ends clear of the day
                // table; only what would come within 2 points of it is smaller,
                // ending 5 short of it.
                const Rect f = label->frame();
                const double tableX = table->frame().minX();
                const double natural = PangoTextMeasurer().measure(label->text(), label->font, 0, 1, 0, false).width;
                if (drawn.font.size == 14) {
                    EXPECT_LE(f.minX() + drawn.size.width, tableX - 2);
                } else {
                    EXPECT_LT(drawn.font.size, 14);
                    EXPECT_GT(f.minX() + natural, tableX - 3);  // whole points, rounded up
                    EXPECT_LE(f.minX() + drawn.size.width, tableX - 5);
                }
                if (count.size() == 1) EXPECT_EQ(drawn.font.size, 14);
                // Five digits come near the table where it stands closest.
                if (count.size() == 5 && page != DaysPage::FirstDetail) EXPECT_LT(drawn.font.size, 14);
                EXPECT_GT(drawn.font.size, 7);
                // Between its picture and its day table, touching neither.
                EXPECT_GE(f.minX(), section->subviews().front()->frame().maxX());
                EXPECT_LT(f.minX() + drawn.size.width, tableX);
                EXPECT_LE(f.maxX(), tableX);
            }
            nav->popToRootViewControllerAnimated(false);
            settle();
        }
    }
}

TEST_F(EarlierOrderDetails, TheGuidesDetailShowsTheButtonsOfTheItineraryRule) {
    struct Case {
        Value extra;
        std::vector<std::string> buttons;
        std::string state;
    };
    const std::vector<Case> cases = {
        {Value::object({{"com_Num", "0"}, {"itinerary_id", ""}}), {"制定行程"}, "已付款"},
        {Value::object({{"com_Num", "0"}, {"itinerary_id", "4"}, {"travel_status", "1"}}), {"查看行程"}, "已付款"},
        {Value::object({{"com_Num", "0"}, {"itinerary_id", "4"}, {"travel_status", "2"}}), {"查看行程", "修改行程"}, "已付款"},
        {Value::object({{"com_Num", "0"}, {"itinerary_id", "4"}, {"travel_status", "4"}}), {}, "已付款"},
        {Value::object({{"com_Num", "1"}, {"itinerary_id", ""}}), {"查看行程"}, "已结束"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra.toJson());
        auto d = open<YTGuidOrderDetailsViewController>("YTGuidOrderDetailsViewController",
                                                        Value::object({{"guideDic", order("G", c.extra)}}));
        ASSERT_TRUE(d);
        EXPECT_TRUE(byText(c.state));
        for (const char* b : {"制定行程", "查看行程", "修改行程"}) {
            const bool want = std::find(c.buttons.begin(), c.buttons.end(), b) != c.buttons.end();
            EXPECT_EQ(bool(byText(b)), want) << b;
        }
        if (c.extra["com_Num"].stringValue() == "1") {
            tapOn(byText("查看行程"));
            EXPECT_TRUE(toastShows("订单已结束"));
        }
        if (c.buttons.size() == 2) {
            tapOn(byText("修改行程"));
            auto e = std::dynamic_pointer_cast<YTFormulateTripViewController>(nav->topViewController());
            ASSERT_TRUE(e);
            EXPECT_EQ(e->jiemianCtr, "修改");
        }
        nav->popToRootViewControllerAnimated(false);
        settle();
        advance(3);
    }
}

TEST_F(EarlierOrderDetails, TheOrderPlacedPageAsksForThePassportOnceAndDialsOnlyANumber) {
    struct Case {
        Value pasp;
        bool prompt;
    };
    for (const auto& c : std::vector<Case>{{"3", false}, {"1", false}, {"0", true}, {"2", true}, {Value(), true}}) {
        SCOPED_TRACE(c.pasp.toJson());
        Value u = user();
        if (!c.pasp.isNull()) u.set("pasp_stat", c.pasp);
        net::SignedInState::storeUser(u);
        Value o = order("P", Value::object({{"phoneType", "+86"}, {"user_id", "13900000001"}, {"remark", ""}}));
        auto p = open<YTOrderSuccessViewController>("YTOrderSuccessViewController", Value::object({{"guideDic", o}}));
        ASSERT_TRUE(p);
        EXPECT_TRUE(byText("2026-06-01开始"));
        EXPECT_TRUE(byText("暂无消息"));
        tapOn(byText("确认"));
        if (c.prompt) {
            EXPECT_EQ(top(), "YTOrderSuccessViewController");
            EXPECT_TRUE(toastShows("为了保证你的财产安全请你进行护照验证！"));
            advance(3);
            settle();
            // Identity verification opens over the page; back from it, the page's own back leaves.
            EXPECT_EQ(top(), "YTAuthenticationIdentityViewController");
            tapOn(byId("back"));
            settle();
            EXPECT_EQ(top(), "YTOrderSuccessViewController");
            tapOn(byId("back"));
        }
        EXPECT_EQ(top(), "YTBaseViewController");
    }
    Value o = order("P", Value::object({{"phoneType", "+86"}, {"user_id", "13900000001"}}));
    auto p = open<YTOrderSuccessViewController>("YTOrderSuccessViewController", Value::object({{"guideDic", o}}));
    tapOn(byText("小9联系方式"));
    advance(1);
    tapOn(byText("拨打电话"));
    ASSERT_TRUE(p->phoneCallWebView);
    EXPECT_EQ(p->phoneCallWebView->navigationLog().back().url, "tel:+8613900000001");
    p->guideDic.set("user_id", "139;evil");
    tapOn(byText("拨打电话"));
    EXPECT_TRUE(toastShows("电话号码无效"));
    EXPECT_EQ(p->phoneCallWebView->navigationLog().back().url, "tel:+8613900000001");
}

// The guide's card on the order-placed page: a picture that is not square
// fills the round avatar at its own proportions, its ends cut off by the
// circle, nothing drawn outside it.
TEST_F(EarlierOrderDetails, TheGuidesCardFillsItsRoundAvatarWithoutSquashingThePicture) {
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "tall");
        const std::string path = wide ? "/pic/wide.png" : "/pic/tall.png";
        const testsupport::Bands b = testsupport::bands(wide);
        const std::string png = testsupport::pngOf(b);
        ASSERT_FALSE(png.empty());
        server->script(path, {200, {}, png, "image/png"});
        const Value o = order("P", Value::object({{"icon", server->url(path)}, {"qq", "12345"}}));
        auto p = open<YTOrderSuccessViewController>("YTOrderSuccessViewController", Value::object({{"guideDic", o}}));
        ASSERT_TRUE(p);
        tapOn(byText("小9联系方式"));
        advance(1);
        idle();
        settle();
        shot(std::string("earlier_contact_card_") + (wide ? "wide" : "tall"));
        ASSERT_TRUE(p->contactView);
        auto avatar = p->contactView->viewWithTagAs<ImageView>(3601);
        ASSERT_TRUE(avatar);
        EXPECT_EQ(avatar->W(), avatar->H());
        testsupport::expectRoundAndAspectFilled(*avatar, b.width, {0.1, 0.3, 0.5, 0.7, 0.9});
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

}  // namespace
