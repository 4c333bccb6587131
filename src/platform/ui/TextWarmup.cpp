#include "platform/ui/TextWarmup.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <link.h>
#include <pango/pangocairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/PangoText.h"
#include "platform/ui/PangoTextMeasurer.h"
#include "platform/ui/Renderer.h"

namespace plat::textwarmup {

namespace {

constexpr std::string_view kHeader = "text warm-up 2\n";
constexpr size_t kMaxRecords = 512;
constexpr size_t kMaxFiles = 1024;
constexpr size_t kMaxTextBytes = 2048;
constexpr size_t kMaxFileBytes = 4 * 1024 * 1024;
// Of the inks' pixels noted in one run.
constexpr size_t kMaxInkBytes = 2 * 1024 * 1024;
constexpr int kMaxInkFrameSide = 8192;
// Beyond this a line's glyphs are left for the main thread.
constexpr double kMaxPixels = 4096;

struct Measured {
    std::string text;
    Font font;
    double maxWidth = 0;
    int lines = 0;
    double spacing = 0;
    bool wrap = true;
    Size size;
};

struct Drawn {
    std::string text;
    Font font;
};

struct Inked {
    InkRequest request;
    std::string key;
    std::shared_ptr<const Ink> ink;
    std::string line;  // its record as this run writes it
};

// A file as read: what its fonts and libraries were, and its text.
struct List {
    std::string versions;
    std::vector<std::pair<std::string, std::string>> files;  // path, what stat said of it
    std::vector<Measured> measures;
    std::vector<Drawn> draws;
    std::vector<Inked> inks;
};

std::atomic<bool> notingNow{false};
thread_local bool replaying = false;
std::atomic<bool> inksOn{false};
std::atomic<uint64_t> inksWrong{0};

struct State {
    std::mutex mu;
    std::mutex readMu;  // held while the file is read, so it is read once
    std::string file;
    bool readDone = false;
    std::string read;  // the file as the last run wrote it
    List list;
    std::unordered_map<std::string, const Inked*> inks;  // in list, answered
    size_t inkBytes = 0;
    PangoTextMeasurer* measurer = nullptr;
    std::string fingerprint;  // the file's V and F lines, once they were found to hold
    bool answered = false;
    bool stale = false;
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

void appendNumber(std::string& out, double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%a\t", v);
    out += b;
}

void appendFont(std::string& out, const Font& font) {
    appendEscaped(out, font.family);
    out += '\t';
    appendNumber(out, font.size);
    out += font.bold ? "1\t" : "0\t";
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

bool flag(std::string_view s, bool& out) {
    if (s != "0" && s != "1") return false;
    out = s == "1";
    return true;
}

// f[1..3]: family, size, bold.
bool font(const std::vector<std::string_view>& f, Font& out) {
    double size = 0;
    bool bold = false;
    if (!number(f[2], size) || !(size > 0 && size < 1000) || !flag(f[3], bold)) return false;
    out = Font{unescaped(f[1]), size, bold};
    return true;
}

bool integer(std::string_view s, int lo, int hi, int& out) {
    double v = 0;
    if (!number(s, v) || v != std::floor(v) || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

std::string inkLine(const std::string& key, const Ink& ink) {
    std::string r = "I\t" + key + "\t";
    appendNumber(r, ink.drawnSize);
    for (int v : {ink.x, ink.y, ink.width, ink.height}) r += std::to_string(v) + '\t';
    std::string packed;
    packed.reserve(size_t(ink.width) * size_t(ink.height));
    for (int y = 0; y < ink.height; ++y)
        packed.append(reinterpret_cast<const char*>(ink.alpha.data()) + size_t(y) * size_t(ink.stride), size_t(ink.width));
    r += base64Encode(packed);
    return r;
}

// f[1..22]: the request (font, box, how it breaks and aligns, the matrix,
// the frame, the text); f[23..28]: the size drawn, the ink's place, its bytes.
std::optional<Inked> parseInk(const std::vector<std::string_view>& f) {
    Inked in;
    InkRequest& r = in.request;
    double v[4];
    for (int i = 0; i < 4; ++i)
        if (!number(f[size_t(4 + i)], v[i]) || std::abs(v[i]) > 1e7) return std::nullopt;
    r.box = Rect{v[0], v[1], v[2], v[3]};
    if (!font(f, r.font) || !flag(f[8], r.centerVertically) || !integer(f[9], 0, 1000, r.numberOfLines) ||
        !integer(f[10], 0, 5, r.lineBreakMode) || !integer(f[11], 0, 4, r.alignment) || !flag(f[12], r.shrinkToFit) ||
        !number(f[13], r.minimumScale) || r.minimumScale < 0 || r.minimumScale > 1)
        return std::nullopt;
    for (int i = 0; i < 6; ++i)
        if (!number(f[size_t(14 + i)], r.matrix[i]) || std::abs(r.matrix[i]) > 1e7) return std::nullopt;
    if (!integer(f[20], 1, kMaxInkFrameSide, r.frameWidth) || !integer(f[21], 1, kMaxInkFrameSide, r.frameHeight))
        return std::nullopt;
    r.text = unescaped(f[22]);
    Ink ink;
    if (r.text.empty() || r.text.size() > kMaxTextBytes || !number(f[23], ink.drawnSize) ||
        !(ink.drawnSize > 0 && ink.drawnSize < 1000) || !integer(f[24], 0, r.frameWidth, ink.x) ||
        !integer(f[25], 0, r.frameHeight, ink.y) || !integer(f[26], 0, r.frameWidth - ink.x, ink.width) ||
        !integer(f[27], 0, r.frameHeight - ink.y, ink.height) || (ink.width == 0) != (ink.height == 0))
        return std::nullopt;
    auto bytes = base64Decode(f[28]);
    if (!bytes || bytes->size() != size_t(ink.width) * size_t(ink.height)) return std::nullopt;
    ink.stride = (ink.width + 3) / 4 * 4;  // cairo's for A8
    ink.alpha.assign(size_t(ink.stride) * size_t(ink.height), 0);
    for (int y = 0; y < ink.height; ++y)
        std::copy_n(bytes->data() + size_t(y) * size_t(ink.width), ink.width, ink.alpha.begin() + long(y) * ink.stride);
    in.key = inkKey(r);
    in.line = inkLine(in.key, ink);
    in.ink = std::make_shared<const Ink>(std::move(ink));
    return in;
}

List parse(std::string_view text) {
    List list;
    if (text.substr(0, kHeader.size()) != kHeader) return list;
    text.remove_prefix(kHeader.size());
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        const auto f = fields(line);
        if (f[0] == "V" && f.size() == 2) {
            list.versions = unescaped(f[1]);
        } else if (f[0] == "F" && f.size() == 3 && list.files.size() < kMaxFiles) {
            list.files.emplace_back(unescaped(f[1]), std::string(f[2]));
        } else if (f[0] == "M" && f.size() == 11 && list.measures.size() < kMaxRecords) {
            Measured m;
            double lines = 0;
            if (!font(f, m.font) || !number(f[4], m.maxWidth) || !number(f[5], lines) || lines < 0 || lines > 1000 ||
                lines != std::floor(lines) || !number(f[6], m.spacing) || !flag(f[7], m.wrap) ||
                !number(f[8], m.size.width) || !number(f[9], m.size.height) || m.size.width < 0 || m.size.height < 0)
                continue;
            m.lines = int(lines);
            m.text = unescaped(f[10]);
            if (!m.text.empty()) list.measures.push_back(std::move(m));
        } else if (f[0] == "I" && f.size() == 29 && list.inks.size() < kMaxRecords) {
            if (auto inked = parseInk(f)) list.inks.push_back(std::move(*inked));
        } else if (f[0] == "D" && f.size() == 5 && list.draws.size() < kMaxRecords) {
            Drawn d;
            if (!font(f, d.font)) continue;
            d.text = unescaped(f[4]);
            if (!d.text.empty()) list.draws.push_back(std::move(d));
        }
    }
    return list;
}

// The file, read and parsed once a run, by whichever needs it first (the
// thread, usually).
void readList() {
    State& s = state();
    std::lock_guard once(s.readMu);
    std::string file;
    {
        std::lock_guard lock(s.mu);
        if (s.readDone) return;
        file = s.file;
    }
    std::string text;
    struct stat st {};
    if (std::ifstream in(file, std::ios::binary);
        in && !file.empty() && ::stat(file.c_str(), &st) == 0 && st.st_size > 0 && size_t(st.st_size) < kMaxFileBytes) {
        // As large as the file is now (one longer, to see it grew meanwhile).
        text.resize(size_t(st.st_size) + 1);
        in.read(text.data(), std::streamsize(text.size()));
        text.resize(size_t(in.gcount()));
        if (text.size() > size_t(st.st_size)) text.clear();
    }
    List list = parse(text);
    std::lock_guard lock(s.mu);
    s.list = std::move(list);
    s.read = std::move(text);
    s.readDone = true;
}

// ---- what the measures depend on ----

std::string versionsNow() {
    std::string v = std::string("pango ") + pango_version_string() + " cairo " + cairo_version_string();
    // Where fontconfig reads its configuration and the user's fonts.
    for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "XDG_CONFIG_HOME",
                             "XDG_DATA_HOME", "HOME"}) {
        const char* value = std::getenv(name);
        v.append(" ").append(name).append("=").append(value ? value : "");
    }
    return v;
}

std::string statOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "-";
    char b[128];
    std::snprintf(b, sizeof b, "%llu:%llu:%lld:%lld.%09ld", (unsigned long long)st.st_dev,
                  (unsigned long long)st.st_ino, (long long)st.st_size, (long long)st.st_mtim.tv_sec,
                  st.st_mtim.tv_nsec);
    return b;
}

void addStrings(std::set<std::string>& out, FcStrList* list) {
    if (!list) return;
    while (FcChar8* s = FcStrListNext(list)) out.insert(reinterpret_cast<const char*>(s));
    FcStrListDone(list);
}

int addTextLibrary(dl_phdr_info* info, size_t, void* data) {
    static const char* const kNames[] = {"libfreetype", "libharfbuzz", "libpango", "libcairo.", "libfontconfig",
                                         "libfribidi",  "libthai",     "libdatrie"};
    const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
    for (const char* n : kNames)
        if (name.find(n) != std::string_view::npos) static_cast<std::set<std::string>*>(data)->insert(std::string(name));
    return 0;
}

// The files the measures come from: the font configuration (its files and
// folders, so one added shows), the font folders (a font added or taken away
// changes their time) and the text libraries. Asks fontconfig: only once the
// fonts are loaded.
std::string fingerprintNow() {
    std::set<std::string> paths;
    FcConfig* config = FcConfigGetCurrent();
    std::set<std::string> configFiles;
    addStrings(configFiles, FcConfigGetConfigFiles(config));
    for (const auto& f : configFiles) {
        paths.insert(f);
        if (auto slash = f.rfind('/'); slash != std::string::npos && slash > 0) paths.insert(f.substr(0, slash));
    }
    addStrings(paths, FcConfigGetFontDirs(config));
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg == '/') paths.insert(std::string(xdg) + "/fontconfig");
    else if (home && *home == '/') paths.insert(std::string(home) + "/.config/fontconfig");
    dl_iterate_phdr(addTextLibrary, &paths);

