// A person's road across the areas on the sample server: the traveller books
// a guide and pays; the order's detail loads and the order is listed; an
// unpaid order from the list can be paid; the guide sees the order, and its
// days are busy in the guide's schedule and in the next traveller's calendar.
// The guide's services and lines, changed on the guide's own pages, are the
// ones travellers then see and book.
// Each side signs in by the silent re-login its first request starts.

#include <gtest/gtest.h>

#include <set>

#include "support/SampleOrderNumbers.h"
#include "support/TempDir.h"
#include "support/Waits.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "screenkit/WebBridge.h"
#include "booking/SampleRoadFixture.h"
#include "booking/YTChoicePaymentViewController.h"
#include "booking/YTChoiceReserve15ViewController.h"
#include "booking/YTPaySuccessViewController.h"
#include "booking/YTTravelDateViewController.h"
#include "booking/YTTravelReserveViewController.h"
#include "discover/YTChoiceDetailViewController.h"
#include "discover/YTTravelGuideDetailViewController.h"
#include "guide/YTChoiceManagementViewController.h"
#include "guide/YTGuideTripViewController.h"
#include "guide/YTGuide_DataViewController.h"
#include "guide/YTGuide_PriceViewController.h"
#include "guide/YTNewFeaturedViewController.h"
#include "guide/YTServiceManagementViewController.h"
#include "guide/YTService_IncreaseViewController.h"
#include "orders/YTChoiceOrderDetailsViewController.h"
#include "orders/YTGuideOrder15ViewController.h"
#include "orders/YTOrder15ViewController.h"
#include "orders/YTOrderDetails15ViewController.h"
#include "platform/foundation/Crypto.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/ScrollView.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/ServiceSheet.h"
#include "platform/services/WeChatClient.h"

using namespace plat;
using bookingtest::SampleRoadTest;

namespace {

class SampleWorldRoad : public SampleRoadTest {
protected:
    void SetUp() override {
        SampleRoadTest::SetUp();
        useSample(sample.hostPort());
        startApp();
        signInAs(sample::kTravellerUid, sample::kTravellerPhone);
    }

