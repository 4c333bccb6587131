/*
 * Runs the HTTP layer against a scripted local server and checks both ends: what the server
 * recorded and which caller blocks ran. A typical test scripts an answer for a path, starts an
 * exchange, calls idle() so the queued work and its blocks finish, and then asserts. The base
 * address, the network monitor, the cookie store and the shared client are process-wide, so one
 * exchange can change what the next one sees, and several tests check exactly that. Blocks capture
 * locals by reference, so idle() has to come before those locals are read or go out of scope.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>

#include "earlier/net/Http.h"
#include "earlier/net/HttpExecute.h"
#include "net/SignedInState.h"
#include "net/RQHttpKit.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "support/AppFixture.h"

using namespace earlier;
using namespace plat;
using testsupport::Scripted;

namespace {

// Keeps process-wide state from leaking between tests, and offers request() as the one-call way to
// run an exchange to its end.
class SecondStack : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        UrlSessionManager::sharedManager()->cookieHeader.clear();
        // Must follow the line above: fetching the shared client fills the base address with the
        // test server's, so clearing it first would leave it set when the test starts.
        HttpExecute::updateBaseUrl("");
        NetworkMonitor::reset();
    }
    // Undoes this class's state before the base fixture takes down what it set up, the reverse of
    // the order in SetUp.
    void TearDown() override {
        HttpExecute::updateBaseUrl("");
        NetworkMonitor::reset();
        AppFixture::TearDown();
    }

    // What reached the blocks of one request.
    struct Outcome {
        // Counts rather than flags, so a block that runs twice, or a success followed by a
        // failure, shows up in the assertions.
        int successes = 0, failures = 0;
        Value answer;
        HttpError error;
    };
    // Starts one exchange and returns once its blocks have run. The types 0 to 3 stand for GET,
    // POST, PUT and DELETE; with another number neither block runs and both counts stay 0. The
    // HttpExecute is a temporary, so the exchange can't count on the caller to keep it alive.
    Outcome request(const std::string& path, int type, const Value& params = Value::object()) {
        Outcome o;
        std::make_shared<HttpExecute>()->requestWithUrl(
            path, params, type, nullptr,
            [&o](const Value& a) {
                ++o.successes;
                o.answer = a;
            },
            [&o](const HttpError& e) {
                ++o.failures;
                o.error = e;
            });
        // The blocks write into the local o by reference. Returning before they have run would
        // give an empty outcome and leave them writing to a dead object.
        idle();
        return o;
    }
};

// A relative path is put behind the base, while a full address is left alone. Spaces are removed,
// not encoded: "/a b/c ?x=1" becomes "/ab/c?x=1". An existing "%20" stays as it is unless the
// address holds Chinese, in which case "%41" turns into "%2541". The "?", "=" and "&" keep their
// meaning even then, so the query can still be split.
TEST_F(SecondStack, AddressesAreComposedAgainstTheBaseAndEncodedOnlyWhenTheyHoldChinese) {
    HttpExecute::updateBaseUrl("http://h.example");
    auto ex = std::make_shared<HttpExecute>();
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a b/c ?x=1", "http://h.example/ab/c?x=1"},
        {"https://other.example/p", "https://other.example/p"},
        {"/path%20kept?q=a", "http://h.example/path%20kept?q=a"},
        // One Chinese character encodes the whole address, its "%" included.
        {"/城市?a=%41", "http://h.example/%E5%9F%8E%E5%B8%82?a=%2541"},
        {"/x?名=y&z=1", "http://h.example/x?%E5%90%8D=y&z=1"},
    };
    for (const auto& c : cases) EXPECT_EQ(ex->prepareUrlWithoutQueryRequestWithUrlStr(c.in), c.out) << c.in;
    EXPECT_EQ(HttpExecute::transformChinese(""), "");
}

// An empty object and a null value both leave the address as it was, without a trailing "?".
// Otherwise the joiner depends on the address: "?" when it has no query yet, "&" when it has one.
TEST_F(SecondStack, QueriesAreAddedWithTheRightJoinerAndAValueCannotAddAParameter) {
    EXPECT_EQ(HttpExecute::generateUrlWithUrlStr("http://h/p", Value::object()), "http://h/p");
    EXPECT_EQ(HttpExecute::generateUrlWithUrlStr("http://h/p", Value()), "http://h/p");
    EXPECT_EQ(HttpExecute::generateUrlWithUrlStr("http://h/p", Value::object({{"a", "1"}})), "http://h/p?a=1");
    EXPECT_EQ(HttpExecute::generateUrlWithUrlStr("http://h/p?x=0", Value::object({{"a", "1"}})),
              "http://h/p?x=0&a=1");
    // The "&" and "=" inside the value are escaped, so the server reads one parameter, a, with the
    // value "1&admin=1", and not a second one named admin.
    EXPECT_EQ(HttpExecute::generateUrlWithUrlStr("http://h/p", Value::object({{"a", "1&admin=1"}})),
              "http://h/p?a=1%26admin%3D1");
}

TEST_F(SecondStack, TheBaseAddressLastsOnlyUntilTheNextExchange) {
    // Absent until the shared client is first fetched, then the test server's.
    EXPECT_EQ(Http().baseUrl(), "");
    UrlSessionManager::sharedManager();
    EXPECT_EQ(Http().baseUrl(), "http://" + server->hostPort());

    server->scriptJson("/ok", Value::object({{"errCode", "0000"}}));
    server->script("/file.txt", {200, {}, "hello", "text/plain"});
    // Nothing listens on this port, so an exchange sent there fails instead of reaching the test
    // server. Success or failure therefore tells which base address was used.
    const std::string elsewhere = "http://127.0.0.1:" + std::to_string(testsupport::TestServer::unusedPort());
    Http a, b;
    a.setBaseUrl(elsewhere);
    // Set through one object and read through another: the base belongs to all Http objects
    // together, not to the instance.
    EXPECT_EQ(b.baseUrl(), elsewhere);
    // A request fetches the client first: it goes to the test server, and the
    // value set is gone.
    auto o = request("/ok", HttpExecute::kGet);
    EXPECT_EQ(o.successes, 1);
    EXPECT_EQ(server->requestsTo("/ok").size(), 1u);
    EXPECT_EQ(b.baseUrl(), "http://" + server->hostPort());

    // A download makes its address before it fetches the client, so it still
    // goes where the base was set; the base is reset behind it.
    a.setBaseUrl(elsewhere);
    // Both totals run on across the three downloads, so the expected values below are cumulative.
    int downloaded = 0, failed = 0;
    auto download = [&] {
        Http::downLoadUrl("/file.txt", Value::object(), nullptr,
                          [&](const std::string&, const HttpResponse&) { ++downloaded; },
                          [&](const HttpError&) { ++failed; });
        idle();
    };
    download();
    // The first download went to the dead port and failed, but it also fetched the client. That
    // put the test server's address back, which is why the same call succeeds the second time.
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(b.baseUrl(), "http://" + server->hostPort());
    download();
    EXPECT_EQ(downloaded, 1);
    // One request, not two: the failed download never got here.
    EXPECT_EQ(server->requestsTo("/file.txt").size(), 1u);

    // A download as the first exchange of a run composes against the test server.
    HttpExecute::updateBaseUrl("");
    download();
    EXPECT_EQ(downloaded, 2);
}

TEST_F(SecondStack, EachMethodSendsItsParametersWhereTheyBelongWithTheKitsCookieHeader) {
    // Has to be stored before the requests go out, because the Cookie header is built from it. The
    // two adjacent literals join into the one value seen after device_id= below.
    UserDefaults::standard().setObject(net::kDefaultsDeviceId, Value("20261214050000" "1234"));
    server->scriptJson("/m", Value::object({{"errCode", "0000"}}));
    const Value params = Value::object({{"name", "张 三"}, {"n", "1"}});
    // request() waits for each exchange to finish, so the server records them in this order and
    // the index below can stand for the method.
    for (int type : {0, 1, 2, 3}) request("/m?k=v", type, params);
    auto got = server->requestsTo("/m");
    ASSERT_EQ(got.size(), 4u);
    const char* methods[] = {"GET", "POST", "PUT", "DELETE"};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(methods[i]);
        EXPECT_EQ(got[i].method, methods[i]);
        EXPECT_EQ(got[i].queryParam("k"), "v");
        // GET and DELETE carry their parameters in the query and have no body; POST and PUT carry
        // them as form fields. The k=v already in the address stays in the query for all four.
        if (i == 0 || i == 3) {
            // The space inside a value survives the trip, unlike a space in the address itself,
            // which is removed.
            EXPECT_EQ(got[i].queryParam("name"), "张 三");
            EXPECT_TRUE(got[i].body.empty());
        } else {
            EXPECT_EQ(got[i].formField("name"), "张 三");
            EXPECT_EQ(got[i].formField("n"), "1");
        }
        EXPECT_EQ(got[i].header("Cookie"), net::RQHttpKit::cookieHeader());
        // The text before the first semicolon must not be empty, the system version after "iOS"
        // may be, and the scale is written with two decimals.
        EXPECT_TRUE(std::regex_match(got[i].header("User-Agent"),
                                     std::regex(R"(guideapp/2\.3\.0 \([^;]+; iOS [^;]*; Scale/\d\.\d\d\))")))
            << got[i].header("User-Agent");
        EXPECT_EQ(got[i].header("Accept-Language"), "zh-Hans-CN;q=1");
    }
    EXPECT_EQ(net::RQHttpKit::cookieHeader(), "device_id=202612140500001234;clinetid=I;phone=;");
    // A type outside the four sends nothing and calls nothing.
    auto none = request("/m", 4);
    EXPECT_EQ(none.successes + none.failures, 0);
    // Still the four from the loop, so the unknown type did not reach the server.
    EXPECT_EQ(server->requestsTo("/m").size(), 4u);
}

TEST_F(SecondStack, AcceptLanguageWeighsEachLanguageDownToTheFirstAtOneHalf) {
    // The weight starts at 1 and drops by 0.1 per language, and the list ends with the entry that
    // reaches 0.5. Here that is the sixth, ko, so it and es are left out.
    Bundle::main().set("preferredLanguages", Value::array({"zh-Hans", "en", "fr", "de", "ja", "ko", "it", "es"}));
    EXPECT_EQ(UrlSessionManager::acceptLanguage(), "zh-Hans;q=1, en;q=0.9, fr;q=0.8, de;q=0.7, ja;q=0.6, ko;q=0.5");
}

// Success takes a JSON content type, a body that parses, an object at the top level and a good
// status. The rows break these one at a time, and the last drops the connection. A list fails here
// although the multipart uploads accept one.
TEST_F(SecondStack, EveryAnswerReachesExactlyOneBlock) {
    struct Case {
        const char* name;
        Scripted answer;
        bool succeeds;
    } cases[] = {
        {"object", {200, {}, R"({"errCode":"0000"})", "application/json"}, true},
        {"text/json", {200, {}, R"({"a":1})", "text/json; charset=utf-8"}, true},
        {"list", {200, {}, "[1,2]", "application/json"}, false},
        {"number", {200, {}, "12", "application/json"}, false},
        {"html", {200, {}, R"({"a":1})", "text/html"}, false},
        {"no type", {200, {}, R"({"a":1})", ""}, false},
        {"not json", {200, {}, "{nope", "application/json"}, false},
        {"status 500", {500, {}, R"({"a":1})", "application/json"}, false},
        {"dropped", {200, {}, "", "application/json", 0, true}, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->script("/a", c.answer);
        auto o = request("/a", HttpExecute::kPost);
        // Checking both counts catches an answer that reaches neither block as well as one that
        // reaches both.
        EXPECT_EQ(o.successes, c.succeeds ? 1 : 0);
        EXPECT_EQ(o.failures, c.succeeds ? 0 : 1);
        // The indicator has to go off after failures too, not just after a success.
        EXPECT_FALSE(NetworkMonitor::activityIndicatorShown());
    }
    // Absent blocks: nothing runs and nothing breaks, whatever the answer.
    for (auto& c : cases) {
        server->script("/a", c.answer);
        Http::getUrl("/a", Value::object(), nullptr, nullptr);
        Http::postImagesData({"x"}, "/a", "f", Value::object(), nullptr, nullptr, nullptr);
        Http::downLoadUrl("/a", Value::object(), nullptr, nullptr, nullptr);
        idle();
    }
    // A refused transport is a failure too.
    auto refused = request("http://127.0.0.1:" + std::to_string(testsupport::TestServer::unusedPort()) + "/a",
                           HttpExecute::kGet);
    EXPECT_EQ(refused.failures, 1);
    // No HTTP answer arrived, so there is no status to report and it stays 0.
    EXPECT_EQ(refused.error.status, 0);
}

TEST_F(SecondStack, CookiesRoundTripAreKeptOwnerOnlyAndOutliveTheRun) {
    // Max-Age=0 makes the second cookie expire at once, so only sid may turn up in the header and
    // in the count below.
    server->script("/login", {200, {{"Set-Cookie", "sid=abc123; Path=/; HttpOnly"}, {"Set-Cookie", "gone=1; Max-Age=0"}},
                              R"({"errCode":"0000"})", "application/json"});
    server->script("/file.txt", {200, {}, "hello", "text/plain"});
    // Without a success block nothing is copied.
    Http::getUrl("/login", Value::object(), nullptr, [](const HttpError&) {});
    idle();
    EXPECT_FALSE(fileExists(HttpExecute::cookieFile()));

    auto o = request("/login", HttpExecute::kGet);
    ASSERT_EQ(o.successes, 1);
    ASSERT_TRUE(fileExists(HttpExecute::cookieFile()));
    struct stat st {};
    ASSERT_EQ(stat(HttpExecute::cookieFile().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: 0600 lets the owner read and
    // write, and nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Not in the shared defaults, where secrets do not go.
    EXPECT_FALSE(UserDefaults::standard().has("cookie"));

    // A new run reads the kept copy back; the download (no serialiser header) carries it.
    CookieStore::forget();
    Http::downLoadUrl("/file.txt", Value::object(), nullptr, nullptr, nullptr);
    idle();
    auto dl = server->requestsTo("/file.txt");
    ASSERT_EQ(dl.size(), 1u);
    // Compares the whole header, so neither the expired cookie nor the kit's own device_id text
    // may appear in it.
    EXPECT_EQ(dl[0].header("Cookie"), "sid=abc123");

    // Clearing the store leaves the kept copy until the next success stores the emptied store.
    std::make_shared<HttpExecute>()->deleteCookie();
    CookieStore::forget();
    EXPECT_EQ(CookieStore::shared().cookies().size(), 1u);
    // The check above loaded sid again, so the store is emptied a second time. The successful
    // request then writes the empty store over the file, and after forget() there is nothing left
    // to load.
    std::make_shared<HttpExecute>()->deleteCookie();
    server->scriptJson("/plain", Value::object({{"errCode", "0000"}}));
    request("/plain", HttpExecute::kGet);
    CookieStore::forget();
    EXPECT_TRUE(CookieStore::shared().cookies().empty());
}

// What the stack tells the console: the indicator and the cookie copy's
// steps, never a cookie's name or value.
TEST_F(SecondStack, TheConsoleFollowsTheCookieCopyWithoutACookie) {
    server->script("/login", {200, {{"Set-Cookie", "sid=abc123secret; Path=/"}}, R"({"errCode":"0000"})",
                              "application/json"});
    // Splits at newlines and drops text after the last one: "a\nb\n" gives a and b, but "a\nb"
    // gives only a. A message therefore counts only if it ends its line.
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        size_t at = 0;
        for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(text.substr(at, nl - at));
        return out;
    };
    // Matches whole lines, so a message with something added to it is not counted.
    auto count = [](const std::vector<std::string>& all, const std::string& line) {
        return std::count(all.begin(), all.end(), line);
    };
    const std::string banner = "============再取出保存的cookie重新设置cookie===============";

    // Capturing must begin before the exchange. request() returns only after its blocks have run,
    // so the output of the whole exchange falls between the two calls.
    testing::internal::CaptureStderr();
    request("/login", HttpExecute::kGet);
    auto first = lines(testing::internal::GetCapturedStderr());
    EXPECT_EQ(count(first, "start animating"), 1);
    EXPECT_EQ(count(first, "stop animating"), 1);
    EXPECT_EQ(count(first, banner), 1);
    EXPECT_EQ(count(first, "有cookie"), 1);
    EXPECT_EQ(count(first, "无cookie"), 0);
    for (const auto& l : first) {
        EXPECT_EQ(l.find("abc123secret"), std::string::npos) << l;
        EXPECT_EQ(l.find("sid"), std::string::npos) << l;
        EXPECT_EQ(l.find("device_id"), std::string::npos) << l;
    }

    // No kept copy to read back: "无cookie".
    ASSERT_TRUE(removeFile(HttpExecute::cookieFile()));
    // The file is removed before this capture starts, so setCoookie() finds nothing to read back.
    // The single "无cookie" covers both calls, as deleteCookie() adds only its own banner.
    testing::internal::CaptureStderr();
    std::make_shared<HttpExecute>()->setCoookie();
    std::make_shared<HttpExecute>()->deleteCookie();
    auto second = lines(testing::internal::GetCapturedStderr());
    EXPECT_EQ(count(second, "无cookie"), 1);
    EXPECT_EQ(count(second, "============删除cookie==============="), 1);

    testing::internal::CaptureStderr();
    ResultInfo::requestDic(Value::object({{"errCode", "0000"}}), [](const ResultInfo&) {});
    ResultInfo::requestDic(Value::object({{"errCode", "0107"}}), [](const ResultInfo&) {});
    // Two lines per call, the flag and then the outcome. Comparing the full list also proves that
    // nothing else was printed.
    EXPECT_EQ(lines(testing::internal::GetCapturedStderr()),
              (std::vector<std::string>{"self.bsucces value: YES", "成功", "self.bsucces value: NO", "失败"}));
}

TEST_F(SecondStack, MultipartBodiesArriveWholeWithTheFacadesTypesAndNames) {
    // An array on purpose: an upload's success block takes JSON that is not an object.
    server->scriptJson("/up", Value::array({"any JSON value"}));
    // The length is given because the first byte is NUL, which would otherwise end the string at
    // once. The 10 bytes are the nine written ones and the literal's own terminator. The line
    // breaks and dashes look like multipart framing and must arrive as plain content.
    std::string binary("\x00\xff\r\n--x\r\n", 10);
    int successes = 0;
    std::vector<std::pair<int64_t, int64_t>> progress;
    auto onProgress = [&](int64_t done, int64_t total) { progress.emplace_back(done, total); };
    auto onSuccess = [&](const Value& v) {
        ++successes;
        EXPECT_TRUE(v.isArray());
    };
    // The uploads are started without waiting in between, so they can overlap; the single idle()
    // further down waits for them all. Only this first one gets the progress block.
    Http::postImagesData({binary, "b", "c"}, "/up", "pic", Value::object({{"uid", "7"}}), onProgress, onSuccess,
                         nullptr);
    Http::postVoiceData({"v"}, "/up", "voice", "  ", "", Value::object(), nullptr, onSuccess, nullptr);
    Http::postFilesData({"f"}, "/up", "doc", "", Value::object(), nullptr, onSuccess, nullptr);
    Http::postFilesData({"f"}, "/up", "doc", " ", Value::object(), nullptr, onSuccess, nullptr);
    const std::string path = AppDirs::documents() + "/note.bin";
    // The upload below is given just the path, so the file has to exist before that call.
    ASSERT_TRUE(writeFileAtomically(path, "from a file"));
    Http::postWithFilesPaths({path}, "/up", "doc", "bin", Value::object(), nullptr, onSuccess, nullptr);
    // An empty list sends nothing.
    Http::postImagesData({}, "/up", "pic", Value::object(), nullptr, onSuccess, nullptr);
    idle();
    // Five of the six calls: the one with the empty list runs no success block either.
    EXPECT_EQ(successes, 5);
    // The one upload that asked for it heard its body go out, to the whole of it.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, progress.back().second);
    EXPECT_GT(progress.back().second, 0);
    // The total is fixed from the first report on, so a caller can compute a fraction from it.
    for (const auto& p : progress) EXPECT_EQ(p.second, progress.back().second);

    // They may arrive in any order: each is known by its part name and content.
    auto got = server->requestsTo("/up");
    ASSERT_EQ(got.size(), 5u);
    // Returns a pointer into got, valid only while got lives unchanged, or null when no part has
    // both this name and this body.
    auto find = [&](const std::string& name, const std::string& body) -> const testsupport::RecordedRequest::Part* {
        for (const auto& r : got)
            for (const auto& p : r.parts)
                if (p.name == name && p.body == body) return &p;
        return nullptr;
    };
    const testsupport::RecordedRequest* images = nullptr;
    for (const auto& r : got)
        if (r.part("pic")) images = &r;
    ASSERT_TRUE(images);
    // The uid parameter comes first and the three images follow, which is why the loop below reads
    // parts at i + 1.
    ASSERT_EQ(images->parts.size(), 4u);
    EXPECT_EQ(images->part("uid")->body, "7");
    // Fourteen digits, then one more captured digit that must equal the image's position in the
    // list. That last digit keeps the names within one upload apart.
    const std::regex stamp(R"(\d{14}(\d)\.jpg)");
    const std::string bodies[] = {binary, "b", "c"};
    for (int i = 0; i < 3; ++i) {
        const auto& p = images->parts[size_t(i + 1)];
        std::smatch m;
        ASSERT_TRUE(std::regex_match(p.fileName, m, stamp)) << p.fileName;
        EXPECT_EQ(m[1].str(), std::to_string(i));
        EXPECT_EQ(p.name, "pic");
        EXPECT_EQ(p.contentType, "image/jpeg");
        EXPECT_EQ(p.body, bodies[i]);
    }
    auto voice = find("voice", "v");
    ASSERT_TRUE(voice);
    EXPECT_TRUE(std::regex_match(voice->fileName, std::regex(R"(\d{15}\.spx)"))) << voice->fileName;
    EXPECT_EQ(voice->contentType, "audio/ogg");
    // Two uploads used the same part name and body, so only the file name tells them apart: one
    // has the bare digits, the other the digits, a dot and a space. Each form must occur once.
    int plain = 0, blankSuffix = 0;
    for (const auto& r : got)
        for (const auto& p : r.parts)
            if (p.name == "doc" && p.body == "f") {
                EXPECT_EQ(p.contentType, "application/octet-stream");
                if (std::regex_match(p.fileName, std::regex(R"(\d{15})"))) ++plain;
                if (std::regex_match(p.fileName, std::regex(R"(\d{15}\. )"))) ++blankSuffix;
            }
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(blankSuffix, 1);
    auto fromFile = find("doc", "from a file");
    ASSERT_TRUE(fromFile);
    EXPECT_TRUE(std::regex_match(fromFile->fileName, std::regex(R"(\d{15}\.bin)")));
}

TEST_F(SecondStack, DownloadsKeepASafeNameInsideDocumentsAndNeverOverwrite) {
    // The suggested name tries to climb out of the folder. Only its last component, evil.sh, may
    // be used.
    server->script("/dl", {200, {{"Content-Disposition", "attachment; filename=\"../../evil.sh\""}}, "one", "text/plain"});
    std::vector<std::string> stored;
    std::vector<std::pair<int64_t, int64_t>> progress;
    // Both downloads are started before the wait, so the names must not collide even when the two
    // overlap.
    for (int i = 0; i < 2; ++i)
        Http::downLoadUrl(
            "/dl?x=1", Value::object({{"a", "b"}}), [&](int64_t d, int64_t t) { progress.emplace_back(d, t); },
            [&](const std::string& file, const HttpResponse&) { stored.push_back(file); }, nullptr);
    idle();
    ASSERT_EQ(stored.size(), 2u);
    const std::string docs = AppDirs::documents();
    std::set<std::string> names;
    for (const auto& f : stored) {
        // The direct parent must be the documents folder itself; a subfolder would fail as well.
        EXPECT_EQ(std::filesystem::path(f).parent_path().string(), docs);
        std::string text;
        ASSERT_TRUE(readFile(f, text));
        EXPECT_EQ(text, "one");
        names.insert(std::filesystem::path(f).filename().string());
    }
    // A set, because either download may finish first and take the plain name. The other gets "-1"
    // before the extension.
    EXPECT_EQ(names, (std::set<std::string>{"evil.sh", "evil-1.sh"}));
    // Each download ends whole (counted on the wire: the server may have
    // compressed the three bytes); nothing counts past its total.
    EXPECT_EQ(std::count_if(progress.begin(), progress.end(), [](const auto& p) { return p.first == p.second; }), 2);
    for (const auto& p : progress) {
        EXPECT_GT(p.second, 0);
        EXPECT_LE(p.first, p.second);
    }
    auto got = server->requestsTo("/dl");
    ASSERT_EQ(got.size(), 2u);
    // The address already had a query, so the parameter is joined with "&" behind it.
    EXPECT_EQ(got[0].query, "x=1&a=b");

    struct Case {
        const char* suggested;
        const char* name;
    } cases[] = {{"..", "Unknown"}, {"", "Unknown"}, {".hidden", "hidden"}, {"a\nb.txt", "ab.txt"}, {"c:\\x\\y.pdf", "y.pdf"}};
    // Backslashes separate folders just like slashes, so "c:\x\y.pdf" gives y.pdf. A leading dot
    // and a line break are dropped, and when nothing usable is left the name becomes "Unknown".
    for (const auto& c : cases) EXPECT_EQ(HttpExecute::safeDownloadName(c.suggested, docs), c.name) << c.suggested;

    // A failed download is a failure, not a file.
    server->script("/missing", {404, {}, "no", "text/plain"});
    int failures = 0;
    // The 404 answer has a body, yet the success block must not run for it; the failure block gets
    // the status.
    Http::downLoadUrl("/missing", Value::object(), nullptr, [&](const std::string&, const HttpResponse&) { ADD_FAILURE(); },
                      [&](const HttpError& e) {
                          ++failures;
                          EXPECT_EQ(e.status, 404);
                      });
    idle();
    EXPECT_EQ(failures, 1);
}

// The client's own count of the bytes on the wire reaches the blocks as the
// exchange runs: never backwards, against the whole body, ending at it before
// the success block runs.
TEST_F(SecondStack, UploadsAndDownloadsReportTheirProgressAsTheBytesGo) {
    // 3 << 20 is 3,145,728 bytes. The same data goes up in one exchange and comes down in the
    // other.
    const std::string big(3 << 20, 'x');
    server->scriptJson("/up", Value::object({{"errCode", "0000"}}));
    server->script("/dl/big.bin", {200, {}, big, "application/octet-stream"});
    std::vector<std::pair<int64_t, int64_t>> up, down;
    bool upDone = false, downDone = false;
    Http::postFilesData(
        {big}, "/up", "doc", "bin", Value::object({{"uid", "7"}}),
        [&](int64_t done, int64_t total) {
            // The flag is set by the success block, so this fails if progress is still reported
            // after success.
            EXPECT_FALSE(upDone);
            up.emplace_back(done, total);
        },
        [&](const Value&) { upDone = true; }, nullptr);
    Http::downLoadUrl(
        "/dl/big.bin", Value::object(),
        [&](int64_t done, int64_t total) {
            EXPECT_FALSE(downDone);
            down.emplace_back(done, total);
        },
        [&](const std::string&, const HttpResponse&) { downDone = true; }, nullptr);
    idle();
    ASSERT_TRUE(upDone);
    ASSERT_TRUE(downDone);

    auto got = server->requestsTo("/up");
    ASSERT_EQ(got.size(), 1u);
    // The totals differ by direction. An upload counts the whole request body, including the
    // multipart framing and the uid part, so it is compared with Content-Length and not with the
    // size of big. The download body is the data alone.
    struct Case {
        const char* what;
        const std::vector<std::pair<int64_t, int64_t>>& told;
        int64_t whole;
    } cases[] = {{"upload", up, std::stoll(got[0].header("Content-Length"))},
                 {"download", down, static_cast<int64_t>(big.size())}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.told.empty());
        EXPECT_EQ(c.told.back(), (std::pair<int64_t, int64_t>{c.whole, c.whole}));
        for (size_t i = 0; i < c.told.size(); ++i) {
            EXPECT_EQ(c.told[i].second, c.whole);
            EXPECT_LE(c.told[i].first, c.whole);
            // Equal neighbours are allowed, since the same count may be reported twice; only a
            // step back is an error.
            if (i > 0) EXPECT_GE(c.told[i].first, c.told[i - 1].first);
        }
    }
    ASSERT_TRUE(got[0].part("doc"));
    EXPECT_EQ(got[0].part("doc")->body.size(), big.size());
}

TEST_F(SecondStack, TheCallersNetworkBlockHearsChangesUntilTheNextExchange) {
    std::vector<int> heard;
    // Registering the block is enough to hear the current state: Wi-Fi arrives first, before a
    // change has been reported.
    Http::networkType([&](int s) { heard.push_back(s); });
    idle();
    ASSERT_EQ(heard, std::vector<int>{kNetworkWiFi});
    NetworkMonitor::report(kNetworkNone);
    NetworkMonitor::report(kNetworkCellular);
    // There is no idle() before this check, so report() has to call the block before it returns.
    EXPECT_EQ(heard, (std::vector<int>{kNetworkWiFi, kNetworkNone, kNetworkCellular}));
    // The next exchange takes the monitor for its indicator.
    server->scriptJson("/x", Value::object());
    std::make_shared<HttpExecute>()->requestWithUrl("/x", Value::object(), 0, nullptr, nullptr, nullptr);
    idle();
    EXPECT_FALSE(NetworkMonitor::activityIndicatorShown());
    NetworkMonitor::report(kNetworkWiFi);
    // Still the three values from before: the exchange replaced the caller's block, so the last
    // report does not reach it.
    EXPECT_EQ(heard.size(), 3u);
}

// Only the text "0000" counts as success. The number 0, a missing code and an answer that is not
// an object all count as failure, but the block still runs once for them.
TEST_F(SecondStack, ResultInfoMarksOnlyTheTextCodeOfSuccess) {
    struct Case {
        Value answer;
        bool ok;
    } cases[] = {
        {Value::object({{"errCode", "0000"}, {"respBody", Value::array()}}), true},
        {Value::object({{"errCode", "0107"}, {"msg", "登录已失效"}}), false},
        {Value::object({{"errCode", 0}}), false},
        {Value::object({}), false},
        {Value("not an object"), false},
    };
    for (const auto& c : cases) {
        int calls = 0;
        ResultInfo::requestDic(c.answer, [&](const ResultInfo& r) {
            ++calls;
            EXPECT_EQ(r.bsucces, c.ok) << c.answer.toJson();
            // Holds for the rows without a respBody too: the field then equals what looking up the
            // missing key gives.
            EXPECT_EQ(r.respBody, c.answer["respBody"]);
        });
        EXPECT_EQ(calls, 1);
    }
    // A null block is accepted and simply not called.
    ResultInfo::requestDic(Value::object(), nullptr);
}

}  // namespace
