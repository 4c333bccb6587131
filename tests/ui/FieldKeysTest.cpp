// What a field's keyboard and its clear button let a person do, through the
// driver's tap, type, paste and key as the window delivers them, and what
// the field and an alert's field show while a long text is typed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "UiFixture.h"
#include "platform/automation/Driver.h"
#include "platform/ui/Alert.h"
#include "platform/ui/PangoTextMeasurer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapCount.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFieldClearButton.h"

using namespace plat;

namespace {

struct ClearDelegate : TextFieldDelegate {
    bool allowClear = true;
    int clears = 0;
    std::vector<std::string> asked;  // replacements offered
    bool textFieldShouldChangeCharactersInRange(TextField&, Range, const std::string& r) override {
        asked.push_back(r);
        return true;
    }
    bool textFieldShouldClear(TextField&) override {
        ++clears;
        return allowClear;
    }
};

class FieldKeys : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        window->setBackgroundColor(Color::white());
        field = std::make_shared<TextField>(Rect{20, 100, 280, 40});
        delegate = std::make_shared<ClearDelegate>();
        field->setDelegate(delegate);
        field->addTarget([this](const ViewPtr&) { ++changes; }, EditingChanged);
        window->addSubview(field);
    }
    Point inWindow(const View& v, Point p) { return v.convertPoint(p, nullptr); }
    Point clearButtonCentre() { return inWindow(*field, clearButtonRect(*field).center()); }

    // A pixel of the window as drawn at scale 1.
    struct Pixels {
        ImagePtr image;
        const uint8_t* at(double x, double y) const {
            return image->rgba().data() + (size_t(y) * size_t(image->pixelWidth()) + size_t(x)) * 4;
        }
        bool blue(double x, double y) const {
            auto p = at(x, y);
            return p[0] < 40 && p[1] > 100 && p[1] < 140 && p[2] > 220;
        }
        bool dark(double x, double y) const {
            auto p = at(x, y);
            return p[0] < 100 && p[1] < 100 && p[2] < 100;
        }
    };
    Pixels draw() { return {renderWindow(*window, 1)}; }

    Driver driver;
    std::shared_ptr<TextField> field;
    std::shared_ptr<ClearDelegate> delegate;
    int changes = 0;
};

// A pad has only its keys: a key it lacks is never pressed (the delegate is
// not asked), and a paste holding anything it cannot enter is refused whole.
TEST_F(FieldKeys, EachPadTakesOnlyWhatItsKeysEnterByTypingAndByPaste) {
    struct Case {
        KeyboardType pad;
        std::string typed, kept;     // typed key by key; what the field keeps
        std::string pasted, after;   // then pasted whole; the text after it
    };
    const std::vector<Case> cases = {
        {KeyboardType::NumberPad, "abc+-12", "12", "345", "12345"},
        {KeyboardType::NumberPad, "\xEF\xBC\x91" "2 3.", "23", "4a", "23"},  // a full-width "1" is no pad key
        {KeyboardType::NumberPad, "7", "7", "12.50", "7"},                    // never read as 1250
        {KeyboardType::PhonePad, "+86 138-*#x", "+86138*#", "0", "+86138*#0"},
        {KeyboardType::PhonePad, "1", "1", "138 0013", "1"},
        {KeyboardType::PhonePad, "", "", "+8613800138000", "+8613800138000"},
        {KeyboardType::DecimalPad, "12.5.0a,", "12.50", "3", "12.503"},
        {KeyboardType::DecimalPad, "0.", "0.", "1.5", "0."},  // a second separator
        {KeyboardType::DecimalPad, "", "", "3.14", "3.14"},
        {KeyboardType::Default, "abc+-12", "abc+-12", "x.y", "abc+-12x.y"},
        {KeyboardType::NumbersAndPunctuation, "a-1", "a-1", "b#", "a-1b#"},
        {KeyboardType::NamePhonePad, "Li 3", "Li 3", "+", "Li 3+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("typed \"" + c.typed + "\", pasted \"" + c.pasted + "\"");
        field->setText("");
        field->keyboardType = c.pad;
        delegate->asked.clear();
        ASSERT_TRUE(driver.tap(field).ok);
        auto typed = driver.type(c.typed);
        ASSERT_TRUE(typed.ok) << typed.error;
        EXPECT_EQ(field->text(), c.kept);
        EXPECT_EQ(typed.accepted, utf16Length(c.kept));
        EXPECT_EQ(delegate->asked.size(), utf16Length(c.kept)) << "asked only about keys the pad has";
        auto pasted = driver.paste(c.pasted);
        ASSERT_TRUE(pasted.ok) << pasted.error;
        EXPECT_EQ(field->text(), c.after);
        EXPECT_EQ(pasted.accepted, c.after == c.kept ? 0u : utf16Length(c.pasted));
    }
}

TEST_F(FieldKeys, ADecimalPadMayPutASeparatorInPlaceOfTheOneSelected) {
    field->keyboardType = KeyboardType::DecimalPad;
    ASSERT_TRUE(driver.tap(field).ok);
    ASSERT_TRUE(driver.type("1.5").ok);
    field->setSelectedRange({1, 1});
    EXPECT_EQ(driver.type(".").accepted, 1u);
    EXPECT_EQ(field->text(), "1.5");
    field->setSelectedRange({1, 1});
    EXPECT_EQ(driver.type("2").accepted, 1u);
    EXPECT_EQ(field->text(), "125");
    EXPECT_EQ(driver.type(".").accepted, 1u) << "the separator is free again";
    EXPECT_EQ(field->text(), "12.5");
    // Backspace and the program's own text are no keys of the pad.
    ASSERT_TRUE(driver.key("Backspace").ok);
    EXPECT_EQ(field->text(), "125");
    field->setText("n/a");
    EXPECT_EQ(field->text(), "n/a");
}

