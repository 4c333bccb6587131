// The sample server's pages in the real engine, each in the screen that shows
// it: drawn (not blank), asking for the session from script, and the coupon
// chooser marked by the screen's answer and answering it back when a coupon is
// tapped. With GUIDEAPP_SHOT_DIR set, each screen is also written there as a PNG.

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/SampleOrderNumbers.h"
#include "support/Waits.h"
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
#include "earlier/guide_centre/YTFreeManagementViewController.h"
#include "guide/YTCancellationViewController.h"
#include "guide/YTChoiceManagementViewController.h"
#include "guide/YTGuide_PriceViewController.h"
#include "guide/YTServiceManagementViewController.h"
#include "net/SignedInState.h"
#include "net/WebSession.h"
#include "account/YTNewLogonViewController.h"
#include "orders/YTGuideOrder15ViewController.h"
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
#include "platform/foundation/Dates.h"
#include "rules/Money.h"
#include "support/SamplePagesFixture.h"
#include "support/TempDir.h"

using namespace plat;

namespace {

// Fixture for the page tests in this program's own screens. A test builds a screen, sets its
// inputs, hands it to show, then checks the page with expectDrawn or expectRows, or by running its
// own scripts in the web view. Tests begin signed in as the traveller; those about the guide's
// pages call signIn again before they show anything.
class SamplePagesEngineTest : public testsupport::SamplePagesFixture {
protected:
    // The base set-up comes first, so the sign-in happens on a fixture that is already whole.
    void SetUp() override {
        SamplePagesFixture::SetUp();
        signIn(sample::kTravellerPhone);
    }
    // The stack is let go before the base tears down, so this fixture no longer holds the screens
    // and their web views while the rest is taken apart.
    void TearDown() override {
        nav.reset();
        SamplePagesFixture::TearDown();
    }

    // Shows the screen and waits until its page is loaded and drawn.
    void show(const ViewControllerPtr& screen) {
        // Each call makes a fresh stack and puts it in nav, so the one before loses this fixture's
        // hold. Inputs have to be set on the screen before this call. Tests that push a second
        // screen, or ask for the top one, do it on the nav made here.
        nav = NavigationController::create(screen);
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        // An idle run loop does not by itself prove that the page arrived, so the checks that
        // follow still wait on isLoading, the address or the bridge calls.
        RunLoop::main().waitIdle(testsupport::kPageWait);
    }

    // The page's web view finished, drew something that is not all one colour,
    // and asked for the session from its script.
    void expectDrawn(const std::shared_ptr<WebView>& web, const std::string& name, const std::string& title) {
        // The ASSERT lines here end this helper and not the test that called it, so after a
        // failure the test goes on to its next page. The trace puts the page's name on a failure,
        // which is how blocks that share this helper are told apart.
        SCOPED_TRACE(name);
        ASSERT_TRUE(web);
        // Not loading is also true of a view that has not been asked for a page, so the address
        // must be filled as well before the load counts as over.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isLoading() && !web->currentURL().empty(); }, testsupport::kPageWait))
            << WebView::engineError();
        ASSERT_TRUE(web->lastError().empty()) << web->lastError();
        EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), title);
        ASSERT_TRUE(RunLoop::main().runUntil(
            [&] {
                // The log holds the page's bridge calls as addresses. Searching with rfind from
                // position 0 is a starts-with test, so whatever follows the command's name does
                // not matter. A call made before this wait began is found too, since the log is
                // read from its start.
                for (const auto& n : web->navigationLog())
                    if (n.url.rfind("objc://getSession", 0) == 0) return true;
                return false;
            },
            10));
        // Redrawn before the picture is taken from the view, so the pixels below belong to the
        // page as it now stands and not to an earlier state of it.
        ASSERT_TRUE(web->redraw(testsupport::kPageWait));
        auto iv = web->pageImageView();
        ASSERT_TRUE(iv && iv->image());
        ImagePtr img = iv->image();
        // The top left pixel is taken as the background, and one pixel in eight both ways is
        // compared with it. An image of 320 by 568 pixels gives 40 × 71 = 2840 samples, of which
        // at least 101 must differ, so a few stray marks on an empty page do not pass.
        auto first = img->pixel(0, 0);
        int differing = 0;
        for (int y = 0; y < img->pixelHeight(); y += 8)
            for (int x = 0; x < img->pixelWidth(); x += 8)
                if (img->pixel(x, y) != first) ++differing;
        EXPECT_GT(differing, 100) << "the page looks blank";
        // Neither an unset variable nor an empty one writes a picture. The trace name is also the
        // file name, so a new caller should pick one that is not in use.
        if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
            Driver(window).screenshot(std::string(dir) + "/" + name + ".png");
    }

    // Once the page has loaded (and called the bridge with `firstCall`, when
    // given), every row is there: `count` elements match `selector` and the
    // last one reads `lastText`.
    void expectRows(const std::shared_ptr<WebView>& web, const std::string& name, const std::string& firstCall,
                    const std::string& selector, int count, const std::string& lastText) {
        // As in expectDrawn, a failed ASSERT leaves just this helper. The count shows that no row
        // is missing or doubled, and the last row's text shows that the page was built to its end.
        SCOPED_TRACE(name);
        ASSERT_TRUE(web);
        ASSERT_TRUE(RunLoop::main().runUntil(
            [&] {
                // With no call named, a finished load is enough. Otherwise the named call must be
                // in the log and the load over as well: a call found while the page still loads
                // gives false, and the wait looks again.
                if (firstCall.empty()) return !web->isLoading() && !web->currentURL().empty();
                for (const auto& n : web->navigationLog())
                    if (n.url.rfind("objc://" + firstCall, 0) == 0) return !web->isLoading();
                return false;
            },
            20))
            << WebView::engineError();
        RunLoop::main().waitIdle(testsupport::kPageWait);
        // toJson puts the selector in quotes and escapes it, which makes it a valid script
        // literal: a.row b becomes document.querySelectorAll("a.row b"). The expression is then
        // used twice, for the count and for the last row.
        const std::string all = "document.querySelectorAll(" + Value(selector).toJson() + ")";
        // String() is used because the script's result is compared as text, 5 as "5".
        EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("String(" + all + ".length)"), std::to_string(count));
        // An empty list gives '' in place of a script error, so the failure reads as a plain
        // mismatch. An input element has no textContent, which is why callers that count input
        // fields pass "" as the last text.
        EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("(function(l){return l.length?l[l.length-1].textContent:'';})(" +
                                                              all + ")"),
                  lastText);
        if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
            Driver(window).screenshot(std::string(dir) + "/" + name + ".png");
    }

    // The stack on the window, replaced by each show. It is empty until the first one.
    NavigationControllerPtr nav;
};

}  // namespace

