#pragma once
// Emoji utilities: a character from its code point, the emoji offered as
// emoticons, and the faces and gestures of U+1F600..U+1F640 and
// U+1F645..U+1F64F by their character names.

#include <string>
#include <vector>

class Emoji {
public:
    // The one-character text of a code point from U+10000 to U+3FFFF; ""
    // outside that range, which has no four-byte form of this shape.
    static std::string emojiWithCode(int code);
    // A new list holding the emoticons.
    static std::vector<std::string> allEmoji();

#define GUIDEAPP_EMOJI(name, code) \
    static std::string name() { return emojiWithCode(code); }
#include "chat/EmojiNames.inc"
#undef GUIDEAPP_EMOJI
};

class EmojiEmoticons : public Emoji {
public:
    // The 35 common emoji of the chat's code table (its rows 30 and 31 in
    // the other order), then 23 more: 58 in all.
    static std::vector<std::string> allEmoticons();
};
