#pragma once
// A TextMeasurer over Pango with the installed CJK face, so labels size to
// what the renderer will draw. 1 point is 1 unit, with unhinted metrics.
// Word wrap follows Unicode line breaking (any CJK character may start a
// line); without it Pango still prefers blanks but breaks long words anywhere.

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/ui/TextMeasure.h"

namespace plat {

class PangoTextMeasurer : public TextMeasurer {
public:
    // Plain text and line heights are measured once per text, font and
    // bounds: cells and labels ask for the same ones many times.
    Size measure(std::string_view text, const Font& font, double maxWidth, int numberOfLines, double lineSpacing,
                 bool wordWrap) override;
    double lineHeight(const Font& font) override;
    // Measures each run in its own font.
    Size measureAttributed(const AttributedString& text, const Font& fallback, double maxWidth, int numberOfLines,
                           bool wordWrap) override;

private:
    std::mutex mu_;
    std::unordered_map<std::string, Size> measured_;
};

// Makes a PangoTextMeasurer the process-wide measurer.
void installDefaultTextMeasurer();

}  // namespace plat
