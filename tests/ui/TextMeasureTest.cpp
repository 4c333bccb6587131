/*
 * Checks text measuring against sizes worked out by hand from a fixed advance per UTF-16 unit, so
 * no real font affects the numbers. One test calls a measurer directly, and the next goes through
 * boundingSize, which uses the measurer last installed for the whole program. The last covers font
 * and colour runs laid over a string.
 */
#include "platform/ui/TextMeasure.h"

#include <gtest/gtest.h>

using namespace plat;

namespace {

struct MeasureCase {
    const char* text;
    // 0 sets no width limit.
    double maxWidth;
    // The most lines measured, 0 for no limit. With 2, "three" is dropped from "one two three", so
    // the width falls from 25 to 15.
    int lines;
    bool wordWrap;
    Size expected;
};

TEST(FixedAdvanceMeasurer, WidthsLinesAndWrapping) {
    FixedAdvanceMeasurer m;
    Font f = Font::system(10);  // ASCII 5, other units 10, lines 12
    MeasureCase cases[] = {
        {"abcd", 0, 0, true, {20, 12}},
        {"中文", 0, 0, true, {20, 12}},
        {"a😀", 0, 0, true, {25, 12}},  // the emoji is two UTF-16 units
        {"one two three", 30, 0, true, {25, 36}},  // one / two / three
        {"one two three", 30, 2, true, {15, 24}},
        {"one two three", 40, 0, true, {35, 24}},  // one two / three
        {"abcdefghij", 20, 0, true, {20, 36}},  // no blank: broken anywhere
        {"ab\ncd", 0, 0, true, {10, 24}},
        {"中文中文中", 25, 0, false, {20, 36}},
        {"", 100, 0, true, {0, 0}},
    };
    for (auto& c : cases) {
        Size s = m.measure(c.text, f, c.maxWidth, c.lines, 0, c.wordWrap);
        EXPECT_DOUBLE_EQ(s.width, c.expected.width) << c.text;
        EXPECT_DOUBLE_EQ(s.height, c.expected.height) << c.text;
    }
    // Line spacing goes between lines only.
    EXPECT_DOUBLE_EQ(m.measure("ab\ncd\nef", f, 0, 0, 4, true).height, 3 * 12 + 2 * 4);
}

TEST(FixedAdvanceMeasurer, BoundingSizeCapsToWholeLinesAndCanBeSwapped) {
    setTextMeasurer(nullptr);
    Font f = Font::system(10);
    EXPECT_EQ(boundingSize("one two three", f, {30, 30}), (Size{15, 24}));  // two whole lines fit
    struct Wide : TextMeasurer {
        Size measure(std::string_view, const Font&, double, int, double, bool) override { return {999, 1}; }
        double lineHeight(const Font&) override { return 1; }
    };
    setTextMeasurer(std::make_shared<Wide>());
    EXPECT_EQ(boundingSize("x", f, {40, 30}).width, 999);
    // The installed measurer outlives the test, so without this later measuring would still get
    // 999 by 1.
    setTextMeasurer(nullptr);
    EXPECT_EQ(boundingSize("x", f, {40, 30}).width, 5);
}

TEST(AttributedString, RunsAreClampedAndLastRunWins) {
    AttributedString s("价格 ¥100");  // 7 UTF-16 units
    EXPECT_EQ(s.length(), 7u);
    s.addFont(0, 2, Font::named("Arial-BoldMT", 25)).addFont(3, 100, Font::system(14));
    s.addColor(0, 7, Color::gray()).addColor(3, 4, Color::rgb(31, 132, 223));
    s.addFont(9, 1, Font::system(30));  // beyond the text: ignored
    EXPECT_EQ(s.runs.size(), 4u);
    // 100 units asked for from 3 are cut to the 4 left of 7.
    EXPECT_EQ(s.runs[1].length, 4u);
    EXPECT_EQ(s.fontAt(0)->size, 25);
    // Unit 2, the blank, falls between the font runs over 0-1 and 3-6.
    EXPECT_FALSE(s.fontAt(2).has_value());
    EXPECT_EQ(*s.colorAt(4), Color::rgb(31, 132, 223));
    EXPECT_EQ(*s.colorAt(1), Color::gray());
    // The ignored run of size 30 must not count here.
    EXPECT_EQ(s.largestFont(Font::system(12)).size, 25);
}

}  // namespace