// The clear button shows by its mode, only while there is text to clear.
TEST_F(FieldKeys, TheClearButtonShowsAsItsModeSaysWhileThereIsText) {
    struct Case {
        TextFieldViewMode mode;
        bool editingShows, restingShows;
    };
    const std::vector<Case> cases = {
        {TextFieldViewMode::Never, false, false},
        {TextFieldViewMode::WhileEditing, true, false},
        {TextFieldViewMode::UnlessEditing, false, true},
        {TextFieldViewMode::Always, true, true},
    };
    auto other = std::make_shared<TextField>(Rect{20, 200, 280, 40});
    window->addSubview(other);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        field->clearButtonMode = c.mode;
        field->setText("");
        ASSERT_TRUE(driver.tap(field).ok);
        EXPECT_FALSE(isClearButtonShown(*field)) << "nothing to clear";
        ASSERT_TRUE(driver.type("上海").ok);
        EXPECT_EQ(isClearButtonShown(*field), c.editingShows);
        auto shown = draw();
        const Point centre = clearButtonCentre();
        auto grey = [&](const Pixels& px) {
            auto p = px.at(centre.x + 5, centre.y);  // on the disc, off the cross
            return p[0] > 150 && p[0] < 200 && std::abs(p[0] - p[2]) < 12;
        };
        EXPECT_EQ(grey(shown), c.editingShows);
        ASSERT_TRUE(driver.tap(other).ok);
        EXPECT_EQ(isClearButtonShown(*field), c.restingShows);
        EXPECT_EQ(grey(draw()), c.restingShows);
    }
}

TEST_F(FieldKeys, ATapOnTheClearButtonAsksTheDelegateAndEmptiesTheField) {
    field->clearButtonMode = TextFieldViewMode::WhileEditing;
    ASSERT_TRUE(driver.tap(field).ok);
    ASSERT_TRUE(driver.type("13800138000").ok);
    // The driver's tree says where it is.
    const Value shown = driver.tree(field)["clearButton"];
    EXPECT_EQ(shown["x"].doubleValue(), clearButtonRect(*field).x());
    EXPECT_EQ(shown["w"].doubleValue(), kClearButtonWidth);
    const int before = changes;
    // A tap on the text is no tap on the button.
    ASSERT_TRUE(driver.tapAt(inWindow(*field, {10, 20})).ok);
    EXPECT_EQ(field->text(), "13800138000");
    // The delegate may keep the text.
    delegate->allowClear = false;
    auto r = driver.tapAt(clearButtonCentre());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.hit, field);
    EXPECT_EQ(delegate->clears, 1);
    EXPECT_EQ(field->text(), "13800138000");
    EXPECT_EQ(changes, before);
    delegate->allowClear = true;
    ASSERT_TRUE(driver.tapAt(clearButtonCentre()).ok);
    EXPECT_EQ(delegate->clears, 2);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(changes, before + 1);
    EXPECT_TRUE(field->isFirstResponder()) << "the keys still go to it";
    EXPECT_FALSE(isClearButtonShown(*field));
    EXPECT_TRUE(driver.tree(field)["clearButton"].isNull());
    ASSERT_TRUE(driver.type("1").ok);
    EXPECT_EQ(field->text(), "1");
    // A press that begins on the button and slides off it clears nothing.
    window->touchBegin(clearButtonCentre());
    window->touchEnd(inWindow(*field, {20, 20}));
    EXPECT_EQ(field->text(), "1");
}

TEST_F(FieldKeys, TheClearButtonOfAFieldNotBeingEditedBeginsTheEditingAndClears) {
    field->clearButtonMode = TextFieldViewMode::Always;
    field->setText("旧的名字");
    ASSERT_TRUE(isClearButtonShown(*field));
    ASSERT_TRUE(driver.tapAt(clearButtonCentre()).ok);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "");
}

// The button sits beside the text: a text too long for the field ends before it.
TEST_F(FieldKeys, TheClearButtonNeverCoversTheText) {
    field->clearButtonMode = TextFieldViewMode::Always;
    field->textColor = Color::black();
    field->setText(std::string(60, 'W'));
    const Rect button = field->convertRect(clearButtonRect(*field), nullptr);
    EXPECT_GE(button.maxX(), 300 - 1);
    EXPECT_LE(button.width(), kClearButtonWidth);
    for (bool editing : {false, true}) {
        SCOPED_TRACE(editing);
        if (editing) ASSERT_TRUE(driver.tap(field).ok);
        auto px = draw();
        bool inkInButton = false, inkBeside = false;
        for (double y = button.minY(); y < button.maxY(); ++y) {
            for (double x = button.minX(); x < button.maxX(); ++x) inkInButton |= px.dark(x, y);
            for (double x = button.minX() - 20; x < button.minX(); ++x) inkBeside |= px.dark(x, y);
        }
        EXPECT_FALSE(inkInButton);
        EXPECT_TRUE(inkBeside) << "the text runs up to the button";
    }
}

