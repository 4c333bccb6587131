/*
 * Checks the sample server from outside: requests go over HTTP to a server running in the test's
 * own process, and the answers are read as the application would read them. The fixture starts one
 * server per test, so changes a test makes to accounts, favourites or coupons go to that test's
 * server. Most tests go through post(), which parses the JSON envelope of "errCode", "msg" and
 * "respBody", or through get(), which fetches pages and pictures. A test that needs an account
 * calls signIn() first and passes the returned "Set-Cookie" value on with its later calls. The
 * port tests do without the fixture, as they start and stop servers themselves.
 */
#include "support/Waits.h"
#include "SampleServer.h"
#include "rules/ChatRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SampleData.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "platform/media/ImageCodec.h"

using plat::HttpClient;
using plat::HttpRequest;
using plat::HttpResponse;
using plat::Value;

namespace {

// Talks to the server as the request kit does: a form POST with "id" = "I" and
// "plainText" = the arguments' JSON, and a cookie of the stored "Set-Cookie"
// followed by the device fields.
class SampleServerTest : public ::testing::Test {
protected:
    // One reply in two forms: the raw HTTP response, for status, headers and error messages, and
    // its body parsed as JSON.
    struct Answer {
        HttpResponse http;
        Value json;
        std::string errCode() const { return json["errCode"].stringValue(); }
        // Gives a reference into json, so the Answer must outlive it. Tests that keep the body in
        // a variable therefore name the Answer first.
        const Value& body() const { return json["respBody"]; }
    };

    // Of the two ways to fill "plainText", rawPlainText wins over args. With neither, the field is
    // left out altogether and the form holds just "id", which is how calls that take their
    // arguments from the query string are made.
    Answer post(const std::string& path, std::optional<Value> args = std::nullopt, const std::string& setCookie = {},
                std::optional<std::string> rawPlainText = std::nullopt) {
        std::vector<std::pair<std::string, std::string>> fields = {{"id", "I"}};
        // Raw text goes out unchanged, which lets a test send something that is not JSON.
        // Value::toJson() could not produce that.
        if (rawPlainText)
            fields.emplace_back("plainText", *rawPlainText);
        else if (args)
            fields.emplace_back("plainText", args->toJson());
        HttpRequest req;
        req.method = "POST";
        req.url = "http://" + server.hostPort() + path;
        req.timeoutSeconds = testsupport::kServerWait;
        // The two adjacent literals join into one value, so the device id sent is
        // 202406011200001234.
        std::string cookie = "device_id=20240601120000" "1234;clinetid=I;phone=;";
        // The stored "Set-Cookie" value goes back whole, attributes included.
        // "SESSIONID=0123456789abcdef; Path=/" is sent as "SESSIONID=0123456789abcdef;
        // Path=/;device_id=..." and so on, so the server has to find the session among other
        // fields.
        req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
                       {"Cookie", setCookie.empty() ? cookie : setCookie + ";" + cookie}};
        req.body = plat::formUrlEncode(fields);
        Answer a{HttpClient::sendSync(req), Value()};
        // A body that is not JSON becomes a default Value instead of ending the test here. The
        // caller's check of errCode() then reports the failure.
        a.json = Value::parse(a.http.body).value_or(Value());
        return a;
    }

    // A page; with a "Set-Cookie" value, as the signed-in program's web view asks for it.
    HttpResponse get(const std::string& pathOrUrl, const std::string& setCookie = {}) {
        HttpRequest req;
        req.method = "GET";
        // rfind with position 0 can match at the very start alone, so this is a prefix test that
        // does not search the rest of the string.
        req.url = pathOrUrl.rfind("http://", 0) == 0 ? pathOrUrl : "http://" + server.hostPort() + pathOrUrl;
        req.timeoutSeconds = testsupport::kServerWait;
        if (!setCookie.empty()) req.headers = {{"Cookie", setCookie}};
        return HttpClient::sendSync(req);
    }

    // The type tells the server how to read pwd: "plain" for the typed text, "MD5" for its hex
    // digest.
    static Value loginArgs(const std::string& pwd, const std::string& type,
                           const std::string& phone = sample::kTravellerPhone) {
        return Value::object({{"phoneType", sample::kTravellerDialCode},
                              {"phone", phone},
                              {"pwd", pwd},
                              {"type", type},
                              {"jiguangCode", "abc"}});
    }

    // Signs the traveller (or another account) in and gives back the "Set-Cookie" value.
    std::string signIn(const std::string& phone = sample::kTravellerPhone) {
        // The traveller's password is used whatever the phone, so an account signed in through
        // here must share it, as the sample guide's does. An account with another password has to
        // post to /login itself.
        Answer a = post("/login?agent=ABC", loginArgs(sample::kTravellerPassword, "plain", phone));
        // A failed log-in is recorded but does not stop the test: EXPECT lets the function return,
        // and the caller carries on with whatever the header held, possibly an empty cookie.
        EXPECT_EQ(a.errCode(), "0000");
        return a.http.header("Set-Cookie");
    }

    // Finds a static property by its key. The pointer leads into rows and is valid as long as they
    // are; it is null when no row has the key, so callers assert on it before reading.
    static const Value* row(const Value& rows, const std::string& pkey) {
        for (const auto& r : rows.items())
            if (r["pkey"].stringValue() == pkey) return &r;
        return nullptr;
    }

    // Built with the fixture and destroyed with it. GoogleTest makes a new fixture object for each
    // test, so no test meets the sessions of another.
    sample::SampleServer server;
};

TEST_F(SampleServerTest, StaticPropertiesCarryTheRowsTheScreensRead) {
    Answer a = post("/properties/static?agent=0A1B2C3D-0000-0000-0000-000000000000");
    ASSERT_EQ(a.http.status, 200);
    ASSERT_EQ(a.errCode(), "0000");
    const Value& rows = a.body();
    ASSERT_TRUE(rows.isArray());

    const Value* advert = row(rows, "static_properties_INDEXADVERT");
    ASSERT_NE(advert, nullptr);
    // The advert row must be there with an empty text. A missing row is a different failure,
    // caught by the assertion above.
    EXPECT_EQ((*advert)["pvalue"], Value(""));

    const Value* banners = row(rows, "static_properties_ADVERT");
    ASSERT_NE(banners, nullptr);
    // A row's "pvalue" is a string even when it holds a list, so the JSON inside it needs a second
    // parse.
    auto list = Value::parse((*banners)["pvalue"].stringValue());
    ASSERT_TRUE(list && list->isArray());
    ASSERT_GE(list->count(), 1u);
    const std::string host = "http://" + server.hostPort() + "/";
    for (const auto& b : list->items()) {
        // The picture addresses must name the port this server really got, which differs from run
        // to run. A fixed host in the sample data would fail here.
        EXPECT_EQ(b["img"].stringValue().rfind(host + "pic/", 0), 0u) << b.toJson();
        EXPECT_EQ(get(b["url"].stringValue()).status, 200) << b.toJson();
    }

    const Value* shield = row(rows, "static_properties_IM_SHIELDKEYWORD");
    ASSERT_NE(shield, nullptr);
    auto words = Value::parse((*shield)["pvalue"].stringValue());
    ASSERT_TRUE(words.has_value());
    EXPECT_GE((*words)["keyWord"].count(), 1u);
    EXPECT_EQ((*words)["keyWord"].count(), (*words)["markWord"].count());

    const Value* price = row(rows, "static_properties_PRICE_DESC");
    ASSERT_NE(price, nullptr);
    EXPECT_FALSE((*price)["pvalue"].stringValue().empty());
}

