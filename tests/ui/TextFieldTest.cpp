#include <algorithm>

#include "platform/foundation/Text.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "ui/UiFixture.h"

using namespace plat;
using uitest::UiFixture;

namespace {

// A phone-number field as screens write it: at most `limit` UTF-16 units.
struct LimitDelegate : TextFieldDelegate {
    size_t limit = 11;
    bool allowBegin = true;
    std::vector<std::pair<Range, std::string>> asked;
    std::vector<std::string> events;
    bool textFieldShouldBeginEditing(TextField&) override {
        events.push_back("shouldBegin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(TextField&) override { events.push_back("didBegin"); }
    void textFieldDidEndEditing(TextField&) override { events.push_back("didEnd"); }
    bool textFieldShouldChangeCharactersInRange(TextField& tf, Range range, const std::string& repl) override {
        asked.push_back({range, repl});
        return utf16Length(utf16Replace(tf.text(), range, repl)) <= limit;
    }
    bool textFieldShouldReturn(TextField& tf) override {
        events.push_back("shouldReturn");
        tf.resignFirstResponder();
        return false;
    }
};

class TextFieldTyping : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        field = std::make_shared<TextField>(Rect{20, 100, 280, 40});
        delegate = std::make_shared<LimitDelegate>();
        field->setDelegate(delegate);
        field->addTarget([this](const ViewPtr&) { ++changes; }, EditingChanged);
        window->addSubview(field);
    }
    std::shared_ptr<TextField> field;
    std::shared_ptr<LimitDelegate> delegate;
    int changes = 0;
};

TEST_F(TextFieldTyping, TypingPastTheLimitIsRefused) {
    EXPECT_EQ(window->tap({30, 110}), field);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->typeText("138001380001"), 11u);  // twelve digits, one refused
    EXPECT_EQ(field->text(), "13800138000");
    EXPECT_EQ(changes, 11);
    ASSERT_EQ(delegate->asked.size(), 12u);
    EXPECT_EQ(delegate->asked.back().first, (Range{11, 0}));
    EXPECT_EQ(delegate->asked.back().second, "1");

    // A paste that would pass the limit is refused whole.
    EXPECT_TRUE(field->deleteBackward());
    EXPECT_FALSE(field->paste("99"));
    EXPECT_EQ(field->text(), "1380013800");
    EXPECT_TRUE(field->paste("9"));
    EXPECT_EQ(field->text(), "13800138009");

    // The program's own setText asks no one and sends no editing event.
    size_t askedBefore = delegate->asked.size();
    int changesBefore = changes;
    field->setText("too long for the delegate");
    EXPECT_EQ(field->text(), "too long for the delegate");
    EXPECT_EQ(delegate->asked.size(), askedBefore);
    EXPECT_EQ(changes, changesBefore);
}

// A line holds at most its maximum after a person's edits: a paste is cut to
// the room left (never through a pair) and the delegate hears what is kept; a
// key with no room does nothing; deleting and the program's setText are free.
TEST_F(TextFieldTyping, APasteIsCutToTheLinesMaximumLength) {
    EXPECT_EQ(TextField::kDefaultMaxLength, field->maxLength);
    delegate->limit = SIZE_MAX;
    field->becomeFirstResponder();
    const std::string huge(10u << 20, '7');
    EXPECT_TRUE(field->paste(huge));
    EXPECT_EQ(field->textLength(), TextField::kDefaultMaxLength);
    EXPECT_EQ(delegate->asked.back().second.size(), TextField::kDefaultMaxLength);
    EXPECT_FALSE(field->insertText("8"));
    EXPECT_FALSE(field->paste("88"));
    EXPECT_EQ(field->textLength(), TextField::kDefaultMaxLength);
    EXPECT_TRUE(field->deleteBackward());
    EXPECT_TRUE(field->insertText("8"));
    EXPECT_EQ(field->text().back(), '8');

    // Replacing a selection counts the room it frees.
    field->maxLength = 5;
    field->setText("ab😀");
    field->setSelectedRange({0, 1});
    EXPECT_TRUE(field->paste("xyz"));
    EXPECT_EQ(field->text(), "xyb😀");
    // Room for one unit of a pair: the pair is left out, nothing is changed.
    field->maxLength = 6;
    field->setSelectedRange({5, 0});
    EXPECT_FALSE(field->paste("😀"));
    EXPECT_TRUE(field->paste("c😀"));
    EXPECT_EQ(field->text(), "xyb😀c");
    // The program's own text is not held to it.
    field->setText(std::string(2000, 'p'));
    EXPECT_EQ(field->textLength(), 2000u);
}

TEST_F(TextFieldTyping, RangesCountUtf16UnitsWithEmoji) {
    delegate->limit = 4;
    field->becomeFirstResponder();
    EXPECT_EQ(field->typeText("a😀"), 2u);
    EXPECT_EQ(field->textLength(), 3u);
    EXPECT_EQ(delegate->asked[1].first, (Range{1, 0}));
    // Another emoji would make 5 units: refused.
    EXPECT_FALSE(field->insertText("😀"));
    EXPECT_TRUE(field->insertText("b"));
    EXPECT_EQ(field->text(), "a😀b");
    // Backspace over "b", then the whole pair at once.
    EXPECT_TRUE(field->deleteBackward());
    EXPECT_TRUE(field->deleteBackward());
    EXPECT_EQ(delegate->asked.back().first, (Range{1, 2}));
    EXPECT_EQ(delegate->asked.back().second, "");
    EXPECT_EQ(field->text(), "a");
    // A selection is replaced as one edit.
    field->setText("a😀c");
    field->setSelectedRange({1, 2});
    EXPECT_TRUE(field->insertText("中"));
    EXPECT_EQ(field->text(), "a中c");
    EXPECT_EQ(field->selectedRange(), (Range{2, 0}));
    field->setSelectedRange({0, 0});
    EXPECT_FALSE(field->deleteBackward());  // nothing before the caret
}