// Each block sets what its screen needs, shows it and compares the document's title. For the
// guide, city and line screens the title is that of the record asked for, so a page that opened
// with the wrong id fails even though it drew something.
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
        // The filter is a view and not a screen, so it sits on a bare host controller, and the
        // test itself gives it the address. The host and port come from the running sample server.
        panel->webView->loadRequest("http://" + sample->hostPort() + "/pages/wap/page/app/filtrate.jsp?jx=1");
        expectDrawn(panel->webView, "filter", "筛选");
    }
}

// 筛选 → "定位当前城市" on a device that cannot find itself: the page hears the
// failure and says so; a place reported through the driver then reaches it.
TEST_F(SamplePagesEngineTest, TheFiltersLocateButtonShowsTheFailureOrTheReportedPlace) {
    // The test needs both outcomes from one page in this order: first no place can be found, then
    // one is reported. The switch is therefore set before the panel exists.
    LocationManager::setNoLocationSource(true);
    JsonProtocol protocol;
    // The service commands must be registered before handleLine is given a service line further
    // down.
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
    // Taps the button and waits for the exact text. On the second use the old failure message
    // still stands on the page until the new answer arrives, so waiting for equality, and not for
    // any text, keeps it from passing early. The text last seen is printed when the wait runs out.
    auto locate = [&](const std::string& expected) {
        auto tap = Driver(window).tapWebText("定位当前城市");
        ASSERT_TRUE(tap.ok) << tap.error;
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return located() == expected; }, testsupport::kPageWait)) << located();
    };
    locate("定位失败：无法获取您的位置");
    if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
        Driver(window).screenshot(std::string(dir) + "/filter_location_failed.png");
    // The position and the names of the place are two separate events, sent in this order. A reply
    // that cannot be parsed becomes a null Value, so the check on "ok" has something to look at
    // and to print.
    for (const char* line : {R"({"cmd":"service","name":"location","event":"report","lat":35.68,"lng":139.76})",
                             R"({"cmd":"service","name":"location","event":"geocode","country":"日本","locality":"东京"})"}) {
        const Value a = Value::parse(protocol.handleLine(line)).value_or(Value());
        ASSERT_TRUE(a["ok"].boolValue()) << a.toJson();
    }
    RunLoop::main().waitIdle(testsupport::kPageWait);
    // The text joins the reported country and locality, 日本 and 东京; the coordinates do not appear
    // in it.
    locate("当前位置：日本 东京");
    if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
        Driver(window).screenshot(std::string(dir) + "/filter_location_found.png");
}

TEST_F(SamplePagesEngineTest, TheChooserMarksTheCurrentCouponAndATapAnswersWithTheChosenOne) {
    auto chooser = std::make_shared<YTWebCouponViewController>();
    // The payer and the coupon already picked are set before the push. The coupon marked at the
    // start is 7002 while the test taps 7001, so an answer that merely echoed what the screen was
    // given would fail.
    chooser->JsionStr = Value::object({{"payUid", sample::kTravellerUid}}).toJson();
    chooser->CouponID = "7002";
    auto opener = std::make_shared<ViewController>();
    show(opener);
    nav->pushViewController(chooser, false);
    RunLoop::main().waitIdle(testsupport::kPageWait);
    expectDrawn(chooser->webView, "chooser", "选择优惠券");
    // The screen's answer to loadCompleted marks the coupon it was given.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
            // Until a coupon is marked, querySelector gives null and the empty object stands in
            // for it. That object has no getAttribute, so the script returns '' and the wait goes
            // on instead of meeting a script error.
            return chooser->webView->stringByEvaluatingJavaScriptFromString(
                       "(document.querySelector('.coupon.chosen')||{}).getAttribute?"
                       "document.querySelector('.coupon.chosen').getAttribute('data-coupon'):''") == "7002";
        },
        10));

    // Stays null until the notification comes, and the wait below depends on that. The observer is
    // added before the tap so the answer cannot be missed. It writes through a reference to this
    // local, so it has to be removed before the test returns.
    Value answer;
    auto token = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(token, YTWebCouponViewController::kChosenNotification,
                                                    [&](const Notification& n) { answer = n.userInfo; });
    auto tap = Driver(window).tapWebText("新人立减50元");
    ASSERT_TRUE(tap.ok) << tap.error;
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !answer.isNull(); }, testsupport::kPageWait));
    EXPECT_EQ(answer["qid"].stringValue(), "7001");
    NotificationCenter::defaultCenter().removeObserver(token.get());
}

// A bridge call is logged as a navigation, and these pages make theirs during the load. Counting
// the rows and reading the last one shows that the call did not cut the page short.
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
        // The price page is opened with no rule, and then shows three fields. Input elements hold
        // no text content, hence the empty last text.
        expectRows(s->webView, "prices", "loadCompleted", "input", 3, "");
    }
    {
        auto s = std::make_shared<YTCancellationViewController>();
        show(s);
        expectRows(s->webView, "policies", "getSession", ".list li .name", 3, "严格");
    }
    {
        auto s = std::make_shared<YTChoice_InsuranceViewController>();
        // The number of people sets the number of rows: 2 gives two, and the last reads 被投保人2. No
        // bridge call is named here, so the finished load alone is awaited.
        s->renshu = 2;
        show(s);
        expectRows(s->webView, "insurance", "", ".p b", 2, "被投保人2");
    }
}

namespace {

// A form post to the sample server as the program sends it; the answer.
Value postToSample(const sample::SampleServer& server, const std::string& path, const Value& args,
                   std::string* session = nullptr) {
    // The session has three cases. With a null pointer none is sent or kept. With an empty string
    // the request goes without one, and the string is filled from the answer. With a filled string
    // it is sent ahead of the other cookies and left as it is. Passing the same string to several
    // calls therefore makes them one session.
    HttpRequest req;
    req.method = "POST";
    req.url = "http://" + server.hostPort() + path;
    req.timeoutSeconds = testsupport::kServerWait;
    const std::string cookie = "device_id=202406011200001234;clinetid=I;phone=;";
    req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
                   {"Cookie", session && !session->empty() ? *session + ";" + cookie : cookie}};
    // The arguments travel as one JSON text inside a form field. The form encoding keeps
    // characters such as & or + in that JSON from breaking the fields apart.
    req.body = formUrlEncode({{"id", "I"}, {"plainText", args.toJson()}});
    auto r = HttpClient::sendSync(req);
    // Keeps just the cookie's name and value: "name=value; Path=/" is cut at the first semicolon
    // to "name=value". The caller's string changes here and nowhere else.
    if (session && session->empty()) *session = r.header("Set-Cookie").substr(0, r.header("Set-Cookie").find(';'));
    // A body that is not JSON gives a null Value, so callers compare a missing errCode with the
    // one they expect and fail there.
    return Value::parse(r.body).value_or(Value());
}