TEST_F(SampleServerTest, VersionCheckNamesTheApplicationsVersionAndNoPrompt) {
    Answer a = post("/check/version?client_id=I");
    ASSERT_EQ(a.errCode(), "0000");
    EXPECT_EQ(a.body()["isMust"], Value("CLOSE"));
    EXPECT_EQ(a.body()["version"].stringValue(), plat::Bundle::main().string("CFBundleShortVersionString"));
    // Backs the comparison above, which two empty strings would pass as well.
    EXPECT_FALSE(a.body()["version"].stringValue().empty());
}

TEST_F(SampleServerTest, LogInChecksThePasswordPlainOrInItsStoredForm) {
    // The stored form of a password is the hex MD5 of the typed text, and the server returns the
    // same text as "user_pw".
    const std::string stored = plat::md5Hex(sample::kTravellerPassword);
    struct Case {
        const char* name;
        Value args;
        const char* errCode;
    };
    // The two crossed rows matter most: the digest sent as "plain" and the typed text sent as
    // "MD5" are both refused, so the server cannot be trying both readings. The codes separate a
    // wrong password (0103) from an unknown account (0102) and from arguments it cannot use
    // (0001). The dialling code is part of the account's identity, so the right phone under "1" is
    // unknown.
    const std::vector<Case> cases = {
        {"plain, right", loginArgs("123456", "plain"), "0000"},
        {"MD5, right", loginArgs(stored, "MD5"), "0000"},
        {"plain, wrong", loginArgs("654321", "plain"), "0103"},
        {"MD5, wrong", loginArgs(plat::md5Hex("654321"), "MD5"), "0103"},
        {"MD5 given the typed text", loginArgs("123456", "MD5"), "0103"},
        {"plain given the digest", loginArgs(stored, "plain"), "0103"},
        {"unknown phone", loginArgs("123456", "plain", "13800000001"), "0102"},
        {"other dialling code",
         Value::object({{"phoneType", "1"}, {"phone", sample::kTravellerPhone}, {"pwd", "123456"}, {"type", "plain"}}),
         "0102"},
        {"no password", Value::object({{"phoneType", "86"}, {"phone", sample::kTravellerPhone}, {"type", "plain"}}),
         "0001"},
        {"unknown type", loginArgs("123456", "sha1"), "0001"},
    };
    for (const auto& c : cases) {
        Answer a = post("/login?agent=ABC", c.args);
        EXPECT_EQ(a.errCode(), c.errCode) << c.name;
        EXPECT_FALSE(a.json["msg"].stringValue().empty()) << c.name;
        // Success and failure are told apart by more than the code: a good log-in opens a session,
        // and a refused one must neither set a cookie nor carry a "respBody".
        std::string cookie = a.http.header("Set-Cookie");
        if (std::string(c.errCode) == "0000") {
            EXPECT_EQ(cookie.rfind("SESSIONID=", 0), 0u) << c.name;
            const Value& user = a.body()["user"];
            EXPECT_EQ(user["user_id"], Value(sample::kTravellerPhone)) << c.name;
            EXPECT_EQ(user["phoneType"], Value(sample::kTravellerDialCode)) << c.name;
            EXPECT_EQ(user["uid"], Value(sample::kTravellerUid)) << c.name;
            // The digest comes back even when the plain password was sent. The silent re-login
            // relies on this, as it sends "user_pw" back with type "MD5".
            EXPECT_EQ(user["user_pw"], Value(stored)) << c.name;
            EXPECT_FALSE(user["hx_id"].stringValue().empty()) << c.name;
            EXPECT_EQ(user["guide_status"], Value("10")) << c.name;
            const Value& services = a.body()["services"];
            EXPECT_EQ(services.count(), 14u) << c.name;
            // The switches are the texts "0" and "1", not numbers or booleans; a JSON true here
            // would fail.
            for (const auto& [key, v] : services.members())
                EXPECT_TRUE(v == Value("0") || v == Value("1")) << c.name << " " << key;
        } else {
            EXPECT_TRUE(cookie.empty()) << c.name;
            EXPECT_FALSE(a.json.has("respBody")) << c.name;
        }
    }
}

// The sample guide's own record marks a guide's account: what the guide's
// chat sends with each message names him by his real name, and the
// traveller's conversation list gives his row the guide badge.
TEST_F(SampleServerTest, TheSampleGuidesLogInRecordMarksAGuidesAccount) {
    Answer a = post("/login?agent=ABC", Value::object({{"phoneType", "86"},
                                                       {"phone", sample::kGuidePhone},
                                                       {"pwd", sample::kGuidePassword},
                                                       {"type", "plain"}}));
    ASSERT_EQ(a.errCode(), "0000");
    // The record is passed through the chat rules instead of being read directly, so the test
    // fails if either the server's fields or the rules that read them change.
    const Value sent = chatrecords::senderUserRecord(a.body()["user"]);
    EXPECT_EQ(sent["accType"], Value("1"));
    EXPECT_EQ(sent["realName"], Value("王小九"));
    EXPECT_EQ(sent["area_city"], Value("101"));
    EXPECT_FALSE(sent["back_order"].stringValue().empty());
}

TEST_F(SampleServerTest, SilentReLoginReplaysTheStoredPasswordItWasGiven) {
    Answer first = post("/login?agent=ABC", loginArgs("123456", "plain"));
    ASSERT_EQ(first.errCode(), "0000");
    // Refers into first, which stays alive to the end of the test, so its fields can be used for
    // the second request.
    const Value& user = first.body()["user"];
    Answer again = post("/login?agent=ABC",
                        Value::object({{"phoneType", user["phoneType"]},
                                       {"phone", user["user_id"]},
                                       {"pwd", user["user_pw"]},
                                       {"type", "MD5"},
                                       {"jiguangCode", "abc"}}));
    EXPECT_EQ(again.errCode(), "0000");
    // Logging in again opens a session of its own; the second answer must not hand out the first
    // one's cookie.
    EXPECT_NE(again.http.header("Set-Cookie"), first.http.header("Set-Cookie"));
}

