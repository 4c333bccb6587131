/*
 * Handles text that is stored as UTF-8 but addressed in UTF-16 units, and fills in printf-style
 * templates. The conversions, the position functions and trimming walk the bytes through
 * decodeOne, which turns ill-formed input into U+FFFD, while searching, splitting and replacing
 * compare raw bytes. formatImpl parses one directive at a time into a Directive, has an arg
 * function coerce the argument to the type the conversion needs, and hands the result to
 * appendPadded or appendPrintf. No function keeps state between calls.
 */
#include "platform/foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "platform/foundation/Value.h"

namespace plat {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at s[i] and moves i past it. An invalid sequence
// yields U+FFFD and consumes its maximal ill-formed prefix (at least one
// byte), the usual Unicode practice, so decoding always makes progress.
char32_t decodeOne(std::string_view s, size_t& i) {
    // The caller must make sure that i is inside s; there is no check for an empty rest.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int need = 0;
    char32_t cp = 0;
    // lo and hi bound only the next continuation byte. Narrowing them for the first one rejects
    // overlong forms after E0 and F0, surrogates after ED, and values above U+10FFFF after F4.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        cp = c & 0x1F;
    } else if (c == 0xE0) {
        need = 2;
        cp = c & 0x0F;
        lo = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        need = 2;
        cp = c & 0x0F;
    } else if (c == 0xED) {  // excludes encoded surrogates
        need = 2;
        cp = c & 0x0F;
        hi = 0x9F;
    } else if (c == 0xF0) {
        need = 3;
        cp = c & 0x07;
        lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
        need = 3;
        cp = c & 0x07;
    } else if (c == 0xF4) {
        need = 3;
        cp = c & 0x07;
        hi = 0x8F;
    } else {
        // Stray continuation bytes, C0, C1 and F5 to FF cannot start a sequence, so just this one
        // byte is used up.
        ++i;
        return kReplacement;
    }
    ++i;
    for (int k = 0; k < need; ++k) {
        if (i >= s.size()) return kReplacement;
        const auto b = static_cast<unsigned char>(s[i]);
        // The byte that does not fit is left unread, because it may start the next character: E2
        // 41 gives U+FFFD and then "A".
        if (b < lo || b > hi) return kReplacement;
        // From the second continuation byte on, the full range applies again.
        lo = 0x80;
        hi = 0xBF;
        // Each continuation byte adds six bits: for E2 82 AC, cp goes from 0x02 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
        ++i;
    }
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    // Surrogates and values past U+10FFFF have no UTF-8 form. Replacing them here keeps the
    // appended bytes well-formed for any cp.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

size_t unitsOf(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

// Byte offset of UTF-16 position `unit`, clamped to the end; a position inside
// a surrogate pair moves before the pair.
size_t byteOffsetOfUnit(std::string_view s, size_t unit) {
    size_t i = 0, u = 0;
    while (i < s.size()) {
        size_t next = i;
        const char32_t cp = decodeOne(s, next);
        const size_t n = unitsOf(cp);
        // In "a", U+1F600, "b", unit 2 falls inside the pair: u is 1 and 1 + 2 > 2, so the pair's
        // own offset, byte 1, is returned. Unit 3 gives byte 5, the "b".
        if (u + n > unit) return i;
        u += n;
        i = next;
    }
    return i;
}

bool isNewlineOrSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x85;
}

// Spaces within a line only; line breaks are judged elsewhere. The range stops at U+200A, so the
// zero-width space U+200B is not trimmed.
bool isBlankChar(char32_t c) {
    return c == 0x20 || c == 0x09 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isWhitespaceOrNewline(char32_t c) { return isBlankChar(c) || isNewlineOrSpace(c) || c == 0x2028 || c == 0x2029; }

template <class Pred>
std::string trimWith(std::string_view text, Pred isSpace) {
    // first == text.size() stands for "nothing kept yet"; a real offset is always smaller, so the
    // two cannot be confused.
    size_t first = text.size(), last = 0;  // byte range of the kept part
    size_t i = 0;
    while (i < text.size()) {
        const size_t at = i;
        const char32_t cp = decodeOne(text, i);
        if (!isSpace(cp)) {
            if (first == text.size()) first = at;
            // i is already past the character, so last is an exclusive end. " a b " ends with
            // first 1 and last 4, which keeps the inner space.
            last = i;
        }
    }
    if (first == text.size()) return {};
    // Ill-formed bytes decode to U+FFFD, which is no space, so they are kept by the loop and
    // replaced here.
    return sanitizeUtf8(text.substr(first, last - first));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// ---- UTF-8 / UTF-16 ----

std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: one to three bytes give one unit, and four bytes give two.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = decodeOne(utf8, i);
        if (cp >= 0x10000) {
            // U+1F600 leaves v = 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten,
            // 0x200, give DE00.
            const char32_t v = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string fromUtf16(std::u16string_view utf16) {
    std::string out;
    // A single unit needs at most three bytes; a surrogate pair needs four for its two units.
    out.reserve(utf16.size() * 3);
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t c = utf16[i];
        // The bound on i + 1 comes before the read of the next unit, so a high surrogate at the
        // very end counts as a lone one.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, c);  // a lone surrogate becomes U+FFFD there
        }
    }
    return out;
}

bool isValidUtf8(std::string_view utf8) {
    size_t i = 0;
    while (i < utf8.size()) {
        const size_t at = i;
        // The length alone does not settle it: a cut-off F0 9F 98 also uses up three bytes, so the
        // bytes are compared as well.
        if (decodeOne(utf8, i) == kReplacement) {
            // A genuine U+FFFD is three bytes EF BF BD.
            if (i - at != 3 || utf8.substr(at, 3) != "\xEF\xBF\xBD") return false;
        }
    }
    return true;
}

std::string sanitizeUtf8(std::string_view utf8) {
    // Well-formed text is copied as it is; only other text is decoded and written again, where one
    // bad byte can grow to the three bytes of U+FFFD.
    if (isValidUtf8(utf8)) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size() + 8);
    size_t i = 0;
    while (i < utf8.size()) appendUtf8(out, decodeOne(utf8, i));
    return out;
}

size_t utf16Length(std::string_view utf8) {
    size_t n = 0, i = 0;
    while (i < utf8.size()) n += unitsOf(decodeOne(utf8, i));
    return n;
}

// Both ends are moved back out of a surrogate pair, so a pair is kept or dropped whole. In "a",
// U+1F600, "b", location 1 with length 1 gives "", while location 2 with length 1 gives the whole
// emoji.
std::string utf16Substring(std::string_view text, size_t location, size_t length) {
    const size_t b0 = byteOffsetOfUnit(text, location);
    // The comparison is arranged so that it cannot overflow itself. A sum that would wrap becomes
    // the maximum, which byteOffsetOfUnit clamps to the end of the text.
    const size_t end = length > std::numeric_limits<size_t>::max() - location ? std::numeric_limits<size_t>::max()
                                                                               : location + length;
    const size_t b1 = std::max(b0, byteOffsetOfUnit(text, end));
    return sanitizeUtf8(text.substr(b0, b1 - b0));
}

std::string utf16SubstringFrom(std::string_view text, size_t location) {
    return sanitizeUtf8(text.substr(byteOffsetOfUnit(text, location)));
}

std::string utf16Replace(std::string_view text, Range range, std::string_view replacement) {
    // A location past the end is clamped, so the replacement is then appended.
    const size_t b0 = byteOffsetOfUnit(text, range.location);
    const size_t end = range.length > std::numeric_limits<size_t>::max() - range.location
                           ? std::numeric_limits<size_t>::max()
                           : range.end();
    const size_t b1 = std::max(b0, byteOffsetOfUnit(text, end));
    std::string out;
    out.reserve(text.size() + replacement.size());
    out.append(text.substr(0, b0));
    out.append(replacement);
    out.append(text.substr(b1));
    // Cleaning comes after the joining, so ill-formed bytes from the text and from the replacement
    // alike become U+FFFD.
    return sanitizeUtf8(out);
}

// A limit that falls inside a surrogate pair drops the pair, so the result can be one unit shorter
// than limit.
std::string truncateUtf16(std::string_view text, size_t limit) { return utf16Substring(text, 0, limit); }

Range rangeOf(std::string_view text, std::string_view needle) {
    if (needle.empty()) return {kNotFound, 0};
    const size_t at = text.find(needle);
    if (at == std::string_view::npos) return {kNotFound, 0};
    // find works in bytes, so the offset is converted by measuring the text before the match: in
    // "é1" the "1" is at byte 2 but at unit 1.
    return {utf16Length(text.substr(0, at)), utf16Length(needle)};
}

// ---- Everyday string operations ----

std::string trim(std::string_view text) { return trimWith(text, isWhitespaceOrNewline); }

// A line break stops the trimming: "\n a " keeps its start and becomes "\n a".
std::string trimWhitespace(std::string_view text) { return trimWith(text, isBlankChar); }

bool isBlank(std::string_view text) { return trim(text).empty(); }

// The result has at least one element. Adjacent, leading and trailing separators give empty
// strings: "a,,b" becomes "a", "", "b", and an empty text becomes one "".
std::vector<std::string> componentsSeparatedBy(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    // An empty separator would be found at start again and again without moving on.
    if (separator.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out.append(separator);
        out.append(parts[i]);
    }
    return out;
}

// substr clamps to the text, so a text shorter than the prefix compares unequal with no separate
// size check.
bool hasPrefix(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool hasSuffix(std::string_view text, std::string_view suffix) {
    // The size check has to come first: the subtraction would wrap for a shorter text, and substr
    // would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// An empty needle counts as contained in any text, whereas rangeOf reports it as not found.
bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    while (true) {
        const size_t at = text.find(from, start);
        if (at == std::string_view::npos) break;
        out.append(text.substr(start, at - start));
        out.append(to);
        // The search resumes behind the match in the source, so inserted text is not searched
        // again. Replacing "aa" with "b" in "aaa" gives "ba".
        start = at + from.size();
    }
    out.append(text.substr(start));
    return out;
}

// Only A to Z are folded. Bytes of non-ASCII letters must be identical, so "É" and "é" differ.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    // The bytes of a multi-byte UTF-8 character lie outside the ASCII range, so this loop leaves
    // them alone.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string toUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// ---- Percent-encoding ----

namespace {
const char* kHexDigits = "0123456789ABCDEF";
// Writes exactly three characters and returns the position behind them; the caller provides the
// room. c is unsigned so that both halves index 0 to 15: 0xE9 gives "%E9".
char* putEscaped(char* o, unsigned char c) {
    *o++ = '%';
    *o++ = kHexDigits[c >> 4];
    *o++ = kHexDigits[c & 0x0F];
    return o;
}
}  // namespace

// Both encoders write through a pointer into room for the worst case, then
// cut: every form a request sends goes through here.
void appendPercentEncoded(std::string& out, std::string_view text, bool spaceAsPlus) {
    // Existing content is kept and writing starts behind it. text must not point into out, since
    // the resize may move the storage.
    const size_t from = out.size();
    out.resize(from + text.size() * 3);
    char* o = out.data() + from;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            *o++ = ch;
        } else if (c == ' ' && spaceAsPlus) {
            *o++ = '+';
        } else {
            o = putEscaped(o, c);
        }
    }
    // "a b" reserves nine characters and uses five as "a%20b", or three as "a+b". A literal plus
    // is written as %2B, so it stays distinct from a space.
    out.resize(static_cast<size_t>(o - out.data()));
}

