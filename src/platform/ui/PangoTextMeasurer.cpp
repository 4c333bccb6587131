/*
 * Measures text by building a Pango layout, reading its size and dropping it. Plain text goes
 * through a cache keyed by everything the size depends on, while attributed text is laid out on
 * each call. The cache lock and the Pango lock are never held together, so two threads may measure
 * the same text at once; both then store the same size.
 */
#include "platform/ui/PangoTextMeasurer.h"

#include <pango/pangocairo.h>

#include <cstdio>

#include "platform/ui/PangoText.h"
#include "platform/ui/TextWarmup.h"

namespace plat {

namespace {

// The layout is also released under the lock, since the guard outlives it.
Size measureSpec(const pangotext::LayoutRequest& req) {
    std::lock_guard lock(pangotext::mutex());
    PangoLayout* layout = pangotext::createLayout(nullptr, req);
    Size s = pangotext::measureLayout(layout, req.numberOfLines).size;
    g_object_unref(layout);
    return s;
}

constexpr size_t kMaxMeasured = 4096;

// Everything a plain text's measure depends on, as one key.
std::string measureKey(std::string_view text, const Font& font, double maxWidth, int numberOfLines,
                       double lineSpacing, bool wordWrap) {
    char numbers[128];
    // %a writes doubles exactly, so sizes that differ slightly get different keys. The family's
    // length marks where the text starts: "Ab" with "c" and "A" with "bc" stay apart.
    std::snprintf(numbers, sizeof numbers, "%a %d %a %d %a %d %zu ", font.size, font.bold ? 1 : 0, maxWidth,
                  numberOfLines, lineSpacing, wordWrap ? 1 : 0, font.family.size());
    std::string key(numbers);
    key.append(font.family).append(text);
    return key;
}

}  // namespace

Size PangoTextMeasurer::measure(std::string_view text, const Font& font, double maxWidth, int numberOfLines,
                                double lineSpacing, bool wordWrap) {
    if (text.empty()) return {0, 0};
    textwarmup::noteMeasure(text, font, maxWidth, numberOfLines, lineSpacing, wordWrap);
    const std::string key = measureKey(text, font, maxWidth, numberOfLines, lineSpacing, wordWrap);
    {
        std::lock_guard lock(mu_);
        if (auto it = measured_.find(key); it != measured_.end()) return it->second;
    }
    pangotext::LayoutRequest req;
    req.text = text;
    req.font = font;
    req.maxWidth = maxWidth;
    req.numberOfLines = numberOfLines;
    req.lineSpacing = lineSpacing;
    req.wordWrap = wordWrap;
    const Size size = measureSpec(req);
    std::lock_guard lock(mu_);
    // A full cache is emptied as a whole; callers hold copies, so nothing dangles.
    if (measured_.size() >= kMaxMeasured) measured_.clear();
    measured_.insert_or_assign(key, size);
    return size;
}

// Goes through the cache too, unbounded and without extra spacing.
double PangoTextMeasurer::lineHeight(const Font& font) { return measure("Ag", font, 0, 0, 0, true).height; }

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
