// The chat's texts: emoticon codes, time-row texts, keyword shielding, the
// partner's local time, and the records that travel with messages.

#include <gtest/gtest.h>

#include <set>

#include "chat/ChatEmoticons.h"
#include "chat/ChatTimeText.h"
#include "chat/Emoji.h"
#include "chat/ChatViewController.h"
#include "chat/KeywordShield.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "rules/ChatRecords.h"
#include "support/AppFixture.h"

using namespace plat;

namespace {

// Emoji turn into bracketed codes for sending and back again for display. Text that holds neither
// comes out as it went in, and the two directions differ where a row of the table works one way.
TEST(ChatEmoticons, CommonCodesTravelBothWays) {
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons("好\U0001F60A!"), "好[):]!");
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(std::string("[):]")), "\U0001F60A");
    // Row 36 only turns into an emoji; the emoji typed stays itself.
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(std::string("[(恶魔)]")), "\U0001F47F");
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons("\U0001F47F"), "\U0001F47F");
    // A common code next to a face code: the face code stays for the bubble to draw.
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(std::string("[:D][骷髅]")), "\U0001F603[骷髅]");
    // A value that is not a non-empty string gives empty text: the number 12 does not become "12",
    // and a null value is accepted.
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(Value()), "");
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(Value(12)), "");
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(Value(std::string())), "");
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons("plain 文字"), "plain 文字");
}

// Every row of the code table goes there and back (row 36 only to its
// emoji), and a text of all the emoji comes back unchanged: no code lies
// inside another.
TEST(ChatEmoticons, EveryRowOfTheCodeTableRoundTrips) {
    // Pins the table's size, so adding a row means changing this count and looking again at which
    // rows go both ways. It is asserted because the rest of the test walks the table.
    ASSERT_EQ(EmojiCodeTable.size(), 36u);
    std::string all;
    for (size_t i = 0; i < EmojiCodeTable.size(); ++i) {
        const std::string emoji = EmojiCodeTable[i].emoji, code = EmojiCodeTable[i].code;
        SCOPED_TRACE(code);
        EXPECT_EQ(code.front(), '[');
        EXPECT_EQ(code.back(), ']');
        EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(code), emoji);
        // Rows are counted from 1 in the comments and from 0 here, so row 36 is index 35. From
        // index kEmojiCodesBothWays on, the emoji is expected back unchanged instead of its code.
        EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(emoji), i < kEmojiCodesBothWays ? code : emoji);
        if (i < kEmojiCodesBothWays) all += emoji + " ";
    }
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(
                  ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(all)),
              all);
}

// Face numbers run from 0 to 154, and the number ties code and picture together: face 78 is "[骷髅]"
// and its image is "f_static_78". A gap in the numbering would show as an empty code.
TEST(ChatEmoticons, FaceTableHasEveryPictureAndTheSkull) {
    const auto& t = FaceTable::shared();
    EXPECT_EQ(t.faces().size(), 155u);
    EXPECT_EQ(t.codeForFace(78), "[骷髅]");
    EXPECT_TRUE(t.isFace("[骷髅]"));
    EXPECT_EQ(t.imageNameForCode("[骷髅]"), "f_static_78");
    for (int n = 0; n < 155; ++n) EXPECT_FALSE(t.codeForFace(n).empty()) << n;
    EXPECT_FALSE(t.isFace("[nope]"));
    // Brackets alone do not make a face code. Of the three bracketed pieces, "[x y]" is not in the
    // table and is passed over, so two spans come back, in the order of the text.
    auto spans = findFaceCodes("a[微笑]b[x y]c[骷髅]");
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].code, "[微笑]");
    EXPECT_EQ(spans[1].code, "[骷髅]");
}

// The accepted range is 0x10000 to 0x3FFFF, both ends included. The rows take each end and the
// number just outside it; a code out of range, negative ones too, gives an empty string.
TEST(Emoji, CodePointsFromThePlaneOneToThreeOnly) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {0x1F600, "\U0001F600"}, {0x10000, "\U00010000"}, {0x3FFFF, "\U0003FFFF"},
        {0xFFFF, ""},             {0x40000, ""},           {-1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Emoji::emojiWithCode(c.code), c.text) << std::hex << c.code;
}

