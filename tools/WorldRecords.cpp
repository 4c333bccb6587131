/*
 * Keeps a JSON array searchable by id and by owner, and turns what one request did to it into
 * element records to write. The request's changes are held in one of two ways: a copy of the whole
 * list in before_, or just the old elements in edited_ and the old length in appendedFrom_. That
 * choice decides whether lookups scan or use the index, and whether collect compares whole lists
 * or touched positions. assemble goes the other way, from stored records back to an array.
 */
#include "WorldRecords.h"

#include <algorithm>
#include <cctype>

namespace sample {

using plat::Value;

// Numeric ids pass through intValue, so 15 and "15" share one key; find must read its argument the
// same way.
std::string RecordList::lookupKey(const Value& element) const {
    const Value& id = element[idField_];
    return numeric_ ? std::to_string(id.intValue()) : id.stringValue();
}

void RecordList::buildIndex() const {
    if (!indexStale_) return;
    const auto& list = v_.items();
    index_.clear();
    byOwner_.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        // try_emplace keeps the first position of a repeated id, so the index gives the same
        // element as the scan in find.
        index_.try_emplace(lookupKey(list[i]), i);
        if (ownerField_) byOwner_[list[i][ownerField_].stringValue()].push_back(i);
    }
    indexStale_ = false;
}

const Value* RecordList::find(const std::string& id) const {
    if (id.empty()) return nullptr;
    const std::string wanted = numeric_ ? std::to_string(Value(id).intValue()) : id;
    const auto& list = v_.items();
    // Changed in this request, perhaps through a reference handed out: looked through.
    if (before_) {
        for (const auto& e : list)
            if (lookupKey(e) == wanted) return &e;
        return nullptr;
    }
    buildIndex();
    auto f = index_.find(wanted);
    return f == index_.end() || f->second >= list.size() ? nullptr : &list[f->second];
}

std::vector<size_t> RecordList::positionsOf(const std::string& owner) const {
    std::vector<size_t> out;
    // Elements without an owner are indexed under the empty text, but asking for that owner gives
    // nothing.
    if (!ownerField_ || owner.empty()) return out;
    const auto& list = v_.items();
    if (before_) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i][ownerField_].stringValue() == owner) out.push_back(i);
        return out;
    }
    buildIndex();
    if (auto f = byOwner_.find(owner); f != byOwner_.end())
        for (size_t i : f->second)
            if (i < list.size()) out.push_back(i);
    return out;
}

void RecordList::append(Value x) {
    if (before_) {
        v_.push(std::move(x));
        return;
    }
    // Must run before the push: a stale index rebuilt afterwards would already hold the new
    // element, and byOwner_ would then list its position twice.
    buildIndex();
    if (!appendedFrom_) appendedFrom_ = v_.count();
    v_.push(std::move(x));
    const size_t at = v_.count() - 1;
    const Value& e = v_.items()[at];
    index_.try_emplace(lookupKey(e), at);
    if (ownerField_) byOwner_[e[ownerField_].stringValue()].push_back(at);
}

Value* RecordList::mutableAt(size_t at) {
    if (at >= v_.count()) return nullptr;
    // Only the first touch is copied, and an element appended in this request needs no copy
    // because wholeBefore cuts it off. With 5 elements and one append, position 2 is copied and
    // position 5 is not.
    if (!before_ && (!appendedFrom_ || at < *appendedFrom_)) edited_.try_emplace(at, v_.items()[at]);
    return &v_.mutableItems()[at];
}

Value RecordList::wholeBefore() const {
    Value was = v_;
    if (edited_.empty() && !appendedFrom_) return was;
    auto& items = was.mutableItems();
    if (appendedFrom_ && *appendedFrom_ <= items.size()) items.resize(*appendedFrom_);
    for (const auto& [at, e] : edited_)
        if (at < items.size()) items[at] = e;
    return was;
}

// Repeats get numbered keys: ids 7, 7 become "7" and "7#2". The pointers lead into `list`, which
// must outlive the result.
std::vector<std::pair<std::string, const Value*>> RecordList::keyed(const Value& list) const {
    std::vector<std::pair<std::string, const Value*>> out;
    std::map<std::string, int> seen;
    for (const auto& e : list.items()) {
        if (keep_ && !keep_(owner_, e)) continue;
        std::string key = e[idField_].stringValue();
        const int n = ++seen[key];
        if (n > 1) key += "#" + std::to_string(n);
        out.emplace_back(std::move(key), &e);
    }
    return out;
}

