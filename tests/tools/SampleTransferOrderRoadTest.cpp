// An order of transfers alone booked on the first-generation screens against
// the sample world, paid, then opened in the current order detail by its
// traveller and by its guide: the page counts its trips (no traveller count
// to show), every row of its price is priced, and the rows make the total.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SampleData.h"
#include "SampleServer.h"
#include "earlier/booking/YTBeforeBookingViewController.h"
#include "earlier/booking/YTCalendarViewController.h"
#include "earlier/booking/YTContactInformationViewController.h"
#include "earlier/booking/YTDetailedViewController.h"
#include "earlier/booking/YTFigureDetailsViewController.h"
#include "earlier/booking/YTSelectPaymentViewController.h"
#include "earlier/booking/YTServiceViewController.h"
#include "orders/YTOrderDetails15ViewController.h"
#include "platform/automation/Driver.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Crypto.h"
#include "platform/media/ImageCodec.h"
#include "platform/services/AlipayClient.h"
#include "support/SamplePagesSignIn.h"
#include "support/SampleFirstScreens.h"

using namespace plat;

namespace {

// Drives the app's pages through a window to book and pay for an order, then reads the detail page
// that order leads to. The fixture holds the steps and the test at the end sets their order.
// bookTransfersAlone hands back the order, whose id goes to openDetail and whose cny_money becomes
// the amount that expectTripsPricedAndSummed demands. The reading helpers walk the shared window,
// so they see whatever page was pushed last, and openDetail has to run before them. The guide's
// pass repeats the traveller's after a change of sign-in.
class SampleTransferOrderRoad : public testsupport::SampleFirstScreensTest {
protected:

    // Booked and paid on the first screens: a pick-up by car on two days, three trips.
    // The order as the server answered "/order/add".
    Value bookTransfersAlone() {
        open("YTDetailedViewController", Value::object({{"dataDic", tokyo()}}));
        settleAll();
        tapOn(reveal(ViewQuery::tagged(600)));
        settleAll();
        EXPECT_TRUE(top<YTFigureDetailsViewController>()) << topClass();
        tapText("预定行程");
        auto booking = top<YTSelectPaymentViewController>();
        // The fatal ASSERT macros of gtest work only in functions returning void, so each page
        // here is checked with EXPECT and then guarded by hand. The early return gives an empty
        // Value and keeps the next steps from using a null page.
        EXPECT_TRUE(booking) << topClass();
        if (!booking) return Value();
        tapText("我需要单独接/送机向导服务");
        auto servicesPage = top<YTServiceViewController>();
        EXPECT_TRUE(servicesPage) << topClass();
        if (!servicesPage) return Value();
        tapText("带车接机");
        EXPECT_TRUE(tapId("dateBox"));
        auto calendar = top<YTCalendarViewController>();
        EXPECT_TRUE(calendar) << topClass();
        if (!calendar) return Value();
        settleAll();
        // Two days are picked and the plus below raises the trips to three. The numbers differ on
        // purpose of the check: a detail page counting days would show 2次 and fail against 3次.
        EXPECT_EQ(pickFreeDays(calendar, 2), 2);
        tapOn(calendar->nav_rightBtn);
        // Compares pointers: the calendar must return to the very page that opened it, not to a
        // new one.
        EXPECT_EQ(top<YTServiceViewController>(), servicesPage);
        EXPECT_TRUE(tapId("plus"));  // a third trip
        shot("transfer_services_page");
        tapText("确定");
        EXPECT_EQ(top<YTSelectPaymentViewController>(), booking);

        tapText("填写我的联系方式");
        auto contact = top<YTContactInformationViewController>();
        EXPECT_TRUE(contact) << topClass();
        if (!contact) return Value();
        driver().type("E1234567", contact->passportTxt);
        driver().type("13700000000", contact->phoneTxt);
        driver().type("yun_wx", contact->weixinTxt);
        driver().type("yun@example.travel", contact->emailTxt);
        settle();
        tapOn(contact->fasongBtn);
        tapText("去付款");
        settleAll();
        EXPECT_TRUE(top<YTBeforeBookingViewController>()) << topClass();
        // Taken from the booking page, which the local pointer still holds although another page
        // is now on top. It is read before the payment steps, so the paid state is checked later
        // on the detail page.
        const Value order = booking->orderDic;
        tapText("同意,下一步");
        tapText("支付宝付款");
        settleAll();
        // Answers the payment started by the tap above, so it has to follow that tap. 9000 is
        // Alipay's status for a successful payment.
        EXPECT_TRUE(AlipayClient::shared().answerPayment("9000"));
        settle();
        advance(10);
        settleAll();
        advance(30);
        settleAll();
        return order;
    }

