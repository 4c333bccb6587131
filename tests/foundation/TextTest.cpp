/*
 * Checks the text helpers: UTF-16 measuring and editing of UTF-8 strings, trimming, splitting,
 * percent escapes and printf-like formatting. Strings are held as UTF-8, but positions, lengths
 * and ranges count UTF-16 units, so a character outside the basic plane counts as two. Two rules
 * run through the cases: a surrogate pair is not cut in half, and malformed input gives a defined
 * result instead of a failure. Most tests are tables, so a new rule is usually one more row.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"

using namespace plat;

namespace {

const std::string kGrin = "\xF0\x9F\x98\x80";                 // U+1F600, a surrogate pair
// Five units in UTF-16: two for each person and one for the joiner between them.
const std::string kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";  // man ZWJ woman
const std::string kFffd = "\xEF\xBF\xBD";

// Three routes must agree: the length counted from UTF-8, the size of the converted string, and
// the text after a round trip. "a", the emoji and "b" give 1 + 2 + 1 = 4.
TEST(TextUtf16, LengthCountsUtf16Units) {
    struct Case {
        std::string text;
        size_t units;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"中文", 2},
        {"é", 1},
        {kGrin, 2},
        {"a" + kGrin + "b", 4},
        {kFamily, 5},
        {"你好" + kGrin + kGrin, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
        EXPECT_EQ(toUtf16(c.text).size(), c.units) << c.text;
        EXPECT_EQ(fromUtf16(toUtf16(c.text)), c.text) << c.text;
    }
}

// How many replacements appear depends on the kind of damage. A cut-off start of a valid character
// becomes one, so F0 9F 98 gives one U+FFFD; bytes that could never begin a valid character are
// replaced singly, so ED A0 80 gives three.
TEST(TextUtf16, InvalidUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string bytes;
        std::string sanitized;
    } cases[] = {
        {"\xFF", kFffd},
        {"a\xC3", "a" + kFffd},                      // truncated two-byte sequence
        {"\xF0\x9F\x98", kFffd},                     // truncated emoji: one replacement
        {"\xC0\xAF", kFffd + kFffd},                 // overlong
        {"\xED\xA0\x80", kFffd + kFffd + kFffd},     // encoded surrogate
        {"ok\x80ok", "ok" + kFffd + "ok"},           // stray continuation byte
        {"中\xE4\xB8", "中" + kFffd},                // truncated Chinese character
        {kFffd, kFffd},                              // a real U+FFFD is valid text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitizeUtf8(c.bytes), c.sanitized);
        EXPECT_EQ(fromUtf16(toUtf16(c.bytes)), c.sanitized);
        // Counting the raw bytes gives the same length as counting the repaired text, so an offset
        // taken from one fits the other.
        EXPECT_EQ(utf16Length(c.bytes), utf16Length(c.sanitized));
        // Text is valid exactly when repair changes nothing, which lets a genuine U+FFFD in the
        // input pass as valid.
        EXPECT_EQ(isValidUtf8(c.bytes), c.bytes == c.sanitized);
        // Every operation on it stays valid UTF-8.
        EXPECT_TRUE(isValidUtf8(utf16Substring(c.bytes, 0, 1)));
        EXPECT_TRUE(isValidUtf8(truncateUtf16(c.bytes, 1)));
        EXPECT_TRUE(isValidUtf8(utf16Replace(c.bytes, {0, 1}, "x")));
        EXPECT_TRUE(isValidUtf8(trim(c.bytes)));
    }
}

TEST(TextUtf16, LoneSurrogatesFromUtf16BecomeReplacement) {
    EXPECT_EQ(fromUtf16(u"a\xD83D"), "a" + kFffd);
    // A hex escape runs on for as long as hex digits follow. The z ends this one, whereas a letter
    // from a to f would become part of the number.
    EXPECT_EQ(fromUtf16(u"\xDE00z"), kFffd + "z");
    EXPECT_EQ(fromUtf16(u"\xD83D\xDE00"), kGrin);
}

// Both ends of the range move back when they fall inside a pair, and the end is found from the
// location as given. For location 2 and length 2 the end is 4, then the start drops to 1, so three
// units come back. With length SIZE_MAX the sum would wrap round to 0, so the length has to be
// clamped to what remains.
TEST(TextUtf16, SubstringClampsAndNeverSplitsAPair) {
    const std::string mixed = "a" + kGrin + "b";  // units: a=0, pair=1..2, b=3
    struct Case {
        std::string text;
        size_t loc, len;
        std::string expected;
    } cases[] = {
        {mixed, 0, 1, "a"},
        {mixed, 0, 2, "a"},               // end inside the pair moves before it
        {mixed, 1, 2, kGrin},
        {mixed, 2, 2, kGrin + "b"},       // start inside the pair moves before it
        {mixed, 0, 100, mixed},
        {mixed, 4, 1, ""},
        {mixed, 10, 1, ""},
        {mixed, 1, SIZE_MAX, kGrin + "b"},
        {"中文字符", 1, 2, "文字"},
        {"", 0, 5, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16Substring(c.text, c.loc, c.len), c.expected) << c.loc << "," << c.len;
    }
    EXPECT_EQ(utf16SubstringFrom(mixed, 3), "b");
    EXPECT_EQ(utf16SubstringFrom(mixed, 2), kGrin + "b");
}

// The limit is an upper bound, not a promised length: two emoji cut to 3 units leave one emoji of
// 2 units, because the third unit is half of the next pair.
TEST(TextUtf16, TruncateToALimit) {
    struct Case {
        std::string text;
        size_t limit;
        std::string expected;
    } cases[] = {
        {kGrin + kGrin, 3, kGrin},
        {kGrin + kGrin, 4, kGrin + kGrin},
        {kGrin, 1, ""},
        {"你好世界", 2, "你好"},
        {"abc", 0, ""},
        {"abc", 10, "abc"},
    };
    for (const auto& c : cases) {
        const std::string out = truncateUtf16(c.text, c.limit);
        EXPECT_EQ(out, c.expected);
        EXPECT_LE(utf16Length(out), c.limit);
    }
}

// A range touching half a pair grows to take the whole of it: {2, 1} after "a" starts on the
// second half, so the start moves to 1 and the emoji goes. A location past the end becomes the
// end, so {5, 3} on "ab" appends.
TEST(TextUtf16, ReplaceAsATextFieldEdits) {
    struct Case {
        std::string text;
        Range range;
        std::string replacement;
        std::string expected;
    } cases[] = {
        {"ab", {1, 0}, "中", "a中b"},             // typing in the middle
        {"a" + kGrin, {1, 2}, "", "a"},           // backspace over an emoji
        {"a" + kGrin, {2, 1}, "", "a"},           // half a pair: the whole pair goes
        {"ab", {5, 3}, "c", "abc"},               // range past the end is clamped
        {"abc", {0, 3}, "", ""},
        {"", {0, 0}, kGrin, kGrin},
        {"你好", {1, 1}, "们", "你们"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16Replace(c.text, c.range, c.replacement), c.expected);
    }
}

// The location is in units, not bytes: the emoji takes 2 and 中 takes 1, so "a" is at 3, though it
// is byte 7. An empty needle counts as not found.
TEST(TextUtf16, RangeOfCountsUnits) {
    EXPECT_EQ(rangeOf(kGrin + "中a", "a"), (Range{3, 1}));
    EXPECT_EQ(rangeOf("你好世界", "世界"), (Range{2, 2}));
    EXPECT_FALSE(rangeOf("abc", "x").found());
    EXPECT_FALSE(rangeOf("abc", "").found());
}

TEST(TextStrings, TrimWhitespaceAndNewlines) {
    struct Case {
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"  \t中文\n ", "中文"},
        {"\u3000全角空格\u3000", "全角空格"},
        {"\r\n\r\n", ""},
        {"", ""},
        {" a b ", "a b"},
        {"\xC2\xA0x\xC2\xA0", "x"},  // no-break space
    };
    for (const auto& c : cases) EXPECT_EQ(trim(c.text), c.trimmed) << c.text;
    // Unlike trim, this one stops at a newline: the outer blanks go and both line breaks stay.
    EXPECT_EQ(trimWhitespace(" \nx\n "), "\nx\n");
    EXPECT_TRUE(isBlank(" \n\t"));
    EXPECT_FALSE(isBlank(" . "));
}

// Each separator found adds a part, so empty parts are kept and even an empty text yields one. An
// empty separator splits nothing.
TEST(TextStrings, ComponentsAndJoin) {
    struct Case {
        std::string text, sep;
        std::vector<std::string> parts;
    } cases[] = {
        {"a,b,c", ",", {"a", "b", "c"}},
        {"", ",", {""}},
        {"a,,b", ",", {"a", "", "b"}},
        {",a,", ",", {"", "a", ""}},
        {"北京||上海", "||", {"北京", "上海"}},
        {"abc", "", {"abc"}},
        {"abc", "x", {"abc"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(componentsSeparatedBy(c.text, c.sep), c.parts) << c.text;
        // Joining undoes the split, empty parts included: "", "a", "" give ",a," again.
        if (!c.sep.empty()) {
            EXPECT_EQ(join(c.parts, c.sep), c.text);
        }
    }
    EXPECT_EQ(join({}, ","), "");
}

TEST(TextStrings, PrefixSuffixContainsReplace) {
    EXPECT_TRUE(hasPrefix("http://x", "http://"));
    EXPECT_FALSE(hasPrefix("ht", "http"));
    EXPECT_TRUE(hasPrefix("abc", ""));
    EXPECT_TRUE(hasSuffix("a.png", ".png"));
    EXPECT_FALSE(hasSuffix("png", ".png"));
    EXPECT_TRUE(contains("你好世界", "世"));
    EXPECT_FALSE(contains("abc", "d"));

    // Matches are taken from left to right without overlap, and inserted text is not searched
    // again. "aaa" uses up its first two letters and leaves "ba"; with "-" turned into "--",
    // searching the result again would never end.
    struct Case {
        std::string text, from, to, expected;
    } cases[] = {
        {"aaa", "aa", "b", "ba"},
        {"abc", "", "x", "abc"},
        {"a-b-c", "-", "--", "a--b--c"},  // replacement containing the pattern
        {"2024-01-05", "-", "", "20240105"},
        {"你好你好", "好", "们", "你们你们"},
    };
    for (const auto& c : cases) EXPECT_EQ(replaceAll(c.text, c.from, c.to), c.expected);
}

// Escaping works on bytes, so 中 becomes three escapes, one for each byte of its UTF-8 form.
TEST(TextPercent, EncodeKeepsOnlyUnreserved) {
    struct Case {
        std::string raw, encoded;
    } cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b&c=d/e?f+g", "a%20b%26c%3Dd%2Fe%3Ff%2Bg"},
        {"中", "%E4%B8%AD"},
        {"%", "%25"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentEncode(c.raw), c.encoded);
        EXPECT_EQ(percentDecode(c.encoded), c.raw);
    }
    // All 256 byte values must survive the round trip, including zero and bytes that are not valid
    // UTF-8, so neither function may stop at a NUL or repair the text.
    std::string allBytes;
    for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
    EXPECT_EQ(percentDecode(percentEncode(allBytes)), allBytes);
}

// A percent sign without two hex digits after it is copied as it stands, also at the end of the
// text. Hex digits may be lower case, and a plus stays a plus here.
TEST(TextPercent, DecodeLeavesMalformedEscapes) {
    EXPECT_EQ(percentDecode("%zz%4"), "%zz%4");
    EXPECT_EQ(percentDecode("a+b"), "a+b");
    EXPECT_EQ(percentDecode("%e4%b8%ad"), "中");
    EXPECT_EQ(percentDecode("100%"), "100%");
}

// %@ takes an argument of any of these types. Null in each form reads "(null)", a string appears
// without quotes, and true reads "1". Objects are compared with toJson() rather than a literal, so
// the test does not depend on how the JSON is laid out.
TEST(TextFormat, ObjectPlaceholder) {
    const Value obj = Value::object({{"a", 1}});
    const Value answer = Value::object({{"name", "张三"}});
    EXPECT_EQ(format("%@", Value()), "(null)");
    EXPECT_EQ(format("%@", answer["missing"]), "(null)");
    EXPECT_EQ(format("%@", answer["name"]), "张三");
    EXPECT_EQ(format("%@", Value(12)), "12");
    EXPECT_EQ(format("%@", Value(1.5)), "1.5");
    EXPECT_EQ(format("%@", Value("text")), "text");
    EXPECT_EQ(format("%@", obj), obj.toJson());
    EXPECT_EQ(format("%@", std::string("abc")), "abc");
    EXPECT_EQ(format("%@", std::string_view("sv")), "sv");
    EXPECT_EQ(format("%@", static_cast<const char*>(nullptr)), "(null)");
    EXPECT_EQ(format("%@", nullptr), "(null)");
    EXPECT_EQ(format("%@", 3), "3");
    EXPECT_EQ(format("%@", 2.5), "2.5");
    EXPECT_EQ(format("%@", true), "1");
    EXPECT_EQ(format("共%@人，%@元", 3, Value("12.5")), "共3人，12.5元");
    EXPECT_EQ(format("error:%@", Value::object({{"msg", "网络错误"}})),
              "error:" + Value::object({{"msg", "网络错误"}}).toJson());
}

TEST(TextFormat, PrintfConversions) {
    struct Case {
        std::string got, expected;
    } cases[] = {
        {format("%d", 42), "42"},
        {format("%i", -7), "-7"},
        {format("[%5d|%-5d]", 42, 42), "[   42|42   ]"},
        {format("%05d", -42), "-0042"},
        {format("%+d", 5), "+5"},
        {format("%ld %lld %zd %zu", 1L, 2LL, 3, size_t(4)), "1 2 3 4"},
        {format("%d", int64_t(5000000000)), "5000000000"},
        {format("%u", -1), "4294967295"},
        {format("%lu", -1), "18446744073709551615"},
        {format("%hhu", -1), "255"},
        {format("%u", uint64_t(5000000000)), "5000000000"},
        {format("%x %X %#x %o", 255, 255, 255, 8), "ff FF 0xff 10"},
        {format("%02x", 10), "0a"},
        {format("%.2f", 3.14159), "3.14"},
        {format("%f", 1.5), "1.500000"},
        {format("%8.3f|", 2.0), "   2.000|"},
        {format("%g %g", 0.0001, 100000.0), "0.0001 100000"},
        {format("%e", 12345.678), "1.234568e+04"},
        {format("%.1f%%", 99.5), "99.5%"},
        {format("%.2f", 3), "3.00"},
        {format("%d", 2.9), "2"},
        {format("%s|%5s|%-4s|", "abc", "ab", "c"), "abc|   ab|c   |"},
        {format("%c%c", 'O', 'K'), "OK"},
        {format("%C", 0x4E2D), "中"},
        {format("%% %d", 5), "% 5"},
        {format("%*d|%-*d|", 4, 1, 3, 2), "   1|2  |"},
        {format("%.*f", 1, 2.25), "2.2"},
        {format("%d", Value("12")), "12"},
        {format("%.2f", Value("3.14159")), "3.14"},
        {format("%d", Value()), "0"},
        {format("%d", Value(true)), "1"},
        {format("支付失败，retcode=%d", 6001), "支付失败，retcode=6001"},
        {format("no directives"), "no directives"},
        {format(""), ""},
    };
    // The format calls have already run while the table was built, so a failure here shows both
    // texts but not the directive behind them.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Padding counts units too: 中 is 1, so width 4 adds three blanks, while the emoji is 2, so width 3
// adds one.
TEST(TextFormat, WidthAndPrecisionOfTextCountUtf16) {
    EXPECT_EQ(format("%4@|", "中"), "   中|");
    EXPECT_EQ(format("%-3@|", kGrin), kGrin + " |");
    EXPECT_EQ(format("%.2@", "你好世界"), "你好");
    EXPECT_EQ(format("%.1@", kGrin + "a"), "");  // never half a pair
}

// Positions start at 1 and may repeat; one beyond the arguments reads as a missing argument.
TEST(TextFormat, PositionalArguments) {
    EXPECT_EQ(format("%2$@ %1$@", "a", "b"), "b a");
    EXPECT_EQ(format("%1$d-%1$d", 7), "7-7");
    EXPECT_EQ(format("%3$@", "a"), "(null)");
}

TEST(TextFormat, TooFewArgumentsNeverCrash) {
    EXPECT_EQ(format("%@ and %@", "x"), "x and (null)");
    EXPECT_EQ(format("%d-%.2f-%s-%x", 1), "1-0.00-(null)-0");
    EXPECT_EQ(format("%@%d%f"), "(null)0" + format("%f", 0.0));
    EXPECT_EQ(format("%*d", 3), "  0");  // the width took the only argument
    EXPECT_EQ(format("%c|"), "|");
}

// A directive that is unknown or cut short comes out as written. That covers %n, which in C stores
// a count through a pointer; here the argument is a plain 1 and nothing may be written through it.
TEST(TextFormat, OddDirectivesAreCopied) {
    EXPECT_EQ(format("100%"), "100%");
    EXPECT_EQ(format("%y", 1), "%y");
    EXPECT_EQ(format("50%5"), "50%5");
    EXPECT_EQ(format("%n", 1), "%n");
    // A huge width is capped instead of allocating without bound.
    EXPECT_LE(format("%999999999d", 1).size(), 5000u);
    // Precision needs the same cap as width, since it too asks for digits without end.
    EXPECT_LE(format("%.999999999f", 1.0).size(), 5000u);
}

}  // namespace

// For a whole address rather than one component: the marks that divide it (: / ? = & #) stay,
// while blanks, quotes, angle brackets, non-ASCII bytes and a lone percent sign are escaped.
TEST(PercentEscapeAddressTest, KeepsStructureEscapesTheRest) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://h:1/p?a=1&b=2#f", "http://h:1/p?a=1&b=2#f"},
        {"http://h/城市?q=a b", "http://h/%E5%9F%8E%E5%B8%82?q=a%20b"},
        {"http://h/\"<x>\"%", "http://h/%22%3Cx%3E%22%25"},
    };
    for (const auto& c : cases) EXPECT_EQ(plat::percentEscapeAddress(c.in), c.out) << c.in;
    // In form style a blank becomes a plus, so a real plus has to become %2B or the two could not
    // be told apart when decoded.
    EXPECT_EQ(plat::percentEncode("a b+c", true), "a+b%2Bc");
    EXPECT_EQ(plat::percentEncode("a b+c"), "a%20b%2Bc");
}

// Only a plus written as such turns into a blank; the one that comes out of %2B stays. Turning
// pluses into blanks after decoding would lose that difference.
TEST(PercentDecodeTest, PlusIsABlankOnlyInForms) {
    EXPECT_EQ(plat::percentDecode("a+b%2B%E4%B8%AD%zz"), "a+b+中%zz");
    EXPECT_EQ(plat::percentDecode("a+b%2B%E4%B8%AD%zz", true), "a b+中%zz");
}

// Ignoring bit 0x20 everywhere would be wrong beyond the letters: it would make "[" equal "{", and
// also Ä equal ä, whose UTF-8 forms C3 84 and C3 A4 differ in just that bit.
TEST(EqualsIgnoringAsciiCaseTest, OnlyTheCaseOfAToZIsIgnored) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    for (const Case& c : std::vector<Case>{{"Content-Length", "content-length", true},
                                           {"LOCALHOST", "localhost", true},
                                           {"", "", true},
                                           {"Expect", "Expec", false},
                                           {"[", "{", false},  // 0x5B and 0x7B differ by the case bit, not by case
                                           {"Ä", "ä", false},
                                           {"a-b", "a_b", false}})
        EXPECT_EQ(plat::equalsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}