// Rows are numbered from 1 and the list from 0. The 35 common rows fill indices 0 to 34, with row
// 31 at index 29 and row 30 at index 30; the 23 further emoji fill 35 to 57, which makes 58. The
// checks sit at both ends of each part and around the swap.
TEST(Emoji, EmoticonsAreTheCommonRowsWithThirtyAndThirtyOneSwappedThenTwentyThreeMore) {
    auto list = EmojiEmoticons::allEmoticons();
    ASSERT_EQ(list.size(), 58u);
    // A set drops duplicates, so an equal size proves that no emoji is listed twice.
    EXPECT_EQ(std::set<std::string>(list.begin(), list.end()).size(), 58u);
    EXPECT_EQ(list[0], "\U0001F60A");
    EXPECT_EQ(list[28], "\U0001F308");
    EXPECT_EQ(list[29], "\U0001F60D");  // row 31 first
    EXPECT_EQ(list[30], "\U0001F61A");
    EXPECT_EQ(list[34], "\U0001F44D");
    EXPECT_EQ(list[35], "\U0001F602");
    EXPECT_EQ(list[57], "\U0001F302");
    EXPECT_EQ(Emoji::allEmoji(), list);
}

// The accessors are called through function pointers and compared with emojiWithCode, so a name
// tied to the wrong character fails with its code point printed in hex.
TEST(Emoji, NamedAccessorsFollowTheCharacterNames) {
    struct Case {
        std::string (*accessor)();
        int code;
    } cases[] = {
        {&Emoji::grinningFace, 0x1F600},          {&Emoji::smilingFaceWithSmilingEyes, 0x1F60A},
        {&Emoji::faceWithLookOfTriumph, 0x1F624}, {&Emoji::faceWithOpenMouth, 0x1F62E},
        {&Emoji::wearyCatFace, 0x1F640},          {&Emoji::faceWithNoGoodGesture, 0x1F645},
        {&Emoji::speakNoEvilMonkey, 0x1F64A},     {&Emoji::personWithFoldedHands, 0x1F64F},
    };
    for (const auto& c : cases) EXPECT_EQ(c.accessor(), Emoji::emojiWithCode(c.code)) << std::hex << c.code;
}

// Fixes the three things the expected texts depend on: the device's zone, its locale and the wall
// clock. Dates in the tests below are to be read against Thursday 16:00.
class ChatTimeTextTest : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Must come before makeDate below, which reads its numbers as local time in the device's
        // zone. In another zone the clock would stand at a different instant.
        ASSERT_TRUE(setDeviceTimeZone("Asia/Shanghai"));
        setDeviceLocale("zh_CN");
        // Thursday 2016-03-10 16:00 in Shanghai.
        clock->setWall(makeDate(2016, 3, 10, 16, 0));
    }
    void TearDown() override {
        // The zone is shared by the whole process, so it is given back here for the tests that run
        // after this one.
        setDeviceTimeZone("");
        AppFixture::TearDown();
    }
};

// The text grows with the distance from now: the same day shows the time alone, the day before
// adds "昨天", March 6 (four days back) adds the weekday, and March 1 (nine days back) shows the
// full date. April 20 is 41 days ahead and still gets a weekday.
TEST_F(ChatTimeTextTest, RowTextsByDistance) {
    struct Case {
        Date date;
        const char* text;
    } cases[] = {
        {makeDate(2016, 3, 10, 15, 5), "下午3:05"},
        {makeDate(2016, 3, 9, 9, 30), "昨天 上午9:30"},
        {makeDate(2016, 3, 6, 20, 0), "星期日 下午8:00"},
        {makeDate(2016, 3, 1, 10, 15), "2016-03-01 上午10:15"},
        {makeDate(2016, 4, 20, 10, 0), "星期三 上午10:00"},  // later days count as near
    };
    for (const auto& c : cases) EXPECT_EQ(chattime::minuteDescription(c.date), c.text);
}

