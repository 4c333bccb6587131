#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <string>

#include "platform/foundation/Dates.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/RunLoop.h"

using namespace plat;

namespace {

// 2024-01-15 10:30:45 in Shanghai (UTC+8), a Monday.
constexpr Date kMondayMorning = 1705285845.0;

class DatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(setDeviceTimeZone("Asia/Shanghai"));
        setDeviceLocale("zh_CN");
    }
    void TearDown() override {
        setDeviceTimeZone("");
        setDeviceLocale("");
    }
};

TEST_F(DatesTest, FormatsPatternsInDeviceZoneAndChinese) {
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"yyyyMMddHHmmss", "20240115103045"},
        {"yyyy-MM-dd", "2024-01-15"},
        {"yyyy-MM-dd HH:mm:ss", "2024-01-15 10:30:45"},
        {"HH:mm", "10:30"},
        {"MM月dd日 EEEE", "01月15日 星期一"},
        {"yyyy年MM月", "2024年01月"},
        {"yyyyMM", "202401"},
        {"EEEE ah:mm", "星期一 上午10:30"},
        {"yyyy-MM-dd开始", "2024-01-15开始"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDate(kMondayMorning, c.pattern), c.expected) << c.pattern;
}

TEST_F(DatesTest, RoundTripsCompactTimestamp) {
    const std::string text = formatDate(kMondayMorning, "yyyyMMddHHmmss");
    ASSERT_EQ(text, "20240115103045");
    const auto back = parseDate(text, "yyyyMMddHHmmss");
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(*back, kMondayMorning);

    // The same wall time names another instant in another zone.
    ASSERT_TRUE(setDeviceTimeZone("America/New_York"));
    const auto inNewYork = parseDate(text, "yyyyMMddHHmmss");
    ASSERT_TRUE(inNewYork);
    EXPECT_DOUBLE_EQ(*inNewYork - kMondayMorning, 13 * 3600.0);
    EXPECT_EQ(formatDate(*inNewYork, "yyyyMMddHHmmss"), text);
}

TEST_F(DatesTest, ParseIsStrict) {
    struct Case {
        const char* text;
        const char* pattern;
    } bad[] = {
        {"2024-02-30", "yyyy-MM-dd"},
        {"2024-13-01", "yyyy-MM-dd"},
        {"abc", "yyyy-MM-dd"},
        {"", "yyyy-MM-dd"},
        {"2024-01-15x", "yyyy-MM-dd"},
        {"20240115", "yyyy-MM-dd"},
        {"25:00", "HH:mm"},
    };
    for (const auto& c : bad) EXPECT_FALSE(parseDate(c.text, c.pattern)) << c.text;

    struct Good {
        const char* text;
        const char* pattern;
        const char* parsed;  // as yyyy-MM-dd HH:mm:ss
    } good[] = {
        {"2024-02-29", "yyyy-MM-dd", "2024-02-29 00:00:00"},
        {"10:30", "HH:mm", "2000-01-01 10:30:00"},  // missing fields from 2000-01-01
        {"03月08日", "MM月dd日", "2000-03-08 00:00:00"},
        {"2024-07", "yyyy-MM", "2024-07-01 00:00:00"},
        {"2024-01-15 10:30", "yyyy-MM-dd HH:mm", "2024-01-15 10:30:00"},
    };
    for (const auto& c : good) {
        const auto d = parseDate(c.text, c.pattern);
        ASSERT_TRUE(d) << c.text;
        EXPECT_EQ(formatDate(*d, "yyyy-MM-dd HH:mm:ss"), c.parsed) << c.text;
    }
}

TEST_F(DatesTest, BadPatternGivesEmptyText) {
    EXPECT_EQ(formatDate(kMondayMorning, "yyyy-jj"), "");  // 'j' is no pattern letter
    EXPECT_EQ(formatDate(kMondayMorning, "ll", "Asia/Tokyo"), "");
    EXPECT_FALSE(parseDate("2024-01", "yyyy-jj"));
    EXPECT_EQ(formatDate(std::numeric_limits<double>::quiet_NaN(), "yyyy"), "");
}

