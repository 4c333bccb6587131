#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TapCount.h"
#include "platform/ui/TextFieldClearButton.h"
#include "platform/ui/TextGeometry.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/Window.h"

namespace plat {

// Also called by View when a text view changes size.
void fitTextViewContent(TextView& tv);

namespace {

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The units of the character before UTF-16 position `loc`: 2 for a pair.
size_t unitsBefore(const std::string& text, size_t loc) {
    auto u = toUtf16(text);
    loc = std::min(loc, u.size());
    return loc >= 2 && isLow(u[loc - 1]) && isHigh(u[loc - 2]) ? 2 : 1;
}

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

// Whether the keyboard's pad could put s in place of `range` of text: a
// number pad enters digits only, a phone pad digits and "+*#", a decimal pad
// digits and one "."; other keyboards enter anything.
bool padCanEnter(KeyboardType pad, const std::string& text, std::string_view s, Range range) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    switch (pad) {
        case KeyboardType::NumberPad:
            return std::all_of(s.begin(), s.end(), digit);
        case KeyboardType::PhonePad:
            return std::all_of(s.begin(), s.end(), [&](char c) { return digit(c) || c == '+' || c == '*' || c == '#'; });
        case KeyboardType::DecimalPad: {
            if (!std::all_of(s.begin(), s.end(), [&](char c) { return digit(c) || c == '.'; })) return false;
            const auto points = std::count(s.begin(), s.end(), '.');
            if (points == 0) return true;
            // One separator in the text after the edit: the one replaced may go.
            const std::string kept = utf16Replace(text, range, "");
            return points + std::count(kept.begin(), kept.end(), '.') <= 1;
        }
        default: return true;
    }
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
    length16_ = utf16Length(text_);
    valid8_ = isValidUtf8(text_);
    caretKnown_ = false;
    if (auto* tv = dynamic_cast<TextView*>(this)) fitTextViewContent(*tv);
}

size_t TextInput::byteOffset(size_t unit, size_t* at) const {
    size_t scratch;
    size_t& found = at ? *at : scratch;
    found = length16_;
    if (unit >= length16_) return text_.size();
    auto lead = [](unsigned char c) -> size_t { return c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4; };
    size_t i = 0, u = 0;
    if (caretKnown_) {
        if (unit == caretUnit_) {
            found = caretUnit_;
            return caretByte_;
        }
        if (unit < caretUnit_ && caretUnit_ - unit <= 16) {
            // Just before the caret (the backspace key): step back from it.
            i = caretByte_;
            u = caretUnit_;
            while (u > unit && i > 0) {
                size_t start = i - 1;
                while (start > 0 && (static_cast<unsigned char>(text_[start]) & 0xC0) == 0x80) --start;
                u -= lead(static_cast<unsigned char>(text_[start])) == 4 ? 2 : 1;
                i = start;
            }
            found = u;
            return i;  // inside a pair: before it
        }
        if (unit > caretUnit_) i = caretByte_, u = caretUnit_;
    }
    // Valid UTF-8 here: the lead byte tells each character's size; a position
    // inside a surrogate pair moves before the pair.
    while (i < text_.size()) {
        size_t n = lead(static_cast<unsigned char>(text_[i]));
        size_t units = n == 4 ? 2 : 1;
        if (u + units > unit) {
            found = u;
            return i;
        }
        u += units;
        i += n;
    }
    return text_.size();
}

bool TextInput::applyEdit(Range range, std::string_view replacement) {
    if (!acceptsInput()) return false;
    size_t len = textLength();
    range.location = std::min(range.location, len);
    range.length = std::min(range.length, len - range.location);
    std::string repl;
    const size_t room = lengthLimit() - std::min(lengthLimit(), len - range.length);
    if (room < replacement.size() && utf16Length(replacement) > room) {
        // What does not fit is left out, as from a paste into a field with a
        // maximum length; a key with no room left does nothing.
        repl = truncateUtf16(replacement, room);
        if (repl.empty() && !replacement.empty()) return false;
    } else {
        repl = replacement;
    }
    if (!allowEdit(range, repl)) return false;
    editUntouched_ = len - range.length;
    if (!valid8_) {
        // Text set by the program that is not UTF-8: the edit mends it whole.
        text_ = utf16Replace(text_, range, repl);
        length16_ = utf16Length(text_);
        valid8_ = true;
        caretKnown_ = false;
        selection_ = Range{range.location + utf16Length(repl), 0};
        editInserted_ = utf16Length(repl);
    } else {
        // Only the edited run is touched: the text before and after it is
        // neither decoded nor copied whole, so a key costs the same at the
        // end of a long text as in an empty field.
        std::string clean = sanitizeUtf8(repl);
        size_t startUnit = 0;  // the unit b0 really is at (a position inside a pair moves before it)
        size_t b0 = byteOffset(range.location, &startUnit);
        size_t b1 = range.length ? byteOffset(range.end()) : b0;
        b1 = std::max(b0, b1);
        size_t removed = range.length ? utf16Length(std::string_view(text_).substr(b0, b1 - b0)) : 0;
        text_.replace(b0, b1 - b0, clean);
        size_t added = utf16Length(clean);
        length16_ = length16_ - removed + added;
        caretUnit_ = startUnit + added;
        caretByte_ = b0 + clean.size();
        caretKnown_ = true;
        selection_ = Range{range.location + added, 0};
        editInserted_ = added;
    }
    editApplied();
    return true;
}

size_t TextInput::keptByLastEdit() const {
    const size_t now = textLength();
    return std::min(editInserted_, now > editUntouched_ ? now - editUntouched_ : 0);
}

bool TextInput::insertText(std::string_view s) {
    // A key the pad does not have cannot be pressed.
    const Range at = selectedRange();
    return padCanEnter(keyboardType, text_, s, at) && applyEdit(at, s);
}

bool TextInput::deleteBackward() {
    Range r = selectedRange();
    if (r.length == 0) {
        if (r.location == 0) return false;
        const size_t from = characterStep(r.location, false);
        r = {from, r.location - from};
    }
    return applyEdit(r, "");
}

size_t TextInput::characterStep(size_t unit, bool forward) const {
    unit = std::min(unit, textLength());
    if (!valid8_) {
        // Text set by the program that is not UTF-8: a surrogate pair is the most held together.
        if (forward) return std::min(textLength(), unit + (unit + 2 <= textLength() && unitsBefore(text_, unit + 2) == 2 ? 2 : 1));
        if (unit == 0) return 0;
        const size_t n = unitsBefore(text_, unit);
        return unit >= n ? unit - n : 0;
    }
    size_t at = 0;
    const size_t b = byteOffset(unit, &at);
    // A caret inside a pair has half a character before it.
    if (at != unit && !forward) return at;
    const size_t to = textgeom::characterEdge(text_, b, forward);
    if (forward) return at + utf16Length(std::string_view(text_).substr(b, to - b));
    return at - std::min(at, utf16Length(std::string_view(text_).substr(to, b - to)));
}

bool TextInput::paste(std::string_view s) {
    // Refused whole rather than filtered: dropping what the pad lacks could
    // turn "12.50" into a price of 1250.
    const Range at = selectedRange();
    return padCanEnter(keyboardType, text_, s, at) && applyEdit(at, s);
}

size_t TextInput::typeText(std::string_view s) {
    size_t accepted = 0;
    for (auto ch : characters(s))
        if (typeCharacter(ch)) ++accepted;
    return accepted;
}

bool TextInput::typeCharacter(std::string_view ch) { return insertText(ch); }

// ---------------------------------------------------------------------------
// The finger on the text

namespace {

constexpr double kSelectSlop = 8;  // points a finger moves before it selects, as before a drag

}  // namespace

void TextInput::fingerDown(Point local, bool onEditedText) {
    // A second tap is one pressed soon after the first was lifted, however
    // long either is held.
    const double now = RunLoop::main().now();
    if (finger_.lastTap >= 0 && !(now >= finger_.lastTap && now - finger_.lastTap < TapCount::kInterval))
        finger_.lastTap = -1;
    finger_.selects = false;
    finger_.selecting = false;
    finger_.down = local;
    if (!onEditedText) return;
    if (auto at = unitsAt(local)) {
        finger_.selects = true;
        finger_.anchor = at->first;
    }
}

bool TextInput::fingerMoved(Point local) {
    if (!finger_.selects) return false;
    if (!finger_.selecting && std::hypot(local.x - finger_.down.x, local.y - finger_.down.y) <= kSelectSlop)
        return false;
    auto at = unitsAt(local);
    if (!at) return finger_.selecting;
    finger_.selecting = true;
    const size_t a = finger_.anchor, b = at->first;
    setSelectedRange({std::min(a, b), a > b ? a - b : b - a});
    return true;
}

bool TextInput::fingerSelected() {
    const bool selected = finger_.selecting;
    finger_.selects = finger_.selecting = false;
    if (selected) finger_.lastTap = -1;
    return selected;
}

void TextInput::tapText(Point local, std::optional<std::pair<size_t, size_t>> at) {
    if (!at) return;
    const double now = RunLoop::main().now();
    const bool second = finger_.lastTap >= 0 &&
                        std::hypot(local.x - finger_.lastTapAt.x, local.y - finger_.lastTapAt.y) <= TapCount::kDistance;
    if (second) {
        finger_.lastTap = -1;
        selectWordAt(at->second);
        return;
    }
    finger_.lastTap = now;
    finger_.lastTapAt = local;
    setSelectedRange({at->first, 0});
}

void TextInput::selectWordAt(size_t unit) {
    // A password is one word: its parts are not to be told apart.
    if (secureTextEntry) return setSelectedRange({0, textLength()});
    setSelectedRange(textgeom::wordAround(text_, unit));
}

bool selectsAlongText(const View& v, Point local, bool horizontal) {
    if (auto* f = dynamic_cast<const TextField*>(&v)) {
        if (!horizontal || !f->isFirstResponder() || !f->isEnabled()) return false;
        return textgeom::fieldTextRect(*f, f->bounds().size).contains(local);
    }
    if (auto* t = dynamic_cast<const TextView*>(&v))
        return t->isFirstResponder() && t->bounds().contains(local) && textgeom::onTextLines(*t, local);
    return false;
}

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
    lineShift_ = 0;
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

bool isClearButtonShown(const TextField& f) {
    return !f.text().empty() && f.isEnabled() && shownByMode(f.clearButtonMode, f.isEditing());
}

Rect clearButtonRect(const TextField& f) {
    double right = f.bounds().width() - (f.borderStyle == TextBorderStyle::None ? 0 : 4);
    if (f.isRightViewShown()) right = std::min(right, f.rightView()->frame().minX());
    return {std::max(0.0, right - kClearButtonWidth), 0, std::min(kClearButtonWidth, std::max(0.0, right)),
            f.bounds().height()};
}

bool TextField::isLeftViewShown() const { return leftView_ && shownByMode(leftViewMode, editing_); }

bool TextField::isRightViewShown() const { return rightView_ && shownByMode(rightViewMode, editing_); }

void TextField::touchesBegan(Point p) {
    fingerDown(p, isEnabled() && selectsAlongText(*this, p, true));
    Control::touchesBegan(p);
}

void TextField::touchesMoved(Point p) {
    Control::touchesMoved(p);
    fingerMoved(p);
}

void TextField::touchesEnded(Point p) {
    bool inside = isEnabled() && pointInside(p);
    // The clear button takes the touch lifted on it.
    const bool clear = inside && isClearButtonShown(*this) && clearButtonRect(*this).contains(p);
    const bool selected = fingerSelected();
    auto keep = shared_from_this();
    Control::touchesEnded(p);
    if (!inside || selected) return;
    // Where the finger is on the text as it shows now, before the editing
    // begins (a long text shows its start until then).
    const bool wasEditing = isFirstResponder();
    const auto at = clear ? std::nullopt : unitsAt(p);
    // The clear button of a field not yet being edited begins the editing
    // too; a field that refuses to begin is left as it was.
    if (!becomeFirstResponder()) return;
    if (clear) return void(pressClear());
    tapText(p, at);
    // The line stays as it showed: the caret is where the finger was.
    if (!wasEditing) lineShift_ = 0;
}

void TextField::keepLineInPlace() {
    if (!isFirstResponder() || !isEnabled()) return;
    lineShift_ = textgeom::editedLine(*this, font, textgeom::fieldTextRect(*this, bounds().size), textAlignment, lineShift_).shift;
}

std::optional<std::pair<size_t, size_t>> TextField::unitsAt(Point p) const {
    const auto at = textgeom::unitsAt(*this, p);
    return std::pair{at.boundary, at.under};
}

Size TextField::sizeThatFits(Size) const {
    auto& m = textMeasurer();
    const std::string& shown = text_.empty() ? placeholder : text_;
    Size s = m.measure(shown, font, 0, 1, 0, false);
    return {s.width, std::max(s.height, m.lineHeight(font))};
}

// ---------------------------------------------------------------------------
// TextView

namespace {

constexpr double kLinePadding = 5;  // the text container's line fragment padding, as drawn

double wrapWidth(const TextView& tv) {
    const EdgeInsets in = tv.textContainerInset;
    return std::max(0.0, tv.bounds().width() - in.left - in.right - 2 * kLinePadding);
}

// Scrolls the line of the caret (with the inset below it) into view while
// editing: the selection's end, or the unit given.
void showTextViewCaret(TextView& tv, std::optional<size_t> unit = std::nullopt) {
    if (!tv.isFirstResponder() || tv.bounds().height() <= 0) return;
    const EdgeInsets in = tv.textContainerInset;
    auto& m = textMeasurer();
    const double line = m.lineHeight(tv.font);
    const std::string before = utf16Substring(tv.text(), 0, unit.value_or(tv.selectedRange().end()));
    double bottom = line;
    if (!before.empty()) {
        bottom = std::max(line, m.measure(before, tv.font, wrapWidth(tv), 0, 0, true).height);
        // After a line break the caret starts the next line.
        if (before.back() == '\n') bottom += line;
    }
    tv.scrollRectToVisible({0, in.top + bottom - line, 1, line + in.bottom}, false);
}

}  // namespace

// The content is as tall as the wrapped text with its insets, so a text taller
// than its view scrolls there (finger, wheel, keys); a shorter one brings the
// offset back within it.
void fitTextViewContent(TextView& tv) {
    if (tv.bounds().width() <= 0) return;
    const EdgeInsets in = tv.textContainerInset;
    auto& m = textMeasurer();
    const double w = wrapWidth(tv);
    double h = m.lineHeight(tv.font);
    if (tv.attributedText && !tv.attributedText->text.empty())
        h = std::max(h, m.measureAttributed(*tv.attributedText, tv.font, w, 0, true).height);
    else if (!tv.text().empty())
        h = std::max(h, m.measure(tv.text(), tv.font, w, 0, 0, true).height);
    tv.setContentSize({tv.bounds().width(), std::ceil(in.top + h + in.bottom)});
    const Point off = tv.contentOffset();
    const double top = tv.minContentOffset().y, bottom = std::max(top, tv.maxContentOffset().y);
    if ((off.y > bottom || off.y < top) && !tv.weak_from_this().expired())
        tv.setContentOffset({off.x, std::clamp(off.y, top, bottom)});
}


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
    showTextViewCaret(*this);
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
    fitTextViewContent(*this);
    showTextViewCaret(*this);
    auto keep = shared_from_this();
    // An edit moves the caret: the selection changes first, then the text.
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
    if (auto d = delegate()) d->textViewDidChange(*this);
    postFor(kTextViewTextDidChangeNotification, *this);
}

