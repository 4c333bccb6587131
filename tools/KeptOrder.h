#pragma once
// The one reading of a kept order (WorldOrder). Its state, held days, amount,
// making time, policy, coupon, counts, flags, refund day, refund quote and
// hand-offs are read here as strictly as the paths wrote them, each to its
// value or to none: one that cannot be read is never taken for a value. Every
// path that reads an order reads it here, so no two paths read the same
// member two ways.
//
// Each member is read alone by its own function (the start and the world's
// indexes read a few members of every order, from the spans a kept record
// names, WorldOrder::kRecordStartKeys); KeptOrder reads all of them at once,
// for a path that answers about one order.
// WorldOrder's own readings (SampleWorld.h) are defined in KeptOrder.cpp.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "DayKey.h"
#include "platform/foundation/Value.h"
#include "rules/Money.h"

namespace sample {

struct WorldOrder;

// A state as the world writes one, a text "0" to "4"; none for anything else.
std::optional<std::string> stateTextOf(const plat::Value& status);
// Its kept state: a text "0" to "4", and, for "0", with a making time its hour
// to pay runs from; none for anything else.
std::optional<std::string> keptStateOf(const WorldOrder& o);
// When it was made (seconds), from "createDate" (the text of its
// milliseconds, at most 13 digits; a number is none).
std::optional<int64_t> keptMadeAtOf(const WorldOrder& o);
// The same in milliseconds, as kept.
std::optional<int64_t> keptMadeAtMsOf(const WorldOrder& o);
// The days it holds its guide, each once and in date order: its kept
// "yyyy-MM-dd" days, else those of its first day ("start_date", "yyyyMMdd")
// and count ("days", 1 to 60). None when any of them cannot be read.
std::optional<std::vector<DayKey>> keptHeldDaysOf(const WorldOrder& o);
// Its amount ("cny_money"): a text in its one written form ("1000.00"),
// above 0 and within the order ceiling (keptOrderAmount); "0", "007" are none.
rules::Amount keptAmountOf(const WorldOrder& o);
// An amount in its one written form, above 0 and within the order ceiling.
rules::Amount writtenAmount(const plat::Value& v);
// The policy it was booked under: null when it kept none (its guide's then);
// none when the one kept cannot be read (its three tiers of days and per cent).
std::optional<plat::Value> keptPolicyOf(const WorldOrder& o);
// The coupon it was booked with, as held: null for none; none when the one
// kept is no coupon or its amount ("qmoney") cannot be read (keptCouponAmount,
// as every account's coupon is read).
std::optional<plat::Value> keptCouponOf(const WorldOrder& o);
// The state the world recorded it reached (WorldOrder::settled): "2", "4", or
// "" for none; none when the one kept is anything else, which no path takes
// as settled.
std::optional<std::string> keptSettledOf(const WorldOrder& o);
// Its first day as booked ("start_date", "yyyyMMdd"): "" when it keeps none
// (absent or empty); none when the one kept is no day.
std::optional<std::string> keptStartDayOf(const WorldOrder& o);
// Its counts: travellers ("tp_run_num"; of the first screens' walking days),
// riders ("tp_car_num", of their car days) and pick-up trips ("pp_num"): 0
// where it names none (absent or empty); none for a count that is no count or
// out of what a booking takes.
std::optional<int64_t> keptTravellersOf(const WorldOrder& o);
std::optional<int64_t> keptRidersOf(const WorldOrder& o);
std::optional<int64_t> keptTripsOf(const WorldOrder& o);
// Its count of days ("days", 1 to 60): 0 where it names none; none for any other.
std::optional<int64_t> keptDayCountOf(const WorldOrder& o);
// Its flags ("sample", "lapsed"): as the world writes them, true or false;
// none for anything else ("yes", 1), which is neither.
std::optional<bool> keptSampleOf(const WorldOrder& o);
std::optional<bool> keptLapsedOf(const WorldOrder& o);
// Whether its traveller applied for its refund ("is_confirm_payment"), as the
// paths write it: "2" yes, "0" or none kept no, unless the order keeps a
// refund's day or quote, which only a refund applied for writes (and the
// sample, the quote of an order it made refunded, state "4"); none for that
// and for anything else (the number 2, "1", "yes"), which is neither: the
// order's state cannot be read.
std::optional<bool> keptRefundAppliedOf(const WorldOrder& o);
// The world's day its refund was applied for ("refundDay", "yyyyMMdd"): ""
// for none; none when the one kept is no day.
std::optional<std::string> keptRefundDayOf(const WorldOrder& o);
// The quote it was refunded by ("refundQuote"): null for none; none when the
// one kept is not one a refund writes (its amount and its refund each in the
// one written form, the amount above 0 and the refund no more than it; its
// tier "0" to "2").
std::optional<plat::Value> keptRefundQuoteOf(const WorldOrder& o);
// Its hand-offs ("payments") as a payment writes them: a list of
// {"handoff": a text, "answer": "" or what the person answered, "late": a
// flag or none}; false for anything else.
bool keptPaymentsRead(const WorldOrder& o);
// Takes a kept "settled", "sample", "lapsed" or "refundDay" into the world's
// order: the value as the world writes it, or the kept text marked unread.
void readKeptTopMember(WorldOrder& w, std::string_view key, const plat::Value& v);
// The recorded state ("settled"): a text "2" or "4", or none (absent, null or
// empty); anything else is kept as its JSON text, unread. `value` and `json`
// read the kept member only as far as needed (a store read without a parse).
void readKeptSettled(WorldOrder& w, plat::Value::Type type, const std::function<plat::Value()>& value,
                     const std::function<std::string()>& json);
// "sample" or "lapsed" as it goes back to the store: its value, or the one
// that could not be read as it was kept.
plat::Value keptFlagToStore(const WorldOrder& o, std::string_view key);

struct KeptOrder {
    std::optional<std::string> state;
    std::optional<std::string> settled;
    std::optional<int64_t> madeAt;
    std::optional<std::vector<DayKey>> days;
    std::optional<std::string> startDay;
    rules::Amount amount;
    std::optional<plat::Value> policy;
    std::optional<plat::Value> coupon;
    std::optional<int64_t> travellers, riders, trips;
    std::optional<int64_t> dayCount;
    std::optional<bool> sample, lapsed, refundApplied;
    std::optional<std::string> refundDay;
    std::optional<plat::Value> refundQuote;
    bool payments = true;
    // What could not be read, by name ("state", "days"…), in the order above.
    std::vector<std::string_view> unread;

