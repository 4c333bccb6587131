#pragma once
// Editable text. Keyboard input (insertText, deleteBackward, paste) goes
// through the delegate like a person's typing and is applied only when the
// delegate allows it; setText is the program's own change and asks no one.
// Ranges count UTF-16 units.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/Text.h"
#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"

namespace plat {

class TextField;
class TextView;

enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad, EmailAddress, DecimalPad, Twitter, WebSearch };
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class TextBorderStyle { None, Line, Bezel, RoundedRect };

// Names posted on the default notification center (object: none; sender: the view).
inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "TextFieldTextDidBeginEditing";
inline constexpr const char* kTextFieldTextDidChangeNotification = "TextFieldTextDidChange";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "TextFieldTextDidEndEditing";
inline constexpr const char* kTextViewTextDidBeginEditingNotification = "TextViewTextDidBeginEditing";
inline constexpr const char* kTextViewTextDidChangeNotification = "TextViewTextDidChange";
inline constexpr const char* kTextViewTextDidEndEditingNotification = "TextViewTextDidEndEditing";

// The keyboard side shared by fields and text views.
class TextInput {
public:
    virtual ~TextInput() = default;

    const std::string& text() const { return text_; }
    // Kept up to date by each edit, so reading it costs nothing per key.
    size_t textLength() const { return length16_; }
    // The caret or selection, in UTF-16 units (clamped to the text).
    Range selectedRange() const;
    void setSelectedRange(Range r) {
        keepLineInPlace();
        const Range was = selectedRange();
        // Shift with an arrow or a finger moves one end: that end is kept in sight.
        endMoves_ = r.length > 0 && r.location == was.location && r.end() != was.end();
        selection_ = r;
        selectionChanged();
    }
    // The end of the selection kept in sight: the one that moved last.
    size_t shownEnd() const { return endMoves_ ? selectedRange().end() : selectedRange().location; }
    // How far a field's line too long for it is moved left, kept from the
    // last move of its caret so that a tap finds the text where it shows.
    double lineShift() const { return lineShift_; }

    // One key press or an input method's commit: replaces the selection.
    // False when refused (not editable or the delegate said no).
    bool insertText(std::string_view s);
    // The backspace key: the selection, else the character before the caret
    // as a reader sees it (see characterStep).
    bool deleteBackward();
    // The caret's place one character before or after `unit`, characters as
    // a reader sees them (a flag, a family joined by ZWJ, a skin tone, a
    // keycap), as a tap places the caret; never half a surrogate pair.
    size_t characterStep(size_t unit, bool forward) const;
    // The start or end of the line the caret at `unit` is on: a field's one
    // line, the wrapped line a text view draws it on.
    virtual size_t lineEdge(size_t unit, bool end) const { return end ? textLength() : 0; }
    // Brings the selection's moving end into sight (a text view scrolls to it;
    // a field's line already follows its caret).
    virtual void scrollCaretToVisible() {}
    // The whole text as one edit.
    bool paste(std::string_view s);
    // UTF-16 units of the last applied edit's text still in the field: less
    // than offered when a maximum length or the delegate cut it.
    size_t keptByLastEdit() const;
    // Types each character as its own key press; returns how many were accepted.
    size_t typeText(std::string_view s);
    // One key: a text field takes "\n" as its return key.
    virtual bool typeCharacter(std::string_view ch);

