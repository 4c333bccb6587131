#pragma once
// The sample world's collections, each record's changes tracked: what a
// request may have changed is known without looking at the rest of the
// world. Any access that can change a record (find, operator[], at, emplace,
// erase, push, the mutable accessors) notes that record and keeps a copy of it
// as it was; reading, a loop over the records included, notes nothing (a loop
// cannot change records: its iterators are const). At the end of a request
// the world compares each noted record with its copy, writes those that
// differ, and then either settles (the copies go) or, when the write failed,
// puts every noted record back as it was.
//
// A secondary index (buyer → orders, phone → account…) is brought up to date
// when the records settle; until then a lookup also checks the noted records,
// so it is right in the middle of a request too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

namespace sample {

// One record to write, or to remove when it has no value.
struct RecordChange {
    std::string kind, key;
    std::optional<plat::Value> value;
};
using RecordChanges = std::vector<RecordChange>;

// Records by a text key of their own (accounts by uid, sessions, orders,
// counters…), never by position: one record missing moves no other.
template <class T>
class RecordMap {
public:
    using Map = std::map<std::string, T>;
    using value_type = typename Map::value_type;
    using iterator = typename Map::iterator;
    using const_iterator = typename Map::const_iterator;
    using ToValue = plat::Value (*)(const T&);
    using Extract = std::string (*)(const T&);

    // ownKey: what a record added with push_back is kept under (the accounts: their uid).
    RecordMap(const char* kind, ToValue toValue, std::vector<Extract> indexes = {}, Extract ownKey = nullptr)
        : kind_(kind), toValue_(toValue), ownKey_(ownKey) {
        for (Extract e : indexes) indexes_.push_back({e, {}});
    }
    RecordMap(const RecordMap&) = delete;
    RecordMap& operator=(const RecordMap&) = delete;

    // Reading.
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    size_t count(const std::string& key) const { return map_.count(key); }
    bool contains(const std::string& key) const { return map_.count(key) > 0; }
    const_iterator find(const std::string& key) const { return map_.find(key); }
    // The first record after that key: a walk round the records a few at a time.
    const_iterator upperBound(const std::string& key) const { return map_.upper_bound(key); }
    const T* get(const std::string& key) const {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second;
    }
    // The records whose index `index` (by the order of the extractors given)
    // reads `value`, in key order. An index leaves out the records it reads
    // as empty.
    std::vector<const value_type*> where(size_t index, const std::string& value) const {
        if (value.empty()) return {};
        std::set<std::string> keys;
        const Index& ix = indexes_.at(index);
        if (auto f = ix.keys.find(value); f != ix.keys.end()) keys = f->second;
        for (const auto& [k, before] : before_) keys.insert(k);
        std::vector<const value_type*> out;
        for (const auto& k : keys)
            if (auto it = map_.find(k); it != map_.end() && ix.of(it->second) == value) out.push_back(&*it);
        return out;
    }
    // The records whose index reads a value below `bound` (an empty one never
    // does), in key order: what falls due by a day, at the cost of those due.
    std::vector<const value_type*> whereBelow(size_t index, const std::string& bound) const {
        std::set<std::string> keys;
        const Index& ix = indexes_.at(index);
        for (auto f = ix.keys.begin(); f != ix.keys.end() && f->first < bound; ++f) keys.insert(f->second.begin(), f->second.end());
        for (const auto& [k, before] : before_) keys.insert(k);
        std::vector<const value_type*> out;
        for (const auto& k : keys)
            if (auto it = map_.find(k); it != map_.end()) {
                const std::string v = ix.of(it->second);
                if (!v.empty() && v < bound) out.push_back(&*it);
            }
        return out;
    }
    // The record whose index reads the smallest value (an empty one never
    // does); null when none. Costs the records this request reached, not
    // the number kept.
    const value_type* firstBy(size_t index) const {
        const Index& ix = indexes_.at(index);
        const value_type* first = nullptr;
        std::string least;
        auto consider = [&](const std::string& k) {
            auto it = map_.find(k);
            if (it == map_.end()) return;
            const std::string v = ix.of(it->second);
            if (!v.empty() && (!first || v < least)) first = &*it, least = v;
        };
        // The settled index, up to its first entry still true of its record.
        for (auto f = ix.keys.begin(); f != ix.keys.end() && !first; ++f)
            for (const auto& k : f->second)
                if (auto it = map_.find(k); it != map_.end() && ix.of(it->second) == f->first) consider(k);
        for (const auto& [k, before] : before_) consider(k);
        return first;
    }
    // The record as it was before this request reached it: null when the
    // request added it (or there is none).
    const T* was(const std::string& key) const {
        if (auto b = before_.find(key); b != before_.end()) return b->second ? &*b->second : nullptr;
        return get(key);
    }
    // The keys of the records this request reached for a change, in key order.
    std::vector<std::string> notedKeys() const {
        std::vector<std::string> out;
        for (const auto& [k, before] : before_) out.push_back(k);
        return out;
    }

