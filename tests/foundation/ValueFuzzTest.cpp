// A short seeded fuzz of JSON parsing: mutated answers, deep nesting, bytes
// that are not UTF-8 and numbers out of range. Bounded and repeatable: the
// seed and the count are fixed, so a failure names the case that made it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"

using plat::Value;

namespace {

const std::vector<std::string>& samples() {
    static const std::vector<std::string> s = {
        R"({"errCode":"0000","errMsg":"ok","respBody":{"list":[{"id":"1","name":"京都","price":"3380.00"}]}})",
        R"({"errCode":"0107","msg":"请重新登录"})",
        R"([1,-2,3.5e10,true,false,null,"\u4e2d\ud83d\ude00",{"a":[]},{}])",
        R"({"user":{"uid":"9","nickName":"旧","icon":"http://127.0.0.1/pic/a.jpg","tags":["a","b"]}})",
        R"("just text")",
        R"(12345678901234567890)",
    };
    return s;
}

const std::vector<std::string>& fragments() {
    static const std::vector<std::string> p = {
        "[", "]", "{", "}", ",", ":", "\"", "\\", "\\u", "\\ud800", "\\udc00", "null", "true", "-",
        "1e999999", "-1e-999999", "18446744073709551616", "-9223372036854775809", "0.", ".5", "1e",
        "\xff", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe4\xb8", std::string(1, '\0'), "\t", "/*x*/",
        std::string(600, '['), std::string(600, '{'), "{\"a\":" , std::string(3000, '9'),
    };
    return p;
}

std::string mutate(std::string s, std::mt19937& rng) {
    auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0; };
    int steps = 1 + int(pick(4));
    for (int i = 0; i < steps; ++i) {
        switch (pick(6)) {
            case 0:  // flip a byte
                if (!s.empty()) s[pick(s.size())] = char(pick(256));
                break;
            case 1:  // cut
                s.resize(pick(s.size() + 1));
                break;
            case 2:  // insert a fragment
                s.insert(pick(s.size() + 1), fragments()[pick(fragments().size())]);
                break;
            case 3: {  // drop a run
                size_t at = pick(s.size() + 1);
                s.erase(at, pick(8));
                break;
            }
            case 4: {  // wrap in deep nesting
                size_t depth = pick(1200);
                s = std::string(depth, '[') + s + std::string(pick(2) ? depth : pick(depth + 1), ']');
                break;
            }
            case 5: {  // repeat a run
                size_t at = pick(s.size() + 1);
                std::string run = s.substr(at, pick(16));
                for (size_t r = pick(50); r > 0; --r) s.insert(at, run);
                break;
            }
        }
    }
    return s;
}

}  // namespace

TEST(ValueFuzzTest, MutatedTextNeverCrashesAndWhatParsesRoundTrips) {
    std::mt19937 rng(20261213);
    int parsed = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string text = mutate(samples()[size_t(i) % samples().size()], rng);
        auto v = Value::parse(text);
        if (!v) continue;
        ++parsed;
        // What parses reads forgivingly, writes valid UTF-8 and reads back the same.
        (void)(*v)["errCode"].stringValue();
        (void)(*v)[size_t(3)]["a"].intValue();
        (void)v->description();
        std::string json = v->toJson();
        ASSERT_TRUE(plat::isValidUtf8(json)) << "case " << i;
        auto again = Value::parse(json);
        ASSERT_TRUE(again) << "case " << i << ": " << json.substr(0, 200);
        EXPECT_TRUE(*again == *v) << "case " << i;
        EXPECT_EQ(again->toJson(), json) << "case " << i;
    }
    // The mutations leave a fair share parsing, so both paths are exercised.
    EXPECT_GT(parsed, 200);
}

