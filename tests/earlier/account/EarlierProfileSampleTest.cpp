// The sample server's favourites and comments paths for the first screens.

#include <gtest/gtest.h>

#include "support/SampleServerCalls.h"

using namespace plat;

namespace {

class EarlierProfileSample : public testsupport::SampleServerCalls {};

TEST_F(EarlierProfileSample, FavouritesListAndLeave) {
    const std::string s = signIn(sample::kTravellerPhone, sample::kTravellerPassword);
    Value guides = post("/collect/list?agent=A", Value::object(), s);
    ASSERT_EQ(guides["errCode"].stringValue(), "0000");
    ASSERT_GE(guides["respBody"].count(), 1u);
    EXPECT_FALSE(guides["respBody"][size_t(0)]["realName"].stringValue().empty());

    Value lines = post("/enjoy/getCollection", Value::object({{"userID", sample::kTravellerUid}}), s);
    const size_t before = lines["respBody"].count();
    ASSERT_GE(before, 1u);
    const std::string id = lines["respBody"][size_t(0)]["id"].stringValue();
    const std::string uid = sample::kTravellerUid;
    struct Case {
        Value args;
        std::string code;
    };
    const std::vector<Case> cases = {
        {Value::object({{"gameID", id}, {"userID", "someone-else"}, {"status", "1"}}), "0001"},
        {Value::object({{"gameID", "nope"}, {"userID", uid}, {"status", "1"}}), "0203"},
        {Value::object({{"gameID", id}, {"userID", uid}, {"status", "7"}}), "0001"},
        {Value::object({{"gameID", id}, {"userID", uid}, {"status", "1"}}), "0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.toJson());
        EXPECT_EQ(post("/enjoy/addCollection", c.args, s)["errCode"].stringValue(), c.code);
    }
    EXPECT_EQ(post("/enjoy/getCollection", Value::object({{"userID", uid}}), s)["respBody"].count(), before - 1);
    // Without a session every path asks for the log-in.
    for (const char* p : {"/collect/list", "/enjoy/addCollection", "/comment/mycom"})
        EXPECT_EQ(post(p, Value::object(), "")["errCode"].stringValue(), "0107") << p;
}

TEST_F(EarlierProfileSample, MyCommentsComeInPages) {
    const std::string s = signIn(sample::kTravellerPhone, sample::kTravellerPassword);
    auto page = [&](int n) {
        return post("/comment/mycom?agent=A", Value::object({{"pageSize", "10"}, {"pageNo", std::to_string(n)}}), s);
    };
    Value p1 = page(1), p2 = page(2), p3 = page(3);
    ASSERT_EQ(p1["errCode"].stringValue(), "0000");
    EXPECT_EQ(p1["respBody"].count(), 10u);
    EXPECT_GE(p2["respBody"].count(), 3u);
    EXPECT_EQ(p3["respBody"].count(), 0u);
    for (const auto& c : p1["respBody"].items()) {
        EXPECT_FALSE(c["com_content"].stringValue().empty());
        EXPECT_FALSE(c["com_createDate"].stringValue().empty());
    }
    EXPECT_EQ(post("/comment/mycom", Value::object({{"pageSize", "0"}, {"pageNo", "1"}}), s)["errCode"].stringValue(),
              "0001");
}

}  // namespace