    // Changing: each notes the record it reaches.
    iterator find(const std::string& key) {
        auto it = map_.find(key);
        if (it != map_.end()) note(key);
        return it;
    }
    T* edit(const std::string& key) {
        auto it = find(key);
        return it == map_.end() ? nullptr : &it->second;
    }
    T& operator[](const std::string& key) {
        note(key);
        return map_[key];
    }
    T& at(const std::string& key) {
        T& v = map_.at(key);
        note(key);
        return v;
    }
    template <class... A>
    std::pair<iterator, bool> emplace(const std::string& key, A&&... args) {
        note(key);
        return map_.try_emplace(key, std::forward<A>(args)...);
    }
    // Under its own key; false (nothing added) when that is empty or held.
    bool push_back(T v) {
        const std::string key = ownKey_ ? ownKey_(v) : std::string();
        if (key.empty() || map_.count(key)) return false;
        note(key);
        map_.emplace(key, std::move(v));
        return true;
    }
    size_t erase(const std::string& key) {
        if (!map_.count(key)) return 0;
        note(key);
        return map_.erase(key);
    }
    iterator erase(const_iterator it) {
        note(it->first);
        return map_.erase(it);
    }
    iterator erase(iterator it) { return erase(const_iterator(it)); }
    void clear() {
        for (const auto& [k, v] : map_) note(k);
        map_.clear();
    }

    // A record read at the start, before the collection settles whole
    // (settleAll): nothing noted, and one read after the last in key order
    // (as a store reads them) is added at no search.
    T& take(const std::string& key) {
        auto it = map_.empty() || key <= map_.rbegin()->first ? map_.find(key) : map_.end();
        if (it == map_.end()) it = map_.emplace_hint(map_.end(), key, T{});
        return it->second;
    }

    // Records read at the start, as take() takes each, their nodes moved in
    // rather than copied: a kept world's records are never held twice.
    void takeAll(Map&& records) {
        if (map_.empty()) {
            map_.swap(records);  // at no search for each key
            return;
        }
        map_.merge(records);
        for (auto& [k, v] : records) map_[k] = std::move(v);  // a key held already: the one read wins, as with take()
        records.clear();
    }