namespace {

// Same shape, same kinds, same numbers to the bit, same keys in the same order.
bool identical(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Value::Type::Null: return true;
        case Value::Type::Bool:
        case Value::Type::Int: return a.intValue() == b.intValue();
        case Value::Type::Double: {
            const double x = a.doubleValue(), y = b.doubleValue();
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        case Value::Type::String: return a.stringValue() == b.stringValue();
        case Value::Type::Array:
            if (a.count() != b.count()) return false;
            for (size_t i = 0; i < a.count(); ++i)
                if (!identical(a[i], b[i])) return false;
            return true;
        case Value::Type::Object:
            if (a.count() != b.count()) return false;
            for (size_t i = 0; i < a.count(); ++i)
                if (a.members()[i].first != b.members()[i].first ||
                    !identical(a.members()[i].second, b.members()[i].second))
                    return false;
            return true;
    }
    return false;
}

std::string shown(const std::string& text) {
    std::string out;
    for (unsigned char c : text.substr(0, 120)) {
        if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

void expectSameReading(const std::string& text, const std::string& label) {
    auto mine = Value::parse(text);
    auto theirs = plat::parseWithJsonLibrary(text);
    // The one intended difference: the library stops at a NUL byte between
    // tokens and takes what stood before it; such a text is refused here.
    if (theirs && !mine && text.find('\0') != std::string::npos) return;
    ASSERT_EQ(bool(mine), bool(theirs)) << label << ": " << shown(text);
    if (mine) EXPECT_TRUE(identical(*mine, *theirs)) << label << ": " << shown(text);
}

}  // namespace

// The answer parser against the general JSON library: both take or refuse the
// same texts and read the same values, on the edges of the grammar and on the
// mutated answers.
TEST(ValueFuzzTest, ParserAgreesWithTheJsonLibrary) {
    const std::vector<std::string> edges = {
        "", " ", "null", " true ", "false", "nul", "truex", "\xef\xbb\xbf{}", "\xef\xbb{}", "\xef", " \xef\xbb\xbf{}",
        "0", "-0", "-0.0", "01", "-", "-a", "1.", ".5", "1e", "1e+", "1E-2", "1.5e3", "2e308", "-2e308", "1e-400",
        "4.9e-324", "2.4e-324", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
        "-9223372036854775809", "18446744073709551615", "18446744073709551616", "0.1", "123456789012345678901234567890",
        "1.7976931348623157e308", "1.7976931348623159e308", "[1,]", "[,1]", "{\"a\":1,}", "{\"a\" 1}", "{1:2}",
        "{\"a\":1 \"b\":2}", "[1 2]", "[[[]]]", "{\"a\":{\"b\":[{}]}}", "[] []", "[]x", "\"\\u00e9\\u4E2D\"",
        "\"\\ud83d\\ude00\"", "\"\\ud83d\"", "\"\\ud83dx\"", "\"\\ude00\"", "\"\\ud83d\\u0041\"", "\"\\u12\"",
        "\"\\x\"", "\"\\/\\b\\f\\n\\r\\t\\\"\\\\\"", "\"\\u0000\"", std::string("\"a\0b\"", 5), std::string("[\0]", 3),
        "\"\x7f\"", "\"\x1f\"", "\"\xc2\x80\"", "\"\xc1\xbf\"", "\"\xdf\xbf\"", "\"\xe0\x9f\x80\"", "\"\xe0\xa0\x80\"",
        "\"\xed\x9f\xbf\"", "\"\xed\xa0\x80\"", "\"\xef\xbf\xbf\"", "\"\xf0\x8f\xbf\xbf\"", "\"\xf0\x90\x80\x80\"",
        "\"\xf4\x8f\xbf\xbf\"", "\"\xf4\x90\x80\x80\"", "\"\xf5\x80\x80\x80\"", "\"\xe4\xb8\"", "\"\x80\"", "\"abc",
        "\"\t\"", "[1,2,3]\n", "\r\n\t[ 1 , { \"k\" : \"v\" } ]", "{\"a\":1,\"a\":2,\"b\":3,\"a\":4}", "/*c*/1",
        "[-]", "[1e5,-1E+5,0e0,-0e-0]", "tru", "[true,false,null]",
    };
    EXPECT_FALSE(Value::parse(std::string("[1]\0garbage", 12)));
    EXPECT_FALSE(Value::parse(std::string("123\0", 4)));
    for (size_t i = 0; i < edges.size(); ++i) expectSameReading(edges[i], "edge " + std::to_string(i));
    expectSameReading(std::string(Value::kMaxDepth, '[') + std::string(Value::kMaxDepth, ']'), "at the depth limit");
    expectSameReading(std::string(Value::kMaxDepth + 1, '[') + std::string(Value::kMaxDepth + 1, ']'), "past it");
    for (const auto& s : samples()) expectSameReading(s, "sample");

    // Numbers on their own: integers at the edges of 64 bits, long mantissas,
    // exponents near overflow and underflow.
    std::mt19937 numbers(7);
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(numbers)); };
    const char* alphabet = "0123456789.eE+-";
    for (int i = 0; i < 20000; ++i) {
        std::string t = pick(3) == 0 ? "-" : "";
        if (pick(4) == 0) {
            for (int n = 1 + pick(6); n > 0; --n) t += alphabet[pick(15)];
        } else {
            t += char('1' + pick(9));
            for (int n = pick(22); n > 0; --n) t += char('0' + pick(10));
            if (pick(2)) {
                t += '.';
                for (int n = 1 + pick(20); n > 0; --n) t += char('0' + pick(10));
            }
            if (pick(2)) t += (pick(2) ? "e" : "E") + std::string(pick(2) ? "-" : "") + std::to_string(pick(700));
        }
        expectSameReading(t, "number " + std::to_string(i));
        expectSameReading("[" + t + "]", "number in a list " + std::to_string(i));
        if (HasFatalFailure()) return;
    }

