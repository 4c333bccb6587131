// The sample server's pages in the real engine, each in the screen that shows
// it: drawn (not blank), asking for the session from script, and the coupon
// chooser marked by the screen's answer and answering it back when a coupon is
// tapped. With GUIDEAPP_SHOT_DIR set, each screen is also written there as a PNG.

#include <gtest/gtest.h>

#include <cstdlib>

#include "SampleData.h"
#include "SampleServer.h"
#include "support/SamplePagesSignIn.h"
#include "account/YTCollectViewController.h"
#include "account/YTCouponUseRuleViewController.h"
#include "account/YTCouponViewController.h"
#include "account/YTMallViewController.h"
#include "account/YTWebCouponViewController.h"
#include "booking/YTChoice_InsuranceViewController.h"
#include "discover/TYTravelInformationViewController.h"
#include "discover/YTChoiceDetailViewController.h"
#include "discover/YTChoiecfilterView.h"
#include "discover/YTTravelDetailedViewController.h"
#include "discover/YTTravelGuideDetailViewController.h"
#include "guide/YTCancellationViewController.h"
#include "guide/YTChoiceManagementViewController.h"
#include "guide/YTGuide_PriceViewController.h"
#include "guide/YTServiceManagementViewController.h"
#include "net/SignedInState.h"
#include "net/WebSession.h"
#include "account/YTNewLogonViewController.h"
#include "orders/YTOrder15ViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/automation/Driver.h"
#include "platform/automation/JsonProtocol.h"
#include "platform/media/Location.h"
#include "platform/services/ServiceCommands.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "shell/ShellFixture.h"

using namespace plat;

namespace {

class SamplePagesEngineTest : public shelltest::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        WebView::setUsesBrowserEngine(true);
        sample = std::make_unique<sample::SampleServer>(0);
        Bundle::main().set("baseUrl", sample->hostPort());
        signIn(sample::kTravellerPhone);
    }
    void signIn(const char* phone) { testsupport::signInForPages(sample->hostPort(), phone); }
    void TearDown() override {
        nav.reset();
        ShellFixture::TearDown();
        sample.reset();
        WebView::setUsesBrowserEngine(false);
    }

    // Shows the screen and waits until its page is loaded and drawn.
    void show(const ViewControllerPtr& screen) {
        nav = NavigationController::create(screen);
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        RunLoop::main().waitIdle(20);
    }

    // The page's web view finished, drew something that is not all one colour,
    // and asked for the session from its script.
    void expectDrawn(const std::shared_ptr<WebView>& web, const std::string& name, const std::string& title) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(web);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isLoading() && !web->currentURL().empty(); }, 20))
            << WebView::engineError();
        ASSERT_TRUE(web->lastError().empty()) << web->lastError();
        EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), title);
        ASSERT_TRUE(RunLoop::main().runUntil(
            [&] {
                for (const auto& n : web->navigationLog())
                    if (n.url.rfind("objc://getSession", 0) == 0) return true;
                return false;
            },
            10));
        ASSERT_TRUE(web->redraw(10));
        auto iv = web->pageImageView();
        ASSERT_TRUE(iv && iv->image());
        ImagePtr img = iv->image();
        auto first = img->pixel(0, 0);
        int differing = 0;
        for (int y = 0; y < img->pixelHeight(); y += 8)
            for (int x = 0; x < img->pixelWidth(); x += 8)
                if (img->pixel(x, y) != first) ++differing;
        EXPECT_GT(differing, 100) << "the page looks blank";
        if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
            Driver(window).screenshot(std::string(dir) + "/" + name + ".png");
    }

    // Once the page has loaded (and called the bridge with `firstCall`, when
    // given), every row is there: `count` elements match `selector` and the
    // last one reads `lastText`.
    void expectRows(const std::shared_ptr<WebView>& web, const std::string& name, const std::string& firstCall,
                    const std::string& selector, int count, const std::string& lastText) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(web);
        ASSERT_TRUE(RunLoop::main().runUntil(
            [&] {
                if (firstCall.empty()) return !web->isLoading() && !web->currentURL().empty();
                for (const auto& n : web->navigationLog())
                    if (n.url.rfind("objc://" + firstCall, 0) == 0) return !web->isLoading();
                return false;
            },
            20))
            << WebView::engineError();
        RunLoop::main().waitIdle(10);
        const std::string all = "document.querySelectorAll(" + Value(selector).toJson() + ")";
        EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("String(" + all + ".length)"), std::to_string(count));
        EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("(function(l){return l.length?l[l.length-1].textContent:'';})(" +
                                                              all + ")"),
                  lastText);
        if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
            Driver(window).screenshot(std::string(dir) + "/" + name + ".png");
    }

    std::unique_ptr<sample::SampleServer> sample;
    NavigationControllerPtr nav;
};

}  // namespace

