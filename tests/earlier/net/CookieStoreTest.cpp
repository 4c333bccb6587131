// The second stack's cookie store follows the rules browsers follow: where a
// cookie may be set from, where it goes, how large it may be and how many
// are kept.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "earlier/net/Http.h"
#include "earlier/net/HttpExecute.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Dates.h"
#include "platform/http/CookieRules.h"
#include "support/AppFixture.h"

using namespace earlier;
using namespace plat;

namespace {

class CookieRules : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        HttpExecute::updateBaseUrl("");
        UrlSessionManager::sharedManager()->cookieHeader.clear();
        CookieStore::shared().removeAll();
    }
    void TearDown() override {
        cookies::PublicSuffixes::useFile("");
        CookieStore::shared().removeAll();
        HttpExecute::updateBaseUrl("");
        AppFixture::TearDown();
    }
    static void answer(const std::string& url, const std::string& setCookie) {
        CookieStore::shared().takeFrom(url, {{"Set-Cookie", setCookie}});
    }
    static std::string sent(const std::string& url) { return CookieStore::shared().headerFor(url); }
};

struct Case {
    const char* name;
    std::string from, setCookie;
    // Where the cookie goes ("a=1") and where it does not ("").
    std::vector<std::pair<std::string, std::string>> to;
};

