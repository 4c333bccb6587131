// What a field's keyboard and its clear button let a person do, through the
// driver's tap, type, paste and key as the window delivers them, and what
// the field and an alert's field show while a long text is typed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "UiFixture.h"
#include "platform/automation/Driver.h"
#include "platform/ui/Alert.h"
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
