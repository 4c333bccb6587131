#pragma once
// A text label. Touches pass through labels unless enabled, as on the phone.

#include <optional>
#include <string>

#include "platform/ui/TextMeasure.h"
#include "platform/ui/View.h"

namespace plat {

enum class TextAlignment { Left, Center, Right, Justified, Natural };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

class Label : public View {
public:
    Label();
    explicit Label(Rect frame);
    std::string className() const override { return "Label"; }

    const std::string& text() const { return text_; }
    // Plain text replaces any attributed text.
    void setText(std::string t);
    const std::optional<AttributedString>& attributedText() const { return attributed_; }
    // The attributed text's characters become the text.
    void setAttributedText(std::optional<AttributedString> a);

    Font font = Font::system(17);
    Color textColor = Color::black();
    std::optional<Color> highlightedTextColor;
    TextAlignment textAlignment = TextAlignment::Natural;
    // 0: as many lines as the text needs.
    int numberOfLines = 1;
    LineBreakMode lineBreakMode = LineBreakMode::TruncateTail;
    bool enabled = true;
    bool highlighted = false;
    bool adjustsFontSizeToFitWidth = false;
    double minimumScaleFactor = 0;
    double preferredMaxLayoutWidth = 0;

    // Measured by the current text measurer; a single line does not wrap,
    // several wrap within size.width. Rounded up to whole points.
    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;

private:
    std::string text_;
    std::optional<AttributedString> attributed_;
};

using LabelPtr = std::shared_ptr<Label>;

}  // namespace plat