    std::mt19937 rng(20261214);
    for (int i = 0; i < 20000; ++i) {
        expectSameReading(mutate(samples()[size_t(i) % samples().size()], rng), "case " + std::to_string(i));
        if (HasFatalFailure()) return;
    }
}

namespace {

// Every text and member name of a value, in any order.
void textsOf(const Value& v, std::vector<std::string>& out) {
    if (v.isString()) out.push_back(v.stringValue());
    for (const auto& x : v.items()) textsOf(x, out);
    for (const auto& [k, x] : v.members()) {
        out.push_back(k);
        textsOf(x, out);
    }
}

// The outline of a text against its reading: taken alike, each member's text
// read as the member, its type and count those of the member.
void expectOutlineAgrees(const std::string& text, const std::string& label, const char* innerKey = "") {
    SCOPED_TRACE(label + ": " + shown(text));
    Value::Outline shape;
    std::vector<std::string> seen;
    const bool taken = Value::outline(text, &shape, [&](const std::string& t) { seen.push_back(t); }, innerKey);
    const auto v = Value::parse(text);
    ASSERT_EQ(taken, bool(v));
    ASSERT_EQ(Value::outline(text, nullptr), bool(v));
    // Without eachText, names without escapes are taken where they stand:
    // the same outline, into one that held another text before.
    Value::Outline plain;
    Value::outline(R"({"record":{"left":"over"},"from":"before"})", &plain, {}, "record");
    ASSERT_EQ(Value::outline(text, &plain, {}, innerKey), bool(v));
    auto sameShape = [](const std::vector<Value::Outline::Member>& a, const std::vector<Value::Outline::Member>& b) {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].key, b[i].key);
            EXPECT_EQ(a[i].text.data(), b[i].text.data());
            EXPECT_EQ(a[i].text.size(), b[i].text.size());
            EXPECT_EQ(a[i].type, b[i].type);
            EXPECT_EQ(a[i].count, b[i].count);
        }
    };
    if (v) {
        EXPECT_EQ(plain.type, shape.type);
        EXPECT_EQ(plain.count, shape.count);
        sameShape(plain.members, shape.members);
        sameShape(plain.inner, shape.inner);
    }
    if (!v) return;
    EXPECT_EQ(shape.type, v->type());
    std::vector<std::string> texts;
    textsOf(*v, texts);
    // Each text the value holds is met; a member repeated is read once in
    // the value (its last) and met each time in the text.
    std::sort(texts.begin(), texts.end());
    std::sort(seen.begin(), seen.end());
    EXPECT_TRUE(std::includes(seen.begin(), seen.end(), texts.begin(), texts.end()));
    if (seen.size() == texts.size()) EXPECT_EQ(seen, texts);
    if (v->isArray()) EXPECT_EQ(shape.count, v->count());
    auto sameMembers = [](const std::vector<Value::Outline::Member>& members, const Value& of) {
        ASSERT_EQ(members.size(), of.members().size());
        for (size_t i = 0; i < members.size(); ++i) {
            const auto& [key, value] = of.members()[i];
            EXPECT_EQ(members[i].key, key);
            const auto read = Value::parse(members[i].text);
            ASSERT_TRUE(read) << key;
            EXPECT_TRUE(identical(*read, value)) << key;
            EXPECT_EQ(members[i].type, value.type()) << key;
            if (value.isArray()) EXPECT_EQ(members[i].count, value.count()) << key;
        }
    };
    if (!v->isObject()) {
        EXPECT_TRUE(shape.members.empty());
        return;
    }
    sameMembers(shape.members, *v);
    if ((*v)[innerKey].isObject())
        sameMembers(shape.inner, (*v)[innerKey]);
    else
        EXPECT_TRUE(shape.inner.empty());
}

}  // namespace

