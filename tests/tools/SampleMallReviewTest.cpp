// A points-mall review is kept in the world's store as the person sent it
// (stars, text, their own uploaded photos), outlives a restart, and the mall
// page then shows the order as rated instead of offering the review again.
// Its text is counted as a reader counts characters (an emoji, a family of
// joined emoji, a letter with its accent: one each), and one upload is one
// photo, however many times it is named.

#include <gtest/gtest.h>

#include "SampleData.h"
#include "platform/foundation/Value.h"
#include "support/SampleKeptWorld.h"
#include "support/SamplePictureBytes.h"
#include "support/SampleWorldCalls.h"

using plat::Value;

namespace {

class SampleMallReview : public testsupport::SampleWorldCalls {
protected:
    std::string dir() const { return folder.path() + "/world"; }
    std::string mallPage(const std::string& session) {
        return fetch("/integral/integralQueryCom?userId=" + std::string(sample::kTravellerUid), session).body;
    }
    static Value review(const std::string& order, const std::string& score, const std::string& text,
                        const std::string& pictures) {
        return Value::object({{"order_id", order},
                              {"evaluation_msg", text},
                              {"evaluation_score", score},
                              {"evaluation_img_url", pictures}});
    }
};

TEST_F(SampleMallReview, AReviewIsKeptAndTheOrderShowsRated) {
    logIn(sample::kTravellerPhone);
    const std::string traveller = lastCookie;
    EXPECT_NE(mallPage(traveller).find("评价"), std::string::npos);
    EXPECT_NE(mallPage(traveller).find("addComment"), std::string::npos);

    const std::string photo = upload(traveller, testsupport::png(40, 30, 120));
    const Value answer = post("/integral/insertEvaluation?agent=A", review("M9001", "4.5", "很舒服", photo), traveller);
    ASSERT_EQ(answer["errCode"], "0000") << answer.toJson();

    auto expectKept = [&] {
        const Value kept = testsupport::keptWorld(dir())["mallReviews"];
        ASSERT_EQ(kept.count(), 1u) << kept.toJson();
        const Value& r = kept.members().front().second;
        EXPECT_EQ(r["owner"], sample::kTravellerUid);
        EXPECT_EQ(r["order_id"], "M9001");
        EXPECT_EQ(r["evaluation_score"], "4.5");
        EXPECT_EQ(r["evaluation_msg"], "很舒服");
        EXPECT_EQ(r["evaluation_img_url"], photo) << "the upload the person sent";
        const std::string page = mallPage(traveller);
        EXPECT_EQ(page.find("addComment"), std::string::npos) << "no second review offered";
        EXPECT_NE(page.find("已评价 4.5分"), std::string::npos);
    };
    expectKept();
    start();
    expectKept();
    // Once only.
    EXPECT_EQ(post("/integral/insertEvaluation?agent=A", review("M9001", "1.0", "再评", ""), traveller)["msg"],
              "该订单已评价");
}

TEST_F(SampleMallReview, WhatIsNotTheCallersOwnIsRefusedAndNothingKept) {
    logIn(sample::kGuidePhone);
    const std::string guide = lastCookie;
    const std::string guidesPhoto = upload(guide, testsupport::png(20, 20, 10));
    logIn(sample::kTravellerPhone);
    const std::string traveller = lastCookie;
    const std::string photo = upload(traveller, testsupport::png(20, 20, 30));
    const struct {
        const char* what;
        Value args;
        const char* errCode;
    } refused[] = {
        {"another's order", review("M9999", "5.0", "好", ""), "0001"},
        {"another's photo", review("M9001", "5.0", "好", guidesPhoto), "0001"},
        {"a picture elsewhere", review("M9001", "5.0", "好", "http://example.com/a.jpg"), "0001"},
        {"four photos", review("M9001", "5.0", "好", photo + "," + photo + "," + photo + "," + photo), "0001"},
        {"a score past five", review("M9001", "5.5", "好", ""), "0001"},
        {"a score that is no score", review("M9001", "4", "好", ""), "0001"},
        {"a text past 500", review("M9001", "5.0", std::string(501, 'a'), ""), "0001"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(post("/integral/insertEvaluation?agent=A", r.args, traveller)["errCode"], r.errCode);
    }
    EXPECT_EQ(testsupport::keptWorld(dir())["mallReviews"].count(), 0u);
    // Someone else's session reviews nothing of the traveller's.
    EXPECT_NE(post("/integral/insertEvaluation?agent=A", review("M9001", "5.0", "好", ""), guide)["errCode"], "0000");
    EXPECT_EQ(testsupport::keptWorld(dir())["mallReviews"].count(), 0u);
}

TEST_F(SampleMallReview, ItsTextIsCountedAsAReaderCountsAndAnUploadIsOnePhoto) {
    logIn(sample::kTravellerPhone);
    const std::string traveller = lastCookie;
    const std::string photo = upload(traveller, testsupport::png(30, 20, 60));
    const std::string other = upload(traveller, testsupport::png(30, 20, 90));
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const std::string grin = "\xF0\x9F\x98\x80";  // 😀, two UTF-16 units
    const std::string family =                 // 👨‍👩‍👧‍👦, eleven
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6";
    const std::string accented = "e\xCC\x81";  // e and its combining accent, two
    // 500 characters as read, 1,414 UTF-16 units.
    const std::string full = times(grin, 300) + times(family, 46) + times(accented, 154);
    const struct {
        const char* what;
        Value args;
        const char* msg;
    } refused[] = {
        {"501 emoji", review("M9001", "5.0", times(grin, 501), ""), "评价内容不能超过500个字"},
        {"501 families", review("M9001", "5.0", times(family, 501), ""), "评价内容不能超过500个字"},
        {"one character past 500 as read", review("M9001", "5.0", full + "a", ""), "评价内容不能超过500个字"},
        {"one upload twice", review("M9001", "5.0", "好", photo + "," + photo), "照片不能重复"},
        {"one upload three times", review("M9001", "5.0", "好", photo + "," + photo + "," + photo), "照片不能重复"},
        {"one upload by its name and its address",
         review("M9001", "5.0", "好", photo + "," + other + "," + photo.substr(photo.rfind('/') + 1)),
         "照片不能重复"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        const Value answer = post("/integral/insertEvaluation?agent=A", r.args, traveller);
        EXPECT_EQ(answer["errCode"], "0001") << answer.toJson();
        EXPECT_EQ(answer["msg"], r.msg);
    }
    EXPECT_EQ(testsupport::keptWorld(dir())["mallReviews"].count(), 0u);

    const Value answer = post("/integral/insertEvaluation?agent=A", review("M9001", "5.0", full, photo + "," + other), traveller);
    ASSERT_EQ(answer["errCode"], "0000") << answer.toJson();
    const Value kept = testsupport::keptWorld(dir())["mallReviews"];
    ASSERT_EQ(kept.count(), 1u);
    EXPECT_EQ(kept.members().front().second["evaluation_msg"], full);
    EXPECT_EQ(kept.members().front().second["evaluation_img_url"], photo + "," + other);
}

// Its bytes are bounded too, at 64 a character: a letter under hundreds of
// combining marks is no ordinary character, and one of them is refused,
// alone or among others, as are 500 of them (300 KB) and one byte past the
// bound. A control character is refused,
// a NUL among them; line breaks (a review pasted into the form keeps its
// "\n" and "\r\n") are not, and a review with them and with the longest
// emoji is kept whole.
TEST_F(SampleMallReview, ItsBytesAreBoundedAndControlCharactersRefusedButLineBreaksTaken) {
    logIn(sample::kTravellerPhone);
    const std::string traveller = lastCookie;
    auto times = [](const std::string& s, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += s;
        return out;
    };
    const std::string mark = "\xCC\x81";                  // a combining acute accent, two bytes
    const std::string heavy = "a" + times(mark, 300);    // one character as read, 601 bytes
    const std::string full = "\xC3\xA9" + times(mark, 31);  // é under 31 more: 64 bytes
    const std::string over = "a" + times(mark, 32);      // 65 bytes
    // A family of four in skin tones: one character, 41 bytes.
    const std::string toned = "\xF0\x9F\x91\xA8\xF0\x9F\x8F\xBB\xE2\x80\x8D\xF0\x9F\x91\xA9\xF0\x9F\x8F\xBC"
                              "\xE2\x80\x8D\xF0\x9F\x91\xA7\xF0\x9F\x8F\xBD\xE2\x80\x8D\xF0\x9F\x91\xA6\xF0\x9F\x8F\xBE";
    ASSERT_EQ(toned.size(), 41u);
    const struct {
        const char* what;
        std::string text;
        const char* msg;
    } refused[] = {
        {"500 letters each under 300 marks", times(heavy, 500), "评价内容过长"},
        {"500 characters, one byte past 32,000", times(full, 499) + over, "评价内容过长"},
        // 64 bytes a character, each of them: one past it is refused alone or among ordinary ones.
        {"one character of 31,999 bytes", "a" + times(mark, 15999), "评价内容过长"},
        {"one character of 65 bytes", over, "评价内容过长"},
        {"one character of 65 bytes among others", "很舒服" + over + "还会再来", "评价内容过长"},
        {"one character within 500 UTF-16 units, of 999 bytes", "a" + times(mark, 499), "评价内容过长"},
        {"a NUL inside", std::string("很舒服\0还会再来", 22), "评价内容不能含有控制字符"},
        {"a NUL at the end", std::string("很舒服\0", 10), "评价内容不能含有控制字符"},
        {"a tab", "很舒服\t还会再来", "评价内容不能含有控制字符"},
        {"an escape", "很舒服\x1B[2J", "评价内容不能含有控制字符"},
        {"DEL", "很舒服\x7F", "评价内容不能含有控制字符"},
        {"a C1 control", "很舒服\xC2\x9B", "评价内容不能含有控制字符"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        const Value answer = post("/integral/insertEvaluation?agent=A", review("M9001", "5.0", r.text, ""), traveller);
        EXPECT_EQ(answer["errCode"], "0001") << answer.toJson().substr(0, 200);
        EXPECT_EQ(answer["msg"], r.msg);
    }
    EXPECT_EQ(testsupport::keptWorld(dir())["mallReviews"].count(), 0u);

    // 500 characters as read: the longest emoji, line breaks as a paste
    // brings them, and letters under marks.
    const std::string taken = times(toned, 250) + "\r\n" + "\n" + times(full, 248);
    ASSERT_LE(taken.size(), 500u * 64);
    const Value answer = post("/integral/insertEvaluation?agent=A", review("M9001", "4.0", taken, ""), traveller);
    ASSERT_EQ(answer["errCode"], "0000") << answer.toJson();
    const Value kept = testsupport::keptWorld(dir())["mallReviews"];
    ASSERT_EQ(kept.count(), 1u);
    EXPECT_EQ(kept.members().front().second["evaluation_msg"], taken);
}

}  // namespace