    KeyboardType keyboardType = KeyboardType::Default;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    bool secureTextEntry = false;
    bool enablesReturnKeyAutomatically = false;
    int autocapitalizationType = 0;
    int autocorrectionType = 0;
    ViewPtr inputView;
    ViewPtr inputAccessoryView;

protected:
    // The most UTF-16 units the text may hold after a person's edit.
    virtual size_t lengthLimit() const { return SIZE_MAX; }
    // The delegate's say on an edit, and what happens after one is applied.
    virtual bool allowEdit(Range range, const std::string& replacement) = 0;
    virtual void editApplied() = 0;
    // Editable, and focused (focusing first when in a window; that may be refused).
    virtual bool acceptsInput() = 0;
    // The caret or selection was moved (not by an edit).
    virtual void selectionChanged() {}
    // Just before the caret or selection moves.
    virtual void keepLineInPlace() {}
    // The finger on the text (points in the view's own space): a touch that
    // goes down on the text being edited and moves selects from there; a tap
    // places the caret, and a second tap soon after selects the word.
    void fingerDown(Point local, bool onEditedText);
    bool fingerMoved(Point local);  // true while it selects
    bool fingerSelected();          // the touch that ended selected: it is no tap
    // A tap at `local`, where unitsAt found `at` before the tap began the editing.
    void tapText(Point local, std::optional<std::pair<size_t, size_t>> at);
    // The word (ICU's boundaries) holding the UTF-16 unit.
    void selectWordAt(size_t unit);
    // The character boundary nearest a point of the view's own space and the
    // character under it, in UTF-16 units, as the text shows.
    virtual std::optional<std::pair<size_t, size_t>> unitsAt(Point) const { return std::nullopt; }
    bool applyEdit(Range range, std::string_view replacement);
    void setTextDirect(std::string t);

    std::string text_;
    std::optional<Range> selection_;  // none: the caret is at the end
    double lineShift_ = 0;
    bool endMoves_ = false;
    struct Finger {
        bool selects = false, selecting = false;
        size_t anchor = 0;
        Point down;
        double lastTap = -1;
        Point lastTapAt;
    } finger_;

private:
    // Byte offset of a UTF-16 position. Positions at the end or at the caret
    // the last edit left are known without reading the text, so typing
    // costs the same at the end of a long text as in an empty field.
    // `at`, when given, gets the unit the offset really is at.
    size_t byteOffset(size_t unit, size_t* at = nullptr) const;
    size_t length16_ = 0;     // UTF-16 length of text_
    size_t editUntouched_ = 0;  // the last applied edit: units it left as they were...
    size_t editInserted_ = 0;   // ...and units it put in
    bool valid8_ = true;      // text_ is valid UTF-8 (not so only after setText)
    size_t caretUnit_ = 0;    // where the last edit left the caret...
    size_t caretByte_ = 0;    // ...and its byte offset
    bool caretKnown_ = false;
};

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& tf) { return true; }
    virtual void textFieldDidBeginEditing(TextField& tf) {}
    virtual bool textFieldShouldEndEditing(TextField& tf) { return true; }
    virtual void textFieldDidEndEditing(TextField& tf) {}
    virtual bool textFieldShouldChangeCharactersInRange(TextField& tf, Range range, const std::string& replacement) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField& tf) { return true; }
    virtual bool textFieldShouldReturn(TextField& tf) { return true; }
};

class TextField : public Control, public TextInput {
public:
    TextField();
    explicit TextField(Rect frame);
    std::string className() const override { return "TextField"; }

    void setText(std::string t) { setTextDirect(std::move(t)); }
    std::string placeholder;
    std::optional<AttributedString> attributedPlaceholder;
    Font font = Font::system(17);
    std::optional<Color> textColor = Color::black();
    TextAlignment textAlignment = TextAlignment::Natural;
    TextBorderStyle borderStyle = TextBorderStyle::None;
    TextFieldViewMode clearButtonMode = TextFieldViewMode::Never;
    bool clearsOnBeginEditing = false;
    bool adjustsFontSizeToFitWidth = false;
    double minimumFontSize = 0;
    ImagePtr background;

    ViewPtr leftView() const { return leftView_; }
    void setLeftView(const ViewPtr& v);
    ViewPtr rightView() const { return rightView_; }
    void setRightView(const ViewPtr& v);
    TextFieldViewMode leftViewMode = TextFieldViewMode::Never;
    TextFieldViewMode rightViewMode = TextFieldViewMode::Never;
    // Whether the side view shows now, by its mode and the editing state.
    bool isLeftViewShown() const;
    bool isRightViewShown() const;

