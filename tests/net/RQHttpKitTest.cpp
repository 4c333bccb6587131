/*
 * Runs the request kit against a local scripted server and checks both ends: the bytes the server
 * received, and the dictionaries handed to a screen's success or failure handler. A typical test
 * scripts an answer for a path, sends a request, calls idle() so the answer is delivered, and only
 * then reads the server's record and the screen's lists. Bundle settings, user defaults, the
 * reachability override and the answer cache are shared by the whole process, so a changed setting
 * affects the requests sent after it. Several tests send requests side by side and therefore
 * compare results without relying on arrival order.
 */
#include <gtest/gtest.h>

#include <regex>

#include "support/Waits.h"
#include "net/AnswerBounds.h"
#include "net/DataInfo.h"
#include "net/Envelope.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/HttpClient.h"
#include "platform/http/Reachability.h"
#include "platform/ui/View.h"
#include "screenkit/YTloadingView.h"
#include "support/AppFixture.h"

using namespace plat;
using net::RQHttpKit;
using testsupport::Scripted;

namespace {

// A screen stand-in: records what its handlers receive.
struct Screen {
    // Filled in order of delivery, which for requests in flight together need not be the order in
    // which they were sent.
    std::vector<Value> successes, failures;
    // The handler holds a bare pointer to this Screen, so the Screen must also be passed as the
    // request's target: the request keeps its target alive until the answer is delivered.
    net::Handler succ() {
        return [this](const Value& v) { successes.push_back(v); };
    }
    net::Handler fail() {
        return [this](const Value& v) { failures.push_back(v); };
    }
};

// The "0000" in errCode is what leads to the success handler; an answer with another code, such as
// "0107" in FailureTexts, goes to the failure handler even with status 200.
const char* kOk = R"({"errCode":"0000","msg":"","respBody":{"a":"1"}})";

class RQHttpKitTest : public testsupport::AppFixture {
protected:
    // gtest builds a new fixture object for each test, so both lists start empty; a test that
    // loops over cases has to clear them itself.
    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
    // Wraps the arguments with requestBody, which sends them as one JSON text beside the client
    // kind. Tests that need a raw form, a GET, a cache key or other handlers call AsyncRequestApi
    // directly.
    void post(const std::string& path, const Value& args = Value::object(), std::shared_ptr<View> inView = nullptr) {
        RQHttpKit::AsyncRequestApi(path, "POST", net::requestBody(args), screen, screen->succ(), screen->fail(),
                                   std::move(inView));
    }
};

TEST_F(RQHttpKitTest, FormFieldsAndHeadersOfAPost) {
    server->script("/city/getAll", {200, {}, kOk});
    Bundle::main().set("preferredLanguages", Value::array({"zh-Hans-CN", "en"}));
    // The name holds a space, "&", "=" and "+", all of which mean something in a form body: left
    // unencoded, "&" would start a new field and "+" would arrive as a space.
    post("/city/getAll", Value::object({{"page", 2}, {"name", "东京 & 大阪=1+1"}}));
    idle();
    auto reqs = server->requestsTo("/city/getAll");
    ASSERT_EQ(reqs.size(), 1u);
    const auto& r = reqs[0];
    EXPECT_EQ(r.method, "POST");
    // Two fields only, "id" and "plainText": page and name travel inside the JSON text and are not
    // form fields of their own.
    ASSERT_EQ(r.form.size(), 2u);
    EXPECT_EQ(r.formField("id"), "I");
    auto plain = Value::parse(r.formField("plainText"));
    ASSERT_TRUE(plain);
    EXPECT_EQ((*plain)["page"].intValue(), 2);
    EXPECT_EQ((*plain)["name"].stringValue(), "东京 & 大阪=1+1");
    EXPECT_EQ(r.header("User-Agent"), "guideapp/230");
    // The bundle lists two languages, and "en-us" is appended after them.
    EXPECT_EQ(r.header("Accept-Language"), "zh-Hans-CN, en, en-us");
    EXPECT_NE(r.header("Content-Type").find("application/x-www-form-urlencoded"), std::string::npos);
    ASSERT_EQ(screen->successes.size(), 1u);
    EXPECT_EQ(screen->successes[0]["respBody"]["a"].stringValue(), "1");
}

// Each value goes as "%@" prints it, urlencoded, in the dictionary's order.
TEST_F(RQHttpKitTest, TheFormBodyIsEachValueAsPrintedUrlencoded) {
    server->script("/f", {200, {}, kOk});
    // Passed without requestBody, so each entry becomes a field of its own. The values cover a
    // number, reserved characters, a nested object, a null and an empty name with an empty value.
    Value args = Value::object({{"page", 2},
                                {"name", "东 京&=+"},
                                {"obj", Value::object({{"k", Value::array({1, "x"})}})},
                                {"none", Value()},
                                {"", ""}});
    RQHttpKit::AsyncRequestApi("/f", "POST", args, screen, screen->succ(), screen->fail(), nullptr);
    idle();
    auto reqs = server->requestsTo("/f");
    ASSERT_EQ(reqs.size(), 1u);
    // A space turns into "+", so a real "+" has to be sent as %2B. The nested object is printed as
    // {"k":[1,"x"]} before encoding, the null as (null), and the empty pair still leaves its "="
    // at the end.
    EXPECT_EQ(reqs[0].body,
              "page=2&name=%E4%B8%9C+%E4%BA%AC%26%3D%2B&obj=%7B%22k%22%3A%5B1%2C%22x%22%5D%7D&none=%28null%29&=");
}

// The bundle's headers are kept between requests: a change must still reach the next one.
TEST_F(RQHttpKitTest, ABundleChangeReachesTheNextRequest) {
    server->script("/city/getAll", {200, {}, kOk});
    post("/city/getAll");
    idle();
    // Both settings change after one request has already used the old ones, so headers kept from
    // the first request would show up as "guideapp/230" in the second.
    Bundle::main().set("CFBundleVersion", Value("231"));
    Bundle::main().set("preferredLanguages", Value::array({"en"}));
    post("/city/getAll");
    idle();
    auto reqs = server->requestsTo("/city/getAll");
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].header("User-Agent"), "guideapp/230");
    EXPECT_EQ(reqs[1].header("User-Agent"), "guideapp/231");
    EXPECT_EQ(reqs[1].header("Accept-Language"), "en, en-us");

    // A new address is used at once too.
    testsupport::TestServer other;
    other.script("/city/getAll", {200, {}, kOk});
    Bundle::main().set("baseUrl", Value(other.hostPort()));
    post("/city/getAll");
    idle();
    EXPECT_EQ(other.requestsTo("/city/getAll").size(), 1u);
    // Still two, so the third request went to the new address alone.
    EXPECT_EQ(server->requestsTo("/city/getAll").size(), 2u);
    // The bundle outlives this test while the second server does not, so the address is put back
    // to a server that still listens.
    Bundle::main().set("baseUrl", Value(server->hostPort()));
}

