/*
 * Builds the emoji list as UTF-8 strings: the common set first, then a fixed run of extra code
 * points encoded here.
 */
#include "chat/Emoji.h"

#include <utility>

#include "chat/ChatEmoticons.h"

std::string Emoji::emojiWithCode(int code) {
    // Outside this range the result is an empty string; inside it the lead byte is 0xF0.
    if (code < 0x10000 || code > 0x3FFFF) return {};
    std::string s(4, '\0');
    // For example, 0x1F602 becomes F0 9F 98 82.
    s[0] = static_cast<char>(0xF0 | (code >> 18));
    s[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    s[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    s[3] = static_cast<char>(0x80 | (code & 0x3F));
    return s;
}

std::vector<std::string> Emoji::allEmoji() { return EmojiEmoticons::allEmoticons(); }

std::vector<std::string> EmojiEmoticons::allEmoticons() {
    std::vector<std::string> out = commonEmoticonEmoji();
    // The list was made with these two the other way round.
    if (out.size() > 30) std::swap(out[29], out[30]);
    static const int kMore[] = {0x1F602, 0x1F604, 0x1F613, 0x1F614, 0x1F618, 0x1F61C, 0x1F61D, 0x1F620,
                                0x1F622, 0x1F623, 0x1F628, 0x1F62A, 0x1F630, 0x1F632, 0x1F645, 0x1F646,
                                0x1F647, 0x1F64C, 0x1F6A5, 0x1F6A7, 0x1F6B2, 0x1F6B6, 0x1F302};
    // Appended after the swap, so its indexes count within the common set alone.
    for (int c : kMore) out.push_back(emojiWithCode(c));
    return out;
}