    void setDelegate(const std::shared_ptr<TextFieldDelegate>& d) { delegate_ = d; }
    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }

    // A line holds no more than this after a person's typing or pasting: a
    // paste is cut to the room left (the delegate is asked about what is
    // kept) and a key at the limit is refused. Far above any real entry, so
    // a huge paste does not make every later key slow; setText is not held to it.
    static constexpr size_t kDefaultMaxLength = 1000;
    size_t maxLength = kDefaultMaxLength;

    bool isEditing() const { return editing_; }
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // The return key: asks textFieldShouldReturn, then sends EditingDidEndOnExit.
    bool pressReturn();
    // The clear button: asks textFieldShouldClear, then empties the text as an edit.
    bool pressClear();
    bool typeCharacter(std::string_view ch) override;

    // A tap focuses the field and places the caret; see TextInput's finger.
    void touchesBegan(Point p) override;
    void touchesMoved(Point p) override;
    void touchesEnded(Point p) override;
    Size sizeThatFits(Size size) const override;

protected:
    size_t lengthLimit() const override { return maxLength; }
    bool allowEdit(Range range, const std::string& replacement) override;
    void editApplied() override;
    bool acceptsInput() override;
    void keepLineInPlace() override;
    std::optional<std::pair<size_t, size_t>> unitsAt(Point p) const override;

private:
    std::weak_ptr<TextFieldDelegate> delegate_;
    ViewPtr leftView_, rightView_;
    bool editing_ = false;
};

// Every method is optional; scroll calls come through ScrollViewDelegate.
class TextViewDelegate : public virtual ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView& tv) { return true; }
    virtual void textViewDidBeginEditing(TextView& tv) {}
    virtual bool textViewShouldEndEditing(TextView& tv) { return true; }
    virtual void textViewDidEndEditing(TextView& tv) {}
    virtual bool textViewShouldChangeTextInRange(TextView& tv, Range range, const std::string& replacement) {
        return true;
    }
    virtual void textViewDidChange(TextView& tv) {}
    virtual void textViewDidChangeSelection(TextView& tv) {}
};

class TextView : public ScrollView, public TextInput {
public:
    TextView();
    explicit TextView(Rect frame);
    std::string className() const override { return "TextView"; }

    void setText(std::string t) { setTextDirect(std::move(t)); }
    // Not drawn by the platform's text view; kept for screens that fake one.
    std::string placeholder;
    Font font = Font::system(12);
    std::optional<Color> textColor = Color::black();
    TextAlignment textAlignment = TextAlignment::Natural;
    bool editable = true;
    bool selectable = true;
    std::optional<AttributedString> attributedText;
    EdgeInsets textContainerInset{8, 0, 8, 0};

    void setDelegate(const std::shared_ptr<TextViewDelegate>& d);
    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }

    bool isEditing() const { return editing_; }
    bool canBecomeFirstResponder() const override { return editable || selectable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void touchesBegan(Point p) override;
    void touchesMoved(Point p) override;
    void touchesEnded(Point p) override;
    size_t lineEdge(size_t unit, bool end) const override;
    void scrollCaretToVisible() override;

protected:
    bool allowEdit(Range range, const std::string& replacement) override;
    void editApplied() override;
    bool acceptsInput() override;
    void selectionChanged() override;
    std::optional<std::pair<size_t, size_t>> unitsAt(Point p) const override;

private:
    std::weak_ptr<TextViewDelegate> delegate_;
    bool editing_ = false;
};

// Whether a drag from `local` on v selects text rather than moving what is
// around it: v is a field or text view already being edited and the drag
// starts on its text (along a field's one line: horizontal).
bool selectsAlongText(const View& v, Point local, bool horizontal);

using TextFieldPtr = std::shared_ptr<TextField>;
using TextViewPtr = std::shared_ptr<TextView>;

}  // namespace plat