// An upload of the bytes as the screens send one; the address it is answered with.
std::string uploadToSample(const sample::SampleServer& server, const std::string& session, const std::string& bytes) {
    // Unlike postToSample, this needs a session that is already filled, as it neither checks for
    // an empty one nor reads a cookie back.
    HttpRequest req;
    req.method = "POST";
    req.url = "http://" + server.hostPort() + "/fs/upload?agent=ABC";
    req.timeoutSeconds = testsupport::kServerWait;
    req.headers = {{"Content-Type", "multipart/form-data; boundary=XYZ"},
                   {"Cookie", session + ";device_id=202406011200001234;clinetid=I;phone=;"}};
    // Two parts, the bytes and their suffix. The boundary XYZ of the header returns as --XYZ
    // before a part and as --XYZ-- at the end, and a blank line parts a part's headers from its
    // content. The bytes must not hold a line beginning --XYZ, or the part would end there.
    req.body = "--XYZ\r\nContent-Disposition: form-data; name=\"file1\"; filename=\"a\"\r\n\r\n" + bytes +
               "\r\n--XYZ\r\nContent-Disposition: form-data; name=\"suffix1\"\r\n\r\njpg\r\n--XYZ--\r\n";
    const Value answer = Value::parse(HttpClient::sendSync(req).body).value_or(Value());
    EXPECT_EQ(answer["errCode"], "0000") << answer.toJson();
    return answer["respBody"]["file1"].stringValue();
}

// A new account that applies to guide in Kyoto and signs in again, which
// approves it: a guide with nothing of its own yet, no cover either. Its uid.
std::string makeNewGuide(const sample::SampleServer& server, const std::string& phone) {
    // The steps depend on each other: the code is asked for, confirmed and followed by a password
    // in one session, then a log-in gives the account's own session for the uploads and the
    // application. The uid is read at that first log-in. Most checks are EXPECT, since a function
    // that returns a string cannot use ASSERT; the caller checks the uid for being empty.
    const Value number = Value::object({{"phone", phone}, {"phoneType", "86"}});
    // Starts empty so that the first call fills it, and the two calls after it carry the same
    // session. Without that the server could not tie the code and the password to this phone.
    std::string registering;
    postToSample(server, "/regist/getCode", number, &registering);
    Value code = number;
    code.set("code", sample::kSmsCode);
    EXPECT_EQ(postToSample(server, "/regist/15/validCode", code, &registering)["errCode"], "0000");
    EXPECT_EQ(postToSample(server, "/regist/registpwd", Value::object({{"pwd", "123456"}}), &registering)["errCode"],
              "0000");
    const Value logIn = Value::object(
        {{"phoneType", "86"}, {"phone", phone}, {"pwd", "123456"}, {"type", "plain"}, {"jiguangCode", ""}});
    // A separate string from the registering one, so the log-in starts a session of its own.
    std::string mine;
    const std::string uid = postToSample(server, "/login?agent=ABC", logIn, &mine)["respBody"]["user"]["uid"].stringValue();
    const Value form = Value::object({{"realPic", uploadToSample(server, mine, "own photo")},
                                      {"idcard", uploadToSample(server, mine, "document photo")},
                                      {"area_city", "103"},
                                      {"realName", "京小新"},
                                      {"card_num", "E7654321"},
                                      {"major", "茶道老师"},
                                      {"weixin", "kyoto_wx"}});
    EXPECT_EQ(postToSample(server, "/personal/savewapuser", form, &mine)["errCode"], "0000");
    // Empty again, so the second log-in is a new one and does not send the session that applied.
    // The status it answers with is compared with "11", the value an approved guide has here.
    std::string approved;
    EXPECT_EQ(postToSample(server, "/login?agent=ABC", logIn, &approved)["respBody"]["user"]["guide_status"], "11");
    return uid;
}

}  // namespace

// "TA的资料" lies under a clear bar, as a person comes to it from the guide's
// page: its text starts below the bar, under the cover, or for a new guide
// without one under a band that keeps the bar's room.
TEST_F(SamplePagesEngineTest, TheIntroductionsTextStartsBelowItsBarWithOrWithoutACover) {
    const std::string fresh = makeNewGuide(*sample, "13712340001");
    ASSERT_FALSE(fresh.empty());
    // The name is both the trace and the picture's name. The new guide's city is 京都 because
    // makeNewGuide applied with area 103.
    struct Case {
        std::string guide, name, city;
    } cases[] = {{"1001", "introduction-cover", "东京"}, {fresh, "introduction-no-cover", "京都"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile = std::make_shared<YTTravelGuideDetailViewController>();
        profile->guideDic = Value::object({{"id", c.guide}});
        show(profile);
        ASSERT_TRUE(RunLoop::main().runUntil(
            [&] { return !profile->webView->isLoading() && !profile->webView->currentURL().empty(); }, testsupport::kPageWait));
        RunLoop::main().waitIdle(testsupport::kPageWait);
        auto tap = Driver(window).tapWebText("TA的资料");
        ASSERT_TRUE(tap.ok) << tap.error;
        std::shared_ptr<TYTravelInformationViewController> info;
        ASSERT_TRUE(RunLoop::main().runUntil(
            [&] {
                // Each look first lets half a second of run loop time pass, so a push that is
                // delayed or animated can finish. The cast gives null while the guide's page is
                // still on top, and the wait goes on.
                RunLoop::main().advance(0.5);
                info = std::dynamic_pointer_cast<TYTravelInformationViewController>(nav->topViewController());
                return info != nullptr;
            },
            10));
        EXPECT_EQ(info->guideId, c.guide);
        expectDrawn(info->webView, c.name, "TA的资料");
        // The bar is reached as the view that holds the title label. Its lower edge is turned into
        // window coordinates, because the page's positions are turned into the same ones below. It
        // must be 64 exactly, or the later comparisons would be made against a bar of another
        // height.
        const auto bar = info->titleLab->superview();
        ASSERT_TRUE(bar);
        const double barBottom = bar->convertPoint(Point{0, bar->bounds().height()}, static_cast<View*>(nullptr)).y;
        EXPECT_EQ(barBottom, 64);
        // Where every paragraph's text starts (a new guide has no introduction yet: no text, no line).
        const Value tops = Value::parse(info->webView->stringByEvaluatingJavaScriptFromString(
                                            "JSON.stringify(Array.prototype.filter.call(document.querySelectorAll('body p'),"
                                            "function(p){return p.textContent.trim()!=='';}).map("
                                            "function(p){var r=document.createRange();r.selectNodeContents(p);"
                                            "return r.getBoundingClientRect().top;}))"))
                               .value_or(Value());
        // Without this the loop below would pass on a page where no paragraph was found.
        ASSERT_GE(tops.count(), 2u);
        for (size_t i = 0; i < tops.count(); ++i) {
            const double y =
                info->webView->convertPoint(Point{0, tops[i].doubleValue()}, static_cast<View*>(nullptr)).y;
            EXPECT_GE(y, barBottom) << "line " << i;
        }
        // Two lines named by their text, so the check does not rest on paragraphs alone. Each must
        // be found exactly once, since a second match would leave open which one was measured.
        for (const std::string text : {"所在城市：日本 " + c.city, std::string("退订政策：")}) {
            const auto rects = info->webView->rectsOfText(text, false);
            ASSERT_EQ(rects.size(), 1u) << text;
            const double y = info->webView->convertPoint(rects[0].origin, static_cast<View*>(nullptr)).y;
            EXPECT_GE(y, barBottom) << text;
        }
    }
}

// The guide's free-travel lines on the first screens' list page: each
// line's title, summary and days start at the page's inset, inside the screen,
// and no two lines share a row.
TEST_F(SamplePagesEngineTest, TheFreeTravelLinesKeepThePagesInset) {
    signIn(sample::kGuidePhone);
    auto s = std::make_shared<earlier::YTFreeManagementViewController>();
    show(s);
    expectDrawn(s->webView, "free-travel-lines", "自由行管理");
    // The lower edge of the text before. It starts at 0, so the first text has only to lie inside
    // the window.
    double lastBottom = 0;
    // Listed from top to bottom as the page should show them, which the comparison with lastBottom
    // depends on. If one text ends at 110, the next may start at 110 but not at 109.
    for (const std::string text : {"东京经典三日", "浅草寺-上野公园-银座", "镰仓一日", "镰仓大佛-鹤冈八幡宫-江之岛"}) {
        SCOPED_TRACE(text);
        const auto rects = s->webView->rectsOfText(text, false);
        ASSERT_EQ(rects.size(), 1u);
        const Rect r = s->webView->convertRect(rects[0], static_cast<View*>(nullptr));
        EXPECT_GE(r.x(), 14) << "the page's inset";
        // The same 14 is kept on the right: in a window 320 wide the text may reach 306.
        EXPECT_LE(r.maxX(), window->bounds().width() - 14);
        EXPECT_GE(r.y(), lastBottom) << "below the one before";
        lastBottom = r.maxY();
    }
}

// A ￥100.00 coupon's amount fits its orange box, on one line, in both lists.
// The guide centre's pages tell a signed-in account that is no guide so,
// and list nothing of anyone's.
TEST_F(SamplePagesEngineTest, AGuideCentrePageTellsATravellerItIsNoGuide) {
    // No signIn here: the traveller from SetUp is the account without a guide's rights that the
    // test needs.
    auto s = std::make_shared<YTServiceManagementViewController>();
    show(s);
    auto web = s->webView;
    ASSERT_TRUE(web);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isLoading() && !web->currentURL().empty(); }, testsupport::kPageWait))
        << WebView::engineError();
    RunLoop::main().waitIdle(testsupport::kPageWait);
    // The script turns the comparison into text, so a sentence that is absent gives "false" and
    // not an empty result. The row count after it shows that the message stands in place of a list
    // and not above one.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("String(document.body.textContent.indexOf('你还不是向导') >= 0)"),
              "true");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("String(document.querySelectorAll('a.row').length)"), "0");
    if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
        Driver(window).screenshot(std::string(dir) + "/services-to-a-traveller.png");
}