TEST_F(SamplePagesEngineTest, EveryPageScreenShowsItsPage) {
    {
        auto s = std::make_shared<YTTravelDetailedViewController>();
        s->cityDic = Value::object({{"area_id", "101"}, {"area_en", "Tokyo"}, {"area_name", "东京"},
                                    {"area_content", "东京是日本的首都。"}});
        show(s);
        expectDrawn(s->webView, "city", "东京");
    }
    {
        auto s = std::make_shared<YTTravelGuideDetailViewController>();
        s->guideDic = Value::object({{"id", "1001"}});
        show(s);
        expectDrawn(s->webView, "guide", "王小九");
    }
    {
        auto s = std::make_shared<TYTravelInformationViewController>();
        s->guideId = "1001";
        show(s);
        expectDrawn(s->webView, "introduction", "TA的资料");
    }
    {
        auto s = std::make_shared<YTChoiceDetailViewController>();
        s->dataDic = Value::object({{"id", "2001"}, {"userID", "1001"}, {"name", "东京经典一日游"}});
        show(s);
        expectDrawn(s->webView, "line", "东京经典一日游");
    }
    {
        auto s = std::make_shared<YTMallViewController>();
        show(s);
        expectDrawn(s->webView, "mall", "积分商城");
    }
    {
        auto s = std::make_shared<YTCouponViewController>();
        show(s);
        expectDrawn(s->webView, "coupons", "我的优惠券");
    }
    {
        auto s = std::make_shared<YTCollectViewController>();
        show(s);
        expectDrawn(s->webView, "favourites", "我的收藏");
    }
    {
        auto s = std::make_shared<YTCouponUseRuleViewController>();
        show(s);
        expectDrawn(s->webView, "rules", "使用规则");
    }
    {
        auto host = std::make_shared<ViewController>();
        show(host);
        auto panel = std::make_shared<YTChoiecfilterView>(Rect{0, 0, 320, 568});
        host->view()->addSubview(panel);
        panel->webView->loadRequest("http://" + sample->hostPort() + "/pages/wap/page/app/filtrate.jsp?jx=1");
        expectDrawn(panel->webView, "filter", "筛选");
    }
}

// 筛选 → "定位当前城市" on a device that cannot find itself: the page hears the
// failure and says so; a place reported through the driver then reaches it.
TEST_F(SamplePagesEngineTest, TheFiltersLocateButtonShowsTheFailureOrTheReportedPlace) {
    LocationManager::setNoLocationSource(true);
    JsonProtocol protocol;
    registerServiceCommands(protocol);
    auto host = std::make_shared<ViewController>();
    show(host);
    auto panel = std::make_shared<YTChoiecfilterView>(Rect{0, 0, 320, 568});
    host->view()->addSubview(panel);
    panel->webView->loadRequest("http://" + sample->hostPort() + "/pages/wap/page/app/filtrate.jsp?jx=1");
    expectDrawn(panel->webView, "filter", "筛选");
    auto located = [&] {
        return panel->webView->stringByEvaluatingJavaScriptFromString("document.getElementById('located').textContent");
    };
    auto locate = [&](const std::string& expected) {
        auto tap = Driver(window).tapWebText("定位当前城市");
        ASSERT_TRUE(tap.ok) << tap.error;
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return located() == expected; }, 10)) << located();
    };
    locate("定位失败：无法获取您的位置");
    if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
        Driver(window).screenshot(std::string(dir) + "/filter_location_failed.png");
    for (const char* line : {R"({"cmd":"service","name":"location","event":"report","lat":35.68,"lng":139.76})",
                             R"({"cmd":"service","name":"location","event":"geocode","country":"日本","locality":"东京"})"}) {
        const Value a = Value::parse(protocol.handleLine(line)).value_or(Value());
        ASSERT_TRUE(a["ok"].boolValue()) << a.toJson();
    }
    RunLoop::main().waitIdle(10);
    locate("当前位置：日本 东京");
    if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
        Driver(window).screenshot(std::string(dir) + "/filter_location_found.png");
}

