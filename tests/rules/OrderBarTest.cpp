/*
 * Pins down the button bar and state text of an order screen as a function of plain input: order
 * status, viewer role, screen kind, refund mark and trip state. A table of inputs is run through
 * the planner, which returns the buttons in display order together with the state text, its
 * colour, the countdown flag and the builder to use. Further tests cover how that input is read
 * from a server record, where each button is placed and which builder each status and role
 * selects. An unknown status must produce no bar at all.
 */
#include <gtest/gtest.h>

#include "rules/OrderBar.h"

using namespace rules;

namespace {

// The expected buttons are listed in display order, and both order and tag are compared, so
// swapping two buttons fails the row.
struct Row {
    const char* name;
    rules::BarInput in;
    std::vector<std::pair<std::string, int64_t>> buttons;
};

constexpr auto S = rules::DetailKind::GuideService;
constexpr auto F = rules::DetailKind::FeaturedLine;

// The braces fill BarInput by position, so these arguments must stay in the order of its fields.
// The defaults describe an order with no refund applied for and no trip written.
rules::BarInput in(int64_t status, bool guide, rules::DetailKind kind, int64_t confirm = 0, std::string trip = "",
            int64_t travel = 0) {
    return {status, guide, kind, confirm, std::move(trip), travel};
}

// A confirm value of 2 turns the traveller's refund request into refund information. For a guide
// at status 1, tags 2001 and 2002 follow position, not meaning: writing a trip is 2001 when it
// stands alone and 2002 once refund information comes before it. Travel status also decides the
// guide's trip button: 1 and 3 give viewing, 2 gives editing at status 1 and nothing at status 2.
// Featured lines show no trip button even when an itinerary id is present.
const std::vector<Row> kRows = {
    // traveller
    {"t0", in(0, false, S), {{"联系小九", 1111}, {"取消订单", 1101}, {"去支付", 1102}}},
    {"t0line", in(0, false, F), {{"联系小九", 1111}, {"取消订单", 1101}, {"去支付", 1102}}},
    {"t1", in(1, false, S), {{"联系小九", 1111}, {"申请退款", 1201}}},
    {"t1trip", in(1, false, S, 0, "9", 1), {{"联系小九", 1111}, {"申请退款", 1201}, {"查看行程", 1112}}},
    {"t1appliedTrip", in(1, false, S, 2, "9", 1), {{"联系小九", 1111}, {"退款信息", 1201}, {"查看行程", 1112}}},
    {"t1line", in(1, false, F, 2, "9", 1), {{"联系小九", 1111}, {"退款信息", 1201}}},
    {"t2", in(2, false, S), {{"联系小九", 1111}, {"去评价", 1221}}},
    {"t2trip", in(2, false, S, 0, "9"), {{"联系小九", 1111}, {"查看行程", 1112}, {"去评价", 1221}}},
    {"t2line", in(2, false, F, 0, "9"), {{"联系小九", 1111}, {"去评价", 1221}}},
    {"t3", in(3, false, S), {{"联系小九", 1111}}},
    {"t3trip", in(3, false, S, 0, "9"), {{"联系小九", 1111}, {"查看行程", 1112}}},
    {"t3line", in(3, false, F, 0, "9"), {{"联系小九", 1111}}},
    {"t4", in(4, false, S), {{"联系小九", 1111}, {"退款信息", 1231}}},
    {"t4trip", in(4, false, S, 0, "9"), {{"联系小九", 1111}, {"退款信息", 1231}, {"查看行程", 1112}}},
    {"t4line", in(4, false, F, 0, "9"), {{"联系小九", 1111}, {"退款信息", 1231}}},
    // guide
    {"g0", in(0, true, S), {{"联系游客", 2111}, {"修改价格", 2001}}},
    {"g0line", in(0, true, F), {{"联系游客", 2111}, {"修改价格", 2001}}},
    {"g1noTrip", in(1, true, S), {{"联系游客", 2111}, {"制定行程", 2001}}},
    {"g1appliedNoTrip", in(1, true, S, 2), {{"联系游客", 2111}, {"退款信息", 2001}, {"制定行程", 2002}}},
    {"g1tripWritten", in(1, true, S, 0, "9", 1), {{"联系游客", 2111}, {"查看行程", 2001}}},
    {"g1tripConfirmed", in(1, true, S, 2, "9", 3), {{"联系游客", 2111}, {"退款信息", 2001}, {"查看行程", 2002}}},
    {"g1tripRejected", in(1, true, S, 0, "9", 2), {{"联系游客", 2111}, {"修改行程", 2001}}},
    {"g1tripUnknownState", in(1, true, S, 0, "9", 0), {{"联系游客", 2111}}},
    {"g1line", in(1, true, F), {{"联系游客", 2111}}},
    {"g1lineApplied", in(1, true, F, 2), {{"联系游客", 2111}, {"退款信息", 2001}}},
    {"g2", in(2, true, S, 0, "9", 2), {{"联系游客", 2111}}},
    {"g2seen", in(2, true, S, 0, "9", 1), {{"联系游客", 2111}, {"查看行程", 2112}}},
    {"g3seen", in(3, true, S, 0, "9", 3), {{"联系游客", 2111}, {"查看行程", 2112}}},
    {"g3line", in(3, true, F, 0, "9", 3), {{"联系游客", 2111}}},
    {"g4", in(4, true, S), {{"联系游客", 2111}, {"退款信息", 2201}}},
    {"g4seen", in(4, true, S, 0, "9", 1), {{"联系游客", 2111}, {"退款信息", 2201}, {"查看行程", 2112}}},
    {"g4line", in(4, true, F, 0, "9", 1), {{"联系游客", 2111}, {"退款信息", 2001}}},
};

}  // namespace