TEST_F(RQHttpKitTest, BodyWithoutArgumentsHoldsOnlyTheClientKind) {
    server->script("/check/version", {200, {}, kOk});
    // The path brings its own query, which a POST must leave in the address and not mix into the
    // form.
    RQHttpKit::AsyncRequestApi("/check/version?client_id=I", "POST", net::requestBody(Value()), screen,
                               screen->succ(), screen->fail(), nullptr);
    idle();
    auto r = server->requestsTo("/check/version").at(0);
    EXPECT_EQ(r.query, "client_id=I");
    EXPECT_EQ(r.form.size(), 1u);
    EXPECT_EQ(r.formField("id"), "I");
    // A null argument leaves "plainText" out, while an empty object still sends it as "{}"; the
    // two are not interchangeable.
    EXPECT_EQ(net::requestBody(Value::object())["plainText"].stringValue(), "{}");
}

TEST_F(RQHttpKitTest, CookieIsComposedAtCallTime) {
    server->script("/x", {200, {}, kOk});
    auto& d = UserDefaults::standard();
    // The cases build on each other: a setup changes the shared defaults and nothing undoes it, so
    // the device id set in the second case is expected in all later ones. Reordering them changes
    // the expected cookies.
    struct Case {
        const char* name;
        // Runs just before its request, which shows that the cookie is put together from the
        // defaults at that moment. With nobody signed in the phone is empty; with a stored user
        // that has no user_id it is printed as (null).
        std::function<void()> setup;
        std::string cookie;
    } cases[] = {
        {"first run", [] {}, "device_id=(null);clinetid=I;phone=;"},
        {"device id", [&] { d.setObject("DateUUidStr", "202612131200001234"); },
         "device_id=202612131200001234;clinetid=I;phone=;"},
        {"signed in",
         [] { net::SignedInState::storeUser(Value::object({{"uid", "7"}, {"user_id", "13800000000"}, {"user_pw", "x"}})); },
         "device_id=202612131200001234;clinetid=I;phone=13800000000;"},
        {"record without phone", [] { net::SignedInState::storeUser(Value::object({{"uid", "7"}})); },
         "device_id=202612131200001234;clinetid=I;phone=(null);"},
        {"server cookie",
         [&] {
             // Signing out empties the phone again, so the stored server cookie is the one new
             // thing in this case; it leads the header and is joined to the rest by ";".
             net::SignedInState::signOut();
             d.setObject("Set-Cookie", "JSESSIONID=abc; Path=/");
         },
         "JSESSIONID=abc; Path=/;device_id=202612131200001234;clinetid=I;phone=;"},
    };
    for (const auto& c : cases) {
        // Forgets the requests of the earlier cases, so that index 0 below is this case's own
        // request.
        server->clear();
        c.setup();
        post("/x");
        idle();
        ASSERT_EQ(server->requestsTo("/x").size(), 1u) << c.name;
        EXPECT_EQ(server->requestsTo("/x")[0].header("Cookie"), c.cookie) << c.name;
    }
}