TEST_F(SampleServerTest, AccountCallsAnswer0107WithoutALiveSession) {
    // The same arguments are used for all the calls below, so the differing answers come from the
    // session and from what was done before.
    const Value signInArgs = Value::object({{"uid", sample::kTravellerUid}, {"integralType", "1"}});
    EXPECT_EQ(post("/personal/updateIntegral", signInArgs).errCode(), "0107");
    // A well-formed session id that the server never issued counts the same as no session at all.
    EXPECT_EQ(post("/personal/updateIntegral", signInArgs, "SESSIONID=0123456789abcdef; Path=/").errCode(), "0107");

    std::string cookie = signIn();
    ASSERT_FALSE(cookie.empty());
    Answer signedIn = post("/personal/updateIntegral", signInArgs, cookie);
    ASSERT_EQ(signedIn.errCode(), "0000");
    EXPECT_EQ(signedIn.body()["integralNum"], Value("10"));
    // The server decides the day's sign-in: a second one is refused with a text to show.
    Answer twice = post("/personal/updateIntegral", signInArgs, cookie);
    EXPECT_EQ(twice.errCode(), "0108");
    // For this refusal "respBody" is itself the text to show, not an object holding one.
    EXPECT_FALSE(twice.body().stringValue().empty());

    EXPECT_EQ(post("/logout?agent=ABC", std::nullopt, cookie).errCode(), "0000");
    // After the log-out the old cookie must get 0107. If the session were still alive, the answer
    // would be 0108 again, since the day's sign-in is already used up.
    EXPECT_EQ(post("/personal/updateIntegral", signInArgs, cookie).errCode(), "0107");
}

// One guide, one set of offerings: the guide's own service and line pages list
// what travellers book and see of that guide.
TEST_F(SampleServerTest, TheGuidesManagementPagesListTheOfferingsTravellersSee) {
    // Reads the titles out of a management page as the contents of its <b> elements, in page
    // order. The comparisons below hold as long as those pages use a bare <b> for titles and
    // nothing else.
    auto rowsOf = [](const std::string& html) {
        std::vector<std::string> out;
        const std::regex row("<b>([^<]*)</b>");
        for (std::sregex_iterator it(html.begin(), html.end(), row), end; it != end; ++it) out.push_back((*it)[1].str());
        return out;
    };
    std::vector<std::string> booked;
    const Answer offer = post("/city/guide/lijiyuding?guide_id=1001");
    for (const auto& s : offer.body()["services"].items())
        booked.push_back(s["SERVICE_TITLE"].stringValue());
    // Without this, two empty lists would be equal and the comparison below would prove nothing.
    ASSERT_FALSE(booked.empty());
    // Services are compared in order: the management page must list them just as the offer does.
    EXPECT_EQ(rowsOf(get("/service15/jsp/guide/list?guide_id=1001").body), booked);

    std::vector<std::string> seen;
    // Three pages of twenty reach the whole list, as its 45 lines fill 20, 20 and 5. A sample list
    // of more than 60 lines would need more pages here.
    for (int page = 1; page <= 3; ++page) {
        const Answer a = post("/choice/getGameList", Value::object({{"pageSize", "20"}, {"pageNO", std::to_string(page)}}));
        for (const auto& l : a.body()["gameInfo"].items())
            if (l["userID"].stringValue() == "1001") seen.push_back(l["name"].stringValue());
    }
    ASSERT_FALSE(seen.empty());
    auto managed = rowsOf(get("/pages/wap/page/app/guide-manage-line.jsp?accid=1001").body);
    // The featured list mixes the lines of several guides in an order of its own, so both sides
    // are sorted first. Names are kept in vectors, not sets, so a line listed twice on one side
    // still shows as a difference.
    std::sort(seen.begin(), seen.end());
    std::sort(managed.begin(), managed.end());
    EXPECT_EQ(managed, seen);
}

TEST_F(SampleServerTest, FeaturedLinesComeInPagesOfTwenty) {
    // Gathers the ids from all pages. A line served on two pages enters the set once, so the final
    // size falls short of the number of lines even when each page has the right row count.
    std::set<std::string> ids;
    // The row counts for pages 1 to 4. They add up to 45, and the fourth page, just past the end,
    // must succeed with an empty array instead of failing.
    const std::vector<size_t> expected = {20, 20, 5, 0};
    for (size_t page = 1; page <= expected.size(); ++page) {
        Answer a = post("/choice/getGameList",
                        Value::object({{"pageSize", "20"}, {"pageNO", std::to_string(page)}}));
        ASSERT_EQ(a.errCode(), "0000") << page;
        const Value& rows = a.body()["gameInfo"];
        ASSERT_TRUE(rows.isArray()) << page;
        EXPECT_EQ(rows.count(), expected[page - 1]) << page;
        for (const auto& line : rows.items()) {
            ids.insert(line["id"].stringValue());
            // The price is JSON text inside a string field. Its "price" member is an array, and
            // the first entry has to be above zero.
            auto price = Value::parse(line["price"].stringValue());
            ASSERT_TRUE(price.has_value()) << line.toJson();
            EXPECT_GT((*price)["price"][0].doubleValue(), 0) << line.toJson();
            EXPECT_FALSE(line["name"].stringValue().empty());
            EXPECT_FALSE(line["userID"].stringValue().empty());
            // The card's flag is a bundle picture named by the country's id.
            EXPECT_FALSE(plat::isPlaceholderImage(plat::imageNamed("flag_" + line["countryID"].stringValue())))
                << line["countryID"].stringValue();
        }
    }
    EXPECT_EQ(ids.size(), size_t(sample::kFeaturedLineCount));
}

// A page past the end is empty, however large its number: the row it would
// start at is never worked out past the list (2^62 + 1 pages of 4 rows would
// wrap round to the first page). Numbers and sizes a list cannot have are refused.
TEST_F(SampleServerTest, APagePastTheEndIsEmptyHoweverLargeItsNumber) {
    // The two lists differ in the name of their page argument ("pageNO" and "pageNo") and in where
    // the rows lie, so both are data here and the same cases run against each.
    struct List {
        const char *path, *pageKey;
        Value args;
        // Picks the rows out of a body by reference. The lambdas spell out their return type for
        // this: without it they would return a copy, and the reference handed on by std::function
        // would dangle.
        std::function<const Value&(const Value&)> rows;
        size_t count;
    } lists[] = {
        {"/choice/getGameList", "pageNO", Value::object(), [](const Value& body) -> const Value& { return body["gameInfo"]; },
         size_t(sample::kFeaturedLineCount)},
        // The sample's twelve comments and the sample traveller's three rated trips.
        {"/comment/query", "pageNo", Value::object({{"uid", "1001"}}), [](const Value& body) -> const Value& { return body; },
         15},
    };
    // The rows field is what the page would hold if the list were long enough; the check lowers it
    // to the list's length. Page 1 of 100 thus expects 45 featured lines but 15 comments. The
    // largest int64 is accepted as a page number, giving an empty page, but refused as a page
    // size.
    struct Case {
        std::string page, size;
        const char* code;
        size_t rows;
    } cases[] = {
        {"1", "100", "0000", 100},  // all of the list; capped below by its length
        {"2", "5", "0000", 5},
        {"9223372036854775807", "20", "0000", 0},
        {"9223372036854775807", "100", "0000", 0},
        // Past what an int64 holds is no count at all: refused, never wrapped or cut.
        {"99999999999999999999999", "1", "0001", 0},
        {"1e3", "20", "0001", 0},
        {"2", "5abc", "0001", 0},
        {" 2", "5", "0001", 0},
        {"4611686018427387905", "4", "0000", 0},
        {"0", "20", "0001", 0},
        {"-1", "20", "0001", 0},
        {"-9223372036854775808", "20", "0001", 0},
        {"1", "0", "0001", 0},
        {"1", "-5", "0001", 0},
        {"1", "9223372036854775807", "0001", 0},
    };
    for (const auto& l : lists)
        for (const auto& c : cases) {
            // Names the list and the case in any failure below, as the same assertions run for
            // every pairing.
            SCOPED_TRACE(std::string(l.path) + " page " + c.page + " of " + c.size);
            Value args = l.args;
            // Both counts are sent as text, which is what makes cases such as "1e3", "5abc" and "
            // 2" possible: the server has to take the whole string as a number or refuse it.
            args.set(l.pageKey, c.page);
            args.set("pageSize", c.size);
            Answer a = post(l.path, args);
            ASSERT_EQ(a.errCode(), c.code) << a.http.body;
            // A refused request has no rows to look at.
            if (std::string(c.code) != "0000") continue;
            ASSERT_TRUE(l.rows(a.body()).isArray()) << a.http.body;
            EXPECT_EQ(l.rows(a.body()).count(), std::min(c.rows, l.count)) << a.http.body;
            // Each row has to be a real record. A page with the right count but filled with nulls,
            // as reading beyond the list might give, fails here.
            for (const auto& row : l.rows(a.body()).items()) EXPECT_TRUE(row.isObject()) << a.http.body;
        }
}

