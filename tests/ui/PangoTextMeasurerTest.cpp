/*
 * Checks text measuring against sizes that can be worked out by hand: a Chinese character is about
 * as wide as its point size, and heights are counted in lines. The fixture's measurer takes text,
 * font, width limit, line limit, line spacing and wrap mode, where a limit of 0 means none. Most
 * expectations compare one measure with another, so they hold whichever system font is present.
 * The last test works on the process-wide measurer instead and resets it before it ends.
 */
#include "platform/ui/PangoTextMeasurer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace plat {
namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class PangoTextMeasurerTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so nothing remembered in one test can answer a
    // request in another.
    PangoTextMeasurer m;
};

TEST_F(PangoTextMeasurerTest, ChineseCharactersAreOneEmWide) {
    for (double size : {12.0, 16.0, 20.0}) {
        for (int n : {1, 4, 10}) {
            Size s = m.measure(repeat("中", n), Font::system(size), 0, 0, 0, true);
            // The tolerance is 5 percent plus half a point: one character at 12 may be off by 1.1,
            // ten at 20 by 10.5.
            EXPECT_NEAR(s.width, n * size, 0.05 * n * size + 0.5) << n << " at " << size;
            EXPECT_GT(s.height, size);
            EXPECT_LT(s.height, size * 1.6);
        }
    }
}

TEST_F(PangoTextMeasurerTest, LatinIsNarrowerThanChinese) {
    Size latin = m.measure("abcd", Font::system(16), 0, 0, 0, true);
    Size cjk = m.measure("中文测试", Font::system(16), 0, 0, 0, true);
    EXPECT_GT(latin.width, 16);
    EXPECT_LT(latin.width, cjk.width);
    // The line's height comes from the font, not from the characters in it, so both scripts must
    // agree exactly.
    EXPECT_DOUBLE_EQ(latin.height, cjk.height);
}

TEST_F(PangoTextMeasurerTest, WrapsAtTheMaximumWidth) {
    const Font f = Font::system(16);
    const double line = m.measure("中", f, 0, 0, 0, true).height;
    // 20 characters of 16 points in 100 points: six fit a line, so four lines.
    Size s = m.measure(repeat("中", 20), f, 100, 0, 0, true);
    EXPECT_LE(s.width, 100);
    // Six characters take 96 points, so a width of 90 or less would mean that a line broke too
    // early.
    EXPECT_GT(s.width, 90);
    EXPECT_NEAR(s.height, 4 * line, 0.5);
}

TEST_F(PangoTextMeasurerTest, WordWrapBreaksAtBlanks) {
    const Font f = Font::system(16);
    const double one = m.measure("hello", f, 0, 0, 0, true).width;
    // Two words and a blank need more than two word widths, so at 1.5 only one word fits and three
    // lines result.
    Size s = m.measure("hello hello hello", f, one * 1.5, 0, 0, true);
    // One word a line: nothing is cut inside a word.
    EXPECT_NEAR(s.width, one, 1);
    EXPECT_NEAR(s.height, 3 * m.lineHeight(f), 0.5);
    // A word wider than the line is broken inside, in either mode.
    for (bool wordWrap : {true, false}) {
        Size longWord = m.measure("abcdefghijklmnopqrstuvwxyz", f, one, 0, 0, wordWrap);
        EXPECT_LE(longWord.width, one);
        // More than 2.5 line heights means at least three lines.
        EXPECT_GT(longWord.height, 2.5 * m.lineHeight(f));
    }
}

TEST_F(PangoTextMeasurerTest, LineLimitAndSpacing) {
    const Font f = Font::system(14);
    const double line = m.lineHeight(f);
    const std::string text = repeat("很长的一段文字", 6);
    Size two = m.measure(text, f, 100, 2, 0, true);
    EXPECT_NEAR(two.height, 2 * line, 0.5);
    Size all = m.measure(text, f, 100, 0, 0, true);
    // The text has 42 characters. About seven of 14 points fit in 100, which gives some six lines,
    // well over the four asked for here.
    EXPECT_GT(all.height, 4 * line - 0.5);
    Size spaced = m.measure(text, f, 100, 2, 6, true);
    // Spacing goes between lines only: two lines have one gap, so 6 is added once.
    EXPECT_NEAR(spaced.height, 2 * line + 6, 0.5);
    // Newlines always break, even without a width.
    EXPECT_NEAR(m.measure("一\n二\n三", f, 0, 0, 0, true).height, 3 * line, 0.5);
    EXPECT_NEAR(m.measure("一\n二\n三", f, 0, 2, 0, true).height, 2 * line, 0.5);
}

TEST_F(PangoTextMeasurerTest, BoldAndSizeChangeTheMeasure) {
    Size regular = m.measure("Hello World", Font::system(16), 0, 0, 0, true);
    Size bold = m.measure("Hello World", Font::boldSystem(16), 0, 0, 0, true);
    Size big = m.measure("Hello World", Font::system(32), 0, 0, 0, true);
    EXPECT_GT(bold.width, regular.width);
    EXPECT_NEAR(big.width, 2 * regular.width, 1);
    // A named face that is not installed still measures (with the system face).
    Size named = m.measure("Hello World", Font::named("Arial-BoldMT", 16), 0, 0, 0, true);
    EXPECT_GT(named.width, regular.width * 0.8);
}

