// Refunds of large paid orders. A refund is a share of the amount paid (the
// per cent of the policy's tier the trip is still ahead of): it is computed
// in full, never bounded step by step by the order ceiling, so an order at
// the ceiling is refunded its share in every tier of every policy, and no
// share exceeds what was paid. Orders of both generations, of services and
// of lines, are quoted and refunded through the same calls.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SampleData.h"
#include "SampleServer.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Value.h"
#include "rules/Money.h"
#include "support/SampleKeptWorld.h"
#include "support/SampleWorldCalls.h"

using plat::Value;

namespace {

class SampleRefundCeiling : public testsupport::SampleWorldCalls {
protected:
    std::string traveller;

    void signIn() { traveller = (logIn(sample::kTravellerPhone), lastCookie); }
    Value call(const std::string& path, const std::string& id) {
        return post(path + "?agent=ABC", Value::object({{"order_id", id}}), traveller);
    }
    Value detail(const std::string& id) { return call("/personal/queryOrderdetail", id)["respBody"]["ls"]; }
    // A paid trip to come of the traveller's with guide 1001, of the first generation's orders of that kind.
    std::string paidToCome(const Value& kept, const std::string& kind) {
        for (const auto& [id, o] : kept["orders"].members())
            if (testsupport::sampleOrderKind(o) == (kind == "790" ? 790000 : 795000) && o["buyer"] == sample::kTravellerUid && o["guideUid"] == "1001" &&
                detail(id)["status"] == "1")
                return id;
        return {};
    }
};

Value policy(const char* id, const char* name, std::vector<std::pair<int, int>> tiers) {
    Value list = Value::array();
    for (const auto& [days, percent] : tiers) list.push(Value::array({Value(int64_t(days)), Value(int64_t(percent))}));
    return Value::object({{"id", id}, {"name", name}, {"tiers", list}});
}

TEST_F(SampleRefundCeiling, EveryTierOfEveryPolicyRefundsItsShareOfAnOrderAtTheCeilingInBothGenerations) {
    signIn();
    // Both generations' sample orders, of services and of lines.
    fetch(std::string("/personal/queryOrderList?uid=") + sample::kTravellerUid + "&tabIndex=0", traveller);
    post("/order/list?agent=ABC", Value::object({{"type", "1"}, {"pageNo", "1"}, {"pageSize", "100"}}), traveller);
    const std::string folder = this->folder.path() + "/world";
    Value kept = testsupport::keptWorld(folder);
    std::vector<std::string> bases = {orderNumber("770002"), orderNumber("780002"), paidToCome(kept, "790"),
                                      paidToCome(kept, "795")};
    for (const auto& b : bases) ASSERT_FALSE(b.empty());

    // The three policies a guide chooses from, and one of his own.
    const std::vector<Value> policies = {
        policy("1", "宽松", {{30, 100}, {14, 50}, {7, 20}}),
        policy("2", "中等", {{14, 100}, {7, 50}, {3, 20}}),
        policy("3", "严格", {{7, 50}, {3, 20}, {1, 10}}),
        policy("100", "自定", {{25, 90}, {12, 30}, {2, 10}}),
    };
    // The ceiling itself, the amount whose full refund once came to ￥0.00,
    // and the smallest amount.
    const std::vector<int64_t> amounts = {rules::kMaxOrderCents, 5'490'000'001, 1};
    struct Copy {
        std::string id;
        int64_t cents;
        int64_t percent;
        size_t tier;  // 3: within the last tier's days, nothing to refund
    };
    std::vector<Copy> copies;
    const double now = plat::currentDate();
    Value orders = kept["orders"];
    for (size_t p = 0; p < policies.size(); ++p) {
        const Value& tiers = policies[p]["tiers"];
        for (size_t t = 0; t <= 3; ++t) {
            // A day more than the tier's days ahead; for the last, just its days.
            const int64_t ahead = t < 3 ? tiers[t][size_t(0)].intValue() + 1 : tiers[size_t(2)][size_t(0)].intValue();
            const int64_t percent = t < 3 ? tiers[t][size_t(1)].intValue() : 0;
            for (size_t a = 0; a < amounts.size(); ++a)
                for (const auto& base : bases) {
                    const std::string id = "9" + std::to_string(p) + std::to_string(t) + std::to_string(a) + base;
                    Value o = kept["orders"][base];
                    Value record = o["record"];
                    record.set("id", id);
                    record.set("cny_money", plat::formatCents(amounts[a]));
                    record.set("start_date", plat::formatDate(plat::addDays(now, int(ahead)), "yyyyMMdd"));
                    o.set("record", record);
                    o.set("dates", Value::array());
                    o.set("policy", policies[p]);
                    orders.set(id, o);
                    copies.push_back({id, amounts[a], percent, t});
                }
        }
    }
    kept.set("orders", orders);
    ASSERT_TRUE(testsupport::keepAsEarlierRun(folder, kept));
    start();
    signIn();

    for (const auto& c : copies) {
        SCOPED_TRACE(c.id + " " + plat::formatCents(c.cents) + " at " + std::to_string(c.percent) + "%");
        const std::string due = plat::formatCents(c.cents * c.percent / 100);
        const Value quote = call("/personal/queryBackMoeny", c.id);
        ASSERT_EQ(quote["errCode"], "0000") << quote.toJson();
        EXPECT_EQ(quote["respBody"]["type"], std::to_string(c.tier));
        EXPECT_EQ(quote["respBody"]["moeny"], due);
        EXPECT_LE(plat::parseCents(quote["respBody"]["moeny"].stringValue()).value_or(-1), c.cents);
        const Value refund = call("/personal/backMoenyDo", c.id);
        if (c.tier == 3) {
            EXPECT_EQ(refund["errCode"], "0001") << refund.toJson();
            continue;
        }
        ASSERT_EQ(refund["errCode"], "0000") << refund.toJson();
        const Value ls = detail(c.id);
        EXPECT_EQ(ls["back_money"], due);
        EXPECT_EQ(ls["is_confirm_payment"], "2");
        // Asked again, the refund is quoted as it was made.
        EXPECT_EQ(call("/personal/queryBackMoeny", c.id)["respBody"]["moeny"], due);
    }
}

// An amount kept that cannot be read, or past what an order may come to, has
// no share: its refund is refused, never quoted or made as ￥0.00.
TEST_F(SampleRefundCeiling, AnAmountKeptThatCannotBeReadIsRefusedNeverRefundedNothing) {
    signIn();
    fetch(std::string("/personal/queryOrderList?uid=") + sample::kTravellerUid + "&tabIndex=0", traveller);
    const std::string folder = this->folder.path() + "/world";
    Value kept = testsupport::keptWorld(folder);
    const std::vector<std::string> amounts = {plat::formatCents(rules::kMaxOrderCents + 1), "abc", "", "-5.00",
                                              "99999999999999999999"};
    Value orders = kept["orders"];
    for (size_t i = 0; i < amounts.size(); ++i) {
        Value o = kept["orders"][orderNumber("770002")];
        Value record = o["record"];
        record.set("id", "99" + std::to_string(i) + "770002");
        record.set("cny_money", amounts[i]);
        o.set("record", record);
        o.set("dates", Value::array());
        orders.set("99" + std::to_string(i) + "770002", o);
    }
    kept.set("orders", orders);
    ASSERT_TRUE(testsupport::keepAsEarlierRun(folder, kept));
    start();
    signIn();
    for (size_t i = 0; i < amounts.size(); ++i) {
        const std::string id = "99" + std::to_string(i) + "770002";
        SCOPED_TRACE(amounts[i]);
        EXPECT_EQ(call("/personal/queryBackMoeny", id)["errCode"], "0001");
        EXPECT_EQ(call("/personal/backMoenyDo", id)["errCode"], "0001");
        const Value ls = detail(id);
        EXPECT_EQ(ls["status"], "1");
        EXPECT_NE(ls["is_confirm_payment"], "2");
        EXPECT_FALSE(ls.has("back_money") && ls["back_money"] == "0.00");
    }
}

}  // namespace