    std::string out = "V\t";
    appendEscaped(out, versionsNow());
    out += '\n';
    size_t n = 0;
    for (const auto& p : paths) {
        if (p.empty() || p.find('\n') != std::string::npos || ++n > kMaxFiles) continue;
        out += "F\t";
        appendEscaped(out, p);
        out.append("\t").append(statOf(p)).append("\n");
    }
    return out;
}

bool fingerprintHolds(const List& list) {
    if (list.files.empty() || list.versions != versionsNow()) return false;
    for (const auto& [path, seen] : list.files)
        if (statOf(path) != seen) return false;
    return true;
}

std::string fingerprintText(const List& list) {
    std::string out = "V\t";
    appendEscaped(out, list.versions);
    out += '\n';
    for (const auto& [path, seen] : list.files) {
        out += "F\t";
        appendEscaped(out, path);
        out.append("\t").append(seen).append("\n");
    }
    return out;
}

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

void work(double scale) {
    replaying = true;
    if (answerLastMeasures()) {
        drawLastText(scale);
        checkLastInks();
        checkLastMeasures();
    } else {
        measureLastList();
        drawLastText(scale);
    }
    replaying = false;
}

}  // namespace

bool noting() { return notingNow.load(std::memory_order_relaxed) && !replaying; }

void noteMeasure(std::string_view text, const Font& font, double maxWidth, int numberOfLines, double lineSpacing,
                 bool wordWrap, Size result) {
    if (!noting() || text.empty() || text.size() > kMaxTextBytes) return;
    std::string r = "M\t";
    appendFont(r, font);
    appendNumber(r, maxWidth);
    r += std::to_string(numberOfLines) + '\t';
    appendNumber(r, lineSpacing);
    r += wordWrap ? "1\t" : "0\t";
    appendNumber(r, result.width);
    appendNumber(r, result.height);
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

std::string inkKey(const InkRequest& r) {
    std::string k;
    appendFont(k, r.font);
    for (double v : {r.box.x(), r.box.y(), r.box.width(), r.box.height()}) appendNumber(k, v);
    k += r.centerVertically ? "1\t" : "0\t";
    for (int v : {r.numberOfLines, r.lineBreakMode, r.alignment}) k += std::to_string(v) + '\t';
    k += r.shrinkToFit ? "1\t" : "0\t";
    appendNumber(k, r.minimumScale);
    for (double v : r.matrix) appendNumber(k, v);
    k += std::to_string(r.frameWidth) + '\t' + std::to_string(r.frameHeight) + '\t';
    appendEscaped(k, r.text);
    return k;
}

std::shared_ptr<const Ink> lastInk(const std::string& key) {
    if (!inksOn.load(std::memory_order_acquire)) return nullptr;
    State& s = state();
    std::lock_guard lock(s.mu);
    auto it = s.inks.find(key);
    return it == s.inks.end() ? nullptr : it->second->ink;
}

bool hasInks() { return inksOn.load(std::memory_order_relaxed); }

uint64_t inkGeneration() { return inksWrong.load(std::memory_order_acquire); }

void noteInk(const std::string& key, const Ink& ink) {
    if (!noting() || key.size() > kMaxTextBytes * 3) return;
    State& s = state();
    std::string line;
    {
        std::lock_guard lock(s.mu);
        const size_t bytes = size_t(ink.width) * size_t(ink.height);
        if (s.inkBytes + bytes > kMaxInkBytes) return;
        s.inkBytes += bytes;
        // One answered from the file is noted as it was read.
        if (auto it = s.inks.find(key); it != s.inks.end() && *it->second->ink == ink) line = it->second->line;
    }
    note(line.empty() ? inkLine(key, ink) : std::move(line));
}

bool answerLastMeasures() {
    readList();
    State& s = state();
    List list;
    PangoTextMeasurer* measurer;
    {
        std::lock_guard lock(s.mu);
        list = s.list;
        measurer = s.measurer;
    }
    if ((list.measures.empty() || !measurer) && list.inks.empty()) return false;
    if (!fingerprintHolds(list)) return false;
    if (measurer)
        for (const Measured& m : list.measures)
            measurer->remember(m.text, m.font, m.maxWidth, m.lines, m.spacing, m.wrap, m.size);
    std::lock_guard lock(s.mu);
    s.fingerprint = fingerprintText(list);
    s.answered = true;
    s.inks.clear();
    for (const Inked& in : s.list.inks) s.inks.emplace(in.key, &in);
    inksOn.store(!s.inks.empty(), std::memory_order_release);
    return true;
}

namespace {

// Something the file says was found wrong: it goes, and this run's list is
// not written in its place.
void dropList() {
    State& s = state();
    std::string file;
    {
        std::lock_guard lock(s.mu);
        s.stale = true;
        file = s.file;
    }
    std::remove(file.c_str());
}

}  // namespace

bool checkLastInks() {
    State& s = state();
    std::vector<const Inked*> inks;
    {
        std::lock_guard lock(s.mu);
        if (!s.answered || !inksOn) return true;
        for (const auto& [key, in] : s.inks) inks.push_back(in);
    }
    size_t wrong = 0;
    for (const Inked* in : inks) {
        auto now = renderTextInk(in->request);
        if (!now || !(*now == *in->ink)) ++wrong;
    }
    if (wrong == 0) return true;
    inksOn.store(false, std::memory_order_release);
    dropList();
    inksWrong.fetch_add(1, std::memory_order_acq_rel);
    // A window showing them draws its whole frame again.
    RunLoop::main().post([] {});
    std::fprintf(stderr, "text: %zu drawn texts differ from the last run's (fonts changed?); drawn afresh from now on\n",
                 wrong);
    return false;
}

void drawLastText(double scale) {
    if (!(scale > 0 && scale <= 4)) return;
    readList();
    std::vector<Drawn> draws;
    {
        State& s = state();
        std::lock_guard lock(s.mu);
        // What comes as ink is drawn when its ink is checked.
        std::set<std::string> inked;
        if (inksOn)
            for (const auto& [key, in] : s.inks) {
                std::string k;
                appendFont(k, Font{in->request.font.family, in->ink->drawnSize, in->request.font.bold});
                inked.insert(k + in->request.text);
            }
        for (const Drawn& d : s.list.draws) {
            std::string k;
            appendFont(k, d.font);
            if (!inked.count(k + d.text)) draws.push_back(d);
        }
    }
    for (const Drawn& d : draws) drawOnce(d.text, d.font, scale);
}

bool checkLastMeasures() {
    readList();
    State& s = state();
    std::vector<Measured> measures;
    PangoTextMeasurer* measurer;
    {
        std::lock_guard lock(s.mu);
        if (!s.answered || !s.measurer) return true;
        measures = s.list.measures;
        measurer = s.measurer;
    }
    size_t wrong = 0;
    for (const Measured& m : measures) {
        const Size now = measurer->measureAfresh(m.text, m.font, m.maxWidth, m.lines, m.spacing, m.wrap);
        if (now.width == m.size.width && now.height == m.size.height) continue;
        measurer->remember(m.text, m.font, m.maxWidth, m.lines, m.spacing, m.wrap, now);
        ++wrong;
    }
    if (wrong == 0) return true;
    // Screens already laid out with them keep them for this run; the next
    // run measures everything afresh.
    dropList();
    std::fprintf(stderr, "text: %zu measures differ from the last run's (fonts changed?); measured afresh from now on\n",
                 wrong);
    return false;
}

void measureLastList() {
    readList();
    State& s = state();
    std::vector<Measured> measures;
    PangoTextMeasurer* measurer;
    {
        std::lock_guard lock(s.mu);
        measures = s.list.measures;
        measurer = s.measurer;
    }
    if (!measurer) return;
    for (const Measured& m : measures) measurer->measure(m.text, m.font, m.maxWidth, m.lines, m.spacing, m.wrap);
}

bool answeredFromFile() {
    State& s = state();
    std::lock_guard lock(s.mu);
    return s.answered;
}

std::string notedText() {
    State& s = state();
    std::string fingerprint;
    {
        std::lock_guard lock(s.mu);
        fingerprint = s.fingerprint;
    }
    if (fingerprint.empty()) fingerprint = fingerprintNow();
    std::vector<std::string> records;
    {
        std::lock_guard lock(s.mu);
        records = s.records;
    }
    // In one order whatever order the frame's bands drew them in.
    std::sort(records.begin(), records.end());
    std::string out(kHeader);
    out += fingerprint;
    for (const auto& r : records) out.append(r).append("\n");
    return out;
}

void start(const std::string& file, double scale, PangoTextMeasurer* measurer, bool background) {
    State& s = state();
    {
        std::lock_guard once(s.readMu);
        std::lock_guard lock(s.mu);
        if (s.thread.joinable() || notingNow) return;
        inksOn = false;
        s.inks.clear();
        s.list = {};
        s.read.clear();
        s.readDone = false;
        s.fingerprint.clear();
        s.answered = s.stale = false;
        s.records.clear();
        s.seen.clear();
        s.inkBytes = 0;
        s.file = file;
        s.measurer = measurer;
    }
    notingNow = true;
    // The file is read on the thread.
    struct stat st {};
    if (!background || ::stat(file.c_str(), &st) != 0 || st.st_size == 0) return;
    try {
        s.thread = std::thread(work, scale);
    } catch (const std::system_error&) {
        // Without the thread the main thread measures and draws as before.
    }
}

void firstFrameDrawn() {
    if (!notingNow.exchange(false)) return;
    readList();
    State& s = state();
    std::string file, read;
    {
        std::lock_guard lock(s.mu);
        if (s.stale || s.file.empty()) return;
        file = s.file;
        read = s.read;
    }
    const std::string now = notedText();
    if (now == read) return;
    // Two runs on one folder never write into each other's copy.
    const std::string tmp = file + ".tmp." + std::to_string(::getpid());
    {
        // What the screens showed is the user's: owner-only like the other files.
        std::FILE* out = openOwnerOnlyForWriting(tmp);
        const bool written = out && std::fwrite(now.data(), 1, now.size(), out) == now.size();
        const bool closed = out && std::fclose(out) == 0;
        if (!written || !closed) {
            std::remove(tmp.c_str());
            return;
        }
    }
    if (std::rename(tmp.c_str(), file.c_str()) != 0) std::remove(tmp.c_str());
    std::lock_guard lock(s.mu);
    s.read = now;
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
