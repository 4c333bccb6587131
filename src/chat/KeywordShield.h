#pragma once
// Keyword shielding of typed chat text. The server's list ("keyWord": regular
// expressions, "markWord": their notes) is read from the cached static
// properties. The text is cut into words at " ", ",", ".", "，" and "。"; a
// word in which a keyword finds a non-empty match is masked as a whole with
// "********" wherever it occurs in the text, inside longer words too (an
// empty word masks nothing). The note shown is that of the matching keyword
// that stands last in the list.

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace keywordshield {

inline constexpr const char* kMask = "********";
inline constexpr const char* kPropertyKey = "static_properties_IM_SHIELDKEYWORD";

// From the whole cached answer text of the static properties: the record, an
// empty object when there is none (masks nothing), or nullopt when the
// shielding entry's value is not JSON (send unchanged).
std::optional<plat::Value> recordFromCache(const std::string& cachedAnswer);

struct Result {
    std::string text;
    std::optional<std::string> note;  // when something was masked and a note exists
    bool masked = false;
};
Result shield(const std::string& text, const plat::Value& record);

}  // namespace keywordshield
