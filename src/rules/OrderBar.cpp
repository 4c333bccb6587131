/*
 * Turns an order's status, the viewer's role, the screen and the refund and itinerary marks into
 * the content of the bottom bar. Data runs one way: barInputFrom reads the order record into a
 * BarInput, and planBar picks the state text and colour, asks barBuilderFor for a builder and
 * passes it to barButtons. Nothing is kept between calls, so the same input gives the same plan.
 * Status serves as a table index and is checked against 0 to 4 first.
 */
#include "rules/OrderBar.h"

namespace rules {

namespace {

BarButton b(const char* t, int64_t tag, bool leading = false) { return {t, tag, leading}; }

}  // namespace

// The empty id is tested first, so travelStatus counts for nothing until an itinerary exists. With
// an id and a status outside 1 to 3 the result is empty, and barButtons then adds no itinerary
// button.
std::string guideItineraryTitle(const std::string& itineraryId, int64_t travelStatus) {
    if (itineraryId.empty()) return "制定行程";
    if (travelStatus == 1 || travelStatus == 3) return "查看行程";
    if (travelStatus == 2) return "修改行程";
    return "";
}

BarBuilder barBuilderFor(const BarInput& in) {
    static const BarBuilder traveller[] = {BarBuilder::PayView, BarBuilder::PaymentView, BarBuilder::CommentView,
                                           BarBuilder::ChatView, BarBuilder::RefundView};
    static const BarBuilder guide[] = {BarBuilder::GuideOne, BarBuilder::GuideOne, BarBuilder::GuideTwo,
                                       BarBuilder::GuideTwo, BarBuilder::GuideThree};
    // Must stay ahead of both table lookups: the status comes straight from the order record, and
    // each table has just five entries.
    if (in.status < 0 || in.status > 4) return BarBuilder::None;
    if (!in.isGuide) return traveller[in.status];
    // The one case where the screen changes the builder. GuideOne then shows its refund button
    // through the status 4 branch in barButtons, which is why that branch asks for a non-service
    // order.
    if (in.status == 4 && in.kind == DetailKind::FeaturedLine) return BarBuilder::GuideOne;
    return guide[in.status];
}

std::vector<BarButton> barButtons(BarBuilder builder, const BarInput& in) {
    const bool service = in.kind == DetailKind::GuideService;
    const bool itinerary = service && !in.itineraryId.empty();
    const bool refundApplied = in.isConfirmPayment == 2;
    // The guide's later bars go by travelStatus alone, whereas the traveller's bars go by the
    // itinerary id alone.
    const bool seeTrip = service && (in.travelStatus == 1 || in.travelStatus == 3);
    std::vector<BarButton> v;
    switch (builder) {
        case BarBuilder::None:
            return v;
        case BarBuilder::PayView:
            return {b("联系小九", 1111), b("取消订单", 1101), b("去支付", 1102, true)};
        case BarBuilder::PaymentView:
            v = {b("联系小九", 1111), b(refundApplied ? "退款信息" : "申请退款", 1201)};
            if (itinerary) v.push_back(b("查看行程", 1112));
            return v;
        case BarBuilder::CommentView:
            v = {b("联系小九", 1111)};
            if (itinerary) v.push_back(b("查看行程", 1112));
            v.push_back(b("去评价", 1221, true));
            return v;
        case BarBuilder::ChatView:
            v = {b("联系小九", 1111)};
            if (itinerary) v.push_back(b("查看行程", 1112));
            return v;
        case BarBuilder::RefundView:
            v = {b("联系小九", 1111), b("退款信息", 1231)};
            if (itinerary) v.push_back(b("查看行程", 1112));
            return v;
        case BarBuilder::GuideOne:
            v = {b("联系游客", 2111)};
            if (in.status == 0) {
                v.push_back(b("修改价格", 2001));
            } else if (in.status == 1) {
                if (refundApplied) v.push_back(b("退款信息", 2001));
                if (service) {
                    std::string trip = guideItineraryTitle(in.itineraryId, in.travelStatus);
                    // The tag follows the position. With a refund button already in place v holds
                    // two buttons and the itinerary gets 2002; without one it gets 2001. Tag 2001
                    // therefore stands for the price, refund or itinerary button depending on the
                    // status and refund mark.
                    if (!trip.empty()) v.push_back({trip, v.size() == 1 ? 2001 : 2002, false});
                }
            } else if (in.status == 4 && !service) {
                v.push_back(b("退款信息", 2001));
            }
            return v;
        case BarBuilder::GuideTwo:
            v = {b("联系游客", 2111)};
            if (seeTrip) v.push_back(b("查看行程", 2112));
            return v;
        case BarBuilder::GuideThree:
            v = {b("联系游客", 2111), b("退款信息", 2201)};
            if (seeTrip) v.push_back(b("查看行程", 2112));
            return v;
    }
    return v;
}

BarPlan planBar(const BarInput& in) {
    BarPlan p;
    static const char* texts[] = {"待支付", "已付款", "待评论", "已完成", "已退款"};
    if (in.status < 0 || in.status > 4) return p;
    p.stateText = texts[in.status];
    p.colour = (in.status == 0 || in.status == 4) ? StateColour::Red : StateColour::Blue;
    p.hasBar = true;
    p.startsCountdown = in.status == 0;
    p.builder = barBuilderFor(in);
    p.buttons = barButtons(p.builder, in);
    return p;
}

int64_t intField(const plat::Value& record, const char* key) { return record[key].intValue(); }

BarInput barInputFrom(const plat::Value& order, bool isGuide, DetailKind kind, int64_t isConfirmPayment) {
    BarInput in;
    in.status = intField(order, "status");
    in.isGuide = isGuide;
    in.kind = kind;
    in.isConfirmPayment = isConfirmPayment;
    in.itineraryId = order["itinerary_id"].stringValue();
    in.travelStatus = intField(order, "travel_status");
    return in;
}

// For a width of 375 and three buttons the places are 100, 190 and 280; the last button ends at
// 360, leaving the 15 on the right.
double barButtonX(double barWidth, size_t n, size_t i) {
    return barWidth - (double(n) * 90 + 5) + double(i) * 90;
}

}  // namespace rules
