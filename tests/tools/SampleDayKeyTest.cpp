// The sample server's one reading of a day: the screens' "yyyyMMdd" of a
// real calendar day and nothing else, and the world's kept "yyyy-MM-dd" the
// same strict way.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DayKey.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Value.h"

using plat::Value;
using sample::DayKey;

namespace {

TEST(SampleDayKey, OnlyEightDigitsOfARealDayAreADay) {
    struct Case {
        const char* text;
        const char* key;  // "" for no day
    };
    const Case cases[] = {
        {"20270121", "20270121"},
        {"20281231", "20281231"},
        {"20280229", "20280229"},  // a leap year's
        {"20000229", "20000229"},  // divisible by 400
        {"20270229", ""},          // a common year's
        {"21000229", ""},          // divisible by 100, not by 400
        {"20270230", ""},
        {"20270431", ""},
        {"20271321", ""},
        {"20270021", ""},
        {"20270100", ""},
        {"00000101", ""},
        {"20271 21", ""},  // a blank inside
        {"2027 121", ""},
        {"2027012 1", ""},
        {" 20270121", ""},
        {"20270121 ", ""},
        {"2027012\t", ""},
        {"20270121 10:00", ""},  // a time after it
        {"202701211000", ""},
        {"20270121T1000", ""},
        {"2027-01-21", ""},  // other separators
        {"2027/01/21", ""},
        {"2027.01.21", ""},
        {"2027012", ""},
        {"+2027012", ""},
        {"-2027012", ""},
        {"2027O121", ""},
        {"\xef\xbc\x92" "0270121", ""},  // a full-width digit
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        const auto d = DayKey::read(std::string(c.text));
        EXPECT_EQ(d ? d->key() : "", c.key);
        // The JSON text reads the same; any other kind is no day.
        const auto v = DayKey::readValue(Value(c.text));
        EXPECT_EQ(v ? v->key() : "", c.key);
    }
    EXPECT_FALSE(DayKey::readValue(Value(20270121LL)));
    EXPECT_FALSE(DayKey::readValue(Value()));
    EXPECT_FALSE(DayKey::readValue(Value::array({"20270121"})));
}

TEST(SampleDayKey, TheKeptFormIsReadAsStrictlyAndBothFormsAreOneDay) {
    const auto d = DayKey::readKept("2028-02-29");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->key(), "20280229");
    EXPECT_EQ(d->dashed(), "2028-02-29");
    EXPECT_EQ(*d, *DayKey::read("20280229"));
    for (const char* bad : {"2027-02-29", "2027-1 -21", "2027-01-21 ", "2027/01/21", "20270121", "2027-1-21", "2027-01-2a"})
        EXPECT_FALSE(DayKey::readKept(bad)) << bad;
}

TEST(SampleDayKey, DaysCountOnAcrossMonthsYearsAndLeapDays) {
    EXPECT_EQ(DayKey::read("20280228")->plus(1).key(), "20280229");
    EXPECT_EQ(DayKey::read("20270228")->plus(1).key(), "20270301");
    EXPECT_EQ(DayKey::read("20271231")->plus(1).key(), "20280101");
    EXPECT_EQ(DayKey::read("20280301")->plus(-1).key(), "20280229");
    EXPECT_EQ(DayKey::read("20270121")->plus(365).key(), "20280121");
    EXPECT_LT(*DayKey::read("20271231"), *DayKey::read("20280101"));
    // The calendars' own day of a moment.
    const double now = plat::currentDate();
    EXPECT_EQ(DayKey::of(now).key(), plat::formatDate(now, "yyyyMMdd"));
    const auto trip = sample::tripDays(*DayKey::read("20281230"), 3);
    ASSERT_EQ(trip.size(), 3u);
    EXPECT_EQ(trip[2].key(), "20290101");
    EXPECT_EQ(sample::tripDays(*DayKey::read("20281230"), 0).size(), 1u);
    EXPECT_EQ(sample::tripDays(*DayKey::read("20281230"), 1000).size(), 60u);
}

TEST(SampleDayKey, AListIsReadWholeOrNotAtAll) {
    EXPECT_EQ(sample::joinedKeys(*sample::readDayList("20270121,20270122")), "20270121,20270122");
    EXPECT_TRUE(sample::readDayList("")->empty());
    for (const char* bad : {"20270121,", ",20270121", "20270121,,20270122", "20270121, 20270122", "20270121;20270122",
                            "20270123,20271 23"})
        EXPECT_FALSE(sample::readDayList(bad)) << bad;
    EXPECT_EQ(sample::readDayArray(Value::array({"20270121", "20270122"}))->size(), 2u);
    EXPECT_FALSE(sample::readDayArray(Value::array({"20270121", 20270122LL})));
    EXPECT_FALSE(sample::readDayArray(Value("20270121")));
}

}  // namespace