TEST_F(SampleServerTest, WrongArgumentsGetAFailureEnvelope) {
    struct Case {
        const char* name;
        const char* path;
        std::optional<Value> args;
        // Sent in place of args when set, for text that is no JSON.
        std::optional<std::string> raw;
    };
    const std::vector<Case> cases = {
        {"no page", "/choice/getGameList", Value::object({{"pageSize", "20"}}), std::nullopt},
        {"page 0", "/choice/getGameList", Value::object({{"pageSize", "20"}, {"pageNO", "0"}}), std::nullopt},
        {"plainText not JSON", "/choice/getGameList", std::nullopt, std::string("{pageNO")},
        {"offer without guide", "/city/guide/lijiyuding", std::nullopt, std::nullopt},
        {"comments without uid", "/comment/query?agent=ABC", Value::object({{"pageNo", "1"}}), std::nullopt},
    };
    for (const auto& c : cases) {
        // No cookie is sent. These calls are open to anyone, so the answer concerns the arguments
        // and not a missing session.
        Answer a = post(c.path, c.args, {}, c.raw);
        // A failed call is still an HTTP 200; the failure is told by "errCode" in the envelope.
        EXPECT_EQ(a.http.status, 200) << c.name;
        EXPECT_EQ(a.errCode(), "0001") << c.name;
        EXPECT_EQ(a.json["msg"], Value("参数错误")) << c.name;
    }
}

TEST_F(SampleServerTest, DestinationsListCitiesAndTheSearchNarrowsThem) {
    Answer all = post("/city/getAll");
    ASSERT_EQ(all.errCode(), "0000");
    const Value& cities = all.body();
    ASSERT_GE(cities.count(), 5u);
    std::set<std::string> names;
    for (const auto& c : cities.items()) {
        names.insert(c["area_en"].stringValue());
        for (const char* key : {"area_id", "area_name", "area_img", "country", "hotNum", "area_timezone"})
            EXPECT_FALSE(c[key].stringValue().empty()) << key << " " << c.toJson();
    }
    for (const char* city : {"Tokyo", "Osaka", "Kyoto", "Bangkok", "Paris"}) EXPECT_TRUE(names.count(city)) << city;

    Answer japan = post("/city/search/Result?country_id=1&zou_id=1");
    ASSERT_EQ(japan.errCode(), "0000");
    const Value& found = japan.body()["countrys"];
    // The exact count and the country check work together: the count catches a city left out, and
    // the loop catches one that belongs elsewhere.
    EXPECT_EQ(found.count(), 3u);
    for (const auto& c : found.items()) EXPECT_EQ(c["country"], Value("日本"));

    Answer one = post("/area/getArea?area_id=" + cities[0]["area_id"].stringValue());
    ASSERT_EQ(one.errCode(), "0000");
    // Looking a city up by its id must give the same record as the full list, field for field, so
    // the two calls cannot drift apart.
    EXPECT_EQ(one.body(), cities[0]);
}

TEST_F(SampleServerTest, GuideOfferHoldsTheGuideAndPricedServices) {
    Answer a = post("/city/guide/lijiyuding?guide_id=1001");
    ASSERT_EQ(a.errCode(), "0000");
    const Value& guide = a.body()["guide"];
    EXPECT_EQ(guide["uid"], Value("1001"));
    for (const char* key : {"hx_id", "realName", "icon", "area_id", "area_city", "area_country", "back_order"})
        EXPECT_FALSE(guide[key].stringValue().empty()) << key;
    const Value& services = a.body()["services"];
    ASSERT_GE(services.count(), 1u);
    for (const auto& s : services.items()) {
        // The service fields are in capitals, unlike the guide's. As with the featured lines, the
        // price is JSON text that needs its own parse.
        auto price = Value::parse(s["PRICE"].stringValue());
        ASSERT_TRUE(price.has_value()) << s.toJson();
        EXPECT_GT((*price)["price"][0].doubleValue(), 0) << s.toJson();
        EXPECT_GT(s["SERVICE_TYPE"].intValue(), 0) << s.toJson();
    }
    // A guide id that is given but unknown gets a code of its own, 0201. Leaving the id out is an
    // argument error, 0001.
    EXPECT_EQ(post("/city/guide/lijiyuding?guide_id=9999").errCode(), "0201");
}

TEST_F(SampleServerTest, FavouriteGuideShowsInTheNextLogIn) {
    std::string cookie = signIn();
    // The "add" argument carries the direction: "1" adds the guide and "-1" removes it.
    Answer add = post("/collect/add?agent=ABC", Value::object({{"add", "1"}, {"guide_id", "1003"}}), cookie);
    ASSERT_EQ(add.errCode(), "0000");
    Answer again = post("/login?agent=ABC", loginArgs("123456", "plain"));
    // The sample traveller starts with guide 1002 as a favourite, so adding 1003 gives
    // "1002,1003", joined with a comma in the order added.
    EXPECT_EQ(again.body()["user"]["user_collect"], Value("1002,1003"));
    // This uses the first session's cookie although a second log-in came in between. The answer is
    // not checked here, but the removal shows in the next log-in, so the earlier session must
    // still be alive.
    post("/collect/add?agent=ABC", Value::object({{"add", "-1"}, {"guide_id", "1002"}}), cookie);
    again = post("/login?agent=ABC", loginArgs("123456", "plain"));
    EXPECT_EQ(again.body()["user"]["user_collect"], Value("1003"));
}

