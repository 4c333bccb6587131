// Multipart bodies a part cannot bend: each body has a boundary of its own
// that appears in no part, and names and file names are escaped as browsers
// escape them, so the server receives exactly the fields sent.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "earlier/net/Http.h"
#include "earlier/net/HttpExecute.h"
#include "net/RQHttpKit.h"
#include "platform/http/HttpClient.h"
#include "support/AppFixture.h"
#include "HttpServer.h"

using namespace plat;

namespace {

// A file made to end its part early and add a field of its own, under the
// boundaries the bodies used to be written with.
std::string smuggling(const std::string& boundary) {
    // With the right boundary this text ends the current part, opens a part named smuggled whose
    // body is YES, and closes the whole body. A parser working with that boundary would report the
    // extra field, which is why the tests below look for a part called smuggled.
    return "JPEG\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"smuggled\"\r\n\r\nYES\r\n--" +
           boundary + "--\r\n";
}

struct Field {
    std::string name, fileName, body;
    // Comparison covers the name, the file name and the full body. The content type is not held
    // here, so tests that care about it check it on the recorded part itself.
    bool operator==(const Field&) const = default;
};
// The test framework prints failing fields through this operator. The body is given by its length
// because bodies here may hold NUL bytes and line breaks.
std::ostream& operator<<(std::ostream& os, const Field& f) {
    return os << "{" << f.name << " | " << f.fileName << " | " << f.body.size() << " bytes}";
}

// Parts keep the order they had on the wire, so comparing the result with an expected list checks
// the count and the order as well as the contents.
std::vector<Field> received(const testsupport::RecordedRequest& r) {
    std::vector<Field> out;
    for (const auto& p : r.parts) out.push_back({p.name, p.fileName, p.body});
    return out;
}

TEST(MultipartEscaping, NamesAndTypesCannotAddParametersOrHeaderLines) {
    struct Case {
        const char* what;
        MultipartPart part;
        std::string head;  // the part's header lines as written
    };
    // The part's values are name, body, file name, type and the flag that adds the binary
    // transfer-encoding line. An empty file name writes no filename parameter, and an empty type
    // writes no Content-Type line. A percent sign is not escaped itself, so a name that already
    // holds %22 cannot be told from an escaped quote.
    const std::vector<Case> cases = {
        {"a plain field", {"uid", "1", "", "", false}, "Content-Disposition: form-data; name=\"uid\"\r\n"},
        {"a quote in the name", {"a\"; filename=\"x.sh", "1", "", "", false},
         "Content-Disposition: form-data; name=\"a%22; filename=%22x.sh\"\r\n"},
        {"a line break in the name", {"a\r\nX-Injected: 1", "1", "", "", false},
         "Content-Disposition: form-data; name=\"a%0D%0AX-Injected: 1\"\r\n"},
        {"a quote and a line break in the file name", {"file", "1", "p.jpg\"\r\nContent-Type: text/html", "image/jpeg", true},
         "Content-Disposition: form-data; name=\"file\"; filename=\"p.jpg%22%0D%0AContent-Type: text/html\"\r\n"
         "Content-Type: image/jpeg\r\nContent-Transfer-Encoding: binary\r\n"},
        {"a line break in the type", {"v", "1", "a.spx", "audio/ogg\r\nX-Injected: 1", false},
         "Content-Disposition: form-data; name=\"v\"; filename=\"a.spx\"\r\nContent-Type: audio/oggX-Injected: 1\r\n"},
        {"other bytes stay", {"名字 ;=%", "1", "", "", false}, "Content-Disposition: form-data; name=\"名字 ;=%\"\r\n"},
        {"a backslash ending the name", {"file\\", "1", "x.jpg", "", false},
         "Content-Disposition: form-data; name=\"file%5C\"; filename=\"x.jpg\"\r\n"},
        {"a backslash before a quote in the file name", {"file", "1", "a.jpg\\\"; filename=evil.php", "", false},
         "Content-Disposition: form-data; name=\"file\"; filename=\"a.jpg%5C%22; filename=evil.php\"\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixed boundary B lets the whole body be spelled out. For uid it is --B, the header
        // line, an empty line, the value 1, then --B-- and a final line break.
        EXPECT_EQ(multipartBody({c.part}, "B"), "--B\r\n" + c.head + "\r\n" + c.part.body + "\r\n--B--\r\n");
    }
}

// Receivers that read a backslash as an escape (the sample server's parser,
// as Python's email does) find exactly the names and file names written.
TEST(MultipartEscaping, ABackslashNeverEscapesTheClosingQuote) {
    struct Case {
        const char* what;
        std::string name, fileName;
    };
    const std::vector<Case> cases = {
        {"a name ending in a backslash", "file\\", "x.jpg"},
        {"a file name ending in a backslash", "file", "x\\"},
        {"a file name smuggling a parameter", "file", "a.jpg\\\"; filename=evil.php"},
        {"a name smuggling a file name", "f\\\"; filename=\"evil.php", ""},
        {"a Windows path", "file", "C:\\photos\\a.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A plain uid part follows the awkward one. If a backslash swallowed the closing quote,
        // the damage would show in the number of parts or in what is read for either of them.
        const std::string body = multipartBody({{c.name, "JPEG", c.fileName, "", true}, {"uid", "7", "", "", false}}, "B");
        auto parts = sample::HttpServer::parseMultipart("multipart/form-data; boundary=B", body);
        ASSERT_TRUE(parts);
        ASSERT_EQ(parts->size(), 2u);
        // The parser hands names back as they stand on the wire and does not undo the percent
        // escapes, so "file\" is expected as "file%5C".
        EXPECT_EQ((*parts)[0].name, multipartEscapedName(c.name));
        EXPECT_EQ((*parts)[0].fileName, multipartEscapedName(c.fileName));
        EXPECT_EQ((*parts)[0].body, "JPEG");
        EXPECT_EQ((*parts)[1].name, "uid");
        EXPECT_EQ((*parts)[1].body, "7");
    }
}

// Each round feeds the boundary just drawn back into the part, so the body, name and file name
// grow to hold all the earlier ones. A generator that repeated itself would fail at the set
// insertion, whose second value is false for a duplicate.
TEST(MultipartBoundary, EachBodyDrawsItsOwnThatNoPartHolds) {
    std::set<std::string> seen;
    std::vector<MultipartPart> parts = {{"file", "", "f", "", true}};
    for (int i = 0; i < 200; ++i) {
        const std::string b = multipartBoundary(parts);
        EXPECT_TRUE(seen.insert(b).second) << b;
        EXPECT_GE(b.size(), 40u);
        // Letters, digits and hyphens can stand in a Content-Type header without quotes.
        EXPECT_EQ(b.find_first_not_of("-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
                  std::string::npos);
        // The next part holds every boundary drawn so far.
        parts[0].body += smuggling(b);
        parts[0].name += b;
        parts[0].fileName += b;
    }
    // By now the part holds 200 boundaries, so this last draw is checked against the fullest body.
    const std::string b = multipartBoundary(parts);
    EXPECT_EQ(parts[0].body.find(b), std::string::npos);
    EXPECT_EQ(seen.count(b), 0u);
}

class MultipartUploads : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The base URL is set on the class and would outlive a test, so it is emptied both before
        // and after each one.
        earlier::HttpExecute::updateBaseUrl("");
        server->scriptJson("/up", Value::object({{"errCode", "0000"}}));
    }
    void TearDown() override {
        earlier::HttpExecute::updateBaseUrl("");
        AppFixture::TearDown();
    }
};

// What a screen hands the two stacks, and what the server must find: the
// same fields, no more, whatever the files hold and the names say.
TEST_F(MultipartUploads, TheServerReceivesExactlyTheFieldsSent) {
    const std::string oldKit = "0xKhTmLbOuNdArY", oldSecond = "Boundary+0xAbCdEfGbOuNdArY";
    struct Case {
        const char* what;
        std::vector<std::string> files, names;
        std::vector<std::pair<std::string, std::string>> form;
    };
    // File i is sent under name i, so names needs at least as many entries as files. The file that
    // starts with a NUL byte is built with an explicit length of 5, since otherwise the string
    // would end at that first byte and be empty.
    const std::vector<Case> cases = {
        {"a plain upload", {"jpeg1", "jpeg2"}, {"file1", "file2"}, {{"id", "I"}}},
        {"files holding the old boundaries", {smuggling(oldKit), smuggling(oldSecond)}, {"file1", "file2"}, {{"id", "I"}}},
        {"a file holding its own delimiter look-alikes", {"--\r\n--\r\n\r\n--", std::string("\0\r\n--", 5)},
         {"file1", "file2"}, {}},
        {"names with quotes and line breaks", {"x"}, {"f\"; name=\"smuggled"},
         {{"a\r\n\r\nsmuggled", "YES"}, {"b\"", "2"}}},
        {"names ending in a backslash", {"x", "y"}, {"f\\", "g\\\"; name=\"smuggled"}, {{"a\\", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Requests recorded for the previous case must go, or the check for exactly one request
        // would fail from the second case on.
        server->clear();
        Value args = Value::object();
        std::vector<Field> expected;
        for (const auto& [k, v] : c.form) {
            args.set(k, v);
        }
        // The kit writes the fields in the dictionary's order, then the files.
        for (const auto& [k, v] : args.members()) expected.push_back({multipartEscapedName(k), "", v.stringValue()});
        // The kit sends each file under the fixed file name "file", while form fields carry none.
        for (size_t i = 0; i < c.files.size(); ++i) expected.push_back({multipartEscapedName(c.names[i]), "file", c.files[i]});
        int answers = 0;
        auto target = std::make_shared<int>(0);
        // Both callbacks raise the same counter, so the test asks for exactly one answer of either
        // kind. They hold references to locals of this loop, so idle() has to see the request
        // through before the round ends.
        net::RQHttpKit::AsyncRequestApi("/up", c.files, c.names, args, target,
                                        [&](const Value&) { ++answers; }, [&](const Value&) { ++answers; }, nullptr);
        idle();
        EXPECT_EQ(answers, 1);
        auto got = server->requestsTo("/up");
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(received(got[0]), expected);
        // The escaped form of f"; name="smuggled is f%22; name=%22smuggled, one long name that
        // does not equal smuggled.
        EXPECT_FALSE(got[0].part("smuggled"));
        // No backslash reaches the wire where a receiver could take it for an escape.
        for (const auto& p : got[0].parts) EXPECT_EQ(p.name.find('\\'), std::string::npos) << p.name;
    }
}

TEST_F(MultipartUploads, TheSecondStackSendsExactlyItsFieldsToo) {
    const std::string oldSecond = "Boundary+0xAbCdEfGbOuNdArY";
    struct Case {
        const char* what;
        std::string file, name, suffix, mimeType;
        // Just the end of the file name is compared; what stands before the suffix is left to the
        // stack.
        std::string fileNameEnd, contentType;  // as the server reads them
    };
    const std::vector<Case> cases = {
        {"a plain file", "bytes", "doc", "bin", "", ".bin", "application/octet-stream"},
        {"a file holding the old boundary", smuggling(oldSecond), "doc", "bin", "", ".bin", "application/octet-stream"},
        {"a suffix with a quote", "x", "doc", "jpg\"; name=\"smuggled", "", ".jpg%22; name=%22smuggled",
         "application/octet-stream"},
        {"a suffix with a line break", "x", "doc", "jpg\r\nContent-Type: text/html", "",
         ".jpg%0D%0AContent-Type: text/html", "application/octet-stream"},
        {"a name with a quote", "x", "d\"oc", "bin", "", ".bin", "application/octet-stream"},
        {"a name ending in a backslash", "x", "doc\\", "bin", "", ".bin", "application/octet-stream"},
        {"a suffix ending in a backslash", "x", "doc", "jpg\\", "", ".jpg%5C", "application/octet-stream"},
        {"a voice type with a line break", "x", "voice", "spx", "audio/ogg\r\nX-Injected: 1", ".spx",
         "audio/oggX-Injected: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->clear();
        int successes = 0;
        // No failure callback is passed, so a failed request shows up as a success count of 0.
        auto ok = [&](const Value&) { ++successes; };
        const Value params = Value::object({{"uid", "7"}});
        // An empty type in the table selects the file upload, and a given type selects the voice
        // upload. Their arguments differ in order: the voice call takes the type before the
        // suffix.
        if (c.mimeType.empty())
            earlier::Http::postFilesData({c.file}, server->url("/up"), c.name, c.suffix, params, nullptr, ok, nullptr);
        else
            earlier::Http::postVoiceData({c.file}, server->url("/up"), c.name, c.mimeType, c.suffix, params, nullptr,
                                         ok, nullptr);
        idle();
        EXPECT_EQ(successes, 1);
        auto got = server->requestsTo("/up");
        ASSERT_EQ(got.size(), 1u);
        // Parameters go out ahead of the file, so part 0 is uid and part 1 is the upload.
        ASSERT_EQ(got[0].parts.size(), 2u);
        EXPECT_EQ(got[0].parts[0].name, "uid");
        EXPECT_EQ(got[0].parts[0].body, "7");
        const auto& file = got[0].parts[1];
        EXPECT_EQ(file.name, multipartEscapedName(c.name));
        EXPECT_TRUE(file.fileName.ends_with(c.fileNameEnd)) << file.fileName;
        // Line breaks in a type are removed rather than percent-escaped as they are in names:
        // audio/ogg, a line break and X-Injected: 1 join into audio/oggX-Injected: 1.
        EXPECT_EQ(file.contentType, c.contentType);
        EXPECT_EQ(file.body, c.file);
        EXPECT_FALSE(got[0].part("smuggled"));
        EXPECT_EQ(file.name.find('\\'), std::string::npos) << file.name;
        EXPECT_EQ(file.fileName.find('\\'), std::string::npos) << file.fileName;
    }
}

}  // namespace