// A field taking the keys keeps its caret in sight: a text longer than the
// field moves left, the caret at its right edge, and back when the caret does.
TEST_F(FieldKeys, TheCaretOfALongTextStaysInsideTheField) {
    ASSERT_TRUE(driver.tap(field).ok);
    const auto empty = draw();
    ASSERT_TRUE(driver.type(std::string(50, 'x') + "END").ok);
    auto px = draw();
    double rightmostBlue = -1;
    for (double x = 0; x < 320; ++x)
        if (px.blue(x, 120)) rightmostBlue = x;
    EXPECT_GT(rightmostBlue, 290) << "the caret at the field's right edge";
    EXPECT_LT(rightmostBlue, 300);
    // Nothing is drawn outside the field.
    for (double y = 90; y < 150; ++y)
        for (double x : {5.0, 15.0, 305.0, 315.0})
            EXPECT_EQ(std::memcmp(px.at(x, y), empty.at(x, y), 4), 0) << x << "," << y;
    field->setSelectedRange({0, 0});
    EXPECT_TRUE(draw().blue(21, 120)) << "at the start, the start shows";
}

// An alert's field: the text stays inside it and its caret shows where the keys go.
TEST_F(FieldKeys, AnAlertsFieldClipsALongTextAndShowsItsCaret) {
    auto alert = std::make_shared<AlertView>("旅行需知", "", nullptr, std::string("取消"), std::vector<std::string>{"确定"});
    alert->setAlertViewStyle(AlertViewStyle::PlainTextInput);
    alert->show();
    const auto empty = draw();
    // The field's box: the row where the empty field differs from the card around it.
    auto typed = driver.type("出发前请准备好护照、签证和往返机票，并提前两小时到达机场办理登机手续");
    ASSERT_TRUE(typed.ok) << typed.error;
    auto px = draw();
    double minX = 1e9, maxX = -1, minY = 1e9, maxY = -1, blueMaxX = -1;
    for (double y = 0; y < 568; ++y)
        for (double x = 0; x < 320; ++x) {
            if (std::memcmp(px.at(x, y), empty.at(x, y), 4) == 0) continue;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
            if (px.blue(x, y)) blueMaxX = std::max(blueMaxX, x);
        }
    ASSERT_GE(maxX, 0) << "the text shows";
    // The card is 270 wide in the middle; the field is inset 20 on each side.
    EXPECT_GE(minX, 25 + 16);
    EXPECT_LE(maxX, 320 - 25 - 16);
    EXPECT_LE(maxY - minY, 26);
    EXPECT_GT(blueMaxX, 320 - 25 - 20 - 8) << "the caret at the end of the text, at the field's edge";
    // A short text: the caret just after it.
    alert->textFieldAtIndex(0)->setText("");
    ASSERT_TRUE(driver.type("护照").ok);
    px = draw();
    blueMaxX = -1;
    for (double y = minY; y <= maxY; ++y)
        for (double x = 0; x < 320; ++x)
            if (px.blue(x, y)) blueMaxX = std::max(blueMaxX, x);
    EXPECT_GT(blueMaxX, 45);
    EXPECT_LT(blueMaxX, 90);
}

// A password in an alert shows as dots, one a character.
TEST_F(FieldKeys, AnAlertsSecureFieldShowsDots) {
    auto alert = std::make_shared<AlertView>("密码", "", nullptr, std::string("取消"), std::vector<std::string>{"确定"});
    alert->setAlertViewStyle(AlertViewStyle::SecureTextInput);
    alert->show();
    ASSERT_TRUE(driver.type("pw12").ok);
    const auto secure = draw();
    auto field = alert->textFieldAtIndex(0);
    field->secureTextEntry = false;
    auto same = [&](const Pixels& a, const Pixels& b) { return a.image->rgba() == b.image->rgba(); };
    EXPECT_FALSE(same(secure, draw())) << "the password itself is not drawn";
    field->setText("\u2022\u2022\u2022\u2022");
    EXPECT_TRUE(same(secure, draw()));
}

}  // namespace

// ---- the finger on the text: the caret where it taps, a drag and a double
// tap that select, and the selection drawn

namespace {

// What a person's eye finds: widths measured with the fonts the window draws.
double widthOf(const std::string& s, const Font& font) {
    static PangoTextMeasurer pango;
    return s.empty() ? 0 : pango.measure(s, font, 0, 1, 0, false).width;
}

struct RangeDelegate : TextFieldDelegate {
    std::vector<std::pair<Range, std::string>> asked;
    bool textFieldShouldChangeCharactersInRange(TextField&, Range r, const std::string& s) override {
        asked.push_back({r, s});
        return true;
    }
};

class FieldFinger : public FieldKeys {
protected:
    void SetUp() override {
        FieldKeys::SetUp();
        ranges = std::make_shared<RangeDelegate>();
        field->setDelegate(ranges);
    }
    // The window point `into` of the way across the character after `before`
    // on the field's line (not scrolled, set left).
    Point at(const std::string& before, const std::string& next, double into) {
        return {20 + widthOf(before, field->font) + into * widthOf(next, field->font), 120};
    }
    // The light blue behind selected text.
    static bool tint(const uint8_t* p) {
        return p[0] > 180 && p[0] < 225 && p[1] > 210 && p[1] < 240 && p[2] > 245;
    }
    int tintIn(const Pixels& px, double x0, double x1, double y0, double y1) {
        int n = 0;
        for (double y = y0; y < y1; ++y)
            for (double x = x0; x < x1; ++x) n += tint(px.at(x, y));
        return n;
    }
    std::shared_ptr<RangeDelegate> ranges;
};

}  // namespace

