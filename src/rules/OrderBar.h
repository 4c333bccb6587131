#pragma once
// What the bottom bar of an order detail holds: the state text and the
// buttons, decided from the order's status, the viewer's role, which of the
// two detail screens it is, and the refund and itinerary marks of the order.
// Pure, so the whole table can be checked without a screen.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace rules {

enum class DetailKind { GuideService, FeaturedLine };

struct BarButton {
    std::string title;
    int64_t tag = 0;
    // White on blue, no border ("去支付", "去评价").
    bool leading = false;
    bool operator==(const BarButton&) const = default;
};

struct BarInput {
    int64_t status = 0;
    bool isGuide = false;
    DetailKind kind = DetailKind::GuideService;
    int64_t isConfirmPayment = 0;
    std::string itineraryId;   // empty: no itinerary
    int64_t travelStatus = 0;  // 1 written, 2 rejected, 3 confirmed
};

enum class StateColour { None, Red, Blue };

// The detail screens' bar builders, one per bar.
enum class BarBuilder {
    None,
    PayView,      // traveller, 待支付
    PaymentView,  // traveller, 已付款
    CommentView,  // traveller, 待评论
    ChatView,     // traveller, 已完成
    RefundView,   // traveller, 已退款
    GuideOne,     // guide, 待支付 and 已付款 (and 已退款 on the featured-line screen)
    GuideTwo,     // guide, 待评论 and 已完成
    GuideThree,   // guide, 已退款, guide-service screen
};

struct BarPlan {
    std::string stateText;  // empty for an unknown status
    StateColour colour = StateColour::None;
    bool hasBar = false;
    BarBuilder builder = BarBuilder::None;
    // What that builder shows.
    std::vector<BarButton> buttons;
    // Status 0 in either role.
    bool startsCountdown = false;
};

BarPlan planBar(const BarInput& in);
// Which builder the status and role call (None for an unknown status).
BarBuilder barBuilderFor(const BarInput& in);
// The buttons of a builder's bar, left to right, for the order as it stands.
std::vector<BarButton> barButtons(BarBuilder builder, const BarInput& in);

// The guide's itinerary button for a paid order on the guide-service screen:
// "制定行程", "查看行程", "修改行程", or empty for none.
std::string guideItineraryTitle(const std::string& itineraryId, int64_t travelStatus);

// An order record's integer field: absent or not a number reads as 0.
int64_t intField(const plat::Value& record, const char* key);
BarInput barInputFrom(const plat::Value& order, bool isGuide, DetailKind kind, int64_t isConfirmPayment);

// Horizontal place of button i of n on a bar of the width (80 wide, 10 apart, 15 from the right).
double barButtonX(double barWidth, size_t n, size_t i);

}  // namespace rules