    // On a folder of its own, so what the world numbered can be read.
    testsupport::TempDir sampleDir;
    sample::SampleServer sample{0, sample::SampleServer::PortPolicy::Exact, sampleDir.path()};
};

TEST_F(SampleWorldRoad, BookPayFindListPayAnotherAndTheGuideSeesIt) {
    // Booked and paid through the booking screens.
    ASSERT_NO_FATAL_FAILURE(bookGuideOn({20, 21}));
    const std::string id = orderInPayment();
    ASSERT_FALSE(id.empty());
    ASSERT_NO_FATAL_FAILURE(payWithWeChat());
    shot("sample_road_paid");

    // Its detail loads: the order as the server keeps it, paid.
    tapText("查看订单详情");
    settleAll();
    auto detail = top<YTOrderDetails15ViewController>();
    ASSERT_TRUE(detail) << topClass();
    EXPECT_FALSE(toastShows("订单不存在"));
    EXPECT_EQ(detail->dataDic["id"], id);
    EXPECT_EQ(detail->dataDic["status"], "1");
    shot("sample_road_detail");

    // Listed with the paid orders; an unpaid listed order can be paid.
    nav->popToRootViewControllerAnimated(false);
    settle();
    auto mine = std::make_shared<YTOrder15ViewController>();
    push(mine);
    settleAll();
    EXPECT_NE(tab(mine, "/personal/queryOrderList", 1).find("订单 " + id), std::string::npos);
    const std::string unpaid = tab(mine, "/personal/queryOrderList", 0);
    const std::string first = testsupport::sampleOrderNumberIn(sampleDir.path(), "770001");
    const std::string goToPay = argumentOf(unpaid, "goToPay", "orderid", first);
    ASSERT_FALSE(goToPay.empty()) << unpaid;
    EXPECT_FALSE(mine->webView->navigate("objc://goToPay?/?" + goToPay));
    settleAll();
    ASSERT_NO_FATAL_FAILURE(payWithWeChat());
    auto success = top<YTPaySuccessViewController>();
    ASSERT_TRUE(success) << topClass();
    EXPECT_EQ(success->guideDic["id"], first);

    // The guide sees the order, and its days are order days in the schedule.
    signInAs("1001", sample::kGuidePhone);
    auto served = std::make_shared<YTGuideOrder15ViewController>();
    push(served);
    settleAll();
    EXPECT_NE(tab(served, "/Guide15/queryServerOrder", 1).find("订单 " + id), std::string::npos);
    nav->popToRootViewControllerAnimated(false);
    settle();
    auto schedule = std::make_shared<YTGuideTripViewController>();
    push(schedule);
    settleAll();
    for (const char* day : {"2026-05-20", "2026-05-21"})
        EXPECT_NE(std::find(schedule->dataArray.begin(), schedule->dataArray.end(), day), schedule->dataArray.end())
            << day;
    shot("sample_road_schedule");

    // The next traveller cannot take those days.
    signInAs(sample::kTravellerUid, sample::kTravellerPhone);
    ASSERT_NO_FATAL_FAILURE(openGuideForm());
    tapText("出行时间");
    settleAll();
    auto calendar = top<YTTravelDateViewController>();
    ASSERT_TRUE(calendar);
    driver().tap(calendar->cellButton(605 + 20));
    EXPECT_EQ(calendar->dateArray.count(), 0u);
    // A day no sample order of the guide holds can be taken.
    tapOn(calendar->cellButton(605 + 30));
    EXPECT_EQ(calendar->dateArray.count(), 1u);
}

// A featured line booked on the sample: its order detail loads, and its day
// is an order day of the line's guide.
TEST_F(SampleWorldRoad, AFeaturedLineOrderIsFoundAndHoldsItsGuidesDay) {
    ASSERT_NO_FATAL_FAILURE(chooseLineDay(27));
    ASSERT_NO_FATAL_FAILURE(confirmLine());
    ASSERT_NO_FATAL_FAILURE(submitOrder());
    const std::string id = orderInPayment();
    ASSERT_FALSE(id.empty());
    ASSERT_NO_FATAL_FAILURE(payWithWeChat());
    tapText("查看订单详情");
    settleAll();
    auto detail = top<YTChoiceOrderDetailsViewController>();
    ASSERT_TRUE(detail) << topClass();
    EXPECT_FALSE(toastShows("订单不存在"));
    EXPECT_EQ(detail->dataDic["id"], id);
    EXPECT_EQ(detail->dataDic["order_type"], "3");

    signInAs("1001", sample::kGuidePhone);
    auto schedule = std::make_shared<YTGuideTripViewController>();
    push(schedule);
    settleAll();
    EXPECT_NE(std::find(schedule->dataArray.begin(), schedule->dataArray.end(), "2026-05-27"), schedule->dataArray.end());
}

// An order booked on the first booking screens (here by their call) opens
// from the current order list into a whole detail: the place, the first day,
// the services chosen, and the amount charged at booking, which they give.
TEST_F(SampleWorldRoad, AnOrderBookedOnTheFirstScreensIsWholeInTheCurrentListAndDetail) {
    auto call = [&](const std::string& path, const Value& args, const std::string& session) {
        HttpRequest req;
        req.method = "POST";
        req.url = "http://" + sample.hostPort() + path + "?agent=ABC";
        req.timeoutSeconds = testsupport::kServerWait;
        req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
                       {"Cookie", session + ";device_id=202406011200001234;clinetid=I;phone=;"}};
        req.body = formUrlEncode({{"id", "I"}, {"plainText", args.toJson()}});
        return HttpClient::sendSync(req);
    };
    const auto signedIn = call("/login", Value::object({{"phoneType", "86"}, {"phone", sample::kTravellerPhone},
                                                        {"pwd", "123456"}, {"type", "plain"}, {"jiguangCode", ""}}),
                               "");
    const std::string session = signedIn.header("Set-Cookie").substr(0, signedIn.header("Set-Cookie").find(';'));
    auto day = [](int ahead, const char* format) { return formatDate(addDays(currentDate(), ahead), format); };
    const Value made = Value::parse(call("/order/add",
                                         Value::object({{"serve_uid", "1001"}, {"area_id", "101"},
                                                        {"tp_run_date", day(31, "yyyyMMdd") + "," + day(32, "yyyyMMdd")},
                                                        {"tp_run_num", "2"}, {"serve_pp_type", "pp_car"},
                                                        {"serve_pp_date", day(30, "yyyyMMdd")}, {"pp_num", "1"},
                                                        {"passportNo", "E12345678"}}),
                                         session)
                                        .body)
                           .value_or(Value());
    ASSERT_EQ(made["errCode"], "0000") << made.toJson();
    const std::string id = made["respBody"]["order"]["id"].stringValue();
    const std::string amount = made["respBody"]["order"]["cny_money"].stringValue();

