// A coupon the traveller holds is read as strictly as an order's amount,
// wherever the sample server shows or spends it: one whose amount cannot be
// read ("99.999", a number of another kind, below or past what an order can
// be) is listed without an amount ("--"), never counted as usable nor
// offered on the chooser, and every booking path refuses it, keeping nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SampleData.h"
#include "SampleServer.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "rules/Money.h"
#include "support/SampleKeptWorld.h"
#include "support/SampleWorldCalls.h"

using plat::Value;

namespace {

struct KeptCoupon {
    const char* what;
    const char* qid;
    Value qmoney;
};

// Each spelling of an amount no order could be charged by.
const std::vector<KeptCoupon>& unreadable() {
    static const std::vector<KeptCoupon> cases = {
        {"three decimals", "7401", Value("99.999")},
        {"no number", "7402", Value("abc")},
        {"empty", "7403", Value("")},
        {"below nothing, as a text", "7404", Value("-1")},
        {"below nothing, as a number", "7405", Value(-1)},
        {"a fraction of a number", "7406", Value(1e3)},
        {"an exponent in a text", "7407", Value("1e3")},
        {"none", "7408", Value()},
        {"a blank before it", "7409", Value(" 50")},
        {"nothing off", "7410", Value("0.00")},
        {"past any order", "7411", Value(plat::formatCents(rules::kMaxOrderCents + 1))},
        {"an object", "7412", Value::object({{"yuan", "50"}})},
    };
    return cases;
}

class SampleKeptCoupons : public testsupport::SampleWorldCalls {
protected:
    void SetUp() override {
        SampleWorldCalls::SetUp();
        traveller = (logIn(sample::kTravellerPhone), lastCookie);
    }
    Value kept() { return testsupport::keptWorld(folder.path() + "/world"); }
    static std::string day(int ahead) { return plat::formatDate(plat::addDays(plat::currentDate(), ahead), "yyyyMMdd"); }
    static std::string nameOf(const std::string& qid) { return "券" + qid; }

    // The traveller's coupons as the next start takes them, these among them.
    void giveCoupons(const Value& more) {
        server->stop();
        ASSERT_TRUE(testsupport::keepAsEarlierRun(folder.path() + "/world",
                                                  testsupport::withCoupons(kept(), sample::kTravellerUid, more)));
        start();
        traveller = (logIn(sample::kTravellerPhone), lastCookie);
    }
    void giveEachUnreadable() {
        Value more = Value::array();
        for (const auto& c : unreadable())
            more.push(Value::object({{"qid", c.qid}, {"name", nameOf(c.qid)}, {"qtype", "101"}, {"qmoney", c.qmoney},
                                     {"endDate", "2030-12-31"}}));
        ASSERT_NO_FATAL_FAILURE(giveCoupons(more));
    }
    std::vector<std::string> couponsHeld() {
        std::vector<std::string> qids;
        const Value world = kept();
        for (const auto& a : world["accounts"].items())
            if (a["user"]["uid"] == sample::kTravellerUid)
                for (const auto& c : a["coupons"].items()) qids.push_back(c["qid"].stringValue());
        return qids;
    }
    size_t ordersHeld() {
        size_t n = 0;
        const Value world = kept();  // held: the loop reads into it
        for (const auto& [id, o] : world["orders"].members()) n += o["buyer"] == sample::kTravellerUid;
        return n;
    }
    // The amount a coupon's card on a coupon page shows; "" when the page has no card of it.
    static std::string amountOnCard(const std::string& page, const std::string& qid) {
        const size_t card = page.find("data-coupon=\"" + qid + "\"");
        if (card == std::string::npos) return "";
        const std::string open = "<span class=\"amount\">";
        const size_t at = page.find(open, card);
        if (at == std::string::npos) return "";
        const size_t from = at + open.size();
        return page.substr(from, page.find("</span>", from) - from);
    }
    std::string chooserPage() {
        const std::string query = Value::object({{"payUid", sample::kTravellerUid}, {"money", "800"}}).toJson();
        return fetch("/ticket/jsp/enable?plainText=" + plat::percentEncode(query), traveller).body;
    }

