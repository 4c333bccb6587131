#include "KeptOrder.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "SampleWorld.h"
#include "StrictNumbers.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"

namespace sample {

using plat::Value;

namespace {

std::string todayOf(double now, std::string_view today) {
    return today.empty() ? plat::formatDate(now, "yyyyMMdd") : std::string(today);
}

// A count a record may leave out (absent or empty: 0), else strictly within least … most.
std::optional<int64_t> keptCount(const Value& v, int64_t least, int64_t most) {
    if (v.isNull() || (v.isString() && v.stringValue().empty())) return 0;
    return countWithin(v, least, most);
}

// A policy as the world writes one: {"id", "name", "tiers": [[days, per cent] × 3]}.
bool policyReadable(const Value& p) {
    if (!p.isObject() || !p["id"].isString() || !p["name"].isString()) return false;
    const Value& tiers = p["tiers"];
    if (!tiers.isArray() || tiers.count() != 3) return false;
    for (const auto& t : tiers.items())
        if (!t.isArray() || t.count() != 2 || !strictCount(t[size_t(0)]) || !countWithin(t[size_t(1)], 0, 100)) return false;
    return true;
}

// The largest party any booking takes: a line's price table prices at most that many.
constexpr int64_t kMostTravellers = std::max<int64_t>(rules::kMaxTravellers, int64_t(kMaxPriceEntries));

}  // namespace

// ---- each member alone ----

// Written as the text of its milliseconds: a number kept there (1e20, -0)
// was written by no path, nor a text past any clock's (13 digits).
std::optional<int64_t> keptMadeAtMsOf(const WorldOrder& o) {
    const Value made = o.record.member("createDate");
    if (!made.isString() || made.stringValue().size() > 13) return std::nullopt;
    return strictCount(std::string_view(made.stringValue()));
}

std::optional<int64_t> keptMadeAtOf(const WorldOrder& o) {
    const auto ms = keptMadeAtMsOf(o);
    if (!ms) return std::nullopt;
    return *ms / 1000;
}

std::optional<std::string> stateTextOf(const Value& status) {
    if (!status.isString()) return std::nullopt;
    std::string s = status.stringValue();
    if (s.size() != 1 || s[0] < '0' || s[0] > '4') return std::nullopt;
    return s;
}

std::optional<std::string> keptStateOf(const WorldOrder& o) {
    auto s = stateTextOf(o.record.member("status"));
    if (s == "0" && !keptMadeAtOf(o)) return std::nullopt;
    return s;
}

std::optional<std::vector<DayKey>> keptHeldDaysOf(const WorldOrder& o) {
    std::vector<DayKey> out;
    if (o.dates.isArray() && o.dates.count()) {
        // Read without keeping the value: the start reads every order's days.
        const std::vector<Value> kept = o.dates.itemsRead();
        out.reserve(kept.size());
        for (const auto& d : kept) {
            auto day = d.isString() ? DayKey::readKept(d.stringValue()) : std::nullopt;
            if (!day) return std::nullopt;
            out.push_back(*day);
        }
        if (!std::is_sorted(out.begin(), out.end())) std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
    // Days kept as anything but a list are none that can be read.
    if (!o.dates.isNull() && !o.dates.isArray()) return std::nullopt;
    const auto first = DayKey::readValue(o.record.member("start_date"));
    const auto count = countWithin(o.record.member("days"), 1, 60);
    if (!first || !count) return std::nullopt;
    return tripDays(*first, *count);
}

// Every path writes an order's amount as a text ("1000.00"): a number kept
// there (1e3, -0) was written by none of them.
// in its one form ("0", "007" and "7.5" were written by none of them either).
rules::Amount writtenAmount(const Value& v) {
    if (!v.isString()) return std::nullopt;
    const rules::Amount cents = keptOrderAmount(v);
    if (!cents || *cents <= 0 || amountText(*cents) != v.stringValue()) return std::nullopt;
    return cents;
}

rules::Amount keptAmountOf(const WorldOrder& o) { return writtenAmount(o.record.member("cny_money")); }

std::optional<Value> keptPolicyOf(const WorldOrder& o) {
    if (o.policy.isNull()) return Value();
    if (!o.policy.isObject() || !policyReadable(o.policy.value())) return std::nullopt;
    return o.policy.value();
}

std::optional<Value> keptCouponOf(const WorldOrder& o) {
    if (o.coupons.isArray() && o.coupons.count() == 0) return Value();
    if (!o.coupons.isArray()) return std::nullopt;
    const std::vector<Value> items = o.coupons.itemsRead();
    if (items.empty()) return std::nullopt;
    const Value& coupon = items.front();
    if (!coupon.isObject() || !keptCouponAmount(coupon["qmoney"])) return std::nullopt;
    return coupon;
}

std::optional<std::string> keptSettledOf(const WorldOrder& o) {
    if (o.settledUnread) return std::nullopt;
    return o.settled;
}

std::optional<std::string> keptStartDayOf(const WorldOrder& o) {
    const Value first = o.record.member("start_date");
    if (first.isNull() || (first.isString() && first.stringValue().empty())) return std::string();
    const auto day = DayKey::readValue(first);
    if (!day) return std::nullopt;
    return day->key();
}

std::optional<int64_t> keptTravellersOf(const WorldOrder& o) {
    return keptCount(o.record.member("tp_run_num"), 1, kMostTravellers);
}

std::optional<int64_t> keptRidersOf(const WorldOrder& o) {
    return keptCount(o.record.member("tp_car_num"), 1, kMostTravellers);
}

std::optional<int64_t> keptTripsOf(const WorldOrder& o) {
    return keptCount(o.record.member("pp_num"), 1, std::numeric_limits<int64_t>::max());
}

std::optional<int64_t> keptDayCountOf(const WorldOrder& o) { return keptCount(o.record.member("days"), 1, 60); }

namespace {
// A flag as the world writes one, unless it was kept as it writes none.
std::optional<bool> flagOf(const WorldOrder& o, bool value, uint8_t unread) {
    if (o.unread & unread) return std::nullopt;
    return value;
}
}  // namespace

std::optional<bool> keptSampleOf(const WorldOrder& o) { return flagOf(o, o.sample, WorldOrder::kSampleUnread); }
std::optional<bool> keptLapsedOf(const WorldOrder& o) { return flagOf(o, o.lapsed, WorldOrder::kLapsedUnread); }

std::optional<bool> keptRefundAppliedOf(const WorldOrder& o) {
    const Value applied = o.record.member("is_confirm_payment");
    if (!applied.isNull() && !applied.isString()) return std::nullopt;
    const std::string flag = applied.stringValue();
    if (flag == "2") return true;
    if (!applied.isNull() && flag != "0") return std::nullopt;
    // "No refund" beside what only a refund applied for writes (its day, its
    // quote) is a contradiction, lost or changed alike: a refund made afresh
    // would write over the kept one. The sample's orders made refunded keep
    // the quote they were refunded by, and no day.
    const bool madeRefunded = keptStateOf(o) == "4";
    if (!o.refundDay.empty() || (!o.refundQuote.isNull() && !madeRefunded)) return std::nullopt;
    return false;
}

std::optional<std::string> keptRefundDayOf(const WorldOrder& o) {
    if (o.unread & WorldOrder::kRefundDayUnread) return std::nullopt;
    return o.refundDay;
}

std::optional<Value> keptRefundQuoteOf(const WorldOrder& o) {
    if (o.refundQuote.isNull()) return Value();
    if (!o.refundQuote.isObject()) return std::nullopt;
    const Value& q = o.refundQuote.value();
    // Its amount as an order's; its share of it in the same written form, 0
    // among them (a cent's half).
    const rules::Amount amount = writtenAmount(q["cny_money"]);
    const Value& share = q["moeny"];
    const rules::Amount refund = share.isString() ? keptOrderAmount(share) : std::nullopt;
    const auto tier = stateTextOf(q["type"]);
    if (!amount || !refund || amountText(*refund) != share.stringValue() || *refund > *amount || !tier || *tier > "2")
        return std::nullopt;
    return q;
}

bool keptPaymentsRead(const WorldOrder& o) {
    if (!o.payments.isArray()) return false;
    if (o.payments.count() == 0) return true;
    // Read without keeping the value: the start reads every order's hand-offs.
    const std::vector<Value> read = o.payments.held() ? o.payments.itemsRead() : std::vector<Value>();
    for (const auto& p : o.payments.held() ? read : o.payments.items()) {
        const std::string answer = p["answer"].stringValue();
        if (!p.isObject() || !p["handoff"].isString() || p["handoff"].stringValue().empty() || !p["answer"].isString() ||
            !(answer.empty() || answer == "confirm" || answer == "fail" || answer == "cancel") ||
            !(p["late"].isNull() || p["late"].isBool()))
            return false;
    }
    return true;
}

// ---- all of them ----

KeptOrder KeptOrder::read(const WorldOrder& o) {
    KeptOrder k;
    k.state = keptStateOf(o);
    k.settled = keptSettledOf(o);
    k.madeAt = keptMadeAtOf(o);
    k.days = keptHeldDaysOf(o);
    k.startDay = keptStartDayOf(o);
    k.amount = keptAmountOf(o);
    k.policy = keptPolicyOf(o);
    k.coupon = keptCouponOf(o);
    k.travellers = keptTravellersOf(o);
    k.riders = keptRidersOf(o);
    k.trips = keptTripsOf(o);
    k.dayCount = keptDayCountOf(o);
    k.sample = keptSampleOf(o);
    k.lapsed = keptLapsedOf(o);
    k.refundApplied = keptRefundAppliedOf(o);
    k.refundDay = keptRefundDayOf(o);
    k.refundQuote = keptRefundQuoteOf(o);
    k.payments = keptPaymentsRead(o);
    // In unreadMembers' order and names.
    const std::pair<bool, std::string_view> members[] = {
        {bool(k.state), "state"},   {bool(k.settled), "settled"}, {bool(k.madeAt), "making time"},
        {bool(k.days), "days"},     {bool(k.startDay), "start day"}, {bool(k.amount), "amount"},
        {bool(k.policy), "policy"}, {bool(k.coupon), "coupon"},
        {bool(k.travellers), "travellers"}, {bool(k.riders), "riders"}, {bool(k.trips), "trips"},
        {bool(k.dayCount), "day count"}, {bool(k.sample), "sample"}, {bool(k.lapsed), "lapsed"},
        {bool(k.refundApplied), "refund applied"}, {bool(k.refundDay), "refund day"}, {bool(k.refundQuote), "refund quote"}, {k.payments, "payments"}};
    for (const auto& [read, name] : members)
        if (!read) k.unread.push_back(name);
    return k;
}

std::vector<std::string_view> KeptOrder::unreadMembers(const WorldOrder& o, std::set<std::string, std::less<>>* policies) {
    std::vector<std::string_view> out;
    if (!keptStateOf(o)) out.push_back("state");
    if (!keptSettledOf(o)) out.push_back("settled");
    if (!keptMadeAtOf(o)) out.push_back("making time");
    if (!keptHeldDaysOf(o)) out.push_back("days");
    if (!keptStartDayOf(o)) out.push_back("start day");
    if (!keptAmountOf(o)) out.push_back("amount");
    bool policy = true;
    if (!o.policy.isNull()) {
        // A policy kept as text is read from it once, not kept: most orders keep one of a few.
        const bool held = policies && o.policy.held();
        if (held && policies->count(o.policy.text())) {
        } else if (!o.policy.isObject()) {
            policy = false;
        } else if (held) {
            policy = policyReadable(Value::parse(o.policy.text()).value_or(Value()));
            if (policy) policies->insert(std::string(o.policy.text()));
        } else {
            policy = policyReadable(o.policy.value());
        }
    }
    if (!policy) out.push_back("policy");
    if (!keptCouponOf(o)) out.push_back("coupon");
    if (!keptTravellersOf(o)) out.push_back("travellers");
    if (!keptRidersOf(o)) out.push_back("riders");
    if (!keptTripsOf(o)) out.push_back("trips");
    if (!keptDayCountOf(o)) out.push_back("day count");
    if (!keptSampleOf(o)) out.push_back("sample");
    if (!keptLapsedOf(o)) out.push_back("lapsed");
    if (!keptRefundAppliedOf(o)) out.push_back("refund applied");
    if (!keptRefundDayOf(o)) out.push_back("refund day");
    if (!o.refundQuote.isNull() && !keptRefundQuoteOf(o)) out.push_back("refund quote");
    // An unpaid order's hand-offs are read whole: they may have paid it. A
    // paid order's kept as text are named when they are no list; what each
    // holds is read by the paths that read them (KeptOrder::read), not by the
    // start, which would parse every paid order's.
    const bool whole = !o.payments.held() || keptStateOf(o) == "0";
    if (whole ? !keptPaymentsRead(o) : !o.payments.isArray()) out.push_back("payments");
    return out;
}

std::string KeptOrder::amountShown() const { return amount ? amountText(*amount) : plat::kUnreadableAmount; }

Value KeptOrder::couponsShown() const {
    Value shown = Value::array();
    if (!coupon || !coupon->isObject()) return shown;
    Value c = *coupon;
    c.set("qmoney", amountText(*keptCouponAmount((*coupon)["qmoney"])));  // read when the coupon was
    shown.push(c);
    return shown;
}

std::string KeptOrder::countShown(const std::optional<int64_t>& n) {
    return !n ? plat::kUnreadableAmount : *n ? countText(*n) : std::string();
}

std::string KeptOrder::firstDay() const { return days && !days->empty() ? days->front().key() : std::string(); }

const char* KeptOrder::unpayable() const {
    if (!stateRead()) return WorldOrder::kStateUnread;
    if (!days) return kDaysUnread;
    if (!amount) return kAmountUnpayable;
    if (!payments) return kPaymentsUnread;
    return nullptr;
}

Value KeptOrder::recordShown(const WorldOrder& o, const KeptOrder& read) {
    Value r = o.record;
    if (!r.isObject()) return r;
    r.set("cny_money", read.amountShown());
    // Each count kept is answered as read: as its digits, "--" when it cannot be.
    const std::pair<const char*, const std::optional<int64_t>*> counts[] = {
        {"tp_run_num", &read.travellers}, {"tp_car_num", &read.riders}, {"pp_num", &read.trips}, {"days", &read.dayCount}};
    for (const auto& [key, n] : counts)
        if (r.has(key) && !(r[key].isString() && r[key].stringValue().empty())) r.set(key, countShown(*n));
    // The screens take a refund applied for from this flag: one that cannot be read is none of theirs.
    if (r.has("is_confirm_payment") || !read.refundApplied)
        r.set("is_confirm_payment", !read.refundApplied ? plat::kUnreadableAmount : *read.refundApplied ? "2" : "0");
    return r;
}

// ---- WorldOrder's readings ----

const std::vector<std::string_view> WorldOrder::kRecordStartKeys = {
    "status", "createDate", "start_date", "days", "is_confirm_payment", "tp_run_date", "tp_car_date", "serve_pp_date",
    "content", "cny_money", "tp_run_num", "tp_car_num", "pp_num"};

std::optional<int64_t> WorldOrder::madeAt() const { return keptMadeAtOf(*this); }

bool WorldOrder::flagsRead() const { return !unread && !settledUnread && keptRefundAppliedOf(*this).has_value(); }

bool WorldOrder::stateKnown() const {
    // KeptOrder::stateRead, without reading the rest: a paid order's hand-offs decide nothing.
    const auto state = keptStateOf(*this);
    return flagsRead() && state && (*state != "0" || keptPaymentsRead(*this));
}

bool WorldOrder::refundApplied() const { return keptRefundAppliedOf(*this).value_or(false); }

int64_t WorldOrder::secondsToPay(double now, std::string_view today) const {
    // A state, flags, a refund day or hand-offs that cannot be read: its state is none, never payable.
    if (!unpaid() || lapsed || !stateKnown()) return 0;
    // Its first held day: days that cannot be read do not end the hour (nor can it be paid).
    if (const auto days = keptHeldDaysOf(*this); days && !days->empty() && days->front().key() < todayOf(now, today))
        return 0;
    // Made at no time that can be read: never payable (its days stay held, holdsDays).
    const auto made = madeAt();
    if (!made) return 0;
    return std::clamp<int64_t>(kPaymentWindow - (int64_t(now) - *made), 0, kPaymentWindow);
}

void WorldOrder::answerHandOff(size_t index, const std::string& answer, double now) {
    if (index >= payments.count() || !payments[index]["answer"].stringValue().empty()) return;
    // An order that cannot be paid as it is kept is told nothing: nothing is
    // written into it, and its result is refused (payResult).
    if (KeptOrder::read(*this).unpayable()) return;
    Value& p = payments.at(index);
    p.set("answer", answer);
    if (answer != "confirm" || !unpaid()) return;
    const bool late = expired(now);
    p.set("late", late);
    if (!late) markPaid();
}

WorldOrder::PayResult WorldOrder::payResult(double now) {
    if (!unpaid()) return paidOnce() ? PayResult::Paid : PayResult::Unpaid;
    // What cannot be read was told nothing (answerHandOff): refused, confirmed or not.
    if (KeptOrder::read(*this).unpayable()) return PayResult::Unreadable;
    bool unmarked = false, late = false;
    for (const auto& p : payments.items()) {
        if (p["answer"].stringValue() != "confirm") continue;
        (p["late"].isBool() ? late : unmarked) = true;
    }
    if (unmarked && !expired(now)) {
        markPaid();
        return PayResult::Paid;
    }
    return late || unmarked ? PayResult::Expired : PayResult::Unpaid;
}

void WorldOrder::markPaid() {
    record.set("status", "1");
    // The first screens' orders say so in their own fields too.
    if (record.has("pay_status")) {
        record.set("pay_status", "1");
        record.set("seconds", "0");
    }
}

std::string WorldOrder::lastDay() const {
    // The days it holds, in date order, of both generations' orders (the
    // first screens' name theirs by service as well).
    const auto days = SampleWorld::daysOf(*this);
    return days.empty() ? std::string() : days.back().key();
}

bool WorldOrder::tripOver(double now, std::string_view today) const {
    const std::string status = recordText("status");
    if (status == "2" || status == "3" || (status == "1" && recordedState() == "2")) return true;
    const std::string last = lastDay();
    return !last.empty() && last < todayOf(now, today);
}

bool WorldOrder::refundSettled(double now, std::string_view today) const {
    // A day that cannot be read settles nothing.
    if (unread & kRefundDayUnread) return recordedState() == "4" && refundApplied();
    return refundApplied() && (recordedState() == "4" || refundDay < todayOf(now, today));
}

std::string WorldOrder::statusAt(double now, std::string_view today) const {
    if (!stateKnown()) return {};  // no state: never taken for one
    const std::string status = recordText("status");
    if (status != "1") return status;
    if (const auto settled = recordedState(); settled == "2" || settled == "4") return std::string(settled);
    if (refundApplied()) return refundSettled(now, today) ? "4" : status;
    return tripOver(now, today) ? "2" : status;
}

bool WorldOrder::holdsDays(double now, std::string_view today) const {
    if (sample) return false;
    // statusAt's reading, without the trip's end, which holds its days either way.
    const std::string status = recordText("status");
    if (status == "0") return !madeAt() || !expired(now, today);
    if (status == "1") {
        const auto settled = recordedState();
        return settled == "2" || (settled != "4" && !refundSettled(now, today));
    }
    return status == "2" || status == "3";
}

// The refund due on `today` under the policy the order was booked under: the
// per cent of the first tier whose days are still ahead of the trip's first
// held day; within the last tier's days, nothing ("type" "3"). Null when it
// cannot be computed: days, amount or policy kept so that they cannot be
// read, or an amount past what an order may come to.
Value SampleWorld::refundQuoteAsOf(const WorldOrder& o, const KeptOrder& kept, const DayKey& today) const {
    if (!kept.policy) return Value();
    const Value policy = kept.policy->isObject() ? *kept.policy : currentPolicy(o.guideUid);
    const auto& days = kept.days;
    if (!days || days->empty() || !kept.amount) return Value();
    const int64_t daysAhead = today.daysTo(days->front());
    const Value& tiers = policy["tiers"];
    if (!tiers.isArray()) return Value();
    size_t type = 3;
    int64_t percent = 0;
    for (size_t i = 0; i < tiers.count() && i < 3; ++i) {
        const auto tierDays = strictCount(tiers[i][size_t(0)]);
        const auto tierPercent = countWithin(tiers[i][size_t(1)], 0, 100);
        if (!tierDays || !tierPercent) return Value();
        if (daysAhead > *tierDays) {
            type = i;
            percent = *tierPercent;
            break;
        }
    }
    const rules::Amount share = rules::percentOf(kept.amount, percent);
    if (!share) return Value();
    return Value::object({{"cny_money", kept.amountShown()},
                          {"moeny", plat::formatCents(*share)},
                          {"back_name", policy["name"].stringValue()},
                          {"datas", policyLines(policy)},
                          {"type", std::to_string(type)},
                          {"content", o.record["content"]}});
}

bool SampleWorld::keepSampleRefund(WorldOrder& o) const {
    const KeptOrder kept = KeptOrder::read(o);
    if (!kept.madeAt || !o.refundQuote.isNull()) return false;
    const Value quote = refundQuoteAsOf(o, kept, DayKey::of(double(*kept.madeAt)));
    // Only what a refund keeps: a tier that gives something back ("0" to "2").
    if (!quote.isObject() || quote["type"].stringValue() == "3") return false;
    o.refundQuote = quote;
    o.record.set("back_money", quote["moeny"]);
    return true;
}

void SampleWorld::quoteSampleRefunds() {
    std::vector<std::string> unquoted;
    for (const auto& [id, o] : orders)
        if (o.sample && !(o.unread & WorldOrder::kSampleUnread) && o.refundQuote.isNull() && keptStateOf(o) == "4")
            unquoted.push_back(id);
    for (const auto& id : unquoted) {
        WorldOrder probe = *orders.get(id);
        if (!keepSampleRefund(probe)) continue;
        WorldOrder* o = orders.edit(id);
        o->refundQuote = probe.refundQuote;
        o->record.set("back_money", probe.refundQuote.value()["moeny"]);
        std::fprintf(stderr,
                     "sample server: the refunded sample order %s kept no quote; it keeps its quote as of its making "
                     "now (%s of %s)\n",
                     id.c_str(), probe.refundQuote.value()["moeny"].stringValue().c_str(),
                     probe.refundQuote.value()["cny_money"].stringValue().c_str());
    }
}

void SampleWorld::nameUnreadOrders() const {
    std::set<std::string, std::less<>> policies;
    size_t named = 0, more = 0;
    std::vector<std::string_view> moreMembers;  // in the order they were first met
    for (const auto& [id, o] : orders) {
        const auto unread = KeptOrder::unreadMembers(o, &policies);
        if (unread.empty()) continue;
        if (named >= kUnreadOrdersNamed) {
            ++more;
            for (const auto& m : unread)
                if (std::find(moreMembers.begin(), moreMembers.end(), m) == moreMembers.end()) moreMembers.push_back(m);
            continue;
        }
        ++named;
        std::string what;
        for (const auto& m : unread) what += (what.empty() ? "" : ", ") + std::string(m);
        std::fprintf(stderr,
                     "sample server: the kept order %s cannot be read in its %s; it is kept as it is, no path takes "
                     "what cannot be read, and the days the guides' day ledger holds for it are kept as they are\n",
                     id.c_str(), what.c_str());
    }
    if (more == 0) return;
    std::string what;
    for (const auto& m : moreMembers) what += (what.empty() ? "" : ", ") + std::string(m);
    std::fprintf(stderr,
                 "sample server: %zu more kept orders cannot be read in one or more of their %s; each is kept as it "
                 "is, as those above\n",
                 more, what.c_str());
}

std::optional<std::vector<DayKey>> SampleWorld::keptDaysOf(const WorldOrder& o) { return keptHeldDaysOf(o); }

std::vector<DayKey> SampleWorld::daysOf(const WorldOrder& o) { return keptHeldDaysOf(o).value_or(std::vector<DayKey>()); }

// "sample" and "lapsed" as the world writes them, true or false (none: false),
// and "refundDay" a day ("yyyyMMdd") or none (absent, null or empty). One
// kept as anything else is marked unread and kept as its JSON text
// (WorldOrder::unread), never taken for a value.
void readKeptSettled(WorldOrder& w, plat::Value::Type type, const std::function<plat::Value()>& value,
                     const std::function<std::string()>& json) {
    if (type == plat::Value::Type::Null) return;
    if (type == plat::Value::Type::String) {
        if (const std::string s = value().stringValue(); s.empty() || s == "2" || s == "4") {
            w.settled = s;
            return;
        }
    }
    w.settled = json();
    w.settledUnread = true;
}

void readKeptTopMember(WorldOrder& w, std::string_view key, const plat::Value& v) {
    if (key == "settled") return readKeptSettled(w, v.type(), [&] { return v; }, [&] { return v.toJson(); });
    if (key == "refundDay") {
        if (v.isNull() || (v.isString() && (v.stringValue().empty() || DayKey::read(v.stringValue())))) {
            w.refundDay = v.stringValue();
            return;
        }
        w.refundDay = v.toJson();
        w.unread |= WorldOrder::kRefundDayUnread;
        return;
    }
    bool& flag = key == "sample" ? w.sample : w.lapsed;
    flag = v.isBool() && v.boolValue();
    if (v.isNull() || v.isBool()) return;
    w.unread |= key == "sample" ? WorldOrder::kSampleUnread : WorldOrder::kLapsedUnread;
    plat::Value kept = plat::Value::parse(w.unreadText).value_or(plat::Value::object());
    kept.set(key, v);
    w.unreadText = kept.toJson();
}

plat::Value keptFlagToStore(const WorldOrder& o, std::string_view key) {
    const bool sample = key == "sample";
    if (!(o.unread & (sample ? WorldOrder::kSampleUnread : WorldOrder::kLapsedUnread)))
        return plat::Value(sample ? o.sample : o.lapsed);
    return plat::Value::parse(o.unreadText).value_or(plat::Value())[key];
}

}  // namespace sample
