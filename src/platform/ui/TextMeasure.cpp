/*
 * Measures text without fonts by giving each character a fixed advance, and keeps the one measurer
 * that the whole process shares. UTF-8 is decoded into glyphs, wrapping breaks those greedily into
 * lines, and measuring takes the widest line and the line count. Attributed strings hold their
 * runs in UTF-16 units and are by default measured in a single font, their largest. The shared
 * measurer sits in a slot behind a mutex and can be replaced at run time.
 */
#include "platform/ui/TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace plat {

namespace {

// One code point of UTF-8 text: its bytes and how many UTF-16 units it takes.
struct Glyph {
    std::string_view bytes;
    uint32_t cp;
    int units;
};

// The glyphs hold views into s, so s must outlive the result. Continuation bytes are not checked.
// For example, C3 A9 gives cp 0xE9 and one unit, and F0 9F 98 80 gives 0x1F600 and two.
std::vector<Glyph> decode(std::string_view s) {
    std::vector<Glyph> out;
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the text is taken a byte at a time, like a stray
        // continuation byte, so the loop moves on and reads nothing past the end.
        if (i + n > s.size()) n = 1;
        uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back({s.substr(i, n), cp, cp >= 0x10000 ? 2 : 1});
        i += n;
    }
    return out;
}

double glyphAdvance(const Glyph& g, double size) {
    return g.cp < 0x80 ? 0.5 * size : 1.0 * size * g.units;
}

double advanceOf(const std::vector<Glyph>& gs, size_t from, size_t to, double size) {
    double w = 0;
    for (size_t i = from; i < to; ++i) w += glyphAdvance(gs[i], size);
    return w;
}

std::string join(const std::vector<Glyph>& gs, size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to; ++i) s.append(gs[i].bytes);
    return s;
}

// Call with slotMutex() held. Being a local static, the default exists from the first call on,
// whatever the order of static initialisation.
std::shared_ptr<TextMeasurer>& currentSlot() {
    static std::shared_ptr<TextMeasurer> m = std::make_shared<FixedAdvanceMeasurer>();
    return m;
}

std::mutex& slotMutex() {
    static std::mutex mu;
    return mu;
}

}  // namespace

// ---- AttributedString ----

size_t AttributedString::length() const {
    size_t n = 0;
    for (auto& g : decode(text)) n += size_t(g.units);
    return n;
}

namespace {

// Clamps the run's range to the text and adds it; a run starting past the end is dropped.
void addClampedRun(AttributedString& s, size_t location, size_t len, AttributedString::Run r) {
    size_t total = s.length();
    if (location >= total) return;
    r.location = location;
    // Written as a subtraction so a huge len cannot overflow: with 5 units of text, location 3 and
    // len 10 give a run of 2.
    r.length = std::min(len, total - location);
    s.runs.push_back(r);
}

}  // namespace

AttributedString& AttributedString::addFont(size_t location, size_t len, const Font& f) {
    Run r;
    r.font = f;
    addClampedRun(*this, location, len, r);
    return *this;
}

AttributedString& AttributedString::addColor(size_t location, size_t len, const Color& c) {
    Run r;
    r.color = c;
    addClampedRun(*this, location, len, r);
    return *this;
}

std::optional<Font> AttributedString::fontAt(size_t index) const {
    std::optional<Font> f;
    // No early return: runs stand in the order they were added, and a later match replaces an
    // earlier one.
    for (auto& r : runs)
        if (r.font && index >= r.location && index < r.location + r.length) f = r.font;
    return f;
}

std::optional<Color> AttributedString::colorAt(size_t index) const {
    std::optional<Color> c;
    for (auto& r : runs)
        if (r.color && index >= r.location && index < r.location + r.length) c = r.color;
    return c;
}

Font AttributedString::largestFont(const Font& fallback) const {
    Font best = fallback;
    bool any = false;
    for (auto& r : runs) {
        if (!r.font || r.length == 0) continue;
        // The first run with a font replaces the fallback even when it is smaller: a fallback of
        // 17 and one run of 12 give 12.
        if (!any || r.font->size > best.size) best = *r.font;
        any = true;
    }
    return best;
}

// ---- measurers ----

Size TextMeasurer::measureAttributed(const AttributedString& text, const Font& fallback, double maxWidth,
                                     int numberOfLines, bool wordWrap) {
    return measure(text.text, text.largestFont(fallback), maxWidth, numberOfLines, text.lineSpacing, wordWrap);
}

