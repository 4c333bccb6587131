// The sample server's favourites and comments paths for the first screens.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/SampleServerCalls.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"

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

// "我的评论" holds the comments of the account's own rated orders, newest
// first, in pages: the traveller's, one more once he rates a finished trip;
// the sample guide, who buys nothing, has none (never one on himself).
TEST_F(EarlierProfileSample, MyCommentsAreThoseOfTheAccountsRatedOrders) {
    const std::string s = signIn(sample::kTravellerPhone, sample::kTravellerPassword);
    auto page = [&](const std::string& session, int n, const char* size = "10") {
        return post("/comment/mycom?agent=A", Value::object({{"pageSize", size}, {"pageNo", std::to_string(n)}}),
                    session);
    };
    // Both generations' sample orders in the world, as the order lists make them.
    SampleServerCalls::page("/personal/queryOrderList?uid=" + std::string(sample::kTravellerUid), s);
    const Value first = page(s, 1);
    ASSERT_EQ(first["errCode"].stringValue(), "0000");
    const size_t rated = first["respBody"].count();
    ASSERT_GE(rated, 2u);
    for (const auto& c : first["respBody"].items()) {
        EXPECT_FALSE(c["com_content"].stringValue().empty());
        EXPECT_EQ(c["com_creatorName"].stringValue(), "旅行者小云");
    }
    // Pages of one: as many as there are, then an empty one.
    for (size_t n = 1; n <= rated; ++n) EXPECT_EQ(page(s, int(n), "1")["respBody"][size_t(0)], first["respBody"][n - 1]);
    EXPECT_EQ(page(s, int(rated) + 1, "1")["respBody"].count(), 0u);

    // Rating the finished trip that waits for it adds its comment, among the newest.
    const Value waiting = post("/order/list?agent=A", Value::object({{"type", "1"}, {"pageNo", "1"}, {"pageSize", "100"}}), s);
    const std::string today = plat::formatDate(plat::currentDate(), "yyyyMMdd");
    Value over;
    for (const auto& r : waiting["respBody"].items()) {
        std::string last;
        for (const char* key : {"tp_run_date", "tp_car_date", "serve_pp_date"})
            for (const auto& d : plat::componentsSeparatedBy(r[key].stringValue(), ",")) last = std::max(last, d);
        if (!last.empty() && last < today) over = r;
    }
    ASSERT_TRUE(over.isObject());
    EXPECT_EQ(post("/comment/add?agent=A",
                   Value::object({{"com_type", "1"}, {"com_type_id", over["id"]}, {"com_level", "4"},
                                  {"com_content", "第一次来，向导很耐心。"}, {"com_imgs", ""}, {"com_ow", over["uid"]}}),
                   s)["errCode"],
              Value("0000"));
    const Value after = page(s, 1);
    ASSERT_EQ(after["respBody"].count(), rated + 1);
    const Value& newest = after["respBody"][size_t(0)];
    for (const auto& c : after["respBody"].items()) {
        EXPECT_GE(newest["com_createDate"].intValue(), c["com_createDate"].intValue());
        if (c["com_content"].stringValue() == "第一次来，向导很耐心。")
            EXPECT_EQ(c["com_createDate"], newest["com_createDate"]);
    }

    const std::string guide = signIn(sample::kGuidePhone, sample::kGuidePassword);
    EXPECT_EQ(page(guide, 1)["respBody"].count(), 0u);
    EXPECT_EQ(post("/comment/mycom", Value::object({{"pageSize", "0"}, {"pageNo", "1"}}), s)["errCode"].stringValue(),
              "0001");
}

}  // namespace
