#pragma once
// How much of the messaging relay's history is kept (MessagingRelay.cpp keeps
// it in the world's "relayHistory", each line under relayKey(n), newer lines
// under larger n). A conversation, the pair of accounts a line goes between
// (the service desk and each of its senders among them), keeps its newest
// perConversation lines; what one account sent keeps its newest perSender
// lines in all its conversations together. So one account's sends push out
// only lines of its own conversations, never another pair's, and the
// history grows with the number of accounts, not with one account's sends.
//
// A sender bounded per reader (boundPerReader: the world's notice account,
// which writes to every account) keeps each conversation's newest
// perConversation lines and no bound in all, so what it sends to others never
// pushes out what it sent one reader; what it keeps grows with the number of
// its readers, the accounts, never with the volume to any one of them.
//
// Every line is found through indexes (by conversation, by sender, by n):
// keeping one costs the same however much is kept. Used under the relay's
// lock, with the accounts already read from the lines.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sample {

class RelayHistory {
public:
    struct Bounds {
        size_t perConversation;
        size_t perSender;
    };
    // A long talk of a few weeks in one conversation; what one busy account
    // says to everyone it talks with.
    static constexpr Bounds kBounds{1000, 5000};

    struct Line {
        int64_t n = 0;
        std::string from, to;
    };

    explicit RelayHistory(Bounds bounds = kBounds);

    const Bounds& bounds() const { return bounds_; }
    // That sender's lines are bounded by conversation alone.
    void boundPerReader(const std::string& sender) { perReader_.insert(sender); }
    // A line kept under n, larger than any kept before. Answers the lines
    // that make way for it, oldest first.
    std::vector<Line> add(int64_t n, const std::string& from, const std::string& to);
    // As it was before add(n) answered `madeWay`: its write was refused.
    void undo(int64_t n, const std::vector<Line>& madeWay);
    void clear();

    size_t size() const { return lines_.size(); }
    size_t inConversation(const std::string& a, const std::string& b) const;
    size_t sentBy(const std::string& account) const;

private:
    using Pair = std::pair<std::string, std::string>;
    static Pair pairOf(const std::string& a, const std::string& b) { return a < b ? Pair{a, b} : Pair{b, a}; }
    void insert(const Line& line);
    void erase(int64_t n);

    Bounds bounds_;
    std::map<int64_t, Line> lines_;
    std::map<Pair, std::set<int64_t>> conversations_;
    std::map<std::string, std::set<int64_t>> senders_;
    std::set<std::string> perReader_;
};

}  // namespace sample
