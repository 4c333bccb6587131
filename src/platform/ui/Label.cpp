/*
 * Stores a label's plain or attributed text and measures it for layout. text_ mirrors the
 * characters of any attributed text, so an empty text_ means there is nothing to measure in either
 * form.
 */
#include "platform/ui/Label.h"

#include <cmath>

namespace plat {

Label::Label() { setUserInteractionEnabled(false); }

Label::Label(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

// The same text set again (a screen refilled from an answer that did not
// change) asks for no drawing.
void Label::setText(std::string t) {
    // Equal characters still go through while attributed text is set, since its styling has to be
    // dropped.
    if (t == text_ && !attributed_) return;
    text_ = std::move(t);
    attributed_.reset();
    setNeedsDisplay();
}

void Label::setAttributedText(std::optional<AttributedString> a) {
    // Null over null counts as no change only when text_ is empty; otherwise null clears the plain
    // text too.
    if (a == attributed_ && (a || text_.empty())) return;
    attributed_ = std::move(a);
    text_ = attributed_ ? attributed_->text : std::string();
    setNeedsDisplay();
}

Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) return {0, 0};
    double maxWidth = numberOfLines == 1 ? 0 : size.width;
    bool wordWrap = lineBreakMode != LineBreakMode::CharWrap;
    auto& m = textMeasurer();
    Size s = attributed_ ? m.measureAttributed(*attributed_, font, maxWidth, numberOfLines, wordWrap)
                         : m.measure(text_, font, maxWidth, numberOfLines, 0, wordWrap);
    return {std::ceil(s.width), std::ceil(s.height)};
}

Size Label::intrinsicContentSize() const {
    return sizeThatFits({preferredMaxLayoutWidth > 0 ? preferredMaxLayoutWidth : 0, 0});
}

}  // namespace plat
