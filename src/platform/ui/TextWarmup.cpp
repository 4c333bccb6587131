/*
 * Replays the text work of the last run's start ahead of the main thread. Between start() and
 * firstFrameDrawn() the texts reported through noteMeasure() and noteDraw() are collected, then
 * written to a file with a fingerprint of the program, the text libraries and the font setup. The
 * next start() has a thread read that file and, if the fingerprint still matches, measure and draw
 * the same texts again. All of this shares one State: its mutex is held for short copies, not
 * while files are read or text is drawn, and readMu is taken before it where both are needed.
 */
#include "platform/ui/TextWarmup.h"

#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <link.h>
#include <pango/pangocairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/ui/PangoText.h"
#include "platform/ui/PangoTextMeasurer.h"

namespace plat::textwarmup {

namespace {

// A file that does not begin with exactly this line parses as an empty list. Change it whenever
// the form of the records changes, so older files are ignored instead of misread.
constexpr std::string_view kHeader = "text warm-up 3\n";
// When noting, this caps M and D records together; when parsing, it caps each kind by itself, so a
// file written here fits.
constexpr size_t kMaxRecords = 512;
constexpr size_t kMaxFiles = 1024;
constexpr size_t kMaxTextBytes = 2048;
constexpr size_t kMaxFileBytes = 4 * 1024 * 1024;
// Beyond this a line's glyphs are left for the main thread.
constexpr double kMaxPixels = 4096;

struct Measured {
    std::string text;
    Font font;
    double maxWidth = 0;
    int lines = 0;
    double spacing = 0;
    bool wrap = true;
};

struct Drawn {
    std::string text;
    Font font;
};

// A file as read: what its program, fonts and libraries were, and its text.
struct List {
    std::string versions;
    std::vector<std::pair<std::string, std::string>> files;  // path, what stat said of it
    std::vector<Measured> measures;
    std::vector<Drawn> draws;
};

// Set by start() and cleared by the first firstFrameDrawn() after it. Atomic because noting()
// reads it without the lock.
std::atomic<bool> notingNow{false};
// Per thread, so the warm-up thread's own measures are not noted while those of other threads
// still are.
thread_local bool replaying = false;

struct State {
    std::mutex mu;
    std::mutex readMu;  // held while the file is read, so it is read once
    std::string file;
    bool readDone = false;
    std::string read;  // the file as the last run wrote it
    List list;
    bool holds = false;  // the list was found to hold
    size_t warmed = 0;
    // Not owned: it must live until join() has returned, as the thread calls it.
    PangoTextMeasurer* measurer = nullptr;
    std::string fingerprint;  // the file's V and F lines, once they were found to hold
    std::vector<std::string> records;
    // The same strings as in records, kept to drop repeats.
    std::unordered_set<std::string> seen;
    std::thread thread;
};

State& state() {
    static State* s = new State;  // never freed: the thread may outlive statics at exit
    return *s;
}

// Keeps a record on one line with its fields split by tabs alone: a tab inside a text becomes a
// backslash and a t, so fields() does not cut there.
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
        // A lone backslash at the very end stands for itself, which also keeps the read of the
        // next character within the string.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char n = s[++i];
        // A character with no meaning of its own after a backslash is kept as it is, which is also
        // how a doubled backslash becomes one.
        out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    }
    return out;
}

void appendNumber(std::string& out, double v) {
    char b[40];
    // Hexadecimal floating point reads back through strtod to the very same double, so a replayed
    // width or size equals the one noted. 17 is written as 0x1.1p+4.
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
    // The cap is tested first, so a full list does not let seen go on growing. A text measured
    // again with the same values is noted once.
    if (s.records.size() >= kMaxRecords || !s.seen.insert(record).second) return;
    s.records.push_back(std::move(record));
}

// The result has at least one field, even for an empty line, so parse() may look at f[0] unasked.
// Two tabs in a row give an empty field between them.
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
    // strtod needs a terminated string, which a view into the line is not. The whole field must be
    // a finite number: "12x", "inf" and an empty field are refused.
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
    // Reads up to f[3], so the caller checks the number of fields first.
    if (!number(f[2], size) || !(size > 0 && size < 1000) || !flag(f[3], bold)) return false;
    out = Font{unescaped(f[1]), size, bold};
    return true;
}

