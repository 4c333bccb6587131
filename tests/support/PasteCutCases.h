#pragma once
// Pasted texts and what a 500-unit comment keeps of them: a surrogate pair is
// never split at the limit. The mall review and the trip rating share the rule.
#include <string>
#include <vector>

namespace testsupport {

struct PasteCutCase {
    const char* name;
    std::string pasted;
    std::string kept;
};

inline std::vector<PasteCutCase> fiveHundredUnitPasteCases() {
    const std::string face = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units
    return {
        {"600 characters", std::string(600, 'a'), std::string(500, 'a')},
        {"a pair across the limit", std::string(499, 'b') + face + "cc", std::string(499, 'b')},
        {"a pair ending at the limit", std::string(498, 'd') + face + "e", std::string(498, 'd') + face},
    };
}

}  // namespace testsupport
