// The guides' days and their ledger (GuideDays.h).
#include "GuideDays.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "SampleWorld.h"
#include "StrictNumbers.h"
#include "platform/foundation/Dates.h"

namespace sample {

using plat::Value;

Value LedgerRow::value() const {
    Value v = Value::object({{"guide", guide}, {"day", day}, {"order", order}});
    if (until) v.set("until", static_cast<long long>(*until));
    return v;
}

std::optional<LedgerRow> LedgerRow::read(std::string_view json, Value::Outline* room) {
    Value::Outline own;
    Value::Outline& shape = room ? *room : own;
    if (!Value::outline(json, &shape) || shape.type != Value::Type::Object) return std::nullopt;
    LedgerRow row;
    bool guide = false, day = false, order = false;
    for (const auto& m : shape.members) {
        if (m.key == "until") {
            int64_t until = 0;
            if (m.type != Value::Type::Int || std::from_chars(m.text.data(), m.text.data() + m.text.size(), until).ec != std::errc())
                return std::nullopt;
            row.until = until;
            continue;
        }
        bool* seen = m.key == "guide" ? &guide : m.key == "day" ? &day : m.key == "order" ? &order : nullptr;
        if (!seen || m.type != Value::Type::String) return std::nullopt;
        *seen = true;
        (m.key == "guide" ? row.guide : m.key == "day" ? row.day : row.order) = KeptValue::readChecked(m.text).stringValue();
    }
    if (!guide || !day || !order || row.guide.empty() || row.order.empty()) return std::nullopt;
    return row;
}

std::optional<LedgerRow> LedgerRow::read(const Value& v) { return read(std::string_view(v.toJson())); }

Value SampleWorld::ownBusyDays(const std::string& guideUid) const {
    auto it = busyDays.find(guideUid);
    if (it != busyDays.end()) return it->second;
    // A sample guide who never set the schedule has two busy days a little
    // ahead, on the world's clock; a new guide starts free.
    if (!isSampleGuide(guideUid)) return Value::array();
    const DayKey today = DayKey::of(plat::startOfDay(now()) + 12 * 3600);
    return Value::array({today.plus(3).dashed(), today.plus(9).dashed()});
}

bool SampleWorld::holdLive(const LedgerRow& entry, double now) const {
    const WorldOrder* o = orders.get(entry.order);
    // A kept order that cannot be read at all may hold it: never taken over.
    if (!o) return !unreadable_.empty() && unreadable("orders", entry.order);
    if (o->guideUid != entry.guide) return false;
    // An order whose state cannot be read lets no day go: its rows are kept as they are.
    if (!o->stateKnown()) return !o->sample;
    if (!o->holdsDays(now)) return false;
    // An unpaid order's hold ends with its hour to pay.
    return !o->unpaid() || !entry.until || double(*entry.until) > now;
}

bool SampleWorld::anyDayHeld(const std::string& guideUid, const std::vector<DayKey>& days) const {
    std::set<DayKey> own;
    const Value set = ownBusyDays(guideUid);
    for (const auto& d : set.items())
        if (auto day = DayKey::readKept(d.stringValue())) own.insert(*day);
    const double at = now();
    for (const auto& d : days) {
        if (own.count(d)) return true;
        const std::string key = ledgerKey(guideUid, d);
        // A kept record of that day that cannot be read may be a hold: never taken over.
        if (unreadable("guideDays", key)) return true;
        if (const LedgerRow* e = guideDays.get(key); e && holdLive(*e, at)) return true;
    }
    return false;
}

Value SampleWorld::busyDayList(const std::string& guideUid) const {
    std::set<std::string> booked;
    const double at = now();
    for (const auto* held : guideDays.where(0, guideUid))
        if (holdLive(held->second, at)) booked.insert(held->second.day);
    Value list = Value::array();
    for (const auto& d : booked) list.push(Value::object({{"user_date", d}, {"type", "0"}}));
    const Value own = ownBusyDays(guideUid);
    for (const auto& d : own.items())
        if (!booked.count(d.stringValue())) list.push(Value::object({{"user_date", d}, {"type", "1"}}));
    return list;
}

std::map<std::string, LedgerRow> SampleWorld::holdsOf(const std::string& orderId, const WorldOrder& o, double now) const {
    std::map<std::string, LedgerRow> out;
    if (o.guideUid.empty() || !o.holdsDays(now)) return out;
    for (const auto& d : daysOf(o)) {
        LedgerRow entry{o.guideUid, d.dashed(), orderId, std::nullopt};
        if (const auto made = o.madeAt(); o.unpaid() && made) entry.until = *made + WorldOrder::kPaymentWindow;
        out.emplace(ledgerKey(o.guideUid, d), std::move(entry));
    }
    return out;
}

void SampleWorld::holdDaysOf(const std::string& orderId) {
    const double at = now();
    std::map<std::string, LedgerRow> wanted;
    if (const WorldOrder* o = orders.get(orderId)) {
        // One that cannot be read keeps the rows it has: none is named from it, none let go.
        if (!o->stateKnown() || !keptDaysOf(*o)) return;
        wanted = holdsOf(orderId, *o, at);
    }
    for (auto it = wanted.begin(); it != wanted.end();) {
        const std::string& key = it->first;
        bool keep = !unreadable("guideDays", key);  // never written over
        // A day another live order holds stays its own (a kept world, or
        // the sample's orders, may have one booked twice), unless that one
        // is unpaid and this one paid.
        if (const LedgerRow* e = guideDays.get(key); keep && e && e->order != orderId && holdLive(*e, at)) {
            const WorldOrder* other = orders.get(e->order);
            keep = !orders.get(orderId)->unpaid() && other && other->unpaid();
        }
        it = keep ? std::next(it) : wanted.erase(it);
    }
    // What it may hold now: the days it had before this request and those it has (never a walk of every hold).
    std::set<std::string> had;
    for (const WorldOrder* version : {orders.was(orderId), orders.get(orderId)})
        if (version)
            for (const auto& d : daysOf(*version)) had.insert(ledgerKey(version->guideUid, d));
    for (const auto& key : had)
        if (const LedgerRow* e = guideDays.get(key); e && e->order == orderId && !wanted.count(key))
            guideDays.erase(key);
    for (auto& [key, entry] : wanted)
        if (const LedgerRow* kept = guideDays.get(key); !kept || !(*kept == entry)) guideDays[key] = std::move(entry);
}

void SampleWorld::holdNotedOrders() {
    for (const auto& id : orders.notedKeys()) holdDaysOf(id);
}

size_t SampleWorld::checkLedger() {
    const double at = now();
    const std::string today = DayKey::of(at).key();  // the calendar read once for the whole walk
    const bool fresh = guideDays.empty();
    // What the live orders hold, each day once: the ledger's own holder where
    // it is one of them, else a paid order before an unpaid one. Gathered in
    // a list sorted by key and walked beside the ledger: a table looked up
    // once a row costs a cache miss a look.
    struct Hold {
        std::string key;  // the ledger's: "uid/yyyy-MM-dd"
        const std::string* order;
        const WorldOrder* o;
        std::optional<int64_t> until;  // an unpaid order's end of its hour to pay
        std::string_view day() const { return std::string_view(key).substr(o->guideUid.size() + 1); }
    };
    std::vector<Hold> holds;
    holds.reserve(orders.size());
    for (const auto& [id, o] : orders) {
        if (o.guideUid.empty() || !o.stateKnown() || !o.holdsDays(at, today)) continue;
        std::optional<int64_t> until;
        if (o.unpaid()) until = *o.madeAt() + WorldOrder::kPaymentWindow;  // read: its state is known
        const auto days = keptDaysOf(o);
        if (!days) continue;  // its rows are kept as they are (below)
        for (const auto& d : *days) {
            std::string key = ledgerKey(o.guideUid, d);
            if (!unreadable_.empty() && unreadable("guideDays", key)) continue;  // never written over
            holds.push_back(Hold{std::move(key), &id, &o, until});
        }
    }
    // Of the orders holding one day, in the order they were met: the first,
    // unless the ledger names a later one, or it is unpaid and a later one paid.
    std::stable_sort(holds.begin(), holds.end(), [](const Hold& a, const Hold& b) { return a.key < b.key; });
    std::vector<Hold> wanted;
    wanted.reserve(holds.size());
    for (auto& h : holds) {
        if (wanted.empty() || wanted.back().key != h.key) {
            wanted.push_back(std::move(h));
            continue;
        }
        Hold& first = wanted.back();
        const LedgerRow* kept = guideDays.get(first.key);
        const std::string keeper = kept ? kept->order : std::string();
        if (keeper == *first.order) continue;
        if (keeper == *h.order || (!h.o->unpaid() && first.o->unpaid())) first = std::move(h);
    }
    holds = {};
    auto rowOf = [](const Hold& h) { return LedgerRow{h.o->guideUid, std::string(h.day()), *h.order, h.until}; };
    // The row holdDaysOf writes for that hold, field by field.
    auto same = [](const LedgerRow& row, const Hold& h) {
        return row.order == *h.order && row.guide == h.o->guideUid && row.day == h.day() && row.until == h.until;
    };

    size_t mends = 0;
    constexpr size_t kNamed = 50;  // past that many, the rest are counted in one line
    auto name = [&](const std::string& what) {
        if (!fresh && ++mends <= kNamed) std::fprintf(stderr, "sample server: the guides' day ledger %s\n", what.c_str());
    };
    std::vector<std::string> going;
    std::vector<const Hold*> writing, added;  // rows brought up to date; rows the ledger lacked, in key order
    auto next = wanted.cbegin();
    for (const auto& [key, row] : guideDays) {
        for (; next != wanted.cend() && next->key < key; ++next) added.push_back(&*next);
        const Hold* w = next != wanted.cend() && next->key == key ? &*next++ : nullptr;
        if (w && same(row, *w)) continue;
        const std::string& order = row.order;
        // An order whose state or days cannot be read may hold this day:
        // the row stays as it is, and the day stays its. Such an order is
        // named with all it cannot be read in (nameUnreadOrders); one whose
        // whole record cannot be read was named as it was read.
        const WorldOrder* o = orders.get(order);
        const bool wholeUnread = !o && !unreadable_.empty() && unreadable("orders", order);
        if (wholeUnread || (o && !o->sample && o->guideUid == row.guide && (!o->stateKnown() || !keptDaysOf(*o))))
            continue;
        if (w) {
            const std::string& holder = *w->order;
            name(holder == order ? "kept " + key + " for order " + order + " otherwise than it holds it; it is brought up to date"
                                 : "held " + key + " for order " + order + "; it is order " + holder + "'s");
            writing.push_back(w);
            continue;
        }
        going.push_back(key);
        // An order that only let its days go with time (its hour to pay, its
        // refund settled) goes quietly, as it would at its next change.
        bool letGo = false;
        if (o && o->guideUid == row.guide && !o->holdsDays(at, today))
            for (const auto& d : daysOf(*o)) letGo = letGo || ledgerKey(o->guideUid, d) == key;
        if (letGo) continue;
        name("held " + key + " for " + (o ? "order " + order + ", which holds no such day" : "order " + order + ", which no longer exists") +
             "; it is let go");
    }
    for (; next != wanted.cend(); ++next) added.push_back(&*next);
    for (const auto& key : going) guideDays.erase(key);
    for (const Hold* h : writing) guideDays[h->key] = rowOf(*h);
    for (const Hold* h : added) guideDays[h->key] = rowOf(*h);
    for (const Hold* h : added) name("lacked " + h->key + ", which order " + *h->order + " holds; it is held again");
    if (mends > kNamed) std::fprintf(stderr, "sample server: the guides' day ledger had %zu more mends\n", mends - kNamed);
    if (fresh && !added.empty())
        std::fprintf(stderr, "sample server: the guides' day ledger is built from the live orders (%zu days)\n", added.size());
    return fresh ? added.size() : mends;
}

}  // namespace sample
