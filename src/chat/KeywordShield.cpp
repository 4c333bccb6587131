#include "chat/KeywordShield.h"

#include <vector>

#include "platform/foundation/Regex.h"

using namespace plat;

namespace keywordshield {

std::optional<Value> recordFromCache(const std::string& cachedAnswer) {
    auto answer = Value::parse(cachedAnswer);
    if (!answer) return Value::object();
    for (const auto& row : (*answer)["respBody"].items()) {
        if (row["pkey"].stringValue() != kPropertyKey) continue;
        auto record = Value::parse(row["pvalue"].stringValue());
        if (!record) return std::nullopt;
        return *record;
    }
    return Value::object();
}

namespace {

struct Word {
    size_t begin, length;
};

// Separators are whole UTF-8 sequences, so no cut falls inside a character.
std::vector<Word> words(const std::string& text) {
    static const char* const kSeparators[] = {" ", ",", ".", "，", "。"};
    std::vector<Word> out;
    size_t start = 0, i = 0;
    while (i < text.size()) {
        size_t sepLen = 0;
        for (const char* s : kSeparators) {
            size_t n = std::char_traits<char>::length(s);
            if (text.compare(i, n, s) == 0) {
                sepLen = n;
                break;
            }
        }
        if (sepLen) {
            out.push_back({start, i - start});
            i += sepLen;
            start = i;
        } else {
            ++i;
        }
    }
    out.push_back({start, text.size() - start});
    return out;
}

bool hasNonEmptyMatch(const Regex& re, const std::string& word) {
    for (const auto& r : re.allMatches(word))
        if (r.length > 0) return true;
    return false;
}

}  // namespace

Result shield(const std::string& text, const Value& record) {
    Result result{text, std::nullopt, false};
    const Value& keys = record["keyWord"];
    if (!keys.isArray() || keys.count() == 0 || text.empty()) return result;
    auto list = words(text);
    std::vector<bool> hit(list.size(), false);
    std::optional<size_t> last;
    for (size_t k = 0; k < keys.count(); ++k) {
        if (!keys[k].isString() || keys[k].stringValue().empty()) continue;
        Regex re(keys[k].stringValue());
        if (!re.valid()) continue;  // a pattern that cannot be made matches nothing
        for (size_t w = 0; w < list.size(); ++w) {
            if (list[w].length == 0) continue;
            if (hasNonEmptyMatch(re, text.substr(list[w].begin, list[w].length))) {
                hit[w] = true;
                last = k;
            }
        }
    }
    if (!last) return result;
    std::string out;
    size_t at = 0;
    for (size_t w = 0; w < list.size(); ++w) {
        if (!hit[w]) continue;
        out.append(text, at, list[w].begin - at);
        out += kMask;
        at = list[w].begin + list[w].length;
    }
    out.append(text, at, std::string::npos);
    result.text = out;
    result.masked = true;
    const Value& notes = record["markWord"];
    if (*last < notes.count() && notes[*last].isString()) result.note = notes[*last].stringValue();
    return result;
}

}  // namespace keywordshield
