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

// The text being masked: typed pieces and the masks put in. A word is looked
// for in the typed pieces only, so a word of stars never multiplies the masks.
struct Masked {
    std::vector<std::pair<std::string, bool>> pieces;  // text, is a mask

    void maskEvery(const std::string& word) {
        std::vector<std::pair<std::string, bool>> out;
        for (auto& [piece, isMask] : pieces) {
            if (isMask) {
                out.emplace_back(std::move(piece), true);
                continue;
            }
            size_t at = 0;
            for (size_t hit = piece.find(word); hit != std::string::npos; hit = piece.find(word, at)) {
                if (hit > at) out.emplace_back(piece.substr(at, hit - at), false);
                out.emplace_back(kMask, true);
                at = hit + word.size();
            }
            if (at < piece.size()) out.emplace_back(piece.substr(at), false);
        }
        pieces = std::move(out);
    }
    std::string text() const {
        std::string s;
        for (const auto& p : pieces) s += p.first;
        return s;
    }
};

Result shield(const std::string& text, const Value& record) {
    Result result{text, std::nullopt, false};
    const Value& keys = record["keyWord"];
    if (!keys.isArray() || keys.count() == 0 || text.empty()) return result;
    auto list = words(text);
    Masked masked{{{text, false}}};
    std::optional<size_t> last;
    for (size_t k = 0; k < keys.count(); ++k) {
        if (!keys[k].isString() || keys[k].stringValue().empty()) continue;
        Regex re(keys[k].stringValue());
        if (!re.valid()) continue;  // a pattern that cannot be made matches nothing
        for (size_t w = 0; w < list.size(); ++w) {
            // An empty word (or a match of nothing) would mask everywhere.
            if (list[w].length == 0) continue;
            const std::string word = text.substr(list[w].begin, list[w].length);
            if (hasNonEmptyMatch(re, word)) {
                // Every occurrence, also inside longer words.
                masked.maskEvery(word);
                last = k;
            }
        }
    }
    if (!last) return result;
    result.text = masked.text();
    result.masked = true;
    const Value& notes = record["markWord"];
    if (*last < notes.count() && notes[*last].isString()) result.note = notes[*last].stringValue();
    return result;
}

}  // namespace keywordshield