TEST_F(DatesTest, ExplicitZoneAndLocale) {
    EXPECT_EQ(formatDate(kMondayMorning, "HH:mm", "Asia/Tokyo"), "11:30");
    EXPECT_EQ(formatDate(kMondayMorning, "HH:mm", "Europe/London"), "02:30");
    EXPECT_EQ(formatDate(kMondayMorning, "HH:mm"), "10:30");  // the device zone is untouched

    setDeviceLocale("en_US");
    EXPECT_EQ(formatDate(kMondayMorning, "EEEE"), "Monday");
    setDeviceLocale("");
    EXPECT_EQ(deviceLocale(), "zh_CN");
    EXPECT_EQ(formatDate(kMondayMorning, "EEEE"), "星期一");
}

TEST_F(DatesTest, UnknownZoneIsRejected) {
    EXPECT_FALSE(setDeviceTimeZone("Not/AZone"));
    EXPECT_EQ(deviceTimeZone(), "Asia/Shanghai");
    EXPECT_EQ(timeZoneOffset(kMondayMorning), 8 * 3600);
}

TEST_F(DatesTest, CurrentDateFollowsTheRunLoopClock) {
    RunLoop::main().setClock(std::make_shared<ManualClock>(kMondayMorning));
    EXPECT_DOUBLE_EQ(currentDate(), kMondayMorning);
    RunLoop::main().advance(90);
    EXPECT_EQ(formatDate(currentDate(), "HH:mm:ss"), "10:32:15");
    RunLoop::main().setClock(nullptr);
}

TEST_F(DatesTest, ComponentsAndRollover) {
    const DateComponents c = dateComponents(makeDate(2024, 2, 29, 13, 5, 9));
    EXPECT_EQ(c.year, 2024);
    EXPECT_EQ(c.month, 2);
    EXPECT_EQ(c.day, 29);
    EXPECT_EQ(c.hour, 13);
    EXPECT_EQ(c.minute, 5);
    EXPECT_EQ(c.second, 9);
    EXPECT_EQ(c.weekday, 5);  // Thursday

    EXPECT_EQ(makeDate(2024, 1, 15, 10, 30, 45), kMondayMorning);
    EXPECT_EQ(formatDate(makeDate(2024, 13, 1), "yyyy-MM-dd"), "2025-01-01");
    EXPECT_EQ(formatDate(makeDate(2024, 3, 0), "yyyy-MM-dd"), "2024-02-29");
    EXPECT_EQ(formatDate(makeDate(2024, 1, 1, 24), "yyyy-MM-dd HH"), "2024-01-02 00");
}