// A line that is malformed, unknown or over a cap is skipped and the rest still counts, so damage
// costs single records and not the whole list.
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
            // The stat text goes in as it stands: statOf() gives only digits, colons, a dot or
            // minus signs, so nothing in it was escaped.
            list.files.emplace_back(unescaped(f[1]), std::string(f[2]));
        } else if (f[0] == "M" && f.size() == 9 && list.measures.size() < kMaxRecords) {
            Measured m;
            double lines = 0;
            // The line count is read as a double, so it must be whole and within 0 to 1000 before
            // the cast to int.
            if (!font(f, m.font) || !number(f[4], m.maxWidth) || !number(f[5], lines) || lines < 0 || lines > 1000 ||
                lines != std::floor(lines) || !number(f[6], m.spacing) || !flag(f[7], m.wrap))
                continue;
            m.lines = int(lines);
            m.text = unescaped(f[8]);
            if (!m.text.empty() && m.text.size() <= kMaxTextBytes) list.measures.push_back(std::move(m));
        } else if (f[0] == "D" && f.size() == 5 && list.draws.size() < kMaxRecords) {
            Drawn d;
            if (!font(f, d.font)) continue;
            d.text = unescaped(f[4]);
            if (!d.text.empty() && d.text.size() <= kMaxTextBytes) list.draws.push_back(std::move(d));
        }
    }
    return list;
}

// The file as it is, when it is a regular file of a sane size. Opened
// without blocking (a FIFO put at its path would hold the launch) and
// without following a link.
std::string readRegularFile(const std::string& file) {
    std::string text;
    if (file.empty()) return text;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return text;
    struct stat st {};
    // The check is made on the open descriptor, so it is about the very file being read, even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && size_t(st.st_size) < kMaxFileBytes) {
        // One byte more than its size, to see it grew meanwhile.
        text.resize(size_t(st.st_size) + 1);
        size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        // Anything but the exact size means the file changed during the read, and the text is
        // dropped. For a file of 100 bytes the buffer holds 101, so 101 bytes read means it grew.
        text.resize(got == size_t(st.st_size) ? got : 0);
    }
    ::close(fd);
    return text;
}

// The file, read and parsed once a run, by whichever needs it first (the
// thread, usually).
void readList() {
    State& s = state();
    // Held through the whole read, so a second caller waits here and then finds readDone set.
    std::lock_guard once(s.readMu);
    std::string file;
    {
        std::lock_guard lock(s.mu);
        if (s.readDone) return;
        file = s.file;
    }
    // Read and parsed without mu, so threads noting their texts do not wait for the disk.
    std::string text = readRegularFile(file);
    List list = parse(text);
    std::lock_guard lock(s.mu);
    s.list = std::move(list);
    s.read = std::move(text);
    s.readDone = true;
}

// Owner-only, through a copy named for the process so two runs on one
// folder never write into each other's.
bool writeOwnerOnly(const std::string& file, const std::string& text) {
    const std::string tmp = file + ".tmp." + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    // O_EXCL creates the file anew or fails, so the mode 0600 applies and nothing already there is
    // written through. That is why a leftover copy is unlinked first.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // close() comes first since a write error may show only there. The rename puts the finished
    // copy in place in one step, so a reader finds the old list or the new one, not half of one.
    if (::close(fd) != 0 || done != text.size() || ::rename(tmp.c_str(), file.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

std::string statOf(const std::string& path) {
    struct stat st {};
    // A missing path has a value too, so a file that appears later changes the fingerprint just as
    // an edited one does.
    if (::stat(path.c_str(), &st) != 0) return "-";
    char b[128];
    std::snprintf(b, sizeof b, "%llu:%llu:%lld:%lld.%09ld", (unsigned long long)st.st_dev,
                  (unsigned long long)st.st_ino, (long long)st.st_size, (long long)st.st_mtim.tv_sec,
                  st.st_mtim.tv_nsec);
    return b;
}

// The program itself (its drawing and measuring code may change with any
// build), the text libraries' versions and where fontconfig reads.
std::string versionsNow() {
    std::string v = "program ";
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        // readlink does not terminate what it writes, so the length comes from n.
        const std::string path(exe, size_t(n));
        v.append(path).append(" ").append(statOf(path));
    }
    v.append(" pango ").append(pango_version_string()).append(" cairo ").append(cairo_version_string());
    // Where fontconfig reads its configuration and the user's fonts.
    for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "XDG_CONFIG_HOME",
                             "XDG_DATA_HOME", "HOME"}) {
        const char* value = std::getenv(name);
        // A variable that is unset and one that is empty read the same here.
        v.append(" ").append(name).append("=").append(value ? value : "");
    }
    return v;
}

// The strings belong to the list and go with FcStrListDone, so they are copied into the set first.
void addStrings(std::set<std::string>& out, FcStrList* list) {
    if (!list) return;
    while (FcChar8* s = FcStrListNext(list)) out.insert(reinterpret_cast<const char*>(s));
    FcStrListDone(list);
}

int addTextLibrary(dl_phdr_info* info, size_t, void* data) {
    // Matched anywhere in the library's path: "libpango" also takes in libpangocairo, while the
    // dot in "libcairo." leaves out libcairo-gobject.
    static const char* const kNames[] = {"libfreetype", "libharfbuzz", "libpango", "libcairo.", "libfontconfig",
                                         "libfribidi",  "libthai",     "libdatrie"};
    const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
    for (const char* n : kNames)
        if (name.find(n) != std::string_view::npos) static_cast<std::set<std::string>*>(data)->insert(std::string(name));
    // Any other value would end dl_iterate_phdr before the remaining libraries were seen.
    return 0;
}