double FixedAdvanceMeasurer::advance(std::string_view text, const Font& font) {
    auto gs = decode(text);
    return advanceOf(gs, 0, gs.size(), font.size);
}

std::vector<std::string> FixedAdvanceMeasurer::wrap(std::string_view text, const Font& font, double maxWidth,
                                                    bool wordWrap) {
    std::vector<std::string> lines;
    auto gs = decode(text);
    const double size = font.size;
    size_t start = 0;
    // One turn a paragraph. An empty paragraph still yields a line, so "a\n" gives "a" and "", and
    // empty text gives one empty line.
    while (true) {
        size_t end = start;
        while (end < gs.size() && gs[end].cp != '\n') ++end;
        // One paragraph: gs[start, end).
        if (maxWidth <= 0) {
            lines.push_back(join(gs, start, end));
        } else {
            size_t ls = start;
            while (true) {
                // Greedy: as many glyphs as fit, at least one.
                size_t le = ls;
                double w = 0;
                // The first glyph is taken even when it is too wide, or a narrow box would loop
                // forever. The 1e-9 keeps rounding in the sum from pushing out a glyph that just
                // fits.
                while (le < end && (le == ls || w + glyphAdvance(gs[le], size) <= maxWidth + 1e-9)) {
                    w += glyphAdvance(gs[le], size);
                    ++le;
                }
                if (le < end && wordWrap) {
                    // Break after the last blank on the line, if there is one.
                    size_t brk = le;
                    // When the glyph that does not fit is a blank, the word before it ends right
                    // at the edge and stays whole. Otherwise go back to the last blank: at size 10
                    // and width 30, "hello world" breaks after "hello ".
                    if (gs[le].cp == ' ') {
                        brk = le;
                    } else {
                        while (brk > ls && gs[brk - 1].cp != ' ') --brk;
                        // A word longer than the line has no blank to go back to, so it is cut
                        // where the width ran out.
                        if (brk == ls) brk = le;
                    }
                    le = brk;
                }
                size_t trimmed = le;
                while (trimmed > ls && gs[trimmed - 1].cp == ' ') --trimmed;
                lines.push_back(join(gs, ls, trimmed));
                ls = le;
                while (ls < end && gs[ls].cp == ' ') ++ls;  // blanks at a break vanish
                if (ls >= end) break;
            }
        }
        if (end >= gs.size()) break;
        start = end + 1;
    }
    return lines;
}

Size FixedAdvanceMeasurer::measure(std::string_view text, const Font& font, double maxWidth, int numberOfLines,
                                   double lineSpacing, bool wordWrap) {
    if (text.empty()) return {0, 0};
    auto lines = wrap(text, font, maxWidth, wordWrap);
    // Lines past the limit are cut before the widths are taken, so they do not widen the result.
    if (numberOfLines > 0 && lines.size() > size_t(numberOfLines)) lines.resize(size_t(numberOfLines));
    double w = 0;
    for (auto& l : lines) w = std::max(w, advance(l, font));
    if (maxWidth > 0) w = std::min(w, maxWidth);
    double n = double(lines.size());
    // Spacing goes between lines only: three lines at size 10 with spacing 4 take 3 * 12 + 2 * 4 =
    // 44.
    return {w, n * lineHeight(font) + std::max(0.0, n - 1) * lineSpacing};
}

void setTextMeasurer(std::shared_ptr<TextMeasurer> m) {
    std::lock_guard<std::mutex> lock(slotMutex());
    currentSlot() = m ? std::move(m) : std::make_shared<FixedAdvanceMeasurer>();
}

TextMeasurer& textMeasurer() {
    std::lock_guard<std::mutex> lock(slotMutex());
    // The lock covers the lookup, not the use. The reference holds no share in the measurer, so it
    // must not be kept across setTextMeasurer().
    return *currentSlot();
}

Size boundingSize(std::string_view text, const Font& font, Size maxSize, double lineSpacing) {
    auto& m = textMeasurer();
    int lines = 0;
    if (maxSize.height > 0) {
        double lh = m.lineHeight(font);
        // n lines take n * lh + (n - 1) * spacing, solved here for n: height 44, lh 12 and spacing
        // 4 give 48 / 16 = 3. A box lower than one line still gets one, since 0 would mean no
        // limit.
        if (lh > 0) lines = std::max(1, int(std::floor((maxSize.height + lineSpacing) / (lh + lineSpacing) + 1e-9)));
    }
    return m.measure(text, font, maxSize.width, lines, lineSpacing, true);
}

}  // namespace plat
