#include "WorldRecords.h"

namespace sample {

using plat::Value;

std::string RecordList::lookupKey(const Value& element) const {
    const Value& id = element[idField_];
    return numeric_ ? std::to_string(id.intValue()) : id.stringValue();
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
    if (indexStale_) {
        index_.clear();
        for (size_t i = 0; i < list.size(); ++i) index_.try_emplace(lookupKey(list[i]), i);
        indexStale_ = false;
    }
    auto f = index_.find(wanted);
    return f == index_.end() || f->second >= list.size() ? nullptr : &list[f->second];
}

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
    if (!before_ || *before_ == v_) return;
    const auto was = keyed(*before_), now = keyed(v_);
    std::map<std::string, const Value*> earlier(was.begin(), was.end());
    std::set<std::string> still;
    for (const auto& [k, e] : now) {
        still.insert(k);
        auto w = earlier.find(k);
        if (w == earlier.end() || !(*w->second == *e)) out.push_back({kind_, k, *e});
    }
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
        if (e == elements.end() || !used.insert(e->first).second) continue;
        list.push(e->second);
    }
    for (const auto& [k, e] : elements)
        if (!used.count(k)) list.push(e);
    return list;
}

}  // namespace sample
