/*
 * Keeps a one-line placeholder label in step with a multi-line text view. The setters store their
 * value first, then call refreshPlaceHolder, which rewrites the label's visibility, look, text and
 * frame from the current fields. Edits and layout passes end up there too, so no path updates the
 * label piecemeal.
 */
#include "chat/XHMessageTextView.h"

#include "platform/foundation/Text.h"
#include "platform/ui/Window.h"

using namespace plat;

// Font and alignment are assigned directly rather than through setFont and setTextAlignment: those
// refresh the label, which does not exist until further down.
XHMessageTextView::XHMessageTextView(Rect frame) : TextView(frame) {
    font = Font::system(16);
    textColor = Color::black();
    setBackgroundColor(Color::white());
    textAlignment = TextAlignment::Left;
    scrollIndicatorInsets = {10, 0, 10, 8};
    scrollEnabled = true;
    scrollsToTop = false;
    keyboardType = KeyboardType::Default;
    placeHolderLabel_ = std::make_shared<Label>();
    placeHolderLabel_->numberOfLines = 1;
    placeHolderLabel_->lineBreakMode = LineBreakMode::TruncateTail;
    placeHolderLabel_->setUserInteractionEnabled(false);
    placeHolderLabel_->setBackgroundColor(Color::clear());
    addSubview(placeHolderLabel_);
    refreshPlaceHolder();
}

size_t XHMessageTextView::maxCharactersPerLine() { return Screen::size().width >= 768 ? 109 : 33; }

// Counts UTF-16 units, not drawn lines or line breaks. On a phone 32 units give 1, 33 already give
// 2, and an empty text gives 1.
size_t XHMessageTextView::numberOfLinesForMessage(const std::string& text) {
    return utf16Length(text) / maxCharactersPerLine() + 1;
}

void XHMessageTextView::setPlaceHolder(const std::string& text) {
    const size_t max = maxCharactersPerLine();
    // On a phone a 40-unit text keeps its first 25 units and ends up at most 28 long with the
    // dots; 33 units still pass unchanged.
    placeHolder_ = utf16Length(text) > max ? trimWhitespace(truncateUtf16(text, max - 8)) + "..." : text;
    refreshPlaceHolder();
}

void XHMessageTextView::setPlaceHolderTextColor(const Color& c) {
    placeHolderTextColor_ = c;
    refreshPlaceHolder();
}

void XHMessageTextView::setText(std::string t) {
    TextView::setText(std::move(t));
    refreshPlaceHolder();
}

void XHMessageTextView::setFont(const Font& f) {
    font = f;
    refreshPlaceHolder();
}

void XHMessageTextView::setTextAlignment(TextAlignment a) {
    textAlignment = a;
    refreshPlaceHolder();
}

void XHMessageTextView::editApplied() {
    refreshPlaceHolder();
    TextView::editApplied();
}

void XHMessageTextView::layoutSubviews() {
    // The base class lays out first; the label's width is then taken from the bounds as they are
    // now.
    TextView::layoutSubviews();
    refreshPlaceHolder();
}

void XHMessageTextView::refreshPlaceHolder() {
    auto& l = *placeHolderLabel_;
    l.setHidden(placeHolder_.empty() || !text().empty());
    l.font = font;
    l.textAlignment = textAlignment;
    l.textColor = placeHolderTextColor_;
    // Font and text must be set before sizeThatFits measures the height below.
    l.setText(placeHolder_);
    // 10 from the left and 7 from the top; cut at the end where too long.
    const double lineHeight = l.sizeThatFits({0, 0}).height;
    // A view 300 wide gives a label 280 wide, and one narrower than 20 gives 0, not a negative
    // width. The height is at least the font size plus 4, so 20 at size 16.
    l.setFrame({10, 7, std::max(0.0, bounds().width() - 20), std::max(lineHeight, font.size + 4)});
}