    auto mine = std::make_shared<YTOrder15ViewController>();
    push(mine);
    settleAll();
    const std::string unpaid = tab(mine, "/personal/queryOrderList", 0);
    const std::string arg = argumentOf(unpaid, "orderDetail", "id", id);
    ASSERT_FALSE(arg.empty()) << unpaid;
    const size_t row = unpaid.find("订单 " + id);
    ASSERT_NE(row, std::string::npos);
    EXPECT_NE(unpaid.find("￥" + amount, row), std::string::npos);
    EXPECT_NE(unpaid.find(day(30, "yyyy-MM-dd") + "将开始的旅行", row), std::string::npos);
    mine->webView->navigate("objc://orderDetail?/?" + arg);
    settleAll();
    auto detail = top<YTOrderDetails15ViewController>();
    ASSERT_TRUE(detail) << topClass();
    shot("sample_road_first_order_detail");
    const Value content = Value::parse(detail->dataDic["content"].stringValue()).value_or(Value());
    EXPECT_EQ(content["city"]["area_name"], "东京");
    auto shows = [&](const std::string& text) { return driver().find(ViewQuery::text(text)) != nullptr; };
    EXPECT_TRUE(shows("地点：" + content["city"]["country"].stringValue() + " 东京"));
    EXPECT_TRUE(shows(day(30, "yyyy-MM-dd")));
    ASSERT_EQ(content["serviceList"].count(), 2u);
    // Down the sheet as a person scrolls it: the services, then the price.
    auto sheet = std::dynamic_pointer_cast<ScrollView>(driver().find(ViewQuery::id("orderSheet")));
    ASSERT_TRUE(sheet);
    std::set<std::string> seen;
    std::string total;
    bool computedShown = false;
    const double end = sheet->contentSize().height - sheet->bounds().height();
    for (double y = 0;; y = std::min(end, y + sheet->bounds().height() / 2)) {
        ASSERT_TRUE(driver().scroll(sheet, {0, y}).ok);
        settleAll();
        for (const auto& s : content["serviceList"].items())
            if (shows(s["SERVICE_TITLE"].stringValue())) seen.insert(s["SERVICE_TITLE"].stringValue());
        if (auto t = driver().find(ViewQuery::id("priceTotal"))) total = textOf(t);
        computedShown = computedShown || driver().find(ViewQuery::id("priceComputed"));
        if (y >= end) break;
    }
    shot("sample_road_first_order_price");
    for (const auto& s : content["serviceList"].items())
        EXPECT_TRUE(seen.count(s["SERVICE_TITLE"].stringValue())) << s["SERVICE_TITLE"].stringValue();
    EXPECT_EQ(total, "￥" + amount);
    EXPECT_FALSE(computedShown) << "the services give the amount";
}

