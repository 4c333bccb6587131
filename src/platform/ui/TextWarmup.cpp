#include "platform/ui/TextWarmup.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/ui/PangoText.h"
#include "platform/ui/TextMeasure.h"

namespace plat::textwarmup {

namespace {

constexpr const char* kHeader = "text warm-up 1\n";
constexpr size_t kMaxRecords = 512;
constexpr size_t kMaxTextBytes = 2048;
constexpr size_t kMaxFileBytes = 512 * 1024;
// Beyond this a line's glyphs are left for the main thread.
constexpr double kMaxPixels = 4096;

std::atomic<bool> notingNow{false};
thread_local bool replaying = false;

struct State {
    std::mutex mu;
    std::string file;
    std::string read;  // what the last run noted
    std::vector<std::string> records;
    std::unordered_set<std::string> seen;
    std::thread thread;
};

State& state() {
    static State* s = new State;  // never freed: the thread may outlive statics at exit
    return *s;
}

void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
}

std::string unescaped(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char n = s[++i];
        out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    }
    return out;
}

void appendFont(std::string& out, const Font& font) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "\t%a\t%d\t", font.size, font.bold ? 1 : 0);
    appendEscaped(out, font.family);
    out += numbers;
}

void note(std::string record) {
    State& s = state();
    std::lock_guard lock(s.mu);
    if (s.records.size() >= kMaxRecords || !s.seen.insert(record).second) return;
    s.records.push_back(std::move(record));
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t from = 0;
    for (;;) {
        const size_t tab = line.find('\t', from);
        out.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
        if (tab == std::string_view::npos) return out;
        from = tab + 1;
    }
}

bool number(std::string_view s, double& out) {
    const std::string copy(s);
    char* end = nullptr;
    out = std::strtod(copy.c_str(), &end);
    return !copy.empty() && end == copy.c_str() + copy.size() && std::isfinite(out);
}

bool font(const std::vector<std::string_view>& f, Font& out) {
    double size = 0;
    if (!number(f[2], size) || !(size > 0 && size < 1000) || (f[3] != "0" && f[3] != "1")) return false;
    out = Font{unescaped(f[1]), size, f[3] == "1"};
    return true;
}

// Draws the text once, unbounded, so each of its glyphs is rendered at this
// font and scale into the font caches the renderer draws from.
// The glyphs are taken from Pango under its lock and rendered by Cairo, which
// locks for itself, after it: the main thread measures meanwhile.
void drawOnce(const std::string& text, const Font& font, double scale) {
    struct Run {
        cairo_scaled_font_t* font;
        std::vector<cairo_glyph_t> glyphs;
    };
    std::vector<Run> runs;
    double width = 0, height = 0;
    {
        std::lock_guard lock(pangotext::mutex());
        pangotext::LayoutRequest req;
        req.text = text;
        req.font = font;
        PangoLayout* layout = pangotext::createLayout(nullptr, req);
        const pangotext::Metrics m = pangotext::measureLayout(layout, 0);
        width = m.size.width;
        height = m.size.height;
        const double baseline = m.firstBaseline;
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
        double x = 0;
        for (GSList* l = line ? line->runs : nullptr; l; l = l->next) {
            auto* item = static_cast<PangoGlyphItem*>(l->data);
            cairo_scaled_font_t* sf =
                item->item->analysis.font ? pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(item->item->analysis.font))
                                          : nullptr;
            Run run{sf ? cairo_scaled_font_reference(sf) : nullptr, {}};
            for (int i = 0; i < item->glyphs->num_glyphs; ++i) {
                const PangoGlyphInfo& g = item->glyphs->glyphs[i];
                if (!(g.glyph & PANGO_GLYPH_UNKNOWN_FLAG) && g.glyph != PANGO_GLYPH_EMPTY)
                    run.glyphs.push_back({g.glyph, x + double(g.geometry.x_offset) / PANGO_SCALE,
                                          baseline + double(g.geometry.y_offset) / PANGO_SCALE});
                x += double(g.geometry.width) / PANGO_SCALE;
            }
            if (run.font && !run.glyphs.empty()) runs.push_back(std::move(run));
            else if (run.font) cairo_scaled_font_destroy(run.font);
        }
        g_object_unref(layout);
    }
    const int w = int(std::min(kMaxPixels, std::ceil(width * scale) + 2));
    const int h = int(std::min(kMaxPixels, std::ceil(height * scale) + 2));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (Run& run : runs) {
        cairo_set_scaled_font(cr, run.font);
        cairo_show_glyphs(cr, run.glyphs.data(), int(run.glyphs.size()));
        cairo_scaled_font_destroy(run.font);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

}  // namespace