// The two functions cut the same distance differently. 90 seconds read as 2 minutes in Chinese and
// 1 in English; three days back is a count in Chinese and a date in English. In English, six hours
// back on the same day is "today 10:00", while 20 hours back, on the day before, is counted in
// hours. 730 days make 2 years in Chinese although 2014-03-11 is a day short of two calendar
// years, because 2016 had a February 29.
TEST_F(ChatTimeTextTest, AgeTextsInChineseAndEnglish) {
    const Date now = currentDate();
    struct Case {
        Date date;
        const char* chinese;
        const char* english;
    } cases[] = {
        {now - 30, "1分钟内", "one minute"},
        {now + 7200, "1分钟内", "one minute"},  // later than now
        {now - 90, "2分钟前", "1 minutes ago"},
        {now - 59 * 60, "59分钟前", "59 minutes ago"},
        {makeDate(2016, 3, 10, 10, 0), "6小时前", "today 10:00"},
        {makeDate(2016, 3, 9, 20, 0), "20小时前", "20 hours ago"},
        {now - 3 * 86400, "3天前", "2016-03-07 16:00"},
        {now - 40 * 86400, "1月30日", "2016-01-30 16:00"},
        {now - 400 * 86400.0, "1年前", "2015-02-04 16:00"},
        {now - 730 * 86400.0, "2年前", "2014-03-11 16:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chattime::timeIntervalDescription(c.date), c.chinese) << formatDate(c.date, "yyyy-MM-dd HH:mm");
        EXPECT_EQ(chattime::formattedDateDescription(c.date), c.english) << formatDate(c.date, "yyyy-MM-dd HH:mm");
    }
}

// The distance is taken from today's midnight, not from now. March 9 at 00:00 is exactly 24 hours
// before it and still "昨天"; one minute earlier, March 8 at 23:59, becomes a date. Tomorrow is
// shown as a date too, unlike in minuteDescription.
TEST_F(ChatTimeTextTest, FormattedTimeByHoursFromMidnight) {
    struct Case {
        Date date;
        const char* text;
    } cases[] = {
        {makeDate(2016, 3, 10, 0, 0), "00:00"},
        {makeDate(2016, 3, 10, 9, 5), "09:05"},
        {makeDate(2016, 3, 9, 23, 30), "昨天 23:30"},
        {makeDate(2016, 3, 9, 0, 0), "昨天 00:00"},
        {makeDate(2016, 3, 8, 23, 59), "2016-03-08"},
        {makeDate(2016, 3, 11, 8, 0), "2016-03-11"},
    };
    for (const auto& c : cases) EXPECT_EQ(chattime::formattedTime(c.date), c.text);
    // A Date counts seconds and this function takes milliseconds, hence the factor of 1000.
    EXPECT_EQ(chattime::formattedTimeFromTimeInterval(makeDate(2016, 3, 10, 9, 5) * 1000.0), "09:05");
    // The half second is kept: 1400000000.5 seconds give 1400000000500 milliseconds.
    EXPECT_DOUBLE_EQ(chattime::timeIntervalSince1970InMilliSecond(1400000000.5), 1400000000500.0);
}

TEST_F(ChatTimeTextTest, DayWeekMonthAndYearQuestions) {
    using namespace chattime;
    // The answers are worked out while the table is built, against the clock set in SetUp. The row
    // a year back guards against comparing week numbers alone: with January 1 in week 1, both
    // 2015-03-11 and 2016-03-10 fall in week 11, so the year has to count as well.
    struct Case {
        const char* what;
        bool answer;
    } cases[] = {
        {"today at midnight", isToday(makeDate(2016, 3, 10))},
        {"tomorrow", isTomorrow(makeDate(2016, 3, 11, 0, 30))},
        {"yesterday", isYesterday(makeDate(2016, 3, 9, 23, 59))},
        {"not yesterday", !isYesterday(makeDate(2016, 3, 8, 23, 59))},
        {"this week", isThisWeek(makeDate(2016, 3, 9))},
        {"next week", isNextWeek(makeDate(2016, 3, 16))},
        {"last week", isLastWeek(makeDate(2016, 3, 2))},
        {"a year ago is not this week", !isThisWeek(makeDate(2015, 3, 11))},
        {"this month", isThisMonth(makeDate(2016, 3, 1))},
        {"not this month", !isThisMonth(makeDate(2015, 3, 10))},
        {"this year", isThisYear(makeDate(2016, 12, 31))},
        {"next year", isNextYear(makeDate(2017, 1, 1))},
        {"last year", isLastYear(makeDate(2015, 12, 31))},
        {"Saturday", isTypicallyWeekend(makeDate(2016, 3, 12))},
        {"Sunday", isTypicallyWeekend(makeDate(2016, 3, 13))},
        {"Thursday", isTypicallyWorkday(makeDate(2016, 3, 10))},
        {"future", isInFuture(currentDate() + 1)},
        {"past", isInPast(currentDate() - 1)},
        {"earlier", isEarlierThanDate(1, 2) && !isLaterThanDate(1, 2)},
        {"same day ignoring time", isEqualToDateIgnoringTime(makeDate(2016, 3, 1, 0, 0), makeDate(2016, 3, 1, 23, 59))},
    };
    // Negative cases carry their "!" in the table, so each row must be true, and the label tells
    // which question failed.
    for (const auto& c : cases) EXPECT_TRUE(c.answer) << c.what;
}

TEST_F(ChatTimeTextTest, ArithmeticAndComponents) {
    using namespace chattime;
    // Taken once and compared with functions that read the clock themselves; the near-exact
    // comparisons hold because the test clock stands still between the calls.
    const Date now = currentDate();
    EXPECT_DOUBLE_EQ(dateWithDaysFromNow(2), now + 2 * 86400);
    EXPECT_DOUBLE_EQ(dateWithDaysBeforeNow(1), dateYesterday());
    EXPECT_DOUBLE_EQ(dateTomorrow(), now + 86400);
    EXPECT_DOUBLE_EQ(dateWithHoursFromNow(3), now + 3 * 3600);
    EXPECT_DOUBLE_EQ(dateWithHoursBeforeNow(3), now - 3 * 3600);
    EXPECT_DOUBLE_EQ(dateWithMinutesFromNow(5), now + 300);
    EXPECT_DOUBLE_EQ(dateWithMinutesBeforeNow(5), now - 300);
    EXPECT_DOUBLE_EQ(dateByAddingDays(100, 1), 86500);
    EXPECT_DOUBLE_EQ(dateBySubtractingHours(7200, 1), 3600);
    EXPECT_DOUBLE_EQ(dateByAddingMinutes(0, 2) - dateBySubtractingMinutes(0, 2), 240);
    EXPECT_DOUBLE_EQ(dateAtStartOfDay(now), makeDate(2016, 3, 10));

    // Differences are cut towards zero, not rounded: 5400 seconds are 1.5 hours and give 1, and
    // the opposite direction gives -1, not -2. In the same way 119 seconds are 1 minute.
    EXPECT_EQ(hoursAfterDate(now, now - 5400), 1);
    EXPECT_EQ(hoursBeforeDate(now, now - 5400), -1);
    EXPECT_EQ(minutesAfterDate(now, now - 119), 1);
    EXPECT_EQ(minutesBeforeDate(now - 119, now), 1);
    // Whole 24-hour days are counted, not calendar dates: from March 1 17:00 to March 10 16:00 is
    // 8 days and 23 hours, so 8.
    EXPECT_EQ(daysAfterDate(now, makeDate(2016, 3, 1, 17, 0)), 8);
    EXPECT_EQ(daysBeforeDate(makeDate(2016, 3, 1, 17, 0), now), 8);
    // 47 hours lie between the two, so the distance is 1 although the dates are two apart.
    EXPECT_EQ(distanceInDaysToDate(now, makeDate(2016, 3, 12, 15, 0)), 1);

    // Larger units are taken out first. From 2015-01-01, one year leads to 2016-01-01 and two
    // months to March 1; the remaining 9 days split into 1 week and 2 days, and 16 hours are left.
    // The day field is therefore what remains after the weeks.
    auto offset = componentsWithOffsetFromDate(now, makeDate(2015, 1, 1));
    EXPECT_EQ(offset.year, 1);
    EXPECT_EQ(offset.month, 2);
    EXPECT_EQ(offset.week, 1);
    EXPECT_EQ(offset.day, 2);
    EXPECT_EQ(offset.hour, 16);
    EXPECT_EQ(offset.minute, 0);

    EXPECT_EQ(year(now), 2016);
    EXPECT_EQ(month(now), 3);
    EXPECT_EQ(day(now), 10);
    EXPECT_EQ(hour(now), 16);
    // 125 seconds after 16:00:00 is 16:02:05, so the functions return fields of the clock time,
    // not totals.
    EXPECT_EQ(minute(now + 125), 2);
    EXPECT_EQ(seconds(now + 125), 5);
    // Weekdays count from Sunday as 1, which makes Thursday 5.
    EXPECT_EQ(chattime::weekday(now), 5);
    EXPECT_EQ(nthWeekday(now), 2);  // the second Thursday of March
    // The week that holds January 1 is week 1. ISO numbering would put this Friday in week 53 of
    // the year before.
    EXPECT_EQ(week(makeDate(2016, 1, 1)), 1);
    EXPECT_EQ(nearestHour(), 16);
    // The clock moves only here, at the end, because the checks above compare against the earlier
    // time. At 16:31 the nearest hour is the next one.
    clock->setWall(makeDate(2016, 3, 10, 16, 31));
    EXPECT_EQ(nearestHour(), 17);
}

// The function tells the unit by the size of the number. 1400000000000 is taken as milliseconds
// and divided by 1000; 1400000000 and also 140000000000 are taken as seconds and left alone. The
// dividing line thus lies above 1.4e11 and no higher than 1.4e12.
TEST(ChatTimeText, MillisecondsAndSecondsGiveTheSameDate) {
    EXPECT_DOUBLE_EQ(chattime::dateWithTimeIntervalInMilliSecondSince1970(1400000000000.0), 1400000000.0);
    EXPECT_DOUBLE_EQ(chattime::dateWithTimeIntervalInMilliSecondSince1970(1400000000.0), 1400000000.0);
    EXPECT_DOUBLE_EQ(chattime::dateWithTimeIntervalInMilliSecondSince1970(140000000000.0), 140000000000.0);
    EXPECT_DOUBLE_EQ(chattime::dateWithTimeIntervalInMilliSecondSince1970(0), 0);
}

struct ShieldCase {
    const char* name;
    const char* text;
    // Parallel lists: a note belongs to the keyword pattern at the same index.
    Value keys, notes;
    const char* sent;
    const char* note;  // null: no warning
};

// The text is cut into words at separators, and a word in which a pattern matches is replaced
// whole by eight stars, wherever it occurs: in "ab abc" the masked "ab" also turns "abc" into
// "********c". The note comes from the last pattern that matched. An invalid pattern keeps its
// index, so "b" after "(" still gives "N2"; where the matching index has no note, the text is
// masked without a warning. For "**" each star becomes eight, 16 in all, and the new stars are not
// masked again.
TEST(KeywordShield, TableOfCases) {
    auto list = [](std::initializer_list<const char*> items) {
        Value v = Value::array();
        for (auto* i : items) v.push(std::string(i));
        return v;
    };
    const ShieldCase cases[] = {
        {"two keywords, last note", "abc,xyz hello", list({"abc", "x.z"}), list({"N1", "N2"}), "********,******** hello", "N2"},
        {"part of a word masks the word", "badge ok", list({"bad"}), list({"N"}), "******** ok", "N"},
        {"a masked word is masked inside other words too", "ab abc", list({"^ab$"}), list({"N"}), "******** ********c", "N"},
        {"and inside words typed before it", "xbad bad", list({"^bad$"}), list({"N"}), "x******** ********", "N"},
        {"words of stars never multiply the masks", "* ** *", list({"\\*", "\\*\\*"}), list({"N1", "N2"}),
         "******** **************** ********", "N2"},
        {"full-width separators", "你好，坏词。再见", list({"坏"}), list({"N"}), "你好，********。再见", "N"},
        {"no cut at other punctuation", "好！坏、", list({"坏"}), list({"N"}), "********", "N"},
        {"case-sensitive", "ABC", list({"abc"}), list({"N"}), "ABC", nullptr},
        {"a pattern matching only emptiness masks nothing", "a,,b", list({"x*", "^$"}), list({"N1", "N2"}), "a,,b", nullptr},
        {"an invalid pattern is skipped", "abc", list({"(", "b"}), list({"N1", "N2"}), "********", "N2"},
        {"no keywords", "abc", Value::array(), Value::array(), "abc", nullptr},
        {"a short note list shows nothing", "abc", list({"a", "b"}), list({"N1"}), "********", nullptr},
        {"emoji stay whole", "\U0001F60A坏 \U0001F60A", list({"坏"}), list({"N"}), "******** \U0001F60A", "N"},
        {"repeated word masked in place each time", "坏 好 坏", list({"坏"}), list({"N"}), "******** 好 ********", "N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = keywordshield::shield(c.text, Value::object({{"keyWord", c.keys}, {"markWord", c.notes}}));
        EXPECT_EQ(r.text, c.sent);
        if (c.note) {
            // Asserted because the next line dereferences it.
            ASSERT_TRUE(r.note);
            EXPECT_EQ(*r.note, c.note);
        } else {
            EXPECT_FALSE(r.note);
        }
        // Every result is whole UTF-8.
        EXPECT_EQ(fromUtf16(toUtf16(r.text)), r.text);
    }
}

// The record is JSON text inside a row of the JSON answer, found by its pkey even behind other
// rows. Two failures are kept apart: a matching row whose pvalue does not parse gives no record,
// while an answer without such a row gives an empty record, so having no keywords is a valid
// result. Text that is not JSON also yields a record.
TEST(KeywordShield, RecordFromTheCachedAnswer) {
    Value row = Value::object({{"pkey", keywordshield::kPropertyKey},
                               {"pvalue", R"({"keyWord":["a"],"markWord":["n"]})"}});
    Value answer = Value::object({{"errCode", "0000"}, {"respBody", Value::array({Value::object({{"pkey", "x"}}), row})}});
    auto r = keywordshield::recordFromCache(answer.toJson());
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["keyWord"][0].stringValue(), "a");
    row.set("pvalue", "not json");
    answer.set("respBody", Value::array({row}));
    EXPECT_FALSE(keywordshield::recordFromCache(answer.toJson()));
    auto none = keywordshield::recordFromCache("{}");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->count(), 0u);
    EXPECT_TRUE(keywordshield::recordFromCache("garbage"));
}