TEST_F(SamplePagesEngineTest, TheChooserMarksTheCurrentCouponAndATapAnswersWithTheChosenOne) {
    auto chooser = std::make_shared<YTWebCouponViewController>();
    chooser->JsionStr = Value::object({{"payUid", sample::kTravellerUid}}).toJson();
    chooser->CouponID = "7002";
    auto opener = std::make_shared<ViewController>();
    show(opener);
    nav->pushViewController(chooser, false);
    RunLoop::main().waitIdle(20);
    expectDrawn(chooser->webView, "chooser", "选择优惠券");
    // The screen's answer to loadCompleted marks the coupon it was given.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
            return chooser->webView->stringByEvaluatingJavaScriptFromString(
                       "(document.querySelector('.coupon.chosen')||{}).getAttribute?"
                       "document.querySelector('.coupon.chosen').getAttribute('data-coupon'):''") == "7002";
        },
        10));

    Value answer;
    auto token = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(token, YTWebCouponViewController::kChosenNotification,
                                                    [&](const Notification& n) { answer = n.userInfo; });
    auto tap = Driver(window).tapWebText("新人立减50元");
    ASSERT_TRUE(tap.ok) << tap.error;
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !answer.isNull(); }, 10));
    EXPECT_EQ(answer["qid"].stringValue(), "7001");
    NotificationCenter::defaultCenter().removeObserver(token.get());
}

TEST_F(SamplePagesEngineTest, GuideCentrePagesThatCallWhileTheyLoadDrawEveryRow) {
    // The guide's own pages, under the guide's own session.
    signIn(sample::kGuidePhone);
    {
        auto s = std::make_shared<YTServiceManagementViewController>();
        show(s);
        expectRows(s->webView, "services", "loadCompleted", "a.row b", 5, "本地美食晚餐");
    }
    {
        auto s = std::make_shared<YTChoiceManagementViewController>();
        show(s);
        expectRows(s->webView, "lines", "loadCompleted", "a.row b", 9, "东京小众秘境");
    }
    {
        auto s = std::make_shared<YTGuide_PriceViewController>();
        show(s);
        expectRows(s->webView, "prices", "loadCompleted", "input", 3, "");
    }
    {
        auto s = std::make_shared<YTCancellationViewController>();
        show(s);
        expectRows(s->webView, "policies", "getSession", ".list li .name", 3, "严格");
    }
    {
        auto s = std::make_shared<YTChoice_InsuranceViewController>();
        s->renshu = 2;
        show(s);
        expectRows(s->webView, "insurance", "", ".p b", 2, "被投保人2");
    }
}

namespace {

// A form post to the sample server as the program sends it; the answer.
Value postToSample(const sample::SampleServer& server, const std::string& path, const Value& args,
                   std::string* session = nullptr) {
    HttpRequest req;
    req.method = "POST";
    req.url = "http://" + server.hostPort() + path;
    req.timeoutSeconds = 10;
    const std::string cookie = "device_id=202406011200001234;clinetid=I;phone=;";
    req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
                   {"Cookie", session && !session->empty() ? *session + ";" + cookie : cookie}};
    req.body = formUrlEncode({{"id", "I"}, {"plainText", args.toJson()}});
    auto r = HttpClient::sendSync(req);
    if (session && session->empty()) *session = r.header("Set-Cookie").substr(0, r.header("Set-Cookie").find(';'));
    return Value::parse(r.body).value_or(Value());
}

}  // namespace