TEST_F(RQHttpKitTest, ServerCookieIsStoredAndLeadsEveryLaterRequestOfAnyRun) {
    server->script("/login", {200, {{"Set-Cookie", "SID=s1"}}, kOk});
    server->script("/y", {200, {}, kOk});
    post("/login");
    idle();
    // Kept under the same defaults key that CookieIsComposedAtCallTime fills by hand.
    EXPECT_EQ(UserDefaults::standard().stringForKey("Set-Cookie"), "SID=s1");
    AppDirs::setDataDirectory(dataDir->path());  // a new run reads the defaults file again
    post("/y");
    idle();
    // rfind with position 0 can match only at the very start, so the result 0 means the header
    // begins with the stored cookie.
    EXPECT_EQ(server->requestsTo("/y").at(0).header("Cookie").rfind("SID=s1;device_id=", 0), 0u);
}

TEST_F(RQHttpKitTest, FailureTexts) {
    server->script("/html", {200, {}, "<html>oops</html>", "text/html"});
    // The body claims success with "0000", yet the status 500 alone makes it a failure.
    server->script("/500", {500, {}, R"({"errCode":"0000"})"});
    server->script("/lapsed", {200, {}, R"({"errCode":"0107","msg":"请重新登录","respBody":{}})"});
    post("/html");
    post("/500");
    post("/lapsed");
    idle();
    ASSERT_EQ(screen->failures.size(), 3u);
    EXPECT_TRUE(screen->successes.empty());
    std::vector<std::string> msgs;
    for (auto& f : screen->failures) msgs.push_back(f["msg"].stringValue());
    // The three requests run side by side and may finish in any order, so the texts are sorted
    // first. The order is by UTF-8 bytes: 网 (E7) comes before 请 (E8), and 求 (E6) before 重 (E9).
    std::sort(msgs.begin(), msgs.end());
    EXPECT_EQ(msgs, (std::vector<std::string>{"网络异常", "请求错误", "请重新登录"}));
    for (auto& f : screen->failures) {
        if (f["msg"].stringValue() == "请重新登录") {
            EXPECT_EQ(f["errCode"].stringValue(), "0107");  // handed on unchanged
            EXPECT_TRUE(f.has("respBody"));
        } else {
            EXPECT_EQ(f.count(), 1u);  // the kit's own dictionaries carry "msg" only
        }
    }
}

