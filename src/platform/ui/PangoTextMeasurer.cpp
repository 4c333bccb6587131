#include "platform/ui/PangoTextMeasurer.h"

#include <pango/pangocairo.h>

#include "platform/ui/PangoText.h"

namespace plat {

namespace {

Size measureSpec(const pangotext::Spec& spec) {
    std::lock_guard lock(pangotext::mutex());
    PangoLayout* layout = pangotext::createLayout(nullptr, spec);
    Size s = pangotext::measureLayout(layout, spec.numberOfLines).size;
    g_object_unref(layout);
    return s;
}

}  // namespace

Size PangoTextMeasurer::measure(std::string_view text, const Font& font, double maxWidth, int numberOfLines,
                                double lineSpacing, bool wordWrap) {
    if (text.empty()) return {0, 0};
    pangotext::Spec spec;
    spec.text = text;
    spec.font = font;
    spec.maxWidth = maxWidth;
    spec.numberOfLines = numberOfLines;
    spec.lineSpacing = lineSpacing;
    spec.wordWrap = wordWrap;
    return measureSpec(spec);
}

double PangoTextMeasurer::lineHeight(const Font& font) {
    pangotext::Spec spec;
    spec.text = "Ag";
    spec.font = font;
    return measureSpec(spec).height;
}

Size PangoTextMeasurer::measureAttributed(const AttributedString& text, const Font& fallback, double maxWidth,
                                          int numberOfLines, bool wordWrap) {
    if (text.text.empty()) return {0, 0};
    pangotext::Spec spec;
    spec.attributed = &text;
    spec.font = fallback;
    spec.maxWidth = maxWidth;
    spec.numberOfLines = numberOfLines;
    spec.wordWrap = wordWrap;
    return measureSpec(spec);
}

void installDefaultTextMeasurer() { setTextMeasurer(std::make_shared<PangoTextMeasurer>()); }

}  // namespace plat