    // Ending a request.
    bool noted() const { return !before_.empty(); }
    void collect(RecordChanges& out) const {
        for (const auto& [k, before] : before_) {
            auto it = map_.find(k);
            if (it == map_.end()) {
                if (before) out.push_back({kind_, k, std::nullopt});
            } else if (!before || !(*before == it->second)) {
                out.push_back({kind_, k, toValue_(it->second)});
            }
        }
    }
    void collectAll(RecordChanges& out) const {
        for (const auto& [k, v] : map_) out.push_back({kind_, k, toValue_(v)});
    }
    void settle() {
        for (auto& ix : indexes_)
            for (const auto& [k, before] : before_) {
                if (before) drop(ix, ix.of(*before), k);
                if (auto it = map_.find(k); it != map_.end()) add(ix, ix.of(it->second), k);
            }
        before_.clear();
    }
    void restore() {
        for (auto& [k, before] : before_) {
            if (before)
                map_.insert_or_assign(k, std::move(*before));
            else
                map_.erase(k);
        }
        before_.clear();
    }
    // Taken as it is, nothing noted: after a load.
    void settleAll() {
        before_.clear();
        if (indexes_.empty()) return;
        for (auto& ix : indexes_) ix.keys.clear();
        // One walk for every index: a walk of many records is paid in cache misses.
        for (const auto& [k, v] : map_)
            for (auto& ix : indexes_) add(ix, ix.of(v), k);
    }
    const char* kind() const { return kind_; }

private:
    struct Index {
        Extract of;
        std::map<std::string, std::set<std::string>> keys;  // ordered: whereBelow reads a range
    };
    static void add(Index& ix, const std::string& value, const std::string& key) {
        if (value.empty()) return;
        // Keys mostly come in order (settleAll walks them so): at the end, at no search.
        auto& keys = ix.keys[value];
        keys.insert(keys.end(), key);
    }
    static void drop(Index& ix, const std::string& value, const std::string& key) {
        auto f = ix.keys.find(value);
        if (f == ix.keys.end()) return;
        f->second.erase(key);
        if (f->second.empty()) ix.keys.erase(f);
    }
    void note(const std::string& key) {
        if (before_.count(key)) return;
        auto it = map_.find(key);
        before_.emplace(key, it == map_.end() ? std::nullopt : std::optional<T>(it->second));
    }

    const char* kind_;
    ToValue toValue_;
    Extract ownKey_;
    Map map_;
    std::map<std::string, std::optional<T>> before_;
    std::vector<Index> indexes_;
};

// A set of texts (redeemed codes…), each its own record.
class RecordSet {
public:
    using const_iterator = std::set<std::string>::const_iterator;
    explicit RecordSet(const char* kind) : kind_(kind) {}
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    const_iterator begin() const { return set_.begin(); }
    const_iterator end() const { return set_.end(); }
    size_t size() const { return set_.size(); }
    bool empty() const { return set_.empty(); }
    size_t count(const std::string& s) const { return set_.count(s); }
    bool contains(const std::string& s) const { return set_.count(s) > 0; }

    std::pair<const_iterator, bool> insert(const std::string& s) {
        note(s);
        return set_.insert(s);
    }
    size_t erase(const std::string& s) {
        note(s);
        return set_.erase(s);
    }

    bool noted() const { return !before_.empty(); }
    void collect(RecordChanges& out) const {
        for (const auto& [s, was] : before_) {
            const bool is = set_.count(s) > 0;
            if (is != was) out.push_back({kind_, s, is ? std::optional<plat::Value>(plat::Value(true)) : std::nullopt});
        }
    }
    void collectAll(RecordChanges& out) const {
        for (const auto& s : set_) out.push_back({kind_, s, plat::Value(true)});
    }
    void settle() { before_.clear(); }
    void settleAll() { before_.clear(); }
    void restore() {
        for (const auto& [s, was] : before_) {
            if (was)
                set_.insert(s);
            else
                set_.erase(s);
        }
        before_.clear();
    }
    const char* kind() const { return kind_; }

private:
    void note(const std::string& s) { before_.try_emplace(s, set_.count(s) > 0); }
    const char* kind_;
    std::set<std::string> set_;
    std::map<std::string, bool> before_;
};

// An ordered list of records kept as one JSON array (the featured lines, the
// guides), each element its own record under the text of its id field, the
// order a record of its own ("listOrder") written when it changes. Elements
// `keep` refuses (the sample's own guides, made afresh each run) are not kept.
//
// An element appended (append) or changed in place (mutableAt) is noted
// alone: the request writes that element's record and nothing else, so it
// costs the same however many elements the list holds. The order record is
// not written for an append: an element the order does not name follows
// those it names, by its id as a number where ids are numbers, which is the
// order of appending. Anything else that reaches the list (mutableItems,
// push, assignment) notes it whole.
class RecordList {
public:
    using Keep = bool (*)(const void* owner, const plat::Value&);
    // ownerField: the field the elements are found by with positionsOf.
    RecordList(const char* kind, const char* idField, bool numericIds, const char* ownerField = nullptr)
        : kind_(kind), idField_(idField), numeric_(numericIds), ownerField_(ownerField) {}
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;

