#pragma once
// Text helpers. Strings are UTF-8 std::string, but every length, range and
// limit here counts UTF-16 code units, as the phone platform's strings do, so
// "maximum 20 characters" means the same thing it meant there.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace plat {

class Value;

// What a failed search returns as its location.
inline constexpr size_t kNotFound = static_cast<size_t>(-1);

// A span of UTF-16 code units.
struct Range {
    size_t location = 0;
    size_t length = 0;
    size_t end() const { return location + length; }
    bool found() const { return location != kNotFound; }
    bool operator==(const Range&) const = default;
};

// ---- UTF-8 / UTF-16 ----
// Invalid UTF-8 (stray bytes, overlong forms, encoded surrogates) reads as U+FFFD.
std::u16string toUtf16(std::string_view utf8);
// Lone surrogates become U+FFFD.
std::string fromUtf16(std::u16string_view utf16);
// The text with invalid sequences replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view utf8);
bool isValidUtf8(std::string_view utf8);

size_t utf16Length(std::string_view utf8);
// Clamped to the text. A cut in the middle of a surrogate pair moves before
// the pair, at either end.
std::string utf16Substring(std::string_view text, size_t location, size_t length);
std::string utf16SubstringFrom(std::string_view text, size_t location);
// The text after a text field's replace of `range` with `replacement`
// (shouldChangeCharactersInRange:replacementString:). The range is clamped.
std::string utf16Replace(std::string_view text, Range range, std::string_view replacement);
// At most `limit` units, never splitting a pair.
std::string truncateUtf16(std::string_view text, size_t limit);
// The first occurrence of `needle` in UTF-16 units; {kNotFound, 0} when absent
// or when the needle is empty.
Range rangeOf(std::string_view text, std::string_view needle);

// ---- Everyday string operations ----
// Whitespace and newlines: ASCII blanks and controls \t\n\v\f\r, U+0085 and
// the Unicode space separators (U+00A0, U+3000 ...).
std::string trim(std::string_view text);
std::string trimWhitespace(std::string_view text);  // blanks only, newlines stay
bool isBlank(std::string_view text);                 // empty after trim

// As the platform's componentsSeparatedByString: "" -> {""}, "a,,b" -> {"a","","b"}.
// An empty separator gives the whole text as the only component.
std::vector<std::string> componentsSeparatedBy(std::string_view text, std::string_view separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
bool hasPrefix(std::string_view text, std::string_view prefix);
bool hasSuffix(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view needle);
// Every non-overlapping occurrence, left to right. An empty `from` changes nothing.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
std::string toLowerAscii(std::string_view text);
// Equal but for the case of A-Z (header names, schemes, host names).
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
std::string toUpperAscii(std::string_view text);

// ---- Percent-encoding for URL query values ----
// Everything but ALPHA DIGIT - . _ ~ is encoded, as %XX with upper-case hex;
// with spaceAsPlus a space becomes '+' (form bodies).
std::string percentEncode(std::string_view text, bool spaceAsPlus = false);
// The same, added to the end of out.
void appendPercentEncoded(std::string& out, std::string_view text, bool spaceAsPlus = false);
// A whole address made loadable: spaces, non-ASCII bytes, quotes, brackets and
// '%' are encoded, its structure (":/?&=#") is left alone.
std::string percentEscapeAddress(std::string_view address);
// %XX sequences decoded; a malformed escape stays as written; '+' stays '+'
// unless plusAsSpace (form bodies and queries).
std::string percentDecode(std::string_view text, bool plusAsSpace = false);

// ---- Formatting with the platform's "%@" ----
// One argument of format(), converted without copying text. Strings and Values
// are referenced, so a FormatArg must not outlive the call it was made for.
struct FormatArg {
    enum class Kind { Int, UInt, Double, Text, NullText, Value, Bool };
    Kind kind = Kind::NullText;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    std::string_view text;
    const plat::Value* value = nullptr;

    FormatArg(bool b) : kind(Kind::Bool), i(b ? 1 : 0) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
    FormatArg(T v) : kind(Kind::Int), i(static_cast<int64_t>(v)) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> &&
                                            !std::is_same_v<T, bool>, int> = 0>
    FormatArg(T v) : kind(Kind::UInt), u(static_cast<uint64_t>(v)) {}
    template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    FormatArg(T v) : FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
    FormatArg(float v) : kind(Kind::Double), d(v) {}
    FormatArg(double v) : kind(Kind::Double), d(v) {}
    FormatArg(long double v) : kind(Kind::Double), d(static_cast<double>(v)) {}
    FormatArg(const char* s) : kind(s ? Kind::Text : Kind::NullText), text(s ? s : "") {}
    FormatArg(std::nullptr_t) : kind(Kind::NullText) {}
    FormatArg(const std::string& s) : kind(Kind::Text), text(s) {}
    FormatArg(std::string_view s) : kind(Kind::Text), text(s) {}
    FormatArg(const plat::Value& v) : kind(Kind::Value), value(&v) {}
};

// printf-style formatting over FormatArgs. Supports %@ %d %i %u %x %X %o %c %C
// %s %f %F %e %E %g %G %a %p %%, flags (- + space # 0 '), width and precision
// (also as *), length modifiers (hh h l ll q z t j L, accepted and used only to
// wrap negative values for unsigned conversions as C would), and positional
// "%1$@". Width and precision of %@ and %s count UTF-16 units.
// Forgiving: a missing argument prints "(null)" for %@/%s and 0 for numbers;
// a Value or text given to a number conversion reads its intValue/doubleValue;
// an unknown conversion is copied as written.
std::string formatImpl(std::string_view fmt, const FormatArg* args, size_t count);

template <class... Args>
std::string format(std::string_view fmt, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return formatImpl(fmt, nullptr, 0);
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return formatImpl(fmt, list, sizeof...(Args));
    }
}

}  // namespace plat
