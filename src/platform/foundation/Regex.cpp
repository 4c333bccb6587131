#include "platform/foundation/Regex.h"

#include <mutex>
#include <unordered_map>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace plat {

namespace {
// Through our own UTF-16 conversion, so invalid UTF-8 reads as U+FFFD here too.
icu::UnicodeString toIcu(std::string_view utf8) {
    const std::u16string u = toUtf16(utf8);
    return icu::UnicodeString(u.data(), int32_t(u.size()));
}
std::string fromIcu(const icu::UnicodeString& s) {
    return fromUtf16(std::u16string_view(s.getBuffer(), size_t(s.length())));
}
}  // namespace


struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// A matcher over `input`, which must outlive it.
std::unique_ptr<icu::RegexMatcher> matcherFor(const Regex::Impl* impl, const icu::UnicodeString& input) {
    if (!impl) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(impl->pattern->matcher(input, status));
    if (U_FAILURE(status)) return nullptr;
    return m;
}

}  // namespace

Regex::Regex(std::string_view pattern, bool caseInsensitive) : pattern_(pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError perr;
    std::unique_ptr<icu::RegexPattern> p(
        icu::RegexPattern::compile(toIcu(pattern), caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, perr, status));
    if (U_FAILURE(status) || !p) return;
    auto impl = std::make_shared<Impl>();
    impl->pattern = std::move(p);
    impl_ = std::move(impl);
}

bool Regex::matches(std::string_view text) const {
    const icu::UnicodeString input = toIcu(text);
    auto m = matcherFor(impl_.get(), input);
    if (!m) return false;
    UErrorCode status = U_ZERO_ERROR;
    const bool ok = m->matches(status);
    return U_SUCCESS(status) && ok;
}

bool Regex::search(std::string_view text) const { return firstMatch(text).has_value(); }

std::optional<Range> Regex::firstMatch(std::string_view text) const {
    const icu::UnicodeString input = toIcu(text);
    auto m = matcherFor(impl_.get(), input);
    if (!m || !m->find()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t s = m->start(status), e = m->end(status);
    if (U_FAILURE(status)) return std::nullopt;
    return Range{size_t(s), size_t(e - s)};
}

std::vector<Range> Regex::allMatches(std::string_view text) const {
    std::vector<Range> out;
    const icu::UnicodeString input = toIcu(text);
    auto m = matcherFor(impl_.get(), input);
    if (!m) return out;
    while (m->find()) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t s = m->start(status), e = m->end(status);
        if (U_FAILURE(status)) break;
        out.push_back({size_t(s), size_t(e - s)});
    }
    return out;
}

std::vector<std::string> Regex::firstMatchGroups(std::string_view text) const {
    std::vector<std::string> out;
    const icu::UnicodeString input = toIcu(text);
    auto m = matcherFor(impl_.get(), input);
    if (!m || !m->find()) return out;
    for (int32_t g = 0; g <= m->groupCount(); ++g) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString part = m->group(g, status);
        out.push_back(U_SUCCESS(status) ? fromIcu(part) : std::string());
    }
    return out;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacementTemplate) const {
    const icu::UnicodeString input = toIcu(text);
    auto m = matcherFor(impl_.get(), input);
    if (!m) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString out = m->replaceAll(toIcu(replacementTemplate), status);
    if (U_FAILURE(status)) return std::string(text);
    return fromIcu(out);
}

bool matchesWhole(std::string_view pattern, std::string_view text) {
    static std::mutex mu;
    static std::unordered_map<std::string, Regex> compiled;
    Regex re;
    {
        std::lock_guard<std::mutex> lock(mu);
        auto it = compiled.find(std::string(pattern));
        if (it == compiled.end()) {
            if (compiled.size() >= 128) compiled.clear();
            it = compiled.emplace(std::string(pattern), Regex(pattern)).first;
        }
        re = it->second;
    }
    return re.matches(text);
}

}  // namespace plat