TEST_F(SamplePagesEngineTest, ACouponsAmountFitsItsBox) {
    // A session of the test's own for plain requests, beside the one the screens use. Both belong
    // to the same account, so what is activated here shows up in the lists.
    std::string session;
    ASSERT_EQ(postToSample(*sample, "/login?agent=ABC",
                           Value::object({{"phoneType", "86"}, {"phone", sample::kTravellerPhone}, {"pwd", "123456"},
                                          {"type", "plain"}, {"jiguangCode", ""}}),
                           &session)["errCode"],
              "0000");
    // Comes before either list is opened, because a page shows the coupons there are when it
    // loads. This is the coupon that brings the third amount into the lists.
    ASSERT_EQ(postToSample(*sample, "/ticket/activte", Value::object({{"ticket_pwd", "YTTX2024"}}), &session)["errCode"],
              "0000");
    // For each amount it compares the text's rectangle (t) with that of its box (b). The text must
    // not be wider than the box, must lie between its left and right edges and must be less tall
    // than both the box and 40, which an amount broken onto a second line would not be. The result
    // names the amount, so a failure tells which one overflows.
    const std::string check =
        "(function(){var out=[];document.querySelectorAll('.coupon .amount').forEach(function(a){"
        "var r=document.createRange();r.selectNodeContents(a);var t=r.getBoundingClientRect(),b=a.getBoundingClientRect();"
        "out.push(a.textContent+(a.scrollWidth<=a.clientWidth&&t.left>=b.left&&t.right<=b.right&&t.height<b.height&&"
        "t.height<40?' fits':' overflows'));});return out.join(',');})()";
    // One string serves both lists, so they must show the same three coupons in the same order.
    const std::string fits = "￥50.00 fits,￥99.00 fits,￥100.00 fits";
    {
        auto s = std::make_shared<YTCouponViewController>();
        show(s);
        expectDrawn(s->webView, "coupons100", "我的优惠券");
        EXPECT_EQ(s->webView->stringByEvaluatingJavaScriptFromString(check), fits);
    }
    {
        auto chooser = std::make_shared<YTWebCouponViewController>();
        // No coupon is marked in advance here; only the payer is given.
        chooser->JsionStr = Value::object({{"payUid", sample::kTravellerUid}}).toJson();
        auto opener = std::make_shared<ViewController>();
        show(opener);
        nav->pushViewController(chooser, false);
        RunLoop::main().waitIdle(testsupport::kPageWait);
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
    // Null means that nothing was sent. The refused rows check that it stays so, and the last part
    // waits for it to change.
    Value answer;
    auto token = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(token, YTGuide_PriceViewController::kAnswerNotification,
                                                    [&](const Notification& n) { answer = n.userInfo; });
    // Writes the values straight into the fields, quoted by toJson so that they are valid script
    // text. The closing '' gives the script an empty result of its own, in place of the last value
    // set.
    auto fill = [&](const char* a, const char* b, const char* c) {
        s->webView->stringByEvaluatingJavaScriptFromString(
            std::string("document.getElementById('p1').value=") + Value(a).toJson() +
            ";document.getElementById('p2').value=" + Value(b).toJson() +
            ";document.getElementById('p3').value=" + Value(c).toJson() + ";''");
    };
    // Joins the three messages with a bar between them, so a page without errors reads "||" and
    // the place of a message tells its field.
    auto errors = [&] {
        return s->webView->stringByEvaluatingJavaScriptFromString(
            "[1,2,3].map(function(i){return document.getElementById('e'+i).textContent;}).join('|')");
    };
    // In the second row 388 is fine, 5.888 has a decimal too many and the empty field is asked to
    // be filled. In the third, 0 is an amount but too small, while -1 and 1e3 are not amounts at
    // all though a number parser would take them. One bad field is enough to hold back the whole
    // answer.
    const struct {
        const char *p1, *p2, *p3, *shown;
    } refused[] = {
        {"abc", "588", "788", "1人价格须是金额，如 300 或 299.50||"},
        {"388", "5.888", "", "|2人价格须是金额，如 300 或 299.50|请填写3人价格"},
        {"0", "-1", "1e3", "1人价格须大于 0|2人价格须是金额，如 300 或 299.50|3人价格须是金额，如 300 或 299.50"},
    };
    // The same page is used for all rows, so old messages must go as well: the first field has an
    // error after the first row and none after the second.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.p1);
        fill(r.p1, r.p2, r.p3);
        auto tap = Driver(window).tap(s->nav_rightBtn);
        ASSERT_TRUE(tap.ok) << tap.error;
        // Lets the page and the screen finish first, so an answer wrongly sent would have arrived
        // before it is looked for.
        RunLoop::main().waitIdle(testsupport::kPageWait);
        EXPECT_EQ(errors(), r.shown);
        EXPECT_TRUE(answer.isNull());
    }
    if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
        Driver(window).screenshot(std::string(dir) + "/price-refused.png");
    fill("388", "588.5", "788.00");
    ASSERT_TRUE(Driver(window).tap(s->nav_rightBtn).ok);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !answer.isNull(); }, testsupport::kPageWait));
    EXPECT_EQ(errors(), "||");
    // The amounts come back as they were written: 588.5 is not padded and 788.00 is not shortened.
    EXPECT_EQ(answer["price"].toJson(), R"(["388","588.5","788.00"])");
    NotificationCenter::defaultCenter().removeObserver(token.get());
}

