/*
 * Pins down how Value behaves for callers that read JSON without checking it first. Documents are
 * built by parse or by the object, array and set calls, then read back through indexing and the
 * typed getters. A wrong type, key or index must yield null, zero or the given fallback, while
 * malformed text must make parse return no value. The remaining tests hold copies, key order,
 * deletion and number limits to fixed results. Each test builds its own values, so their order
 * does not matter.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Value.h"

using plat::Value;

TEST(ValueTest, ForgivingReadsNeverThrow) {
    // Strings read as numbers by their leading part: "3天" gives 3, "-12x" gives -12, " 7" skips
    // the blank, and "abc" gives 0. The integer read of 2.9 cuts the fraction to 2 rather than
    // rounding to 3.
    Value v = *Value::parse(R"({"a":"3天","b":"abc","c":null,"d":[1,2],"e":2.9,"f":true,"g":"-12x","h":" 7"})");
    struct Case {
        const char* key;
        int64_t i;
        double d;
    } cases[] = {
        {"a", 3, 3}, {"b", 0, 0}, {"c", 0, 0}, {"d", 0, 0}, {"e", 2, 2.9},
        {"f", 1, 1}, {"g", -12, -12}, {"h", 7, 7}, {"missing", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(v[c.key].intValue(), c.i) << c.key;
        EXPECT_DOUBLE_EQ(v[c.key].floatValue(), c.d) << c.key;
    }
    // Reads through wrong types give null, not a crash.
    EXPECT_TRUE(v["a"]["x"]["y"].isNull());
    EXPECT_TRUE(v["d"][5].isNull());
    EXPECT_TRUE(v["d"][-1].isNull());
    EXPECT_TRUE(v[0].isNull());
    EXPECT_EQ(v["d"][1].intValue(), 2);
    EXPECT_EQ(v["a"].count(), 0u);
}

TEST(ValueTest, DescriptionAsFormatPrintsIt) {
    EXPECT_EQ(Value().description(), "(null)");
    EXPECT_EQ(Value(12).description(), "12");
    EXPECT_EQ(Value(2.5).description(), "2.5");
    EXPECT_EQ(Value(3.0).description(), "3");
    EXPECT_EQ(Value("文字").description(), "文字");
    EXPECT_EQ(Value::object({{"k", 1}}).description(), R"({"k":1})");
}

TEST(ValueTest, JsonRoundTripKeepsTypesAndOrder) {
    const char* text = R"({"z":"1","a":[1,2.5,"x",null,true,{"n":{}}],"u":"中文\u0001"})";
    auto v = Value::parse(text);
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["z"].stringValue(), "1");
    EXPECT_TRUE((*v)["a"][3].isNull());
    EXPECT_TRUE((*v)["a"][4].isBool());
    auto again = Value::parse(v->toJson());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *v);
    // Keys come back in the order written, not sorted: sorting would put "a" first.
    EXPECT_EQ(v->keys(), (std::vector<std::string>{"z", "a", "u"}));
    EXPECT_EQ(Value::parse(v->toJson(true)).value(), *v);
}

TEST(ValueTest, NotJsonGivesNothing) {
    for (const char* bad : {"", "<html>", "{\"a\":", "{'a':1}", "nul"}) EXPECT_FALSE(Value::parse(bad)) << bad;
    EXPECT_TRUE(Value::parse("\"x\""));
    EXPECT_TRUE(Value::parse("12"));
}

TEST(ValueTest, CopiesAreIndependent) {
    Value a = Value::object({{"user", Value::object({{"icon", "a"}, {"uid", "7"}})}});
    Value b = a;
    // The write goes into a nested object, so a copy that shared its inner values would change a
    // as well.
    b.at("user").set("icon", "b");
    EXPECT_EQ(a["user"]["icon"].stringValue(), "a");
    EXPECT_EQ(b["user"]["icon"].stringValue(), "b");
    EXPECT_EQ(b["user"]["uid"].stringValue(), "7");
    Value list = Value::array({1, 2, 3});
    Value l2 = list;
    l2.removeAt(0);
    // An index past the end is ignored, so only the first removal counts: 3 items become 2.
    l2.removeAt(99);
    EXPECT_EQ(list.count(), 3u);
    EXPECT_EQ(l2.count(), 2u);
}

TEST(ValueTest, SetReplacesAndRemoveDeletes) {
    Value v;
    // A null Value becomes an object on its first set, and setting "a" again replaces its value
    // instead of adding a third entry.
    v.set("a", 1).set("b", "x").set("a", 2);
    EXPECT_EQ(v.count(), 2u);
    EXPECT_EQ(v["a"].intValue(), 2);
    EXPECT_TRUE(v.remove("a"));
    EXPECT_FALSE(v.remove("a"));
    EXPECT_FALSE(v.has("a"));
    EXPECT_EQ(v.str(), "");
    EXPECT_EQ(v["b"].str("-"), "x");
    EXPECT_EQ(v["none"].str("-"), "-");
}

TEST(ValueTest, NumbersCompareAcrossKinds) {
    EXPECT_EQ(Value(2), Value(2.0));
    EXPECT_NE(Value("2"), Value(2));
    // This is 2^53 + 1, which a double cannot hold, so the check fails if integers pass through
    // floating point. The two checks below it expect numbers too large for int64_t to stop at
    // INT64_MAX instead of wrapping.
    EXPECT_EQ(Value(int64_t(9007199254740993LL)).intValue(), 9007199254740993LL);
    EXPECT_EQ(Value::parse("18446744073709551615")->intValue(), INT64_MAX);
    EXPECT_EQ(Value("99999999999999999999").intValue(), INT64_MAX);
}