void TextView::selectionChanged() {
    auto keep = shared_from_this();
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
}

void TextView::touchesBegan(Point p) {
    fingerDown(p, selectsAlongText(*this, p, true));
    ScrollView::touchesBegan(p);
}

void TextView::touchesMoved(Point p) {
    if (!fingerMoved(p)) ScrollView::touchesMoved(p);
}

void TextView::touchesEnded(Point p) {
    bool inside = pointInside(p);
    if (fingerSelected()) return;
    auto keep = shared_from_this();
    if (inside && (editable || selectable)) {
        // Found before the editing begins: that scrolls to the caret it had.
        const auto at = unitsAt(p);
        const Point offset = contentOffset();
        const bool wasEditing = isFirstResponder();
        if (!becomeFirstResponder()) return;
        if (!wasEditing) setContentOffset(offset);
        tapText(p, at);
        showTextViewCaret(*this);
    } else {
        ScrollView::touchesEnded(p);
    }
}

size_t TextView::lineEdge(size_t unit, bool end) const {
    if (attributedText) return TextInput::lineEdge(unit, end);
    const std::string shown = textgeom::shownText(*this);
    const auto [start, stop] = textgeom::lineAround(shown, font, wrapWidth(*this), textAlignment,
                                                     textgeom::shownByte(*this, shown, unit));
    return textgeom::unitOfShownByte(*this, shown, end ? stop : start);
}

void TextView::scrollCaretToVisible() { showTextViewCaret(*this, shownEnd()); }

std::optional<std::pair<size_t, size_t>> TextView::unitsAt(Point p) const {
    const auto at = textgeom::unitsAt(*this, p);
    if (!at) return std::nullopt;
    return std::pair{at->boundary, at->under};
}

}  // namespace plat