// The files the measures come from: the font configuration (its files and
// folders, so one added shows), the font folders (a font added or taken away
// changes their time) and the text libraries. Asks fontconfig: only once the
// fonts are loaded.
std::string fingerprintNow() {
    // A sorted set, so the same setup gives the same text in each run and firstFrameDrawn() can
    // compare it with the file as a plain string.
    std::set<std::string> paths;
    FcConfig* config = FcConfigGetCurrent();
    std::set<std::string> configFiles;
    addStrings(configFiles, FcConfigGetConfigFiles(config));
    for (const auto& f : configFiles) {
        paths.insert(f);
        // The folder of /etc/fonts/fonts.conf, /etc/fonts, goes in as well. A file right under the
        // root adds no folder.
        if (auto slash = f.rfind('/'); slash != std::string::npos && slash > 0) paths.insert(f.substr(0, slash));
    }
    addStrings(paths, FcConfigGetFontDirs(config));
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // Put in whether or not it exists: if it is made later, its stat changes from "-" and the list
    // no longer holds.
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

// Needs only the environment and a stat for each path, not fontconfig, so it can run before the
// fonts are loaded. A list without files proves nothing and does not hold.
bool fingerprintHolds(const List& list) {
    if (list.files.empty() || list.versions != versionsNow()) return false;
    for (const auto& [path, seen] : list.files)
        if (statOf(path) != seen) return false;
    return true;
}

// Must write the same bytes as fingerprintNow() does for an unchanged setup, or each run would
// rewrite its file. It spares notedText() from asking fontconfig again.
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
        // Only the first line of the layout is drawn.
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
        double x = 0;
        for (GSList* l = line ? line->runs : nullptr; l; l = l->next) {
            auto* item = static_cast<PangoGlyphItem*>(l->data);
            cairo_scaled_font_t* sf =
                item->item->analysis.font ? pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(item->item->analysis.font))
                                          : nullptr;
            // The layout is released before the drawing starts, so each run takes its own
            // reference to its font. It is given back after the run is shown, or below when the
            // run has no glyphs.
            Run run{sf ? cairo_scaled_font_reference(sf) : nullptr, {}};
            for (int i = 0; i < item->glyphs->num_glyphs; ++i) {
                const PangoGlyphInfo& g = item->glyphs->glyphs[i];
                // Pango marks a character no font has with the unknown flag and draws a box for it
                // itself, so there is no glyph to ask Cairo for.
                if (!(g.glyph & PANGO_GLYPH_UNKNOWN_FLAG) && g.glyph != PANGO_GLYPH_EMPTY)
                    run.glyphs.push_back({g.glyph, x + double(g.geometry.x_offset) / PANGO_SCALE,
                                          baseline + double(g.geometry.y_offset) / PANGO_SCALE});
                // Skipped glyphs advance x too, or those after them would land too far left.
                x += double(g.geometry.width) / PANGO_SCALE;
            }
            if (run.font && !run.glyphs.empty()) runs.push_back(std::move(run));
            else if (run.font) cairo_scaled_font_destroy(run.font);
        }
        g_object_unref(layout);
    }
    // Two pixels spare for ink beyond the measured size: width 100.3 at scale 2 gives 201 + 2 =
    // 203.
    const int w = int(std::min(kMaxPixels, std::ceil(width * scale) + 2));
    const int h = int(std::min(kMaxPixels, std::ceil(height * scale) + 2));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1));
    cairo_t* cr = cairo_create(surface);
    // Cairo keeps rendered glyphs per scaled font, which includes this scale, so the replay serves
    // only drawing done at the same one.
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (Run& run : runs) {
        cairo_set_scaled_font(cr, run.font);
        cairo_show_glyphs(cr, run.glyphs.data(), int(run.glyphs.size()));
        cairo_scaled_font_destroy(run.font);
    }
    cairo_destroy(cr);
    // The picture itself is thrown away; what is wanted are the glyphs Cairo has rendered and
    // cached on the way.
    cairo_surface_destroy(surface);
}

// The body of the thread. Measuring goes before drawing, and neither runs unless the list holds.
void work(double scale) {
    replaying = true;
    if (listHolds()) {
        measureLastList();
        drawLastText(scale);
    }
    replaying = false;
}

}  // namespace

// Relaxed order is enough: the flag guards no data by itself, as the records are behind the mutex.
bool noting() { return notingNow.load(std::memory_order_relaxed) && !replaying; }