// The price page shows a row for every party size its rule prices. The
// sample's 带车陪游, priced for six, saved untouched goes back as it was kept
// and six travellers are still booked; two rows added price a party of
// eight, which is then booked at its eighth price. Rows are added up to the
// booking form's fifteen, and the last one is removed.
TEST_F(SamplePagesEngineTest, ThePricePageKeepsEveryPartySizeAndAddsUpToFifteen) {
    // Two sessions for plain requests, one for the guide who keeps the rule and one for the
    // traveller who books. The page itself runs under signIn.
    std::string guide, traveller;
    // An ASSERT in a lambda leaves just the lambda, so the calls are wrapped in
    // ASSERT_NO_FATAL_FAILURE to stop the test when a log-in fails.
    auto logIn = [&](const char* phone, std::string& session) {
        ASSERT_EQ(postToSample(*sample, "/login?agent=ABC",
                               Value::object({{"phoneType", "86"}, {"phone", phone}, {"pwd", "123456"}, {"type", "plain"},
                                              {"jiguangCode", ""}}),
                               &session)["errCode"],
                  "0000");
    };
    ASSERT_NO_FATAL_FAILURE(logIn(sample::kGuidePhone, guide));
    ASSERT_NO_FATAL_FAILURE(logIn(sample::kTravellerPhone, traveller));
    // Asks the server afresh each time, so it tells what was really stored and not what was sent.
    // The rule is JSON held in a string.
    auto keptRule = [&] {
        return postToSample(*sample, "/service15/detail?agent=ABC&service_id=10012", Value::object(), &guide)["respBody"]
                           ["setprice"]
                               .stringValue();
    };
    const std::string six = keptRule();
    ASSERT_EQ(Value::parse(six).value_or(Value())["price"].count(), 6u) << six;
    // The service editor's save, with the rule the page answered.
    auto save = [&](const std::string& rule) {
        // The rule goes in as the text the page gave, without being parsed and written again, so
        // the comparison with keptRule covers the page's own output.
        return postToSample(*sample, "/service15/updateService?agent=ABC",
                            Value::object({{"serviceId", "10012"}, {"serviceTitle", "带车陪游"}, {"serviceType", "52"},
                                           {"serviceContent", "一天 10 小时的包车陪同，含油费和停车费。"},
                                           {"serviceImg", ""}, {"price", rule}}),
                            &guide)["errCode"];
    };
    auto book = [&](int travellers, int ahead) {
        // The calls ask for 30, 31 and 32 days ahead, so no two want the same guide on the same
        // day and a refusal has to do with the party's size.
        return postToSample(
            *sample, "/order15/add?agent=ABC",
            Value::object({{"serve_uid", "1001"}, {"game_num", std::to_string(travellers)},
                           {"service_ids", Value::array({"10012"})},
                           {"dates", Value::array({formatDate(addDays(currentDate(), ahead), "yyyyMMdd")})},
                           {"phone", sample::kTravellerPhone}, {"fligt", Value::array()}}),
            &traveller);
    };

    signIn(sample::kGuidePhone);
    Value answer;
    auto token = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(token, YTGuide_PriceViewController::kAnswerNotification,
                                                    [&](const Notification& n) { answer = n.userInfo; });
    // The rule is set before the screen is shown. Each call makes a new page, so nothing typed
    // into the one before is carried over.
    auto open = [&](const std::string& rule) {
        auto s = std::make_shared<YTGuide_PriceViewController>();
        s->jiemianStr = "服务价格规则";
        s->moneyJSON = rule;
        show(s);
        return s;
    };
    auto js = [](const std::shared_ptr<YTGuide_PriceViewController>& s, const std::string& script) {
        return s->webView->stringByEvaluatingJavaScriptFromString(script);
    };
    // Gives labels and values in one string, parted by =, so a single comparison covers the number
    // of rows, their order and their content.
    auto rowsShown = [&](const std::shared_ptr<YTGuide_PriceViewController>& s) {
        return js(s, "Array.prototype.map.call(document.querySelectorAll('#rows label'),function(l){return l.textContent;})"
                     ".join('|')+'='+Array.prototype.map.call(document.querySelectorAll('#rows input'),"
                     "function(f){return f.value;}).join('|')");
    };
    // The answer is cleared first, or the one from an earlier submit would end the wait at once.
    // EXPECT is used because the lambda returns a value.
    auto submit = [&](const std::shared_ptr<YTGuide_PriceViewController>& s) {
        answer = Value();
        EXPECT_TRUE(Driver(window).tap(s->nav_rightBtn).ok);
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return !answer.isNull(); }, testsupport::kPageWait));
        return answer["json"].stringValue();
    };

    // Six rows, each the kept price; saved untouched, the rule is the one kept.
    auto page = open(six);
    // The expected rows are built from the kept rule itself: 1人价格（元）|2人价格（元）| and so on to 6, then
    // = and the six prices. The wait below is needed because the finished load alone does not show
    // that the rows are filled.
    const Value prices = Value::parse(six).value_or(Value())["price"];
    std::string labels, values;
    for (size_t i = 0; i < prices.count(); ++i) {
        labels += (i ? "|" : "") + std::to_string(i + 1) + "人价格（元）";
        values += (i ? "|" : "") + prices[i].stringValue();
    }
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return rowsShown(page) == labels + "=" + values; }, testsupport::kPageWait)) << rowsShown(page);
    if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
        Driver(window).screenshot(std::string(dir) + "/price-six.png");
    const std::string untouched = submit(page);
    // Compared as text, so even a changed order of keys or a rewritten amount would show.
    EXPECT_EQ(untouched, six);
    EXPECT_EQ(save(untouched), "0000");
    EXPECT_EQ(keptRule(), six);
    const Value forSix = book(6, 30);
    EXPECT_EQ(forSix["errCode"], "0000") << forSix.toJson();
    // A party of n pays the price at index n - 1, so six travellers for one day pay the entry at
    // 5.
    EXPECT_EQ(forSix["respBody"]["order"]["cny_money"], prices[size_t(5)]) << "one day for six";

    // Two rows added price a party of eight, booked at its eighth price.
    page = open(six);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return rowsShown(page) == labels + "=" + values; }, testsupport::kPageWait));
    Driver d(window);
    // Each button further down as the rows grow: scrolled to once the page has grown.
    auto tapButton = [&](const std::string& text) {
        return RunLoop::main().runUntil([&] { return d.tapWebText(text).ok; }, testsupport::kPageWait);
    };
    // The button names the next size, so it reads 8 only after the row for 7 is there. That fixes
    // the order of the taps.
    for (const char* added : {"添加7人价格", "添加8人价格"}) {
        ASSERT_TRUE(tapButton(added)) << added << " rows " << js(page, "String(rowCount())");
        RunLoop::main().waitIdle(testsupport::kPageWait);
    }
    // Only the two new rows are filled; the six before them keep what the rule gave them.
    js(page, "document.getElementById('p7').value='2480';document.getElementById('p8').value='2630.50';''");
    const Value eight = Value::parse(submit(page)).value_or(Value());
    ASSERT_EQ(eight["price"].count(), 8u) << eight.toJson();
    // Index 7 is the party of eight, and the amount comes back with both its decimals.
    EXPECT_EQ(eight["price"][size_t(7)], "2630.50");
    EXPECT_EQ(save(eight.toJson()), "0000");
    EXPECT_EQ(Value::parse(keptRule()).value_or(Value())["price"].count(), 8u);
    const Value forEight = book(8, 31);
    EXPECT_EQ(forEight["errCode"], "0000") << forEight.toJson();
    EXPECT_EQ(forEight["respBody"]["order"]["cny_money"], "2630.50");
    // The rule now has eight prices and none for nine, so this booking is refused. It also shows
    // that the page's rows decide how large a party can be booked.
    EXPECT_EQ(book(9, 32)["msg"], "服务不可预订");

    // Up to fifteen rows, no more; the last one goes, and the answer is as long as the rows.
    page = open(keptRule());
    // Eight rows show that the rule saved above has been loaded. Adding before that would ask for
    // a button that is not there yet.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return js(page, "String(rowCount())") == "8"; }, testsupport::kPageWait));
    // From 9 to the booking rules' limit is seven taps. The next check expects 15 as a plain
    // number, so a changed limit has to be changed in the page and here too.
    for (int n = 9; n <= rules::kMaxTravellers; ++n) {
        ASSERT_TRUE(tapButton("添加" + std::to_string(n) + "人价格")) << n;
        RunLoop::main().waitIdle(testsupport::kPageWait);
    }
    EXPECT_EQ(js(page, "String(rowCount())"), "15");
    // Tapped directly and not through tapButton, which would keep trying for the whole wait before
    // it gave up.
    EXPECT_FALSE(d.tapWebText("添加16人价格").ok) << "no sixteenth row";
    EXPECT_EQ(js(page, "document.getElementById('note').textContent"), "最多15人");
    if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
        Driver(window).screenshot(std::string(dir) + "/price-fifteen.png");
    ASSERT_TRUE(tapButton("删除15人价格"));
    RunLoop::main().waitIdle(testsupport::kPageWait);
    EXPECT_EQ(js(page, "String(rowCount())"), "14");
    // Rows 9 to 14 were added empty, and the page refuses an empty field, so they need an amount
    // before it will answer. Rows 1 to 8 still hold the saved prices: 8 + 6 = 14.
    js(page, "for(var i=9;i<=14;i++)document.getElementById('p'+i).value='1000000';''");
    EXPECT_EQ(Value::parse(submit(page)).value_or(Value())["price"].count(), 14u);
    NotificationCenter::defaultCenter().removeObserver(token.get());
}