TEST_F(CookieRules, WhereACookieMayBeSetFromAndWhereItGoes) {
    ASSERT_TRUE(cookies::PublicSuffixes::shared()->loaded()) << "the system's public suffix list";
    const std::string kb8(8000, 'x'), kb100(100000, 'x');
    // "a=" and the value: 4096 bytes in all is the most a cookie may hold.
    const std::string most = "a=" + std::string(4094, 'v'), over = most + "v";
    const std::vector<Case> cases = {
        {"an address naming a domain of its own", "http://127.0.0.1:8095/login", "a=1; Domain=.0.0.1",
         {{"http://10.0.0.1/", ""}, {"http://127.0.0.1:8095/", ""}}},
        {"an address naming itself is host-only", "http://127.0.0.1/login", "a=1; Domain=127.0.0.1",
         {{"http://127.0.0.1/", "a=1"}, {"http://10.0.0.1/", ""}}},
        {"an address without Domain", "http://127.0.0.1/login", "a=1",
         {{"http://127.0.0.1/any", "a=1"}, {"http://127.0.0.2/", ""}}},
        {"a public suffix", "http://shop.example.co.uk/", "a=1; Domain=co.uk",
         {{"http://other.co.uk/", ""}, {"http://shop.example.co.uk/", ""}}},
        {"a top-level name", "http://www.example.com/", "a=1; Domain=.com", {{"http://other.com/", ""}}},
        {"a suffix of the private section", "http://me.github.io/", "a=1; Domain=github.io",
         {{"http://you.github.io/", ""}}},
        {"a site below a public suffix", "http://shop.example.co.uk/", "a=1; Domain=.Example.CO.uk",
         {{"http://www.example.co.uk/", "a=1"}, {"http://example.co.uk/", "a=1"}, {"http://other.co.uk/", ""}}},
        {"a wildcard suffix", "http://a.b.ck/", "a=1; Domain=b.ck", {{"http://c.b.ck/", ""}}},
        {"an exception to a wildcard", "http://a.www.ck/", "a=1; Domain=www.ck", {{"http://b.www.ck/", "a=1"}}},
        {"a domain the host does not lie in", "http://www.example.com/", "a=1; Domain=other.com",
         {{"http://other.com/", ""}, {"http://www.example.com/", ""}}},
        {"a name that only ends the same", "http://www.example.com/", "a=1; Domain=ample.com",
         {{"http://ample.com/", ""}}},
        {"no Domain is host-only", "http://example.com/", "a=1",
         {{"http://example.com/", "a=1"}, {"http://sub.example.com/", ""}}},
        {"a parent domain", "http://www.example.com/", "a=1; Domain=example.com",
         {{"http://sub.example.com/", "a=1"}, {"http://notexample.com/", ""}}},
        {"Secure from plain http", "http://example.com/", "a=1; Secure",
         {{"https://example.com/", ""}, {"http://example.com/", ""}}},
        {"Secure from https", "https://example.com/", "a=1; Secure",
         {{"https://example.com/", "a=1"}, {"http://example.com/", ""}}},
        {"8,000 bytes", "http://example.com/", "a=" + kb8, {{"http://example.com/", ""}}},
        {"100,000 bytes", "http://example.com/", "a=" + kb100, {{"http://example.com/", ""}}},
        {"4096 bytes", "http://example.com/", most, {{"http://example.com/", most}}},
        {"4097 bytes", "http://example.com/", over, {{"http://example.com/", ""}}},
        {"attributes count too", "http://example.com/", "a=1; Path=/" + std::string(4100, 'p'),
         {{"http://example.com/" + std::string(4100, 'p'), ""}}},
        {"a path and what lies below it", "http://example.com/", "a=1; Path=/shop",
         {{"http://example.com/shop", "a=1"}, {"http://example.com/shop/cart", "a=1"},
          {"http://example.com/shopping", ""}, {"http://example.com/", ""}}},
        {"the default path is the request's directory", "http://example.com/user/login?x=1", "a=1",
         {{"http://example.com/user/me", "a=1"}, {"http://example.com/order", ""}}},
        {"a control character", "http://example.com/", std::string("a=1\x01"), {{"http://example.com/", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CookieStore::shared().removeAll();
        answer(c.from, c.setCookie);
        for (const auto& [url, expected] : c.to) EXPECT_EQ(sent(url), expected) << url;
    }
}

TEST_F(CookieRules, WithoutTheSuffixListAWiderDomainStaysWithItsHost) {
    cookies::PublicSuffixes::useFile(dataDir->path() + "/no-such-list.dat");
    ASSERT_FALSE(cookies::PublicSuffixes::shared()->loaded());
    const std::vector<Case> cases = {
        {"a public suffix", "http://shop.example.co.uk/", "a=1; Domain=co.uk",
         {{"http://shop.example.co.uk/", "a=1"}, {"http://other.co.uk/", ""}, {"http://co.uk/", ""}}},
        {"a parent domain", "http://www.example.com/", "a=1; Domain=example.com",
         {{"http://www.example.com/", "a=1"}, {"http://sub.example.com/", ""}}},
        {"an address", "http://127.0.0.1/", "a=1; Domain=.0.0.1", {{"http://10.0.0.1/", ""}, {"http://127.0.0.1/", ""}}},
        {"another domain", "http://www.example.com/", "a=1; Domain=other.com", {{"http://www.example.com/", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CookieStore::shared().removeAll();
        answer(c.from, c.setCookie);
        for (const auto& [url, expected] : c.to) EXPECT_EQ(sent(url), expected) << url;
    }
}

TEST_F(CookieRules, PlainHttpNeitherReplacesNorRemovesASecureCookie) {
    answer("https://example.com/", "sid=secret; Secure");
    for (const char* attempt : {"sid=stolen", "sid=stolen; Domain=example.com", "sid=; Max-Age=0"}) {
        SCOPED_TRACE(attempt);
        answer("http://example.com/", attempt);
        EXPECT_EQ(sent("https://example.com/"), "sid=secret");
        EXPECT_EQ(sent("http://example.com/"), "");
    }
    answer("https://example.com/", "sid=new; Secure");
    EXPECT_EQ(sent("https://example.com/"), "sid=new");
    answer("https://example.com/", "sid=; Max-Age=0");
    EXPECT_EQ(sent("https://example.com/"), "");
}

TEST_F(CookieRules, PastFiftyADomainAndThreeThousandInAllTheOldestGo) {
    auto& store = CookieStore::shared();
    for (int i = 0; i < 60; ++i) {
        answer("http://example.com/", "c" + std::to_string(i) + "=1");
        advance(1);
    }
    EXPECT_EQ(store.cookies().size(), cookies::kMaxCookiesPerDomain);
    EXPECT_EQ(store.cookies().front().name, "c10");
    // Replacing a cookie keeps its age: it is not what goes last.
    answer("http://example.com/", "c10=2");
    answer("http://example.com/", "c60=1");
    for (const auto& c : store.cookies()) EXPECT_NE(c.name, "c10");
    store.removeAll();
    for (int d = 0; d < 70; ++d)
        for (int i = 0; i < 50; ++i) {
            answer("http://h" + std::to_string(d) + ".example.com/", "c" + std::to_string(i) + "=1");
            advance(0.001);
        }
    EXPECT_EQ(store.cookies().size(), cookies::kMaxCookies);
    EXPECT_EQ(sent("http://h0.example.com/"), "");
    EXPECT_NE(sent("http://h69.example.com/"), "");
}

// Thousands at once (one answer, or a kept copy read back) end as one at a
// time would: at most fifty a domain and three thousand in all, the newest.
TEST_F(CookieRules, ThousandsAtOnceKeepTheNewestWithinTheLimits) {
    auto& store = CookieStore::shared();
    constexpr int kDomains = 300, kEach = 50;  // 15,000
    auto check = [&](const char* how) {
        SCOPED_TRACE(how);
        ASSERT_EQ(store.cookies().size(), cookies::kMaxCookies);
        std::map<std::string, int> perDomain;
        for (const auto& c : store.cookies()) ++perDomain[c.domain];
        for (const auto& [d, n] : perDomain) EXPECT_LE(size_t(n), cookies::kMaxCookiesPerDomain) << d;
        // The oldest domains went, the newest stayed whole.
        EXPECT_EQ(sent("http://h0.example.com/"), "");
        EXPECT_EQ(sent("http://h239.example.com/"), "");
        EXPECT_EQ(perDomain["h240.example.com"], kEach);
        EXPECT_EQ(perDomain["h299.example.com"], kEach);
    };
    // One answer of fifteen thousand: all as old as the answer, the last fifty stay.
    plat::HeaderList headers;
    for (int i = 0; i < kDomains * kEach; ++i) headers.emplace_back("Set-Cookie", "c" + std::to_string(i) + "=1");
    store.takeFrom("http://example.com/", headers);
    ASSERT_EQ(store.cookies().size(), cookies::kMaxCookiesPerDomain);
    EXPECT_EQ(store.cookies().front().name, "c14950");
    EXPECT_EQ(store.cookies().back().name, "c14999");
    store.removeAll();
    std::vector<Cookie> many;
    for (int d = 0; d < kDomains; ++d)
        for (int i = 0; i < kEach; ++i) {
            Cookie c;
            c.name = "c" + std::to_string(i);
            c.value = "1";
            c.domain = "h" + std::to_string(d) + ".example.com";
            c.hostOnly = true;
            c.created = 1000 + d * kEach + i;
            many.push_back(c);
        }
    store.setAll(many);
    check("set together");
    // Read back from the kept copy, as a new run does.
    ASSERT_TRUE(writeFileAtomically(HttpExecute::cookieFile(), CookieStore::toValue(many).toJson()));
    CookieStore::forget();
    check("read back");
    // One answer per host, each with fifty-one: the first of each goes.
    store.removeAll();
    for (int d = 0; d < 3; ++d) {
        plat::HeaderList one;
        for (int i = 0; i <= kEach; ++i) one.emplace_back("Set-Cookie", "c" + std::to_string(i) + "=1");
        store.takeFrom("http://h" + std::to_string(d) + ".example.com/", one);
        EXPECT_EQ(sent("http://h" + std::to_string(d) + ".example.com/").find("c0=1"), std::string::npos);
        EXPECT_NE(sent("http://h" + std::to_string(d) + ".example.com/").find("c50=1"), std::string::npos);
    }
    EXPECT_EQ(store.cookies().size(), 3u * kEach);
}

// Hosts one after the other, far past the limit: each new one pushes out the
// oldest, a replaced cookie keeps its age, expired ones make room first, and
// the list reads oldest first without the ones gone.
TEST_F(CookieRules, HostAfterHostTheOldestGoOneAtATime) {
    auto& store = CookieStore::shared();
    auto host = [](int i) { return "http://h" + std::to_string(i) + ".example.com/"; };
    constexpr int kHosts = 15000;
    for (int i = 0; i < kHosts; ++i) {
        answer(host(i), "sid=" + std::to_string(i));
        advance(0.001);
    }
    ASSERT_EQ(store.cookies().size(), cookies::kMaxCookies);
    EXPECT_EQ(store.cookies().front().domain, "h12000.example.com");
    EXPECT_EQ(store.cookies().back().domain, "h14999.example.com");
    EXPECT_EQ(sent(host(11999)), "");
    EXPECT_EQ(sent(host(12000)), "sid=12000");
    EXPECT_EQ(sent(host(14999)), "sid=14999");

    // The oldest replaced stays the oldest: the next host pushes it out.
    answer(host(12000), "sid=again");
    EXPECT_EQ(sent(host(12000)), "sid=again");
    answer(host(kHosts), "sid=new");
    EXPECT_EQ(sent(host(12000)), "");
    EXPECT_EQ(sent(host(12001)), "sid=12001");

    // Cookies that expire make room before any other goes.
    for (int i = 0; i < 10; ++i) answer(host(20000 + i), "short=1; Max-Age=5");
    EXPECT_EQ(sent(host(12010)), "");
    EXPECT_EQ(sent(host(12011)), "sid=12011");
    advance(6);
    for (int i = 0; i < 10; ++i) answer(host(30000 + i), "sid=later");
    EXPECT_EQ(sent(host(12011)), "sid=12011");
    EXPECT_EQ(sent(host(20000)), "");
    ASSERT_EQ(store.cookies().size(), cookies::kMaxCookies);
    EXPECT_EQ(store.cookies().front().domain, "h12011.example.com");
    EXPECT_EQ(store.cookies().back().domain, "h30009.example.com");
}

// A kept copy is read only when it is a file of a size cookies can fill; a
// FIFO in its place never holds the start.
TEST_F(CookieRules, AKeptCopyIsReadOnlyWhenItIsAFileOfASaneSize) {
    Cookie c;
    c.name = "sid";
    c.value = "abc";
    c.domain = "127.0.0.1";
    c.hostOnly = true;
    const std::string one = CookieStore::toValue({c}).toJson();
    const std::string path = HttpExecute::cookieFile();
    ASSERT_TRUE(writeFileAtomically(path, one));
    CookieStore::forget();
    EXPECT_EQ(CookieStore::shared().cookies().size(), 1u);
    // The same cookie padded past what three thousand cookies can take.
    ASSERT_TRUE(writeFileAtomically(path, one + std::string(CookieStore::kMaxKeptBytes, ' ')));
    CookieStore::forget();
    EXPECT_TRUE(CookieStore::shared().cookies().empty());
    ASSERT_TRUE(removeFile(path));
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    CookieStore::forget();
    EXPECT_TRUE(CookieStore::shared().cookies().empty());
    std::make_shared<HttpExecute>()->setCoookie();
    EXPECT_TRUE(CookieStore::shared().cookies().empty());
    ASSERT_TRUE(removeFile(path));
}

TEST_F(CookieRules, ExpiryDatesAreReadAndCutToFourHundredDays) {
    const double now = currentDate();
    struct Date {
        const char* text;
        std::optional<double> seconds;
    };
    const std::vector<Date> dates = {
        {"Wed, 21 Oct 2015 07:28:00 GMT", 1445412480},
        {"Wednesday, 21-Oct-15 07:28:00 GMT", 1445412480},
        {"Wed Oct 21 07:28:00 2015", 1445412480},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799},
        {"Sat, 29 Feb 2020 12:00:00 GMT", 1582977600},
        {"Fri, 29 Feb 2019 12:00:00 GMT", std::nullopt},
        {"Wed, 21 Oct 2015 25:28:00 GMT", std::nullopt},
        {"Wed, 21 Oct 1600 07:28:00 GMT", std::nullopt},
        {"tomorrow", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& d : dates) EXPECT_EQ(cookies::parseCookieDate(d.text), d.seconds) << d.text;

    answer("http://example.com/", "a=1; Max-Age=99999999999999999999");
    answer("http://example.com/", "b=1; Expires=Fri, 31 Dec 9999 23:59:59 GMT");
    answer("http://example.com/", "c=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT");
    ASSERT_EQ(CookieStore::shared().cookies().size(), 2u);
    for (const auto& c : CookieStore::shared().cookies())
        EXPECT_EQ(c.expires, now + cookies::kMaxLifetimeSeconds) << c.name;
    // A date gone by removes the cookie, as Max-Age=0 does.
    answer("http://example.com/", "b=; Expires=Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(sent("http://example.com/"), "a=1");
    advance(cookies::kMaxLifetimeSeconds + 1);
    EXPECT_EQ(sent("http://example.com/"), "");
}

// Through the second stack and the test server: what is refused is neither
// sent back nor kept for the next run, and a copy kept by an older run is
// read back under the same rules.
TEST_F(CookieRules, RefusedCookiesAreNeitherSentNorKept) {
    server->script("/login", {200,
                              {{"Set-Cookie", "sid=ok; Path=/"},
                               {"Set-Cookie", "wide=1; Domain=.0.0.1"},
                               {"Set-Cookie", "big=" + std::string(8000, 'x')},
                               {"Set-Cookie", "huge=" + std::string(100000, 'x')},
                               {"Set-Cookie", "sec=1; Secure"}},
                              R"({"errCode":"0000"})", "application/json"});
    server->scriptJson("/next", Value::object({{"errCode", "0000"}}));
    server->script("/file.txt", {200, {}, "hello", "text/plain"});
    int successes = 0;
    auto count = [&](const Value&) { ++successes; };
    Http::getUrl(server->url("/login"), Value::object(), count, nullptr);
    idle();
    ASSERT_EQ(successes, 1);
    // The download carries the store's cookies (the other requests the kit's header).
    Http::downLoadUrl(server->url("/file.txt"), Value::object(), nullptr, nullptr, nullptr);
    idle();
    auto next = server->requestsTo("/file.txt");
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].header("Cookie"), "sid=ok");
    std::string kept;
    ASSERT_TRUE(readFile(HttpExecute::cookieFile(), kept));
    EXPECT_LT(kept.size(), 1000u);

    // An older run kept a cookie too large and one for a public suffix.
    Value old = CookieStore::toValue(CookieStore::shared().cookies());
    old.push(Value::object({{"name", "huge"}, {"value", std::string(100000, 'x')}, {"domain", "127.0.0.1"}, {"path", "/"}}));
    old.push(Value::object({{"name", "wide"}, {"value", "1"}, {"domain", "co.uk"}, {"path", "/"}}));
    ASSERT_TRUE(writeFileAtomically(HttpExecute::cookieFile(), old.toJson(), 0600));
    CookieStore::forget();
    EXPECT_EQ(sent(server->url("/next")), "sid=ok");
    EXPECT_EQ(sent("http://other.co.uk/"), "");
    Http::getUrl(server->url("/next"), Value::object(), count, nullptr);
    idle();
    ASSERT_TRUE(readFile(HttpExecute::cookieFile(), kept));
    EXPECT_LT(kept.size(), 1000u);
}

}  // namespace