TEST_F(RQHttpKitTest, RefusedConnectionTextDependsOnReachability) {
    // Nothing listens on this port, so the connection is refused before any answer exists.
    Bundle::main().set("baseUrl", "127.0.0.1:" + std::to_string(testsupport::TestServer::unusedPort()));
    post("/a");
    // Waiting here makes this failure the first in the list; the two requests below are sent
    // together and their order is open.
    idle();
    // From here on the device counts as offline, though the connection itself is refused just as
    // before. Only the text shown for a plain request changes.
    Reachability::setOverride(false);
    post("/b");
    // This overload takes the pictures, their part names and the form fields, and is judged
    // separately from plain requests.
    RQHttpKit::AsyncRequestApi("/fs/upload", {"jpg"}, {"file1"}, net::uploadForm(1), screen, screen->succ(),
                               screen->fail(), nullptr);
    idle();
    ASSERT_EQ(screen->failures.size(), 3u);
    EXPECT_EQ(screen->failures[0]["msg"].stringValue(), "网络异常");
    // Compared as a multiset because either of the last two may be delivered first.
    std::multiset<std::string> rest{screen->failures[1]["msg"].stringValue(), screen->failures[2]["msg"].stringValue()};
    // Plain requests judge reachability; uploads always say the network failed.
    EXPECT_EQ(rest, (std::multiset<std::string>{"网络异常", "网络连接失败，请检查网络连接！"}));
}

TEST_F(RQHttpKitTest, TimeOutIsASetting) {
    Bundle::main().set("requestTimeoutSeconds", 0.3);
    // The server holds this answer back for 2 seconds, far past the 0.3 second limit, so the
    // request must give up first. A wide gap keeps the result the same on a slow machine.
    server->script("/slow", {200, {}, kOk, "application/json", 2.0});
    post("/slow");
    idle();
    ASSERT_EQ(screen->failures.size(), 1u);
    EXPECT_EQ(screen->failures[0]["msg"].stringValue(), "网络异常");
}

TEST_F(RQHttpKitTest, DroppedConnectionIsATransportFailure) {
    Scripted drop;
    // The server cuts the connection without a usable answer, so there is no status or body to
    // judge and the general network text is used.
    drop.dropConnection = true;
    server->script("/drop", drop);
    post("/drop");
    idle();
    ASSERT_EQ(screen->failures.size(), 1u);
    EXPECT_EQ(screen->failures[0]["msg"].stringValue(), "网络异常");
}

TEST_F(RQHttpKitTest, UploadSendsMultipartPartsNamedFile1ToN) {
    server->script("/fs/upload",
                   {200, {}, R"({"errCode":"0000","respBody":{"file1":"a.jpg","file2":"b.jpg","file3":"c.jpg"}})"});
    // The length is given because the third byte is NUL: built from the literal alone, the string
    // would end after two bytes. The nine bytes are FF, D8, 00, 01 and the five letters of
    // "jpeg1".
    std::vector<std::string> pics = {std::string("\xFF\xD8\x00\x01jpeg1", 9), "jpeg2", "jpeg3"};
    RQHttpKit::AsyncRequestApi("/fs/upload?agent=X", pics, net::uploadPartNames(3), net::uploadForm(3), screen,
                               screen->succ(), screen->fail(), nullptr);
    idle();
    auto r = server->requestsTo("/fs/upload").at(0);
    // A boundary of its own for each body.
    EXPECT_TRUE(std::regex_match(r.header("Content-Type"),
                                 std::regex("multipart/form-data; charset=utf-8; boundary=----guideapp[0-9A-Za-z]{32}")))
        << r.header("Content-Type");
    EXPECT_FALSE(r.header("Cookie").empty());
    std::vector<std::string> fields, files;
    // Sorts the parts by whether they carry a file name, since a plain field and a file part share
    // the name "file1".
    for (const auto& p : r.parts) (p.fileName.empty() ? fields : files).push_back(p.name);
    EXPECT_EQ(fields, (std::vector<std::string>{"id", "file1", "suffix1", "file2", "suffix2", "file3", "suffix3"}));
    EXPECT_EQ(files, (std::vector<std::string>{"file1", "file2", "file3"}));
    for (const auto& p : r.parts) {
        if (p.fileName.empty()) continue;
        EXPECT_EQ(p.fileName, "file");
        EXPECT_EQ(p.contentType, "application/octet-stream");
    }
    // Index 7 is the first picture: the plain fields come first, one "id" plus a name and a suffix
    // for each of three pictures, which makes 1 + 3 * 2 = 7 parts.
    EXPECT_EQ(r.parts[7].body, pics[0]);  // binary bytes kept, NUL included
    ASSERT_EQ(screen->successes.size(), 1u);
    for (const char* k : {"file1", "file2", "file3"}) EXPECT_FALSE(screen->successes[0]["respBody"][k].str().empty());
}