TEST_F(TextFieldTyping, RefusedFocusMeansNoTyping) {
    delegate->allowBegin = false;
    window->tap({30, 110});
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(field->insertText("1"));
    EXPECT_EQ(field->text(), "");
    field->setEnabled(false);
    delegate->allowBegin = true;
    EXPECT_FALSE(field->becomeFirstResponder());
    EXPECT_FALSE(field->insertText("1"));
}

TEST_F(TextFieldTyping, FocusMovesBetweenFieldsAndReturnCanResign) {
    auto other = std::make_shared<TextField>(Rect{20, 200, 280, 40});
    window->addSubview(other);
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(other->becomeFirstResponder());
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(window->firstResponder(), other);
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"shouldBegin", "didBegin", "didEnd", "shouldBegin", "didBegin"}));
    delegate->events.clear();
    field->typeText("1\n");
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"shouldReturn", "didEnd"}));
    EXPECT_EQ(window->firstResponder(), nullptr);
    // Removing a focused field from the window resigns it.
    other->becomeFirstResponder();
    other->removeFromSuperview();
    EXPECT_EQ(window->firstResponder(), nullptr);
}

TEST_F(TextFieldTyping, TextViewGoesThroughItsDelegateAndReportsChanges) {
    struct Del : TextViewDelegate {
        int changed = 0;
        bool textViewShouldChangeTextInRange(TextView& tv, Range, const std::string& repl) override {
            if (repl == "\n") {
                tv.resignFirstResponder();
                return false;
            }
            return true;
        }
        void textViewDidChange(TextView&) override {
            ++changed;
            events.push_back("change");
        }
        // Where the caret stands and what the text is when the delegate hears of a move.
        void textViewDidChangeSelection(TextView& tv) override {
            events.push_back("selection " + std::to_string(tv.selectedRange().location) + " " + tv.text());
        }
        std::vector<std::string> events;
    };
    auto tv = std::make_shared<TextView>(Rect{0, 300, 320, 100});
    auto del = std::make_shared<Del>();
    tv->setDelegate(del);
    window->addSubview(tv);
    EXPECT_EQ(window->tap({10, 310}), tv);
    EXPECT_TRUE(tv->isFirstResponder());
    EXPECT_EQ(tv->typeText("hi\n"), 2u);
    EXPECT_EQ(tv->text(), "hi");
    EXPECT_EQ(del->changed, 2);
    // The tap put the caret where it fell; an edit moves the caret: the move
    // is told first, the text already changed.
    EXPECT_EQ(del->events,
              (std::vector<std::string>{"selection 0 ", "selection 1 h", "change", "selection 2 hi", "change"}));
    del->events.clear();
    tv->setSelectedRange({0, 1});
    EXPECT_EQ(del->events, std::vector<std::string>{"selection 0 hi"});
    EXPECT_FALSE(tv->isFirstResponder());
}

// ---- keyboard notifications ----

TEST_F(TextFieldTyping, KeyboardNotificationsFollowTheFirstResponder) {
    std::vector<std::string> seen;
    Value lastShow;
    auto owner = std::make_shared<int>(0);
    auto& nc = NotificationCenter::defaultCenter();
    for (auto name : {kKeyboardWillShowNotification, kKeyboardWillHideNotification,
                      kKeyboardWillChangeFrameNotification, kKeyboardDidShowNotification}) {
        nc.addObserver(owner, name, [&, name](const Notification& n) {
            seen.push_back(name);
            if (std::string(name) == kKeyboardWillShowNotification) lastShow = n.userInfo;
        });
    }
    auto other = std::make_shared<TextField>(Rect{20, 200, 280, 40});
    window->addSubview(other);

    field->becomeFirstResponder();
    EXPECT_EQ(seen, (std::vector<std::string>{kKeyboardWillChangeFrameNotification, kKeyboardWillShowNotification}));
    EXPECT_DOUBLE_EQ(lastShow["frameEnd"]["y"].doubleValue(), 568 - 216);
    EXPECT_DOUBLE_EQ(lastShow["frameEnd"]["height"].doubleValue(), 216);
    EXPECT_DOUBLE_EQ(lastShow["frameEnd"]["width"].doubleValue(), 320);
    EXPECT_DOUBLE_EQ(lastShow["frameBegin"]["y"].doubleValue(), 568);
    EXPECT_GT(lastShow["animationDuration"].doubleValue(), 0);
    EXPECT_TRUE(Keyboard::shared().isVisible());
    advance(Keyboard::kAnimationDuration);
    EXPECT_EQ(seen.back(), kKeyboardDidShowNotification);

    // Switching fields keeps the keyboard: no will-hide.
    seen.clear();
    other->becomeFirstResponder();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), std::string(kKeyboardWillHideNotification)), 0);
    EXPECT_EQ(seen.back(), kKeyboardWillShowNotification);

    seen.clear();
    window->endEditing(true);
    EXPECT_EQ(seen, (std::vector<std::string>{kKeyboardWillChangeFrameNotification, kKeyboardWillHideNotification}));
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

}  // namespace
