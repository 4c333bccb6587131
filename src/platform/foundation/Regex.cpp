/*
 * Wraps the pattern and matcher calls of the ICU table in owning objects. A Regex shares one
 * compiled pattern; each query makes a matcher over its text converted to UTF-16 and frees it on
 * return, so no matching position is carried from one query to the next. Without the table, or
 * with a bad pattern, impl_ stays null and queries fall back to no match or to the unchanged text.
 */
#include "platform/foundation/Regex.h"

#include <mutex>
#include <unordered_map>

#include "platform/foundation/IcuModule.h"

namespace plat {

// The compiled pattern, in the ICU module; shared by copies and threads.
struct Regex::Impl {
    const GuideIcuTable* t = nullptr;
    void* pattern = nullptr;
    ~Impl() {
        if (pattern) t->regexFree(pattern);
    }
};

namespace {

// A matcher over its own copy of the text; null for an invalid regex.
struct Matcher {
    const GuideIcuTable* t = nullptr;
    void* m = nullptr;
    // impl is borrowed, so the Regex being queried must outlive the matcher. With a null impl, m
    // stays null and the destructor has nothing to free.
    Matcher(const Regex::Impl* impl, std::string_view text) {
        if (!impl) return;
        const std::u16string input = toUtf16(text);
        t = impl->t;
        m = t->matcherCreate(impl->pattern, input.data(), int32_t(input.size()));
    }
    ~Matcher() {
        if (m) t->matcherFree(m);
    }
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;
    explicit operator bool() const { return m != nullptr; }
};

}  // namespace

Regex::Regex(std::string_view pattern, bool caseInsensitive) : pattern_(pattern) {
    const GuideIcuTable* t = icu();
    if (!t) return;
    const std::u16string p = toUtf16(pattern);
    void* compiled = t->regexCompile(p.data(), int32_t(p.size()), caseInsensitive);
    if (!compiled) return;
    auto impl = std::make_shared<Impl>();
    impl->t = t;
    impl->pattern = compiled;
    impl_ = std::move(impl);
}

bool Regex::matches(std::string_view text) const {
    Matcher m(impl_.get(), text);
    return m && m.t->matcherMatches(m.m);
}

bool Regex::search(std::string_view text) const { return firstMatch(text).has_value(); }

std::optional<Range> Regex::firstMatch(std::string_view text) const {
    Matcher m(impl_.get(), text);
    int32_t s = 0, e = 0;
    if (!m || !m.t->matcherFind(m.m, &s, &e)) return std::nullopt;
    // The matcher reports start and end, while a Range holds start and length: 3 and 7 become {3,
    // 4}.
    return Range{size_t(s), size_t(e - s)};
}

std::vector<Range> Regex::allMatches(std::string_view text) const {
    std::vector<Range> out;
    Matcher m(impl_.get(), text);
    if (!m) return out;
    int32_t s = 0, e = 0;
    while (m.t->matcherFind(m.m, &s, &e)) out.push_back({size_t(s), size_t(e - s)});
    return out;
}

std::vector<std::string> Regex::firstMatchGroups(std::string_view text) const {
    std::vector<std::string> out;
    Matcher m(impl_.get(), text);
    int32_t s = 0, e = 0;
    if (!m || !m.t->matcherFind(m.m, &s, &e)) return out;
    const int32_t groups = m.t->matcherGroupCount(m.m);
    // Group 0, the whole match, is not part of the count, so two capture groups give three
    // strings.
    for (int32_t g = 0; g <= groups; ++g) {
        std::u16string part;
        out.push_back(m.t->matcherGroup(m.m, g, appendUtf16Sink, &part) ? fromUtf16(part) : std::string());
    }
    return out;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacementTemplate) const {
    Matcher m(impl_.get(), text);
    if (!m) return std::string(text);
    const std::u16string replacement = toUtf16(replacementTemplate);
    std::u16string out;
    if (!m.t->matcherReplaceAll(m.m, replacement.data(), int32_t(replacement.size()), appendUtf16Sink, &out))
        return std::string(text);
    return fromUtf16(out);
}

bool matchesWhole(std::string_view pattern, std::string_view text) {
    static std::mutex mu;
    static std::unordered_map<std::string, Regex> compiled;
    Regex re;
    {
        std::lock_guard<std::mutex> lock(mu);
        auto it = compiled.find(std::string(pattern));
        if (it == compiled.end()) {
            // The cache is emptied whole at 128 patterns, before the insert, so the new entry
            // survives. Patterns that failed to compile are cached too.
            if (compiled.size() >= 128) compiled.clear();
            it = compiled.emplace(std::string(pattern), Regex(pattern)).first;
        }
        // The copy shares the compiled pattern, so it outlives a clear() by another thread, and
        // the match can run outside the lock.
        re = it->second;
    }
    return re.matches(text);
}

}  // namespace plat