// A ￥100.00 coupon's amount fits its orange box, on one line, in both lists.
// The guide centre's pages tell a signed-in account that is no guide so,
// and list nothing of anyone's.
TEST_F(SamplePagesEngineTest, AGuideCentrePageTellsATravellerItIsNoGuide) {
    auto s = std::make_shared<YTServiceManagementViewController>();
    show(s);
    auto web = s->webView;
    ASSERT_TRUE(web);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isLoading() && !web->currentURL().empty(); }, 20))
        << WebView::engineError();
    RunLoop::main().waitIdle(10);
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("String(document.body.textContent.indexOf('你还不是向导') >= 0)"),
              "true");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("String(document.querySelectorAll('a.row').length)"), "0");
    if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
        Driver(window).screenshot(std::string(dir) + "/services-to-a-traveller.png");
}

TEST_F(SamplePagesEngineTest, ACouponsAmountFitsItsBox) {
    std::string session;
    ASSERT_EQ(postToSample(*sample, "/login?agent=ABC",
                           Value::object({{"phoneType", "86"}, {"phone", sample::kTravellerPhone}, {"pwd", "123456"},
                                          {"type", "plain"}, {"jiguangCode", ""}}),
                           &session)["errCode"],
              "0000");
    ASSERT_EQ(postToSample(*sample, "/ticket/activte", Value::object({{"ticket_pwd", "YTTX2024"}}), &session)["errCode"],
              "0000");
    const std::string check =
        "(function(){var out=[];document.querySelectorAll('.coupon .amount').forEach(function(a){"
        "var r=document.createRange();r.selectNodeContents(a);var t=r.getBoundingClientRect(),b=a.getBoundingClientRect();"
        "out.push(a.textContent+(a.scrollWidth<=a.clientWidth&&t.left>=b.left&&t.right<=b.right&&t.height<b.height&&"
        "t.height<40?' fits':' overflows'));});return out.join(',');})()";
    const std::string fits = "￥50.00 fits,￥99.00 fits,￥100.00 fits";
    {
        auto s = std::make_shared<YTCouponViewController>();
        show(s);
        expectDrawn(s->webView, "coupons100", "我的优惠券");
        EXPECT_EQ(s->webView->stringByEvaluatingJavaScriptFromString(check), fits);
    }
    {
        auto chooser = std::make_shared<YTWebCouponViewController>();
        chooser->JsionStr = Value::object({{"payUid", sample::kTravellerUid}}).toJson();
        auto opener = std::make_shared<ViewController>();
        show(opener);
        nav->pushViewController(chooser, false);
        RunLoop::main().waitIdle(20);
        expectDrawn(chooser->webView, "chooser100", "选择优惠券");
        EXPECT_EQ(chooser->webView->stringByEvaluatingJavaScriptFromString(check), fits);
    }
}