void noteMeasure(std::string_view text, const Font& font, double maxWidth, int numberOfLines, double lineSpacing,
                 bool wordWrap) {
    // The same limits as in parse(), so no record is written that the next run would drop for its
    // length.
    if (!noting() || text.empty() || text.size() > kMaxTextBytes) return;
    std::string r = "M\t";
    appendFont(r, font);
    appendNumber(r, maxWidth);
    r += std::to_string(numberOfLines) + '\t';
    appendNumber(r, lineSpacing);
    r += wordWrap ? "1\t" : "0\t";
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

bool listHolds() {
    readList();
    State& s = state();
    List list;
    {
        std::lock_guard lock(s.mu);
        // A yes is kept until the next start(). A no is not, so another call checks again.
        if (s.holds) return true;
        // Copied so the many stat calls of the check run without the lock.
        list = s.list;
    }
    if (list.measures.empty() && list.draws.empty()) return false;
    if (!fingerprintHolds(list)) return false;
    std::lock_guard lock(s.mu);
    // Kept for notedText(), which then writes back the setup the list was checked against.
    s.fingerprint = fingerprintText(list);
    s.holds = true;
    return true;
}

void measureLastList() {
    State& s = state();
    std::vector<Measured> measures;
    PangoTextMeasurer* measurer;
    {
        std::lock_guard lock(s.mu);
        if (!s.holds) return;
        measures = s.list.measures;
        measurer = s.measurer;
    }
    if (!measurer) return;
    for (const Measured& m : measures) {
        // Called without the lock, on the warm-up thread, while the main thread may be measuring
        // too; the measurer has to allow for both.
        measurer->measure(m.text, m.font, m.maxWidth, m.lines, m.spacing, m.wrap);
        std::lock_guard lock(s.mu);
        ++s.warmed;
    }
}

void drawLastText(double scale) {
    // Written as a negation so that a NaN scale is turned away too.
    if (!(scale > 0 && scale <= 4)) return;
    State& s = state();
    std::vector<Drawn> draws;
    {
        std::lock_guard lock(s.mu);
        if (!s.holds) return;
        draws = s.list.draws;
    }
    for (const Drawn& d : draws) {
        drawOnce(d.text, d.font, scale);
        std::lock_guard lock(s.mu);
        ++s.warmed;
    }
}

size_t warmed() {
    State& s = state();
    std::lock_guard lock(s.mu);
    return s.warmed;
}

std::string notedText() {
    State& s = state();
    std::string fingerprint;
    {
        std::lock_guard lock(s.mu);
        fingerprint = s.fingerprint;
    }
    // Reached when no list held, as on a first run or after a font change. It asks fontconfig, so
    // it runs outside the lock.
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
        // Both locks, in the order readList() takes them; the reverse order could deadlock with
        // it.
        std::lock_guard once(s.readMu);
        std::lock_guard lock(s.mu);
        // A second start is ignored until firstFrameDrawn() has ended the noting and join() has
        // taken the old thread, so the state is not reset under either.
        if (s.thread.joinable() || notingNow) return;
        s.list = {};
        s.read.clear();
        s.readDone = false;
        s.holds = false;
        s.warmed = 0;
        s.fingerprint.clear();
        s.records.clear();
        s.seen.clear();
        s.file = file;
        s.measurer = measurer;
    }
    // Set only after the reset, so no text noted for this run is cleared with the old ones. Noting
    // goes on even when no thread is started below.
    notingNow = true;
    // The file is read on the thread.
    struct stat st {};
    // lstat does not follow a link, matching the way the file is opened later. With no file or an
    // empty one there is nothing to replay, and the run only notes.
    if (!background || ::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
    try {
        s.thread = std::thread(work, scale);
    } catch (const std::system_error&) {
        // Without the thread the main thread measures and draws as before.
    }
}

void firstFrameDrawn() {
    // The exchange lets one call through for each start(), so later frames cost just this test.
    if (!notingNow.exchange(false)) return;
    // Waits for the thread's read if that is under way, or reads here if no thread did; s.read is
    // needed below for the comparison.
    readList();
    State& s = state();
    std::string file, read;
    {
        std::lock_guard lock(s.mu);
        if (s.file.empty()) return;
        file = s.file;
        read = s.read;
    }
    const std::string now = notedText();
    // An unchanged list is not written again. After a failed write s.read keeps the old text, as
    // the file does.
    if (now == read || !writeOwnerOnly(file, now)) return;
    std::lock_guard lock(s.mu);
    s.read = now;
}

void join() {
    State& s = state();
    std::thread t;
    {
        std::lock_guard lock(s.mu);
        // Moved out under the lock but joined outside it: the thread takes the same lock to count
        // its work, so joining while holding it would deadlock. A further call finds an empty
        // thread and returns.
        t.swap(s.thread);
    }
    if (t.joinable()) t.join();
}

}  // namespace plat::textwarmup
