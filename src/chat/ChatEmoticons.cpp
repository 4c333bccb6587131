/*
 * Rewrites chat text between emoji and bracketed codes, and looks up the bracketed faces that are
 * drawn as pictures. The emoji half runs one replacement pass over the string for each row of
 * EmojiCodeTable. The face half loads its table once, on the first FaceTable::shared() call, into
 * two parallel vectors that later lookups scan in order. findFaceCodes judges only the shape of a
 * code, so whether a span is a known face is left to isFace or imageNameForCode.
 */
#include "chat/ChatEmoticons.h"

#include <fstream>
#include <iterator>
#include <regex>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"

const std::array<EmojiCode, 36> EmojiCodeTable = {{
    {"\U0001F60A", "[):]"},   {"\U0001F603", "[:D]"},   {"\U0001F609", "[;)]"},   {"\U0001F62E", "[:-o]"},
    {"\U0001F60B", "[:p]"},   {"\U0001F60E", "[(H)]"},  {"\U0001F621", "[:@]"},   {"\U0001F616", "[:s]"},
    {"\U0001F633", "[:$]"},   {"\U0001F61E", "[:(]"},   {"\U0001F62D", "[:'(]"},  {"\U0001F610", "[:|]"},
    {"\U0001F607", "[(a)]"},  {"\U0001F62C", "[8o|]"},  {"\U0001F606", "[8-|]"},  {"\U0001F631", "[+o(]"},
    {"\U0001F385", "[<o)]"},  {"\U0001F634", "[|-)]"},  {"\U0001F615", "[*-)]"},  {"\U0001F637", "[:-#]"},
    {"\U0001F62F", "[:-*]"},  {"\U0001F60F", "[^o)]"},  {"\U0001F611", "[8-)]"},  {"\U0001F496", "[(|)]"},
    {"\U0001F494", "[(u)]"},  {"\U0001F319", "[(S)]"},  {"\U0001F31F", "[(*)]"},  {"\U0001F31E", "[(#)]"},
    {"\U0001F308", "[(R)]"},  {"\U0001F61A", "[(})]"},  {"\U0001F60D", "[({)]"},  {"\U0001F48B", "[(k)]"},
    {"\U0001F339", "[(F)]"},  {"\U0001F342", "[(W)]"},  {"\U0001F44D", "[(D)]"},  {"\U0001F47F", "[(恶魔)]"},
}};

namespace {

// An empty `from` returns early because find would match it without end. The search resumes after
// the inserted text, so a replacement is not scanned again in the same pass.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    size_t at = 0;
    while ((at = s.find(from, at)) != std::string::npos) {
        s.replace(at, from.size(), to);
        at += to.size();
    }
}

}  // namespace

std::string ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(const std::string& text) {
    std::string s = text;
    for (size_t i = 0; i < kEmojiCodesBothWays; ++i) replaceAll(s, EmojiCodeTable[i].emoji, EmojiCodeTable[i].code);
    return s;
}

std::string ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(const std::string& text) {
    std::string s = text;
    // No code contains another, as each has a single "[" at its start and a single "]" at its end,
    // so the row order does not affect the result here.
    for (const auto& r : EmojiCodeTable) replaceAll(s, r.code, r.emoji);
    return s;
}

std::vector<std::string> commonEmoticonEmoji() {
    std::vector<std::string> out;
    for (size_t i = 0; i < kEmojiCodesBothWays; ++i) out.push_back(EmojiCodeTable[i].emoji);
    return out;
}

std::string ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(const plat::Value& text) {
    if (!text.isString() || text.stringValue().empty()) return {};
    return convertToSystemEmoticons(text.stringValue());
}

// ---------------------------------------------------------------- face table

const FaceTable& FaceTable::shared() {
    static FaceTable t;
    return t;
}

// codes_[i] and files_[i] come from the same match, so the vectors must stay the same length. A
// file that cannot be read leaves xml empty and both vectors empty, and the lookups then answer
// false or "".
FaceTable::FaceTable() {
    // A plain XML property list: one dict of <key>code</key><string>file</string>.
    std::string path = plat::Bundle::main().pathForResource("f_static", "plist");
    std::ifstream in(path, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(in)), {});
    static const std::regex pair("<key>([^<]*)</key>\\s*<string>([^<]*)</string>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), pair); it != std::sregex_iterator(); ++it) {
        codes_.push_back((*it)[1].str());
        files_.push_back((*it)[2].str());
    }
}

bool FaceTable::isFace(const std::string& code) const {
    for (const auto& c : codes_)
        if (c == code) return true;
    return false;
}

std::string FaceTable::codeForFace(int n) const {
    std::string file = "f_static_" + std::to_string(n) + "@2x.png";
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i] == file) return codes_[i];
    return {};
}

std::string FaceTable::imageNameForCode(const std::string& code) const {
    for (size_t i = 0; i < codes_.size(); ++i)
        if (codes_[i] == code) {
            const std::string& f = files_[i];
            auto at = f.find("@2x.png");
            return at == std::string::npos ? f : f.substr(0, at);
        }
    return {};
}

std::vector<FaceCodeSpan> findFaceCodes(const std::string& text) {
    static const plat::Regex pattern("\\[[a-zA-Z0-9\\u4e00-\\u9fa5]+\\]");
    std::vector<FaceCodeSpan> out;
    // The regex reports UTF-16 units while spans are UTF-8 bytes, so the prefix and the code are
    // re-encoded and measured. In "你好[微笑]" the match is at unit 2, length 4, and the span becomes
    // begin 6, length 8.
    auto u16 = plat::toUtf16(text);
    for (const auto& r : pattern.allMatches(text)) {
        std::string before = plat::fromUtf16(std::u16string_view(u16).substr(0, r.location));
        std::string code = plat::fromUtf16(std::u16string_view(u16).substr(r.location, r.length));
        out.push_back({before.size(), code.size(), code});
    }
    return out;
}
