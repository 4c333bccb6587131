#include "platform/ui/TextField.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"

namespace plat {

namespace {

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void postFor(const char* name, View& v) {
    NotificationCenter::defaultCenter().post(name, {}, {}, v.weak_from_this().lock());
}

// Code points of UTF-8 text, each as its own bytes.
std::vector<std::string_view> characters(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + n > s.size()) n = s.size() - i;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// TextInput

Range TextInput::selectedRange() const {
    size_t len = textLength();
    if (!selection_) return {len, 0};
    size_t loc = std::min(selection_->location, len);
    return {loc, std::min(selection_->length, len - loc)};
}

void TextInput::setTextDirect(std::string t) {
    text_ = std::move(t);
    selection_.reset();
}

bool TextInput::applyEdit(Range range, std::string_view replacement) {
    if (!acceptsInput()) return false;
    size_t len = textLength();
    range.location = std::min(range.location, len);
    range.length = std::min(range.length, len - range.location);
    std::string repl(replacement);
    if (!allowEdit(range, repl)) return false;
    text_ = utf16Replace(text_, range, repl);
    selection_ = Range{range.location + utf16Length(repl), 0};
    editApplied();
    return true;
}

bool TextInput::insertText(std::string_view s) { return applyEdit(selectedRange(), s); }

bool TextInput::deleteBackward() {
    Range r = selectedRange();
    if (r.length == 0) {
        if (r.location == 0) return false;
        auto u = toUtf16(text_);
        size_t loc = std::min(r.location, u.size());
        if (loc >= 2 && isLow(u[loc - 1]) && isHigh(u[loc - 2]))
            r = {loc - 2, 2};
        else
            r = {loc - 1, 1};
    }
    return applyEdit(r, "");
}

bool TextInput::paste(std::string_view s) { return applyEdit(selectedRange(), s); }

size_t TextInput::typeText(std::string_view s) {
    size_t accepted = 0;
    for (auto ch : characters(s))
        if (typeCharacter(ch)) ++accepted;
    return accepted;
}

bool TextInput::typeCharacter(std::string_view ch) { return insertText(ch); }

// ---------------------------------------------------------------------------
// TextField

TextField::TextField() = default;

TextField::TextField(Rect frame) : Control(frame) {}

bool TextField::acceptsInput() {
    if (!isEnabled()) return false;
    // A person types only into the focused field: focusing may be refused.
    if (window() && !isFirstResponder()) return becomeFirstResponder();
    return true;
}

bool TextField::canBecomeFirstResponder() const { return isEnabled(); }

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder() || !window()) return false;
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    Keyboard::shared().beginSwitch();
    bool ok = View::becomeFirstResponder();
    Keyboard::shared().endSwitch();
    if (!ok) return false;
    editing_ = true;
    if (clearsOnBeginEditing) setTextDirect("");
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(EditingDidBegin);
    postFor(kTextFieldTextDidBeginEditingNotification, *this);
    Keyboard::shared().inputBecameFirstResponder();
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
    View::resignFirstResponder();
    editing_ = false;
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(EditingDidEnd);
    postFor(kTextFieldTextDidEndEditingNotification, *this);
    Keyboard::shared().inputResignedFirstResponder();
    return true;
}

bool TextField::allowEdit(Range range, const std::string& replacement) {
    auto d = delegate();
    return !d || d->textFieldShouldChangeCharactersInRange(*this, range, replacement);
}

void TextField::editApplied() {
    sendActionsForControlEvents(EditingChanged);
    postFor(kTextFieldTextDidChangeNotification, *this);
}

bool TextField::typeCharacter(std::string_view ch) {
    if (ch == "\n") return pressReturn();
    return insertText(ch);
}

bool TextField::pressReturn() {
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textFieldShouldReturn(*this)) return false;
    if (targetCount(EditingDidEndOnExit) > 0) {
        sendActionsForControlEvents(EditingDidEndOnExit);
        resignFirstResponder();
    }
    return true;
}

bool TextField::pressClear() {
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return false;
    setTextDirect("");
    editApplied();
    return true;
}

void TextField::setLeftView(const ViewPtr& v) {
    if (leftView_) leftView_->removeFromSuperview();
    leftView_ = v;
    if (v) {
        Rect f = v->frame();
        v->setFrame({0, (bounds().height() - f.height()) / 2, f.width(), f.height()});
        addSubview(v);
    }
}

void TextField::setRightView(const ViewPtr& v) {
    if (rightView_) rightView_->removeFromSuperview();
    rightView_ = v;
    if (v) {
        Rect f = v->frame();
        v->setFrame({bounds().width() - f.width(), (bounds().height() - f.height()) / 2, f.width(), f.height()});
        addSubview(v);
    }
}

static bool shownByMode(TextFieldViewMode m, bool editing) {
    switch (m) {
        case TextFieldViewMode::Always: return true;
        case TextFieldViewMode::WhileEditing: return editing;
        case TextFieldViewMode::UnlessEditing: return !editing;
        default: return false;
    }
}

bool TextField::isLeftViewShown() const { return leftView_ && shownByMode(leftViewMode, editing_); }

bool TextField::isRightViewShown() const { return rightView_ && shownByMode(rightViewMode, editing_); }

void TextField::touchesEnded(Point p) {
    bool inside = isEnabled() && pointInside(p);
    auto keep = shared_from_this();
    Control::touchesEnded(p);
    if (inside) becomeFirstResponder();
}

Size TextField::sizeThatFits(Size) const {
    auto& m = textMeasurer();
    const std::string& shown = text_.empty() ? placeholder : text_;
    Size s = m.measure(shown, font, 0, 1, 0, false);
    return {s.width, std::max(s.height, m.lineHeight(font))};
}

// ---------------------------------------------------------------------------
// TextView

TextView::TextView() = default;

TextView::TextView(Rect frame) : ScrollView(frame) {}

void TextView::setDelegate(const std::shared_ptr<TextViewDelegate>& d) {
    delegate_ = d;
    ScrollView::setDelegate(d);
}

bool TextView::acceptsInput() {
    if (!editable) return false;
    if (window() && !isFirstResponder()) return becomeFirstResponder();
    return true;
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder() || !window()) return false;
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
    Keyboard::shared().beginSwitch();
    bool ok = View::becomeFirstResponder();
    Keyboard::shared().endSwitch();
    if (!ok) return false;
    editing_ = editable;
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
    postFor(kTextViewTextDidBeginEditingNotification, *this);
    if (editable) Keyboard::shared().inputBecameFirstResponder();
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textViewShouldEndEditing(*this)) return false;
    View::resignFirstResponder();
    editing_ = false;
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
    postFor(kTextViewTextDidEndEditingNotification, *this);
    Keyboard::shared().inputResignedFirstResponder();
    return true;
}

bool TextView::allowEdit(Range range, const std::string& replacement) {
    auto d = delegate();
    return !d || d->textViewShouldChangeTextInRange(*this, range, replacement);
}

void TextView::editApplied() {
    auto keep = shared_from_this();
    if (auto d = delegate()) d->textViewDidChange(*this);
    postFor(kTextViewTextDidChangeNotification, *this);
}

void TextView::touchesEnded(Point p) {
    bool inside = pointInside(p);
    auto keep = shared_from_this();
    if (inside && (editable || selectable))
        becomeFirstResponder();
    else
        ScrollView::touchesEnded(p);
}

}  // namespace plat