TEST(OrderBarTable, ButtonsByStatusRoleScreenAndMarks) {
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        rules::BarPlan p = rules::planBar(row.in);
        // A missing bar ends the whole test here, so the rows after it are not checked in that
        // run.
        ASSERT_TRUE(p.hasBar);
        std::vector<std::pair<std::string, int64_t>> got;
        for (const auto& b : p.buttons) got.push_back({b.title, b.tag});
        EXPECT_EQ(got, row.buttons);
        // Paying (1102) and reviewing (1221) are the only buttons that may be marked leading; a
        // guide's bar has none.
        for (const auto& b : p.buttons) EXPECT_EQ(b.leading, b.tag == 1102 || b.tag == 1221) << b.title;
        EXPECT_EQ(p.startsCountdown, row.in.status == 0);
    }
}

TEST(OrderBarTable, StateTextsAndColours) {
    struct {
        int64_t status;
        const char* text;
        rules::StateColour colour;
    } rows[] = {{0, "待支付", rules::StateColour::Red},  {1, "已付款", rules::StateColour::Blue}, {2, "待评论", rules::StateColour::Blue},
                {3, "已完成", rules::StateColour::Blue}, {4, "已退款", rules::StateColour::Red}};
    // Both roles must see the same text and colour. Red covers the unpaid and refunded states,
    // blue the three between them.
    for (auto r : rows)
        for (bool guide : {false, true}) {
            rules::BarPlan p = rules::planBar(in(r.status, guide, S));
            EXPECT_EQ(p.stateText, r.text);
            EXPECT_EQ(p.colour, r.colour);
        }
}

TEST(OrderBarTable, UnknownStatusHasNoTextNoBarNoCountdown) {
    // The values sit on both sides of the known range 0 to 4, with 5 as the first one past it.
    for (int64_t status : {-1, 5, 99})
        for (bool guide : {false, true}) {
            rules::BarPlan p = rules::planBar(in(status, guide, S));
            EXPECT_EQ(p.stateText, "");
            EXPECT_FALSE(p.hasBar);
            EXPECT_TRUE(p.buttons.empty());
            EXPECT_FALSE(p.startsCountdown);
        }
}

TEST(OrderBarTable, InputReadFromTheRecordTolerantly) {
    // Numbers may arrive as text and the itinerary id as a number, so each field is converted to
    // the type the planner needs. A status of an unusable type reads as 0 and a missing id as
    // empty text.
    auto order = plat::Value::object({{"status", "2"}, {"itinerary_id", 17}, {"travel_status", "3"}});
    rules::BarInput bi = rules::barInputFrom(order, true, S, 0);
    EXPECT_EQ(bi.status, 2);
    EXPECT_EQ(bi.itineraryId, "17");
    EXPECT_EQ(bi.travelStatus, 3);
    rules::BarInput empty = rules::barInputFrom(plat::Value::object({{"status", plat::Value::array()}}), false, F, 0);
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.itineraryId, "");
}

TEST(OrderBarTable, ButtonsRightAligned) {
    // The arguments are bar width, button count and index from the left. The last button stays at
    // 225 whatever the count, and earlier ones step left by 90, so the first of three is at 225 -
    // 2 * 90 = 45.
    EXPECT_DOUBLE_EQ(rules::barButtonX(320, 1, 0), 225);  // 15 from the right edge
    EXPECT_DOUBLE_EQ(rules::barButtonX(320, 3, 0), 45);
    EXPECT_DOUBLE_EQ(rules::barButtonX(320, 3, 2), 225);
}

TEST(OrderBarTable, EachStatusAndRoleCallsItsBuilder) {
    using B = rules::BarBuilder;
    // The screen kind matters only for a guide at status 4, where a featured line uses GuideOne
    // instead of GuideThree. That agrees with the table above, where the refund button has tag
    // 2001 on a line and 2201 on a guide service.
    struct {
        int64_t status;
        B traveller, guideService, guideLine;
    } rows[] = {{0, B::PayView, B::GuideOne, B::GuideOne},        {1, B::PaymentView, B::GuideOne, B::GuideOne},
                {2, B::CommentView, B::GuideTwo, B::GuideTwo},    {3, B::ChatView, B::GuideTwo, B::GuideTwo},
                {4, B::RefundView, B::GuideThree, B::GuideOne},   {5, B::None, B::None, B::None},
                {-1, B::None, B::None, B::None}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.status);
        EXPECT_EQ(rules::barBuilderFor(in(r.status, false, S)), r.traveller);
        EXPECT_EQ(rules::barBuilderFor(in(r.status, false, F)), r.traveller);
        EXPECT_EQ(rules::barBuilderFor(in(r.status, true, S)), r.guideService);
        EXPECT_EQ(rules::barBuilderFor(in(r.status, true, F)), r.guideLine);
        // The plan must name the same builder as the direct lookup, or the buttons and the view
        // made for them could disagree.
        EXPECT_EQ(rules::planBar(in(r.status, true, F)).builder, r.guideLine);
    }
}