TEST_F(SampleServerTest, RegistrationRunsInOneSessionAndTheNewAccountCanLogIn) {
    const Value phone = Value::object({{"phoneType", "86"}, {"phone", "13700000000"}});
    // Without a code request the later steps have nothing to check.
    EXPECT_EQ(post("/regist/registpwd?agent=ABC", Value::object({{"pwd", "abc123"}})).errCode(), "0106");
    // A phone that already has an account is turned away at the first step, before any code is
    // checked.
    EXPECT_EQ(post("/regist/getCode?agent=ABC",
                   Value::object({{"phoneType", "86"}, {"phone", sample::kTravellerPhone}}))
                  .errCode(),
              "0104");

    Answer code = post("/regist/getCode?agent=ABC", phone);
    ASSERT_EQ(code.errCode(), "0000");
    // The code request opens the session that ties the steps together. Without this cookie the
    // server could not tell whose code or password it is given, and the password step would answer
    // 0106 as above.
    std::string cookie = code.http.header("Set-Cookie");
    ASSERT_EQ(cookie.rfind("SESSIONID=", 0), 0u);
    Value check = phone;
    check.set("invite_code", "");
    check.set("code", "9999");
    // A wrong code is refused without ending the registration: the right one is accepted next in
    // the same session.
    EXPECT_EQ(post("/regist/15/validCode?agent=ABC", check, cookie).errCode(), "0105");
    check.set("code", sample::kSmsCode);
    EXPECT_EQ(post("/regist/15/validCode?agent=ABC", check, cookie).errCode(), "0000");
    // A password that is too weak leaves the session usable too. "abc" gets 0110, and "abc123"
    // then completes the registration.
    EXPECT_EQ(post("/regist/registpwd?agent=ABC", Value::object({{"pwd", "abc"}}), cookie).errCode(), "0110");
    EXPECT_EQ(post("/regist/registpwd?agent=ABC", Value::object({{"pwd", "abc123"}, {"invite_code", ""}}), cookie)
                  .errCode(),
              "0000");

    Answer login = post("/login?agent=ABC", loginArgs("abc123", "plain", "13700000000"));
    ASSERT_EQ(login.errCode(), "0000");
    EXPECT_EQ(login.body()["user"]["user_id"], Value("13700000000"));
    // The new account gets its own uid; sharing the traveller's would mix up the two accounts'
    // data.
    EXPECT_NE(login.body()["user"]["uid"], Value(sample::kTravellerUid));
}

TEST_F(SampleServerTest, RedemptionCodeWorksOnceAndTheCouponJoinsTheList) {
    std::string cookie = signIn();
    struct Case {
        const char* code;
        const char* errCode;
    };
    // The order of the cases matters. The first use of the code succeeds, and the same code then
    // gets 0302, already used. Blank text and an unknown code both get 0301.
    for (const Case& c : {Case{"YTTX2024", "0000"}, Case{"YTTX2024", "0302"}, Case{"   ", "0301"},
                          Case{"NOPE", "0301"}}) {
        Answer a = post("/ticket/activte", Value::object({{"ticket_pwd", c.code}}), cookie);
        EXPECT_EQ(a.errCode(), c.errCode) << c.code;
        EXPECT_FALSE(a.json["msg"].stringValue().empty()) << c.code;
    }
    // The coupon page belongs to an account, so it needs that account's cookie as well as the uid
    // in the address.
    HttpResponse list = get(std::string("/ticket/jsp/all?uid=") + sample::kTravellerUid, cookie);
    EXPECT_NE(list.body.find("兑换券立减100元"), std::string::npos);

    // Nothing was said through the messaging service yet: nothing to sync.
    Answer history = post("/hx/hisMessage", std::nullopt, cookie);
    ASSERT_EQ(history.errCode(), "0000");
    for (const char* key : {"accept_msg", "send_msg"}) {
        // With no messages, both lists must still be present as empty arrays; a missing key or a
        // null would fail the first check.
        EXPECT_TRUE(history.body()[key].isArray()) << key;
        EXPECT_EQ(history.body()[key].count(), 0u) << key;
    }
}

TEST_F(SampleServerTest, UnknownPathAnswers0404) {
    // The second path carries a query string, so an unknown path has to be recognised without it.
    // No session is sent, and the answer is still 0404 and not 0107.
    for (const char* path : {"/no/such/path", "/order15/nothing?agent=ABC"}) {
        Answer a = post(path, Value::object());
        EXPECT_EQ(a.http.status, 200) << path;
        EXPECT_EQ(a.errCode(), "0404") << path;
        EXPECT_EQ(a.json["msg"], Value("接口不存在")) << path;
    }
}

TEST_F(SampleServerTest, PicturesOfTheSampleDataDecode) {
    Answer lines = post("/choice/getGameList", Value::object({{"pageSize", "20"}, {"pageNO", "1"}}));
    ASSERT_EQ(lines.errCode(), "0000");
    const Value& line = lines.body()["gameInfo"][0];
    for (const char* key : {"coverIMG", "userIcon"}) {
        HttpResponse pic = get(line[key].stringValue());
        ASSERT_EQ(pic.status, 200) << key;
        EXPECT_EQ(pic.header("Content-Type"), "image/jpeg") << key;
        // Decoding the bytes proves more than the status and type do: a text or a cut-off file
        // sent as "image/jpeg" would pass the checks above.
        auto image = plat::decodeImage(pic.body);
        ASSERT_NE(image, nullptr) << key;
        EXPECT_GT(image->pixelWidth(), 0) << key;
    }
    HttpResponse png = get("/pic/icons/sample.png");
    ASSERT_EQ(png.status, 200);
    auto image = plat::decodeImage(png.body);
    ASSERT_NE(image, nullptr);
    // The format is read from the bytes themselves, so a JPEG under a .png name would fail.
    EXPECT_EQ(plat::sniffImageFormat(reinterpret_cast<const uint8_t*>(png.body.data()), png.body.size()),
              plat::ImageFormat::Png);
    // A missing picture is a real HTTP 404, unlike an unknown call, which answers 200 with 0404 in
    // its envelope.
    EXPECT_EQ(get("/pic/line/2001.gif").status, 404);
}