// The outline a kept record is checked by takes and refuses what the parser
// does, and finds each member (and each of one member's own) where the
// parser reads it.
TEST(ValueFuzzTest, OutlineAgreesWithTheParser) {
    const std::vector<std::pair<std::string, const char*>> objects = {
        {R"({"a":1,"b":[1,2,{"c":3}],"record":{"status":"1","days":2,"dates":["2027-01-01"]}})", "record"},
        {R"({"record":{"x":1},"record":{"y":[2,3]}})", "record"},
        {R"({"record":{"x":1},"record":[1]})", "record"},
        {R"({"record":[1],"record":{"z":{"w":1}}})", "record"},
        {R"({"record":{"a":1,"a":{"b":2}},"n":null})", "record"},
        {R"( { "record" : { "s" : "\u00e9\"\\u12_x" , "t" : -1.5e3 } , "u12_a" : "u34_b.jpg" } )", "record"},
        {R"({"a":1,"a":2,"b":3,"a":4})", ""},
        {R"({"record":"text","other":{"k":"v"}})", "record"},
        {R"({"\u0072ecord":{"k":"v"}})", "record"},
        {R"({"record":{"st\u0061tus":"1","a\"b":2,"status":"3"},"re\\cord":4})", "record"},
        {R"([{"record":{"k":1}},2])", "record"},
        {R"({"record":{"k":1})", "record"},
        {R"({"record":{"k":01}})", "record"},
    };
    for (size_t i = 0; i < objects.size(); ++i)
        expectOutlineAgrees(objects[i].first, "object " + std::to_string(i), objects[i].second);
    for (const auto& s : samples()) expectOutlineAgrees(s, "sample", "respBody");
    expectOutlineAgrees(std::string(Value::kMaxDepth, '[') + std::string(Value::kMaxDepth, ']'), "at the depth limit");
    expectOutlineAgrees(std::string(Value::kMaxDepth + 1, '[') + std::string(Value::kMaxDepth + 1, ']'), "past it");
    std::mt19937 rng(20261216);
    for (int i = 0; i < 3000; ++i) {
        const std::string& from = i % 2 ? objects[size_t(i / 2) % objects.size()].first : samples()[size_t(i) % samples().size()];
        expectOutlineAgrees(mutate(from, rng), "case " + std::to_string(i), "record");
        if (HasFatalFailure()) return;
    }
}