TEST_F(RQHttpKitTest, MultipartBodyIsExact) {
    // One part with no file name and one with. The first gets neither a filename nor a type
    // header. Lines end in CRLF, an empty line separates headers from content, and the last
    // boundary has "--" after it.
    std::string body = plat::multipartBody({{"id", "I", "", "", false}, {"file1", "XY", "file", "application/octet-stream", true}},
                                           "0xKhTmLbOuNdArY");
    EXPECT_EQ(body,
              "--0xKhTmLbOuNdArY\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\nI\r\n"
              "--0xKhTmLbOuNdArY\r\nContent-Disposition: form-data; name=\"file1\"; filename=\"file\"\r\n"
              "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\nXY\r\n"
              "--0xKhTmLbOuNdArY--\r\n");
}

TEST_F(RQHttpKitTest, DeliveryIsScheduledAfterTheCacheWrite) {
    server->script("/choice/getGameList", {200, {}, R"({"errCode":"0000","respBody":{"v":2}})"});
    // The old answer holds v = 1 and the server sends v = 2, so the value the handler reads tells
    // the order: 1 would mean it ran before the cache write.
    net::AnswerCacheStore::shared()->storeAnswer("MyChoiceView", R"({"errCode":"0000","respBody":{"v":1}})");
    int seenInCache = 0;
    // Any shared object can be the target; it need not be a screen.
    auto target = std::make_shared<int>(0);
    RQHttpKit::AsyncRequestApi(
        "/choice/getGameList", "POST", net::requestBody(Value::object()), target,
        [&](const Value&) { seenInCache = int(net::AnswerCacheStore::shared()->cachedAnswer("MyChoiceView")->at("respBody")["v"].intValue()); },
        {}, nullptr, "MyChoiceView");
    idle();
    EXPECT_EQ(seenInCache, 2);
    // The new answer took the place of the seeded one and did not add a second record for the key.
    EXPECT_EQ(net::AnswerCacheStore::shared()->recordCount(), 1u);
}

TEST_F(RQHttpKitTest, CachingWritesWithoutATargetAndFailuresKeepTheOldAnswer) {
    // One good answer, then a refusal with status 200, then a server error. Only the first may
    // reach the cache.
    server->scriptSequence("/city/getAll", {{200, {}, R"({"errCode":"0000","respBody":[1]})"},
                                            {200, {}, R"({"errCode":"0001","msg":"busy"})"},
                                            {500, {}, ""}});
    for (int i = 0; i < 3; ++i) {
        // With no target and no handlers nobody hears of the answer, but the cache key at the end
        // still has it stored.
        RQHttpKit::AsyncRequestApi("/city/getAll", "POST", net::requestBody(Value()), nullptr, {}, {}, nullptr,
                                   "HomeViewControl");
        idle();
    }
    auto cached = net::AnswerCacheStore::shared()->cachedAnswer("HomeViewControl");
    ASSERT_TRUE(cached);
    EXPECT_EQ((*cached)["respBody"][0].intValue(), 1);
    // All three requests reached the server, so a stored answer does not stand in for a new
    // request.
    EXPECT_EQ(server->requestsTo("/city/getAll").size(), 3u);
}

TEST_F(RQHttpKitTest, HandlersRunOnlyThroughTheRunLoopAndTheTargetLivesUntilThen) {
    server->script("/z", {200, {}, kOk});
    // Watches the Screen without keeping it alive, so what is left after the reset below is the
    // request's own hold on it.
    std::weak_ptr<Screen> weak = screen;
    post("/z");
    screen.reset();  // the screen was closed; the request keeps it
    ASSERT_TRUE(server->waitForRequests(1));
    // The server has seen the request, but the run loop has not delivered its answer yet, so the
    // Screen must still exist.
    EXPECT_FALSE(weak.expired());
    auto& loop = RunLoop::main();
    // Delivery and release can fall into one turn of the loop, so the Screen may already be gone
    // when the condition is next checked; both outcomes end the wait.
    ASSERT_TRUE(loop.runUntil([&] { return weak.expired() || (weak.lock() && !weak.lock()->successes.empty()); }, testsupport::kServerWait));
    // Lets the loop finish what is left, so the request has dropped its target before the check
    // below.
    loop.waitIdle();
    EXPECT_TRUE(weak.expired());  // let go once its answer was delivered
}

