// A short seeded fuzz of JSON parsing: mutated answers, deep nesting, bytes
// that are not UTF-8 and numbers out of range. Bounded and repeatable: the
// seed and the count are fixed, so a failure names the case that made it.
#include <gtest/gtest.h>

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
