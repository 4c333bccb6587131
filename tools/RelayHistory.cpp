/*
 * Keeps an in-memory index of relayed lines and picks the old ones that give way when a new one
 * arrives. The same line numbers sit in three maps, which insert and erase change together so that
 * they agree. add inserts first and trims afterwards; its answer is what undo needs to put the
 * index back if the write is refused.
 */
#include "RelayHistory.h"

#include <algorithm>

namespace sample {

// A line is never made way for by itself.
RelayHistory::RelayHistory(Bounds bounds)
    : bounds_{std::max<size_t>(1, bounds.perConversation), std::max<size_t>(1, bounds.perSender)} {}

void RelayHistory::insert(const Line& line) {
    lines_[line.n] = line;
    conversations_[pairOf(line.from, line.to)].insert(line.n);
    senders_[line.from].insert(line.n);
}

// An unknown n is ignored. A set left empty is dropped with its key, and the record goes last
// because line refers into it.
void RelayHistory::erase(int64_t n) {
    auto it = lines_.find(n);
    if (it == lines_.end()) return;
    const Line& line = it->second;
    if (auto c = conversations_.find(pairOf(line.from, line.to)); c != conversations_.end()) {
        c->second.erase(n);
        if (c->second.empty()) conversations_.erase(c);
    }
    if (auto s = senders_.find(line.from); s != senders_.end()) {
        s->second.erase(n);
        if (s->second.empty()) senders_.erase(s);
    }
    lines_.erase(it);
}

std::vector<RelayHistory::Line> RelayHistory::add(int64_t n, const std::string& from, const std::string& to) {
    std::vector<Line> madeWay;
    insert({n, from, to});
    // Each bound takes the oldest line of its own set: the conversation's
    // first, then the sender's (which the first may already have eased).
    auto takeOldest = [&](const std::set<int64_t>& of) {
        // Copied out first, since erase changes the set that `of` refers to.
        const int64_t oldest = *of.begin();
        madeWay.push_back(lines_.at(oldest));
        erase(oldest);
    };
    const Pair pair = pairOf(from, to);
    for (auto c = conversations_.find(pair); c != conversations_.end() && c->second.size() > bounds_.perConversation;
         c = conversations_.find(pair))
        takeOldest(c->second);
    // A per-reader sender stops here, its conversation already trimmed.
    if (perReader_.count(from)) return madeWay;
    for (auto s = senders_.find(from); s != senders_.end() && s->second.size() > bounds_.perSender; s = senders_.find(from))
        takeOldest(s->second);
    return madeWay;
}

// Skipping n keeps the refused line out even if madeWay lists it.
void RelayHistory::undo(int64_t n, const std::vector<Line>& madeWay) {
    erase(n);
    for (const auto& line : madeWay)
        if (line.n != n) insert(line);
}

void RelayHistory::clear() {
    lines_.clear();
    conversations_.clear();
    senders_.clear();
}

size_t RelayHistory::inConversation(const std::string& a, const std::string& b) const {
    auto c = conversations_.find(pairOf(a, b));
    return c == conversations_.end() ? 0 : c->second.size();
}

size_t RelayHistory::sentBy(const std::string& account) const {
    auto s = senders_.find(account);
    return s == senders_.end() ? 0 : s->second.size();
}

}  // namespace sample
