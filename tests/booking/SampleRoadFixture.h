#pragma once
// The booking screens over the whole app on the sample server, which plays
// WeChat's servers too; a traveller's steps through booking and paying, tapped
// as a person taps them.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "SampleServer.h"
#include "app/AppDelegate.h"
#include "booking/BookingFixture.h"
#include "booking/YTChoiceConfirmResViewController.h"
#include "booking/YTChoiceDateViewController.h"
#include "booking/YTChoicePaymentViewController.h"
#include "booking/YTChoiceReserve15ViewController.h"
#include "booking/YTPaySuccessViewController.h"
#include "booking/YTTravelConfirmResViewController.h"
#include "booking/YTTravelDateViewController.h"
#include "booking/YTTravelReserveViewController.h"
#include "discover/YTChoiceDetailViewController.h"
#include "discover/YTTravelGuideDetailViewController.h"
#include "net/SignedInState.h"
#include "platform/services/WeChatClient.h"
#include "support/OrderListPages.h"
#include "support/SamplePagesSignIn.h"
#include "support/TempDir.h"

namespace bookingtest {

class SampleRoadTest : public BookingTest {
protected:
    // The app as the program starts it, WeChat registered for its payments.
    void startApp() {
        app = std::make_shared<AppDelegate>();
        plat::Application::shared().setDelegate(app);
        plat::WeChatClient::shared().registerApp(plat::Bundle::main().string("wechatAppId"), "demo 2.0");
        plat::Bundle::main().set("wechatPartnerId", "1234567890");
    }
    // The screens call the sample server there; WeChat tells it the person's answer.
    static void useSample(const std::string& hostPort) {
        plat::Bundle::main().set("baseUrl", hostPort);
        plat::Bundle::main().set("wechatApiBaseUrl", "http://" + hostPort);
    }
    void settleAll() {
        for (int i = 0; i < 3; ++i) {
            idle();
            settle();
        }
    }
    void signInAs(const std::string& uid, const std::string& phone) {
        nav->popToRootViewControllerAnimated(false);
        settle();
        ASSERT_NO_FATAL_FAILURE(testsupport::signInByRelogin(uid, phone));
        settleAll();
    }
    // A list page's tab as its tab link loads it.
    std::string tab(const std::shared_ptr<OrderListPage>& list, const char* path, int index) {
        return testsupport::loadOrderTab(list, path, index, net::SignedInState::userField("uid"), [this] { settleAll(); });
    }
    static std::string argumentOf(const std::string& page, const std::string& command, const std::string& key,
                                  const std::string& order) {
        return testsupport::commandArgument(page, command, key, order);
    }

    // Guide 1001's booking form, opened from the guide's profile.
    void openGuideForm() {
        auto profile = std::make_shared<YTTravelGuideDetailViewController>();
        profile->guideDic = plat::Value::object({{"id", "1001"}});
        push(profile);
        settleAll();
        tapOn(profile->bookingButton);
        settleAll();
        ASSERT_TRUE(top<YTTravelReserveViewController>()) << topClass();
    }
    // The guide's first service for that many travellers, on these days of
    // May 2026 (day d is tag 605 + d); the form in front again.
    void chooseGuideDays(std::initializer_list<int> days, int travellers = 1) {
        ASSERT_NO_FATAL_FAILURE(openGuideForm());
        auto form = top<YTTravelReserveViewController>();
        for (int i = 1; i < travellers; ++i) tapOn(form->addBtn);
        tapOn(form->serviceListView->viewWithTag(BookingFormScreen::kHeaderTag + 0));
        tapText("出行时间");
        settleAll();
        auto calendar = top<YTTravelDateViewController>();
        ASSERT_TRUE(calendar) << topClass();
        for (int d : days) tapOn(calendar->cellButton(605 + d));
        ASSERT_EQ(calendar->dateArray.count(), days.size());
        tapText("保存");
        ASSERT_EQ(nav->topViewController(), form) << topClass();
    }
    // The guide's form in front with a WeChat id, confirmed and submitted: the payment in front.
    void submitGuideForm() {
        auto form = top<YTTravelReserveViewController>();
        ASSERT_TRUE(form) << topClass();
        driver().type("yun_wx", form->weixinTxt);
        form->tap();
        tapText("确认订单");
        settleAll();
        ASSERT_TRUE(top<YTTravelConfirmResViewController>()) << topClass();
        ASSERT_NO_FATAL_FAILURE(submitOrder());
    }
    // Books guide 1001 from the profile on these days; the order's screen stack ends on the payment.
    void bookGuideOn(std::initializer_list<int> days) {
        ASSERT_NO_FATAL_FAILURE(chooseGuideDays(days));
        ASSERT_NO_FATAL_FAILURE(submitGuideForm());
    }

    // Guide 1001's featured line 2001 from its page, on that day of May 2026; its form in front.
    void chooseLineDay(int day) {
        auto page = std::make_shared<YTChoiceDetailViewController>();
        page->dataDic = plat::Value::object({{"id", "2001"}, {"userID", "1001"}});
        push(page);
        settleAll();
        tapOn(page->bookingButton);
        settleAll();
        ASSERT_TRUE(top<YTChoiceReserve15ViewController>()) << topClass();
        tapText("出行时间");
        settleAll();
        auto calendar = top<YTChoiceDateViewController>();
        ASSERT_TRUE(calendar) << topClass();
        tapOn(calendar->cellButton(605 + day));
        settleAll();
        ASSERT_TRUE(top<YTChoiceReserve15ViewController>()) << topClass();
    }
    // The line's form in front, confirmed: its confirmation in front.
    void confirmLine() {
        tapText("确认订单");
        settleAll();
        ASSERT_TRUE(top<YTChoiceConfirmResViewController>()) << topClass();
    }

    // The confirmation in front submitted: the payment in front.
    void submitOrder() {
        tapText("提交订单");
        settleAll();
        ASSERT_TRUE(top<YTChoicePaymentViewController>()) << topClass();
    }
    // The order of the payment screen in front; empty when none is in front.
    std::string orderInPayment() {
        auto pay = top<YTChoicePaymentViewController>();
        return pay ? pay->guideDic["id"].stringValue() : std::string();
    }
    // Pays the payment screen in front with WeChat, through the countdown and
    // the one query: the success page in front.
    void payWithWeChat() {
        auto pay = top<YTChoicePaymentViewController>();
        ASSERT_TRUE(pay) << topClass();
        tapText("微信支付");
        settleAll();
        ASSERT_TRUE(plat::WeChatClient::shared().answerPay(0));
        settleAll();
        ASSERT_TRUE(pay->paymentSuccView);
        advance(10);
        settleAll();
        ASSERT_TRUE(top<YTPaySuccessViewController>()) << topClass();
    }
};

// The sample server on a kept folder, started again on the port it had as
// the program's restart starts it.
class KeptSampleRoadTest : public SampleRoadTest {
protected:
    void TearDown() override {
        SampleRoadTest::TearDown();
        sample.reset();
    }
    // Its day that many days past the clock's.
    void startSample(int dayShift = 0) {
        const int port = sample ? sample->port() : 0;
        if (sample) sample->stop();
        sample.reset();
        sample::SampleServer::Settings settings;
        settings.dayShift = dayShift;
        sample = std::make_unique<sample::SampleServer>(port, sample::SampleServer::PortPolicy::ElseAny,
                                                        folder.path() + "/sample-server", std::move(settings));
        useSample(sample->hostPort());
    }

    testsupport::TempDir folder;
    std::unique_ptr<sample::SampleServer> sample;
};

}  // namespace bookingtest
