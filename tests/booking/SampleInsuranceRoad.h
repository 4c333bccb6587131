#pragma once
// The booking screens over the whole app on a sample server kept in a folder,
// signed in as the log-in screen signs in; with the real engine, the
// insurance page in front filled in field after field as a person types.

#include <string>
#include <utility>
#include <vector>

#include "support/Waits.h"
#include "booking/SampleRoadFixture.h"
#include "booking/YTChoice_InsuranceViewController.h"
#include "orders/YTChoiceOrderDetailsViewController.h"
#include "orders/YTOrderDetails15ViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebView.h"
#include "support/SampleKeptWorld.h"
#include "support/SamplePagesSignIn.h"

namespace bookingtest {

class SampleKeptRoad : public bookingtest::KeptSampleRoadTest {
protected:
    void SetUp() override {
        KeptSampleRoadTest::SetUp();
        startSample();
        startApp();
    }
    // Signed in as the log-in screen signs in, for the request kit and the pages.
    void signIn(const char* phone) {
        nav->popToRootViewControllerAnimated(false);
        settle();
        testsupport::signInForPages(sample->hostPort(), phone);
    }
    // The page of the screen in front, loaded and drawn.
    void waitForPage(const std::shared_ptr<plat::WebView>& web) {
        ASSERT_TRUE(plat::RunLoop::main().runUntil([&] { return !web->isLoading() && !web->currentURL().empty(); }, testsupport::kPageWait))
            << plat::WebView::engineError();
        plat::RunLoop::main().waitIdle(testsupport::kPageWait);
        ASSERT_TRUE(web->redraw(testsupport::kPageWait));
    }
    // The order's detail as its traveller (or its guide) opens it.
    std::shared_ptr<YTOrderDetails15ViewController> openDetail(const std::string& id, bool asGuide) {
        nav->popToRootViewControllerAnimated(false);
        settle();
        auto detail = std::make_shared<YTOrderDetails15ViewController>();
        detail->orderID = id;
        detail->isGuide = asGuide;
        push(detail);
        settleAll();
        return detail;
    }
    // A line order's detail as its traveller opens it.
    void openLineDetail(const std::string& id) {
        nav->popToRootViewControllerAnimated(false);
        settle();
        auto detail = std::make_shared<YTChoiceOrderDetailsViewController>();
        detail->orderID = id;
        push(detail);
        settleAll();
    }
    plat::Value kept() { return testsupport::keptWorld(folder.path() + "/sample-server"); }
    // The text of the first generation's page of that order, opened, loaded and drawn.
    std::string firstOrderPageText(const std::string& id) {
        auto opened = driver().open("YTOrderDetailsThreeViewController",
                                    plat::Value::object({{"dataDic", plat::Value::object({{"id", id}})}, {"stactStr", "1"}}));
        EXPECT_TRUE(opened.ok) << opened.error;
        settleAll();
        auto web = std::dynamic_pointer_cast<plat::WebView>(driver().find(plat::ViewQuery::cls("WebView")));
        EXPECT_TRUE(web);
        if (!web) return {};
        waitForPage(web);
        return web->stringByEvaluatingJavaScriptFromString("document.body.innerText");
    }
};

class SampleInsuranceRoad : public SampleKeptRoad {
protected:
    void SetUp() override {
        plat::WebView::setUsesBrowserEngine(true);
        SampleKeptRoad::SetUp();
        signIn(sample::kTravellerPhone);
    }
    void TearDown() override {
        SampleKeptRoad::TearDown();
        plat::WebView::setUsesBrowserEngine(false);
    }
    // The persons typed on the insurance page in front, field after field,
    // and sent; back on the form that opened it.
    void fillInsurance(const std::vector<std::pair<std::string, std::string>>& persons, const std::string& shotName) {
        auto insurance = top<YTChoice_InsuranceViewController>();
        ASSERT_TRUE(insurance) << topClass();
        const auto stack = nav->viewControllers();
        ASSERT_GE(stack.size(), 2u);
        const auto opener = stack[stack.size() - 2];
        waitForPage(insurance->webView);
        ASSERT_TRUE(driver().tapWebText("姓名").ok);
        for (size_t i = 0; i < persons.size(); ++i) {
            if (i) ASSERT_TRUE(driver().key("Tab").ok);
            ASSERT_TRUE(driver().type(persons[i].first).ok);
            ASSERT_TRUE(driver().key("Tab").ok);
            ASSERT_TRUE(driver().type(persons[i].second).ok);
        }
        ASSERT_TRUE(insurance->webView->redraw(testsupport::kPageWait));
        shot(shotName);
        ASSERT_TRUE(driver().tapWebText("提交").ok);
        ASSERT_TRUE(plat::RunLoop::main().runUntil([&] { return nav->topViewController() == opener; }, testsupport::kPageWait)) << topClass();
        settleAll();
    }
    void expectInsuredShown(const char* trace) {
        SCOPED_TRACE(trace);
        EXPECT_TRUE(shows("被投保人1"));
        EXPECT_TRUE(shows("张旅行"));
        EXPECT_TRUE(shows("被投保人2"));
        EXPECT_TRUE(shows("李同行"));
        EXPECT_FALSE(driver().find(plat::ViewQuery::text("暂未填写保单信息")));
    }
};

}  // namespace bookingtest