    // Each path that spends a coupon, the booking it sends with that coupon (none: "").
    struct Booking {
        const char* path;
        Value args;
    };
    std::vector<Booking> bookings(const std::string& qid, int ahead) {
        const std::string service =
            post("/city/guide/lijiyuding?guide_id=1001", Value::object())["respBody"]["services"][0]["ID"].stringValue();
        EXPECT_FALSE(service.empty());
        Value guide = Value::object({{"area_id", "101"}, {"serve_uid", "1001"}, {"game_num", "1"},
                                     {"phone", sample::kTravellerPhone}, {"service_ids", Value::array({service})},
                                     {"insurance_ids", Value::array()}, {"fligt", Value::array()},
                                     {"dates", Value::array({day(ahead)})}});
        Value line = Value::object({{"areaLine_id", "2001"}, {"game_num", "1"}, {"start_date", day(ahead + 3)},
                                    {"phone", sample::kTravellerPhone}});
        Value first = Value::object({{"game_num", "1"}, {"game_id", "2001"}, {"start_date", day(ahead + 6)},
                                     {"insurance_ids", insured()}, {"service_ids", Value::array()}});
        std::vector<Booking> out = {{"/order15/add", guide}, {"/choice/addOrder", line}, {"/seline/add", first}};
        if (!qid.empty())
            for (auto& b : out) b.args.set("saverTicketId", qid);
        return out;
    }
    // One insured person of the traveller's.
    Value insured() {
        const Value saved = post("/orderInsurance/save",
                                 Value::object({{"ls", Value::array({Value::object({{"INSURANCE_NAME", "旅客"},
                                                                                    {"INSURANCE_CARD", "P1"}})})}}),
                                 traveller);
        EXPECT_EQ(saved["errCode"], "0000") << saved.toJson();
        Value ids = Value::array();
        for (const auto& p : saved["respBody"]["ls"].items()) ids.push(p["id"]);
        return ids;
    }
    static std::string amountOf(const Value& made) {
        const Value& body = made["respBody"];
        for (const char* key : {"order", "orderInfo"})
            if (body[key].isObject()) return body[key]["cny_money"].stringValue();
        return "";
    }

    std::string traveller;
};

// Listed on "我的优惠券" by its name with "--" for its amount; neither counted
// as usable by either form nor offered on the chooser, where the usable ones
// still are.
TEST_F(SampleKeptCoupons, ACouponOfAnAmountThatCannotBeReadIsListedWithoutOneAndNeverOffered) {
    ASSERT_NO_FATAL_FAILURE(giveEachUnreadable());
    const std::string list = fetch("/ticket/jsp/all?uid=" + std::string(sample::kTravellerUid), traveller).body;
    const std::string chooser = chooserPage();
    for (const auto& c : unreadable()) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(list.find(nameOf(c.qid)), std::string::npos);
        EXPECT_EQ(amountOnCard(list, c.qid), "--");
        EXPECT_EQ(chooser.find("data-coupon=\"" + std::string(c.qid) + "\""), std::string::npos);
        EXPECT_EQ(chooser.find(nameOf(c.qid)), std::string::npos);
    }
    for (const char* made : {"￥99.999", "￥100.00", "￥1000", "￥-", "￥0.00", "￥ 50"})
        EXPECT_EQ(list.find(made), std::string::npos) << made;
    EXPECT_EQ(amountOnCard(list, "7001"), "￥50.00");
    EXPECT_EQ(amountOnCard(chooser, "7001"), "￥50.00");
    EXPECT_EQ(amountOnCard(chooser, "7002"), "￥99.00");
    EXPECT_EQ(post("/ticket/enable/count", Value::object({{"payUid", sample::kTravellerUid}}), traveller)["respBody"]["count"],
              "2");
    const Value line = post("/enjoy/getGameDetail?gameID=2001", Value::object({{"gameID", "2001"}}), traveller);
    EXPECT_EQ(line["respBody"]["ticketNum"], 2);
}