// A tap puts the caret at the character boundary nearest the finger, as the
// line is drawn: never inside a surrogate pair or a cluster of combining marks.
TEST_F(FieldFinger, ATapPlacesTheCaretAtTheBoundaryNearestTheFinger) {
    struct Case {
        std::string text, before, next;
        double into;  // how far across `next` the finger is
        std::string typed;
        bool secure = false;
    };
    const std::vector<Case> cases = {
        {"Zhang Sa", "Zha", "n", 0.2, "ZhaXng Sa"},
        {"Zhang Sa", "Zha", "n", 0.8, "ZhanXg Sa"},
        {"Zhang Sa", "", "Z", 0.2, "XZhang Sa"},
        {"张三丰", "张", "三", 0.3, "张X三丰"},
        {"张三丰", "张", "三", 0.7, "张三X丰"},
        {"a😀b", "a", "😀", 0.4, "aX😀b"},
        {"a😀b", "a", "😀", 0.6, "a😀Xb"},
        {"中🇨🇳国", "中", "🇨🇳", 0.6, "中🇨🇳X国"},
        {"ce\u0301t", "c", "e\u0301", 0.7, "ce\u0301Xt"},
        {"ce\u0301t", "c", "e\u0301", 0.3, "cXe\u0301t"},
        {"abcd", "\u2022\u2022", "\u2022", 0.2, "abXcd", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " after \"" + c.before + "\" " + std::to_string(c.into));
        advance(1);  // not a second tap of the case before
        window->endEditing(true);
        field->secureTextEntry = c.secure;
        field->setText(c.text);
        // Not being edited yet: the tap begins the editing with the caret there.
        ASSERT_TRUE(driver.tapAt(at(c.before, c.next, c.into)).ok);
        ASSERT_TRUE(field->isFirstResponder());
        ASSERT_TRUE(driver.type("X").ok);
        EXPECT_EQ(field->text(), c.typed);
    }
    // A field already being edited moves its caret where it is tapped.
    field->secureTextEntry = false;
    field->setText("Zhang Sa");
    ASSERT_TRUE(driver.tapAt(at("Zhang ", "S", 0.1)).ok);
    advance(1);
    ASSERT_TRUE(driver.tapAt(at("Zh", "a", 0.1)).ok);
    ASSERT_TRUE(driver.type("X").ok);
    EXPECT_EQ(field->text(), "ZhXang Sa");
    EXPECT_EQ(ranges->asked.back().first, (Range{2, 0}));
}

// A line longer than the field shows its end while typed; a tap finds the
// character it shows under the finger, and the line does not move under it.
TEST_F(FieldFinger, ATapInALongLineFindsWhatItShows) {
    ASSERT_TRUE(driver.tap(field).ok);
    const std::string text = "0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    ASSERT_TRUE(driver.type(text).ok);
    ASSERT_GT(widthOf(text, field->font), 280) << "the line is wider than the field";
    // The caret sits at the right edge, the end of the text before it.
    const double right = 20 + 280 - 2;
    const double xW = right - widthOf("WXYZ", field->font) + 0.2 * widthOf("W", field->font);
    const auto before = draw();
    ASSERT_TRUE(driver.tapAt({xW, 120}).ok);
    auto after = draw();
    // The text stays where it was: only the caret moved (from the end to
    // before "W"); elsewhere the pixels are the same.
    const double caretWas = right, caretIs = xW - 0.2 * widthOf("W", field->font);
    int moved = 0;
    for (double x = 22; x < right - 4; ++x)
        for (double y = 105; y < 135; ++y)
            if (std::fabs(x - caretWas) > 3 && std::fabs(x - caretIs) > 3 &&
                std::memcmp(before.at(x, y), after.at(x, y), 4) != 0)
                ++moved;
    EXPECT_EQ(moved, 0) << "the line moved under the finger";
    ASSERT_TRUE(driver.type("-").ok);
    EXPECT_EQ(field->text(), text.substr(0, text.size() - 4) + "-WXYZ");
    // Once moved to its start with the keys, a tap there finds the start's characters.
    field->setSelectedRange({0, 0});
    ASSERT_TRUE(driver.tapAt({20 + widthOf("012", field->font) + 0.2 * widthOf("3", field->font), 120}).ok);
    ASSERT_TRUE(driver.type("+").ok);
    EXPECT_EQ(field->text().substr(0, 6), "012+34");
    // A selection stretched with the keys to the end brings the end in sight.
    ASSERT_TRUE(driver.key("Shift+End").ok);
    ASSERT_TRUE(driver.tapAt({xW, 120}).ok);
    ASSERT_TRUE(driver.type("=").ok);
    EXPECT_EQ(field->text().substr(field->text().size() - 6), "-=WXYZ");
}

// A drag along the text of the field being edited selects from where it
// began to where the finger is; BackSpace then deletes just that, through
// the delegate. A field not being edited is not selected by a drag.
TEST_F(FieldFinger, ADragAlongTheEditedTextSelectsAndBackSpaceDeletesThat) {
    field->setText("Zhang San Feng");
    ASSERT_TRUE(driver.drag(at("Zhang ", "S", 0.1), at("Zhang Sa", "n", 0.9)).ok);
    EXPECT_EQ(field->selectedRange().length, 0u) << "not being edited: no selection";
    ASSERT_TRUE(driver.tapAt(at("Z", "h", 0.1)).ok);
    ASSERT_TRUE(field->isFirstResponder());
    struct Case {
        std::string from, fromNext, to, toNext;
        Range selected;
    };
    const std::vector<Case> cases = {
        {"Zhang ", "S", "Zhang Sa", "n", {6, 3}},  // rightwards
        {"Zhang Sa", "n", "Zhang ", "S", {6, 3}},  // leftwards
        {"", "Z", "Zhang San Fen", "g", {0, 14}},  // the whole line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + " → " + c.to);
        const double into = c.from.size() < c.to.size() ? 0.1 : 0.9;
        ASSERT_TRUE(driver.drag(at(c.from, c.fromNext, into), at(c.to, c.toNext, 1 - into)).ok);
        EXPECT_EQ(field->selectedRange(), c.selected);
        EXPECT_TRUE(field->isFirstResponder());
    }
    ASSERT_TRUE(driver.drag(at("Zhang ", "S", 0.1), at("Zhang Sa", "n", 0.9)).ok);
    ASSERT_TRUE(driver.key("Backspace").ok);
    EXPECT_EQ(field->text(), "Zhang  Feng");
    EXPECT_EQ(ranges->asked.back(), (std::pair{Range{6, 3}, std::string()}));
}