    operator const plat::Value&() const { return v_; }
    const plat::Value& value() const { return v_; }
    const plat::Value::Array& items() const { return v_.items(); }
    size_t count() const { return v_.count(); }
    // The first element whose id field reads `id` (compared as numbers when
    // the ids are numbers).
    const plat::Value* find(const std::string& id) const;
    // The positions of the elements whose owner field reads `owner`, in
    // order: found through an index, however many others the list holds.
    std::vector<size_t> positionsOf(const std::string& owner) const;

    plat::Value::Array& mutableItems() {
        note();
        return v_.mutableItems();
    }
    void push(plat::Value x) {
        note();
        v_.push(std::move(x));
    }
    RecordList& operator=(const plat::Value& x) {
        note();
        v_ = x;
        return *this;
    }
    // At the end, noted alone; its id and owner fields stay as they are given.
    void append(plat::Value x);
    // The element at that position, noted alone; its id and owner fields stay
    // as they are. Null past the end.
    plat::Value* mutableAt(size_t at);

    bool noted() const { return before_.has_value() || !edited_.empty() || appendedFrom_.has_value(); }
    void setKeep(Keep keep, const void* owner) {
        keep_ = keep;
        owner_ = owner;
    }
    void collect(RecordChanges& out) const;
    void collectAll(RecordChanges& out) const;
    void settle() {
        if (before_) indexStale_ = true;
        before_.reset();
        edited_.clear();
        appendedFrom_.reset();
    }
    void settleAll() {
        settle();
        indexStale_ = true;
    }
    void restore() {
        if (before_) {
            v_ = std::move(*before_);
        } else if (noted()) {
            v_ = wholeBefore();
        }
        before_.reset();
        edited_.clear();
        appendedFrom_.reset();
        indexStale_ = true;
    }
    const char* kind() const { return kind_; }
    // The kept element records and their order, as one array again; those
    // the order does not name follow by their keys, numbers as numbers.
    static plat::Value assemble(const std::map<std::string, plat::Value>& elements, const plat::Value& order);

private:
    void note() {
        if (before_) return;
        before_ = wholeBefore();
        edited_.clear();
        appendedFrom_.reset();
    }
    // The list as it was before this request, from the elements noted alone.
    plat::Value wholeBefore() const;
    // The diff of the whole list against `before`.
    void collectWhole(const plat::Value& before, RecordChanges& out) const;
    void buildIndex() const;
    std::string lookupKey(const plat::Value& element) const;
    // Kept elements by their record key (the id, "#2"… after a repeat), in order.
    std::vector<std::pair<std::string, const plat::Value*>> keyed(const plat::Value& list) const;

    const char* kind_;
    const char* idField_;
    bool numeric_;
    const char* ownerField_;
    Keep keep_ = nullptr;
    const void* owner_ = nullptr;
    plat::Value v_ = plat::Value::array();
    std::optional<plat::Value> before_;
    std::map<size_t, plat::Value> edited_;  // position -> the element as it was
    std::optional<size_t> appendedFrom_;    // the count before this request's first append
    mutable std::unordered_map<std::string, size_t> index_;
    mutable std::unordered_map<std::string, std::vector<size_t>> byOwner_;
    mutable bool indexStale_ = true;
};

}  // namespace sample