// A person in the window plays WeChat and Alipay on their pages: an order
// booked and then cancelled and failed on the page, left at the back alert,
// is still to pay in the list and its detail; paid from the detail on the
// page, the list and the detail say it is paid.
TEST_F(SampleWorldRoad, OnTheApplicationsPagesAnOrderIsLeftUnpaidThenPaidAndTheListAndDetailSaySo) {
    WeChatClient::shared().setShowsSheet(true);
    AlipayClient::shared().setShowsSheet(true);
    auto sheet = [&] { return std::dynamic_pointer_cast<ServiceSheet>(window->topPresentedViewController()); };
    std::shared_ptr<YTOrder15ViewController> mine;
    // The order's detail as the list opens it (the list stays under it).
    auto openDetail = [&](const std::string& id) -> std::shared_ptr<YTOrderDetails15ViewController> {
        nav->popToRootViewControllerAnimated(false);
        settle();
        mine = std::make_shared<YTOrder15ViewController>();
        push(mine);
        settleAll();
        std::string arg;
        for (int t = 0; t < 3 && arg.empty(); ++t)
            arg = argumentOf(tab(mine, "/personal/queryOrderList", t), "orderDetail", "id", id);
        EXPECT_FALSE(arg.empty()) << "order " << id << " is listed";
        mine->webView->navigate("objc://orderDetail?/?" + arg);
        settleAll();
        return top<YTOrderDetails15ViewController>();
    };
    const struct {
        const char* row;
        int day;
    } clients[] = {{"微信支付", 20}, {"支付宝支付", 24}};
    for (const auto& c : clients) {
        SCOPED_TRACE(c.row);
        nav->popToRootViewControllerAnimated(false);
        settle();
        bookGuideOn({c.day});
        auto pay = top<YTChoicePaymentViewController>();
        ASSERT_TRUE(pay) << topClass();
        const std::string id = pay->guideDic["id"].stringValue();
        for (const char* answer : {"取消", "支付失败"}) {
            tapText(c.row);
            settleAll();
            ASSERT_TRUE(sheet()) << answer;
            tapText(answer);
            settleAll();
            EXPECT_FALSE(sheet());
            EXPECT_FALSE(pay->paymentSuccView);
        }
        // Back asks first; "确定" leaves the order to be paid later.
        tapOn(pay->nav_leftBtn);
        ASSERT_TRUE(driver().pressAlertButton("确定").ok);
        settleAll();
        EXPECT_EQ(nav->viewControllers().size(), 1u);

        auto detail = openDetail(id);
        ASSERT_TRUE(detail) << topClass();
        EXPECT_EQ(detail->dataDic["status"], "0");
        EXPECT_EQ(textOf(detail->stateLab), "待支付");
        EXPECT_NE(tab(mine, "/personal/queryOrderList", 0).find("订单 " + id), std::string::npos);

        // Paid from the detail on the application's page.
        tapText("去支付");
        settleAll();
        pay = top<YTChoicePaymentViewController>();
        ASSERT_TRUE(pay) << topClass();
        tapText(c.row);
        settleAll();
        ASSERT_TRUE(sheet());
        tapText("确认支付");
        settleAll();
        ASSERT_TRUE(pay->paymentSuccView);
        advance(10);
        settleAll();
        auto success = top<YTPaySuccessViewController>();
        ASSERT_TRUE(success) << topClass();
        EXPECT_EQ(success->guideDic["id"], id);

        detail = openDetail(id);
        ASSERT_TRUE(detail) << topClass();
        EXPECT_EQ(detail->dataDic["status"], "1");
        EXPECT_EQ(textOf(detail->stateLab), "已付款");
        EXPECT_EQ(tab(mine, "/personal/queryOrderList", 0).find("订单 " + id), std::string::npos);
        EXPECT_NE(tab(mine, "/personal/queryOrderList", 1).find("订单 " + id), std::string::npos);
    }
}

// Cancelled on WeChat's page, then a success answer that no page gave (the
// driver's, or a forged address): the result query knows the person
// cancelled, so the order stays to pay.
TEST_F(SampleWorldRoad, ASuccessAnswerAfterTheCancelledPageDoesNotPay) {
    WeChatClient::shared().setShowsSheet(true);
    bookGuideOn({20});
    auto pay = top<YTChoicePaymentViewController>();
    ASSERT_TRUE(pay) << topClass();
    tapText("微信支付");
    settleAll();
    auto sheet = std::dynamic_pointer_cast<ServiceSheet>(window->topPresentedViewController());
    ASSERT_TRUE(sheet);
    tapText("取消");
    settleAll();
    EXPECT_FALSE(pay->paymentSuccView);
    ASSERT_TRUE(WeChatClient::shared().answerPay(0));
    settleAll();
    ASSERT_TRUE(pay->paymentSuccView);  // the program believes the answer and asks
    advance(10);
    settleAll();
    EXPECT_FALSE(top<YTPaySuccessViewController>()) << topClass();
    EXPECT_EQ(textOf(pay->shijianLab2), "支付结果确认失败");

}