// Spent through each booking path that takes a coupon: refused ("0204"
// "优惠券不可用"), no order kept and the coupon still held; the same
// booking with a usable coupon is then made.
TEST_F(SampleKeptCoupons, ACouponOfAnAmountThatCannotBeReadIsRefusedOnEveryBookingPath) {
    ASSERT_NO_FATAL_FAILURE(giveEachUnreadable());
    const auto heldBefore = couponsHeld();
    const size_t ordersBefore = ordersHeld();
    for (const auto& c : unreadable())
        for (const auto& b : bookings(c.qid, 30)) {
            SCOPED_TRACE(std::string(c.what) + " on " + b.path);
            const Value refused = post(b.path, b.args, traveller);
            EXPECT_EQ(refused["errCode"], "0204") << refused.toJson();
            EXPECT_EQ(refused["msg"], "优惠券不可用");
        }
    EXPECT_EQ(couponsHeld(), heldBefore);
    EXPECT_EQ(ordersHeld(), ordersBefore);
    // The same day, with a coupon that can be used, books.
    const Booking b = bookings("7001", 30)[0];
    const Value made = post(b.path, b.args, traveller);
    EXPECT_EQ(made["errCode"], "0000") << made.toJson();
}

// A coupon kept in a spelling the booking paths read (a whole number of
// yuan, a text of one or two decimals) is taken off at its amount on each
// path; one of a readable amount under a qid that is no text is not the
// coupon a booking names.
TEST_F(SampleKeptCoupons, ACouponOfAReadableAmountIsTakenOffAtItsAmountOnEveryPath) {
    const struct {
        const char* what;
        Value qid;
        Value qmoney;
        const char* shown;  // on "我的优惠券"
        int64_t off;        // cents; -1: refused
    } cases[] = {
        {"a whole number of yuan", Value("7501"), Value(30), "￥30.00", 3000},
        {"one decimal", Value("7502"), Value("30.5"), "￥30.50", 3050},
        {"two decimals", Value("7503"), Value("99.99"), "￥99.99", 9999},
        {"a qid that is no text", Value(7504), Value("30.00"), "￥30.00", -1},
    };
    const size_t paths = bookings("", 20).size();
    Value more = Value::array();
    for (const auto& c : cases)
        for (size_t i = 0; i < paths; ++i) {
            // One coupon for each path: a coupon is spent once.
            Value qid = c.qid.isString() ? Value(c.qid.stringValue() + std::to_string(i)) : Value(c.qid.intValue() * 10 + int64_t(i));
            more.push(Value::object({{"qid", qid}, {"name", "可读券"}, {"qtype", "101"}, {"qmoney", c.qmoney},
                                     {"endDate", "2030-12-31"}}));
        }
    ASSERT_NO_FATAL_FAILURE(giveCoupons(more));
    const std::string list = fetch("/ticket/jsp/all?uid=" + std::string(sample::kTravellerUid), traveller).body;
    const std::string chooser = chooserPage();
    // Each path's sum without a coupon, booked on days of its own.
    std::vector<int64_t> sums;
    for (const auto& b : bookings("", 20)) {
        const Value made = post(b.path, b.args, traveller);
        ASSERT_EQ(made["errCode"], "0000") << b.path << made.toJson();
        sums.push_back(plat::parseCents(amountOf(made)).value_or(-1));
    }
    int ahead = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < paths; ++i) {
            const std::string qid = c.qid.isString() ? c.qid.stringValue() + std::to_string(i)
                                                     : std::to_string(c.qid.intValue() * 10 + int64_t(i));
            EXPECT_EQ(amountOnCard(list, qid), c.shown);
            EXPECT_EQ(amountOnCard(chooser, qid), c.off < 0 ? "" : c.shown) << "offered only when it can be spent";
            const Booking b = bookings(qid, ahead += 10)[i];
            SCOPED_TRACE(b.path);
            const Value made = post(b.path, b.args, traveller);
            if (c.off < 0) {
                EXPECT_EQ(made["errCode"], "0204") << made.toJson();
                continue;
            }
            ASSERT_EQ(made["errCode"], "0000") << made.toJson();
            EXPECT_EQ(amountOf(made), plat::formatCents(sums[i] - c.off));
        }
    }
}

}  // namespace