TEST_F(PangoTextMeasurerTest, EmptyAndBrokenText) {
    EXPECT_EQ(m.measure("", Font::system(16), 100, 0, 0, true), (Size{0, 0}));
    // The literal is split because \xfe directly followed by "cd" would be read as one longer hex
    // escape. The bytes ff and fe never occur in valid UTF-8.
    Size broken = m.measure(std::string("ab\xff\xfe" "cd"), Font::system(16), 0, 0, 0, true);
    EXPECT_GT(broken.width, 0);
    // A huge or negative width counts as unbounded rather than overflowing.
    Size huge = m.measure("中文", Font::system(16), 1e12, 0, 0, true);
    EXPECT_NEAR(huge.width, 32, 2);
    EXPECT_NEAR(m.measure("中文", Font::system(16), -5, 0, 0, true).width, 32, 2);
}

TEST_F(PangoTextMeasurerTest, AttributedRunsUseTheirOwnFonts) {
    AttributedString a("99 元起");
    a.addFont(0, 2, Font::named("Arial-BoldMT", 25));
    // Only two characters are left from index 3, so this run of three already reaches past the
    // end.
    a.addFont(3, 3, Font::system(14));
    Size s = m.measureAttributed(a, Font::system(14), 0, 0, true);
    Size small = m.measure("99 元起", Font::system(14), 0, 0, 0, true);
    Size large = m.measure("99 元起", Font::named("Arial-BoldMT", 25), 0, 0, 0, true);
    EXPECT_GT(s.width, small.width);
    EXPECT_LT(s.width, large.width);
    // The largest font on the line sets its height.
    EXPECT_NEAR(s.height, large.height, 1);
    // Runs past the end or across a surrogate pair do no harm.
    AttributedString b("😀中");
    // The emoji takes two UTF-16 units, so index 1 falls in the middle of it, and a length of 50
    // runs far past the text.
    b.runs.push_back({1, 50, Font::system(30), std::nullopt});
    EXPECT_GT(m.measureAttributed(b, Font::system(14), 0, 0, true).width, 0);
    // Line spacing of the attributed text counts.
    AttributedString c("一\n二");
    c.lineSpacing = 10;
    EXPECT_NEAR(m.measureAttributed(c, Font::system(14), 0, 0, true).height, 2 * m.lineHeight(Font::system(14)) + 10,
                0.5);
}

// Measures are remembered: asked again, in any order and beside requests that
// differ in one thing each, every answer is what a fresh measurer gives.
TEST_F(PangoTextMeasurerTest, RememberedMeasuresAreThoseOfEachRequest) {
    struct Request {
        std::string text;
        Font font;
        double maxWidth;
        int lines;
        double spacing;
        bool wrap;
    };
    const std::string longText = "a local guide abcdefghijklmnopqrstuvwxyz0123456789 " + repeat("\u4e2d\u6587", 12);
    const std::vector<Request> requests = {
        {longText, Font::system(15), 100, 0, 0, true},   {"hello hello hello", Font::system(16), 55, 0, 0, false},
        {longText, Font::system(15), 120, 0, 0, true},   {longText, Font::system(15), 100, 2, 0, true},
        {longText, Font::system(15), 100, 0, 6, true},   {longText, Font::boldSystem(15), 100, 0, 0, true},
        {longText, Font::system(16), 100, 0, 0, true},   {longText, Font::named("Arial-BoldMT", 15), 100, 0, 0, true},
        {longText + repeat("x", 30), Font::system(15), 100, 0, 0, true}, {"hello hello hello", Font::system(16), 55, 0, 0, true},
        {"Ag", Font::system(15), 0, 0, 0, true},
    };
    std::vector<Size> fresh;
    // A new measurer for each request has nothing remembered, so these sizes can serve as the
    // reference.
    for (const auto& r : requests) fresh.push_back(PangoTextMeasurer().measure(r.text, r.font, r.maxWidth, r.lines, r.spacing, r.wrap));
    // Requests 2 to 8 each change one thing in request 0. If a size came out equal, a mixed-up
    // answer would pass unseen. The last two requests have other texts and are left out.
    for (size_t i = 2; i + 2 < fresh.size(); ++i) EXPECT_NE(fresh[i], fresh[0]) << "request " << i << " differs in nothing measured";
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t k = 0; k < requests.size(); ++k) {
            // The first pass asks in order 0 to 10, the second backwards from 10 to 0, so repeats
            // meet different neighbours.
            const size_t i = pass == 0 ? k : requests.size() - 1 - k;
            const auto& r = requests[i];
            EXPECT_EQ(m.measure(r.text, r.font, r.maxWidth, r.lines, r.spacing, r.wrap), fresh[i]) << "request " << i;
        }
    }
    // The last request is a single unbounded line at size 15, so its height must equal the line
    // height.
    EXPECT_EQ(m.lineHeight(Font::system(15)), fresh.back().height);
    EXPECT_NE(m.lineHeight(Font::system(30)), m.lineHeight(Font::system(15)));
}

TEST(PangoTextMeasurerInstallTest, BecomesTheProcessMeasurer) {
    installDefaultTextMeasurer();
    EXPECT_NE(dynamic_cast<PangoTextMeasurer*>(&textMeasurer()), nullptr);
    Size s = boundingSize("中文中文", Font::system(16), {1000, 1000});
    EXPECT_NEAR(s.width, 64, 3);
    // The installed measurer belongs to the process and would otherwise outlive this test.
    setTextMeasurer(nullptr);
    EXPECT_EQ(dynamic_cast<PangoTextMeasurer*>(&textMeasurer()), nullptr);
}

}  // namespace
}  // namespace plat