// WeChat's log-in page on the guide data page: "取消" and "拒绝" say so,
// "同意" binds the WeChat account the sample's open API names.
TEST_F(SampleWorldRoad, TheGuideBindsWeChatOnWeChatsLogInPage) {
    WeChatClient::shared().setShowsSheet(true);
    Bundle::main().set("wechatApiBaseUrl", "http://" + sample.hostPort());
    signInAs("1001", sample::kGuidePhone);
    auto page = std::make_shared<YTGuide_DataViewController>();
    push(page);
    settleAll();
    auto row = page->view()->viewWithTag(YTGuide_DataViewController::kWeiXinRow);
    ASSERT_TRUE(row);
    const struct {
        const char* choice;
        const char* toast;
    } cases[] = {{"取消", "用户取消"}, {"拒绝", "用户拒绝"}, {"同意", "绑定微信成功"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        tapOn(row);
        settleAll();
        auto sheet = std::dynamic_pointer_cast<ServiceSheet>(window->topPresentedViewController());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->sheetTitle(), "微信登录");
        tapText(c.choice);
        idle();
        EXPECT_TRUE(toastShows(c.toast));
        advance(3);
    }
    EXPECT_EQ(page->wx_openid.rfind("o", 0), 0u);
    EXPECT_EQ(page->weixin_nickName.rfind("微信用户", 0), 0u);
    EXPECT_EQ(page->weixinTxt->text(), "  " + page->weixin_nickName);
}