    // Its state and all that decides it as of now (the state recorded, its
    // flags, its refund's day and, unpaid, its hand-offs, any of which may
    // have paid it) are read: WorldOrder::stateKnown, the one reading every
    // path and the world's day take.
    bool stateRead() const {
        return state && settled && sample && lapsed && refundApplied && refundDay && (*state != "0" || payments);
    }

    static KeptOrder read(const WorldOrder& o);
    // The names of what cannot be read, as read() finds them (hand-offs kept
    // as text only when they are no list), without keeping anything read. `policies`: texts of kept policies already found
    // readable, so a walk of every order reads each policy's text once.
    static std::vector<std::string_view> unreadMembers(const WorldOrder& o, std::set<std::string, std::less<>>* policies = nullptr);

    // Its amount as a list or a detail shows it: in its one written form
    // ("1000.00"), "--" when it cannot be read.
    std::string amountShown() const;
    // Its first held day, "yyyyMMdd"; empty when its days cannot be read or are none.
    std::string firstDay() const;
    // What its payment is refused with when something it reads cannot be
    // read (its state, its flags, its days, its amount, its hand-offs); null
    // when nothing is.
    const char* unpayable() const;
    // Its coupon as the details answer it ("lsTicket"): the one it was booked
    // with, its amount in its one written form; none when it was booked with
    // none or the one kept cannot be read (never an amount made of it).
    plat::Value couponsShown() const;
    // A count as a row shows it: its digits, "" for none named, "--" when it cannot be read.
    static std::string countShown(const std::optional<int64_t>& n);
    // The record as the screens are answered it: its amount and counts
    // (travellers, riders, trips, days) as shown, "--" for one that cannot be
    // read; its refund flag as read ("2", "0"), "--" when it cannot be.
    static plat::Value recordShown(const WorldOrder& o, const KeptOrder& read);
};

// What a path that needs a member answers an order whose member cannot be read.
inline constexpr const char* kDaysUnread = "订单日期无法读取";
inline constexpr const char* kAmountUnpayable = "订单金额无法支付";
inline constexpr const char* kCouponUnread = "订单优惠券无法读取";
inline constexpr const char* kPaymentsUnread = "订单支付记录无法读取";
inline constexpr const char* kRefundUnread = "订单退款记录无法读取";

}  // namespace sample
