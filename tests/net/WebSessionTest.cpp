/*
 * Checks the session text built for web pages and the cookie those pages send. net::UserIDTime
 * returns JSON with the time, four random digits, a digest and, when signed in, the uid; the tests
 * parse it and compute the digest again from its parts. The salt comes from the bundle and the
 * time from a manual clock, which makes the digest predictable. The last test follows one web view
 * through an old session, a new log-in and a sign-out, reading the cookie from the requests the
 * server received.
 */
#include <gtest/gtest.h>

#include <set>

#include "net/SignedInState.h"
#include "net/WebSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"
#include "support/AppFixture.h"

using namespace plat;

class WebSessionTest : public testsupport::AppFixture {};

TEST_F(WebSessionTest, SignedOutHasNoUidAndDigestsTimeAndSalt) {
    Bundle::main().set("webSessionSalt", "abcd");
    auto s = Value::parse(net::UserIDTime());
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->has("uid"));
    EXPECT_EQ((*s)["isJFLogin"].stringValue(), "true");
    std::string time = (*s)["time"].stringValue();
    EXPECT_EQ(time.size(), 14u);
    EXPECT_EQ(time, formatDate(currentDate(), "yyyyMMddHHmmss"));
    // Signed out, the digest covers the time followed by the salt, with nothing in front.
    EXPECT_EQ((*s)["md5"].stringValue(), md5Hex(time + "abcd"));
    std::string random = (*s)["random"].stringValue();
    // The digits are checked as text, so a number below 1000 must keep its leading zeros.
    ASSERT_EQ(random.size(), 4u);
    for (char c : random) EXPECT_TRUE(c >= '0' && c <= '9');
}

TEST_F(WebSessionTest, SignedInDigestCoversTheUtf8Uid) {
    Bundle::main().set("webSessionSalt", "wxyz");
    net::SignedInState::storeUser(Value::object({{"uid", "导游7"}, {"user_pw", "pw"}}));
    auto s = Value::parse(net::UserIDTime());
    ASSERT_TRUE(s);
    EXPECT_EQ((*s)["uid"].stringValue(), "导游7");
    // The order is uid, time, salt; the uid goes in as the same UTF-8 bytes that were stored.
    EXPECT_EQ((*s)["md5"].stringValue(), md5Hex("导游7" + (*s)["time"].stringValue() + "wxyz"));
}

TEST_F(WebSessionTest, SameSecondSameDigestNewRandomDigits) {
    // Sets drop duplicates, so after 20 calls their sizes count the distinct values. One digest
    // beside several random texts shows that the random digits are not part of the digest.
    std::set<std::string> randoms, digests;
    for (int i = 0; i < 20; ++i) {
        auto s = Value::parse(net::UserIDTime());
        randoms.insert((*s)["random"].stringValue());
        digests.insert((*s)["md5"].stringValue());
    }
    EXPECT_EQ(digests.size(), 1u);  // the manual clock does not move
    EXPECT_GT(randoms.size(), 1u);
    advance(1);
    EXPECT_EQ(digests.count((*Value::parse(net::UserIDTime()))["md5"].stringValue()), 0u);
}

// The server's session cookie the request kit keeps is what the pages of the
// configured server send, from the answer that set it on: a silent re-login
// after a lapsed session gives them the new one, a log-out leaves them none.
TEST_F(WebSessionTest, PagesSendTheSessionTheKitKeepsNow) {
    server->script("/page", {200, {}, "<p>页</p>", "text/html"});
    server->script("/login", {200, {{"Set-Cookie", "SESSIONID=new; Path=/"}},
                              R"({"errCode":"0000","msg":"成功","respBody":{"user":{"uid":"7","user_id":"13800000000",)"
                              R"("phoneType":"86","user_pw":"e10adc3949ba59abbe56e057f20f883e"},"services":{}}})"});
    net::SignedInState::storeUser(
        Value::object({{"uid", "7"}, {"user_id", "13800000000"}, {"phoneType", "86"}, {"user_pw", "e10adc3949ba59abbe56e057f20f883e"}}));
    UserDefaults::standard().setObject(net::kDefaultsSetCookie, "SESSIONID=old; Path=/");
    auto web = std::make_shared<WebView>(Rect{0, 0, 320, 480});
    // idle lets the load finish before the log is read, and back() takes the newest request, since
    // each call adds one.
    auto pageCookie = [&] {
        web->loadRequest(server->url("/page"));
        idle();
        return server->requestsTo("/page").back().header("Cookie");
    };
    // Only the name and value are sent; the Path attribute stays behind.
    EXPECT_EQ(pageCookie(), "SESSIONID=old");

    auto screen = std::make_shared<YTBaseViewController>();
    // The scripted log-in answer carries the new cookie, and the web view that already exists must
    // pick it up without being rebuilt.
    ASSERT_TRUE(screen->LoginLoadData());
    idle();
    EXPECT_EQ(pageCookie(), "SESSIONID=new");

    net::SignedInState::signOut();
    EXPECT_EQ(pageCookie(), "");
}