bool noting() { return notingNow.load(std::memory_order_relaxed) && !replaying; }

void noteMeasure(std::string_view text, const Font& font, double maxWidth, int numberOfLines, double lineSpacing,
                 bool wordWrap) {
    if (!noting() || text.size() > kMaxTextBytes) return;
    std::string r = "M\t";
    appendFont(r, font);
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "%a\t%d\t%a\t%d\t", maxWidth, numberOfLines, lineSpacing, wordWrap ? 1 : 0);
    r += numbers;
    appendEscaped(r, text);
    note(std::move(r));
}

void noteDraw(std::string_view text, const Font& font) {
    if (!noting() || text.empty() || text.size() > kMaxTextBytes) return;
    std::string r = "D\t";
    appendFont(r, font);
    appendEscaped(r, text);
    note(std::move(r));
}

std::string notedText() {
    State& s = state();
    std::lock_guard lock(s.mu);
    std::string out = kHeader;
    for (const auto& r : s.records) out.append(r).append("\n");
    return out;
}

void replay(std::string_view text, double scale) {
    if (text.substr(0, std::char_traits<char>::length(kHeader)) != kHeader) return;
    text.remove_prefix(std::char_traits<char>::length(kHeader));
    const bool was = replaying;
    replaying = true;
    size_t records = 0;
    while (!text.empty() && records++ < kMaxRecords) {
        const size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        const auto f = fields(line);
        Font fnt;
        if (f[0] == "M" && f.size() == 9 && font(f, fnt)) {
            double maxWidth = 0, spacing = 0, lines = 0;
            if (!number(f[4], maxWidth) || !number(f[5], lines) || !number(f[6], spacing) || lines < 0 ||
                lines > 1000 || (f[7] != "0" && f[7] != "1"))
                continue;
            textMeasurer().measure(unescaped(f[8]), fnt, maxWidth, int(lines), spacing, f[7] == "1");
        } else if (f[0] == "D" && f.size() == 5 && font(f, fnt) && scale > 0 && scale <= 4) {
            drawOnce(unescaped(f[4]), fnt, scale);
        }
    }
    replaying = was;
}

void start(const std::string& file, double scale) {
    State& s = state();
    {
        std::lock_guard lock(s.mu);
        if (s.thread.joinable() || notingNow) return;
        s.file = file;
        s.read.clear();
        s.records.clear();
        s.seen.clear();
        std::ifstream in(file, std::ios::binary);
        if (in) {
            std::string text(kMaxFileBytes, '\0');
            in.read(text.data(), std::streamsize(text.size()));
            text.resize(size_t(in.gcount()));
            if (text.size() < kMaxFileBytes) s.read = std::move(text);
        }
    }
    notingNow = true;
    if (s.read.empty() || std::thread::hardware_concurrency() <= 2) return;
    try {
        s.thread = std::thread([text = s.read, scale] { replay(text, scale); });
    } catch (const std::system_error&) {
        // Without the thread the main thread measures and draws as before.
    }
}

void firstFrameDrawn() {
    if (!notingNow.exchange(false)) return;
    State& s = state();
    const std::string now = notedText();
    std::string file;
    {
        std::lock_guard lock(s.mu);
        if (now == s.read || s.file.empty()) return;
        file = s.file;
        s.read = now;
    }
    const std::string tmp = file + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << now;
        if (!out.flush()) {
            std::remove(tmp.c_str());
            return;
        }
    }
    if (std::rename(tmp.c_str(), file.c_str()) != 0) std::remove(tmp.c_str());
}

void join() {
    State& s = state();
    std::thread t;
    {
        std::lock_guard lock(s.mu);
        t.swap(s.thread);
    }
    if (t.joinable()) t.join();
}

}  // namespace plat::textwarmup