// The guide changes offerings on the management pages; the traveller sees
// them so on the guide's page, the line's page and the booking screens, and
// books the service at the price the guide set.
TEST_F(SampleWorldRoad, WhatTheGuideChangesOnTheManagementPagesIsWhatTravellersSeeAndBook) {
    signInAs("1001", sample::kGuidePhone);
    // The page asks the program who is signed in and removes the row with
    // that, as its "删除" does after "确认删除".
    auto removeOnPage = [&](const plat::WebViewPtr& web, const std::string& id) {
        ASSERT_FALSE(driver().navigateWeb("objc://getSession?/?").allowed);
        const std::string script = web->evaluatedScripts().back();
        ASSERT_EQ(script.rfind("setSession('", 0), 0u) << script;
        const std::string session = script.substr(12, script.size() - 12 - 3);
        const std::string page = web->currentURL();
        ASSERT_TRUE(driver().navigateWeb(page + "&remove=" + percentEncode(id) + "&session=" + percentEncode(session))
                        .allowed);
        settleAll();
    };

    // A service's price set anew in its editor.
    auto services = std::make_shared<YTServiceManagementViewController>();
    push(services);
    settleAll();
    ASSERT_NE(services->webView->pageText().find("徒步陪游"), std::string::npos);
    ASSERT_FALSE(driver().navigateWeb("objc://sendDataFromClient?/?" +
                                      percentEncode(R"({"id":"10011","status":"1"})")).allowed);
    settleAll();
    auto editor = top<YTService_IncreaseViewController>();
    ASSERT_TRUE(editor) << topClass();
    editor->moneyCilck(nullptr);
    settleAll();
    ASSERT_TRUE(top<YTGuide_PriceViewController>()) << topClass();
    ASSERT_FALSE(driver().navigateWeb("objc://sendDataFromClient?/?" +
                                      percentEncode(R"({"price":["388","588","788"]})")).allowed);
    settleAll();
    ASSERT_EQ(top<YTService_IncreaseViewController>(), editor);
    tapOn(editor->nav_rightBtn);
    ASSERT_TRUE(driver().pressAlertButton("确定").ok);
    settleAll();
    advance(1.1);
    settleAll();
    // The dinner removed on the list page.
    ASSERT_EQ(top<YTServiceManagementViewController>(), services);
    ASSERT_NE(services->webView->pageText().find("本地美食晚餐"), std::string::npos);
    removeOnPage(services->webView, "10015");
    EXPECT_EQ(services->webView->pageText().find("本地美食晚餐"), std::string::npos);

    // A line renamed in its editor, another removed.
    nav->popToRootViewControllerAnimated(false);
    settle();
    auto lines = std::make_shared<YTChoiceManagementViewController>();
    push(lines);
    settleAll();
    ASSERT_FALSE(driver().navigateWeb("objc://sendDataFromClient?/?" +
                                      percentEncode(R"({"lineid":"2001","status":"1"})")).allowed);
    settleAll();
    auto line = top<YTNewFeaturedViewController>();
    ASSERT_TRUE(line) << topClass();
    ASSERT_FALSE(line->desTitetxt->text().empty());
    line->desTitetxt->setText("");
    driver().type("东京下町一日", line->desTitetxt);
    ASSERT_EQ(line->desTitetxt->text(), "东京下町一日");
    ASSERT_TRUE(line->moneyStr);
    line->moneyStr = R"({"price":["666","999"]})";
    tapOn(line->nav_rightBtn);
    ASSERT_TRUE(driver().pressAlertButton("确定").ok);
    settleAll();
    advance(1.1);
    settleAll();
    ASSERT_EQ(top<YTChoiceManagementViewController>(), lines);
    lines->webView->reload();
    settleAll();
    EXPECT_NE(lines->webView->pageText().find("东京下町一日"), std::string::npos);
    ASSERT_NE(lines->webView->pageText().find("美食之旅"), std::string::npos);
    removeOnPage(lines->webView, "2006");
    EXPECT_EQ(lines->webView->pageText().find("美食之旅"), std::string::npos) << lines->webView->pageText();

    // The traveller: the guide's page and booking show the new price, the
    // dinner is gone; the booked order is priced from it.
    signInAs(sample::kTravellerUid, sample::kTravellerPhone);
    auto profile = std::make_shared<YTTravelGuideDetailViewController>();
    profile->guideDic = Value::object({{"id", "1001"}});
    push(profile);
    settleAll();
    EXPECT_NE(profile->webView->pageText().find("388.00"), std::string::npos) << profile->webView->pageText();
    EXPECT_EQ(profile->webView->pageText().find("本地美食晚餐"), std::string::npos);
    nav->popToRootViewControllerAnimated(false);
    settle();
    bookGuideOn({20, 21});
    auto pay = top<YTChoicePaymentViewController>();
    ASSERT_TRUE(pay) << topClass();
    EXPECT_EQ(pay->guideDic["cny_money"].stringValue(), "776.00") << pay->guideDic.toJson();
    nav->popToRootViewControllerAnimated(false);
    settle();
    auto form = std::make_shared<YTTravelReserveViewController>();
    form->dataDic = Value::object({{"guide", Value::object({{"uid", "1001"}})}});
    push(form);
    settleAll();
    std::vector<std::string> titles;
    for (const auto& s : form->serviceAry.items()) titles.push_back(s["SERVICE_TITLE"].stringValue());
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "本地美食晚餐"), titles.end());
    ASSERT_FALSE(form->serviceAry.items().empty());
    // Kept in its one written form.
    EXPECT_EQ(form->serviceAry[size_t(0)]["PRICE"].stringValue(), R"({"price":["388.00","588.00","788.00"]})");

    // The renamed line shows and books at its new price; the removed one is gone.
    nav->popToRootViewControllerAnimated(false);
    settle();
    auto linePage = std::make_shared<YTChoiceDetailViewController>();
    linePage->dataDic = Value::object({{"id", "2001"}, {"userID", "1001"}});
    push(linePage);
    settleAll();
    EXPECT_NE(linePage->webView->pageText().find("东京下町一日"), std::string::npos);
    tapOn(linePage->bookingButton);
    settleAll();
    auto reserve = top<YTChoiceReserve15ViewController>();
    ASSERT_TRUE(reserve) << topClass();
    ASSERT_GE(reserve->detailPriceArray.count(), 1u);
    EXPECT_EQ(reserve->detailPriceArray[size_t(0)].stringValue(), "666.00");
    nav->popToRootViewControllerAnimated(false);
    settle();
    auto gone = std::make_shared<YTChoiceDetailViewController>();
    gone->dataDic = Value::object({{"id", "2006"}, {"userID", "1001"}});
    push(gone);
    settleAll();
    EXPECT_NE(gone->webView->pageText().find("没有这条线路"), std::string::npos);
}

}  // namespace
