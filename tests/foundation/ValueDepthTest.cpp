// Nesting: parsing refuses text deeper than Value::kMaxDepth, and deep values
// built by code are written, compared, copied and destroyed without recursion.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/foundation/Value.h"

using plat::Value;

namespace {

// Repeats `open`, then `inner`, then `close`: nested(2, "[", "1", "]") gives "[[1]]". With an
// empty `close` it simply repeats a piece, which is how the wide case below gets its 20000
// elements.
std::string nested(size_t depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string s;
    s.reserve(depth * (open.size() + close.size()) + inner.size());
    for (size_t i = 0; i < depth; ++i) s += open;
    s += inner;
    for (size_t i = 0; i < depth; ++i) s += close;
    return s;
}

// A value nested `depth` arrays deep, built by code, with 1 at the bottom.
Value deepArray(size_t depth) {
    // Built from the inside out, moving the value into its new parent each time, so no level is
    // copied. Depth 0 gives the bare 1.
    Value v(1);
    for (size_t i = 0; i < depth; ++i) {
        Value outer{Value::Array{}};
        outer.push(std::move(v));
        v = std::move(outer);
    }
    return v;
}

// Counts the containers along the first child at each level, so 1 gives 0 and [[1]] gives 2.
// Siblings are not looked at, and an object on that path must have a member. It is a loop because
// the values below are too deep for recursion.
size_t depthOf(const Value& v) {
    size_t d = 0;
    const Value* p = &v;
    while (p->isArray() || p->isObject()) {
        ++d;
        p = p->isArray() ? &(*p)[size_t(0)] : &p->members().front().second;
    }
    return d;
}

}  // namespace

TEST(ValueDepthTest, ParsingStopsAtTheNestingLimit) {
    const size_t limit = Value::kMaxDepth;
    struct Case {
        const char* what;
        std::string text;
        // In the mixed case a pair adds two levels: a limit of 10 would give 11 / 2 + 1 = 6 pairs,
        // 12 levels. The wide case holds 20001 numbers at one level, showing that size alone is no
        // ground for refusal.
        bool parses;
    } cases[] = {
        {"arrays at the limit", nested(limit, "[", "1", "]"), true},
        {"arrays one past the limit", nested(limit + 1, "[", "1", "]"), false},
        {"objects at the limit", nested(limit, "{\"a\":", "null", "}"), true},
        {"objects one past the limit", nested(limit + 1, "{\"a\":", "null", "}"), false},
        {"mixed one past the limit", nested((limit + 1) / 2 + 1, "[{\"k\":", "0", "}]"), false},
        {"60000 open brackets", std::string(60000, '['), false},
        {"60000 balanced brackets", nested(60000, "[", "", "]"), false},
        {"60000 objects", nested(60000, "{\"a\":", "1", "}"), false},
        {"deep inside a wide answer",
         "{\"errCode\":\"0000\",\"respBody\":[1,2," + nested(limit + 5, "[", "", "]") + "]}", false},
        {"wide but shallow", "[" + nested(20000, "1,", "", "") + "1]", true},
    };
    for (const auto& c : cases) {
        auto v = Value::parse(c.text);
        EXPECT_EQ(bool(v), c.parses) << c.what;
        if (v) EXPECT_LE(depthOf(*v), limit) << c.what;
    }
}

TEST(ValueDepthTest, DeepValuesBuiltByCodeAreSafeToWriteCompareAndDrop) {
    const size_t depth = 200000;  // far deeper than any stack would take by recursion
    Value deep = deepArray(depth);
    Value copy = deep;  // shares; the copy on write below detaches one level only
    EXPECT_TRUE(copy == deep);
    copy.at(size_t(0)) = Value("changed");
    EXPECT_FALSE(copy == deep);
    // The change went to the copy's own top level, so the original keeps its full depth.
    EXPECT_EQ(depthOf(deep), depth);

    // Written compactly, cut to null below the limit, so it reads back.
    std::string json = deep.toJson();
    EXPECT_EQ(json.find(' '), std::string::npos);
    auto back = Value::parse(json);
    ASSERT_TRUE(back);
    // Exactly the limit, not merely within it: the writer must not cut more than the parser
    // requires.
    EXPECT_EQ(depthOf(*back), Value::kMaxDepth);
    EXPECT_TRUE(Value::parse(deep.toJson(true)));
    // One object around kMaxDepth - 1 arrays is exactly at the limit, so the parser takes the
    // text, and the built and the parsed value must write alike.
    EXPECT_EQ(Value::object({{"k", deepArray(Value::kMaxDepth - 1)}}).toJson(), Value::parse(
        "{\"k\":" + nested(Value::kMaxDepth - 1, "[", "1", "]") + "}")->toJson());

    // Assigning over it and letting it go take it apart without recursion.
    Value holder = Value::object({{"user", deepArray(depth)}});
    holder.set("user", Value("plain"));
    EXPECT_EQ(holder["user"].stringValue(), "plain");
    // The copy let go of the shared chain when its first element was replaced, so this drops the
    // last owner and frees 200000 levels at once.
    deep = Value();
    EXPECT_TRUE(deep.isNull());
}

TEST(ValueDepthTest, RepeatedKeysKeepTheirPlaceAndTakeTheLastValue) {
    std::string many = "{";
    for (int i = 0; i < 40; ++i) many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // The text now has 42 members but 40 different names.
    many += "\"k3\":\"again\",\"k30\":\"again\"}";
    for (const std::string& text : {std::string(R"({"a":1,"b":2,"a":3})"), many}) {
        auto v = Value::parse(text);
        ASSERT_TRUE(v) << text;
        auto keys = v->keys();
        // A set drops duplicates, so equal sizes mean that no key is listed twice.
        EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size()) << text;
    }
    auto small = Value::parse(R"({"a":1,"b":2,"a":3})");
    EXPECT_EQ(small->toJson(), R"({"a":3,"b":2})");
    auto big = Value::parse(many);
    EXPECT_EQ(big->count(), 40u);
    EXPECT_EQ((*big)["k3"].stringValue(), "again");
    // The repeat stood at the very end of the text, yet the key stays at index 30, where it was
    // first met.
    EXPECT_EQ(big->keys()[30], "k30");
    EXPECT_EQ((*big)["k30"].stringValue(), "again");
}