std::string percentEncode(std::string_view text, bool spaceAsPlus) {
    std::string out;
    appendPercentEncoded(out, text, spaceAsPlus);
    return out;
}

// Keeps the characters that give an address its structure, such as ":", "/", "?" and "&". "%" is
// itself escaped, so text that already holds "%20" comes out with "%2520".
std::string percentEscapeAddress(std::string_view address) {
    std::string out(address.size() * 3, '\0');
    char* o = out.data();
    for (char ch : address) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = c > 0x20 && c < 0x7F && std::string_view("\"<>\\^`{|}%").find(ch) == std::string_view::npos;
        if (plain) *o++ = ch;
        else o = putEscaped(o, c);
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

// An escape needs two hex digits; without them the "%" is copied unchanged and decoding goes on
// with the next character. "%41" gives 4 * 16 + 1 = 65, "A". The decoded bytes are not checked, so
// the result need not be valid UTF-8.
std::string percentDecode(std::string_view text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+' && plusAsSpace) {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// ---- format ----

namespace {

constexpr int kMaxWidth = 4096;  // keeps "%999999999d" from allocating gigabytes

// A width or precision of -1 means that none was given, which differs from 0: precision 0 cuts a
// text to nothing.
struct Directive {
    std::string flags;  // as given, minus "'"
    int width = -1;
    int precision = -1;
    int lengthBits = 32;  // for wrapping negative values in unsigned conversions
    bool leftAlign = false;
};

// Casting a double outside the int64 range is undefined in C++, so NaN and both ends are settled
// first. The constant is 2^63, the first double above the largest int64.
int64_t clampToInt64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

// A null argument, which stands for one the caller did not supply, reads as 0. A UInt above the
// int64 maximum turns negative here, which is why argUnsigned handles that kind before calling
// this.
int64_t argInt(const FormatArg* a) {
    if (!a) return 0;
    switch (a->kind) {
        case FormatArg::Kind::Int:
        case FormatArg::Kind::Bool: return a->i;
        case FormatArg::Kind::UInt: return static_cast<int64_t>(a->u);
        case FormatArg::Kind::Double: return clampToInt64(a->d);
        case FormatArg::Kind::Text: return Value(a->text).intValue();
        case FormatArg::Kind::Value: return a->value->intValue();
        case FormatArg::Kind::NullText: return 0;
    }
    return 0;
}

double argDouble(const FormatArg* a) {
    if (!a) return 0;
    switch (a->kind) {
        case FormatArg::Kind::Int:
        case FormatArg::Kind::Bool: return static_cast<double>(a->i);
        case FormatArg::Kind::UInt: return static_cast<double>(a->u);
        case FormatArg::Kind::Double: return a->d;
        case FormatArg::Kind::Text: return Value(a->text).doubleValue();
        case FormatArg::Kind::Value: return a->value->doubleValue();
        case FormatArg::Kind::NullText: return 0;
    }
    return 0;
}

// Only negative values are cut to the given width: -1 gives 255 for 8 bits, 4294967295 for 32 and
// 18446744073709551615 for 64. A UInt or a non-negative value passes whole, whatever bits says.
uint64_t argUnsigned(const FormatArg* a, int bits) {
    if (a && a->kind == FormatArg::Kind::UInt) return a->u;
    const int64_t v = argInt(a);
    if (v >= 0) return static_cast<uint64_t>(v);
    switch (bits) {
        case 8: return static_cast<uint8_t>(v);
        case 16: return static_cast<uint16_t>(v);
        case 32: return static_cast<uint32_t>(v);
        default: return static_cast<uint64_t>(v);
    }
}

// Lets "%@" and "%s" take an argument of any kind; a missing one and a null text both print
// "(null)".
std::string argText(const FormatArg* a) {
    if (!a) return "(null)";
    switch (a->kind) {
        case FormatArg::Kind::Int: return std::to_string(a->i);
        case FormatArg::Kind::UInt: return std::to_string(a->u);
        case FormatArg::Kind::Bool: return a->i ? "1" : "0";
        case FormatArg::Kind::Double: return Value(a->d).description();
        case FormatArg::Kind::Text: return std::string(a->text);
        case FormatArg::Kind::Value: return a->value->description();
        case FormatArg::Kind::NullText: return "(null)";
    }
    return "(null)";
}

// Precision and width count UTF-16 units, not bytes, and truncation comes before padding: "abc"
// with width 5 and precision 2 gives three spaces and "ab". The "0" flag has no effect, since
// padding is always spaces.
void appendPadded(std::string& out, const std::string& body, const Directive& directive) {
    std::string text = directive.precision >= 0 ? truncateUtf16(body, size_t(directive.precision)) : body;
    const size_t len = utf16Length(text);
    const size_t width = directive.width > 0 ? size_t(directive.width) : 0;
    if (len >= width) {
        out += text;
    } else if (directive.leftAlign) {
        out += text;
        out.append(width - len, ' ');
    } else {
        out.append(width - len, ' ');
        out += text;
    }
}

// Rebuilds a C format from the parsed parts, such as "%-5lld" from flag "-", width 5, "ll" and
// 'd'. T must be the exact type that lengthMod and conv announce, because snprintf cannot check
// it.
template <class T>
void appendPrintf(std::string& out, const Directive& directive, const char* lengthMod, char conv, T value) {
    std::string f = "%" + directive.flags;
    if (directive.width >= 0) f += std::to_string(directive.width);
    if (directive.precision >= 0) f += "." + std::to_string(directive.precision);
    f += lengthMod;
    f += conv;
    char buf[256];
    const int n = std::snprintf(buf, sizeof buf, f.c_str(), value);
    if (n < 0) return;
    if (size_t(n) < sizeof buf) {
        out.append(buf, size_t(n));
        return;
    }
    // n leaves out the terminating zero, so the second pass gets one more byte, which is cut off
    // again afterwards. A large width, or "%f" with a huge number, ends up here.
    std::string big(size_t(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), f.c_str(), value);
    big.resize(size_t(n));
    out += big;
}

}  // namespace

std::string formatImpl(std::string_view fmt, const FormatArg* args, size_t count) {
    std::string out;
    out.reserve(fmt.size() + 16 * count);
    size_t nextArg = 0;
    // An index beyond count yields null, and the arg functions turn that into 0 or "(null)", so a
    // template asking for too many arguments does not read past the array.
    auto argAt = [&](size_t index) -> const FormatArg* { return index < count ? &args[index] : nullptr; };
    auto takeNext = [&]() -> const FormatArg* { return argAt(nextArg++); };

    size_t i = 0;
    while (i < fmt.size()) {
        const size_t pct = fmt.find('%', i);
        if (pct == std::string_view::npos) {
            out.append(fmt.substr(i));
            break;
        }
        out.append(fmt.substr(i, pct - i));
        size_t j = pct + 1;
        auto readNumber = [&](size_t& k) {
            long v = 0;
            while (k < fmt.size() && fmt[k] >= '0' && fmt[k] <= '9') {
                // Capping at each step keeps a long run of digits from overflowing while all of
                // them are still consumed.
                v = std::min<long>(v * 10 + (fmt[k] - '0'), 1000000);
                ++k;
            }
            return v;
        };

        // Positional argument: "%2$@".
        std::optional<size_t> position;
        {
            // Reads ahead with k and moves j only when a "$" follows. In "%12d" the 12 is left in
            // place, to be read as the width below.
            size_t k = j;
            const long n = readNumber(k);
            if (k > j && k < fmt.size() && fmt[k] == '$' && n > 0) {
                // Positions count from 1, so "%2$@" means args[1]. They leave nextArg alone: a
                // plain "%@" after it still takes the first argument.
                position = size_t(n - 1);
                j = k + 1;
            }
        }

        Directive directive;
        while (j < fmt.size() && std::string_view("-+ #0'").find(fmt[j]) != std::string_view::npos) {
            if (fmt[j] == '-') directive.leftAlign = true;
            // Each flag is stored once, so repeated flags cannot lengthen the format built for
            // snprintf.
            if (fmt[j] != '\'' && directive.flags.find(fmt[j]) == std::string::npos) directive.flags += fmt[j];
            ++j;
        }
        if (j < fmt.size() && fmt[j] == '*') {
            ++j;
            // The width argument comes before the value in the list, so it has to be taken now,
            // ahead of the conversion's own argument.
            int64_t w = argInt(takeNext());
            if (w < 0) {
                directive.leftAlign = true;
                if (directive.flags.find('-') == std::string::npos) directive.flags += '-';
                // The smallest int64 has no positive counterpart and negating it would overflow,
                // so it goes straight to the cap.
                w = w == std::numeric_limits<int64_t>::min() ? kMaxWidth : -w;
            }
            directive.width = int(std::min<int64_t>(w, kMaxWidth));
        } else if (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9') {
            directive.width = int(std::min<long>(readNumber(j), kMaxWidth));
        }
        if (j < fmt.size() && fmt[j] == '.') {
            ++j;
            if (j < fmt.size() && fmt[j] == '*') {
                ++j;
                const int64_t p = argInt(takeNext());
                // A negative precision from an argument counts as not given, as in printf.
                directive.precision = p < 0 ? -1 : int(std::min<int64_t>(p, kMaxWidth));
            } else {
                // A dot with no digits after it reads as 0, so "%.f" prints no decimals.
                directive.precision = int(std::min<long>(readNumber(j), kMaxWidth));
            }
        }
        // Length modifiers.
        if (j + 1 < fmt.size() && fmt[j] == 'h' && fmt[j + 1] == 'h') {
            // The two-letter modifiers are tested first; otherwise the second letter would be
            // taken for the conversion. lengthBits matters only to unsigned conversions, as signed
            // ones print the full 64 bits.
            directive.lengthBits = 8;
            j += 2;
        } else if (j + 1 < fmt.size() && fmt[j] == 'l' && fmt[j + 1] == 'l') {
            directive.lengthBits = 64;
            j += 2;
        } else if (j < fmt.size() && fmt[j] == 'h') {
            directive.lengthBits = 16;
            ++j;
        } else if (j < fmt.size() && std::string_view("lqztjL").find(fmt[j]) != std::string_view::npos) {
            directive.lengthBits = 64;
            ++j;
        }

        if (j >= fmt.size()) {  // a lone trailing directive is copied as written
            out.append(fmt.substr(pct));
            break;
        }
        const char conv = fmt[j];
        const size_t after = j + 1;
        // Called only by conversions that print a value, so "%%" and unknown letters use up no
        // argument.
        auto arg = [&]() -> const FormatArg* { return position ? argAt(*position) : takeNext(); };

        switch (conv) {
            case '%':
                out += '%';
                break;
            case '@':
            case 's':
            case 'S':
                appendPadded(out, argText(arg()), directive);
                break;
            case 'd':
            case 'i':
                appendPrintf(out, directive, "ll", 'd', static_cast<long long>(argInt(arg())));
                break;
            case 'u':
            case 'x':
            case 'X':
            case 'o':
            case 'U':
            case 'O':
            case 'D': {
                const FormatArg* a = arg();
                // The capital forms 'U' and 'O' are mapped to the lower-case letters that snprintf
                // knows; 'X' stays, as its case shows in the output.
                const char c = conv == 'U' ? 'u' : conv == 'O' ? 'o' : conv;
                if (conv == 'D')
                    appendPrintf(out, directive, "ll", 'd', static_cast<long long>(argInt(a)));
                else
                    appendPrintf(out, directive, "ll", c, static_cast<unsigned long long>(argUnsigned(a, directive.lengthBits)));
                break;
            }
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                appendPrintf(out, directive, "", conv, argDouble(arg()));
                break;
            case 'c':
            case 'C': {
                const FormatArg* a = arg();
                std::string body;
                if (a && a->kind == FormatArg::Kind::Text) {
                    body = utf16Substring(a->text, 0, 1);
                } else {
                    const int64_t cp = argInt(a);
                    // The range is checked on the 64-bit value, because the cast would first cut
                    // 0x100000041 down to "A". Zero and negative values print nothing but the
                    // padding.
                    if (cp > 0) appendUtf8(body, cp > 0x10FFFF ? kReplacement : char32_t(cp));
                }
                Directive padOnly = directive;
                // Precision does not apply to a single character; left in place, a 0 would erase
                // it.
                padOnly.precision = -1;
                appendPadded(out, body, padOnly);
                break;
            }
            case 'p': {
                Directive s = directive;
                // The "#" flag makes snprintf write the "0x" prefix.
                if (s.flags.find('#') == std::string::npos) s.flags += '#';
                const FormatArg* a = arg();
                const uint64_t v = argUnsigned(a, 64);
                // With "#", printf leaves the prefix off for zero, so "0x0" is written as text; a
                // precision would cut that text and is dropped.
                if (v == 0) {
                    Directive pad = directive;
                    pad.precision = -1;
                    appendPadded(out, "0x0", pad);
                } else {
                    appendPrintf(out, s, "ll", 'x', static_cast<unsigned long long>(v));
                }
                break;
            }
            default:
                // An unknown conversion is copied from its "%" through the letter, so "%5k"
                // appears as written.
                out.append(fmt.substr(pct, after - pct));
                break;
        }
        // Scanning goes on behind the conversion letter in the template; inserted argument text is
        // not parsed for directives.
        i = after;
    }
    return out;
}

}  // namespace plat
