#pragma once
// Measuring text for labels and the screens' size calculations. The measurer
// is process-wide and swappable: the fixed-advance one below is the default
// (predictable in tests); a font-backed one replaces it where fonts exist.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace plat {

// Text with runs of font and colour over UTF-16 ranges, and a line spacing.
struct AttributedString {
    struct Run {
        size_t location = 0, length = 0;  // UTF-16 units
        std::optional<Font> font;
        std::optional<Color> color;
        bool operator==(const Run&) const = default;
    };
    std::string text;
    std::vector<Run> runs;
    double lineSpacing = 0;

    AttributedString() = default;
    explicit AttributedString(std::string t) : text(std::move(t)) {}
    size_t length() const;  // UTF-16 units
    // Adds a run; the range is clamped to the text.
    AttributedString& addFont(size_t location, size_t length, const Font& f);
    AttributedString& addColor(size_t location, size_t length, const Color& c);
    // The font and colour in effect at a unit (the last run covering it wins).
    std::optional<Font> fontAt(size_t index) const;
    std::optional<Color> colorAt(size_t index) const;
    // The largest font of any run, or the fallback.
    Font largestFont(const Font& fallback) const;
    bool operator==(const AttributedString&) const = default;
};

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The size of text laid out within maxWidth (0 or less: unbounded), at most
    // numberOfLines lines (0: any), lines spaced by lineSpacing; wordWrap breaks
    // at blanks where it can, else anywhere. Newlines always break.
    virtual Size measure(std::string_view text, const Font& font, double maxWidth, int numberOfLines,
                         double lineSpacing, bool wordWrap) = 0;
    virtual double lineHeight(const Font& font) = 0;
    // Attributed text: measured with its largest font by default.
    virtual Size measureAttributed(const AttributedString& text, const Font& fallback, double maxWidth,
                                   int numberOfLines, bool wordWrap);
};

// Each ASCII character advances 0.5 x size, any other UTF-16 unit 1.0 x size;
// lines are 1.2 x size high; greedy wrapping.
class FixedAdvanceMeasurer : public TextMeasurer {
public:
    Size measure(std::string_view text, const Font& font, double maxWidth, int numberOfLines, double lineSpacing,
                 bool wordWrap) override;
    double lineHeight(const Font& font) override { return font.size * 1.2; }
    // Width of one line without wrapping.
    static double advance(std::string_view text, const Font& font);
    // The lines the text breaks into.
    static std::vector<std::string> wrap(std::string_view text, const Font& font, double maxWidth, bool wordWrap);
};

void setTextMeasurer(std::shared_ptr<TextMeasurer> m);  // null restores the default
TextMeasurer& textMeasurer();

// Size of text in a box, as the screens' helper computes it: word wrap within
// maxSize.width, height capped at maxSize.height.
Size boundingSize(std::string_view text, const Font& font, Size maxSize, double lineSpacing = 0);

}  // namespace plat