TEST_F(SampleServerTest, UploadedAvatarIsServedBackAtItsNewAddress) {
    std::string cookie = signIn();
    auto jpeg = plat::encodeJpeg(*plat::Image::solid(8, 8, 200, 10, 10), 0.5);
    ASSERT_TRUE(jpeg.has_value());

    // Built by hand because post() sends URL-encoded forms, while an upload is multipart.
    HttpRequest req;
    req.method = "POST";
    req.url = "http://" + server.hostPort() + "/fs/upload?agent=ABC";
    req.timeoutSeconds = testsupport::kServerWait;
    // The boundary named here has to be the one given to multipartBody below, or the server cannot
    // split the body into parts.
    req.headers = {{"Content-Type", "multipart/form-data; charset=utf-8; boundary=0xKhTmLbOuNdArY"},
                   {"Cookie", cookie + ";device_id=1;clinetid=I;phone=13800000000;"}};
    // The name "file1" occurs twice: first as a text field, then as the part with the picture's
    // bytes. A reader that took the first match would store the text "file1" as the picture.
    req.body = plat::multipartBody({{"id", "I", "", "", false},
                                    {"file1", "file1", "", "", false},
                                    {"suffix1", "jpg", "", "", false},
                                    {"file1", std::string(jpeg->begin(), jpeg->end()), "file",
                                     "application/octet-stream", true}},
                                   "0xKhTmLbOuNdArY");
    auto uploaded = Value::parse(HttpClient::sendSync(req).body).value_or(Value());
    ASSERT_EQ(uploaded["errCode"], Value("0000")) << uploaded.toJson();
    // The uploaded file's address comes back under the name it was sent as. The account still has
    // its old avatar until the next call sets the new one.
    std::string stored = uploaded["respBody"]["file1"].stringValue();
    ASSERT_FALSE(stored.empty());

    Answer icon = post("/personal/upicon", Value::object({{"icon_url", stored}}), cookie);
    ASSERT_EQ(icon.errCode(), "0000");
    HttpResponse back = get(icon.body()["icon"].stringValue());
    ASSERT_EQ(back.status, 200);
    // The bytes must come back exactly as sent; a server that encoded the picture again would
    // fail.
    EXPECT_EQ(back.body, std::string(jpeg->begin(), jpeg->end()));
    // The new avatar has to be kept with the account, so a fresh log-in gives the same address.
    EXPECT_EQ(post("/login?agent=ABC", loginArgs("123456", "plain")).body()["user"]["icon"], icon.body()["icon"]);
}

TEST_F(SampleServerTest, ServerPagesAreHtmlWhoseTapsCallTheBridge) {
    const std::string session = signIn();
    struct Case {
        std::string path;
        const char* command;
    };
    const std::vector<Case> cases = {
        {"/pages/wap/page/app/filtrate.jsp?jx=1", "data-cmd=\"submitSearch\""},
        {"/pages/wap/page/app/filtrate.jsp?jx=0", "data-cmd=\"travelSearch\""},
        {"/city/jsp/detail?area_id=101", "data-cmd=\"goToNext\""},
        {"/city/jsp/guide/detail?guide_id=1001", "data-cmd=\"goToComments\""},
        {"/choice/homePage?gameID=2001&accID=1001", "data-cmd=\"goToChat\""},
        {std::string("/Collect15/serverList?uid=") + sample::kTravellerUid + "&tabIndex=0", "data-cmd=\"toGame\""},
        {std::string("/integral/integralQueryCom?userId=") + sample::kTravellerUid, "data-cmd=\"addComment\""},
    };
    for (const auto& c : cases) {
        HttpResponse r = get(c.path, session);
        EXPECT_EQ(r.status, 200) << c.path;
        EXPECT_EQ(r.header("Content-Type").rfind("text/html", 0), 0u) << c.path;
        // Each page must offer the tap that belongs to it. The check after it looks for the shared
        // script that turns such a tap into an address the application can catch.
        EXPECT_NE(r.body.find(c.command), std::string::npos) << c.path;
        // The page's script makes the call.
        EXPECT_NE(r.body.find("'objc://' + command + '?/?'"), std::string::npos) << c.path;
    }
    HttpResponse rules = get("/ticket/jsp/rule");
    EXPECT_EQ(rules.status, 200);
    EXPECT_NE(rules.body.find("使用规则"), std::string::npos);
    auto weather = Value::parse(get("/area/getWeather?area_en=ChiangMai").body).value_or(Value());
    const Value& entry = weather["HeWeather data service 3.0"][0];
    EXPECT_EQ(entry["status"], Value("ok"));
    // The forecast has to cover seven days, with one entry for each.
    EXPECT_EQ(entry["daily_forecast"].count(), 7u);
}