struct ZoneCase {
    const char* device;  // Olson id of the device's zone
    const char* zone;    // the city's zone text
    const char* text;
};

// The city's zone text is an offset from UTC in hours, as "8", "-3.5" or "5:30"; "abc" gives the
// same text as "0". The difference from the device is shown without a sign and with its half hour:
// Kolkata at 5.5 against 8 gives 2.5, Shanghai at 8 against -5 gives 13. An equal offset has
// wording of its own.
TEST(ChatLocalTime, RealZonesIncludingHalfHoursAndAmbiguousAbbreviations) {
    // 2024-01-15 12:00 UTC: no daylight saving in the northern zones used.
    const Date now = makeDate(2024, 1, 15, 12, 0) ;
    const ZoneCase cases[] = {
        {"Asia/Shanghai", "8", "东京当地时间:20:00，和你没有时差，开始制定你的专属旅程吧"},
        {"Asia/Shanghai", "-5", "东京当地时间:07:00，和你有13小时时差，开始制定你的专属旅程吧"},
        {"Asia/Shanghai", "0", "东京当地时间:12:00，和你有8小时时差，开始制定你的专属旅程吧"},
        {"Asia/Shanghai", "10", "东京当地时间:22:00，和你有2小时时差，开始制定你的专属旅程吧"},
        {"Asia/Kolkata", "8", "东京当地时间:20:00，和你有2.5小时时差，开始制定你的专属旅程吧"},
        {"Asia/Kolkata", "5.5", "东京当地时间:17:30，和你没有时差，开始制定你的专属旅程吧"},
        {"Asia/Shanghai", "5:30", "东京当地时间:17:30，和你有2.5小时时差，开始制定你的专属旅程吧"},
        // Both called "CST": China and the US centre are 14 hours apart in January.
        {"America/Chicago", "8", "东京当地时间:20:00，和你有14小时时差，开始制定你的专属旅程吧"},
        {"America/St_Johns", "-3.5", "东京当地时间:08:30，和你没有时差，开始制定你的专属旅程吧"},
        {"Asia/Shanghai", "abc", "东京当地时间:12:00，和你有8小时时差，开始制定你的专属旅程吧"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " / " + c.zone);
        // The zone changes with each row, but the instant was made once before the loop. Made in
        // here, 12:00 would be read in each row's zone and the expected times would shift.
        ASSERT_TRUE(setDeviceTimeZone(c.device));
        EXPECT_EQ(ChatViewController::localTimeText(c.zone, "东京", now), c.text);
    }
    setDeviceTimeZone("");
}

