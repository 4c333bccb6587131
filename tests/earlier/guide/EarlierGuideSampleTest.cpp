// The sample server's answers to the first-generation guide screens: what a
// person running the program meets against it.

#include "support/SampleServerCalls.h"

using plat::Value;

namespace {

// Signs in as the sample guide before each test, then posts to the sample server and checks its
// answers. SetUp keeps the session that call sends along with every post, and code takes errCode
// out of an answer: "0000" for accepted, "0001" for refused. Most tests write something and read
// it back by another route, such as a second log-in, the list page or a repeated query. The steps
// inside a test depend on each other, since later expectations count on what earlier calls stored.
class EarlierGuideSample : public testsupport::SampleServerCalls {
protected:
    void SetUp() override { session = signIn(sample::kGuidePhone, sample::kGuidePassword); }
    Value call(const std::string& path, const Value& args) { return post(path, args, session); }
    static std::string code(const Value& answer) { return answer["errCode"].stringValue(); }
    std::string session;
};

// An unknown policy "9" is refused without using up the one choice, so "3" still goes through.
// After that even the valid "2" is refused.
TEST_F(EarlierGuideSample, PolicyIsChosenOnceAndTheAccountShowsIt) {
    EXPECT_EQ(code(call("/personal/setbackorder?agent=A", Value::object({{"backorder", "9"}}))), "0001");
    EXPECT_EQ(code(call("/personal/setbackorder?agent=A", Value::object({{"backorder", "3"}}))), "0000");
    EXPECT_EQ(code(call("/personal/setbackorder?agent=A", Value::object({{"backorder", "2"}}))), "0001");
    // The stored policy is read from a fresh log-in answer, because that is where the account's
    // fields come from.
    const Value login = post("/login?agent=A", Value::object({{"phoneType", "86"},
                                                              {"phone", sample::kGuidePhone},
                                                              {"pwd", sample::kGuidePassword},
                                                              {"type", "plain"},
                                                              {"jiguangCode", ""}}));
    EXPECT_EQ(login["respBody"]["user"]["back_order"].stringValue(), "3");
    // With "A" here the menu's policy row answers with a toast instead of opening, as the menu's
    // own test shows, so the choice also closes the row.
    EXPECT_EQ(login["respBody"]["user"]["changes"].stringValue(), "A");
}

TEST_F(EarlierGuideSample, AlipayChangesTwiceAYearAndWeChatBinds) {
    for (const char* n : {"1", "2"}) {
        const Value a = call("/personal/upAliAcc", Value::object({{"aliacc", std::string("me") + n + "@x.com"}}));
        EXPECT_EQ(code(a), "0000");
        EXPECT_EQ(a["respBody"]["aliacc_Num"].stringValue(), n);
    }
    // The third change is checked by its message, since this is the text shown to the person.
    EXPECT_EQ(call("/personal/upAliAcc", Value::object({{"aliacc", "me3@x.com"}}))["msg"].stringValue(),
              "一年只能修改两次支付宝账号");
    // An empty open id is refused before the real one is bound, so a failed exchange cannot count
    // as a binding.
    EXPECT_EQ(code(call("/personal/upWxOpenid", Value::object({{"wxopenid", ""}}))), "0001");
    EXPECT_EQ(call("/personal/upWxOpenid", Value::object({{"wxopenid", "OPEN"}}))["respBody"]["wx_openid"].stringValue(), "OPEN");
}

TEST_F(EarlierGuideSample, LinesListOpenSaveAndShowEscaped) {
    const std::string list = page("/arealine/guide/all/list?guide_uid=1001");
    EXPECT_NE(list.find("东京经典三日"), std::string::npos);
    EXPECT_NE(list.find("sendDataFromClient"), std::string::npos);
    const Value d = call("/arealine/detail?line_id=5001", Value());
    ASSERT_EQ(code(d), "0000");
    // line_detail arrives as a string that itself holds JSON, so it needs a second parse. The
    // assertion stops the test before count is read from something that is not an array.
    auto days = Value::parse(d["respBody"]["line_detail"].stringValue());
    ASSERT_TRUE(days && days->isArray());
    EXPECT_EQ(days->count(), 3u);

    // The detail is an array of days, each an array of entries: here one day with one entry,
    // matching the "1" sent as day.
    const Value detail = Value::array({Value::array({"<b>夜景</b>"})});
    EXPECT_EQ(code(call("/arealine/add", Value::object({{"line_title", "<b>夜景</b>"},
                                                         {"line_content", "<script>x</script>"},
                                                         {"day", "1"},
                                                         {"line_detail", detail},
                                                         {"price", R"({"price":["800.00"]})"}}))),
              "0000");
    // Both checks are needed: the missing raw tag alone would also pass if the new line were not
    // listed at all.
    const std::string after = page("/arealine/guide/all/list?guide_uid=1001");
    EXPECT_EQ(after.find("<script>x</script>"), std::string::npos);
    EXPECT_NE(after.find("&lt;script&gt;"), std::string::npos);
    // The day count says 1 but the detail array is empty, and the update is refused.
    EXPECT_EQ(code(call("/arealine/update", Value::object({{"line_id", "5002"}, {"line_title", "t"}, {"line_content", "c"},
                                                            {"day", "1"}, {"line_detail", Value::array()}, {"price", R"({"price":["800.00"]})"}}))),
              "0001");
    EXPECT_EQ(code(call("/arealine/detail?line_id=404", Value())), "0001");
}

TEST_F(EarlierGuideSample, MomentsListAndRemovals) {
    const Value before = call("/userphoto/query/type1?agent=A", Value());
    ASSERT_EQ(before["respBody"].count(), 3u);
    // Removal travels as a form body, so it goes through send and not call, and the answer is raw
    // HTTP. If the body does not parse, value_or gives a null value and the comparison fails
    // cleanly.
    auto http = send("/userphoto/set/type1?agent=A", "application/x-www-form-urlencoded",
                     plat::formUrlEncode({{"id", "I"}, {"delids", before["respBody"][0]["id"].stringValue()}}), session);
    EXPECT_EQ(Value::parse(http.body).value_or(Value())["errCode"].stringValue(), "0000");
    // Three moments less the one named in delids leaves two.
    EXPECT_EQ(call("/userphoto/query/type1?agent=A", Value())["respBody"].count(), 2u);
}

TEST_F(EarlierGuideSample, SavedServicesComeBackWithTheNextLogIn) {
    // All fourteen services start at "0", and saving them like that is refused. Turning on pp_car,
    // one of the first four, makes the same set acceptable.
    Value args = Value::object();
    for (const char* k : {"tp_run", "tp_car", "pp_run", "pp_car", "perroom", "hotelroom", "localroom", "arder", "perarea",
                          "perfood", "localarea", "money", "wash", "proshop"})
        args.set(k, "0");
    EXPECT_EQ(code(call("/personal/setservices?agent=A", args)), "0001");
    args.set("pp_car", "1");
    args.set("wash", "1");
    EXPECT_EQ(code(call("/personal/setservices?agent=A", args)), "0000");
    const Value login = post("/login?agent=A", Value::object({{"phoneType", "86"},
                                                              {"phone", sample::kGuidePhone},
                                                              {"pwd", sample::kGuidePassword},
                                                              {"type", "plain"},
                                                              {"jiguangCode", ""}}));
    EXPECT_EQ(login["respBody"]["services"]["pp_car"].stringValue(), "1");
    // A service that is off comes back as an explicit "0", so it is stored and not dropped.
    EXPECT_EQ(login["respBody"]["services"]["tp_run"].stringValue(), "0");
    EXPECT_EQ(login["respBody"]["services"]["wash"].stringValue(), "1");
}

TEST_F(EarlierGuideSample, ApplicationNeedsItsTexts) {
    // An application with nothing but an email is refused.
    EXPECT_EQ(code(call("/member2guide/save/wapuser?agent=A", Value::object({{"email", "a@b.com"}}))), "0001");
}

}  // namespace