TEST_F(SampleServerTest, APageRepeatsItsTitleOnlyWhereTheScreensBarDoesNotReadIt) {
    const std::string uid = sample::kTravellerUid;
    const std::string session = signIn();
    struct Case {
        std::string path;
        bool heading;
    };
    const std::vector<Case> cases = {
        {"/ticket/jsp/all?uid=" + uid, false},      // bar "我的优惠券"
        {"/ticket/jsp/rule", false},                // bar "使用规则"
        {"/Collect15/serverList?uid=" + uid + "&tabIndex=0", false},
        {"/personal/queryOrderList?uid=" + uid, false},
        {"/city/jsp/guide/tadeziliao?guide_id=1001", false},
        {"/city/jsp/detail?area_id=101", true},     // bar "城市详情", heading the city
        {"/city/jsp/guide/detail?guide_id=1001", true},  // the bar has no title
        {"/h5/activity/1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HttpResponse r = get(c.path, session);
        ASSERT_EQ(r.status, 200);
        // Compared in both directions: a heading that repeats the bar's title fails just as a
        // missing one does.
        EXPECT_EQ(r.body.find("<h1>") != std::string::npos, c.heading);
    }
    // Under the activity page's clear bar lies a band, not the first line of text.
    const std::string activity = get("/h5/activity/1").body;
    // If the band is missing, find gives npos, the largest size_t, and the comparison fails as it
    // should. The heading itself was confirmed for this page by the loop above.
    EXPECT_LT(activity.find("class=\"band\""), activity.find("<h1>"));
}

TEST_F(SampleServerTest, OrderRowsWriteTheTripsFirstDayAsADate) {
    const std::string list = get(std::string("/personal/queryOrderList?uid=") + sample::kTravellerUid, signIn()).body;
    // Matches eight digits and a space right after a tag, such as ">20270203 ", which is how a day
    // looks when it has not been turned into 2027-02-03.
    const std::regex raw(">\\d{8} ");
    EXPECT_FALSE(std::regex_search(list, raw));
    EXPECT_TRUE(std::regex_search(list, std::regex("\\d{4}-\\d{2}-\\d{2}将开始的旅行")));
}

// Counted from the day the server runs: the finished tab's trips are over
// (gone, the refunded one aside), those to pay and under way still to come,
// for the traveller and the guide.
TEST_F(SampleServerTest, FinishedTripsLieInThePastAndTheOthersAhead) {
    // Written with four, two and two digits, the dates sort as text in calendar order, so plain
    // string comparison is enough below: "2027-02-03" comes before "2027-11-01".
    const std::string today = plat::formatDate(plat::currentDate(), "yyyy-MM-dd");
    const std::regex coming("(\\d{4}-\\d{2}-\\d{2})将开始的旅行"), gone("(\\d{4}-\\d{2}-\\d{2})去过的旅程");
    const std::string traveller = signIn(), guide = signIn(sample::kGuidePhone);
    for (const auto& [base, session] : {std::pair{std::string("/personal/queryOrderList?uid=") + sample::kTravellerUid, traveller},
                                        std::pair{std::string("/Guide15/queryServerOrder?uid=1001"), guide}}) {
        for (int tab = 0; tab < 3; ++tab) {
            SCOPED_TRACE(base + " tab " + std::to_string(tab));
            // Kept in a variable because the regex iterators below point into the text and must
            // not outlive it.
            const std::string list = get(base + "&tabIndex=" + std::to_string(tab), session).body;
            // Counts the dated rows of both wordings together.
            int rows = 0;
            for (std::sregex_iterator it(list.begin(), list.end(), coming), end; it != end; ++it, ++rows) {
                // Trips to come may not appear in tab 2, the finished one, and past trips may
                // appear nowhere else. Both date comparisons are strict, so a trip dated today
                // fails in either place.
                EXPECT_NE(tab, 2);
                EXPECT_GT((*it)[1].str(), today);
            }
            for (std::sregex_iterator it(list.begin(), list.end(), gone), end; it != end; ++it, ++rows) {
                EXPECT_EQ(tab, 2);
                EXPECT_LT((*it)[1].str(), today);
            }
            // Without a dated row the two loops check nothing, so an empty tab must not pass.
            EXPECT_GT(rows, 0);
        }
    }
}

TEST(SampleServerPortTest, TheConfiguredPortIsKeptAcrossStartsAndATakenOneFallsBack) {
    using Policy = sample::SampleServer::PortPolicy;
    int port = 0;
    {
        // Started without a port, the server takes a free one. It is gone at the end of the block,
        // which frees the number for run1.
        sample::SampleServer probe;  // a port free a moment ago
        port = probe.port();
    }
    std::string cachedPicture;
    {
        sample::SampleServer run1(port, Policy::ElseAny);
        EXPECT_EQ(run1.port(), port);
        EXPECT_FALSE(run1.tookOtherPort());
        // While it runs, a second program finds the port taken and uses another.
        sample::SampleServer other(port, Policy::ElseAny);
        // With ElseAny a taken port is no error: the server runs on another one and reports that
        // through tookOtherPort().
        EXPECT_TRUE(other.tookOtherPort());
        EXPECT_NE(other.port(), port);
        EXPECT_GT(other.port(), 0);
        // Noted while the first run is alive, then loaded from the second one. An address stored
        // by an earlier run stays good as long as the port is the same.
        cachedPicture = "http://" + run1.hostPort() + "/pic/banner1.jpg";
    }
    // The next start answers at the same addresses: what an earlier run kept still loads.
    sample::SampleServer run2(port, Policy::ElseAny);
    EXPECT_EQ(run2.port(), port);
    EXPECT_FALSE(run2.tookOtherPort());
    HttpRequest req;
    req.url = cachedPicture;
    req.timeoutSeconds = 5;
    auto res = HttpClient::sendSync(req);
    // What matters here is that something answers at the old address; the status is not looked at.
    EXPECT_FALSE(res.transportError);
}

TEST(SampleServerPortTest, PortOfTheConfiguredAddress) {
    // Zero stands for "no port to use" and covers a missing, empty, zero or malformed port as well
    // as a host that is not this machine. 65535 is the last port accepted and 65536 is refused.
    // 99999999999 does not fit a 32-bit int, so it must be refused and not cut down to something
    // in range.
    const std::vector<std::pair<std::string, int>> cases = {
        {"127.0.0.1:8095", 8095},
        {"localhost:8095", 8095},
        {"http://127.0.0.1:8095/", 8095},
        {"127.0.0.1:65535", 65535},
        {"127.0.0.1", 0},
        {"127.0.0.1:", 0},
        {"127.0.0.1:0", 0},
        {"127.0.0.1:65536", 0},
        {"127.0.0.1:80a", 0},
        {"127.0.0.1:-1", 0},
        {"127.0.0.1:99999999999", 0},
        {"example.com:8095", 0},  // not ours to take
        {"10.0.0.2:8095", 0},
        {"", 0},
    };
    for (const auto& [url, port] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(sample::SampleServer::loopbackPort(url), port);
    }
}

TEST(SampleServerPortTest, TakenPortIsRefusedAndStopIsRepeatable) {
    sample::SampleServer first;
    EXPECT_GT(first.port(), 0);
    EXPECT_EQ(first.hostPort(), "127.0.0.1:" + std::to_string(first.port()));
    // With no policy given, a taken port throws, in contrast to ElseAny, which moves on to
    // another.
    EXPECT_THROW(sample::SampleServer second(first.port()), std::runtime_error);
    first.stop();
    // A second stop must do nothing harmful, and the destructor still runs after both.
    first.stop();
    HttpRequest req;
    req.url = "http://" + first.hostPort() + "/city/getAll";
    req.timeoutSeconds = 5;
    // The address can still be read after the stop, but nothing listens there, so the request
    // fails at the connection and not with an HTTP status.
    EXPECT_TRUE(HttpClient::sendSync(req).transportError);
}

}  // namespace

namespace {

// The world is set up on the server's thread: a request made at once waits
// for it, and a server stopped before its accept loop runs still ends.
TEST(SampleServerPortTest, AnswersAtOnceAndStopsBeforeItsLoopRuns) {
    {
        sample::SampleServer server;
        HttpRequest req;
        req.url = "http://" + server.hostPort() + "/city/getAll";
        req.timeoutSeconds = testsupport::kServerWait;
        // Sent straight after the constructor with no pause, so the request can arrive while the
        // sample data is still being set up.
        auto r = HttpClient::sendSync(req);
        EXPECT_EQ(r.status, 200);
        EXPECT_NE(r.body.find("respBody"), std::string::npos);
    }
    // Whether the stop comes before the accept loop depends on thread timing, so it is tried
    // twenty times. A fault here would show as a test that hangs, not as a failed expectation.
    for (int i = 0; i < 20; ++i) sample::SampleServer quick;  // each one's destructor must return
}

}  // namespace