// Inside a list that scrolls sideways, a drag on a field not being edited
// moves the list; on the field being edited it selects and the list stays.
TEST_F(FieldFinger, InAScrollViewOnlyTheFieldBeingEditedTakesTheDrag) {
    auto list = std::make_shared<ScrollView>(Rect{0, 60, 320, 200});
    list->setContentSize({900, 200});
    field->removeFromSuperview();
    field->setFrame({20, 40, 280, 40});
    list->addSubview(field);
    window->addSubview(list);
    field->setText("Zhang San Feng");
    // The field shows where it did: 100 points down the window.
    ASSERT_TRUE(driver.drag(at("Zhang Sa", "n", 0.9), at("", "Z", 0.1)).ok);
    EXPECT_GT(list->contentOffset().x, 40) << "the list moved";
    EXPECT_EQ(field->selectedRange().length, 0u);
    list->setContentOffset({0, 0});
    ASSERT_TRUE(driver.tapAt(at("Z", "h", 0.1)).ok);
    ASSERT_TRUE(field->isFirstResponder());
    ASSERT_TRUE(driver.drag(at("Zhang Sa", "n", 0.9), at("", "Z", 0.1)).ok);
    EXPECT_EQ(list->contentOffset().x, 0) << "the list stays";
    EXPECT_EQ(field->selectedRange(), (Range{0, 9}));
}