TEST_F(RQHttpKitTest, EachRequestHasItsOwnOverlay) {
    server->script("/fast", {200, {}, kOk});
    // Held back for half a second so that the fast answer arrives first and one overlay can be
    // seen leaving while the other stays.
    server->script("/slow", {200, {}, kOk, "application/json", 0.5});
    auto view = std::make_shared<View>();
    view->setFrame(Rect(0, 0, 320, 568));
    auto overlays = [&] {
        return std::count_if(view->subviews().begin(), view->subviews().end(),
                             [](const ViewPtr& v) { return v->accessibilityIdentifier == "loadingOverlay"; });
    };
    post("/slow", Value::object(), view);
    post("/fast", Value::object(), view);
    EXPECT_EQ(overlays(), 2);
    EXPECT_EQ(view->subviews().back()->frame(), Rect(0, 0, 320, 568));
    // Stops at the first answer. Calling idle() here would wait for both requests, and the count
    // of one could not be observed.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return screen->successes.size() == 1; }, testsupport::kServerWait));
    EXPECT_EQ(overlays(), 1);
    idle();
    EXPECT_EQ(overlays(), 0);
}

// Overlays are kept between requests: each request still shows one over its
// view's whole bounds, on top, with the animation from its first frame, and
// takes it away with the answer.
TEST_F(RQHttpKitTest, EveryRequestShowsAFreshLookingOverlayAndTakesItAway) {
    // Answers paths that have no script of their own, as every step below posts to a different
    // one, "/o0" to "/o3".
    server->setDefault({200, {}, kOk});
    auto big = std::make_shared<View>(Rect(0, 0, 320, 568));
    auto small = std::make_shared<View>(Rect(0, 0, 200, 300));
    // Looks at the topmost subview only, so an overlay lying under another view counts as none.
    auto overlayOn = [](const ViewPtr& v) {
        return v->subviews().empty() ? nullptr : std::dynamic_pointer_cast<YTloadingView>(v->subviews().back());
    };
    struct Step {
        std::shared_ptr<View> view;
        Rect frame;
        Point animationCenter;
    };
    // The same view twice, then a smaller one, then the first again: an overlay used again must
    // take the size of its new view and not keep the last one. The centre is half the frame, 320 /
    // 2 = 160 and 568 / 2 = 284.
    const Step steps[] = {{big, {0, 0, 320, 568}, {160, 284}},
                          {big, {0, 0, 320, 568}, {160, 284}},
                          {small, {0, 0, 200, 300}, {100, 150}},
                          {big, {0, 0, 320, 568}, {160, 284}}};
    int i = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(i);
        step.view->addSubview(std::make_shared<View>(Rect(0, 0, 10, 10)));  // the screen grew meanwhile
        // Counted after the extra view is added and before the request, so it equals the count
        // expected once the overlay has gone.
        const size_t before = step.view->subviews().size();
        post("/o" + std::to_string(i++), Value::object(), step.view);
        // Held weakly, as nobody but the kit holds an overlay.
        std::weak_ptr<YTloadingView> shown = overlayOn(step.view);
        // A bare pointer, so the test adds no owner that would keep the overlay alive. After
        // idle() only the weak pointer is asked, as the overlay may be gone by then.
        auto overlay = shown.lock().get();
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->frame(), step.frame);
        EXPECT_EQ(overlay->cover()->frame(), step.frame);
        EXPECT_EQ(overlay->animationView()->center(), step.animationCenter);
        EXPECT_EQ(overlay->textLabel()->text(), "加载中...");
        // An overlay used before has already moved on by half a second in an earlier step, so
        // frame 0 shows that its animation was started again.
        EXPECT_EQ(overlay->animationView()->currentAnimationFrame(), 0);
        RunLoop::main().advance(0.5);  // the animation moves on while the request runs
        EXPECT_GT(overlay->animationView()->currentAnimationFrame(), 0);
        idle();
        // Either outcome will do: the overlay was destroyed, or it is kept for later but attached
        // to no view.
        if (auto left = shown.lock()) EXPECT_EQ(left->superview(), nullptr);
        EXPECT_EQ(step.view->subviews().size(), before);
        EXPECT_FALSE(overlayOn(step.view));
    }
    EXPECT_EQ(screen->successes.size(), 4u);
}