// The order list is a server page: after a log-in on the log-in screen it
// shows that account's orders, the page carrying the session the program
// keeps; after the log-out it shows them no more.
TEST_F(SamplePagesEngineTest, TheOrderListShowsTheSignedInAccountsOrdersUntilTheLogOut) {
    // SetUp has signed in already, so that is undone first. Otherwise the list could show orders
    // without the log-in screen having done its part.
    net::SignedInState::signOut();
    // The country code is stored before the log-in screen is made.
    UserDefaults::standard().setObject(net::kDefaultsAreaCode, Value::object({{"code", "86"}, {"chinese", "中国"}}));
    show(std::make_shared<YTNewLogonViewController>());
    Driver d(window);
    // A tap puts a field in use and the typing goes there, so each tap must come before its text:
    // 3504 takes the phone number, 3505 the password, and 3506 sends them.
    ASSERT_TRUE(d.tap(ViewQuery::tagged(3504)).ok);
    ASSERT_TRUE(d.type(sample::kTravellerPhone).ok);
    ASSERT_TRUE(d.tap(ViewQuery::tagged(3505)).ok);
    ASSERT_TRUE(d.type(sample::kTravellerPassword).ok);
    ASSERT_TRUE(d.tap(ViewQuery::tagged(3506)).ok);
    RunLoop::main().waitIdle(testsupport::kPageWait);
    ASSERT_TRUE(net::SignedInState::isSignedIn());
    ASSERT_EQ(net::SignedInState::userField("uid"), sample::kTravellerUid);

    auto bodyText = [](const std::shared_ptr<WebView>& web) {
        return web->stringByEvaluatingJavaScriptFromString("document.body.innerText");
    };
    auto list = std::make_shared<YTOrder15ViewController>();
    show(list);
    // Both are awaited: the web view must have stopped loading and the screen must have noted the
    // end of its load.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !list->webView->isLoading() && list->isLoadFinish; }, testsupport::kPageWait))
        << WebView::engineError();
    // The first order row's number (the sample's unpaid order, the list's first tab).
    auto firstOrderIn = [](const std::string& text) {
        // Looks for the mark followed at once by digits and returns them: "订单 123 abc" gives
        // "123". A mark without digits is passed over and the search goes on one byte later. When
        // the digits run to the end of the text the rest is taken, and with no match the result is
        // empty.
        const std::string mark = "订单 ";
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
            const size_t from = at + mark.size();
            const size_t end = text.find_first_not_of("0123456789", from);
            if (end != from) return text.substr(from, end - from);
        }
        return std::string();
    };
    const std::string unpaid = firstOrderIn(bodyText(list->webView));
    EXPECT_FALSE(unpaid.empty()) << bodyText(list->webView);
    // The page goes with the session, and its scripts cannot read it.
    EXPECT_EQ(list->webView->stringByEvaluatingJavaScriptFromString("document.cookie").find("SESSIONID"), std::string::npos);
    // The page's own tab link goes with the session too.
    ASSERT_TRUE(d.tapWebText("进行中").ok);
    // Right after the tap the old page may still count as loaded, so the new address is looked for
    // too.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return !list->webView->isLoading() && list->webView->currentURL().find("tabIndex=1") != std::string::npos; },
        20));
    RunLoop::main().waitIdle(testsupport::kPageWait);
    const std::string paid = firstOrderIn(bodyText(list->webView));
    EXPECT_FALSE(paid.empty()) << bodyText(list->webView);
    // Different first orders show that the tab's content changed and not just its address.
    EXPECT_NE(paid, unpaid);
    if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
        Driver(window).screenshot(std::string(dir) + "/orders-signed-in.png");

    net::SignedInState::signOut();
    // A new screen is made after the log-out, so it has to ask the server again and cannot pass on
    // what the earlier one had loaded.
    auto after = std::make_shared<YTOrder15ViewController>();
    show(after);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !after->webView->isLoading() && after->isLoadFinish; }, testsupport::kPageWait));
    // The server's refusal is said, never shown as the page's text.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return after->view()->viewWithTag(YTBaseViewController::kLoadFailedTag) != nullptr; }, testsupport::kPageWait));
    RunLoop::main().waitIdle(testsupport::kPageWait);
    const std::string text = bodyText(after->webView);
    // An empty string is found at position 0 of any text, so without this guard a missing number
    // would be reported here as an order still shown.
    if (!unpaid.empty()) EXPECT_EQ(text.find(unpaid), std::string::npos) << text;
    EXPECT_EQ(text.find("0107"), std::string::npos) << text;
    if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
        Driver(window).screenshot(std::string(dir) + "/orders-signed-out.png");
}