class ChatRecordsTest : public testsupport::AppFixture {};

TEST_F(ChatRecordsTest, TimeTextIsWholeSecondsTimesAThousand) {
    EXPECT_EQ(chatrecords::timeText(1709640000.750), "1709640000000");
    EXPECT_EQ(chatrecords::timeText(1709640000.100), "1709640000000");
}

// Account kind "1" is shown by realName and kind "0" by nickName, and either way the name travels
// under "realName". That is why eight fields go in and seven come out.
TEST_F(ChatRecordsTest, SenderRecordUsesTheNameForTheAccountKind) {
    Value guide = Value::object({{"uid", "g1"}, {"realName", "王导"}, {"nickName", "小王"}, {"accType", "1"},
                                 {"hx_id", "g1hx"}, {"area_city", "5"}, {"back_order", "2"}, {"icon", "http://i"}});
    Value r = chatrecords::senderUserRecord(guide);
    EXPECT_EQ(r["realName"].stringValue(), "王导");
    EXPECT_EQ(r["hx_id"].stringValue(), "g1hx");
    EXPECT_EQ(r.count(), 7u);
    guide.set("accType", "0");
    EXPECT_EQ(chatrecords::senderUserRecord(guide)["realName"].stringValue(), "小王");
    Value empty = chatrecords::senderUserRecord(Value());
    // With no user at all the field is still there, as an empty string and not as a null.
    EXPECT_EQ(empty["uid"], Value(std::string()));
}

