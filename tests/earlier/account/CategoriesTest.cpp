/*
 * Checks the helpers that read a colour from text, recognise Chinese text, close the keyboard and
 * look up bundled pictures. The text helpers run over tables of cases, with the failing text
 * printed. The keyboard tests put a screen into the fixture's window and drive it with taps,
 * because the recognisers are on the view only while a field is being edited. One test lets its
 * screen go, to show that the set-up does not keep it alive.
 */
#include <gtest/gtest.h>

#include "earlier/account/Categories.h"
#include "platform/automation/Driver.h"
#include "platform/ui/Control.h"
#include "platform/ui/TextField.h"
#include "shell/ShellFixture.h"

using namespace plat;
using namespace earlier;

namespace {

class Categories : public shelltest::ShellFixture {};

TEST_F(Categories, ColourTextsAndTheirClearCases) {
    // One prefix is dropped before six hex digits are required: "#", "0X" or "0X#", but not "#0X".
    // So "0X#ABCDEF" is a colour, while "#0XABCDEF" comes out clear.
    struct Case {
        const char* text;
        bool clear;
        int rgb = 0xABCDEF;
    } cases[] = {
        {"ABCDEF", false},     {"#abcdef", false},   {"  0xabcdef \n", false}, {"0X#ABCDEF", false},
        {"#ABC", true},        {"0X#ABC", true},     {"#0XABCDEF", true},     {"", true},
        {"ABCDEG", true},      {"ABCDEF12", true},
        // Every blank and line break at either end, as the project's trim takes them.
        {"\u3000#ABCDEF\u3000", false}, {"\u00A0ABCDEF", false}, {"#ABCDEF\u2003", false},
        {"\u0085#abcdef\u0085", false}, {"\u2028ABCDEF\u2029", false}, {"\u205F\t#ABCDEF\r\n\u00A0", false},
        {"\u3000 \u00A0\u2003\u0085\u2028", true},
        // Only at the ends: a blank inside is no colour.
        {"#ABC\u3000DEF", true}, {"AB\u00A0CDEF", true},
        // The whole text upper-cased, as Unicode maps it: each "ﬀ" is "FF".
        {"\uFB00\uFB00\uFB00", false, 0xFFFFFF}, {" #\uFB00\uFB00\uFB00", false, 0xFFFFFF},
        {"#\uFB00\uFB00", true}, {"\uFB00\uFB00\uFB00\uFB00", true},
    };
    for (const auto& c : cases) {
        Color got = htmlColorWithAlpha(c.text, 0.5);
        // Splits the number into its three bytes: 0xABCDEF gives 0xAB, 0xCD and 0xEF. The alpha
        // 0.5 is exact in binary, so it can be compared with ==.
        const Color want = Color::rgb(c.rgb >> 16, (c.rgb >> 8) & 0xFF, c.rgb & 0xFF, 0.5);
        if (c.clear)
            EXPECT_EQ(got.a, 0) << c.text;
        else
            EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b && got.a == 0.5) << c.text;
    }
}

// One character outside the range spoils the whole text, even a trailing blank or the Chinese full
// stop. An empty text has no such character and is still not Chinese.
TEST_F(Categories, ChineseTextIsOnlyCharactersOfTheCommonRange) {
    struct Case {
        const char* text;
        bool chinese;
    } cases[] = {{"北京", true}, {"北京 ", false}, {"北京1", false}, {"", false}, {"北京。", false}, {"ab", false}};
    for (const auto& c : cases) EXPECT_EQ(isChinese(c.text), c.chinese) << c.text;
}

TEST_F(Categories, ATapAnywhereClosesTheKeyboardAndOtherwiseTapsReachTheControls) {
    auto screen = std::make_shared<ViewController>();
    window->setRootViewController(screen);
    auto field = std::make_shared<TextField>(Rect{20, 100, 200, 30});
    field->placeholder = "名字";
    screen->view()->addSubview(field);
    int taps = 0;
    auto button = std::make_shared<Button>(Rect{20, 300, 100, 40});
    button->setTitle("按钮");
    button->addTarget([&](const ViewPtr&) { ++taps; }, TouchUpInside);
    screen->view()->addSubview(button);

    DismissKeyboard::setupForDismissKeyboard(screen);
    DismissKeyboard::setupForDismissKeyboard(screen);  // a second call adds a second recogniser
    Driver driver(window);
    ASSERT_TRUE(driver.tap(ViewQuery::text("按钮")).ok);
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(screen->view()->gestureRecognizers().empty());

    // The second round shows that recognisers taken off with the keyboard are put back when it
    // returns.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(driver.tap(ViewQuery::placeholder("名字")).ok);
        ASSERT_EQ(window->firstResponder(), field);
        // One for each of the two set-up calls above.
        EXPECT_EQ(screen->view()->gestureRecognizers().size(), 2u);
        // This point is outside both the field and the button, so only a recogniser can end the
        // editing.
        ASSERT_TRUE(driver.tapAt({300, 500}).ok);
        EXPECT_NE(window->firstResponder(), field);
        EXPECT_TRUE(screen->view()->gestureRecognizers().empty());
    }
    ASSERT_TRUE(driver.tap(ViewQuery::text("按钮")).ok);
    EXPECT_EQ(taps, 2);

    // The recogniser's action, called by itself, takes the keyboard from whichever field has it.
    ASSERT_TRUE(driver.tap(ViewQuery::placeholder("名字")).ok);
    ASSERT_EQ(window->firstResponder(), field);
    DismissKeyboard::tapAnywhereToDismissKeyboard(*screen);
    EXPECT_NE(window->firstResponder(), field);
}

// The set-up must not own the screen: a strong reference held by an observation would keep the
// weak pointer from expiring.
TEST_F(Categories, TheObservationsGoWithTheScreen) {
    std::weak_ptr<ViewController> gone;
    {
        auto screen = std::make_shared<ViewController>();
        DismissKeyboard::setupForDismissKeyboard(screen);
        gone = screen;
    }
    EXPECT_TRUE(gone.expired());
    // A keyboard after the screen went reaches no handler of it.
    auto other = std::make_shared<ViewController>();
    window->setRootViewController(other);
    auto field = std::make_shared<TextField>(Rect{20, 100, 200, 30});
    other->view()->addSubview(field);
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(other->view()->gestureRecognizers().empty());
}

TEST_F(Categories, NamedPicturesComeFromTheBundle) {
    EXPECT_TRUE(earlier::Image("loading1"));
    EXPECT_FALSE(earlier::Image("no-such-picture"));
}

}  // namespace