// A refund applied for: under way ("进行中", with its "退款信息") on both
// sides' lists, the guide offered no itinerary to write for it; on the
// sample world's next day refunded, listed with the ended ones.
TEST_F(SamplePagesEngineTest, TheListsShowARefundUnderWayThenRefunded) {
    // Both servers of this test keep their data in this directory, which is what carries the order
    // and its refund over to the next day.
    testsupport::TempDir dir;
    auto startOn = [&](int dayShift) {
        // The running server is let go before another one opens the same directory. The new one
        // may have another port, so baseUrl is set again from it. A sign-in must follow each
        // start, before any screen is shown.
        sample.reset();
        sample::SampleServer::Settings settings;
        settings.dayShift = dayShift;
        sample = std::make_unique<sample::SampleServer>(0, sample::SampleServer::PortPolicy::Exact, dir.path(),
                                                        std::move(settings));
        Bundle::main().set("baseUrl", sample->hostPort());
    };
    startOn(0);
    signIn(sample::kTravellerPhone);
    auto postAs = [&](const char* path, const std::string& id) {
        HttpRequest req;
        req.method = "POST";
        req.url = "http://" + sample->hostPort() + path + "?agent=ABC";
        // Takes the session the program has stored, cut to its name and value, so the post is made
        // as whoever signIn signed in last. Calling it after a change of account would act for the
        // other side.
        const std::string cookie = UserDefaults::standard().stringForKey(net::kDefaultsSetCookie);
        req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
                       {"Cookie", cookie.substr(0, cookie.find(';'))}};
        req.body = formUrlEncode({{"id", "I"}, {"plainText", Value::object({{"order_id", id}}).toJson()}});
        return Value::parse(HttpClient::sendSync(req).body).value_or(Value());
    };
    // The traveller's sample orders are made at the first look, then the refund is applied for.
    postAs("/personal/queryOrderdetail", "");
    // Rows on the page and posts go by the number the server's data gives for this sample order,
    // so it is read from the directory, and only after the request above.
    const std::string paid = testsupport::sampleOrderNumberIn(dir.path(), "770002");
    ASSERT_FALSE(paid.empty());
    // The order matters: the details are asked for first, then the refund. Either one failing ends
    // the test, as the lists would have nothing to show.
    for (const char* path : {"/personal/queryOrderdetail", "/personal/backMoenyDo"})
        ASSERT_EQ(postAs(path, paid)["errCode"], "0000") << path;
    // The row of the paid order on the tab, as the page shows it; "" when it has none.
    auto rowOnTab = [&](const std::shared_ptr<WebView>& web, const std::string& tab, const std::string& shot) {
        // Returns a string, so the checks inside are EXPECT and the helper goes on after a
        // failure; the callers then see the row as it was found.
        Driver d(window);
        // The list's own first load ends before its tab is tapped, or it would replace the tab's.
        EXPECT_TRUE(RunLoop::main().runUntil(
            [&] {
                return !web->isLoading() &&
                       web->stringByEvaluatingJavaScriptFromString("document.body.innerText").find(tab) != std::string::npos;
            },
            20));
        RunLoop::main().waitIdle(testsupport::kPageWait);
        EXPECT_TRUE(d.tapWebText(tab).ok) << tab;
        // Knows two tabs: 进行中 is index 1, and whatever else is passed counts as index 2.
        const std::string index = tab == "进行中" ? "tabIndex=1" : "tabIndex=2";
        EXPECT_TRUE(RunLoop::main().runUntil(
            [&] { return !web->isLoading() && web->currentURL().find(index) != std::string::npos; }, testsupport::kPageWait));
        RunLoop::main().waitIdle(testsupport::kPageWait);
        EXPECT_TRUE(web->redraw(testsupport::kPageWait));
        if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
            Driver(window).screenshot(std::string(dir) + "/" + shot + ".png");
        // Goes through the list's rows for the one with this order's number, so other orders on
        // the tab cannot satisfy a check meant for this one.
        return web->stringByEvaluatingJavaScriptFromString(
            "(function(){var l=document.querySelectorAll('li.order');for(var i=0;i<l.length;i++)"
            "if(l[i].textContent.indexOf('订单 " + paid + "')>=0)return l[i].textContent;return '';})()");
    };
    auto traveller = std::make_shared<YTOrder15ViewController>();
    show(traveller);
    std::string row = rowOnTab(traveller->webView, "进行中", "orders-refund-applied");
    EXPECT_NE(row.find("退款信息"), std::string::npos) << row;
    // The account is changed before the guide's list is made, so that list loads under the guide's
    // session.
    signIn(sample::kGuidePhone);
    auto guide = std::make_shared<YTGuideOrder15ViewController>();
    show(guide);
    row = rowOnTab(guide->webView, "进行中", "guide-orders-refund-applied");
    EXPECT_NE(row.find("退款信息"), std::string::npos) << row;
    // An empty row would pass this check too; the one before it makes sure that there is a row.
    EXPECT_EQ(row.find("制定行程"), std::string::npos) << row;

    // The same directory with the world one day on. Both lists are opened again from the start,
    // since the old ones had loaded from the server that is gone.
    startOn(1);
    signIn(sample::kGuidePhone);
    guide = std::make_shared<YTGuideOrder15ViewController>();
    show(guide);
    // The order must have left this tab, so being listed under both would fail.
    EXPECT_EQ(rowOnTab(guide->webView, "进行中", "guide-orders-refunded-under-way"), "");
    row = rowOnTab(guide->webView, "已完成", "guide-orders-refunded");
    EXPECT_NE(row.find("的旅行已退款"), std::string::npos) << row;
    signIn(sample::kTravellerPhone);
    traveller = std::make_shared<YTOrder15ViewController>();
    show(traveller);
    row = rowOnTab(traveller->webView, "已完成", "orders-refunded");
    EXPECT_NE(row.find("的旅行已退款"), std::string::npos) << row;
    EXPECT_NE(row.find("退款信息"), std::string::npos) << row;
}