TEST_F(RQHttpKitTest, GetEncodesItsQueryAndSendsNoCookie) {
    // The script uses the address with a slash at the end, because the kit asks for "/weather/"
    // when given "/weather".
    server->script("/weather/", {200, {}, kOk});
    RQHttpKit::AsyncRequestApi("/weather", "GET", Value::object({{"city", "東京"}, {"x", "a&b=c"}}), screen,
                               screen->succ(), screen->fail(), nullptr);
    idle();
    auto reqs = server->requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].path, "/weather/");
    EXPECT_EQ(reqs[0].queryParams.at("city"), "東京");
    EXPECT_EQ(reqs[0].queryParams.at("x"), "a&b=c");
    // Exactly two parameters: had the "&" in "a&b=c" gone out unencoded, a third one named "b"
    // would appear.
    EXPECT_EQ(reqs[0].queryParams.size(), 2u);
    // A POST carries at least the device id and client kind as its cookie, even on a first run; a
    // GET carries none at all.
    EXPECT_TRUE(reqs[0].header("Cookie").empty());
}

}  // namespace

namespace {

struct HostileCase {
    const char* name;
    Scripted answer;
    const char* msg;  // what the failure handler is told
};

// Answers the kit must not follow or keep: each takes the failure path, the
// form goes nowhere else, and nothing of it is cached. An answer too large
// is told as such, never as a network failure.
TEST_F(RQHttpKitTest, RedirectsAndOversizedAnswersTakeTheFailurePath) {
    // A second server whose only job is to count: any request arriving there means that a redirect
    // was followed. It would answer with success, so following one would also show in the screen's
    // successes.
    testsupport::TestServer elsewhere;
    elsewhere.setDefault({200, {}, kOk});
    const std::string away = elsewhere.url("/login");
    // By the HTTP standard, 307 and 308 repeat the method and the body at the new address, so
    // following them would send the phone number and password along. The case on the same server
    // shows that the rule does not depend on where the redirect points.
    const std::vector<HostileCase> cases = {
        {"307 to another port", {307, {{"Location", away}}, ""}, "网络异常"},
        {"308 to another port", {308, {{"Location", away}}, ""}, "网络异常"},
        {"302 to another port", {302, {{"Location", away}}, ""}, "网络异常"},
        {"301 on the same server", {301, {{"Location", "/login2"}}, ""}, "网络异常"},
        {"5 MB answer", {200, {}, R"({"errCode":"0000","msg":"","respBody":")" + std::string(5u << 20, 'x') + "\"}"},
         net::kMsgAnswerTooLarge},
    };
    server->script("/login2", {200, {}, kOk});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen->failures.clear();
        screen->successes.clear();
        server->clear();
        // Set after clear(), and anew for each case, since all cases use the same path.
        server->script("/login", c.answer);
        RQHttpKit::AsyncRequestApi("/login", "POST",
                                   net::requestBody(Value::object({{"user_id", "13800000000"}, {"password", "s3cret"}})),
                                   screen, screen->succ(), screen->fail(), nullptr, "LoginAnswer");
        idle();
        ASSERT_EQ(screen->failures.size(), 1u);
        EXPECT_TRUE(screen->successes.empty());
        EXPECT_EQ(screen->failures[0]["msg"].stringValue(), c.msg);
        // One request, so a refused answer is not asked for again.
        EXPECT_EQ(server->requestsTo("/login").size(), 1u);
        EXPECT_TRUE(server->requestsTo("/login2").empty());
        EXPECT_FALSE(net::AnswerCacheStore::shared()->cachedAnswer("LoginAnswer"));
    }
    // Checked once after the loop, which covers all the cases that point there.
    EXPECT_EQ(elsewhere.requestCount(), 0u);
}