// An account's own lists and the paths that read or write for the account the
// address or form names answer that account's own session alone: without a
// session, or with another account's, they answer as for a lapsed session.
TEST_F(SampleServerTest, AccountPathsAnswerOnlyTheNamedAccountsOwnSession) {
    // Two live sessions on one server, so each can serve as the stranger for the other's account.
    const std::string traveller = signIn(), guide = signIn(sample::kGuidePhone);
    const std::string t = sample::kTravellerUid;
    struct Case {
        std::string path;
        std::optional<Value> form;  // a POST of these arguments; none: a page
        bool guides;                // the account named is the guide's
    };
    // This page takes its arguments as JSON in the address. Braces and quotes cannot stand there
    // as they are, so the text is percent-encoded when the path is put together.
    const std::string choosing = Value::object({{"payUid", t}, {"money", "100"}}).toJson();
    const std::vector<Case> cases = {
        {"/personal/queryOrderList?uid=" + t, std::nullopt, false},
        {"/Guide15/queryServerOrder?uid=1001&tabIndex=1", std::nullopt, true},
        {"/ticket/jsp/all?uid=" + t, std::nullopt, false},
        {"/ticket/jsp/enable?plainText=" + plat::percentEncode(choosing), std::nullopt, false},
        {"/Collect15/serverList?uid=" + t + "&tabIndex=1", std::nullopt, false},
        {"/integral/integralQueryCom?userId=" + t, std::nullopt, false},
        {"/enjoy/getCollection", Value::object({{"userID", t}}), false},
        {"/choice/collectGame", Value::object({{"userID", t}, {"gameID", "2001"}, {"status", "0"}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string owner = c.guides ? guide : traveller, other = c.guides ? traveller : guide;
        // An empty session stands for not being signed in; the other is a live one that belongs to
        // the wrong account.
        for (const std::string& session : {std::string(), other}) {
            const HttpResponse r = c.form ? post(c.path, c.form, session).http : get(c.path, session);
            // Refused pages answer with the JSON envelope too, not with HTML, so one check serves
            // both pages and posts.
            EXPECT_EQ(Value::parse(r.body).value_or(Value())["errCode"], "0107") << (session.empty() ? "none" : "other");
        }
        // The owner's request differs from the refused ones by its cookie alone. Its success shows
        // that the 0107 came from the session and not from a faulty path or argument.
        const HttpResponse mine = c.form ? post(c.path, c.form, owner).http : get(c.path, owner);
        ASSERT_EQ(mine.status, 200);
        if (c.form)
            EXPECT_EQ(Value::parse(mine.body).value_or(Value())["errCode"], "0000");
        else
            EXPECT_EQ(mine.header("Content-Type").rfind("text/html", 0), 0u);
    }
    // The owner's list is the owner's: the guide's orders from the guide's side.
    const std::string served = get("/Guide15/queryServerOrder?uid=1001&tabIndex=1", guide).body;
    EXPECT_NE(served.find("订单 "), std::string::npos) << "the sample traveller's paid order";
    // This text is the page's notice for an empty list, so it must not stand beside the order
    // found above.
    EXPECT_EQ(served.find("暂无订单"), std::string::npos);
}

// Paging and filter counts are read as every count is: digits, or left out
// for the list's own default; anything else is refused, never read in part.
// An activity's number in its address and a profile's birth day are read as
// every count and day is: no number wrapped or read from its digits alone,
// no day the calendar lacks.
TEST_F(SampleServerTest, AnActivitysNumberAndABirthDayAreReadStrictly) {
    // Shows that activity 1 exists and what its page says, so the loop can tell when a bad number
    // was read as 1.
    EXPECT_NE(get("/h5/activity/1").body.find("夏日东京特惠"), std::string::npos);
    // Most of these turn into 1 if read carelessly: 4294967297 is 2^32 + 1 and
    // 18446744073709551617 is 2^64 + 1, which wrap to 1 in 32 and 64 bits. "1abc" and "1.0" begin
    // with 1, and "%201" is a space and a 1 once decoded. Zero is a clean number, but no activity
    // has it.
    for (const char* n : {"4294967297", "18446744073709551617", "1abc", "+1", "%201", "1.0", "0"}) {
        SCOPED_TRACE(n);
        const std::string body = get(std::string("/h5/activity/") + n).body;
        EXPECT_NE(body.find("活动已结束"), std::string::npos);
        EXPECT_EQ(body.find("夏日东京特惠"), std::string::npos);
    }
    const std::string cookie = signIn();
    // Two kinds of fault: days the calendar lacks (30 February, month 13, month 0) and real days
    // in the wrong form (no padding, no hyphens, a space at the end).
    for (const char* day : {"2027-02-30", "2027-2-3", "20270203", "2027-02-03 ", "1990-13-01", "1990-00-10"}) {
        SCOPED_TRACE(day);
        EXPECT_EQ(post("/personal/userDataUpdate", Value::object({{"birthDate", day}}), cookie).errCode(), "0001");
    }
    // 1988 is a leap year, so 29 February is a real day; a check that gave February 28 days
    // throughout would refuse it.
    EXPECT_EQ(post("/personal/userDataUpdate", Value::object({{"birthDate", "1988-02-29"}}), cookie).errCode(), "0000");
}

TEST_F(SampleServerTest, PagingAndFilterCountsAreDigitsOrLeftOut) {
    const std::string cookie = signIn();
    struct Case {
        const char* path;
        // The values vary in type as well as in content: most counts are texts, some are JSON
        // numbers, and one is a boolean. A key left out, or an empty "day", means the default,
        // while true or a negative number is refused.
        Value args;
        const char* code;
    } cases[] = {
        {"/order/list", Value::object({{"type", "4"}, {"pageNo", "1"}, {"pageSize", "10"}}), "0000"},
        {"/order/list", Value::object({{"type", "4"}}), "0000"},
        {"/order/list", Value::object({{"type", "4"}, {"pageNo", "1e1"}, {"pageSize", "10"}}), "0001"},
        {"/order/list", Value::object({{"type", "4"}, {"pageNo", "1"}, {"pageSize", "10abc"}}), "0001"},
        {"/order/willgo/list", Value::object({{"pageNo", "1.5"}, {"pageSize", "10"}}), "0001"},
        {"/comment/mycom", Value::object({{"pageNo", "1"}, {"pageSize", "10"}}), "0000"},
        {"/comment/mycom", Value::object({{"pageNo", "1"}, {"pageSize", " 10"}}), "0001"},
        {"/comment/mycom", Value::object({{"pageNo", true}, {"pageSize", "10"}}), "0001"},
        {"/choice/getScreenList", Value::object({{"day", "1"}}), "0000"},
        {"/choice/getScreenList", Value::object({{"day", ""}}), "0000"},
        {"/choice/getScreenList", Value::object({{"day", "1天"}}), "0001"},
        // The first generation's page sizes: 1 to 100, refused rather than brought into range.
        {"/order/list", Value::object({{"type", "4"}, {"pageNo", "1"}, {"pageSize", "100"}}), "0000"},
        {"/order/list", Value::object({{"type", "4"}, {"pageNo", "1"}, {"pageSize", "0"}}), "0001"},
        {"/order/list", Value::object({{"type", "4"}, {"pageNo", "1"}, {"pageSize", int64_t(-5)}}), "0001"},
        {"/order/list", Value::object({{"type", "4"}, {"pageNo", "1"}, {"pageSize", "101"}}), "0001"},
        {"/order/list", Value::object({{"type", "4"}, {"pageNo", "1"}, {"pageSize", "1000000000000000000"}}), "0001"},
        {"/order/list", Value::object({{"type", "4"}, {"pageNo", "0"}, {"pageSize", "10"}}), "0001"},
        {"/order/willgo/list", Value::object({{"pageNo", int64_t(-1)}, {"pageSize", "10"}}), "0001"},
        {"/order/guide/list", Value::object({{"pageNo", "1"}, {"pageSize", "0"}}), "0001"},
        {"/seline/list", Value::object({{"type", "1"}, {"pageNo", "1"}, {"pageSize", int64_t(1000000000000000000)}}), "0001"},
    };
    for (const auto& c : cases) {
        // The arguments are part of the trace because many cases share a path.
        SCOPED_TRACE(std::string(c.path) + " " + c.args.toJson());
        const Answer a = post(c.path, c.args, cookie);
        EXPECT_EQ(a.errCode(), c.code) << a.http.body;
    }
}