// The insurance form filled and sent, then opened again to change it (as
// "修改保单信息" does): a click right of the saved name and one between the
// passport number's letters put the caret there, so typing adds to what was
// saved, and the answer carries both changes.
TEST_F(SamplePagesEngineTest, TheReopenedInsuranceFormTakesAClickAsACaretInItsSavedText) {
    // Serves both visits: the first answer is what the second form is opened with, so it must not
    // be cleared before that.
    Value answer;
    auto token = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(token, YTChoice_InsuranceViewController::kAnswerNotification,
                                                    [&](const Notification& n) { answer = n.userInfo; });
    // The opener is the root, and the form is pushed over it on both visits.
    auto opener = std::make_shared<ViewController>();
    show(opener);
    Driver d(window);
    // Opens the form over the opener and waits for its page.
    auto open = [&](bool modify) {
        auto form = std::make_shared<YTChoice_InsuranceViewController>();
        form->renshu = 1;
        form->ismodify = modify;
        // The saved form goes back as the JSON text of the last answer. A first visit gets an
        // empty string, as there is nothing saved yet.
        form->jsStr = modify ? answer["json"].stringValue() : "";
        nav->pushViewController(form, false);
        RunLoop::main().waitIdle(testsupport::kPageWait);
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return !form->webView->isLoading() && !form->webView->currentURL().empty(); }, testsupport::kPageWait))
            << WebView::engineError();
        RunLoop::main().waitIdle(testsupport::kPageWait);
        return form;
    };
    // A point of a field ('.name' or '.card') in the window: `chars`
    // characters into its text and `past` points further right.
    auto at = [&](const std::shared_ptr<WebView>& web, const char* cls, int chars, double past) {
        // Works out where a character ends on the screen. The field's left edge, its border and
        // its padding are added to the width of the first characters, measured on a canvas set to
        // the field's own font. The height is the field's middle. Counting 4 in 张旅行行 gives the end
        // of the name, and 1 in XY gives the gap between the letters.
        Value r = Value::parse(web->stringByEvaluatingJavaScriptFromString(
                                   std::string("(function(e){var b=e.getBoundingClientRect(),s=getComputedStyle(e),"
                                               "c=document.createElement('canvas').getContext('2d');c.font=s.font;"
                                               "return JSON.stringify([b.left+parseFloat(s.borderLeftWidth)+"
                                               "parseFloat(s.paddingLeft)+c.measureText(e.value.substring(0,") +
                                   std::to_string(chars) + ")).width,b.top+b.height/2]);})(document.querySelector('." +
                                   cls + "'))"))
                      .value_or(Value());
        // The page's position, with the extra distance added, is turned into window coordinates,
        // which is what tapAt is given.
        return web->convertPoint(Point{r[0].doubleValue() + past, r[1].doubleValue()}, nullptr);
    };
    auto field = [&](const std::shared_ptr<WebView>& web, const char* cls) {
        return web->stringByEvaluatingJavaScriptFromString(std::string("document.querySelector('.") + cls + "').value");
    };
    auto shot = [&](const std::string& name) {
        if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir)
            Driver(window).screenshot(std::string(dir) + "/" + name + ".png");
    };

    // First visit: empty fields, filled by clicks and typing, sent.
    auto first = open(false);
    ASSERT_TRUE(d.tapWebText("姓名").ok);
    ASSERT_TRUE(d.type("张旅行行").ok);
    ASSERT_TRUE(d.tapWebText("护照号").ok);
    ASSERT_TRUE(d.type("XY").ok);
    ASSERT_TRUE(d.tapWebText("提交").ok);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !answer.isNull(); }, testsupport::kPageWait));
    EXPECT_EQ(answer["ls"][0]["INSURANCE_NAME"].stringValue(), "张旅行行");
    EXPECT_EQ(answer["ls"][0]["INSURANCE_CARD"].stringValue(), "XY");
    RunLoop::main().waitIdle(testsupport::kPageWait);

    // Reopened with the saved answer.
    auto again = open(true);
    auto web = again->webView;
    // The points tapped below are measured from these texts, so the saved values must be in place
    // first.
    ASSERT_EQ(field(web, "name"), "张旅行行");
    ASSERT_EQ(field(web, "card"), "XY");
    // Thirty points beyond the last character the click hits empty room in the field, and the
    // caret must go to the end. Start and end are both 4 because the name has four characters and
    // nothing is selected.
    ASSERT_TRUE(d.tapAt(at(web, "name", 4, 30)).ok);
    auto state = web->pageFieldState();
    EXPECT_EQ(state.selectionStart, 4u);
    EXPECT_EQ(state.selectionEnd, 4u) << "a caret after the name, nothing selected";
    ASSERT_TRUE(web->redraw(testsupport::kPageWait));
    shot("insurance-reopened-caret");
    ASSERT_TRUE(d.type("Z").ok);
    EXPECT_EQ(field(web, "name"), "张旅行行Z");
    // Two seconds of run loop time keep the next click well apart from the last one, so the two
    // are not taken as a double click.
    RunLoop::main().advance(2);
    // The result tells where the caret was: between the letters Q gives XQY, at the end it would
    // give XYQ, and over a selected text just Q.
    ASSERT_TRUE(d.tapAt(at(web, "card", 1, 0)).ok);
    ASSERT_TRUE(d.type("Q").ok);
    EXPECT_EQ(field(web, "card"), "XQY");
    shot("insurance-reopened-typed");
    // Cleared now that the form has been opened with it, so the wait below ends on the second
    // answer and not on the first.
    answer = Value();
    ASSERT_TRUE(d.tapWebText("提交").ok);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !answer.isNull(); }, testsupport::kPageWait));
    EXPECT_EQ(answer["ls"][0]["INSURANCE_NAME"].stringValue(), "张旅行行Z");
    EXPECT_EQ(answer["ls"][0]["INSURANCE_CARD"].stringValue(), "XQY");
    // The observer writes to a local of this test, so it is taken away before that local is gone.
    NotificationCenter::defaultCenter().removeObserver(token.get());
}