// Two taps in quick succession select the word under the finger (the
// language's own word boundaries); typing then replaces it.
TEST_F(FieldFinger, ADoubleTapSelectsTheWordUnderTheFinger) {
    struct Case {
        std::string text, before, next;
        Range word;
        std::string typed;
    };
    const std::vector<Case> cases = {
        {"Zhang San Feng", "Zhang S", "a", {6, 3}, "Zhang X Feng"},
        {"Zhang San Feng", "Zh", "a", {0, 5}, "X San Feng"},
        {"我们去北京旅游", "我们去", "北", {3, 2}, "我们去X旅游"},
        {"hi 😀 there", "hi ", "😀", {3, 2}, "hi X there"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        window->endEditing(true);
        field->setText(c.text);
        const Point p = at(c.before, c.next, 0.5);
        advance(1);
        ASSERT_TRUE(driver.hold(p, 0.05).ok);
        advance(0.1);
        ASSERT_TRUE(driver.hold(p, 0.05).ok);
        EXPECT_EQ(field->selectedRange(), c.word);
        ASSERT_TRUE(driver.type("X").ok);
        EXPECT_EQ(field->text(), c.typed);
    }
    // Presses held as a hand holds them: the second follows the first's lift.
    field->setText("Zhang San Feng");
    advance(1);
    ASSERT_TRUE(driver.hold(at("Zhang S", "a", 0.5), 0.3).ok);
    advance(0.1);
    ASSERT_TRUE(driver.hold(at("Zhang S", "a", 0.5), 0.3).ok);
    EXPECT_EQ(field->selectedRange(), (Range{6, 3}));
    // Taps too far apart in time are two taps: the caret, no word.
    field->setText("Zhang San Feng");
    const Point p = at("Zhang S", "a", 0.1);
    advance(1);
    ASSERT_TRUE(driver.tapAt(p).ok);
    advance(TapCount::kInterval + 0.05);
    ASSERT_TRUE(driver.tapAt(p).ok);
    EXPECT_EQ(field->selectedRange(), (Range{7, 0}));
}

// A selection made with the keys shows as a light blue behind the text, and
// the caret hides while it shows; BackSpace deletes what was shown.
TEST_F(FieldFinger, ASelectionMadeWithTheKeysIsDrawn) {
    field->textColor = Color::black();
    field->setText("Zhang Sa");
    ASSERT_TRUE(driver.tapAt(at("Zhang S", "a", 0.9)).ok);
    const double zha = 20 + widthOf("Zha", field->font), sa = 20 + widthOf("Zhang ", field->font),
                 end = 20 + widthOf("Zhang Sa", field->font);
    // A caret's soft edge has the tint's colour: a handful of pixels, where
    // the tint behind two letters covers hundreds.
    auto px = draw();
    EXPECT_LT(tintIn(px, 20, 300, 100, 140), 30) << "a caret alone: nothing tinted";
    ASSERT_TRUE(driver.key("Shift+Left").ok);
    ASSERT_TRUE(driver.key("Shift+Left").ok);
    px = draw();
    EXPECT_GT(tintIn(px, sa, end, 100, 140), 150) << "\"Sa\" is tinted";
    EXPECT_EQ(tintIn(px, 20, zha, 100, 140), 0) << "\"Zha\" is not";
    bool caret = false;
    for (double x = 20; x < 300; ++x) caret |= px.blue(x, 120);
    EXPECT_FALSE(caret) << "the caret hides behind a selection";
    ASSERT_TRUE(driver.key("Backspace").ok);
    EXPECT_EQ(field->text(), "Zhang ");
    ASSERT_TRUE(driver.key("SelectAll").ok);
    px = draw();
    EXPECT_GT(tintIn(px, 20, zha, 100, 140), 200) << "all of it is tinted";
    ASSERT_TRUE(driver.key("Right").ok);
    EXPECT_EQ(tintIn(draw(), 20, zha, 100, 140), 0);
    ASSERT_TRUE(driver.key("Shift+Home").ok);
    EXPECT_GT(tintIn(draw(), 20, zha, 100, 140), 200);
}

// An alert's field and a text view draw their selection too.
TEST_F(FieldFinger, AnAlertsFieldAndATextViewDrawTheirSelection) {
    auto alert = std::make_shared<AlertView>("备注", "", nullptr, std::string("取消"), std::vector<std::string>{"确定"});
    alert->setAlertViewStyle(AlertViewStyle::PlainTextInput);
    alert->show();
    ASSERT_TRUE(driver.type("护照签证").ok);
    const int unselected = tintIn(draw(), 0, 320, 0, 568);
    ASSERT_TRUE(driver.key("SelectAll").ok);
    EXPECT_GT(tintIn(draw(), 0, 320, 0, 568), unselected + 500) << "four characters tinted";
    alert->dismissWithClickedButtonIndex(0, false);

    auto tv = std::make_shared<TextView>(Rect{20, 200, 200, 200});
    tv->font = Font::system(17);
    window->addSubview(tv);
    tv->setText("The quick brown fox jumps over the lazy dog and runs far away");
    ASSERT_TRUE(driver.tap(tv).ok);
    ASSERT_TRUE(driver.key("SelectAll").ok);
    auto px = draw();
    int rows = 0;  // rows of the view with tint: more than one line's
    for (double y = 200; y < 400; ++y) rows += tintIn(px, 20, 220, y, y + 1) > 5;
    EXPECT_GT(rows, 40) << "every wrapped line is tinted";
}

// In a text view a tap on a wrapped line puts the caret on that line, where
// the finger is; a drag along its text selects across lines.
TEST_F(FieldFinger, InATextViewATapOnAWrappedLinePlacesTheCaretThere) {
    auto tv = std::make_shared<TextView>(Rect{20, 200, 200, 200});
    tv->font = Font::system(17);
    window->addSubview(tv);
    const std::string text = "The quick brown fox jumps over the lazy dog and runs far away";
    tv->setText(text);
    // The word that starts the second line: the first whose end no longer fits one line.
    static PangoTextMeasurer pango;
    const double lineWidth = 200 - 2 * 5, line = pango.lineHeight(tv->font);
    size_t start = 0;
    for (size_t i = text.find(' '); i != std::string::npos; i = text.find(' ', i + 1)) {
        if (pango.measure(text.substr(0, i), tv->font, lineWidth, 0, 0, true).height > line * 1.5) break;
        start = i + 1;
    }
    ASSERT_GT(start, 0u);
    const Point tap{20 + 5 + widthOf(text.substr(start, 2), tv->font) + 0.2 * widthOf(text.substr(start + 2, 1), tv->font),
                    200 + 8 + line * 1.5};
    ASSERT_TRUE(driver.tapAt(tap).ok);
    ASSERT_TRUE(tv->isFirstResponder());
    EXPECT_EQ(tv->selectedRange(), (Range{start + 2, 0}));
    ASSERT_TRUE(driver.type("X").ok);
    EXPECT_EQ(tv->text(), text.substr(0, start + 2) + "X" + text.substr(start + 2));
    // From the first line's second character to the tapped place on the second.
    tv->setText(text);
    const Point first{20 + 5 + widthOf("T", tv->font) + 0.2 * widthOf("h", tv->font), 200 + 8 + line * 0.5};
    ASSERT_TRUE(driver.drag(first, tap).ok);
    EXPECT_EQ(tv->selectedRange(), (Range{1, start + 1}));
    ASSERT_TRUE(driver.key("Backspace").ok);
    EXPECT_EQ(tv->text(), "T" + text.substr(start + 2));
}

// A text view being edited whose text is taller than it scrolls by an up or
// down drag, the caret left where it was; along a line a drag still selects,
// and so does a double tap.
TEST_F(FieldFinger, ALongTextViewBeingEditedScrollsByAnUpOrDownDrag) {
    auto tv = std::make_shared<TextView>(Rect{20, 200, 200, 100});
    tv->font = Font::system(17);
    window->addSubview(tv);
    std::string text;
    for (int i = 0; i < 12; ++i) text += "line " + std::to_string(i) + " of it\n";
    tv->setText(text);
    ASSERT_TRUE(driver.tapAt({30, 212}).ok);
    ASSERT_TRUE(tv->isFirstResponder());
    tv->setContentOffset({0, 0});
    ASSERT_GT(tv->maxContentOffset().y, 100) << "taller than the view";
    const Range caret = tv->selectedRange();
    // Up 60 points, slowly, as a hand drags.
    window->touchBegin({100, 280});
    for (int i = 1; i <= 12; ++i) {
        advance(0.05);
        window->touchMove({100.0 + i % 2, 280 - 5.0 * i});
    }
    window->touchEnd({100, 220});
    advance(1);
    EXPECT_NEAR(tv->contentOffset().y, 60, 1);
    EXPECT_EQ(tv->selectedRange(), caret) << "nothing selected";
    EXPECT_TRUE(tv->isFirstResponder());
    // Along a line, it selects and stays where it is.
    ASSERT_TRUE(driver.drag({28, 215}, {150, 216}).ok);
    EXPECT_GT(tv->selectedRange().length, 3u);
    EXPECT_NEAR(tv->contentOffset().y, 60, 1);
    // Two quick taps select a word.
    const Point word{40, 215};
    for (int i = 0; i < 2; ++i) {
        window->touchBegin(word);
        advance(0.08);
        window->touchEnd(word);
        advance(0.12);
    }
    EXPECT_EQ(tv->selectedRange().length, 4u) << "\"line\"";
}

// A tap on an alert's field puts its caret where the finger fell, and two
// quick taps select the word there; the alert stays.
TEST_F(FieldFinger, ATapOnAnAlertsFieldPlacesItsCaret) {
    auto alert = std::make_shared<AlertView>("备注", "", nullptr, std::string("取消"), std::vector<std::string>{"确定"});
    alert->setAlertViewStyle(AlertViewStyle::PlainTextInput);
    alert->show();
    const auto empty = draw();
    ASSERT_TRUE(driver.type("护照签证").ok);
    const auto px = draw();
    // The text's ink: where the field differs from the empty one, the caret aside.
    double minX = 1e9, minY = 1e9, maxY = -1;
    for (double y = 0; y < 568; ++y)
        for (double x = 0; x < 320; ++x)
            if (std::memcmp(px.at(x, y), empty.at(x, y), 4) != 0 && px.dark(x, y))
                minX = std::min(minX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    ASSERT_GE(maxY, 0);
    const Font font = Font::system(13);
    const Point p{minX + widthOf("护照", font) + 0.2 * widthOf("签", font), (minY + maxY) / 2};
    auto touch = [&] {
        window->touchBegin(p);
        advance(0.05);
        window->touchEnd(p);
    };
    auto field0 = alert->textFieldAtIndex(0);
    advance(1);
    touch();
    EXPECT_EQ(field0->selectedRange(), (Range{2, 0}));
    advance(0.1);
    touch();
    EXPECT_EQ(field0->selectedRange(), (Range{2, 2}));
    ASSERT_TRUE(driver.type("X").ok);
    EXPECT_EQ(field0->text(), "护照X");
    EXPECT_EQ(window->topAlert(), alert);
}

// A tap held as a hand holds it in the empty space below a text view's text
// puts the caret at the end of the text, wherever the finger is across; a
// tap on a line still finds the character under the finger.
TEST_F(FieldFinger, ATapBelowATextViewsTextPutsTheCaretAtItsEnd) {
    auto tv = std::make_shared<TextView>(Rect{20, 200, 200, 200});
    tv->font = Font::system(17);
    window->addSubview(tv);
    static PangoTextMeasurer pango;
    const double line = pango.lineHeight(tv->font), top = 200 + 8, left = 20 + 5;
    auto press = [&](Point p) {
        advance(1);  // no second tap of the one before
        window->touchBegin(p);
        advance(0.08);
        window->touchEnd(p);
    };
    struct Case {
        const char* what;
        std::string text;
        bool editing;  // already being edited
        double x, linesDown;  // where the finger falls: across, and lines down from the top
        std::string typed;
    };
    const std::string wrapped = "The quick brown fox jumps over the lazy dog and runs far away";
    const std::vector<Case> cases = {
        {"under the middle of a word, not yet edited", "thanks", false, left + widthOf("tha", tv->font) + 1, 2.5, "thanksX"},
        {"under the middle of a word, being edited", "thanks", true, left + widthOf("tha", tv->font) + 1, 2.5, "thanksX"},
        {"right under the line", "thanks", true, left + widthOf("th", tv->font), 1.2, "thanksX"},
        {"at the far left, below wrapped lines", wrapped, false, left + 1, 6.5, wrapped + "X"},
        {"below an empty last line", "thanks\n", true, left + 20, 4, "thanks\nX"},
        {"on the line itself", "thanks", true, left + widthOf("tha", tv->font) + 1, 0.5, "thaXnks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window->endEditing(true);
        tv->setText(c.text);
        if (c.editing) {
            press({left + 2, top + line / 2});
            ASSERT_TRUE(tv->isFirstResponder());
        }
        press({c.x, top + line * c.linesDown});
        ASSERT_TRUE(tv->isFirstResponder());
        ASSERT_TRUE(driver.type("X").ok);
        EXPECT_EQ(tv->text(), c.typed);
    }
}

// BackSpace, Delete and the arrows step over whole characters as a reader
// sees them, in a field and in a text view, as the keys come from the window:
// a flag, a family joined by ZWJ, a skin tone, a keycap, a letter with its mark.
TEST_F(FieldKeys, BackSpaceDeleteAndTheArrowsStepOverWholeCharacters) {
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    auto tv = std::make_shared<TextView>(Rect{20, 200, 280, 200});
    tv->font = Font::system(17);
    window->addSubview(tv);
    const std::string family = "👨‍👩‍👧‍👦", thumb = "👍🏽", keycap = "1️⃣";
    struct Case {
        std::string text;
        std::vector<std::string> keys;  // from the caret at the end
        std::string typed;              // after "|" is typed
    };
    const std::vector<Case> cases = {
        {"中🇨🇳", {"Backspace"}, "中|"},
        {"🇨🇳🇺🇸", {"Backspace"}, "🇨🇳|"},
        {"a" + family, {"Backspace"}, "a|"},
        {"ok" + thumb, {"Backspace"}, "ok|"},
        {"#" + keycap, {"Backspace"}, "#|"},
        {"ce\u0301", {"Backspace"}, "c|"},
        {"ab", {"Backspace"}, "a|"},
        {"x🇨🇳y", {"Left", "Left"}, "x|🇨🇳y"},
        {"x🇨🇳y", {"Home", "Right", "Right"}, "x🇨🇳|y"},
        {"x" + family + "y", {"Home", "Right", "Delete"}, "x|y"},
        {"🇨🇳🇺🇸", {"Home", "Delete"}, "|🇺🇸"},
        {"a" + thumb + "b", {"Left", "Shift+Left"}, "a|b"},
        {keycap + keycap, {"Left", "Backspace"}, "|" + keycap},
        // Long texts, read in part around the caret: pairs of letters still pair from the first.
        {"a" + repeat("🇨🇳", 150), {"Backspace", "Left"}, "a" + repeat("🇨🇳", 148) + "|🇨🇳"},
        {repeat("中", 300) + "🇯🇵🇺🇸", {"Left", "Left", "Right"}, repeat("中", 300) + "🇯🇵|🇺🇸"},
    };
    for (const auto& target : std::vector<std::shared_ptr<TextInput>>{field, tv}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(target == field ? "field: " : "text view: ") + c.text.substr(0, 40) + " " + c.keys.front());
            window->endEditing(true);
            auto view = std::dynamic_pointer_cast<View>(target);
            if (target == field) field->setText(c.text);
            else tv->setText(c.text);
            ASSERT_TRUE(view->becomeFirstResponder());
            target->setSelectedRange({target->textLength(), 0});
            for (const auto& k : c.keys) ASSERT_TRUE(driver.key(k).ok) << k;
            ASSERT_TRUE(driver.type("|").ok);
            EXPECT_EQ(target->text(), c.typed);
        }
    }
}

// Home and End in the field or text view being edited move its caret to its
// line's start and end (a text view's wrapped line as drawn); the page around
// it stays where it is, and a text view keeps the caret's line in sight.
TEST_F(FieldKeys, HomeAndEndMoveTheCaretToTheLinesEndsAndThePageStays) {
    auto page = std::make_shared<ScrollView>(Rect{0, 0, 320, 568});
    page->setContentSize({320, 2000});
    field->removeFromSuperview();
    field->setFrame({20, 400, 280, 40});
    page->addSubview(field);
    auto tv = std::make_shared<TextView>(Rect{20, 460, 200, 200});
    tv->font = Font::system(17);
    page->addSubview(tv);
    window->addSubview(page);
    page->setContentOffset({0, 300});
    window->layoutAll();

    field->setText("Zhang San");
    ASSERT_TRUE(driver.tapAt(inWindow(*field, {20 + widthOf("Zhang", field->font), 20})).ok);
    ASSERT_TRUE(driver.key("Home", inWindow(*field, {20, 20})).ok);
    ASSERT_TRUE(driver.type("<").ok);
    ASSERT_TRUE(driver.key("End", inWindow(*field, {20, 20})).ok);
    ASSERT_TRUE(driver.type(">").ok);
    EXPECT_EQ(field->text(), "<Zhang San>");
    EXPECT_EQ(page->contentOffset().y, 300) << "the page stays";

    // The wrapped lines as the text view draws them.
    const std::string text = "The quick brown fox jumps over the lazy dog and runs far away";
    static PangoTextMeasurer pango;
    const double lineWidth = 200 - 2 * 5, line = pango.lineHeight(tv->font);
    std::vector<size_t> starts{0};
    for (size_t i = text.find(' '); i != std::string::npos; i = text.find(' ', i + 1))
        if (pango.measure(text.substr(0, i), tv->font, lineWidth, 0, 0, true).height > line * (starts.size() + 0.5))
            starts.push_back(text.rfind(' ', i - 1) + 1);
    ASSERT_GE(starts.size(), 3u);
    tv->setText(text);
    // On the second line, after its second character.
    ASSERT_TRUE(driver.tapAt(inWindow(*tv, {5 + widthOf(text.substr(starts[1], 2), tv->font), 8 + line * 1.5})).ok);
    ASSERT_EQ(tv->selectedRange(), (Range{starts[1] + 2, 0}));
    ASSERT_TRUE(driver.key("Home").ok);
    EXPECT_EQ(tv->selectedRange(), (Range{starts[1], 0}));
    ASSERT_TRUE(driver.key("End").ok);
    EXPECT_EQ(tv->selectedRange(), (Range{starts[2] - 1, 0})) << "before the blank the line wraps at";
    ASSERT_TRUE(driver.key("Shift+Home").ok);
    EXPECT_EQ(tv->selectedRange(), (Range{starts[1], starts[2] - 1 - starts[1]})) << "the line selected";
    ASSERT_TRUE(driver.key("Right").ok);
    ASSERT_TRUE(driver.type("!").ok);
    EXPECT_EQ(tv->text(), text.substr(0, starts[2] - 1) + "!" + text.substr(starts[2] - 1));
    EXPECT_EQ(page->contentOffset().y, 300) << "the page stays";

    // A text taller than its view, read at its end: Home brings the caret's line back in sight.
    std::string lines;
    for (int i = 1; i <= 20; ++i) lines += "第" + std::to_string(i) + "行\n";
    tv->setText(lines + "最后");
    ASSERT_TRUE(tv->becomeFirstResponder());
    tv->setSelectedRange({1, 0});
    tv->setContentOffset({0, tv->maxContentOffset().y});
    ASSERT_TRUE(driver.key("Home").ok);
    EXPECT_EQ(tv->selectedRange(), (Range{0, 0}));
    EXPECT_LE(tv->contentOffset().y, tv->textContainerInset.top) << "the first line in sight";
    ASSERT_TRUE(driver.key("End").ok);
    EXPECT_EQ(tv->selectedRange(), (Range{toUtf16("第1行").size(), 0}));
    EXPECT_EQ(page->contentOffset().y, 300);
}