// Each path's bound, at its edge: the chat-history export takes far more
// than any page, and past its own bound it too is told too large, not
// "网络异常". The size counts the whole answer, its envelope included.
TEST_F(RQHttpKitTest, EachPathTakesAnswersUpToItsOwnBoundAndToldTooLargePastIt) {
    const std::string head = R"({"errCode":"0000","msg":"","respBody":")", tail = "\"}";
    const size_t envelope = head.size() + tail.size();
    // Fills respBody so that the whole answer is exactly the given size. The envelope is 39 + 2 =
    // 41 bytes, so answerOf(100) holds 59 letters. The size must not be below the envelope, or the
    // unsigned subtraction wraps around.
    auto answerOf = [&](size_t bytes) { return head + std::string(bytes - envelope, 'z') + tail; };
    struct Case {
        const char* path;
        size_t bytes;
        bool taken;
    };
    // A bound is inclusive: exactly that many bytes are taken and one more is refused. The second
    // and third cases have the same size on different paths, so only the path can explain their
    // different outcomes.
    const std::vector<Case> cases = {
        {"/big", net::kMaxAnswerBytes, true},
        {"/big", net::kMaxAnswerBytes + 1, false},
        {"/hx/hisMessage", net::kMaxAnswerBytes + 1, true},
        {"/hx/hisMessage", net::kMaxHistoryAnswerBytes, true},
        {"/hx/hisMessage", net::kMaxHistoryAnswerBytes + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.bytes));
        screen->failures.clear();
        screen->successes.clear();
        server->clear();
        server->script(c.path, {200, {}, answerOf(c.bytes)});
        // Covers both sending and delivery, as the message may be written during either. The
        // capture has to be collected in each round, because gtest allows only one at a time.
        testing::internal::CaptureStderr();
        RQHttpKit::AsyncRequestApi(c.path, "POST", Value(), screen, screen->succ(), screen->fail(), nullptr);
        idle();
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.taken) {
            ASSERT_EQ(screen->successes.size(), 1u);
            // The full length arrives: a long answer is handed on whole and not cut at the bound.
            EXPECT_EQ(screen->successes[0]["respBody"].stringValue().size(), c.bytes - envelope);
            EXPECT_TRUE(screen->failures.empty());
        } else {
            ASSERT_EQ(screen->failures.size(), 1u);
            EXPECT_TRUE(screen->successes.empty());
            EXPECT_EQ(screen->failures[0]["msg"].stringValue(), net::kMsgAnswerTooLarge);
            // The message names the bound that maxAnswerBytes gives for this path, so the log
            // shows which limit applied.
            EXPECT_NE(said.find("answer larger than " + std::to_string(net::maxAnswerBytes(c.path))), std::string::npos)
                << said;
        }
    }
}

TEST_F(RQHttpKitTest, AnAnswerJustUnderTheCapIsStillAnAnswer) {
    // 3u << 20 is 3,145,728 letters, plus the envelope: large, but within what this path takes.
    server->script("/big", {200, {}, R"({"errCode":"0000","msg":"","respBody":")" + std::string(3u << 20, 'y') + "\"}"});
    RQHttpKit::AsyncRequestApi("/big", "POST", net::requestBody(Value::object()), screen, screen->succ(), screen->fail(),
                               nullptr, "Big");
    idle();
    ASSERT_EQ(screen->successes.size(), 1u);
    EXPECT_EQ(screen->successes[0]["respBody"].stringValue().size(), size_t(3u << 20));
    // An answer that is accepted is also cached, however large it is.
    EXPECT_TRUE(net::AnswerCacheStore::shared()->cachedAnswer("Big"));
}

}  // namespace

namespace {

// A text nested past any real answer is not JSON: the kit's own failure, no crash, nothing kept.
TEST_F(RQHttpKitTest, ADeeplyNestedAnswerIsNotJson) {
    // Never closed, so it is no valid JSON in any case; what matters is that 60,000 levels are
    // turned down without exhausting the stack.
    server->script("/deep", {200, {}, std::string(60000, '[')});
    // Correctly closed and with errCode "0000", so the syntax gives no reason to refuse it: only a
    // limit on nesting depth can turn its 1,000 levels down.
    server->script("/deepObject", {200, {}, R"({"errCode":"0000","respBody":)" + std::string(1000, '[') +
                                                 std::string(1000, ']') + "}"});
    for (const char* path : {"/deep", "/deepObject"}) {
        SCOPED_TRACE(path);
        screen->failures.clear();
        screen->successes.clear();
        RQHttpKit::AsyncRequestApi(path, "POST", net::requestBody(Value::object()), screen, screen->succ(),
                                   screen->fail(), nullptr, "Deep");
        idle();
        ASSERT_EQ(screen->failures.size(), 1u);
        EXPECT_TRUE(screen->successes.empty());
        EXPECT_EQ(screen->failures[0]["msg"].stringValue(), "请求错误");
        // Both paths use the same cache key, so the second round also confirms that neither text
        // was stored.
        EXPECT_FALSE(net::AnswerCacheStore::shared()->cachedAnswer("Deep"));
    }
}

}  // namespace