    std::shared_ptr<YTOrderDetails15ViewController> openDetail(const std::string& id, bool asGuide) {
        // Clears the stack first, so the guide's page is not pushed on top of the traveller's.
        nav->popToRootViewControllerAnimated(false);
        settle();
        auto detail = std::make_shared<YTOrderDetails15ViewController>();
        // The id and the role are set before the push, so they are in place when the page comes
        // up.
        detail->orderID = id;
        detail->isGuide = asGuide;
        push(detail);
        settleAll();
        return detail;
    }
    // Every text the screen in front holds, shown or scrolled away.
    std::vector<std::string> textsOnScreen() {
        std::vector<std::string> out;
        // A std::function lets the lambda call itself by name. A hidden view ends its branch, so
        // its children are not read even if they are not hidden themselves.
        std::function<void(const ViewPtr&)> walk = [&](const ViewPtr& v) {
            if (!v || v->isHidden()) return;
            if (auto t = Driver::visibleText(*v); t && !t->empty()) out.push_back(*t);
            for (auto& c : v->subviews()) walk(c);
        };
        walk(window);
        return out;
    }
    // A view of the screen in front by its id, shown or scrolled away.
    ViewPtr byId(const std::string& id) {
        // Depth first, parent before children: if an id occurs twice, the first in subview order
        // wins. The return type is spelled out because the nullptr and ViewPtr returns would not
        // deduce to one type.
        std::function<ViewPtr(const ViewPtr&)> walk = [&](const ViewPtr& v) -> ViewPtr {
            if (!v || v->isHidden()) return nullptr;
            if (v->accessibilityIdentifier == id) return v;
            for (auto& c : v->subviews())
                if (auto hit = walk(c)) return hit;
            return nullptr;
        };
        return walk(window);
    }
    std::string idText(const std::string& id) { return textOf(byId(id)); }

    // What both roles read on the order's detail.
    void expectTripsPricedAndSummed(const std::string& cnyMoney, const std::string& role) {
        // Adds the role to every failure below, as the same lines run for both.
        SCOPED_TRACE(role);
        EXPECT_EQ(idText("orderState"), "已付款");
        EXPECT_EQ(idText("travellerTitle"), "接送次数");
        EXPECT_EQ(idText("travellerCount"), "3次");
        // The server's text is used unchanged, so formatting counts too: for "1200.00" the page
        // must show "￥1200.00", and "￥1200" fails.
        const std::string total = "￥" + cnyMoney;
        EXPECT_EQ(idText("servicePrice0"), total);
        EXPECT_EQ(idText("priceRow0"), total);
        EXPECT_FALSE(byId("priceRow1")) << "one row: the pick-up";
        EXPECT_EQ(idText("priceTotal"), total);
        EXPECT_FALSE(byId("priceComputed")) << "the rows make the total";
        for (const auto& t : textsOnScreen()) {
            // Searched for inside each text, while the two checks below compare whole texts: "10人"
            // contains "0人" but is not rejected.
            EXPECT_EQ(t.find("暂无"), std::string::npos) << t;
            EXPECT_NE(t, "0人");
            EXPECT_NE(t, kUnreadableAmount);
        }
    }

};

TEST_F(SampleTransferOrderRoad, BothDetailsCountTheTripsAndPriceEveryRowToTheTotal) {
    const Value order = bookTransfersAlone();
    const std::string id = order["id"].stringValue();
    ASSERT_FALSE(id.empty()) << order.toJson();
    // Transfers alone: trips, no traveller count.
    EXPECT_EQ(order["pp_num"], "3");
    EXPECT_EQ(order["tp_run_num"].stringValue(), "");
    const std::string cny = order["cny_money"].stringValue();
    // The amount must parse before it serves as the expected value; otherwise a page echoing the
    // same malformed text would match it.
    ASSERT_TRUE(plainAmountCents(std::string_view(cny))) << cny;

    openDetail(id, false);
    expectTripsPricedAndSummed(cny, "traveller");
    shot("transfer_detail_traveller_top");
    // The checks above read views wherever they are scrolled; revealing brings the part into view
    // for the next screenshot and stops the test if it cannot be found.
    ASSERT_TRUE(reveal(ViewQuery::id("flight0")));
    shot("transfer_detail_traveller_services");
    ASSERT_TRUE(reveal(ViewQuery::id("priceTotal")));
    shot("transfer_detail_traveller_price");

    // Signing in comes before openDetail, so the new page opens under the guide's account. The
    // amount from the traveller's order is used again, which holds both roles to the same total.
    testsupport::signInForPages(sample.hostPort(), sample::kGuidePhone);
    openDetail(id, true);
    expectTripsPricedAndSummed(cny, "guide");
    shot("transfer_detail_guide_top");
    ASSERT_TRUE(reveal(ViewQuery::id("priceTotal")));
    shot("transfer_detail_guide_price");
}

}  // namespace