TEST_F(ChatRecordsTest, APartnerRecordIsBelievedOnlyFromItsOwnSender) {
    ChatClient::shared().login("me", "pw", {});
    RunLoop::main().runOnce();
    auto conv = ChatClient::shared().conversationForChatter("guide1");
    // The conversation's own record is the fallback that the checks below return to whenever the
    // latest message offers none to believe.
    conv->setExt(Value::object({{"user", Value::object({{"realName", "Opener"}, {"hx_id", "guide1"}})}}));
    // The partner's message carries a record naming someone else: not believed.
    auto m = ChatClient::shared().deliverMessage(
        "guide1", MessageBody::makeText("hi"),
        Value::object({{"user", Value::object({{"realName", "Impostor"}, {"hx_id", "kefu01"}})}}));
    // The message came from "guide1" but its record says "kefu01", so the two ids differ and the
    // conversation's record is used.
    EXPECT_EQ(chatrecords::partnerRecord(conv)["realName"].stringValue(), "Opener");
    // Its own record is.
    ChatClient::shared().deliverMessage(
        "guide1", MessageBody::makeText("hi"),
        Value::object({{"user", Value::object({{"realName", "Guide One"}, {"hx_id", "guide1"}})}}));
    EXPECT_EQ(chatrecords::partnerRecord(conv)["realName"].stringValue(), "Guide One");
    // A message without a record leaves the conversation's.
    ChatClient::shared().deliverMessage("guide1", MessageBody::makeText("x"));
    // The believed record is not remembered: "Guide One" came with the message before, and once a
    // newer one arrives without a record the answer is "Opener" again.
    EXPECT_EQ(chatrecords::partnerRecord(conv)["realName"].stringValue(), "Opener");
    RunLoop::main().runOnce();
}

}  // namespace
