// The chat's texts: emoticon codes, time-row texts, keyword shielding, the
// partner's local time, and the records that travel with messages.

#include <gtest/gtest.h>

#include "chat/ChatEmoticons.h"
#include "chat/ChatTimeText.h"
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

TEST(ChatEmoticons, CommonCodesTravelBothWays) {
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons("好\U0001F60A!"), "好[):]!");
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(std::string("[):]")), "\U0001F60A");
    // Row 36 only turns into an emoji; the emoji typed stays itself.
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(std::string("[(恶魔)]")), "\U0001F47F");
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons("\U0001F47F"), "\U0001F47F");
    // A common code next to a face code: the face code stays for the bubble to draw.
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(std::string("[:D][骷髅]")), "\U0001F603[骷髅]");
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(Value()), "");
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(Value(12)), "");
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(Value(std::string())), "");
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons("plain 文字"), "plain 文字");
}

TEST(ChatEmoticons, FaceTableHasEveryPictureAndTheSkull) {
    const auto& t = FaceTable::shared();
    EXPECT_EQ(t.faces().size(), 155u);
    EXPECT_EQ(t.codeForFace(78), "[骷髅]");
    EXPECT_TRUE(t.isFace("[骷髅]"));
    EXPECT_EQ(t.imageNameForCode("[骷髅]"), "f_static_78");
    for (int n = 0; n < 155; ++n) EXPECT_FALSE(t.codeForFace(n).empty()) << n;
    EXPECT_FALSE(t.isFace("[nope]"));
    auto spans = findFaceCodes("a[微笑]b[x y]c[骷髅]");
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].code, "[微笑]");
    EXPECT_EQ(spans[1].code, "[骷髅]");
}

class ChatTimeTextTest : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(setDeviceTimeZone("Asia/Shanghai"));
        setDeviceLocale("zh_CN");
        // Thursday 2016-03-10 16:00 in Shanghai.
        clock->setWall(makeDate(2016, 3, 10, 16, 0));
    }
    void TearDown() override {
        setDeviceTimeZone("");
        AppFixture::TearDown();
    }
};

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

TEST(ChatTimeText, MillisecondsAndSecondsGiveTheSameDate) {
    EXPECT_DOUBLE_EQ(chattime::dateWithTimeIntervalInMilliSecondSince1970(1400000000000.0), 1400000000.0);
    EXPECT_DOUBLE_EQ(chattime::dateWithTimeIntervalInMilliSecondSince1970(1400000000.0), 1400000000.0);
    EXPECT_DOUBLE_EQ(chattime::dateWithTimeIntervalInMilliSecondSince1970(140000000000.0), 140000000000.0);
    EXPECT_DOUBLE_EQ(chattime::dateWithTimeIntervalInMilliSecondSince1970(0), 0);
}

struct ShieldCase {
    const char* name;
    const char* text;
    Value keys, notes;
    const char* sent;
    const char* note;  // null: no warning
};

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
            ASSERT_TRUE(r.note);
            EXPECT_EQ(*r.note, c.note);
        } else {
            EXPECT_FALSE(r.note);
        }
        // Every result is whole UTF-8.
        EXPECT_EQ(fromUtf16(toUtf16(r.text)), r.text);
    }
}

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
    EXPECT_EQ(empty["uid"], Value(std::string()));
}

TEST_F(ChatRecordsTest, APartnerRecordIsBelievedOnlyFromItsOwnSender) {
    ChatClient::shared().login("me", "pw", {});
    RunLoop::main().runOnce();
    auto conv = ChatClient::shared().conversationForChatter("guide1");
    conv->setExt(Value::object({{"user", Value::object({{"realName", "Opener"}, {"hx_id", "guide1"}})}}));
    // The partner's message carries a record naming someone else: not believed.
    auto m = ChatClient::shared().deliverMessage(
        "guide1", MessageBody::makeText("hi"),
        Value::object({{"user", Value::object({{"realName", "Impostor"}, {"hx_id", "kefu01"}})}}));
    EXPECT_EQ(chatrecords::partnerRecord(conv)["realName"].stringValue(), "Opener");
    // Its own record is.
    ChatClient::shared().deliverMessage(
        "guide1", MessageBody::makeText("hi"),
        Value::object({{"user", Value::object({{"realName", "Guide One"}, {"hx_id", "guide1"}})}}));
    EXPECT_EQ(chatrecords::partnerRecord(conv)["realName"].stringValue(), "Guide One");
    // A message without a record leaves the conversation's.
    ChatClient::shared().deliverMessage("guide1", MessageBody::makeText("x"));
    EXPECT_EQ(chatrecords::partnerRecord(conv)["realName"].stringValue(), "Opener");
    RunLoop::main().runOnce();
}

}  // namespace
