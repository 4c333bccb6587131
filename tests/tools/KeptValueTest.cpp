// A value kept as its JSON text reads, without being parsed whole, as the
// parsed value would: each element of an array, each spanned member of an
// object, whatever kind of value stands last before the closing bracket.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "KeptValue.h"
#include "platform/foundation/Value.h"

using plat::Value;
using sample::KeptValue;

namespace {

TEST(KeptValue, EachElementOfAnArrayReadsAsTheParsedOne) {
    for (const char* text : {"[1]", "[1,2,3]", "[true]", "[false]", "[null]", "[\"a\",false]", "[\"a\",null]",
                             "[1.5,-2,3e2]", "[ 7 ]", "[\n8\n]", "[{\"a\":1},[2,3],4]", "[[1],[true]]", "[]",
                             "[\"x]\",5]"}) {
        SCOPED_TRACE(text);
        const Value parsed = Value::parse(text).value_or(Value());
        ASSERT_TRUE(parsed.isArray());
        const KeptValue kept = KeptValue::fromText(text, Value::Type::Array, parsed.count());
        EXPECT_EQ(kept.itemsRead(), parsed.items());
    }
}

TEST(KeptValue, AMemberReadFromItsSpanIsTheParsedOneWhateverStandsLast) {
    static const std::vector<std::string_view> keys = {"n", "b", "s"};
    for (const char* text : {R"({"s":"x","n":5})", R"({"n":5,"s":"x","b":true})", R"({"s":"x","b":false})",
                             R"({"b":null})", R"({"n":-1.25})", R"({"s":"}","n":12 })"}) {
        SCOPED_TRACE(text);
        const Value parsed = Value::parse(text).value_or(Value());
        ASSERT_TRUE(parsed.isObject());
        const KeptValue kept = KeptValue::fromText(text, Value::Type::Object, parsed.count(), &keys);
        for (std::string_view k : keys) {
            SCOPED_TRACE(std::string(k));
            EXPECT_EQ(kept.member(k), parsed[k]);
            EXPECT_EQ(kept.hasMember(k), parsed.has(k));
        }
    }
}

}  // namespace
