#pragma once
// Regular expressions through ICU, with the platform's syntax and UTF-16 ranges.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Text.h"

namespace plat {

// Compiled once; copies share the compiled pattern. A bad pattern gives an
// invalid Regex that matches nothing. Ranges count UTF-16 units.
class Regex {
public:
    Regex() = default;
    explicit Regex(std::string_view pattern, bool caseInsensitive = false);

    bool valid() const { return impl_ != nullptr; }
    const std::string& pattern() const { return pattern_; }

    // The whole text matches (what a "SELF MATCHES" predicate checks).
    bool matches(std::string_view text) const;
    // A match anywhere in the text.
    bool search(std::string_view text) const;
    std::optional<Range> firstMatch(std::string_view text) const;
    std::vector<Range> allMatches(std::string_view text) const;
    // The first match and its capture groups: [0] is the whole match, an
    // unmatched group is "". Empty when nothing matches.
    std::vector<std::string> firstMatchGroups(std::string_view text) const;
    // Replaces every match; "$1" in the template refers to a group, "\$" is a
    // literal dollar. An invalid regex or template returns the text unchanged.
    std::string replaceAll(std::string_view text, std::string_view replacementTemplate) const;

    struct Impl;

private:
    std::string pattern_;
    std::shared_ptr<const Impl> impl_;
};

// Whole-text match, for rules such as "[A-Za-z0-9_.]{6,18}". Compiled
// patterns are cached.
bool matchesWhole(std::string_view pattern, std::string_view text);

}  // namespace plat