// The price page refuses what is not an amount under its field, in words,
// and sends nothing; amounts go back to the opener.
TEST_F(SamplePagesEngineTest, ThePricePageRefusesWhatIsNotAnAmountAtTheField) {
    // The guide's own pages, under the guide's own session.
    signIn(sample::kGuidePhone);
    auto s = std::make_shared<YTGuide_PriceViewController>();
    s->jiemianStr = "价格设置";
    show(s);
    expectRows(s->webView, "prices", "loadCompleted", "input", 3, "");
    Value answer;
    auto token = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(token, YTGuide_PriceViewController::kAnswerNotification,
                                                    [&](const Notification& n) { answer = n.userInfo; });
    auto fill = [&](const char* a, const char* b, const char* c) {
        s->webView->stringByEvaluatingJavaScriptFromString(
            std::string("document.getElementById('p1').value=") + Value(a).toJson() +
            ";document.getElementById('p2').value=" + Value(b).toJson() +
            ";document.getElementById('p3').value=" + Value(c).toJson() + ";''");
    };
    auto errors = [&] {
        return s->webView->stringByEvaluatingJavaScriptFromString(
            "[1,2,3].map(function(i){return document.getElementById('e'+i).textContent;}).join('|')");
    };
    const struct {
        const char *p1, *p2, *p3, *shown;
    } refused[] = {
        {"abc", "588", "788", "1人价格须是金额，如 300 或 299.50||"},
        {"388", "5.888", "", "|2人价格须是金额，如 300 或 299.50|请填写3人价格"},
        {"0", "-1", "1e3", "1人价格须大于 0|2人价格须是金额，如 300 或 299.50|3人价格须是金额，如 300 或 299.50"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.p1);
        fill(r.p1, r.p2, r.p3);
        auto tap = Driver(window).tap(s->nav_rightBtn);
        ASSERT_TRUE(tap.ok) << tap.error;
        RunLoop::main().waitIdle(10);
        EXPECT_EQ(errors(), r.shown);
        EXPECT_TRUE(answer.isNull());
    }
    if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
        Driver(window).screenshot(std::string(dir) + "/price-refused.png");
    fill("388", "588.5", "788.00");
    ASSERT_TRUE(Driver(window).tap(s->nav_rightBtn).ok);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !answer.isNull(); }, 10));
    EXPECT_EQ(errors(), "||");
    EXPECT_EQ(answer["price"].toJson(), R"(["388","588.5","788.00"])");
    NotificationCenter::defaultCenter().removeObserver(token.get());
}

// The order list is a server page: after a log-in on the log-in screen it
// shows that account's orders, the page carrying the session the program
// keeps; after the log-out it shows them no more.
TEST_F(SamplePagesEngineTest, TheOrderListShowsTheSignedInAccountsOrdersUntilTheLogOut) {
    net::SignedInState::signOut();
    UserDefaults::standard().setObject(net::kDefaultsAreaCode, Value::object({{"code", "86"}, {"chinese", "中国"}}));
    show(std::make_shared<YTNewLogonViewController>());
    Driver d(window);
    ASSERT_TRUE(d.tap(ViewQuery::tagged(3504)).ok);
    ASSERT_TRUE(d.type(sample::kTravellerPhone).ok);
    ASSERT_TRUE(d.tap(ViewQuery::tagged(3505)).ok);
    ASSERT_TRUE(d.type(sample::kTravellerPassword).ok);
    ASSERT_TRUE(d.tap(ViewQuery::tagged(3506)).ok);
    RunLoop::main().waitIdle(20);
    ASSERT_TRUE(net::SignedInState::isSignedIn());
    ASSERT_EQ(net::SignedInState::userField("uid"), sample::kTravellerUid);

    auto bodyText = [](const std::shared_ptr<WebView>& web) {
        return web->stringByEvaluatingJavaScriptFromString("document.body.innerText");
    };
    auto list = std::make_shared<YTOrder15ViewController>();
    show(list);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !list->webView->isLoading() && list->isLoadFinish; }, 20))
        << WebView::engineError();
    EXPECT_NE(bodyText(list->webView).find("订单 770001"), std::string::npos) << bodyText(list->webView);
    // The page goes with the session, and its scripts cannot read it.
    EXPECT_EQ(list->webView->stringByEvaluatingJavaScriptFromString("document.cookie").find("SESSIONID"), std::string::npos);
    // The page's own tab link goes with the session too.
    ASSERT_TRUE(d.tapWebText("进行中").ok);
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return !list->webView->isLoading() && list->webView->currentURL().find("tabIndex=1") != std::string::npos; },
        20));
    RunLoop::main().waitIdle(10);
    EXPECT_NE(bodyText(list->webView).find("订单 770002"), std::string::npos) << bodyText(list->webView);
    if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
        Driver(window).screenshot(std::string(dir) + "/orders-signed-in.png");

    net::SignedInState::signOut();
    auto after = std::make_shared<YTOrder15ViewController>();
    show(after);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !after->webView->isLoading() && after->isLoadFinish; }, 20));
    const std::string text = bodyText(after->webView);
    EXPECT_EQ(text.find("770001"), std::string::npos) << text;
    EXPECT_NE(text.find("0107"), std::string::npos) << text;
    if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
        Driver(window).screenshot(std::string(dir) + "/orders-signed-out.png");
}