TEST_F(DatesTest, DaysInMonth) {
    struct Case {
        int year, month, days;
    } cases[] = {
        {2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28}, {2000, 2, 29}, {2024, 4, 30},
        {2024, 12, 31}, {2024, 13, 31}, {2024, 0, 31}, {2025, 14, 28},
    };
    for (const auto& c : cases) EXPECT_EQ(daysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
    EXPECT_EQ(daysInMonth(makeDate(2024, 2, 10)), 29);
}

TEST_F(DatesTest, AddMonthsClampsTheDay) {
    struct Case {
        Date from;
        int months;
        const char* expected;
    } cases[] = {
        {makeDate(2024, 1, 31, 9, 15), 1, "2024-02-29 09:15"},  // leap year
        {makeDate(2023, 1, 31, 9, 15), 1, "2023-02-28 09:15"},
        {makeDate(2024, 3, 31), -1, "2024-02-29 00:00"},
        {makeDate(2024, 1, 31), 13, "2025-02-28 00:00"},
        {makeDate(2024, 12, 15), 1, "2025-01-15 00:00"},
        {makeDate(2024, 5, 31), 1, "2024-06-30 00:00"},
        {makeDate(2024, 1, 15), 0, "2024-01-15 00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDate(addMonths(c.from, c.months), "yyyy-MM-dd HH:mm"), c.expected);
}

TEST_F(DatesTest, MondayFirstWeekday) {
    // 2024-01-15 is a Monday; the week runs to Sunday the 21st.
    for (int i = 0; i < 7; ++i) {
        const Date d = makeDate(2024, 1, 15 + i, 23, 59);
        EXPECT_EQ(mondayFirstWeekday(d), i) << 15 + i;
        EXPECT_EQ(weekday(d), (i + 1) % 7 + 1) << 15 + i;  // 1 = Sunday
        EXPECT_EQ(startOfMondayWeek(d), makeDate(2024, 1, 15));
    }
    EXPECT_EQ(mondayFirstWeekday(makeDate(2024, 3, 1)), 4);  // a Friday
}

TEST_F(DatesTest, StartOfDayUsesTheDeviceZone) {
    // 23:30 in Shanghai is still the 15th there though it is 15:30 UTC.
    const Date lateEvening = 1705332600.0;
    EXPECT_EQ(startOfDay(lateEvening), makeDate(2024, 1, 15));
    EXPECT_EQ(startOfDay(kMondayMorning), makeDate(2024, 1, 15));
    EXPECT_TRUE(isSameDay(lateEvening, kMondayMorning));
    EXPECT_FALSE(isSameDay(lateEvening, lateEvening + 3600));
}

TEST_F(DatesTest, DayDifferences) {
    const Date mon10 = makeDate(2024, 1, 15, 10), tue09 = makeDate(2024, 1, 16, 9);
    EXPECT_EQ(daysBetween(mon10, tue09), 0);
    EXPECT_EQ(calendarDaysBetween(mon10, tue09), 1);
    EXPECT_EQ(daysBetween(tue09, mon10), 0);
    EXPECT_EQ(calendarDaysBetween(tue09, mon10), -1);
    EXPECT_EQ(daysBetween(makeDate(2024, 1, 30), makeDate(2024, 3, 1)), 31);
    EXPECT_EQ(daysBetween(makeDate(2024, 3, 1), makeDate(2024, 1, 30)), -31);
    EXPECT_EQ(calendarDaysBetween(makeDate(2024, 1, 15, 23), makeDate(2024, 1, 16, 1)), 1);
    EXPECT_EQ(formatDate(addDays(mon10, -15), "yyyy-MM-dd HH:mm"), "2023-12-31 10:00");
}

TEST_F(DatesTest, CalendarDaysKeepWallTimeAcrossDaylightSaving) {
    ASSERT_TRUE(setDeviceTimeZone("America/New_York"));
    const Date beforeSpring = makeDate(2024, 3, 9, 12);  // clocks go forward on the 10th
    const Date next = addDays(beforeSpring, 1);
    EXPECT_EQ(formatDate(next, "yyyy-MM-dd HH:mm"), "2024-03-10 12:00");
    EXPECT_DOUBLE_EQ(next - beforeSpring, 23 * 3600.0);
    EXPECT_EQ(daysBetween(beforeSpring, next), 1);
    EXPECT_EQ(calendarDaysBetween(beforeSpring, next), 1);
    EXPECT_EQ(timeZoneOffset(next), -4 * 3600);
}

TEST(DatesRegex, WholeTextRules) {
    struct Case {
        const char* pattern;
        std::string text;
        bool matches;
    } cases[] = {
        {"[A-Za-z0-9_.]{6,18}", "abc_12.3", true},
        {"[A-Za-z0-9_.]{6,18}", "abc", false},
        {"[A-Za-z0-9_.]{6,18}", "abcdef!", false},
        {"[A-Za-z0-9_.]{6,18}", "用户名123456", false},
        {"[A-Za-z0-9_.]{6,18}", "a1234567890123456789", false},
        {"^1[0-9]{10}$", "13800138000", true},
        {"^1[0-9]{10}$", "1380013800", false},
        {"[\\u4e00-\\u9fa5]{2,4}", "张三丰", true},
        {"[\\u4e00-\\u9fa5]{2,4}", "张", false},
        {"[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}", "a.b@example.com", true},
        {"\\d+", "12a", false},
        {"\\d+", "\xFF", false},  // invalid UTF-8 text is no problem
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchesWhole(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
        EXPECT_EQ(Regex(c.pattern).matches(c.text), c.matches) << c.pattern << " / " << c.text;
    }
}

TEST(DatesRegex, BadPatternMatchesNothing) {
    for (const char* pattern : {"([a-z", "*", "a{2,1}", "[z-a]", "\\"}) {
        const Regex re(pattern);
        EXPECT_FALSE(re.valid()) << pattern;
        EXPECT_FALSE(re.matches(pattern));
        EXPECT_FALSE(re.search("anything ([a-z"));
        EXPECT_FALSE(re.firstMatch("abc"));
        EXPECT_TRUE(re.allMatches("abc").empty());
        EXPECT_TRUE(re.firstMatchGroups("abc").empty());
        EXPECT_EQ(re.replaceAll("abc", "x"), "abc");
        EXPECT_FALSE(matchesWhole(pattern, pattern));
    }
    EXPECT_FALSE(Regex().valid());
    EXPECT_FALSE(Regex().search(""));
}

TEST(DatesRegex, SearchAndRangesInUtf16) {
    const std::string text = "\xF0\x9F\x98\x80" "ab123cd45";
    const Regex digits("\\d+");
    EXPECT_TRUE(digits.search(text));
    EXPECT_FALSE(digits.matches(text));
    const auto first = digits.firstMatch(text);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (Range{4, 3}));
    EXPECT_EQ(utf16Substring(text, first->location, first->length), "123");
    EXPECT_EQ(digits.allMatches(text), (std::vector<Range>{{4, 3}, {9, 2}}));
    EXPECT_FALSE(digits.firstMatch("no digits"));
}

TEST(DatesRegex, ReplaceAndGroups) {
    const Regex phone("(\\d{3})\\d{4}(\\d{4})");
    EXPECT_EQ(phone.replaceAll("电话13812345678", "$1****$2"), "电话138****5678");
    EXPECT_EQ(phone.firstMatchGroups("13812345678"),
              (std::vector<std::string>{"13812345678", "138", "5678"}));
    EXPECT_EQ(Regex("\\s+").replaceAll(" a  b ", ""), "ab");
    EXPECT_EQ(Regex("x").replaceAll("axb", "\\$"), "a$b");
    EXPECT_EQ(Regex("(a)|(b)").firstMatchGroups("b"), (std::vector<std::string>{"b", "", "b"}));
}

TEST(DatesRegex, CaseInsensitiveAndCopies) {
    const Regex re("^hello$", true);
    EXPECT_TRUE(re.matches("HeLLo"));
    EXPECT_FALSE(Regex("^hello$").matches("HeLLo"));
    const Regex copy = re;
    EXPECT_TRUE(copy.matches("HELLO"));
    EXPECT_EQ(copy.pattern(), "^hello$");
}

}  // namespace

namespace {

// Digit-only patterns in the system zone skip ICU's formatter: they must give
// exactly what ICU gives in that zone, across zone changes, the year's turn,
// a leap day, fractions of a second and dates before 1970.
TEST(DatesSystemZoneTest, DigitPatternsMatchICUInTheSystemZone) {
    const char* oldTz = std::getenv("TZ");
    const std::string kept = oldTz ? oldTz : "";
    setDeviceTimeZone("");
    const Date dates[] = {
        0,             1705285845.0,  1705285845.999, -0.5,          -86400.25,     1711846799.0,
        1711846800.0,  1729990799.0,  1729990800.0,   1709164800.0,  1735689599.5,  4102444800.0,
        -2208988800.0, 951782400.0,   1234567890.123,
    };
    const char* patterns[] = {"yyyyMMddHHmmss", "yyyy-MM-dd HH:mm:ss", "yyyy\xe5\xb9\xb4M\xe6\x9c\x88" "d\xe6\x97\xa5",
                              "HH:mm",          "yy/M/d H:m:s",        "y.MM",
                              "MMM d",          "EEEE HH:mm",          "'at' HH"};
    for (const char* zone : {"Europe/Berlin", "Asia/Shanghai", "America/New_York", "UTC"}) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        setDeviceTimeZone("");  // ICU looks at the system zone again
        for (Date d : dates)
            for (const char* p : patterns)
                EXPECT_EQ(formatDate(d, p), formatDate(d, p, zone)) << zone << " " << d << " " << p;
    }
    if (oldTz) ::setenv("TZ", kept.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
    setDeviceTimeZone("");
}

}  // namespace
