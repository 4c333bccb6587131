#pragma once
// Emoticon codes of chat texts: the 35 common emoji travel as bracketed codes
// ("[):]" for U+1F60A) and turn back into emoji for display; the 155 faces of
// the face table "f_static.plist" ("[骷髅]" -> "f_static_78@2x.png") stay
// codes and are drawn as pictures.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

// One pair of the code table: an emoji and its common code.
struct EmojiCode {
    const char* emoji;
    const char* code;
};
// The 36 pairs; rows 1 to 35 go both ways, row 36 only from code to emoji.
extern const std::array<EmojiCode, 36> EmojiCodeTable;
inline constexpr std::size_t kEmojiCodesBothWays = 35;

class ConvertToCommonEmoticonsHelper {
public:
    // Every emoji of rows 1 to 35 replaced by its code.
    static std::string convertToCommonEmoticons(const std::string& text);
    // Every code of rows 1 to 36 replaced by its emoji; "" for anything that
    // is not a non-empty text.
    static std::string convertToSystemEmoticons(const plat::Value& text);
    static std::string convertToSystemEmoticons(const std::string& text);
};

// The emoji of the rows that go both ways (1 to 35), in row order.
std::vector<std::string> commonEmoticonEmoji();

// The face table resource.
class FaceTable {
public:
    static const FaceTable& shared();
    // Every code (the table's keys), in the table's order.
    const std::vector<std::string>& faces() const { return codes_; }
    bool isFace(const std::string& code) const;
    // The code whose file is "f_static_<n>@2x.png"; "" when none.
    std::string codeForFace(int n) const;
    // The picture name "f_static_<n>" of a code; "" when none.
    std::string imageNameForCode(const std::string& code) const;
    static constexpr int kCount = 155;

private:
    FaceTable();
    std::vector<std::string> codes_, files_;
};

// The face codes inside a text ("[" CJK/Latin/digits "]"), with their UTF-8 byte spans.
struct FaceCodeSpan {
    size_t begin, length;
    std::string code;
};
std::vector<FaceCodeSpan> findFaceCodes(const std::string& text);
