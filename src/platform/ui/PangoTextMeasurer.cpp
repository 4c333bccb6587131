#include "platform/ui/PangoTextMeasurer.h"

#include <pango/pangocairo.h>

#include "platform/ui/PangoText.h"

namespace plat {

namespace {

Size measureSpec(const pangotext::LayoutRequest& req) {
    std::lock_guard lock(pangotext::mutex());
    PangoLayout* layout = pangotext::createLayout(nullptr, req);
    Size s = pangotext::measureLayout(layout, req.numberOfLines).size;
    g_object_unref(layout);
    return s;
}

}  // namespace

Size PangoTextMeasurer::measure(std::string_view text, const Font& font, double maxWidth, int numberOfLines,
                                double lineSpacing, bool wordWrap) {
    if (text.empty()) return {0, 0};
    pangotext::LayoutRequest req;
    req.text = text;
    req.font = font;
    req.maxWidth = maxWidth;
    req.numberOfLines = numberOfLines;
    req.lineSpacing = lineSpacing;
    req.wordWrap = wordWrap;
    return measureSpec(req);
}

double PangoTextMeasurer::lineHeight(const Font& font) {
    pangotext::LayoutRequest req;
    req.text = "Ag";
    req.font = font;
    return measureSpec(req).height;
}

Size PangoTextMeasurer::measureAttributed(const AttributedString& text, const Font& fallback, double maxWidth,
                                          int numberOfLines, bool wordWrap) {
    if (text.text.empty()) return {0, 0};
    pangotext::LayoutRequest req;
    req.attributed = &text;
    req.font = fallback;
    req.maxWidth = maxWidth;
    req.numberOfLines = numberOfLines;
    req.wordWrap = wordWrap;
    return measureSpec(req);
}

void installDefaultTextMeasurer() {
    // The font map reads the font configuration on a thread of its own: made
    // now, that reading overlaps what comes before the first text is measured.
    {
        std::lock_guard lock(pangotext::mutex());
        pangotext::sharedContext();
    }
    setTextMeasurer(std::make_shared<PangoTextMeasurer>());
}

}  // namespace plat