namespace {

Value orderOf(const std::vector<std::pair<std::string, const Value*>>& keyed) {
    Value order = Value::array();
    for (const auto& [k, e] : keyed) order.push(k);
    return order;
}

}  // namespace

void RecordList::collect(RecordChanges& out) const {
    if (before_) return collectWhole(*before_, out);
    if (!noted()) return;
    // Each element noted alone is written under its own id: one it shares
    // with an element before it (a key of "#2"…) takes the whole diff.
    std::vector<size_t> alone;
    for (const auto& [at, e] : edited_) alone.push_back(at);
    if (appendedFrom_)
        for (size_t at = *appendedFrom_; at < v_.count(); ++at) alone.push_back(at);
    buildIndex();
    for (size_t at : alone) {
        const Value& e = v_.items()[at];
        auto f = index_.find(lookupKey(e));
        // The index holds the first position of an id, so a different position means an earlier
        // element shares it and the bare id would be the wrong record key.
        if (f == index_.end() || f->second != at) return collectWhole(wholeBefore(), out);
    }
    for (size_t at : alone) {
        const Value& e = v_.items()[at];
        // An element edited and then put back as it was writes nothing.
        if (auto was = edited_.find(at); was != edited_.end() && was->second == e) continue;
        if (keep_ && !keep_(owner_, e)) continue;
        out.push_back({kind_, e[idField_].stringValue(), e});
    }
}

void RecordList::collectWhole(const Value& before, RecordChanges& out) const {
    if (before == v_) return;
    const auto was = keyed(before), now = keyed(v_);
    std::map<std::string, const Value*> earlier(was.begin(), was.end());
    std::set<std::string> still;
    for (const auto& [k, e] : now) {
        still.insert(k);
        auto w = earlier.find(k);
        if (w == earlier.end() || !(*w->second == *e)) out.push_back({kind_, k, *e});
    }
    // A key that is gone becomes a removal. If the first of "7" and "7#2" is erased, the second is
    // now "7" and the record "7#2" is removed.
    for (const auto& [k, e] : was)
        if (!still.count(k)) out.push_back({kind_, k, std::nullopt});
    const Value order = orderOf(now);
    if (!(order == orderOf(was))) out.push_back({"listOrder", kind_, order});
}

void RecordList::collectAll(RecordChanges& out) const {
    const auto now = keyed(v_);
    for (const auto& [k, e] : now) out.push_back({kind_, k, *e});
    out.push_back({"listOrder", kind_, orderOf(now)});
}

Value RecordList::assemble(const std::map<std::string, Value>& elements, const Value& order) {
    Value list = Value::array();
    std::set<std::string> used;
    for (const auto& k : order.items()) {
        auto e = elements.find(k.stringValue());
        // Skips a key whose element is absent and a key the order names twice, so no element is
        // added twice.
        if (e == elements.end() || !used.insert(e->first).second) continue;
        list.push(e->second);
    }
    // Those appended since the order was written, in the order of their ids.
    std::vector<const std::pair<const std::string, Value>*> rest;
    for (const auto& kv : elements)
        if (!used.count(kv.first)) rest.push_back(&kv);
    auto number = [](const std::string& k) {
        return !k.empty() && std::all_of(k.begin(), k.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    // Numbers first, as numbers; then the rest (a repeat's "#2"…) as texts.
    std::stable_sort(rest.begin(), rest.end(), [&](const auto* a, const auto* b) {
        const bool na = number(a->first), nb = number(b->first);
        if (na != nb) return na;
        // Without leading zeros, the shorter number is the smaller, at any length and with no
        // conversion to overflow: "10", "7#2", "9" come out as "9", "10", "7#2".
        if (na && a->first.size() != b->first.size()) return a->first.size() < b->first.size();
        return a->first < b->first;
    });
    for (const auto* kv : rest) list.push(kv->second);
    return list;
}

}  // namespace sample
